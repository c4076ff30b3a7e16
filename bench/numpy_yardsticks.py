#!/usr/bin/python3
"""The marker searches and the Phase format beside numpy doing the same work
on the same kind of trace, in one run.

    bench/numpy_yardsticks.py BUILD_DIR

Runs bench_marker and bench_model of BUILD_DIR (medians of five), then times
numpy on a 20001-point band-pass with 0.2 dB of noise (as bench_marker builds
its trace) and prints each pair with the ratio numpy time / our time (above
1: faster than numpy).
"""
import json
import subprocess
import sys
import timeit

import numpy as np

POINTS = 20001


def ours(build, program, pattern):
    out = subprocess.run(
        [f"{build}/bin/{program}", f"--benchmark_filter={pattern}", "--benchmark_repetitions=5",
         "--benchmark_report_aggregates_only=true", "--benchmark_format=json"],
        check=True, capture_output=True, text=True).stdout
    times = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[b["time_unit"]]
            times[b["run_name"]] = b["cpu_time"] * scale
    return times


def best_us(fn, number):
    return min(timeit.repeat(fn, number=number, repeat=5)) / number * 1e6


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    rng = np.random.default_rng(7)
    f = np.linspace(1e9, 2e9, POINTS)
    u = (f - 1.5e9) / 20e6
    y = -10 * np.log10(1 + u * u) + rng.uniform(-0.1, 0.1, POINTS)
    z = (0.5 + 0.4 * np.sin(np.arange(POINTS) * 1e-3)) * np.exp(1j * np.arange(POINTS) * 0.01)

    def local_maxima():
        inner = y[1:-1]
        return np.nonzero((inner > y[:-2]) & (inner >= y[2:]))[0] + 1

    def bandwidth():
        top = int(np.argmax(y))
        below = y < y[top] - 3.0
        left = np.nonzero(below[:top])[0]
        right = np.nonzero(below[top:])[0]
        return top, left[-1] if left.size else -1, top + right[0] if right.size else -1

    c = ours(build, "bench_marker", "MarkerMaximum|MarkerPeak/0|BandwidthSearch")
    c.update(ours(build, "bench_model", "TraceReformat/format:2|TraceReformatPhaseChain"))
    rows = [
        ("maximum", c["BM_MarkerMaximum"], best_us(lambda: np.argmax(y), 2000), "argmax"),
        ("peak search", c["BM_MarkerPeak/0"], best_us(local_maxima, 500), "local-maximum scan"),
        ("bandwidth", c["BM_BandwidthSearch"], best_us(bandwidth, 500), "argmax and the -3 dB points"),
        ("phase", c["BM_TraceReformat/format:2"], best_us(lambda: np.angle(z, deg=True), 500), "angle(deg=True)"),
        ("phase chain", c["BM_TraceReformatPhaseChain"], best_us(lambda: np.angle(z, deg=True), 500),
         "angle(deg=True); ours through the trace's reformat"),
    ]
    print(f"{'':12} {'ours us':>9} {'numpy us':>9} {'ratio':>6}  numpy does")
    for name, mine, theirs, what in rows:
        print(f"{name:12} {mine:9.1f} {theirs:9.1f} {theirs / mine:6.2f}  {what}")


if __name__ == "__main__":
    main()
