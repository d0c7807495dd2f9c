// SPDX-License-Identifier: MIT
#include "vcl/sysutils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace vcl {

AnsiString IntToStr(int value) { return std::to_string(value); }

namespace {

// An optional sign and the decimal digits from `i` on, up to the first other
// character; `i` ends past them and `digits` counts them. Nothing when the
// value does not fit 32 bits.
std::optional<int> SignedDigits(const AnsiString& text, std::size_t& i, std::size_t& digits) {
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long magnitude = 0;
    for (digits = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        magnitude = magnitude * 10 + (text[i] - '0');
        // The bound INT_MAX + 1 lets "-2147483648" through while stopping a long digit run before
        // long long could overflow; the sign check below then refuses "+2147483648".
        if (magnitude > static_cast<long long>(INT_MAX) + 1) return std::nullopt;
    }
    long long result = negative ? -magnitude : magnitude;
    if (result > INT_MAX || result < INT_MIN) return std::nullopt;
    return static_cast<int>(result);
}

// The whole text is one integer.
std::optional<int> ParseInteger(const AnsiString& text) {
    std::size_t i = 0, digits = 0;
    std::optional<int> value = SignedDigits(text, i, digits);
    // At least one digit and no other text: "", "+", "12a" and " 12" all fail, since leading
    // blanks are not skipped.
    return digits > 0 && i == text.size() ? value : std::nullopt;
}

}  // namespace

int StrToInt(const AnsiString& text) {
    std::optional<int> value = ParseInteger(text);
    if (!value) throw EConvertError("'" + text + "' is not a valid integer value");
    return *value;
}

int StrToIntDef(const AnsiString& text, int fallback) { return ParseInteger(text).value_or(fallback); }

// Skips blanks (space and tab to carriage return) and reads digits up to the first other
// character: "  42px" gives 42, and "abc" gives 0 because no digits leave the value at 0; only a
// value beyond 32 bits gives `outOfRange`.
int LeadingInteger(const AnsiString& text, int outOfRange) {
    std::size_t i = 0, digits = 0;
    auto isWhite = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (i < text.size() && isWhite(text[i])) ++i;
    return SignedDigits(text, i, digits).value_or(outOfRange);
}

namespace {

[[noreturn]] void BadFormat(const AnsiString& format) {
    throw EConvertError("Format '" + format + "' invalid or incompatible with argument");
}

}  // namespace

// Handles %%, %s with a string and %d, %u or %x with an int, each directive taking the next
// argument in order; too few arguments or a mismatched type throws, while arguments left over are
// not checked.
AnsiString Format(const AnsiString& format, std::initializer_list<FormatArg> args) {
    AnsiString out;
    auto next = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        std::size_t start = i++;
        if (i < format.size() && format[i] == '%') {
            out += '%';
            continue;
        }
        while (i < format.size() && std::strchr("-+ 0#.0123456789", format[i])) ++i;
        if (i == format.size() || next == args.end()) BadFormat(format);
        char conversion = format[i];
        AnsiString directive = format.substr(start, i - start + 1);
        char piece[512];
        if (conversion == 's' && std::holds_alternative<AnsiString>(*next)) {
            const AnsiString& text = std::get<AnsiString>(*next);
            // The string is measured first and given exactly that room, so a long %s argument is
            // not cut short.
            int needed = std::snprintf(nullptr, 0, directive.c_str(), text.c_str());
            AnsiString formatted(static_cast<std::size_t>(needed), '\0');
            // The size of one more leaves room for the terminating NUL, which the string's storage
            // holds past its last character.
            std::snprintf(formatted.data(), formatted.size() + 1, directive.c_str(), text.c_str());
            out += formatted;
        } else if (std::strchr("dux", conversion) && std::holds_alternative<int>(*next)) {
            std::snprintf(piece, sizeof piece, directive.c_str(), std::get<int>(*next));
            out += piece;
        } else {
            BadFormat(format);
        }
        ++next;
    }
    return out;
}

