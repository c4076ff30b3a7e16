"""The limit and ripple tests of a power sweep, a CW time sweep and a segment
sweep over SCPI, as a production script runs them: a sloped upper line over
three quarters of the sweep and two ripple bands over all of it, one
sweep, then the verdicts, the failing points and the band report against
numpy on the data of that sweep. The receiver noise makes the points of
the CW sweep differ from one another, so that its ripple is that of the
noise."""
import numpy as np
import pyvisa
from scpilink import check, finish, no_error, open_socket, sweep, values

CW = 1.45e9
SET_UPS = {
    "power": f"SENS1:SWE:POIN 21;:SENS1:FREQ {CW!r};:SOUR1:POW:STAR -20;:SOUR1:POW:STOP 0;:SENS1:SWE:TYPE POW",
    "CW": f"SENS1:SWE:TYPE LIN;:SENS1:SWE:POIN 21;:SENS1:FREQ:STAR {CW!r};:SENS1:FREQ:STOP {CW!r}",
    # Two segments that meet at the CW frequency: the join is measured twice.
    "segment": "SENS1:SEGM:DATA 6,0,0,1,0,0,0,2,1.40E9,1.45E9,11,-5,1.45E9,1.50E9,11,-5;:SENS1:SWE:TYPE SEGM",
}
TIGHT, LOOSE = 1e-4, 100.0  # ripple limits (dB) that the noise exceeds and stays within


def main():
    rm = pyvisa.ResourceManager("@py")
    inst = open_socket(rm)
    inst.write("TRIG:SOUR BUS;:CALC1:PAR1:DEF S21;:CALC1:FORM MLOG")
    for name, set_up in SET_UPS.items():
        inst.write(set_up)
        sweep(inst)
        stim = values(inst, "SENS1:FREQ:DATA?")
        # The x range the table covers: the sweep's own, or one around the
        # CW frequency for the sweep of no span.
        lo, hi = (stim[0], stim[-1]) if stim[0] != stim[-1] else (CW - 1e6, CW + 0.5e6)
        middle = float(np.median(values(inst, "CALC1:DATA:FDAT?")[0::2]))
        a, b = lo, lo + 0.75 * (hi - lo)
        ra, rb = middle + 0.05, middle - 0.05
        inst.write(f"CALC1:LIM:DATA 1,1,{a!r},{b!r},{ra!r},{rb!r};:CALC1:LIM ON")
        inst.write(f"CALC1:RLIM:DATA 0;:CALC1:RLIM:DATA 2,1,{lo!r},{hi!r},{TIGHT!r},1,{lo!r},{hi!r},{LOOSE!r}")
        inst.write("CALC1:RLIM ON")
        sweep(inst)
        data = values(inst, "CALC1:DATA:FDAT?")[0::2]

        # The upper line as the test takes it at each point it covers; a
        # point on or above it fails.
        covered = (stim >= a) & (stim <= b)
        line = (stim - a) * rb / (b - a) + (b - stim) * ra / (b - a)
        failing = covered & (data >= line)
        check(f"{name}: some points fail", failing.any(), data)
        verdict = inst.query("CALC1:LIM:FAIL?").strip()
        check(f"{name}: limit verdict", verdict == ("1" if failing.any() else "0"), verdict)
        check(f"{name}: failing count", int(inst.query("CALC1:LIM:REP:POIN?")) == failing.sum(),
              f"{inst.query('CALC1:LIM:REP:POIN?').strip()} vs {failing.sum()}")
        reported = values(inst, "CALC1:LIM:REP?") if failing.any() else np.array([])
        check(f"{name}: failing points",
              len(reported) == failing.sum() and np.allclose(reported, stim[failing], rtol=1e-10, atol=1e-9),
              f"{reported} vs {stim[failing]}")

        # Both bands hold every point: the tight one fails on the noise, the
        # loose one passes.
        ripple = data.max() - data.min()
        check(f"{name}: the data has a ripple", ripple > TIGHT, ripple)
        verdict = inst.query("CALC1:RLIM:FAIL?").strip()
        check(f"{name}: ripple verdict", verdict == "1", f"{verdict}, ripple {ripple}")
        report = values(inst, "CALC1:RLIM:REP?")
        check(f"{name}: band report", np.array_equal(report, [2, 1, TIGHT, 1, 1, LOOSE, 0]), report)
        inst.write("CALC1:LIM OFF;:CALC1:RLIM OFF")
        no_error(inst, name)
    inst.close()


finish(main, "limit and ripple tests of power, CW and segment sweeps over SCPI: ok")
