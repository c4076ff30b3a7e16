"""MMEMory in the running program, as a pyvisa client sees it: a stored
state comes back after a change once *OPC? answers, and the commands
after a recall are carried out after it; the CSV, Touchstone and
screen-image stores write their files in the data folders, and the CSV
file holds what the queries of its fixed settings say; the capture-data
store writes the levels the capture query gives; a stored limit table comes
back over a changed one; TRAN? hands a
stored file back byte for byte; CAT? answers one line of the entries a
command can name; and names that climb out of the program's
folder, absolute paths elsewhere and links that lead out are refused with
-257 while nothing outside is created, changed or read."""
import os
import sys
import tempfile

import pyvisa

from scpilink import Link, check, complex_values, failures

HOME = os.environ["ORVIX_HOME"]


def folder(name):
    return os.path.join(HOME, name)


def state_round_trip(link):
    link.write("*CLS;:SENS1:SWE:POIN 51")
    link.write('MMEM:STOR "x.sta"')
    check("store *OPC?", link.query("*OPC?") == "+1")
    check("state file", os.path.exists(os.path.join(folder("State"), "x.sta")))
    link.write("SENS1:SWE:POIN 101")
    check("changed", link.query("SENS1:SWE:POIN?") == "101")
    link.write('MMEM:LOAD "x.sta"')
    check("load *OPC?", link.query("*OPC?") == "+1")
    points = link.query("SENS1:SWE:POIN?")
    check("restored", points == "51", points)
    # The commands after a recall in its message are carried out after it,
    # and so is the next message.
    link.write('MMEM:LOAD "x.sta";:SENS1:SWE:POIN 201')
    points = link.query("SENS1:SWE:POIN?")
    check("command after the recall kept", points == "201", points)
    link.write('MMEM:LOAD "x.sta"')
    link.write("SENS1:SWE:POIN 301")
    check("load *OPC? after the next command", link.query("*OPC?") == "+1")
    points = link.query("SENS1:SWE:POIN?")
    check("next message after the recall kept", points == "301", points)
    link.errors_empty("state round trip")


def limit_table_round_trip(link):
    link.write("*CLS;:CALC1:LIM:DATA 1,1,1E9,2E9,-3,-3")
    first = link.query("CALC1:LIM:DATA?")
    link.write('MMEM:STOR:LIM "e2e.lim"')
    link.query("*OPC?")
    check("limit file", os.path.exists(os.path.join(folder("Limit"), "e2e.lim")))
    link.write("CALC1:LIM:DATA 1,2,3E9,4E9,-9,-9")
    check("limit table changed", link.query("CALC1:LIM:DATA?") != first)
    link.write('MMEM:LOAD:LIM "e2e.lim"')
    now = link.query("CALC1:LIM:DATA?")
    check("limit table restored", now == first, f"{now} against {first}")
    link.errors_empty("limit table round trip")


def numbers(text):
    return [float(v) for v in text.split(",")]


def held_data(link):
    """S11, S21, S12, S22 of channel 1, held after one sweep: hold ends no
    sweep and *OPC? does not wait for one, so a sweep begun before it could
    still come in; a single sweep's *OPC? comes after it has ended."""
    link.write("INIT1:CONT OFF;:INIT1")
    check("held: sweep *OPC?", link.query("*OPC?") == "+1")
    return [numbers(link.query(f"SENS1:DATA:CORR? {p}")) for p in ("S11", "S21", "S12", "S22")]


def touchstone_after_a_sweep(link, name, what):
    """A Touchstone file of the held channel is refused ("File not written")
    and not written; after a sweep it is: its data lines."""
    path = os.path.join(folder("FixtureSim"), name)
    link.write(f'MMEM:STOR:SNP "{name}"')
    reply = link.query("SYST:ERR?")
    check(f"{what} refused", reply.startswith("-200,"), reply)
    check(f"{what} not written", not os.path.exists(path), path)
    link.write("INIT1")
    link.query("*OPC?")
    link.write(f'MMEM:STOR:SNP "{name}"')
    link.query("*OPC?")
    return [l for l in open(path).read().splitlines() if l[:1].isdigit()] if os.path.exists(path) else []


