"""A two-port TRL calibration made at the keys, as a user at the front panel
makes it, against the simulator's default firmware: the Calibration page by
its letter, the Calibrate menu and the "2-Port TRL Cal" page by the arrow
keys and Enter, each standard connected at the bench and its soft key
clicked, then Done. The known device then reads back through the
simulator's error boxes as the device (SCPI)."""
import os
import sys

import pyvisa

from dut import device_at, read_dut
from scpilink import bench, check, finish, one_channel
from screenkeys import greyed, marked, shot, wait_for, xdotool

POINTS = 51
START, STOP = 0.5e9, 1.8e9
# The soft keys of the TRL page, by their rows in the soft-key column: the
# window opens at the screen's top-left corner, the column is its right edge.
COLUMN_X = 1203
KEY_Y = {"thru": 161, "reflect1": 217, "reflect2": 273, "line": 329, "done": 500}
MARK_X = 1133


def step(what):
    print(what, file=sys.stderr, flush=True)


def keys(*names):
    """Keys as the window system delivers them to the focused window."""
    step("keys " + " ".join(names))
    for name in names:
        xdotool("key", name)


def click(key):
    xdotool("mousemove", str(COLUMN_X), str(KEY_Y[key]), "click", "1")


def measure(key, connect):
    """The standard connected and its key pressed once the page takes a
    press (the previous standard's measurement greys the keys until it has
    ended), then until the page marks it measured."""
    bench(connect)
    step(f"{key}: {connect}")
    wait_for(f"{key} pressable", lambda: not greyed(COLUMN_X, KEY_Y[key]))
    check(f"{key} not yet marked", not marked(MARK_X, KEY_Y[key]))
    click(key)
    wait_for(f"{key} measured", lambda: marked(MARK_X, KEY_Y[key]))
    shot(key, required=True)


def main():
    rm = pyvisa.ResourceManager("@py")
    inst = one_channel(rm, START, STOP, POINTS)
    check("uncorrected", inst.query("SENS1:CORR:STAT?").strip() == "0")

    # C shows the Calibration page with Correction current; Calibrate is the
    # next key, and "2-Port TRL Cal" the ninth key of the Calibrate menu.
    keys("c", "Down", "Return")
    keys(*["Down"] * 8, "Return")
    shot("trl-page", required=True)
    measure("thru", "thru 1 2")
    measure("reflect1", "short 1")
    measure("reflect2", "short 2")
    measure("line", "line 1 2 200e-12 0")
    bench("dut")
    wait_for("Done pressable", lambda: not greyed(COLUMN_X, KEY_Y["done"]))
    click("done")
    wait_for("corrected by TRL from the keys", lambda: inst.query("SENS1:CORR:STAT?").strip() == "1")
    shot("done", required=True)

    dut = read_dut(os.environ["ORVIX_TEST_DUT"])
    fs = [START + i * (STOP - START) / (POINTS - 1) for i in range(POINTS)]
    for name in ("S11", "S21", "S12", "S22"):
        inst.write(f"CALC1:PAR1:DEF {name}")
        inst.write("INIT1")
        check(f"*OPC? after INIT1 ({name})", inst.query("*OPC?").strip() == "+1")
        v = [float(x) for x in inst.query("CALC1:DATA:SDAT?").split(",")]
        got = [complex(v[2 * i], v[2 * i + 1]) for i in range(len(v) // 2)]
        check(f"TRL {name} points", len(got) == POINTS, str(len(got)))
        worst = max(abs(g - device_at(dut, name, f)) for g, f in zip(got, fs))
        step(f"TRL corrected {name}: worst {worst:.3g}")
        check(f"TRL corrected {name} is the device", worst < 1e-3, f"worst {worst:.3g}")


finish(main, "TRL from the keys: passed")
