// The project's state of a device: read, and set back.
#include "devicedata/HostStand.h"

#include "app/DaMo.h"
#include "app/TextCatalogue.h"
#include "devicedata/DevInst.h"
#include "devicedata/StoredData.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/ets2ext/Ets2Ext.h"
#include "platform/marvoetsh/GrpAdr.h"
#include "platform/marvoetsh/ObjektBasis.h"
#include "platform/ui/Modal.h"
#include "platform/win/FileIo.h"
#include "platform/win/Paths.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

namespace {

// The answers of the project's list reads: 0 a record, 4 the end.
constexpr int kDalOk = 0;
constexpr int kDalEnde = 4;

std::string Mit(std::string text, const std::string& marker, const std::string& value)
{
    if (const auto p = text.find(marker); p != std::string::npos)
        text.replace(p, marker.size(), value);
    return text;
}

THostStand::Flags FlagsVon(const DAL_DEVICE_OBJECT& o)
{
    THostStand::Flags f;
    f.Wert[0] = o.CommFlag > 0;
    f.Wert[1] = o.ReadFlag > 0;
    f.Wert[2] = o.WriteFlag > 0;
    f.Wert[3] = o.TransFlag > 0;
    f.Wert[4] = o.UpdateFlag > 0;
    return f;
}

bool LiesParams(TEts2Cdi& cdi, std::int32_t deviceId, std::vector<THostStand::Param>& params)
{
    params.clear();
    for (int mode = 1;; mode = 2) {
        DAL_DEVICE_PARAM p{};
        p.Size = sizeof p;
        const int r = cdi.DalGetDeviceParamData(mode, -1, deviceId, &p);
        if (r == kDalEnde)
            return true;
        if (r != kDalOk)
            return false;
        params.push_back({p.DeviceParamId, p.ParameterId, p.Value});
    }
}

bool LiesObjekte(TEts2Cdi& cdi, std::int32_t deviceId, std::map<std::int32_t, THostStand::Flags>& flaggen,
                 std::map<std::int32_t, int>& nummern, std::set<std::int32_t>& verbunden)
{
    return JedesGeraeteObjekt(cdi, deviceId, [&](const DAL_DEVICE_OBJECT& o) {
        const std::int32_t id = o.DeviceObjectId;
        flaggen[id] = FlagsVon(o);
        nummern[id] = o.ObjectNumber;
        if (HatLinks(o))
            verbunden.insert(id);
    });
}

std::string GaText(const TDeviceInstanz& device, unsigned short address)
{
    std::string text;
    device.GetGroupAddressString(address, !DM || DM->GroupAddressLevels == 3, text);
    return text;
}

}  // namespace

bool HatLinks(const DAL_DEVICE_OBJECT& o)
{
    // The addresses of its links, in link order: empty for an object without one.
    return o.GroupAddresses3[0] != '\0';
}

bool JedesGeraeteObjekt(TEts2Cdi& cdi, std::int32_t deviceId,
                        const std::function<void(const DAL_DEVICE_OBJECT&)>& jedes)
{
    // The record is large: one at a time on the heap.
    auto o = std::make_unique<DAL_DEVICE_OBJECT>();
    for (int mode = 1;; mode = 2) {
        *o = DAL_DEVICE_OBJECT{};
        o->Size = sizeof *o;
        const int r = cdi.DalGetDeviceObjectData(mode, -1, deviceId, o.get());
        if (r == kDalEnde)
            return true;
        if (r != kDalOk)
            return false;
        jedes(*o);
    }
}

bool ProjektHaeltLink(TEts2Cdi& cdi, std::int32_t deviceObjectId, std::int32_t subGroupId)
{
    std::vector<THostStand::Link> links;
    return LiesLinks(cdi, deviceObjectId, links) &&
           std::any_of(links.begin(), links.end(), [&](const THostStand::Link& l) { return l.SubGroupId == subGroupId; });
}

bool LiesLinks(TEts2Cdi& cdi, std::int32_t deviceObjectId, std::vector<THostStand::Link>& links)
{
    std::vector<DAL_SUB_TO_OBJECT> gelesen;
    for (int mode = 1;; mode = 2) {
        DAL_SUB_TO_OBJECT l{};
        l.Size = sizeof l;
        const int r = cdi.DalGetSubgroupToObjectData(mode, -1, -1, deviceObjectId, &l);
        if (r == kDalEnde)
            break;
        if (r != kDalOk)
            return false;
        gelesen.push_back(l);
    }
    std::stable_sort(gelesen.begin(), gelesen.end(),
                     [](const DAL_SUB_TO_OBJECT& a, const DAL_SUB_TO_OBJECT& b) { return a.Position < b.Position; });
    links.clear();
    for (const DAL_SUB_TO_OBJECT& l : gelesen)
        links.push_back({l.SubGroupId, l.Sending > 0});
    return true;
}

