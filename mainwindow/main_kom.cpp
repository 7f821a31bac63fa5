// The host's twelve requests and their common frame: the host version check,
// the trace restart, the idle-close timer, the data-changed flag and the
// timers at the end; the download through the transfer library.
//
// Every handler gets the two out-parameters first: the finished flag (1 = the
// request is complete on return, 0 = completed later by ReturnToEts) and the
// result (1 success, 0 failure).
#include "mainwindow/Main.h"

#include "app/Consts.h"
#include "app/FehlerText.h"
#include "app/TextCatalogue.h"
#include "mainwindow/DeviceFiles.h"
#include "platform/win/FileIo.h"
#include "devicedata/DevInst.h"
#include "devicedata/HostStand.h"
#include "devicedata/StoredData.h"
#include "platform/basicf/DataBasis.h"
#include "platform/errreport/ErrReport.h"
#include "platform/ets2ext/Ets2Ext.h"
#include "platform/logfkt/LogFkt.h"
#include "platform/marvoetsh/GrpAdr.h"
#include "platform/marvoetsh/ObjektBasis.h"
#include "platform/rtl/Classes.h"
#include "platform/ui/Modal.h"
#include "platform/win/Paths.h"
#include "platform/zielsystem/Zielsystem.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

std::string Txt(int id) { return LoadCatalogueText(id); }

}  // namespace

// (V) The host version: the four 16-bit halves of the two version words,
// compared in order with the lowest version accepted.
bool TFormMain::EtsVersionCheck()
{
    tagETSINFO info;
    if (!EtsCdiLink || !EtsCdiLink->GetEtsInfo(info))
        return false;
    const std::uint16_t have[4] = {HIWORD(info.VersionMS), LOWORD(info.VersionMS), HIWORD(info.VersionLS),
                                   LOWORD(info.VersionLS)};
    for (int i = 0; i < 4; ++i) {
        if (have[i] > EtsVersionMin[static_cast<std::size_t>(i)])
            return true;
        if (have[i] < EtsVersionMin[static_cast<std::size_t>(i)])
            return false;
    }
    return true;
}

namespace {

// (L) Trace restart when the settings ask for it.
void RestartTrace(const void* owner)
{
    if (DM && DM->LogStart)
        logfkt::InitLogFkt(owner, DM->LogPriority, DM->LogFreigabe != 0, DM->LogTime, "");
}

}  // namespace

bool TFormMain::WriteCurrentBlob()
{
    if (!AktDevInst)
        return false;
    const bool stored = AktDevInst->WriteBlob();
    AktDevInst->ForgetGrpAdr();
    return stored;
}

// 1.
void TFormMain::OnCdiEditParameters(unsigned char& finished, int& result, std::int32_t, std::int32_t deviceId)
{
    logfkt::LogFktStart("TFormMain::OnCdiEditParameters", 1024, 0, __FILE__, __LINE__, std::to_string(deviceId));
    DeletedDeviceId = -1;
    if (!EtsVersionCheck()) {
        result = 0;
        finished = 1;
        return;
    }
    RestartTrace(EtsCdiLink.get());
    TimerTimeoutCloseStop();
    if (OpenMarvoVisible(deviceId)) {
        if (DM)
            DM->DataChanged = false;
        result = 1;
        finished = 0;
    } else {
        result = 0;
        finished = 1;
        logfkt::CloseLogFkt();
        // A failed edit leaves the program hidden: the idle close runs again.
        TimerTimeoutCloseStart(-1);
    }
}

