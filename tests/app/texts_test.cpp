// SPDX-License-Identifier: MIT
// Every text the program shows, in English and in Japanese. The environment
// chooses the language; each suite runs under the environment its name says
// (tests/app/CMakeLists.txt), and first checks that it does.
#include "settings/folder.h"
#include "settings_fixture.h"
#include "win/win.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>

namespace {

// One caption in both languages, with `where` naming the control, or the form, that shows it; a
// Column picks one of the two languages.
struct Text {
    const char* where;
    const char* english;
    const char* japanese;
};
using Column = const char* Text::*;

// The settings window's texts by control. Names, numbers and sizes read the
// same in both languages and are left out ("255", "160 x 120", the ranges).
const Text kSettingTexts[] = {
    {"SettingWnd", "DUVEZ Settings", "DUVEZ Setting"},
    {"TabSheetSave", "Save", "保存設定"},
    {"TabSheetInput", "Input", "入力設定"},
    {"TabSheetOutput", "Output", "出力設定"},
    {"FreezeBtn", "Freeze", "フリーズ"},
    {"CaptureBtn", "Capture", "キャプチャー"},
    {"SaveRadio1", "To RAM", "メモリ保存"},
    {"SaveRadio2", "To file", "ファイル保存"},
    {"DirectryBtn", "Browse", "参照"},
    {"FileNameMake", "Auto number", "ファイル名自動生成"},
    {"ResetBtn", "Reset", "Reset"},
    {"FormatLabel", "Format", "フォーマット"},
    {"Label6", "X  1", "X  1"},
    {"Label7", "Y  1", "Y  1"},
    {"Label1", "Brilliance", "明るさ"},
    {"Label2", "Colour", "色の濃さ"},
    {"Label3", "Hue", "色相"},
    {"Label4", "Detail", "シャープ"},
    {"Label5", "Contrast", "コントラスト"},
};
const Text kChooserTexts[] = {
    {"FolderWnd", "DUVEZ Save Folder", "DUVEZ SaveFolder"},
    {"FolderCancel", "Cancel", "Cancel"},
    {"FolderOK", "OK", "OK"},
};
// The menus' entries, in their order.
const Text kSettings{"", "Settings", "設定"};
const Text kQuit{"", "Quit", "終了"};
const Text kDevice{"", "Device", "デバイス"};
const Text kHide{"", "Hide", "非表示"};
const Text kShow{"", "Show", "表示"};

// The format list reads the same in both languages, and its order follows the format numbers, so
// Format=1 shows RGB [16bit].
const std::vector<std::string> kFormats = {"RGB [15bit]", "RGB [16bit]", "RGB [24bit]", "RGB [32bit]"};

// True when the whole text is digits, minus signs, spaces and lower-case x: "255" and "160 x 120"
// match, while "X  1" does not, so Label6 and Label7 stay in the table.
bool IsNumberOrSize(const std::string& text) { return std::regex_match(text, std::regex("[-0-9 x]+")); }

// Every caption a form shows that is more than a number or a size, by its
// control's name; the form's own caption under the form's name. An edit's
// text is the user's.
std::map<std::string, std::string> ShownCaptions(const vcl::TForm& form) {
    // A map, so the comparison ignores the order of the controls; the form's own caption is keyed
    // by its name, as in the tables.
    std::map<std::string, std::string> captions{{form.Name, form.Caption()}};
    // Only controls count, since a component that is no control has no caption to show.
    for (vcl::TComponent* component : form.Components())
        if (auto* control = dynamic_cast<vcl::TControl*>(component); control && !dynamic_cast<vcl::TEdit*>(control))
            if (!control->Caption().empty() && !IsNumberOrSize(control->Caption()))
                captions[control->Name] = control->Caption();
    return captions;
}

template <std::size_t N>
std::map<std::string, std::string> Expected(const Text (&texts)[N], Column column) {
    // Maps each control's name to its text in the chosen language, the same shape ShownCaptions
    // gives.
    std::map<std::string, std::string> expected;
    for (const Text& text : texts) expected[text.where] = text.*column;
    return expected;
}

TFolderWnd* OpenChooser() {
    // The chooser is looked for among the settings window's components; null when none is found,
    // which the callers assert against.
    for (vcl::TComponent* component : SettingWnd->Components())
        if (auto* chooser = dynamic_cast<TFolderWnd*>(component)) return chooser;
    return nullptr;
}

class Texts : public SettingsWindow {
protected:
    using SettingsWindow::SettingsWindow;

