#!/usr/bin/env bash
# Runs every shell block of the README and the documents marked runnable, as
# written, from the top of a checkout whose build/ is this build: each with
# bash -e in a session of its own, whatever it leaves running stopped
# afterwards. Each must end with status 0.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=${ORVIX_BIN_DIR:?}
build=$(cd "$bin/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The checkout as a user has it after scripts/test: the sources, build/ beside them.
tree=$work/checkout
mkdir -p "$tree"
for entry in "$root"/* "$root"/.ci; do
    [[ $(basename "$entry") == build ]] || ln -s "$entry" "$tree/"
done
ln -s "$build" "$tree/build"

documents=("$root/README.md" "$root"/docs/*.md)
mapfile -t listed < <(/usr/bin/python3 "$here/doc_blocks.py" sh "$work/blocks" "${documents[@]}")
[[ ${#listed[@]} -gt 0 ]] || { echo "FAIL: no runnable shell block in the documents" >&2; exit 1; }
failed=0
for row in "${listed[@]}"; do
    block=${row%%$'\t'*}
    where=${row#*$'\t'}
    where=${where#"$root/"}
    echo "--- $where"
    (cd "$tree" && exec setsid bash -e "$block") >"$block.out" 2>&1 &
    pid=$!
    rc=0
    wait "$pid" || rc=$?
    # What the block started and left running ends with its session.
    pkill -s "$pid" 2>/dev/null || true
    cat "$block.out"
    if [[ $rc -ne 0 ]]; then
        echo "FAIL: $where: status $rc" >&2
        failed=$((failed + 1))
    fi
done
echo "documents' shell blocks: $((${#listed[@]} - failed)) passed, $failed failed"
[[ $failed -eq 0 ]]
