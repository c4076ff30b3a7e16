"""What one client's wait costs the others: a VXI-11 query that gets no reply
under the longest time-out, UDP reads that ask to wait, links a client piles
up, an automatic port extension of 4001 points and a raw-socket FDAT? and
marker search that wait for a sweep longer than 10 s (and get it) leave
every other client's *IDN? answered at once. Also: a VXI-11 message with a NUL is refused whole,
and a read of size 0 keeps the reply."""
import math
import socket
import threading
import time

import pyvisa
from pyvisa_py.protocols import rpc, vxi11

from scpilink import bench, check, finish, open_socket

HOST = "127.0.0.1"
IDN_END = "V1.1.3.15"
AN_HOUR = 3600000
# "At once" on a loaded machine: the waits these replace were 10 s to an hour,
# and a probe beside a held link waits at least 10 s; a machine loaded far
# beyond its cores has been seen to take just over 1 s.
AT_ONCE_S = 3.0
NO_ERROR = '+0,"No error"'


def timed_idn(inst):
    t0 = time.monotonic()
    reply = inst.query("*IDN?").strip()
    return reply, time.monotonic() - t0


def idn_beside(work, vxi, what):
    """Runs work() on a thread of its own and asks *IDN? over VXI-11 again
    and again until it ends (at least once); every answer must be the
    identity. The slowest answer and the number of probes."""
    worker = threading.Thread(target=work)
    worker.start()
    worst = 0.0
    probes = 0
    while worker.is_alive() or probes == 0:
        reply, took = timed_idn(vxi)
        worst = max(worst, took)
        probes += 1
        check(f"*IDN? during {what}", reply.endswith(IDN_END), reply)
    worker.join()
    return worst, probes


def link(client, name="inst0"):
    error, lid, _, _ = client.create_link(0, False, 0, name)
    check("create_link", error == 0, str(error))
    return lid


def unanswered_query_holds_nobody(vxi):
    a = vxi11.CoreClient(HOST)
    lid = link(a)
    for text in (b"CALC1:MARK99:X?\n", b'MMEM:STOR "what?.sta"\n'):
        error, _ = a.device_write(lid, AN_HOUR, 0, vxi11.OP_FLAG_END, text)
        check(f"write {text!r}", error == 0, str(error))
        reply, took = timed_idn(vxi)
        print(f"*IDN? beside {text!r} with io_timeout {AN_HOUR}: {took * 1000:.1f} ms")
        check("the other link's *IDN?", reply.endswith(IDN_END), reply)
        check("... at once", took < AT_ONCE_S, f"{took:.3f} s")
        t0 = time.monotonic()
        error, reason, data = a.device_read(lid, 1024, AN_HOUR, 0, 0, 0)
        took = time.monotonic() - t0
        check("the read learns at once that no reply comes", error == 17 and took < AT_ONCE_S,
              f"error {error} after {took:.3f} s")
    a.destroy_link(lid)
    a.close()
    for _ in range(10):
        if vxi.query("SYST:ERR?").strip() == NO_ERROR:
            break


def udp_reads_hold_nobody(vxi):
    pmap = rpc.TCPPortMapperClient(HOST)
    port = pmap.get_port((vxi11.DEVICE_CORE_PROG, vxi11.DEVICE_CORE_VERS, rpc.IPPROTO_UDP, 0))
    pmap.close()
    check("the core program over UDP", port != 0)
    clients = []
    for _ in range(6):
        c = rpc.RawUDPClient(HOST, vxi11.DEVICE_CORE_PROG, vxi11.DEVICE_CORE_VERS, port)
        c.packer = vxi11.Vxi11Packer()
        c.unpacker = vxi11.Vxi11Unpacker(b"")
        lid = c.make_call(vxi11.CREATE_LINK, (0, False, 0, "inst0"), c.packer.pack_create_link_parms,
                          c.unpacker.unpack_create_link_resp)[1]
        clients.append((c, lid))
    # Six reads of 10 s sent at once, as datagrams nobody waits on.
    for xid, (c, lid) in enumerate(clients, start=7000):
        c.packer.reset()
        c.packer.pack_callheader(xid, vxi11.DEVICE_CORE_PROG, vxi11.DEVICE_CORE_VERS, vxi11.DEVICE_READ,
                                 c.mkcred(), c.mkverf())
        c.packer.pack_device_read_parms((lid, 1024, 10000, 0, 0, 0))
        c.sock.send(c.packer.get_buf())
    reply, took = timed_idn(vxi)
    print(f"*IDN? beside six UDP reads of 10 s: {took * 1000:.1f} ms")
    check("*IDN? beside six UDP reads", reply.endswith(IDN_END) and took < AT_ONCE_S, f"{reply} {took:.3f} s")
    with socket.create_connection((HOST, 5025), timeout=30) as s:
        t0 = time.monotonic()
        s.sendall(b"*IDN?\n")
        got = b""
        while not got.endswith(b"\n"):
            got += s.recv(4096)
        took = time.monotonic() - t0
    print(f"TCP *IDN? beside six UDP reads of 10 s: {took * 1000:.1f} ms")
    check("TCP *IDN? beside six UDP reads", got.strip().endswith(IDN_END.encode()) and took < AT_ONCE_S,
          f"{got!r} {took:.3f} s")
    for c, lid in clients:
        c.sock.settimeout(10)
        answer = c.sock.recv(8192)
        c.unpacker.reset(answer)
        c.unpacker.unpack_replyheader()
        error = c.unpacker.unpack_device_read_resp()[0]
        check("each UDP read answered (nothing to read)", error == 17, str(error))
        c.make_call(vxi11.DESTROY_LINK, lid, c.packer.pack_device_link, c.unpacker.unpack_device_error)
        c.close()


