# Sourced by the end-to-end scripts that show the analyzer's real window.
# start_display SIZE: Xvfb on a free display number (its process id in
# xvfb_pid, its output in $work), with DISPLAY and Qt pointed at it.
# stop_display ends it (for a script's cleanup_more).
xvfb_pid=""
stop_display() { [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true; }
start_display() {
    Xvfb -displayfd 4 -screen 0 "$1" -nolisten tcp 4>"$work/display" >"$work/xvfb.out" 2>&1 &
    xvfb_pid=$!
    display_known() { grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null; }
    wait_until "the display number" display_known
    export DISPLAY=":$(tr -dc '0-9' <"$work/display")"
    export QT_QPA_PLATFORM=xcb
}
# start_window_with_keys: the simulator, and the analyzer's window on a
# 1366 x 768 display of its own (ended with the script), once the main
# window has the keys; the analyzer's output in $work/app.out.
start_window_with_keys() {
    cleanup_more() { stop_display; }
    start_display 1366x768x24
    start_simulator
    start_analyzer "$work/app.out"
    wait_until "the main window with the keys" main_has_keys "$work/app.out"
}
