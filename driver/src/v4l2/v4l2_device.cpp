// SPDX-License-Identifier: MIT
#include "v4l2_device.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kivo {
namespace {

// Lists end where the device says so; these bound a device that never does.
constexpr std::uint32_t kMaxInputs = 32;
constexpr std::uint32_t kMaxFormats = 128;
// Bounds the events TakeSourceChanges takes in one call.
constexpr int kMaxEvents = 16;

// A fixed-size text field of the kernel's, up to its first NUL.
template <std::size_t N>
std::string Text(const std::uint8_t (&field)[N]) {
    const auto* begin = reinterpret_cast<const char*>(field);
    // Without a NUL the whole field is the text, all N bytes of it.
    return std::string(begin, std::find(begin, begin + N, '\0'));
}

}  // namespace

V4l2Device::~V4l2Device() { Close(); }

int V4l2Device::Ioctl(unsigned long request, void* argument) {
    if (fd_ < 0) return -EBADF;
    // A failing call that left errno at 0 still answers an error (-EIO), never 0; a closed device
    // answers -EBADF without a call.
    return calls_.Ioctl(fd_, request, argument) == 0 ? 0 : -(errno ? errno : EIO);
}

int V4l2Device::Open(const std::string& path) {
    // Closing first stops any stream and unmaps its buffers, so opening a second node never keeps
    // the first one's descriptor or mappings.
    Close();
    // Non-blocking: a dequeue with no frame ready answers -EAGAIN rather than waiting, and the
    // waiting is done by the poll in WaitForFrame.
    fd_ = calls_.Open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return -(errno ? errno : EIO);
    v4l2_capability caps{};
    int result = Ioctl(VIDIOC_QUERYCAP, &caps);
    // Where the device reports per-node capabilities, device_caps describes this node alone, and
    // capabilities the whole device with all its nodes.
    std::uint32_t node = caps.capabilities & V4L2_CAP_DEVICE_CAPS ? caps.device_caps : caps.capabilities;
    // Single-plane capture where the device has it; else the same frames
    // through the multiplanar calls, a plane each.
    type_ = node & V4L2_CAP_VIDEO_CAPTURE ? V4L2_BUF_TYPE_VIDEO_CAPTURE : V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE;
    const bool capture = node & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE);
    // A node that captures but cannot stream by buffers is of no use here and counts as no device;
    // a failed query keeps its own error.
    if (result == 0 && (!capture || !(node & V4L2_CAP_STREAMING))) result = -ENODEV;
    // These are the answers of a node that does not know VIDIOC_QUERYCAP.
    if (result == -ENOTTY || result == -EINVAL) result = -ENODEV;  // not a V4L2 node
    if (result < 0) {
        Close();
        return result;
    }
    // The card and bus names are set only by a successful open; DeviceSectionName builds the
    // device's identity from the two.
    card_ = Text(caps.card);
    busInfo_ = Text(caps.bus_info);
    return 0;
}

void V4l2Device::Close() {
    if (fd_ < 0) return;
    StopStreaming();
    calls_.Close(fd_);
    fd_ = -1;
}

std::vector<DeviceInput> V4l2Device::Inputs() {
    std::vector<DeviceInput> inputs;
    // Inputs are listed from index 0 until the device refuses an index, or for kMaxInputs entries;
    // the loop index becomes each input's index.
    for (std::uint32_t i = 0; i < kMaxInputs; ++i) {
        v4l2_input input{};
        input.index = i;
        if (Ioctl(VIDIOC_ENUMINPUT, &input) != 0) break;
        inputs.push_back({i, Text(input.name), input.type, input.std, input.capabilities});
    }
    return inputs;
}

int V4l2Device::InputStatus(std::uint32_t index, std::uint32_t& status) {
    v4l2_input input{};
    input.index = index;
    int result = Ioctl(VIDIOC_ENUMINPUT, &input);
    // On failure `status` keeps what the caller put in it.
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
    // An answer about a different id counts as no such control.
    if (Ioctl(VIDIOC_QUERYCTRL, &query) != 0 || query.id != id) return std::nullopt;
    if (query.flags & V4L2_CTRL_FLAG_DISABLED || query.minimum > query.maximum) return std::nullopt;
    // Only integer controls pass, since ControlInfo holds just a range with a step.
    if (query.type != V4L2_CTRL_TYPE_INTEGER) return std::nullopt;
    // A step of 0 is read as 1, and the default is clamped into the range: min 0, max 255, default
    // 300 gives 255.
    ControlInfo info{query.minimum, query.maximum, std::max(query.step, 1), query.default_value};
    info.standard = std::clamp(info.standard, info.min, info.max);
    return info;
}

