// The device instance and plug-in data that the project imported or copied
// with a device: the data are taken into the device and every project id in
// them is given the value of the new device (the device itself, its
// communication objects, the sub groups its objects are linked to).
//
// All or nothing: the device's records, objects and side data are set aside
// while the data are read and converted, and come back when anything fails;
// the project is changed (links removed) only after every object converted,
// and the links removed go back when a later removal fails.
#include "devicedata/DevInst.h"

#include "app/DaMo.h"
#include "app/FehlerText.h"
#include "app/FormServices.h"
#include "app/TextCatalogue.h"
#include "platform/basicf/DataBasis.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/ets2ext/Ets2Ext.h"
#include "platform/marvoetsh/GrpAdr.h"
#include "platform/marvoetsh/MarvoEtsDevice.h"
#include "platform/marvoetsh/ObjektBasis.h"
#include "platform/ui/Modal.h"

#include <algorithm>
#include <exception>
#include <set>
#include <unordered_map>
#include <utility>

namespace {

constexpr int kImport = 0;

// The meter positions of the conversion of the ids: from 21 up, one step per
// use, never beyond 79, because the caller's own steps run from 80 to 99.
constexpr unsigned short kErsteObjektPosition = 21;
constexpr unsigned short kLetzteObjektPosition = 79;

bool ThreeLevels() { return !DM || DM->GroupAddressLevels == 3; }

// The meter may be missing: then nothing is shown and nothing cancelled.
void Position(TEtsProgressDialog* meter, unsigned short position)
{
    if (meter)
        meter->EtsMeterSetPosition(position);
}

bool Abgebrochen(TEtsProgressDialog* meter) { return meter && meter->EtsGetAbortFlag(); }

// An object of type t (ETS code + 1) may use a sub group whose objects have
// type s (ETS code), or one without objects yet (-1).
bool TypPasst(int objectType, int subAdrTyp) { return subAdrTyp == -1 || objectType == subAdrTyp + 1; }

// Whether the import gives the object another function than the project has:
// the project enables its number (communication object `commObjectId`) by
// another parameter or value than the data's object.
bool FunktionWechselt(TEts2Cdi* cdi, const TEtsObjekt& object, long commObjectId)
{
    // An object no parameter enables has no function to change.
    if (object.GetDON() <= 0)
        return false;
    if (!cdi)
        return false;
    DAL_COMM_OBJECT comm{};
    comm.Size = sizeof comm;
    DAL_PARAMETER param{};
    param.Size = sizeof param;
    // What cannot be read is taken for the same function: the project's
    // links then stay.
    if (cdi->DalGetCommunicationObjectData(3, static_cast<std::int32_t>(commObjectId), -1, -1, &comm) != 0 ||
        cdi->DalGetParameterData(1, -1, static_cast<std::int32_t>(object.GetDON()), -1, &param) != 0)
        return false;
    return comm.ParameterId != param.ParameterId || comm.EnablingValue != object.GetEnablingValue();
}

}  // namespace

// ------------------------------------------------------ the device set aside

