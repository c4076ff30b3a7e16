"""The amplifier power test at the keys with the simulator's USB power
sensor on port 1 (--power-sensor, reached by the analyzer's socket-linked
sensor): per frequency the result is the sensor's reading at the compression
level, the set level less the sensor cable's loss, by the closed form of the
simulator's amplifier. Then the passes that cannot use the sensor fall back
to the set levels: replies that are no power (nan, inf, a kilowatt) and a
sensor pulled while the first prompt is open (its readings are refused at
once after the first one's time-out: a pass that waited out each would not
reach its next prompt within the helper's bound), and once plugged in again
the next pass reads it again without leaving the test."""
import os

import pyvisa

from power_test_keys import (COLUMN_X, EXIT_MODE_ROW, LEVELS, MENU_STIMULUS, MENU_SWEEP_TYPE, POINTS,
                             POWER_TEST_ROW, REMOTE_Y, START, START_TEST_ROW, STOP, TITLE_Y, click,
                             compression_dbm, confirm_prompt, keys_back, row, step)
from scpilink import bench, check, finish, open_socket
from screenkeys import choose_from_menu, shot

LOSS_DB = 1.5


def power_test_page():
    click(COLUMN_X, REMOTE_Y)  # local again: queries put the window in remote mode
    choose_from_menu(MENU_STIMULUS, MENU_SWEEP_TYPE)
    click(COLUMN_X, TITLE_Y)  # Sweep Type's title leads to Sweep Setup
    click(COLUMN_X, row(POWER_TEST_ROW))


def one_pass(inst, what, while_first_prompt=None):
    """Start Test, its prompts confirmed; the result trace."""
    step(f"pass: {what}")
    power_test_page()
    click(COLUMN_X, row(START_TEST_ROW))

    def first():
        shot(f"prompt_{what.replace(' ', '_')}")
        if while_first_prompt:
            while_first_prompt()

    confirm_prompt("Port 1 is connected to a power meter", first)
    confirm_prompt("Ports 1 and 2 are connected to the amplifier")
    confirm_prompt("Done")
    keys_back()
    got = [float(x) for x in inst.query("CALC1:DATA:FDAT?").split(",")][0::2]
    shot(f"result_{what.replace(' ', '_')}")
    return got


def expect(what, got, want):
    step(f"{what}: {got} against {want}")
    check(f"{what}: one level per frequency", len(got) == len(want), len(got))
    check(f"{what}: the results", all(abs(g - w) < 1e-4 for g, w in zip(got, want)), f"{got} against {want}")


def main():
    dbm = float(os.environ["ORVIX_TEST_AMPLIFIER"])
    rm = pyvisa.ResourceManager("@py")
    inst = open_socket(rm)
    inst.write(f"SENS1:FREQ:STAR {START:g};:SENS1:FREQ:STOP {STOP:g};:SENS1:SWE:POIN {POINTS};"
               f":SOUR1:POW:STAR {LEVELS[0]:g};:SOUR1:POW:STOP {LEVELS[-1]:g};"
               ":CALC1:PAR:COUN 1;:INIT1:CONT OFF")
    check("*OPC? after the set-up", inst.query("*OPC?").strip() == "+1")
    bench(f"sensor loss {LOSS_DB:g}")
    levels = [compression_dbm(START + k * (STOP - START) / (POINTS - 1), dbm) for k in range(POINTS)]

    got = one_pass(inst, "sensor")
    expect("the sensor's readings", got, [x - LOSS_DB for x in levels])

    for broken in ("nan", "inf", "1e3"):
        bench(f"sensor reading {broken}")
        got = one_pass(inst, f"reading {broken}")
        expect(f"a sensor reading {broken} W", got, levels)
    bench("sensor model")

    got = one_pass(inst, "sensor pulled", lambda: bench("sensor unplug"))
    expect("a sensor pulled before the readings", got, levels)

    bench("sensor plug")
    got = one_pass(inst, "sensor back")
    expect("the sensor plugged in again", got, [x - LOSS_DB for x in levels])

    step("Exit Mode")
    power_test_page()
    click(COLUMN_X, row(EXIT_MODE_ROW))
    confirm_prompt("Exit the amplifier gain compression test mode?", caption="Notice")
    keys_back()
    reply = inst.query("SYST:ERR?").strip()
    check("error queue", reply == '+0,"No error"', reply)


finish(main, "power test with the power sensor from the keys: passed")
