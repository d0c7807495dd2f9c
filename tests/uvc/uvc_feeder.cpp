// SPDX-License-Identifier: MIT
// The webcam side of the VM's USB webcam: it answers the USB video gadget's
// requests (probe and commit of a format, size and frame rate, the picture
// controls) from a profile, and streams the test picture at the committed
// rate while the host streams. On request it misbehaves as cameras do.
//
//   uvc-feeder --check PROFILE
//       checks the profile and prints the gadget's configuration, a line each:
//       "device VENDOR PRODUCT", "strings MAKER|PRODUCT|SERIAL",
//       "controls PROCESSING_BITS", "format CODING",
//       "frame WIDTH HEIGHT BYTES DEFAULT_INTERVAL INTERVAL..."
//   uvc-feeder PROFILE GADGET_NODE STREAMING_INTERFACE [CONTROL_FIFO]
//       feeds the gadget. Lines written to CONTROL_FIFO ask for faults:
//       "short N"       the next N frames cut short
//       "broken N"      the next N motion JPEG frames with corrupt data
//       "stall SECONDS" no frame for that long
//       "huffman on|off" motion JPEG frames with or without their Huffman tables
//
// It logs to standard error what it was asked and what it did.
#include "profile.h"
#include "test_picture.h"

#include <linux/usb/ch9.h>
#include <linux/usb/g_uvc.h>
#include <linux/usb/video.h>
#include <linux/videodev2.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <jpeglib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace uvcfeed {
namespace {

using Clock = std::chrono::steady_clock;

// Taken once at static initialisation, so each log line's time is the number of seconds since the
// program started.
const Clock::time_point kStart = Clock::now();

// Lets the compiler check each call's arguments against its printf-style format.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Every line goes to standard error with the elapsed seconds in brackets in front and a newline
// after. Main makes standard error line-buffered, so each line arrives whole. The tests find the
// feeder's last start by the "] feeding " that this prefix produces.
void Log(const char* format, ...) {
    const double seconds = std::chrono::duration<double>(Clock::now() - kStart).count();
    std::fprintf(stderr, "[%8.3f] ", seconds);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

// Reports errno's text, so it has to be called straight after the failing call, before anything
// else can change errno. The process then exits with status 1.
[[noreturn]] void Die(const char* what) {
    Log("%s: %s", what, std::strerror(errno));
    std::exit(1);
}

// Retries a call that a signal interrupted, so callers never see EINTR. Any other failure returns
// -1 with errno left as the ioctl set it.
int Xioctl(int fd, unsigned long request, void* arg) {
    int result;
    do result = ioctl(fd, request, arg);
    while (result < 0 && errno == EINTR);
    return result;
}

// The endpoint's largest packet (1024 bytes, three a microframe): a larger
// payload makes the host refuse the stream for bandwidth.
constexpr std::uint32_t kMaxPayload = 3072;
// The number of buffers asked of the gadget for each stream. VIDIOC_REQBUFS writes back the count
// the driver granted, and StartStream maps that many.
constexpr std::uint32_t kBuffers = 4;
// On libjpeg's 0..100 scale; Encode passes it with baseline tables forced.
constexpr int kJpegQuality = 85;

// The processing unit's entity, as the gadget numbers it.
constexpr std::uint8_t kProcessingUnit = 2;
// Request error codes a host reads after a stall.
constexpr std::uint8_t kErrorNone = 0x00, kErrorInvalidControl = 0x06, kErrorInvalidRequest = 0x07;

// Motion JPEG in 4:2:2 with the standard tables; with or without them in
// the frame. Each row of blocks is a restart interval of its own, which
// makes the rows independent: only the rows that changed since the last
// frame are encoded again (under emulation a whole 720p frame takes longer
// than a frame's time), the others come from the last frame.
class JpegEncoder {
public:
    // The error manager has to be attached before jpeg_create_compress. libjpeg's standard manager
    // prints the error and exits the process.
    JpegEncoder() {
        info_.err = jpeg_std_error(&errors_);
        jpeg_create_compress(&info_);
    }
    ~JpegEncoder() { jpeg_destroy_compress(&info_); }
    // info_ holds a pointer to errors_ inside this object, so a copy would point into another
    // object; copying is therefore disabled.
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;

    // The picture, of which the rows above `firstChanged` are as in the last
    // one encoded at this size; `firstChanged` 0 encodes it all anew.
    std::vector<std::uint8_t> Encode(const std::vector<std::uint8_t>& rgb, int width, int height, int firstChanged,
                                     bool huffman) {
        // When the size changes, or before any earlier frame exists, the kept segments do not fit,
        // so the whole picture is encoded.
        if (width != width_ || height != height_ || segments_.empty()) firstChanged = 0;
        // Rows are redone by whole restart intervals of 8 pixel rows. For example, firstChanged
        // 450 gives first 56, and encoding starts at row 448, so the interval holding row 450 is
        // encoded again.
        const int first = firstChanged / kRowsPerInterval;
        // Only the rows from there to the bottom are compressed, as a smaller JPEG whose own
        // header describes just those rows.
        std::vector<std::uint8_t> part = EncodeRows(rgb, width, height, first * kRowsPerInterval);
        std::vector<std::vector<std::uint8_t>> segments;
        std::size_t scan = Split(part, segments);
        // Only a whole-picture encode yields a header with the full height. The header of a
        // partial encode is discarded, and the kept one is reused.
        if (first == 0) {
            header_.assign(part.begin(), part.begin() + static_cast<long>(scan));
            segments_.clear();
        }
        // Keeps the first `first` intervals from earlier frames and appends the new ones after
        // them. With first 0, segments_ was just cleared, so every interval is new.
        segments_.resize(static_cast<std::size_t>(first));
        segments_.insert(segments_.end(), segments.begin(), segments.end());
        width_ = width;
        height_ = height;
        // The header is copied for each frame; dropping the DHT segments changes only what is
        // sent, not what is kept.
        std::vector<std::uint8_t> frame = huffman ? header_ : WithoutHuffmanTables(header_);
        for (std::size_t i = 0; i < segments_.size(); ++i) {
            // Restart markers are renumbered, because each partial encode starts its own markers
            // again at RST0. The marker before interval i is RST((i-1) mod 8): interval 1 follows
            // RST0, and interval 9 follows RST0 again, as decoders expect.
            if (i > 0) frame.insert(frame.end(), {0xFF, static_cast<std::uint8_t>(0xD0 + (i - 1) % 8)});
            frame.insert(frame.end(), segments_[i].begin(), segments_[i].end());
        }
        // The end-of-image marker, which Split dropped together with the last interval's end.
        frame.insert(frame.end(), {0xFF, 0xD9});
        return frame;
    }

private:
    // With luma sampled 2x1, an MCU is 16 pixels wide and 8 tall. restart_in_rows 1 puts a marker
    // after every MCU row, so one interval covers 8 pixel rows.
    static constexpr int kRowsPerInterval = 8;  // a row of 16 x 8 blocks in 4:2:2

    // Compresses rows top..height-1 of the RGB buffer as a picture of their own. libjpeg allocates
    // the output buffer, which is copied into a vector and freed here.
    std::vector<std::uint8_t> EncodeRows(const std::vector<std::uint8_t>& rgb, int width, int height, int top) {
        unsigned char* out = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&info_, &out, &size);
        info_.image_width = static_cast<JDIMENSION>(width);
        info_.image_height = static_cast<JDIMENSION>(height - top);
        info_.input_components = 3;
        info_.in_color_space = JCS_RGB;
        jpeg_set_defaults(&info_);
        jpeg_set_quality(&info_, kJpegQuality, TRUE);
        // Luma at 2x1 while the chroma components keep 1x1 gives 4:2:2 rather than
        // jpeg_set_defaults' 4:2:0.
        info_.comp_info[0].h_samp_factor = 2;
        info_.comp_info[0].v_samp_factor = 1;
        // The fast integer DCT, for speed.
        info_.dct_method = JDCT_IFAST;
        info_.restart_in_rows = 1;
        jpeg_start_compress(&info_, TRUE);
        while (info_.next_scanline < info_.image_height) {
            const std::size_t y = static_cast<std::size_t>(top) + info_.next_scanline;
            JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + y * static_cast<std::size_t>(width) * 3);
            jpeg_write_scanlines(&info_, &row, 1);
        }
        jpeg_finish_compress(&info_);
        std::vector<std::uint8_t> jpeg(out, out + size);
        // A buffer from jpeg_mem_dest is the caller's to free.
        std::free(out);
        return jpeg;
    }

