"""Several channels on screen from a client: a four-channel layout, then
stimulus, trace count and data of channels 2 to 4, and the electrical delay,
data math and parameter conversion of a trace checked against the device's
own S-parameters, and a memory trace of a sweep in several blocks formatted
as the memory it holds."""
import cmath
import math
import os
import sys

import pyvisa

from dut import device_at, read_dut
from scpilink import open_socket, wrap

failures = []


def check(name, ok, detail=""):
    if not ok:
        failures.append(f"{name} {detail}")


def error(inst):
    return inst.query("SYST:ERR?").strip()


def errors_empty(inst, tag):
    reply = error(inst)
    check(f"{tag}: error queue", reply == '+0,"No error"', reply)


def group_delays(values, fs):
    """The group delay of each point from the pair ending at it (the first
    point shares the second's), the phase step taken within half a turn."""
    steps = []
    for a, b, fa, fb in zip(values, values[1:], fs, fs[1:]):
        turn = cmath.phase(b / a)
        steps.append(-turn / (2 * math.pi * (fb - fa)))
    return steps[:1] + steps


def memory_over_blocks(inst):
    """A memory trace of a sweep that comes in several blocks: its group delay
    with an electrical delay against the stored memory's own, and its time-
    domain transform and gated group delay against those of the data it was
    taken from."""
    points = 1201
    delay = 0.5e-9
    inst.write(f"*CLS;:CALC1:PAR1:DEF S21;:CALC1:FORM MLOG;:SENS1:SWE:POIN {points}")
    inst.query("CALC1:DATA:FDAT?")
    inst.write("CALC1:MATH:MEM")
    inst.write(f"CALC1:FORM GDEL;:CALC1:CORR:EDEL:TIME {delay}")
    inst.query("CALC1:DATA:FDAT?")
    fs = [float(x) for x in inst.query("CALC1:DATA:XAX?").split(",")]
    v = [float(x) for x in inst.query("CALC1:DATA:SMEM?").split(",")]
    memory = [complex(v[2 * i], v[2 * i + 1]) * cmath.exp(2j * math.pi * f * delay) for i, f in enumerate(fs)]
    want = group_delays(memory, fs)
    got = [float(x) for x in inst.query("CALC1:DATA:FMEM?").split(",")][0::2]
    worst = max((abs(g - w) for g, w in zip(got, want)), default=1)
    check("memory group delay over blocks", len(got) == points and worst < 1e-12, f"worst {worst:.3g} s")
    inst.write("CALC1:CORR:EDEL:TIME 0;:CALC1:FORM MLOG;:CALC1:TRAN:TIME:STAT ON")
    data = [float(x) for x in inst.query("CALC1:DATA:FDAT?").split(",")][0::2]
    got = [float(x) for x in inst.query("CALC1:DATA:FMEM?").split(",")][0::2]
    worst = max((abs(g - d) for g, d in zip(got, data)), default=1)
    check("memory transformed as its data", len(got) == points and worst < 1e-9, f"worst {worst:.3g} dB")
    # The gated sweep formatted as one block: the data as they came in blocks
    # and the memory reformatted whole give the same group delay.
    inst.write("CALC1:TRAN:TIME:STAT OFF;:CALC1:FILT:TIME:STAT ON;:CALC1:FORM GDEL")
    data = [float(x) for x in inst.query("CALC1:DATA:FDAT?").split(",")][0::2]
    got = [float(x) for x in inst.query("CALC1:DATA:FMEM?").split(",")][0::2]
    worst = max((abs(g - d) for g, d in zip(got, data)), default=1)
    check("gated group delay of memory and data", len(got) == points and worst < 1e-15, f"worst {worst:.3g} s")
    inst.write("CALC1:FILT:TIME:STAT OFF;:CALC1:FORM MLOG;:SENS1:SWE:POIN 51")
    errors_empty(inst, "memory over blocks")


