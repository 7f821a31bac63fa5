// The project's state of a device: read, and set back.
#include "devicedata/HostStand.h"

#include "app/DaMo.h"
#include "app/TextCatalogue.h"
#include "devicedata/DevInst.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/marvoetsh/GrpAdr.h"
#include "platform/marvoetsh/ObjektBasis.h"
#include "platform/ui/Modal.h"

#include <algorithm>
#include <cstring>
#include <memory>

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

// Every device object of the device (the record is large: one at a time on the heap).
bool LiesObjekte(TEts2Cdi& cdi, std::int32_t deviceId, std::map<std::int32_t, THostStand::Flags>& flaggen,
                 std::map<std::int32_t, int>& nummern, std::set<std::int32_t>& verbunden)
{
    auto o = std::make_unique<DAL_DEVICE_OBJECT>();
    for (int mode = 1;; mode = 2) {
        *o = DAL_DEVICE_OBJECT{};
        o->Size = sizeof *o;
        const int r = cdi.DalGetDeviceObjectData(mode, -1, deviceId, o.get());
        if (r == kDalEnde)
            return true;
        if (r != kDalOk)
            return false;
        flaggen[o->DeviceObjectId] = FlagsVon(*o);
        nummern[o->DeviceObjectId] = o->ObjectNumber;
        // The addresses of its links, in link order: empty for an object without one.
        if (o->GroupAddresses3[0] != '\0')
            verbunden.insert(o->DeviceObjectId);
    }
}

std::string GaText(const TDeviceInstanz& device, unsigned short address)
{
    std::string text;
    device.GetGroupAddressString(address, !DM || DM->GroupAddressLevels == 3, text);
    return text;
}

}  // namespace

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
            std::string ga = std::to_string(subGroupId);
            if (const auto it = device.GrpAdrSubMap.find(subGroupId); it != device.GrpAdrSubMap.end() && it->second)
                ga = GaText(device, it->second->GetKomplettGrpAdr(0));
            offen.push_back(Mit(Mit(LoadCatalogueText(31813), "%s", ga), "%d", std::to_string(number)));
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

bool TDeviceInstanz::EtsParameterAngleichen()
{
    TEts2Cdi* cdi = EtsCdi();
    if (!cdi)
        return true;
    const auto deviceId = static_cast<std::int32_t>(EtsDeviceId);
    // What the stored data expect: the value of every display-order
    // parameter that enabled one of their communication objects, and those
    // objects.
    std::map<std::int32_t, std::int32_t> wert;  // by display order
    std::set<std::int32_t> objekte;
    for (const auto& [handle, object] : PointerList) {
        auto* ets = object && object->GetDatentyp() == 806 ? dynamic_cast<TEtsObjekt*>(object) : nullptr;
        if (!ets || ets->GetDON() <= 0)
            continue;
        wert.emplace(ets->GetDON(), static_cast<std::int32_t>(ets->GetEnablingValue()));
        objekte.insert(static_cast<std::int32_t>(ets->GetDeviceObjectId()));
    }
    std::vector<THostStand::Param> params;
    if (!LiesParams(*cdi, deviceId, params))
        return true;  // the check of the objects reports a project that cannot be read
    std::map<std::int32_t, const THostStand::Param*> nachParameter;
    for (const THostStand::Param& p : params)
        nachParameter[p.ParameterId] = &p;
    auto displayOrder = [&](std::int32_t parameterId) {
        DAL_PARAMETER p{};
        p.Size = sizeof p;
        return cdi->DalGetParameterData(3, parameterId, -1, -1, &p) == kDalOk ? p.DisplayOrder : -1;
    };
    // The parameter values to set: by device parameter, the value it has and the one it gets.
    struct Aenderung {
        std::int32_t ParameterId, Von, Auf;
    };
    std::map<std::int32_t, Aenderung> aendern;
    for (const auto& [don, soll] : wert) {
        DAL_PARAMETER p{};
        p.Size = sizeof p;
        if (cdi->DalGetParameterData(1, -1, don, -1, &p) != kDalOk)
            continue;
        const auto it = nachParameter.find(p.ParameterId);
        if (it != nachParameter.end() && it->second->Value != soll)
            aendern[it->second->DeviceParamId] = {p.ParameterId, it->second->Value, soll};
    }
    // An active object that the stored data do not hold was enabled by an
    // edit they never got: its parameter goes back to 0, as the check of
    // the objects (EtsObjektCheck) sets it.
    auto o = std::make_unique<DAL_DEVICE_OBJECT>();
    for (int mode = 1;; mode = 2) {
        *o = DAL_DEVICE_OBJECT{};
        o->Size = sizeof *o;
        if (cdi->DalGetDeviceObjectData(mode, -1, deviceId, o.get()) != kDalOk)
            break;
        if (o->Activity <= 0 || objekte.count(o->DeviceObjectId))
            continue;
        DAL_COMM_OBJECT comm{};
        comm.Size = sizeof comm;
        if (cdi->DalGetCommunicationObjectData(3, o->CommObjectId, -1, -1, &comm) != kDalOk)
            continue;
        const auto it = nachParameter.find(comm.ParameterId);
        if (it == nachParameter.end() || it->second->Value == 0 || aendern.count(it->second->DeviceParamId))
            continue;
        const std::int32_t don = displayOrder(comm.ParameterId);
        if (don <= 0 || wert.count(don))
            continue;
        aendern[it->second->DeviceParamId] = {comm.ParameterId, it->second->Value, 0};
    }
    if (aendern.empty())
        return true;
    std::string gesetzt, offen;
    for (const auto& [deviceParamId, a] : aendern) {
        const std::string name = ParameterName(*cdi, a.ParameterId);
        if (cdi->CoSetDeviceParameterValueLong(deviceParamId, a.Auf, false, false) == 1)
            gesetzt += "\n" + Mit(Mit(Mit(LoadCatalogueText(31872), "%s", name), "%d", std::to_string(a.Auf)), "%d",
                                  std::to_string(a.Von));
        else
            offen += "\n" + Mit(Mit(LoadCatalogueText(31812), "%s", name), "%d", std::to_string(a.Auf));
    }
    std::string text = Mit(LoadCatalogueText(31871), "%s", gesetzt);
    if (!offen.empty())
        text += "\n\n" + Mit(LoadCatalogueText(31875), "%s", offen);
    ui::MessageBox(text, LoadCatalogueText(31873), ui::MB_OK | ui::MB_ICONWARNING);
    return offen.empty();
}
