"""An electronic calibration over SCPI as a production station makes it:
SENS1:CORR:COLL:ECAL:SOLT2 1,2 returns at once, *OPC? answers when the
module's states are measured and the calibration installed (under a
manual trigger, which the process gives each of its sweeps); then the known
device measured through the simulator's error boxes reads back as the
device. With a module whose images are damaged (ORVIX_TEST_ECAL_DAMAGED)
the module never becomes ready, the calibration fails, *OPC? still answers
and nothing is installed. The same calibration over VXI-11 then reads the
device back as well, and a state stored while it measures leaves *OPC? to
the calibration. Also the states the ECAL headers answer and the headers
that are refused.

"four CABLING" (a four-port module whose module port k is cabled to test
port CABLING[k], 0 for none, on the four-port simulator): one-, two-,
three- and four-port calibrations with the ports named in any order; each
is checked against the known four-port device (ports 1 and 3 coupled, 2
and 4 apart), interpolated by scikit-rf, over the ports it calibrates. A calibration of a port without a module
cable ends with *OPC?, installs nothing and leaves the calibration before
it in force."""
import os
import sys
import time

import numpy
import pyvisa
import skrf

from dut import check_read_back
from scpilink import check, error, finish, no_error, one_channel, sdata
from scpilink import bench as simulator_bench

POINTS = 51
START, STOP = 1e9, 3e9


def step(what):
    print(what, file=sys.stderr, flush=True)


def bench(line):
    step(f"bench: {line}")
    simulator_bench(line)


def wait_ready(inst, want, limit_s):
    """The module's ready state as the ECal query tells it."""
    end = time.monotonic() + limit_s
    while time.monotonic() < end:
        if inst.query("SYST:COMM:ECAL:READ?").strip() == want:
            return True
        time.sleep(0.2)
    return False


def headers(inst):
    # The calibration finds the module's orientation itself and takes the
    # characterisation of the module's present temperature.
    for command, reply in (("SENS1:CORR:COLL:ECAL:THER:COMP?", "+1"), ("SENS1:CORR:COLL:ECAL:ORI:STAT?", "1"),
                           ("SYST:COMM:ECAL:READ?", "1")):
        got = inst.query(command).strip()
        check(command, got == reply, got)
        no_error(inst, command)
    # Nothing stands behind these: undefined, the queries answer NONE.
    for command in ("SENS1:CORR:COLL:ECAL:UCH:STAT?", "SENS1:CORR:COLL:ECAL:INF?", "SENS1:CORR:COLL:ECAL:UCH?",
                    "SENS1:CORR:COLL:ECAL:PATH? 1", "SYST:COMM:ECAL:DATA?", "SYST:COMM:ECAL:IMP?"):
        got = inst.query(command).strip()
        check(f"{command}: NONE", got == "NONE", got)
        reply = error(inst)
        check(f"{command}: -113", reply.startswith("-113,"), reply)
    for command, err in (("SENS1:CORR:COLL:ECAL:SOLT1 5", "-222"), ("SENS1:CORR:COLL:ECAL:SOLT2 15", "-222"),
                         ("SENS1:CORR:COLL:ECAL:SOLT2 1,1", "-222"), ("SENS1:CORR:COLL:ECAL:SOLT3 1,2,1", "-222"),
                         ("SENS1:CORR:COLL:ECAL:ORI", "-113"), ("SENS1:CORR:COLL:ECAL", "-113"),
                         ("SENS1:CORR:COLL:ECAL:BOGUS", "-113"), ("SENS1:CORR:COLL:ECAL:ORI:STAT OFF", "-113"),
                         ("SENS1:CORR:COLL:ECAL:THER:COMP OFF", "-113"), ("SENS1:CORR:COLL:ECAL:ORI:EXEC", "-113"),
                         ("SYST:COMM:ECAL:CHEC", "-113")):
        inst.write(command)
        reply = error(inst)
        check(f"{command}: {err}", reply.startswith(err + ","), reply)
    check("ORI:STAT? after OFF", inst.query("SENS1:CORR:COLL:ECAL:ORI:STAT?").strip() == "1")
    # Three ports with a two-port module: refused at once, nothing held open.
    inst.write("SENS1:CORR:COLL:ECAL:SOLT3 123")
    reply = error(inst)
    check("SOLT3 with a two-port module refused", reply.startswith("-200,"), reply)
    check("*OPC? after the refused SOLT3", inst.query("*OPC?").strip() == "+1")


def device(path, fs):
    """The device file's S-parameters at the frequencies, straight lines
    between its points as the simulator has them: [point][i][j]."""
    network = skrf.Network(path)
    return network.interpolate(skrf.Frequency.from_f(numpy.array(fs), unit="hz"), kind="linear").s


def worst(inst, expected, ports):
    """The largest distance of any Sij of the ports from the device."""
    found = (0.0, "")
    for i in ports:
        for j in ports:
            got = numpy.array(sdata(inst, f"S{i}{j}"))
            check(f"S{i}{j} points", len(got) == POINTS, str(len(got)))
            if len(got) == POINTS:
                found = max(found, (float(numpy.max(numpy.abs(got - expected[:, i - 1, j - 1]))), f"S{i}{j}"))
    step(f"worst over ports {ports}: {found[0]:.3g} at {found[1]}")
    return found[0]


