// SPDX-License-Identifier: MIT
// The save page and the capture: names, numbering, keys, and a capture that
// cannot save keeping the user's files.
#include "settings_fixture.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>

using vcl::TKey;

namespace {

// The board calls expected for one capture in the default format 2: a grab into KIVOTEMP.BMP, then
// UnFreeze.
const Names kGrab = {"QOR_FreezeAndGrabFrame_32(0, 2)", "QOR_GrabFrameToFile_32(0, KIVOTEMP.BMP)",
                     "QOR_UnFreeze_32(0)"};
// The content the fake board writes for a grab; a saved file matches it only if the capture moved
// the grabbed frame there.
const std::string kFrame = "BM a grabbed frame";

}  // namespace

// Numbered captures append the number edit's text and ".bmp", while unnumbered ones add ".bmp"
// unless the name already ends in it in any case; blanks are trimmed from the composed name, so "
// shot  " with 001 becomes "shot  001.bmp".
TEST_F(SettingsWindow, ACaptureNamesTheFileFromTheNameAndTheNumberEditAsTheyStand) {
    struct Case {
        const char* name;
        bool numbered;
        // Null leaves the number where the previous case's capture advanced it.
        const char* number;  // typed into the number edit and confirmed; null: left as it is
        const char* file;    // the file expected
        const char* after;   // the number edit afterwards
    };
    // Cases run in order in one session: the last case captures 1000 because the case before left
    // the edit at "1000".
    const Case cases[] = {
        {"TempFile", true, "001", "TempFile001.bmp", "002"},
        {"shot.bmp", true, "001", "shot.bmp001.bmp", "002"},  // the number ends the name, not ".bmp"
        {"SHOT.BMP", false, "001", "SHOT.BMP", "001"},        // the extension test ignores case
        {"a.b/shot", false, "001", "a.b/shot.bmp", "001"},    // a dot in a folder is no extension
        {"a\\b:c", false, "001", "a\\b:c.bmp", "001"},         // backslash and colon are plain characters
        {"   ", true, "001", "001.bmp", "002"},               // blanks count as a name, then go
        {" shot", false, "001", "shot.bmp", "001"},
        {"  shot  ", true, "001", "shot  001.bmp", "002"},  // blanks at the ends of the whole name go
        {"  shot  ", false, "001", "shot  .bmp", "001"},
        {".", true, "001", ".001.bmp", "002"},  // a dot only is a hidden file, never the folder itself
        {".", false, "001", "..bmp", "001"},
        {"..", true, "001", "..001.bmp", "002"},
        {"..", false, "001", "...bmp", "001"},
        {"a.b/", true, "001", "a.b/001.bmp", "002"},  // a trailing slash names the folder to save into
        {"a.b/", false, "001", "a.b/.bmp", "001"},
        {"123", true, "001", "123001.bmp", "002"},  // an all-digit name is a name like any other
        {"123", false, "001", "123.bmp", "001"},
        {"n", true, "999", "n999.bmp", "1000"},
        {"n", true, nullptr, "n1000.bmp", "1001"},  // no upper limit while capturing
    };
    // Gives the "a.b/shot" and "a.b/" cases an existing folder to save into.
    std::filesystem::create_directory(dir / "a.b");
    Session([&](TSettingWnd& w) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Numbering must be ticked before typing, since unticking it disables the number edit.
            if (!w.FileNameMake->Checked()) user.Click(*w.FileNameMake);  // the number edit takes typing
            if (c.number) user.Type(*w.FileNameNumber, c.number);
            user.Type(*w.FileNameEdit, c.name);
            // Unticked after the typing, so the number edit keeps "001", and the capture then
            // neither uses nor advances it.
            if (!c.numbered) user.Click(*w.FileNameMake);
            user.Click(*w.CaptureBtn);
            EXPECT_EQ(sim::ReadFile(c.file), kFrame);
            EXPECT_EQ(w.FileNameNumber->Text(), c.after);
            EXPECT_EQ(w.FileNameEdit->Text(), c.name) << "a capture never changes the name";
            EXPECT_FALSE(sim::Exists("KIVOTEMP.BMP"));
            EXPECT_EQ(TakeCalls(), kGrab);
            // Each case removes its file, so a later case cannot pass on a file left by an earlier
            // one.
            std::filesystem::remove(c.file);
        }
        // No case, including the odd names, raised any message box.
        EXPECT_TRUE(user.BoxTexts().empty());
    });
}

