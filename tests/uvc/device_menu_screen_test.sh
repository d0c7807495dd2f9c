#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program on a virtual X display, started on the virtual board, moved
# to the VM's USB webcam from its menu and back, checked as a user sees it:
# - the menu's device entry lists the webcam (as --list-devices does), and
#   choosing it moves the live picture to the camera's colour bars at once;
# - the camera's 16:9 HD picture stands whole in the 640 x 480 window, with
#   black bars of 60 rows above and below;
# - Esc in the settings window saves TempFile001.bmp holding the bars at the
#   camera's full size, 1280 x 720;
# - the menu's last device entry, the virtual board, moves it back, and the
#   camera's stream stops; each choice is saved as the library's device=;
# - "Quit" in its menu ends the program with exit code 0.
# The board's call trace (KIVO_TRACE) is shown when a check fails.
#
#   device_menu_screen_test.sh DUVEZ QORDCI32.DLL libplatform_win.so
# With DUVEZ_SCREENSHOTS=folder it keeps there device-menu.png (the menu open
# on its device entry) and webcam-letterbox.png (the camera's picture). Without
# the VM's webcam (on the host) it skips with exit code 77.
set -euo pipefail

program=$1 board=$2 winlib=$3
product="Test Webcam C1"
here=$(dirname "$0")

source "$here/webcam.sh"
source "$here/../../scripts/virtual-desktop.sh"
source "$here/../colour_bars.sh"
# The camera's eight bars, left to right (tests/uvc/test_picture.h): grey,
# yellow, cyan, green, magenta, red, blue, near black; looked at five
# sixteenths down the picture.
bars=("192 192 192" "192 192 0" "0 192 192" "0 192 0" "192 0 192" "192 0 0" "0 0 192" "16 16 16")
bar_row=5
for tool in xdotool xwininfo import convert identify; do
  command -v "$tool" >/dev/null || { echo "device menu: $tool is missing (scripts/install-deps installs it)"; exit 1; }
done

trace="$work/trace"
fail() {
  echo "device menu: $*"
  [ -s "$work/stderr" ] && { echo "--- program's standard error:"; cat "$work/stderr"; }
  [ -s "$trace" ] && { echo "--- the board's trace:"; cat "$trace"; }
  exit 1
}

app="$work/app"
mkdir -p "$app"
cp "$program" "$board" "$winlib" "$app/"
"$DUVEZ_WEBCAM" fault "$index" huffman on

# The submenu lists what --list-devices lists, in its order, the virtual board last.
(cd "$app" && ./DUVEZ --list-devices) >"$work/devices" || fail "--list-devices failed"
echo "--- DUVEZ --list-devices:"
cat "$work/devices"
devices=$(grep -v '^ ' "$work/devices")
webcam_entry=$(grep -n "^$product" <<<"$devices" | head -1 | cut -d: -f1)
virtual_entry=$(grep -c . <<<"$devices")
[ -n "$webcam_entry" ] || fail "--list-devices does not list \"$product\""

start_virtual_desktop || fail "no virtual desktop"
left=40 top=40 client_w=640 client_h=480 frame=3
client_x=$((left + frame)) client_y=$((top + frame))
printf '[SYSTEM]\nX=%d\nY=%d\nSize=3\n' $left $top >"$app/DUVEZ.ini"
(cd "$app" && KIVO_TRACE="$trace" exec ./DUVEZ --device virtual 2>"$work/stderr") &
program_pid=$!
pids+=($program_pid)

await visible '^DUVEZ$' || fail "no live window"