    // The end of the header (past the start-of-scan segment), and the scan's
    // restart intervals without their markers.
    static std::size_t Split(const std::vector<std::uint8_t>& jpeg, std::vector<std::vector<std::uint8_t>>& segments) {
        // Skips SOI, then walks the marker segments by their big-endian 16-bit lengths. Each
        // length counts itself but not the marker bytes. The walk stops past SOS, where the
        // entropy-coded data begins.
        std::size_t at = 2;
        while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
            const std::uint8_t marker = jpeg[at + 1];
            at += 2 + (static_cast<std::size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3]);
            if (marker == 0xDA) break;
        }
        const std::size_t header = at;
        std::size_t begin = at;
        // In entropy-coded data, a data byte 0xFF is followed by a stuffed 0x00, so only FF D0..D7
        // and FF D9 mark a cut. Each cut saves the bytes before it and skips both marker bytes;
        // EOI ends the scan.
        for (; at + 1 < jpeg.size(); ++at) {
            if (jpeg[at] != 0xFF) continue;
            const std::uint8_t next = jpeg[at + 1];
            if ((next >= 0xD0 && next <= 0xD7) || next == 0xD9) {
                segments.emplace_back(jpeg.begin() + static_cast<long>(begin), jpeg.begin() + static_cast<long>(at));
                begin = at + 2;
                ++at;
                if (next == 0xD9) break;
            }
        }
        return header;
    }

    // The header less its DHT segments, as many webcams send it: decoders
    // then use the standard tables, which the encoder used.
    static std::vector<std::uint8_t> WithoutHuffmanTables(const std::vector<std::uint8_t>& header) {
        // Keeps SOI and copies every segment except DHT (0xC4), walking by the same length fields.
        // The header ends exactly at the end of SOS, which ends the loop.
        std::vector<std::uint8_t> out(header.begin(), header.begin() + 2);
        std::size_t at = 2;
        while (at + 4 <= header.size()) {
            const std::size_t end = at + 2 + (static_cast<std::size_t>(header[at + 2]) << 8 | header[at + 3]);
            if (header[at + 1] != 0xC4)
                out.insert(out.end(), header.begin() + static_cast<long>(at), header.begin() + static_cast<long>(end));
            at = end;
        }
        return out;
    }

    jpeg_compress_struct info_{};
    jpeg_error_mgr errors_{};
    // The size the kept header and segments are for; 0 before the first encode.
    int width_ = 0;
    int height_ = 0;
    // SOI through the end of SOS from the last whole-picture encode.
    std::vector<std::uint8_t> header_;
    // One entry per restart interval of the current picture, without markers, in top-to-bottom
    // order.
    std::vector<std::vector<std::uint8_t>> segments_;
};

