// SPDX-License-Identifier: MIT
// The in-memory capture device, used as a V4L2 client uses a kernel device:
// the board's tests trust it to answer as the kernel's vivid driver does.
#include "fake_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

namespace kivo::test {
namespace {

// Indices into the default inputs list, in its order: the webcam, the tuner with PAL, NTSC and
// SECAM, and the S-Video input that takes every standard.
constexpr std::uint32_t kWebcam = 0;
constexpr std::uint32_t kTv = 1;
constexpr std::uint32_t kSVideo = 2;

// The errno of a failed call, 0 for a success.
int ErrorOf(int result) { return result == -1 ? errno : result; }

// Each test gets a new default device (an analog card with a webcam input) and one descriptor on
// it from SetUp. Tests that need another description build their own FakeDevice instead.
class FakeDeviceTest : public ::testing::Test {
protected:
    explicit FakeDeviceTest(FakeDeviceDescription description = {}) : device(std::move(description)) {}

    void SetUp() override { fd = device.Open("/dev/video0", O_RDWR | O_NONBLOCK); }

    template <class Argument>
    int Call(unsigned long request, Argument& argument, int on = -1) {
        // Passing on == -1 picks the fixture's descriptor, so an ownership test can pass a second
        // one. The answer is 0 on success or the errno, since ErrorOf turns -1 into errno.
        return ErrorOf(device.Ioctl(on == -1 ? fd : on, request, &argument));
    }
    int SelectInput(std::uint32_t input) {
        // VIDIOC_S_INPUT takes a pointer to int, so the unsigned index is converted before its
        // address is passed.
        int index = static_cast<int>(input);
        return Call(VIDIOC_S_INPUT, index);
    }
    int SetStandard(v4l2_std_id id) { return Call(VIDIOC_S_STD, id); }
    int SetFormat(std::uint32_t pixelformat, std::uint32_t width, std::uint32_t height, v4l2_format* answer = nullptr) {
        // fmt.pix starts zeroed so that bytesperline, sizeimage and the colour fields are the
        // device's to fill. After S_FMT the struct holds the format the device fitted, and answer
        // receives it even on failure.
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix = {};
        format.fmt.pix.pixelformat = pixelformat;
        format.fmt.pix.width = width;
        format.fmt.pix.height = height;
        const int error = Call(VIDIOC_S_FMT, format);
        if (answer) *answer = format;
        return error;
    }
    int RequestBuffers(std::uint32_t count, int on = -1, std::uint32_t* granted = nullptr) {
        // count is what is asked for. REQBUFS writes back the count it granted, and a count of 0
        // gives the buffers back.
        v4l2_requestbuffers request{};
        request.count = count;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        const int error = Call(VIDIOC_REQBUFS, request, on);
        if (granted) *granted = request.count;
        return error;
    }
    int Stream(unsigned long request, int on = -1) {
        // STREAMON and STREAMOFF take the buffer type through a pointer to int.
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        return Call(request, type, on);
    }
    int Queue(std::uint32_t index) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = index;
        return Call(VIDIOC_QBUF, buffer);
    }
    int Dequeue(v4l2_buffer& buffer) {
        // The buffer is reset first so that fields from an earlier dequeue, such as a tampered
        // index or flags, are not sent back in the request.
        buffer = {};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        return Call(VIDIOC_DQBUF, buffer);
    }
    short PollOnce(int timeoutMs = 0) {
        // Poll's return count is ignored; revents alone tells the state. It is POLLIN for a ready
        // frame, POLLERR when not streaming, POLLERR|POLLHUP after a disconnect, and 0 when
        // nothing arrives.
        pollfd entry{fd, POLLIN, 0};
        device.Poll(&entry, 1, timeoutMs);
        return entry.revents;
    }
    // Buffers requested, mapped, queued and streaming, as a capture loop starts.
    std::vector<std::uint8_t*> StartStream(std::uint32_t count) {
        // Makes the calls in a client's order: REQBUFS, then for each buffer QUERYBUF for its
        // length and offset, mmap at that offset and QBUF, with STREAMON last. EXPECT is used
        // instead of ASSERT because gtest's ASSERT macros only work in functions returning void.
        std::vector<std::uint8_t*> mapped;
        EXPECT_EQ(RequestBuffers(count), 0);
        for (std::uint32_t i = 0; i < count; ++i) {
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.index = i;
            EXPECT_EQ(Call(VIDIOC_QUERYBUF, buffer), 0);
            void* memory = device.Mmap(buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, buffer.m.offset);
            EXPECT_NE(memory, MAP_FAILED);
            mapped.push_back(static_cast<std::uint8_t*>(memory));
            // lengths grows with every StartStream. A test that streams twice clears it so it
            // stays aligned with the pointers Unmap pairs it with.
            lengths.push_back(buffer.length);
            EXPECT_EQ(Queue(i), 0);
        }
        EXPECT_EQ(Stream(VIDIOC_STREAMON), 0);
        return mapped;
    }
    void Unmap(const std::vector<std::uint8_t*>& mapped) {
        // Munmap must be given each mapping's full length; a shorter one answers EINVAL.
        for (std::size_t i = 0; i < mapped.size(); ++i) EXPECT_EQ(device.Munmap(mapped[i], lengths[i]), 0);
    }