// Every text from BadAndOddTexts must be listed here: an empty one saves and says nothing, one
// over 255 characters gets the save-failure notice, and any other is saved under its trimmed text
// plus "001.bmp", so " 7" gives "7001.bmp".
TEST_F(SettingsWindow, AnyTypedNameIsCapturedUnderItsTrimmedTextOrReported) {
    // The file each odd text is saved as.
    const std::map<std::string, std::string> files = {
        {"", ""},
        {"abc", "abc001.bmp"},
        {"12x", "12x001.bmp"},
        {" 7", "7001.bmp"},
        {"-5", "-5001.bmp"},
        {"99999999999", "99999999999001.bmp"},
        {std::string(10000, '4'), std::string(10000, '4') + "001.bmp"},
    };
    Session([&](TSettingWnd& w) {
        for (const TypedText& t : BadAndOddTexts()) {
            SCOPED_TRACE(t.text.substr(0, 20));
            // Fails at once for a text added to BadAndOddTexts without an expected file here.
            ASSERT_EQ(files.count(t.text), 1u) << "a text without its expected file";
            const std::string& file = files.at(t.text);
            user.Type(*w.FileNameEdit, t.text);
            user.Click(*w.CaptureBtn);
            if (t.text.empty()) {
                EXPECT_TRUE(user.BoxTexts().empty()) << "no name: nothing saved and nothing said";
            } else if (t.text.size() > 255) {
                EXPECT_EQ(user.BoxTexts(), (std::vector<std::string>{"ファイルを保存できませんでした [" + file + "]"}));
            } else {
                EXPECT_EQ(sim::ReadFile(file), kFrame);
                std::filesystem::remove(file);
                // Reset puts the number back to 001, so every text is checked from the same
                // number.
                user.Click(*w.ResetBtn);
            }
            // The number advances only on a saved file, and Reset follows each save, so every path
            // ends at "001".
            EXPECT_EQ(w.FileNameNumber->Text(), "001");
            EXPECT_FALSE(sim::Exists("KIVOTEMP.BMP"));
            // Clears the recorded boxes so the next text's checks start from none.
            user.backend().Boxes.clear();
        }
    });
}

// Escape captures while the focus is still in the number edit, so the raw "7" is used without the
// exit rule's formatting, giving "TempFile7.bmp" and then 2.
TEST_F(SettingsWindow, TheNumberAdvancesFromTheLastConfirmedValueWhileTheNameTakesTheTypedText) {
    Session([&](TSettingWnd& w) {
        user.Type(*w.FileNameNumber, "7");
        user.Key(w, TKey::Escape);  // the focus stays in the number edit: no exit rule
        EXPECT_TRUE(sim::Exists("TempFile7.bmp"));
        EXPECT_EQ(DisplayWnd->fileNumber, 2);
        EXPECT_EQ(w.FileNameNumber->Text(), "002");
        EXPECT_EQ(w.ActiveControl(), w.FileNameNumber);
    });
    // Read after the session has ended, when the settings file holds the advanced number.
    EXPECT_NE(sim::ReadFile(program.SettingsPath()).find("Number=2\n"), std::string::npos);
}

// Escape captures from the name edit, the freeze button and an output-page scroll bar alike; Enter
// presses the freeze button unless a button has the focus, in which case it presses that button.
TEST_F(SettingsWindow, EscCapturesFromAnywhereAndEnterFreezesUnlessAButtonHasTheFocus) {
    Session([&](TSettingWnd& w) {
        user.Focus(*w.FileNameEdit);
        user.Key(w, TKey::Escape);
        user.Focus(*w.FreezeBtn);
        user.Key(w, TKey::Escape);
        user.SelectPage(*w.SettingTab, *w.TabSheetOutput);
        user.Focus(*w.Value1);
        user.Key(w, TKey::Escape);
        // Three captures, three consecutive numbers.
        EXPECT_TRUE(sim::Exists("TempFile001.bmp") && sim::Exists("TempFile002.bmp") && sim::Exists("TempFile003.bmp"));
        EXPECT_EQ(w.ActiveControl(), w.Value1);
        // Discards the capture calls so the next check covers only the two Enter presses.
        TakeCalls();

        user.Key(w, TKey::Enter);  // on a scroll bar: the default button
        user.SelectPage(*w.SettingTab, *w.TabSheetSave);
        user.Focus(*w.FileNameEdit);
        user.Key(w, TKey::Enter);
        // The first Enter freezes and the second unfreezes, so the freeze button toggles.
        EXPECT_EQ(TakeCalls(), (Names{"QOR_Freeze_32(0)", "QOR_UnFreeze_32(0)"}));

        user.Focus(*w.ResetBtn);
        user.Key(w, TKey::Enter);  // presses Reset, not the freeze
        EXPECT_EQ(w.FileNameNumber->Text(), "001");
        user.Focus(*w.CaptureBtn);
        user.Key(w, TKey::Enter);
        EXPECT_EQ(TakeCalls(), kGrab);
        EXPECT_TRUE(sim::Exists("TempFile001.bmp"));
    });
}

