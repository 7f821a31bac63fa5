// The display device: the push-button sensor unit. It builds the sensor
// branch below the system object (function object, locking behaviour, key
// operation, keys or rockers with their status objects), takes it apart,
// follows the pair modes and status-LED functions the user sets, adapts the
// key and rocker functions to the device functions, rebuilds the branch from
// stored records, serves the requests of its objects and links the status
// objects after a key template was taken over.
#include "device/DevInstQelto.h"
#include "device/DevInstQelto_FunktionsHelfer.h"

#include "app/FormServices.h"
#include "app/Guards.h"
#include "app/Sprkmxdovra.h"
#include "app/Sprkmxmodults.h"
#include "app/TextCatalogue.h"
#include "platform/dovralib/QeltoSystem.h"
#include "platform/marvoetsh/ObjektBasis.h"
#include "platform/tsfktdovra/TsFunktion.h"
#include "platform/ui/Modal.h"

#include <algorithm>
#include <list>
#include <vector>

using devqelto::SenderTyp;
using devqelto::TTreeGuard;

namespace {

// At most five key pairs have a place on the device's front.
constexpr int kMaxPaare = 5;

// Builds, removes and adjusts the push-button sensor branch below the system object: the function
// at position 3 holds the locking behaviour at position 1 and the key operation at position 2,
// whose children are keys or rockers per key pair. Pair modes are read from the key operation,
// pair p holding keys 2p-1 and 2p or rocker p; a key may have a status object and a rocker has
// one. A change that may remove objects first collects their display order numbers, asks
// CheckIfDeleteObjectsAllowed once, and only then works under a TTreeGuard on FormVerw. Key and
// rocker functions follow the device switches in two passes of one member check: a reporting pass
// with a question, then an applying pass. Requests are answered by the sender's Datentyp, and
// after a key template import the status objects take over the key's links and flags.
int Paare(const TQeltoSystem* system)
{
    // Half the key count, at most kMaxPaare: 7 keys give 3 pairs, 12 keys give 5, and a null
    // system gives 0.
    return system ? std::min(system->GetAnzahlTasten() / 2, kMaxPaare) : 0;
}



}  // namespace

// ------------------------------------------------------------ small helpers

namespace {

// The first registered child of the Datentyp (and, with a number, of that
// key or rocker number), in store order.
TDataBasis* Kind(TDeviceInstanz& device, TDataBasis* parent, short typ, int nummer = 0)
{
    if (!parent)
        return nullptr;
    for (TDataBasis* child : device.Children(parent)) {
        if (child->GetDatentyp() != typ)
            continue;
        // Number 0 takes the first child of the type; otherwise only a key or rocker with that
        // number matches, and a child of the type that is neither is passed over.
        if (nummer == 0)
            return child;
        if (auto* taste = dynamic_cast<TTsTaste*>(child); taste && taste->GetTastenNummer() == nummer)
            return child;
        if (auto* wippe = dynamic_cast<TTsWippe*>(child); wippe && wippe->GetWippenNummer() == nummer)
            return child;
    }
    return nullptr;
}

// The last steps of every removal: record with its chain, node, registration.
void Entferne(TDeviceInstanz& device, TDataBasis* object)
{
    // The record is removed with the records chained after it, then the object's node in every
    // window, then its registration.
    device.DeleteDatenSatzAndNext(object);
    device.DeleteNodeInAllWindows(object);
    device.DeletePointerFromList(object);
}

// Position, record, registration and node of a new object.
void Einhaengen(TDeviceInstanz& device, TDataBasis* parent, TDataBasis* object, int position, bool withNodes)
{
    // The position is set first and the record is then written from the object, before it is
    // registered and, with withNodes, shown below its parent.
    object->SetPosId(position);
    object->WriteDatenSatz(device.GetDatenSatz(object));
    device.SetPointer2List(object);
    if (withNodes)
        device.AddNodeInAllWindows(parent, object, true);
}

}  // namespace

bool TDeviceInstanzQelto::BrauchtTastsensorFunktion(const TQeltoSystem* system)
{
    if (!system)
        return false;
    // Any of the six switches at 1 keeps the sensor branch: the push-button function itself, the
    // controller, the controller extension unit, the scenes and either time switch.
    return system->GetValueOfTastsensorFunktion() == 1 || system->GetValueOfReglerFunktion() == 1 ||
           system->GetValueOfReglernebenstellenFunktion() == 1 || system->GetValueOfSzenenFunktion() == 1 ||
           system->GetValueOfSchaltuhr(1) == 1 || system->GetValueOfSchaltuhr(2) == 1;
}

// ------------------------------------------------------------------ creation

int TDeviceInstanzQelto::CreateTastsensorFunktion(HWND mainWindow, TDataBasis* system, bool withNodes)
{
    if (!system)
        return 0;
    // Returns 2 when the branch stands already, 1 when it was made, and 0 when the system is null
    // or a child could not be made; ModifyTastsensorFunktion takes 1 and 2 alike.
    if (Kind(*this, system, dtTastsensorFunktion))
        return 2;
    auto* funktion =
        new TTastsensorFunktion(GetMainFormHandle(), system->GetSystemHandle(), system->GetHandle(), Txt12246, 0);
    // Position 3 below the system; its two children follow at positions 1 and 2.
    Einhaengen(*this, system, funktion, 3, withNodes);
    if (!CreateTsSperrverhalten(mainWindow, funktion, withNodes))
        return 0;
    if (!CreateTsBetaetigung(mainWindow, funktion, withNodes))
        return 0;
    return 1;
}

