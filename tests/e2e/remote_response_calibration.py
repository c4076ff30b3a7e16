"""The response calibrations (open, short, thru with and without isolation)
and the one-path two-port (enhanced response) calibration over SCPI, as a
production station makes them with the simulator's bench: every corrected
trace and every error term read back is compared with what the simulator's
error boxes and the kit's standards make of the known device, worked out on
their own in numpy (boxmodel.py). Also what Save refuses, what the
collection's clear keeps, the calibration type of each parameter, a channel
state recalled, a denser sweep, the one-path calibration over a full
two-port one, the one path from port 2 with its isolation, a response open
over a full one-port of its port, a response open after the kit's open was
redefined over SCPI, and both kinds in a power sweep."""
import os

import numpy
import pyvisa

import boxmodel as bm
from dut import device_at, read_dut
from scpilink import bench, check, error, finish, no_error, one_channel, sdata, standard, step

numpy.complex = complex  # the packaged scikit-rf still names it
import skrf  # noqa: E402

POINTS = 51
START, STOP = 1e9, 3e9
FS = [START + i * (STOP - START) / (POINTS - 1) for i in range(POINTS)]
NAMES = ("S11", "S21", "S12", "S22")


def worst(got, want):
    if len(got) != len(want):
        return float("inf")
    return max(abs(g - w) for g, w in zip(got, want))


def close(what, got, want, limit):
    w = worst(got, want)
    step(f"{what}: worst {w:.3g}")
    check(what, w < limit, f"worst {w:.3g} (limit {limit:g})")


