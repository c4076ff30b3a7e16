#!/usr/bin/env bash
# A simulator that has been stopped (SIGSTOP) accepts no connection and
# answers no request. The analyzer must give up the connection within its
# bound, say so once, and go on starting without an instrument.
set -euo pipefail
source "$(dirname "$0")/common.sh"
export ORVIX_USB_TIMEOUT_MS=300
export ORVIX_CONNECT_LIMIT_MS=4000

start_simulator
kill -STOP "$sim_pid"

start=$(date +%s%N)
start_analyzer "$work/app.out"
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
