#!/usr/bin/env bash
# Keys on the X display that the entry bar has no use of on their own: a
# modifier key pressed alone (Shift, Ctrl, Alt, AltGr, the Windows key, Caps
# Lock twice) leaves the typed number in the bar, Shift with a digit key
# types the digit, and so does a keypad digit while Num Lock is off (xdotool
# presses Num Lock around it); the full-stop key with Shift is the decimal
# point. The Start entry typed as 1, 2, Shift, Shift+3, keypad 4, Shift+.,
# 5, K is 1234.5 kHz.
# Then letters typed among digits stay in the bar, refused: the "e" of
# "1.5e9" (E opens the Center) and Ctrl+A (the IF bandwidth) neither confirm
# the digits before them nor take the digits after them elsewhere.
set -euo pipefail
source "$(dirname "$0")/common.sh"

source "$(dirname "$0")/display.sh"
start_window_with_keys

query() {
    printf '%s\n' "$1" | timeout 20 bash -c 'exec 3<>/dev/tcp/127.0.0.1/5025; cat >&3; read -r line <&3; printf "%s" "$line"' 2>/dev/null
}
reply=""
# replies_with QUERY WANT: the query's reply is WANT.
replies_with() {
    reply=$(query "$1") || return 1
    reply="${reply%$'\r'}"
    [[ "$reply" == "$2" ]]
}

# T opens the Start entry.
xdotool key --delay 80 t 1 2 Shift_L Control_L Alt_L ISO_Level3_Shift Super_L Caps_Lock Caps_Lock shift+3 KP_4 shift+period 5 k
wait_until "the start typed with modifier keys between the digits (start: $reply)" \
    replies_with 'SENS1:FREQ:STAR?' '+1.23450000000E+06'

stop=$(query 'SENS1:FREQ:STOP?')
bandwidth=$(query 'SENS1:BAND?')
passed=1
# Each row: the keys after T, and the start they give.
rows=(
    "1 period 5 e 9 g|+1.59000000000E+09"
    "1 period 2 ctrl+a 5 g|+1.25000000000E+09"
)
for row in "${rows[@]}"; do
    keys="${row%%|*}"
    want="${row##*|}"
    # shellcheck disable=SC2086
    xdotool key --delay 80 t $keys
    wait_until "the start typed as t $keys (start: $reply)" replies_with 'SENS1:FREQ:STAR?' "$want"
    [[ "$(query 'SENS1:FREQ:STOP?')" == "$stop" ]] || fail "t $keys changed the stop"
    [[ "$(query 'SENS1:BAND?')" == "$bandwidth" ]] || fail "t $keys changed the IF bandwidth"
    passed=$((passed + 1))
done

echo "entry bar keys: $passed passed, 0 failed"
