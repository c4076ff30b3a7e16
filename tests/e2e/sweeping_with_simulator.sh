#!/usr/bin/env bash
# The analyzer against the instrument simulator as scripts/run starts them:
# once connected it sweeps continuously (sweep set-ups and sweep-data reads
# keep arriving at the simulator), and it ends cleanly when asked to.
set -euo pipefail
source "$(dirname "$0")/common.sh"

start_simulator --noise 0.001 --seed 7

start_analyzer "$work/app.out"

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
