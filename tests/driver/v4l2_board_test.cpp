// SPDX-License-Identifier: MIT
// The board on a V4L2 device, against the in-memory device: why a device
// cannot be opened, the stream stopped and started again around a change
// the device refuses while streaming, a grab of the bars the device sends,
// and settings put back on the same device only.
#include "base/settings.h"
#include "entry/board_choice.h"
#include "fake_device.h"
#include "frame/notice_pictures.h"
#include "frame/frame_path.h"
#include "frame/notices.h"
#include "jpeg_bars.h"
#include "live_window.h"
#include "test_files.h"
#include "win/win.h"
#include "yuv_matrices.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <thread>

namespace kivo {
namespace {

using test::FakeDevice;
using test::FakeDeviceDescription;
using test::Window;

// Opens the board on the device's /dev/video0 node with the given settings files; EXPECT rather
// than ASSERT, so a failed open returns a null pointer that the caller must check.
std::unique_ptr<LivePicture> OpenOn(FakeDevice& device, const BoardFiles& files = {}) {
    std::unique_ptr<LivePicture> board;
    // 0 means the open succeeded; other results are negative error numbers, as the next test
    // shows.
    EXPECT_EQ(OpenV4l2Board(device, "/dev/video0", files, board), 0);
    return board;
}

// Another program opens the device and takes its buffers; its descriptor,
// or -1 when that failed.
int AnotherProgramsBuffers(FakeDevice& device) {
    // A second descriptor on the same node, as another program's open would give.
    const int other = device.Open("/dev/video0", O_RDWR);
    v4l2_requestbuffers request{};
    // Two memory-mapped capture buffers; once another descriptor holds buffers, the board's own
    // open reports the device busy.
    request.count = 2;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    // The descriptor is returned only when the buffers were granted; the caller closes it to end
    // the other program.
    return device.Ioctl(other, VIDIOC_REQBUFS, &request) == 0 ? other : -1;
}

// Each failure returns a negative errno: -2 (ENOENT) for a node that is not there, -13 (EACCES)
// for one that refuses the open, -19 (ENODEV) for a node that cannot capture.
TEST(V4l2Board, ADeviceThatCannotBeUsedSaysWhy) {
    struct Case {
        const char* what;
        FakeDeviceDescription device;
        std::string path;
        int code;
    };
    // gone keeps the default description; its case asks for /dev/video7 instead of /dev/video0.
    FakeDeviceDescription gone, denied, output;
    denied.openError = EACCES;
    // Output and streaming, but no capture capability.
    output.capabilities = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING;
    const Case cases[] = {
        {"no such node", gone, "/dev/video7", -2},
        {"no permission", denied, "/dev/video0", -13},
        {"an output node", output, "/dev/video0", -19},
    };
    for (const Case& c : cases) {
        FakeDevice device(c.device);
        std::unique_ptr<LivePicture> board;
        // A Path choice names the node itself; the empty lists give no nodes to search.
        EXPECT_EQ(OpenChosenBoard({DeviceChoice::Kind::Path, c.path}, device, {}, {}, board), c.code)
            << c.what;
        EXPECT_FALSE(board) << c.what;
        // Every descriptor the failed open made is closed again.
        EXPECT_EQ(device.OpenDescriptors(), 0u) << c.what << ": nothing is left open";
    }
}

TEST(V4l2Board, AutoSkipsNodesThatAreNoCaptureDevicesButNotOnesItMayNotOpen) {
    FakeDeviceDescription output;
    output.capabilities = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING;
    FakeDevice outputOnly(output);
    std::unique_ptr<LivePicture> board;
    // An empty choice searches the listed nodes; the output node is skipped, and the open still
    // succeeds, with the virtual board.
    ASSERT_EQ(OpenChosenBoard({}, outputOnly, {"/dev/video0"}, {}, board), 0);
    EXPECT_EQ(board->GetSourceSystem(0), 0) << "the virtual board";
    EXPECT_EQ(board->GetActiveSource(), 0);

    FakeDeviceDescription denied;
    denied.openError = EACCES;
    FakeDevice locked(denied);
    board.reset();
    // A node that refused the open is reported with -13 instead of falling back to the virtual
    // board.
    EXPECT_EQ(OpenChosenBoard({}, locked, {"/dev/video0"}, {}, board), -13)
        << "a device DUVEZ may not open is said, not replaced by the virtual board";
}

TEST(V4l2Board, AGrabHoldsTheBarsAndAnInputChangeRestartsTheStream) {
    FakeDevice device;
    std::unique_ptr<LivePicture> board = OpenOn(device);
    ASSERT_TRUE(board);
    // Input 2 with standard 1, which gives a 720 x 576 frame.
    ASSERT_EQ(board->SetActiveSource(2), 1);
    ASSERT_EQ(board->SetSourceSystem(2, 1), 1);
    ASSERT_EQ(board->FreezeAndGrab(3), 1) << "without a window the board captures one frame";
    // Four bytes a pixel: 720 * 576 * 4 = 1,658,880.
    std::vector<std::uint8_t> bits(720 * 576 * 4);
    ASSERT_EQ(board->GrabToBuffer(bits.data(), static_cast<std::int32_t>(bits.size())), 720 * 576 * 4);
    // Samples eight columns, 45, 135 and on up to 675, on row 288, the middle of the frame.
    for (std::uint32_t x = 45; x < 720; x += 90) {
        const std::uint8_t* p = bits.data() + (static_cast<std::size_t>(288) * 720 + x) * 4;
        FakeDevice::Colour want = FakeDevice::ColourBarAt(x, 720);
        // The grab's bytes run blue, green, red, so p[2] is red and p[0] blue; 6 allows for the
        // round trip through the device's YUV.
        EXPECT_NEAR(p[2], want.r, 6) << x;
        EXPECT_NEAR(p[1], want.g, 6) << x;
        EXPECT_NEAR(p[0], want.b, 6) << x;
    }

    // The grab left the stream running, so the change below has a running stream to stop.
    ASSERT_TRUE(device.Streaming());
    // The call log is emptied so that only the input change's calls are seen.
    device.ClearCallLog();
    ASSERT_EQ(board->SetActiveSource(1), 1);
    EXPECT_EQ(device.CurrentInput(), 1u);
    EXPECT_TRUE(device.Streaming()) << "the stream runs again";
    const std::vector<std::string> log = device.CallLog();
    // at is the index of the first call of that name, or the log's size when it never came.
    auto at = [&](const char* name) { return std::find(log.begin(), log.end(), name) - log.begin(); };
    EXPECT_LT(at("VIDIOC_STREAMOFF"), at("VIDIOC_S_INPUT"));
    EXPECT_LT(at("VIDIOC_S_INPUT"), at("VIDIOC_STREAMON"));
    // STREAMON came at all, which also makes the two comparisons above meaningful.
    EXPECT_LT(at("VIDIOC_STREAMON"), static_cast<std::ptrdiff_t>(log.size()));

    EXPECT_EQ(board->SetActiveSource(0), 1);
    // Input 0 is a camera: a standard is refused, and its standard stays 0.
    EXPECT_EQ(board->SetSourceSystem(0, 1), 0) << "a webcam takes no standard";
    EXPECT_EQ(board->GetSourceSystem(0), 0);
    board->Close();
    // Close releases every mapping and descriptor.
    EXPECT_EQ(device.Mappings(), 0u);
    EXPECT_EQ(device.OpenDescriptors(), 0u);
}

TEST(V4l2Board, SettingsGoBackOnTheSameDeviceOnly) {
    sim::TempDir folder;
    // The settings file sits in a temporary folder; the second member is null.
    const BoardFiles files{folder / "board.ini", nullptr};
    {
        FakeDevice device;
        std::unique_ptr<LivePicture> board = OpenOn(device, files);
        ASSERT_EQ(board->SetActiveSource(1), 1);
        ASSERT_EQ(board->SetSourceSystem(1, 2), 1);
        ASSERT_EQ(board->SetVideoColor(0, 200), 1);
        // Sharpness, control 3, is filtered by the board, so only the settings file keeps it.
        ASSERT_EQ(board->SetVideoColor(3, 5), 1) << "sharpness in software";
        ASSERT_EQ(board->SaveSettings(), 1);
    }
    FakeDevice same;
    std::unique_ptr<LivePicture> board = OpenOn(same, files);
    // ReadSettings applies the file's section for this device, found by its name and bus info.
    ASSERT_EQ(board->ReadSettings(std::nullopt), 1);
    EXPECT_EQ(same.CurrentInput(), 1u);
    // Standard 2 on input 1 set the SECAM bit of that input's standard.
    EXPECT_TRUE(same.StandardOf(1) & V4L2_STD_SECAM);
    EXPECT_EQ(same.ControlValue(V4L2_CID_BRIGHTNESS), 200);
    std::int32_t value = 0, max = 0, min = 0;
    ASSERT_EQ(board->GetVideoColor(3, &value, &max, &min), 1);
    // The software sharpness comes back from the file.
    EXPECT_EQ(value, 5);

    FakeDeviceDescription other;
    // A different bus info gives a different section name, so the first device's section does not
    // apply.
    other.busInfo = "usb-0000:00:14.0-2";
    FakeDevice another(other);
    board = OpenOn(another, files);
    ASSERT_EQ(board->ReadSettings(std::nullopt), 1);
    EXPECT_EQ(another.CurrentInput(), 0u) << "another device keeps its own values";
    // 128 is the device's own default brightness, untouched by the read.
    EXPECT_EQ(another.ControlValue(V4L2_CID_BRIGHTNESS), 128);
    board.reset();  // closed before the device it holds goes
}

// The frame size, rate and aspect are the user's, and so are the keys of a
// newer board: a save of the device's settings writes them back.
TEST(V4l2Board, ASaveKeepsTheUsersOwnLinesInTheDevicesSection) {
    sim::TempDir folder;
    const BoardFiles files{folder / "board.ini", nullptr};
    // A hand-written section with its keys in another order, plus a section for another device.
    sim::WriteFile(files.settingsPath,
                   "[KIVO]\n[device Fake Card @ platform:fake-000]\naspect=stretch\nconnector=2\nfocus=auto\n"
                   "size=640x360\nrate=30\n[device Other @ usb-1]\nzoom=1\n");
    FakeDevice device;
    std::unique_ptr<LivePicture> board = OpenOn(device, files);
    // The read applies connector=2 from the file, and the set below changes it to 1.
    ASSERT_EQ(board->ReadSettings(std::nullopt), 1);
    ASSERT_EQ(board->SetActiveSource(1), 1);
    ASSERT_EQ(board->SaveSettings(), 1);
    const std::string text = sim::ReadFile(files.settingsPath);
    // The board's key comes first in the device's section, with the value just set.
    EXPECT_NE(text.find("[device Fake Card @ platform:fake-000]\nconnector=1\n"), std::string::npos) << text;
    // Size, rate and aspect follow in that fixed order, then the unknown focus; the other device's
    // section is written back as it was.
    EXPECT_NE(text.find("size=640x360\nrate=30\naspect=stretch\nfocus=auto\n[device Other @ usb-1]\nzoom=1\n"),
              std::string::npos)
        << text;
    board.reset();
}

TEST(V4l2Board, ADeviceStreamingToAnotherProgramIsInUse) {
    FakeDevice device;
    // Another descriptor holds the device's buffers before the board opens.
    const int other = AnotherProgramsBuffers(device);
    ASSERT_GE(other, 0);
    std::unique_ptr<LivePicture> board;
    // -16 is EBUSY, and no board is made.
    EXPECT_EQ(OpenV4l2Board(device, "/dev/video0", {}, board), -16);
    EXPECT_FALSE(board);
    device.Close(other);
}

TEST(V4l2Board, ControlsTheDeviceLacksOrReportsWronglyAreHeldToASaneRange) {
    FakeDeviceDescription odd;
    // Brightness spans -50 to 50 with a value of 10; contrast's minimum of 300 lies above its
    // maximum of 200.
    odd.controls = {
        {V4L2_CID_BRIGHTNESS, "Brightness", -50, 50, 1, 10},
        {V4L2_CID_CONTRAST, "Contrast", 300, 200, 1, 250},  // minimum above maximum
    };
    // Saturation and hue are absent from this device.
    FakeDevice device(odd);
    std::unique_ptr<LivePicture> board = OpenOn(device);
    ASSERT_TRUE(board);
    struct Expected {
        int control;
        std::int32_t value, min, max;
    };
    // value, min and max, as GetVideoColor must return them for each control number.
    const Expected expected[] = {
        {0, 10, -50, 50},  // the device's own range and value
        {1, 0, 0, 0},      // saturation: missing
        {2, 0, 0, 0},      // hue: missing
        {3, 0, -8, 8},     // sharpness: the board's own filter
        {4, 0, 0, 0},      // contrast: a range that makes no sense counts as missing
    };
    for (const Expected& e : expected) {
        // -1 in every out-parameter, so a call that leaves one unwritten shows.
        std::int32_t value = -1, max = -1, min = -1;
        ASSERT_EQ(board->GetVideoColor(e.control, &value, &max, &min), 1);
        EXPECT_EQ(value, e.value) << e.control;
        EXPECT_EQ(min, e.min) << e.control;
        EXPECT_EQ(max, e.max) << e.control;
    }
    // 51 is one above brightness's maximum of 50.
    EXPECT_EQ(board->SetVideoColor(0, 51), 0) << "outside the range: refused";
    // The minimum itself is accepted and reaches the device.
    EXPECT_EQ(board->SetVideoColor(0, -50), 1);
    EXPECT_EQ(device.ControlValue(V4L2_CID_BRIGHTNESS), -50);
    EXPECT_EQ(board->SetVideoColor(2, 0), 0) << "a missing control ignores sets";
    // Contrast counts as missing, so a set is refused, and the device keeps the 250 it started
    // with.
    EXPECT_EQ(board->SetVideoColor(4, 250), 0);
    EXPECT_EQ(device.ControlValue(V4L2_CID_CONTRAST), 250) << "untouched";
}

TEST(V4l2Board, TheViewportTrimsByCropOrInSoftware) {
    // Once with the device's crop and once without, where the board trims in software.
    for (bool crop : {true, false}) {
        SCOPED_TRACE(crop ? "by the device's crop" : "in software");
        FakeDeviceDescription description;
        description.crop = crop;
        FakeDevice device(description);
        std::unique_ptr<LivePicture> board = OpenOn(device);
        ASSERT_EQ(board->SetActiveSource(2), 1);
        ASSERT_EQ(board->SetSourceSystem(2, 1), 1);
        // A rectangle wholly outside the frame is still accepted and held inside the picture.
        RECT far{5000, 7000, 5720, 7576};
        ASSERT_EQ(board->SetInputViewport(&far), 1) << "held inside the picture";
        // Its right and bottom edges pass the 720 x 576 frame by 16 and 10; the read-back shows
        // them cut to the frame's edges.
        RECT trim{16, 10, 736, 586};
        ASSERT_EQ(board->SetInputViewport(&trim), 1);
        RECT now{};
        ASSERT_EQ(board->GetInputViewport(&now), 1);
        EXPECT_EQ(now.left, 16);
        EXPECT_EQ(now.top, 10);
        EXPECT_EQ(now.right, 720);
        EXPECT_EQ(now.bottom, 576);
        // With crop, the device's crop rectangle carries the viewport's top-left corner.
        if (crop) {
            EXPECT_EQ(device.CropOf(2).left, 16);
            EXPECT_EQ(device.CropOf(2).top, 10);
        }
        ASSERT_EQ(board->FreezeAndGrab(3), 1);
        std::vector<std::uint8_t> bits(720 * 576 * 4);
        // The device's frames after its crop (this one scales them back to
        // its frame size); trimmed in software, the picture less the trim.
        EXPECT_EQ(board->GrabToBuffer(bits.data(), static_cast<std::int32_t>(bits.size())),
                  crop ? 720 * 576 * 4 : 704 * 566 * 4);
        // Zero width, a negative left edge, and a bottom above the top: each is refused with 0.
        const RECT empty[] = {{10, 10, 10, 500}, {-1, 0, 720, 576}, {0, 20, 720, 10}};
        for (const RECT& r : empty) EXPECT_EQ(board->SetInputViewport(&r), 0);
    }
}

TEST(V4l2Board, BadBuffersAreDroppedAndTheStreamGoesOn) {
    FakeDevice device;
    std::unique_ptr<LivePicture> board = OpenOn(device);
    // Each tamper spoils one buffer: bytesused past the buffer, bytesused shorter than the format,
    // an index out of range, or the error flag.
    const test::BufferTamper tampers[] = {
        {720 * 480 * 2 * 4, std::nullopt, 0},   // bytesused beyond its buffer
        {100, std::nullopt, 0},                 // shorter than its format
        {std::nullopt, 17, 0},                  // an index out of range
        {std::nullopt, std::nullopt, V4L2_BUF_FLAG_ERROR},
    };
    for (const test::BufferTamper& tamper : tampers) {
        // Only the next buffer is spoiled; the board must drop it and take a later one.
        device.TamperNextBuffer(tamper);
        ASSERT_EQ(board->FreezeAndGrab(3), 1) << "a good frame follows the bad one";
        std::vector<std::uint8_t> bits(720 * 576 * 4);
        const std::int32_t size = board->GrabToBuffer(bits.data(), static_cast<std::int32_t>(bits.size()));
        ASSERT_GT(size, 0);
        // Row 200, column 100, of a 640-wide frame.
        const std::uint8_t* p = bits.data() + (static_cast<std::size_t>(200) * 640 + 100) * 4;
        EXPECT_NEAR(p[2], FakeDevice::ColourBarAt(100, 640).r, 6) << "a whole frame, never the bad one";
        // UnFreeze before the next tamper, so the next grab takes a new frame.
        ASSERT_EQ(board->UnFreeze(), 1);
    }
}

TEST(V4l2Board, WithoutFramesAGrabGivesNothingAndWritesNothing) {
    FakeDevice device;
    std::unique_ptr<LivePicture> board = OpenOn(device);
    device.StopFrames(true);
    // With no frame to grab, the result is 0.
    EXPECT_EQ(board->FreezeAndGrab(2), 0);
    sim::TempDir folder;
    EXPECT_EQ(board->GrabToFile((folder / "shot.bmp").c_str()), 0);
    // A failed grab to a file creates no file.
    EXPECT_FALSE(sim::Exists(folder / "shot.bmp"));
}

// The colour the window shows under a notice, compared exactly at its top-left.
constexpr std::uint32_t kNoticeBackground = 0x202830;

// The window shows the bars (the first, light grey) at its left edge.
bool ShowsBars(const Window& w) { return (w.At(2, 60) >> 16) > 0x90; }
bool ShowsNotice(const Window& w) { return w.At(2, 2) == kNoticeBackground; }

// Shows the board in a 160 x 120 window and waits for the bars; an ASSERT failure here ends only
// this helper, so the caller's own checks still run.
void GoLive(LivePicture& board, const Window& window) {
    std::int32_t x = 0, y = 0, width = 160, height = 120;
    // The window's origin and size go in as pointers, set to 0, 0 and 160 x 120.
    ASSERT_EQ(board.SetOutputWindow(window.Handle(), &x, &y, &width, &height), 1);
    ASSERT_TRUE(window.Shows(ShowsBars)) << "the live picture";
}

TEST(V4l2Board, WithoutSignalTheWindowSaysSoAGrabGivesNothingAndFramesComeBackByThemselves) {
    FakeDevice device;
    std::unique_ptr<LivePicture> board = OpenOn(device);
    Window window;
    GoLive(*board, window);
    device.StopFrames(true);
    EXPECT_TRUE(window.Shows(ShowsNotice)) << "no frame for a second: the no-signal notice";
    EXPECT_EQ(board->FreezeAndGrab(3), 0) << "nothing to grab";
    // UnFreeze, so the grab after the frames return takes a new one.
    EXPECT_EQ(board->UnFreeze(), 1);
    device.StopFrames(false);
    // The board picks the frames up again without any call.
    EXPECT_TRUE(window.Shows(ShowsBars)) << "the picture comes back";
    EXPECT_EQ(board->FreezeAndGrab(3), 1);
}

// The frame thread waits on the device while frames are late; each change
// below stops and restarts the stream under it. A device that offers read()
// turns any wait on it while it has no buffers into the kernel's read()
// emulation, and refuses buffers from then on.
TEST(V4l2Board, ChangesWhileFramesAreLateLeaveTheStreamFreeToStartAgain) {
    FakeDeviceDescription readable;
    // Offering read() means that a wait on the device while it holds no buffers would start the
    // read emulation, which the check below catches.
    readable.capabilities |= V4L2_CAP_READWRITE;
    FakeDevice device(readable);
    std::unique_ptr<LivePicture> board = OpenOn(device);
    Window window;
    GoLive(*board, window);
    device.StopFrames(true);
    RECT viewport{8, 8, 700, 470};
    // Twelve changes, four of each kind: i % 3 picks an input change (2, 1, 2, 1 for i = 0, 3, 6,
    // 9), a standard change (1, 0, 1, 0 for i = 1, 4, 7, 10) or a viewport change, with left and
    // top at 12, 18, 24 and 30.
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        // Five milliseconds for the frame thread to be waiting on the device again before the next
        // change.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the thread back waiting
        switch (i % 3) {
            case 0: ASSERT_EQ(board->SetActiveSource(i % 2 ? 1 : 2), 1); break;
            // The standard is set on whichever input is active now.
            case 1: ASSERT_EQ(board->SetSourceSystem(board->GetActiveSource(), i % 2), 1); break;
            default:
                viewport.left = viewport.top = 8 + 2 * i;
                ASSERT_EQ(board->SetInputViewport(&viewport), 1);
        }
        // The frame thread never waited on the device while a change had its buffers released.
        ASSERT_FALSE(device.ReadEmulationStarted()) << "no wait while the device had no buffers";
        ASSERT_TRUE(device.Streaming()) << "the stream runs again";
    }
    device.StopFrames(false);
    EXPECT_TRUE(window.Shows(ShowsBars)) << "the picture comes back";
}

// The notice is in the user's language: ctest runs this under an English and
// under a Japanese environment.
TEST(V4l2Board, TheNoticeSpeaksTheUsersLanguage) {
    const bool japanese = win::UserMessageLanguage() == "ja";
    // Draws a notice at 160 x 120 and keeps the low 24 bits of each pixel, the colour without the
    // top byte.
    auto drawn = [](const NoticeMask& mask) {
        Picture picture;
        DrawNotice(mask, 160, 120, picture);
        std::vector<std::uint32_t> pixels;
        for (std::uint32_t pixel : picture.pixels) pixels.push_back(pixel & 0xFFFFFF);
        return pixels;
    };
    const auto user = drawn((japanese ? kJapaneseNotices : kEnglishNotices).noSignal);
    const auto other = drawn((japanese ? kEnglishNotices : kJapaneseNotices).noSignal);
    // The two languages' notices differ, so the comparison below tells which one was shown.
    ASSERT_NE(user, other);

    FakeDevice device;
    std::unique_ptr<LivePicture> board = OpenOn(device);
    Window window;
    GoLive(*board, window);
    device.StopFrames(true);
    ASSERT_TRUE(window.Shows(ShowsNotice));
    std::vector<std::uint32_t> shown;
    // Reads the window's pixels, masked the same way.
    win::ReadSurface(window.Handle(), [&](const win::SurfaceView& view) {
        for (int i = 0; i < view.width * view.height; ++i) shown.push_back(view.pixels[i] & 0xFFFFFF);
    });
    EXPECT_TRUE(shown == user) << (japanese ? "the Japanese" : "the English") << " notice";
}

TEST(V4l2Board, ADevicePulledAndPutBackComesBackWithTheBoardsSettings) {
    FakeDevice device;
    std::unique_ptr<LivePicture> board = OpenOn(device);
    ASSERT_EQ(board->SetActiveSource(2), 1);
    ASSERT_EQ(board->SetSourceSystem(2, 2), 1);
    ASSERT_EQ(board->SetVideoColor(0, 77), 1);
    Window window;
    GoLive(*board, window);

    // The device goes away while the board is showing it.
    device.Disconnect();
    EXPECT_TRUE(window.Shows(ShowsNotice)) << "the device-lost notice";
    EXPECT_EQ(board->FreezeAndGrab(3), 0);
    EXPECT_EQ(board->UnFreeze(), 1);
    // The board's own values stay readable without the device.
    EXPECT_EQ(board->GetActiveSource(), 2) << "calls go on without the device";

    device.Replug();  // back with its defaults: input 0, brightness 128
    EXPECT_TRUE(window.Shows(ShowsBars)) << "the live picture again, with no restart";
    // Input 2, SECAM and brightness 77 go back onto the device once it is plugged in again.
    EXPECT_EQ(device.CurrentInput(), 2u);
    EXPECT_TRUE(device.StandardOf(2) & V4L2_STD_SECAM);
    EXPECT_EQ(device.ControlValue(V4L2_CID_BRIGHTNESS), 77);
    EXPECT_EQ(board->FreezeAndGrab(3), 1);
    board->Close();
    // Close also closed the descriptor of the lost device.
    EXPECT_EQ(device.OpenDescriptors(), 0u) << "the lost descriptor was closed too";
}

TEST(V4l2Board, ADeviceAnotherProgramStreamsFromSaysBusyUntilItIsFree) {
    FakeDevice device;
    std::unique_ptr<LivePicture> board = OpenOn(device);
    // Another program takes the buffers after the board has opened.
    const int other = AnotherProgramsBuffers(device);
    ASSERT_GE(other, 0);
    Window window;
    std::int32_t x = 0, y = 0, width = 160, height = 120;
    // Showing the board now meets a device that is busy with another program.
    ASSERT_EQ(board->SetOutputWindow(window.Handle(), &x, &y, &width, &height), 1);
    EXPECT_TRUE(window.Shows(ShowsNotice)) << "the device-busy notice";
    device.Close(other);  // the other program ends
    // With the other descriptor closed, the board tries again by itself, and the stream starts.
    EXPECT_TRUE(window.Shows(ShowsBars)) << "tried again, the stream starts";
}

// A webcam with one frame size, 640 x 360 (16:9), in YUYV or motion JPEG.
FakeDeviceDescription SixteenByNineWebcam(std::uint32_t fourcc) {
    FakeDeviceDescription description;
    // One camera input with one frame size, 640 x 360.
    description.inputs = {{"Webcam 0", V4L2_INPUT_TYPE_CAMERA, 0, {{640, 360}}}};
    description.formats = {fourcc};
    // Motion JPEG needs frames that are JPEG data; for YUYV the description's own frames are used.
    if (fourcc == V4L2_PIX_FMT_MJPEG)
        description.producer = [bars = test::EncodeBars(640, 360, {2, 1})](const test::FakeFrame& frame,
                                                                           std::uint8_t* data,
                                                                           std::size_t size) -> std::size_t {
            // A frame of another size, or a buffer too small for the JPEG, gives 0 bytes.
            if (frame.width != 640 || frame.height != 360 || size < bars.size()) return 0;
            std::copy(bars.begin(), bars.end(), data);
            return bars.size();
        };
    return description;
}

// Whether every pixel of rows [first, last) of the window is black.
bool RowsAreBlack(const Window& window, int first, int last) {
    // Exact 0 for each of the window's 160 columns.
    for (int y = first; y < last; ++y)
        for (int x = 0; x < 160; ++x)
            if (window.At(x, y) != 0) return false;
    return true;
}

// A 16:9 picture in the 160 x 120 window is 160 x 90 at rows 15 to 104,
// black bars above and below; with aspect=stretch it fills the window. A
// grab is the whole frame, never the bars.
TEST(V4l2Board, APictureOfAnotherShapeIsShownWholeBetweenBlackBarsOrStretched) {
    struct Case {
        const char* name;
        std::uint32_t fourcc;
        // Empty means no aspect key in the file at all.
        std::optional<Aspect> aspect;
    };
    const Case cases[] = {
        {"YUYV", V4L2_PIX_FMT_YUYV, std::nullopt},
        {"motion JPEG", V4L2_PIX_FMT_MJPEG, std::nullopt},
        {"aspect=keep", V4L2_PIX_FMT_YUYV, Aspect::Keep},
        {"aspect=stretch", V4L2_PIX_FMT_YUYV, Aspect::Stretch},
        {"motion JPEG, aspect=stretch", V4L2_PIX_FMT_MJPEG, Aspect::Stretch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::TempDir folder;
        const BoardFiles files{folder / "board.ini", nullptr};
        const FakeDeviceDescription description = SixteenByNineWebcam(c.fourcc);
        SettingsFile saved;
        // The device's section is named from its card and bus info, so the board finds it.
        saved.devices[DeviceSectionName(description.card, description.busInfo)].aspect = c.aspect;
        // Written before the open, then applied by ReadSettings.
        ASSERT_TRUE(SaveSettingsFile(files.settingsPath, saved));
        FakeDevice device(description);
        std::unique_ptr<LivePicture> board = OpenOn(device, files);
        ASSERT_TRUE(board);
        ASSERT_EQ(board->ReadSettings(std::nullopt), 1);
        Window window;
        GoLive(*board, window);
        // Keep and no aspect key both give black bars; only Stretch fills the window.
        const bool stretched = c.aspect == Aspect::Stretch;
        // The light bar on the picture's first and last rows.
        const int top = stretched ? 0 : 15, bottom = stretched ? 119 : 104;
        // Shows waits for the first matching picture; the later checks read the window directly.
        EXPECT_TRUE(window.Shows([&](const Window& w) { return (w.At(2, top) >> 16) > 0x90; })) << "row " << top;
        EXPECT_GT(window.At(2, bottom) >> 16, 0x90u) << "row " << bottom;
        if (!stretched) {
            // Rows 0 to 14 above the picture and 105 to 119 below it.
            EXPECT_TRUE(RowsAreBlack(window, 0, 15)) << "the bar above";
            EXPECT_TRUE(RowsAreBlack(window, 105, 120)) << "the bar below";
        }

        ASSERT_EQ(board->FreezeAndGrab(3), 1);
        std::vector<std::uint8_t> bits(640 * 360 * 4);
        // The grab is the frame's whole 640 x 360, whatever the window shows.
        ASSERT_EQ(board->GrabToBuffer(bits.data(), static_cast<std::int32_t>(bits.size())), 640 * 360 * 4)
            << "the whole frame";
        for (int y : {0, 359}) {
            // Column 2 on the first row and on the last.
            const std::uint8_t* p = bits.data() + static_cast<std::size_t>(y) * 640 * 4 + 2 * 4;
            EXPECT_GT(p[2], 0x90) << "the light bar on row " << y << ", no black bar";
        }
        // The board goes before the device, which is built anew for each case.
        board.reset();
    }
}

// The frame size, rate and aspect are the user's, written by hand: the
// board's own save keeps them.
TEST(V4l2Board, TheKeysWrittenByHandOutliveTheBoardsSave) {
    sim::TempDir folder;
    const BoardFiles files{folder / "board.ini", nullptr};
    FakeDevice device;
    // The section name, built for the default device's card and bus info.
    const std::string section = DeviceSectionName("Fake Card", "platform:fake-000");
    SettingsFile written;
    written.devices[section].aspect = Aspect::Stretch;
    written.devices[section].size = FrameSize{640, 360};
    written.devices[section].rate = 30;
    ASSERT_TRUE(SaveSettingsFile(files.settingsPath, written));
    std::unique_ptr<LivePicture> board = OpenOn(device, files);
    ASSERT_EQ(board->ReadSettings(std::nullopt), 1);
    ASSERT_EQ(board->SetVideoColor(0, 99), 1);
    // The save writes the board's values and keeps the keys written by hand.
    ASSERT_EQ(board->SaveSettings(), 1);
    SettingsFile read;
    // Read straight from the file, without the board.
    ASSERT_EQ(ReadSettingsFile(files.settingsPath, read), SettingsRead::Read);
    const DeviceSettings& saved = read.devices[section];
    EXPECT_EQ(saved.controls[0], 99) << "the board's own values are saved";
    EXPECT_EQ(saved.aspect, Aspect::Stretch);
    EXPECT_EQ(saved.size, (FrameSize{640, 360}));
    EXPECT_EQ(saved.rate, 30);
}

// An analog frame is 4:3 whatever its pixels' count: in a 4:3 window it is
// exactly the frame scaled to the window, as it always was.
TEST(V4l2Board, AnAnalogPictureFillsAFourByThreeWindowAsItAlwaysDid) {
    // Standard 0 gives 720 x 480, and standard 1 gives 720 x 576.
    for (int standard : {0, 1}) {
        SCOPED_TRACE(standard ? "PAL, 720 x 576" : "NTSC, 720 x 480");
        FakeDevice device;
        std::unique_ptr<LivePicture> board = OpenOn(device);
        ASSERT_EQ(board->SetActiveSource(2), 1);
        ASSERT_EQ(board->SetSourceSystem(2, standard), 1);
        Window window;
        GoLive(*board, window);
        ASSERT_EQ(board->FreezeAndGrab(3), 1);
        // The frame's size as the device now has it.
        const v4l2_pix_format format = device.Format();
        std::vector<std::uint8_t> bits(static_cast<std::size_t>(format.width) * format.height * 4);
        ASSERT_EQ(board->GrabToBuffer(bits.data(), static_cast<std::int32_t>(bits.size())),
                  static_cast<std::int32_t>(bits.size()));
        // The grab's rows go bottom first.
        Picture frame{static_cast<int>(format.width), static_cast<int>(format.height), {}};
        // The buffer's row 0 is the picture's bottom; going from its last row up, frame.pixels
        // comes out top row first.
        for (int y = frame.height - 1; y >= 0; --y)
            for (int x = 0; x < frame.width; ++x) {
                const std::uint8_t* p = bits.data() + (static_cast<std::size_t>(y) * frame.width + x) * 4;
                // Packed as 0xRRGGBB from the blue, green and red bytes.
                frame.pixels.push_back(static_cast<std::uint32_t>(p[2] << 16 | p[1] << 8 | p[0]));
            }
        Picture scaled;
        // The frame scaled to the window's 160 x 120 must equal the window pixel for pixel, with
        // no bars.
        ScalePicture(frame, 160, 120, scaled);
        // Every mismatch is counted, but only the first five are reported.
        int wrong = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x)
                if (window.At(x, y) != (scaled.pixels[static_cast<std::size_t>(y) * 160 + x] & 0xFFFFFF) &&
                    ++wrong <= 5)
                    ADD_FAILURE() << "at " << x << "," << y;
    }
}

// The board's trace goes to a file of the test's own while it lives.
class TraceFile {
public:
    // folder_ is built before the constructor's body runs, so Path() already names a file inside
    // it; setenv with 1 replaces a trace that was set before.
    TraceFile() { ::setenv("KIVO_TRACE", Path().c_str(), 1); }
    // The trace stops when this object goes; declared before the board, it outlives the board.
    ~TraceFile() { ::unsetenv("KIVO_TRACE"); }
    std::string Path() const { return folder_ / "trace.txt"; }
    // Empty when the board has written no trace yet.
    std::string Read() const { return sim::Exists(Path()) ? sim::ReadFile(Path()) : std::string(); }

private:
    sim::TempDir folder_;
};

// Many capture drivers speak only the multiplanar calls; a frame in one
// plane is all the board needs of them. A node it cannot use is named in the
// trace with the reason.
TEST(V4l2Board, AMultiplanarOnlyDeviceIsDrivenAndANodePassedOverIsNamed) {
    TraceFile trace;
    FakeDeviceDescription planar;
    // Multiplanar capture only, with no single-planar capture.
    planar.capabilities = V4L2_CAP_VIDEO_CAPTURE_MPLANE | V4L2_CAP_STREAMING;
    FakeDevice device(planar);
    std::unique_ptr<LivePicture> board;
    // The node search takes the multiplanar device instead of passing over it.
    ASSERT_EQ(OpenChosenBoard({}, device, {"/dev/video0"}, {}, board), 0);
    ASSERT_EQ(board->SetActiveSource(2), 1) << "the device's S-Video input, not the virtual board's";
    ASSERT_EQ(board->FreezeAndGrab(3), 1);
    std::vector<std::uint8_t> bits(720 * 576 * 4);
    const std::int32_t size = board->GrabToBuffer(bits.data(), static_cast<std::int32_t>(bits.size()));
    // Either standard's frame size is accepted.
    ASSERT_TRUE(size == 720 * 576 * 4 || size == 720 * 480 * 4) << size;
    for (std::uint32_t x = 45; x < 720; x += 90) {
        // Row 200 of a 720-wide frame.
        const std::uint8_t* p = bits.data() + (static_cast<std::size_t>(200) * 720 + x) * 4;
        FakeDevice::Colour want = FakeDevice::ColourBarAt(x, 720);
        EXPECT_NEAR(p[2], want.r, 6) << x;
        EXPECT_NEAR(p[1], want.g, 6) << x;
        EXPECT_NEAR(p[0], want.b, 6) << x;
    }
    // The trace is read after the board is gone.
    board.reset();
    EXPECT_NE(trace.Read().find("# auto: /dev/video0"), std::string::npos) << trace.Read();

    FakeDeviceDescription output;
    output.capabilities = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING;
    FakeDevice outputOnly(output);
    // The output node is passed over, and the virtual board opens with 0.
    ASSERT_EQ(OpenChosenBoard({}, outputOnly, {"/dev/video0"}, {}, board), 0);
    EXPECT_NE(trace.Read().find("# auto: /dev/video0 passed over: not a video capture device"), std::string::npos)
        << trace.Read();
}

TEST(V4l2Board, AWebcamsMotionJpegIsDecodedAndFramesCutShortAreDroppedAndCounted) {
    TraceFile trace;
    const std::vector<std::uint8_t> whole = test::EncodeBars(640, 360, {2, 1});
    // Atomic because the producer, called for the device's frames, and the test's thread both
    // change and read it.
    std::atomic<int> cutShort{0};
    FakeDeviceDescription description;
    description.inputs = {{"Webcam 0", V4L2_INPUT_TYPE_CAMERA, 0, {{640, 360}}}};
    description.formats = {V4L2_PIX_FMT_MJPEG};
    description.producer = [&](const test::FakeFrame& frame, std::uint8_t* data, std::size_t size) -> std::size_t {
        if (frame.pixelformat != V4L2_PIX_FMT_MJPEG || frame.width != 640 || frame.height != 360 ||
            size < whole.size())
            return 0;
        // Cut in the middle of the picture's data, as a USB transfer that
        // lost its end: decoded anyway, the lower half would be grey.
        const std::size_t used = cutShort.fetch_sub(1) > 0 ? whole.size() / 2 : whole.size();
        std::copy_n(whole.begin(), used, data);
        return used;
    };
    FakeDevice device(description);
    std::unique_ptr<LivePicture> board = OpenOn(device);

    // The bars, at full range, on the frame's last rows too.
    auto grabHoldsTheBars = [&] {
        std::vector<std::uint8_t> bits(640 * 360 * 4);
        // Any other size means the grab was not a whole 640 x 360 frame.
        if (board->GrabToBuffer(bits.data(), static_cast<std::int32_t>(bits.size())) != 640 * 360 * 4) return false;
        // Rows 10 and 350, near the top and the bottom, so a frame decoded only in its upper half
        // fails.
        for (int y : {10, 350})
            for (int x = 8; x < 640; x += 16) {
                const std::uint8_t* p = bits.data() + (static_cast<std::size_t>(y) * 640 + x) * 4;
                const std::uint32_t want = test::BarAt(x);
                // Each of red, green and blue must lie within 8 of the bar.
                if (std::abs(p[2] - static_cast<int>(want >> 16 & 255)) > 8 ||
                    std::abs(p[1] - static_cast<int>(want >> 8 & 255)) > 8 ||
                    std::abs(p[0] - static_cast<int>(want & 255)) > 8)
                    return false;
            }
        return true;
    };
    ASSERT_EQ(board->FreezeAndGrab(3), 1);
    EXPECT_TRUE(grabHoldsTheBars());
    // UnFreeze, so the next grab waits for a new frame.
    ASSERT_EQ(board->UnFreeze(), 1);

    // The stream goes on without a window: the device sends three frames
    // cut short, then the next grab takes a frame that came after them.
    cutShort = 3;
    // Waits at most 250 * 20 ms = 5 seconds for the producer to have sent the three cut frames.
    for (int i = 0; i < 250 && cutShort.load() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_LE(cutShort.load(), 0) << "the device sent the frames cut short";
    ASSERT_EQ(board->FreezeAndGrab(3), 1) << "a whole frame follows the ones cut short";
    EXPECT_TRUE(grabHoldsTheBars()) << "never a frame decoded in part";
    board.reset();
    const std::string lines = trace.Read();
    // The drop count starts at 1 and reaches 3 for the three cut frames.
    EXPECT_NE(lines.find("# dropped frame 1: a frame shorter than its format, or one that does not decode"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("# dropped frame 3: "), std::string::npos) << lines;
}

// An HD webcam's frames as its device describes them: the grab holds the
// colours its Y'CbCr stands for by that description (written here by the
// textbook formulas), not by the BT.601 of standard-definition video.
TEST(V4l2Board, AnHdSourceIsConvertedByTheMatrixItsDeviceDescribes) {
    struct Case {
        const char* name;
        // colorspace, encoding and quantization as the input reports them; matrix is what the
        // producer encodes with.
        std::uint32_t colorspace, encoding, quantization;
        const test::YuvMatrix& matrix;
    };
    const Case cases[] = {
        {"Rec. 709, all else left to it", V4L2_COLORSPACE_REC709, 0, 0, test::kBt709},
        {"BT.2020 at full range, said", V4L2_COLORSPACE_SRGB, V4L2_YCBCR_ENC_BT2020, V4L2_QUANTIZATION_FULL_RANGE,
         test::kBt2020Full},
    };
    constexpr std::uint32_t kWidth = 1280, kHeight = 720;
    constexpr std::uint32_t kGreen75 = 0x00BF00;  // the 75% bars' green
    // A bar's colour packed as 0xRRGGBB.
    auto barAt = [&](std::uint32_t x) {
        const FakeDevice::Colour bar = FakeDevice::ColourBarAt(x, kWidth);
        return static_cast<std::uint32_t>(bar.r << 16 | bar.g << 8 | bar.b);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDeviceDescription description;
        description.inputs = {{"Webcam 0", V4L2_INPUT_TYPE_CAMERA, 0, {{kWidth, kHeight}}, c.colorspace, c.encoding,
                               c.quantization}};
        description.formats = {V4L2_PIX_FMT_YUYV};
        // Each row holds the same bars; x steps by 2 since one Y Cb Y Cr group covers two pixels.
        description.producer = [&](const test::FakeFrame& frame, std::uint8_t* data, std::size_t size) -> std::size_t {
            if (frame.width != kWidth || frame.height != kHeight || size < kWidth * kHeight * 2) return 0;
            for (std::uint32_t x = 0; x < kWidth; x += 2) {
                const test::Ycbcr colour = test::Encode(barAt(x), c.matrix);
                // YUYV order: the first pixel's Y, then Cb, the second pixel's Y, then Cr; both
                // pixels get the colour at x.
                const std::uint8_t pair[4] = {static_cast<std::uint8_t>(colour.y), static_cast<std::uint8_t>(colour.cb),
                                              static_cast<std::uint8_t>(colour.y), static_cast<std::uint8_t>(colour.cr)};
                // Two bytes a pixel, so the group for pixel x of row y starts at (y * 1280 + x) *
                // 2.
                for (std::uint32_t y = 0; y < kHeight; ++y) std::copy_n(pair, 4, data + (y * kWidth + x) * 2);
            }
            return kWidth * kHeight * 2;
        };
        FakeDevice device(description);
        std::unique_ptr<LivePicture> board = OpenOn(device);
        ASSERT_TRUE(board);
        ASSERT_EQ(board->FreezeAndGrab(3), 1);
        std::vector<std::uint8_t> bits(kWidth * kHeight * 4);
        ASSERT_EQ(board->GrabToBuffer(bits.data(), static_cast<std::int32_t>(bits.size())),
                  static_cast<std::int32_t>(bits.size()));
        // x = 80, 240 and on up to 1200: the middle of eight columns, each 160 wide.
        for (std::uint32_t x = kWidth / 16; x < kWidth; x += kWidth / 8) {
            const std::uint8_t* p = bits.data() + (static_cast<std::size_t>(kHeight / 2) * kWidth + x) * 4;
            const std::uint32_t got = static_cast<std::uint32_t>(p[2] << 16 | p[1] << 8 | p[0]);
            const std::uint32_t bar = barAt(x);
            // The expected colour is the bar through the same matrix both ways, so rounding in the
            // encoding is allowed for.
            const std::uint32_t want = test::Decode(test::Encode(bar, c.matrix), c.matrix);
            EXPECT_TRUE(test::Near(got, want, 3, c.matrix)) << x << ": " << std::hex << got << ", not " << want;
            // For the green bar, BT.601 decoding must land more than 12 away, so this case can
            // tell the two matrices apart.
            if (bar == kGreen75) {
                EXPECT_GT(test::RedGreenDistance(want, test::Decode(test::Encode(bar, c.matrix), test::kBt601)), 12)
                    << "the green bar read as BT.601 would be far off";
            }
        }
    }
}


// ---- the frame size and rate chosen for the picture ---------------------

test::FakeMode Mode(std::uint32_t fourcc, std::uint32_t width, std::uint32_t height,
                    std::vector<v4l2_fract> intervals) {
    // One format at one size, with its list of frame intervals.
    return {fourcc, {width, height, std::move(intervals)}};
}

// The bars in every format the camera sends: encoded as JPEG for motion
// JPEG, drawn for the rest.
test::FakeProducer BarsInAnyFormat() {
    // JPEG data for each size, encoded on first use; shared_ptr, so every copy of the producer
    // shares the cache.
    auto encoded = std::make_shared<std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::uint8_t>>>();
    return [encoded](const test::FakeFrame& frame, std::uint8_t* data, std::size_t size) -> std::size_t {
        if (frame.pixelformat != V4L2_PIX_FMT_MJPEG) {
            // Any other format is drawn and fills the buffer whole.
            FakeDevice::FillColourBars(frame, data, size);
            return size;
        }
        auto& jpeg = (*encoded)[{frame.width, frame.height}];
        if (jpeg.empty()) jpeg = test::EncodeBars(static_cast<int>(frame.width), static_cast<int>(frame.height));
        // A buffer too small for the JPEG gives 0 bytes.
        if (jpeg.size() > size) return 0;
        std::copy(jpeg.begin(), jpeg.end(), data);
        return jpeg.size();
    };
}

// A USB camera: one input without standards, YUYV and motion JPEG at the
// sizes and rates of `modes`.
FakeDeviceDescription Camera(std::vector<test::FakeMode> modes) {
    FakeDeviceDescription camera;
    // Card "Cam" on bus "usb-1" gives the section [device Cam @ usb-1] that the frame tests write.
    camera.card = "Cam";
    camera.busInfo = "usb-1";
    // No frame sizes on the input itself; modes supplies them.
    camera.inputs = {{"Camera 1", V4L2_INPUT_TYPE_CAMERA, 0, {}}};
    camera.inputs[0].modes = std::move(modes);
    camera.formats = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG};
    camera.crop = false;
    camera.producer = BarsInAnyFormat();
    return camera;
}

// Sizes and rates as ranges, in YUYV and motion JPEG.
FakeDeviceDescription RangeCamera(test::FakeSizeRange range) {
    FakeDeviceDescription camera = Camera({});
    // Sizes and rates come from the range instead.
    camera.inputs[0].range = range;
    return camera;
}

// The trace's lines that name the frame chosen.
std::vector<std::string> FormatLines(const std::string& trace) {
    std::vector<std::string> lines;
    // "# format: " is 10 characters; each line's text runs from after it to the newline, and
    // searching again from at + 1 finds the next line.
    for (std::size_t at = trace.find("# format: "); at != std::string::npos; at = trace.find("# format: ", at + 1))
        lines.push_back(trace.substr(at + 10, trace.find('\n', at) - at - 10));
    return lines;
}

// A grabber sends 1080p in motion JPEG at 30 and in YUYV at 5; 720p at 60.
FakeDeviceDescription Grabber() {
    return Camera({Mode(V4L2_PIX_FMT_MJPEG, 1920, 1080, {{1, 30}}), Mode(V4L2_PIX_FMT_MJPEG, 1280, 720, {{1, 60}, {1, 30}}),
                   Mode(V4L2_PIX_FMT_YUYV, 1920, 1080, {{1, 5}}), Mode(V4L2_PIX_FMT_YUYV, 1280, 720, {{1, 10}})});
}

TEST(FrameChoice, ACameraGetsTheLargestSizeAtFullRateOrWhatTheUserAsks) {
    struct Case {
        const char* what;
        FakeDeviceDescription device;
        std::string wish;  // lines of the device's section
        std::uint32_t fourcc;
        std::uint32_t width, height;
        // 0/0 means no rate was set on the device.
        v4l2_fract interval;  // 0/0: never set
        std::string line;     // the trace's line
    };
    constexpr std::uint32_t kYuyv = V4L2_PIX_FMT_YUYV, kMjpeg = V4L2_PIX_FMT_MJPEG;
    const FakeDeviceDescription webcam =
        Camera({Mode(kYuyv, 640, 480, {{1, 30}, {1, 15}}), Mode(kYuyv, 320, 240, {{1, 30}}),
                Mode(kMjpeg, 1280, 720, {{1, 30}}), Mode(kMjpeg, 640, 480, {{1, 30}})});
    // Rates are intervals: {2, 15} is 2/15 s, or 7.50 frames a second, and {1001, 30000} is 29.97;
    // intervals of 0 and 1/5000 are passed over, leaving 1280x720 only at 15; stepwise widths of
    // 160 to 2592 in steps of 16 and heights of 120 to 1944 in steps of 8 hold 1920x1080, which
    // wins while no larger size is asked for.
    const Case cases[] = {
        {"a grabber: fast motion JPEG over slow YUYV at 1080p", Grabber(), "", kMjpeg, 1920, 1080, {1, 30},
         "MJPEG 1920x1080 at 30/1 (largest at full rate 30; YUYV 1920x1080 only at 5)"},
        {"a webcam: HD in motion JPEG over YUYV at 640x480", webcam, "", kMjpeg, 1280, 720, {1, 30},
         "MJPEG 1280x720 at 30/1 (largest at full rate 30)"},
        {"uncompressed first at equal size and rate",
         Camera({Mode(kMjpeg, 1280, 720, {{1, 30}}), Mode(kYuyv, 1280, 720, {{1, 5}, {1, 30}})}), "", kYuyv, 1280, 720,
         {1, 30}, "YUYV 1280x720 at 30/1 (largest at full rate 30)"},
        {"60 at 720p is no reason to give up 1080p at 25",
         Camera({Mode(kYuyv, 1280, 720, {{1, 60}}), Mode(kYuyv, 1920, 1080, {{1, 25}})}), "", kYuyv, 1920, 1080,
         {1, 25}, "YUYV 1920x1080 at 25/1 (largest at full rate 25)"},
        {"a slow camera: its own fastest is full rate",
         Camera({Mode(kYuyv, 640, 480, {{1, 15}}), Mode(kYuyv, 1280, 720, {{2, 15}})}), "", kYuyv, 640, 480, {1, 15},
         "YUYV 640x480 at 15/1 (largest at full rate 15; YUYV 1280x720 only at 7.50)"},
        {"a rate of the NTSC kind", Camera({Mode(kYuyv, 720, 480, {{1001, 30000}})}), "", kYuyv, 720, 480,
         {1001, 30000}, "YUYV 720x480 at 30000/1001 (largest at full rate 29.97)"},
        {"over 1080p only when asked", Camera({Mode(kYuyv, 3840, 2160, {{1, 30}}), Mode(kYuyv, 1920, 1080, {{1, 30}})}),
         "", kYuyv, 1920, 1080, {1, 30}, "YUYV 1920x1080 at 30/1 (largest at full rate 30)"},
        {"over 1080p asked", Camera({Mode(kYuyv, 3840, 2160, {{1, 30}}), Mode(kYuyv, 1920, 1080, {{1, 30}})}),
         "size=3840x2160", kYuyv, 3840, 2160, {1, 30}, "YUYV 3840x2160 at 30/1 (size=3840x2160 asked)"},
        {"intervals of 0 and absurd rates passed over",
         Camera({Mode(kYuyv, 1280, 720, {{1, 0}, {0, 30}, {1, 5000}, {1, 15}}), Mode(kYuyv, 640, 480, {{1, 30}})}), "",
         kYuyv, 640, 480, {1, 30}, "YUYV 640x480 at 30/1 (largest at full rate 30; YUYV 1280x720 only at 15)"},
        {"absurd sizes passed over",
         Camera({Mode(kYuyv, 0, 480, {{1, 30}}), Mode(kYuyv, 9000, 9000, {{1, 30}}), Mode(kYuyv, 640, 480, {{1, 30}})}),
         "", kYuyv, 640, 480, {1, 30}, "YUYV 640x480 at 30/1 (largest at full rate 30)"},
        {"stepwise sizes, continuous intervals",
         RangeCamera({V4L2_FRMSIZE_TYPE_STEPWISE, {160, 2592, 16, 120, 1944, 8}, V4L2_FRMIVAL_TYPE_CONTINUOUS,
                      {{1, 30}, {1, 1}, {1, 1}}}),
         "", kYuyv, 1920, 1080, {1, 30}, "YUYV 1920x1080 at 30/1 (largest at full rate 30)"},
        {"continuous sizes, stepwise intervals",
         RangeCamera({V4L2_FRMSIZE_TYPE_CONTINUOUS, {100, 1000, 1, 100, 800, 1}, V4L2_FRMIVAL_TYPE_STEPWISE,
                      {{1, 60}, {1, 5}, {1, 60}}}),
         "", kYuyv, 1000, 800, {1, 60}, "YUYV 1000x800 at 60/1 (largest at full rate 60)"},
        {"a camera that names no rates", Camera({Mode(kYuyv, 1280, 720, {}), Mode(kYuyv, 640, 480, {})}), "", kYuyv,
         1280, 720, {0, 0}, "YUYV 1280x720 (largest; the device names no frame rates)"},
        {"a rate asked of a camera that names none", Camera({Mode(kYuyv, 1280, 720, {}), Mode(kYuyv, 640, 480, {})}),
         "rate=30", kYuyv, 1280, 720, {0, 0},
         "YUYV 1280x720 (largest; the device names no frame rates; rate=30 asked, not offered: the nearest)"},
        {"a size not offered: the nearest", Grabber(), "size=1000x700", kMjpeg, 1280, 720, {1, 60},
         "MJPEG 1280x720 at 60/1 (size=1000x700 asked, not offered: the nearest; YUYV 1280x720 only at 10)"},
        {"a rate: the largest size that reaches it", Grabber(), "rate=60", kMjpeg, 1280, 720, {1, 60},
         "MJPEG 1280x720 at 60/1 (largest at the rate asked; rate=60 asked; YUYV 1280x720 only at 10; MJPEG "
         "1920x1080 only at 30)"},
        {"a rate not offered: the nearest", Grabber(), "rate=50", kMjpeg, 1280, 720, {1, 60},
         "MJPEG 1280x720 at 60/1 (largest at the rate asked; rate=50 asked, not offered: the nearest; YUYV 1280x720 "
         "only at 10; MJPEG 1920x1080 only at 30)"},
        {"a rate above any offered", Grabber(), "rate=120", kMjpeg, 1280, 720, {1, 60},
         "MJPEG 1280x720 at 60/1 (largest at the rate asked; rate=120 asked, not offered: the nearest; YUYV "
         "1280x720 only at 10; MJPEG 1920x1080 only at 30)"},
        {"a size and a rate", Grabber(), "size=1920x1080\nrate=5", kYuyv, 1920, 1080, {1, 5},
         "YUYV 1920x1080 at 5/1 (size=1920x1080 asked; rate=5 asked)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TraceFile trace;
        sim::TempDir folder;
        const BoardFiles files{folder / "board.ini", nullptr};
        // The wish goes into the section of the Camera() device.
        sim::WriteFile(files.settingsPath, "[KIVO]\n[device Cam @ usb-1]\n" + c.wish + "\n");
        FakeDevice device(c.device);
        std::unique_ptr<LivePicture> board = OpenOn(device, files);
        ASSERT_TRUE(board);
        EXPECT_EQ(device.Format().pixelformat, c.fourcc);
        EXPECT_EQ(device.Format().width, c.width);
        EXPECT_EQ(device.Format().height, c.height);
        EXPECT_EQ(device.FrameInterval().numerator, c.interval.numerator);
        EXPECT_EQ(device.FrameInterval().denominator, c.interval.denominator);
        const std::string lines = trace.Read();
        EXPECT_EQ(FormatLines(lines), std::vector<std::string>{c.line}) << lines;
        // The format line directly follows the line that names the device "Cam".
        EXPECT_EQ(lines.find("# format: "), lines.find('\n', lines.find("# device \"Cam\"")) + 1)
            << "the choice follows the device's name:\n" << lines;

        ASSERT_EQ(board->FreezeAndGrab(3), 1);
        // Four bytes a pixel at the chosen size, e.g. 1920 * 1080 * 4 = 8,294,400.
        const std::int32_t bytes = static_cast<std::int32_t>(c.width * c.height * 4);
        std::vector<std::uint8_t> bits(static_cast<std::size_t>(bytes));
        EXPECT_EQ(board->GrabToBuffer(bits.data(), bytes), bytes) << "a grab at the full size";
        board.reset();
    }
}

// A card with standards keeps the standard's size, and its rate.
TEST(FrameChoice, AnInputWithAStandardKeepsTheStandardsSize) {
    TraceFile trace;
    FakeDevice device;
    // The default device opens on its webcam input, at 640 x 360.
    std::unique_ptr<LivePicture> board = OpenOn(device);
    // Input 2 takes its standard's size.
    ASSERT_EQ(board->SetActiveSource(2), 1);
    EXPECT_EQ(device.Format().width, 720u);
    EXPECT_EQ(device.Format().height, 576u);
    const std::vector<std::string> lines = FormatLines(trace.Read());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "YUYV 640x360 at 30/1 (largest at full rate 30; YUYV 1920x1080 only at 5)")
        << "the webcam input first";
    EXPECT_EQ(lines.back(), "YUYV 720x576 (the standard's size, as the viewport crops it)");
    const std::vector<std::string> calls = device.CallLog();
    // Only the webcam input's rate is set; the input with a standard sets none.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "VIDIOC_S_PARM"), 1) << "the webcam's rate only";
    board.reset();
}

// A camera that lists no sizes keeps the size it has; one whose every size
// is absurd cannot be used, and says so; one whose lists never end is
// asked a bounded number of times.
TEST(FrameChoice, ADeviceThatListsNothingNonsenseOrNoEndIsHandled) {
    {
        TraceFile trace;
        FakeDeviceDescription old = Camera({});
        // Sizes the device has but does not list.
        old.inputs[0].frameSizes = {{640, 480, {{1, 30}}}, {1280, 720, {{1, 30}}}};
        old.inputs[0].unlisted = true;
        FakeDevice device(old);
        std::unique_ptr<LivePicture> board = OpenOn(device);
        // 640 x 480, the size the device already has, since it lists none.
        EXPECT_EQ(device.Format().width, 640u) << "its current size";
        EXPECT_EQ(FormatLines(trace.Read()),
                  std::vector<std::string>{"YUYV 640x480 (the device lists no frame sizes: its current size)"});
    }
    {
        TraceFile trace;
        // Every size is absurd: 0 high, 8193 wide, and 0 high again.
        FakeDevice device(Camera({Mode(V4L2_PIX_FMT_YUYV, 0, 480, {{1, 30}}), Mode(V4L2_PIX_FMT_YUYV, 8193, 100, {{1, 30}}),
                                  Mode(V4L2_PIX_FMT_MJPEG, 640, 0, {{1, 30}})}));
        std::unique_ptr<LivePicture> board;
        EXPECT_EQ(OpenChosenBoard({DeviceChoice::Kind::Path, "/dev/video0"}, device, {}, {}, board), -ERANGE);
        EXPECT_FALSE(board);
        EXPECT_EQ(device.OpenDescriptors(), 0u);
        // WhyNotUsable's text says "offers" and "a side"; the trace's line says "lists".
        EXPECT_EQ(WhyNotUsable(-ERANGE), "every frame size the device offers is absurd (0, or over 8192 a side)");
        EXPECT_NE(trace.Read().find("# format: every frame size the device lists is absurd (0, or over 8192)\n"),
                  std::string::npos)
            << trace.Read();
    }
    {
        FakeDeviceDescription broken = Camera({});
        broken.formats = {V4L2_PIX_FMT_YUYV};
        broken.inputs[0].frameSizes = {{800, 600, {{1, 30}}}};
        // The size and interval lists never end.
        broken.inputs[0].endless = true;
        FakeDevice device(broken);
        std::unique_ptr<LivePicture> board = OpenOn(device);
        ASSERT_TRUE(board);
        EXPECT_EQ(device.Format().width, 800u);
        EXPECT_EQ(device.FrameInterval().denominator, 30u);
        const std::vector<std::string> calls = device.CallLog();
        // At most 64 size queries and 32 interval queries, and still 800 x 600 at 30 is chosen.
        EXPECT_LE(std::count(calls.begin(), calls.end(), "VIDIOC_ENUM_FRAMESIZES"), 64);
        EXPECT_LE(std::count(calls.begin(), calls.end(), "VIDIOC_ENUM_FRAMEINTERVALS"), 32);
    }
}

// A size or rate asked in the settings file is read anew with the settings.
TEST(FrameChoice, TheSettingsReadAgainTakeANewSizeAndRate) {
    sim::TempDir folder;
    const BoardFiles files{folder / "board.ini", nullptr};
    FakeDevice device(Grabber());
    std::unique_ptr<LivePicture> board = OpenOn(device, files);
    EXPECT_EQ(device.Format().height, 1080u);
    // A rate of 60 asked for after the open.
    sim::WriteFile(files.settingsPath, "[KIVO]\n[device Cam @ usb-1]\nrate=60\n");
    ASSERT_EQ(board->ReadSettings(std::nullopt), 1);
    // ReadSettings chooses again: 720p is the only size at 60.
    EXPECT_EQ(device.Format().height, 720u);
    EXPECT_EQ(device.FrameInterval().denominator, 60u);
    board.reset();
}

}  // namespace
}  // namespace kivo
