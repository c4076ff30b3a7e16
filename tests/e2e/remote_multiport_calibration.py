"""Full three- and four-port calibrations over SCPI on the four-port
simulator, as a production station makes them: the method and its ports,
every standard connected at the bench and measured with *OPC?, the thrus of
the pairs in any order and either direction, Save; the known four-port device
behind the simulator's default error boxes then reads back as the device.

"triple" (ports 2, 3 and 4 of a device whose port 1 stands apart): the
three-port calibration of triple 2-3-4, given as 4,2,3, and OverWrite
(PART:SAVE) of one open measured wrong and then right again, then of the
pairs' isolations; then the same triple with unknown thrus.
"four" (a device whose every port couples to every other): the four-port
calibration with an unknown thru of another length and loss on each pair,
which the kit's flush thru does not describe, and the pairs' isolations,
also on twice the points; the automatic port extension
of one port under that calibration; the same lines taken as the kit's
thru, which leaves the device off; and an unknown thru too long for the
point spacing, which Save refuses."""
import os
import sys

import pyvisa

from dut import device_at, read_s4p
from scpilink import bench as simulator_bench
from scpilink import check, finish, no_error, one_channel, sdata, standard, step

POINTS = 21
START, STOP = 1e9, 3e9
FS = [START + i * (STOP - START) / (POINTS - 1) for i in range(POINTS)]
# The lines connected as each pair's thru: delay (s), loss (dB).
LINES = {(1, 2): (40e-12, 0), (1, 3): (80e-12, 0), (1, 4): (90e-12, 0.4), (2, 3): (120e-12, 0.5),
         (2, 4): (110e-12, 0.1), (3, 4): (70e-12, 0.2)}



def bench(line):
    step(f"bench: {line}")
    simulator_bench(line)



def worst(inst, dut, ports):
    """The largest distance of any Sij of the ports from the device, and where."""
    found = (0.0, "")
    for i in ports:
        for j in ports:
            got = sdata(inst, f"S{i}{j}")
            check(f"S{i}{j} points", len(got) == POINTS, str(len(got)))
            e = max(abs(g - device_at(dut, f"S{i}{j}", f)) for g, f in zip(got, FS))
            found = max(found, (e, f"S{i}{j}"))
    step(f"worst over ports {ports}: {found[0]:.3g} at {found[1]}")
    return found



def isolation(inst, a, b):
    """The isolation of the pair, both directions, with loads on both ports."""
    bench(f"load {a}")
    bench(f"load {b}")
    for command in (f"SENS1:CORR:COLL:ISOL {a}{b}", f"SENS1:CORR:COLL:ISOL {b},{a}"):
        step(command)
        inst.write(command)
        check(f"*OPC? after {command}", inst.query("*OPC?").strip() == "+1")
        no_error(inst, command)


def calibrate(inst, method, ports, thrus, isolated=False):
    """The method on the ports as given, their reflections, then the thru of
    each (a, b, connect) as THRU ab and THRU b,a and, when `isolated`, its
    isolation; Save with the device back."""
    inst.write(f"SENS1:CORR:COLL:METH:{method} " + ",".join(str(p) for p in ports))
    for port in ports:
        standard(inst, f"SENS1:CORR:COLL:OPEN {port}", f"open {port}")
        standard(inst, f"SENS1:CORR:COLL:SHOR {port}", f"short {port}")
        standard(inst, f"SENS1:CORR:COLL:LOAD {port}", f"load {port}")
    for a, b, connect in thrus:
        standard(inst, f"SENS1:CORR:COLL:THRU {a}{b}", connect)
        standard(inst, f"SENS1:CORR:COLL:THRU {b},{a}", connect)
        if isolated:
            isolation(inst, a, b)
    bench("dut")
    inst.write("SENS1:CORR:COLL:SAVE")
    no_error(inst, f"{method} Save")
    check(f"{method}: correction on", inst.query("SENS1:CORR:STAT?").strip() == "1")


def overwrite(inst, port, connect):
    """The open of the port measured again on `connect` replaces the stored one."""
    standard(inst, f"SENS1:CORR:COLL:OPEN {port}", connect)
    bench("dut")
    inst.write("SENS1:CORR:COLL:PART:SAVE")
    check("*OPC? after PART:SAVE", inst.query("*OPC?").strip() == "+1")
    no_error(inst, f"PART:SAVE after {connect}")


