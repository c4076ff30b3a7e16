"""A test script that waits for service requests instead of holding a query
open, as a test engineer writes it with pyvisa: the service-request enable
on the operation-complete event and on the end of a measurement, waited for
by polling the status byte (device_readstb over VXI-11, *STB? on the raw
socket: VXI-11's interrupt channel is refused, error 8); the event bit of
each class of error; device_clear in the middle of a message, of a reply and
of an *OPC? that waits; time-outs; a lock one VXI-11 link holds while the
other works; the raw socket and VXI-11 at once; *RST against SYST:PRES."""
import threading
import time

import pyvisa
from pyvisa_py.protocols import vxi11

from scpilink import BOTH_LINKS, Link, check, finish, step

ESR_OPC = 0x01
ESR_QUERY_ERROR = 0x04
ESR_DEVICE_ERROR = 0x08
ESR_EXECUTION_ERROR = 0x10
ESR_COMMAND_ERROR = 0x20
STB_ERROR_QUEUE = 0x04
STB_EVENT_SUMMARY = 0x20
STB_SERVICE_REQUEST = 0x40
STB_OPERATION = 0x80
OPER_MEASURING = 0x10
VXI_NOT_SUPPORTED = 8
VXI_IO_ERROR = 17
VXI_FLAG_END = 0x08
VXI_REASON_REQCNT = 0x01
# The interrupt channel a client would ask for: its address and port, and the
# DEVICE_INTR program, version 1, over TCP.
INTR_HOST, INTR_PORT, INTR_PROGRAM, INTR_VERSION, INTR_TCP = 0x7F000001, 1024, 0x0607B1, 1, 0
# Seconds a long sweep takes at most on a loaded machine.
SWEEP_BOUND_S = 120.0
# A sweep of a few seconds: that many points at that IF bandwidth.
LONG_POINTS, LONG_BANDWIDTH = 1601, 300


def core(link):
    """The VXI-11 core channel of a pyvisa link and its link id, for the
    calls pyvisa does not make itself."""
    session = link.inst.visalib.sessions[link.inst.session]
    return session.interface, session.link


def status_byte(link):
    """The status byte as the link reads it: device_readstb over VXI-11,
    *STB? ("0x%02X,(%d)", both forms agreeing) on the raw socket."""
    if link.tag == "vxi11":
        return link.inst.read_stb()
    reply = link.query("*STB?")
    hexa, _, dec = reply.partition(",")
    value = int(hexa, 16)
    check(f"{link.tag} *STB? {reply!r}", dec == f"({value})" and hexa == f"0x{value:02X}", reply)
    return value


def wait_for_service_request(link, what):
    """Polls the status byte until its request-service bit: the status byte
    then. A poll's pace only: the wait is for the bit."""
    end = time.monotonic() + SWEEP_BOUND_S
    stb = status_byte(link)
    while not stb & STB_SERVICE_REQUEST and time.monotonic() < end:
        time.sleep(0.02)
        stb = status_byte(link)
    check(f"{link.tag} {what}: service requested", stb & STB_SERVICE_REQUEST, str(stb))
    return stb


def long_bus_sweeps(link):
    link.write(f"*CLS;:TRIG:SOUR BUS;:INIT1:CONT ON;:SENS1:SWE:POIN {LONG_POINTS};:SENS1:BWID {LONG_BANDWIDTH}")
    check(f"{link.tag} settle", link.query("TRIG:SING;*OPC?") == "+1")
    link.errors_empty("long sweeps")


def internal_sweeps(link):
    link.write("*ESE 0;*SRE 0;:STAT:OPER:PTR 32767;NTR 0;ENAB 0")
    link.write("TRIG:SOUR INT;:SENS1:SWE:POIN 201;:SENS1:BWID 70000;:INIT1:CONT ON")