// 2.
void TFormMain::OnCdiEditObject(unsigned char& finished, int& result, std::int32_t, std::int32_t,
                                std::int32_t deviceObjectId)
{
    logfkt::LogFktStart("TFormMain::OnCdiEditObject", 1024, 0, __FILE__, __LINE__, std::to_string(deviceObjectId));
    DeletedDeviceId = -1;
    if (!EtsVersionCheck()) {
        result = 0;
        return;
    }
    RestartTrace(EtsCdiLink.get());
    TimerTimeoutCloseStop();
    result = 1;
    finished = 0;
    DAL_DEVICE_OBJECT object{};
    object.Size = sizeof object;
    const bool known = EtsCdiLink->DalGetDeviceObjectData(DAL_BY_ID, deviceObjectId, -1, &object) == DAL_OK;
    // A device object the host does not know opens no device.
    if (known && OpenMarvoVisible(object.DeviceId)) {
        if (DM)
            DM->DataChanged = false;
        if (TDataBasis* o = GetObjectFromDeviceObjectId(deviceObjectId); o && FormVerwAktiv)
            FormVerwAktiv->SelectNode(o);
        result = 1;
        finished = 0;
    } else {
        result = 0;
        finished = 1;
        logfkt::CloseLogFkt();
        TimerTimeoutCloseStart(-1);
    }
}

// 3.
void TFormMain::OnCdiCreateDevice(unsigned char& finished, int& result, std::int32_t, std::int32_t createCode,
                                  std::int32_t deviceId, const std::string&)
{
    logfkt::LogFktStart("TFormMain::OnCdiCreateDevice", 1024, 0, __FILE__, __LINE__, std::to_string(deviceId));
    finished = 1;
    result = 0;
    DeletedDeviceId = -1;
    if (!EtsVersionCheck())
        return;
    RestartTrace(EtsCdiLink.get());
    if (createCode == -2) {
        result = 1;
        return;
    }
    TimerTimeoutCloseStop();
    DAL_DEVICE record{};
    record.Size = sizeof record;
    if (EtsCdiLink->DalGetDeviceData(DAL_BY_ID, deviceId, -1, -1, -1, -1, &record) != DAL_OK) {
        ui::MessageBox("TFormMain::OnCdiCreate::DalGetDeviceData", "Fehler", ui::MB_OK);
        result = 0;
    } else {
        result = CreateDevice(&record) ? 1 : 0;
        if (result == 0)
            ui::MessageBox("TFormMain::OnCdiCreateDevice()::CreateDevice(DalDevice) == 0", "Fehler",
                           ui::MB_OK | ui::MB_ICONERROR);
    }
    TimerTimeoutCloseStart(-1);
    if (DM) {
        DM->StartTimerAutoSave(false);
        DM->DataChanged = false;
    }
}

// 4.
void TFormMain::OnCdiDeleteDevice(unsigned char& finished, int& result, std::int32_t, std::int32_t deviceId)
{
    logfkt::LogFktStart("TFormMain::OnCdiDeleteDevice", 1024, 0, __FILE__, __LINE__, std::to_string(deviceId));
    RestartTrace(EtsCdiLink.get());
    DeletedDeviceId = deviceId;
    TimerTimeoutCloseStop();
    DAL_DEVICE record{};
    record.Size = sizeof record;
    record.DeviceId = deviceId;
    DeleteDevice(&record);
    RecoveryCheck(false, deviceId);
    // A session of the device that did not end goes with its entry, start
    // and all: the host's unlinks that follow are not processed, and a later
    // load would set the project back to that start, bringing back the
    // links the host removed.
    std::remove(SessionStartFileName(deviceId).c_str());
    if (DM)
        DM->DataChanged = false;
    result = 0;
    finished = 1;
    TimerTimeoutCloseStart(-1);
    if (DM)
        DM->StartTimerAutoSave(false);
}

