"""How a trace turns the device's data into what it shows, and the ranges
that the source and time-domain commands keep, as a pyvisa client reads
them on both links from the band-pass filter behind ideal error boxes
without noise, one triggered sweep at a time:

- SDAT? is the device file between its points;
- the parameter conversions (Z and Y, reflection and transmission, 1/S)
  read back in Real and Imag (ASCII, 64-bit and 32-bit blocks in both byte
  orders) as the closed forms on the same SDAT? numbers, and the Smith
  charts' R+jX and G+jB with their marker, at 50, 75 and 25 ohm, and a
  held sweep's impedance at once after a new system impedance;
- the port extensions: a reflection turned and raised by twice its port's
  delay and loss line, a transmission by the sum of both ports';
- an electrical delay turns the phase by +360 f t and a phase offset adds
  its angle, in the formats that take them, and neither changes Log Mag;
- the marker's group delay becomes the electrical delay (the numpy phase
  slope of SDAT?), and is refused where there is none to take;
- the notch 3 dB above the marker at the reflection's minimum (BWID:DATA?)
  lies between the crossings of FDAT?;
- SOUR:POW clamps the level, and the attenuator, centre and span keep the
  power range within the source's limits; XAX? of a power sweep;
- the time-domain range in seconds and metres is held within the sweep's
  largest time, and the gate range within its limit."""
import os
import sys

import numpy as np
import pyvisa

from dut import device_at, read_dut
from scpilink import Link, check, complex_values, failures, values, wrap, BOTH_LINKS

POINTS = 201
F1, F2 = 1e9, 2e9
Z0 = 50.0
LIGHT = 299792458.0
PI = float(np.float32(np.pi))  # the library's angles use single-precision pi


def sweep(link, what):
    link.write("TRIG:SING")
    check(f"{link.tag} {what}: *OPC?", link.query("*OPC?") == "+1")


def error_code(link):
    return link.query("SYST:ERR?").split(",")[0]


# (FORM:DATA, pyvisa datatype, FORM:BORD, big endian, relative tolerance)
ENCODINGS = (("ASC", None, "NORM", False, 1e-9), ("REAL", "d", "NORM", True, 1e-9),
             ("REAL32", "f", "SWAP", False, 1e-6), ("REAL", "d", "SWAP", False, 1e-9))


def fdat_first(link, encoding):
    """The first value of every point of FDAT? in one encoding."""
    form, datatype, order, big, _ = encoding
    link.write(f"FORM:DATA {form};:FORM:BORD {order}")
    if datatype is None:
        v = values(link, "CALC1:DATA:FDAT?")
    else:
        v = np.array(link.inst.query_binary_values("CALC1:DATA:FDAT?", datatype=datatype,
                                                   is_big_endian=big, container=list))
    link.write("FORM:DATA ASC;:FORM:BORD NORM")
    return v[0::2]


def device(link, dut):
    stimulus = values(link, "CALC1:DATA:XAX?")
    check(f"{link.tag} stimulus", np.allclose(stimulus, np.linspace(F1, F2, POINTS), rtol=0, atol=1e-3))
    for name in ("S11", "S21"):
        link.write(f"CALC1:PAR1:DEF {name}")
        sweep(link, name)
        got = complex_values(link, "CALC1:DATA:SDAT?")
        want = np.array([device_at(dut, name, f) for f in stimulus])
        err = np.max(np.abs(got - want))
        check(f"{link.tag} {name} is the device", err < 1e-6, f"differs by {err:.3g}")
    return stimulus


