// SPDX-License-Identifier: MIT
#include "trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace kivo {

// Reads KIVO_TRACE once, at construction. When it is unset or empty, active_ stays false, so every
// Guard step returns at once and Finish writes nothing. The path is copied into path_, so Finish
// appends to the file named here even if the environment changes later.
TraceLine::TraceLine(const char* name) noexcept {
    const char* path = std::getenv("KIVO_TRACE");
    if (!path || !*path) return;
    active_ = true;
    Guard([&] {
        path_ = path;
        line_ = name;
        line_ += '(';
    });
}

// Puts ", " before every argument but the first. first_ starts true and the first argument clears
// it, so Int(3) then Int(4) gives "Name(3, 4".
void TraceLine::Separate() {
    if (!first_) line_ += ", ";
    first_ = false;
}

TraceLine& TraceLine::Int(std::int64_t value) noexcept {
    return Guard([&] {
        Separate();
        line_ += std::to_string(value);
    });
}

TraceLine& TraceLine::Address(const void* pointer) noexcept {
    return Guard([&] {
        Separate();
        // A null pointer is written as "0", not "0x0".
        if (!pointer) {
            line_ += '0';
            return;
        }
        char text[32];
        // 32 bytes hold "0x", up to 16 hex digits of a 64-bit address, and the NUL.
        std::snprintf(text, sizeof text, "0x%llx",
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(pointer)));
        line_ += text;
    });
}

// For values {1, 2} and count 2 this writes "{1, 2}". A count of 0 or below gives "{}".
TraceLine& TraceLine::Ints(const std::int32_t* values, int count) noexcept {
    return Guard([&] {
        Separate();
        if (!values) {
            line_ += '0';
            return;
        }
        line_ += '{';
        for (int i = 0; i < count; ++i) {
            if (i) line_ += ", ";
            line_ += std::to_string(values[i]);
        }
        line_ += '}';
    });
}

TraceLine& TraceLine::Rect(const RECT* rect) noexcept {
    // The fields go in the order left, top, right, bottom. A null rect gives "0" through Ints.
    if (!rect) return Ints(nullptr, 0);
    const std::int32_t values[4] = {rect->left, rect->top, rect->right, rect->bottom};
    return Ints(values, 4);
}

// Separate puts the comma before the brace. Then first_ is reset so the nested Address adds no
// comma inside the braces, giving ", {0x...}". Address clears first_ again, so the next argument
// is separated.
TraceLine& TraceLine::Window(const HWND* window) noexcept {
    if (!window) return Address(nullptr);
    return Guard([&] {
        Separate();
        line_ += '{';
        first_ = true;
        Address(*window);
        line_ += '}';
    });
}

// Copying stops at `limit` bytes or at the NUL, whichever comes first. Quotes and backslashes get
// a backslash. Control bytes and DEL become \xNN, so a newline is written as \x0a.
TraceLine& TraceLine::Text(const char* text, std::size_t limit) noexcept {
    return Guard([&] {
        Separate();
        if (!text) {
            line_ += '0';
            return;
        }
        line_ += '"';
        for (std::size_t i = 0; i < limit && text[i]; ++i) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            if (c == '"' || c == '\\') {
                line_ += '\\';
                line_ += static_cast<char>(c);
            } else if (c < 0x20 || c == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
                line_ += escaped;
            } else {
                line_ += static_cast<char>(c);  // UTF-8 stays as it is
            }
        }
        line_ += '"';
    });
}

namespace {

// One write of the whole line to a file opened for appending: lines of
// concurrent callers, also of other processes, never interleave.
void Append(const std::string& path, const std::string& line) noexcept {
    static std::mutex lock;
    std::lock_guard guard(lock);
    // The file is opened for each line and written with O_APPEND, so every write lands at the
    // current end. It is created with 0666 less the umask. If it cannot be opened, the line is
    // dropped without a word.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;
    const char* data = line.data();
    std::size_t size = line.size();
    // write may take fewer bytes than asked, so the loop writes the rest. An error or a zero
    // return ends the loop and the rest of the line is lost.
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n <= 0) break;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    ::close(fd);
}

}  // namespace

// Closes the line as ") = result\n", e.g. "Open(1, 0x10) = 1". If any step failed, Guard has
// cleared active_ and nothing is written.
void TraceLine::Finish(std::int64_t result) noexcept {
    Guard([&] {
        line_ += ") = ";
        line_ += std::to_string(result);
        line_ += '\n';
    });
    if (active_) Append(path_, line_);
}

// Reads KIVO_TRACE again on each call. Building the "# " line allocates, so that is guarded here
// as Guard does for TraceLine.
void TraceNote(const std::string& text) noexcept {
    const char* path = std::getenv("KIVO_TRACE");
    if (!path || !*path) return;
    try {
        Append(path, "# " + text + "\n");
    } catch (...) {
        // Out of memory: the note is dropped, as a trace line would be.
    }
}

}  // namespace kivo
