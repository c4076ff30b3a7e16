"""The IQ capture as a test script makes it, over the raw socket and VXI-11:
settings clamped at their limits, a capture started and completed at *OPC?
under every trigger source, its levels against the simulator's tone in ASCII
and as exact bytes of REAL and REAL32 blocks in both byte orders, and the
scan the simulator received for it. The sweep goes on as before after it."""

import math
import os
import struct

import pyvisa

import scpilink
from scpilink import check, finish, step

# The simulator's tone: I at half of 2^31, Q zero; the analyzer takes both
# over 2^31 - 1 and gives 10 log10(I^2 + Q^2).
TONE_I = round(0.5 * 2**31)
LEVEL = 10 * math.log10((TONE_I / 2147483647.0) ** 2)


def single(value):
    return struct.unpack("f", struct.pack("f", value))[0]


def iq_scans():
    """The IQ scans (sweep parameters with request value 6) the simulator
    received, each as (start MHz, stop MHz, setting as the power field), and
    the lengths of the sweep data reads after the last one."""
    scans, reads = [], []
    with open(os.environ["ORVIX_SIM_LOG"]) as log:
        for line in log:
            fields = dict(f.split("=", 1) for f in line.split() if "=" in f)
            if fields.get("command") == "24" and fields.get("value") == "6":
                data = bytes.fromhex(fields["data"].rstrip("."))
                scans.append(struct.unpack_from("<dd", data, 16) + struct.unpack_from("<d", data, 56))
                reads = []
            elif fields.get("command") == "25":
                reads.append(int(fields["length"]))
    return scans, reads


def settings(link):
    """Each setting clamped silently at its limits; the query answers what
    was stored; a setting of a channel that does not exist changes nothing."""
    link.write("*CLS;:SENS1:FREQ:STAR 0;:SENS1:FREQ:STOP 1e15")
    lowest, highest = link.query("SENS1:FREQ:STAR?"), link.query("SENS1:FREQ:STOP?")
    link.write("SOUR1:POW -500")
    weakest = int(float(link.query("SOUR1:POW?")))
    link.write("SENS1:FREQ:STAR 1e9;:SENS1:FREQ:STOP 2e9;:SOUR1:POW 0")
    for command, query, want in (
        ("CALC1:SWIT:POIN:DATA 1", "CALC1:SWIT:POIN:DATA?", "2"),
        ("CALC1:SWIT:POIN:DATA -7", "CALC1:SWIT:POIN:DATA?", "2"),
        ("CALC1:SWIT:POIN:DATA 50000", "CALC1:SWIT:POIN:DATA?", "10001"),
        ("CALC1:SWIT:POIN:DATA 10001", "CALC1:SWIT:POIN:DATA?", "10001"),
        ("CALC1:SWIT:POIN:DATA 2", "CALC1:SWIT:POIN:DATA?", "2"),
        ("CALC1:SWIT:FREQ:DATA 0", "CALC1:SWIT:FREQ:DATA?", lowest),
        ("CALC1:SWIT:FREQ:DATA 1e15", "CALC1:SWIT:FREQ:DATA?", highest),
        ("CALC1:SWIT:FREQ:DATA 1.25E9", "CALC1:SWIT:FREQ:DATA?", "+1.25000000000E+09"),
        ("CALC1:SWIT:POW:DATA 20", "CALC1:SWIT:POW:DATA?", "10"),
        ("CALC1:SWIT:POW:DATA -500", "CALC1:SWIT:POW:DATA?", str(weakest)),
        ("CALC1:SWIT:POW:DATA -5", "CALC1:SWIT:POW:DATA?", "-5"),
    ):
        link.write(command)
        got = link.query(query)
        check(f"{link.tag} {command}", got == want, f"{got} against {want}")
    link.errors_empty("clamped settings")
    link.write("CALC17:SWIT:POIN:DATA 77")
    check(f"{link.tag} channel 17 refused", not link.query("SYST:ERR?").startswith("+0"))
    check(f"{link.tag} channel 17 stores nothing", link.query("CALC1:SWIT:POIN:DATA?") == "2")
    link.write("CALC1:SWIT:NOPE:DATA 1")
    check(f"{link.tag} unknown node", link.query("SYST:ERR?").startswith("-113,"))
    link.errors_empty("refusals read")


