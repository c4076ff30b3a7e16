"""The sweep types as a test script sets them up: logarithmic, segment and
power sweeps of the simulator's known band-pass filter (behind ideal error
boxes, without noise), each swept once under the bus trigger and read back:
the stimulus against its closed form, the traces against the device file,
the group delay of the uneven steps against the phase slope of the data;
two rows that share a frequency, each point there with its own row's power;
the receivers in dBm against the source power of each point; the sweep
record the instrument is told (the simulator's log) for a segment table
with powers of its own, and a table refused for a power out of range."""
import cmath
import math
import os
import struct

import pyvisa

from dut import device_at, read_dut
from scpilink import check, finish, no_error, open_socket


def floats(text):
    return [float(v) for v in text.strip().split(",")]


def close(a, b, rel):
    return len(a) == len(b) and all(abs(x - y) <= rel * max(1.0, abs(x), abs(y)) for x, y in zip(a, b))


def sweep_once(inst, tag):
    inst.write("TRIG:SING")
    check(f"{tag}: *OPC? after the trigger", inst.query("*OPC?").strip() == "+1")
    no_error(inst, tag)


def told_sweep():
    """The last sweep record (command 24) the simulator's log holds: its sweep
    type value, segment count and first segment's start and stop (MHz), IF
    bandwidth index, delay (us) and power (dBm), from the long record's
    first 64 bytes the log shows."""
    with open(os.environ["ORVIX_SIM_LOG"]) as log:
        line = [x for x in log if " command=24 " in x][-1]
    data = bytes.fromhex(line.split("data=")[1].split("...")[0].strip())
    value = int(line.split("value=")[1].split()[0])
    count = struct.unpack_from("<H", data, 0)[0]
    start, stop, ifbw, delay, _, power = struct.unpack_from("<6d", data, 16)
    return value, count, start, stop, ifbw, delay, power


def s21_db(dut, f):
    return 20 * math.log10(abs(device_at(dut, "S21", f)))


