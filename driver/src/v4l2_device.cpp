// SPDX-License-Identifier: MIT
#include "v4l2_device.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kivo {
namespace {

// Lists end where the device says so; these bound a device that never does.
constexpr std::uint32_t kMaxInputs = 32;
constexpr std::uint32_t kMaxFormats = 128;
// StartStreaming clamps both its request and the device's answer to this bound, and it also
// refuses fewer than two mapped buffers, so a stream always runs on two to four buffers.
constexpr std::uint32_t kMaxBuffers = 4;
// A buffer larger than any frame the frame path takes is not mapped.
constexpr std::size_t kMaxBufferBytes = std::size_t{4} * kMaxFrameSide * kMaxFrameSide;

// A fixed-size text field of the kernel's, up to its first NUL.
template <std::size_t N>
std::string Text(const std::uint8_t (&field)[N]) {
    // The string reads up to the first NUL, or all N bytes when the kernel filled the field
    // without one, so an unterminated name never reads past the array.
    const auto* begin = reinterpret_cast<const char*>(field);
    return std::string(begin, std::find(begin, begin + N, '\0'));
}

}  // namespace

// Closing also stops any stream, unmaps its buffers and hands them back to the device.
V4l2Device::~V4l2Device() { Close(); }

// Every call returns 0 or a negative errno. A failing call that leaves errno at 0 reports -EIO, so
// a failure never reads as success, and an unopened device answers -EBADF.
int V4l2Device::Ioctl(unsigned long request, void* argument) {
    if (fd_ < 0) return -EBADF;
    return calls_.Ioctl(fd_, request, argument) == 0 ? 0 : -(errno ? errno : EIO);
}

int V4l2Device::Open(const std::string& path) {
    // Any node already open is closed first, with its stream and buffers, so calling Open again on
    // the same object starts clean.
    Close();
    fd_ = calls_.Open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return -(errno ? errno : EIO);
    v4l2_capability caps{};
    int result = Ioctl(VIDIOC_QUERYCAP, &caps);
    // When the driver sets V4L2_CAP_DEVICE_CAPS, capabilities covers every node of the device and
    // device_caps this node alone, so the test below uses the node's own flags.
    std::uint32_t node = caps.capabilities & V4L2_CAP_DEVICE_CAPS ? caps.device_caps : caps.capabilities;
    // Frames come only by mmap streaming, so a capture node without V4L2_CAP_STREAMING is refused
    // like a node that does not capture.
    if (result == 0 && (!(node & V4L2_CAP_VIDEO_CAPTURE) || !(node & V4L2_CAP_STREAMING))) result = -ENODEV;
    // A node that does not answer QUERYCAP as V4L2 does is reported as -ENODEV, the value the
    // board's Open documents.
    if (result == -ENOTTY || result == -EINVAL) result = -ENODEV;  // not a V4L2 node
    if (result < 0) {
        // After any failure fd_ is back at -1, so later calls answer -EBADF and card_ and busInfo_
        // keep their old values.
        Close();
        return result;
    }
    card_ = Text(caps.card);
    busInfo_ = Text(caps.bus_info);
    return 0;
}

void V4l2Device::Close() {
    // Nothing happens when no node is open, so the destructor may run after a failed Open.
    if (fd_ < 0) return;
    // The stream stops before the descriptor closes because StopStreaming still issues ioctls on
    // fd_.
    StopStreaming();
    calls_.Close(fd_);
    fd_ = -1;
}

std::vector<DeviceInput> V4l2Device::Inputs() {
    std::vector<DeviceInput> inputs;
    // The list ends at the first index the device refuses or at kMaxInputs, so a refused index in
    // the middle also ends it.
    for (std::uint32_t i = 0; i < kMaxInputs; ++i) {
        v4l2_input input{};
        input.index = i;
        if (Ioctl(VIDIOC_ENUMINPUT, &input) != 0) break;
        inputs.push_back({i, Text(input.name), input.type, input.std});
    }
    return inputs;
}

