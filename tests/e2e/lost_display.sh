#!/usr/bin/env bash
# The X display goes away while the analyzer runs in a real window: the
# program ends with status 1 at once, without an abort from objects torn down
# under its running workers, and its settings file is whole.
set -euo pipefail
source "$(dirname "$0")/common.sh"

source "$(dirname "$0")/display.sh"
cleanup_more() { stop_display; }
start_display 1280x800x24

start_simulator
start_analyzer "$work/app.out"
sweeping() {
    kill -0 "$app_pid" 2>/dev/null || fail "analyzer ended early: $(cat "$work/app.out")"
    grep -q "command=52 " "$work/sim.log" 2>/dev/null && grep -q "command=25 " "$work/sim.log"
}
wait_until "the analyzer's first sweep" sweeping
# Sweeps begin while start-up still runs; the display goes away in the event
# loop.
wait_until "the end of start-up" scpi_ready

kill -KILL "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=""
ended() { ! kill -0 "$app_pid" 2>/dev/null; }
wait_until "the analyzer to end" ended
wait_status "$app_pid"
app_pid=
[[ $rc -eq 1 ]] || fail "exit status $rc: $(cat "$work/app.out")"
! grep -q "terminate called" "$work/app.out" || fail "aborted: $(cat "$work/app.out")"
grep -q "the event loop was left through exit()" "$work/app.out" || fail "no end line: $(cat "$work/app.out")"
sections=$(grep -o '^\[[A-Za-z]*\]' "$ORVIX_HOME/SysConfig.dat" | tr -d '\n')
[[ "$sections" == "[SysInfo][StateFile][TraceColor][MemTraceColor]" ]] || fail "settings file: $sections"

echo "lost display: 1 passed, 0 failed"
