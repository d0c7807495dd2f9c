# SPDX-License-Identifier: MIT
# Sourced by the tests that run against the kernel's virtual capture device.
#   source tests/v4l2/vivid.sh
#   device=$(find_vivid_device) || exit 77   # the first vivid capture node

find_vivid_device() {
  local name
  for name in /sys/class/video4linux/video*/name; do
    [ -r "$name" ] || continue
    if grep -qx 'vivid-[0-9]*-vid-cap' "$name"; then
      echo "/dev/$(basename "$(dirname "$name")")"
      return 0
    fi
  done
  return 1
}
