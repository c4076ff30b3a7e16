"""Every display format over pyvisa against the closed form of the
simulator's known device (the band-pass filter file behind ideal error
boxes, without noise), on S21 and S11, with and without an electrical delay
and a phase offset:

- FDAT? is the device file between its points turned into the format: the
  delay turns the phase of the phase, group delay, Smith and polar
  formats, the offset that of the phase, Smith and polar formats;
  Smith(R+jX) and Smith(G+jB) answer the impedance and the admittance at
  50 ohm, the Log and Lin charts magnitude and phase;
- a marker between two points reads the straight line between them in the
  format's readout coordinates (MARK:Y?);
- the statistics over the sweep (MST:DATA?) are the mean, the population
  standard deviation and the peak-to-peak of the value each format reads
  (for the charts the first one FDAT? answers: dB, magnitude, real part,
  resistance or conductance);
- auto scale fills 80 % of the grid with a 1-2-5 step per division, the
  reference value a whole number of steps from the middle, on the middle
  line; the Smith and polar charts get the full scale of their largest
  component."""
import cmath
import math
import os

import numpy as np

import pyvisa
from dut import device_at, read_dut
from scpilink import check, finish, no_error, one_channel, values

PI_F = 3.1415927410125732  # the single-precision pi of the conversions
Z0 = 50.0
START, STOP, POINTS = 1.3e9, 1.7e9, 201
# An electrical delay and a phase offset: none, each alone, both.
SETTINGS = [(0.0, 0.0), (1.234e-9, 0.0), (0.0, 37.5), (2.5e-9, -120.0)]
DELAYED = {"PHAS", "UPH", "GDEL", "SLOG", "SLIN", "SCOM", "SMIT", "SADM", "PLOG", "PLIN", "POL"}
TURNED = {"PHAS", "SLOG", "SLIN", "SCOM", "SMIT", "SADM", "PLOG", "PLIN", "POL"}
# Formats whose second value (or only value) is an angle in degrees.
ANGLES = {"PHAS": (0,), "SLOG": (1,), "SLIN": (1,), "PLOG": (1,), "PLIN": (1,)}
CHARTS = {"SLOG", "SLIN", "SCOM", "SMIT", "SADM", "PLOG", "PLIN", "POL"}
FORMATS = ["MLOG", "MLIN", "PHAS", "UPH", "GDEL", "SWR", "REAL", "IMAG"] + sorted(CHARTS)


def degrees(z):
    """The phase of z in degrees as the instrument takes it (acos, sign of
    the imaginary part)."""
    m = abs(z) or 1e-10
    return math.acos(max(-1.0, min(1.0, z.real / m))) * (-1.0 if z.imag < 0 else 1.0) * 180 / PI_F


def wrap_once(p):
    return p - 360 if p > 180 else p + 360 if p < -180 else p


def turn(z, deg):
    return cmath.rect(abs(z), math.radians(wrap_once(degrees(z) + deg)))


def delay_degrees(tau, f):
    theta = (f / 1e9) * (tau * 1e9) * 2 * PI_F
    return degrees(complex(math.cos(theta), math.sin(theta)))


def swr(z):
    m = abs(z)
    m = 0.99999 if m == 1 else m
    return (1 + m) / abs(1 - m)


def group_delay(z1, z2, df):
    p1, p2 = degrees(z1), degrees(z2)
    if p1 > 0 and p2 < 0:
        p2 += 360
    d = math.radians(p2 - p1)
    d = d - 2 * math.pi if d > math.pi else d + 2 * math.pi if d < -math.pi else d
    return -d / (2 * math.pi * df)


def unwrapped(phases):
    out, turns = [phases[0]], 0
    for a, b in zip(phases, phases[1:]):
        if a > 0 and b < 0 and b - a < -90:
            turns += 1
        elif a < 0 and b > 0 and b - a > 90:
            turns -= 1
        out.append(b + 360 * turns)
    return out


def chart_pair(fmt, z):
    """The two values FDAT? answers for one point of a Smith or polar chart."""
    if fmt in ("SLOG", "PLOG"):
        return 20 * math.log10(abs(z)), degrees(z)
    if fmt in ("SLIN", "PLIN"):
        return abs(z), degrees(z)
    if fmt == "SMIT":
        impedance = Z0 * (1 + z) / (1 - z)
        return impedance.real, impedance.imag
    if fmt == "SADM":
        admittance = (1 - z) / (Z0 * (1 + z))
        return admittance.real, admittance.imag
    return z.real, z.imag