def service_requests(link):
    """*SRE 32 with *ESE 1: *OPC after TRIG:SING requests service once the
    sweep is complete; *ESR? reads the operation-complete event alone and
    its reading withdraws the request. *SRE 128 with the measuring bit's
    falling edge enabled: the end of the measurement requests service, and
    STAT:OPER? reads it once."""
    link.inst.timeout = int(SWEEP_BOUND_S * 1000)
    if link.tag == "vxi11":
        # No interrupt channel: pyvisa-py keeps no events, and the server
        # refuses both calls at once rather than leaving them unanswered.
        client, lid = core(link)
        check("vxi11 device_enable_srq refused", client.device_enable_srq(lid, True, b"srq") == VXI_NOT_SUPPORTED)
        error = client.make_call(vxi11.CREATE_INTR_CHAN, (INTR_HOST, INTR_PORT, INTR_PROGRAM, INTR_VERSION, INTR_TCP),
                                 client.packer.pack_device_remote_func_parms, client.unpacker.unpack_device_error)
        check("vxi11 create_intr_chan refused", error == VXI_NOT_SUPPORTED, str(error))
    long_bus_sweeps(link)
    cases = (
        # what, the enables, what starts it, its summary bit, the query
        # that reads (and clears) the event, its reply
        ("operation complete", f"*ESE {ESR_OPC};*SRE {STB_EVENT_SUMMARY}", "TRIG:SING;*OPC", STB_EVENT_SUMMARY,
         "*ESR?", str(ESR_OPC)),
        ("the measurement's end",
         f"*ESE 0;*SRE {STB_OPERATION};:STAT:OPER:PTR 0;NTR {OPER_MEASURING};ENAB {OPER_MEASURING}", "TRIG:SING",
         STB_OPERATION, "STAT:OPER?", f"+{OPER_MEASURING}"),
    )
    for what, enables, start, summary, query, want in cases:
        link.write(enables)
        # device_readstb is answered at once, a VXI-11 write's commands run
        # later: the set-up and the *CLS have run once a query is answered.
        check(f"{link.tag} {what}: set up", link.query("*CLS;*OPC?") == "+1")
        check(f"{link.tag} {what}: no request before", status_byte(link) == 0)
        link.write(start)
        stb = wait_for_service_request(link, what)
        check(f"{link.tag} {what}: the summary", stb == summary | STB_SERVICE_REQUEST, str(stb))
        reply = link.query(query)
        check(f"{link.tag} {what}: {query}", reply == want, reply)
        stb = status_byte(link)
        check(f"{link.tag} {what}: {query} read withdraws the request", stb == 0, str(stb))
    internal_sweeps(link)
    link.inst.timeout = 20000
    link.errors_empty("service requests")


def error_events(link):
    """Each class of error sets its own event bit: a command error (-1xx),
    an execution error (-2xx), the instrument's own codes as device errors,
    a query error (-4xx: over VXI-11 a reply left unread, -410, and a query
    that gives none, -420). The bit shows in the status byte once *ESE
    enables it."""
    cases = [
        ("FOO:BAR", ESR_COMMAND_ERROR, '-113,"Undefined header;FOO:BAR<Err>"'),
        ("SENS1:SWE:POIN 9999999", ESR_EXECUTION_ERROR, '-222,"The data is out of range;SENS1:SWE:POIN<Err>"'),
        ("CALC9:PAR1:DEF S11", ESR_DEVICE_ERROR, '+50,"The specified channel was not found;CALC9:PAR1:DEF<Err>"'),
    ]
    for command, bit, error in cases:
        link.write("*CLS;*SRE 0")
        link.write(f"*ESE {bit}")
        link.write(command)
        link.query("*OPC?")  # a VXI-11 write returns before its command runs
        stb = status_byte(link)
        check(f"{link.tag} {command}: status byte", stb == STB_ERROR_QUEUE | STB_EVENT_SUMMARY, str(stb))
        reply = link.query("*ESR?")
        check(f"{link.tag} {command}: *ESR?", reply == str(bit), reply)
        reply = link.query("SYST:ERR?")
        check(f"{link.tag} {command}: SYST:ERR?", reply == error, reply)
    if link.tag == "vxi11":
        client, lid = core(link)
        link.write("*CLS;*ESE 4")
        link.write("*IDN?")
        reply = link.query("*ESE?")  # the *IDN? reply was not read
        check("vxi11 the reply after the unread one", reply == "4", reply)
        reply = link.query("*ESR?;SYST:ERR?")
        check("vxi11 an unread reply: query error", reply == f'{ESR_QUERY_ERROR};-410,"Query INTERRUPTED;"', reply)
        link.write("*CLS")
        client.device_write(lid, 300, 0, VXI_FLAG_END, b"SERV:CHAN4:TRAC:ACT?\n")
        error, _, _ = client.device_read(lid, 1024, 60000, 0, 0, 0)
        check("vxi11 a query without a reply: no data", error == VXI_IO_ERROR, str(error))
        reply = link.query("*ESR?")
        check("vxi11 a query without a reply: *ESR?", reply == str(ESR_QUERY_ERROR | ESR_DEVICE_ERROR), reply)
        reply = link.query("SYST:ERR?;SYST:ERR?")
        check("vxi11 a query without a reply: the errors",
              reply == '+50,"The specified channel was not found;SERV:CHAN4:TRAC:ACT?<Err>";-420,"Query UNTERMINATED;"',
              reply)
    link.write("*CLS;*ESE 0")
    link.errors_empty("error events")


