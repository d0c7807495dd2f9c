// SPDX-License-Identifier: MIT
// The board library's own settings and their file.
#pragma once

#include "virtual_settings.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

// How a picture of another shape than the window's is shown: whole, with
// black bars, or stretched to fill the window.
enum class Aspect { Keep, Stretch };

struct FrameSize {
    int width = 0, height = 0;
    friend bool operator==(const FrameSize&, const FrameSize&) = default;
};

// One capture device's settings, in the device's own values; what was
// never saved is absent and leaves the device as it is. The frame size,
// rate and aspect are the user's own choice, written by hand: the board
// never saves them, only keeps them. So are the lines of the section it
// does not take (a newer board's keys, a value out of range): kept as they
// stand, and written back after the keys it writes.
struct DeviceSettings {
    std::optional<int> connector;
    std::array<std::optional<int>, kConnectors> standards;
    std::array<std::optional<std::int32_t>, kControls> controls;
    std::optional<RECT> viewport;
    std::optional<FrameSize> size;  // "size=WxH"
    std::optional<int> rate;        // "rate=N", frames a second
    std::optional<Aspect> aspect;   // "aspect=keep" or "aspect=stretch"
    std::vector<std::string> kept;  // "key=value" lines the board does not take

    friend bool operator==(const DeviceSettings& a, const DeviceSettings& b) {
        auto same = [](const std::optional<RECT>& x, const std::optional<RECT>& y) {
            return x.has_value() == y.has_value() &&
                   (!x || (x->left == y->left && x->top == y->top && x->right == y->right && x->bottom == y->bottom));
        };
        return a.connector == b.connector && a.standards == b.standards && a.controls == b.controls &&
               same(a.viewport, b.viewport) && a.size == b.size && a.rate == b.rate && a.aspect == b.aspect &&
               a.kept == b.kept;
    }
};

// A section the board does not know (a newer board's, say): its heading and
// its "key=value" lines, kept as they stand.
struct OtherSection {
    std::string heading;  // "[name]"
    std::vector<std::string> lines;

    friend bool operator==(const OtherSection&, const OtherSection&) = default;
};

// The whole file: the virtual board's settings and the device choice under
// "[KIVO]", and one "[device NAME]" section for each capture device that
// saved its settings, NAME telling the device (see DeviceSectionName). What
// the board does not know is kept for the next save: the unknown keys under
// "[KIVO]" and the sections it does not know, in the order of the file.
struct SettingsFile {
    VirtualSettings board;
    std::string device;  // the "device" key: empty when the file has none
    std::map<std::string, DeviceSettings, std::less<>> devices;
    std::vector<std::string> kept;  // "key=value" lines under "[KIVO]" the board does not know
    std::vector<OtherSection> others;

    friend bool operator==(const SettingsFile&, const SettingsFile&) = default;
};

// A device's name in the file, from what the device says of itself: its
// card and where it is attached. Brackets and control characters become '_'.
std::string DeviceSectionName(std::string_view card, std::string_view busInfo);

// The file: UTF-8 text, one "key=value" a line under its heading; blank
// lines and lines starting with ';' or '#' are comments (not kept).
std::string FormatSettings(const SettingsFile& file);
// Parses a whole file over `file`: keys it lacks keep their value; the kept
// lines and unknown sections become the file's own. A line the board cannot
// use is passed over, with a note in `ignored` ("line N: ..."): an unknown
// key or section (kept), a value out of range or malformed, a key repeated
// in its section (the first counts). False, with `file` untouched, only for
// a file that is no settings file at all: a NUL byte, a line that is neither
// a heading, a comment nor "key=value" with a key, a key before any heading,
// a section heading twice (which of them would a save write back?), or no
// "[KIVO]" section.
bool ParseSettings(std::string_view text, SettingsFile& file, std::vector<std::string>* ignored = nullptr);

enum class SettingsRead { Read, Missing, Unreadable, Corrupt };
// Missing: `file` becomes the defaults. Unreadable, Corrupt (also a file
// larger than a settings file can be): untouched. `ignored` as ParseSettings.
SettingsRead ReadSettingsFile(const std::string& path, SettingsFile& file, std::vector<std::string>* ignored = nullptr);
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

// Where a board keeps its settings.
struct BoardFiles {
    std::string settingsPath;        // the library's settings file
    void (*beforeSave)() = nullptr;  // readies the file's folder
};

// The library's settings file as the boards read it: nothing when it cannot
// be read or is corrupt (a missing file reads as the defaults). What it
// passed over is in the trace, with the file's path.
std::optional<SettingsFile> ReadBoardSettings(const BoardFiles& files);

// Readies the settings file's folder when the board was told to, then saves
// `change` applied to the file on disk (see UpdateSettingsFile).
bool SaveBoardSettings(const BoardFiles& files, const std::function<void(SettingsFile&)>& change);

// The library's settings file in `folder` (a program's settings folder):
// there under the library's own name with ".ini"; with no folder, beside the
// library.
std::string SettingsPathFor(const std::string& libraryPath, const std::string& folder);

}  // namespace kivo
