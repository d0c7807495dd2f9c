// SPDX-License-Identifier: MIT
// An in-memory V4L2 video capture device behind the board's system calls,
// answering as the kernel's vivid driver does: errno set and -1 returned on
// failure, buffers on the heap found by their mmap offset.
//
// Departures from a kernel device, chosen so that tests stay fast and
// deterministic:
// - A queued buffer is ready at once while streaming: no frame clock. Its
//   timestamp advances by one frame period per frame all the same.
// - The fake never blocks. Poll with nothing ready waits at most 2 ms (never
//   beyond its timeout) and answers 0; DQBUF with nothing ready answers EAGAIN,
//   blocking descriptor or not.
// - The producer runs under the device's lock: it must not call the device.
#pragma once

#include "v4l2/device_calls.h"

#include <linux/videodev2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kivo::test {

struct FakeFrameSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The frame intervals offered at this size, as ENUM_FRAMEINTERVALS lists
    // them, the first being the one a new format starts at. Empty:
    // ENUM_FRAMEINTERVALS answers EINVAL and G/S_PARM ENOTTY, as from a
    // driver that cannot set its rate.
    std::vector<v4l2_fract> intervals{};
};

// A pixel format offered at one size (with its intervals).
struct FakeMode {
    std::uint32_t pixelformat = 0;
    FakeFrameSize size;
};

// Sizes (and intervals) offered as a range, for every pixel format:
// ENUM_FRAMESIZES and ENUM_FRAMEINTERVALS answer index 0 only.
struct FakeSizeRange {
    std::uint32_t type = V4L2_FRMSIZE_TYPE_STEPWISE;  // or _CONTINUOUS
    v4l2_frmsize_stepwise sizes{};
    std::uint32_t intervalType = V4L2_FRMIVAL_TYPE_STEPWISE;  // or _CONTINUOUS
    v4l2_frmival_stepwise intervals{};
};

struct FakeInput {
    std::string name;
    std::uint32_t type = V4L2_INPUT_TYPE_CAMERA;
    // The analog standards the input takes; none (0): G/S_STD, ENUMSTD and
    // the crop answer ENODATA, as a webcam input does.
    v4l2_std_id standards = 0;
    // The discrete frame sizes offered, the first being the initial one.
    // Empty: ENUM_FRAMESIZES answers EINVAL and the size follows the
    // standard, 720x480 for 525 lines and 720x576 for 625.
    std::vector<FakeFrameSize> frameSizes;
    // How the input's Y'CbCr stands for colours, as G/S_FMT report it
    // (V4L2_COLORSPACE_*, V4L2_YCBCR_ENC_*, V4L2_QUANTIZATION_*): colorspace
    // 0 is SMPTE 170M on an analog input, sRGB on a webcam; the rest 0 is
    // left to the colorspace's default. The default bars are BT.601 limited
    // range whatever is said here: a test that says otherwise writes its own.
    std::uint32_t colorspace = 0;
    std::uint32_t ycbcrEncoding = 0;
    std::uint32_t quantization = 0;
    // Sizes per pixel format, in place of frameSizes: a USB camera's offer,
    // each format at its own sizes and rates. A format without a mode is
    // offered at no size (S_FMT gives the first mode's format).
    std::vector<FakeMode> modes{};
    // Sizes as a range, in place of frameSizes and modes.
    std::optional<FakeSizeRange> range{};
    // A broken device: ENUM_FRAMESIZES and ENUM_FRAMEINTERVALS answer every
    // index, with the first size (or 640x480) at 30 frames a second.
    bool endless = false;
    // An old driver: ENUM_FRAMESIZES and ENUM_FRAMEINTERVALS answer ENOTTY,
    // though S_FMT still takes the sizes above.
    bool unlisted = false;
};

struct FakeControl {
    std::uint32_t id = 0;
    std::string name;
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    std::int32_t step = 1;
    std::int32_t defaultValue = 0;
};

// What the producer writes a frame for.
struct FakeFrame {
    std::uint32_t pixelformat = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bytesperline = 0;
    std::uint32_t sequence = 0;
    std::uint32_t input = 0;
};

// Writes a frame into `size` bytes at `data`; answers the bytes it took, the
// buffer's bytesused (a compressed frame takes fewer than its buffer).
using FakeProducer = std::function<std::size_t(const FakeFrame& frame, std::uint8_t* data, std::size_t size)>;

