// SPDX-License-Identifier: MIT
// The board library on USB cameras that the kernel's uvcvideo drives, through
// its entry points: the VM's webcam and HDMI grabber (scripts/in-vm --webcam
// webcam --webcam grabber), USB video gadgets fed by uvc-feeder. What the
// board offers and sets is what the camera has and received; its grabs hold
// the picture the camera sent; stalls, faulty frames and an unplug are met as
// a user would expect. Skipped where there is no such camera (the host).
#include "driver_fixture.h"
#include "test_picture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <regex>
#include <thread>

namespace kivo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kWebcam = "Test Webcam C1";
constexpr const char* kGrabber = "Test HDMI Capture";
// The webcam's stable name, as udev (and scripts/vm/webcam) makes it.
constexpr const char* kWebcamById = "/dev/v4l/by-id/usb-DUVEZ_test_bed_Test_Webcam_C1_W0001-video-index0";


// scripts/vm/webcam, which the VM names in DUVEZ_WEBCAM.
std::string Tool() {
    const char* tool = std::getenv("DUVEZ_WEBCAM");
    return tool ? tool : "";
}

struct Webcam {
    int index = -1;
    std::string node;
};

// The camera whose name begins with `product`, by its node's name in sysfs.
Webcam FindWebcam(const std::string& product) {
    const char* count = std::getenv("DUVEZ_WEBCAMS");
    for (int i = 0; count && i < std::atoi(count); ++i) {
        FILE* pipe = popen((Tool() + " node " + std::to_string(i) + " 2>/dev/null").c_str(), "r");
        char line[256] = {};
        const bool read = pipe && fgets(line, sizeof line, pipe);
        if (pipe) pclose(pipe);
        if (!read) continue;
        std::string node = line;
        node.erase(node.find_last_not_of("\n") + 1);
        std::ifstream name("/sys/class/video4linux/" + fs::path(node).filename().string() + "/name");
        std::string text;
        std::getline(name, text);
        if (text.rfind(product, 0) == 0) return {i, node};
    }
    return {};
}

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 15s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
        if (condition()) return true;
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < end);
    return condition();
}

// What a window shows: the camera's picture (the first bar's grey), a
// notice (its dark ground) or a faulty frame (red).
bool ShowsBars(const Picture& p) {
    if (p.pixels.empty()) return false;
    const std::uint32_t c = p.At(p.width / 16, p.height * 5 / 16);
    return Red(c) > 0x90 && Green(c) > 0x90 && Blue(c) > 0x90;
}
bool ShowsNotice(const Picture& p) { return !p.pixels.empty() && p.At(2, 2) == 0x202830; }
// A faulty frame's red is sampled a quarter down: the part of a frame cut
// short (at half its length) or broken (two thirds in) that did arrive.
bool ShowsRed(const Picture& p) {
    if (p.pixels.empty()) return false;
    const std::uint32_t c = p.At(p.width / 2, p.height / 4);
    return Red(c) > 0xC0 && Green(c) < 0x50 && Blue(c) < 0x50;
}

class Uvc : public BoardTest {
protected:
    void SetUp() override {
        if (Tool().empty()) GTEST_SKIP() << "no USB camera: run the suite with scripts/test-v4l2";
        BoardTest::SetUp();
        SetEnv("KIVO_TRACE", Path("trace.txt").string());
        ASSERT_TRUE(qor.Load());
    }

    // A failed case shows what the board did and what the camera was asked.
    void TearDown() override {
        if (camera.index >= 0) {
            const std::string check = Tool() + " check " + std::to_string(camera.index);
            EXPECT_EQ(std::system(check.c_str()), 0) << "the camera's feeder died";
            if (HasFailure()) std::cout << "the feeder's log:\n" << Camera("log");
        }
        if (HasFailure() && fs::exists(Path("trace.txt")))
            std::cout << "the board's trace:\n" << sim::ReadFile(Path("trace.txt"));
        BoardTest::TearDown();
    }

