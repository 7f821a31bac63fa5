// The device instance: the sub group of an imported group address.
#include "devicedata/DevInst.h"

#include "app/DaMo.h"
#include "app/TextCatalogue.h"
#include "platform/marvoetsh/GrpAdr.h"

bool TDeviceInstanz::KonvertEtsGAId(long& subGroupId, unsigned short address, int objectType, std::string& message)
{
    const bool threeLevels = !DM || DM->GroupAddressLevels == 3;
    for (const auto& [id, object] : GrpAdrSubMap) {
        auto* sub = dynamic_cast<TMarvoGrpAdrSub*>(object);
        if (!sub || sub->GetKomplettGrpAdr(0) != address)
            continue;
        subGroupId = sub->GetEtsId();
        const int typ = sub->GetSubAdrTyp();
        if (typ == -1 || objectType == typ + 1)
            return true;
        std::string text;
        GetGroupAddressString(address, threeLevels, text);
        message = LoadCatalogueText(9138) + "\n" + text + "\n" + LoadCatalogueText(9248);
        return false;
    }
    // Not found: the address as the project writes it in three levels (the
    // plain number in the free view).
    std::string text;
    GetGroupAddressString(address, true, text);
    message = LoadCatalogueText(9140) + "\n" + LoadCatalogueText(9326) + ": " + text;
    return false;
}
