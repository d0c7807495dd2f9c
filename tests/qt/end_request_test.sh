#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program ended from outside, as a desktop ends it: SIGTERM, SIGHUP
# and SIGINT (also with its menu open), and its X server going away under it.
# Each time it starts in a fresh folder, its window is dragged, and it must
# end with exit code 0, the window's new place written to DUVEZ.ini and the
# board's settings saved and the board released, in that order, as the last
# calls of the board's trace.
#
#   end_request_test.sh DUVEZ QORDCI32.DLL libplatform_win.so
set -euo pipefail

program=$1 board=$2 winlib=$3
source "$(dirname "$0")/../../scripts/virtual-desktop.sh"
command -v xdotool >/dev/null || { echo "end request: xdotool is missing (scripts/install-deps installs it)"; exit 1; }

fail() {
  echo "end request ($case): $*"
  [ -s "$app/stderr" ] && { echo "--- program's standard error:"; cat "$app/stderr"; }
  exit 1
}

# Starts the program in a fresh folder, the end signals at their default
# actions whatever this script was started with, and drags its window from
# the first run's place, 50,50, to 90,80.
start_and_drag() {
  app="$work/$case"
  mkdir -p "$app"
  cp "$program" "$board" "$winlib" "$app/"
  (cd "$app" && KIVO_DEVICE=virtual KIVO_TRACE="$app/trace" exec env --default-signal=TERM,HUP,INT ./DUVEZ 2>"$app/stderr") &
  program_pid=$!
  pids+=($program_pid)
  window=
  # The live window at the first run's size, 640 x 480 inside a 3-pixel frame.
  live_window() {
    local id
    for id in $(xdotool search --onlyvisible --name '^DUVEZ$' 2>/dev/null); do
      if xwininfo -id "$id" | grep -q 'Width: 646$'; then
        window=$id
        return 0
      fi
    done
    return 1
  }
  await live_window || fail "no live window appeared"
  at_place() { xwininfo -id "$window" | grep -q "Absolute upper-left X:  $1\$"; }
  await at_place 50 || fail "the live window is not at 50,50"
  xdotool mousemove --sync 150 150 mousedown 1
  xdotool mousemove --sync 190 180
  xdotool mouseup 1
  await at_place 90 || fail "the drag did not move the window to 90,80"
}

# The program ended with 0, and kept what the user did.
check_ended_well() {
  ended() { ! kill -0 "$program_pid" 2>/dev/null || [ "$(awk '{print $3}' "/proc/$program_pid/stat")" = Z ]; }
  await ended || fail "the program did not end"
  local code=0
  wait "$program_pid" || code=$?
  [ "$code" -eq 0 ] || fail "the program ended with exit code $code"
  [ -f "$app/DUVEZ.ini" ] || fail "no DUVEZ.ini was written"
  grep -q '^X=90' "$app/DUVEZ.ini" && grep -q '^Y=80' "$app/DUVEZ.ini" ||
    fail "DUVEZ.ini does not hold the window's place 90,80: $(cat "$app/DUVEZ.ini")"
  local last
  last=$(tail -n 2 "$app/trace" | sed 's/(.*//' | tr '\n' ' ')
  [ "$last" = "QOR_SaveIniFile_32 QOR_DeInit_32 " ] || fail "the board's last calls were $last, not its save and release"
  echo "end request ($case): exit code 0, place 90,80 kept, board saved and released"
}

start_virtual_desktop || exit 1
for signal in TERM HUP INT; do
  case=$signal
  start_and_drag
  kill -s "$signal" "$program_pid"
  check_ended_well
done

# With the live window's menu open, which holds the screen's own loop.
case="TERM with the menu open"
start_and_drag
before=$(shown_windows)
xdotool mousemove --sync 200 200 click 3
menu_up() { [ "$(shown_windows)" -gt "$before" ]; }
await menu_up || fail "no menu came up on a right click"
kill -s TERM "$program_pid"
check_ended_well

# The X server ends under the running program.
case="display lost"
start_and_drag
kill -s KILL "$xvfb_pid"
check_ended_well