// With no name, the capture grabs nothing and only unfreezes the frozen picture, leaving the
// number unchanged.
TEST_F(SettingsWindow, ACaptureWithoutANameSavesNothingSaysNothingAndResumesThePicture) {
    Session([&](TSettingWnd& w) {
        user.Click(*w.FreezeBtn);
        user.Type(*w.FileNameEdit, "");
        user.Click(*w.CaptureBtn);
        EXPECT_EQ(TakeCalls(), (Names{"QOR_Freeze_32(0)", "QOR_UnFreeze_32(0)"}));
        EXPECT_EQ(w.FileNameNumber->Text(), "001");
        EXPECT_TRUE(user.BoxTexts().empty());
        // A second freeze call proves the capture left the picture live.
        user.Click(*w.FreezeBtn);  // the picture is live again: this freezes it
        EXPECT_EQ(TakeCalls(), (Names{"QOR_Freeze_32(0)"}));
    });
}

TEST_F(SettingsWindow, ACaptureReplacesAnExistingFileOfItsName) {
    // Written before the program starts, so the capture must overwrite a file it did not make.
    sim::WriteFile(dir / "TempFile001.bmp", "an older frame");
    Session([&](TSettingWnd& w) { user.Click(*w.CaptureBtn); });
    EXPECT_EQ(sim::ReadFile(dir / "TempFile001.bmp"), kFrame);
}

// Whatever keeps the frame from its name, the user's files stay as they were,
// the user is told which file was not saved, and the number stays.
TEST_F(SettingsWindow, ACaptureThatSavesNothingKeepsTheFilesTellsTheUserAndKeepsTheNumber) {
    // Each case runs a whole program in its own new folder, made its working folder, so cases
    // cannot see each other's files.
    struct Case {
        const char* what;
        std::string name;                 // typed into the name edit, numbering ticked
        std::function<void(const sim::TempDir&)> arrange;
    };
    auto nothing = [](const sim::TempDir&) {};
    const Case cases[] = {
        {"the grab writes nothing", "TempFile", [](const sim::TempDir&) { fake::board().grabbedFile.reset(); }},
        {"the folder is missing", "nowhere/shot", nothing},
        {"the folder cannot be written", "/proc/shot", nothing},
        {"the name is too long", std::string(10000, 'n'), nothing},
        {"a folder stands in the name's place", "taken",
         [](const sim::TempDir& folder) { std::filesystem::create_directory(folder / "taken001.bmp"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::TempDir folder;
        sim::WorkingFolder there(folder.Path());
        sim::WriteFile(folder / "TempFile001.bmp", "the user's frame");
        // A leftover temporary file from an earlier run must not survive a failed capture either.
        sim::WriteFile(folder / "KIVOTEMP.BMP", "a stale frame from an earlier failed capture");
        sim::Program run(folder);
        fake::Install();
        // Runs after the fake library is installed and before the program starts.
        c.arrange(folder);
        run.RunWith([&] {
            TSettingWnd& w = *SettingWnd;
            run.user.Type(*w.FileNameEdit, c.name);
            run.user.Click(*w.CaptureBtn);
            // The notice names the file the capture meant to write: the typed name, the number and
            // ".bmp".
            std::string expected = c.name + "001.bmp";
            EXPECT_EQ(run.user.BoxTexts(), (std::vector<std::string>{"ファイルを保存できませんでした [" + expected + "]"}));
            EXPECT_EQ(w.FileNameNumber->Text(), "001");
            EXPECT_EQ(DisplayWnd->fileNumber, 1);
            EXPECT_EQ(sim::ReadFile(folder / "TempFile001.bmp"), "the user's frame");
            EXPECT_FALSE(sim::Exists(folder / "KIVOTEMP.BMP")) << "a temporary file was left";
            // Names() drops the arguments, so only the name of the last board call is compared.
            EXPECT_EQ(fake::board().Names().back(), "QOR_UnFreeze_32");
            // Leaves through the menu so the settings file is written, and the count below
            // includes it.
            run.ExitThroughMenu();
        });
        // The true or false comparison adds 1 only for the case whose folder was made by the test:
        // 3 entries otherwise, 4 there.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}),
                  std::ptrdiff_t{3} + (std::string(c.what) == "a folder stands in the name's place"))
            << "only the user's frame, the settings file, the catalogues beside the program and what the test made";
    }
}

// On exit the edit keeps the leading digits of a number from 1 to 999, shown in three digits, so "
// 12x" gives "012" and 12; zero, a sign, no digits, anything over 999 and overflow all give 1.
TEST_F(SettingsWindow, TheNumberEditTakesTheLeadingNumberOnExitAndFallsBackToOne) {
    struct Case {
        std::string typed;
        const char* shown;
        int number;
    };
    const Case cases[] = {
        {"7", "007", 7},     {" 12x", "012", 12},      {"abc", "001", 1},   {"0", "001", 1},
        {"-5", "001", 1},    {"1000", "001", 1},       {"999", "999", 999}, {"", "001", 1},
        {"12x", "012", 12},  {" 7", "007", 7},         {"99999999999", "001", 1},
        {"4294967297", "001", 1},  // 2^32 + 1 would wrap to 1 in 32 bits
        {std::string(10000, '4'), "001", 1},
    };
    Session([&](TSettingWnd& w) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed.substr(0, 20));
            user.Type(*w.FileNameNumber, c.typed);
            // Moving the focus away is what runs the number edit's exit rule.
            user.Focus(*w.FileNameEdit);
            EXPECT_EQ(w.FileNameNumber->Text(), c.shown);
            EXPECT_EQ(DisplayWnd->fileNumber, c.number);
        }
        EXPECT_TRUE(user.BoxTexts().empty());
        user.Type(*w.FileNameNumber, "42");
        user.Click(*w.ResetBtn);
        EXPECT_EQ(w.FileNameNumber->Text(), "001");
        EXPECT_EQ(DisplayWnd->fileNumber, 1);
    });
}

