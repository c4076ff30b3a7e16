#!/usr/bin/env bash
# A state and a channel state stored on the four-port instrument, then
# recalled after a start with a two-port instrument (remote_state_ports.py):
# the files whose traces measure ports 3 and 4 are refused with error 100,
# the settings stay, and a file of two-port traces still recalls.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

run_analyzer() {
    start_analyzer "$work/$1.out"
    wait_until "$1: the end of start-up" scpi_ready
}
stop_analyzer() {
    kill -TERM "$app_pid"
    wait_status "$app_pid"
    ((rc == 0)) || fail "the analyzer ended with $rc: $(cat "$work/$1.out")"
    app_pid=""
}

start_simulator
run_analyzer four
/usr/bin/python3 "$here/remote_state_ports.py" store
stop_analyzer four
stop_simulator

# The factory data of the other instrument is read again.
rm -f "$ORVIX_HOME/Factory.dat" "$ORVIX_HOME/Check.dat"
start_simulator --model 8002
run_analyzer two
/usr/bin/python3 "$here/remote_state_ports.py" recall
kill -0 "$app_pid" 2>/dev/null || fail "analyzer ended during the test: $(cat "$work/two.out")"