bool LiesHostStand(TEts2Cdi& cdi, std::int32_t deviceId, const std::set<std::int32_t>& objekte, THostStand& stand)
{
    stand = THostStand{};
    if (!LiesParams(cdi, deviceId, stand.Params))
        return false;
    for (const std::int32_t object : objekte) {
        auto o = std::make_unique<DAL_DEVICE_OBJECT>();
        o->Size = sizeof *o;
        if (cdi.DalGetDeviceObjectData(3, object, deviceId, o.get()) != kDalOk)
            return false;
        stand.ObjectNumber[object] = o->ObjectNumber;
        if (!LiesLinks(cdi, object, stand.Links[object]))
            return false;
    }
    return true;
}

bool LiesGeraeteStand(TEts2Cdi& cdi, std::int32_t deviceId, THostStand& stand)
{
    stand = THostStand{};
    std::set<std::int32_t> verbunden;
    if (!LiesParams(cdi, deviceId, stand.Params) ||
        !LiesObjekte(cdi, deviceId, stand.Flaggen, stand.ObjectNumber, verbunden))
        return false;
    // Every object is listed with its links, also one without any: a link
    // made later is then set back as well.
    for (const auto& [object, flags] : stand.Flaggen) {
        auto& links = stand.Links[object];
        if (verbunden.count(object) && !LiesLinks(cdi, object, links))
            return false;
    }
    return true;
}

std::string ParameterName(TEts2Cdi& cdi, std::int32_t parameterId)
{
    DAL_PARAMETER p{};
    p.Size = sizeof p;
    if (cdi.DalGetParameterData(3, parameterId, -1, -1, &p) != kDalOk)
        return std::to_string(parameterId);
    return std::string(p.Name, strnlen(p.Name, sizeof p.Name));
}

std::string VerbindungsZeile(TDeviceInstanz& device, int textId, std::int32_t subGroupId, int number)
{
    // The device's tree knows the sub groups of its own objects; one it
    // lacks (a link the project made beside the data) is read by its id.
    std::string ga = std::to_string(subGroupId);
    std::pair<long, long> info;
    std::string fehler;
    if (const auto it = device.GrpAdrSubMap.find(subGroupId); it != device.GrpAdrSubMap.end() && it->second)
        ga = GaText(device, it->second->GetKomplettGrpAdr(0));
    else if (device.GetSubGroupAddressInfo(subGroupId, info, fehler))
        ga = GaText(device, static_cast<unsigned short>(info.second));
    return Mit(Mit(LoadCatalogueText(textId), "%s", ga), "%d", std::to_string(number));
}

std::string DatenKennung(const std::string& data)
{
    // FNV-1a: no cryptographic purpose, it only tells data apart.
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : data)
        h = (h ^ c) * 1099511628211ull;
    char text[48];
    std::snprintf(text, sizeof text, "%zu-%016llx", data.size(), static_cast<unsigned long long>(h));
    return text;
}

// The file: a first line naming it, "B" the data's identification, then per
// parameter "P device-parameter parameter value", per device object
// "O object number flags" (the five flags as 0/1) and its links "L object
// sub-group:sending ...".
bool SchreibeSitzungsStand(const std::string& file, const std::string& datenKennung, const THostStand& stand)
{
    std::ostringstream out;
    out << "Dovra-Sitzungsstand 1\nB " << datenKennung << "\n";
    for (const THostStand::Param& p : stand.Params)
        out << "P " << p.DeviceParamId << ' ' << p.ParameterId << ' ' << p.Value << "\n";
    for (const auto& [object, flags] : stand.Flaggen) {
        out << "O " << object << ' ' << (stand.ObjectNumber.count(object) ? stand.ObjectNumber.at(object) : 0) << ' ';
        for (bool f : flags.Wert)
            out << (f ? '1' : '0');
        out << "\n";
    }
    for (const auto& [object, links] : stand.Links) {
        out << "L " << object;
        for (const THostStand::Link& l : links)
            out << ' ' << l.SubGroupId << ':' << (l.Sending ? 1 : 0);
        out << "\n";
    }
    return win::WriteWholeFileAtomic(file, out.str());
}