    // The forms, the folder chooser and both menus, as a user meets them.
    void ExpectEveryFormAndMenuIn(Column column) {
        // Runs inside a Session, so the program is started and the settings window shown before
        // any check.
        Session([&](TSettingWnd& w) {
            EXPECT_EQ(ShownCaptions(w), Expected(kSettingTexts, column));
            EXPECT_EQ(w.FormatCombo->Items, kFormats);
            EXPECT_EQ(DisplayWnd->Caption(), "DUVEZ");

            // Queued before the click that opens the chooser, so it runs while the chooser is up
            // and leaves through Cancel.
            user.Then([&] {
                TFolderWnd* chooser = OpenChooser();
                ASSERT_NE(chooser, nullptr);
                EXPECT_EQ(ShownCaptions(*chooser), Expected(kChooserTexts, column));
                user.Click(*chooser->FolderCancel);
            });
            user.Click(*w.DirectryBtn);

            // Each DismissMenu is queued before the click that opens a popup, which is recorded
            // and then closed. The three popups are the display window's right-click menu, the
            // tray menu while the windows are shown, and the tray menu after the left click has
            // hidden them.
            user.DismissMenu();
            user.MouseDown(*DisplayWnd, vcl::mbRight, 5, 5);
            user.DismissMenu();
            user.PressTrayIcon(210, WM_RBUTTONDOWN);
            user.PressTrayIcon(210, WM_LBUTTONDOWN);  // hides both windows
            user.DismissMenu();
            user.PressTrayIcon(210, WM_RBUTTONDOWN);
            user.PressTrayIcon(210, WM_LBUTTONDOWN);
            ASSERT_EQ(user.Popups().size(), 3u);
            EXPECT_EQ(user.Popups()[0].captions, (Names{kSettings.*column, kDevice.*column, kQuit.*column}));
            const Names sizes = {"640x480", "320x240", "160x120", "480x360"};
            // The tray menu: the on or off entry, a separator, the four sizes, another separator
            // and the display menu's three entries, ten in all.
            auto task = [&](const Text& onOff) {
                Names entries{onOff.*column, "-"};
                entries.insert(entries.end(), sizes.begin(), sizes.end());
                entries.insert(entries.end(), {"-", kSettings.*column, kDevice.*column, kQuit.*column});
                return entries;
            };
            EXPECT_EQ(user.Popups()[1].captions, task(kHide));
            EXPECT_EQ(user.Popups()[2].captions, task(kShow));
            ASSERT_EQ(win::TrayIcons().size(), 1u);
            EXPECT_EQ(win::TrayIcons()[0].tip, "DUVEZ");
            EXPECT_TRUE(user.ScriptErrors().empty());
        });
    }

    // Every message, with the file name or code it carries.
    void ExpectEveryMessageIn(Column column) {
        // The typed name, the file number 1 in three digits and .bmp make missing/shot001.bmp;
        // there is no folder named missing under the working folder, so the save fails.
        const Text saveFailed{"", "Could not save the file [missing/shot001.bmp]",
                              "ファイルを保存できませんでした [missing/shot001.bmp]"};
        // A real folder whose name holds a line break, made under the test folder so the chooser
        // can list it.
        const std::string folder = dir / "two\nlines";
        std::filesystem::create_directory(folder);
        const Text lineBreak{"", "A folder whose name holds a line break cannot be chosen [",
                             "改行を含む名前のフォルダーは選べません ["};
        Session([&](TSettingWnd& w) {
            user.Type(*w.FileNameEdit, "missing/shot");
            user.Click(*w.CaptureBtn);
            user.Then([&] {
                TFolderWnd* chooser = OpenChooser();
                ASSERT_NE(chooser, nullptr);
                const auto& items = chooser->FolderTree->Items();
                // The tree's items are full folder paths; the folder's index in that list is what
                // OpenFolder takes.
                auto at = std::find(items.begin(), items.end(), folder);
                ASSERT_NE(at, items.end());
                user.OpenFolder(*chooser->FolderTree, static_cast<int>(at - items.begin()));
                // OK on that folder is refused with the line-break message, the chooser stays
                // open, and Cancel closes it.
                user.Click(*chooser->FolderOK);
                user.Click(*chooser->FolderCancel);
            });
            user.Click(*w.DirectryBtn);
            // The messages in order: the failed save from the capture, then the refused folder
            // with its path closed by ].
            EXPECT_EQ(user.BoxTexts(), (Names{saveFailed.*column, lineBreak.*column + folder + "]"}));
            ASSERT_EQ(user.Boxes().size(), 2u);
            EXPECT_EQ(user.Boxes()[0].caption, "DUVEZ");
            // Clears the boxes seen so far, so the check after the session sees only the one from
            // exit.
            user.backend().Boxes.clear();
            // The settings file cannot be written where a folder has its name.
            std::filesystem::create_directory(program.SettingsPath());
        });
        const Text unwritable{"", "Could not write the settings file [", "設定ファイルに書き込めませんでした ["};
        // Checked after Session returns, when the program has exited and tried to write the
        // settings.
        EXPECT_EQ(user.BoxTexts(), (Names{unwritable.*column + program.SettingsPath() + "]"}));
    }

