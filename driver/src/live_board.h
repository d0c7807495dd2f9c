// SPDX-License-Identifier: MIT
// What both boards share above their pictures: one operation at a time, an
// output window that a frame thread paints, a freeze that keeps the frame on
// the screen, and the grab.
#pragma once

#include "board.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace kivo {

class LiveBoard : public Board {
public:
    // Stops and joins the frame thread, releases the board and refuses every
    // later call. A board's destructor calls it, while its own parts live.
    void Close() final;
    std::int32_t GetOutputWindow(HWND* window, std::int32_t* x, std::int32_t* y, std::int32_t* width,
                                 std::int32_t* height) final;
    std::int32_t Freeze() final;
    std::int32_t GrabToBuffer(void* buffer, std::int32_t size) final;
    std::int32_t GrabToFile(const char* path) final;

protected:
    // Freezes on the frame shown. With apiLock_ and stateLock_ held.
    virtual void FreezeLocked(std::unique_lock<std::mutex>& state) = 0;
    // Releases what the board holds once its frame thread has ended.
    virtual void Released() {}
    // Waits (bounded) for a paint under way to land; false when it did not.
    bool WaitForPainter(std::unique_lock<std::mutex>& state);
    // Paints through `paint(output)` with stateLock_ released, marked as the
    // paint under way so that no other lands over it. With stateLock_ held.
    template <class Paint>
    void PaintUnlocked(std::unique_lock<std::mutex>& state, Paint paint) {
        painting_ = true;
        const Output output = output_;
        state.unlock();
        paint(output);
        state.lock();
        painting_ = false;
        changed_.notify_all();
    }

    // Operations run one at a time under apiLock_; the frame thread never
    // takes it. It guards what only operations touch.
    std::mutex apiLock_;
    bool closed_ = false;
    std::optional<GrabbedFrame> grab_;

    // Shared with the frame thread. Nobody holds stateLock_ while calling
    // into platform/win or converting a picture.
    std::mutex stateLock_;
    std::condition_variable changed_;
    Output output_;
    bool frozen_ = false;
    bool painting_ = false;  // a paint is under way (one at a time)
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace kivo
