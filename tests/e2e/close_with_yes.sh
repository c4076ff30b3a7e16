#!/usr/bin/env bash
# Closing the analyzer (its close request, answered Yes as a headless box
# answers) stops the worker threads and ends the program with exit code 0
# within the shut-down's bound: with the simulator answering, and with the
# simulator stopped (SIGSTOP) so that no device request can complete.
set -euo pipefail
bin=${ORVIX_BIN_DIR:?}
work=$(mktemp -d)
sim_pid=""
app_pid=""
cleanup() {
    [[ -n "$sim_pid" ]] && kill -CONT "$sim_pid" 2>/dev/null || true
    [[ -n "$app_pid" ]] && kill -KILL "$app_pid" 2>/dev/null || true
    [[ -n "$sim_pid" ]] && kill "$sim_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "$0")/wait.sh"

mkdir -p "$work/runtime"
chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
export QT_QPA_PLATFORM=offscreen
export ORVIX_USB_SIM="$work/instrument.sock"
export ORVIX_USB_TIMEOUT_MS=300

"$bin/instrument-sim" --socket "$ORVIX_USB_SIM" --log "$work/sim.log" &
sim_pid=$!
wait_until "the simulator's socket" test -S "$ORVIX_USB_SIM"

# One program folder for both runs: the second finds the factory data the
# first read from the instrument (or both, those of the warm-start fixture).
export ORVIX_HOME="$work/home"
program_folder "$ORVIX_HOME"

run_and_close() {
    local name=$1 stall=$2
    : >"$work/sim.log"
    "$bin/R7402K" >"$work/$name.out" 2>&1 &
    app_pid=$!
    # The reference source is sent while the main window initialises; the
    # sweeps follow once it runs.
    sweeping() {
        kill -0 "$app_pid" 2>/dev/null || fail "$name: analyzer ended early: $(cat "$work/$name.out")"
        grep -q "command=52 " "$work/sim.log" 2>/dev/null && grep -q "command=25 " "$work/sim.log"
    }
    wait_until "$name: the analyzer's first sweep" sweeping
    [[ $stall == yes ]] && kill -STOP "$sim_pid"
    local start=$(date +%s%N)
    kill -TERM "$app_pid"
    local rc=0
    for _ in $(seq 400); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.05; done
    kill -0 "$app_pid" 2>/dev/null && fail "$name: still running 20 s after the close: $(cat "$work/$name.out")"
    wait "$app_pid" || rc=$?
    app_pid=""
    local elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
    [[ $stall == yes ]] && kill -CONT "$sim_pid"
    [[ $rc -eq 0 ]] || fail "$name: exit code $rc: $(cat "$work/$name.out")"
    # Shut-down bound (5 s for the measurement, 5 s for the workers) plus slack.
    [[ $elapsed_ms -lt 13000 ]] || fail "$name: took ${elapsed_ms} ms"
    grep -q "Do you want to exit?" "$work/$name.out" || fail "$name: no exit question: $(cat "$work/$name.out")"
    echo "$name: exit 0 after ${elapsed_ms} ms"
}

run_and_close answering no
run_and_close stalled yes
echo "close with yes: 2 passed, 0 failed"
