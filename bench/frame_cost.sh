#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a device frame costs on its way to the live window, side by side with
# GStreamer on the same frames in the same run, on the host. Targets, each a
# ratio of CPU time to GStreamer's:
#   - a 720 x 576 YUYV frame to the 640 x 480 32-bit picture: the median
#     frame at most 0.5 ms of one core, and at most 0.3x of GStreamer's
#     `videoconvert ! videoscale`;
#   - a 1920 x 1080 motion JPEG frame of a photograph to the 640 x 480
#     window: at most 0.4x of `jpegdec ! videoconvert ! videoscale`;
#   - a 1280 x 720 one: at most 0.65x;
#   - a 1920 x 1080 YUYV frame of the photograph: at most 0.3x of
#     `videoconvert ! videoscale`.
# A 16:9 frame shows in the 640 x 480 window at 640 x 360 between black bars;
# GStreamer makes the same picture (videoscale adds the bars, its output's
# pixels being square), so both sides make the same 640 x 480 picture from
# the same frames.
#
# The natural frames are a photograph from Debian's mate-backgrounds (a
# ladybird on a blade of grass among flowers), panned across the frame and
# encoded at quality 85 in 4:2:2, as webcams send motion JPEG (about 200 KB a
# 1080p frame); a moving zone plate, fine detail everywhere, is the worst
# case, given beside them with no target. GStreamer runs as a subprocess over
# the frames; its CPU time (user + system) per frame is that of a long run
# less that of a short one (start-up), less the same for the source alone
# (reading the files), so only its decoding, conversion and scaling count; the
# median of three such measures is taken, as a busy machine disturbs single
# runs. Every element of both sides runs on one thread. Beside them: the
# frame path's older ways (a whole decode, then the scale), the entropy
# decoding alone of the 720p zone plate and of the 1080p photograph (what
# every decoder pays: a floor), and the grab of a 1080p frame to a
# 24-bit BMP file (no target). It ends non-zero when a target is missed.
# Installs GStreamer's tools and plugins and the photograph when missing.
#
#   bench/frame_cost.sh [build folder (build)] [frames (300)]
set -euo pipefail

build=${1:-build}
frames=${2:-300}
short=20
hd_raw_frames=60  # 1080p YUYV frames take 4 MB each: fewer of them
hd_raw_short=10
yuyv_cost_target_us=500
yuyv_ratio_target=0.3
mjpeg_hd_ratio_target=0.4
mjpeg_ratio_target=0.65
yuyv_hd_ratio_target=0.3
photo=/usr/share/backgrounds/mate/nature/LadyBird.jpg

bench="$build/bin/frame_bench"
pan="$build/bin/pan_frames"
for tool in "$bench" "$pan"; do
  [ -x "$tool" ] || { echo "frame_cost: $tool is missing; build the frame_bench and pan_frames targets first"; exit 1; }
done
if ! command -v gst-launch-1.0 >/dev/null || ! gst-inspect-1.0 jpegdec >/dev/null 2>&1; then
  apt-get install -y --no-install-recommends gstreamer1.0-tools gstreamer1.0-plugins-base \
    gstreamer1.0-plugins-good >/dev/null
