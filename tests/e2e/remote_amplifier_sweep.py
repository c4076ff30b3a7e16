"""An amplifier in compression measured over SCPI as a test engineer does it:
a power sweep at 1 GHz of the simulator's amplifier (behind ideal error
boxes, without noise), its gain and the output power at the test receiver of
port 2 against the amplifier's closed form, the marker's target search for
the input level where the gain has fallen 1 dB below the small-signal gain
(from either end of the power axis), and a lower limit line at that gain in
dB over the power axis, whose failing points are those the closed form puts
below it."""
import math
import os

from scpilink import check, finish, no_error, open_socket, sweep, values

CW = 1e9
START, STOP, POINTS = -30.0, 5.0, 41
P1DB = float(os.environ.get("ORVIX_TEST_AMPLIFIER", "-8"))


def gain_db(level):
    """The simulator's amplifier (sim/amplifier.cpp): a smooth limiter of
    order 2, 15 dB small-signal gain, its 1 dB point at P1DB at 1 GHz."""
    p = 2.0

    def drop_point(db):
        return (10 ** (2 * p * db / 20) - 1) ** (1 / (2 * p))

    x = drop_point(1.0) * 10 ** ((level - P1DB) / 20)
    return 15.0 - 20.0 / (2 * p) * math.log10(1 + x ** (2 * p))


def crossing(levels, gains, target):
    """The falling crossing of target by the gains, on the line between the
    two points around it, as a marker search interpolates."""
    for k in range(1, len(levels)):
        if gains[k - 1] > target >= gains[k]:
            a, b = gains[k - 1], gains[k]
            return levels[k - 1] + (levels[k] - levels[k - 1]) * (a - target) / (a - b)
    return None


def main():
    import pyvisa

    inst = open_socket(pyvisa.ResourceManager("@py"))
    inst.write("TRIG:SOUR BUS;:CALC1:PAR:COUN 1;:CALC1:PAR1:DEF S21;:CALC1:FORM MLOG")
    inst.write(f"SENS1:SWE:POIN {POINTS};:SENS1:FREQ {CW!r};:SOUR1:POW:STAR {START!r};"
               f":SOUR1:POW:STOP {STOP!r};:SENS1:SWE:TYPE POW")
    sweep(inst)
    levels = values(inst, "CALC1:DATA:XAX?")
    want = [START + k * (STOP - START) / (POINTS - 1) for k in range(POINTS)]
    check("power axis", len(levels) == POINTS and max(abs(a - b) for a, b in zip(levels, want)) < 1e-9, levels)
    gains = values(inst, "CALC1:DATA:FDAT?")[0::2]
    worst = max(abs(g - gain_db(p)) for g, p in zip(gains, levels))
    check("gain against the closed form", worst < 1e-4, f"{worst} dB off")
    no_error(inst, "gain")

    # The target search: the level 1 dB below the gain at the lowest drive.
    target = gains[0] - 1.0
    expected = crossing(levels, [gain_db(p) for p in levels], target)
    check("the closed form crosses the target", expected is not None and START < expected < STOP, expected)
    for origin in (START, STOP, (START + STOP) / 2):
        inst.write(f"CALC1:MARK1 ON;:CALC1:MARK1:X {origin!r};:CALC1:MARK1:FUNC:TYPE TARG;"
                   f":CALC1:MARK1:FUNC:TTR BOTH;:CALC1:MARK1:FUNC:TARG {target!r};:CALC1:MARK1:FUNC:EXEC")
        x = values(inst, "CALC1:MARK1:X?")[0]
        y = values(inst, "CALC1:MARK1:Y?")[0]
        check(f"target search from {origin} dBm: level", abs(x - expected) < 1e-3, f"{x} dBm, not {expected}")
        check(f"target search from {origin} dBm: gain", abs(y - target) < 1e-4, f"{y} dB, not {target}")
    no_error(inst, "target search")

    # A lower limit at the target gain over the whole power axis.
    inst.write(f"CALC1:LIM:DATA 1,2,{START!r},{STOP!r},{target!r},{target!r};:CALC1:LIM ON")
    sweep(inst)
    failing = [p for p in levels if gain_db(p) < target - 1e-6]
    check("limit verdict", inst.query("CALC1:LIM:FAIL?").strip() == "1")
    report = values(inst, "CALC1:LIM:REP?")
    check("failing levels", len(report) == len(failing) and all(abs(a - b) < 1e-9 for a, b in zip(report, failing)),
          f"{report} vs {failing}")
    inst.write("CALC1:LIM OFF")

    # The test receiver of port 2 reads the output power: drive plus gain.
    inst.write("CALC1:PAR1:DEF B(1)")
    sweep(inst)
    out = values(inst, "CALC1:DATA:FDAT?")[0::2]
    worst = max(abs(b - (p + gain_db(p))) for b, p in zip(out, levels))
    check("output power against the closed form", worst < 1e-4, f"{worst} dB off")
    no_error(inst, "output power")
    inst.close()


finish(main, "power sweep of an amplifier in compression over SCPI: ok")
