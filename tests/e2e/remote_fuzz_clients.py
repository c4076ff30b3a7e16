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
  ORVIX_FUZZ_CLIENT_SEED      random seed (default 5025)
  ORVIX_FUZZ_CLIENT_HEAVY     1: a further VXI-11 client drives the largest
                              configurations (16 channels of 16 traces, up to
                              20001 points, segment tables, calibrations,
                              memory traces, presets) and recalls stored and
                              mutated state files (needs ORVIX_HOME)
  ORVIX_FUZZ_CLIENT_RSS_LOG   a file: the analyzer's resident memory (VmRSS,
                              VmHWM) every ORVIX_FUZZ_CLIENT_RSS_EVERY s
                              (default 10), the analyzer found as the
                              listener of port 5025
  ORVIX_FUZZ_CLIENT_TRACE     a file: when a probe has waited STALL_S, a line
                              "# stall ..." and each client's last messages
                              (to look at the analyzer while it stalls)"""
import collections
import os
import pathlib
import random
import re
import socket
import struct
import subprocess
import threading
import time

import pyvisa
from pyvisa_py.protocols import rpc, vxi11

from scpilink import check, finish, read_line

HOST = "127.0.0.1"
IDN_END = "V1.1.3.15"
MESSAGES = int(os.environ.get("ORVIX_FUZZ_CLIENT_MESSAGES", "200000"))
SECONDS = float(os.environ.get("ORVIX_FUZZ_CLIENT_SECONDS", "60"))
SEED = int(os.environ.get("ORVIX_FUZZ_CLIENT_SEED", "5025"))
SEEDS = pathlib.Path(__file__).resolve().parents[1] / "remote" / "fuzz" / "corpus"
HEAVY = os.environ.get("ORVIX_FUZZ_CLIENT_HEAVY", "") == "1"
RSS_LOG = os.environ.get("ORVIX_FUZZ_CLIENT_RSS_LOG", "")
RSS_EVERY = float(os.environ.get("ORVIX_FUZZ_CLIENT_RSS_EVERY", "10"))

budget_lock = threading.Lock()
# Shares of the messages: VXI-11 sessions are slower (reads that wait).
budget = {"tcp": MESSAGES * 2 // 5, "vxi11": MESSAGES * 2 // 5, "rpc junk": MESSAGES // 5}
taken = {"tcp": 0, "vxi11": 0, "rpc junk": 0}
deadline = time.monotonic() + SECONDS
stats = {"tcp sessions": 0, "vxi11 sessions": 0, "rpc records": 0, "aborts": 0,
         "heavy steps": 0, "recalls": 0, "mutated recalls": 0}
# Time-outs of the VXI-11 calls: short ones, and the longest a client may ask.
LONG_TIMEOUTS = (3600000, 0x7FFFFFFF, 0xFFFFFFFF)
PROBE_BOUND_S = 2.0
probes = {"count": 0, "worst": 0.0, "late": []}
TRACE = os.environ.get("ORVIX_FUZZ_CLIENT_TRACE", "")
STALL_S = 3.0
# Each client's last messages, kept only with a trace file.
last_sent = collections.defaultdict(lambda: collections.deque(maxlen=8))


def sent(who, data):
    if TRACE:
        last_sent[who].append(f"{time.monotonic():.3f} {bytes(data[:300])!r}")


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
                    sent(f"tcp {k}", data)
                    s.sendall(data)
                    break
                sent(f"tcp {k}", data)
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
                sent(f"vxi11 {k}", data)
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


# Channel layouts from one window to every channel, and the widest a
# channel's data can be.
LAYOUTS = ("D1", "D12_34", "D1234_9ABC", "D1234__CDEF", "D4X8")
POINTS = (2, 201, 1601, 4001, 10001, 20001)
PARAMETERS = [f"S{i}{j}" for i in range(1, 5) for j in range(1, 5)]
STATE_NAMES = 12


def heavy_write(inst, text):
    sent("heavy", text.encode())
    inst.write(text)


def heavy_ask(inst, text):
    heavy_write(inst, text)
    inst.write("*OPC?")
    reply = inst.read_raw()
    sent("heavy", b"(answered)")
    return reply


def segment_table(r):
    rows = []
    left = 20001
    f = 1e7
    for _ in range(r.randint(1, 30)):
        points = r.randint(2, max(2, min(left, r.choice((11, 201, 2001, 10001)))))
        left -= points
        stop = f + r.uniform(1e6, 1e8)
        rows.append(f"{f:.6g},{stop:.6g},{points},{r.choice((1000, 10000, 70000))}")
        f = stop
        if left < 2 or stop > 2.5e9:
            break
    # Mode 5: stop/start, bandwidth per segment; no power, delay or time.
    return f"5,0,1,0,0,0,{len(rows)}," + ",".join(rows)


def mutated(r, data):
    b = bytearray(data)
    for _ in range(r.choice((1, 1, 2, 8, 64))):
        kind = r.randrange(4)
        at = r.randrange(len(b) + 1) if b else 0
        if kind == 0 and b:
            b[min(at, len(b) - 1)] ^= 1 << r.randrange(8)
        elif kind == 1 and b:
            b[min(at, len(b) - 1)] = r.choice((0, 0xFF, 0x7F, 0x80, r.randrange(256)))
        elif kind == 2:
            del b[at:at + r.randint(1, 64)]
        else:
            b[at:at] = bytes(r.randrange(256) for _ in range(r.randint(1, 16)))
    if r.random() < 0.1:
        b = b[: r.randrange(len(b) + 1)]
    return bytes(b)


def heavy_worker(rm):
    """The largest configurations over a VXI-11 link of its own, and state
    files stored, recalled and recalled mutated."""
    r = random.Random(SEED * 43)
    state = pathlib.Path(os.environ["ORVIX_HOME"]) / "State"
    inst = rm.open_resource(f"TCPIP::{HOST}::inst0::INSTR")
    inst.timeout = 600000
    try:
        while time.monotonic() < deadline:
            stats["heavy steps"] += 1
            try:
                heavy_step(r, inst, state)
            except Exception:  # noqa: BLE001 - time-outs and replies the fuzz made odd
                stats["heavy failures"] = stats.get("heavy failures", 0) + 1
    finally:
        inst.close()


def heavy_step(r, inst, state):
    ch = r.randint(1, 16)
    action = r.randrange(10)
    if action == 0:
        heavy_ask(inst, f'DISP:SPL "{r.choice(LAYOUTS)}"')
    elif action == 1:
        traces = r.choice((1, 4, 16, r.randint(1, 16)))
        text = f"SENS{ch}:SWE:TYPE LIN;:SENS{ch}:SWE:POIN {r.choice(POINTS)};:CALC{ch}:PAR:COUN {traces}"
        for t in range(1, traces + 1):
            text += f";:CALC{ch}:PAR{t}:DEF {r.choice(PARAMETERS)}"
        heavy_ask(inst, text)
        heavy_ask(inst, f"INIT{ch}")
        heavy_write(inst, f"CALC{ch}:PAR{r.randint(1, traces)}:SEL;:CALC{ch}:DATA:FDAT?")
        inst.read_raw()
    elif action == 2:
        heavy_ask(inst, f"SENS{ch}:SEGM:DATA {segment_table(r)};:SENS{ch}:SWE:TYPE SEGM")
        heavy_ask(inst, f"INIT{ch}")
        heavy_write(inst, f"CALC{ch}:DATA:SDAT?")
        inst.read_raw()
    elif action == 3:
        ports = sorted(r.sample((1, 2, 3, 4), r.randint(1, 4)))
        heavy_ask(inst, f"SENS{ch}:CORR:COLL:METH:SOLT{len(ports)} {','.join(map(str, ports))}")
        for p in ports:
            for standard in ("OPEN", "SHOR", "ACQ:LOAD"):
                heavy_ask(inst, f"SENS{ch}:CORR:COLL:{standard} {p}")
        for i, a in enumerate(ports):
            for b in ports[i + 1:]:
                heavy_ask(inst, f"SENS{ch}:CORR:COLL:THRU {a}{b}")
                heavy_ask(inst, f"SENS{ch}:CORR:COLL:THRU {b}{a}")
        heavy_ask(inst, f"SENS{ch}:CORR:COLL:SAVE")
    elif action == 4:
        heavy_ask(inst, f"INIT{ch};:CALC{ch}:MATH:MEM;:CALC{ch}:MATH:FUNC {r.choice(('DIV', 'SUBT', 'NORM'))}"
                  f";:CALC{ch}:SMO {r.choice(('ON', 'OFF'))};:SENS{ch}:AVER {r.choice(('ON', 'OFF'))}")
    elif action in (5, 6):
        name = f"soak{r.randrange(STATE_NAMES)}.sta"
        heavy_ask(inst, f'MMEM:STOR "{name}"')
        stats["recalls"] += 1
        heavy_ask(inst, f'MMEM:LOAD "{r.choice([p.name for p in state.glob("soak*.sta")] or [name])}"')
    elif action in (7, 8):
        stored = sorted(state.glob("soak*.sta"))
        if not stored:
            return
        data = mutated(r, r.choice(stored).read_bytes())
        name = f"mut{r.randrange(STATE_NAMES)}.sta"
        (state / name).write_bytes(data)
        stats["mutated recalls"] += 1
        heavy_ask(inst, f'MMEM:LOAD "{name}"')
    else:
        heavy_ask(inst, r.choice(("SYST:PRES", "*RST", f"MMEM:STOR:CHAN {r.choice('ABCD')}",
                                  f"MMEM:LOAD:CHAN {r.choice('ABCD')}")))
    # The error queue is bounded; drain it now and then as a client does.
    if r.random() < 0.2:
        for _ in range(30):
            heavy_write(inst, "SYST:ERR?")
            if inst.read_raw().startswith(b"+0"):
                break


def analyzer_pid():
    out = subprocess.run(["ss", "-ltnpH", "sport = :5025"], capture_output=True, text=True).stdout
    m = re.search(r"pid=(\d+),", out)
    return int(m.group(1)) if m else None


def rss_sampler(stop):
    pid = analyzer_pid()
    t0 = time.monotonic()
    with open(RSS_LOG, "a", buffering=1) as log:
        log.write(f"# pid {pid}: seconds VmRSS_kB VmHWM_kB heavy_steps recalls mutated_recalls messages\n")
        while True:
            try:
                status = pathlib.Path(f"/proc/{pid}/status").read_text()
            except OSError:
                return
            fields = dict(line.split(":", 1) for line in status.splitlines() if ":" in line)
            log.write(f"{time.monotonic() - t0:.0f} {fields['VmRSS'].split()[0]} {fields['VmHWM'].split()[0]} "
                      f"{stats['heavy steps']} {stats['recalls']} {stats['mutated recalls']} {sum(taken.values())}\n")
            if stop.wait(RSS_EVERY):
                return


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


def trace_stall(t0, answered):
    if answered.wait(STALL_S):
        return
    # The clients go on sending meanwhile: a copy taken while one did is
    # taken again.
    while True:
        try:
            copy = {who: list(messages) for who, messages in list(last_sent.items())}
            break
        except RuntimeError:
            continue
    with open(TRACE, "a") as log:
        log.write(f"# stall: a probe sent at {t0:.3f} waits at {time.monotonic():.3f}\n")
        for who, messages in sorted(copy.items()):
            log.write(f"{who}:\n" + "".join(f"  {m}\n" for m in messages))


def prober(rm, stop):
    """*IDN? on a VXI-11 link of its own, again and again while the fuzzing
    runs: each within PROBE_BOUND_S."""
    inst = rm.open_resource(f"TCPIP::{HOST}::inst0::INSTR")
    inst.timeout = 60000
    try:
        while not stop.is_set():
            t0 = time.monotonic()
            answered = threading.Event()
            if TRACE:
                threading.Thread(target=trace_stall, args=(t0, answered), daemon=True).start()
            try:
                reply = inst.query("*IDN?").strip()
            except pyvisa.errors.VisaIOError as e:
                reply = str(e)
            answered.set()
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
        got = read_line(s)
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
    if HEAVY:
        threads.append(threading.Thread(target=heavy_worker, args=(rm,)))
    stop = threading.Event()
    sampler = threading.Thread(target=rss_sampler, args=(stop,)) if RSS_LOG else None
    if sampler:
        sampler.start()
    probe = threading.Thread(target=prober, args=(rm, stop))
    probe.start()
    for t in threads:
        t.start()
    for t in threads:
        t.join(SECONDS + 120)
        check("a fuzzing client ended", not t.is_alive())
    stop.set()
    probe.join(120)
    if sampler:
        sampler.join(120)
    check("every *IDN? probe within 2 s", not probes["late"] and probes["count"] > 0,
          f"{len(probes['late'])} of {probes['count']} late: {probes['late'][:5]}")
    print(f"probes: {probes['count']}, worst {probes['worst']:.3f} s")
    answered_after(rm)
    rm.close()
    print(f"fuzzed in {SECONDS - (deadline - time.monotonic()):.0f} s: {stats}, messages {taken}")


if __name__ == "__main__":
    finish(main, "multi-client fuzzing: no finding")