def conversions(link, stimulus):
    # Each system impedance in turn; the conversions and the Smith charts'
    # readouts take it, the S-parameters do not change with it.
    for z0 in (Z0, 75.0, 25.0):
        link.write(f"SENS1:CORR:IMP {z0:g}")
        check(f"{link.tag} CORR:IMP? {z0:g}", float(link.query("SENS1:CORR:IMP?")) == z0)
        converted(link, z0, stimulus)
    # The held sweep shows each new system impedance without another sweep.
    link.write(f"SENS1:CORR:IMP {Z0:g};:CALC1:PAR1:DEF S11;:CALC1:CONV ON;:CALC1:CONV:FUNC ZREF;:CALC1:FORM REAL")
    sweep(link, "S11 as impedance")
    s = complex_values(link, "CALC1:DATA:SDAT?")
    for z0 in (75.0, Z0):
        link.write(f"SENS1:CORR:IMP {z0:g}")
        want = (z0 * (1 + s) / (1 - s)).real
        err = np.max(np.abs(fdat_first(link, ENCODINGS[0]) - want) / np.abs(want))
        check(f"{link.tag} held impedance at {z0:g} ohm", err < 1e-9, f"differs by {err:.3g}")
    link.write("CALC1:CONV OFF;:CALC1:FORM MLOG")
    link.errors_empty("conversions")


def converted(link, z0, stimulus):
    for k, name in enumerate(("S11", "S21")):
        link.write(f"CALC1:PAR1:DEF {name};:CALC1:CONV OFF")
        sweep(link, f"{name} unconverted")
        s = complex_values(link, "CALC1:DATA:SDAT?")
        impedance = z0 * (1 + s) / (1 - s)
        for fmt, want in (("SMIT", impedance), ("SADM", 1 / impedance)):
            link.write(f"CALC1:FORM {fmt}")
            v = values(link, "CALC1:DATA:FDAT?")
            err = np.max(np.abs(v[0::2] + 1j * v[1::2] - want) / np.abs(want))
            check(f"{link.tag} {name} {fmt} at {z0:g} ohm", err < 1e-9, f"differs by {err:.3g}")
            # A marker on a point reads the same pair.
            p = 37 + 50 * k
            link.write(f"CALC1:MARK1 ON;:CALC1:MARK1:X {stimulus[p]:.6f}")
            got = complex(*values(link, "CALC1:MARK1:Y?"))
            check(f"{link.tag} {name} {fmt} marker at {z0:g} ohm", abs(got - want[p]) < 1e-9 * abs(want[p]),
                  f"{got} for {want[p]}")
        link.write("CALC1:MARK1 OFF")
        forms = (("ZREF", z0 * (1 + s) / (1 - s)), ("ZTR", 2 * z0 * (1 - s) / s),
                 ("YREF", (1 - s) / (z0 * (1 + s))), ("YTR", s / (2 * z0 * (1 - s))), ("INV", 1 / s))
        for i, (function, want) in enumerate(forms):
            link.write(f"CALC1:CONV ON;:CALC1:CONV:FUNC {function}")
            check(f"{link.tag} CONV:FUNC? {function}", link.query("CALC1:CONV:FUNC?") == function)
            # Each function read in another encoding.
            encoding = ENCODINGS[(i + k) % len(ENCODINGS)]
            link.write("CALC1:FORM REAL")
            real = fdat_first(link, encoding)
            link.write("CALC1:FORM IMAG")
            imag = fdat_first(link, encoding)
            err = np.max(np.abs(real + 1j * imag - want) / np.abs(want))
            check(f"{link.tag} {name} {function} ({encoding[0]} {encoding[2]})", err < encoding[4] * 10,
                  f"differs by {err:.3g}")
            link.write("CALC1:FORM MLOG")
            err = np.max(np.abs(fdat_first(link, ENCODINGS[0]) - 20 * np.log10(np.abs(want))))
            check(f"{link.tag} {name} {function} in Log Mag", err < 1e-8, f"differs by {err:.3g}")
            check(f"{link.tag} SDAT? stays unconverted", np.allclose(complex_values(link, "CALC1:DATA:SDAT?"), s,
                                                                    rtol=1e-12, atol=0))
        link.write("CALC1:CONV OFF")
        check(f"{link.tag} conversion off", link.query("CALC1:CONV?") == "0")