def device_clear(link):
    """device_clear over VXI-11 in the middle of a message (the piece
    written so far is forgotten, not joined to the next write), of a reply
    (its rest is gone: the next read waits for the next reply, and the next
    query queues no -410) and of an *OPC? that waits for a sweep (it ends
    without a reply, and the query after the clear answers at once)."""
    client, lid = core(link)
    link.write("*CLS;:SENS1:SWE:POIN 201")
    check("vxi11 clear: a piece written", client.device_write(lid, 2000, 0, 0, b"SENS1:SWE:POIN 1") == (0, 16))
    link.inst.clear()
    check("vxi11 clear: the rest written", client.device_write(lid, 2000, 0, VXI_FLAG_END, b"01\n") == (0, 3))
    reply = link.query("SENS1:SWE:POIN?")
    check("vxi11 clear mid-message: points kept", reply == "201", reply)
    reply = link.query("SYST:ERR?")
    check("vxi11 clear mid-message: the rest alone", reply == '-113,"Undefined header;01<Err>"', reply)

    link.write("FORM:DATA ASC")
    link.write("SENS1:FREQ:DATA?")
    error, reason, head = client.device_read(lid, 64, 20000, 0, 0, 0)
    check("vxi11 clear: a reply's head", (error, reason, len(head)) == (0, VXI_REASON_REQCNT, 64),
          f"{error} {reason} {len(head)}")
    link.inst.clear()
    error, _, rest = client.device_read(lid, 1024, 20000, 0, 0, 0)
    check("vxi11 clear mid-reply: nothing left to read", (error, rest) == (VXI_IO_ERROR, b""), f"{error} {rest[:40]!r}")
    reply = link.query("*IDN?")
    check("vxi11 clear mid-reply: the next reply", reply.endswith(",V1.1.3.15"), reply)
    link.errors_empty("clear mid-reply")

    long_bus_sweeps(link)
    link.write("TRIG:SING")
    check("vxi11 clear: *OPC? written", client.device_write(lid, 60000, 0, VXI_FLAG_END, b"*OPC?\n") == (0, 6))
    link.inst.clear()
    reply = link.query("*ESE?")
    check("vxi11 clear mid-*OPC?: the next reply", reply == "0", reply)
    # No -410 for the cleared *OPC?'s answer, no -200 for its wait.
    link.errors_empty("clear mid-*OPC?")
    check("vxi11 clear mid-*OPC?: the sweep completes", link.query("*OPC?") == "+1")
    internal_sweeps(link)


def timeouts(link):
    """A read that no query answers ends in a time-out, and the link goes
    on with the next query's own reply. An *OPC? whose sweep outlasts the
    client's time-out: over VXI-11 it answers "+0" within it (with -200
    queued), on the socket its "+1" comes once the sweep is in, as a line
    of its own; either way the next *OPC? and query answer their own."""
    link.inst.timeout = 1000
    link.write("*CLS")
    try:
        link.inst.read()
        check(f"{link.tag} a read without a query", False, "answered")
    except pyvisa.errors.VisaIOError:
        pass
    link.inst.timeout = 20000
    reply = link.query("*ESE?")
    check(f"{link.tag} the query after a time-out", reply == "0", reply)
    long_bus_sweeps(link)
    link.inst.timeout = 300
    link.write("TRIG:SING")
    if link.tag == "vxi11":
        # The wait ends within the client's time-out: not complete yet.
        reply = link.query("*OPC?")
        check("vxi11 *OPC? within 300 ms: not complete", reply == "+0", reply)
        reply = link.query("SYST:ERR?")
        check("vxi11 *OPC? within 300 ms: the error", reply == '-200,"Execution error;Operation not complete;OPC?<Err>"',
              reply)
    else:
        try:
            link.query("*OPC?")
            check("socket *OPC? within 300 ms", False, "answered")
        except pyvisa.errors.VisaIOError:
            pass
        # The late answer of the socket's *OPC? comes as a line of its own.
        link.inst.timeout = int(SWEEP_BOUND_S * 1000)
        reply = link.inst.read()
        check("socket the late *OPC? answer", reply == "+1", reply)
    link.inst.timeout = int(SWEEP_BOUND_S * 1000)
    reply = link.query("*OPC?")
    check(f"{link.tag} *OPC? once the sweep is in", reply == "+1", reply)
    reply = link.query("*ESE?")
    check(f"{link.tag} the query after the late *OPC?", reply == "0", reply)
    link.write("*CLS")
    internal_sweeps(link)
    link.inst.timeout = 20000
    link.errors_empty("time-outs")


