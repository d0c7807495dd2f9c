#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program on a virtual X display with the VM's USB webcam (uvcvideo,
# by its stable /dev/v4l/by-id/ name) as its board, checked as a user sees it:
# - the live window shows the camera's colour bars;
# - Esc in the settings window saves TempFile001.bmp holding those bars at
#   the size the board chose, the camera's full 1280 x 720;
# - "Quit" in its menu ends the program with exit code 0.
# The board's call trace (KIVO_TRACE) is shown when a check fails.
#
#   screen_test.sh DUVEZ QORDCI32.DLL libplatform_win.so
# With DUVEZ_SCREENSHOT=file.png it also keeps a picture of the live window
# showing the camera's picture. Without the VM's webcam (on the host) it
# skips with exit code 77.
set -euo pipefail

program=$1 board=$2 winlib=$3
product="Test Webcam C1"
stable=/dev/v4l/by-id/usb-DUVEZ_test_bed_Test_Webcam_C1_W0001-video-index0

source "$(dirname "$0")/webcam.sh"
source "$(dirname "$0")/../../scripts/virtual-desktop.sh"
source "$(dirname "$0")/../colour_bars.sh"
# The camera's eight bars, left to right (tests/uvc/test_picture.h): grey,
# yellow, cyan, green, magenta, red, blue, near black; looked at five
# sixteenths down the picture.
bars=("192 192 192" "192 192 0" "0 192 192" "0 192 0" "192 0 192" "192 0 0" "0 0 192" "16 16 16")
bar_row=5
for tool in v4l2-ctl xdotool xwininfo import convert identify; do
  command -v "$tool" >/dev/null || { echo "screen: $tool is missing (scripts/install-deps installs it)"; exit 1; }
done

trace="$work/trace"
fail() {
  echo "screen: $*"
  [ -s "$work/stderr" ] && { echo "--- program's standard error:"; cat "$work/stderr"; }
  [ -s "$trace" ] && { echo "--- the board's trace:"; cat "$trace"; }
  echo "--- the camera's feeder:"
  "$DUVEZ_WEBCAM" log "$index" | tail -n 20
  exit 1
}

live_picture() { import -window root -crop "${client_w}x${client_h}+$client_x+$client_y" +repage "$1"; }

# The camera left in its first format (YUYV 640x480), its controls at their
# defaults: the board takes its largest size at full rate all the same,
# motion JPEG 1280x720 at 30.
v4l2-ctl -d "$device" --set-fmt-video=width=640,height=480,pixelformat=YUYV
"$DUVEZ_WEBCAM" fault "$index" huffman on

start_virtual_desktop || fail "no virtual desktop"

app="$work/app"
mkdir -p "$app"
cp "$program" "$board" "$winlib" "$app/"
left=40 top=40 client_w=320 client_h=240 frame=3
client_x=$((left + frame)) client_y=$((top + frame))
printf '[SYSTEM]\nX=%d\nY=%d\nSize=2\n' $left $top >"$app/DUVEZ.ini"
(cd "$app" && KIVO_DEVICE="$stable" KIVO_TRACE="$trace" exec ./DUVEZ 2>"$work/stderr") &
program_pid=$!
pids+=($program_pid)

await visible '^DUVEZ$' || fail "no live window"
await grep -q "^# device \"$product" "$trace" || fail "the board did not open $stable"
streaming() { grep -q "^# stream 1280x720: started" "$trace"; }
await_within 30 streaming || fail "the camera did not stream at 1280x720"

live_bars() { live_picture "$work/live.png" 2>"$work/live.txt" && shows_colour_bars "$work/live.png" >"$work/live.txt" 2>&1; }
await_within 60 live_bars || fail "the live window does not show the camera's colour bars: $(cat "$work/live.txt")"
if [ -n "${DUVEZ_SCREENSHOT:-}" ]; then
  shoot_live_window "$DUVEZ_SCREENSHOT"
fi

# A double click on the live picture shows the settings window; Esc there
# saves the next file.
show_settings '^DUVEZ Settings$'
xdotool mousemove --window "$setting" 200 155 key Escape
saved() { [ -s "$app/TempFile001.bmp" ]; }
await saved || fail "Esc in the settings window saved no TempFile001.bmp"
sleep 0.3
[ "$(identify -format '%wx%h' "$app/TempFile001.bmp")" = 1280x720 ] ||
  fail "TempFile001.bmp is not the camera's full 1280x720: $(identify "$app/TempFile001.bmp" 2>&1)"
shows_colour_bars "$app/TempFile001.bmp" >"$work/capture.txt" ||
  fail "TempFile001.bmp does not hold the camera's bars: $(cat "$work/capture.txt")"

exit_from_menu "$left" "$top"
echo "screen: the webcam's bars live and in a capture, and exit as expected"
