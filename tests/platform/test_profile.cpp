#include "platform/win/FileIo.h"
#include "platform/win/Profile.h"
#include "tests/platform/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace win;

namespace {

std::string ReadFile(const std::string& path)
{
    std::string s;
    ReadWholeFile(path, s);
    return s;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    ASSERT_TRUE(WriteWholeFileAtomic(path, bytes));
}

const char* const kIni =
    "[Options]\r\n"
    "AutoSave=1\r\n"
    "Empty=\r\n"
    "Negative=-16777201\r\n"
    "Two=2\r\n"
    "Zero=0\r\n"
    "Word=true\r\n"
    "  Padded  =   some value   \r\n"
    "Quoted=\"  blanks kept  \"\r\n"
    "Mixed=12abc\r\n"
    "broken line without equals\r\n"
    "AutoSave=9\r\n"
    "[EmptySection]\r\n"
    "\r\n"
    "[options]\r\n"
    "Later=1\r\n"
    "[Window]\n"
    "MainTop=100";  // LF line end, no final line end

}  // namespace

TEST(Profile, ReadsStringsAsThePlatform)
{
    TempDir dir;
    const std::string f = dir.File("a.ini");
    WriteFile(f, kIni);
    struct Case {
        const char* section;
        const char* key;
        const char* def;
        const char* expected;
    } cases[] = {
        {"Options", "AutoSave", "x", "1"},           // first of two equal keys wins
        {"OPTIONS", "autosave", "x", "1"},           // letter case is ignored
        {"Options", "Empty", "def", ""},             // present but empty: empty, not the default
        {"Options", "Missing", "def", "def"},        // missing key: the default
        {"Options", "Missing", "def  ", "def"},      // the default loses its trailing blanks
        {"Options", "Padded", "", "some value"},     // blanks around key and value removed
        {"Options", "Quoted", "", "  blanks kept  "},  // one pair of enclosing quotes removed
        {"Options", "Later", "x", "x"},              // a second section of the same name is not read
        {"Missing", "AutoSave", "d", "d"},
        {"Window", "MainTop", "", "100"},            // LF line ends, last line without line end
        {"Options", "broken line without equals", "d", "d"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetPrivateProfileString(c.section, c.key, c.def, f), c.expected) << c.section << "/" << c.key;
    EXPECT_EQ(GetPrivateProfileString("Options", "AutoSave", "d", dir.File("missing.ini")), "d");
}

TEST(Profile, ReadsSignedIntegers)
{
    TempDir dir;
    const std::string f = dir.File("a.ini");
    WriteFile(f, kIni);
    struct Case {
        const char* key;
        int def;
        int expected;
    } cases[] = {
        {"Negative", 0, -16777201}, {"Two", 0, 2}, {"Zero", 5, 0}, {"Word", 5, 0},
        {"Empty", 5, 0},  // present but empty reads as 0
        {"Mixed", 0, 12}, {"Missing", -7, -7}, {"Padded", 3, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetPrivateProfileInt("Options", c.key, c.def, f), c.expected) << c.key;
}

TEST(Profile, CutsLongValuesToTheBuffer)
{
    TempDir dir;
    const std::string f = dir.File("long.ini");
    const std::string longValue(2000, 'x');
    ASSERT_TRUE(WritePrivateProfileString("S", "K", longValue, f));
    EXPECT_EQ(GetPrivateProfileString("S", "K", "", f).size(), 1023u);
    EXPECT_EQ(GetPrivateProfileString("S", "K", "", f, 10), std::string(9, 'x'));
    // The file keeps the whole value.
    EXPECT_NE(ReadFile(f).find(longValue), std::string::npos);
}

TEST(Profile, SectionReadGivesItsLines)
{
    TempDir dir;
    const std::string f = dir.File("a.ini");
    WriteFile(f, kIni);
    EXPECT_EQ(GetPrivateProfileSection("EmptySection", f, 32000), "");
    EXPECT_EQ(GetPrivateProfileSection("Missing", f, 32000), "");
    EXPECT_EQ(GetPrivateProfileSection("window", f, 32000), std::string("MainTop=100\0", 12));
    const std::string opts = GetPrivateProfileSection("Options", f, 32000);
    EXPECT_EQ(opts.rfind("AutoSave=1\0", 0), 0u);
}

TEST(Profile, WritesInPlaceAndKeepsEverythingElse)
{
    TempDir dir;
    const std::string f = dir.File("a.ini");
    WriteFile(f, kIni);
    ASSERT_TRUE(WritePrivateProfileString("options", "AUTOSAVE", "7", f));  // first occurrence, key spelling kept
    ASSERT_TRUE(WritePrivateProfileString("Options", "NewKey", "neu", f));
    ASSERT_TRUE(WritePrivateProfileString("EmptySection", "K", "v", f));
    ASSERT_TRUE(WritePrivateProfileString("Brand New", "K", "v", f));
    const std::string text = ReadFile(f);
    EXPECT_EQ(text.find("[Options]\r\nAutoSave=7\r\n"), 0u) << text;
    EXPECT_NE(text.find("broken line without equals\r\nAutoSave=9\r\nNewKey=neu\r\n[EmptySection]\r\nK=v\r\n"),
              std::string::npos)
        << text;
    // The second section of the same name is kept; a file of mixed line ends
    // is written with one kind.
    EXPECT_NE(text.find("[options]\r\nLater=1\r\n[Window]\r\nMainTop=100\r\n"), std::string::npos) << text;
    EXPECT_EQ(GetPrivateProfileString("Brand New", "K", "", f), "v");
    EXPECT_EQ(GetPrivateProfileString("Options", "Negative", "", f), "-16777201");

    ASSERT_TRUE(WritePrivateProfileString("Options", "Two", std::nullopt, f));
    EXPECT_EQ(GetPrivateProfileString("Options", "Two", "gone", f), "gone");
    ASSERT_TRUE(DeletePrivateProfileSection("EmptySection", f));
    EXPECT_EQ(GetPrivateProfileSection("EmptySection", f, 100), "");
}

TEST(Profile, CreatesTheFileAndFailsOnAnUnwritableFolder)
{
    TempDir dir;
    const std::string f = dir.File("new.ini");
    ASSERT_TRUE(WritePrivateProfileString("Window", "MainTop", "10", f));
    EXPECT_EQ(ReadFile(f), "[Window]\r\nMainTop=10\r\n");
    EXPECT_FALSE(WritePrivateProfileString("Window", "MainTop", "10", dir.File("no/such/folder/x.ini")));
}

TEST(Profile, ReadsWindows1252FilesAndWritesUtf8)
{
    TempDir dir;
    const std::string f = dir.File("old.ini");
    WriteFile(f, "[Sprache]\r\nSprache0=Deutsch (\xD6sterreich)\r\n");
    EXPECT_EQ(GetPrivateProfileString("Sprache", "Sprache0", "", f), "Deutsch (\xC3\x96sterreich)");
    ASSERT_TRUE(WritePrivateProfileString("Sprache", "Count", "1", f));
    EXPECT_EQ(ReadFile(f), "[Sprache]\r\nSprache0=Deutsch (\xC3\x96sterreich)\r\nCount=1\r\n");
}

// The settings are written key by key, mostly with the values they already
// have: a write that changes no byte leaves the file as it is (same file, no
// new copy); one that changes a byte, or the encoding, writes it anew.
TEST(Profile, AWriteThatChangesNoByteLeavesTheFileAlone)
{
    TempDir dir;
    const std::string f = dir.File("same.ini");
    auto inode = [&] {
        struct stat st {};
        return ::stat(f.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
    };
    WriteFile(f, "[Window]\r\nMainTop=10\r\n[Alt]\r\nName=\xC3\x96l\r\n");
    const ino_t before = inode();
    ASSERT_TRUE(WritePrivateProfileString("window", "MAINTOP", "10", f));
    ASSERT_TRUE(WritePrivateProfileString("Window", "Absent", std::nullopt, f));
    EXPECT_EQ(inode(), before);
    ASSERT_TRUE(WritePrivateProfileString("Window", "MainTop", "11", f));
    EXPECT_NE(inode(), before);
    EXPECT_EQ(ReadFile(f), "[Window]\r\nMainTop=11\r\n[Alt]\r\nName=\xC3\x96l\r\n");

    // A Windows-1252 text is written as UTF-8 by the next write, even one of
    // an unchanged value.
    WriteFile(f, "[Alt]\r\nName=\xD6l\r\n");
    const ino_t old = inode();
    ASSERT_TRUE(WritePrivateProfileString("Alt", "Name", "\xC3\x96l", f));
    EXPECT_NE(inode(), old);
    EXPECT_EQ(ReadFile(f), "[Alt]\r\nName=\xC3\x96l\r\n");
}
