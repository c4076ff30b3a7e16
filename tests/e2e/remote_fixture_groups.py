"""The fixture simulator on the port groups a channel's traces ask for,
against scikit-rf on the data the same channel measures with the simulator
off: a reflection trace alone (one port), the four traces of a port pair
(also of ports that are neither neighbours nor in order), and the nine
traces of three ports, with port de-embedding, reference impedance and
matching circuits and user networks on one or more ports at once. A user
network file the simulator refuses is told in the error queue and changes
neither settings nor data; switched off, the simulator gives back the data
as measured.

`remote_fixture_groups.py --write FILE` writes the four-port the simulator
serves before it starts."""
import cmath
import math
import os
import sys

import numpy
import pyvisa

numpy.complex = complex  # the packaged scikit-rf still names the removed alias
import skrf  # noqa: E402
from skrf.media import DefinedGammaZ0  # noqa: E402

from scpilink import check, failures, no_error, open_socket, sweep

POINTS, START, STOP = 21, 1e9, 2e9
FREQS = numpy.linspace(START, STOP, POINTS)
FREQUENCY = skrf.Frequency.from_f(FREQS, unit="hz")
# The instrument's angular frequency per hertz: scikit-rf builds the lumped
# elements at the frequencies whose 2 pi f gives the same omega.
MEDIA = DefinedGammaZ0(skrf.Frequency.from_f(FREQS * 6.2831852 / (2 * math.pi), unit="hz"), z0=50)
OMEGA = 2 * math.pi * MEDIA.frequency.f


def device(f):
    """A non-reciprocal four-port whose every port reflects and couples."""
    t = f / 1e9
    s = numpy.zeros((4, 4), complex)
    for r in range(4):
        for c in range(4):
            if r == c:
                s[r, c] = complex(0.2 - 0.04 * r, 0.1 * r - 0.15) * cmath.exp(-1j * t * (r + 1))
            else:
                s[r, c] = (0.1 + 0.05 * r + 0.13 * c) * cmath.exp(-1j * (t * (1 + r + 2 * c) + 0.3 * r * c))
    return s


def fixture_a(f):
    t = 3e-10 * f
    return numpy.array([[complex(0.1, -0.05) * cmath.exp(-1j * t), 0.9 * cmath.exp(-1j * (t + 0.3))],
                        [0.85 * cmath.exp(-1j * t), complex(-0.07, 0.05)]])


def fixture_b(f):
    t = 5e-10 * f
    return numpy.array([[complex(-0.03, 0.08), 0.8 * cmath.exp(-1j * (t - 0.1))],
                        [0.95 * cmath.exp(-1j * t), complex(0.12, 0.02) * cmath.exp(-2j * t)]])


def write_s4p(path):
    with open(path, "w") as out:
        out.write("# Hz S RI R 50\n")
        for f in FREQS:
            s = device(f)
            out.write("%.17g" % f)
            for r in range(4):
                out.write(" " + " ".join("%.17g %.17g" % (s[r, c].real, s[r, c].imag) for c in range(4)) + "\n")


def write_s2p(path, at, points=FREQS):
    with open(path, "w") as out:
        out.write("# Hz S RI R 50\n")
        for f in points:
            s = at(f)
            out.write("%.17g " % f + " ".join("%.17g %.17g" % (v.real, v.imag)
                                              for v in (s[0, 0], s[1, 0], s[0, 1], s[1, 1])) + "\n")


def net(s):
    return skrf.Network(frequency=FREQUENCY, s=numpy.asarray(s), z0=50)


A = net([fixture_a(f) for f in FREQS])
B = net([fixture_b(f) for f in FREQS])
SERIES_L_SHUNT_C = net((MEDIA.inductor(2e-9) ** MEDIA.shunt_capacitor(1e-12)).s)
SHUNT_C_SERIES_L = net((MEDIA.shunt_capacitor(0.5e-12) ** MEDIA.inductor(3e-9)).s)
SERIES_C_SHUNT_L = net((MEDIA.resistor(1 / (1j * OMEGA * 2e-12)) ** MEDIA.shunt(MEDIA.inductor(3e-9) ** MEDIA.short())).s)


def at_port(network, two_port, k):
    """two_port (its port 1 outside) connected to port k (0-based) of
    network, the ports kept in their order."""
    joined = skrf.connect(two_port, 1, network, k)
    order = list(range(1, k + 1)) + [0] + list(range(k + 1, network.nports))
    return net(joined.s[:, order][:, :, order])


def renormalised(network, refs):
    out = network.copy()
    out.renormalize(numpy.array(refs, complex), s_def="power")
    return net(out.s)


