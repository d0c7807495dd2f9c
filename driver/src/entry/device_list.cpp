// SPDX-License-Identifier: MIT
#include "device_list.h"

#include "board_choice.h"
#include "frame/frame_path.h"
#include "v4l2/format_choice.h"
#include "v4l2/nodes.h"
#include "v4l2/v4l2_device.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

namespace kivo {
namespace {

// Returns the text after the last slash: "/dev/video0" gives "video0", and a name with no slash
// comes back whole.
std::string FileName(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ConvertsAny(const std::vector<std::uint32_t>& formats) {
    return std::any_of(formats.begin(), formats.end(), IsConvertible);
}

// Frames a second from an interval: whole where it is, else to two places.
std::string RateText(const v4l2_fract& interval) {
    // An interval is seconds per frame, so the rate is denominator / numerator: 1/30 gives "30",
    // and 1001/30000 gives "29.97".
    if (interval.denominator % interval.numerator == 0) return std::to_string(interval.denominator / interval.numerator);
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(interval.denominator) / interval.numerator);
    return text;
}

// A line a pixel format: its sizes in the order listed, each with its rates;
// formats offered at the very same sizes and rates share a line.
std::vector<std::string> OfferLines(const std::vector<FrameOffer>& offers) {
    // Formats keep the order first seen, and a later offer of the same format is joined with "; ".
    // MJPG at 640x480 with intervals 1/30 and 1/15, then at 1280x720 with 1/30, gives "640x480 at
    // 30, 15; 1280x720 at 30".
    std::vector<std::pair<std::string, std::string>> formats;  // names, and their sizes and rates
    for (const FrameOffer& offer : offers) {
        const std::string name = FourccName(offer.fourcc);
        auto format = std::find_if(formats.begin(), formats.end(), [&](const auto& f) { return f.first == name; });
        if (format == formats.end()) {
            formats.emplace_back(name, "");
            format = formats.end() - 1;
        } else {
            format->second += "; ";
        }
        format->second += std::to_string(offer.width) + "x" + std::to_string(offer.height);
        for (std::size_t i = 0; i < offer.intervals.size(); ++i)
            format->second.append(i == 0 ? " at " : ", ").append(RateText(offer.intervals[i]));
    }
    // Formats whose size-and-rate text is identical share one line, e.g. "YUYV, MJPG 640x480 at
    // 30".
    std::vector<std::pair<std::string, std::string>> lines;
    for (const auto& format : formats) {
        auto same =
            std::find_if(lines.begin(), lines.end(), [&](const auto& line) { return line.second == format.second; });
        if (same == lines.end())
            lines.push_back(format);
        else
            same->first.append(", ").append(format.first);
    }
    std::vector<std::string> texts;
    for (const auto& [names, sizes] : lines) texts.push_back(names + " " + sizes);
    return texts;
}

// The node listed, or nothing for a node that is no capture device (or gone).
std::optional<ListedDevice> Probe(DeviceCalls& calls, const std::string& node, bool detail) {
    // Formats are read only after a successful open. A node that opens but offers no convertible
    // format counts as -ENODEV and, like a missing node, is left out. Other errors, such as no
    // permission, still list the node with its reason and no offers.
    V4l2Device device(calls);
    int result = device.Open(node);
    const std::vector<std::uint32_t> formats = result == 0 ? device.Formats() : std::vector<std::uint32_t>{};
    if (result == 0 && !ConvertsAny(formats)) result = -ENODEV;
    if (result == -ENODEV || result == -ENOENT || result == -ENXIO) return std::nullopt;
    if (result != 0) return ListedDevice{node, FileName(node), WhyNotUsable(result), {}};
    // The device's card name is used, or the file name when the card name is empty.
    ListedDevice listed{node, device.Card().empty() ? FileName(node) : device.Card(), {}, {}};
    // Sizes and rates are gathered only when detail is asked for.
    if (detail) listed.offers = OfferLines(ListOffers(device, formats).offers);
    return listed;
}

// Splits after each '-' or '_' and keeps the separator at the end of its word: "usb-Cam_A" gives
// "usb-", "Cam_", "A". Joined back, the words give the text again.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        word += c;
        if (c == '-' || c == '_') {
            words.push_back(word);
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

// The words of `path` (its file name) left when those it shares at the start
// and at the end with every other are taken away.
std::string DistinguishingPart(const std::string& path, const std::vector<std::string>& others) {
    // head counts the words shared at the start and tail those shared at the end, bounded so the
    // two never overlap. first keeps the smallest head and last the furthest end, so the part
    // spans every word that differs from some other. For "usb-Cam-A-video" against
    // "usb-Cam-B-video", head is 2 and tail is 1, so the part is "A-", trimmed to "A". Identical
    // names give an empty part, and then the whole file name.
    const std::vector<std::string> words = Words(FileName(path));
    std::size_t first = words.size(), last = 0;
    for (const std::string& other : others) {
        const std::vector<std::string> theirs = Words(FileName(other));
        std::size_t head = 0;
        while (head < words.size() && head < theirs.size() && words[head] == theirs[head]) ++head;
        std::size_t tail = 0;
        while (tail < words.size() - head && tail < theirs.size() - head &&
               words[words.size() - 1 - tail] == theirs[theirs.size() - 1 - tail])
            ++tail;
        first = std::min(first, head);
        last = std::max(last, words.size() - tail);
    }
    std::string part;
    for (std::size_t i = first; i < last; ++i) part += words[i];
    while (!part.empty() && (part.back() == '-' || part.back() == '_')) part.pop_back();
    return part.empty() ? FileName(path) : part;
}

// Tabs and line breaks become spaces, so each record in the tab-separated list stays on one line.
std::string OneLine(std::string text) {
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return text;
}

}  // namespace

// Probes on the calling thread, in the order of `nodes`, with no time limit.
std::vector<ListedDevice> ProbeDevices(DeviceCalls& calls, const std::vector<std::string>& nodes, bool detail) {
    std::vector<ListedDevice> devices;
    for (const std::string& node : nodes)
        if (auto device = Probe(calls, node, detail)) devices.push_back(std::move(*device));
    NameApart(devices);
    return devices;
}

std::vector<ListedDevice> ListDevicesWithin(std::chrono::milliseconds wait, bool detail) {
    struct Shared {
        std::mutex lock;
        std::condition_variable done;
        std::vector<ListedDevice> devices;
        bool finished = false;
    };
    // The shared state is held by both threads, so it outlives this call when the prober is still
    // running after the wait. Devices it finds after that are never read.
    auto shared = std::make_shared<Shared>();
    // Detached: a node that never answers keeps only this thread.
    std::thread([shared, detail] {
        for (const std::string& node : CaptureNodes()) {
            std::optional<ListedDevice> device = Probe(KernelCalls(), node, detail);
            // The lock is taken only around the push, so the waiting side can copy results while a
            // probe blocks.
            std::lock_guard guard(shared->lock);
            if (device) shared->devices.push_back(std::move(*device));
        }
        std::lock_guard guard(shared->lock);
        shared->finished = true;
        shared->done.notify_all();
    }).detach();
    std::unique_lock guard(shared->lock);
    // Returns when the probing has finished or the wait runs out; the predicate covers spurious
    // wakeups.
    shared->done.wait_for(guard, wait, [&] { return shared->finished; });
    // Copied under the lock, since the thread may go on pushing after the wait ends.
    std::vector<ListedDevice> devices = shared->devices;
    guard.unlock();
    NameApart(devices);
    return devices;
}

void NameApart(std::vector<ListedDevice>& devices) {
    // The names are copied first, because the suffixes added in the loop would change the
    // comparisons for later devices. Only devices that share a name get a suffix, e.g. "Cam" twice
    // becomes "Cam (A)" and "Cam (B)".
    std::vector<std::string> names;
    for (const ListedDevice& device : devices) names.push_back(device.name);
    for (std::size_t i = 0; i < devices.size(); ++i) {
        std::vector<std::string> others;
        for (std::size_t j = 0; j < devices.size(); ++j)
            if (j != i && names[j] == names[i]) others.push_back(devices[j].path);
        if (!others.empty()) devices[i].name.append(" (").append(DistinguishingPart(devices[i].path, others)).append(")");
    }
}

// Writes one line per device, "path\tname\tproblem", where the problem is empty for a usable
// device. A tab-indented line follows for each offer.
std::string FormatDeviceList(const std::vector<ListedDevice>& devices) {
    std::string text;
    for (const ListedDevice& device : devices) {
        text += OneLine(device.path) + "\t" + OneLine(device.name) + "\t" + OneLine(device.problem) + "\n";
        for (const std::string& offer : device.offers) text.append("\t").append(OneLine(offer)).append("\n");
    }
    return text;
}

// Equal text, or the same file on disk, such as a by-id link and its /dev/videoN. An error from
// equivalent, such as a missing file, counts as different.
bool SameNode(const std::string& a, const std::string& b) {
    std::error_code error;
    return a == b || std::filesystem::equivalent(a, b, error);
}

}  // namespace kivo