def touchstone_matches_data_queries(link):
    """A Touchstone store of a held channel holds what the data queries answer."""
    import numpy
    numpy.complex = complex  # scikit-rf 0.15 still uses the removed alias
    import skrf

    data = held_data(link)
    freq = numbers(link.query("SENS1:FREQ:DATA?"))
    path = os.path.join(folder("FixtureSim"), "held.s2p")
    link.write('MMEM:STOR:SNP:FORM RI;:MMEM:STOR:SNP:TYPE:S2P 1,2;:MMEM:STOR:SNP "held.s2p"')
    link.query("*OPC?")
    # New points on the held channel: its readings are of the old ones, and
    # nothing is written until a sweep on the new points has completed.
    points = len(freq)
    link.write(f"SENS1:SWE:POIN {points + 10}")
    lines = touchstone_after_a_sweep(link, "stale.s2p", "held Touchstone of other points")
    check("Touchstone after the sweep on the new points", len(lines) == points + 10, len(lines))
    link.write(f"SENS1:SWE:POIN {points}")
    link.write("INIT1:CONT ON")
    if not os.path.exists(path):
        check("held Touchstone file", False, path)
        return
    net = skrf.Network(path)
    check("held file: points", len(net.f) == len(freq), f"{len(net.f)} against {len(freq)}")
    # The stimulus query's text replies are rounded to single precision.
    far = [k for k in range(min(len(net.f), len(freq))) if abs(net.f[k] - freq[k]) > 1e-7 * freq[k]]
    check("held file: frequencies", not far, far[:5])
    worst, where = 0.0, None
    for k in range(min(len(net.f), len(freq))):
        for n, (i, j) in enumerate(((0, 0), (1, 0), (0, 1), (1, 1))):
            want = complex(data[n][2 * k], data[n][2 * k + 1])
            # Both texts carry twelve significant digits.
            d = abs(net.s[k, i, j] - want) / (abs(want) + 1e-12)
            if d > worst:
                worst, where = d, (k, n, want, net.s[k, i, j], data[n][2 * k:2 * k + 2])
    check("held file: values of the data queries", worst < 1e-9, f"worst relative difference {worst} {where}")


def touchstone_after_a_recall_of_other_frequencies(link):
    """A held channel recalled to a state of the same number of points over
    other frequencies holds readings of the old ones: no Touchstone file is
    written until a sweep of the recalled points has ended, and then its
    first frequency is the recalled start."""
    link.write("*CLS;:INIT1:CONT OFF;:SENS1:SWE:POIN 11;:SENS1:FREQ:STAR 1E9;:SENS1:FREQ:STOP 2E9;:INIT1")
    link.query("*OPC?")
    link.write('MMEM:STOR "held11.sta"')
    link.query("*OPC?")
    link.write("SENS1:FREQ:STAR 3E9;:SENS1:FREQ:STOP 5E9;:INIT1")
    link.query("*OPC?")
    link.write('MMEM:LOAD "held11.sta"')
    link.query("*OPC?")
    link.write("MMEM:STOR:SNP:TYPE:S2P 1,2")
    lines = touchstone_after_a_sweep(link, "recalled.s2p", "Touchstone of readings of other frequencies")
    check("Touchstone after the sweep of the recalled points", len(lines) == 11 and float(lines[0].split()[0]) == 1e9,
          lines[:1])
    link.write("INIT1:CONT ON")
    link.errors_empty("Touchstone after a recall of other frequencies")


