// SPDX-License-Identifier: MIT
// Webcam profiles: the shipped ones read as the gadget is made from them, and
// what the gadget cannot offer is refused, named, before any VM boots.
#include "profile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace uvcfeed {
namespace {

namespace fs = std::filesystem;

// DUVEZ_SOURCE_DIR comes from the build, so the shipped profiles are read from the source tree.
const fs::path kProfiles = fs::path(DUVEZ_SOURCE_DIR) / "tests/uvc/profiles";

TEST(WebcamProfile, TheShippedProfilesOfferWhatTheirNamesPromise) {
    const Profile webcam = ReadProfile((kProfiles / "webcam.profile").string());
    EXPECT_EQ(webcam.product, "Test Webcam C1");
    ASSERT_EQ(webcam.formats.size(), 2u);
    EXPECT_EQ(webcam.formats[0].coding, Coding::Yuyv) << "uncompressed first: the camera's first format";
    EXPECT_EQ(webcam.formats[0].frames[0].width, 640);
    EXPECT_EQ(webcam.formats[0].frames[0].intervals, std::vector<std::uint32_t>{333333});
    EXPECT_EQ(webcam.formats[1].coding, Coding::Mjpeg);
    EXPECT_EQ(webcam.formats[1].frames.size(), 2u);
    // 0x1f is bits 0 to 4, one per named control.
    EXPECT_EQ(ProcessingControls(webcam), 0x1fu) << "brightness, contrast, hue, saturation, sharpness";
    EXPECT_EQ(webcam.controls[0].min, -64);

    const Profile grabber = ReadProfile((kProfiles / "grabber.profile").string());
    ASSERT_EQ(grabber.formats.size(), 2u);
    EXPECT_EQ(grabber.formats[0].coding, Coding::Mjpeg);
    // 333333 and 166666 are 10000000 / 30 and / 60, truncated; the first listed is the default.
    EXPECT_EQ(grabber.formats[0].frames[0].intervals, (std::vector<std::uint32_t>{333333, 166666}))
        << "30 fps the default, 60 offered";
    // 2000000 is 10000000 / 5, a 5 fps rate.
    EXPECT_EQ(grabber.formats[1].frames[0].intervals, std::vector<std::uint32_t>{2000000});
    EXPECT_EQ(ProcessingControls(grabber), 0x3u);
}

// A profile text that must be refused and the part of the message it must produce.
struct BadProfile {
    const char* text;
    const char* named;  // what the error must say
};

// Each error must contain the file path directly followed by ":line: message", so the line number
// is checked too; the commented case shows comment lines are counted.
TEST(WebcamProfile, WhatTheGadgetCannotOfferIsRefusedWithItsLine) {
    const BadProfile cases[] = {
        {"format nv12 640x480 30\n", ":1: the format 'nv12' is not one the USB video gadget offers"},
        {"format yuyv 641x480 30\n", ":1: the size 641x480 has an odd width"},
        {"format yuyv 640x8 30\n", ":1: the height 8 is outside 16..4096"},
        {"format mjpeg 640x480 0\n", ":1: the frame rate 0 is outside 1..60"},
        {"format yuyv 640by480 30\n", ":1: the size '640by480' is not WIDTHxHEIGHT"},
        {"# a comment\nformat yuyv 1280x720 30\n", ":2: yuyv 1280x720 at 30 fps needs 55 MB/s"},
        {"format yuyv 640x480 30\nformat yuyv 640x480 15\n", ":2: yuyv 640x480 is named twice"},
        {"format yuyv 640x480 30\ncontrol zoom 0 10 0\n", ":2: the control 'zoom' is not one the feeder answers"},
        {"format yuyv 640x480 30\ncontrol brightness 64 -64 0\n", ":2: the control brightness needs least < greatest"},
        {"format yuyv 640x480 30\ncontrol contrast -1 10 0\n", ":2: the least value -1 is outside 0..65535"},
        {"format yuyv 640x480 30\nids 0x1d6b\n", ":2: ids takes a vendor and a product id"},
        {"format yuyv 640x480 30\nframerate 30\n", ":2: unknown line 'framerate'"},
        {"product A camera\n", ":1: the profile offers no format"},
    };
    // The process id keeps concurrent runs from sharing one file.
    const fs::path file = fs::temp_directory_path() / ("duvez-profile-" + std::to_string(::getpid()) + ".profile");
    for (const BadProfile& c : cases) {
        SCOPED_TRACE(c.text);
        { std::ofstream(file) << c.text; }
        try {
            ReadProfile(file.string());
            // Reaching here means the profile was accepted, which is a failure.
            ADD_FAILURE() << "taken";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(file.string() + c.named), std::string::npos) << error.what();
        }
    }
    // With the file removed, reading it must throw the cannot-read error.
    fs::remove(file);
    EXPECT_THROW(ReadProfile(file.string()), std::runtime_error) << "a missing file";
}

}  // namespace
}  // namespace uvcfeed
