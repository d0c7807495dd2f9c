// SPDX-License-Identifier: MIT
#include "input_mapping.h"

#include <algorithm>
#include <cctype>

namespace kivo {
namespace {

// Indexed by connector number, the same index ConnectorMap uses.
constexpr const char* kConnectorNames[kConnectors] = {"CCD", "VIDEO", "S-VIDEO"};

std::string Lower(std::string text) {
    // Goes through unsigned char because std::tolower is undefined for negative char values.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool Mentions(const std::string& name, std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return name.find(w) != std::string::npos; });
}

// The connector an input's type and name tell, if they tell one.
std::optional<int> ConnectorOf(const DeviceInput& input) {
    const std::string name = Lower(input.name);
    // Checked before "video", because "s-video" and "s video" also contain "video".
    if (Mentions(name, {"s-video", "svideo", "s video", "y/c"})) return 2;
    // A tuner maps to VIDEO whatever its name. A camera maps to CCD only when its name mentions no
    // video word.
    if (input.type == V4L2_INPUT_TYPE_TUNER || Mentions(name, {"composite", "video", "cvbs"})) return 1;
    if (input.type == V4L2_INPUT_TYPE_CAMERA) return 0;
    return std::nullopt;
}

}  // namespace

// First pass: each input that names a connector gets it, and the first such input wins. Second
// pass: an input still free takes the connector numbered like its own index, if that connector is
// free. For example, an input of index 2 with an unmatched name becomes S-VIDEO when no name
// claimed it.
ConnectorMap MapConnectors(const std::vector<DeviceInput>& inputs) {
    ConnectorMap map;
    std::vector<bool> taken(inputs.size(), false);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        auto connector = ConnectorOf(inputs[i]);
        if (connector && !map[static_cast<std::size_t>(*connector)]) {
            map[static_cast<std::size_t>(*connector)] = inputs[i].index;
            taken[i] = true;
        }
    }
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::uint32_t c = inputs[i].index;
        if (!taken[i] && c < map.size() && !map[c]) {
            map[c] = c;
            taken[i] = true;
        }
    }
    return map;
}

const DeviceInput* InputOf(const std::vector<DeviceInput>& inputs, std::optional<std::uint32_t> index) {
    if (!index) return nullptr;
    for (const DeviceInput& input : inputs)
        if (input.index == *index) return &input;
    return nullptr;
}

// Families are tested in the order NTSC, PAL, SECAM. A standard in none of them counts as NTSC
// (0).
int StandardFamily(v4l2_std_id standard) {
    if (standard & FamilyStandards(0)) return 0;
    if (standard & FamilyStandards(1)) return 1;
    if (standard & FamilyStandards(2)) return 2;
    return 0;
}

v4l2_std_id FamilyStandards(int family) {
    switch (family) {
        case 0: return V4L2_STD_NTSC;
        case 1: return V4L2_STD_PAL | V4L2_STD_PAL_M | V4L2_STD_PAL_N | V4L2_STD_PAL_Nc | V4L2_STD_PAL_60;
        case 2: return V4L2_STD_SECAM;
        default: return 0;
    }
}

// `family` must be 0..kStandards-1, since it indexes `main`. For example, PAL on an input
// supporting only PAL-M: PAL & supported is 0, so PAL-M is returned from the family's variants.
v4l2_std_id StandardsToSet(int family, v4l2_std_id supported) {
    const v4l2_std_id main[kStandards] = {V4L2_STD_NTSC, V4L2_STD_PAL, V4L2_STD_SECAM};
    const v4l2_std_id preferred = main[family] & supported;
    return preferred ? preferred : FamilyStandards(family) & supported;
}

std::string DescribeMapping(const std::vector<DeviceInput>& inputs, const ConnectorMap& map) {
    std::string text;
    for (int c = 0; c < kConnectors; ++c) {
        // Connectors appear in order CCD, VIDEO, S-VIDEO, separated by single spaces.
        text += std::string(c ? " " : "") + kConnectorNames[c] + "=";
        const DeviceInput* input = InputOf(inputs, map[static_cast<std::size_t>(c)]);
        text += input ? "input " + std::to_string(input->index) + " \"" + input->name + "\"" : std::string("none");
    }
    return text;
}

}  // namespace kivo