bool LiesSitzungsStand(const std::string& file, std::string& datenKennung, THostStand& stand)
{
    stand = THostStand{};
    std::string bytes;
    if (!win::FileExists(file) || !win::ReadWholeFile(file, bytes))
        return false;
    std::istringstream in(bytes);
    std::string line;
    if (!std::getline(in, line) || line != "Dovra-Sitzungsstand 1")
        return false;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string art;
        l >> art;
        if (art == "B") {
            l >> datenKennung;
        } else if (art == "P") {
            THostStand::Param p{};
            if (!(l >> p.DeviceParamId >> p.ParameterId >> p.Value))
                return false;
            stand.Params.push_back(p);
        } else if (art == "O") {
            std::int32_t object = 0;
            int number = 0;
            std::string flags;
            if (!(l >> object >> number >> flags) || flags.size() != 5)
                return false;
            THostStand::Flags f;
            for (int i = 0; i < 5; ++i)
                f.Wert[i] = flags[static_cast<std::size_t>(i)] == '1';
            stand.Flaggen[object] = f;
            stand.ObjectNumber[object] = number;
        } else if (art == "L") {
            std::int32_t object = 0;
            if (!(l >> object))
                return false;
            auto& links = stand.Links[object];
            for (std::string link; l >> link;) {
                const auto colon = link.find(':');
                if (colon == std::string::npos)
                    return false;
                links.push_back({static_cast<std::int32_t>(std::atol(link.substr(0, colon).c_str())),
                                 link.substr(colon + 1) == "1"});
            }
        } else {
            return false;
        }
    }
    return !datenKennung.empty();
}

void UebernimmHostVerbindung(THostStand& start, std::int32_t deviceObjectId, const THostVerbindung& verbindung)
{
    // An object the start does not list is not set back: the host's change stands anyway.
    const auto it = start.Links.find(deviceObjectId);
    if (it == start.Links.end())
        return;
    std::vector<THostStand::Link>& links = it->second;
    const auto gleich = [&](const THostStand::Link& l) { return l.SubGroupId == verbindung.SubGroupId; };
    if (!verbindung.Verbunden)
        links.erase(std::remove_if(links.begin(), links.end(), gleich), links.end());
    else if (std::none_of(links.begin(), links.end(), gleich))
        links.push_back({verbindung.SubGroupId, links.empty()});
}

std::vector<std::string> SetzeZurueck(TDeviceInstanz& device, TEts2Cdi& cdi, const THostStand& vorher)
{
    std::vector<std::string> offen;
    const auto deviceId = static_cast<std::int32_t>(device.EtsDeviceId);
    std::map<std::int32_t, std::int32_t> jetzt;
    std::vector<THostStand::Param> params;
    if (LiesParams(cdi, deviceId, params))
        for (const THostStand::Param& p : params)
            jetzt[p.DeviceParamId] = p.Value;
    // The parameters first: a device object takes links only while active.
    for (const THostStand::Param& p : vorher.Params) {
        const auto it = jetzt.find(p.DeviceParamId);
        if (it != jetzt.end() && it->second == p.Value)
            continue;
        if (cdi.CoSetDeviceParameterValueLong(p.DeviceParamId, p.Value, false, false) != 1)
            offen.push_back(Mit(Mit(LoadCatalogueText(31812), "%s", ParameterName(cdi, p.ParameterId)), "%d",
                                std::to_string(p.Value)));
    }
    std::map<std::int32_t, THostStand::Flags> flaggen;
    std::map<std::int32_t, int> nummern;
    std::set<std::int32_t> verbunden;
    const bool objekteGelesen = !vorher.Flaggen.empty() && LiesObjekte(cdi, deviceId, flaggen, nummern, verbunden);
    for (const auto& [object, links] : vorher.Links) {
        std::vector<THostStand::Link> nun;
        // Read with the device's objects: an object without links now and
        // before needs no further look.
        if (objekteGelesen && links.empty() && !verbunden.count(object))
            continue;
        if (LiesLinks(cdi, object, nun) && nun == links)
            continue;
        const auto number = vorher.ObjectNumber.count(object) ? vorher.ObjectNumber.at(object) : 0;
        auto nenne = [&](std::int32_t subGroupId) {
            offen.push_back(VerbindungsZeile(device, 31813, subGroupId, number));
        };
        // The links of the object are made again in their order, the
        // sending one marked as before.
        for (const THostStand::Link& l : nun)
            if (!cdi.CoUnlinkObjectFromSubGroup(object, l.SubGroupId, false))
                nenne(l.SubGroupId);
        std::int32_t erster = -1;
        std::int32_t sendend = -1;
        for (const THostStand::Link& l : links) {
            const int id = cdi.CoLinkObjectToSubGroup(object, l.SubGroupId, -1, false, true, true);
            if (id < 0) {
                nenne(l.SubGroupId);
                continue;
            }
            if (erster < 0)
                erster = id;
            if (l.Sending)
                sendend = id;
        }
        if (sendend >= 0 && sendend != erster)
            cdi.SqlSetSubGroupToObjectSendFlag(sendend, true);
        else if (sendend < 0 && erster >= 0)
            cdi.SqlSetSubGroupToObjectSendFlag(erster, false);
    }
    if (!objekteGelesen)
        return offen;
    using Setzer = int (TEts2Cdi::*)(std::int32_t, bool);
    static constexpr Setzer kSetzer[5] = {&TEts2Cdi::SqlSetDeviceObjectCommFlag, &TEts2Cdi::SqlSetDeviceObjectReadFlag,
                                          &TEts2Cdi::SqlSetDeviceObjectWriteFlag, &TEts2Cdi::SqlSetDeviceObjectTransFlag,
                                          &TEts2Cdi::SqlSetDeviceObjectUpdateFlag};
    for (const auto& [object, flags] : vorher.Flaggen) {
        const auto it = flaggen.find(object);
        if (it == flaggen.end() || it->second == flags)
            continue;
        bool ok = true;
        for (int i = 0; i < 5; ++i)
            if (it->second.Wert[i] != flags.Wert[i] && (cdi.*kSetzer[i])(object, flags.Wert[i]) != 1)
                ok = false;
        if (!ok)
            offen.push_back(Mit(LoadCatalogueText(31870), "%d", std::to_string(nummern[object])));
    }
    return offen;
}

