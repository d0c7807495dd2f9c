// SPDX-License-Identifier: MIT
// The 19 entry points through the real library: opening and closing, the
// values they keep, and every argument out of range refused without harm.
#include "driver_fixture.h"

#include <cstring>
#include <functional>
#include <vector>

namespace kivo::test {
namespace {

using EntryPoints = BoardTest;

// Loads a second reference to the library, apart from the fixture's `qor`, so that only the export
// table is checked by name. The size assert makes sure the list of names is complete before each
// name is looked up, and the made-up name must come back null, which shows that GetProcAddress
// does fail for a name that is not exported.
TEST_F(EntryPoints, AllNineteenAreExportedByName) {
    HMODULE module = LoadLibraryA("QORDCI32.DLL");
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(EntryPointNames().size(), 19u);
    for (const std::string& name : EntryPointNames()) EXPECT_NE(GetProcAddress(module, name.c_str()), nullptr) << name;
    EXPECT_EQ(GetProcAddress(module, "QOR_Nothing_32"), nullptr);
    FreeLibrary(module);
}

// The optional calls that list the devices and move the board, looked up
// by name as a program does.
struct DeviceCalls {
    using List = std::int32_t (*)(std::int32_t, char*, std::int32_t);
    using Get = std::int32_t (*)(std::int32_t, char*, std::int32_t);
    using Set = std::int32_t (*)(std::int32_t, const char*);
    // GetProcAddress gives null for a name the library does not export, so each pointer may be
    // null. The test checks all three before it calls any of them.
    explicit DeviceCalls(HMODULE module)
        : list(reinterpret_cast<List>(GetProcAddress(module, "QOR_ListDevices_32"))),
          get(reinterpret_cast<Get>(GetProcAddress(module, "QOR_GetDevice_32"))),
          set(reinterpret_cast<Set>(GetProcAddress(module, "QOR_SetDevice_32"))) {}
    List list;
    Get get;
    Set set;
};

// With KIVO_DEVICE set to "virtual", the get call reports the size it needs and writes only when
// that size fits. The set call answers 1 for the device already in use, -22 or -2 for the other
// names, and 0 for a handle that names no board. None of these calls changes the board's state,
// and none saves settings.
TEST_F(EntryPoints, TheDeviceCallsRefuseWhatTheyCannotDoAndLeaveTheBoardAsItWas) {
    HMODULE module = LoadLibraryA("QORDCI32.DLL");
    ASSERT_NE(module, nullptr);
    DeviceCalls calls(module);
    ASSERT_TRUE(calls.list && calls.get && calls.set);
    SetEnv("KIVO_DEVICE", "virtual");
    std::int32_t h = OpenAndRead();
    char text[64];
    // Filling the buffer with '#' makes any write visible: text[0] still being '#' after the short
    // call proves that nothing was copied.
    std::memset(text, '#', sizeof text);
    // The 8 is the seven letters of "virtual" plus the terminator. The call reports that size even
    // when the room given is only 3.
    EXPECT_EQ(calls.get(h, text, 3), 8) << "the size \"virtual\" takes, written nowhere";
    EXPECT_EQ(text[0], '#');
    ASSERT_EQ(calls.get(h, text, sizeof text), 8);
    EXPECT_STREQ(text, "virtual");
    // Only one board can be open at a time (see the Init test), so h + 1 is never a live handle.
    EXPECT_EQ(calls.get(h + 1, text, sizeof text), 0) << "a handle that names no board";

    EXPECT_EQ(calls.set(h, "virtual"), 1) << "the device in use";
    EXPECT_EQ(calls.set(h, "auto"), -22) << "a device the board can be moved to names itself";
    EXPECT_EQ(calls.set(h, "video0"), -22);
    EXPECT_EQ(calls.set(h, nullptr), -22);
    EXPECT_EQ(calls.set(h, (Folder() / "no-such-video").c_str()), -2);
    EXPECT_EQ(calls.set(h + 1, "virtual"), 0);
    // After every refused move the same handle still works, and the board takes a connector change
    // as usual.
    EXPECT_EQ(qor.SetActiveSource(h, 2), 1) << "the board goes on";
    EXPECT_EQ(qor.GetActiveSource(h), 2);
    // The settings file points into the case's own folder, so no board.ini appearing there means
    // none of the calls above saved a device.
    EXPECT_FALSE(std::filesystem::exists(Path("board.ini"))) << "no move, no device saved";

    // The list call works in two steps: a null buffer with size 0 asks only for the size, and a
    // second call with exactly that size must fill it and end it with a terminator.
    const std::int32_t size = calls.list(0, nullptr, 0);
    ASSERT_GT(size, 0);
    std::vector<char> list(static_cast<std::size_t>(size));
    EXPECT_EQ(calls.list(0, list.data(), size), size);
    EXPECT_EQ(list.back(), '\0');
    // FreeLibrary drops only the reference that this test took with LoadLibraryA. The board opened
    // through the fixture stays open until the case ends.
    FreeLibrary(module);
}

// While one board is open, a second Init answers -16 and leaves the first board usable. After
// Close, Init hands out a handle again.
TEST_F(EntryPoints, InitGivesAHandleAndOnlyOneBoardIsOpen) {
    std::int32_t h = Open();
    ASSERT_GE(h, 0);
    EXPECT_EQ(qor.Init(), -16) << "a second board while one is open: in use";
    EXPECT_EQ(qor.GetActiveSource(h), 0) << "the first board is still open";
    Close();
    std::int32_t again = qor.Init();
    EXPECT_GE(again, 0) << "after DeInit the board opens again";
    // Storing the new handle in `handle` lets the fixture close it when the case ends, as it does
    // for handles from Open.
    handle = again;
}

// After DeInit the old handle is refused by every call. Calls that fill pointers leave them
// untouched, getters that return a value answer -1, and the others answer 0.
TEST_F(EntryPoints, DeInitReleasesTheBoardAndItsHandleDoesNothingAfterwards) {
    std::int32_t h = OpenAndRead();
    ASSERT_EQ(qor.DeInit(h), 1);
    // Resetting `handle` keeps the fixture from closing this board a second time at the end of the
    // case.
    handle = -1;
    EXPECT_EQ(qor.DeInit(h), 0);
    // Each output starts at 1234, so a refused call that wrote anything would show up as a changed
    // value.
    std::int32_t value = 1234, max = 1234, min = 1234;
    EXPECT_EQ(qor.GetVideoColor(h, 0, &value, &max, &min), 0);
    EXPECT_EQ(value, 1234);
    EXPECT_EQ(max, 1234);
    EXPECT_EQ(min, 1234);
    RECT r{1, 2, 3, 4};
    EXPECT_EQ(qor.GetCurInputViewport(h, &r), 0);
    EXPECT_EQ(r.left, 1);
    // Getters that return their result directly use -1 for a refusal, because 0 is a valid
    // connector and a valid standard.
    EXPECT_EQ(qor.GetActiveSource(h), -1);
    EXPECT_EQ(qor.GetSourceSystem(h, 0), -1);
    EXPECT_EQ(qor.SetActiveSource(h, 1), 0);
    EXPECT_EQ(qor.Freeze(h), 0);
    EXPECT_EQ(qor.UnFreeze(h), 0);
    EXPECT_EQ(qor.FreezeAndGrabFrame(h, 2), 0);
    char buffer[128] = {};
    EXPECT_EQ(qor.GetIniFile(h, buffer), 0);
    EXPECT_EQ(qor.SaveIniFile(h, buffer), 0);
    // Even with a handle that is no longer open, SaveIniFile must not create a settings file in
    // the case folder.
    EXPECT_FALSE(std::filesystem::exists(Path("board.ini"))) << "a closed handle saved the settings";
}

TEST_F(EntryPoints, AHandleThatWasNeverOpenDoesNothing) {
    std::int32_t h = OpenAndRead();
    // The list covers both neighbours of the open handle, negative values and a very large one.
    // The guard keeps the open handle out of the list, whatever value Init gave it.
    for (std::int32_t other : {h + 1, h - 1, -1, -16, 1000000}) {
        if (other == h) continue;
        SCOPED_TRACE(other);
        EXPECT_EQ(qor.SetActiveSource(other, 2), 0);
        EXPECT_EQ(qor.SetVideoColor(other, 0, 50), 0);
        RECT r{100, 100, 820, 580};
        EXPECT_EQ(qor.SetCurInputViewport(other, &r), 0);
        EXPECT_EQ(qor.DeInit(other), 0);
        EXPECT_EQ(qor.GetActiveSource(other), -1);
    }
    // After all the foreign handles were refused, the real board still holds its defaults:
    // connector 0, control 0 at 0, and a viewport starting at 16.
    EXPECT_EQ(qor.GetActiveSource(h), 0);
    std::int32_t value = 0, max = 0, min = 0;
    EXPECT_EQ(qor.GetVideoColor(h, 0, &value, &max, &min), 1);
    EXPECT_EQ(value, 0);
    RECT r{};
    EXPECT_EQ(qor.GetCurInputViewport(h, &r), 1);
    EXPECT_EQ(r.left, 16);
}

// Each of the three connectors keeps its own standard, and every one starts at 0. Setting
// connector 1 to 1 and connector 2 to 2, and then making connector 2 active, leaves each
// connector's standard as it was set.
TEST_F(EntryPoints, ConnectorAndAStandardPerConnector) {
    std::int32_t h = OpenAndRead();
    EXPECT_EQ(qor.GetActiveSource(h), 0);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(qor.GetSourceSystem(h, c), 0) << "NTSC by default";
    EXPECT_EQ(qor.SetSourceSystem(h, 1, 1), 1);
    EXPECT_EQ(qor.SetSourceSystem(h, 2, 2), 1);
    EXPECT_EQ(qor.SetActiveSource(h, 2), 1);
    EXPECT_EQ(qor.GetActiveSource(h), 2);
    EXPECT_EQ(qor.GetSourceSystem(h, 0), 0);
    EXPECT_EQ(qor.GetSourceSystem(h, 1), 1);
    EXPECT_EQ(qor.GetSourceSystem(h, 2), 2);
}

// The table holds value, max and min for controls 0 to 4, which the refusal list below names
// brightness, saturation, hue, sharpness and contrast. For example, brightness is 0 in -128..127,
// and saturation is 256 in 0..511. Setting the minimum and then the maximum must both succeed, and
// reading back the maximum shows that both ends of the range are inclusive.
TEST_F(EntryPoints, PictureControlsReportTheirRangesValueMaxMin) {
    std::int32_t h = OpenAndRead();
    struct Expected {
        std::int32_t value, max, min;
    };
    const Expected expected[5] = {{0, 127, -128}, {256, 511, 0}, {0, 127, -128}, {0, 8, -8}, {256, 511, 0}};
    bool negative = false;
    for (int i = 0; i < 5; ++i) {
        std::int32_t value = -999, max = -999, min = -999;
        ASSERT_EQ(qor.GetVideoColor(h, i, &value, &max, &min), 1);
        EXPECT_EQ(value, expected[i].value) << i;
        EXPECT_EQ(max, expected[i].max) << i;
        EXPECT_EQ(min, expected[i].min) << i;
        // Records whether any minimum is negative, so the test proves that the library passes
        // signed values through.
        negative = negative || min < 0;
        EXPECT_EQ(qor.SetVideoColor(h, i, min), 1);
        EXPECT_EQ(qor.SetVideoColor(h, i, max), 1);
        ASSERT_EQ(qor.GetVideoColor(h, i, &value, &max, &min), 1);
        EXPECT_EQ(value, max);
    }
    EXPECT_TRUE(negative) << "at least one control has a negative minimum";
}

// The default viewport is 16,16 with a 720x480 size. Each rectangle sent must come back exactly,
// including a 1x1 rectangle and corners as far as right 1023 and bottom 831, so setting a viewport
// does not resize it to the standard.
TEST_F(EntryPoints, ViewportIsKeptAsLeftTopRightBottom) {
    std::int32_t h = OpenAndRead();
    RECT r{};
    ASSERT_EQ(qor.GetCurInputViewport(h, &r), 1);
    EXPECT_EQ(r.left, 16);
    EXPECT_EQ(r.top, 16);
    EXPECT_EQ(r.right - r.left, 720);
    EXPECT_EQ(r.bottom - r.top, 480);
    // What the program sends for X 11, Y 20 under NTSC, and the corners the
    // input tab can reach under each standard.
    for (RECT sent : {RECT{11, 20, 731, 500}, RECT{1, 1, 721, 481}, RECT{255, 255, 975, 735},
                      RECT{255, 255, 1023, 831}, RECT{0, 0, 1, 1}}) {
        ASSERT_EQ(qor.SetCurInputViewport(h, &sent), 1);
        RECT back{};
        ASSERT_EQ(qor.GetCurInputViewport(h, &back), 1);
        EXPECT_EQ(back.left, sent.left);
        EXPECT_EQ(back.top, sent.top);
        EXPECT_EQ(back.right, sent.right);
        EXPECT_EQ(back.bottom, sent.bottom);
    }
}

// A change of standard on the connector being shown keeps left and top, and rebuilds right and
// bottom from that standard's size. For example, PAL gives 40 + 768 = 808 and 30 + 576 = 606. A
// change on another connector leaves the viewport alone, and making a connector that is still at
// standard 0 active brings back 720x480.
TEST_F(EntryPoints, TheViewportFollowsTheSizeOfTheStandardShown) {
    std::int32_t h = OpenAndRead();
    RECT r{40, 30, 760, 510};
    ASSERT_EQ(qor.SetCurInputViewport(h, &r), 1);
    ASSERT_EQ(qor.SetSourceSystem(h, 0, 1), 1);  // the active connector goes PAL
    ASSERT_EQ(qor.GetCurInputViewport(h, &r), 1);
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.right, 40 + 768);
    EXPECT_EQ(r.bottom, 30 + 576);
    ASSERT_EQ(qor.SetSourceSystem(h, 0, 2), 1);  // SECAM: the same size
    ASSERT_EQ(qor.GetCurInputViewport(h, &r), 1);
    EXPECT_EQ(r.right, 40 + 768);
    ASSERT_EQ(qor.SetSourceSystem(h, 1, 1), 1);  // another connector: no change
    ASSERT_EQ(qor.SetActiveSource(h, 2), 1);     // NTSC shown again
    ASSERT_EQ(qor.GetCurInputViewport(h, &r), 1);
    EXPECT_EQ(r.right, 40 + 720);
    EXPECT_EQ(r.bottom, 30 + 480);
}

// Each call out of range answers its refusal and changes nothing.
struct Refusal {
    // A label for SCOPED_TRACE, so that a failure names the refused call.
    const char* what;
    // Runs one refused call against the fixture's driver and the open handle, and returns what the
    // library answered.
    std::function<std::int32_t(const Driver&, std::int32_t)> call;
    // The answer that counts as a refusal for this call: 0 for setters, and -1 for the standard
    // getter.
    std::int32_t result;
};

// Sends each argument that is out of range or null to a live board. The call must answer its
// refusal, and afterwards every connector, standard, control, viewport and output setting must
// still hold its default, with the test window unpainted.
TEST_F(EntryPoints, ArgumentsOutOfRangeAreRefusedWithoutHarm) {
    std::int32_t h = OpenAndRead();
    HWND window = MakeWindow(64, 48);
    // The window's paint generation is taken before any call, so a refused SetOutputWindow that
    // painted anything shows up as a changed generation.
    const std::uint64_t unpainted = Generation(window);
    // These are static so that the lambdas below can use them without capturing; this keeps the
    // lambdas that take nothing but the driver and handle plain.
    static std::int32_t zero = 0, size = 64, huge = 100000, negative = -5;
    // Each rectangle breaks one rule: left -1, top -1, right 1025, bottom 833, zero width, zero
    // height, right left of left, and the int32 extremes.
    static RECT rects[] = {{-1, 0, 719, 480},   {0, -1, 720, 479}, {300, 0, 1025, 480}, {0, 300, 720, 833},
                           {10, 10, 10, 490},   {10, 10, 730, 10}, {730, 10, 10, 490},  {INT32_MIN, 0, INT32_MAX, 1}};
    std::vector<Refusal> refusals = {
        {"connector -1", [](const Driver& d, std::int32_t b) { return d.SetActiveSource(b, -1); }, 0},
        {"connector 3", [](const Driver& d, std::int32_t b) { return d.SetActiveSource(b, 3); }, 0},
        {"standard of connector 3", [](const Driver& d, std::int32_t b) { return d.SetSourceSystem(b, 3, 0); }, 0},
        {"standard of connector -1", [](const Driver& d, std::int32_t b) { return d.SetSourceSystem(b, -1, 0); }, 0},
        {"standard 3", [](const Driver& d, std::int32_t b) { return d.SetSourceSystem(b, 0, 3); }, 0},
        {"standard -1", [](const Driver& d, std::int32_t b) { return d.SetSourceSystem(b, 0, -1); }, 0},
        {"get standard of connector 3", [](const Driver& d, std::int32_t b) { return d.GetSourceSystem(b, 3); }, -1},
        {"get standard of connector -1", [](const Driver& d, std::int32_t b) { return d.GetSourceSystem(b, -1); }, -1},
        {"control 5", [](const Driver& d, std::int32_t b) { return d.SetVideoColor(b, 5, 0); }, 0},
        {"control -1", [](const Driver& d, std::int32_t b) { return d.SetVideoColor(b, -1, 0); }, 0},
        {"brightness 128", [](const Driver& d, std::int32_t b) { return d.SetVideoColor(b, 0, 128); }, 0},
        {"brightness -129", [](const Driver& d, std::int32_t b) { return d.SetVideoColor(b, 0, -129); }, 0},
        {"saturation 512", [](const Driver& d, std::int32_t b) { return d.SetVideoColor(b, 1, 512); }, 0},
        {"saturation -1", [](const Driver& d, std::int32_t b) { return d.SetVideoColor(b, 1, -1); }, 0},
        {"hue 128", [](const Driver& d, std::int32_t b) { return d.SetVideoColor(b, 2, 128); }, 0},
        {"sharpness 9", [](const Driver& d, std::int32_t b) { return d.SetVideoColor(b, 3, 9); }, 0},
        {"sharpness -9", [](const Driver& d, std::int32_t b) { return d.SetVideoColor(b, 3, -9); }, 0},
        {"contrast INT32_MAX", [](const Driver& d, std::int32_t b) { return d.SetVideoColor(b, 4, INT32_MAX); }, 0},
        {"get control 5",
         [](const Driver& d, std::int32_t b) {
             // Every output starts at 7. The lambda turns any write into the answer 99, so the
             // expected 0 fails when a refused get touched its pointers.
             std::int32_t v = 7, x = 7, n = 7;
             std::int32_t r = d.GetVideoColor(b, 5, &v, &x, &n);
             return v == 7 && x == 7 && n == 7 ? r : 99;
         },
         0},
        {"get control with null pointers",
         [](const Driver& d, std::int32_t b) {
             std::int32_t v = 7;
             // With the max and min pointers null, the call must refuse without writing even the
             // one valid pointer.
             std::int32_t r = d.GetVideoColor(b, 0, &v, nullptr, nullptr);
             return v == 7 ? r : 99;
         },
         0},
        {"null viewport", [](const Driver& d, std::int32_t b) { return d.SetCurInputViewport(b, nullptr); }, 0},
        {"get into a null viewport", [](const Driver& d, std::int32_t b) { return d.GetCurInputViewport(b, nullptr); },
         0},
        {"viewport left -1", [](const Driver& d, std::int32_t b) { return d.SetCurInputViewport(b, &rects[0]); }, 0},
        {"viewport top -1", [](const Driver& d, std::int32_t b) { return d.SetCurInputViewport(b, &rects[1]); }, 0},
        {"viewport right 1025", [](const Driver& d, std::int32_t b) { return d.SetCurInputViewport(b, &rects[2]); },
         0},
        {"viewport bottom 833", [](const Driver& d, std::int32_t b) { return d.SetCurInputViewport(b, &rects[3]); },
         0},
        {"viewport empty across", [](const Driver& d, std::int32_t b) { return d.SetCurInputViewport(b, &rects[4]); },
         0},
        {"viewport empty down", [](const Driver& d, std::int32_t b) { return d.SetCurInputViewport(b, &rects[5]); },
         0},
        {"viewport inside out", [](const Driver& d, std::int32_t b) { return d.SetCurInputViewport(b, &rects[6]); },
         0},
        {"viewport of extremes", [](const Driver& d, std::int32_t b) { return d.SetCurInputViewport(b, &rects[7]); },
         0},
        {"output with null pointers",
         [window](const Driver& d, std::int32_t b) {
             // SetOutputWindow takes its position and size through pointers; all four null is
             // refused outright.
             return d.SetOutputWindow(b, window, nullptr, nullptr, nullptr, nullptr);
         },
         0},
        {"output width 0",
         [window](const Driver& d, std::int32_t b) { return d.SetOutputWindow(b, window, &zero, &zero, &zero, &size); },
         0},
        {"output height -5",
         [window](const Driver& d, std::int32_t b) {
             return d.SetOutputWindow(b, window, &zero, &zero, &size, &negative);
         },
         0},
        {"output width 100000",
         [window](const Driver& d, std::int32_t b) { return d.SetOutputWindow(b, window, &zero, &zero, &huge, &size); },
         0},
        {"output at x 100000",
         [window](const Driver& d, std::int32_t b) { return d.SetOutputWindow(b, window, &huge, &zero, &size, &size); },
         0},
        {"output into what is no window",
         [](const Driver& d, std::int32_t b) {
             // The address of a static int is a non-null pointer that names no window, so the
             // library has to check the handle itself rather than test it for null.
             static int notAWindow;
             return d.SetOutputWindow(b, reinterpret_cast<HWND>(&notAWindow), &zero, &zero, &size, &size);
         },
         0},
        {"get output into null pointers",
         [](const Driver& d, std::int32_t b) { return d.GetOutputWindow(b, nullptr, nullptr, nullptr, nullptr, nullptr); },
         0},
        {"buffer before any grab",
         [](const Driver& d, std::int32_t b) {
             // No FreezeAndGrabFrame has run on this board yet, so there is no frame to copy and
             // the call answers 0.
             std::uint8_t buffer[16];
             return d.GrabFrameToBuff(b, buffer, sizeof buffer);
         },
         0},
        {"file before any grab", [](const Driver& d, std::int32_t b) { return d.GrabFrameToFile(b, "/nonexistent/x.bmp"); },
         0},
        {"file with a null path", [](const Driver& d, std::int32_t b) { return d.GrabFrameToFile(b, nullptr); }, 0},
    };
    // After every refusal the state is compared against the defaults. The viewport 16,16,736,496
    // is the NTSC size 720x480 placed at 16,16.
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        EXPECT_EQ(refusal.call(qor, h), refusal.result);
        // Nothing changed.
        EXPECT_EQ(qor.GetActiveSource(h), 0);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(qor.GetSourceSystem(h, c), 0);
        const std::int32_t standards[5] = {0, 256, 0, 0, 256};
        for (int i = 0; i < 5; ++i) {
            std::int32_t value = 0, max = 0, min = 0;
            ASSERT_EQ(qor.GetVideoColor(h, i, &value, &max, &min), 1);
            EXPECT_EQ(value, standards[i]) << "control " << i;
        }
        RECT r{};
        ASSERT_EQ(qor.GetCurInputViewport(h, &r), 1);
        EXPECT_EQ(r.left, 16);
        EXPECT_EQ(r.top, 16);
        EXPECT_EQ(r.right, 736);
        EXPECT_EQ(r.bottom, 496);
        // The output handle starts as a non-null value, so reading back null proves that the call
        // wrote it and that no refused call stored the window.
        HWND out = reinterpret_cast<HWND>(1);
        std::int32_t x = 1, y = 1, w = 1, hh = 1;
        ASSERT_EQ(qor.GetOutputWindow(h, &out, &x, &y, &w, &hh), 1);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(Generation(window), unpainted) << "the window was painted";
        // A window the board never drew into is expected to read as no pixels, which adds a second
        // check beside the generation.
        EXPECT_TRUE(ReadWindow(window).pixels.empty());
    }
}

