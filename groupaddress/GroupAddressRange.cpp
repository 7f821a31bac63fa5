#include "groupaddress/GroupAddressRange.h"

#include "groupaddress/GrpAdrText.h"

#include <cstdint>

namespace {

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
    SetPosId(start);
}

std::string TGroupAddressRange::GetName(bool decorated) const
{
    const int p = GetPosId();
    if (!decorated || p < 0)
        return Name;
    std::uint8_t view = grpadr::gavDreistufig;
    tagRecDatenTransport request;
    request.Id = Handle;
    request.Art = 22;
    request.Sender = const_cast<TGroupAddressRange*>(this);
    request.Objekt = &view;
    if (SendeDatenTransport(request) && view == grpadr::gavFrei)
        return "[" + std::to_string(RangeStart) + "..." + std::to_string(RangeEnd) + "] " + Name;
    return "[" + std::to_string(p) + "] " + Name;
}
