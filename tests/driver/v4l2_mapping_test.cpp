// SPDX-License-Identifier: MIT
// How the board on a V4L2 device reads the device: connectors from its
// inputs, standard families from its standards, the device choice.
#include "entry/board_choice.h"
#include "v4l2/input_mapping.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

using Map = std::array<std::optional<std::uint32_t>, kConnectors>;

// Camera inputs are built with 0 in the last member and every other type with V4L2_STD_ALL, so
// only non-camera inputs, such as tuners and the unknown type 99, carry standards.
DeviceInput In(std::uint32_t index, const char* name, std::uint32_t type) {
    return {index, name, type, type == V4L2_INPUT_TYPE_CAMERA ? 0 : V4L2_STD_ALL};
}

// Each map entry holds the index of the input placed on that connector, or nothing. In the USB
// grabber case, Composite1 (index 1) lands on connector 1 and S-Video (index 0) on connector 2,
// leaving connector 0 empty.
TEST(V4l2Mapping, ConnectorsFollowTheInputsTypeAndNameElseTheirIndex) {
    constexpr auto camera = V4L2_INPUT_TYPE_CAMERA, tuner = V4L2_INPUT_TYPE_TUNER;
    struct Case {
        const char* what;
        std::vector<DeviceInput> inputs;
        Map want;
    };
    // Case-insensitive names decide first; inputs whose names tell nothing fall back to the
    // connector numbered like their index, and only if that connector is still free. With two
    // composites, Composite 0 takes connector 1, Composite 1 finds connector 1 taken and gets
    // none, and S-Video still reaches connector 2.
    const Case cases[] = {
        {"vivid's analog card", {In(0, "Webcam 0", camera), In(1, "TV 0", tuner), In(2, "S-Video 0", camera)}, {0, 1, 2}},
        {"a USB grabber, S-Video first",
         {In(0, "S-Video", camera), In(1, "Composite1", camera)},
         {std::nullopt, 1, 0}},
        {"names in any case", {In(0, "CVBS in", camera), In(1, "Y/C in", camera)}, {std::nullopt, 0, 1}},
        {"a webcam", {In(0, "Camera 1", camera)}, {0, std::nullopt, std::nullopt}},
        {"names that tell nothing", {In(0, "Input 1", 99), In(1, "Input 2", 99), In(2, "Input 3", 99)}, {0, 1, 2}},
        {"two composites: the second has no connector of its index free",
         {In(0, "Composite 0", camera), In(1, "Composite 1", camera), In(2, "S-Video", camera)},
         {std::nullopt, 0, 2}},
        {"an unnamed input takes the connector of its index",
         {In(0, "Composite", camera), In(1, "Input 2", 99)},
         {std::nullopt, 0, std::nullopt}},
        {"indexes, not places in the list", {In(0, "Composite", camera), In(2, "Input 3", 99), In(1, "Input 2", 99)}, {std::nullopt, 0, 2}},
    };
    // The whole array is compared at once, and the case's label names the failing case.
    for (const Case& c : cases) EXPECT_EQ(MapConnectors(c.inputs), c.want) << c.what;
}

TEST(V4l2Mapping, AStandardReportsItsFamily) {
    // PAL-M and PAL-60 still count as PAL (1) even though they run at 60 Hz, and a zero standard
    // falls to family 0.
    const std::pair<v4l2_std_id, int> cases[] = {
        {V4L2_STD_NTSC_M, 0},  {V4L2_STD_NTSC_M_JP, 0}, {V4L2_STD_PAL_BG, 1}, {V4L2_STD_PAL_I, 1},
        {V4L2_STD_PAL_M, 1},   {V4L2_STD_PAL_60, 1},    {V4L2_STD_SECAM_L, 2}, {V4L2_STD_SECAM_DK, 2},
        {0, 0},
    };
    // The standard prints in hex on failure, so its bits can be read.
    for (auto [standard, family] : cases) EXPECT_EQ(StandardFamily(standard), family) << std::hex << standard;
}

TEST(V4l2Mapping, TheDeviceChoiceIsAutoVirtualOrAPath) {
    using Kind = DeviceChoice::Kind;
    // Surrounding spaces are trimmed but case is not folded ("AUTO" fails), and, in these cases,
    // only paths starting at "/" are taken as paths.
    const std::pair<const char*, std::optional<Kind>> cases[] = {
        {"", Kind::Automatic},          {"auto", Kind::Automatic}, {" auto ", Kind::Automatic},
        {"virtual", Kind::Virtual},     {"/dev/video1", Kind::Path}, {"/dev/v4l/by-id/usb-x-video-index0", Kind::Path},
        {"video1", std::nullopt},       {"AUTO", std::nullopt},    {"dev/video0", std::nullopt},
    };
    for (auto [text, kind] : cases) {
        auto choice = ParseDeviceChoice(text);
        // The assert stops the loop on a mismatch, so `*kind` is only reached when both sides hold
        // a value.
        ASSERT_EQ(choice.has_value(), kind.has_value()) << text;
        if (choice) {
            EXPECT_EQ(choice->kind, *kind) << text;
        }
    }
    // The trimmed text becomes the path, without its spaces.
    EXPECT_EQ(ParseDeviceChoice(" /dev/video1 ")->path, "/dev/video1");
}

}  // namespace
}  // namespace kivo
