// The device instance and the project: the device's description and the
// group-address tree.
#include "devicedata/DevInst.h"
#include "groupaddress/GrpAdrText.h"

#include "app/DaMo.h"
#include "app/FormServices.h"
#include "app/Guards.h"
#include "app/TextCatalogue.h"
#include "platform/basicf/DataBasis.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/ets2ext/Ets2Ext.h"
#include "platform/logfkt/LogFkt.h"
#include "platform/marvoetsh/GrpAdr.h"
#include "platform/ui/Modal.h"
#include "platform/win/Paths.h"

#include <stdexcept>
#include <iterator>
#include <map>
#include <vector>

void DestroyEtsObjects(TDeviceInstanz& device)
{
    delete device.EtsGruppenAdressen;
    device.EtsGruppenAdressen = nullptr;
    delete device.EtsDeviceParam;
    device.EtsDeviceParam = nullptr;
}

tagRecDeviceEtsInfo& TDeviceInstanz::GetDeviceEtsInfo(tagRecDeviceEtsInfo& info)
{
    tagRecDeviceEtsInfo result;
    TEts2Cdi* cdi = EtsCdi();
    if (DAL_DEVICE dev{}; ReadDalDevice(cdi, EtsDeviceId, dev)) {
        result.DeviceName = dev.Name;
        result.DeviceComment = dev.Comment;
        result.ProjectId = dev.ProjectId;
        DAL_PROJECT project{};
        project.Size = sizeof project;
        if (cdi->DalGetProjectData(3, dev.ProjectId, &project) == 0)
            result.ProjectName = project.Name;
    }
    GetPhysAdr(EtsDeviceId, result.PhysAdr);
    if (!EtsDeviceParam)
        EtsDeviceParam = new TEtsDeviceParam(cdi, static_cast<std::int32_t>(EtsDeviceId));
    std::int32_t type = 0;
    if (!cdi || EtsDeviceParam->GetDeviceParamData(static_cast<short>(60), type) != 0) {
        const std::string text = "GetDeviceParamData(donTypenNummer)\nFile: " + win::ExtractFileName(__FILE__) +
                                 "\nLine: " + std::to_string(__LINE__) + "\n";
        ui::MessageBox(text, "DeviceInstanz::GetDeviceEtsInfo-Error", ui::MB_OK | ui::MB_ICONERROR);
        throw std::runtime_error(text);
    }
    result.TypeNumber = type;
    result.TypeNumberText = std::to_string(type);
    info = result;
    return info;
}

bool TDeviceInstanz::GetGrpAdrFromServer()
{
    TEts2Cdi* cdi = EtsCdi();
    if (!EtsGruppenAdressen)
        EtsGruppenAdressen = new TEtsGruppenAdressen(cdi, static_cast<std::int32_t>(EtsDeviceId));
    EtsGruppenAdressen->SetThreeLevel(DM && DM->GroupAddressLevels == 3);
    // A tree whose main groups could not be read holds none: the mirror
    // below is emptied with it, and LoadGrpAdr refuses until a read went
    // through, so that nobody takes the project's addresses for missing.
    const bool read = EtsGruppenAdressen->LoadAllMainGroups(static_cast<std::int32_t>(EtsDeviceId));
    logfkt::LogFktStart("TDeviceInstanz::GetGrpAdrFromServer", 1024, 0, __FILE__, __LINE__,
                        read ? "--GA geladen--" : "--GA nicht lesbar--");

    for (auto& [id, object] : GrpAdrMainMap)
        delete object;
    GrpAdrMainMap.clear();
    for (auto& [id, object] : GrpAdrSubMap)
        delete object;
    GrpAdrSubMap.clear();
    ForgetGrpAdr();

    const HWND main = GetMainFormHandle();
    for (TEtsMainGroup* group = EtsGruppenAdressen->GetMainGroupFirst(); group;
         group = EtsGruppenAdressen->GetMainGroupNext()) {
        auto* object = new TMarvoGrpAdrMain(main, 0, 0, "", 1, group);
        object->SetPosId(object->GetGrpAddr());
        const int id = static_cast<int>(object->GetEtsId());
        if (!GrpAdrMainMap.emplace(id, object).second)
            delete object;
    }
    if (!GrpAdrOrdner) {
        GrpAdrOrdner = new TGrpAdrOrdner(main, 0, 0, LoadCatalogueText(9147), 1);
        GrpAdrOrdner->SetPosId(100);
    }
    // The ranges follow the view: loaded anew in the free view, dropped in a
    // level view (the windows have let go of their nodes before a reload).
    ClearGroupRanges();
    if (DM && DM->GroupAddressView == 2) {
        if (IGroupAddressRangeMngr* ranges = GetGroupAddressRangeMngr())
            ranges->CreateGroupRangesFromXmlFile(DM->GroupRangeXmlFile, main,
                                                 Device ? Device->GetSystemHandle() : 0, GrpAdrOrdner->GetHandle());
    }
    logfkt::LogFktStart("TDeviceInstanz::GetGrpAdrFromServer", 1024, 0, __FILE__, __LINE__,
                        "--interne Objekte erstellt--");
    return read;
}

