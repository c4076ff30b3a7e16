#!/usr/bin/env bash
# isolate.sh itself. Two commands run through it at once each listen on
# 127.0.0.1:5025 and see only their own /run, X socket, X keymap and
# temporary folders; where namespaces are refused (an unprivileged user), it says so
# once, runs the command on the machine's network, passes its exit status on
# and holds the lock file while the command runs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
isolate=$here/isolate.sh
shared=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -f /tmp/.X11-unix/orvix-isolate-"$(basename "$shared")"-* "$keymaps"/orvix-isolate-"$(basename "$shared")"-*
    rm -rf "$shared"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# The X servers' keymap folder (where the machine has one).
keymaps=/var/lib/xkb
source "$here/wait.sh"
passed=0

# The command run inside: listens on 5025, says so in the shared folder,
# answers one connection of its own and holds the port until the other
# listens as well. Its name and the shared folder are its arguments.
cat >"$shared/listen.py" <<'EOF'
import os, socket, sys, time
name, shared = sys.argv[1], sys.argv[2]
other = "b" if name == "a" else "a"
s = socket.socket()
s.bind(("127.0.0.1", 5025))
s.listen(1)
with open(f"/run/{name}", "w") as f:
    f.write(name)
x11 = "/tmp/.X11-unix/orvix-isolate-" + os.path.basename(shared)
keymaps = "/var/lib/xkb/orvix-isolate-" + os.path.basename(shared)
for own in (x11, keymaps):
    if os.path.isdir(os.path.dirname(own)):
        with open(f"{own}-{name}", "w") as f:
            f.write(name)
facts = {
    "run_private": not os.path.exists(f"/run/{other}") and os.path.isdir("/run/rpcbind"),
    "tmp": os.environ["TMPDIR"],
    "runtime": os.environ["XDG_RUNTIME_DIR"],
}
c = socket.create_connection(("127.0.0.1", 5025))
peer, _ = s.accept()
c.sendall(name.encode())
facts["own_reply"] = peer.recv(16).decode() == name
with open(f"{shared}/{name}.tmp", "w") as f:
    f.write(repr(facts))
os.rename(f"{shared}/{name}.tmp", f"{shared}/{name}.facts")
# Both listen at the same time before either lets the port go.
end = time.monotonic() + 300
while not os.path.exists(f"{shared}/{other}.facts"):
    if time.monotonic() > end:
        sys.exit("the other never listened")
    time.sleep(0.05)
# The other has written its files in its own X socket and keymap folders by now.
with open(f"{shared}/{name}.x11", "w") as f:
    f.write(repr(not os.path.exists(f"{x11}-{other}") and not os.path.exists(f"{keymaps}-{other}")))
EOF

if "$isolate" --check; then
    "$isolate" /usr/bin/python3 "$shared/listen.py" a "$shared" >"$shared/a.out" 2>&1 &
    pids+=($!)
    "$isolate" /usr/bin/python3 "$shared/listen.py" b "$shared" >"$shared/b.out" 2>&1 &
    pids+=($!)
    for i in 0 1; do
        wait "${pids[$i]}" || fail "command $i: $(cat "$shared"/*.out)"
    done
    pids=()
    for n in a b; do
        facts=$(cat "$shared/$n.facts")
        [[ $facts == *"'run_private': True"* ]] || fail "$n: /run shared: $facts"
        [[ $facts == *"'own_reply': True"* ]] || fail "$n: reply of another: $facts"
        for d in $(/usr/bin/python3 -c "f = $facts; print(f['tmp'], f['runtime'])"); do
            [[ ! -e $d ]] || fail "$n: $d left behind"
        done
    done
    [[ $(/usr/bin/python3 -c "a = $(cat "$shared/a.facts"); b = $(cat "$shared/b.facts"); print(a['tmp'] != b['tmp'])") == True ]] ||
        fail "one temporary folder for both"
    [[ ! -e /run/a && ! -e /run/b ]] || fail "the machine's /run was written"
    for n in a b; do
        [[ $(cat "$shared/$n.x11") == True ]] || fail "$n: one X socket or keymap folder for both"
        for d in /tmp/.X11-unix "$keymaps"; do
            [[ ! -e $d/orvix-isolate-$(basename "$shared")-$n ]] || fail "$n: the machine's $d was written"
        done
    done
    passed=$((passed + 1))
else
    echo "two at once: skipped, no namespaces here"
fi

# The fallback, where unshare is refused: as an unprivileged user when we are
# root, otherwise as ourselves (who have already been refused).
as_user=()
if [[ $(id -u) == 0 ]]; then
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    chmod 777 "$shared"
fi
lock=$shared/ports.lock
export ORVIX_E2E_LOCK=$lock
outside=$(readlink /proc/self/ns/net)
# The command: in the machine's network namespace, holding the lock until
# told to end, then ending with status 3.
cat >"$shared/fallback.sh" <<EOF
#!/usr/bin/env bash
[[ \$(readlink /proc/self/ns/net) == "$outside" ]] || exit 10
: >"$shared/fallback.started"
until [[ -e "$shared/fallback.release" ]]; do sleep 0.05; done
exit 3
EOF
chmod 755 "$shared/fallback.sh"
"${as_user[@]}" "$isolate" "$shared/fallback.sh" >"$shared/fallback.out" 2>&1 &
pids+=($!)
wait_until "the fallback command" test -e "$shared/fallback.started"
! flock -n "$lock" true || fail "the lock is free while the command runs"
: >"$shared/fallback.release"
set +e
wait "${pids[0]}"
rc=$?
set -e
pids=()
[[ $rc -eq 3 ]] || fail "exit status $rc: $(cat "$shared/fallback.out")"
[[ $(grep -c "no network namespace can be made here" "$shared/fallback.out") -eq 1 ]] ||
    fail "fallback note not said once: $(cat "$shared/fallback.out")"
flock -n "$lock" true || fail "the lock stays held after the command"
passed=$((passed + 1))

echo "isolate: $passed passed, 0 failed"
