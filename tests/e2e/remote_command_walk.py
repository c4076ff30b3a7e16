"""Walks the remote command table on the running analyzer, on the raw socket
and over VXI-11 (pyvisa with pyvisa-py).

The commands are the header walk's: its corpus, decoded by this build's
scpi_header_walk, gives one plain form of every command code (the shortest
header that decodes to the code without an error). Then:

- every query, also under odd header numbers, answers one well-formed
  reply or queues an error, and leaves only errors of the error table in
  the queue;
- every setting that takes a parameter is sent with the parameter missing,
  blank, an empty string, of the wrong type, out of range, huge, infinite,
  NaN, with one too many, and under odd header numbers: each queues an
  error of the table, and the setting's own query and every other query
  answer as before (ACCEPTED lists the values settings take by design);
- both links walk at once, replies staying in their places;
- long texts, headers, numbers and lists, long lines, binary junk and many
  short connections leave the analyzer answering *IDN?.

The sweeps are held under the bus trigger, so that the readings stand still
and what a query answers depends on the settings alone. Every read waits
for its reply; the time-outs are only a safety net."""
import os
import re
import socket
import subprocess
import sys
import threading
import time

import pyvisa

from scpilink import check, failures, read_line, step

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "..", "remote", "headerwalk", "corpus.txt")
IDN_END = b"V1.1.3.15\n"
VXI11 = "TCPIP0::127.0.0.1::inst0::INSTR"
ERROR = re.compile(r'([+-][0-9]+),"((?:[^"]|"")*)"')
# The error table: each code with its text.
ERRORS = {
    -109: "Missing parameter;",
    -113: "Undefined header;",
    -114: "Header suffix out of range;",
    -158: "String data not allowed;",
    -200: "Execution error;",
    -220: "Parameter error;",
    -222: "The data is out of range;",
    -223: "Too much data;",
    -224: "The parameter value is not suitable;",
    -256: "The specified file does not exist;",
    -257: "The specified file name was error;",
    -400: "Query error;",
    -410: "Query INTERRUPTED;",
    -420: "Query UNTERMINATED;",
    49: "The specified port was not found;",
    50: "The specified channel was not found;",
    51: "The specified trace was not found;",
    52: "The specified marker was not found;",
    100: "Read file failed;",
}
# Commands the walk does not send: they end the session, wait for the
# operator or a sweep, reset what the walk compares, or read the clock.
SKIP_CODES = {
    106,  # *OPC?: waits for a sweep the bus trigger holds
    111,  # *RST
    1059,  # SYST:PRES
    1068,  # SYST:ERR?: the walk reads the queue itself
    1152,  # REMOTE:HOOK
}
HUGE = ("1E300", "-1E300", "99999999999999999999", "-99999999999999999999")
INFINITE = ("1E999", "-1E999")
ANY = None
# Parameters that settings take by design, with why; the walk leaves them
# out. Values out of range are clamped where no error is given; numbers in
# lists are read by their leading digits; some words fall back to a default.
ACCEPTED = {
    162: ("1GHz", "1e9,") + HUGE,  # limit table: the count is the leading integer
    175: ("MAYBE", "E9", "NAN", "INF", "-INF", "#H1F"),  # ripple bands: 0 empties the table
    219: HUGE,  # peak excursion: no range check
    233: HUGE + INFINITE,  # marker stimulus: kept inside the sweep
    237: HUGE,  # marker count: markers are added up to the count
    246: ANY,  # bandwidth reference: any other text is the maximum
    262: HUGE + INFINITE,  # smoothing aperture: clamped to 0.01..20
    416: HUGE,  # capture points: clamped to 2..10001
    418: HUGE + INFINITE,  # capture frequency: clamped to the instrument's range
    420: HUGE,  # capture power: clamped
    460: ANY,  # auto scale: no parameter read
    463: HUGE,  # reference level: no range check
    467: HUGE,  # divisions: clamped to 4..30
    481: ANY,  # trace colour: three parts, each digits or 0
    483: ANY,  # memory colour: only colour set 1 is applied, the others are checked only
    502: ANY,  # data format: any other word is ASCII
    504: ANY,  # byte order: any other word is the normal order
    506: ANY,  # format push: a text without ',' changes nothing, the parts are taken as FORM:DATA and FORM:BORD take them
    529: ANY,  # clearing the channel slots: no parameter read
    568: ANY,  # 4-port touchstone type: the first four numbers
    585: HUGE,  # averaging factor: clamped to 1..999
    601: ANY,  # segment states: each item's integer
    650: ANY, 653: ANY, 655: ANY,  # coefficient methods: the digits of one integer, equal ports allowed
    701: ANY,  # TRL method: the digits of one integer
    865: HUGE + INFINITE,  # stop frequency: clamped into the range
    991: HUGE + INFINITE,  # power level: clamped into the power limits
    1062: ANY,  # time of day: missing integers count as 0
}
# Settings whose header number is not checked by design.
SUFFIX_ACCEPTED = {
    483,  # memory colour: a colour set other than 1 changes nothing
}
# Queries whose answer moves by itself (the event status register records
# the errors the walk causes; the catalogue holds the disk's free space).
VOLATILE = re.compile(r"SYST:(DATE|TIME)\?|SYST:COMM:ECAL:TEMP|ESR\?|MMEM:CAT\?")