def port_extension(link, stimulus):
    """Each port's delay and two-point loss line: a reflection takes its
    port's twice, a transmission the sum of both ports'; the loss at DC
    takes no part."""
    delay = {1: 0.3e-9, 2: 0.55e-9}
    loss = {1: (1.0, 1.2e9, 3.0, 1.8e9), 2: (0.5, 1.1e9, 0.8, 1.9e9)}
    for p in (1, 2):
        l1, f1, l2, f2 = loss[p]
        link.write(f"SENS1:CORR:EXT:PORT{p} {delay[p]:g};:SENS1:CORR:EXT:PORT{p}:LOSS1 {l1:g};"
                   f":SENS1:CORR:EXT:PORT{p}:FREQ1 {f1:g};:SENS1:CORR:EXT:PORT{p}:LOSS2 {l2:g};"
                   f":SENS1:CORR:EXT:PORT{p}:FREQ2 {f2:g};:SENS1:CORR:EXT:PORT{p}:LDC 0.2;"
                   f":SENS1:CORR:EXT:PORT{p}:INCL1 ON;:SENS1:CORR:EXT:PORT{p}:INCL2 ON")

    def line(p):
        l1, f1, l2, f2 = loss[p]
        return (l2 - l1) * (stimulus - f1) / (f2 - f1) + l1

    for name in ("S11", "S21", "S12", "S22"):
        a, b = int(name[1]), int(name[2])
        link.write(f"CALC1:PAR1:DEF {name};:SENS1:CORR:EXT OFF")
        sweep(link, f"{name} without extensions")
        s = complex_values(link, "CALC1:DATA:SDAT?")
        link.write("SENS1:CORR:EXT ON")
        sweep(link, f"{name} with extensions")
        got = complex_values(link, "CALC1:DATA:SDAT?")
        want = s * 10 ** ((line(a) + line(b)) / 20) * np.exp(1j * 2 * PI * stimulus * (delay[a] + delay[b]))
        # The turn is worked out in degrees with the library's pi.
        err = np.max(np.abs(got - want) / np.abs(want))
        check(f"{link.tag} {name} extended", err < 1e-6, f"differs by {err:.3g}")
    link.write("SENS1:CORR:EXT OFF")
    for p in (1, 2):
        link.write(f"SENS1:CORR:EXT:PORT{p} 0;:SENS1:CORR:EXT:PORT{p}:INCL1 OFF;:SENS1:CORR:EXT:PORT{p}:INCL2 OFF")
    link.errors_empty("port extension")


def delay_and_offset(link, stimulus):
    link.write("CALC1:PAR1:DEF S11")
    sweep(link, "S11")
    s = complex_values(link, "CALC1:DATA:SDAT?")
    tau, offset = 0.7e-9, 40.0
    link.write(f"CALC1:CORR:EDEL:TIME {tau:g};:CALC1:CORR:OFFS:PHAS {offset:g}")
    check(f"{link.tag} EDEL:TIME?", link.query("CALC1:CORR:EDEL:TIME?") == "+7.00000000000E-10")
    check(f"{link.tag} OFFS:PHAS?", link.query("CALC1:CORR:OFFS:PHAS?") == "+4.00000000000E+01")
    delayed = s * np.exp(1j * 2 * PI * stimulus * tau)
    turned = delayed * np.exp(1j * np.deg2rad(offset))

    def pairs(fmt):
        link.write(f"CALC1:FORM {fmt}")
        v = values(link, "CALC1:DATA:FDAT?")
        return v[0::2], v[1::2]

    # The delay as a phase, the offset on top (in degrees: the delay's
    # phase is worked out in single precision).
    first, _ = pairs("PHAS")
    err = np.max(np.abs(wrap(first - np.angle(turned, deg=True))))
    check(f"{link.tag} phase with delay and offset", err < 1e-4, f"differs by {err:.3g} degrees")
    # Smith and polar charts alike turn by both.
    re, im = pairs("SCOM")
    err = np.max(np.abs(re + 1j * im - turned))
    check(f"{link.tag} Smith Re/Im with delay and offset", err < 1e-5, f"differs by {err:.3g}")
    magnitude, angle = pairs("PLIN")
    err = np.max(np.abs(magnitude - np.abs(turned))) + np.max(np.abs(wrap(angle - np.angle(turned, deg=True))))
    check(f"{link.tag} Polar Lin with delay and offset", err < 1e-4, f"differs by {err:.3g}")
    first, _ = pairs("MLOG")
    err = np.max(np.abs(first - 20 * np.log10(np.abs(s))))
    check(f"{link.tag} Log Mag untouched", err < 1e-8, f"differs by {err:.3g}")
    for command in ("CALC1:CORR:EDEL:TIME 10.5", "CALC1:CORR:OFFS:PHAS -360.1"):
        link.write(command)
        check(f"{link.tag} {command} refused", error_code(link) == "-222")
    check(f"{link.tag} delay kept", link.query("CALC1:CORR:EDEL:TIME?") == "+7.00000000000E-10")
    link.write("CALC1:CORR:EDEL:TIME 0;:CALC1:CORR:OFFS:PHAS 0")
    link.errors_empty("delay and offset")