// ------------------------------------------------- parameters of the load

std::string TDeviceInstanz::SitzungsStandDatei() const
{
    const auto punkt = AutoSaveFile.rfind('.');
    return (punkt == std::string::npos ? AutoSaveFile : AutoSaveFile.substr(0, punkt)) + SitzungsStandEndung;
}

void TDeviceInstanz::MerkeSitzungsStand(const THostStand& stand)
{
    const std::optional<std::string> blob = ReadStoredData(EtsCdi(), static_cast<std::int32_t>(EtsDeviceId));
    if (!blob)
        return;
    // Without the file the load after a crash still sets the parameters
    // the stored data need; it cannot set back flags and links.
    SchreibeSitzungsStand(SitzungsStandDatei(), DatenKennung(*blob), stand);
}

void TDeviceInstanz::VergissSitzungsStand() { std::remove(SitzungsStandDatei().c_str()); }

namespace {

// Removes every link the project holds on device object `object` (of
// `device`, object number `number`): a line of `entfernt` for each, of
// `offen` for each it refuses.
void LinksEntfernen(TDeviceInstanz& device, TEts2Cdi& cdi, std::int32_t object, int number, std::string& entfernt,
                    std::string& offen)
{
    std::vector<THostStand::Link> links;
    if (!LiesLinks(cdi, object, links)) {
        offen += "\n" + Mit(LoadCatalogueText(31876), "%d", std::to_string(number));
        return;
    }
    for (const THostStand::Link& l : links) {
        if (cdi.CoUnlinkObjectFromSubGroup(object, l.SubGroupId, false))
            entfernt += "\n" + VerbindungsZeile(device, 31878, l.SubGroupId, number);
        else
            offen += "\n" + VerbindungsZeile(device, 31813, l.SubGroupId, number);
    }
}

// Whether `verbindung` (the link or unlink of the request being served)
// removes the link of object `number` to `subGroup`.
bool EntferntDieAnfrage(const THostVerbindung* verbindung, int number, std::int32_t subGroup)
{
    return verbindung && !verbindung->Verbunden && verbindung->ObjectNumber == number &&
           verbindung->SubGroupId == subGroup;
}

// The project takes the links the stored data hold for a communication
// object that it lacks on device object `deviceObject`, in the data's order
// behind the links it holds; not the link the unlink request being served
// removes (hostVerbindung), which the request then removes from the data.
// Answers each link it tried and whether the project took it; nothing when
// the project's links cannot be read.
std::vector<std::pair<std::int32_t, bool>> DatenLinksInsProjekt(TEts2Cdi& cdi, const TEtsObjekt& ets,
                                                                std::int32_t deviceObject,
                                                                const THostVerbindung* hostVerbindung)
{
    std::vector<std::pair<std::int32_t, bool>> versucht;
    std::vector<THostStand::Link> links;
    if (!LiesLinks(cdi, deviceObject, links))
        return versucht;
    for (const TObjektBasis::RecGrpAdrId& l : ets.GetSubGroupIds()) {
        const auto subGroup = static_cast<std::int32_t>(l.SubGroupId);
        const bool da = std::any_of(links.begin(), links.end(),
                                    [&](const THostStand::Link& k) { return k.SubGroupId == subGroup; });
        if (subGroup <= 0 || da || EntferntDieAnfrage(hostVerbindung, ets.GetObjectNr(), subGroup))
            continue;
        const int r = cdi.CoLinkObjectToSubGroup(deviceObject, subGroup, -1, false, true, true);
        versucht.emplace_back(subGroup, r != -1 && r != -2);
    }
    return versucht;
}

// The objects of the stored data whose ids name none of the device objects
// the project enables at their display order (an import into a device
// whose parameters differed from the data's found some objects not enabled
// and cleared their ids, or gave them the ids of the object of that number
// the other value enables) take the ids of the enabled device object of
// their number and type once the parameters agree with the data. On a
// load (datenLinks) the project's object gets the links the data hold for
// it; an import's or copy's data take the project's links instead. Without
// this the alignment of the load refuses such a device at every edit.
void ObjekteZuordnen(TDeviceInstanz& device, TEts2Cdi& cdi, const std::vector<THostStand::Param>& params,
                     std::string& gesetzt, bool datenLinks, const THostVerbindung* hostVerbindung)
{
    TEtsDeviceParam* param = device.GetEtsDeviceParam();
    if (!param)
        return;
    std::map<int, TEtsObjectInfoList> freigegeben;  // by display order
    std::set<long> vergeben;                        // device objects an object of the data names
    std::vector<TEtsObjekt*> ohne;
    for (const auto& [handle, object] : device.PointerList) {
        auto* ets = object && object->GetDatentyp() == 806 ? dynamic_cast<TEtsObjekt*>(object) : nullptr;
        if (!ets || ets->GetDON() <= 0)
            continue;
        auto it = freigegeben.find(ets->GetDON());
        if (it == freigegeben.end()) {
            std::int32_t wert = 0;
            it = freigegeben.emplace(ets->GetDON(), TEtsObjectInfoList{}).first;
            if (param->GetDeviceParamData(static_cast<short>(ets->GetDON()), wert, it->second) != 0)
                it->second.clear();
        }
        const bool gefunden = std::any_of(it->second.begin(), it->second.end(), [&](const tagDAL_OBJECT_INFO& e) {
            return e.DeviceObjectId > 0 && e.DeviceObjectId == ets->GetDeviceObjectId();
        });
        if (gefunden)
            vergeben.insert(ets->GetDeviceObjectId());
        else
            ohne.push_back(ets);
    }
    for (TEtsObjekt* ets : ohne) {
        const TEtsObjectInfoList& liste = freigegeben[ets->GetDON()];
        const auto e = std::find_if(liste.begin(), liste.end(), [&](const tagDAL_OBJECT_INFO& e) {
            return e.ObjectNumber == ets->GetObjectNr() && e.TypeCode == ets->GetEtsObjektTyp() &&
                   e.EnablingValue == ets->GetEnablingValue() && e.DeviceObjectId > 0 &&
                   !vergeben.count(e.DeviceObjectId);
        });
        const auto p = e == liste.end() ? params.end()
                                        : std::find_if(params.begin(), params.end(), [&](const THostStand::Param& p) {
                                              return p.ParameterId == e->ParameterId;
                                          });
        if (p == params.end())
            continue;  // the alignment names the object
        vergeben.insert(e->DeviceObjectId);
        ets->SetCommObjectId(e->CommObjectId);
        ets->SetDeviceObjectId(e->DeviceObjectId);
        ets->SetDeviceParamId(p->DeviceParamId);
        // The links in the order the data hold them, the sending one first;
        // an address the project lacks is left to the alignment.
        if (datenLinks)
            DatenLinksInsProjekt(cdi, *ets, e->DeviceObjectId, hostVerbindung);
        ets->WriteDatenSatz(device.GetDatenSatz(ets));
        gesetzt += "\n" + Mit(LoadCatalogueText(32821), "%d", std::to_string(ets->GetObjectNr()));
    }
}

}  // namespace

