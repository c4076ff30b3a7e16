"""The limit test's verdict point by point, as a production script checks it:
a table of sloped, overlapping, single-point, switched-off and out-of-sweep
segments over the band-pass device, in a linear, a logarithmic and a segment
sweep, with stimulus and response offsets. numpy builds the limits from the
table and tests the formatted data read back with FDAT?; the failing points
reported must be exactly those. Then the ripple of each band against the
peak-to-peak of the same data, and a switched-on test that reports nothing
of the test before it."""
import sys

import numpy as np
import pyvisa
from scpilink import check, failures, no_error, open_socket, sweep

NO_UPPER = sys.float_info.max
NO_LOWER = -1.021e23

# type, stimulus start, stop, response start, stop
SEGMENTS = [
    (1, 1.0e9, 1.3e9, -30.0, -10.0),  # sloped upper limit across the skirt
    (1, 1.2e9, 1.35e9, -15.0, -15.0),  # overlapping it: the lower one holds
    (2, 1.4e9, 1.6e9, -2.0, -4.0),  # sloped lower limit over the pass band
    (2, 1.45e9, 1.55e9, -2.5, -2.5),
    (3, 1.7e9, 1.7e9, -40.0, -20.0),  # one stimulus, both bounds
    (1, 1.905e9, 1.905e9, -40.0, -40.0),  # one stimulus between two points
    (0, 1.0e9, 2.0e9, -100.0, -100.0),  # off
    (1, 0.5e9, 0.9e9, -100.0, -100.0),  # below the sweep
    (1, 2.5e9, 3.0e9, -100.0, -100.0),  # above the sweep
]


def floats(text):
    return np.array([float(x) for x in text.split(",")])


def bracket(stim, x):
    """Last point at or below x, first point at or above it."""
    n = len(stim)
    if x <= stim[0]:
        return 0, 0
    if x >= stim[-1]:
        return n - 1, n - 1
    return int(np.searchsorted(stim, x, side="right") - 1), int(np.searchsorted(stim, x, side="left"))


def limits(stim, segments, stim_offset, resp_offset):
    """Upper and lower limit and the bounds tested, per point."""
    n = len(stim)
    upper = np.full(n, NO_UPPER)
    lower = np.full(n, NO_LOWER)
    kind = np.zeros(n, int)  # 1 upper, 2 lower, 3 both
    for t, fs, fe, rs, re_ in segments:
        if t == 0:
            continue
        f1, f2, r1, r2 = fs + stim_offset, fe + stim_offset, rs + resp_offset, re_ + resp_offset
        if f1 != f2:
            if max(f1, f2) < stim[0] or min(f1, f2) > stim[-1]:
                continue
            left = bracket(stim, max(f1, stim[0]))[1]
            right = bracket(stim, min(f2, stim[-1]))[0]
            points = range(min(left, right), max(left, right) + 1)
        else:
            if f1 < stim[0] or f1 > stim[-1]:
                continue
            below, above = bracket(stim, f1)
            points = range(below, above + 1)
        for k in points:
            v = r1 if r1 == r2 else ((stim[k] - f1) * r2 + (f2 - stim[k]) * r1) / (f2 - f1)
            if t == 1:
                upper[k] = min(upper[k], v)
                kind[k] = 3 if kind[k] in (2, 3) else 1
            elif t == 2:
                lower[k] = max(lower[k], v)
                kind[k] = 3 if kind[k] in (1, 3) else 2
            elif r1 == r2:
                kind[k] = 0
            else:
                lower[k], upper[k], kind[k] = min(r1, r2), max(r1, r2), 3
    return upper, lower, kind


def failing(value, upper, lower, kind):
    """A point on a limit fails."""
    over = value >= upper
    under = lower >= value
    return ((kind == 1) & over) | ((kind == 2) & under) | ((kind == 3) & (over | under))


def check_points(inst, tag, stim_offset=0.0, resp_offset=0.0):
    sweep(inst)
    stim = floats(inst.query("SENS1:FREQ:DATA?"))
    value = floats(inst.query("CALC1:DATA:FDAT?"))[0::2]
    want = failing(value, *limits(stim, SEGMENTS, stim_offset, resp_offset))
    check(f"{tag}: some points fail, some pass", 0 < want.sum() < len(stim), int(want.sum()))
    check(f"{tag}: verdict", inst.query("CALC1:LIM:FAIL?").strip() == "1")
    check(f"{tag}: count", int(inst.query("CALC1:LIM:REP:POIN?")) == want.sum())
    report = inst.query("CALC1:LIM:REP?").strip()
    got = floats(report) if report != "+0" else np.array([])
    # The report gives each failing point's own stimulus, also in a log or
    # segment sweep.
    expected = stim[want]
    check(
        f"{tag}: failing points",
        len(got) == len(expected) and np.allclose(got, expected, rtol=1e-10, atol=0),
        f"{np.round(got[:5] / 1e6, 3)} want {np.round(expected[:5] / 1e6, 3)}",
    )
    no_error(inst, tag)