// 5.
void TFormMain::OnCdiLinkObjToSubGroup(unsigned char& finished, int& result, std::int32_t, std::int32_t,
                                       std::int32_t deviceId, short objectNumber, std::int32_t subGroupId)
{
    logfkt::LogFktStart("TFormMain::OnCdiLinkObjToSubGroup", 1024, 0, __FILE__, __LINE__,
                        std::to_string(deviceId) + " " + std::to_string(objectNumber));
    finished = 1;
    result = 0;
    DeletedDeviceId = -1;
    if (!EtsVersionCheck())
        return;
    RestartTrace(EtsCdiLink.get());
    TimerTimeoutCloseStop();
    result = 1;
    // The host has made the link in its project: a load that sets back a
    // session that did not end keeps it.
    const THostVerbindung verbindung{objectNumber, subGroupId, true};
    if (!SetDevice(deviceId, false, &verbindung)) {
        result = 0;
    } else {
        if (DM)
            DM->DataChanged = false;
        auto* object = dynamic_cast<TObjektBasis*>(GetObjectFromObjectNr(objectNumber));
        if (!AktDevInst || !object) {
            result = 0;
        } else {
            // The link the host has made is recorded in the device through
            // the one linking path (the sub group must exist, the object and
            // the device must take one more link); the host is not called
            // back. A load that just rebuilt the links from the project holds
            // it already: that is the host's link, recorded, not a second one.
            // The host may have made the sub group since the tree was read.
            // A link the project does not hold on this object is not
            // recorded: the host's link found no object of its type after a
            // load that built the default configuration, and the data would
            // hold a link the project lacks.
            AktDevInst->ForgetGrpAdr();
            const auto projektHaelt = [&] {
                const auto* ets = dynamic_cast<TEtsObjekt*>(object);
                return ets && EtsCdiLink &&
                       ProjektHaeltLink(*EtsCdiLink, static_cast<std::int32_t>(ets->GetDeviceObjectId()), subGroupId);
            };
            if (!object->ExistSubGroupId(subGroupId))
                result =
                    projektHaelt() && AktDevInst->LinkToSubGroup(subGroupId, object->GetHandle(), false) ? 1 : 0;
            // The link counts as recorded only once it is stored.
            if (result && !WriteCurrentBlob())
                result = 0;
            // The next use reads the tree again from the host.
            AktDevInst->ForgetGrpAdr();
        }
    }
    TimerTimeoutCloseStart(-1);
    if (DM)
        DM->StartTimerAutoSave(false);
}

// 6.
void TFormMain::OnCdiUnlinkObjFromSubGroup(unsigned char& finished, int& result, std::int32_t, std::int32_t,
                                           std::int32_t deviceId, short objectNumber, std::int32_t subGroupId)
{
    logfkt::LogFktStart("TFormMain::OnCdiUnlinkObjFromSubGroup", 1024, 0, __FILE__, __LINE__,
                        std::to_string(deviceId) + " " + std::to_string(objectNumber));
    if (!EtsVersionCheck()) {
        result = 0;
        return;
    }
    RestartTrace(EtsCdiLink.get());
    // The links of a device that was just deleted are not processed: the
    // host sends one unlink per link of a device it removes, and a load here
    // would show that device's boxes and write into data about to go. Its
    // stored data keep those links until they are next stored; every load
    // takes the project's links.
    if (deviceId == DeletedDeviceId) {
        result = 1;
        finished = 1;
        return;
    }
    result = 1;
    TimerTimeoutCloseStop();
    // The host has removed the link from its project: a load that sets
    // back a session that did not end does not make it again.
    const THostVerbindung verbindung{objectNumber, subGroupId, false};
    if (!SetDevice(deviceId, false, &verbindung)) {
        result = 0;
    } else {
        if (DM)
            DM->DataChanged = false;
        auto* object = dynamic_cast<TObjektBasis*>(GetObjectFromObjectNr(objectNumber));
        if (AktDevInst && object) {
            object->DeleteSubGroupLink(subGroupId);
            object->WriteDatenSatz(AktDevInst->GetDatenSatz(object));
            if (!WriteCurrentBlob())
                result = 0;
        }
    }
    finished = 1;
    TimerTimeoutCloseStart(-1);
    if (DM)
        DM->StartTimerAutoSave(false);
}

