#!/usr/bin/env bash
# Keys on the X display that the entry bar has no use of on their own: a
# modifier key pressed alone (Shift, Ctrl, Alt, AltGr, the Windows key, Caps
# Lock twice) leaves the typed number in the bar, Shift with a digit key
# types the digit, and so does a keypad digit while Num Lock is off (xdotool
# presses Num Lock around it); the full-stop key with Shift is the decimal
# point. The Start entry typed as 1, 2, Shift, Shift+3, keypad 4, Shift+.,
# 5, K is 1234.5 kHz.
set -euo pipefail
source "$(dirname "$0")/common.sh"

source "$(dirname "$0")/display.sh"
start_window_with_keys

# T opens the Start entry.
xdotool key --delay 80 t 1 2 Shift_L Control_L Alt_L ISO_Level3_Shift Super_L Caps_Lock Caps_Lock shift+3 KP_4 shift+period 5 k
start=""
start_is_set() {
    start=$(printf 'SENS1:FREQ:STAR?\n' | timeout 20 bash -c 'exec 3<>/dev/tcp/127.0.0.1/5025; cat >&3; read -r line <&3; printf "%s" "$line"' 2>/dev/null) || return 1
    [[ "${start%$'\r'}" == "+1.23450000000E+06" ]]
}
wait_until "the start typed with modifier keys between the digits (start: $start)" start_is_set

echo "entry bar keys: 1 passed, 0 failed"
