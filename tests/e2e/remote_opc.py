"""*OPC? after a trigger as a test script relies on it: the stimulus, the
points or the measured parameter change, INIT1 or TRIG:SING starts a sweep,
*OPC? answers once it is in, and the very first CALC1:DATA:SDAT? after it
holds the known device at the new frequencies; so does the first query
after *WAI. On the raw socket and over VXI-11; then bus triggers counted
against the sweeps the simulator saw, and a sweep far longer than two
seconds. On both links, *OPC with *ESR? polled for its event, *OPC then
*OPC?, the status byte with errors, enables and *CLS, an *OPC forgotten by a
preset, the end of a measurement seen in the operation register, and under
the external trigger a sweep started by a pulse at the simulator's bench, a
trace given another parameter during a triggered sweep, a standard measured
and an IQ capture made during the sweep a client asked for, INIT under the
"Active Channel" scope; last, one client's wait on a sweep the other's
change starts again, and on INIT's sweep while the other measures a
standard."""
import os
import struct
import threading
import time

import numpy
import pyvisa

import scpilink
from scpilink import bench, check, finish


def read_dut(path):
    """The device file as frequencies (Hz) and {name: complex values}."""
    rows = [[float(x) for x in line.split()] for line in open(path)
            if line.strip() and not line.startswith(("!", "#"))]
    table = numpy.array(rows)
    names = ("S11", "S21", "S12", "S22")
    return table[:, 0], {n: table[:, 1 + 2 * k] + 1j * table[:, 2 + 2 * k] for k, n in enumerate(names)}


def device(dut, name, freqs):
    """The device at these frequencies: straight lines between the file's points."""
    f, cols = dut
    return numpy.interp(freqs, f, cols[name].real) + 1j * numpy.interp(freqs, f, cols[name].imag)


def sweep_setups():
    """Sweep parameter records (command 24) the simulator has received."""
    with open(os.environ["ORVIX_SIM_LOG"]) as log:
        return sum(" command=24 " in line for line in log)


class Link(scpilink.Link):
    def sdat(self):
        v = [float(x) for x in self.query("CALC1:DATA:SDAT?").split(",")]
        return numpy.array(v[0::2]) + 1j * numpy.array(v[1::2])


def compare(link, what, dut, name, start, stop, points, got):
    want = device(dut, name, numpy.linspace(start, stop, points))
    if len(got) != points:
        check(f"{link.tag} {what}", False, f"{len(got)} points, want {points}")
        return
    worst = float(numpy.max(numpy.abs(got - want)))
    check(f"{link.tag} {what}", worst < 1e-6, f"worst {worst:.3g}, first {got[:2]} want {want[:2]}")


# Each round changes something and triggers once: INIT1 under the internal
# trigger, TRIG:SING under the bus trigger.
ROUNDS = (
    (1.0e9, 3.0e9, 51, "S21", "INIT1"),
    (0.8e9, 2.2e9, 51, "S21", "INIT1"),
    (0.8e9, 2.2e9, 101, "S21", "INIT1"),
    (0.8e9, 2.2e9, 101, "S12", "INIT1"),
    (1.2e9, 3.1e9, 21, "S11", "TRIG:SING"),
    (1.2e9, 3.1e9, 21, "S22", "TRIG:SING"),
    (0.9e9, 1.6e9, 201, "S21", "TRIG:SING"),
)


def first_sweeps(link, dut):
    link.write("*CLS;:TRIG:SOUR INT;:INIT1:CONT ON;:CALC1:PAR:COUN 1")
    source = "INT"
    for k, (start, stop, points, name, trigger) in enumerate(ROUNDS, 1):
        wanted = "BUS" if trigger == "TRIG:SING" else "INT"
        if wanted != source:
            link.write(f"TRIG:SOUR {wanted};:INIT1:CONT ON")
            source = wanted
        link.write(f"SENS1:FREQ:STAR {start:.6e}")
        link.write(f"SENS1:FREQ:STOP {stop:.6e}")
        link.write(f"SENS1:SWE:POIN {points}")
        link.write(f"CALC1:PAR1:DEF {name}")
        link.write(trigger)
        reply = link.query("*OPC?")
        check(f"{link.tag} round {k} *OPC?", reply == "+1", reply)
        compare(link, f"round {k} ({trigger}) first sweep {name}", dut, name, start, stop, points, link.sdat())
    link.errors_empty("rounds")


