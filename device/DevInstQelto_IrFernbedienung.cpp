// The display device: the IR remote control unit. Device variants with an IR
// receiver get the remote control with the device, sized by the device's
// number of keys; it is rebuilt from its record and asks the device for
// nothing.
#include "device/DevInstQelto.h"

#include "app/TextCatalogue.h"
#include "device/DevInstQelto_FunktionsHelfer.h"
#include "platform/dovralib/QeltoSystem.h"
#include "platform/irfktdovra/IrFernbedienung.h"

using namespace devqelto;

bool TDeviceInstanzQelto::CreateIrFernbedienung(HWND, TDataBasis* parent, bool withNodes)
{
    if (!parent || !KinderVomTyp(*this, parent, dtIrFernbedienung).empty())
        return false;
    TQeltoSystem* system = GetPointerFromSystem();
    if (!system || system->GetAnzahlTasten() <= 0)
        return false;
    auto* ir = new TIrFernbedienung(GetMainFormHandle(), parent->GetSystemHandle(), parent->GetHandle(),
                                    LoadCatalogueText(16559), system->GetAnzahlTasten(), 0);
    ir->SetPosId(10);
    ir->SetDefaultValues();
    Einhaengen(*this, parent, ir, 10, withNodes);
    return true;
}

bool TDeviceInstanzQelto::InitDaten_IrFernbedienung(const TDatenStruktur& stored)
{
    const TDatenStruktur record = stored;
    if (record.Typ != dtIrFernbedienung)
        return false;
    TQeltoSystem* system = GetPointerFromSystem();
    if (!system || system->GetAnzahlTasten() <= 0)
        return false;
    auto* ir = new TIrFernbedienung(GetMainFormHandle(), record.System, record.Parent, record.Name,
                                    system->GetAnzahlTasten(), record.Handle);
    ir->ReadDatenSatz(record);
    SetPointer2List(ir);
    return true;
}

bool TDeviceInstanzQelto::UserDeviceMessage_IrFernbedienung(HWND, tagRecUserDeviceMessage*, bool* result)
{
    *result = false;
    return false;
}

bool TDeviceInstanzQelto::WmUserDatenTransport_IrFernbedienung(HWND, tagRecDatenTransport*, bool* result)
{
    *result = false;
    return false;
}