SETTING_CODES = set()  # the codes a header without '?' reaches
CAPTURE_START = 422  # CALC<ch>:SWIT:MEAS


def command_table():
    """(code, group, header, parameter) of every code: its shortest query,
    or its shortest setting when no query reaches it, of those that decode
    without an error."""
    with open(CORPUS, "rb") as corpus:
        walk = subprocess.run(
            [os.path.join(os.environ["ORVIX_BIN_DIR"], "scpi_header_walk")],
            stdin=corpus, capture_output=True, check=True).stdout.decode()
    best = {}
    for line in walk.splitlines():
        escaped, desc = line.split("\t", 1)
        m = re.match(r'ok=1 code=(\d+) group="([^"]*)"', desc)
        if not m or ' err=[] ' not in desc:
            continue
        text = escaped.encode().decode("unicode_escape")
        # Only commands of printable ASCII.
        if any(not 0x20 <= ord(c) < 0x7F for c in text) or text.startswith(" "):
            continue
        code = int(m[1])
        if code in SKIP_CODES:
            continue
        # A code may be reached by a query and by a setting: one of each.
        key = (code, m[2], "?" in text.partition(" ")[0])
        if key not in best or (len(text), text) < (len(best[key]), best[key]):
            best[key] = text
    SETTING_CODES.update(code for code, group, query in best if not query)
    table = []
    for (code, group, query), text in sorted(best.items()):
        # A code of a query answers without its '?' too (ESR).
        if not query and (code, group, True) in best:
            continue
        header, _, param = text.partition(" ")
        table.append((code, group, header, param.strip()))
    return table


IDENTITY = b""  # the analyzer's *IDN? reply, its line feed included


def before_identity(got):
    """The reply to the message before its *IDN?: the bytes before the
    joining ';' (None when the identity is not the reply's end)."""
    if got == IDENTITY:
        return b""
    if got.endswith(b";" + IDENTITY):
        return got[: -len(IDENTITY) - 1]
    return None


class SocketLink:
    """The raw socket, every message followed by *IDN? in the same message:
    the reply ends with the identity, so that a query that answers nothing
    is seen at once, without a time-out."""

    tag = "socket"

    def __init__(self):
        self.sock = socket.create_connection(("127.0.0.1", 5025), timeout=60)
        self.pending = b""

    def exchange(self, message):
        """The reply to `message;*IDN?` without the identity, or None when
        the identity did not come."""
        self.sock.sendall(message.encode("latin-1") + b";*IDN?\n")
        got = self.pending
        while True:
            end = got.find(IDN_END)
            if end >= 0:
                break
            chunk = self.sock.recv(1 << 20)
            if not chunk:
                return None
            got += chunk
        self.pending = got[end + len(IDN_END):]
        return before_identity(got[: end + len(IDN_END)])

    def query(self, text):
        self.sock.sendall(text.encode("latin-1") + b"\n")
        got = self.pending
        while b"\n" not in got:
            chunk = self.sock.recv(1 << 20)
            if not chunk:
                return None
            got += chunk
        line, _, self.pending = got.partition(b"\n")
        return line

    def close(self):
        self.sock.close()


class VxiLink:
    tag = "vxi11"

    def __init__(self, rm):
        self.inst = rm.open_resource(VXI11)
        self.inst.timeout = 60000

    def exchange(self, message):
        self.inst.write_raw(message.encode("latin-1") + b";*IDN?\n")
        got = self.inst.read_raw()
        if not got.endswith(IDN_END):
            return None
        return before_identity(got)

    def query(self, text):
        self.inst.write_raw(text.encode("latin-1") + b"\n")
        return self.inst.read_raw().rstrip(b"\n")

    def close(self):
        self.inst.close()


