#!/usr/bin/env bash
# The files a first start writes beside the program, read by an independent
# reader of their layouts (read_program_files.py): the settings file, the
# factory data and its check file, the two level-correction files and the 33
# kit files. A second start with the same instrument rewrites none of them,
# and a check file whose sum is off by one unit in its last place, under a
# valid CRC, is read again from the instrument and written back as it was.
set -euo pipefail
source "$(dirname "$0")/common.sh"

files="SysConfig.dat Factory.dat Check.dat PowerCal.data PowerAr.data"
for s in $(seq -w 1 33); do files+=" CalKit/CalKit$s.ckd"; done

# start_and_stop: the analyzer from start-up to a clean end; the serial
# number of its identification reply in $serial.
start_and_stop() {
    start_analyzer "$work/app.out"
    running() { kill -0 "$app_pid" 2>/dev/null || fail "analyzer ended early: $(cat "$work/app.out")"; }
    ready() { running && scpi_ready; }
    wait_until "the end of start-up" ready
    serial=$( (exec 3<>/dev/tcp/127.0.0.1/5025 && printf '*IDN?\n' >&3 && read -r -t 60 line <&3 &&
        printf '%s' "$line") | cut -d, -f3)
    kill -TERM "$app_pid"
    wait_status "$app_pid"
    app_pid=""
    [[ $rc -eq 0 ]] || fail "exit status $rc: $(cat "$work/app.out")"
}
digests() { (cd "$ORVIX_HOME" && md5sum $files); }

start_simulator --noise 0
start_and_stop
[[ -n "$serial" ]] || fail "no serial number in the identification reply"
/usr/bin/python3 "$(dirname "$0")/read_program_files.py" "$ORVIX_HOME" "$serial" || fail "the first start's files"
first=$(digests)

start_and_stop
[[ "$(digests)" == "$first" ]] || fail "the second start rewrote: $(diff <(echo "$first") <(digests) || true)"

# One unit in the last place of the sum's real part, the CRC made anew.
/usr/bin/python3 - "$ORVIX_HOME/Check.dat" <<'PY'
import struct, sys, zlib
path = sys.argv[1]
raw = bytearray(open(path, "rb").read())
(bits,) = struct.unpack_from("<I", raw, 12)
struct.pack_into("<I", raw, 12, bits + 1)
struct.pack_into("<I", raw, 0, zlib.crc32(bytes(raw[12:]), 0xFFFFFFFF) & 0xFFFFFFFF)
open(path, "wb").write(raw)
PY
[[ "$(digests)" != "$first" ]] || fail "the check file was not changed"
start_and_stop
[[ "$(digests)" == "$first" ]] || fail "after the altered check file: $(diff <(echo "$first") <(digests) || true)"

echo "program files: 1 passed, 0 failed"
