// SPDX-License-Identifier: MIT
// The board's connectors and standards on a V4L2 device's inputs and
// standards.
#pragma once

#include "kivo/vocabulary.h"
#include "v4l2_device.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace kivo {

using ConnectorMap = std::array<std::optional<std::uint32_t>, kConnectors>;

// Which device input serves each connector (CCD, VIDEO, S-VIDEO): by the
// input's name where it tells ("S-Video", "Y/C"; "Composite", "Video",
// "CVBS"), a tuner as VIDEO, a camera as CCD; connectors still free take the
// input of their own index when no other connector has it.
ConnectorMap MapConnectors(const std::vector<DeviceInput>& inputs);

// The input of that index among the device's; null when none is.
const DeviceInput* InputOf(const std::vector<DeviceInput>& inputs, std::optional<std::uint32_t> index);

// The standard family (0 NTSC, 1 PAL, 2 SECAM) of a device standard, and
// the device standards of a family.
int StandardFamily(v4l2_std_id standard);
v4l2_std_id FamilyStandards(int family);

// The standards to set for a family on an input: its main variants (PAL
// B/G/D/K/I, not the 525-line PAL-M and PAL-60, which a device would take for
// a 480-line picture), else any variant of the family the input takes.
v4l2_std_id StandardsToSet(int family, v4l2_std_id supported);

// The mapping as the trace shows it: "CCD=input 0 "Camera" VIDEO=none ...".
std::string DescribeMapping(const std::vector<DeviceInput>& inputs, const ConnectorMap& map);

}  // namespace kivo