// 7.
void TFormMain::OnCdiExportDevice(unsigned char& finished, int& result, std::int32_t, std::int32_t,
                                  std::int32_t deviceId, rtl::TStrings* fileList)
{
    logfkt::LogFktStart("TFormMain::OnCdiExportDevice", 1024, 0, __FILE__, __LINE__, std::to_string(deviceId));
    DeletedDeviceId = -1;
    if (!EtsVersionCheck()) {
        result = 0;
        return;
    }
    RestartTrace(EtsCdiLink.get());
    TimerTimeoutCloseStop();
    result = 1;
    if (!SetParamDeviceIdToEts(deviceId)) {
        ui::MessageBox(Txt(9111), Txt(9052), ui::MB_OK | ui::MB_ICONERROR);
        result = 0;
        finished = 1;
        TimerTimeoutCloseStart(-1);
        return;
    }
    if (!SetDevice(deviceId, false)) {
        result = 0;
    } else {
        if (DM)
            DM->DataChanged = false;
        if (AktDevInst) {
            const std::string file = BackupFileName(deviceId);
            // The links take the addresses the project has now; a link whose
            // address is gone fails the export, which still goes on.
            if (!AktDevInst->UpdateGroupAddressFromId())
                result = 0;
            if (SaveToFile(file)) {
                if (fileList)
                    fileList->Add(file);
            } else {
                ui::MessageBox(Txt(9111) + " : " + "1", Txt(9052), ui::MB_OK);
                result = 0;
            }
            AktDevInst->ForgetGrpAdr();
        } else {
            result = 0;
        }
    }
    finished = 1;
    TimerTimeoutCloseStart(-1);
    if (DM)
        DM->StartTimerAutoSave(false);
}

// The frame of the import and copy requests (no version check): the plug-in
// data are taken over by `takeOver`.
void TFormMain::RunDataTakeOver(unsigned char& finished, int& result, const std::function<bool()>& takeOver)
{
    DeletedDeviceId = -1;
    TimerTimeoutCloseStop();
    RestartTrace(EtsCdiLink.get());
    if (takeOver()) {
        result = 1;
    } else {
        if (DM)
            DM->DataChanged = false;
        result = 0;
    }
    finished = 1;
    TimerTimeoutCloseStart(-1);
    if (DM)
        DM->StartTimerAutoSave(false);
}

// 8.
void TFormMain::OnCdiImportDevice(unsigned char& finished, int& result, std::int32_t, std::int32_t,
                                  std::int32_t deviceId)
{
    logfkt::LogFktStart("TFormMain::OnCdiImportDevice", 1024, 0, __FILE__, __LINE__, std::to_string(deviceId));
    RunDataTakeOver(finished, result, [&] { return ImportDevice(deviceId); });
}

// 9.
void TFormMain::OnCdiCopyDevice(unsigned char& finished, int& result, std::int32_t, std::int32_t,
                                std::int32_t newDeviceId, std::int32_t sourceDeviceId, bool flag)
{
    logfkt::LogFktStart("TFormMain::OnCdiCopyDevice", 1024, 0, __FILE__, __LINE__,
                        std::to_string(newDeviceId) + " " + std::to_string(sourceDeviceId));
    RunDataTakeOver(finished, result, [&] { return CopyDevice(newDeviceId, sourceDeviceId, flag); });
}

// 10.
void TFormMain::OnCdiDoReconstruct(unsigned char& finished, int& result, std::int32_t, std::int32_t,
                                   std::int32_t deviceId, std::int32_t argument, std::int32_t mode,
                                   const char* fileName)
{
    logfkt::LogFktStart("TFormMain::OnCdiDoReconstruct", 1024, 0, __FILE__, __LINE__, std::to_string(mode));
    TimerTimeoutCloseStart(-1);
    const std::string file = fileName ? fileName : "";
    if (mode == 0) {
        result = ReadDeviceCommunicationImage(file, argument) ? 1 : 0;
    } else if (mode == 2) {
        if (!SetDevice(deviceId, false))
            ui::MessageBox("TFormMain::OnCdiDoReconstruct", "Fehler", ui::MB_OK);
        if (ReconstructDeviceImage(false, file, true) != 0) {
            result = AktDevInst && AktDevInst->WriteBlob() ? 1 : 0;
        } else {
            result = 0;
        }
    } else {
        result = 0;
    }
    finished = 1;
}

