#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The kernel's virtual capture device (vivid, loaded by scripts/in-vm as an
# analog card with a webcam, a TV and an S-Video input) as v4l2-ctl sees it:
# the inputs and their kinds, the standards per input, the picture controls'
# ranges, the crop bounds per standard, and a few frames streamed by mmap.
# These are the kernel's answers that the V4L2 board relies on.
# Without a vivid device (on the host) it skips with exit code 77.
set -euo pipefail

source "$(dirname "$0")/vivid.sh"

device=$(find_vivid_device) || {
  echo "no vivid capture device here: scripts/test-v4l2 runs this test inside a VM that has one"
  exit 77
}
command -v v4l2-ctl >/dev/null || { echo "v4l2-ctl is missing (package v4l-utils)"; exit 1; }

out=$(mktemp)
trap 'rm -f "$out"' EXIT

failures=0
check() {
  local what=$1 actual=$2 expected=$3
  if [ "$actual" != "$expected" ]; then
    echo "FAIL: $what: got '$actual', expected '$expected'"
    failures=$((failures + 1))
  fi
}

ctl() { v4l2-ctl -d "$device" "$@"; }

# One field of one input in a --list-inputs listing: input_field 1 Type LISTING
input_field() {
  awk -v input="$1" -v field="$2" '
    $1 == "Input" { current = $3 }
    current == input && $1 == field { sub(/^[^:]*: /, ""); print; exit }' <<<"$3"
}

# "min max default" of an integer control in a --list-ctrls listing, or nothing.
control_range() {
  sed -n "s/^ *$1 0x[0-9a-f]* (int) *: min=\(-\{0,1\}[0-9]*\) max=\(-\{0,1\}[0-9]*\) step=[0-9]* default=\(-\{0,1\}[0-9]*\).*/\1 \2 \3/p" <<<"$2"
}

# "left top width height" of a crop target on the current input.
crop() {
  ctl --get-selection "target=$1" | sed -n 's/.*Left \([0-9]*\), Top \([0-9]*\), Width \([0-9]*\), Height \([0-9]*\).*/\1 \2 \3 \4/p'
}

check_inputs() {
  local inputs case input name type
  inputs=$(ctl --list-inputs)
  check "number of inputs" "$(grep -c '^[[:space:]]*Input[[:space:]]*:' <<<"$inputs")" 3
  for case in "0 Webcam Camera" "1 TV Tuner" "2 S-Video Camera"; do
    read -r input name type <<<"$case"
    check "input $input's name" "$(input_field "$input" Name "$inputs" | cut -d' ' -f1)" "$name"
    check "input $input's type" "$(input_field "$input" Type "$inputs" | sed 's/.*(\(.*\))/\1/')" "$type"
  done
}

# The analog inputs know every PAL, NTSC and SECAM variant; the webcam has no
# standard at all, and asking for one is refused with ENODATA.
check_standards() {
  local input family standards
  for input in 1 2; do
    ctl -i "$input" >/dev/null
    standards=$(ctl --list-standards | sed -n 's/^[[:space:]]*Name[[:space:]]*: //p')
    check "number of standards on input $input" "$(wc -l <<<"$standards")" 21
    for family in PAL NTSC SECAM; do
      check "input $input lists $family standards" "$(grep -q "^$family" <<<"$standards" && echo yes || echo no)" yes
    done
  done
  ctl -i 0 >/dev/null
  check "standards of the webcam" "$(ctl --list-standards | grep -c '^[[:space:]]*Name' || true)" 0
  check "the webcam's standard" "$(ctl --get-standard 2>&1 | grep -o 'No data available' || true)" "No data available"
}

# Brightness's range moves with the input (vivid's doing: input i gives
# 128i to 255+128i); the others stay. There is no sharpness control.
check_controls() {
  local input low controls
  for input in 0 1 2; do
    ctl -i "$input" >/dev/null
    controls=$(ctl --list-ctrls)
    low=$((128 * input))
    check "brightness on input $input" "$(control_range brightness "$controls")" "$low $((low + 255)) $((low + 128))"
    check "contrast on input $input" "$(control_range contrast "$controls")" "0 255 128"
    check "saturation on input $input" "$(control_range saturation "$controls")" "0 255 128"
    check "hue on input $input" "$(control_range hue "$controls")" "-128 128 0"
    check "sharpness on input $input" "$(control_range sharpness "$controls")" ""
  done
}

# The crop bounds follow the standard's frame; a crop past them is moved
# inside them, not refused. The webcam has no crop.
check_crop() {
  ctl -i 1 >/dev/null
  local case standard size
  for case in "pal 720 576" "ntsc 720 480" "secam 720 576"; do
    read -r standard size <<<"$case"
    ctl -s "$standard" >/dev/null
    check "crop bounds for $standard" "$(crop crop_bounds)" "0 0 $size"
    check "default crop for $standard" "$(crop crop_default)" "0 0 $size"
  done
  ctl -s pal >/dev/null
  # The rectangle keeps its size and moves back inside the frame.
  ctl --set-selection target=crop,left=700,top=570,width=640,height=480
  check "a crop past the PAL frame" "$(crop crop)" "80 96 640 480"
  ctl --set-selection target=crop,left=0,top=0,width=720,height=576
  ctl -i 0 >/dev/null
  check "crop on the webcam" "$(ctl --get-selection target=crop 2>&1 | grep -o 'No data available' || true)" "No data available"
}

# A few PAL frames from the S-Video input by mmap: the file holds whole
# frames of the format's size, and a picture, not black. Under emulation a
# frame may be dropped now and then, so the count is not exact.
check_streaming() {
  local frames=5 size frame_size
  ctl -i 2 >/dev/null
  ctl -s pal >/dev/null
  check "PAL frame size" "$(ctl --get-fmt-video | sed -n 's/.*Width\/Height *: //p')" "720/576"
  frame_size=$(ctl --get-fmt-video | sed -n 's/.*Size Image *: //p')
  check "PAL YUYV frame bytes" "$frame_size" $((720 * 576 * 2))
  ctl --stream-mmap=3 --stream-count="$frames" --stream-to="$out" 2>/dev/null
  size=$(stat -c %s "$out")
  check "streamed bytes are whole frames" "$((size % frame_size))" 0
  check "streamed between 1 and $frames frames" "$((size >= frame_size && size <= frames * frame_size))" 1
  check "the frames hold a picture" "$(tr -d '\0' <"$out" | head -c 1 | wc -c)" 1
}

check_inputs
check_standards
check_controls
check_crop
check_streaming

if [ "$failures" -gt 0 ]; then
  echo "$failures checks failed on $device"
  exit 1
fi
echo "vivid on $device: inputs, standards, controls, crop and streaming as expected"
