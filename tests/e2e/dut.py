"""The simulator's known devices as the tests read them back: the device file
(a two-port or a four-port) and its straight-line interpolation between the
file's points."""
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


def read_s4p(path):
    """The four-port device file as (frequencies, {"S11".."S44": values}),
    row-major, RI in Hz (a point's 32 values may span several lines)."""
    values = []
    for line in open(path):
        line = line.split("!")[0]
        if line.strip() and not line.startswith("#"):
            values += [float(x) for x in line.split()]
    names = [f"S{i}{j}" for i in range(1, 5) for j in range(1, 5)]
    freqs, cols = [], {n: [] for n in names}
    for k in range(0, len(values), 33):
        freqs.append(values[k])
        for n, name in enumerate(names):
            cols[name].append(complex(values[k + 1 + 2 * n], values[k + 2 + 2 * n]))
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


def check_read_back(inst, fs, what, bound=1e-3):
    """The known two-port device (ORVIX_TEST_DUT) back on the ports, its four
    S-parameters measured at the frequencies fs on channel 1 read back as the
    device, each within `bound`."""
    import os

    from scpilink import bench, check, sdata, step

    bench("dut")
    dut = read_dut(os.environ["ORVIX_TEST_DUT"])
    for name in ("S11", "S21", "S12", "S22"):
        got = sdata(inst, name)
        worst = max(abs(g - device_at(dut, name, f)) for g, f in zip(got, fs))
        step(f"{what}: {name} corrected: worst {worst:.3g}")
        check(f"{what}: {name} corrected to the device", len(got) == len(fs) and worst < bound, f"{worst:.3g}")
