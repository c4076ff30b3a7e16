"""The soft keys of the analyzer's window as the key scripts press and read
them on their X display: xdotool, a key's mark and its greyed state, waiting on what the screen
shows, the program's boxes confirmed at the keys, and screenshots into ORVIX_TEST_SHOTS."""
import os
import re
import subprocess
import time

from scpilink import check


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def marked(x, y):
    """The 10 x 10 pixels left of a key's caption at (x, y) hold a mark (a
    measured standard's dot, a chosen key's check): a spot that stands out
    of the key's face, light on the focused key's dark face or dark on a
    light one. A dark spot alone would read the focused key's own face as a
    mark."""
    contrast = subprocess.run(
        ["import", "-window", "root", "-crop", f"10x10+{x}+{y - 5}", "-format",
         "%[fx:maxima.intensity-minima.intensity]", "info:"],
        check=True, capture_output=True, text=True).stdout
    return float(contrast) > 0.3


def greyed(x, y):
    """The key whose caption is centred at (x, y) is greyed: its caption is
    drawn in grey, nowhere darker than mid-grey on the key's light face
    (an enabled key's caption is black, a focused key's face dark)."""
    darkest = subprocess.run(
        ["import", "-window", "root", "-crop", f"90x10+{x - 45}+{y - 5}", "-format", "%[fx:minima.intensity]",
         "info:"],
        check=True, capture_output=True, text=True).stdout
    return float(darkest) > 0.4


def wait_for(what, done, seconds=120):
    """Polls done() until it is true; a failure named `what` after `seconds`."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if done():
            return True
        time.sleep(0.1)
    check(what, False, f"not within {seconds} s")
    return False


def focused_window():
    """The id of the window that has the keys (the root's, where it has
    them); None where none has them or they follow the pointer."""
    got = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True)
    return int(got.stdout) if got.returncode == 0 and got.stdout.strip().isdigit() else None


def on_screen(window):
    """The window is mapped and viewable (not hidden, not destroyed)."""
    got = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True)
    return got.returncode == 0 and "Map State: IsViewable" in got.stdout


def main_has_keys():
    """The analyzer's main window has the keys."""
    window = focused_window()
    if window is None:
        return False
    got = subprocess.run(["xdotool", "getwindowname", str(window)], capture_output=True, text=True)
    return got.returncode == 0 and "Network Analyzer" in got.stdout


def box_with_keys(caption):
    """The id of the program's modal box captioned `caption` when it is on
    screen and has the keys, else None. The main window, the root, a window
    of the program that is no box, a box of another caption and a box on its
    way out are none of it."""
    window = focused_window()
    if window is None:
        return None
    got = subprocess.run(["xprop", "-id", str(window), "-notype", "WM_NAME", "_NET_WM_STATE"],
                         capture_output=True, text=True)
    if got.returncode != 0 or "_NET_WM_STATE_MODAL" not in got.stdout:
        return None
    # An empty caption is an empty property, printed without quotes.
    name = re.search(r'^WM_NAME = ?(?:"(.*)")?$', got.stdout, re.M)
    if not name or (name.group(1) or "") != caption:
        return None
    return window if on_screen(window) else None


def confirm_box(what, caption="", key="Return", while_open=None):
    """Waits for the program's box `what` (captioned `caption`) to be on
    screen with the keys, runs while_open when given, presses `key` in that
    box and waits for the box to be gone. A box that had the keys and is
    gone is never pressed again: boxes that follow each other are each
    confirmed once, whatever the window system shows between them."""
    box = None

    def shown():
        nonlocal box
        box = box_with_keys(caption)
        return box is not None

    if not wait_for(what, shown):
        return False
    if while_open:
        while_open()
        if not wait_for(f"{what}: the keys still in the box", lambda: box_with_keys(caption) == box):
            return False
    xdotool("key", key)
    return wait_for(f"{what} closed", lambda: not on_screen(box))


def popup_under(x, y):
    """The id of the program's pop-up (a menu, a window the window system
    does not manage) under the point (x, y), the pointer moved there, when it
    is on screen; else None."""
    got = subprocess.run(["xdotool", "mousemove", str(x), str(y), "getmouselocation", "--shell"],
                         capture_output=True, text=True)
    window = re.search(r"^WINDOW=(\d+)$", got.stdout, re.M)
    if got.returncode != 0 or not window:
        return None
    info = subprocess.run(["xwininfo", "-id", window.group(1)], capture_output=True, text=True)
    if info.returncode != 0 or "Override Redirect State: yes" not in info.stdout \
            or "Map State: IsViewable" not in info.stdout:
        return None
    return int(window.group(1))


def choose_from_menu(title, item):
    """Clicks the menu bar's title at the point `title`, then the menu's item
    at the point `item` once the menu is on screen under it (a click before
    it would reach the window below and close the menu again); returns once
    the menu is gone."""
    xdotool("mousemove", str(title[0]), str(title[1]), "click", "1")
    menu = None

    def shown():
        nonlocal menu
        menu = popup_under(*item)
        return menu is not None

    if not wait_for(f"the menu under {item}", shown):
        return False
    xdotool("mousemove", str(item[0]), str(item[1]), "click", "1")
    return wait_for(f"the menu under {item} closed", lambda: not on_screen(menu))


def shot(name, required=False):
    """The screen as NAME.png in ORVIX_TEST_SHOTS, when it is set; a failed
    screenshot fails the script only where it is required."""
    folder = os.environ.get("ORVIX_TEST_SHOTS")
    if folder:
        subprocess.run(["import", "-window", "root", os.path.join(folder, name + ".png")], check=required)
