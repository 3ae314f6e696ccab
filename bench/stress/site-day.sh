#!/usr/bin/env bash
# A site's downloads under what a working day does to them (docs/reliability.md, "A site's day
# under stress"): terminals downloaded side by side (`download --all --jobs 8`) into one data
# folder, every run interrupted, then runs to the end; afterwards every record of every terminal
# must stand once in veri.txt (with what the attendance program took out of it) and in the
# backup, with no zero byte, and every terminal must hold its records as read.
#   bench/stress/site-day.sh MODE [BUILD_DIR]
# MODE:
#   kill    each run SIGKILLed at a random moment (0.02 s to MAX_DELAY)
#   term    the same with SIGTERM (systemd's stop)
#   crash   each run kills itself at a random point of a batch (SELVENOR_TEST_CRASH_AT); the
#           attendance program takes the complete lines out of veri.txt after every run
#   power   SIGKILL at a random moment under the storage fault model, then a power cut
#           (LOST=zeros or LOST=truncate)
#   syncs   as power, and in every run one sync (a random file or folder, a random Nth) fails
#   drops   one random terminal killed in the middle of each run and started again on its state
# Environment: TERMINALS (8), RECORDS (20000 each), ROUNDS (25), BATCH (100), DELAY_MS (the
# terminals' reply delay, 5), MAX_DELAY (0.8 s), LOST (zeros).
set -uo pipefail
mode=${1:?MODE: kill, term, crash, power, syncs or drops}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${2:-$root/build}
bin=$build/bin
shim=$build/tests/support/faultfs/libfaultfs.so
terminals=${TERMINALS:-8}
records=${RECORDS:-20000}
rounds=${ROUNDS:-25}
max_delay=${MAX_DELAY:-0.8}
export SELVENOR_ATTENDANCE_BATCH=${BATCH:-100}

work=$(mktemp -d /tmp/site-day.XXXXXX)
data=$work/data
declare -A sim port
cleanup() {
  for pid in "${sim[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
cli() { "$bin/selvenor-cli" --data-dir "$data" "$@"; }
random_between() { python3 -c "import random; print(random.uniform($1, $2))"; }

echo "Mode $mode: $terminals terminals of $records records, $rounds rounds, batch" \
  "$SELVENOR_ATTENDANCE_BATCH; $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"

# Terminal k: enroll numbers k*100000+1 ..., machine numbers 1 to 3 shared.
start_terminal() { # start_terminal K [PORT]
  local k=$1 log=$work/sim$1.log
  "$bin/selvenor-sim" --state "$work/sim$k.json" --listen "127.0.0.1:${2:-0}" --quiet \
    --delay-ms "${DELAY_MS:-5}" 2>"$log" &
  sim[$k]=$!
  for _ in $(seq 100); do
    grep -qs 'listening on' "$log" && break
    sleep 0.05
  done
  port[$k]=$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$log" | head -1)
}
mkdir -p "$data"
cli init >/dev/null
for k in $(seq "$terminals"); do
  python3 - "$k" "$records" "$work/sim$k.json" <<'PY'
import json, sys
k, n = int(sys.argv[1]), int(sys.argv[2])
logs = [{"enroll": k * 100000 + i, "verify": 1, "year": 2026, "month": 12, "day": 1 + i % 28,
         "hour": i % 24, "minute": i % 60} for i in range(1, n + 1)]
json.dump({"machine": 1 + k % 3, "logs": logs}, open(sys.argv[3], "w"))
PY
  start_terminal "$k"
  cli add-terminal "T$k" --number $((1 + k % 3)) --tcp "127.0.0.1:${port[$k]}" </dev/null >/dev/null
done

import_veri() { # what the attendance program does: takes the complete lines out of veri.txt
  python3 - "$data/veri.txt" "$work/imported.txt" <<'PY'
import os, sys
if not os.path.exists(sys.argv[1]):
    sys.exit(0)
b = open(sys.argv[1], "rb").read()
end = b.rfind(b"\r\n") + 2 if b"\r\n" in b else 0
open(sys.argv[2], "ab").write(b[:end])
with open(sys.argv[1], "r+b") as f:
    f.truncate(0)
    f.write(b[end:])
PY
}

declare -A outcomes
for r in $(seq "$rounds"); do
  case $mode in
  crash)
    point=$(python3 -c "import random; print(random.choice('begun cut0 done0 file1 cut1 done1 written acknowledged'.split()) + ':' + str(random.randint(1, 6)))")
    SELVENOR_TEST_CRASH_AT=$point cli download --all --jobs 8 >"$work/run.out" 2>&1
    outcome=$?
    outcomes[$outcome]=$((${outcomes[$outcome]:-0} + 1))
    import_veri
    ;;
  kill | term | power | syncs | drops)
    env=()
    if [ "$mode" = power ] || [ "$mode" = syncs ]; then
      env=(LD_PRELOAD="$shim" FAULTFS_ROOT="$data" FAULTFS_STATE="$work/faultfs.state")
      [ "$mode" = syncs ] && env+=(FAULTFS_FAIL_SYNC="$(python3 -c "import random; print(random.choice(['veri.txt', '*.txt', 'aktarim.journal', 'yedek_Q720/', './', 'Data.mdb', '.aktarim.journal.yeni-*']) + ':' + str(random.randint(1, 12)))")")
    fi
    env "${env[@]}" "$bin/selvenor-cli" --data-dir "$data" download --all --jobs 8 \
      >"$work/run.out" 2>&1 &
    run=$!
    sleep "$(random_between 0.02 "$max_delay")"
    case $mode in
    term) kill -TERM $run 2>/dev/null ;;
    drops)
      k=$((RANDOM % terminals + 1))
      kill -9 "${sim[$k]}"
      wait "${sim[$k]}" 2>/dev/null
      sleep 0.2
      start_terminal "$k" "${port[$k]}"
      ;;
    *) kill -9 $run 2>/dev/null ;;
    esac
    wait $run
    outcome=$?
    outcomes[$outcome]=$((${outcomes[$outcome]:-0} + 1))
    if [ "$mode" = power ] || [ "$mode" = syncs ]; then
      cut=()
      [ "${LOST:-zeros}" = truncate ] && cut=(--truncate)
      "$bin/faultfs-powercut" --root "$data" --state "$work/faultfs.state" "${cut[@]}" >/dev/null
    fi
    ;;
  esac
  # A journal that a failed sync and the power cut left with a hole: the person on call repairs it.
  if grep -q 'journal-check --repair' "$work/run.out" 2>/dev/null; then
    repairs=$((${repairs:-0} + 1))
    cli journal-check --repair >/dev/null
  fi