// What the device holds before the data are taken in: records, objects and
// their handles, data and side streams, the group-address mirror, and the
// settings the load of the data writes into the data module and the project
// windows. Given back on destruction unless kept; kept, it frees the old
// objects instead.
class TDeviceInstanz::TGeraeteStand {
public:
    explicit TGeraeteStand(TDeviceInstanz& device) : d_(device)
    {
        records_ = std::exchange(d_.DataMapSystem, {});
        index_ = std::exchange(d_.RecordsByHandle, {});
        objects_ = std::exchange(d_.PointerList, {});
        handleMap_ = std::exchange(d_.DataMapHandle, {});
        typMap_ = std::exchange(d_.DataMapTyp, {});
        device_ = std::exchange(d_.Device, nullptr);
        eibHandle_ = std::move(d_.EibHandle);
        datenStream_ = std::exchange(d_.DatenStream, std::make_unique<rtl::TMemoryStream>());
        compData_ = std::exchange(d_.CompDataStream, std::make_unique<rtl::TMemoryStream>());
        charSet_ = std::exchange(d_.CharSetStream, std::make_unique<rtl::TMemoryStream>());
        deviceText_ = std::exchange(d_.DeviceTextStream, std::make_unique<rtl::TMemoryStream>());
        leseFehler_ = d_.LeseFehler;
        grpMain_ = std::exchange(d_.GrpAdrMainMap, {});
        grpSub_ = std::exchange(d_.GrpAdrSubMap, {});
        grpLoaded_ = std::exchange(d_.GrpAdrLoaded, false);
        addressCache_ = std::exchange(d_.SubGroupAddressCache, {});
        ranges_ = std::exchange(d_.GroupRangeList, {});
        rangeOrder_ = std::exchange(d_.GroupRangeOrder, {});
        if (DM) {
            swCreatedVersion_ = DM->SwCreatedVersion;
            swCreatedDate_ = DM->SwCreatedDate;
            blobHasGlobalParam_ = DM->BlobHasGlobalParam;
            groupAddressView_ = DM->GroupAddressView;
            groupAddressLevels_ = DM->GroupAddressLevels;
            groupRangeXmlFile_ = DM->GroupRangeXmlFile;
        }
        if (d_.MainForm)
            for (IFormVerw* form : d_.MainForm->ListFormVerw()) {
                if (!form)
                    continue;
                rtl::TStringList lines;
                form->GetListExpandedTreeNodes(&lines);
                expanded_.emplace_back(form, lines.Items());
            }
    }
    TGeraeteStand(const TGeraeteStand&) = delete;
    TGeraeteStand& operator=(const TGeraeteStand&) = delete;

    void Keep() { keep_ = true; }

    ~TGeraeteStand()
    {
        if (keep_) {
            Free(objects_, grpMain_, grpSub_, ranges_);
            return;
        }
        Free(d_.PointerList, d_.GrpAdrMainMap, d_.GrpAdrSubMap, d_.GroupRangeList);
        d_.DataMapSystem = std::move(records_);
        d_.RecordsByHandle = std::move(index_);
        d_.PointerList = std::move(objects_);
        d_.DataMapHandle = std::move(handleMap_);
        d_.DataMapTyp = std::move(typMap_);
        d_.Device = device_;
        d_.EibHandle = std::move(eibHandle_);
        d_.DatenStream = std::move(datenStream_);
        d_.CompDataStream = std::move(compData_);
        d_.CharSetStream = std::move(charSet_);
        d_.DeviceTextStream = std::move(deviceText_);
        d_.LeseFehler = leseFehler_;
        d_.GrpAdrMainMap = std::move(grpMain_);
        d_.GrpAdrSubMap = std::move(grpSub_);
        d_.GrpAdrLoaded = grpLoaded_;
        d_.SubGroupAddressCache = std::move(addressCache_);
        d_.GroupRangeList = std::move(ranges_);
        d_.GroupRangeOrder = std::move(rangeOrder_);
        if (DM) {
            DM->SwCreatedVersion = swCreatedVersion_;
            DM->SwCreatedDate = swCreatedDate_;
            DM->BlobHasGlobalParam = blobHasGlobalParam_;
            DM->GroupAddressView = groupAddressView_;
            DM->GroupAddressLevels = groupAddressLevels_;
            DM->GroupRangeXmlFile = groupRangeXmlFile_;
        }
        for (auto& [form, lines] : expanded_) {
            try {
                form->SetListExpandedTreeNodes(lines);
            } catch (const std::exception&) {
                // The window took the lines once; it keeps what it has.
            }
        }
    }

private:
    template <class Objects, class Groups, class Ranges>
    static void Free(Objects& objects, Groups& mains, Groups& subs, Ranges& ranges)
    {
        for (auto& [handle, object] : objects)
            delete object;
        objects.clear();
        for (auto* map : {&mains, &subs}) {
            for (auto& [id, object] : *map)
                delete object;
            map->clear();
        }
        for (auto& [handle, object] : ranges)
            delete object;
        ranges.clear();
    }

    TDeviceInstanz& d_;
    bool keep_ = false;
    std::map<int, std::unique_ptr<RecordMap>> records_;
    RecordIndex index_;
    std::map<int, TDataBasis*> objects_;
    std::map<int, const TDatenStruktur*> handleMap_;
    std::multimap<short, TDatenStruktur> typMap_;
    TDataBasis* device_ = nullptr;
    std::unique_ptr<TEibHandle> eibHandle_;
    std::unique_ptr<rtl::TMemoryStream> datenStream_, compData_, charSet_, deviceText_;
    std::string leseFehler_;
    std::map<int, TMarvoGrpAdrBasis*> grpMain_, grpSub_;
    bool grpLoaded_ = false;
    std::map<long, long> addressCache_;
    std::map<int, TDataBasis*> ranges_;
    std::vector<TDataBasis*> rangeOrder_;
    std::string swCreatedVersion_, swCreatedDate_, groupRangeXmlFile_;
    bool blobHasGlobalParam_ = false;
    std::uint8_t groupAddressView_ = 0;
    int groupAddressLevels_ = 3;
    std::vector<std::pair<IFormVerw*, std::vector<std::string>>> expanded_;
};

