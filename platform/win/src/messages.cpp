// SPDX-License-Identifier: MIT
#include "windows_internal.h"

#include <deque>
#include <unordered_map>

namespace win::detail {
namespace {

struct Posted {
    HWND hWnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

std::mutex tableLock;
std::unordered_map<HWND, std::shared_ptr<Window>> windows;
// Serials start at 1, so no window handle is null.
std::uintptr_t nextSerial = 1;

std::mutex queueLock;
std::deque<Posted> queue;

}  // namespace

// The shared pointer keeps the window alive for the caller even if it is destroyed meanwhile.
std::shared_ptr<Window> FindWindow(HWND hWnd) {
    std::lock_guard lock(tableLock);
    auto found = windows.find(hWnd);
    return found == windows.end() ? nullptr : found->second;
}

}  // namespace win::detail

namespace win {

using namespace detail;

int ClampWindowSide(int side) {
    if (side < 0) return 0;
    return side > kMaxWindowSide ? kMaxWindowSide : side;
}

HWND CreateWindowHandle(WindowProcedure procedure) {
    auto window = std::make_shared<Window>();
    window->procedure = std::move(procedure);
    std::lock_guard lock(tableLock);
    // A handle is a number never given out twice, so a stale one finds no window.
    HWND handle = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(nextSerial++));
    windows.emplace(handle, std::move(window));
    return handle;
}

void DestroyWindowHandle(HWND hWnd) {
    {
        std::lock_guard lock(tableLock);
        // An unknown or already destroyed handle does nothing; otherwise its queued messages are
        // dropped so no later dispatch delivers them.
        if (windows.erase(hWnd) == 0) return;
    }
    {
        std::lock_guard lock(queueLock);
        std::erase_if(queue, [hWnd](const Posted& p) { return p.hWnd == hWnd; });
    }
}

bool IsWindowHandle(HWND hWnd) { return FindWindow(hWnd) != nullptr; }

int DispatchPostedMessages() {
    std::deque<Posted> batch;
    {
        std::lock_guard lock(queueLock);
        // The queue is taken whole under the lock, so messages posted during dispatch, also by the
        // procedures themselves, wait for the next call and posting never deadlocks.
        batch.swap(queue);
    }
    // A message whose window was destroyed meanwhile finds no window and SendMessageA returns 0
    // for it.
    for (const Posted& p : batch) SendMessageA(p.hWnd, p.msg, p.wParam, p.lParam);
    // The count includes messages whose window was gone.
    return static_cast<int>(batch.size());
}

bool HasPostedMessages() {
    std::lock_guard lock(queueLock);
    return !queue.empty();
}

}  // namespace win

BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    // Only a live window can be posted to.
    if (!win::IsWindowHandle(hWnd)) return FALSE;
    {
        std::lock_guard lock(win::detail::queueLock);
        win::detail::queue.push_back({hWnd, Msg, wParam, lParam});
    }
    // The backend is told after the queue lock is released.
    win::CurrentBackend().MessagePosted();
    return TRUE;
}

LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    auto window = win::detail::FindWindow(hWnd);
    // An unknown handle or a window without a procedure answers 0.
    if (!window || !window->procedure) return 0;
    // A copy, so the procedure may destroy its own window.
    win::WindowProcedure procedure = window->procedure;
    return procedure(Msg, wParam, lParam);
}

BOOL ShowWindow(HWND hWnd, int nCmdShow) {
    auto window = win::detail::FindWindow(hWnd);
    if (!window) return FALSE;
    bool wasVisible = window->visible;
    // Every command other than SW_HIDE counts as showing the window.
    window->visible = nCmdShow != SW_HIDE;
    if (wasVisible != window->visible) win::CurrentBackend().WindowShown(hWnd, window->visible);
    // Returns the previous visibility; the backend hears only of a change.
    return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hWnd) {
    auto window = win::detail::FindWindow(hWnd);
    return window && window->visible ? TRUE : FALSE;
}
