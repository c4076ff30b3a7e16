"""Peak, target, tracking, notch and marker-to searches over SCPI against
numpy on the same formatted data. The device is the simulator's band-pass
filter without noise; an electrical delay turns its real part into a wave of
maxima and minima of changing height, so that the peak excursion, the
polarities, the transitions and the left and right searches have several
candidates to choose from. Also: the values the Smith and polar formats
search, a trace that shows its memory only, tracking with and without marker
coupling and with the display update off, a zero span and a sweep range that
pulls the search range in, and the readouts relative to the reference
marker."""
import sys

import numpy as np

import pyvisa
from scpilink import check, failures, no_error, open_socket, real_values, sweep

POINTS = 201


def near(a, b, rel=1e-9, absolute=1e-12):
    return abs(a - b) <= max(absolute, rel * max(1.0, abs(a), abs(b)))


def floats(text):
    return [float(v) for v in text.strip().split(",")]


def trace(inst):
    return real_values(inst, "SENS1:FREQ:DATA?"), real_values(inst, "CALC1:DATA:FDAT?")[0::2]


def peaks(y, excursion, maxima):
    """Local extrema of a run (a plateau counts at its first point) that rise
    or fall by the excursion against the nearest valley or crest on one side,
    the shoulders bounded by the neighbouring kept candidates."""
    n = len(y)
    if n < 3:
        return []
    s = list(np.sign(np.diff(y)))
    for j in range(n - 2, -1, -1):
        if s[j] == 0:
            s[j] = 1 if j == n - 2 or s[j + 1] >= 0 else -1
    want = -2 if maxima else 2
    found = [j + 1 for j in range(n - 2) if s[j + 1] - s[j] == want]
    if not found or excursion <= 0:
        return found
    higher = (lambda a, b: a < b) if maxima else (lambda a, b: a > b)
    kept = []
    previous = None
    for k, p in enumerate(found):
        bound = previous if previous is not None else 0
        q = p
        while q - 1 >= bound and higher(y[q - 1], y[q]):
            q -= 1
        rise = abs(y[p] - y[q])
        if rise < excursion:
            bound = found[k + 1] if k + 1 < len(found) else n - 1
            q = p
            while q + 1 <= bound and higher(y[q + 1], y[q]):
                q += 1
            rise = max(rise, abs(y[p] - y[q]))
        if rise >= excursion:
            kept.append(p)
            previous = p
        else:
            previous = None
    return kept


def crossings(x, y, level, transition):
    out = []
    for i in range(1, len(y)):
        a, b = y[i - 1], y[i]
        rising, falling = b > a, b < a
        ok = {"POS": rising, "NEG": falling, "BOTH": True}[transition]
        if b == level and ok:
            out.append(x[i])
        elif min(a, b) < level < max(a, b) and ok:
            out.append(((level - a) * x[i] + (b - level) * x[i - 1]) / (b - a))
    return out


def point_of(x, c):
    return next(i for i in range(1, len(x)) if x[i - 1] <= c <= x[i])


def run_peak(inst, kind, polarity, excursion, at, x, y):
    """Puts marker 1 at `at`, runs the peak search and answers where the
    marker went and where numpy says it should go (None: it stays)."""
    inst.write(f"CALC1:MARK1:X {at!r};:CALC1:MARK1:FUNC:PPOL {polarity};"
               f":CALC1:MARK1:FUNC:PEXC {excursion!r};:CALC1:MARK1:FUNC:TYPE {kind};:CALC1:MARK1:FUNC:EXEC")
    got = float(inst.query("CALC1:MARK1:X?"))
    c = float(at)
    tops = peaks(y, excursion, True) if polarity != "NEG" else []
    bottoms = peaks(y, excursion, False) if polarity != "POS" else []
    p = point_of(x, c)
    want = None
    if kind == "PEAK":
        if polarity == "NEG":
            want = min(bottoms, key=lambda i: (y[i], i), default=None)
        else:
            want = min(tops, key=lambda i: (-y[i], i), default=None)
    elif kind == "RPE":
        right = [i for i in tops + bottoms if i > p]
        want = min(right, default=None)
    elif kind == "LPE":
        left = [i for i in tops + bottoms if i < p]
        want = max(left, default=None)
    return got, (c if want is None else x[want])