bool TDeviceInstanzQelto::CreateTsSperrverhalten(HWND, TDataBasis* funktion, bool withNodes)
{
    // A second locking behaviour is refused with false; a fresh function from
    // CreateTastsensorFunktion has none.
    if (!funktion || Kind(*this, funktion, dtTsSperrverhalten))
        return false;
    TQeltoSystem* system = GetPointerFromSystem();
    // The key count goes to the constructor, so a device without keys gets no locking behaviour.
    if (!system || system->GetAnzahlTasten() <= 0)
        return false;
    auto* sperren = new TTsSperrverhalten(GetMainFormHandle(), funktion->GetSystemHandle(), funktion->GetHandle(),
                                          Txt12248, system->GetAnzahlTasten(), 0);
    Einhaengen(*this, funktion, sperren, 1, withNodes);
    sperren->CreateObjects();
    return true;
}

bool TDeviceInstanzQelto::CreateTsBetaetigung(HWND mainWindow, TDataBasis* funktion, bool withNodes)
{
    if (!funktion || Kind(*this, funktion, dtTsBetaetigung))
        return false;
    TQeltoSystem* system = GetPointerFromSystem();
    if (!system || system->GetAnzahlTasten() <= 0)
        return false;
    // Tells each new key and rocker whether the push-button function switch is on, for its
    // InitFunktion.
    const bool funktionEin = system->GetValueOfTastsensorFunktion() == 1;
    auto* betaetigung = new TTsBetaetigung(GetMainFormHandle(), funktion->GetSystemHandle(), funktion->GetHandle(),
                                           Txt12247, system->GetAnzahlTasten(), 0);
    Einhaengen(*this, funktion, betaetigung, 2, withNodes);
    // A device without pairs, or pairs that ask for nothing, have their key
    // operation: that is the whole branch they need.
    bool ergebnis = true;
    // Pair p holds keys 2p-1 and 2p or rocker p: pair 3 gives keys 5 and 6 or rocker 3. Other
    // modes make nothing for the pair.
    for (int p = 1; p <= Paare(system); ++p) {
        switch (betaetigung->GetValueOfTastenpaar(p)) {
        case tsfkt::PaarTasten:
            ergebnis = CreateTsTaste(mainWindow, betaetigung, 2 * p - 1, funktionEin, withNodes);
            if (ergebnis)
                ergebnis = CreateTsTaste(mainWindow, betaetigung, 2 * p, funktionEin, withNodes);
            break;
        case tsfkt::PaarWippe:
            ergebnis = CreateTsWippe(mainWindow, betaetigung, p, funktionEin, withNodes);
            break;
        default:
            break;
        }
        // The first pair that fails stops the build with false; pairs made before it stay.
        if (!ergebnis)
            return false;
    }
    RequestPreviewUpdate();
    return ergebnis;
}

bool TDeviceInstanzQelto::CreateTsTaste(HWND, TDataBasis* betaetigung, int nummer, bool funktionEin, bool withNodes)
{
    if (!betaetigung)
        return false;
    // A key of that number present already counts as made, so pairs can be set again without a
    // duplicate.
    if (Kind(*this, betaetigung, dtTsTaste, nummer))
        return true;
    auto* taste = new TTsTaste(GetMainFormHandle(), betaetigung->GetSystemHandle(), betaetigung->GetHandle(),
                               Txt11057 + " " + std::to_string(nummer), nummer, 0);
    // The position is the key number. Unlike Einhaengen, the record is written only after
    // InitFunktion succeeded, so a failing key leaves no record behind.
    taste->SetPosId(nummer);
    SetPointer2List(taste);
    if (withNodes)
        AddNodeInAllWindows(betaetigung, taste, true);
    if (!taste->InitFunktion(funktionEin)) {
        // A key without its function has no place in the branch: it goes
        // again, with the function object it may have registered.
        if (TTastenFunktion* made = taste->GetFunktion())
            Entferne(*this, made);
        // The key had no record yet, so only its nodes and registration are taken back.
        DeleteNodeInAllWindows(taste);
        DeletePointerFromList(taste);
        return false;
    }
    taste->WriteDatenSatz(GetDatenSatz(taste));
    return true;
}

bool TDeviceInstanzQelto::CreateTsWippe(HWND mainWindow, TDataBasis* betaetigung, int nummer, bool funktionEin,
                                        bool withNodes)
{
    if (!betaetigung)
        return false;
    if (Kind(*this, betaetigung, dtTsWippe, nummer))
        return true;
    auto* wippe = new TTsWippe(GetMainFormHandle(), betaetigung->GetSystemHandle(), betaetigung->GetHandle(),
                               Txt11058 + " " + std::to_string(nummer), nummer, 0);
    // A rocker sits at the position of its pair's first key: rocker 2 at position 3, where key 3
    // would stand.
    wippe->SetPosId(2 * nummer - 1);
    SetPointer2List(wippe);
    if (withNodes)
        AddNodeInAllWindows(betaetigung, wippe, true);
    if (!wippe->InitFunktion(funktionEin)) {
        if (TTastenFunktion* made = wippe->GetFunktion())
            Entferne(*this, made);
        DeleteNodeInAllWindows(wippe);
        DeletePointerFromList(wippe);
        return false;
    }
    wippe->WriteDatenSatz(GetDatenSatz(wippe));
    // Each rocker gets its status object; the result is not looked at, so a failing status still
    // leaves the rocker made.
    CreateTsWippeStatus(mainWindow, wippe, nummer, withNodes);
    return true;
}

bool TDeviceInstanzQelto::CreateTsTasteStatus(HWND, TDataBasis* taste, int nummer, bool withNodes)
{
    if (!taste)
        return false;
    // An existing key status counts as made, while an existing rocker status makes
    // CreateTsWippeStatus return false instead.
    if (Kind(*this, taste, dtTsTasteStatus))
        return true;
    auto* status =
        new TTsTasteStatus(GetMainFormHandle(), taste->GetSystemHandle(), taste->GetHandle(), Txt12300, nummer, 0);
    Einhaengen(*this, taste, status, 1, withNodes);
    status->CreateObjects();
    return true;
}

