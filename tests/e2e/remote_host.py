"""What the remote host does in the running program, seen from the
instrument: a channel put on hold stops sweeping and ABOR puts it back to
continuous sweeping; ROSC reaches the instrument's reference source; and
SYST:CORR? answers whether the factory correction is in use (it is unless the
test's settings switch "FactoryCal" off). On the raw socket, and ROSC over
VXI-11 too."""
import os
import time

import pyvisa

from scpilink import Link, check, finish


def log_lines():
    with open(os.environ["ORVIX_SIM_LOG"]) as log:
        return log.read().splitlines()


def sweep_reads():
    """Sweep data requests (command 25) the simulator has received."""
    return sum(" command=25 " in line for line in log_lines())


def reference_requests():
    """The data byte of every reference-source request (command 52)."""
    out = []
    for line in log_lines():
        if " command=52 " in line and " data=" in line:
            out.append(line.split(" data=")[1][:2])
    return out


def wait_until(what, test, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if test():
            return True
        time.sleep(0.05)
    check(what, False, f"not within {seconds} s")
    return False


def settled(seconds=1.5, bound=30):
    """Waits until the simulator saw no sweep request for `seconds`."""
    deadline = time.monotonic() + bound
    last, since = sweep_reads(), time.monotonic()
    while time.monotonic() < deadline:
        time.sleep(0.1)
        now = sweep_reads()
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= seconds:
            return True
    return False


def abort_resumes_sweeping(link):
    link.write("*CLS;:TRIG:SOUR INT;:INIT1:CONT ON;:SENS1:SWE:POIN 51")
    before = sweep_reads()
    wait_until("continuous sweeping", lambda: sweep_reads() > before + 2)
    link.write("INIT1:CONT OFF")
    check("hold stops the sweeps", settled(), "the simulator kept receiving sweep requests")
    held = sweep_reads()
    check("held: INIT1:CONT?", link.query("INIT1:CONT?") == "0")
    link.write("ABOR")
    wait_until("ABOR puts the channel back to continuous sweeping", lambda: sweep_reads() > held + 2)
    check("after ABOR: INIT1:CONT?", link.query("INIT1:CONT?") == "1")
    link.errors_empty("abort")


def reference_source(link):
    before = len(reference_requests())
    link.write("ROSC ON")
    check(f"{link.tag} ROSC?", link.query("ROSC?") == "1")
    wait_until(f"{link.tag} external reference sent", lambda: reference_requests()[before:] == ["01"])
    link.errors_empty("ROSC ON")
    # The parameter is a boolean: a word such as EXT is refused.
    link.write("ROSC EXT")
    check(f"{link.tag} ROSC EXT refused", link.query("SYST:ERR?").startswith("-220,"))
    check(f"{link.tag} ROSC? after the refusal", link.query("ROSC?") == "1")
    link.write("ROSC OFF")
    check(f"{link.tag} ROSC? off", link.query("ROSC?") == "0")
    wait_until(f"{link.tag} internal reference sent", lambda: reference_requests()[before:] == ["01", "00"])
    link.errors_empty("ROSC OFF")


def factory_correction(link):
    off = "FactoryCal=OFF" in os.environ.get("ORVIX_TEST_SYSINFO", "")
    link.write("SYST:CORR?")
    reply = link.inst.read_raw()
    check("SYST:CORR?", reply == (b"0\n" if off else b"1\n"), repr(reply))
    # One line feed only: the next reply is the next query's.
    check("after SYST:CORR?", link.query("*ESE?") == "0")
    link.errors_empty("SYST:CORR?")


def main():
    # With the factory correction switched off only its query is of interest.
    only_correction = "FactoryCal=OFF" in os.environ.get("ORVIX_TEST_SYSINFO", "")
    rm = pyvisa.ResourceManager("@py")
    socket = Link(rm, "TCPIP0::127.0.0.1::5025::SOCKET", True)
    factory_correction(socket)
    if not only_correction:
        abort_resumes_sweeping(socket)
        reference_source(socket)
    socket.close()
    if not only_correction:
        vxi = Link(rm, "TCPIP0::127.0.0.1::inst0::INSTR", False)
        reference_source(vxi)
        vxi.close()
    rm.close()


finish(main, "abort, reference source and factory correction: ok")
