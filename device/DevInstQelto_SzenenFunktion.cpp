// The display device: the scenes unit. It creates the scene function with its
// eight scenes when the function is switched on and removes it with its
// scenes and communication objects when it is switched off, creates and
// removes single scenes for the scene function, numbers new scenes by the
// first free number, asks the user before a scene output changes its data
// type or value type, rebuilds both kinds of object from stored records and
// serves the scene function's requests.
#include "device/DevInstQelto.h"

#include "app/FormServices.h"
#include "app/TextCatalogue.h"
#include "device/DevInstQelto_FunktionsHelfer.h"
#include "platform/basicf/MessageCodes.h"
#include "platform/dovralib/QeltoSystem.h"
#include "platform/szfktdovra/SzFunktion.h"
#include "platform/ui/Modal.h"

#include <algorithm>
#include <cstdio>
#include <list>
#include <vector>

using namespace devqelto;

// ------------------------------------------------------------------ creation

bool TDeviceInstanzQelto::CreateSzenenFunktion(HWND, TDataBasis* parent, bool withNodes)
{
    // Scenes are numbered children of one scene function below the system object, and a second
    // scene function is refused. CreateSzene takes the lowest free number from the scene records,
    // refuses once the count reaches szfkt::MaxSzenen, and gives each scene that number as
    // position and name suffix. Removal goes from the scene function's objects through every
    // scene's objects to the records, nodes and registrations. The scene function's requests
    // change scene defaults, remove or add scenes, or ask the user whether a change of an output
    // may touch the scenes that use it, while SetDbDataSzenen follows whether the function exists.
    if (!parent || !KinderVomTyp(*this, parent, dtSzenenFunktion).empty())
        return false;
    auto* funktion = new TSzenenFunktion(GetMainFormHandle(), parent->GetSystemHandle(), parent->GetHandle(),
                                         LoadCatalogueText(16028), 0);
    // Position 6 is set here and again by Einhaengen; the defaults are set before the record is
    // written.
    funktion->SetPosId(6);
    funktion->SetDefaultValues();
    Einhaengen(*this, parent, funktion, 6, withNodes);
    funktion->CreateObjects();
    // All MaxSzenen scenes are made with nodes; each call numbers by the first free number, so a
    // fresh function gets scenes 1 to MaxSzenen. A failing scene makes the whole call return
    // false.
    for (int i = 0; i < szfkt::MaxSzenen; ++i)
        if (!CreateSzene(funktion, true))
            return false;
    SetDbDataSzenen(true);
    return true;
}

bool TDeviceInstanzQelto::CreateSzene(TDataBasis* szenenFunktion, bool withNodes)
{
    if (!szenenFunktion)
        return false;
    int nummer = 0;
    // The count, not the highest number, is compared: with scenes 1, 2 and 5 the count is 3 and
    // the new scene becomes 3.
    if (GetTreePosSzene(szenenFunktion, nummer) >= szfkt::MaxSzenen) {
        ui::MessageBox(LoadCatalogueText(16015), LoadCatalogueText(9017), ui::MB_OK);
        return false;
    }
    const std::string name = LoadCatalogueText(16027) + " " + std::to_string(nummer);
    auto* szene =
        new TSzene(GetMainFormHandle(), szenenFunktion->GetSystemHandle(), szenenFunktion->GetHandle(), name, 0);
    szene->SetPosId(nummer);
    szene->SetBezeichnungSzene(name);
    szene->SetDefaultValues();
    // The node is made below through MainForm, not by Einhaengen, so withNodes is false here.
    Einhaengen(*this, szenenFunktion, szene, nummer, false);
    szene->CreateObjects();
    // Without a MainForm no node is made and the scene still counts as created.
    if (withNodes && MainForm && !MainForm->MakeNode(szenenFunktion, szene, true)) {
        ui::MessageBox("Creating Treenode", "error (TDeviceInstanzQelto::CreateSzene)", ui::MB_OK);
        return false;
    }
    return true;
}

int TDeviceInstanzQelto::GetTreePosSzene(TDataBasis* szenenFunktion, int& ersteFreie)
{
    std::vector<int> nummern;
    if (szenenFunktion) {
        auto [first, last] = GetChildIteratorPair(szenenFunktion);
        // Scenes are read from the child records, and each scene record's Param1 is taken as its
        // number.
        for (auto it = first; it != last; ++it)
            if (it->second.Typ == dtSzene)
                nummern.push_back(it->second.Param1);
    }
    ersteFreie = ErsteFreieSzenenNummer(nummern);
    return static_cast<int>(nummern.size());
}

