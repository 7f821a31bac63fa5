// The display device: the room-temperature controller unit. It builds the
// controller below the system object (the controller function with its
// set-points, functionality, measurement, output and time switch), takes it
// apart, rebuilds it from stored records and serves the requests of its
// objects: the parts follow the controller function's rows, the objects
// switch the device's system flags and ask the key functions to adapt.
#include "device/DevInstQelto.h"
#include "device/DevInstQelto_FunktionsHelfer.h"

#include "device/DevInstQelto_ReglerTeile.h"
#include "platform/basicf/MessageCodes.h"
#include "platform/dovralib/QeltoSystem.h"
#include "platform/rtrfktdovra/RtrFunktion.h"

#include <list>

using regler::Kind;

using devqelto::SenderTyp;

namespace {

// The catalogue texts of the default names.
constexpr int TxtRegler = 14206;
constexpr int TxtSollwerte = 14209;
constexpr int TxtFunktionalitaet = 14207;
constexpr int TxtMessung = 14208;
constexpr int TxtAusgabe = 14210;
constexpr int TxtSchaltuhr = 14205;


}  // namespace

// The one factory for the controller objects, used both by regler::Neu (handle 0) and by the
// rebuild from a stored record (the stored handle): each Datentyp maps to its class, and main
// window, system, parent, name and handle are passed through unchanged. Any other Datentyp gives
// nullptr, which both callers treat as failure; the two extension-unit types are built here too,
// though this unit's creation never asks for them.
TDataBasis* TDeviceInstanzQelto::NeuesReglerObjekt(short datentyp, HWND main, int system, int parent,
                                                   const std::string& name, int handle)
{
    switch (datentyp) {
    case dtReglerFunktion:
        return new TReglerFunktion(main, system, parent, name, handle);
    case dtReglerSollwerte:
        return new TReglerSollwerte(main, system, parent, name, handle);
    case dtReglerFunktionalitaet:
        return new TReglerFunktionalitaet(main, system, parent, name, handle);
    case dtReglerRaumtemperaturMessung:
        return new TReglerRaumtemperaturMessung(main, system, parent, name, handle);
    case dtReglerStellgroessenStatusAusgabe:
        return new TReglerStellgroessenStatusAusgabe(main, system, parent, name, handle);
    case dtRaumtemperaturSchaltuhr:
        return new TRaumtemperaturSchaltuhr(main, system, parent, name, handle);
    case dtReglernebenstellenFunktion:
        return new TReglernebenstellenFunktion(main, system, parent, name, handle);
    case dtReglernebenstellenRaumtemperaturMessung:
        return new TReglernebenstellenRaumtemperaturMessung(main, system, parent, name, handle);
    default:
        return nullptr;
    }
}

// ------------------------------------------------------------------ creation

bool TDeviceInstanzQelto::CreateReglerFunktion(HWND mainWindow, TDataBasis* system, bool withNodes)
{
    // Neu returns nullptr when the system already has a controller function, so a second call
    // fails here instead of making a second controller; the function takes position 4 below the
    // system.
    TDataBasis* funktion = regler::Neu(*this, system, dtReglerFunktion, 4, TxtRegler, withNodes);
    if (!funktion)
        return false;
    // The first part that fails ends the creation; what stands stays.
    if (!CreateReglerSollwerte(mainWindow, funktion, withNodes) ||
        !CreateReglerFunktionalitaet(mainWindow, funktion, withNodes) ||
        !CreateReglerRaumtemperaturMessung(mainWindow, funktion, withNodes) ||
        !CreateReglerStellgroessenStatusAusgabe(mainWindow, funktion, withNodes) ||
        !CreateRaumtempSchaltuhr(mainWindow, funktion, withNodes))
        return false;
    // The user-device-parameter flag is set only once all five parts stand.
    return SetDbDataUserDeviceParam(true);
}

