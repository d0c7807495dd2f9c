// SPDX-License-Identifier: MIT
// One open virtual board: its settings, its overlay with the frame thread,
// and its grab.
#pragma once

#include "live_board.h"
#include "picture.h"
#include "settings.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace kivo {

// Every public operation may be called from any thread; operations run one at
// a time.
class VirtualBoard final : public LiveBoard {
public:
    VirtualBoard(BoardFiles files, std::optional<std::int64_t> fixedFrame);
    ~VirtualBoard() override;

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
    std::int32_t UnFreeze() override;
    std::int32_t FreezeAndGrab(std::int32_t format) override;

private:
    // With stateLock_ held.
    Shot LiveShot() const;
    void ActiveStandardChanged(int before);
    void FreezeLocked(std::unique_lock<std::mutex>& state) override;
    // Paints `shot` from the calling thread (an operation's), in turn with
    // the frame thread. With apiLock_ held and stateLock_ not.
    void PaintNow(std::unique_lock<std::mutex>& state, const Shot& shot);
    void StartThread();
    void ThreadMain();
    static void Paint(const Output& output, Renderer& renderer, const Shot& shot);

    const BoardFiles files_;
    const std::optional<std::int64_t> fixedFrame_;
    const std::chrono::steady_clock::time_point epoch_;

    // Under apiLock_.
    Renderer renderer_;

    // Shared with the frame thread, under stateLock_.
    BoardSettings settings_;
    Shot frozenShot_;
    std::optional<Shot> lastShown_;  // the picture last sent to the window
};

}  // namespace kivo
