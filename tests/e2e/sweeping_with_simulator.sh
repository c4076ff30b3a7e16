#!/usr/bin/env bash
# The analyzer against the instrument simulator as scripts/run starts them:
# once connected it sweeps continuously (sweep set-ups and sweep-data reads
# keep arriving at the simulator), and it ends cleanly when asked to.
set -euo pipefail
source "$(dirname "$0")/common.sh"

start_simulator --noise 0.001 --seed 7

start_analyzer "$work/app.out"

count() { grep -c " command=$1 " "$work/sim.log" 2>/dev/null || true; }
running() { kill -0 "$app_pid" 2>/dev/null || fail "analyzer ended early: $(cat "$work/app.out")"; }
set_ups() { running && [[ $(count 24) -ge $1 ]]; }
wait_until "five sweep set-ups" set_ups 5
# And it goes on sweeping.
reads=$(count 25)
more_reads() { running && [[ $(count 25) -gt $reads ]]; }
wait_until "sweep-data reads after the first $reads" more_reads

kill -TERM "$app_pid"
ended() { ! kill -0 "$app_pid" 2>/dev/null; }
wait_until "the analyzer's end on SIGTERM" ended
app_pid=""
echo "ok: $(count 24) sweep set-ups, $(count 25) sweep-data reads"