def check_ripple(inst, bands):
    sweep(inst)
    stim = floats(inst.query("SENS1:FREQ:DATA?"))
    value = floats(inst.query("CALC1:DATA:FDAT?"))[0::2]
    report = floats(inst.query("CALC1:RLIM:REP?"))
    check("ripple report length", len(report) == 1 + 3 * len(bands), len(report))
    any_failed = False
    for i, (on, start, stop, limit) in enumerate(bands):
        flag = int(report[3 + 3 * i])
        check(f"band {i + 1} limit", report[2 + 3 * i] == limit)
        if not on or start >= stim[-1] or stim[0] >= stop:
            check(f"band {i + 1} untested passes", flag == 0)
            continue
        first = bracket(stim, min(max(start, stim[0]), stim[-1]))[1]
        last = bracket(stim, min(max(stop, stim[0]), stim[-1]))[0]
        inside = value[first : last + 1]
        ripple = inside.max() - inside.min()
        # Peak to peak above the limit fails; the band's edges lie with
        # the extremes, so that is exactly a point outside the band.
        want = int(ripple > limit)
        any_failed |= bool(want)
        check(f"band {i + 1} ripple {ripple:.4f} against {limit}", flag == want, flag)
    check("ripple verdict", inst.query("CALC1:RLIM:FAIL?").strip() == ("1" if any_failed else "0"))
    no_error(inst, "ripple")


def main():
    rm = pyvisa.ResourceManager("@py")
    inst = open_socket(rm)
    inst.write("SENS1:FREQ:STAR 1E9;:SENS1:FREQ:STOP 2E9;:SENS1:SWE:POIN 201")
    inst.write("CALC1:PAR1:DEF S21;:CALC1:FORM MLOG;:TRIG:SOUR BUS")
    sweep(inst)
    rows = [len(SEGMENTS)] + [v for s in SEGMENTS for v in s]
    inst.write("CALC1:LIM:DATA " + ",".join(repr(v) for v in rows))
    check("table read back", np.array_equal(floats(inst.query("CALC1:LIM:DATA?")), np.array(rows, float)))
    inst.write("CALC1:LIM ON")
    check_points(inst, "linear")
    inst.write("CALC1:LIM:OFFS:STIM 1E7;:CALC1:LIM:OFFS:AMPL 3")
    check_points(inst, "offsets", 1e7, 3.0)
    inst.write("CALC1:LIM:OFFS:STIM 0;:CALC1:LIM:OFFS:AMPL 0")
    inst.write("SENS1:SWE:TYPE LOG")
    check_points(inst, "log sweep")
    # Two rows of the segment table on, one off (flags: IF bandwidth, state).
    inst.write(
        "SENS1:SEGM:DATA 6,0,1,0,0,1,0,3,1E9,1.3E9,31,1000,1,1.32E9,1.5E9,5,1000,0,1.6E9,1.95E9,36,1000,1"
    )
    inst.write("SENS1:SWE:TYPE SEGM")
    check_points(inst, "segment sweep")
    inst.write("SENS1:SWE:TYPE LIN;:SENS1:FREQ:STAR 1E9;:SENS1:FREQ:STOP 2E9;:SENS1:SWE:POIN 201")

    # Switched on again, the trace has passed and has no failing point yet.
    sweep(inst)
    check("failing before", int(inst.query("CALC1:LIM:REP:POIN?")) > 0)
    inst.write("CALC1:LIM ON")
    check("passed once on", inst.query("CALC1:LIM:FAIL?").strip() == "0")
    check("no failing point once on", inst.query("CALC1:LIM:REP:POIN?").strip() == "0")
    check("empty report once on", inst.query("CALC1:LIM:REP?").strip() == "+0")
    inst.write("CALC1:LIM OFF")

    bands = [
        (1, 1.40e9, 1.60e9, 0.5),
        (1, 1.40e9, 1.60e9, 8.0),
        (1, 1.0e9, 1.05e9, 1.0),
        (0, 1.1e9, 1.2e9, 0.01),
        (1, 1.9e9, 2.5e9, 20.0),  # reaches past the stop
        (1, 2.5e9, 3.0e9, 0.01),  # above the sweep
    ]
    inst.write("CALC1:RLIM:DATA 0")
    inst.write("CALC1:RLIM:DATA %d," % len(bands) + ",".join("%d,%r,%r,%r" % b for b in bands))
    inst.write("CALC1:RLIM ON")
    check_ripple(inst, bands)
    inst.close()
    if failures:
        print("\n".join(failures), file=sys.stderr)
        sys.exit(1)
    print("limit points over SCPI: ok")


main()
