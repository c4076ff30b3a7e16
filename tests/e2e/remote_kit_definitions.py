"""A user kit made to describe the standards on the bench: the bench holds
the built-in Type-N 50 kit's open, short and load (kit 2), which differ from
the channel's default kit (kit 11). Kit 2's definitions, read over SCPI, are
written into user kit 14 standard by standard, stored to a kit file, spoiled
in memory and loaded back from that file; a full one-port calibration of
port 1 with kit 14 then gives the error terms of the simulator's box of port
1 (boxmodel.py), so the corrected reflection is the device's. The same
calibration with the default kit, whose open and short are other ones, gives
the error it must: the corrected reflection is the bilinear map that takes
the bench's open, short and load to the default kit's models (all worked
out in numpy from the definitions read back), applied to the device's
reflection. A full two-port calibration whose kit thru is a delay of its
own, made with a matched line of that delay on the bench, corrects as one
with a flush thru does."""
import numpy as np
import pyvisa

import boxmodel as bm
from scpilink import bench, check, finish, no_error, one_channel, sdata, standard, step

POINTS = 21
START, STOP = 1e9, 3e9
FS = [START + i * (STOP - START) / (POINTS - 1) for i in range(POINTS)]
BENCH_KIT = 2  # SCPI kit number; the bench counts kits from 0
USER_KIT = 14
DEFAULT_KIT = 11
FIELDS = ("C0", "C1", "C2", "C3", "L0", "L1", "L2", "L3", "DEL", "Z0", "LOSS", "ARB", "FMIN", "FMAX")


def ckit(inst, n):
    inst.write(f"SENS1:CORR:COLL:CKIT {n}")
    check(f"kit {n} selected", inst.query("SENS1:CORR:COLL:CKIT?").strip() == f"+{n}")


def definitions(inst, count):
    """Type and numbers of standards 1..count of the channel's kit."""
    out = []
    for n in range(1, count + 1):
        d = {f: float(inst.query(f"SENS1:CORR:COLL:CKIT:STAN{n}:{f}?")) for f in FIELDS}
        d["TYPE"] = inst.query(f"SENS1:CORR:COLL:CKIT:STAN{n}:TYPE?").strip()
        out.append(d)
    no_error(inst, "definitions read")
    return out


def model(d, f):
    """The closed form of one standard's definition at f (open, short or load)."""
    if d["TYPE"] == "OPEN":
        c = [d["C0"] * 1e-15, d["C1"] * 1e-27, d["C2"] * 1e-36, d["C3"] * 1e-45]
        return bm.kit_open(c, d["DEL"], d["Z0"], d["LOSS"], f)
    if d["TYPE"] == "SHOR":
        l = [d["L0"] * 1e-12, d["L1"] * 1e-24, d["L2"] * 1e-33, d["L3"] * 1e-42]
        return bm.kit_short(l, d["DEL"], d["Z0"], d["LOSS"], f)
    check("a load without offset delay", d["TYPE"] == "LOAD" and d["DEL"] == 0, str(d))
    return 0j


def first(defs, kind):
    return next(d for d in defs if d["TYPE"] == kind)


def bilinear(z, w):
    """The map x -> (a x + b) / (c x + 1) that takes z[k] to w[k]."""
    A = np.array([[zk, 1, -zk * wk] for zk, wk in zip(z, w)])
    a, b, c = np.linalg.solve(A, np.array(w))
    return lambda x: (a * x + b) / (c * x + 1)


def worst(got, want):
    return float(np.max(np.abs(np.array(got) - np.array(want)))) if len(got) == len(want) else float("inf")


def one_port(inst):
    inst.write("SENS1:CORR:CLE")
    inst.write("SENS1:CORR:COLL:METH:SOLT1 1")
    for connect, command in (("open 1", "OPEN"), ("short 1", "SHOR"), ("load 1", "LOAD")):
        standard(inst, f"SENS1:CORR:COLL:{command} 1", connect)
    bench("dut")
    inst.write("SENS1:CORR:COLL:SAVE")
    no_error(inst, "one-port Save")
    check("correction on", inst.query("SENS1:CORR:STAT?").strip() == "1")


def two_port(inst, thru):
    inst.write("SENS1:CORR:CLE")
    inst.write("SENS1:CORR:COLL:METH:SOLT2 12")
    for port in (1, 2):
        for connect, command in ((f"open {port}", "OPEN"), (f"short {port}", "SHOR"), (f"load {port}", "LOAD")):
            standard(inst, f"SENS1:CORR:COLL:{command} {port}", connect)
    standard(inst, "SENS1:CORR:COLL:THRU 12", thru)
    standard(inst, "SENS1:CORR:COLL:THRU 2,1", thru)
    # The leakage between the ports measured: the thru's reading holds none.
    bench("load 1")
    standard(inst, "SENS1:CORR:COLL:ISOL 12", "load 2")
    standard(inst, "SENS1:CORR:COLL:ISOL 21", "load 2")
    bench("dut")
    inst.write("SENS1:CORR:COLL:SAVE")
    no_error(inst, "two-port Save")
    return {name: sdata(inst, name) for name in ("S11", "S21", "S12", "S22")}


