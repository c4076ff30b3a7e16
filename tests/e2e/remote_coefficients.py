"""Error terms written over SCPI, on the raw socket and over VXI-11: a
synthetic error network of our own, loaded with SENS:CORR:COEF and installed
with COEF:SAVE for a one-port, a two-port, a three-port and a four-port
calibration, reads back term for term in the ASCII, REAL and REAL32 formats,
and corrects the sweeps exactly as the network's closed form says: the
measured matrix A normalised by the trackings, S = A (I + C)^-1 with the
source and load matches in C. The simulator runs with ideal error boxes, so
the uncorrected sweep is the device itself. Refused term lists (names, ports,
lengths, a binary block) change nothing, and the calibration type query
answers the installed method after each."""
import itertools
import os
import struct

import numpy as np

from scpilink import BOTH_LINKS, Link, check, finish, on_both_links, step

POINTS = 21
START, STOP = 1e9, 3e9
PORTS = 4
NAMES = [f"S{i}{j}" for i in range(1, PORTS + 1) for j in range(1, PORTS + 1)]


def network(seed):
    """Per point: the one-port terms of every port and the transmission terms
    of every ordered pair (receiver, source), exactly representable in single
    precision."""
    rng = np.random.default_rng(seed)

    def around(centre, spread):
        z = centre + spread * (rng.standard_normal(POINTS) + 1j * rng.standard_normal(POINTS))
        return z.astype(np.complex64)

    terms = {}
    for p in range(1, PORTS + 1):
        terms[("ED", p, p)] = around(0, 0.05)
        terms[("ES", p, p)] = around(0, 0.08)
        terms[("ER", p, p)] = around(0.9 * np.exp(0.4j * p), 0.05)
    for i, j in itertools.permutations(range(1, PORTS + 1), 2):
        terms[("EX", i, j)] = around(0, 2e-3)
        terms[("EL", i, j)] = around(0, 0.08)
        terms[("ET", i, j)] = around(0.85 * np.exp(-0.3j * (i + j)), 0.05)
    return terms


def text(values):
    return ",".join(f"{float(v.real)!r},{float(v.imag)!r}" for v in values)


def error(link):
    return link.query("SYST:ERR?")


def expect_error(link, what, code, asked=False):
    """The one error a command left (none when code is None). A query that
    fails answers nothing, which VXI-11 reports as an unterminated query
    after the query's own error."""
    reply = error(link)
    if code is None:
        check(f"{link.tag} {what}: no error", reply == '+0,"No error"', reply)
    else:
        codes = code if isinstance(code, tuple) else (code,)
        check(f"{link.tag} {what}: {code}", any(reply.startswith(f"{c},") for c in codes), reply)
        reply = error(link)
        if asked and link.tag == "vxi11":
            check(f"{link.tag} {what}: -420", reply.startswith("-420,"), reply)
            reply = error(link)
        check(f"{link.tag} {what}: one error", reply == '+0,"No error"', reply)


def measure(link, points=POINTS):
    """Every Sij of channel 1 from one sweep each, as points x 4 x 4."""
    out = np.zeros((points, PORTS, PORTS), complex)
    link.write("FORM:DATA REAL;:FORM:BORD NORM")
    for name in NAMES:
        link.write(f"CALC1:PAR1:DEF {name}")
        link.write("INIT1")
        check(f"{link.tag} *OPC? after INIT1 ({name})", link.query("*OPC?") == "+1")
        v = np.array(link.inst.query_binary_values("CALC1:DATA:SDAT?", datatype="d", is_big_endian=True))
        check(f"{link.tag} {name} points", len(v) == 2 * points, str(len(v)))
        if len(v) == 2 * points:
            out[:, int(name[1]) - 1, int(name[2]) - 1] = v[0::2] + 1j * v[1::2]
    # Done before the link closes: a new connection replaces this one, and
    # input of it not yet run goes with it.
    link.write("FORM:DATA ASC")
    check(f"{link.tag} *OPC? after the ASCII format", link.query("*OPC?") == "+1")
    return out


