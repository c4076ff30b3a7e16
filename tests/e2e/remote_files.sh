#!/usr/bin/env bash
# The data folders under attack (remote_files.py) against the analyzer, then
# the next start in the same program folder: it finds every file as the
# program keeps it (no "File bad!", no damaged kit kept aside), and the kept
# files are those the first run ended with.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

start_simulator
run_analyzer() {
    start_analyzer "$work/$1.out"
    wait_until "$1: the end of start-up" scpi_ready
}

run_analyzer first
/usr/bin/python3 "$here/remote_files.py" "$work/kept.json"
kill -TERM "$app_pid"
for _ in $(seq 600); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$app_pid" 2>/dev/null && fail "still running 30 s after the close: $(cat "$work/first.out")"
wait "$app_pid" || true
app_pid=""

run_analyzer second
/usr/bin/python3 "$here/remote_files.py" --after-restart "$work/kept.json"
for bad in "File bad!" "damaged" "interrupted restore"; do
    ! grep -q "$bad" "$work/second.out" || fail "the next start said \"$bad\": $(cat "$work/second.out")"
done
kill -0 "$app_pid" 2>/dev/null || fail "analyzer ended during the test: $(cat "$work/second.out")"
