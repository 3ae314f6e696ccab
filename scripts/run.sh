#!/usr/bin/env bash
# Installs what is missing, builds, prepares the data folder beside the executable, starts the
# demo terminal (scripts/demo-terminal.sh) and then the program on it. The demo terminal stops
# when the program ends. SELVENOR_DEMO_PORT picks its port (default 4370); SELVENOR_NO_DEMO=1
# leaves it out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${SELVENOR_BUILD_DIR:-$root/build}

"$root/scripts/deps.sh"
"$root/scripts/build.sh" -DSELVENOR_BUILD_TESTS=OFF -DSELVENOR_BUILD_BENCH=OFF

bin="$build/bin"
data=${SELVENOR_DATA_DIR:-$bin}
"$bin/selvenor-cli" --data-dir "$data" init

. "$root/scripts/demo-terminal.sh"
trap stop_demo EXIT
trap 'exit 130' INT TERM

[ "${SELVENOR_NO_DEMO:-0}" = 1 ] || start_demo

"$bin/selvenor" --data-dir "$data" "$@"