def capture(link, points, frequency, setting, start="CALC1:SWIT:MEAS"):
    """One capture; complete at *OPC?, one scan more at the simulator with
    the settings given and three reads of the points; the levels back."""
    before, _ = iq_scans()
    link.write(f"CALC1:SWIT:POIN:DATA {points};:CALC1:SWIT:FREQ:DATA {frequency:.6E};"
               f":CALC1:SWIT:POW:DATA {setting}")
    link.write(start)
    what = f"{link.tag} {start} of {points} points"
    check(f"{what}: *OPC?", link.query("*OPC?") == "+1")
    scans, reads = iq_scans()
    check(f"{what}: one scan more", len(scans) == len(before) + 1, f"{len(before)} then {len(scans)}")
    if scans:
        check(f"{what}: the scan's settings", scans[-1] == (frequency / 1e6, frequency / 1e6, float(setting)),
              scans[-1])
    check(f"{what}: three reads of the points", reads[:3] == [8 * points] * 3, reads[:4])
    text = link.query("CALC1:SWIT:MEAS:DATA?")
    want = ",".join(["%+-.11E" % single(LEVEL)] * points)
    check(f"{what}: ASCII levels", text == want, text[:80])
    link.errors_empty(what)


def blocks(link, points):
    """The levels of the last capture as definite-length blocks: 8 or 4
    bytes a point, most or least significant byte first."""
    for form, order, code in (("REAL", "NORM", ">d"), ("REAL", "SWAP", "<d"),
                              ("REAL32", "NORM", ">f"), ("REAL32", "SWAP", "<f")):
        link.write(f"FORM:DATA {form};:FORM:BORD {order}")
        link.inst.write("CALC1:SWIT:MEAS:DATA?")
        got = link.inst.read_raw()
        payload = struct.pack(code, LEVEL) * points
        want = b"#6%06d" % len(payload) + payload + b"\n"
        check(f"{link.tag} {form} {order} block of {points} points", got == want, got[:24])
    link.write("FORM:DATA ASC;:FORM:BORD NORM")
    link.errors_empty("blocks")


def under_triggers(link):
    """A capture needs no trigger of its own: under every trigger source it
    is complete at *OPC?, also with a sweep under way or waiting."""
    link.write("SENS1:SWE:POIN 201;:INIT1:CONT ON")
    for source in ("BUS", "MAN", "EXT", "INT"):
        link.write(f"TRIG:SOUR {source}")
        capture(link, 7, 1.5e9, -3)
    # Two starts before it is served: one capture, complete at *OPC?.
    link.write("TRIG:SOUR BUS")
    before, _ = iq_scans()
    link.write("CALC1:SWIT:MEAS;:CALC1:SWIT:MEAS")
    check(f"{link.tag} two starts: *OPC?", link.query("*OPC?") == "+1")
    check(f"{link.tag} two starts: a capture", len(iq_scans()[0]) > len(before))
    link.write("TRIG:SOUR INT")
    link.errors_empty("captures under the trigger sources")


def sweep_after_capture(link):
    """A held sweep measures the same data before and after a capture."""
    link.write("*CLS;:CALC1:PAR:COUN 1;:CALC1:PAR1:DEF S21;:SENS1:SWE:POIN 51;:INIT1:CONT OFF;:INIT1")
    check(f"{link.tag} sweep before", link.query("*OPC?") == "+1")
    before = link.query("CALC1:DATA:FDAT?")
    capture(link, 10001, 3e9, 0)
    link.write("INIT1")
    check(f"{link.tag} sweep after", link.query("*OPC?") == "+1")
    after = link.query("CALC1:DATA:FDAT?")
    check(f"{link.tag} the sweep after a capture", after == before, f"{after[:60]} against {before[:60]}")
    link.write("INIT1:CONT ON")
    link.errors_empty("sweep after a capture")


def run(link):
    step(f"{link.tag}: settings")
    settings(link)
    step(f"{link.tag}: captures")
    capture(link, 2, 1.2e9, -10)
    blocks(link, 2)
    # The query form starts a capture and answers nothing (on the socket;
    # over VXI-11 a query without a reply is -420).
    capture(link, 10001, 2.5e9, 5, start="CALC1:SWIT:MEAS?" if link.tag == "socket" else "CALC1:SWIT:MEAS")
    blocks(link, 10001)
    step(f"{link.tag}: trigger sources")
    under_triggers(link)
    step(f"{link.tag}: sweep after a capture")
    sweep_after_capture(link)


def main():
    scpilink.on_both_links(run, timeout_ms=60000)


if __name__ == "__main__":
    finish(main, "IQ capture over pyvisa: settings, levels, blocks and trigger sources as expected")
