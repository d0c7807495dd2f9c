// SPDX-License-Identifier: MIT
#include "app/command_line.h"

#include "app/install_layout.h"
#include "board/kivodll.h"
#include "win/win.h"

#include <cstdint>
#include <cstdio>

#ifndef DUVEZ_VERSION
// The version printed when the build defines none.
#define DUVEZ_VERSION "unknown"
#endif

namespace {

// A device as --device takes it: as the settings file's device= key.
bool IsDeviceChoice(const std::string& text) { return text == "auto" || text == "virtual" || text.starts_with('/'); }

// A Wrong line carries its message in the third field.
CommandLine Wrong(const std::string& why) { return {CommandLine::Action::Wrong, {}, why}; }

using ListDevices = std::int32_t (*)(std::int32_t detail, char* buffer, std::int32_t size);

// The library's device list with what each device offers; false when the
// library cannot be loaded or cannot list.
bool ReadDeviceList(std::vector<BoardDevice>& devices) {
    // Set before loading: LoadLibraryA tries the executable's folder, then this folder, then the
    // system's.
    SetDllDirectoryA(PrivateLibraryFolder(win::ExecutablePath()).c_str());
    HMODULE library = LoadLibraryA("QORDCI32.DLL");
    if (!library) return false;
    // Without the list function, text stays empty and the reading fails.
    auto list = reinterpret_cast<ListDevices>(GetProcAddress(library, "QOR_ListDevices_32"));
    // Room that holds any list but a huge one: the devices are probed once.
    std::optional<std::string> text;
    // The list is asked for with 64 KiB of room.
    if (list) text = TextFromLibrary([&](char* buffer, std::int32_t size) { return list(1, buffer, size); }, 64 * 1024);
    // The text is a string of its own, so it stays valid after the library is freed.
    FreeLibrary(library);
    if (!text) return false;
    devices = ParseDeviceList(*text);
    return true;
}

// "NAME  PATH" a device, what it offers indented under it, the virtual board last.
void PrintDeviceList(const std::vector<BoardDevice>& devices) {
    for (const BoardDevice& device : devices) {
        std::printf("%s  %s%s\n", device.name.c_str(), device.path.c_str(),
                    device.problem.empty() ? "" : ("  (cannot be used: " + device.problem + ")").c_str());
        for (const std::string& offer : device.offers) std::printf("    %s\n", offer.c_str());
    }
    // The virtual board is listed even when no device is found.
    std::printf("Virtual board  virtual\n");
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    // Arguments are taken left to right, and a later --device replaces an earlier one.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Help and version answer at once and ignore later arguments, but an earlier wrong
        // argument has already been rejected.
        if (argument == "--help" || argument == "-h") return {CommandLine::Action::Help, {}, {}};
        if (argument == "--version") return {CommandLine::Action::Version, {}, {}};
        if (argument == "--list-devices") {
            line.action = CommandLine::Action::ListDevices;
        } else if (argument == "--device" || argument.starts_with("--device=")) {
            std::string device;
            if (argument == "--device") {
                if (i + 1 == arguments.size()) return Wrong("option '--device' needs a device");
                // The next argument is taken as the device even when it starts with "--";
                // IsDeviceChoice then judges it.
                device = arguments[++i];
            } else {
                // Skips "--device=", 9 characters; an empty value is then rejected.
                device = argument.substr(9);
            }
            if (!IsDeviceChoice(device))
                return Wrong("'" + device + "' is no device: give a device's path, 'virtual' or 'auto'");
            line.device = device;
        } else {
            // A word starting with '-' is an unknown option; any other word is an unexpected
            // argument.
            return Wrong((argument.starts_with('-') ? "unknown option '" : "unexpected argument '") + argument + "'");
        }
    }
    return line;
}

std::string UsageText(const std::string& program) {
    return "Usage: " + program +
           " [--device PATH|virtual|auto]\n"
           "       " + program + " --list-devices | --help | --version\n"
           "Shows the capture board's live picture and captures its frames.\n"
           "\n"
           "  --device PATH|virtual|auto  start with this capture device (a path such as\n"
           "                              /dev/video0), the virtual board, or the first\n"
           "                              device found; the menu's Device entry changes it\n"
           "  --list-devices              list the capture devices and what they offer\n"
           "  -h, --help                  show this help\n"
           "  --version                   show the version\n";
}

int AnswerWithoutDisplay(const CommandLine& line, const std::string& program) {
    switch (line.action) {
        // Exit codes: 0 for help, version and a device list, 1 when the library cannot list, 2 for
        // wrong usage.
        case CommandLine::Action::Help: std::fputs(UsageText(program).c_str(), stdout); return 0;
        case CommandLine::Action::Version: std::printf("DUVEZ %s\n", DUVEZ_VERSION); return 0;
        case CommandLine::Action::ListDevices: {
            std::vector<BoardDevice> devices;
            if (!ReadDeviceList(devices)) {
                std::fprintf(stderr, "%s: the board library QORDCI32.DLL could not list the devices\n", program.c_str());
                return 1;
            }
            PrintDeviceList(devices);
            return 0;
        }
        case CommandLine::Action::Wrong:
            std::fprintf(stderr, "%s: %s\n%s", program.c_str(), line.wrong.c_str(), UsageText(program).c_str());
            return 2;
        // Run gets no answer here and returns 0.
        case CommandLine::Action::Run: break;
    }
    return 0;
}