def touchstone_files_of_every_size(link):
    """1-, 3- and 4-port stores of a held channel, in magnitude-angle and
    dB-angle, read back with scikit-rf: every parameter of the chosen ports
    in its place (3- and 4-port files row by row) holds what the data query
    of that parameter answers, a parameter no trace sweeps holding zero."""
    import numpy
    numpy.complex = complex  # scikit-rf 0.15 still uses the removed alias
    import skrf

    link.write("*CLS;:INIT1:CONT OFF;:CALC1:PAR:COUN 3;:CALC1:PAR2:DEF S32;:CALC1:PAR3:DEF S24")
    link.query("*OPC?")
    link.write("INIT1")
    link.query("*OPC?")
    data = {(i, j): complex_values(link, f"SENS1:DATA:CORR? S{i}{j}") for i in range(1, 5) for j in range(1, 5)}
    check("swept parameters are not zero", all(abs(data[p]).max() > 0 for p in ((1, 1), (3, 2), (2, 4))))
    check("a parameter no trace sweeps is zero", not abs(data[(4, 1)]).any())
    for form in ("MA", "DB"):
        for kind, ports in (("S1P", (3,)), ("S3P", (2, 3, 4)), ("S4P", (1, 2, 3, 4))):
            name = f"every_{form}.{kind.lower()}"
            link.write(f"MMEM:STOR:SNP:FORM {form};:MMEM:STOR:SNP:TYPE:{kind} {','.join(map(str, ports))}")
            link.write(f'MMEM:STOR:SNP "{name}"')
            link.query("*OPC?")
            path = os.path.join(folder("FixtureSim"), name)
            if not os.path.exists(path):
                check(f"{name} written", False, link.query("SYST:ERR?"))
                continue
            net = skrf.Network(path)
            worst = 0.0
            for a, i in enumerate(ports):
                for b, j in enumerate(ports):
                    want = data[(i, j)]
                    # Twelve digits, and phases in degrees through the single-precision pi;
                    # a zero is written as -200 dB in dB-angle files.
                    worst = max(worst, float((abs(net.s[:, a, b] - want) - 1e-6 * abs(want)).max()))
            check(f"{name}: the data queries' values", net.s.shape == (len(data[(1, 1)]), len(ports), len(ports))
                  and worst <= 1e-9, f"{net.s.shape} worst difference beyond 1e-6 of the value {worst}")
    link.write("CALC1:PAR:COUN 1;:INIT1:CONT ON")
    link.errors_empty("Touchstone files of every size")


def exports(link):
    # A Touchstone store needs a completed sweep of the points set last: one
    # is taken first, and the channel sweeps on after it.
    link.write("INIT1")
    check("sweep before the exports *OPC?", link.query("*OPC?") == "+1")
    link.write("INIT1:CONT ON")
    csv = os.path.join(folder("CSV"), "f.csv")
    link.write('MMEM:STOR:FDAT "f.csv"')
    link.query("*OPC?")
    check("CSV file", os.path.exists(csv) and os.path.getsize(csv) > 0)
    snp = os.path.join(folder("FixtureSim"), "s.s2p")
    link.write('MMEM:STOR:SNP "s.s2p"')
    check("Touchstone store *OPC?", link.query("*OPC?") == "+1")
    check("Touchstone file", os.path.exists(snp) and os.path.getsize(snp) > 0)
    if os.path.exists(snp):
        with open(snp) as f:
            text = f.read()
        check("Touchstone option line", "# Hz S" in text, text[:200])
    touchstone_matches_data_queries(link)
    touchstone_after_a_recall_of_other_frequencies(link)
    touchstone_files_of_every_size(link)
    image = os.path.join(folder("JPG"), "p.png")
    link.write('MMEM:STOR:IMAG "p.png"')
    check("image *OPC?", link.query("*OPC?") == "+1")
    check("image file", os.path.exists(image) and os.path.getsize(image) > 0)
    link.errors_empty("exports")

    # The stored state comes back as a definite-length block.
    with open(os.path.join(folder("State"), "x.sta"), "rb") as f:
        stored = f.read()
    link.write('MMEM:TRAN? "State/x.sta"')
    header = b"#6%06d" % len(stored)
    # The block's own bytes may hold line feeds: read by its length.
    raw = link.inst.read_bytes(len(header) + len(stored))
    check("TRAN? block", raw == header + stored, repr(raw[:20]))


