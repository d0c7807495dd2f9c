// SPDX-License-Identifier: MIT
#include "board.h"

#include "files.h"
#include "picture.h"
#include "settings.h"

#include <cstring>
#include <span>
#include <vector>

namespace kivo {
namespace {

// Screen positions a board takes for its output window.
constexpr std::int32_t kMaxPosition = 32768;

bool InRange(std::int32_t value, std::int32_t low, std::int32_t high) { return value >= low && value <= high; }

}  // namespace

std::optional<Output> CheckedOutput(HWND window, const std::int32_t* x, const std::int32_t* y,
                                    const std::int32_t* width, const std::int32_t* height) {
    if (!x || !y || !width || !height) return std::nullopt;
    if (!window) return Output{};  // no window: the overlay is off
    Output output{window, *x, *y, *width, *height};
    if (!win::IsWindowHandle(window)) return std::nullopt;
    if (!InRange(output.width, 1, kMaxOutputSide) || !InRange(output.height, 1, kMaxOutputSide)) return std::nullopt;
    if (!InRange(output.x, -kMaxPosition, kMaxPosition) || !InRange(output.y, -kMaxPosition, kMaxPosition))
        return std::nullopt;
    return output;
}

std::int32_t CopyGrab(const std::optional<GrabbedFrame>& grab, void* buffer, std::int32_t size) {
    if (!grab || !buffer || size < 0) return 0;
    if (static_cast<std::size_t>(size) < grab->bits.size()) return 0;
    std::memcpy(buffer, grab->bits.data(), grab->bits.size());
    return static_cast<std::int32_t>(grab->bits.size());
}

std::int32_t WriteGrab(const std::optional<GrabbedFrame>& grab, const char* path) {
    // Without a frame, or when the file cannot be written whole, the path is
    // left as it was: no partial file, and a file already there is kept.
    if (!path || !*path || !grab) return 0;
    std::vector<std::uint8_t> headers = BmpHeaders(*grab);
    const std::span<const std::byte> parts[2] = {std::as_bytes(std::span(headers)),
                                                 std::as_bytes(std::span(grab->bits))};
    return WriteFileAtomically(path, parts, false) ? 1 : 0;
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

}  // namespace kivo