def wait_to_continue(link, dut):
    """*WAI after the trigger holds what follows until the sweep is in: the
    next query already reads the new stimulus, with no *OPC? asked."""
    rounds = ((1.1e9, 2.9e9, 41, "S21", "INT", "INIT1"), (0.9e9, 1.9e9, 31, "S12", "BUS", "TRIG:SING"))
    for start, stop, points, name, source, trigger in rounds:
        link.write(f"TRIG:SOUR {source};:INIT1:CONT ON;:CALC1:PAR1:DEF {name}")
        link.write(f"SENS1:FREQ:STAR {start:.6e};:SENS1:FREQ:STOP {stop:.6e};:SENS1:SWE:POIN {points}")
        link.write(f"{trigger};*WAI")
        compare(link, f"{trigger};*WAI first sweep {name}", dut, name, start, stop, points, link.sdat())
    link.write("TRIG:SOUR INT;:INIT1:CONT ON")
    link.errors_empty("*WAI")


def bus_triggers_counted(link, dut):
    """Each TRIG:SING;*OPC? is one sweep, also when it follows a parameter
    change that woke the measurement thread without a trigger."""
    start, stop, points = 1.0e9, 3.0e9, 51
    link.write(f"TRIG:SOUR BUS;:INIT1:CONT ON;:SENS1:FREQ:STAR {start:.6e};:SENS1:FREQ:STOP {stop:.6e}")
    link.write(f"SENS1:SWE:POIN {points};:CALC1:PAR1:DEF S21")
    check("bus: settle", link.query("TRIG:SING;*OPC?") == "+1")
    pairs = 40
    before = sweep_setups()
    for k in range(pairs):
        name = ("S11", "S21")[k % 2]  # both of source 1: one sweep set-up each
        reply = link.query(f"CALC1:PAR1:DEF {name};:TRIG:SING;*OPC?")
        check(f"bus pair {k} *OPC?", reply == "+1", reply)
        compare(link, f"bus pair {k} {name}", dut, name, start, stop, points, link.sdat())
    seen = sweep_setups() - before
    check("bus: one sweep per TRIG:SING;*OPC?", seen == pairs, f"{seen} sweeps for {pairs} pairs")
    link.errors_empty("bus triggers")


def long_sweeps(link, dut):
    """20001 points at 5 kHz take four seconds: *OPC? waits them out."""
    start, stop, points = 1.0e9, 3.0e9, 20001
    link.inst.timeout = 120000
    for source, trigger in (("INT", "INIT1"), ("BUS", "TRIG:SING")):
        link.write(f"TRIG:SOUR {source};:INIT1:CONT ON;:CALC1:PAR1:DEF S21;:SENS1:BWID 5000")
        link.write(f"SENS1:FREQ:STAR {start:.6e};:SENS1:FREQ:STOP {stop:.6e};:SENS1:SWE:POIN {points}")
        link.write(trigger)
        t0 = time.monotonic()
        reply = link.query("*OPC?")
        took = time.monotonic() - t0
        check(f"long sweep ({trigger}) *OPC?", reply == "+1", reply)
        check(f"long sweep ({trigger}) longer than 2 s", took > 2.0, f"{took:.2f} s")
        compare(link, f"long sweep ({trigger})", dut, "S21", start, stop, points, link.sdat())
    link.write("TRIG:SOUR INT;:SENS1:BWID 70000;:SENS1:SWE:POIN 201;:INIT1:CONT ON")
    link.inst.timeout = 20000
    link.errors_empty("long sweeps")


# Bits of the event register and of the status byte.
ESR_OPC, ESR_COMMAND_ERROR = 0x01, 0x20
STB_ERROR_QUEUE, STB_MESSAGE, STB_EVENT_SUMMARY, STB_OPERATION = 0x04, 0x10, 0x20, 0x80
# The operation register's measuring bit.
OPER_MEASURING = 0x10
# The longest a long sweep may take on a loaded machine.
LONG_SWEEP_BOUND_S = 120.0


def start_sweep(link, command):
    """Sends command (INIT1, TRIG:SING) and waits until the sweep it asks for
    is set up, that is under way. Returns the count of set-ups before it."""
    before = sweep_setups()
    link.write(command)
    end = time.monotonic() + LONG_SWEEP_BOUND_S
    while sweep_setups() == before and time.monotonic() < end:
        time.sleep(0.01)  # a poll's pace: the sweep is under way once set up
    return before


def status_byte(link):
    """*STB? as "0x%02X,(%d)": both forms must agree."""
    reply = link.query("*STB?")
    hexa, _, dec = reply.partition(",")
    value = int(hexa, 16)
    check(f"{link.tag} *STB? {reply!r}", dec == f"({value})" and hexa == f"0x{value:02X}", reply)
    return value


def fdat(link):
    return [float(x) for x in link.query("CALC1:DATA:FDAT?").split(",")]