bool TDeviceInstanzQelto::CreateTsWippeStatus(HWND, TDataBasis* wippe, int nummer, bool withNodes)
{
    if (!wippe || Kind(*this, wippe, dtTsWippeStatus))
        return false;
    auto* status =
        new TTsWippeStatus(GetMainFormHandle(), wippe->GetSystemHandle(), wippe->GetHandle(), Txt12249, nummer, 0);
    Einhaengen(*this, wippe, status, 1, withNodes);
    status->CreateObjects();
    return true;
}

// ------------------------------------------------------------------ deletion

bool TDeviceInstanzQelto::DeleteTastsensorFunktion(TDataBasis* system)
{
    TDataBasis* funktion = Kind(*this, system, dtTastsensorFunktion);
    if (!funktion)
        return false;
    // Children go first: the locking behaviour, then the key operation with its keys and rockers,
    // and the function itself last.
    if (!DeleteTsSperrverhalten(funktion))
        return false;
    if (!DeleteTsBetaetigung(funktion))
        return false;
    Entferne(*this, funktion);
    return true;
}

bool TDeviceInstanzQelto::DeleteTsSperrverhalten(TDataBasis* funktion)
{
    TDataBasis* sperren = Kind(*this, funktion, dtTsSperrverhalten);
    // A branch whose stored data lack the locking behaviour can still go.
    if (!sperren)
        return funktion != nullptr;
    // The locking behaviour's objects are removed before its record, node and registration.
    if (auto* s = dynamic_cast<TTsSperrverhalten*>(sperren))
        s->DeleteObjects();
    Entferne(*this, sperren);
    return true;
}

bool TDeviceInstanzQelto::DeleteTsBetaetigung(TDataBasis* funktion)
{
    // Without keys (stored data) there is no pair to walk; whatever the key
    // operation holds goes all the same.
    TQeltoSystem* system = GetPointerFromSystem();
    // The system gives the pair count; without it nothing is removed.
    if (!funktion || !system)
        return false;
    TDataBasis* kind = Kind(*this, funktion, dtTsBetaetigung);
    if (kind) {
        auto* betaetigung = dynamic_cast<TTsBetaetigung*>(kind);
        if (!betaetigung)
            return false;
        // Each key or rocker is looked up before it is deleted, since the delete methods return
        // failure for one they cannot find.
        for (int p = 1; p <= Paare(system); ++p) {
            // Parts the stored data lack count as removed.
            switch (betaetigung->GetValueOfTastenpaar(p)) {
            case tsfkt::PaarTasten:
                for (int n : {2 * p - 1, 2 * p})
                    if (Kind(*this, betaetigung, dtTsTaste, n) && !DeleteTsTaste(betaetigung, n))
                        return false;
                break;
            case tsfkt::PaarWippe:
                // The check argument is false, so no question is put here.
                if (Kind(*this, betaetigung, dtTsWippe, p) && DeleteTsWippe(betaetigung, p, false) != 1)
                    return false;
                break;
            default:
                break;
            }
        }
        // What the modes do not name (stored data with other numbers) goes
        // with the key operation, so that nothing is left without a parent.
        for (TDataBasis* rest : Children(betaetigung)) {
            if (auto* taste = dynamic_cast<TTsTaste*>(rest)) {
                if (!DeleteTsTaste(betaetigung, taste->GetTastenNummer()))
                    return false;
            } else if (auto* wippe = dynamic_cast<TTsWippe*>(rest)) {
                if (DeleteTsWippe(betaetigung, wippe->GetWippenNummer(), false) != 1)
                    return false;
            }
        }
        // A missing key operation still ends with a preview update and true.
        Entferne(*this, betaetigung);
    }
    RequestPreviewUpdate();
    return true;
}

std::uint8_t TDeviceInstanzQelto::DeleteTastenPaar(TDataBasis* betaetigung, int a, int b, bool check)
{
    // Returns 0 on bad input or a failed removal, 2 when the user declines, and 1 when both keys
    // went. A missing key a gives 0 before key b is tried.
    if (!betaetigung || a < 1 || b < 1 || a == b)
        return 0;
    // The keys' status objects go with them: their links are asked for too.
    if (check && !CheckIfDeleteObjectsAllowed({tsfkt::DonTaste(a), tsfkt::DonTaste(b), tsfkt::DonTasteStatus(a),
                                               tsfkt::DonTasteStatus(b)}))
        return 2;
    if (!DeleteTsTaste(betaetigung, a))
        return 0;
    if (!DeleteTsTaste(betaetigung, b))
        return 0;
    return 1;
}

bool TDeviceInstanzQelto::DeleteTsTaste(TDataBasis* betaetigung, int nummer)
{
    if (!betaetigung)
        return false;
    for (TDataBasis* child : Children(betaetigung)) {
        if (child->GetDatentyp() != dtTsTaste)
            continue;
        // A child of type dtTsTaste that is no TTsTaste fails at once; no key of the number gives
        // false after the loop.
        auto* taste = dynamic_cast<TTsTaste*>(child);
        if (!taste)
            return false;
        if (taste->GetTastenNummer() != nummer)
            continue;
        // The status object goes first, and without its own question, only when the key's
        // status-LED function is set to status object.
        if (taste->GetFktStatusLed() == tsfkt::StatusLedStatusobjekt && !DeleteTsTasteStatus(taste, false))
            return false;
        // The key's function is removed before the key itself; a failure leaves the key in place.
        if (!taste->DeleteFunktion())
            return false;
        Entferne(*this, taste);
        return true;
    }
    return false;
}

