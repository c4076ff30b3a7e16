"""A held channel under the bus trigger, as a test script drives it over the
raw socket and over VXI-11: the simulator's band-pass filter (behind ideal
error boxes, without noise) on four traces. A trigger with the channel on
hold sweeps nothing and says so; a stimulus setting changed meanwhile is
the next sweep's (INIT1, then the trigger): every point of it is measured,
each trace equal to the device file at every point of the new stimulus."""
import math
import os

from dut import device_at, read_dut
from scpilink import check, finish, on_both_links

PARAMETERS = ("S11", "S21", "S12", "S22")


def floats(text):
    return [float(v) for v in text.strip().split(",")]


def trace_db(link, trace):
    return floats(link.query(f"CALC1:TRAC{trace}:DATA:FDAT?"))[0::2]


def matches(got, want, tol_db):
    return len(got) == len(want) and all(abs(g - w) <= tol_db for g, w in zip(got, want))


def run(link, dut):
    tag = link.tag
    link.write("*CLS;:TRIG:SOUR BUS;:INIT1:CONT OFF;:SENS1:SWE:TYPE LIN;:SENS1:SWE:POIN 201")
    link.write("SENS1:FREQ:STAR 1E9;:SENS1:FREQ:STOP 2E9;:SENS1:BWID 70000;:SOUR1:POW 0")
    link.write("CALC1:PAR:COUN 4")
    for k, name in enumerate(PARAMETERS, 1):
        link.write(f"CALC1:PAR{k}:DEF {name};:CALC1:TRAC{k}:FORM MLOG")
    # One sweep of the set-up; a sweep the internal trigger had begun ends
    # before it. The channel holds after it.
    link.write("INIT1;:TRIG:SING")
    check(f"{tag} *OPC? after the set-up", link.query("*OPC?") == "+1")
    check(f"{tag} held", link.query("INIT1:CONT?") == "0")
    link.errors_empty("set-up")

    # Each change, then its check of the stimulus: the settings that reach
    # the sweep's set-up the same way.
    changes = (
        ("points", "SENS1:SWE:POIN 1601", lambda x: len(x) == 1601),
        ("points again", "SENS1:SWE:POIN 401", lambda x: len(x) == 401),
        ("stop", "SENS1:FREQ:STOP 2.1E9", lambda x: abs(x[-1] - 2.1e9) < 1),
        ("start", "SENS1:FREQ:STAR 1.2E9", lambda x: abs(x[0] - 1.2e9) < 1),
        ("log sweep", "SENS1:SWE:TYPE LOG",
         lambda x: abs(x[1] / (1.2e9 * 1.75 ** (1 / 400)) - 1) < 1e-5),
        ("IF bandwidth", "SENS1:SWE:TYPE LIN;:SENS1:BWID 10000", lambda x: len(x) == 401),
        ("power", "SOUR1:POW -10", lambda x: len(x) == 401),
    )
    for what, command, stimulus_ok in changes:
        before = [trace_db(link, t) for t in (1, 2)]
        link.write(command)
        # Held: the trigger finds nothing to sweep and is refused; operation
        # complete does not stand for a sweep, and the data stay as they were.
        link.write("TRIG:SING")
        check(f"{tag} {what}: *OPC? held", link.query("*OPC?") == "+1")
        reply = link.query("SYST:ERR?")
        check(f"{tag} {what}: trigger while held", reply.startswith("-211,"), reply)
        link.errors_empty(f"{what} held")
        after = [trace_db(link, t) for t in (1, 2)]
        check(f"{tag} {what}: held data unchanged",
              all(a[: len(b)] == b[: len(a)] for a, b in zip(after, before)))
        # The single sweep the trigger starts takes the changed setting.
        link.write("INIT1")
        link.write("TRIG:SING")
        check(f"{tag} {what}: *OPC? after the sweep", link.query("*OPC?") == "+1")
        link.errors_empty(f"{what} swept")
        check(f"{tag} {what}: held again", link.query("INIT1:CONT?") == "0")
        x = floats(link.query("SENS1:FREQ:DATA?"))
        check(f"{tag} {what}: stimulus", stimulus_ok(x), f"{len(x)} points, {x[:2]} .. {x[-1:]}")
        for k, name in enumerate(PARAMETERS, 1):
            got = trace_db(link, k)
            want = [20 * math.log10(abs(device_at(dut, name, f))) for f in x]
            worst = max((abs(g - w) for g, w in zip(got, want)), default=math.inf)
            # Within a thousandth of a dB of the device; a point never
            # measured would read exactly 0.
            check(f"{tag} {what}: {name} at every point", matches(got, want, 1e-3) and 0.0 not in got,
                  f"{len(got)} of {len(x)} points, {got.count(0.0)} zeros, worst {worst:.3g} dB")
    # Back to the set-up the other scripts expect.
    link.write("SENS1:SWE:POIN 201;:SENS1:FREQ:STAR 1E9;:SENS1:FREQ:STOP 2E9;:SENS1:BWID 70000;:SOUR1:POW 0")
    link.write("TRIG:SOUR INT;:INIT1:CONT ON")
    link.errors_empty("restored")


def main():
    on_both_links(run, read_dut(os.environ["ORVIX_TEST_DUT"]), timeout_ms=120000)


finish(main, "held channel under the bus trigger over SCPI: ok")
