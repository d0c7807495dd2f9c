// SPDX-License-Identifier: MIT
// The program's options, read before any window opens.
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace {

// Each argument list gives an action, a device and a message: --help and --version clear the
// device, "--version --bogus" still gives Version with no message, and a device must be a path,
// "virtual" or "auto", so "video0" and an empty "--device=" are refused.
TEST(CommandLine, OptionsAreReadAndAnythingElseIsNamed) {
    using Action = CommandLine::Action;
    struct Case {
        std::vector<std::string> arguments;
        Action action;
        std::string device;
        std::string wrong;
    };
    const Case cases[] = {
        {{}, Action::Run, "", ""},
        {{"--device", "/dev/video2"}, Action::Run, "/dev/video2", ""},
        {{"--device=virtual"}, Action::Run, "virtual", ""},
        {{"--device", "auto", "--list-devices"}, Action::ListDevices, "auto", ""},
        {{"--device", "virtual", "--help"}, Action::Help, "", ""},
        {{"-h"}, Action::Help, "", ""},
        {{"--version", "--bogus"}, Action::Version, "", ""},
        {{"--bogus"}, Action::Wrong, "", "unknown option '--bogus'"},
        {{"-platform", "offscreen"}, Action::Wrong, "", "unknown option '-platform'"},
        {{"video0"}, Action::Wrong, "", "unexpected argument 'video0'"},
        {{"--device"}, Action::Wrong, "", "option '--device' needs a device"},
        {{"--device", "video0"}, Action::Wrong, "", "'video0' is no device: give a device's path, 'virtual' or 'auto'"},
        {{"--device="}, Action::Wrong, "", "'' is no device: give a device's path, 'virtual' or 'auto'"},
    };
    for (const Case& c : cases) {
        const CommandLine line = ParseCommandLine(c.arguments);
        // The printed arguments label whichever case fails.
        const std::string what = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(line.action, c.action) << what;
        EXPECT_EQ(line.device, c.device) << what;
        EXPECT_EQ(line.wrong, c.wrong) << what;
    }
}

// A Wrong action is answered on standard error with the program name, the message and the usage,
// and with exit status 2.
TEST(CommandLine, AWrongOptionIsAnsweredWithTheUsageAndStatusTwo) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(AnswerWithoutDisplay(ParseCommandLine({"--bogus"}), "DUVEZ"), 2);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "DUVEZ: unknown option '--bogus'\n" + UsageText("DUVEZ"));
    EXPECT_NE(UsageText("DUVEZ").find("--list-devices"), std::string::npos);
}

}  // namespace
