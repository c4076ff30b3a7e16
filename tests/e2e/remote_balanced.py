"""Balanced traces over SCPI against numpy: a non-reciprocal four-port behind
ideal error boxes is read back single-ended with CALC:DATA:SDAT?, and then
every topology on a port assignment of its own shows the mixed-mode values
numpy computes from those numbers, both in CALC:DATA:FDAT? and SDAT?; the
mode matrices agree with scikit-rf's se2gmm on the same numbers; a
differential matching circuit reads as a shunt element between the legs of
its pair, put into the single-ended admittance matrix by nodal analysis; the
single-ended stages on all four ports (a fixture de-embedded at one, another
reference at a second, a matching circuit at a third) read as scikit-rf
connects and renormalises the same numbers; so do every matching circuit
type at every port (elements of zero and of negative values too), complex
port references under every topology with the mode references converted
from them, and the fixture file as differential matching network of one
or both pairs. A balanced trace recalled after a preset shows a parameter
of the recalled topology.

`remote_balanced.py --write FILE` writes the four-port the simulator serves
before the simulator starts."""
import cmath
import math
import os
import sys

import numpy
import pyvisa

# The packaged scikit-rf still names the aliases numpy removed.
numpy.complex = complex
numpy.bool = bool
import skrf  # noqa: E402
from skrf.media import DefinedGammaZ0  # noqa: E402

from scpilink import open_socket

POINTS, START, STOP = 21, 1e9, 3e9
FREQS = numpy.linspace(START, STOP, POINTS)
H = 1 / numpy.sqrt(2)
failures = []


def check(name, ok, detail=""):
    if not ok:
        failures.append(f"{name} {detail}")


def write_s4p(path):
    rng = numpy.random.default_rng(7)
    a = rng.normal(size=(4, 4)) + 1j * rng.normal(size=(4, 4))
    b = rng.normal(size=(4, 4)) + 1j * rng.normal(size=(4, 4))
    with open(path, "w") as out:
        out.write("! written by the test\n# Hz S RI R 50\n")
        for f in FREQS:
            t = (f - START) / (STOP - START)
            s = 0.2 * (a + t * b) * numpy.exp(-2j * numpy.pi * f * 1e-10)
            for r in range(4):
                lead = "%.17g " % f if r == 0 else ""
                out.write(lead + " ".join("%.17g %.17g" % (v.real, v.imag) for v in s[r]) + "\n")


def mode_matrix(se, pairs):
    """Rows: single-ended ports, then the differential modes of the pairs,
    then their common modes; columns: test ports 1 to 4."""
    rows = []
    for p in se:
        rows.append([1.0 if q == p else 0.0 for q in range(1, 5)])
    for sign in (-1.0, 1.0):
        for plus, minus in pairs:
            rows.append([H if q == plus else sign * H if q == minus else 0.0 for q in range(1, 5)])
    return numpy.array(rows)


def renormalise(s, old, new):
    """Power-wave renormalisation for real references."""
    d_old, d_new = numpy.diag(numpy.sqrt(old)), numpy.diag(numpy.sqrt(new))
    i = numpy.eye(len(old))
    z = d_old @ (i + s) @ numpy.linalg.inv(i - s) @ d_old
    return numpy.linalg.inv(d_new) @ (z - numpy.diag(new)) @ numpy.linalg.inv(z + numpy.diag(new)) @ d_new


def se2gmm(s, se, pairs, refs):
    """scikit-rf's mixed-mode parameters of the single-ended data s in the
    order of mode_matrix: its pairs are ports (1, 2), (3, 4), ... of the
    network it is given, its result differential modes, common modes, then
    the single-ended ports."""
    order = [q - 1 for pair in pairs for q in pair] + [q - 1 for q in se]
    net = skrf.Network(frequency=skrf.Frequency.from_f(FREQS, unit="hz"), s=s[:, order][:, :, order], z0=50)
    p = len(pairs)
    z0_mm = None
    if refs:
        z0_mm = numpy.array([list(refs[0][:p]) + list(refs[1][:p]) + [50.0] * len(se)] * POINTS)
    net.se2gmm(p=p, z0_mm=z0_mm)
    back = [2 * p + k for k in range(len(se))] + list(range(2 * p))
    return net.s[:, back][:, :, back]


def shunt_between_legs(s, pairs, admittances):
    """The single-ended 4-port s with admittance y between the legs of each
    pair: y added to the pair's block of the admittance matrix as a branch
    between two nodes ([y, -y], [-y, y]), 50 ohm at every port."""
    i = numpy.eye(4)
    out = numpy.empty_like(s)
    for p in range(POINTS):
        y = (i - s[p]) @ numpy.linalg.inv(i + s[p]) / 50
        for (plus, minus), branch in zip(pairs, admittances):
            a, b = plus - 1, minus - 1
            y[a, a] += branch[p]
            y[b, b] += branch[p]
            y[a, b] -= branch[p]
            y[b, a] -= branch[p]
        out[p] = (i - 50 * y) @ numpy.linalg.inv(i + 50 * y)
    return out


def fixture(f):
    """[receive][source] of a lossy, mismatched, non-reciprocal fixture."""
    t = 2e-10 * f
    return numpy.array([[complex(0.08, -0.03) * cmath.exp(-1j * t), 0.93 * cmath.exp(-1j * (t + 0.2))],
                        [0.91 * cmath.exp(-1j * t), complex(-0.05, 0.04)]])


