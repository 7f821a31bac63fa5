// The data record: record line written byte for byte, read back as comma
// text, Compare by field name.
#include "devicedata/DatenStruktur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Concatenates n copies of s, and n of zero gives an empty string; it builds the runs of 19
// parameter zeros and 10 flags that every test line needs.
std::string Repeat(const std::string& s, int n)
{
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

// A record line with the given Name item (as written in the line) and
// String1 item; all other items are fixed.
std::string LineWith(const std::string& nameItem, const std::string& string1Item = "x")
{
    // Items in order: Handle 7, the Name item, Typ 806, Parent 1, System 2, Next 3, 19 zero
    // params, 10 false flags, the String1 item, four empty texts and the end marker, 41 in all; so
    // String1 is item 35 counting from 0.
    return "7," + nameItem + ",806,1,2,3," + Repeat("0,", 19) + Repeat("false,", 10) + string1Item + ",,,,,Ende";
}

// The first `n` items of a valid line.
std::string FirstItems(int n)
{
    // The list has 41 entries: six head items, params 10 to 28, ten true flags, texts s1 to s5 and
    // the end marker; FirstItems(40) stops just before "Ende".
    std::vector<std::string> items = {"7", "abc", "806", "1", "2", "3"};
    for (int i = 0; i < 19; ++i)
        items.push_back(std::to_string(i + 10));
    for (int i = 0; i < 10; ++i)
        items.push_back("true");
    for (int i = 0; i < 5; ++i)
        items.push_back("s" + std::to_string(i + 1));
    items.push_back("Ende");
    std::string r;
    // Items are joined by commas with none before the first, so n of zero gives an empty string.
    for (int i = 0; i < n; ++i)
        r += (i ? "," : "") + items[static_cast<std::size_t>(i)];
    return r;
}

// Edge values: Next at INT_MAX, Param7 at INT_MIN (written as -2147483647 - 1 since 2147483648 is
// no int literal), a negative Parent, a non-ASCII Name with a blank, a comma text, a quoted text,
// and String5 equal to the end-marker word.
TDatenStruktur Sample()
{
    TDatenStruktur d;
    d.Handle = 4711;
    d.Name = "Taste 1 Überschrift";
    d.Typ = 806;
    d.Parent = -3;
    d.System = 100;
    d.Next = 2147483647;
    d.Param7 = -2147483647 - 1;
    d.Param19 = 19;
    d.Bool1 = true;
    d.Bool10 = true;
    d.String1 = "a,b";
    d.String4 = "\"zitiert\"";
    d.String5 = "Ende";
    return d;
}

std::string Message(const std::function<void()>& f)
{
    try {
        f();
    } catch (const E_DatenStruktur& e) {
        return e.Message;
    }
    ADD_FAILURE() << "no E_DatenStruktur";
    return "<none>";
}

TEST(DatenStruktur, DefaultRecordLineByteForByte)
{
    const TDatenStruktur d;
    // The empty default Name is written as a quoted item whose content is two quote characters,
    // each doubled, giving six quotes; then come 23 zeros (Typ, Parent, System, Next, Param1 to
    // Param19), ten false flags, five empty texts and Ende.
    const std::string expected =
        "0,\"\"\"\"\"\"," + Repeat("0,", 23) + Repeat("false,", 10) + ",,,,,Ende";
    EXPECT_EQ(d.GetDatensatz(), expected);

    TDatenStruktur back;
    // Handle is set beforehand so the comparison shows that Fill overwrites it with the line's 0.
    back.Handle = 99;
    back.Fill(expected);
    TDatenStruktur want;
    want.Name = "\"\"";  // the stored form of an empty name
    EXPECT_EQ(back, want);
    // From then on the stored form does not change.
    EXPECT_EQ(back.GetDatensatz(), expected);
}

TEST(DatenStruktur, HeaderAndCommentLines)
{
    const TDatenStruktur d;
    // The header names the 41 items in line order after a '#'.
    EXPECT_EQ(d.GetKopfzeile(),
              "#Handle,Name,Typ,Parent,System,Next,Param1,Param2,Param3,Param4,Param5,Param6,Param7,Param8,Param9,"
              "Param10,Param11,Param12,Param13,Param14,Param15,Param16,Param17,Param18,Param19,Bool1,Bool2,Bool3,"
              "Bool4,Bool5,Bool6,Bool7,Bool8,Bool9,Bool10,String1,String2,String3,String4,String5,Endekennung");
    EXPECT_EQ(d.GetKommentarzeile(), "#Vantor Elektronik GmbH");
}

TEST(DatenStruktur, SampleLineAndRoundTrip)
{
    const TDatenStruktur d = Sample();
    const std::string line = d.GetDatensatz();
    // The Name with a blank and the String1 with a comma are quoted, the quotes of String4 are
    // doubled, and String5 "Ende" is followed by the real marker, so reading back goes by item
    // position, not by finding the marker word.
    EXPECT_EQ(line, "4711,\"Taste 1 Überschrift\",806,-3,100,2147483647,0,0,0,0,0,0,-2147483648,0,0,0,0,0,0,0,0,0,0,0,19,"
                    "true,false,false,false,false,false,false,false,false,true,\"a,b\",,,\"\"\"zitiert\"\"\",Ende,Ende");
    TDatenStruktur back;
    back.Fill(line);
    EXPECT_EQ(back, d);
}

// How a text is written as an item, and that it reads back unchanged.
TEST(DatenStruktur, QuotingOfTexts)
{
    struct Case {
        std::string text;
        std::string item;
    };
    // The cases give the rule: a text is quoted when it holds a blank, tab, byte 0x1f, comma or
    // quote, and each inner quote is doubled, so a"b becomes "a""b"; bytes 127 and above and marks
    // such as ! # ~ stay unquoted.
    const Case cases[] = {
        {"plain", "plain"},
        {"Müller", "Müller"},  // UTF-8 bytes above 127 are no blanks
        {"a b", "\"a b\""},
        {"a,b", "\"a,b\""},
        {"a\"b", "\"a\"\"b\""},
        {"\"", "\"\"\"\""},
        {"\"\"", "\"\"\"\"\"\""},
        {" vorn", "\" vorn\""},
        {"hinten ", "\"hinten \""},
        {"tab\there", "\"tab\there\""},
        {"\x1f", "\"\x1f\""},
        {"!#~\x7f", "!#~\x7f"},
        {"\xa0\xff", "\xa0\xff"},
        {",", "\",\""},
        {"  ", "\"  \""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TDatenStruktur d;
        d.Name = c.text;
        // Name and String2 get the same text, checking an item near the start of the line and a
        // text item near its end.
        d.String2 = c.text;
        const std::string line = d.GetDatensatz();
        EXPECT_EQ(line, "0," + c.item + "," + Repeat("0,", 23) + Repeat("false,", 10) + "," + c.item + ",,,,Ende");
        TDatenStruktur back;
        back.Fill(line);
        EXPECT_EQ(back, d);
    }
    // Line breaks would split the record: they are written as blanks, a NUL
    // is dropped, and the container still reads the whole text.
    {
        TDatenStruktur d;
        d.Name = "Zeile 1\r\nZeile 2";
        // The explicit length 5 keeps the NUL at index 1 in the string; building from the char
        // pointer alone would stop there.
        d.String1 = std::string("a\0b\nc", 5);
        const std::string line = d.GetDatensatz();
        EXPECT_EQ(line.find_first_of(std::string("\r\n\0", 3)), std::string::npos);
        TDatenStruktur back;
        back.Fill(line);
        // CR and LF each become one blank, hence two blanks between the words.
        EXPECT_EQ(back.Name, "Zeile 1  Zeile 2");
        // "a", NUL, "b", LF, "c": the NUL is dropped and the LF becomes a blank, giving "ab c".
        EXPECT_EQ(back.String1, "ab c");
    }
    // Empty text fields are empty items.
    TDatenStruktur d;
    d.Name = "n";
    // All five texts are empty, so the line ends with the last flag, five empty items and Ende.
    EXPECT_TRUE(d.GetDatensatz().ends_with(",false,,,,,,Ende"));
}

// Reading items as comma text, shown on the Name item (item 1) and String1.
TEST(DatenStruktur, CommaTextReading)
{
    struct Case {
        std::string line;
        std::string name;
        std::string string1;
    };
    // Where the Name text splits into two items, the line omits the Typ item so String1 still
    // falls on item 35; the final-comma case has String1 plus four empty items after it, 40 items
    // without the marker.
    const Case cases[] = {
        {LineWith("abc"), "abc", "x"},
        {LineWith("\"\""), "", "x"},
        {LineWith("\"a \"\"b\"\" c\""), "a \"b\" c", "x"},
        {LineWith("\"a,b\""), "a,b", "x"},
        {LineWith("Über"), "Über", "x"},
        {LineWith("\xc3\xa4\xa0\x85"), "\xc3\xa4\xa0\x85", "x"},
        // Blanks around items and commas are skipped, also at the start.
        {"  \t7 , abc\t,806,1,2,3," + Repeat("0,", 19) + Repeat("false,", 10) + " x ,,,,,Ende", "abc", "x"},
        // Two commas give an empty item.
        {"7,,806,1,2,3," + Repeat("0,", 19) + Repeat("false,", 10) + "x,,,,,Ende", "", "x"},
        // A quoted item followed directly by text: two items.
        {"7,\"ab\"cd,1,2,3," + Repeat("0,", 19) + Repeat("false,", 10) + "x,,,,,Ende", "ab", "x"},
        // An unquoted item ends at a blank: "a b" gives two items.
        {"7,a b,1,2,3," + Repeat("0,", 19) + Repeat("false,", 10) + "x,,,,,Ende", "a", "x"},
        // A final comma adds one empty item: 39 items + comma = 40.
        {"7,abc,806,1,2,3," + Repeat("0,", 19) + Repeat("false,", 10) + "x,,,,", "abc", "x"},
        // A quoted item without its closing quote runs to the end of the line
        // and keeps its last character.
        {"7,abc,806,1,2,3," + Repeat("0,", 19) + Repeat("false,", 10) + "x,,,,\"offen, bis zum Ende", "abc", "x"},
        // The text ends at a NUL character.
        {LineWith("abc") + std::string("\0,zu viel", 9), "abc", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TDatenStruktur d;
        d.Fill(c.line);
        // Handle reads as 7 in every case, including the line with blanks and a tab before it.
        EXPECT_EQ(d.Handle, 7);
        EXPECT_EQ(d.Name, c.name);
        EXPECT_EQ(d.String1, c.string1);
    }
}

TEST(DatenStruktur, UnclosedQuoteKeepsLastCharacter)
{
    TDatenStruktur d;
    // Even without a closing quote, doubled quotes are undone: a ""b"" c reads as a "b" c.
    d.Fill("7,abc,806,1,2,3," + Repeat("0,", 19) + Repeat("false,", 10) + "x,,,,\"a \"\"b\"\" c");
    EXPECT_EQ(d.String5, "a \"b\" c");
    // A lone opening quote at the line's end gives an empty String5.
    d.Fill("7,abc,806,1,2,3," + Repeat("0,", 19) + Repeat("false,", 10) + "x,,,,\"");
    EXPECT_EQ(d.String5, "");
    // Three quotes are the opening one plus one doubled quote with no close, so String5 is a
    // single quote character.
    d.Fill("7,abc,806,1,2,3," + Repeat("0,", 19) + Repeat("false,", 10) + "x,,,,\"\"\"");
    EXPECT_EQ(d.String5, "\"");
}

TEST(DatenStruktur, ItemCountAndFillMessage)
{
    TDatenStruktur d;
    // Forty items without the end marker fill every field.
    d.Fill(FirstItems(40));  // without the end marker
    EXPECT_EQ(d.Handle, 7);
    // Param19 comes from index 18 of the param loop in FirstItems: 18 + 10 = 28.
    EXPECT_EQ(d.Param19, 28);
    EXPECT_TRUE(d.Bool10);
    EXPECT_EQ(d.String5, "s5");
    // Items beyond the 40th are neither read nor checked.
    EXPECT_NO_THROW(d.Fill(FirstItems(41) + ",\"noch was,x,y"));

    struct Case {
        std::string line;
        std::string message;
    };
    // Under 40 items throws E_DatenStruktur; the message adds "Handle:" with item 0 and "Name  :"
    // with item 1 when they exist, shows the quoted name "a b" unquoted, and is empty for an empty
    // or blank-only line.
    const Case cases[] = {
        {FirstItems(39), "TDatenStruktur::Fill(String Datensatz)\nHandle: 7\nName  : abc"},
        {FirstItems(2), "TDatenStruktur::Fill(String Datensatz)\nHandle: 7\nName  : abc"},
        {FirstItems(1), "TDatenStruktur::Fill(String Datensatz)\nHandle: 7"},
        {"7,\"a b\"", "TDatenStruktur::Fill(String Datensatz)\nHandle: 7\nName  : a b"},
        {"", ""},
        {"   \t ", ""},
    };
    const TDatenStruktur before = Sample();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case starts from a copy of Sample so a partly applied Fill would show up as a
        // difference.
        TDatenStruktur r = before;
        EXPECT_EQ(Message([&] { r.Fill(c.line); }), c.message);
        EXPECT_EQ(r, before);  // unchanged
    }
}

TEST(DatenStruktur, Numbers)
{
    struct Case {
        std::string item;
        int handle;     // item read as Handle
        Datentyp typ;   // item read as Typ
    };
    // Handle takes a decimal int with optional sign and leading zeros, and any other item or one
    // outside the int range reads as 0 without error; Typ keeps only the low 16 bits, signed:
    // 40000 − 65536 = −25536, and 99999999 − 1525 × 65536 = 57599, minus 65536 gives −7937.
    const Case cases[] = {
        {"0", 0, 0},
        {"-1", -1, -1},
        {"+17", 17, 17},
        {"007", 7, 7},
        {"40000", 40000, -25536},
        {"65536", 65536, 0},
        {"65537", 65537, 1},
        {"-32768", -32768, -32768},
        {"32767", 32767, 32767},
        {"2147483647", 2147483647, -1},
        {"-2147483648", -2147483647 - 1, 0},
        {"2147483648", 0, 0},
        {"-2147483649", 0, 0},
        {"99999999999999999999", 0, 0},
        {"", 0, 0},
        {"-", 0, 0},
        {"+", 0, 0},
        {"12a", 0, 0},
        {"0x10", 0, 0},
        {"$10", 0, 0},
        {"1.5", 0, 0},
        {"\" 5\"", 0, 0},
        {"99999999", 99999999, -7937},
        {"-99999999", -99999999, 7937},
        {"+12345678", 12345678, 24910},
        {"123456789", 123456789, -13035},
        {"00000000", 0, 0},
        {"000000000042", 42, 42},
        {"1:", 0, 0},
        {"/1", 0, 0},
        {"1-2", 0, 0},
        {"--1", 0, 0},
        {"+-1", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        TDatenStruktur d;
        // The same item is both Handle (item 0) and Typ (item 2) of one line.
        d.Fill(c.item + ",n," + c.item + ",1,2,3," + Repeat("0,", 19) + Repeat("false,", 10) + ",,,,,Ende");
        EXPECT_EQ(d.Handle, c.handle);
        EXPECT_EQ(d.Typ, c.typ);
    }
    TDatenStruktur d;
    d.Fill(LineWith("n").replace(LineWith("n").find(",806,"), 5, ",40000,"));
    EXPECT_EQ(d.Typ, -25536);
    // The narrowed Typ is what gets written back: −25536, not 40000.
    EXPECT_NE(d.GetDatensatz().find(",-25536,"), std::string::npos);
}

TEST(DatenStruktur, Flags)
{
    struct Case {
        std::string item;
        bool value;
    };
    // Only exactly "true" or "TRUE", also inside quotes, read as true; mixed case, "1", "yes",
    // extra letters or an empty item give false without error.
    const Case cases[] = {{"true", true},  {"TRUE", true},   {"True", false}, {"1", false},
                          {"false", false}, {"yes", false},  {"", false},     {"\"true\"", true},
                          {"tRUE", false},  {"truex", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        TDatenStruktur d;
        // The item fills all ten flag positions; Bool1, Bool5 and Bool10 check the first, a middle
        // and the last.
        d.Fill("1,n,2,3,4,5," + Repeat("0,", 19) + Repeat(c.item + ",", 10) + ",,,,,Ende");
        EXPECT_EQ(d.Bool1, c.value);
        EXPECT_EQ(d.Bool5, c.value);
        EXPECT_EQ(d.Bool10, c.value);
    }
}

// Which names each Compare accepts, and that it compares the named field.
TEST(DatenStruktur, CompareAcceptedNames)
{
    // String5 is absent from textNames: the text Compare refuses it like an unknown name.
    std::vector<std::string> textNames = {"Name", "String1", "String2", "String3", "String4"};
    std::vector<std::string> intNames = {"Handle", "Parent", "Typ", "System", "Next"};
    for (int i = 1; i <= 19; ++i)
        intNames.push_back("Param" + std::to_string(i));
    std::vector<std::string> boolNames;
    for (int i = 1; i <= 10; ++i)
        boolNames.push_back("Bool" + std::to_string(i));
    std::vector<std::string> all = textNames;
    all.insert(all.end(), intNames.begin(), intNames.end());
    all.insert(all.end(), boolNames.begin(), boolNames.end());
    // Wrong case, numbers outside the lists, leading zeros, a trailing blank and the empty name
    // must be refused by every overload.
    for (const char* other : {"String5", "name", "NAME", "Param0", "Param20", "Param01", "Bool0", "Bool11", "Bool01",
                              "String0", "", "Ende", "Handle ", "typ"})
        all.push_back(other);

    auto contains = [](const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };

    // A record whose field n (in its list) has a value that only it has.
    TDatenStruktur d;
    d.Handle = 1000;
    d.Parent = 1001;
    d.Typ = 1002;
    d.System = 1003;
    d.Next = 1004;
    // Param1 to Param19 get 1005 to 1023 after Handle 1000 to Next 1004, so intNames[i] holds 1000
    // + i and each value belongs to one field.
    int* params[] = {&d.Param1,  &d.Param2,  &d.Param3,  &d.Param4,  &d.Param5,  &d.Param6,  &d.Param7,
                     &d.Param8,  &d.Param9,  &d.Param10, &d.Param11, &d.Param12, &d.Param13, &d.Param14,
                     &d.Param15, &d.Param16, &d.Param17, &d.Param18, &d.Param19};
    for (int i = 0; i < 19; ++i)
        *params[i] = 1005 + i;
    d.Name = "t0";
    d.String1 = "t1";
    d.String2 = "t2";
    d.String3 = "t3";
    d.String4 = "t4";
    d.String5 = "t5";
    d.Bool3 = true;
    d.Bool10 = true;

    for (const std::string& name : all) {
        SCOPED_TRACE(name);
        const std::string msg = "Feld nicht vorhanden: " + name;
        if (contains(textNames, name)) {
            const auto idx = std::find(textNames.begin(), textNames.end(), name) - textNames.begin();
            for (std::size_t j = 0; j < textNames.size(); ++j)
                EXPECT_EQ(d.Compare(name, "t" + std::to_string(j)), static_cast<std::size_t>(idx) == j);
            EXPECT_FALSE(d.Compare(name, "T" + std::to_string(idx)));  // case-sensitive
        } else {
            // A refused name throws E_DatenStruktur naming the field exactly as passed.
            EXPECT_EQ(Message([&] { d.Compare(name, std::string("t5")); }), msg);
        }
        if (contains(intNames, name)) {
            const int idx = static_cast<int>(std::find(intNames.begin(), intNames.end(), name) - intNames.begin());
            // All 24 values are tried, so reading the wrong field would match at another j.
            for (int j = 0; j < 24; ++j)
                EXPECT_EQ(d.Compare(name, 1000 + j), idx == j);
        } else {
            EXPECT_EQ(Message([&] { d.Compare(name, 1000); }), msg);
        }
        if (name == "Typ") {
            // The short overload accepts only "Typ"; every other name, even an int field, throws.
            EXPECT_TRUE(d.Compare(name, static_cast<short>(1002)));
            EXPECT_FALSE(d.Compare(name, static_cast<short>(1003)));
        } else {
            EXPECT_EQ(Message([&] { d.Compare(name, static_cast<short>(1002)); }), msg);
        }
        if (contains(boolNames, name)) {
            // Only Bool3 and Bool10 are set, so Compare(name, false) holds for the other eight.
            const bool set = name == "Bool3" || name == "Bool10";
            EXPECT_EQ(d.Compare(name, true), set);
            EXPECT_EQ(d.Compare(name, false), !set);
        } else {
            EXPECT_EQ(Message([&] { d.Compare(name, true); }), msg);
        }
    }
}

TEST(DatenStruktur, CompareTypSignExtended)
{
    TDatenStruktur d;
    d.Typ = static_cast<Datentyp>(-25536);
    // The stored 16-bit Typ is widened with its sign: −25536 matches, while 40000, with the same
    // low 16 bits, does not.
    EXPECT_TRUE(d.Compare("Typ", -25536));
    EXPECT_FALSE(d.Compare("Typ", 40000));
    EXPECT_TRUE(d.Compare("Typ", static_cast<short>(-25536)));
}

// Random records through their line and back.
TEST(DatenStruktur, RandomRoundTrip)
{
    // The fixed seed makes the 2000 records the same on every run, so a failure can be repeated.
    std::mt19937 rng(12345);
    auto text = [&rng](bool allowEmpty) {
        static const std::string pool[] = {" ", ",", "\"", "\"\"", "a", "Z", "Ä", "ü", "ß", "\t", "\r", "\n",
                                           "\x01", "\x7f", "\xa0", "\xff", "Ende", "#", "true", "0", "-"};
        std::string s;
        const int n = static_cast<int>(rng() % 12);
        for (int i = 0; i < n; ++i)
            s += pool[rng() % (sizeof pool / sizeof pool[0])];
        // An empty Name would read back as two quote characters, as the first test shows, so Name
        // always gets at least "x".
        if (s.empty() && !allowEmpty)
            s = "x";
        return s;
    };
    auto num = [&rng]() { return static_cast<int>(rng()); };
    for (int i = 0; i < 2000; ++i) {
        TDatenStruktur d;
        d.Handle = num();
        d.Name = text(false);
        d.Typ = static_cast<Datentyp>(num());
        d.Parent = num();
        d.System = num();
        d.Next = num();
        d.Param1 = num();
        d.Param10 = num();
        d.Param19 = num();
        d.Bool1 = rng() & 1;
        d.Bool6 = rng() & 1;
        d.Bool10 = rng() & 1;
        d.String1 = text(true);
        d.String2 = text(true);
        d.String3 = text(true);
        d.String4 = text(true);
        d.String5 = text(true);
        const std::string line = d.GetDatensatz();
        TDatenStruktur back;
        back.Fill(line);
        // Line breaks in texts are written as blanks.
        TDatenStruktur expected = d;
        // CR and LF in texts are written as blanks, so the expected record gets the same change.
        for (std::string* t : {&expected.Name, &expected.String1, &expected.String2, &expected.String3,
                               &expected.String4, &expected.String5})
            for (char& c : *t)
                if (c == '\r' || c == '\n')
                    c = ' ';
        // Stops at the first failing record and prints its line.
        ASSERT_EQ(back, expected) << line;
    }
}

}  // namespace
