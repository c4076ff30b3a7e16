#!/usr/bin/env bash
# The fixture simulator on one, two and three ports over SCPI: the simulator
# serves a non-reciprocal four-port written for the test's sweep before it
# starts.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
/usr/bin/python3 "$here/remote_fixture_groups.py" --write "$files/device.s4p"
ORVIX_SIM_ARGS="--dut $files/device.s4p ${ORVIX_SIM_ARGS:-}" "$here/remote_pyvisa.sh" remote_fixture_groups.py
