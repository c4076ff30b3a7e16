#!/usr/bin/python3
"""Reads a Touchstone file with scikit-rf and compares it with the values the
program wrote, given in a reference file: one line per point, the stimulus
and then n x n (re, im) pairs row by row, in full precision.

usage: read_touchstone.py FILE REFERENCE RELATIVE_TOLERANCE ABSOLUTE_TOLERANCE
Exit status 0 when every frequency and S-parameter matches."""
import sys

import numpy

# scikit-rf 0.15 still uses the alias that numpy 1.24 removed.
numpy.complex = complex
import skrf  # noqa: E402


def main():
    path, reference, rel, absolute = sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4])
    net = skrf.Network(path)
    rows = [list(map(float, line.split())) for line in open(reference) if line.strip()]
    n = net.nports
    if len(rows) != len(net.f):
        print(f"{path}: {len(net.f)} points read, {len(rows)} written")
        return 1
    worst = 0.0
    for k, row in enumerate(rows):
        if abs(net.f[k] - row[0]) > 1e-10 * abs(row[0]):
            print(f"{path}: point {k} frequency {net.f[k]!r}, written {row[0]!r}")
            return 1
        for i in range(n):
            for j in range(n):
                m = 1 + 2 * (i * n + j)
                want = complex(row[m], row[m + 1])
                got = net.s[k, i, j]
                err = abs(got - want)
                if err > rel * abs(want) + absolute:
                    print(f"{path}: point {k} S{i + 1}{j + 1} = {got!r}, written {want!r}")
                    return 1
                worst = max(worst, err)
    print(f"{path}: {len(rows)} points x {n * n} parameters agree (largest difference {worst:.3g})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
