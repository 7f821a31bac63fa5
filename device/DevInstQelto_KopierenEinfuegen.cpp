// Copy and paste of key functions: a key's subtree as record lines, and such
// lines pasted onto another key and its subtree. The business objects take
// the data themselves (TDataBasis::Paste); the device chooses which record
// each object gets: a communication object the one of its ident, any other
// object the first one of its Datentyp.
#include "device/DevInstQelto.h"

#include "app/FehlerText.h"
#include "app/TextCatalogue.h"
#include "devicedata/KopierDaten.h"
#include "platform/basicf/DataBasis.h"
#include "platform/basicf/MessageCodes.h"
#include "platform/marvoetsh/ObjektBasis.h"
#include "platform/ui/Modal.h"

#include <exception>
#include <set>
#include <string>
#include <vector>

namespace {

// The child record of the handle below the parent, without making one when
// it is not there.
const TDatenStruktur* FindeKind(TDeviceInstanz& device, int system, int parent, int handle)
{
    const auto sys = device.DataMapSystem.find(system);
    if (sys == device.DataMapSystem.end() || !sys->second)
        return nullptr;
    auto [first, last] = sys->second->equal_range(parent);
    for (auto it = first; it != last; ++it)
        if (it->second.Handle == handle)
            return &it->second;
    return nullptr;
}

// Appends the continuation records of the record; a chain that names a
// record that is not there, or one met before, ends.
void FolgeDaten(TDeviceInstanz& device, const TDatenStruktur& record, rtl::TStrings& lines, std::set<int>& kopiert)
{
    for (int next = record.Next; next > 0;) {
        const TDatenStruktur* r = FindeKind(device, record.System, record.Handle, next);
        if (r == nullptr || !kopiert.insert(next).second)
            break;
        lines.Add(r->GetDatensatz());
        next = r->Next;
    }
}

void AlleKindDaten(TDeviceInstanz& device, TDataBasis* object, rtl::TStrings& lines, std::set<int>& kopiert)
{
    // The records are copied first: a walk that recursed while holding the
    // store's range would be no worse, but the copy keeps it independent of
    // what a lookup may do to the index.
    std::vector<TDatenStruktur> kinder;
    auto [first, last] = device.GetChildIteratorPair(object);
    for (auto it = first; it != last; ++it)
        kinder.push_back(it->second);
    for (const TDatenStruktur& r : kinder) {
        // A continuation record is copied with its chain, and a record is
        // copied once however the store links it.
        if (!kopiert.insert(r.Handle).second)
            continue;
        lines.Add(r.GetDatensatz());
        FolgeDaten(device, r, lines, kopiert);
        TDataBasis* kind = nullptr;
        if (device.GetDataPointer(r.Handle, kind) && kind != nullptr && kind != object)
            AlleKindDaten(device, kind, lines, kopiert);
    }
}

// The copied record found and its continuation records, as a container for
// TDataBasis::Paste; false when a continuation record is missing (the
// lines were checked before, so it is not).
bool KetteAusKopie(TDatenManager<TDatenStruktur>& kopie, const TDatenStruktur& erster,
                   TDatenManager<TDatenStruktur>& ziel)
{
    ziel.AddDatensatz(&erster);
    std::set<int> gesehen{erster.Handle};
    for (int next = erster.Next; next >= 1;) {
        TDatenStruktur r;
        if (!kopie.GetDatenSatzByFeld("Handle", next, r) || !gesehen.insert(next).second)
            return false;
        ziel.AddDatensatz(&r);
        next = r.Next;
    }
    return true;
}

void Schreiben(TDeviceInstanz& device, TDataBasis* object)
{
    if (TDatenStruktur* r = device.GetDatenSatz(object))
        object->WriteDatenSatz(r);
}

}  // namespace

bool TDeviceInstanzQelto::GetCopyData(TDataBasis* object, rtl::TStrings* lines)
{
    if (object == nullptr || lines == nullptr)
        return true;
    if (object->GetDatentyp() != dtTsTaste)
        return false;
    const TDatenStruktur* taste =
        FindeKind(*this, object->GetSystemHandle(), object->GetParentHandle(), object->GetHandle());
    if (taste == nullptr)
        return false;
    rtl::TStringList kopie;
    std::set<int> kopiert{taste->Handle};
    kopie.Add(taste->GetDatensatz());
    FolgeDaten(*this, *taste, kopie, kopiert);
    AlleKindDaten(*this, object, kopie, kopiert);
    lines->AddStrings(kopie);
    return true;
}

