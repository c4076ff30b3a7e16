"""A calibration kept through changes of the set-up, over SCPI on the raw
socket. "terms" (ideal error boxes, so the uncorrected sweep is the raw
one): a full two-port calibration loaded term by term at 21 points from 1 to
3 GHz, with terms that turn with frequency, then more points on a narrower
range, another IF bandwidth and power, a logarithmic sweep, a segment table
with a repeated frequency at a join, a power sweep at a CW frequency between
two calibration points and the calibrated sweep again: every corrected
parameter is the closed form of the raw one with the terms interpolated in
numpy (magnitude and phase, the short way round), and so is every term read
back; the state saved with the calibration and recalled after a preset, and
the channel recalled into channel 2, give the terms back byte for byte, and
channel 2 interpolates them on a stimulus of its own; terms loaded in a power
sweep, one set per power, correct each point with its own. "standards" (the
simulator's error boxes, standards at the bench): a mechanical full
two-port, response open and thru and one-path two-port calibration read as
the device through the same changes; a range beyond the calibrated one
switches the correction off and keeps the calibration; the calibration type
of every parameter after each."""
import os
import sys

import numpy as np
import pyvisa

import boxmodel as bm
from dut import device_at, read_dut
from scpilink import bench, check, complex_values, finish, no_error, open_socket, sdata, standard, step

START, STOP, POINTS = 1e9, 3e9, 21
PAIRS = ((1, 1), (2, 1), (1, 2), (2, 2))
NAMES = [f"S{r}{s}" for r, s in PAIRS]
CAL_SWEEP = f"SENS1:SWE:TYPE LIN;:SENS1:SWE:POIN {POINTS};:SENS1:FREQ:STAR {START:g};:SENS1:FREQ:STOP {STOP:g}"
CW = 2.05e9
# (what, commands, the frequencies the sweep is measured at when they are not
# its stimulus)
CHANGES = (
    ("33 points on a narrower range", "SENS1:SWE:POIN 33;:SENS1:FREQ:STAR 1.13e9;:SENS1:FREQ:STOP 2.87e9", None),
    ("IF bandwidth and power", "SENS1:BAND 1e3;:SOUR1:POW -5", None),
    ("logarithmic", "SENS1:SWE:TYPE LOG", None),
    ("segments joined at 1.5 GHz",
     "SENS1:SEGM:DATA 6,0,0,0,0,0,0,3,1.05E9,1.5E9,10,1.5E9,2.0E9,7,2.35E9,2.95E9,5;:SENS1:SWE:TYPE SEGM", None),
    ("power sweep", f"SENS1:SWE:TYPE POW;:SOUR1:POW:STAR -20;:SOUR1:POW:STOP 0;:SENS1:FREQ:FIX {CW:g}", CW),
    ("the calibrated sweep", CAL_SWEEP + ";:SENS1:BAND 70e3;:SOUR1:POW 0", None),
)


def q(inst, text):
    return inst.query(text).strip()


def stimulus(inst, ch=1):
    return np.array([float(x) for x in q(inst, f"SENS{ch}:FREQ:DATA?").split(",")])


def frequencies(inst, at):
    x = stimulus(inst)
    return x if at is None else np.full(len(x), at)


def interpolated(fc, values, x):
    """values (at the calibration frequencies fc) at x: magnitude and phase
    linear between the two neighbours, the phase the short way round; the
    end values outside."""
    out = []
    for f in x:
        hi = int(np.searchsorted(fc, f))
        if hi == 0 or hi == len(fc) or fc[hi] == f:
            out.append(values[min(hi, len(fc) - 1)])
            continue
        t = (f - fc[hi - 1]) / (fc[hi] - fc[hi - 1])
        a, b = values[hi - 1], values[hi]
        pa, pb = np.angle(a), np.angle(b)
        pb += -2 * np.pi if pb - pa > np.pi else 2 * np.pi if pb - pa < -np.pi else 0
        out.append((abs(a) + (abs(b) - abs(a)) * t) * np.exp(1j * (pa + (pb - pa) * t)))
    return np.array(out)


def cal_types(inst):
    out = []
    for n in NAMES:
        inst.write(f"CALC1:PAR1:DEF {n}")
        out.append(q(inst, "SENS1:CORR:TYPE1?"))
    return out


def change(inst, what, commands):
    step(what)
    inst.write(commands)
    check(f"{what}: *OPC?", q(inst, "*OPC?") == "+1")
    no_error(inst, what)


def real_term(inst, ch, key):
    inst.write("FORM:DATA REAL;:FORM:BORD NORM")
    raw = inst.query_binary_values("SENS%d:CORR:COEF:DATA? %s,%d,%d" % ((ch,) + key), datatype="B")
    inst.write("FORM:DATA ASC")
    return bytes(raw)