def drain_errors(link, what):
    """The error codes in the queue, emptied; each entry must be one of the
    table's, in its form."""
    codes = []
    for _ in range(101):
        raw = link.query("SYST:ERR?")
        if raw is None:
            check(f"{link.tag} {what}: SYST:ERR? answered", False, "the link closed")
            return codes
        body = raw.decode("latin-1")
        m = ERROR.fullmatch(body)
        if not m:
            check(f"{link.tag} {what}: SYST:ERR? form", False, repr(body[:160]))
            return codes
        code = int(m[1])
        if code == 0:
            check(f"{link.tag} {what}: no error text", body == '+0,"No error"', repr(body))
            return codes
        check(f"{link.tag} {what}: error {code} of the table",
              code in ERRORS and m[2].startswith(ERRORS[code]), repr(body[:160]))
        check(f"{link.tag} {what}: error printable",
              all(0x20 <= ord(c) < 0x7F for c in body), repr(body[:160]))
        codes.append(code)
    check(f"{link.tag} {what}: queue drained", False, "no empty queue after 101 reads")
    return codes


def well_formed(reply):
    """A reply of one line: printable ASCII, or one definite-length block."""
    if reply.startswith(b"#") and len(reply) > 2 and reply[1:2].isdigit():
        n = int(reply[1:2])
        if n and reply[2:2 + n].isdigit():
            return len(reply) == 2 + n + int(reply[2:2 + n])
    return all(0x20 <= b < 0x7F for b in reply)


def snapshot(link, queries):
    """What each query answers (None for a failed one), errors drained."""
    answers = {}
    for code, header, param in queries:
        text = f"{header} {param}" if param else header
        answers[text] = link.exchange(text)
    drain_errors(link, "snapshot")
    return answers


def walk_queries(link, table):
    """Every query, and every query under odd header numbers."""
    queries = [(c, h, p) for c, g, h, p in table if "?" in h]
    for code, header, param in queries:
        for odd in [header] + odd_suffixes(header):
            text = f"{odd} {param}" if param else odd
            reply = link.exchange(text)
            check(f"{link.tag} {text}: answered, the link kept", reply is not None)
            if reply is None:
                return queries
            check(f"{link.tag} {text}: one well-formed reply", well_formed(reply), repr(reply[:160]))
            errors = drain_errors(link, text)
            # A query that answers nothing says why: a client waits for its reply.
            # (a '?' inside the header, not in its last node, is not looked at:
            # the header is a setting's)
            inside = "?" not in odd.rsplit(":", 1)[-1] and code in SETTING_CODES
            check(f"{link.tag} {text}: a reply or an error", reply != b"" or errors or inside, "neither")
    return queries


def numeric(param):
    return re.fullmatch(r"[-+]?[0-9.]+(?:[eE][-+]?[0-9]+)?[afpnumkMGTP]?", param) is not None


def bad_parameters(param):
    """The parameters a setting must refuse, by the kind of its good one."""
    bad = [None, "", '""', "\"\"\"\""]  # missing, blank, an empty string, quotes only
    if param.startswith('"'):
        return bad
    items = param.split(",")
    if all(numeric(i) for i in items):
        wrong = ["MAYBE", "1GHz", "E9", "NAN", "INF", "-INF", "#H1F", "1e9,", ",".join(items + items[-1:])]
        if len(items) == 1:
            wrong += ["1E300", "-1E300", "1E999", "-1E999", "99999999999999999999",
                      "-99999999999999999999"]
        return bad + wrong
    if len(items) == 1 and re.fullmatch(r"[A-Za-z]+", param):
        return bad + ["MAYBE_NOT", "1E999", "NAN", param + "," + param]
    return bad


def odd_suffixes(header):
    """The header with its first numeric suffix made odd."""
    m = re.search(r"[A-Z]([0-9]+)(?=[:?]|$)", header)
    if not m:
        return []
    a, b = m.span(1)
    return [header[:a] + s + header[b:] for s in ("0", "99", "4294967297", "00000000000000000001x")]


counts = {}  # refused settings sent, by link


