/*
 * Gives German texts for locale ids and for dates. A fixed table maps locale ids to their language
 * names, and a formatter writes a broken-down time as day, German month name, four-digit year and
 * 24-hour time. A file's modification time is read through stat, converted to local time and
 * passed through that same formatter.
 */
#include "platform/win/Locale.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include <sys/stat.h>
#include <time.h>

namespace win {

namespace {

// The locales whose device texts a display can carry; the names are those
// the platform shows in a German user interface.
const std::map<int, std::string>& Names()
{
    // Built on the first call as a function-local static, so every later call shares the one const
    // map; an id absent from it yields an empty name.
    static const std::map<int, std::string> names = {
        {1031, "Deutsch (Deutschland)"},
        {2055, "Deutsch (Schweiz)"},
        {3079, "Deutsch (Österreich)"},
        {1033, "Englisch (Vereinigte Staaten)"},
        {2057, "Englisch (Vereinigtes Königreich)"},
        {1036, "Französisch (Frankreich)"},
        {1040, "Italienisch (Italien)"},
        {1043, "Niederländisch (Niederlande)"},
        // Further locales of Europe, those of the other code pages (1250,
        // 1251, 1253, 1254, 1257) among them, whose character sets a
        // product profile may name.
        {4103, "Deutsch (Luxemburg)"},
        {5127, "Deutsch (Liechtenstein)"},
        {2060, "Französisch (Belgien)"},
        {4108, "Französisch (Schweiz)"},
        {2064, "Italienisch (Schweiz)"},
        {2067, "Niederländisch (Belgien)"},
        {3082, "Spanisch (Spanien, internationale Sortierung)"},
        {1034, "Spanisch (Spanien, traditionelle Sortierung)"},
        {2070, "Portugiesisch (Portugal)"},
        {1046, "Portugiesisch (Brasilien)"},
        {1030, "Dänisch (Dänemark)"},
        {1053, "Schwedisch (Schweden)"},
        {1044, "Norwegisch, Bokmål (Norwegen)"},
        {1035, "Finnisch (Finnland)"},
        {1045, "Polnisch (Polen)"},
        {1029, "Tschechisch (Tschechische Republik)"},
        {1051, "Slowakisch (Slowakei)"},
        {1038, "Ungarisch (Ungarn)"},
        {1060, "Slowenisch (Slowenien)"},
        {1050, "Kroatisch (Kroatien)"},
        {1048, "Rumänisch (Rumänien)"},
        {1049, "Russisch (Russland)"},
        {1058, "Ukrainisch (Ukraine)"},
        {1026, "Bulgarisch (Bulgarien)"},
        {1032, "Griechisch (Griechenland)"},
        {1055, "Türkisch (Türkei)"},
        {1061, "Estnisch (Estland)"},
        {1062, "Lettisch (Lettland)"},
        {1063, "Litauisch (Litauen)"},
    };
    return names;
}

constexpr int kSystemDefaultLcid = 1031;

}  // namespace

std::string GetLocaleLanguageName(int lcid)
{
    // 0 is replaced before the lookup, so GetLocaleLanguageName(0) and GetLocaleLanguageName(1031)
    // return the same name.
    if (lcid == 0)
        lcid = kSystemDefaultLcid;
    const auto it = Names().find(lcid);
    // An unknown id gives an empty string, not an error or an exception.
    return it == Names().end() ? std::string() : it->second;
}

std::string LongDateTimeText(const std::tm& time)
{
    static const char* const kMonths[] = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                                          "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
    char buf[80];
    // tm_mon is clamped into 0..11 so that a month out of range cannot index past the table:
    // tm_mon 12 prints "Dezember" and -1 prints "Januar". %04d pads a year below 1000 to four
    // digits, and snprintf cuts any text longer than the 80-byte buffer.
    std::snprintf(buf, sizeof buf, "%d. %s %04d, %02d:%02d", time.tm_mday, kMonths[std::clamp(time.tm_mon, 0, 11)],
                  time.tm_year + 1900, time.tm_hour, time.tm_min);
    return buf;
}

std::string FileTimeText(const std::string& file)
{
    struct stat st {};
    // A failed stat, whether for a missing file or for a lack of permission, returns empty text.
    if (::stat(file.c_str(), &st) != 0)
        return {};
    const std::time_t t = st.st_mtime;
    std::tm tm{};
    // localtime_r converts in the process's time zone and fills the caller's tm, so concurrent
    // calls do not share one static result.
    localtime_r(&t, &tm);
    return LongDateTimeText(tm);
}

}  // namespace win
