#!/usr/bin/env python3
"""Reads the program's own files in a program folder from their byte layouts,
without any code of the program, and checks them against one another:

  read_program_files.py FOLDER SERIAL

- "SysConfig.dat": exactly the default file a first start writes, byte for
  byte (sections, keys in their order, CR LF line ends).
- "Factory.dat" and "Check.dat": the checksummed container (CRC-32 with the
  register starting at 0, 64-bit length); the factory file's serial text is
  SERIAL (the identification reply's third field), its values fill whole
  ports and port pairs of one grid, and the check file holds their sum formed
  in single precision in file order.
- "PowerCal.data" and "PowerAr.data": name word, marks, the MD5 digest of the
  data block, a data block of the size the header gives, and the identity of
  the instrument whose words make SERIAL.
- "CalKit/CalKit01.ckd" .. "CalKit33.ckd": a kit section, a class section and
  standard sections whose numbers are written in their formats.

Prints one line per file and "ok" at the end; exits non-zero naming the first
difference.
"""
import hashlib
import re
import struct
import sys
import zlib

import numpy as np

folder, serial = sys.argv[1], sys.argv[2]


def fail(text):
    sys.exit("FAIL: " + text)


def crc_register_zero(data):
    # The reflected CRC-32 of polynomial 0xEDB88320 with the register starting
    # at 0 and the final complement: zlib's CRC-32 started from ~0.
    return zlib.crc32(data, 0xFFFFFFFF) & 0xFFFFFFFF


def container(name):
    raw = open(f"{folder}/{name}", "rb").read()
    if len(raw) < 12:
        fail(f"{name}: {len(raw)} bytes, shorter than the header")
    crc, length = struct.unpack_from("<IQ", raw, 0)
    if length != len(raw) - 12:
        fail(f"{name}: length field {length}, {len(raw) - 12} data bytes")
    data = raw[12:]
    if crc_register_zero(data) != crc:
        fail(f"{name}: CRC {crc:08x}, data gives {crc_register_zero(data):08x}")
    return data


def string_item(data, at):
    field = data[at:at + 4]
    digits = re.match(rb"[0-9]*", field).group()
    n = int(digits) if digits else 0
    if len(digits) < 4 and field[len(digits)] != 0:
        fail(f"string length field {field!r}: no NUL after the digits")
    return data[at + 4:at + 4 + n].decode("latin-1"), at + 4 + n


# --- SysConfig.dat ---------------------------------------------------------
trace = ["255255000", "000255255", "255000255", "000255000", "255204000", "255153153", "153204255",
         "255204204", "153204153", "051102255", "255051051", "255204051", "051153191", "000255153",
         "255153000", "153051191"]
mem = ["196196000", "000196196", "196000196", "000196000", "196157000", "196117117", "117157196",
       "196157157", "117157117", "039092196", "196039039", "196157039", "039117146", "000196117",
       "196117000", "117039146"]
lines = ["[SysInfo]", "UseESN=FALSE", "Company=Norvane Technologies", "ModuleType=Orvix",
         "ESN=60101000401000", "HardwareVersion=1.1", "ConnectMode=USB", "Luminance=50",
         "SpeakerSource=NULL", "MarkerFontSize=15", "DemoMode=OFF", "Language=English",
         "OrvixIP=192.168.1.254", "PowerRecoup=1", "FactoryCal=1", "ThruType=Delay/Thru", "ChannelTrace=6",
         "[StateFile]"]
lines += [f"State{i}=State{i}" for i in range(1, 11)]
lines += ["[TraceColor]"] + [f"Trace{i + 1}={c}" for i, c in enumerate(trace)]
lines += ["[MemTraceColor]"] + [f"MemTrace{i + 1}={c}" for i, c in enumerate(mem)]
expected = "".join(line + "\r\n" for line in lines).encode()
written = open(f"{folder}/SysConfig.dat", "rb").read()
if written != expected:
    at = next((i for i, (a, b) in enumerate(zip(written, expected)) if a != b), min(len(written), len(expected)))
    fail(f"SysConfig.dat differs from the default file at byte {at}: {written[at:at + 40]!r}"
         f" where {expected[at:at + 40]!r}")
print(f"SysConfig.dat: the default file, {len(written)} bytes")

# --- Factory.dat and Check.dat -----------------------------------------------
data = container("Factory.dat")
text, at = string_item(data, 0)
if text != serial:
    fail(f"Factory.dat serial text {text!r}, the instrument's is {serial!r}")
(stamp,) = struct.unpack_from("<i", data, at)
at += 4
values = np.frombuffer(data, dtype="<f4", offset=at)
if (len(data) - at) % 4 or not np.all(np.isfinite(values)):
    fail("Factory.dat: the values are no whole number of finite floats")