bool TDeviceInstanzQelto::DeleteTsTasteStatus(TDataBasis* taste, bool check)
{
    // A missing status object counts as removed.
    TDataBasis* status = Kind(*this, taste, dtTsTasteStatus);
    if (!status)
        return true;
    bool ergebnis = true;
    TDataBasis* owner = nullptr;
    // The owner is looked up by the status's parent handle; only under a key are the link question
    // and the object removal done, and otherwise the status goes without them.
    GetDataPointer(status->GetParentHandle(), owner);
    auto* besitzer = dynamic_cast<TTsTaste*>(owner);
    auto* tasteStatus = dynamic_cast<TTsTasteStatus*>(status);
    if (besitzer && tasteStatus) {
        if (check && !CheckIfDeleteObjectsAllowed({tsfkt::DonTasteStatus(besitzer->GetTastenNummer())}))
            return false;
        ergebnis = tasteStatus->DeleteObjects();
    }
    if (ergebnis)
        Entferne(*this, status);
    return ergebnis;
}

// Returns 1 when removed, 2 when the user declined, and 0 when the rocker is missing or a step
// failed.
std::uint8_t TDeviceInstanzQelto::DeleteTsWippe(TDataBasis* betaetigung, int nummer, bool check)
{
    if (!betaetigung)
        return 0;
    for (TDataBasis* child : Children(betaetigung)) {
        if (child->GetDatentyp() != dtTsWippe)
            continue;
        auto* wippe = dynamic_cast<TTsWippe*>(child);
        if (!wippe)
            return 0;
        if (wippe->GetWippenNummer() != nummer)
            continue;
        // The question covers the rocker and its status object, since both go.
        if (check && !CheckIfDeleteObjectsAllowed({tsfkt::DonWippe(nummer), tsfkt::DonWippeStatus(nummer)}))
            return 2;
        // The status object goes first, then the rocker's function, then the rocker.
        if (!DeleteTsWippeStatus(wippe))
            return 0;
        if (!wippe->DeleteFunktion())
            return 0;
        Entferne(*this, wippe);
        return 1;
    }
    return 0;
}

bool TDeviceInstanzQelto::DeleteTsWippeStatus(TDataBasis* wippe)
{
    TDataBasis* status = Kind(*this, wippe, dtTsWippeStatus);
    if (!status)
        return true;
    bool ergebnis = true;
    TDataBasis* owner = nullptr;
    GetDataPointer(status->GetParentHandle(), owner);
    auto* wippeStatus = dynamic_cast<TTsWippeStatus*>(status);
    // As with keys, the status's objects are removed only when its parent handle leads to a
    // rocker.
    if (dynamic_cast<TTsWippe*>(owner) && wippeStatus)
        ergebnis = wippeStatus->DeleteObjects();
    if (ergebnis)
        Entferne(*this, status);
    return ergebnis;
}

// -------------------------------------------------------------- modification

bool TDeviceInstanzQelto::ModifyTastsensorFunktion(HWND mainWindow, TDataBasis* systemObject)
{
    auto* system = dynamic_cast<TQeltoSystem*>(systemObject);
    if (!system)
        return false;
    // Any of the six switches on keeps or makes the branch; the keys and rockers are first checked
    // with a question.
    if (BrauchtTastsensorFunktion(system)) {
        if (!CheckTastenWippenFkt(true))
            return false;
        TTreeGuard guard(FormVerw);
        // Created, or present already: either way the branch stands as the
        // switches ask.
        return CreateTastsensorFunktion(mainWindow, system, true) != 0;
    }
    // The sensor branch is itself the function switched off, so sensorBleibt is true and
    // SchalteFunktionAus collects it just once.
    return SchalteFunktionAus(GetPointerFromDatenTyp(system, dtTastsensorFunktion), true,
                              [&] { return DeleteTastsensorFunktion(system); });
}

bool TDeviceInstanzQelto::ModifyTsBetaetigung(HWND mainWindow, TDataBasis* object)
{
    auto* betaetigung = dynamic_cast<TTsBetaetigung*>(object);
    TQeltoSystem* system = GetPointerFromSystem();
    // Without keys there are no pairs and no key operation to follow.
    if (!betaetigung || !system || system->GetAnzahlTasten() <= 0)
        return false;
    // One question before anything goes: the keys and rockers the new modes
    // remove, with their status objects. A No leaves every pair as it was.
    std::list<int> weg;
    // Both keys of pair p and their status objects are named, for each key present.
    auto tastenWeg = [&](int p) {
        for (int n : {2 * p - 1, 2 * p})
            if (Kind(*this, betaetigung, dtTsTaste, n)) {
                weg.push_back(tsfkt::DonTaste(n));
                weg.push_back(tsfkt::DonTasteStatus(n));
            }
    };
    auto wippeWeg = [&](int p) {
        if (Kind(*this, betaetigung, dtTsWippe, p)) {
            weg.push_back(tsfkt::DonWippe(p));
            weg.push_back(tsfkt::DonWippeStatus(p));
        }
    };
    // A pair set to keys loses its rocker, a pair set to a rocker loses its keys, and any other
    // mode loses both. Example: pair 2 set to a rocker with keys 3 and 4 present names key 3, its
    // status, key 4 and its status.
    for (int p = 1; p <= Paare(system); ++p) {
        switch (betaetigung->GetValueOfTastenpaar(p)) {
        case tsfkt::PaarTasten:
            wippeWeg(p);
            break;
        case tsfkt::PaarWippe:
            tastenWeg(p);
            break;
        default:
            tastenWeg(p);
            wippeWeg(p);
            break;
        }
    }
    // The question is put only when something would go; with check false below, no further
    // question follows.
    if (!weg.empty() && !CheckIfDeleteObjectsAllowed(weg))
        return false;

    TTreeGuard guard(FormVerw);
    for (int p = 1; p <= Paare(system); ++p) {
        switch (betaetigung->GetValueOfTastenpaar(p)) {
        case tsfkt::PaarTasten:
            // DeleteTsWippe is called with check false, so only its removal is done; a missing
            // rocker gives 0, which lets the keys be made.
            if (DeleteTsWippe(betaetigung, p, false) == 2)
                return false;
            // Both keys are made with funktionEin true, whatever the push-button switch says.
            if (!CreateTsTaste(mainWindow, betaetigung, 2 * p - 1, true, true) ||
                !CreateTsTaste(mainWindow, betaetigung, 2 * p, true, true))
                return false;
            break;
        case tsfkt::PaarWippe:
            if (DeleteTastenPaar(betaetigung, 2 * p - 1, 2 * p, false) == 2)
                return false;
            if (!CreateTsWippe(mainWindow, betaetigung, p, true, true))
                return false;
            break;
        default:
            // For a pair with no mode, the keys are removed first; when that does not remove both
            // (0), the rocker is removed instead.
            switch (DeleteTastenPaar(betaetigung, 2 * p - 1, 2 * p, false)) {
            case 1:
                break;
            case 2:
                return false;
            default:
                if (DeleteTsWippe(betaetigung, p, false) == 2)
                    return false;
                break;
            }
            break;
        }
    }
    RequestPreviewUpdate();
    return true;
}

