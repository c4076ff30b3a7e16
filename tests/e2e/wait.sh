# Sourced by the end-to-end scripts. wait_until WHAT COMMAND...: runs the
# command until it succeeds; after two minutes (a safety net far above the
# normal time on a loaded machine) the script fails naming what it waited for.
wait_until() {
    local what=$1
    shift
    for _ in $(seq 2400); do
        "$@" && return 0
        sleep 0.05
    done
    echo "FAIL: gave up waiting for $what" >&2
    exit 1
}
