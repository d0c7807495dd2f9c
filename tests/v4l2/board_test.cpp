// SPDX-License-Identifier: MIT
// The board library on the kernel's virtual capture device (vivid), through
// its entry points: what the board sets, v4l2-ctl reads back from the
// device; its grabs hold the picture the device streams. Skipped where no
// vivid device exists (outside the VM of scripts/test-v4l2).
#include "driver_fixture.h"
#include "yuv_matrices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <regex>
#include <thread>

namespace kivo::test {
namespace {

namespace fs = std::filesystem;

// The capture node of vivid's device `number` (000 the analog card, 001 the
// webcam), by the name the kernel gives it.
std::string VividNode(const std::string& number = "000") {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/sys/class/video4linux", error)) {
        std::ifstream name(entry.path() / "name");
        std::string text;
        std::getline(name, text);
        if (text == "vivid-" + number + "-vid-cap")
            return "/dev/" + entry.path().filename().string();
    }
    return {};
}


constexpr const char* CropAll = "--set-selection target=crop,left=0,top=0,width=720,height=480";

class Vivid : public BoardTest {
protected:
    void SetUp() override {
        node = VividNode();
        if (node.empty()) GTEST_SKIP() << "no vivid device: run the V4L2 suite with scripts/test-v4l2";
        BoardTest::SetUp();
        // Every case starts from the driver's own state: NTSC with the whole
        // picture on the analog inputs, the controls at their defaults, input 0.
        // (Brightness is kept per input, its default 128 above the input's minimum.)
        for (const char* step : {"--set-input=1", "--set-standard=ntsc", CropAll, "-c brightness=256",
                                 "--set-input=2", "--set-standard=ntsc", CropAll, "-c brightness=384",
                                 "--set-input=0", "-c brightness=128", "-c contrast=128", "-c saturation=128",
                                 "-c hue=0", "-c standard_signal_mode=0", "-c percentage_of_dropped_buffers=0"})
            Ctl(step);
        SetEnv("KIVO_DEVICE", node);
        SetEnv("KIVO_TRACE", Path("trace.txt").string());
        ASSERT_TRUE(qor.Load());
    }

    // A failed case shows what the board did and found.
    void TearDown() override {
        if (HasFailure() && fs::exists(Path("trace.txt")))
            std::cout << "the board's trace:\n" << sim::ReadFile(Path("trace.txt"));
        BoardTest::TearDown();
    }

    std::string Ctl(const std::string& arguments) const { return RunCommand("v4l2-ctl -d " + node + " " + arguments); }