bool TDeviceInstanzQelto::ModifyTastenStatus(HWND mainWindow, TDataBasis* object, bool check)
{
    auto* taste = dynamic_cast<TTsTaste*>(object);
    if (!taste)
        return false;
    // The status-LED function decides: status object wanted means made if absent, otherwise
    // removed with the question that check asks for.
    if (taste->GetFktStatusLed() == tsfkt::StatusLedStatusobjekt)
        return CreateTsTasteStatus(mainWindow, taste, taste->GetTastenNummer(), true);
    return DeleteTsTasteStatus(taste, check);
}

namespace {

using TPruefung = bool (TFunktionsContainer::*)(bool&, bool);

// The keys and rockers below the key operation, in store order.
std::vector<TFunktionsContainer*> Traeger(TDeviceInstanzQelto& device)
{
    std::vector<TFunktionsContainer*> out;
    TDataBasis* betaetigung = device.GetPointerFromDatenTyp(device.GetPointerFromSystem(), dtTsBetaetigung);
    if (!betaetigung)
        return out;
    // Only children that are keys or rockers and also TFunktionsContainer are taken.
    for (TDataBasis* child : device.Children(betaetigung))
        if (child->GetDatentyp() == dtTsTaste || child->GetDatentyp() == dtTsWippe)
            if (auto* c = dynamic_cast<TFunktionsContainer*>(child))
                out.push_back(c);
    return out;
}

// The check pass and its question. A function that must give way takes its
// objects with it: its block goes to `bloecke`, so that the caller's one
// deletion check asks for them before anything is changed.
bool FrageTastenWippen(TDeviceInstanzQelto& device, TPruefung pruefung, int frage, std::list<int>& bloecke)
{
    if (!device.GetPointerFromSystem())
        return false;
    bool aenderung = false;
    for (TFunktionsContainer* c : Traeger(device)) {
        bool diese = false;
        // With apply false the member only reports in diese whether the key or rocker would
        // change; a false return stops everything.
        if (!(c->*pruefung)(diese, false))
            return false;
        if (!diese)
            continue;
        aenderung = true;
        // Only a carrier with a positive display order adds its block to the list.
        if (auto* traeger = dynamic_cast<TTsFunktionsTraeger*>(c); traeger && traeger->GetDisplayOrder() > 0)
            bloecke.push_back(traeger->GetDisplayOrder());
    }
    // The question is put only when some key or rocker would change; no change counts as yes.
    return !aenderung || ui::MessageBox(LoadCatalogueText(frage), LoadCatalogueText(9043),
                                        ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES;
}

// The apply pass: every key and rocker follows the device functions.
bool WendeTastenWippenAn(TDeviceInstanzQelto& device, TPruefung pruefung)
{
    if (!device.GetPointerFromSystem())
        return false;
    // All changes of the apply pass happen under one tree guard.
    TTreeGuard guard(device.FormVerw);
    for (TFunktionsContainer* c : Traeger(device)) {
        bool aenderung = false;
        // A failing key or rocker stops the pass; those before it stay changed.
        if (!(c->*pruefung)(aenderung, true))
            return false;
    }
    return true;
}

bool PruefeTastenWippen(TDeviceInstanzQelto& device, bool ask, TPruefung pruefung, int frage)
{
    // With ask, the question and the deletion check come before any change; without it, the apply
    // pass runs straight away.
    if (ask) {
        std::list<int> bloecke;
        if (!FrageTastenWippen(device, pruefung, frage, bloecke))
            return false;
        if (!bloecke.empty() && !device.CheckIfDeleteObjectsAllowed(bloecke))
            return false;
    }
    return WendeTastenWippenAn(device, pruefung);
}

}  // namespace

bool TDeviceInstanzQelto::CheckTastenWippenFkt(bool ask)
{
    // CheckFunktion and CheckFunktionValues share this path and differ only in the member and the
    // question text.
    return PruefeTastenWippen(*this, ask, &TFunktionsContainer::CheckFunktion, 9185);
}

bool TDeviceInstanzQelto::CheckTastenWippenFktValues(bool ask)
{
    return PruefeTastenWippen(*this, ask, &TFunktionsContainer::CheckFunktionValues, 9186);
}

bool TDeviceInstanzQelto::FrageTastenWippenFkt(std::list<int>& bloecke)
{
    // Question and block list only: SchalteFunktionAus adds its own objects to the list before its
    // one deletion check.
    return FrageTastenWippen(*this, &TFunktionsContainer::CheckFunktion, 9185, bloecke);
}

bool TDeviceInstanzQelto::AnpassenTastenWippenFkt()
{
    // Applies without any question; the caller must have asked already.
    return WendeTastenWippenAn(*this, &TFunktionsContainer::CheckFunktion);
}

bool TDeviceInstanzQelto::SchalteFunktionAus(TDataBasis* funktion, bool sensorBleibt,
                                             const std::function<bool()>& entferne,
                                             const std::function<void()>& ohneDaten)
{
    // Order: ask about keys and rockers, collect the objects that will go, ask once whether they
    // may go, then change everything under the tree guard.
    TQeltoSystem* system = GetPointerFromSystem();
    if (!system)
        return false;
    // Every question first: a No to any of them leaves the device as it was.
    std::list<int> displayOrders;
    if (!FrageTastenWippenFkt(displayOrders))
        return false;
    // The sensor branch goes with the function only when no other switch needs it.
    TDataBasis* sensor = sensorBleibt ? nullptr : GetPointerFromDatenTyp(system, dtTastsensorFunktion);
    if (sensor)
        FillDONListWithEtsObjectsRecursivFromParent(&displayOrders, sensor);
    if (funktion)
        FillDONListWithEtsObjectsRecursivFromParent(&displayOrders, funktion);
    if (!displayOrders.empty() && !CheckIfDeleteObjectsAllowed(displayOrders))
        return false;

    TTreeGuard guard(FormVerw);
    // Keys and rockers follow the device functions before the function is removed.
    if (!AnpassenTastenWippenFkt())
        return false;
    if (!funktion) {
        // Stored data with the function's switch on but without its records:
        // there is nothing to remove, and the switch stays off.
        if (ohneDaten)
            ohneDaten();
        return true;
    }
    // entferne does the removal; a false return leaves the sensor branch in place.
    if (!entferne())
        return false;
    // The sensor branch is removed last, and only if it still exists after entferne.
    if (sensor && GetPointerFromDatenTyp(system, dtTastsensorFunktion))
        return DeleteTastsensorFunktion(system);
    return true;
}

bool TDeviceInstanzQelto::ModifyTastenWippenFunktion(bool ask) { return CheckTastenWippenFkt(ask); }
bool TDeviceInstanzQelto::ModifyTastenWippenFunktionValues(bool ask) { return CheckTastenWippenFktValues(ask); }

// ---------------------------------------------------------------- rebuilding

bool TDeviceInstanzQelto::InitDaten_TastsensorFunktion(const TDatenStruktur& stored)
{
    const TDatenStruktur record = stored;
    const HWND main = GetMainFormHandle();
    TQeltoSystem* system = GetPointerFromSystem();
    TDataBasis* object = nullptr;
    switch (record.Typ) {
    case dtTastsensorFunktion:
        object = new TTastsensorFunktion(main, record.System, record.Parent, record.Name, record.Handle);
        break;
    case dtTsSperrverhalten:
    case dtTsBetaetigung:
        // The locking behaviour and the key operation need the key count; without keys they are
        // not rebuilt.
        if (!system || system->GetAnzahlTasten() < 1)
            return false;
        if (record.Typ == dtTsSperrverhalten)
            object = new TTsSperrverhalten(main, record.System, record.Parent, record.Name,
                                           system->GetAnzahlTasten(), record.Handle);
        else
            object = new TTsBetaetigung(main, record.System, record.Parent, record.Name, system->GetAnzahlTasten(),
                                        record.Handle);
        break;
    case dtTsTaste:
        // Keys, rockers and status objects are constructed with number 0 before the record is read
        // into them.
        object = new TTsTaste(main, record.System, record.Parent, record.Name, 0, record.Handle);
        break;
    case dtTsWippe:
        object = new TTsWippe(main, record.System, record.Parent, record.Name, 0, record.Handle);
        break;
    case dtTsTasteStatus:
        object = new TTsTasteStatus(main, record.System, record.Parent, record.Name, 0, record.Handle);
        break;
    case dtTsWippeStatus:
        object = new TTsWippeStatus(main, record.System, record.Parent, record.Name, 0, record.Handle);
        break;
    default: {
        // Any other type is looked up among the key functions first, then among the rocker
        // functions; the index found picks the function to make, and an unknown type returns
        // false.
        const int taste = tsfkt::FunktionsIndex(tsfkt::TastenFunktionen(), record.Typ);
        const int wippe = tsfkt::FunktionsIndex(tsfkt::WippenFunktionen(), record.Typ);
        if (taste >= 0)
            object = NeueTastenFunktion(false, taste, main, record.System, record.Parent, record.Name, record.Handle);
        else if (wippe >= 0)
            object = NeueTastenFunktion(true, wippe, main, record.System, record.Parent, record.Name, record.Handle);
        else
            return false;
        break;
    }
    }
    // Every branch that reaches here has set object.
    object->ReadDatenSatz(record);
    SetPointer2List(object);
    return true;
}

// ------------------------------------------------------------------ requests

bool TDeviceInstanzQelto::CheckCreateKeyFunction(std::intptr_t) { return true; }

namespace {

// The request rows a key serves; a key operation and a rocker share some.
enum class TRolle { Taste, Wippe };

}  // namespace

bool TDeviceInstanzQelto::UserDeviceMessage_TastsensorFunktion(HWND mainWindow, tagRecUserDeviceMessage* request,
                                                              bool* result)
{
    if (!request) {
        *result = false;
        return false;
    }
    const short sender = SenderTyp(request);
    // Lookups by Datentyp start at the device object.
    TDataBasis* systemObject = GetDevice();

    auto gibSystem = [&]() {
        TQeltoSystem* system = GetPointerFromSystem();
        if (!system)
            return false;
        // The answer goes back in request->Objekt.
        request->Objekt = static_cast<TDataBasis*>(system);
        return true;
    };
    auto gibObjekt = [&](short typ) {
        TDataBasis* found = GetPointerFromDatenTyp(systemObject, typ);
        if (!found)
            return false;
        request->Objekt = found;
        return true;
    };
    // Only a child of the sender, registered with this device, is removed
    // or registered at the sender's request.
    auto kindDesSenders = [&](TDataBasis* object) {
        return request->Sender && object->GetParentHandle() == request->Sender->GetHandle();
    };
    auto entferneKind = [&]() {
        auto* object = static_cast<TDataBasis*>(request->Objekt);
        // An empty Objekt counts as done.
        if (!object)
            return true;
        // The pointer must also be the one registered under its handle.
        if (!kindDesSenders(object) || FindHandle(object->GetHandle()) != object)
            return false;
        // A function object removes its own objects first.
        if (auto* funktion = dynamic_cast<TFunktionBasis*>(object); funktion && !funktion->DeleteObjects())
            return false;
        Entferne(*this, object);
        return true;
    };
    auto registriereKind = [&]() {
        auto* object = static_cast<TDataBasis*>(request->Objekt);
        if (!object)
            return true;
        if (!kindDesSenders(object))
            return false;
        // Another object under the same handle blocks it; the same object registers again with its
        // record rewritten.
        if (TDataBasis* present = FindHandle(object->GetHandle()); present && present != object)
            return false;
        object->WriteDatenSatz(GetDatenSatz(object));
        SetPointer2List(object);
        return true;
    };
    // Rows shared by key operation, key and rocker come first; a rocker ends there with false, and
    // the rest only key operation and key serve.
    auto alsTraeger = [&](TRolle rolle) -> bool {
        switch (request->Art) {
        case 0:
            // CheckCreateKeyFunction returns true for any value.
            return CheckCreateKeyFunction(request->Wert);
        case 1:
            return entferneKind();
        case 2:
            return gibSystem();
        case 7:
            return registriereKind();
        case 9:
            return gibObjekt(dtReglerFunktion);
        case 31:
            return gibObjekt(dtReglernebenstellenFunktion);
        default:
            break;
        }
        if (rolle == TRolle::Wippe)
            return false;
        switch (request->Art) {
        case 18:
            return gibObjekt(dtSzenenFunktion);
        case 20:
            return gibObjekt(dtRaumtemperaturSchaltuhr);
        case 32: {
            // Only the sender's own key follows its status-LED function.
            TDataBasis* object = nullptr;
            GetDataPointer(static_cast<int>(request->Wert), object);
            auto* taste = dynamic_cast<TTsTaste*>(object);
            // Another key or a failed lookup is let pass with true, and nothing changes.
            if (!taste || object != request->Sender)
                return true;
            return ModifyTastenStatus(mainWindow, taste, (request->Parameter & 0xFF) != 0);
        }
        case 34: {
            TDataBasis* object = nullptr;
            GetDataPointer(request->Id, object);
            // Here a mismatch answers false.
            if (!dynamic_cast<TTsTaste*>(object) || object != request->Sender)
                return false;
            return ConvertTastenStatusObjectGrpAddrAfterTemplateImport(object);
        }
        case 36: {
            TDataBasis* betaetigung = GetPointerFromDatenTyp(systemObject, dtTsBetaetigung);
            if (!betaetigung)
                return false;
            std::list<TDataBasis*> alle;
            GetAllPointerFromDatentyp(dtTsTasteStatus, &alle, betaetigung, true);
            // The first key status whose parent handle is Id answers true, and Objekt is set only
            // when the cast holds; none found gives false.
            for (TDataBasis* status : alle) {
                if (status->GetParentHandle() != request->Id)
                    continue;
                if (dynamic_cast<TTsTasteStatus*>(status))
                    request->Objekt = status;
                return true;
            }
            return false;
        }
        default:
            return false;
        }
    };

    *result = true;
    // From here on result is true; only the default branch sets it back when the request is not
    // kind 2.
    switch (sender) {
    case dtTsBetaetigung:
        // Kind 6 from the key operation rebuilds the pairs by their modes; its other kinds are
        // served as for a key.
        if (request->Art == 6)
            return ModifyTsBetaetigung(mainWindow, request->Sender);
        return alsTraeger(TRolle::Taste);
    case dtTsTaste:
        return alsTraeger(TRolle::Taste);
    case dtTsWippe:
        return alsTraeger(TRolle::Wippe);
    // Controller operation functions of keys and rockers get the system or the controller
    // functionality.
    case dtTastenFunktionReglerBedienung:
    case dtWippenFunktionReglerBedienung:
        if (request->Art == 2)
            return gibSystem();
        if (request->Art == 11)
            return gibObjekt(dtReglerFunktionalitaet);
        return false;
    case dtTsWippeStatus: {
        if (request->Art != 35)
            return false;
        TDataBasis* object = nullptr;
        GetDataPointer(request->Id, object);
        // The Id must lead to a rocker status, whose group addresses are then converted.
        if (!dynamic_cast<TTsWippeStatus*>(object))
            return false;
        return ConvertWippenStatusObjectGrpAddrAfterTemplateImport(object);
    }
    default:
        // Kind 2 is answered for any sender.
        if (request->Art == 2)
            return gibSystem();
        *result = false;
        return false;
    }
}

bool TDeviceInstanzQelto::WmUserDatenTransport_TastsensorFunktion(HWND, tagRecDatenTransport* request, bool* result)
{
    // The unit serves no data-transport request.
    *result = false;
    // A request is looked at only with a sender or a sender record, and it is still answered with
    // false.
    if (!request || (!request->Sender && !request->SenderDatensatz))
        return false;
    (void)SenderTyp(request);
    return false;
}

// ---------------------------------------------------------- status objects

namespace {

// Collected from the template side: its links, the group to send on (-1 for none) and its six
// flags, in GetFlags order.
struct TVorlage {
    std::vector<TObjektBasis::RecGrpAdrId> Links;
    long Senden = -1;
    bool Flags[6] = {false, false, false, false, false, false};
};

}  // namespace

// Links every communication object of the status object from 4610 on to the
// template's links, with the sending group and the template's flags.
static bool VerbindeStatusObjekte(TDeviceInstanzQelto& device, int statusHandle, const TVorlage& vorlage,
                                  bool nurSichtbare)
{
    std::vector<TDataBasis*> objekte;
    // Pointers are copied first, and a null entry stops the call with false.
    for (auto& [handle, object] : device.PointerList) {
        if (!object)
            return false;
        objekte.push_back(object);
    }
    for (TDataBasis* object : objekte) {
        if (object->GetParentHandle() != statusHandle || object->GetDatentyp() != dtEtsObjekt)
            continue;
        auto* ets = dynamic_cast<TEtsObjekt*>(object);
        // With nurSichtbare, one hidden communication object of the status stops the call.
        if (!ets || (nurSichtbare && !ets->IsVisible()))
            return false;
        // Objects with a DON below 4610 are left as they are.
        if (ets->GetDON() < 4610)
            continue;
        // A link the object holds already (data that carried it) stands as
        // the conversion would make it.
        for (const auto& link : vorlage.Links) {
            if (ets->ExistSubGroupId(link.SubGroupId))
                continue;
            // A failed link stops the call; links made before it stay.
            if (!device.LinkToSubGroup(static_cast<int>(link.SubGroupId), ets->GetHandle(), true))
                return false;
            // Each new link is recorded with the object's device object id.
            device.KonvertierteLinks.emplace_back(link.SubGroupId, ets->GetDeviceObjectId());
        }
        // The first template link's group becomes the sending group.
        if (vorlage.Senden >= 0)
            ets->SetGrpAdrSend(vorlage.Senden);
        // Our SetFlags answers whether a flag changed, not whether it could
        // set them: every answer goes on.
        const bool* f = vorlage.Flags;
        ets->SetFlags(f[0], f[1], f[2], f[3], f[4], f[5], true);
        ets->WriteDatenSatz(device.GetDatenSatz(ets));
    }
    return true;
}

bool TDeviceInstanzQelto::ConvertTastenStatusObjectGrpAddrAfterTemplateImport(TDataBasis* taste)
{
    if (!taste)
        return false;
    TVorlage vorlage;
    int statusHandle = 0;
    // The key's children give the template: every visible communication object with a DON from 100
    // to 2099 adds its links, the first link found gives the sending group, and the last such
    // object gives the flags. The key's status object is found in the same walk.
    for (auto& [handle, object] : PointerList) {
        if (!object)
            return false;
        if (object->GetParentHandle() != taste->GetHandle())
            continue;
        if (object->GetDatentyp() == dtEtsObjekt) {
            auto* ets = dynamic_cast<TEtsObjekt*>(object);
            // A hidden communication object below the key stops the conversion with false.
            if (!ets || !ets->IsVisible())
                return false;
            if (ets->GetDON() >= 100 && ets->GetDON() <= 2099) {
                for (const auto& link : ets->GetSubGroupIds())
                    vorlage.Links.push_back(link);
                if (!vorlage.Links.empty())
                    vorlage.Senden = vorlage.Links.front().SubGroupId;
                bool* f = vorlage.Flags;
                ets->GetFlags(f[0], f[1], f[2], f[3], f[4], f[5]);
            }
        } else if (object->GetDatentyp() == dtTsTasteStatus) {
            statusHandle = object->GetHandle();
        }
    }
    // No links or no status object: nothing to convert, and true.
    if (vorlage.Links.empty() || statusHandle == 0)
        return true;
    // Here a hidden object of the status stops the call, since nurSichtbare is true.
    return VerbindeStatusObjekte(*this, statusHandle, vorlage, true);
}

bool TDeviceInstanzQelto::ConvertWippenStatusObjectGrpAddrAfterTemplateImport(TDataBasis* wippeStatus)
{
    if (!wippeStatus)
        return false;
    TVorlage vorlage;
    for (auto& [handle, object] : PointerList) {
        if (!object)
            return false;
        // The rocker status converts its own objects, and the template comes from them as well.
        if (object->GetParentHandle() != wippeStatus->GetHandle() || object->GetDatentyp() != dtEtsObjekt)
            continue;
        auto* ets = dynamic_cast<TEtsObjekt*>(object);
        if (!ets || !ets->IsVisible())
            return false;
        // Only DONs from 1700 to 1799 can give the template; the first of them with links does,
        // and the walk stops there. Example: DON 1700 without links is passed over, and DON 1701
        // with two links gives both.
        if (ets->GetDON() < 1700 || ets->GetDON() > 1799)
            continue;
        for (const auto& link : ets->GetSubGroupIds())
            vorlage.Links.push_back(link);
        if (vorlage.Links.empty())
            continue;
        vorlage.Senden = vorlage.Links.front().SubGroupId;
        bool* f = vorlage.Flags;
        ets->GetFlags(f[0], f[1], f[2], f[3], f[4], f[5]);
        break;
    }
    if (vorlage.Links.empty())
        return true;
    // nurSichtbare is false, so hidden objects of the status are linked too.
    return VerbindeStatusObjekte(*this, wippeStatus->GetHandle(), vorlage, false);
}
