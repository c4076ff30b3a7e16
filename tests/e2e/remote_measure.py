"""A measurement as a test script makes it: stimulus, points, a single
trigger with *OPC?, then the data back as text and as binary blocks of both
sizes and byte orders, and a Touchstone file that scikit-rf reads."""
import math
import os
import sys

import numpy
import pyvisa

from dut import device_at, read_dut
from scpilink import open_socket

numpy.complex = complex  # the packaged scikit-rf still names it
import skrf  # noqa: E402

failures = []


def check(name, ok, detail=""):
    if not ok:
        failures.append(f"{name} {detail}")


def close(a, b, rel):
    return len(a) == len(b) and all(abs(x - y) <= rel * max(1.0, abs(x), abs(y)) for x, y in zip(a, b))


def errors_empty(inst, tag):
    reply = inst.query("SYST:ERR?").strip()
    check(f"{tag}: error queue", reply == '+0,"No error"', reply)


def main():
    home = os.environ["ORVIX_HOME"]
    rm = pyvisa.ResourceManager("@py")
    inst = open_socket(rm)

    points = 51
    inst.write("SENS1:FREQ:STAR 1E9;:SENS1:FREQ:STOP 3E9;:SENS1:SWE:POIN %d" % points)
    check("points", inst.query("SENS1:SWE:POIN?").strip() == str(points))
    check("start", float(inst.query("SENS1:FREQ:STAR?")) == 1e9)
    check("stop", float(inst.query("SENS1:FREQ:STOP?")) == 3e9)
    # Four traces: the four S-parameters of ports 1 and 2 are measured.
    inst.write("CALC1:PAR:COUN 4")
    for t, name in enumerate(("S11", "S21", "S12", "S22"), 1):
        inst.write(f"CALC1:PAR{t}:DEF {name}")
        check(f"trace {t}", inst.query(f"CALC1:PAR{t}:DEF?").strip() == name)
    inst.write("CALC1:PAR2:SEL")
    inst.write("TRIG:SOUR BUS")
    check("source", inst.query("TRIG:SOUR?").strip() == "BUS")
    inst.write("TRIG:SING")
    check("*OPC? after the trigger", inst.query("*OPC?").strip() == "+1")
    errors_empty(inst, "set-up")

    # The channel measured the known device.
    dut = read_dut(os.environ["ORVIX_TEST_DUT"])
    fs = [1e9 + i * 2e9 / (points - 1) for i in range(points)]
    for name in ("S11", "S21", "S12", "S22"):
        v = [float(x) for x in inst.query(f"SENS1:DATA:CORR? {name}").split(",")]
        got = [complex(v[2 * i], v[2 * i + 1]) for i in range(points)]
        worst = max(abs(g - device_at(dut, name, f)) for g, f in zip(got, fs))
        check(f"device {name}", worst < 1e-6, f"worst {worst:.3g}: {got[:2]} vs {[device_at(dut, name, f) for f in fs[:2]]}")

    # Stimulus: ASCII carries single precision, the blocks the full value.
    inst.write("FORM:DATA ASC")
    freq_text = [float(v) for v in inst.query("SENS1:FREQ:DATA?").split(",")]
    inst.write("FORM:DATA REAL;FORM:BORD NORM")
    freq = inst.query_binary_values("SENS:FREQ:DATA?", datatype="d", is_big_endian=True)
    want = [1e9 + i * 2e9 / (points - 1) for i in range(points)]
    check("stimulus REAL", close(freq, want, 1e-12), str(freq[:3]))
    check("stimulus ASCII", close(freq_text, want, 1e-7))

    # Complex data in every form.
    inst.write("FORM:DATA ASC")
    text = [float(v) for v in inst.query("CALC1:DATA:SDAT?").split(",")]
    sdat = [complex(text[2 * i], text[2 * i + 1]) for i in range(len(text) // 2)]
    worst = max(abs(g - device_at(dut, "S21", f)) for g, f in zip(sdat, fs))
    check("SDAT of the active trace is the device's S21", worst < 1e-6, f"worst {worst:.3g}")
    trace4 = [float(v) for v in inst.query("CALC1:TRAC4:DATA:SDAT?").split(",")]
    worst = max(abs(complex(trace4[2 * i], trace4[2 * i + 1]) - device_at(dut, "S22", f)) for i, f in enumerate(fs))
    check("SDAT of trace 4 is the device's S22", worst < 1e-6, f"worst {worst:.3g}")
    check("SDAT ASCII length", len(text) == 2 * points, str(len(text)))
    blocks = {}
    for form, size in (("REAL", "d"), ("REAL32", "f")):
        for order, big in (("NORM", True), ("SWAP", False)):
            inst.write(f"FORM:DATA {form};FORM:BORD {order}")
            blocks[(form, order)] = inst.query_binary_values("CALC1:DATA:SDAT?", datatype=size, is_big_endian=big)
    inst.write("FORM:DATA ASC;FORM:BORD NORM")
    for (form, order), values in blocks.items():
        rel = 1e-11 if form == "REAL" else 1e-7
        check(f"SDAT {form} {order}", close(values, text, rel), str(values[:4]))
    check("REAL orders agree", blocks[("REAL", "NORM")] == blocks[("REAL", "SWAP")])

    # The channel's S-parameters and a Touchstone file of them.
    s = {}
    for name in ("S11", "S21", "S12", "S22"):
        v = [float(x) for x in inst.query(f"SENS1:DATA:CORR? {name}").split(",")]
        s[name] = [complex(v[2 * i], v[2 * i + 1]) for i in range(points)]
    inst.write('SENS1:SNP0:FORMAT0:SAVE "remote.s2p"')
    inst.write('SENS1:SNP1:FORMAT1:SAVE "remote_ma.s1p"')
    check("*OPC? after the saves", inst.query("*OPC?").strip() == "+1")
    errors_empty(inst, "saves")
    net = skrf.Network(os.path.join(home, "FixtureSim", "remote.s2p"))
    check("Touchstone points", len(net.f) == points, str(len(net.f)))
    # Values are printed with 12 significant digits; magnitude-angle and dB
    # files also carry the angle conversion's single-precision pi (~1e-7).
    check("Touchstone frequencies", close(list(net.f), freq, 1e-11))
    for (i, j), name in {(0, 0): "S11", (1, 0): "S21", (0, 1): "S12", (1, 1): "S22"}.items():
        got = list(net.s[:, i, j])
        check(f"Touchstone {name}", all(abs(a - b) <= 1e-11 * max(1, abs(b)) for a, b in zip(got, s[name])))
    one = skrf.Network(os.path.join(home, "FixtureSim", "remote_ma.s1p"))
    check("one-port S11", all(abs(a - b) <= 2e-7 * max(1, abs(b)) for a, b in zip(one.s[:, 0, 0], s["S11"])))

    # The format digit follows the keyword's short form too, in any case; a
    # digit that names no format writes nothing.
    inst.write('sens1:snp0:form2:save "remote_db.s2p"')
    errors_empty(inst, "short-form save")
    path = os.path.join(home, "FixtureSim", "remote_db.s2p")
    options = [line.strip() for line in open(path) if line.startswith("#")]
    check("short-form option line", options == ["# Hz S DB R 50"], str(options))
    net = skrf.Network(path)
    for (i, j), name in {(0, 0): "S11", (1, 0): "S21", (0, 1): "S12", (1, 1): "S22"}.items():
        got = list(net.s[:, i, j])
        check(f"dB-angle {name}", all(abs(a - b) <= 2e-7 * max(1, abs(b)) for a, b in zip(got, s[name])))
    inst.write('SENS1:SNP0:FORMAT3:SAVE "remote_f3.s2p"')
    reply = inst.query("SYST:ERR?").strip()
    check("format 3 refused", reply.startswith("-114,"), reply)
    check("format 3 writes nothing", not os.path.exists(os.path.join(home, "FixtureSim", "remote_f3.s2p")))

    # Names that would leave the data folders are refused.
    inst.write('SENS1:SNP0:FORMAT0:SAVE "../../escape.s2p"')
    reply = inst.query("SYST:ERR?").strip()
    check("confined name", reply.startswith("-257"), reply)
    check("nothing written outside", not os.path.exists(os.path.join(home, "..", "escape.s2p")))
    settings = os.path.join(home, "SysConfig.dat")
    before = open(settings, "rb").read() if os.path.exists(settings) else None
    inst.write(f'SENS1:SNP0:FORMAT0:SAVE "{settings}"')
    reply = inst.query("SYST:ERR?").strip()
    check("settings file refused", reply.startswith("-257"), reply)
    check("settings file kept", (open(settings, "rb").read() if before is not None else None) == before)
    # A name with a folder is taken from the program folder.
    inst.write('SENS1:SNP2:FORMAT2:SAVE "FixtureSim\\run1\\port2.s1p"')
    errors_empty(inst, "save into a new subfolder")
    sub = skrf.Network(os.path.join(home, "FixtureSim", "run1", "port2.s1p"))
    check("S22 in dB-angle", all(abs(a - b) <= 2e-7 * max(1, abs(b)) for a, b in zip(sub.s[:, 0, 0], s["S22"])))

    # Indexes out of range answer their errors and the link stays usable.
    for command, code in (("CALC1:TRAC9:DATA:SDAT?", "+51"), ("CALC5:DATA:SDAT?", "+50"),
                          ("SENS1:DATA:CORR? S55", "-220"), ("SENS1:SWE:POIN 1", "-222"),
                          ("TRIG:SOUR INTERN", "-220")):
        inst.write(command)
        reply = inst.query("SYST:ERR?").strip()
        check(command, reply.startswith(code + ","), reply)
    check("still answering", inst.query("*OPC?").strip() == "+1")
    # Under the internal trigger FDAT? answers after a fresh sweep, also
    # for a held channel, and within the time.
    inst.write("TRIG:SOUR INT;:CALC1:TRAC2:FORM MLOG")
    fdat = [float(v) for v in inst.query("CALC1:TRAC2:DATA:FDAT?").split(",")]
    want = [20 * math.log10(abs(device_at(dut, "S21", f))) for f in fs]
    check("FDAT log magnitude", close(fdat[0::2], want, 1e-6), str(fdat[:4]))
    inst.write("INIT1:CONT OFF")
    check("held channel answers", len(inst.query("CALC1:TRAC2:DATA:FDAT?").split(",")) == 2 * points)
    inst.write("INIT1:CONT ON")
    errors_empty(inst, "internal trigger")

    # The trigger settings read back what was set, under the internal
    # source and after the external one took them to the instrument.
    inst.write("TRIG:EXT:DEL 3.7;:TRIG:SCOP ACT;:TRIG:OUTP ON;:TRIG:OUTP:POL NEG")
    check("trigger delay", inst.query("TRIG:EXT:DEL?").strip() == "3.00000000000E+00")
    check("trigger scope", inst.query("TRIG:SCOP?").strip() == "ACTive")
    check("trigger output", inst.query("TRIG:OUTP?").strip() == "1")
    check("output polarity", inst.query("TRIG:OUTP:POL?").strip() == "NEGative")
    inst.write("TRIG:SOUR EXT")
    check("external source", inst.query("TRIG:SOUR?").strip() == "EXTernal")
    inst.write("TRIG:EXT:DEL 12;:TRIG:OUTP:STAT OFF;:TRIG:SCOP ALL")
    inst.write("TRIG:EXT:DEL -1")
    reply = inst.query("SYST:ERR?").strip()
    check("negative delay refused", reply.startswith("-222,"), reply)
    check("delay under the external source", float(inst.query("TRIG:EXT:DEL?")) == 12.0)
    check("output off", inst.query("TRIG:OUTP:STAT?").strip() == "0")
    check("all channels", inst.query("TRIG:SCOP?").strip() == "ALL")
    inst.write("TRIG:SOUR INT")
    check("settings kept with the source", inst.query("TRIG:EXT:DEL?;:TRIG:OUTP:POL?").strip()
          == "1.20000000000E+01;NEGative")
    errors_empty(inst, "trigger settings")

    # One channel is on screen after the start: the second channel's
    # commands answer error 50 and change nothing on the first.
    for command in ("SENS2:FREQ:STAR 2E9", "SENS2:FREQ:STAR?", "CALC2:PAR:COUN?", "SOUR2:POW:STAR -20",
                    "INIT2:CONT OFF"):
        inst.write(command)
        reply = inst.query("SYST:ERR?").strip()
        check(command, reply.startswith("+50,"), reply)
        errors_empty(inst, command)
    check("channel 1 start kept", float(inst.query("SENS1:FREQ:STAR?")) == 1e9)
    # Setters that act on the active channel: the addressed channel is made
    # active for them on the interface thread and the active trace comes back.
    inst.write("CALC1:TRAC2:FORM PHAS")
    inst.write("SENS1:FREQ 2.5E9;:SOUR1:POW:STAR -20;:SOUR1:POW:STOP -5;:SENS1:SWE:TYPE POW")
    check("CW frequency", float(inst.query("SENS1:FREQ?")) == 2.5e9)
    check("power sweep", inst.query("SENS1:SWE:TYPE?").strip() == "POWer")
    check("power range", float(inst.query("SOUR1:POW:SPAN?")) == 15.0)
    inst.write("SENS1:SWE:TYPE LIN")
    check("linear again", inst.query("SENS1:SWE:TYPE?").strip() == "LINear")
    check("active trace kept", inst.query("CALC1:FORM?").strip() == "PHAS")
    check("stimulus kept", float(inst.query("SENS1:FREQ:STOP?")) == 3e9)
    errors_empty(inst, "active-channel setters")
    inst.close()
    rm.close()


main()
if failures:
    print("\n".join(failures))
    sys.exit(1)
print("measurement over SCPI: ok")