// BT.601 with the video range, as a camera's YUYV has it.
void ToYuyvRows(const std::vector<std::uint8_t>& rgb, int width, int firstRow, int endRow, std::uint8_t* yuyv) {
    // Writes rows firstRow..endRow-1 at their own place in a whole-frame buffer, two pixels at a
    // time as Y0 U Y1 V. Each pixel gets its own luma, and the pair shares chroma taken from their
    // average.
    for (int y = firstRow; y < endRow; ++y) {
        const std::uint8_t* p = rgb.data() + static_cast<std::size_t>(y) * width * 3;
        std::uint8_t* out = yuyv + static_cast<std::size_t>(y) * width * 2;
        for (int x = 0; x < width; x += 2, p += 6, out += 4) {
            const int r = (p[0] + p[3]) / 2, g = (p[1] + p[4]) / 2, b = (p[2] + p[5]) / 2;
            // For white (255,255,255): 16 + (220*255+128)/256 = 16 + 219 = 235; U and V come out
            // at 128.
            out[0] = static_cast<std::uint8_t>(16 + (66 * p[0] + 129 * p[1] + 25 * p[2] + 128) / 256);
            out[2] = static_cast<std::uint8_t>(16 + (66 * p[3] + 129 * p[4] + 25 * p[5] + 128) / 256);
            out[1] = static_cast<std::uint8_t>(128 + (-38 * r - 74 * g + 112 * b + 128) / 256);
            out[3] = static_cast<std::uint8_t>(128 + (112 * r - 94 * g - 18 * b + 128) / 256);
        }
    }
}

// The gadget's camera. The probe and commit state and the control values answer the host's
// requests; the buffers, picture and encoder make the stream. Fault counters set by Command change
// what Render produces.
class Feeder {
public:
    // Controls start at their profile defaults. Probe and commit start as the first format and
    // size at their first interval, so a host that reads before it sets gets a valid answer.
    Feeder(Profile profile, int gadget, int control, int streamingInterface)
        : profile_(std::move(profile)), gadget_(gadget), control_(control), streamingInterface_(streamingInterface) {
        for (const Control& c : profile_.controls) values_.push_back(c.def);
        probe_ = Negotiated(1, 1, 0);
        commit_ = probe_;
    }

    // A single loop serves everything: gadget events (POLLPRI), buffers the gadget has finished
    // with (POLLOUT, watched only while streaming), and fault requests from the FIFO. The poll
    // timeout is the time until the next frame, so Produce runs when a frame is due. It does not
    // return.
    void Run() {
        Subscribe();
        Log("ready: %zu formats, %zu controls", profile_.formats.size(), profile_.controls.size());
        for (;;) {
            pollfd fds[2] = {{gadget_, static_cast<short>(POLLPRI | (streaming_ ? POLLOUT : 0)), 0},
                             {control_, POLLIN, 0}};
            // Without a FIFO (control_ is -1), only the gadget is polled.
            const int count = control_ >= 0 ? 2 : 1;
            if (poll(fds, count, WaitMs()) < 0 && errno != EINTR) Die("poll");
            if (fds[0].revents & POLLPRI) Events();
            if (streaming_ && (fds[0].revents & POLLOUT)) Reclaim();
            if (count == 2 && (fds[1].revents & POLLIN)) Commands();
            // Polling with no descriptors only sleeps for 10 ms, so a queue that reports nothing
            // but an error does not make the loop spin.
            if (fds[0].revents & (POLLERR | POLLHUP) && !(fds[0].revents & (POLLPRI | POLLOUT))) {
                // The queue has stopped under us (a disconnect): wait for the events that say so.
                poll(nullptr, 0, 10);
            }
            // Produce checks the time itself, so calling it on every pass, whatever woke the poll,
            // sends at most one frame, and only when one is due.
            if (streaming_) Produce();
        }
    }

private:
    // One mapped gadget buffer. It is queued while the gadget holds it; Reclaim clears the flag
    // when the buffer comes back.
    struct Buffer {
        std::uint8_t* data = nullptr;
        std::size_t length = 0;
        bool queued = false;
    };
    // What the data stage that follows a SET_CUR belongs to. The setup event carries no payload;
    // the UVC_EVENT_DATA after it does.
    enum class Pending { None, Probe, Commit, Control };

