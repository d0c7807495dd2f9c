// SPDX-License-Identifier: MIT
// A frame that is a picture at the device's own size, as a device source
// hands it over: scaled to the window as it is painted.
#pragma once

#include "frame/picture.h"
#include "source.h"

namespace kivo {

class PictureFrame final : public Frame {
public:
    Picture picture;

    bool Empty() const override { return picture.Empty(); }
    void Clear() override { picture = {}; }
    void CopyFrom(const Frame& other) override { picture = static_cast<const PictureFrame&>(other).picture; }
    void Paint(const Output& output) override;
    std::optional<GrabbedFrame> Grab(int format) override;

private:
    Picture scaled_;  // scratch, kept from one paint to the next
};

}  // namespace kivo
