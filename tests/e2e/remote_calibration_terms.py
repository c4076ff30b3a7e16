"""Every error term of a mechanical calibration made over SCPI, read with
SENS:CORR:COEF:DATA?, is the simulator's own error network worked out in
numpy (boxmodel.py): directivity, source match and reflection tracking of
each port's box, the load match of the port that ends the path, the
transmission tracking through both boxes, and the leakage as the isolation
when it was measured (zero when it was not). A full one-port calibration of
port 4 and a full two-port calibration of ports 2 and 3 with isolation on
the raw socket, a full three-port calibration of ports 1, 2 and 4 without
isolation over VXI-11, and a one-port calibration with an open defined
over SCPI, which the open then reads as, and one with another kit selected;
*OPC? after each standard; the calibration type, and the correction state
commands, which keep the calibration."""
import itertools

import numpy as np

import boxmodel as bm
from scpilink import check, finish, on_both_links, step
from scpilink import bench as simulator_bench

POINTS = 21
START, STOP = 1e9, 3e9
FS = [START + i * (STOP - START) / (POINTS - 1) for i in range(POINTS)]


def kit(link):
    """The channel's kit is the default one, whose thru is flush: its
    standards are what the simulator connects, so the terms are the boxes'."""

    def q(n, field):
        return float(link.query(f"SENS1:CORR:COLL:CKIT:STAN{n}:{field}?"))

    types = [link.query(f"SENS1:CORR:COLL:CKIT:STAN{n}:TYPE?") for n in range(1, 7)]
    check("the default kit's standards", types == ["OPEN", "OPEN", "SHOR", "SHOR", "LOAD", "THRU"], str(types))
    check("the kit's thru is flush", q(6, "DEL") == 0.0 and q(6, "LOSS") == 0.0)


def model_term(name, i, j, f, isolated):
    """Term `name` (i receives, j drives) of the simulator's boxes at f."""
    if name in ("ED", "ES", "ER"):
        e = bm.box(i, f)
        return {"ED": e["e00"], "ES": e["e11"], "ER": e["e10"] * e["e01"]}[name]
    receiver, source = bm.box(i, f), bm.box(j, f)
    if name == "EL":
        return bm.load_match(receiver)
    if name == "EX":
        return bm.leakage(i, j) if isolated else 0j
    # The thru's reading less the isolation is ET / (1 - ES EL): without
    # the isolation measured, the tracking takes the leakage in.
    thru = bm.two_port(0, 1, 1, 0, min(i, j), max(i, j))
    reading = bm.reading(thru, f, i, j) - (bm.leakage(i, j) if isolated else 0)
    return reading * (1 - source["e11"] * bm.load_match(receiver))


def read_term(link, name, i, j):
    v = np.array([float(x) for x in link.query(f"SENS1:CORR:COEF:DATA? {name},{i},{j}").split(",")])
    return v[0::2] + 1j * v[1::2]


def standard(link, command, connect):
    step(f"{link.tag} bench: {connect}; {command}")
    simulator_bench(connect)
    link.write(command)
    check(f"{link.tag} *OPC? after {command}", link.query("*OPC?") == "+1")
    link.errors_empty(command)
    check(f"{link.tag} correction off while measuring", link.query("SENS1:CORR:STAT?") == "0")


def calibrate(link, method, ports, isolated):
    link.write("SENS1:CORR:CLE")
    link.write(f"SENS1:CORR:COLL:METH:{method} " + ",".join(str(p) for p in ports))
    for p in ports:
        standard(link, f"SENS1:CORR:COLL:OPEN {p}", f"open {p}")
        standard(link, f"SENS1:CORR:COLL:SHOR {p}", f"short {p}")
        standard(link, f"SENS1:CORR:COLL:LOAD {p}", f"load {p}")
    for a, b in itertools.combinations(sorted(ports), 2):
        standard(link, f"SENS1:CORR:COLL:THRU {a}{b}", f"thru {a} {b}")
        standard(link, f"SENS1:CORR:COLL:THRU {b},{a}", f"thru {a} {b}")
        if isolated:
            simulator_bench(f"load {a}")
            standard(link, f"SENS1:CORR:COLL:ISOL {a}{b}", f"load {b}")
            standard(link, f"SENS1:CORR:COLL:ISOL {b}{a}", f"load {b}")
    simulator_bench("dut")
    link.write("SENS1:CORR:COLL:SAVE")
    link.errors_empty(f"{method} Save")
    check(f"{link.tag} {method}: correction on", link.query("SENS1:CORR:STAT?") == "1")


