"""Data math and the memory trace in every display format, as a pyvisa
client sees them on the band-pass filter behind ideal error boxes with
receiver noise, the memory taken from an earlier sweep than the data:

- FDAT? is the format of data (op) memory, taken point by point on the
  complex numbers SDAT? and SMEM? answer, for each of the four operations,
  with the electrical delay and the phase offset turning the result (not
  its parts) in the formats that take them;
- FMEM? is the memory in the format, delayed and turned alike;
- a smoothed quotient is the moving average of its formatted values;
- a smoothed trace in every format is the centred moving average of each
  of its formatted values (of the real and imaginary parts on the charts) over the window its aperture gives (one point,
  the largest aperture), cut at the ends, also on a few points, and none
  where the window's half and two reach the point count, and as a long
  sweep arrives;
- with a parameter conversion on, data and memory are both converted before
  they are combined, and FMEM? shows the converted memory;
- Data->Memory while averaging takes the averaged trace, and the data math
  divides the running average by it;
- the statistics (MST:DATA?) read what is displayed from the data, not the
  memory;
- a changed point count or stimulus drops the memory and the math: the
  trace shows its data again, and MATH:FUNC is refused until a new
  MATH:MEM."""
import numpy as np
import pyvisa

import remote_formats
from remote_formats import CHARTS, DELAYED, FORMATS, TURNED, chart_pair, differences, expected
from scpilink import check, complex_values, finish, moving_average, no_error, one_channel, smoothing_window, values

START, STOP, POINTS = 1.3e9, 1.7e9, 201
OPERATIONS = (
    ("DIV", lambda d, m: d / m),
    ("MULT", lambda d, m: d * m),
    ("SUBT", lambda d, m: d - m),
    ("ADD", lambda d, m: d + m),
)
SETTINGS = [(0.0, 0.0), (2.5e-9, -120.0)]
TOLERANCE = 1e-4


def unwrapped(phases):
    """Expand Phase: each step taken within half a turn (a quotient or a
    difference of two noisy sweeps jumps by more than 90 degrees)."""
    out, turns = [phases[0]], 0
    for a, b in zip(phases, phases[1:]):
        if a > 0 and b < 0 and b - a <= -180:
            turns += 1
        elif a < 0 and b > 0 and b - a >= 180:
            turns -= 1
        out.append(b + 360 * turns)
    return out


remote_formats.unwrapped = unwrapped


def sweep(inst):
    inst.write("INIT1")
    check("*OPC? after INIT1", inst.query("*OPC?").strip() == "+1")


def pairs(inst, query):
    return values(inst, query).reshape(-1, 2)


def worst(fmt, got, want):
    if got.shape != want.shape:
        return float("inf")
    return float(np.max(differences(fmt, got, want)))


def math_in_formats(inst, freqs):
    sweep(inst)
    inst.write("CALC1:MATH:MEM")
    sweep(inst)
    memory = complex_values(inst, "CALC1:DATA:SMEM?")
    data = complex_values(inst, "CALC1:DATA:SDAT?")
    check("memory and data are different sweeps", np.max(np.abs(memory - data)) > 1e-4)
    for fmt in FORMATS:
        inst.write(f"CALC1:FORM {fmt}")
        for tau, offset in SETTINGS:
            if (tau or offset) and fmt not in DELAYED | TURNED:
                continue
            inst.write(f"CALC1:CORR:EDEL:TIME {tau};:CALC1:CORR:OFFS:PHAS {offset}")
            tag = f"{fmt}, delay {tau:g} s, offset {offset:g}"
            inst.write("CALC1:MATH:FUNC NORM")
            got = pairs(inst, "CALC1:DATA:FMEM?")
            bad = worst(fmt, got, expected(fmt, freqs, memory, tau, offset))
            check(f"{tag}: FMEM? is the memory in the format", bad < TOLERANCE, f"worst {bad:.3g}")
            for name, op in OPERATIONS:
                inst.write(f"CALC1:MATH:FUNC {name}")
                got = pairs(inst, "CALC1:DATA:FDAT?")
                bad = worst(fmt, got, expected(fmt, freqs, op(data, memory), tau, offset))
                check(f"{tag}: FDAT? of data {name} memory", bad < TOLERANCE, f"worst {bad:.3g}")
    inst.write("CALC1:CORR:EDEL:TIME 0;:CALC1:CORR:OFFS:PHAS 0;:CALC1:MATH:FUNC NORM")
    no_error(inst, "math in every format")


