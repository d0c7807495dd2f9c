// SPDX-License-Identifier: MIT
#include "profile.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace uvcfeed {
namespace {

// A control the profile may name: isSigned decides its allowed range in AddControl, signed or
// unsigned 16-bit.
struct KnownControl {
    const char* name;
    int bit;
    std::uint8_t selector;
    bool isSigned;
};

// The processing unit's controls uvcvideo maps to V4L2 ones, with their bit
// in bmControls and their selector.
constexpr KnownControl kKnownControls[] = {
    {"brightness", 0, 0x02, true}, {"contrast", 1, 0x03, false},  {"hue", 2, 0x06, true},
    {"saturation", 3, 0x07, false}, {"sharpness", 4, 0x08, false}, {"gamma", 5, 0x09, false},
    {"gain", 9, 0x04, false},
};

// Sides must lie in 16..4096 and frame rates in 1..60 per second.
constexpr int kMinSide = 16, kMaxSide = 4096, kMaxRate = 60;

// Reads a profile line by line; line_ counts every line read, blank or comment, so Fail can name
// "path:line: what".
class Reader {
public:
    explicit Reader(std::string path) : path_(std::move(path)) {}

    [[noreturn]] void Fail(const std::string& what) const {
        throw std::runtime_error(path_ + ":" + std::to_string(line_) + ": " + what);
    }

    // A "0x" prefix parses the rest in base 16, else base 10; the whole word must be consumed, so
    // "0x10" gives 16 while "12a", "0x" or "" fail, and then low..high is checked inclusively.
    long Number(const std::string& word, long low, long high, const char* what) const {
        const bool hex = word.rfind("0x", 0) == 0;
        const char* begin = word.data() + (hex ? 2 : 0);
        const char* end = word.data() + word.size();
        long value = 0;
        auto [stop, error] = std::from_chars(begin, end, value, hex ? 16 : 10);
        if (begin == end || error != std::errc() || stop != end)
            Fail(std::string(what) + " '" + word + "' is not a number");
        if (value < low || value > high)
            Fail(std::string(what) + " " + word + " is outside " + std::to_string(low) + ".." + std::to_string(high));
        return value;
    }

    // Text from '#' on is dropped and blank lines skipped; the first word is the key and the rest
    // its words, and a file with no format line fails only after all lines are read.
    Profile Read() {
        std::ifstream in(path_);
        if (!in) throw std::runtime_error(path_ + ": cannot read the profile");
        Profile profile;
        for (std::string text; std::getline(in, text);) {
            ++line_;
            std::istringstream words(text.substr(0, text.find('#')));
            std::string key;
            if (!(words >> key)) continue;
            std::vector<std::string> rest;
            for (std::string w; words >> w;) rest.push_back(w);
            Line(profile, key, rest);
        }
        if (profile.formats.empty()) Fail("the profile offers no format");
        return profile;
    }

private:
    // Joins words with single spaces, so "Test   Webcam" becomes "Test Webcam".
    static std::string Joined(const std::vector<std::string>& words) {
        std::string out;
        for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
        return out;
    }

    // product, maker and serial take the rest of the line, at most 60 characters, and a later line
    // replaces an earlier one; ids takes two numbers in 0..0xffff.
    void Line(Profile& profile, const std::string& key, const std::vector<std::string>& rest) {
        if (key == "product" || key == "maker" || key == "serial") {
            if (rest.empty()) Fail(key + " needs a value");
            std::string value = Joined(rest);
            if (value.size() > 60) Fail(key + " is longer than 60 characters");
            (key == "product" ? profile.product : key == "maker" ? profile.maker : profile.serial) = value;
        } else if (key == "ids") {
            if (rest.size() != 2) Fail("ids takes a vendor and a product id, as 0x1d6b 0x0104");
            profile.vendor = static_cast<std::uint16_t>(Number(rest[0], 0, 0xffff, "the vendor id"));
            profile.productId = static_cast<std::uint16_t>(Number(rest[1], 0, 0xffff, "the product id"));
        } else if (key == "format") {
            AddFormat(profile, rest);
        } else if (key == "control") {
            AddControl(profile, rest);
        } else {
            Fail("unknown line '" + key + "' (product, maker, serial, ids, format, control)");
        }
    }

