"""A channel state recalled with its calibration answers the coefficient
query with the terms it was saved with: a full two-port calibration at 51
points, then a full one-port calibration of port 1 at 31 points; the state
of channel 1 stored in slot A and recalled into channel 2. The two-port set
stays in the channel and in the file at its own point count."""

import pyvisa

from scpilink import bench, check, finish, no_error, open_socket


def standard(inst, command, connect):
    bench(connect)
    inst.write(command)
    check(f"*OPC? after {command}", inst.query("*OPC?").strip() == "+1")
    no_error(inst, command)


def reflections(inst, port):
    for command, connect in (("OPEN", "open"), ("SHOR", "short"), ("ACQ:LOAD", "load")):
        standard(inst, f"SENS1:CORR:COLL:{command} {port}", f"{connect} {port}")


def one_port_terms(inst, ch):
    inst.write("FORM:DATA REAL;:FORM:BORD NORM")
    out = {}
    for name in ("ED", "ES", "ER"):
        out[name] = inst.query_binary_values(f"SENS{ch}:CORR:COEF:DATA? {name},1,1", datatype="d",
                                             is_big_endian=True)
    inst.write("FORM:DATA ASC")
    return out


def main():
    rm = pyvisa.ResourceManager("@py")
    inst = open_socket(rm)
    inst.write("SENS1:FREQ:STAR 1e9;:SENS1:FREQ:STOP 3e9;:SENS1:SWE:POIN 51")
    inst.write("CALC1:PAR:COUN 1")
    check("*OPC? after the set-up", inst.query("*OPC?").strip() == "+1")
    inst.write("SENS1:CORR:COLL:METH:SOLT2 12")
    reflections(inst, 1)
    reflections(inst, 2)
    standard(inst, "SENS1:CORR:COLL:THRU 12", "thru 1 2")
    standard(inst, "SENS1:CORR:COLL:THRU 2,1", "thru 1 2")
    inst.write("SENS1:CORR:COLL:SAVE")
    no_error(inst, "two-port Save")
    inst.write("SENS1:SWE:POIN 31")
    check("*OPC? after the points", inst.query("*OPC?").strip() == "+1")
    inst.write("SENS1:CORR:COLL:METH:SOLT1 1")
    reflections(inst, 1)
    inst.write("SENS1:CORR:COLL:SAVE")
    no_error(inst, "one-port Save")
    bench("dut")
    saved = one_port_terms(inst, 1)
    check("saved with the calibration", inst.query("MMEM:STOR:STYP?").strip() == "CSTate")
    inst.write("MMEM:STOR:CHAN A")
    no_error(inst, "MMEM:STOR:CHAN A")
    inst.write('DISP:SPL "D12";:DISP:WIND2:ACT')
    check("*OPC? after channel 2 active", inst.query("*OPC?").strip() == "+1")
    inst.write("MMEM:LOAD:CHAN A")
    check("*OPC? after the recall", inst.query("*OPC?").strip() == "+1")
    no_error(inst, "MMEM:LOAD:CHAN A")
    points = inst.query("SENS2:SWE:POIN?").strip()
    check("channel 2 points", points == "31", points)
    recalled = one_port_terms(inst, 2)
    for name, values in saved.items():
        check(f"{name}11 points", len(values) == 2 * 31, str(len(values)))
        check(f"{name}11 recalled bit for bit", recalled[name] == values,
              f"{values[:2]} saved, {recalled[name][:2]} recalled")
    inst.close()


finish(main, "remote recall terms: ok")
