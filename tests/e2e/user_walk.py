"""A bench user's walk through the analyzer on a virtual display: a full
two-port calibration of the band-pass two-port behind the simulator's error
boxes, a start frequency mistyped beyond the calibrated range and then put
right from the keyboard, the gate on the frequency response, the linear polar
chart, bandwidth search and statistics over frequency and time, a segment
sweep and back, a four-graph layout, the port impedances after a preset.
Keys go into the analyzer's window as the window system delivers them
(xdotool); the results are read over SCPI."""
import os
import subprocess
import sys
import time

import pyvisa

from dut import device_at, read_dut
from scpilink import bench, check, finish, no_error, open_socket, sdata

START, STOP, POINTS = 1e9, 2e9, 401


def step(what):
    print(what, file=sys.stderr, flush=True)


def keys(*names):
    """Key presses into the window under the pointer (the analyzer's)."""
    subprocess.run(["xdotool", "key", "--delay", "80", *names], check=True)


def screenshot(name):
    """The screen, into ORVIX_TEST_SHOTS when a person wants to look."""
    folder = os.environ.get("ORVIX_TEST_SHOTS")
    if folder:
        time.sleep(0.5)  # for the eye only: the display refreshes at most every 200 ms in remote control
        subprocess.run(["import", "-window", "root", os.path.join(folder, name + ".png")], check=False)


def settled_fdata(inst):
    inst.write("INIT1")
    check("*OPC?", inst.query("*OPC?").strip() == "+1")
    v = [float(x) for x in inst.query("CALC1:DATA:FDAT?").split(",")]
    return v[0::2]


def frequencies(inst):
    return [float(x) for x in inst.query("SENS1:FREQ:DATA?").split(",")]


def worst_error(inst, dut, name):
    got = sdata(inst, name)
    fs = frequencies(inst)
    return max(abs(g - device_at(dut, name, f)) for g, f in zip(got, fs))


def calibrate(inst):
    inst.write("SENS1:CORR:COLL:METH:SOLT2 12")
    for port in (1, 2):
        for command, standard in (("OPEN", "open"), ("SHOR", "short"), ("ACQ:LOAD", "load")):
            bench(f"{standard} {port}")
            inst.write(f"SENS1:CORR:COLL:{command} {port}")
            check(f"{command} {port}", inst.query("*OPC?").strip() == "+1")
    for thru in ("12", "2,1"):
        bench("thru 1 2")
        inst.write(f"SENS1:CORR:COLL:THRU {thru}")
        check(f"thru {thru}", inst.query("*OPC?").strip() == "+1")
    bench("dut")
    inst.write("SENS1:CORR:COLL:SAVE")
    no_error(inst, "calibration")


def type_start(text):
    """T opens the Start entry; the digits and the unit letter, Enter, Esc."""
    keys("t")
    keys(*[c if c.isalnum() else {".": "period", "-": "minus"}[c] for c in text])
    keys("Return", "Escape")


def main():
    dut = read_dut(os.environ["ORVIX_TEST_DUT"])
    rm = pyvisa.ResourceManager("@py")
    inst = open_socket(rm)
    inst.write(f"SENS1:FREQ:STAR {START};:SENS1:FREQ:STOP {STOP};:SENS1:SWE:POIN {POINTS}")
    subprocess.run(["xdotool", "mousemove", "600", "400"], check=True)

    step("calibrate")
    raw = worst_error(inst, dut, "S21")
    calibrate(inst)
    check("correction on after the calibration", inst.query("SENS1:CORR:STAT?").strip() == "1")
    corrected = worst_error(inst, dut, "S21")
    check("the calibration recovers S21", corrected < 1e-3 < raw, f"{corrected:.3g} (raw {raw:.3g})")
    screenshot("1-calibrated")

    step("a start mistyped beyond the calibrated range")
    type_start("500M")
    check("start 500 MHz", float(inst.query("SENS1:FREQ:STAR?")) == 5e8, inst.query("SENS1:FREQ:STAR?"))
    check("correction off beyond the calibrated range", inst.query("SENS1:CORR:STAT?").strip() == "0")
    screenshot("2-mistyped")

    step("the start put right")
    type_start("1G")
    check("start 1 GHz", float(inst.query("SENS1:FREQ:STAR?")) == 1e9, inst.query("SENS1:FREQ:STAR?"))
    check("correction back on the calibrated range", inst.query("SENS1:CORR:STAT?").strip() == "1")
    again = worst_error(inst, dut, "S21")
    check("the calibration corrects again", again < 1e-3, f"{again:.3g}")
    screenshot("3-put-right")

    step("the gate on the frequency response")
    inst.write("CALC1:PAR1:DEF S21")
    ungated = settled_fdata(inst)
    inst.write("CALC1:FILT:TIME:STAR -0.5E-9;:CALC1:FILT:TIME:STOP 0.5E-9;:CALC1:FILT:TIME:STAT ON")
    gated = settled_fdata(inst)
    change = max(abs(a - b) for a, b in zip(gated, ungated))
    check("a narrow gate changes the frequency response", change > 0.5, f"{change:.3g} dB")
    screenshot("4-gated")
    inst.write("CALC1:FILT:TIME:STAT OFF")
    back = settled_fdata(inst)
    check("gating off gives the response back", max(abs(a - b) for a, b in zip(back, ungated)) < 1e-3)

    step("formats: Lin / Phase on the polar chart")
    inst.write("CALC1:FORM PLIN")
    settled_fdata(inst)
    screenshot("5-polar-lin")
    inst.write("CALC1:FORM MLOG")

    step("bandwidth search and statistics, over frequency and over time")
    inst.write("CALC1:MARK1 ON")
    inst.write("CALC1:MARK:BWID ON;:CALC1:MARK:BWID:THR -3")
    inst.write("CALC1:MST ON")
    settled_fdata(inst)
    screenshot("6-bandwidth-frequency")
    inst.write("CALC1:TRAN:TIME:STAT ON")
    settled_fdata(inst)
    no_error(inst, "time domain readouts")
    screenshot("7-bandwidth-time")
    inst.write("CALC1:TRAN:TIME:STAT OFF;:CALC1:MST OFF")

    step("a segment sweep and back")
    inst.write("SENS1:SEGM:DATA 6,0,1,0,0,1,0,2,1E9,1.45E9,200,1000,1,1.55E9,2E9,63,1000,1")
    inst.write("SENS1:SWE:TYPE SEGM")
    no_error(inst, "segment table")
    check("segment points", inst.query("SENS1:SWE:POIN?").strip() == "263", inst.query("SENS1:SWE:POIN?"))
    settled_fdata(inst)
    screenshot("8-segment-bandwidth")
    inst.write("SENS1:SWE:TYPE LIN")
    points = inst.query("SENS1:SWE:POIN?").strip()
    check("the linear sweep's own points back", points == str(POINTS) or points == f"+{POINTS}", points)
    inst.write("CALC1:MARK:BWID OFF")

    step("four graphs")
    inst.write("CALC1:PAR:COUN 4")
    inst.write("DISP:WIND1:SPL D12_34")
    no_error(inst, "four graphs")
    settled_fdata(inst)
    screenshot("9-four-graphs")

    step("after a preset the port impedances are the system impedance")
    inst.write("SYST:PRES")
    check("*OPC? after the preset", inst.query("*OPC?").strip() == "+1")
    for port in (1, 2):
        z = float(inst.query(f"CALC1:FSIM:SEND:ZCON:PORT{port}:REAL?"))
        check(f"port {port} reference impedance", z == 50.0, str(z))
    inst.close()


if __name__ == "__main__":
    finish(main, "user walk: done")
