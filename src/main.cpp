// SPDX-License-Identifier: MIT
#include "app/command_line.h"
#include "app/winmain.h"
#include "qt/screen.h"

#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Named in messages as Linux programs name themselves: without the folder.
    std::string program = argc > 0 && argv[0] && *argv[0] ? argv[0] : "DUVEZ";
    program.erase(0, program.rfind('/') + 1);
    const CommandLine line = ParseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    if (line.action != CommandLine::Action::Run) return AnswerWithoutDisplay(line, program);
    // The board library reads its device choice from here when it opens.
    if (!line.device.empty()) setenv("KIVO_DEVICE", line.device.c_str(), 1);
    int screenArguments = argc > 0 ? 1 : 0;  // the options are the program's own, not the screen's
    if (!vcl::qt::OpenScreen(screenArguments, argv)) return 1;
    int exitCode = WinMain();
    vcl::qt::CloseScreen();
    return exitCode;
}
