"""The data folders under attack, as a raw-socket client sees them: every
store refused (-257, or the error its own checks give first) on another
kind's folder and on the program's own files, which stay byte for byte; a
FIFO under a data file's name answers an error instead of holding the
program; links that lead out of the data folders, or nowhere, create
nothing; a name of 254 characters saves; and failures to read or write
(an unreadable recall, a full disk under the kit files, a settings file
that cannot be replaced) are queued, not kept silent. The program's own
files are written to the file named by the last argument; with
--after-restart the next start is checked against them instead."""
import hashlib
import json
import os
import subprocess
import sys
import tempfile

import pyvisa

from scpilink import Link, check, failures

HOME = os.environ["ORVIX_HOME"]


def at(*parts):
    return os.path.join(HOME, *parts)


def error(link, command):
    """The code the command queued; the reply is waited for with the link's
    time-out, so a command that holds the program fails here."""
    link.write("*CLS")
    link.write(command)
    link.query("*OPC?")
    return link.query("SYST:ERR?").split(",")[0]


def digest(path):
    """The contents' digest; None for anything but a regular file."""
    if not os.path.isfile(path):
        return None
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def tree(path):
    """Every entry below a folder with its contents' digest (None for folders
    and other kinds of file)."""
    out = {}
    for root, dirs, files in os.walk(path):
        for name in dirs + files:
            p = os.path.join(root, name)
            out[p] = digest(p) if os.path.isfile(p) and not os.path.islink(p) else None
    return out


# The stores, each with the folder its kind belongs in (None: the file
# service, which has no kind) and the name's extension.
WRITERS = [
    ('MMEM:STOR "{}"', "State", "sta"),
    ('MMEM:STOR:FDAT "{}"', "CSV", "csv"),
    ('MMEM:STOR:IMAG "{}"', "JPG", "png"),
    ('MMEM:STOR:SEGM "{}"', "Segment", "seg"),
    ('MMEM:STOR:LIM "{}"', "Limit", "lim"),
    ('MMEM:STOR:PLIM "{}"', "Limit", "lim"),
    ('MMEM:STOR:RLIM "{}"', "Limit", "rlm"),
    ('MMEM:STOR:CKIT1 "{}"', "CalKit", "ckd"),
    ('MMEM:STOR:SWIT:MEAS:DATA "{}"', "CSV", "txt"),
    ('MMEM:STOR:SNP "{}"', "FixtureSim", "s2p"),
    ('SENS1:SNP:FORM:SAVE "{}"', "FixtureSim", "s2p"),
    ('MMEM:COPY "State/src.sta","{}"', None, "sta"),
    ('MMEM:DEL "{}"', None, ""),
    ('MMEM:MDIR "{}"', None, ""),
]


def own_files():
    """The files the program keeps for itself, made first where a fresh start
    has none."""
    factory = sorted(os.listdir(at("Factory"))) if os.path.isdir(at("Factory")) else []
    os.makedirs(at("EcalStdData"), exist_ok=True)
    with open(at("EcalStdData", "module.dat"), "wb") as f:
        f.write(b"characterisation")
    files = [at("State", "Autorec.sta"), at("CalKit", "CalKit05.ckd"), at("Channel", "A"),
             at("EcalStdData", "module.dat")]
    files += [at("Factory", n) for n in factory if os.path.isfile(at("Factory", n))]
    return files


def kinds_and_own_files(link):
    link.write('*CLS;:MMEM:STOR "Autorec.sta"')
    link.query("*OPC?")
    link.write('MMEM:STOR "src.sta"')
    link.query("*OPC?")
    link.write("MMEM:STOR:CHAN A")
    link.query("*OPC?")
    link.errors_empty("own files made")
    owned = own_files()
    before = {p: digest(p) for p in owned}
    folders = ("State", "CSV", "JPG", "Segment", "Limit", "CalKit", "Channel", "Factory",
               "FixtureSim", "EcalStdData")
    trees = {f: tree(at(f)) for f in folders}
    for template, kind, ext in WRITERS:
        targets = list(owned) + [at("Factory", "new.dat"), at("Factory")]
        if kind == "State":
            targets.remove(at("State", "Autorec.sta"))  # a state over a state
        if kind == "CalKit":
            targets.remove(at("CalKit", "CalKit05.ckd"))  # a kit over a kit
        if kind:
            other = "CSV" if kind == "State" else "State"
            targets.append(at(other, "w." + ext))
        for target in targets:
            command = template.format(target)
            # A capture name without "." is refused by its own check first.
            want = "-220" if "SWIT" in template and "." not in target else "-257"
            # A folder that is there is made by changing nothing.
            if template.startswith("MMEM:MDIR") and target == at("Factory"):
                want = "+0"
            got = error(link, command)
            check(f"refused: {command}", got == want, got)
    for p, d in before.items():
        check(f"kept byte for byte: {p}", digest(p) == d)
    for f, t in trees.items():
        now = tree(at(f))
        changed = sorted(p for p in set(now) | set(t) if now.get(p, "gone") != t.get(p, "gone"))
        check(f"nothing new or changed in {f}", not changed, changed[:6])
    # What the writers may do: a state over a state, a kit over a kit.
    check("a state over Autorec.sta", error(link, 'MMEM:STOR "Autorec.sta"') == "+0")
    check("the user's own kit file", error(link, 'MMEM:STOR:CKIT1 "' + at("CalKit", "MyKit.ckd") + '"') == "+0")
    check("MyKit.ckd written", os.path.getsize(at("CalKit", "MyKit.ckd")) > 0)


