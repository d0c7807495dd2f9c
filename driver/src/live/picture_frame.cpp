// SPDX-License-Identifier: MIT
#include "picture_frame.h"

#include "frame/frame_path.h"
#include "frame/mjpeg.h"
#include "frame/sharpness.h"


namespace kivo {

bool PictureFrame::Take(const DeviceFormat& format, const std::uint8_t* data, std::size_t used,
                        const FrameSetup& setup) {
    setup_ = setup;
    if (IsJpegFormat(format.fourcc) && data && used > 0) {
        format_ = format;
        width_ = ScaledJpegSide(format.width, setup.trimLeft, kJpegWholeScale);
        height_ = ScaledJpegSide(format.height, setup.trimTop, kJpegWholeScale);
        const Placement place = PlaceIn(setup.windowWidth, setup.windowHeight);
        scale_ = setup.windowWidth > 0 && setup.windowHeight > 0
                     ? JpegScaleFor(format, setup.trimLeft, setup.trimTop, place.width, place.height)
                     : kJpegWholeScale;
        // Kept for a grab, or a larger window, before the device has the buffer back.
        jpeg_.assign(data, data + used);
        if (!DecodeKept(scale_, picture_)) {
            Clear();
            return false;
        }
        return true;
    }
    jpeg_.clear();
    scale_ = kJpegWholeScale;
    if (!ConvertDeviceFrame(format, data, used, setup.trimLeft, setup.trimTop, picture_)) {
        Clear();
        return false;
    }
    width_ = picture_.width;
    height_ = picture_.height;
    if (setup.sharpness != 0) Sharpen(picture_.pixels.data(), picture_.width, picture_.height, setup.sharpness, row_);
    return true;
}

bool PictureFrame::DecodeKept(int scale, Picture& out) {
    if (!DecodeJpegFrame(format_, jpeg_.data(), jpeg_.size(), setup_.trimLeft, setup_.trimTop, scale, out))
        return false;
    if (setup_.sharpness != 0) Sharpen(out.pixels.data(), out.width, out.height, setup_.sharpness, row_);
    return true;
}

Placement PictureFrame::PlaceIn(int windowWidth, int windowHeight) const {
    if (setup_.stretch) return WholeWindow(windowWidth, windowHeight);
    return KeepShape(width_, height_, setup_.pixels, windowWidth, windowHeight);
}

void PictureFrame::Clear() {
    picture_ = {};
    width_ = height_ = 0;
    jpeg_.clear();
    scale_ = kJpegWholeScale;
}

void PictureFrame::CopyFrom(const Frame& other) {
    const auto& from = static_cast<const PictureFrame&>(other);
    picture_ = from.picture_;
    width_ = from.width_;
    height_ = from.height_;
    setup_ = from.setup_;
    jpeg_ = from.jpeg_;
    format_ = from.format_;
    scale_ = from.scale_;
}

void PictureFrame::Paint(const Output& output) {
    if (picture_.Empty()) return;
    const Placement place = PlaceIn(output.width, output.height);
    // Decoded for a smaller window than this one (a frozen frame in a window
    // made larger): painted decoded again as large as it now shows. The
    // frame itself stays as it is, as another thread may copy it.
    if (Reduced() && (picture_.width < place.width || picture_.height < place.height)) {
        const int scale = JpegScaleFor(format_, setup_.trimLeft, setup_.trimTop, place.width, place.height);
        if (scale > scale_ && DecodeKept(scale, larger_)) {
            PaintPlaced(output.window, larger_, place, output.width, output.height, scaled_);
            return;
        }
    }
    PaintPlaced(output.window, picture_, place, output.width, output.height, scaled_);
}

std::optional<GrabbedFrame> PictureFrame::Grab(int format) {
    if (picture_.Empty()) return std::nullopt;
    if (!Reduced()) return ConvertFrame(picture_.pixels.data(), picture_.width, picture_.height, format);
    // A grab is the whole frame, whatever size the window shows it at.
    Picture whole;
    if (!DecodeKept(kJpegWholeScale, whole)) return std::nullopt;
    return ConvertFrame(whole.pixels.data(), whole.width, whole.height, format);
}

}  // namespace kivo
