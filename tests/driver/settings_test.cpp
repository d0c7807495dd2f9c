// SPDX-License-Identifier: MIT
// The board's own settings file: read and save through the two settings
// calls, defaults when missing, 0 when unreadable or corrupt, what it passes
// over (unknown keys and sections, kept for the next save; values out of
// range), atomic saves, its place (beside the library, or installed in the
// user's settings folder), and the knobs KIVO_SETTINGS_FILE and
// KIVO_SETTINGS_READ.
#include "base/settings.h"
#include "driver_fixture.h"

#include <filesystem>
#include <functional>

namespace kivo::test {
namespace {

namespace fs = std::filesystem;

class Settings : public BoardTest {
protected:
    // A copy of the library in the installed layout's private library folder,
    // beside the system-API library, with the user's config folder in the
    // test's folder and no settings-file knob; the copy's path.
    fs::path InstallLibrary() {
        // Without this, a KIVO_SETTINGS_FILE left set by another test would name the file, and the
        // placement rule under test would never be reached.
        UnsetEnv("KIVO_SETTINGS_FILE");
        // The user's settings folder lands inside the test's folder, so a test can check that
        // nothing was made there and that nothing outside is touched.
        SetEnv("XDG_CONFIG_HOME", Path("config").string());
        // The built library and the system-API library both sit in the running executable's
        // folder.
        fs::path built = fs::path(win::ExecutablePath()).parent_path();
        // create_directories also makes usr and usr/lib; copy_file below reports an error when the
        // target already exists, so this runs once per test folder.
        fs::create_directories(Path("usr/lib/duvez"));
        // Both files go into the same private library folder, so the copy has the system-API
        // library beside it, as the installed layout has it.
        for (const char* file : {"QORDCI32.DLL", "libplatform_win.so"})
            fs::copy_file(built / file, Path("usr/lib/duvez") / file);
        // The path a Driver loads; the library derives its .ini name from this file name.
        return Path("usr/lib/duvez/QORDCI32.DLL");
    }
};

// Every value the settings file holds for the board, in the shapes the board's getters hand back,
// so one snapshot can be compared against the defaults or against the changed values.
struct Values {
    std::int32_t connector;
    // One standard per connector index, 0 to 2, as GetSourceSystem(h, c) reads them.
    std::int32_t standards[3];
    // Indexed by GetVideoColor's control number: brightness, saturation, hue, sharpness, contrast,
    // the order in which the saved file lists them.
    std::int32_t controls[5];
    RECT viewport;
};

// Reads through the board's own calls, so the values are what a read applied; EXPECT rather than
// ASSERT lets a failed call still return the rest.
Values ReadValues(const Driver& qor, std::int32_t h) {
    // Zeroing every field means a getter that writes nothing leaves 0, not leftover stack bytes.
    Values v{};
    v.connector = qor.GetActiveSource(h);
    for (int c = 0; c < 3; ++c) v.standards[c] = qor.GetSourceSystem(h, c);
    for (int i = 0; i < 5; ++i) {
        std::int32_t max = 0, min = 0;
        // max and min are required out-parameters; only the value is compared.
        EXPECT_EQ(qor.GetVideoColor(h, i, &v.controls[i], &max, &min), 1);
    }
    EXPECT_EQ(qor.GetCurInputViewport(h, &v.viewport), 1);
    return v;
}

// The values of a board that has applied no settings; both an absent file and a refused one must
// leave exactly these.
void ExpectDefaults(const Values& v) {
    EXPECT_EQ(v.connector, 0);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(v.standards[c], 0);
    // Saturation and contrast default to 256 and the rest to 0; the saved text in the formatting
    // test lists the same five values by name.
    const std::int32_t controls[5] = {0, 256, 0, 0, 256};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(v.controls[i], controls[i]) << "control " << i;
    // The default viewport is 720 wide (736 - 16) and 480 high (496 - 16).
    EXPECT_EQ(v.viewport.left, 16);
    EXPECT_EQ(v.viewport.top, 16);
    EXPECT_EQ(v.viewport.right, 736);
    EXPECT_EQ(v.viewport.bottom, 496);
}

// Settings unlike the defaults in every value.
void ChangeEverything(const Driver& qor, std::int32_t h) {
    // Connector 0 gets standard 2, and connectors 1 and 2 get standard 1, so each differs from its
    // default 0 and a mix-up of indices shows.
    ASSERT_EQ(qor.SetSourceSystem(h, 0, 2), 1);
    ASSERT_EQ(qor.SetSourceSystem(h, 1, 1), 1);
    ASSERT_EQ(qor.SetSourceSystem(h, 2, 1), 1);
    // Connector 1 rather than the default 0.
    ASSERT_EQ(qor.SetActiveSource(h, 1), 1);
    // Each value differs from its default, and the negative ones check that signed values survive
    // the save and the read.
    const std::int32_t controls[5] = {-40, 300, 17, -3, 200};
    for (int i = 0; i < 5; ++i) ASSERT_EQ(qor.SetVideoColor(h, i, controls[i]), 1);
    // A 768 by 576 rectangle at 100,200, so all four edges differ from the default 16,16,736,496.
    RECT r{100, 200, 868, 776};
    ASSERT_EQ(qor.SetCurInputViewport(h, &r), 1);
}

// Mirrors ChangeEverything value for value; a change to one needs the same change in the other.
void ExpectEverythingChanged(const Values& v) {
    EXPECT_EQ(v.connector, 1);
    EXPECT_EQ(v.standards[0], 2);
    EXPECT_EQ(v.standards[1], 1);
    EXPECT_EQ(v.standards[2], 1);
    const std::int32_t controls[5] = {-40, 300, 17, -3, 200};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(v.controls[i], controls[i]) << "control " << i;
    EXPECT_EQ(v.viewport.left, 100);
    EXPECT_EQ(v.viewport.top, 200);
    EXPECT_EQ(v.viewport.right, 868);
    EXPECT_EQ(v.viewport.bottom, 776);
}

// GetIniFile returns 1 when there is no file: a missing file is a normal first run, not a failure.
TEST_F(Settings, AMissingFileReadsAsTheDefaults) {
    std::int32_t h = Open();
    // Zeroed so that any byte the read writes into the buffer is caught by the loop at the end.
    char buffer[128] = {};
    EXPECT_EQ(qor.GetIniFile(h, buffer), 1);
    ExpectDefaults(ReadValues(qor, h));
    // A read only looks; the file appears only when SaveIniFile is called.
    EXPECT_FALSE(fs::exists(Path("board.ini"))) << "reading creates nothing";
    for (char c : buffer) ASSERT_EQ(c, 0) << "the buffer is left alone";
}

TEST_F(Settings, SavedSettingsComeBackOnTheNextOpen) {
    std::int32_t h = OpenAndRead();
    ChangeEverything(qor, h);
    char buffer[128] = {};
    // The save goes to board.ini in the test's folder, the same file that ReadFile opens below.
    ASSERT_EQ(qor.SaveIniFile(h, buffer), 1);
    // Closed before the file is inspected.
    Close();
    std::string text = sim::ReadFile(Path("board.ini"));
    EXPECT_NE(text.find("[KIVO]"), std::string::npos) << text;
    EXPECT_NE(text.find("connector=1"), std::string::npos) << text;
    // The viewport is written as four comma-separated numbers: left, top, right, bottom.
    EXPECT_NE(text.find("viewport=100,200,868,776"), std::string::npos) << text;
    // The folder holds board.ini alone, so nothing the save wrote on the way is left once it
    // returns.
    EXPECT_EQ(FolderEntries(Folder()), std::vector<std::string>{"board.ini"}) << "no temporary file is left";

    // Open by itself applies nothing from the file; the defaults hold until GetIniFile is called.
    h = Open();
    ExpectDefaults(ReadValues(qor, h));  // a new board starts from the defaults
    ASSERT_EQ(qor.GetIniFile(h, buffer), 1);
    // Every value comes back as saved, across a close and a new open.
    ExpectEverythingChanged(ReadValues(qor, h));
}

// The file uses CRLF line ends, a ; comment, a blank line and spaces around = in "standard2 = 1";
// each is accepted, and a key that is absent keeps its default.
TEST_F(Settings, AFileWithSomeKeysKeepsTheDefaultsOfTheOthers) {
    sim::WriteFile(Path("board.ini"), "[KIVO]\r\nconnector=2\r\nhue=-100\r\n; a comment\r\n\r\nstandard2 = 1\r\n");
    std::int32_t h = OpenAndRead();
    Values v = ReadValues(qor, h);
    EXPECT_EQ(v.connector, 2);
    // hue is control 2; a negative value is read as it stands.
    EXPECT_EQ(v.controls[2], -100);
    EXPECT_EQ(v.standards[2], 1);
    // Brightness and the viewport are absent from the file and keep their defaults, 0 and a left
    // edge of 16.
    EXPECT_EQ(v.controls[0], 0);
    EXPECT_EQ(v.viewport.left, 16);
}

// One refused file: what names the case in SCOPED_TRACE, and text is written as board.ini.
struct Corrupt {
    const char* what;
    std::string text;
};

// Only a file that is no settings file at all is refused.
TEST_F(Settings, ACorruptFileReadsAsZeroAndKeepsTheDefaults) {
    // The binary case has an explicit length of 22 (7 for the heading line, 12 for connector=1 and
    // its newline, 3 bytes after) because a string literal alone would stop at its embedded NUL;
    // huge is one comment line of 100000 characters.
    const Corrupt cases[] = {
        {"empty", ""},
        {"no heading", "connector=1\n"},
        {"words", "this is not a settings file\n"},
        {"a line without =", "[KIVO]\nconnector\n"},
        {"a line without a key", "[KIVO]\n=1\n"},
        {"a heading left open", "[KIVO]\n[device cam\nbrightness=3\n"},
        {"a section twice", "[KIVO]\n[device cam]\nhue=1\n[device cam]\nhue=2\n"},
        {"the board's section twice", "[KIVO]\nconnector=1\n[KIVO]\n"},
        {"only sections of others", "[capture]\nformat=png\n"},
        {"words in an unknown section", "[KIVO]\n[capture]\nsome words\n"},
        {"binary", std::string("[KIVO]\nconnector=1\n\0\x01\x02", 22)},
        {"huge", "[KIVO]\n" + std::string(100000, ';') + "\n"},
    };
    // Each case opens and closes its own board, so a refused file is judged against the defaults
    // and not against the last case.
    for (const Corrupt& c : cases) {
        SCOPED_TRACE(c.what);
        sim::WriteFile(Path("board.ini"), c.text);
        std::int32_t h = Open();
        char buffer[128] = {};
        // 0 marks a file that is no settings file; the values still read as defaults, so nothing
        // is half-applied, as in the case with the board's section twice, whose connector=1 is not
        // applied.
        EXPECT_EQ(qor.GetIniFile(h, buffer), 0);
        ExpectDefaults(ReadValues(qor, h));
        // Closed before the next case overwrites board.ini.
        Close();
    }
}

// A file with lines the board cannot use reads all the same: each is passed
// over, named by its line and key; what the board does not know is kept.
TEST(SettingsText, WhatTheBoardCannotUseIsPassedOverAndNamed) {
    // One file's text, with expect turning a default SettingsFile into what the parse must give,
    // and notes holding the lines the parse must report, in order.
    struct Case {
        const char* what;
        std::string text;
        std::function<void(SettingsFile&)> expect;  // applied to the defaults
        std::vector<std::string> notes;
    };
    // Line numbers in the notes count from 1 at the file's first line; a value out of range or
    // malformed is dropped with a note, while an unknown key is kept as text.
    const Case cases[] = {
        {"a key of a newer board", "[KIVO]\nconnector=1\nwhiteness=3\n",
         [](SettingsFile& f) {
             f.board.connector = 1;
             // The kept line is stored as key=value, as written; in the next case, spaces around
             // the whole line are trimmed ("  size = 1280x720 " is kept as "size = 1280x720"),
             // while those around = stay.
             f.kept = {"whiteness=3"};
         },
         {"line 3: [KIVO] whiteness: unknown key, kept"}},
        {"a device's keys under [KIVO]", "[KIVO]\r\naspect=stretch\r\n  size = 1280x720 \r\n",
         [](SettingsFile& f) { f.kept = {"aspect=stretch", "size = 1280x720"}; },
         {"line 2: [KIVO] aspect: unknown key, kept", "line 3: [KIVO] size: unknown key, kept"}},
        {"values out of range", "[KIVO]\nconnector=3\nstandard1=7\nbrightness=300\nhue=-5\n",
         [](SettingsFile& f) { f.board.controls[kHue] = -5; },
         {"line 2: [KIVO] connector: value out of range or malformed, ignored",
          "line 3: [KIVO] standard1: value out of range or malformed, ignored",
          "line 4: [KIVO] brightness: value out of range or malformed, ignored"}},
        {"malformed values", "[KIVO]\nsharpness=high\ncontrast=12x\nhue=99999999999\nsaturation=300\n",
         [](SettingsFile& f) { f.board.controls[kSaturation] = 300; },
         {"line 2: [KIVO] sharpness: value out of range or malformed, ignored",
          "line 3: [KIVO] contrast: value out of range or malformed, ignored",
          "line 4: [KIVO] hue: value out of range or malformed, ignored"}},
        {"viewports the raw area does not hold",
         "[KIVO]\nviewport=0,0,2000,480\n[device a]\nviewport=10,10,10,490\n[device b]\nviewport=1,2,3\n",
         [](SettingsFile& f) {
             // In a device section, a viewport that the raw area does not hold is kept as text,
             // while the one in [KIVO] (2000 wide) is dropped without being kept; both get a note.
             f.devices["a"].kept = {"viewport=10,10,10,490"};
             // Three numbers instead of four count as malformed.
             f.devices["b"].kept = {"viewport=1,2,3"};
         },
         {"line 2: [KIVO] viewport: value out of range or malformed, ignored",
          "line 4: [device a] viewport: value out of range or malformed, ignored",
          "line 6: [device b] viewport: value out of range or malformed, ignored"}},
        {"a key twice: the first counts", "[KIVO]\nconnector=1\nconnector=2\n[device a]\nrate=30\nrate=25\n",
         [](SettingsFile& f) {
             // With a repeated key the first value counts, and each later one is noted as
             // repeated.
             f.board.connector = 1;
             // Rate 30, not the 25 that followed it.
             f.devices["a"].rate = 30;
         },
         {"line 3: [KIVO] connector: repeated, ignored", "line 6: [device a] rate: repeated, ignored"}},
        {"a device's size, rate and aspect out of range",
         "[KIVO]\n[device cam @ usb-1]\nsize=0x720\nrate=0\naspect=wide\nhue=-3\nzoom=2\n",
         [](SettingsFile& f) {
             // The section name is everything after "device " up to the closing bracket, spaces
             // and @ included.
             DeviceSettings& d = f.devices["cam @ usb-1"];
             d.controls[kHue] = -3;
             // Device values out of range are kept as their text in the device's section, not
             // dropped, and zoom is unknown; all four stay in file order.
             d.kept = {"size=0x720", "rate=0", "aspect=wide", "zoom=2"};
         },
         {"line 3: [device cam @ usb-1] size: value out of range or malformed, ignored",
          "line 4: [device cam @ usb-1] rate: value out of range or malformed, ignored",
          "line 5: [device cam @ usb-1] aspect: value out of range or malformed, ignored",
          "line 7: [device cam @ usb-1] zoom: unknown key, kept"}},
        {"sizes and rates past the limits", "[KIVO]\n[device a]\nsize=8193x100\nrate=1001\n[device b]\nsize=8192x8192\nrate=1000\n",
         [](SettingsFile& f) {
             // A width of 8193 and a rate of 1001 are each one past a limit.
             f.devices["a"].kept = {"size=8193x100", "rate=1001"};
             // 8192 on each side and a rate of 1000 are still accepted, so both limits are
             // inclusive.
             f.devices["b"].size = FrameSize{8192, 8192};
             f.devices["b"].rate = 1000;
         },
         {"line 3: [device a] size: value out of range or malformed, ignored",
          "line 4: [device a] rate: value out of range or malformed, ignored"}},
        {"sections of a newer board", "[capture]\nformat=png\n[KIVO]\nhue=2\n[device ]\nx = 1\n",
         [](SettingsFile& f) {
             f.board.controls[kHue] = 2;
             // Unknown sections keep their heading and their lines in file order; "[device ]",
             // with an empty name, counts as unknown and not as a device.
             f.others = {{"[capture]", {"format=png"}}, {"[device ]", {"x = 1"}}};
         },
         {"line 1: [capture]: unknown section, kept", "line 5: [device ]: unknown section, kept"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built fresh for each case, so no change leaks between cases.
        SettingsFile expected;
        c.expect(expected);
        SettingsFile read;
        std::vector<std::string> notes;
        // ParseSettings returns true for all of these cases: notes never make a file refused.
        ASSERT_TRUE(ParseSettings(c.text, read, &notes));
        EXPECT_EQ(read, expected) << FormatSettings(read);
        EXPECT_EQ(notes, c.notes);
        SettingsFile back;
        std::vector<std::string> again;
        // Formatting and parsing again must give an equal SettingsFile; the second set of notes is
        // not compared, since kept lines are noted again.
        ASSERT_TRUE(ParseSettings(FormatSettings(read), back, &again)) << FormatSettings(read);
        EXPECT_EQ(back, read) << "what was kept reads back the same:\n" << FormatSettings(read);
    }
}

// The board writes its own keys anew; what it keeps comes after them in
// their section, in their order, and the other sections after the devices'.
TEST(SettingsText, KeptLinesAreWrittenInTheirSectionsAndGiveWayToTheBoardsValues) {
    SettingsFile f;
    // The output below shows where each line goes: the board's own keys are written from its
    // values, so neither connector=9 nor the device's connector=7 survives, while zeta, alpha,
    // zoom, size=big and focus keep their order.
    ASSERT_TRUE(ParseSettings("[later]\nb=2\na=1\n"
                              "[KIVO]\nzeta=1\nconnector=9\nalpha=2\n"
                              "[device cam]\nzoom=3\nconnector=7\nsize=big\nfocus=auto\n",
                              f));
    // The device's connector is written once it has a value, set here as a save through the board
    // would set it.
    f.devices["cam"].connector = 1;  // as a save of the device sets it
    // The fixed order: a comment line, then [KIVO] with all ten board keys and then its kept
    // lines, then each device section with its own keys first, and the unknown sections last, so
    // [later] moves from the top to the end.
    EXPECT_EQ(FormatSettings(f),
              "; The KIVO board library's settings (QORDCI32.DLL).\n[KIVO]\n"
              "connector=0\nstandard0=0\nstandard1=0\nstandard2=0\n"
              "brightness=0\nsaturation=256\nhue=0\nsharpness=0\ncontrast=256\nviewport=16,16,736,496\n"
              "zeta=1\nalpha=2\n"
              "[device cam]\nconnector=1\nzoom=3\nsize=big\nfocus=auto\n"
              "[later]\nb=2\na=1\n");
}

// A save through the board keeps every line it does not know.
TEST_F(Settings, ASaveKeepsWhatTheBoardDoesNotKnow) {
    sim::WriteFile(Path("board.ini"),
                   "[KIVO]\nconnector=2\nwhiteness=3\n"
                   "[device Cam @ usb-1]\nbrightness=40\naspect=stretch\nsize=1280x720\nfocus=auto\n"
                   "[capture]\nformat=png\n");
    // Notes go to the trace file named by KIVO_TRACE, each as "# settings <path> <note>".
    SetEnv("KIVO_TRACE", Path("trace.txt").string());
    std::int32_t h = OpenAndRead();
    // The read applies connector=2 despite the unknown lines around it.
    EXPECT_EQ(qor.GetActiveSource(h), 2);
    ASSERT_EQ(qor.SetActiveSource(h, 1), 1);
    char buffer[128] = {};
    ASSERT_EQ(qor.SaveIniFile(h, buffer), 1);
    Close();
    const std::string text = sim::ReadFile(Path("board.ini"));
    // The board's key carries the new value, directly after the heading.
    EXPECT_NE(text.find("[KIVO]\nconnector=1\n"), std::string::npos) << text;
    // Kept lines follow the board's keys in [KIVO]; in the device section, size now comes before
    // aspect and both come before the unknown focus, so the device's known keys are written in a
    // fixed order ahead of what is kept.
    EXPECT_NE(text.find("viewport=16,16,736,496\nwhiteness=3\n[device Cam @ usb-1]\n"
                        "brightness=40\nsize=1280x720\naspect=stretch\nfocus=auto\n[capture]\nformat=png\n"),
              std::string::npos)
        << text;
    const std::string trace = sim::ReadFile(Path("trace.txt"));
    // Each note must appear whole, with the file's path, on a line of its own.
    for (const char* note : {"line 3: [KIVO] whiteness: unknown key, kept",
                                    "line 8: [device Cam @ usb-1] focus: unknown key, kept",
                                    "line 9: [capture]: unknown section, kept"})
        EXPECT_NE(trace.find("# settings " + Path("board.ini").string() + " " + note + "\n"), std::string::npos)
            << note << "\n" << trace;
}

TEST_F(Settings, AnUnreadableFileReadsAsZero) {
    // A folder in the file's place makes the read fail as unreadable, which returns 0 just as a
    // corrupt file does.
    fs::create_directory(Path("board.ini"));  // a folder where the file should be
    std::int32_t h = Open();
    char buffer[128] = {};
    EXPECT_EQ(qor.GetIniFile(h, buffer), 0);
    ExpectDefaults(ReadValues(qor, h));
}

TEST_F(Settings, ASaveThatFailsLeavesTheOldFileUntouched) {
    // Opened and read before the old file exists, so the board holds the defaults until
    // ChangeEverything.
    std::int32_t h = OpenAndRead();
    const std::string old = "[KIVO]\nconnector=2\n";
    sim::WriteFile(Path("board.ini"), old);
    ChangeEverything(qor, h);
    char buffer[128] = {};
    {
        // While limit lives, a written file is capped at 16 bytes, too few for the saved text,
        // whose first comment line alone is longer.
        sim::FileSizeLimit limit(16);  // the new file cannot be written whole
        // 0 for a save that could not be written whole.
        EXPECT_EQ(qor.SaveIniFile(h, buffer), 0);
    }
    // The old text is intact, so the save did not write into board.ini in place.
    EXPECT_EQ(sim::ReadFile(Path("board.ini")), old);
    EXPECT_EQ(FolderEntries(Folder()), std::vector<std::string>{"board.ini"}) << "no temporary file is left";
    // limit's scope has ended, so the same board can save again, and the file changes.
    EXPECT_EQ(qor.SaveIniFile(h, buffer), 1) << "and the next save works";
    EXPECT_NE(sim::ReadFile(Path("board.ini")), old);
}

TEST_F(Settings, ASaveIntoAMissingFolderOrOverAFolderFails) {
    // The knob names a file in a folder that does not exist.
    SetEnv("KIVO_SETTINGS_FILE", Path("missing/board.ini").string());
    std::int32_t h = OpenAndRead();
    char buffer[128] = {};
    // The save fails with 0 rather than creating missing/.
    EXPECT_EQ(qor.SaveIniFile(h, buffer), 0);
    EXPECT_FALSE(fs::exists(Path("missing")));
    Close();

    // A folder with content in the file's place.
    fs::create_directory(Path("folder.ini"));
    sim::WriteFile(Path("folder.ini/inside"), "x");
    SetEnv("KIVO_SETTINGS_FILE", Path("folder.ini").string());
    h = Open();
    // Saving over a folder fails; the folder and its file are left as they were, and nothing else
    // appears beside them.
    EXPECT_EQ(qor.SaveIniFile(h, buffer), 0);
    EXPECT_TRUE(fs::is_directory(Path("folder.ini")));
    EXPECT_EQ(sim::ReadFile(Path("folder.ini/inside")), "x");
    EXPECT_EQ(FolderEntries(Folder()), std::vector<std::string>{"folder.ini"});
}

TEST_F(Settings, TheFileIsBesideTheLibraryByDefault) {
    // A copy of the library in a folder of its own: its settings file is
    // that folder's QORDCI32.ini.
    UnsetEnv("KIVO_SETTINGS_FILE");
    SetEnv("XDG_CONFIG_HOME", Path("config").string());
    fs::path binary = fs::path(win::ExecutablePath()).parent_path() / "QORDCI32.DLL";
    fs::create_directory(Path("lib"));
    fs::copy_file(binary, Path("lib/QORDCI32.DLL"));
    // A second Driver loaded from the copy, so the placement follows the copy's path rather than
    // the built library's.
    Driver copy;
    ASSERT_TRUE(copy.Load(Path("lib/QORDCI32.DLL").string()));
    // Init gives a handle, negative on failure.
    std::int32_t h = copy.Init();
    ASSERT_GE(h, 0);
    char buffer[128] = {};
    EXPECT_EQ(copy.GetIniFile(h, buffer), 1);
    EXPECT_EQ(copy.SetActiveSource(h, 2), 1);
    EXPECT_EQ(copy.SaveIniFile(h, buffer), 1);
    EXPECT_EQ(copy.DeInit(h), 1);
    // Unloaded before the file is checked; the save above has already written it.
    copy.Unload();
    // The settings file takes the library's name with .DLL replaced by .ini, in the library's own
    // folder.
    EXPECT_NE(sim::ReadFile(Path("lib/QORDCI32.ini")).find("connector=2"), std::string::npos);
    EXPECT_FALSE(fs::exists(Path("config"))) << "the user's settings folder is for an installed board";
}

TEST_F(Settings, AProgramsSettingsFolderHoldsTheLibrarysFile) {
    // XDG_CONFIG_HOME points at config in the test's folder, which does not exist yet.
    const fs::path installed = InstallLibrary();
    char buffer[128] = {};

    Driver copy;
    ASSERT_TRUE(copy.Load(installed.string()));
    using SetIniFolder = decltype(&QOR_SetIniFolder_32);
    // The folder call is taken from the loaded module by its export name, cast to the type of the
    // declared QOR_SetIniFolder_32.
    const auto setFolder = reinterpret_cast<SetIniFolder>(GetProcAddress(copy.module, "QOR_SetIniFolder_32"));
    ASSERT_NE(setFolder, nullptr);
    // A relative path is refused with 0.
    EXPECT_EQ(setFolder("config/DUVEZ"), 0) << "a relative folder is refused";
    EXPECT_EQ(setFolder(nullptr), 0);
    const std::string folder = Path("config/DUVEZ").string();
    // An absolute folder that does not exist yet is accepted; it is made only by a save.
    ASSERT_EQ(setFolder(folder.c_str()), 1);
    std::int32_t h = copy.Init();
    ASSERT_GE(h, 0);
    // Once a board is open, the folder can no longer change, and the earlier folder stays.
    EXPECT_EQ(setFolder(Path("elsewhere").string().c_str()), 0) << "refused while a board is open";
    EXPECT_EQ(copy.GetIniFile(h, buffer), 1);
    // The read found no file and made no folder.
    EXPECT_FALSE(fs::exists(Path("config"))) << "a read makes no folder";
    EXPECT_EQ(copy.SetActiveSource(h, 2), 1);
    EXPECT_EQ(copy.SaveIniFile(h, buffer), 1);
    EXPECT_EQ(copy.DeInit(h), 1);
    // The save made config/DUVEZ and wrote QORDCI32.ini into it.
    EXPECT_NE(sim::ReadFile(Path("config/DUVEZ/QORDCI32.ini")).find("connector=2"), std::string::npos);
    EXPECT_EQ(FolderEntries(Path("usr/lib/duvez")), (std::vector<std::string>{"QORDCI32.DLL", "libplatform_win.so"}))
        << "nothing beside the library";

    // The folder set earlier still holds for the next Init within the same loaded module.
    h = copy.Init();
    ASSERT_GE(h, 0);
    EXPECT_EQ(copy.GetIniFile(h, buffer), 1);
    EXPECT_EQ(copy.GetActiveSource(h), 2) << "read back from the program's settings folder";
    EXPECT_EQ(copy.DeInit(h), 1);

    // The settings-file knob still names the file.
    SetEnv("KIVO_SETTINGS_FILE", Path("knob.ini").string());
    // With the knob set, the save goes to the knob's file even though a folder was set.
    h = copy.Init();
    ASSERT_GE(h, 0);
    EXPECT_EQ(copy.SaveIniFile(h, buffer), 1);
    EXPECT_EQ(copy.DeInit(h), 1);
    copy.Unload();
    EXPECT_TRUE(fs::exists(Path("knob.ini")));
    // The folder still holds only the earlier file.
    EXPECT_EQ(FolderEntries(Path("config/DUVEZ")), std::vector<std::string>{"QORDCI32.ini"});
}

TEST(SettingsPath, TheLibrarysNameWithIniInTheFolderNamedOrBesideTheLibrary) {
    struct Case {
        const char* library;
        const char* folder;
        const char* path;
    };
    // A trailing slash on the folder adds no second slash; an empty folder means beside the
    // library; a library without an extension gets .ini appended, and the dot in bin.d is not
    // taken for one.
    const Case cases[] = {
        {"/usr/lib/duvez/QORDCI32.DLL", "/home/u/.config/DUVEZ", "/home/u/.config/DUVEZ/QORDCI32.ini"},
        {"/usr/lib/duvez/QORDCI32.DLL", "/home/u/.config/DUVEZ/", "/home/u/.config/DUVEZ/QORDCI32.ini"},
        {"/opt/bin/QORDCI32.DLL", "", "/opt/bin/QORDCI32.ini"},
        {"/opt/bin.d/QORDCI32", "", "/opt/bin.d/QORDCI32.ini"},
    };
    for (const Case& c : cases) EXPECT_EQ(SettingsPathFor(c.library, c.folder), c.path) << c.library << " " << c.folder;
}

TEST_F(Settings, TheSettingsFileKnobNamesTheFile) {
    // Any name works, even one without the .ini ending.
    SetEnv("KIVO_SETTINGS_FILE", Path("elsewhere.txt").string());
    std::int32_t h = OpenAndRead();
    ASSERT_EQ(qor.SetActiveSource(h, 2), 1);
    char buffer[128] = {};
    ASSERT_EQ(qor.SaveIniFile(h, buffer), 1);
    EXPECT_TRUE(fs::exists(Path("elsewhere.txt")));
    // The default board.ini is not written when the knob names another file.
    EXPECT_FALSE(fs::exists(Path("board.ini")));
}

TEST_F(Settings, TheReadKnobInjectsZeroOrTwo) {
    sim::WriteFile(Path("board.ini"), "[KIVO]\nconnector=2\n");
    // With "0" the call returns 0 and nothing is applied, though board.ini holds connector=2.
    SetEnv("KIVO_SETTINGS_READ", "0");
    std::int32_t h = Open();
    char buffer[128] = {};
    EXPECT_EQ(qor.GetIniFile(h, buffer), 0);
    EXPECT_EQ(qor.GetActiveSource(h), 0) << "0: nothing was read";
    Close();

    // With "2" the call returns 2, but the file is still applied.
    SetEnv("KIVO_SETTINGS_READ", "2");
    h = Open();
    EXPECT_EQ(qor.GetIniFile(h, buffer), 2);
    EXPECT_EQ(qor.GetActiveSource(h), 2) << "2: the settings were read all the same";
    Close();

    // With the file gone and the knob still at 2, the result is 2 all the same.
    fs::remove(Path("board.ini"));
    h = Open();
    EXPECT_EQ(qor.GetIniFile(h, buffer), 2) << "2 also for a missing file";
    Close();

    // A value that is not a number turns the knob off, and a missing file returns 1 again.
    SetEnv("KIVO_SETTINGS_READ", "often");
    h = Open();
    EXPECT_EQ(qor.GetIniFile(h, buffer), 1) << "not a number: the knob is off";
}

}  // namespace
}  // namespace kivo::test
