// SPDX-License-Identifier: MIT
// The board on a V4L2 device, against the in-memory device: why a device
// cannot be opened, the stream stopped and started again around a change
// the device refuses while streaming, a grab of the bars the device sends,
// and settings put back on the same device only.
#include "device_choice.h"
#include "fake_device.h"
#include "settings.h"
#include "test_files.h"
#include "v4l2_board.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kivo {
namespace {

using test::FakeDevice;
using test::FakeDeviceDescription;

std::unique_ptr<Board> OpenOn(FakeDevice& device, const BoardFiles& files = {}) {
    std::unique_ptr<Board> board;
    EXPECT_EQ(V4l2Board::Open(device, "/dev/video0", files, board), 0);
    return board;
}

TEST(V4l2Board, ADeviceThatCannotBeUsedSaysWhy) {
    struct Case {
        const char* what;
        FakeDeviceDescription device;
        std::string path;
        int code;
    };
    FakeDeviceDescription gone, denied, output;
    denied.openError = EACCES;
    output.capabilities = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING;
    const Case cases[] = {
        {"no such node", gone, "/dev/video7", -2},
        {"no permission", denied, "/dev/video0", -13},
        {"an output node", output, "/dev/video0", -19},
    };
    for (const Case& c : cases) {
        FakeDevice device(c.device);
        std::unique_ptr<Board> board;
        EXPECT_EQ(OpenChosenBoard({DeviceChoice::Kind::Path, c.path}, device, {}, {}, std::nullopt, board), c.code)
            << c.what;
        EXPECT_FALSE(board) << c.what;
        EXPECT_EQ(device.OpenDescriptors(), 0u) << c.what << ": nothing is left open";
    }
}

TEST(V4l2Board, AutoSkipsNodesThatAreNoCaptureDevicesButNotOnesItMayNotOpen) {
    FakeDeviceDescription output;
    output.capabilities = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING;
    FakeDevice outputOnly(output);
    std::unique_ptr<Board> board;
    ASSERT_EQ(OpenChosenBoard({}, outputOnly, {"/dev/video0"}, {}, std::nullopt, board), 0);
    EXPECT_EQ(board->GetSourceSystem(0), 0) << "the virtual board";
    EXPECT_EQ(board->GetActiveSource(), 0);

    FakeDeviceDescription denied;
    denied.openError = EACCES;
    FakeDevice locked(denied);
    board.reset();
    EXPECT_EQ(OpenChosenBoard({}, locked, {"/dev/video0"}, {}, std::nullopt, board), -13)
        << "a device DUVEZ may not open is said, not replaced by the virtual board";
}

TEST(V4l2Board, AGrabHoldsTheBarsAndAnInputChangeRestartsTheStream) {
    FakeDevice device;
    std::unique_ptr<Board> board = OpenOn(device);
    ASSERT_TRUE(board);
    ASSERT_EQ(board->SetActiveSource(2), 1);
    ASSERT_EQ(board->SetSourceSystem(2, 1), 1);
    ASSERT_EQ(board->FreezeAndGrab(3), 1) << "without a window the board captures one frame";
    std::vector<std::uint8_t> bits(720 * 576 * 4);
    ASSERT_EQ(board->GrabToBuffer(bits.data(), static_cast<std::int32_t>(bits.size())), 720 * 576 * 4);
    for (std::uint32_t x = 45; x < 720; x += 90) {
        const std::uint8_t* p = bits.data() + (static_cast<std::size_t>(288) * 720 + x) * 4;
        FakeDevice::Colour want = FakeDevice::ColourBarAt(x, 720);
        EXPECT_NEAR(p[2], want.r, 6) << x;
        EXPECT_NEAR(p[1], want.g, 6) << x;
        EXPECT_NEAR(p[0], want.b, 6) << x;
    }

    ASSERT_TRUE(device.Streaming());
    device.ClearCallLog();
    ASSERT_EQ(board->SetActiveSource(1), 1);
    EXPECT_EQ(device.CurrentInput(), 1u);
    EXPECT_TRUE(device.Streaming()) << "the stream runs again";
    const std::vector<std::string> log = device.CallLog();
    auto at = [&](const char* name) { return std::find(log.begin(), log.end(), name) - log.begin(); };
    EXPECT_LT(at("VIDIOC_STREAMOFF"), at("VIDIOC_S_INPUT"));
    EXPECT_LT(at("VIDIOC_S_INPUT"), at("VIDIOC_STREAMON"));
    EXPECT_LT(at("VIDIOC_STREAMON"), static_cast<std::ptrdiff_t>(log.size()));

    EXPECT_EQ(board->SetActiveSource(0), 1);
    EXPECT_EQ(board->SetSourceSystem(0, 1), 0) << "a webcam takes no standard";
    EXPECT_EQ(board->GetSourceSystem(0), 0);
    board->Close();
    EXPECT_EQ(device.Mappings(), 0u);
    EXPECT_EQ(device.OpenDescriptors(), 0u);
}

TEST(V4l2Board, SettingsGoBackOnTheSameDeviceOnly) {
    sim::TempDir folder;
    const BoardFiles files{folder / "board.ini", nullptr};
    {
        FakeDevice device;
        std::unique_ptr<Board> board = OpenOn(device, files);
        ASSERT_EQ(board->SetActiveSource(1), 1);
        ASSERT_EQ(board->SetSourceSystem(1, 2), 1);
        ASSERT_EQ(board->SetVideoColor(0, 200), 1);
        ASSERT_EQ(board->SetVideoColor(3, 5), 1) << "sharpness in software";
        ASSERT_EQ(board->SaveSettings(), 1);
    }
    FakeDevice same;
    std::unique_ptr<Board> board = OpenOn(same, files);
    ASSERT_EQ(board->ReadSettings(std::nullopt), 1);
    EXPECT_EQ(same.CurrentInput(), 1u);
    EXPECT_TRUE(same.StandardOf(1) & V4L2_STD_SECAM);
    EXPECT_EQ(same.ControlValue(V4L2_CID_BRIGHTNESS), 200);
    std::int32_t value = 0, max = 0, min = 0;
    ASSERT_EQ(board->GetVideoColor(3, &value, &max, &min), 1);
    EXPECT_EQ(value, 5);

    FakeDeviceDescription other;
    other.busInfo = "usb-0000:00:14.0-2";
    FakeDevice another(other);
    board = OpenOn(another, files);
    ASSERT_EQ(board->ReadSettings(std::nullopt), 1);
    EXPECT_EQ(another.CurrentInput(), 0u) << "another device keeps its own values";
    EXPECT_EQ(another.ControlValue(V4L2_CID_BRIGHTNESS), 128);
    board.reset();  // closed before the device it holds goes
}

}  // namespace
}  // namespace kivo