def expected(fmt, freqs, device, tau, offset):
    z = list(device)
    if fmt in DELAYED and tau:
        z = [turn(v, delay_degrees(tau, f)) for v, f in zip(z, freqs)]
    if fmt in TURNED and offset:
        z = [turn(v, offset) for v in z]
    first = {
        "MLOG": lambda: [20 * math.log10(abs(v)) for v in z],
        "MLIN": lambda: [abs(v) for v in z],
        "SWR": lambda: [swr(v) for v in z],
        "REAL": lambda: [v.real for v in z],
        "IMAG": lambda: [v.imag for v in z],
        "PHAS": lambda: [degrees(v) for v in z],
        "UPH": lambda: unwrapped([degrees(v) for v in z]),
        # The first point takes the delay between the first two.
        "GDEL": lambda: [group_delay(z[max(k - 1, 0)], z[max(k, 1)], freqs[1] - freqs[0])
                         for k in range(len(z))],
    }
    if fmt in first:
        return np.array([(v, 0.0) for v in first[fmt]()])
    return np.array([chart_pair(fmt, v) for v in z])


def differences(fmt, got, want):
    """Per point, how far the answer lies from the closed form: angles in
    degrees, the rest relative to the size of the point's value (Smith
    impedances grow without bound near the filter's pass band)."""
    d = got - want
    for k in ANGLES.get(fmt, ()):
        d[:, k] = (d[:, k] + 180) % 360 - 180
    size = np.maximum(1.0, np.hypot(want[:, 0], want[:, 1]))
    if fmt == "GDEL":
        size = np.maximum(1e-9, np.abs(want[:, 0]))
    return np.hypot(d[:, 0], d[:, 1]) / np.where([fmt in ANGLES] * len(d), 1.0, size)


def sweep(inst):
    inst.write("INIT1")
    check("*OPC? after INIT1", inst.query("*OPC?").strip() == "+1")


def formats_and_markers(inst, dut):
    freqs = values(inst, "CALC1:DATA:XAX?")
    check("stimulus", len(freqs) == POINTS and freqs[0] == START and freqs[-1] == STOP)
    # Markers between two points and on one.
    places = [1.4013e9, 1.5e9]
    inst.write("CALC1:MARK1 ON;:CALC1:MARK2 ON;:CALC1:MST ON")
    inst.write(f"CALC1:MARK1:X {places[0]:.6e};:CALC1:MARK2:X {places[1]:.6e}")
    seams = set()
    for name in ("S21", "S11"):
        device = [device_at(dut, name, f) for f in freqs]
        inst.write(f"CALC1:PAR1:DEF {name}")
        for fmt in FORMATS:
            for tau, offset in SETTINGS:
                tag = f"{name} {fmt} delay {tau:g} offset {offset:g}"
                inst.write(f"CALC1:FORM {fmt};:CALC1:CORR:EDEL:TIME {tau:g};:CALC1:CORR:OFFS:PHAS {offset:g}")
                sweep(inst)
                got = values(inst, "CALC1:DATA:FDAT?").reshape(-1, 2)
                want = expected(fmt, freqs, device, tau, offset)
                worst = differences(fmt, got, want)
                k = int(np.argmax(worst))
                check(f"{tag}: FDAT?", worst[k] < 1e-4, f"point {k}: {got[k]} for {want[k]}")
                first = got[:, 0]
                spread = (first.mean(), first.std(), first.max() - first.min())
                stats = values(inst, "CALC1:MST:DATA?")
                err = max(abs(a - b) / max(abs(b), 1e-12) for a, b in zip(stats, spread))
                check(f"{tag}: MST:DATA?", err < 1e-9, f"{list(stats)} for {spread}")
                markers = list(enumerate(places, 1))
                if fmt in CHARTS and 1 in ANGLES.get(fmt, ()):
                    # Marker 3 between two points on either side of the
                    # phase's seam, where there is one.
                    seam = np.nonzero(np.abs(np.diff(got[:, 1])) > 180)[0]
                    if len(seam):
                        x = freqs[seam[0]] + 0.25 * (freqs[1] - freqs[0])
                        inst.write(f"CALC1:MARK3 ON;:CALC1:MARK3:X {x:.6e}")
                        markers.append((3, x))
                        seams.add(fmt)
                for m, x in markers:
                    i = int(np.searchsorted(freqs, x, side="right")) - 1
                    t = (x - freqs[i]) / (freqs[i + 1] - freqs[i])
                    # The FDAT? pairs are the readout's own coordinates; a
                    # chart's phase goes the short way round.
                    a, b = got[i], got[i + 1]
                    line = [a[j] + t * (b[j] - a[j]) for j in range(2)]
                    if fmt in CHARTS and 1 in ANGLES.get(fmt, ()):
                        line[1] = wrap_once(a[1] + t * ((b[1] - a[1] + 180) % 360 - 180))
                    if fmt not in CHARTS:
                        line[1] = 0.0
                    y = values(inst, f"CALC1:MARK{m}:Y?")
                    size = [1e-9 if fmt == "GDEL" else 1.0] * 2
                    err = max(abs(y[j] - line[j]) / max(size[j], abs(line[j])) for j in range(2))
                    check(f"{tag}: marker {m} Y?", err < 1e-9, f"{list(y)} for {line}")
    check("a marker across the phase's seam on every chart with a phase", seams == {"SLOG", "SLIN", "PLOG", "PLIN"},
          str(seams))
    inst.write("CALC1:CORR:EDEL:TIME 0;:CALC1:CORR:OFFS:PHAS 0;:CALC1:MARK1 OFF;:CALC1:MARK2 OFF;:CALC1:MARK3 OFF;:CALC1:MST OFF")
    no_error(inst, "formats")