def operation_complete_event(link, dut):
    """TRIG:SING, *OPC, then *ESR? polled until its operation-complete bit:
    the data read then are the sweep's, the same a fresh sweep gives, at the
    stimulus set just before. *OPC followed by *OPC? waits for the sweep
    too (*OPC once set the flag itself and *OPC? answered at once on the
    old data)."""
    points = 20001
    link.inst.timeout = 120000
    link.write("*CLS;*ESE 0;*SRE 0;:TRIG:SOUR BUS;:INIT1:CONT ON;:CALC1:PAR1:DEF S21;:SENS1:BWID 5000")
    link.write(f"SENS1:SWE:POIN {points}")
    for k, (start, stop) in enumerate(((1.1e9, 2.9e9), (1.3e9, 2.6e9))):
        link.write(f"SENS1:FREQ:STAR {start:.6e};:SENS1:FREQ:STOP {stop:.6e}")
        # In two messages, then in one: *OPC takes no header path.
        if k == 0:
            link.write("TRIG:SING")
            link.write("*OPC")
        else:
            link.write("TRIG:SING;*OPC")
        events, polls = 0, 0
        end = time.monotonic() + LONG_SWEEP_BOUND_S
        while not events & ESR_OPC and time.monotonic() < end:
            events |= int(link.query("*ESR?"))
            polls += 1
            time.sleep(0.02)  # a poll's pace, not a wait for the sweep
        check(f"{link.tag} sweep {k}: *ESR? shows the operation complete", events == ESR_OPC,
              f"{events} after {polls} polls")
        compare(link, f"sweep {k} after *ESR? bit 0", dut, "S21", start, stop, points, link.sdat())
        once = fdat(link)
        check(f"{link.tag} sweep {k}: a fresh sweep", link.query("TRIG:SING;*OPC?") == "+1")
        check(f"{link.tag} sweep {k}: FDAT? equals the fresh sweep's", once == fdat(link),
              f"{len(once)} values")
    # *OPC, then *OPC?: the query waits for the sweep begun before them.
    start, stop = 0.9e9, 2.1e9
    link.write(f"SENS1:FREQ:STAR {start:.6e};:SENS1:FREQ:STOP {stop:.6e}")
    link.write("TRIG:SING")
    link.write("*OPC")
    check(f"{link.tag} *OPC then *OPC?", link.query("*OPC?") == "+1")
    compare(link, "*OPC then *OPC? reads the new sweep", dut, "S21", start, stop, points, link.sdat())
    check(f"{link.tag} *OPC's event after the sweep", int(link.query("*ESR?")) == ESR_OPC)
    link.write("TRIG:SOUR INT;:SENS1:BWID 70000;:SENS1:SWE:POIN 201;:INIT1:CONT ON")
    link.inst.timeout = 20000
    link.errors_empty("*OPC and *ESR?")


def measurement_end_event(link, dut):
    """With only the negative transition of the measuring bit latched and
    enabled, the status byte's operation summary shows when a triggered
    sweep has ended: STAT:OPER? then answers the bit once, and the data are
    the sweep's (STAT:OPER? once answered +16 whatever the instrument did)."""
    points = 20001
    link.inst.timeout = 120000
    link.write("*CLS;*ESE 0;*SRE 0;:TRIG:SOUR BUS;:INIT1:CONT ON;:CALC1:PAR1:DEF S21;:SENS1:BWID 5000")
    link.write(f"SENS1:SWE:POIN {points};:STAT:OPER:PTR 0;NTR {OPER_MEASURING};ENAB {OPER_MEASURING}")
    # No other register's masks are these (STAT:QUES:ENAB 0 once cleared the enable).
    link.write("STAT:QUES:ENAB 0")
    reply = link.query("SYST:ERR?")
    check(f"{link.tag} STAT:QUES:ENAB undefined", reply.startswith("-113,"), reply)
    reply = link.query("STAT:OPER:ENAB?;PTR?;NTR?")
    check(f"{link.tag} the operation masks kept", reply == f"+{OPER_MEASURING};+0;+{OPER_MEASURING}", reply)
    check(f"{link.tag} settle", link.query("TRIG:SING;*OPC?") == "+1")
    link.write("*CLS")
    check(f"{link.tag} STAT:OPER? held", link.query("STAT:OPER?") == "+0")
    start, stop = 1.2e9, 2.7e9
    link.write(f"SENS1:FREQ:STAR {start:.6e};:SENS1:FREQ:STOP {stop:.6e}")
    link.write("TRIG:SING")
    stb, polls = 0, 0
    end = time.monotonic() + LONG_SWEEP_BOUND_S
    while not stb & STB_OPERATION and time.monotonic() < end:
        stb = status_byte(link)
        polls += 1
        time.sleep(0.02)  # a poll's pace, not a wait for the sweep
    check(f"{link.tag} the operation summary after the sweep", stb & STB_OPERATION, f"{stb} after {polls} polls")
    check(f"{link.tag} STAT:OPER? the measurement ended", link.query("STAT:OPER?") == f"+{OPER_MEASURING}")
    check(f"{link.tag} STAT:OPER? read clears it", link.query("STAT:OPER?") == "+0")
    compare(link, "after the measurement's end", dut, "S21", start, stop, points, link.sdat())
    # By the time a sweep's operation is complete its measurement has ended
    # (a change of the points under the bus trigger measures nothing).
    link.write("SENS1:SWE:POIN 201")
    check(f"{link.tag} short sweep", link.query("TRIG:SING;*OPC?") == "+1")
    check(f"{link.tag} STAT:OPER? once *OPC? answered", link.query("STAT:OPER?") == f"+{OPER_MEASURING}")
    link.write("STAT:OPER:PTR 32767;NTR 0;ENAB 0;:TRIG:SOUR INT;:SENS1:BWID 70000;:SENS1:SWE:POIN 201")
    link.write("INIT1:CONT ON")
    link.inst.timeout = 20000
    link.errors_empty("operation register")


