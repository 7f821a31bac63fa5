// The group-address check of an import without its dialog: which group
// addresses the imported communication objects use, whether the device's
// group-address mirror has a fitting sub group for each, and the requests
// to create the missing ones. The dialog (FDlgGaCheck.h) shows this and lets
// the user choose; the importer reads the map and the list it leaves. No
// widgets here.
#pragma once

#include "devicedata/DatenManager.h"
#include "devicedata/DatenStruktur.h"

#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

class TMarvoGrpAdrBasis;
class TMarvoGrpAdrSub;

// One used group address.
struct TRecGroupAddrInfo {
    unsigned long Adresse = 0;  // the address found in the imported records ("Ist-Adresse")
    int ObjektTyp = 0;          // ETS object type of the first object using it, plus 1
    std::string TypText;
    unsigned char Status = 0;   // 0 in order, 1 wrong type, 2 missing
    std::string StatusText;
    std::string InfoText;       // the objects using it, one line each
    int Ziel = 0;               // the address the links are to use ("Soll-Adresse"); 0 = none yet
};

// A group address the importer is to create.
struct RecNewGroupAddr {
    int Adresse = 0;
    std::string Name;
    int SubGroupTyp = 0;  // the ETS object type
};

using TGaCheckMap = std::map<unsigned long, TRecGroupAddrInfo>;
using TNewGroupAddrList = std::list<RecNewGroupAddr>;
using TGrpAdrObjektMap = std::map<int, TMarvoGrpAdrBasis*>;

namespace gacheck {

enum TGaStatus : unsigned char { gsOk = 0, gsFalscherTyp = 1, gsFehlt = 2 };

// Adds the group address of one imported record (Param15) to the map: a new
// entry takes the type of the communication object `objekt` (Param8, the ETS
// type plus 1); every record adds one line "Objekt<number>: <name>" of its
// object to the entry's info text. A record without a group address (0) adds
// nothing, nor does a value outside 1 to 65535: that is no group address.
void CheckAndSaveGroupAddr(TGaCheckMap& map, const TDatenStruktur& record, const TDatenStruktur& objekt);

// Every group address of the imported communication objects (Typ 806) and
// of their child records, in record order. False when the records hold no
// communication object (nothing to check).
bool CollectUsedGroupAddr(TDatenManager<TDatenStruktur>* records, TGaCheckMap& map);

// The sub groups of the mirror by address, each address's sub groups in key
// order of the map. Made once per pass over the entries: a project may hold
// 65,536 sub groups and an import hundreds of addresses.
class TSubGroupIndex {
public:
    explicit TSubGroupIndex(const TGrpAdrObjektMap& subGroups);
    // KonvertEtsGAId: true with the sub group's ETS id when a sub group of
    // the address fits the object type (ETS type plus 1); a sub group without
    // linked objects (type -1) fits any. A later sub group of the same
    // address of another type makes it wrong. status: gsOk, gsFalscherTyp or
    // gsFehlt.
    bool Konvert(long* subGroupId, unsigned short address, int objectType, char* status) const;

private:
    std::vector<std::pair<unsigned short, const TMarvoGrpAdrSub*>> Subs;
};

// Sets status and status text of every entry: a chosen target or the
// address itself as target is in order, else the sub groups decide. adopt: an
// entry found in order takes its address as target. True when every entry
// is in order.
bool AbgleichStatusUsedGroupAddr(TGaCheckMap& map, const TGrpAdrObjektMap& subGroups, bool adopt);

// "Fehlende GA erzeugen": every missing entry without a target becomes its
// own target and in order, and its address is appended to the list to create
// with the name "Neue Untergruppe" and the entry's ETS type. An entry with a
// target is left alone, so a second run adds nothing.
void CreateFailedGa(TGaCheckMap& map, const TGrpAdrObjektMap& subGroups, TNewGroupAddrList& toCreate);

// The text of an object type (ETS type plus 1): "unsichtbar", "1 Bit" ...
// "VARDATA"; any other value "unbekannter Objekttyp <value>".
std::string GetObjTypText(int objectType);
// "Ok", "falscher Typ", "fehlt".
std::string StatusText(unsigned char status);

}  // namespace gacheck