def fixed_exports(link):
    """The CSV export is fixed: the queries of its settings answer what the
    file holds (comment lines, the stimulus beside the displayed pair of the
    active trace), and their set forms, like the program, command and loss
    files, are undefined headers that write nothing."""
    link.write("*CLS;:TRIG:SOUR BUS;:CALC1:PAR:COUN 2;:CALC1:PAR2:SEL;:CALC1:FORM PHAS;:SENS1:SWE:POIN 11")
    # One sweep on the new points, which the file and the queries both read.
    link.write("TRIG:SING")
    link.query("*OPC?")
    got = link.query("MMEM:STOR:FDAT:COMM?;:MMEM:STOR:FDAT:STIM?;:MMEM:STOR:FDAT:FORM?;:MMEM:STOR:FDAT:SCOP?")
    check(f"{link.tag} CSV settings", got == "+1;+1;DISP;ACT", got)
    csv = os.path.join(folder("CSV"), "fixed.csv")
    link.write('MMEM:STOR:FDAT "fixed.csv"')
    link.query("*OPC?")
    with open(csv) as f:
        lines = f.read().splitlines()
    rows = [line.split(",") for line in lines if line[:1] in "+-0123456789" and line]
    check(f"{link.tag} CSV comment lines", any(line.startswith("!") for line in lines), lines[:3])
    check(f"{link.tag} CSV rows: stimulus and the displayed pair", len(rows) == 11 and all(len(r) == 3 for r in rows),
          rows[:2])
    x = [float(v) for v in link.query("CALC1:DATA:XAX?").split(",")]
    phase = [float(v) for v in link.query("CALC1:DATA:FDAT?").split(",")][0::2]
    check(f"{link.tag} CSV of the active trace's phase",
          len(rows) == 11 and all(abs(float(r[0]) - a) <= 1e-6 * abs(a) and abs(float(r[1]) - b) < 1e-6
                                  for r, a, b in zip(rows, x, phase)), (rows[:2], x[:2], phase[:2]))
    link.errors_empty("CSV settings")
    for command in ("MMEM:STOR:FDAT:STIM OFF", "MMEM:STOR:FDAT:COMM OFF", "MMEM:STOR:FDAT:SCOP ALL",
                    "MMEM:STOR:FDAT:SEP COMM", "MMEM:STOR:SNP:SEP COMM", "MMEM:STOR:SALL ON",
                    'MMEM:STOR:PROG "fixed.prg"', 'MMEM:LOAD:PLOS "fixed.csv"'):
        link.write(command)
        got = link.query("SYST:ERR?")
        check(f"{link.tag} {command} -113", got.startswith("-113,"), got)
    check(f"{link.tag} no program file", not any("fixed.prg" in names for _, _, names in os.walk(HOME)))
    link.write("CALC1:PAR:COUN 1;:CALC1:FORM MLOG;:TRIG:SOUR INT")
    link.errors_empty("fixed exports")


def catalogue(link):
    """MMEM:CAT? of a folder holding a name with a line feed (put there by
    other means; no command names one): one line that reads as used, free,
    an empty field, then name, empty field and size for each entry, with
    that name left out; the link's next reply is its own."""
    cat = os.path.join(folder("CSV"), "cat")
    os.makedirs(cat, exist_ok=True)
    for name, size in (("a.csv", 3), ("b\nc.csv", 4), ("d.csv", 5)):
        with open(os.path.join(cat, name), "wb") as f:
            f.write(b"x" * size)
    reply = link.query('MMEM:CAT? "CSV/cat"')
    fields = reply.split(",")
    entries = {}
    ok = len(fields) >= 3 and (len(fields) - 3) % 3 == 0 and fields[2] == ""
    for i in range(3, len(fields) - 2, 3):
        ok = ok and fields[i + 1] == ""
        entries[fields[i]] = fields[i + 2]
    check("CAT? fields", ok, reply)
    check("CAT? entries", entries == {".": "0", "..": "0", "a.csv": "3", "d.csv": "5"}, reply)
    check("CAT? then the next reply", link.query("*OPC?") == "+1")
    link.errors_empty("catalogue")
    # Folder names with bytes above ASCII (UTF-8 and not) are listed like any
    # other; a missing folder lists nothing without an error; a name that
    # leaves the data folders lists nothing and is refused with -257.
    link.inst.encoding = "latin-1"
    try:
        for raw in (b"caf\xc3\xa9", b"caf\xe9"):
            made = os.path.join(os.fsencode(folder("CSV")), raw)
            os.makedirs(made, exist_ok=True)
            with open(os.path.join(made, b"e.csv"), "wb") as f:
                f.write(b"x" * 7)
            name = "CSV/" + raw.decode("latin-1")
            reply = link.query(f'MMEM:CAT? "{name}"')
            check(f"{link.tag} CAT? {raw!r}", reply.endswith(",,.,,0,..,,0,e.csv,,7"), reply)
            link.errors_empty(f"CAT? {raw!r}")
        for name, error in (("CSV/absent", '+0,"No error"'), ("CSV/../../out", "-257,")):
            reply = link.query(f'MMEM:CAT? "{name}"')
            check(f"{link.tag} CAT? {name}", reply == "0,0", reply)
            got = link.query("SYST:ERR?")
            check(f"{link.tag} CAT? {name} error", got.startswith(error), got)
    finally:
        link.inst.encoding = "ascii"