def step_125(x):
    """The smallest 1, 2 or 5 times a power of ten that is not below x, as
    the scale page rounds (from 10 up it rounds the integer part)."""
    if x >= 10:
        x = float(int(x))
    e = math.floor(math.log10(x))
    for m in (1, 2, 5, 10):
        if x <= m * 10.0**e * (1 + 1e-12):
            return m * 10.0**e
    return 10.0 ** (e + 1)


def auto_scale(inst, dut):
    for name in ("S21", "S11"):
        inst.write(f"CALC1:PAR1:DEF {name}")
        for fmt in ("MLOG", "MLIN", "PHAS", "UPH", "GDEL", "SWR", "REAL", "IMAG", "SMIT", "PLIN"):
            for divisions in (10, 8, 14):
                tag = f"{name} {fmt} auto scale, {divisions} divisions"
                inst.write(f"CALC1:FORM {fmt};:DISP:WIND1:Y:DIV {divisions}")
                sweep(inst)
                inst.write("DISP:WIND1:TRAC1:Y:AUTO")
                got = (float(inst.query("DISP:WIND1:TRAC1:Y:PDIV?")),
                       float(inst.query("DISP:WIND1:TRAC1:Y:RLEV?")),
                       int(inst.query("DISP:WIND1:TRAC1:Y:RPOS?")))
                v = values(inst, "CALC1:DATA:FDAT?").reshape(-1, 2)
                if fmt in CHARTS:
                    # The charts' formatted components are the reflection's
                    # real and imaginary parts, whatever FDAT? answers.
                    gamma = [device_at(dut, name, f) for f in values(inst, "CALC1:DATA:XAX?")]
                    top, bottom = max(g.real for g in gamma), min(g.real for g in gamma)
                    per_div = max(max(abs(g.real), abs(g.imag)) for g in gamma)
                else:
                    top, bottom = v[:, 0].max(), v[:, 0].min()
                    per_div = (top - bottom) / 0.8 / divisions
                per_div = step_125(per_div)
                ref = math.trunc((top + bottom) / 2 / per_div) * per_div
                ok = (math.isclose(got[0], per_div, rel_tol=1e-9)
                      and math.isclose(got[1], ref, rel_tol=1e-9, abs_tol=1e-12 * per_div)
                      and got[2] == divisions // 2)
                check(tag, ok, f"{got} for {(per_div, ref, divisions // 2)}")
    no_error(inst, "auto scale")


def main():
    dut = read_dut(os.environ["ORVIX_TEST_DUT"])
    rm = pyvisa.ResourceManager("@py")
    inst = one_channel(rm, START, STOP, POINTS)
    inst.write("INIT1:CONT OFF")
    formats_and_markers(inst, dut)
    auto_scale(inst, dut)
    inst.close()


if __name__ == "__main__":
    finish(main, "formats, markers, statistics and auto scale as the closed forms")