// 11.
void TFormMain::OnWmUserSvStop(unsigned char&, int&, std::int32_t)
{
    logfkt::LogFktStart("TFormMain::OnWmUserSvStop", 1024, 0, __FILE__, __LINE__);
    Close();
}

// 12.
void TFormMain::OnCdiDoDownload2(unsigned char& finished, int& result, tagCDI_DOWNLOAD_REQUEST request)
{
    logfkt::LogFktStart("TFormMain::OnCdiDoDownload2", 1024, 0, __FILE__, __LINE__,
                        std::to_string(request.DeviceId) + " mode " + std::to_string(request.Mode));
    // 1.
    finished = 1;
    result = 0;
    DeletedDeviceId = -1;
    TimerTimeoutCloseStop();
    // 2.
    if (!EtsVersionCheck()) {
        TimerTimeoutCloseStart(-1);
        return;
    }
    // 3.
    RestartTrace(EtsCdiLink.get());
    if (!SetDevice(request.DeviceId, false)) {
        ui::MessageBox("TFormMain::OnCdiDoDownload2, SetDevice", "Fehler", ui::MB_OK);
        if (DM)
            DM->DataChanged = false;
        TimerTimeoutCloseStart(-1);
        if (DM)
            DM->StartTimerAutoSave(false);
        Close();
        return;
    }
    std::unique_ptr<TQeltoZielsystem> target;
    try {
        // 4. The communication objects take the addresses the project has
        // now; without them nothing is downloaded.
        if (!AktDevInst || !AktDevInst->UpdateGroupAddressFromId()) {
            result = 0;
            finished = 1;
            TimerTimeoutCloseStart(-1);
            if (DM)
                DM->StartTimerAutoSave(false);
            return;
        }
        // 5.
        target = std::make_unique<TQeltoZielsystem>(EtsCdiLink.get(), AktDevInst->GetEtsDeviceParam());
        target->SetMedium(mdEts);
        target->SetWndSupport(reinterpret_cast<void*>(static_cast<std::uintptr_t>(request.WindowHandle)));
        target->SetDeviceId(request.DeviceId);
        target->SetNewPhysAddr(request.NewPhysAddr);
        target->SetOldPhysAddr(request.OldPhysAddr);
        target->SetProg(&request.Programming);
        target->SetMode(request.Mode);
        // 6.
        bool ok = true;
        const TDownloadSteps steps = DecodeDownloadMode(target->GetMode());
        const bool physAddr = steps.PhysAddr;
        const bool application = steps.Application;
        // 7.
        if (physAddr) {
            result = 0;
            ok = target->ProgPhysAddress();
            if (ok)
                result = 1;
        }
        if (ok && application) {
            result = 0;
            SetSystemFlags(target.get());
            ok = target->Auslesen();
            if (ok)
                ok = Compiler(target.get());
            if (ok)
                result = target->Download() ? 1 : 0;
        }
    } catch (const std::exception& e) {
        // 8.
        ShowDetailMessageBox(Txt(9266), Txt(9048), Txt(9266) + "\n" + FehlerText(e), "main_kom", __LINE__,
                             "TFormMain::OnCdiDoDownload2", 16);
        result = 0;
    } catch (...) {
        ShowDetailMessageBox(Txt(9265), Txt(9048), Txt(9265), "main_kom", __LINE__, "TFormMain::OnCdiDoDownload2",
                             16);
        result = 0;
    }
    target.reset();
    // 9. The program ends after the download: data that could not be
    // stored make the request fail rather than vanish unnoticed.
    if (!WriteCurrentBlob())
        result = 0;
    if (DM)
        DM->DataChanged = false;
    TimerTimeoutCloseStart(-1);
    if (DM)
        DM->StartTimerAutoSave(false);
    Close();
}


