// SPDX-License-Identifier: MIT
// The board library's settings file. The input is the file: parsed over two
// different sets of settings, and read from disk, it must give what a plain
// model of the file's rules gives, or fail and change nothing; what was read
// (with the lines it keeps) must save and read back unchanged.
#include "reference_integers.h"
#include "scratch.h"

#include "base/settings.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzz::Check;
using kivo::VirtualSettings;
using kivo::DeviceSettings;
using kivo::SettingsFile;

// The model: headings each once, a heading before any key, a "[KIVO]"
// heading somewhere; blank lines and lines starting with ';' or '#' are
// comments; every other line is "key=value" with a key; names and values
// lose spaces, tabs and CRs at both ends; a value is an optional sign and
// decimal digits fitting 32 bits (the viewport four of them,
// comma-separated). A known key counts the first time in its section and
// when its value is in range; any other line is passed over. "[KIVO]" also
// takes "device" with any text; a device's controls take any value, its
// viewport any rectangle of 0..8192, its size WxH of 1..8192 a side, its
// rate 1..1000, its aspect keep or stretch. Kept for the next save: the
// unknown keys of "[KIVO]", the lines of a device's section not taken for a
// key it has no value for, and every key line of an unknown section.
struct Range {
    std::int32_t min, max;
};
constexpr const char* kControlKeys[] = {"brightness", "saturation", "hue", "sharpness", "contrast"};
constexpr Range kControlRanges[] = {{-128, 127}, {0, 511}, {-128, 127}, {-8, 8}, {0, 511}};
constexpr Range kIndexRange{0, 2};
constexpr std::int32_t kRawWidth = 1024, kRawHeight = 832, kDeviceSide = 8192;