    // Makes the camera the board's device, as the camera starts: its first
    // format, its controls at their defaults, whole frames with their tables.
    bool Use(const std::string& product, const std::string& device = "") {
        camera = FindWebcam(product);
        if (camera.node.empty()) {
            ADD_FAILURE() << "no camera \"" << product
                          << "\": scripts/test-v4l2 starts the VM with --webcam webcam --webcam grabber";
            return false;
        }
        const std::string formats = Ctl("--list-formats-ext");
        std::smatch first;
        if (!std::regex_search(formats, first, std::regex(R"('(\w+)'[^\n]*\n\s*Size: Discrete (\d+)x(\d+))"))) {
            ADD_FAILURE() << "no first format in:\n" << formats;
            return false;
        }
        Ctl("--set-fmt-video=width=" + first[2].str() + ",height=" + first[3].str() + ",pixelformat=" + first[1].str());
        const std::string controls = Ctl("--list-ctrls");
        std::regex line(R"((\w+) 0x\w+ \(int\)\s*: .* default=(-?\d+))");
        std::string defaults;
        for (auto it = std::sregex_iterator(controls.begin(), controls.end(), line); it != std::sregex_iterator(); ++it)
            defaults += (defaults.empty() ? "" : ",") + (*it)[1].str() + "=" + (*it)[2].str();
        if (!defaults.empty()) Ctl("-c " + defaults);
        Fault("huffman on");
        SetEnv("KIVO_DEVICE", device.empty() ? camera.node : device);
        return true;
    }

    // The board's settings file with `lines` in the camera's own section
    // ("size=...", "rate=..."), named as the board names the camera.
    void Wish(const std::string& lines) {
        const std::string info = Ctl("--info");
        std::smatch card, bus;
        ASSERT_TRUE(std::regex_search(info, card, std::regex(R"(Card type\s*:\s*([^\n]*))")) &&
                    std::regex_search(info, bus, std::regex(R"(Bus info\s*:\s*([^\n]*))")))
            << info;
        sim::WriteFile(Path("board.ini"), "[KIVO]\n[device " + card[1].str() + " @ " + bus[1].str() + "]\n" + lines + "\n");
    }

    std::string Ctl(const std::string& arguments) const { return RunCommand("v4l2-ctl -d " + camera.node + " " + arguments); }
    // scripts/vm/webcam's `verb` for this camera.
    std::string Camera(const std::string& verb, const std::string& rest = "") const {
        return RunCommand(Tool() + " " + verb + " " + std::to_string(camera.index) + " " + rest);
    }
    void Fault(const std::string& request) { Camera("fault", request); }
    // Whether the camera's feeder, since it last started, logged `words`.
    bool FeederSaid(const std::string& words) const {
        const std::string log = Camera("log");
        const auto start = log.rfind("] feeding ");
        return log.find(words, start == std::string::npos ? 0 : start) != std::string::npos;
    }
    std::string Trace() const { return sim::ReadFile(Path("trace.txt")); }

    // The live picture in a new window; null (with a failure) when it does
    // not come. Under emulation a large motion JPEG frame takes a while.
    HWND Live(std::int32_t h, std::int32_t width = 160, std::int32_t height = 120) {
        HWND window = MakeWindow(width, height);
        std::int32_t x = 0, y = 0;
        EXPECT_EQ(qor.SetOutputWindow(h, window, &x, &y, &width, &height), 1);
        const bool live = Eventually([&] { return ShowsBars(ReadWindow(window)); }, 30s);
        EXPECT_TRUE(live) << "the camera's picture reaches the window";
        return live ? window : nullptr;
    }

    Webcam camera;
};

struct ColourControl {
    const char* product;
    std::int32_t control;  // the board's number for it
    const char* name;      // uvcvideo's
    std::int32_t min, max;
};