def denser_sweep(inst, dut, ports):
    """Twice the points on the calibrated span: every other point is a
    calibration point, where the device reads back as on the calibration's
    own sweep. In between, the standards are interpolated: port 4's
    reflections turn by some 144 degrees from one calibration point to the
    next, which the stored phases once took for a turn the other way, so
    that half-way the correction read the standards' opposites."""
    global FS
    points = 2 * POINTS - 1
    inst.write(f"SENS1:SWE:POIN {points}")
    check("*OPC? after the points", inst.query("*OPC?").strip() == "+1")
    calibration = FS
    FS = [START + i * (STOP - START) / (points - 1) for i in range(points)]
    on = between = 0.0
    for i in ports:
        for j in ports:
            got = sdata(inst, f"S{i}{j}")
            check(f"S{i}{j} points on the denser sweep", len(got) == points, str(len(got)))
            errors = [abs(g - device_at(dut, f"S{i}{j}", f)) for g, f in zip(got, FS)]
            on, between = max(on, *errors[0::2]), max(between, *errors[1::2])
    step(f"denser sweep: worst {on:.3g} on calibration points, {between:.3g} between")
    check("denser sweep on the calibration points", on < 1e-5, f"{on:.3g}")
    check("denser sweep between the calibration points", between < 5e-2, f"{between:.3g}")
    FS = calibration
    inst.write(f"SENS1:SWE:POIN {POINTS}")
    check("*OPC? after the points again", inst.query("*OPC?").strip() == "+1")
    no_error(inst, "denser sweep")


def triple(inst, dut):
    ports = [2, 3, 4]
    raw = worst(inst, dut, ports)
    check("uncorrected is off the device", raw[0] > 5e-3, f"{raw[0]:.3g}")
    # The pairs out of their order, each with its higher port first.
    calibrate(inst, "SOLT3", [4, 2, 3], [(4, 3, "thru 3 4"), (3, 2, "thru 2 3"), (4, 2, "thru 2 4")])
    check("method", inst.query("SENS1:CORR:COLL:METH:TYPE?").strip() == "SLOT3")
    got = worst(inst, dut, ports)
    check("2-3-4 reads as the device", got[0] < 1e-3, f"{got[0]:.3g} at {got[1]}")
    # An open behind a line spoils the calibration; the right open mends it.
    overwrite(inst, 3, "offsetopen 3 30e-12")
    got = worst(inst, dut, ports)
    check("a wrong open overwritten spoils it", got[0] > 1e-2, f"{got[0]:.3g}")
    overwrite(inst, 3, "open 3")
    got = worst(inst, dut, ports)
    check("the right open overwritten mends it", got[0] < 1e-3, f"{got[0]:.3g} at {got[1]}")
    # The isolations measured afterwards and overwritten take the
    # simulator's leakage out as well.
    for a, b in ((2, 3), (2, 4), (3, 4)):
        isolation(inst, a, b)
    bench("dut")
    inst.write("SENS1:CORR:COLL:PART:SAVE")
    check("*OPC? after PART:SAVE", inst.query("*OPC?").strip() == "+1")
    no_error(inst, "PART:SAVE of the isolations")
    got = worst(inst, dut, ports)
    check("with the isolations overwritten", got[0] < 1e-5, f"{got[0]:.3g} at {got[1]}")
    # Unknown thrus: lines of other lengths and losses, pair by pair.
    inst.write("SENS1:CORR:COLL:UTHRU 1")
    lines = [(a, b, "line %d %d %g %g" % (a, b, *LINES[(a, b)])) for a, b in ((3, 4), (2, 3), (2, 4))]
    calibrate(inst, "SOLT3", [2, 3, 4], lines, isolated=True)
    inst.write("SENS1:CORR:COLL:UTHRU 0")
    got = worst(inst, dut, ports)
    check("unknown thrus: reads as the device", got[0] < 1e-5, f"{got[0]:.3g} at {got[1]}")