void TDeviceInstanz::SitzungZuruecksetzen(TEts2Cdi& cdi, const std::string& datenKennung,
                                          const THostVerbindung* hostVerbindung, std::string& gesetzt,
                                          std::string& offen)
{
    const auto deviceId = static_cast<std::int32_t>(EtsDeviceId);
    auto fehlt = [&](const std::string& text) { offen += "\n" + text; };

    // A session that did not end (a crash) left its start: where the stored
    // data are still those it started from, the project goes back to that
    // start, as "Verwerfen" would have set it. Data stored since (a crash
    // after "Beenden" had stored them) make the file worthless.
    THostStand start;
    std::string kennung;
    const std::string datei = SitzungsStandDatei();
    if (LiesSitzungsStand(datei, kennung, start) && kennung == datenKennung) {
        // The link or unlink the host made after the session and asks us
        // to record now is no change of the session: it stays, on the
        // object of the stored data where the request records it.
        if (hostVerbindung)
            if (TEtsObjekt* o = GetObjectFromObjectNr(hostVerbindung->ObjectNumber))
                UebernimmHostVerbindung(start, static_cast<std::int32_t>(o->GetDeviceObjectId()), *hostVerbindung);
        THostStand jetzt;
        if (LiesGeraeteStand(cdi, deviceId, jetzt)) {
            std::map<std::int32_t, std::int32_t> werte;
            for (const THostStand::Param& p : jetzt.Params)
                werte[p.DeviceParamId] = p.Value;
            for (const THostStand::Param& p : start.Params)
                if (werte.count(p.DeviceParamId) && werte[p.DeviceParamId] != p.Value)
                    gesetzt += "\n" + Mit(Mit(Mit(LoadCatalogueText(31872), "%s", ParameterName(cdi, p.ParameterId)),
                                              "%d", std::to_string(p.Value)),
                                          "%d", std::to_string(werte[p.DeviceParamId]));
            for (const auto& [object, links] : start.Links)
                if (jetzt.Links.count(object) && jetzt.Links[object] != links)
                    gesetzt += "\n" + Mit(LoadCatalogueText(31876), "%d", std::to_string(start.ObjectNumber[object]));
            for (const auto& [object, flags] : start.Flaggen)
                if (jetzt.Flaggen.count(object) && jetzt.Flaggen[object] != flags)
                    gesetzt += "\n" + Mit(LoadCatalogueText(31870), "%d", std::to_string(start.ObjectNumber[object]));
        }
        for (const std::string& o : SetzeZurueck(*this, cdi, start))
            fehlt(o);
    }
    std::remove(datei.c_str());
}