def log_lines():
    """How many requests the simulator's log holds."""
    with open(os.environ["ORVIX_SIM_LOG"]) as log:
        return sum(1 for _ in log)


def armed_at(start, stop, since=0):
    """The simulator's last sweep set-up came under the external trigger
    (after its trigger settings, both among the requests from line `since`
    of its log on) with this stimulus, in MHz in the record."""
    with open(os.environ["ORVIX_SIM_LOG"]) as log:
        lines = log.readlines()[since:]
    setups = [k for k, line in enumerate(lines) if " command=24 " in line]
    external = [k for k, line in enumerate(lines) if " command=48 value=1 " in line]
    if not setups or not external or setups[-1] < external[-1]:
        return False
    data = lines[setups[-1]]
    return all(struct.pack("<d", hz / 1e6).hex() in data for hz in (start, stop))


def external_trigger(link, dut):
    """Under the external trigger each sweep waits for a pulse on the
    instrument's trigger input (the simulator's bench): TRIG:SING;*OPC?
    answers once a pulse has started the sweep set up with the stimulus
    given before, and its data are that sweep's; with no pulse the wait runs
    out ("+0", -200 "Operation not complete") having swept nothing, and after
    a switch back to the internal trigger its first sweep serves it."""
    start, stop, points = 1.25e9, 2.75e9, 51
    link.write(f"*CLS;:TRIG:SOUR EXT;:INIT1:CONT ON;:CALC1:PAR1:DEF S21;:SENS1:SWE:POIN {points}")
    link.write(f"SENS1:FREQ:STAR {start:.6e};:SENS1:FREQ:STOP {stop:.6e}")
    end = time.monotonic() + 60.0
    while not armed_at(start, stop) and time.monotonic() < end:
        time.sleep(0.01)  # a poll's pace
    check(f"{link.tag} external: the sweep waits for its pulse", armed_at(start, stop))
    link.write("TRIG:SING")
    check(f"{link.tag} external: TRIG:SING taken", link.query("SYST:ERR?") == '+0,"No error"')
    bench("trigger")
    check(f"{link.tag} external: *OPC? after the pulse", link.query("*OPC?") == "+1")
    compare(link, "external: the pulse's sweep", dut, "S21", start, stop, points, link.sdat())
    reads = sum(" command=25 " in line for line in open(os.environ["ORVIX_SIM_LOG"]))
    link.write("TRIG:SING")
    reply = link.query("*OPC?")
    check(f"{link.tag} external: *OPC? without a pulse", reply == "+0", reply)
    reply = link.query("SYST:ERR?")
    check(f"{link.tag} external: the wait ran out", reply.startswith("-200,") and "not complete" in reply, reply)
    reads = sum(" command=25 " in line for line in open(os.environ["ORVIX_SIM_LOG"])) - reads
    check(f"{link.tag} external: nothing swept without a pulse", reads == 0, f"{reads} reads")
    # The trigger still waits: back under the internal trigger its next sweep
    # serves it (*OPC? once answered "+0" there until the next INIT).
    link.write("TRIG:SING")
    link.write("TRIG:SOUR INT")
    reply = link.query("*OPC?")
    check(f"{link.tag} external: *OPC? back under the internal trigger", reply == "+1", reply)
    link.errors_empty("external trigger")


