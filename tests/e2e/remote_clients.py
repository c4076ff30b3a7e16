"""Clients that misbehave hold nobody, against the running analyzer: a
client that leaves with fifteen *OPC? lines queued, one that half-closes
after writing, one that never reads its replies, a VXI-11 read aborted on
the abort channel, a closed RPC channel, VXI-11 procedures on links that
are not the caller's and an abort on the registered async program, four
VXI-11 links at once."""
import select
import socket
import threading
import time

import pyvisa
from pyvisa_py.protocols import rpc, vxi11

import scpilink
from scpilink import check, finish, read_line

HOST = "127.0.0.1"
VXI11 = f"TCPIP::{HOST}::inst0::INSTR"
IDN_END = "V1.1.3.15"


def connect(receive_buffer=0):
    s = socket.socket()
    if receive_buffer:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
    s.connect((HOST, 5025))
    s.settimeout(60)
    return s


def ask(s, text):
    s.sendall(text.encode() + b"\n")
    return read_line(s).decode(errors="replace").strip()


def long_sweeps(s):
    """Every TRIG:SING takes a 20001-point sweep at 5 kHz: seconds each."""
    s.sendall(b"*CLS;:TRIG:SOUR BUS;:INIT1:CONT ON;:SENS1:BWID 5000;:SENS1:SWE:POIN 20001\n")
    check("long sweep set up", ask(s, "*OPC?") == "+1")


def departed_client_holds_nobody():
    with connect() as s:
        long_sweeps(s)
    first = connect()
    first.sendall(b"TRIG:SING;*OPC?\n" * 15)
    # The first wait is on once the sweep runs; the client leaves.
    time.sleep(0.5)
    first.close()
    t0 = time.monotonic()
    with connect() as s:
        reply = ask(s, "*IDN?")
        took = time.monotonic() - t0
        check("a new client after a departed one's 15 *OPC?", reply.endswith(IDN_END), reply)
        check("... is served within 1 s", took < 1.0, f"{took:.2f} s")
        s.sendall(b"TRIG:SOUR INT;:SENS1:BWID 70000;:SENS1:SWE:POIN 201;:INIT1:CONT ON\n")
        reply = ask(s, "INIT1;*OPC?")
        check("short sweeps again", reply == "+1", reply)
        reply = ask(s, "SYST:ERR?")
        check("short sweeps again: error queue", reply == '+0,"No error"', reply)


def half_closed_writer():
    """printf '*IDN?\\n*OPC?\\n*ESE?\\n' | nc -N: every reply, then the end."""
    with connect() as s:
        s.sendall(b"*IDN?\n*OPC?\n*ESE?\n")
        s.shutdown(socket.SHUT_WR)
        got = b""
        try:
            while True:
                chunk = s.recv(4096)
                if not chunk:
                    break
                got += chunk
            ended = True
        except socket.timeout:
            ended = False
        lines = got.decode(errors="replace").split("\n")
        check("half-closed writer: replies", len(lines) == 4 and lines[0].endswith(IDN_END)
              and lines[1:] == ["+1", "0", ""], repr(got))
        check("half-closed writer: the server closes after the replies", ended)


def non_reader_holds_nobody(rm):
    """Megabytes of replies nobody reads: VXI-11 is served meanwhile, and the
    connection ends after the server's bound (10 s)."""
    s = connect(receive_buffer=4096)
    # 20001 points: each reply is some 760 kB, far more than the socket
    # buffers on both sides hold.
    check("points for the non-reader", ask(s, "SENS1:SWE:POIN 20001;*OPC?") == "+1")
    s.sendall(b"FORM:DATA ASC\n" + b"CALC1:DATA:SDAT?\n" * 40)
    inst = rm.open_resource(VXI11)
    inst.timeout = 5000
    try:
        for i in range(20):
            reply = inst.query("*IDN?").strip()
            if not reply.endswith(IDN_END):
                check(f"VXI-11 *IDN? {i} beside a non-reader", False, reply)
                break
    except pyvisa.errors.VisaIOError as e:
        check("VXI-11 beside a client that does not read", False, str(e))
    finally:
        inst.close()
    p = select.poll()
    p.register(s, select.POLLRDHUP)
    t0 = time.monotonic()
    events = p.poll(60000)
    took = time.monotonic() - t0
    check("a client that does not read is disconnected", bool(events), f"{took:.1f} s")
    s.close()
    with connect() as t:
        check("the next client after a non-reader", ask(t, "*IDN?").endswith(IDN_END))