# Opens the live window's menu and chooses the ENTRY-th item of its device
# submenu, by the keyboard: the device entry is the menu's second.
choose_device() {
  local entry=$1 shot=${2:-} before keys=()
  before=$(shown_windows)
  xdotool mousemove --sync $((left + 120)) $((top + 90)) click 3
  menu_up() { [ "$(shown_windows)" -gt "$before" ]; }
  await menu_up || fail "no menu came up on a right click"
  xdotool key Down Down Right
  submenu_up() { [ "$(shown_windows)" -gt $((before + 1)) ]; }
  await submenu_up || fail "the device entry opened no submenu"
  for ((k = 1; k < entry; k++)); do keys+=(Down); done
  [ ${#keys[@]} -eq 0 ] || xdotool key "${keys[@]}"
  sleep 0.5
  [ -z "$shot" ] || import -window root -crop 900x560+0+0 +repage "$shot"
  xdotool key Return
}

shots=${DUVEZ_SCREENSHOTS:-$work}
choose_device "$webcam_entry" "$shots/device-menu.png"
moved() { grep -q '^QOR_SetDevice_32(.*) = 1$' "$trace"; }
await_within 30 moved || fail "choosing \"$product\" did not move the board"
listed=$(awk -v name="$product" 'index($0, name) == 1 {print $NF; exit}' <<<"$devices")
grep -qx "device=$listed" "$app/QORDCI32.ini" || fail "the choice of $listed was not saved: $(cat "$app/QORDCI32.ini")"
streaming() { grep -q "^# stream 1280x720: started" "$trace"; }
await_within 60 streaming || fail "the camera did not stream at 1280x720"

live_picture() { import -window root -crop "${client_w}x${client_h}+$client_x+$client_y" +repage "$1"; }
# The 16:9 picture: rows 60 to 419 of the window; black above and below.
letterboxed() {
  live_picture "$work/live.png" &&
    convert "$work/live.png" -crop 640x360+0+60 +repage "$work/picture.png" &&
    shows_colour_bars "$work/picture.png" >"$work/live.txt" 2>&1 &&
    [ "$(convert "$work/live.png" -crop 640x56+0+2 +repage -format '%[fx:int(255*maxima.intensity)]' info:)" -le 8 ] &&
    [ "$(convert "$work/live.png" -crop 640x56+0+422 +repage -format '%[fx:int(255*maxima.intensity)]' info:)" -le 8 ]
}
await_within 90 letterboxed ||
  fail "the live window does not show the camera's bars between two black bars: $(cat "$work/live.txt" 2>/dev/null)"
if [ -n "${DUVEZ_SCREENSHOTS:-}" ]; then
  shoot_live_window "$DUVEZ_SCREENSHOTS/webcam-letterbox.png"
fi

# A double click shows the settings window; Esc there saves the next file.
show_settings '^DUVEZ Settings$'
xdotool mousemove --window "$setting" 200 155 key Escape
saved() { [ -s "$app/TempFile001.bmp" ]; }
await_within 30 saved || fail "Esc in the settings window saved no TempFile001.bmp"
sleep 0.3
[ "$(identify -format '%wx%h' "$app/TempFile001.bmp")" = 1280x720 ] ||
  fail "TempFile001.bmp is not 1280x720: $(identify "$app/TempFile001.bmp" 2>&1)"
shows_colour_bars "$app/TempFile001.bmp" >"$work/capture.txt" ||
  fail "TempFile001.bmp does not hold the camera's bars: $(cat "$work/capture.txt")"
xdotool windowactivate --sync "$(visible '^DUVEZ$')" 2>/dev/null || true

choose_device "$virtual_entry"
back() { grep -q '^QOR_SetDevice_32(.*"virtual") = 1$' "$trace"; }
await_within 30 back || fail "choosing the virtual board did not move the board back"
grep -qx "device=virtual" "$app/QORDCI32.ini" || fail "the choice of the virtual board was not saved"
node=$(readlink -f "$device")
released() { ! find "/proc/$program_pid/fd" -lname "$node" | grep -q .; }
await_within 30 released || fail "the camera is still held after the move to the virtual board"

exit_from_menu "$left" "$top"
echo "device menu: moved to the webcam and back, its HD picture letterboxed, a full-size capture, and exit as expected"
