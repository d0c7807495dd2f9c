// SPDX-License-Identifier: MIT
// A USB webcam's description for the VM's test bed (scripts/in-vm --webcam):
// its names, the formats, sizes and frame rates it offers and its picture
// controls with their ranges. The gadget is made from it and the frame
// feeder answers the host by it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace uvcfeed {

enum class Coding { Yuyv, Mjpeg };

struct Frame {
    int width = 0;
    int height = 0;
    // Frame intervals in 100 ns units, the profile's order; the first is the default.
    std::vector<std::uint32_t> intervals;
};

struct Format {
    Coding coding = Coding::Yuyv;
    std::vector<Frame> frames;
};

struct Control {
    std::string name;
    int bit = 0;                // in the processing unit's bmControls
    std::uint8_t selector = 0;  // the processing unit's control selector
    bool isSigned = false;
    std::int32_t min = 0;
    std::int32_t max = 0;
    std::int32_t def = 0;
};

struct Profile {
    std::string product = "Webcam";
    std::string maker = "DUVEZ test bed";
    std::string serial;
    std::uint16_t vendor = 0x1d6b;
    std::uint16_t productId = 0x0104;
    std::vector<Format> formats;  // one per coding, in the order the profile first names them
    std::vector<Control> controls;
};

// Reads and checks a profile; throws std::runtime_error naming the file, the
// line and what the gadget cannot offer.
Profile ReadProfile(const std::string& path);

// The largest frame of a format at a size: a YUYV frame's size, and the
// same bound for a motion JPEG frame.
std::uint32_t MaxFrameBytes(const Frame& frame);

// The processing unit's bmControls for the profile's controls.
std::uint32_t ProcessingControls(const Profile& profile);

// What the emulated USB 2.0 bus carries in a second: 8000 isochronous
// packets of 3072 bytes, less each packet's 2-byte payload header.
constexpr std::uint64_t kBusBytesPerSecond = 8000ull * (3072 - 2);

const char* CodingName(Coding coding);

}  // namespace uvcfeed
