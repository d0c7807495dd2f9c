// SPDX-License-Identifier: MIT
// The entry points of QORDCI32.DLL: the open board, the knobs read from the
// environment and the call trace.
#include "kivo/qordci32.h"

#include "base/knobs.h"
#include "base/settings.h"
#include "base/trace.h"
#include "board_choice.h"
#include "device_list.h"
#include "kivo/vocabulary.h"
#include "v4l2/nodes.h"
#include "win/win.h"

#include <dlfcn.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace {

using kivo::KnobInteger;
using kivo::LivePicture;
using kivo::TraceLine;

// Results of QOR_Init_32 besides a handle and the device's own codes.
constexpr std::int32_t kAlreadyOpen = -EBUSY;
constexpr std::int32_t kOutOfResources = -ENOMEM;

// What the Get calls of a value answer when refused: no valid index.
constexpr std::int32_t kNoValue = -1;

// The one board that can be open.
std::mutex registryLock;
std::shared_ptr<LivePicture> openBoard;
std::int32_t openHandle = -1;
std::int32_t nextHandle = 0;
// The open board's device: the node it streams from, or "virtual".
std::string openDevice;
// The folder the program keeps its settings in, where the library keeps its
// own file; empty: beside the library. Under registryLock.
std::string settingsFolder;

std::string OwnPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&QOR_Init_32), &info) && info.dli_fname && *info.dli_fname)
        return info.dli_fname;
    return "QORDCI32.DLL";
}

// The program's settings folder is made before the first save into it.
void MakeSettingsFolder() {
    std::string folder;
    {
        std::lock_guard guard(registryLock);
        folder = settingsFolder;
    }
    win::CreateFolders(folder);
}

// KIVO_SETTINGS_FILE; else the file in the folder the program named, or
// beside the library. With registryLock held.
kivo::BoardFiles FilesFromEnvironment() {
    kivo::BoardFiles config;
    const char* file = std::getenv("KIVO_SETTINGS_FILE");
    if (file && *file) {
        config.settingsPath = file;
    } else {
        config.settingsPath = kivo::SettingsPathFor(OwnPath(), settingsFolder);
        if (!settingsFolder.empty()) config.beforeSave = MakeSettingsFolder;
    }
    return config;
}

// KIVO_DEVICE; else the settings file's "device" key; else "auto".
std::string DeviceChoiceText(const kivo::BoardFiles& files) {
    const char* device = std::getenv("KIVO_DEVICE");
    if (device && *device) return device;
    kivo::SettingsFile file;
    return kivo::ReadSettingsFile(files.settingsPath, file) == kivo::SettingsRead::Read ? file.device : std::string();
}

// The board on the device chosen, or minus the errno that says why it
// cannot be opened. With registryLock held.
std::int32_t OpenBoard(const kivo::DeviceChoice& choice, const kivo::BoardFiles& files,
                       std::shared_ptr<LivePicture>& opened) {
    std::unique_ptr<LivePicture> board;
    const std::vector<std::string> nodes =
        choice.kind == kivo::DeviceChoice::Kind::Automatic ? kivo::CaptureNodes() : std::vector<std::string>{};
    std::string device;
    int result = kivo::OpenChosenBoard(choice, kivo::KernelCalls(), nodes, files, board, &device);
    if (result != 0) return result;
    opened = std::move(board);
    openDevice = device;
    return 0;
}

// The board the settings file or the environment chooses.
std::int32_t OpenBoard(std::shared_ptr<LivePicture>& opened) {
    const kivo::BoardFiles files = FilesFromEnvironment();
    std::optional<kivo::DeviceChoice> choice = kivo::ParseDeviceChoice(DeviceChoiceText(files));
    if (!choice) return -EINVAL;
    return OpenBoard(*choice, files, opened);
}

std::shared_ptr<LivePicture> Find(std::int32_t h) {
    std::lock_guard guard(registryLock);
    return openBoard && h == openHandle ? openBoard : nullptr;
}

// Runs an operation on the board `h` names; `refused` when it names none (or
// the operation fails to get memory: no exception leaves the library).
template <class Operation>
std::int32_t WithBoard(std::int32_t h, std::int32_t refused, Operation operation) {
    try {
        std::shared_ptr<LivePicture> board = Find(h);
        return board ? operation(*board) : refused;
    } catch (...) {
        return refused;
    }
}