# --- terms ---------------------------------------------------------------

def synthetic_terms(fc):
    w = 2 * np.pi * np.asarray(fc)
    t = {}
    for p in (1, 2):
        t[("ED", p, p)] = 0.03 * np.exp(1j * (0.5 * p + w * 0.2e-9))
        t[("ES", p, p)] = 0.06 * np.exp(-1j * (0.3 * p + w * 0.3e-9))
        t[("ER", p, p)] = 0.9 * np.exp(-1j * w * 1e-9 * p)
    for r, s in ((2, 1), (1, 2)):
        t[("EX", r, s)] = 1e-3 * np.exp(1j * w * 0.1e-9 * r)
        t[("EL", r, s)] = 0.05 * np.exp(-1j * (w * 0.25e-9 + r))
        t[("ET", r, s)] = 0.85 * np.exp(-1j * w * 1.5e-9)
    return {k: v.astype(np.complex64) for k, v in t.items()}


def closed_form(raw, t):
    """S = A (I + C)^-1 per point, A the raw matrix less the directivities
    and isolations over the trackings, C the matches times A."""
    out = {k: np.zeros(len(raw[(1, 1)]), complex) for k in PAIRS}
    for k in range(len(out[(1, 1)])):
        A = np.zeros((2, 2), complex)
        C = np.zeros((2, 2), complex)
        for r, s in PAIRS:
            lead, track, match = ("ED", "ER", "ES") if r == s else ("EX", "ET", "EL")
            A[r - 1, s - 1] = (raw[(r, s)][k] - t[(lead, r, s)][k]) / t[(track, r, s)][k]
            C[r - 1, s - 1] = t[(match, r, s)][k] * A[r - 1, s - 1]
        S = A @ np.linalg.inv(np.eye(2) + C)
        for r, s in PAIRS:
            out[(r, s)][k] = S[r - 1, s - 1]
    return out


def matches_interpolation(inst, what, fc, stored, at):
    x = frequencies(inst, at)
    t = {k: interpolated(fc, v, x) for k, v in stored.items()}
    inst.write("SENS1:CORR:STAT OFF")
    raw = {k: np.array(sdata(inst, n)) for k, n in zip(PAIRS, NAMES)}
    inst.write("SENS1:CORR:STAT ON")
    got = {k: np.array(sdata(inst, n)) for k, n in zip(PAIRS, NAMES)}
    want = closed_form(raw, t)
    worst = max(float(np.max(abs(got[k] - want[k]))) for k in PAIRS)
    step(f"{what}: {len(x)} points, worst {worst:.3g}")
    check(f"{what}: corrected as the interpolated terms say", worst < 1e-6, f"{worst:.3g}")
    for key in (("ET", 2, 1), ("EL", 1, 2), ("ES", 2, 2), ("ED", 1, 1)):
        v = complex_values(inst, "SENS1:CORR:COEF:DATA? %s,%d,%d" % key)
        e = float(np.max(abs(v - t[key]))) if len(v) == len(x) else float("inf")
        check(f"{what}: {key} read back interpolated", e < 1e-6, f"{e:.3g} over {len(v)} values")
    types = cal_types(inst)
    check(f"{what}: calibration types", types == ["SOLT2,1,2,0,0"] * 4, str(types))


