// SPDX-License-Identifier: MIT
#include "board/kivodll.h"

#include "app/language.h"

#include "fake_driver.h"
#include "test_files.h"
#include "simulator.h"

#include <memory>

#include <gtest/gtest.h>

using Names = std::vector<std::string>;

namespace {

// The constructor chooses the language from the real executable path first, then moves the path
// into an empty temporary folder. Reversing the order would look up the catalogue in the empty
// folder. The destructor uninstalls the library before restoring the path.
class BoardController : public ::testing::Test {
protected:
    // The executable stands in an empty folder, so no library file is found.
    // The messages speak the language the program chooses at start-up, with
    // the catalogue of the build folder.
    BoardController() : savedExe_(win::ExecutablePath()) {
        ChooseLanguage(savedExe_);
        win::SetExecutablePath(exeDir_ / "DUVEZ");
        fake::Install();
    }
    ~BoardController() override {
        fake::Uninstall();
        win::SetExecutablePath(savedExe_);
    }

    // An opened controller whose recorded calls start after the opening.
    std::unique_ptr<KIVODLL> Opened() {
        // Open returns 1 on success. Clearing the record afterwards means each test sees only its
        // own calls.
        auto dll = std::make_unique<KIVODLL>();
        EXPECT_EQ(dll->Open(), 1);
        fake::board().calls.clear();
        return dll;
    }
    sim::Simulator user;

private:
    // Declared before savedExe_, so it is constructed first and destroyed last. The folder still
    // exists while the destructor body restores the path.
    sim::TempDir exeDir_;
    std::string savedExe_;
};

}  // namespace

TEST_F(BoardController, OpensTheBoardReadsItsSettingsThenItsColours) {
    // The fields are value, max, min, so this value of 300 lies above its max of 255.
    fake::board().colors[1] = {300, 255, 0};  // a value beyond its range
    auto dll = std::make_unique<KIVODLL>();
    ASSERT_EQ(dll->Open(), 1);
    EXPECT_EQ(dll->IsOpen(), 1);
    EXPECT_TRUE(user.Boxes().empty());
    // Opening reads the settings, then each of the five colour indices 0 to 4 in turn.
    EXPECT_EQ(fake::board().calls,
              (Names{"QOR_Init_32()", "QOR_GetIniFile_32(0)", "QOR_GetVideoColor_32(0, 0)", "QOR_GetVideoColor_32(0, 1)",
                     "QOR_GetVideoColor_32(0, 2)", "QOR_GetVideoColor_32(0, 3)", "QOR_GetVideoColor_32(0, 4)"}));
    int value = 0, min = 0, max = 0;
    dll->GetVideoColor(1, value, min, max);
    // The cached value is clamped to the max of 255, while the board keeps its 300.
    EXPECT_EQ(value, 255);  // clamped in the cache, not sent back
    EXPECT_EQ(fake::board().colors[1].value, 300);
    dll->GetVideoColor(2, value, min, max);
    // The cache also holds each index's minimum as read at opening.
    EXPECT_EQ(min, -128);

    fake::board().calls.clear();
    dll.reset();
    // Destruction saves the settings before releasing the board.
    EXPECT_EQ(fake::board().calls, (Names{"QOR_SaveIniFile_32(0)", "QOR_DeInit_32(0)"}));
}

