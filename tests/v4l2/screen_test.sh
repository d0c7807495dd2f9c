#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program on a virtual X display with the kernel's virtual capture
# device (vivid) as its board, checked as a user sees it:
# - the live window shows the device's colour bars;
# - Esc in the settings window saves TempFile001.bmp holding those bars;
# - S-VIDEO and PAL clicked on the input page reach the device (v4l2-ctl
#   reads them back), and the picture is live again, now at PAL's size;
# - "終了" ends the program with exit code 0.
# The board's call trace (KIVO_TRACE) is shown when a check fails.
#
#   screen_test.sh DUVEZ QORDCI32.DLL libplatform_win.so
# With DUVEZ_SCREENSHOT=file.png it also keeps a picture of the live window
# showing the device's picture. Without a vivid device (on the host) it skips
# with exit code 77.
set -euo pipefail

program=$1 board=$2 winlib=$3
here=$(dirname "$0")
source "$here/vivid.sh"

device=$(find_vivid_device) || {
  echo "no vivid capture device here: scripts/test-v4l2 runs this test inside a VM that has one"
  exit 77
}
source "$here/../../scripts/virtual-desktop.sh"
for tool in v4l2-ctl xdotool xwininfo import convert identify; do
  command -v "$tool" >/dev/null || { echo "screen: $tool is missing (scripts/install-deps installs it)"; exit 1; }
done

trace="$work/trace"
fail() {
  echo "screen: $*"
  [ -s "$work/stderr" ] && { echo "--- program's standard error:"; cat "$work/stderr"; }
  [ -s "$trace" ] && { echo "--- the board's trace:"; cat "$trace"; }
  exit 1
}

ctl() { v4l2-ctl -d "$device" "$@"; }

# vivid's eight 75% colour bars, left to right: white, yellow, cyan, green,
# magenta, red, blue, black; looked at three quarters down the picture,
# below the text vivid writes at its top.
bars=("191 191 191" "191 191 0" "0 191 191" "0 191 0" "191 0 191" "191 0 0" "0 0 191" "0 0 0")
bar_row=12
source "$(dirname "$0")/../colour_bars.sh"

# The live window's client area as it is on the screen now, into a file.
live_picture() { import -window root -crop "${client_w}x${client_h}+$client_x+$client_y" +repage "$1"; }

# Waits until the live window shows the colour bars; says what it saw last.
await_live_bars() {
  local what=$1
  live_bars() { live_picture "$work/live.png" 2>"$work/live.txt" && shows_colour_bars "$work/live.png" >"$work/live.txt" 2>&1; }
  await_within 60 live_bars || fail "the live window does not show vivid's colour bars $what: $(cat "$work/live.txt")"
}

# Esc with the pointer over the settings window saves the next file; it must
# hold the bars at the device's frame size.
capture_and_check() {
  local file="$app/$1" size=$2
  xdotool mousemove --window "$setting" 200 155 key Escape
  saved() { [ -s "$file" ]; }
  await saved || fail "Esc in the settings window saved no $(basename "$file")"
  sleep 0.3
  [ "$(identify -format '%wx%h' "$file")" = "$size" ] ||
    fail "$(basename "$file") is not $size: $(identify "$file" 2>&1)"
  shows_colour_bars "$file" >"$work/capture.txt" || fail "$(basename "$file") does not hold the colour bars: $(cat "$work/capture.txt")"
}

# "name=default,..." for the named controls of the current input.
control_defaults() {
  ctl --list-ctrls | awk -v names=" $* " '
    index(names, " " $1 " ") {
      for (i = 1; i <= NF; i++) if ($i ~ /^default=/) { printf "%s%s=%s", sep, $1, substr($i, 9); sep = "," }
    }'
}

