#!/usr/bin/env python3
"""A warm start of the analyzer against the instrument simulator, timed beside
a bare Qt window (bench_bare_window) started in turn with it, in the same run.

    bench/app/warm_start.py [--bin BUILD/bin] [--runs 7] [--state]

The analyzer's start counts from its launch until READY? answers 1 (start-up
over, the instrument link up); the window's from its launch until it has
drawn its first frame and ended. A first, untimed start fills the program
folder, so every timed one is warm. Both use the offscreen platform.

With --state the program folder takes the capacity of 16 channels with 4
traces each (at most 3201 points: no capacity gives 16 channels more) and a
second, untimed start makes a 16-channel state through the analyzer's own
save: the 16-channel layout, every channel at 3201 points with four traces
(S11, S21, S12, S22) and the full two-port calibration of ports 1 and 2 that
channel 1 takes from the simulator's standards and the others recall with
channel 1's state; saved with its calibrations and traces as "Autorec.sta",
the state a start recalls. Then each round times the window, a warm start
without that file and one that recalls it, in turn.

The analyzer listens on the fixed ports 5025 and 111: run the script in a
network namespace of its own (loopback only), e.g.
    unshare -n -m bash -c 'ip link set lo up; mount -t tmpfs tmpfs /run;
        mkdir -p /run/rpcbind; (rpcbind -w 2>/dev/null || rpcbind);
        bench/app/warm_start.py --bin build/bin'
"""
import argparse
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
import scpilink  # noqa: E402  (the simulator's bench socket)

SCPI = ("127.0.0.1", 5025)
POLL_S = 0.005
GIVE_UP_S = 300


def ready():
    """READY? over a connection of its own: True once it answers 1."""
    try:
        with socket.create_connection(SCPI, timeout=5) as s:
            s.sendall(b"READY?\n")
            reply = b""
            while not reply.endswith(b"\n"):
                part = s.recv(64)
                if not part:
                    return False
                reply += part
            return reply.strip() == b"1"
    except OSError:
        return False


def wait_gone(port_free_deadline):
    """Until nothing listens on the SCPI port any more."""
    while time.monotonic() < port_free_deadline:
        try:
            socket.create_connection(SCPI, timeout=1).close()
        except OSError:
            return
        time.sleep(POLL_S)
    sys.exit("the analyzer's port stayed open")


