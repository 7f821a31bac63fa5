// Group addresses as text: the formatters, the parses with their limits and
// separators, the list and search forms and the proposal of a new address.
#include "groupaddress/GrpAdrText.h"

#include "platform/ui/Modal.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

using namespace grpadr;

namespace {

// SetUp and TearDown both reset the shared modal state, so boxes logged by one test never show up
// in another test's Boxes().
class GrpAdrTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
    }
    void TearDown() override { ui::Modal().Reset(); }
    // The message boxes shown since the start, as "caption|text".
    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> out;
        for (const auto& l : ui::Modal().LogLines())
            if (l.rfind("MessageBox|", 0) == 0) {
                const auto a = l.find('|') + 1;
                const auto b = l.find('|', a);
                const auto c = l.find('|', b + 1);
                out.push_back(l.substr(a, b - a) + "|" + l.substr(b + 1, c - b - 1));
            }
        return out;
    }
};

// The box for text that is no valid address. Empty or blank text never raises it.
const std::string kInvalid = "Fehler|Es wurde eine ungültige Gruppenadresse eingegeben!";
// The box shown when a free-view number parses but the range check refuses it. The "\\n" is a
// backslash and an n in the logged text, not a line break.
const std::string kNoRange =
    "Fehler: Gruppenadresse|Für die angeforderte Gruppenadresse steht kein gültiger Bereich zur Verfügung.\\nBitte "
    "legen Sie einen entsprechenden Bereich in der ETS an und importieren die Gruppenadressliste.";

}  // namespace

// 2577 is 1*2048 + 2*256 + 17 in three levels, or 1*2048 + 529 in two. 2047 and 2048 sit on either
// side of the first main-group boundary.
TEST(GrpAdrValue, SplitAndCombineAreInverseInBothLevelForms)
{
    struct Case {
        unsigned short value;
        TGrpAdrTeile three, two;
    };
    const Case cases[] = {
        {0, {0, 0, 0}, {0, 0, 0}},
        {2577, {1, 2, 17}, {1, 0, 529}},
        {65535, {31, 7, 255}, {31, 0, 2047}},
        {2048, {1, 0, 0}, {1, 0, 0}},
        {2047, {0, 7, 255}, {0, 0, 2047}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetMainMiddleAndSubGroupAddr(c.value, true), c.three) << c.value;
        EXPECT_EQ(GetMainMiddleAndSubGroupAddr(c.value, false), c.two) << c.value;
        EXPECT_EQ(GetCompleteGroupAddress(c.three.Main, c.three.Middle, true, c.three.Sub), c.value);
        // In the two-level form the middle argument is ignored, so passing 5 must still give the
        // value.
        EXPECT_EQ(GetCompleteGroupAddress(c.two.Main, 5, false, c.two.Sub), c.value) << "middle ignored";
    }
}

// The flags are (value, free view, three levels, leave 0 empty). Free view always writes decimal.
// 40000 = 19*2048 + 1088, and 1088 = 4*256 + 64, giving 19/4/64 or 19/1088.
TEST(GrpAdrValue, FormattersWriteEachViewAndTheirOwnZero)
{
    struct Case {
        unsigned short value;
        const char* three;
        const char* two;
        const char* free;
    };
    const Case cases[] = {
        {2577, "1/2/17", "1/529", "2577"},
        {65535, "31/7/255", "31/2047", "65535"},
        {40000, "19/4/64", "19/1088", "40000"},
        {0, "0/0/0", "0/0", "0"},
        {273 + 3 * 2048, "3/1/17", "3/273", "6417"},
    };
    for (const auto& c : cases) {
        // The device instance writes 0 like any other value.
        EXPECT_EQ(GrpAddrString(c.value, false, true, false), c.three);
        EXPECT_EQ(GrpAddrString(c.value, false, false, false), c.two);
        EXPECT_EQ(GrpAddrString(c.value, true, true, false), c.free);
        EXPECT_EQ(GrpAddrString(c.value, true, false, true), c.free) << "free view: 0 is a number";
        // The dialogs leave 0 empty outside the free view.
        EXPECT_EQ(GrpAddrString(c.value, false, true, true), c.value ? c.three : "");
        EXPECT_EQ(GrpAddrString(c.value, false, false, true), c.value ? c.two : "");
    }
}

