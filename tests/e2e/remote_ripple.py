"""A ripple test over SCPI: one band across the band-pass device's pass
band, the test on, a triggered sweep and the fail query; then a looser
limit, and it passes. The readout and table commands set and read back,
their refusals, and limit and ripple tables through a state store and
recall."""
import os
import sys

import pyvisa
from dut import device_db, read_dut
from scpilink import check, error, failures, no_error, open_socket, sweep


def verdict(inst, expected, tag):
    """The sweep tests the ripple as it processes the trace: the verdict is
    given when its *OPC? answers, whether the graph has painted or not."""
    reply = inst.query("CALC1:RLIM:FAIL?").strip()
    check(f"{tag}: fail query", reply == expected, reply)


def floats(reply):
    return [float(x) for x in reply.split(",")]


def main():
    dut = read_dut(os.environ["ORVIX_TEST_DUT"])
    rm = pyvisa.ResourceManager("@py")
    inst = open_socket(rm)

    points = 201
    inst.write("SENS1:FREQ:STAR 1E9;:SENS1:FREQ:STOP 2E9;:SENS1:SWE:POIN %d" % points)
    inst.write("CALC1:PAR1:DEF S21")
    inst.write("CALC1:FORM MLOG")
    inst.write("TRIG:SOUR BUS")
    stimulus = [1e9 + i * 1e9 / (points - 1) for i in range(points)]
    band = [device_db(dut, "S21", f) for f in stimulus if 1.45e9 <= f <= 1.55e9]
    ripple = max(band) - min(band)
    check("the device has a ripple to find", ripple > 0.5, ripple)

    # A new trace: band 1, readout off, passed, test off.
    check("band on a new trace", inst.query("CALC1:RLIM:DISP:SEL?").strip() == "+1")
    check("readout off", inst.query("CALC1:RLIM:DISP:VAL?").strip() == "OFF")
    check("test off", inst.query("CALC1:RLIM?").strip() == "0")
    check("passed", inst.query("CALC1:RLIM:FAIL?").strip() == "0")

    inst.write("CALC1:RLIM:DATA 1,1,1.45E9,1.55E9,%.6f" % (ripple / 2))
    table = floats(inst.query("CALC1:RLIM:DATA?"))
    check("table read back", table == [1, 1, 1.45e9, 1.55e9, round(ripple / 2, 6)], table)
    inst.write("CALC1:RLIM ON;:CALC1:RLIM:DISP:LINE ON")
    check("test on", inst.query("CALC1:RLIM:STAT?").strip() == "1")
    check("line on", inst.query("CALC1:RLIM:DISP:LINE?").strip() == "1")
    sweep(inst)
    verdict(inst, "1", "half the ripple allowed")
    report = floats(inst.query("CALC1:RLIM:REP?"))
    check("report: band 1 failed", report == [1, 1, round(ripple / 2, 6), 1], report)
    no_error(inst, "failing sweep")

    # On a time axis the bands, stimulus ranges of the sweep, are not
    # evaluated: the verdict and the report are refused, not answered from
    # the frequency sweep or from time values tested against frequencies.
    inst.write("CALC1:TRAN:TIME:STAT ON")
    check("time domain on", inst.query("CALC1:TRAN:TIME:STAT?").strip() == "1")
    sweep(inst)
    for query in ("CALC1:RLIM:FAIL?", "CALC1:RLIM:REP?", "CALC1:RLIM:REP:DATA?"):
        inst.write(query)  # refused: no reply to read
        reply = error(inst)
        check(f"{query} in the time domain",
              reply.startswith("-200,") and "Ripple test not run in time domain" in reply, reply)
    check("test still on", inst.query("CALC1:RLIM?").strip() == "1")
    check("table kept in the time domain", floats(inst.query("CALC1:RLIM:DATA?"))[0] == 1)
    no_error(inst, "time-domain ripple")
    # Back on the frequency axis the test runs again.
    inst.write("CALC1:TRAN:TIME:STAT OFF")
    sweep(inst)
    verdict(inst, "1", "frequency axis again")
    report = floats(inst.query("CALC1:RLIM:REP?"))
    check("report again: band 1 failed", report == [1, 1, round(ripple / 2, 6), 1], report)
    no_error(inst, "frequency axis again")

    # Replaced by a limit above the ripple: passes.
    inst.write("CALC1:RLIM:DATA 0")
    check("emptied", inst.query("CALC1:RLIM:DATA?").strip() == "+0.00000000000E+00")
    inst.write("CALC1:RLIM:DATA 1,1,1.45E9,1.55E9,%.6f" % (ripple + 0.2))
    sweep(inst)
    verdict(inst, "0", "the ripple allowed")
    report = floats(inst.query("CALC1:RLIM:REP:DATA?"))
    check("report: band 1 passed", report[3] == 0, report)

    # The readout.
    inst.write("CALC1:RLIM:DISP:SEL 2")
    check("band 2", inst.query("CALC1:RLIM:DISP:SEL?").strip() == "+2")
    inst.write("CALC1:RLIM:DISP:VAL ABSolute")
    check("absolute", inst.query("CALC1:RLIM:DISP:VAL?").strip() == "ABSolute")
    inst.write("CALC1:RLIM:DISP:VAL MAR")
    check("margin", inst.query("CALC1:RLIM:DISP:VAL?").strip() == "MARgin")
    no_error(inst, "readout")

    # Refusals; nothing changes.
    for command, code in [
        ("CALC1:RLIM:DISP:SEL 13", "-222"),
        ("CALC1:RLIM:DISP:SEL 0", "-222"),
        ("CALC1:RLIM:DISP:VAL absol", "-220"),
        ("CALC1:RLIM:DATA 1,1,1E9,2E9", "-220"),
        ("CALC1:RLIM:DATA 2", "-220"),
        ("CALC1:RLIM:DISP ON", "-113"),
        ("CALC1:RLIM:FAIL", "-113"),
    ]:
        inst.write(command)
        reply = error(inst)
        check(command, reply.startswith(code + ","), reply)
    check("band kept", inst.query("CALC1:RLIM:DISP:SEL?").strip() == "+2")
    check("mode kept", inst.query("CALC1:RLIM:DISP:VAL?").strip() == "MARgin")
    check("table kept", floats(inst.query("CALC1:RLIM:DATA?"))[0] == 1)

    # DATA appends: fourteen bands, the report stops at twelve.
    inst.write("CALC1:RLIM:DATA 0")
    for _ in range(7):
        inst.write("CALC1:RLIM:DATA 2,1,1E9,2E9,0.5,0,1.2E9,1.4E9,1")
    table = floats(inst.query("CALC1:RLIM:DATA?"))
    check("fourteen bands", table[0] == 14 and len(table) == 1 + 4 * 14, table[:5])
    report = floats(inst.query("CALC1:RLIM:REP?"))
    check("report of twelve", report[0] == 14 and len(report) == 1 + 3 * 12, len(report))
    no_error(inst, "tables")

    # Limit and ripple tables survive a state store and recall.
    limit = "2,1,1E9,1.3E9,-20,-20,2,1.49E9,1.51E9,-3,-3"
    inst.write("CALC1:LIM:DATA " + limit)
    inst.write("CALC1:RLIM:DATA 0;:CALC1:RLIM:DATA 2,1,1.1E9,1.2E9,0.25,0,1.6E9,1.9E9,2")
    stored_limit = inst.query("CALC1:LIM:DATA?").strip()
    stored_ripple = inst.query("CALC1:RLIM:DATA?").strip()
    inst.write('MMEM:STOR "ripple.sta"')
    check("stored", inst.query("*OPC?").strip() == "+1")
    inst.write("CALC1:LIM:DATA 1,2,1E9,2E9,-1,-1")
    inst.write("CALC1:RLIM:DATA 0")
    check("changed", inst.query("CALC1:RLIM:DATA?").strip() != stored_ripple)
    inst.write('MMEM:LOAD "ripple.sta"')
    check("recalled", inst.query("*OPC?").strip() == "+1")
    check("limit table back", inst.query("CALC1:LIM:DATA?").strip() == stored_limit)
    check("ripple table back", inst.query("CALC1:RLIM:DATA?").strip() == stored_ripple)
    check("ripple test back", inst.query("CALC1:RLIM?").strip() == "1")

    # OFF takes the line with it.
    inst.write("CALC1:RLIM OFF")
    check("test off", inst.query("CALC1:RLIM?").strip() == "0")
    check("line off", inst.query("CALC1:RLIM:DISP:LINE?").strip() == "0")
    no_error(inst, "end")
    inst.close()
    if failures:
        print("\n".join(failures), file=sys.stderr)
        sys.exit(1)
    print("ripple test over SCPI: ok")


main()
