"""A two-port TRL calibration over SCPI across a band where the line passes
half a turn, with the program's default kit: the kit's short on both ports
as the reflect, a 200 ps line. The known device then reads back through the
simulator's error boxes as the device wherever the line differs from the
thru, and not where it equals it (the theory's blind frequency of a line).
Then the channel state saved and recalled after a preset corrects alike, and
so does a sweep of other points or another span, whose standards are taken
between the calibration's points. Last, a TRL calibration with a thru of
some length puts the reference planes in the thru's middle: the automatic
port extension of an open behind a line finds the line as that calibration
sees it, and the extended open reads as an open."""
import cmath
import math
import os

import pyvisa

from dut import device_at, read_dut
from scpilink import bench, check, error, finish, no_error, one_channel, standard, step

START, STOP, POINTS = 0.3e9, 4.5e9, 106  # 40 MHz apart
LINE_DELAY = 200e-12  # half a turn at 2.5 GHz, a point of the sweep
# Points where the line's transmission is within this of the thru's in
# direction (|sin| of its phase below it) are left out of the comparisons.
SIN_FLOOR = 0.3
EXACT = 1e-4  # on the calibration's own points, no noise
BLIND = 1e-2  # at least this wrong where the line is the thru again
INTERPOLATED = 1e-2  # standards interpolated between points 40 MHz apart
NAMES = ("S11", "S21", "S12", "S22")




