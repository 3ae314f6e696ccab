#!/usr/bin/env bash
# Live punches on this machine: the real selvenor-site and real selvenor-sim processes pushing
# to it over loopback (docs/performance.md, "Live punches").
#   bench/push/bench-push.sh [BUILD_DIR]
# Environment: UNITS (200), SECONDS_EACH (20), RATES ("100 10000": punches a second, all units
# together), IDLE_UNITS (1000; 0: none), IDLE_SECONDS (30).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=${1:-$root/build}/bin
units=${UNITS:-200}
seconds=${SECONDS_EACH:-20}
rates=${RATES:-100 10000}
idle_units=${IDLE_UNITS:-1000}
idle_seconds=${IDLE_SECONDS:-30}
ulimit -n "$(ulimit -Hn)"

work=$(mktemp -d /tmp/bench-push.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

echo "Machine: $(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "Date: $(date -u '+%Y-%m-%d %H:%M UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg)"

port=$(( 20000 + RANDOM % 20000 ))

# A data folder with `count` entries, machine numbers 1 to count, no password.
make_site() {
  local data=$1 count=$2
  mkdir -p "$data"
  "$bin/selvenor-cli" --data-dir "$data" init >/dev/null
  for ((i = 1; i <= count; i++)); do
    "$bin/selvenor-cli" --data-dir "$data" add-terminal "K$i" --number "$i" \
      --tcp "127.0.0.1:$((40000 + i))" </dev/null >/dev/null
  done
  printf '[Site]\r\nAddress=127.0.0.1\r\nPort=%s\r\nPollSeconds=0\r\n' "$port" >>"$data/Settings.ini"
}

lines_of() { [ -f "$1" ] && wc -l <"$1" || echo 0; }

wait_for() { # wait_for SECONDS COMMAND...
  local until=$((SECONDS + $1)); shift
  until "$@"; do
    [ $SECONDS -lt $until ] || return 1
    sleep 0.2
  done
}

# Two simulator processes, each playing half of the units.
start_pushers() { # start_pushers DATA RATE_PER_UNIT LOG
  local data=$1 rate=$2 log=$3 half=$((units / 2))
  "$bin/selvenor-sim" --state "$data/a.json" --push-to "127.0.0.1:$port" --units "$half" \
    --machine 1 --punch-rate "$rate" >"$log.a" 2>&1 &
  pids+=($!); pusher_a=$!
  "$bin/selvenor-sim" --state "$data/b.json" --push-to "127.0.0.1:$port" \
    --units $((units - half)) --machine $((half + 1)) --punch-rate "$rate" >"$log.b" 2>&1 &
  pids+=($!); pusher_b=$!
}
stop_pushers() { kill "$pusher_a" "$pusher_b"; wait "$pusher_a" "$pusher_b" || true; }
acknowledged_all() { [ "$(cat "$1.a" "$1.b" | grep -c 'every record acknowledged')" -ge "$units" ]; }

for rate in $rates; do
  data=$work/rate-$rate
  make_site "$data" "$units"
  per_unit=$(awk -v r="$rate" -v u="$units" 'BEGIN { printf "%.4f", r / u }')
  strace -f --seccomp-bpf -e trace=fsync,fdatasync -ttt -o "$data/syncs" \
    "$bin/selvenor-site" --data-dir "$data" >"$data/site.log" 2>&1 &
  pids+=($!); site=$!
  wait_for 20 grep -q listening "$data/site.log"
  start_pushers "$data" "$per_unit" "$data/push"
  wait_for 120 bash -c "[ \$(grep -c bağlandı '$data/site.log') -ge $units ]"
  sleep 3 # every unit punching
  first=$(lines_of "$data/veri.txt"); t0=$(date +%s.%N)
  sleep "$seconds"
  last=$(lines_of "$data/veri.txt"); t1=$(date +%s.%N)
  stop_pushers
  # What is still unacknowledged is pushed by the units started again without punching.
  start_pushers "$data" 0 "$data/drain"
  wait_for 300 acknowledged_all "$data/drain" || echo "drain incomplete"
  stop_pushers
  # SIGTERM to the service itself: strace then writes its count.
  kill "$(pgrep -P "$site" -x selvenor-site)"; wait "$site" || true
  punched=$(cat "$data"/a-*.json "$data"/b-*.json | { grep -o '"seq"' || true; } | wc -l)
  unread=$(cat "$data"/a-*.json "$data"/b-*.json | { grep -o '"read":false' || true; } | wc -l)
  veri=$(lines_of "$data/veri.txt"); backup=$(cat "$data"/yedek_Q720/* | wc -l)
  # Syncs that began inside the timed part (strace: "PID SECONDS.MICROS fsync(...").
  syncs=$(awk -v a="$t0" -v b="$t1" '$2 >= a && $2 <= b && /(fsync|fdatasync)\(/ { n++ } END { print n + 0 }' "$data/syncs")
  elapsed=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
  echo "== $rate punches/s asked ($units units, $per_unit each), $seconds s"
  awk -v n=$((last - first)) -v s="$elapsed" 'BEGIN { printf "written into veri.txt: %d lines in %.1f s = %.0f a second\n", n, s, n / s }'
  grep -h 'punch to acknowledgement' "$data/push.a" "$data/push.b" | sed 's/^selvenor-sim: /latency, one simulator: /'
  echo "exactly once: $punched punched, $unread unacknowledged, $veri lines in veri.txt, $backup in the backup"
  awk -v n="$syncs" -v s="$elapsed" -v w=$((last - first)) 'BEGIN { printf "syncs by the service (fsync + fdatasync) in the timed part: %d, %.0f a second, %.1f lines a sync\n", n, n / s, w / n }'
done

# Idle terminals: memory and processor time of the service.
[ "$idle_units" -gt 0 ] || exit 0
data=$work/idle
units=$idle_units
make_site "$data" "$units"
"$bin/selvenor-site" --data-dir "$data" >"$data/site.log" 2>&1 &
pids+=($!); site=$!
wait_for 20 grep -q listening "$data/site.log"
start_pushers "$data" 0 "$data/push"
wait_for 300 bash -c "[ \$(grep -c bağlandı '$data/site.log') -ge $units ]" || echo "not every unit connected"
sleep 5
ticks() { awk '{ print $14 + $15 }' "/proc/$site/stat"; }
rss() { awk '/VmRSS/ { print $2 }' "/proc/$site/status"; }
c0=$(ticks); r0=$(rss)
sleep "$idle_seconds"
c1=$(ticks); r1=$(rss)
hz=$(getconf CLK_TCK)
echo "== $units connected idle units, $idle_seconds s"
echo "service resident memory: $r0 KiB after they connected, $r1 KiB $idle_seconds s later; peak $(awk '/VmHWM/ { print $2 }' "/proc/$site/status") KiB"
awk -v c=$((c1 - c0)) -v hz="$hz" -v s="$idle_seconds" 'BEGIN { printf "service processor time: %.2f s in %d s = %.2f %% of a core\n", c / hz, s, 100 * c / hz / s }'
stop_pushers
kill "$site"; wait "$site" || true
