// SPDX-License-Identifier: MIT
// What one device frame costs on its way to the live window: from a dequeued
// buffer to the 640 x 480 32-bit picture handed to the window's paint, on one
// core, over the frame files of a folder (bench/frame_cost.sh makes them and
// measures GStreamer on the same frames in the same run); and what a grab of
// a frame to a BMP file costs.
//
//   frame_bench [benchmark flags] FRAME_FOLDER
//
// FRAME_FOLDER holds yuyv576.raw (720 x 576 YUYV frames back to back, a zone
// plate), yuyv1080.raw (1920 x 1080 YUYV, a photograph panned), and folders of
// JPEG frames named 00000.jpg, 00001.jpg, ...: zone720 and zone1080 (a
// moving zone plate, the worst case), photo720 and photo1080 (a photograph
// panned across the frame). Each benchmark reports the CPU time of the
// median frame and the mean (counters median_us and mean_us), and takes the
// frames in turn, as a stream brings them.
#include "frame/frame_path.h"
#include "frame/paint.h"
#include "live/output.h"
#include "live/picture_frame.h"

#include <benchmark/benchmark.h>
#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>
#include <libyuv/planar_functions.h>
#include <libyuv/scale.h>
#include <libyuv/scale_argb.h>
#include <linux/videodev2.h>

#include <jpeglib.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kOutWidth = 640, kOutHeight = 480;
constexpr int kYuyvWidth = 720, kYuyvHeight = 576;
constexpr int kJpegWidth = 1280, kJpegHeight = 720;
constexpr int kHdWidth = 1920, kHdHeight = 1080;

using Frame = std::vector<std::uint8_t>;
std::vector<Frame> yuyvFrames, jpegFrames;  // 720 x 576 YUYV and 1280 x 720 JPEG, a zone plate
std::vector<Frame> zoneHdFrames, photoFrames, photoHdFrames, yuyvHdFrames;

std::vector<Frame> ReadYuyv(const std::string& path, int width, int height) {
    std::ifstream in(path, std::ios::binary);
    std::vector<Frame> frames;
    Frame frame(static_cast<std::size_t>(width) * height * 2);
    while (in.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(frame.size())))
        frames.push_back(frame);
    return frames;
}

std::vector<Frame> ReadJpegs(const std::string& folder) {
    std::vector<Frame> frames;
    for (int i = 0;; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%05d.jpg", i);
        std::ifstream in(std::filesystem::path(folder) / name, std::ios::binary);
        if (!in) break;
        frames.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return frames;
}

double ThreadCpuMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// Does nothing before a frame's timed step.
bool NothingFirst(const Frame&) { return true; }

// Runs `frame(i)` on frame after frame, each timed on the thread's CPU clock,
// after `first(i)`, which is not timed.
template <typename Step, typename First = decltype(&NothingFirst)>
void TimeFrames(benchmark::State& state, const std::vector<Frame>& frames, Step frame, First first = &NothingFirst) {
    if (frames.empty()) {
        state.SkipWithError("no frames: give the frame files (see bench/frame_cost.sh)");
        return;
    }
    std::vector<double> times;
    std::size_t next = 0;
    for (auto _ : state) {
        if (!first(frames[next])) {
            state.SkipWithError("a frame did not convert");
            return;
        }
        const double start = ThreadCpuMicroseconds();
        if (!frame(frames[next])) {
            state.SkipWithError("a frame did not convert");
            return;
        }
        times.push_back(ThreadCpuMicroseconds() - start);
        next = (next + 1) % frames.size();
    }
    double sum = 0;
    for (double t : times) sum += t;
    std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2), times.end());
    state.counters["median_us"] = times[times.size() / 2];
    state.counters["mean_us"] = sum / static_cast<double>(times.size());
    state.counters["frames"] = static_cast<double>(frames.size());
}

// The shared frame path as the V4L2 board runs it: the whole frame converted
// to 32 bits, then scaled to the window.
void BM_YuyvFramePath(benchmark::State& state) {
    const kivo::DeviceFormat format{V4L2_PIX_FMT_YUYV, kYuyvWidth, kYuyvHeight, kYuyvWidth * 2};
    kivo::Picture converted, scaled;
    TimeFrames(state, yuyvFrames, [&](const Frame& frame) {
        if (!kivo::ConvertDeviceFrame(format, frame.data(), frame.size(), 0, 0, converted)) return false;
        kivo::ScalePicture(converted, kOutWidth, kOutHeight, scaled);
        benchmark::DoNotOptimize(scaled.pixels.data());
        return true;
    });
}
BENCHMARK(BM_YuyvFramePath)->Unit(benchmark::kMicrosecond);

