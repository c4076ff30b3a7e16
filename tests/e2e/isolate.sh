#!/usr/bin/env bash
# Runs an end-to-end script (the command given) in a network and mount
# namespace of its own: its own loopback, a private /run for its own port
# mapper, folders of X sockets and X keymaps of its own, and temporary and
# runtime folders of its own (TMPDIR, XDG_RUNTIME_DIR), removed afterwards. Port 5025, port
# 111 with the VXI-11 registration, the single-instance lock and the X
# displays are then the script's alone, and scripts run side by side.
#
#   tests/e2e/isolate.sh COMMAND [ARGS...]   the command's exit status
#   tests/e2e/isolate.sh --check             0 where namespaces can be made
#
# Where they cannot be made (no permission), it says so once and runs the
# command on the machine's own ports, one command at a time: it holds the
# lock file ORVIX_E2E_LOCK (default: one per user in the temporary folder)
# while the command runs.
set -euo pipefail

namespaces_work() { unshare -n -m true 2>/dev/null; }
# Where an X server run as root writes its compiled keymaps.
XKB_KEYMAPS=/var/lib/xkb

case "${1:-}" in
--check)
    namespaces_work
    exit
    ;;
--inside)
    # In the new namespaces: the loopback up, a /run of our own (rpcbind
    # keeps its socket, lock and state there), then the command.
    shift
    ip link set lo up
    mount -t tmpfs -o mode=0755 tmpfs /run
    mkdir -p /run/rpcbind
    # An X server listens in the network namespace and on a socket file in
    # /tmp/.X11-unix. In namespaces of their own the scripts' servers all
    # take display 0, each replacing the one socket file of the shared
    # folder; a client whose own server is not (or no longer) there then
    # reaches another script's server through that file. The folder is the
    # namespace's own.
    # -p: scripts started side by side on a fresh machine all find the
    # folder missing, and all but the first would fail to make it.
    mkdir -p -m 1777 /tmp/.X11-unix
    mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix
    # An X server run as root compiles its keymap into a file of a fixed
    # folder named by its display number, reads it and deletes it. Two
    # scripts' servers starting at once on display 0 would then read or
    # delete each other's file, and the one that loses ends ("Failed to
    # compile keymap") after it has already given its display number. That
    # folder is the namespace's own as well.
    [[ ! -d "$XKB_KEYMAPS" ]] || mount -t tmpfs -o mode=0755 tmpfs "$XKB_KEYMAPS"
    exec "$@"
    ;;
"")
    echo "usage: $0 COMMAND [ARGS...] | --check" >&2
    exit 2
    ;;
esac

own=$(mktemp -d "${TMPDIR:-/tmp}/orvix-e2e.XXXXXX")
trap 'rm -rf "$own"' EXIT
mkdir -p "$own/tmp" "$own/runtime"
chmod 700 "$own/runtime"
export TMPDIR="$own/tmp" XDG_RUNTIME_DIR="$own/runtime"

status=0
if namespaces_work; then
    unshare -n -m -- "$0" --inside "$@" || status=$?
else
    lock=${ORVIX_E2E_LOCK:-/tmp/orvix-e2e-ports-$(id -u).lock}
    echo "isolate: no network namespace can be made here (unshare -n -m refused);" \
        "running on the machine's ports, one script at a time under $lock" >&2
    exec {fd}>>"$lock"
    flock "$fd"
    "$@" {fd}>&- || status=$?
fi
exit "$status"