// The vector is taken by value, so sorting leaves the caller's list alone.
int TDeviceInstanzQelto::ErsteFreieSzenenNummer(std::vector<int> nummern)
{
    if (nummern.empty())
        return 1;
    std::sort(nummern.begin(), nummern.end());
    if (nummern.front() > 1)
        return 1;
    // Scans neighbours for a gap; equal neighbours count as no gap. Example: {1, 2, 4} gives 3,
    // {1, 1, 2} gives 3, {2, 3} gives 1 by the check above, and an empty list gives 1.
    for (std::size_t i = 0; i + 1 < nummern.size(); ++i) {
        const int a = nummern[i], b = nummern[i + 1];
        if (b != a && b != a + 1)
            return a + 1;
    }
    return nummern.back() + 1;
}

bool TDeviceInstanzQelto::CreateSzenenInstanz(TDataBasis* szenenFunktion)
{
    if (!szenenFunktion)
        return false;
    return CreateSzene(szenenFunktion, true);
}

// ------------------------------------------------------------------ deletion

bool TDeviceInstanzQelto::DeleteSzenenFunktion(TDataBasis* parent)
{
    // Only the first scene function found is handled; the return inside the loop ends the call.
    for (TDataBasis* object : KinderVomTyp(*this, parent, dtSzenenFunktion)) {
        auto* funktion = dynamic_cast<TSzenenFunktion*>(object);
        if (funktion)
            funktion->DeleteObjects();
        if (!DeleteSzenenInstanzen(funktion))
            return false;
        Entferne(*this, object);
        SetDbDataSzenen(false);
        return true;
    }
    return false;
}

bool TDeviceInstanzQelto::DeleteSzenenInstanzen(TDataBasis* szenenFunktion)
{
    if (!szenenFunktion)
        return false;
    // A scene's own objects go before its record, node and registration;
    // the removal of the children by Datentyp leaves them alone.
    for (TDataBasis* object : KinderVomTyp(*this, szenenFunktion, dtSzene))
        if (auto* szene = dynamic_cast<TSzene*>(object); szene && !szene->DeleteObjects())
            return false;
    // Scene records are removed by Datentyp below the function; a false result stops before the
    // messages are posted.
    if (!DeleteAllChildsFromDatentyp(szenenFunktion, dtSzene, nullptr, false))
        return false;
    const HWND main = GetMainFormHandle();
    // All bits set in WPARAM and -1 in LPARAM go with both posted messages, which the main window
    // handles later.
    const auto alle = static_cast<WPARAM>(-1);
    PostMessage(main, WM_USER_ABGLEICHFORMVERW, alle, -1);
    PostMessage(main, WM_USER_UPDATETREENAMES, alle, -1);
    return true;
}

// -------------------------------------------------------------- modification

bool TDeviceInstanzQelto::ModifySzenenFunktion(HWND mainWindow, TDataBasis* systemObject)
{
    auto* system = dynamic_cast<TQeltoSystem*>(systemObject);
    if (!system)
        return false;
    // Looked up before the switch is read, so both branches see the same object.
    TDataBasis* vorhanden = GetPointerFromDatenTyp(system, dtSzenenFunktion);
    if (system->GetValueOfSzenenFunktion() == 1) {
        if (!CheckTastenWippenFkt(true))
            return false;
        TTreeGuard guard(FormVerw);
        // Present already (stored data, a repeated switch): nothing to make.
        if (vorhanden)
            return true;
        if (!CreateSzenenFunktion(mainWindow, system, true))
            return false;
        CreateTastsensorFunktion(mainWindow, system, true);
        return true;
    }
    // With no scene function in the data, the last callback still clears the scenes' transfer
    // flag.
    return SchalteFunktionAus(
        vorhanden, BrauchtTastsensorFunktion(system), [&] { return DeleteSzenenFunktion(system); },
        [&] { SetDbDataSzenen(false); });
}

