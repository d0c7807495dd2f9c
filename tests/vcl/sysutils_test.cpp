// SPDX-License-Identifier: MIT
#include "vcl/sysutils.h"

#include "test_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

using namespace vcl;

// Only an optional sign followed by decimal digits within the int range is accepted. Blanks, hex
// and 2147483648 (one past the largest int) are refused. -2147483648 is written as -2147483647 - 1
// because the literal 2147483648 does not fit in an int.
TEST(StrToInt, AcceptsAnOptionalSignAndDecimalDigitsOnly) {
    struct Case {
        const char* text;
        bool valid;
        int value;
    };
    const Case cases[] = {
        {"", false, 0},           {" 12", false, 0},         {"12 ", false, 0},         {"12x", false, 0},
        {"abc", false, 0},        {"+", false, 0},           {"-", false, 0},           {"0x1F", false, 0},
        {"99999999999", false, 0}, {"2147483648", false, 0}, {"+7", true, 7},          {"-0", true, 0},
        {"007", true, 7},         {"-12", true, -12},        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.valid) {
            EXPECT_EQ(StrToInt(c.text), c.value);
        } else {
            try {
                StrToInt(c.text);
                ADD_FAILURE() << "no error";
            } catch (const EConvertError& error) {
                // The message quotes the text exactly as given, in single quotes.
                EXPECT_EQ(error.Message(), std::string("'") + c.text + "' is not a valid integer value");
            }
            // StrToIntDef refuses the same texts, returning its default instead of throwing.
            EXPECT_EQ(StrToIntDef(c.text, 42), 42);
        }
    }
}

TEST(StrToInt, TheMessageQuotesTheWholeTextPastANulByte) {
    // The literal is split in two so that \0 is not read together with the 2 as the octal escape
    // \02. The second string is the three bytes '1', NUL, '2'.
    for (const std::string& text : {std::string(1, '\0'), std::string("1\0" "2", 3)}) {
        try {
            StrToInt(text);
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& error) {
            // The quoted text must include every byte after the NUL.
            EXPECT_EQ(error.Message(), "'" + text + "' is not a valid integer value");
        }
    }
}

// Blanks (space, tab, newline) are skipped, then an optional sign, then digits up to the first
// other byte. No digits gives 0, as with "abc" and "- 5". Only a value out of the int range gives
// the default −99, even when it is 10,000 digits long. A NUL is not a blank, so "\0" "5" gives 0.
TEST(LeadingInteger, TakesTheDigitsAfterBlanksAndASignUpToTheFirstOtherCharacter) {
    const std::pair<std::string, int> cases[] = {
        {"7", 7},          {" 12x", 12},         {"\t\n-5", -5},      {"+0042", 42},   {"abc", 0},
        {"", 0},           {"-", 0},             {"- 5", 0},          {"1 2", 1},      {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},        {"2147483648", -99}, {"-2147483649", -99},
        {"99999999999", -99}, {std::string(10000, '9'), -99},     {std::string(10000, ' ') + "3", 3},
        {std::string("\0" "5", 2), 0},
    };
    for (const auto& [text, expected] : cases) {
        // Only the first 20 bytes go into the trace, keeping the 10,000-byte cases readable.
        SCOPED_TRACE(text.substr(0, 20));
        EXPECT_EQ(LeadingInteger(text, -99), expected);
    }
}

TEST(Format, PadsNumbersAndRefusesMismatchedArguments) {
    // %03d pads to a width of 3 with zeros. A wider number is not cut (1000), and the minus sign
    // counts toward the width (-05).
    EXPECT_EQ(Format("%03d", {7}), "007");
    EXPECT_EQ(Format("%03d", {1000}), "1000");
    EXPECT_EQ(Format("%03d", {-5}), "-05");
    EXPECT_EQ(Format("%s-%d%%", {std::string("shot"), 12}), "shot-12%");
    // A string given for %d and a missing argument both throw EConvertError.
    EXPECT_THROW(Format("%d", {std::string("x")}), EConvertError);
    EXPECT_THROW(Format("%d %d", {1}), EConvertError);
}

TEST(LowerCase, LowersAToZAndKeepsEveryOtherByte) {
    EXPECT_EQ(LowerCase("SHOT.BMP"), "shot.bmp");
    // '@' and '[' lie just before and after A–Z, and '`' and '{' just before and after a–z, so
    // only the letter range itself is lowered.
    EXPECT_EQ(LowerCase("aZ@[`{09"), "az@[`{09");
    // The multibyte characters are left exactly as they are; only the ASCII extension is lowered.
    EXPECT_EQ(LowerCase("ＢＭＰ画像.BMP"), "ＢＭＰ画像.bmp") << "multibyte text is left as it is";
}

