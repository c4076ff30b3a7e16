"""A bounded multi-client fuzzer against the running analyzer, loopback
only: several TCP clients (taking over from each other, leaving mid-message,
resetting, half-closing, not reading) and several VXI-11 clients (links
created and left, partial writes, reads of any size and time-out, aborts,
unknown procedures, malformed RPC records) send mutated program messages at
once, with short and long VXI-11 time-outs (up to the longest a client can
give). A prober asks *IDN? on a VXI-11 link of its own all along. No
finding: every probe is answered within 2 s, the analyzer lives, a new
client on either link is answered, and the error queue drains.
  ORVIX_FUZZ_CLIENT_MESSAGES  messages in all (default 200000)
  ORVIX_FUZZ_CLIENT_SECONDS   time bound (default 60)
  ORVIX_FUZZ_CLIENT_SEED      random seed (default 5025)"""
import os
import pathlib
import random
import socket
import struct
import threading
import time

import pyvisa
from pyvisa_py.protocols import rpc, vxi11

from scpilink import check, finish

HOST = "127.0.0.1"
IDN_END = "V1.1.3.15"
MESSAGES = int(os.environ.get("ORVIX_FUZZ_CLIENT_MESSAGES", "200000"))
SECONDS = float(os.environ.get("ORVIX_FUZZ_CLIENT_SECONDS", "60"))
SEED = int(os.environ.get("ORVIX_FUZZ_CLIENT_SEED", "5025"))
SEEDS = pathlib.Path(__file__).resolve().parents[1] / "remote" / "fuzz" / "corpus"

