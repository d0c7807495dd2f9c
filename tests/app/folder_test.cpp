// SPDX-License-Identifier: MIT
// The folder chooser: a fresh modal dialog that moves the capture's file name
// into the folder the user opened.
#include "settings/folder.h"
#include "settings_fixture.h"

#include <algorithm>
#include <filesystem>

using vcl::TKey;

namespace {

// The chooser now open over the settings window.
TFolderWnd* OpenChooser() {
    // Looks through the settings window's components, so the chooser counts as open only while
    // that window owns it; nullptr means none is open.
    for (vcl::TComponent* component : SettingWnd->Components())
        if (auto* chooser = dynamic_cast<TFolderWnd*>(component)) return chooser;
    return nullptr;
}

// Position of path among the list's items, or -1 when it is not listed.
int IndexOf(const vcl::TDirectoryListBox& list, const std::string& path) {
    const auto& items = list.Items();
    auto at = std::find(items.begin(), items.end(), path);
    return at == items.end() ? -1 : static_cast<int>(at - items.begin());
}

}  // namespace

TEST_F(SettingsWindow, OkMovesTheFileNameIntoTheFolderOpenedAndNothingElseDoes) {
    std::filesystem::create_directory(dir / "pics");
    struct Case {
        const char* name;
        const char* folder;  // opened by a double click; empty: the root
        std::string expected;
    };
    // The part after the last '/' of the name is put after the opened folder and a '/'.
    // "/old/shot" and "shot" both give pics/shot, while an empty name or one ending in '/' gives
    // the folder followed by a lone '/'. For the root, "/" plus "/" plus "shot" makes "//shot".
    const Case cases[] = {
        {"/old/shot", "pics", dir / "pics/shot"},
        {"shot", "pics", dir / "pics/shot"},
        {"", "pics", dir / "pics/"},
        {"old/", "pics", dir / "pics/"},
        {"a\\b:c", "pics", dir / "pics/a\\b:c"},   // only '/' separates folders
        {"/old/shot", "", "//shot"},               // the root ends in '/' already
    };
    Session([&](TSettingWnd& w) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            user.Type(*w.FileNameEdit, c.name);
            // Queued before the click below opens the modal chooser; the queued steps act inside
            // it and close it, and the click returns after that.
            user.Then([&] {
                TFolderWnd* chooser = OpenChooser();
                ASSERT_NE(chooser, nullptr);
                EXPECT_TRUE(chooser->Modal());
                EXPECT_EQ(chooser->FolderTree->Directory(), dir.Path()) << "it opens at the working folder";
                // An empty folder stands for the root, listed as "/".
                std::string folder = *c.folder ? dir / c.folder : std::string("/");
                // Opening an entry by index changes the list's directory, which OK then takes.
                user.OpenFolder(*chooser->FolderTree, IndexOf(*chooser->FolderTree, folder));
                EXPECT_EQ(chooser->FolderTree->Directory(), folder);
                user.Click(*chooser->FolderOK);
            });
            user.Click(*w.DirectryBtn);
            EXPECT_EQ(w.FileNameEdit->Text(), c.expected);
            EXPECT_EQ(OpenChooser(), nullptr) << "the chooser is gone once closed";
        }
        EXPECT_TRUE(user.ScriptErrors().empty());
    });
}

// The settings file cannot hold a line break: such a folder is refused with
// a message, and the name stays as it was.
TEST_F(SettingsWindow, AFolderWhoseNameHoldsALineBreakIsRefusedWithAMessage) {
    // One name holds a line feed and one a carriage return, and each gets its own folder and run.
    for (const char* name : {"two\nlines", "cr\rhere"}) {
        SCOPED_TRACE(name);
        std::filesystem::create_directory(dir / name);
        Session([&](TSettingWnd& w) {
            user.Type(*w.FileNameEdit, "shot");
            user.Then([&] {
                TFolderWnd* chooser = OpenChooser();
                ASSERT_NE(chooser, nullptr);
                user.OpenFolder(*chooser->FolderTree, IndexOf(*chooser->FolderTree, dir / name));
                user.Click(*chooser->FolderOK);
            });
            user.Click(*w.DirectryBtn);
            // The name is left as typed, without the refused folder.
            EXPECT_EQ(w.FileNameEdit->Text(), "shot");
            EXPECT_EQ(user.BoxTexts(),
                      std::vector<std::string>{"改行を含む名前のフォルダーは選べません [" + (dir / name) + "]"});
        });
    }
}

