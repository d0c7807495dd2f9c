// SPDX-License-Identifier: MIT
#include "fake_device.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>

namespace kivo::test {
namespace {

// ReqBufs clamps any nonzero buffer count into kMinBuffers..kMaxBuffers, so asking for 1 gives 2
// and asking for 32 gives 8.
constexpr std::uint32_t kMinBuffers = 2;
constexpr std::uint32_t kMaxBuffers = 8;
// Buffer offsets for mmap are spaced by whole pages of this size. Each buffer starts on a page
// boundary even when its image size is not a multiple of a page.
constexpr std::uint32_t kPageSize = 4096;
// Poll never sleeps longer than this before answering again, whatever timeout it was given, so a
// caller waiting for frames keeps calling it.
constexpr int kLongestPollMs = 2;

// Mimics a failing system call: errno is set and -1 returned. Mmap uses it with the comma operator
// and then returns MAP_FAILED instead.
int Fail(int error) {
    errno = error;
    return -1;
}

// The field is zeroed first and at most N-1 bytes are copied, so the result is always terminated;
// longer text is cut short.
template <std::size_t N>
void CopyName(std::uint8_t (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// The same rule as above, for fields declared as char arrays.
template <std::size_t N>
void CopyName(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// Any bit of the 525/60 group counts. This choice sets the crop height (480 or 576), the frame
// period EnumStd reports and the spacing of DQBuf timestamps.
bool Is525Lines(v4l2_std_id standard) { return (standard & V4L2_STD_525_60) != 0; }

// Takes the first family in the order PAL, NTSC, SECAM that the input supports, narrowed to the
// bits the input has in it. For example, an input with NTSC-M and PAL-B starts on PAL-B. An input
// with no bit in any family keeps its whole mask, so 0 stays 0.
v4l2_std_id InitialStandard(v4l2_std_id standards) {
    for (v4l2_std_id family : {V4L2_STD_PAL, V4L2_STD_NTSC, V4L2_STD_SECAM}) {
        if (standards & family) return standards & family;
    }
    return standards;
}

// The kernel's canonical list of standards, in the order ENUMSTD walks it.
struct NamedStandard {
    v4l2_std_id id;
    const char* name;
};
// The order of entries is what NthStandard walks, so it decides the index at which each standard
// is listed.
constexpr NamedStandard kStandards[] = {
    {V4L2_STD_NTSC, "NTSC"},         {V4L2_STD_NTSC_M, "NTSC-M"},       {V4L2_STD_NTSC_M_JP, "NTSC-M-JP"},
    {V4L2_STD_NTSC_M_KR, "NTSC-M-KR"}, {V4L2_STD_NTSC_443, "NTSC-443"}, {V4L2_STD_PAL, "PAL"},
    {V4L2_STD_PAL_BG, "PAL-BG"},     {V4L2_STD_PAL_B, "PAL-B"},         {V4L2_STD_PAL_B1, "PAL-B1"},
    {V4L2_STD_PAL_G, "PAL-G"},       {V4L2_STD_PAL_H, "PAL-H"},         {V4L2_STD_PAL_I, "PAL-I"},
    {V4L2_STD_PAL_DK, "PAL-DK"},     {V4L2_STD_PAL_D, "PAL-D"},         {V4L2_STD_PAL_D1, "PAL-D1"},
    {V4L2_STD_PAL_K, "PAL-K"},       {V4L2_STD_PAL_M, "PAL-M"},         {V4L2_STD_PAL_N, "PAL-N"},
    {V4L2_STD_PAL_Nc, "PAL-Nc"},     {V4L2_STD_PAL_60, "PAL-60"},       {V4L2_STD_SECAM, "SECAM"},
    {V4L2_STD_SECAM_B, "SECAM-B"},   {V4L2_STD_SECAM_G, "SECAM-G"},     {V4L2_STD_SECAM_H, "SECAM-H"},
    {V4L2_STD_SECAM_DK, "SECAM-DK"}, {V4L2_STD_SECAM_D, "SECAM-D"},     {V4L2_STD_SECAM_K, "SECAM-K"},
    {V4L2_STD_SECAM_K1, "SECAM-K1"}, {V4L2_STD_SECAM_L, "SECAM-L"},     {V4L2_STD_SECAM_LC, "SECAM-Lc"},
};

// The index-th standard of `supported` as the kernel lists them: a family
// first, then each variant not yet covered by an earlier entry.
const NamedStandard* NthStandard(v4l2_std_id supported, std::uint32_t index) {
    // Each round moves j to the next entry whose bits all lie in `supported`. A listed variant
    // removes its bits, so a later entry built from them no longer matches, while the three
    // families remove nothing. For example, with supported = V4L2_STD_PAL the list runs PAL, then
    // PAL-BG (which clears B, B1 and G, so PAL-B, PAL-B1 and PAL-G are skipped), then PAL-H.
    const NamedStandard* found = nullptr;
    std::size_t j = 0;
    for (std::uint32_t i = 0; i <= index; ++i) {
        while (j < std::size(kStandards) && (supported & kStandards[j].id) != kStandards[j].id) ++j;
        // Running out of entries before reaching the index answers null, which EnumStd turns into
        // EINVAL and so ends the caller's walk.
        if (j == std::size(kStandards)) return nullptr;
        found = &kStandards[j++];
        if (found->id != V4L2_STD_PAL && found->id != V4L2_STD_SECAM && found->id != V4L2_STD_NTSC) {
            supported &= ~found->id;
        }
    }
    return found;
}

// The text ENUM_FMT copies into the description. Codes outside this switch are listed as "Unknown"
// but can still be offered.
const char* FormatName(std::uint32_t pixelformat) {
    switch (pixelformat) {
    case V4L2_PIX_FMT_YUYV: return "YUYV 4:2:2";
    case V4L2_PIX_FMT_UYVY: return "UYVY 4:2:2";
    case V4L2_PIX_FMT_NV12: return "Y/UV 4:2:0";
    case V4L2_PIX_FMT_YUV420: return "Planar YUV 4:2:0";
    case V4L2_PIX_FMT_RGB24: return "24-bit RGB 8-8-8";
    case V4L2_PIX_FMT_BGR24: return "24-bit BGR 8-8-8";
    case V4L2_PIX_FMT_RGB565: return "16-bit RGB 5-6-5";
    case V4L2_PIX_FMT_GREY: return "8-bit Greyscale";
    case V4L2_PIX_FMT_MJPEG: return "Motion-JPEG";
    default: return "Unknown";
    }
}

// These two formats carry their chroma in planes after the luma plane; the other formats
// interleave it in each row.
bool IsPlanar420(std::uint32_t pixelformat) {
    return pixelformat == V4L2_PIX_FMT_NV12 || pixelformat == V4L2_PIX_FMT_YUV420;
}

// Bytes per pixel of the first plane; a format the fake cannot draw counts 2.
std::uint64_t BytesPerPixel(std::uint32_t pixelformat) {
    // For the two planar formats, 1 counts only the luma plane; ImageSize adds the chroma planes.
    switch (pixelformat) {
    case V4L2_PIX_FMT_RGB24:
    case V4L2_PIX_FMT_BGR24: return 3;
    case V4L2_PIX_FMT_GREY:
    case V4L2_PIX_FMT_NV12:
    case V4L2_PIX_FMT_YUV420: return 1;
    default: return 2;
    }
}

// Caps a 64-bit size at the uint32 maximum, so the 32-bit bytesperline and sizeimage fields never
// wrap for a huge requested width.
std::uint32_t Saturated(std::uint64_t value) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

// The luma rows, plus for 4:2:0 two chroma samples per 2x2 block, with odd sizes rounded up. For
// example, NV12 at 720x480 gives 345,600 + 2 * 360 * 240 = 518,400 bytes.
std::uint64_t ImageSize(std::uint32_t pixelformat, std::uint64_t bytesperline, std::uint64_t width,
                        std::uint64_t height) {
    std::uint64_t size = bytesperline * height;
    if (IsPlanar420(pixelformat)) size += 2 * ((width + 1) / 2) * ((height + 1) / 2);
    return size;
}

// The sum of the width and height differences in pixels. Fitted picks the offered size with the
// smallest sum, and min_element keeps the first size of a tie.
std::int64_t Distance(const FakeFrameSize& size, std::uint32_t width, std::uint32_t height) {
    return std::abs(std::int64_t{size.width} - width) + std::abs(std::int64_t{size.height} - height);
}

// The value the kernel stores for a set: clamped into range, rounded to step.
std::int32_t Settled(const FakeControl& control, std::int32_t value) {
    // A control whose range is inverted always settles at its minimum.
    if (control.minimum > control.maximum) return control.minimum;
    const std::int64_t step = std::max(control.step, 1);
    std::int64_t settled = std::clamp<std::int64_t>(value, control.minimum, control.maximum);
    // Rounds to the nearest step counted from the minimum, with halves going up, then steps back
    // once if that passed the maximum. For example, with min 0, max 10 and step 4, a value of 9
    // becomes 8, and 10 rounds to 12 and then falls back to 8.
    settled = control.minimum + (settled - control.minimum + step / 2) / step * step;
    if (settled > control.maximum) settled -= step;
    return static_cast<std::int32_t>(settled);
}

// Width and height are clamped to 2..bounds and rounded down to even; left and top are then
// clamped so the rectangle stays inside bounds. For example, in 0,0,720,480 a request for left 700
// and width 101 gives width 100 and left 620.
v4l2_rect ClampedInto(v4l2_rect wanted, const v4l2_rect& bounds) {
    v4l2_rect rect{};
    rect.width = std::clamp<std::uint32_t>(wanted.width, 2, bounds.width) & ~1u;
    rect.height = std::clamp<std::uint32_t>(wanted.height, 2, bounds.height) & ~1u;
    const std::int64_t right = std::int64_t{bounds.left} + bounds.width - rect.width;
    const std::int64_t bottom = std::int64_t{bounds.top} + bounds.height - rect.height;
    rect.left = static_cast<std::int32_t>(std::clamp<std::int64_t>(wanted.left, bounds.left, right));
    rect.top = static_cast<std::int32_t>(std::clamp<std::int64_t>(wanted.top, bounds.top, bottom));
    return rect;
}

void PutRgb565(std::uint8_t* at, const FakeDevice::Colour& c) {
    // Keeps the top 5, 6 and 5 bits of red, green and blue, and stores the 16-bit pixel low byte
    // first.
    const unsigned pixel = ((c.r >> 3u) << 11u) | ((c.g >> 2u) << 5u) | (c.b >> 3u);
    at[0] = static_cast<std::uint8_t>(pixel & 0xffu);
    at[1] = static_cast<std::uint8_t>(pixel >> 8u);
}

// One row of the packed formats, each pixel pair sharing the left one's chroma.
void FillPackedRow(const FakeFrame& frame, std::uint8_t* row) {
    // `c` is this pixel's own bar, and `pair` is the bar of the even pixel of its pair. The even
    // pixel's slot takes the pair's U and the odd pixel's slot its V, so both pixels of a pair
    // carry the same chroma. For the planar formats only the luma row is written here.
    for (std::uint32_t x = 0; x < frame.width; ++x) {
        const auto c = FakeDevice::ColourBarAt(x, frame.width);
        const auto pair = FakeDevice::ColourBarAt(x & ~1u, frame.width);
        const std::uint8_t chroma = (x & 1u) ? pair.v : pair.u;
        switch (frame.pixelformat) {
        case V4L2_PIX_FMT_YUYV: row[2 * x] = c.y, row[2 * x + 1] = chroma; break;
        case V4L2_PIX_FMT_UYVY: row[2 * x] = chroma, row[2 * x + 1] = c.y; break;
        case V4L2_PIX_FMT_RGB24: row[3 * x] = c.r, row[3 * x + 1] = c.g, row[3 * x + 2] = c.b; break;
        case V4L2_PIX_FMT_BGR24: row[3 * x] = c.b, row[3 * x + 1] = c.g, row[3 * x + 2] = c.r; break;
        case V4L2_PIX_FMT_RGB565: PutRgb565(row + 2 * x, c); break;
        case V4L2_PIX_FMT_GREY:
        case V4L2_PIX_FMT_NV12:
        case V4L2_PIX_FMT_YUV420: row[x] = c.y; break;
        default: break;
        }
    }
}

// The chroma planes of NV12 (interleaved UV) and YUV420 (U then V).
void FillChroma(const FakeFrame& frame, std::uint8_t* chroma) {
    // Chroma is subsampled 2x2 with odd sizes rounded up, and chroma sample x takes the bar of
    // full-width pixel 2x. The planes are packed with no row padding.
    const std::uint32_t width = (frame.width + 1) / 2;
    const std::uint32_t height = (frame.height + 1) / 2;
    const std::size_t plane = std::size_t{width} * height;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto c = FakeDevice::ColourBarAt(2 * x, frame.width);
            // NV12 stores U and V side by side in one plane. YUV420 stores the whole U plane first
            // and then the V plane, `plane` bytes later.
            if (frame.pixelformat == V4L2_PIX_FMT_NV12) {
                chroma[2 * (std::size_t{y} * width + x)] = c.u;
                chroma[2 * (std::size_t{y} * width + x) + 1] = c.v;
            } else {
                chroma[std::size_t{y} * width + x] = c.u;
                chroma[plane + std::size_t{y} * width + x] = c.v;
            }
        }
    }
}

}  // namespace

// Maps x onto eight equal bars, with bar = x * 8 / width. For example, at width 720, x = 100 gives
// 800 / 720 = 1, the second bar. A width of 0 gives the first bar, and the min keeps x at or past
// width on the last bar.
FakeDevice::Colour FakeDevice::ColourBarAt(std::uint32_t x, std::uint32_t width) {
    static constexpr Colour kBars[8] = {
        {191, 191, 191, 180, 128, 128}, {191, 191, 0, 162, 44, 142}, {0, 191, 191, 131, 156, 44},
        {0, 191, 0, 112, 72, 58},       {191, 0, 191, 84, 184, 198}, {191, 0, 0, 65, 100, 212},
        {0, 0, 191, 35, 212, 114},      {0, 0, 0, 16, 128, 128},
    };
    const std::uint64_t bar = width == 0 ? 0 : std::uint64_t{x} * 8 / width;
    return kBars[std::min<std::uint64_t>(bar, 7)];
}

// Draws nothing when the buffer cannot hold the image, when the stride is shorter than one row of
// pixels, or when the frame has no rows, so a caller's buffer is never overrun.
void FakeDevice::FillColourBars(const FakeFrame& frame, std::uint8_t* data, std::size_t size) {
    if (ImageSize(frame.pixelformat, frame.bytesperline, frame.width, frame.height) > size) return;
    if (frame.bytesperline < frame.width * BytesPerPixel(frame.pixelformat)) return;
    if (frame.height == 0) return;
    // Every row of the bars is the same: draw one, copy it down.
    FillPackedRow(frame, data);
    for (std::uint32_t y = 1; y < frame.height; ++y) {
        std::memcpy(data + std::size_t{y} * frame.bytesperline, data, frame.bytesperline);
    }
    // The chroma planes start right after the luma plane, at bytesperline * height.
    if (IsPlanar420(frame.pixelformat)) FillChroma(frame, data + std::size_t{frame.bytesperline} * frame.height);
}

// Every input starts on its initial standard. Crops are filled in a second loop because CropBounds
// reads the input's state through InputStandard, and that state must already be in inputStates_.
// Controls start at their defaults, and the format starts from the first offered pixel format
// (YUYV when none is offered) before ResetFormatForInput fits the size and interval to the current
// input.
FakeDevice::FakeDevice(FakeDeviceDescription description) : description_(std::move(description)) {
    for (const auto& input : description_.inputs) {
        InputState state;
        state.standard = InitialStandard(input.standards);
        inputStates_.push_back(state);
    }
    for (std::uint32_t i = 0; i < inputStates_.size(); ++i) inputStates_[i].crop = CropBounds(i);
    for (const auto& control : description_.controls) controlValues_[control.id] = control.defaultValue;
    format_.pixelformat = description_.formats.empty() ? V4L2_PIX_FMT_YUYV : description_.formats.front();
    ResetFormatForInput();
}

FakeDevice::~FakeDevice() = default;

// The checks run in order: an unknown or null path gives ENOENT, then a scripted open error, then
// ENODEV while disconnected. Descriptors come from a counter that only goes up here, and the flags
// are kept per descriptor.
int FakeDevice::Open(const char* path, int flags) {
    std::lock_guard lock(mutex_);
    const auto& paths = description_.paths;
    if (path == nullptr || std::find(paths.begin(), paths.end(), path) == paths.end()) return Fail(ENOENT);
    if (description_.openError != 0) return Fail(description_.openError);
    if (disconnected_) return Fail(ENODEV);
    const int fd = nextFd_++;
    openFlags_[fd] = flags;
    return fd;
}

int FakeDevice::Close(int fd) {
    std::lock_guard lock(mutex_);
    // Only descriptors that Open handed out can be closed. Closing one also forgets its dead mark,
    // frees the buffers if it owned the queue, and ends read emulation if it had started that.
    if (openFlags_.erase(fd) == 0) return Fail(EBADF);
    deadFds_.erase(fd);
    if (owner_ == fd) ReleaseBuffers();
    if (readEmulation_ == fd) readEmulation_ = -1;
    return 0;
}

int FakeDevice::Ioctl(int fd, unsigned long request, void* argument) {
    // The lock is held for the whole request, so the handlers below touch shared state without
    // locking again.
    std::lock_guard lock(mutex_);
    if (openFlags_.count(fd) == 0) return Fail(EBADF);
    const int error = Multiplanar() ? DispatchMultiplanar(fd, request, argument) : Dispatch(fd, request, argument);
    return error == 0 ? 0 : Fail(error);
}

// Only a device with multi-plane capture and no single-plane capture speaks the multi-plane types.
// A device with both answers in single-plane form.
bool FakeDevice::Multiplanar() const {
    return (description_.capabilities & V4L2_CAP_VIDEO_CAPTURE_MPLANE) &&
           !(description_.capabilities & V4L2_CAP_VIDEO_CAPTURE);
}

namespace {

constexpr std::uint32_t kSingle = V4L2_BUF_TYPE_VIDEO_CAPTURE, kPlanar = V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE;

// Carries only size, pixel format and field; Fitted recomputes the stride and image size, so they
// are left at 0.
v4l2_pix_format SinglePlane(const v4l2_pix_format_mplane& planar) {
    v4l2_pix_format pix{};
    pix.width = planar.width;
    pix.height = planar.height;
    pix.pixelformat = planar.pixelformat;
    pix.field = planar.field;
    return pix;
}

// Wraps a single-plane format as a one-plane multi-plane format, moving the stride and image size
// into plane 0.
v4l2_pix_format_mplane OnePlane(const v4l2_pix_format& pix) {
    v4l2_pix_format_mplane planar{};
    planar.width = pix.width;
    planar.height = pix.height;
    planar.pixelformat = pix.pixelformat;
    planar.field = pix.field;
    planar.colorspace = pix.colorspace;
    planar.num_planes = 1;
    planar.plane_fmt[0].bytesperline = pix.bytesperline;
    planar.plane_fmt[0].sizeimage = pix.sizeimage;
    return planar;
}

}  // namespace

// Turns each multi-plane request into its single-plane form, runs it through Dispatch and turns
// the answer back, so every handler deals with one plane type only. A null argument goes straight
// through, so Dispatch logs it and answers EFAULT.
int FakeDevice::DispatchMultiplanar(int fd, unsigned long request, void* argument) {
    if (argument == nullptr) return Dispatch(fd, request, argument);
    switch (request) {
        case VIDIOC_G_FMT:
        case VIDIOC_S_FMT:
        case VIDIOC_TRY_FMT: {
            auto& format = *static_cast<v4l2_format*>(argument);
            // On a multi-plane device the single-plane type is refused, as the kernel does.
            if (format.type != kPlanar) return EINVAL;
            v4l2_format single{};
            single.type = kSingle;
            single.fmt.pix = SinglePlane(format.fmt.pix_mp);
            const int error = Dispatch(fd, request, &single);
            // The caller's format is converted back only on success, and is left as it was
            // otherwise.
            if (error == 0) format.fmt.pix_mp = OnePlane(single.fmt.pix);
            return error;
        }
        case VIDIOC_ENUM_FMT: {
            auto& description = *static_cast<v4l2_fmtdesc*>(argument);
            if (description.type != kPlanar) return EINVAL;
            // The type is swapped to single-plane for the handler and restored whatever the
            // outcome, because EnumFmt writes the single-plane type into its struct.
            description.type = kSingle;
            const int error = Dispatch(fd, request, &description);
            description.type = kPlanar;
            return error;
        }
        case VIDIOC_REQBUFS: {
            auto& buffers = *static_cast<v4l2_requestbuffers*>(argument);
            if (buffers.type != kPlanar) return EINVAL;
            buffers.type = kSingle;
            const int error = Dispatch(fd, request, &buffers);
            buffers.type = kPlanar;
            return error;
        }
        case VIDIOC_QUERYBUF:
        case VIDIOC_QBUF:
        case VIDIOC_DQBUF: {
            auto& buffer = *static_cast<v4l2_buffer*>(argument);
            // There must be a plane array with room for at least one plane; only plane 0 is ever
            // filled.
            if (buffer.type != kPlanar || buffer.length < 1 || buffer.m.planes == nullptr) return EINVAL;
            v4l2_plane* planes = buffer.m.planes;
            v4l2_buffer single = buffer;
            single.type = kSingle;
            // In the multi-plane struct the union holds the planes pointer, so it is cleared here
            // before the copy reaches Dispatch and could be read as an offset.
            single.m.offset = 0;
            const int error = Dispatch(fd, request, &single);
            if (error != 0) return error;
            // The handler's offset, length and bytes used move into plane 0. The rest of the
            // single-plane answer then overwrites the caller's struct, and the planes pointer and
            // a plane count of 1 are put back.
            planes[0] = {};
            planes[0].length = single.length;
            planes[0].m.mem_offset = single.m.offset;
            planes[0].bytesused = single.bytesused;
            buffer = single;
            buffer.type = kPlanar;
            buffer.m.planes = planes;
            buffer.length = 1;
            return 0;
        }
        case VIDIOC_G_PARM:
        case VIDIOC_S_PARM: {
            auto& parm = *static_cast<v4l2_streamparm*>(argument);
            if (parm.type != kPlanar) return EINVAL;
            parm.type = kSingle;
            const int error = Dispatch(fd, request, &parm);
            parm.type = kPlanar;
            return error;
        }
        case VIDIOC_STREAMON:
        case VIDIOC_STREAMOFF: {
            // For STREAMON and STREAMOFF the argument is the buffer type as an int, and it must be
            // the multi-plane type.
            if (*static_cast<int*>(argument) != static_cast<int>(kPlanar)) return EINVAL;
            int single = static_cast<int>(kSingle);
            return Dispatch(fd, request, &single);
        }
        default: return Dispatch(fd, request, argument);
    }
}

// One handler per ioctl; each answers 0 or the errno to report.
int FakeDevice::Dispatch(int fd, unsigned long request, void* argument) {
// Each known request is logged by name before any check, so CallLog also records refused calls. A
// dead descriptor answers ENODEV before a null argument can answer EFAULT.
#define FAKE_IOCTL(name, call)                      \
    case name:                                      \
        callLog_.emplace_back(#name);               \
        if (Dead(fd)) return ENODEV;                \
        if (argument == nullptr) return EFAULT;     \
        return call;
    switch (request) {
        FAKE_IOCTL(VIDIOC_QUERYCAP, QueryCap(*static_cast<v4l2_capability*>(argument)))
        FAKE_IOCTL(VIDIOC_ENUMINPUT, EnumInput(*static_cast<v4l2_input*>(argument)))
        FAKE_IOCTL(VIDIOC_G_INPUT, GetInput(*static_cast<int*>(argument)))
        FAKE_IOCTL(VIDIOC_S_INPUT, SetInput(*static_cast<int*>(argument)))
        FAKE_IOCTL(VIDIOC_ENUMSTD, EnumStd(*static_cast<v4l2_standard*>(argument)))
        FAKE_IOCTL(VIDIOC_G_STD, GetStd(*static_cast<v4l2_std_id*>(argument)))
        FAKE_IOCTL(VIDIOC_S_STD, SetStd(*static_cast<v4l2_std_id*>(argument)))
        FAKE_IOCTL(VIDIOC_QUERYCTRL, QueryCtrl(*static_cast<v4l2_queryctrl*>(argument)))
        FAKE_IOCTL(VIDIOC_G_CTRL, GetCtrl(*static_cast<v4l2_control*>(argument)))
        FAKE_IOCTL(VIDIOC_S_CTRL, SetCtrl(*static_cast<v4l2_control*>(argument)))
        FAKE_IOCTL(VIDIOC_G_SELECTION, GetSelection(*static_cast<v4l2_selection*>(argument)))
        FAKE_IOCTL(VIDIOC_S_SELECTION, SetSelection(*static_cast<v4l2_selection*>(argument)))
        FAKE_IOCTL(VIDIOC_ENUM_FMT, EnumFmt(*static_cast<v4l2_fmtdesc*>(argument)))
        FAKE_IOCTL(VIDIOC_ENUM_FRAMESIZES, EnumFrameSizes(*static_cast<v4l2_frmsizeenum*>(argument)))
        FAKE_IOCTL(VIDIOC_ENUM_FRAMEINTERVALS, EnumFrameIntervals(*static_cast<v4l2_frmivalenum*>(argument)))
        FAKE_IOCTL(VIDIOC_G_PARM, GetParm(*static_cast<v4l2_streamparm*>(argument)))
        FAKE_IOCTL(VIDIOC_S_PARM, SetParm(*static_cast<v4l2_streamparm*>(argument)))
        FAKE_IOCTL(VIDIOC_G_FMT, GetFmt(*static_cast<v4l2_format*>(argument)))
        FAKE_IOCTL(VIDIOC_S_FMT, SetFmt(*static_cast<v4l2_format*>(argument)))
        FAKE_IOCTL(VIDIOC_TRY_FMT, TryFmt(*static_cast<v4l2_format*>(argument)))
        FAKE_IOCTL(VIDIOC_REQBUFS, ReqBufs(fd, *static_cast<v4l2_requestbuffers*>(argument)))
        FAKE_IOCTL(VIDIOC_QUERYBUF, QueryBuf(*static_cast<v4l2_buffer*>(argument)))
        FAKE_IOCTL(VIDIOC_QBUF, QBuf(fd, *static_cast<v4l2_buffer*>(argument)))
        FAKE_IOCTL(VIDIOC_DQBUF, DQBuf(fd, *static_cast<v4l2_buffer*>(argument)))
        FAKE_IOCTL(VIDIOC_STREAMON, StreamOn(fd, *static_cast<int*>(argument)))
        FAKE_IOCTL(VIDIOC_STREAMOFF, StreamOff(fd, *static_cast<int*>(argument)))
    default:
        // Requests the fake does not know are logged as "unknown" and answer ENOTTY, the kernel's
        // answer for an unsupported ioctl.
        callLog_.emplace_back("unknown");
        return Dead(fd) ? ENODEV : ENOTTY;
    }
#undef FAKE_IOCTL
}

int FakeDevice::QueryCap(v4l2_capability& cap) {
    cap = {};
    CopyName(cap.driver, description_.driver);
    CopyName(cap.card, description_.card);
    CopyName(cap.bus_info, description_.busInfo);
    cap.version = (6u << 16u) | (1u << 8u);  // 6.1.0
    // The DEVICE_CAPS bit tells the caller that device_caps holds this node's own capabilities.
    cap.capabilities = description_.capabilities | V4L2_CAP_DEVICE_CAPS;
    cap.device_caps = description_.capabilities;
    return 0;
}

int FakeDevice::EnumInput(v4l2_input& input) {
    // The index is read before the struct is zeroed and written back after. An input with any
    // standard advertises the standard capability.
    if (input.index >= description_.inputs.size()) return EINVAL;
    const FakeInput& fake = description_.inputs[input.index];
    const std::uint32_t index = input.index;
    input = {};
    input.index = index;
    CopyName(input.name, fake.name);
    input.type = fake.type;
    input.std = fake.standards;
    input.capabilities = fake.standards ? V4L2_IN_CAP_STD : 0;
    return 0;
}

int FakeDevice::GetInput(int& index) {
    index = static_cast<int>(input_);
    return 0;
}

int FakeDevice::SetInput(int index) {
    // An index out of range is refused. Choosing the current input succeeds even while buffers
    // exist, but any other input is refused then, and a real switch refits the format.
    if (index < 0 || static_cast<std::size_t>(index) >= description_.inputs.size()) return EINVAL;
    if (static_cast<std::uint32_t>(index) == input_) return 0;
    if (Busy()) return EBUSY;
    input_ = static_cast<std::uint32_t>(index);
    ResetFormatForInput();
    return 0;
}

int FakeDevice::EnumStd(v4l2_standard& standard) {
    // An input without standards answers ENODATA, which is how the kernel marks inputs that have
    // no standard.
    if (input_ >= description_.inputs.size() || description_.inputs[input_].standards == 0) return ENODATA;
    const NamedStandard* named = NthStandard(description_.inputs[input_].standards, standard.index);
    if (named == nullptr) return EINVAL;
    const std::uint32_t index = standard.index;
    standard = {};
    standard.index = index;
    standard.id = named->id;
    CopyName(standard.name, named->name);
    // 525-line standards report 1001/30000 s per frame and 525 lines; all others report 1/25 s and
    // 625 lines.
    standard.frameperiod = Is525Lines(named->id) ? v4l2_fract{1001, 30000} : v4l2_fract{1, 25};
    standard.framelines = Is525Lines(named->id) ? 525 : 625;
    return 0;
}

int FakeDevice::GetStd(v4l2_std_id& id) {
    if (input_ >= description_.inputs.size() || description_.inputs[input_].standards == 0) return ENODATA;
    id = inputStates_[input_].standard;
    return 0;
}

int FakeDevice::SetStd(v4l2_std_id id) {
    if (input_ >= description_.inputs.size() || description_.inputs[input_].standards == 0) return ENODATA;
    // The requested mask is narrowed to the bits this input supports. For example, asking for all
    // of PAL on an input that supports only PAL-B stores PAL-B. Nothing in common gives EINVAL.
    const v4l2_std_id supported = id & description_.inputs[input_].standards;
    if (supported == 0) return EINVAL;
    // The standard already set is accepted even while buffers exist. A real change resets the crop
    // to the new full frame and refits the format, so PAL and NTSC differ in height.
    if (supported == inputStates_[input_].standard) return 0;
    if (Busy()) return EBUSY;
    inputStates_[input_].standard = supported;
    inputStates_[input_].crop = CropBounds(input_);
    ResetFormatForInput();
    return 0;
}

int FakeDevice::QueryCtrl(v4l2_queryctrl& query) {
    const FakeControl* control = nullptr;
    // With the NEXT flag set, the answer is the control with the smallest id above the given id,
    // with the flags removed, whatever order the description lists them in. For example, the NEXT
    // flag alone yields the lowest id.
    if (query.id & V4L2_CTRL_FLAG_NEXT_CTRL) {
        const std::uint32_t after = query.id & ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);
        for (const auto& candidate : description_.controls) {
            if (candidate.id > after && (control == nullptr || candidate.id < control->id)) control = &candidate;
        }
    } else {
        control = FindControl(query.id);
    }
    if (control == nullptr) return EINVAL;
    query = {};
    query.id = control->id;
    // Every fake control is reported as an integer control.
    query.type = V4L2_CTRL_TYPE_INTEGER;
    CopyName(query.name, control->name);
    query.minimum = control->minimum;
    query.maximum = control->maximum;
    query.step = control->step;
    query.default_value = control->defaultValue;
    return 0;
}

int FakeDevice::GetCtrl(v4l2_control& control) {
    if (FindControl(control.id) == nullptr) return EINVAL;
    // at() always finds the id here, because the constructor and Replug store a value for every
    // described control.
    control.value = controlValues_.at(control.id);
    return 0;
}

int FakeDevice::SetCtrl(v4l2_control& control) {
    const FakeControl* fake = FindControl(control.id);
    if (fake == nullptr) return EINVAL;
    // The settled value is written back into the caller's struct as well as stored, so the caller
    // sees what was actually kept.
    control.value = Settled(*fake, control.value);
    controlValues_[control.id] = control.value;
    return 0;
}

int FakeDevice::GetSelection(v4l2_selection& selection) {
    // Cropping exists only when the description says so; otherwise the selection calls are
    // reported as unsupported.
    if (!description_.crop) return ENOTTY;
    if (!CaptureType(selection.type)) return EINVAL;
    if (input_ >= description_.inputs.size() || description_.inputs[input_].standards == 0) return ENODATA;
    switch (selection.target) {
    case V4L2_SEL_TGT_CROP: selection.r = inputStates_[input_].crop; return 0;
    case V4L2_SEL_TGT_CROP_BOUNDS:
    // Bounds and default are both the full frame of the current standard; only the crop target
    // holds the rectangle set last.
    case V4L2_SEL_TGT_CROP_DEFAULT: selection.r = CropBounds(input_); return 0;
    default: return EINVAL;
    }
}

int FakeDevice::SetSelection(v4l2_selection& selection) {
    if (!description_.crop) return ENOTTY;
    if (!CaptureType(selection.type)) return EINVAL;
    if (input_ >= description_.inputs.size() || description_.inputs[input_].standards == 0) return ENODATA;
    // Only the crop rectangle can be set. Unlike the format, it may change while buffers exist,
    // and the clamped rectangle is written back to the caller.
    if (selection.target != V4L2_SEL_TGT_CROP) return EINVAL;
    selection.r = ClampedInto(selection.r, CropBounds(input_));
    inputStates_[input_].crop = selection.r;
    return 0;
}

int FakeDevice::EnumFmt(v4l2_fmtdesc& description) {
    if (!CaptureType(description.type)) return EINVAL;
    if (description.index >= description_.formats.size()) return EINVAL;
    const std::uint32_t index = description.index;
    description = {};
    description.index = index;
    // Always reports the single-plane type; DispatchMultiplanar puts the caller's type back.
    description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    description.pixelformat = description_.formats[index];
    CopyName(description.description, FormatName(description.pixelformat));
    return 0;
}

int FakeDevice::EnumFrameSizes(v4l2_frmsizeenum& size) {
    const auto& formats = description_.formats;
    // The checks run in order: an unoffered pixel format, then a missing input, then an unlisted
    // input answering ENOTTY.
    if (std::find(formats.begin(), formats.end(), size.pixel_format) == formats.end()) return EINVAL;
    if (input_ >= description_.inputs.size()) return EINVAL;
    const FakeInput& input = description_.inputs[input_];
    if (input.unlisted) return ENOTTY;
    // An endless input answers its first size (640x480 when it lists none) at every index, so a
    // caller walking the indexes never reaches an end on its own.
    if (input.endless) {
        const FakeFrameSize first = input.frameSizes.empty() ? FakeFrameSize{640, 480} : input.frameSizes.front();
        size.type = V4L2_FRMSIZE_TYPE_DISCRETE;
        size.discrete = {first.width, first.height};
        return 0;
    }
    // A range input answers one stepwise or continuous entry at index 0 and nothing after it.
    if (input.range) {
        if (size.index > 0) return EINVAL;
        size.type = input.range->type;
        size.stepwise = input.range->sizes;
        return 0;
    }
    std::vector<FakeFrameSize> sizes = input.frameSizes;
    // With modes, only sizes paired with the asked pixel format are listed, so the count can
    // differ from one format to another.
    if (!input.modes.empty()) {
        sizes.clear();
        for (const FakeMode& mode : input.modes)
            if (mode.pixelformat == size.pixel_format) sizes.push_back(mode.size);
    }
    if (size.index >= sizes.size()) return EINVAL;
    size.type = V4L2_FRMSIZE_TYPE_DISCRETE;
    size.discrete = {sizes[size.index].width, sizes[size.index].height};
    return 0;
}

int FakeDevice::EnumFrameIntervals(v4l2_frmivalenum& interval) {
    const auto& formats = description_.formats;
    if (std::find(formats.begin(), formats.end(), interval.pixel_format) == formats.end()) return EINVAL;
    if (input_ >= description_.inputs.size()) return EINVAL;
    const FakeInput& input = description_.inputs[input_];
    if (input.unlisted) return ENOTTY;
    // An endless input answers 1/30 at every index.
    if (input.endless) {
        interval.type = V4L2_FRMIVAL_TYPE_DISCRETE;
        interval.discrete = {1, 30};
        return 0;
    }
    if (input.range) {
        if (interval.index > 0) return EINVAL;
        interval.type = input.range->intervalType;
        interval.stepwise = input.range->intervals;
        return 0;
    }
    const FakeFrameSize* found = nullptr;
    auto same = [&](const FakeFrameSize& s) { return s.width == interval.width && s.height == interval.height; };
    // When more than one entry matches the asked size, the last one wins.
    for (const FakeMode& mode : input.modes)
        if (mode.pixelformat == interval.pixel_format && same(mode.size)) found = &mode.size;
    if (input.modes.empty())
        for (const FakeFrameSize& size : input.frameSizes)
            if (same(size)) found = &size;
    if (!found || interval.index >= found->intervals.size()) return EINVAL;
    interval.type = V4L2_FRMIVAL_TYPE_DISCRETE;
    interval.discrete = found->intervals[interval.index];
    return 0;
}

namespace {

// Frames per second from a time-per-frame fraction; for example 1001/30000 gives about 29.97. A
// zero numerator gives 0, which the callers treat as unset.
double RateOf(const v4l2_fract& interval) {
    return interval.numerator == 0 ? 0.0 : static_cast<double>(interval.denominator) / interval.numerator;
}

}  // namespace

int FakeDevice::GetParm(v4l2_streamparm& parm) {
    if (!CaptureType(parm.type)) return EINVAL;
    // When the current format's size offers no intervals, the frame rate calls are reported as
    // unsupported.
    if (IntervalsNow().empty()) return ENOTTY;
    parm.parm.capture = {};
    parm.parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
    parm.parm.capture.timeperframe = interval_;
    return 0;
}

// Takes the offered interval nearest the one asked (within a range, the
// one asked held in it), as uvcvideo does; refused while streaming.
int FakeDevice::SetParm(v4l2_streamparm& parm) {
    if (!CaptureType(parm.type)) return EINVAL;
    const std::vector<v4l2_fract> offered = IntervalsNow();
    if (offered.empty()) return ENOTTY;
    if (streaming_) return EBUSY;
    const double asked = RateOf(parm.parm.capture.timeperframe);
    const FakeInput& input = description_.inputs[input_];
    // For a stepwise or continuous range, a rate faster than the fastest takes the shortest
    // interval, a rate slower than the slowest takes the longest, and any rate between them is
    // kept exactly as asked.
    if (input.range && input.range->intervalType != V4L2_FRMIVAL_TYPE_DISCRETE && asked > 0) {
        const double fastest = RateOf(input.range->intervals.min), slowest = RateOf(input.range->intervals.max);
        interval_ = asked > fastest ? input.range->intervals.min
                    : asked < slowest ? input.range->intervals.max
                                      : parm.parm.capture.timeperframe;
    } else if (asked > 0) {
        // For discrete intervals the one with the nearest rate wins, and the first of a tie is
        // kept. An asked rate of 0 leaves the current interval as it is.
        interval_ = *std::min_element(offered.begin(), offered.end(), [&](const auto& a, const auto& b) {
            return std::abs(RateOf(a) - asked) < std::abs(RateOf(b) - asked);
        });
    }
    // Answers through GetParm, so the caller's struct shows the interval that was chosen, not the
    // one asked.
    return GetParm(parm);
}

int FakeDevice::GetFmt(v4l2_format& format) {
    if (!CaptureType(format.type)) return EINVAL;
    format.fmt.pix = format_;
    return 0;
}

int FakeDevice::SetFmt(v4l2_format& format) {
    if (!CaptureType(format.type)) return EINVAL;
    // The format is refused while buffers exist. Once set, the frame rate resets to the first
    // interval the new size offers, or to 0/0 when it offers none.
    if (Busy()) return EBUSY;
    format_ = Fitted(format.fmt.pix.pixelformat, format.fmt.pix.width, format.fmt.pix.height);
    format.fmt.pix = format_;
    const std::vector<v4l2_fract> intervals = IntervalsNow();
    interval_ = intervals.empty() ? v4l2_fract{} : intervals.front();
    return 0;
}

int FakeDevice::TryFmt(v4l2_format& format) {
    if (!CaptureType(format.type)) return EINVAL;
    // Fits the format as SetFmt would, but stores nothing, so it also works while buffers exist.
    format.fmt.pix = Fitted(format.fmt.pix.pixelformat, format.fmt.pix.width, format.fmt.pix.height);
    return 0;
}

int FakeDevice::ReqBufs(int fd, v4l2_requestbuffers& request) {
    if (!CaptureType(request.type)) return EINVAL;
    if (request.memory != V4L2_MEMORY_MMAP) return EINVAL;
    // Refused while another descriptor owns the queue, while streaming, or once read emulation has
    // started. Any existing buffers are freed before the new request is handled.
    if (OtherOwner(fd) || streaming_ || readEmulation_ != -1) return EBUSY;
    ReleaseBuffers();
    request.capabilities = V4L2_BUF_CAP_SUPPORTS_MMAP;
    // A count of 0 only frees the buffers. If the device supports read() and some descriptor is
    // waiting in Poll, the lowest such descriptor starts read emulation.
    if (request.count == 0) {
        if ((description_.capabilities & V4L2_CAP_READWRITE) && !waitingReaders_.empty())
            readEmulation_ = *waitingReaders_.begin();
        return 0;
    }
    request.count = std::clamp(request.count, kMinBuffers, kMaxBuffers);
    // Each buffer holds sizeimage bytes, and its offset is spaced by whole pages. For example,
    // 720x480 YUYV takes 691,200 bytes, which is 169 pages, so the offsets are 0, 692,224 and so
    // on.
    const std::uint32_t pages = (format_.sizeimage + kPageSize - 1) / kPageSize;
    for (std::uint32_t i = 0; i < request.count; ++i) {
        Buffer buffer;
        buffer.memory = std::make_shared<std::vector<std::uint8_t>>(format_.sizeimage);
        buffer.offset = i * pages * kPageSize;
        buffers_.push_back(std::move(buffer));
    }
    // The descriptor that allocated the buffers owns the queue; the other descriptors get EBUSY
    // from QBUF, DQBUF and the stream calls until it frees them or closes.
    owner_ = fd;
    return 0;
}

int FakeDevice::QueryBuf(v4l2_buffer& buffer) {
    if (!CaptureType(buffer.type)) return EINVAL;
    // Any descriptor may ask about a buffer; only the index is checked.
    if (buffer.index >= buffers_.size()) return EINVAL;
    FillBufferInfo(buffer.index, buffer);
    return 0;
}

int FakeDevice::QBuf(int fd, v4l2_buffer& buffer) {
    if (!CaptureType(buffer.type)) return EINVAL;
    if (OtherOwner(fd)) return EBUSY;
    if (buffer.memory != V4L2_MEMORY_MMAP || buffer.index >= buffers_.size()) return EINVAL;
    // Queueing a buffer that is already queued is refused. Buffers are dequeued in the order they
    // were queued.
    if (buffers_[buffer.index].queued) return EINVAL;
    buffers_[buffer.index].queued = true;
    queueOrder_.push_back(buffer.index);
    FillBufferInfo(buffer.index, buffer);
    return 0;
}

int FakeDevice::DQBuf(int fd, v4l2_buffer& buffer) {
    if (!CaptureType(buffer.type)) return EINVAL;
    if (OtherOwner(fd)) return EBUSY;
    if (!streaming_) return EINVAL;
    // Never blocks: with no frame ready (stopped frames, nothing queued) the call answers EAGAIN
    // at once.
    if (!Ready(fd)) return EAGAIN;
    const std::uint32_t index = queueOrder_.front();
    queueOrder_.erase(queueOrder_.begin());
    Buffer& done = buffers_[index];
    done.queued = false;
    const FakeFrame frame{format_.pixelformat, format_.width, format_.height, format_.bytesperline, sequence_, input_};
    std::size_t used = format_.sizeimage;
    // The frame is drawn at dequeue time, either by the description's producer, which also returns
    // the bytes used, or as colour bars, which report the full sizeimage.
    if (description_.producer)
        used = description_.producer(frame, done.memory->data(), done.memory->size());
    else
        FillColourBars(frame, done.memory->data(), done.memory->size());
    FillBufferInfo(index, buffer);
    buffer.flags |= V4L2_BUF_FLAG_DONE;
    buffer.bytesused = static_cast<std::uint32_t>(used);
    buffer.sequence = sequence_;
    // Timestamps are spaced by the standard's frame period: 33,367 µs (1001/30000 s rounded) for
    // 525 lines, 40,000 µs otherwise. For example, sequence 30 under NTSC is 1,001,010 µs, giving
    // {1, 1010}.
    const std::uint64_t periodUs = Is525Lines(InputStandard(input_)) ? 33367 : 40000;
    const std::uint64_t atUs = std::uint64_t{sequence_} * periodUs;
    buffer.timestamp = {static_cast<time_t>(atUs / 1000000), static_cast<suseconds_t>(atUs % 1000000)};
    ++sequence_;
    // A tamper applies to this one dequeued buffer and is then cleared.
    if (tamper_) {
        if (tamper_->bytesused) buffer.bytesused = *tamper_->bytesused;
        if (tamper_->index) buffer.index = *tamper_->index;
        buffer.flags |= tamper_->addFlags;
        tamper_.reset();
    }
    return 0;
}

int FakeDevice::StreamOn(int fd, const int& type) {
    if (!CaptureType(type)) return EINVAL;
    if (OtherOwner(fd)) return EBUSY;
    // Streaming needs buffers. The sequence restarts only when streaming was off, so a repeated
    // STREAMON keeps the numbering going.
    if (buffers_.empty()) return EINVAL;
    if (!streaming_) sequence_ = 0;
    streaming_ = true;
    return 0;
}

int FakeDevice::StreamOff(int fd, const int& type) {
    if (!CaptureType(type)) return EINVAL;
    if (OtherOwner(fd)) return EBUSY;
    // Every buffer is unqueued, but the buffers stay allocated, so Busy stays true until REQBUFS
    // with 0 or the owner's close.
    streaming_ = false;
    for (auto& buffer : buffers_) buffer.queued = false;
    queueOrder_.clear();
    return 0;
}

void* FakeDevice::Mmap(std::size_t length, int protection, int flags, int fd, off_t offset) {
    (void)protection;
    std::lock_guard lock(mutex_);
    if (openFlags_.count(fd) == 0) return Fail(EBADF), MAP_FAILED;
    if (Dead(fd)) return Fail(ENODEV), MAP_FAILED;
    // Only shared mappings are accepted, and MAP_FIXED is not.
    if ((flags & MAP_FIXED) || !(flags & MAP_SHARED)) return Fail(EINVAL), MAP_FAILED;
    const auto buffer = std::find_if(buffers_.begin(), buffers_.end(),
                                     [&](const Buffer& b) { return off_t{b.offset} == offset; });
    // The offset must match a buffer's exactly, and the length must be between 1 and the buffer's
    // size.
    if (buffer == buffers_.end() || length == 0 || length > buffer->memory->size()) return Fail(EINVAL), MAP_FAILED;
    // Hands out the buffer's own memory, so the frames DQBuf writes are visible through the
    // mapping. The mapping keeps a share of that memory, so it survives ReleaseBuffers.
    void* address = buffer->memory->data();
    mappings_.emplace(address, Mapping{buffer->memory, length});
    return address;
}

int FakeDevice::Munmap(void* address, std::size_t length) {
    std::lock_guard lock(mutex_);
    // A mapping is removed only when both the address and the length match. Each call removes one
    // record, so a buffer mapped twice needs two unmaps.
    auto [first, last] = mappings_.equal_range(address);
    for (auto mapping = first; mapping != last; ++mapping) {
        if (mapping->second.length == length) {
            mappings_.erase(mapping);
            return 0;
        }
    }
    return Fail(EINVAL);
}

int FakeDevice::Poll(pollfd* fds, nfds_t count, int timeoutMs) {
    std::unique_lock lock(mutex_);
    const auto answer = [&] {
        int ready = 0;
        for (nfds_t i = 0; i < count; ++i) {
            fds[i].revents = PollEvents(fds[i]);
            if (fds[i].revents != 0) ++ready;
        }
        return ready;
    };
    // Answers at once when any descriptor is ready, or when the timeout is 0.
    if (const int ready = answer(); ready != 0 || timeoutMs == 0) return ready;
    // Waiting for frames: readers while the wait lasts.
    std::vector<std::multiset<int>::iterator> readers;
    // Descriptors polling for input are registered as waiting readers while the lock is dropped;
    // ReqBufs with count 0 reads this set to start read emulation.
    for (nfds_t i = 0; i < count; ++i)
        if (fds[i].events & POLLIN) readers.push_back(waitingReaders_.insert(fds[i].fd));
    lock.unlock();
    // Sleeps at most 2 ms, and for a negative timeout as well, then answers once more, so the full
    // timeout is never waited out here.
    const int waitMs = timeoutMs < 0 ? kLongestPollMs : std::min(timeoutMs, kLongestPollMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    lock.lock();
    for (auto reader : readers) waitingReaders_.erase(reader);
    return answer();
}

void FakeDevice::Disconnect() {
    std::lock_guard lock(mutex_);
    // New opens fail with ENODEV and every descriptor open now is marked dead. Buffers and
    // mappings stay as they were.
    disconnected_ = true;
    streaming_ = false;
    for (const auto& [fd, flags] : openFlags_) deadFds_.insert(fd);
}

void FakeDevice::Replug() {
    std::lock_guard lock(mutex_);
    // Puts input, standards, crops, controls and format back to how the constructor set them.
    // Descriptors marked dead stay dead; only Close clears them.
    disconnected_ = false;
    ReleaseBuffers();
    input_ = 0;
    for (std::uint32_t i = 0; i < inputStates_.size(); ++i)
        inputStates_[i] = {InitialStandard(description_.inputs[i].standards), CropBounds(i)};
    for (const auto& control : description_.controls) controlValues_[control.id] = control.defaultValue;
    ResetFormatForInput();
}

// Either the whole device is unplugged, or this descriptor was open across a disconnect.
bool FakeDevice::Dead(int fd) const { return disconnected_ || deadFds_.contains(fd); }

void FakeDevice::StopFrames(bool stopped) {
    std::lock_guard lock(mutex_);
    // While frames are stopped, Ready is false, so DQBuf answers EAGAIN and Poll reports no events
    // even while streaming.
    framesStopped_ = stopped;
}

void FakeDevice::TamperNextBuffer(const BufferTamper& tamper) {
    std::lock_guard lock(mutex_);
    // Applies to the next successful DQBuf only; a second call before then replaces the pending
    // tamper.
    tamper_ = tamper;
}

std::vector<std::string> FakeDevice::CallLog() const {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so the caller can read it while other threads keep
    // issuing calls.
    return callLog_;
}

void FakeDevice::ClearCallLog() {
    std::lock_guard lock(mutex_);
    callLog_.clear();
}

bool FakeDevice::Streaming() const {
    std::lock_guard lock(mutex_);
    return streaming_;
}

std::size_t FakeDevice::OpenDescriptors() const {
    std::lock_guard lock(mutex_);
    return openFlags_.size();
}

std::size_t FakeDevice::Mappings() const {
    std::lock_guard lock(mutex_);
    return mappings_.size();
}

std::uint32_t FakeDevice::CurrentInput() const {
    std::lock_guard lock(mutex_);
    return input_;
}

// The locking form of InputStandard, for callers outside the device.
v4l2_std_id FakeDevice::StandardOf(std::uint32_t input) const {
    std::lock_guard lock(mutex_);
    return InputStandard(input);
}

// Takes no lock, so code that already holds the mutex can use it. An input out of range gives 0.
v4l2_std_id FakeDevice::InputStandard(std::uint32_t input) const {
    return input < inputStates_.size() ? inputStates_[input].standard : 0;
}

v4l2_rect FakeDevice::CropOf(std::uint32_t input) const {
    std::lock_guard lock(mutex_);
    return input < inputStates_.size() ? inputStates_[input].crop : v4l2_rect{};
}

std::optional<std::int32_t> FakeDevice::ControlValue(std::uint32_t id) const {
    std::lock_guard lock(mutex_);
    const auto value = controlValues_.find(id);
    if (value == controlValues_.end()) return std::nullopt;
    return value->second;
}

v4l2_fract FakeDevice::FrameInterval() const {
    std::lock_guard lock(mutex_);
    return interval_;
}

v4l2_pix_format FakeDevice::Format() const {
    std::lock_guard lock(mutex_);
    return format_;
}

// An output or metadata node refuses the capture type everywhere.
bool FakeDevice::CaptureType(std::uint32_t type) const {
    // On a multi-plane device this sees the single-plane type, because DispatchMultiplanar has
    // already translated the request.
    return type == V4L2_BUF_TYPE_VIDEO_CAPTURE &&
           (description_.capabilities & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)) != 0;
}

// The kernel refuses input, standard and format changes while buffers are
// allocated, streaming or not.
bool FakeDevice::Busy() const { return !buffers_.empty(); }

// With no owner, any descriptor may use the queue.
bool FakeDevice::OtherOwner(int fd) const { return owner_ != -1 && owner_ != fd; }

bool FakeDevice::ReadEmulationStarted() const {
    std::lock_guard lock(mutex_);
    return readEmulation_ != -1;
}

bool FakeDevice::Ready(int fd) const {
    // A frame is ready only while streaming, with frames not stopped, at least one buffer queued,
    // and the asking descriptor allowed to use the queue.
    return streaming_ && !framesStopped_ && !queueOrder_.empty() && !OtherOwner(fd);
}

short FakeDevice::PollEvents(const pollfd& entry) const {
    // The checks run in order: an unknown descriptor, then a dead one (error and hang-up), then
    // not streaming or not the owner (error), then the asked input bits once a frame is ready.
    if (openFlags_.count(entry.fd) == 0) return POLLNVAL;
    if (Dead(entry.fd)) return POLLERR | POLLHUP;
    if (!streaming_ || OtherOwner(entry.fd)) return POLLERR;
    return Ready(entry.fd) ? static_cast<short>(entry.events & (POLLIN | POLLRDNORM)) : 0;
}

const FakeControl* FakeDevice::FindControl(std::uint32_t id) const {
    for (const auto& control : description_.controls) {
        // The first control with a matching id wins, so a duplicate id in the description is never
        // reached.
        if (control.id == id) return &control;
    }
    return nullptr;
}

v4l2_rect FakeDevice::CropBounds(std::uint32_t input) const {
    // Always 720 wide, and 480 tall for 525-line standards or 576 otherwise; an input with no
    // standard gets 576.
    return {0, 0, 720, Is525Lines(InputStandard(input)) ? 480u : 576u};
}

std::vector<FakeFrameSize> FakeDevice::SizesOf(std::uint32_t input) const {
    if (input >= description_.inputs.size()) return {};
    const FakeInput& fake = description_.inputs[input];
    // An input's own size list is used when it has one, or when it has no standard (and may then
    // be empty). An analog input without a list offers its standard's full frame, for example
    // 720x576 for PAL.
    if (!fake.frameSizes.empty() || fake.standards == 0) return fake.frameSizes;
    const v4l2_rect bounds = CropBounds(input);
    return {{bounds.width, bounds.height}};
}

std::vector<FakeFrameSize> FakeDevice::SizesFor(std::uint32_t pixelformat, std::uint32_t width,
                                                std::uint32_t height) const {
    if (input_ >= description_.inputs.size()) return {};
    const FakeInput& input = description_.inputs[input_];
    if (input.range) {
        const v4l2_frmsize_stepwise& r = input.range->sizes;
        // Clamps into the range, with max(least, most) keeping the clamp valid when the range is
        // inverted, then snaps down to a step counted from the least value. For example, min 160,
        // max 1280 and step 16 turn 1000 into 160 + 52 * 16 = 992.
        auto held = [](std::uint32_t value, std::uint32_t least, std::uint32_t most, std::uint32_t step) {
            value = std::clamp(value, least, std::max(least, most));
            return step > 1 ? least + (value - least) / step * step : value;
        };
        return {{held(width, r.min_width, r.max_width, r.step_width),
                 held(height, r.min_height, r.max_height, r.step_height)}};
    }
    // With modes, only the sizes of the given pixel format count, so the list can be empty.
    if (input.modes.empty()) return SizesOf(input_);
    std::vector<FakeFrameSize> sizes;
    for (const FakeMode& mode : input.modes)
        if (mode.pixelformat == pixelformat) sizes.push_back(mode.size);
    return sizes;
}

std::vector<v4l2_fract> FakeDevice::IntervalsNow() const {
    if (input_ >= description_.inputs.size()) return {};
    const FakeInput& input = description_.inputs[input_];
    if (input.range) {
        // A range whose shortest interval has a zero numerator offers no intervals; otherwise only
        // its two ends are offered.
        if (input.range->intervals.min.numerator == 0) return {};
        return {input.range->intervals.min, input.range->intervals.max};
    }
    // The intervals belong to the offered size that matches the current format exactly; with no
    // such size, none are offered.
    for (const FakeFrameSize& size : SizesFor(format_.pixelformat, format_.width, format_.height))
        if (size.width == format_.width && size.height == format_.height) return size.intervals;
    return {};
}

// What TRY_FMT answers: an unoffered pixel format replaced by the first
// offered one (with modes, the first mode's), the size snapped to the nearest
// offered.
v4l2_pix_format FakeDevice::Fitted(std::uint32_t pixelformat, std::uint32_t width, std::uint32_t height) const {
    const auto& formats = description_.formats;
    if (!formats.empty() && std::find(formats.begin(), formats.end(), pixelformat) == formats.end()) {
        pixelformat = formats.front();
    }
    const FakeInput* input = input_ < description_.inputs.size() ? &description_.inputs[input_] : nullptr;
    // With modes, a pixel format that no mode uses is replaced by the first mode's format.
    if (input && !input->modes.empty() &&
        std::none_of(input->modes.begin(), input->modes.end(),
                     [&](const FakeMode& mode) { return mode.pixelformat == pixelformat; }))
        pixelformat = input->modes.front().pixelformat;
    const auto sizes = SizesFor(pixelformat, width, height);
    // The nearest offered size wins. When nothing is offered, the asked size is kept as it is.
    if (!sizes.empty()) {
        const auto nearest = std::min_element(sizes.begin(), sizes.end(), [&](const auto& a, const auto& b) {
            return Distance(a, width, height) < Distance(b, width, height);
        });
        width = nearest->width;
        height = nearest->height;
    }
    const bool analog = input && input->standards != 0;
    v4l2_pix_format format{};
    format.pixelformat = pixelformat;
    format.width = width;
    format.height = height;
    // Inputs with a standard are interlaced with SMPTE 170M colour, others progressive sRGB. An
    // input's own colourspace, encoding and quantization override these.
    format.field = analog ? V4L2_FIELD_INTERLACED : V4L2_FIELD_NONE;
    // Rows carry no padding: the stride is width times bytes per pixel, capped at the uint32
    // maximum.
    format.bytesperline = Saturated(std::uint64_t{width} * BytesPerPixel(pixelformat));
    format.sizeimage = Saturated(ImageSize(pixelformat, format.bytesperline, width, height));
    format.colorspace = analog ? V4L2_COLORSPACE_SMPTE170M : V4L2_COLORSPACE_SRGB;
    if (input && input->colorspace != 0) format.colorspace = input->colorspace;
    if (input) format.ycbcr_enc = input->ycbcrEncoding;
    if (input) format.quantization = input->quantization;
    format.priv = V4L2_PIX_FMT_PRIV_MAGIC;  // the extended fields hold something, as the kernel marks them
    return format;
}

// A new input or standard brings its own frame size (and rate); the pixel
// format stays, but on an input that offers it at no size.
void FakeDevice::ResetFormatForInput() {
    const FakeInput* input = input_ < description_.inputs.size() ? &description_.inputs[input_] : nullptr;
    std::uint32_t pixelformat = format_.pixelformat;
    FakeFrameSize first;
    // The first size is taken in order from the first mode (which also sets the pixel format),
    // then the range's minimum, then the first listed or standard size.
    if (input && !input->modes.empty()) {
        pixelformat = input->modes.front().pixelformat;
        first = input->modes.front().size;
    } else if (input && input->range) {
        first = {input->range->sizes.min_width, input->range->sizes.min_height};
    } else if (const auto sizes = SizesOf(input_); !sizes.empty()) {
        first = sizes.front();
    }
    format_ = Fitted(pixelformat, first.width, first.height);
    const std::vector<v4l2_fract> intervals = IntervalsNow();
    // The frame rate resets to the first interval offered at the new size, or to 0/0 when there is
    // none.
    interval_ = intervals.empty() ? v4l2_fract{} : intervals.front();
}

void FakeDevice::FillBufferInfo(std::uint32_t index, v4l2_buffer& buffer) const {
    const Buffer& fake = buffers_[index];
    // A buffer counts as mapped while any live mapping shares its memory.
    const bool mapped = std::any_of(mappings_.begin(), mappings_.end(),
                                    [&](const auto& mapping) { return mapping.second.memory == fake.memory; });
    // The caller's struct is rewritten whole. Callers such as DQBuf add their own flags and counts
    // after this call.
    buffer = {};
    buffer.index = index;
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    buffer.length = static_cast<std::uint32_t>(fake.memory->size());
    buffer.m.offset = fake.offset;
    buffer.field = format_.field;
    buffer.flags = V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC | (fake.queued ? V4L2_BUF_FLAG_QUEUED : 0u) |
                   (mapped ? V4L2_BUF_FLAG_MAPPED : 0u);
}

// The queue is given up: by REQBUFS, by its owner's close. Mapped memory
// stays valid until unmapped, as the kernel keeps it.
void FakeDevice::ReleaseBuffers() {
    buffers_.clear();
    queueOrder_.clear();
    owner_ = -1;
    // Freeing the queue also stops streaming, while the mappings are left untouched.
    streaming_ = false;
}

}  // namespace kivo::test