    void Subscribe() {
        for (std::uint32_t type : {UVC_EVENT_CONNECT, UVC_EVENT_DISCONNECT, UVC_EVENT_STREAMON, UVC_EVENT_STREAMOFF,
                                   UVC_EVENT_SETUP, UVC_EVENT_DATA}) {
            v4l2_event_subscription sub{};
            sub.type = type;
            if (Xioctl(gadget_, VIDIOC_SUBSCRIBE_EVENT, &sub) < 0) Die("subscribing to the gadget's events");
        }
    }

    // At most a second, so fault requests are read promptly. A frame due in 20 ms gives 20; an
    // overdue one gives 0. During a stall the wait runs to the stall's end instead.
    int WaitMs() const {
        if (!streaming_) return 1000;
        const auto due = std::max(nextFrame_, stallUntil_);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
        return static_cast<int>(std::clamp<long long>(ms, 0, 1000));
    }

    // ---- requests ----------------------------------------------------------

    void Events() {
        // Drains every queued event. Because the gadget is non-blocking, an empty queue fails with
        // ENOENT or EAGAIN, which ends the loop.
        for (;;) {
            v4l2_event event{};
            if (Xioctl(gadget_, VIDIOC_DQEVENT, &event) < 0) {
                if (errno == ENOENT || errno == EAGAIN) return;
                Die("reading the gadget's events");
            }
            // A UVC event's payload lies in the V4L2 event's data bytes.
            auto* uvc = reinterpret_cast<uvc_event*>(&event.u.data);
            switch (event.type) {
                case UVC_EVENT_CONNECT: Log("connected"); break;
                case UVC_EVENT_DISCONNECT:
                    Log("disconnected");
                    StopStream();
                    break;
                // Streams whatever the last commit settled.
                case UVC_EVENT_STREAMON: StartStream(); break;
                case UVC_EVENT_STREAMOFF:
                    Log("stream off");
                    StopStream();
                    break;
                case UVC_EVENT_SETUP: Setup(uvc->req); break;
                case UVC_EVENT_DATA: Data(uvc->data); break;
                default: break;
            }
        }
    }

    // A failed answer is only logged, so one lost request does not end the feeder.
    void Respond(const uvc_request_data& response) {
        if (Xioctl(gadget_, UVCIOC_SEND_RESPONSE, const_cast<uvc_request_data*>(&response)) < 0)
            Log("answering a request failed: %s", std::strerror(errno));
    }

    // A negative length makes the gadget stall the request instead of sending data. errorCode_
    // tells the host why when it then reads the error code control.
    void Stall(std::uint8_t error) {
        errorCode_ = error;
        uvc_request_data response{};
        response.length = -EL2HLT;
        Respond(response);
    }

    // Sends at most wLength bytes of the value. For example, the 34-byte streaming control sent to
    // a host asking for 26 bytes sends 26. Every answer clears the error code.
    template <typename T>
    void Answer(const T& value, std::size_t length) {
        uvc_request_data response{};
        response.length = static_cast<std::int32_t>(std::min(length, sizeof value));
        std::memcpy(response.data, &value, static_cast<std::size_t>(response.length));
        errorCode_ = kErrorNone;
        Respond(response);
    }

    // wIndex's low byte names the interface and its high byte the entity; the control selector is
    // wValue's high byte. Streaming-interface requests are checked first, then the error code
    // control (entity 0), then the processing unit; anything else stalls.
    void Setup(const usb_ctrlrequest& request) {
        const auto interface = static_cast<std::uint8_t>(request.wIndex & 0xff);
        const auto entity = static_cast<std::uint8_t>(request.wIndex >> 8);
        const auto selector = static_cast<std::uint8_t>(request.wValue >> 8);
        // A new setup cancels any data stage still expected, so data left over from an earlier
        // setup is ignored.
        pending_ = Pending::None;
        if ((request.bRequestType & USB_TYPE_MASK) != USB_TYPE_CLASS) return Stall(kErrorInvalidRequest);
        if (interface == streamingInterface_) return StreamingRequest(request, selector);
        // Answering clears errorCode_, so reading it a second time reports no error.
        if (entity == 0 && selector == UVC_VC_REQUEST_ERROR_CODE_CONTROL && request.bRequest == UVC_GET_CUR) {
            const std::uint8_t code = errorCode_;
            return Answer(code, request.wLength);
        }
        if (entity == kProcessingUnit) return ControlRequest(request, selector);
        Log("stalled request 0x%02x for entity %u selector %u", request.bRequest, entity, selector);
        Stall(kErrorInvalidControl);
    }

