"""The amplifier power test at the keys of the real window, against the
simulator's amplifier (--amplifier DBM): the Power Test page from the Sweep
Setup page while channel 2 is active, its points typed at Freq Point, Start
Test, each prompt confirmed with Enter, then the result
read over SCPI: per frequency the level of the first step whose gain fell
more than 1.1 dB below the second level's, by the closed form of the
simulator's amplifier. Exit Mode then gives the channel back as it was, and
a state saved then recalls it so. While a pass runs, states are neither
stored nor recalled, no Touchstone file is stored and no preset is made:
each is refused at once, well within the save and preset hand-shakes'
bound."""
import math
import os
import sys
import time

import pyvisa

from scpilink import check, finish, open_socket
from screenkeys import choose_from_menu, confirm_box, main_has_keys, wait_for, xdotool

START, STOP, POINTS = 0.6e9, 1.4e9, 9
LEVELS = [-20.0 + j for j in range(21)]  # the power range's 21 points, 1 dB apart
OWN_POWER = -15.0
# The soft-key column of the window at the screen's top-left corner.
COLUMN_X = 1203
TITLE_Y, KEY0_Y, KEY_STEP = 46, 102, 56
REMOTE_Y = 563
MENU_STIMULUS = (136, 8)
MENU_SWEEP_TYPE = (169, 163)
# Keys of the Sweep Setup and Power Test pages, by their rows.
POWER_TEST_ROW, FREQ_POINT_ROW, START_TEST_ROW, EXIT_MODE_ROW = 6, 1, 4, 5


def compression_dbm(f, dbm):
    """The simulator's amplifier (sim/amplifier.cpp): a smooth limiter of
    order 2, 15 dB small-signal gain, its 1 dB point at dbm at 1 GHz and
    5 dB per GHz higher; the result is the first level j >= 2 whose gain is
    more than 1.1 dB below level 1's, else the last."""
    p = 2.0

    def drop_point(db):
        return (10 ** (2 * p * db / 20) - 1) ** (1 / (2 * p))

    one_db = dbm + 5.0 * (f - 1e9) / 1e9

    def gain(level):
        x = drop_point(1.0) * 10 ** ((level - one_db) / 20)
        return 15.0 - 20.0 / (2 * p) * math.log10(1 + x ** (2 * p))

    g = [gain(level) for level in LEVELS]
    return next((LEVELS[j] for j in range(2, len(LEVELS)) if g[1] - g[j] > 1.1), LEVELS[-1])


def step(what):
    print(what, file=sys.stderr, flush=True)


def click(x, y):
    xdotool("mousemove", str(x), str(y), "click", "1")
    time.sleep(0.3)


def row(k):
    return KEY0_Y + KEY_STEP * k


def confirm_prompt(what, while_open=None, caption=""):
    """A prompt of the test (its own box: the test's prompts have an empty
    caption) has the keys: Enter confirms it (after while_open, when given),
    and the box is gone before the next prompt is looked for."""
    step(what)
    confirm_box(what, caption, "Return", while_open)


def keys_back():
    """After the last prompt the main window has the keys again."""
    wait_for("the main window with the keys after the prompts", main_has_keys)


BUSY = '-200,"Execution error;Measurement busy;%s<Err>"'


# The requester's bound on the measurement thread's taking a hand-shake
# (10 s): a refusal comes well before it.
HANDSHAKE_BOUND_S = 10.0


def no_states_during_pass(inst):
    """While a pass has channel 1 at the test's points and frequency, a
    state is neither stored (it would hold those) nor recalled, no
    Touchstone file is stored and no preset is made (the measurement
    thread serves none of their hand-shakes in the test): refused at once."""
    for command in ('MMEM:STOR:STAT "State/during_power_test.sta"', 'MMEM:LOAD:STAT "State/before_power_test.sta"',
                    'MMEM:STOR:SNP "during_power_test.s2p"', 'SENS1:SNP0:FORMAT2:SAVE "during_power_test_sense.s2p"',
                    "SYST:PRES", "*RST"):
        began = time.monotonic()
        inst.write(command)
        reply = inst.query("SYST:ERR?").strip()
        took = time.monotonic() - began
        # The error names a common command's header without its "*".
        check(f"{command} during a pass", reply == BUSY % command.split()[0].lstrip("*"), reply)
        check(f"{command} refused at once", took < HANDSHAKE_BOUND_S / 2, f"{took:.1f} s")
    check("the pass's points kept", inst.query("SENS1:SWE:POIN?").strip() == "5")
    catalog = inst.query('MMEM:CAT? "FixtureSim"')
    check("no Touchstone file stored during the pass", "during_power_test" not in catalog, catalog)


