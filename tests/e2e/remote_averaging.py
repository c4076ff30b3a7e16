"""Averaging, smoothing and data math of the running program against numpy,
on the band-pass filter behind ideal error boxes with receiver noise, as a
pyvisa client sees them on a held channel swept one sweep at a time:

- the averaged trace (FDAT? in Smith Re/Im, which answers the complex value
  as displayed) is the mean of the single sweeps (SDAT?, the data before
  averaging) while fewer than the factor are in, then the running average
  with the factor as weight; AVER:CLE, a new factor and a changed stimulus,
  power or IF bandwidth start again; the same with each sweep a bus
  trigger's (TRIG:SING;*OPC?);
- a calibration switched off and on again, or cleared, starts the average
  again: corrected and uncorrected sweeps are not averaged together;
- a smoothed Log Mag trace is the centred moving average of the dB values of
  its own sweep, over the window its aperture gives, cut at the ends;
- data math against the memory of an earlier sweep, in Log Mag and Phase,
  and with an electrical delay and a phase offset on the quotient."""
import sys

import numpy as np
import pyvisa

from scpilink import Link, check, complex_values, failures, moving_average, smoothing_window, values, wrap

POINTS = 201


def sweep(link, what, trigger="INIT1"):
    link.write(trigger)
    check(f"{what}: *OPC?", link.query("*OPC?") == "+1")


def averaging(link, trigger="INIT1"):
    """`trigger` sweeps once: INIT1 on the held channel, or TRIG:SING under
    the bus trigger."""
    link.write("CALC1:FORM SCOM;:SENS1:AVER:COUN 4;:SENS1:AVER ON")
    singles = []
    expected = None
    for k in range(1, 8):
        sweep(link, f"{trigger}: averaged sweep {k}", trigger)
        single = complex_values(link, "CALC1:DATA:SDAT?")
        shown = complex_values(link, "CALC1:DATA:FDAT?")
        if k == 1:
            # The restart comes with the sweep after AVER ON: count from it.
            singles = [single]
            expected = single
        else:
            singles.append(single)
            n = min(len(singles), 4)
            expected = single / n + (1 - 1 / n) * expected
        if k <= 4:
            worst = np.max(np.abs(shown - np.mean(singles, axis=0)))
            check(f"{trigger}: average of {k} sweeps is their mean", worst < 1e-9, f"worst {worst:.3g}")
        worst = np.max(np.abs(shown - expected))
        check(f"{trigger}: running average after sweep {k}", worst < 1e-9, f"worst {worst:.3g}")
    spread = np.max(np.abs(singles[-1] - singles[0]))
    check("the sweeps differ by their noise", spread > 1e-4, f"{spread:.3g}")
    # A changed stimulus, power or IF bandwidth starts the average again too:
    # the sweeps before it measured other settings (once they were averaged
    # in with the new one); so do port extensions and the fixture simulator's
    # port impedances switched or changed: the sweeps before them were
    # corrected otherwise. The last one sets the stimulus back.
    restarts = ("SENS1:AVER:CLE", "SENS1:AVER:COUN 3", "SENS1:FREQ:STAR 1.2e9", "SENS1:FREQ:STOP 2.5e9",
                "SOUR1:POW -5", "SENS1:BWID 30000",
                "SENS1:CORR:EXT:PORT1 1e-9;:SENS1:CORR:EXT ON", "SENS1:CORR:EXT:PORT1 2e-9",
                "SENS1:CORR:EXT OFF",
                "CALC1:FSIM:STAT ON;:CALC1:FSIM:SEND:ZCON:STAT ON", "CALC1:FSIM:SEND:ZCON:PORT1:Z0 75",
                "CALC1:FSIM:SEND:ZCON:STAT OFF;:CALC1:FSIM:STAT OFF",
                "SENS1:FREQ:STAR 1e9;:SENS1:FREQ:STOP 3e9;:SOUR1:POW 0;:SENS1:BWID 70000")
    for restart in restarts:
        link.write(restart)
        sweep(link, restart, trigger)
        single = complex_values(link, "CALC1:DATA:SDAT?")
        shown = complex_values(link, "CALC1:DATA:FDAT?")
        worst = np.max(np.abs(shown - single))
        check(f"{trigger}, {restart}: the first sweep again", worst < 1e-9, f"worst {worst:.3g}")
    link.write("SENS1:AVER OFF;:SENS1:AVER:COUN 16")
    link.errors_empty("averaging")