    // SET_CUR only acknowledges the setup; the values arrive in the data event and are settled in
    // Data. GET_MAX returns the current probe, and MIN and DEF return the probe's format and size
    // at their first interval.
    void StreamingRequest(const usb_ctrlrequest& request, std::uint8_t selector) {
        if (selector != UVC_VS_PROBE_CONTROL && selector != UVC_VS_COMMIT_CONTROL) return Stall(kErrorInvalidControl);
        const bool probe = selector == UVC_VS_PROBE_CONTROL;
        switch (request.bRequest) {
            case UVC_SET_CUR: {
                pending_ = probe ? Pending::Probe : Pending::Commit;
                uvc_request_data response{};
                // Acknowledging with the host's length lets the gadget accept that many bytes of
                // data.
                response.length = request.wLength;
                errorCode_ = kErrorNone;
                return Respond(response);
            }
            case UVC_GET_CUR: return Answer(probe ? probe_ : commit_, request.wLength);
            case UVC_GET_MIN:
            case UVC_GET_DEF: return Answer(Negotiated(probe_.bFormatIndex, probe_.bFrameIndex, 0), request.wLength);
            case UVC_GET_MAX: return Answer(probe_, request.wLength);
            case UVC_GET_RES: return Answer(uvc_streaming_control{}, request.wLength);
            case UVC_GET_LEN: return Answer(static_cast<std::uint16_t>(sizeof(uvc_streaming_control)), request.wLength);
            case UVC_GET_INFO: return Answer(static_cast<std::uint8_t>(0x03), request.wLength);
            default: return Stall(kErrorInvalidRequest);
        }
    }

    // Looks up a processing-unit control by selector in the profile. Values travel as 16-bit
    // words, so a minimum of -64 is sent as 0xFFC0.
    void ControlRequest(const usb_ctrlrequest& request, std::uint8_t selector) {
        auto found = std::find_if(profile_.controls.begin(), profile_.controls.end(),
                                  [&](const Control& c) { return c.selector == selector; });
        if (found == profile_.controls.end()) return Stall(kErrorInvalidControl);
        const std::size_t index = static_cast<std::size_t>(found - profile_.controls.begin());
        const Control& c = *found;
        auto word = [&](std::int32_t v) { return static_cast<std::uint16_t>(v); };
        switch (request.bRequest) {
            case UVC_SET_CUR: {
                pending_ = Pending::Control;
                pendingControl_ = index;
                uvc_request_data response{};
                response.length = request.wLength;
                errorCode_ = kErrorNone;
                return Respond(response);
            }
            case UVC_GET_CUR: return Answer(word(values_[index]), request.wLength);
            case UVC_GET_MIN: return Answer(word(c.min), request.wLength);
            case UVC_GET_MAX: return Answer(word(c.max), request.wLength);
            case UVC_GET_DEF: return Answer(word(c.def), request.wLength);
            case UVC_GET_RES: return Answer(word(1), request.wLength);
            case UVC_GET_LEN: return Answer(static_cast<std::uint16_t>(2), request.wLength);
            case UVC_GET_INFO: return Answer(static_cast<std::uint8_t>(0x03), request.wLength);
            default: return Stall(kErrorInvalidRequest);
        }
    }

    // Pairs this payload with the setup before it. pending_ is cleared whatever arrives, so one
    // data stage settles at most one request.
    void Data(const uvc_request_data& data) {
        const Pending pending = std::exchange(pending_, Pending::None);
        if (pending == Pending::Control) {
            // Data too short for a value changes nothing.
            if (data.length < 2) return;
            const Control& c = profile_.controls[pendingControl_];
            // The value is little-endian, low byte first.
            const std::uint16_t raw = static_cast<std::uint16_t>(data.data[0] | data.data[1] << 8);
            // A signed control reads the word as two's complement. Out-of-range values are clamped
            // rather than refused: 256 for a 0..100 control becomes 100, and the log shows 100.
            const std::int32_t value = c.isSigned ? static_cast<std::int16_t>(raw) : raw;
            values_[pendingControl_] = std::clamp(value, c.min, c.max);
            Log("%s set to %d", c.name.c_str(), values_[pendingControl_]);
            return;
        }
        if (pending != Pending::Probe && pending != Pending::Commit) return;
        uvc_streaming_control asked{};
        // Copies at most the struct's size and never a negative length; a shorter request leaves
        // the rest of the fields zero.
        std::memcpy(&asked, data.data, std::min<std::size_t>(sizeof asked, static_cast<std::size_t>(std::max(data.length, 0))));
        // Whatever the host asked is replaced by what the profile offers, and the host reads that
        // back with GET_CUR.
        const uvc_streaming_control answer = Negotiated(asked.bFormatIndex, asked.bFrameIndex, asked.dwFrameInterval);
        if (pending == Pending::Probe) {
            probe_ = answer;
        } else {
            commit_ = answer;
            // The indices are valid here because Negotiated clamped them.
            const Format& format = profile_.formats[commit_.bFormatIndex - 1];
            const Frame& frame = format.frames[commit_.bFrameIndex - 1];
            Log("committed %s %dx%d, interval %u", CodingName(format.coding), frame.width, frame.height,
                commit_.dwFrameInterval);
        }
    }

