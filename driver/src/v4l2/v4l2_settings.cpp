// SPDX-License-Identifier: MIT
// The board on a V4L2 device: its settings for the device, kept per device
// in the library's settings file.
#include "v4l2_source.h"

#include "base/virtual_settings.h"

#include <algorithm>

namespace kivo {

// Takes no lock itself: Setup calls it while Open holds lock_.
void V4l2Source::ReadWish() {
    const std::optional<SettingsFile> file = ReadBoardSettings(files_);
    // A missing or unreadable settings file leaves the wish as it was.
    if (!file) return;
    auto saved = file->devices.find(identity_);
    if (saved != file->devices.end()) wish_ = FrameWish{saved->second.size, saved->second.rate};
}

bool V4l2Source::ReadSettings() {
    const std::optional<SettingsFile> file = ReadBoardSettings(files_);
    if (!file) return false;
    // Held through SwitchConnector and ApplyControl below, which take no lock of their own.
    std::lock_guard lock(lock_);
    auto saved = file->devices.find(identity_);
    // With no entry for this device, the aspect reads as not stretched and the wish as empty.
    stretch_ = saved != file->devices.end() && saved->second.aspect == Aspect::Stretch;
    wish_ = saved == file->devices.end() ? FrameWish{} : FrameWish{saved->second.size, saved->second.rate};
    if (saved == file->devices.end()) return true;  // another device's values stay off this one
    const DeviceSettings& d = saved->second;
    for (int c = 0; c < kConnectors; ++c)
        if (auto standard = d.standards[static_cast<std::size_t>(c)]) standards_[static_cast<std::size_t>(c)] = standard;
    if (d.viewport) {
        viewLeft_ = d.viewport->left;
        viewTop_ = d.viewport->top;
    }
    // A saved connector is used only if the device has an input for it; SwitchConnector runs even
    // for the current connector, so the restart applies the standards just read.
    int connector = d.connector && inputOf_[static_cast<std::size_t>(*d.connector)] ? *d.connector : connector_;
    SwitchConnector(connector);
    for (int i = 0; i < kControls; ++i)
        if (auto value = d.controls[static_cast<std::size_t>(i)]) {
            // A control the device lacks is clamped to the software sharpness range; ApplyControl
            // accepts such a value only for sharpness.
            const ControlInfo range = controls_[static_cast<std::size_t>(i)].value_or(kSoftSharpness);
            ApplyControl(i, std::clamp(*value, range.min, range.max));
        }
    return true;
}

bool V4l2Source::SaveSettings() {
    DeviceSettings d;
    std::string name;
    {
        // The values are copied under lock_, and the file is written after it is released.
        std::lock_guard lock(lock_);
        name = identity_;
        d.connector = connector_;
        for (int c = 0; c < kConnectors; ++c) {
            const DeviceInput* input = InputOf(inputs_, inputOf_[static_cast<std::size_t>(c)]);
            // A standard is saved only for a connector whose input has standards.
            if (input && input->standards) d.standards[static_cast<std::size_t>(c)] = standards_[static_cast<std::size_t>(c)];
        }
        for (int i = 0; i < kControls; ++i)
            if (controls_[static_cast<std::size_t>(i)] || i == kSharpness)
                d.controls[static_cast<std::size_t>(i)] = values_[static_cast<std::size_t>(i)];
        d.viewport = ViewportLocked();
    }
    // The user's own lines (size, rate, aspect, keys of a newer board) stay.
    return SaveBoardSettings(files_, [&](SettingsFile& file) {
        // Creates this device's entry on its first save.
        DeviceSettings& saved = file.devices[name];
        d.size = saved.size;
        d.rate = saved.rate;
        d.aspect = saved.aspect;
        d.kept = std::move(saved.kept);
        saved = std::move(d);
    });
}

}  // namespace kivo
