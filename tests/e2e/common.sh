# Sourced by the end-to-end scripts: a fresh program folder, the instrument
# simulator and the analyzer started in it, and a clean-up on exit that stops
# only what the script started.
bin=${ORVIX_BIN_DIR:?}
work=$(mktemp -d)
sim_pid=""
app_pid=""

# A script that starts more redefines this; it runs before the wait.
cleanup_more() { :; }
cleanup() {
    # A simulator stopped with SIGSTOP ends only once it runs again.
    [[ -n "$sim_pid" ]] && kill -CONT "$sim_pid" 2>/dev/null || true
    [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
    [[ -n "$sim_pid" ]] && kill "$sim_pid" 2>/dev/null || true
    cleanup_more
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# wait_status PID: waits for the process to end; its exit status in rc.
# same_sweeps A B WHAT HOW_A HOW_B: the sweeps written to files A and B (one
# trace a line of "re,im" pairs: S11, S21, A(1)) agree within 1e-9.
same_sweeps() {
    /usr/bin/python3 - "$1" "$2" "$4" "$5" <<'PY' || fail "$3: the sweeps read differently"
import math, sys
a, b = ([[complex(*map(float, p.split(","))) for p in line.split()] for line in open(f)] for f in sys.argv[1:3])
for name, x, y in zip(("S11", "S21", "A(1)"), a, b):
    worst = max(abs(u - v) for u, v in zip(x, y)) if len(x) == len(y) else math.inf
    if not worst < 1e-9:
        sys.exit(f"{name}: {x[:3]} {sys.argv[3]}, {y[:3]} {sys.argv[4]}")
PY
}

wait_status() {
    rc=0
    wait "$1" || rc=$?
}
source "$(dirname "${BASH_SOURCE[0]}")/wait.sh"

mkdir -p "$work/runtime"
chmod 700 "$work/runtime"
export ORVIX_HOME="$work/home"
program_folder "$ORVIX_HOME"
export XDG_RUNTIME_DIR="$work/runtime"
export QT_QPA_PLATFORM=offscreen
export ORVIX_USB_SIM="$work/instrument.sock"

# Starts the simulator (extra arguments go to it) and waits for its socket.
start_simulator() {
    "$bin/instrument-sim" --socket "$ORVIX_USB_SIM" --log "$work/sim.log" "$@" &
    sim_pid=$!
    wait_until "the simulator's socket" test -S "$ORVIX_USB_SIM"
}

# Stops the simulator started last, if any, and removes its socket, so that
# another can be started in its place.
stop_simulator() {
    if [[ -n "$sim_pid" ]]; then
        kill "$sim_pid"
        wait "$sim_pid" 2>/dev/null || true
        sim_pid=""
    fi
    rm -f "$ORVIX_USB_SIM"
}

# Starts the analyzer in the background, its output in the file given.
start_analyzer() {
    "$bin/R7402K" >"$1" 2>&1 &
    app_pid=$!
}

# The window that has the keys on the X display, by its title ("" when the
# root has them).
focused() { xdotool getwindowfocus getwindowname 2>/dev/null || true; }
# The analyzer (still running; its output in the file $1) has the keys in
# its main window.
main_has_keys() {
    kill -0 "$app_pid" 2>/dev/null || fail "analyzer ended early: $(cat "$1")"
    [[ "$(focused)" == *"Network Analyzer"* ]]
}