fi
[ -f "$photo" ] || apt-get install -y --no-install-recommends mate-backgrounds >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The zone plates, as GStreamer makes them (jpegenc's quality is 85).
gst-launch-1.0 -q videotestsrc pattern=zone-plate kx2=20 ky2=20 kt=1 num-buffers="$frames" \
  ! video/x-raw,format=YUY2,width=720,height=576,framerate=25/1 ! filesink location="$work/yuyv576.raw"
for size in 1280x720 1920x1080; do
  mkdir "$work/zone${size#*x}"
  gst-launch-1.0 -q videotestsrc pattern=zone-plate kx2=20 ky2=20 kt=1 num-buffers="$frames" \
    ! "video/x-raw,format=Y42B,width=${size%x*},height=${size#*x},framerate=30/1" ! jpegenc \
    ! multifilesink location="$work/zone${size#*x}/%05d.jpg"
done
# The photograph as RGB, whole (2560 x 1600) for 1080p and at two thirds for
# 720p, so that both frames see the scene alike; then panned.
photo_rgb() {  # WIDTH HEIGHT FILE
  gst-launch-1.0 -q filesrc location="$photo" ! jpegdec ! videoconvert ! videoscale \
    ! "video/x-raw,format=RGB,width=$1,height=$2" ! filesink location="$3"
}
photo_rgb 2560 1600 "$work/photo-hd.rgb"
photo_rgb 1708 1068 "$work/photo.rgb"
"$pan" jpeg 1920 1080 "$frames" 85 "$work/photo-hd.rgb" 2560 1600 "$work/photo1080"
"$pan" jpeg 1280 720 "$frames" 85 "$work/photo.rgb" 1708 1068 "$work/photo720"
"$pan" yuyv 1920 1080 "$hd_raw_frames" 85 "$work/photo-hd.rgb" 2560 1600 "$work/yuyv1080.raw"

# The CPU seconds (user + system) of a command, to the millisecond.
cpu_seconds() {
  local TIMEFORMAT='%3U %3S' times
  times=$( { time "$@" >/dev/null 2>&1; } 2>&1 )
  awk '{print $1 + $2}' <<<"$times"
}

raw_source() {  # the first $1 frames of the 720 x 576 YUYV file
  echo filesrc location="$work/yuyv576.raw" blocksize=$((720 * 576 * 2)) num-buffers="$1" \
    ! rawvideoparse use-sink-caps=false format=yuy2 width=720 height=576 framerate=25/1
}
hd_raw_source() {  # the same of the 1920 x 1080 one
  echo filesrc location="$work/yuyv1080.raw" blocksize=$((1920 * 1080 * 2)) num-buffers="$1" \
    ! rawvideoparse use-sink-caps=false format=yuy2 width=1920 height=1080 framerate=30/1 pixel-aspect-ratio=1/1
}
jpeg_source() {  # the first $2 frames of the JPEG folder $1
  echo multifilesrc location="$work/$1/%05d.jpg" index=0 stop-index=$(($2 - 1)) \
    caps=image/jpeg,framerate=30/1,pixel-aspect-ratio=1/1
}
zone_source() { jpeg_source zone720 "$1"; }
zone_hd_source() { jpeg_source zone1080 "$1"; }
photo_source() { jpeg_source photo720 "$1"; }
photo_hd_source() { jpeg_source photo1080 "$1"; }

# The microseconds of CPU a frame of the pipeline "SOURCE ! $2" costs beyond
# its source, over $3 frames less $4.
gst_us_per_frame() {
  local source=$1 rest=$2 many=${3:-$frames} few=${4:-$short} long short_run long_source short_source
  # shellcheck disable=SC2046 # the pipelines are words for gst-launch-1.0
  long=$(cpu_seconds gst-launch-1.0 -q $($source "$many") ! $rest ! fakesink sync=false)
  # shellcheck disable=SC2046
  short_run=$(cpu_seconds gst-launch-1.0 -q $($source "$few") ! $rest ! fakesink sync=false)
  # shellcheck disable=SC2046
  long_source=$(cpu_seconds gst-launch-1.0 -q $($source "$many") ! fakesink sync=false)
  # shellcheck disable=SC2046
  short_source=$(cpu_seconds gst-launch-1.0 -q $($source "$few") ! fakesink sync=false)
  awk -v a="$long" -v b="$short_run" -v c="$long_source" -v d="$short_source" -v n=$((many - few)) \
    'BEGIN {printf "%.1f", 1e6 * ((a - b) - (c - d)) / n}'
}

median_of_three() {
  local a b c
  a=$("$@") b=$("$@") c=$("$@")
  printf '%s\n' "$a" "$b" "$c" | sort -g | sed -n 2p
}
out_caps="video/x-raw,format=BGRx,width=640,height=480"
window_caps="$out_caps,pixel-aspect-ratio=1/1"  # square pixels: a 16:9 picture gets bars
decode="jpegdec ! videoconvert ! videoscale ! $window_caps"
yuyv_peer=$(median_of_three gst_us_per_frame raw_source "videoconvert ! videoscale ! $out_caps")
mjpeg_peer=$(median_of_three gst_us_per_frame zone_source "jpegdec ! videoconvert ! videoscale ! $out_caps")
zone_peer=$(median_of_three gst_us_per_frame zone_source "$decode")
zone_hd_peer=$(median_of_three gst_us_per_frame zone_hd_source "$decode")
photo_peer=$(median_of_three gst_us_per_frame photo_source "$decode")
photo_hd_peer=$(median_of_three gst_us_per_frame photo_hd_source "$decode")
yuyv_hd_peer=$(median_of_three gst_us_per_frame hd_raw_source "videoconvert ! videoscale ! $window_caps" \
  "$hd_raw_frames" "$hd_raw_short")

"$bench" --benchmark_min_time=2 --benchmark_out="$work/ours.csv" --benchmark_out_format=csv \
  "$work" >/dev/null 2>"$work/ours.log" || { cat "$work/ours.log"; exit 1; }
# A counter of a benchmark, from the CSV (quotes dropped).
counter() {
  awk -F, -v name="$1" -v want="$2" '
    { gsub(/"/, "") }
    $1 == "name" { for (i = 1; i <= NF; i++) column[$i] = i; next }
    $1 == name && column[want] { print $(column[want]) }' "$work/ours.csv"
}
names=(BM_YuyvFramePath BM_YuyvScaledFirst BM_ConvertedFrameCopy BM_MjpegDecodeThenScale BM_MjpegScaledFirst
  BM_MjpegEntropyDecoding BM_MjpegHalfSizeDecode BM_LiveMjpegPhoto1080 BM_LiveMjpegPhoto720 BM_LiveMjpegZone1080
  BM_LiveMjpegZone720 BM_LiveYuyvPhoto1080 BM_GrabMjpegPhoto1080Bmp BM_MjpegPhoto1080EntropyDecoding)
for name in "${names[@]}"; do
  awk -v v="$(counter "$name" mean_us)" 'BEGIN {exit !(v > 0)}' ||
    { echo "frame_cost: $name gave no time"; cat "$work/ours.csv"; exit 1; }
done
for peer in "$yuyv_peer" "$mjpeg_peer" "$zone_peer" "$zone_hd_peer" "$photo_peer" "$photo_hd_peer" "$yuyv_hd_peer"; do
  awk -v a="$peer" 'BEGIN {exit !(a > 0)}' ||
    { echo "frame_cost: GStreamer's times are not usable ($peer us)"; exit 1; }
done

# One line a row: what, then "benchmark peer" (peer empty: none).
rows=(
  "YUYV 720x576 to 640x480, the frame path|BM_YuyvFramePath|$yuyv_peer"
  "YUYV 720x576 to 640x480, scaled first (I422)|BM_YuyvScaledFirst|$yuyv_peer"
  "one more copy of a converted 720x576 frame|BM_ConvertedFrameCopy|"
  "MJPEG zone 1280x720 stretched, whole decode|BM_MjpegDecodeThenScale|$mjpeg_peer"
  "MJPEG zone 1280x720 stretched, scaled first|BM_MjpegScaledFirst|$mjpeg_peer"
  "MJPEG zone 1280x720 entropy decoding alone|BM_MjpegEntropyDecoding|$mjpeg_peer"
  "MJPEG zone 1280x720 at 640x360, scaled up|BM_MjpegHalfSizeDecode|$mjpeg_peer"
  "MJPEG photo 1920x1080 to the window|BM_LiveMjpegPhoto1080|$photo_hd_peer"
  "MJPEG photo 1920x1080 entropy decoding alone|BM_MjpegPhoto1080EntropyDecoding|$photo_hd_peer"
  "MJPEG photo 1280x720 to the window|BM_LiveMjpegPhoto720|$photo_peer"
  "MJPEG zone 1920x1080 to the window (worst)|BM_LiveMjpegZone1080|$zone_hd_peer"
  "MJPEG zone 1280x720 to the window (worst)|BM_LiveMjpegZone720|$zone_peer"
  "YUYV photo 1920x1080 to the window|BM_LiveYuyvPhoto1080|$yuyv_hd_peer"
  "grab of a 1920x1080 MJPEG frame to a BMP|BM_GrabMjpegPhoto1080Bmp|"
)
printf '%d frames each (%d of 1080p YUYV); CPU time per frame on one core (us); ratio = mean / GStreamer\n' \
  "$frames" "$hd_raw_frames"
printf '%-46s %8s %8s %10s %7s\n' "" median mean GStreamer ratio
for row in "${rows[@]}"; do
  IFS='|' read -r what name peer <<<"$row"
  awk -v what="$what" -v m="$(counter "$name" median_us)" -v a="$(counter "$name" mean_us)" -v p="$peer" 'BEGIN {
    if (p == "") printf "%-46s %8.1f %8.1f\n", what, m, a
    else printf "%-46s %8.1f %8.1f %10.1f %6.2fx\n", what, m, a, p, a / p }'
done

awk -v ym="$(counter BM_YuyvFramePath median_us)" -v ya="$(counter BM_YuyvFramePath mean_us)" -v yp="$yuyv_peer" \
  -v ha="$(counter BM_LiveMjpegPhoto1080 mean_us)" -v hp="$photo_hd_peer" \
  -v pa="$(counter BM_LiveMjpegPhoto720 mean_us)" -v pp="$photo_peer" \
  -v ra="$(counter BM_LiveYuyvPhoto1080 mean_us)" -v rp="$yuyv_hd_peer" \
  -v cost_target="$yuyv_cost_target_us" -v yr_target="$yuyv_ratio_target" \
  -v h_target="$mjpeg_hd_ratio_target" -v p_target="$mjpeg_ratio_target" -v r_target="$yuyv_hd_ratio_target" '
  function verdict(ok) { return ok ? "met" : "MISSED" }
  BEGIN {
    yuyv_ok = ym <= cost_target; yr_ok = ya / yp <= yr_target
    h_ok = ha / hp <= h_target; p_ok = pa / pp <= p_target; r_ok = ra / rp <= r_target
    printf "YUYV 720x576 median %.0f us (target %d us): %s\n", ym, cost_target, verdict(yuyv_ok)
    printf "YUYV 720x576 %.2fx GStreamer (target %.2fx): %s\n", ya / yp, yr_target, verdict(yr_ok)
    printf "MJPEG 1920x1080 %.2fx GStreamer (target %.2fx): %s\n", ha / hp, h_target, verdict(h_ok)
    printf "MJPEG 1280x720 %.2fx GStreamer (target %.2fx): %s\n", pa / pp, p_target, verdict(p_ok)
    printf "YUYV 1920x1080 %.2fx GStreamer (target %.2fx): %s\n", ra / rp, r_target, verdict(r_ok)
    exit !(yuyv_ok && yr_ok && h_ok && p_ok && r_ok)
  }'