def corrected(raw, terms, ports):
    """The closed form of the error network of `ports` applied to the raw
    matrices: A(j,j) = (M(j,j) - EDj) / ERj, A(i,j) = (M(i,j) - EXij) / ETij,
    C(j,j) = ESj A(j,j), C(i,j) = ELij A(i,j), S = A (I + C)^-1."""
    n = len(ports)
    points = len(raw)
    out = np.zeros((points, n, n), complex)
    for k in range(points):
        A = np.zeros((n, n), complex)
        C = np.zeros((n, n), complex)
        for r, i in enumerate(ports):
            for c, j in enumerate(ports):
                m = raw[k, i - 1, j - 1]
                if i == j:
                    A[r, c] = (m - terms[("ED", i, i)][k]) / terms[("ER", i, i)][k]
                    C[r, c] = terms[("ES", i, i)][k] * A[r, c]
                else:
                    A[r, c] = (m - terms[("EX", i, j)][k]) / terms[("ET", i, j)][k]
                    C[r, c] = terms[("EL", i, j)][k] * A[r, c]
        out[k] = A @ np.linalg.inv(np.eye(n) + C)
    return out


def terms_of(ports):
    """The term names a calibration of `ports` loads."""
    names = []
    for p in ports:
        names += [("ED", p, p), ("ES", p, p), ("ER", p, p)]
    for i, j in itertools.permutations(ports, 2):
        names += [("EX", i, j), ("EL", i, j), ("ET", i, j)]
    return names


def read_term(link, term, fmt):
    name, i, j = term
    query = f"SENS1:CORR:COEF:DATA? {name},{i},{j}"
    if fmt == "ASC":
        v = np.array([float(x) for x in link.query(query).split(",")])
    else:
        link.write(f"FORM:DATA {fmt};:FORM:BORD NORM")
        v = np.array(link.inst.query_binary_values(query, datatype="d" if fmt == "REAL" else "f",
                                                   is_big_endian=True))
        link.write("FORM:DATA ASC")
    return v[0::2] + 1j * v[1::2]


def cal_type(link, name):
    link.write(f"CALC1:PAR1:DEF {name}")
    return link.query("SENS1:CORR:TYPE1?")


def refused_lists(link, terms, want_type):
    """Term lists the instrument refuses; each leaves the installed
    calibration and its type as they were."""
    good = text(terms[("ED", 1, 1)])
    short = text(terms[("ED", 1, 1)][:-1])
    longer = good + ",0.5,0.5"
    cases = [
        ("ES,1,2," + good, -220),      # a one-port term between two ports
        ("EL,1,1," + good, -220),      # a pair term on one port
        ("ED,5,5," + good, -222),      # beyond the instrument's ports
        ("ET,0,1," + good, -222),
        ("ED,1,1," + short, -220),     # one point fewer than the channel's
        ("ED,1,1," + longer, -220),    # one point more
        ("ED,1,1," + good + ",0.5", -220),  # an odd count of numbers
        ("XX,1,1," + good, -220),      # no such term
        ("ed,1,1," + good, -220),      # names are upper case
        ("ED,1,1", -220),              # no values at all
        ("ED,1,1,nope,0", -220),       # a value that is no number
    ]
    for body, code in cases:
        step(f"{link.tag} refused COEF {body[:24]}")
        link.write("SENS1:CORR:COEF " + body)
        expect_error(link, f"COEF {body[:24]}", code)
    # The terms as a binary block of single-precision values, as the data
    # queries send them: only text lists are taken (a block whose bytes hold
    # a separator of the header is an undefined header instead).
    block = b"".join(struct.pack(">ff", v.real, v.imag) for v in terms[("ED", 1, 1)])
    header = f"#{len(str(len(block)))}{len(block)}".encode()
    for body in (b"ED,1,1," + header + block, header + block):
        if b"\0" in body or b"\n" in body:
            continue
        step(f"{link.tag} refused COEF block {body[:10]}")
        link.inst.write_raw(b"SENS1:CORR:COEF " + body + b"\n")
        expect_error(link, f"COEF block {body[:10]}", (-220, -113))
    for query, code in (("ES,1,2", -220), ("EL,3,3", -220), ("EX,5,1", -222), ("EX,1,0", -222),
                        ("XX,1,1", -220), ("ED", -222)):
        step(f"{link.tag} refused COEF? {query}")
        link.write(f"SENS1:CORR:COEF:DATA? {query}")
        expect_error(link, f"COEF? {query}", code, asked=True)
    for name, want in want_type.items():
        reply = cal_type(link, name)
        check(f"{link.tag} type of {name} after refused lists", reply == want, f"{reply} != {want}")
    check(f"{link.tag} still corrected", link.query("SENS1:CORR:STAT?") == "1")