def marker_to_delay(link, stimulus):
    link.write("CALC1:PAR1:DEF S21;:CALC1:FORM MLOG;:CALC1:CORR:EDEL:TIME 0")
    sweep(link, "S21")
    s = complex_values(link, "CALC1:DATA:SDAT?")
    # The group delay of the pair of points that ends at each point.
    slope = -np.diff(np.unwrap(np.angle(s))) / np.diff(2 * np.pi * stimulus)
    for k in (100, 40):
        link.write(f"CALC1:MARK1 ON;:CALC1:MARK1:X {stimulus[k]:.6f};:CALC1:MARK1:SET DEL")
        delay = float(link.query("CALC1:CORR:EDEL:TIME?"))
        check(f"{link.tag} marker at point {k} to delay", abs(delay - slope[k - 1]) < 1e-6 * abs(slope[k - 1]),
              f"{delay:.6g}, not {slope[k - 1]:.6g}")
    # The phase about the marker is then flat.
    link.write("CALC1:FORM PHAS")
    phase = values(link, "CALC1:DATA:FDAT?")[0::2]
    check(f"{link.tag} flat phase at the marker", abs(wrap(phase[40] - phase[39])) < 1e-3,
          f"{phase[39]:.6g} to {phase[40]:.6g}")
    # On a time axis in Log Mag there is no group delay to take.
    link.write("CALC1:FORM MLOG;:CALC1:TRAN:TIME:STAT ON")
    link.write("CALC1:MARK1:SET DEL")
    check(f"{link.tag} SET DEL on a time axis refused", error_code(link) == "-200")
    check(f"{link.tag} delay kept", float(link.query("CALC1:CORR:EDEL:TIME?")) == delay)
    link.write("CALC1:TRAN:TIME:STAT OFF;:CALC1:CORR:EDEL:TIME 0;:CALC1:MARK1 OFF")
    link.errors_empty("marker to delay")


def crossing(x, y, p, level, step):
    """The stimulus where y crosses level, stepping from point p, between
    the two points that enclose it; None when it does not."""
    k = p
    while 0 <= k + step < len(y):
        a, b = sorted((k, k + step))
        if (y[a] - level) * (y[b] - level) < 0:
            return x[a] + (level - y[a]) * (x[b] - x[a]) / (y[b] - y[a])
        k += step
    return None


def notch(link, stimulus):
    """The notch of the filter's reflection, 3 dB above the marker at its
    minimum: the record against the crossings of FDAT?."""
    link.write("CALC1:PAR1:DEF S11;:CALC1:FORM MLOG")
    sweep(link, "S11")
    link.write("CALC1:MARK1 ON;:CALC1:MARK1:FUNC:TYPE MIN;:CALC1:MARK1:FUNC:EXEC")
    link.write("CALC1:MARK:BWID ON;:CALC1:MARK:BWID:TYPE NOTC;:CALC1:MARK:BWID:REF MARK;:CALC1:MARK:BWID:THR 3")
    check(f"{link.tag} notch from the marker",
          (link.query("CALC1:MARK:BWID:TYPE?"), link.query("CALC1:MARK:BWID:REF?")) == ("Notch", "MARKer"))
    # The record is worked out after each sweep.
    sweep(link, "notch")
    y = values(link, "CALC1:DATA:FDAT?")[0::2]
    p = int(np.argmin(y))
    low, high = crossing(stimulus, y, p, y[p] + 3, -1), crossing(stimulus, y, p, y[p] + 3, 1)
    want = [high - low, (low + high) / 2, low, high, (low + high) / 2 / (high - low), y[p]]
    got = values(link, "CALC1:MARK1:BWID:DATA?")
    check(f"{link.tag} notch record", len(got) == 6 and np.allclose(got, want, rtol=1e-9, atol=0),
          f"{got} vs {want}")
    link.write("CALC1:MARK:BWID OFF;:CALC1:MARK:BWID:TYPE BPAS;:CALC1:MARK:BWID:REF MAX;:CALC1:MARK1 OFF")
    link.errors_empty("notch")


