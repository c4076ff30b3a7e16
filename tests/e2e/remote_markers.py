"""Markers over SCPI on the simulator's band-pass filter (S21 behind ideal
error boxes, without noise): maximum, target and bandwidth searches through
CALC:MARK:FUNC and BWID, read back with X?, Y? and BWID:DATA?, against what
the formatted trace data say; searches inside search ranges (FUNC:DOM);
marker-to centre; the lookup's refusals; the statistics (MST:DATA?) against
numpy on the corrected data, over the sweep and between two markers, also
where a marker stands on the frequency two sweep segments share."""
import sys

import numpy as np

import pyvisa
from scpilink import open_socket, real_values

failures = []


def check(name, ok, detail=""):
    if not ok:
        failures.append(f"{name} {detail}")


def near(a, b, rel=1e-10, absolute=0.0):
    return abs(a - b) <= max(absolute, rel * max(1.0, abs(a), abs(b)))


def floats(text):
    return [float(v) for v in text.strip().split(",")]


def crossing(x, y, i, level):
    """Where the straight line from point i to i + 1 meets level."""
    return x[i] + (level - y[i]) / (y[i + 1] - y[i]) * (x[i + 1] - x[i])


def edges(x, y, peak, level):
    """The crossings of level nearest the peak on each side."""
    lo = hi = peak
    while lo > 0 and y[lo - 1] > level:
        lo -= 1
    while hi + 1 < len(y) and y[hi + 1] > level:
        hi += 1
    return crossing(x, y, lo - 1, level), crossing(x, y, hi, level)


def error_number(inst):
    return int(inst.query("SYST:ERR?").split(",")[0])


def no_error(inst, tag):
    reply = inst.query("SYST:ERR?").strip()
    check(f"{tag}: error queue", reply == '+0,"No error"', reply)


def sweep(inst):
    inst.write("TRIG:SING")
    check("*OPC? after the trigger", inst.query("*OPC?").strip() == "+1")


def statistics_of(values):
    """Mean, deviation over n and spread, as MST:DATA? gives them."""
    return [values.mean(), values.std(), values.max() - values.min()]


def check_statistics(inst, tag, expected):
    got = floats(inst.query("CALC1:MST:DATA?"))
    check(f"{tag}: statistics", all(near(a, b, 1e-9, 1e-12) for a, b in zip(got, expected)),
          f"{got} vs {list(expected)}")


def between(x, y, a, b):
    """The points from stimulus a to b, every point at a bound included and
    the ends interpolated where a bound lies between two points."""
    a, b = min(a, b), max(a, b)
    first = max(int(np.searchsorted(x, a, side="right")) - 1, 0)
    if x[first] == a:
        first = int(np.searchsorted(x, a, side="left"))
    last = min(int(np.searchsorted(x, b, side="left")), len(x) - 1)
    if x[last] == b:
        last = int(np.searchsorted(x, b, side="right")) - 1
    v = np.array(y[first:last + 1], dtype=float)
    if x[first] != a:
        v[0] = np.interp(a, x, y)
    if x[last] != b:
        v[-1] = np.interp(b, x, y)
    return v


def statistics(inst):
    inst.write("SENS1:FREQ:STAR 0.5E9;:SENS1:FREQ:STOP 1.5E9;:SENS1:SWE:POIN 201")
    inst.write("CALC1:PAR1:DEF S11;:CALC1:MARK:COUN 2;:CALC1:MST ON;:CALC1:MST:DOM OFF")
    sweep(inst)
    data = real_values(inst, "CALC1:DATA:SDAT?")
    s = data[0::2] + 1j * data[1::2]
    z0 = 50.0
    # The value each format's statistics take: the magnitude, the
    # resistance, the conductance, else the first formatted component.
    formats = {"MLOG": 20 * np.log10(np.abs(s)), "SLIN": np.abs(s), "SCOM": s.real,
               "SMIT": z0 * ((1 + s) / (1 - s)).real, "SADM": ((1 - s) / (1 + s)).real / z0,
               "PLOG": 20 * np.log10(np.abs(s))}
    for name, values in formats.items():
        inst.write(f"CALC1:FORM {name}")
        sweep(inst)
        check_statistics(inst, name, statistics_of(values))

    # Between markers 1 and 2, either way round, the ends interpolated.
    inst.write("CALC1:FORM MLOG;:CALC1:MARK1:X 0.7123E9;:CALC1:MARK2:X 1.2345E9")
    inst.write("CALC1:MST:DOM:STAR 2;:CALC1:MST:DOM:STOP 1;:CALC1:MST:DOM ON")
    sweep(inst)
    x = real_values(inst, "SENS1:FREQ:DATA?")
    y = real_values(inst, "CALC1:DATA:FDAT?")[0::2]
    check_statistics(inst, "markers 2 to 1", statistics_of(between(x, y, 0.7123e9, 1.2345e9)))

    # Two segments that share 1 GHz: a bound there takes both of its points,
    # wherever they lie in the sweep.
    for rows in ("0.5E9,1E9,10,1E9,1.5E9,12", "0.5E9,1E9,11,1E9,1.5E9,11", "0.5E9,1E9,4,1E9,1.5E9,9"):
        inst.write(f"SENS1:SEGM:DATA 6,0,0,0,0,0,0,2,{rows};:SENS1:SWE:TYPE SEGM")
        inst.write("CALC1:MARK1:X 1E9;:CALC1:MARK2:X 1.3E9;:CALC1:MST:DOM:STAR 1;:CALC1:MST:DOM:STOP 2")
        sweep(inst)
        x = real_values(inst, "SENS1:FREQ:DATA?")
        y = real_values(inst, "CALC1:DATA:FDAT?")[0::2]
        check(f"{rows}: a shared point", np.count_nonzero(x == 1e9) == 2, str(x))
        check_statistics(inst, f"{rows}: from the join", statistics_of(between(x, y, 1e9, 1.3e9)))
        inst.write("CALC1:MARK1:X 0.6E9;:CALC1:MARK2:X 1E9")
        sweep(inst)
        check_statistics(inst, f"{rows}: to the join", statistics_of(between(x, y, 0.6e9, 1e9)))
    inst.write("SENS1:SWE:TYPE LIN")
    no_error(inst, "statistics")