def capture_data(link):
    """A capture's levels as the store writes them: one "%.16f" a line, the
    values the binary data query gives; a bare name would lie beside the
    program, outside the data folders, and is refused."""
    link.write("*CLS;:CALC1:SWIT:POIN:DATA 25;:CALC1:SWIT:FREQ:DATA 1.2E9;:CALC1:SWIT:MEAS")
    check("capture *OPC?", link.query("*OPC?") == "+1")
    link.write("FORM:DATA REAL;:FORM:BORD NORM")
    levels = link.inst.query_binary_values("CALC1:SWIT:MEAS:DATA?", datatype="d", is_big_endian=True)
    link.write("FORM:DATA ASC")
    check("capture points", len(levels) == 25, len(levels))
    path = os.path.join(folder("CSV"), "cap.txt")
    link.write('MMEM:STOR:SWIT:MEAS:DATA "CSV/cap.txt"')
    check("capture store *OPC?", link.query("*OPC?") == "+1")
    text = open(path).read() if os.path.exists(path) else ""
    want = "".join("%.16f\n" % v for v in levels)
    check("capture file holds the levels", text == want, f"{text[:80]!r} against {want[:80]!r}")
    link.errors_empty("capture data")

    settings = os.path.join(HOME, "SysConfig.dat")
    before = open(settings, "rb").read()
    for command, error in (('MMEM:STOR:SWIT:MEAS:DATA "SysConfig.dat"', "-257,"),
                           ('MMEM:STOR:SWIT:MEAS:DATA "../cap.txt"', "-257,"),
                           ('MMEM:STOR:SWIT:MEAS:DATA "CSV/nodot"', "-220,")):
        link.write("*CLS")
        link.write(command)
        reply = link.query("SYST:ERR?")
        check(f"refused: {command}", reply.startswith(error), reply)
    check("settings file untouched", open(settings, "rb").read() == before)
    check("nothing beside the program folder", not os.path.exists(os.path.join(HOME, "..", "cap.txt")))


def held_data_math(link):
    """Data over a memory taken from the held sweep is 0 dB at every point;
    without the math the held data come back unchanged."""
    link.write("*CLS;:SENS1:SWE:POIN 201;:INIT1:CONT OFF;:INIT1")
    check("held math: sweep *OPC?", link.query("*OPC?") == "+1")
    data = numbers(link.query("CALC1:DATA:FDAT?"))
    link.write("CALC1:MATH:MEM")
    link.query("*OPC?")
    memory = numbers(link.query("CALC1:DATA:FMEM?"))
    check("held math: memory is the data", memory == data)
    link.write("CALC1:MATH:FUNC DIV")
    ratio = numbers(link.query("CALC1:DATA:FDAT?"))
    worst = max(abs(v) for v in ratio[0::2])
    check("held math: data over memory is 0 dB", len(ratio) == len(data) and worst == 0.0, f"worst {worst} dB")
    link.write("CALC1:MATH:FUNC NORM")
    check("held math: data again", numbers(link.query("CALC1:DATA:FDAT?")) == data)
    link.write("INIT1:CONT ON")
    link.errors_empty("held data math")


def snapshot(path):
    out = {}
    for root, dirs, files in os.walk(path):
        for name in dirs + files:
            p = os.path.join(root, name)
            out[p] = open(p, "rb").read() if os.path.isfile(p) else None
    return out


def refusals(link):
    outside = tempfile.mkdtemp(prefix="orvix-outside-")
    with open(os.path.join(outside, "secret.sta"), "wb") as f:
        f.write(b"secret")
    os.symlink(outside, os.path.join(folder("State"), "out"))
    before = snapshot(outside)
    home_before = set(os.listdir(HOME))
    rel = os.path.relpath(outside, folder("State"))
    commands = [
        'MMEM:STOR "../evil.sta"',
        f'MMEM:STOR "{rel}/evil.sta"',
        f'MMEM:STOR "{outside}/evil.sta"',
        'MMEM:STOR "out/evil.sta"',
        'MMEM:STOR "State/out/evil.sta"',
        'MMEM:LOAD "out/secret.sta"',
        'MMEM:LOAD "State/out/secret.sta"',
        f'MMEM:LOAD "{outside}/secret.sta"',
        'MMEM:STOR:FDAT "../evil.csv"',
        f'MMEM:STOR:SNP "{outside}/evil.s2p"',
        'MMEM:STOR:IMAG "../../evil.png"',
        f'MMEM:COPY "State/x.sta","{outside}/copy.sta"',
        'MMEM:COPY "State/out/secret.sta","State/copy.sta"',
        f'MMEM:DEL "{outside}/secret.sta"',
        'MMEM:DEL "State/out/secret.sta"',
        f'MMEM:MDIR "{outside}/made"',
        f'MMEM:STOR:LIM "{outside}/evil.lim"',
        'MMEM:LOAD:LIM "../State/out/secret.sta"',
    ]
    for command in commands:
        link.write("*CLS")
        link.write(command)
        reply = link.query("SYST:ERR?")
        check(f"refused: {command}", reply.startswith("-257,"), reply)
    for name in (f"{outside}/secret.sta", "State/out/secret.sta", "../SysConfig.dat"):
        link.write("*CLS")
        link.write(f'MMEM:TRAN? "{name}"')
        reply = link.query("SYST:ERR?")
        check(f"TRAN? refused: {name}", reply.startswith("-257,"), reply)
    check("nothing outside changed", snapshot(outside) == before)
    check("nothing new beside the data folders", set(os.listdir(HOME)) == home_before,
          sorted(set(os.listdir(HOME)) ^ home_before))
    check("no copy inside", not os.path.exists(os.path.join(folder("State"), "copy.sta")))
    link.errors_empty("refusals")


