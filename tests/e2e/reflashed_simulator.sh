#!/usr/bin/env bash
# The instrument given new firmware in place: the simulator ends and starts
# again with the same identity and another firmware. The analyzer connects
# again by itself and takes that firmware: the TRL standards it refused with
# the old firmware are measured, and a sweep reads what a start with the new
# firmware reads (its long point records); then back to the old firmware.
set -euo pipefail
source "$(dirname "$0")/common.sh"
export ORVIX_USB_TIMEOUT_MS=300
export ORVIX_USB_RESET_MS=200
export PYTHONPATH="$(dirname "$0")"

# The simulator with the firmware given, in place of the one running.
simulator_with() {
    stop_simulator
    : >"$work/sim.log"
    start_simulator --noise 0 --firmware "$1"
}
# The analyzer swept the simulator started last.
swept() { grep -q "command=25 " "$work/sim.log"; }

# measure OUT: a TRL thru standard and the sweeps of channel 1, in OUT (the
# sweeps) and OUT.trl (what the standard gave).
measure() {
    /usr/bin/python3 - "$1" <<'PY'
import sys
import pyvisa
from scpilink import check, error, finish, one_channel, sdata

def main():
    rm = pyvisa.ResourceManager("@py")
    inst = one_channel(rm, 0.5e9, 3e9, 26)
    inst.write("SENS1:CORR:COLL:METH:TRL2 1,2")
    inst.write("SENS1:CORR:COLL:TRLT 1,2")
    check("*OPC? after the TRL thru", inst.query("*OPC?").strip() == "+1")
    with open(sys.argv[1] + ".trl", "w") as out:
        out.write(error(inst) + "\n")
    with open(sys.argv[1], "w") as out:
        for name in ("S11", "S21", "A(1)"):
            out.write(" ".join(f"{z.real:.9e},{z.imag:.9e}" for z in sdata(inst, name)) + "\n")
    # Sweeping on, the analyzer finds the instrument gone at its next sweep.
    inst.write("INIT1:CONT ON")
    check("*OPC? after INIT1:CONT ON", inst.query("*OPC?").strip() == "+1")
    inst.close()

finish(main, "")
PY
}
trl_refused() { grep -q "TRL not available" "$1.trl"; }
trl_taken() { grep -q '^+0,"No error"' "$1.trl"; }

old=1.04.45
new=2.04.70
for firmware in $new $old; do
    simulator_with $firmware
    start_analyzer "$work/app.out"
    wait_until "a start with firmware $firmware" scpi_ready
    measure "$work/started-$firmware.txt" || fail "measuring after a start with firmware $firmware"
    kill "$app_pid"
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
done
trl_refused "$work/started-$old.txt" || fail "TRL with the old firmware: $(cat "$work/started-$old.txt.trl")"
trl_taken "$work/started-$new.txt" || fail "TRL with the new firmware: $(cat "$work/started-$new.txt.trl")"

# A start with the old firmware (its simulator still runs from the loop),
# then the firmware changed in place to the new one and back.
start_analyzer "$work/app.out"
wait_until "a start with firmware $old" scpi_ready
for firmware in $new $old; do
    simulator_with $firmware
    wait_until "the analyzer connected again (firmware $firmware)" swept
    wait_until "the analyzer ready (firmware $firmware)" scpi_ready
    measure "$work/reflashed-$firmware.txt" || fail "measuring after the reconnect with firmware $firmware"
    same_sweeps "$work/reflashed-$firmware.txt" "$work/started-$firmware.txt" "firmware $firmware" \
        "after the reconnect" "after a start with that firmware"
    diff "$work/reflashed-$firmware.txt.trl" "$work/started-$firmware.txt.trl" >&2 ||
        fail "firmware $firmware: the TRL thru gave otherwise than after a start with it"
done
kill -0 "$app_pid" 2>/dev/null || fail "analyzer ended: $(cat "$work/app.out")"

echo "reflashed simulator: 3 passed, 0 failed"
