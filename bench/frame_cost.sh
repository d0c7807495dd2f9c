#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a device frame costs on its way to the live window, side by side with
# GStreamer on the same frames in the same run, on the host:
#   - a 720 x 576 YUYV frame to the 640 x 480 32-bit picture: the median
#     frame at most 0.5 ms of one core, and at most 0.3x of GStreamer's
#     `videoconvert ! videoscale`;
#   - a 1280 x 720 MJPEG frame to 640 x 480: at most 0.5x of GStreamer's
#     `jpegdec ! videoconvert ! videoscale`.
# GStreamer makes the frames (a moving zone plate), then runs as a
# subprocess over them; its CPU time (user + system) per frame is that of a
# long run less that of a short one (start-up), less the same for the source
# alone (reading the file), so only its conversion and scaling count; the
# median of three such measures is taken, as a busy machine disturbs single
# runs. Every element of both sides runs on one thread. Beside them, the
# entropy decoding of the JPEG frames alone: what every decoder of them pays,
# GStreamer's included; and a decode at half size, a poorer picture. It ends non-zero when a target is missed. Installs
# GStreamer's tools and plugins when missing.
#
#   bench/frame_cost.sh [build folder (build)] [frames (300)]
set -euo pipefail

build=${1:-build}
frames=${2:-300}
short=20
yuyv_cost_target_us=500
yuyv_ratio_target=0.3
mjpeg_ratio_target=0.5

bench="$build/bin/frame_bench"
[ -x "$bench" ] || { echo "frame_cost: $bench is missing; build the frame_bench target first"; exit 1; }
if ! command -v gst-launch-1.0 >/dev/null || ! gst-inspect-1.0 jpegdec >/dev/null 2>&1; then
  apt-get install -y --no-install-recommends gstreamer1.0-tools gstreamer1.0-plugins-base \
    gstreamer1.0-plugins-good >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

raw_caps="video/x-raw,format=YUY2,width=720,height=576,framerate=25/1"
out_caps="video/x-raw,format=BGRx,width=640,height=480"
gst-launch-1.0 -q videotestsrc pattern=zone-plate kx2=20 ky2=20 kt=1 num-buffers="$frames" ! "$raw_caps" \
  ! filesink location="$work/frames.yuyv"
mkdir "$work/jpeg"
gst-launch-1.0 -q videotestsrc pattern=zone-plate kx2=20 ky2=20 kt=1 num-buffers="$frames" \
  ! video/x-raw,format=Y42B,width=1280,height=720,framerate=30/1 ! jpegenc \
  ! multifilesink location="$work/jpeg/%05d.jpg"

# The CPU seconds (user + system) of a command, to the millisecond.
cpu_seconds() {
  local TIMEFORMAT='%3U %3S' times
  times=$( { time "$@" >/dev/null 2>&1; } 2>&1 )
  awk '{print $1 + $2}' <<<"$times"
}

raw_source() {  # the first $1 frames of the YUYV file
  echo filesrc location="$work/frames.yuyv" blocksize=$((720 * 576 * 2)) num-buffers="$1" \
    ! rawvideoparse use-sink-caps=false format=yuy2 width=720 height=576 framerate=25/1
}
jpeg_source() {
  echo multifilesrc location="$work/jpeg/%05d.jpg" index=0 stop-index=$(($1 - 1)) caps=image/jpeg,framerate=30/1
}
# The microseconds of CPU a frame of the pipeline "SOURCE ! $2" costs beyond its source.
gst_us_per_frame() {
  local source=$1 rest=$2 long short_run long_source short_source
  # shellcheck disable=SC2046 # the pipelines are words for gst-launch-1.0
  long=$(cpu_seconds gst-launch-1.0 -q $($source "$frames") ! $rest ! fakesink sync=false)
  # shellcheck disable=SC2046
  short_run=$(cpu_seconds gst-launch-1.0 -q $($source "$short") ! $rest ! fakesink sync=false)
  # shellcheck disable=SC2046
  long_source=$(cpu_seconds gst-launch-1.0 -q $($source "$frames") ! fakesink sync=false)
  # shellcheck disable=SC2046
  short_source=$(cpu_seconds gst-launch-1.0 -q $($source "$short") ! fakesink sync=false)
  awk -v a="$long" -v b="$short_run" -v c="$long_source" -v d="$short_source" -v n=$((frames - short)) \
    'BEGIN {printf "%.1f", 1e6 * ((a - b) - (c - d)) / n}'
}

median_of_three() {
  local a b c
  a=$("$@") b=$("$@") c=$("$@")
  printf '%s\n' "$a" "$b" "$c" | sort -g | sed -n 2p
}
yuyv_peer=$(median_of_three gst_us_per_frame raw_source "videoconvert ! videoscale ! $out_caps")
mjpeg_peer=$(median_of_three gst_us_per_frame jpeg_source "jpegdec ! videoconvert ! videoscale ! $out_caps")