// The parts take positions 1 to 5 below the controller function, in the order CreateReglerFunktion
// makes them: set-points, functionality, measurement, output, time switch.
bool TDeviceInstanzQelto::CreateReglerSollwerte(HWND, TDataBasis* funktion, bool withNodes)
{
    return regler::Neu(*this, funktion, dtReglerSollwerte, 1, TxtSollwerte, withNodes) != nullptr;
}

bool TDeviceInstanzQelto::CreateReglerFunktionalitaet(HWND, TDataBasis* funktion, bool withNodes)
{
    return regler::Neu(*this, funktion, dtReglerFunktionalitaet, 2, TxtFunktionalitaet, withNodes) != nullptr;
}

bool TDeviceInstanzQelto::CreateReglerRaumtemperaturMessung(HWND, TDataBasis* funktion, bool withNodes)
{
    return regler::Neu(*this, funktion, dtReglerRaumtemperaturMessung, 3, TxtMessung, withNodes) != nullptr;
}

bool TDeviceInstanzQelto::CreateReglerStellgroessenStatusAusgabe(HWND, TDataBasis* funktion, bool withNodes)
{
    return regler::Neu(*this, funktion, dtReglerStellgroessenStatusAusgabe, 4, TxtAusgabe, withNodes) != nullptr;
}

bool TDeviceInstanzQelto::CreateRaumtempSchaltuhr(HWND, TDataBasis* funktion, bool withNodes)
{
    return regler::Neu(*this, funktion, dtRaumtemperaturSchaltuhr, 5, TxtSchaltuhr, withNodes) != nullptr;
}

// ------------------------------------------------------------------ removal

bool TDeviceInstanzQelto::DeleteReglerSollwerte(TDataBasis* funktion)
{
    // EntferneKind reports false when the part is absent, so DeleteReglerFunktion checks for each
    // part before calling its remover.
    return regler::EntferneKind(*this, funktion, dtReglerSollwerte);
}

bool TDeviceInstanzQelto::DeleteReglerFunktionalitaet(TDataBasis* funktion)
{
    return regler::EntferneKind(*this, funktion, dtReglerFunktionalitaet);
}

bool TDeviceInstanzQelto::DeleteReglerRaumtemperaturMessung(TDataBasis* funktion)
{
    return regler::EntferneKind(*this, funktion, dtReglerRaumtemperaturMessung);
}

bool TDeviceInstanzQelto::DeleteReglerStellgroessenStatusAusgabe(TDataBasis* funktion)
{
    return regler::EntferneKind(*this, funktion, dtReglerStellgroessenStatusAusgabe);
}

bool TDeviceInstanzQelto::DeleteRaumtempSchaltuhr(TDataBasis* funktion)
{
    return regler::EntferneKind(*this, funktion, dtRaumtemperaturSchaltuhr);
}

// Removes the parts present in table order and stops at the first that fails, leaving the
// controller and its remaining parts in place; only then is the controller itself removed and both
// device flags cleared.
bool TDeviceInstanzQelto::DeleteReglerFunktion(TDataBasis* system)
{
    TDataBasis* funktion = Kind(*this, system, dtReglerFunktion);
    if (!funktion)
        return false;
    using TLoesche = bool (TDeviceInstanzQelto::*)(TDataBasis*);
    // Pairs each part's Datentyp with its remover; the loop below walks it from set-points to time
    // switch.
    static const struct {
        short typ;
        TLoesche loesche;
    } teile[] = {
        {dtReglerSollwerte, &TDeviceInstanzQelto::DeleteReglerSollwerte},
        {dtReglerFunktionalitaet, &TDeviceInstanzQelto::DeleteReglerFunktionalitaet},
        {dtReglerRaumtemperaturMessung, &TDeviceInstanzQelto::DeleteReglerRaumtemperaturMessung},
        {dtReglerStellgroessenStatusAusgabe, &TDeviceInstanzQelto::DeleteReglerStellgroessenStatusAusgabe},
        {dtRaumtemperaturSchaltuhr, &TDeviceInstanzQelto::DeleteRaumtempSchaltuhr},
    };
    // A part the stored data lack counts as removed: a controller without
    // it can still go.
    for (const auto& teil : teile)
        if (Kind(*this, funktion, teil.typ) && !(this->*teil.loesche)(funktion))
            return false;
    regler::Entferne(*this, funktion);
    // Both flags are cleared even when the first call fails, because the first result is held
    // before the second call; the method succeeds only when both do.
    const bool param = SetDbDataUserDeviceParam(false);
    return SetDbDataRaumtempSchaltuhr(false) && param;
}

