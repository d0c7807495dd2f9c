// SPDX-License-Identifier: MIT
// The devices a program's menu offers, and the board moved from one to
// another while its live picture goes on: against two in-memory devices.
#include "base/settings.h"
#include "entry/board_choice.h"
#include "entry/device_list.h"
#include "fake_device.h"
#include "live_window.h"
#include "test_files.h"
#include "win/win.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cerrno>
#include <map>

namespace kivo {
namespace {

using test::FakeDevice;
using test::FakeDeviceDescription;
using test::Window;

// Several in-memory devices behind one set of calls, each reached by its
// paths; their descriptors are told apart by an offset per device.
class Devices final : public DeviceCalls {
public:
    // Stores pointers only; the devices must outlive this object. Open tries them in insertion
    // order.
    void Add(FakeDevice& device) { devices_.push_back(&device); }

    // The first device that opens the path wins, and its descriptor is shifted by index × kSpan.
    // For example, descriptor 3 on the second device becomes 100003. ENOENT moves on to the next
    // device. Any other error stops the search with that device's errno.
    int Open(const char* path, int flags) override {
        for (std::size_t i = 0; i < devices_.size(); ++i) {
            int fd = devices_[i]->Open(path, flags);
            if (fd >= 0) return fd + Offset(i);
            if (errno != ENOENT) return -1;
        }
        errno = ENOENT;
        return -1;
    }
    // fd / kSpan selects the device and fd % kSpan restores its own descriptor. For example,
    // 100003 maps to device 1, descriptor 3.
    int Close(int fd) override { return Of(fd).Close(fd % kSpan); }
    int Ioctl(int fd, unsigned long request, void* argument) override {
        return Of(fd).Ioctl(fd % kSpan, request, argument);
    }
    void* Mmap(std::size_t length, int protection, int flags, int fd, off_t offset) override {
        void* address = Of(fd).Mmap(length, protection, flags, fd % kSpan, offset);
        // Records which device made each mapping, because Munmap receives no descriptor to route
        // by.
        if (address != MAP_FAILED) mappedBy_[address] = &Of(fd);
        return address;
    }
    // at() throws for an address that this object never mapped.
    int Munmap(void* address, std::size_t length) override { return mappedBy_.at(address)->Munmap(address, length); }
    // Routes by the first entry's descriptor and passes the device its local numbers. Afterwards
    // every entry is set back to that first entry's global value.
    int Poll(pollfd* fds, nfds_t count, int timeoutMs) override {
        const int fd = fds[0].fd;
        for (nfds_t i = 0; i < count; ++i) fds[i].fd %= kSpan;
        int result = Of(fd).Poll(fds, count, timeoutMs);
        for (nfds_t i = 0; i < count; ++i) fds[i].fd = fd;
        return result;
    }

private:
    // Any single device's descriptors must stay below this, or the division would pick the wrong
    // device.
    static constexpr int kSpan = 100000;  // more than one device's descriptors
    static int Offset(std::size_t index) { return static_cast<int>(index) * kSpan; }
    FakeDevice& Of(int fd) { return *devices_.at(static_cast<std::size_t>(fd / kSpan)); }

