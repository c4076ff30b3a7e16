"""The fixture simulator over SCPI: settings set with CALC:FSIM commands read
back with their queries; a device measured behind a fixture on port 1 reads
back as the device once the fixture's .s2p is de-embedded there; every
matching circuit type, a user network and the port impedance conversion on
top of the de-embedding read back as scikit-rf builds them from lumped
elements and the same measured data.

`remote_fixture.py --write DIR` writes the cascade the simulator serves
(DIR/behind.s2p) before the simulator starts."""
import cmath
import math
import os
import sys

import numpy
import pyvisa

numpy.complex = complex  # the packaged scikit-rf still names the removed alias
import skrf  # noqa: E402
from skrf.media import DefinedGammaZ0  # noqa: E402

from dut import device_at, read_dut
from scpilink import Link, BOTH_LINKS, open_socket

HERE = os.path.dirname(os.path.abspath(__file__))
POINTS, START, STOP = 51, 1e9, 3e9
FREQS = [START + i * (STOP - START) / (POINTS - 1) for i in range(POINTS)]
failures = []


def check(name, ok, detail=""):
    if not ok:
        failures.append(f"{name} {detail}")


def device(f):
    """[receive][source] of the known two-port."""
    d = read_dut(os.path.join(HERE, "dut_twoport.s2p"))
    return numpy.array([[device_at(d, "S11", f), device_at(d, "S12", f)],
                        [device_at(d, "S21", f), device_at(d, "S22", f)]])


def fixture(f):
    t = 2e-10 * f
    return numpy.array([[complex(0.08, -0.03) * cmath.exp(-1j * t), 0.93 * cmath.exp(-1j * (t + 0.2))],
                        [0.91 * cmath.exp(-1j * t), complex(-0.05, 0.04)]])


def to_t(s):
    det = s[0, 0] * s[1, 1] - s[0, 1] * s[1, 0]
    return numpy.array([[-det, s[0, 0]], [-s[1, 1], 1]]) / s[1, 0]


def from_t(t):
    det = t[0, 0] * t[1, 1] - t[0, 1] * t[1, 0]
    return numpy.array([[t[0, 1], det], [1, -t[1, 0]]]) / t[1, 1]


def behind(f):
    return from_t(to_t(fixture(f)) @ to_t(device(f)))


def write_s2p(path, at, form="RI"):
    """RI, or MA with the angles in degrees."""
    pair = (lambda v: "%.17g %.17g" % (v.real, v.imag)) if form == "RI" else \
        (lambda v: "%.17g %.17g" % (abs(v), math.degrees(cmath.phase(v))))
    with open(path, "w") as out:
        out.write(f"! written by the test\n# Hz S {form} R 50\n")
        for f in FREQS:
            s = at(f)
            values = [s[0, 0], s[1, 0], s[0, 1], s[1, 1]]
            out.write("%.17g " % f + " ".join(pair(v) for v in values) + "\n")


def networks(s):
    """A scikit-rf network of [point][receive][source] data on FREQS."""
    return skrf.Network(frequency=skrf.Frequency.from_f(numpy.array(FREQS), unit="hz"), s=numpy.asarray(s), z0=50)


# The instrument's angular frequency per hertz: the lumped elements are
# built by scikit-rf at the frequencies whose 2 pi f gives the same omega.
OMEGA = 6.2831852
MEDIA = DefinedGammaZ0(skrf.Frequency.from_f(numpy.array(FREQS) * OMEGA / (2 * math.pi), unit="hz"), z0=50)