TEST_F(Uvc, TheBoardOffersTheCamerasControlsWithTheirRangesAndTheCameraGetsWhatItSets) {
    // The profiles' ranges, as the cameras answer them over USB.
    const ColourControl cases[] = {
        {kWebcam, 0, "brightness", -64, 64}, {kWebcam, 1, "saturation", 0, 100}, {kWebcam, 2, "hue", -2000, 2000},
        {kWebcam, 3, "sharpness", 0, 7},     {kWebcam, 4, "contrast", 0, 95},     {kGrabber, 0, "brightness", -128, 127},
        {kGrabber, 4, "contrast", 0, 255},
    };
    for (const ColourControl& c : cases) {
        SCOPED_TRACE(std::string(c.product) + " " + c.name);
        ASSERT_TRUE(Use(c.product));
        const std::int32_t h = OpenAndRead();
        EXPECT_EQ(qor.GetActiveSource(h), 0) << "a camera's one input is the CCD connector";
        std::int32_t value = 0, max = 0, min = 0;
        ASSERT_EQ(qor.GetVideoColor(h, c.control, &value, &max, &min), 1);
        EXPECT_EQ(min, c.min);
        EXPECT_EQ(max, c.max);
        const std::int32_t wanted = c.min + (c.max - c.min) / 3;
        ASSERT_EQ(qor.SetVideoColor(h, c.control, wanted), 1);
        EXPECT_EQ(Number(Ctl(std::string("--get-ctrl ") + c.name), c.name), wanted);
        EXPECT_TRUE(Eventually([&] { return FeederSaid(std::string(c.name) + " set to " + std::to_string(wanted)); }))
            << "the camera received " << wanted;
        EXPECT_EQ(qor.SetVideoColor(h, c.control, c.max + 1), 0) << "a value past the camera's range is refused";
        Close();
    }

    // What the grabber lacks: saturation and hue read 0 in 0..0, sharpness
    // is the board's own filter.
    ASSERT_TRUE(Use(kGrabber));
    const std::int32_t h = OpenAndRead();
    std::int32_t value = 0, max = 0, min = 0;
    ASSERT_EQ(qor.GetVideoColor(h, 2, &value, &max, &min), 1);
    EXPECT_EQ(max, 0);
    EXPECT_EQ(qor.SetVideoColor(h, 2, 10), 0);
    ASSERT_EQ(qor.GetVideoColor(h, 3, &value, &max, &min), 1);
    EXPECT_EQ(min, -8);
    EXPECT_EQ(max, 8);
    EXPECT_EQ(qor.SetActiveSource(h, 1), 0) << "a camera has no VIDEO connector";
    EXPECT_EQ(qor.SetSourceSystem(h, 0, 1), 0) << "nor standards";
}

struct GrabCase {
    const char* product;
    const char* wish;     // the camera's lines in the settings file; empty: the board's own choice
    const char* request;  // asked of the feeder; empty: none
    const char* streams;  // what the feeder logs when the board streams
    int width, height;
    int tolerance;
};

// The grab's colour at the middle of each bar, against the known colours;
// and the frame counter, -1 when unreadable.
int CheckGrab(const Decoded& grab, int tolerance) {
    for (int bar = 0; bar < 8; ++bar) {
        const std::uint32_t got = grab.picture.At(uvcfeed::BarSampleX(bar, grab.width), uvcfeed::BarSampleY(grab.height));
        const std::uint32_t want = uvcfeed::kBarColours[bar];
        EXPECT_NEAR(Red(got), Red(want), tolerance) << "bar " << bar << " " << Hex(got) << " not " << Hex(want);
        EXPECT_NEAR(Green(got), Green(want), tolerance) << "bar " << bar << " " << Hex(got) << " not " << Hex(want);
        EXPECT_NEAR(Blue(got), Blue(want), tolerance) << "bar " << bar << " " << Hex(got) << " not " << Hex(want);
    }
    return uvcfeed::ReadCounter([&](int x, int y) { return Luma(grab.picture.At(x, y)); }, grab.width, grab.height);
}

