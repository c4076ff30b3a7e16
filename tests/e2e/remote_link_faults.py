"""The instrument stops answering under a running analyzer and answers again
(the simulator's bench "link" lines), with the link's transfer wait cut to
a second (ORVIX_USB_TIMEOUT_MS) so that the failures come soon:
- in a bus-triggered sweep: *OPC? still answers, +0 with -200 "Operation
  not complete" queued;
- in a calibration standard: *OPC? answers, -200 "Standard not measured" is
  queued and the standard is left out of the calibration (its save queues
  -200 "Standard missing");
- while it is lost, over the raw socket and VXI-11: a state store is
  written and complete at once; a recall is carried out between two
  reconnect attempts or says why not (the instrument not connected, or the
  measurement busy), never that the file is bad; a triggered sweep's *OPC?
  answers +0 with -200 "Operation not complete" queued;
- in an IQ capture: *OPC? answers, -200 "Capture not measured" is queued and
  the data query answers the levels of the capture before; so when the
  instrument answers with bytes of no meaning (a capture status neither
  "not ready" nor "ready");
- once the instrument answers again the analyzer reconnects by itself: the
  sweeps complete and read what they read before, the external reference
  chosen before goes to the instrument again (which may have started afresh),
  the standard measured again completes the calibration, and the state
  stored while it was lost is recalled;
- an RF output switched off before the instrument was lost is switched off
  again once it answers (it may have started afresh, its output on)."""
import os
import time

import pyvisa

from scpilink import bench, check, error, finish, no_error, one_channel, standard, step

START, STOP, POINTS = 1e9, 3e9, 51
# Longer than the analyzer needs to reconnect: the reset and connect pauses
# and a few failed transfer waits of a second.
RECONNECT_LIMIT_S = 120
NOT_COMPLETE = '-200,"Execution error;Operation not complete;OPC?<Err>"'
CAPTURE_NOT_MEASURED = '-200,"Execution error;Capture not measured;"'
CAPTURE_POINTS = 5


def reference_writes():
    """The reference-source requests (command 52) the simulator received."""
    with open(os.environ["ORVIX_SIM_LOG"]) as log:
        return sum(" command=52 " in line for line in log)


def rf_off_writes():
    """The RF-output requests (command 47) switching it off that the
    simulator received."""
    with open(os.environ["ORVIX_SIM_LOG"]) as log:
        return sum(" command=47 " in line and line.rstrip().endswith(" data=01") for line in log)