// ------------------------------------------------------------ import and copy

namespace {

// Data that break the rebuild of the objects end it: the device has its old
// state back once the exception has left CdiUebernahme.
template <class Step>
bool OhneAusnahme(Step step)
{
    try {
        return step();
    } catch (const std::exception& e) {
        ui::MessageBox(LoadCatalogueText(31785) + "\n" + FehlerText(e), LoadCatalogueText(9048),
                       ui::MB_OK | ui::MB_ICONERROR);
        return false;
    }
}

}  // namespace

bool TDeviceInstanz::MarvoCdiImport(rtl::TMemoryStream* data, TEtsProgressDialog* meter)
{
    return OhneAusnahme([&] { return CdiUebernahme(data, meter, 0); });
}

bool TDeviceInstanz::MarvoCdiCopy(rtl::TMemoryStream* data, TEtsProgressDialog* meter)
{
    return OhneAusnahme([&] { return CdiUebernahme(data, meter, 1); });
}

bool TDeviceInstanz::CdiUebernahme(rtl::TMemoryStream* data, TEtsProgressDialog* meter, int mode)
{
    Position(meter, 10);
    if (Abgebrochen(meter) || !data)
        return false;
    const bool import = mode == kImport;
    TGeraeteStand stand(*this);
    DatenStream->Bytes() = data->Bytes();
    DatenStream->SetPosition(0);
    if (!InitData())
        return false;
    // Data the device cannot be written from, or whose links run round, are
    // refused before the project is asked for anything.
    if (!Device) {
        ui::MessageBox(LoadCatalogueText(31783), LoadCatalogueText(9048), ui::MB_OK | ui::MB_ICONERROR);
        return false;
    }
    if (!TakeOverFits())
        return false;
    if (const std::string fault = KettenFehler(); !fault.empty()) {
        ui::MessageBox(fault, LoadCatalogueText(9048), ui::MB_OK | ui::MB_ICONERROR);
        return false;
    }
    if (meter)
        meter->EtsMeterSetText(LoadCatalogueText(9175));
    Position(meter, 15);
    if (import && Abgebrochen(meter))
        return false;
    const bool groups = GetGrpAdrFromServer();
    // Without the project's sub groups every link would look unknown and be
    // removed from the project. A copy keeps no link and needs none.
    if (import && (!groups || !LoadGrpAdr())) {
        ui::MessageBox(LoadCatalogueText(31784), LoadCatalogueText(9048), ui::MB_OK | ui::MB_ICONERROR);
        return false;
    }
    if (meter)
        meter->EtsMeterSetText(LoadCatalogueText(9030));
    Position(meter, 20);
    if (import && Abgebrochen(meter))
        return false;
    if (!KonvertEtsIds(mode, meter))
        return false;
    if (!ConvertAfterTakeOver(import))
        return false;
    stand.Keep();
    return true;
}

std::string TDeviceInstanz::KettenFehler()
{
    // The records of the store are walked by copy of their keys: the lookup
    // may build the index again, never the records.
    std::vector<std::pair<int, const TDatenStruktur*>> objects;
    for (const auto& [system, map] : DataMapSystem)
        if (map)
            for (const auto& [parent, record] : *map)
                if (record.Typ == dtEtsObjekt || record.Typ == dtEtsObjekt807)
                    objects.emplace_back(system, &record);
    for (const auto& [system, record] : objects) {
        std::set<int> seen{record->Handle};
        for (int next = record->Next; next > 0;) {
            if (!seen.insert(next).second)
                return TextWithValue(LoadCatalogueText(31782), "%s", record->Name);
            const auto found = FindRecord(system, record->Handle, next);
            if (found == RecordsByHandle.end())
                break;
            next = found->second->second.Next;
        }
    }
    return {};
}

