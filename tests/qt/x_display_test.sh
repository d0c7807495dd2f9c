#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the X display tests on a virtual X display of their own: with the
# server's shared memory, or (--without-shared-memory) on a server that
# lacks the extension, as a remote display may.
#   x_display_test.sh x_display_tests [--without-shared-memory]
set -euo pipefail
source "$(dirname "$0")/../../scripts/virtual-desktop.sh"
if [ "${2:-}" = --without-shared-memory ]; then
  start_virtual_desktop -extension MIT-SHM || exit 1
  "$1" --gtest_filter='WithoutSharedMemory.*'
else
  start_virtual_desktop || exit 1
  "$1" --gtest_filter='SharedMemoryPicture.*'
fi