# The device as the driver starts it, whatever another test left behind: its
# S-Video and TV inputs at NTSC with the whole frame, the picture controls and
# vivid's own pattern and failure modes at their defaults, the TV input current.
reset_device() {
  local input
  for input in 2 1; do
    ctl --set-input=$input >/dev/null
    ctl --set-standard=ntsc >/dev/null
    ctl --set-selection target=crop,left=0,top=0,width=720,height=480
    ctl --set-ctrl="$(control_defaults brightness contrast saturation hue test_pattern \
      standard_signal_mode percentage_of_dropped_buffers)"
  done
}

reset_device

start_virtual_desktop || fail "no virtual desktop"

# The program keeps its settings beside itself: run a copy from a folder of
# its own, the live window at 40,40 and 320 x 240.
app="$work/app"
mkdir -p "$app"
cp "$program" "$board" "$winlib" "$app/"
# With its catalogues, on a Japanese desktop: the texts below are Japanese.
cp -r "$(dirname "$program")/locale" "$app/"
left=40 top=40 client_w=320 client_h=240 frame=3
client_x=$((left + frame)) client_y=$((top + frame))
printf '[SYSTEM]\nX=%d\nY=%d\nSize=2\n' $left $top >"$app/DUVEZ.ini"
(cd "$app" && KIVO_DEVICE="$device" KIVO_TRACE="$trace" exec env -u LC_ALL -u LC_MESSAGES LANGUAGE=ja LANG=ja_JP.UTF-8 ./DUVEZ 2>"$work/stderr") &
program_pid=$!
pids+=($program_pid)

await visible '^DUVEZ$' || fail "no live window"
streaming() { grep -q "^# stream $1: started" "$trace"; }
await grep -q "^# device \"vivid\"" "$trace" || fail "the board did not open $device"
await streaming 720x480 || fail "the device did not stream at NTSC's 720x480"

await_live_bars "at NTSC"
if [ -n "${DUVEZ_SCREENSHOT:-}" ]; then
  shoot_live_window "$DUVEZ_SCREENSHOT"
fi

# A double click on the live picture shows the settings window.
show_settings '^DUVEZ Setting$'
capture_and_check TempFile001.bmp 720x480

# The input page, then its S-VIDEO and PAL buttons, by their captions.
xdotool mousemove --window "$setting" 95 12 click 1
sleep 0.4
xdotool mousemove --window "$setting" 140 77 click 1
on_svideo() { ctl --get-input | grep -q '^Video input : 2 '; }
await on_svideo || fail "the device's input is not S-Video (2) after a click on S-VIDEO: $(ctl --get-input)"
xdotool mousemove --window "$setting" 50 62 click 1
at_pal() { ctl --get-standard | grep -q 'PAL'; }
await at_pal || fail "the device's standard is not PAL after a click on PAL: $(ctl --get-standard)"
ctl --get-input | grep -q '^Video input : 2 ' || fail "the input moved off S-Video with the standard: $(ctl --get-input)"
await streaming 720x576 || fail "the device did not stream again at PAL's 720x576"

await_live_bars "after the change to S-Video and PAL"
capture_and_check TempFile002.bmp 720x576

# Without signal the window shows the no-signal notice (words on a dark
# picture), never the last frame; the picture comes back by itself.
ctl -c standard_signal_mode=1
shows_notice() {
  live_picture "$work/notice.png" &&
    [ "$(convert "$work/notice.png" -format '%[pixel:p{3,3}]' info:)" = "srgb(32,40,48)" ] &&
    grep -q '^# notice: no signal' "$trace"
}
await_within 60 shows_notice || fail "no no-signal notice in the live window: $(convert "$work/notice.png" -format '%[pixel:p{3,3}]' info: 2>&1)"
cp "$work/notice.png" "$work/no-signal.png"
ctl -c standard_signal_mode=0
await_live_bars "after the signal came back"

exit_from_menu "$left" "$top"
echo "screen: vivid's bars live and in two captures, S-Video and PAL on the device, the no-signal notice, and exit as expected"