bool TDeviceInstanzQelto::ModifyDefaultValueSzenenAusgaenge(TDataBasis* szenenFunktion, int ausgang, bool flag)
{
    std::list<TDataBasis*> szenen;
    // Every scene must accept the new default; the first that fails stops the loop, and scenes
    // before it stay changed.
    if (!szenenFunktion || !GetAllPointerFromDatentyp(dtSzene, &szenen, szenenFunktion, false))
        return false;
    for (TDataBasis* object : szenen) {
        auto* szene = dynamic_cast<TSzene*>(object);
        if (!szene || !szene->ModifyDefaultValues(ausgang, flag))
            return false;
    }
    return true;
}

static bool FrageVorAenderung(TDeviceInstanzQelto& device, TDataBasis* szenenFunktion, int ausgang, int oeffnen,
                              int schliessen)
{
    std::list<TDataBasis*> szenen;
    if (!szenenFunktion || !device.GetAllPointerFromDatentyp(dtSzene, &szenen, szenenFunktion, false))
        return false;
    std::string namen;
    bool gebraucht = false;
    for (TDataBasis* object : szenen) {
        auto* szene = dynamic_cast<TSzene*>(object);
        if (!szene)
            return false;
        // Each scene that uses the output adds its name and a line break; the name list goes
        // between the two catalogue texts.
        if (szene->NeedAusgang(ausgang)) {
            namen += szene->GetName(true) + "\n\r";
            gebraucht = true;
        }
    }
    namen += "\n\r";
    // No scene uses the output: the change goes ahead without a question.
    if (!gebraucht)
        return true;
    const std::string format = LoadCatalogueText(oeffnen);
    // The buffer leaves 32 characters beyond the format for the formatted output number.
    std::vector<char> text(format.size() + 32);
    std::snprintf(text.data(), text.size(), format.c_str(), ausgang);
    // Only Yes allows the change; No or any other answer returns false.
    return ui::MessageBox(text.data() + namen + LoadCatalogueText(schliessen), LoadCatalogueText(9043),
                          ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES;
}

bool TDeviceInstanzQelto::AskUserBeforModifyDatentyp(TDataBasis* szenenFunktion, int ausgang)
{
    return FrageVorAenderung(*this, szenenFunktion, ausgang, 16016, 16017);
}

bool TDeviceInstanzQelto::AskUserBeforModifyWerteTyp(TDataBasis* szenenFunktion, int ausgang)
{
    return FrageVorAenderung(*this, szenenFunktion, ausgang, 16018, 16019);
}

// ---------------------------------------------------------------- rebuilding

bool TDeviceInstanzQelto::InitDaten_SzenenFunktion(const TDatenStruktur& stored)
{
    const TDatenStruktur record = stored;
    const HWND main = GetMainFormHandle();
    TDataBasis* object = nullptr;
    if (record.Typ == dtSzenenFunktion)
        object = new TSzenenFunktion(main, record.System, record.Parent, record.Name, record.Handle);
    else if (record.Typ == dtSzene)
        object = new TSzene(main, record.System, record.Parent, record.Name, record.Handle);
    else
        return false;
    // Only the two scene types reach here, so object is set.
    object->ReadDatenSatz(record);
    SetPointer2List(object);
    return true;
}

// ------------------------------------------------------------------ requests

bool TDeviceInstanzQelto::UserDeviceMessage_SzenenFunktion(HWND, tagRecUserDeviceMessage* request, bool* result)
{
    *result = false;
    if (!request)
        return false;
    // Only the scene function asks for its outputs and scenes: a request of
    // another object would make scenes below it.
    if (request->Art < 21 || request->Art > 25 || SenderTyp(request) != dtSzenenFunktion ||
        !dynamic_cast<TSzenenFunktion*>(request->Sender))
        return false;
    *result = true;
    TDataBasis* funktion = request->Sender;
    const int ausgang = static_cast<int>(request->Wert);
    // Kinds 21 to 25 reach this switch; 25 falls to the default branch.
    switch (request->Art) {
    case 21:
        // Wert is the output number and the low byte of Parameter the flag.
        return ModifyDefaultValueSzenenAusgaenge(funktion, ausgang, (request->Parameter & 0xFF) != 0);
    case 22:
        return DeleteSzenenInstanzen(funktion);
    case 23:
        return CreateSzenenInstanz(funktion);
    case 24:
        return AskUserBeforModifyDatentyp(funktion, ausgang);
    default:
        return AskUserBeforModifyWerteTyp(funktion, ausgang);
    }
}

bool TDeviceInstanzQelto::WmUserDatenTransport_SzenenFunktion(HWND, tagRecDatenTransport*, bool* result)
{
    *result = false;
    return false;
}