// SetOutputWindow takes its position and size by pointer and writes them back. Here the values
// asked for fit the window, so they come back unchanged, and GetOutputWindow reports the same
// window and numbers.
TEST_F(EntryPoints, OutputWindowIsKept) {
    std::int32_t h = OpenAndRead();
    HWND window = MakeWindow(320, 240);
    std::int32_t x = 100, y = 50, w = 320, hh = 240;
    ASSERT_EQ(qor.SetOutputWindow(h, window, &x, &y, &w, &hh), 1);
    EXPECT_EQ(x, 100) << "the write-back keeps what was asked";
    EXPECT_EQ(w, 320);
    HWND out = nullptr;
    std::int32_t ox = 0, oy = 0, ow = 0, oh = 0;
    ASSERT_EQ(qor.GetOutputWindow(h, &out, &ox, &oy, &ow, &oh), 1);
    EXPECT_EQ(out, window);
    EXPECT_EQ(ox, 100);
    EXPECT_EQ(oy, 50);
    EXPECT_EQ(ow, 320);
    EXPECT_EQ(oh, 240);
}

// Formats 0 and 1 give 2 bytes per pixel, 2 gives 3 and 3 gives 4, and every other value falls
// back to 3. For example, format 3 gives 720 * 4 * 480 = 1,382,400 bytes, and 99 gives 720 * 3 *
// 480 = 1,036,800.
TEST_F(EntryPoints, AFormatOutsideZeroToThreeGrabsTwentyFourBits) {
    std::int32_t h = OpenAndRead();
    const std::size_t stride24 = 720 * 3, stride16 = 720 * 2, stride32 = 720 * 4;
    const std::pair<std::int32_t, std::size_t> cases[] = {{0, stride16}, {1, stride16}, {2, stride24},
                                                          {3, stride32}, {4, stride24}, {-1, stride24},
                                                          {99, stride24}, {INT32_MIN, stride24}};
    for (auto [format, stride] : cases) {
        SCOPED_TRACE(format);
        EXPECT_EQ(GrabBytes(h, format).size(), stride * 480);
    }
}

