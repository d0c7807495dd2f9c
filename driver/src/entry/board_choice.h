// SPDX-License-Identifier: MIT
// Which board the library opens: `device=` in its settings file (or
// KIVO_DEVICE in its environment): "auto" (the default) the first V4L2
// video capture device and the virtual board when there is none, a device
// path that device only, "virtual" the virtual board.
#pragma once

#include "base/settings.h"
#include "live/live_picture.h"
#include "v4l2/device_calls.h"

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

// Why a device cannot be used, in words, from the code OpenV4l2Board gave.
std::string WhyNotUsable(int error);

// The board on the V4L2 device at `path`: 0, or minus the errno that says
// why the device cannot be used (-ENODEV: not a video capture device).
int OpenV4l2Board(DeviceCalls& calls, const std::string& path, const BoardFiles& files,
                  std::unique_ptr<LivePicture>& board);

// Opens the chosen board: 0, or minus the errno that tells why the chosen
// device cannot be used. "auto" tries `nodes` in order and skips those that
// are not video capture devices; when it finds none it opens the virtual
// board, unless a node it could not open (no permission, in use) may be one:
// then that node's code. `opened`, when given, gets the device opened: its
// node's path, or "virtual".
int OpenChosenBoard(const DeviceChoice& choice, DeviceCalls& calls, const std::vector<std::string>& nodes,
                    const BoardFiles& files, std::unique_ptr<LivePicture>& board, std::string* opened = nullptr);

// Opens the board for `choice` ("virtual" or a path) to take the place of
// `current`, showing its live picture in `current`'s output window: 0, or
// minus the errno that says why the device cannot be used. `opened` gets
// the device opened, as for OpenChosenBoard.
int OpenReplacement(const DeviceChoice& choice, DeviceCalls& calls, const BoardFiles& files, LivePicture& current,
                    std::unique_ptr<LivePicture>& board, std::string& opened);

}  // namespace kivo