def fifos(link):
    for name in ("JPG/f.png", "CSV/f.txt", "FixtureSim/f.s2p", "State/f.sta", "Limit/f.lim"):
        os.mkfifo(at(name))
    for command, want in (('MMEM:STOR:IMAG "f.png"', "-257"),
                          ('MMEM:STOR:SWIT:MEAS:DATA "CSV/f.txt"', "-257"),
                          ('CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL "f.s2p"', "-257"),
                          ('CALC1:FSIM:SEND:PMC:PORT1:USER:FIL "f.s2p"', "-257"),
                          ('MMEM:STOR:SNP "f.s2p"', "-257"),
                          ('MMEM:STOR "f.sta"', "-257"),
                          ('MMEM:LOAD "f.sta"', "+100"),
                          ('MMEM:LOAD:LIM "f.lim"', "+100"),
                          ('MMEM:TRAN? "State/f.sta"', "-256"),
                          ('MMEM:COPY "State/f.sta","State/c.sta"', "-256")):
        got = error(link, command)
        check(f"FIFO: {command}", got == want, got)
    check("*IDN? after the FIFOs", link.query("*IDN?") != "")


def links(link):
    outside = tempfile.mkdtemp(prefix="orvix-outside-")
    for name, target in (("JPG/dl.png", "a.png"), ("CSV/dl.txt", "b.txt"), ("State/dl.sta", "c.sta"),
                         ("Limit/dl.lim", "d.lim"), ("FixtureSim/dl.s2p", "e.s2p"), ("CSV/dl.csv", "f.csv")):
        os.symlink(os.path.join(outside, target), at(name))
    os.symlink(at("State", "src.sta"), at("CSV", "in.sta"))
    source = digest(at("State", "src.sta"))
    for command in ('MMEM:STOR:IMAG "dl.png"',
                    'MMEM:STOR:SWIT:MEAS:DATA "CSV/dl.txt"',
                    'MMEM:COPY "State/src.sta","State/dl.sta"',
                    'MMEM:STOR "dl.sta"',
                    'MMEM:STOR:LIM "dl.lim"',
                    'MMEM:STOR:SNP "dl.s2p"',
                    'MMEM:STOR:FDAT "dl.csv"',
                    'MMEM:COPY "State/Autorec.sta","CSV/in.sta"'):
        got = error(link, command)
        check(f"link: {command}", got == "-257", got)
    check("nothing created outside", os.listdir(outside) == [], os.listdir(outside))
    check("the link's own target kept", digest(at("State", "src.sta")) == source)


def long_names(link):
    for command, folder, ext in (('MMEM:STOR "{}"', "State", ".sta"), ('MMEM:STOR:FDAT "{}"', "CSV", ".csv"),
                                 ('MMEM:STOR:IMAG "{}"', "JPG", ".png")):
        for length in (246, 254):
            name = "a" * (length - len(ext)) + ext
            got = error(link, command.format(name))
            check(f"{length} characters: {command}", got == "+0", got)
            check(f"{length} characters: file", os.path.isfile(at(folder, name)))