def four_port(inst, cabling):
    """Every port count, the ports named out of order, on the cabled ports;
    then a calibration that needs a port without a module cable."""
    fs = [START + i * (STOP - START) / (POINTS - 1) for i in range(POINTS)]
    expected = device(os.environ["ORVIX_TEST_DUT"], fs)
    cabled = sorted(p for p in cabling if p)
    loose = [p for p in range(1, 5) if p not in cabled]
    # The device's ports 1 and 3 couple, 2 and 4 stand apart: each set of
    # ports below reads back as the device whatever terminates the others.
    cases = [(header, ports) for header, ports in (
        ("SOLT1", [4]), ("SOLT1", [2]), ("SOLT2", [3, 1]), ("SOLT3", [3, 2, 1]), ("SOLT3", [4, 3, 1]),
        ("SOLT4", [4, 2, 1, 3])) if set(ports) <= set(cabled)]
    for header, ports in cases:
        bench("ecal")
        command = f"SENS1:CORR:COLL:ECAL:{header} " + ",".join(str(p) for p in ports)
        step(command)
        inst.write(command)
        check(f"*OPC? after {command}", inst.query("*OPC?").strip() == "+1")
        no_error(inst, command)
        check(f"{command}: correction on", inst.query("SENS1:CORR:STAT?").strip() == "1")
        bench("dut")
        e = worst(inst, expected, sorted(ports))
        check(f"{command}: corrected to the device", e < 1e-3, f"{e:.3g}")
    if not loose:
        return
    # The last calibration stays in force when one of a port without a cable fails.
    ports = [cabled[0], loose[0]]
    bench("ecal")
    command = "SENS1:CORR:COLL:ECAL:SOLT2 " + ",".join(str(p) for p in ports)
    step(command)
    inst.write(command)
    check(f"*OPC? after {command}", inst.query("*OPC?").strip() == "+1")
    no_error(inst, command)
    bench("dut")
    check(f"{command}: correction still on", inst.query("SENS1:CORR:STAT?").strip() == "1")
    header, last = cases[-1]
    e = worst(inst, expected, sorted(last))
    check(f"{command}: the {header} calibration still corrects", e < 1e-3, f"{e:.3g}")


def main():
    rm = pyvisa.ResourceManager("@py")
    if len(sys.argv) > 2 and sys.argv[1] == "four":
        inst = one_channel(rm, START, STOP, POINTS)
        check("module ready", wait_ready(inst, "1", 120))
        four_port(inst, [int(p) for p in sys.argv[2].split(",")])
        return
    inst = one_channel(rm, START, STOP, POINTS)
    damaged = bool(os.environ.get("ORVIX_TEST_ECAL_DAMAGED"))
    if damaged:
        # The monitor keeps trying; the module never becomes ready.
        time.sleep(8)
        check("damaged module not ready", inst.query("SYST:COMM:ECAL:READ?").strip() == "0")
    else:
        check("module ready", wait_ready(inst, "1", 120))
        headers(inst)

    # Under a manual trigger the process triggers each of its own sweeps.
    inst.write("TRIG:SOUR MAN")
    step("ECal SOLT2 1,2")
    inst.write("SENS1:CORR:COLL:ECAL:SOLT2 1,2")
    started = time.monotonic()
    check("*OPC? after SOLT2", inst.query("*OPC?").strip() == "+1")
    step(f"ECal took {time.monotonic() - started:.1f} s")
    no_error(inst, "ECal")
    inst.write("TRIG:SOUR INT")
    if damaged:
        check("nothing installed", inst.query("SENS1:CORR:STAT?").strip() == "0")
        return
    check("correction on", inst.query("SENS1:CORR:STAT?").strip() == "1")

    read_back(inst, "socket")

    # The same calibration over VXI-11, of a channel whose correction is off.
    inst.write("SENS1:CORR:STAT OFF")
    check("*OPC? after CORR:STAT OFF", inst.query("*OPC?").strip() == "+1")
    bench("ecal")
    vxi11 = rm.open_resource("TCPIP0::127.0.0.1::inst0::INSTR")
    vxi11.timeout = 120000
    step("ECal SOLT2 1,2 over VXI-11")
    vxi11.write("SENS1:CORR:COLL:ECAL:SOLT2 1,2")
    check("VXI-11 *OPC? after SOLT2", vxi11.query("*OPC?").strip() == "+1")
    no_error(vxi11, "VXI-11 ECal")
    check("VXI-11: correction on", vxi11.query("SENS1:CORR:STAT?").strip() == "1")
    vxi11.close()
    read_back(inst, "VXI-11")

    # A state stored while the calibration measures leaves the operation to
    # the calibration: *OPC? answers once it is installed.
    inst.write("SENS1:CORR:STAT OFF")
    check("*OPC? after CORR:STAT OFF", inst.query("*OPC?").strip() == "+1")
    bench("ecal")
    step("ECal SOLT2 1,2 and a state stored in the same message")
    inst.write("SENS1:CORR:COLL:ECAL:SOLT2 1,2;:MMEM:STOR:STAT 'ecal.sta'")
    check("*OPC? after SOLT2 and the store", inst.query("*OPC?").strip() == "+1")
    no_error(inst, "ECal and store")
    check("correction on at the *OPC? after SOLT2 and the store",
          inst.query("SENS1:CORR:STAT?").strip() == "1")


def read_back(inst, link):
    """The known device, measured through the error boxes, reads back."""
    check_read_back(inst, [START + i * (STOP - START) / (POINTS - 1) for i in range(POINTS)], link)


finish(main, "remote ecal: ok")
