/*
 * Converts group addresses between the 16-bit value, its parts and the text a user types.
 * Splitting and combining place the main group at bit 11 and the middle group at bit 8; the parses
 * trim blanks, split at the last separators and check each part's decimal digits against its
 * limit, and the dialog wrappers add the error boxes. The device-instance forms turn each typed
 * address into the decimal text of its value, also item by item in a list. The proposal of a new
 * address takes the highest value in use plus one and searches for a free value only after the two
 * top values.
 */
#include "groupaddress/GrpAdrText.h"

#include "app/TextCatalogue.h"
#include "platform/ui/Modal.h"

#include <algorithm>
#include <bitset>
#include <memory>

namespace grpadr {

namespace {

// The separators the user may type between the parts, in any mix.
constexpr const char* kSeparators = "/ .,-";

// Only the blank character is trimmed; tabs or other white space stay and make the text invalid
// later.
std::string TrimBlanks(const std::string& s)
{
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

// Plain decimal digits of at most `limit`; anything else (empty, a sign, a
// prefix, a larger number) answers nothing.
std::optional<unsigned> Digits(const std::string& s, unsigned limit)
{
    if (s.empty())
        return std::nullopt;
    unsigned long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // The limit is checked after each digit, so v stays below limit*10+10 and cannot overflow;
        // leading zeros are allowed, "0017" reads as 17.
        v = v * 10 + static_cast<unsigned>(c - '0');
        if (v > limit)
            return std::nullopt;
    }
    return static_cast<unsigned>(v);
}

// The text in front of the last separator and the text behind it; no
// separator: nothing.
bool SplitAtLast(const std::string& s, std::string& front, std::string& back)
{
    // The last separator counts: "1/2/3" gives front "1/2" and back "3"; a trailing separator
    // leaves an empty back, which Digits refuses.
    const auto p = s.find_last_of(kSeparators);
    if (p == std::string::npos)
        return false;
    front = s.substr(0, p);
    back = s.substr(p + 1);
    return true;
}

}  // namespace

TGrpAdrTeile GetMainMiddleAndSubGroupAddr(unsigned short value, bool threeLevels)
{
    TGrpAdrTeile t;
    // Example: value 6417 (0x1911) gives main 3; three levels middle 1 and sub 17 (3/1/17), two
    // levels sub 273 (3/273).
    t.Main = static_cast<short>((value >> 11) & 31);
    if (threeLevels) {
        t.Middle = static_cast<short>((value >> 8) & 7);
        t.Sub = static_cast<unsigned short>(value & 255);
    } else {
        t.Middle = 0;
        t.Sub = static_cast<unsigned short>(value & 2047);
    }
    return t;
}

unsigned short GetCompleteGroupAddress(int main, int middle, bool threeLevels, int sub)
{
    // No part is checked: parts beyond their limits carry into higher bits and the result is cut
    // to 16 bits.
    if (threeLevels)
        return static_cast<unsigned short>(main * 2048 + middle * 256 + sub);
    return static_cast<unsigned short>(main * 2048 + sub);
}

// Two-level parts are stored as middle = sub >> 8, so the three-level rule rebuilds them: 3/273
// stored as 3, 1, 17 gives 6417 again.
unsigned short ValueOf(const TGrpAdrTeile& p) { return GetCompleteGroupAddress(p.Main, p.Middle, true, p.Sub); }

std::string GrpAddrString(unsigned short value, bool freeView, bool threeLevels, bool zeroEmpty)
{
    if (freeView)
        return std::to_string(value);
    // zeroEmpty acts only outside the free view; the free view writes "0".
    if (value == 0 && zeroEmpty)
        return {};
    const unsigned main = (value >> 11) & 31;
    if (threeLevels)
        return std::to_string(main) + "/" + std::to_string((value >> 8) & 7) + "/" + std::to_string(value & 255);
    return std::to_string(main) + "/" + std::to_string(value & 2047);
}

TParse ParseLevelText(const std::string& text, bool threeLevels, bool deviceForm, TGrpAdrTeile& out)
{
    std::string t = TrimBlanks(text);
    if (t.empty())
        return TParse::Leer;
    if (deviceForm) {
        // "1/2/3," as typed into a list: the comma ends the item.
        if (const auto c = t.find(','); c != std::string::npos && c + 1 == t.size())
            t.pop_back();
    }
    // The middle starts as "0" so the two-level path passes its Digits check with limit 7.
    std::string rest, sub, main, middle = "0";
    if (!SplitAtLast(t, rest, sub))
        return TParse::Ungueltig;
    if (threeLevels) {
        // Three levels need two separators: "1/2" is invalid there, while two levels read it as
        // main 1, sub 2.
        if (!SplitAtLast(rest, main, middle))
            return TParse::Ungueltig;
    } else {
        main = rest;
    }
    const auto m = Digits(main, 31);
    const auto mi = Digits(middle, 7);
    const auto s = Digits(sub, threeLevels ? 255 : 2047);
    if (!m || !mi || !s)
        return TParse::Ungueltig;
    out.Main = static_cast<short>(*m);
    if (threeLevels) {
        out.Middle = static_cast<short>(*mi);
        out.Sub = static_cast<unsigned short>(*s);
    } else {
        // Two-level sub 273 is stored as Middle 1 and Sub 17, the shape ValueOf expects.
        out.Middle = static_cast<short>(*s >> 8);
        out.Sub = static_cast<unsigned short>(*s & 255);
    }
    return TParse::Ok;
}

TParse ParseFreeText(const std::string& text, unsigned short& value)
{
    if (TrimBlanks(text).empty())
        return TParse::Leer;
    // The text is checked untrimmed: a blank-only text is Leer, but " 17" reaches Digits with its
    // blank and is Ungueltig.
    const auto v = Digits(text, 65535);
    if (!v)
        return TParse::Ungueltig;
    value = static_cast<unsigned short>(*v);
    return TParse::Ok;
}

void ShowInvalidGrpAddrBox()
{
    ui::MessageBox(LoadCatalogueText(9241), LoadCatalogueText(9048), ui::MB_OK | ui::MB_ICONERROR);
}

void ShowNoGrpRangeBox()
{
    ui::MessageBox(LoadCatalogueText(25016), LoadCatalogueText(25017), ui::MB_OK | ui::MB_ICONERROR);
}

bool StringToGrpAddr(const std::string& text, const TParseRegeln& regeln, TGrpAdrTeile& out)
{
    if (regeln.FreeView) {
        unsigned short value = 0;
        switch (ParseFreeText(text, value)) {
        case TParse::Leer:
            return false;
        case TParse::Ungueltig:
            // Text that is no number at all is passed over quietly, as the
            // level dialogs do with empty input; a number out of the 16-bit
            // range is reported, so that it is not taken as another address.
            if (text.find_first_not_of("0123456789") == std::string::npos)
                ShowInvalidGrpAddrBox();
            return false;
        case TParse::Ok:
            break;
        }
        if (regeln.InRange && !regeln.InRange(value)) {
            ShowNoGrpRangeBox();
            return false;
        }
        // The free value is kept split by the three-level rule, which ValueOf turns back into the
        // same number.
        out = GetMainMiddleAndSubGroupAddr(value, true);
        return true;
    }
    TGrpAdrTeile parts;
    switch (ParseLevelText(text, regeln.ThreeLevels, false, parts)) {
    case TParse::Leer:
        return false;
    case TParse::Ungueltig:
        ShowInvalidGrpAddrBox();
        return false;
    case TParse::Ok:
        break;
    }
    // All-zero parts compare equal to a default TGrpAdrTeile, so only 0/0/0 (or 0/0 in two levels)
    // is refused here.
    if (regeln.AllZeroInvalid && parts == TGrpAdrTeile{}) {
        ShowInvalidGrpAddrBox();
        return false;
    }
    out = parts;
    return true;
}

std::string StringToGrpAddrNr(const std::string& text, bool threeLevels)
{
    TGrpAdrTeile parts;
    switch (ParseLevelText(text, threeLevels, true, parts)) {
    case TParse::Leer:
        // Blank text comes back unchanged without a box; an invalid text comes back unchanged
        // after the box.
        return text;
    case TParse::Ungueltig:
        ShowInvalidGrpAddrBox();
        return text;
    case TParse::Ok:
        break;
    }
    return std::to_string(ValueOf(parts));
}

std::string StringListToGrpAddrNr(const std::string& list, bool threeLevels)
{
    // Items end at ';' (a ';' at the very end adds an empty item); blanks
    // separate items too, and a run of blanks is one separator.
    std::vector<std::string> items;
    std::string::size_type start = 0;
    while (true) {
        const auto end = list.find(';', start);
        // Example: "1/2/3; 4/5/6 7/0/1;" gives four items, 1/2/3, 4/5/6, 7/0/1 and an empty last
        // one, written as "2563;9478;14337;".
        const std::string piece = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        bool any = false;
        std::string::size_type p = 0;
        while (p < piece.size()) {
            const auto b = piece.find_first_not_of(' ', p);
            if (b == std::string::npos)
                break;
            const auto e = piece.find(' ', b);
            items.push_back(piece.substr(b, e == std::string::npos ? std::string::npos : e - b));
            any = true;
            p = e == std::string::npos ? piece.size() : e;
        }
        // A piece of blanks alone still adds one empty item, so the number of ';' in the result
        // matches the input.
        if (!any)
            items.emplace_back();
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    std::string result;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i)
            result += ';';
        result += StringToGrpAddrNr(items[i], threeLevels);
    }
    return result;
}