def parameter_during_triggered_sweep(link, dut):
    """Under the bus and the external trigger a trace given a parameter of
    another source port while the triggered sweep runs (S11, then S12): that
    sweep serves no trigger, the channel sweeps again (under the external
    trigger on the next pulse), and *OPC? answers once the trace shows S12
    (it once answered "+1" with the trace showing the S11 points)."""
    start, stop, points = 1.1e9, 2.9e9, 20001
    link.inst.timeout = 120000
    for source in ("BUS", "EXT"):
        # The settings first and the source last: the sweep armed under the
        # external trigger is one of S11 on them.
        link.write(f"*CLS;:TRIG:SOUR BUS;:INIT1:CONT ON;:CALC1:PAR1:DEF S11;:SENS1:BWID 5000")
        link.write(f"SENS1:FREQ:STAR {start:.6e};:SENS1:FREQ:STOP {stop:.6e};:SENS1:SWE:POIN {points}")
        check(f"{link.tag} {source}: settle", link.query("TRIG:SING;*OPC?") == "+1")
        end = time.monotonic() + LONG_SWEEP_BOUND_S
        if source == "BUS":
            before = start_sweep(link, "TRIG:SING")
        else:
            since = log_lines()
            link.write("TRIG:SOUR EXT")
            while not armed_at(start, stop, since) and time.monotonic() < end:
                time.sleep(0.01)  # a poll's pace
            before = sweep_setups() - 1
            link.write("TRIG:SING")
            bench("trigger")  # the sweep runs while the analyzer polls for its end
        link.write("CALC1:PAR1:DEF S12")
        if source == "EXT":
            # The sweep of S12 waits for a pulse of its own.
            while sweep_setups() < before + 2 and time.monotonic() < end:
                time.sleep(0.01)  # a poll's pace
            bench("trigger")
        reply = link.query("*OPC?")
        check(f"{link.tag} {source}: *OPC? after S12 mid-sweep", reply == "+1", reply)
        # Under the external trigger the next sweep is armed once one ends.
        setups = sweep_setups() - before
        check(f"{link.tag} {source}: swept again", setups == 2 or (source == "EXT" and setups == 3), f"{setups} set-ups")
        compare(link, f"{source}: S12 given mid-sweep", dut, "S12", start, stop, points, link.sdat())
    link.write("TRIG:SOUR INT;:SENS1:BWID 70000;:SENS1:SWE:POIN 201;:CALC1:PAR1:DEF S21;:INIT1:CONT ON")
    link.inst.timeout = 20000
    link.errors_empty("parameter during a triggered sweep")


def standard_beside_sweep(link, dut):
    """A standard measured while the sweep a client asked for runs (INIT1
    under the internal trigger, TRIG:SING under the bus trigger, then
    SENS1:CORR:COLL:OPEN 1): *OPC? answers once both are in, and the trace
    holds the asked sweep at the stimulus given before it (under the internal
    trigger the standard's end once answered "+1" with INIT's sweep still to
    come)."""
    start, stop, points = 1.2e9, 2.8e9, 20001
    link.inst.timeout = 120000
    for source, trigger in (("INT", "INIT1"), ("BUS", "TRIG:SING")):
        link.write(f"*CLS;:TRIG:SOUR {source};:INIT1:CONT ON;:CALC1:PAR1:DEF S21;:SENS1:BWID 5000")
        link.write(f"SENS1:SWE:POIN {points};:SENS1:CORR:COLL:METH:SOLT1 1")
        settle = "INIT1:CONT OFF;*OPC?" if source == "INT" else "TRIG:SING;*OPC?"
        check(f"{link.tag} {trigger}: settle", link.query(settle) == "+1")
        link.write(f"SENS1:FREQ:STAR {start:.6e};:SENS1:FREQ:STOP {stop:.6e}")
        start_sweep(link, trigger)
        link.write("SENS1:CORR:COLL:OPEN 1")
        reply = link.query("*OPC?")
        check(f"{link.tag} {trigger} and a standard: *OPC?", reply == "+1", reply)
        compare(link, f"{trigger} and a standard: the asked sweep", dut, "S21", start, stop, points, link.sdat())
        link.errors_empty(f"{trigger} and a standard")
    link.write("SENS1:CORR:COLL:CLE;:TRIG:SOUR INT;:SENS1:BWID 70000;:SENS1:SWE:POIN 201;:INIT1:CONT ON")
    link.query("*OPC?")
    link.inst.timeout = 20000


def capture_beside_sweep(link, dut):
    """An IQ capture started while INIT1's sweep runs (CALC1:SWIT:MEAS):
    *OPC? answers once both are in, and the trace holds INIT's sweep at the
    stimulus given before it (the capture's end once answered "+1" with
    INIT's sweep still to come)."""
    start, stop, points = 1.15e9, 2.85e9, 20001
    link.inst.timeout = 120000
    link.write(f"*CLS;:TRIG:SOUR INT;:CALC1:PAR1:DEF S21;:SENS1:BWID 5000;:SENS1:SWE:POIN {points}")
    check(f"{link.tag} capture beside INIT1: held", link.query("INIT1:CONT OFF;*OPC?") == "+1")
    link.write(f"SENS1:FREQ:STAR {start:.6e};:SENS1:FREQ:STOP {stop:.6e}")
    start_sweep(link, "INIT1")
    link.write("CALC1:SWIT:POIN:DATA 7;:CALC1:SWIT:FREQ:DATA 1.5E9;:CALC1:SWIT:MEAS")
    reply = link.query("*OPC?")
    check(f"{link.tag} INIT1 and a capture: *OPC?", reply == "+1", reply)
    compare(link, "INIT1 and a capture: INIT's sweep", dut, "S21", start, stop, points, link.sdat())
    link.write("SENS1:BWID 70000;:SENS1:SWE:POIN 201;:INIT1:CONT ON")
    link.query("*OPC?")
    link.inst.timeout = 20000
    link.errors_empty("capture beside INIT")


