/*
 * Builds the tree object of one group range and its tree text. The base data carry the range's
 * first address as both the plain and the complete group address, so the inherited address getters
 * report the start. The text is the name behind a bracketed head: the position, or in the free
 * view the first and last address. GetName asks the main window for the view once per call;
 * TreeText takes the view from the caller.
 */
#include "groupaddress/GroupAddressRange.h"

#include "groupaddress/GrpAdrText.h"

#include <charconv>
#include <cstdint>

namespace {

// Name and first address go into the base object's data twice: as the plain and the complete
// address, so both readings of the base class give the range start.
TGrpAdrDaten RangeDaten(const std::string& name, unsigned short start)
{
    TGrpAdrDaten d;
    d.Name = name;
    d.GrpAddr = start;
    d.KomplettGrpAdr = start;
    return d;
}

}  // namespace

TGroupAddressRange::TGroupAddressRange(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name,
                                       unsigned short start, unsigned short end)
    : TMarvoGrpAdrBasis(mainWindow, systemHandle, parentHandle, name, 1, RangeDaten(name, start)),
      GrpAddr(start),
      RangeStart(start),
      RangeEnd(end)
{
    // The position starts as the first address; while the position is negative, GetName and
    // TreeText give the bare name.
    SetPosId(start);
}

std::string TGroupAddressRange::GetName(bool decorated) const
{
    if (!decorated || GetPosId() < 0)
        return Name;
    // Starts as three-level and is overwritten only if the main window answers request 22 through
    // Objekt, so the free form is used only when the request succeeds and the view comes back
    // free.
    std::uint8_t view = grpadr::gavDreistufig;
    tagRecDatenTransport request;
    request.Id = Handle;
    request.Art = 22;
    request.Sender = const_cast<TGroupAddressRange*>(this);
    request.Objekt = &view;
    return TreeText(SendeDatenTransport(request) && view == grpadr::gavFrei);
}

std::string TGroupAddressRange::TreeText(bool freeView) const
{
    const int p = GetPosId();
    if (p < 0)
        return Name;
    // Put together in place: a tree text is made for every range.
    char head[40];
    char* end = head;
    *end++ = '[';
    // Example: range 2048 to 4095 in the free view gives the head "[2048...4095] ", otherwise
    // position 2048 gives "[2048] "; the longest free head, 1+5+3+5+2 = 16 characters, fits the 40
    // of the buffer.
    if (freeView) {
        end = std::to_chars(end, head + sizeof head, RangeStart).ptr;
        for (const char c : {'.', '.', '.'})
            *end++ = c;
        end = std::to_chars(end, head + sizeof head, RangeEnd).ptr;
    } else {
        end = std::to_chars(end, head + sizeof head, p).ptr;
    }
    *end++ = ']';
    *end++ = ' ';
    std::string text;
    text.reserve(static_cast<std::size_t>(end - head) + Name.size());
    text.append(head, end);
    text += Name;
    return text;
}
