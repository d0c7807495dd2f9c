// SPDX-License-Identifier: MIT
#include "nodes.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>

namespace kivo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStableFolder = "/dev/v4l/by-id";

// The number of a /dev/videoN name; nothing for any other name.
std::optional<long> VideoNumber(const std::string& name) {
    // A name is taken only with at least one digit after "video" and at most seven, so the number
    // always fits a long; "video10" gives 10, while "video" and "videoX" give nothing.
    if (!name.starts_with("video") || name.size() == 5 || name.size() > 12) return std::nullopt;
    if (!std::all_of(name.begin() + 5, name.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    return std::strtol(name.c_str() + 5, nullptr, 10);
}

std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code form never throws: a missing or unreadable folder gives no names, and an
    // error partway through keeps the names read so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    return names;
}

}  // namespace

std::vector<std::string> CaptureNodes() {
    std::vector<std::string> nodes;
    std::set<fs::path> seen;
    auto add = [&](const fs::path& path) {
        std::error_code error;
        // Canonical paths resolve the by-id links, so a stable name and the /dev/videoN it points
        // at count as one device; the first path added for it is kept, and a path that cannot be
        // resolved is dropped.
        fs::path target = fs::canonical(path, error);
        if (!error && seen.insert(target).second) nodes.push_back(path.string());
    };
    std::vector<std::string> stable = Entries(kStableFolder);
    std::sort(stable.begin(), stable.end());
    for (const std::string& name : stable) add(fs::path(kStableFolder) / name);
    std::vector<std::pair<long, std::string>> numbered;
    for (const std::string& name : Entries("/dev"))
        if (auto number = VideoNumber(name)) numbered.emplace_back(*number, name);
    // Pairs sort by their number first, so /dev/video2 comes before /dev/video10, which a sort by
    // name would reverse.
    std::sort(numbered.begin(), numbered.end());
    for (const auto& [number, name] : numbered) add(fs::path("/dev") / name);
    return nodes;
}

bool IsStableName(const std::string& path) { return path.starts_with(std::string(kStableFolder) + "/"); }

}  // namespace kivo
