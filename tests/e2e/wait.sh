# Sourced by the end-to-end scripts: waits, and the program folder.

# wait_until WHAT COMMAND...: runs the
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

# The analyzer's SCPI socket server on loopback takes a connection. It
# listens from early in start-up on, long before start-up has ended.
scpi_listens() { (exec 3<>/dev/tcp/127.0.0.1/5025) 2>/dev/null; }

# Start-up has ended and the instrument link is up: READY? answers 1 (it
# answers 0 at once while start-up runs). Each look is a connection of its
# own, which replaces any other client: use it before the test connects.
scpi_ready() {
    local reply
    reply=$( (exec 3<>/dev/tcp/127.0.0.1/5025 && printf 'READY?\n' >&3 && read -r -t 20 line <&3 &&
        printf '%s' "$line") 2>/dev/null) || return 1
    [[ "${reply%$'\r'}" == 1 ]]
}

# program_folder DIR: a program folder for the analyzer. With ORVIX_TEST_WARM
# (the folder the warm-start fixture left: the factory data already read from
# the same simulated instrument) it starts as a copy of that, so the analyzer
# starts as an instrument used before; otherwise empty, a first start.
program_folder() {
    mkdir -p "$1"
    if [[ -n "${ORVIX_TEST_WARM:-}" ]]; then
        [[ -f "$ORVIX_TEST_WARM/Factory.dat" ]] || { echo "FAIL: no warm program folder at $ORVIX_TEST_WARM" >&2; exit 1; }
        cp -a "$ORVIX_TEST_WARM/." "$1/"
    fi
}
