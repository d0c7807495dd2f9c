// SPDX-License-Identifier: MIT
#include "settings.h"

#include "files.h"

#include <charconv>
#include <span>
#include <optional>
#include <set>
#include <vector>

namespace kivo {
namespace {

constexpr const char* kControlKeys[kControls] = {"brightness", "saturation", "hue", "sharpness", "contrast"};
constexpr std::size_t kLargestFile = 64 * 1024;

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
    if (s.empty() || error != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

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
    std::string name = std::string(Trim(card)) + " @ " + std::string(Trim(busInfo));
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

void FormatDevice(std::string& text, const std::string& name, const DeviceSettings& d) {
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
}

// Which key a line sets: a connector, a standard, a control or the viewport.
enum class Key { Connector, Standard, Control, Viewport, Device, Size, Rate, Aspect, Unknown };

Key KeyOf(std::string_view key, int& index) {
    if (key == "connector") return Key::Connector;
    if (key == "size") return Key::Size;
    if (key == "rate") return Key::Rate;
    if (key == "aspect") return Key::Aspect;
    if (key == "viewport") return Key::Viewport;
    if (key == "device") return Key::Device;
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

bool SetBoardKey(VirtualSettings& s, std::string& device, std::string_view key, std::string_view value) {
    int index = 0;
    Key which = KeyOf(key, index);
    if (which == Key::Device) {
        device = std::string(Trim(value));
        return true;
    }
    if (which == Key::Viewport) {
        auto r = ParseRect(value);
        if (r) s.viewport = *r;
        return r.has_value();
    }
    auto v = ParseInt(value);
    if (!v) return false;
    switch (which) {
        case Key::Connector: s.connector = *v; return true;
        case Key::Standard: s.standards[static_cast<std::size_t>(index)] = *v; return true;
        case Key::Control: s.controls[static_cast<std::size_t>(index)] = *v; return true;
        default: return false;
    }
}

// A device's values are its own: any 32-bit control value, a viewport of
// frame coordinates.
bool IsUsableDeviceViewport(const RECT& r) {
    return IsOrderedRect(r) && r.right <= kMaxFrameSide && r.bottom <= kMaxFrameSide;
}

// "WxH", each side 1..kMaxFrameSide.
std::optional<FrameSize> ParseFrameSize(std::string_view value) {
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
        d.size = ParseFrameSize(value);
        return d.size.has_value();
    }
    if (which == Key::Aspect) {
        d.aspect = ParseAspect(value);
        return d.aspect.has_value();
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
        case Key::Connector:
            if (!InRange(*v, 0, kConnectors - 1)) return false;
            d.connector = *v;
            return true;
        case Key::Standard:
            if (!InRange(*v, 0, kStandards - 1)) return false;
            d.standards[static_cast<std::size_t>(index)] = *v;
            return true;
        case Key::Control: d.controls[static_cast<std::size_t>(index)] = *v; return true;
        case Key::Rate:
            if (!InRange(*v, 1, kFastestRate)) return false;
            d.rate = *v;
            return true;
        default: return false;
    }
}

}  // namespace

std::string FormatSettings(const SettingsFile& file) {
    const VirtualSettings& s = file.board;
    std::string text = "; The KIVO board library's settings (QORDCI32.DLL).\n[KIVO]\n";
    if (!file.device.empty()) Line(text, "device", file.device);
    Line(text, "connector", std::to_string(s.connector));
    for (int c = 0; c < kConnectors; ++c)
        Line(text, "standard" + std::to_string(c), std::to_string(s.standards[static_cast<std::size_t>(c)]));
    for (int i = 0; i < kControls; ++i) Line(text, kControlKeys[i], std::to_string(s.controls[static_cast<std::size_t>(i)]));
    Line(text, "viewport", RectText(s.viewport));
    for (const auto& [name, device] : file.devices) FormatDevice(text, name, device);
    return text;
}

bool ParseSettings(std::string_view text, SettingsFile& file) {
    if (text.find('\0') != std::string_view::npos) return false;
    SettingsFile f = file;
    DeviceSettings* section = nullptr;  // the device section being read, if any
    std::set<std::string, std::less<>> seen;  // keys of the section being read
    bool heading = false;
    std::set<std::string, std::less<>> sections;
    while (!text.empty()) {
        auto newline = text.find('\n');
        std::string_view line = Trim(text.substr(0, newline));
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            if (!line.ends_with(']') || !sections.emplace(line).second) return false;
            std::string_view name = line.substr(1, line.size() - 2);
            if (name == "KIVO") {
                section = nullptr;
            } else if (name.starts_with("device ") && name.size() > 7) {
                section = &f.devices[std::string(name.substr(7))];
            } else {
                return false;
            }
            heading = true;
            seen.clear();
            continue;
        }
        auto equals = line.find('=');
        if (!heading || equals == std::string_view::npos) return false;
        std::string_view key = Trim(line.substr(0, equals)), value = line.substr(equals + 1);
        if (!seen.emplace(key).second) return false;
        bool set = section ? SetDeviceKey(*section, key, value) : SetBoardKey(f.board, f.device, key, value);
        if (!set) return false;
    }
    if (!sections.contains("[KIVO]") || !IsValid(f.board)) return false;
    file = f;
    return true;
}

SettingsRead ReadSettingsFile(const std::string& path, SettingsFile& file) {
    std::string text;
    switch (ReadWholeFile(path, kLargestFile, text)) {
        case ReadStatus::Missing: file = SettingsFile{}; return SettingsRead::Missing;
        case ReadStatus::Unreadable: return SettingsRead::Unreadable;
        case ReadStatus::TooLarge: return SettingsRead::Corrupt;
        case ReadStatus::Ok: break;
    }
    return ParseSettings(text, file) ? SettingsRead::Read : SettingsRead::Corrupt;
}

bool SaveSettingsFile(const std::string& path, const SettingsFile& file) {
    std::string text = FormatSettings(file);
    std::span<const std::byte> part(reinterpret_cast<const std::byte*>(text.data()), text.size());
    return WriteFileAtomically(path, std::span(&part, 1), true);
}

std::optional<SettingsFile> ReadBoardSettings(const BoardFiles& files) {
    SettingsFile file;
    SettingsRead read = ReadSettingsFile(files.settingsPath, file);
    if (read == SettingsRead::Unreadable || read == SettingsRead::Corrupt) return std::nullopt;
    return file;
}

bool SaveBoardSettings(const BoardFiles& files, const std::function<void(SettingsFile&)>& change) {
    if (files.beforeSave) files.beforeSave();
    return UpdateSettingsFile(files.settingsPath, change);
}

namespace {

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
    return folder + (folder.ends_with('/') ? "" : "/") + WithIniExtension(name);
}

}  // namespace kivo