done
[ -z "${repairs:-}" ] || echo "Runs refused for a damaged journal, each repaired: $repairs"
echo "Interrupted runs by exit status: $(for s in "${!outcomes[@]}"; do printf '%s: %s  ' "$s" "${outcomes[$s]}"; done)"

# To the end: a journal a power cut left damaged is repaired, as the person on call would.
for i in 1 2 3; do
  if cli download --all --jobs 8 >"$work/last.out" 2>&1; then break; fi
  if grep -q 'journal-check --repair' "$work/last.out"; then
    echo "Run $i refused the journal; journal-check --repair"
    cli journal-check --repair >/dev/null
  fi
done
for k in "${!sim[@]}"; do kill -TERM "${sim[$k]}"; done
wait 2>/dev/null

python3 - "$work" "$terminals" "$records" <<'PY'
import collections, glob, json, os, sys
work, terminals, records = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
wanted = {str(k * 100000 + i) for k in range(1, terminals + 1) for i in range(1, records + 1)}
failed = False
imported = open(work + "/imported.txt", "rb").read() if os.path.exists(work + "/imported.txt") else b""
files = {"veri.txt": imported + open(work + "/data/veri.txt", "rb").read()}
for backup in glob.glob(work + "/data/yedek_Q720/*.txt"):
    files[backup[len(work) + 6:]] = open(backup, "rb").read()
for name, raw in files.items():
    lines = raw.split(b"\r\n")
    tail = lines.pop()
    count = collections.Counter(line.split(b" ")[0].lstrip(b"0").decode("latin-1") for line in lines)
    doubled = sum(1 for key, n in count.items() if n > 1)
    missing = len(wanted - count.keys())
    foreign = len(count.keys() - wanted)
    print(f"{name}: {len(lines)} lines, doubled {doubled}, missing {missing}, foreign {foreign}, "
          f"zero bytes {raw.count(0)}, cut last line {len(tail)} bytes")
    failed |= bool(doubled or missing or foreign or raw.count(0) or tail)
unread = sum(sum(1 for log in json.load(open(f))["logs"] if not log.get("read"))
             for f in glob.glob(work + "/sim*.json"))
print(f"records the terminals still hold as unread: {unread}")
sys.exit(1 if failed or unread else 0)
PY
