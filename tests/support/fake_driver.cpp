// SPDX-License-Identifier: MIT
#include "fake_driver.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>

namespace fake {
namespace {

// The one board every entry point reads and writes; Install resets it to its defaults, and tests
// reach it through board().
Board current;

using I = std::int32_t;

// Appends the call to current.calls as "Name(a, b)": the fold writes the separator before each
// argument, empty before the first and ", " after, so Record("X", 1, 2) gives "X(1, 2)"; with no
// arguments the separator is never read.
template <class... Args>
void Record(const char* name, Args... args) {
    std::ostringstream line;
    line << name << '(';
    [[maybe_unused]] const char* separator = "";
    ((line << separator << args, separator = ", "), ...);
    line << ')';
    current.calls.push_back(line.str());
}

// Shows a rectangle in the call log as "{left top right bottom}", so the board's default viewport
// reads "{1 1 721 481}".
std::string Rect(const RECT* r) {
    std::ostringstream text;
    text << '{' << r->left << ' ' << r->top << ' ' << r->right << ' ' << r->bottom << '}';
    return text.str();
}

// Answers the board's initResult, 0 unless the test sets it.
I Init() {
    Record("QOR_Init_32");
    return current.initResult;
}
I DeInit(I h) {
    Record("QOR_DeInit_32", h);
    return 1;
}
I SaveIniFile(I h, char*) {
    Record("QOR_SaveIniFile_32", h);
    return 1;
}
// The buffer is not touched; the answer is the board's iniResult.
I GetIniFile(I h, char*) {
    Record("QOR_GetIniFile_32", h);
    return current.iniResult;
}
// GetActiveSource answers the last connector stored here, or 1 before any.
I SetActiveSource(I h, I connector) {
    Record("QOR_SetActiveSource_32", h, connector);
    current.activeSource = connector;
    return 1;
}
I GetActiveSource(I h) {
    Record("QOR_GetActiveSource_32", h);
    return current.activeSource;
}
// Only connectors 0 to 2 are stored; others are logged and answered 1, and GetSourceSystem answers
// -1 for them.
I SetSourceSystem(I h, I connector, I standard) {
    Record("QOR_SetSourceSystem_32", h, connector, standard);
    if (connector >= 0 && connector < 3) current.standards[connector] = standard;
    return 1;
}
I GetSourceSystem(I h, I connector) {
    Record("QOR_GetSourceSystem_32", h, connector);
    return connector >= 0 && connector < 3 ? current.standards[connector] : -1;
}
// Only the value of controls 0 to 4 changes; their max and min stay as the board set them, and
// other controls are logged and dropped.
I SetVideoColor(I h, I control, I value) {
    Record("QOR_SetVideoColor_32", h, control, value);
    if (control >= 0 && control < 5) current.colors[control].value = value;
    return 1;
}
// For a control outside 0 to 4 it answers 0 and leaves the three outputs unwritten.
I GetVideoColor(I h, I control, I* value, I* max, I* min) {
    Record("QOR_GetVideoColor_32", h, control);
    if (control < 0 || control >= 5) return 0;
    *value = current.colors[control].value;
    *max = current.colors[control].max;
    *min = current.colors[control].min;
    return 1;
}
I SetCurInputViewport(I h, RECT* rect) {
    Record("QOR_SetCurInputViewport_32", h, Rect(rect));
    current.viewport = *rect;
    return 1;
}
I GetCurInputViewport(I h, RECT* rect) {
    Record("QOR_GetCurInputViewport_32", h);
    *rect = current.viewport;
    return 1;
}
// The handle is logged as "window" or "null" so the log does not depend on handle values; the
// position and size logged are the ones passed in.
I SetOutputWindow(I h, HWND window, I* x, I* y, I* width, I* height) {
    Record("QOR_SetOutputWindow_32", h, window ? "window" : "null", *x, *y, *width, *height);
    *x = *y = *width = *height = -999;  // written back; the controller must not read it
    return 1;
}
// Logs the call and answers 0, writing none of its outputs.
I GetOutputWindow(I h, HWND*, I*, I*, I*, I*) {
    Record("QOR_GetOutputWindow_32", h);
    return 0;
}
I Freeze(I h) {
    Record("QOR_Freeze_32", h);
    return 1;
}
I UnFreeze(I h) {
    Record("QOR_UnFreeze_32", h);
    return 1;
}
I FreezeAndGrabFrame(I h, I format) {
    Record("QOR_FreezeAndGrabFrame_32", h, format);
    return 1;
}
// Logs the call and answers 0 without writing into the buffer.
I GrabFrameToBuff(I h, void*, I) {
    Record("QOR_GrabFrameToBuff_32", h);
    return 0;
}
// With no grabbedFile it answers 0 and creates no file; otherwise it writes the board's bytes to
// the path in binary and answers 1.
I GrabFrameToFile(I h, const char* path) {
    Record("QOR_GrabFrameToFile_32", h, path);
    if (!current.grabbedFile) return 0;
    std::ofstream(path, std::ios::binary) << *current.grabbedFile;
    return 1;
}

// Hands a text over as the library does: its size with the NUL, written
// only when the buffer holds it.
I HandOver(const std::string& text, char* buffer, I size) {
    // needed counts the NUL: for "abc" it is 4, so a 3-byte or null buffer gets nothing yet learns
    // to ask again with 4.
    const auto needed = static_cast<I>(text.size() + 1);
    if (buffer && size >= needed) std::copy(text.c_str(), text.c_str() + needed, buffer);
    return needed;
}

// detail is only logged; the answer is the board's device list.
I ListDevices(I detail, char* buffer, I size) {
    Record("QOR_ListDevices_32", detail, size);
    return HandOver(current.devices, buffer, size);
}

I GetDevice(I h, char* buffer, I size) {
    Record("QOR_GetDevice_32", h, size);
    return HandOver(current.device, buffer, size);
}

// An answer other than 1 is handed back at once, leaving device and source alone; on success a
// device listed in connectorOf also moves activeSource, so connectorOf["/dev/video4"] = 2 makes
// GetActiveSource answer 2.
I SetDevice(I h, const char* device) {
    Record("QOR_SetDevice_32", h, device);
    if (current.setDeviceResult != 1) return current.setDeviceResult;
    current.device = device;
    if (auto connector = current.connectorOf.find(device); connector != current.connectorOf.end())
        current.activeSource = connector->second;
    return 1;
}

// Pairs an export name with its function cast to FARPROC; the caller has to cast it back to the
// matching signature before calling.
template <class Function>
std::pair<std::string, FARPROC> Entry(const char* name, Function function) {
    return {name, reinterpret_cast<FARPROC>(function)};
}

}  // namespace

// Cuts each logged call at '(', so "QOR_Init_32()" becomes "QOR_Init_32".
std::vector<std::string> Board::Names() const {
    std::vector<std::string> names;
    for (const auto& call : calls) names.push_back(call.substr(0, call.find('(')));
    return names;
}

Board& board() { return current; }

// The board is reset before registering, so each test starts from its defaults.
void Install(const std::string& missing) {
    current = Board{};
    win::ModuleTable table = {
        Entry("QOR_Init_32", &Init),
        Entry("QOR_DeInit_32", &DeInit),
        Entry("QOR_SaveIniFile_32", &SaveIniFile),
        Entry("QOR_GetIniFile_32", &GetIniFile),
        Entry("QOR_SetActiveSource_32", &SetActiveSource),
        Entry("QOR_GetActiveSource_32", &GetActiveSource),
        Entry("QOR_SetSourceSystem_32", &SetSourceSystem),
        Entry("QOR_GetSourceSystem_32", &GetSourceSystem),
        Entry("QOR_SetVideoColor_32", &SetVideoColor),
        Entry("QOR_GetVideoColor_32", &GetVideoColor),
        Entry("QOR_SetCurInputViewport_32", &SetCurInputViewport),
        Entry("QOR_GetCurInputViewport_32", &GetCurInputViewport),
        Entry("QOR_SetOutputWindow_32", &SetOutputWindow),
        Entry("QOR_GetOutputWindow_32", &GetOutputWindow),
        Entry("QOR_Freeze_32", &Freeze),
        Entry("QOR_UnFreeze_32", &UnFreeze),
        Entry("QOR_FreezeAndGrabFrame_32", &FreezeAndGrabFrame),
        Entry("QOR_GrabFrameToBuff_32", &GrabFrameToBuff),
        Entry("QOR_GrabFrameToFile_32", &GrabFrameToFile),
        Entry("QOR_ListDevices_32", &ListDevices),
        Entry("QOR_GetDevice_32", &GetDevice),
        Entry("QOR_SetDevice_32", &SetDevice),
    };
    // The default "" matches no name, so then every entry is registered.
    std::erase_if(table, [&](const auto& entry) { return entry.first == missing; });
    win::RegisterModule("QORDCI32.DLL", std::move(table));
}

// The board is not reset here, so a test can still read the calls after uninstalling.
void Uninstall() { win::UnregisterModule("QORDCI32.DLL"); }

}  // namespace fake