TEST_F(BoardController, EachOpenFailureIsReportedOnceAndReleasedExactly) {
    struct Case {
        const char* name;
        std::string missing;  // "*": no library at all
        int initResult, iniResult;
        const char* message;
        int isOpen;
        Names destruction;
    };
    // "*" removes the library entirely; a named entry point leaves only that export missing. An
    // init code of -5 appears in its message. Unread settings (0) still count as open, so
    // destruction then calls only DeInit.
    const Case cases[] = {
        {"library missing", "*", 0, 1, "ライブラリが見つかりません [QORDCI32.DLL](0)", 0, {}},
        {"entry point missing", "QOR_Freeze_32", 0, 1, "ライブラリが正しくありません [QORDCI32.DLL](0)", 0, {}},
        {"init fails", "", -5, 1, "ボードの初期化に失敗しました (-5)", 0, {}},
        {"settings unread", "", 0, 0, "INIファイルが読み込めませんでした (0)", 1, {"QOR_DeInit_32"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh simulator per case makes the box count start at zero.
        sim::Simulator fresh;
        if (c.missing == "*")
            fake::Uninstall();
        else
            fake::Install(c.missing);
        fake::board().initResult = c.initResult;
        fake::board().iniResult = c.iniResult;
        auto dll = std::make_unique<KIVODLL>();
        EXPECT_EQ(dll->Open(), 0);
        EXPECT_EQ(dll->IsOpen(), c.isOpen);
        // Exactly one box per failure, captioned "Error" and with no owner window.
        ASSERT_EQ(fresh.Boxes().size(), 1u);
        EXPECT_EQ(fresh.Boxes()[0].text, c.message);
        EXPECT_EQ(fresh.Boxes()[0].caption, "Error");
        EXPECT_EQ(fresh.Boxes()[0].owner, nullptr);
        fake::board().calls.clear();
        dll.reset();
        // Only a board that got past Init is released, and then without saving.
        EXPECT_EQ(fake::board().Names(), c.destruction);
    }
}

// Lookup runs in a fixed order. GetOutputWindow comes before the missing Freeze and is found;
// everything after Freeze stays null even if exported. No board call is made.
TEST_F(BoardController, LooksEntryPointsUpInOrderAndStopsAtTheFirstMissing) {
    fake::Install("QOR_Freeze_32");
    KIVODLL dll;
    EXPECT_EQ(dll.Open(), 0);
    EXPECT_NE(dll.QOR_GetOutputWindow_32, nullptr);
    EXPECT_EQ(dll.QOR_Freeze_32, nullptr);
    EXPECT_EQ(dll.QOR_UnFreeze_32, nullptr);  // present, but never looked up
    EXPECT_EQ(dll.QOR_GrabFrameToFile_32, nullptr);
    EXPECT_TRUE(fake::board().calls.empty());
}

TEST_F(BoardController, SettingsThatReadAsTwoAreNotSavedAtTheEnd) {
    // A settings read result of 2 still opens the board but suppresses the save at destruction.
    fake::board().iniResult = 2;
    auto dll = std::make_unique<KIVODLL>();
    EXPECT_EQ(dll->Open(), 1);
    fake::board().calls.clear();
    dll.reset();
    EXPECT_EQ(fake::board().Names(), (Names{"QOR_DeInit_32"}));
}

// The lower bound is applied first, then the upper. With 10..200, 5 becomes 10 and 250 becomes
// 200. With the inverted 50..40, 10 rises to 50 and is then cut to 40, so every value ends at 40.
TEST_F(BoardController, ColourValuesAreClampedIntoTheCachedRangeBeforeTheyAreSent) {
    struct Case {
        int min, max, value, sent;
    };
    const Case cases[] = {{10, 200, 5, 10}, {10, 200, 250, 200}, {10, 200, 100, 100},
                          {50, 40, 45, 40},  {50, 40, 10, 40},    {50, 40, 99, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " " << c.value);
        // Reinstalling resets the board's recorded state for each case.
        fake::Install();
        // Value, max, min: the starting value is the case's min.
        fake::board().colors[3] = {c.min, c.max, c.min};
        auto dll = Opened();
        dll->SetVideoColor(3, c.value);
        EXPECT_EQ(fake::board().calls, (Names{"QOR_SetVideoColor_32(0, 3, " + std::to_string(c.sent) + ")"}));
        int value = 0, min = 0, max = 0;
        dll->GetVideoColor(3, value, min, max);
        EXPECT_EQ(value, c.sent);
    }
}

TEST_F(BoardController, IndicesOutsideTheirRangesAreDroppedSilently) {
    auto dll = Opened();
    // The valid colour indices are 0 to 4, so 5 and -1 are dropped. The out-of-range sources,
    // system and formats are dropped the same way, with no call and no message.
    dll->SetVideoColor(5, 1);
    dll->SetVideoColor(-1, 1);
    dll->SetActiveSource(3);
    dll->SetActiveSource(-1);
    dll->SetSourceSystem(3);
    dll->SetFrameFormat(-1);
    dll->SetFrameFormat(4);
    int value = 7, min = 7, max = 7;
    dll->GetVideoColor(5, value, min, max);
    dll->RefreshVideoColor(-1);
    EXPECT_TRUE(fake::board().calls.empty());
    // A dropped read leaves its output arguments untouched.
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(user.Boxes().empty());

    // With no format ever accepted, the grab sends format 2 and then writes the file.
    dll->GrabToFile("KIVOTEMP.BMP");  // the format never set stays 24-bit
    EXPECT_EQ(fake::board().calls,
              (Names{"QOR_FreezeAndGrabFrame_32(0, 2)", "QOR_GrabFrameToFile_32(0, KIVOTEMP.BMP)"}));
}

// SetSourceSystem and GetSourceSystem address connector 2, the last one set, not the 1 read before
// it.
TEST_F(BoardController, TheStandardFollowsTheLastConnectorReadOrSet) {
    auto dll = Opened();
    fake::board().activeSource = 1;
    EXPECT_EQ(dll->GetActiveSource(), 1);
    dll->SetActiveSource(2);
    dll->SetSourceSystem(1);
    EXPECT_EQ(dll->GetSourceSystem(), 1);
    dll->SetFrameFormat(0);
    dll->GrabToFile("a.bmp");
    EXPECT_EQ(fake::board().calls,
              (Names{"QOR_GetActiveSource_32(0)", "QOR_SetActiveSource_32(0, 2)", "QOR_SetSourceSystem_32(0, 2, 1)",
                     "QOR_GetSourceSystem_32(0, 2)", "QOR_FreezeAndGrabFrame_32(0, 0)",
                     "QOR_GrabFrameToFile_32(0, a.bmp)"}));
    // The cached standard is the 1 just set.
    EXPECT_EQ(dll->sourceSystem, 1);
    EXPECT_EQ(dll->frozen, 0);  // a grab leaves the freeze flag alone
}

TEST_F(BoardController, TheViewportComesBackClampedAndGoesOutAsARectangle) {
    auto dll = Opened();
    // Taken as left, top, right, bottom. The width 720-0 and height 780-300 match the returned 720
    // and 480. The left of 0 comes back as 1 and the top of 300 as 255.
    fake::board().viewport = {0, 300, 720, 780};
    int x = 0, y = 0, width = 0, height = 0;
    dll->GetInputViewport(x, y, width, height);
    EXPECT_EQ((std::vector<int>{x, y, width, height}), (std::vector<int>{1, 255, 720, 480}));
    EXPECT_EQ(dll->inputRect.left, 0);  // the rectangle keeps what the board wrote

    dll->SetInputViewport(11, 20, 720, 480);
    // Position and size become a rectangle: 11+720 = 731 and 20+480 = 500.
    EXPECT_EQ(fake::board().calls.back(), "QOR_SetCurInputViewport_32(0, {11 20 731 500})");
}

TEST_F(BoardController, TheOutputWindowGoesOutAsCopiesAndIsRememberedAsPassed) {
    auto dll = Opened();
    HWND window = win::CreateWindowHandle({});
    dll->SetOutputWindow(window, 274, 112, 512, 384);
    // The position and size are passed through as given and cached unchanged.
    EXPECT_EQ(fake::board().calls, (Names{"QOR_SetOutputWindow_32(0, window, 274, 112, 512, 384)"}));
    EXPECT_EQ((std::vector<int>{dll->outX, dll->outY, dll->outWidth, dll->outHeight}),
              (std::vector<int>{274, 112, 512, 384}));
    win::DestroyWindowHandle(window);
}

TEST_F(BoardController, FreezeTogglesAndUnfreezeAlwaysResumes) {
    auto dll = Opened();
    dll->ToggleFreeze();
    EXPECT_EQ(dll->frozen, 1);
    dll->UnFreeze();
    dll->UnFreeze();
    EXPECT_EQ(dll->frozen, 0);
    dll->ToggleFreeze();
    // UnFreeze is sent even when already running, while ToggleFreeze alternates with the cached
    // flag.
    EXPECT_EQ(fake::board().Names(), (Names{"QOR_Freeze_32", "QOR_UnFreeze_32", "QOR_UnFreeze_32", "QOR_Freeze_32"}));
}
