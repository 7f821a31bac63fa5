// The device instance's group addresses as text: the view of the project
// applied to the shared text forms.
#include "devicedata/DevInst.h"

#include "app/DaMo.h"
#include "groupaddress/GrpAdrText.h"
#include "platform/logfkt/LogFkt.h"
#include "platform/marvoetsh/GrpAdr.h"

#include <vector>

namespace {

// True only when the application model exists and its view is gavFrei. Without DM the non-free
// form is used.
bool FreeView() { return DM && DM->GroupAddressView == grpadr::gavFrei; }
// Without DM three levels are assumed. GetNextHighestAndFreeGrpAddr falls back to the same value.
bool ThreeLevels() { return !DM || DM->GroupAddressLevels == 3; }

}  // namespace

void TDeviceInstanz::GetGroupAddressString(unsigned short address, bool threeLevels, std::string& out) const
{
    // The caller chooses the levels, the project view decides the free form, and the last flag is
    // always false here.
    out = grpadr::GrpAddrString(address, FreeView(), threeLevels, false);
}

std::string TDeviceInstanz::StringToGrpAddrNr(const std::string& text) const
{
    // Parsing takes the level count from the project, not from the caller, so the caller's
    // threeLevels choice does not apply here.
    return grpadr::StringToGrpAddrNr(text, ThreeLevels());
}

std::string TDeviceInstanz::StringListToGrpAddrNr(const std::string& list) const
{
    return grpadr::StringListToGrpAddrNr(list, ThreeLevels());
}

// Sets levels even when no address can be proposed; out is then returned empty.
std::string& TDeviceInstanz::GetNextHighestAndFreeGrpAddr(int& levels, std::string& out)
{
    logfkt::LogFktStart("TDeviceInstanz::GetNextHighestAndFreeGrpAddr", 1024, 0, __FILE__, __LINE__);
    // Loads the group addresses before GrpAdrSubMap is read, so the used list reflects them.
    LoadGrpAdr();
    levels = DM ? DM->GroupAddressLevels : 3;
    std::vector<unsigned short> used;
    // The map size is only an upper bound: null entries and entries of other types are skipped.
    used.reserve(GrpAdrSubMap.size());
    for (const auto& [id, object] : GrpAdrSubMap)
        if (object && object->GetDatentyp() == dtMarvoGrpAdrSub)
            used.push_back(object->GetKomplettGrpAdr(static_cast<int>(object->GetEtsId())));
    out.clear();
    // Without a proposal out stays cleared. Otherwise the number is formatted with three levels
    // only when levels is 3.
    if (const auto proposal = grpadr::ProposeGrpAddr(used))
        GetGroupAddressString(*proposal, levels == 3, out);
    return out;
}
