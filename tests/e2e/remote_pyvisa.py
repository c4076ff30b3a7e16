"""Drives the running analyzer over SCPI as a test system does: pyvisa with
the pyvisa-py backend, raw socket on port 5025 and VXI-11 "inst0"."""
import sys
import time

import pyvisa

failures = []


def check(name, got, want):
    if got != want:
        failures.append(f"{name}: got {got!r}, want {want!r}")


def run(resource, socket):
    rm = pyvisa.ResourceManager("@py")
    inst = rm.open_resource(resource)
    inst.timeout = 120000  # a safety net: every reply is waited for
    if socket:
        inst.read_termination = "\n"
        inst.write_termination = "\n"
    tag = "socket" if socket else "vxi11"
    strip = (lambda s: s) if socket else (lambda s: s.rstrip("\n"))

    idn = strip(inst.query("*IDN?")).split(",")
    check(f"{tag} *IDN? fields", len(idn), 4)
    check(f"{tag} *IDN? version", idn[-1], "V1.1.3.15")

    inst.write("*CLS")
    inst.write("FOO:BAR")
    check(f"{tag} undefined header", strip(inst.query("SYST:ERR?")), '-113,"Undefined header;FOO:BAR<Err>"')
    check(f"{tag} queue empty", strip(inst.query("SYST:ERR?")), '+0,"No error"')

    check(f"{tag} *OPC?", strip(inst.query("*OPC?")), "+1")
    inst.write("*RST")
    check(f"{tag} *OPC? after *RST", strip(inst.query("*OPC?")), "+1")
    # FOO:BAR's command error since *CLS; *RST leaves the event register.
    check(f"{tag} *ESR?", strip(inst.query("*ESR?")), "32")
    check(f"{tag} *STB?", strip(inst.query("*STB?")), "0x00,(0)")
    check(f"{tag} joined", strip(inst.query("*ESR?;SERV:PORT:COUN?")).split(";")[0], "0")
    # A query refused for its parameter (no folder) answers nothing and
    # leaves no empty field: the other two replies, one line.
    check(f"{tag} joined around a refused query",
          strip(inst.query("SENS1:SWE:POIN?;:MMEM:CAT?;:SERV:PORT:COUN?")), "201;4")
    check(f"{tag} joined before a refused query", strip(inst.query("SENS1:SWE:POIN?;:MMEM:CAT?")), "201")
    check(f"{tag} refused query's error", strip(inst.query("SYST:ERR?")), '-109,"Missing parameter;MMEM:CAT?<Err>"')
    inst.write("*CLS")
    for _ in range(3):
        inst.write("SYST:ERR")  # -113 each
    inst.write("*CLS")
    check(f"{tag} *CLS empties", strip(inst.query("SYST:ERR?")), '+0,"No error"')

    inst.write("FORM:DATA REAL;FORM:BORD NORM")
    values = inst.query_binary_values("SENS1:FREQ:DATA?", datatype="d", is_big_endian=True,
                                      expect_termination=True)
    check(f"{tag} block length", len(values), 201)
    check(f"{tag} block ascending", all(b > a for a, b in zip(values, values[1:])), True)
    inst.write("FORM:DATA REAL32;FORM:BORD SWAP")
    singles = inst.query_binary_values("SENS1:FREQ:DATA?", datatype="f", is_big_endian=False)
    check(f"{tag} REAL32 swapped", [round(v / 1e6) for v in singles[:3]], [round(v / 1e6) for v in values[:3]])
    # A text reply and a block in one message: the block's line feed ends
    # the reply, once (a second one came after it, and the socket then
    # answered the next query with an empty line).
    inst.write("FORM:DATA REAL;:FORM:BORD NORM")
    inst.write("*ESE?;:SENS1:FREQ:DATA?")
    want = len("0;#6001608") + 1608 + 1
    raw = inst.read_bytes(want) if socket else inst.read_raw()
    check(f"{tag} text and block in one message", (raw[:10], raw[-1:], len(raw)), (b"0;#6001608", b"\n", want))
    check(f"{tag} the reply after text and block", strip(inst.query("*ESE?")), "0")
    inst.write("FORM:DATA ASC")
    text = strip(inst.query("SENS1:FREQ:DATA?")).split(",")
    check(f"{tag} ASCII list", len(text), 201)
    check(f"{tag} errors after all", strip(inst.query("SYST:ERR?")), '+0,"No error"')
    inst.close()
    rm.close()


def main():
    started = time.time()
    run("TCPIP::127.0.0.1::5025::SOCKET", True)
    run("TCPIP::127.0.0.1::inst0::INSTR", False)
    # The socket link again after VXI-11: the two links share one command path.
    run("TCPIP::127.0.0.1::5025::SOCKET", True)
    for f in failures:
        print("FAIL:", f)
    print(f"remote with pyvisa: {'0 failed' if not failures else str(len(failures)) + ' failed'}"
          f" in {time.time() - started:.1f} s")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
