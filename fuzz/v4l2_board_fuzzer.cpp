// SPDX-License-Identifier: MIT
// The board on a V4L2 device, driven through its operations against a device
// whose every answer comes from the input: each call's success or errno, the
// bytes of every structure it fills (inputs, standards, control ranges, crop,
// sizes and formats, buffer indexes and bytesused), the polls, and the
// contents of the mapped buffers. Whatever the device says, the board must
// not crash, read out of bounds or allocate without bound, and what it
// reports must be sane.
#include "scratch.h"

#include "base/settings.h"
#include "entry/board_choice.h"
#include "v4l2/device_calls.h"
#include "win/win.h"

#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using fuzz::Check;

// The input, read by the device's calls (from the caller's thread and the
// board's frame thread alike) and by the choice of operations.
class Answers {
public:
    Answers(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool Empty() {
        std::lock_guard lock(mutex_);
        return size_ == 0;
    }
    // The next byte; 0 once the input is used up.
    std::uint8_t Byte() {
        std::lock_guard lock(mutex_);
        if (size_ == 0) return 0;
        --size_;
        return *data_++;
    }
    // Fills `size` bytes, zeros once the input is used up.
    void Fill(void* target, std::size_t size) {
        std::lock_guard lock(mutex_);
        const std::size_t n = std::min(size, size_);
        std::memcpy(target, data_, n);
        std::memset(static_cast<std::uint8_t*>(target) + n, 0, size - n);
        data_ += n;
        size_ -= n;
    }

private:
    std::mutex mutex_;
    const std::uint8_t* data_;
    std::size_t size_;
};

constexpr int kErrors[] = {EINVAL, ENOTTY, ENODATA, EBUSY, ENODEV, EIO, EAGAIN, ENOMEM, EACCES, EPROTO};
// Mapped buffers larger than this fail, as a device short of memory would.
constexpr std::size_t kLargestMapping = std::size_t{16} << 20;

class FuzzedDevice final : public kivo::DeviceCalls {
public:
    explicit FuzzedDevice(Answers& answers) : answers_(answers) {}

    int Open(const char*, int) override { return Refused() ? -1 : 3; }
    int Close(int) override { return 0; }
    int Ioctl(int, unsigned long request, void* argument) override {
        if (answers_.Empty() || Refused()) return Fail(answers_.Empty() ? EIO : errno);
        answers_.Fill(argument, _IOC_SIZE(request));
        return 0;
    }
    void* Mmap(std::size_t length, int, int, int, off_t) override {
        if (length == 0 || length > kLargestMapping || Refused()) return Fail(ENOMEM), MAP_FAILED;
        auto memory = std::make_unique<std::uint8_t[]>(length);
        answers_.Fill(memory.get(), length);
        void* address = memory.get();
        std::lock_guard lock(mutex_);
        mappings_[address] = std::move(memory);
        return address;
    }
    int Munmap(void* address, std::size_t) override {
        std::lock_guard lock(mutex_);
        return mappings_.erase(address) ? 0 : Fail(EINVAL);
    }
    int Poll(pollfd* fds, nfds_t count, int) override {
        if (count == 0) return 0;
        const std::uint8_t b = answers_.Byte();
        if (answers_.Empty()) {
            fds[0].revents = POLLERR;
            return 1;
        }
        switch (b % 4) {
            case 0: return 0;
            case 1: fds[0].revents = POLLIN; return 1;
            case 2: fds[0].revents = POLLERR | POLLHUP; return 1;
            default: return Fail(EINTR);
        }
    }

private:
    // One call in four fails, with an errno of the input's choosing.
    bool Refused() {
        const std::uint8_t b = answers_.Byte();
        if (b >= 64) return false;
        errno = kErrors[b % std::size(kErrors)];
        return true;
    }
    static int Fail(int error) {
        errno = error;
        return -1;
    }

    Answers& answers_;
    std::mutex mutex_;
    std::map<void*, std::unique_ptr<std::uint8_t[]>> mappings_;
};

void CheckReports(kivo::LivePicture& board) {
    for (int control = 0; control < 5; ++control) {
        std::int32_t value = 0, max = 0, min = 0;
        if (board.GetVideoColor(control, &value, &max, &min))
            Check(min <= max && value >= min && value <= max, "a control's value lies in its range");
    }
    RECT viewport{};
    if (board.GetInputViewport(&viewport))
        Check(viewport.left >= 0 && viewport.top >= 0 && viewport.left < viewport.right && viewport.top < viewport.bottom,
              "the viewport is a rectangle");
    const std::int32_t connector = board.GetActiveSource();
    Check(connector >= -1 && connector <= 2, "the connector is one of three");
}

void Operate(kivo::LivePicture& board, Answers& answers, HWND window) {
    std::vector<std::uint8_t> grab(64 * 64 * 4 + 16);
    for (int step = 0; step < 24 && !answers.Empty(); ++step) {
        const std::uint8_t op = answers.Byte();
        switch (op % 8) {
            case 0: board.SetActiveSource(answers.Byte() % 4); break;
            case 1: board.SetSourceSystem(answers.Byte() % 4, answers.Byte() % 4); break;
            case 2: board.SetVideoColor(answers.Byte() % 6, static_cast<std::int8_t>(answers.Byte()) * 4); break;
            case 3: {
                RECT r{answers.Byte(), answers.Byte(), 0, 0};
                r.right = r.left + 1 + answers.Byte() * 4;
                r.bottom = r.top + 1 + answers.Byte() * 4;
                board.SetInputViewport(&r);
                break;
            }
            case 4: {
                std::int32_t x = 0, y = 0, w = 1 + answers.Byte() % 64, h = 1 + answers.Byte() % 64;
                board.SetOutputWindow(window, &x, &y, &w, &h);
                break;
            }
            case 5:
                if (board.FreezeAndGrab(answers.Byte() % 5)) {
                    const std::int32_t size = board.GrabToBuffer(grab.data(), static_cast<std::int32_t>(grab.size()));
                    Check(size >= 0 && static_cast<std::size_t>(size) <= grab.size(), "a grab fits what it says");
                }
                break;
            case 6: board.UnFreeze(); break;
            default: board.Freeze(); break;
        }
    }
    CheckReports(board);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Answers answers(data, size);
    FuzzedDevice device(answers);
    std::unique_ptr<kivo::LivePicture> board;
    const kivo::BoardFiles files{fuzz::ScratchFolder() + "/QORDCI32.ini", nullptr};
    const int opened = kivo::OpenV4l2Board(device, "/dev/video0", files, board);
    Check((opened == 0) == (board != nullptr), "a board opens exactly when it says so");
    if (!board) {
        Check(opened < 0, "a refused open says why");
        return 0;
    }
    static const HWND window = win::CreateWindowHandle([](UINT, WPARAM, LPARAM) { return LRESULT{0}; });
    win::SetClientSize(window, 64, 64);
    // Its window first, so that no grab waits for a frame without one.
    std::int32_t x = 0, y = 0, w = 64, h = 64;
    board->SetOutputWindow(window, &x, &y, &w, &h);
    Operate(*board, answers, window);
    board->Close();
    return 0;
}