int V4l2Device::GetControl(std::uint32_t id, std::int32_t& value) {
    // The 0 is only a placeholder; VIDIOC_G_CTRL fills in the value.
    v4l2_control control{id, 0};
    int result = Ioctl(VIDIOC_G_CTRL, &control);
    if (result == 0) value = control.value;
    return result;
}

int V4l2Device::SetControl(std::uint32_t id, std::int32_t value) {
    v4l2_control control{id, value};
    return Ioctl(VIDIOC_S_CTRL, &control);
}

int V4l2Device::QueryTimings(v4l2_dv_timings& timings) { return Ioctl(VIDIOC_QUERY_DV_TIMINGS, &timings); }

int V4l2Device::GetTimings(v4l2_dv_timings& timings) { return Ioctl(VIDIOC_G_DV_TIMINGS, &timings); }

int V4l2Device::SetTimings(v4l2_dv_timings& timings) { return Ioctl(VIDIOC_S_DV_TIMINGS, &timings); }

int V4l2Device::WatchSourceChanges(std::uint32_t input) {
    v4l2_event_subscription subscription{};
    subscription.type = V4L2_EVENT_SOURCE_CHANGE;
    subscription.id = input;
    return Ioctl(VIDIOC_SUBSCRIBE_EVENT, &subscription);
}

bool V4l2Device::TakeSourceChanges() {
    bool changed = false;
    // Takes events until the queue is empty (the call fails) or kMaxEvents are taken; events of
    // other types are taken and dropped.
    for (int i = 0; i < kMaxEvents; ++i) {
        v4l2_event event{};
        if (Ioctl(VIDIOC_DQEVENT, &event) != 0) break;
        if (event.type == V4L2_EVENT_SOURCE_CHANGE) changed = true;
    }
    return changed;
}

namespace {

int Selection(V4l2Device& device, unsigned long request, std::uint32_t target, CropRect& rect) {
    v4l2_selection selection{};
    selection.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;  // taken by multiplanar nodes too
    selection.target = target;
    // The rectangle passed in is what VIDIOC_S_SELECTION asks for; VIDIOC_G_SELECTION overwrites
    // it with the device's answer.
    selection.r = {rect.left, rect.top, static_cast<std::uint32_t>(rect.width), static_cast<std::uint32_t>(rect.height)};
    int result = device.Ioctl(request, &selection);
    if (result != 0) return result;
    const v4l2_rect& r = selection.r;
    // Every side of the answer must be 1..kMaxFrameSide and each corner within kMaxFrameSide
    // either way, so that it fits the int32 fields and the frame path.
    if (r.width < 1 || r.height < 1 || r.width > kMaxFrameSide || r.height > kMaxFrameSide || r.left < -kMaxFrameSide ||
        r.left > kMaxFrameSide || r.top < -kMaxFrameSide || r.top > kMaxFrameSide)
        return -EPROTO;
    // The rectangle is written only when the answer passed; on any error it stays as given.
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
    for (std::uint32_t i = 0; i < kMaxFormats; ++i) {
        v4l2_fmtdesc description{};
        description.index = i;
        // The node's own buffer type, so that a multiplanar node lists its multiplanar formats.
        description.type = type_;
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
    // Without the magic value, the driver did not fill the encoding and quantization fields, so
    // they read as 0, the default.
    const bool extended = pix.priv == V4L2_PIX_FMT_PRIV_MAGIC;
    return {pix.pixelformat,
            static_cast<int>(std::min<std::uint32_t>(pix.width, kMaxFrameSide + 1)),
            static_cast<int>(std::min<std::uint32_t>(pix.height, kMaxFrameSide + 1)),
            pix.bytesperline,
            pix.colorspace,
            extended ? pix.ycbcr_enc : 0u,
            extended ? pix.quantization : 0u};
}

// A multiplanar format of one plane is a single-plane one; a format of more
// planes has no fourcc the frame path converts.
DeviceFormat FromKernel(const v4l2_pix_format_mplane& pix) {
    v4l2_pix_format single{};
    // A format of several planes gets fourcc 0, which matches no format the frame path converts.
    single.pixelformat = pix.num_planes == 1 ? pix.pixelformat : 0;
    single.width = pix.width;
    single.height = pix.height;
    // The line length of the single plane, the only one kept.
    single.bytesperline = pix.plane_fmt[0].bytesperline;
    single.colorspace = pix.colorspace;
    single.priv = V4L2_PIX_FMT_PRIV_MAGIC;  // the multiplanar format always has the fields below
    single.ycbcr_enc = pix.ycbcr_enc;
    single.quantization = pix.quantization;
    return FromKernel(single);
}

}  // namespace

DeviceFormat V4l2Device::FromKernelFormat(const v4l2_format& f) const {
    // The union member read must match the node's buffer type.
    return Multiplanar() ? FromKernel(f.fmt.pix_mp) : FromKernel(f.fmt.pix);
}

int V4l2Device::GetFormat(DeviceFormat& format) {
    v4l2_format f{};
    f.type = type_;
    int result = Ioctl(VIDIOC_G_FMT, &f);
    // `format` is written only on success.
    if (result == 0) format = FromKernelFormat(f);
    return result;
}

std::vector<v4l2_frmsizeenum> V4l2Device::FrameSizes(std::uint32_t fourcc, std::uint32_t limit) {
    std::vector<v4l2_frmsizeenum> sizes;
    for (std::uint32_t i = 0; i < limit; ++i) {
        v4l2_frmsizeenum size{};
        size.index = i;
        size.pixel_format = fourcc;
        if (Ioctl(VIDIOC_ENUM_FRAMESIZES, &size) != 0) break;
        sizes.push_back(size);
        // A stepwise or continuous answer describes its whole range in one entry, so the list ends
        // with it.
        if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) break;
    }
    return sizes;
}

