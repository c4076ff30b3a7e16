#!/usr/bin/env bash
# Pixel identity of the soft-key pages between two builds of the program.
#
#   tests/ui/compare_pages.sh [--program] BEFORE AFTER [PICTURE_FOLDER]
#
# BEFORE and AFTER are build folders (their bin/) or bin folders themselves;
# BEFORE may also be a folder of pictures taken before (the before/ folder
# of an earlier comparison, with mainwindow/ and menus/).
#
# Every page: each build's test programs picture the pages into a folder of
# their own (ORVIX_PAGE_PICTURES): test_app every page the main window
# builds, shown in its column (mainwindow/CLASS.png); test_menus_system every
# page of the menu test host, and the steps of the key sequences with and
# without the measurement engine (menus/NAME.png). They run offscreen.
#
# With --program also the program itself: each build runs against the
# instrument simulator under its own Xvfb, the fourteen Response and
# Stimulus pages are opened by keys as a user opens them and the soft-key
# column is grabbed for each (program/NAME.png). This needs R7402K and
# instrument-sim in the bin folders, and Xvfb and xdotool (Debian's xvfb and
# xdotool).
#
# The pictures stay in PICTURE_FOLDER (a temporary folder when none is
# given): before/, after/ and diff/ for the pictures that differ, compared
# with ImageMagick's compare -metric AE (Debian's imagemagick). A picture on
# one side only counts as a difference. Exits 0 when every picture is
# identical, 1 when one differs, 77 when no builds are given, 2 when a test
# program fails.
set -euo pipefail

program=0
if [[ "${1:-}" == --program ]]; then
    program=1
    shift
fi

# The bin folder of a build folder, or the folder itself.
bin_of() {
    if [[ -x "$1/bin/test_app" ]]; then
        (cd "$1/bin" && pwd)
    elif [[ -x "$1/test_app" ]]; then
        (cd "$1" && pwd)
    fi
}
before=$(bin_of "${1:-/nonexistent}")
taken=""
if [[ -z "$before" && -d "${1:-/nonexistent}/mainwindow" ]]; then
    taken=$(cd "$1" && pwd)
    before=$taken
fi
after=$(bin_of "${2:-/nonexistent}")
if [[ $# -lt 2 || -z "$before" || -z "$after" ]]; then
    echo "usage: $0 [--program] BEFORE AFTER [PICTURE_FOLDER] (build or bin folders with test_app and test_menus_system; BEFORE also pictures)" >&2
    exit 77
fi
pictures=${3:-$(mktemp -d)}
mkdir -p "$pictures"
pictures=$(cd "$pictures" && pwd)

# The test programs and the tests of each that picture pages.
picture_tests=(
    "test_app MainWindowPages.*"
    "test_menus_system MenuPages.*:MenuKeySequence.*:MenusWithEngine.*"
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

# Runs one build's test programs with their pictures into folder $2.
picture_pages() {
    local bin=$1 out=$2
    local work entry name filter
    work=$(mktemp -d)
    work_dirs+=("$work")
    mkdir -p "$out" "$work/runtime"
    chmod 700 "$work/runtime"
    for entry in "${picture_tests[@]}"; do
        read -r name filter <<<"$entry"
        if ! (cd "$work" && ORVIX_PAGE_PICTURES=$out QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime" \
            "$bin/$name" --gtest_filter="$filter" >"$work/$name.log" 2>&1); then
            echo "FAIL: $bin/$name --gtest_filter=$filter" >&2
            tail -n 30 "$work/$name.log" >&2
            return 1
        fi
    done
}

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

# Runs one build's program and grabs its pages into folder $2.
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

rm -rf "$pictures/before" "$pictures/after" "$pictures/diff"
if [[ -n "$taken" ]]; then
    cp -r "$taken" "$pictures/before"
    ((program)) || rm -rf "$pictures/before/program"
else
    picture_pages "$before" "$pictures/before" || exit 2
fi
picture_pages "$after" "$pictures/after" || exit 2
if ((program)); then
    [[ -n "$taken" ]] || grab_pages "$before" "$pictures/before/program"
    grab_pages "$after" "$pictures/after/program"
fi

failed=0
same=0
while IFS= read -r name; do
    if [[ ! -f "$pictures/before/$name" || ! -f "$pictures/after/$name" ]]; then
        side=after
        [[ -f "$pictures/before/$name" ]] || side=before
        echo "DIFFERENT  $name (not pictured $side)"
        failed=1
        continue
    fi
    mkdir -p "$(dirname "$pictures/diff/$name")"
    differing=$(compare -metric AE "$pictures/before/$name" "$pictures/after/$name" \
        "$pictures/diff/$name" 2>&1 >/dev/null || true)
    if [[ "$differing" == 0 ]]; then
        same=$((same + 1))
        rm -f "$pictures/diff/$name"
    else
        echo "DIFFERENT  $name ($differing pixels)"
        failed=1
    fi
done < <(cd "$pictures" && { (cd before && find . -name '*.png'); (cd after && find . -name '*.png'); } |
    sed 's|^\./||' | sort -u)
find "$pictures/diff" -type d -empty -delete 2>/dev/null || true
if ((same == 0)); then
    echo "FAIL: no pictures were taken" >&2
    exit 2
fi
if ((failed)); then
    echo "pictures differ ($same identical); pictures in $pictures"
else
    echo "identical: all $same pictures; pictures in $pictures"
fi
exit $failed