def s21(inst):
    v = [float(x) for x in inst.query("CALC1:DATA:SDAT?").split(",")]
    return [complex(v[2 * i], v[2 * i + 1]) for i in range(len(v) // 2)]


def triggered_sweep(inst):
    """One bus-triggered sweep: the *OPC? answer."""
    inst.write("TRIG:SING")
    return inst.query("*OPC?").strip()


def reconnected(inst, what):
    """Once the instrument answers again, a bus-triggered sweep completes."""
    bench("link answer")
    end = time.monotonic() + RECONNECT_LIMIT_S
    while time.monotonic() < end and triggered_sweep(inst) != "+1":
        inst.write("*CLS")
    check(f"a sweep completes after {what}", triggered_sweep(inst) == "+1")
    no_error(inst, f"sweep after {what}")


# What a recall sent while the instrument is lost queues: nothing when the
# measurement thread stopped for it between two reconnect attempts; refused
# at once once the analyzer knows the instrument is gone; refused after the
# hand-shake's bound when an attempt outlasted it.
LOST_RECALL = ('+0,"No error"', '-200,"Execution error;Instrument not connected;MMEM:LOAD<Err>"',
               '-200,"Execution error;Measurement busy;"')


def state_file(name):
    return os.path.join(os.environ["ORVIX_HOME"], "State", name)


def files_while_lost(links):
    """A state store and a recall, and a triggered sweep, on each link
    (tag, raw pyvisa resource) while the instrument answers nothing."""
    for tag, link in links:
        name = f"lost-{tag}.sta"
        link.write(f'MMEM:STOR "{name}"')
        check(f"{tag}: *OPC? of a store while lost", link.query("*OPC?").strip() == "+1")
        no_error(link, f"{tag}: store while lost")
        check(f"{tag}: the state stored while lost", os.path.exists(state_file(name)))
        link.write(f'MMEM:LOAD "{name}"')
        check(f"{tag}: *OPC? of a recall while lost", link.query("*OPC?").strip() in ("+0", "+1"))
        reply = error(link)
        check(f"{tag}: the recall while lost recalls or says why", reply in LOST_RECALL, reply)
        if reply != '+0,"No error"':
            reply = error(link)
            if reply == NOT_COMPLETE:
                reply = error(link)
            check(f"{tag}: nothing more after the recall while lost", reply == '+0,"No error"', reply)
        check(f"{tag}: *OPC? of a sweep while lost", triggered_sweep(link) == "+0")
        reply = error(link)
        check(f"{tag}: error of the sweep while lost", reply == NOT_COMPLETE, reply)
        no_error(link, f"{tag}: sweep while lost")


def capture(inst):
    """One IQ capture of CAPTURE_POINTS points: the *OPC? answer."""
    inst.write("CALC1:SWIT:MEAS")
    return inst.query("*OPC?").strip()


def captures(inst):
    """A capture the instrument stops answering in fails and keeps the data
    of the capture before (not the floor level of a buffer never filled);
    the one after the reconnect reads the same tone again."""
    inst.write(f"CALC1:SWIT:POIN:DATA {CAPTURE_POINTS};:CALC1:SWIT:FREQ:DATA 1.5e9")
    check("*OPC? of a capture", capture(inst) == "+1")
    levels = inst.query("CALC1:SWIT:MEAS:DATA?").strip()
    check("the capture's levels", len(levels.split(",")) == CAPTURE_POINTS and float(levels.split(",")[0]) > -100,
          levels[:60])
    no_error(inst, "capture")
    bench("link stall")
    check("*OPC? of a capture the instrument does not answer", capture(inst) == "+1")
    reply = error(inst)
    check("error of the capture not answered", reply == CAPTURE_NOT_MEASURED, reply)
    no_error(inst, "capture not answered")
    after = inst.query("CALC1:SWIT:MEAS:DATA?").strip()
    check("the levels of the capture before kept", after == levels, f"{after[:60]} against {levels[:60]}")
    reconnected(inst, "the capture not answered")
    check("*OPC? of a capture after the reconnect", capture(inst) == "+1")
    again = inst.query("CALC1:SWIT:MEAS:DATA?").strip()
    check("the capture after the reconnect reads the tone", again == levels, f"{again[:60]} against {levels[:60]}")
    no_error(inst, "capture after the reconnect")
    # The bench's random answers (seeded afresh, under the bus trigger only
    # the capture's requests) give the capture's status polls bytes other
    # than 0 and 1: no samples follow.
    bench("link garbage")
    check("*OPC? of a capture answered with garbage", capture(inst) == "+1")
    bench("link answer")
    reply = error(inst)
    check("error of the capture answered with garbage", reply == CAPTURE_NOT_MEASURED, reply)
    no_error(inst, "capture answered with garbage")
    after = inst.query("CALC1:SWIT:MEAS:DATA?").strip()
    check("the levels before kept after garbage", after == levels, f"{after[:60]} against {levels[:60]}")
    check("*OPC? of a capture after the garbage", capture(inst) == "+1")
    again = inst.query("CALC1:SWIT:MEAS:DATA?").strip()
    check("the capture after the garbage reads the tone", again == levels, f"{again[:60]} against {levels[:60]}")
    no_error(inst, "capture after the garbage")


def main():
    rm = pyvisa.ResourceManager("@py")
    inst = one_channel(rm, START, STOP, POINTS)
    inst.write("CALC1:PAR1:DEF S21")
    inst.write("TRIG:SOUR BUS")
    check("*OPC? after the bus trigger set-up", inst.query("*OPC?").strip() == "+1")
    inst.write("ROSC ON")
    check("first sweep", triggered_sweep(inst) == "+1")
    before = s21(inst)
    no_error(inst, "first sweep")
    sent = reference_writes()
    check("the external reference sent", sent >= 1, sent)

    step("a sweep into a stalled instrument")
    bench("link stall")
    check("*OPC? of a sweep the instrument does not answer", triggered_sweep(inst) == "+0")
    reply = error(inst)
    check("error of the sweep not answered", reply == NOT_COMPLETE, reply)
    no_error(inst, "sweep not answered")

    step("a store, a recall and a sweep on both links while the instrument is lost")
    vxi11 = rm.open_resource("TCPIP0::127.0.0.1::inst0::INSTR")
    vxi11.timeout = 120000  # a safety net: every reply comes within its own bound
    files_while_lost((("socket", inst), ("vxi11", vxi11)))
    vxi11.close()

    step("the instrument answers again")
    bench("link answer")
    end = time.monotonic() + RECONNECT_LIMIT_S
    while time.monotonic() < end and triggered_sweep(inst) != "+1":
        inst.write("*CLS")
    check("a sweep completes after the reconnect", triggered_sweep(inst) == "+1")
    after = s21(inst)
    check("the sweep reads as before", len(after) == POINTS and max(abs(a - b) for a, b in zip(after, before)) < 1e-9,
          f"{after[:2]} against {before[:2]}")
    check("the reference source sent again after the reconnect", reference_writes() > sent, reference_writes())
    check("the external reference kept", inst.query("ROSC?").strip() == "1")
    no_error(inst, "sweeps after the reconnect")
    inst.write('MMEM:LOAD "lost-socket.sta"')
    check("*OPC? of the recall after the reconnect", inst.query("*OPC?").strip() == "+1")
    no_error(inst, "recall after the reconnect")

    step("an IQ capture the instrument stops answering in")
    captures(inst)

    step("a standard the instrument stops answering in")
    inst.write("SENS1:CORR:COLL:METH:SOLT1 1")
    bench("open 1")
    # Under the bus trigger nothing else goes to the instrument: the
    # standard's dummy sweep (its set-up and read) and its set-up are
    # answered, its first block read is not.
    bench("link stall 3")
    inst.write("SENS1:CORR:COLL:OPEN 1")
    check("*OPC? after the standard not answered", inst.query("*OPC?").strip() == "+1")
    reply = error(inst)
    check("error of the standard not answered", reply == '-200,"Execution error;Standard not measured;"', reply)
    no_error(inst, "standard not answered")
    bench("link answer")
    end = time.monotonic() + RECONNECT_LIMIT_S
    while time.monotonic() < end and triggered_sweep(inst) != "+1":
        inst.write("*CLS")
    no_error(inst, "sweep after the second reconnect")

    standard(inst, "SENS1:CORR:COLL:SHOR 1", "short 1")
    standard(inst, "SENS1:CORR:COLL:LOAD 1", "load 1")
    inst.write("SENS1:CORR:COLL:SAVE")
    check("*OPC? after the save without the open", inst.query("*OPC?").strip() == "+1")
    reply = error(inst)
    check("save without the open", reply == '-200,"Execution error;Standard missing;SENS1:CORR:COLL:SAVE<Err>"',
          reply)
    check("no correction without the open", inst.query("SENS1:CORR:STAT?").strip() == "0")
    standard(inst, "SENS1:CORR:COLL:OPEN 1", "open 1")
    bench("dut")
    inst.write("SENS1:CORR:COLL:SAVE")
    check("*OPC? after the save", inst.query("*OPC?").strip() == "+1")
    no_error(inst, "save")
    check("correction on", inst.query("SENS1:CORR:STAT?").strip() == "1")

    step("the RF output switched off, then the instrument lost and found again")
    inst.write("OUTP OFF")
    check("*OPC? after OUTP OFF", inst.query("*OPC?").strip() == "+1")
    switched_off = rf_off_writes()
    check("the output switched off", switched_off >= 1, switched_off)
    bench("link stall")
    check("*OPC? of a sweep the instrument does not answer, RF off", triggered_sweep(inst) == "+0")
    reply = error(inst)
    check("error of the sweep not answered, RF off", reply == NOT_COMPLETE, reply)
    reconnected(inst, "the instrument lost with RF off")
    check("the output switched off again after the reconnect", rf_off_writes() > switched_off, rf_off_writes())
    check("RF still off", inst.query("OUTP?").strip() == "0")
    inst.write("OUTP ON")
    no_error(inst, "RF on again")
    inst.close()
    rm.close()


finish(main, "link faults: 1 passed, 0 failed")