TEST_F(SettingsWindow, TheSavePageEnablesItsControlsByTheSaveModeAndTheNumbering) {
    Session([&](TSettingWnd& w) {
        // Memory saving starts disabled, and saving to a file starts selected.
        EXPECT_FALSE(w.SaveRadio1->Enabled());
        EXPECT_TRUE(w.SaveRadio2->Checked());
        user.Click(*w.FileNameMake);
        EXPECT_FALSE(w.FileNameNumber->Enabled());
        EXPECT_FALSE(w.ResetBtn->Enabled());
        EXPECT_TRUE(w.FileNameEdit->Enabled());
        // Clicking an already checked radio runs no handler, so the disabled controls stay
        // disabled.
        user.Click(*w.SaveRadio2);  // already checked: no click runs, so nothing is enabled again
        EXPECT_FALSE(w.FileNameNumber->Enabled());
        user.Click(*w.FileNameMake);
        EXPECT_TRUE(w.FileNameNumber->Enabled() && w.ResetBtn->Enabled());

        // Memory saving is designed disabled; enabled here, a click reaches it as it would a user's.
        w.SaveRadio1->SetEnabled(true);
        user.Click(*w.SaveRadio1);
        EXPECT_FALSE(w.SaveRadio2->Checked());
        EXPECT_FALSE(w.FileNameEdit->Enabled() || w.FileNameMake->Enabled() || w.FileNameNumber->Enabled() ||
                     w.ResetBtn->Enabled());
        EXPECT_TRUE(w.DirectryBtn->Enabled() && w.FormatCombo->Enabled());
        // FileNameMake was ticked again a few lines above; disabled now, it ignores the click and
        // stays ticked.
        user.Click(*w.FileNameMake);  // disabled: the click does nothing
        EXPECT_TRUE(w.FileNameMake->Checked());
        user.Click(*w.SaveRadio2);
        EXPECT_TRUE(w.FileNameEdit->Enabled() && w.FileNameMake->Enabled() && w.FileNameNumber->Enabled() &&
                    w.ResetBtn->Enabled());
    });
}

TEST_F(SettingsWindow, TheFormatListSetsTheGrabsFormatAndIsKept) {
    Session([&](TSettingWnd& w) {
        EXPECT_EQ(w.FormatCombo->Text(), "RGB [24bit]");
        // Picks the fourth entry, whose index 3 is passed to the grab as its format.
        user.Pick(*w.FormatCombo, 3);
        user.Click(*w.CaptureBtn);
        EXPECT_EQ(TakeCalls().front(), "QOR_FreezeAndGrabFrame_32(0, 3)");
        EXPECT_EQ(DisplayWnd->saveFormat, 3);
    });
    EXPECT_NE(sim::ReadFile(program.SettingsPath()).find("Format=3\n"), std::string::npos);
}

// The trailing argument is the settings text the program starts with: an unlisted Format of 9
// selects no entry and leaves the board's format 2 until a pick sets 1.
TEST_F(SettingsWindow, AFormatOutsideTheListSelectsNoneAndTheBoardKeepsItsOwnUntilAPick) {
    Session([&](TSettingWnd& w) {
        EXPECT_EQ(w.FormatCombo->ItemIndex(), -1);
        EXPECT_EQ(BoardDll->frameFormat, 2) << "the board keeps the format the controller started with";
        user.Pick(*w.FormatCombo, 1);
        EXPECT_EQ(BoardDll->frameFormat, 1);
    }, "[FILE]\nFormat=9\n");
}
