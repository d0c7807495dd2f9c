#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the X display tests on a virtual X display of their own.
#   x_display_test.sh x_display_tests
set -euo pipefail
source "$(dirname "$0")/../../scripts/virtual-desktop.sh"
start_virtual_desktop || exit 1
"$1"