def held_init_resumed(link, dut):
    """INIT1 arms the held channel, and INIT1:CONT ON or ABOR turns it
    continuous before or after that sweep began: *OPC? answers once a sweep
    begun after them is in (it once waited out and stayed "+0" until the next
    INIT), in one message and in separate ones. INIT1:CONT OFF withdraws
    the armed sweep, and the operation is complete. Under the bus trigger
    the armed channel sweeps for its trigger."""
    rounds = ((1.05e9, 2.95e9, 41, "INIT1:CONT ON", True), (0.95e9, 2.05e9, 61, "ABOR", True),
              (1.15e9, 2.65e9, 31, "INIT1:CONT ON", False), (1.25e9, 2.85e9, 51, "ABOR", False))
    link.write("*CLS;:TRIG:SOUR INT;:INIT1:CONT ON;:CALC1:PAR1:DEF S21")
    for start, stop, points, resume, one_message in rounds:
        what = f"INIT1 then {resume}{' in one message' if one_message else ''}"
        link.write(f"SENS1:FREQ:STAR {start:.6e};:SENS1:FREQ:STOP {stop:.6e};:SENS1:SWE:POIN {points}")
        if one_message:
            reply = link.query(f"INIT1:CONT OFF;:INIT1;:{resume};*OPC?")
        else:
            link.write("INIT1:CONT OFF")
            link.write("INIT1")
            link.write(resume)
            reply = link.query("*OPC?")
        check(f"{link.tag} {what}: *OPC?", reply == "+1", reply)
        compare(link, f"{what}: first sweep", dut, "S21", start, stop, points, link.sdat())
        check(f"{link.tag} {what}: continuous", link.query("INIT1:CONT?") == "1")
        check(f"{link.tag} {what}: *OPC? again", link.query("*OPC?") == "+1")
        link.errors_empty(what)
    # A hold withdraws the armed sweep: nothing is left to wait for, then or
    # after the channel sweeps again.
    check(f"{link.tag} INIT1 then held: *OPC?", link.query("INIT1:CONT OFF;:INIT1;:INIT1:CONT OFF;*OPC?") == "+1")
    check(f"{link.tag} INIT1 then held, continuous again", link.query("INIT1:CONT ON;*OPC?") == "+1")
    link.write("TRIG:SOUR BUS;:INIT1:CONT OFF;:INIT1")
    check(f"{link.tag} bus: the armed channel's trigger", link.query("TRIG:SING;*OPC?") == "+1")
    link.write("TRIG:SOUR INT;:INIT1:CONT ON")
    link.errors_empty("held INIT resumed")


def active_channel_scope(link, dut):
    """Under the "Active Channel" scope the internal trigger sweeps channel 1
    alone: INIT2 arms channel 2 but is a trigger ignored (-211), *OPC? waits
    for no sweep of it, and a later INIT1;*OPC? answers once channel 1's
    sweep is in (the armed channel 2 once held it to its time-out)."""
    start, stop, points = 1.15e9, 2.85e9, 51
    link.write('*CLS;:DISP:SPL "D12";:TRIG:SOUR INT;:INIT1:CONT OFF;:INIT2:CONT OFF')
    link.write("DISP:WIND1:ACT;:TRIG:SCOP ACT;:CALC1:PAR1:DEF S21;:SENS1:SWE:POIN 51")
    check(f"{link.tag} scope: held", link.query("*OPC?") == "+1")
    link.write("INIT2")
    reply = link.query("SYST:ERR?")
    check(f"{link.tag} scope: INIT2 outside it", reply.startswith("-211,"), reply)
    check(f"{link.tag} scope: *OPC? after INIT2", link.query("*OPC?") == "+1")
    link.write(f"SENS1:FREQ:STAR {start:.6e};:SENS1:FREQ:STOP {stop:.6e}")
    check(f"{link.tag} scope: INIT1;*OPC?", link.query("INIT1;*OPC?") == "+1")
    compare(link, "scope: INIT1 beside an armed channel 2", dut, "S21", start, stop, points, link.sdat())
    link.write('TRIG:SCOP ALL;:INIT1:CONT ON;:INIT2:CONT ON;:DISP:SPL "D1"')
    check(f"{link.tag} scope: back", link.query("*OPC?") == "+1")
    link.errors_empty("active channel scope")


