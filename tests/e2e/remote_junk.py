"""One client sends 200 kB of binary junk; a test script then reads the error
queue and the identity on either link with pyvisa (pyvisa-py backend). Every
reply must be one line of printable ASCII in the form of its query, whichever
link the junk came on and whichever link reads."""
import random
import re
import socket
import sys
import time

import pyvisa

SOCKET = "TCPIP::127.0.0.1::5025::SOCKET"
VXI11 = "TCPIP::127.0.0.1::inst0::INSTR"
VERSION = b"V1.1.3.15"
# A fixed seed: the same junk on every run.
JUNK = random.Random(5025).randbytes(200_000)
ERROR = re.compile(rb'[+-][0-9]+,"(?:[^"]|"")*"')
NO_ERROR = b'+0,"No error"'

failures = []


def check(name, ok, detail=""):
    if not ok:
        failures.append(f"{name}: {detail}")


def printable_line(raw):
    """The reply without its line feed when it is printable ASCII ending in one."""
    if not raw.endswith(b"\n"):
        return None
    body = raw[:-1]
    return body if all(0x20 <= b <= 0x7E for b in body) else None


def read_until_identity(sock):
    """What the analyzer answers to the junk and the *IDN? after it."""
    sock.settimeout(30)
    got = b""
    while not got.endswith(VERSION + b"\n"):
        chunk = sock.recv(65536)
        if not chunk:
            break
        got += chunk
    return got


def junk_on_socket():
    with socket.create_connection(("127.0.0.1", 5025), timeout=30) as sock:
        sock.sendall(JUNK + b"\n*IDN?\n")
        return read_until_identity(sock)


def junk_on_vxi11(rm):
    """A VXI-11 message with a NUL byte is refused whole, so the junk goes as
    one message per NUL, each ended by a line feed, the last followed by
    *IDN?; the junk with its NULs is refused first. The reads wait long and
    pass over the junk's replies."""
    inst = rm.open_resource(VXI11)
    try:
        inst.timeout = 200
        try:
            inst.write_raw(JUNK + b"\n")
            refused = False
        except pyvisa.errors.VisaIOError:
            refused = True
        check("VXI-11: the junk with its NULs refused", refused)
        pieces = JUNK.split(b"\0")
        for piece in pieces[:-1]:
            inst.write_raw(piece + b"\n")
        inst.write_raw(pieces[-1] + b"\n*IDN?\n")
        inst.timeout = 30000
        answers = b""
        for _ in range(len(pieces)):
            answer = inst.read_raw()
            answers += answer
            if answer.rstrip(b"\n").endswith(VERSION):
                break
        return answers
    finally:
        inst.close()


def open_reader(rm, resource):
    inst = rm.open_resource(resource)
    inst.timeout = 10000
    if resource == SOCKET:
        inst.read_termination = "\n"
        inst.write_termination = "\n"
    return inst


def ask(inst, query):
    inst.write(query)
    # read_raw: the bytes as sent, before any decoding; the socket session
    # strips its read termination, so it is put back.
    raw = inst.read_raw()
    return raw if raw.endswith(b"\n") else raw + b"\n"


def read_back(rm, resource, tag):
    inst = open_reader(rm, resource)
    try:
        seen_undefined = False
        for _ in range(101):
            raw = ask(inst, "SYST:ERR?")
            body = printable_line(raw)
            check(f"{tag} SYST:ERR? printable", body is not None, repr(raw[:120]))
            if body is None:
                break
            check(f"{tag} SYST:ERR? form", ERROR.fullmatch(body) is not None, repr(body[:120]))
            check(f"{tag} SYST:ERR? length", len(body) <= 520, str(len(body)))
            body.decode("ascii")
            seen_undefined |= body.startswith(b'-113,"Undefined header;')
            if body == NO_ERROR:
                break
        else:
            check(f"{tag} queue drained", False, "no empty-queue answer after 101 reads")
        check(f"{tag} junk queued errors", seen_undefined)
        raw = ask(inst, "*IDN?")
        body = printable_line(raw)
        check(f"{tag} *IDN? printable", body is not None, repr(raw[:120]))
        if body is not None:
            fields = body.split(b",")
            check(f"{tag} *IDN? form", len(fields) == 4 and fields[-1] == VERSION, repr(body))
    finally:
        inst.close()


def main():
    started = time.time()
    for byte in (b'"', b"\0", b"\n", b"\r", b"\x01", b"\x80", b"\xff"):
        assert byte in JUNK
    rm = pyvisa.ResourceManager("@py")
    for junk_link in ("socket", "vxi11"):
        for reader, resource in (("socket", SOCKET), ("vxi11", VXI11)):
            tag = f"junk on {junk_link}, read on {reader}"
            answer = junk_on_socket() if junk_link == "socket" else junk_on_vxi11(rm)
            # The junk's own answers ("NONE" to its queries) are no echo either.
            check(f"{tag}: answers to the junk printable",
                  all(0x20 <= b <= 0x7E or b == 0x0A for b in answer), repr(answer[-120:]))
            check(f"{tag}: junk executed to its end", answer.rstrip(b"\n").endswith(VERSION),
                  repr(answer[-120:]))
            read_back(rm, resource, tag)
    rm.close()
    for f in failures:
        print("FAIL:", f)
    print(f"replies after junk: {'0 failed' if not failures else str(len(failures)) + ' failed'}"
          f" in {time.time() - started:.1f} s")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