// -------------------------------------------------------------- modification

bool TDeviceInstanzQelto::ModifyReglerFunktion(HWND mainWindow, TDataBasis* systemObject)
{
    auto* system = dynamic_cast<TQeltoSystem*>(systemObject);
    if (!system)
        return false;
    // Switch value 1 means the controller is wanted; any other value takes the switch-off path.
    if (system->GetValueOfReglerFunktion() == 1) {
        // The key and rocker functions are checked before anything is built; a failed check leaves
        // the tree untouched.
        if (!CheckTastenWippenFkt(true))
            return false;
        // The guard brackets the tree change for the rest of this branch, including the early
        // return just below.
        regler::TTreeGuard guard(FormVerw);
        // Present already: the controller stands as the switch says.
        if (Kind(*this, system, dtReglerFunktion))
            return true;
        if (!CreateReglerFunktion(mainWindow, system, true))
            return false;
        // The key-sensor function's own result is not checked: once the controller stands, the
        // switch counts as done.
        CreateTastsensorFunktion(mainWindow, system, true);
        return true;
    }
    // Switching off goes to SchalteFunktionAus, given the present controller (or null), whether
    // the key-sensor function is still needed, the removal of the whole controller, and the
    // clearing of both flags as a separate step.
    return SchalteFunktionAus(
        Kind(*this, system, dtReglerFunktion), BrauchtTastsensorFunktion(system),
        [&] { return DeleteReglerFunktion(system); },
        [&] {
            SetDbDataUserDeviceParam(false);
            SetDbDataRaumtempSchaltuhr(false);
        });
}

TRaumtemperaturSchaltuhr* TDeviceInstanzQelto::GetPointerRaumtempSchaltuhr()
{
    // The first time-switch object below the device, or null when there is none or it is of
    // another class.
    return dynamic_cast<TRaumtemperaturSchaltuhr*>(GetPointerFromDatenTyp(GetDevice(), dtRaumtemperaturSchaltuhr));
}

// ---------------------------------------------------------------- rebuilding

bool TDeviceInstanzQelto::InitDaten_RaumtemperaturReglerFunktion(const TDatenStruktur& stored)
{
    const TDatenStruktur record = stored;
    // Only Datentyp values from the controller function to the time switch, both included, are
    // taken; false for any other record.
    if (record.Typ < dtReglerFunktion || record.Typ > dtRaumtemperaturSchaltuhr)
        return false;
    TDataBasis* object =
        NeuesReglerObjekt(record.Typ, GetMainFormHandle(), record.System, record.Parent, record.Name, record.Handle);
    if (!object)
        return false;
    // Unlike creation, rebuilding reads the stored fields and registers the object without adding
    // a tree node or making communication objects.
    object->ReadDatenSatz(record);
    SetPointer2List(object);
    return true;
}

// ------------------------------------------------------------------ requests

