// The rules both time-switch editors follow, without windows: the codes and
// their texts, how seven day boxes fold into weekday codes, how many slots a
// choice needs, the label of free slots, when adding is allowed, the new
// slot records of a choice and the write-back of the rows into a slot map.
// The editors (DlgSchaltuhr.h, DlgRaumtempSchaltuhr.h) only show and ask.
#pragma once

#include "platform/sufktdovra/SchaltuhrDaten.h"

#include <array>
#include <string>
#include <vector>

namespace schaltuhr {

// The seven day boxes, Monday first.
using TTage = std::array<bool, 7>;

// The day group of the radio items: 0 "&Benutzerdefiniert", 1 "&Täglich",
// 2 "&Werktage (Mo-Fr)", 3 "Wochen&ende".
enum TTagGruppe : int { tgBenutzerdefiniert = 0, tgTaeglich = 1, tgWerktage = 2, tgWochenende = 3 };

// The day boxes a day group checks (items 1 to 3); item 0 checks none.
TTage TageDerGruppe(int gruppe);

// The day abbreviations (texts 9162, 9157, ...) of the seven days.
std::string TagKuerzel(int tag);  // tag 0 Monday .. 6 Sunday
// The day text of a weekday code: the abbreviations of its days, each
// followed by a blank; empty for 0 and codes above 10.
std::string GetDaysStringFromEnum(int code);
// The same for a set of day boxes.
std::string GetDaysString(const TTage& tage);

// The list texts of a data format (0 Schalten, 1 Wert, 2 Szenenabruf), a
// value type (1 "0..100 %", 2 "0..255") and an operating mode (1 to 4);
// empty for any other value.
std::string GetDatenFormatStringFromEnum(int format);
std::string GetWerteTypStringFromEnum(int werteTyp);
std::string GetBetriebsmodusStringFromEnum(int modus);
// The format column of a row: the format text, for format 1 followed by
// " (", the value type's text and ")".
std::string FormatSpalte(int format, int werteTyp);
// The caption of the value group for a data format and value type; `bisher`
// for a format that sets none.
std::string WertGruppeTitel(int format, int werteTyp, const std::string& bisher);
// The value range of a data format and value type; false (range unchanged)
// for a format or value type that has none.
bool WerteBereich(int format, int werteTyp, int& min, int& max);

// Folds the checked days into weekday codes (8 Monday to Friday, 9 the
// weekend, 10 every day).
std::vector<int16_t> GetListEnumWochentag(const TTage& tage);
// 1 all seven days, 2 exactly Monday to Friday, 3 exactly the weekend, else 0.
int GetGrpWochentage(const TTage& tage);
// The slots adding the choice makes: with day group 0, 1 when the boxes
// form a group and otherwise the folded codes; with groups 1 to 3, 1.
int GetNumberOfUsedTimeSlots(int gruppe, const TTage& tage);

// The label of free slots: text 9159, a blank, then the limit before the
// first count, afterwards the free count (limit less the rows, negative when
// a stored table held more) "/" the slots needed.
std::string FreieSpeicherplaetzeText(int limit, bool gezaehlt, int zeilen, int benoetigt);
// Adding is allowed while the rows plus the slots needed stay within the
// limit, a day is checked and no row is edited.
bool HinzufuegenErlaubt(int limit, int zeilen, int benoetigt, bool tagGewaehlt, bool bearbeiten);

// The time of a switching slot; the editors show it "hh:mm", 24-hour.
struct TUhrzeit {
    int Stunde = 7;
    int Minute = 0;
    bool operator==(const TUhrzeit&) const = default;
};
std::string GetTimeString(TUhrzeit zeit);
// Reads "h:mm", "hh:mm" or "hh:mm:ss" (blanks around it allowed, seconds
// dropped); false for anything else or a time outside the day.
bool LeseUhrzeit(const std::string& text, TUhrzeit& zeit);
// Up (+1) or Down (-1) at caret p of the time text: p 0 to 2 steps the
// hour, 3 to 5 the minute, each wrapping within itself without carrying.
// `auswahl` gets the changed part (0 the hour, 3 the minute).
TUhrzeit StepUhrzeit(TUhrzeit zeit, int p, int schritt, int& auswahl);

// The value field's text as a value within [min, max]: a number beyond the
// range (also beyond 16 bits) gives the nearest end; `lesbar` false for an
// empty or non-numeric text, which gives the minimum.
int KlemmeWert(const std::string& text, int min, int max, bool& lesbar);

// The new slot records of a choice, one per folded code.
std::vector<tagSchaltuhrDaten> GetSchaltDaten(const TTage& tage, TUhrzeit zeit, int datenFormat, int wert);
std::vector<tagSchaltDaten> GetSchaltDatenRaumtemp(const TTage& tage, TUhrzeit zeit, int betriebsmodus);

// A row's record as it is written back: a room-temperature slot gets 0 in
// Reserve, a time switch's slot stays as it is.
inline tagSchaltuhrDaten Zurueckgeschrieben(tagSchaltuhrDaten s) { return s; }
inline tagSchaltDaten Zurueckgeschrieben(tagSchaltDaten s)
{
    s.Reserve = 0;
    return s;
}

// Writes the rows, in their display order, into the map: the map becomes
// the keys 1 to `limit`, row j the slot j + 1, the rest all zero. Rows
// beyond the limit are dropped: callers refuse first (ZuVieleZeilen).
// False without a map.
template <class TMap>
bool UpdateMapSchaltDaten(TMap* map, const std::vector<typename TMap::mapped_type>& zeilen, int limit)
{
    if (map == nullptr)
        return false;
    map->clear();
    for (int k = 1; k <= limit; ++k)
        (*map)[k] = {};
    for (std::size_t j = 0; j < zeilen.size() && static_cast<int>(j) < limit; ++j)
        (*map)[static_cast<int>(j) + 1] = Zurueckgeschrieben(zeilen[j]);
    return true;
}

// The slots in use of a map, in key order, as the editors list them.
template <class TMap>
std::vector<std::pair<int, typename TMap::mapped_type>> BelegteSlots(const TMap& map)
{
    std::vector<std::pair<int, typename TMap::mapped_type>> out;
    for (const auto& [k, s] : map)
        if (s.Wochentag != 0)
            out.emplace_back(k, s);
    return out;
}

}  // namespace schaltuhr