def main():
    folder = os.path.join(os.environ["ORVIX_HOME"], "FixtureSim")
    os.makedirs(folder, exist_ok=True)
    write_s2p(os.path.join(folder, "a.s2p"), fixture_a)
    write_s2p(os.path.join(folder, "b.s2p"), fixture_b)
    write_s2p(os.path.join(folder, "short.s2p"), fixture_a, FREQS[:-1])
    with open(os.path.join(folder, "words.s2p"), "w") as out:
        out.write("# Hz S RI R 50\nno network here\n")
    rm = pyvisa.ResourceManager("@py")
    inst = open_socket(rm)

    def traces(names):
        inst.write(f"CALC1:PAR:COUN {len(names)}")
        for t, name in enumerate(names, 1):
            inst.write(f"CALC1:PAR{t}:DEF {name}")

    def read(names):
        """A sweep's S-matrix of the traces' ports, [point][row][column]."""
        sweep(inst)
        ports = sorted({int(name[1]) for name in names})
        s = numpy.zeros((POINTS, len(ports), len(ports)), complex)
        for t, name in enumerate(names, 1):
            v = [float(x) for x in inst.query(f"CALC1:TRAC{t}:DATA:SDAT?").split(",")]
            s[:, ports.index(int(name[1])), ports.index(int(name[2]))] = \
                numpy.array(v[0::2]) + 1j * numpy.array(v[1::2])
        return s

    def compare(tag, got, want):
        worst = numpy.max(numpy.abs(got - want))
        check(tag, worst < 1e-9, f"worst {worst:.3g}")

    def sections_off():
        inst.write("CALC1:FSIM:SEND:DEEM:STAT OFF;:CALC1:FSIM:SEND:ZCON:STAT OFF;:CALC1:FSIM:SEND:PMC:STAT OFF")
        for port in range(1, 5):
            inst.write(f"CALC1:FSIM:SEND:DEEM:PORT{port} NONE;:CALC1:FSIM:SEND:PMC:PORT{port} NONE;"
                       f":CALC1:FSIM:SEND:ZCON:PORT{port}:Z0 50")

    inst.write(f"SENS1:FREQ:STAR {START:g};:SENS1:FREQ:STOP {STOP:g};:SENS1:SWE:POIN {POINTS};:TRIG:SOUR BUS")
    no_error(inst, "set-up")

    # One port: a reflection trace alone, every stage on port 1 by itself,
    # then all three in their order.
    traces(["S11"])
    one = net(read(["S11"]))
    inst.write("CALC1:FSIM:STAT ON")
    z1 = complex(75, 20)
    steps = [
        ("impedance", "CALC1:FSIM:SEND:ZCON:PORT1:REAL 75;:CALC1:FSIM:SEND:ZCON:PORT1:IMAG 20;"
                      ":CALC1:FSIM:SEND:ZCON:STAT ON", renormalised(one, [z1])),
        ("de-embedding", "CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL a.s2p;:CALC1:FSIM:SEND:DEEM:STAT ON", A.inv ** one),
        ("circuit", "CALC1:FSIM:SEND:PMC:PORT1:TYPE SLPC;:CALC1:FSIM:SEND:PMC:PORT1:PAR:L 2e-9;"
                    ":CALC1:FSIM:SEND:PMC:PORT1:PAR:C 1e-12;:CALC1:FSIM:SEND:PMC:STAT ON", SERIES_L_SHUNT_C ** one),
        ("user network", "CALC1:FSIM:SEND:PMC:PORT1:USER:FIL b.s2p;:CALC1:FSIM:SEND:PMC:STAT ON", B ** one),
    ]
    for tag, command, want in steps:
        inst.write(command)
        no_error(inst, f"one port, {tag}")
        compare(f"one port, {tag}", read(["S11"]), want.s)
        inst.write("CALC1:FSIM:SEND:ZCON:STAT OFF;:CALC1:FSIM:SEND:DEEM:STAT OFF;:CALC1:FSIM:SEND:PMC:STAT OFF")
    inst.write("CALC1:FSIM:SEND:PMC:PORT1 SLPC;:CALC1:FSIM:SEND:ZCON:STAT ON;:CALC1:FSIM:SEND:DEEM:STAT ON;"
               ":CALC1:FSIM:SEND:PMC:STAT ON")
    # The fixture off, the circuit on, then the port's reference: the
    # circuit sits between the device and a port of that impedance.
    compare("one port, the three stages in their order", read(["S11"]),
            renormalised(SERIES_L_SHUNT_C ** A.inv ** one, [z1]).s)

    # Three ports: port 1 as above, port 2 at 30 ohm, a circuit on port 3.
    names = [f"S{r}{c}" for r in range(1, 4) for c in range(1, 4)]
    traces(names)
    inst.write("CALC1:FSIM:STAT OFF")
    three = net(read(names))
    inst.write("CALC1:FSIM:STAT ON;:CALC1:FSIM:SEND:ZCON:PORT2:REAL 30;:CALC1:FSIM:SEND:PMC:PORT3:TYPE PCSL;"
               ":CALC1:FSIM:SEND:PMC:PORT3:PAR:L 3e-9;:CALC1:FSIM:SEND:PMC:PORT3:PAR:C 0.5e-12")
    no_error(inst, "three ports")
    want = at_port(at_port(at_port(three, A.inv, 0), SERIES_L_SHUNT_C, 0), SHUNT_C_SERIES_L, 2)
    want = renormalised(want, [z1, 30, 50])
    compare("three ports", read(names), want.s)
    inst.write("CALC1:FSIM:STAT OFF")
    compare("three ports, the simulator off", read(names), three.s)
    sections_off()

    # Port pairs: a fixture on one or both ports, removed and added.
    for p, q in ((1, 2), (3, 2), (4, 1)):
        names = [f"S{p}{p}", f"S{q}{p}", f"S{p}{q}", f"S{q}{q}"]
        traces(names)
        inst.write("CALC1:FSIM:STAT OFF")
        measured = net(read(names))
        # The matrix runs in port order: the lower port first.
        low, high = (p, q) if p < q else (q, p)
        inst.write("CALC1:FSIM:STAT ON")
        steps = [
            (f"b.s2p removed at port {high}", [f"CALC1:FSIM:SEND:DEEM:PORT{high}:USER:FIL b.s2p",
                                              "CALC1:FSIM:SEND:DEEM:STAT ON"],
             measured ** B.inv.flipped()),
            ("and a.s2p at the other", [f"CALC1:FSIM:SEND:DEEM:PORT{low}:USER:FIL a.s2p"],
             A.inv ** measured ** B.inv.flipped()),
            ("both added again, in their other places", [f"CALC1:FSIM:SEND:PMC:PORT{low}:USER:FIL b.s2p",
                                                         f"CALC1:FSIM:SEND:PMC:PORT{high}:USER:FIL a.s2p",
                                                         "CALC1:FSIM:SEND:PMC:STAT ON"],
             B ** A.inv ** measured ** B.inv.flipped() ** A.flipped()),
            ("added alone", ["CALC1:FSIM:SEND:DEEM:STAT OFF"], B ** measured ** A.flipped()),
            (f"a circuit at port {high}", [f"CALC1:FSIM:SEND:PMC:PORT{high}:TYPE SCPL",
                                           f"CALC1:FSIM:SEND:PMC:PORT{high}:PAR:C 2e-12",
                                           f"CALC1:FSIM:SEND:PMC:PORT{high}:PAR:L 3e-9"],
             B ** measured ** SERIES_C_SHUNT_L.flipped()),
        ]
        for tag, commands, want in steps:
            for command in commands:
                inst.write(command)
            no_error(inst, f"ports {p}, {q}: {tag}")
            compare(f"ports {p}, {q}: {tag}", read(names), want.s)
        sections_off()

    # Refused files: told, and nothing changes. Port 1 de-embeds a.s2p, port
    # 2 matches b.s2p, the first balanced port's differential network is
    # a.s2p.
    names = ["S11", "S21", "S12", "S22"]
    traces(names)
    inst.write("CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL a.s2p;:CALC1:FSIM:SEND:DEEM:STAT ON;"
               ":CALC1:FSIM:SEND:PMC:PORT2:USER:FIL b.s2p;:CALC1:FSIM:SEND:PMC:STAT ON;"
               ":CALC1:FSIM:BAL:DMC:BPOR1:USER:FIL a.s2p")
    no_error(inst, "the files refused next")
    settings = ["CALC1:FSIM:SEND:DEEM:PORT1?", "CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL?", "CALC1:FSIM:SEND:PMC:PORT2?",
                "CALC1:FSIM:SEND:PMC:PORT2:USER:FIL?", "CALC1:FSIM:BAL:DMC:BPOR1?", "CALC1:FSIM:BAL:DMC:BPOR1:USER:FIL?"]
    before = [inst.query(query).strip() for query in settings]
    check("the files taken", before == ["User", "a.s2p", "USER", "b.s2p", "User", "a.s2p"], before)
    data = read(names)
    for name, code in (("missing.s2p", "-256,"), ("short.s2p", "-200,"), ("words.s2p", "-200,")):
        # A refused de-embedding file leaves its port without a network: the
        # test offers it to port 3, which has none.
        for command in (f"CALC1:FSIM:SEND:DEEM:PORT3:USER:FIL {name}", f"CALC1:FSIM:SEND:PMC:PORT2:USER:FIL {name}",
                        f"CALC1:FSIM:BAL:DMC:BPOR1:USER:FIL {name}"):
            inst.write(command)
            reply = inst.query("SYST:ERR?").strip()
            check(f"{command}: told", reply.startswith(code) and name not in reply, reply)
            no_error(inst, command)
        after = [inst.query(query).strip() for query in settings]
        check(f"{name}: the settings kept", after == before, f"{after} != {before}")
        compare(f"{name}: the data kept", read(names), data)
    # The second balanced port has never been given a file.
    inst.write("CALC1:FSIM:BAL:DMC:BPOR2 USER")
    reply = inst.query("SYST:ERR?").strip()
    check("a user network without a file: told", reply.startswith("-256,"), reply)
    check("a user network without a file: the type kept",
          inst.query("CALC1:FSIM:BAL:DMC:BPOR2?").strip() == "None")
    inst.write("CALC1:FSIM:STAT OFF")
    no_error(inst, "the end")
    inst.close()
    rm.close()


if len(sys.argv) == 3 and sys.argv[1] == "--write":
    write_s4p(sys.argv[2])
    sys.exit(0)
main()
if failures:
    print("\n".join(failures))
    sys.exit(1)
print("fixture simulator on port groups: ok")
