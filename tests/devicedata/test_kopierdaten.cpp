// The clipboard content of a copied key: lines to bytes and back, content
// that is no such content, and the check of copied lines before a paste.
#include "devicedata/KopierDaten.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A key (Handle 10) with its function (11, continued by 12) and one
// communication object (13).
const std::vector<std::string> kTaste = {
    "10,\"Taste 3\",6555,11,0,0,3,3,2,7,43,0,0,0,0,0,0,0,0,0,0,0,0,0,0,false,false,false,false,false,false,false,"
    "false,false,false,,,,,,Ende",
    "11,Dimmen,6559,10,0,12,0,300,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,false,false,false,false,false,false,false,false,"
    "false,false,,,,,,Ende",
    "12,,1,11,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,false,false,false,false,false,false,false,false,false,false,,"
    ",,,,Ende",
    "13,\"Taste 3 [Dimmen]\",806,10,0,0,109,1,62,9,11,0,2,4,0,62,0,0,0,0,0,300,2,0,0,false,true,true,true,false,"
    "false,false,false,false,false,,,,,,Ende",
};

// Builds a string list holding the given lines in order.
rtl::TStringList Liste(const std::vector<std::string>& zeilen)
{
    rtl::TStringList l;
    for (const auto& z : zeilen)
        l.Add(z);
    return l;
}

// Returns line with the comma-separated field at index replaced by wert; for example,
// Feld("a,b,c", 1, "x") gives "a,x,c". Quotes are not honoured, so a comma inside quotes also
// splits a field, and at throws for an index past the last field.
std::string Feld(const std::string& line, int index, const std::string& wert)
{
    std::vector<std::string> f;
    std::size_t pos = 0;
    for (std::size_t c; (c = line.find(',', pos)) != std::string::npos; pos = c + 1)
        f.push_back(line.substr(pos, c - pos));
    f.push_back(line.substr(pos));
    f.at(static_cast<std::size_t>(index)) = wert;
    std::string s;
    for (std::size_t i = 0; i < f.size(); ++i)
        s += (i ? "," : "") + f[i];
    return s;
}

}  // namespace

// Content is each line followed by CR LF, then one NUL: "a,b", "" and "c" give 5 + 2 + 3 + 1 = 11
// bytes. Zeilen reads the lines back, and a lone NUL gives zero lines.
TEST(KopierDaten, ContentIsEachLineWithCrLfThenOneNulAndReadsBack)
{
    const rtl::TStringList lines = Liste({"a,b", "", "c"});
    const std::string bytes = kopierdaten::Inhalt(lines);
    EXPECT_EQ(bytes, std::string("a,b\r\n\r\nc\r\n\0", 11));
    rtl::TStringList back;
    ASSERT_TRUE(kopierdaten::Zeilen(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back.Items(), lines.Items());
    ASSERT_TRUE(kopierdaten::Zeilen("\0", 1, back)) << "no lines at all";
    EXPECT_EQ(back.Count(), 0);
    const std::string taste = kopierdaten::Inhalt(Liste(kTaste));
    ASSERT_TRUE(kopierdaten::Zeilen(taste.data(), taste.size(), back));
    EXPECT_EQ(back.Items(), kTaste);
}

// Each malformed input is refused and leaves the output list empty, even though it held a line
// before. gross is one byte below MaxBytes, so with CR LF and the NUL the content is MaxBytes + 2
// bytes.
TEST(KopierDaten, ContentThatIsNoCopyGivesNoLines)
{
    const std::string gross(kopierdaten::MaxBytes - 1, 'x');
    const std::vector<std::pair<const char*, std::string>> faelle = {
        {"empty", std::string()},
        {"no final NUL", "a\r\n"},
        {"a NUL inside", std::string("a\r\n\0b\r\n\0", 8)},
        {"LF alone", std::string("a\nb\r\n\0", 6)},
        {"CR alone", std::string("a\rb\r\n\0", 6)},
        {"last line without its end", std::string("a\r\nb\0", 5)},
        {"CR at the end", std::string("a\r\0", 3)},
        {"too large", gross + "\r\n" + std::string(1, '\0')},
    };
    for (const auto& [name, bytes] : faelle) {
        rtl::TStringList lines;
        lines.Add("vorher");
        EXPECT_FALSE(kopierdaten::Zeilen(bytes.data(), bytes.size(), lines)) << name;
        EXPECT_EQ(lines.Count(), 0) << name;
    }
    rtl::TStringList lines;
    // A null pointer is refused even with a non-zero size.
    EXPECT_FALSE(kopierdaten::Zeilen(nullptr, 4, lines));
}

// Pruefen accepts the lines only when the first is a record of the expected type and every other
// line hangs below it. Handles must be non-zero and unique, parents must be among the copied
// lines, and continuation chains must end without looping or sharing a record. Each altered copy
// must be refused with a reason placed in grund.
TEST(KopierDaten, CheckTakesOnlyAWholeKeySubtree)
{
    std::string grund;
    EXPECT_TRUE(kopierdaten::Pruefen(Liste(kTaste), 6555, grund)) << grund;
    // Copies kTaste with one field of one line changed: field 0 is the handle, field 3 the parent
    // and field 5 the continuation.
    auto mit = [](int zeile, int feld, const std::string& wert) {
        std::vector<std::string> z = kTaste;
        z.at(static_cast<std::size_t>(zeile)) = Feld(z[static_cast<std::size_t>(zeile)], feld, wert);
        return z;
    };
    const std::vector<std::pair<const char*, std::vector<std::string>>> faelle = {
        {"no lines", {}},
        {"first line no key", {kTaste[3], kTaste[0]}},
        {"a line too short", {kTaste[0], "13,x,806"}},
        {"an empty line", {kTaste[0], ""}},
        {"handle 0", mit(3, 0, "0")},
        {"a duplicate handle", mit(3, 0, "11")},
        {"a parent not copied", mit(3, 3, "99")},
        {"a missing continuation", mit(1, 5, "99")},
        {"a cycle of two", mit(2, 5, "11")},
        {"its own continuation", mit(1, 5, "11")},
        {"two chains, one record", mit(3, 5, "12")},
        {"the key a continuation", mit(1, 5, "10")},
    };
    for (const auto& [name, zeilen] : faelle) {
        grund.clear();
        EXPECT_FALSE(kopierdaten::Pruefen(Liste(zeilen), 6555, grund)) << name;
        // grund is cleared before each case, so a non-empty reason must come from that case alone.
        EXPECT_FALSE(grund.empty()) << name;
    }
    // The same lines checked against type 806 fail, because the first line's record has type 6555.
    EXPECT_FALSE(kopierdaten::Pruefen(Liste(kTaste), 806, grund)) << "a key's copy is no object's";
}