def vxi11_abort_and_closed_channel():
    core = vxi11.CoreClient(HOST)
    error, lid, abort_port, _ = core.create_link(1, False, 0, "inst0")
    check("create_link", error == 0, str(error))
    core.device_write(lid, 2000, 0, vxi11.OP_FLAG_END, b"*CLS\n")
    # The message gave no reply: a read with a long time-out says so at once.
    t0 = time.monotonic()
    result = core.device_read(lid, 1024, 60000, 0, 0, 0)
    check("a read after a message without reply ends at once with error 17",
          result[0] == 17 and time.monotonic() - t0 < 10, repr(result))
    other = vxi11.CoreClient(HOST)
    e2, lid2, _, _ = other.create_link(2, False, 0, "inst0")
    check("another link created", e2 == 0, str(e2))
    other.device_write(lid2, 2000, 0, vxi11.OP_FLAG_END, b"*IDN?\n")
    r2 = other.device_read(lid2, 1024, 5000, 0, 0, 0)
    check("another link's query", r2[0] == 0 and r2[2].strip().endswith(IDN_END.encode()), repr(r2))
    abort = rpc.RawTCPClient(HOST, vxi11.DEVICE_ASYNC_PROG, vxi11.DEVICE_ASYNC_VERS, abort_port)
    abort.packer = vxi11.Vxi11Packer()
    abort.unpacker = vxi11.Vxi11Unpacker(b"")
    err = abort.make_call(vxi11.DEVICE_ABORT, lid, abort.packer.pack_device_link,
                          abort.unpacker.unpack_device_error)
    check("device_abort answers", err == 0, str(err))
    abort.close()
    core.destroy_link(lid)
    core.close()
    # A link whose channel closed is gone.
    other.close()
    third = vxi11.CoreClient(HOST)
    e3, lid3, _, _ = third.create_link(3, False, 0, "inst0")
    error = 0
    for _ in range(100):
        error, _ = third.device_write(lid2, 2000, 0, vxi11.OP_FLAG_END, b"*CLS\n")
        if error:
            break
        time.sleep(0.02)
    check("a closed channel's link is freed", error == 4, str(error))
    third.destroy_link(lid3)
    third.close()