def lumped(kind, v):
    """The circuit of a type keyword from the element values v (C, G, L, R,
    C2, G2, L2, R2), port 1 at the analyzer: a series L with R in series, a
    shunt C with G in parallel, a series C with G in parallel, a shunt L with
    R in series."""
    omega = 2 * math.pi * MEDIA.frequency.f

    def series_l(r, l):
        return MEDIA.resistor(r) ** MEDIA.inductor(l)

    def shunt_c(c, g):
        return MEDIA.shunt_capacitor(c) ** MEDIA.shunt(MEDIA.load((1 / g - 50) / (1 / g + 50)))

    def series_c(c, g):
        return MEDIA.resistor(1 / (g + 1j * omega * c))

    def shunt_l(r, l):
        return MEDIA.shunt(MEDIA.resistor(r) ** MEDIA.inductor(l) ** MEDIA.short())

    c1, g1, l1, r1, c2, g2, l2, r2 = (v[k] for k in ("C", "G", "L", "R", "C2", "G2", "L2", "R2"))
    return {"SLPC": lambda: series_l(r1, l1) ** shunt_c(c1, g1),
            "PCSL": lambda: shunt_c(c1, g1) ** series_l(r1, l1),
            "PLSC": lambda: shunt_l(r1, l1) ** series_c(c1, g1),
            "SCPL": lambda: series_c(c1, g1) ** shunt_l(r1, l1),
            "PLPC": lambda: shunt_l(r1, l1) ** shunt_c(c1, g1),
            "SCPC": lambda: series_c(c1, g1) ** shunt_c(c2, g2),
            "PCSC": lambda: shunt_c(c2, g2) ** series_c(c1, g1),
            "SLPL": lambda: series_l(r1, l1) ** shunt_l(r2, l2),
            "PLSL": lambda: shunt_l(r2, l2) ** series_l(r1, l1)}[kind]()


VALUES = {1: {"C": 1.2e-12, "G": 0.004, "L": 3.3e-9, "R": 4.7, "C2": 0.8e-12, "G2": 0.002, "L2": 2.2e-9, "R2": 1.5},
          2: {"C": 2.7e-12, "G": 0.001, "L": 1.8e-9, "R": 0.5, "C2": 0.5e-12, "G2": 0.003, "L2": 6.8e-9, "R2": 2.2}}


def stages_against_scikit_rf(inst):
    """Port 1 still de-embeds fixture_ma.s2p: on top of it the port
    impedances and the matching circuits of both ports, each type once at
    each port, port 2 also with fixture.s2p as its user network."""
    inst.write("CALC1:FSIM:STAT OFF")
    seen = traces(inst)
    measured = networks([[[seen[0][i], seen[2][i]], [seen[1][i], seen[3][i]]] for i in range(POINTS)])
    fix = networks([fixture(f) for f in FREQS])
    deembedded = fix.inv ** measured
    for port, values in VALUES.items():
        for name, value in values.items():
            inst.write(f"CALC1:FSIM:SEND:PMC:PORT{port}:PAR:{name} {value:.17g}")
    inst.write("CALC1:FSIM:SEND:PMC:STAT ON;:CALC1:FSIM:STAT ON")
    errors_empty(inst, "matching values")
    kinds = ["SLPC", "PCSL", "PLSC", "SCPL", "PLPC", "SCPC", "PCSC", "SLPL", "PLSL"]
    # (port 1, port 2, port impedances or None): every type at port 1 and,
    # shifted by one, at port 2; the last cases with the user network.
    cases = [(a, b, None) for a, b in zip(kinds, kinds[1:] + kinds[:1])]
    cases += [("NONE", "PLSC", (75, complex(30, 20))), ("SCPC", "USER", (complex(60, -15), 50)), ("NONE", "USER", None)]
    for first, second, refs in cases:
        tag = f"matching {first} {second}" + (f" at {refs}" if refs else "")
        if second == "USER":
            inst.write("CALC1:FSIM:SEND:PMC:PORT2:USER:FIL fixture.s2p")
        inst.write(f"CALC1:FSIM:SEND:PMC:PORT1:TYPE {first};:CALC1:FSIM:SEND:PMC:PORT2:TYPE {second}")
        if refs:
            for port, z in enumerate(refs, 1):
                inst.write(f"CALC1:FSIM:SEND:ZCON:PORT{port}:REAL {complex(z).real:g};"
                           f":CALC1:FSIM:SEND:ZCON:PORT{port}:IMAG {complex(z).imag:g}")
        inst.write(f"CALC1:FSIM:SEND:ZCON:STAT {'ON' if refs else 'OFF'}")
        errors_empty(inst, tag)
        check(f"{tag}: port 2 type", inst.query("CALC1:FSIM:SEND:PMC:PORT2?").strip() == second)
        want = deembedded
        if first != "NONE":
            want = networks(lumped(first, VALUES[1]).s) ** want
        if second == "USER":
            want = want ** fix.flipped()
        elif second != "NONE":
            want = want ** networks(lumped(second, VALUES[2]).s).flipped()
        # The circuits sit between the device and ports of those impedances.
        if refs:
            want = want.copy()
            want.renormalize(numpy.array(refs, dtype=complex), s_def="power")
        seen = traces(inst)
        for t, (r, c) in enumerate(((0, 0), (1, 0), (0, 1), (1, 1))):
            worst = max(abs(seen[t][i] - want.s[i, r, c]) for i in range(POINTS))
            check(f"{tag}: trace {t + 1}", worst < 1e-9, f"worst {worst:.3g}")
    inst.write("CALC1:FSIM:SEND:PMC:STAT OFF;:CALC1:FSIM:SEND:ZCON:STAT OFF")
    errors_empty(inst, "matching")


