// SPDX-License-Identifier: MIT
#include "kivodll.h"

#include "app/language.h"

#include <cstring>

namespace {

// Loaded by name alone, so the search includes the folder WinMain passed to SetDllDirectoryA.
constexpr const char* kLibraryName = "QORDCI32.DLL";
// Any negative hBoard means no board. This value holds before Open succeeds and again after the
// destructor deinitializes the board.
constexpr std::int32_t kNoBoard = -16;

// The range is half-open: valid indices run from 0 to count - 1, so InRange(5, 5) is false.
bool InRange(int index, int count) { return index >= 0 && index < count; }

}  // namespace

// Every entry point starts null, hBoard negative and iniLoaded 0, so a destructor that runs after
// a failed or skipped Open releases nothing it never got.
KIVODLL::KIVODLL()
    : iniLoaded(0),
      iniName{},
      hLibrary(nullptr),
      hBoard(kNoBoard),
      frozen(0),
      inputRect{},
      outX(0),
      outY(0),
      outWidth(0),
      outHeight(0),
      sourceSystem(0),
      frameFormat(2),  // 24-bit until the settings window chooses
      activeSource(0),
      colors{},
      QOR_Init_32(nullptr),
      QOR_DeInit_32(nullptr),
      QOR_SaveIniFile_32(nullptr),
      QOR_GetIniFile_32(nullptr),
      QOR_SetActiveSource_32(nullptr),
      QOR_GetActiveSource_32(nullptr),
      QOR_SetSourceSystem_32(nullptr),
      QOR_GetSourceSystem_32(nullptr),
      QOR_SetVideoColor_32(nullptr),
      QOR_GetVideoColor_32(nullptr),
      QOR_SetCurInputViewport_32(nullptr),
      QOR_GetCurInputViewport_32(nullptr),
      QOR_SetOutputWindow_32(nullptr),
      QOR_GetOutputWindow_32(nullptr),
      QOR_Freeze_32(nullptr),
      QOR_UnFreeze_32(nullptr),
      QOR_FreezeAndGrabFrame_32(nullptr),
      QOR_GrabFrameToBuff_32(nullptr),
      QOR_GrabFrameToFile_32(nullptr),
      QOR_ListDevices_32(nullptr),
      QOR_GetDevice_32(nullptr),
      QOR_SetDevice_32(nullptr) {}

// The order matters: the settings are saved while the board is still open, and the board is
// deinitialized before the library holding its entry points is freed. iniLoaded becomes 1 only
// after QOR_GetIniFile_32 has been resolved and called.
KIVODLL::~KIVODLL() {
    if (iniLoaded == 1) QOR_SaveIniFile_32(hBoard, iniName);
    if (hBoard >= 0) {
        QOR_DeInit_32(hBoard);
        hBoard = kNoBoard;
    }
    if (hLibrary) FreeLibrary(hLibrary);
}

// Each step needs the one before it: the library, then its entry points, then the settings folder,
// then the board, then its INI. Once QOR_Init_32 has succeeded, hBoard stays set even if a later
// step fails, so the destructor still deinitializes the board.
int KIVODLL::Open(const std::string& settingsFolder) {
    hLibrary = LoadLibraryA(kLibraryName);
    if (!hLibrary) {
        ReportError(Tr("Library not found"), kLibraryName, 0);
        return 0;
    }
    if (!ResolveEntryPoints()) {
        ReportError(Tr("Library is not valid"), kLibraryName, 0);
        return 0;
    }
    NameSettingsFolder(settingsFolder);
    hBoard = QOR_Init_32();
    if (hBoard < 0) {
        ReportError(Tr("Board initialization failed"), nullptr, hBoard);
        return 0;
    }
    iniLoaded = QOR_GetIniFile_32(hBoard, iniName);
    if (iniLoaded == 0) {
        ReportError(Tr("Could not read the INI file"), nullptr, 0);
        return 0;
    }
    // Caches each control's value and range, so GetVideoColor can answer without calling the
    // library.
    for (int i = 0; i < kColorCount; ++i) RefreshVideoColor(i);
    return 1;
}

int KIVODLL::IsOpen() { return hBoard >= 0 ? 1 : 0; }

namespace {

// Looks one name up into `slot`; false when the library lacks it.
template <class Function>
bool Resolve(HMODULE library, const char* name, Function& slot) {
    // The cast gives the address the slot's exact function-pointer type; a name that is not found
    // leaves the slot null.
    slot = reinterpret_cast<Function>(GetProcAddress(library, name));
    return slot != nullptr;
}

}  // namespace