std::vector<v4l2_frmivalenum> V4l2Device::FrameIntervals(std::uint32_t fourcc, std::uint32_t width,
                                                         std::uint32_t height, std::uint32_t limit) {
    std::vector<v4l2_frmivalenum> intervals;
    for (std::uint32_t i = 0; i < limit; ++i) {
        v4l2_frmivalenum interval{};
        interval.index = i;
        interval.pixel_format = fourcc;
        interval.width = width;
        interval.height = height;
        if (Ioctl(VIDIOC_ENUM_FRAMEINTERVALS, &interval) != 0) break;
        intervals.push_back(interval);
        if (interval.type != V4L2_FRMIVAL_TYPE_DISCRETE) break;
    }
    return intervals;
}

int V4l2Device::SetFrameInterval(v4l2_fract& interval) {
    v4l2_streamparm parm{};
    parm.type = type_;
    int result = Ioctl(VIDIOC_G_PARM, &parm);
    // A device that cannot report its stream parameters answers -EINVAL, read here as one whose
    // rate cannot be set.
    if (result != 0) return result == -EINVAL ? -ENOTTY : result;
    if (!(parm.parm.capture.capability & V4L2_CAP_TIMEPERFRAME)) return -ENOTTY;
    // Cleared so that the set asks only for the time per frame, with nothing left over from the
    // read.
    parm = {};
    parm.type = type_;
    parm.parm.capture.timeperframe = interval;
    result = Ioctl(VIDIOC_S_PARM, &parm);
    if (result != 0) return result;
    parm = {};
    parm.type = type_;
    // Read back, since the device may round the interval: asked for 1/25, it may run at 1/30.
    result = Ioctl(VIDIOC_G_PARM, &parm);
    if (result != 0) return result;
    const v4l2_fract taken = parm.parm.capture.timeperframe;
    // On any error `interval` keeps what the caller asked for.
    if (taken.numerator == 0 || taken.denominator == 0) return -EPROTO;
    interval = taken;
    return 0;
}

int V4l2Device::SetFormat(DeviceFormat& format) {
    v4l2_format f{};
    f.type = type_;
    if (Multiplanar()) {
        f.fmt.pix_mp.pixelformat = format.fourcc;
        f.fmt.pix_mp.width = static_cast<std::uint32_t>(format.width);
        f.fmt.pix_mp.height = static_cast<std::uint32_t>(format.height);
        // V4L2_FIELD_ANY leaves the field order to the device.
        f.fmt.pix_mp.field = V4L2_FIELD_ANY;
        // A single plane, so that FromKernel keeps the fourcc.
        f.fmt.pix_mp.num_planes = 1;
    } else {
        f.fmt.pix.pixelformat = format.fourcc;
        f.fmt.pix.width = static_cast<std::uint32_t>(format.width);
        f.fmt.pix.height = static_cast<std::uint32_t>(format.height);
        f.fmt.pix.field = V4L2_FIELD_ANY;
    }
    int result = Ioctl(VIDIOC_S_FMT, &f);
    if (result != 0) return result;
    // VIDIOC_S_FMT rewrites `f` with what the device took: asked for 1920x1080, it may answer
    // 1280x720, and that size comes back.
    format = FromKernelFormat(f);
    return 0;
}

}  // namespace kivo