def correction(link):
    """S11 under a one-port calibration of port 1 (error terms of our own):
    the first sweep after the correction is switched, or the calibration
    cleared, is shown as measured."""
    link.write("CALC1:PAR1:DEF S11;:CALC1:FORM SCOM;:SENS1:CORR:CLE;:SENS1:CORR:COEF:METH:SOLT1 1")
    for name, term in (("ED", "0.1,0"), ("ES", "0,0"), ("ER", "0.5,0")):
        link.write(f"SENS1:CORR:COEF {name},1,1," + ",".join([term] * POINTS))
    link.write("SENS1:CORR:COEF:SAVE")
    check("a calibration installed", link.query("SENS1:CORR:STAT?") == "1")
    link.write("SENS1:AVER:COUN 4;:SENS1:AVER ON")
    sweep(link, "corrected")
    sweep(link, "corrected again")
    for change in ("SENS1:CORR:STAT OFF", "SENS1:CORR:STAT ON", "SENS1:CORR:CLE"):
        link.write(change)
        sweep(link, change)
        single = complex_values(link, "CALC1:DATA:SDAT?")
        shown = complex_values(link, "CALC1:DATA:FDAT?")
        worst = np.max(np.abs(shown - single))
        check(f"{change}: the first sweep again", worst < 1e-9, f"worst {worst:.3g}")
    link.write("SENS1:AVER OFF;:SENS1:AVER:COUN 16;:CALC1:PAR1:DEF S21")
    sweep(link, "S21 again")
    link.errors_empty("correction")


def smoothing(link):
    link.write("CALC1:FORM MLOG")
    for aperture in (0.5, 1, 2.5, 5, 20):
        link.write(f"CALC1:SMO:APER {aperture};:CALC1:SMO ON")
        sweep(link, f"smoothing {aperture}")
        db = 20 * np.log10(np.abs(complex_values(link, "CALC1:DATA:SDAT?")))
        shown = values(link, "CALC1:DATA:FDAT?")[0::2]
        want = moving_average(db, smoothing_window(aperture, POINTS))
        worst = np.max(np.abs(shown - want))
        check(f"aperture {aperture}%: moving average of the dB values", worst < 1e-8, f"worst {worst:.3g} dB")
    link.write("CALC1:SMO OFF")
    link.errors_empty("smoothing")


def data_math(link, fs):
    sweep(link, "memory sweep")
    link.write("CALC1:MATH:MEM")
    sweep(link, "data sweep")
    memory = complex_values(link, "CALC1:DATA:SMEM?")
    data = complex_values(link, "CALC1:DATA:SDAT?")
    check("memory and data are different sweeps", np.max(np.abs(memory - data)) > 1e-4)
    formats = (
        ("MLOG", lambda z: 20 * np.log10(np.abs(z)), 1e-6),
        ("PHAS", lambda z: np.degrees(np.angle(z)), 1e-4),
    )
    operations = (
        ("DIV", lambda d, m: d / m),
        ("MULT", lambda d, m: d * m),
        ("SUBT", lambda d, m: d - m),
        ("ADD", lambda d, m: d + m),
    )
    for fmt, convert, tolerance in formats:
        link.write(f"CALC1:FORM {fmt}")
        for name, op in operations:
            link.write(f"CALC1:MATH:FUNC {name}")
            shown = values(link, "CALC1:DATA:FDAT?")[0::2]
            diff = shown - convert(op(data, memory))
            worst = np.max(np.abs(wrap(diff) if fmt == "PHAS" else diff))
            check(f"{fmt} data {name} memory", worst < tolerance, f"worst {worst:.3g}")
    # The delay and the offset turn the quotient, not its parts.
    link.write("CALC1:MATH:FUNC DIV;:CALC1:CORR:EDEL:TIME 1n;:CALC1:CORR:OFFS:PHAS 30")
    shown = values(link, "CALC1:DATA:FDAT?")[0::2]
    want = np.degrees(np.angle(data / memory)) + 360.0 * fs * 1e-9 + 30.0
    worst = np.max(np.abs(wrap(shown - want)))
    check("Phase of data / memory with delay and offset", worst < 1e-4, f"worst {worst:.3g} deg")
    link.write("CALC1:CORR:EDEL:TIME 0;:CALC1:CORR:OFFS:PHAS 0;:CALC1:MATH:FUNC NORM")
    link.errors_empty("data math")


def main():
    rm = pyvisa.ResourceManager("@py")
    link = Link(rm, "TCPIP0::127.0.0.1::5025::SOCKET", True)
    link.inst.timeout = 60000
    link.write(f"SENS1:FREQ:STAR 1e9;:SENS1:FREQ:STOP 3e9;:SENS1:SWE:POIN {POINTS}")
    # Hold ends no sweep and *OPC? does not wait for one: a sweep begun
    # before it still comes in, and would be averaged after AVER ON. A single
    # sweep's *OPC? comes after it has ended.
    link.write("CALC1:PAR1:DEF S21;:INIT1:CONT OFF")
    sweep(link, "hold")
    fs = values(link, "SENS1:FREQ:DATA?")
    check("points", len(fs) == POINTS, str(len(fs)))
    link.errors_empty("set-up")
    averaging(link)
    link.write("TRIG:SOUR BUS;:INIT1:CONT ON")
    averaging(link, "TRIG:SING")
    link.write("TRIG:SOUR INT;:INIT1:CONT OFF")
    sweep(link, "hold again")
    correction(link)
    smoothing(link)
    data_math(link, fs)
    link.close()
    if failures:
        for f in failures:
            print("FAIL:", f, file=sys.stderr)
        sys.exit(1)
    print("remote averaging: all checks passed")


if __name__ == "__main__":
    main()
