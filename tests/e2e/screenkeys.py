"""The soft keys of the analyzer's window as the key scripts press and read
them on their X display: xdotool, a key's mark and its greyed state, waiting on what the screen
shows, and screenshots into ORVIX_TEST_SHOTS."""
import os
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


def shot(name, required=False):
    """The screen as NAME.png in ORVIX_TEST_SHOTS, when it is set; a failed
    screenshot fails the script only where it is required."""
    folder = os.environ.get("ORVIX_TEST_SHOTS")
    if folder:
        subprocess.run(["import", "-window", "root", os.path.join(folder, name + ".png")], check=required)
