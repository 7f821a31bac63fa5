/*
 * Tests the settings helpers: StringReplaceAll, the spelling of the key-name constants, and
 * TMyRegistry's reads and writes of INI files and registry values. The Settings fixture writes a
 * small INI file with CRLF line ends into a temporary directory. It also points DOVRA_CONFIG_DIR
 * and DOVRA_MACHINE_REGISTRY at paths inside that directory, and TearDown unsets both variables
 * again. The last test uses ui::Modal in scripted mode to count the warning shown when a settings
 * file cannot be written.
 */
#include "app/Consts.h"
#include "app/KeyNames.h"
#include "app/MyRegistry.h"
#include "platform/win/FileIo.h"
#include "platform/ui/Modal.h"
#include "platform/win/Registry.h"
#include "tests/platform/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(StringReplaceAll, Cases)
{
    struct Case {
        const char* source;
        const char* oldText;
        const char* newText;
        const char* expected;
    } cases[] = {
        {"a\r\nb\r\n", "\r\n", " ", "a b "},
        {"abc", "", "x", "abc"},     // an empty old text is never found
        {"abc", "b", "", ""},        // an empty new text gives the empty text
        {"", "a", "b", ""},
        {"", "", "", ""},
        {"aaaa", "aa", "a", "a"},    // every search starts at the beginning again
        {"abcabc", "bc", "X", "aXaX"},
        {"a-b", "-", "--", "a--b"},  // new text holding the old one: one pass, no endless loop
        {"Zeile\r\nZwei", "\r\n", " ", "Zeile Zwei"},
    };
    // Trace of "aaaa": "aaaa" becomes "aaa", then "aa", then "a". "abcabc" with "bc" gives "aXaX".
    // The streamed source and old text name a failing row.
    for (const auto& c : cases)
        EXPECT_EQ(StringReplaceAll(c.source, c.oldText, c.newText), c.expected) << c.source << "/" << c.oldText;
}

// These strings are the names that existing settings are looked up by, so each must keep its exact
// spelling. KeySectionPrefix is empty, so prefixed names equal the bare keys, and the ...2 names
// carry the same values as their plain twins.
TEST(KeyNames, ValuesAsStored)
{
    EXPECT_EQ(KeySectionPrefix, "");
    EXPECT_EQ(KeySectionPrefix + KeySprache, "Sprache");
    EXPECT_EQ(KeySectionPrefix + KeyInfoEx, "InfoEx");
    EXPECT_EQ(KeyRegistryPath, "Software\\Vantor Elektronik GmbH\\");
    EXPECT_EQ(KeyColorGridCommmon, "ColorGridCommmon");
    EXPECT_EQ(KeyTabelAutoCellActivateRowNumber, "TabelAutoCellActivateRowNumber");
    EXPECT_EQ(KeyCount2, KeyCount);
    EXPECT_EQ(KeySprache2, KeySprache);
    EXPECT_EQ(FmtSxHeaderDeviceText, "SX Version:%2d.%2d Typ:%s Device:%s LCID:0x%04X CPID:%5d");
    EXPECT_EQ(ProductCode, "Dovra");
}

