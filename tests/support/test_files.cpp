// SPDX-License-Identifier: MIT
#include "test_files.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace sim {

// mkdtemp replaces the six X's in place, hence the writable pattern.data(); on failure it throws
// naming the base folder.
TempDir::TempDir(const std::string& base) {
    std::string pattern = base + "/duvez-test-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a folder in " + base);
    path_ = pattern;
}

// Errors are dropped so a folder already gone does not fail the test at cleanup.
TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

// lstat, so a dangling symbolic link counts as existing.
bool Exists(const std::string& path) {
    struct stat info{};
    return lstat(path.c_str(), &info) == 0;
}

// The old working folder is saved before the change; the destructor goes back to it, ignoring
// errors.
WorkingFolder::WorkingFolder(const std::string& folder) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
}

WorkingFolder::~WorkingFolder() {
    std::error_code ignored;
    std::filesystem::current_path(saved_, ignored);
}

// Only the soft limit changes, so a bytes value above the hard limit makes setrlimit fail and the
// constructor throw.
FileSizeLimit::FileSizeLimit(long bytes) {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    saved_ = static_cast<long>(limit.rlim_cur);
    savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("cannot limit the file size");
}

// Puts back the soft limit and the SIGXFSZ handler saved at construction.
FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(saved_);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, savedHandler_);
}

}  // namespace sim