bool TDeviceInstanz::SitzungsStandZuruecksetzen(const std::string& datenKennung)
{
    TEts2Cdi* cdi = EtsCdi();
    if (!cdi)
        return true;
    std::string gesetzt, offen;
    SitzungZuruecksetzen(*cdi, datenKennung, nullptr, gesetzt, offen);
    return AbgleichMelden(gesetzt, offen);
}

bool TDeviceInstanz::EtsParameterAngleichen(const std::string& datenKennung, const THostVerbindung* hostVerbindung,
                                            bool nennen)
{
    TEts2Cdi* cdi = EtsCdi();
    if (!cdi)
        return true;
    std::string gesetzt, offen;
    SitzungZuruecksetzen(*cdi, datenKennung, hostVerbindung, gesetzt, offen);
    std::string angeglichen;
    ProjektNachDaten(*cdi, angeglichen, offen, true, hostVerbindung);
    if (nennen)
        gesetzt += angeglichen;
    return AbgleichMelden(gesetzt, offen);
}

void TDeviceInstanz::ParameterNachDaten(TEts2Cdi& cdi, std::string& gesetzt, std::string& offen, bool datenLinks,
                                        const THostVerbindung* hostVerbindung)
{
    const auto deviceId = static_cast<std::int32_t>(EtsDeviceId);
    auto fehlt = [&](const std::string& text) { offen += "\n" + text; };
    // The device objects the parameter of display order `don` enables at
    // its value in the project now, with their object numbers.
    const auto freigegeben = [this](int don) {
        std::map<std::int32_t, int> objekte;
        TEtsObjectInfoList liste;
        std::int32_t wert = 0;
        if (TEtsDeviceParam* param = GetEtsDeviceParam();
            param && param->GetDeviceParamData(static_cast<short>(don), wert, liste) == 0)
            for (const tagDAL_OBJECT_INFO& e : liste) {
                const std::int32_t id = e.DeviceObjectId;
                const int number = e.ObjectNumber;
                if (id > 0)
                    objekte[id] = number;
            }
        return objekte;
    };
    // What the stored data expect: the value of every display-order
    // parameter that enabled one of their communication objects. A
    // parameter at another value leaves those objects disabled, and the
    // check of the objects would refuse the device.
    std::map<std::int32_t, std::int32_t> wert;  // by display order
    for (const auto& [handle, object] : PointerList) {
        auto* ets = object && object->GetDatentyp() == 806 ? dynamic_cast<TEtsObjekt*>(object) : nullptr;
        if (ets && ets->GetDON() > 0)
            wert.emplace(ets->GetDON(), static_cast<std::int32_t>(ets->GetEnablingValue()));
    }
    std::vector<THostStand::Param> params;
    if (!wert.empty() && LiesParams(cdi, deviceId, params)) {
        std::map<std::int32_t, const THostStand::Param*> nachParameter;
        for (const THostStand::Param& p : params)
            nachParameter[p.ParameterId] = &p;
        for (const auto& [don, soll] : wert) {
            DAL_PARAMETER p{};
            p.Size = sizeof p;
            if (cdi.DalGetParameterData(1, -1, don, -1, &p) != kDalOk)
                continue;
            const std::int32_t parameterId = p.ParameterId;
            const auto it = nachParameter.find(parameterId);
            if (it == nachParameter.end() || it->second->Value == soll)
                continue;
            const std::string name = ParameterName(cdi, parameterId);
            const std::map<std::int32_t, int> vorher = datenLinks ? std::map<std::int32_t, int>{} : freigegeben(don);
            if (cdi.CoSetDeviceParameterValueLong(it->second->DeviceParamId, soll, false, false) == 1) {
                gesetzt += "\n" + Mit(Mit(Mit(LoadCatalogueText(31872), "%s", name), "%d", std::to_string(soll)), "%d",
                                      std::to_string(it->second->Value));
                if (datenLinks) {
                    DatenLinksZurueck(cdi, don, hostVerbindung, gesetzt, offen);
                } else {
                    // Data taken from elsewhere (an import, a copy) bring no
                    // link: an object the project held inactive has none,
                    // also where the project kept one on it.
                    for (const auto& [object, number] : freigegeben(don))
                        if (!vorher.count(object))
                            LinksEntfernen(*this, cdi, object, number, gesetzt, offen);
                }
            } else {
                fehlt(Mit(Mit(LoadCatalogueText(31812), "%s", name), "%d", std::to_string(soll)));
            }
        }
        ObjekteZuordnen(*this, cdi, params, gesetzt, datenLinks, hostVerbindung);
    }
}

