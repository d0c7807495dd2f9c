// SPDX-License-Identifier: MIT
#include "live_picture.h"

#include "base/rules.h"
#include "base/trace.h"
#include "frame/paint.h"
#include "output.h"

#include <chrono>
#include <string>
#include <system_error>

namespace kivo {
namespace {

// How long an operation waits for a paint of the frame thread to land before
// it goes on anyway, so that no backend can make it hang.
constexpr auto kPainterWait = std::chrono::milliseconds(250);
// How long the frame thread waits with no stream, so that it sees a stop soon.
constexpr auto kIdleWait = std::chrono::milliseconds(100);
// How long a grab without a live picture waits for a frame of the stream.
constexpr auto kGrabWait = std::chrono::seconds(2);

}  // namespace

LivePicture::LivePicture(std::unique_ptr<Source> source)
    : source_(std::move(source)),
      made_(source_->NewFrame()),
      frozenFrame_(source_->NewFrame()),
      work_(source_->NewFrame()),
      latest_(source_->NewFrame()),
      newest_(latest_.get()) {}

LivePicture::~LivePicture() { Close(); }

template <class Operation>
std::int32_t LivePicture::Call(Needs needs, std::int32_t refused, Operation operation) {
    std::lock_guard api(apiLock_);
    if (closed_ || (needs == Needs::Device && source_->Gone())) return refused;
    return operation();
}

void LivePicture::Close() {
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
    source_->Release();
    grab_.reset();
}

// ---- settings and the input ------------------------------------------------

std::int32_t LivePicture::ReadSettings(std::optional<std::int32_t> injected) {
    return Call(Needs::Open, 0, [&] {
        if ((injected && *injected == 0) || !source_->ReadSettings()) return 0;
        return injected ? *injected : 1;
    });
}

std::int32_t LivePicture::SaveSettings() {
    return Call(Needs::Open, 0, [&] { return source_->SaveSettings() ? 1 : 0; });
}

std::int32_t LivePicture::SetActiveSource(std::int32_t connector) {
    return Call(Needs::Device, 0, [&] {
        return InRange(connector, 0, kConnectors - 1) && source_->SetConnector(connector) == 0 ? 1 : 0;
    });
}

std::int32_t LivePicture::GetActiveSource() {
    return Call(Needs::Open, -1, [&] { return source_->Connector(); });
}

std::int32_t LivePicture::SetSourceSystem(std::int32_t connector, std::int32_t standard) {
    return Call(Needs::Device, 0, [&] {
        return InRange(connector, 0, kConnectors - 1) && InRange(standard, 0, kStandards - 1) &&
                       source_->SetStandard(connector, standard) == 0
                   ? 1
                   : 0;
    });
}

std::int32_t LivePicture::GetSourceSystem(std::int32_t connector) {
    return Call(Needs::Open, -1, [&] { return InRange(connector, 0, kConnectors - 1) ? source_->Standard(connector) : -1; });
}

std::int32_t LivePicture::SetVideoColor(std::int32_t control, std::int32_t value) {
    return Call(Needs::Device, 0, [&] {
        return InRange(control, 0, kControls - 1) && source_->SetControl(control, value) == 0 ? 1 : 0;
    });
}

std::int32_t LivePicture::GetVideoColor(std::int32_t control, std::int32_t* value, std::int32_t* max,
                                        std::int32_t* min) {
    return Call(Needs::Open, 0, [&] {
        if (!InRange(control, 0, kControls - 1) || !value || !max || !min) return 0;
        const ControlValue c = source_->Control(control);
        *value = c.value;
        *max = c.max;
        *min = c.min;
        return 1;
    });
}

std::int32_t LivePicture::SetInputViewport(const RECT* rect) {
    return Call(Needs::Device, 0, [&] { return rect && IsOrderedRect(*rect) && source_->SetViewport(*rect) == 0 ? 1 : 0; });
}

std::int32_t LivePicture::GetInputViewport(RECT* rect) {
    return Call(Needs::Open, 0, [&] {
        if (!rect) return 0;
        *rect = source_->Viewport();
        return 1;
    });
}

// ---- the output window -----------------------------------------------------

std::int32_t LivePicture::SetOutputWindow(HWND window, const std::int32_t* x, const std::int32_t* y,
                                          const std::int32_t* width, const std::int32_t* height) {
    return Call(Needs::Open, 0, [&]() -> std::int32_t {
        const std::optional<Output> checked = CheckedOutput(window, x, y, width, height);
        if (!checked) return 0;
        // Frames are made for the window's size from now on (no window: whole).
        source_->ShowAt(checked->window ? checked->width : 0, checked->window ? checked->height : 0);
        const bool made = checked->window && source_->FrameNow(*made_);
        {
            std::unique_lock state(stateLock_);
            WaitForPainter(state);  // a paint into the old window lands first
            output_ = *checked;
            noticeShown_ = false;  // a notice shows again at the new size
            // The window shows a frame at once: the frozen one at the new
            // size, or one the source makes now.
            if (frozen_ && !frozenFrame_->Empty()) {
                PaintNow(state, *frozenFrame_);
            } else if (!frozen_ && made) {
                newest_ = made_.get();
                PaintNow(state, *made_);
            }
        }
        if (!checked->window) return 1;
        source_->StartStream(true);  // refused (busy): the source tries again
        try {
            StartThread();
        } catch (const std::system_error&) {
            return 0;  // the window shows what it shows; no live picture
        }
        changed_.notify_all();
        return 1;
    });
}

std::int32_t LivePicture::GetOutputWindow(HWND* window, std::int32_t* x, std::int32_t* y, std::int32_t* width,
                                          std::int32_t* height) {
    return Call(Needs::Open, 0, [&] {
        if (!window || !x || !y || !width || !height) return 0;
        std::lock_guard state(stateLock_);
        *window = output_.window;
        *x = output_.x;
        *y = output_.y;
        *width = output_.width;
        *height = output_.height;
        return 1;
    });
}

// ---- freeze and grab -------------------------------------------------------

void LivePicture::FreezeLocked(std::unique_lock<std::mutex>& state) {
    if (frozen_) return;
    frozen_ = true;
    // The newest frame is the one on the screen once a paint under way
    // landed, as a frame is painted as it comes.
    if (output_.window) WaitForPainter(state);
    const bool differs = source_->Freeze(*newest_, *frozenFrame_);
    if (differs && output_.window) PaintNow(state, *frozenFrame_);
}

std::int32_t LivePicture::Freeze() {
    return Call(Needs::Open, 0, [&] {
        std::unique_lock state(stateLock_);
        FreezeLocked(state);
        return 1;
    });
}

std::int32_t LivePicture::UnFreeze() {
    return Call(Needs::Open, 0, [&] {
        const bool made = source_->FrameNow(*made_);
        std::unique_lock state(stateLock_);
        frozen_ = false;
        frozenFrame_->Clear();
        if (made && output_.window) {
            newest_ = made_.get();
            PaintNow(state, *made_);
        }
        changed_.notify_all();
        return 1;
    });
}

bool LivePicture::FrameForGrab() {
    if (source_->FrameNow(*made_)) {
        std::lock_guard state(stateLock_);
        newest_ = made_.get();
        return true;
    }
    if (source_->StartStream(false) != 0) return false;
    try {
        StartThread();
    } catch (const std::system_error&) {
        return false;
    }
    std::unique_lock state(stateLock_);
    const std::uint64_t before = frames_;
    return changed_.wait_for(state, kGrabWait, [&] { return frames_ != before || stop_; }) && frames_ != before;
}

std::int32_t LivePicture::FreezeAndGrab(std::int32_t format) {
    return Call(Needs::Open, 0, [&]() -> std::int32_t {
        grab_.reset();
        bool window = false;
        {
            std::lock_guard state(stateLock_);
            window = output_.window != nullptr;
        }
        if (!window && !FrameForGrab()) return 0;
        std::unique_lock state(stateLock_);
        if (!window && frozen_ && frozenFrame_->Empty()) frozen_ = false;
        FreezeLocked(state);
        // No frame, or a notice in its place: nothing to grab.
        if (frozenFrame_->Empty() || notice_ != Notice::None) return 0;
        state.unlock();
        grab_ = frozenFrame_->Grab(format);
        return grab_ ? 1 : 0;
    });
}

std::int32_t LivePicture::GrabToBuffer(void* buffer, std::int32_t size) {
    return Call(Needs::Open, 0, [&] { return CopyGrab(grab_, buffer, size); });
}

std::int32_t LivePicture::GrabToFile(const char* path) {
    return Call(Needs::Open, 0, [&] { return WriteGrab(grab_, path); });
}

// ---- the painter -----------------------------------------------------------

bool LivePicture::WaitForPainter(std::unique_lock<std::mutex>& state) {
    return changed_.wait_for(state, kPainterWait, [&] { return !painting_; });
}

void LivePicture::PaintNow(std::unique_lock<std::mutex>& state, Frame& frame) {
    if (!output_.window) return;
    // The wait is bounded, so a stuck paint cannot hang the caller.
    const bool turn = WaitForPainter(state);
    if (turn) painting_ = true;
    const Output output = output_;
    state.unlock();
    frame.Paint(output);
    state.lock();
    if (turn) painting_ = false;
    changed_.notify_all();
}

// ---- the frame thread ------------------------------------------------------

void LivePicture::StartThread() {
    if (!thread_.joinable()) thread_ = std::thread(&LivePicture::ThreadMain, this);
}

void LivePicture::WaitUntilDue(Source::Clock::time_point due) {
    std::unique_lock state(stateLock_);
    changed_.wait_until(state, due, [&] { return stop_; });
}

void LivePicture::ThreadMain() {
    Picture noticeScratch;
    for (;;) {
        if (const auto due = source_->NextFrameDue()) WaitUntilDue(*due);
        {
            std::lock_guard state(stateLock_);
            if (stop_) return;
        }
        const int result = source_->NextFrame(*work_);
        if (result == 1) {
            Show();
        } else if (result < 0) {
            source_->Lose(result);
        }
        SetNotice(source_->Watch());
        PaintNotice(noticeScratch);
        if (result == kNoStream) {
            // No stream to wait on: wait for one or the stop, without spinning.
            std::unique_lock state(stateLock_);
            changed_.wait_for(state, kIdleWait, [&] { return stop_; });
        }
    }
}

// Takes the frame made as the newest one (trading frames with it, so a
// steady stream allocates nothing) and paints it, unless frozen or a notice
// stands in the window. A frame that comes while an operation paints is
// dropped: the operation's stands. Only this thread writes latest_, so it
// reads it unlocked while it paints.
void LivePicture::Show() {
    std::unique_lock state(stateLock_);
    if (notice_ != Notice::None || painting_) return;
    std::swap(work_, latest_);
    newest_ = latest_.get();
    ++frames_;
    changed_.notify_all();
    if (!output_.window || frozen_) return;
    PaintUnlocked(state, [&](const Output& output) { latest_->Paint(output); });
}

void LivePicture::SetNotice(Notice notice) {
    std::lock_guard state(stateLock_);
    if (notice == notice_) return;
    TraceNote(std::string("notice: ") + NoticeName(notice));
    notice_ = notice;
    noticeShown_ = false;
    if (notice == Notice::None) return;
    // No frame of before passes for live, nor is grabbed.
    latest_->Clear();
    newest_ = latest_.get();
}

void LivePicture::PaintNotice(Picture& scratch) {
    std::unique_lock state(stateLock_);
    if (notice_ == Notice::None || noticeShown_ || !output_.window || frozen_ || painting_) return;
    noticeShown_ = true;
    const Notice notice = notice_;
    PaintUnlocked(state, [&](const Output& output) {
        DrawNotice(NoticeMaskOf(notice), output.width, output.height, scratch);
        PaintPicture(output.window, scratch.pixels.data(), output.width, output.height);
    });
}

}  // namespace kivo
