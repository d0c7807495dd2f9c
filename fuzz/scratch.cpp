// SPDX-License-Identifier: MIT
#include "scratch.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fuzz {
namespace {

// Made on first use; the destructor, at the process's normal end, removes it.
class Scratch {
public:
    // Builds a name template under TMPDIR, or /tmp when TMPDIR is unset or empty. mkdtemp replaces
    // the trailing XXXXXX in path_'s own buffer, so afterwards path_ names the folder it made. If
    // the folder cannot be made, the run aborts: the targets have nowhere to write without it.
    Scratch() {
        const char* base = std::getenv("TMPDIR");
        path_ = std::string(base && *base ? base : "/tmp") + "/duvez-fuzz-XXXXXX";
        if (!mkdtemp(path_.data())) {
            std::perror(path_.c_str());
            std::abort();
        }
    }
    // The error_code overload of remove_all does not throw, so a failed removal at exit is ignored
    // rather than ending the process.
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Copies are deleted because each copy would remove the same folder when destroyed.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

const std::string& ScratchFolder() {
    // As a function-local static, it is made on the first call and destroyed at normal exit.
    // std::abort, which Check uses, runs no static destructors, so the folder stays after a failed
    // check.
    static const Scratch scratch;
    return scratch.Path();
}

void WriteWholeFile(const std::string& path, std::string_view contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    // The flushed stream's state reports whether the open, the write and the flush all succeeded.
    Check(static_cast<bool>(out.flush()), "the scratch file is written", path);
}

// Reads in binary mode, with no newline translation, by copying the file's whole stream buffer
// into a string.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Check(bool holds, std::string_view what, std::string_view detail) {
    if (holds) return;
    // %.*s takes the length explicitly, because a string_view need not end in a null.
    std::fprintf(stderr, "\nproperty broken: %.*s\n", static_cast<int>(what.size()), what.data());
    if (!detail.empty()) std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
    std::abort();
}

std::string Printable(std::string_view text) {
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped as well, so every \x in the output is an escape: an input of
        // \x41 prints as \x5Cx41.
        if (byte >= 32 && byte < 127 && c != '\\') {
            out += c;
        } else {
            // Five bytes hold a backslash, an x, two hex digits and the terminator.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        }
    }
    return out;
}

}  // namespace fuzz
