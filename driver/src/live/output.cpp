// SPDX-License-Identifier: MIT
#include "output.h"

#include "base/files.h"
#include "base/rules.h"
#include "live_picture.h"

#include <cstring>
#include <span>
#include <vector>

namespace kivo {
namespace {

// Screen positions the board takes for its output window.
constexpr std::int32_t kMaxPosition = 32768;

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

}  // namespace kivo
