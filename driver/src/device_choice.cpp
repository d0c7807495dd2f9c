// SPDX-License-Identifier: MIT
#include "device_choice.h"

#include "trace.h"
#include "v4l2_board.h"
#include "virtual_board.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

namespace kivo {
namespace {

namespace fs = std::filesystem;

// Only spaces and tabs are trimmed. A newline or carriage return stays in the text, so
// ParseDeviceChoice refuses it.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The number of a /dev/videoN name; nothing for any other name.
std::optional<long> VideoNumber(const std::string& name) {
    // Accepts "video" followed by 1 to 7 digits: "video12" gives 12, while "video", "videoX" and
    // "video-1" give nothing. The 12-character cap keeps the number well inside a long.
    if (!name.starts_with("video") || name.size() == 5 || name.size() > 12) return std::nullopt;
    if (!std::all_of(name.begin() + 5, name.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    return std::strtol(name.c_str() + 5, nullptr, 10);
}

// An error opening or stepping through the folder ends the listing quietly; a missing folder gives
// an empty list.
std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    return names;
}

}  // namespace

// The words are matched exactly, so "Auto" is refused. A path is kept as given and is not checked
// to exist.
std::optional<DeviceChoice> ParseDeviceChoice(std::string_view text) {
    text = Trimmed(text);
    if (text.empty() || text == "auto") return DeviceChoice{};
    if (text == "virtual") return DeviceChoice{DeviceChoice::Kind::Virtual, {}};
    if (text.front() == '/') return DeviceChoice{DeviceChoice::Kind::Path, std::string(text)};
    return std::nullopt;
}

// canonical resolves symlinks, so a by-id link and the /dev/videoN it points to count once. The
// by-id name is kept because those are added first. A node whose canonical path fails is left out.
std::vector<std::string> CaptureNodes() {
    std::vector<std::string> nodes;
    std::set<fs::path> seen;
    auto add = [&](const fs::path& path) {
        std::error_code error;
        fs::path target = fs::canonical(path, error);
        if (!error && seen.insert(target).second) nodes.push_back(path.string());
    };
    std::vector<std::string> stable = Entries("/dev/v4l/by-id");
    std::sort(stable.begin(), stable.end());
    for (const std::string& name : stable) add(fs::path("/dev/v4l/by-id") / name);
    std::vector<std::pair<long, std::string>> numbered;
    for (const std::string& name : Entries("/dev"))
        if (auto number = VideoNumber(name)) numbered.emplace_back(*number, name);
    // Sorting by the parsed number puts video2 before video10; sorting the names as text would
    // not.
    std::sort(numbered.begin(), numbered.end());
    for (const auto& [number, name] : numbered) add(fs::path("/dev") / name);
    return nodes;
}

int OpenChosenBoard(const DeviceChoice& choice, DeviceCalls& calls, const std::vector<std::string>& nodes,
                    const BoardFiles& files, std::optional<std::int64_t> fixedFrame, std::unique_ptr<Board>& board) {
    // A chosen path is tried alone and its error is returned as is, with no fall back to the
    // virtual board.
    if (choice.kind == DeviceChoice::Kind::Path) return V4l2Board::Open(calls, choice.path, files, board);
    if (choice.kind == DeviceChoice::Kind::Automatic) {
        int refused = 0;
        for (const std::string& node : nodes) {
            int result = V4l2Board::Open(calls, node, files, board);
            if (result == 0) {
                TraceNote("auto: " + node);
                return 0;
            }
            // Not a capture node, or gone since it was listed: the next one.
            if (result != -ENODEV && result != -ENOENT && result != -ENXIO && refused == 0) refused = result;
        }
        if (refused != 0) return refused;
    }
    // Reached for "virtual", or for "auto" when no node opened and none refused; fixedFrame goes
    // only to the virtual board.
    board = std::make_unique<VirtualBoard>(files, fixedFrame);
    return 0;
}

}  // namespace kivo
