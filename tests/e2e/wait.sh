# Sourced by the end-to-end scripts. wait_until WHAT COMMAND...: runs the
# command until it succeeds; after five minutes (a safety net far above the
# normal time, which a loaded machine stretches to a minute or more) the
# script fails naming what it waited for.
wait_until() {
    local what=$1
    shift
    local end=$((SECONDS + 300))
    until "$@"; do
        ((SECONDS < end)) || { echo "FAIL: gave up waiting for $what" >&2; exit 1; }
        sleep 0.05
    done
}
