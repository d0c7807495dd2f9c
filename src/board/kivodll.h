// SPDX-License-Identifier: MIT
// The board controller: the one object through which the program reaches the
// capture board, by way of the driver library QORDCI32.DLL loaded at run time.
#pragma once

#include "kivo/vocabulary.h"
#include "win/win.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The driver's entry points, in the order they are looked up.
extern "C" {
using QOR_Init_32_t = std::int32_t (*)();
using QOR_DeInit_32_t = std::int32_t (*)(std::int32_t board);
using QOR_SaveIniFile_32_t = std::int32_t (*)(std::int32_t board, char* iniName);
using QOR_GetIniFile_32_t = std::int32_t (*)(std::int32_t board, char* iniName);
using QOR_SetActiveSource_32_t = std::int32_t (*)(std::int32_t board, std::int32_t connector);
using QOR_GetActiveSource_32_t = std::int32_t (*)(std::int32_t board);
using QOR_SetSourceSystem_32_t = std::int32_t (*)(std::int32_t board, std::int32_t connector, std::int32_t standard);
using QOR_GetSourceSystem_32_t = std::int32_t (*)(std::int32_t board, std::int32_t connector);
using QOR_SetVideoColor_32_t = std::int32_t (*)(std::int32_t board, std::int32_t control, std::int32_t value);
using QOR_GetVideoColor_32_t = std::int32_t (*)(std::int32_t board, std::int32_t control, std::int32_t* value,
                                                std::int32_t* max, std::int32_t* min);
using QOR_SetCurInputViewport_32_t = std::int32_t (*)(std::int32_t board, RECT* rect);
using QOR_GetCurInputViewport_32_t = std::int32_t (*)(std::int32_t board, RECT* rect);
using QOR_SetOutputWindow_32_t = std::int32_t (*)(std::int32_t board, HWND window, std::int32_t* x, std::int32_t* y,
                                                  std::int32_t* width, std::int32_t* height);
using QOR_GetOutputWindow_32_t = std::int32_t (*)(std::int32_t board, HWND* window, std::int32_t* x, std::int32_t* y,
                                                  std::int32_t* width, std::int32_t* height);
using QOR_Freeze_32_t = std::int32_t (*)(std::int32_t board);
using QOR_UnFreeze_32_t = std::int32_t (*)(std::int32_t board);
using QOR_FreezeAndGrabFrame_32_t = std::int32_t (*)(std::int32_t board, std::int32_t format);
using QOR_GrabFrameToBuff_32_t = std::int32_t (*)(std::int32_t board, void* buffer, std::int32_t size);
using QOR_GrabFrameToFile_32_t = std::int32_t (*)(std::int32_t board, const char* path);
// Optional: the devices the board can be moved to.
using QOR_ListDevices_32_t = std::int32_t (*)(std::int32_t detail, char* buffer, std::int32_t size);
using QOR_GetDevice_32_t = std::int32_t (*)(std::int32_t board, char* buffer, std::int32_t size);
using QOR_SetDevice_32_t = std::int32_t (*)(std::int32_t board, const char* device);
}

// A capture device the board can be moved to, as its library lists it.
struct BoardDevice {
    std::string path;
    std::string name;
    std::string problem;              // empty when the board can use it; else why not
    std::vector<std::string> offers;  // what it offers, when the list was asked in detail
};

// The devices a library lists, from its text: "PATH<tab>NAME<tab>PROBLEM" a
// line, each followed by its offers on lines that start with a tab; lines
// without a path are left out.
std::vector<BoardDevice> ParseDeviceList(const std::string& text);

// A text a library call hands over (its size with the NUL answered, the text
// written only when `size` holds it), asked for in `room` bytes first and
// again in the room it said it needs; nothing when the call fails.
std::optional<std::string> TextFromLibrary(const std::function<std::int32_t(char* buffer, std::int32_t size)>& call,
                            std::int32_t room = 4096);

class KIVODLL {
public:
    KIVODLL();
    ~KIVODLL();
    KIVODLL(const KIVODLL&) = delete;
    KIVODLL& operator=(const KIVODLL&) = delete;