bool TDeviceInstanz::KonvertEtsIds(int mode, TEtsProgressDialog* meter)
{
    unsigned short p = kErsteObjektPosition;
    const auto naechstePosition = [&] {
        Position(meter, p);
        p = std::min<unsigned short>(p + 1, kLetzteObjektPosition);
    };

    if (meter)
        meter->EtsMeterSetText1(LoadCatalogueText(9037));
    naechstePosition();
    if (Abgebrochen(meter))
        return false;
    if (auto* device = dynamic_cast<TMarvoEtsDevice*>(GetDevice())) {
        device->SetDeviceId(EtsDeviceId);
        device->WriteDatenSatz(GetDatenSatz(device));
    }
    if (meter)
        meter->EtsMeterSetText1(LoadCatalogueText(9219));
    naechstePosition();
    if (Abgebrochen(meter))
        return false;

    std::vector<int> handles;
    {
        TDatenManager<TDatenStruktur> records("", 0);
        CopyStrukturDatenToDB(&records, nullptr);
        TDatenManager<TDatenStruktur>* filtered = records.FilterFeldName("Typ", static_cast<short>(dtEtsObjekt));
        for (TDatenStruktur* r = filtered ? filtered->GetFirst() : nullptr; r; r = filtered->GetNext())
            handles.push_back(r->Handle);
    }
    std::list<DAL_DEVICE_PARAM> params;
    std::list<DAL_DEVICE_OBJECT> deviceObjects;
    CreateEtsDBList(params, deviceObjects);
    // The new device always has device objects and parameters; lists that
    // stay empty mean the project could not be read, and every object
    // would lose its ids and links as if the device did not enable it.
    if (!handles.empty() && (params.empty() || deviceObjects.empty())) {
        ui::MessageBox(LoadCatalogueText(31900), LoadCatalogueText(9048), ui::MB_OK | ui::MB_ICONERROR);
        return false;
    }

    std::unordered_map<unsigned short, TMarvoGrpAdrSub*> byAddress;
    for (const auto& [id, object] : GrpAdrSubMap)
        if (auto* sub = dynamic_cast<TMarvoGrpAdrSub*>(object))
            byAddress.emplace(sub->GetKomplettGrpAdr(0), sub);  // the first of an address stays
    SubGroupsByAddress = &byAddress;
    struct Index {
        const std::unordered_map<unsigned short, TMarvoGrpAdrSub*>*& index;
        ~Index() { index = nullptr; }
    } index{SubGroupsByAddress};

    // The objects whose project links are to be trimmed once all converted:
    // only those whose function the import changes. The project's links of
    // an object that keeps its function are the user's own, and the data
    // take them; a link of the data that did not convert is named and gone
    // from the data alone.
    std::vector<TEtsObjekt*> toTrim;
    for (int handle : handles) {
        auto* object = dynamic_cast<TEtsObjekt*>(FindHandle(handle));
        if (!object)
            continue;
        const std::string name = object->GetName(true);
        if (meter)
            meter->EtsMeterSetText2(name);
        naechstePosition();
        if (Abgebrochen(meter))
            return false;
        long commObjectId = 0, deviceObjectId = 0, deviceParamId = 0;
        if (!GetEtsIdFromObjNr(params, deviceObjects, object->GetObjectNr(),
                               static_cast<std::int8_t>(object->GetObjectType() - 1), commObjectId, deviceObjectId,
                               deviceParamId)) {
            // The project does not enable the object at this value: it keeps
            // no id of the old device (they would name another device's
            // objects) and no link.
            ui::MessageBox(LoadCatalogueText(9122) + "\n" + name + "\n" + LoadCatalogueText(31780),
                           LoadCatalogueText(9048), ui::MB_OK | ui::MB_ICONWARNING);
            object->SetCommObjectId(0);
            object->SetDeviceObjectId(0);
            object->SetDeviceParamId(0);
            object->ClearAllSubGroupLink();
            object->WriteDatenSatz(GetDatenSatz(object));
            continue;
        }
        object->SetCommObjectId(commObjectId);
        object->SetDeviceObjectId(deviceObjectId);
        object->SetDeviceParamId(deviceParamId);
        if (mode == kImport) {
            bool unconverted = false;
            if (!KonvertEtsGAIds(object, unconverted))
                return false;
            if (unconverted && FunktionWechselt(EtsCdi(), *object, commObjectId))
                toTrim.push_back(object);
        } else if (!LinkEtsAssociationToObjekt(object)) {
            return false;
        }
        object->WriteDatenSatz(GetDatenSatz(object));
    }

    std::vector<RecEntfernteVerbindung> removed;
    for (TEtsObjekt* object : toTrim)
        if (!UnlinkUnknownGA(object, removed)) {
            SetzeVerbindungenZurueck(removed);
            return false;
        }
    return true;
}

