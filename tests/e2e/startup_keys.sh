#!/usr/bin/env bash
# The main menu's first key is current and highlighted from the start: the
# first keys typed, with no remote command before them, walk the menus. Down
# goes from Measurement to Format, Enter opens the Format page on the trace's
# format (Log Mag), Down goes on to SWR and Enter sets it.
set -euo pipefail
source "$(dirname "$0")/common.sh"

source "$(dirname "$0")/display.sh"
start_window_with_keys

# H after them opens the Help box, which takes the keys once the keys
# before it are handled: only then does a remote command come (it would
# bring the System page).
xdotool key --delay 80 Down Return Down Return h
wait_until "the Help box" box_has_keys Help
xdotool key Escape
wait_until "the Help box to close" box_gone
wait_until "the main window with the keys again" main_has_keys "$work/app.out"
format=""
format_is_swr() {
    format=$(printf 'CALC1:FORM?\n' | timeout 20 bash -c 'exec 3<>/dev/tcp/127.0.0.1/5025; cat >&3; read -r line <&3; printf "%s" "$line"' 2>/dev/null) || return 1
    [[ "${format%$'\r'}" == "SWR" ]]
}
wait_until "the format chosen with the first keys typed (format: $format)" format_is_swr

echo "start-up keys: 1 passed, 0 failed"
