// The rules under the options dialog: lookup lines, file texts, firmware
// entries, language names and the files of a folder.
#include "options/OptionTables.h"
#include "platform/win/FileIo.h"
#include "tests/platform/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace options;

// Each case is checked both ways: the id gives the version and entry texts, and the entry text
// gives the id back. Ids above 65535 or below 0 have an empty version text, yet their entry still
// yields the id from its brackets.
TEST(OptionTables, FirmwareVersionAndEntryTexts)
{
    const struct {
        int id;
        const char* version;
        const char* entry;
    } cases[] = {
        {291, "v1.2", "v1.2 [291]"},     {6751, "v1A.5", "v1A.5 [6751]"}, {0, "v0.0", "v0.0 [0]"},
        {65535, "vFF.F", "vFF.F [65535]"}, {70000, "", " [70000]"},      {-1, "", " [-1]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VersionTextFromId(c.id), c.version) << c.id;
        EXPECT_EQ(FirmwareEntryText(c.id), c.entry) << c.id;
        EXPECT_EQ(IdFromEntryText(c.entry), c.id) << c.id;
    }
    // Text without a bracketed number, or with a non-digit inside the brackets, gives -1.
    EXPECT_EQ(IdFromEntryText("v1.2"), -1);
    EXPECT_EQ(IdFromEntryText("v1.2 [12x]"), -1);
}

TEST(OptionTables, LookupLinesKeepTheFirstOfAKeyAndIgnoreWhatIsNoLine)
{
    const std::string longText(300, 'a');
    std::map<int, std::string> texts;
    // The expected map shows the rules. The first value of a repeated key wins, so 1031 keeps
    // Dl0407.dlg, and text after the first whitespace is dropped. Lines with no numeric key, an
    // empty value, a key beyond int range or blanks around the key are skipped. A negative key and
    // a 300-character value are kept.
    ParseTextLines({"1031=Dl0407.dlg", "1033=Lang\\Dl0409.dlg  trailing words", "1031=Second.dlg", "nokey",
                    "abc=x.dlg", "1040=", "99999999999=big.dlg", " 7 =blank.dlg", "-5=neg.dlg", "12=" + longText},
                   texts);
    const std::map<int, std::string> expected = {
        {1031, "Dl0407.dlg"}, {1033, "Lang\\Dl0409.dlg"}, {-5, "neg.dlg"}, {12, longText}};
    EXPECT_EQ(texts, expected);

    std::map<int, int> numbers;
    // The same first-wins rule holds; "3079=x" is dropped while "1036=1252abc" keeps its leading
    // digits as 1252.
    ParseNumberLines({"1031=1252", "1033 = 1252", "1033=1250", "3079=x", "1036=1252abc"}, numbers);
    // "1033 = 1252" is no line of the form, so the later 1033 counts.
    const std::map<int, int> expectedNumbers = {{1031, 1252}, {1033, 1250}, {1036, 1252}};
    EXPECT_EQ(numbers, expectedNumbers);
}

TEST(OptionTables, AFileTextNamesAFileByItsWholeNameInAnyLetterCase)
{
    const std::map<int, std::string> map = {{10, "AX.dlg"}, {20, "c:\\lang\\x.DLG"}, {30, "X.dlg"}};
    // Only the file-name part of each value is compared, ignoring folder and letter case, and the
    // whole name must match; with two matches, 20 and 30, the answer here is the lower key 20.
    EXPECT_EQ(KeyOfFile("X.dlg", map), 20);  // not AX.dlg; the folder and the case do not count
    EXPECT_EQ(KeyOfFile("ax.dlg", map), 10);
    EXPECT_EQ(KeyOfFile("Y.dlg", map), -1);
    EXPECT_EQ(KeyOfFile("", map), -1);
    EXPECT_EQ(FileOfKey(30, map), "X.dlg");
    EXPECT_EQ(FileOfKey(31, map), "");
    EXPECT_EQ(FileOfKey(-1, map), "");
    // LastKey gives the largest key, and -1 for an empty map.
    EXPECT_EQ(LastKey(map), 30);
    EXPECT_EQ(LastKey({}), -1);
    // Leading blanks are skipped, the text is cut at the next blank, and only what follows the
    // last slash or backslash is kept.
    EXPECT_EQ(FileNamePart(" dir/sub\\Fw1.dat rest"), "Fw1.dat");
}

TEST(OptionTables, LanguageNamesAreCutAtTheParenthesis)
{
    const struct {
        int lcid;
        const char* name;
    } cases[] = {{1031, "Deutsch"},     {3079, "Deutsch"},  {1033, "Englisch"},          {2057, "Englisch"},
                 {1036, "Französisch"}, {0, "Deutsch"},     {4242, ""},                  {1045, "Polnisch"},
                 {1049, "Russisch"},    {3082, "Spanisch"}, {1044, "Norwegisch, Bokmål"}, {1055, "Türkisch"}};
    // LCID 0 gives Deutsch and an unknown LCID gives an empty string.
    for (const auto& c : cases)
        EXPECT_EQ(LanguageFromLCID(c.lcid), c.name) << c.lcid;
}

TEST(OptionTables, FilesOfAFolderAreRegularFilesSortedWithoutLetterCase)
{
    TempDir dir;
    for (const char* f : {"b.dat", "A.DAT", "c.Dat", "note.txt", "d.dat.bak"})
        ASSERT_TRUE(win::WriteWholeFileAtomic(dir.File(f), "x"));
    std::filesystem::create_directory(dir.File("sub.dat"));
    // Only regular files whose extension matches in any case come back, sorted without regard to
    // case; note.txt, d.dat.bak and the folder sub.dat are left out.
    EXPECT_EQ(ListFiles(dir.Path(), "dat"), (std::vector<std::string>{"A.DAT", "b.dat", "c.Dat"}));
    EXPECT_TRUE(ListFiles(dir.File("missing"), "dat").empty());
    // The stored spelling is found in any case and joined without doubling a trailing slash; a
    // folder or an empty name finds nothing, so the name is joined as given.
    EXPECT_EQ(PathInFolder(dir.Path(), "a.dat"), dir.File("A.DAT"));
    EXPECT_EQ(PathInFolder(dir.Path() + "/", "B.Dat"), dir.File("b.dat"));
    EXPECT_EQ(PathInFolder(dir.Path(), "sub.dat"), dir.File("sub.dat")) << "a folder is no file: the name as given";
    EXPECT_EQ(PathInFolder(dir.Path(), ""), dir.Path() + "/");
}

TEST(OptionTables, ALookupSectionIsRefusedWhenEmptyMissingOrTooLarge)
{
    TempDir dir;
    const std::string file = dir.File("Dovra.ini");
    // Empty has a header and no lines, Missing has no header; Big gets 1700 lines of 23 characters
    // plus CRLF, 42500 bytes.
    std::string text = "[Empty]\r\n[Small]\r\n1=a.dat\r\n2=b.dat\r\n[Big]\r\n";
    // Lines of 20 characters until the section passes the buffer.
    for (int i = 0; i < 1700; ++i)
        text += std::to_string(10000 + i) + "=abcdefghijklm.dat\r\n";
    ASSERT_TRUE(win::WriteWholeFileAtomic(file, text));
    std::vector<std::string> lines;
    EXPECT_TRUE(ReadLookupSection(file, "Small", lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"1=a.dat", "2=b.dat"}));
    // An empty section, an absent one, one too large and an absent file all return false, so the
    // result alone cannot tell them apart.
    EXPECT_FALSE(ReadLookupSection(file, "Empty", lines));
    EXPECT_FALSE(ReadLookupSection(file, "Missing", lines));
    EXPECT_FALSE(ReadLookupSection(file, "Big", lines));
    EXPECT_FALSE(ReadLookupSection(dir.File("none.ini"), "Small", lines));
}
