// SPDX-License-Identifier: MIT
#include "app/globals.h"
#include "board/kivodll.h"
#include "display/display.h"
#include "fake_driver.h"
#include "program.h"
#include "settings/setting.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

#include <gtest/gtest.h>

using Names = std::vector<std::string>;

namespace {

// Keeps the fake board driver installed for each test and gives single-run tests a program in a
// fresh folder; tests that loop over cases build a Program of their own per case, in its own
// folder.
class Startup : public ::testing::Test {
protected:
    Startup() { fake::Install(); }
    ~Startup() override { fake::Uninstall(); }
    sim::TempDir dir;
    sim::Program program{dir};
};

// The file a first run writes at exit: the eight keys with the values used when none were read.
const char* const kDefaultFile =
    "[SYSTEM]\nX=50\nY=50\nSize=3\nUserW=480\nUserH=360\n[FILE]\nFormat=2\nNumber=1\nName=TempFile\n";

}  // namespace

TEST_F(Startup, EachOpenFailureShowsOneMessageAndEndsWithoutATrace) {
    struct Case {
        const char* name;
        std::string missing;  // "*": no library at all
        int initResult, iniResult;
        const char* message;
    };
    // Each way of failing at open. With "*" the fake driver is uninstalled so no library is found;
    // a name installs the fake without that entry point; initResult makes the board's init return
    // that code; iniResult 0 makes reading its settings fail. The code in parentheses is the one
    // the message carries, -5 in the third case.
    const Case cases[] = {
        {"library missing", "*", 0, 1, "ライブラリが見つかりません [QORDCI32.DLL](0)"},
        {"entry point missing", "QOR_GrabFrameToFile_32", 0, 1, "ライブラリが正しくありません [QORDCI32.DLL](0)"},
        {"init fails", "", -5, 1, "ボードの初期化に失敗しました (-5)"},
        {"settings unread", "", 0, 0, "INIファイルが読み込めませんでした (0)"},
    };
    // Carriage returns and a comment line make any rewrite visible: reading the file back byte for
    // byte shows the failed start wrote nothing.
    const std::string existing = "; mine\r\n[SYSTEM]\r\nX=7\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::TempDir folder;
        sim::WriteFile(folder / "DUVEZ.ini", existing);
        // The fake is changed after the Program is built; the constructor touches only the
        // application, the globals and the catalogue link, not the driver.
        sim::Program run(folder);
        if (c.missing == "*")
            fake::Uninstall();
        else
            fake::Install(c.missing);
        fake::board().initResult = c.initResult;
        fake::board().iniResult = c.iniResult;

        // A failed start still ends with exit code 0; the failure shows in StartupFailed, in the
        // single message and in the globals left null.
        EXPECT_EQ(run.Run(), 0);
        EXPECT_EQ(run.user.BoxTexts(), (std::vector<std::string>{c.message}));
        EXPECT_EQ(sim::ReadFile(folder / "DUVEZ.ini"), existing);
        // The display window exists but was never shown, and no tray icon is left behind.
        EXPECT_FALSE(IsWindowVisible(DisplayWnd->Handle()));
        EXPECT_TRUE(win::TrayIcons().empty());
        EXPECT_EQ(BoardDll, nullptr);
        EXPECT_EQ(SettingWnd, nullptr);
        EXPECT_EQ(StartupFailed, 1);
    }
}