    // What the camera offers for the host's wish: its format and size when
    // they exist (else the first), at the offered interval nearest the one asked.
    uvc_streaming_control Negotiated(unsigned formatIndex, unsigned frameIndex, std::uint32_t interval) const {
        // Indices are 1-based and clamped to the profile, so 0 picks the first entry and a value
        // too large picks the last.
        formatIndex = std::clamp<unsigned>(formatIndex, 1, static_cast<unsigned>(profile_.formats.size()));
        const Format& format = profile_.formats[formatIndex - 1];
        frameIndex = std::clamp<unsigned>(frameIndex, 1, static_cast<unsigned>(format.frames.size()));
        const Frame& frame = format.frames[frameIndex - 1];
        // Intervals are in 100 ns units, and the nearest one wins, with ties keeping the earlier.
        // With 333333 and 666666 on offer, a wish of 400000 gives 333333; 0 means no wish and
        // gives the first.
        std::uint32_t chosen = frame.intervals.front();
        if (interval != 0)
            for (std::uint32_t offered : frame.intervals)
                if (std::llabs(static_cast<long long>(offered) - interval) <
                    std::llabs(static_cast<long long>(chosen) - interval))
                    chosen = offered;
        uvc_streaming_control control{};
        control.bmHint = 1;
        control.bFormatIndex = static_cast<std::uint8_t>(formatIndex);
        control.bFrameIndex = static_cast<std::uint8_t>(frameIndex);
        control.dwFrameInterval = chosen;
        control.dwMaxVideoFrameSize = MaxFrameBytes(frame);
        // Each transfer is capped at kMaxPayload, the figure the host budgets bandwidth from.
        control.dwMaxPayloadTransferSize = kMaxPayload;
        control.dwClockFrequency = 48000000;
        control.bmFramingInfo = 3;
        control.bPreferedVersion = 1;
        control.bMinVersion = 1;
        control.bMaxVersion = 1;
        return control;
    }

    // ---- the stream --------------------------------------------------------