TEtsGruppenAdressen* TDeviceInstanz::LoadGrpAdr()
{
    TCursorHourGlass hourGlass;
    if (!EtsGruppenAdressen)
        GetGrpAdrFromServer();
    if (!EtsGruppenAdressen)
        return nullptr;
    if (!GrpAdrLoaded) {
        if (FormMain)
            FormMain->SetStatusText(3, LoadCatalogueText(9175) + " " + LoadCatalogueText(9225));
        ProcessMessages();
        // Middle or sub groups that cannot be read leave the tree unloaded:
        // the next call reads them again.
        if (!EtsGruppenAdressen->LoadMidSubGroups()) {
            if (FormMain)
                FormMain->SetStatusText(3, "");
            return nullptr;
        }
        try {
            MakeMidSubAdrGrp();
        } catch (const E_KeinHandle&) {
            // Nothing was added; the caller (the expansion of the folder) is
            // refused.
            if (FormMain)
                FormMain->SetStatusText(3, "");
            ui::MessageBox(LoadCatalogueText(TextKeinHandle), LoadCatalogueText(9048),
                           ui::MB_OK | ui::MB_ICONWARNING);
            return nullptr;
        }
        GrpAdrLoaded = true;
        if (FormMain)
            FormMain->SetStatusText(3, "");
    }
    return EtsGruppenAdressen;
}

TEtsGruppenAdressen* TDeviceInstanz::GetEtsGruppenAdressen()
{
    TCursorHourGlass hourGlass;
    if (!EtsGruppenAdressen)
        GetGrpAdrFromServer();
    if (!EtsGruppenAdressen)
        return nullptr;
    if (!EtsGruppenAdressen->LoadMidSubGroups())
        return nullptr;
    try {
        MakeMidSubAdrGrp();
    } catch (const E_KeinHandle&) {
        ui::MessageBox(LoadCatalogueText(TextKeinHandle), LoadCatalogueText(9048), ui::MB_OK | ui::MB_ICONWARNING);
        return nullptr;
    }
    return EtsGruppenAdressen;
}

void TDeviceInstanz::MakeMidSubAdrGrp()
{
    // What this call adds goes again when a handle is missing half way, so
    // that a later load makes the groups whole.
    std::vector<int> added;
    const bool threeLevels = !DM || DM->GroupAddressLevels == 3;
    try {
        const HWND main = GetMainFormHandle();
        // The middle groups walked, by ETS id, with the handle of their
        // object: their sub groups follow in that order.
        std::map<int, std::pair<TEtsMiddleGroup*, int>> middles;
        for (auto& [mainId, mainObject] : GrpAdrMainMap) {
            auto* mainGroup = static_cast<TMarvoGrpAdrMain*>(mainObject)->GetGroup();
            if (!mainGroup)
                continue;
            for (TEtsMiddleGroup* middle = EtsGruppenAdressen->GetMiddleGroupFirst(mainGroup); middle;
                 middle = EtsGruppenAdressen->GetMiddleGroupNext(mainGroup)) {
                auto at = GrpAdrSubMap.find(middle->GetEtsId());
                if (at == GrpAdrSubMap.end()) {
                    auto* middleObject = new TMarvoGrpAdrMiddle(main, 0, mainObject->GetHandle(), "", 1, middle);
                    middleObject->SetPosId(middleObject->GetGrpAddr());
                    at = GrpAdrSubMap.emplace(middle->GetEtsId(), middleObject).first;
                    added.push_back(middle->GetEtsId());
                }
                middles.emplace(middle->GetEtsId(), std::make_pair(middle, at->second->GetHandle()));
            }
        }
        for (auto& [middleId, entry] : middles) {
            auto [middle, parent] = entry;
            // The ids of a middle group's sub groups mostly ascend: the
            // insertion point is tried right after the last one.
            auto hint = GrpAdrSubMap.end();
            for (TEtsSubGroup* sub = EtsGruppenAdressen->GetSubGroupFirst(middle); sub;
                 sub = EtsGruppenAdressen->GetSubGroupNext(middle)) {
                if (hint != GrpAdrSubMap.end() && hint->first == sub->GetEtsId()) {
                    ++hint;
                    continue;
                }
                if (auto found = GrpAdrSubMap.find(sub->GetEtsId()); found != GrpAdrSubMap.end()) {
                    hint = std::next(found);
                    continue;
                }
                auto* subObject = new TMarvoGrpAdrSub(main, 0, parent, "", 1, sub);
                // Its text follows the levels of the project's view.
                subObject->SetDreistufig(threeLevels);
                // In the free view sub groups of several groups share a range:
                // there they sort by their whole address.
                subObject->SetPosId(DM && DM->GroupAddressView == grpadr::gavFrei ? subObject->GetKomplettGrpAdr(0)
                                 : threeLevels                                 ? subObject->GetGrpAddr()
                                                                               : subObject->GetKomplettGrpAdr(0) & 2047);
                const auto at = GrpAdrSubMap.emplace_hint(hint, sub->GetEtsId(), subObject);
                added.push_back(sub->GetEtsId());
                hint = std::next(at);
            }
        }
    } catch (const E_KeinHandle&) {
        for (int id : added) {
            auto it = GrpAdrSubMap.find(id);
            delete it->second;
            GrpAdrSubMap.erase(it);
        }
        throw;
    }
}

bool TDeviceInstanz::GetGrpAdrDataPointer(int etsGroupId, void*& object)
{
    LoadGrpAdr();
    auto it = GrpAdrSubMap.find(etsGroupId);
    if (it == GrpAdrSubMap.end())
        return false;
    object = it->second;
    return true;
}