CASES = [
    # method, ports as sent, the ports it covers, the type of some traces
    ("SOLT1", "3", [3], {"S33": "SOLT1,3,0,0,0", "S11": "NONE,0,0,0,0", "S31": "NONE,0,0,0,0"}),
    ("SOLT2", "4,2", [2, 4], {"S42": "SOLT2,2,4,0,0", "S22": "SOLT2,2,4,0,0", "S12": "NONE,0,0,0,0"}),
    ("SOLT3", "4,1,3", [1, 3, 4], {"S31": "SOLT3,1,3,4,0", "S44": "SOLT3,1,3,4,0", "S22": "NONE,0,0,0,0"}),
    ("SOLT4", "2,1,4,3", [1, 2, 3, 4], {"S32": "SOLT4,1,2,3,4", "S11": "SOLT4,1,2,3,4"}),
]


def denser_sweep(link, method, ports, terms):
    """Twice the points on the same span: every other point is a point of
    the loaded terms, which read back as written there; the correction uses
    exactly the terms the query answers on every point."""
    dense = 2 * POINTS - 1
    link.write(f"SENS1:SWE:POIN {dense}")
    check(f"{link.tag} *OPC? after the points", link.query("*OPC?") == "+1")
    link.write("SENS1:CORR:STAT OFF")
    raw = measure(link, dense)
    link.write("SENS1:CORR:STAT ON")
    read = {}
    for term in terms_of(ports):
        read[term] = read_term(link, term, "REAL")
        check(f"{link.tag} {method} {term} on the denser sweep", len(read[term]) == dense, str(len(read[term])))
        check(f"{link.tag} {method} {term} on the loaded points",
              np.array_equal(read[term][0::2].astype(np.complex64), terms[term]))
    got = measure(link, dense)
    want = corrected(raw, read, ports)
    worst = max(float(np.max(np.abs(got[:, i - 1, j - 1] - want[:, r, c])))
                for r, i in enumerate(ports) for c, j in enumerate(ports))
    step(f"{link.tag} {method} denser sweep: worst {worst:.3g}")
    check(f"{link.tag} {method} denser sweep corrected with the terms read back", worst < 1e-5, f"{worst:.3g}")
    link.write(f"SENS1:SWE:POIN {POINTS}")
    check(f"{link.tag} *OPC? after the points again", link.query("*OPC?") == "+1")


def check_types(link, method, want_type, when=""):
    """The calibration type each trace parameter answers."""
    for name, want in want_type.items():
        reply = cal_type(link, name)
        check(f"{link.tag} {method} type of {name}{when}", reply == want, f"{reply} != {want}")


def recalled(link, method, ports, terms, want_type, raw):
    """The channel state saved with its calibration and recalled after a
    clear brings the loaded terms back as they were, and they correct as
    before."""
    link.write("MMEM:STOR:STYP CST")
    link.write("MMEM:STOR:CHAN A")
    expect_error(link, f"{method} MMEM:STOR:CHAN A", None)
    link.write("SENS1:CORR:CLE")
    check(f"{link.tag} {method}: cleared before the recall", link.query("SENS1:CORR:STAT?") == "0")
    link.write("MMEM:LOAD:CHAN A")
    check(f"{link.tag} {method}: *OPC? after the recall", link.query("*OPC?") == "+1")
    expect_error(link, f"{method} MMEM:LOAD:CHAN A", None)
    check(f"{link.tag} {method}: corrected after the recall", link.query("SENS1:CORR:STAT?") == "1")
    check_types(link, method, want_type, " after the recall")
    for term in terms_of(ports):
        if term[0] == "EL" and len(ports) > 2:
            continue
        got = read_term(link, term, "REAL").astype(np.complex64)
        check(f"{link.tag} {method} {term} after the recall", len(got) == POINTS and np.array_equal(got, terms[term]),
              f"{got[:2]} != {terms[term][:2]}")
    got = measure(link)
    want = corrected(raw, terms, ports)
    worst = max(float(np.max(np.abs(got[:, i - 1, j - 1] - want[:, r, c])))
                for r, i in enumerate(ports) for c, j in enumerate(ports))
    step(f"{link.tag} {method} after the recall: worst {worst:.3g}")
    check(f"{link.tag} {method} corrected after the recall as before", worst < 1e-5, f"{worst:.3g}")