int KIVODLL::ResolveEntryPoints() {
    // The && chain stops at the first missing name, leaving the later slots null; any missing
    // required name makes the whole library invalid.
    bool found = Resolve(hLibrary, "QOR_Init_32", QOR_Init_32) &&
                 Resolve(hLibrary, "QOR_DeInit_32", QOR_DeInit_32) &&
                 Resolve(hLibrary, "QOR_SaveIniFile_32", QOR_SaveIniFile_32) &&
                 Resolve(hLibrary, "QOR_GetIniFile_32", QOR_GetIniFile_32) &&
                 Resolve(hLibrary, "QOR_SetActiveSource_32", QOR_SetActiveSource_32) &&
                 Resolve(hLibrary, "QOR_GetActiveSource_32", QOR_GetActiveSource_32) &&
                 Resolve(hLibrary, "QOR_SetSourceSystem_32", QOR_SetSourceSystem_32) &&
                 Resolve(hLibrary, "QOR_GetSourceSystem_32", QOR_GetSourceSystem_32) &&
                 Resolve(hLibrary, "QOR_SetVideoColor_32", QOR_SetVideoColor_32) &&
                 Resolve(hLibrary, "QOR_GetVideoColor_32", QOR_GetVideoColor_32) &&
                 Resolve(hLibrary, "QOR_SetCurInputViewport_32", QOR_SetCurInputViewport_32) &&
                 Resolve(hLibrary, "QOR_GetCurInputViewport_32", QOR_GetCurInputViewport_32) &&
                 Resolve(hLibrary, "QOR_SetOutputWindow_32", QOR_SetOutputWindow_32) &&
                 Resolve(hLibrary, "QOR_GetOutputWindow_32", QOR_GetOutputWindow_32) &&
                 Resolve(hLibrary, "QOR_Freeze_32", QOR_Freeze_32) &&
                 Resolve(hLibrary, "QOR_UnFreeze_32", QOR_UnFreeze_32) &&
                 Resolve(hLibrary, "QOR_FreezeAndGrabFrame_32", QOR_FreezeAndGrabFrame_32) &&
                 Resolve(hLibrary, "QOR_GrabFrameToBuff_32", QOR_GrabFrameToBuff_32) &&
                 Resolve(hLibrary, "QOR_GrabFrameToFile_32", QOR_GrabFrameToFile_32);
    // Optional: a library without them has no device to move to.
    if (!Resolve(hLibrary, "QOR_ListDevices_32", QOR_ListDevices_32) ||
        !Resolve(hLibrary, "QOR_GetDevice_32", QOR_GetDevice_32) ||
        !Resolve(hLibrary, "QOR_SetDevice_32", QOR_SetDevice_32)) {
        // All three are kept or none: clearing the rest lets CanSwitchDevice test QOR_SetDevice_32
        // alone.
        QOR_ListDevices_32 = nullptr;
        QOR_GetDevice_32 = nullptr;
        QOR_SetDevice_32 = nullptr;
    }
    return found ? 1 : 0;
}

// A library that cannot be told keeps its file beside itself.
void KIVODLL::NameSettingsFolder(const std::string& folder) {
    using SetIniFolder = std::int32_t (*)(const char* folder);
    SetIniFolder setFolder = nullptr;
    // An empty folder skips the lookup entirely. This runs in Open before QOR_Init_32 and before
    // the INI is read into iniName.
    if (!folder.empty() && Resolve(hLibrary, "QOR_SetIniFolder_32", setFolder)) setFolder(folder.c_str());
}

void KIVODLL::ReportError(const char* message, const char* detail, int code) {
    // The text reads "message [detail](code)", for example "Library not found [QORDCI32.DLL](0)",
    // or "message (code)" when there is no detail. With a null caption, the box shows the system's
    // default title.
    char text[128];
    if (detail)
        wsprintfA(text, "%s [%s](%d)", message, detail, code);
    else
        wsprintfA(text, "%s (%d)", message, code);
    MessageBoxA(nullptr, text, nullptr, MB_OK);
}

namespace {

// A value below min becomes min, then one above max becomes max.
std::int32_t Clamp(std::int32_t value, std::int32_t min, std::int32_t max) {
    // For example, 300 in 0..255 gives 255. When min is above max, max wins: 0 in 10..5 first
    // becomes 10, then 5.
    if (value < min) value = min;
    if (value > max) value = max;
    return value;
}

}  // namespace