def main():
    dbm = float(os.environ["ORVIX_TEST_AMPLIFIER"])
    rm = pyvisa.ResourceManager("@py")
    inst = open_socket(rm)
    # Two channels, the second active: the test is channel 1's all the same.
    inst.write("DISP:SPL D12;:SENS2:SWE:POIN 21;:DISP:WIND2:ACT")
    inst.write(f"SENS1:FREQ:STAR {START:g};:SENS1:FREQ:STOP {STOP:g};:SENS1:SWE:POIN 5;"
               f":SOUR1:POW:STAR {LEVELS[0]:g};:SOUR1:POW:STOP {LEVELS[-1]:g};:SOUR1:POW {OWN_POWER:g};"
               ":CALC1:PAR:COUN 1;:INIT1:CONT OFF")
    check("*OPC? after the set-up", inst.query("*OPC?").strip() == "+1")
    inst.write('MMEM:STOR:STAT "State/before_power_test.sta"')
    check("*OPC? after the store before the test", inst.query("*OPC?").strip() == "+1")

    step("local, then Sweep Setup > Power Test")
    click(COLUMN_X, REMOTE_Y)
    choose_from_menu(MENU_STIMULUS, MENU_SWEEP_TYPE)
    click(COLUMN_X, TITLE_Y)  # Sweep Type's title leads to Sweep Setup
    click(COLUMN_X, row(POWER_TEST_ROW))
    click(COLUMN_X, row(FREQ_POINT_ROW))
    xdotool("type", "--delay", "50", str(POINTS))
    xdotool("key", "Return")
    time.sleep(0.3)
    click(COLUMN_X, row(START_TEST_ROW))
    confirm_prompt("Port 1 is connected to a power meter", lambda: no_states_during_pass(inst))
    confirm_prompt("Ports 1 and 2 are connected to the amplifier")
    confirm_prompt("Done")
    keys_back()

    got = [float(x) for x in inst.query("CALC1:DATA:FDAT?").split(",")][0::2]
    want = [compression_dbm(START + k * (STOP - START) / (POINTS - 1), dbm) for k in range(POINTS)]
    step(f"compression levels {got}, closed form {want}")
    check("one level per frequency", len(got) == POINTS, len(got))
    check("the compression levels", got == want, f"{got} against {want}")
    check("channel 2 kept its points", inst.query("SENS2:SWE:POIN?").strip() == "21")
    check("trace 1 shows S21", inst.query("CALC1:PAR1:DEF?").strip() == "S21")
    marker = [float(x) for x in inst.query("CALC1:MARK1:Y?").split(",")]
    check("the marker reads the last frequency's level", marker[0] == want[-1], marker)
    inst.write("*CLS")

    step("Exit Mode")
    click(COLUMN_X, REMOTE_Y)  # the queries put the window in remote mode: local again
    choose_from_menu(MENU_STIMULUS, MENU_SWEEP_TYPE)
    click(COLUMN_X, TITLE_Y)
    click(COLUMN_X, row(POWER_TEST_ROW))
    click(COLUMN_X, row(EXIT_MODE_ROW))
    confirm_prompt("Exit the amplifier gain compression test mode?", caption="Notice")
    keys_back()
    check("points as before", inst.query("SENS1:SWE:POIN?").strip() == str(POINTS))
    check("own power as before", float(inst.query("SOUR1:POW?")) == OWN_POWER)
    # The channel sweeps again: the held sweep measures the amplifier's
    # small-signal gain at its own power, well below compression.
    inst.write("INIT1")
    check("*OPC? after INIT1", inst.query("*OPC?").strip() == "+1")
    gain = [float(x) for x in inst.query("CALC1:DATA:FDAT?").split(",")][0::2]
    check("the sweep after the test measures the gain", all(abs(g - 15.0) < 0.5 for g in gain), gain)

    # A state saved after the test holds the channel as the test left it:
    # its own power, its points and power range, trace 1 measuring S21.
    inst.write('MMEM:STOR:STAT "State/after_power_test.sta"')
    check("*OPC? after the store", inst.query("*OPC?").strip() == "+1")
    inst.write("SYST:PRES")
    check("*OPC? after the preset", inst.query("*OPC?").strip() == "+1")
    inst.write('MMEM:LOAD:STAT "State/after_power_test.sta"')
    check("*OPC? after the recall", inst.query("*OPC?").strip() == "+1")
    for query, want in (("SENS1:SWE:POIN?", str(POINTS)), ("SOUR1:POW?", OWN_POWER),
                        ("SOUR1:POW:STAR?", LEVELS[0]), ("SOUR1:POW:STOP?", LEVELS[-1]),
                        ("CALC1:PAR:COUN?", "+1"), ("CALC1:PAR1:DEF?", "S21")):
        got = inst.query(query).strip()
        ok = float(got) == want if isinstance(want, float) else got == want
        check(f"recalled {query}", ok, f"{got} against {want}")
    reply = inst.query("SYST:ERR?").strip()
    check("error queue", reply == '+0,"No error"', reply)
    inst.write('MMEM:LOAD:STAT "State/during_power_test.sta"')
    reply = inst.query("SYST:ERR?").strip()
    check("no state was stored during the pass", reply.startswith("-256,"), reply)


if __name__ == "__main__":
    finish(main, "power test from the keys: passed")