def power_range(link):
    minimum = float(link.query("SOUR1:POW -1000;:SOUR1:POW?"))
    maximum = float(link.query("SOUR1:POW 1000;:SOUR1:POW?"))
    check(f"{link.tag} the source's limits", minimum < -20 and maximum > 0, f"{minimum} {maximum}")
    link.write("SOUR1:POW -7.25")
    check(f"{link.tag} level", float(link.query("SOUR1:POW:LEV:IMM:AMPL?")) == -7.25)

    def power(what):
        return float(link.query(f"SOUR1:POW:{what}?"))

    link.write("SOUR1:POW:ATT 10")
    check(f"{link.tag} attenuator 10", (power("STAR"), power("STOP"), link.query("SOUR1:POW:ATT?")) ==
          (-25.0, -10.0, "+10"))
    for command in ("SOUR1:POW:ATT 12", "SOUR1:POW:ATT 40", f"SOUR1:POW:STAR {maximum + 1:g}",
                    f"SOUR1:POW:SPAN {maximum - minimum + 1:g}"):
        link.write(command)
        check(f"{link.tag} {command} refused", error_code(link) == "-222")
    # The centre near the top: the span is narrowed about it.
    centre = maximum - 2
    link.write(f"SOUR1:POW:CENT {centre:g}")
    check(f"{link.tag} centre near the top", (power("STAR"), power("STOP")) == (centre - 2, maximum),
          f"{power('STAR')} {power('STOP')}")
    link.write(f"SOUR1:POW:SPAN {maximum - minimum:g}")
    check(f"{link.tag} the widest span about it",
          (power("STAR"), power("STOP"), power("SPAN")) == (centre - 2, maximum, 4.0))
    link.write("SOUR1:POW:STAR -20;:SOUR1:POW:STOP 0;:SOUR1:POW:STOP -30")
    check(f"{link.tag} stop below the start", (power("STAR"), power("STOP")) == (-20.0, -20.0))
    check(f"{link.tag} no attenuator", link.query("SOUR1:POW:ATT?") == "-1")
    link.write("SOUR1:POW:STOP 0;:SENS1:SWE:POIN 11;:SENS1:SWE:TYPE POW")
    link.write("SOUR1:POW 3")  # ignored in a power sweep
    check(f"{link.tag} level kept in a power sweep", float(link.query("SOUR1:POW?")) == -7.25)
    sweep(link, "power sweep")
    check(f"{link.tag} XAX? of a power sweep",
          np.array_equal(values(link, "CALC1:DATA:XAX?"), np.linspace(-20, 0, 11)))
    link.write(f"SENS1:SWE:TYPE LIN;:SENS1:SWE:POIN {POINTS};:SOUR1:POW 0")
    link.errors_empty("power range")


