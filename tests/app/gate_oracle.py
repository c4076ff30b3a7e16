"""The gated frequency response of a band-pass sweep, computed with numpy
alone: into the time domain, a rectangular gate, back to frequency.

Usage: gate_oracle.py INPUT GATE_START GATE_STOP
INPUT has one point a line: frequency, real, imaginary (a linear sweep).
Prints one line a point: the gated magnitude in dB.
"""
import sys

import numpy as np


def gated(f, y, start, stop, pad=64):
    n = len(f)
    df = (f[-1] - f[0]) / (n - 1)
    m = pad * n
    # x(t) = sum_i y_i exp(+j 2 pi i df t): the band's response, periodic in 1/df.
    x = np.fft.ifft(y, m) * m
    t = np.arange(m) / (m * df)
    t[t >= 0.5 / df] -= 1.0 / df  # the second half of the period is negative time
    x[(t < start) | (t > stop)] = 0
    return (np.fft.fft(x) / m)[:n]


def main():
    path, start, stop = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
    data = np.loadtxt(path, ndmin=2)
    g = gated(data[:, 0], data[:, 1] + 1j * data[:, 2], start, stop)
    for v in g:
        print("%.9f" % (20 * np.log10(abs(v))))


if __name__ == "__main__":
    main()