// ------------------------------------------------------------ links

TMarvoGrpAdrSub* TDeviceInstanz::SubGroupOfAddress(unsigned short address) const
{
    if (SubGroupsByAddress) {
        const auto it = SubGroupsByAddress->find(address);
        return it == SubGroupsByAddress->end() ? nullptr : it->second;
    }
    for (const auto& [id, object] : GrpAdrSubMap)
        if (auto* sub = dynamic_cast<TMarvoGrpAdrSub*>(object); sub && sub->GetKomplettGrpAdr(0) == address)
            return sub;
    return nullptr;
}

bool TDeviceInstanz::KonvertEtsGAIds(TEtsObjekt* object, bool& unconverted)
{
    if (!object)
        return false;
    unconverted = false;
    const std::vector<TObjektBasis::RecGrpAdrId> old = object->GetSubGroupIds();
    object->ClearAllSubGroupLink();
    std::vector<TObjektBasis::RecGrpAdrId> kept;
    for (const auto& link : old) {
        const TMarvoGrpAdrSub* sub = SubGroupOfAddress(link.GrpAdr);
        if (sub && TypPasst(object->GetObjectType(), sub->GetSubAdrTyp())) {
            kept.push_back({sub->GetEtsId(), link.GrpAdr});
            continue;
        }
        std::string address;
        GetGroupAddressString(link.GrpAdr, ThreeLevels(), address);
        std::string text = LoadCatalogueText(9138) + "\n" + address + "\n";
        if (sub)
            text += LoadCatalogueText(9248) + "\n";
        text += LoadCatalogueText(9141) + ": " + object->GetName(true);
        ui::MessageBox(text, LoadCatalogueText(9048), ui::MB_OK);
        unconverted = true;
    }
    for (const auto& link : kept)
        object->AddSubGroupLink(link.SubGroupId, link.GrpAdr, false);
    return true;
}

bool TDeviceInstanz::UnlinkUnknownGA(TEtsObjekt* object)
{
    std::vector<RecEntfernteVerbindung> removed;
    if (UnlinkUnknownGA(object, removed))
        return true;
    SetzeVerbindungenZurueck(removed);
    return false;
}

bool TDeviceInstanz::UnlinkUnknownGA(TEtsObjekt* object, std::vector<RecEntfernteVerbindung>& removed)
{
    if (!object)
        return false;
    const std::string name = object->GetName(true);
    const auto failed = [&] {
        ui::MessageBox(LoadCatalogueText(9105) + "\n" + name, LoadCatalogueText(9048), ui::MB_OK | ui::MB_ICONERROR);
        return false;
    };
    TEts2Cdi* cdi = EtsCdi();
    if (!cdi)
        return failed();
    const auto deviceObjectId = static_cast<std::int32_t>(object->GetDeviceObjectId());
    // The links are read whole before the first goes: removing one moves
    // the places of the others.
    std::vector<DAL_SUB_TO_OBJECT> links;
    DAL_SUB_TO_OBJECT link{};
    link.Size = sizeof link;
    int answer = cdi->DalGetSubgroupToObjectData(1, -1, -1, deviceObjectId, &link);
    for (; answer == 0; answer = cdi->DalGetSubgroupToObjectData(2, -1, -1, deviceObjectId, &link))
        links.push_back(link);
    // A project that cannot be read leaves unknown links behind.
    if (answer != 4)
        return failed();
    std::stable_sort(links.begin(), links.end(),
                     [](const DAL_SUB_TO_OBJECT& a, const DAL_SUB_TO_OBJECT& b) { return a.Position < b.Position; });
    long sendend = 0;
    for (const DAL_SUB_TO_OBJECT& l : links)
        if (l.Sending > 0)
            sendend = l.SubGroupId;
    for (const DAL_SUB_TO_OBJECT& l : links) {
        if (object->ExistSubGroupId(l.SubGroupId))
            continue;
        if (!cdi->CoUnlinkObjectFromSubGroup(deviceObjectId, l.SubGroupId, true))
            return failed();
        removed.push_back({deviceObjectId, l.SubGroupId, l.Position, name, sendend});
    }
    return true;
}

