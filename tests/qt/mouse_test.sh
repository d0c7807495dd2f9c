#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the real program, with the virtual board, on a virtual X display and
# checks what the mouse does where only a real screen shows it:
# - a drag of the live window goes on through its right-click menu and ends
#   only with the left release, also when that release comes while the menu is open;
# - on the output page, a click into a size edit applies the size after the
#   focus entry has applied it, and a click into the focused edit applies it
#   again (the picture frozen with Enter resumes);
# - the left arrow of each picture row's scroll bar steps its value: no range
#   label covers it.
# The board's call trace tells what the program did.
#
#   mouse_test.sh DUVEZ QORDCI32.DLL libplatform_win.so
set -euo pipefail

program=$1 board=$2 winlib=$3
source "$(dirname "$0")/../../scripts/virtual-desktop.sh"
for tool in xdotool xwininfo; do
  command -v "$tool" >/dev/null || { echo "mouse: $tool is missing (scripts/install-deps installs it)"; exit 1; }
done

fail() {
  echo "mouse: $*"
  [ -s "$work/stderr" ] && { echo "--- program's standard error:"; cat "$work/stderr"; }
  exit 1
}

start_virtual_desktop || fail "no virtual desktop"

app="$work/app"
mkdir -p "$app"
cp "$program" "$board" "$winlib" "$app/"
# With its catalogues, on a Japanese desktop: the texts below are Japanese.
cp -r "$(dirname "$program")/locale" "$app/"
# The live window at 100,100, 320 x 240; the size choice is not the user size.
printf '[SYSTEM]\nX=100\nY=100\nSize=2\n' >"$app/DUVEZ.ini"
trace="$work/trace"
(cd "$app" && KIVO_TRACE="$trace" exec env -u LC_ALL -u LC_MESSAGES LANGUAGE=ja LANG=ja_JP.UTF-8 ./DUVEZ 2>"$work/stderr") &
program_pid=$!
pids+=($program_pid)

await visible '^DUVEZ$' || fail "no live window"
live=$(visible '^DUVEZ$')
at() { [ "$(xwininfo -id "$live" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4} END {print x "," y}')" = "$1" ]; }
await at 100,100 || fail "the live window is not at 100,100"

# The drag goes on after the menu, and the left release ends it.
before=$(shown_windows)
menu_up() { [ "$(shown_windows)" -gt "$before" ]; }
menu_gone() { [ "$(shown_windows)" -eq "$before" ]; }
xdotool mousemove --sync 200 200 mousedown 1
xdotool mousemove --sync 210 205
await at 110,105 || fail "a left drag did not move the live window"
xdotool click 3
await menu_up || fail "a right click during the drag opened no menu"
xdotool key Escape
await menu_gone || fail "Esc did not close the menu"
xdotool mousemove --sync 240 225
await at 140,125 || fail "after the menu, the held left button no longer drags the live window"
xdotool mouseup 1
xdotool mousemove --sync 300 300
sleep 0.5
at 140,125 || fail "after the left release, the live window still follows the pointer"

# A left release while the menu is open ends the drag too.
xdotool mousemove --sync 250 250 mousedown 1
xdotool mousemove --sync 255 250
await at 145,125 || fail "a second left drag did not move the live window"
xdotool click 3
await menu_up || fail "a right click during the second drag opened no menu"
xdotool mouseup 1
xdotool key Escape
await menu_gone || fail "Esc did not close the menu"
xdotool mousemove --sync 320 320
sleep 0.5
at 145,125 || fail "the left release made while the menu was open did not end the drag"

# The settings window on its output page.
xdotool mousemove --sync 250 250 click --repeat 2 --delay 80 1
await visible '^DUVEZ Setting$' || fail "a double click on the live window showed no settings window"
setting=$(visible '^DUVEZ Setting$')
sleep 0.5
xdotool mousemove --window "$setting" 160 12 click 1
sleep 0.4

# The trace from line $1 on.
since() { tail -n "+$1" "$trace"; }
lines() { wc -l <"$trace"; }
count() { since "$1" | grep -c "$2" || true; }

# A click into the unfocused width edit: the focus entry selects the user
# size's button, whose click applies the size, then applies it itself; the
# click applies it once more.
start=$(($(lines) + 1))
xdotool mousemove --window "$setting" 40 48 click 1
entered() { [ "$(count "$start" QOR_UnFreeze_32)" -ge 2 ]; }
await entered || fail "entering the width edit resumed no picture"
xdotool key Return
frozen() { since "$start" | grep -q QOR_Freeze_32; }
await frozen || fail "Enter in the width edit did not freeze the picture"
applied=$(since "$start" | sed '/QOR_Freeze_32/q' | grep -c QOR_UnFreeze_32 || true)
[ "$applied" -eq 3 ] || fail "a click into the unfocused width edit applied the size $applied times, not 3 (the focus entry twice, the click once)"

# A click into the focused width edit, the picture frozen: it resumes.
start=$(($(lines) + 1))
xdotool mousemove --window "$setting" 44 48 click 1
resumed() { since "$start" | grep -q QOR_UnFreeze_32; }
await resumed || fail "a click into the focused width edit did not resume the frozen picture"
sleep 0.3
[ "$(count "$start" QOR_UnFreeze_32)" -eq 1 ] || fail "a click into the focused width edit applied the size more than once: $(since "$start")"
[ "$(count "$start" QOR_SetOutputWindow_32)" -eq 1 ] || fail "a click into the focused width edit set the output window other than once: $(since "$start")"

# The picture rows' left arrows, top to bottom: each steps its value down by one.
row=0
for y in 35 55 74 93 112; do
  # The value the board reported at start; nothing else changed it since.
  value=$(sed -n "s/^QOR_GetVideoColor_32(0, $row, {\(-\?[0-9]*\)}.*/\1/p" "$trace" | tail -1)
  [ -n "$value" ] || fail "the board reported no value for picture row $row"
  start=$(($(lines) + 1))
  xdotool mousemove --window "$setting" 203 $y click 1
  stepped() { since "$start" | grep -q "^QOR_SetVideoColor_32(0, $row, $((value - 1))) = "; }
  await stepped || fail "a click on the left arrow of picture row $row did not step its value from $value: $(since "$start")"
  row=$((row + 1))
done

exit_from_menu 145 125
echo "mouse: the drag through a menu, the size edits' clicks and every row's left arrow work"