def four(inst, dut):
    ports = [1, 2, 3, 4]
    raw = worst(inst, dut, ports)
    check("uncorrected is off the device", raw[0] > 5e-3, f"{raw[0]:.3g}")
    order = [(3, 4), (1, 2), (2, 3), (1, 3), (2, 4), (1, 4)]
    thrus = [(a, b, "line %d %d %g %g" % (a, b, *LINES[(a, b)])) for a, b in order]
    inst.write("SENS1:CORR:COLL:UTHRU 1")
    calibrate(inst, "SOLT4", ports, thrus, isolated=True)
    check("method", inst.query("SENS1:CORR:COLL:METH:TYPE?").strip() == "SLOT4")
    got = worst(inst, dut, ports)
    # With the isolations the simulator's leakage is gone too.
    check("unknown thrus: reads as the device", got[0] < 1e-5, f"{got[0]:.3g} at {got[1]}")
    denser_sweep(inst, dut, ports)

    # Port 3's open behind 61 ps: the extension found is the line's, and the
    # extended open reads as an open.
    bench("offsetopen 3 61e-12")
    for p in ports:
        inst.write(f"SENS1:CORR:EXT:AUTO:PORT{p} {'ON' if p == 3 else 'OFF'}")
    inst.write("SENS1:CORR:EXT:AUTO:MEAS OPEN")
    check("*OPC? after AUTO:MEAS", inst.query("*OPC?").strip() == "+1")
    no_error(inst, "AUTO:MEAS")
    delay = float(inst.query("SENS1:CORR:EXT:PORT3?"))
    step(f"port 3 extension {delay:.5g} s")
    check("port 3 extension is the line's", abs(delay - 61e-12) < 0.5e-12, f"{delay:.5g}")
    check("port 1 untouched", float(inst.query("SENS1:CORR:EXT:PORT1?")) == 0.0)
    open3 = max(abs(g - 1) for g in sdata(inst, "S33"))
    check("the extended open reads as an open", open3 < 2e-3, f"{open3:.3g}")
    inst.write("SENS1:CORR:EXT:AUTO:RES")
    check("extensions off", inst.query("SENS1:CORR:EXT?").strip() == "0")
    bench("dut")

    # The same lines taken as the kit's flush thru.
    inst.write("SENS1:CORR:COLL:UTHRU 0")
    calibrate(inst, "SOLT4", ports, thrus)
    got = worst(inst, dut, ports)
    check("the lines as the kit's thru leave the device off", got[0] > 1e-2, f"{got[0]:.3g}")
    no_error(inst, "four-port")
    too_long(inst, dut, ports, thrus, got)


def too_long(inst, dut, ports, thrus, installed):
    """An unknown thru of 6 ns between ports 1 and 2 turns by more than half
    a turn from one 100 MHz step to the next: Save installs nothing and
    says why, and the calibration installed before stays."""
    inst.write("SENS1:CORR:COLL:UTHRU 1")
    inst.write("SENS1:CORR:COLL:METH:SOLT4 1234")
    for port in ports:
        standard(inst, f"SENS1:CORR:COLL:OPEN {port}", f"open {port}")
        standard(inst, f"SENS1:CORR:COLL:SHOR {port}", f"short {port}")
        standard(inst, f"SENS1:CORR:COLL:LOAD {port}", f"load {port}")
    for a, b, connect in thrus:
        if (a, b) == (1, 2):
            connect = "line 1 2 6e-9 0.3"
        standard(inst, f"SENS1:CORR:COLL:THRU {a}{b}", connect)
        standard(inst, f"SENS1:CORR:COLL:THRU {b}{a}", connect)
    bench("dut")
    inst.write("SENS1:CORR:COLL:SAVE")
    reply = inst.query("SYST:ERR?").strip()
    check("a thru too long for the points is refused", "Thru too long for the point spacing" in reply
          and reply.startswith("-200"), reply)
    inst.write("SENS1:CORR:COLL:UTHRU 0")
    # Off since the first standard, as after any standard measured; on
    # again, the calibration installed before corrects.
    check("no calibration switched on", inst.query("SENS1:CORR:STAT?").strip() == "0")
    inst.write("SENS1:CORR:STAT ON")
    check("*OPC? after STAT ON", inst.query("*OPC?").strip() == "+1")
    got = worst(inst, dut, ports)
    check("the installed calibration stays", abs(got[0] - installed[0]) < 1e-6, f"{got[0]:.3g} {installed[0]:.3g}")
    no_error(inst, "too long a thru")


def main():
    rm = pyvisa.ResourceManager("@py")
    inst = one_channel(rm, START, STOP, POINTS)
    dut = read_s4p(os.environ["ORVIX_TEST_DUT"])
    mode = sys.argv[1] if len(sys.argv) > 1 else "four"
    if mode == "triple":
        triple(inst, dut)
    else:
        four(inst, dut)
    no_error(inst, "end")
    inst.close()


finish(main, "remote multi-port calibration: ok")