AnsiString Trim(const AnsiString& text) {
    // Space and every control character, byte values 0 to 32, count as blank.
    auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    std::size_t first = 0, last = text.size();
    while (first < last && isBlank(text[first])) ++first;
    while (last > first && isBlank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

AnsiString LowerCase(const AnsiString& text) {
    AnsiString lower = text;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

AnsiString ExtractFilePath(const AnsiString& fileName) {
    auto slash = fileName.rfind('/');
    // The trailing slash is kept: "/a/b.txt" gives "/a/"; without a slash the result is empty.
    return slash == AnsiString::npos ? AnsiString() : fileName.substr(0, slash + 1);
}

AnsiString ExtractFileName(const AnsiString& fileName) {
    auto slash = fileName.rfind('/');
    return slash == AnsiString::npos ? fileName : fileName.substr(slash + 1);
}

AnsiString ExtractFileExt(const AnsiString& fileName) {
    auto dot = fileName.rfind('.');
    auto slash = fileName.rfind('/');
    // A dot counts only after the last slash: "/a.b/c" has no extension, while "x.tar.gz" gives
    // ".gz" and ".bashrc" gives itself.
    if (dot == AnsiString::npos || (slash != AnsiString::npos && dot < slash)) return {};
    return fileName.substr(dot);
}

AnsiString ChangeFileExt(const AnsiString& fileName, const AnsiString& extension) {
    AnsiString ext = ExtractFileExt(fileName);
    // "x.tar.gz" with ".bz2" gives "x.tar.bz2"; a name without an extension just gets it appended.
    return fileName.substr(0, fileName.size() - ext.size()) + extension;
}

bool FileExists(const AnsiString& fileName) {
    struct stat info{};
    // Only regular files count, after following links; folders and devices give false.
    return stat(fileName.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool DeleteFile(const AnsiString& fileName) { return unlink(fileName.c_str()) == 0; }

namespace {

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        // A partial write moves on with the rest and an interrupted one is retried; a write of
        // zero bytes counts as failure so the loop cannot spin.
        if (written <= 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool CopyInto(int from, int to) {
    char buffer[65536];
    for (;;) {
        ssize_t got = read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        if (!WriteAll(to, buffer, static_cast<std::size_t>(got))) return false;
    }
}

// A new, empty temporary file in the folder of `fileName`, with the mode a
// new file gets. Its name is short and its own, not made from `fileName`: a
// name the file system takes at its longest still has a temporary beside it.
int CreateTemporaryBeside(const AnsiString& fileName, AnsiString& tempName, mode_t mode) {
    // A path without a slash puts the temporary in the current directory; mkstemp replaces the X's
    // in place, so `tempName` ends up holding the real name.
    tempName = ExtractFilePath(fileName) + ".tmp.XXXXXX";
    int fd = mkstemp(tempName.data());
    if (fd < 0) return -1;
    // mkstemp creates the file with mode 0600; this gives it the requested mode.
    fchmod(fd, mode);
    return fd;
}

mode_t NewFileMode() {
    // The mask can only be read by setting it, so it is set to 0 and restored at once; a mask of
    // 022 gives 0644.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A complete, flushed copy of `oldName` beside `newName`; false (and no
// copy left) when it cannot be made.
bool CopyBeside(const AnsiString& oldName, const AnsiString& newName, AnsiString& tempName) {
    int from = open(oldName.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) return false;
    struct stat info{};
    fstat(from, &info);
    // The copy keeps the source's permission bits, including the set-id and sticky bits.
    int to = CreateTemporaryBeside(newName, tempName, info.st_mode & 07777);
    // Syncing before the copy is ever given the target's name means that name never appears for a
    // half-written file.
    bool copied = to >= 0 && CopyInto(from, to) && fsync(to) == 0;
    close(from);
    if (to >= 0 && close(to) != 0) copied = false;
    if (!copied && to >= 0) unlink(tempName.c_str());
    return copied;
}

// Copies the source into a complete file beside the target, then links it
// into place only if the target does not exist.
bool MoveAcrossFileSystems(const AnsiString& oldName, const AnsiString& newName) {
    AnsiString tempName;
    if (!CopyBeside(oldName, newName, tempName)) return false;
    // link fails when `newName` exists, which keeps the no-replace rule across file systems; the
    // temporary name goes either way, and the source is removed only once the link succeeded.
    bool linked = link(tempName.c_str(), newName.c_str()) == 0;
    unlink(tempName.c_str());
    return linked && unlink(oldName.c_str()) == 0;
}

}  // namespace

bool RenameFile(const AnsiString& oldName, const AnsiString& newName) {
    // RENAME_NOREPLACE fails when `newName` exists; EXDEV means the names are on different file
    // systems, and EINVAL means this file system lacks the flag.
    if (renameat2(AT_FDCWD, oldName.c_str(), AT_FDCWD, newName.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EXDEV) return MoveAcrossFileSystems(oldName, newName);
    if (errno != EINVAL) return false;
    // A file system without no-replace renames: link, then drop the old name.
    if (link(oldName.c_str(), newName.c_str()) != 0) return false;
    return unlink(oldName.c_str()) == 0;
}

bool MoveFileReplacing(const AnsiString& oldName, const AnsiString& newName) {
    // Unlike RenameFile this replaces an existing target; across file systems the copy is renamed
    // over it, and whether the source could then be removed is not reported.
    if (rename(oldName.c_str(), newName.c_str()) == 0) return true;
    if (errno != EXDEV) return false;
    AnsiString tempName;
    if (!CopyBeside(oldName, newName, tempName)) return false;
    if (rename(tempName.c_str(), newName.c_str()) != 0) {
        unlink(tempName.c_str());
        return false;
    }
    unlink(oldName.c_str());
    return true;
}

void WriteFileAtomically(const AnsiString& fileName, const AnsiString& contents) {
    struct stat info{};
    // An existing file keeps its permission bits; a new one gets 0666 less the umask.
    mode_t mode = stat(fileName.c_str(), &info) == 0 ? (info.st_mode & 07777) : NewFileMode();
    AnsiString tempName;
    int fd = CreateTemporaryBeside(fileName, tempName, mode);
    bool written = fd >= 0 && WriteAll(fd, contents.data(), contents.size()) && fsync(fd) == 0;
    if (fd >= 0 && close(fd) != 0) written = false;
    // The rename swaps the file in one step, so a reader sees either the whole old contents or the
    // whole new ones.
    if (written && rename(tempName.c_str(), fileName.c_str()) == 0) return;
    // errno is kept before unlink can change it, so the message names the failure that mattered.
    int error = errno;
    if (fd >= 0) unlink(tempName.c_str());
    throw EInOutError("Unable to write to " + fileName + ": " + std::strerror(error));
}

}  // namespace vcl
