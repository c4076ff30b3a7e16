"""The simulator's known two-port as the tests read it back: the device file
and its straight-line interpolation between the file's points."""
import math


def read_dut(path):
    """The device file as (frequencies, {name: values}), RI in Hz."""
    freqs, cols = [], {n: [] for n in ("S11", "S21", "S12", "S22")}
    for line in open(path):
        if line.startswith(("!", "#")) or not line.strip():
            continue
        v = [float(x) for x in line.split()]
        freqs.append(v[0])
        for k, n in enumerate(("S11", "S21", "S12", "S22")):
            cols[n].append(complex(v[1 + 2 * k], v[2 + 2 * k]))
    return freqs, cols


def device_at(dut, name, f):
    """The simulator's device: straight lines between the file's points."""
    freqs, cols = dut
    values = cols[name]
    if f <= freqs[0]:
        return values[0]
    if f >= freqs[-1]:
        return values[-1]
    hi = next(i for i, x in enumerate(freqs) if x > f)
    t = (f - freqs[hi - 1]) / (freqs[hi] - freqs[hi - 1])
    return values[hi - 1] + t * (values[hi] - values[hi - 1])


def device_db(dut, name, f):
    """The device's magnitude in dB at f."""
    return 20 * math.log10(abs(device_at(dut, name, f)))