def terms(inst):
    change(inst, "the calibrated sweep", CAL_SWEEP + ";:CALC1:PAR:COUN 1")
    fc = stimulus(inst)
    inst.write("SENS1:CORR:COEF:METH:SOLT2 1,2")
    for (name, i, j), v in synthetic_terms(fc).items():
        values = ",".join(f"{float(z.real)!r},{float(z.imag)!r}" for z in v)
        inst.write(f"SENS1:CORR:COEF:DATA {name},{i},{j},{values}")
    inst.write("SENS1:CORR:COEF:SAVE")
    no_error(inst, "the terms installed")
    # The set holds them smoothed; these are the terms it interpolates.
    stored = {k: complex_values(inst, "SENS1:CORR:COEF:DATA? %s,%d,%d" % k) for k in synthetic_terms(fc)}
    bench("dut")
    for what, commands, at in CHANGES:
        change(inst, what, commands)
        matches_interpolation(inst, what, fc, stored, at)

    saved = {k: real_term(inst, 1, k) for k in (("ET", 2, 1), ("ES", 1, 1))}
    check("saved with the calibration", q(inst, "MMEM:STOR:STYP?") == "CSTate")
    change(inst, "the state stored", 'MMEM:STOR:STAT "State/setup.sta";:MMEM:STOR:CHAN C')
    change(inst, "a preset", "SYST:PRES")
    check("no calibration after the preset", cal_types(inst) == ["NONE,0,0,0,0"] * 4, str(cal_types(inst)))
    change(inst, "another stimulus", "SENS1:SWE:POIN 51;:SENS1:FREQ:STAR 2e9")
    change(inst, "the state recalled", 'MMEM:LOAD:STAT "State/setup.sta"')
    for k, b in saved.items():
        check(f"{k} recalled byte for byte", real_term(inst, 1, k) == b)
    change(inst, "41 points", "SENS1:SWE:POIN 41;:SENS1:FREQ:STAR 1.01e9;:SENS1:FREQ:STOP 2.97e9")
    matches_interpolation(inst, "recalled, 41 points on another range", fc, stored, None)

    change(inst, "channel 2 shown with points of its own", 'DISP:SPL "D12";:DISP:WIND2:ACT;:SENS2:SWE:POIN 11')
    change(inst, "the channel recalled into channel 2", "MMEM:LOAD:CHAN C")
    check("channel 2 points", q(inst, "SENS2:SWE:POIN?") == str(POINTS), q(inst, "SENS2:SWE:POIN?"))
    check("channel 2 corrects", q(inst, "SENS2:CORR:STAT?") == "1")
    check("channel 2 type", q(inst, "SENS2:CORR:TYPE1?") == "SOLT2,1,2,0,0", q(inst, "SENS2:CORR:TYPE1?"))
    for k, b in saved.items():
        check(f"channel 2: {k} byte for byte", real_term(inst, 2, k) == b)
    change(inst, "channel 2: 29 points", "SENS2:SWE:POIN 29;:SENS2:FREQ:STAR 1.3e9")
    x = stimulus(inst, 2)
    v = complex_values(inst, "SENS2:CORR:COEF:DATA? ET,2,1")
    e = float(np.max(abs(v - interpolated(fc, stored[("ET", 2, 1)], x)))) if len(v) == len(x) else float("inf")
    check("channel 2: ET21 interpolated on its own stimulus", e < 1e-6, f"{e:.3g}")
    power_terms(inst)


def power_terms(inst):
    """A one-port calibration loaded in a power sweep, one set of terms per
    power: each point is corrected with its own power's terms."""
    change(inst, "a power sweep", f"SENS2:SWE:TYPE POW;:SOUR2:POW:STAR -20;:SOUR2:POW:STOP 0;:SENS2:FREQ:FIX {CW:g}"
           f";:SENS2:SWE:POIN {POINTS}")
    k = np.arange(POINTS)
    loaded = {"ED": 0.03 * np.exp(0.2j * k), "ES": 0.05 * np.exp(-0.3j * k),
              "ER": (0.8 + 0.01 * k) * np.exp(-0.15j * k)}
    inst.write("SENS2:CORR:COEF:METH:SOLT1 1")
    for name, v in loaded.items():
        values = ",".join(f"{float(z.real)!r},{float(z.imag)!r}" for z in v.astype(np.complex64))
        inst.write(f"SENS2:CORR:COEF:DATA {name},1,1,{values}")
    inst.write("SENS2:CORR:COEF:SAVE")
    no_error(inst, "the power sweep's terms installed")
    t = {n: complex_values(inst, f"SENS2:CORR:COEF:DATA? {n},1,1") for n in loaded}
    inst.write("CALC2:PAR1:DEF S11")

    def s11():
        inst.write("INIT2")
        check("*OPC? after INIT2", q(inst, "*OPC?") == "+1")
        return complex_values(inst, "CALC2:DATA:SDAT?")

    inst.write("SENS2:CORR:STAT OFF")
    raw = s11()
    inst.write("SENS2:CORR:STAT ON")
    got = s11()
    want = (raw - t["ED"]) / (t["ER"] + t["ES"] * (raw - t["ED"]))
    e = float(np.max(abs(got - want))) if len(got) == len(want) else float("inf")
    step(f"power sweep: worst {e:.3g}")
    check("power sweep: each point corrected with its own power's terms", e < 1e-6, f"{e:.3g}")


# --- standards ------------------------------------------------------------

DUT = read_dut(os.path.join(os.path.dirname(os.path.abspath(__file__)), "dut_twoport.s2p"))


def device(name, x):
    return np.array([device_at(DUT, name, f) for f in x])


def input_reflection(x, port=1, other=2):
    """The device's reflection at `port` with `other` ended in its box's
    load match, as a one-port correction of `port` alone reads it."""
    out = []
    for f in x:
        s = lambda n: device_at(DUT, n, f)
        m = bm.load_match(bm.box(other, f))
        out.append(s(f"S{port}{port}") + s(f"S{port}{other}") * s(f"S{other}{port}") * m /
                   (1 - s(f"S{other}{other}") * m))
    return np.array(out)


def reads_as(inst, what, oracles, limit, at=None):
    x = frequencies(inst, at)
    for name, oracle in oracles.items():
        got = np.array(sdata(inst, name))
        e = float(np.max(abs(got - oracle(x)))) if len(got) == len(x) else float("inf")
        step(f"{what}: {name} worst {e:.3g}")
        check(f"{what}: {name} reads as the device", e < limit, f"{e:.3g} (limit {limit:g})")


