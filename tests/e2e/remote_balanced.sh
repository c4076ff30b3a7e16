#!/usr/bin/env bash
# Balanced traces over SCPI: the simulator serves a non-reciprocal four-port,
# written for the test's sweep before the simulator starts.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
/usr/bin/python3 "$here/remote_balanced.py" --write "$files/device.s4p"
# The error boxes and the noise come from the test.
ORVIX_SIM_ARGS="--dut $files/device.s4p ${ORVIX_SIM_ARGS:-}" "$here/remote_pyvisa.sh" remote_balanced.py
