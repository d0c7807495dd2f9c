// SPDX-License-Identifier: MIT
#include "board_choice.h"

#include "base/trace.h"
#include "v4l2/v4l2_source.h"
#include "virtual/virtual_source.h"

#include <cerrno>
#include <cstring>

namespace kivo {
namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

// Expects a negative code. The two codes the board gives its own meaning get a sentence; any
// other, such as -EACCES, gets the system's errno text.
std::string WhyNotUsable(int error) {
    if (error == -ENODEV) return "not a video capture device that streams frames the board converts";
    if (error == -ERANGE)
        return "every frame size the device offers is absurd (0, or over " + std::to_string(kMaxFrameSide) + " a side)";
    return std::strerror(-error);
}

// "auto" and "virtual" must match exactly once trimmed. Anything starting with '/' is taken as a
// path, unchecked.
std::optional<DeviceChoice> ParseDeviceChoice(std::string_view text) {
    text = Trimmed(text);
    if (text.empty() || text == "auto") return DeviceChoice{};
    if (text == "virtual") return DeviceChoice{DeviceChoice::Kind::Virtual, {}};
    if (text.front() == '/') return DeviceChoice{DeviceChoice::Kind::Path, std::string(text)};
    return std::nullopt;
}

// board is set only on success; on failure it keeps what it held.
int OpenV4l2Board(DeviceCalls& calls, const std::string& path, const BoardFiles& files,
                  std::unique_ptr<LivePicture>& board) {
    std::unique_ptr<Source> source;
    int result = V4l2Source::Open(calls, path, files, source);
    if (result == 0) board = std::make_unique<LivePicture>(std::move(source));
    return result;
}

int OpenChosenBoard(const DeviceChoice& choice, DeviceCalls& calls, const std::vector<std::string>& nodes,
                    const BoardFiles& files, std::unique_ptr<LivePicture>& board, std::string* opened) {
    // `ignored` lets `device` be a reference in both cases, so the assignments below need no null
    // check.
    std::string ignored;
    std::string& device = opened ? *opened : ignored;
    if (choice.kind == DeviceChoice::Kind::Path) {
        // Set before the open, so `opened` names the path even when the open fails.
        device = choice.path;
        return OpenV4l2Board(calls, choice.path, files, board);
    }
    if (choice.kind == DeviceChoice::Kind::Automatic) {
        int refused = 0;
        for (const std::string& node : nodes) {
            int result = OpenV4l2Board(calls, node, files, board);
            if (result == 0) {
                TraceNote("auto: " + node);
                device = node;
                return 0;
            }
            // Each node passed over leaves a note with its reason, so the trace shows why "auto"
            // settled where it did.
            TraceNote("auto: " + node + " passed over: " + WhyNotUsable(result));
            // Not a capture node, or gone since it was listed: the next one.
            if (result != -ENODEV && result != -ENOENT && result != -ENXIO && refused == 0) refused = result;
        }
        if (refused != 0) return refused;
    }
    // Reached for "virtual", or for "auto" when no node opened and none was refused.
    board = std::make_unique<LivePicture>(std::make_unique<VirtualSource>(files));
    device = "virtual";
    return 0;
}

int OpenReplacement(const DeviceChoice& choice, DeviceCalls& calls, const BoardFiles& files, LivePicture& current,
                    std::unique_ptr<LivePicture>& board, std::string& opened) {
    // "auto" is refused with -EINVAL. With the empty node list passed below, it would otherwise
    // always open the virtual board.
    if (choice.kind == DeviceChoice::Kind::Automatic) return -EINVAL;
    std::unique_ptr<LivePicture> replacement;
    std::string device;
    int result = OpenChosenBoard(choice, calls, {}, files, replacement, &device);
    // On failure, board and opened stay as they were and `current` keeps running.
    if (result != 0) return result;
    HWND window = nullptr;
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    // The window is carried over only when `current` has one. The replacement's answer is not
    // looked at, so it is installed either way.
    if (current.GetOutputWindow(&window, &x, &y, &width, &height) && window)
        replacement->SetOutputWindow(window, &x, &y, &width, &height);
    // board and opened are assigned only after every step has succeeded.
    board = std::move(replacement);
    opened = device;
    return 0;
}

}  // namespace kivo