def compare_terms(link, method, ports, isolated, load_match):
    names = [(n, p, p) for p in ports for n in ("ED", "ES", "ER")]
    names += [(n, i, j) for i, j in itertools.permutations(ports, 2)
              for n in (("EX", "EL", "ET") if load_match else ("EX", "ET"))]
    for name, i, j in names:
        got = read_term(link, name, i, j)
        check(f"{link.tag} {method} {name}{i}{j} points", len(got) == POINTS, str(len(got)))
        want = np.array([model_term(name, i, j, f, isolated) for f in FS])
        worst = float(np.max(np.abs(got - want))) if len(got) == POINTS else float("inf")
        step(f"{link.tag} {method} {name}{i}{j}: worst {worst:.3g}")
        check(f"{link.tag} {method} {name}{i}{j} is the simulator's", worst < 2e-6, f"worst {worst:.3g}")


def cal_type(link, name):
    link.write(f"CALC1:PAR1:DEF {name}")
    return link.query("SENS1:CORR:TYPE1?")


def state_commands(link, name, want_type):
    """CORR:STAT OFF and ON keep the calibration and its type; the trace's
    tags show the correction as it stands."""
    link.write(f"CALC1:PAR1:DEF {name}")
    link.write("SENS1:CORR:STAT OFF")
    link.errors_empty("CORR:STAT OFF")
    check(f"{link.tag} STAT? after OFF", link.query("SENS1:CORR:STAT?") == "0")
    check(f"{link.tag} type kept with correction off", cal_type(link, name) == want_type)
    link.write("SENS1:CORR:STAT ON")
    link.errors_empty("CORR:STAT ON")
    check(f"{link.tag} STAT? after ON", link.query("SENS1:CORR:STAT?") == "1")
    check(f"{link.tag} type after ON", cal_type(link, name) == want_type)


def socket_part(link):
    isolated = True
    calibrate(link, "SOLT1", [4], False)
    check(f"{link.tag} SOLT1 type", cal_type(link, "S44") == "SOLT1,4,0,0,0", cal_type(link, "S44"))
    compare_terms(link, "SOLT1", [4], False, False)
    link.write("SENS1:CORR:COEF:DATA? ED,3,3")
    check(f"{link.tag} no one-port set of port 3", link.query("SYST:ERR?").startswith("-400,"))
    calibrate(link, "SOLT2", [3, 2], isolated)
    check(f"{link.tag} SOLT2 type", cal_type(link, "S23") == "SOLT2,2,3,0,0", cal_type(link, "S23"))
    compare_terms(link, "SOLT2", [2, 3], isolated, True)
    state_commands(link, "S32", "SOLT2,2,3,0,0")


def vxi11_part(link):
    calibrate(link, "SOLT3", [4, 1, 2], False)
    check(f"{link.tag} SOLT3 type", cal_type(link, "S41") == "SOLT3,1,2,4,0", cal_type(link, "S41"))
    compare_terms(link, "SOLT3", [1, 2, 4], False, False)
    state_commands(link, "S14", "SOLT3,1,2,4,0")
    link.write("SENS1:CORR:CLE")
    check(f"{link.tag} cleared", link.query("SENS1:CORR:STAT?") == "0")
    check(f"{link.tag} type after CLE", cal_type(link, "S41") == "NONE,0,0,0,0")
    edited_open(link)
    kit_selection(link)


