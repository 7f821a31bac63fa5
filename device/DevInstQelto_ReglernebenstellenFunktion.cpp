// The display device: the controller extension unit. It builds the unit's
// branch below the system object (the function with its room-temperature
// measurement), takes it apart, rebuilds it from stored records and serves
// the requests of its function object.
#include "device/DevInstQelto.h"
#include "device/DevInstQelto_FunktionsHelfer.h"

#include "device/DevInstQelto_ReglerTeile.h"
#include "platform/dovralib/QeltoSystem.h"
#include "platform/rtrfktdovra/RtrFunktion.h"

#include <list>

using regler::Kind;

using devqelto::SenderTyp;

namespace {

// Each create, delete and switch method finds and makes objects through the regler helpers: the
// function as a child of the system object, and the measurement as the function's one child.
// Switching on first lets every key and rocker follow the device functions, then adds the function
// and the push-button sensor branch. Switching off goes through SchalteFunktionAus, which asks
// every question before anything is removed. Stored records of the two types become objects again,
// and requests are answered only when their sender is the function.
constexpr int TxtNebenstelle = 14217;
constexpr int TxtMessung = 14218;


}  // namespace

bool TDeviceInstanzQelto::CreateReglernebenstellenFunktion(HWND mainWindow, TDataBasis* system, bool withNodes)
{
    // Position 5 below the system; a null result means the helper made nothing, and then no
    // measurement is tried.
    TDataBasis* funktion = regler::Neu(*this, system, dtReglernebenstellenFunktion, 5, TxtNebenstelle, withNodes);
    if (!funktion)
        return false;
    return CreateReglernebenstellenRaumtemperaturMessung(mainWindow, funktion, withNodes);
}

bool TDeviceInstanzQelto::CreateReglernebenstellenRaumtemperaturMessung(HWND, TDataBasis* funktion, bool withNodes)
{
    return regler::Neu(*this, funktion, dtReglernebenstellenRaumtemperaturMessung, 1, TxtMessung, withNodes) !=
           nullptr;
}

bool TDeviceInstanzQelto::DeleteReglernebenstellenRaumtemperaturMessung(TDataBasis* funktion)
{
    return regler::EntferneKind(*this, funktion, dtReglernebenstellenRaumtemperaturMessung);
}

bool TDeviceInstanzQelto::DeleteReglernebenstellenFunktion(TDataBasis* system)
{
    TDataBasis* funktion = Kind(*this, system, dtReglernebenstellenFunktion);
    if (!funktion)
        return false;
    // A measurement the stored data lack counts as removed.
    if (Kind(*this, funktion, dtReglernebenstellenRaumtemperaturMessung) &&
        !DeleteReglernebenstellenRaumtemperaturMessung(funktion))
        return false;
    // The function goes only after its measurement, so no measurement is left without its parent.
    regler::Entferne(*this, funktion);
    return true;
}

bool TDeviceInstanzQelto::ModifyReglernebenstellenFunktion(HWND mainWindow, TDataBasis* systemObject)
{
    auto* system = dynamic_cast<TQeltoSystem*>(systemObject);
    if (!system)
        return false;
    // A switch value of 1 means on; any other value switches the function off.
    if (system->GetValueOfReglernebenstellenFunktion() == 1) {
        if (!CheckTastenWippenFkt(true))
            return false;
        regler::TTreeGuard guard(FormVerw);
        if (Kind(*this, system, dtReglernebenstellenFunktion))
            return true;  // stands as the switch says
        if (!CreateReglernebenstellenFunktion(mainWindow, system, true))
            return false;
        // The sensor branch may stand already; its result is not looked at, and the call returns
        // true once the function is made.
        CreateTastsensorFunktion(mainWindow, system, true);
        return true;
    }
    // The second argument tells whether another switch still needs the sensor branch, so that it
    // stays.
    return SchalteFunktionAus(Kind(*this, system, dtReglernebenstellenFunktion), BrauchtTastsensorFunktion(system),
                              [&] { return DeleteReglernebenstellenFunktion(system); });
}

bool TDeviceInstanzQelto::InitDaten_ReglernebenstellenFunktion(const TDatenStruktur& stored)
{
    const TDatenStruktur record = stored;
    if (record.Typ != dtReglernebenstellenFunktion && record.Typ != dtReglernebenstellenRaumtemperaturMessung)
        return false;
    TDataBasis* object =
        NeuesReglerObjekt(record.Typ, GetMainFormHandle(), record.System, record.Parent, record.Name, record.Handle);
    if (!object)
        return false;
    object->ReadDatenSatz(record);
    SetPointer2List(object);
    return true;
}

bool TDeviceInstanzQelto::UserDeviceMessage_ReglernebenstellenFunktion(HWND, tagRecUserDeviceMessage* request,
                                                                      bool* result)
{
    *result = false;
    if (!request)
        return false;
    // Any other sender leaves result false and gets false back.
    if (SenderTyp(request) != dtReglernebenstellenFunktion)
        return false;
    *result = true;
    switch (request->Art) {
    case 10:
        return ModifyTastenWippenFunktion(true);
    case 33:
        // Wert becomes the int argument and the low byte of Parameter the flag, e.g. Parameter
        // 0x100 gives false.
        return ModifyEnableCellFlagStatus(static_cast<int>(request->Wert), (request->Parameter & 0xFF) != 0);
    default:
        return false;
    }
}

bool TDeviceInstanzQelto::WmUserDatenTransport_ReglernebenstellenFunktion(HWND, tagRecDatenTransport* request,
                                                                         bool* result)
{
    // The unit serves no data-transport request.
    *result = false;
    if (request)
        (void)SenderTyp(request);
    return false;
}
