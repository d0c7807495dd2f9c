// SPDX-License-Identifier: MIT
#include "windows_internal.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace win {

std::string detail::FolderOf(const std::string& path) {
    auto slash = path.rfind('/');
    // "/a/b/c" gives "/a/b/", "/x" gives "/", "name" gives "".
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

namespace {

using detail::FolderOf;

// A null path is not absolute.
bool IsAbsolute(const char* path) { return path && path[0] == '/'; }

bool IsFolder(const std::string& path) {
    struct stat info{};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The account's home folder from the user database; empty when it has none.
std::string AccountHome() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // When sysconf gives no size, 16384 bytes are used.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A failed lookup or a missing entry gives an empty home.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
    return IsAbsolute(found->pw_dir) ? std::string(found->pw_dir) : std::string();
}

std::string HomeFolder(const Environment& environment) {
    const char* home = environment("HOME");
    // HOME counts only when absolute; otherwise the account's home, else "/".
    if (IsAbsolute(home)) return home;
    std::string account = AccountHome();
    return account.empty() ? "/" : account;
}

// "folder/name", with one slash between them ("/" and "name" give "/name";
// an empty name gives the folder with one trailing slash).
std::string Join(std::string folder, const std::string& name) {
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    // With "/" the loop leaves an empty folder, so the result is "/name".
    return folder + "/" + name;
}

}  // namespace

const char* ProcessEnvironment(const char* name) { return std::getenv(name); }

std::string UserConfigFolder(const Environment& environment) {
    const char* config = environment("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME counts only when absolute, else HOME's ".config"; joining "" adds the
    // trailing slash, as in "/home/u/.config/".
    return Join(IsAbsolute(config) ? std::string(config) : Join(HomeFolder(environment), ".config"), "");
}

bool CreateFolders(const std::string& folder) {
    // Searching from 1 skips a leading slash: "/a/b/" tries "/a", then "/a/b", then "/a/b/"
    // itself.
    for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        std::string part = folder.substr(0, end);
        // Folders are made for the owner only; EEXIST is accepted when another process made the
        // folder meanwhile.
        if (!part.empty() && !IsFolder(part) && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (end == std::string::npos) break;
    }
    // The final check also fails when the path exists but is not a folder.
    return IsFolder(folder);
}

}  // namespace win
