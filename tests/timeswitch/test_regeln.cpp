// The rules of the time-switch editors, as tables: folding the day boxes,
// day groups, slots needed, the label, when adding is allowed, the new
// records, the write-back, the value field and the time field's texts.
#include "timeswitch/SchaltuhrRegeln.h"

#include <gtest/gtest.h>

using namespace schaltuhr;
using namespace T_DB_EnumSchaltuhr;

namespace {

// "Mo Sa" -> the boxes.
TTage T(const std::string& tage)
{
    // Each day name is searched for as a substring, so order and spacing of the argument don't
    // matter: "Mo Sa" ticks boxes 0 and 5, and an empty text ticks none.
    static const char* namen[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
    TTage t{};
    for (int i = 0; i < 7; ++i)
        t[static_cast<std::size_t>(i)] = tage.find(namen[i]) != std::string::npos;
    return t;
}

TEST(SchaltuhrRegeln, FoldingGroupsAndSlotsNeeded)
{
    // Each row ties one set of ticked boxes to the codes it folds into, the group it matches, and
    // the slots it needs with item 0; sets that are not one whole group expect group 0.
    const struct {
        const char* tage;
        std::vector<int16_t> codes;
        int gruppe;      // GetGrpWochentage
        int benoetigt;   // slots needed with item 0
    } faelle[] = {
        {"Mo Di Mi Do Fr Sa So", {Taeglich}, 2 - 1, 1},
        {"Mo Di Mi Do Fr", {MontagBisFreitag}, 2, 1},
        {"Mo Di Mi Do Fr Sa", {MontagBisFreitag, Samstag}, 0, 2},
        {"Mo Di Mi Do Fr So", {MontagBisFreitag, Sonntag}, 0, 2},
        {"Sa", {Samstag}, 0, 1},
        {"Sa So", {SamstagUndSonntag}, 3, 1},
        {"Mo Sa So", {Montag, SamstagUndSonntag}, 0, 2},
        {"Di Do", {Dienstag, Donnerstag}, 0, 2},
        {"Mo Di Mi Do Sa So", {Montag, Dienstag, Mittwoch, Donnerstag, SamstagUndSonntag}, 0, 5},
        {"", {}, 0, 0},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.tage);
        EXPECT_EQ(GetListEnumWochentag(T(f.tage)), f.codes);
        EXPECT_EQ(GetGrpWochentage(T(f.tage)), f.gruppe);
        // tgBenutzerdefiniert makes the count depend on the boxes alone, so it must equal the
        // length of the code list above, e.g. five codes for Mo–Do plus the weekend.
        EXPECT_EQ(GetNumberOfUsedTimeSlots(tgBenutzerdefiniert, T(f.tage)), f.benoetigt);
        // The count is always the number of records adding makes.
        EXPECT_EQ(static_cast<int>(GetSchaltDaten(T(f.tage), {6, 30}, 0, 1).size()), f.benoetigt);
    }
    // Round trip for each named group: its own days fold back to the same group and take one slot.
    for (int gruppe : {tgTaeglich, tgWerktage, tgWochenende}) {
        EXPECT_EQ(GetNumberOfUsedTimeSlots(gruppe, TageDerGruppe(gruppe)), 1);
        EXPECT_EQ(GetGrpWochentage(TageDerGruppe(gruppe)), gruppe);
    }
    // With group 4 even a ticked Monday needs no slot, so the count does not fall back to the
    // boxes for this value.
    EXPECT_EQ(GetNumberOfUsedTimeSlots(4, T("Mo")), 0);
}

TEST(SchaltuhrRegeln, TextsOfCodesAndValueGroup)
{
    // Codes 1 to 7 name one day each, 8 to 10 expand to several, and 0, 11 and -1 give an empty
    // text; every day name carries a trailing space.
    const std::pair<int, const char*> tage[] = {
        {0, ""}, {1, "Mo "}, {5, "Fr "}, {7, "So "}, {8, "Mo Di Mi Do Fr "}, {9, "Sa So "},
        {10, "Mo Di Mi Do Fr Sa So "}, {11, ""}, {-1, ""}};
    for (const auto& [code, text] : tage)
        EXPECT_EQ(GetDaysStringFromEnum(code), text) << code;
    // The box form uses the same trailing-space format as the codes.
    EXPECT_EQ(GetDaysString(T("Di Sa")), "Di Sa ");

    EXPECT_EQ(GetDatenFormatStringFromEnum(0), "Schalten");
    EXPECT_EQ(GetDatenFormatStringFromEnum(1), "Wert");
    EXPECT_EQ(GetDatenFormatStringFromEnum(2), "Szenenabruf");
    EXPECT_EQ(GetDatenFormatStringFromEnum(3), "");
    EXPECT_EQ(GetWerteTypStringFromEnum(1), "0..100 %");
    EXPECT_EQ(GetWerteTypStringFromEnum(2), "0..255");
    EXPECT_EQ(GetWerteTypStringFromEnum(0), "");
    // Only modes 1 to 4 have a name; the neighbours 0 and 5 are empty.
    const std::pair<int, const char*> modi[] = {{0, ""},
                                                {1, "Komfort-Betrieb"},
                                                {2, "Standby-Betrieb"},
                                                {3, "Nacht-Betrieb"},
                                                {4, "Frost-/Hitzeschutz"},
                                                {5, ""}};
    for (const auto& [modus, text] : modi)
        EXPECT_EQ(GetBetriebsmodusStringFromEnum(modus), text) << modus;
    // A value format adds its value type in parentheses; scene recall ignores the type.
    EXPECT_EQ(FormatSpalte(1, 2), "Wert (0..255)");
    EXPECT_EQ(FormatSpalte(2, 2), "Szenenabruf");

    // min and max start at -7, so the rows where WerteBereich returns false also show it leaves
    // them untouched; format 3 falls back to the caller's title, and format 0 is 0..1 whatever the
    // type.
    const struct {
        int format, typ;
        const char* titel;
        bool bereich;
        int min, max;
    } gruppen[] = {
        {0, 2, "Wert [0..1]", true, 0, 1},       {1, 1, "Wert [0..100 %]", true, 0, 100},
        {1, 2, "Wert [0..255]", true, 0, 255},   {1, 0, "Wert", false, -7, -7},
        {2, 1, "Szene [1..8]", true, 1, 8},      {3, 1, "bisher", false, -7, -7},
    };
    for (const auto& g : gruppen) {
        SCOPED_TRACE(g.titel);
        EXPECT_EQ(WertGruppeTitel(g.format, g.typ, "bisher"), g.titel);
        int min = -7, max = -7;
        EXPECT_EQ(WerteBereich(g.format, g.typ, min, max), g.bereich);
        EXPECT_EQ(min, g.min);
        EXPECT_EQ(max, g.max);
    }
}

TEST(SchaltuhrRegeln, LabelAndAddRule)
{
    // Without the flag only the limit shows; with it the text is limit minus used, then the second
    // count, e.g. 14 - 2 = 12 with 1.
    EXPECT_EQ(FreieSpeicherplaetzeText(14, false, 0, 0), "Freie Speicherplätze: 14");
    EXPECT_EQ(FreieSpeicherplaetzeText(14, true, 0, 0), "Freie Speicherplätze: 14/0");
    EXPECT_EQ(FreieSpeicherplaetzeText(14, true, 2, 1), "Freie Speicherplätze: 12/1");
    // The free count is not clamped: 14 - 16 shows as -2.
    EXPECT_EQ(FreieSpeicherplaetzeText(14, true, 16, 1), "Freie Speicherplätze: -2/1");
    EXPECT_EQ(FreieSpeicherplaetzeText(28, false, 0, 0), "Freie Speicherplätze: 28");
    // Adding needs a ticked day and no edit in progress, and the rows plus the slots needed must
    // fit the limit: 13 + 2 = 15 > 14 is refused, 13 + 1 = 14 is allowed, and 16 rows already over
    // the limit refuse.
    const struct {
        int limit, zeilen, benoetigt;
        bool tag, bearbeiten, erlaubt;
    } faelle[] = {
        {14, 13, 2, true, false, false}, {14, 13, 1, true, false, true},  {14, 14, 1, true, false, false},
        {28, 27, 1, true, false, true},  {28, 28, 1, true, false, false}, {14, 0, 0, false, false, false},
        {14, 0, 1, true, true, false},   {14, 16, 1, true, false, false},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(HinzufuegenErlaubt(f.limit, f.zeilen, f.benoetigt, f.tag, f.bearbeiten), f.erlaubt)
            << f.limit << " " << f.zeilen << " " << f.benoetigt;
}

TEST(SchaltuhrRegeln, NewRecordsTakeTimeCodeFormatAndValue)
{
    // Mo–Sa folds into two codes, so one time becomes two records that share the hour, minute,
    // format and value.
    const auto uhr = GetSchaltDaten(T("Mo Di Mi Do Fr Sa"), {6, 30}, 1, 200);
    ASSERT_EQ(uhr.size(), 2u);
    EXPECT_EQ(uhr[0], (tagSchaltuhrDaten{6, 30, MontagBisFreitag, 1, 200}));
    EXPECT_EQ(uhr[1], (tagSchaltuhrDaten{6, 30, Samstag, 1, 200}));
    // The room-temperature record takes 0 in its fourth field and the value from the last
    // argument.
    const auto raum = GetSchaltDatenRaumtemp(T("Sa So"), {8, 0}, 3);
    ASSERT_EQ(raum.size(), 1u);
    EXPECT_EQ(raum[0], (tagSchaltDaten{8, 0, SamstagUndSonntag, 0, 3}));
}

// Rows go back in display order under the keys 1 to the limit; free slots
// are all zero, keys outside the range go, a room-temperature slot gets
// Reserve 0, and without a map nothing happens.
TEST(SchaltuhrRegeln, WriteBackInDisplayOrder)
{
    // Key 40 lies beyond the 14 slots yet is still listed as occupied, so it reaches the rows.
    TMapSchaltuhrDaten uhr{{3, {6, 0, Montag, 0, 1}}, {7, {7, 0, Dienstag, 0, 0}}, {40, {9, 9, Sonntag, 0, 1}}};
    std::vector<tagSchaltuhrDaten> zeilen;
    for (const auto& [k, s] : BelegteSlots(uhr))
        zeilen.insert(zeilen.begin(), s);  // shown in reverse
    // The reversed rows 40, 7, 3 become keys 1, 2, 3, which is why key 1 now holds the Sunday
    // entry.
    ASSERT_TRUE(UpdateMapSchaltDaten(&uhr, zeilen, SchaltuhrSlots));
    ASSERT_EQ(uhr.size(), 14u);
    EXPECT_EQ(uhr.begin()->first, 1);
    EXPECT_EQ(uhr.rbegin()->first, 14);
    EXPECT_EQ(uhr[1].Wochentag, Sonntag);
    EXPECT_EQ(uhr[2].Wochentag, Dienstag);
    EXPECT_EQ(uhr[3].Wochentag, Montag);
    for (int k = 4; k <= 14; ++k)
        EXPECT_EQ(uhr[k], tagSchaltuhrDaten{}) << k;

    // More rows than the limit: the first ones in display order.
    std::vector<tagSchaltuhrDaten> sechzehn;
    // The hours are 0 to 15, so key 14 keeps the fourteenth row, hour 13, and the last two rows
    // are dropped.
    for (int i = 0; i < 16; ++i)
        sechzehn.push_back({static_cast<uint16_t>(i), 0, Montag, 0, 1});
    ASSERT_TRUE(UpdateMapSchaltDaten(&uhr, sechzehn, SchaltuhrSlots));
    EXPECT_EQ(uhr.size(), 14u);
    EXPECT_EQ(uhr[14].Stunde, 13);

    TMapSchaltDaten raum;
    // The row's Reserve of 77 is written back as 0, and the map is filled out to all 28 slots.
    ASSERT_TRUE(UpdateMapSchaltDaten(&raum, {{8, 0, SamstagUndSonntag, 77, 3}}, RaumtempSchaltuhrSlots));
    EXPECT_EQ(raum.size(), 28u);
    EXPECT_EQ(raum[1], (tagSchaltDaten{8, 0, SamstagUndSonntag, 0, 3})) << "Reserve 0";
    EXPECT_FALSE(UpdateMapSchaltDaten<TMapSchaltDaten>(nullptr, {}, RaumtempSchaltuhrSlots));
}

TEST(SchaltuhrRegeln, ValueFieldClampsAndNeverThrows)
{
    const struct {
        const char* text;
        int wert;
        bool lesbar;
    } faelle[] = {
        {"007", 7, true},        {"200", 100, true},   {"70000", 100, true},
        {"99999999999999999999999", 100, true},        {"-5", 0, true},
        {"", 0, false},          {"abc", 0, false},    {"1 2", 0, false},
        {" 42 ", 42, true},      {"-", 0, false},
    };
    for (const auto& f : faelle) {
        // lesbar starts as the opposite of the expected flag, so every case proves KlemmeWert sets
        // it.
        bool lesbar = !f.lesbar;
        // Leading zeros and outer blanks are accepted. Numbers too large for any integer clamp to
        // the top. Inner blanks, letters, a bare minus and empty text are unreadable and give the
        // lower bound.
        EXPECT_EQ(KlemmeWert(f.text, 0, 100, lesbar), f.wert) << f.text;
        EXPECT_EQ(lesbar, f.lesbar) << f.text;
    }
    bool lesbar = false;
    // A readable value below the range clamps up to its lower bound.
    EXPECT_EQ(KlemmeWert("0", 1, 8, lesbar), 1) << "Szenenabruf starts at 1";
}

TEST(SchaltuhrRegeln, TimeTextsAndStepping)
{
    // Hours and minutes are zero-padded to two digits.
    EXPECT_EQ(GetTimeString({7, 0}), "07:00");
    EXPECT_EQ(GetTimeString({23, 59}), "23:59");
    const struct {
        const char* text;
        bool ok;
        TUhrzeit zeit;
    } faelle[] = {{"06:30", true, {6, 30}}, {"6:05", true, {6, 5}},  {" 23:59 ", true, {23, 59}},
                  {"12:00:30", true, {12, 0}}, {"25:00", false, {}}, {"12:60", false, {}},
                  {"", false, {}},           {"1230", false, {}},   {"ab:cd", false, {}},
                  {"7:00 PM", false, {}},     {"\t7:05\n", true, {7, 5}}, {"12:00:60", false, {}},
                  {"123:00", false, {}},      {"007:00", false, {}}, {"12:", false, {}},
                  {":30", false, {}},         {"1:2:3:4", false, {}}, {"1 :30", false, {}}};
    for (const auto& f : faelle) {
        // Starting from {1, 1} shows that a successful read overwrites both fields.
        TUhrzeit zeit{1, 1};
        // Outer whitespace, tabs and newlines included, is allowed; a blank inside, a missing
        // part, a three-digit hour or a fourth part is refused. Seconds must be 0 to 59 and are
        // dropped.
        EXPECT_EQ(LeseUhrzeit(f.text, zeit), f.ok) << f.text;
        if (f.ok) {
            EXPECT_EQ(zeit, f.zeit) << f.text;
        }
    }
    // A pasted text as long as the field takes is read in one pass.
    const std::string blanks(32000, ' ');
    TUhrzeit zeit{1, 1};
    EXPECT_TRUE(LeseUhrzeit(blanks + "7:00" + blanks, zeit));
    EXPECT_EQ(zeit, (TUhrzeit{7, 0}));
    // Text after the blanks makes the whole field unreadable.
    EXPECT_FALSE(LeseUhrzeit("7:00" + blanks + "x", zeit));
    // Cursor positions 0 to 2 step the hour and select 0; positions 3 to 5 step the minute and
    // select 3. Each part wraps on its own without carrying, e.g. 8:59 plus one minute is 8:00.
    const struct {
        TUhrzeit von;
        int p, schritt;
        TUhrzeit nach;
        int auswahl;
    } schritte[] = {{{23, 15}, 0, 1, {0, 15}, 0}, {{0, 15}, 2, -1, {23, 15}, 0}, {{8, 0}, 3, -1, {8, 59}, 3},
                    {{8, 59}, 5, 1, {8, 0}, 3},   {{8, 59}, 4, 1, {8, 0}, 3}};
    for (const auto& s : schritte) {
        int auswahl = -1;
        EXPECT_EQ(StepUhrzeit(s.von, s.p, s.schritt, auswahl), s.nach) << s.p;
        EXPECT_EQ(auswahl, s.auswahl);
    }
}

}  // namespace