    // Each rate becomes an interval in 100 ns units, truncated: 30 gives 333333 and 60 gives
    // 166666. YUYV needs MaxFrameBytes times the rate within kBusBytesPerSecond (24,560,000):
    // 1280x720 is 1,843,200 bytes, at 30 fps 55,296,000, refused as 55 MB/s. Motion JPEG is not
    // checked.
    void AddFormat(Profile& profile, const std::vector<std::string>& rest) {
        if (rest.size() < 3) Fail("format takes a coding, a size and frame rates, as: format yuyv 640x480 30 15");
        Coding coding = Coding::Yuyv;
        if (rest[0] == "mjpeg")
            coding = Coding::Mjpeg;
        else if (rest[0] != "yuyv")
            Fail("the format '" + rest[0] + "' is not one the USB video gadget offers (yuyv, mjpeg)");
        const auto x = rest[1].find('x');
        if (x == std::string::npos) Fail("the size '" + rest[1] + "' is not WIDTHxHEIGHT");
        Frame frame;
        frame.width = static_cast<int>(Number(rest[1].substr(0, x), kMinSide, kMaxSide, "the width"));
        frame.height = static_cast<int>(Number(rest[1].substr(x + 1), kMinSide, kMaxSide, "the height"));
        if (frame.width % 2) Fail("the size " + rest[1] + " has an odd width, which YUYV and JPEG's 4:2:2 cannot carry");
        for (std::size_t i = 2; i < rest.size(); ++i) {
            const long rate = Number(rest[i], 1, kMaxRate, "the frame rate");
            const std::uint32_t interval = static_cast<std::uint32_t>(10000000 / rate);
            const std::uint64_t bytes = static_cast<std::uint64_t>(MaxFrameBytes(frame)) * static_cast<std::uint64_t>(rate);
            if (coding == Coding::Yuyv && bytes > kBusBytesPerSecond)
                Fail("yuyv " + rest[1] + " at " + rest[i] + " fps needs " + std::to_string(bytes / 1000000) +
                     " MB/s, more than the " + std::to_string(kBusBytesPerSecond / 1000000) +
                     " MB/s the emulated USB bus carries");
            frame.intervals.push_back(interval);
        }
        // Frames are grouped under one format per coding, in the order codings first appear; the
        // same size twice under one coding fails even with different rates.
        auto format = std::find_if(profile.formats.begin(), profile.formats.end(),
                                   [&](const Format& f) { return f.coding == coding; });
        if (format == profile.formats.end()) format = profile.formats.insert(profile.formats.end(), Format{coding, {}});
        for (const Frame& f : format->frames)
            if (f.width == frame.width && f.height == frame.height) Fail(rest[0] + " " + rest[1] + " is named twice");
        format->frames.push_back(frame);
    }

    // Needs exactly four words; the name must be in kKnownControls and not yet used, the three
    // values within the control's 16-bit range, and least < default-inclusive bounds with least
    // strictly below greatest.
    void AddControl(Profile& profile, const std::vector<std::string>& rest) {
        if (rest.size() != 4) Fail("control takes a name, its least, greatest and default values, as: control brightness -64 64 0");
        auto known = std::find_if(std::begin(kKnownControls), std::end(kKnownControls),
                                  [&](const KnownControl& k) { return rest[0] == k.name; });
        if (known == std::end(kKnownControls))
            Fail("the control '" + rest[0] + "' is not one the feeder answers (brightness, contrast, hue, saturation, sharpness, gamma, gain)");
        for (const Control& c : profile.controls)
            if (c.name == rest[0]) Fail("the control " + rest[0] + " is named twice");
        const long low = known->isSigned ? -32768 : 0, high = known->isSigned ? 32767 : 65535;
        Control control{known->name, known->bit, known->selector, known->isSigned,
                        static_cast<std::int32_t>(Number(rest[1], low, high, "the least value")),
                        static_cast<std::int32_t>(Number(rest[2], low, high, "the greatest value")),
                        static_cast<std::int32_t>(Number(rest[3], low, high, "the default"))};
        if (control.min >= control.max || control.def < control.min || control.def > control.max)
            Fail("the control " + rest[0] + " needs least < greatest and its default between them");
        profile.controls.push_back(control);
    }

    std::string path_;
    int line_ = 0;
};

}  // namespace

Profile ReadProfile(const std::string& path) { return Reader(path).Read(); }

// Two bytes a pixel; at the largest side allowed, 4096x4096, this is 33,554,432 and fits in 32
// bits.
std::uint32_t MaxFrameBytes(const Frame& frame) {
    return static_cast<std::uint32_t>(frame.width) * static_cast<std::uint32_t>(frame.height) * 2;
}

// Sets each control's bit, so brightness (bit 0) and contrast (bit 1) give 0x3.
std::uint32_t ProcessingControls(const Profile& profile) {
    std::uint32_t bits = 0;
    for (const Control& c : profile.controls) bits |= 1u << c.bit;
    return bits;
}

// Any coding other than Yuyv is named "mjpeg".
const char* CodingName(Coding coding) { return coding == Coding::Yuyv ? "yuyv" : "mjpeg"; }

}  // namespace uvcfeed