"$bench" --benchmark_min_time=2 --benchmark_out="$work/ours.csv" --benchmark_out_format=csv \
  "$work/frames.yuyv" "$work/jpeg" >/dev/null 2>"$work/ours.log" || { cat "$work/ours.log"; exit 1; }
# A counter of a benchmark, from the CSV (quotes dropped).
counter() {
  awk -F, -v name="$1" -v want="$2" '
    { gsub(/"/, "") }
    $1 == "name" { for (i = 1; i <= NF; i++) column[$i] = i; next }
    $1 == name && column[want] { print $(column[want]) }' "$work/ours.csv"
}
for name in BM_YuyvFramePath BM_YuyvScaledFirst BM_ConvertedFrameCopy BM_MjpegDecodeThenScale BM_MjpegScaledFirst \
  BM_MjpegEntropyDecoding BM_MjpegHalfSizeDecode; do
  awk -v v="$(counter "$name" mean_us)" 'BEGIN {exit !(v > 0)}' ||
    { echo "frame_cost: $name gave no time"; cat "$work/ours.csv"; exit 1; }
done
awk -v a="$yuyv_peer" -v b="$mjpeg_peer" 'BEGIN {exit !(a > 0 && b > 0)}' ||
  { echo "frame_cost: GStreamer's times are not usable ($yuyv_peer, $mjpeg_peer us)"; exit 1; }

awk -v ym="$(counter BM_YuyvFramePath median_us)" -v ya="$(counter BM_YuyvFramePath mean_us)" \
  -v sm="$(counter BM_YuyvScaledFirst median_us)" -v sa="$(counter BM_YuyvScaledFirst mean_us)" \
  -v jm="$(counter BM_MjpegDecodeThenScale median_us)" -v ja="$(counter BM_MjpegDecodeThenScale mean_us)" \
  -v km="$(counter BM_MjpegScaledFirst median_us)" -v ka="$(counter BM_MjpegScaledFirst mean_us)" \
  -v cm="$(counter BM_ConvertedFrameCopy median_us)" -v ca="$(counter BM_ConvertedFrameCopy mean_us)" \
  -v em="$(counter BM_MjpegEntropyDecoding median_us)" -v ea="$(counter BM_MjpegEntropyDecoding mean_us)" \
  -v hm="$(counter BM_MjpegHalfSizeDecode median_us)" -v ha="$(counter BM_MjpegHalfSizeDecode mean_us)" \
  -v yp="$yuyv_peer" -v jp="$mjpeg_peer" -v n="$frames" \
  -v cost_target="$yuyv_cost_target_us" -v yr_target="$yuyv_ratio_target" -v jr_target="$mjpeg_ratio_target" '
  function verdict(ok) { return ok ? "met" : "MISSED" }
  BEGIN {
    printf "%d frames each; CPU time per frame on one core (us); ratio = mean / GStreamer\n", n
    printf "%-46s %8s %8s %10s %7s\n", "", "median", "mean", "GStreamer", "ratio"
    printf "%-46s %8.1f %8.1f %10.1f %6.2fx\n", "YUYV 720x576 to 640x480, the frame path", ym, ya, yp, ya / yp
    printf "%-46s %8.1f %8.1f %10.1f %6.2fx\n", "YUYV 720x576 to 640x480, scaled first (I422)", sm, sa, yp, sa / yp
    printf "%-46s %8.1f %8.1f\n", "one more copy of a converted 720x576 frame", cm, ca
    printf "%-46s %8.1f %8.1f %10.1f %6.2fx\n", "MJPEG 1280x720 to 640x480, decode then scale", jm, ja, jp, ja / jp
    printf "%-46s %8.1f %8.1f %10.1f %6.2fx\n", "MJPEG 1280x720 to 640x480, scaled first (I420)", km, ka, jp, ka / jp
    printf "%-46s %8.1f %8.1f %10.1f %6.2fx\n", "MJPEG 1280x720 entropy decoding alone (floor)", em, ea, jp, ea / jp
    printf "%-46s %8.1f %8.1f %10.1f %6.2fx\n", "MJPEG 1280x720 decoded at 640x360, scaled up", hm, ha, jp, ha / jp
    yuyv_ok = ym <= cost_target; yr_ok = ya / yp <= yr_target; jr_ok = ja / jp <= jr_target
    printf "YUYV median %.0f us (target %d us): %s\n", ym, cost_target, verdict(yuyv_ok)
    printf "YUYV %.2fx GStreamer (target %.2fx): %s\n", ya / yp, yr_target, verdict(yr_ok)
    printf "MJPEG %.2fx GStreamer (target %.2fx): %s\n", ja / jp, jr_target, verdict(jr_ok)
    exit !(yuyv_ok && yr_ok && jr_ok)
  }'