// The device a test asks for; the defaults are an analog card like vivid's,
// whose webcam input gives its smallest size at full rate.
struct FakeDeviceDescription {
    std::vector<std::string> paths = {"/dev/video0"};
    std::string driver = "vivid-fake";
    std::string card = "Fake Card";
    std::string busInfo = "platform:fake-000";
    std::uint32_t capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    std::vector<FakeInput> inputs = {
        {"Webcam 0", V4L2_INPUT_TYPE_CAMERA, 0, {{640, 360, {{1, 30}}}, {1280, 720, {{1, 10}}}, {1920, 1080, {{1, 5}}}}},
        {"TV 1", V4L2_INPUT_TYPE_TUNER, V4L2_STD_PAL | V4L2_STD_NTSC | V4L2_STD_SECAM, {}},
        {"S-Video 2", V4L2_INPUT_TYPE_CAMERA, V4L2_STD_ALL, {}},
    };
    std::vector<FakeControl> controls = {
        {V4L2_CID_BRIGHTNESS, "Brightness", 0, 255, 1, 128},
        {V4L2_CID_CONTRAST, "Contrast", 0, 255, 1, 128},
        {V4L2_CID_SATURATION, "Saturation", 0, 255, 1, 128},
        {V4L2_CID_HUE, "Hue", -128, 128, 1, 0},
    };
    // Without crop the selection ioctls answer ENOTTY, as from a driver
    // that lacks them.
    bool crop = true;
    std::vector<std::uint32_t> formats = {
        V4L2_PIX_FMT_YUYV,  V4L2_PIX_FMT_UYVY,  V4L2_PIX_FMT_NV12,   V4L2_PIX_FMT_YUV420,
        V4L2_PIX_FMT_RGB24, V4L2_PIX_FMT_BGR24, V4L2_PIX_FMT_RGB565, V4L2_PIX_FMT_GREY,
    };
    // The errno every Open answers, 0 for none (EACCES, EBUSY, ENOENT...).
    int openError = 0;
    // Writes each frame; empty: 75% colour bars in the pixel format.
    FakeProducer producer;
};

// A fault put on the next dequeued buffer only.
struct BufferTamper {
    std::optional<std::uint32_t> bytesused;
    std::optional<std::uint32_t> index;
    std::uint32_t addFlags = 0;  // V4L2_BUF_FLAG_ERROR, say
};

class FakeDevice final : public DeviceCalls {
public:
    explicit FakeDevice(FakeDeviceDescription description = {});
    ~FakeDevice() override;

    int Open(const char* path, int flags) override;
    int Close(int fd) override;
    int Ioctl(int fd, unsigned long request, void* argument) override;
    void* Mmap(std::size_t length, int protection, int flags, int fd, off_t offset) override;
    int Munmap(void* address, std::size_t length) override;
    int Poll(pollfd* fds, nfds_t count, int timeoutMs) override;

    // The device is unplugged: every later call answers ENODEV (Close and
    // Munmap still succeed), Poll POLLERR|POLLHUP.
    void Disconnect();
    // The device is plugged back: descriptors opened before stay dead
    // (ENODEV), new opens find it with its defaults, as a new device.
    void Replug();
    // No frames arrive: Poll times out, DQBUF answers EAGAIN.
    void StopFrames(bool stopped);
    void TamperNextBuffer(const BufferTamper& tamper);

    // The ioctls made, by name ("VIDIOC_S_INPUT"), in order.
    std::vector<std::string> CallLog() const;
    void ClearCallLog();

    // The device's state, as a test checks it behind the board's back.
    bool Streaming() const;
    // The kernel's read() emulation took the device: no more buffers.
    bool ReadEmulationStarted() const;
    std::size_t OpenDescriptors() const;
    std::size_t Mappings() const;
    std::uint32_t CurrentInput() const;
    v4l2_std_id StandardOf(std::uint32_t input) const;
    v4l2_rect CropOf(std::uint32_t input) const;
    std::optional<std::int32_t> ControlValue(std::uint32_t id) const;
    v4l2_pix_format Format() const;
    // The frame interval the device runs at; 0/0 for one that cannot set it.
    v4l2_fract FrameInterval() const;

