#!/usr/bin/env bash
# Pixel identity of the menu pages between two builds of the program: each
# build runs against the instrument simulator under its own Xvfb, the
# fourteen Response and Stimulus pages are opened by keys as a user opens
# them, the soft-key column is grabbed for each, and the two builds' pictures
# must be equal pixel for pixel.
#
#   tests/ui/compare_pages.sh BIN_BEFORE BIN_AFTER [PICTURE_FOLDER]
#
# A BIN folder holds R7402K, instrument-sim and the shared libraries (a
# build's bin/). The pictures stay in PICTURE_FOLDER (a temporary folder when
# none is given): before/NAME.png, after/NAME.png and diff/NAME.png for a
# page that differs. Needs Xvfb, xdotool and ImageMagick (Debian's xvfb,
# xdotool and imagemagick). Exits 0 when every page is identical, 1 when one
# differs, 77 when no builds are given.
set -euo pipefail

if [[ $# -lt 2 || ! -x "${1:-}/R7402K" || ! -x "${2:-}/R7402K" ]]; then
    echo "usage: $0 BIN_BEFORE BIN_AFTER [PICTURE_FOLDER] (folders with R7402K and instrument-sim)" >&2
    exit 77
fi
before=$(cd "$1" && pwd)
after=$(cd "$2" && pwd)
pictures=${3:-$(mktemp -d)}
mkdir -p "$pictures"

# The pages in the order they are opened, and the keys that open each from
# the page before. b, f, d, w and z are the Measurement, Format, Display,
# Sweep Setup and Trigger shortcuts; Escape goes back to the main menu.
pages=(
    "measurement b"
    "absolute b Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Return"
    "format f"
    "smith f Down Down Down Down Down Down Down Down Return"
    "polar f Down Down Down Down Down Down Down Down Down Return"
    "scale d Escape Up Return"
    "display d"
    "stimulus w Escape Up Return"
    "sweepsetup w"
    "sweeptype w Down Return"
    "power w Up Return"
    "powerrange w Return Down Return"
    "trigger z"
    "triggersource z Down Down Down Down Down Return"
)

pids=()
app_pids=()
work_dirs=()
# A terminated program asks whether to close; nothing here would answer.
# shellcheck disable=SC2317 # run by the trap
cleanup() {
    for pid in "${app_pids[@]}"; do
        kill -KILL "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    for dir in "${work_dirs[@]}"; do
        rm -rf "$dir"
    done
}
trap cleanup EXIT

# Runs one build and grabs its pages into folder $2.
grab_pages() {
    local bin=$1 out=$2
    local work
    work=$(mktemp -d)
    work_dirs+=("$work")
    mkdir -p "$out" "$work/home" "$work/runtime"
    chmod 700 "$work/runtime"

    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    local xvfb=$!
    pids+=("$xvfb")
    for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.05; done
    local display
    display=:$(head -1 "$work/display")

    "$bin/instrument-sim" --socket "$work/instrument.sock" --log "$work/sim.log" &
    local sim=$!
    pids+=("$sim")
    for _ in $(seq 100); do [[ -S "$work/instrument.sock" ]] && break; sleep 0.05; done

    (cd "$bin" && ORVIX_HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" ORVIX_USB_SIM="$work/instrument.sock" \
        DISPLAY=$display QT_QPA_PLATFORM=xcb LD_LIBRARY_PATH="$bin" exec ./R7402K >"$work/app.log" 2>&1) &
    local app=$!
    app_pids+=("$app")

    # The main window is the program's visible window that is not the
    # splash window (the whole screen, black around its picture). It is used
    # once the splash window has gone: the main menu's title key shows where
    # the splash window is black.
    local window="" w
    for _ in $(seq 600); do
        for w in $(DISPLAY=$display xdotool search --onlyvisible --class R7402K 2>/dev/null || true); do
            if ! DISPLAY=$display xdotool getwindowgeometry --shell "$w" | grep -qx 'HEIGHT=1024'; then
                window=$w
            fi
        done
        if [[ -n "$window" ]] &&
            ! DISPLAY=$display import -window root -crop 1x1+1200+40 txt:- | grep -q '#000000'; then
            break
        fi
        window=""
        sleep 0.1
    done
    [[ -n "$window" ]] || { echo "no main window from $bin" >&2; cat "$work/app.log" >&2; return 1; }
    sleep 2
    # The pointer stays off the window, so no key is drawn hovered.
    DISPLAY=$display xdotool mousemove 5 1015
    DISPLAY=$display xdotool windowfocus --sync "$window"
    sleep 0.5
    local height
    height=$(DISPLAY=$display xdotool getwindowgeometry --shell "$window" | sed -n 's/^HEIGHT=//p')
    local entry name
    for entry in "${pages[@]}"; do
        read -r name keys <<<"$entry"
        # shellcheck disable=SC2086 # one word per key
        DISPLAY=$display xdotool key --delay 120 $keys
        sleep 1
        DISPLAY=$display import -window root -crop "152x${height}+$((1280 - 152))+0" +repage "$out/$name.png"
    done
    kill -KILL "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    kill "$sim" "$xvfb" 2>/dev/null || true
    wait "$sim" "$xvfb" 2>/dev/null || true
}

grab_pages "$before" "$pictures/before"
grab_pages "$after" "$pictures/after"

mkdir -p "$pictures/diff"
failed=0
for entry in "${pages[@]}"; do
    read -r name _ <<<"$entry"
    differing=$(compare -metric AE "$pictures/before/$name.png" "$pictures/after/$name.png" \
        "$pictures/diff/$name.png" 2>&1 >/dev/null || true)
    if [[ "$differing" == 0 ]]; then
        echo "same       $name"
        rm -f "$pictures/diff/$name.png"
    else
        echo "DIFFERENT  $name ($differing pixels)"
        failed=1
    fi
done
echo "pictures in $pictures"
exit $failed
