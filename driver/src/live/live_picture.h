// SPDX-License-Identifier: MIT
// The board the entry points drive: one live picture over a source. It owns
// what every board does alike: operations one at a time, refused once the
// board is closed (and changes while its device is gone); the frame thread;
// the newest frame; freeze; the notices in the window; one painter of the
// output window; the grab.
#pragma once

#include "source.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace kivo {

// Results follow the entry points: 1 done, 0 refused; the Get calls of a
// value answer -1 when refused. Every operation may be called from any
// thread.
class LivePicture {
public:
    explicit LivePicture(std::unique_ptr<Source> source);
    ~LivePicture();
    LivePicture(const LivePicture&) = delete;
    LivePicture& operator=(const LivePicture&) = delete;

    // Stops and joins the frame thread, releases the device and refuses
    // every later call.
    void Close();

    // `injected` is KIVO_SETTINGS_READ: 0 reads nothing and answers 0; 2
    // reads and answers 2 (when the read succeeds).
    std::int32_t ReadSettings(std::optional<std::int32_t> injected);
    std::int32_t SaveSettings();

    std::int32_t SetActiveSource(std::int32_t connector);
    std::int32_t GetActiveSource();
    std::int32_t SetSourceSystem(std::int32_t connector, std::int32_t standard);
    std::int32_t GetSourceSystem(std::int32_t connector);
    std::int32_t SetVideoColor(std::int32_t control, std::int32_t value);
    std::int32_t GetVideoColor(std::int32_t control, std::int32_t* value, std::int32_t* max, std::int32_t* min);
    std::int32_t SetInputViewport(const RECT* rect);
    std::int32_t GetInputViewport(RECT* rect);

    std::int32_t SetOutputWindow(HWND window, const std::int32_t* x, const std::int32_t* y, const std::int32_t* width,
                                 const std::int32_t* height);
    std::int32_t GetOutputWindow(HWND* window, std::int32_t* x, std::int32_t* y, std::int32_t* width,
                                 std::int32_t* height);
    std::int32_t Freeze();
    std::int32_t UnFreeze();
    std::int32_t FreezeAndGrab(std::int32_t format);
    std::int32_t GrabToBuffer(void* buffer, std::int32_t size);
    std::int32_t GrabToFile(const char* path);

private:
    // Who may run an operation: any open board, or one whose device is there.
    enum class Needs { Open, Device };
    template <class Operation>
    std::int32_t Call(Needs needs, std::int32_t refused, Operation operation);

    // The frame thread.
    void StartThread();
    void ThreadMain();
    void WaitUntilDue(Source::Clock::time_point due);
    void Show();
    void SetNotice(Notice notice);
    void PaintNotice(Picture& scratch);
    // A frame for a grab without a live picture: made at once, or the next
    // one of a stream started for it.
    bool FrameForGrab();

    // The painter, with stateLock_ held. Paints go one at a time, so an
    // older frame never lands over a newer one: PaintUnlocked paints for the
    // frame thread when no paint is under way; PaintNow paints for an
    // operation after a bounded wait for one under way.
    bool WaitForPainter(std::unique_lock<std::mutex>& state);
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
    void PaintNow(std::unique_lock<std::mutex>& state, Frame& frame);
    void FreezeLocked(std::unique_lock<std::mutex>& state);

    const std::unique_ptr<Source> source_;

    // Operations run one at a time under apiLock_; the frame thread never
    // takes it. It guards what only operations touch.
    std::mutex apiLock_;
    bool closed_ = false;
    std::optional<GrabbedFrame> grab_;
    const std::unique_ptr<Frame> made_;  // a frame made at once by an operation
    const std::unique_ptr<Frame> frozenFrame_;

    // Shared with the frame thread. Nobody holds stateLock_ while calling
    // into platform/win, converting a picture or calling the source (but
    // for Freeze, which copies the newest frame while no thread trades it).
    std::mutex stateLock_;
    std::condition_variable changed_;
    Output output_;
    bool frozen_ = false;
    bool painting_ = false;  // a paint is under way (one at a time)
    bool stop_ = false;
    std::unique_ptr<Frame> work_;    // the frame thread's, being made
    std::unique_ptr<Frame> latest_;  // the newest from the frame thread, which alone writes it
    Frame* newest_ = nullptr;        // latest_ or made_, whichever came last
    std::uint64_t frames_ = 0;       // frames the thread took so far
    Notice notice_ = Notice::None;
    bool noticeShown_ = false;  // the notice is in the window at its size
    std::thread thread_;
};

// The output window the four values and the handle give; nothing when one
// of them is refused (a dead window, a size outside 1..kMaxOutputSide, a
// position beyond the screen). A null window gives the empty output: off.
std::optional<Output> CheckedOutput(HWND window, const std::int32_t* x, const std::int32_t* y,
                                    const std::int32_t* width, const std::int32_t* height);

}  // namespace kivo