def check_group_delay(inst, stimulus, tag):
    """The Group Delay format against -d(phase)/d(omega) of the trace's own
    complex data, each pair of points over its own step (the first value
    from the first pair)."""
    v = floats(inst.query("CALC1:DATA:SDAT?"))
    s = [complex(v[2 * i], v[2 * i + 1]) for i in range(len(v) // 2)]
    pairs = [-cmath.phase(s[k] / s[k - 1]) / (2 * math.pi * (stimulus[k] - stimulus[k - 1]))
             if stimulus[k] != stimulus[k - 1] else 0.0 for k in range(1, len(s))]
    want = pairs[:1] + pairs
    inst.write("CALC1:FORM GDEL")
    got = floats(inst.query("CALC1:DATA:FDAT?"))[0::2]
    inst.write("CALC1:FORM MLOG")
    check(f"{tag} group delay", len(got) == len(want) and
          all(abs(a - b) <= 1e-4 * max(abs(a), abs(b)) + 1e-15 for a, b in zip(got, want)),
          f"{got[:4]} vs {want[:4]}")


def saved_rows(inst, command, folder, name):
    """The numeric rows of a file the analyzer saves into its folder."""
    inst.write(command)
    check(f"{name} saved", inst.query("*OPC?").strip() == "+1")
    no_error(inst, name)
    rows = []
    with open(os.path.join(os.environ["ORVIX_HOME"], folder, name)) as f:
        for line in f:
            try:
                rows.append([float(x) for x in line.replace(",", " ").split()])
            except ValueError:
                pass
    return [r for r in rows if r]


def main():
    dut = read_dut(os.environ["ORVIX_TEST_DUT"])
    rm = pyvisa.ResourceManager("@py")
    inst = open_socket(rm)
    inst.write("TRIG:SOUR BUS;:CALC1:PAR:COUN 1;:CALC1:PAR1:DEF S21;:CALC1:FORM MLOG")
    no_error(inst, "set-up")

    # Logarithmic: the points are start * (stop / start) ** (i / (n - 1)).
    n = 21
    inst.write(f"SENS1:FREQ:STAR 1E9;:SENS1:FREQ:STOP 3E9;:SENS1:SWE:POIN {n};:SENS1:SWE:TYPE LOG")
    check("log type", inst.query("SENS1:SWE:TYPE?").strip() == "LOGarithmic")
    sweep_once(inst, "log sweep")
    fs = [1e9 * 3 ** (i / (n - 1)) for i in range(n)]
    inst.write("FORM:DATA REAL;:FORM:BORD SWAP")
    stimulus = inst.query_binary_values("SENS1:FREQ:DATA?", datatype="d", is_big_endian=False)
    inst.write("FORM:DATA ASC")
    check("log stimulus", close(stimulus, fs, 1e-6), str(stimulus[:3]))
    got = floats(inst.query("CALC1:DATA:FDAT?"))[0::2]
    check("log S21", close(got, [s21_db(dut, f) for f in stimulus], 1e-5), str(got[:3]))
    check_group_delay(inst, stimulus, "log")

    # Segments: two rows, the second with its own IF bandwidth, one switched
    # off; the points run through the rows that are on, in order.
    inst.write("SENS1:SEGM:DATA 6,0,1,0,0,1,0,3,1E9,1.2E9,5,1000,1,1.3E9,1.4E9,3,1000,0,1.4E9,1.8E9,5,10000,1")
    inst.write("SENS1:SWE:TYPE SEGM")
    no_error(inst, "segment table")
    check("segment points", inst.query("SENS1:SWE:POIN?").strip() == "10")
    sweep_once(inst, "segment sweep")
    fs = [1e9 + i * 0.05e9 for i in range(5)] + [1.4e9 + i * 0.1e9 for i in range(5)]
    inst.write("FORM:DATA REAL;:FORM:BORD NORM")
    stimulus = inst.query_binary_values("SENS1:FREQ:DATA?", datatype="d", is_big_endian=True)
    inst.write("FORM:DATA ASC")
    check("segment stimulus", close(stimulus, fs, 1e-9), str(stimulus))
    got = floats(inst.query("CALC1:DATA:FDAT?"))[0::2]
    check("segment S21", close(got, [s21_db(dut, f) for f in fs], 1e-5), str(got[:3]))
    check_group_delay(inst, fs, "segment")

    # Power: the x axis is the power range, every point sits at the CW
    # frequency; a range changed between sweeps is the next sweep's.
    n = 6
    inst.write(f"SENS1:SWE:TYPE LIN;:SENS1:SWE:POIN {n};:SENS1:FREQ 1.45E9")
    inst.write("SOUR1:POW:STAR -20;:SOUR1:POW:STOP 0;:SENS1:SWE:TYPE POW")
    check("power type", inst.query("SENS1:SWE:TYPE?").strip() == "POWer")
    want = s21_db(dut, 1.45e9)
    for start, stop in ((-20.0, 0.0), (-15.0, -5.0)):
        inst.write(f"SOUR1:POW:STAR {start};:SOUR1:POW:STOP {stop}")
        sweep_once(inst, f"power sweep {start}..{stop}")
        axis = floats(inst.query("CALC1:DATA:XAX?"))
        check("power axis", close(axis, [start + i * (stop - start) / (n - 1) for i in range(n)], 1e-7), str(axis))
        got = floats(inst.query("CALC1:DATA:FDAT?"))[0::2]
        check(f"power S21 {start}..{stop}", close(got, [want] * n, 1e-5), f"{got} vs {want}")
    # The port extensions turn the phase by their delays at the CW frequency.
    inst.write("CALC1:FORM PHAS;:SENS1:CORR:EXT:PORT1 1E-10;:SENS1:CORR:EXT:PORT2 1E-10;:SENS1:CORR:EXT ON")
    sweep_once(inst, "power sweep with port extensions")
    turned = device_at(dut, "S21", 1.45e9) * cmath.exp(2j * math.pi * 1.45e9 * 2e-10)
    got = floats(inst.query("CALC1:DATA:FDAT?"))[0::2]
    check("power sweep port extension", all(abs(g - math.degrees(cmath.phase(turned))) < 1e-3 for g in got),
          f"{got} vs {math.degrees(cmath.phase(turned))}")
    # So does the trace's electrical delay, from the next sweep.
    inst.write("SENS1:CORR:EXT OFF;:CALC1:CORR:EDEL:TIME 3E-10")
    sweep_once(inst, "power sweep with electrical delay")
    delayed = math.degrees(cmath.phase(device_at(dut, "S21", 1.45e9) * cmath.exp(2j * math.pi * 1.45e9 * 3e-10)))
    got = floats(inst.query("CALC1:DATA:FDAT?"))[0::2]
    check("power sweep electrical delay", all(abs(g - delayed) < 1e-3 for g in got), f"{got} vs {delayed}")
    # A changed format shows the held data at once, delayed at the CW frequency too.
    inst.write("CALC1:FORM MLOG;:CALC1:FORM PHAS")
    got = floats(inst.query("CALC1:DATA:FDAT?"))[0::2]
    check("power sweep electrical delay, reformatted", all(abs(g - delayed) < 1e-3 for g in got),
          f"{got} vs {delayed}")
    inst.write("CALC1:CORR:EDEL:TIME 0;:CALC1:FORM MLOG")
    # Under the internal trigger the power sweep keeps sweeping: a new CW
    # frequency reaches the data that FDAT? waits for.
    inst.write("TRIG:SOUR INT;:SENS1:FREQ 1.55E9")
    got = floats(inst.query("CALC1:DATA:FDAT?"))[0::2]
    check("power S21 continuous", close(got, [s21_db(dut, 1.55e9)] * n, 1e-5), str(got))
    # The receivers read the waves in dBm: the reference receiver the source
    # power of each point, the test receiver of port 2 that power through the
    # filter (ideal boxes).
    inst.write("TRIG:SOUR BUS;:CALC1:PAR1:DEF R(1)")
    sweep_once(inst, "power sweep, R(1)")
    axis = floats(inst.query("CALC1:DATA:XAX?"))
    got = floats(inst.query("CALC1:DATA:FDAT?"))[0::2]
    check("power sweep R(1) reads each point's power", close(got, axis, 1e-6), f"{got} vs {axis}")
    inst.write("SENS1:SWE:TYPE LIN;:SOUR1:POW -7;:SENS1:FREQ:STAR 1E9;:SENS1:FREQ:STOP 2E9;:SENS1:SWE:POIN 11")
    fs = [1e9 + i * 1e8 for i in range(11)]
    for name, want in (("R(1)", [-7.0] * 11), ("B(1)", [-7.0 + s21_db(dut, f) for f in fs])):
        inst.write(f"CALC1:PAR1:DEF {name}")
        sweep_once(inst, f"linear sweep, {name}")
        got = floats(inst.query("CALC1:DATA:FDAT?"))[0::2]
        check(f"linear sweep {name} at -7 dBm", close(got, want, 1e-6), f"{got[:3]} vs {want[:3]}")
    # A segment sweep with each row's own power.
    inst.write("SENS1:SEGM:DATA 6,0,0,1,0,0,0,2,1E9,2E9,3,-5,2.5E9,3E9,4,-12;:SENS1:SWE:TYPE SEGM")
    inst.write("CALC1:PAR1:DEF R(1)")
    sweep_once(inst, "segment sweep, R(1)")
    got = floats(inst.query("CALC1:DATA:FDAT?"))[0::2]
    want = [-5.0] * 3 + [-12.0] * 4
    check("segment sweep R(1) reads each row's power", close(got, want, 1e-6), f"{got} vs {want}")
    # The instrument was told both rows, the first from 1 to 2 GHz at -5 dBm
    # at the channel's 70 kHz (index 34) without a delay of its own (5 us).
    told = told_sweep()
    check("segment sweep: the record sent", told == (3, 2, 1000.0, 2000.0, 34.0, 5.0, -5.0), str(told))
    # A row's power beyond the source's range is refused; the table and the
    # sweep the instrument is told stay as they were.
    inst.write("SENS1:SEGM:DATA 6,0,0,1,0,0,0,2,1E9,2E9,3,50,2.5E9,3E9,4,-12")
    check("segment row at 50 dBm", inst.query("SYST:ERR?").startswith("-222,"))
    sweep_once(inst, "segment sweep after a refused table")
    check("segment sweep: the record after a refused table", told_sweep() == told, str(told_sweep()))
    # Two rows that share 2 GHz: each of the two points there keeps its own
    # row's power, in the formatted data as in the complex data.
    inst.write("SENS1:SEGM:DATA 6,0,0,1,0,0,0,2,1E9,2E9,3,-5,2E9,3E9,3,-12")
    sweep_once(inst, "shared point, R(1)")
    want = [-5.0] * 3 + [-12.0] * 3
    got = floats(inst.query("CALC1:DATA:FDAT?"))[0::2]
    check("shared point: formatted data", close(got, want, 1e-6), f"{got} vs {want}")
    v = floats(inst.query("CALC1:DATA:SDAT?"))
    sdat = [20 * math.log10(abs(complex(v[2 * i], v[2 * i + 1]))) for i in range(len(v) // 2)]
    # (The complex data of a receiver are on a scale of their own: compared
    # as steps from the first point.)
    steps = [x - sdat[0] for x in sdat]
    check("shared point: complex data", close(steps, [w - want[0] for w in want], 1e-6), f"{sdat}")
    rows = saved_rows(inst, 'MMEM:STOR:FDAT "shared.csv"', "CSV", "shared.csv")
    check("shared point: CSV", [r[0] for r in rows] == [1e9, 1.5e9, 2e9, 2e9, 2.5e9, 3e9] and
          close([r[1] for r in rows], want, 1e-6), str(rows))
    # A marker on the shared frequency reads the lower of the two points
    # its bracket finds: the first row's.
    inst.write("CALC1:MARK1 ON;:CALC1:MARK1:X 2E9")
    got = floats(inst.query("CALC1:MARK1:Y?"))[0]
    check("shared point: marker", abs(got + 5.0) <= 1e-5, str(got))
    # A search that lands on the second point there reads that point, and
    # the marker functions take its value: the minimum from 1.5 to 2 GHz.
    inst.write("CALC1:MARK:FUNC:DOM ON;:CALC1:MARK:FUNC:DOM:STAR 1.5E9;:CALC1:MARK:FUNC:DOM:STOP 2E9")
    inst.write("CALC1:MARK1:FUNC:TYPE MIN;:CALC1:MARK1:FUNC:EXEC")
    got = floats(inst.query("CALC1:MARK1:Y?"))[0]
    x = floats(inst.query("CALC1:MARK1:X?"))[0]
    check("shared point: minimum search", abs(got + 12.0) <= 1e-5 and x == 2e9, f"{x} {got}")
    inst.write("CALC1:MARK1:SET RLEV")
    got = floats(inst.query("DISP:WIND1:TRAC1:Y:RLEV?"))[0]
    check("shared point: marker to reference value", abs(got + 12.0) <= 1e-5, str(got))
    inst.write("CALC1:MARK:FUNC:DOM OFF")
    inst.write("CALC1:MARK1:FUNC:TYPE TARG;:CALC1:MARK1:FUNC:TARG -8;:CALC1:MARK1:X 1E9")
    inst.write("CALC1:MARK1:FUNC:EXEC")
    got = floats(inst.query("CALC1:MARK1:Y?"))[0]
    check("shared point: target search", abs(got + 12.0) <= 1e-5, str(got))
    # Set to its own frequency the marker stays on its point; moved there
    # from elsewhere it stands on the first one.
    inst.write("CALC1:MARK1:X 2E9")
    got = floats(inst.query("CALC1:MARK1:Y?"))[0]
    check("shared point: marker set to its own frequency", abs(got + 12.0) <= 1e-5, str(got))
    inst.write("CALC1:MARK1:X 2.5E9;:CALC1:MARK1:X 2E9")
    got = floats(inst.query("CALC1:MARK1:Y?"))[0]
    check("shared point: marker set again by frequency", abs(got + 5.0) <= 1e-5, str(got))
    no_error(inst, "shared point markers")
    inst.write("CALC1:MARK1:FUNC:TYPE MAX;:CALC1:MARK1 OFF;:DISP:WIND1:TRAC1:Y:RLEV 0")
    # At most -8 dBm over the sweep: the three points of the first row fail,
    # the one at 2 GHz too.
    inst.write("CALC1:LIM:DATA 1,1,1E9,3E9,-8,-8;:CALC1:LIM ON")
    sweep_once(inst, "shared point, limit test")
    failing = floats(inst.query("CALC1:LIM:REP?"))
    check("shared point: failing points", failing == [1e9, 1.5e9, 2e9], str(failing))
    count = inst.query("CALC1:LIM:REP:POIN?").strip()
    check("shared point: failing count", int(count) == 3, count)
    # At most -20 dBm up to 2 GHz: both points there are in the segment.
    inst.write("CALC1:LIM:DATA 1,1,1E9,2E9,-20,-20")
    sweep_once(inst, "shared point, limit to the shared point")
    failing = floats(inst.query("CALC1:LIM:REP?"))
    check("shared point: limit up to it", failing == [1e9, 1.5e9, 2e9, 2e9], str(failing))
    inst.write("CALC1:LIM OFF")
    # The group delay of S21 over the rows: the pair at the shared frequency
    # has no step and gives 0.
    inst.write("CALC1:PAR1:DEF S21")
    sweep_once(inst, "shared point, S21")
    fs = [1e9, 1.5e9, 2e9, 2e9, 2.5e9, 3e9]
    check_group_delay(inst, fs, "shared point")
    # The Touchstone file has each point's own complex data.
    rows = saved_rows(inst, 'MMEM:STOR:SNP "shared.s2p"', "FixtureSim", "shared.s2p")
    v = floats(inst.query("CALC1:DATA:SDAT?"))
    check("shared point: Touchstone", [r[0] for r in rows] == fs and
          close([x for r in rows for x in r[3:5]], v, 1e-9), str(rows))
    # The transform needs a linear frequency axis.
    inst.write("CALC1:TRAN:TIME:STAT ON")
    check("shared point: no transform", inst.query("SYST:ERR?").startswith("-200,"))
    check("shared point: transform off", inst.query("CALC1:TRAN:TIME:STAT?").strip() in ("0", "+0"))
    inst.write("SENS1:SWE:TYPE LIN;:SOUR1:POW 0;:CALC1:PAR1:DEF S21")
    no_error(inst, "power sweep")
    inst.close()
    rm.close()


finish(main, "sweep types over SCPI: ok")
