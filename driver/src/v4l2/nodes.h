// SPDX-License-Identifier: MIT
// Where the system's video capture devices are: their nodes, found by name.
#pragma once

#include <string>
#include <vector>

namespace kivo {

// The nodes to try, in order: the stable names in /dev/v4l/by-id/, then
// /dev/video0, /dev/video1, ...; each device once.
std::vector<std::string> CaptureNodes();

// Whether a path is a stable name, one that stays with the device whatever
// port it is on.
bool IsStableName(const std::string& path);

}  // namespace kivo