TEST(Trim, DropsControlCodesAndBlanksAtBothEndsOnly) {
    // Control codes such as \x01 and \x1f go along with blanks at both ends. The blank inside "a
    // b" stays.
    EXPECT_EQ(Trim(" \t\r\n a b \x01\x1f "), "a b");
    EXPECT_EQ(Trim("   "), "");
    // NUL bytes at the ends count as control codes and are dropped.
    EXPECT_EQ(Trim(std::string("\0x\0", 3)), "x");
}

// The path keeps everything up to and including the last slash. The extension runs from the last
// dot of the name part only, so the dot in the folder "/a.b/" gives no extension. ChangeFileExt
// replaces the extension or appends one, even to an empty name ("dir/.ini").
TEST(FileNames, SplitAtTheLastSlashAndTheNamesLastDot) {
    struct Case {
        const char* name;
        const char* path;
        const char* file;
        const char* ext;
        const char* changed;  // extension changed to ".ini"
    };
    const Case cases[] = {
        {"/opt/duvez/DUVEZ", "/opt/duvez/", "DUVEZ", "", "/opt/duvez/DUVEZ.ini"},
        {"/a.b/shot", "/a.b/", "shot", "", "/a.b/shot.ini"},
        {"shot.bmp001", "", "shot.bmp001", ".bmp001", "shot.ini"},
        {"dir/SHOT.BMP", "dir/", "SHOT.BMP", ".BMP", "dir/SHOT.ini"},
        {"dir/", "dir/", "", "", "dir/.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExtractFilePath(c.name), c.path);
        EXPECT_EQ(ExtractFileName(c.name), c.file);
        EXPECT_EQ(ExtractFileExt(c.name), c.ext);
        EXPECT_EQ(ChangeFileExt(c.name, ".ini"), c.changed);
    }
}

TEST(Files, ExistDeleteAndRenameWithoutReplacing) {
    sim::TempDir dir;
    sim::WriteFile(dir / "a", "first");
    sim::WriteFile(dir / "b", "second");
    EXPECT_TRUE(FileExists(dir / "a"));
    EXPECT_FALSE(FileExists(dir.Path()));  // a folder is no file

    // RenameFile never replaces an existing target. It returns false and both files stay as they
    // were.
    EXPECT_FALSE(RenameFile(dir / "a", dir / "b"));
    EXPECT_EQ(sim::ReadFile(dir / "b"), "second");
    EXPECT_TRUE(FileExists(dir / "a"));

    EXPECT_TRUE(RenameFile(dir / "a", dir / "c"));
    EXPECT_FALSE(FileExists(dir / "a"));
    EXPECT_EQ(sim::ReadFile(dir / "c"), "first");

    // A second delete of the same name returns false.
    EXPECT_TRUE(DeleteFile(dir / "c"));
    EXPECT_FALSE(DeleteFile(dir / "c"));
    // Renaming a missing file fails and creates nothing under the new name.
    EXPECT_FALSE(RenameFile(dir / "missing", dir / "d"));
    EXPECT_FALSE(sim::Exists(dir / "d"));
}

namespace {
// Whether a move from /dev/shm to /tmp crosses file systems here.
bool TwoFileSystems() {
    struct stat shm{}, tmp{};
    // Compares the device ids of the two folders. If either stat fails, the result is false and
    // the tests below are skipped.
    return stat("/dev/shm", &shm) == 0 && stat("/tmp", &tmp) == 0 && shm.st_dev != tmp.st_dev;
}
}  // namespace

TEST(Files, RenameMovesAcrossFileSystemsWhole) {
    sim::TempDir disk("/tmp");
    if (!TwoFileSystems()) GTEST_SKIP() << "/dev/shm and /tmp are one file system here";
    sim::TempDir memory("/dev/shm");
    // 3 × 65536 + 17 = 196,625 bytes: a few whole 64 KiB blocks plus a remainder, so only a
    // complete copy compares equal.
    std::string big(3 * 65536 + 17, 'x');
    sim::WriteFile(memory / "frame.bmp", big);
    sim::WriteFile(disk / "taken", "keep");

    // Even across file systems an existing target is not replaced, and the source is left in
    // place.
    EXPECT_FALSE(RenameFile(memory / "frame.bmp", disk / "taken"));
    EXPECT_EQ(sim::ReadFile(disk / "taken"), "keep");
    EXPECT_EQ(sim::ReadFile(memory / "frame.bmp"), big);

    // The move succeeds; the data is now only in the new place and the source is gone.
    EXPECT_TRUE(RenameFile(memory / "frame.bmp", disk / "moved.bmp"));
    EXPECT_EQ(sim::ReadFile(disk / "moved.bmp"), big);
    EXPECT_FALSE(sim::Exists(memory / "frame.bmp"));
}

TEST(Files, AReplacingMoveTakesTheOldNamesPlaceInOneStep) {
    sim::TempDir dir;
    sim::WriteFile(dir / "frame", "new");
    sim::WriteFile(dir / "shot.bmp", "old");
    // Unlike RenameFile, MoveFileReplacing takes the place of an existing target.
    EXPECT_TRUE(MoveFileReplacing(dir / "frame", dir / "shot.bmp"));
    EXPECT_EQ(sim::ReadFile(dir / "shot.bmp"), "new");
    EXPECT_FALSE(sim::Exists(dir / "frame"));

    // A missing source fails and leaves the target untouched.
    EXPECT_FALSE(MoveFileReplacing(dir / "missing", dir / "shot.bmp"));
    EXPECT_EQ(sim::ReadFile(dir / "shot.bmp"), "new");
    sim::WriteFile(dir / "frame", "newer");
    // A target in a missing folder fails, and the source keeps its contents.
    EXPECT_FALSE(MoveFileReplacing(dir / "frame", dir / "no-such-folder/shot.bmp"));
    EXPECT_EQ(sim::ReadFile(dir / "frame"), "newer");
}

TEST(Files, AReplacingMoveAcrossFileSystemsLeavesTheTargetWholeOrUntouched) {
    sim::TempDir disk("/tmp");
    if (!TwoFileSystems()) GTEST_SKIP() << "/dev/shm and /tmp are one file system here";
    sim::TempDir memory("/dev/shm");
    std::string big(3 * 65536 + 17, 'x');
    sim::WriteFile(memory / "frame.bmp", big);
    sim::WriteFile(disk / "shot.bmp", "keep");
    {
        // 65536 bytes is less than the 196,625-byte frame, so the copy across file systems cannot
        // finish.
        sim::FileSizeLimit full(65536);  // the disk fills up during the copy
        EXPECT_FALSE(MoveFileReplacing(memory / "frame.bmp", disk / "shot.bmp"));
    }
    EXPECT_EQ(sim::ReadFile(disk / "shot.bmp"), "keep");
    EXPECT_EQ(sim::ReadFile(memory / "frame.bmp"), big);
    // One entry, shot.bmp, means no partly copied file remains on the disk side.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.Path()), {}), 1) << "a partial copy was left";

    // Once the limit is lifted the same move succeeds and removes the source.
    EXPECT_TRUE(MoveFileReplacing(memory / "frame.bmp", disk / "shot.bmp"));
    EXPECT_EQ(sim::ReadFile(disk / "shot.bmp"), big);
    EXPECT_FALSE(sim::Exists(memory / "frame.bmp"));
}

namespace {
// The names in a folder, sorted.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    // Sorted, so the comparison does not depend on the order the folder lists its entries.
    std::sort(names.begin(), names.end());
    return names;
}
}  // namespace