def errors_empty(inst, tag):
    reply = inst.query("SYST:ERR?").strip()
    check(f"{tag}: error queue", reply == '+0,"No error"', reply)


# The file-name queries of a new channel, no file named yet: each answers
# "NULL" on either link, alone and beside another query of its message.
NO_FILE_QUERIES = [
    ("CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL?", "NULL"),
    ("CALC1:FSIM:SEND:PMC:PORT2:USER:FIL?", "NULL"),
    ("CALC1:FSIM:BAL:DMC:BPOR1:USER:FIL?", "NULL"),
    ("CALC1:FSIM:EMB:NETW4:FIL?", "NULL"),
    ("CALC1:FSIM:EMB:NETW1:FIL?;:CALC1:FSIM:STAT?", "NULL;0"),
]


def file_names_answer(rm):
    for resource, socket in BOTH_LINKS:
        link = Link(rm, resource, socket)
        try:
            for query, want in NO_FILE_QUERIES:
                try:
                    got = link.query(query)
                except pyvisa.errors.VisaIOError as e:
                    got = f"no answer ({e.abbreviation})"
                check(f"{link.tag} {query}", got == want, f"{got!r} != {want!r}")
            got = link.query("SYST:ERR?")
            check(f"{link.tag} file-name queries: error queue", got == '+0,"No error"', got)
        finally:
            link.close()


def traces(inst):
    inst.write("TRIG:SING")
    check("*OPC? after the trigger", inst.query("*OPC?").strip() == "+1")
    out = []
    for t in range(1, 5):
        v = [float(x) for x in inst.query(f"CALC1:TRAC{t}:DATA:FDAT?").split(",")]
        out.append([complex(v[2 * i], v[2 * i + 1]) for i in range(POINTS)])
    return out