int V4l2Device::InputStatus(std::uint32_t index, std::uint32_t& status) {
    v4l2_input input{};
    input.index = index;
    // Enumerating the single input is how the current status flags, such as a lost signal, are
    // read; status is left untouched when the call fails.
    int result = Ioctl(VIDIOC_ENUMINPUT, &input);
    if (result == 0) status = input.status;
    return result;
}

int V4l2Device::GetInput(std::uint32_t& index) {
    int value = 0;
    int result = Ioctl(VIDIOC_G_INPUT, &value);
    if (result == 0) index = static_cast<std::uint32_t>(value);
    return result;
}

int V4l2Device::SetInput(std::uint32_t index) {
    int value = static_cast<int>(index);
    return Ioctl(VIDIOC_S_INPUT, &value);
}

int V4l2Device::GetStandard(v4l2_std_id& standard) { return Ioctl(VIDIOC_G_STD, &standard); }

int V4l2Device::SetStandard(v4l2_std_id standard) { return Ioctl(VIDIOC_S_STD, &standard); }

std::optional<ControlInfo> V4l2Device::QueryControl(std::uint32_t id) {
    v4l2_queryctrl query{};
    query.id = id;
    // A driver that answers with a different id than the one asked for is treated as not having
    // the control.
    if (Ioctl(VIDIOC_QUERYCTRL, &query) != 0 || query.id != id) return std::nullopt;
    // A disabled control or one whose minimum exceeds its maximum counts as absent.
    if (query.flags & V4L2_CTRL_FLAG_DISABLED || query.minimum > query.maximum) return std::nullopt;
    if (query.type != V4L2_CTRL_TYPE_INTEGER) return std::nullopt;
    // A step of 0 from the driver is raised to 1.
    ControlInfo info{query.minimum, query.maximum, std::max(query.step, 1), query.default_value};
    // The default is forced into the range; for example, min 0, max 255 and default 300 give a
    // standard of 255.
    info.standard = std::clamp(info.standard, info.min, info.max);
    return info;
}

int V4l2Device::GetControl(std::uint32_t id, std::int32_t& value) {
    v4l2_control control{id, 0};
    int result = Ioctl(VIDIOC_G_CTRL, &control);
    if (result == 0) value = control.value;
    return result;
}

int V4l2Device::SetControl(std::uint32_t id, std::int32_t value) {
    v4l2_control control{id, value};
    return Ioctl(VIDIOC_S_CTRL, &control);
}

namespace {

// The rect is both sent and received. A get sends it too, and the driver overwrites it.
int Selection(V4l2Device& device, unsigned long request, std::uint32_t target, CropRect& rect) {
    v4l2_selection selection{};
    selection.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    selection.target = target;
    selection.r = {rect.left, rect.top, static_cast<std::uint32_t>(rect.width), static_cast<std::uint32_t>(rect.height)};
    int result = device.Ioctl(request, &selection);
    if (result != 0) return result;
    const v4l2_rect& r = selection.r;
    // An answer of zero size, a side above kMaxFrameSide, or an offset beyond plus or minus
    // kMaxFrameSide is rejected with -EPROTO, and rect keeps what the caller passed.
    if (r.width < 1 || r.height < 1 || r.width > kMaxFrameSide || r.height > kMaxFrameSide || r.left < -kMaxFrameSide ||
        r.left > kMaxFrameSide || r.top < -kMaxFrameSide || r.top > kMaxFrameSide)
        return -EPROTO;
    rect = {r.left, r.top, static_cast<std::int32_t>(r.width), static_cast<std::int32_t>(r.height)};
    return 0;
}

}  // namespace

int V4l2Device::CropBounds(CropRect& bounds) {
    return Selection(*this, VIDIOC_G_SELECTION, V4L2_SEL_TGT_CROP_BOUNDS, bounds);
}