def time_ranges(link):
    tmax = (POINTS - 1) / (F2 - F1)  # the sweep's largest time, 2e-7 s

    def time(what, node="TRAN"):
        return float(link.query(f"CALC1:{node}:TIME:{what}?"))

    link.write("CALC1:TRAN:TIME:UNIT SEC;:CALC1:TRAN:TIME:STAR -1E-8;:CALC1:TRAN:TIME:STOP 1E-8")
    link.write("CALC1:TRAN:TIME:CENT 1.9E-7")  # the span narrowed about it
    check(f"{link.tag} time centre near the end",
          np.allclose([time("STAR"), time("STOP"), time("SPAN")], [1.8e-7, tmax, 2e-8], rtol=1e-9, atol=0))
    link.write("CALC1:TRAN:TIME:CENT 0;:CALC1:TRAN:TIME:SPAN 6E-5")
    check(f"{link.tag} time span held", np.allclose([time("STAR"), time("STOP")], [-tmax, tmax], rtol=1e-9, atol=0))
    link.write("CALC1:TRAN:TIME:STAR 5E-8;:CALC1:TRAN:TIME:STOP 2E-8")
    check(f"{link.tag} stop below the start", (time("STOP"), time("SPAN")) == (5e-8, 0.0))
    # Metres, one way: 2 d / c at a velocity factor of 1.
    link.write("CALC1:TRAN:TIME:UNIT MET;:CALC1:TRAN:TIME:STAR -3;:CALC1:TRAN:TIME:STOP 6")
    check(f"{link.tag} range in metres", np.allclose([time("STAR"), time("STOP")], [-6 / LIGHT, 12 / LIGHT],
                                                     rtol=1e-9, atol=0), f"{time('STAR')} {time('STOP')}")
    link.write("CALC1:TRAN:TIME:STOP 100")
    check(f"{link.tag} metres held at the largest time", abs(time("STOP") - tmax) < 1e-9 * tmax)
    link.write("CALC1:TRAN:TIME:STOP 10000")
    check(f"{link.tag} metres beyond the limit refused", error_code(link) == "-222")
    link.write("CALC1:TRAN:TIME:UNIT SEC")
    # The gate keeps within +-6.673e-8 s.
    limit = 6.673e-8
    link.write("CALC1:FILT:TIME:STAR -1E-8;:CALC1:FILT:TIME:STOP 1E-8;:CALC1:FILT:TIME:CENT 6E-8")
    check(f"{link.tag} gate centre near the limit",
          np.allclose([time("STAR", "FILT"), time("STOP", "FILT"), time("SPAN", "FILT")],
                      [6e-8 - (limit - 6e-8), limit, 2 * (limit - 6e-8)], rtol=1e-9, atol=0))
    link.write("CALC1:FILT:GATE:TIME:CENT 0;:CALC1:FILT:TIME:SPAN 1.3335E-7;:CALC1:FILT:TIME:CENT 5E-8")
    check(f"{link.tag} gate span narrowed", abs(time("SPAN", "FILT") - 2 * (limit - 5e-8)) < 1e-18)
    link.write("CALC1:FILT:TIME:STOP -6E-8")
    check(f"{link.tag} gate stop below its start",
          [time(w, "FILT") for w in ("STAR", "STOP", "CENT", "SPAN")] == [-6e-8, -6e-8, -6e-8, 0.0])
    link.write("CALC1:FILT:TIME:STAR 7E-8")
    check(f"{link.tag} gate start beyond the limit refused", error_code(link) == "-222")
    link.errors_empty("time ranges")


def main():
    dut = read_dut(os.environ["ORVIX_TEST_DUT"])
    rm = pyvisa.ResourceManager("@py")
    for resource, socket in BOTH_LINKS:
        link = Link(rm, resource, socket)
        link.write("*CLS;:TRIG:SOUR BUS;:FORM:DATA ASC;:CALC1:PAR:COUN 1;:SENS1:CORR:STAT OFF")
        link.write(f"SENS1:SWE:TYPE LIN;:SENS1:FREQ:STAR {F1:g};:SENS1:FREQ:STOP {F2:g};:SENS1:SWE:POIN {POINTS}")
        link.errors_empty("set-up")
        stimulus = device(link, dut)
        conversions(link, stimulus)
        port_extension(link, stimulus)
        delay_and_offset(link, stimulus)
        marker_to_delay(link, stimulus)
        notch(link, stimulus)
        power_range(link)
        time_ranges(link)
        link.close()
    rm.close()
    for f in failures:
        print("FAIL:", f)
    print("remote trace math:", "ok" if not failures else f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
