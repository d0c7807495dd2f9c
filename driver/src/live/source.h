// SPDX-License-Identifier: MIT
// What a board is made of below the live picture: a source, one kind per
// board, that says what its device offers and hands over its frames.
#pragma once

#include "frame/bitmap.h"
#include "frame/notices.h"
#include "win/win.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace kivo {

// The output window the live picture paints into.
struct Output {
    HWND window = nullptr;
    std::int32_t x = 0, y = 0, width = 0, height = 0;
};

// A frame as a source hands it over. The live picture keeps a few (the one
// being made, the newest, one made by an operation, the frozen one) and
// trades them, so a steady stream allocates nothing.
class Frame {
public:
    virtual ~Frame() = default;
    virtual bool Empty() const = 0;
    virtual void Clear() = 0;
    // Takes the picture of `other`, a frame of the same source.
    virtual void CopyFrom(const Frame& other) = 0;
    // Paints the frame into the window at the output's size (scratch
    // memory is the frame's own: one thread paints a frame at a time).
    virtual void Paint(const Output& output) = 0;
    // The frame at its full size in a grab's pixel format; nothing when it
    // cannot be made.
    virtual std::optional<GrabbedFrame> Grab(int format) = 0;
};

// A picture control: its value and the range the board reports.
struct ControlValue {
    std::int32_t value = 0, min = 0, max = 0;
};

// What NextFrame answers besides a frame (1), none yet or dropped (0) and a
// device failure (minus its errno).
constexpr int kNoStream = 2;

// The device side of a board. The live picture calls the settings and the
// device's offer from one operation at a time (a connector, standard and
// control index already in range), and the picture side from its frame
// thread; a source guards what the two share. Results: 0 done, or minus the
// errno that says why not.
class Source {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~Source() = default;
    virtual std::unique_ptr<Frame> NewFrame() const = 0;

    // The board's own settings, in its settings file: false when the file
    // cannot be read (or written).
    virtual bool ReadSettings() = 0;
    virtual bool SaveSettings() = 0;

    virtual int SetConnector(int connector) = 0;
    virtual int Connector() = 0;
    virtual int SetStandard(int connector, int standard) = 0;
    // The connector's standard; -1 when the connector serves no input.
    virtual int Standard(int connector) = 0;
    virtual int SetControl(int control, std::int32_t value) = 0;
    virtual ControlValue Control(int control) = 0;
    // A viewport with its corner at or below and right of the origin and
    // something inside it.
    virtual int SetViewport(const RECT& rect) = 0;
    virtual RECT Viewport() = 0;
    // The device went away: changes are refused until it is back.
    virtual bool Gone() { return false; }

    // The size of the window the frames are shown in, 0 x 0 for none: a
    // source whose frames cost less made smaller makes them for it.
    virtual void ShowAt(int /*width*/, int /*height*/) {}
    // Starts the device's stream (a no-op for a source without one); with
    // `keep`, a window wants the live picture and a stream refused now is
    // tried again by Watch.
    virtual int StartStream(bool keep) = 0;
    // When the next frame is due, for a source that makes its frames by the
    // clock; nothing for one that waits on its device in NextFrame.
    virtual std::optional<Clock::time_point> NextFrameDue() { return std::nullopt; }
    // The next frame into `frame` (one of NewFrame's): 1 one came, 0 none
    // came (or it was dropped), kNoStream no stream to wait on, negative the
    // device failed. Waits a bounded time.
    virtual int NextFrame(Frame& frame) = 0;
    // A frame made at once, for a source that can (the window then shows
    // one without waiting); false where frames come only from the device.
    virtual bool FrameNow(Frame&) { return false; }
    // The frame to freeze on, made from the newest one; true when it differs
    // from it, so that the window shows the frozen frame itself.
    virtual bool Freeze(const Frame& newest, Frame& frozen) {
        frozen.CopyFrom(newest);
        return false;
    }
    // The device failed under the stream (unplugged).
    virtual void Lose(int) {}
    // What the window should show in place of frames, looked at after each
    // frame or wait.
    virtual Notice Watch() { return Notice::None; }
    // Releases the device once the frame thread has ended.
    virtual void Release() {}
};

}  // namespace kivo