// One copy of a converted 720 x 576 frame: what each further copy the board
// keeps of a frame adds to the path above.
void BM_ConvertedFrameCopy(benchmark::State& state) {
    const kivo::DeviceFormat format{V4L2_PIX_FMT_YUYV, kYuyvWidth, kYuyvHeight, kYuyvWidth * 2};
    std::vector<kivo::Picture> converted(yuyvFrames.size());
    for (std::size_t i = 0; i < yuyvFrames.size(); ++i)
        kivo::ConvertDeviceFrame(format, yuyvFrames[i].data(), yuyvFrames[i].size(), 0, 0, converted[i]);
    kivo::Picture kept;
    std::size_t next = 0;
    TimeFrames(state, yuyvFrames, [&](const Frame&) {
        const kivo::Picture& picture = converted[next++ % converted.size()];
        kept.pixels.assign(picture.pixels.begin(), picture.pixels.end());
        benchmark::DoNotOptimize(kept.pixels.data());
        return !picture.Empty();
    });
}
BENCHMARK(BM_ConvertedFrameCopy)->Unit(benchmark::kMicrosecond);

// The other order, for comparison: scaled while still YUV (4:2:2 planes),
// then the fewer pixels converted.
void BM_YuyvScaledFirst(benchmark::State& state) {
    const int half = kYuyvWidth / 2, outHalf = kOutWidth / 2;
    std::vector<std::uint8_t> y(kYuyvWidth * kYuyvHeight), u(half * kYuyvHeight), v(half * kYuyvHeight);
    std::vector<std::uint8_t> sy(kOutWidth * kOutHeight), su(outHalf * kOutHeight), sv(outHalf * kOutHeight);
    std::vector<std::uint32_t> out(kOutWidth * kOutHeight);
    TimeFrames(state, yuyvFrames, [&](const Frame& frame) {
        int failed = libyuv::YUY2ToI422(frame.data(), kYuyvWidth * 2, y.data(), kYuyvWidth, u.data(), half,
                                        v.data(), half, kYuyvWidth, kYuyvHeight);
        failed |= libyuv::I422Scale(y.data(), kYuyvWidth, u.data(), half, v.data(), half, kYuyvWidth, kYuyvHeight,
                                    sy.data(), kOutWidth, su.data(), outHalf, sv.data(), outHalf, kOutWidth,
                                    kOutHeight, libyuv::kFilterBilinear);
        failed |= libyuv::I422ToARGB(sy.data(), kOutWidth, su.data(), outHalf, sv.data(), outHalf,
                                     reinterpret_cast<std::uint8_t*>(out.data()), kOutWidth * 4, kOutWidth,
                                     kOutHeight);
        benchmark::DoNotOptimize(out.data());
        return failed == 0;
    });
}
BENCHMARK(BM_YuyvScaledFirst)->Unit(benchmark::kMicrosecond);

// A 1280 x 720 MJPEG frame to the window: the frame path's own decode (on
// libjpeg-turbo) at full size, then its scale.
void BM_MjpegDecodeThenScale(benchmark::State& state) {
    kivo::Picture decoded, scaled;
    const kivo::DeviceFormat format{V4L2_PIX_FMT_MJPEG, kJpegWidth, kJpegHeight, 0};
    TimeFrames(state, jpegFrames, [&](const Frame& frame) {
        if (!kivo::ConvertDeviceFrame(format, frame.data(), frame.size(), 0, 0, decoded)) return false;
        kivo::ScalePicture(decoded, kOutWidth, kOutHeight, scaled);
        benchmark::DoNotOptimize(scaled.pixels.data());
        return true;
    });
}
BENCHMARK(BM_MjpegDecodeThenScale)->Unit(benchmark::kMicrosecond);

