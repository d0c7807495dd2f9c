// SPDX-License-Identifier: MIT
// The program's options: what it is asked to do before any window opens.
#pragma once

#include <string>
#include <vector>

struct CommandLine {
    enum class Action { Run, Help, Version, ListDevices, Wrong } action = Action::Run;
    std::string device;  // --device: the board to start with; empty: the settings file's
    std::string wrong;   // why the options were not understood
};

// Reads the options after the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The usage text, ending with a line end.
std::string UsageText(const std::string& program);

// Carries out an action that needs no display: the help, the version, the
// device list (through the board's library), or what was wrong with the
// options, each to its stream. The exit status.
int AnswerWithoutDisplay(const CommandLine& line, const std::string& program);
