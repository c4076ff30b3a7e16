#!/usr/bin/env bash
# Remote control while start-up still reads a slow instrument (every reply
# 10 ms late, so start-up takes a minute or more): the socket server answers
# *IDN? at once, READY? 0, refuses a command as not ready, *OPC? answers +1
# once start-up has ended, and afterwards READY? answers 1 and commands run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

start_simulator --slow 10
start_analyzer "$work/app.out"

# Connected, and the factory data read from flash (command 29, pages of
# 4096 bytes from 0x300000; megabytes, the longest step) at its second page.
wait_until "the factory data read" grep -q "header=1d00000000103000" "$work/sim.log"
kill -0 "$app_pid" 2>/dev/null || fail "analyzer ended early: $(cat "$work/app.out")"
wait_until "the socket server" scpi_listens

/usr/bin/python3 "$here/remote_during_startup.py"
kill -0 "$app_pid" 2>/dev/null || fail "analyzer ended during the test: $(cat "$work/app.out")"
