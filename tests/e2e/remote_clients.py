"""Clients that misbehave hold nobody, against the running analyzer: a
client that leaves with fifteen *OPC? lines queued, one that half-closes
after writing, one that never reads its replies, a VXI-11 read aborted on
the abort channel, a closed RPC channel, four VXI-11 links at once."""
import select
import socket
import threading
import time

import pyvisa
from pyvisa_py.protocols import rpc, vxi11

import scpilink
from scpilink import check, finish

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


def read_line(s):
    got = b""
    while not got.endswith(b"\n"):
        chunk = s.recv(4096)
        if not chunk:
            break
        got += chunk
    return got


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
                 vxi11_abort_and_closed_channel, lambda: four_links(rm)):
        # A step whose client is kept waiting fails; the next one still runs.
        try:
            step()
        except Exception as e:  # noqa: BLE001 - any failure of a step is a finding
            check("a client was kept waiting", False, repr(e))
    with connect() as s:
        check("error queue", ask(s, "SYST:ERR?") == '+0,"No error"')
    rm.close()


if __name__ == "__main__":
    finish(main, "misbehaving clients held nobody")
