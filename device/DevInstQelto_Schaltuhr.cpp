// The display device: the time switches unit. It creates time switch 1 or 2
// when the user switches it on and removes it with its communication objects
// when the user switches it off, finds a time switch by its number for the
// main window and its editor, and rebuilds time switches from stored records.
// Its objects ask the device for nothing.
#include "device/DevInstQelto.h"

#include "app/TextCatalogue.h"
#include "device/DevInstQelto_FunktionsHelfer.h"
#include "platform/dovralib/QeltoSystem.h"
#include "platform/sufktdovra/Schaltuhr.h"

#include <cstdio>
#include <list>

using namespace devqelto;

namespace {

bool GueltigeNummer(int nummer) { return nummer == 1 || nummer == 2; }

}  // namespace

bool TDeviceInstanzQelto::CreateSchaltuhr(HWND, TDataBasis* parent, int nummer, bool withNodes)
{
    if (!parent || !GueltigeNummer(nummer))
        return false;
    // One time switch of a number: a repeated switch makes no second one.
    if (GetSchaltuhr(parent, nummer))
        return false;
    const std::string format = LoadCatalogueText(16207);
    char name[128];
    std::snprintf(name, sizeof name, format.c_str(), nummer);
    auto* schaltuhr =
        new TSchaltuhr(GetMainFormHandle(), parent->GetSystemHandle(), parent->GetHandle(), name, nummer, 0);
    Einhaengen(*this, parent, schaltuhr, nummer == 1 ? 7 : 8, withNodes);
    schaltuhr->CreateObjects();
    // The editor shows one box for the transfer of both tables.
    SetDbDataSchaltuhr1(true);
    SetDbDataSchaltuhr2(true);
    return true;
}

bool TDeviceInstanzQelto::DeleteSchaltuhr(TDataBasis* parent, int nummer)
{
    if (!GueltigeNummer(nummer))
        return false;
    TSchaltuhr* schaltuhr = GetSchaltuhr(parent, nummer);
    if (!schaltuhr)
        return false;
    schaltuhr->DeleteObjects();
    Entferne(*this, schaltuhr);
    // The other time switch's pending transfer stays.
    if (nummer == 1)
        SetDbDataSchaltuhr1(false);
    else
        SetDbDataSchaltuhr2(false);
    return true;
}

TSchaltuhr* TDeviceInstanzQelto::GetSchaltuhr(TDataBasis* parent, int nummer)
{
    if (!GueltigeNummer(nummer))
        return nullptr;
    return GetPointerSchaltuhr(parent, nummer);
}

TSchaltuhr* TDeviceInstanzQelto::GetPointerSchaltuhr(TDataBasis* parent, int nummer)
{
    // Stored data may hold a time switch of another number: it is rebuilt and
    // kept, but it is no time switch 1 or 2.
    if (!parent || !GueltigeNummer(nummer))
        return nullptr;
    for (TDataBasis* object : KinderVomTyp(*this, parent, dtSchaltuhr))
        if (auto* schaltuhr = dynamic_cast<TSchaltuhr*>(object); schaltuhr && schaltuhr->GetSchaltuhrNummer() == nummer)
            return schaltuhr;
    return nullptr;
}

bool TDeviceInstanzQelto::ModifySchaltuhr(HWND mainWindow, TDataBasis* systemObject, int nummer)
{
    auto* system = dynamic_cast<TQeltoSystem*>(systemObject);
    if (!system || !GueltigeNummer(nummer))
        return false;
    TSchaltuhr* vorhanden = GetSchaltuhr(system, nummer);
    if (system->GetValueOfSchaltuhr(nummer) == 1) {
        if (!CheckTastenWippenFkt(true))
            return false;
        TTreeGuard guard(FormVerw);
        // Present already: nothing to make, the flags stay as they are.
        if (vorhanden)
            return true;
        if (!CreateSchaltuhr(mainWindow, system, nummer, true))
            return false;
        CreateTastsensorFunktion(mainWindow, system, true);
        return true;
    }
    return SchalteFunktionAus(
        vorhanden, BrauchtTastsensorFunktion(system), [&] { return DeleteSchaltuhr(system, nummer); },
        [&] {
            // The other time switch's pending transfer stays.
            if (nummer == 1)
                SetDbDataSchaltuhr1(false);
            else
                SetDbDataSchaltuhr2(false);
        });
}

bool TDeviceInstanzQelto::InitDaten_Schaltuhr(const TDatenStruktur& stored)
{
    const TDatenStruktur record = stored;
    if (record.Typ != dtSchaltuhr)
        return false;
    auto* schaltuhr = new TSchaltuhr(GetMainFormHandle(), record.System, record.Parent, record.Name, 0, record.Handle);
    schaltuhr->ReadDatenSatz(record);
    SetPointer2List(schaltuhr);
    return true;
}

bool TDeviceInstanzQelto::UserDeviceMessage_Schaltuhr(HWND, tagRecUserDeviceMessage*, bool* result)
{
    *result = false;
    return false;
}

bool TDeviceInstanzQelto::WmUserDatenTransport_Schaltuhr(HWND, tagRecDatenTransport*, bool* result)
{
    *result = false;
    return false;
}
