/*
 * Reads, checks, writes and places the virtual board's settings file. ParseSettings walks the text
 * a line at a time under one "[KIVO]" heading, fills a copy of the settings, and commits that copy
 * only when every line parses and IsValid accepts the whole. FormatSettings writes the same keys
 * ParseSettings reads. ReadSettingsFile maps the file reader's outcome onto SettingsRead,
 * SaveSettingsFile writes the formatted text through WriteFileAtomically, and ChooseSettingsHome
 * picks the file's path from where the library stands.
 */
#include "settings.h"

#include "files.h"
#include "win/win.h"

#include <sys/stat.h>

#include <charconv>
#include <optional>
#include <set>
#include <vector>

namespace kivo {
namespace {

// Key names indexed like the controls array, so a key's position is the control it sets.
constexpr const char* kControlKeys[kControls] = {"brightness", "saturation", "hue", "sharpness", "contrast"};
// A file larger than this reads as Corrupt.
constexpr std::size_t kLargestFile = 64 * 1024;

// Strips spaces, tabs and carriage returns at both ends, so lines ending in "\r\n" parse like
// lines ending in "\n".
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
    // Empty text, a value outside int32, or trailing characters (as in "12x" or "+-5") give
    // nothing.
    if (s.empty() || error != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// Each comma-separated piece must parse on its own: "1,,2" or a trailing comma fails. The count
// must match exactly, so "1,2,3" with count 4 fails.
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

bool InRange(std::int32_t value, std::int32_t low, std::int32_t high) { return value >= low && value <= high; }

}  // namespace

// All fields must be in range, each control against its own kControlRanges entry; the viewport's
// rule is left to IsValidViewport.
bool IsValid(const BoardSettings& s) {
    if (!InRange(s.connector, 0, kConnectors - 1)) return false;
    for (int standard : s.standards)
        if (!InRange(standard, 0, kStandards - 1)) return false;
    for (int i = 0; i < kControls; ++i)
        if (!InRange(s.controls[static_cast<std::size_t>(i)], kControlRanges[static_cast<std::size_t>(i)].min,
                     kControlRanges[static_cast<std::size_t>(i)].max))
            return false;
    return IsValidViewport(s.viewport);
}

std::string FormatSettings(const BoardSettings& s) {
    std::string text = "; The virtual KIVO board's settings (QORDCI32.DLL).\n[KIVO]\n";
    auto line = [&](const std::string& key, const std::string& value) { text += key + "=" + value + "\n"; };
    line("connector", std::to_string(s.connector));
    for (int c = 0; c < kConnectors; ++c)
        line("standard" + std::to_string(c), std::to_string(s.standards[static_cast<std::size_t>(c)]));
    for (int i = 0; i < kControls; ++i) line(kControlKeys[i], std::to_string(s.controls[static_cast<std::size_t>(i)]));
    line("viewport", std::to_string(s.viewport.left) + "," + std::to_string(s.viewport.top) + "," +
                         std::to_string(s.viewport.right) + "," + std::to_string(s.viewport.bottom));
    return text;
}

bool ParseSettings(std::string_view text, BoardSettings& settings) {
    // A NUL byte anywhere refuses the whole text.
    if (text.find('\0') != std::string_view::npos) return false;
    // Works on a copy, so `settings` is untouched on any failure, and keys the text lacks keep
    // their earlier values.
    BoardSettings s = settings;
    // Keys are stored after trimming, so "hue" and " hue " count as the same key and the second
    // one refuses the text.
    std::set<std::string, std::less<>> seen;
    bool heading = false;
    while (!text.empty()) {
        auto newline = text.find('\n');
        std::string_view line = Trim(text.substr(0, newline));
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        // Only one heading is allowed; a key line before it is refused below.
        if (line == "[KIVO]") {
            if (heading) return false;
            heading = true;
            continue;
        }
        auto equals = line.find('=');
        if (!heading || equals == std::string_view::npos) return false;
        std::string_view key = Trim(line.substr(0, equals)), value = line.substr(equals + 1);
        if (!seen.emplace(key).second) return false;
        if (key == "connector") {
            auto v = ParseInt(value);
            if (!v) return false;
            s.connector = *v;
        } else if (key == "viewport") {
            auto v = ParseList(value, 4);
            if (!v) return false;
            s.viewport = {(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
        } else if (key.size() == 9 && key.starts_with("standard") && key[8] >= '0' && key[8] < '0' + kConnectors) {
            auto v = ParseInt(value);
            if (!v) return false;
            s.standards[static_cast<std::size_t>(key[8] - '0')] = *v;
        } else {
            // Any other key must name a control, or the text is refused.
            int control = -1;
            for (int i = 0; i < kControls; ++i)
                if (key == kControlKeys[i]) control = i;
            auto v = ParseInt(value);
            if (control < 0 || !v) return false;
            s.controls[static_cast<std::size_t>(control)] = *v;
        }
    }
    // Ranges are checked once, after all lines, so a bad value anywhere refuses the text even when
    // its key came early.
    if (!heading || !IsValid(s)) return false;
    settings = s;
    return true;
}

SettingsRead ReadSettingsFile(const std::string& path, BoardSettings& settings) {
    std::string text;
    switch (ReadWholeFile(path, kLargestFile, text)) {
        // Only a missing file resets the settings to the defaults; Unreadable leaves them as they
        // were.
        case ReadStatus::Missing: settings = BoardSettings{}; return SettingsRead::Missing;
        case ReadStatus::Unreadable: return SettingsRead::Unreadable;
        case ReadStatus::TooLarge: return SettingsRead::Corrupt;
        case ReadStatus::Ok: break;
    }
    return ParseSettings(text, settings) ? SettingsRead::Read : SettingsRead::Corrupt;
}

bool SaveSettingsFile(const std::string& path, const BoardSettings& settings) {
    std::string text = FormatSettings(settings);
    std::span<const std::byte> part(reinterpret_cast<const std::byte*>(text.data()), text.size());
    return WriteFileAtomically(path, std::span(&part, 1), true);
}

namespace {

// True only for a regular file that stat can see.
bool IsFile(const std::string& path) {
    struct stat info{};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Drops an extension only after the last slash: "/a.b/lib.so" gives "/a.b/lib.ini" and "/a.b/lib"
// gives "/a.b/lib.ini".
std::string WithIniExtension(std::string path) {
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
    return path + ".ini";
}

}  // namespace

SettingsHome ChooseSettingsHome(const std::string& libraryPath) {
    const auto slash = libraryPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : libraryPath.substr(0, slash + 1);
    // Outside an installed layout, the file sits beside the library and there is no folder to
    // make.
    if (!folder.ends_with("/lib/duvez/") || !IsFile(folder + "libduvez_win.so")) return {WithIniExtension(libraryPath), {}};
    const std::string usersFolder = win::UserConfigFolder() + "DUVEZ";
    // Installed, only the library's own file name moves under the user's DUVEZ folder, and that
    // folder is returned as the one to make.
    return {usersFolder + "/" + WithIniExtension(libraryPath.substr(folder.size())), usersFolder};
}

}  // namespace kivo
