"""A format change while a bus-triggered sweep of many blocks runs: the
sweep that saw the change reads, right after its *OPC?, as a sweep made
wholly in the new format. A lossless line between ports 1 and 3 behind
ideal error boxes has a closed form: Expand Phase is -360 f tau, reduced by
whole turns at the first point, without a jump where the change came; the
memory, taken from the line and shown with the data, reads the same."""
import math
import os
import sys
import time

import pyvisa

from scpilink import bench, check, finish, no_error, one_channel

START = 1.0e9
STOP = 3.0e9
POINTS = 20001  # 50 blocks
TAU = 5e-9
# Blocks read from the instrument (a sweep's data request) before the change.
BLOCKS_BEFORE_CHANGE = 10
DATA_REQUEST = " command=25 "
POLL_SECONDS = 0.01
WAIT_LIMIT_SECONDS = 120
TOLERANCE_DEGREES = 1e-3


def step(what):
    print(what, file=sys.stderr, flush=True)


def floats(text):
    return [float(x) for x in text.split(",")]


def data_requests():
    """The sweep data requests the simulator has received."""
    with open(os.environ["ORVIX_SIM_LOG"]) as log:
        return sum(DATA_REQUEST in line for line in log)


def expected(freqs):
    true = [-360.0 * f * TAU for f in freqs]
    shift = true[0] - math.remainder(true[0], 360.0)
    return [p - shift for p in true]


def compare(what, got, want):
    if len(got) != len(want):
        check(what, False, f"{len(got)} values, want {len(want)}")
        return
    worst = max(abs(g - w) for g, w in zip(got, want))
    jumps = [i for i in range(1, len(got)) if abs(got[i] - got[i - 1]) > 90.0]
    check(what, worst < TOLERANCE_DEGREES, f"worst {worst:.6g} degrees, jumps at {jumps[:5]}")


def main():
    rm = pyvisa.ResourceManager("@py")
    bench(f"line 1 3 {TAU!r} 0")
    inst = one_channel(rm, START, STOP, POINTS)
    inst.write("CALC1:PAR1:DEF S31;:CALC1:FORM MLOG")
    inst.write("TRIG:SOUR BUS;:INIT1:CONT ON")
    inst.write("TRIG:SING")
    check("*OPC? after the first sweep", inst.query("*OPC?").strip() == "+1")
    inst.write("CALC1:MATH:MEM;:DISP:WIND1:TRAC1:MEM ON")
    check("*OPC? after the memory", inst.query("*OPC?").strip() == "+1")
    freqs = floats(inst.query("SENS1:FREQ:DATA?"))
    no_error(inst, "first sweep")
    if len(freqs) != POINTS:
        check("points of the sweep", False, f"{len(freqs)}, want {POINTS}")
        return

    before = data_requests()
    inst.write("TRIG:SING")
    deadline = time.monotonic() + WAIT_LIMIT_SECONDS
    while data_requests() < before + BLOCKS_BEFORE_CHANGE and time.monotonic() < deadline:
        time.sleep(POLL_SECONDS)
    inst.write("CALC1:FORM UPH")
    at_change = data_requests()
    check("*OPC? after the sweep with the change", inst.query("*OPC?").strip() == "+1")
    got = floats(inst.query("CALC1:DATA:FDAT?"))[0::2]
    memory = floats(inst.query("CALC1:DATA:FMEM?"))[0::2]
    after = data_requests()
    step(f"{at_change - before} data requests before the change, {after - at_change} after it")
    check("the change came in the middle of the sweep",
          at_change - before >= BLOCKS_BEFORE_CHANGE and after > at_change,
          f"{at_change - before} requests before, {after - at_change} after")
    want = expected(freqs)
    compare("expand phase of the sweep that saw the change", got, want)
    compare("expand phase of the memory", memory, want)
    no_error(inst, "format change")


finish(main, "format change in the middle of a sweep: ok")