std::int32_t Init() {
    auto injected = KnobInteger<std::int32_t>("KIVO_INIT_RESULT");
    if (injected && *injected < 0) return *injected;
    std::lock_guard guard(registryLock);
    if (openBoard) return kAlreadyOpen;
    try {
        std::int32_t result = OpenBoard(openBoard);
        if (result < 0) return result;
    } catch (...) {
        return kOutOfResources;
    }
    openHandle = nextHandle;
    nextHandle = nextHandle == INT32_MAX ? 0 : nextHandle + 1;
    return openHandle;
}

std::int32_t DeInit(std::int32_t h) {
    std::shared_ptr<LivePicture> board;
    {
        std::lock_guard guard(registryLock);
        if (!openBoard || h != openHandle) return 0;
        board = std::move(openBoard);
        openHandle = -1;
    }
    try {
        board->Close();  // stops and joins the frame thread
    } catch (...) {
        // Only a failed join can throw here; the board is released all the same.
    }
    return 1;
}

// Copies `text` with its NUL into `buffer` when it holds it; the size it takes.
std::int32_t HandOver(const std::string& text, char* buffer, std::int32_t size) {
    if (text.size() >= INT32_MAX) return 0;
    const auto needed = static_cast<std::int32_t>(text.size() + 1);
    if (buffer && size >= needed) std::memcpy(buffer, text.c_str(), text.size() + 1);
    return needed;
}

// How long the device list may hold its caller: a menu waits on it. What
// each device offers takes a few hundred calls a device: a command line waits.
constexpr std::chrono::milliseconds kListWait{1500};
constexpr std::chrono::milliseconds kDetailWait{15000};

std::int32_t ListDevices(std::int32_t detail, char* buffer, std::int32_t size) {
    const bool offers = detail != 0;
    return HandOver(kivo::FormatDeviceList(kivo::ListDevicesWithin(offers ? kDetailWait : kListWait, offers)), buffer,
                    size);
}

// The open board's device as the list names it. With registryLock held.
std::string ListedOpenDevice() {
    for (const std::string& node : kivo::CaptureNodes())
        if (kivo::SameNode(node, openDevice)) return node;
    return openDevice;
}

std::int32_t GetDevice(std::int32_t h, char* buffer, std::int32_t size) {
    std::lock_guard guard(registryLock);
    if (!openBoard || h != openHandle) return 0;
    return HandOver(ListedOpenDevice(), buffer, size);
}

bool InUse(const kivo::DeviceChoice& choice) {
    if (choice.kind == kivo::DeviceChoice::Kind::Virtual) return openDevice == "virtual";
    return openDevice != "virtual" && kivo::SameNode(choice.path, openDevice);
}

// Opens the chosen device beside the board's, then puts it in its place:
// a device that cannot be used leaves the board as it was.
std::int32_t SetDevice(std::int32_t h, const char* text) {
    std::optional<kivo::DeviceChoice> choice = text ? kivo::ParseDeviceChoice(text) : std::nullopt;
    if (!choice || choice->kind == kivo::DeviceChoice::Kind::Automatic) return -EINVAL;
    std::shared_ptr<LivePicture> old;
    kivo::BoardFiles files;
    {
        std::lock_guard guard(registryLock);
        if (!openBoard || h != openHandle) return 0;
        if (InUse(*choice)) return 1;
        files = FilesFromEnvironment();
        std::unique_ptr<LivePicture> board;
        std::string device;
        int result = kivo::OpenReplacement(*choice, kivo::KernelCalls(), files, *openBoard, board, device);
        if (result != 0) return result;
        kivo::TraceNote("device: " + openDevice + " -> " + device);
        old = std::exchange(openBoard, std::move(board));
        openDevice = device;
    }
    old->Close();  // stops and joins its frame thread
    const std::string saved = choice->kind == kivo::DeviceChoice::Kind::Virtual ? "virtual" : choice->path;
    if (!kivo::SaveBoardSettings(files, [&](kivo::SettingsFile& file) { file.device = saved; }))
        kivo::TraceNote("device: the choice was not saved in " + files.settingsPath);
    return 1;
}

// Runs a call that reaches no one board; `refused` when it fails to get
// memory (no exception leaves the library).
template <class Call>
std::int32_t Guarded(std::int32_t refused, Call call) {
    try {
        return call();
    } catch (...) {
        return refused;
    }
}

