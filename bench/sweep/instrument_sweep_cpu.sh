#!/usr/bin/env bash
# The analyzer's measurement thread's CPU time per sweep against the
# simulator (no instrument timing: a sweep is done at once), at 20001 points
# and four traces (S11, S21, S12, S22), beside the sweep benchmark's
# uncalibrated path at the same size (from the point records), in the same
# run; with the simulator's CPU per sweep, the thread's waits, preemptions
# and moves to another processor per sweep and the machine's load; then the
# link's floor for one block read (bench_link) and the ratio to the pipeline
# plus that floor for every block read of the sweep.
#
#   bench/sweep/instrument_sweep_cpu.sh [BUILD_DIR] [SWEEPS]
#
# The analyzer listens on the fixed ports 5025 and 111: run it where they are
# free, or in a network namespace of its own (loopback up, rpcbind running).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
sweeps=${2:-20}
bin="$build/bin"
ORVIX_BIN_DIR="$bin"
export ORVIX_BIN_DIR
# shellcheck source=../../tests/e2e/common.sh
source "$root/tests/e2e/common.sh"

start_simulator --sweep-time-scale 0
start_analyzer "$work/analyzer.log"
wait_until "the analyzer's start-up" scpi_ready

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
read -r analyzer_us simulator_us waits preempted migrated < <(/usr/bin/python3 - "$sweeps" "$app_pid" "$sim_pid" <<'PY'
import glob, sys, pyvisa
sweeps, pid, sim_pid = int(sys.argv[1]), sys.argv[2], sys.argv[3]

def measure_thread():
    """The analyzer's thread "measure": its CPU nanoseconds (schedstat's first
    field), how often it waited (gave the processor up) and was preempted
    (context switches, voluntary and not), and how often the scheduler moved
    it to another processor (-1 where the kernel does not say)."""
    for task in glob.glob(f"/proc/{pid}/task/*"):
        try:
            with open(f"{task}/comm") as f:
                if f.read().strip() != "measure":
                    continue
            with open(f"{task}/schedstat") as f:
                ns = int(f.read().split()[0])
            switches = {}
            with open(f"{task}/status") as f:
                for line in f:
                    key, _, value = line.partition(":")
                    if key.endswith("ctxt_switches"):
                        switches[key] = int(value)
            migrations = -1
            try:
                with open(f"{task}/sched") as f:
                    for line in f:
                        key, _, value = line.partition(":")
                        if key.strip() == "se.nr_migrations":
                            migrations = int(value)
            except OSError:
                pass
            return (ns, switches.get("voluntary_ctxt_switches", 0), switches.get("nonvoluntary_ctxt_switches", 0),
                    migrations)
        except OSError:
            continue
    raise SystemExit("no measurement thread")

def simulator_ns():
    """CPU nanoseconds of all the simulator's threads."""
    total = 0
    for task in glob.glob(f"/proc/{sim_pid}/task/*"):
        try:
            with open(f"{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except OSError:
            continue
    return total

rm = pyvisa.ResourceManager("@py")
inst = rm.open_resource("TCPIP0::127.0.0.1::5025::SOCKET")
inst.timeout = 600000
inst.read_termination = inst.write_termination = "\n"
inst.write("*CLS")
inst.write("SENS1:FREQ:STAR 1E9;:SENS1:FREQ:STOP 3E9;:SENS1:SWE:POIN 20001")
inst.write("CALC1:PAR:COUN 4")
for t, name in enumerate(("S11", "S21", "S12", "S22"), 1):
    inst.write(f"CALC1:PAR{t}:DEF {name}")
inst.write("TRIG:SOUR BUS")
assert inst.query("*OPC?").strip() == "+1"
inst.write("TRIG:SING")
assert inst.query("*OPC?").strip() == "+1"  # the first sweep settles the arrays
begin, sim_begin = measure_thread(), simulator_ns()
for _ in range(sweeps):
    inst.write("TRIG:SING")
    assert inst.query("*OPC?").strip() == "+1"
end, sim_end = measure_thread(), simulator_ns()
err = inst.query("SYST:ERR?").strip()
assert err == '+0,"No error"', err
waits, preempted = ((e - b) / sweeps for b, e in zip(begin[1:3], end[1:3]))
migrated = f"{(end[3] - begin[3]) / sweeps:.2f}" if begin[3] >= 0 and end[3] >= 0 else "n/a"
print((end[0] - begin[0]) // sweeps // 1000, (sim_end - sim_begin) // sweeps // 1000, f"{waits:.1f}", f"{preempted:.1f}",
      migrated)
PY
)

# The benchmark's uncalibrated sweep from the point records (the decoding
# the measurement thread does included), and from filled raw arrays.
bench_csv=$("$bin/bench_sweep" --benchmark_filter='BM_SweepUncalibrated/points:20001/traces:4/' \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null)
median_of() { awk -F, -v name="$1" '$1 ~ name && /_median/ { printf "%d", $4 }' <<<"$bench_csv"; }
pipeline_us=$(median_of 'records:1_median')
arrays_us=$(median_of 'records:0_median')
# What the link alone costs a reading thread, in the same run: a request,
# a wait and an answer of a block of 401 points (the points per block at
# the default IF bandwidth), for the blocks of both source ports.
block_reads=$(( 2 * ((20001 + 400) / 401) ))
link_csv=$("$bin/bench_link" --benchmark_filter='BM_LinkBlockReadFloor/answer_us:0$' \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null)
link_floor_us=$(awk -F, '/_median/ { printf "%.1f", $4 }' <<<"$link_csv")
echo "measurement thread per sweep: ${analyzer_us} us (20001 points x 4 traces, ${sweeps} sweeps)"
# The measurement thread waits while the simulator works out each block's
# answer; the sleeps and wake-ups of those waits count in the thread's CPU.
echo "  simulator (all threads):    ${simulator_us} us per sweep"
# The waits are for answers not there yet, each a sleep and a wake-up; a
# preemption is mostly the simulator woken on the thread's own processor.
# Together they come to about one a request: the simulator, woken by each,
# mostly answers on the thread's processor, which then finds its caches
# partly refilled by the simulator's work; on another processor the wake-up
# costs the thread more in the kernel instead. Both vary from run to run with
# where the scheduler puts the two processes, and the thread's CPU with them.
# A move to another processor finds the thread's caches cold there.
echo "  waits, preemptions:         ${waits}, ${preempted} per sweep"
echo "  moves to another processor: ${migrated} per sweep"
echo "  load average before:        ${load_before}"
echo "bench_sweep uncalibrated:     ${pipeline_us} us (median of 5, from the point records)"
echo "  from filled raw arrays:     ${arrays_us} us (median of 5)"
echo "link floor:                   ${link_floor_us} us a block read (median of 5), ${block_reads} reads a sweep"
awk -v a="$analyzer_us" -v b="$pipeline_us" 'BEGIN { if (b > 0) printf "ratio: %.2f\n", a / b }'
awk -v a="$analyzer_us" -v b="$pipeline_us" -v l="$link_floor_us" -v n="$block_reads" \
    'BEGIN { if (b > 0 && l > 0) printf "ratio to the pipeline and the link floor (%d us): %.2f\n", b + n * l, a / (b + n * l) }'
