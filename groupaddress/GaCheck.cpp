/*
 * Collects the group addresses used by imported records into a map keyed by address, rates each
 * against the mirror's sub groups, and records the addresses to create. CollectUsedGroupAddr walks
 * the records once and feeds every object and its direct children to CheckAndSaveGroupAddr.
 * AbgleichStatusUsedGroupAddr and CreateFailedGa each build a TSubGroupIndex and look every entry
 * up with Konvert. The target field ties these together: a non-zero target counts as in order
 * without any lookup, and CreateFailedGa skips such entries.
 */
#include "groupaddress/GaCheck.h"

#include "app/TextCatalogue.h"
#include "platform/basicf/Datentyp.h"
#include "platform/marvoetsh/GrpAdr.h"

#include <algorithm>
#include <unordered_map>

namespace gacheck {

void CheckAndSaveGroupAddr(TGaCheckMap& map, const TDatenStruktur& record, const TDatenStruktur& objekt)
{
    // A group address is a 16-bit value and 0 means none.
    if (record.Param15 <= 0 || record.Param15 > 0xFFFF)
        return;
    const auto adresse = static_cast<unsigned long>(record.Param15);
    const std::string zeile = "Objekt" + std::to_string(objekt.Param4) + ": " + objekt.Name;
    // A further record with an address already in the map only appends its object's line; type and
    // type text stay those of the first object. Example: objects 3 and 7 on one address give one
    // entry with the heading and two lines.
    auto it = map.find(adresse);
    if (it != map.end()) {
        TRecGroupAddrInfo& info = it->second;
        // Puts the heading back in front of the lines if the text has been emptied.
        if (info.InfoText.empty())
            info.InfoText = LoadCatalogueText(8020);
        info.InfoText += "\r\n" + zeile;
        return;
    }
    TRecGroupAddrInfo info;
    info.Adresse = adresse;
    info.ObjektTyp = objekt.Param8;
    info.TypText = GetObjTypText(objekt.Param8);
    info.InfoText = LoadCatalogueText(8020) + "\r\n" + zeile;
    info.Ziel = 0;
    map.emplace(adresse, std::move(info));
}

bool CollectUsedGroupAddr(TDatenManager<TDatenStruktur>* records, TGaCheckMap& map)
{
    if (records == nullptr)
        return false;
    // One walk of the records: the objects in order, and the children of
    // each handle in order.
    std::vector<const TDatenStruktur*> objekte;
    // Children are grouped by parent handle in the same walk, so each object finds its children
    // without walking the records again; only direct children are used.
    std::unordered_map<int, std::vector<const TDatenStruktur*>> kinder;
    for (const TDatenStruktur* r = records->GetFirst(); r != nullptr; r = records->GetNext()) {
        if (r->Typ == dtEtsObjekt)
            objekte.push_back(r);
        kinder[r->Parent].push_back(r);
    }
    if (objekte.empty())
        return false;
    for (const TDatenStruktur* objekt : objekte) {
        // The object record itself is checked first, as its own object; its children follow, with
        // the object's type and name.
        CheckAndSaveGroupAddr(map, *objekt, *objekt);
        const auto it = kinder.find(objekt->Handle);
        if (it == kinder.end())
            continue;
        for (const TDatenStruktur* kind : it->second)
            CheckAndSaveGroupAddr(map, *kind, *objekt);
    }
    return true;
}

TSubGroupIndex::TSubGroupIndex(const TGrpAdrObjektMap& subGroups)
{
    Subs.reserve(subGroups.size());
    // Only entries that are TMarvoGrpAdrSub are indexed; other kinds in the map are skipped.
    for (const auto& [id, object] : subGroups)
        if (const auto* sub = dynamic_cast<const TMarvoGrpAdrSub*>(object))
            Subs.emplace_back(sub->GetKomplettGrpAdr(0), sub);
    // Stable: the sub groups of one address keep the key order of the map.
    std::stable_sort(Subs.begin(), Subs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

bool TSubGroupIndex::Konvert(long* subGroupId, unsigned short address, int objectType, char* status) const
{
    char st = gsFehlt;
    bool found = false;
    // lower_bound finds the first sub group of the address, and the loop then visits every sub
    // group of that address.
    auto it = std::lower_bound(Subs.begin(), Subs.end(), address,
                               [](const auto& e, unsigned short a) { return e.first < a; });
    for (; it != Subs.end() && it->first == address; ++it) {
        const int typ = it->second->GetSubAdrTyp();
        // objectType is the ETS type plus 1, while the sub group holds the ETS type. Example:
        // objectType 2 fits typ 1 or typ -1, but typ 3 sets gsFalscherTyp and ends the walk, even
        // after an earlier fit. An address with no sub group keeps gsFehlt.
        if (objectType != typ + 1 && typ != -1) {
            st = gsFalscherTyp;
            found = false;
            break;
        }
        // Written on each fit, so the last fitting sub group's id is the one left.
        if (subGroupId)
            *subGroupId = it->second->GetEtsId();
        st = gsOk;
        found = true;
    }
    if (status)
        *status = st;
    return found;
}

std::string StatusText(unsigned char status)
{
    switch (status) {
    case gsOk:
        return LoadCatalogueText(8005);
    case gsFalscherTyp:
        return LoadCatalogueText(8006);
    default:
        // Any value other than gsOk and gsFalscherTyp reads as missing.
        return LoadCatalogueText(8004);
    }
}

bool AbgleichStatusUsedGroupAddr(TGaCheckMap& map, const TGrpAdrObjektMap& subGroups, bool adopt)
{
    const TSubGroupIndex index(subGroups);
    bool allesOk = true;
    for (auto& [adresse, info] : map) {
        if (info.Ziel != 0) {
            // The address itself or a target the user chose.
            info.Status = gsOk;
        } else {
            char status = gsFehlt;
            long id = 0;
            index.Konvert(&id, static_cast<unsigned short>(adresse), info.ObjektTyp, &status);
            info.Status = static_cast<unsigned char>(status);
            // Only with adopt set does an in-order entry become its own target; the dialog's
            // recheck leaves such entries at target 0.
            if (status == gsOk && adopt)
                info.Ziel = static_cast<int>(adresse);
        }
        info.StatusText = StatusText(info.Status);
        if (info.Status != gsOk)
            allesOk = false;
    }
    return allesOk;
}

void CreateFailedGa(TGaCheckMap& map, const TGrpAdrObjektMap& subGroups, TNewGroupAddrList& toCreate)
{
    const TSubGroupIndex index(subGroups);
    for (auto& [adresse, info] : map) {
        if (info.Ziel != 0)
            continue;
        char status = gsFehlt;
        long id = 0;
        index.Konvert(&id, static_cast<unsigned short>(adresse), info.ObjektTyp, &status);
        // Only missing entries are created; a wrong-type entry stays for the user to give a
        // target.
        if (status != gsFehlt)
            continue;
        info.Ziel = static_cast<int>(adresse);
        info.Status = gsOk;
        info.StatusText = StatusText(gsOk);
        // ObjektTyp minus 1 turns the stored type back into the ETS type that RecNewGroupAddr
        // holds.
        toCreate.push_back(RecNewGroupAddr{static_cast<int>(adresse), LoadCatalogueText(8016), info.ObjektTyp - 1});
    }
}

std::string GetObjTypText(int objectType)
{
    // The ETS types plus 1; after 4 bytes come 6, 8, 10 and 14 bytes.
    static constexpr int kTexte[17] = {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008,
                                       1009, 1010, 1011, 1013, 1015, 1016, 1033, 1017};
    // Values 0 to 16 index the table; any other value, for example 17, gives the catalogue's text
    // 1018 followed by " 17".
    if (objectType >= 0 && objectType <= 16)
        return LoadCatalogueText(kTexte[objectType]);
    return LoadCatalogueText(1018) + " " + std::to_string(objectType);
}

}  // namespace gacheck