void TDeviceInstanz::DatenLinksZurueck(TEts2Cdi& cdi, int don, const THostVerbindung* hostVerbindung,
                                       std::string& gesetzt, std::string& offen)
{
    // The objects a parameter set back enables again were inactive in the
    // project, their links gone with them (a session that switched them off,
    // an older copy of the project file): the stored data hold their links,
    // and the project takes them again, behind links it holds, so that the
    // load does not drop them from the data. An object whose ids name no
    // object the parameter enables now is left to ObjekteZuordnen.
    TEtsDeviceParam* param = GetEtsDeviceParam();
    TEtsObjectInfoList freigegeben;
    std::int32_t wert = 0;
    if (!param || param->GetDeviceParamData(static_cast<short>(don), wert, freigegeben) != 0)
        return;
    for (const auto& [handle, object] : PointerList) {
        auto* ets = object && object->GetDatentyp() == 806 ? dynamic_cast<TEtsObjekt*>(object) : nullptr;
        if (!ets || ets->GetDON() != don || ets->GetDeviceObjectId() <= 0 ||
            std::none_of(freigegeben.begin(), freigegeben.end(), [&](const tagDAL_OBJECT_INFO& e) {
                return e.DeviceObjectId == ets->GetDeviceObjectId();
            }))
            continue;
        for (const auto& [subGroup, gemacht] :
             DatenLinksInsProjekt(cdi, *ets, static_cast<std::int32_t>(ets->GetDeviceObjectId()), hostVerbindung))
            (gemacht ? gesetzt : offen) +=
                "\n" + VerbindungsZeile(*this, gemacht ? 31888 : 31813, subGroup, ets->GetObjectNr());
    }
}

void TDeviceInstanz::ProjektNachDaten(TEts2Cdi& cdi, std::string& gesetzt, std::string& offen, bool datenLinks,
                                      const THostVerbindung* hostVerbindung)
{
    // The parameters the data's objects need, their objects taking the ids
    // of the objects then enabled; then the active objects the data lack go,
    // with their links.
    ParameterNachDaten(cdi, gesetzt, offen, datenLinks, hostVerbindung);
    std::vector<TProjektObjekt> objekte;
    if (!LiesProjektObjekte(objekte)) {
        offen += "\n" + LoadCatalogueText(31879);
        return;
    }
    EtsObjekteOhneInstanzAbschalten(objekte, &gesetzt, &offen);
    // The objects were read after the parameters were set, and switching
    // off takes the links of what it switches off first. A load moves the
    // links that belong to the active object of their number there.
    LinksInaktiverObjekteEntfernen(cdi, objekte, gesetzt, offen, datenLinks, hostVerbindung);
}