def change_during_wait(waiter, changer, dut):
    """One client waits on *OPC? for a triggered sweep of 20001 points (INIT1
    under the internal trigger, TRIG:SING under the bus trigger) while the
    other changes the start in the middle of it: the sweep starts again, and
    the wait ends after that one, whose data hold the new start."""
    start, stop, points = 1.5e9, 3.0e9, 20001
    for link in (waiter, changer):
        link.inst.timeout = 120000
    for source, trigger in (("BUS", "TRIG:SING"), ("INT", "INIT1")):
        waiter.write(f"*CLS;:TRIG:SOUR {source};:INIT1:CONT ON;:CALC1:PAR1:DEF S21;:SENS1:BWID 5000")
        waiter.write(f"SENS1:FREQ:STAR 1e9;:SENS1:FREQ:STOP {stop:.6e};:SENS1:SWE:POIN {points}")
        check(f"{waiter.tag} {trigger}: settle", waiter.query(f"{trigger};*OPC?") == "+1")
        before = sweep_setups()
        done = {}

        def wait():
            waiter.write(trigger)
            done["opc"] = waiter.query("*OPC?")

        worker = threading.Thread(target=wait)
        worker.start()
        end = time.monotonic() + LONG_SWEEP_BOUND_S
        while sweep_setups() == before and time.monotonic() < end:
            time.sleep(0.01)  # a poll's pace: the triggered sweep is under way once set up
        changer.write(f"SENS1:FREQ:STAR {start:.6e}")
        changed = sweep_setups()
        worker.join()
        check(f"{waiter.tag} {trigger}, {changer.tag} changes: *OPC?", done.get("opc") == "+1", repr(done))
        check(f"{waiter.tag} {trigger}: the sweep started again", sweep_setups() > changed,
              f"{sweep_setups() - before} set-ups")
        compare(waiter, f"{trigger} changed by {changer.tag} mid-sweep", dut, "S21", start, stop, points, waiter.sdat())
        changer.errors_empty(f"{trigger} change mid-sweep")
    waiter.write("TRIG:SOUR INT;:SENS1:BWID 70000;:SENS1:SWE:POIN 201;:INIT1:CONT ON")
    waiter.query("*OPC?")
    for link in (waiter, changer):
        link.inst.timeout = 20000
    waiter.errors_empty("change mid-sweep")


def standard_from_other_link(waiter, other, dut):
    """One client's INIT1 and *OPC? while the other measures a standard
    during that sweep (SENS1:CORR:COLL:OPEN 1 with its own *OPC?): both
    answer once the standard and INIT's sweep are in, and the waiter's trace
    holds that sweep at the stimulus given before it."""
    start, stop, points = 1.3e9, 2.7e9, 20001
    for link in (waiter, other):
        link.inst.timeout = 120000
    waiter.write(f"*CLS;:TRIG:SOUR INT;:CALC1:PAR1:DEF S21;:SENS1:BWID 5000;:SENS1:SWE:POIN {points}")
    waiter.write("SENS1:CORR:COLL:METH:SOLT1 1")
    check(f"{waiter.tag} standard beside INIT: held", waiter.query("INIT1:CONT OFF;*OPC?") == "+1")
    waiter.write(f"SENS1:FREQ:STAR {start:.6e};:SENS1:FREQ:STOP {stop:.6e}")
    start_sweep(waiter, "INIT1")
    other.write("SENS1:CORR:COLL:OPEN 1")
    done = {}
    worker = threading.Thread(target=lambda: done.setdefault("opc", other.query("*OPC?")))
    worker.start()
    reply = waiter.query("*OPC?")
    worker.join()
    check(f"{waiter.tag} INIT1, {other.tag} a standard: *OPC?", reply == "+1", reply)
    check(f"{other.tag} the standard beside INIT1: *OPC?", done.get("opc") == "+1", repr(done))
    compare(waiter, f"INIT1 beside {other.tag}'s standard", dut, "S21", start, stop, points, waiter.sdat())
    waiter.write("SENS1:CORR:COLL:CLE;:SENS1:BWID 70000;:SENS1:SWE:POIN 201;:INIT1:CONT ON")
    waiter.query("*OPC?")
    for link in (waiter, other):
        link.inst.timeout = 20000
        link.errors_empty("standard from the other link")