// Accepted separators are '/', space, '.', ',' and '-', also mixed. Surrounding spaces and leading
// zeros are allowed. Limits are 31/7/255 and 31/2047. Signs, hex, overflow, empty parts, a
// trailing comma and tabs are refused.
TEST(GrpAdrParse, LevelParseTable)
{
    struct Case {
        const char* text;
        bool three;
        TParse result;
        unsigned short value;  // when Ok
    };
    const Case cases[] = {
        {"1/2/3", true, TParse::Ok, 2563},
        {"1 2 3", true, TParse::Ok, 2563},
        {"1.2.3", true, TParse::Ok, 2563},
        {"1,2,3", true, TParse::Ok, 2563},
        {"1-2-3", true, TParse::Ok, 2563},
        {"1/2.3", true, TParse::Ok, 2563},
        {"  1/2/3  ", true, TParse::Ok, 2563},
        {"31/7/255", true, TParse::Ok, 65535},
        {"0/0/0", true, TParse::Ok, 0},
        {"01/002/3", true, TParse::Ok, 2563},
        {"1/515", false, TParse::Ok, 2563},
        {"31/2047", false, TParse::Ok, 65535},
        {"1-529", false, TParse::Ok, 2577},
        {"", true, TParse::Leer, 0},
        {"   ", false, TParse::Leer, 0},
        {"1/2/3", false, TParse::Ungueltig, 0},
        {"1/2/3/4", true, TParse::Ungueltig, 0},
        {"1//5", true, TParse::Ungueltig, 0},
        {"1/2/x", true, TParse::Ungueltig, 0},
        {"1/2", true, TParse::Ungueltig, 0},
        {"17", true, TParse::Ungueltig, 0},
        {"17", false, TParse::Ungueltig, 0},
        {"32/0/0", true, TParse::Ungueltig, 0},
        {"0/8/0", true, TParse::Ungueltig, 0},
        {"0/0/256", true, TParse::Ungueltig, 0},
        {"0/2048", false, TParse::Ungueltig, 0},
        {"+1/2/3", true, TParse::Ungueltig, 0},
        {"0x1/2/3", true, TParse::Ungueltig, 0},
        {"1/2/-1", true, TParse::Ungueltig, 0},
        {"1/2/99999999999999999999", true, TParse::Ungueltig, 0},
        {"1/2/3,", true, TParse::Ungueltig, 0},  // only the device form drops the comma
        {"1\t/2/3", true, TParse::Ungueltig, 0},
    };
    for (const auto& c : cases) {
        // The parts are preset to 9 so an Ok result has to overwrite all three. Parts are not
        // checked after a failed parse.
        TGrpAdrTeile parts{9, 9, 9};
        const TParse r = ParseLevelText(c.text, c.three, false, parts);
        EXPECT_EQ(r, c.result) << '"' << c.text << "\" three=" << c.three;
        // The value is compared only when both sides say Ok, so a result mismatch is reported once
        // and not again as a value error.
        if (r == TParse::Ok && c.result == TParse::Ok) {
            EXPECT_EQ(ValueOf(parts), c.value) << c.text;
            // "1/515" yields {1, 2, 3}, because 515 = 2*256 + 3.
            EXPECT_LE(parts.Middle, 7) << "two levels keep the sub group split by the three-level rule";
            EXPECT_LE(parts.Sub, 255);
        }
    }
}