// A name as long as the file system takes (255 bytes) works as any other
// across file systems and for a whole-file write, and a failed one leaves no
// temporary file behind.
TEST(Files, NamesAsLongAsTheFileSystemTakesAreMovedAndWrittenWhole) {
    sim::TempDir disk("/tmp");
    if (!TwoFileSystems()) GTEST_SKIP() << "/dev/shm and /tmp are one file system here";
    sim::TempDir memory("/dev/shm");
    // 251 + ".bmp" = 255 bytes; "almost" below is 245 + 4 = 249 bytes.
    const std::string longest = std::string(251, 'n') + ".bmp";
    const std::string almost = std::string(245, 'a') + ".ini";
    std::string big(3 * 65536 + 17, 'x');

    sim::WriteFile(memory / "frame.bmp", big);
    EXPECT_TRUE(MoveFileReplacing(memory / "frame.bmp", disk / longest));
    EXPECT_TRUE(sim::ReadFile(disk / longest) == big) << "the whole frame arrived";

    sim::WriteFile(memory / "frame.bmp", "second");
    EXPECT_TRUE(RenameFile(memory / "frame.bmp", disk / almost));
    EXPECT_EQ(sim::ReadFile(disk / almost), "second");
    EXPECT_EQ(Entries(disk.Path()), (std::vector<std::string>{almost, longest}));

    // An existing file with a 255-byte name is replaced whole by WriteFileAtomically.
    EXPECT_NO_THROW(WriteFileAtomically(disk / longest, "written"));
    EXPECT_EQ(sim::ReadFile(disk / longest), "written");

    sim::WriteFile(memory / "frame.bmp", big);
    {
        // With the limit in place, both the move and the whole-file write of the large frame must
        // fail.
        sim::FileSizeLimit full(65536);
        EXPECT_FALSE(MoveFileReplacing(memory / "frame.bmp", disk / longest));
        EXPECT_THROW(WriteFileAtomically(disk / almost, big), EInOutError);
    }
    EXPECT_EQ(sim::ReadFile(disk / longest), "written");
    EXPECT_EQ(sim::ReadFile(disk / almost), "second");
    // The disk folder still holds only the two names, and the failed move left its source in
    // memory.
    EXPECT_EQ(Entries(disk.Path()), (std::vector<std::string>{almost, longest})) << "a temporary file was left";
    EXPECT_EQ(Entries(memory.Path()), (std::vector<std::string>{"frame.bmp"}));
}
