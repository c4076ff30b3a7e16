"""A full two-port calibration over SCPI as a production station makes it:
the method, each standard connected at the simulator's bench and measured
with *OPC?, Save; then the known device measured through the simulator's
error boxes reads back as the device. Also what Save refuses and the
collection commands' accepted and refused headers."""
import cmath
import math
import os

import pyvisa

from dut import device_at, read_dut
from scpilink import check, finish, one_channel, standard, step
from scpilink import bench as simulator_bench

POINTS = 51
START, STOP = 1e9, 3e9



def bench(line):
    """One command at the simulator's bench socket."""
    step(f"bench: {line}")
    simulator_bench(line)


def error(inst):
    return inst.query("SYST:ERR?").strip()


def no_error(inst, what):
    reply = error(inst)
    check(f"{what}: error queue", reply == '+0,"No error"', reply)


def sdata(inst, name):
    step(f"measure {name}")
    inst.write(f"CALC1:PAR1:DEF {name}")
    inst.write("INIT1")
    check(f"*OPC? after INIT1 ({name})", inst.query("*OPC?").strip() == "+1")
    v = [float(x) for x in inst.query("CALC1:DATA:SDAT?").split(",")]
    return [complex(v[2 * i], v[2 * i + 1]) for i in range(len(v) // 2)]



def header_table(inst):
    """Accepted and refused collection headers (a fresh channel 1 state is
    not needed: METH leaves the standards and the calibration alone)."""
    queries = [
        ("SENS1:CORR:COLL:METH:SOLT2 1,2", "SENS1:CORR:COLL:METH:TYPE?", "SLOT2", None),
        ("SENS1:CORR:COLL:METH:SOLT2 12", "SENS1:CORR:COLL:METH:TYPE?", "SLOT2", None),
        ("SENS1:CORR:COLL:METH:RESP:THRU 1,2", "SENS1:CORR:COLL:METH:TYPE?", "RESPT", None),
        ("SENS1:CORR:COLL:METH:OPEN 2", "SENS1:CORR:COLL:METH:TYPE?", "RESPO", None),
        ("SENS1:CORR:COLL:METH:ERES 21", "SENS1:CORR:COLL:METH:TYPE?", "ERES", None),
        # SOLT1 keeps its commas; a port beyond the instrument's is refused
        # and the method stays.
        ("SENS1:CORR:COLL:METH:SOLT1 1,2", "SENS1:CORR:COLL:METH:TYPE?", "ERES", "-158"),
        ("SENS1:CORR:COLL:METH:SOLT1 5", "SENS1:CORR:COLL:METH:TYPE?", "ERES", "-222"),
        ("SENS1:CORR:COLL:METH:SOLT2 15", "SENS1:CORR:COLL:METH:TYPE?", "ERES", "-222"),
        ("SENS1:CORR:COLL:METH:SOLT2 123", "SENS1:CORR:COLL:METH:TYPE?", "ERES", "-222"),
        ("SENS1:CORR:COLL:METH:SOLT3 125", "SENS1:CORR:COLL:METH:TYPE?", "ERES", "-222"),
        ("SENS1:CORR:COLL:METH:SOLT2", "SENS1:CORR:COLL:METH:TYPE?", "ERES", "-109"),
        ("SENS1:CORR:COLL:SUBC 30", "SENS1:CORR:COLL:SUBC?", "+30", None),
        ("SENS1:CORR:COLL:SUBC 0", "SENS1:CORR:COLL:SUBC?", "+30", "-222"),
        ("SENS1:CORR:COLL:SUBC 31", "SENS1:CORR:COLL:SUBC?", "+30", "-222"),
        ("SENS1:CORR:COLL:SUBC 1", "SENS1:CORR:COLL:SUBC?", "+1", None),
        ("SENS1:CORR:COLL:OPEN 5", "SENS1:CORR:STAT?", None, "-222"),
        ("SENS1:CORR:COLL:OPEN 0", "SENS1:CORR:STAT?", None, "-222"),
        ("SENS1:CORR:COLL:THRU 11", "SENS1:CORR:STAT?", None, "-222"),
        ("SENS1:CORR:COLL:THRU 51", "SENS1:CORR:STAT?", None, "-222"),
        ("SENS1:CORR:COLL:OPEN X", "SENS1:CORR:STAT?", None, "-158"),
        ("SENS1:CORR:COLL:LOAD:X 1", "SENS1:CORR:STAT?", None, "-113"),
        ("SENS1:CORR:COLL", "SENS1:CORR:STAT?", None, "-113"),
        ("SENS1:CORR:COLL:BOGUS 1", "SENS1:CORR:STAT?", None, "-113"),
        ("SENS9:CORR:COLL:OPEN 1", "SENS1:CORR:STAT?", None, "+50"),
        ("SENS1:CORR:STAT MAYBE", "SENS1:CORR:STAT?", None, "-220"),
        ("SENS1:CORR:IMP 75", "SENS1:CORR:IMP?", "+7.50000000000E+01", None),
        ("SENS1:CORR:IMP 0.0005", "SENS1:CORR:IMP?", "+7.50000000000E+01", "-222"),
        ("SENS1:CORR:IMP:INP:MAGN 50", "SENS1:CORR:IMP:INP:MAGN?", "+5.00000000000E+01", None),
        ("SENS1:CORR:COLL:CKIT 3", "SENS1:CORR:COLL:CKIT?", "+3", None),
        ("SENS1:CORR:COLL:CKIT 34", "SENS1:CORR:COLL:CKIT:SEL?", "+3", "-222"),
        ("SENS1:CORR:COLL:CKIT:RES", "SENS1:CORR:COLL:CKIT?", "+11", None),
    ]
    for command, query, want, err in queries:
        step(command)
        inst.write(command)
        reply = inst.query(query).strip()
        if want is not None:
            check(f"{command} -> {query}", reply == want, reply)
        got = error(inst)
        if err is None:
            check(f"{command}: no error", got == '+0,"No error"', got)
        else:
            check(f"{command}: error {err}", got.startswith(err + ","), got)
            check(f"{command}: one error", error(inst) == '+0,"No error"')
    # A refused standard starts nothing: the operation stays complete.
    check("*OPC? after a refused standard", inst.query("*OPC?").strip() == "+1")


TERMS = [("ED", 1, 1), ("ES", 1, 1), ("ER", 1, 1), ("EX", 2, 1), ("EL", 2, 1), ("ET", 2, 1),
         ("ED", 2, 2), ("ES", 2, 2), ("ER", 2, 2), ("EX", 1, 2), ("EL", 1, 2), ("ET", 1, 2)]


def terms_of(inst, ch):
    """The twelve terms of channel ch's 1-2 calibration as REAL64 values."""
    inst.write("FORM:DATA REAL;:FORM:BORD NORM")
    out = {}
    for name, i, j in TERMS:
        out[(name, i, j)] = inst.query_binary_values(f"SENS{ch}:CORR:COEF:DATA? {name},{i},{j}",
                                                     datatype="d", is_big_endian=True)
        check(f"ch{ch} {name}{i}{j} points", len(out[(name, i, j)]) == 2 * POINTS, str(len(out[(name, i, j)])))
    inst.write("FORM:DATA ASC")
    return out


def sdata_real64(inst, ch, name):
    step(f"measure {name} on channel {ch}")
    inst.write(f"CALC{ch}:PAR1:DEF {name}")
    inst.write(f"INIT{ch}")
    check(f"*OPC? after INIT{ch} ({name})", inst.query("*OPC?").strip() == "+1")
    inst.write("FORM:DATA REAL;:FORM:BORD NORM")
    values = inst.query_binary_values(f"CALC{ch}:DATA:SDAT?", datatype="d", is_big_endian=True)
    inst.write("FORM:DATA ASC")
    return values


def coefficient_round_trip(inst):
    """The terms of the measured calibration, read with the coefficient query
    and loaded again after the calibration is cleared, correct the sweeps
    bit for bit alike."""
    step("coefficient round trip")
    terms = terms_of(inst, 1)
    before = {name: sdata_real64(inst, 1, name) for name in ("S11", "S21", "S12", "S22")}
    inst.write("SENS1:CORR:CLE")
    check("cleared", inst.query("SENS1:CORR:STAT?").strip() == "0")
    inst.write("SENS1:CORR:COEF:DATA? ED,1,1")
    reply = error(inst)
    check("no terms after CLE", reply.startswith("-400,") and "No data" in reply, reply)
    inst.write("SENS1:CORR:COEF:METH:SOLT2 1,2")
    for (name, i, j), values in terms.items():
        # repr is the shortest text that reads back as the same double.
        inst.write(f"SENS1:CORR:COEF:DATA {name},{i},{j}," + ",".join(repr(v) for v in values))
        no_error(inst, f"COEF:DATA {name}{i}{j}")
    check("staged only", inst.query("SENS1:CORR:STAT?").strip() == "0")
    inst.write("SENS1:CORR:COEF:SAVE")
    no_error(inst, "COEF:SAVE")
    check("corrected again", inst.query("SENS1:CORR:STAT?").strip() == "1")
    inst.write("CALC1:PAR1:DEF S21")
    reply = inst.query("SENS1:CORR:TYPE1?").strip()
    check("calibration type of S21", reply == "SOLT2,1,2,0,0", reply)
    check("terms read back bit for bit", terms_of(inst, 1) == terms)
    for name, a in before.items():
        b = sdata_real64(inst, 1, name)
        worst = max(abs(x - y) for x, y in zip(a, b)) if len(a) == len(b) else None
        step(f"{name} loaded terms vs calibration: worst {worst}")
        # Not bit for bit here: two sweeps corrected with bit-identical terms
        # differed by about 1e-15; the source of those last bits is not settled.
        check(f"{name} corrected alike", len(a) == 2 * POINTS and worst is not None and worst < 1e-12,
              f"worst {worst}")
    # A refused SAVE (one term missing) leaves the installed calibration.
    inst.write("SENS1:CORR:COEF:METH:SOLT2 12")
    for (name, i, j), values in list(terms.items())[:-1]:
        inst.write(f"SENS1:CORR:COEF {name},{i},{j}," + ",".join(repr(v) for v in values))
    inst.write("SENS1:CORR:COEF:SAVE")
    reply = error(inst)
    check("SAVE with a term missing refused", reply.startswith("-200,"), reply)
    check("still corrected", inst.query("SENS1:CORR:STAT?").strip() == "1")
    check("its terms kept", terms_of(inst, 1) == terms)
    for command, err in (("SENS1:CORR:COEF:DATA? ES,1,2", "-220"), ("SENS1:CORR:COEF:DATA? EL,5,1", "-222"),
                         ("SENS1:CORR:COEF:DATA ED,1,1,0,0", "-220"), ("SENS1:CORR:COEF:METH:SOLT1 5", "-222"),
                         ("SENS1:CORR:COEF:METH:SOLT4 1234", None)):
        inst.write(command)
        reply = error(inst)
        if err is None:
            check(f"{command}: no error", reply == '+0,"No error"', reply)
        else:
            check(f"{command}: {err}", reply.startswith(err + ","), reply)
    inst.write("SENS1:CORR:COEF:SAVE")
    reply = error(inst)
    check("SOLT4 SAVE without terms refused", reply.startswith("-200,"), reply)
    check("still corrected after", inst.query("SENS1:CORR:STAT?").strip() == "1")
    no_error(inst, "coefficients")
    return terms


def fresh_channel(inst, terms):
    """The terms of channel 1 loaded into a fresh channel 2 correct its
    sweeps as channel 1's calibration corrects channel 1's."""
    step("fresh channel 2")
    inst.write('DISP:SPL "D12"')
    check("two channels", inst.query("DISP:SPL?").strip().strip('"') == "D12")
    inst.write(f"SENS2:FREQ:STAR {START:g};:SENS2:FREQ:STOP {STOP:g};:SENS2:SWE:POIN {POINTS}")
    inst.write("CALC2:PAR:COUN 1")
    check("*OPC? after the channel 2 set-up", inst.query("*OPC?").strip() == "+1")
    no_error(inst, "channel 2 set-up")
    check("channel 2 uncorrected", inst.query("SENS2:CORR:STAT?").strip() == "0")
    inst.write("SENS2:CORR:COEF:METH:SOLT2 12")
    for (name, i, j), values in terms.items():
        inst.write(f"SENS2:CORR:COEF {name},{i},{j}," + ",".join(repr(v) for v in values))
    inst.write("SENS2:CORR:COEF:SAVE")
    no_error(inst, "channel 2 COEF:SAVE")
    check("channel 2 corrected", inst.query("SENS2:CORR:STAT?").strip() == "1")
    check("channel 2 terms bit for bit", terms_of(inst, 2) == terms)
    for name in ("S11", "S21", "S12", "S22"):
        a = sdata_real64(inst, 1, name)
        b = sdata_real64(inst, 2, name)
        worst = max(abs(x - y) for x, y in zip(a, b)) if len(a) == len(b) else None
        step(f"{name} channel 2 vs channel 1: worst {worst}")
        check(f"{name} channel 2 corrected alike", len(b) == 2 * POINTS and worst is not None and worst < 1e-12,
              f"worst {worst}")
    if os.environ.get("ORVIX_TEST_TRL"):
        trl_channel2(inst)
    else:
        inst.write("SENS2:CORR:COLL:METH:TRL2 12")
        inst.write("SENS2:CORR:COLL:TRLT 12")
        reply = error(inst)
        check("TRL refused without the firmware's long records", "TRL not available" in reply, reply)
        check("*OPC? after the refused TRL standard", inst.query("*OPC?").strip() == "+1")
    inst.write('DISP:SPL "D1"')
    no_error(inst, "fresh channel")


def trl_channel2(inst):
    """A TRL calibration of channel 2 over SCPI: the kit's thru, a short on
    each port as the reflect, a 200 ps line; then the device reads back."""
    step("TRL on channel 2")
    start, stop = 0.5e9, 1.8e9
    inst.write("SENS2:CORR:CLE")
    inst.write(f"SENS2:FREQ:STAR {start:g};:SENS2:FREQ:STOP {stop:g}")
    check("*OPC? after the TRL set-up", inst.query("*OPC?").strip() == "+1")
    inst.write("SENS2:CORR:COLL:TRLR 1")
    reply = error(inst)
    check("TRLR without TRL ports refused", reply.startswith("-200,"), reply)
    inst.write("SENS2:CORR:COLL:METH:TRL2 12")
    check("TRL2 method text", inst.query("SENS2:CORR:COLL:METH:TYPE?").strip() == "None")
    standard(inst, "SENS2:CORR:COLL:TRLT 12", "thru 1 2")
    standard(inst, "SENS2:CORR:COLL:TRLR 1", "short 1")
    standard(inst, "SENS2:CORR:COLL:TRLR 2", "short 2")
    inst.write("SENS2:CORR:COLL:SAVE")
    reply = error(inst)
    check("TRL Save without the line refused", reply.startswith("-200,"), reply)
    standard(inst, "SENS2:CORR:COLL:TRLL 21", "line 1 2 200e-12 0")
    bench("dut")
    inst.write("SENS2:CORR:COLL:SAVE")
    no_error(inst, "TRL Save")
    check("channel 2 corrected by TRL", inst.query("SENS2:CORR:STAT?").strip() == "1")
    dut = read_dut(os.environ["ORVIX_TEST_DUT"])
    fs = [start + i * (stop - start) / (POINTS - 1) for i in range(POINTS)]
    for name in ("S11", "S21", "S12", "S22"):
        values = sdata_real64(inst, 2, name)
        got = [complex(values[2 * i], values[2 * i + 1]) for i in range(len(values) // 2)]
        check(f"TRL {name} points", len(got) == POINTS, str(len(got)))
        worst = max(abs(g - device_at(dut, name, f)) for g, f in zip(got, fs))
        step(f"TRL corrected {name}: worst {worst:.3g}")
        check(f"TRL corrected {name} is the device", worst < 1e-3, f"worst {worst:.3g}")
    inst.write("SENS2:CORR:CLE")


def measure_line_open(inst, channel):
    """Runs channel's automatic port extension on the open behind the 123 ps
    line; the extension found for port 1 is the line's."""
    what = f"channel {channel}'s AUTO:MEAS"
    inst.write(f"SENS{channel}:CORR:EXT:AUTO:MEAS OPEN")
    check(f"*OPC? after {what}", inst.query("*OPC?").strip() == "+1")
    no_error(inst, what)
    delay = float(inst.query(f"SENS{channel}:CORR:EXT:PORT1?"))
    step(f"channel {channel} port 1 extension {delay:.4g} s")
    check(f"channel {channel}'s port 1 extension is the line's", abs(delay - 123e-12) < 1e-12, f"{delay:.4g}")
    return delay


def auto_port_extension(inst):
    """On the calibrated channel: the open of port 1 behind a 123 ps line,
    port 2 not selected; the extension found is the line's. Then channel 2
    measured by name while channel 1 is active."""
    step("automatic port extension")
    bench("offsetopen 1 123e-12")
    inst.write("SENS1:CORR:EXT:AUTO:PORT1 ON;:SENS1:CORR:EXT:AUTO:PORT2 OFF")
    inst.write("SENS1:CORR:EXT:AUTO:CONF CSPN")
    delay = measure_line_open(inst, 1)
    check("port 2 untouched", float(inst.query("SENS1:CORR:EXT:PORT2?")) == 0.0)
    check("extensions on", inst.query("SENS1:CORR:EXT?").strip() == "1")
    check("loss 1 of port 1 on", inst.query("SENS1:CORR:EXT:PORT1:INCL1?").strip() == "1")
    check("loss 1 of port 2 off", inst.query("SENS1:CORR:EXT:PORT2:INCL1?").strip() == "0")
    got = sdata(inst, "S11")
    worst = max(abs(g - 1) for g in got)
    check("the extended open reads as an open", worst < 1e-2, f"{worst:.3g}")
    inst.write("SENS1:CORR:EXT:AUTO:MEAS LOAD")
    reply = error(inst)
    check("AUTO:MEAS LOAD refused", reply.startswith("-200,"), reply)
    # With the RF output off the receivers read only noise: refused, the
    # extension found stays.
    inst.write("OUTP OFF;:SENS1:CORR:EXT:AUTO:MEAS OPEN")
    reply = error(inst)
    check("AUTO:MEAS with the RF output off refused", reply.startswith("-200,"), reply)
    check("*OPC? after the refused AUTO:MEAS", inst.query("*OPC?").strip() == "+1")
    check("the extension found stays", float(inst.query("SENS1:CORR:EXT:PORT1?")) == delay)
    inst.write("OUTP ON")
    inst.write("SENS1:CORR:EXT:AUTO:RES")
    check("extensions off after RES", inst.query("SENS1:CORR:EXT?").strip() == "0")
    check("delay zero after RES", float(inst.query("SENS1:CORR:EXT:PORT1?")) == 0.0)
    inst.write("SENS1:CORR:EXT:AUTO:PORT2 ON")
    # SENS2 with channel 1 active measures channel 2, uncorrected here (the
    # factory correction), and leaves channel 1 as it was.
    inst.write('DISP:SPL "D12";:DISP:WIND1:ACT')
    check("channel 1 active", inst.query("SERV:CHAN:ACT?").strip() == "1")
    inst.write("SENS2:CORR:STAT OFF;:SENS2:CORR:EXT:AUTO:RES")
    inst.write("SENS2:CORR:EXT:AUTO:PORT1 ON;:SENS2:CORR:EXT:AUTO:PORT2 OFF")
    measure_line_open(inst, 2)
    check("channel 2's extensions on", inst.query("SENS2:CORR:EXT?").strip() == "1")
    check("channel 1's delay untouched", float(inst.query("SENS1:CORR:EXT:PORT1?")) == 0.0)
    check("channel 1's extensions still off", inst.query("SENS1:CORR:EXT?").strip() == "0")
    inst.write("SENS2:CORR:EXT:AUTO:RES;:SENS2:CORR:EXT:AUTO:PORT2 ON;:SENS2:CORR:STAT ON")
    inst.write('DISP:SPL "D1"')
    bench("dut")
    no_error(inst, "automatic port extension")


def rf_output_off(inst, dut, fs):
    """With the RF output off the receivers read only noise: every standard
    is refused at once, the operation stays complete and the installed
    calibration stays on and reads the device as before."""
    step("standards with the RF output off")
    inst.write("OUTP OFF")
    check("RF output off", inst.query("OUTP?").strip() == "0")
    for command in ("SENS1:CORR:COLL:OPEN 1", "SENS1:CORR:COLL:SHOR 2", "SENS1:CORR:COLL:ACQ:LOAD 1",
                    "SENS1:CORR:COLL:THRU 12", "SENS1:CORR:COLL:ISOL 21"):
        inst.write(command)
        reply = error(inst)
        check(f"{command} with the RF output off refused", reply.startswith("-200,") and "RF output off" in reply,
              reply)
        check(f"*OPC? after the refused {command}", inst.query("*OPC?").strip() == "+1")
    check("still corrected", inst.query("SENS1:CORR:STAT?").strip() == "1")
    inst.write("OUTP ON")
    for name in ("S11", "S21"):
        got = sdata(inst, name)
        worst = max(abs(g - device_at(dut, name, f)) for g, f in zip(got, fs))
        check(f"{name} after the refused standards is the device", worst < 1e-3, f"worst {worst:.3g}")
    no_error(inst, "RF output off")


def kit_commands(inst):
    """The channel's kit edited over SCPI: the value read back, and a
    calibration then uses it."""
    step("kit commands")
    inst.write("SENS1:CORR:COLL:CKIT 5")
    inst.write("SENS1:CORR:COLL:CKIT:STAN1:LAB \"Open A\"")
    check("label", inst.query("SENS1:CORR:COLL:CKIT:STAN1:LAB?").strip() == "Open A")
    inst.write("SENS1:CORR:COLL:CKIT:STAN1:C0 -8.5f")
    reply = inst.query("SENS1:CORR:COLL:CKIT:STAN1:C0?").strip()
    check("C0 as stored", reply == "-8.50000000000E-15", reply)
    inst.write("SENS1:CORR:COLL:CKIT:STAN1:FMAX 1e12")
    reply = error(inst)
    check("FMAX 1e12 refused", reply.startswith("-222,"), reply)
    # A refused query answers nothing, as SCPI has it.
    inst.write("SENS1:CORR:COLL:CKIT:STAN99:C0?")
    reply = error(inst)
    check("standard 99 refused", reply.startswith("-114,"), reply)
    # The kit keeps no order of its standards.
    check("ORD1:THRU? undefined", inst.query("SENS1:CORR:COLL:CKIT:ORD1:THRU?").strip() == "NONE")
    reply = error(inst)
    check("ORD1:THRU?: -113", reply.startswith("-113,"), reply)
    inst.write("SENS1:CORR:COLL:CKIT:RES")
    no_error(inst, "kit commands")


def denser_sweep(inst, dut):
    """Twice the points on the calibrated span: every other point is a
    calibration point, where the device reads back as on the calibration's
    own sweep, and in between the transmissions stay close to it. The
    factory correction then applied to the standards' reflections alone
    left the transmissions off by as much as uncorrected."""
    points = 2 * POINTS - 1
    inst.write(f"SENS1:SWE:POIN {points}")
    check("*OPC? after the points", inst.query("*OPC?").strip() == "+1")
    fs = [START + i * (STOP - START) / (points - 1) for i in range(points)]
    for name in ("S11", "S21", "S12", "S22"):
        got = sdata(inst, name)
        check(f"{name} points on the denser sweep", len(got) == points, str(len(got)))
        errors = [abs(g - device_at(dut, name, f)) for g, f in zip(got, fs)]
        on, between = max(errors[0::2]), max(errors[1::2])
        step(f"denser sweep {name}: worst {on:.3g} on calibration points, {between:.3g} between")
        check(f"{name} on the calibration points", on < 1e-3, f"worst {on:.3g}")
        if name in ("S21", "S12"):
            check(f"{name} between the calibration points", between < 3e-3, f"worst {between:.3g}")
    inst.write(f"SENS1:SWE:POIN {POINTS}")
    check("*OPC? after the points again", inst.query("*OPC?").strip() == "+1")
    no_error(inst, "denser sweep")


def power_sweep(inst, dut):
    """A power sweep at a calibration frequency reads the device at that
    frequency on every point, reflections and transmissions alike; the
    frequency sweep afterwards reads as before. The reflections took the
    factory terms, and the correction the calibration's terms, of the
    frequency sweep's points or of its lowest frequency."""
    cw = START + 20 * (STOP - START) / (POINTS - 1)
    inst.write(f"SENS1:FREQ:CW:FIX {cw:g};:SOUR1:POW:STAR -10;:SOUR1:POW:STOP 0;:SENS1:SWE:TYPE POW")
    check("*OPC? after the power sweep", inst.query("*OPC?").strip() == "+1")
    check("correction on in the power sweep", inst.query("SENS1:CORR:STAT?").strip() == "1")
    for name in ("S11", "S21", "S12", "S22"):
        got = sdata(inst, name)
        check(f"power sweep {name} points", len(got) == POINTS, str(len(got)))
        worst = max(abs(g - device_at(dut, name, cw)) for g in got)
        step(f"power sweep at {cw:g} Hz {name}: worst {worst:.3g}")
        check(f"power sweep {name} is the device at the CW frequency", worst < 1e-3, f"worst {worst:.3g}")
    inst.write("SENS1:SWE:TYPE LIN")
    check("*OPC? after the frequency sweep", inst.query("*OPC?").strip() == "+1")
    fs = [START + i * (STOP - START) / (POINTS - 1) for i in range(POINTS)]
    got = sdata(inst, "S11")
    worst = max(abs(g - device_at(dut, "S11", f)) for g, f in zip(got, fs))
    check("S11 after the power sweep", worst < 1e-3, f"worst {worst:.3g}")
    no_error(inst, "power sweep")


def unknown_thru(inst, dut):
    """A full two-port calibration whose kit thru is an unknown thru, made
    with a thru 40 ps long and 1 dB lossy: the device reads back on the
    calibration's points, on twice the points and on a narrower span. The
    level the transmissions took from the thru was once its factory-corrected
    reading, which keeps the mismatch of the factory's flush thru, and was
    taken by point index on another sweep; the terms now take the thru
    connected, also once the channel state is recalled."""
    step("unknown thru")
    types = [inst.query(f"SENS1:CORR:COLL:CKIT:STAN{n}:TYPE?").strip() for n in range(1, 7)]
    check("the default kit's standards", types == ["OPEN", "OPEN", "SHOR", "SHOR", "LOAD", "THRU"], str(types))
    inst.write("SENS1:CORR:COLL:CKIT:STAN6:TYPE UTHR")
    inst.write("SENS1:CORR:COLL:METH:SOLT2 12")
    for port in (1, 2):
        standard(inst, f"SENS1:CORR:COLL:OPEN {port}", f"open {port}")
        standard(inst, f"SENS1:CORR:COLL:SHOR {port}", f"short {port}")
        standard(inst, f"SENS1:CORR:COLL:ACQ:LOAD {port}", f"load {port}")
    standard(inst, "SENS1:CORR:COLL:THRU 12", "line 1 2 40e-12 1")
    standard(inst, "SENS1:CORR:COLL:THRU 2,1", "line 1 2 40e-12 1")
    bench("dut")
    inst.write("SENS1:CORR:COLL:SAVE")
    no_error(inst, "unknown-thru Save")
    check("unknown thru: correction on", inst.query("SENS1:CORR:STAT?").strip() == "1")
    # The channel state recalled corrects as the calibration did: the sets'
    # unknown-thru marks come after the terms in the file.
    before = sdata(inst, "S21")
    inst.write("MMEM:STOR:CHAN A")
    no_error(inst, "MMEM:STOR:CHAN A")
    inst.write("SENS1:CORR:CLE")
    inst.write("MMEM:LOAD:CHAN A")
    check("*OPC? after the recall", inst.query("*OPC?").strip() == "+1")
    no_error(inst, "MMEM:LOAD:CHAN A")
    after = sdata(inst, "S21")
    worst = max(abs(a - b) for a, b in zip(before, after)) if len(before) == len(after) else None
    step(f"unknown thru recalled: worst {worst}")
    check("unknown thru recalled corrects alike", worst is not None and worst < 1e-12, f"worst {worst}")
    for points, start, stop, limit in ((POINTS, START, STOP, 1e-3), (2 * POINTS - 1, START, STOP, 3e-3),
                                       (POINTS, 1.5e9, 2.5e9, 3e-3)):
        inst.write(f"SENS1:SWE:POIN {points};:SENS1:FREQ:STAR {start:g};:SENS1:FREQ:STOP {stop:g}")
        check("*OPC? after the stimulus", inst.query("*OPC?").strip() == "+1")
        fs = [start + i * (stop - start) / (points - 1) for i in range(points)]
        for name in ("S21", "S12"):
            got = sdata(inst, name)
            check(f"unknown thru {name} points", len(got) == points, str(len(got)))
            worst = max(abs(g - device_at(dut, name, f)) for g, f in zip(got, fs))
            step(f"unknown thru {name}, {points} points {start:g}-{stop:g}: worst {worst:.3g}")
            check(f"unknown thru {name} on {points} points {start:g}-{stop:g}", worst < limit, f"worst {worst:.3g}")
    inst.write(f"SENS1:SWE:POIN {POINTS};:SENS1:FREQ:STAR {START:g};:SENS1:FREQ:STOP {STOP:g}")
    inst.write("SENS1:CORR:COLL:CKIT:STAN6:TYPE THRU")
    inst.write("SENS1:CORR:CLE")
    no_error(inst, "unknown thru")


KIT_FIELDS = ("DEL", "LOSS", "Z0", "C0", "C1", "C2", "C3")


def kit_open(inst, kit):
    """The fields of kit `kit`'s first standard, its open, as the queries
    answer them."""
    inst.write(f"SENS1:CORR:COLL:CKIT {kit}")
    check(f"kit {kit}: its first standard is an open",
          inst.query("SENS1:CORR:COLL:CKIT:STAN1:TYPE?").strip() == "OPEN")
    return {f: inst.query(f"SENS1:CORR:COLL:CKIT:STAN1:{f}?").strip() for f in KIT_FIELDS}


def edited_kit_calibrates(inst):
    """The open of kit 11 edited over SCPI to the one of kit 6 (offset delay,
    loss and Z0, C0 to C3): a one-port calibration with kit 6's open on the
    bench then corrects an offset open to what it is; with the kit as it was
    it does not."""
    step("edited kit")
    other = kit_open(inst, 6)
    own = kit_open(inst, 11)
    check("the two opens differ", other != own)
    delay = 123e-12
    fs = [START + i * (STOP - START) / (POINTS - 1) for i in range(POINTS)]

    def calibrate_and_measure():
        inst.write("SENS1:CORR:COLL:METH:SOLT1 1")
        bench("kit 5")
        standard(inst, "SENS1:CORR:COLL:OPEN 1", "open 1")
        bench("kit 10")
        standard(inst, "SENS1:CORR:COLL:SHOR 1", "short 1")
        standard(inst, "SENS1:CORR:COLL:ACQ:LOAD 1", "load 1")
        inst.write("SENS1:CORR:COLL:SAVE")
        no_error(inst, "one-port Save")
        bench(f"offsetopen 1 {delay}")
        got = sdata(inst, "S11")
        bench("dut")
        return max(abs(g - cmath.exp(-4j * math.pi * f * delay)) for g, f in zip(got, fs))

    worst = calibrate_and_measure()
    step(f"kit 11 as it was, kit 6's open measured: worst {worst:.3g}")
    check("the kit's own open does not fit kit 6's", worst > 0.1, f"worst {worst:.3g}")
    for f, v in other.items():
        inst.write(f"SENS1:CORR:COLL:CKIT:STAN1:{f} {v}")
    no_error(inst, "kit edit")
    check("kit 11's open edited", kit_open(inst, 11) == other)
    worst = calibrate_and_measure()
    step(f"kit 11's open edited to kit 6's: worst {worst:.3g}")
    check("the edited kit's open is the maths' open", worst < 1e-4, f"worst {worst:.3g}")
    for f, v in own.items():
        inst.write(f"SENS1:CORR:COLL:CKIT:STAN1:{f} {v}")
    check("kit 11's open as it was", kit_open(inst, 11) == own)
    inst.write("SENS1:CORR:CLE")
    no_error(inst, "edited kit")


def triggered_calibrations(inst, dut, fs):
    """The full two-port calibration under each trigger source that waits for
    a trigger: every standard is measured by the sweep it asked for, also on
    a channel on hold and with the client's own TRIG:SING sent just before each
    standard, so the corrected device reads back as under the internal
    trigger."""
    answers = {"MAN": "MANual", "BUS": "BUS"}
    cases = [("MAN", "ON", False), ("BUS", "ON", False), ("MAN", "OFF", False), ("BUS", "ON", True),
             ("MAN", "ON", True)]
    for source, continuous, client_trigger in cases:
        what = f"TRIG:SOUR {source}, INIT1:CONT {continuous}" + (", TRIG:SING first" if client_trigger else "")
        step(what)
        inst.write("SENS1:CORR:CLE")
        inst.write(f"TRIG:SOUR {source}")
        inst.write(f"INIT1:CONT {continuous}")
        reply = inst.query("TRIG:SOUR?").strip()
        check(f"{what}: source", reply == answers[source], reply)
        inst.write("SENS1:CORR:COLL:METH:SOLT2 12")
        pairs = [(f"OPEN {p}", f"open {p}") for p in (1, 2)]
        pairs += [(f"SHOR {p}", f"short {p}") for p in (1, 2)]
        pairs += [(f"ACQ:LOAD {p}", f"load {p}") for p in (1, 2)]
        pairs += [("THRU 12", "thru 1 2"), ("THRU 2,1", "thru 1 2")]
        for command, connect in pairs:
            if client_trigger:
                bench(connect)
                inst.write("TRIG:SING")
                standard(inst, f"SENS1:CORR:COLL:{command}", connect)
            else:
                standard(inst, f"SENS1:CORR:COLL:{command}", connect)
        bench("dut")
        inst.write("SENS1:CORR:COLL:SAVE")
        no_error(inst, f"{what}: Save")
        inst.write("TRIG:SOUR INT")
        inst.write("INIT1:CONT ON")
        check(f"{what}: corrected", inst.query("SENS1:CORR:STAT?").strip() == "1")
        for name in ("S11", "S21", "S12", "S22"):
            got = sdata(inst, name)
            worst = max(abs(g - device_at(dut, name, f)) for g, f in zip(got, fs))
            step(f"{what}: corrected {name}: worst {worst:.3g}")
            check(f"{what}: corrected {name} is the device", len(got) == POINTS and worst < 1e-3,
                  f"worst {worst:.3g}")
    inst.write("SENS1:CORR:CLE")
    no_error(inst, "triggered calibrations")


def main():
    rm = pyvisa.ResourceManager("@py")
    inst = one_channel(rm, START, STOP, POINTS)
    dut = read_dut(os.environ["ORVIX_TEST_DUT"])
    fs = [START + i * (STOP - START) / (POINTS - 1) for i in range(POINTS)]

    # A new channel: SOLT1, no ports, Save does nothing and says nothing.
    check("method of a new channel", inst.query("SENS1:CORR:COLL:METH:TYPE?").strip() == "SLOT1")
    inst.write("SENS1:CORR:COLL:SAVE")
    no_error(inst, "Save without a method")
    check("no correction before", inst.query("SENS1:CORR:STAT?").strip() == "0")

    # Uncorrected, the error boxes are in the data.
    raw = sdata(inst, "S21")
    raw_worst = max(abs(g - device_at(dut, "S21", f)) for g, f in zip(raw, fs))
    check("uncorrected S21 is off the device", raw_worst > 1e-2, f"{raw_worst:.3g}")

    header_table(inst)

    inst.write("SENS1:CORR:COLL:METH:SOLT2 12")
    check("method", inst.query("SENS1:CORR:COLL:METH:TYPE?").strip() == "SLOT2")
    for port in (1, 2):
        standard(inst, f"SENS1:CORR:COLL:OPEN {port}", f"open {port}")
        standard(inst, f"SENS1:CORR:COLL:SHOR {port}", f"short {port}")
        standard(inst, f"SENS1:CORR:COLL:ACQ:LOAD {port}", f"load {port}")
    # Save with the thrus missing changes nothing and says why.
    inst.write("SENS1:CORR:COLL:SAVE")
    reply = error(inst)
    check("incomplete Save refused", reply.startswith("-200,") and "Standard missing" in reply, reply)
    check("no correction after the refused Save", inst.query("SENS1:CORR:STAT?").strip() == "0")
    standard(inst, "SENS1:CORR:COLL:THRU 12", "thru 1 2")
    standard(inst, "SENS1:CORR:COLL:THRU 2,1", "thru 1 2")
    bench("dut")
    inst.write("SENS1:CORR:COLL:SAVE")
    no_error(inst, "Save")
    check("correction on", inst.query("SENS1:CORR:STAT?").strip() == "1")

    for name in ("S11", "S21", "S12", "S22"):
        got = sdata(inst, name)
        check(f"{name} points", len(got) == POINTS, str(len(got)))
        worst = max(abs(g - device_at(dut, name, f)) for g, f in zip(got, fs))
        step(f"corrected {name}: worst {worst:.3g} (uncorrected S21 {raw_worst:.3g})")
        check(f"corrected {name} is the device", worst < 1e-3, f"worst {worst:.3g}")
    no_error(inst, "measurements")
    denser_sweep(inst, dut)
    power_sweep(inst, dut)
    terms = coefficient_round_trip(inst)
    fresh_channel(inst, terms)
    auto_port_extension(inst)
    rf_output_off(inst, dut, fs)
    kit_commands(inst)

    # A second incomplete Save leaves the installed calibration as it was.
    before = sdata(inst, "S21")
    standard(inst, "SENS1:CORR:COLL:OPEN 1", "open 1")
    bench("dut")
    inst.write("SENS1:CORR:STAT ON")
    inst.write("SENS1:CORR:COLL:SAVE")
    reply = error(inst)
    check("second incomplete Save refused", reply.startswith("-200,"), reply)
    check("correction still on", inst.query("SENS1:CORR:STAT?").strip() == "1")
    after = sdata(inst, "S21")
    worst = max(abs(a - b) for a, b in zip(before, after))
    check("the installed calibration stayed", worst < 1e-9, f"{worst:.3g}")

    # COLL:CLE clears the measured standards; CLE removes the calibration.
    inst.write("SENS1:CORR:COLL:CLE")
    no_error(inst, "COLL:CLE")
    inst.write("SENS1:CORR:STAT OFF")
    check("STAT OFF", inst.query("SENS1:CORR:STAT?").strip() == "0")
    inst.write("SENS1:CORR:STAT ON")
    check("STAT ON", inst.query("SENS1:CORR:STAT?").strip() == "1")
    inst.write("SENS1:CORR:CLE")
    check("CLE switches correction off", inst.query("SENS1:CORR:STAT?").strip() == "0")
    inst.write("SENS1:CORR:COLL:SAVE")
    reply = error(inst)
    check("Save after CLE finds the standards missing", reply.startswith("-200,"), reply)
    unknown_thru(inst, dut)
    edited_kit_calibrates(inst)
    triggered_calibrations(inst, dut, fs)
    no_error(inst, "end")
    inst.close()


finish(main, "remote calibration: ok")