// A 24-bit NTSC frame is 720 * 3 * 480 = 1,036,800 bytes. The buffer has 10 extra bytes filled
// with 0xAB, so writes that are too short or run past the frame can be seen.
TEST_F(EntryPoints, GrabToBufferCopiesTheFrameWhenItFits) {
    std::int32_t h = OpenAndRead();
    ASSERT_EQ(qor.FreezeAndGrabFrame(h, 2), 1);
    const std::int32_t size = 720 * 3 * 480;
    std::vector<std::uint8_t> buffer(size + 10, 0xAB);
    // A buffer one byte short is refused whole; the first byte staying 0xAB shows that no partial
    // copy happened.
    EXPECT_EQ(qor.GrabFrameToBuff(h, buffer.data(), size - 1), 0) << "too small";
    EXPECT_EQ(buffer[0], 0xAB) << "nothing was written into a buffer too small";
    EXPECT_EQ(qor.GrabFrameToBuff(h, nullptr, size), 0);
    EXPECT_EQ(qor.GrabFrameToBuff(h, buffer.data(), -1), 0);
    // With more room than needed, the answer is the frame size, not the room given.
    EXPECT_EQ(qor.GrabFrameToBuff(h, buffer.data(), size + 10), size);
    EXPECT_EQ(buffer[size], 0xAB) << "nothing past the frame";
    // The buffer holds the BMP file's pixel array.
    ASSERT_EQ(qor.GrabFrameToFile(h, Path("frame.bmp").c_str()), 1);
    std::vector<std::uint8_t> file = ReadBytes(Path("frame.bmp"));
    ASSERT_EQ(file.size(), 54u + size);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + size, file.begin() + 54));
}

}  // namespace
}  // namespace kivo::test
