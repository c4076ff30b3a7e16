#!/usr/bin/env bash
# A simulator that has been stopped (SIGSTOP) accepts no connection and
# answers no request. The analyzer must give up the connection within its
# bound, say so once, and go on starting without an instrument.
set -euo pipefail
bin=${ORVIX_BIN_DIR:?}
work=$(mktemp -d)
sim_pid=""
app_pid=""
cleanup() {
    [[ -n "$sim_pid" ]] && kill -CONT "$sim_pid" 2>/dev/null || true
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
export ORVIX_USB_TIMEOUT_MS=300
export ORVIX_CONNECT_LIMIT_MS=4000

"$bin/instrument-sim" --socket "$ORVIX_USB_SIM" --log "$work/sim.log" &
sim_pid=$!
for _ in $(seq 100); do [[ -S "$ORVIX_USB_SIM" ]] && break; sleep 0.05; done
[[ -S "$ORVIX_USB_SIM" ]] || fail "simulator did not listen"
kill -STOP "$sim_pid"

start=$(date +%s%N)
"$bin/R7402K" >"$work/app.out" 2>&1 &
app_pid=$!
line="Instrument connection given up after"
# The bound plus a transfer wait and start-up itself; far below the minutes
# an unbounded wait would take.
for _ in $(seq 300); do
    grep -q "$line" "$work/app.out" && break
    kill -0 "$app_pid" 2>/dev/null || fail "analyzer ended: $(cat "$work/app.out")"
    sleep 0.05
done
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
grep -q "$line" "$work/app.out" || fail "no give-up line after ${elapsed_ms} ms: $(cat "$work/app.out")"
[[ $elapsed_ms -lt 12000 ]] || fail "gave up only after ${elapsed_ms} ms"
sleep 1
[[ $(grep -c "$line" "$work/app.out") -eq 1 ]] || fail "give-up line more than once: $(cat "$work/app.out")"
kill -0 "$app_pid" 2>/dev/null || fail "analyzer did not go on: $(cat "$work/app.out")"

echo "stalled simulator: 1 passed, 0 failed"