def walk_settings_as_queries(link, table):
    """Every setting sent with a '?' and no parameter: its query answers, or
    the header is undefined and answers "NONE" with -113 queued. Nothing of
    the setting runs (the queries after the settings answer as before)."""
    for code, group, header, param in table:
        # (the capture start's query form starts a capture, which the
        # snapshot after the settings would see)
        if "?" in header or code == CAPTURE_START:
            continue
        text = header + "?"
        reply = link.exchange(text)
        check(f"{link.tag} {text}: answered, the link kept", reply is not None)
        if reply is None:
            return
        errors = drain_errors(link, text)
        check(f"{link.tag} {text}: a reply or an error", reply != b"" or errors, f"code {code} ({group})")


def walk_settings(link, table, probes):
    settings = [(c, g, h, p) for c, g, h, p in table if "?" not in h and p]
    for code, group, header, param in settings:
        probe = header + "?"
        before = link.exchange(probe) if probe in probes else None
        drain_errors(link, f"{probe} before")
        accepted = ACCEPTED.get(code, ())
        cases = [] if accepted is ANY else [
            f"{header} {bad}" if bad is not None else header
            for bad in bad_parameters(param) if bad not in accepted]
        if code not in SUFFIX_ACCEPTED:
            cases += [f"{odd} {param}" for odd in odd_suffixes(header)]
        for case in cases:
            counts[link.tag] = counts.get(link.tag, 0) + 1
            reply = link.exchange(case)
            check(f"{link.tag} {case!r}: the link kept", reply is not None)
            if reply is None:
                return
            check(f"{link.tag} {case!r}: no reply", reply == b"", repr(reply[:160]))
            errors = drain_errors(link, repr(case))
            check(f"{link.tag} {case!r}: refused with an error", bool(errors), f"code {code} ({group})")
            if before is not None:
                after = link.exchange(probe)
                drain_errors(link, f"{probe} after {case!r}")
                check(f"{link.tag} {case!r}: {probe} unchanged", after == before,
                      f"{before[:80]!r} -> {after[:80] if after else after!r}")
                if after != before and after is not None:
                    # Put it back so that the next cases compare with the start.
                    # (an integer without its sign: the parser takes no '+')
                    value = re.sub(r"^[+]([0-9]+)$", r"\1", before.decode("latin-1"))
                    link.exchange(f"{header} {value}")
                    drain_errors(link, "restore")


def both_links_at_once(rm, table):
    """The queries and the refused settings on both links at the same time,
    in opposite orders: every reply stays well formed and in its place (the
    error queue is shared, so it is only emptied)."""
    queries = [(c, h, p) for c, g, h, p in table if "?" in h]
    settings = [(c, h, p) for c, g, h, p in table if "?" not in h and p and ACCEPTED.get(c, ()) is not ANY]

    def run(link, backwards):
        texts = [f"{h} {p}" if p else h for c, h, p in queries]
        for c, h, p in settings:
            texts += [f"{h} {bad}" if bad is not None else h
                      for bad in bad_parameters(p)[:6] if bad not in ACCEPTED.get(c, ())]
        for text in texts[::-1] if backwards else texts:
            reply = link.exchange(text)
            if reply is None or not well_formed(reply) or ("?" not in text and reply != b""):
                check(f"both links, {link.tag} {text}: reply", False, repr(reply[:160] if reply else reply))
                return
            if text.startswith(("CALC", "SENS")):
                link.query("SYST:ERR?")

    links = [SocketLink(), VxiLink(rm)]
    runs = [threading.Thread(target=run, args=(link, i == 1)) for i, link in enumerate(links)]
    for r in runs:
        r.start()
    for r in runs:
        r.join()
    drain_errors(links[0], "after both links")
    for link in links:
        link.close()


def long_parameters(table):
    """Long texts in every string setting, a long header, a long number and a
    long list: each is refused or taken, the identity still answers and no
    error text grows with them."""
    link = SocketLink()
    cases = []
    for c, g, h, p in table:
        if "?" not in h and p.startswith('"') and c not in (526, 530, 535, 549, 550, 552, 570, 576):
            cases.append(f'{h} "{"x" * 200_000}"')
    cases += ["SENS1:" + "X" * 900_000 + " 1", ":" * 900_000, "SENS1:FREQ:STAR 1" + "0" * 900_000,
              "CALC1:LIM:DATA " + ",".join(["1"] * 450_000), "SENS1:SEGM:DATA " + ",".join(["1"] * 450_000),
              "SENS1:CORR:COEF ES,1,1," + ",".join(["1"] * 450_000)]
    for text in cases:
        reply = link.exchange(text)
        check(f"{text[:40]}... ({len(text)} bytes): the identity after it", reply == b"", repr(reply[:160] if reply else reply))
        if reply is None:
            break
        for _ in range(10):
            raw = link.query("SYST:ERR?")
            check(f"{text[:40]}...: error text bounded", raw is not None and len(raw) < 600, str(len(raw or b"")))
            if not raw or raw.startswith(b"+0,"):
                break
    link.close()