TEST_F(SettingsWindow, CancelTheCloseBoxAndAHighlightLeaveTheNameAndEscDoesNotClose) {
    std::filesystem::create_directory(dir / "pics");
    Session([&](TSettingWnd& w) {
        user.Type(*w.FileNameEdit, "shot");
        // Queues act to run inside the chooser, then opens the chooser with the settings window's
        // button.
        auto inChooser = [&](std::function<void(TFolderWnd&)> act) {
            user.Then([&, act] {
                TFolderWnd* chooser = OpenChooser();
                ASSERT_NE(chooser, nullptr);
                act(*chooser);
            });
            user.Click(*w.DirectryBtn);
        };
        inChooser([&](TFolderWnd& f) { user.Click(*f.FolderCancel); });
        EXPECT_EQ(w.FileNameEdit->Text(), "shot");
        inChooser([&](TFolderWnd& f) {
            user.OpenFolder(*f.FolderTree, IndexOf(*f.FolderTree, dir / "pics"));
            // Closed by its box after pics was opened, so the opened folder is dropped.
            user.CloseBox(f);
        });
        EXPECT_EQ(w.FileNameEdit->Text(), "shot");
        // A highlighted entry is not opened: OK takes the folder the list opened.
        inChooser([&](TFolderWnd& f) {
            // Only the highlight moves, and the list's directory stays the working folder, so OK
            // gives dir/shot.
            f.FolderTree->ItemIndex = IndexOf(*f.FolderTree, dir / "pics");
            user.Click(*f.FolderOK);
        });
        EXPECT_EQ(w.FileNameEdit->Text(), dir / "shot");

        // Typed again because the previous OK changed the name.
        user.Type(*w.FileNameEdit, "shot");
        inChooser([&](TFolderWnd& f) {
            user.Focus(*f.FolderTree);
            user.Key(f, TKey::Escape);
            user.Key(f, TKey::Enter);  // no button has the focus: nothing
            EXPECT_TRUE(f.Modal() && f.ModalResult == vcl::mrNone) << "Esc and Enter do not close it";
            user.Focus(*f.FolderCancel);
            // Enter on the focused Cancel button closes the chooser as Cancel does, leaving the
            // name.
            user.Key(f, TKey::Enter);
        });
        EXPECT_EQ(w.FileNameEdit->Text(), "shot");
        inChooser([&](TFolderWnd& f) {
            user.Focus(*f.FolderOK);
            // Enter on the focused OK applies the working folder, as a click would.
            user.Key(f, TKey::Enter);
        });
        EXPECT_EQ(w.FileNameEdit->Text(), dir / "shot");
        EXPECT_TRUE(user.ScriptErrors().empty());
    });
}

TEST_F(SettingsWindow, TheChooserIsDesignedAt120PixelsPerInchAndScaledToTheScreen) {
    Session([&](TSettingWnd& w) {
        user.Then([&] {
            TFolderWnd& f = *OpenChooser();
            EXPECT_EQ(f.Caption(), "DUVEZ SaveFolder");
            // The designed sizes are multiplied by 96 and divided by 120 in integers, which
            // truncates: 295 becomes 236, 248 becomes 198, the font's -15 becomes -12 and the OK
            // button's 232 becomes 185.
            EXPECT_EQ(f.ClientWidth(), 295 * 96 / 120);
            EXPECT_EQ(f.ClientHeight(), 248 * 96 / 120);
            EXPECT_EQ(f.Font.Height, -15 * 96 / 120);
            EXPECT_EQ(f.FolderOK->Left(), 232 * 96 / 120);
            // The drive box is tied to the folder list.
            EXPECT_EQ(f.DriveCombo->DirList, f.FolderTree);
            // Centred across the screen's width.
            EXPECT_EQ(f.Left(), (vcl::Screen.Width - f.Width()) / 2);
            user.Click(*f.FolderCancel);
        });
        user.Click(*w.DirectryBtn);
    });
}

TEST_F(SettingsWindow, AFolderRemovedWhileTheChooserIsOpenShowsNothingAndBreaksNothing) {
    std::filesystem::create_directories(dir / "gone/inner");
    Session([&](TSettingWnd& w) {
        user.Type(*w.FileNameEdit, "shot");
        user.Then([&] {
            TFolderWnd& f = *OpenChooser();
            int gone = IndexOf(*f.FolderTree, dir / "gone");
            user.OpenFolder(*f.FolderTree, gone);
            // The opened folder is removed from disk while the chooser still shows it.
            std::filesystem::remove_all(dir / "gone");
            // Opening a child of the removed folder fails, and the list keeps its directory.
            user.OpenFolder(*f.FolderTree, IndexOf(*f.FolderTree, dir / "gone/inner"));
            EXPECT_EQ(f.FolderTree->Directory(), dir / "gone") << "the list stays where it was";
            // Set straight back to the removed path, so OK still takes it and gives gone/shot with
            // no message box.
            f.FolderTree->SetDirectory(dir / "gone");
            user.Click(*f.FolderOK);
        });
        user.Click(*w.DirectryBtn);
        EXPECT_EQ(w.FileNameEdit->Text(), dir / "gone/shot");
        EXPECT_TRUE(user.BoxTexts().empty());
    });
}