// Only plain digits up to 65535 are accepted, with no surrounding spaces (" 5" fails). Text of
// only spaces counts as empty, and 65536 is refused rather than wrapped.
TEST(GrpAdrParse, FreeParseTakesPlainDigitsOfSixteenBitsOnly)
{
    struct Case {
        const char* text;
        TParse result;
        unsigned short value;
    };
    const Case cases[] = {
        {"0", TParse::Ok, 0},         {"40000", TParse::Ok, 40000}, {"65535", TParse::Ok, 65535},
        {"007", TParse::Ok, 7},       {"65536", TParse::Ungueltig, 0}, {"70000", TParse::Ungueltig, 0},
        {"-1", TParse::Ungueltig, 0}, {"+5", TParse::Ungueltig, 0},    {"0x10", TParse::Ungueltig, 0},
        {" 5", TParse::Ungueltig, 0}, {"1/2/3", TParse::Ungueltig, 0}, {"", TParse::Leer, 0},
        {"  ", TParse::Leer, 0},
    };
    for (const auto& c : cases) {
        // v is preset to 1234 and compared only on Ok.
        unsigned short v = 1234;
        EXPECT_EQ(ParseFreeText(c.text, v), c.result) << '"' << c.text << '"';
        if (c.result == TParse::Ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST_F(GrpAdrTextTest, DialogParseShowsOneBoxPerFaultAndNoneForEmptyText)
{
    // Default rules mean three levels with 0/0/0 allowed. Empty text returns false without a box.
    TParseRegeln three;
    TGrpAdrTeile p;
    EXPECT_TRUE(StringToGrpAddr("1/2/17", three, p));
    EXPECT_EQ(p, (TGrpAdrTeile{1, 2, 17}));
    EXPECT_TRUE(StringToGrpAddr("0/0/0", three, p)) << "the link and selection dialogs take 0/0/0";
    EXPECT_FALSE(StringToGrpAddr("   ", three, p));
    EXPECT_TRUE(Boxes().empty());

    EXPECT_FALSE(StringToGrpAddr("1/2/x", three, p));
    TParseRegeln change;
    change.AllZeroInvalid = true;
    EXPECT_FALSE(StringToGrpAddr("0/0/0", change, p)) << "the change dialog refuses 0/0/0";
    EXPECT_TRUE(StringToGrpAddr("0/0/1", change, p));
    // One box for "1/2/x" and one for 0/0/0 under the change rules. The rejected blank text added
    // none.
    EXPECT_EQ(Boxes(), (std::vector<std::string>{kInvalid, kInvalid}));
}

// 4096..6143 is main group 2 in three levels (2*2048 up to 3*2048-1).
TEST_F(GrpAdrTextTest, FreeDialogParseAsksForTheRangeAndPassesOverTextThatIsNoNumber)
{
    TParseRegeln free;
    free.FreeView = true;
    std::vector<unsigned short> asked;
    free.InRange = [&](unsigned short a) {
        asked.push_back(a);
        return a >= 4096 && a <= 6143;
    };
    TGrpAdrTeile p;
    EXPECT_TRUE(StringToGrpAddr("5000", free, p));
    EXPECT_EQ(ValueOf(p), 5000);
    // A free-view number comes back split by the three-level rule: 5000 = 2*2048 + 3*256 + 136.
    EXPECT_EQ(p, GetMainMiddleAndSubGroupAddr(5000, true));
    EXPECT_FALSE(StringToGrpAddr("", free, p));
    EXPECT_TRUE(Boxes().empty());

    EXPECT_FALSE(StringToGrpAddr("100", free, p));
    EXPECT_FALSE(StringToGrpAddr("70000", free, p)) << "no wrap to 16 bits";
    EXPECT_FALSE(StringToGrpAddr("-1", free, p)) << "no number: no message";
    EXPECT_FALSE(StringToGrpAddr("1/2/3", free, p)) << "no number: no message";
    // The range check sees only text that parsed as a number. 70000, -1 and "1/2/3" never reach
    // it.
    EXPECT_EQ(asked, (std::vector<unsigned short>{5000, 100}));
    // 100 is refused by the range check, and 70000 raises the invalid-address box. -1 and "1/2/3"
    // show nothing.
    EXPECT_EQ(Boxes(), (std::vector<std::string>{kNoRange, kInvalid}));
}

// The device form returns the decimal value, or the input text unchanged on failure. It drops one
// trailing comma after the address (" 1/2/3, " works), but "1,2,3," uses commas as separators and
// fails.
TEST_F(GrpAdrTextTest, DeviceFormAnswersTheNumberOrTheTextUnchanged)
{
    struct Case {
        const char* text;
        bool three;
        const char* result;
        bool box;
    };
    const Case cases[] = {
        {"1/2/3", true, "2563", false},   {"1/2/3,", true, "2563", false}, {" 1/2/3, ", true, "2563", false},
        {"1,2,3,", true, "1,2,3,", true}, {"1/515", false, "2563", false}, {"x", true, "x", true},
        {"", true, "", false},            {"  ", true, "  ", false},      {"1/2/3", false, "1/2/3", true},
    };
    for (const auto& c : cases) {
        // The log is cleared per case so Boxes() counts only that case's messages.
        ui::Modal().ClearLog();
        EXPECT_EQ(StringToGrpAddrNr(c.text, c.three), c.result) << '"' << c.text << '"';
        EXPECT_EQ(Boxes().size(), c.box ? 1u : 0u) << '"' << c.text << '"';
        if (c.box && !Boxes().empty()) {
            EXPECT_EQ(Boxes().front(), kInvalid);
        }
    }
}

// Items are split at ';' or a space and joined with ';'. Empty items, including a trailing one,
// are kept. A bad item stays as text and costs one box.
TEST_F(GrpAdrTextTest, ListFormConvertsEachItemInOrder)
{
    struct Case {
        const char* list;
        const char* result;
        size_t boxes;
    };
    const Case cases[] = {
        {"1/2/3;1/2/4", "2563;2564", 0},
        {"1/2/3;", "2563;", 0},
        {"1/2/3;x;1/2/4", "2563;x;2564", 1},
        {"1/2/3 1/2/4", "2563;2564", 0},
        {"1/2/3;;0/0/1", "2563;;1", 0},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        ui::Modal().ClearLog();
        EXPECT_EQ(StringListToGrpAddrNr(c.list, true), c.result) << c.list;
        EXPECT_EQ(Boxes().size(), c.boxes) << c.list;
    }
}

// Separators become sep. A single number gets a leading sep ("/17"), and two parts in three levels
// leave the middle empty ("1//2"). Non-digits pass through. Blank text gives "", while free view
// returns the text untouched.
TEST(GrpAdrSearch, SearchTextTable)
{
    struct Case {
        const char* text;
        const char* sep;
        bool free;
        bool three;
        const char* result;
    };
    const Case cases[] = {
        {"1.2.3", "/", false, true, "1/2/3"},
        {"17", "/", false, true, "/17"},
        {"17", "/", false, false, "/17"},
        {"1 529", "/", false, false, "1/529"},
        {"1.2", "/", false, true, "1//2"},
        {"  3-1-17 ", "/", false, true, "3/1/17"},
        {"a.b.c", "/", false, true, "a/b/c"},
        {"1/2/3", ".", false, true, "1.2.3"},
        {"   ", "/", false, true, ""},
        {" 1.2.3 ", "/", true, true, " 1.2.3 "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringToSearchGrpAddr(c.text, c.sep, c.free, c.three), c.result) << '"' << c.text << '"';
}

// 0 is never proposed, and without a gap the answer is highest+1 ({5, 32766} gives 32767). At
// highest 32767 a full 1..4095 gives none even though 4096..32766 are free, while at highest 65535
// the gap at 40000 is found.
TEST(GrpAdrProposal, ProposalTable)
{
    // The loop counter is unsigned, not unsigned short, so to = 65535 ends the loop instead of
    // wrapping forever.
    auto range = [](unsigned from, unsigned to) {
        std::vector<unsigned short> v;
        for (unsigned i = from; i <= to; ++i)
            v.push_back(static_cast<unsigned short>(i));
        return v;
    };
    auto with = [](std::vector<unsigned short> v, std::initializer_list<unsigned short> more) {
        v.insert(v.end(), more);
        return v;
    };
    struct Case {
        const char* name;
        std::vector<unsigned short> used;
        std::optional<unsigned short> proposal;
    };
    const Case cases[] = {
        {"none in use", {}, 1},
        {"1 to 10", range(1, 10), 11},
        {"only 0", {0}, 1},
        {"highest 32767, 1 to 5 used", with(range(1, 5), {32767}), 6},
        {"highest 32767, 1 to 4095 used", with(range(1, 4095), {32767}), std::nullopt},
        {"highest 65535 never wraps to 0", {65535}, 1},
        {"highest 65535, 1 to 3 used", with(range(1, 3), {65535}), 4},
        {"highest 65535, all used", range(0, 65535), std::nullopt},
        {"highest 65535, only 40000 free", [] {
             auto v = std::vector<unsigned short>();
             // Same wide counter as range(): only 40000 is left out of 1..65535.
             for (unsigned i = 1; i <= 65535; ++i)
                 if (i != 40000)
                     v.push_back(static_cast<unsigned short>(i));
             return v;
         }(),
         40000},
        {"highest 32766", {5, 32766}, 32767},
        {"unsorted", {7, 3, 9, 1}, 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProposeGrpAddr(c.used), c.proposal) << c.name;
}
