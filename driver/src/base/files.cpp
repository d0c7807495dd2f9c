// SPDX-License-Identifier: MIT
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace kivo {
namespace {

// The folder part of a path, for the temporary file and the folder sync: "/a/b.ini" gives "/a",
// "b.ini" gives ".", and "/b.ini" gives "/".
std::string FolderOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A write may take fewer bytes than asked, so this loops until every byte is written. An EINTR is
// retried; any other error gives false with part of the data written.
bool WriteAll(int fd, const std::byte* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::span<const std::span<const std::byte>> parts, bool durable) {
    // A path ending in '/' has no file name to rename onto.
    if (path.empty() || path.back() == '/') return false;
    static std::atomic<unsigned> serial{0};
    const std::string folder = FolderOf(path);
    std::string temp;
    int fd = -1;
    // O_EXCL fails with EEXIST when a leftover name is already there, and the serial counter gives
    // the next try a new name, for at most 16 tries. Any other open error ends the call at once.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        char suffix[48];
        // A short name of its own, so that a target name as long as the file
        // system takes still has room for a temporary beside it.
        std::snprintf(suffix, sizeof suffix, "/.tmp.%d.%u", static_cast<int>(::getpid()), serial.fetch_add(1));
        temp = folder + suffix;
        // The mode goes through the umask, as for any new file of the user.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool ok = true;
    for (auto part : parts) ok = ok && WriteAll(fd, part.data(), part.size());
    if (ok && durable) ok = ::fsync(fd) == 0;
    // The file is closed even after a failed write. Its result is checked because close can report
    // a deferred write error.
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // Syncing the folder keeps the rename itself on disk. Its failures are not reported, because
    // the new file is already in place.
    if (durable) {
        int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    return true;
}

// Reads in 4096-byte chunks. TooLarge comes as soon as the total would pass `limit`, so a file of
// exactly `limit` bytes reads Ok. On any failure after the open, `text` holds what was read so
// far.
ReadStatus ReadWholeFile(const std::string& path, std::size_t limit, std::string& text) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ReadStatus::Missing : ReadStatus::Unreadable;
    text.clear();
    char buffer[4096];
    ReadStatus status = ReadStatus::Ok;
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            status = ReadStatus::Unreadable;  // a folder, say, or an I/O error
            break;
        }
        if (n == 0) break;
        if (text.size() + static_cast<std::size_t>(n) > limit) {
            status = ReadStatus::TooLarge;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return status;
}

}  // namespace kivo
