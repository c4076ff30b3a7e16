"""The analyzer's resident memory under its largest configuration and after
it: every channel of the capacity shown, each with every trace at the most
points, swept once; then the configuration shrunk again (a preset, and the
point count lowered). What the largest configuration took is given back when
it shrinks: the resident memory after a preset stays near what it was
before the largest configuration, and fewer points give the pages of the
points beyond back. An analyzer built with a sanitizer is not measured (exit
status 77, a skipped test): the sanitizer's allocator keeps what the program
frees, and its shadow of it, resident.
  ORVIX_BOUND_CHANNELS, ORVIX_BOUND_TRACES, ORVIX_BOUND_POINTS  the capacity
                                                               (default 16, 16, 1601)
  ORVIX_BOUND_SLACK_MB  how far above the start the preset may stay (default 15)
  ORVIX_BOUND_FEWER_MB  what 11 points at least give back (default 16)"""
import os
import pathlib
import re
import subprocess
import sys

import pyvisa

from scpilink import check, finish, open_socket

CHANNELS = int(os.environ.get("ORVIX_BOUND_CHANNELS", "16"))
TRACES = int(os.environ.get("ORVIX_BOUND_TRACES", "16"))
POINTS = int(os.environ.get("ORVIX_BOUND_POINTS", "1601"))
SLACK_KB = int(os.environ.get("ORVIX_BOUND_SLACK_MB", "15")) * 1024
FEWER_KB = int(os.environ.get("ORVIX_BOUND_FEWER_MB", "16")) * 1024
# The channel layout that shows that many channels.
LAYOUT = {1: "D1", 2: "D12", 4: "D12_34", 9: "D123_456_789", 12: "D1234_9ABC", 16: "D1234__CDEF"}[CHANNELS]
PARAMETERS = [f"S{i}{j}" for i in range(1, 5) for j in range(1, 5)]


def analyzer_pid():
    out = subprocess.run(["ss", "-ltnpH", "sport = :5025"], capture_output=True, text=True).stdout
    return int(re.search(r"pid=(\d+),", out).group(1))


# A skipped test, for CTest (SKIP_RETURN_CODE).
SKIPPED = 77


def sanitizer_runtime(pid):
    """The sanitizer runtime the analyzer runs with (its shared library), or None."""
    found = re.search(r"/(lib(?:a|t|m|l|hwa)san)\.so", pathlib.Path(f"/proc/{pid}/maps").read_text())
    return found.group(1) if found else None


def resident_kb(pid):
    for line in pathlib.Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    raise RuntimeError("no VmRSS")


def sweep_all(inst, channels):
    for ch in range(1, channels + 1):
        inst.write(f"INIT{ch}")
        check(f"*OPC? after INIT{ch}", inst.query("*OPC?").strip() == "+1")


def largest(inst):
    inst.write(f'DISP:SPL "{LAYOUT}"')
    for ch in range(1, CHANNELS + 1):
        text = f"SENS{ch}:SWE:POIN {POINTS};:CALC{ch}:PAR:COUN {TRACES}"
        for t in range(1, TRACES + 1):
            text += f";:CALC{ch}:PAR{t}:DEF {PARAMETERS[(t - 1) % len(PARAMETERS)]}"
        inst.write(text)
        # Memory traces and smoothing touch the arrays a plain sweep leaves alone.
        inst.write(f"CALC{ch}:SMO ON")
    check("*OPC? after the set-up", inst.query("*OPC?").strip() == "+1")
    sweep_all(inst, CHANNELS)
    for ch in range(1, CHANNELS + 1):
        for t in range(1, TRACES + 1):
            inst.write(f"CALC{ch}:PAR{t}:SEL;:CALC{ch}:MATH:MEM")
        values = inst.query(f"CALC{ch}:DATA:FDAT?").split(",")
        check(f"channel {ch}: {POINTS} points", len(values) == 2 * POINTS, str(len(values)))
    sweep_all(inst, CHANNELS)
    err = inst.query("SYST:ERR?").strip()
    check("the largest configuration taken", err == '+0,"No error"', err)


def main():
    pid = analyzer_pid()
    rm = pyvisa.ResourceManager("@py")
    inst = open_socket(rm)
    inst.write("SYST:PRES")
    sweep_all(inst, 1)
    start = resident_kb(pid)
    largest(inst)
    big = resident_kb(pid)
    inst.write("SYST:PRES")
    sweep_all(inst, 1)
    preset = resident_kb(pid)
    # The points lowered with the traces kept.
    largest(inst)
    again = resident_kb(pid)
    for ch in range(1, CHANNELS + 1):
        inst.write(f"SENS{ch}:SWE:POIN 11")
    sweep_all(inst, CHANNELS)
    fewer = resident_kb(pid)
    inst.write("SYST:PRES")
    sweep_all(inst, 1)
    last = resident_kb(pid)
    inst.close()
    rm.close()
    print(f"{CHANNELS} channels x {TRACES} traces x {POINTS} points, resident MB: start {start / 1024:.1f}, "
          f"largest {big / 1024:.1f}, after a preset {preset / 1024:.1f}, largest again {again / 1024:.1f}, "
          f"11 points {fewer / 1024:.1f}, after a preset {last / 1024:.1f}")
    check("the largest configuration costs memory", big > start, f"{start} -> {big} kB")
    check("a preset gives the largest configuration's memory back", preset < start + SLACK_KB,
          f"{start} -> {big} -> {preset} kB")
    check("fewer points give memory back", fewer < again - FEWER_KB, f"{again} -> {fewer} kB")
    check("a second preset as well", last < start + SLACK_KB, f"{start} -> {again} -> {last} kB")


if __name__ == "__main__":
    runtime = sanitizer_runtime(analyzer_pid())
    if runtime:
        print(f"skipped: the analyzer runs with {runtime}, whose allocator keeps freed memory resident")
        sys.exit(SKIPPED)
    finish(main, "the largest configuration's memory given back")