def answers_identity(what):
    with socket.create_connection(("127.0.0.1", 5025), timeout=60) as sock:
        sock.sendall(b"*IDN?\n")
        got = read_line(sock)
    check(f"{what}: *IDN? answered", got.endswith(IDN_END), repr(got[:160]))


def abuse_the_socket():
    step("long lines")
    for size in (9_999, 10_000, 10_001, 65_536, 1_048_575, 1_048_576, 3_000_000):
        with socket.create_connection(("127.0.0.1", 5025), timeout=60) as sock:
            sock.sendall(b"SENS1:FREQ:STAR " + b"9" * size + b"\n*IDN?\n")
            got = b""
            while not got.endswith(IDN_END):
                chunk = sock.recv(1 << 20)
                if not chunk:
                    break
                got += chunk
        check(f"a line of {size} bytes: *IDN? after it",
              got.endswith(IDN_END) and well_formed(got[:-1].replace(b"\n", b"")), repr(got[-160:]))
        answers_identity(f"after a line of {size} bytes")
    step("binary junk on short connections")
    junk = bytes(range(256)) * 64
    for i in range(60):
        with socket.create_connection(("127.0.0.1", 5025), timeout=60) as sock:
            sock.sendall(junk[i:] + junk[:i])
    answers_identity("after junk")
    step("many short connections")
    for i in range(300):
        with socket.create_connection(("127.0.0.1", 5025), timeout=60) as sock:
            if i % 3 == 0:
                sock.sendall(b"*IDN")  # a message never ended
            elif i % 3 == 1:
                sock.sendall(b"SYST:ERR?\n")
    answers_identity("after 300 short connections")


def main():
    started = time.time()
    table = command_table()
    check("the command table", len(table) > 500, str(len(table)))
    step(f"{len(table)} commands")
    rm = pyvisa.ResourceManager("@py")
    global IDENTITY
    sock = SocketLink()
    IDENTITY = sock.query("*IDN?") + b"\n"
    check("the identity", IDENTITY.endswith(IDN_END), repr(IDENTITY))
    sock.exchange("*CLS;TRIG:SOUR BUS")
    drain_errors(sock, "set-up")
    probes = set()
    step("queries on the socket")
    queries = walk_queries(sock, table)
    for c, h, p in queries:
        if not p:
            probes.add(h)
    steady = [(c, h, p) for c, h, p in queries if not VOLATILE.search(h)]
    first = snapshot(sock, steady)
    second = snapshot(sock, steady)
    steady = [(c, h, p) for c, h, p in steady
              if first[f"{h} {p}" if p else h] == second[f"{h} {p}" if p else h]]
    check("queries that stand still", len(steady) > len(queries) // 2, str(len(steady)))
    step("settings on the socket")
    walk_settings(sock, table, probes)
    walk_settings_as_queries(sock, table)
    after = snapshot(sock, steady)
    for c, h, p in steady:
        text = f"{h} {p}" if p else h
        check(f"{text} unchanged by the refused settings", after[text] == second[text],
              f"{second[text][:80]!r} -> {after[text][:80] if after[text] else after[text]!r}")
    sock.close()
    vxi = VxiLink(rm)
    step("queries over VXI-11")
    walk_queries(vxi, table)
    step("settings over VXI-11")
    walk_settings(vxi, table, probes)
    walk_settings_as_queries(vxi, table)
    vxi.close()
    step("both links at once")
    both_links_at_once(rm, table)
    step("long parameters")
    long_parameters(table)
    abuse_the_socket()
    rm.close()
    for f in failures:
        print("FAIL:", f)
    print(f"command walk: {len(table)} commands, {len(queries)} queries, refused settings {counts}:"
          f" {len(failures)} failed in {time.time() - started:.1f} s")
    return 1 if failures else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (OSError, pyvisa.errors.VisaIOError) as e:
        # A link lost or silent: say so with what the walk found until then.
        for f in failures:
            print("FAIL:", f)
        print(f"FAIL: command walk stopped: {type(e).__name__}: {e}")
        raise