def edited_open(link):
    """An open defined over SCPI (standard 1 of the channel's kit, its
    capacitance and offset changed) is the model a full one-port calibration
    takes: the bench's own open, measured again, then reads as the edited
    standard's closed form, not as the open it is."""
    fields = ("C0", "C1", "C2", "C3", "DEL", "Z0", "LOSS")
    kept = {f: link.query(f"SENS1:CORR:COLL:CKIT:STAN1:{f}?") for f in fields}
    edited = {"C0": 35.5, "C1": -120.0, "C2": 4.0, "C3": 0.0, "DEL": 41e-12, "Z0": 50.0, "LOSS": 1.5e9}
    for f, v in edited.items():
        link.write(f"SENS1:CORR:COLL:CKIT:STAN1:{f} {v!r}")
        got = float(link.query(f"SENS1:CORR:COLL:CKIT:STAN1:{f}?"))
        check(f"{link.tag} STAN1:{f} stored", got == v, f"{got} != {v}")
    link.errors_empty("the edited open")
    c = [edited["C0"] * 1e-15, edited["C1"] * 1e-27, edited["C2"] * 1e-36, edited["C3"] * 1e-45]
    calibrate(link, "SOLT1", [1], False)
    simulator_bench("open 1")
    link.write("CALC1:PAR1:DEF S11")
    link.write("INIT1")
    check(f"{link.tag} *OPC? after the open's sweep", link.query("*OPC?") == "+1")
    v = np.array([float(x) for x in link.query("CALC1:DATA:SDAT?").split(",")])
    got = v[0::2] + 1j * v[1::2]
    want = np.array([bm.kit_open(c, edited["DEL"], edited["Z0"], edited["LOSS"], f) for f in FS])
    simulator_bench("dut")
    worst = float(np.max(np.abs(got - want))) if len(got) == POINTS else float("inf")
    step(f"{link.tag} the open under the edited model: worst {worst:.3g}")
    check(f"{link.tag} the open reads as the edited standard", worst < 1e-5, f"worst {worst:.3g}")
    for f, v in kept.items():
        link.write(f"SENS1:CORR:COLL:CKIT:STAN1:{f} {v}")
    link.write("SENS1:CORR:CLE")
    link.errors_empty("the kit restored")


def kit_selection(link):
    """The channel calibrates with the kit SENS:CORR:COLL:CKIT selects: the
    bench's standards of another kit give the boxes' terms with that kit
    selected, and terms off the boxes with the default kit."""
    worst = {}
    for selected in (10, 11):
        link.write(f"SENS1:CORR:COLL:CKIT {selected}")
        check(f"{link.tag} kit {selected} selected", link.query("SENS1:CORR:COLL:CKIT?") == f"+{selected}")
        simulator_bench("kit 9")  # the bench's standards are those of kit 10
        calibrate(link, "SOLT1", [2], False)
        simulator_bench("kit 10")
        worst[selected] = max(float(np.max(np.abs(read_term(link, name, 2, 2) -
                                                  np.array([model_term(name, 2, 2, f, False) for f in FS]))))
                              for name in ("ED", "ES", "ER"))
        step(f"{link.tag} kit {selected} against the bench's kit 10: worst {worst[selected]:.3g}")
    check(f"{link.tag} the selected kit's standards give the boxes' terms", worst[10] < 2e-6, f"{worst[10]:.3g}")
    check(f"{link.tag} another kit's standards do not", worst[11] > 1e-3, f"{worst[11]:.3g}")
    link.write("SENS1:CORR:COLL:CKIT:RES")
    check(f"{link.tag} the default kit again", link.query("SENS1:CORR:COLL:CKIT?") == "+11")
    link.write("SENS1:CORR:CLE")
    link.errors_empty("kit selection")


def main():
    done = []

    def run(link):
        if not done:
            link.write("*CLS")
            link.write(f"SENS1:FREQ:STAR {START:g};:SENS1:FREQ:STOP {STOP:g};:SENS1:SWE:POIN {POINTS}")
            link.write("CALC1:PAR:COUN 1")
            check("*OPC? after the set-up", link.query("*OPC?") == "+1")
            kit(link)
            socket_part(link)
        else:
            vxi11_part(link)
        done.append(link.tag)

    on_both_links(run, timeout_ms=120000)
    check("both links", done == ["socket", "vxi11"], str(done))


finish(main, "mechanical calibration terms are the simulator's")
