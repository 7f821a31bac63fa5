// Group addresses as values and as text: the one place that splits and
// combines an address, writes it in the view of the project and reads what
// the user typed. Every caller (the device instance, the tree, the link,
// check, change and selection dialogs) goes through these functions, so a
// text reads the same everywhere.
//
// A group address is an unsigned 16-bit number. Main group: bits 15 to 11
// (0 to 31); three levels: middle group bits 10 to 8 (0 to 7), sub group bits
// 7 to 0 (0 to 255); two levels: sub group bits 10 to 0 (0 to 2047); the free
// view writes the plain number. These limits are those of the bus telegram.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace grpadr {

// The group-address view of a project (TDM::GroupAddressView).
enum TGaView : std::uint8_t { gavZweistufig = 0, gavDreistufig = 1, gavFrei = 2 };

// The parts of an address. Two-level addresses keep their 11-bit sub group
// split as middle = sub >> 8 and sub = sub & 255, so that the parts always
// combine by the three-level rule.
struct TGrpAdrTeile {
    short Main = 0;
    short Middle = 0;
    unsigned short Sub = 0;
    bool operator==(const TGrpAdrTeile&) const = default;
};

// Splitting and combining (GetMainMiddleAndSubGroupAddr, GetCompleteGroupAddress).
TGrpAdrTeile GetMainMiddleAndSubGroupAddr(unsigned short value, bool threeLevels);
unsigned short GetCompleteGroupAddress(int main, int middle, bool threeLevels, int sub);
// The value of parts as the parses store them (always the three-level rule).
unsigned short ValueOf(const TGrpAdrTeile& parts);

// Writing: "3/1/17" (three levels), "3/273" (two levels) or "40000" (free).
// The dialogs' formatters write nothing for the value 0 outside the free
// view (zeroEmpty); the device instance writes it like any other value.
std::string GrpAddrString(unsigned short value, bool freeView, bool threeLevels, bool zeroEmpty);

// Reading, without any message.
enum class TParse { Leer, Ungueltig, Ok };
// The level parse: parts separated by any of "/ .,-", each plain decimal
// digits within its limits. deviceForm: the device instance's rule that a
// first ',' at the very end is dropped.
TParse ParseLevelText(const std::string& text, bool threeLevels, bool deviceForm, TGrpAdrTeile& out);
// The free-view parse: the whole text, not trimmed, plain decimal digits of
// 0 to 65535; a sign, a hexadecimal prefix or a larger number is invalid
// (no wrap to 16 bits).
TParse ParseFreeText(const std::string& text, unsigned short& value);

// The boxes of a failed parse.
void ShowInvalidGrpAddrBox();  // 9241 "Es wurde eine ungültige Gruppenadresse eingegeben!", caption 9048
void ShowNoGrpRangeBox();      // 25016, caption 25017

// How a dialog reads an address (StringToGrpAddr of the link, change and
// selection dialogs).
struct TParseRegeln {
    bool FreeView = false;
    bool ThreeLevels = true;
    bool AllZeroInvalid = false;  // the change dialog refuses 0/0/0
    // Free view: whether an imported group range holds the address; unset
    // means no range is asked for.
    std::function<bool(unsigned short)> InRange;
};
// Empty or blank text: false without a message. Invalid text: box 9241 and
// false. A free-view address outside every range: box 25016 and false.
bool StringToGrpAddr(const std::string& text, const TParseRegeln& regeln, TGrpAdrTeile& out);

// The device instance's forms: the decimal text of the address, or the text
// unchanged (after box 9241 when it is not an address).
std::string StringToGrpAddrNr(const std::string& text, bool threeLevels);
// Items separated by ';' (blanks separate items too), each read as above and
// joined with ';' in their order.
std::string StringListToGrpAddrNr(const std::string& list, bool threeLevels);

// The search text of the address tree from what the user typed, written with
// the given separator; never fails.
std::string StringToSearchGrpAddr(const std::string& text, const std::string& separator, bool freeView,
                                  bool threeLevels);

// The proposal of a new address from the addresses in use: 1 when none is in
// use, else the highest plus 1. After 32767 (the top of the range ETS2 hands
// out by default) it is the smallest free value of 1 to 4095, after 65535 the
// smallest free value from 1 up; it never wraps to 0. Empty when nothing is
// free.
std::optional<unsigned short> ProposeGrpAddr(const std::vector<unsigned short>& used);

}  // namespace grpadr