def smoothed_quotient(inst):
    inst.write("CALC1:FORM MLOG;:CALC1:MATH:FUNC DIV;:CALC1:SMO:APER 5;:CALC1:SMO ON;:CALC1:MST ON")
    # The statistics follow a sweep.
    sweep(inst)
    memory = complex_values(inst, "CALC1:DATA:SMEM?")
    data = complex_values(inst, "CALC1:DATA:SDAT?")
    shown = values(inst, "CALC1:DATA:FDAT?")[0::2]
    db = 20 * np.log10(np.abs(data / memory))
    # 5 % of 201 points: a window of 11.
    h = 5
    want = np.array([db[max(0, i - h) : min(POINTS - 1, i + h) + 1].mean() for i in range(POINTS)])
    bad = np.max(np.abs(shown - want))
    check("smoothed Log Mag of data / memory", bad < 1e-8, f"worst {bad:.3g} dB")
    # The statistics read the data as displayed.
    stats = values(inst, "CALC1:MST:DATA?")
    want = np.array([want.mean(), want.std(), np.ptp(want)])
    bad = np.max(np.abs(stats - want))
    check("statistics of the smoothed quotient", bad < 1e-9, f"{list(stats)} for {list(want)}")
    inst.write("CALC1:SMO OFF;:CALC1:MST OFF;:CALC1:MATH:FUNC NORM")
    no_error(inst, "smoothed quotient")


def smoothed(fmt, freqs, data, aperture):
    """What a smoothed trace shows: a chart smooths the real and imaginary
    parts of its points."""
    plain = expected("SCOM" if fmt in CHARTS else fmt, freqs, data, 0.0, 0.0)
    want = moving_average(plain, smoothing_window(aperture, len(freqs)))
    if fmt in CHARTS:
        want = np.array([chart_pair(fmt, complex(*v)) for v in want])
    return want


def smoothing_in_formats(inst):
    """Each format smoothed over its own sweep: on a held trace, and as a
    sweep of many points arrives block by block."""
    for points, apertures in ((201, (0.5, 3, 20)), (11, (20,)), (5, (20,))):
        inst.write(f"SENS1:SWE:POIN {points}")
        sweep(inst)
        freqs = values(inst, "CALC1:DATA:XAX?")
        data = complex_values(inst, "CALC1:DATA:SDAT?")
        for fmt in FORMATS:
            inst.write(f"CALC1:FORM {fmt};:CALC1:SMO OFF")
            for aperture in apertures:
                inst.write(f"CALC1:SMO:APER {aperture};:CALC1:SMO ON")
                bad = worst(fmt, pairs(inst, "CALC1:DATA:FDAT?"), smoothed(fmt, freqs, data, aperture))
                check(f"{fmt}, {points} points, aperture {aperture}%: smoothed", bad < TOLERANCE,
                      f"worst {bad:.3g}")
    inst.write("SENS1:SWE:POIN 1601;:CALC1:SMO:APER 2;:CALC1:SMO ON")
    for fmt in FORMATS:
        inst.write(f"CALC1:FORM {fmt}")
        sweep(inst)
        freqs = values(inst, "CALC1:DATA:XAX?")
        data = complex_values(inst, "CALC1:DATA:SDAT?")
        bad = worst(fmt, pairs(inst, "CALC1:DATA:FDAT?"), smoothed(fmt, freqs, data, 2))
        check(f"{fmt}, a sweep of 1601 points smoothed as it arrives", bad < TOLERANCE, f"worst {bad:.3g}")
    inst.write(f"CALC1:SMO OFF;:CALC1:FORM MLOG;:SENS1:SWE:POIN {POINTS}")
    sweep(inst)
    no_error(inst, "smoothing in every format")


Z0 = 50.0
CONVERSIONS = (
    ("ZREF", lambda s: Z0 * (1 + s) / (1 - s)),
    ("ZTR", lambda s: 2 * Z0 * (1 - s) / s),
    ("YREF", lambda s: (1 - s) / (Z0 * (1 + s))),
    ("YTR", lambda s: s / (2 * Z0 * (1 - s))),
    ("INV", lambda s: 1 / s),
)