    void ExpectEveryStartupMessageIn(Column column) {
        struct Case {
            std::string missing;  // "*": no library at all
            int initResult, iniResult;
            Text message;
        };
        // The same four failures as at startup; here the missing entry point is another one, and
        // either missing entry gives the same message.
        const Case cases[] = {
            {"*", 0, 1, {"", "Library not found [QORDCI32.DLL](0)", "ライブラリが見つかりません [QORDCI32.DLL](0)"}},
            {"QOR_Freeze_32", 0, 1,
             {"", "Library is not valid [QORDCI32.DLL](0)", "ライブラリが正しくありません [QORDCI32.DLL](0)"}},
            {"", -5, 1, {"", "Board initialization failed (-5)", "ボードの初期化に失敗しました (-5)"}},
            {"", 0, 0, {"", "Could not read the INI file (0)", "INIファイルが読み込めませんでした (0)"}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.message.english);
            sim::TempDir folder;
            sim::Program run(folder);
            if (c.missing == "*")
                fake::Uninstall();
            else
                fake::Install(c.missing);
            fake::board().initResult = c.initResult;
            fake::board().iniResult = c.iniResult;
            EXPECT_EQ(run.Run(), 0);
            EXPECT_EQ(run.user.BoxTexts(), (Names{c.message.*column}));
            ASSERT_EQ(run.user.Boxes().size(), 1u);
            // Startup failures come in a box captioned Error, unlike the later messages, whose
            // caption is DUVEZ.
            EXPECT_EQ(run.user.Boxes()[0].caption, "Error");
        }
    }
};

class TextsInEnglish : public Texts {
protected:
    void SetUp() override {
        // The environment picks the language, so an assert in SetUp stops the test before its body
        // when the run is under the wrong one.
        ASSERT_NE(win::UserMessageLanguage(), "ja") << "run these under an environment that is not Japanese";
    }
};

class TextsInJapanese : public Texts {
protected:
    void SetUp() override {
        ASSERT_EQ(win::UserMessageLanguage(), "ja") << "run these under a Japanese environment";
    }
};

// A Japanese user whose catalogue is missing: English, never empty captions.
class TextsWithoutCatalogue : public Texts {
protected:
    // Built without the catalogue link, so even a Japanese environment finds no catalogue and the
    // texts fall back to English.
    TextsWithoutCatalogue() : Texts(sim::Program::Catalogues::None) {}
    void SetUp() override {
        ASSERT_EQ(win::UserMessageLanguage(), "ja") << "run these under a Japanese environment";
    }
};

}  // namespace

TEST_F(TextsInEnglish, FormsAndMenus) { ExpectEveryFormAndMenuIn(&Text::english); }
TEST_F(TextsInEnglish, MessagesWithTheirFileNames) { ExpectEveryMessageIn(&Text::english); }
TEST_F(TextsInEnglish, StartupMessagesWithTheirCodes) { ExpectEveryStartupMessageIn(&Text::english); }

TEST_F(TextsInJapanese, FormsAndMenus) { ExpectEveryFormAndMenuIn(&Text::japanese); }
TEST_F(TextsInJapanese, MessagesWithTheirFileNames) { ExpectEveryMessageIn(&Text::japanese); }
TEST_F(TextsInJapanese, StartupMessagesWithTheirCodes) { ExpectEveryStartupMessageIn(&Text::japanese); }

// Under a Japanese environment without catalogues, the English column is expected throughout.
TEST_F(TextsWithoutCatalogue, FormsAndMenusAreEnglish) { ExpectEveryFormAndMenuIn(&Text::english); }
TEST_F(TextsWithoutCatalogue, MessagesAreEnglish) { ExpectEveryMessageIn(&Text::english); }