def vxi11_procedures_name_own_links():
    """Every procedure that names a link refuses one its client did not make
    (they once answered 0 for any link); destroy_intr_chan answers a
    Device_Error (once an empty reply no client could decode); device_abort
    on the async program registered beside the core program ends a waiting
    read as the abort channel does (once it answered 0 and ended nothing)."""
    core = vxi11.CoreClient(HOST)
    other = vxi11.CoreClient(HOST)
    _, lid, _, _ = core.create_link(1, False, 0, "inst0")
    _, foreign, _, _ = other.create_link(2, False, 0, "inst0")
    for what, link, want in (("own link", lid, 0), ("another client's link", foreign, 4),
                             ("a link never made", lid + 1000, 4)):
        got = {
            "trigger": core.device_trigger(link, 0, 0, 2000),
            "clear": core.device_clear(link, 0, 0, 2000),
            "remote": core.device_remote(link, 0, 0, 2000),
            "local": core.device_local(link, 0, 0, 2000),
            "readstb": core.device_read_stb(link, 0, 0, 2000)[0],
            "lock": core.device_lock(link, 0, 0),
            "unlock": core.device_unlock(link),
        }
        wrong = {k: v for k, v in got.items() if v != want}
        check(f"vxi11 procedures on {what}", not wrong, repr(wrong))
    try:
        error = core.destroy_intr_chan()
    except Exception as e:  # noqa: BLE001 - a reply the client cannot decode is the finding
        error = repr(e)
    check("vxi11 destroy_intr_chan: no channel", error == 6, str(error))

    pmap = rpc.TCPPortMapperClient(HOST)
    port = pmap.get_port((vxi11.DEVICE_ASYNC_PROG, vxi11.DEVICE_ASYNC_VERS, rpc.IPPROTO_TCP, 0))
    pmap.close()
    core.device_write(lid, 2000, 0, vxi11.OP_FLAG_END, b"*CLS;:TRIG:SOUR BUS;:INIT1:CONT ON;:SENS1:BWID 5000;:SENS1:SWE:POIN 20001\n")
    core.device_write(lid, 2000, 0, vxi11.OP_FLAG_END, b"*OPC?\n")
    check("vxi11 long sweep set up", core.device_read(lid, 1024, 60000, 0, 0, 0)[2] == b"+1\n")
    core.device_write(lid, 60000, 0, vxi11.OP_FLAG_END, b"TRIG:SING;*OPC?\n")
    result = {}
    reader = threading.Thread(target=lambda: result.update(r=core.device_read(lid, 1024, 60000, 0, 0, 0)))
    reader.start()
    registered = rpc.RawTCPClient(HOST, vxi11.DEVICE_ASYNC_PROG, vxi11.DEVICE_ASYNC_VERS, port)
    registered.packer = vxi11.Vxi11Packer()
    registered.unpacker = vxi11.Vxi11Unpacker(b"")
    # An abort that comes before the read waits ends nothing: again until
    # the read has ended, by an abort or by the end of the sweep.
    answers = set()
    while reader.is_alive():
        answers.add(registered.make_call(vxi11.DEVICE_ABORT, lid, registered.packer.pack_device_link,
                                         registered.unpacker.unpack_device_error))
        reader.join(0.05)
    registered.close()
    check("vxi11 device_abort on the registered program", answers == {0}, repr(answers))
    core.device_write(lid, 60000, 0, vxi11.OP_FLAG_END, b"SYST:ERR?\n")
    queued = core.device_read(lid, 1024, 60000, 0, 0, 0)[2]
    check("vxi11 the read the registered program aborted", result.get("r", (None,))[0] == 23,
          f"{result!r}, {queued!r}")
    core.device_write(lid, 60000, 0, vxi11.OP_FLAG_END, b"*OPC?;:TRIG:SOUR INT;:SENS1:BWID 70000;:SENS1:SWE:POIN 201\n")
    core.device_read(lid, 1024, 60000, 0, 0, 0)
    core.device_write(lid, 2000, 0, vxi11.OP_FLAG_END, b"*CLS\n")
    core.destroy_link(lid)
    other.destroy_link(foreign)
    core.close()
    other.close()


def four_links(rm):
    asked = (("*IDN?", IDN_END), ("SERV:PORT:COUN?", "4"), ("SERV:CHAN:COUN?", None), ("*ESE?", "0"))
    crossed = []
    answers = {}

    def run(query, want):
        inst = rm.open_resource(VXI11)
        inst.timeout = 20000
        got = [inst.query(query).strip() for _ in range(50)]
        inst.close()
        answers[query] = got
        first = got[0]
        crossed.extend(a for a in got if a != first or (want and not a.endswith(want)))

    threads = [threading.Thread(target=run, args=a) for a in asked]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    check("four VXI-11 links: 200 answers", sum(len(v) for v in answers.values()) == 200, str(answers.keys()))
    check("four VXI-11 links: none crossed", not crossed, repr(crossed[:4]))


def main():
    rm = pyvisa.ResourceManager("@py")
    for step in (departed_client_holds_nobody, half_closed_writer, lambda: non_reader_holds_nobody(rm),
                 vxi11_abort_and_closed_channel, vxi11_procedures_name_own_links, lambda: four_links(rm)):
        # A step whose client is kept waiting fails; the next one still runs.
        try:
            step()
        except Exception as e:  # noqa: BLE001 - any failure of a step is a finding
            check("a client was kept waiting", False, repr(e))
    with connect() as s:
        reply = ask(s, "SYST:ERR?")
        check("error queue", reply == '+0,"No error"', reply)
    rm.close()


if __name__ == "__main__":
    finish(main, "misbehaving clients held nobody")
