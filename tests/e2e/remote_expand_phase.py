"""Expand Phase (CALC:FORM UPH) over pyvisa against a pure delay on the
simulator's bench: a lossless line between ports 1 and 3 behind ideal error
boxes, or an electrical delay on a thru that turns the phase the other way.
Each case's step per point is known in closed form; the expanded phase must be
the line's phase -360 f tau, reduced by whole turns at the first point, on
coarse sweeps (100 to 170 degrees a point, both signs) as on dense ones."""
import math
import sys

import pyvisa

from scpilink import bench, check, finish, no_error, one_channel

START = 1.01e9

# (points, stop, degrees a point): a line between ports 1 and 3 for a falling
# phase, an electrical delay on a thru for a rising one.
CASES = [
    (4, 3.81e9, -122.0),
    (11, 4.01e9, -144.0),
    (11, 4.01e9, -169.0),
    (11, 4.01e9, 108.0),
    (11, 4.01e9, 162.0),
    (21, 4.01e9, -100.0),
    (51, 2.01e9, -3.6),
    (21, 2.01e9, 3.6),
]


def step(what):
    print(what, file=sys.stderr, flush=True)


def floats(text):
    return [float(x) for x in text.split(",")]


def expected(freqs, tau):
    """The pure delay's phase, reduced by whole turns at the first point."""
    true = [-360.0 * f * tau for f in freqs]
    shift = true[0] - math.remainder(true[0], 360.0)
    return [p - shift for p in true]


def main():
    rm = pyvisa.ResourceManager("@py")
    for points, stop, degrees in CASES:
        df = (stop - START) / (points - 1)
        tau = -degrees / (360.0 * df)
        line, edelay = max(tau, 0.0), max(-tau, 0.0)
        tag = f"{points} points, {degrees:g} degrees a point"
        step(tag)
        bench(f"line 1 3 {line!r} 0")
        inst = one_channel(rm, START, stop, points)
        inst.write("CALC1:PAR1:DEF S31")
        inst.write("CALC1:FORM UPH")
        inst.write(f"CALC1:CORR:EDEL:TIME {edelay!r}")
        inst.write("INIT1")
        check(f"{tag}: *OPC? after INIT1", inst.query("*OPC?").strip() == "+1")
        freqs = floats(inst.query("SENS1:FREQ:DATA?"))
        fdat = floats(inst.query("CALC1:DATA:FDAT?"))[0::2]
        want = expected(freqs, tau)
        check(f"{tag}: point count", len(fdat) == points == len(freqs), f"{len(fdat)} {len(freqs)}")
        worst = max((abs(a - b) for a, b in zip(fdat, want)), default=math.inf)
        check(f"{tag}: expanded phase", worst < 0.01, f"got {fdat[:6]} want {want[:6]}")
        no_error(inst, tag)
        inst.write("CALC1:CORR:EDEL:TIME 0")
        inst.close()
    rm.close()


finish(main, "expanded phase of a pure delay ok")