def locks(rm):
    """device_lock takes no lock: both links lock, and the other link's
    commands run while one holds it."""
    first = Link(rm, BOTH_LINKS[1][0], False)
    second = Link(rm, BOTH_LINKS[1][0], False)
    first.inst.lock_excl()
    second.inst.lock_excl()
    second.write("*ESE 16")
    check("vxi11 the other link's setting while locked", first.query("*ESE?") == "16")
    first.inst.unlock()
    second.inst.unlock()
    second.write("*ESE 0")
    first.errors_empty("locks")
    second.close()
    first.close()


def both_links_at_once(rm):
    """The raw socket and VXI-11 query at once, each its own value: every
    reply is the asking link's."""
    socket = Link(rm, BOTH_LINKS[0][0], True)
    vxi = Link(rm, BOTH_LINKS[1][0], False)
    wrong = {"socket": [], "vxi11": []}

    def ask(link, query, want):
        for _ in range(200):
            reply = link.query(query)
            if reply != want:
                wrong[link.tag].append(reply)

    threads = [threading.Thread(target=ask, args=(socket, "SERV:PORT:COUN?", "4")),
               threading.Thread(target=ask, args=(vxi, "SENS1:SWE:POIN?", "201"))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for tag, replies in wrong.items():
        check(f"{tag} replies of its own at once", not replies, str(replies[:3]))
    socket.errors_empty("both links")
    vxi.close()
    socket.close()


def presets(link):
    """*RST and SYST:PRES are one preset: from the same settings they give
    the same instrument, and both keep the error queue, the status enables
    and the data format."""
    settings = ("*CLS;*ESE 60;*SRE 48;:STAT:OPER:PTR 0;NTR 16;ENAB 16;:FORM:DATA REAL;:FORM:BORD SWAP;"
                ":TRIG:SOUR BUS;:SENS1:SWE:POIN 101;:SENS1:BWID 1000;:SENS1:FREQ:STAR 1.5E9;:OUTP OFF")
    queries = ("*ESE?", "*SRE?", "STAT:OPER:ENAB?", "STAT:OPER:PTR?", "STAT:OPER:NTR?", "FORM:DATA?",
               "FORM:BORD?", "TRIG:SOUR?", "SENS1:SWE:POIN?", "SENS1:BWID?", "SENS1:FREQ:STAR?", "OUTP?")
    after = {}
    for preset in ("*RST", "SYST:PRES"):
        link.write(settings)
        link.write("FOO")
        link.write(preset)
        check(f"{link.tag} {preset}: *OPC?", link.query("*OPC?") == "+1")
        after[preset] = [link.query(q) for q in queries]
        reply = link.query("SYST:ERR?")
        check(f"{link.tag} {preset} keeps the error queue", reply == '-113,"Undefined header;FOO<Err>"', reply)
    check(f"{link.tag} *RST and SYST:PRES alike", after["*RST"] == after["SYST:PRES"], str(after))
    kept = dict(zip(queries, after["*RST"]))
    want = {"*ESE?": "60", "*SRE?": "48", "STAT:OPER:ENAB?": "+16", "STAT:OPER:NTR?": "+16", "FORM:DATA?": "REAL",
            "FORM:BORD?": "SWAPped", "SENS1:SWE:POIN?": "201", "OUTP?": "1"}
    for q, value in want.items():
        check(f"{link.tag} after the preset {q}", kept[q] == value, kept[q])
    link.write("FORM:DATA ASC;:FORM:BORD NORM;:INIT1:CONT ON")
    internal_sweeps(link)
    link.errors_empty("presets")


def main():
    rm = pyvisa.ResourceManager("@py")
    for resource, socket in BOTH_LINKS:
        link = Link(rm, resource, socket)
        for run in (service_requests, error_events, timeouts, presets):
            step(f"{link.tag} {run.__name__}")
            run(link)
        if not socket:
            step("vxi11 device_clear")
            device_clear(link)
        link.close()
    step("locks")
    locks(rm)
    step("both links at once")
    both_links_at_once(rm)
    rm.close()


finish(main, "service requests, error events, device clear, time-outs, locks and presets: ok")
