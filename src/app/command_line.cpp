// SPDX-License-Identifier: MIT
#include "app/command_line.h"

#include "app/install_layout.h"
#include "win/win.h"

#include <cstdint>
#include <cstdio>

#ifndef DUVEZ_VERSION
#define DUVEZ_VERSION "unknown"
#endif

namespace {

// A device as --device takes it: as the settings file's device= key.
bool IsDeviceChoice(const std::string& text) { return text == "auto" || text == "virtual" || text.starts_with('/'); }

CommandLine Wrong(const std::string& why) { return {CommandLine::Action::Wrong, {}, why}; }

using ListDevices = std::int32_t (*)(std::int32_t detail, char* buffer, std::int32_t size);

// The library's device list with what each device offers; false when the
// library cannot be loaded or lists nothing.
bool ReadDeviceList(std::string& text) {
    SetDllDirectoryA(PrivateLibraryFolder(win::ExecutablePath()).c_str());
    HMODULE library = LoadLibraryA("QORDCI32.DLL");
    if (!library) return false;
    auto list = reinterpret_cast<ListDevices>(GetProcAddress(library, "QOR_ListDevices_32"));
    bool read = false;
    // Room that holds any list but a huge one: the devices are probed once.
    std::int32_t size = 64 * 1024;
    for (int attempt = 0; list && attempt < 3 && !read; ++attempt) {
        text.assign(static_cast<std::size_t>(size), '\0');
        std::int32_t needed = list(1, text.data(), size);
        if (needed <= 0) break;
        if (needed <= size) {
            text.resize(static_cast<std::size_t>(needed - 1));
            read = true;
        }
        size = needed;
    }
    FreeLibrary(library);
    return read;
}

// "NAME  PATH" a device, what it offers indented under it, the virtual board last.
void PrintDeviceList(const std::string& text) {
    std::string::size_type start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        if (line.front() == '\t') {
            std::printf("    %s\n", line.c_str() + 1);
            continue;
        }
        const auto tab = line.find('\t');
        const auto tab2 = tab == std::string::npos ? std::string::npos : line.find('\t', tab + 1);
        const std::string path = line.substr(0, tab);
        const std::string name = tab == std::string::npos ? path : line.substr(tab + 1, tab2 - tab - 1);
        const std::string problem = tab2 == std::string::npos ? "" : line.substr(tab2 + 1);
        std::printf("%s  %s%s\n", name.c_str(), path.c_str(),
                    problem.empty() ? "" : ("  (cannot be used: " + problem + ")").c_str());
    }
    std::printf("Virtual board  virtual\n");
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") return {CommandLine::Action::Help, {}, {}};
        if (argument == "--version") return {CommandLine::Action::Version, {}, {}};
        if (argument == "--list-devices") {
            line.action = CommandLine::Action::ListDevices;
        } else if (argument == "--device" || argument.starts_with("--device=")) {
            std::string device;
            if (argument == "--device") {
                if (i + 1 == arguments.size()) return Wrong("option '--device' needs a device");
                device = arguments[++i];
            } else {
                device = argument.substr(9);
            }
            if (!IsDeviceChoice(device))
                return Wrong("'" + device + "' is no device: give a device's path, 'virtual' or 'auto'");
            line.device = device;
        } else {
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
        case CommandLine::Action::Help: std::fputs(UsageText(program).c_str(), stdout); return 0;
        case CommandLine::Action::Version: std::printf("DUVEZ %s\n", DUVEZ_VERSION); return 0;
        case CommandLine::Action::ListDevices: {
            std::string text;
            if (!ReadDeviceList(text)) {
                std::fprintf(stderr, "%s: the board library QORDCI32.DLL could not list the devices\n", program.c_str());
                return 1;
            }
            PrintDeviceList(text);
            return 0;
        }
        case CommandLine::Action::Wrong:
            std::fprintf(stderr, "%s: %s\n%s", program.c_str(), line.wrong.c_str(), UsageText(program).c_str());
            return 2;
        case CommandLine::Action::Run: break;
    }
    return 0;
}
