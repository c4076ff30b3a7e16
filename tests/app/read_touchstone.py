#!/usr/bin/python3
"""Reads Touchstone files with scikit-rf for a test program, which starts it
once and sends it requests on standard input, one a line, fields separated by
tabs:

  compare FILE REFERENCE RELATIVE_TOLERANCE ABSOLUTE_TOLERANCE
      compares the file with the values the program wrote, given in a
      reference file: one line per point, the stimulus and then n x n
      (re, im) pairs row by row, in full precision.
  shape FILE
      the file's port count and point count.

Each request gets one line on standard output: "ok ..." or "fail ...". What
the library prints of its own goes to standard error. The program ends at the
end of its input."""
import os
import sys

# Answers on a descriptor of their own; what the library prints, from its
# import on, goes to stderr.
REPLIES = os.fdopen(os.dup(1), "w")
os.dup2(2, 1)

import numpy  # noqa: E402

# scikit-rf 0.15 still uses the alias that numpy 1.24 removed.
numpy.complex = complex
import skrf  # noqa: E402


def compare(path, reference, rel, absolute):
    rel, absolute = float(rel), float(absolute)
    net = skrf.Network(path)
    with open(reference) as f:
        rows = [list(map(float, line.split())) for line in f if line.strip()]
    n = net.nports
    if len(rows) != len(net.f):
        return f"fail {path}: {len(net.f)} points read, {len(rows)} written"
    worst = 0.0
    for k, row in enumerate(rows):
        if abs(net.f[k] - row[0]) > 1e-10 * abs(row[0]):
            return f"fail {path}: point {k} frequency {net.f[k]!r}, written {row[0]!r}"
        if len(row) != 1 + 2 * n * n:
            return f"fail {path}: point {k} has {len(row) - 1} reference numbers for {n} ports"
        for i in range(n):
            for j in range(n):
                m = 1 + 2 * (i * n + j)
                want = complex(row[m], row[m + 1])
                got = net.s[k, i, j]
                err = abs(got - want)
                if err > rel * abs(want) + absolute:
                    return f"fail {path}: point {k} S{i + 1}{j + 1} = {got!r}, written {want!r}"
                worst = max(worst, err)
    return f"ok {path}: {len(rows)} points x {n * n} parameters agree (largest difference {worst:.3g})"


def shape(path):
    net = skrf.Network(path)
    return f"ok {net.nports} {len(net.f)}"


REQUESTS = {"compare": (compare, 4), "shape": (shape, 1)}


def answer(line):
    fields = line.rstrip("\n").split("\t")
    request = REQUESTS.get(fields[0])
    if request is None or len(fields) != 1 + request[1]:
        return "fail unknown request"
    try:
        return request[0](*fields[1:])
    except Exception as e:  # a file the library cannot read is a failed check
        return f"fail {type(e).__name__}: {e}".replace("\n", " ")


def main():
    for line in sys.stdin:
        REPLIES.write(answer(line) + "\n")
        REPLIES.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
