"""The raw socket and VXI-11 during a slow start-up: what answers, what is
refused, and that *OPC? tells the end of start-up."""
import pyvisa

from scpilink import check, finish

NOT_READY = '-200,"Execution error;not ready;SENS1:FREQ:STAR<Err>"'
NOT_COMPLETE = '-200,"Execution error;Operation not complete;OPC?<Err>"'
NO_ERROR = '+0,"No error"'


def main():
    rm = pyvisa.ResourceManager("@py")
    inst = rm.open_resource("TCPIP0::127.0.0.1::5025::SOCKET")
    inst.timeout = 20000  # a safety net: every answer during start-up comes at once
    inst.read_termination = "\n"
    inst.write_termination = "\n"

    # Start-up reads the instrument's factory data for a minute or more.
    check("READY? first", inst.query("READY?") == "0", "start-up ended before the test began")
    idn = inst.query("*IDN?")
    fields = idn.split(",")
    check("*IDN?", len(fields) == 4 and fields[3] == "V1.1.3.15", idn)
    inst.write("*CLS")
    inst.write("SENS1:FREQ:STAR 2e9")
    check("refusal queued", inst.query("SYST:ERR?") == NOT_READY, "")
    check("queue empty", inst.query("SYST:ERR?") == NO_ERROR, "")
    check("query refused", inst.query("SENS1:FREQ:STAR?") == "NONE", "")
    # The error queue is the program's, not the link's: the socket's *CLS has
    # emptied it (the query's refusal with it) once its next reply is in,
    # before VXI-11 looks at the queue.
    inst.write("*CLS")
    reply = inst.query("SYST:ERR?")
    check("queue cleared", reply == NO_ERROR, reply)
    # VXI-11 answers as the socket does.
    vxi = rm.open_resource("TCPIP::127.0.0.1::inst0::INSTR")
    vxi.timeout = 20000
    check("VXI-11 READY?", vxi.query("READY?").strip() == "0", "start-up ended during the checks")
    vidn = vxi.query("*IDN?").strip()
    check("VXI-11 *IDN?", vidn == idn, vidn)
    vxi.write("SENS1:FREQ:STAR 2e9")
    reply = vxi.query("SYST:ERR?").strip()
    check("VXI-11 refusal queued", reply == NOT_READY, reply)
    vxi.close()
    # Still starting: every answer above came during start-up.
    check("READY? still", inst.query("READY?") == "0", "start-up ended during the checks")

    # *OPC? waits 2 s each time; it answers +0 and says why until start-up ends.
    waits = 0
    while True:
        reply = inst.query("*OPC?")
        if reply == "+1":
            break
        check("*OPC? while starting", reply == "+0", reply)
        if reply != "+0":
            break
        check("*OPC? reason", inst.query("SYST:ERR?") == NOT_COMPLETE, "")
        waits += 1
        check("*OPC? waits", waits < 300, "start-up did not end")
        if waits >= 300:
            break
    check("READY? after", inst.query("READY?") == "1", "")
    check("queue after", inst.query("SYST:ERR?") == NO_ERROR, "")
    # Commands run now.
    inst.write("SENS1:FREQ:STAR 2e9")
    start = float(inst.query("SENS1:FREQ:STAR?"))
    check("start frequency", abs(start - 2e9) < 1, str(start))
    check("queue at end", inst.query("SYST:ERR?") == NO_ERROR, "")
    print(f"*OPC? answered +0 {waits} times before +1")
    inst.close()


finish(main, "remote during start-up: 1 passed, 0 failed")