TEST_F(Uvc, AGrabHoldsTheFrameTheCameraSentInEachFormat) {
    const GrabCase cases[] = {
        // At 640x480 the webcam has YUYV as fast as motion JPEG.
        {kWebcam, "size=640x480", "", "stream on: yuyv 640x480", 640, 480, 10},
        {kWebcam, "", "huffman on", "stream on: mjpeg 1280x720", 1280, 720, 24},
        // As many webcams send it: the decoder must use the standard tables.
        {kWebcam, "", "huffman off", "stream on: mjpeg 1280x720", 1280, 720, 24},
        // The grabber's full HD uncompressed, only at 5 fps.
        {kGrabber, "size=1920x1080\nrate=5", "", "stream on: yuyv 1920x1080", 1920, 1080, 10},
    };
    for (const GrabCase& c : cases) {
        SCOPED_TRACE(std::string(c.product) + " " + c.streams + " " + c.request);
        ASSERT_TRUE(Use(c.product));
        Wish(c.wish);
        if (*c.request) Fault(c.request);
        const std::int32_t h = OpenAndRead();
        HWND window = Live(h);
        ASSERT_TRUE(window);
        EXPECT_TRUE(FeederSaid(c.streams));
        int counters[2] = {-1, -1};
        for (int& counter : counters) {
            // Under emulation a 1080p YUYV frame may take over the second
            // after which the board says there is no signal, and refuses to grab.
            ASSERT_TRUE(Eventually([&] {
                if (qor.FreezeAndGrabFrame(h, 3) == 1) return true;
                qor.UnFreeze(h);
                return false;
            }, 30s)) << "a frame to grab";
            const fs::path bmp = Path("grab.bmp");
            ASSERT_EQ(qor.GrabFrameToFile(h, bmp.string().c_str()), 1);
            const Decoded grab = DecodeWithImageMagick(bmp);
            ASSERT_TRUE(grab.ok);
            ASSERT_EQ(grab.width, c.width);
            ASSERT_EQ(grab.height, c.height);
            counter = CheckGrab(grab, c.tolerance);
            EXPECT_GE(counter, 0) << "the frame counter is readable";
            ASSERT_EQ(qor.UnFreeze(h), 1);
            std::this_thread::sleep_for(1200ms);
        }
        EXPECT_GT(counters[1], counters[0]) << "the second grab holds a later frame";
        Close();
    }
}

