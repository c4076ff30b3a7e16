#!/usr/bin/env bash
# A simulator that has been stopped (SIGSTOP) accepts no connection and
# answers no request. The analyzer must give up the connection within its
# bound, say so once, and go on starting without an instrument. Once it
# answers again the analyzer connects by itself.
set -euo pipefail
source "$(dirname "$0")/common.sh"
export ORVIX_USB_TIMEOUT_MS=300
export ORVIX_CONNECT_LIMIT_MS=4000
export ORVIX_USB_RESET_MS=200

# A model of the 70-ohm line: its system Z0 is taken from the instrument.
start_simulator --model 7502
kill -STOP "$sim_pid"

start=$(date +%s%N)
start_analyzer "$work/app.out"
line="Instrument connection given up after"
# The bound plus a transfer wait and start-up itself; far below the minutes
# an unbounded wait would take.
for _ in $(seq 300); do
    grep -q "$line" "$work/app.out" && break
    kill -0 "$app_pid" 2>/dev/null || fail "analyzer ended: $(cat "$work/app.out")"
    sleep 0.05
done
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
grep -q "$line" "$work/app.out" || fail "no give-up line after ${elapsed_ms} ms: $(cat "$work/app.out")"
[[ $elapsed_ms -lt 12000 ]] || fail "gave up only after ${elapsed_ms} ms"
sleep 1
[[ $(grep -c "$line" "$work/app.out") -eq 1 ]] || fail "give-up line more than once: $(cat "$work/app.out")"
kill -0 "$app_pid" 2>/dev/null || fail "analyzer did not go on: $(cat "$work/app.out")"

# The instrument answers again: the analyzer connects by itself and sweeps
# in the instrument's own records, reading what an analyzer started with
# the instrument reads (no noise: the same numbers): the receivers' levels
# through the instrument's level tables, and the identity and system Z0 of
# the replies.
sweep() {
    /usr/bin/python3 - "$1" "$1.replies" <<'PY'
import sys
import pyvisa
from scpilink import finish, one_channel, sdata

def main():
    rm = pyvisa.ResourceManager("@py")
    inst = one_channel(rm, 0.5e9, 3e9, 26)
    with open(sys.argv[1], "w") as out, open(sys.argv[2], "w") as replies:
        for name in ("S11", "S21", "A(1)"):
            out.write(" ".join(f"{z.real:.9e},{z.imag:.9e}" for z in sdata(inst, name)) + "\n")
        for name in ("R(1)", "A(1)"):
            sdata(inst, name)
            replies.write(f"{name} dB: {inst.query('CALC1:DATA:FDAT?').strip()}\n")
        replies.write(f"*IDN?: {inst.query('*IDN?').strip()}\n")
        replies.write(f"SENS1:CORR:IMP?: {inst.query('SENS1:CORR:IMP?').strip()}\n")
        # Port 3 of a 2-port instrument: refused, as after a start with it.
        for command in ("SENS1:CORR:COLL:METH:SOLT3 123", "SENS1:CORR:EXT:PORT3:TIME 1e-9",
                        "CALC1:PAR1:DEF S31"):
            inst.write(command)
            error = inst.query("SYST:ERR?").strip()
            if error.startswith("+0"):
                sys.exit(f"{command}: {error} on a 2-port instrument")
            replies.write(f"{command}: {error}\n")
    inst.close()

finish(main, "")
PY
}
export PYTHONPATH="$(dirname "$0")"
kill -CONT "$sim_pid"
wait_until "the analyzer connected" scpi_ready
sweep "$work/attached.txt" || fail "sweep after the instrument answered again"
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
start_analyzer "$work/app2.out"
wait_until "the analyzer started with the instrument" scpi_ready
sweep "$work/started.txt" || fail "sweep after a start with the instrument"
same_sweeps "$work/attached.txt" "$work/started.txt" "the attached instrument" \
    "after the attach" "after a start with the instrument"

diff "$work/attached.txt.replies" "$work/started.txt.replies" >&2 ||
    fail "the receivers' levels or the replies differ after the attach"

echo "stalled simulator: 3 passed, 0 failed"
