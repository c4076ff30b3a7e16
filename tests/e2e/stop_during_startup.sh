#!/usr/bin/env bash
# SIGTERM while start-up still reads a slow instrument (every reply 10 ms
# late, so start-up takes a minute or more): start-up ends at its next step
# (a flash read at its next page),
# without the exit question (there is no window yet), with status 0, and the
# settings file it wrote is whole. A remote client connected meanwhile holds
# nothing up. The same without an instrument, and with one still booting.
set -euo pipefail
source "$(dirname "$0")/common.sh"

ended() { ! kill -0 "$app_pid" 2>/dev/null; }
# SIGTERM now: start-up ends within LIMIT seconds, with status 0 and its stop
# line in OUT; WHAT starts the failure messages.
stop_start_up() { # OUT LIMIT WHAT
    local out=$1 limit=$2 what=$3 start elapsed
    kill -TERM "$app_pid"
    start=$SECONDS
    wait_until "the analyzer to end" ended
    elapsed=$((SECONDS - start))
    wait_status "$app_pid"
    app_pid=
    [[ $rc -eq 0 ]] || fail "${what}exit status $rc: $(cat "$out")"
    grep -q "Start-up stopped by a close signal" "$out" || fail "${what}no stop line: $(cat "$out")"
    [[ $elapsed -lt $limit ]] || fail "${what}ended only after ${elapsed} s"
}

start_simulator --slow 10
start_analyzer "$work/app.out"

# Connected, and the factory data read from flash (command 29, pages of
# 4096 bytes from 0x300000; megabytes, the longest step) at its second page.
wait_until "the factory data read" grep -q "header=1d00000000103000" "$work/sim.log"
kill -0 "$app_pid" 2>/dev/null || fail "analyzer ended early: $(cat "$work/app.out")"
# A client connected during start-up, with its *OPC? waiting for the end of
# start-up, holds nothing up.
wait_until "the socket server" scpi_listens
exec 3<>/dev/tcp/127.0.0.1/5025
printf '*IDN?\n' >&3
read -r -t 20 idn <&3 || fail "no *IDN? answer during start-up"
[[ "$idn" == *,V1.1.3.15* ]] || fail "*IDN? during start-up: $idn"
printf '*OPC?\n' >&3
# The factory data alone takes longer than 20 s against the slow instrument.
stop_start_up "$work/app.out" 20 ""
exec 3>&-
! grep -q "Do you want to exit?" "$work/app.out" || fail "asked the exit question during start-up"
sections=$(grep -o '^\[[A-Za-z]*\]' "$ORVIX_HOME/SysConfig.dat" | tr -d '\n')
[[ "$sections" == "[SysInfo][StateFile][TraceColor][MemTraceColor]" ]] || fail "settings file: $sections"
# Temporary names of the replacing writer, and of its earlier versions.
for pattern in "$ORVIX_HOME/.~replacing.*" "$ORVIX_HOME/*.~*"; do
    ! compgen -G "$pattern" >/dev/null || fail "temporary files left: $(ls -A "$ORVIX_HOME")"
done

# No instrument at all: SIGTERM during the connection attempts (seven, 2 s
# each) ends them at the pause it came in, not after the last one.
stop_simulator
sed -i '/^\[SysInfo\]/a LogFunc=ON' "$ORVIX_HOME/SysConfig.dat"
start_analyzer "$work/app2.out"
attempting() { grep -q "USB device not found" "$ORVIX_HOME/LogExc/USB.log" 2>/dev/null; }
wait_until "the first connection attempt" attempting
stop_start_up "$work/app2.out" 7 "no instrument: "
attempts=$(grep -c "USB device not found" "$ORVIX_HOME/LogExc/USB.log")
[[ $attempts -le 2 ]] || fail "no instrument: $attempts attempts after the signal"

# An instrument whose signal processor is still booting: SIGTERM in the
# 35 s wait before the next boot check ends start-up at that wait.
rm -f "$ORVIX_HOME/LogExc/USB.log" "$work/sim.log" "$ORVIX_USB_SIM"
start_simulator --booting 1000000
start_analyzer "$work/app3.out"
booting() { grep -q "Dsp bootting" "$ORVIX_HOME/LogExc/USB.log" 2>/dev/null; }
wait_until "the first boot check" booting
stop_start_up "$work/app3.out" 7 "booting: "
checks=$(grep -c "command=34 " "$work/sim.log")
[[ $checks -eq 1 ]] || fail "booting: $checks boot checks"

echo "stop during start-up: 3 passed, 0 failed"
