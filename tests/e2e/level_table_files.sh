#!/usr/bin/env bash
# The instrument's level-correction tables kept beside the program across
# restarts: the first start reads both sets from the instrument's flash and
# writes "PowerCal.data" and "PowerAr.data"; the next start takes them from
# the files without a flash read, and its receiver trace R(1) reads the
# source power in dBm (the tables applied: without them it reads 24.08 dB
# low). A file cut short or with a damaged byte, an empty file and the files
# of an instrument of another port count are each read again from the
# instrument and written back as the instrument's own, byte for byte.
set -euo pipefail
source "$(dirname "$0")/common.sh"

power="$ORVIX_HOME/PowerCal.data"
ar="$ORVIX_HOME/PowerAr.data"
# The flash reads of the two sets' headers (command 29 at their addresses;
# the simulated module type keeps the receiver set at the higher of its two).
power_header="command=29 value=$((0x200000)) "
ar_header="command=29 value=$((0x2d0000)) "

# start_and_stop SIMULATOR OPTIONS...: the simulator (again) with the
# options, the analyzer started on a fresh log until the end of start-up,
# the source power of channel 1 as its receiver R(1) reads it in $r1, then
# the analyzer stopped.
start_and_stop() {
    stop_simulator
    : >"$work/sim.log"
    start_simulator --noise 0 --error-boxes ideal "$@"
    start_analyzer "$work/app.out"
    running() { kill -0 "$app_pid" 2>/dev/null || fail "analyzer ended early: $(cat "$work/app.out")"; }
    ready() { running && scpi_ready; }
    wait_until "the end of start-up" ready
    r1=$(/usr/bin/python3 - <<'PY'
import socket
with socket.create_connection(("127.0.0.1", 5025), timeout=120) as s:
    f = s.makefile("rw", newline="\n")
    f.write("SENS1:SWE:POIN 5;:SOUR1:POW -13;:CALC1:PAR1:DEF R(1);:INIT1:CONT OFF;:INIT1\n*OPC?\n")
    f.flush()
    assert f.readline().strip() == "+1"
    f.write("CALC1:DATA:FDAT?\n")
    f.flush()
    print(" ".join("%.4f" % float(v) for v in f.readline().split(",")[0::2]))
PY
)
    kill -TERM "$app_pid"
    wait_status "$app_pid"
    app_pid=""
    [[ $rc -eq 0 ]] || fail "exit status $rc: $(cat "$work/app.out")"
}
reads() { grep -c -- "$1" "$work/sim.log" || true; }
# expect WHAT POWER_READS AR_READS: the header reads of the last start, the
# receiver's level, and both files as the instrument's own.
expect() {
    [[ $(reads "$power_header") -eq $2 ]] || fail "$1: $(reads "$power_header") reads of the power set's header, not $2"
    [[ $(reads "$ar_header") -eq $3 ]] || fail "$1: $(reads "$ar_header") reads of the receiver set's header, not $3"
    [[ "$r1" == "-13.0000 -13.0000 -13.0000 -13.0000 -13.0000" ]] || fail "$1: R(1) reads $r1 at -13 dBm"
    cmp -s "$power" "$work/PowerCal.first" || fail "$1: PowerCal.data is not the instrument's"
    cmp -s "$ar" "$work/PowerAr.first" || fail "$1: PowerAr.data is not the instrument's"
}

start_and_stop
[[ -s "$power" && -s "$ar" ]] || fail "the first start wrote no level tables: $(ls "$ORVIX_HOME")"
cp "$power" "$work/PowerCal.first"
cp "$ar" "$work/PowerAr.first"
expect "first start" 1 1

start_and_stop
expect "second start, from the files" 0 0

truncate -s 5000 "$power"
size=$(stat -c %s "$ar")
printf '\x5a' | dd of="$ar" bs=1 seek=$((size - 300)) conv=notrunc status=none
start_and_stop
expect "a file cut short and a damaged one" 1 1

: >"$power"
start_and_stop
expect "an empty file" 1 0

# The two-port model's files, then the four-port instrument again.
start_and_stop --model 8002
cmp -s "$power" "$work/PowerCal.first" && fail "the two-port instrument kept the four-port one's file"
[[ $(reads "$power_header") -eq 1 ]] || fail "the two-port instrument took the four-port one's file"
start_and_stop
expect "the files of a two-port instrument" 1 1

echo "level table files: 6 passed, 0 failed"
