// Fuzz target of the group-address text forms: any typed text in any view.
// A text that parses must name an address within the limits, write back to a
// text that parses to the same parts, and the search text and the proposal
// must end without fault.
#include "groupaddress/GrpAdrText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses levels and the separator of the search text.
    const bool three = (data[0] & 1) != 0;
    const std::string sep(1, "/ .,-"[(data[0] >> 1) % 5]);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    for (bool deviceForm : {false, true}) {
        grpadr::TGrpAdrTeile parts;
        if (grpadr::ParseLevelText(text, three, deviceForm, parts) != grpadr::TParse::Ok)
            continue;
        if (parts.Main < 0 || parts.Main > 31 || parts.Middle < 0 || parts.Middle > 7 || parts.Sub > 255)
            std::abort();
        const unsigned short value = grpadr::ValueOf(parts);
        grpadr::TGrpAdrTeile again;
        const std::string written = grpadr::GrpAddrString(value, false, three, false);
        if (grpadr::ParseLevelText(written, three, false, again) != grpadr::TParse::Ok || !(again == parts))
            std::abort();
    }

    unsigned short value = 0;
    if (grpadr::ParseFreeText(text, value) == grpadr::TParse::Ok) {
        // Only plain digits of at most 65535 are a free-view address.
        if (text.find_first_not_of("0123456789") != std::string::npos || std::stoul(text) != value)
            std::abort();
        unsigned short again = 1;
        if (grpadr::ParseFreeText(std::to_string(value), again) != grpadr::TParse::Ok || again != value)
            std::abort();
    }

    (void)grpadr::StringToSearchGrpAddr(text, sep, false, three);

    std::vector<unsigned short> used;
    for (std::size_t i = 1; i + 1 < size; i += 2)
        used.push_back(static_cast<unsigned short>(data[i] << 8 | data[i + 1]));
    if (const auto p = grpadr::ProposeGrpAddr(used)) {
        if (*p == 0)
            std::abort();
        for (unsigned short u : used)
            if (u == *p)
                std::abort();
    }
    return 0;
}