def main():
    home = os.environ["ORVIX_HOME"]
    folder = os.path.join(home, "FixtureSim")
    os.makedirs(folder, exist_ok=True)
    write_s2p(os.path.join(folder, "fixture.s2p"), fixture)
    write_s2p(os.path.join(folder, "fixture_ma.s2p"), fixture, "MA")
    rm = pyvisa.ResourceManager("@py")
    # Before the script's own socket: the raw socket serves one client at a time.
    file_names_answer(rm)
    inst = open_socket(rm)
    inst.write(f"SENS1:FREQ:STAR {START:g};:SENS1:FREQ:STOP {STOP:g};:SENS1:SWE:POIN {POINTS}")
    inst.write("CALC1:PAR:COUN 4")
    for t, name in enumerate(("S11", "S21", "S12", "S22"), 1):
        inst.write(f"CALC1:PAR{t}:DEF {name};:CALC1:TRAC{t}:FORM SCOM")
    inst.write("TRIG:SOUR BUS")
    errors_empty(inst, "set-up")

    # Settings through the commands, read back with their queries.
    check("new channel off", inst.query("CALC1:FSIM:STAT?").strip() == "0")
    settings = [
        ("CALC1:FSIM:BAL:DEV SSB", "CALC1:FSIM:BAL:DEV?", "SSBalanced"),
        ("CALC1:FSIM:BAL:TOP:SSB 3,4,1,2", "CALC1:FSIM:BAL:TOP:SSB?", "+3,+4,+1,+2"),
        ('CALC1:FSIM:SEND:DEEM:PORT3:USER:FIL "fixture.s2p"', "CALC1:FSIM:SEND:DEEM:PORT3?", "User"),
        (None, "CALC1:FSIM:SEND:DEEM:PORT3:USER:FIL?", "fixture.s2p"),
        ("CALC1:FSIM:SEND:ZCON:PORT2:Z0 75", "CALC1:FSIM:SEND:ZCON:PORT2:REAL?", "+7.50000000000E+01"),
        (None, "CALC1:FSIM:SEND:ZCON:PORT2:IMAG?", "+0.00000000000E+00"),
        ("CALC1:FSIM:SEND:PMC:PORT4:TYPE PLPC", "CALC1:FSIM:SEND:PMC:PORT4?", "PLPC"),
        ("CALC1:FSIM:SEND:PMC:PORT4:PAR:C 1E-12", "CALC1:FSIM:SEND:PMC:PORT4:PAR:C?", "+1.00000000000E-12"),
        ("CALC1:FSIM:BAL:DZC:BPOR1:Z0 100", "CALC1:FSIM:BAL:DZC:BPOR1:REAL?", "+1.00000000000E+02"),
        ("CALC1:FSIM:BAL:PAR2:SSB Sds31", "CALC1:FSIM:BAL:PAR2:SSB?", "Sds31"),
        ("CALC1:FSIM:EMB:TOP:A:PORT 2,1", "CALC1:FSIM:EMB:TOP:A:PORT?", "+2,+1"),
        ("CALC1:FSIM:EMB:NETW2:TYPE DEEMbed", "CALC1:FSIM:EMB:NETW2:TYPE?", "De-Embed"),
    ]
    for command, query, want in settings:
        if command:
            inst.write(command)
        got = inst.query(query).strip()
        check(query, got == want, f"{got!r} != {want!r}")
    errors_empty(inst, "settings")
    for command, code in (('CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL "../../fixture.s2p"', "-257"),
                          ("CALC1:FSIM:SEND:ZCON:PORT5:REAL 75", "+49"),
                          ("CALC1:FSIM:SEND:PMC:PORT1 slpcx", "-220")):
        inst.write(command)
        reply = inst.query("SYST:ERR?").strip()
        check(command, reply.startswith(code + ","), reply)
    check("port 1 not de-embedded", inst.query("CALC1:FSIM:SEND:DEEM:PORT1?").strip() == "None")

    # The channel sees the cascade, then the device once port 1 is de-embedded.
    seen = traces(inst)
    worst = max(abs(seen[1][i] - behind(f)[1, 0]) for i, f in enumerate(FREQS))
    check("the cascade without the fixture simulator", worst < 1e-6, f"worst {worst:.3g}")
    inst.write("CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL fixture.s2p;:CALC1:FSIM:SEND:DEEM:STAT ON;:CALC1:FSIM:STAT ON")
    check("port 1 de-embedded", inst.query("CALC1:FSIM:SEND:DEEM:PORT1?").strip() == "User")
    seen = traces(inst)
    for t, (r, c) in enumerate(((0, 0), (1, 0), (0, 1), (1, 1))):
        worst = max(abs(seen[t][i] - device(f)[r, c]) for i, f in enumerate(FREQS))
        check(f"trace {t + 1} is the device", worst < 1e-6, f"worst {worst:.3g}")
    errors_empty(inst, "de-embedded measurement")
    # The same fixture written as magnitudes and angles removes the same.
    inst.write("CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL fixture_ma.s2p")
    check("port 1 de-embedded with the MA file", inst.query("CALC1:FSIM:SEND:DEEM:PORT1?").strip() == "User")
    seen = traces(inst)
    worst = max(abs(seen[1][i] - device(f)[1, 0]) for i, f in enumerate(FREQS))
    check("trace 2 is the device with the MA file", worst < 1e-6, f"worst {worst:.3g}")
    errors_empty(inst, "MA file")
    stages_against_scikit_rf(inst)

    # A sweep the file no longer fits: the command that changed it is told,
    # and port 1 is no longer de-embedded, at no frequency; the file acts
    # again once the sweep is its own.
    inst.write("SENS1:FREQ:STAR 1.5E9")
    reply = inst.query("SYST:ERR?").strip()
    check("the start that leaves the file", reply.startswith("-200,") and "does not match" in reply, reply)
    errors_empty(inst, "after the mismatch")
    check("port 1 keeps its file", inst.query("CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL?").strip() == "fixture_ma.s2p")
    seen = traces(inst)
    inst.write("CALC1:FSIM:STAT OFF")
    bare = traces(inst)
    errors_empty(inst, "switched off with a file that does not fit")
    # Switched on again with the file still out of the sweep: told again.
    inst.write("CALC1:FSIM:STAT ON")
    reply = inst.query("SYST:ERR?").strip()
    check("switched on with a file that does not fit", reply.startswith("-200,") and "does not match" in reply, reply)
    worst = max(abs(a - b) for t in range(4) for a, b in zip(seen[t], bare[t]))
    check("the fixture simulator leaves the data once the file no longer fits", worst < 1e-12,
          f"worst {worst:.3g}")
    inst.write(f"SENS1:FREQ:STAR {START:g}")
    errors_empty(inst, "the file's sweep again")
    seen = traces(inst)
    worst = max(abs(seen[1][i] - device(f)[1, 0]) for i, f in enumerate(FREQS))
    check("the device again on the file's sweep", worst < 1e-6, f"worst {worst:.3g}")
    # A logarithmic sweep of the same range and points has other
    # frequencies than the file's: the file does not fit it.
    inst.write("SENS1:SWE:TYPE LOG")
    reply = inst.query("SYST:ERR?").strip()
    check("a logarithmic sweep of the file's range", reply.startswith("-200,") and "does not match" in reply, reply)
    seen = traces(inst)
    inst.write("CALC1:FSIM:STAT OFF")
    bare = traces(inst)
    inst.write("CALC1:FSIM:STAT ON")
    inst.query("SYST:ERR?")
    worst = max(abs(a - b) for t in range(4) for a, b in zip(seen[t], bare[t]))
    check("a logarithmic sweep is left as measured", worst < 1e-12, f"worst {worst:.3g}")
    # Off, the sweep may leave the file and come back untold.
    inst.write("CALC1:FSIM:STAT OFF;:SENS1:SWE:TYPE LIN;:SENS1:SWE:TYPE LOG")
    errors_empty(inst, "sweep changes with the fixture simulator off")
    inst.write("CALC1:FSIM:STAT ON")
    reply = inst.query("SYST:ERR?").strip()
    check("switched on on a sweep the file does not fit", reply.startswith("-200,"), reply)
    inst.write("SENS1:SWE:TYPE LIN")
    errors_empty(inst, "the linear sweep again")
    seen = traces(inst)
    worst = max(abs(seen[1][i] - device(f)[1, 0]) for i, f in enumerate(FREQS))
    check("the device again on the linear sweep", worst < 1e-6, f"worst {worst:.3g}")
    inst.write(f"SENS1:SWE:POIN {POINTS + 10}")
    reply = inst.query("SYST:ERR?").strip()
    check("more points than the file", reply.startswith("-200,"), reply)
    inst.close()
    rm.close()


if len(sys.argv) == 3 and sys.argv[1] == "--write":
    write_s2p(os.path.join(sys.argv[2], "behind.s2p"), behind)
    sys.exit(0)
main()
if failures:
    print("\n".join(failures))
    sys.exit(1)
print("fixture simulator over SCPI: ok")