// Takes the program's settings folder while no board is open.
std::int32_t SetIniFolder(const char* folder) {
    if (!folder || folder[0] != '/') return 0;
    std::lock_guard guard(registryLock);
    if (openBoard) return 0;
    settingsFolder = folder;
    return 1;
}

}  // namespace

extern "C" {

std::int32_t QOR_SetIniFolder_32(const char* folder) {
    TraceLine trace("QOR_SetIniFolder_32");
    std::int32_t result = SetIniFolder(folder);
    trace.Text(folder, 4096).Finish(result);
    return result;
}

std::int32_t QOR_ListDevices_32(std::int32_t detail, char* buffer, std::int32_t size) {
    TraceLine trace("QOR_ListDevices_32");
    std::int32_t result = Guarded(0, [&] { return ListDevices(detail, buffer, size); });
    trace.Int(detail).Address(buffer).Int(size).Finish(result);
    return result;
}

std::int32_t QOR_GetDevice_32(std::int32_t h, char* buffer, std::int32_t size) {
    TraceLine trace("QOR_GetDevice_32");
    std::int32_t result = Guarded(0, [&] { return GetDevice(h, buffer, size); });
    trace.Int(h).Address(buffer).Int(size).Finish(result);
    return result;
}

std::int32_t QOR_SetDevice_32(std::int32_t h, const char* device) {
    TraceLine trace("QOR_SetDevice_32");
    std::int32_t result = Guarded(kOutOfResources, [&] { return SetDevice(h, device); });
    trace.Int(h).Text(device, 4096).Finish(result);
    return result;
}

std::int32_t QOR_Init_32(void) {
    TraceLine trace("QOR_Init_32");
    std::int32_t result = Init();
    trace.Finish(result);
    return result;
}

std::int32_t QOR_DeInit_32(std::int32_t h) {
    TraceLine trace("QOR_DeInit_32");
    std::int32_t result = DeInit(h);
    trace.Int(h).Finish(result);
    return result;
}

std::int32_t QOR_SaveIniFile_32(std::int32_t h, char* buffer) {
    TraceLine trace("QOR_SaveIniFile_32");
    std::int32_t result = WithBoard(h, 0, [](LivePicture& b) { return b.SaveSettings(); });
    trace.Int(h).Text(buffer, kivo::kSettingsBufferSize).Finish(result);
    return result;
}

std::int32_t QOR_GetIniFile_32(std::int32_t h, char* buffer) {
    TraceLine trace("QOR_GetIniFile_32");
    std::int32_t result =
        WithBoard(h, 0, [](LivePicture& b) { return b.ReadSettings(KnobInteger<std::int32_t>("KIVO_SETTINGS_READ")); });
    trace.Int(h).Text(buffer, kivo::kSettingsBufferSize).Finish(result);
    return result;
}

std::int32_t QOR_SetActiveSource_32(std::int32_t h, std::int32_t connector) {
    TraceLine trace("QOR_SetActiveSource_32");
    std::int32_t result = WithBoard(h, 0, [&](LivePicture& b) { return b.SetActiveSource(connector); });
    trace.Int(h).Int(connector).Finish(result);
    return result;
}

std::int32_t QOR_GetActiveSource_32(std::int32_t h) {
    TraceLine trace("QOR_GetActiveSource_32");
    std::int32_t result = WithBoard(h, kNoValue, [](LivePicture& b) { return b.GetActiveSource(); });
    trace.Int(h).Finish(result);
    return result;
}

std::int32_t QOR_SetSourceSystem_32(std::int32_t h, std::int32_t connector, std::int32_t standard) {
    TraceLine trace("QOR_SetSourceSystem_32");
    std::int32_t result = WithBoard(h, 0, [&](LivePicture& b) { return b.SetSourceSystem(connector, standard); });
    trace.Int(h).Int(connector).Int(standard).Finish(result);
    return result;
}

std::int32_t QOR_GetSourceSystem_32(std::int32_t h, std::int32_t connector) {
    TraceLine trace("QOR_GetSourceSystem_32");
    std::int32_t result = WithBoard(h, kNoValue, [&](LivePicture& b) { return b.GetSourceSystem(connector); });
    trace.Int(h).Int(connector).Finish(result);
    return result;
}

std::int32_t QOR_SetVideoColor_32(std::int32_t h, std::int32_t control, std::int32_t value) {
    TraceLine trace("QOR_SetVideoColor_32");
    std::int32_t result = WithBoard(h, 0, [&](LivePicture& b) { return b.SetVideoColor(control, value); });
    trace.Int(h).Int(control).Int(value).Finish(result);
    return result;
}

std::int32_t QOR_GetVideoColor_32(std::int32_t h, std::int32_t control, std::int32_t* value, std::int32_t* max,
                                  std::int32_t* min) {
    TraceLine trace("QOR_GetVideoColor_32");
    std::int32_t result = WithBoard(h, 0, [&](LivePicture& b) { return b.GetVideoColor(control, value, max, min); });
    trace.Int(h).Int(control).Ints(value, 1).Ints(max, 1).Ints(min, 1).Finish(result);
    return result;
}

std::int32_t QOR_SetCurInputViewport_32(std::int32_t h, RECT* rect) {
    TraceLine trace("QOR_SetCurInputViewport_32");
    std::int32_t result = WithBoard(h, 0, [&](LivePicture& b) { return b.SetInputViewport(rect); });
    trace.Int(h).Rect(rect).Finish(result);
    return result;
}

std::int32_t QOR_GetCurInputViewport_32(std::int32_t h, RECT* rect) {
    TraceLine trace("QOR_GetCurInputViewport_32");
    std::int32_t result = WithBoard(h, 0, [&](LivePicture& b) { return b.GetInputViewport(rect); });
    trace.Int(h).Rect(rect).Finish(result);
    return result;
}

std::int32_t QOR_SetOutputWindow_32(std::int32_t h, HWND window, std::int32_t* x, std::int32_t* y,
                                    std::int32_t* width, std::int32_t* height) {
    TraceLine trace("QOR_SetOutputWindow_32");
    std::int32_t result = WithBoard(h, 0, [&](LivePicture& b) { return b.SetOutputWindow(window, x, y, width, height); });
    trace.Int(h).Address(window).Ints(x, 1).Ints(y, 1).Ints(width, 1).Ints(height, 1).Finish(result);
    return result;
}

std::int32_t QOR_GetOutputWindow_32(std::int32_t h, HWND* window, std::int32_t* x, std::int32_t* y,
                                    std::int32_t* width, std::int32_t* height) {
    TraceLine trace("QOR_GetOutputWindow_32");
    std::int32_t result = WithBoard(h, 0, [&](LivePicture& b) { return b.GetOutputWindow(window, x, y, width, height); });
    trace.Int(h).Window(window).Ints(x, 1).Ints(y, 1).Ints(width, 1).Ints(height, 1).Finish(result);
    return result;
}

std::int32_t QOR_Freeze_32(std::int32_t h) {
    TraceLine trace("QOR_Freeze_32");
    std::int32_t result = WithBoard(h, 0, [](LivePicture& b) { return b.Freeze(); });
    trace.Int(h).Finish(result);
    return result;
}

std::int32_t QOR_UnFreeze_32(std::int32_t h) {
    TraceLine trace("QOR_UnFreeze_32");
    std::int32_t result = WithBoard(h, 0, [](LivePicture& b) { return b.UnFreeze(); });
    trace.Int(h).Finish(result);
    return result;
}

std::int32_t QOR_FreezeAndGrabFrame_32(std::int32_t h, std::int32_t format) {
    TraceLine trace("QOR_FreezeAndGrabFrame_32");
    std::int32_t result = WithBoard(h, 0, [&](LivePicture& b) { return b.FreezeAndGrab(format); });
    trace.Int(h).Int(format).Finish(result);
    return result;
}

std::int32_t QOR_GrabFrameToBuff_32(std::int32_t h, void* buffer, std::int32_t size) {
    TraceLine trace("QOR_GrabFrameToBuff_32");
    std::int32_t result = WithBoard(h, 0, [&](LivePicture& b) { return b.GrabToBuffer(buffer, size); });
    trace.Int(h).Address(buffer).Int(size).Finish(result);
    return result;
}

std::int32_t QOR_GrabFrameToFile_32(std::int32_t h, const char* path) {
    TraceLine trace("QOR_GrabFrameToFile_32");
    std::int32_t result = WithBoard(h, 0, [&](LivePicture& b) { return b.GrabToFile(path); });
    trace.Int(h).Text(path, 4096).Finish(result);
    return result;
}

}  // extern "C"