def run(link, raw, seed):
    for method, sent, ports, want_type in CASES:
        terms = network(seed + len(ports))
        step(f"{link.tag} {method} {sent}")
        link.write("SENS1:CORR:CLE")
        link.write(f"SENS1:CORR:COEF:METH:{method} {sent}")
        for term in terms_of(ports):
            name, i, j = term
            link.write(f"SENS1:CORR:COEF {name},{i},{j}," + text(terms[term]))
            expect_error(link, f"{method} COEF {name}{i}{j}", None)
        check(f"{link.tag} {method}: staged only", link.query("SENS1:CORR:STAT?") == "0")
        link.write("SENS1:CORR:COEF:SAVE")
        expect_error(link, f"{method} SAVE", None)
        check(f"{link.tag} {method}: corrected", link.query("SENS1:CORR:STAT?") == "1")
        check_types(link, method, want_type)
        # Read back: the single-precision values as written, in every format.
        for term in terms_of(ports):
            if term[0] == "EL" and len(ports) > 2:
                # A three- or four-port calibration answers no load match.
                link.write(f"SENS1:CORR:COEF:DATA? {term[0]},{term[1]},{term[2]}")
                expect_error(link, f"{method} COEF? EL", -400, asked=True)
                continue
            for fmt in ("ASC", "REAL", "REAL32"):
                got = read_term(link, term, fmt).astype(np.complex64)
                ok = len(got) == POINTS and np.array_equal(got, terms[term])
                check(f"{link.tag} {method} {term} read back in {fmt}", ok,
                      f"{got[:2]} != {terms[term][:2]}")
        got = measure(link)
        want = corrected(raw, terms, ports)
        for r, i in enumerate(ports):
            for c, j in enumerate(ports):
                worst = np.max(np.abs(got[:, i - 1, j - 1] - want[:, r, c]))
                scale = np.max(np.abs(want[:, r, c])) + 1e-3
                check(f"{link.tag} {method} corrected S{i}{j} is the network's closed form",
                      worst < 1e-5 * scale + 1e-6, f"worst {worst:.3g}")
        step(f"{link.tag} {method}: worst corrected error "
             f"{max(np.max(np.abs(got[:, i - 1, j - 1] - want[:, r, c])) for r, i in enumerate(ports) for c, j in enumerate(ports)):.3g}")
        if len(ports) <= 2:
            denser_sweep(link, method, ports, terms)
        recalled(link, method, ports, terms, want_type, raw)
        refused_lists(link, terms, want_type)
        # One term short: refused, and the installed calibration stays.
        link.write(f"SENS1:CORR:COEF:METH:{method} {sent}")
        for term in terms_of(ports)[1:]:
            link.write(f"SENS1:CORR:COEF {term[0]},{term[1]},{term[2]}," + text(terms[term]))
        link.write("SENS1:CORR:COEF:SAVE")
        expect_error(link, f"{method} SAVE without ED{ports[0]}", -200)
        for name, want in want_type.items():
            reply = cal_type(link, name)
            check(f"{link.tag} {method} type of {name} after a refused SAVE", reply == want, f"{reply} != {want}")
        # Every SAVE empties the staging: without a method SAVE again does
        # nothing and says nothing; with the method again it lacks every term.
        link.write("SENS1:CORR:COEF:SAVE")
        expect_error(link, f"{method} SAVE of an empty staging", None)
        link.write(f"SENS1:CORR:COEF:METH:{method} {sent}")
        link.write("SENS1:CORR:COEF:SAVE")
        expect_error(link, f"{method} SAVE of the method alone", -200)
        check(f"{link.tag} {method}: still corrected after refused SAVEs", link.query("SENS1:CORR:STAT?") == "1")
    link.write("SENS1:CORR:CLE")
    for name in ("S11", "S21"):
        reply = cal_type(link, name)
        check(f"{link.tag} type of {name} after CLE", reply == "NONE,0,0,0,0", reply)


def main():
    import pyvisa

    rm = pyvisa.ResourceManager("@py")
    link = Link(rm, BOTH_LINKS[0][0], True)
    link.inst.timeout = 120000
    link.write("*CLS")
    link.write(f"SENS1:FREQ:STAR {START:g};:SENS1:FREQ:STOP {STOP:g};:SENS1:SWE:POIN {POINTS}")
    link.write("CALC1:PAR:COUN 1")
    check("*OPC? after the set-up", link.query("*OPC?") == "+1")
    check("uncorrected", link.query("SENS1:CORR:STAT?") == "0")
    raw = measure(link)
    link.close()
    rm.close()
    seed = int(os.environ.get("ORVIX_TEST_SEED", "7"))
    on_both_links(run, raw, seed, timeout_ms=120000)


if __name__ == "__main__":
    finish(main, "error terms written over SCPI correct as their closed form says")
