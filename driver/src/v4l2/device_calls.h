// SPDX-License-Identifier: MIT
// The system calls through which a V4L2 board reaches its device: the
// kernel's by default, an in-memory device in tests. Each answers as the
// system call does: -1 (MAP_FAILED for Mmap) with errno set on failure.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cstddef>

namespace kivo {

class DeviceCalls {
public:
    virtual ~DeviceCalls() = default;
    virtual int Open(const char* path, int flags) = 0;
    virtual int Close(int fd) = 0;
    virtual int Ioctl(int fd, unsigned long request, void* argument) = 0;
    virtual void* Mmap(std::size_t length, int protection, int flags, int fd, off_t offset) = 0;
    virtual int Munmap(void* address, std::size_t length) = 0;
    virtual int Poll(pollfd* fds, nfds_t count, int timeoutMs) = 0;
};

// The kernel's calls; they retry on EINTR.
DeviceCalls& KernelCalls();

}  // namespace kivo
