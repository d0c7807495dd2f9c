// SPDX-License-Identifier: MIT
#include "win/win.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Collects the wParam and lParam of every message the recorder window handles, in the order the
// handler ran.
struct Received {
    std::vector<std::pair<WPARAM, LPARAM>> messages;
};

// The handler answers twice its lParam, so a SendMessageA result shows that it ran; for example,
// lParam 21 gives 42. The lambda holds received by reference, so received must outlive the window.
HWND Recorder(Received& received) {
    return win::CreateWindowHandle([&received](UINT, WPARAM w, LPARAM l) {
        received.messages.emplace_back(w, l);
        return static_cast<LRESULT>(l * 2);
    });
}

}  // namespace

// Four threads each post 2000 messages, with wParam set to the thread's index and lParam counting
// from 0. After all of them are joined, one dispatch must deliver all 8000 messages.
TEST(Messages, PostedFromManyThreadsArriveWholeAndInEachThreadsOrder) {
    Received received;
    HWND window = Recorder(received);
    constexpr int kThreads = 4, kEach = 2000;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([=] {
            for (int i = 0; i < kEach; ++i) PostMessageA(window, WM_USER, static_cast<WPARAM>(t), i);
        });
    for (auto& poster : posters) poster.join();
    EXPECT_EQ(win::DispatchPostedMessages(), kThreads * kEach);

    // last starts at -1 for each thread, so the first message from a thread must carry index 0 and
    // each later one exactly one more. A message lost, repeated or reordered within a thread
    // fails, while messages from different threads may interleave.
    std::vector<LPARAM> last(kThreads, -1);
    for (auto [thread, index] : received.messages) {
        EXPECT_EQ(index, last[thread] + 1);
        last[thread] = index;
    }
    EXPECT_EQ(received.messages.size(), static_cast<std::size_t>(kThreads * kEach));
    win::DestroyWindowHandle(window);
}

// A sent message reaches the handler before SendMessageA returns. Once the window is destroyed, a
// post returns FALSE, a send returns 0 and the handler is never called.
TEST(Messages, SendDeliversAtOnceAndAGoneWindowGetsNothing) {
    Received received;
    HWND window = Recorder(received);
    EXPECT_EQ(SendMessageA(window, WM_USER, 1, 21), 42);
    ASSERT_EQ(received.messages.size(), 1u);

    EXPECT_EQ(PostMessageA(window, WM_USER, 2, 0), TRUE);
    win::DestroyWindowHandle(window);
    // The message posted just before the destroy is dropped with the window, so the dispatch
    // counts zero.
    EXPECT_EQ(win::DispatchPostedMessages(), 0);
    EXPECT_EQ(PostMessageA(window, WM_USER, 3, 0), FALSE);
    EXPECT_EQ(PostMessageA(nullptr, WM_USER, 3, 0), FALSE);
    EXPECT_EQ(SendMessageA(window, WM_USER, 4, 0), 0);
    EXPECT_EQ(received.messages.size(), 1u);
}

// A destroyed handle is not reused by the next create, so a stale handle cannot reach a new
// window. GetDC on the stale handle gives null.
TEST(Messages, AHandleIsNeverGivenOutTwice) {
    HWND first = win::CreateWindowHandle({});
    win::DestroyWindowHandle(first);
    HWND second = win::CreateWindowHandle({});
    EXPECT_NE(first, second);
    EXPECT_FALSE(win::IsWindowHandle(first));
    EXPECT_EQ(GetDC(first), nullptr);
    win::DestroyWindowHandle(second);
}

// ShowWindow returns the visibility the window had before the call, not after it.
TEST(Messages, ShowWindowTellsWhetherTheWindowWasVisible) {
    HWND window = win::CreateWindowHandle({});
    EXPECT_EQ(IsWindowVisible(window), FALSE);
    EXPECT_EQ(ShowWindow(window, SW_SHOW), FALSE);
    EXPECT_EQ(IsWindowVisible(window), TRUE);
    EXPECT_EQ(ShowWindow(window, SW_HIDE), TRUE);
    EXPECT_EQ(IsWindowVisible(window), FALSE);
    win::DestroyWindowHandle(window);
}

// The recording backend catches message boxes instead of showing them. It is swapped out again
// before the check, so the backend is restored even when the expectation fails.
TEST(MessageBox, ANullCaptionShowsTheSystemsDefaultCaption) {
    struct Recording : win::Backend {
        std::vector<std::string> shown;
        int ShowMessageBox(HWND, const std::string& text, const std::string& caption, UINT) override {
            shown.push_back(caption + "|" + text);
            return IDOK;
        }
    } recording;
    win::Backend* previous = win::SetBackend(&recording);
    EXPECT_EQ(MessageBoxA(nullptr, "ライブラリが見つかりません [QORDCI32.DLL](0)", nullptr, MB_OK), IDOK);
    MessageBoxA(nullptr, "text", "DUVEZ", MB_OK);
    win::SetBackend(previous);
    EXPECT_EQ(recording.shown,
              (std::vector<std::string>{"Error|ライブラリが見つかりません [QORDCI32.DLL](0)", "DUVEZ|text"}));
}

// GetCursorPos reports what win::SetCursorPos set, and returns FALSE when given no POINT to fill.
TEST(Cursor, ReadsThePositionTheScreenReports) {
    win::SetCursorPos(640, 300);
    POINT point{};
    EXPECT_EQ(GetCursorPos(&point), TRUE);
    EXPECT_EQ(point.x, 640);
    EXPECT_EQ(point.y, 300);
    EXPECT_EQ(GetCursorPos(nullptr), FALSE);
}
