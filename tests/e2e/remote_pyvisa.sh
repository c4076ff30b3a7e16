#!/usr/bin/env bash
# Starts the instrument simulator and the analyzer in a fresh program folder
# and drives the analyzer over SCPI with pyvisa (the script named by the first
# argument, remote_pyvisa.py by default, given the further arguments), on the
# raw socket (5025) and
# over VXI-11. A port mapper is started for the test when none answers, and
# only that one is stopped again.
set -euo pipefail
bin=${ORVIX_BIN_DIR:?}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
sim_pid=""
app_pid=""
rpcbind_pid=""
xvfb_pid=""
cleanup() {
    [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
    [[ -n "$sim_pid" ]] && kill "$sim_pid" 2>/dev/null || true
    [[ -n "$rpcbind_pid" ]] && kill "$rpcbind_pid" 2>/dev/null || true
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$here/wait.sh"

answers() { (exec 3<>/dev/tcp/127.0.0.1/"$1") 2>/dev/null; }

if ! answers 111; then
    rpcbind=$(command -v rpcbind || echo /usr/sbin/rpcbind)
    "$rpcbind" -f &
    rpcbind_pid=$!
    wait_until "the port mapper" answers 111
fi

mkdir -p "$work/runtime"
chmod 700 "$work/runtime"
export ORVIX_HOME="$work/home"
program_folder "$ORVIX_HOME"
# Settings of the SysInfo section a test needs (lines key=value), e.g. the capacity.
if [[ -n "${ORVIX_TEST_SYSINFO:-}" ]]; then
    printf '[SysInfo]\n%s\n' "$ORVIX_TEST_SYSINFO" >"$ORVIX_HOME/SysConfig.dat"
fi
export XDG_RUNTIME_DIR="$work/runtime"
export QT_QPA_PLATFORM=offscreen
# A test that presses keys as a user does gets a display of its own: the
# analyzer shows its real window there, and the test's key strokes go to it.
if [[ -n "${ORVIX_TEST_DISPLAY:-}" ]]; then
    source "$here/display.sh"
    start_display 1280x1024x24
fi
export ORVIX_USB_SIM="$work/instrument.sock"
# The simulator's log of every request it received, for the test to count.
export ORVIX_SIM_LOG="$work/sim.log"

# The bench socket where a test connects calibration standards, when it asks.
bench=()
if [[ -n "${ORVIX_TEST_BENCH:-}" ]]; then
    export ORVIX_SIM_CONTROL="$work/bench.sock"
    bench=(--control "$ORVIX_SIM_CONTROL")
fi
# An electronic-calibration module of that many ports, reached by the
# analyzer's simulated USB-SPI bridge.
ecal=()
if [[ -n "${ORVIX_TEST_ECAL:-}" ]]; then
    export ORVIX_ECAL_SIM="$work/ecal.sock"
    ecal=(--ecal "$ORVIX_TEST_ECAL" --ecal-socket "$ORVIX_ECAL_SIM")
fi
# The USB power sensor on port 1, reached by the analyzer's socket-linked sensor.
sensor=()
if [[ -n "${ORVIX_TEST_POWER_SENSOR:-}" ]]; then
    export ORVIX_POWER_SENSOR_SIM="$work/sensor.sock"
    sensor=(--power-sensor "$ORVIX_POWER_SENSOR_SIM")
fi
# shellcheck disable=SC2086 # ORVIX_SIM_ARGS holds several options
"$bin/instrument-sim" --socket "$ORVIX_USB_SIM" --log "$ORVIX_SIM_LOG" "${bench[@]}" "${ecal[@]}" "${sensor[@]}" ${ORVIX_SIM_ARGS:-} &
sim_pid=$!
wait_until "the simulator's socket" test -S "$ORVIX_USB_SIM"
[[ -z "${ORVIX_ECAL_SIM:-}" ]] || wait_until "the module's socket" test -S "$ORVIX_ECAL_SIM"
[[ -z "${ORVIX_POWER_SENSOR_SIM:-}" ]] || wait_until "the power sensor's socket" test -S "$ORVIX_POWER_SENSOR_SIM"
[[ -z "${ORVIX_SIM_CONTROL:-}" ]] || wait_until "the bench socket" test -S "$ORVIX_SIM_CONTROL"

# Port 5025 is the machine's: an analyzer of another build may hold it for
# a while, or take it between our look and our start. Ours starts once it is
# free (again, when another took it first), and the test talks only to ours.
port_free() { [[ -z "$(ss -ltnH 'sport = :5025' 2>/dev/null)" ]]; }
ours_listens() { ss -ltnpH 'sport = :5025' 2>/dev/null | grep -q "pid=$app_pid,"; }
for attempt in 1 2 3; do
    for _ in $(seq 1200); do port_free && break; sleep 0.05; done
    port_free || fail "port 5025 stayed in use: $(ss -ltnpH 'sport = :5025')"
    "$bin/R7402K" >"$work/app.out" 2>&1 &
    app_pid=$!
    # Start-up reads the factory data first: a minute or more on a loaded machine.
    end=$((SECONDS + 300))
    while ((SECONDS < end)); do
        ours_listens && break
        kill -0 "$app_pid" 2>/dev/null || fail "analyzer ended early: $(cat "$work/app.out")"
        # Another analyzer listening means ours could not take the port.
        port_free || break
        sleep 0.05
    done
    ours_listens && break
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
    echo "attempt $attempt: port 5025 taken by another analyzer, starting again" >&2
done
[[ -n "$app_pid" ]] && ours_listens || fail "our analyzer does not listen on 5025: $(ss -ltnpH 'sport = :5025')"
# VXI-11 registers once its port mapper answers; wait for the core program.
vxi11_registered() { rpcinfo -p 127.0.0.1 2>/dev/null | grep -q "395183"; }
wait_until "the VXI-11 core program's registration" vxi11_registered
# The socket server answers during start-up already; the tests begin once it has ended.
wait_until "the end of start-up" scpi_ready

/usr/bin/python3 "$here/${1:-remote_pyvisa.py}" "${@:2}"
kill -0 "$app_pid" 2>/dev/null || fail "analyzer ended during the test: $(cat "$work/app.out")"
