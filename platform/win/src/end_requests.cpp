// SPDX-License-Identifier: MIT
// Requests to end: the signals a session's end, `kill` or a terminal send,
// turned into a note the program's loop acts on. The signal handler does
// nothing but what is safe inside one: an atomic flag and a write(2) to a
// pipe the loop watches.
#include "win/win.h"

#include <atomic>
#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace win {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int kEndSignalCount = sizeof kEndSignals / sizeof kEndSignals[0];

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler may only touch lock-free atomics");
std::atomic<bool> requested{false};
std::atomic<int> wakeReader{-1};
std::atomic<int> wakeWriter{-1};

// Only the thread that runs the program's loop watches and stops watching.
bool watching = false;
struct sigaction earlier[kEndSignalCount];

void MakeWakePipe() {
    static std::once_flag made;
    std::call_once(made, [] {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;  // requests are still noted, only not woken for
        wakeReader = ends[0];
        wakeWriter = ends[1];
    });
}

// Async-signal-safe: a full pipe already holds a wake-up.
void Wake() {
    char byte = 1;
    ssize_t written = write(wakeWriter.load(), &byte, 1);
    (void)written;
}

extern "C" void OnEndSignal(int signalNumber) {
    int savedErrno = errno;
    if (requested.exchange(true)) {
        // The program is already ending and is asked again: the signal's own
        // action, at once. The signal is blocked in its handler, so it lands
        // as soon as the handler returns.
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        sigemptyset(&byDefault.sa_mask);
        sigaction(signalNumber, &byDefault, nullptr);
        raise(signalNumber);
    } else {
        Wake();
    }
    errno = savedErrno;
}

}  // namespace

void WatchEndRequests() {
    MakeWakePipe();
    requested = false;
    ReadEndRequestDescriptor();
    if (watching) return;
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    // One handler at a time: a second signal during the first is the second.
    for (int signalNumber : kEndSignals) sigaddset(&action.sa_mask, signalNumber);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < kEndSignalCount; ++i) {
        sigaction(kEndSignals[i], nullptr, &earlier[i]);
        // Ignored by whoever started the program (nohup, a background job):
        // the user asked it to outlive that signal.
        if (earlier[i].sa_handler == SIG_IGN) continue;
        sigaction(kEndSignals[i], &action, nullptr);
    }
    watching = true;
}

void StopWatchingEndRequests() {
    if (watching) {
        for (int i = 0; i < kEndSignalCount; ++i)
            if (earlier[i].sa_handler != SIG_IGN) sigaction(kEndSignals[i], &earlier[i], nullptr);
        watching = false;
    }
    requested = false;
    ReadEndRequestDescriptor();
}

void RequestEnd() {
    MakeWakePipe();
    if (!requested.exchange(true)) Wake();
}

bool EndRequested() { return requested; }

int EndRequestDescriptor() {
    MakeWakePipe();
    return wakeReader;
}

void ReadEndRequestDescriptor() {
    char bytes[64];
    int reader = wakeReader;
    if (reader < 0) return;
    while (read(reader, bytes, sizeof bytes) > 0) {
    }
}

}  // namespace win