namespace {

// The meter of the host for one request; closed when asked.
struct TMeter {
    TEts2Cdi* link;
    HMETER handle;
    TEtsProgressDialog dialog;
    TMeter(TEts2Cdi* l, HWND owner, unsigned steps, const std::string& caption)
        : link(l), handle(l->CoMeterDlgOpen(owner, steps)), dialog(l, handle)
    {
        link->CoMeterSetCaption(handle, caption);
        dialog.EtsMeterSetText(Txt(9174));
    }
    // The end of a taken-over device: extra texts cleared, 80 to 99, closed.
    void Finish()
    {
        dialog.EtsMeterSetText1("");
        dialog.EtsMeterSetText2("");
        for (unsigned short p = 80; p <= 99; ++p)
            dialog.EtsMeterSetPosition(p);
        link->CoMeterDlgClose(handle);
    }
};

}  // namespace

std::string TFormMain::StoredBlob(long deviceId)
{
    return ReadStoredData(EtsCdiLink.get(), static_cast<std::int32_t>(deviceId)).value_or(std::string());
}

bool TFormMain::KeepStoredData(const std::string& stored)
{
    // Data the device already has are not lost to an import or copy: they
    // go to its save copy, from which the restore command brings them back.
    // Data that cannot be kept are not replaced; the file is named.
    if (!AktDevInst || stored.empty())
        return true;
    const std::string& file = AktDevInst->AutoSaveFile;
    const std::string dir = win::ExtractFileDir(file);
    if ((win::DirectoryExists(dir) || win::ForceDirectories(dir)) && win::WriteWholeFileAtomic(file, stored))
        return true;
    ui::MessageBox(Txt(9130) + "\n" + file, Txt(9017), ui::MB_OK | ui::MB_ICONWARNING);
    return false;
}

void TFormMain::DropTakeOver(long deviceId)
{
    // A device whose take-over failed keeps no instance: what the conversion
    // left in memory can never be written over its stored data.
    auto it = DeviceMap.find(deviceId);
    if (it == DeviceMap.end())
        return;
    if (AktDevInst == it->second)
        AktDevInst = nullptr;
    for (IFormVerwMain* w : ListFormVerwMain)
        if (w)
            w->SetDeviceInstanz(nullptr);
    delete it->second;
    DeviceMap.erase(it);
}

namespace {

// A session on the device ended by a kill is set back first, as every load
// of the device does: the import or copy replaces the data it started from,
// so its parameters would otherwise stay, enabling objects the new data lack.
void SitzungVorUebernahmeZuruecksetzen(TEts2Cdi* cdi, TDeviceInstanz& device)
{
    const std::optional<std::string> stored = ReadStoredData(cdi, static_cast<std::int32_t>(device.EtsDeviceId));
    if (stored && !stored->empty())
        device.SitzungsStandZuruecksetzen(DatenKennung(*stored));
}

// The project as it stood before an import or copy changes it, kept beside
// the save copy as an edit session's start is: a program killed before the
// new data are stored leaves the project to the next load of the device,
// which sets it back to agree with the data still stored; a take-over that
// fails sets it back at once. Taken after the set-back of a killed session.
class TProjektVorUebernahme {
public:
    TProjektVorUebernahme(TEts2Cdi* cdi, TDeviceInstanz& device) : cdi_(cdi), device_(device)
    {
        if (cdi_ && LiesGeraeteStand(*cdi_, static_cast<std::int32_t>(device.EtsDeviceId), stand_)) {
            device_.MerkeSitzungsStand(stand_);
            gelesen_ = true;
        }
    }
    TProjektVorUebernahme(const TProjektVorUebernahme&) = delete;
    TProjektVorUebernahme& operator=(const TProjektVorUebernahme&) = delete;

