#!/usr/bin/env bash
# The fixture simulator over SCPI: the simulator serves a device behind a
# fixture, written for the test's sweep before the simulator starts.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
/usr/bin/python3 "$here/remote_fixture.py" --write "$files"
# The simulator's further options (error boxes, noise) come from the test.
ORVIX_SIM_ARGS="--dut $files/behind.s2p ${ORVIX_SIM_ARGS:-}" "$here/remote_pyvisa.sh" remote_fixture.py
