"""An electronic calibration made at the keys, as a user at the front panel
makes it, with a two-port module on test ports 1 and 2: the Calibration
page's "ECal", then "1-Port Cal" and "Port 1" (an ideal open behind a
matched line then reads back as e^(-j 4 pi f D)), "Port 3", which the
module is not cabled to (nothing installed: the correction stays off), and
"2-Port Cal" and "Port 1-2" with Esc pressed twice while the module's
states are measured: the pages are left, the calibration goes on to its
end, and the known two-port device then reads back through the
simulator's error boxes as the device (SCPI). The process's end is taken
from the ECal log (LogFunc on)."""
import cmath
import glob
import math
import os

import pyvisa

from dut import check_read_back
from scpilink import bench, check, finish, one_channel, sdata, step
from screenkeys import greyed, shot, wait_for, xdotool

POINTS = 51
START, STOP = 1e9, 3e9
COLUMN_X = 1203
# The Calibration page's "ECal"; the ECal page's and the port pages' keys.
ECAL_Y = 216
ONE_PORT_Y, TWO_PORT_Y = 104, 160
PORT_Y = {1: 104, 2: 160, 3: 216}
PAIR_12_Y = 104
OPEN_DELAY = 50e-12
END_LINE = "Ecal 2 ports process,End ecal process"


def click(y):
    xdotool("mousemove", str(COLUMN_X), str(y), "click", "1")


def ends_logged():
    """How many processes the ECal log says have ended."""
    folder = os.path.join(os.environ["ORVIX_HOME"], "LogExc")
    count = 0
    for path in glob.glob(os.path.join(folder, "ECAL*")):
        with open(path, errors="replace") as f:
            count += sum(1 for line in f if line.rstrip().endswith(END_LINE))
    return count


def calibrate(y, what, during=None):
    """The module on the ports, the key at y pressed; waits for the
    process's end in the log and for the key to be pressable again."""
    bench("ecal")
    before = ends_logged()
    step(what)
    click(y)
    if during:
        during()
    wait_for(f"{what}: the process's end", lambda: ends_logged() > before, 300)
    if not during:
        wait_for(f"{what}: the key again", lambda: not greyed(COLUMN_X, y))


def main():
    rm = pyvisa.ResourceManager("@py")
    inst = one_channel(rm, START, STOP, POINTS)
    wait_for("module ready", lambda: inst.query("SYST:COMM:ECAL:READ?").strip() == "1")
    fs = [START + i * (STOP - START) / (POINTS - 1) for i in range(POINTS)]
    # C shows the Calibration page.
    xdotool("key", "c")
    click(ECAL_Y)
    wait_for("the ECal page's keys", lambda: not greyed(COLUMN_X, ONE_PORT_Y))
    shot("ecal-page", required=True)
    click(ONE_PORT_Y)

    calibrate(PORT_Y[1], "1-Port Cal, Port 1")
    shot("one-port-done")
    check("Port 1: correction on", inst.query("SENS1:CORR:STAT?").strip() == "1")
    bench(f"offsetopen 1 {OPEN_DELAY:g}")
    got = sdata(inst, "S11")
    e = max(abs(g - cmath.exp(-4j * math.pi * f * OPEN_DELAY)) for g, f in zip(got, fs))
    step(f"offset open on port 1: worst {e:.3g}")
    check("Port 1: the offset open reads back", len(got) == POINTS and e < 1e-5, f"{e:.3g}")

    inst.write("SENS1:CORR:STAT OFF")
    check("*OPC? after CORR:STAT OFF", inst.query("*OPC?").strip() == "+1")
    calibrate(PORT_Y[3], "1-Port Cal, Port 3 (no module cable)")
    shot("error-connect", required=True)
    check("Port 3: nothing installed", inst.query("SENS1:CORR:STAT?").strip() == "0")

    # The title key leads back to the ECal page.
    click(48)
    wait_for("the ECal page again", lambda: not greyed(COLUMN_X, TWO_PORT_Y))
    click(TWO_PORT_Y)

    def leave():
        xdotool("key", "Escape")
        xdotool("key", "Escape")
        shot("left-while-measuring")

    calibrate(PAIR_12_Y, "2-Port Cal, Port 1-2, left by Esc", during=leave)
    wait_for("correction on after the two-port", lambda: inst.query("SENS1:CORR:STAT?").strip() == "1")
    shot("two-port-done", required=True)
    # The simulator's leakage between the ports (1e-4), which the module's
    # calibration leaves out, is within the bound.
    check_read_back(inst, fs, "keys, two-port")


finish(main, "electronic calibration from the keys: passed")