    // Before the device instance goes: what could not be set back is named,
    // and the start stays on disk for the next load to try again.
    void Zuruecksetzen()
    {
        if (!gelesen_)
            return;
        gelesen_ = false;
        const std::vector<std::string> offen = SetzeZurueck(device_, *cdi_, stand_);
        if (offen.empty()) {
            device_.VergissSitzungsStand();
            return;
        }
        std::string liste;
        for (const std::string& o : offen)
            liste += "\n" + o;
        ui::MessageBox(TextWithValue(Txt(31875), "%s", liste), Txt(31873), ui::MB_OK | ui::MB_ICONWARNING);
    }
    // The new data are stored: the project agrees with them.
    void Gespeichert()
    {
        if (gelesen_)
            device_.VergissSitzungsStand();
        gelesen_ = false;
    }

private:
    TEts2Cdi* cdi_;
    TDeviceInstanz& device_;
    THostStand stand_;
    bool gelesen_ = false;
};

}  // namespace

bool TFormMain::ImportDevice(long deviceId)
{
    logfkt::LogFktStart("TFormMain::ImportDevice", 1024, 0, __FILE__, __LINE__, std::to_string(deviceId));
    // 1. A device the host cannot read: nothing to import.
    bool read = false;
    const DAL_DEVICE record = ReadDeviceRecord(deviceId, &read);
    if (!read || !EtsCdiLink)
        return true;
    // 2.
    if (!FindOrCreate(deviceId, record))
        return false;
    SitzungVorUebernahmeZuruecksetzen(EtsCdiLink.get(), *AktDevInst);
    TProjektVorUebernahme vorher(EtsCdiLink.get(), *AktDevInst);
    // 3.
    TMeter meter(EtsCdiLink.get(), handle_, 2, Txt(9222));
    std::string phys;
    AktDevInst->GetPhysAdr(deviceId, phys);
    auto fail = [&](bool closeMeter) {
        vorher.Zuruecksetzen();
        ui::MessageBox(Txt(9101) + "\n" + phys, Txt(9222), ui::MB_OK | ui::MB_ICONERROR);
        if (closeMeter)
            EtsCdiLink->CoMeterDlgClose(meter.handle);
        DropTakeOver(deviceId);
        return false;
    };
    // 4.
    int oldId = 0;
    if (!GetParamDeviceIdFromEts(deviceId, oldId))
        return fail(true);
    // 5.
    tagETSINFO info;
    const std::string hostFolder = EtsCdiLink->GetEtsInfo(info) ? info.EtsPath : std::string();
    const std::string importFile = win::PathJoin(hostFolder, std::to_string(oldId) + "." + ExtDeviceBackup);
    std::string file = importFile;
    // A folder or an unreadable entry of that name is named below, not
    // taken for a missing file.
    if (!win::FileExists(file) && !win::DirectoryExists(file)) {
        ui::MessageBox(Txt(9112) + "\nDeviceId = " + std::to_string(oldId), Txt(9222), ui::MB_OK);
        std::string typeText, name;
        try {
            tagRecDeviceEtsInfo device;
            typeText = AktDevInst->GetDeviceEtsInfo(device).TypeNumberText;
            name = AktDevInst->GetDeviceName();
        } catch (const std::exception&) {
        }
        const std::string suffix = ExtPrefixDeviceData + typeText;
        ui::FileDialogRequest req;
        req.caption = Txt(9222);
        req.filter = name + " (*." + suffix + ")|*." + suffix + "|" + Txt(11071);
        req.initialDir = hostFolder;
        req.defaultExt = ExtDeviceBackup;
        std::string chosen;
        if (!ui::Modal().OpenFileDialog(req, chosen) || chosen.empty())
            return fail(false);
        file = win::ToNativePath(chosen);
    }
    // 6. A file that cannot be taken is named; it stays where it is.
    std::string bytes, message;
    if (!devicefiles::ReadDataFile(file, bytes, message)) {
        ui::MessageBox(message, Txt(9222), ui::MB_OK | ui::MB_ICONWARNING);
        return fail(false);
    }
    rtl::TMemoryStream stream;
    stream.WriteString(bytes);
    stream.SetPosition(0);
    std::string().swap(bytes);
    meter.dialog.EtsMeterSetPosition(2);
    if (meter.dialog.EtsGetAbortFlag())
        return fail(false);
    // 7.
    if (!AktDevInst->MarvoCdiImport(&stream, &meter.dialog))
        return fail(false);
    // 8. The file goes only once the data and the new id are stored; a
    // failure sets the stored data back.
    const std::string stored = StoredBlob(deviceId);
    if (!KeepStoredData(stored))
        return fail(false);
    // The project takes what the imported data hold before they are stored:
    // parameters, active objects and links.
    if (!AktDevInst->ProjektAufDatenStellen())
        return fail(false);
    if (!AktDevInst->WriteBlob())
        return fail(false);
    if (!SetParamDeviceIdToEts(deviceId)) {
        EtsCdiLink->BlobWrite(reinterpret_cast<const unsigned char*>(stored.data()),
                              static_cast<unsigned long>(stored.size()), static_cast<std::int32_t>(deviceId));
        vorher.Zuruecksetzen();
        ui::MessageBox(Txt(9100), Txt(9220), ui::MB_OK | ui::MB_ICONERROR);
        DropTakeOver(deviceId);
        return false;
    }
    vorher.Gespeichert();
    // The host's import file has done its work; a file the user chose in
    // its place is the user's own and stays.
    if (file == importFile)
        std::remove(file.c_str());
    meter.Finish();
    AktDevInst->ForgetGrpAdr();
    return true;
}