def error_status(link):
    """A bad command sets the command-error event; the status byte shows the
    error queue, and the event summary once the event is enabled; *CLS
    clears both. Over VXI-11 device_readstb answers the same byte, with the
    message-available bit while a reply waits to be read."""
    link.write("*CLS;*ESE 0;*SRE 0")
    check(f"{link.tag} status byte after *CLS", status_byte(link) == 0)
    link.write("FOO:BAR")
    check(f"{link.tag} status byte with an error queued", status_byte(link) == STB_ERROR_QUEUE)
    link.write("*ESE 32")
    check(f"{link.tag} status byte with the event enabled", status_byte(link) == STB_ERROR_QUEUE | STB_EVENT_SUMMARY)
    if link.tag == "vxi11":
        stb = link.inst.read_stb()
        check("vxi11 device_readstb as *STB?", stb == STB_ERROR_QUEUE | STB_EVENT_SUMMARY, str(stb))
        link.write("*IDN?")
        end = time.monotonic() + 30.0
        while not (stb := link.inst.read_stb()) & STB_MESSAGE and time.monotonic() < end:
            pass
        check("vxi11 device_readstb: the reply waits", stb & STB_MESSAGE, str(stb))
        check("vxi11 the reply read", link.inst.read().strip().endswith("V1.1.3.15"))
        stb = link.inst.read_stb()
        check("vxi11 device_readstb: the reply read", not stb & STB_MESSAGE, str(stb))
    check(f"{link.tag} *ESR? shows the command error", int(link.query("*ESR?")) == ESR_COMMAND_ERROR)
    check(f"{link.tag} *ESR? read clears it", status_byte(link) == STB_ERROR_QUEUE)
    link.write("FOO:BAR")
    link.write("*CLS")
    check(f"{link.tag} status byte after *CLS", status_byte(link) == 0)
    check(f"{link.tag} *ESR? after *CLS", link.query("*ESR?") == "0")
    check(f"{link.tag} *ESE? kept by *CLS", link.query("*ESE?") == "32")
    link.write("*ESE 0")
    link.errors_empty("status")


def preset_forgets_opc(link):
    """*OPC given for a triggered sweep, then a preset (*RST, SYST:PRES)
    before the sweep is in: the preset forgets it, so *ESR? shows no
    operation complete once the preset is done (SYST:PRES once set the
    event); an *OPC after the preset sets it as ever."""
    link.inst.timeout = 120000
    for preset in ("*RST", "SYST:PRES"):
        link.write("*CLS;*ESE 0;:TRIG:SOUR BUS;:INIT1:CONT ON;:SENS1:BWID 5000;:SENS1:SWE:POIN 20001")
        check(f"{link.tag} {preset}: settle", link.query("TRIG:SING;*OPC?") == "+1")
        link.write("*CLS")
        link.write("TRIG:SING;*OPC")
        link.write(preset)
        check(f"{link.tag} {preset}: *OPC? after it", link.query("*OPC?") == "+1")
        reply = link.query("*ESR?")
        check(f"{link.tag} {preset} forgets the *OPC before it", reply == "0", reply)
        link.write(f"{preset};*OPC")
        check(f"{link.tag} {preset};*OPC: *OPC?", link.query("*OPC?") == "+1")
        reply = link.query("*ESR?")
        check(f"{link.tag} {preset};*OPC sets the event", reply == str(ESR_OPC), reply)
    link.write("TRIG:SOUR INT;:INIT1:CONT ON")
    link.inst.timeout = 20000
    link.errors_empty("preset and *OPC")


def main():
    dut = read_dut(os.environ["ORVIX_TEST_DUT"])
    rm = pyvisa.ResourceManager("@py")
    socket = Link(rm, "TCPIP0::127.0.0.1::5025::SOCKET", True)
    first_sweeps(socket, dut)
    wait_to_continue(socket, dut)
    bus_triggers_counted(socket, dut)
    long_sweeps(socket, dut)
    operation_complete_event(socket, dut)
    measurement_end_event(socket, dut)
    external_trigger(socket, dut)
    parameter_during_triggered_sweep(socket, dut)
    standard_beside_sweep(socket, dut)
    capture_beside_sweep(socket, dut)
    held_init_resumed(socket, dut)
    active_channel_scope(socket, dut)
    error_status(socket)
    preset_forgets_opc(socket)
    socket.close()
    vxi = Link(rm, "TCPIP0::127.0.0.1::inst0::INSTR", False)
    first_sweeps(vxi, dut)
    wait_to_continue(vxi, dut)
    operation_complete_event(vxi, dut)
    measurement_end_event(vxi, dut)
    external_trigger(vxi, dut)
    parameter_during_triggered_sweep(vxi, dut)
    standard_beside_sweep(vxi, dut)
    capture_beside_sweep(vxi, dut)
    held_init_resumed(vxi, dut)
    active_channel_scope(vxi, dut)
    error_status(vxi)
    preset_forgets_opc(vxi)
    # Two clients at once: one waits, the other changes the sweep.
    socket = Link(rm, "TCPIP0::127.0.0.1::5025::SOCKET", True)
    change_during_wait(socket, vxi, dut)
    change_during_wait(vxi, socket, dut)
    standard_from_other_link(socket, vxi, dut)
    socket.close()
    vxi.close()
    rm.close()


finish(main, "first sweeps after changes and *OPC? waits: ok")