// An index outside the controls is ignored. The clamped value is both cached and sent, so the
// cache matches what the board was told: 300 with a 0..255 range sends 255.
void KIVODLL::SetVideoColor(int index, int value) {
    if (!InRange(index, kColorCount)) return;
    Color& color = colors[index];
    color.value = Clamp(value, color.min, color.max);
    QOR_SetVideoColor_32(hBoard, index, color.value);
}

// Answers from the cache that RefreshVideoColor fills, without calling the library; an index
// outside the controls leaves all three outputs as they were.
void KIVODLL::GetVideoColor(int index, int& value, int& min, int& max) {
    if (!InRange(index, kColorCount)) return;
    value = colors[index].value;
    min = colors[index].min;
    max = colors[index].max;
}

void KIVODLL::RefreshVideoColor(int index) {
    if (!InRange(index, kColorCount)) return;
    Color& color = colors[index];
    // The library's argument order is value, max, min, matching Color's field order. The value
    // read is then clamped into the range read with it.
    QOR_GetVideoColor_32(hBoard, index, &color.value, &color.max, &color.min);
    color.value = Clamp(color.value, color.min, color.max);
}

int KIVODLL::GetActiveSource() {
    // Queries the board on every call and caches the answer, which GetSourceSystem and
    // SetSourceSystem use as their connector.
    activeSource = QOR_GetActiveSource_32(hBoard);
    return activeSource;
}

void KIVODLL::SetActiveSource(int connector) {
    if (!InRange(connector, kConnectorCount)) return;
    activeSource = connector;
    QOR_SetActiveSource_32(hBoard, connector);
}

int KIVODLL::GetSourceSystem() {
    // Reads the standard for the cached connector, so it follows the last GetActiveSource or
    // SetActiveSource call.
    sourceSystem = QOR_GetSourceSystem_32(hBoard, activeSource);
    return sourceSystem;
}

void KIVODLL::SetSourceSystem(int standard) {
    if (!InRange(standard, kStandardCount)) return;
    // The cached sourceSystem is left unchanged; it is updated only by the next GetSourceSystem.
    QOR_SetSourceSystem_32(hBoard, activeSource, standard);
}

void KIVODLL::SetFrameFormat(int format) {
    // The format is only stored and takes effect at the next GrabToFile; an out-of-range format
    // keeps the previous one.
    if (InRange(format, kFrameFormatCount)) frameFormat = format;
}

void KIVODLL::GetInputViewport(int& x, int& y, int& width, int& height) {
    QOR_GetCurInputViewport_32(hBoard, &inputRect);
    x = inputRect.left;
    y = inputRect.top;
    // Width and height come from the unclamped rect, and only then are x and y held to 1..255:
    // left 0 and right 640 give x 1 and width 640.
    width = inputRect.right - inputRect.left;
    height = inputRect.bottom - inputRect.top;
    if (x < 1) x = 1;
    if (y < 1) y = 1;
    if (x > 255) x = 255;
    if (y > 255) y = 255;
}

void KIVODLL::SetInputViewport(int x, int y, int width, int height) {
    // This is the inverse of the size form: x 10 and width 100 make right 110.
    inputRect = {x, y, x + width, y + height};
    QOR_SetCurInputViewport_32(hBoard, &inputRect);
}

void KIVODLL::SetOutputWindow(HWND window, int x, int y, int width, int height) {
    outX = x;
    outY = y;
    outWidth = width;
    outHeight = height;
    // The library takes non-const pointers, so anything it writes back lands in these copies,
    // leaving outX through outHeight as requested.
    std::int32_t copyX = x, copyY = y, copyWidth = width, copyHeight = height;
    QOR_SetOutputWindow_32(hBoard, window, &copyX, &copyY, &copyWidth, &copyHeight);
}

void KIVODLL::ToggleFreeze() {
    // frozen mirrors the last freeze or unfreeze made through this class, and it picks which of
    // the two calls is sent next.
    if (frozen == 1) {
        QOR_UnFreeze_32(hBoard);
        frozen = 0;
    } else {
        QOR_Freeze_32(hBoard);
        frozen = 1;
    }
}

void KIVODLL::UnFreeze() {
    // Unfreezes regardless of frozen, and always leaves it at 0.
    QOR_UnFreeze_32(hBoard);
    frozen = 0;
}