// The other order: decoded to 4:2:0 planes, scaled there, then converted.
void BM_MjpegScaledFirst(benchmark::State& state) {
    const int half = kJpegWidth / 2, outHalf = kOutWidth / 2;
    std::vector<std::uint8_t> y(kJpegWidth * kJpegHeight), u(half * kJpegHeight / 2), v(half * kJpegHeight / 2);
    std::vector<std::uint8_t> sy(kOutWidth * kOutHeight), su(outHalf * kOutHeight / 2), sv(outHalf * kOutHeight / 2);
    std::vector<std::uint32_t> out(kOutWidth * kOutHeight);
    TimeFrames(state, jpegFrames, [&](const Frame& frame) {
        int failed = libyuv::MJPGToI420(frame.data(), frame.size(), y.data(), kJpegWidth, u.data(), half, v.data(),
                                        half, kJpegWidth, kJpegHeight, kJpegWidth, kJpegHeight);
        failed |= libyuv::I420Scale(y.data(), kJpegWidth, u.data(), half, v.data(), half, kJpegWidth, kJpegHeight,
                                    sy.data(), kOutWidth, su.data(), outHalf, sv.data(), outHalf, kOutWidth,
                                    kOutHeight, libyuv::kFilterBilinear);
        failed |= libyuv::I420ToARGB(sy.data(), kOutWidth, su.data(), outHalf, sv.data(), outHalf,
                                     reinterpret_cast<std::uint8_t*>(out.data()), kOutWidth * 4, kOutWidth,
                                     kOutHeight);
        benchmark::DoNotOptimize(out.data());
        return failed == 0;
    });
}
BENCHMARK(BM_MjpegScaledFirst)->Unit(benchmark::kMicrosecond);

// Decodes a JPEG frame at scale/8 of its size into `out` with libjpeg-turbo
// itself; false when the frame does not decode to that size.
bool DecodeScaled(jpeg_decompress_struct& info, const Frame& frame, unsigned scale, kivo::Picture& out,
                  unsigned width = kJpegWidth, unsigned height = kJpegHeight) {
    jpeg_mem_src(&info, frame.data(), frame.size());
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
    info.scale_num = scale;
    info.scale_denom = 8;
    info.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    if (info.output_width != (width * scale + 7) / 8 || info.output_height != (height * scale + 7) / 8) {
        jpeg_abort_decompress(&info);
        return false;
    }
    out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(out.pixels.data() + info.output_scanline * info.output_width);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return true;
}

// Times `step(decoder, frame)` over the JPEG frames with a decoder of its own.
template <typename Step>
void TimeJpegFrames(benchmark::State& state, Step step, const std::vector<Frame>& frames = jpegFrames) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    TimeFrames(state, frames, [&](const Frame& frame) { return step(info, frame); });
    jpeg_destroy_decompress(&info);
}

// What no decoder of these frames avoids: the entropy decoding. At 1/8 size
// libjpeg-turbo decodes every coefficient but transforms only the DC one,
// so this is the entropy decoding and little else.
void BM_MjpegEntropyDecoding(benchmark::State& state) {
    kivo::Picture small;
    TimeJpegFrames(state, [&](jpeg_decompress_struct& info, const Frame& frame) {
        if (!DecodeScaled(info, frame, 1, small)) return false;
        benchmark::DoNotOptimize(small.pixels.data());
        return true;
    });
}
BENCHMARK(BM_MjpegEntropyDecoding)->Unit(benchmark::kMicrosecond);

// The same floor for the 1920 x 1080 frames of the photograph.
void BM_MjpegPhoto1080EntropyDecoding(benchmark::State& state) {
    kivo::Picture small;
    TimeJpegFrames(
        state,
        [&](jpeg_decompress_struct& info, const Frame& frame) {
            if (!DecodeScaled(info, frame, 1, small, kHdWidth, kHdHeight)) return false;
            benchmark::DoNotOptimize(small.pixels.data());
            return true;
        },
        photoHdFrames);
}
BENCHMARK(BM_MjpegPhoto1080EntropyDecoding)->Unit(benchmark::kMicrosecond);

// The cheaper picture: decoded at half size (640 x 360, libjpeg-turbo's
// scaled transforms), then scaled up to the window's 480 rows.
void BM_MjpegHalfSizeDecode(benchmark::State& state) {
    kivo::Picture half, scaled;
    TimeJpegFrames(state, [&](jpeg_decompress_struct& info, const Frame& frame) {
        if (!DecodeScaled(info, frame, 4, half)) return false;
        kivo::ScalePicture(half, kOutWidth, kOutHeight, scaled);
        benchmark::DoNotOptimize(scaled.pixels.data());
        return true;
    });
}
BENCHMARK(BM_MjpegHalfSizeDecode)->Unit(benchmark::kMicrosecond);

