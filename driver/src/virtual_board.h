// SPDX-License-Identifier: MIT
// One open virtual board: its settings, its overlay with the frame thread,
// and its grab.
#pragma once

#include "bitmap.h"
#include "board.h"
#include "picture.h"
#include "settings.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace kivo {

// Every public operation may be called from any thread; operations run one at
// a time.
class VirtualBoard final : public Board {
public:
    VirtualBoard(BoardFiles files, std::optional<std::int64_t> fixedFrame);
    ~VirtualBoard() override;

    void Close() override;

    std::int32_t ReadSettings(std::optional<std::int32_t> injected) override;
    std::int32_t SaveSettings() override;

    std::int32_t SetActiveSource(std::int32_t connector) override;
    std::int32_t GetActiveSource() override;
    std::int32_t SetSourceSystem(std::int32_t connector, std::int32_t standard) override;
    std::int32_t GetSourceSystem(std::int32_t connector) override;
    std::int32_t SetVideoColor(std::int32_t control, std::int32_t value) override;
    std::int32_t GetVideoColor(std::int32_t control, std::int32_t* value, std::int32_t* max,
                               std::int32_t* min) override;
    std::int32_t SetInputViewport(const RECT* rect) override;
    std::int32_t GetInputViewport(RECT* rect) override;

    std::int32_t SetOutputWindow(HWND window, const std::int32_t* x, const std::int32_t* y, const std::int32_t* width,
                                 const std::int32_t* height) override;
    std::int32_t GetOutputWindow(HWND* window, std::int32_t* x, std::int32_t* y, std::int32_t* width,
                                 std::int32_t* height) override;
    std::int32_t Freeze() override;
    std::int32_t UnFreeze() override;
    std::int32_t FreezeAndGrab(std::int32_t format) override;
    std::int32_t GrabToBuffer(void* buffer, std::int32_t size) override;
    std::int32_t GrabToFile(const char* path) override;

private:

    // With stateLock_ held.
    Shot LiveShot() const;
    void ActiveStandardChanged(int before);
    // Freezes on the frame shown. With apiLock_ and stateLock_ held.
    void FreezeLocked(std::unique_lock<std::mutex>& state);
    // Paints `shot` from the calling thread (an operation's), in turn with
    // the frame thread. With apiLock_ held and stateLock_ not.
    void PaintNow(std::unique_lock<std::mutex>& state, const Shot& shot);
    bool WaitForPainter(std::unique_lock<std::mutex>& state);
    void StartThread();
    void ThreadMain();
    static void Paint(const Output& output, Renderer& renderer, const Shot& shot);

    const BoardFiles files_;
    const std::optional<std::int64_t> fixedFrame_;
    const std::chrono::steady_clock::time_point epoch_;

    // Operations run one at a time under apiLock_; the frame thread never
    // takes it. It guards what only operations touch.
    std::mutex apiLock_;
    bool closed_ = false;
    Renderer renderer_;
    std::optional<GrabbedFrame> grab_;

    // Shared with the frame thread. Nobody holds stateLock_ while calling
    // into platform/win or rendering.
    std::mutex stateLock_;
    std::condition_variable changed_;
    BoardSettings settings_;
    Output output_;
    bool frozen_ = false;
    Shot frozenShot_;
    std::optional<Shot> lastShown_;  // the picture last sent to the window
    bool painting_ = false;          // a paint is under way (one at a time)
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace kivo
