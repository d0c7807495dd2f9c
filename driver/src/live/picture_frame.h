// SPDX-License-Identifier: MIT
// A frame that is a picture of the device's, as a device source hands it
// over: scaled to the window as it is painted, keeping its shape unless told
// to fill the window. A JPEG frame is decoded only as large as the window
// shows it, and keeps its bytes, so that a grab decodes it whole.
#pragma once

#include "frame/mjpeg.h"
#include "frame/paint.h"
#include "frame/picture.h"
#include "source.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kivo {

// How a source's frame is taken and shown, besides its bytes.
struct FrameSetup {
    int trimLeft = 0, trimTop = 0;  // the viewport's trim, in software
    int sharpness = 0;              // the software sharpness filter's, 0 for none
    PixelAspect pixels;             // the shape of the device's pixels
    bool stretch = false;           // the picture fills the window whatever its shape
    // The window the frame is shown in; 0 x 0 for none: the frame is then
    // taken whole.
    int windowWidth = 0, windowHeight = 0;
};

class PictureFrame final : public Frame {
public:
    // Takes a device frame of `used` bytes: converted, less its trim and
    // sharpened; a JPEG frame decoded at the least scale that still gives
    // the size the window shows it at. False, the frame then empty, when it
    // does not convert or decode whole.
    bool Take(const DeviceFormat& format, const std::uint8_t* data, std::size_t used, const FrameSetup& setup);

    // The picture as it is kept for the window: the whole frame, or a JPEG
    // frame decoded smaller.
    const Picture& Shown() const { return picture_; }
    // Where the frame shows in a window of that size.
    Placement PlaceIn(int windowWidth, int windowHeight) const;

    bool Empty() const override { return picture_.Empty(); }
    void Clear() override;
    void CopyFrom(const Frame& other) override;
    void Paint(const Output& output) override;
    std::optional<GrabbedFrame> Grab(int format) override;

private:
    bool Reduced() const { return !jpeg_.empty() && scale_ < kJpegWholeScale; }
    // Decodes the kept JPEG frame at scale/8 into `out`, sharpened.
    bool DecodeKept(int scale, Picture& out);

    Picture picture_;
    int width_ = 0, height_ = 0;  // the frame's whole size, less its trim
    FrameSetup setup_;
    // A JPEG frame's bytes and format, and the scale its picture is at.
    std::vector<std::uint8_t> jpeg_;
    DeviceFormat format_;
    int scale_ = kJpegWholeScale;
    // Scratch of the painter, kept from one paint to the next: the picture
    // painted, the frame decoded larger; and the sharpness filter's row.
    Picture scaled_, larger_;
    std::vector<std::uint32_t> row_;
};

}  // namespace kivo
