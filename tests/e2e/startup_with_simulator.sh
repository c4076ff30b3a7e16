#!/usr/bin/env bash
# Starts the instrument simulator and the analyzer in a fresh program folder,
# as scripts/run does, and checks what a user would see: the analyzer connects
# to the instrument, writes its settings file and data folders, and a second
# copy is refused (with a non-zero exit status) while the first runs.
set -euo pipefail
source "$(dirname "$0")/common.sh"

start_simulator

start_analyzer "$work/first.out"

# The version block request (command 1) is the first thing start-up asks for
# once connected; the identity follows.
started() {
    kill -0 "$app_pid" 2>/dev/null || fail "analyzer ended early: $(cat "$work/first.out")"
    grep -q "header=0100000000000000a0000000 " "$work/sim.log" 2>/dev/null && [[ -f "$ORVIX_HOME/SysConfig.dat" ]]
}
wait_until "the version block request and the settings file" started
# Boot check first, then the 160-byte version block, as the start-up sequence asks.
head -1 "$work/sim.log" | grep -q "header=220000000000000001000000 " || fail "first request: $(head -1 "$work/sim.log")"
grep -q "header=0100000000000000a0000000 " "$work/sim.log" || fail "no version block request"
kill -0 "$app_pid" 2>/dev/null || fail "analyzer ended early: $(cat "$work/first.out")"

sections=$(grep -o '^\[[A-Za-z]*\]' "$ORVIX_HOME/SysConfig.dat" | tr -d '\n')
[[ "$sections" == "[SysInfo][StateFile][TraceColor][MemTraceColor]" ]] || fail "sections: $sections"
for d in State CSV FixtureSim JPG Segment Limit Channel Factory Dbghelp Antenna EcalStdData LogExc; do
    [[ -d "$ORVIX_HOME/$d" ]] || fail "data folder $d missing"
done

set +e
timeout 20 "$bin/R7402K" >"$work/second.out" 2>&1
rc=$?
set -e
[[ $rc -ne 124 ]] || fail "second copy did not exit"
[[ $rc -ne 0 ]] || fail "second copy exited with status 0"
grep -q "Application is running!" "$work/second.out" || fail "second copy: $(cat "$work/second.out")"
kill -0 "$app_pid" 2>/dev/null || fail "first copy ended when the second started"

echo "startup with simulator: 1 passed, 0 failed"
