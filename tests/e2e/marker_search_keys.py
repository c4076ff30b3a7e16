"""The peak and target searches at the keys, as a user runs them: the
Marker Search page by its key ("]"), its Peak and Target pages by their
keys, each search key clicked, and where the marker went read back over
SCPI against numpy on the same trace. The trace is the simulator's band-pass
filter behind an electrical delay, shown as real and imaginary parts, so
that the real part is a wave of crests and troughs. A search that finds no
peak leaves the marker where it stood."""
import sys

import numpy as np

import pyvisa

from remote_marker_search import crossings, peaks, point_of, trace
from scpilink import check, finish, no_error, open_socket
from screenkeys import marked, shot, wait_for, xdotool

# The soft-key column of the window at the screen's top-left corner; a
# pressed search key shows its mark at the key's left edge.
COLUMN_X, MARK_X = 1203, 1133
KEY0_Y, KEY_STEP = 102, 56
REMOTE_Y = 563
PEAK_ROW, TARGET_ROW = 2, 3  # on the Marker Search page
PEAK_KEYS = {"PEAK": 0, "LPE": 1, "RPE": 2}
TARGET_KEYS = {"TARG": 3, "LTAR": 4, "RTAR": 5}


def step(what):
    print(what, file=sys.stderr, flush=True)


def row(k):
    return KEY0_Y + KEY_STEP * k


def click_row(k):
    xdotool("mousemove", str(COLUMN_X), str(row(k)), "click", "1")


def press(inst, page_row, key_row, what):
    """Local again (a query put the window in remote mode and showed the
    System page), the page by the Marker Search key and its sub-page key,
    then the search key; the marker's stimulus once the key shows its mark."""
    step(what)
    xdotool("mousemove", str(COLUMN_X), str(REMOTE_Y), "click", "1")
    xdotool("key", "bracketright")
    click_row(page_row)
    click_row(key_row)
    wait_for(f"{what}: the key's mark", lambda: marked(MARK_X, row(key_row)))
    shot(what.replace(" ", "_"))
    return float(inst.query("CALC1:MARK1:X?"))


def main():
    rm = pyvisa.ResourceManager("@py")
    inst = open_socket(rm)
    inst.write("SENS1:FREQ:STAR 0.5E9;:SENS1:FREQ:STOP 1.5E9;:SENS1:SWE:POIN 201;:TRIG:SOUR BUS")
    inst.write("CALC1:PAR1:DEF S21;:CALC1:FORM SCOM;:CALC1:CORR:EDEL:TIME 7.3E-9")
    inst.write("TRIG:SING")
    check("*OPC? after the trigger", inst.query("*OPC?").strip() == "+1")
    x, y = trace(inst)
    tops, bottoms = peaks(y, 0, True), peaks(y, 0, False)
    both = sorted(tops + bottoms)
    start = x[100] + 0.3 * (x[101] - x[100])
    inst.write(f"CALC1:MARK1:X {start!r};:CALC1:MARK1:FUNC:TYPE MAX;:CALC1:MARK1:FUNC:PPOL BOTH;"
               ":CALC1:MARK1:FUNC:PEXC 0")
    no_error(inst, "set-up")

    # Left, right, left again: each press marks its key anew.
    at = start
    for kind in ("LPE", "RPE", "LPE"):
        p = point_of(x, at)
        side = [i for i in both if (i < p if kind == "LPE" else i > p)]
        want = x[max(side)] if kind == "LPE" else x[min(side)]
        got = press(inst, PEAK_ROW, PEAK_KEYS[kind], f"{kind} from {at:.6g}")
        check(f"{kind} from {at:.6g}", got == want, f"{got} vs {want}")
        at = got
    got = press(inst, PEAK_ROW, PEAK_KEYS["PEAK"], "Search Peak")
    want = x[max(tops, key=lambda i: (y[i], -i))]
    check("Search Peak: the highest crest", got == want, f"{got} vs {want}")

    # No peak above the excursion: the marker stays.
    inst.write("CALC1:MARK1:FUNC:TYPE MAX;:CALC1:MARK1:FUNC:PEXC 1E6")
    held = float(inst.query("CALC1:MARK1:X?"))
    got = press(inst, PEAK_ROW, PEAK_KEYS["RPE"], "no peak")
    check("no peak: the marker stays", got == held, f"{got} vs {held}")

    # Targets: the level crossed several times either way.
    level = 0.2 * float(np.max(y))
    cross = crossings(x, y, level, "BOTH")
    inst.write(f"CALC1:MARK1:X {start!r};:CALC1:MARK1:FUNC:TARG {level!r};:CALC1:MARK1:FUNC:TTR BOTH")
    at = start
    for kind in ("RTAR", "LTAR", "RTAR"):
        want = (next(v for v in cross if v > at) if kind == "RTAR"
                else next(v for v in reversed(cross) if v < at))
        got = press(inst, TARGET_ROW, TARGET_KEYS[kind], f"{kind} from {at:.6g}")
        check(f"{kind} from {at:.6g}", abs(got - want) <= 1e-6 * want, f"{got} vs {want}")
        at = got
    no_error(inst, "end")
    inst.close()


if __name__ == "__main__":
    finish(main, "marker search keys: ok")
