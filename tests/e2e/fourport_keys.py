"""A full four-port calibration made at the keys, as a user at the front
panel makes it: the Calibrate menu's "4-Port Cal", the Thru Type key set to
an unknown thru, on the Reflection page each port's open, short and load
(the opens and shorts picked on the standard's own page), on the
Transmission page a line of its own length and loss on each pair, on the
Isolation page the loads of each pair, then Done; Cancel before them leaves
nothing measured. The known four-port device then reads
back through the simulator's error boxes as the device (SCPI)."""
import os

import pyvisa

from dut import device_at, read_s4p
from scpilink import bench, check, complex_values, finish, one_channel, step
from screenkeys import greyed, marked, shot, wait_for, xdotool

POINTS = 21
START, STOP = 1e9, 3e9
# The soft-key column is the window's right edge; a key's mark is left of
# its caption.
COLUMN_X = 1203
MARK_X = 1133
TITLE_Y = 48
FIRST_Y = 104  # the first key under the title; a key is 56 pixels high
# The Calibrate menu's "4-Port Cal" and the four-port page's keys.
FOUR_PORT_Y = 496
MAIN_Y = {"reflection": 104, "transmission": 160, "isolation": 216, "thru type": 272, "done": 387,
          "cancel": 499}
# The Reflection page: three keys a port, a separator between the ports.
REFLECTION_Y = {(kind, p): 104 + 171 * (p - 1) + 56 * k
                for p in (1, 2, 3, 4) for k, kind in enumerate(("open", "short", "load"))}
PAIRS = [(1, 2), (1, 3), (1, 4), (2, 3), (2, 4), (3, 4)]
PAIR_Y = {pair: 104 + 56 * k for k, pair in enumerate(PAIRS)}
# The lines connected as each pair's thru: delay (s), loss (dB).
LINES = {(1, 2): (40e-12, 0), (1, 3): (80e-12, 0), (1, 4): (90e-12, 0.4), (2, 3): (120e-12, 0.5),
         (2, 4): (110e-12, 0.1), (3, 4): (70e-12, 0.2)}


def click(y):
    xdotool("mousemove", str(COLUMN_X), str(y), "click", "1")


def keys(*names):
    for name in names:
        xdotool("key", name)


def measure(y, connect, sub_page=False):
    """The standard connected and its key pressed until the page marks it.
    An open or short key shows the standard's own page, whose first key
    (the kit's first standard of the kind, the one the bench connects)
    measures it; its title key leads back while it is measured."""
    bench(connect)
    step(connect)
    click(y)
    if sub_page:
        click(FIRST_Y)
        click(TITLE_Y)
    wait_for(f"{connect}: marked", lambda: marked(MARK_X, y))


def main():
    rm = pyvisa.ResourceManager("@py")
    inst = one_channel(rm, START, STOP, POINTS)
    # C shows the Calibration page with Correction current, Calibrate below it.
    keys("c", "Down", "Return")
    click(FOUR_PORT_Y)
    shot("four-port-page", required=True)
    click(MAIN_Y["thru type"])
    shot("unknown-thru")

    # An open measured on a short, then Cancel: nothing stays measured.
    click(MAIN_Y["reflection"])
    measure(REFLECTION_Y[("open", 1)], "short 1", sub_page=True)
    click(TITLE_Y)
    click(MAIN_Y["cancel"])
    shot("cancel-panel")
    click(FIRST_Y)  # OK
    click(MAIN_Y["reflection"])
    # The short measured after it shows the page in sight.
    measure(REFLECTION_Y[("short", 1)], "short 1", sub_page=True)
    shot("after-cancel")
    check("Cancel leaves the open unmarked", not marked(MARK_X, REFLECTION_Y[("open", 1)]))

    for p in (1, 2, 3, 4):
        measure(REFLECTION_Y[("open", p)], f"open {p}", sub_page=True)
        if p != 1:
            measure(REFLECTION_Y[("short", p)], f"short {p}", sub_page=True)
        measure(REFLECTION_Y[("load", p)], f"load {p}")
    shot("reflection", required=True)
    click(TITLE_Y)
    click(MAIN_Y["transmission"])
    for a, b in PAIRS:
        measure(PAIR_Y[(a, b)], "line %d %d %g %g" % (a, b, *LINES[(a, b)]))
    shot("transmission", required=True)
    click(TITLE_Y)
    click(MAIN_Y["isolation"])
    for a, b in PAIRS:
        bench(f"load {a}")
        measure(PAIR_Y[(a, b)], f"load {b}")
    shot("isolation", required=True)
    click(TITLE_Y)
    bench("dut")
    wait_for("Done pressable", lambda: not greyed(COLUMN_X, MAIN_Y["done"]))
    click(MAIN_Y["done"])
    wait_for("corrected after Done", lambda: inst.query("SENS1:CORR:STAT?").strip() == "1")
    shot("done", required=True)

    dut = read_s4p(os.environ["ORVIX_TEST_DUT"])
    fs = [START + i * (STOP - START) / (POINTS - 1) for i in range(POINTS)]
    worst = (0.0, "")
    for i in (1, 2, 3, 4):
        for j in (1, 2, 3, 4):
            inst.write(f"CALC1:PAR1:DEF S{i}{j}")
            inst.write("INIT1")
            check(f"*OPC? after INIT1 (S{i}{j})", inst.query("*OPC?").strip() == "+1")
            got = complex_values(inst, "CALC1:DATA:SDAT?")
            check(f"S{i}{j} points", len(got) == POINTS, str(len(got)))
            e = max(abs(g - device_at(dut, f"S{i}{j}", f)) for g, f in zip(got, fs))
            worst = max(worst, (e, f"S{i}{j}"))
    step(f"four-port from the keys: worst {worst[0]:.3g} at {worst[1]}")
    check("four-port from the keys reads as the device", worst[0] < 1e-5, f"{worst[0]:.3g} at {worst[1]}")



finish(main, "four-port calibration from the keys: passed")