    FakeDevice device;
    int fd = -1;
    std::vector<std::size_t> lengths;
};

// QUERYCAP echoes the description's driver, card and bus strings. device_caps equals the
// description's capabilities, and capabilities carries V4L2_CAP_DEVICE_CAPS.
TEST_F(FakeDeviceTest, AnswersAsAnAnalogCardWithAWebcamInput) {
    v4l2_capability cap{};
    ASSERT_EQ(Call(VIDIOC_QUERYCAP, cap), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(cap.driver), "vivid-fake");
    EXPECT_STREQ(reinterpret_cast<const char*>(cap.card), "Fake Card");
    EXPECT_STREQ(reinterpret_cast<const char*>(cap.bus_info), "platform:fake-000");
    EXPECT_EQ(cap.device_caps, V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING);
    EXPECT_TRUE(cap.capabilities & V4L2_CAP_DEVICE_CAPS);

    const struct {
        const char* name;
        std::uint32_t type;
        bool standards;
    } expected[] = {{"Webcam 0", V4L2_INPUT_TYPE_CAMERA, false},
                    {"TV 1", V4L2_INPUT_TYPE_TUNER, true},
                    {"S-Video 2", V4L2_INPUT_TYPE_CAMERA, true}};
    for (std::uint32_t i = 0; i < 3; ++i) {
        v4l2_input input{};
        input.index = i;
        ASSERT_EQ(Call(VIDIOC_ENUMINPUT, input), 0);
        EXPECT_STREQ(reinterpret_cast<const char*>(input.name), expected[i].name);
        EXPECT_EQ(input.type, expected[i].type);
        // A non-zero std field marks an input that takes analog standards; the webcam's is 0.
        EXPECT_EQ(input.std != 0, expected[i].standards);
    }
    v4l2_input beyond{};
    beyond.index = 3;
    EXPECT_EQ(Call(VIDIOC_ENUMINPUT, beyond), EINVAL);
    // The raw call shows that an ioctl the fake does not answer fails with -1 and sets errno to
    // ENOTTY.
    EXPECT_EQ(device.Ioctl(fd, VIDIOC_LOG_STATUS, &cap), -1);
    EXPECT_EQ(errno, ENOTTY);
}

TEST(FakeDeviceOpen, AnswersOnlyItsPathsAndTheErrorItIsGiven) {
    FakeDevice plain;
    // A path outside description.paths is refused with ENOENT.
    EXPECT_EQ(ErrorOf(plain.Open("/dev/video1", O_RDWR)), ENOENT);
    for (int error : {EACCES, EBUSY, ENOENT}) {
        FakeDeviceDescription description;
        description.paths = {"/dev/v4l/by-id/usb-grabber-video-index0"};
        // openError makes every Open fail with that errno, and no descriptor is left counted.
        description.openError = error;
        FakeDevice refusing(description);
        EXPECT_EQ(ErrorOf(refusing.Open("/dev/v4l/by-id/usb-grabber-video-index0", O_RDWR)), error);
        EXPECT_EQ(refusing.OpenDescriptors(), 0u);
    }
    const int fd = plain.Open("/dev/video0", O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(plain.Close(fd), 0);
    EXPECT_EQ(ErrorOf(plain.Close(fd)), EBADF);
}

TEST(FakeDeviceOutputNode, RefusesEveryCaptureRequest) {
    FakeDeviceDescription description;
    // On an output-only node QUERYCAP still succeeds, but G_FMT and REQBUFS of a capture type
    // answer EINVAL.
    description.capabilities = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING;
    FakeDevice device(description);
    const int fd = device.Open("/dev/video0", O_RDWR);
    v4l2_capability cap{};
    ASSERT_EQ(ErrorOf(device.Ioctl(fd, VIDIOC_QUERYCAP, &cap)), 0);
    EXPECT_FALSE(cap.device_caps & V4L2_CAP_VIDEO_CAPTURE);
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    EXPECT_EQ(ErrorOf(device.Ioctl(fd, VIDIOC_G_FMT, &format)), EINVAL);
    v4l2_requestbuffers request{2, V4L2_BUF_TYPE_VIDEO_CAPTURE, V4L2_MEMORY_MMAP, 0, 0, {}};
    EXPECT_EQ(ErrorOf(device.Ioctl(fd, VIDIOC_REQBUFS, &request)), EINVAL);
}

TEST_F(FakeDeviceTest, TheWebcamInputHasNoStandardsAndNoCrop) {
    ASSERT_EQ(SelectInput(kWebcam), 0);
    v4l2_std_id id = 0;
    // The webcam input's standards are 0, so G_STD, S_STD, ENUMSTD and the crop selection all
    // answer ENODATA.
    EXPECT_EQ(Call(VIDIOC_G_STD, id), ENODATA);
    id = V4L2_STD_PAL;
    EXPECT_EQ(Call(VIDIOC_S_STD, id), ENODATA);
    v4l2_standard standard{};
    EXPECT_EQ(Call(VIDIOC_ENUMSTD, standard), ENODATA);
    v4l2_selection selection{};
    selection.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    selection.target = V4L2_SEL_TGT_CROP;
    EXPECT_EQ(Call(VIDIOC_G_SELECTION, selection), ENODATA);
    // Without a standard, the format starts at the first of the input's frameSizes, 640x360.
    EXPECT_EQ(device.Format().width, 640u);
    EXPECT_EQ(device.Format().height, 360u);
}

TEST_F(FakeDeviceTest, ListsTheKernelsTwentyOneStandardsOnAnAllStandardsInput) {
    ASSERT_EQ(SelectInput(kSVideo), 0);
    std::vector<std::string> names;
    // ENUMSTD is walked by index until it fails. V4L2_STD_ALL yields 21 entries: NTSC first, PAL
    // at index 5 and SECAM-Lc last.
    for (v4l2_standard standard{}; Call(VIDIOC_ENUMSTD, standard) == 0; standard.index++) {
        names.emplace_back(reinterpret_cast<const char*>(standard.name));
    }
    ASSERT_EQ(names.size(), 21u);
    EXPECT_EQ(names.front(), "NTSC");
    EXPECT_EQ(names[5], "PAL");
    EXPECT_EQ(names.back(), "SECAM-Lc");
}

TEST_F(FakeDeviceTest, KeepsTheStandardPerInputAndRefusesOneTheInputLacks) {
    // Standards are kept per input: NTSC set on the tuner must survive the switch to S-Video and
    // back.
    ASSERT_EQ(SelectInput(kTv), 0);
    ASSERT_EQ(SetStandard(V4L2_STD_NTSC), 0);
    // PAL_60 lies outside the tuner's PAL|NTSC|SECAM set, so EINVAL is expected, and NTSC stays in
    // place, as G_STD shows below.
    EXPECT_EQ(SetStandard(V4L2_STD_PAL_60), EINVAL);
    ASSERT_EQ(SelectInput(kSVideo), 0);
    ASSERT_EQ(SetStandard(V4L2_STD_SECAM_L), 0);
    // SECAM-L has 625 lines, so the S-Video format, which has no frameSizes, follows it to
    // 720x576.
    EXPECT_EQ(device.Format().height, 576u);

    ASSERT_EQ(SelectInput(kTv), 0);
    v4l2_std_id id = 0;
    ASSERT_EQ(Call(VIDIOC_G_STD, id), 0);
    EXPECT_EQ(id, V4L2_STD_NTSC);
    // Selecting the tuner again restores its NTSC, and with it a 525-line format and a crop of
    // height 480.
    EXPECT_EQ(device.Format().height, 480u);
    EXPECT_EQ(device.CropOf(kTv).height, 480u);
    EXPECT_EQ(device.StandardOf(kSVideo), V4L2_STD_SECAM_L);
}

TEST(FakeDeviceControls, ClampsAndRoundsSetsAndRefusesUnknownOnes) {
    FakeDeviceDescription description;
    // Gamma steps by 10 from 0: 14 rounds to 10, 16 to 20, and 254 to 250, since 260 is past the
    // maximum 255.
    description.controls.push_back({V4L2_CID_GAMMA, "Gamma", 0, 255, 10, 100});
    // Gain's minimum of 50 is above its maximum of 10; the case below expects a set of 30 to be
    // stored as 50.
    description.controls.push_back({V4L2_CID_GAIN, "Gain", 50, 10, 1, 20});  // minimum above maximum
    FakeDevice device(description);
    const int fd = device.Open("/dev/video0", O_RDWR);
    const struct {
        std::uint32_t id;
        std::int32_t set;
        std::int32_t stored;
    } cases[] = {
        {V4L2_CID_BRIGHTNESS, 300, 255}, {V4L2_CID_BRIGHTNESS, -5, 0}, {V4L2_CID_CONTRAST, 77, 77},
        {V4L2_CID_HUE, -200, -128},      {V4L2_CID_GAMMA, 14, 10},     {V4L2_CID_GAMMA, 16, 20},
        {V4L2_CID_GAMMA, 254, 250},      {V4L2_CID_GAIN, 30, 50},
    };
    for (const auto& c : cases) {
        // S_CTRL writes the stored value back into control.value, and G_CTRL must read the same.
        // For example, 300 clamps to 255, -5 to 0, and hue -200 to -128.
        v4l2_control control{c.id, c.set};
        ASSERT_EQ(ErrorOf(device.Ioctl(fd, VIDIOC_S_CTRL, &control)), 0);
        EXPECT_EQ(control.value, c.stored) << c.id << " set to " << c.set;
        v4l2_control read{c.id, 0};
        ASSERT_EQ(ErrorOf(device.Ioctl(fd, VIDIOC_G_CTRL, &read)), 0);
        EXPECT_EQ(read.value, c.stored);
    }
    // Sharpness is in no control list, so S_CTRL, G_CTRL and QUERYCTRL all answer EINVAL.
    v4l2_control sharpness{V4L2_CID_SHARPNESS, 3};
    EXPECT_EQ(ErrorOf(device.Ioctl(fd, VIDIOC_S_CTRL, &sharpness)), EINVAL);
    EXPECT_EQ(ErrorOf(device.Ioctl(fd, VIDIOC_G_CTRL, &sharpness)), EINVAL);
    v4l2_queryctrl query{};
    query.id = V4L2_CID_SHARPNESS;
    EXPECT_EQ(ErrorOf(device.Ioctl(fd, VIDIOC_QUERYCTRL, &query)), EINVAL);
}

TEST_F(FakeDeviceTest, EnumeratesControlsInIdOrderWithTheirRanges) {
    std::vector<std::uint32_t> ids;
    v4l2_queryctrl query{};
    // With V4L2_CTRL_FLAG_NEXT_CTRL the query answers the first control above the given id; the
    // bare flag means id 0, so it starts from the lowest.
    query.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    while (Call(VIDIOC_QUERYCTRL, query) == 0) {
        ids.push_back(query.id);
        if (query.id == V4L2_CID_HUE) {
            EXPECT_EQ(query.minimum, -128);
            EXPECT_EQ(query.maximum, 128);
            EXPECT_EQ(query.default_value, 0);
        }
        // The answered id comes back without the flag, so the flag is set again to move on. The
        // loop ends when QUERYCTRL fails past the last control.
        query.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{V4L2_CID_BRIGHTNESS, V4L2_CID_CONTRAST, V4L2_CID_SATURATION,
                                               V4L2_CID_HUE}));
}

TEST_F(FakeDeviceTest, MovesACropIntoTheBoundsInsteadOfRefusingIt) {
    // PAL on S-Video makes the crop bounds 720x576, the frame the cases are measured against.
    ASSERT_EQ(SelectInput(kSVideo), 0);
    ASSERT_EQ(SetStandard(V4L2_STD_PAL), 0);
    const struct {
        v4l2_rect asked;
        v4l2_rect set;
    } cases[] = {
        {{700, 570, 640, 480}, {80, 96, 640, 480}},
        {{-10, -3, 641, 481}, {0, 0, 640, 480}},
        {{8, 16, 800, 600}, {0, 0, 720, 576}},
    };
    // Crops outside the bounds are moved or shrunk, not refused. 640x480 at 700,570 slides to
    // 720-640 = 80 and 576-480 = 96. A negative origin goes to 0, and 641x481 comes back as
    // 640x480. 800x600 shrinks to the whole 720x576 at 0,0.
    for (const auto& c : cases) {
        v4l2_selection selection{};
        selection.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        selection.target = V4L2_SEL_TGT_CROP;
        selection.r = c.asked;
        ASSERT_EQ(Call(VIDIOC_S_SELECTION, selection), 0);
        EXPECT_EQ(selection.r.left, c.set.left);
        EXPECT_EQ(selection.r.top, c.set.top);
        EXPECT_EQ(selection.r.width, c.set.width);
        EXPECT_EQ(selection.r.height, c.set.height);
    }
    v4l2_selection bounds{};
    bounds.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    bounds.target = V4L2_SEL_TGT_CROP_BOUNDS;
    ASSERT_EQ(Call(VIDIOC_G_SELECTION, bounds), 0);
    EXPECT_EQ(bounds.r.width, 720u);
    EXPECT_EQ(bounds.r.height, 576u);
}

TEST(FakeDeviceCrop, ADeviceWithoutCropLacksTheIoctl) {
    FakeDeviceDescription description;
    description.crop = false;
    FakeDevice device(description);
    const int fd = device.Open("/dev/video0", O_RDWR);
    v4l2_selection selection{};
    selection.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    selection.target = V4L2_SEL_TGT_CROP;
    // With crop false the selection ioctls answer ENOTTY, not ENODATA as on the webcam.
    EXPECT_EQ(ErrorOf(device.Ioctl(fd, VIDIOC_G_SELECTION, &selection)), ENOTTY);
}

TEST_F(FakeDeviceTest, FitsAskedFormatsToWhatItOffers) {
    // MJPEG is not offered, so it becomes YUYV, the first format, with bytesperline 720*2 = 1440.
    // S-Video has no frameSizes, so 100x100 becomes the standard's 720x576. NV12's bytesperline is
    // the luma's 720, and its sizeimage adds half-size chroma, 720*576*3/2. RGB24 takes 3 bytes a
    // pixel, so 2160.
    const struct {
        std::uint32_t input;
        std::uint32_t pixelformat, width, height;
        std::uint32_t gotFormat, gotWidth, gotHeight, bytesperline, sizeimage;
    } cases[] = {
        {kSVideo, V4L2_PIX_FMT_MJPEG, 720, 576, V4L2_PIX_FMT_YUYV, 720, 576, 1440, 1440 * 576},
        {kSVideo, V4L2_PIX_FMT_NV12, 100, 100, V4L2_PIX_FMT_NV12, 720, 576, 720, 720 * 576 * 3 / 2},
        {kSVideo, V4L2_PIX_FMT_RGB24, 720, 576, V4L2_PIX_FMT_RGB24, 720, 576, 2160, 2160 * 576},
        {kWebcam, V4L2_PIX_FMT_GREY, 1300, 700, V4L2_PIX_FMT_GREY, 1280, 720, 1280, 1280 * 720},
        {kWebcam, V4L2_PIX_FMT_RGB565, 0, 0, V4L2_PIX_FMT_RGB565, 640, 360, 1280, 1280 * 360},
    };
    // On the webcam, 1300x700 fits to 1280x720, the closest of its three sizes, and 0x0 fits to
    // its smallest, 640x360. RGB565 is 2 bytes a pixel, so 1280 per line.
    for (const auto& c : cases) {
        ASSERT_EQ(SelectInput(c.input), 0);
        v4l2_format format{};
        ASSERT_EQ(SetFormat(c.pixelformat, c.width, c.height, &format), 0);
        EXPECT_EQ(format.fmt.pix.pixelformat, c.gotFormat);
        EXPECT_EQ(format.fmt.pix.width, c.gotWidth);
        EXPECT_EQ(format.fmt.pix.height, c.gotHeight);
        EXPECT_EQ(format.fmt.pix.bytesperline, c.bytesperline);
        EXPECT_EQ(format.fmt.pix.sizeimage, c.sizeimage);
    }
    // The last case left the webcam selected, so YUYV's size at index 1 is its second discrete
    // size, 1280 wide.
    v4l2_frmsizeenum size{};
    size.pixel_format = V4L2_PIX_FMT_YUYV;
    size.index = 1;
    ASSERT_EQ(Call(VIDIOC_ENUM_FRAMESIZES, size), 0);
    EXPECT_EQ(size.type, V4L2_FRMSIZE_TYPE_DISCRETE);
    EXPECT_EQ(size.discrete.width, 1280u);
}

TEST_F(FakeDeviceTest, RefusesChangesWhileItHoldsBuffersButTakesControls) {
    ASSERT_EQ(SelectInput(kSVideo), 0);
    auto mapped = StartStream(2);
    // While the descriptor holds buffers, input, standard, format and a new buffer count are all
    // refused with EBUSY, yet controls are still set.
    EXPECT_EQ(SelectInput(kTv), EBUSY);
    EXPECT_EQ(SetStandard(V4L2_STD_NTSC), EBUSY);
    EXPECT_EQ(SetFormat(V4L2_PIX_FMT_UYVY, 720, 576), EBUSY);
    EXPECT_EQ(RequestBuffers(4), EBUSY);
    v4l2_control brightness{V4L2_CID_BRIGHTNESS, 200};
    EXPECT_EQ(Call(VIDIOC_S_CTRL, brightness), 0);

    // A second descriptor may not take buffers or start streaming while the first owns them, but
    // it may set controls.
    const int second = device.Open("/dev/video0", O_RDWR | O_NONBLOCK);
    ASSERT_GE(second, 0);
    EXPECT_EQ(RequestBuffers(2, second), EBUSY);
    EXPECT_EQ(Stream(VIDIOC_STREAMON, second), EBUSY);
    v4l2_control contrast{V4L2_CID_CONTRAST, 10};
    EXPECT_EQ(Call(VIDIOC_S_CTRL, contrast, second), 0);

    // Stopped but still holding buffers, the kernel refuses the input too.
    ASSERT_EQ(Stream(VIDIOC_STREAMOFF), 0);
    // Only REQBUFS with count 0 gives the buffers back and lets the input change.
    EXPECT_EQ(SelectInput(kTv), EBUSY);
    ASSERT_EQ(RequestBuffers(0), 0);
    EXPECT_EQ(SelectInput(kTv), 0);
    // Control values persist across the input change, whichever descriptor set them.
    EXPECT_EQ(device.ControlValue(V4L2_CID_BRIGHTNESS), 200);
    EXPECT_EQ(device.ControlValue(V4L2_CID_CONTRAST), 10);
    Unmap(mapped);
    EXPECT_EQ(device.Mappings(), 0u);
}

TEST_F(FakeDeviceTest, ClampsTheBufferCount) {
    // Each request replaces the last: 1 is raised to the minimum of 2, 4 is kept, and 20 is cut to
    // the maximum of 8.
    for (auto [asked, granted] : {std::pair{1u, 2u}, {4u, 4u}, {20u, 8u}}) {
        std::uint32_t count = 0;
        ASSERT_EQ(RequestBuffers(asked, -1, &count), 0);
        EXPECT_EQ(count, granted);
    }
    // Count 0 frees every buffer, so QUERYBUF of index 0 answers EINVAL.
    ASSERT_EQ(RequestBuffers(0), 0);
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    EXPECT_EQ(Call(VIDIOC_QUERYBUF, buffer), EINVAL);
}

TEST_F(FakeDeviceTest, StreamsNumberedColourBarFramesThroughMappedBuffers) {
    ASSERT_EQ(SelectInput(kSVideo), 0);
    ASSERT_EQ(SetFormat(V4L2_PIX_FMT_YUYV, 720, 576), 0);
    // Each frame is polled, dequeued, checked and queued again. Indexes therefore cycle 0, 1, 2 in
    // queue order, and sequence counts up from 0.
    auto mapped = StartStream(3);
    ASSERT_EQ(mapped.size(), 3u);
    std::int64_t lastUs = -1;
    for (std::uint32_t frame = 0; frame < 6; ++frame) {
        ASSERT_TRUE(PollOnce(1000) & POLLIN);
        v4l2_buffer buffer{};
        ASSERT_EQ(Dequeue(buffer), 0);
        EXPECT_EQ(buffer.sequence, frame);
        // A full YUYV frame is 720 pixels * 2 bytes * 576 rows = 829440 bytes.
        EXPECT_EQ(buffer.bytesused, 720u * 2 * 576);
        EXPECT_EQ(buffer.index, frame % 3);
        EXPECT_TRUE(buffer.flags & V4L2_BUF_FLAG_DONE);
        // Frames come at once, but each timestamp advances by a frame period, so it must rise
        // strictly.
        const std::int64_t atUs = buffer.timestamp.tv_sec * 1000000 + buffer.timestamp.tv_usec;
        EXPECT_GT(atUs, lastUs);
        lastUs = atUs;
        // This is the last row, 575 * 1440 bytes in. Each of the eight bars is 720 / 8 = 90 pixels
        // wide.
        const std::uint8_t* row = mapped[buffer.index] + 575 * 1440;
        // The first YUYV pair is 75% white: Y 180 with neutral chroma 128.
        EXPECT_EQ(std::vector<std::uint8_t>(row, row + 4), (std::vector<std::uint8_t>{180, 128, 180, 128}));
        // Byte 180 is pixel 90, the first of the yellow bar: Y 162, U 44, V 142.
        EXPECT_EQ(std::vector<std::uint8_t>(row + 180, row + 184), (std::vector<std::uint8_t>{162, 44, 162, 142}));
        // Byte 1438 is the luma of pixel 719, in the black bar: 16.
        EXPECT_EQ(row[1438], 16);
        ASSERT_EQ(Queue(buffer.index), 0);
    }
    ASSERT_EQ(Stream(VIDIOC_STREAMOFF), 0);
    EXPECT_EQ(PollOnce(), POLLERR);
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // STREAMOFF takes back every buffer: buffer 0 is no longer queued but still mapped. DQBUF
    // without a stream answers EINVAL.
    ASSERT_EQ(Call(VIDIOC_QUERYBUF, buffer), 0);
    EXPECT_FALSE(buffer.flags & V4L2_BUF_FLAG_QUEUED);
    EXPECT_TRUE(buffer.flags & V4L2_BUF_FLAG_MAPPED);
    EXPECT_EQ(Dequeue(buffer), EINVAL);
    Unmap(mapped);
    EXPECT_EQ(device.Mappings(), 0u);
}

// The red bar's bytes, the sixth of eight, in each pixel format.
TEST_F(FakeDeviceTest, DrawsTheColourBarsInEveryPixelFormat) {
    ASSERT_EQ(SelectInput(kSVideo), 0);
    // x = 450 is the first column of the sixth bar, red. luma is the size of a full-resolution
    // plane, and chromaX is the same column, 225, in a half-width chroma plane.
    const std::size_t x = 5 * 90;
    const std::size_t luma = 720 * 576;
    const std::size_t chromaX = x / 2;
    // Offsets are in row 0. Pixel 450 is even, so YUYV's pair starts at 2x as Y, U, then V at
    // 2x+3, while UYVY puts U first. RGB24 red is 191, 75% of 255. RGB565 packs 191 >> 3 = 23 into
    // bits 15-11, giving 0xB800, low byte first. NV12 follows the luma with interleaved U,V pairs;
    // YUV420 follows it with a luma/4 U plane, then V.
    const struct {
        std::uint32_t pixelformat;
        std::vector<std::size_t> at;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {V4L2_PIX_FMT_YUYV, {2 * x, 2 * x + 1, 2 * x + 3}, {65, 100, 212}},
        {V4L2_PIX_FMT_UYVY, {2 * x, 2 * x + 1, 2 * x + 2}, {100, 65, 212}},
        {V4L2_PIX_FMT_RGB24, {3 * x, 3 * x + 1, 3 * x + 2}, {191, 0, 0}},
        {V4L2_PIX_FMT_BGR24, {3 * x, 3 * x + 1, 3 * x + 2}, {0, 0, 191}},
        {V4L2_PIX_FMT_RGB565, {2 * x, 2 * x + 1}, {0x00, 0xb8}},
        {V4L2_PIX_FMT_GREY, {x}, {65}},
        {V4L2_PIX_FMT_NV12, {x, luma + 2 * chromaX, luma + 2 * chromaX + 1}, {65, 100, 212}},
        {V4L2_PIX_FMT_YUV420, {x, luma + chromaX, luma + luma / 4 + chromaX}, {65, 100, 212}},
    };
    for (const auto& c : cases) {
        // Each format streams from fresh buffers. A queued buffer is ready at once, so no Poll is
        // needed before Dequeue.
        ASSERT_EQ(SetFormat(c.pixelformat, 720, 576), 0);
        auto mapped = StartStream(2);
        v4l2_buffer buffer{};
        ASSERT_EQ(Dequeue(buffer), 0);
        for (std::size_t i = 0; i < c.at.size(); ++i) {
            EXPECT_EQ(mapped[buffer.index][c.at[i]], c.bytes[i]) << "format " << c.pixelformat << " byte " << c.at[i];
        }
        // The buffers are freed so the next S_FMT is not refused with EBUSY. lengths is cleared to
        // line up with the next StartStream's pointers.
        ASSERT_EQ(Stream(VIDIOC_STREAMOFF), 0);
        ASSERT_EQ(RequestBuffers(0), 0);
        Unmap(mapped);
        lengths.clear();
    }
}

TEST_F(FakeDeviceTest, HandsOverATamperedBufferOnceAndHoldsFramesBack) {
    auto mapped = StartStream(2);
    // The bytesused of 7, the index 9 (no such buffer) and the ERROR flag apply to the next
    // dequeue only.
    device.TamperNextBuffer({7u, 9u, V4L2_BUF_FLAG_ERROR});
    v4l2_buffer buffer{};
    ASSERT_EQ(Dequeue(buffer), 0);
    EXPECT_EQ(buffer.bytesused, 7u);
    EXPECT_EQ(buffer.index, 9u);
    EXPECT_TRUE(buffer.flags & V4L2_BUF_FLAG_ERROR);
    // The second buffer comes back untouched, with the format's full sizeimage.
    ASSERT_EQ(Dequeue(buffer), 0);
    EXPECT_EQ(buffer.bytesused, device.Format().sizeimage);
    EXPECT_FALSE(buffer.flags & V4L2_BUF_FLAG_ERROR);
    EXPECT_EQ(Dequeue(buffer), EAGAIN);  // both buffers are out

    ASSERT_EQ(Queue(0), 0);
    // With frames stopped, the queued buffer never becomes ready: Poll's revents is 0 and DQBUF
    // answers EAGAIN.
    device.StopFrames(true);
    EXPECT_EQ(PollOnce(50), 0);
    EXPECT_EQ(Dequeue(buffer), EAGAIN);
    device.StopFrames(false);
    // Resuming makes buffer 0 ready at once.
    EXPECT_TRUE(PollOnce() & POLLIN);
    Unmap(mapped);
}

TEST_F(FakeDeviceTest, AfterADisconnectEveryCallAnswersNoDevice) {
    auto mapped = StartStream(2);
    // After the unplug, calls on the open descriptor and new opens answer ENODEV. Munmap and Close
    // still succeed, so cleanup works.
    device.Disconnect();
    EXPECT_EQ(PollOnce(), POLLERR | POLLHUP);
    v4l2_capability cap{};
    EXPECT_EQ(Call(VIDIOC_QUERYCAP, cap), ENODEV);
    v4l2_buffer buffer{};
    EXPECT_EQ(Dequeue(buffer), ENODEV);
    EXPECT_EQ(device.Mmap(lengths[0], PROT_READ, MAP_SHARED, fd, 0), MAP_FAILED);
    EXPECT_EQ(errno, ENODEV);
    EXPECT_EQ(ErrorOf(device.Open("/dev/video0", O_RDWR)), ENODEV);
    Unmap(mapped);
    EXPECT_EQ(device.Close(fd), 0);
}

TEST_F(FakeDeviceTest, RefusesMappingsItDidNotOffer) {
    auto mapped = StartStream(2);
    const std::size_t length = lengths[0];
    const struct {
        std::size_t length;
        int flags;
        off_t offset;
    } cases[] = {
        {length, MAP_SHARED | MAP_FIXED, 0},
        {length, MAP_PRIVATE, 0},
        {length + 1, MAP_SHARED, 0},
        {length, MAP_SHARED, 12345},
    };
    // Only a shared, non-fixed mapping of exactly a buffer's length, at an offset QUERYBUF gave,
    // is accepted. MAP_FIXED, MAP_PRIVATE, one byte more, or an offset of no buffer all answer
    // EINVAL.
    for (const auto& c : cases) {
        EXPECT_EQ(device.Mmap(c.length, PROT_READ, c.flags, fd, c.offset), MAP_FAILED);
        EXPECT_EQ(errno, EINVAL);
    }
    // One byte short is refused and leaves the mapping in place, so Unmap below still succeeds.
    EXPECT_EQ(ErrorOf(device.Munmap(mapped[0], length - 1)), EINVAL);
    Unmap(mapped);
}

TEST_F(FakeDeviceTest, LogsTheIoctlsInOrder) {
    ASSERT_EQ(SelectInput(kSVideo), 0);
    auto mapped = StartStream(2);
    // Clearing drops the calls StartStream made, so the log holds only the teardown and the input
    // change, by name and in order.
    device.ClearCallLog();
    ASSERT_EQ(Stream(VIDIOC_STREAMOFF), 0);
    ASSERT_EQ(RequestBuffers(0), 0);
    ASSERT_EQ(SelectInput(kTv), 0);
    EXPECT_EQ(device.CallLog(), (std::vector<std::string>{"VIDIOC_STREAMOFF", "VIDIOC_REQBUFS", "VIDIOC_S_INPUT"}));
    Unmap(mapped);
}

TEST_F(FakeDeviceTest, AFrameThreadAndControlSetsShareTheDevice) {
    // A thread polls, dequeues and requeues 50 frames while this thread sets saturation 200 times
    // on the same descriptor. Both must finish with the expected counts and values.
    auto mapped = StartStream(4);
    std::atomic<int> frames{0};
    std::thread frameThread([&] {
        while (frames < 50) {
            pollfd entry{fd, POLLIN, 0};
            // A poll timeout or a failed DQBUF just retries; only a requeued frame counts.
            if (device.Poll(&entry, 1, 100) != 1) continue;
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            if (device.Ioctl(fd, VIDIOC_DQBUF, &buffer) != 0) continue;
            device.Ioctl(fd, VIDIOC_QBUF, &buffer);
            ++frames;
        }
    });
    // Values 0..199 all lie within saturation's 0..255 at step 1, so the last one set, 199, is
    // what stays.
    for (int value = 0; value < 200; ++value) {
        v4l2_control control{V4L2_CID_SATURATION, value};
        EXPECT_EQ(Call(VIDIOC_S_CTRL, control), 0);
    }
    frameThread.join();
    EXPECT_EQ(frames, 50);
    EXPECT_EQ(device.ControlValue(V4L2_CID_SATURATION), 199);
    Unmap(mapped);
}

}  // namespace
}  // namespace kivo::test
