#!/usr/bin/env bash
# The warm-start fixture: starts the simulator (the further arguments go to
# it) and the analyzer in a fresh program folder, lets start-up read the
# instrument's factory data, stops the analyzer cleanly and keeps its program
# folder as DEST. Scripts that set ORVIX_TEST_WARM=DEST start from a copy of
# it: an instrument used before, whose start-up reads its factory data from
# the files instead of from flash.
#
#   tests/e2e/warm_folder.sh DEST [SIMULATOR OPTIONS...]
set -euo pipefail
dest=${1:?usage: warm_folder.sh DEST [SIMULATOR OPTIONS...]}
shift
unset ORVIX_TEST_WARM
source "$(dirname "$0")/common.sh"

start_simulator "$@"
start_analyzer "$work/app.out"
running() { kill -0 "$app_pid" 2>/dev/null || fail "analyzer ended early: $(cat "$work/app.out")"; }
ready() { running && scpi_ready; }
wait_until "the end of start-up" ready

kill -TERM "$app_pid"
ended() { ! kill -0 "$app_pid" 2>/dev/null; }
wait_until "the analyzer's end on SIGTERM" ended
wait_status "$app_pid"
app_pid=""
[[ $rc -eq 0 ]] || fail "exit status $rc: $(cat "$work/app.out")"
for f in Factory.dat Check.dat SysConfig.dat; do
    [[ -f "$ORVIX_HOME/$f" ]] || fail "no $f in the program folder: $(ls "$ORVIX_HOME")"
done

# Put in place whole: a script never sees half a folder.
rm -rf "$dest" "$dest.new"
mkdir -p "$(dirname "$dest")"
cp -a "$ORVIX_HOME" "$dest.new"
mv "$dest.new" "$dest"
echo "warm program folder: $dest ($(du -sh "$dest" | cut -f1))"
