// SPDX-License-Identifier: MIT
#include "settings.h"

#include "files.h"
#include "trace.h"

#include <charconv>
#include <span>
#include <optional>
#include <set>
#include <vector>

namespace kivo {
namespace {

// The order follows the control indices kBrightness..kContrast, so a key's position is its index
// in `controls`.
constexpr const char* kControlKeys[kControls] = {"brightness", "saturation", "hue", "sharpness", "contrast"};
// A larger file reads as Corrupt; ReadSettingsFile maps TooLarge to Corrupt.
constexpr std::size_t kLargestFile = 64 * 1024;

// Carriage returns are trimmed too, so a file with CRLF line ends parses like one with LF.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::optional<std::int32_t> ParseInt(std::string_view s) {
    s = Trim(s);
    // from_chars takes a '-' but no '+'; a '+' goes first, unless a second sign follows it.
    if (s.starts_with('+') && !s.substr(1).starts_with('-')) s.remove_prefix(1);
    std::int32_t value{};
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Empty text, a value outside int32 and trailing characters all give nothing.
    if (s.empty() || error != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// Each comma-separated item must be an integer, and there must be exactly `count` of them. With a
// count of 4, "1,2,3,4" passes, while "1,2,3", "1,,2,3,4" and "1,2,3,4," fail.
std::optional<std::vector<std::int32_t>> ParseList(std::string_view s, std::size_t count) {
    std::vector<std::int32_t> values;
    for (;;) {
        auto comma = s.find(',');
        auto value = ParseInt(s.substr(0, comma));
        if (!value) return std::nullopt;
        values.push_back(*value);
        if (comma == std::string_view::npos) break;
        s.remove_prefix(comma + 1);
    }
    if (values.size() != count) return std::nullopt;
    return values;
}

}  // namespace


// The check a parsed file's board settings must pass: one range per field, including the standard
// chosen for each connector.
bool IsValid(const VirtualSettings& s) {
    if (!InRange(s.connector, 0, kConnectors - 1)) return false;
    for (int standard : s.standards)
        if (!InRange(standard, 0, kStandards - 1)) return false;
    for (int i = 0; i < kControls; ++i)
        if (!InRange(s.controls[static_cast<std::size_t>(i)], kVirtualControlRanges[static_cast<std::size_t>(i)].min,
                     kVirtualControlRanges[static_cast<std::size_t>(i)].max))
            return false;
    return IsValidViewport(s.viewport);
}

std::string DeviceSectionName(std::string_view card, std::string_view busInfo) {
    // For example, card " Cam " and bus "usb-1" give "Cam @ usb-1".
    std::string name = std::string(Trim(card)) + " @ " + std::string(Trim(busInfo));
    // Replacing brackets keeps the name from closing or opening a heading, and replacing control
    // characters (a newline among them) keeps the heading on one line.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 32 || c == 127 || c == '[' || c == ']') c = '_';
    return name;
}

namespace {

void Line(std::string& text, const std::string& key, const std::string& value) { text += key + "=" + value + "\n"; }

std::string RectText(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// The key of a "key=value" line.
std::string_view KeyOfLine(std::string_view line) { return Trim(line.substr(0, line.find('='))); }

// Which key a line sets: a connector, a standard, a control or the viewport.
enum class Key { Connector, Standard, Control, Viewport, Device, Size, Rate, Aspect, Unknown };

// `index` is set only for a standard or a control and is left alone for the other keys.
Key KeyOf(std::string_view key, int& index) {
    if (key == "connector") return Key::Connector;
    if (key == "size") return Key::Size;
    if (key == "rate") return Key::Rate;
    if (key == "aspect") return Key::Aspect;
    if (key == "viewport") return Key::Viewport;
    if (key == "device") return Key::Device;
    // "standard0".."standard2": there is one standard for each connector, so the digit is bounded
    // by kConnectors.
    if (key.size() == 9 && key.starts_with("standard") && key[8] >= '0' && key[8] < '0' + kConnectors) {
        index = key[8] - '0';
        return Key::Standard;
    }
    for (int i = 0; i < kControls; ++i)
        if (key == kControlKeys[i]) {
            index = i;
            return Key::Control;
        }
    return Key::Unknown;
}

std::optional<RECT> ParseRect(std::string_view value) {
    auto v = ParseList(value, 4);
    if (!v) return std::nullopt;
    return RECT{(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
}

// Takes a value into `slot` when it is within min..max; false, `slot`
// untouched, when it is not.
template <class Slot>
bool TakeInRange(std::int32_t value, std::int32_t min, std::int32_t max, Slot& slot) {
    if (!InRange(value, min, max)) return false;
    slot = value;
    return true;
}

// Sets one of the virtual board's keys when its value is in range.
bool SetBoardKey(VirtualSettings& s, std::string& device, std::string_view key, std::string_view value) {
    int index = 0;
    Key which = KeyOf(key, index);
    if (which == Key::Device) {
        // The device choice is taken as text, trimmed, with no check.
        device = std::string(Trim(value));
        return true;
    }
    if (which == Key::Viewport) {
        auto r = ParseRect(value);
        if (!r || !IsValidViewport(*r)) return false;
        s.viewport = *r;
        return true;
    }
    // Every key left needs a whole integer, so a value like "2a" is refused before any range
    // check.
    auto v = ParseInt(value);
    if (!v) return false;
    switch (which) {
        case Key::Connector: return TakeInRange(*v, 0, kConnectors - 1, s.connector);
        case Key::Standard: return TakeInRange(*v, 0, kStandards - 1, s.standards[static_cast<std::size_t>(index)]);
        case Key::Control: {
            const auto& range = kVirtualControlRanges[static_cast<std::size_t>(index)];
            return TakeInRange(*v, range.min, range.max, s.controls[static_cast<std::size_t>(index)]);
        }
        default: return false;
    }
}

// A device's values are its own: any 32-bit control value, a viewport of
// frame coordinates.
bool IsUsableDeviceViewport(const RECT& r) {
    // Frame coordinates: "0,0,640,480" passes, while "10,0,10,480" (no width) or any side past
    // 8192 fails.
    return IsOrderedRect(r) && r.right <= kMaxFrameSide && r.bottom <= kMaxFrameSide;
}

// "WxH", each side 1..kMaxFrameSide.
std::optional<FrameSize> ParseFrameSize(std::string_view value) {
    // "640x480" gives {640, 480}. "640 x 480" also works, because ParseInt trims each side.
    // "640X480" and "0x480" fail.
    value = Trim(value);
    auto x = value.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    auto width = ParseInt(value.substr(0, x)), height = ParseInt(value.substr(x + 1));
    if (!width || !height || !InRange(*width, 1, kMaxFrameSide) || !InRange(*height, 1, kMaxFrameSide))
        return std::nullopt;
    return FrameSize{*width, *height};
}

std::optional<Aspect> ParseAspect(std::string_view value) {
    value = Trim(value);
    if (value == "keep") return Aspect::Keep;
    if (value == "stretch") return Aspect::Stretch;
    return std::nullopt;
}

// The most frames a second a rate may ask for.
constexpr int kFastestRate = 1000;

bool SetDeviceKey(DeviceSettings& d, std::string_view key, std::string_view value) {
    int index = 0;
    Key which = KeyOf(key, index);
    if (which == Key::Size) {
        auto size = ParseFrameSize(value);
        // The slot changes only when the value parses; a bad value leaves the earlier one.
        if (size) d.size = size;
        return size.has_value();
    }
    if (which == Key::Aspect) {
        auto aspect = ParseAspect(value);
        if (aspect) d.aspect = aspect;
        return aspect.has_value();
    }
    if (which == Key::Viewport) {
        auto r = ParseRect(value);
        if (!r || !IsUsableDeviceViewport(*r)) return false;
        d.viewport = r;
        return true;
    }
    auto v = ParseInt(value);
    if (!v) return false;
    switch (which) {
        case Key::Connector: return TakeInRange(*v, 0, kConnectors - 1, d.connector);
        case Key::Standard: return TakeInRange(*v, 0, kStandards - 1, d.standards[static_cast<std::size_t>(index)]);
        // No range check here: a device's control takes any 32-bit value.
        case Key::Control: d.controls[static_cast<std::size_t>(index)] = *v; return true;
        case Key::Rate: return TakeInRange(*v, 1, kFastestRate, d.rate);
        default: return false;
    }
}

// The keys "[KIVO]" takes; the board writes each of them on every save.
bool IsBoardKey(std::string_view key) {
    // These are the keys FormatSettings writes under "[KIVO]", so kept lines of them are dropped.
    int index = 0;
    switch (KeyOf(key, index)) {
        case Key::Device:
        case Key::Connector:
        case Key::Standard:
        case Key::Control:
        case Key::Viewport: return true;
        default: return false;
    }
}

// The keys a device's section takes.
bool IsDeviceKey(std::string_view key) {
    int index = 0;
    const Key which = KeyOf(key, index);
    // Every known key except "device": "size", "rate" and "aspect" belong only to a device's
    // section.
    return which != Key::Unknown && which != Key::Device;
}

// Whether the device's section writes `key` from a value it holds.
bool Holds(const DeviceSettings& d, std::string_view key) {
    // A key with a value in the section is written by FormatDevice, so a kept line of it would set
    // the same key twice.
    int index = 0;
    switch (KeyOf(key, index)) {
        case Key::Connector: return d.connector.has_value();
        case Key::Standard: return d.standards[static_cast<std::size_t>(index)].has_value();
        case Key::Control: return d.controls[static_cast<std::size_t>(index)].has_value();
        case Key::Viewport: return d.viewport.has_value();
        case Key::Size: return d.size.has_value();
        case Key::Rate: return d.rate.has_value();
        case Key::Aspect: return d.aspect.has_value();
        default: return false;
    }
}

// A kept line of a key the section now writes gives way to that value.
void DropRewritten(DeviceSettings& d) {
    // For example, a kept "connector=9" (out of range) is dropped once `connector` holds a value,
    // such as after a change sets it before a save.
    std::erase_if(d.kept, [&](const std::string& line) { return Holds(d, KeyOfLine(line)); });
}

void KeptLines(std::string& text, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) text += line + "\n";
}

// `d` is taken by value, so dropping kept lines here leaves the caller's settings as they were.
// Keys written first, in a fixed order, then the kept lines.
void FormatDevice(std::string& text, const std::string& name, DeviceSettings d) {
    text += "[device " + name + "]\n";
    if (d.connector) Line(text, "connector", std::to_string(*d.connector));
    for (int c = 0; c < kConnectors; ++c)
        if (auto standard = d.standards[static_cast<std::size_t>(c)])
            Line(text, "standard" + std::to_string(c), std::to_string(*standard));
    for (int i = 0; i < kControls; ++i)
        if (auto value = d.controls[static_cast<std::size_t>(i)]) Line(text, kControlKeys[i], std::to_string(*value));
    if (d.viewport) Line(text, "viewport", RectText(*d.viewport));
    if (d.size) Line(text, "size", std::to_string(d.size->width) + "x" + std::to_string(d.size->height));
    if (d.rate) Line(text, "rate", std::to_string(*d.rate));
    if (d.aspect) Line(text, "aspect", *d.aspect == Aspect::Stretch ? "stretch" : "keep");
    DropRewritten(d);
    KeptLines(text, d.kept);
}

// The section a line of the file belongs to, as the parse reads it.
struct Section {
    std::string heading;                // "[KIVO]", "[device NAME]", ...
    DeviceSettings* device = nullptr;   // a device's section
    // Set anew for each heading, so a key may appear once in each section.
    std::set<std::string, std::less<>> seen;  // its keys so far
};

std::string Note(int line, const Section& section, std::string_view key, std::string_view what) {
    return "line " + std::to_string(line) + ": " + section.heading + " " + std::string(key) + ": " + std::string(what);
}

}  // namespace

std::string FormatSettings(const SettingsFile& file) {
    const VirtualSettings& s = file.board;
    std::string text = "; The KIVO board library's settings (QORDCI32.DLL).\n[KIVO]\n";
    // The "device" key is left out when empty. Every other board key is always written.
    if (!file.device.empty()) Line(text, "device", file.device);
    Line(text, "connector", std::to_string(s.connector));
    for (int c = 0; c < kConnectors; ++c)
        Line(text, "standard" + std::to_string(c), std::to_string(s.standards[static_cast<std::size_t>(c)]));
    for (int i = 0; i < kControls; ++i) Line(text, kControlKeys[i], std::to_string(s.controls[static_cast<std::size_t>(i)]));
    Line(text, "viewport", RectText(s.viewport));
    // Kept lines of keys written above are skipped, so the file has one line per key.
    for (const std::string& line : file.kept)
        if (!IsBoardKey(KeyOfLine(line))) text += line + "\n";
    // Devices come in the map's order, sorted by name, and unknown sections in the order they were
    // read.
    for (const auto& [name, device] : file.devices) FormatDevice(text, name, device);
    for (const OtherSection& other : file.others) {
        text += other.heading + "\n";
        KeptLines(text, other.lines);
    }
    return text;
}

bool ParseSettings(std::string_view text, SettingsFile& file, std::vector<std::string>* ignored) {
    if (text.find('\0') != std::string_view::npos) return false;
    // The work is done on a copy, so `file` changes only on success. The top-level kept lines and
    // unknown sections are replaced by the text's own. A device's kept lines are cleared only when
    // its section appears, so devices missing from the text keep what they had.
    SettingsFile f = file;
    f.kept.clear();
    f.others.clear();
    std::vector<std::string> notes;
    std::set<std::string, std::less<>> headings;
    std::optional<Section> section;
    // Every line is counted, blank and comment lines too, so a note's number matches the line in
    // the text.
    for (int number = 1; !text.empty(); ++number) {
        auto newline = text.find('\n');
        std::string_view line = Trim(text.substr(0, newline));
        // A last line with no newline is taken whole.
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            // A heading must end with ']' and be new: a heading seen twice fails the whole parse.
            if (!line.ends_with(']') || !headings.emplace(line).second) return false;
            std::string_view name = line.substr(1, line.size() - 2);
            section.emplace();
            section->heading = line;
            // "[device X]" maps to the entry "X", made if absent. A bare "[device ]" is 7
            // characters of name, so it becomes an unknown section.
            if (name.starts_with("device ") && name.size() > 7) {
                section->device = &f.devices[std::string(name.substr(7))];
                section->device->kept.clear();
            } else if (name != "KIVO") {
                f.others.push_back({std::string(line), {}});
                notes.push_back("line " + std::to_string(number) + ": " + std::string(line) + ": unknown section, kept");
            }
            continue;
        }
        auto equals = line.find('=');
        // A "key=value" line before any heading, or a line with no '=', means the text is no
        // settings file.
        if (!section || equals == std::string_view::npos) return false;
        // The value is left untrimmed here; each value parser trims it.
        std::string_view key = Trim(line.substr(0, equals)), value = line.substr(equals + 1);
        if (key.empty()) return false;
        if (!section->device && section->heading != "[KIVO]") {
            // The last section pushed is this one, because a new unknown heading is pushed before
            // its lines are read.
            f.others.back().lines.emplace_back(line);
            continue;
        }
        std::vector<std::string>& kept = section->device ? section->device->kept : f.kept;
        const bool known = section->device ? IsDeviceKey(key) : IsBoardKey(key);
        if (!known) {
            kept.emplace_back(line);
            notes.push_back(Note(number, *section, key, "unknown key, kept"));
        } else if (!section->seen.emplace(key).second) {
            kept.emplace_back(line);
            notes.push_back(Note(number, *section, key, "repeated, ignored"));
        } else if (!(section->device ? SetDeviceKey(*section->device, key, value)
                                     : SetBoardKey(f.board, f.device, key, value))) {
            kept.emplace_back(line);
            notes.push_back(Note(number, *section, key, "value out of range or malformed, ignored"));
        }
    }
    // A key missing from the text keeps its value from `file`, so validity is checked on that
    // merged board.
    if (!headings.contains("[KIVO]") || !IsValid(f.board)) return false;
    // A repeated or out-of-range board key is written anew on save, so its kept line is dropped.
    // Device sections are treated the same way through DropRewritten.
    std::erase_if(f.kept, [](const std::string& line) { return IsBoardKey(KeyOfLine(line)); });
    for (auto& [name, device] : f.devices) DropRewritten(device);
    file = std::move(f);
    if (ignored) *ignored = std::move(notes);
    return true;
}

SettingsRead ReadSettingsFile(const std::string& path, SettingsFile& file, std::vector<std::string>* ignored) {
    std::string text;
    switch (ReadWholeFile(path, kLargestFile, text)) {
        // Only a missing file resets `file` to the defaults; the other failures leave it as it
        // was.
        case ReadStatus::Missing: file = SettingsFile{}; return SettingsRead::Missing;
        case ReadStatus::Unreadable: return SettingsRead::Unreadable;
        case ReadStatus::TooLarge: return SettingsRead::Corrupt;
        case ReadStatus::Ok: break;
    }
    return ParseSettings(text, file, ignored) ? SettingsRead::Read : SettingsRead::Corrupt;
}

bool SaveSettingsFile(const std::string& path, const SettingsFile& file) {
    std::string text = FormatSettings(file);
    std::span<const std::byte> part(reinterpret_cast<const std::byte*>(text.data()), text.size());
    // One part, written durably: the data and the rename are synced before true comes back.
    return WriteFileAtomically(path, std::span(&part, 1), true);
}

std::optional<SettingsFile> ReadBoardSettings(const BoardFiles& files) {
    SettingsFile file;
    std::vector<std::string> ignored;
    SettingsRead read = ReadSettingsFile(files.settingsPath, file, &ignored);
    // A corrupt file adds no notes, because ParseSettings fills them only on success.
    for (const std::string& note : ignored) TraceNote("settings " + files.settingsPath + " " + note);
    // A missing file gives the defaults rather than nothing.
    if (read == SettingsRead::Unreadable || read == SettingsRead::Corrupt) return std::nullopt;
    return file;
}

bool SaveBoardSettings(const BoardFiles& files, const std::function<void(SettingsFile&)>& change) {
    // The hook runs first, when it is set, before the file on disk is read for the update.
    if (files.beforeSave) files.beforeSave();
    return UpdateSettingsFile(files.settingsPath, change);
}

namespace {

// "/lib/QORDCI32.DLL" becomes "/lib/QORDCI32.ini". A dot in a folder name is left alone, so
// "/a.b/lib" becomes "/a.b/lib.ini".
std::string WithIniExtension(std::string path) {
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
    return path + ".ini";
}

}  // namespace

std::string SettingsPathFor(const std::string& libraryPath, const std::string& folder) {
    if (folder.empty()) return WithIniExtension(libraryPath);
    const auto slash = libraryPath.rfind('/');
    const std::string name = slash == std::string::npos ? libraryPath : libraryPath.substr(slash + 1);
    // For example, "/usr/lib/QORDCI32.DLL" with "/home/u/cfg" gives "/home/u/cfg/QORDCI32.ini". A
    // folder already ending in '/' gets no second slash.
    return folder + (folder.ends_with('/') ? "" : "/") + WithIniExtension(name);
}

}  // namespace kivo