    void StartStream() {
        // Stops any earlier stream first, so a repeated stream-on remaps the buffers. The
        // committed format then fixes coding, size and pace. The gadget receives the format with
        // the largest frame's byte count as sizeimage; buffers are requested and mapped, and the
        // stream starts.
        StopStream();
        const Format& format = profile_.formats[commit_.bFormatIndex - 1];
        const Frame& frame = format.frames[commit_.bFrameIndex - 1];
        coding_ = format.coding;
        width_ = frame.width;
        height_ = frame.height;
        // 100 ns units to microseconds: 333333 becomes 33333 us, about 30 frames a second.
        interval_ = std::chrono::microseconds(commit_.dwFrameInterval / 10);
        v4l2_format fmt{};
        fmt.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
        fmt.fmt.pix.width = static_cast<std::uint32_t>(width_);
        fmt.fmt.pix.height = static_cast<std::uint32_t>(height_);
        fmt.fmt.pix.pixelformat = coding_ == Coding::Yuyv ? V4L2_PIX_FMT_YUYV : V4L2_PIX_FMT_MJPEG;
        fmt.fmt.pix.field = V4L2_FIELD_NONE;
        fmt.fmt.pix.sizeimage = MaxFrameBytes(frame);
        if (Xioctl(gadget_, VIDIOC_S_FMT, &fmt) < 0) Die("setting the gadget's format");
        v4l2_requestbuffers request{};
        request.count = kBuffers;
        request.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
        request.memory = V4L2_MEMORY_MMAP;
        if (Xioctl(gadget_, VIDIOC_REQBUFS, &request) < 0) Die("asking for the gadget's buffers");
        buffers_.resize(request.count);
        for (std::uint32_t i = 0; i < request.count; ++i) {
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
            buffer.memory = V4L2_MEMORY_MMAP;
            buffer.index = i;
            if (Xioctl(gadget_, VIDIOC_QUERYBUF, &buffer) < 0) Die("looking up a gadget buffer");
            void* data = mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, gadget_, buffer.m.offset);
            if (data == MAP_FAILED) Die("mapping a gadget buffer");
            buffers_[i] = {static_cast<std::uint8_t*>(data), buffer.length, false};
        }
        // The pictures are drawn anew at the new size: with rgb_ empty, DrawPicture draws the bars
        // again, and the YUYV conversion starts from the whole frame.
        rgb_.clear();
        faultyRgb_.clear();
        yuyvDrawn_ = false;
        yuyv_.assign(static_cast<std::size_t>(width_) * height_ * 2, 0);
        int type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
        if (Xioctl(gadget_, VIDIOC_STREAMON, &type) < 0) Die("starting the gadget's stream");
        streaming_ = true;
        // The first frame is due at once.
        nextFrame_ = Clock::now();
        Log("stream on: %s %dx%d every %lld us, %zu buffers", CodingName(coding_), width_, height_,
            static_cast<long long>(interval_.count()), buffers_.size());
    }

    // Returns at once when no buffers are mapped, so a stream-off followed by a disconnect stops
    // only once. REQBUFS with count 0 frees the gadget's buffers after they are unmapped.
    void StopStream() {
        if (buffers_.empty()) return;
        int type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
        Xioctl(gadget_, VIDIOC_STREAMOFF, &type);
        for (Buffer& b : buffers_) munmap(b.data, b.length);
        buffers_.clear();
        v4l2_requestbuffers request{};
        request.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
        request.memory = V4L2_MEMORY_MMAP;
        Xioctl(gadget_, VIDIOC_REQBUFS, &request);
        streaming_ = false;
        Log("stream stopped after %u frames", sent_);
    }

    // Takes back every buffer the gadget has finished with until DQBUF fails, marking each one
    // free for Produce.
    void Reclaim() {
        for (;;) {
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
            buffer.memory = V4L2_MEMORY_MMAP;
            if (Xioctl(gadget_, VIDIOC_DQBUF, &buffer) < 0) return;
            if (buffer.index < buffers_.size()) buffers_[buffer.index].queued = false;
        }
    }

    // Sends at most one frame per call. The due time, a stall and a free buffer all gate it; with
    // every buffer queued, the frame waits for the next POLLOUT.
    void Produce() {
        const auto now = Clock::now();
        if (now < nextFrame_) return;
        if (now < stallUntil_) return;
        if (stalled_) {
            stalled_ = false;
            Log("stall over");
        }
        auto free = std::find_if(buffers_.begin(), buffers_.end(), [](const Buffer& b) { return !b.queued; });
        if (free == buffers_.end()) return;
        const std::size_t used = Render(*free);
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = static_cast<std::uint32_t>(free - buffers_.begin());
        buffer.bytesused = static_cast<std::uint32_t>(used);
        if (Xioctl(gadget_, VIDIOC_QBUF, &buffer) < 0) {
            // The host stopped streaming; its stream-off event follows.
            Log("the gadget took no more frames: %s", std::strerror(errno));
            StopStream();
            return;
        }
        free->queued = true;
        ++sent_;
        // A frame late by more than an interval does not bring a burst after it.
        nextFrame_ = std::max(nextFrame_ + interval_, now);
    }

    // The next picture into a buffer, as the faults asked; its length. A
    // faulty frame (cut short or broken) holds the all-red picture, so that a
    // window that ever shows red took a frame it should have dropped.
    std::size_t Render(Buffer& buffer) {
        // Broken frames apply to motion JPEG only; in YUYV a pending broken count just waits. The
        // counter advances only on good frames, so good frames show consecutive numbers.
        const bool broken = broken_ > 0 && coding_ == Coding::Mjpeg;
        const bool faulty = short_ > 0 || broken;
        // The all-red picture is built once per stream (StartStream clears it); resize leaves
        // green and blue at zero.
        if (faulty && faultyRgb_.empty()) {
            faultyRgb_.resize(static_cast<std::size_t>(width_) * height_ * 3);
            for (std::size_t i = 0; i < faultyRgb_.size(); i += 3) faultyRgb_[i] = 0xFF;
            faultyYuyv_.resize(yuyv_.size());
            ToYuyvRows(faultyRgb_, width_, 0, height_, faultyYuyv_.data());
        }
        if (!faulty) DrawPicture(counter_++, width_, height_, rgb_);
        std::size_t used = 0;
        if (coding_ == Coding::Yuyv) {
            if (!faulty) {
                // After the first frame, only the rows from the bars' bottom down are converted.
                // The bars never change, and yuyv_ keeps them.
                ToYuyvRows(rgb_, width_, yuyvDrawn_ ? LayoutOf(height_).barsBottom : 0, height_, yuyv_.data());
                yuyvDrawn_ = true;
            }
            const std::vector<std::uint8_t>& frame = faulty ? faultyYuyv_ : yuyv_;
            used = std::min(frame.size(), buffer.length);
            std::memcpy(buffer.data, frame.data(), used);
        } else {
            // A faulty picture is encoded whole, and the next good one again.
            const int changed = faulty || lastFaulty_ ? 0 : LayoutOf(height_).barsBottom;
            std::vector<std::uint8_t> jpeg =
                encoder_.Encode(faulty ? faultyRgb_ : rgb_, width_, height_, changed, huffman_);
            // A frame longer than the buffer is cut to the buffer's length.
            used = std::min(jpeg.size(), buffer.length);
            std::memcpy(buffer.data, jpeg.data(), used);
        }
        if (broken) {
            // APP5 markers in the middle of the scan: the entropy data stops
            // there, as when bits are lost on the cable.
            const std::size_t at = used * 2 / 3;
            for (std::size_t i = at; i + 1 < std::min(used, at + 64); i += 2) {
                buffer.data[i] = 0xFF;
                buffer.data[i + 1] = 0xE5;
            }
            // The tests wait for this line before checking the window.
            if (--broken_ == 0) Log("sent the broken frames");
        }
        // Lets the next good frame know that the encoder holds red rows.
        lastFaulty_ = faulty;
        // A short frame is queued with half its bytes; a frame can be both broken and short.
        if (short_ > 0) {
            used /= 2;
            if (--short_ == 0) Log("sent the short frames");
        }
        return used;
    }

    // ---- faults ------------------------------------------------------------

    void Commands() {
        // Runs each newline-separated line from a single read of at most 255 bytes; strtok skips
        // empty lines.
        char text[256];
        const ssize_t n = read(control_, text, sizeof text - 1);
        if (n <= 0) return;
        text[n] = 0;
        for (char* line = std::strtok(text, "\n"); line; line = std::strtok(nullptr, "\n")) Command(line);
    }

    // Each request replaces the last one of its kind. A count or time of 0 or less is reported as
    // an unknown request. A stall counts from the moment it is asked, and Produce logs its end.
    void Command(const char* line) {
        long number = 0;
        char onOff[8] = {};
        if (std::sscanf(line, "short %ld", &number) == 1 && number > 0) {
            short_ = static_cast<int>(number);
            Log("asked: %ld frames cut short", number);
        } else if (std::sscanf(line, "broken %ld", &number) == 1 && number > 0) {
            broken_ = static_cast<int>(number);
            Log("asked: %ld broken motion JPEG frames", number);
        } else if (std::sscanf(line, "stall %ld", &number) == 1 && number > 0) {
            stallUntil_ = Clock::now() + std::chrono::seconds(number);
            stalled_ = true;
            Log("asked: a stall of %ld s", number);
        } else if (std::sscanf(line, "huffman %7s", onOff) == 1 && (!std::strcmp(onOff, "on") || !std::strcmp(onOff, "off"))) {
            huffman_ = !std::strcmp(onOff, "on");
            Log("asked: motion JPEG %s Huffman tables", huffman_ ? "with" : "without");
        } else {
            Log("unknown request '%s' (short N, broken N, stall SECONDS, huffman on|off)", line);
        }
    }

    Profile profile_;
    int gadget_;
    int control_;
    int streamingInterface_;
    // The current value of each profile control, in the order of profile_.controls.
    std::vector<std::int32_t> values_;
    uvc_streaming_control probe_{};
    uvc_streaming_control commit_{};
    Pending pending_ = Pending::None;
    std::size_t pendingControl_ = 0;
    // What the host reads from the error code control: set by each stall, cleared by each answer.
    std::uint8_t errorCode_ = kErrorNone;

    bool streaming_ = false;
    std::vector<Buffer> buffers_;
    Coding coding_ = Coding::Yuyv;
    int width_ = 0;
    int height_ = 0;
    std::chrono::microseconds interval_{33333};
    Clock::time_point nextFrame_{};
    // The number DrawPicture shows; it rises only with good frames.
    std::uint32_t counter_ = 0;
    // Frames queued since the program started, logged at each stop and never reset.
    std::uint32_t sent_ = 0;
    std::vector<std::uint8_t> rgb_;
    std::vector<std::uint8_t> yuyv_;
    // Whether yuyv_ already holds the bars for this stream.
    bool yuyvDrawn_ = false;
    std::vector<std::uint8_t> faultyRgb_;
    std::vector<std::uint8_t> faultyYuyv_;
    bool lastFaulty_ = false;
    JpegEncoder encoder_;

    int short_ = 0;
    int broken_ = 0;
    bool huffman_ = true;
    bool stalled_ = false;
    // The default, a time in the past, means no stall.
    Clock::time_point stallUntil_{};
};