budget_lock = threading.Lock()
# Shares of the messages: VXI-11 sessions are slower (reads that wait).
budget = {"tcp": MESSAGES * 2 // 5, "vxi11": MESSAGES * 2 // 5, "rpc junk": MESSAGES // 5}
taken = {"tcp": 0, "vxi11": 0, "rpc junk": 0}
deadline = time.monotonic() + SECONDS
stats = {"tcp sessions": 0, "vxi11 sessions": 0, "rpc records": 0, "aborts": 0}
# Time-outs of the VXI-11 calls: short ones, and the longest a client may ask.
LONG_TIMEOUTS = (3600000, 0x7FFFFFFF, 0xFFFFFFFF)
PROBE_BOUND_S = 2.0
probes = {"count": 0, "worst": 0.0, "late": []}


def take(kind, n=1):
    with budget_lock:
        if taken[kind] >= budget[kind] or time.monotonic() > deadline:
            return False
        taken[kind] += n
        return True


def load_commands():
    commands = []
    for f in sorted(SEEDS.iterdir()):
        for line in f.read_bytes().splitlines():
            commands.extend(c.strip() for c in line.split(b";") if c.strip())
    # Waits no fuzz message should make long: many points, slow bandwidths.
    return [c for c in commands if b"POIN" not in c and b"BWID" not in c]


def message(r, commands):
    parts = [bytearray(r.choice(commands)) for _ in range(r.randint(1, 6))]
    for p in parts:
        for _ in range(r.choice((0, 0, 1, 2, 5))):
            kind = r.randrange(5)
            at = r.randrange(len(p) + 1)
            if kind == 0 and p:
                p[min(at, len(p) - 1)] = r.randrange(256)
            elif kind == 1:
                p[at:at] = bytes(r.randrange(256) for _ in range(r.randint(1, 8)))
            elif kind == 2:
                del p[at:at + r.randint(1, 6)]
            elif kind == 3:
                p[at:at] = r.choice((b"?", b";", b":", b",", b'"', b"#", b"\0", b"1e308", b"-9999999999", b"*OPC?"))
            else:
                p[at:at] = str(r.choice((0, -1, 2**31, 2**63, 1e-300))).encode()
    if r.random() < 0.05:
        return bytes(r.randrange(256) for _ in range(r.randint(1, 3000)))
    return b";".join(bytes(p) for p in parts)


def tcp_worker(k, commands):
    r = random.Random(SEED * 31 + k)
    while take("tcp"):
        try:
            s = socket.create_connection((HOST, 5025), timeout=5)
        except OSError:
            continue
        stats["tcp sessions"] += 1
        try:
            s.settimeout(0.3)
            for _ in range(r.randint(0, 7)):
                if not take("tcp"):
                    break
                data = message(r, commands)
                if r.random() < 0.1:
                    data = data[: r.randint(0, len(data))]  # leaves mid-message
                    s.sendall(data)
                    break
                s.sendall(data + b"\n")
            way = r.randrange(5)
            if way == 0:
                s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            elif way == 1:
                s.shutdown(socket.SHUT_WR)
                s.settimeout(5)
                while s.recv(65536):
                    pass
            elif way == 2:
                try:
                    while s.recv(65536):
                        pass
                except socket.timeout:
                    pass
            # way 3, 4: closed without reading
        except OSError:
            pass
        finally:
            s.close()


def io_timeout(r, short):
    return r.choice(LONG_TIMEOUTS) if r.random() < 0.3 else r.randint(0, short)


def vxi11_worker(k, commands):
    r = random.Random(SEED * 37 + k)
    while take("vxi11"):
        try:
            core = vxi11.CoreClient(HOST)
        except Exception:  # noqa: BLE001 - the server may refuse under load
            continue
        stats["vxi11 sessions"] += 1
        try:
            name = "inst0" if r.random() < 0.9 else r.choice(("INST0", "inst1", "", "inst0\0x"))
            error, lid, abort_port, _ = core.create_link(k, False, 0, name)
            if error != 0:
                lid = r.randrange(10000, 10100)
            for _ in range(r.randint(0, 5)):
                if not take("vxi11"):
                    break
                data = message(r, commands)
                end = r.random() < 0.8
                core.device_write(lid, io_timeout(r, 1500), 0, vxi11.OP_FLAG_END if end else 0,
                                  data + (b"\n" if end else b""))
                if r.random() < 0.7:
                    core.device_read(lid, r.choice((0, 1, 7, 1024, 1 << 20)), io_timeout(r, 400), 0, 0, 0)
                if r.random() < 0.1:
                    core.device_read_stb(lid, 0, 0, 500)
            if error == 0 and r.random() < 0.2:
                stats["aborts"] += 1
                abort = rpc.RawTCPClient(HOST, vxi11.DEVICE_ASYNC_PROG, vxi11.DEVICE_ASYNC_VERS, abort_port)
                abort.packer = vxi11.Vxi11Packer()
                abort.unpacker = vxi11.Vxi11Unpacker(b"")
                abort.make_call(1, lid, abort.packer.pack_device_link, abort.unpacker.unpack_device_error)
                abort.close()
            if r.random() < 0.1:
                try:
                    core.make_call(r.randrange(24, 200), None, None, None)
                except rpc.RPCError:
                    pass
            if r.random() < 0.5:
                core.destroy_link(lid)
        except Exception:  # noqa: BLE001 - time-outs and refusals are the client's part
            pass
        finally:
            core.close()


def rpc_junk_worker(k):
    r = random.Random(SEED * 41 + k)
    pmap = rpc.TCPPortMapperClient(HOST)
    port = pmap.get_port((vxi11.DEVICE_CORE_PROG, vxi11.DEVICE_CORE_VERS, rpc.IPPROTO_TCP, 0))
    pmap.close()
    while take("rpc junk"):
        stats["rpc records"] += 1
        try:
            with socket.create_connection((HOST, port), timeout=2) as s:
                body = bytes(r.randrange(256) for _ in range(r.randint(0, 200)))
                if r.random() < 0.5:
                    # A well-formed call header with a garbled rest.
                    body = struct.pack(">IIIIII", r.randrange(2**32), 0, 2, vxi11.DEVICE_CORE_PROG,
                                       r.choice((1, 2)), r.randrange(30)) + body
                mark = len(body) | (0x80000000 if r.random() < 0.8 else 0)
                if r.random() < 0.1:
                    mark = r.randrange(2**32)
                s.sendall(struct.pack(">I", mark) + body)
                s.settimeout(0.2)
                try:
                    s.recv(4096)
                except socket.timeout:
                    pass
        except OSError:
            pass


def prober(rm, stop):
    """*IDN? on a VXI-11 link of its own, again and again while the fuzzing
    runs: each within PROBE_BOUND_S."""
    inst = rm.open_resource(f"TCPIP::{HOST}::inst0::INSTR")
    inst.timeout = 60000
    try:
        while not stop.is_set():
            t0 = time.monotonic()
            try:
                reply = inst.query("*IDN?").strip()
            except pyvisa.errors.VisaIOError as e:
                reply = str(e)
            took = time.monotonic() - t0
            probes["count"] += 1
            probes["worst"] = max(probes["worst"], took)
            if took > PROBE_BOUND_S or not reply.endswith(IDN_END):
                probes["late"].append(f"{took:.2f} s: {reply[-60:]}")
            stop.wait(0.2)
    finally:
        inst.close()


def answered_after(rm):
    with socket.create_connection((HOST, 5025), timeout=30) as s:
        s.settimeout(30)
        s.sendall(b"*CLS;:FORM:DATA ASC;*IDN?\n")
        got = b""
        while not got.endswith(b"\n"):
            chunk = s.recv(4096)
            if not chunk:
                break
            got += chunk
        check("TCP *IDN? after the fuzzing", got.strip().endswith(IDN_END.encode()), repr(got[-80:]))
    inst = rm.open_resource(f"TCPIP::{HOST}::inst0::INSTR")
    inst.timeout = 20000
    try:
        reply = inst.query("*IDN?").strip()
        check("VXI-11 *IDN? after the fuzzing", reply.endswith(IDN_END), reply)
        for _ in range(201):
            if inst.query("SYST:ERR?").strip() == '+0,"No error"':
                break
        else:
            check("error queue drains", False)
    finally:
        inst.close()


def main():
    commands = load_commands()
    threads = [threading.Thread(target=tcp_worker, args=(k, commands)) for k in range(3)]
    threads += [threading.Thread(target=vxi11_worker, args=(k, commands)) for k in range(3)]
    threads += [threading.Thread(target=rpc_junk_worker, args=(0,))]
    rm = pyvisa.ResourceManager("@py")
    stop = threading.Event()
    probe = threading.Thread(target=prober, args=(rm, stop))
    probe.start()
    for t in threads:
        t.start()
    for t in threads:
        t.join(SECONDS + 120)
        check("a fuzzing client ended", not t.is_alive())
    stop.set()
    probe.join(120)
    check("every *IDN? probe within 2 s", not probes["late"] and probes["count"] > 0,
          f"{len(probes['late'])} of {probes['count']} late: {probes['late'][:5]}")
    print(f"probes: {probes['count']}, worst {probes['worst']:.3f} s")
    answered_after(rm)
    rm.close()
    print(f"fuzzed in {SECONDS - (deadline - time.monotonic()):.0f} s: {stats}, messages {taken}")


if __name__ == "__main__":
    finish(main, "multi-client fuzzing: no finding")