def coefficient(inst, term, i, j):
    v = [float(x) for x in inst.query(f"SENS1:CORR:COEF:DATA? {term},{i},{j}").split(",")]
    return [complex(v[2 * k], v[2 * k + 1]) for k in range(len(v) // 2)]


def no_data(inst, term, i, j):
    inst.write(f"SENS1:CORR:COEF:DATA? {term},{i},{j}")
    reply = error(inst)
    check(f"{term}{i}{j}: no data", reply.startswith("-400,") and "No data" in reply, reply)


def cal_type(inst, name):
    inst.write(f"CALC1:PAR1:DEF {name}")
    return inst.query("SENS1:CORR:TYPE1?").strip()


def save(inst, what):
    inst.write("SENS1:CORR:COLL:SAVE")
    no_error(inst, f"{what}: Save")
    check(f"{what}: correction on", inst.query("SENS1:CORR:STAT?").strip() == "1")


def kit_standard(inst, n):
    """Standard n of the channel's kit as the queries give it, in SI units."""

    def q(field):
        return float(inst.query(f"SENS1:CORR:COLL:CKIT:STAN{n}:{field}?"))

    c = [q("C0") * 1e-15, q("C1") * 1e-27, q("C2") * 1e-36, q("C3") * 1e-45]
    l = [q("L0") * 1e-12, q("L1") * 1e-24, q("L2") * 1e-33, q("L3") * 1e-42]
    return c, l, q("DEL"), q("Z0"), q("LOSS")


class Oracle:
    """Readings of the simulator's receivers and the kit's standards."""

    def __init__(self, inst, dut):
        self.dut = dut
        types = [inst.query(f"SENS1:CORR:COLL:CKIT:STAN{n}:TYPE?").strip() for n in range(1, 7)]
        check("the default kit's standards", types == ["OPEN", "OPEN", "SHOR", "SHOR", "LOAD", "THRU"], str(types))
        c, _, d, z, loss = kit_standard(inst, 1)
        self.open = lambda f: bm.kit_open(c, d, z, loss, f)
        _, l, d2, z2, loss2 = kit_standard(inst, 3)
        self.short = lambda f: bm.kit_short(l, d2, z2, loss2, f)

    def device(self, f):
        return bm.two_port(*(device_at(self.dut, n, f) for n in NAMES))

    def raw(self, f, receiver, source):
        return bm.reading(self.device(f), f, receiver, source)

    def reflection(self, gamma, f, port):
        return bm.reading(bm.one_port(gamma, port), f, port, port)

    def thru(self, f, receiver, source):
        return bm.reading(bm.two_port(0, 1, 1, 0), f, receiver, source)

    def isolation(self, f, receiver, source):
        # The kit's load is a perfect one.
        return bm.reading(bm.two_port(0, 0, 0, 0), f, receiver, source)

    def input_reflection(self, f, port, other):
        """The device's reflection at `port` with `other` ending in its load match."""
        s = lambda n: device_at(self.dut, n, f)
        match = bm.load_match(bm.box(other, f))
        spp, sqq = s(f"S{port}{port}"), s(f"S{other}{other}")
        return spp + s(f"S{port}{other}") * s(f"S{other}{port}") * match / (1 - sqq * match)


def response_reflections(inst, o):
    """Response (open) on port 1 and (short) on port 2: the measured device
    divided by the standard's reading and times the kit's model of it."""
    step("response open on port 1")
    inst.write("SENS1:CORR:COLL:METH:OPEN 1")
    standard(inst, "SENS1:CORR:COLL:OPEN 1", "open 1")
    bench("dut")
    save(inst, "response open")
    check("S11 response open", cal_type(inst, "S11") == "RESPO,1,0,0,0", cal_type(inst, "S11"))
    check("S22 uncalibrated", cal_type(inst, "S22") == "NONE,0,0,0,0", cal_type(inst, "S22"))
    want = [o.raw(f, 1, 1) / o.reflection(o.open(f), f, 1) * o.open(f) for f in FS]
    close("S11 after the response open", sdata(inst, "S11"), want, 1e-5)
    close("ED11 of the response open", coefficient(inst, "ED", 1, 1),
          [o.reflection(o.open(f), f, 1) / o.open(f) for f in FS], 1e-5)
    no_data(inst, "ES", 1, 1)
    no_data(inst, "ER", 1, 1)

    step("response short on port 2")
    inst.write("SENS1:CORR:COLL:METH:SHOR 2")
    standard(inst, "SENS1:CORR:COLL:SHOR 2", "short 2")
    bench("dut")
    save(inst, "response short")
    check("S22 response short", cal_type(inst, "S22") == "RESPS,2,0,0,0", cal_type(inst, "S22"))
    check("S11 still response open", cal_type(inst, "S11") == "RESPO,1,0,0,0", cal_type(inst, "S11"))
    want = [o.raw(f, 2, 2) / o.reflection(o.short(f), f, 2) * o.short(f) for f in FS]
    close("S22 after the response short", sdata(inst, "S22"), want, 1e-5)
    close("ES22 of the response short", coefficient(inst, "ES", 2, 2),
          [o.reflection(o.short(f), f, 2) / o.short(f) for f in FS], 1e-5)
    want = [o.raw(f, 1, 1) / o.reflection(o.open(f), f, 1) * o.open(f) for f in FS]
    close("S11 keeps its response open", sdata(inst, "S11"), want, 1e-5)
    no_error(inst, "response reflections")


def response_thrus(inst, o):
    """Response (thru) of S21 without and of S12 with isolation: the device's
    transmission (less the leakage) divided by the thru's."""
    step("response thru of S21")
    inst.write("SENS1:CORR:COLL:METH:THRU 21")
    standard(inst, "SENS1:CORR:COLL:THRU 21", "thru 1 2")
    bench("dut")
    save(inst, "response thru S21")
    step("response thru of S12 with isolation")
    inst.write("SENS1:CORR:COLL:METH:RESP:THRU 1,2")
    standard(inst, "SENS1:CORR:COLL:THRU 12", "thru 1 2")
    bench("load 1")
    standard(inst, "SENS1:CORR:COLL:ISOL 12", "load 2")
    bench("dut")
    save(inst, "response thru S12")
    check("S21 response thru", cal_type(inst, "S21") == "RESPT,2,1,0,0", cal_type(inst, "S21"))
    check("S12 response thru", cal_type(inst, "S12") == "RESPT,1,2,0,0", cal_type(inst, "S12"))
    close("S21 after the response thru", sdata(inst, "S21"),
          [o.raw(f, 2, 1) / o.thru(f, 2, 1) for f in FS], 1e-5)
    want = [(o.raw(f, 1, 2) - o.isolation(f, 1, 2)) / (o.thru(f, 1, 2) - o.isolation(f, 1, 2)) for f in FS]
    got = sdata(inst, "S12")
    close("S12 after the response thru with isolation", got, want, 1e-5)
    # Without the isolation the leakage would stay in it.
    leak = worst(got, [o.raw(f, 1, 2) / o.thru(f, 1, 2) for f in FS])
    check("the isolation takes the leakage out", leak > 1e-4, f"{leak:.3g}")
    # The tracking as ET, the isolation (0 where none was measured) as EX.
    close("ET21", coefficient(inst, "ET", 2, 1), [o.thru(f, 2, 1) for f in FS], 1e-5)
    close("EX21 without isolation", coefficient(inst, "EX", 2, 1), [0j] * POINTS, 1e-12)
    close("ET12", coefficient(inst, "ET", 1, 2),
          [o.thru(f, 1, 2) - o.isolation(f, 1, 2) for f in FS], 1e-5)
    close("EX12", coefficient(inst, "EX", 1, 2), [o.isolation(f, 1, 2) for f in FS], 1e-7)
    no_data(inst, "EL", 2, 1)
    no_error(inst, "response thrus")


def refused_saves(inst):
    """Save with the method's standard missing says so and leaves the
    calibrations installed; the collection's clear clears the method's
    standards only."""
    before = {n: sdata(inst, n) for n in NAMES}
    for method in ("OPEN 2", "SHOR 1", "THRU 21", "ERES 12"):
        inst.write(f"SENS1:CORR:COLL:METH:{method}")
        inst.write("SENS1:CORR:COLL:SAVE")
        reply = error(inst)
        check(f"{method}: Save without its standard refused",
              reply.startswith("-200,") and "Standard missing" in reply, reply)
        check(f"{method}: correction stays on", inst.query("SENS1:CORR:STAT?").strip() == "1")
    inst.write("SENS1:CORR:COLL:METH:OPEN 1")
    standard(inst, "SENS1:CORR:COLL:OPEN 1", "open 1")
    standard(inst, "SENS1:CORR:COLL:SHOR 1", "short 1")
    bench("dut")
    # A standard measured switches the correction off; the client switches it on.
    check("a standard switches correction off", inst.query("SENS1:CORR:STAT?").strip() == "0")
    inst.write("SENS1:CORR:STAT ON")
    inst.write("SENS1:CORR:COLL:CLE")
    no_error(inst, "COLL:CLE")
    inst.write("SENS1:CORR:COLL:SAVE")
    reply = error(inst)
    check("the open cleared", reply.startswith("-200,"), reply)
    for name in NAMES:
        check(f"{name} kept its calibration", worst(sdata(inst, name), before[name]) < 1e-12)
    # The short of port 1 is still measured: a response short of port 1.
    inst.write("SENS1:CORR:COLL:METH:SHOR 1")
    save(inst, "response short of port 1")
    check("S11 response short", cal_type(inst, "S11") == "RESPS,1,0,0,0", cal_type(inst, "S11"))
    no_error(inst, "refused saves")


def recalled(inst, o, dut):
    """The channel state holds the response calibrations: recalled, every
    parameter corrects bit for bit alike; on twice the points the
    calibration points correct through the factory terms."""
    before = {n: sdata(inst, n) for n in NAMES}
    types = {n: cal_type(inst, n) for n in NAMES}
    inst.write("MMEM:STOR:CHAN A")
    no_error(inst, "MMEM:STOR:CHAN A")
    inst.write("SENS1:CORR:CLE")
    check("cleared", inst.query("SENS1:CORR:STAT?").strip() == "0")
    inst.write("MMEM:LOAD:CHAN A")
    check("*OPC? after the recall", inst.query("*OPC?").strip() == "+1")
    no_error(inst, "MMEM:LOAD:CHAN A")
    check("recalled: correction on", inst.query("SENS1:CORR:STAT?").strip() == "1")
    for n in NAMES:
        check(f"recalled {n} type", cal_type(inst, n) == types[n], cal_type(inst, n))
        close(f"recalled {n}", sdata(inst, n), before[n], 1e-12)
    points = 2 * POINTS - 1
    inst.write(f"SENS1:SWE:POIN {points}")
    check("*OPC? after the points", inst.query("*OPC?").strip() == "+1")
    # Off the calibration's stimulus the standards and the device are both
    # factory-corrected first: the reflections read as what the device shows
    # at the port, the other port ending in its load match.
    got = sdata(inst, "S22")
    close("S22 on the calibration points of the denser sweep", got[0::2],
          [o.input_reflection(f, 2, 1) for f in FS], 1e-3)
    close("S21 on the calibration points of the denser sweep", sdata(inst, "S21")[0::2], before["S21"], 1e-6)
    inst.write(f"SENS1:SWE:POIN {POINTS}")
    check("*OPC? after the points again", inst.query("*OPC?").strip() == "+1")
    no_error(inst, "recalled")


def one_path_port_terms(inst, port):
    """The one path's directivity, source match and reflection tracking at
    `port` against the simulator's error box there, which it returns."""
    box = [bm.box(port, f) for f in FS]
    p = f"{port}{port}"
    close(f"ED{p} of the one path", coefficient(inst, "ED", port, port), [e["e00"] for e in box], 1e-5)
    close(f"ES{p} of the one path", coefficient(inst, "ES", port, port), [e["e11"] for e in box], 1e-5)
    close(f"ER{p} of the one path", coefficient(inst, "ER", port, port), [e["e10"] * e["e01"] for e in box], 1e-5)
    return box


def one_path(inst, o):
    """One-path two-port from port 1 to port 2 over a full two-port
    calibration of the pair: the source port's reflection corrected by its
    three terms, the transmission by the thru, the full calibration of the
    pair retired."""
    step("full two-port first")
    inst.write("SENS1:CORR:CLE")
    inst.write("SENS1:CORR:COLL:METH:SOLT2 12")
    for port in (1, 2):
        standard(inst, f"SENS1:CORR:COLL:OPEN {port}", f"open {port}")
        standard(inst, f"SENS1:CORR:COLL:SHOR {port}", f"short {port}")
        standard(inst, f"SENS1:CORR:COLL:LOAD {port}", f"load {port}")
    standard(inst, "SENS1:CORR:COLL:THRU 12", "thru 1 2")
    standard(inst, "SENS1:CORR:COLL:THRU 21", "thru 1 2")
    bench("dut")
    save(inst, "full two-port")
    check("S22 full two-port", cal_type(inst, "S22") == "SOLT2,1,2,0,0", cal_type(inst, "S22"))

    step("one path from port 1")
    inst.write("SENS1:CORR:COLL:METH:ERES 21")
    check("method", inst.query("SENS1:CORR:COLL:METH:TYPE?").strip() == "ERES")
    standard(inst, "SENS1:CORR:COLL:OPEN 1", "open 1")
    standard(inst, "SENS1:CORR:COLL:SHOR 1", "short 1")
    standard(inst, "SENS1:CORR:COLL:LOAD 1", "load 1")
    standard(inst, "SENS1:CORR:COLL:THRU 21", "thru 1 2")
    bench("dut")
    save(inst, "one path")
    for n in NAMES:
        check(f"{n} after the one path", cal_type(inst, n) == "NONE,0,0,0,0", cal_type(inst, n))

    def one_port(m, f):
        e = bm.box(1, f)
        return (m - e["e00"]) / (e["e10"] * e["e01"] + e["e11"] * (m - e["e00"]))

    close("S11 after the one path", sdata(inst, "S11"), [one_port(o.raw(f, 1, 1), f) for f in FS], 1e-5)
    close("S21 after the one path", sdata(inst, "S21"), [o.raw(f, 2, 1) / o.thru(f, 2, 1) for f in FS], 1e-5)
    # The reverse parameters are no longer corrected by the two-port set: only
    # the factory correction is left in them.
    close("S22 without its full calibration", sdata(inst, "S22"), [o.input_reflection(f, 2, 1) for f in FS], 1e-5)
    box = one_path_port_terms(inst, 1)
    close("ET21 of the one path", coefficient(inst, "ET", 2, 1), [o.thru(f, 2, 1) for f in FS], 1e-5)
    no_data(inst, "ES", 2, 2)
    no_data(inst, "EL", 2, 1)
    before = {n: sdata(inst, n) for n in NAMES}
    inst.write("MMEM:STOR:CHAN B")
    inst.write("SENS1:CORR:CLE")
    inst.write("MMEM:LOAD:CHAN B")
    check("*OPC? after the one path recalled", inst.query("*OPC?").strip() == "+1")
    no_error(inst, "one path recalled")
    check("one path recalled: method", inst.query("SENS1:CORR:COLL:METH:TYPE?").strip() == "ERES")
    for n in NAMES:
        close(f"one path recalled: {n}", sdata(inst, n), before[n], 1e-12)
    close("one path recalled: ES11", coefficient(inst, "ES", 1, 1), [e["e11"] for e in box], 1e-5)
    no_error(inst, "one path")


def one_path_reverse(inst, o):
    """One-path two-port from port 2 to port 1 with the isolation measured:
    port 2's reflection corrected by its three terms, S12 by the thru less
    the leakage."""
    step("one path from port 2 with isolation")
    inst.write("SENS1:CORR:CLE")
    inst.write("SENS1:CORR:COLL:METH:ERES 12")
    for name, command in (("open", "OPEN"), ("short", "SHOR"), ("load", "LOAD")):
        standard(inst, f"SENS1:CORR:COLL:{command} 2", f"{name} 2")
    standard(inst, "SENS1:CORR:COLL:THRU 12", "thru 1 2")
    bench("load 1")
    standard(inst, "SENS1:CORR:COLL:ISOL 12", "load 2")
    bench("dut")
    save(inst, "one path from port 2")

    def one_port(m, f):
        e = bm.box(2, f)
        return (m - e["e00"]) / (e["e10"] * e["e01"] + e["e11"] * (m - e["e00"]))

    got = sdata(inst, "S22")
    close("S22 after the one path from port 2", got, [one_port(o.raw(f, 2, 2), f) for f in FS], 1e-5)
    # scikit-rf's one-port solved from the same readings of the kit's
    # standards and their models.
    frequency = skrf.Frequency.from_f(FS, unit="Hz")

    def network(values):
        return skrf.Network(frequency=frequency, s=numpy.array(values, complex).reshape(-1, 1, 1))

    models = (o.open, o.short, lambda f: 0j)
    cal = skrf.OnePort(measured=[network([o.reflection(g(f), f, 2) for f in FS]) for g in models],
                       ideals=[network([g(f) for f in FS]) for g in models])
    cal.run()
    close("S22 against scikit-rf's one-port", got,
          list(cal.apply_cal(network([o.raw(f, 2, 2) for f in FS])).s[:, 0, 0]), 1e-5)
    close("ES22 against scikit-rf's one-port", coefficient(inst, "ES", 2, 2), list(cal.coefs["source match"]), 1e-5)
    want = [(o.raw(f, 1, 2) - o.isolation(f, 1, 2)) / (o.thru(f, 1, 2) - o.isolation(f, 1, 2)) for f in FS]
    close("S12 after the one path from port 2", sdata(inst, "S12"), want, 1e-5)
    box = one_path_port_terms(inst, 2)
    close("EX12 of the one path", coefficient(inst, "EX", 1, 2), [o.isolation(f, 1, 2) for f in FS], 1e-7)
    no_data(inst, "ES", 1, 1)
    no_error(inst, "one path from port 2")


def redefined_open(inst, o):
    """The kit's open redefined over SCPI, SI letters included, is the model
    the next response open takes: its terms follow the new numbers (their
    units worked out here) while the bench's open stays the simulator's."""
    step("response open with the kit's open redefined")
    fields = ("C0", "C1", "C2", "C3", "DEL", "Z0", "LOSS")
    kept = {f: inst.query(f"SENS1:CORR:COLL:CKIT:STAN1:{f}?").strip() for f in fields}
    sent = {"C0": "30", "C1": "-100", "C2": "5", "C3": "0.2", "DEL": "20p", "Z0": "45", "LOSS": "1.5G"}
    for f in fields:
        inst.write(f"SENS1:CORR:COLL:CKIT:STAN1:{f} {sent[f]}")
    no_error(inst, "open redefined")
    check("DEL stored in seconds", float(inst.query("SENS1:CORR:COLL:CKIT:STAN1:DEL?")) == 20e-12)
    check("C1 stored in its own unit", float(inst.query("SENS1:CORR:COLL:CKIT:STAN1:C1?")) == -100)
    c = [30e-15, -100e-27, 5e-36, 0.2e-45]
    model = lambda f: bm.kit_open(c, 20e-12, 45.0, 1.5e9, f)
    inst.write("SENS1:CORR:CLE")
    inst.write("SENS1:CORR:COLL:METH:OPEN 1")
    standard(inst, "SENS1:CORR:COLL:OPEN 1", "open 1")
    bench("dut")
    save(inst, "response open with the redefined open")
    close("ED11 with the redefined open", coefficient(inst, "ED", 1, 1),
          [o.reflection(o.open(f), f, 1) / model(f) for f in FS], 1e-5)
    close("S11 with the redefined open", sdata(inst, "S11"),
          [o.raw(f, 1, 1) / o.reflection(o.open(f), f, 1) * model(f) for f in FS], 1e-5)
    for f in fields:
        inst.write(f"SENS1:CORR:COLL:CKIT:STAN1:{f} {kept[f]}")
    inst.write("SENS1:CORR:CLE")
    no_error(inst, "open restored")


def response_after_one_port(inst, o):
    """A response open made after a full one-port calibration of the same
    port corrects the port alone; with an ideal open on the bench (not the
    kit's) its result is far from the one-port's. The full one-port's set
    once went on correcting, with the response's open reading in place of
    its own."""
    step("response open after a full one-port")
    inst.write("SENS1:CORR:COLL:METH:SOLT1 2")
    standard(inst, "SENS1:CORR:COLL:OPEN 2", "open 2")
    standard(inst, "SENS1:CORR:COLL:SHOR 2", "short 2")
    standard(inst, "SENS1:CORR:COLL:LOAD 2", "load 2")
    bench("dut")
    save(inst, "full one-port of port 2")
    check("S22 full one-port", cal_type(inst, "S22") == "SOLT1,2,0,0,0", cal_type(inst, "S22"))
    inst.write("SENS1:CORR:COLL:METH:OPEN 2")
    standard(inst, "SENS1:CORR:COLL:OPEN 2", "offsetopen 2 0")
    bench("dut")
    save(inst, "response open of port 2")
    check("S22 response open", cal_type(inst, "S22") == "RESPO,2,0,0,0", cal_type(inst, "S22"))
    want = [o.raw(f, 2, 2) / o.reflection(1.0, f, 2) * o.open(f) for f in FS]
    close("S22 after the response open over the full one-port", sdata(inst, "S22"), want, 1e-5)
    no_data(inst, "ES", 2, 2)
    no_error(inst, "response after one-port")


def power_sweep(inst, o):
    """In a power sweep at 2 GHz the response thru and the one path model
    their standards at the CW frequency for every point: each point reads as
    the device at 2 GHz, and the source match is the box's there."""
    step("power sweep")
    f = 2e9
    inst.write("SENS1:CORR:CLE")
    inst.write("SENS1:SWE:TYPE POW;:SOUR1:POW:STAR -20;:SOUR1:POW:STOP 0;:SENS1:FREQ:FIX 2e9")
    check("*OPC? after the power sweep set-up", inst.query("*OPC?").strip() == "+1")
    no_error(inst, "power sweep set-up")
    inst.write("SENS1:CORR:COLL:METH:THRU 21")
    standard(inst, "SENS1:CORR:COLL:THRU 21", "thru 1 2")
    bench("dut")
    save(inst, "power sweep response thru")
    close("power sweep S21 after the response thru", sdata(inst, "S21"), [o.raw(f, 2, 1) / o.thru(f, 2, 1)] * POINTS,
          1e-5)
    inst.write("SENS1:CORR:COLL:METH:ERES 21")
    for name, command in (("open", "OPEN"), ("short", "SHOR"), ("load", "LOAD")):
        standard(inst, f"SENS1:CORR:COLL:{command} 1", f"{name} 1")
    standard(inst, "SENS1:CORR:COLL:THRU 21", "thru 1 2")
    bench("dut")
    save(inst, "power sweep one path")
    close("power sweep ES11", coefficient(inst, "ES", 1, 1), [bm.box(1, f)["e11"]] * POINTS, 1e-5)
    inst.write(f"SENS1:SWE:TYPE LIN;:SENS1:FREQ:STAR {START:g};:SENS1:FREQ:STOP {STOP:g}")
    check("*OPC? after the linear sweep again", inst.query("*OPC?").strip() == "+1")
    no_error(inst, "power sweep")


def main():
    rm = pyvisa.ResourceManager("@py")
    inst = one_channel(rm, START, STOP, POINTS)
    dut = read_dut(os.environ["ORVIX_TEST_DUT"])
    o = Oracle(inst, dut)
    for n in NAMES:
        check(f"{n} uncalibrated", cal_type(inst, n) == "NONE,0,0,0,0", cal_type(inst, n))
    response_reflections(inst, o)
    response_thrus(inst, o)
    refused_saves(inst)
    recalled(inst, o, dut)
    one_path(inst, o)
    one_path_reverse(inst, o)
    response_after_one_port(inst, o)
    redefined_open(inst, o)
    power_sweep(inst, o)
    inst.write("SENS1:CORR:CLE")
    no_error(inst, "end")
    inst.close()


finish(main, "remote response calibration: ok")
