// SPDX-License-Identifier: MIT
#include "live_board.h"

#include <chrono>

namespace kivo {
namespace {

// How long an operation waits for a paint of the frame thread to land before
// it goes on anyway, so that no backend can make it hang.
constexpr auto kPainterWait = std::chrono::milliseconds(250);

}  // namespace

void LiveBoard::Close() {
    std::lock_guard api(apiLock_);
    if (closed_) return;
    closed_ = true;
    {
        std::lock_guard state(stateLock_);
        stop_ = true;
        output_ = {};
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    Released();
    grab_.reset();
}

bool LiveBoard::WaitForPainter(std::unique_lock<std::mutex>& state) {
    return changed_.wait_for(state, kPainterWait, [&] { return !painting_; });
}

std::int32_t LiveBoard::GetOutputWindow(HWND* window, std::int32_t* x, std::int32_t* y, std::int32_t* width,
                                        std::int32_t* height) {
    std::lock_guard api(apiLock_);
    if (closed_ || !window || !x || !y || !width || !height) return 0;
    std::lock_guard state(stateLock_);
    *window = output_.window;
    *x = output_.x;
    *y = output_.y;
    *width = output_.width;
    *height = output_.height;
    return 1;
}

std::int32_t LiveBoard::Freeze() {
    std::lock_guard api(apiLock_);
    if (closed_) return 0;
    std::unique_lock state(stateLock_);
    FreezeLocked(state);
    return 1;
}

std::int32_t LiveBoard::GrabToBuffer(void* buffer, std::int32_t size) {
    std::lock_guard api(apiLock_);
    return closed_ ? 0 : CopyGrab(grab_, buffer, size);
}

std::int32_t LiveBoard::GrabToFile(const char* path) {
    std::lock_guard api(apiLock_);
    return closed_ ? 0 : WriteGrab(grab_, path);
}

}  // namespace kivo