def read_and_write_failures(link):
    # Recalls of what cannot be read as a file.
    os.makedirs(at("Channel", "B"), exist_ok=True)
    for command in ('MMEM:LOAD "f.sta"', "MMEM:LOAD:CHAN B"):
        got = error(link, command)
        check(f"unreadable: {command}", got == "+100", got)

    # A full disk under the kit files: a small file system holding copies of
    # them, filled to the last block.
    kits = at("CalKit")
    saved = tempfile.mkdtemp(prefix="orvix-kits-")
    for n in os.listdir(kits):
        if os.path.isfile(os.path.join(kits, n)):
            with open(os.path.join(kits, n), "rb") as a, open(os.path.join(saved, n), "wb") as b:
                b.write(a.read())
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=2m", "tmpfs", kits]).returncode == 0
    if mounted:
        for n in os.listdir(saved):
            with open(os.path.join(saved, n), "rb") as a, open(os.path.join(kits, n), "wb") as b:
                b.write(a.read())
        try:
            with open(os.path.join(kits, "filler"), "wb") as f:
                while True:
                    f.write(b"\0" * 4096)
                    f.flush()
        except OSError:
            pass
    else:
        # Without a file system of its own the kit file is made read-only,
        # which its writer refuses the same way.
        print("no tmpfs: the kit file is made read-only instead", file=sys.stderr)
    label = link.query("SENS1:CORR:COLL:CKIT:LAB?")
    kit_files = {n: digest(os.path.join(kits, n)) for n in os.listdir(kits) if n.endswith(".ckd")}
    if not mounted:
        for n in kit_files:
            os.chmod(os.path.join(kits, n), 0o444)
    got = error(link, 'SENS1:CORR:COLL:CKIT:LAB "Lost kit"')
    check("full disk: CKIT:LAB queues an error", got == "-200", got)
    check("full disk: label kept", link.query("SENS1:CORR:COLL:CKIT:LAB?") == label)
    check("full disk: kit files kept",
          {n: digest(os.path.join(kits, n)) for n in kit_files} == kit_files)
    if mounted:
        os.remove(os.path.join(kits, "filler"))
    else:
        for n in kit_files:
            os.chmod(os.path.join(kits, n), 0o644)
    check("room again: CKIT:LAB", error(link, 'SENS1:CORR:COLL:CKIT:LAB "' + label + '"') == "+0")
    if mounted:
        subprocess.run(["umount", kits], check=True)

    settings = at("SysConfig.dat")
    kept = digest(settings)
    os.chmod(settings, 0o444)
    for command in ("DISP:HIDE", "DISP:SHOW"):
        got = error(link, command)
        check(f"settings not replaceable: {command} queues an error", got == "-200", got)
    check("settings file kept", digest(settings) == kept)
    os.chmod(settings, 0o644)
    check("DISP:SHOW", error(link, "DISP:SHOW") == "+0")


def kept_files():
    """The program's own files and the user's beside them, as digests."""
    names = ["State/Autorec.sta", "State/src.sta", "Channel/A", "CalKit/MyKit.ckd"]
    names += ["CalKit/" + n for n in sorted(os.listdir(at("CalKit"))) if n.endswith(".ckd")]
    names += ["Factory/" + n for n in sorted(os.listdir(at("Factory"))) if os.path.isfile(at("Factory", n))]
    return {n: digest(at(n)) for n in names if os.path.isfile(at(n))}


def after_restart(link, kept):
    """The next start found the files as the first run left them, and every
    one of them reads back."""
    check("next start: error queue", link.query("SYST:ERR?") == '+0,"No error"')
    now = kept_files()
    for name, d in kept.items():
        check(f"next start: {name} kept", now.get(name) == d)
    for command in ('MMEM:LOAD "Autorec.sta"', "MMEM:LOAD:CHAN A",
                    'MMEM:LOAD:CKIT5 "' + at("CalKit", "CalKit05.ckd") + '"',
                    'MMEM:LOAD:CKIT1 "' + at("CalKit", "MyKit.ckd") + '"'):
        got = error(link, command)
        check(f"next start: {command}", got == "+0", got)


def main():
    rm = pyvisa.ResourceManager("@py")
    link = Link(rm, "TCPIP0::127.0.0.1::5025::SOCKET", True)
    record = sys.argv[-1] if len(sys.argv) > 1 else None
    try:
        run(link, record)
    finally:
        # Also when the program stopped answering.
        for f in failures:
            print("FAIL:", f)
    link.close()
    return 1 if failures else 0


def run(link, record):
    if "--after-restart" in sys.argv:
        with open(record) as f:
            after_restart(link, json.load(f))
    else:
        kinds_and_own_files(link)
        fifos(link)
        links(link)
        long_names(link)
        read_and_write_failures(link)
        # Nothing left that the next start would trip over.
        for name in ("JPG/f.png", "CSV/f.txt", "FixtureSim/f.s2p", "State/f.sta", "Limit/f.lim"):
            os.remove(at(name))
        os.rmdir(at("Channel", "B"))
        if record:
            with open(record, "w") as f:
                json.dump(kept_files(), f)


if __name__ == "__main__":
    sys.exit(main())
