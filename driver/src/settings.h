// SPDX-License-Identifier: MIT
// The board library's own settings and their file.
#pragma once

#include "picture.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kivo {

// The virtual board's settings.
struct BoardSettings {
    int connector = 0;
    std::array<int, kConnectors> standards{0, 0, 0};
    std::array<std::int32_t, kControls> controls{0, 256, 0, 0, 256};
    RECT viewport{16, 16, 736, 496};

    friend bool operator==(const BoardSettings& a, const BoardSettings& b) {
        return a.connector == b.connector && a.standards == b.standards && a.controls == b.controls &&
               a.viewport.left == b.viewport.left && a.viewport.top == b.viewport.top &&
               a.viewport.right == b.viewport.right && a.viewport.bottom == b.viewport.bottom;
    }
};

bool IsValid(const BoardSettings& settings);

// One capture device's settings, in the device's own values; what was
// never saved is absent and leaves the device as it is.
struct DeviceSettings {
    std::optional<int> connector;
    std::array<std::optional<int>, kConnectors> standards;
    std::array<std::optional<std::int32_t>, kControls> controls;
    std::optional<RECT> viewport;

    friend bool operator==(const DeviceSettings& a, const DeviceSettings& b) {
        auto same = [](const std::optional<RECT>& x, const std::optional<RECT>& y) {
            return x.has_value() == y.has_value() &&
                   (!x || (x->left == y->left && x->top == y->top && x->right == y->right && x->bottom == y->bottom));
        };
        return a.connector == b.connector && a.standards == b.standards && a.controls == b.controls &&
               same(a.viewport, b.viewport);
    }
};

// The whole file: the virtual board's settings and the device choice under
// "[KIVO]", and one "[device NAME]" section for each capture device that
// saved its settings, NAME telling the device (see DeviceSectionName).
struct SettingsFile {
    BoardSettings board;
    std::string device;  // the "device" key: empty when the file has none
    std::map<std::string, DeviceSettings, std::less<>> devices;

    friend bool operator==(const SettingsFile&, const SettingsFile&) = default;
};

// A device's name in the file, from what the device says of itself: its
// card and where it is attached. Brackets and control characters become '_'.
std::string DeviceSectionName(std::string_view card, std::string_view busInfo);

// The file: UTF-8 text, one "key=value" a line under its heading; blank
// lines and lines starting with ';' or '#' are comments.
std::string FormatSettings(const SettingsFile& file);
// Parses a whole file over `file`: keys it lacks keep their value. False,
// with `file` untouched, when any line is not understood, a key or a section
// is unknown or repeated, or a value is out of range.
bool ParseSettings(std::string_view text, SettingsFile& file);

enum class SettingsRead { Read, Missing, Unreadable, Corrupt };
// Missing: `file` becomes the defaults. Unreadable, Corrupt: untouched.
SettingsRead ReadSettingsFile(const std::string& path, SettingsFile& file);
// Atomic: the old file stays as it was when this fails.
bool SaveSettingsFile(const std::string& path, const SettingsFile& file);

// Saves `change` applied to the file as it is on disk now, so that each
// board keeps the other's parts; over a file that no longer reads, the
// change is applied to the defaults.
template <class Change>
bool UpdateSettingsFile(const std::string& path, Change change) {
    SettingsFile file;
    if (ReadSettingsFile(path, file) != SettingsRead::Read) file = SettingsFile{};
    change(file);
    return SaveSettingsFile(path, file);
}

// Where the board keeps its file when no knob names one. Installed, the
// library stands in DUVEZ's private library folder (a folder named lib/duvez
// that holds the system-API library, libplatform_win.so) and keeps its file in
// the user's settings folder, <config>/DUVEZ, made before the first save;
// anywhere else, beside itself. The file is the library's name with ".ini".
struct SettingsHome {
    std::string path;
    std::string folderToMake;  // empty beside the library
};
SettingsHome ChooseSettingsHome(const std::string& libraryPath);

}  // namespace kivo
