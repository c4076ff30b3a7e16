"""Time domain over SCPI against numpy: an open behind a lossless 1.2 ns line
on port 1 (the bench's offset open; ideal error boxes, no noise, correction
off). The transformed trace (band-pass impulse, low-pass impulse and step,
three window betas) equals the direct sum of the windowed, weighted
frequency samples at every output time; the gated trace (band-pass and
notch gates of every shape, on a band-pass and on a low-pass trace, and a
gate across the alias-free time 1/df) equals the windowed-sinc gate computed
here with numpy's FFT; the low-pass step
reads 0 along the line and 1 at the open; a band-pass gate round the
reflection keeps its peak and a notch removes it; a logarithmic sweep ends
both; the maximum search and the marker's distance readout in time domain;
and the waves of the Waves dialog read as the receivers and S-parameters
they name."""
import math
import sys

import numpy as np
import pyvisa

from scpilink import bench, check, failures, no_error, open_socket

PI = float(np.float32(math.pi))  # the library's angles use single-precision pi
LIGHT = 299792458.0
DELAY = 1.2e-9  # one way: the reflection comes back at 2.4 ns
POINTS = 201
T0, T1 = -1e-9, 5e-9


def floats(text):
    return np.array([float(v) for v in text.strip().split(",")])


def kaiser(count, beta, one_sided):
    """The Kaiser window as the transform builds it: half weight at the ends."""
    if one_sided:
        k = np.arange(count)
        h = count - 1
    else:
        k0 = int((1 - count) / 2)
        k = np.arange(k0, k0 + count)
        h = int((count - 1) / 2)
    v = np.i0(beta * np.sqrt(np.maximum(0.0, 1 - (k / h) ** 2))) / np.i0(beta)
    v = np.where((k == 0) | (abs(beta) < 1e-30), 1.0, v)
    return np.where(np.abs(k) == h, v / 2, v), k


def low_pass_samples(y):
    """The harmonic samples with the DC point in front: its magnitude is that
    of the first sample, negative when that sample's imaginary part is."""
    dc = abs(y[0]) * (-1 if y[0].imag > 0 else 1)
    return np.concatenate([[dc], y]), dc


def transform(y, f1, f2, beta, kind):
    """Direct sum at each output time: kind 'bp' band-pass impulse, 'lpi'
    low-pass impulse, 'lps' low-pass step."""
    y = np.array(y, complex)
    if kind == "bp":
        y[0] = y[1]  # a band-pass transform reads its first sample from the second
    n = len(y)
    t = T0 + np.arange(n) * (T1 - T0) / (n - 1)
    if kind == "bp":
        w, _ = kaiser(n, beta, False)
        f = f1 + np.arange(n) * (f2 - f1) / (n - 1)
        return np.array([np.sum(w / w.sum() * y * np.exp(1j * 2 * PI * f * tm)) for tm in t])
    df = f2 / n  # the harmonic grid of a low-pass transform
    yy, dc = low_pass_samples(y)
    w, k = kaiser(n + 1, beta, True)
    w = np.where(k > 0, 2 * w, w)
    f = np.arange(n + 1) * df
    if kind == "lpi":
        return np.array([np.sum(w / w.sum() * yy * np.exp(1j * 2 * PI * f * tm)).real for tm in t])
    # Step: the impulse integrated (weights 1/(j 2 pi i)) plus the DC ramp.
    z = yy * np.concatenate([[0.5 * w[0]], 1j * w[1:] * -1 / (2 * PI * k[1:])])
    tau = (np.angle(yy[0]) - np.angle(yy[1])) / (2 * PI * df)
    return np.array([np.sum(z * np.exp(1j * 2 * PI * f * tm)).real for tm in t]) + dc * df * (t - tau)


GATE_SHAPES = {0: (10, 8.0), 1: (5, 5.0), 2: (2, 5.0), 3: (2, 2.0)}  # length divisor, window beta


