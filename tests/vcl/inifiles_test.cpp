// SPDX-License-Identifier: MIT
#include "vcl/inifiles.h"

#include "test_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

using namespace vcl;
using namespace std::string_literals;

namespace {

// Joins the lines, putting `end` after each one. When finalEnd is false it then cuts the last
// `end` off, so the text stops without a line break: {"a", "b"} with "\r\n" and false gives
// "a\r\nb".
std::string Lines(std::initializer_list<const char*> lines, const std::string& end, bool finalEnd) {
    std::string text;
    for (const char* line : lines) text += std::string(line) + end;
    if (!finalEnd) text.resize(text.size() - end.size());
    return text;
}

// One file that tests every reading rule at once. It has a line with no equals sign, a comment
// line that holds one, a lower-case section name, a key given twice, an empty value, a quoted
// value with blanks inside and a section name padded with blanks inside its brackets.
const std::initializer_list<const char*> kMessyFile = {
    "garbage line without an equals sign",
    "; comment=not a key",
    "[system]",
    "X = 12 ",
    "Y=abc",
    "X=99",
    "Name=",
    "Quoted=\"  spaced  \"",
    "[ FILE ]",
    "Number=7",
};

// Counts every entry in the folder, files and folders alike, as the distance from the first entry
// to the default end iterator. The tests use it to show that no temporary file or new folder was
// left next to the one expected.
int FilesIn(const std::string& folder) {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

}  // namespace

// Runs the same checks for LF and CRLF files. Lines is called with finalEnd false, so "Number=7"
// also tests a last line with no line end.
TEST(IniFileRead, FollowsTheProfileRulesWithEitherLineEnd) {
    for (const char* end : {"\n", "\r\n"}) {
        SCOPED_TRACE(end[0] == '\r' ? "CRLF" : "LF");
        sim::TempDir dir;
        sim::WriteFile(dir / "a.ini", Lines(kMessyFile, end, false));
        TIniFile ini(dir / "a.ini");
        // "X = 12 " reads as 12, so the blanks around the name and the value are dropped.
        EXPECT_EQ(ini.ReadInteger("SYSTEM", "X", 50), 12);  // names match in any case; the first key wins
        // "abc" is not an integer, so the default comes back rather than 0.
        EXPECT_EQ(ini.ReadInteger("SYSTEM", "Y", 50), 50);  // not an integer
        EXPECT_EQ(ini.ReadString("SYSTEM", "Name", "TempFile"), "");
        // The outer quotes are removed and the blanks inside them are kept.
        EXPECT_EQ(ini.ReadString("SYSTEM", "Quoted", ""), "  spaced  ");
        // "[ FILE ]" matches "FILE", so the blanks inside the brackets are dropped too.
        EXPECT_EQ(ini.ReadInteger("FILE", "Number", 1), 7);  // the last line has no line end
        EXPECT_EQ(ini.ReadInteger("FILE", "Format", 2), 2);
        EXPECT_EQ(ini.ReadString("OTHER", "Name", "TempFile"), "TempFile");
        // The "; comment=not a key" line is a comment even though it holds an equals sign.
        EXPECT_EQ(ini.ReadString("SYSTEM", "comment", "none"), "none");
    }
}

TEST(IniFileRead, MissingFileOrFolderAndHugeLinesReadAsTheRulesSay) {
    sim::TempDir dir;
    // A missing file reads as empty and gives the default, not an error.
    EXPECT_EQ(TIniFile(dir / "none.ini").ReadInteger("SYSTEM", "X", 50), 50);
    EXPECT_EQ(TIniFile(dir / "no/folder.ini").ReadString("FILE", "Name", "TempFile"), "TempFile");

    // 1 << 20 is 1,048,576 bytes in a single line. That is far longer than any small line buffer,
    // but still under the 4 MiB limit tested further down.
    std::string huge(1 << 20, 'z');
    sim::WriteFile(dir / "big.ini", "[SYSTEM]\nBig=" + huge + "\nX=5\n");
    TIniFile ini(dir / "big.ini");
    EXPECT_EQ(ini.ReadString("SYSTEM", "Big", ""), huge);
    // The key after the huge line is still found, so the long line was read through to its end.
    EXPECT_EQ(ini.ReadInteger("SYSTEM", "X", 50), 5);
}

TEST(IniFileRead, NamesMatchInFullPastANulByte) {
    sim::TempDir dir;
    // The s suffix makes a std::string that keeps its NUL bytes; a plain literal would stop at the
    // first one. "[SYSTEM\0old]" is not the section SYSTEM, and "X\0\0Name=2" is neither the key X
    // nor Name.
    sim::WriteFile(dir / "a.ini", "[SYSTEM\0old]\nX=1\n[system]\nX\0\0Name=2\nx=3\n"s);
    TIniFile ini(dir / "a.ini");
    // 3 comes from "x=3": "X=1" sits in the NUL-named section, and the key with NULs does not
    // match X.
    EXPECT_EQ(ini.ReadInteger("SYSTEM", "X", 50), 3);
    EXPECT_EQ(ini.ReadString("SYSTEM", "Name", "none"), "none");

    // The key is written in the case the call gives ("X"), replacing "x=3" where it stands. Every
    // other byte, NULs included, stays as it was.
    ini.WriteInteger("SYSTEM", "X", 4);
    EXPECT_EQ(sim::ReadFile(dir / "a.ini"), "[SYSTEM\0old]\nX=1\n[system]\nX\0\0Name=2\nX=4\n"s);
}

// The first write creates the file. Sections appear in the order they are first written, and a new
// file gets LF line ends.
TEST(IniFileWrite, CreatesTheFileWithKeysInTheOrderWritten) {
    sim::TempDir dir;
    TIniFile ini(dir / "new.ini");
    ini.WriteInteger("SYSTEM", "X", 50);
    ini.WriteInteger("SYSTEM", "Y", -3);
    ini.WriteInteger("FILE", "Format", 2);
    // An empty value is stored as "Name=" with nothing after it.
    ini.WriteString("FILE", "Name", "");
    EXPECT_EQ(sim::ReadFile(dir / "new.ini"), "[SYSTEM]\nX=50\nY=-3\n[FILE]\nFormat=2\nName=\n");
}

TEST(IniFileWrite, KeepsEveryOtherLineInPlaceAndTheLineEnds) {
    sim::TempDir dir;
    // The blank line after "Old=keep" is not a key, so "after the section's last key" puts Size=3
    // before it. New lines get CRLF like the rest of this file.
    sim::WriteFile(dir / "a.ini", "; my notes\r\n[SYSTEM]\r\nX=1\r\nOld=keep\r\n\r\n[Other]\r\nK=v\r\n");
    TIniFile ini(dir / "a.ini");
    ini.WriteInteger("system", "X", 640);    // replaced where it stands
    ini.WriteInteger("SYSTEM", "Size", 3);   // after the section's last key
    ini.WriteString("FILE", "Name", "shot"); // a new section at the end
    EXPECT_EQ(sim::ReadFile(dir / "a.ini"),
              "; my notes\r\n[SYSTEM]\r\nX=640\r\nOld=keep\r\nSize=3\r\n\r\n[Other]\r\nK=v\r\n[FILE]\r\nName=shot\r\n");
}

TEST(IniFileWrite, AMissingFolderFailsAsAWriteAndIsNotMade) {
    struct Case {
        const char* name;
        const char* file;
    };
    // In the third case "missing" is a regular file, made below, so "missing/a.ini" has no folder
    // to live in.
    const Case cases[] = {
        {"a missing folder", "new/a.ini"},
        {"two missing folders", "new/deeper/a.ini"},
        {"a file where the folder would go", "missing/a.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::TempDir dir;
        // Written in every case, so the folder holds exactly one entry before the write. The
        // checks at the end of each case compare against that.
        sim::WriteFile(dir / "missing", "a file where the folder would go");
        TIniFile ini(dir / c.file);
        // Reading from a path that cannot exist gives the default and throws nothing; only the
        // write fails.
        EXPECT_EQ(ini.ReadInteger("SYSTEM", "X", 7), 7);
        try {
            ini.WriteInteger("SYSTEM", "X", 1);
            ADD_FAILURE() << "the write reported success";
        } catch (const EInOutError& error) {
            // The message must contain the full path of the file that could not be written.
            EXPECT_NE(error.Message().find(dir / c.file), std::string::npos) << error.Message();
        }
        // One entry means no folder was created on the way and no temporary file was left.
        EXPECT_EQ(FilesIn(dir.Path()), 1) << "no folder is made";
        EXPECT_EQ(sim::ReadFile(dir / "missing"), "a file where the folder would go");
    }
}

TEST(IniFileWrite, ADiskThatFillsUpLeavesTheOldFileWhole) {
    sim::TempDir dir;
    const std::string old = "[SYSTEM]\nX=1\n";
    sim::WriteFile(dir / "a.ini", old);
    TIniFile ini(dir / "a.ini");

    {
        // The old file is 13 bytes. The new one would be 13 + "Name=" (5) + 100 + "\n" (1) = 119
        // bytes, which is over the 16-byte limit. The limit ends with the block, so the reads
        // below run without it.
        sim::FileSizeLimit limit(16);  // the new file needs more than this
        EXPECT_THROW(ini.WriteString("SYSTEM", "Name", std::string(100, 'n')), EInOutError);
    }

    EXPECT_EQ(sim::ReadFile(dir / "a.ini"), old);
    // Exactly one entry: a.ini, with nothing written beside it.
    EXPECT_EQ(FilesIn(dir.Path()), 1);  // no temporary file left behind
}

TEST(IniFileWrite, AReadOnlyFolderFailsAndKeepsTheOldFile) {
    sim::TempDir dir;
    const std::string old = "[SYSTEM]\nX=1\n";
    sim::WriteFile(dir / "a.ini", old);
    chmod((dir / "a.ini").c_str(), 0644);
    // With mode 0555 the folder has no write permission, so no file can be created in it or
    // renamed into it, though a.ini itself stays writable.
    chmod(dir.Path().c_str(), 0555);
    // In a child that is not the super-user, for whom no folder is read-only.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(1);
            try {
                TIniFile(dir / "a.ini").WriteInteger("SYSTEM", "X", 2);
            } catch (const EInOutError&) {
                // Exit code 3 only for EInOutError. A write that succeeded exits 0, and both
                // differ from the expected 3.
                std::_Exit(3);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(3), "");
    // Gives the folder its write permission back once the child has finished.
    chmod(dir.Path().c_str(), 0755);
    EXPECT_EQ(sim::ReadFile(dir / "a.ini"), old);
    EXPECT_EQ(FilesIn(dir.Path()), 1);
}

// Each case gives the exact line expected on disk. Values with blanks or a tab at either end, or
// with matching quotes at both ends, are wrapped in double quotes. Values whose two ends differ,
// such as a lone " or "', are written as they are.
TEST(IniFileWrite, AValueReadsBackAsWrittenWhateverItsEnds) {
    struct Case {
        std::string value;
        std::string line;  // as it stands in the file
    };
    const Case cases[] = {
        {"shot", "Name=shot"},
        {"", "Name="},
        {"a \"b\" c", "Name=a \"b\" c"},
        {"\"", "Name=\""},
        {"  my shot  ", "Name=\"  my shot  \""},
        {"\t", "Name=\"\t\""},
        {"\"shot\"", "Name=\"\"shot\"\""},
        {"'shot'", "Name=\"'shot'\""},
        {"\"'", "Name=\"'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        sim::TempDir dir;
        TIniFile ini(dir / "a.ini");
        ini.WriteString("FILE", "Name", c.value);
        EXPECT_EQ(sim::ReadFile(dir / "a.ini"), "[FILE]\n" + c.line + "\n");
        EXPECT_EQ(ini.ReadString("FILE", "Name", "TempFile"), c.value);
        // Writing back the value just read must give the same bytes, so reading and writing undo
        // each other for every case.
        ini.WriteString("FILE", "Name", ini.ReadString("FILE", "Name", "TempFile"));
        EXPECT_EQ(sim::ReadFile(dir / "a.ini"), "[FILE]\n" + c.line + "\n") << "a second write changes nothing";
    }
}

TEST(IniFileWrite, AFileOfLfLinesKeepsTheCarriageReturnsInItsLines) {
    sim::TempDir dir;
    const std::string kept = "; note\r\nOld=keep\r\n[Other]\r\n";
    sim::WriteFile(dir / "a.ini", "[SYSTEM]\nX=1\n" + kept);
    TIniFile ini(dir / "a.ini");
    // The new X line ends in LF like the lines before it. The CRLF lines that follow stay byte for
    // byte.
    ini.WriteInteger("SYSTEM", "X", 2);
    // A second write shows that the carried carriage returns neither pile up nor spread.
    ini.WriteInteger("SYSTEM", "X", 3);
    EXPECT_EQ(sim::ReadFile(dir / "a.ini"), "[SYSTEM]\nX=3\n" + kept);
    // "Old=keep\r\n" reads as "keep", without its carriage return.
    EXPECT_EQ(ini.ReadString("SYSTEM", "Old", ""), "keep");
}

// A line break would split the line: the next read would find another value
// and a stray key. Such a write is refused and the file stays as it was; an
// equals sign is an ordinary character of a value.
TEST(IniFileWrite, ALineBreakIsRefusedAndAnEqualsSignReadsBack) {
    sim::TempDir dir;
    const std::string before = "[FILE]\nName=old\n";
    // The object exists before the file does. The file is rewritten before each case, so each
    // refusal is checked against contents the object has not written.
    TIniFile ini(dir / "a.ini");
    struct Case {
        const char* section;
        const char* key;
        std::string value;
    };
    // A line break in the value, the key or the section, as LF, CR or both, must each be refused.
    const Case refused[] = {
        {"FILE", "Name", "pics\nX=1"}, {"FILE", "Name", "pics\rX=1"}, {"FILE", "Name", "pics\r\n"},
        {"FILE", "Na\nme", "v"},        {"FI\rLE", "Name", "v"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key + "=" + c.value);
        sim::WriteFile(dir / "a.ini", before);
        EXPECT_THROW(ini.WriteString(c.section, c.key, c.value), EInOutError);
        EXPECT_EQ(sim::ReadFile(dir / "a.ini"), before);
        EXPECT_EQ(FilesIn(dir.Path()), 1) << "no temporary file is left";
    }
    // Each char pointer is copied into a std::string. Every one of these values reads back whole,
    // so the key ends at the first equals sign and the rest belongs to the value.
    for (const std::string value : {"a=b", "=", "x==y=", " = "}) {
        SCOPED_TRACE(value);
        ini.WriteString("FILE", "Name", value);
        EXPECT_EQ(ini.ReadString("FILE", "Name", "TempFile"), value);
    }
}

// A file of any size costs no more than its first 4 MiB: the rest, and the
// line cut there, read as absent, and a write, which would lose them, is
// refused with the file kept whole.
TEST(IniFileRead, OnlyTheFirstMegabytesOfAHugeFileAreRead) {
    sim::TempDir dir;
    // 4 MiB = 4,194,304 bytes.
    const std::size_t limit = 4 * 1024 * 1024;
    std::string text = "[SYSTEM]\nX=5\n";
    // "[SYSTEM]\nX=5\n" is 13 bytes. The comment line is "; " (2) + (limit − 66) f's + "\n" (1) =
    // limit − 63 bytes, so the text now ends at limit − 50.
    text += "; " + std::string(limit - 50 - text.size() - 3, 'f') + "\n";
    ASSERT_EQ(text.size(), limit - 50);
    // This line is 105 bytes long, from limit − 50 to limit + 55, so the 4 MiB limit falls inside
    // it.
    text += "Cut=" + std::string(100, 'c') + "\n";  // across the limit
    text += "Y=7\n";
    sim::WriteFile(dir / "big.ini", text);
    TIniFile ini(dir / "big.ini");
    EXPECT_EQ(ini.ReadInteger("SYSTEM", "X", 50), 5);
    EXPECT_EQ(ini.ReadString("SYSTEM", "Cut", "absent"), "absent");
    // Y lies wholly past the limit and reads as absent.
    EXPECT_EQ(ini.ReadInteger("SYSTEM", "Y", 50), 50);
    // The write is refused, because rewriting the file would drop everything past the limit.
    EXPECT_THROW(ini.WriteInteger("SYSTEM", "X", 6), EInOutError);
    // Compared with == rather than EXPECT_EQ, so that a failure does not print two 4 MiB strings.
    EXPECT_TRUE(sim::ReadFile(dir / "big.ini") == text) << "the file is kept whole";

    // A file of exactly the largest size is read and written whole.
    std::string exact = "[SYSTEM]\nX=5\n";
    // 13 + "; " (2) + (limit − 20) e's + "\n" (1) + "Y=7\n" (4) = limit exactly.
    exact += "; " + std::string(limit - exact.size() - 7, 'e') + "\nY=7\n";
    ASSERT_EQ(exact.size(), limit);
    sim::WriteFile(dir / "exact.ini", exact);
    TIniFile whole(dir / "exact.ini");
    EXPECT_EQ(whole.ReadInteger("SYSTEM", "Y", 50), 7);
    // "X=6" is as long as "X=5", so the rewritten file stays at exactly the limit and is accepted.
    EXPECT_NO_THROW(whole.WriteInteger("SYSTEM", "X", 6));
    EXPECT_EQ(whole.ReadInteger("SYSTEM", "X", 50), 6);
}
