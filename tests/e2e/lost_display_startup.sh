#!/usr/bin/env bash
# The X display goes away while a copy of the analyzer is still starting (the
# second copy's "Application is running!" box is open): Qt ends the process
# with exit(), and the program ends with status 1 at once, without a crash
# while the application's globals are torn down.
set -euo pipefail
source "$(dirname "$0")/common.sh"

source "$(dirname "$0")/display.sh"
second_pid=""
cleanup_more() {
    [[ -n "$second_pid" ]] && kill "$second_pid" 2>/dev/null || true
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
}

# The first copy runs without a display and holds the single-instance lock.
start_simulator
start_analyzer "$work/first.out"
first_sweeps() {
    kill -0 "$app_pid" 2>/dev/null || fail "first copy ended early: $(cat "$work/first.out")"
    grep -q "command=52 " "$work/sim.log" 2>/dev/null
}
wait_until "the first copy's sweep" first_sweeps

# A display of its own, its number chosen as the other scripts' are.
start_display 1280x800x24
"$bin/R7402K" >"$work/second.out" 2>&1 &
second_pid=$!
# The splash and, over it, the box: two visible windows of the program.
box_open() {
    kill -0 "$second_pid" 2>/dev/null || fail "second copy ended early: $(cat "$work/second.out")"
    local windows
    windows=$(xdotool search --onlyvisible --classname R7402K 2>/dev/null | wc -l)
    ((windows >= 2))
}
wait_until "the second copy's box" box_open

kill -KILL "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=""
wait_status "$second_pid"
second_pid=""
[[ $rc -eq 1 ]] || fail "exit status $rc: $(cat "$work/second.out")"
grep -q "start-up was left through exit()" "$work/second.out" || fail "no end line: $(cat "$work/second.out")"

# The first copy is untouched and still answers.
kill -0 "$app_pid" 2>/dev/null || fail "first copy ended: $(cat "$work/first.out")"

echo "lost display in start-up: 1 passed, 0 failed"