def gate_filter(n, m, df, start, span, notch, shape, low_pass):
    """The gate of n samples df apart as a time window of m samples (a
    windowed sinc turned by numpy's FFT), and the gate centre b in
    normalised time. A low-pass gate, on one-sided real responses, has
    twice the height."""
    g0, gs = (start + span, -span) if notch else (start, span)
    c = df * gs
    c = c + 1 if c < 0 else c
    c = min(c, 1.0)
    b = df * g0 + c / 2
    divisor, window_beta = GATE_SHAPES[shape]
    length = min(max(n // divisor + 1, 2), m - n)
    height = 2 if low_pass else 1
    h = np.zeros(m, complex)
    h[0] = height * c / m
    i = np.arange(1, length)
    h[1:length] = np.sin(PI * c * i) / (i * PI * m / (2 * height)) * np.exp(-1j * 2 * PI * b * i)
    h[:length] *= kaiser(length, window_beta, True)[0]
    return (np.fft.ifft(h) * m).real, b


def gate(y, f1, f2, start, span, notch, shape):
    """The gate filter applied to the windowed samples and divided by what it
    does to a unit tone at the gate centre."""
    y = np.array(y, complex)
    n = len(y)
    m = 4 * 2 ** int(math.log(n) / math.log(2))
    f0, df = f1, (f2 - f1) / (n - 1)
    g, b = gate_filter(n, m, df, start, span, notch, shape, False)

    def apply(x):
        x = np.concatenate([x, np.zeros(m - n)])
        return np.fft.fft(np.fft.ifft(x) * m * g)[:n]

    w4 = kaiser(n, 4.0, False)[0]
    tone = np.exp(1j * (-2 * PI * b * f0 / df - 2 * PI * b * np.arange(n))) * w4
    return apply(y * w4) / np.maximum(np.abs(apply(tone)), 1e-30)


def low_pass_gate(y, df, start, span, notch, shape):
    """The gate of a low-pass trace with the transform off: the harmonics of
    df with the DC point in front, gated as real responses (the one-sided
    windows, the first sample halved, imaginary parts dropped in time) and
    given back without the DC point."""
    n = len(y) + 1
    m = 4 * 2 ** int(math.log(len(y)) / math.log(2))
    g, b = gate_filter(n, m, df, start, span, notch, shape, True)

    def apply(x):
        x = np.concatenate([x, np.zeros(m - n)])
        x[0] *= 0.5
        return np.fft.fft((np.fft.ifft(x) * m).real * g)[:n]

    w4 = kaiser(n, 4.0, True)[0]
    tone = np.exp(-1j * 2 * PI * b * np.arange(n)) * w4
    samples, _ = low_pass_samples(np.array(y, complex))
    return (apply(samples * w4) / np.maximum(np.abs(apply(tone)), 1e-30))[1:]


def main():
    rm = pyvisa.ResourceManager("@py")
    inst = open_socket(rm)

    def write(text):
        inst.write(text)
        no_error(inst, text)

    def sweep():
        inst.write("INIT1")
        check("*OPC? after INIT1", inst.query("*OPC?").strip() == "+1")

    def formatted(fmt):
        write(f"CALC1:FORM {fmt}")
        sweep()
        return floats(inst.query("CALC1:DATA:FDAT?"))[0::2]

    def complex_data():
        return formatted("REAL") + 1j * formatted("IMAG")

    def every_gate(label, gate_start, gate_stop, want):
        """Each gate type and shape between the two times against its windowed
        sinc, want(notch, shape) the data the gate must leave."""
        for notch, word in ((False, "BPAS"), (True, "NOTC")):
            for shape, name in ((0, "MAX"), (1, "WIDE"), (2, "NORM"), (3, "MIN")):
                write(f"CALC1:FILT:TIME {word};:CALC1:FILT:TIME:SHAP {name}")
                write(f"CALC1:FILT:TIME:STAR {gate_start:g};:CALC1:FILT:TIME:STOP {gate_stop:g}")
                write("CALC1:FILT:TIME:STAT ON")
                err = np.max(np.abs(complex_data() - want(notch, shape)))
                check(f"{label} {word} {name}: the windowed sinc", err < 1e-9, f"differs by {err:.3g}")
                write("CALC1:FILT:TIME:STAT OFF")

    def measured(f1, f2):
        write(f"SENS1:FREQ:STAR {f1:g};:SENS1:FREQ:STOP {f2:g}")
        write("CALC1:TRAN:TIME:STAT OFF;:CALC1:FILT:TIME:STAT OFF")
        write("CALC1:FORM SCOM")
        sweep()
        v = floats(inst.query("CALC1:DATA:SDAT?"))
        return v[0::2] + 1j * v[1::2]

    bench(f"offsetopen 1 {DELAY:g}")
    write(f"SENS1:CORR:STAT OFF;:SENS1:SWE:POIN {POINTS};:CALC1:PAR:COUN 1;:CALC1:PAR1:DEF S11")
    write("CALC1:TRAN:TIME:UNIT SEC")

    # The transforms: band-pass over 1 to 5 GHz, low-pass on the harmonic
    # grid of 25 MHz.
    step = (T1 - T0) / (POINTS - 1)
    for kind, mnemonic, f1, f2 in (("bp", "BPAS", 1e9, 5e9), ("lpi", "LPAS_IMP", 25e6, 5.025e9),
                                   ("lps", "LPAS_STEP", 25e6, 5.025e9)):
        y = measured(f1, f2)
        write(f"CALC1:TRAN:TIME {mnemonic};:CALC1:TRAN:TIME:STAT ON")
        write(f"CALC1:TRAN:TIME:STAR {T0:g};:CALC1:TRAN:TIME:STOP {T1:g}")
        x = floats(inst.query("CALC1:DATA:XAX?"))
        check(f"{mnemonic}: time axis", np.allclose(x, T0 + np.arange(POINTS) * step, rtol=0, atol=1e-20))
        for beta in (0.0, 6.0, 13.0):
            write(f"CALC1:TRAN:TIME:KBES {beta:g}")
            got = complex_data()
            want = transform(y, f1, f2, beta, kind)
            err = np.max(np.abs(got - want))
            check(f"{mnemonic} beta {beta}: the direct sum", err < 1e-9, f"differs by {err:.3g}")
        if kind == "lps":
            # The closed form: the matched line reads 0, the open behind it 1.
            level = np.where(x < 2 * DELAY, 0.0, 1.0)
            away = np.abs(x - 2 * DELAY) > 0.3e-9
            err = np.max(np.abs(got.real[away] - level[away]))
            check(f"{mnemonic}: 0 before the reflection, 1 after", err < 0.01, f"differs by {err:.3g}")
        else:
            peak = x[int(np.argmax(np.abs(got)))]
            check(f"{mnemonic}: the reflection at 2.4 ns", abs(peak - 2 * DELAY) <= step, f"at {peak:.4g}")
            check(f"{mnemonic}: its height", np.max(np.abs(got)) > 0.99, f"{np.max(np.abs(got)):.4f}")

    # Gating alone (the transform off) gives gated frequency data; with the
    # transform on, a band-pass gate round the reflection keeps it and a
    # notch takes it out.
    f1, f2 = 1e9, 5e9
    y = measured(f1, f2)
    write("CALC1:TRAN:TIME BPAS;:CALC1:TRAN:TIME:KBES 6")
    gate_start, gate_stop = 1.5e-9, 3.5e-9
    every_gate("gate", gate_start, gate_stop,
               lambda notch, shape: gate(y.copy(), f1, f2, gate_start, gate_stop - gate_start, notch, shape))
    # The time response repeats every 1/df (50 ns here), and so does the gate:
    # one across 1/df is taken as it is, not cut there.
    alias = (POINTS - 1) / (f2 - f1)
    write("CALC1:FILT:TIME BPAS;:CALC1:FILT:TIME:SHAP NORM")
    gated = {}
    for shift in (0.0, alias):
        write(f"CALC1:FILT:TIME:STAR {shift - 1e-9:.12g};:CALC1:FILT:TIME:STOP {shift + 2e-9:.12g}")
        write("CALC1:FILT:TIME:STAT ON")
        gated[shift] = complex_data()
        write("CALC1:FILT:TIME:STAT OFF")
    err = np.max(np.abs(gated[alias] - gate(y.copy(), f1, f2, alias - 1e-9, 3e-9, False, 2)))
    check("a gate across 1/df: the windowed sinc", err < 1e-9, f"differs by {err:.3g}")
    # Alike but for the gate's phases, which turn with the single-precision pi.
    err = np.max(np.abs(gated[alias] - gated[0.0]))
    check("a gate one period on gates alike", err < 1e-4, f"differs by {err:.3g}")
    # The same gates on a low-pass trace, on the harmonics of 25 MHz.
    y = measured(25e6, 5.025e9)
    write("CALC1:TRAN:TIME LPAS_IMP")
    every_gate("low-pass gate", gate_start, gate_stop,
               lambda notch, shape: low_pass_gate(y, 25e6, gate_start, gate_stop - gate_start, notch, shape))
    y = measured(f1, f2)
    write("CALC1:TRAN:TIME BPAS")
    write("CALC1:TRAN:TIME:STAT ON;:CALC1:TRAN:TIME:STAR -1e-9;:CALC1:TRAN:TIME:STOP 5e-9")
    for word, keeps in (("BPAS", True), ("NOTC", False)):
        write(f"CALC1:FILT:TIME {word};:CALC1:FILT:TIME:SHAP NORM;:CALC1:FILT:TIME:STAT ON")
        height = np.max(np.abs(complex_data()))
        check(f"gate {word} round the reflection", height > 0.99 if keeps else height < 0.01, f"{height:.4f}")
        write("CALC1:FILT:TIME:STAT OFF")

    # A logarithmic sweep ends the transform and the gate; neither goes on
    # again there.
    write("CALC1:FILT:TIME:STAT ON")
    write("SENS1:SWE:TYPE LOG")
    for what in ("TRAN", "FILT"):
        check(f"{what} off in a logarithmic sweep", inst.query(f"CALC1:{what}:TIME:STAT?").strip() == "0")
        inst.write(f"CALC1:{what}:TIME:STAT ON")
        reply = inst.query("SYST:ERR?").strip()
        check(f"{what} refused in a logarithmic sweep", reply.startswith("-200"), reply)
    write("SENS1:SWE:TYPE LIN;:CALC1:TRAN:TIME:STAT ON;:CALC1:TRAN:TIME:STAR -1e-9;:CALC1:TRAN:TIME:STOP 5e-9")

    # The maximum search on the time axis, and the marker's distance.
    magnitude = formatted("MLOG")
    x = floats(inst.query("CALC1:DATA:XAX?"))
    write("CALC1:MARK1 ON;:CALC1:MARK1:FUNC:TYPE MAX;:CALC1:MARK1:FUNC:EXEC")
    at = float(inst.query("CALC1:MARK1:X?"))
    peak = x[int(np.argmax(magnitude))]
    check("maximum search in time domain", abs(at - peak) <= 1e-10 * abs(peak), f"at {at:.6g}, not {peak:.6g}")
    write("CALC1:TRAN:TIME:UNIT MET")
    metres = float(inst.query("CALC1:MARK1:X?"))
    check("the marker's distance", abs(metres - at * LIGHT / 2) < 1e-9, f"{metres:.9g}")
    write("CALC1:TRAN:TIME:UNIT SEC;:CALC1:MARK1 OFF;:CALC1:TRAN:TIME:STAT OFF;:CALC1:FORM MLOG")

    # Waves: a single wave is the receiver that sees it, a ratio b/a the
    # S-parameter; what no receiver sees is refused.
    bench("dut")
    write("SENS1:FREQ:STAR 1e9;:SENS1:FREQ:STOP 2e9;:CALC1:FORM SCOM")

    def trace_data(name):
        write(f"CALC1:PAR1:DEF {name}")
        sweep()
        v = floats(inst.query("CALC1:DATA:SDAT?"))
        return v[0::2] + 1j * v[1::2]

    for wave, twin in (("b1,1", "A(1)"), ("b2,1", "B(1)"), ("a1,1", "R(1)"), ("b1,2", "A(2)"),
                       ("a2,2", "R(2)"), ("b2/a1,1", "S21"), ("b1/a1,1", "S11")):
        want = trace_data(twin)
        # Another parameter in between, so that a wave left without data
        # cannot read as its twin.
        other = "S11" if twin == "S21" else "S21"
        check(f"{other} is not {twin}", not np.allclose(trace_data(other), want))
        got = trace_data(wave)
        check(f"{wave} reads as {twin}", np.allclose(got, want, rtol=1e-12, atol=0) and np.max(np.abs(want)) > 0,
              f"differs by {np.max(np.abs(got - want)):.3g}")
    for refused in ("a2,1", "b2/b1,1", "a2/a1,1"):
        inst.write(f"CALC1:PAR1:DEF {refused}")
        reply = inst.query("SYST:ERR?").strip()
        check(f"{refused} refused", reply.startswith("-220"), reply)
    write("CALC1:PAR1:DEF S11;:CALC1:FORM MLOG")
    inst.close()

    for f in failures:
        print("FAIL:", f)
    print("remote time domain:", "ok" if not failures else f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