def piled_links_take_nobody_elses(vxi):
    greedy = vxi11.CoreClient(HOST)
    refused = [e for e in (greedy.create_link(0, False, 0, "inst0")[0] for _ in range(70)) if e != 0]
    check("a client's 70 links make room among its own", not refused, str(refused[:3]))
    reply, took = timed_idn(vxi)
    check("the idle client's link lives on", reply.endswith(IDN_END), reply)
    greedy.close()


def nul_and_empty_reads():
    c = vxi11.CoreClient(HOST)
    lid = link(c)
    error, _ = c.device_write(lid, 2000, 0, vxi11.OP_FLAG_END, b'MMEM:STOR "ab\0c_a.sta"\n')
    check("a message with a NUL is refused", error == 5, str(error))
    c.device_write(lid, 2000, 0, vxi11.OP_FLAG_END, b"*IDN?\n")
    error, reason, data = c.device_read(lid, 0, 2000, 0, 0, 0)
    check("a read of size 0: no data, the request met", (error, reason, data) == (0, 1, b""),
          repr((error, reason, data)))
    error, reason, data = c.device_read(lid, 1024, 2000, 0, 0, 0)
    check("... and the reply is still there", error == 0 and data.strip().endswith(IDN_END.encode()), repr(data))
    c.device_write(lid, 2000, 0, vxi11.OP_FLAG_END, b"SYST:ERR?\n")
    error, reason, data = c.device_read(lid, 1024, 2000, 0, 0, 0)
    check("nothing of the refused message ran", data.strip() == NO_ERROR.encode(), repr(data))
    c.destroy_link(lid)
    c.close()


def auto_port_extension(inst, vxi):
    """An open behind a 123 ps line on port 1, 4001 points: *IDN? on both
    links answers while the extension is measured, and the delay is the
    line's. A power sweep is refused."""
    bench("offsetopen 1 123e-12")
    inst.write("SENS1:SWE:TYPE POW;:SENS1:CORR:EXT:AUTO:PORT1 ON;:SENS1:CORR:EXT:AUTO:PORT2 OFF")
    inst.write("SENS1:CORR:EXT:AUTO:MEAS OPEN")
    reply = inst.query("SYST:ERR?").strip()
    check("a power sweep is refused", reply.startswith("-200,"), reply)
    check("... at once", inst.query("*OPC?").strip() == "+1")
    inst.write("SENS1:SWE:TYPE LIN;:SENS1:FREQ:STAR 100e6;:SENS1:FREQ:STOP 6e9;:SENS1:SWE:POIN 4001")
    check("4001 points", inst.query("*OPC?;:SENS1:SWE:POIN?").strip() == "+1;4001")
    done = {}

    def measure():
        inst.write("SENS1:CORR:EXT:AUTO:MEAS OPEN")
        done["opc"] = inst.query("*OPC?").strip()

    worst, probes = idn_beside(measure, vxi, "the extension")
    check("the extension completes", done.get("opc") == "+1", repr(done))
    print(f"*IDN? during the auto port extension at 4001 points: worst {worst * 1000:.1f} ms of {probes}")
    check("*IDN? under 0.5 s during the extension", worst < 0.5, f"{worst:.3f} s")
    delay = float(inst.query("SENS1:CORR:EXT:PORT1?"))
    print(f"port 1 extension {delay:.6g} s")
    check("the line's delay", math.isfinite(delay) and abs(delay - 123e-12) < 1e-12, f"{delay:.6g}")
    reply = inst.query("SYST:ERR?").strip()
    check("no error after the extension", reply == NO_ERROR, reply)
    inst.write("SENS1:CORR:EXT:AUTO:RES")
    bench("dut")


