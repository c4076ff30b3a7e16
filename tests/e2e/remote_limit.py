"""A limit test as a production script runs it: two limit segments over the
band-pass device, the test on, one triggered sweep, the fail query and the
failing points; then the line moved, and the test passes. Then the
time-domain transform and its gate, set and read back, and a sweep with both."""
import math
import os
import sys

import pyvisa
from dut import device_db, read_dut
from scpilink import check, failures, no_error, open_socket, sweep


def main():
    dut = read_dut(os.environ["ORVIX_TEST_DUT"])
    rm = pyvisa.ResourceManager("@py")
    inst = open_socket(rm)

    points = 201
    inst.write("SENS1:FREQ:STAR 1E9;:SENS1:FREQ:STOP 2E9;:SENS1:SWE:POIN %d" % points)
    inst.write("CALC1:PAR1:DEF S21")
    inst.write("CALC1:FORM MLOG")
    inst.write("TRIG:SOUR BUS")
    # A sweep of the internal trigger may still be running: one triggered
    # sweep, and then nothing sweeps until the next trigger.
    sweep(inst)
    stimulus = [1e9 + i * 1e9 / (points - 1) for i in range(points)]

    # At most -20 dB from 1 to 1.3 GHz (the skirt rises through it), at
    # least -3 dB over the pass band.
    inst.write("CALC1:LIM:DATA 2,1,1E9,1.3E9,-20,-20,2,1.49E9,1.51E9,-3,-3")
    table = [float(x) for x in inst.query("CALC1:LIM:DATA?").split(",")]
    check("table read back", table == [2, 1, 1e9, 1.3e9, -20, -20, 2, 1.49e9, 1.51e9, -3, -3], table)
    inst.write("CALC1:LIM ON")
    check("test on", inst.query("CALC1:LIM?").strip() == "1")
    check("passed until tested", inst.query("CALC1:LIM:FAIL?").strip() == "0")
    sweep(inst)
    check("fails over the filter", inst.query("CALC1:LIM:FAIL?").strip() == "1")
    failing = [float(x) for x in inst.query("CALC1:LIM:REP?").split(",")]
    count = int(inst.query("CALC1:LIM:REP:POIN?"))
    check("failing count", count == len(failing), f"{count} {len(failing)}")
    for f in failing:
        check(f"failing point {f}", 1e9 <= f <= 1.3e9 and device_db(dut, "S21", f) >= -20.05, device_db(dut, "S21", f))
    for f in stimulus:
        if 1e9 <= f <= 1.3e9 and device_db(dut, "S21", f) >= -19.95:
            check(f"point over the line {f}", any(abs(f - g) < 1 for g in failing))
    check("some points fail", len(failing) > 5, failing)
    no_error(inst, "failing sweep")

    # The first row moved up to -10 dB: the skirt stays below it.
    inst.write("CALC1:LIM:DATA 2,1,1E9,1.3E9,-10,-10,2,1.49E9,1.51E9,-3,-3")
    sweep(inst)
    check("passes after the move", inst.query("CALC1:LIM:FAIL?").strip() == "0")
    check("no failing points", inst.query("CALC1:LIM:REP?").strip() == "+0")

    # Offsets: set and read back; out of range refused.
    inst.write("CALC1:LIM:OFFS:AMPL -2.5")
    check("response offset", float(inst.query("CALC1:LIM:OFFS:AMPL?")) == -2.5)
    inst.write("CALC1:LIM:OFFS:STIM 1E6")
    check("stimulus offset", float(inst.query("CALC1:LIM:OFFS:STIM?")) == 1e6)
    no_error(inst, "offsets")
    inst.write("CALC1:LIM:OFFS:AMPL 2000")
    check("offset out of range", inst.query("SYST:ERR?").startswith("-222,"))
    inst.write("CALC1:LIM:DATA 0")
    check("zero count refused", inst.query("SYST:ERR?").startswith("-220,"))
    check("table kept", inst.query("CALC1:LIM:DATA?").split(",")[0].startswith("+2."))
    inst.write("CALC1:LIM OFF")
    check("test off", inst.query("CALC1:LIM?").strip() == "0")
    no_error(inst, "limit commands")

    # Band-pass transform from 0 to 20 ns, gate 1 to 3 ns.
    inst.write("CALC1:TRAN:TIME:TYPE BPAS;:CALC1:TRAN:TIME:STAT ON")
    inst.write("CALC1:TRAN:TIME:STAR 0;:CALC1:TRAN:TIME:STOP 2E-8")
    check("transform on", inst.query("CALC1:TRAN:TIME:STAT?").strip() == "1")
    check("transform type", inst.query("CALC1:TRAN:TIME?").strip() == "BandPass")
    check("time start", float(inst.query("CALC1:TRAN:TIME:STAR?")) == 0)
    check("time stop", float(inst.query("CALC1:TRAN:TIME:STOP?")) == 2e-8)
    check("time center", float(inst.query("CALC1:TRAN:TIME:CENT?")) == 1e-8)
    # A MAX line of -20 dB over 1 to 3 ns, under the transformed data there:
    # the limit test does not run on a time axis, so it gives no verdict.
    inst.write("CALC1:LIM:DATA 1,1,1E-9,3E-9,-20,-20")
    inst.write("CALC1:LIM ON")
    sweep(inst)
    values = [float(x) for x in inst.query("CALC1:DATA:FDAT?").split(",")]
    times = [i * 2e-8 / (points - 1) for i in range(points)]
    inside = [values[2 * i] for i, t in enumerate(times) if 1e-9 <= t <= 3e-9]
    check("time data over the line", max(inside) > -20, max(inside))
    for query in ("CALC1:LIM:FAIL?", "CALC1:LIM:REP?", "CALC1:LIM:REP:POIN?"):
        inst.write(query)  # refused: no reply to read
        reply = inst.query("SYST:ERR?").strip()
        check(f"{query} in the time domain", reply.startswith("-200,") and "not run in time domain" in reply, reply)
    check("test still on", inst.query("CALC1:LIM?").strip() == "1")
    inst.write("CALC1:LIM OFF")
    no_error(inst, "time-domain limit")

    inst.write("CALC1:FILT:GATE:TIME:STAT ON;:CALC1:FILT:TIME:STAR 1E-9;:CALC1:FILT:TIME:STOP 3E-9")
    inst.write("CALC1:FILT:TIME:SHAP WIDE")
    check("gate on", inst.query("CALC1:FILT:TIME:STAT?").strip() == "1")
    check("gate center", abs(float(inst.query("CALC1:FILT:TIME:CENT?")) - 2e-9) < 1e-20)
    check("gate span", abs(float(inst.query("CALC1:FILT:TIME:SPAN?")) - 2e-9) < 1e-20)
    check("gate shape", inst.query("CALC1:FILT:TIME:SHAP?").strip() == "WIDE")
    check("gate type", inst.query("CALC1:FILT:TIME:TYPE?").strip() == "BPASs")
    sweep(inst)
    values = [float(x) for x in inst.query("CALC1:DATA:FDAT?").split(",")]
    check("transformed data", len(values) == 2 * points and all(math.isfinite(v) for v in values), len(values))
    inst.write("CALC1:FILT:TIME:STAT OFF;:CALC1:TRAN:TIME:STAT OFF")
    check("transform off", inst.query("CALC1:TRAN:TIME:STAT?").strip() == "0")
    no_error(inst, "end")
    inst.close()
    if failures:
        print("\n".join(failures), file=sys.stderr)
        sys.exit(1)
    print("limit test over SCPI: ok")


main()