int V4l2Device::GetCrop(CropRect& crop) { return Selection(*this, VIDIOC_G_SELECTION, V4L2_SEL_TGT_CROP, crop); }

int V4l2Device::SetCrop(CropRect& crop) { return Selection(*this, VIDIOC_S_SELECTION, V4L2_SEL_TGT_CROP, crop); }

std::vector<std::uint32_t> V4l2Device::Formats() {
    std::vector<std::uint32_t> formats;
    // Formats are enumerated like the inputs: the list stops at the first refused index or at
    // kMaxFormats.
    for (std::uint32_t i = 0; i < kMaxFormats; ++i) {
        v4l2_fmtdesc description{};
        description.index = i;
        description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Ioctl(VIDIOC_ENUM_FMT, &description) != 0) break;
        formats.push_back(description.pixelformat);
    }
    return formats;
}

namespace {

// The encoding and the quantization hold something only where `priv` says
// so (the kernel marks every answer); a value the frame path does not know
// it reads as the colorspace's default.
DeviceFormat FromKernel(const v4l2_pix_format& pix) {
    const bool extended = pix.priv == V4L2_PIX_FMT_PRIV_MAGIC;
    // Sizes are capped at kMaxFrameSide + 1, so an oversized kernel value stays above the bound
    // instead of wrapping negative when cast to int.
    return {pix.pixelformat,
            static_cast<int>(std::min<std::uint32_t>(pix.width, kMaxFrameSide + 1)),
            static_cast<int>(std::min<std::uint32_t>(pix.height, kMaxFrameSide + 1)),
            pix.bytesperline,
            pix.colorspace,
            extended ? pix.ycbcr_enc : 0u,
            extended ? pix.quantization : 0u};
}

}  // namespace

int V4l2Device::GetFormat(DeviceFormat& format) {
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    int result = Ioctl(VIDIOC_G_FMT, &f);
    if (result == 0) format = FromKernel(f.fmt.pix);
    return result;
}

int V4l2Device::SetFormat(DeviceFormat& format, const std::vector<std::uint32_t>& announced) {
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    f.fmt.pix.pixelformat = format.fourcc;
    f.fmt.pix.width = static_cast<std::uint32_t>(format.width);
    f.fmt.pix.height = static_cast<std::uint32_t>(format.height);
    // With V4L2_FIELD_ANY the driver picks the field order.
    f.fmt.pix.field = V4L2_FIELD_ANY;
    // S_FMT may adjust the request, so what counts is the format the driver writes back, not the
    // one asked for.
    int result = Ioctl(VIDIOC_S_FMT, &f);
    if (result != 0) return result;
    DeviceFormat taken = FromKernel(f.fmt.pix);
    // A device may leave bytesperline 0 for "packed" (or compressed): the
    // least that holds a row.
    if (taken.bytesPerLine == 0) taken.bytesPerLine = MinBytesPerLine(taken.fourcc, taken.width);
    // A fourcc the device did not announce, or a format the frame path cannot use, is refused with
    // -EPROTO, and format keeps the caller's request; for example, a driver substituting an
    // unlisted fourcc fails here.
    if (std::find(announced.begin(), announced.end(), taken.fourcc) == announced.end() || !UsableFormat(taken))
        return -EPROTO;
    format = taken;
    return 0;
}

