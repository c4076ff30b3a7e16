"""The FAIL sign of every channel (Analysis > Limit Test > All Fail Sign,
pressed as a user does) follows the current sweep also where the failing
trace is not drawn: channel 2 fails its single-stimulus limit at the pass
band's middle, then channel 1 is maximised, and a limit channel 2 passes
takes the sign away although channel 2's graph is hidden; one it fails
again brings the sign back. CALC2:LIM:FAIL? agrees at each step."""
import subprocess

import pyvisa
from scpilink import check, finish, no_error, open_socket, sweep
from screenkeys import shot, wait_for, xdotool

# The soft-key column of the window at the screen's top-left corner.
COLUMN_X = 1203
KEY0_Y, KEY_STEP = 102, 56
REMOTE_Y = 563
LIMIT_TEST_ROW = 3  # on the Analysis page
ALL_FAIL_SIGN_ROW = 5  # on the Limit Test page
# The middle of the FAIL sign, centred on the graphs of the 1280 x 1024
# screen: red letters there, where a trace is yellow and the grid grey.
SIGN = "200x50+540+370"


def row(k):
    return KEY0_Y + KEY_STEP * k


def sign_shown():
    red = subprocess.run(
        ["import", "-window", "root", "-crop", SIGN, "-format", "%[fx:mean.r-mean.g]", "info:"],
        check=True, capture_output=True, text=True).stdout
    return float(red) > 0.1


def limit(inst, low, high):
    inst.write(f"CALC2:LIM:DATA 1,3,1.5E9,1.5E9,{low},{high}")
    sweep(inst)


def main():
    rm = pyvisa.ResourceManager("@py")
    inst = open_socket(rm)
    inst.write("DISP:SPL D12;:TRIG:SOUR BUS")
    for ch in (1, 2):
        inst.write(f"SENS{ch}:FREQ:STAR 1E9;:SENS{ch}:FREQ:STOP 2E9;:SENS{ch}:SWE:POIN 201;"
                   f":CALC{ch}:PAR1:DEF S21")
    # The filter's pass band lies near 0 dB at 1.5 GHz.
    inst.write("CALC2:LIM ON;:CALC2:LIM:DISP ON")
    limit(inst, -60, -40)
    check("failing: CALC2:LIM:FAIL?", inst.query("CALC2:LIM:FAIL?").strip() == "1")
    no_error(inst, "set-up")

    # Local again, then the key on the Limit Test page of the Analysis page.
    xdotool("mousemove", str(COLUMN_X), str(REMOTE_Y), "click", "1")
    xdotool("key", "equal")
    xdotool("mousemove", str(COLUMN_X), str(row(LIMIT_TEST_ROW)), "click", "1")
    xdotool("mousemove", str(COLUMN_X), str(row(ALL_FAIL_SIGN_ROW)), "click", "1")
    sweep(inst)
    wait_for("the FAIL sign of the failing channel", sign_shown)
    shot("fail_sign_split")

    inst.write("DISP:WIND1:ACT;:DISP:MAX ON")
    sweep(inst)
    wait_for("the FAIL sign with channel 1 maximised", sign_shown)
    shot("fail_sign_maximised")

    limit(inst, -3, 3)
    check("passing: CALC2:LIM:FAIL?", inst.query("CALC2:LIM:FAIL?").strip() == "0")
    wait_for("no FAIL sign once the hidden channel passes", lambda: not sign_shown(), 60)
    shot("fail_sign_hidden_passes")

    limit(inst, 10, 20)
    check("failing again: CALC2:LIM:FAIL?", inst.query("CALC2:LIM:FAIL?").strip() == "1")
    wait_for("the FAIL sign once the hidden channel fails again", sign_shown)
    no_error(inst, "end")
    inst.close()


if __name__ == "__main__":
    finish(main, "FAIL sign of a hidden channel: ok")