namespace {

// The record of a changed object and the refresh of the windows.
bool SchreibeUndMelde(TDeviceInstanzQelto& device, TDataBasis* object)
{
    // When writing fails nothing is posted; the two posted refreshes run only after the caller has
    // returned.
    if (!device.WriteData(object))
        return false;
    const HWND main = device.GetMainFormHandle();
    PostMessage(main, WM_USER_ABGLEICHFORMVERW, static_cast<WPARAM>(-1), -1);
    PostMessage(main, WM_USER_REFRESHOTHERVIEWS, 0, 0);
    return true;
}

// The first object of the Datentyp below the device, cast to T; null when missing or of another
// class.
template <class T>
T* Erstes(TDeviceInstanzQelto& device, short typ)
{
    return dynamic_cast<T*>(device.GetPointerFromDatenTyp(device.GetDevice(), typ));
}

}  // namespace

// The sender only has to be present; the first measurement object gets temperature capture
// switched off and the external sensor set by the flag. A failing step returns before the write,
// so an earlier change stays unwritten.
bool TDeviceInstanzQelto::UpdateTableRaumtemperaturMessung(TDataBasis* sender, bool flag)
{
    if (!sender)
        return false;
    auto* messung = Erstes<TReglerRaumtemperaturMessung>(*this, dtReglerRaumtemperaturMessung);
    if (!messung)
        return false;
    if (!messung->ModifyValueTemperaturErfassung(false))
        return false;
    if (!messung->ModifyValueExternerTempFuehler(flag))
        return false;
    return SchreibeUndMelde(*this, messung);
}

bool TDeviceInstanzQelto::UpdateTableSollwerte(TDataBasis* sender, bool flag)
{
    auto* funktion = dynamic_cast<TReglerFunktion*>(sender);
    if (!funktion)
        return false;
    // Set-points are changed only with zero control circuits: then own set-points for circuit 2
    // are switched off. The set-points object is looked up first, so its absence fails even when
    // nothing would change.
    const unsigned char regelkreise = funktion->GetValueOfRegelkreise();
    auto* sollwerte = Erstes<TReglerSollwerte>(*this, dtReglerSollwerte);
    if (!sollwerte)
        return false;
    if (regelkreise != 0)
        return true;
    if (!sollwerte->ModifyValueEigeneSollwerteRk2(T_DB_EnumDataBasis::Nein, flag))
        return false;
    return SchreibeUndMelde(*this, sollwerte);
}

bool TDeviceInstanzQelto::UpdateTableStellgroessenStatusAusgabe(TDataBasis* sender, bool flag)
{
    auto* funktion = dynamic_cast<TReglerFunktion*>(sender);
    if (!funktion)
        return false;
    // The outputs are always recalculated; heating modes then switch the cooling message off,
    // cooling modes the heating message, and any other mode neither.
    const unsigned char modus = funktion->GetValueOfReglerBetriebsart();
    auto* ausgabe = Erstes<TReglerStellgroessenStatusAusgabe>(*this, dtReglerStellgroessenStatusAusgabe);
    if (!ausgabe)
        return false;
    if (!ausgabe->ModifyValueAusgabeStellgroessen())
        return false;
    if ((modus == rtrfkt::Heizen || modus == rtrfkt::HeizenMitZusatzstufe) &&
        !ausgabe->ModifyValueMeldungKuehlen(T_DB_EnumDataBasis::Nein, flag))
        return false;
    if ((modus == rtrfkt::Kuehlen || modus == rtrfkt::KuehlenMitZusatzstufe) &&
        !ausgabe->ModifyValueMeldungHeizen(T_DB_EnumDataBasis::Nein, flag))
        return false;
    return SchreibeUndMelde(*this, ausgabe);
}

bool TDeviceInstanzQelto::ModifyRaumtempSchaltuhrAktivValue(std::uint8_t value)
{
    return SetDbDataRaumtempSchaltuhr(value != 0);
}

bool TDeviceInstanzQelto::ModifyWertigkeitStufeSollwertverschiebungValue(std::uint8_t value)
{
    // Only the weighting 1 asks for the user device parameters; the flag is
    // cleared only with the controller.
    if (value == 1)
        return SetDbDataUserDeviceParam(true);
    return true;
}

