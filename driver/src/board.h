// SPDX-License-Identifier: MIT
// The board the entry points drive: one interface, two boards behind it
// (the virtual board and a board on a V4L2 capture device).
#pragma once

#include "bitmap.h"
#include "win/win.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kivo {

struct SettingsFile;

// Where a board keeps its settings.
struct BoardFiles {
    std::string settingsPath;          // the library's settings file
    void (*beforeSave)() = nullptr;    // readies the file's folder
};

// Results follow the entry points: 1 done, 0 refused; the Get calls of a
// value answer -1 when refused. Every operation may be called from any
// thread.
class Board {
public:
    virtual ~Board() = default;

    // Stops the live picture and refuses every later call.
    virtual void Close() = 0;

    // `injected` is KIVO_SETTINGS_READ: 0 reads nothing and answers 0; 2
    // reads and answers 2 (when the read succeeds).
    virtual std::int32_t ReadSettings(std::optional<std::int32_t> injected) = 0;
    virtual std::int32_t SaveSettings() = 0;

    virtual std::int32_t SetActiveSource(std::int32_t connector) = 0;
    virtual std::int32_t GetActiveSource() = 0;
    virtual std::int32_t SetSourceSystem(std::int32_t connector, std::int32_t standard) = 0;
    virtual std::int32_t GetSourceSystem(std::int32_t connector) = 0;
    virtual std::int32_t SetVideoColor(std::int32_t control, std::int32_t value) = 0;
    virtual std::int32_t GetVideoColor(std::int32_t control, std::int32_t* value, std::int32_t* max,
                                       std::int32_t* min) = 0;
    virtual std::int32_t SetInputViewport(const RECT* rect) = 0;
    virtual std::int32_t GetInputViewport(RECT* rect) = 0;

    virtual std::int32_t SetOutputWindow(HWND window, const std::int32_t* x, const std::int32_t* y,
                                         const std::int32_t* width, const std::int32_t* height) = 0;
    virtual std::int32_t GetOutputWindow(HWND* window, std::int32_t* x, std::int32_t* y, std::int32_t* width,
                                         std::int32_t* height) = 0;
    virtual std::int32_t Freeze() = 0;
    virtual std::int32_t UnFreeze() = 0;
    virtual std::int32_t FreezeAndGrab(std::int32_t format) = 0;
    virtual std::int32_t GrabToBuffer(void* buffer, std::int32_t size) = 0;
    virtual std::int32_t GrabToFile(const char* path) = 0;
};

// The output window a board paints into.
struct Output {
    HWND window = nullptr;
    std::int32_t x = 0, y = 0, width = 0, height = 0;
};

// The output window the four values and the handle give; nothing when
// one of them is refused (a dead window, a size outside 1..kMaxOutputSide, a
// position beyond the screen). A null window gives the empty output: off.
std::optional<Output> CheckedOutput(HWND window, const std::int32_t* x, const std::int32_t* y,
                                    const std::int32_t* width, const std::int32_t* height);

// What both boards do with a grabbed frame: copy its pixels into a buffer
// (their size, or 0 when it does not fit) and write it as a BMP file (1, or
// 0 with the path left as it was).
std::int32_t CopyGrab(const std::optional<GrabbedFrame>& grab, void* buffer, std::int32_t size);
std::int32_t WriteGrab(const std::optional<GrabbedFrame>& grab, const char* path);

// The library's settings file as the boards read it: nothing when it cannot
// be read or is corrupt (a missing file reads as the defaults).
std::optional<SettingsFile> ReadBoardSettings(const BoardFiles& files);

// Readies the settings file's folder when the board was told to, then saves
// `change` applied to the file on disk (see UpdateSettingsFile).
bool SaveBoardSettings(const BoardFiles& files, const std::function<void(SettingsFile&)>& change);

}  // namespace kivo