// Each camera streams its largest size at full rate, or the size and rate
// asked for (the nearest it has), whatever format it was left in; the
// trace says what was chosen and why, and the camera got that interval.
TEST_F(Uvc, ACameraStreamsItsLargestSizeAtFullRateOrTheOneAsked) {
    struct Case {
        const char* product;
        const char* wish;
        const char* streams;  // what the feeder logs
        long rate;            // what v4l2-ctl --get-parm says
        const char* line;     // the trace's
    };
    const Case cases[] = {
        {kWebcam, "", "stream on: mjpeg 1280x720 every 33333 us", 30,
         "# format: MJPEG 1280x720 at 30/1 (largest at full rate 30)\n"},
        {kGrabber, "", "stream on: mjpeg 1920x1080 every 16666 us", 60,
         "# format: MJPEG 1920x1080 at 60/1 (largest at full rate 60; YUYV 1920x1080 only at 5)\n"},
        {kGrabber, "size=1600x900\nrate=50", "stream on: mjpeg 1920x1080 every 16666 us", 60,
         "# format: MJPEG 1920x1080 at 60/1 (size=1600x900 asked, not offered: the nearest; rate=50 asked, not "
         "offered: the nearest; YUYV 1920x1080 only at 5)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.product) + " " + c.wish);
        ASSERT_TRUE(Use(c.product));
        Ctl("--set-fmt-video=width=320,height=240,pixelformat=YUYV");  // left small by another program
        Wish(c.wish);
        sim::WriteFile(Path("trace.txt"), "");
        const std::int32_t h = OpenAndRead();
        HWND window = Live(h);
        ASSERT_TRUE(window);
        EXPECT_TRUE(FeederSaid(c.streams)) << Camera("log");
        EXPECT_EQ(Number(Ctl("--get-parm"), "Frames per second"), c.rate);
        const std::string trace = Trace();
        EXPECT_NE(trace.find(c.line), std::string::npos) << trace;
        // For the record of what each camera gets.
        const auto line = trace.find("# format: ");
        if (line != std::string::npos)
            std::cout << c.product << (*c.wish ? " with " : "") << c.wish << ": "
                      << trace.substr(line, trace.find('\n', line) - line) << "\n";
        Close();
    }
}

TEST_F(Uvc, AStalledCameraShowsNoSignalUntilItsFramesComeAgain) {
    ASSERT_TRUE(Use(kWebcam));
    const std::int32_t h = OpenAndRead();
    HWND window = Live(h);
    ASSERT_TRUE(window);
    Fault("stall 5");
    EXPECT_TRUE(Eventually([&] { return ShowsNotice(ReadWindow(window)); }, 4s)) << "the no-signal notice";
    EXPECT_NE(Trace().find("# notice: no signal"), std::string::npos);
    EXPECT_EQ(qor.FreezeAndGrabFrame(h, 3), 0) << "nothing to grab while the camera is silent";
    ASSERT_EQ(qor.UnFreeze(h), 1);
    EXPECT_TRUE(Eventually([&] { return ShowsBars(ReadWindow(window)); }, 20s)) << "the picture comes back by itself";
    EXPECT_TRUE(FeederSaid("stall over"));
}

struct FaultCase {
    const char* wish;
    const char* request;
    const char* sent;
    bool boardDrops;  // uvcvideo passes the frames on (motion JPEG); else it drops them itself
};

TEST_F(Uvc, FramesCutShortOrBrokenNeverReachTheWindow) {
    // The feeder's faulty frames are all red: the window must never show red.
    const FaultCase cases[] = {
        {"size=640x480", "short 20", "sent the short frames", false},
        {"", "short 10", "sent the short frames", true},
        {"", "broken 10", "sent the broken frames", true},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(std::string(c.wish) + " " + c.request);
        ASSERT_TRUE(Use(kWebcam));
        Wish(c.wish);
        const std::int32_t h = OpenAndRead();
        HWND window = Live(h);
        ASSERT_TRUE(window);
        Fault(c.request);
        bool red = false;
        const bool sent = Eventually([&] {
            red = red || ShowsRed(ReadWindow(window));
            return FeederSaid(c.sent);
        }, 60s);
        EXPECT_TRUE(sent) << "the camera sent the faulty frames";
        for (int i = 0; i < 20; ++i) {  // the last of them may still be on their way
            red = red || ShowsRed(ReadWindow(window));
            std::this_thread::sleep_for(50ms);
        }
        EXPECT_FALSE(red) << "a faulty frame was shown";
        if (c.boardDrops) {
            EXPECT_NE(Trace().find("# dropped frame"), std::string::npos) << "the board dropped the faulty frames";
        }
        EXPECT_TRUE(Eventually([&] { return ShowsBars(ReadWindow(window)); }, 20s)) << "the picture goes on";
        Close();
    }
}

TEST_F(Uvc, AnUnpluggedCameraComesBackLiveWithTheBoardsSettings) {
    ASSERT_TRUE(Use(kWebcam, kWebcamById));
    const std::int32_t h = OpenAndRead();
    HWND window = Live(h);
    ASSERT_TRUE(window);
    ASSERT_EQ(qor.SetVideoColor(h, 2, 500), 1);

    Camera("unplug");
    EXPECT_FALSE(fs::exists(kWebcamById)) << "the stable name goes with the camera";
    EXPECT_TRUE(Eventually([&] { return Trace().find("# the device is gone") != std::string::npos; }))
        << "the board saw the camera go";
    EXPECT_TRUE(Eventually([&] { return ShowsNotice(ReadWindow(window)); })) << "a notice in the window";
    EXPECT_NE(Trace().find("# notice: device lost"), std::string::npos) << "the device-lost notice";
    EXPECT_EQ(qor.FreezeAndGrabFrame(h, 3), 0) << "nothing to grab without the camera";
    ASSERT_EQ(qor.UnFreeze(h), 1);

    camera.node = Camera("plug");
    camera.node.erase(camera.node.find_last_not_of("\n") + 1);
    EXPECT_TRUE(Eventually([&] { return Trace().find("# the device is back") != std::string::npos; }, 30s))
        << "the board found the camera again";
    EXPECT_TRUE(Eventually([&] { return ShowsBars(ReadWindow(window)); }, 30s)) << "live again, with no restart";
    EXPECT_EQ(Number(Ctl("--get-ctrl hue"), "hue"), 500) << "the board's hue put back on the camera";
    EXPECT_TRUE(FeederSaid("hue set to 500"));
}

}  // namespace
}  // namespace kivo::test