def peak_searches(inst):
    inst.write("CALC1:PAR1:DEF S21;:CALC1:FORM SCOM;:CALC1:CORR:EDEL:TIME 7.3E-9")
    sweep(inst)
    x, y = trace(inst)
    tops, bottoms = peaks(y, 0, True), peaks(y, 0, False)
    check("the wave has several crests and troughs", len(tops) >= 4 and len(bottoms) >= 4, f"{tops} {bottoms}")
    # Excursions between the smallest and the largest swing drop some.
    swing = sorted(abs(y[a] - y[b]) for a, b in zip(tops, bottoms))
    mid = swing[len(swing) // 2]
    check("the excursion drops some crests", 0 < len(peaks(y, mid, True)) < len(tops), f"{mid}")
    for polarity in ("POS", "NEG", "BOTH"):
        for excursion in (0.0, mid, 10.0):
            for kind in ("PEAK", "LPE", "RPE"):
                for at in (x[0], x[57], x[100], x[143] + 0.4 * (x[144] - x[143]), x[-1]):
                    got, want = run_peak(inst, kind, polarity, excursion, at, x, y)
                    check(f"{kind} {polarity} excursion {excursion:.4g} from {at:.6g}", near(got, want),
                          f"{got} vs {want}")
    check("PPOL?", inst.query("CALC1:MARK1:FUNC:PPOL?").strip() == "Both")
    no_error(inst, "peaks")
    return x, y


def target_searches(inst, x, y):
    level = 0.2 * float(np.max(y))
    for transition in ("POS", "NEG", "BOTH"):
        cross = crossings(x, y, level, transition)
        check(f"{transition}: several crossings", len(cross) >= 3, str(cross))
        for at in (x[0], x[60], x[100], x[-1], cross[1]):
            for kind in ("TARG", "LTAR", "RTAR"):
                inst.write(f"CALC1:MARK1:X {at!r};:CALC1:MARK1:FUNC:TARG {level!r};"
                           f":CALC1:MARK1:FUNC:TTR {transition};:CALC1:MARK1:FUNC:TYPE {kind};"
                           ":CALC1:MARK1:FUNC:EXEC")
                got = float(inst.query("CALC1:MARK1:X?"))
                c = float(at)
                if len(cross) == 1:
                    want = cross[0]
                elif kind == "RTAR":
                    want = next((v for v in cross if v > c), c)
                elif kind == "LTAR":
                    want = next((v for v in reversed(cross) if v < c), c)
                elif cross[0] > c:
                    want = cross[0]
                elif c >= cross[-1]:
                    want = cross[-1] if c > cross[-1] else c
                elif c in cross:
                    want = c
                else:
                    s = max(i for i in range(len(cross) - 1) if cross[i] < c)
                    a, b = cross[s], cross[s + 1]
                    want = a if c - a <= b - c else b
                check(f"{kind} {transition} from {at:.6g}", near(got, want, 1e-8), f"{got} vs {want}")
                if got != c:
                    my = floats(inst.query("CALC1:MARK1:Y?"))[0]
                    check(f"{kind} {transition} from {at:.6g}: Y is the level", near(my, level, 1e-6, 1e-9),
                          f"{my} vs {level}")
    check("TTR?", inst.query("CALC1:MARK1:FUNC:TTR?").strip() == "Both")
    no_error(inst, "targets")


def tracking(inst):
    inst.write("CALC1:MARK1:FUNC:TYPE MAX;:CALC1:MARK1:FUNC:TRAC ON")
    check("TRAC?", inst.query("CALC1:MARK1:FUNC:TRAC?").strip() == "1")
    for delay in (2.1e-9, 4.7e-9):
        inst.write(f"CALC1:CORR:EDEL:TIME {delay!r}")
        sweep(inst)
        x, y = trace(inst)
        got = float(inst.query("CALC1:MARK1:X?"))
        check(f"tracked maximum at delay {delay}", near(got, x[int(np.argmax(y))]), f"{got}")
    # Off: the marker stays where the last search put it.
    inst.write("CALC1:MARK1:FUNC:TRAC OFF;:CALC1:CORR:EDEL:TIME 1.3E-9")
    held = float(inst.query("CALC1:MARK1:X?"))
    sweep(inst)
    check("untracked marker stays", float(inst.query("CALC1:MARK1:X?")) == held)
    inst.write("CALC1:CORR:EDEL:TIME 0")
    no_error(inst, "tracking")


def notch(inst):
    inst.write("CALC1:PAR1:DEF S11;:CALC1:FORM MLOG")
    sweep(inst)
    x, y = trace(inst)
    low = int(np.argmin(y))

    def edges(level):
        a = max(i for i in range(low) if y[i] > level)
        b = min(i for i in range(low, len(y)) if y[i] > level)
        return (x[a] + (level - y[a]) * (x[a + 1] - x[a]) / (y[a + 1] - y[a]),
                x[b - 1] + (level - y[b - 1]) * (x[b] - x[b - 1]) / (y[b] - y[b - 1]))

    def want(left, right, loss):
        return [right - left, (left + right) / 2, left, right, (left + right) / 2 / (right - left), loss]

    # From the marker on the notch's floor, 6 dB up.
    inst.write("CALC1:MARK1:FUNC:TYPE MIN;:CALC1:MARK1:FUNC:EXEC;:CALC1:MARK:BWID ON;:CALC1:MARK:BWID:TYPE NOTC;"
               ":CALC1:MARK:BWID:REF MARK;:CALC1:MARK:BWID:THR 6")
    check("BWID:TYPE?", inst.query("CALC1:MARK:BWID:TYPE?").strip() == "Notch")
    check("BWID:REF?", inst.query("CALC1:MARK:BWID:REF?").strip() == "MARKer")
    sweep(inst)
    got = floats(inst.query("CALC1:MARK1:BWID:DATA?"))
    exp = want(*edges(y[low] + 6), y[low])
    for name, g, e in zip(("bandwidth", "centre", "low", "high", "Q", "loss"), got, exp):
        check(f"notch from the marker: {name}", near(g, e, 1e-8), f"{g} vs {e}")
    # From the maximum (the sweep's first point), 3 dB down: both edges on
    # its right, in ascending order.
    inst.write("CALC1:MARK:BWID:REF MAX;:CALC1:MARK:BWID:THR -3")
    sweep(inst)
    got = floats(inst.query("CALC1:MARK1:BWID:DATA?"))
    top = int(np.argmax(y))
    exp = want(*edges(y[top] - 3), y[top])
    for name, g, e in zip(("bandwidth", "centre", "low", "high", "Q", "loss"), got, exp):
        check(f"notch from the maximum: {name}", near(g, e, 1e-8), f"{g} vs {e}")
    # A level the trace never reaches: no band, the loss kept.
    inst.write("CALC1:MARK:BWID:THR -200")
    sweep(inst)
    got = floats(inst.query("CALC1:MARK1:BWID:DATA?"))
    check("no notch found", got == [0, 0, 0, 0, 0, got[5]] and near(got[5], y[top]), str(got))
    inst.write("CALC1:MARK:BWID OFF")
    check("BWID off: zeros", floats(inst.query("CALC1:MARK1:BWID:DATA?")) == [0.0] * 6)
    no_error(inst, "notch")


def ranges(inst):
    """A range given backwards, and one reaching past the sweep."""
    inst.write("CALC1:PAR1:DEF S21;:CALC1:FORM SCOM;:CALC1:CORR:EDEL:TIME 7.3E-9")
    sweep(inst)
    x, y = trace(inst)
    for a, b in ((x[150], x[40]), (x[40], x[150]), (x[120] + 1e6, x[180] - 2e6)):
        inst.write(f"CALC1:MARK:FUNC:DOM ON;:CALC1:MARK:FUNC:DOM:STAR {a!r};:CALC1:MARK:FUNC:DOM:STOP {b!r}")
        inst.write("CALC1:MARK1:FUNC:TYPE MAX;:CALC1:MARK1:FUNC:EXEC")
        got = float(inst.query("CALC1:MARK1:X?"))
        first = next((i for i in range(POINTS) if x[i] >= a), 0)
        last = next((i for i in range(POINTS - 1, 0, -1) if x[i] <= b), POINTS - 1)
        best = first
        for i in range(first, last + 1):
            if y[i] > y[best]:
                best = i
        bx, by = x[best], y[best]
        ya, yb = np.interp(a, x, y), np.interp(b, x, y)
        if ya > by or a > bx:
            bx, by = a, ya
        if yb > by or bx > b:
            bx, by = b, yb
        check(f"maximum in {a:.6g}..{b:.6g}", near(got, bx), f"{got} vs {bx}")
    # Ranges that end between two points, chosen so that the sweep's last
    # point beats every point inside: the range end's value is the line
    # through its neighbours, whatever the last point holds.
    step = x[1] - x[0]
    tried = 0
    for kind, beats in (("MAX", lambda v: v > y[-1]), ("MIN", lambda v: v < y[-1])):
        window = next((i for i in range(5, POINTS - 20) if not any(beats(v) for v in y[i - 1:i + 10])), None)
        if window is None:
            continue
        tried += 1
        a, b = x[window] - 0.3 * step, x[window + 8] + 0.6 * step
        inst.write(f"CALC1:MARK:FUNC:DOM ON;:CALC1:MARK:FUNC:DOM:STAR {a!r};:CALC1:MARK:FUNC:DOM:STOP {b!r}")
        inst.write(f"CALC1:MARK1:FUNC:TYPE {kind};:CALC1:MARK1:FUNC:EXEC")
        got = float(inst.query("CALC1:MARK1:X?"))
        inside = range(window, window + 9)
        best = (max if kind == "MAX" else min)(inside, key=lambda i: (y[i], -i) if kind == "MAX" else (y[i], i))
        candidates = [(x[best], y[best]), (a, np.interp(a, x, y)), (b, np.interp(b, x, y))]
        want = (max if kind == "MAX" else min)(candidates, key=lambda c: c[1])[0]
        check(f"{kind} in {a:.6g}..{b:.6g}", near(got, want), f"{got} vs {want}")
    check("a range the last point beats", tried > 0)
    inst.write("CALC1:MARK:FUNC:DOM OFF;:CALC1:CORR:EDEL:TIME 0")
    no_error(inst, "ranges")


def marker_to(inst):
    inst.write("CALC1:PAR1:DEF S21;:CALC1:FORM MLOG")
    sweep(inst)
    inst.write("CALC1:MARK1:X 0.8E9;:CALC1:MARK1:SET STAR")
    check("SET STAR", near(float(inst.query("SENS1:FREQ:STAR?")), 0.8e9))
    inst.write("CALC1:MARK1:X 1.2E9;:CALC1:MARK1:SET STOP")
    check("SET STOP", near(float(inst.query("SENS1:FREQ:STOP?")), 1.2e9))
    sweep(inst)
    inst.write("CALC1:MARK1:X 1.1E9")
    y1 = floats(inst.query("CALC1:MARK1:Y?"))[0]
    inst.write("CALC1:MARK1:SET RLEV")
    rlev = float(inst.query("DISP:WIND1:TRAC1:Y:RLEV?"))
    check("SET RLEV", near(rlev, y1, 1e-9), f"{rlev} vs {y1}")
    inst.write("CALC1:MARK1:SET CENT")
    check("SET CENT", near(float(inst.query("SENS1:FREQ:CENT?")), 1.1e9))
    inst.write("CALC1:MARK:REF ON;:CALC1:MARK1:X 1.05E9;:CALC1:MARK1:SET RMAR")
    check("SET RMAR", near(float(inst.query("CALC1:MARK16:X?")), 1.05e9))
    inst.write("CALC1:MARK1:X 1.15E9;:CALC1:MARK1:SET SPAN")
    check("SET SPAN", near(float(inst.query("SENS1:FREQ:SPAN?")), 0.1e9), inst.query("SENS1:FREQ:SPAN?"))
    inst.write("CALC1:MARK1:SET SPANX")
    check("bad marker-to", inst.query("SYST:ERR?").startswith("-220"))
    inst.write("CALC1:MARK:REF OFF;:SENS1:FREQ:STAR 0.5E9;:SENS1:FREQ:STOP 1.5E9")
    no_error(inst, "marker-to")


def coupling(inst):
    """Markers coupled across the channel's traces follow the active trace."""
    inst.write("CALC1:PAR:COUN 2;:CALC1:PAR2:DEF S11;:CALC1:MARK:COUP ON")
    inst.write("CALC1:PAR1:SEL;:CALC1:MARK1:X 0.9E9")
    sweep(inst)
    check("coupled: marker 1 on trace 2", near(float(inst.query("CALC1:TRAC2:MARK1:X?")), 0.9e9),
          inst.query("CALC1:TRAC2:MARK1:X?"))
    inst.write("CALC1:MARK:COUP OFF;:CALC1:TRAC2:MARK1:X 1.3E9")
    check("uncoupled: trace 1 keeps its marker", near(float(inst.query("CALC1:TRAC1:MARK1:X?")), 0.9e9))
    inst.write("CALC1:PAR:COUN 1")
    no_error(inst, "coupling")


def converted(inst):
    """Maximum and minimum of the Smith and polar formats search the value
    the format stands for: dB or linear magnitude, resistance, conductance;
    the complex format its real part. A trace that shows only its memory
    is searched there."""
    inst.write("CALC1:PAR1:DEF S11;:CALC1:CORR:EDEL:TIME 0;:CALC1:MARK:FUNC:DOM OFF")
    z0 = 50.0
    for name, value in (("SLOG", lambda s: 20 * np.log10(np.abs(s))), ("PLIN", np.abs),
                        ("SMIT", lambda s: (z0 * (1 + s) / (1 - s)).real),
                        ("SADM", lambda s: ((1 - s) / (1 + s)).real / z0), ("SCOM", lambda s: s.real)):
        inst.write(f"CALC1:FORM {name}")
        sweep(inst)
        x = real_values(inst, "SENS1:FREQ:DATA?")
        d = real_values(inst, "CALC1:DATA:SDAT?")
        v = value(d[0::2] + 1j * d[1::2])
        for kind, best in (("MAX", np.argmax), ("MIN", np.argmin)):
            inst.write(f"CALC1:MARK1:FUNC:TYPE {kind};:CALC1:MARK1:FUNC:EXEC")
            got = float(inst.query("CALC1:MARK1:X?"))
            check(f"{name} {kind}", got == x[best(v)], f"{got} vs {x[best(v)]}")
    # The memory holds S21 (its peak mid-band), the data S11 (a notch there).
    inst.write("CALC1:FORM MLOG;:CALC1:PAR1:DEF S21")
    sweep(inst)
    inst.write("CALC1:MATH:MEM")
    x, memory = trace(inst)
    inst.write("CALC1:PAR1:DEF S11")
    inst.write("DISP:WIND1:TRAC1:MEM ON;:DISP:WIND1:TRAC1:STAT OFF")
    sweep(inst)
    inst.write("CALC1:MARK1:FUNC:TYPE MAX;:CALC1:MARK1:FUNC:EXEC")
    got = float(inst.query("CALC1:MARK1:X?"))
    check("the memory's maximum", got == x[int(np.argmax(memory))], f"{got}")
    inst.write("DISP:WIND1:TRAC1:STAT ON;:DISP:WIND1:TRAC1:MEM OFF")
    no_error(inst, "converted values")


def chart_bandwidth(inst):
    """On the Smith and polar log and linear formats the bandwidth search
    goes by the magnitude its reference (the chart's maximum) comes from: it
    gives what the log and linear magnitude formats give on the same sweep."""
    inst.write("CALC1:PAR1:DEF S21;:CALC1:CORR:EDEL:TIME 0;:CALC1:MARK:FUNC:DOM OFF;:CALC1:MARK:BWID ON;"
               ":CALC1:MARK:BWID:TYPE BPAS;:CALC1:MARK:BWID:REF MAX")
    for plain, charts, threshold in (("MLOG", ("SLOG", "PLOG"), -3), ("MLIN", ("SLIN", "PLIN"), -0.2)):
        results = {}
        for name in (plain,) + charts:
            inst.write(f"CALC1:FORM {name};:CALC1:MARK:BWID:THR {threshold!r}")
            sweep(inst)
            results[name] = floats(inst.query("CALC1:MARK1:BWID:DATA?"))
        want = results[plain]
        check(f"{plain}: a band found", want[0] > 0, f"{want}")
        for name in charts:
            got = results[name]
            check(f"{name} bandwidth as {plain}", all(near(a, b, 1e-9, 1e-6) for a, b in zip(got, want)),
                  f"{got} vs {want}")
    inst.write("CALC1:MARK:BWID OFF;:CALC1:FORM MLOG")
    no_error(inst, "chart bandwidth")


def coupled_tracking(inst):
    """With marker coupling on, a tracked peak search takes the peak nearest
    the marker; off, and for the reference marker always, the highest. With
    the display update off nothing is tracked."""
    inst.write("CALC1:PAR1:DEF S21;:CALC1:FORM SCOM;:CALC1:CORR:EDEL:TIME 7.3E-9;:CALC1:MARK:COUP ON")
    sweep(inst)
    x, y = trace(inst)
    tops = peaks(y, 0, True)
    start = x[tops[1]] - 0.3 * (x[tops[1]] - x[tops[0]])
    nearest = x[min(tops, key=lambda i: abs(x[i] - start))]
    highest = x[int(np.argmax(y))]
    check("the nearest crest is not the highest", nearest != highest)
    inst.write(f"CALC1:MARK1:X {start!r};:CALC1:MARK1:FUNC:PPOL POS;:CALC1:MARK1:FUNC:PEXC 0;"
               ":CALC1:MARK1:FUNC:TYPE PEAK;:CALC1:MARK1:FUNC:TRAC ON")
    sweep(inst)
    check("coupled: the nearest crest", float(inst.query("CALC1:MARK1:X?")) == nearest)
    inst.write("CALC1:MARK:COUP OFF")
    sweep(inst)
    check("uncoupled: the highest crest", float(inst.query("CALC1:MARK1:X?")) == highest)
    inst.write("CALC1:MARK1:FUNC:TRAC OFF;:CALC1:MARK:COUP ON")
    inst.write(f"CALC1:MARK:REF ON;:CALC1:MARK16:X {start!r};:CALC1:MARK16:FUNC:TYPE PEAK;"
               ":CALC1:MARK16:FUNC:PPOL POS;:CALC1:MARK16:FUNC:PEXC 0;:CALC1:MARK16:FUNC:TRAC ON")
    sweep(inst)
    check("reference marker: the highest crest", float(inst.query("CALC1:MARK16:X?")) == highest)
    inst.write("CALC1:MARK16:FUNC:TRAC OFF;:CALC1:MARK:REF OFF")
    inst.write(f"CALC1:MARK1:X {start!r};:CALC1:MARK1:FUNC:TYPE MAX;:CALC1:MARK1:FUNC:TRAC ON;:DISP:ENAB OFF")
    sweep(inst)
    check("display update off: not tracked", float(inst.query("CALC1:MARK1:X?")) == start)
    inst.write("DISP:ENAB ON")
    sweep(inst)
    check("display update on: tracked", float(inst.query("CALC1:MARK1:X?")) == highest)
    inst.write("CALC1:MARK1:FUNC:TRAC OFF;:CALC1:CORR:EDEL:TIME 0")
    no_error(inst, "coupled tracking")


def sweep_changes(inst):
    """A zero span keeps only the loss of the bandwidth record; a new sweep
    range pulls the search range inside it."""
    inst.write("CALC1:PAR1:DEF S21;:CALC1:FORM MLOG;:CALC1:MARK:BWID ON;:CALC1:MARK:BWID:REF MAX;"
               ":CALC1:MARK:BWID:TYPE BPAS;:CALC1:MARK:BWID:THR -3;:SENS1:FREQ:CENT 1E9;:SENS1:FREQ:SPAN 0")
    sweep(inst)
    y = real_values(inst, "CALC1:DATA:FDAT?")[0::2]
    got = floats(inst.query("CALC1:MARK1:BWID:DATA?"))
    check("zero span: only the loss", got[:5] == [0.0] * 5 and near(got[5], float(np.max(y))), str(got))
    inst.write("CALC1:MARK:BWID OFF;:SENS1:FREQ:STAR 0.5E9;:SENS1:FREQ:STOP 1.5E9")
    inst.write("CALC1:MARK:FUNC:DOM:STAR 1E9;:CALC1:MARK:FUNC:DOM:STOP 1.4E9")
    inst.write("SENS1:FREQ:STAR 1.2E9;:SENS1:FREQ:STOP 2E9")
    check("range start pulled in", near(float(inst.query("CALC1:MARK:FUNC:DOM:STAR?")), 1.2e9))
    check("range stop kept", near(float(inst.query("CALC1:MARK:FUNC:DOM:STOP?")), 1.4e9))
    inst.write("SENS1:FREQ:STAR 0.5E9;:SENS1:FREQ:STOP 1.5E9")
    no_error(inst, "sweep changes")


def relative_readouts(inst):
    """With the reference marker on, the other markers read their stimulus
    and value as differences to it; the reference marker reads absolute."""
    inst.write("CALC1:PAR1:DEF S21;:CALC1:FORM MLOG;:CALC1:CORR:EDEL:TIME 0")
    sweep(inst)
    x, y = trace(inst)
    inst.write("CALC1:MARK1:X 0.9975E9;:CALC1:MARK2:X 0.7E9;:CALC1:MARK:REF ON;:CALC1:MARK16:X 1.05E9")
    ref = float(np.interp(1.05e9, x, y))
    check("reference: absolute X", near(float(inst.query("CALC1:MARK16:X?")), 1.05e9))
    check("reference: absolute Y", near(floats(inst.query("CALC1:MARK16:Y?"))[0], ref, 1e-9))
    for n, at in ((1, 0.9975e9), (2, 0.7e9)):
        check(f"marker {n}: X from the reference", near(float(inst.query(f"CALC1:MARK{n}:X?")), at - 1.05e9))
        got = floats(inst.query(f"CALC1:MARK{n}:Y?"))[0]
        want = float(np.interp(at, x, y)) - ref
        check(f"marker {n}: Y from the reference", near(got, want, 1e-9), f"{got} vs {want}")
    inst.write("CALC1:MARK:REF OFF;:CALC1:MARK2 OFF")
    no_error(inst, "relative readouts")


def main():
    rm = pyvisa.ResourceManager("@py")
    inst = open_socket(rm)
    inst.write(f"SENS1:FREQ:STAR 0.5E9;:SENS1:FREQ:STOP 1.5E9;:SENS1:SWE:POIN {POINTS};:TRIG:SOUR BUS")
    x, y = peak_searches(inst)
    target_searches(inst, x, y)
    tracking(inst)
    notch(inst)
    ranges(inst)
    marker_to(inst)
    coupling(inst)
    converted(inst)
    chart_bandwidth(inst)
    coupled_tracking(inst)
    sweep_changes(inst)
    relative_readouts(inst)
    inst.close()
    for f in failures:
        print("FAIL:", f)
    print("marker searches:", "ok" if not failures else f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