// The configuration scripts/vm/webcam makes the gadget from.
void Describe(const Profile& profile) {
    // One line per item, in the format the header describes. The default interval printed is each
    // frame's first one, which Negotiated also takes when a host asks for none.
    std::printf("device 0x%04x 0x%04x\n", profile.vendor, profile.productId);
    std::printf("strings %s|%s|%s\n", profile.maker.c_str(), profile.product.c_str(), profile.serial.c_str());
    std::printf("controls 0x%x\n", ProcessingControls(profile));
    for (const Format& format : profile.formats) {
        std::printf("format %s\n", CodingName(format.coding));
        for (const Frame& frame : format.frames) {
            std::printf("frame %d %d %u %u", frame.width, frame.height, MaxFrameBytes(frame), frame.intervals.front());
            for (std::uint32_t interval : frame.intervals) std::printf(" %u", interval);
            std::printf("\n");
        }
    }
}

// With --check, it only reads and describes the profile. Otherwise it opens the gadget
// non-blocking, as the event drain and Reclaim need, plus the optional FIFO, and runs the feeder.
int Main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--check") {
        Describe(ReadProfile(argv[2]));
        return 0;
    }
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: uvc-feeder --check PROFILE\n"
                             "       uvc-feeder PROFILE GADGET_NODE STREAMING_INTERFACE [CONTROL_FIFO]\n");
        return 2;
    }
    // Line buffering keeps each Log line whole in the test's log.
    setvbuf(stderr, nullptr, _IOLBF, 0);
    Profile profile = ReadProfile(argv[1]);
    // Under emulation libjpeg-turbo's SSE2 code runs faster than its AVX2 code.
    setenv("JSIMD_FORCESSE2", "1", 0);
    const int gadget = open(argv[2], O_RDWR | O_NONBLOCK);
    if (gadget < 0) Die(argv[2]);
    int control = -1;
    // Opened for writing too, so that a writer closing it is no end of file.
    if (argc == 5 && (control = open(argv[4], O_RDWR | O_NONBLOCK)) < 0) Die(argv[4]);
    Log("feeding %s from %s", argv[2], argv[1]);
    // The streaming interface's number, compared with each request's wIndex in Setup.
    Feeder(std::move(profile), gadget, control, std::atoi(argv[3])).Run();
    return 0;
}

}  // namespace
}  // namespace uvcfeed

int main(int argc, char** argv) {
    // An exception escaping Main is reported and ends the process with status 1, the same status
    // Die uses; usage errors give 2.
    try {
        return uvcfeed::Main(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "uvc-feeder: %s\n", error.what());
        return 1;
    }
}
