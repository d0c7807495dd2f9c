// SPDX-License-Identifier: MIT
// One V4L2 node's stream: its buffers by mmap, queued, waited for and
// dequeued, through the single-plane calls or the multiplanar ones.
#include "v4l2_device.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

namespace kivo {
namespace {

constexpr std::uint32_t kMaxBuffers = 4;
// A buffer larger than any frame the frame path takes is not mapped.
constexpr std::size_t kMaxBufferBytes = std::size_t{4} * kMaxFrameSide * kMaxFrameSide;

// A buffer as the buffer calls take it: with its one plane where the node is
// multiplanar, where the plane holds the buffer's length, offset and use.
class BufferCall {
public:
    BufferCall(std::uint32_t type, std::uint32_t index = 0) {
        buffer.type = type;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = index;
        if (V4L2_TYPE_IS_MULTIPLANAR(type)) {
            buffer.m.planes = &plane_;
            buffer.length = 1;
        }
    }
    BufferCall(const BufferCall&) = delete;
    BufferCall& operator=(const BufferCall&) = delete;

    bool Planar() const { return V4L2_TYPE_IS_MULTIPLANAR(buffer.type); }
    std::size_t Length() const { return Planar() ? plane_.length : buffer.length; }
    off_t Offset() const { return Planar() ? plane_.m.mem_offset : buffer.m.offset; }
    // Where the frame starts in the buffer, and its bytes; nothing when the
    // device described them beyond the buffer's `length`.
    std::optional<std::pair<std::size_t, std::size_t>> Data(std::size_t length) const {
        const std::size_t used = Planar() ? plane_.bytesused : buffer.bytesused;
        const std::size_t offset = Planar() ? plane_.data_offset : 0;
        if (used > length || offset > used) return std::nullopt;
        return std::make_pair(offset, used - offset);
    }

    v4l2_buffer buffer{};

private:
    v4l2_plane plane_{};
};

}  // namespace

bool V4l2Device::HeldByAnother() {
    // Asking for no buffers tells, without taking them.
    v4l2_requestbuffers probe{};
    probe.type = type_;
    probe.memory = V4L2_MEMORY_MMAP;
    return Ioctl(VIDIOC_REQBUFS, &probe) == -EBUSY;
}

int V4l2Device::StartStreaming(std::uint32_t count) {
    StopStreaming();
    v4l2_requestbuffers request{};
    request.count = std::min(count, kMaxBuffers);
    request.type = type_;
    request.memory = V4L2_MEMORY_MMAP;
    int result = Ioctl(VIDIOC_REQBUFS, &request);
    if (result != 0) return result;
    // The device may answer more buffers than asked: hold it to the bound.
    const std::uint32_t given = std::min(request.count, kMaxBuffers);
    for (std::uint32_t i = 0; i < given && result == 0; ++i) {
        BufferCall query(type_, i);
        result = Ioctl(VIDIOC_QUERYBUF, &query.buffer);
        if (result != 0) break;
        if (query.Length() == 0 || query.Length() > kMaxBufferBytes) {
            result = -EPROTO;
            break;
        }
        void* start = calls_.Mmap(query.Length(), PROT_READ | PROT_WRITE, MAP_SHARED, fd_, query.Offset());
        if (start == MAP_FAILED) {
            result = -(errno ? errno : ENOMEM);
            break;
        }
        buffers_.push_back({start, query.Length()});
        result = Requeue(i);
    }
    if (result == 0 && buffers_.size() < 2) result = -ENOMEM;
    if (result == 0) {
        int type = static_cast<int>(type_);
        result = Ioctl(VIDIOC_STREAMON, &type);
    }
    streaming_ = result == 0;
    if (!streaming_) StopStreaming();
    return result;
}

void V4l2Device::StreamOff() {
    if (fd_ >= 0 && (streaming_ || !buffers_.empty())) {
        int type = static_cast<int>(type_);
        Ioctl(VIDIOC_STREAMOFF, &type);
    }
    streaming_ = false;
}

void V4l2Device::StopStreaming() {
    StreamOff();
    Unmap();
}

void V4l2Device::Unmap() {
    if (buffers_.empty()) return;
    for (const Mapping& m : buffers_) calls_.Munmap(m.start, m.length);
    buffers_.clear();
    v4l2_requestbuffers release{};
    release.type = type_;
    release.memory = V4L2_MEMORY_MMAP;
    Ioctl(VIDIOC_REQBUFS, &release);  // count 0 gives the buffers back
}

int V4l2Device::WaitForFrame(int timeoutMs) {
    if (fd_ < 0) return -EBADF;
    pollfd watch{fd_, POLLIN | POLLPRI, 0};
    int ready = calls_.Poll(&watch, 1, timeoutMs);
    if (ready < 0) return errno == EINTR ? 0 : -(errno ? errno : EIO);
    if (ready == 0) return 0;
    // An unplugged node answers POLLERR | POLLHUP | POLLPRI.
    if (watch.revents & (POLLHUP | POLLNVAL)) return -ENODEV;
    if (watch.revents & POLLPRI) return kDeviceEvent;
    if (watch.revents & POLLERR) return -ENODEV;
    return watch.revents & POLLIN ? 1 : 0;
}

int V4l2Device::Dequeue(const std::uint8_t*& data, std::size_t& used, std::uint32_t& index) {
    BufferCall done(type_);
    int result = Ioctl(VIDIOC_DQBUF, &done.buffer);
    if (result != 0) return result;
    const v4l2_buffer& buffer = done.buffer;
    if (buffer.index >= buffers_.size()) return -EBADMSG;  // not ours: nothing to give back
    const Mapping& mapping = buffers_[buffer.index];
    const auto frame = done.Data(mapping.length);
    if (buffer.flags & V4L2_BUF_FLAG_ERROR || !frame) {
        Requeue(buffer.index);
        return -EBADMSG;
    }
    data = static_cast<const std::uint8_t*>(mapping.start) + frame->first;
    used = frame->second;
    index = buffer.index;
    return 0;
}

int V4l2Device::Requeue(std::uint32_t index) {
    if (index >= buffers_.size()) return -EINVAL;
    BufferCall queued(type_, index);
    return Ioctl(VIDIOC_QBUF, &queued.buffer);
}

}  // namespace kivo