void KIVODLL::GrabToFile(const char* path) {
    // Uses the format chosen by SetFrameFormat (2 until one is chosen), then hands the frame to
    // the library with the path.
    QOR_FreezeAndGrabFrame_32(hBoard, frameFormat);
    QOR_GrabFrameToFile_32(hBoard, path);
}

namespace {

// Empty parts are kept: "a\t\tc" gives "a", "", "c"; a trailing separator adds an empty last part,
// and "" gives one empty part.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

}  // namespace

// For example, "/dev/video0\tCam\n\tYUYV\n" gives one device with path /dev/video0, name Cam, no
// problem and the offer "YUYV".
std::vector<BoardDevice> ParseDeviceList(const std::string& text) {
    std::vector<BoardDevice> devices;
    bool listed = false;  // the offers that follow belong to a device listed
    for (const std::string& line : Split(text, '\n')) {
        if (line.empty()) continue;
        // listed starts false, so a tab line before any device is dropped, and devices.back() is
        // reached only after a device has been pushed.
        if (line.front() == '\t') {
            if (listed) devices.back().offers.push_back(line.substr(1));
            continue;
        }
        std::vector<std::string> fields = Split(line, '\t');
        // Missing fields become empty, so "p\tn" has no problem; fields past the third are
        // discarded.
        fields.resize(3);
        listed = !fields[0].empty();
        // An empty name falls back to the path; an empty path skips the line and every offer line
        // that follows it.
        if (listed) devices.push_back({fields[0], fields[1].empty() ? fields[0] : fields[1], fields[2], {}});
    }
    return devices;
}

// Asked a few times at most, as the text may grow in between.
std::optional<std::string> TextFromLibrary(const std::function<std::int32_t(char* buffer, std::int32_t size)>& call,
                                           std::int32_t room) {
    // The buffer starts as room zero bytes. needed counts the NUL, and the resize drops it.
    std::string text(static_cast<std::size_t>(room), '\0');
    // For example, with room 4096 the call answers 5000; the buffer grows to 5000, and a second
    // answer of 5000 gives 4999 characters. Three answers, each larger than the buffer, give
    // nothing.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto size = static_cast<std::int32_t>(text.size());
        std::int32_t needed = call(text.data(), size);
        if (needed <= 0) return std::nullopt;
        if (needed <= size) {
            text.resize(static_cast<std::size_t>(needed - 1));
            return text;
        }
        text.assign(static_cast<std::size_t>(needed), '\0');
    }
    return std::nullopt;
}

// Requires both the optional entry points and an open board.
int KIVODLL::CanSwitchDevice() { return QOR_SetDevice_32 && hBoard >= 0 ? 1 : 0; }

// The list is asked for without detail; a failed call becomes an empty text, and so an empty list.
std::vector<BoardDevice> KIVODLL::ListDevices() {
    if (!CanSwitchDevice()) return {};
    return ParseDeviceList(
        TextFromLibrary([&](char* buffer, std::int32_t size) { return QOR_ListDevices_32(0, buffer, size); })
            .value_or(""));
}

// Returns empty when the library cannot switch devices or the call fails.
std::string KIVODLL::CurrentDevice() {
    if (!CanSwitchDevice()) return {};
    return TextFromLibrary([&](char* buffer, std::int32_t size) { return QOR_GetDevice_32(hBoard, buffer, size); })
        .value_or("");
}

int KIVODLL::SwitchDevice(const std::string& path, const std::string& name) {
    if (!CanSwitchDevice()) return 0;
    // The leaving device's settings are saved first, because iniName is read again for the new
    // device.
    if (iniLoaded == 1) QOR_SaveIniFile_32(hBoard, iniName);
    std::int32_t result = QOR_SetDevice_32(hBoard, path.c_str());
    // A failed move returns before touching frozen, iniName or any cached value.
    if (result != 1) {
        // The usual notice, its detail the device's name (of any length).
        std::string text = std::string(Tr("Board initialization failed")) + " [" + name + "](" + std::to_string(result) + ")";
        MessageBoxA(nullptr, text.c_str(), nullptr, MB_OK);
        return 0;
    }
    // After the move, frozen is reset, and the new device's INI, colours, connector and standard
    // are all read again. A failed INI read is shown, but the switch still returns 1.
    frozen = 0;
    iniLoaded = QOR_GetIniFile_32(hBoard, iniName);
    if (iniLoaded == 0) ReportError(Tr("Could not read the INI file"), nullptr, 0);
    for (int i = 0; i < kColorCount; ++i) RefreshVideoColor(i);
    GetActiveSource();
    GetSourceSystem();
    return 1;
}
