# The demo terminal of scripts/run.sh: selvenor-sim playing sim/demo/demo-state.json on
# 127.0.0.1, registered as "Demo". Sourced; uses $root, $bin and $data, and defines start_demo
# and stop_demo. SELVENOR_DEMO_PORT picks its port (default 4370).
#
# Its files follow the data folder, whatever the umask, as the programs' own do: in a folder
# shared by a group (set-group-ID) the group's (0660), elsewhere the owner's alone (0600).

sim_pid=

stop_demo() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=
  fi
}

# The demo files made so far by this account get the folder's mode (another member's are theirs
# to keep).
demo_modes() {
  local mode=600 file
  [ -g "$data" ] && mode=660
  for file in "$data"/demo-terminal.json "$data"/demo-terminal.json.db \
    "$data"/demo-terminal.json.db-wal "$data"/demo-terminal.log; do
    if [ -f "$file" ] && [ ! -L "$file" ] && [ -O "$file" ]; then
      chmod "$mode" "$file"
    fi
  done
}

# Starts the simulator on the data folder's copy of the demo state (the simulator rewrites its
# state file, so the bundled one stays as shipped) and waits until it listens. Everything is made
# under umask 077 and opened up to the group afterwards where the folder is the group's.
start_demo() {
  local port=${SELVENOR_DEMO_PORT:-4370}
  local state="$data/demo-terminal.json" log="$data/demo-terminal.log"
  [ -f "$state" ] || (umask 077 && cp "$root/sim/demo/demo-state.json" "$state")
  (umask 077 && exec "$bin/selvenor-sim" --state "$state" --listen "127.0.0.1:$port" 2>"$log") &
  sim_pid=$!
  for _ in $(seq 50); do
    if grep -q "listening on" "$log"; then
      demo_modes
      if ! "$bin/selvenor-cli" --data-dir "$data" terminals | cut -f1 | grep -qxF Demo; then
        "$bin/selvenor-cli" --data-dir "$data" add-terminal Demo --number 1 \
          --tcp "127.0.0.1:$port" >/dev/null
      fi
      echo "Demo terminali 127.0.0.1:$port üzerinde çalışıyor (günlük: $log)"
      return 0
    fi
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.1
  done
  demo_modes
  echo "Demo terminali başlatılamadı (günlük: $log); program onsuz açılıyor" >&2
  stop_demo
}
