// SPDX-License-Identifier: MIT
// Which board the library opens: `device=` in its settings file (or
// KIVO_DEVICE in its environment): "auto" (the default) the first V4L2
// video capture device and the virtual board when there is none, a device
// path that device only, "virtual" the virtual board.
#pragma once

#include "board.h"
#include "device_calls.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

struct DeviceChoice {
    enum class Kind { Automatic, Virtual, Path } kind = Kind::Automatic;
    std::string path;
};

// Nothing when the text is neither "auto", "virtual" nor an absolute path;
// an empty text is "auto".
std::optional<DeviceChoice> ParseDeviceChoice(std::string_view text);

// The nodes "auto" tries, in order: the stable names in /dev/v4l/by-id/,
// then /dev/video0, /dev/video1, ...; each device once.
std::vector<std::string> CaptureNodes();

// Opens the chosen board: 0, or minus the errno that tells why the chosen
// device cannot be used. "auto" skips nodes that are not video capture
// devices; when it finds none it opens the virtual board, unless a node it
// could not open (no permission, in use) may be one: then that node's code.
int OpenChosenBoard(const DeviceChoice& choice, DeviceCalls& calls, const std::vector<std::string>& nodes,
                    const BoardFiles& files, std::optional<std::int64_t> fixedFrame, std::unique_ptr<Board>& board);

}  // namespace kivo
