#!/usr/bin/env bash
# The analyzer against the instrument simulator as scripts/run starts them:
# once connected it sweeps continuously (sweep set-ups and sweep-data reads
# keep arriving at the simulator), and it ends cleanly when asked to.
set -euo pipefail
bin=${ORVIX_BIN_DIR:?}
work=$(mktemp -d)
sim_pid=""
app_pid=""
cleanup() {
    [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
    [[ -n "$sim_pid" ]] && kill "$sim_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
export ORVIX_HOME="$work/home"
export XDG_RUNTIME_DIR="$work/runtime"
export QT_QPA_PLATFORM=offscreen
export ORVIX_USB_SIM="$work/instrument.sock"

"$bin/instrument-sim" --socket "$ORVIX_USB_SIM" --log "$work/sim.log" --noise 0.001 --seed 7 &
sim_pid=$!
for _ in $(seq 100); do [[ -S "$ORVIX_USB_SIM" ]] && break; sleep 0.05; done
[[ -S "$ORVIX_USB_SIM" ]] || fail "simulator did not listen"

"$bin/R7402K" >"$work/app.out" 2>&1 &
app_pid=$!

count() { grep -c " command=$1 " "$work/sim.log" 2>/dev/null || true; }
for _ in $(seq 600); do
    [[ $(count 24) -ge 5 ]] && break
    kill -0 "$app_pid" 2>/dev/null || fail "analyzer ended early: $(cat "$work/app.out")"
    sleep 0.05
done
[[ $(count 24) -ge 5 ]] || fail "fewer than five sweep set-ups: $(count 24)"
reads=$(count 25)
sleep 0.5
[[ $(count 25) -gt $reads ]] || fail "sweep-data reads stopped at $reads"

kill -TERM "$app_pid"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$app_pid" 2>/dev/null && fail "analyzer did not end on SIGTERM"
app_pid=""
echo "ok: $(count 24) sweep set-ups, $(count 25) sweep-data reads"
