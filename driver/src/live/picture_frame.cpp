// SPDX-License-Identifier: MIT
#include "picture_frame.h"

#include "frame/paint.h"

namespace kivo {

void PictureFrame::Paint(const Output& output) {
    PaintScaled(output.window, picture, output.width, output.height, scaled_);
}

std::optional<GrabbedFrame> PictureFrame::Grab(int format) {
    if (picture.Empty()) return std::nullopt;
    return ConvertFrame(picture.pixels.data(), picture.width, picture.height, format);
}

}  // namespace kivo
