// The device instance: linking a communication object to a group address
// (sub group) of the project, in the project and in the object.
#include "devicedata/DevInst.h"

#include "app/Guards.h"
#include "app/TextCatalogue.h"
#include "platform/basicf/MessageCodes.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/ets2ext/Ets2Ext.h"
#include "platform/marvoetsh/GrpAdr.h"
#include "platform/marvoetsh/ObjektBasis.h"
#include "platform/ui/Modal.h"

namespace {

// Caption shared by the three boxes for a missing object, a missing group and a wrong pointer
// type.
const char* const kLinkCaption = "Error: TDeviceInstanz::LinkToSubGroup";

}  // namespace

// Runs its checks in order and returns false at the first that fails. Only after all of them pass
// are the project link (when asked), the object's link and its record changed.
bool TDeviceInstanz::LinkToSubGroup(int subGroupId, int handle, bool linkInEts)
{
    TDataBasis* object = FindHandle(handle);
    if (!object) {
        ui::MessageBox("Object not found.\nAbort function", kLinkCaption, ui::MB_OK);
        return false;
    }
    void* group = nullptr;
    // Fails both when the lookup reports failure and when it succeeds with a null pointer.
    if (!GetGrpAdrDataPointer(subGroupId, group) || !group) {
        ui::MessageBox("Group Address not found.\nAbort function", kLinkCaption, ui::MB_OK);
        return false;
    }
    auto* ets = dynamic_cast<TEtsObjekt*>(object);
    // The raw pointer is read as a group address base, then narrowed. A group that is no sub group
    // ends in the "Invalid DataPointer" box.
    auto* sub = dynamic_cast<TMarvoGrpAdrSub*>(static_cast<TMarvoGrpAdrBasis*>(group));
    if (!ets || !sub) {
        ui::MessageBox("Invalid DataPointer", kLinkCaption, ui::MB_OK);
        return false;
    }
    // No box here for a failed connection-count check; the call itself decides what the user sees.
    if (!ets->CheckAnzahlVerbindungen())
        return false;
    // A second link to the same sub group (by its ETS id) is refused with a warning.
    if (ets->ExistSubGroupId(sub->GetEtsId())) {
        ui::MessageBox(LoadCatalogueText(9069), LoadCatalogueText(9070), ui::MB_OK | ui::MB_ICONWARNING);
        return false;
    }
    // The hourglass stays until the method returns, on every path.
    TCursorHourGlass hourGlass;
    if (!DeviceRessourceCheckVerbindungen(subGroupId, true))
        return false;
    if (linkInEts) {
        TEts2Cdi* cdi = EtsCdi();
        // Without a project interface the answer counts as -1, so it takes the same box as a
        // refusal with -1.
        const int answer = cdi ? cdi->CoLinkObjectToSubGroup(static_cast<std::int32_t>(ets->GetDeviceObjectId()),
                                                             subGroupId, -1, false, true, true)
                               : -1;
        if (answer == -1 || answer == -2) {
            ui::MessageBox(LoadCatalogueText(answer == -1 ? 9050 : 9071), LoadCatalogueText(9070),
                           ui::MB_OK | ui::MB_ICONWARNING);
            return false;
        }
        // The sub group takes the object's type only after the project accepted the link. Without
        // linkInEts the type stays as it was.
        sub->SetSubAdrTyp(ets->GetEtsObjektTyp());
    }
    unsigned short address = 0;
    // If the tree cannot be loaded, the link is recorded with address 0.
    if (TEtsGruppenAdressen* tree = LoadGrpAdr())
        address = tree->GetGrpAddr(subGroupId);
    ets->AddSubGroupLink(subGroupId, address, false);
    // The record is rewritten after the link is added, so the stored data hold the new link.
    ets->WriteDatenSatz(GetDatenSatz(ets));
    // The object's node shows whether it is linked.
    if (HWND main = GetMainFormHandle())
        SendMessage(main, WM_USER_UPDATEICONS, 0, reinterpret_cast<LPARAM>(object));
    return true;
}
