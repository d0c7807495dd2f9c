// SPDX-License-Identifier: MIT
#include "device_calls.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace kivo {
namespace {

// Calls again only while the call fails with -1 and errno is EINTR. Any other result, including -1
// with another errno, is returned at once, so errno still holds the cause when the caller reads
// it.
template <class Call>
auto Retrying(Call call) {
    for (;;) {
        auto result = call();
        if (result != -1 || errno != EINTR) return result;
    }
}

class Kernel final : public DeviceCalls {
public:
    int Open(const char* path, int flags) override { return Retrying([&] { return ::open(path, flags); }); }
    // A close interrupted by a signal has still released the descriptor.
    int Close(int fd) override { return ::close(fd); }
    int Ioctl(int fd, unsigned long request, void* argument) override {
        return Retrying([&] { return ::ioctl(fd, request, argument); });
    }
    // Mmap, Munmap and Poll are passed straight through, without the EINTR retry that Open and
    // Ioctl get.
    void* Mmap(std::size_t length, int protection, int flags, int fd, off_t offset) override {
        return ::mmap(nullptr, length, protection, flags, fd, offset);
    }
    int Munmap(void* address, std::size_t length) override { return ::munmap(address, length); }
    int Poll(pollfd* fds, nfds_t count, int timeoutMs) override { return ::poll(fds, count, timeoutMs); }
};

}  // namespace

// One instance is built on the first call and shared by every caller. Function-local static
// initialization is thread-safe in C++.
DeviceCalls& KernelCalls() {
    static Kernel kernel;
    return kernel;
}

}  // namespace kivo