namespace {

class Settings : public ::testing::Test {
protected:
    TempDir dir;
    std::string ini;
    void SetUp() override
    {
        ini = dir.File("dovra.ini");
        // The file holds a key with an empty value (Empty=), a numeric 0 and 2, a word value, a
        // negative number, a section [Leer] without keys, and a second section [Window].
        ASSERT_TRUE(win::WriteWholeFileAtomic(ini,
                                              "[Options]\r\nEmpty=\r\nZero=0\r\nTwo=2\r\nWord=true\r\n"
                                              "Color=-16777201\r\n[Leer]\r\n[Window]\r\nMainTop=12\r\n"));
        // The third argument 1 overwrites any value already set in the environment.
        setenv("DOVRA_CONFIG_DIR", dir.File("cfg").c_str(), 1);
        setenv("DOVRA_MACHINE_REGISTRY", dir.File("machine.ini").c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("DOVRA_CONFIG_DIR");
        unsetenv("DOVRA_MACHINE_REGISTRY");
    }
};

}  // namespace

TEST_F(Settings, IniReads)
{
    TMyRegistry reg(KEY_READ);
    std::string s;
    // ReadIniString returns true only when the result is non-empty. An existing but empty key
    // gives "" and false, a missing key filled by "def" gives true, and a missing key with an
    // empty default gives false.
    EXPECT_FALSE(reg.ReadIniString(ini, "Options", "Empty", s, "def"));
    EXPECT_EQ(s, "");
    EXPECT_TRUE(reg.ReadIniString(ini, "Options", "Missing", s, "def"));
    EXPECT_EQ(s, "def");
    EXPECT_FALSE(reg.ReadIniString(ini, "Options", "Missing", s, ""));

    struct BoolCase {
        const char* key;
        bool def;
        bool expected;
    } bools[] = {{"Missing", true, true}, {"Missing", false, false}, {"Zero", true, false}, {"Two", false, true},
                 {"Word", true, false},   {"Empty", true, false}};
    // v starts opposite to the expected value, so each check proves that ReadIniBool wrote it. The
    // section is spelled "options", so the lookup ignores letter case. Only numbers count: "Two=2"
    // is true, while "Word=true" and an empty value are false. A missing key takes the default,
    // and the call returns true in every row.
    for (const auto& c : bools) {
        bool v = !c.expected;
        EXPECT_TRUE(reg.ReadIniBool(ini, "options", c.key, v, c.def));
        EXPECT_EQ(v, c.expected) << c.key;
    }
    int n = 0;
    // The value is negative and still reads back exactly as a signed int.
    EXPECT_TRUE(reg.ReadIniInteger(ini, "Options", "Color", n, 5));
    EXPECT_EQ(n, -16777201);
    EXPECT_TRUE(reg.ReadIniInteger(ini, "Options", "Missing", n, 5));
    EXPECT_EQ(n, 5);
}

TEST_F(Settings, ValueAndSectionTests)
{
    TMyRegistry reg;
    // An empty value still counts as present, and "OPTIONS"/"zero" show that both names ignore
    // letter case. A missing file answers false instead of failing.
    EXPECT_TRUE(reg.IniValueExists(ini, "Options", "Empty"));
    EXPECT_TRUE(reg.IniValueExists(ini, "OPTIONS", "zero"));
    EXPECT_FALSE(reg.IniValueExists(ini, "Options", "Missing"));
    EXPECT_FALSE(reg.IniValueExists(dir.File("none.ini"), "Options", "Zero"));
    EXPECT_TRUE(reg.IniSectionExists(ini, "Window"));
    EXPECT_FALSE(reg.IniSectionExists(ini, "Leer"));  // present but without keys
    EXPECT_FALSE(reg.IniSectionExists(ini, "Missing"));
    EXPECT_FALSE(reg.IniSectionExists(dir.File("none.ini"), "Window"));
}

// A numbered list ("Extension0", "Extension1", ...) is read only as far as
// the section holds keys of that form: a damaged count costs nothing.
TEST_F(Settings, NumberedKeyBound)
{
    // Only Extension0 and "extension4 = bpl" have the accepted form. Extension07, Extension+9,
    // Extension12x, Extension20 without "=", the overflowing number and the key in [Other] are not
    // counted. The bound is one past the highest accepted number below the count, or 0 if there is
    // none: with count 2000000000 the highest is 4, giving 5. With count 4 only Extension0
    // remains, giving 1.
    const std::string f = dir.File("liste.ini");
    ASSERT_TRUE(win::WriteWholeFileAtomic(f, "[InfoEx]\r\nCount=2000000000\r\nExtension0=dll\r\nextension4 = bpl\r\n"
                                             "Extension07=x\r\nExtension+9=x\r\nExtension12x=x\r\nExtension20\r\n"
                                             "Extension99999999999=x\r\n[Other]\r\nExtension30=x\r\n"));
    TMyRegistry reg;
    const struct {
        const char* section;
        const char* prefix;
        int count;
        int bound;
    } cases[] = {
        {"InfoEx", "Extension", 2000000000, 5},  // the last key of the form is Extension4
        {"infoex", "EXTENSION", 5, 5},            // names ignore letter case
        {"InfoEx", "Extension", 4, 1},            // Extension4 is past the count
        {"InfoEx", "Extension", 0, 0},
        {"InfoEx", "Extension", -7, 0},
        {"InfoEx", "Sprache", 2000000000, 0},
        {"Missing", "Extension", 2000000000, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reg.IniNumberedKeyBound(f, c.section, c.prefix, c.count), c.bound) << c.section << " " << c.count;
    EXPECT_EQ(reg.IniNumberedKeyBound(dir.File("none.ini"), "InfoEx", "Extension", 10), 0);
}

TEST_F(Settings, IniWritesRoundTrip)
{
    // Each write is read back. The UTF-8 text "Grüße" must return byte for byte, and keys written
    // earlier must stay in the file.
    TMyRegistry reg(KEY_WRITE);
    EXPECT_TRUE(reg.WriteIniBool(ini, "Options", "AutoSave", true));
    EXPECT_TRUE(reg.WriteIniInteger(ini, "Window", "MainTop", -3));
    EXPECT_TRUE(reg.WriteIniString(ini, "Neu", "Text", "Grüße"));
    bool b = false;
    int n = 0;
    std::string s;
    reg.ReadIniBool(ini, "Options", "AutoSave", b, false);
    reg.ReadIniInteger(ini, "Window", "MainTop", n, 0);
    reg.ReadIniString(ini, "Neu", "Text", s, "");
    EXPECT_TRUE(b);
    EXPECT_EQ(n, -3);
    EXPECT_EQ(s, "Grüße");
    EXPECT_TRUE(reg.IniValueExists(ini, "Options", "Two"));  // other keys kept
    // A path whose folder does not exist makes the write return false.
    EXPECT_FALSE(reg.WriteIniString(dir.File("no/such/dir/x.ini"), "A", "B", "C"));
}

TEST_F(Settings, RegistryReads)
{
    {
        // w is destroyed at the end of this block, before TMyRegistry reads the values it wrote;
        // OpenKey's true lets the key be created.
        win::TRegistry w;
        w.RootKey = HKEY_LOCAL_MACHINE;
        ASSERT_TRUE(w.OpenKey(KeyRegistryPath, true));
        w.WriteInteger(KeyPrintFileEnabled, 1);
        w.WriteString("Leer", "");
        w.WriteString("Name", "Wert");
    }
    TMyRegistry reg(KEY_READ);
    bool b = false;
    EXPECT_TRUE(reg.ReadRegBool(HKEY_LOCAL_MACHINE, KeyRegistryPath, KeyPrintFileEnabled, b, false));
    EXPECT_TRUE(b);
    // A value missing under an existing key is an error; the default stays.
    EXPECT_FALSE(reg.ReadRegBool(HKEY_LOCAL_MACHINE, KeyRegistryPath, "Missing", b, false));
    EXPECT_FALSE(b);
    // A missing key is no error.
    EXPECT_TRUE(reg.ReadRegBool(HKEY_LOCAL_MACHINE, "Software\\Missing", "X", b, true));
    EXPECT_TRUE(b);
    // Another type is an error.
    EXPECT_FALSE(reg.ReadRegBool(HKEY_LOCAL_MACHINE, KeyRegistryPath, "Name", b, true));

    std::string s;
    EXPECT_TRUE(reg.ReadRegString(HKEY_LOCAL_MACHINE, KeyRegistryPath, "Name", s, "def"));
    EXPECT_EQ(s, "Wert");
    EXPECT_TRUE(reg.ReadRegString(HKEY_LOCAL_MACHINE, KeyRegistryPath, "Leer", s, "def"));
    EXPECT_EQ(s, "def");  // an empty value gives the default
    EXPECT_TRUE(reg.ReadRegString(HKEY_LOCAL_MACHINE, KeyRegistryPath, "Missing", s, "def"));
    EXPECT_EQ(s, "def");
    // An integer value read as a string fails, and the default is left in s.
    EXPECT_FALSE(reg.ReadRegString(HKEY_LOCAL_MACHINE, KeyRegistryPath, KeyPrintFileEnabled, s, "def"));
    EXPECT_EQ(s, "def");
}

TEST(MyRegistryIni, ASettingsFileThatCannotBeWrittenIsReportedOnce)
{
    TempDir dir;
    // Modal is reset and scripted, so the message box appears as a line in LogLines and the test
    // can compare it.
    ui::Modal().Reset();
    ui::Modal().SetScripted(true);
    // A file where its folder should be: the settings file cannot be made.
    ASSERT_TRUE(win::WriteWholeFileAtomic(dir.File("ordner"), "x"));
    const std::string file = dir.File("ordner/dovra.ini");
    TMyRegistry reg;
    EXPECT_FALSE(reg.WriteIniString(file, "Window", "MainTop", "1"));
    // A second failed write to the same file adds no second line: the file is reported once.
    EXPECT_FALSE(reg.WriteIniInteger(file, "Window", "MainLeft", 2));
    const std::vector<std::string> expected = {
        "MessageBox|Fehler|Die Einstellungen können nicht gespeichert werden, die Datei ist nicht beschreibbar:\\n" +
            file + "|Warning|OK|unscripted:OK",
    };
    EXPECT_EQ(ui::Modal().LogLines(), expected);
    // A file that can be written is not reported.
    EXPECT_TRUE(reg.WriteIniString(dir.File("dovra.ini"), "Window", "MainTop", "1"));
    EXPECT_EQ(ui::Modal().LogLines().size(), 1u);
    // The log is emptied so later tests start without this entry.
    ui::Modal().Reset();
}