void TDeviceInstanzQelto::GetAllChildData(TDataBasis* object, rtl::TStrings* lines)
{
    if (object == nullptr || lines == nullptr)
        return;
    std::set<int> kopiert{object->GetHandle()};
    AlleKindDaten(*this, object, *lines, kopiert);
}

bool TDeviceInstanzQelto::Einfuegen(TDataBasis* object, rtl::TStrings* lines)
{
    if (object == nullptr || lines == nullptr || lines->Count() == 0)
        return true;
    // Every line is checked before anything is pasted: only a key's copy
    // goes, and only onto a key.
    std::string grund;
    if (object->GetDatentyp() != dtTsTaste || !kopierdaten::Pruefen(*lines, dtTsTaste, grund))
        return false;
    bool ok = true;
    try {
        const std::string text = lines->Text();
        TDatenManager<TDatenStruktur> kopie(text.data(), static_cast<int>(text.size()));
        TDatenStruktur erster;
        if (!kopie.GetDatenSatzByFeld("Typ", static_cast<int>(object->GetDatentyp()), erster))
            return false;
        TDatenManager<TDatenStruktur> ziel("", 0);
        std::string fehler;
        if (!KetteAusKopie(kopie, erster, ziel) || !object->Paste(&ziel, fehler))
            return false;  // the key keeps its function: its objects are not the copied ones
        Schreiben(*this, object);
        if (!PasteKinder(object, kopie, erster.Handle, fehler))
            ok = false;
        if (MainForm != nullptr)
            SendMessage(GetMainFormHandle(), WM_USER_SETDATACHANGED, 0, 0);
    } catch (const std::exception& e) {
        ui::MessageBox(FehlerText(e), LoadCatalogueText(9099), ui::MB_OK | ui::MB_ICONERROR);
        ok = false;
    }
    return ok;
}

bool TDeviceInstanzQelto::PasteDataToAllChilds(TDataBasis* object, TDatenManager<TDatenStruktur>* records,
                                               std::string& fehler)
{
    if (object == nullptr || records == nullptr)
        return false;
    return PasteKinder(object, *records, -1, fehler);
}

bool TDeviceInstanzQelto::PasteKinder(TDataBasis* object, TDatenManager<TDatenStruktur>& records, int kopieParent,
                                      std::string& fehler)
{
    bool ok = true;
    std::set<int> erledigt;
    std::set<int> vergeben;  // copied records already given to a child
    // The walk starts again after every paste: a paste may replace the
    // object's children. The done handles keep a child from being pasted
    // twice.
    for (;;) {
        TDataBasis* kind = nullptr;
        auto [first, last] = GetChildIteratorPair(object);
        for (auto it = first; it != last; ++it) {
            const int handle = it->second.Handle;
            if (erledigt.count(handle) != 0)
                continue;
            TDataBasis* k = nullptr;
            if (!GetDataPointer(handle, k) || k == nullptr || k == object)
                continue;
            erledigt.insert(handle);
            kind = k;
            break;
        }
        if (kind == nullptr)
            break;
        // The child's copied record: among the copied children of the
        // record the object took. A communication object takes the one of
        // its ident and its place in its block (the objects of one block
        // share an ident until the project gives them theirs); any other
        // object the first one of its Datentyp.
        const TDatenStruktur* gefunden = nullptr;
        for (const auto& [key, r] : records.Daten) {
            if ((kopieParent >= 0 && r.Parent != kopieParent) || vergeben.count(r.Handle) != 0 ||
                r.Typ != kind->GetDatentyp())
                continue;
            if (r.Typ == dtEtsObjekt) {
                auto* ets = static_cast<TEtsObjekt*>(kind);
                if (r.Param9 != ets->GetObjIdent() || r.Param2 != ets->GetIndex())
                    continue;
            }
            gefunden = &r;
            break;
        }
        if (gefunden == nullptr) {
            ok = false;  // the child keeps its data
            continue;
        }
        vergeben.insert(gefunden->Handle);
        const TDatenStruktur kopie = *gefunden;
        TDatenManager<TDatenStruktur> daten("", 0);
        if (!KetteAusKopie(records, kopie, daten))
            ok = false;
        if (!kind->Paste(&daten, fehler)) {
            ok = false;
            continue;  // a child that refused has not the copied children
        }
        Schreiben(*this, kind);
        if (!PasteKinder(kind, records, kopieParent >= 0 ? kopie.Handle : -1, fehler))
            ok = false;
    }
    return ok;
}