    // Waits until the window's surface was painted `count` more times.
    bool Painted(HWND window, std::uint64_t count) {
        const std::uint64_t start = Generation(window);
        for (int i = 0; i < 300; ++i) {
            if (Generation(window) >= start + count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // The live picture of `connector` in `standard` in a new window; null
    // (with a failure) when it does not reach the window.
    HWND LiveOn(std::int32_t h, std::int32_t connector, std::int32_t standard, std::int32_t width,
                std::int32_t height) {
        EXPECT_EQ(qor.SetActiveSource(h, connector), 1);
        EXPECT_EQ(qor.SetSourceSystem(h, connector, standard), 1);
        HWND window = MakeWindow(width, height);
        std::int32_t x = 0, y = 0;
        EXPECT_EQ(qor.SetOutputWindow(h, window, &x, &y, &width, &height), 1);
        bool painted = Painted(window, 3);
        EXPECT_TRUE(painted) << "the live picture reaches the window";
        return painted ? window : nullptr;
    }

    std::string node;
};

TEST_F(Vivid, ConnectorsStandardsControlsAndCropReachTheDevice) {
    std::int32_t h = OpenAndRead();
    // The default card: input 0 a webcam (CCD), 1 a TV input (VIDEO), 2 S-Video.
    const std::pair<int, int> connectors[] = {{1, 1}, {2, 2}, {0, 0}};
    for (auto [connector, input] : connectors) {
        ASSERT_EQ(qor.SetActiveSource(h, connector), 1);
        EXPECT_EQ(qor.GetActiveSource(h), connector);
        EXPECT_EQ(Number(Ctl("--get-input"), "Video input"), input) << "connector " << connector;
    }
    EXPECT_EQ(qor.GetSourceSystem(h, 0), 0) << "a webcam has no standard and reports NTSC";
    EXPECT_EQ(qor.SetSourceSystem(h, 0, 1), 0) << "and refuses one";

    ASSERT_EQ(qor.SetActiveSource(h, 2), 1);
    const std::pair<int, const char*> standards[] = {{1, "PAL"}, {2, "SECAM"}, {0, "NTSC"}};
    for (auto [standard, family] : standards) {
        ASSERT_EQ(qor.SetSourceSystem(h, 2, standard), 1);
        EXPECT_EQ(qor.GetSourceSystem(h, 2), standard);
        EXPECT_NE(Ctl("--get-standard").find(family), std::string::npos) << family;
    }

    std::int32_t value = 0, max = 0, min = 0;
    ASSERT_EQ(qor.GetVideoColor(h, 0, &value, &max, &min), 1);
    EXPECT_LT(min, max) << "brightness has the device's range";
    ASSERT_EQ(qor.SetVideoColor(h, 0, min + 10), 1);
    EXPECT_EQ(Number(Ctl("--get-ctrl brightness"), "brightness"), min + 10);
    ASSERT_EQ(qor.SetVideoColor(h, 2, -40), 1);
    EXPECT_EQ(Number(Ctl("--get-ctrl hue"), "hue"), -40);
    ASSERT_EQ(qor.GetVideoColor(h, 3, &value, &max, &min), 1);
    EXPECT_EQ(min, -8) << "vivid has no sharpness: the board's own filter";
    EXPECT_EQ(max, 8);

    RECT viewport{16, 8, 736, 488};
    ASSERT_EQ(qor.SetCurInputViewport(h, &viewport), 1);
    std::string crop = Ctl("--get-selection target=crop");
    EXPECT_EQ(Number(crop, "Left"), 16) << crop;
    EXPECT_EQ(Number(crop, "Top"), 8) << crop;
    RECT back{};
    ASSERT_EQ(qor.GetCurInputViewport(h, &back), 1);
    EXPECT_EQ(back.left, 16);
    EXPECT_EQ(back.top, 8);
}

// BT.601 limited-range YUV to 8-bit RGB, written out here so that the check
// does not share the board's conversion.
std::uint32_t RgbOf(int y, int u, int v) {
    auto clamp = [](double c) { return static_cast<std::uint32_t>(std::max(0.0, std::min(255.0, c + 0.5))); };
    double yy = 1.164 * (y - 16);
    return clamp(yy + 1.596 * (v - 128)) << 16 | clamp(yy - 0.392 * (u - 128) - 0.813 * (v - 128)) << 8 |
           clamp(yy + 2.017 * (u - 128));
}

TEST_F(Vivid, AGrabHoldsTheColourBarsTheDeviceStreams) {
    // A frame the device streams to v4l2-ctl itself, PAL on the S-Video input.
    for (const char* step : {"--set-input=2", "--set-standard=pal", "--set-fmt-video=pixelformat=YUYV"}) Ctl(step);
    const fs::path raw = Path("frame.yuyv");
    Ctl("--stream-mmap --stream-count=1 --stream-to=" + raw.string());
    std::string fmt = Ctl("--get-fmt-video");
    const int width = static_cast<int>(Number(fmt, "Width/Height")), height = 576;
    std::vector<std::uint8_t> yuyv = ReadBytes(raw);
    ASSERT_EQ(yuyv.size(), static_cast<std::size_t>(width) * height * 2);

    std::int32_t h = OpenAndRead();
    HWND window = LiveOn(h, 2, 1, 320, 240);
    ASSERT_TRUE(window);
    ASSERT_EQ(qor.FreezeAndGrabFrame(h, 3), 1);
    const fs::path bmp = Path("grab.bmp");
    ASSERT_EQ(qor.GrabFrameToFile(h, bmp.string().c_str()), 1);
    Decoded grab = DecodeWithImageMagick(bmp);
    ASSERT_TRUE(grab.ok);
    EXPECT_EQ(grab.width, width);
    EXPECT_EQ(grab.height, height);

    // Each of the eight bars, in a row below the text the device writes.
    const int row = height * 3 / 4;
    for (int bar = 0; bar < 8; ++bar) {
        const int px = (2 * bar + 1) * width / 16 & ~1;
        const std::uint8_t* pair = yuyv.data() + (static_cast<std::size_t>(row) * width + px) * 2;
        std::uint32_t expected = RgbOf(pair[0], pair[1], pair[3]);
        std::uint32_t got = grab.picture.At(px, row);
        EXPECT_NEAR(Red(got), Red(expected), 12) << "bar " << bar << " " << Hex(got) << " " << Hex(expected);
        EXPECT_NEAR(Green(got), Green(expected), 12) << "bar " << bar << " " << Hex(got) << " " << Hex(expected);
        EXPECT_NEAR(Blue(got), Blue(expected), 12) << "bar " << bar << " " << Hex(got) << " " << Hex(expected);
    }

    // Frozen, the window keeps the grabbed frame; unfrozen, it is live again.
    const std::uint64_t frozen = Generation(window);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(Generation(window), frozen) << "nothing is painted while frozen";
    ASSERT_EQ(qor.UnFreeze(h), 1);
    EXPECT_TRUE(Painted(window, 2));
}

TEST_F(Vivid, AStandardChangeWhileLiveGivesALivePictureAgain) {
    std::int32_t h = OpenAndRead();
    HWND window = LiveOn(h, 1, 1, 160, 120);
    ASSERT_TRUE(window);
    // The device refuses a standard change while streaming: the board
    // stops, changes and starts again.
    ASSERT_EQ(qor.SetSourceSystem(h, 1, 0), 1);
    EXPECT_NE(Ctl("--get-standard").find("NTSC"), std::string::npos);
    EXPECT_TRUE(Painted(window, 3)) << "the live picture comes back";
    ASSERT_EQ(qor.FreezeAndGrabFrame(h, 2), 1);
    std::vector<std::uint8_t> bytes(720 * 576 * 4);
    EXPECT_EQ(qor.GrabFrameToBuff(h, bytes.data(), static_cast<std::int32_t>(bytes.size())), 720 * 480 * 3)
        << "the frame has the NTSC size";
}

// The device drops every frame, so the board waits on it when each change
// stops the stream under it: a wait on the device while it has no buffers
// would start the kernel's read() emulation, and every later stream would
// be refused as busy.
TEST_F(Vivid, ChangesWhileFramesAreLateLeaveTheStreamFreeToStartAgain) {
    std::int32_t h = OpenAndRead();
    HWND window = LiveOn(h, 2, 0, 160, 120);
    ASSERT_TRUE(window);
    Ctl("-c percentage_of_dropped_buffers=100");
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));  // the board waits for a frame
        switch (i % 3) {
            case 0: ASSERT_EQ(qor.SetSourceSystem(h, 2, i % 2), 1) << i; break;
            case 1: ASSERT_EQ(qor.SetActiveSource(h, i % 2 ? 1 : 2), 1) << i; break;
            default: {
                RECT viewport{16 + 2 * i, 16, 736, 496};
                ASSERT_EQ(qor.SetCurInputViewport(h, &viewport), 1) << i;
            }
        }
    }
    Ctl("-c percentage_of_dropped_buffers=0");
    EXPECT_TRUE(Painted(window, 3)) << "the live picture comes back";
    EXPECT_EQ(qor.FreezeAndGrabFrame(h, 2), 1);
    EXPECT_EQ(sim::ReadFile(Path("trace.txt")).find("busy"), std::string::npos) << "no stream was refused";
}

TEST_F(Vivid, SavedSettingsGoBackOnTheDeviceAfterItWasChangedBehindTheBoardsBack) {
    std::int32_t h = OpenAndRead();
    ASSERT_EQ(qor.SetActiveSource(h, 1), 1);
    ASSERT_EQ(qor.SetSourceSystem(h, 1, 2), 1);
    std::int32_t value = 0, max = 0, min = 0;
    ASSERT_EQ(qor.GetVideoColor(h, 4, &value, &max, &min), 1);
    ASSERT_EQ(qor.SetVideoColor(h, 4, min + 3), 1);
    RECT viewport{32, 20, 752, 596};
    ASSERT_EQ(qor.SetCurInputViewport(h, &viewport), 1);
    char buffer[128] = {};
    ASSERT_EQ(qor.SaveIniFile(h, buffer), 1);
    Close();

    for (const char* step : {"--set-input=1", "--set-standard=pal", "-c contrast=200", "--set-input=0"}) Ctl(step);
    h = OpenAndRead();
    EXPECT_EQ(qor.GetActiveSource(h), 1);
    EXPECT_EQ(Number(Ctl("--get-input"), "Video input"), 1);
    EXPECT_NE(Ctl("--get-standard").find("SECAM"), std::string::npos);
    EXPECT_EQ(Number(Ctl("--get-ctrl contrast"), "contrast"), min + 3);
    std::string crop = Ctl("--get-selection target=crop");
    EXPECT_EQ(Number(crop, "Left"), 32) << crop;
    EXPECT_EQ(Number(crop, "Top"), 20) << crop;
}

// The board's notices are words on this dark colour; the bars' first is light grey.
bool ShowsNotice(const Picture& window) { return !window.pixels.empty() && window.At(2, 2) == 0x202830; }
bool ShowsBars(const Picture& window) { return !window.pixels.empty() && Red(window.At(2, window.height / 2)) > 0x90; }

TEST_F(Vivid, NoSignalShowsItsNoticeAndALostDeviceComesBackWithItsSettings) {
    std::int32_t h = OpenAndRead();
    HWND window = LiveOn(h, 2, 1, 160, 120);
    ASSERT_TRUE(window);
    auto shows = [&](auto condition) {
        for (int i = 0; i < 300; ++i) {
            if (condition(ReadWindow(window))) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };

    Ctl("-c standard_signal_mode=1");  // no signal on the analog inputs
    EXPECT_TRUE(shows(ShowsNotice)) << "the no-signal notice";
    EXPECT_EQ(qor.FreezeAndGrabFrame(h, 3), 0) << "nothing to grab";
    ASSERT_EQ(qor.UnFreeze(h), 1);
    Ctl("-c standard_signal_mode=0");
    EXPECT_TRUE(shows(ShowsBars)) << "the picture comes back by itself";

    ASSERT_EQ(qor.SetVideoColor(h, 2, 30), 1);
    // vivid's unplug lasts until its last handle is closed: the board, closing
    // the lost device, finds it back at once (a device that stays away shows
    // the device-lost notice: the in-memory device's tests).
    Ctl("-c disconnect=1");
    bool back = false;
    for (int i = 0; i < 300 && !back; ++i) {
        const std::string trace = sim::ReadFile(Path("trace.txt"));
        back = trace.find("# the device is gone") != std::string::npos &&
               trace.find("# the device is back") != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(back) << "the board saw the device go and come back";
    EXPECT_TRUE(shows(ShowsBars)) << "the live picture again, with no restart";
    EXPECT_EQ(Number(Ctl("--get-input"), "Video input"), 2);
    EXPECT_EQ(Number(Ctl("--get-ctrl hue"), "hue"), 30) << "the board's settings put back";
}

TEST_F(Vivid, ADeviceAnotherProgramStreamsFromShowsBusyUntilItIsFree) {
    std::int32_t h = OpenAndRead();
    ASSERT_EQ(qor.SetActiveSource(h, 2), 1);
    // Another program streams a few seconds' worth of frames.
    FILE* other = popen(("v4l2-ctl -d " + node + " --stream-mmap --stream-count=60 2>&1").c_str(), "r");
    ASSERT_TRUE(other);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    HWND window = MakeWindow(160, 120);
    std::int32_t x = 0, y = 0, w = 160, hh = 120;
    ASSERT_EQ(qor.SetOutputWindow(h, window, &x, &y, &w, &hh), 1);
    bool busy = false;
    for (int i = 0; i < 100 && !busy; ++i) {
        busy = ShowsNotice(ReadWindow(window));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(busy) << "the device-busy notice";
    pclose(other);  // the other program has ended
    bool live = false;
    for (int i = 0; i < 300 && !live; ++i) {
        live = ShowsBars(ReadWindow(window));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(live) << "tried again, the live picture starts; the window shows " << Hex(ReadWindow(window).At(2, 60))
                      << " " << Hex(ReadWindow(window).At(80, 60));
}

TEST_F(Vivid, AWebcamOnlyDeviceServesTheCcdConnectorAlone) {
    const std::string webcam = VividNode("001");
    ASSERT_FALSE(webcam.empty()) << "scripts/in-vm loads vivid with a webcam-only second device";
    SetEnv("KIVO_DEVICE", webcam);
    std::int32_t h = OpenAndRead();
    EXPECT_EQ(qor.GetActiveSource(h), 0);
    EXPECT_EQ(qor.SetActiveSource(h, 1), 0) << "a connector the device lacks is refused";
    EXPECT_EQ(qor.SetActiveSource(h, 2), 0);
    EXPECT_EQ(qor.GetActiveSource(h), 0);
    EXPECT_EQ(qor.GetSourceSystem(h, 0), 0);
    EXPECT_EQ(qor.SetSourceSystem(h, 0, 1), 0);
    ASSERT_EQ(qor.FreezeAndGrabFrame(h, 3), 1);
    std::vector<std::uint8_t> bytes(1920 * 1080 * 4);
    const std::int32_t size = qor.GrabFrameToBuff(h, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    std::string format = RunCommand("v4l2-ctl -d " + webcam + " --get-fmt-video");
    const long width = Number(format, "Width/Height");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(format, match, std::regex(R"(Width/Height\s*:\s*\d+/(\d+))")));
    EXPECT_EQ(size, width * std::stol(match[1]) * 4) << "a frame of the webcam's size";
}

// A device that speaks only the multiplanar calls, its frames in one plane:
// the live picture and a grab of its colour bars, at the device's size.
TEST_F(Vivid, AMultiplanarOnlyDeviceGivesItsLivePictureAndGrabs) {
    const std::string planar = VividNode("002");
    ASSERT_FALSE(planar.empty()) << "scripts/in-vm loads vivid with a multiplanar third device";
    const std::string format = RunCommand("v4l2-ctl -d " + planar + " --get-fmt-video");
    ASSERT_NE(format.find("Multiplanar"), std::string::npos) << format;
    SetEnv("KIVO_DEVICE", planar);
    std::int32_t h = OpenAndRead();
    HWND window = MakeWindow(160, 120);
    std::int32_t x = 0, y = 0, width = 160, height = 120;
    ASSERT_EQ(qor.SetOutputWindow(h, window, &x, &y, &width, &height), 1);
    EXPECT_TRUE(Painted(window, 3)) << "the live picture reaches the window";
    ASSERT_EQ(qor.FreezeAndGrabFrame(h, 3), 1);
    const fs::path bmp = Path("grab.bmp");
    ASSERT_EQ(qor.GrabFrameToFile(h, bmp.string().c_str()), 1);
    Decoded grab = DecodeWithImageMagick(bmp);
    ASSERT_TRUE(grab.ok);
    std::smatch match;
    const std::string taken = RunCommand("v4l2-ctl -d " + planar + " --get-fmt-video");  // the board chose it
    ASSERT_TRUE(std::regex_search(taken, match, std::regex(R"(Width/Height\s*:\s*(\d+)/(\d+))")));
    ASSERT_EQ(grab.width, std::stoi(match[1]));
    ASSERT_EQ(grab.height, std::stoi(match[2]));
    // The first bar light, the second yellow, the last black, below the
    // text the device writes.
    const int row = grab.height * 3 / 4, bar = grab.width / 8;
    const std::uint32_t light = grab.picture.At(bar / 2, row), yellow = grab.picture.At(bar + bar / 2, row),
                        black = grab.picture.At(7 * bar + bar / 2, row);
    EXPECT_GT(Red(light), 150) << Hex(light);
    EXPECT_GT(Blue(light), 150) << Hex(light);
    EXPECT_GT(Red(yellow), 150) << Hex(yellow);
    EXPECT_LT(Blue(yellow), 80) << Hex(yellow);
    EXPECT_LT(Green(black), 40) << Hex(black);
}

// An HDMI source that moves from 1920x1080 to 1280x720: the board takes the
// new timings and streams at the new size; a source gone shows no signal.
TEST_F(Vivid, AnHdmiSourceThatChangesSizeIsFollowed) {
    const std::string hdmi = VividNode("003");
    ASSERT_FALSE(hdmi.empty()) << "scripts/in-vm loads vivid with an HDMI receiver as its fourth device";
    auto source = [&](const std::string& controls) { RunCommand("v4l2-ctl -d " + hdmi + " " + controls); };
    // 4: the timings chosen below; 12: 1920x1080p30, 7: 1280x720p30.
    source("-c dv_timings_signal_mode=4 -c dv_timings=12");
    SetEnv("KIVO_DEVICE", hdmi);
    std::int32_t h = OpenAndRead();
    HWND window = MakeWindow(160, 90);
    std::int32_t x = 0, y = 0, width = 160, height = 90;
    ASSERT_EQ(qor.SetOutputWindow(h, window, &x, &y, &width, &height), 1);
    ASSERT_TRUE(Painted(window, 3)) << "the live picture reaches the window";
    std::vector<std::uint8_t> bytes(1920 * 1080 * 4);
    auto grabbed = [&] {
        std::int32_t size = 0;
        if (qor.FreezeAndGrabFrame(h, 3) == 1)
            size = qor.GrabFrameToBuff(h, bytes.data(), static_cast<std::int32_t>(bytes.size()));
        qor.UnFreeze(h);
        return size;
    };
    EXPECT_EQ(grabbed(), 1920 * 1080 * 4) << "the source's size when the board opened";

    source("-c dv_timings=7");
    bool followed = false;
    for (int i = 0; i < 100 && !followed; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        followed = grabbed() == 1280 * 720 * 4;
    }
    EXPECT_TRUE(followed) << "the stream follows the source to 1280x720";
    EXPECT_NE(sim::ReadFile(Path("trace.txt")).find("source timings 1280x720: taken"), std::string::npos);

    source("-c dv_timings_signal_mode=1");
    bool noSignal = false;
    for (int i = 0; i < 100 && !noSignal; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        noSignal = ShowsNotice(ReadWindow(window));
    }
    EXPECT_TRUE(noSignal) << "without a source, the no-signal notice";
    source("-c dv_timings_signal_mode=0");
}

// An HD webcam picture the device describes as Rec. 709 (vivid's colorspace
// control): the grab holds the colours of the device's own Y'CbCr decoded
// here by the BT.709 formulas (75% green about 0,189,0), not by BT.601's.
TEST_F(Vivid, AnHdPictureDescribedAsRec709IsConvertedByBt709) {
    const std::string webcam = VividNode("001");
    ASSERT_FALSE(webcam.empty()) << "scripts/in-vm loads vivid with a webcam-only second device";
    auto ctl = [&](const std::string& arguments) { return RunCommand("v4l2-ctl -d " + webcam + " " + arguments); };
    struct BackToSrgb {
        std::function<std::string(const std::string&)> ctl;
        ~BackToSrgb() { ctl("-c colorspace=2"); }  // vivid's default, sRGB
    } restore{ctl};
    constexpr int kWidth = 1280, kHeight = 720;
    ctl("-c colorspace=1");  // Rec. 709
    ctl("--set-fmt-video=width=1280,height=720,pixelformat=YUYV");
    const std::string format = ctl("--get-fmt-video");
    ASSERT_NE(format.find("Rec. 709"), std::string::npos) << format;
    const fs::path raw = Path("hd.yuyv");
    ctl("--stream-mmap --stream-count=1 --stream-to=" + raw.string());
    const std::vector<std::uint8_t> yuyv = ReadBytes(raw);
    ASSERT_EQ(yuyv.size(), static_cast<std::size_t>(kWidth) * kHeight * 2);

    // The board chooses the webcam's size for itself unless asked for one.
    const std::string info = ctl("--info");
    std::smatch card, bus;
    ASSERT_TRUE(std::regex_search(info, card, std::regex(R"(Card type\s*:\s*([^\n]*))")) &&
                std::regex_search(info, bus, std::regex(R"(Bus info\s*:\s*([^\n]*))")))
        << info;
    sim::WriteFile(Path("board.ini"), "[KIVO]\n[device " + card[1].str() + " @ " + bus[1].str() + "]\nsize=1280x720\n");
    SetEnv("KIVO_DEVICE", webcam);
    std::int32_t h = OpenAndRead();
    ASSERT_EQ(qor.FreezeAndGrabFrame(h, 3), 1);
    const fs::path bmp = Path("hd.bmp");
    ASSERT_EQ(qor.GrabFrameToFile(h, bmp.string().c_str()), 1);
    Decoded grab = DecodeWithImageMagick(bmp);
    ASSERT_TRUE(grab.ok);
    ASSERT_EQ(grab.width, kWidth);
    ASSERT_EQ(grab.height, kHeight);

    const int row = kHeight * 3 / 4;  // below the text the device writes
    for (int bar = 0; bar < 8; ++bar) {
        const int px = (2 * bar + 1) * kWidth / 16 & ~1;
        const std::uint8_t* pair = yuyv.data() + (static_cast<std::size_t>(row) * kWidth + px) * 2;
        const test::Ycbcr held{pair[0], pair[1], pair[3]};
        const std::uint32_t want = test::Decode(held, test::kBt709);
        const std::uint32_t got = grab.picture.At(px, row);
        EXPECT_TRUE(test::Near(got, want, 4, test::kBt709)) << "bar " << bar << " " << Hex(got) << " " << Hex(want);
        if (bar == 3) {
            EXPECT_GT(test::RedGreenDistance(want, test::Decode(held, test::kBt601)), 12)
                << "the green bar by BT.601 would be far off: " << Hex(test::Decode(held, test::kBt601));
        }
    }
}

}  // namespace
}  // namespace kivo::test