std::uint8_t TDeviceInstanzQelto::GetValueOfZugriffAufBedienebenen()
{
    auto* system = dynamic_cast<TQeltoSystem*>(GetDevice());
    // 0 when the device object is not a TQeltoSystem.
    return system ? system->GetValueOfZugriffAufBedienebenen() : 0;
}

bool TDeviceInstanzQelto::ModifyValueAenderungSollwerte(TDataBasis* object, bool value)
{
    auto* sollwerte = dynamic_cast<TReglerSollwerte*>(object);
    return sollwerte && sollwerte->ModifyValueAenderungSollwerte(value);
}

// result is set true for the four sender types this unit owns, so the caller knows the request was
// taken here; the return value then tells whether the requested change succeeded. Every other
// sender leaves result false.
bool TDeviceInstanzQelto::UserDeviceMessage_RaumtemperaturReglerFunktion(HWND, tagRecUserDeviceMessage* request,
                                                                        bool* result)
{
    *result = false;
    if (!request)
        return false;
    const short sender = SenderTyp(request);
    // Only the low byte of Parameter counts: 0x100 gives false, 0x101 true.
    const bool flag = (request->Parameter & 0xFF) != 0;
    switch (sender) {
    case dtReglerFunktion:
    case dtReglerSollwerte:
    case dtReglerFunktionalitaet:
    case dtRaumtemperaturSchaltuhr:
        *result = true;
        break;
    default:
        return false;
    }
    if (sender == dtReglerFunktion) {
        // Art selects the request; codes other than those listed return false with result still
        // true.
        switch (request->Art) {
        case 8:
            return UpdateTableStellgroessenStatusAusgabe(request->Sender, flag);
        case 10:
            return ModifyTastenWippenFunktion(true);
        case 14:
            return UpdateTableSollwerte(request->Sender, flag);
        case 15:
            return UpdateTableRaumtemperaturMessung(request->Sender, flag);
        case 26:
            // The access byte widened with its sign.
            request->Wert = static_cast<std::int8_t>(GetValueOfZugriffAufBedienebenen());
            return true;
        case 27: {
            auto* sollwerte = Erstes<TReglerSollwerte>(*this, dtReglerSollwerte);
            // Set-point changes are allowed, then written and announced; the chain stops at the
            // first false.
            return sollwerte && sollwerte->ModifyValueAenderungSollwerte(true) && SchreibeUndMelde(*this, sollwerte);
        }
        case 28: {
            auto* system = dynamic_cast<TQeltoSystem*>(GetDevice());
            // The system switches its operating-level access and the system record is written and
            // announced.
            return system && system->ModifySystemZugriffBedienebenen() && SchreibeUndMelde(*this, system);
        }
        default:
            return false;
        }
    }
    if (sender == dtReglerSollwerte && request->Art == 37)
        return ModifyWertigkeitStufeSollwertverschiebungValue(static_cast<std::uint8_t>(request->Wert & 0xFF));
    if (sender == dtReglerFunktionalitaet && request->Art == 12)
        return ModifyTastenWippenFunktionValues(true);
    // The time switch's Art 10 is handled like the controller function's: the key and rocker
    // functions are adapted.
    if (sender == dtRaumtemperaturSchaltuhr && request->Art == 10)
        return ModifyTastenWippenFunktion(true);
    if (sender == dtRaumtemperaturSchaltuhr && request->Art == 16)
        return ModifyRaumtempSchaltuhrAktivValue(flag ? 1 : 0);
    return false;
}

bool TDeviceInstanzQelto::WmUserDatenTransport_RaumtemperaturReglerFunktion(HWND, tagRecDatenTransport* request,
                                                                           bool* result)
{
    // The unit serves no data-transport request.
    *result = false;
    // SenderTyp is called for a present request and its value dropped; the method answers false
    // either way.
    if (request)
        (void)SenderTyp(request);
    return false;
}