bool TFormMain::CopyDevice(long newDeviceId, long sourceDeviceId, bool flag)
{
    (void)flag;  // the conversion of a copy takes none
    logfkt::LogFktStart("TFormMain::CopyDevice", 1024, 0, __FILE__, __LINE__,
                        std::to_string(newDeviceId) + " " + std::to_string(sourceDeviceId));
    if (!EtsCdiLink)
        return false;
    // 1.
    TMeter meter(EtsCdiLink.get(), handle_, 13, Txt(9220));
    // 2.
    const DAL_DEVICE record = ReadDeviceRecord(newDeviceId, nullptr);
    if (!FindOrCreate(newDeviceId, record))
        return false;
    SitzungVorUebernahmeZuruecksetzen(EtsCdiLink.get(), *AktDevInst);
    TProjektVorUebernahme vorher(EtsCdiLink.get(), *AktDevInst);
    auto fail = [&] {
        vorher.Zuruecksetzen();
        ui::MessageBox(Txt(9100), Txt(9220), ui::MB_OK | ui::MB_ICONERROR);
        DropTakeOver(newDeviceId);
        return false;
    };
    // 3.
    meter.dialog.EtsMeterSetPosition(5);
    if (meter.dialog.EtsGetAbortFlag())
        return fail();
    // 4.
    unsigned char* data = nullptr;
    unsigned long size = 0;
    if (!EtsCdiLink->BlobRead(&data, &size, static_cast<std::int32_t>(sourceDeviceId))) {
        vorher.Zuruecksetzen();
        ui::MessageBox("", "", ui::MB_OK | ui::MB_ICONERROR);
        DropTakeOver(newDeviceId);
        return false;
    }
    // 5.
    rtl::TMemoryStream stream;
    if (data && size > 0)
        stream.WriteBuffer(data, static_cast<std::int64_t>(size));
    stream.SetPosition(0);
    meter.dialog.EtsMeterSetPosition(9);
    if (meter.dialog.EtsGetAbortFlag())
        return fail();
    // 6.
    if (!AktDevInst->MarvoCdiCopy(&stream, &meter.dialog))
        return fail();
    stream.Clear();
    const std::string stored = StoredBlob(newDeviceId);
    if (!KeepStoredData(stored) || !SetParamDeviceIdToEts(newDeviceId))
        return fail();
    // The project takes what the copied data hold: parameters, active
    // objects, and the target's own links in the data.
    if (!AktDevInst->ProjektAufDatenStellen())
        return fail();
    // A copy whose data cannot be stored has failed.
    if (!AktDevInst->WriteBlob())
        return fail();
    vorher.Gespeichert();
    AktDevInst->ForgetGrpAdr();
    meter.Finish();
    return true;
}