void TDeviceInstanz::LinksInaktiverObjekteEntfernen(TEts2Cdi& cdi, const std::vector<TProjektObjekt>& objekte,
                                                    std::string& entfernt, std::string& offen, bool verschieben,
                                                    const THostVerbindung* hostVerbindung)
{
    // A parameter set to another value (here, by the default configuration,
    // by the alignment or by another writer) leaves the objects it no longer
    // enables inactive, their links still in the project: they go.
    for (const TProjektObjekt& o : objekte) {
        if (o.Aktiv || !o.Verbunden)
            continue;
        std::vector<THostStand::Link> links;
        if (!LiesLinks(cdi, o.DeviceObjectId, links)) {
            offen += "\n" + Mit(LoadCatalogueText(31876), "%d", std::to_string(o.ObjectNumber));
            continue;
        }
        // The active object of that number and type, and the links the
        // stored data hold on it.
        const auto aktiv = std::find_if(objekte.begin(), objekte.end(), [&](const TProjektObjekt& a) {
            return a.Aktiv && a.ObjectNumber == o.ObjectNumber && a.TypeCode == o.TypeCode;
        });
        std::vector<TObjektBasis::RecGrpAdrId> gespeichert;
        if (verschieben && aktiv != objekte.end())
            if (const TEtsObjekt* daten = GetObjectFromDeviceObjectId(aktiv->DeviceObjectId))
                gespeichert = daten->GetSubGroupIds();
        for (const THostStand::Link& l : links) {
            // The host made the link request's link on the object of that
            // number active before the load: it follows the number, behind
            // the active object's links (an only link sends), and the request
            // records it there. A link the stored data hold on the active
            // object (a project an older version left so) moves there too,
            // instead of going from project and data alike.
            const bool anfrage = hostVerbindung && hostVerbindung->Verbunden &&
                                 hostVerbindung->ObjectNumber == o.ObjectNumber &&
                                 hostVerbindung->SubGroupId == l.SubGroupId;
            const bool inDenDaten =
                !EntferntDieAnfrage(hostVerbindung, o.ObjectNumber, l.SubGroupId) &&
                std::any_of(gespeichert.begin(), gespeichert.end(),
                            [&](const TObjektBasis::RecGrpAdrId& d) { return d.SubGroupId == l.SubGroupId; });
            bool verschoben = false;
            if (verschieben && aktiv != objekte.end() && (anfrage || inDenDaten) &&
                !ProjektHaeltLink(cdi, aktiv->DeviceObjectId, l.SubGroupId)) {
                const int r = cdi.CoLinkObjectToSubGroup(aktiv->DeviceObjectId, l.SubGroupId, -1, false, true, true);
                verschoben = r != -1 && r != -2;
            }
            if (!cdi.CoUnlinkObjectFromSubGroup(o.DeviceObjectId, l.SubGroupId, false))
                offen += "\n" + VerbindungsZeile(*this, 31813, l.SubGroupId, o.ObjectNumber);
            else if (!verschoben)
                entfernt += "\n" + VerbindungsZeile(*this, 31878, l.SubGroupId, o.ObjectNumber);
            else if (!anfrage)
                entfernt += "\n" + VerbindungsZeile(*this, 31889, l.SubGroupId, o.ObjectNumber);
        }
    }
}

bool TDeviceInstanz::ProjektAufDatenStellen()
{
    TEts2Cdi* cdi = EtsCdi();
    if (!cdi)
        return false;
    std::string gesetzt, offen;
    ProjektNachDaten(*cdi, gesetzt, offen, false);
    // The links of every object are then the project's, as the next load
    // takes them.
    bool ok = UpdateObjectAssociations();
    if (!offen.empty()) {
        ui::MessageBox(Mit(LoadCatalogueText(33050), "%s", offen), LoadCatalogueText(31873),
                       ui::MB_OK | ui::MB_ICONERROR);
        ok = false;
    }
    return ok;
}

bool TDeviceInstanz::ProjektNachStandardaufbau(const THostVerbindung* hostVerbindung)
{
    TEts2Cdi* cdi = EtsCdi();
    if (!cdi)
        return true;
    std::vector<TProjektObjekt> objekte;
    if (!LiesProjektObjekte(objekte))
        return false;
    // The host's link of a link request follows its object number to the
    // object active now (the data just built hold no link to move).
    bool ok = true;
    std::string entfernt, offen;
    LinksInaktiverObjekteEntfernen(*cdi, objekte, entfernt, offen, true, hostVerbindung);
    if (!offen.empty()) {
        ui::MessageBox(LoadCatalogueText(9105) + offen, LoadCatalogueText(9070), ui::MB_OK | ui::MB_ICONWARNING);
        ok = false;
    }
    return ok;
}

bool TDeviceInstanz::AbgleichMelden(const std::string& gesetzt, const std::string& offen)
{
    if (gesetzt.empty() && offen.empty())
        return true;
    std::string text = Mit(LoadCatalogueText(31871), "%s", gesetzt);
    if (!offen.empty())
        text += "\n\n" + Mit(LoadCatalogueText(31875), "%s", offen);
    ui::MessageBox(text, LoadCatalogueText(31873), ui::MB_OK | ui::MB_ICONWARNING);
    return offen.empty();
}
