// SPDX-License-Identifier: MIT
#include "format_choice.h"

#include "base/trace.h"
#include "frame/frame_path.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

namespace kivo {

// Works on a copy, so `format` keeps its old value unless SetFormat succeeds and every check
// passes. SetFormat may rewrite `taken` to what the device actually took.
int SetCheckedFormat(V4l2Device& device, const std::vector<std::uint32_t>& announced, DeviceFormat& format) {
    DeviceFormat taken = format;
    int result = device.SetFormat(taken);
    if (result != 0) return result;
    // A row length of 0 is replaced by the least row for that pixel format and width before
    // UsableFormat looks at it.
    if (taken.bytesPerLine == 0) taken.bytesPerLine = MinBytesPerLine(taken.fourcc, taken.width);
    // The device may answer with a different pixel format than the one asked. That answer must be
    // one it announced and one the checks accept, or the call fails with -EPROTO.
    if (std::find(announced.begin(), announced.end(), taken.fourcc) == announced.end() || !UsableFormat(taken))
        return -EPROTO;
    format = taken;
    return 0;
}

// Only announced formats are tried, in ConvertibleFormats order. Each try goes through
// SetCheckedFormat, so every try changes the device's current format.
int ChooseFormat(V4l2Device& device, const std::vector<std::uint32_t>& announced, int width, int height,
                 DeviceFormat& chosen) {
    width = std::clamp(width, 1, kMaxFrameSide);
    height = std::clamp(height, 1, kMaxFrameSide);
    // Starts at -EINVAL, so when no announced format is convertible the function returns -EINVAL
    // without calling the device.
    int result = -EINVAL;
    std::optional<DeviceFormat> other;  // the first format taken at another size
    for (std::uint32_t fourcc : ConvertibleFormats()) {
        if (std::find(announced.begin(), announced.end(), fourcc) == announced.end()) continue;
        DeviceFormat wanted{fourcc, width, height, 0};
        result = SetCheckedFormat(device, announced, wanted);
        // EBUSY and ENODEV end the search at once and are returned. Any other failure moves on to
        // the next format.
        if (result == -EBUSY || result == -ENODEV) return result;
        if (result != 0) continue;
        if (wanted.width == width && wanted.height == height) {
            chosen = wanted;
            return 0;
        }
        // Only the first format taken at a size other than the one asked is kept.
        if (!other) other = wanted;
    }
    // When no format was taken at all, the result is the error from the last format tried.
    if (!other) return result;
    // Later tries have since changed the device's format, so the kept one is set again. For
    // example, suppose the first format came back at 640x480 for 800x600 asked and the next one
    // failed: the first format is set again, and the device may again adjust it.
    result = SetCheckedFormat(device, announced, *other);
    if (result == 0) chosen = *other;
    return result;
}


// ---- the frame for the picture's sake ---------------------------------------

namespace {

// Lists end where the device says so; these bound a device that never does.
constexpr std::uint32_t kMaxSizes = 64;      // entries of a format's size list
// Caps how many entries are read from the interval list at one size. It bounds a device whose list
// never ends.
constexpr std::uint32_t kMaxIntervals = 32;  // entries of a size's interval list
// The largest size chosen by itself; a larger one only when asked for, or
// when the device has nothing as small.
constexpr int kLargestWidth = 1920, kLargestHeight = 1080;
// Full rate is reached at 25 frames a second: a faster rate is no reason
// for a smaller picture.
constexpr v4l2_fract kEnoughRate{1, 25};
// Sizes and rates tried within a range the device gives, besides its ends.
constexpr FrameSize kCommonSizes[] = {{1920, 1080}, {1600, 1200}, {1280, 1024}, {1280, 960}, {1280, 720},
                                      {1024, 768},  {1024, 576},  {960, 540},   {800, 600},  {768, 576},
                                      {720, 576},   {720, 480},   {640, 480},   {640, 360},  {352, 288},
                                      {320, 240},   {320, 180},   {176, 144},   {160, 120}};
// Rates in frames a second. Each is tried as the interval 1/rate when it lies strictly inside a
// continuous or stepwise interval range.
constexpr std::uint32_t kCommonRates[] = {60, 50, 30, 25, 24, 20, 15, 10, 5};

bool SaneSide(std::uint32_t side) { return side >= 1 && side <= static_cast<std::uint32_t>(kMaxFrameSide); }

// An interval is in seconds a frame, so its rate is denominator/numerator. The rate must be at
// most kFastestListedRate, and 64-bit math keeps numerator*1000 from overflowing. For example,
// 1/1000 passes and 1/1001 fails.
bool SaneInterval(const v4l2_fract& i) {
    return i.numerator != 0 && i.denominator != 0 &&
           std::uint64_t{i.denominator} <= std::uint64_t{i.numerator} * kFastestListedRate;
}

// Whether interval `a` gives more frames a second than `b`.
bool Faster(const v4l2_fract& a, const v4l2_fract& b) {
    // Cross-multiplies to compare denominator/numerator without division. For example, 1/30
    // against 1001/30000 gives 30*1001 = 30030 > 30000*1, so 1/30 is faster.
    return std::uint64_t{a.denominator} * b.numerator > std::uint64_t{b.denominator} * a.numerator;
}

// Equal as fractions, so 1/30 and 2/60 are the same rate.
bool SameRate(const v4l2_fract& a, const v4l2_fract& b) { return !Faster(a, b) && !Faster(b, a); }

// Frames a second as a double. It is only called on intervals that passed SaneInterval, whose
// numerator is not 0.
double Rate(const v4l2_fract& i) { return static_cast<double>(i.denominator) / i.numerator; }

// Reads at most kMaxIntervals entries for this size, as the device lists them.
std::vector<v4l2_fract> IntervalsAt(V4l2Device& device, std::uint32_t fourcc, int width, int height) {
    std::vector<v4l2_fract> intervals;
    for (const v4l2_frmivalenum& entry : device.FrameIntervals(fourcc, static_cast<std::uint32_t>(width),
                                                              static_cast<std::uint32_t>(height), kMaxIntervals)) {
        // An insane discrete interval is skipped, and reading goes on with the next entry.
        if (entry.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            if (SaneInterval(entry.discrete)) intervals.push_back(entry.discrete);
            continue;
        }
        // An entry of unknown type ends the list. Intervals read before it are kept.
        if (entry.type != V4L2_FRMIVAL_TYPE_CONTINUOUS && entry.type != V4L2_FRMIVAL_TYPE_STEPWISE) break;
        // The range's min interval is its fastest rate and its max interval its slowest.
        const v4l2_fract fastest = entry.stepwise.min, slowest = entry.stepwise.max;
        if (!SaneInterval(fastest) || !SaneInterval(slowest) || Faster(slowest, fastest)) break;
        intervals.push_back(fastest);
        // For a range of 1/60 to 1/5, the result is 1/60, then 50, 30, 25, 24, 20, 15 and 10 from
        // the common rates, then 1/5. The common 60 and 5 are skipped because they equal the ends.
        for (std::uint32_t rate : kCommonRates) {
            const v4l2_fract common{1, rate};
            if (Faster(fastest, common) && Faster(common, slowest)) intervals.push_back(common);
        }
        // A range whose two ends are the same rate adds that rate only once.
        if (!SameRate(fastest, slowest)) intervals.push_back(slowest);
    }
    return intervals;
}

// The sizes worth trying in a range: the common ones inside it, on its
// steps, and its own ends.
std::vector<FrameSize> SizesInRange(const v4l2_frmsize_stepwise& r, bool continuous) {
    // A continuous range is treated as a grid of step 1 in both directions.
    const std::uint32_t stepWidth = continuous ? 1 : r.step_width, stepHeight = continuous ? 1 : r.step_height;
    // An impossible range, or one with a zero step, yields no sizes.
    if (!SaneSide(r.min_width) || !SaneSide(r.min_height) || r.max_width < r.min_width ||
        r.max_height < r.min_height || stepWidth == 0 || stepHeight == 0)
        return {};
    // The maximum is clamped to kMaxFrameSide. SaneSide keeps the minimum within that same bound,
    // so maxWidth >= min_width and the subtractions below cannot wrap.
    const std::uint32_t side = static_cast<std::uint32_t>(kMaxFrameSide);
    const std::uint32_t maxWidth = std::min(r.max_width, side), maxHeight = std::min(r.max_height, side);
    // The bounds are checked first, so `width - r.min_width` is only reached when it cannot wrap.
    auto onGrid = [&](std::uint32_t width, std::uint32_t height) {
        return width >= r.min_width && width <= maxWidth && height >= r.min_height && height <= maxHeight &&
               (width - r.min_width) % stepWidth == 0 && (height - r.min_height) % stepHeight == 0;
    };
    std::vector<FrameSize> sizes;
    // Adds a size only if it is on the grid and not already listed.
    auto add = [&](std::uint32_t width, std::uint32_t height) {
        const FrameSize size{static_cast<int>(width), static_cast<int>(height)};
        if (onGrid(width, height) && std::find(sizes.begin(), sizes.end(), size) == sizes.end()) sizes.push_back(size);
    };
    // Common sizes come first, in their table order from largest down.
    for (const FrameSize& common : kCommonSizes)
        add(static_cast<std::uint32_t>(common.width), static_cast<std::uint32_t>(common.height));
    // The largest grid point not above the clamped maximum. For example, with min_width 160, step
    // 16 and a clamped maximum of 1000: 160 + 840/16*16 = 160 + 832 = 992.
    add(r.min_width + (maxWidth - r.min_width) / stepWidth * stepWidth,
        r.min_height + (maxHeight - r.min_height) / stepHeight * stepHeight);
    add(r.min_width, r.min_height);
    return sizes;
}

// A discrete size gives itself when both sides are sane. A range gives its chosen points. An
// unknown type gives nothing.
std::vector<FrameSize> SizesOfEntry(const v4l2_frmsizeenum& entry) {
    if (entry.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
        if (!SaneSide(entry.discrete.width) || !SaneSide(entry.discrete.height)) return {};
        return {{static_cast<int>(entry.discrete.width), static_cast<int>(entry.discrete.height)}};
    }
    if (entry.type == V4L2_FRMSIZE_TYPE_CONTINUOUS || entry.type == V4L2_FRMSIZE_TYPE_STEPWISE)
        return SizesInRange(entry.stepwise, entry.type == V4L2_FRMSIZE_TYPE_CONTINUOUS);
    return {};
}

}  // namespace

// Formats are visited in ConvertibleFormats order, skipping those not announced. `listed` counts
// every entry before its sizes are checked, so listed > 0 with no offers means every size was
// absurd.
DeviceOffers ListOffers(V4l2Device& device, const std::vector<std::uint32_t>& announced) {
    DeviceOffers listed;
    for (std::uint32_t fourcc : ConvertibleFormats()) {
        if (std::find(announced.begin(), announced.end(), fourcc) == announced.end()) continue;
        // Reads at most kMaxSizes entries per format.
        for (const v4l2_frmsizeenum& entry : device.FrameSizes(fourcc, kMaxSizes)) {
            ++listed.listed;
            for (const FrameSize& size : SizesOfEntry(entry)) {
                const bool twice = std::any_of(listed.offers.begin(), listed.offers.end(), [&](const FrameOffer& o) {
                    return o.fourcc == fourcc && o.width == size.width && o.height == size.height;
                });
                // The same size from two entries of one format is kept once. Its intervals are
                // queried only on first sight.
                if (!twice)
                    listed.offers.push_back(
                        {fourcc, size.width, size.height, IntervalsAt(device, fourcc, size.width, size.height)});
            }
        }
    }
    return listed;
}

// The fourcc's characters sit in its bytes from low to high, so V4L2_PIX_FMT_YUYV reads back as
// "YUYV". Spaces are dropped, and bytes outside printable ASCII become '?'.
std::string FourccName(std::uint32_t fourcc) {
    if (fourcc == V4L2_PIX_FMT_MJPEG) return "MJPEG";
    std::string name;
    for (int shift = 0; shift < 32; shift += 8) {
        const char c = static_cast<char>((fourcc >> shift) & 0xFF);
        if (c != ' ') name += c >= 33 && c < 127 ? c : '?';
    }
    return name;
}

namespace {

// A format's index in ConvertibleFormats, where a lower rank is preferred. A format not in that
// list ranks after all of them.
std::size_t Rank(std::uint32_t fourcc) {
    const auto& formats = ConvertibleFormats();
    return static_cast<std::size_t>(std::find(formats.begin(), formats.end(), fourcc) - formats.begin());
}

// 64-bit, so a product of two ints cannot overflow.
std::int64_t Area(int width, int height) { return std::int64_t{width} * height; }

bool Fits(const FrameOffer& o) { return o.width <= kLargestWidth && o.height <= kLargestHeight; }

// The comparator puts the faster interval last, so max_element yields the fastest. Among equal
// rates it yields the first one. An offer that names no intervals gives none.
std::optional<v4l2_fract> Fastest(const FrameOffer& o) {
    if (o.intervals.empty()) return std::nullopt;
    return *std::max_element(o.intervals.begin(), o.intervals.end(),
                             [](const v4l2_fract& a, const v4l2_fract& b) { return Faster(b, a); });
}

// The offered interval nearest `rate` frames a second; the faster of two as near.
std::optional<v4l2_fract> Nearest(const FrameOffer& o, int rate) {
    std::optional<v4l2_fract> nearest;
    // Distance is measured in frames a second. For example, with 25 wished, 1/30 is 5 off and 1/24
    // is 1 off, so 1/24 wins. Between 1/20 and 1/30, both 5 off, the faster 1/30 wins.
    for (const v4l2_fract& i : o.intervals) {
        if (!nearest) {
            nearest = i;
            continue;
        }
        const double off = std::abs(Rate(i) - rate), best = std::abs(Rate(*nearest) - rate);
        if (off < best || (off == best && Faster(i, *nearest))) nearest = i;
    }
    return nearest;
}

// "30", "29.97", "7.5": frames a second for the trace.
std::string RateText(const v4l2_fract& i) {
    // A whole rate prints exactly, as 1/30 gives "30". Otherwise it is rounded to two decimals, as
    // 1001/30000 gives "29.97".
    if (i.denominator % i.numerator == 0) return std::to_string(i.denominator / i.numerator);
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", Rate(i));
    return text;
}

std::string SizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

std::string OfferText(const FrameOffer& o) { return FourccName(o.fourcc) + " " + SizeText(o.width, o.height); }

// The sizes in reach: up to 1920x1080; when the device has none so small,
// its smallest.
std::vector<const FrameOffer*> InReach(const std::vector<FrameOffer>& offers) {
    // Returns pointers into `offers`, so that vector must outlive the result. `offers` must not be
    // empty, since the fallback dereferences its least element.
    std::vector<const FrameOffer*> reach;
    for (const FrameOffer& o : offers)
        if (Fits(o)) reach.push_back(&o);
    if (!reach.empty()) return reach;
    // When no offer fits in 1920x1080, every offer whose area equals the least area is in reach,
    // in any format.
    const auto least = std::min_element(offers.begin(), offers.end(), [](const FrameOffer& a, const FrameOffer& b) {
        return Area(a.width, a.height) < Area(b.width, b.height);
    });
    for (const FrameOffer& o : offers)
        if (Area(o.width, o.height) == Area(least->width, least->height)) reach.push_back(&o);
    return reach;
}

// The size offered nearest the one asked; the larger of two as near.
FrameSize NearestSize(const std::vector<FrameOffer>& offers, const FrameSize& asked) {
    const FrameOffer* nearest = nullptr;
    auto off = [&](const FrameOffer& o) {
        return std::abs(std::int64_t{o.width} - asked.width) + std::abs(std::int64_t{o.height} - asked.height);
    };
    for (const FrameOffer& o : offers)
        if (!nearest || off(o) < off(*nearest) ||
            (off(o) == off(*nearest) && Area(o.width, o.height) > Area(nearest->width, nearest->height)))
            nearest = &o;
    return {nearest->width, nearest->height};
}

// The largest size among `offers`; the wider of two as large.
FrameSize LargestSize(const std::vector<const FrameOffer*>& offers) {
    // `offers` must not be empty. Reaching never returns empty when given a non-empty reach.
    const FrameOffer* largest = offers.front();
    for (const FrameOffer* o : offers)
        if (Area(o->width, o->height) > Area(largest->width, largest->height) ||
            (Area(o->width, o->height) == Area(largest->width, largest->height) && o->width > largest->width))
            largest = o;
    return {largest->width, largest->height};
}

// Whether `interval` of format `fourcc` beats the best so far at one size:
// the rate wished for nearer, else the faster; at equal rates the better
// format (uncompressed first).
bool Beats(std::uint32_t fourcc, const std::optional<v4l2_fract>& interval, std::uint32_t bestFourcc,
           const std::optional<v4l2_fract>& best, const std::optional<int>& wished) {
    // An offer that names a rate beats one that names none.
    if (interval.has_value() != best.has_value()) return interval.has_value();
    // Two offers without rates, or at the same rate, are decided by format rank alone.
    if (!interval || SameRate(*interval, *best)) return Rank(fourcc) < Rank(bestFourcc);
    if (wished) {
        const double off = std::abs(Rate(*interval) - *wished), bestOff = std::abs(Rate(*best) - *wished);
        // With a rate wished, the nearer rate wins. At equal distance, the faster one wins below.
        if (off != bestOff) return off < bestOff;
    }
    return Faster(*interval, *best);
}

// The sizes in reach that reach the bar; when none reach a rate wished
// above all the device gives, those at its fastest; when it names no rates,
// all.
std::vector<const FrameOffer*> Reaching(const std::vector<const FrameOffer*>& reach,
                                        const std::optional<v4l2_fract>& bar,
                                        const std::optional<v4l2_fract>& fullRate) {
    std::vector<const FrameOffer*> reaching;
    for (const FrameOffer* o : reach) {
        const auto fastest = Fastest(*o);
        // With a bar, an offer reaches it when its fastest rate is at least the bar. Offers that
        // name no rate never reach a bar.
        if (!bar || (fastest && !Faster(*bar, *fastest))) reaching.push_back(o);
    }
    // This fallback only matters when a wished rate is above everything the device offers: the
    // sizes at the device's fastest rate are then kept.
    if (reaching.empty() && fullRate)
        for (const FrameOffer* o : reach)
            if (const auto fastest = Fastest(*o); fastest && SameRate(*fastest, *fullRate)) reaching.push_back(o);
    // Here a rate was wished but the device names none, so every size in reach stays.
    if (reaching.empty()) reaching = reach;
    return reaching;
}

// Why `chosen` (at `interval`) was chosen, and what was passed over: slower
// formats at its size, and the largest larger size, slower.
std::string Why(const std::vector<FrameOffer>& offers, const std::vector<const FrameOffer*>& reach,
                const FrameOffer& chosen, const std::optional<v4l2_fract>& interval, bool ratesNamed,
                const FrameWish& wish) {
    std::string why;
    // With an asked size, the note says so, and whether the nearest was taken instead.
    if (wish.size)
        why = "size=" + SizeText(wish.size->width, wish.size->height) + " asked" +
              (wish.size->width == chosen.width && wish.size->height == chosen.height ? ""
                                                                                      : ", not offered: the nearest");
    else if (!ratesNamed)
        why = "largest; the device names no frame rates";
    else if (wish.rate)
        why = "largest at the rate asked";
    else
        why = "largest at full rate " + (interval ? RateText(*interval) : std::string("unknown"));
    if (wish.rate)
        why += "; rate=" + std::to_string(*wish.rate) + " asked" +
               (interval && SameRate(*interval, v4l2_fract{1, static_cast<std::uint32_t>(*wish.rate)})
                    ? ""
                    : ", not offered: the nearest");
    // Notes the other formats at the chosen size whose fastest rate is slower than the chosen
    // interval.
    for (const FrameOffer& o : offers) {
        if (&o == &chosen || o.width != chosen.width || o.height != chosen.height) continue;
        const auto fastest = Fastest(o);
        if (fastest && interval && Faster(*interval, *fastest))
            why += "; " + OfferText(o) + " only at " + RateText(*fastest);
    }
    if (wish.size) return why;
    // Among sizes in reach larger than the chosen one and naming a rate: the largest, and at equal
    // area the one with the faster top rate. Its fastest rate is shown.
    const FrameOffer* larger = nullptr;  // in its fastest format
    for (const FrameOffer* o : reach) {
        const std::int64_t area = Area(o->width, o->height);
        if (area <= Area(chosen.width, chosen.height) || !Fastest(*o)) continue;
        if (!larger || area > Area(larger->width, larger->height) ||
            (area == Area(larger->width, larger->height) && Faster(*Fastest(*o), *Fastest(*larger))))
            larger = o;
    }
    if (larger) why += "; " + OfferText(*larger) + " only at " + RateText(*Fastest(*larger));
    return why;
}

}  // namespace

FrameChoice ChooseFrame(const std::vector<FrameOffer>& offers, const FrameWish& wish) {
    // Sizes in reach, and the fastest rate among them, decide the bar. The format at the chosen
    // size is then picked from all offers.
    const std::vector<const FrameOffer*> reach = InReach(offers);
    std::optional<v4l2_fract> fullRate;
    for (const FrameOffer* o : reach)
        if (auto fastest = Fastest(*o); fastest && (!fullRate || Faster(*fastest, *fullRate))) fullRate = fastest;
    // The bar is full rate, capped at 25 frames a second. For example, a device giving 15 at
    // 1920x1080 and 30 at 1280x720 has full rate 30, so the bar is 25. 1920x1080 falls short of it
    // and 1280x720 is chosen.
    std::optional<v4l2_fract> bar = fullRate && Faster(*fullRate, kEnoughRate) ? kEnoughRate : fullRate;
    // A wished rate replaces the bar entirely, even when it is slower than 25.
    if (wish.rate) bar = v4l2_fract{1, static_cast<std::uint32_t>(*wish.rate)};

    const FrameSize size = wish.size ? NearestSize(offers, *wish.size) : LargestSize(Reaching(reach, bar, fullRate));
    const FrameOffer* best = nullptr;
    std::optional<v4l2_fract> bestInterval;
    // The size came from `offers`, so at least one offer matches it and `best` is set.
    for (const FrameOffer& o : offers) {
        if (o.width != size.width || o.height != size.height) continue;
        // With a wished rate, each format is judged by its interval nearest that rate. Otherwise
        // it is judged by its fastest interval.
        const auto interval = wish.rate ? Nearest(o, *wish.rate) : Fastest(o);
        if (!best || Beats(o.fourcc, interval, best->fourcc, bestInterval, wish.rate)) {
            best = &o;
            bestInterval = interval;
        }
    }
    return {best->fourcc, best->width, best->height, bestInterval,
            Why(offers, reach, *best, bestInterval, fullRate.has_value(), wish)};
}

int ChooseForPicture(V4l2Device& device, const std::vector<std::uint32_t>& announced, const FrameWish& wish,
                     DeviceFormat& chosen) {
    const DeviceOffers listed = ListOffers(device, announced);
    // No size entry at all, not even an absurd one.
    if (listed.listed == 0) return kNothingListed;
    if (listed.offers.empty()) {
        TraceNote("format: every frame size the device lists is absurd (0, or over " + std::to_string(kMaxFrameSide) +
                  ")");
        return -ERANGE;
    }
    const FrameChoice choice = ChooseFrame(listed.offers, wish);
    DeviceFormat format{choice.fourcc, choice.width, choice.height, 0};
    // The device may adjust the chosen frame. `format` then holds what it took, which the trace
    // reports.
    int result = SetCheckedFormat(device, announced, format);
    if (result != 0) return result;
    std::string rate;
    if (choice.interval) {
        // A copy, because SetFrameInterval may rewrite it to the interval the device took.
        v4l2_fract taken = *choice.interval;
        result = device.SetFrameInterval(taken);
        // Only ENODEV fails the call. Any other interval failure keeps the format and is only
        // noted in the trace.
        if (result == -ENODEV) return result;
        rate = " at " + std::to_string(taken.denominator) + "/" + std::to_string(taken.numerator);
        if (result != 0)
            rate = " (its rate not set: " + std::string(std::strerror(-result)) + ")";
        else if (!SameRate(taken, *choice.interval))
            rate += " (" + RateText(*choice.interval) + " asked)";
    }
    // False when the device took another format or size than the one chosen. The trace then names
    // both.
    const bool asked = format.fourcc == choice.fourcc && format.width == choice.width && format.height == choice.height;
    TraceNote("format: " + FourccName(format.fourcc) + " " + SizeText(format.width, format.height) + rate + " (" +
              choice.why + (asked ? "" : "; the device took this for " + FourccName(choice.fourcc) + " " +
                                             SizeText(choice.width, choice.height)) +
              ")");
    chosen = format;
    return 0;
}

}  // namespace kivo
