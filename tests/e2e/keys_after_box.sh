#!/usr/bin/env bash
# On a display without a window manager, a box of the analyzer's closed from
# the keyboard hands the keys back to the main window: the keys typed next
# reach it (the start frequency entered after the About box is closed is the
# channel's start) instead of being lost until a click.
set -euo pipefail
source "$(dirname "$0")/common.sh"

source "$(dirname "$0")/display.sh"
# Where the System page's About key lies on the 1366 x 768 screen.
ABOUT_KEY_X=1289
ABOUT_KEY_Y=441

start_window_with_keys

# F8 shows the System page; its About key (the seventh, at the soft-key
# column's x) opens the About box, which takes the keys; Esc closes it.
xdotool key F8
xdotool mousemove "$ABOUT_KEY_X" "$ABOUT_KEY_Y" click 1
wait_until "the About box" box_has_keys "About *"
xdotool key Escape
wait_until "the About box to close" box_gone
# The main window has the keys again (not the root window).
wait_until "the main window to have the keys again" main_has_keys "$work/app.out"

# T opens the Start entry; 1.5G, Enter, Esc.
xdotool key --delay 80 t 1 period 5 g Return Escape
start=""
start_is_set() {
    start=$(printf 'SENS1:FREQ:STAR?\n' | timeout 20 bash -c 'exec 3<>/dev/tcp/127.0.0.1/5025; cat >&3; read -r line <&3; printf "%s" "$line"' 2>/dev/null) || return 1
    [[ "${start%$'\r'}" == "+1.50000000000E+09" ]]
}
# The keys go through the event loop in turn; the start is read until it is
# the one typed, or the wait gives up (the keys were lost).
wait_until "the start typed after the box (keys lost: $start)" start_is_set

echo "keys after a box: 1 passed, 0 failed"