def converted_math(inst):
    sweep(inst)
    inst.write("CALC1:MATH:MEM")
    sweep(inst)
    memory = complex_values(inst, "CALC1:DATA:SMEM?")
    data = complex_values(inst, "CALC1:DATA:SDAT?")
    inst.write("CALC1:FORM SCOM")
    for function, convert in CONVERSIONS:
        inst.write(f"CALC1:CONV ON;:CALC1:CONV:FUNC {function};:CALC1:MATH:FUNC NORM")
        want = convert(memory)
        bad = np.max(np.abs(complex_values(inst, "CALC1:DATA:FMEM?") - want) / np.abs(want))
        check(f"{function}: FMEM? is the converted memory", bad < 1e-9, f"worst {bad:.3g}")
        for name, op in OPERATIONS:
            inst.write(f"CALC1:MATH:FUNC {name}")
            want = op(convert(data), convert(memory))
            got = complex_values(inst, "CALC1:DATA:FDAT?")
            bad = np.max(np.abs(got - want) / np.maximum(np.abs(want), np.abs(convert(data))))
            check(f"{function}: data {name} memory, both converted", bad < 1e-9, f"worst {bad:.3g}")
    inst.write("CALC1:CONV OFF;:CALC1:MATH:FUNC NORM;:CALC1:FORM MLOG")
    no_error(inst, "converted math")


def averaged_memory(inst):
    inst.write("CALC1:FORM SCOM;:SENS1:AVER:COUN 4;:SENS1:AVER ON")
    singles = []
    for _ in range(4):
        sweep(inst)
        singles.append(complex_values(inst, "CALC1:DATA:SDAT?"))
    averaged = complex_values(inst, "CALC1:DATA:FDAT?")
    bad = np.max(np.abs(averaged - np.mean(singles, axis=0)))
    check("four sweeps averaged", bad < 1e-9, f"worst {bad:.3g}")
    inst.write("CALC1:MATH:MEM")
    memory = complex_values(inst, "CALC1:DATA:SMEM?")
    bad = np.max(np.abs(memory - averaged))
    check("the memory is the averaged trace", bad < 1e-9, f"worst {bad:.3g}")
    check("not the last single sweep", np.max(np.abs(memory - singles[-1])) > 1e-4)
    inst.write("CALC1:MATH:FUNC DIV")
    bad = np.max(np.abs(complex_values(inst, "CALC1:DATA:FDAT?") - 1))
    check("the averaged trace over its memory", bad < 1e-9, f"worst {bad:.3g}")
    sweep(inst)
    single = complex_values(inst, "CALC1:DATA:SDAT?")
    want = (single / 4 + 0.75 * averaged) / memory
    bad = np.max(np.abs(complex_values(inst, "CALC1:DATA:FDAT?") - want))
    check("the running average over the memory", bad < 1e-9, f"worst {bad:.3g}")
    inst.write("CALC1:MATH:FUNC NORM;:SENS1:AVER OFF;:CALC1:FORM MLOG")
    no_error(inst, "averaged memory")


def memory_dropped(inst):
    """A memory of other points has nothing to be combined with."""
    for change in ("SENS1:SWE:POIN 101", f"SENS1:FREQ:STAR {START + 1e7:g}", f"SENS1:FREQ:STOP {STOP - 1e7:g}"):
        inst.write("CALC1:MATH:MEM;:CALC1:MATH:FUNC SUBT")
        check(f"{change}: math set", inst.query("CALC1:MATH:FUNC?").strip() == "SUBTract")
        inst.write(change)
        sweep(inst)
        check(f"{change}: math none", inst.query("CALC1:MATH:FUNC?").strip() == "NORMal")
        check(f"{change}: memory no longer shown", inst.query("DISP:WIND1:TRAC1:MEM?").strip() == "0")
        data = values(inst, "CALC1:DATA:FDAT?")[0::2]
        db = 20 * np.log10(np.abs(complex_values(inst, "CALC1:DATA:SDAT?")))
        same = data.shape == db.shape and np.max(np.abs(data - db)) < 1e-9
        check(f"{change}: the data as measured", same)
        inst.write("CALC1:MATH:FUNC DIV")
        reply = inst.query("SYST:ERR?").strip()
        check(f"{change}: math refused without a memory", reply.startswith("-200,"), reply)
        no_error(inst, change)


def main():
    rm = pyvisa.ResourceManager("@py")
    inst = one_channel(rm, START, STOP, POINTS)
    inst.timeout = 60000
    inst.write("CALC1:PAR1:DEF S21;:INIT1:CONT OFF")
    sweep(inst)
    freqs = values(inst, "CALC1:DATA:XAX?")
    check("stimulus", len(freqs) == POINTS)
    math_in_formats(inst, freqs)
    smoothed_quotient(inst)
    converted_math(inst)
    averaged_memory(inst)
    inst.write("CALC1:FORM MLOG")
    memory_dropped(inst)
    smoothing_in_formats(inst)
    inst.close()


if __name__ == "__main__":
    finish(main, "data math and the memory in every format as numpy has them")