def sweep(inst, name):
    """S-parameter `name` of channel 1 from a new sweep, as complex values
    read in 64-bit binary."""
    inst.write(f"CALC1:PAR1:DEF {name}")
    inst.write("INIT1")
    check(f"*OPC? after INIT1 ({name})", inst.query("*OPC?").strip() == "+1")
    inst.write("FORM:DATA REAL;:FORM:BORD NORM")
    v = inst.query_binary_values("CALC1:DATA:SDAT?", datatype="d", is_big_endian=True)
    inst.write("FORM:DATA ASC")
    return [complex(v[2 * i], v[2 * i + 1]) for i in range(len(v) // 2)]


def grid(start, stop, points):
    return [start + i * (stop - start) / (points - 1) for i in range(points)]


def seen(f):
    """The line differs enough from the thru at f for TRL to solve."""
    return abs(math.sin(2 * math.pi * f * LINE_DELAY)) >= SIN_FLOOR


def compare(inst, dut, fs, what, limit):
    """Every element against the device where the line is seen; returns the
    readings."""
    readings = {}
    for name in NAMES:
        got = sweep(inst, name)
        readings[name] = got
        check(f"{what}: {name} points", len(got) == len(fs), str(len(got)))
        errors = [abs(g - device_at(dut, name, f)) for g, f in zip(got, fs) if seen(f)]
        worst = max(errors) if errors else None
        step(f"{what}: {name} worst {worst}")
        check(f"{what}: {name} is the device", worst is not None and worst < limit, f"worst {worst}")
    return readings


def main():
    rm = pyvisa.ResourceManager("@py")
    inst = one_channel(rm, START, STOP, POINTS)
    dut = read_dut(os.environ["ORVIX_TEST_DUT"])
    fs = grid(START, STOP, POINTS)

    inst.write("SENS1:CORR:COLL:METH:TRL2 12")
    standard(inst, "SENS1:CORR:COLL:TRLT 12", "thru 1 2")
    standard(inst, "SENS1:CORR:COLL:TRLR 1", "short 1")
    standard(inst, "SENS1:CORR:COLL:TRLR 2", "short 2")
    standard(inst, "SENS1:CORR:COLL:TRLL 12", f"line 1 2 {LINE_DELAY!r} 0")
    bench("dut")
    inst.write("SENS1:CORR:COLL:SAVE")
    no_error(inst, "TRL Save")
    check("corrected by TRL", inst.query("SENS1:CORR:STAT?").strip() == "1")

    # Above 2 GHz the kit's short turns more than a quarter turn from a
    # flush one: the reflections keep their sign all the same.
    calibrated = compare(inst, dut, fs, "TRL", EXACT)
    blind = fs.index(2.5e9)
    for name in ("S11", "S21"):
        miss = abs(calibrated[name][blind] - device_at(dut, name, fs[blind]))
        step(f"{name} where the line is the thru: {miss}")
        check(f"{name} not solved where the line is the thru", not miss < BLIND, f"{miss}")

    # The state file keeps the TRL standards: recalled after a preset, the
    # channel corrects bit for bit as before.
    inst.write('MMEM:STOR "trl.sta"')
    no_error(inst, "MMEM:STOR")
    inst.write("SYST:PRES")
    check("*OPC? after the preset", inst.query("*OPC?").strip() == "+1")
    check("preset: uncorrected", inst.query("SENS1:CORR:STAT?").strip() == "0")
    inst.write('MMEM:LOAD "trl.sta"')
    check("*OPC? after the recall", inst.query("*OPC?").strip() == "+1")
    no_error(inst, "MMEM:LOAD")
    check("recalled: corrected", inst.query("SENS1:CORR:STAT?").strip() == "1")
    for name in NAMES:
        got = sweep(inst, name)
        same = len(got) == POINTS and all(
            a == b or (cmath.isnan(a) and cmath.isnan(b)) for a, b in zip(got, calibrated[name]))
        check(f"recalled {name} as calibrated", same, f"{len(got)} points")

    # Other points and another span: the correction stays on and the
    # device still reads as itself.
    for points, start, stop in ((2 * POINTS - 1, START, STOP), (61, 1.01e9, 2.81e9)):
        inst.write(f"SENS1:SWE:POIN {points};:SENS1:FREQ:STAR {start:g};:SENS1:FREQ:STOP {stop:g}")
        check("*OPC? after the stimulus", inst.query("*OPC?").strip() == "+1")
        check(f"{points} points: still corrected", inst.query("SENS1:CORR:STAT?").strip() == "1")
        compare(inst, dut, grid(start, stop, points), f"{points} points {start:g}..{stop:g}", INTERPOLATED)
    extension_at_the_trl_planes(inst)
    reply = error(inst)
    check("no error at the end", reply == '+0,"No error"', reply)


THRU_DELAY = 50e-12  # a thru of this length is taken as of none
OPEN_DELAYS = {1: 100e-12, 2: 60e-12}  # the offset opens' lines, per port


def extension_at_the_trl_planes(inst):
    """TRL with a thru of THRU_DELAY: each port's reference plane lies half
    the thru beyond the error box, so an open behind a line of delay d reads
    as one behind d - THRU_DELAY / 2. The automatic port extension measures
    the open as the TRL calibration corrects it: that delay, and the
    extended open reads as an open on both ports."""
    start, stop, points = 0.5e9, 1.8e9, 51
    inst.write(f"SENS1:SWE:POIN {points};:SENS1:FREQ:STAR {start:g};:SENS1:FREQ:STOP {stop:g}")
    check("*OPC? after the extension's stimulus", inst.query("*OPC?").strip() == "+1")
    inst.write("SENS1:CORR:COLL:METH:TRL2 12")
    standard(inst, "SENS1:CORR:COLL:TRLT 12", f"line 1 2 {THRU_DELAY!r} 0")
    standard(inst, "SENS1:CORR:COLL:TRLR 1", "short 1")
    standard(inst, "SENS1:CORR:COLL:TRLR 2", "short 2")
    standard(inst, "SENS1:CORR:COLL:TRLL 12", f"line 1 2 {THRU_DELAY + LINE_DELAY!r} 0")
    inst.write("SENS1:CORR:COLL:SAVE")
    no_error(inst, "TRL Save with a thru of some length")
    for port, delay in OPEN_DELAYS.items():
        bench(f"offsetopen {port} {delay!r}")
    inst.write("SENS1:CORR:EXT:AUTO:PORT1 ON;:SENS1:CORR:EXT:AUTO:PORT2 ON")
    inst.write("SENS1:CORR:EXT:AUTO:PORT3 OFF;:SENS1:CORR:EXT:AUTO:PORT4 OFF")
    inst.write("SENS1:CORR:EXT:AUTO:MEAS OPEN")
    check("*OPC? after AUTO:MEAS", inst.query("*OPC?").strip() == "+1")
    no_error(inst, "AUTO:MEAS under TRL")
    for port, delay in OPEN_DELAYS.items():
        got = float(inst.query(f"SENS1:CORR:EXT:PORT{port}?"))
        want = delay - THRU_DELAY / 2
        step(f"port {port} extension {got:.5g} s, the TRL planes' {want:.5g} s")
        check(f"port {port} extension at the TRL planes", abs(got - want) < 0.1e-12, f"{got:.5g} != {want:.5g}")
        name = f"S{port}{port}"
        worst = max(abs(v - 1) for v in sweep(inst, name))
        step(f"extended {name}: worst {worst:.3g} from an open")
        check(f"extended {name} reads as an open", worst < 1e-3, f"{worst:.3g}")
    inst.write("SENS1:CORR:EXT:AUTO:RES")
    bench("dut")


finish(main, "TRL across the line's blind frequency: passed")