def measure(inst, method, standards):
    inst.write(f"SENS1:CORR:COLL:METH:{method}")
    for command, connect in standards:
        standard(inst, f"SENS1:CORR:COLL:{command}", connect)
    bench("dut")
    inst.write("SENS1:CORR:COLL:SAVE")
    no_error(inst, f"{method}: Save")


def through_changes(inst, what, oracles, types, calibrated=1e-3, changed=1e-2):
    """The calibration reads as the device on its own sweep (within
    `calibrated`, unless None) and after each change (within `changed`),
    correction on and the types the same throughout."""
    check(f"{what}: calibration types", cal_types(inst) == types, str(cal_types(inst)))
    for change_what, commands, at in CHANGES:
        change(inst, change_what, commands)
        on_own_sweep = change_what == "the calibrated sweep"
        if not on_own_sweep or calibrated is not None:
            reads_as(inst, f"{what}, {change_what}", oracles, calibrated if on_own_sweep else changed, at)
        check(f"{what}, {change_what}: correction on", q(inst, "SENS1:CORR:STAT?") == "1")
        check(f"{what}, {change_what}: types", cal_types(inst) == types, str(cal_types(inst)))


def standards(inst):
    change(inst, "the calibrated sweep", CAL_SWEEP + ";:CALC1:PAR:COUN 1")
    reflections = lambda p: [(f"OPEN {p}", f"open {p}"), (f"SHOR {p}", f"short {p}"), (f"LOAD {p}", f"load {p}")]
    measure(inst, "SOLT2 12", reflections(1) + reflections(2) +
            [("THRU 12", "thru 1 2"), ("THRU 2,1", "thru 1 2")])
    full = {n: (lambda x, n=n: device(n, x)) for n in NAMES}
    through_changes(inst, "full two-port", full, ["SOLT2,1,2,0,0"] * 4)

    # Beyond the calibrated range the correction goes off and the
    # calibration stays; on the calibrated range it corrects again.
    change(inst, "a start below the calibration", "SENS1:FREQ:STAR 0.5e9")
    check("beyond: correction off", q(inst, "SENS1:CORR:STAT?") == "0")
    check("beyond: the calibration kept", cal_types(inst) == ["SOLT2,1,2,0,0"] * 4, str(cal_types(inst)))
    change(inst, "the calibrated range again", "SENS1:FREQ:STAR 1e9")
    check("back: correction on", q(inst, "SENS1:CORR:STAT?") == "1")
    reads_as(inst, "back on the calibrated range", full, 1e-3)
    change(inst, "correction off", "SENS1:CORR:STAT OFF")
    off = np.array(sdata(inst, "S21"))
    check("correction off: S21 uncorrected", float(np.max(abs(off - device("S21", stimulus(inst))))) > 1e-2)
    change(inst, "correction on", "SENS1:CORR:STAT ON")
    reads_as(inst, "correction on again", full, 1e-3)

    change(inst, "the state stored", 'MMEM:STOR:STAT "State/standards.sta"')
    change(inst, "a preset", "SYST:PRES;:SENS1:SWE:POIN 51")
    change(inst, "the state recalled", 'MMEM:LOAD:STAT "State/standards.sta"')
    through_changes(inst, "full two-port", full, ["SOLT2,1,2,0,0"] * 4)

    # The response open on port 1: on a changed stimulus the factory
    # correction takes port 1's box out of the readings first.
    change(inst, "the calibration cleared", "SENS1:CORR:CLE")
    measure(inst, "OPEN 1", [("OPEN 1", "open 1")])
    # On its own sweep the readings are taken as they are, port 1's
    # directivity in them.
    through_changes(inst, "response open", {"S11": input_reflection},
                    ["RESPO,1,0,0,0", "NONE,0,0,0,0", "NONE,0,0,0,0", "NONE,0,0,0,0"], calibrated=None)
    measure(inst, "THRU 21", [("THRU 21", "thru 1 2")])
    check("response thru: types", cal_types(inst) == ["RESPO,1,0,0,0", "RESPT,2,1,0,0", "NONE,0,0,0,0",
                                                      "NONE,0,0,0,0"], str(cal_types(inst)))
    measure(inst, "ERES 21", reflections(1) + [("THRU 21", "thru 1 2")])
    through_changes(inst, "one path", {"S11": input_reflection}, ["NONE,0,0,0,0"] * 4)


def main():
    rm = pyvisa.ResourceManager("@py")
    inst = open_socket(rm)
    {"terms": terms, "standards": standards}[sys.argv[1]](inst)
    inst.close()


finish(main, "calibration through set-up changes: ok")