def delayed_thru(inst):
    step("a kit thru of 400 ps against a flush one")
    ckit(inst, USER_KIT)
    check("kit 14's fourth standard is its thru", inst.query("SENS1:CORR:COLL:CKIT:STAN4:TYPE?").strip() == "THRU")
    inst.write("SENS1:CORR:COLL:CKIT:STAN4:DEL 0")
    flush = two_port(inst, "thru 1 2")
    inst.write("SENS1:CORR:COLL:CKIT:STAN4:DEL 400p")
    delayed = two_port(inst, "line 1 2 400e-12 0")
    for name in flush:
        w = worst(delayed[name], flush[name])
        step(f"{name} with the delayed thru: worst {w:.3g}")
        check(f"{name} with the kit's delayed thru as with a flush one", w < 2e-6, f"worst {w:.3g}")
    inst.write("SENS1:CORR:COLL:CKIT:STAN4:DEL 0")


def term(inst, name):
    v = [float(x) for x in inst.query(f"SENS1:CORR:COEF:DATA? {name},1,1").split(",")]
    return [complex(v[2 * k], v[2 * k + 1]) for k in range(len(v) // 2)]


def main():
    rm = pyvisa.ResourceManager("@py")
    inst = one_channel(rm, START, STOP, POINTS)
    bench(f"kit {BENCH_KIT - 1}")

    ckit(inst, BENCH_KIT)
    on_bench = definitions(inst, 4)
    check("the bench kit's standards", [d["TYPE"] for d in on_bench] == ["OPEN", "SHOR", "LOAD", "THRU"],
          str([d["TYPE"] for d in on_bench]))
    ckit(inst, DEFAULT_KIT)
    default = definitions(inst, 6)

    step("kit 2's standards written into kit 14")
    ckit(inst, USER_KIT)
    for n, d in enumerate(on_bench, start=1):
        inst.write(f"SENS1:CORR:COLL:CKIT:STAN{n}:TYPE {d['TYPE']}")
        for f in FIELDS:
            inst.write(f"SENS1:CORR:COLL:CKIT:STAN{n}:{f} {d[f]!r}")
    no_error(inst, "kit 14 defined")
    check("kit 14 reads as kit 2", definitions(inst, 4) == on_bench)

    step("kit 14 stored, spoiled and loaded back")
    inst.write(r'MMEM:STOR:CKIT14 "Limit\BenchKit.ckd"')
    no_error(inst, "kit 14 stored")
    inst.write("SENS1:CORR:COLL:CKIT:STAN1:C0 0")
    inst.write("SENS1:CORR:COLL:CKIT:STAN2:DEL 0")
    inst.write('MMEM:LOAD:CKIT14 "BenchKit.ckd"')
    no_error(inst, "kit 14 loaded")
    check("kit 14 as stored", definitions(inst, 4) == on_bench)

    one_port(inst)
    for name, key in (("ED", "e00"), ("ES", "e11"), ("ER", None)):
        want = [bm.box(1, f)["e10"] * bm.box(1, f)["e01"] if key is None else bm.box(1, f)[key] for f in FS]
        w = worst(term(inst, name), want)
        step(f"{name}11 with kit 14: worst {w:.3g}")
        check(f"{name}11 with kit 14 is the box's", w < 2e-6, f"worst {w:.3g}")
    device = sdata(inst, "S11")

    step("the same calibration with the default kit")
    ckit(inst, DEFAULT_KIT)
    one_port(inst)
    wrong = sdata(inst, "S11")
    predicted = []
    for f, g in zip(FS, device):
        actual = [model(first(on_bench, k), f) for k in ("OPEN", "SHOR", "LOAD")]
        assumed = [model(first(default, k), f) for k in ("OPEN", "SHOR", "LOAD")]
        predicted.append(bilinear(actual, assumed)(g))
    w = worst(wrong, predicted)
    step(f"S11 with the default kit against its prediction: worst {w:.3g}")
    check("the default kit's error is the predicted one", w < 1e-5, f"worst {w:.3g}")
    check("and it is an error", worst(wrong, device) > 1e-3, f"{worst(wrong, device):.3g}")

    delayed_thru(inst)

    inst.write("SENS1:CORR:CLE")
    inst.write("SENS1:CORR:COLL:CKIT:RES")
    no_error(inst, "done")
    inst.close()
    rm.close()


finish(main, "a user kit describing the bench's standards calibrates to the device; another kit errs as predicted")
