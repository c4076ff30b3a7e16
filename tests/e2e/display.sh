# Sourced by the end-to-end scripts that show the analyzer's real window.
# start_display SIZE: Xvfb on a free display number (its process id in
# xvfb_pid, its output in $work), with DISPLAY and Qt pointed at it.
# stop_display ends it (for a script's cleanup_more).
xvfb_pid=""
stop_display() { [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true; }
# Servers that start side by side where their scripts share /tmp/.X11-unix
# (network namespaces made other than by isolate.sh, which gives each its
# own) can take the same display number: the one that loses it ends. One
# server at a time chooses its number, under a lock file every script shares.
start_display() {
    local lock="${ORVIX_DISPLAY_LOCK:-/tmp/orvix-e2e-display-$(id -u).lock}" lock_fd
    exec {lock_fd}>>"$lock"
    flock "$lock_fd"
    # -noreset: a server that resets when its last client leaves drops a
    # client that connects meanwhile (the check below is a client).
    Xvfb -displayfd 4 -screen 0 "$1" -nolisten tcp -noreset 4>"$work/display" >"$work/xvfb.out" 2>&1 {lock_fd}>&- &
    xvfb_pid=$!
    display_known() {
        kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb ended: $(cat "$work/xvfb.out")"
        grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null
    }
    wait_until "the display number" display_known
    exec {lock_fd}>&-
    export DISPLAY=":$(tr -dc '0-9' <"$work/display")"
    export QT_QPA_PLATFORM=xcb
    # The server gives its number before it has set up its keyboard, and
    # can still end there: a client started then would only say that it
    # cannot connect.
    display_answers() {
        kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb ended: $(cat "$work/xvfb.out")"
        xdotool getdisplaygeometry >/dev/null 2>&1
    }
    wait_until "the display to answer" display_answers
}
# on_screen ID: the window is mapped and viewable (not hidden, not destroyed).
on_screen() { xwininfo -id "$1" 2>/dev/null | grep -q "Map State: IsViewable"; }
# box_has_keys PATTERN: a modal box of the analyzer's whose caption matches
# the pattern (e.g. "About *", "Help") is on screen with the keys; its
# window id in box_id. The root, the main window, any other window of the
# program and a box of another caption are not it.
box_id=""
box_has_keys() {
    local id state caption
    id=$(xdotool getwindowfocus 2>/dev/null) || return 1
    state=$(xprop -id "$id" -notype WM_NAME _NET_WM_STATE 2>/dev/null) || return 1
    [[ "$state" == *_NET_WM_STATE_MODAL* ]] || return 1
    caption=$(sed -n 's/^WM_NAME = "\(.*\)"$/\1/p' <<<"$state")
    # shellcheck disable=SC2053 # the caption is matched against the pattern
    [[ "$caption" == $1 ]] && on_screen "$id" && box_id=$id
}
# box_gone: the box found last is off screen.
box_gone() { ! on_screen "$box_id"; }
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