def exports_the_disk_refuses(link):
    """Touchstone and CSV stores into a folder the disk does not write (a
    read-only one, a full one) queue -200 "File not written" whichever
    command writes them, and an old file there is kept."""
    import subprocess

    link.write("*CLS;:INIT1:CONT OFF;:INIT1")
    link.query("*OPC?")
    link.write("MMEM:STOR:SNP:TYPE:S2P 1,2")
    places = []
    for kind in ("FixtureSim", "CSV"):
        ro, full = os.path.join(folder(kind), "ro"), os.path.join(folder(kind), "full")
        os.makedirs(ro, exist_ok=True)
        os.makedirs(full, exist_ok=True)
        for name in ("old.s2p", "old.csv"):
            with open(os.path.join(ro, name), "w") as f:
                f.write("old")
        if subprocess.run(f"mount --bind {ro} {ro} && mount -o remount,bind,ro {ro}", shell=True).returncode:
            print("no mount: the refused exports are not checked", file=sys.stderr)
            return
        places.append(ro)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16k", "tmpfs", full], check=True)
        places.append(full)
        for name in ("old.s2p", "old.csv"):
            with open(os.path.join(full, name), "w") as f:
                f.write("old")
        try:
            with open(os.path.join(full, "filler"), "wb") as f:
                while True:
                    f.write(b"\0" * 1024)
                    f.flush()
        except OSError:
            pass
    try:
        for command in ('MMEM:STOR:SNP "FixtureSim/{}/{}.s2p"', 'SENS1:SNP0:FORM0:SAVE "FixtureSim/{}/{}.s2p"',
                        'MMEM:STOR:FDAT "CSV/{}/{}.csv"'):
            for where in ("ro", "full"):
                for name in ("new", "old"):
                    sent = command.format(where, name)
                    link.write(sent)
                    got = link.query("SYST:ERR?")
                    check(f"refused by the disk: {sent}", got.startswith('-200,"Execution error;File not written;'), got)
        for place in places:
            names = sorted(os.listdir(place))
            want = ["old.csv", "old.s2p"] if place.endswith("ro") else ["filler", "old.csv", "old.s2p"]
            check(f"{place}: nothing new", names == want, names)
            for name in ("old.s2p", "old.csv"):
                check(f"{place}/{name} kept", open(os.path.join(place, name)).read() == "old")
    finally:
        for place in places:
            subprocess.run(["umount", place])
        link.write("INIT1:CONT ON")
    link.errors_empty("exports the disk refuses")


def main():
    rm = pyvisa.ResourceManager("@py")
    link = Link(rm, "TCPIP0::127.0.0.1::5025::SOCKET", True)
    # A fresh program saves states with their calibration.
    save_type = link.query("MMEM:STOR:STYP?")
    check("save type at start", save_type == "CSTate", save_type)
    state_round_trip(link)
    limit_table_round_trip(link)
    exports(link)
    fixed_exports(link)
    catalogue(link)
    capture_data(link)
    held_data_math(link)
    refusals(link)
    exports_the_disk_refuses(link)
    link.close()
    vxi = Link(rm, "TCPIP0::127.0.0.1::inst0::INSTR", False)
    state_round_trip(vxi)
    fixed_exports(vxi)
    catalogue(vxi)
    vxi.close()
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
