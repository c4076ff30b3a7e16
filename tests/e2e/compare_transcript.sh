#!/usr/bin/env bash
# The SCPI transcript (scpi_transcript.py) of two builds, compared line for
# line: each build's analyzer runs against the simulator's fixed band-pass
# device behind ideal error boxes without noise, with the bench socket for
# the calibration standards, as the e2e_scpi_transcript test runs it.
#
#   tests/e2e/compare_transcript.sh BIN_BEFORE BIN_AFTER [FOLDER]
#
# A BIN folder holds R7402K, instrument-sim and the shared libraries (a
# build's bin/). BIN_BEFORE may also be a transcript written before (a
# file). The transcripts stay in FOLDER (a temporary folder when none is
# given): before.txt, after.txt, their block replies in before-blocks/ and
# after-blocks/, and diff.txt when they differ. Exits 0 when they are
# identical, 1 when they differ, 2 when a transcript could not be taken.
#
# The analyzer listens on the fixed ports 5025 and 111: each build runs in
# namespaces of its own (isolate.sh), both at once; where namespaces cannot be
# made, one after the other on the machine's ports, which must be free.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

usage() {
    echo "usage: $0 BIN_BEFORE|TRANSCRIPT BIN_AFTER [FOLDER]" >&2
    exit 2
}
[[ $# -ge 2 && $# -le 3 ]] || usage
[[ -x "$1/R7402K" || -f "$1" ]] || usage
[[ -x "$2/R7402K" ]] || usage
before=$1
[[ -d "$before" ]] && before=$(cd "$before" && pwd)
after=$(cd "$2" && pwd)
out=${3:-$(mktemp -d)}
mkdir -p "$out"
out=$(cd "$out" && pwd)

sim_args="--dut $here/dut_filter.s2p --error-boxes ideal --noise 0"
export ORVIX_TEST_BENCH=1

# take BIN NAME: the transcript of one build into $out/NAME.txt.
take() {
    local bin=$1 name=$2
    local run=("$here/remote_pyvisa.sh" scpi_transcript.py "$out/$name.txt" --blocks "$out/$name-blocks")
    rm -rf "$out/$name.txt" "$out/$name-blocks"
    ORVIX_BIN_DIR=$bin ORVIX_SIM_ARGS=$sim_args "$here/isolate.sh" "${run[@]}" >"$out/$name.log" 2>&1
}

status=0
if [[ -f "$before" ]]; then
    cp "$before" "$out/before.txt"
    take "$after" after || status=$?
elif "$here/isolate.sh" --check; then
    take "$before" before &
    first=$!
    take "$after" after || status=$?
    wait "$first" || status=$?
else
    take "$before" before && take "$after" after || status=$?
fi
if [[ $status != 0 ]]; then
    for log in "$out"/before.log "$out"/after.log; do
        [[ -f "$log" ]] && { echo "--- $log"; tail -n 20 "$log"; } >&2
    done
    echo "FAIL: a transcript could not be taken (logs in $out)" >&2
    exit 2
fi

if diff "$out/before.txt" "$out/after.txt" >"$out/diff.txt"; then
    rm -f "$out/diff.txt"
    echo "identical: $(tail -n 1 "$out/after.txt" | sed 's/^# //') (transcripts in $out)"
    exit 0
fi
echo "DIFFERENT: $(grep -c '^[<>]' "$out/diff.txt") lines differ; the first differences:"
head -n 40 "$out/diff.txt"
echo "transcripts and diff.txt in $out"
exit 1