std::string StringToSearchGrpAddr(const std::string& text, const std::string& separator, bool freeView,
                                  bool threeLevels)
{
    if (freeView)
        return text;
    const std::string t = TrimBlanks(text);
    if (t.empty())
        return {};
    std::string rest, sub;
    // Without any separator the whole text is the sub group: "5" with separator "/" gives "/5" in
    // two levels and "//5" in three.
    if (!SplitAtLast(t, rest, sub)) {
        rest.clear();
        sub = t;
    }
    if (!threeLevels)
        return rest + separator + sub;
    std::string main, middle;
    if (!SplitAtLast(rest, main, middle)) {
        main = rest;
        middle.clear();
    }
    std::string r;
    // With one separator in three levels the front is taken as main group: "1/5" gives "1//5".
    if (!main.empty())
        r = main + separator;
    return r + middle + separator + sub;
}

std::optional<unsigned short> ProposeGrpAddr(const std::vector<unsigned short>& used)
{
    if (used.empty())
        return 1;
    const unsigned short highest = *std::max_element(used.begin(), used.end());
    unsigned limit = 0;
    // Only a highest value of exactly 0x7FFF or 0xFFFF starts a search; any other highest value
    // gives one more, e.g. {5, 9} gives 10.
    if (highest == 0x7FFF)
        limit = 4095;
    else if (highest == 0xFFFF)
        limit = 0xFFFF;
    else
        return static_cast<unsigned short>(highest + 1);
    // The 65,536-bit set is made on the heap; value 0 is never proposed as the search starts at 1.
    auto inUse = std::make_unique<std::bitset<65536>>();
    for (unsigned short v : used)
        inUse->set(v);
    for (unsigned v = 1; v <= limit; ++v)
        if (!inUse->test(v))
            return static_cast<unsigned short>(v);
    // Every value from 1 to the limit is in use.
    return std::nullopt;
}

}  // namespace grpadr