int V4l2Device::StartStreaming(std::uint32_t count) {
    // Any earlier stream and its buffers are released before new ones are requested.
    StopStreaming();
    v4l2_requestbuffers request{};
    // A request for 8 buffers asks the device for 4.
    request.count = std::min(count, kMaxBuffers);
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    int result = Ioctl(VIDIOC_REQBUFS, &request);
    if (result != 0) return result;
    // The device may answer more buffers than asked: hold it to the bound.
    const std::uint32_t given = std::min(request.count, kMaxBuffers);
    for (std::uint32_t i = 0; i < given && result == 0; ++i) {
        v4l2_buffer buffer{};
        buffer.index = i;
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        result = Ioctl(VIDIOC_QUERYBUF, &buffer);
        if (result != 0) break;
        // A buffer of zero length, or one larger than any frame the frame path takes, ends the
        // setup before it is mapped.
        if (buffer.length == 0 || buffer.length > kMaxBufferBytes) {
            result = -EPROTO;
            break;
        }
        void* start = calls_.Mmap(buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buffer.m.offset);
        if (start == MAP_FAILED) {
            result = -(errno ? errno : ENOMEM);
            break;
        }
        buffers_.push_back({start, buffer.length});
        // Each buffer is queued to the device as soon as it is mapped.
        result = Requeue(i);
    }
    // A device that grants only one buffer fails with -ENOMEM.
    if (result == 0 && buffers_.size() < 2) result = -ENOMEM;
    if (result == 0) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        result = Ioctl(VIDIOC_STREAMON, &type);
    }
    streaming_ = result == 0;
    // On any failure, everything already mapped is unmapped and the device's buffers are released.
    if (!streaming_) StopStreaming();
    return result;
}

void V4l2Device::StopStreaming() {
    // STREAMOFF is also sent when buffers are mapped but streaming never started, as after a
    // failed StartStreaming.
    if (fd_ >= 0 && (streaming_ || !buffers_.empty())) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        Ioctl(VIDIOC_STREAMOFF, &type);
    }
    streaming_ = false;
    Unmap();
}

void V4l2Device::Unmap() {
    // The REQBUFS release is sent only when something was mapped.
    if (buffers_.empty()) return;
    for (const Mapping& m : buffers_) calls_.Munmap(m.start, m.length);
    buffers_.clear();
    v4l2_requestbuffers release{};
    release.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    release.memory = V4L2_MEMORY_MMAP;
    Ioctl(VIDIOC_REQBUFS, &release);  // count 0 gives the buffers back
}

int V4l2Device::WaitForFrame(int timeoutMs) {
    if (fd_ < 0) return -EBADF;
    pollfd watch{fd_, POLLIN, 0};
    int ready = calls_.Poll(&watch, 1, timeoutMs);
    // An interrupted poll reads as a timeout (0), so the caller simply waits again.
    if (ready < 0) return errno == EINTR ? 0 : -(errno ? errno : EIO);
    if (ready == 0) return 0;
    // Error and hang-up flags are checked before POLLIN, so a vanished device reports -ENODEV even
    // when POLLIN is also set.
    if (watch.revents & (POLLERR | POLLHUP | POLLNVAL)) return -ENODEV;
    return watch.revents & POLLIN ? 1 : 0;
}

int V4l2Device::Dequeue(const std::uint8_t*& data, std::size_t& used, std::uint32_t& index) {
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    int result = Ioctl(VIDIOC_DQBUF, &buffer);
    if (result != 0) return result;
    // The driver's index is checked against the mapped buffers before it is used to index
    // buffers_.
    if (buffer.index >= buffers_.size()) return -EBADMSG;  // not ours: nothing to give back
    const Mapping& mapping = buffers_[buffer.index];
    // A buffer flagged as an error, or one claiming more bytes than its mapping, is queued
    // straight back, so the caller never has to return it.
    if (buffer.flags & V4L2_BUF_FLAG_ERROR || buffer.bytesused > mapping.length) {
        Requeue(buffer.index);
        return -EBADMSG;
    }
    // The data stays in the mapped buffer; the caller hands it back with Requeue(index) once read,
    // and until then the device cannot refill that buffer.
    data = static_cast<const std::uint8_t*>(mapping.start);
    used = buffer.bytesused;
    index = buffer.index;
    return 0;
}

int V4l2Device::Requeue(std::uint32_t index) {
    // An index outside the mapped buffers is refused before reaching the driver.
    if (index >= buffers_.size()) return -EINVAL;
    v4l2_buffer buffer{};
    buffer.index = index;
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    return Ioctl(VIDIOC_QBUF, &buffer);
}

}  // namespace kivo