    // The 75% colour bar under column x of a picture `width` wide, as 8-bit
    // RGB and as BT.601 limited-range YUV: white, yellow, cyan, green,
    // magenta, red, blue, black from left to right.
    struct Colour {
        std::uint8_t r, g, b, y, u, v;
    };
    static Colour ColourBarAt(std::uint32_t x, std::uint32_t width);
    // Fills a frame with the colour bars in its pixel format.
    static void FillColourBars(const FakeFrame& frame, std::uint8_t* data, std::size_t size);

private:
    struct Buffer {
        std::shared_ptr<std::vector<std::uint8_t>> memory;
        std::uint32_t offset = 0;
        bool queued = false;
    };
    struct Mapping {
        std::shared_ptr<std::vector<std::uint8_t>> memory;
        std::size_t length = 0;
    };
    struct InputState {
        v4l2_std_id standard = 0;
        v4l2_rect crop{};
    };

    int Dispatch(int fd, unsigned long request, void* argument);
    // A multiplanar-only device: its calls, with their one plane, answered
    // as the single-plane ones.
    bool Multiplanar() const;
    int DispatchMultiplanar(int fd, unsigned long request, void* argument);
    int QueryCap(v4l2_capability& cap);
    int EnumInput(v4l2_input& input);
    int GetInput(int& index);
    int SetInput(int index);
    int EnumStd(v4l2_standard& standard);
    int GetStd(v4l2_std_id& id);
    int SetStd(v4l2_std_id id);
    int QueryCtrl(v4l2_queryctrl& query);
    int GetCtrl(v4l2_control& control);
    int SetCtrl(v4l2_control& control);
    int GetSelection(v4l2_selection& selection);
    int SetSelection(v4l2_selection& selection);
    int EnumFmt(v4l2_fmtdesc& description);
    int EnumFrameSizes(v4l2_frmsizeenum& size);
    int EnumFrameIntervals(v4l2_frmivalenum& interval);
    int GetParm(v4l2_streamparm& parm);
    int SetParm(v4l2_streamparm& parm);
    int GetFmt(v4l2_format& format);
    int SetFmt(v4l2_format& format);
    int TryFmt(v4l2_format& format);
    int ReqBufs(int fd, v4l2_requestbuffers& request);
    int QueryBuf(v4l2_buffer& buffer);
    int QBuf(int fd, v4l2_buffer& buffer);
    int DQBuf(int fd, v4l2_buffer& buffer);
    int StreamOn(int fd, const int& type);
    int StreamOff(int fd, const int& type);

    bool CaptureType(std::uint32_t type) const;
    bool Busy() const;
    bool OtherOwner(int fd) const;
    bool Dead(int fd) const;
    bool Ready(int fd) const;
    short PollEvents(const pollfd& entry) const;
    const FakeControl* FindControl(std::uint32_t id) const;
    v4l2_std_id InputStandard(std::uint32_t input) const;
    v4l2_rect CropBounds(std::uint32_t input) const;
    std::vector<FakeFrameSize> SizesOf(std::uint32_t input) const;
    // The sizes the current input offers in `pixelformat` (with a range, the
    // size asked, held in the range).
    std::vector<FakeFrameSize> SizesFor(std::uint32_t pixelformat, std::uint32_t width, std::uint32_t height) const;
    // The intervals offered at the current format's size; empty: none.
    std::vector<v4l2_fract> IntervalsNow() const;
    v4l2_pix_format Fitted(std::uint32_t pixelformat, std::uint32_t width, std::uint32_t height) const;
    void ResetFormatForInput();
    void FillBufferInfo(std::uint32_t index, v4l2_buffer& buffer) const;
    void ReleaseBuffers();

    FakeDeviceDescription description_;
    mutable std::mutex mutex_;
    std::map<int, int> openFlags_;  // descriptor -> flags it was opened with
    int nextFd_ = 1000;
    bool disconnected_ = false;
    std::set<int> deadFds_;  // opened before the last unplug
    bool framesStopped_ = false;
    std::optional<BufferTamper> tamper_;
    std::vector<std::string> callLog_;
    std::uint32_t input_ = 0;
    std::vector<InputState> inputStates_;
    std::map<std::uint32_t, std::int32_t> controlValues_;
    v4l2_pix_format format_{};
    v4l2_fract interval_{};
    std::vector<Buffer> buffers_;
    std::vector<std::uint32_t> queueOrder_;
    int owner_ = -1;  // the descriptor that holds the buffers
    bool streaming_ = false;
    // A device that offers read(): a descriptor waits on it while its
    // buffers are given back, and the kernel starts its read() emulation
    // there, which refuses buffers until that descriptor closes.
    std::multiset<int> waitingReaders_;
    int readEmulation_ = -1;
    std::uint32_t sequence_ = 0;
    std::multimap<void*, Mapping> mappings_;
};

}  // namespace kivo::test
