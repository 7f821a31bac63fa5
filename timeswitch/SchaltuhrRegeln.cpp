/*
 * Turns the parts of a time-switch slot into display texts from the text catalogue: day boxes,
 * data formats, value types and operating modes. It also folds day choices into weekday codes.
 * Codes 1 to 7 name single days, Monday first; 8, 9 and 10 name Monday to Friday, the weekend and
 * every day. GetListEnumWochentag produces the folded codes, and both the slot count and the two
 * record builders use them. Time text is parsed and stepped by hand, and value text is clamped
 * into a range such as the one WerteBereich gives.
 */
#include "timeswitch/SchaltuhrRegeln.h"

#include "app/TextCatalogue.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>

namespace schaltuhr {

namespace {

// Monday first, the catalogue's abbreviations.
constexpr int KuerzelText[7] = {9162, 9157, 9161, 9158, 9160, 9163, 9164};

}  // namespace

TTage TageDerGruppe(int gruppe)
{
    // Any other group, including tgBenutzerdefiniert, yields all seven boxes unchecked.
    switch (gruppe) {
    case tgTaeglich:
        return {true, true, true, true, true, true, true};
    case tgWerktage:
        return {true, true, true, true, true, false, false};
    case tgWochenende:
        return {false, false, false, false, false, true, true};
    default:
        return {};
    }
}

// An index outside 0 to 6 gives an empty string instead of reading past the table.
std::string TagKuerzel(int tag) { return tag >= 0 && tag < 7 ? LoadCatalogueText(KuerzelText[tag]) : std::string(); }

std::string GetDaysString(const TTage& tage)
{
    std::string out;
    // Each checked day adds its abbreviation and a blank, so a non-empty result always ends in a
    // blank.
    for (int i = 0; i < 7; ++i)
        if (tage[static_cast<std::size_t>(i)])
            out += TagKuerzel(i) + " ";
    return out;
}

std::string GetDaysStringFromEnum(int code)
{
    TTage tage{};
    // A single-day code marks box code - 1; 0, negative codes and codes above 10 leave every box
    // unchecked and so give an empty text.
    if (code >= 1 && code <= 7)
        tage[static_cast<std::size_t>(code - 1)] = true;
    else if (code == 8)
        tage = TageDerGruppe(tgWerktage);
    else if (code == 9)
        tage = TageDerGruppe(tgWochenende);
    else if (code == 10)
        tage = TageDerGruppe(tgTaeglich);
    return GetDaysString(tage);
}

std::string GetDatenFormatStringFromEnum(int format)
{
    switch (format) {
    case 0:
        return LoadCatalogueText(16216);
    case 1:
        return LoadCatalogueText(16217);
    case 2:
        return LoadCatalogueText(16212);
    default:
        return {};
    }
}

std::string GetWerteTypStringFromEnum(int werteTyp)
{
    return werteTyp == 1 ? LoadCatalogueText(16206) : werteTyp == 2 ? LoadCatalogueText(16209) : std::string();
}

std::string GetBetriebsmodusStringFromEnum(int modus)
{
    switch (modus) {
    case 1:
        return LoadCatalogueText(9231);
    case 2:
        return LoadCatalogueText(9234);
    case 3:
        return LoadCatalogueText(9232);
    case 4:
        return LoadCatalogueText(9230);
    default:
        return {};
    }
}

std::string FormatSpalte(int format, int werteTyp)
{
    std::string text = GetDatenFormatStringFromEnum(format);
    // Only format 1 carries a value-type suffix; an unknown value type still adds the parentheses,
    // with nothing between them.
    if (format == 1)
        text += " (" + GetWerteTypStringFromEnum(werteTyp) + ")";
    return text;
}

std::string WertGruppeTitel(int format, int werteTyp, const std::string& bisher)
{
    switch (format) {
    case 0:
        return LoadCatalogueText(9170) + " [0..1]";
    case 1:
        // An unknown value type gives the bare caption without a bracketed range.
        if (werteTyp == 1 || werteTyp == 2)
            return LoadCatalogueText(9170) + " [" + GetWerteTypStringFromEnum(werteTyp) + "]";
        return LoadCatalogueText(9170);
    case 2:
        return LoadCatalogueText(9253) + " [1..8]";
    default:
        // Unknown formats keep whatever caption the caller already shows.
        return bisher;
    }
}

bool WerteBereich(int format, int werteTyp, int& min, int& max)
{
    // min and max are written only on the paths that return true.
    switch (format) {
    case 0:
        min = 0, max = 1;
        return true;
    case 1:
        if (werteTyp == 1) {
            min = 0, max = 100;
            return true;
        }
        if (werteTyp == 2) {
            min = 0, max = 255;
            return true;
        }
        return false;
    case 2:
        min = 1, max = 8;
        return true;
    default:
        return false;
    }
}

std::vector<int16_t> GetListEnumWochentag(const TTage& t)
{
    std::vector<int16_t> codes;
    // Monday to Friday are first collected as codes 1 to 5; all five together collapse into the
    // single Monday-to-Friday code.
    for (int i = 0; i < 5; ++i)
        if (t[static_cast<std::size_t>(i)])
            codes.push_back(static_cast<int16_t>(i + 1));
    const bool werktage = codes.size() == 5;
    if (werktage)
        codes = {T_DB_EnumSchaltuhr::MontagBisFreitag};
    // All seven days turn the single weekday code into the every-day code. Monday plus both
    // weekend days gives {1, weekend code}, Saturday alone gives {Saturday code}, and no box gives
    // an empty list.
    if (t[5] && t[6]) {
        if (werktage)
            codes = {T_DB_EnumSchaltuhr::Taeglich};
        else
            codes.push_back(T_DB_EnumSchaltuhr::SamstagUndSonntag);
    } else {
        if (t[5])
            codes.push_back(T_DB_EnumSchaltuhr::Samstag);
        if (t[6])
            codes.push_back(T_DB_EnumSchaltuhr::Sonntag);
    }
    return codes;
}

int GetGrpWochentage(const TTage& t)
{
    const bool alleWerktage = t[0] && t[1] && t[2] && t[3] && t[4];
    const bool keinWerktag = !t[0] && !t[1] && !t[2] && !t[3] && !t[4];
    if (alleWerktage && t[5] && t[6])
        return tgTaeglich;
    if (alleWerktage && !t[5] && !t[6])
        return tgWerktage;
    if (keinWerktag && t[5] && t[6])
        return tgWochenende;
    return tgBenutzerdefiniert;
}

int GetNumberOfUsedTimeSlots(int gruppe, const TTage& tage)
{
    // With custom days, boxes that happen to form a group still need one slot. Monday, Tuesday and
    // Saturday need three slots, and no checked box needs 0.
    if (gruppe == tgBenutzerdefiniert)
        return GetGrpWochentage(tage) != tgBenutzerdefiniert ? 1
                                                            : static_cast<int>(GetListEnumWochentag(tage).size());
    // A named group needs one slot whatever the boxes show; any other group value needs none.
    if (gruppe >= tgTaeglich && gruppe <= tgWochenende)
        return 1;
    return 0;
}

std::string FreieSpeicherplaetzeText(int limit, bool gezaehlt, int zeilen, int benoetigt)
{
    const std::string titel = LoadCatalogueText(9159) + " ";
    if (!gezaehlt)
        return titel + std::to_string(limit);
    // Limit 20, 18 rows and 3 slots needed give the title followed by "2/3".
    return titel + std::to_string(limit - zeilen) + "/" + std::to_string(benoetigt);
}

bool HinzufuegenErlaubt(int limit, int zeilen, int benoetigt, bool tagGewaehlt, bool bearbeiten)
{
    // With the same numbers, 18 + 3 exceeds 20, so adding is refused.
    return zeilen + benoetigt <= limit && tagGewaehlt && !bearbeiten;
}

std::string GetTimeString(TUhrzeit zeit)
{
    char text[32];
    // Values are zero-padded to two digits, so 7 and 5 become "07:05".
    std::snprintf(text, sizeof text, "%02d:%02d", zeit.Stunde, zeit.Minute);
    return text;
}

bool LeseUhrzeit(const std::string& text, TUhrzeit& zeit)
{
    // "h:m" or "h:m:s", one or two digits each, blanks around. Read by hand:
    // a pasted text of any length costs one pass and no recursion.
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    // Leading and trailing whitespace are cut first, so blanks inside the time still fail.
    std::size_t a = 0, e = text.size();
    while (a < e && blank(text[a]))
        ++a;
    while (e > a && blank(text[e - 1]))
        --e;
    int teile[3] = {0, 0, 0};
    int anzahl = 0;
    while (true) {
        int ziffern = 0, wert = 0;
        // Up to three digits are read, so a third digit is seen and rejected just below.
        while (a < e && ziffern < 3 && std::isdigit(static_cast<unsigned char>(text[a]))) {
            wert = wert * 10 + (text[a++] - '0');
            ++ziffern;
        }
        if (ziffern == 0 || ziffern > 2)
            return false;
        teile[anzahl++] = wert;
        if (a == e)
            break;
        // After the third part nothing more may follow: "7:30:00:00" fails at its last colon, and
        // "7:" fails because no digit follows the colon.
        if (text[a] != ':' || anzahl == 3)
            return false;
        ++a;
    }
    // A lone hour such as "7" fails; seconds are checked against 59 but are not stored.
    if (anzahl < 2 || teile[0] > 23 || teile[1] > 59 || teile[2] > 59)
        return false;
    zeit = {teile[0], teile[1]};
    return true;
}

TUhrzeit StepUhrzeit(TUhrzeit zeit, int p, int schritt, int& auswahl)
{
    if (p <= 2) {
        // The second modulo keeps a negative step in range: hour 0 stepped by -1 gives -1, then
        // 23. Any caret beyond 2, also one past 5, steps the minute.
        zeit.Stunde = ((zeit.Stunde + schritt) % 24 + 24) % 24;
        auswahl = 0;
    } else {
        zeit.Minute = ((zeit.Minute + schritt) % 60 + 60) % 60;
        auswahl = 3;
    }
    return zeit;
}

int KlemmeWert(const std::string& text, int min, int max, bool& lesbar)
{
    lesbar = false;
    std::size_t a = 0, e = text.size();
    // Only spaces are trimmed here, not tabs.
    while (a < e && text[a] == ' ')
        ++a;
    while (e > a && text[e - 1] == ' ')
        --e;
    if (a == e)
        return min;
    std::size_t ziffern = a;
    // One sign is allowed; a lone "-" or "+" gives the minimum with lesbar false.
    if (text[ziffern] == '-' || text[ziffern] == '+')
        ++ziffern;
    if (ziffern == e)
        return min;
    for (std::size_t i = ziffern; i < e; ++i)
        if (text[i] < '0' || text[i] > '9')
            return min;
    lesbar = true;
    // Digits beyond any integer are clamped like any other number too large.
    long long wert = 0;
    const bool negativ = text[a] == '-';
    // from_chars sees only the digits, and the sign is applied afterwards. An overflowing negative
    // text gives min and a positive one gives max. "-5" in [0, 255] gives 0, and "300" gives 255.
    const auto [p, ec] = std::from_chars(text.data() + ziffern, text.data() + e, wert);
    if (ec == std::errc::result_out_of_range)
        return negativ ? min : max;
    if (negativ)
        wert = -wert;
    return wert < min ? min : wert > max ? max : static_cast<int>(wert);
}

std::vector<tagSchaltuhrDaten> GetSchaltDaten(const TTage& tage, TUhrzeit zeit, int datenFormat, int wert)
{
    std::vector<tagSchaltuhrDaten> out;
    // One record per folded code, all sharing the time, format and value; no checked day gives an
    // empty vector.
    for (int16_t code : GetListEnumWochentag(tage))
        out.push_back({static_cast<uint16_t>(zeit.Stunde), static_cast<uint16_t>(zeit.Minute), code,
                       static_cast<int16_t>(datenFormat), static_cast<int16_t>(wert)});
    return out;
}

std::vector<tagSchaltDaten> GetSchaltDatenRaumtemp(const TTage& tage, TUhrzeit zeit, int betriebsmodus)
{
    std::vector<tagSchaltDaten> out;
    for (int16_t code : GetListEnumWochentag(tage))
        out.push_back({static_cast<uint16_t>(zeit.Stunde), static_cast<uint16_t>(zeit.Minute), code, 0,
                       static_cast<int16_t>(betriebsmodus)});
    return out;
}

}  // namespace schaltuhr
