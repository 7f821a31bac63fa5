#include "platform/win/Locale.h"

#include <map>

namespace win {

namespace {

// The locales whose device texts a display can carry; the names are those
// the platform shows in a German user interface.
const std::map<int, std::string>& Names()
{
    static const std::map<int, std::string> names = {
        {1031, "Deutsch (Deutschland)"},
        {2055, "Deutsch (Schweiz)"},
        {3079, "Deutsch (Österreich)"},
        {1033, "Englisch (Vereinigte Staaten)"},
        {2057, "Englisch (Vereinigtes Königreich)"},
        {1036, "Französisch (Frankreich)"},
        {1040, "Italienisch (Italien)"},
        {1043, "Niederländisch (Niederlande)"},
    };
    return names;
}

constexpr int kSystemDefaultLcid = 1031;

}  // namespace

std::string GetLocaleLanguageName(int lcid)
{
    if (lcid == 0)
        lcid = kSystemDefaultLcid;
    const auto it = Names().find(lcid);
    return it == Names().end() ? std::string() : it->second;
}

}  // namespace win