def main():
    rm = pyvisa.ResourceManager("@py")
    inst = open_socket(rm)
    dut = read_dut(os.environ["ORVIX_TEST_DUT"])
    points = 51
    fs = [1e9 + i * 2e9 / (points - 1) for i in range(points)]

    # One channel after the start: channel 2 is not there.
    inst.write("SENS2:FREQ:STAR 2E9")
    reply = error(inst)
    check("channel 2 before the layout", reply.startswith("+50,"), reply)
    check("one channel", inst.query("DISP:NUM?").strip() == "1")

    inst.write('DISP:SPL "D12_34"')
    errors_empty(inst, "layout")
    check("layout read back", inst.query("DISP:SPL?").strip() == "D12_34")
    check("four channels", inst.query("DISP:NUM?").strip() == "4")
    inst.write("DISP:SPL D4X8")
    reply = error(inst)
    check("32 channels refused", reply.startswith("-220,"), reply)
    check("layout kept", inst.query("DISP:NUM?").strip() == "4")

    for ch in range(1, 5):
        inst.write(f"SENS{ch}:FREQ:STAR 1E9;:SENS{ch}:FREQ:STOP 3E9;:SENS{ch}:SWE:POIN {points}")
        check(f"channel {ch} start", float(inst.query(f"SENS{ch}:FREQ:STAR?")) == 1e9)
        check(f"channel {ch} points", inst.query(f"SENS{ch}:SWE:POIN?").strip() == str(points))
    inst.write("CALC3:PAR:COUN 2")
    check("channel 3 trace count", inst.query("CALC3:PAR:COUN?").strip() == "+2")
    inst.write("CALC3:PAR2:DEF S21;:CALC2:PAR1:DEF S12;:CALC4:PAR1:DEF S22;:CALC3:PAR1:DEF S11")
    errors_empty(inst, "channels 2 to 4")

    # Each channel measures the device: data of channels 2 to 4. FDAT? waits
    # for a sweep of the channel begun after it, on the parameters just
    # defined; SDAT? reads what the sweeps measured and waits for none.
    for ch, trace, name in ((2, 1, "S12"), (3, 1, "S11"), (3, 2, "S21"), (4, 1, "S22")):
        inst.query(f"CALC{ch}:TRAC{trace}:DATA:FDAT?")
        v = [float(x) for x in inst.query(f"CALC{ch}:TRAC{trace}:DATA:SDAT?").split(",")]
        got = [complex(v[2 * i], v[2 * i + 1]) for i in range(len(v) // 2)]
        check(f"channel {ch} trace {trace} points", len(got) == points, str(len(got)))
        worst = max((abs(g - device_at(dut, name, f)) for g, f in zip(got, fs)), default=1)
        check(f"channel {ch} trace {trace} is the device's {name}", worst < 1e-6, f"worst {worst:.3g}")
    errors_empty(inst, "data of channels 2 to 4")
    inst.write("DISP:WIND3:ACT")
    inst.write("DISP:WIND3:SPL D12")
    check("channel 3 split", inst.query("DISP:WIND3:SPL?").strip() == "D12")
    errors_empty(inst, "window commands")

    # Electrical delay: the phase turns by 360 f tau degrees.
    inst.write("CALC1:PAR1:DEF S21;:CALC1:FORM PHAS")
    before = [float(x) for x in inst.query("CALC1:DATA:FDAT?").split(",")][0::2]
    inst.write("CALC1:CORR:EDEL:TIME 0.1n")
    check("delay read back", inst.query("CALC1:CORR:EDEL:TIME?").strip() == "+1.00000000000E-10")
    after = [float(x) for x in inst.query("CALC1:DATA:FDAT?").split(",")][0::2]
    worst = max(abs(wrap(a - b - 360.0 * f * 1e-10)) for a, b, f in zip(after, before, fs))
    check("delay turns the phase", worst < 1e-3, f"worst {worst:.3g} deg")
    want = [math.degrees(cmath.phase(device_at(dut, "S21", f))) + 360.0 * f * 1e-10 for f in fs]
    worst = max(abs(wrap(a - w)) for a, w in zip(after, want))
    check("delayed phase of the device", worst < 1e-3, f"worst {worst:.3g} deg")
    inst.write("CALC1:CORR:EDEL:TIME 11")
    reply = error(inst)
    check("delay out of range", reply.startswith("-222,"), reply)
    inst.write("CALC1:CORR:EDEL:TIME 0")

    # Data math against the memory of the same trace.
    inst.write("CALC1:FORM MLOG;:CALC1:MATH:FUNC DIV")
    reply = error(inst)
    check("math before a memory", reply.startswith("-200,"), reply)
    inst.write("CALC1:MATH:MEM")
    check("memory shown with the data", inst.query("DISP:WIND1:TRAC1:MEM?").strip() == "1")
    s21 = [device_at(dut, "S21", f) for f in fs]
    for func, reply_name, closed in (
        ("MULT", "MULTiply", lambda s: 40 * math.log10(abs(s))),
        ("ADD", "ADD", lambda s: 20 * math.log10(abs(2 * s))),
        ("DIV", "DIVide", lambda s: 0.0),
    ):
        inst.write(f"CALC1:MATH:FUNC {func}")
        check(f"math {func} read back", inst.query("CALC1:MATH:FUNC?").strip() == reply_name)
        got = [float(x) for x in inst.query("CALC1:DATA:FDAT?").split(",")][0::2]
        worst = max(abs(g - closed(s)) for g, s in zip(got, s21))
        check(f"math {func} data", worst < 1e-5, f"worst {worst:.3g} dB: {got[:3]}")
    inst.write("CALC1:MATH:FUNC NORM")
    got = [float(x) for x in inst.query("CALC1:DATA:FDAT?").split(",")][0::2]
    worst = max(abs(g - 20 * math.log10(abs(s))) for g, s in zip(got, s21))
    check("math off: data again", worst < 1e-5, f"worst {worst:.3g} dB")
    errors_empty(inst, "math")

    # Parameter conversion of S11 and S21 against the closed forms of the device's values.
    z0 = 50.0
    inst.write("CALC1:MATH:FUNC NORM;:CALC1:FORM SCOM")
    for par, func, reply_name, closed in (
        ("S11", "ZREF", "ZREF", lambda s: z0 * (1 + s) / (1 - s)),
        ("S11", "YREFlection", "YREF", lambda s: (1 - s) / (z0 * (1 + s))),
        ("S21", "ztransmit", "ZTR", lambda s: 2 * z0 * (1 - s) / s),
        ("S21", "INV", "INV", lambda s: 1 / s),
    ):
        inst.write(f"CALC1:PAR1:DEF {par};:CALC1:CONV ON;:CALC1:CONV:FUNC {func}")
        check(f"conversion {func} read back", inst.query("CALC1:CONV:FUNC?").strip() == reply_name)
        v = [float(x) for x in inst.query("CALC1:DATA:FDAT?").split(",")]
        got = [complex(v[2 * i], v[2 * i + 1]) for i in range(len(v) // 2)]
        want = [closed(device_at(dut, par, f)) for f in fs]
        worst = max((abs(g - w) / max(1.0, abs(w)) for g, w in zip(got, want)), default=1)
        check(f"conversion {func} of {par}", len(got) == points and worst < 1e-5, f"worst {worst:.3g}")
    inst.write("CALC1:CONV:FUNC Z")
    reply = error(inst)
    check("conversion name refused", reply.startswith("-220,"), reply)
    inst.write("CALC1:CONV OFF")
    check("conversion off read back", inst.query("CALC1:CONV?").strip() == "0")
    v = [float(x) for x in inst.query("CALC1:DATA:FDAT?").split(",")]
    got = [complex(v[2 * i], v[2 * i + 1]) for i in range(len(v) // 2)]
    worst = max((abs(g - device_at(dut, "S21", f)) for g, f in zip(got, fs)), default=1)
    check("conversion off: S21 again", worst < 1e-6, f"worst {worst:.3g}")
    errors_empty(inst, "conversion")

    memory_over_blocks(inst)

    inst.write('DISP:SPL "D1"')
    check("back to one channel", inst.query("DISP:NUM?").strip() == "1")
    inst.write("SENS2:FREQ:STAR?")
    reply = error(inst)
    check("channel 2 gone again", reply.startswith("+50,"), reply)
    check("still answering", inst.query("*OPC?").strip() == "+1")
    inst.close()
    if failures:
        for f in failures:
            print("FAIL:", f, file=sys.stderr)
        sys.exit(1)
    print("remote display: all checks passed")


if __name__ == "__main__":
    main()