def write_fixture(path):
    with open(path, "w") as out:
        out.write("# Hz S RI R 50\n")
        for f in FREQS:
            m = fixture(f)
            out.write("%.17g " % f + " ".join("%.17g %.17g" % (v.real, v.imag)
                                              for v in (m[0, 0], m[1, 0], m[0, 1], m[1, 1])) + "\n")


def at_port(two_port, network, k):
    """two_port (port 1 outside) connected to port k (0-based) of network,
    the ports kept in their order."""
    joined = skrf.connect(two_port, 1, network, k)
    order = list(range(1, k + 1)) + [0] + list(range(k + 1, network.nports))
    joined.s = joined.s[:, order][:, :, order]
    return joined


def single_ended_stages(inst, s, sweep, read):
    """Port 3 de-embeds a fixture file, port 2 takes 75 + j10 ohm, port 4
    embeds a series L and shunt C; all sixteen traces against scikit-rf."""
    folder = os.path.join(os.environ["ORVIX_HOME"], "FixtureSim")
    os.makedirs(folder, exist_ok=True)
    write_fixture(os.path.join(folder, "port3.s2p"))
    inst.write("CALC1:FSIM:SEND:DEEM:PORT3:USER:FIL port3.s2p;:CALC1:FSIM:SEND:DEEM:STAT ON")
    inst.write("CALC1:FSIM:SEND:ZCON:PORT2:REAL 75;:CALC1:FSIM:SEND:ZCON:PORT2:IMAG 10;:CALC1:FSIM:SEND:ZCON:STAT ON")
    inst.write("CALC1:FSIM:SEND:PMC:PORT4:TYPE SLPC;:CALC1:FSIM:SEND:PMC:PORT4:PAR:L 2e-9;"
               ":CALC1:FSIM:SEND:PMC:PORT4:PAR:C 1e-12;:CALC1:FSIM:SEND:PMC:STAT ON;:CALC1:FSIM:STAT ON")
    check("single-ended stages: error queue", inst.query("SYST:ERR?").strip() == '+0,"No error"')
    check("single-ended stages: port 3 de-embeds", inst.query("CALC1:FSIM:SEND:DEEM:PORT3?").strip() == "User")
    frequency = skrf.Frequency.from_f(FREQS, unit="hz")
    fix = skrf.Network(frequency=frequency, s=numpy.array([fixture(f) for f in FREQS]), z0=50)
    want = at_port(fix.inv, skrf.Network(frequency=frequency, s=s, z0=50), 2)
    want.renormalize(numpy.array([50, complex(75, 10), 50, 50]), s_def="power")
    # The instrument's omega per hertz is 6.2831852: scikit-rf builds the
    # circuit at the frequencies whose 2 pi f is the same.
    media = DefinedGammaZ0(skrf.Frequency.from_f(FREQS * 6.2831852 / (2 * math.pi), unit="hz"), z0=50)
    circuit = skrf.Network(frequency=frequency, s=(media.inductor(2e-9) ** media.shunt_capacitor(1e-12)).s, z0=50)
    want = at_port(circuit, skrf.Network(frequency=frequency, s=want.s, z0=50), 3)
    sweep()
    for t in range(16):
        worst = numpy.max(numpy.abs(read(t + 1, "FDAT") - want.s[:, t // 4, t % 4]))
        check(f"single-ended stages S{t // 4 + 1}{t % 4 + 1}", worst < 1e-9, f"worst {worst:.3g}")
    inst.write("CALC1:FSIM:SEND:DEEM:STAT OFF;:CALC1:FSIM:SEND:ZCON:STAT OFF;:CALC1:FSIM:SEND:PMC:STAT OFF")


def two_port(s11, s21):
    """A reciprocal, symmetric two-port of [point] values on FREQS."""
    frequency = skrf.Frequency.from_f(FREQS, unit="hz")
    return skrf.Network(frequency=frequency, s=numpy.array([[[a, b], [b, a]] for a, b in zip(s11, s21)]), z0=50)


def series(z):
    return two_port(z / (z + 100), 100 / (z + 100))


def shunt(y):
    return two_port(-50 * y / (2 + 50 * y), 2 / (2 + 50 * y))


def circuit_network(kind, v):
    """The circuit of a type keyword from the element values v (C, G, L, R,
    C2, G2, L2, R2), port 1 at the analyzer, at the instrument's omega per
    hertz (6.2831852): a series L with R in series, a shunt C with G in
    parallel, a series C with G in parallel, a shunt L with R in series. An
    element whose values are all 0 is no element: a series one a direct
    connection, a shunt one none."""
    c1, g1, l1, r1, c2, g2, l2, r2 = v
    w = 6.2831852 * FREQS

    def inverse(x):
        return numpy.where(x == 0, 0, 1 / numpy.where(x == 0, 1, x))

    z1, y1 = r1 + 1j * w * l1, g1 + 1j * w * c1
    z2, y2 = r2 + 1j * w * l2, g2 + 1j * w * c2
    return {"SLPC": lambda: series(z1) ** shunt(y1), "PCSL": lambda: shunt(y1) ** series(z1),
            "PLSC": lambda: shunt(inverse(z1)) ** series(inverse(y1)),
            "SCPL": lambda: series(inverse(y1)) ** shunt(inverse(z1)),
            "PLPC": lambda: shunt(inverse(z1) + y1),
            "SCPC": lambda: series(inverse(y1)) ** shunt(y2), "PCSC": lambda: shunt(y2) ** series(inverse(y1)),
            "SLPL": lambda: series(z1) ** shunt(inverse(z2)), "PLSL": lambda: shunt(inverse(z2)) ** series(z1)}[kind]()


CIRCUITS = ["SLPC", "PCSL", "PLSC", "SCPL", "PLPC", "SCPC", "PCSC", "SLPL", "PLSL"]
# Element values C, G, L, R, C2, G2, L2, R2: all set; the first element's
# zero; only C; only the inductors; negative values.
ELEMENT_VALUES = [[1.2e-12, 0.004, 3.3e-9, 4.7, 0.8e-12, 0.002, 2.2e-9, 1.5],
                  [0, 0, 0, 0, 0.8e-12, 0.002, 2.2e-9, 1.5],
                  [1.2e-12, 0, 0, 0, 0, 0, 0, 0],
                  [0, 0, 3.3e-9, 0, 0, 0, 2e-9, 0],
                  [-1.2e-12, -0.004, -3.3e-9, -4.7, -0.8e-12, 0.002, -2.2e-9, 1.5]]


def matching_circuits_at_every_port(inst, s, sweep, read):
    """Every circuit type at each of the four ports, with each set of
    element values, then a user network at every port, against the same
    networks connected by scikit-rf."""
    frequency = skrf.Frequency.from_f(FREQS, unit="hz")
    inst.write("CALC1:FSIM:SEND:PMC:STAT ON;:CALC1:FSIM:STAT ON")
    for index, values in enumerate(ELEMENT_VALUES):
        for first in range(0, 9, 4):
            kinds = [CIRCUITS[(first + k) % 9] for k in range(4)]
            for port, kind in enumerate(kinds, 1):
                for name, value in zip(("C", "G", "L", "R", "C2", "G2", "L2", "R2"), values):
                    inst.write(f"CALC1:FSIM:SEND:PMC:PORT{port}:PAR:{name} {value:.17g}")
                inst.write(f"CALC1:FSIM:SEND:PMC:PORT{port} {kind}")
            tag = f"matching {kinds} values {index}"
            check(f"{tag}: error queue", inst.query("SYST:ERR?").strip() == '+0,"No error"')
            want = skrf.Network(frequency=frequency, s=s, z0=50)
            for k, kind in enumerate(kinds):
                want = at_port(circuit_network(kind, values), want, k)
            sweep()
            for t in range(16):
                worst = numpy.max(numpy.abs(read(t + 1, "SDAT") - want.s[:, t // 4, t % 4]))
                check(f"{tag} S{t // 4 + 1}{t % 4 + 1}", worst < 1e-9, f"worst {worst:.3g}")
    # The fixture file as the user network of every port, de-embedded at two
    # of them, then taken away port by port.
    folder = os.path.join(os.environ["ORVIX_HOME"], "FixtureSim")
    os.makedirs(folder, exist_ok=True)
    write_fixture(os.path.join(folder, "every.s2p"))
    user = skrf.Network(frequency=frequency, s=numpy.array([fixture(f) for f in FREQS]), z0=50)
    for port in range(1, 5):
        inst.write(f"CALC1:FSIM:SEND:PMC:PORT{port}:USER:FIL every.s2p")
    for port in (2, 3):
        inst.write(f"CALC1:FSIM:SEND:DEEM:PORT{port}:USER:FIL every.s2p")
    inst.write("CALC1:FSIM:SEND:DEEM:STAT ON")
    for removed in range(5):
        tag = f"user networks at ports {list(range(removed + 1, 5))}"
        if removed:
            inst.write(f"CALC1:FSIM:SEND:PMC:PORT{removed} NONE")
        check(f"{tag}: error queue", inst.query("SYST:ERR?").strip() == '+0,"No error"')
        want = skrf.Network(frequency=frequency, s=s, z0=50)
        for k in (1, 2):
            want = at_port(user.inv, want, k)
        for k in range(removed, 4):
            want = at_port(user, want, k)
        sweep()
        for t in range(16):
            worst = numpy.max(numpy.abs(read(t + 1, "SDAT") - want.s[:, t // 4, t % 4]))
            check(f"{tag} S{t // 4 + 1}{t % 4 + 1}", worst < 1e-9, f"worst {worst:.3g}")
    for port in range(1, 5):
        inst.write(f"CALC1:FSIM:SEND:PMC:PORT{port} NONE;:CALC1:FSIM:SEND:DEEM:PORT{port} NONE")
    inst.write("CALC1:FSIM:SEND:PMC:STAT OFF;:CALC1:FSIM:SEND:DEEM:STAT OFF")


def mode_names(se, pairs):
    """Every parameter of a topology as (name, row, column) of the mode
    matrix: the logical ports are the single-ended ones, then the pairs."""
    kinds = "s" * len(se) + "d" * len(pairs) + "c" * len(pairs)
    logical = [kinds[:i].count(k) + 1 + (len(se) if k != "s" else 0) for i, k in enumerate(kinds)]
    return [(f"S{kinds[i]}{kinds[j]}{logical[i]}{logical[j]}", i, j)
            for i in range(len(kinds)) for j in range(len(kinds))]


def read_modes(inst, device, names, sweep, read):
    """The balanced traces of `names` after one sweep, [point][row][column]."""
    n = int(math.isqrt(len(names)))
    got = numpy.zeros((POINTS, n, n), complex)
    for start in range(0, len(names), 16):
        chunk = names[start:start + 16]
        for t, (name, _, _) in enumerate(chunk, 1):
            inst.write(f"CALC1:FSIM:BAL:PAR{t}:{device} {name};:CALC1:FSIM:BAL:PAR{t}:STAT ON")
        sweep()
        for t, (_, i, j) in enumerate(chunk, 1):
            got[:, i, j] = read(t, "FDAT")
        for t in range(1, len(chunk) + 1):
            inst.write(f"CALC1:FSIM:BAL:PAR{t}:STAT OFF")
    return got


def complex_port_references(inst, s, sweep, read):
    """Port references of complex values, equal within each pair: the
    modes of a pair take twice and half its legs' reference, and the
    differential and common-mode conversions start from those. scikit-rf
    renormalises both, the single-ended data and the mode matrix."""
    frequency = skrf.Frequency.from_f(FREQS, unit="hz")
    for device, ports, se, pairs, z, diff, cmn in (
            ("BBAL", "1,2,3,4", [], [(1, 2), (3, 4)], [40 + 15j, 40 + 15j, 60 - 5j, 60 - 5j], [90 + 10j, 120],
             [30, 20 + 4j]),
            ("BAL", "2,4", [], [(2, 4)], [50, 35 + 8j, 50, 35 + 8j], [100], [10 + 3j]),
            ("SBAL", "3,4,1", [3], [(4, 1)], [45 + 5j, 50, 70 + 1j, 45 + 5j], [80 - 20j], None),
            ("SSB", "4,1,2,3", [4, 1], [(2, 3)], [45 + 5j, 20 + 9j, 20 + 9j, 75], None, [15 - 2j])):
        tag = f"{device} {ports} port references {z}"
        for port, ref in enumerate(z, 1):
            ref = complex(ref)
            inst.write(f"CALC1:FSIM:SEND:ZCON:PORT{port}:REAL {ref.real:g};:CALC1:FSIM:SEND:ZCON:PORT{port}:IMAG {ref.imag:g}")
        inst.write(f"CALC1:FSIM:SEND:ZCON:STAT ON;:CALC1:FSIM:BAL:DEV {device};:CALC1:FSIM:BAL:TOP:{device} {ports}")
        for key, refs in (("DZC", diff), ("CZC", cmn)):
            for k, ref in enumerate(refs or [], 1):
                ref = complex(ref)
                inst.write(f"CALC1:FSIM:BAL:{key}:BPOR{k}:REAL {ref.real:g};:CALC1:FSIM:BAL:{key}:BPOR{k}:IMAG {ref.imag:g}")
            inst.write(f"CALC1:FSIM:BAL:{key}:STAT {'ON' if refs else 'OFF'}")
        check(f"{tag}: error queue", inst.query("SYST:ERR?").strip() == '+0,"No error"')
        single = skrf.Network(frequency=frequency, s=s, z0=50)
        single.renormalize(numpy.array(z, complex), s_def="power")
        m = mode_matrix(se, pairs)
        legs = [complex(z[min(pair) - 1]) for pair in pairs]
        old = [complex(z[q - 1]) for q in se] + [2 * leg for leg in legs] + [leg / 2 for leg in legs]
        new = [complex(z[q - 1]) for q in se] + (diff or [2 * leg for leg in legs]) + (cmn or [leg / 2 for leg in legs])
        want = skrf.Network(frequency=frequency, s=numpy.array([m @ x @ m.T for x in single.s]), z0=numpy.array(old))
        want.renormalize(numpy.array(new, complex), s_def="power")
        got = read_modes(inst, device, mode_names(se, pairs), sweep, read)
        worst = numpy.max(numpy.abs(got - want.s))
        check(tag, worst < 1e-9, f"worst {worst:.3g}")
    inst.write("CALC1:FSIM:SEND:ZCON:STAT OFF;:CALC1:FSIM:BAL:DZC:STAT OFF;:CALC1:FSIM:BAL:CZC:STAT OFF")


def differential_user_networks(inst, s, sweep, read):
    """The fixture file as the differential matching network of one or
    both pairs, beside a shunt circuit on the other pair: scikit-rf
    re-expresses its 50 ohm data for the mode's 100 ohm and connects it to
    the differential mode of the mode matrix, its port 2 toward the device,
    in SE-SE-Bal its port 1."""
    folder = os.path.join(os.environ["ORVIX_HOME"], "FixtureSim")
    os.makedirs(folder, exist_ok=True)
    write_fixture(os.path.join(folder, "differential.s2p"))
    frequency = skrf.Frequency.from_f(FREQS, unit="hz")
    user = skrf.Network(frequency=frequency, s=numpy.array([fixture(f) for f in FREQS]), z0=50)
    # The file's network at the differential mode's 100 ohm, given to at_port
    # as plain S-parameters.
    user.renormalize(numpy.array([100.0, 100.0]), s_def="power")
    user = skrf.Network(frequency=frequency, s=user.s, z0=50)
    c, g, l, r = 1e-12, 0.001, 5e-9, 2.0
    w = 6.2831852 * FREQS
    # The differential reference is 100 ohm: in shunt()'s 50 ohm the
    # element's S-parameters are those of twice its admittance.
    y = 2 * (1 / (r + 1j * w * l) + g + 1j * w * c)
    for device, ports, se, pairs, kinds in (
            ("BAL", "2,4", [], [(2, 4)], ["USER"]),
            ("SBAL", "3,4,1", [3], [(4, 1)], ["USER"]),
            ("SSB", "4,1,2,3", [4, 1], [(2, 3)], ["USER"]),
            ("BBAL", "2,4,3,1", [], [(2, 4), (3, 1)], ["NONE", "USER"]),
            ("BBAL", "1,2,3,4", [], [(1, 2), (3, 4)], ["USER", "PLPC"]),
            ("BBAL", "1,2,3,4", [], [(1, 2), (3, 4)], ["PLPC", "USER"])):
        tag = f"differential {kinds} {device} {ports}"
        inst.write(f"CALC1:FSIM:BAL:DEV {device};:CALC1:FSIM:BAL:TOP:{device} {ports};:CALC1:FSIM:STAT ON")
        for k, kind in enumerate(kinds, 1):
            if kind == "USER":
                inst.write(f"CALC1:FSIM:BAL:DMC:BPOR{k}:USER:FIL differential.s2p")
            else:
                inst.write(f"CALC1:FSIM:BAL:DMC:BPOR{k} {kind};:CALC1:FSIM:BAL:DMC:BPOR{k}:PAR:C {c:g};"
                           f":CALC1:FSIM:BAL:DMC:BPOR{k}:PAR:G {g:g};:CALC1:FSIM:BAL:DMC:BPOR{k}:PAR:L {l:g};"
                           f":CALC1:FSIM:BAL:DMC:BPOR{k}:PAR:R {r:g}")
        inst.write("CALC1:FSIM:BAL:DMC:STAT ON;:CALC1:FSIM:BAL:DZC:STAT OFF;:CALC1:FSIM:BAL:CZC:STAT OFF")
        check(f"{tag}: error queue", inst.query("SYST:ERR?").strip() == '+0,"No error"')
        check(f"{tag}: types", [inst.query(f"CALC1:FSIM:BAL:DMC:BPOR{k}?").strip() for k in range(1, len(kinds) + 1)]
              == [{"USER": "User", "NONE": "None", "PLPC": "ShuntL-ShuntC"}[kind] for kind in kinds])
        m = mode_matrix(se, pairs)
        want = skrf.Network(frequency=frequency, s=numpy.array([m @ x @ m.T for x in s]), z0=50)
        for k, kind in enumerate(kinds):
            if kind != "NONE":
                network = shunt(y) if kind == "PLPC" else user.flipped() if device == "SSB" else user
                want = at_port(network, want, len(se) + k)
        got = read_modes(inst, device, mode_names(se, pairs), sweep, read)
        worst = numpy.max(numpy.abs(got - want.s))
        check(tag, worst < 1e-9, f"worst {worst:.3g}")
        inst.write("CALC1:FSIM:BAL:DMC:BPOR1 NONE;:CALC1:FSIM:BAL:DMC:BPOR2 NONE")
    inst.write("CALC1:FSIM:BAL:DMC:STAT OFF")


def matching_at_complex_references(inst, s, sweep, read):
    """A shunt circuit across the legs of each pair while the pair's
    differential mode is at a complex reference, from the differential
    conversion or from complex port references: the traces are those of the
    single-ended data with the shunt between the legs (scikit-rf
    renormalises them), whatever the reference."""
    frequency = skrf.Frequency.from_f(FREQS, unit="hz")
    c, g, l, r = 1.2e-12, 0.002, 7e-9, 3.0
    w = 6.2831852 * FREQS
    branch = 1 / (r + 1j * w * l) + g + 1j * w * c
    inst.write("CALC1:FSIM:BAL:CZC:STAT OFF;:CALC1:FSIM:STAT ON")
    for k in (1, 2):
        inst.write(f"CALC1:FSIM:BAL:DMC:BPOR{k} PLPC;:CALC1:FSIM:BAL:DMC:BPOR{k}:PAR:C {c:g};"
                   f":CALC1:FSIM:BAL:DMC:BPOR{k}:PAR:G {g:g};:CALC1:FSIM:BAL:DMC:BPOR{k}:PAR:L {l:g};"
                   f":CALC1:FSIM:BAL:DMC:BPOR{k}:PAR:R {r:g}")
    inst.write("CALC1:FSIM:BAL:DMC:STAT ON")
    for device, ports, se, pairs, z, diff in (
            ("BAL", "2,4", [], [(2, 4)], [50] * 4, [70 + 25j]),
            ("SBAL", "3,4,1", [3], [(4, 1)], [50] * 4, [90 - 40j]),
            ("SSB", "4,1,2,3", [4, 1], [(2, 3)], [50] * 4, [60 + 15j]),
            ("BBAL", "2,4,3,1", [], [(2, 4), (3, 1)], [50] * 4, [80 + 20j, 45 - 10j]),
            ("SSB", "4,1,2,3", [4, 1], [(2, 3)], [50, 35 + 12j, 35 + 12j, 50], None),
            ("BBAL", "1,2,3,4", [], [(1, 2), (3, 4)], [40 + 15j, 40 + 15j, 60 - 5j, 60 - 5j], None)):
        tag = f"matching {device} {ports} at {diff or z}"
        for port, ref in enumerate(z, 1):
            ref = complex(ref)
            inst.write(f"CALC1:FSIM:SEND:ZCON:PORT{port}:REAL {ref.real:g};:CALC1:FSIM:SEND:ZCON:PORT{port}:IMAG {ref.imag:g}")
        inst.write(f"CALC1:FSIM:SEND:ZCON:STAT {'ON' if diff is None else 'OFF'};"
                   f":CALC1:FSIM:BAL:DEV {device};:CALC1:FSIM:BAL:TOP:{device} {ports}")
        for k, ref in enumerate(diff or [], 1):
            ref = complex(ref)
            inst.write(f"CALC1:FSIM:BAL:DZC:BPOR{k}:REAL {ref.real:g};:CALC1:FSIM:BAL:DZC:BPOR{k}:IMAG {ref.imag:g}")
        inst.write(f"CALC1:FSIM:BAL:DZC:STAT {'ON' if diff else 'OFF'}")
        check(f"{tag}: error queue", inst.query("SYST:ERR?").strip() == '+0,"No error"')
        single = skrf.Network(frequency=frequency, s=shunt_between_legs(s, pairs, [branch] * len(pairs)), z0=50)
        single.renormalize(numpy.array(z, complex), s_def="power")
        m = mode_matrix(se, pairs)
        legs = [complex(z[min(pair) - 1]) for pair in pairs]
        old = [complex(z[q - 1]) for q in se] + [2 * leg for leg in legs] + [leg / 2 for leg in legs]
        new = [complex(z[q - 1]) for q in se] + (diff or [2 * leg for leg in legs]) + [leg / 2 for leg in legs]
        want = skrf.Network(frequency=frequency, s=numpy.array([m @ x @ m.T for x in single.s]), z0=numpy.array(old))
        want.renormalize(numpy.array(new, complex), s_def="power")
        got = read_modes(inst, device, mode_names(se, pairs), sweep, read)
        worst = numpy.max(numpy.abs(got - want.s))
        check(tag, worst < 1e-9, f"worst {worst:.3g}")
    inst.write("CALC1:FSIM:SEND:ZCON:STAT OFF;:CALC1:FSIM:BAL:DZC:STAT OFF;:CALC1:FSIM:BAL:DMC:STAT OFF")


def recall_after_preset(inst, s, sweep, read):
    """A state keeps the topology and the balanced flags, not the balanced
    names: a balanced trace recalled under SE-Bal after a preset (whose
    "Sdd11" SE-Bal does not have) shows the topology's first parameter with
    its values."""
    inst.write("CALC1:FSIM:BAL:DEV SBAL;:CALC1:FSIM:BAL:TOP:SBAL 3,4,1;:CALC1:FSIM:STAT ON")
    inst.write("CALC1:FSIM:BAL:PAR2:SBAL Scs21;:CALC1:FSIM:BAL:PAR2:STAT ON")
    inst.write('MMEM:STOR:STAT "State/balanced.sta"')
    check("recall: stored", inst.query("*OPC?").strip() == "+1")
    inst.write("SYST:PRES")
    check("recall: preset", inst.query("*OPC?").strip() == "+1")
    inst.write('MMEM:LOAD:STAT "State/balanced.sta"')
    check("recall: loaded", inst.query("*OPC?").strip() == "+1")
    check("recall: error queue", inst.query("SYST:ERR?").strip() == '+0,"No error"')
    check("recall: topology", inst.query("CALC1:FSIM:BAL:DEV?").strip() == "SBALanced")
    check("recall: balanced", inst.query("CALC1:FSIM:BAL:PAR2:STAT?").strip() == "1")
    shown = inst.query("CALC1:PAR2:DEF?").strip()
    check("recall: parameter", shown == "Sss11", shown)
    sweep()
    worst = numpy.max(numpy.abs(read(2, "SDAT") - s[:, 2, 2]))
    check("recall: Sss11 is S33", worst < 1e-9, f"worst {worst:.3g}")


def complex_list(reply):
    v = [float(x) for x in reply.split(",")]
    return numpy.array(v[0::2]) + 1j * numpy.array(v[1::2])


def main():
    rm = pyvisa.ResourceManager("@py")
    inst = open_socket(rm)

    def sweep():
        inst.write("TRIG:SING")
        check("*OPC? after the trigger", inst.query("*OPC?").strip() == "+1")

    def read(t, what):
        inst.write(f"CALC1:PAR{t}:SEL")
        return complex_list(inst.query(f"CALC1:DATA:{what}?"))

    inst.write(f"SENS1:FREQ:STAR {START:g};:SENS1:FREQ:STOP {STOP:g};:SENS1:SWE:POIN {POINTS}")
    inst.write("TRIG:SOUR BUS;:CALC1:PAR:COUN 16")
    for t in range(16):
        inst.write(f"CALC1:PAR{t + 1}:DEF S{t // 4 + 1}{t % 4 + 1};:CALC1:PAR{t + 1}:SEL;:CALC1:FORM SCOM")
    sweep()
    s = numpy.zeros((POINTS, 4, 4), complex)
    for t in range(16):
        s[:, t // 4, t % 4] = read(t + 1, "SDAT")

    # (device keyword, port list, single-ended ports, pairs, names, the
    # differential and common references or None): names as (text, row,
    # column) of the mode matrix, or a function of s for the imbalances.
    cases = [
        ("BAL", "4,2", [], [(4, 2)], [("Sdd11", 0, 0), ("Scd11", 1, 0), ("Sdc11", 0, 1), ("Scc11", 1, 1)], None),
        ("SBAL", "3,4,1", [3], [(4, 1)],
         [("Sss11", 0, 0), ("Sds21", 1, 0), ("Ssc12", 0, 2), ("Scd22", 2, 1),
          ("Sds21/Scs21", (1, 0), (2, 0)), ("Ssd12/Ssc12", (0, 1), (0, 2)),
          ("Imbalance", lambda m: -m[:, 3, 2] / m[:, 0, 2])], None),
        ("BBAL", "2,4,3,1", [], [(2, 4), (3, 1)],
         [("Sdd21", 1, 0), ("Scd12", 2, 1), ("Sdc22", 1, 3), ("Scc11", 2, 2), ("Sdd21/Scc21", (1, 0), (3, 2)),
          ("Imbalance1", lambda m: -(m[:, 1, 2] - m[:, 1, 0]) / (m[:, 3, 2] - m[:, 3, 0])),
          ("Imbalance2", lambda m: -(m[:, 2, 1] - m[:, 2, 3]) / (m[:, 0, 1] - m[:, 0, 3]))], None),
        ("SSB", "4,1,2,3", [4, 1], [(2, 3)],
         [("Sss21", 1, 0), ("Sds31", 2, 0), ("Ssc23", 1, 3), ("Scc33", 3, 3),
          ("Imbalance3", lambda m: -m[:, 1, 3] / m[:, 2, 3]),
          ("Imbalance1", lambda m: -(m[:, 3, 1] - m[:, 3, 2]) / (m[:, 0, 1] - m[:, 0, 2])),
          ("Imbalance2", lambda m: -(m[:, 1, 3] - m[:, 1, 0]) / (m[:, 2, 3] - m[:, 2, 0])),
          ("Imbalance4", lambda m: -m[:, 1, 0] / m[:, 2, 0]),
          ("Sds31/Scs31", (2, 0), (3, 0)), ("Sds32/Scs32", (2, 1), (3, 1))], None),
        ("BBAL", "1,2,3,4", [], [(1, 2), (3, 4)], [("Sdd11", 0, 0), ("Sdd21", 1, 0), ("Scc22", 3, 3),
                                                   ("Sdc12", 0, 3)], ((50.0, 60.0), (30.0, 20.0))),
    ]
    for device, ports, se, pairs, names, refs in cases:
        tag = f"{device} {ports}" + (f" references {refs}" if refs else "")
        inst.write(f"CALC1:FSIM:BAL:DEV {device};:CALC1:FSIM:BAL:TOP:{device} {ports};:CALC1:FSIM:STAT ON")
        state = "ON" if refs else "OFF"
        if refs:
            for k in range(2):
                inst.write(f"CALC1:FSIM:BAL:DZC:BPOR{k + 1}:Z0 {refs[0][k]};:CALC1:FSIM:BAL:CZC:BPOR{k + 1}:Z0 {refs[1][k]}")
        inst.write(f"CALC1:FSIM:BAL:DZC:STAT {state};:CALC1:FSIM:BAL:CZC:STAT {state}")
        for t, entry in enumerate(names, 1):
            inst.write(f"CALC1:FSIM:BAL:PAR{t}:{device} {entry[0]};:CALC1:FSIM:BAL:PAR{t}:STAT ON")
        check(f"{tag}: error queue", inst.query("SYST:ERR?").strip() == '+0,"No error"')
        sweep()
        m = mode_matrix(se, pairs)
        mixed = numpy.array([m @ s[p] @ m.T for p in range(POINTS)])
        if refs:
            old = [50.0] * len(se) + [100.0] * len(pairs) + [25.0] * len(pairs)
            new = [50.0] * len(se) + list(refs[0][:len(pairs)]) + list(refs[1][:len(pairs)])
            mixed = numpy.array([renormalise(x, old, new) for x in mixed])
        # The packaged se2gmm finds a singular matrix for two single-ended
        # ports beside a pair.
        if len(se) < 2:
            worst = numpy.max(numpy.abs(mixed - se2gmm(s, se, pairs, refs)))
            check(f"{tag}: the mode matrix is scikit-rf's", worst < 1e-12, f"worst {worst:.3g}")
        for t, entry in enumerate(names, 1):
            if callable(entry[1]):
                want = entry[1](s)
            elif isinstance(entry[1], tuple):
                want = mixed[:, entry[1][0], entry[1][1]] / mixed[:, entry[2][0], entry[2][1]]
            else:
                want = mixed[:, entry[1], entry[2]]
            for what in ("FDAT", "SDAT"):
                worst = numpy.max(numpy.abs(read(t, what) - want) / numpy.maximum(numpy.abs(want), 1e-3))
                check(f"{tag} {entry[0]} {what}", worst < 1e-6, f"worst {worst:.3g}")
        for t in range(1, len(names) + 1):
            inst.write(f"CALC1:FSIM:BAL:PAR{t}:STAT OFF")
    # Differential matching: a shunt L (R in series) and a shunt C (G in
    # parallel) across each pair, with and without a differential reference
    # of its own. The instrument's omega per hertz is 6.2831852.
    omega = 6.2831852 * FREQS
    circuits = [(1.5e-12, 0.002, 8e-9, 3.0), (0.7e-12, 0.0, 22e-9, 0.0)]
    for device, ports, se, pairs, refs in (
            ("BBAL", "2,4,3,1", [], [(2, 4), (3, 1)], None),
            ("BBAL", "1,2,3,4", [], [(1, 2), (3, 4)], ((50.0, 60.0), (30.0, 20.0))),
            ("SSB", "4,1,2,3", [4, 1], [(2, 3)], ((70.0, 0), (0, 0))),
            ("SBAL", "3,4,1", [3], [(4, 1)], None)):
        tag = f"matching {device} {ports}" + (f" references {refs}" if refs else "")
        inst.write(f"CALC1:FSIM:BAL:DEV {device};:CALC1:FSIM:BAL:TOP:{device} {ports}")
        for k, (c, g, l, r) in enumerate(circuits[:len(pairs)], 1):
            inst.write(f"CALC1:FSIM:BAL:DMC:BPOR{k} PLPC;:CALC1:FSIM:BAL:DMC:BPOR{k}:PAR:C {c:g};"
                       f":CALC1:FSIM:BAL:DMC:BPOR{k}:PAR:G {g:g};:CALC1:FSIM:BAL:DMC:BPOR{k}:PAR:L {l:g};"
                       f":CALC1:FSIM:BAL:DMC:BPOR{k}:PAR:R {r:g}")
            if refs:
                inst.write(f"CALC1:FSIM:BAL:DZC:BPOR{k}:Z0 {refs[0][k - 1]}")
        inst.write(f"CALC1:FSIM:BAL:DMC:STAT ON;:CALC1:FSIM:BAL:DZC:STAT {'ON' if refs else 'OFF'};"
                   ":CALC1:FSIM:BAL:CZC:STAT OFF")
        m = mode_matrix(se, pairs)
        # Every parameter of the topology, as (name, row, column) of the mode
        # matrix: the logical ports are the single-ended ones, then the pairs.
        kinds = "s" * len(se) + "d" * len(pairs) + "c" * len(pairs)
        logical = [kinds[:i].count(k) + 1 + (len(se) if k != "s" else 0) for i, k in enumerate(kinds)]
        names = [(f"S{kinds[i]}{kinds[j]}{logical[i]}{logical[j]}", i, j)
                 for i in range(len(kinds)) for j in range(len(kinds))]
        branches = [1 / (r + 1j * omega * l) + g + 1j * omega * c for c, g, l, r in circuits[:len(pairs)]]
        shunted = shunt_between_legs(s, pairs, branches)
        want = numpy.array([m @ shunted[p] @ m.T for p in range(POINTS)])
        if refs:
            old = [50.0] * len(se) + [100.0] * len(pairs) + [25.0] * len(pairs)
            new = [50.0] * len(se) + [refs[0][k] for k in range(len(pairs))] + [25.0] * len(pairs)
            want = numpy.array([renormalise(x, old, new) for x in want])
        for start in range(0, len(names), 16):
            chunk = names[start:start + 16]
            for t, (name, _, _) in enumerate(chunk, 1):
                inst.write(f"CALC1:FSIM:BAL:PAR{t}:{device} {name};:CALC1:FSIM:BAL:PAR{t}:STAT ON")
            check(f"{tag}: error queue", inst.query("SYST:ERR?").strip() == '+0,"No error"')
            sweep()
            for t, (name, i, j) in enumerate(chunk, 1):
                worst = numpy.max(numpy.abs(read(t, "FDAT") - want[:, i, j]))
                check(f"{tag} {name}", worst < 1e-9, f"worst {worst:.3g}")
            for t in range(1, len(chunk) + 1):
                inst.write(f"CALC1:FSIM:BAL:PAR{t}:STAT OFF")
    inst.write("CALC1:FSIM:BAL:DMC:STAT OFF;:CALC1:FSIM:BAL:DZC:STAT OFF")
    single_ended_stages(inst, s, sweep, read)
    matching_circuits_at_every_port(inst, s, sweep, read)
    complex_port_references(inst, s, sweep, read)
    differential_user_networks(inst, s, sweep, read)
    matching_at_complex_references(inst, s, sweep, read)
    recall_after_preset(inst, s, sweep, read)
    check("end: error queue", inst.query("SYST:ERR?").strip() == '+0,"No error"')
    inst.close()
    rm.close()


if len(sys.argv) == 3 and sys.argv[1] == "--write":
    write_s4p(sys.argv[2])
    sys.exit(0)
main()
if failures:
    print("\n".join(failures))
    sys.exit(1)
print("balanced traces over SCPI: ok")