TEST_F(Startup, AFirstRunStartsAtFiftyFiftyAndWritesTheEightKeysAtExit) {
    bool checked = false;
    // Everything inside the session is checked while the program runs; `checked` proves afterwards
    // that the session ran at all.
    int exitCode = program.RunWith([&] {
        EXPECT_EQ(DisplayWnd->Left(), 50);
        EXPECT_EQ(DisplayWnd->Top(), 50);
        // 640 by 480 is the client area for size choice 3, the one a first run takes.
        EXPECT_EQ(DisplayWnd->ClientWidth(), 640);
        EXPECT_EQ(DisplayWnd->ClientHeight(), 480);
        EXPECT_FALSE(SettingWnd->Visible());
        EXPECT_TRUE(IsWindowVisible(DisplayWnd->Handle()));
        EXPECT_FALSE(IsWindowVisible(vcl::Application->Handle()));  // no taskbar button
        auto icons = win::TrayIcons();
        EXPECT_EQ(icons.size(), 1u);
        if (!icons.empty()) {
            EXPECT_EQ(icons[0].owner, DisplayWnd->Handle());
            EXPECT_EQ(icons[0].id, 210u);
            EXPECT_EQ(icons[0].callbackMessage, 1025u);
            EXPECT_EQ(icons[0].tip, "DUVEZ");
            EXPECT_NE(icons[0].icon, nullptr);
        }
        checked = true;
        program.ExitThroughMenu();
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(checked);
    // The tray icon is removed again by the end of the run.
    EXPECT_TRUE(win::TrayIcons().empty());
    EXPECT_EQ(sim::ReadFile(program.SettingsPath()), kDefaultFile);
    // The calls whose order matters, each kind apart, so that another call
    // in between breaks nothing: the board is opened and read first and
    // released last, after its settings are saved; its picture ranges are
    // read before the live window is placed, first by the display window,
    // then by the settings window; the settings window sends the picture rows
    // that differ from the form's 0..100 at 0 and reads the board's input once.
    const Names& calls = fake::board().calls;
    // Keeps, in their recorded order, the calls whose text starts with any of the given names;
    // calls are recorded as text with their arguments, so a bare name matches every argument list.
    auto only = [&](std::initializer_list<const char*> names) {
        Names kept;
        std::copy_if(calls.begin(), calls.end(), std::back_inserter(kept), [&](const std::string& call) {
            return std::any_of(names.begin(), names.end(), [&](const char* name) { return call.starts_with(name); });
        });
        return kept;
    };
    // At least four calls, so the first two and the last two taken below exist and are four
    // different calls.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(Names(calls.begin(), calls.begin() + 2), (Names{"QOR_Init_32()", "QOR_GetIniFile_32(0)"}));
    EXPECT_EQ(Names(calls.end() - 2, calls.end()), (Names{"QOR_SaveIniFile_32(0)", "QOR_DeInit_32(0)"}));
    // The second placement, at 50,50 with 640 by 480, matches the display window's position and
    // client size checked above.
    EXPECT_EQ(only({"QOR_GetVideoColor_32", "QOR_SetOutputWindow_32"}),
              (Names{"QOR_GetVideoColor_32(0, 0)", "QOR_GetVideoColor_32(0, 1)", "QOR_GetVideoColor_32(0, 2)",
                     "QOR_GetVideoColor_32(0, 3)", "QOR_GetVideoColor_32(0, 4)",
                     "QOR_SetOutputWindow_32(0, window, 274, 112, 512, 384)",
                     "QOR_SetOutputWindow_32(0, window, 50, 50, 640, 480)"}));
    // Row 2 is not expected: exactly these four rows may be sent, in this order, with these
    // values.
    EXPECT_EQ(only({"QOR_SetVideoColor_32"}),
              (Names{"QOR_SetVideoColor_32(0, 0, 128)", "QOR_SetVideoColor_32(0, 1, 64)",
                     "QOR_SetVideoColor_32(0, 3, 3)", "QOR_SetVideoColor_32(0, 4, 100)"}));
    EXPECT_EQ(only({"QOR_GetActiveSource_32", "QOR_GetSourceSystem_32", "QOR_GetCurInputViewport_32"}),
              (Names{"QOR_GetActiveSource_32(0)", "QOR_GetSourceSystem_32(0, 1)", "QOR_GetCurInputViewport_32(0)"}));
    EXPECT_TRUE(program.user.BoxTexts().empty());
}

TEST_F(Startup, TheFileNumberOutsideOneTo999ReadsAsOne) {
    // Both ends of 1 to 999 are in range: 999 stays, while 1000, 0 and -3 all become 1. The
    // corrected number is also what is written back at exit.
    const std::pair<const char*, int> cases[] = {{"0", 1}, {"-3", 1}, {"1000", 1}, {"999", 999}, {"42", 42}};
    for (auto [stored, expected] : cases) {
        SCOPED_TRACE(stored);
        sim::TempDir folder;
        sim::WriteFile(folder / "DUVEZ.ini", std::string("[FILE]\nNumber=") + stored + "\n");
        sim::Program run(folder);
        int seen = 0;
        run.RunWith([&] {
            seen = DisplayWnd->fileNumber;
            run.ExitThroughMenu();
        });
        EXPECT_EQ(seen, expected);
        // Looks for the whole line with its newline, so Number=1 does not match inside Number=10
        // and the like.
        EXPECT_NE(sim::ReadFile(folder / "DUVEZ.ini").find("Number=" + std::to_string(expected) + "\n"),
                  std::string::npos);
    }
}

TEST_F(Startup, OddValuesAreTakenAsTheyStandAndNothingBreaks) {
    // Lines without a key and values beyond any sensible range are kept; only Number, which is no
    // integer here, falls back to 1, and Name is present with no value.
    sim::WriteFile(program.SettingsPath(),
                   "garbage\n[SYSTEM]\nX=-5000\nY=99999\nSize=0\nUserW=100000\nUserH=-100\nnonsense line\n"
                   "[FILE]\nFormat=9\nNumber=abc\nName=");
    program.RunWith([&] {
        EXPECT_EQ(DisplayWnd->Left(), -5000);
        EXPECT_EQ(DisplayWnd->Top(), 99999);
        EXPECT_EQ(DisplayWnd->sizeMode, 0);
        EXPECT_EQ(DisplayWnd->userW, 100000);
        EXPECT_EQ(DisplayWnd->userH, -100);
        EXPECT_EQ(DisplayWnd->saveFormat, 9);
        EXPECT_EQ(DisplayWnd->fileNumber, 1);
        EXPECT_EQ(DisplayWnd->fileName, "");  // present but empty
        program.ExitThroughMenu();
    });
    // The unknown lines and odd values come back as they were; only Number is written as 1, and
    // the last line, which had no line break, gains one.
    EXPECT_EQ(sim::ReadFile(program.SettingsPath()),
              "garbage\n[SYSTEM]\nX=-5000\nY=99999\nSize=0\nUserW=100000\nUserH=-100\nnonsense line\n"
              "[FILE]\nFormat=9\nNumber=1\nName=\n");
}

// A wrong settings file, ten times larger than any settings file: DUVEZ reads its head,
// starts, and at exit reports the file it would not cut short.
TEST_F(Startup, AHugeSettingsFileIsReadOnlyInPartAndKeptWhole) {
    // A head with X and no Y, then 40 x 1024 x 1024 = 41943040 bytes of one letter with no line
    // break: X comes from the head, Y keeps its default of 50.
    std::string text = "[SYSTEM]\nX=120\n";
    text += std::string(40u * 1024 * 1024, 'z');
    sim::WriteFile(program.SettingsPath(), text);
    int exitCode = program.RunWith([&] {
        EXPECT_EQ(DisplayWnd->Left(), 120);
        EXPECT_EQ(DisplayWnd->Top(), 50);
        program.ExitThroughMenu();
    });
    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(program.user.Boxes().size(), 1u);
    EXPECT_NE(program.user.Boxes()[0].text.find(program.SettingsPath()), std::string::npos);
    // The size is unchanged, so the exit did not cut the file short.
    EXPECT_EQ(std::filesystem::file_size(program.SettingsPath()), text.size());
}

TEST_F(Startup, ASettingsFileThatCannotBeWrittenIsReportedByName) {
    std::filesystem::create_directory(program.SettingsPath());  // a folder stands in its place
    int exitCode = program.RunWith([&] { program.ExitThroughMenu(); });
    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(program.user.Boxes().size(), 1u);
    EXPECT_NE(program.user.Boxes()[0].text.find(program.SettingsPath()), std::string::npos);
    EXPECT_TRUE(win::TrayIcons().empty());
    // Even when the settings cannot be written, the board is still released, and its release is
    // the last call it gets.
    EXPECT_EQ(fake::board().Names().back(), "QOR_DeInit_32");
}

TEST_F(Startup, TheSettingsWindowSizesTheLiveWindowByTheSizeChoice) {
    struct Case {
        const char* file;
        int width, height;
        const char* checked;  // the size button selected
        const char* written;  // the size choice written at exit
    };
    // Size 0 takes UserW and UserH; 1, 2 and 3 are the three fixed sizes; any other number, such
    // as 7 or -1, is read as 3 and written back as Size=3.
    const Case cases[] = {
        {"[SYSTEM]\nSize=0\nUserW=300\nUserH=200\n", 300, 200, "OutSizeRadio1", "Size=0"},
        {"[SYSTEM]\nSize=1\n", 160, 120, "OutSizeRadio2", "Size=1"},
        {"[SYSTEM]\nSize=2\n", 320, 240, "OutSizeRadio3", "Size=2"},
        {"[SYSTEM]\nSize=3\n", 640, 480, "OutSizeRadio4", "Size=3"},
        {"[SYSTEM]\nSize=7\n", 640, 480, "OutSizeRadio4", "Size=3"},
        {"[SYSTEM]\nSize=-1\n", 640, 480, "OutSizeRadio4", "Size=3"},
        // A user size read as it stands, beyond the page's limits: never a crash
        // or a huge window; the board is told, and refuses what it cannot show.
        {"[SYSTEM]\nSize=0\nUserW=2147483647\nUserH=-5\n", win::kMaxWindowSide - 6, 0, "OutSizeRadio1", "Size=0"},
        {"[SYSTEM]\nSize=0\nUserW=40\nUserH=1000\n", 40, 1000, "OutSizeRadio1", "Size=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        sim::TempDir folder;
        sim::WriteFile(folder / "DUVEZ.ini", c.file);
        sim::Program run(folder);
        // The fake is installed anew for each case, after the case's Program is built.
        fake::Install();
        run.RunWith([&] {
            EXPECT_EQ(DisplayWnd->ClientWidth(), c.width);
            EXPECT_EQ(DisplayWnd->ClientHeight(), c.height);
            // Found by component name; a null result means no radio button has that name.
            auto* button = dynamic_cast<vcl::TRadioButton*>(SettingWnd->FindComponent(c.checked));
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->Checked());
            run.ExitThroughMenu();
        });
        EXPECT_NE(sim::ReadFile(folder / "DUVEZ.ini").find(std::string(c.written) + "\n"), std::string::npos);
        EXPECT_TRUE(run.user.BoxTexts().empty());
    }
}

TEST_F(Startup, EveryPersistedValueReachesItsControlAndComesBackUnchanged) {
    const std::string file =
        "[SYSTEM]\nX=120\nY=80\nSize=0\nUserW=400\nUserH=300\n[FILE]\nFormat=1\nNumber=42\nName=/tmp/shots/cam\n";
    sim::WriteFile(program.SettingsPath(), file);
    program.RunWith([&] {
        TSettingWnd& w = *SettingWnd;
        // Number 42 is shown padded to three digits as 042; Format 1 picks the second entry of the
        // format list and reaches the board as its frame format.
        EXPECT_EQ(w.FileNameNumber->Text(), "042");
        EXPECT_EQ(w.FormatCombo->Text(), "RGB [16bit]");
        EXPECT_EQ(w.FileNameEdit->Text(), "/tmp/shots/cam");
        EXPECT_EQ(w.OutWidthEdit->Text(), "400");
        EXPECT_EQ(w.OutHeightEdit->Text(), "300");
        EXPECT_TRUE(w.OutSizeRadio1->Checked());
        EXPECT_TRUE(w.FileNameMake->Checked());
        EXPECT_EQ(w.SettingTab->ActivePage(), w.TabSheetSave);
        EXPECT_EQ(BoardDll->frameFormat, 1);
        EXPECT_EQ(DisplayWnd->Left(), 120);
        program.ExitThroughMenu();
    });
    // Every value comes back byte for byte, so reading and writing a complete file changes nothing
    // in it.
    EXPECT_EQ(sim::ReadFile(program.SettingsPath()), file);
}

TEST_F(Startup, TheSettingsWindowIsHiddenCentredAndShownAndHiddenByADoubleClick) {
    program.RunWith([&] {
        TSettingWnd& w = *SettingWnd;
        EXPECT_FALSE(w.Visible());
        EXPECT_EQ(w.Caption(), "DUVEZ Setting");
        EXPECT_EQ(w.ClientWidth(), 390);
        EXPECT_EQ(w.ClientHeight(), 170);
        // Centred on the screen by outer size: on a 1024-wide screen a 400-wide window would stand
        // at (1024 - 400) / 2 = 312.
        EXPECT_EQ(w.Left(), (vcl::Screen.Width - w.Width()) / 2);
        EXPECT_EQ(w.Top(), (vcl::Screen.Height - w.Height()) / 2);
        program.user.DoubleClick(*DisplayWnd, 10, 10);
        EXPECT_TRUE(w.Visible());
        program.user.CloseBox(w);
        EXPECT_FALSE(w.Visible()) << "the close box hides it";
        EXPECT_TRUE(DisplayWnd->Visible());
        // 設定 is the popup entry that shows the settings window; the right click then opens the
        // popup that picks it.
        program.user.ChooseMenu("設定");
        program.user.MouseDown(*DisplayWnd, vcl::mbRight, 5, 5);
        EXPECT_TRUE(w.Visible());
        // A second double click hides it again, so the double click toggles it.
        program.user.DoubleClick(*DisplayWnd, 10, 10);
        EXPECT_FALSE(w.Visible());
        program.ExitThroughMenu();
    });
}
