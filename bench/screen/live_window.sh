#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What the live window costs: DUVEZ shows the virtual board's live picture on
# a virtual X display for a while, and beside it, at the same time on the same
# display, GStreamer shows a test picture of the same size and rate
# (`videotestsrc ! videoscale ! videoconvert ! ximagesink`). This reports the
# CPU time each used (user + system, as a share of one core), DUVEZ's as a
# ratio of GStreamer's, and DUVEZ's peak resident memory, against the targets
# of 10 % of one core, 0.35x GStreamer and 80 MB. It ends non-zero when a
# target is missed. Installs GStreamer's tools and plugins when missing.
#
#   bench/screen/live_window.sh [build folder (build)] [seconds (10)]
#
# The settings file asks for the 640 x 480 size; the live window takes it once
# the settings window sizes it at start-up. The size measured is reported.
# GStreamer's window opens at the top left; DUVEZ's stands clear of it.
set -euo pipefail

build=${1:-build}
seconds=${2:-10}
cpu_target_percent=10
ratio_target=0.35
memory_target_kb=$((80 * 1024))

source "$(dirname "$0")/../../scripts/virtual-desktop.sh"
command -v xdotool >/dev/null || { echo "live_window: xdotool is missing (scripts/install-deps installs it)"; exit 1; }
for file in DUVEZ QORDCI32.DLL libplatform_win.so; do
  [ -f "$build/bin/$file" ] || { echo "live_window: $build/bin/$file is missing; build the DUVEZ target first"; exit 1; }
done

if ! command -v gst-launch-1.0 >/dev/null || ! gst-inspect-1.0 ximagesink >/dev/null 2>&1; then
  apt-get install -y --no-install-recommends gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-x >/dev/null
fi

start_virtual_desktop || exit 1

app="$work/app"
mkdir -p "$app"
cp "$build/bin/DUVEZ" "$build/bin/QORDCI32.DLL" "$build/bin/libplatform_win.so" "$app/"
printf '[SYSTEM]\nX=620\nY=520\nSize=3\n' >"$app/DUVEZ.ini"
(cd "$app" && exec ./DUVEZ 2>"$work/stderr") &
pids+=($!)
program=$!

live_window() { xdotool search --onlyvisible --name '^DUVEZ$' | head -1 | grep .; }
await live_window || { echo "live_window: no live window appeared"; exit 1; }
window=$(live_window)
size=$(xwininfo -id "$window" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w - 6 "x" h - 6}')

# The virtual board's default picture: NTSC, 720 x 480 at 29.97 frames a
# second, shown at the live window's size.
rate=30000/1001
gst-launch-1.0 -q videotestsrc is-live=true ! "video/x-raw,width=720,height=480,framerate=$rate" ! videoscale \
  ! videoconvert ! "video/x-raw,width=${size%x*},height=${size#*x}" ! ximagesink >"$work/gstreamer.log" 2>&1 &
pids+=($!)
peer=$!
peer_window() { xwininfo -root -children | grep -q '"gst-launch-1.0"'; }
await peer_window || { echo "live_window: GStreamer showed no window"; cat "$work/gstreamer.log"; exit 1; }

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
sleep 1  # start-up done, both pictures running
start_program=$(ticks "$program") start_peer=$(ticks "$peer") start_server=$(ticks "$xvfb_pid")
start=$(date +%s.%N)
sleep "$seconds"
end_program=$(ticks "$program") end_peer=$(ticks "$peer") end_server=$(ticks "$xvfb_pid")
end=$(date +%s.%N)
peak_kb=$(awk '/VmHWM/ {print $2}' "/proc/$program/status")

awk -v p0="$start_program" -v p1="$end_program" -v g0="$start_peer" -v g1="$end_peer" \
  -v s0="$start_server" -v s1="$end_server" -v hz="$hz" -v t0="$start" -v t1="$end" -v peak="$peak_kb" \
  -v size="$size" -v cpu_target="$cpu_target_percent" -v ratio_target="$ratio_target" \
  -v memory_target="$memory_target_kb" '
  BEGIN {
    wall = t1 - t0
    cpu = (p1 - p0) / hz
    peer = (g1 - g0) / hz
    share = 100 * cpu / wall
    ratio = peer > 0 ? cpu / peer : 0
    ratio_met = peer > 0 && ratio <= ratio_target
    printf "live window:   %s client, %.1f s of live picture, GStreamer beside it\n", size, wall
    printf "program CPU:   %.2f s user+system = %.1f %% of one core (target %d %%): %s\n", cpu, share, cpu_target,
           share <= cpu_target ? "met" : "MISSED"
    printf "GStreamer CPU: %.2f s user+system = %.1f %% of one core\n", peer, 100 * peer / wall
    printf "ratio:         %.2fx GStreamer (target %.2fx): %s\n", ratio, ratio_target,
           ratio_met ? "met" : "MISSED"
    printf "peak memory:   %.1f MB resident (VmHWM; target %d MB): %s\n", peak / 1024, memory_target / 1024,
           peak <= memory_target ? "met" : "MISSED"
    printf "X server CPU:  %.2f s = %.1f %% of one core, for both (not the programs'"'"')\n", (s1 - s0) / hz,
           100 * (s1 - s0) / hz / wall
    exit !(share <= cpu_target && ratio_met && peak <= memory_target)
  }'
