"""One pyvisa link to the analyzer as the end-to-end scripts use it: the raw
socket (line feeds end the messages) or VXI-11, with a long time-out, and
the failures a script collects."""

failures = []


def check(name, ok, detail=""):
    if not ok:
        failures.append(f"{name}: {detail}")


def error(inst):
    """The next entry of the error queue of a raw pyvisa resource."""
    return inst.query("SYST:ERR?").strip()


def no_error(inst, what):
    """The error queue of a raw pyvisa resource is empty."""
    reply = error(inst)
    check(f"{what}: error queue", reply == '+0,"No error"', reply)


def sweep(inst):
    """One sweep of a raw pyvisa resource under the bus trigger, complete
    when its *OPC? answers."""
    inst.write("TRIG:SING")
    check("*OPC? after the trigger", inst.query("*OPC?").strip() == "+1")


def sdata(inst, name):
    """S-parameter data of trace 1 of channel 1 as `name`, from a sweep
    started after the call."""
    inst.write(f"CALC1:PAR1:DEF {name}")
    inst.write("INIT1")
    check(f"*OPC? after INIT1 ({name})", inst.query("*OPC?").strip() == "+1")
    v = [float(x) for x in inst.query("CALC1:DATA:SDAT?").split(",")]
    return [complex(v[2 * i], v[2 * i + 1]) for i in range(len(v) // 2)]


def values(link, query):
    """The comma-separated numbers a query answers, as a numpy array."""
    import numpy as np

    return np.array([float(x) for x in link.query(query).split(",")])


def complex_values(link, query):
    """Pairs of numbers (real, imaginary) a query answers, as complex values."""
    v = values(link, query)
    return v[0::2] + 1j * v[1::2]


def real_values(inst, query):
    """The numbers a query answers as a block of big-endian doubles, read
    with FORM:DATA REAL; the format goes back to ASCII after it."""
    import numpy as np

    inst.write("FORM:DATA REAL;FORM:BORD NORM")
    v = np.array(inst.query_binary_values(query, datatype="d", is_big_endian=True))
    inst.write("FORM:DATA ASC")
    return v


def smoothing_window(aperture, points):
    """Points of the smoothing window for an aperture in percent of the span."""
    k = int(((points - 1) // 100 + 0.5) * min(aperture, 25.0))
    return max(k - 1, 3) if k % 2 == 0 else k


def moving_average(v, window):
    """The centred moving average of the values (or of each column) over
    the window, cut at both ends of the sweep; fewer points than the window
    needs leave them as they are."""
    import numpy as np

    h = window // 2
    n = len(v)
    if window <= 1 or h + 2 >= n:
        return v.copy()
    return np.array([v[max(0, i - h) : min(n - 1, i + h) + 1].mean(axis=0) for i in range(n)])


def wrap(degrees):
    """Degrees wrapped into -180..180."""
    return (degrees + 180.0) % 360.0 - 180.0


def read_line(sock):
    """The bytes a socket gives up to its line feed, or until it closes."""
    answer = b""
    while not answer.endswith(b"\n"):
        chunk = sock.recv(4096)
        if not chunk:
            break
        answer += chunk
    return answer


def bench(line):
    """One command at the simulator's bench socket, answered "ok"."""
    import os
    import socket

    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.connect(os.environ["ORVIX_SIM_CONTROL"])
        s.sendall((line + "\n").encode())
        answer = read_line(s)
    check(f"bench {line}", answer.strip() == b"ok", answer)


def step(what):
    """Progress on stderr: a failure shows how far the script came."""
    import sys

    print(what, file=sys.stderr, flush=True)


def standard(inst, command, connect):
    """A calibration standard: `connect` at the simulator's bench, then
    `command`, complete at *OPC? and with nothing in the error queue."""
    step(f"bench: {connect}")
    bench(connect)
    step(command)
    inst.write(command)
    check(f"*OPC? after {command}", inst.query("*OPC?").strip() == "+1")
    no_error(inst, command)


class Link:
    def __init__(self, rm, resource, socket):
        self.tag = "socket" if socket else "vxi11"
        self.inst = rm.open_resource(resource)
        self.inst.timeout = 20000
        if socket:
            self.inst.read_termination = "\n"
            self.inst.write_termination = "\n"

    def write(self, text):
        self.inst.write(text)

    def query(self, text):
        return self.inst.query(text).strip()

    def errors_empty(self, what):
        reply = self.query("SYST:ERR?")
        check(f"{self.tag} {what}: error queue", reply == '+0,"No error"', reply)

    def close(self):
        self.inst.close()


# The raw socket and VXI-11 on loopback, as Link opens them.
BOTH_LINKS = (("TCPIP0::127.0.0.1::5025::SOCKET", True), ("TCPIP0::127.0.0.1::inst0::INSTR", False))


def on_both_links(run, *args, timeout_ms=None):
    """run(link, *args) on the raw socket, then over VXI-11."""
    import pyvisa

    rm = pyvisa.ResourceManager("@py")
    for resource, socket in BOTH_LINKS:
        link = Link(rm, resource, socket)
        if timeout_ms:
            link.inst.timeout = timeout_ms
        try:
            run(link, *args)
        finally:
            link.close()
    rm.close()


def open_socket(rm):
    """The raw socket on loopback as the measuring scripts use it: line feeds
    end the messages, the time-out is only a safety net, the error queue is
    cleared."""
    inst = rm.open_resource("TCPIP0::127.0.0.1::5025::SOCKET")
    inst.timeout = 120000  # a safety net: every reply is waited for
    inst.read_termination = "\n"
    inst.write_termination = "\n"
    inst.write("*CLS")
    return inst


def one_channel(rm, start, stop, points):
    """The raw socket, and channel 1 set to one trace of points from start
    to stop; the set-up is complete and left no error."""
    inst = open_socket(rm)
    inst.write(f"SENS1:FREQ:STAR {start:g};:SENS1:FREQ:STOP {stop:g};:SENS1:SWE:POIN {points}")
    inst.write("CALC1:PAR:COUN 1")
    check("*OPC? after the set-up", inst.query("*OPC?").strip() == "+1")
    no_error(inst, "set-up")
    return inst


def finish(main, done):
    """Runs main, prints the failures (exit status 1) or done."""
    import sys

    import pyvisa

    try:
        main()
    except pyvisa.errors.VisaIOError as e:
        failures.append(f"no answer: {e}")
    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print(done)
