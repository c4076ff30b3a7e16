#!/usr/bin/env python3
"""A warm start of the analyzer against the instrument simulator, timed beside
a bare Qt window (bench_bare_window) started in turn with it, in the same run.

    bench/app/warm_start.py [--bin BUILD/bin] [--runs 7]

The analyzer's start counts from its launch until READY? answers 1 (start-up
over, the instrument link up); the window's from its launch until it has
drawn its first frame and ended. A first, untimed start fills the program
folder, so every timed one is warm. Both use the offscreen platform.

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


def window_start(binary, env):
    t0 = time.monotonic()
    subprocess.run([binary], env=env, check=True)
    return time.monotonic() - t0


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", default=os.path.join(here, "..", "..", "build", "bin"))
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    bindir = os.path.abspath(args.bin)

    with tempfile.TemporaryDirectory() as work:
        home = os.path.join(work, "home")
        runtime = os.path.join(work, "runtime")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        env = dict(os.environ, ORVIX_HOME=home, XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="offscreen",
                   ORVIX_USB_SIM=os.path.join(work, "instrument.sock"))
        sim = subprocess.Popen([os.path.join(bindir, "instrument-sim"), "--socket", env["ORVIX_USB_SIM"],
                                "--log", os.path.join(work, "sim.log")], env=env)
        try:
            deadline = time.monotonic() + GIVE_UP_S
            while not os.path.exists(env["ORVIX_USB_SIM"]):
                if time.monotonic() > deadline or sim.poll() is not None:
                    sys.exit("the simulator did not start")
                time.sleep(POLL_S)
            analyzer = os.path.join(bindir, "R7402K")
            window = os.path.join(bindir, "bench_bare_window")
            with open(os.path.join(work, "analyzer.log"), "ab") as log:
                analyzer_start(analyzer, env, log)  # fills the program folder
                starts, windows = [], []
                for _ in range(args.runs):
                    windows.append(window_start(window, env))
                    starts.append(analyzer_start(analyzer, env, log))
        finally:
            sim.terminate()
            sim.wait()
    ratios = [s / w for s, w in zip(starts, windows)]
    print(f"warm start    median {statistics.median(starts) * 1e3:8.1f} ms  "
          f"({', '.join(f'{s * 1e3:.0f}' for s in starts)})")
    print(f"bare window   median {statistics.median(windows) * 1e3:8.1f} ms  "
          f"({', '.join(f'{w * 1e3:.0f}' for w in windows)})")
    print(f"start/window  median {statistics.median(ratios):8.1f}x  "
          f"(ratio of medians {statistics.median(starts) / statistics.median(windows):.1f}x)")


if __name__ == "__main__":
    main()