bool TDeviceInstanz::SetzeVerbindungenZurueck(const std::vector<RecEntfernteVerbindung>& removed)
{
    TEts2Cdi* cdi = EtsCdi();
    std::string missing;
    const auto fehlt = [&](const std::string& objekt, long subGroupId) {
        std::string address;
        if (cdi) {
            std::pair<long, long> info;
            std::string fehler;
            if (GetSubGroupAddressInfo(static_cast<int>(subGroupId), info, fehler))
                GetGroupAddressString(static_cast<unsigned short>(info.second), ThreeLevels(), address);
        }
        if (address.empty())
            address = std::to_string(subGroupId);
        missing += "\n" + objekt + ": " + address;
    };
    // Of one device object the links were removed by ascending place; made
    // again in that order, each finds the links before it in place.
    for (const RecEntfernteVerbindung& r : removed) {
        const int answer = cdi ? cdi->CoLinkObjectToSubGroup(static_cast<std::int32_t>(r.DeviceObjectId),
                                                             static_cast<std::int32_t>(r.SubGroupId),
                                                             r.Position > 0 ? r.Position : -1, false, true, true)
                               : -1;
        if (answer < 0)
            fehlt(r.Objekt, r.SubGroupId);
    }
    // A link made at the first place sends and takes the flag from the
    // others, one made later does not send: each device object's links get
    // the flag they had.
    std::set<long> done;
    for (const RecEntfernteVerbindung& r : removed) {
        if (!cdi || !done.insert(r.DeviceObjectId).second)
            continue;
        const auto id = static_cast<std::int32_t>(r.DeviceObjectId);
        std::vector<DAL_SUB_TO_OBJECT> links;
        DAL_SUB_TO_OBJECT link{};
        link.Size = sizeof link;
        int answer = cdi->DalGetSubgroupToObjectData(1, -1, -1, id, &link);
        for (; answer == 0; answer = cdi->DalGetSubgroupToObjectData(2, -1, -1, id, &link))
            links.push_back(link);
        if (answer != 4) {
            fehlt(r.Objekt, r.SendendeSubGroupId > 0 ? r.SendendeSubGroupId : r.SubGroupId);
            continue;
        }
        // The sending one first: setting its flag takes the others'.
        std::stable_partition(links.begin(), links.end(), [&](const DAL_SUB_TO_OBJECT& l) {
            return l.SubGroupId == r.SendendeSubGroupId;
        });
        for (const DAL_SUB_TO_OBJECT& l : links) {
            const bool sendet = l.SubGroupId == r.SendendeSubGroupId;
            if ((l.Sending > 0) != sendet && cdi->SqlSetSubGroupToObjectSendFlag(l.LinkId, sendet) != 1)
                fehlt(r.Objekt, l.SubGroupId);
        }
    }
    if (missing.empty())
        return true;
    ui::MessageBox(LoadCatalogueText(31781) + missing, LoadCatalogueText(9048), ui::MB_OK | ui::MB_ICONERROR);
    return false;
}

bool TDeviceInstanz::LinkEtsAssociationToObjekt(TEtsObjekt* object)
{
    if (object)
        object->ClearAllSubGroupLink();
    return true;
}

bool TDeviceInstanz::KonvertEtsGAId(long& subGroupId, unsigned short address, int objectType, std::string& message)
{
    if (const TMarvoGrpAdrSub* sub = SubGroupOfAddress(address)) {
        subGroupId = sub->GetEtsId();
        if (TypPasst(objectType, sub->GetSubAdrTyp()))
            return true;
        std::string text;
        GetGroupAddressString(address, ThreeLevels(), text);
        message = LoadCatalogueText(9138) + "\n" + text + "\n" + LoadCatalogueText(9248);
        return false;
    }
    // In three levels whatever the project's view, or the number in the
    // free view (GetGroupAddressString knows the view).
    std::string text;
    GetGroupAddressString(address, true, text);
    message = LoadCatalogueText(9140) + "\n" + LoadCatalogueText(9326) + ": " + text;
    return false;
}