def analyzer_start(binary, env, log):
    t0 = time.monotonic()
    app = subprocess.Popen([binary], env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        while not ready():
            if app.poll() is not None:
                sys.exit(f"the analyzer ended during start-up ({app.returncode})")
            if time.monotonic() - t0 > GIVE_UP_S:
                sys.exit("the analyzer did not become ready")
            time.sleep(POLL_S)
        return time.monotonic() - t0
    finally:
        app.terminate()
        app.wait()
        wait_gone(time.monotonic() + GIVE_UP_S)


class Scpi:
    """Commands and queries over the raw socket, one line each."""

    def __init__(self):
        self.sock = socket.create_connection(SCPI, timeout=GIVE_UP_S)
        self.pending = b""

    def write(self, text):
        self.sock.sendall(text.encode() + b"\n")

    def query(self, text):
        self.write(text)
        while b"\n" not in self.pending:
            part = self.sock.recv(65536)
            if not part:
                sys.exit(f"the analyzer closed the link at {text}")
            self.pending += part
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode().strip()

    def done(self, what):
        print(f"state: {what}", file=sys.stderr, flush=True)
        # *OPC? waits a bounded time; a long operation is asked again.
        deadline = time.monotonic() + GIVE_UP_S
        while (reply := self.query("*OPC?")) != "+1":
            error = self.query("SYST:ERR?")
            if "Operation not complete" not in error or time.monotonic() > deadline:
                sys.exit(f"{what}: not complete ({reply}, {error})")
        error = self.query("SYST:ERR?")
        if not error.startswith("+0"):
            sys.exit(f"{what}: {error}")

    def close(self):
        self.sock.close()


def simulator_bench(control, line):
    """One command at the simulator's bench socket (which standard is
    connected), as the end-to-end scripts send it."""
    os.environ["ORVIX_SIM_CONTROL"] = control
    scpilink.bench(line)
    if scpilink.failures:
        sys.exit(f"the simulator's bench refused {line}: {scpilink.failures}")


CHANNELS = 16
# The capacity row of 16 channels with 4 traces, and its most points.
CAPACITY_16X4 = 5
POINTS = 3201


def set_profile(path, section, key, value):
    """key=value in [section] of an INI file, the other lines as they stand."""
    with open(path, encoding="latin-1") as f:
        lines = f.read().splitlines()
    out, inside, placed = [], False, False
    for line in lines:
        stripped = line.strip()
        if stripped.startswith("[") and stripped.endswith("]"):
            if inside and not placed:
                out.append(f"{key}={value}")
                placed = True
            inside = stripped[1:-1] == section
        elif inside and stripped.split("=", 1)[0].strip() == key:
            if not placed:
                out.append(f"{key}={value}")
                placed = True
            continue
        out.append(line)
    if not placed:
        if not inside:
            out.append(f"[{section}]")
        out.append(f"{key}={value}")
    with open(path, "w", encoding="latin-1") as f:
        f.write("\n".join(out) + "\n")


def make_state(binary, env, log, control):
    """The 16-channel state, saved by the analyzer as "Autorec.sta"."""
    app = subprocess.Popen([binary], env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        t0 = time.monotonic()
        while not ready():
            if app.poll() is not None or time.monotonic() - t0 > GIVE_UP_S:
                sys.exit("the analyzer did not become ready")
            time.sleep(POLL_S)
        link = Scpi()
        link.write("*CLS")
        link.write('DISP:SPL "D1234__CDEF"')
        link.done("the 16-channel layout")
        for ch in range(1, CHANNELS + 1):
            link.write(f"SENS{ch}:SWE:POIN {POINTS};:CALC{ch}:PAR:COUN 4")
            for t, name in enumerate(("S11", "S21", "S12", "S22"), start=1):
                link.write(f"CALC{ch}:PAR{t}:DEF {name}")
            link.done(f"channel {ch}")
        link.write("SENS1:CORR:COLL:METH:SOLT2 1,2")
        steps = [(f"SENS1:CORR:COLL:{c} {p}", f"{s} {p}") for p in (1, 2)
                 for c, s in (("OPEN", "open"), ("SHOR", "short"), ("ACQ:LOAD", "load"))]
        steps += [("SENS1:CORR:COLL:THRU 1,2", "thru 1 2"), ("SENS1:CORR:COLL:THRU 2,1", "thru 1 2")]
        for command, connect in steps:
            simulator_bench(control, connect)
            link.write(command)
            link.done(command)
        link.write("SENS1:CORR:COLL:SAVE")
        link.done("the calibration")
        # The channels stand still until the state is complete.
        link.write("TRIG:SOUR BUS")
        link.write("MMEM:STOR:CHAN A")
        link.done("channel 1 stored")
        for ch in range(2, CHANNELS + 1):
            link.write(f"DISP:WIND{ch}:ACT")
            link.done(f"channel {ch} active")
            link.write("MMEM:LOAD:CHAN A")
            link.done(f"channel {ch} recalled")
        # One sweep of every channel fills the traces; the state sweeps on
        # its own trigger, as a start without it does.
        link.write("TRIG:SING")
        link.done("the sweep of every channel")
        link.write("TRIG:SOUR INT")
        link.write("MMEM:STOR:STYP CDST")
        link.write('MMEM:STOR "Autorec.sta"')
        link.done("the state stored")
        link.close()
    finally:
        app.terminate()
        app.wait()
        wait_gone(time.monotonic() + GIVE_UP_S)


def window_start(binary, env):
    t0 = time.monotonic()
    subprocess.run([binary], env=env, check=True)
    return time.monotonic() - t0


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", default=os.path.join(here, "..", "..", "build", "bin"))
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--state", action="store_true",
                        help="also time starts that recall a 16-channel state")
    args = parser.parse_args()
    bindir = os.path.abspath(args.bin)

    with tempfile.TemporaryDirectory() as work:
        home = os.path.join(work, "home")
        runtime = os.path.join(work, "runtime")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        env = dict(os.environ, ORVIX_HOME=home, XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="offscreen",
                   ORVIX_USB_SIM=os.path.join(work, "instrument.sock"))
        control = os.path.join(work, "bench.sock")
        sim = subprocess.Popen([os.path.join(bindir, "instrument-sim"), "--socket", env["ORVIX_USB_SIM"],
                                "--control", control, "--log", os.path.join(work, "sim.log")], env=env)
        try:
            deadline = time.monotonic() + GIVE_UP_S
            while not (os.path.exists(env["ORVIX_USB_SIM"]) and os.path.exists(control)):
                if time.monotonic() > deadline or sim.poll() is not None:
                    sys.exit("the simulator did not start")
                time.sleep(POLL_S)
            analyzer = os.path.join(bindir, "R7402K")
            window = os.path.join(bindir, "bench_bare_window")
            with open(os.path.join(work, "analyzer.log"), "ab") as log:
                analyzer_start(analyzer, env, log)  # fills the program folder
                state = os.path.join(home, "State", "Autorec.sta")
                aside = os.path.join(work, "Autorec.sta")
                if args.state:
                    set_profile(os.path.join(home, "SysConfig.dat"), "SysInfo", "ChannelTrace", CAPACITY_16X4)
                    make_state(analyzer, env, log, control)
                    if not os.path.exists(state):
                        sys.exit("the analyzer saved no state")
                    print(f"state file    {os.path.getsize(state) / 1e6:.1f} MB")
                    os.replace(state, aside)
                starts, windows, recalls = [], [], []
                for _ in range(args.runs):
                    windows.append(window_start(window, env))
                    starts.append(analyzer_start(analyzer, env, log))
                    if args.state:
                        os.replace(aside, state)
                        recalls.append(analyzer_start(analyzer, env, log))
                        os.replace(state, aside)
        finally:
            sim.terminate()
            sim.wait()

    def series(name, values):
        print(f"{name:13} median {statistics.median(values) * 1e3:8.1f} ms  "
              f"({', '.join(f'{v * 1e3:.0f}' for v in values)})")

    def ratio(name, over, under):
        ratios = [a / b for a, b in zip(over, under)]
        print(f"{name:13} median {statistics.median(ratios):8.2f}x  "
              f"(ratio of medians {statistics.median(over) / statistics.median(under):.2f}x)")

    series("warm start", starts)
    series("bare window", windows)
    ratio("start/window", starts, windows)
    if args.state:
        series("with state", recalls)
        ratio("state/start", recalls, starts)


if __name__ == "__main__":
    main()
