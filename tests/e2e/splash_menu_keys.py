"""A menu of the menu bar opened in the seconds after start-up while the
splash is still up (it goes a few seconds after the main window has the
keys) stays on screen above the main window once the splash has gone, and
its item takes the click: Stimulus > Sweep Type. The main window that came
forward as the splash went once covered the menu, and the click meant for
the item closed it instead. A start slow enough for the splash to have gone
before the menu opens leaves nothing to check, and says so."""
import re
import subprocess
import sys

from scpilink import check, finish
from screenkeys import choose_from_menu, on_screen, popup_under, shot, wait_for, xdotool

MENU_STIMULUS = (136, 8)
MENU_SWEEP_TYPE = (169, 163)


def step(what):
    print(what, file=sys.stderr, flush=True)


def splash():
    """The id of the program's splash on screen: its window that covers the
    whole display; else None."""
    size = subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True, text=True).stdout.split()
    tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
    for window, geometry in re.findall(r'^\s+(0x[0-9a-f]+) .*\("R7402K" "R7402K"\)\s+(\d+x\d+)\+0\+0', tree, re.M):
        if geometry == "x".join(size) and on_screen(int(window, 16)):
            return int(window, 16)
    return None


def main():
    shown = splash()
    if shown is None:
        step("the splash had gone before the menu could open: nothing to check")
        return
    xdotool("mousemove", str(MENU_STIMULUS[0]), str(MENU_STIMULUS[1]), "click", "1")
    wait_for("the Stimulus menu", lambda: popup_under(*MENU_SWEEP_TYPE) is not None)
    if not on_screen(shown):
        step("the splash went before the menu was on screen: nothing to check")
        xdotool("key", "Escape")
        return
    step("the Stimulus menu open above the main window, the splash still up")
    shot("menu_with_splash")
    wait_for("the splash to go", lambda: not on_screen(shown))
    shot("menu_after_splash")
    # The main window comes forward before the splash goes: the menu is
    # still the window under its item's point, or it never will be again.
    menu = popup_under(*MENU_SWEEP_TYPE)
    check("the menu on screen above the main window once the splash has gone", menu is not None)
    if menu is None:
        return
    xdotool("mousemove", str(MENU_SWEEP_TYPE[0]), str(MENU_SWEEP_TYPE[1]), "click", "1")
    wait_for("the menu closed by its item's click", lambda: not on_screen(menu))
    # The menu bar's other menus still open at a click after it.
    check("the menu bar answers after the splash", choose_from_menu(MENU_STIMULUS, MENU_SWEEP_TYPE))


if __name__ == "__main__":
    finish(main, "a menu opened while the splash was up: passed")