std::string_view Strip(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::optional<std::int32_t> Integer(std::string_view text) { return ref::WholeInteger(Strip(text)); }

std::optional<std::int32_t> InRange(std::string_view text, Range range) {
    auto value = Integer(text);
    if (!value || *value < range.min || *value > range.max) return std::nullopt;
    return value;
}

std::optional<std::vector<std::int32_t>> IntegerList(std::string_view text) {
    std::vector<std::int32_t> values;
    for (std::size_t start = 0;;) {
        auto comma = text.find(',', start);
        auto value = Integer(text.substr(start, comma == std::string_view::npos ? text.size() - start : comma - start));
        if (!value) return std::nullopt;
        values.push_back(*value);
        if (comma == std::string_view::npos) return values;
        start = comma + 1;
    }
}

bool UsableViewport(const std::vector<std::int32_t>& v, std::int32_t width, std::int32_t height) {
    return v.size() == 4 && 0 <= v[0] && v[0] < v[2] && v[2] <= width && 0 <= v[1] && v[1] < v[3] && v[3] <= height;
}

// Sets one key; false when the key is unknown or its value is not usable.
bool SetKey(VirtualSettings& s, std::string_view key, std::string_view value) {
    if (key == "connector") {
        auto v = InRange(value, kIndexRange);
        if (v) s.connector = *v;
        return v.has_value();
    }
    for (int c = 0; c < 3; ++c)
        if (key == "standard" + std::to_string(c)) {
            auto v = InRange(value, kIndexRange);
            if (v) s.standards[static_cast<std::size_t>(c)] = *v;
            return v.has_value();
        }
    for (std::size_t i = 0; i < std::size(kControlKeys); ++i)
        if (key == kControlKeys[i]) {
            auto v = InRange(value, kControlRanges[i]);
            if (v) s.controls[i] = *v;
            return v.has_value();
        }
    if (key == "viewport") {
        auto v = IntegerList(value);
        if (!v || !UsableViewport(*v, kRawWidth, kRawHeight)) return false;
        s.viewport = {(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
        return true;
    }
    return false;
}

bool IsBoardKey(std::string_view key) {
    if (key == "device" || key == "connector" || key == "viewport") return true;
    for (int c = 0; c < 3; ++c)
        if (key == "standard" + std::to_string(c)) return true;
    for (const char* control : kControlKeys)
        if (key == control) return true;
    return false;
}

bool IsDeviceKey(std::string_view key) {
    return key != "device" && (IsBoardKey(key) || key == "size" || key == "rate" || key == "aspect");
}

std::optional<kivo::FrameSize> FrameSize(std::string_view text) {
    text = Strip(text);
    auto x = text.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    auto width = InRange(text.substr(0, x), {1, kDeviceSide}), height = InRange(text.substr(x + 1), {1, kDeviceSide});
    if (!width || !height) return std::nullopt;
    return kivo::FrameSize{*width, *height};
}

bool SetDeviceKey(DeviceSettings& d, std::string_view key, std::string_view value) {
    if (key == "connector") {
        auto v = InRange(value, kIndexRange);
        if (v) d.connector = *v;
        return v.has_value();
    }
    for (int c = 0; c < 3; ++c)
        if (key == "standard" + std::to_string(c)) {
            auto v = InRange(value, kIndexRange);
            if (v) d.standards[static_cast<std::size_t>(c)] = *v;
            return v.has_value();
        }
    for (std::size_t i = 0; i < std::size(kControlKeys); ++i)
        if (key == kControlKeys[i]) {
            auto v = Integer(value);
            if (v) d.controls[i] = *v;
            return v.has_value();
        }
    if (key == "viewport") {
        auto v = IntegerList(value);
        if (!v || !UsableViewport(*v, kDeviceSide, kDeviceSide)) return false;
        d.viewport = RECT{(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
        return true;
    }
    if (key == "size") {
        auto size = FrameSize(value);
        if (size) d.size = size;
        return size.has_value();
    }
    if (key == "rate") {
        auto v = InRange(value, {1, 1000});
        if (v) d.rate = *v;
        return v.has_value();
    }
    if (key == "aspect") {
        std::string_view a = Strip(value);
        if (a == "keep") d.aspect = kivo::Aspect::Keep;
        if (a == "stretch") d.aspect = kivo::Aspect::Stretch;
        return a == "keep" || a == "stretch";
    }
    return false;
}

// Whether the device's section has a value for `key`.
bool Holds(const DeviceSettings& d, std::string_view key) {
    if (key == "connector") return d.connector.has_value();
    for (std::size_t c = 0; c < 3; ++c)
        if (key == "standard" + std::to_string(c)) return d.standards[c].has_value();
    for (std::size_t i = 0; i < std::size(kControlKeys); ++i)
        if (key == kControlKeys[i]) return d.controls[i].has_value();
    if (key == "viewport") return d.viewport.has_value();
    if (key == "size") return d.size.has_value();
    if (key == "rate") return d.rate.has_value();
    if (key == "aspect") return d.aspect.has_value();
    return false;
}

std::optional<SettingsFile> ModelRead(std::string_view text, SettingsFile f) {
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    f.kept.clear();
    f.others.clear();
    std::set<std::string, std::less<>> headings, seen;
    enum class In { Nothing, Board, Device, Other } in = In::Nothing;
    DeviceSettings* device = nullptr;
    std::size_t start = 0;
    while (start < text.size()) {
        auto feed = text.find('\n', start);
        std::string_view line = Strip(text.substr(start, feed == std::string_view::npos ? text.size() - start : feed - start));
        start = feed == std::string_view::npos ? text.size() : feed + 1;
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            if (line.back() != ']' || line.size() < 2 || !headings.emplace(line).second) return std::nullopt;
            std::string_view name = line.substr(1, line.size() - 2);
            if (name == "KIVO") {
                in = In::Board;
            } else if (name.size() > 7 && name.substr(0, 7) == "device ") {
                in = In::Device;
                device = &f.devices[std::string(name.substr(7))];
                device->kept.clear();
            } else {
                in = In::Other;
                f.others.push_back({std::string(line), {}});
            }
            seen.clear();
            continue;
        }
        auto equals = line.find('=');
        if (in == In::Nothing || equals == std::string_view::npos) return std::nullopt;
        std::string_view key = Strip(line.substr(0, equals)), value = line.substr(equals + 1);
        if (key.empty()) return std::nullopt;
        if (in == In::Other) {
            f.others.back().lines.emplace_back(line);
        } else if (in == In::Device) {
            if (!IsDeviceKey(key) || !seen.emplace(key).second || !SetDeviceKey(*device, key, value))
                device->kept.emplace_back(line);
        } else if (!IsBoardKey(key)) {
            f.kept.emplace_back(line);
        } else if (seen.emplace(key).second) {
            if (key == "device")
                f.device = std::string(Strip(value));
            else
                SetKey(f.board, key, value);
        }
    }
    if (!headings.contains("[KIVO]")) return std::nullopt;
    for (auto& [name, d] : f.devices)
        std::erase_if(d.kept, [&d = d](const std::string& kept) { return Holds(d, Strip(kept.substr(0, kept.find('=')))); });
    return f;
}

std::string Describe(const SettingsFile& s) { return fuzz::Printable(kivo::FormatSettings(s)); }

SettingsFile Other() {
    SettingsFile s;
    s.board.connector = 2;
    s.board.standards = {2, 1, 0};
    s.board.controls = {-128, 511, 127, -8, 0};
    s.board.viewport = {255, 255, 1023, 831};
    s.device = "virtual";
    s.devices["card @ bus"].controls[0] = 7;
    s.devices["card @ bus"].kept = {"zoom=2"};
    s.kept = {"whiteness=1"};
    s.others = {{"[capture]", {"format=png"}}};
    return s;
}

void CheckParse(std::string_view text, const SettingsFile& base) {
    const std::optional<SettingsFile> expected = ModelRead(text, base);
    SettingsFile s = base;
    bool parsed = kivo::ParseSettings(text, s);
    Check(parsed == expected.has_value(), parsed ? "the file is taken though the rules refuse it"
                                                 : "the file is refused though the rules take it");
    Check(s == expected.value_or(base), parsed ? "the file reads as the rules say" : "a refused file changes nothing",
          Describe(s));
    if (!parsed) return;
    Check(kivo::IsValid(s.board), "what is read is valid", Describe(s));
    SettingsFile back;
    Check(kivo::ParseSettings(kivo::FormatSettings(s), back) && back == s, "the settings' text reads back the same",
          Describe(s));
}

void CheckFileRead(const std::string& file, const SettingsFile& base) {
    const std::string path = fuzz::ScratchFolder() + "/QORDCI32.ini", saved = fuzz::ScratchFolder() + "/saved.ini";
    fuzz::WriteWholeFile(path, file);
    const std::optional<SettingsFile> expected = ModelRead(file, base);
    SettingsFile s = base;
    kivo::SettingsRead result = kivo::ReadSettingsFile(path, s);
    Check(result == (expected ? kivo::SettingsRead::Read : kivo::SettingsRead::Corrupt),
          "the file reads, or is corrupt, as the rules say");
    Check(s == expected.value_or(base), "the file read from disk reads as the rules say", Describe(s));
    Check(fuzz::ReadWholeFile(path) == file, "reading changes nothing in the file");
    if (!expected) return;
    Check(kivo::SaveSettingsFile(saved, s), "what was read saves");
    SettingsFile back = base == SettingsFile{} ? Other() : SettingsFile{};
    Check(kivo::ReadSettingsFile(saved, back) == kivo::SettingsRead::Read && back == s,
          "what was saved reads back the same", Describe(back));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    for (const SettingsFile& base : {SettingsFile{}, Other()}) CheckParse(file, base);
    CheckFileRead(file, Other());
    return 0;
}
