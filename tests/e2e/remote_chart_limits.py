"""The limit and ripple tests of a trace shown in a Smith or polar chart, as a
production script checks them: each format tests the value it reads out (the
magnitude in dB of a log chart, the resistance of R+jX, ...). numpy computes
those values from the complex data read back in the Re/Im chart; limits set
around them must fail exactly the points outside, and two ripple bands just
above and just below the peak-to-peak of the same values must pass and fail."""
import sys

import numpy as np
import pyvisa
from scpilink import check, failures, no_error, open_socket, sweep

Z0 = 50.0


def floats(text):
    return np.array([float(x) for x in text.split(",")])


def readouts(z):
    """The first value each chart format reads out of the points z."""
    impedance = Z0 * (1 + z) / (1 - z)
    return {
        "SLOG": 20 * np.log10(abs(z)),
        "SLIN": abs(z),
        "SCOM": z.real,
        "SMIT": impedance.real,
        "SADM": (1 / impedance).real,
        "PLOG": 20 * np.log10(abs(z)),
        "PLIN": abs(z),
        "POL": z.real,
    }


def main():
    rm = pyvisa.ResourceManager("@py")
    inst = open_socket(rm)
    inst.write("SENS1:FREQ:STAR 1E9;:SENS1:FREQ:STOP 2E9;:SENS1:SWE:POIN 201")
    inst.write("CALC1:PAR1:DEF S21;:CALC1:FORM SCOM;:TRIG:SOUR BUS")
    sweep(inst)
    stim = floats(inst.query("SENS1:FREQ:DATA?"))
    data = floats(inst.query("CALC1:DATA:FDAT?"))
    z = data[0::2] + 1j * data[1::2]
    # The band lies between points: its first and last points are the same
    # whether the last point at or below its stop counts or not.
    band = (stim > 1.3025e9) & (stim < 1.6975e9)
    inst.write("CALC1:LIM ON;:CALC1:RLIM ON")
    for fmt, value in readouts(z).items():
        inst.write("CALC1:FORM " + fmt)
        sweep(inst)
        shown = floats(inst.query("CALC1:DATA:FDAT?"))[0::2]
        check(f"{fmt}: read out as numpy has it", np.allclose(shown, value, rtol=1e-6, atol=1e-9),
              np.max(abs(shown - value)))
        order = np.sort(value)
        lower = (order[60] + order[61]) / 2
        upper = (order[160] + order[161]) / 2
        inst.write("CALC1:LIM:DATA 2,1,1E9,2E9,%r,%r,2,1E9,2E9,%r,%r" % (upper, upper, lower, lower))
        inside = value[band]
        ripple = inside.max() - inside.min()
        inst.write("CALC1:RLIM:DATA 0")
        inst.write("CALC1:RLIM:DATA 2,1,1.3025E9,1.6975E9,%r,1,1.3025E9,1.6975E9,%r"
                   % (ripple * 1.01 + 1e-9, ripple * 0.99))
        sweep(inst)
        want = (value >= upper) | (value <= lower)
        report = inst.query("CALC1:LIM:REP?").strip()
        got = floats(report) if report != "+0" else np.array([])
        check(f"{fmt}: limit verdict", inst.query("CALC1:LIM:FAIL?").strip() == "1")
        check(f"{fmt}: failing points", len(got) == want.sum() and np.allclose(got, stim[want]),
              f"{len(got)} want {want.sum()}")
        flags = floats(inst.query("CALC1:RLIM:REP?"))[3::3]
        check(f"{fmt}: ripple {ripple:.5g} passes a limit above it, fails one below", list(flags) == [0, 1],
              flags)
        check(f"{fmt}: ripple verdict", inst.query("CALC1:RLIM:FAIL?").strip() == "1")
        no_error(inst, fmt)
    inst.write("CALC1:LIM OFF;:CALC1:RLIM OFF;:CALC1:FORM MLOG")
    no_error(inst, "end")
    inst.close()
    if failures:
        print("\n".join(failures), file=sys.stderr)
        sys.exit(1)
    print("chart limits over SCPI: ok")


main()