# Per grid point: 3 complex terms per port, 2 per port pair.
layouts = [(p, len(values) // (6 * p + 2 * p * (p - 1))) for p in (1, 2, 3, 4)
           if len(values) % (6 * p + 2 * p * (p - 1)) == 0]
if not layouts:
    fail(f"Factory.dat: {len(values)} floats fill no whole set of ports and port pairs")
check = container("Check.dat")
if len(check) != 8:
    fail(f"Check.dat holds {len(check)} data bytes, not two floats")
real, imag = struct.unpack("<ff", check)
# The complex sum in single precision, one value after the other.
sum_re = np.float32(0)
sum_im = np.float32(0)
for x in values[0::2]:
    sum_re = np.float32(sum_re + x)
for x in values[1::2]:
    sum_im = np.float32(sum_im + x)
if (np.float32(real), np.float32(imag)) != (sum_re, sum_im):
    fail(f"Check.dat holds ({real!r}, {imag!r}), the values sum to ({sum_re!r}, {sum_im!r})")
print(f"Factory.dat: serial {text}, stamp {stamp}, {len(values)} floats (ports, grid: {layouts});"
      f" Check.dat: their sum")

# --- PowerCal.data and PowerAr.data ------------------------------------------
for name, word in (("PowerCal.data", b"PowerRecoupFile"), ("PowerAr.data", b"ArRecoupFile")):
    raw = open(f"{folder}/{name}", "rb").read()
    header, block = raw[:1024], raw[1024:]
    if len(header) < 1024:
        fail(f"{name}: {len(raw)} bytes, shorter than the header")
    if header[64:88].split(b"\0")[0] != word or header[88:92] != b"\xaa" * 4:
        fail(f"{name}: name word {header[64:88]!r}, marks {header[88:92].hex()}")
    if hashlib.md5(block).digest() != header[92:108]:
        fail(f"{name}: the digest is not the MD5 of its data block")
    identity = struct.unpack_from("<14I", header, 108)
    owner = "%04d%d%d%04d%04d" % (identity[0], identity[1], identity[2], identity[3], identity[5])
    if owner != serial:
        fail(f"{name}: identity {owner}, the instrument is {serial}")
    version = header[1]
    if version not in (1, 2, 3) or (word == b"ArRecoupFile" and version == 3):
        fail(f"{name}: version {version}")
    if version == 3:
        points, ports, _, _, levels = struct.unpack_from("<5i", header, 208)
        size = points * (levels * ports + 1) * 4
    else:
        (points,) = struct.unpack_from("<i", header, 224)
        if word == b"PowerRecoupFile":
            size = points * 192
        else:
            size = points * (32 if points <= 4001 else 16) + 192
    if version == 2 and points <= 0:
        fail(f"{name}: version 2 with point count {points}")
    if version != 1 and len(block) != size:
        fail(f"{name}: {len(block)} data bytes, the header asks for {size}")
    print(f"{name}: version {version}, {points} points, {len(block)} data bytes, the instrument's")

# --- CalKit01.ckd .. CalKit33.ckd --------------------------------------------
formats = {"Fmin": "%.5E", "Fmax": "%.5E", "OffsetDelay": "%.4E", "OffsetZ0": "%G", "OffsetLoss": "%G",
           "ArbImpedance": "%G"}
formats.update({f"C{k}": "%.4E" for k in range(4)})
formats.update({f"L{k}": "%.4E" for k in range(4)})
order = ["StdType", "Label", "No", "Fmin", "Fmax", "C0", "C1", "C2", "C3", "L0", "L1", "L2", "L3",
         "OffsetDelay", "OffsetZ0", "OffsetLoss", "ArbImpedance"]
standards = 0
for slot in range(1, 34):
    name = "CalKit%02d.ckd" % slot
    text = open(f"{folder}/CalKit/{name}", "rb").read().decode("latin-1")
    if "\n" in text.replace("\r\n", ""):
        fail(f"{name}: a line not ended by CR LF")
    sections = []
    for line in text.split("\r\n")[:-1]:
        if line.startswith("["):
            sections.append((line[1:line.index("]")], []))
        elif "=" in line:
            key, value = line.split("=", 1)
            sections[-1][1].append((key, value))
        elif line:
            fail(f"{name}: line {line!r}")
    if [s for s, _ in sections[:2]] != ["CalKit", "CLSs"]:
        fail(f"{name}: sections begin {[s for s, _ in sections[:2]]}")
    if [k for k, _ in sections[0][1]] != ["Label", "Description"]:
        fail(f"{name}: kit section keys {sections[0][1]}")
    for n, (section, entries) in enumerate(sections[2:]):
        # The built-in kits' files also name each standard's medium.
        if section != "STD%02d" % (n + 1) or [k for k, _ in entries] != order + ["Media"]:
            fail(f"{name}: section {section} with keys {[k for k, _ in entries]}")
        for key, value in entries:
            if key in ("StdType", "No", "Media"):
                if value != "%d" % int(value):
                    fail(f"{name} {section}: {key}={value!r} is no %d text")
            elif key in formats and formats[key] % float(value) != value:
                fail(f"{name} {section}: {key}={value!r} is not written as {formats[key]}")
        standards += 1
print(f"CalKit01.ckd .. CalKit33.ckd: {standards} standards, every number in its format")
print("ok")