    // Loads the library, opens the board and reads its settings; on failure
    // shows why and returns 0. The board keeps its settings file in
    // `settingsFolder`, the program's own (where its library can be told),
    // or else beside the library.
    int Open(const std::string& settingsFolder = {});
    int IsOpen();

    void SetVideoColor(int index, int value);
    void GetVideoColor(int index, int& value, int& min, int& max);
    void RefreshVideoColor(int index);
    int GetActiveSource();
    void SetActiveSource(int connector);
    int GetSourceSystem();
    void SetSourceSystem(int standard);
    void SetFrameFormat(int format);
    void GetInputViewport(int& x, int& y, int& width, int& height);
    void SetInputViewport(int x, int y, int width, int height);
    void SetOutputWindow(HWND window, int x, int y, int width, int height);
    void ToggleFreeze();
    void UnFreeze();
    void GrabToFile(const char* path);

    // Whether the library can list devices and move the board to another.
    int CanSwitchDevice();
    std::vector<BoardDevice> ListDevices();
    // The board's device: a path as the list names it, or "virtual".
    std::string CurrentDevice();
    // Moves the board to the device at `path` (or "virtual") once the
    // settings of the device left are saved, then reads the new device's
    // settings; on failure shows why and returns 0, the board as it was.
    int SwitchDevice(const std::string& path, const std::string& name);

private:
    int ResolveEntryPoints();
    void NameSettingsFolder(const std::string& folder);
    void ReportError(const char* message, const char* detail, int code);

    struct Color {
        std::int32_t value, max, min;
    };

public:
    // The controller's state, in the order the board's design declares it.
    std::int32_t iniLoaded;
    char iniName[kivo::kSettingsBufferSize];
    HMODULE hLibrary;
    std::int32_t hBoard;
    std::int32_t frozen;
    RECT inputRect;
    std::int32_t outX, outY, outWidth, outHeight;
    std::int32_t sourceSystem;
    std::int32_t frameFormat;
    std::int32_t activeSource;
    Color colors[5];

    QOR_Init_32_t QOR_Init_32;
    QOR_DeInit_32_t QOR_DeInit_32;
    QOR_SaveIniFile_32_t QOR_SaveIniFile_32;
    QOR_GetIniFile_32_t QOR_GetIniFile_32;
    QOR_SetActiveSource_32_t QOR_SetActiveSource_32;
    QOR_GetActiveSource_32_t QOR_GetActiveSource_32;
    QOR_SetSourceSystem_32_t QOR_SetSourceSystem_32;
    QOR_GetSourceSystem_32_t QOR_GetSourceSystem_32;
    QOR_SetVideoColor_32_t QOR_SetVideoColor_32;
    QOR_GetVideoColor_32_t QOR_GetVideoColor_32;
    QOR_SetCurInputViewport_32_t QOR_SetCurInputViewport_32;
    QOR_GetCurInputViewport_32_t QOR_GetCurInputViewport_32;
    QOR_SetOutputWindow_32_t QOR_SetOutputWindow_32;
    QOR_GetOutputWindow_32_t QOR_GetOutputWindow_32;
    QOR_Freeze_32_t QOR_Freeze_32;
    QOR_UnFreeze_32_t QOR_UnFreeze_32;
    QOR_FreezeAndGrabFrame_32_t QOR_FreezeAndGrabFrame_32;
    QOR_GrabFrameToBuff_32_t QOR_GrabFrameToBuff_32;
    QOR_GrabFrameToFile_32_t QOR_GrabFrameToFile_32;
    QOR_ListDevices_32_t QOR_ListDevices_32;
    QOR_GetDevice_32_t QOR_GetDevice_32;
    QOR_SetDevice_32_t QOR_SetDevice_32;
};

// The board's index vocabularies, as its library counts them.
constexpr int kConnectorCount = kivo::kConnectors;  // 0 CCD, 1 VIDEO, 2 S-VIDEO
constexpr int kStandardCount = kivo::kStandards;    // 0 NTSC, 1 PAL, 2 SECAM
constexpr int kColorCount = kivo::kControls;        // brightness, saturation, hue, sharpness, contrast
constexpr int kFrameFormatCount = kivo::kFormats;   // RGB 15, 16, 24, 32 bits
