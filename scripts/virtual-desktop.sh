# SPDX-License-Identifier: MIT
# Sourced by the screen's smoke test and benchmark: a private X display with a
# notification area, on which DUVEZ runs as on a user's desktop.
#   source scripts/virtual-desktop.sh
#   start_virtual_desktop [XVFB_OPTION...] || exit 1   # sets DISPLAY and xvfb_pid; $work is a scratch folder
#   await CMD... / await_within SECONDS CMD...   # waits for a command to succeed
#   visible TITLE                        # the id of a window shown with a title matching TITLE
#   shoot_live_window FILE               # the live window and a margin; needs left, top, client_w, client_h, frame
#   show_settings TITLE                  # a double click on the live window shows its settings window, as $setting
#   exit_from_menu X Y                   # the exit ("Quit", "終了") from the live window's menu; needs program_pid and fail
# Every process added to `pids` is stopped, and $work removed, on exit.

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Waits up to 15 s for a command to succeed.
await() {
  for _ in $(seq 150); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# Waits up to SECONDS for a command to succeed. Under emulation one look at
# the screen takes seconds, so the wait is counted in time, not in tries.
await_within() {
  local end=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.2
  done
}

visible() { xdotool search --onlyvisible --name "$1" | head -1 | grep .; }

# The live window whose top left stands at left, top (its client area
# client_w x client_h inside a frame `frame` wide), with a margin around it.
shoot_live_window() {
  local margin=24
  import -window root -crop "$((client_w + 2 * frame + 2 * margin))x$((client_h + 2 * frame + 2 * margin))+$((left - margin))+$((top - margin))" \
    +repage "$1"
}

# A double click on the live window shows the settings window titled TITLE
# (a pattern), whose id goes to `setting`. The caller's `fail` reports what
# went wrong.
show_settings() {
  xdotool mousemove --sync $((left + 150)) $((top + 150)) click --repeat 2 --delay 80 1
  await visible "$1" || fail "a double click on the live picture showed no settings window"
  setting=$(visible "$1")
  sleep 0.5
}

# One try at a desktop: an X server on the first free display number, then
# the notification area on it.
try_virtual_desktop() {
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp "$@" 3>"$work/display" 2>"$work/xvfb.log" {lock}>&- &
  xvfb_pid=$!
  pids+=($xvfb_pid)
  await grep -q '[0-9]' "$work/display" || return 1
  export DISPLAY=":$(tr -dc '0-9' <"$work/display")"
  await xwininfo -root || return 1
  trayer --edge top --align right --widthtype pixel --width 120 --height 24 >"$work/trayer.log" 2>&1 {lock}>&- &
  tray_pid=$!
  pids+=($tray_pid)
  await xwininfo -name panel
}

start_virtual_desktop() {
  # Under the leak checker, the stacks of a program's allocations are walked
  # in full, so that a leak inside the system's libraries is told by them.
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"
  for tool in Xvfb trayer xwininfo flock; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps installs it)"; return 1; }
  done
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS
  export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  # X servers started at the same moment may pick the same display number,
  # and one of them then fails: desktops start one at a time, and a failed
  # start is tried again.
  local lock try started=false
  exec {lock}>"${TMPDIR:-/tmp}/.virtual-desktop.lock"
  flock "$lock"
  for try in 1 2 3; do
    if try_virtual_desktop "$@"; then
      started=true
      break
    fi
    kill "${tray_pid:-}" "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  done
  exec {lock}>&-
  $started || { echo "the virtual desktop did not start"; cat "$work/xvfb.log" "$work/trayer.log" 2>/dev/null; return 1; }
}

# The program's top-level windows that are on the screen (a pop-up menu is one).
shown_windows() {
  for id in $(xwininfo -root -children | awk '/"DUVEZ": \("DUVEZ"/ {print $1}'); do
    xwininfo -id "$id" | grep -q IsViewable && echo "$id"
  done | wc -l
}

# A right click on the live window whose top left stands at X, Y, then the
# menu's last entry, the exit ("Quit", "終了"): the program ($program_pid) must end with exit code 0.
# The caller's `fail` reports what went wrong.
exit_from_menu() {
  local x=$1 y=$2 before code=0
  before=$(shown_windows)
  xdotool mousemove --sync $((x + 120)) $((y + 90)) click 3
  menu_up() { [ "$(shown_windows)" -gt "$before" ]; }
  await menu_up || fail "no menu came up on a right click"
  xdotool key Up Return
  ended() { ! kill -0 "$program_pid" 2>/dev/null || [ "$(awk '{print $3}' "/proc/$program_pid/stat")" = Z ]; }
  await ended || fail "the program did not end after its menu's exit"
  wait "$program_pid" || code=$?
  [ "$code" -eq 0 ] || fail "the program ended with exit code $code"
}