    std::vector<FakeDevice*> devices_;
    std::map<void*, FakeDevice*> mappedBy_;
};

// A capture device with one path, the card "USB Camera" and the given bus info.
FakeDeviceDescription Camera(const std::string& path, const std::string& busInfo) {
    FakeDeviceDescription camera;
    camera.paths = {path};
    camera.card = "USB Camera";
    camera.busInfo = busInfo;
    return camera;
}

TEST(DeviceList, DevicesAreNamedByTheirCardToldApartAndOneThatCannotBeUsedSaysWhy) {
    const std::string one = "/dev/v4l/by-id/usb-Maker_USB_Camera_0001-video-index0";
    const std::string two = "/dev/v4l/by-id/usb-Maker_USB_Camera_0002-video-index0";
    FakeDevice first(Camera(one, "usb-1")), second(Camera(two, "usb-2"));
    FakeDeviceDescription output, denied, card;
    output.paths = {"/dev/video4"};
    output.capabilities = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING;
    denied.paths = {"/dev/video6"};
    denied.openError = EACCES;
    card.paths = {"/dev/video8"};
    FakeDevice outputNode(output), deniedNode(denied), cardNode(card);
    Devices devices;
    // Insertion order matters, because Open asks each device in turn.
    for (FakeDevice* device : {&first, &second, &outputNode, &deniedNode, &cardNode}) devices.Add(*device);

    const std::vector<ListedDevice> listed =
        ProbeDevices(devices, {one, two, "/dev/video4",
                               "/dev/video6", "/dev/video8", "/dev/video9"});
    // Each line holds path, tab, name, tab, error. The two identical cards get suffixes matching
    // their paths, and the refused node shows its node name and EACCES's text.
    EXPECT_EQ(FormatDeviceList(listed),
              "/dev/v4l/by-id/usb-Maker_USB_Camera_0001-video-index0\tUSB Camera (0001)\t\n"
              "/dev/v4l/by-id/usb-Maker_USB_Camera_0002-video-index0\tUSB Camera (0002)\t\n"
              "/dev/video6\tvideo6\tPermission denied\n"
              "/dev/video8\tFake Card\t\n")
        << "the output node and the missing one are left out";
    // Each probe closes what it opened, including on the refused and output nodes.
    for (FakeDevice* device : {&first, &second, &outputNode, &deniedNode, &cardNode})
        EXPECT_EQ(device->OpenDescriptors(), 0u) << "the probe leaves nothing open";
}

TEST(DeviceList, WithDetailEachDeviceSaysWhatItOffers) {
    FakeDeviceDescription grabber = Camera("/dev/video0", "usb-1");
    grabber.formats = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_NV12, V4L2_PIX_FMT_MJPEG};
    // The fractions are frame intervals: 1/30 is shown as 30, and 1001/30000 as 30000/1001 ≈
    // 29.97.
    const v4l2_fract at5{1, 5}, at30{1, 30}, at60{1, 60}, atNtsc{1001, 30000};
    grabber.inputs = {{"Camera 1", V4L2_INPUT_TYPE_CAMERA, 0, {}, 0, 0, 0,
                       {{V4L2_PIX_FMT_MJPEG, {1920, 1080, {at30, at60}}},
                        {V4L2_PIX_FMT_MJPEG, {1280, 720, {atNtsc}}},
                        {V4L2_PIX_FMT_YUYV, {1920, 1080, {at5}}},
                        {V4L2_PIX_FMT_NV12, {1920, 1080, {at5}}}}}};
    FakeDevice device(grabber);
    const std::vector<ListedDevice> listed = ProbeDevices(device, {"/dev/video0"}, true);
    // YUYV and NV12 share the same 1920x1080 at 5 offer and so share a line. MJPEG's two sizes
    // join on one line, separated by a semicolon.
    EXPECT_EQ(FormatDeviceList(listed),
              "/dev/video0\tUSB Camera\t\n"
              "\tYUYV, NV12 1920x1080 at 5\n"
              "\tMJPEG 1920x1080 at 30, 60; 1280x720 at 29.97\n")
        << "formats best first, as the board ranks them, those of the same offer on one line";
    EXPECT_EQ(device.OpenDescriptors(), 0u);
}

TEST(DeviceSwitch, TheBoardMovesWithItsOutputWindowAndEachDeviceGetsItsOwnSettingsBack) {
    sim::TempDir folder;
    const BoardFiles files{folder / "board.ini", nullptr};
    SettingsFile saved;
    // Sections are keyed by card and bus info, one per device. The board section holds what the
    // virtual choice reports.
    saved.devices[DeviceSectionName("USB Camera", "usb-1")].controls[kBrightness] = 40;
    saved.devices[DeviceSectionName("USB Camera", "usb-2")].controls[kBrightness] = 200;
    saved.board.controls[kBrightness] = -12;
    ASSERT_TRUE(SaveSettingsFile(files.settingsPath, saved));

    FakeDevice first(Camera("/dev/video0", "usb-1")), second(Camera("/dev/video2", "usb-2"));
    Devices devices;
    devices.Add(first);
    devices.Add(second);
    Window window;
    std::unique_ptr<LivePicture> board;
    // 0 means the board opened on the first camera.
    ASSERT_EQ(OpenV4l2Board(devices, "/dev/video0", files, board), 0);
    std::int32_t x = 0, y = 0, width = 160, height = 120;
    ASSERT_EQ(board->SetOutputWindow(window.Handle(), &x, &y, &width, &height), 1);
    // Reading applies the usb-1 section, which sets the device's brightness to 40.
    ASSERT_EQ(board->ReadSettings(std::nullopt), 1);
    EXPECT_EQ(first.ControlValue(V4L2_CID_BRIGHTNESS), 40);

    struct Step {
        DeviceChoice choice;
        std::string opened;
        std::int32_t brightness;  // as the board reports it once its settings are read
    };
    const Step steps[] = {
        {{DeviceChoice::Kind::Path, "/dev/video2"}, "/dev/video2", 200},
        {{DeviceChoice::Kind::Virtual, {}}, "virtual", -12},
        {{DeviceChoice::Kind::Path, "/dev/video0"}, "/dev/video0", 40},
    };
    for (const Step& step : steps) {
        std::unique_ptr<LivePicture> next;
        std::string opened;
        // The replacement opens while the old board still runs. Only after success is the old one
        // closed and replaced, so a failure leaves the old board in use.
        ASSERT_EQ(OpenReplacement(step.choice, devices, files, *board, next, opened), 0) << step.opened;
        board->Close();
        board = std::move(next);
        EXPECT_EQ(opened, step.opened);
        HWND shown = nullptr;
        std::int32_t w = 0, h = 0;
        ASSERT_EQ(board->GetOutputWindow(&shown, &x, &y, &w, &h), 1);
        EXPECT_EQ(shown, window.Handle()) << step.opened;
        // Packs both sizes into one comparison: 160 × 1000 + 120 = 160120.
        EXPECT_EQ(w * 1000 + h, 160 * 1000 + 120) << step.opened;
        ASSERT_EQ(board->ReadSettings(std::nullopt), 1) << step.opened;
        std::int32_t value = 0, max = 0, min = 0;
        ASSERT_EQ(board->GetVideoColor(kBrightness, &value, &max, &min), 1);
        EXPECT_EQ(value, step.brightness) << step.opened;
    }
    // After switching back to the first camera, the second holds no open descriptors.
    EXPECT_EQ(second.OpenDescriptors(), 0u) << "the device left is closed";

    std::unique_ptr<LivePicture> next;
    std::string opened = "unchanged";
    second.Disconnect();
    // With the device disconnected, the replacement fails with -ENODEV, leaving next empty and
    // opened untouched.
    EXPECT_EQ(OpenReplacement({DeviceChoice::Kind::Path, "/dev/video2"}, devices, files, *board, next, opened), -ENODEV)
        << "a device gone as it is chosen";
    EXPECT_FALSE(next);
    EXPECT_EQ(opened, "unchanged");
    EXPECT_EQ(first.ControlValue(V4L2_CID_BRIGHTNESS), 40) << "the board goes on as it was";
    board.reset();
}

}  // namespace
}  // namespace kivo
