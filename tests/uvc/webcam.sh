# SPDX-License-Identifier: MIT
# Sourced by the USB camera screen tests once `product` names the webcam:
# its index for scripts/vm/webcam as `index` and its node as `device`; where
# there is none (on the host) the test skips with exit code 77.

# The webcam's index for scripts/vm/webcam, by its node's name.
find_webcam() {
  local index node
  [ -n "${DUVEZ_WEBCAM:-}" ] || return 1
  for ((index = 0; index < ${DUVEZ_WEBCAMS:-0}; index++)); do
    node=$("$DUVEZ_WEBCAM" node "$index" 2>/dev/null) || continue
    if grep -q "^$product" "/sys/class/video4linux/$(basename "$node")/name"; then
      echo "$index $node"
      return 0
    fi
  done
  return 1
}

read -r index device <<<"$(find_webcam)" || true
if [ -z "${device:-}" ]; then
  echo "no USB webcam \"$product\" here: scripts/test-v4l2 runs this test inside a VM that has one"
  exit 77
fi