def main():
    rm = pyvisa.ResourceManager("@py")
    inst = open_socket(rm)

    points = 201
    inst.write(f"SENS1:FREQ:STAR 0.5E9;:SENS1:FREQ:STOP 1.5E9;:SENS1:SWE:POIN {points}")
    inst.write("CALC1:PAR1:DEF S21;:CALC1:FORM MLOG")
    inst.write("TRIG:SOUR BUS")
    sweep(inst)
    no_error(inst, "set-up")

    inst.write("FORM:DATA REAL;FORM:BORD NORM")
    x = inst.query_binary_values("SENS1:FREQ:DATA?", datatype="d", is_big_endian=True)
    fdat = inst.query_binary_values("CALC1:DATA:FDAT?", datatype="d", is_big_endian=True)
    inst.write("FORM:DATA ASC")
    y = fdat[0::2]
    check("points", len(x) == points and len(y) == points, f"{len(x)} {len(y)}")
    peak = max(range(points), key=lambda i: y[i])

    # Maximum: the largest point of the data.
    inst.write("CALC1:MARK1:FUNC:TYPE MAX;:CALC1:MARK1:FUNC:EXEC")
    check("FUNC:TYPE?", inst.query("CALC1:MARK1:FUNC:TYPE?").strip() == "MAX")
    mx = float(inst.query("CALC1:MARK1:X?"))
    my = floats(inst.query("CALC1:MARK1:Y?"))
    check("maximum X", near(mx, x[peak]), f"{mx} vs {x[peak]}")
    check("maximum Y", near(my[0], y[peak]), f"{my} vs {y[peak]}")
    # The two answers of one message share one line, nothing left over for
    # the next query.
    alone = [inst.query(q).strip() for q in ("CALC1:MARK1:Y?", "CALC1:MARK1:X?")]
    both = inst.query("CALC1:MARK1:Y?;:CALC1:MARK1:X?").strip()
    check("Y? and X? on one line", both == ";".join(alone), f"{both!r} vs {alone!r}")
    check("*OPC? after Y?;X?", inst.query("*OPC?").strip() == "+1")

    # Target -3 dB, nearest crossing: between the two points around it.
    inst.write("CALC1:MARK1:FUNC:TARG -3;:CALC1:MARK1:FUNC:TYPE TARG;:CALC1:MARK1:FUNC:EXEC")
    tx = float(inst.query("CALC1:MARK1:X?"))
    low3, high3 = edges(x, y, peak, -3)
    check("target X on a -3 dB crossing", near(tx, low3) or near(tx, high3), f"{tx} vs {low3}, {high3}")
    i = max(k for k in range(points) if x[k] <= tx)
    check("target bracketed", min(y[i], y[i + 1]) <= -3 <= max(y[i], y[i + 1]), f"{y[i]} {y[i + 1]}")
    check("target Y", near(floats(inst.query("CALC1:MARK1:Y?"))[0], -3, 0, 1e-9))
    inst.write("CALC1:MARK1:FUNC:TYPE LTAR;:CALC1:MARK1:FUNC:EXEC")
    check("left target", near(float(inst.query("CALC1:MARK1:X?")), low3), f"{low3}")
    inst.write("CALC1:MARK1:FUNC:TYPE RTAR;:CALC1:MARK1:FUNC:EXEC")
    check("right target", near(float(inst.query("CALC1:MARK1:X?")), high3), f"{high3}")

    # Bandwidth -3 dB from the maximum: computed after the next sweep.
    inst.write("CALC1:MARK:BWID ON;:CALC1:MARK:BWID:THR -3")
    check("BWID?", inst.query("CALC1:MARK:BWID?").strip() == "1")
    sweep(inst)
    bw = floats(inst.query("CALC1:MARK1:BWID:DATA?"))
    low, high = edges(x, y, peak, y[peak] - 3)
    want = [high - low, (low + high) / 2, low, high, (low + high) / 2 / (high - low), y[peak]]
    check("BWID:DATA? has six values", len(bw) == 6, str(bw))
    for name, got, exp in zip(("bandwidth", "centre", "low", "high", "Q", "loss"), bw, want):
        check(f"bandwidth {name}", near(got, exp, 1e-9), f"{got} vs {exp}")

    # Search range: the maximum inside it, not the trace's.
    lo_i, hi_i = min(peak + 20, points - 2), min(peak + 60, points - 1)
    inside = max(range(lo_i, hi_i + 1), key=lambda i: y[i])
    inst.write(f"CALC1:MARK:FUNC:DOM ON;:CALC1:MARK:FUNC:DOM:STAR {x[lo_i]!r};"
               f":CALC1:MARK:FUNC:DOM:STOP {x[hi_i]!r}")
    check("DOM?", inst.query("CALC1:MARK:FUNC:DOM?").strip() == "1")
    check("DOM:STAR?", near(float(inst.query("CALC1:MARK:FUNC:DOM:STAR?")), x[lo_i]))
    inst.write("CALC1:MARK1:FUNC:TYPE MAX;:CALC1:MARK1:FUNC:EXEC")
    rx = float(inst.query("CALC1:MARK1:X?"))
    check("maximum inside the range", near(rx, x[inside]) and inside != peak, f"{rx} vs {x[inside]}")
    # Marker 2 on stored range 3, left of the peak.
    lo3, hi3 = max(peak - 50, 0), max(peak - 10, 1)
    inside3 = max(range(lo3, hi3 + 1), key=lambda i: y[i])
    inst.write(f"CALC1:MARK:FUNC:DOM:MULT ON;:CALC1:MARK2:FUNC:DOM:MULT:RANG 3;"
               f":CALC1:MARK2:FUNC:DOM:MULT:STAR 3,{x[lo3]!r};:CALC1:MARK2:FUNC:DOM:MULT:STOP 3,{x[hi3]!r}")
    check("MULT:RANG?", inst.query("CALC1:MARK2:FUNC:DOM:MULT:RANG?").strip() == "3")
    check("MULT:STOP? 3", near(float(inst.query("CALC1:MARK2:FUNC:DOM:MULT:STOP? 3")), x[hi3]))
    inst.write("CALC1:MARK2:FUNC:TYPE MAX;:CALC1:MARK2:FUNC:EXEC")
    check("marker 2 in range 3", near(float(inst.query("CALC1:MARK2:X?")), x[inside3]), f"{x[inside3]}")
    inst.write("CALC1:MARK:FUNC:DOM:MULT:STAR 17,1E9")
    check("range 17", error_number(inst) == -114)
    inst.write("CALC1:MARK:FUNC:DOM:STAR 1E3")
    check("range start below the instrument", error_number(inst) == -222)
    inst.write("CALC1:MARK:FUNC:DOM:MULT OFF;:CALC1:MARK:FUNC:DOM OFF;:CALC1:MARK2 OFF;:CALC1:MARK1:FUNC:EXEC")
    check("range off: the peak again", near(float(inst.query("CALC1:MARK1:X?")), x[peak]))
    no_error(inst, "search ranges")

    # Marker -> centre: the channel's centre is the marker's stimulus.
    inst.write("CALC1:MARK1:FUNC:TYPE MAX;:CALC1:MARK1:FUNC:EXEC;:CALC1:MARK1:SET CENT")
    centre = float(inst.query("SENS1:FREQ:CENT?"))
    check("SET CENT", near(centre, x[peak], 1e-7), f"{centre} vs {x[peak]}")
    no_error(inst, "searches")

    # The lookup: marker 3 is made, the reference marker is not; bad keywords.
    check("MARK3:X? adds markers", near(float(inst.query("CALC1:MARK3:X?")), centre, 1e-7))
    check("count", inst.query("CALC1:MARK:COUN?").strip() == "+3")
    inst.write("CALC1:MARK16:X?")
    check("reference off: error 52", error_number(inst) == 52)
    inst.write("CALC1:MARK1:FUNC:TYPE MAXI")
    check("bad keyword", error_number(inst) == -220)
    inst.write("CALC1:MARK1:FUNC:TARG 6E8")
    check("target out of range", error_number(inst) == -222)
    no_error(inst, "end")
    statistics(inst)
    inst.close()

    for f in failures:
        print("FAIL:", f)
    print("remote markers:", "ok" if not failures else f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