// A device's frame as the board takes it for the 640 x 480 window (a 16:9
// one placed at 640 x 360 between black bars; motion JPEG decoded at the
// least scale that gives that), then drawn into the window's picture: all
// the work of the frame thread but the hand-over to the screen.
template <std::uint32_t kFourcc, int kWidth, int kHeight>
void LiveWindow(benchmark::State& state, const std::vector<Frame>& frames) {
    const kivo::DeviceFormat format{kFourcc, kWidth, kHeight, kFourcc == V4L2_PIX_FMT_YUYV ? kWidth * 2u : 0u};
    kivo::FrameSetup setup;
    setup.windowWidth = kOutWidth;
    setup.windowHeight = kOutHeight;
    kivo::PictureFrame frame;
    std::vector<std::uint32_t> window(static_cast<std::size_t>(kOutWidth) * kOutHeight);
    TimeFrames(state, frames, [&](const Frame& data) {
        if (!frame.Take(format, data.data(), data.size(), setup)) return false;
        kivo::DrawPlaced(frame.Shown(), frame.PlaceIn(kOutWidth, kOutHeight), kOutWidth, kOutHeight, window.data());
        benchmark::DoNotOptimize(window.data());
        return true;
    });
}
void BM_LiveMjpegPhoto1080(benchmark::State& state) {
    LiveWindow<V4L2_PIX_FMT_MJPEG, kHdWidth, kHdHeight>(state, photoHdFrames);
}
void BM_LiveMjpegPhoto720(benchmark::State& state) {
    LiveWindow<V4L2_PIX_FMT_MJPEG, kJpegWidth, kJpegHeight>(state, photoFrames);
}
void BM_LiveMjpegZone1080(benchmark::State& state) {
    LiveWindow<V4L2_PIX_FMT_MJPEG, kHdWidth, kHdHeight>(state, zoneHdFrames);
}
void BM_LiveMjpegZone720(benchmark::State& state) {
    LiveWindow<V4L2_PIX_FMT_MJPEG, kJpegWidth, kJpegHeight>(state, jpegFrames);
}
void BM_LiveYuyvPhoto1080(benchmark::State& state) {
    LiveWindow<V4L2_PIX_FMT_YUYV, kHdWidth, kHdHeight>(state, yuyvHdFrames);
}
BENCHMARK(BM_LiveMjpegPhoto1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LiveMjpegPhoto720)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LiveMjpegZone1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LiveMjpegZone720)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LiveYuyvPhoto1080)->Unit(benchmark::kMicrosecond);

// The grab of a 1920 x 1080 motion JPEG frame shown in the window: decoded
// whole, to 24 bits, written as a BMP file (in $TMPDIR, /tmp by default).
void BM_GrabMjpegPhoto1080Bmp(benchmark::State& state) {
    const kivo::DeviceFormat format{V4L2_PIX_FMT_MJPEG, kHdWidth, kHdHeight, 0};
    kivo::FrameSetup setup;
    setup.windowWidth = kOutWidth;
    setup.windowHeight = kOutHeight;
    kivo::PictureFrame frame;
    const char* folder = std::getenv("TMPDIR");
    const std::string path = (std::filesystem::path(folder && *folder ? folder : "/tmp") / "frame_bench.bmp").string();
    TimeFrames(
        state, photoHdFrames, [&](const Frame&) { return kivo::WriteGrab(frame.Grab(2), path.c_str()) == 1; },
        // The frame as the window showed it, before the grab: not timed.
        [&](const Frame& data) { return frame.Take(format, data.data(), data.size(), setup); });
    std::filesystem::remove(path);
}
BENCHMARK(BM_GrabMjpegPhoto1080Bmp)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: frame_bench [benchmark flags] FRAME_FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    yuyvFrames = ReadYuyv(folder / "yuyv576.raw", kYuyvWidth, kYuyvHeight);
    yuyvHdFrames = ReadYuyv(folder / "yuyv1080.raw", kHdWidth, kHdHeight);
    jpegFrames = ReadJpegs(folder / "zone720");
    zoneHdFrames = ReadJpegs(folder / "zone1080");
    photoFrames = ReadJpegs(folder / "photo720");
    photoHdFrames = ReadJpegs(folder / "photo1080");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
