"""SCPI as standard client libraries write it, on the raw socket and over
VXI-11: a compound message whose later commands take the path of the first,
FORM:DATA with its length and its words in any case, the complex data as
64- and 32-bit binary blocks against the simulator's known two-port (behind
ideal error boxes, without noise), and the stimulus axis in full double
precision."""
import os

from dut import device_at, read_dut
from scpilink import check, finish, on_both_links

POINTS = 201
START, STOP = 1.3e9, 1.7e9


def floats(text):
    return [float(v) for v in text.strip().split(",")]


def worst_difference(a, b):
    return max(abs(x - y) for x, y in zip(a, b)) if len(a) == len(b) and a else float("inf")


def run(link, dut):
    inst = link.inst
    tag = link.tag
    link.write("*CLS")
    link.write("SENS1:FREQ:STAR 1E9;:SENS1:FREQ:STOP 3E9")
    # The second command is relative: it takes SENS1:FREQ from the first.
    link.write(f"SENS1:FREQ:STAR {START:.1E};STOP {STOP:.1E}")
    got = (link.query("SENS1:FREQ:STAR?"), link.query("SENS1:FREQ:STOP?"))
    check(f"{tag} compound start and stop", float(got[0]) == START and float(got[1]) == STOP, str(got))
    link.errors_empty("compound frequency command")

    link.write(f"SENS1:SWE:POIN {POINTS};:TRIG:SOUR BUS;:CALC1:PAR:COUN 1;:CALC1:PAR1:DEF S21")
    link.write("TRIG:SING")
    check(f"{tag} *OPC? after the trigger", link.query("*OPC?") == "+1")
    link.errors_empty("set-up")

    for word, reply in (("REAL,64", "REAL"), ("real", "REAL"), ("asc", "ASCii"), ("REAL,32", "REAL32"),
                        ("Real32", "REAL32"), ("ASCii", "ASCii"), ("real , 64", "REAL")):
        link.write(f"FORM:DATA {word}")
        got = link.query("FORM:DATA?")
        check(f"{tag} FORM:DATA {word}", got == reply, got)
    link.errors_empty("data formats")

    # The stimulus as 64-bit doubles: the axis of the comparisons below.
    link.write("FORM:DATA REAL,64;:FORM:BORD NORM")
    stimulus = inst.query_binary_values("SENS1:FREQ:DATA?", datatype="d", is_big_endian=True)
    line = [START + i * (STOP - START) / (POINTS - 1) for i in range(POINTS)]
    check(f"{tag} stimulus", worst_difference(stimulus, line) < 1e-3, str(stimulus[:3]))

    # SDAT? as 64-bit doubles: the device's S21 at every point.
    sdat = inst.query_binary_values("CALC1:DATA:SDAT?", datatype="d", is_big_endian=True)
    check(f"{tag} SDAT 64-bit count", len(sdat) == 2 * POINTS, str(len(sdat)))
    got = [complex(sdat[2 * i], sdat[2 * i + 1]) for i in range(len(sdat) // 2)]
    want = [device_at(dut, "S21", f) for f in stimulus]
    check(f"{tag} SDAT 64-bit is the device", worst_difference(got, want) < 1e-6,
          f"worst {worst_difference(got, want):.3g}")
    # The same values as 32-bit floats, and swapped.
    link.write("FORM:DATA REAL,32;:FORM:BORD SWAP")
    single = inst.query_binary_values("CALC1:DATA:SDAT?", datatype="f", is_big_endian=False)
    check(f"{tag} SDAT 32-bit", worst_difference(single, sdat) < 1e-6,
          f"worst {worst_difference(single, sdat):.3g}")

    # XAX? and FREQ:DATA? in ASCII carry the stimulus in full double precision.
    link.write("FORM:DATA asc;:FORM:BORD norm")
    for query in ("CALC1:DATA:XAX?", "SENS1:FREQ:DATA?"):
        axis = floats(link.query(query))
        check(f"{tag} {query} within 1e-6 Hz", worst_difference(axis, stimulus) <= 1e-6,
              f"worst {worst_difference(axis, stimulus):.3g} Hz")
    link.write("FORM:DATA REAL,64")
    axis = inst.query_binary_values("CALC1:DATA:XAX?", datatype="d", is_big_endian=True)
    check(f"{tag} XAX? 64-bit", list(axis) == list(stimulus), str(axis[:2]))
    link.write("FORM:DATA ASC")
    link.errors_empty("data replies")


def main():
    on_both_links(run, read_dut(os.environ["ORVIX_TEST_DUT"]))


finish(main, "compound headers, data formats and the stimulus axis on both links: ok")
