// The group-address check of an import ("Gruppenadressen prüfen"): every
// group address the imported communication objects use is checked against the
// sub groups of the device's group-address mirror; when one is missing or is
// linked to objects of another type, the user chooses a target for it or marks
// it for creation. The importer then creates the marked addresses and moves
// each imported link to its target.
#pragma once

#include "devicedata/DatenManager.h"
#include "devicedata/DatenStruktur.h"

#include <QDialog>

#include <list>
#include <map>
#include <string>

class TMarvoGrpAdrBasis;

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

// The importer passes no owner, the device's main-group and sub-group maps
// (GrpAdrMainMap, GrpAdrSubMap), TDM::GroupAddressLevels == 3,
// TDM::GroupAddressView == 2, an empty map and an empty list.
//
// CheckGaConsistence(records): 1 when every used address is in order (then
// each entry's target is its address and no dialog is shown) or the user chose
// OK; any other value (the dialog's Abort) ends the import. The map then holds
// per used address the target (0 = drop the link) and the list the addresses
// to create.
//
// KonvertEtsGAId(subGroupId, subGroups, address, objectType, unused, status):
// true with the sub group's ETS id when a sub group of that address fits the
// object type (a sub group without linked objects, type -1, fits any);
// status 0 in order, 1 wrong type, 2 missing.
class TFDlgGaCheck : public QDialog {
public:
    TFDlgGaCheck(QWidget* owner, const TGrpAdrObjektMap& mainGroups, const TGrpAdrObjektMap& subGroups,
                 bool threeLevels, bool freeView, TGaCheckMap* usedAddresses, TNewGroupAddrList* toCreate);
    ~TFDlgGaCheck() override;

    int CheckGaConsistence(TDatenManager<TDatenStruktur>* records);

    static bool KonvertEtsGAId(long* subGroupId, const TGrpAdrObjektMap& subGroups, unsigned short address,
                               int objectType, std::string* unused, char* status);
    static std::string GetObjTypText(int objectType);
};
