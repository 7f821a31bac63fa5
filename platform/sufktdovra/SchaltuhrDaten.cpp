/*
 * Turns the switching tables of both kinds of time switch into the ';'/':' text of their records
 * and back. Both writers walk the map in slot order and leave out free slots. Both readers share
 * the template Lese, which splits the text into entries, has LeseEintrag split each entry into six
 * fields checked by LeseZahl, and lets a lambda build the slot struct from the five checked
 * fields.
 */
#include "platform/sufktdovra/SchaltuhrDaten.h"

#include <array>
#include <charconv>
#include <limits>

namespace {

// Appends ':' and then the decimal value, so the fields follow the slot number: slot 1 with 6, 30,
// 8, 0, 1 gives "1:6:30:8:0:1".
void Feld(std::string& out, long long wert)
{
    out += ':';
    out += std::to_string(wert);
}

// One field: an optional '-' and decimal digits, nothing else, within
// [min, max].
bool LeseZahl(std::string_view text, long long min, long long max, long long& wert)
{
    if (text.empty() || text[0] == '+')
        return false;
    const char* ende = text.data() + text.size();
    // from_chars skips no whitespace, and p == ende rejects anything after the digits, so " 7", "7
    // " and "7x" all fail; a value beyond long long sets an error code and fails too.
    auto [p, ec] = std::from_chars(text.data(), ende, wert);
    return ec == std::errc() && p == ende && wert >= min && wert <= max;
}

// One entry "slot:f1:f2:f3:f4:f5": the slot and five fields, the first two
// unsigned and the other three signed 16-bit.
bool LeseEintrag(std::string_view eintrag, int& slot, std::array<long long, 5>& f)
{
    std::array<std::string_view, 6> teile;
    std::size_t n = 0;
    // n counts the colons. A seventh part returns false before it is stored, so teile never
    // overflows, and n == 5 after the loop means exactly six parts; an empty entry gives one empty
    // part and fails.
    for (std::size_t pos = 0;; ++n) {
        const std::size_t doppelpunkt = eintrag.find(':', pos);
        if (n == teile.size())
            return false;
        teile[n] = eintrag.substr(pos, doppelpunkt == std::string_view::npos ? std::string_view::npos
                                                                            : doppelpunkt - pos);
        if (doppelpunkt == std::string_view::npos)
            break;
        pos = doppelpunkt + 1;
    }
    if (n != 5)
        return false;
    long long s = 0;
    if (!LeseZahl(teile[0], std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), s))
        return false;
    // Fields 0 and 1 (hour, minute) must lie in 0..65535 and fields 2 to 4 in -32768..32767, so
    // the casts that later build the slot keep every value.
    for (std::size_t i = 0; i < 5; ++i) {
        const bool ohneVorzeichen = i < 2;
        if (!LeseZahl(teile[i + 1], ohneVorzeichen ? 0 : std::numeric_limits<int16_t>::min(),
                      ohneVorzeichen ? std::numeric_limits<uint16_t>::max() : std::numeric_limits<int16_t>::max(),
                      f[i]))
            return false;
    }
    slot = static_cast<int>(s);
    return true;
}

template <class TMap, class TMache>
bool Lese(std::string_view text, TMap& tabelle, TMache mache)
{
    // The map is cleared first, so after a false answer it holds only the entries read from this
    // text.
    tabelle.clear();
    if (text.empty())
        return true;
    bool alle = true;
    std::size_t eintraege = 0;
    // pos can reach text.size() after a trailing ';', so "1:6:30:8:0:1;" yields a last empty
    // entry, which fails and makes the answer false.
    for (std::size_t pos = 0; pos <= text.size();) {
        std::size_t semikolon = text.find(';', pos);
        if (semikolon == std::string_view::npos)
            semikolon = text.size();
        const std::string_view eintrag = text.substr(pos, semikolon - pos);
        pos = semikolon + 1;
        // Every entry counts here, readable or not, and past the limit the reader stops at once.
        if (++eintraege > SchaltTabelleMaxEintraege)
            return false;
        int slot = 0;
        std::array<long long, 5> f{};
        // A repeated slot number keeps its first entry.
        if (!LeseEintrag(eintrag, slot, f) || tabelle.count(slot) != 0) {
            alle = false;
            continue;
        }
        tabelle.emplace(slot, mache(f));
    }
    return alle;
}

}  // namespace

std::string SchaltTabelleText(const TMapSchaltuhrDaten& tabelle)
{
    std::string out;
    for (const auto& [nr, s] : tabelle) {
        if (s.Wochentag == 0)
            continue;  // a free slot
        if (!out.empty())
            out += ';';
        out += std::to_string(nr);
        // Casting to long long makes std::to_string write the int16 fields with their sign, e.g.
        // -1 as "-1".
        for (long long f : {(long long)s.Stunde, (long long)s.Minute, (long long)s.Wochentag,
                            (long long)s.DatenFormat, (long long)s.Wert})
            Feld(out, f);
    }
    return out;
}

std::string SchaltTabelleText(const TMapSchaltDaten& tabelle)
{
    std::string out;
    for (const auto& [nr, s] : tabelle) {
        if (s.Wochentag == 0)
            continue;
        if (!out.empty())
            out += ';';
        out += std::to_string(nr);
        for (long long f : {(long long)s.Stunde, (long long)s.Minute, (long long)s.Wochentag, (long long)s.Reserve,
                            (long long)s.Betriebsmodus})
            Feld(out, f);
    }
    return out;
}

bool LeseSchaltTabelle(std::string_view text, TMapSchaltuhrDaten& tabelle)
{
    return Lese(text, tabelle, [](const std::array<long long, 5>& f) {
        return tagSchaltuhrDaten{static_cast<uint16_t>(f[0]), static_cast<uint16_t>(f[1]),
                                 static_cast<int16_t>(f[2]), static_cast<int16_t>(f[3]), static_cast<int16_t>(f[4])};
    });
}

bool LeseSchaltTabelle(std::string_view text, TMapSchaltDaten& tabelle)
{
    return Lese(text, tabelle, [](const std::array<long long, 5>& f) {
        return tagSchaltDaten{static_cast<uint16_t>(f[0]), static_cast<uint16_t>(f[1]), static_cast<int16_t>(f[2]),
                              static_cast<int16_t>(f[3]), static_cast<int16_t>(f[4])};
    });
}