def fresh_sweep_wait(inst, vxi):
    """Under the internal trigger FDAT? waits for a fresh sweep: one of 12001
    points at 1 kHz takes longer than 10 s, and the raw socket's query waits
    it out, while *IDN? over VXI-11 answers at once all along."""
    points = 12001
    inst.write(f"*CLS;:TRIG:SOUR INT;:INIT1:CONT ON;:SENS1:SWE:POIN {points};:SENS1:BWID 1000")
    done = {}

    def fdat():
        t0 = time.monotonic()
        done["values"] = len(inst.query("CALC1:DATA:FDAT?").split(","))
        done["took"] = time.monotonic() - t0

    worst, _ = idn_beside(fdat, vxi, "FDAT?'s wait")
    print(f"FDAT? of {points} points at 1 kHz: {done.get('took', 0):.1f} s; *IDN? beside it worst {worst * 1000:.1f} ms")
    check("FDAT? answers every point", done.get("values") == 2 * points, repr(done))
    check("*IDN? beside FDAT?'s wait", worst < AT_ONCE_S, f"{worst:.3f} s")
    reply = inst.query("SYST:ERR?").strip()
    check("the sweep came in: no -410", reply == NO_ERROR, reply)
    # A marker search while the next sweep is under way waits for it the
    # same way (the second here lets that sweep begin).
    inst.write("CALC1:MARK1 ON;:CALC1:MARK1:FUNC:TYPE MAX")
    time.sleep(1)

    def search():
        t0 = time.monotonic()
        done["search"] = inst.query("CALC1:MARK1:FUNC:EXEC;:SYST:ERR?").strip()
        done["search took"] = time.monotonic() - t0

    worst, _ = idn_beside(search, vxi, "the search's wait")
    print(f"marker search in that sweep: {done.get('search took', 0):.1f} s; *IDN? beside it worst {worst * 1000:.1f} ms")
    check("the search ran on a measured channel", done.get("search") == NO_ERROR, repr(done))
    check("*IDN? beside the search's wait", worst < AT_ONCE_S, f"{worst:.3f} s")
    inst.write("CALC1:MARK1 OFF")


def taking_over_ends_a_sweep_wait(rm):
    """A raw-socket client that leaves while its FDAT? waits for a long sweep
    holds nobody: the client taking over the socket is answered at once."""
    waiting = socket.create_connection((HOST, 5025))
    waiting.sendall(b"CALC1:DATA:FDAT?\n")
    time.sleep(1)  # the query is under way
    t0 = time.monotonic()
    inst = open_socket(rm)
    reply = inst.query("*IDN?").strip()
    took = time.monotonic() - t0
    waiting.close()
    print(f"*IDN? of the client taking over from a waiting FDAT?: {took * 1000:.1f} ms")
    check("the client taking over is answered", reply.endswith(IDN_END) and took < AT_ONCE_S, f"{reply} {took:.3f} s")
    inst.write("*CLS;:SENS1:SWE:POIN 201;:SENS1:BWID 70000")
    check("... and sets the sweep back", inst.query("*OPC?;:SENS1:SWE:POIN?").strip() == "+1;201")
    return inst


def main():
    rm = pyvisa.ResourceManager("@py")
    vxi = rm.open_resource(f"TCPIP::{HOST}::inst0::INSTR")
    vxi.timeout = 20000
    unanswered_query_holds_nobody(vxi)
    udp_reads_hold_nobody(vxi)
    piled_links_take_nobody_elses(vxi)
    nul_and_empty_reads()
    # The socket takes one client: opened after the one above has gone.
    inst = open_socket(rm)
    auto_port_extension(inst, vxi)
    fresh_sweep_wait(inst, vxi)
    inst.close()
    inst = taking_over_ends_a_sweep_wait(rm)
    vxi.close()
    inst.close()
    rm.close()


finish(main, "waits that hold nobody: passed")
