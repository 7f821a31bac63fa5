// The main window's device instances: finding or creating and loading a
// device, creating, deleting, showing and resetting it, the device parameter
// "DeviceId", the system flags of a download, the save copy and the list of
// open devices, and the operations on the list of project windows.
#include "mainwindow/Main.h"

#include "groupaddress/GroupAddressRangeMngr.h"

#include "app/Consts.h"
#include "app/Guards.h"
#include "app/KeyNames.h"
#include "app/MyRegistry.h"
#include "app/TextCatalogue.h"
#include "device/DevInstQelto.h"
#include "devicedata/StoredData.h"
#include "groupaddress/GroupAddressRangeMngr.h"
#include "platform/basedlg/BaseDlg.h"
#include "platform/basicf/DataBasis.h"
#include "platform/basicf/Datentyp.h"
#include "platform/basicf/MessageCodes.h"
#include "platform/dovralib/QeltoSystem.h"
#include "platform/ets2ext/Ets2Ext.h"
#include "platform/logfkt/LogFkt.h"
#include "platform/marvoetsh/ObjektBasis.h"
#include "platform/ui/Modal.h"
#include "platform/win/Paths.h"
#include "platform/zielsystem/Zielsystem.h"

#include <QApplication>
#include <QMdiArea>

#include <optional>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace {

std::string Txt(int id) { return LoadCatalogueText(id); }

// Every "\r\n" of a text replaced by a blank.
std::string OneLine(std::string s)
{
    for (std::size_t p; (p = s.find("\r\n")) != std::string::npos;)
        s.replace(p, 2, " ");
    return s;
}

RecDlgProgress LoadProgress(HWND owner)
{
    return {.Caption = Txt(9240), .Text = Txt(9174), .Max = 6, .Owner = owner};
}


}  // namespace

// ------------------------------------------------------------ find or create

DAL_DEVICE TFormMain::ReadDeviceRecord(long deviceId, bool* read)
{
    DAL_DEVICE record{};
    record.Size = sizeof record;
    record.DeviceId = static_cast<std::int32_t>(deviceId);
    bool ok = EtsCdiLink && EtsCdiLink->DalGetDeviceData(DAL_BY_ID, static_cast<std::int32_t>(deviceId), -1, -1, -1,
                                                          -1, &record) == DAL_OK;
    if (!ok) {
        // Only the size word and the id; everything else zero.
        std::memset(&record, 0, sizeof record);
        record.Size = sizeof record;
        record.DeviceId = static_cast<std::int32_t>(deviceId);
    }
    if (read)
        *read = ok;
    return record;
}

TDeviceInstanz* TFormMain::MakeDevice(const DAL_DEVICE* record)
{
    TDeviceInstanz* device = NewDeviceInstanz ? NewDeviceInstanz(this, record, FormVerwAktiv)
                                              : new TDeviceInstanzQelto(this, record, FormVerwAktiv);
    SetSaveCopyName(device);
    return device;
}

bool TFormMain::FindOrCreate(long deviceId, const DAL_DEVICE& record)
{
    auto it = DeviceMap.find(deviceId);
    if (it != DeviceMap.end()) {
        AktDevInst = it->second;
        return AktDevInst != nullptr;
    }
    TDeviceInstanz* device = MakeDevice(&record);
    DeviceMap[deviceId] = device;
    AktDevInst = device;
    return true;
}

bool TFormMain::SetDevice(long deviceId, bool show, const THostVerbindung* hostVerbindung)
{
    logfkt::LogFktStart("TFormMain::SetDevice", 1024, 0, __FILE__, __LINE__, std::to_string(deviceId));
    // 1.
    if (DM) {
        DM->SwCreatedVersion = "unknown";
        DM->SwCreatedDate = "unknown";
    }
    ProgressCancel = false;
    RecDlgProgress rec = LoadProgress(handle_);
    StartDlgProgress(rec);
    int step = 1;
    auto Step = [&] { SetDlgProgress(step++, rec); };
    auto Cancelled = [&] {
        if (!ProgressCancel)
            return false;
        StopDlgProgress();
        return true;
    };
    // 2.
    if (Cancelled())
        return false;
    Step();
    GetEtsRegData();
    const DAL_DEVICE record = ReadDeviceRecord(deviceId, nullptr);
    // 3.
    if (Cancelled())
        return false;
    if (!FindOrCreate(deviceId, record)) {
        StopDlgProgress();
        return false;
    }
    // 4.
    if (Cancelled())
        return false;
    SetInitDataToDevice(AktDevInst);
    // 5.
    if (Cancelled())
        return false;
    std::string title = std::string(record.Name, strnlen(record.Name, sizeof record.Name));
    if (AktDevInst) {
        // A device whose type the host cannot give has no display name: its
        // box has been shown, the record's name stays the title, and loading
        // goes on to read the device's data.
        std::string name;
        try {
            name = AktDevInst->GetDeviceName();
        } catch (const std::runtime_error&) {
        }
        if (!name.empty())
            title = name;
    }
    const std::string description =
        OneLine(std::string(record.Comment, strnlen(record.Comment, sizeof record.Comment)));
    if (!description.empty())
        title += " [" + description + "]";
    SetTitles(title);
    // 6.
    if (show) {
        if (Cancelled())
            return false;
        if (!FormVerwAktiv) {
            Step();
            IFormVerwMain* w = NewProjectWindow();
            if (w) {
                FormVerwAktiv = w;
                AktDevInst->FormVerw = w;
                w->SetCaption(Txt(9246));
            }
        }
        if (FormVerwAktiv) {
            std::string caption = Txt(9246);
            if (FormVerwAktiv->GetInstanceNumber() > 0)
                caption += ":" + std::to_string(FormVerwAktiv->GetInstanceNumber());
            FormVerwAktiv->SetCaption(caption);
            Step();
            FormVerwAktiv->SetDeviceInstanz(AktDevInst);
            Step();
            if (DM)
                FormVerwAktiv->LoadColor(DM->ColorGridCommon, DM->ColorGridCell, DM->ColorGridTitle,
                                         DM->ColorGridCellReadOnly, DM->Gitternetzlinien);
            FormVerwAktiv->BindResize(true);
        }
    }
    // 7.
    if (Cancelled())
        return false;
    Step();
    if (!AktDevInst->GetDataFromServer(handle_, show, hostVerbindung)) {
        StopDlgProgress();
        // A device whose data could not be loaded is not kept: nothing of it
        // can later be written over its stored data or its save copy.
        DAL_DEVICE loaded = record;
        loaded.DeviceId = static_cast<std::int32_t>(deviceId);
        DeleteDevice(&loaded);
        return false;
    }
    // 8.
    if (Cancelled())
        return false;
    SetParamDeviceIdToEts(deviceId);
    // 9. The links of the objects are the project's. A link whose sub group
    // the project lost is dropped with the box the device shows, and the
    // device opens all the same: refusing it would keep it from ever being
    // edited again; a link that could not be read stays as it was stored.
    bool result = AktDevInst != nullptr;
    if (!CdiLinkToSubGroup) {
        if (AktDevInst)
            AktDevInst->UpdateObjectAssociations();
        if (show && FormVerwAktiv)
            FormVerwAktiv->UpdateTreeNamesAndIcon();
    }
    // 10.
    StopDlgProgress();
    return result;
}

bool TFormMain::CreateDevice(DAL_DEVICE* record)
{
    logfkt::LogFktStart("TFormMain::CreateDevice", 1024, 0, __FILE__, __LINE__);
    if (!record)
        return false;
    // 1.
    if (!FormVerwAktiv) {
        if (IFormVerwMain* w = NewProjectWindow())
            FormVerwAktiv = w;
    }
    ProcessMessages();
    const long id = record->DeviceId;
    // A device that has stored data already (the host asks again, or asks
    // for a device a link or an edit has loaded) keeps them: nothing is
    // built over them unasked. It is loaded as every other request loads a
    // device, which sets back a session that did not end, and answers
    // whether it loads. Data that cannot be read are not taken for none.
    const std::optional<std::string> stored =
        ReadStoredData(EtsCdiLink.get(), static_cast<std::int32_t>(id));
    if (!stored)
        return false;
    if (!stored->empty())
        return SetDevice(id, false);
    // 2. A device id that already has an instance does not keep two: the old
    // one goes first.
    if (auto it = DeviceMap.find(id); it != DeviceMap.end()) {
        if (AktDevInst == it->second)
            AktDevInst = nullptr;
        for (IFormVerwMain* w : ListFormVerwMain)
            if (w)
                w->SetDeviceInstanz(nullptr);
        delete it->second;
        DeviceMap.erase(it);
    }
    TDeviceInstanz* device = MakeDevice(record);
    const bool inserted = DeviceMap.emplace(id, device).second;
    AktDevInst = device;
    // 3.-4.
    SetInitDataToDevice(device);
    // 5. The project keeps no link on an object the default switched off
    // (a device added like another holds that one's objects active).
    if (!device->CreateNewDevice(handle_) || !device->ProjektNachStandardaufbau(nullptr))
        return false;
    if (!device->WriteBlob()) {
        // Not stored: the host keeps the device without data and the next
        // opening builds it again.
        DeleteDevice(record);
        return false;
    }
    device->ForgetGrpAdr();
    SetParamDeviceIdToEts(id);
    ApplCloseOrHide(false, false, false, false, false);
    return inserted;
}

bool TFormMain::DeleteDevice(DAL_DEVICE* record)
{
    if (!record)
        return false;
    auto it = DeviceMap.find(record->DeviceId);
    if (it == DeviceMap.end())
        return false;
    AktDevInst = it->second;
    for (IFormVerwMain* w : ListFormVerwMain)
        if (w)
            w->SetDeviceInstanz(nullptr);
    delete AktDevInst;
    AktDevInst = nullptr;
    DeviceMap.erase(it);
    return true;
}

bool TFormMain::OpenMarvoVisible(long deviceId)
{
    logfkt::LogFktStart("TFormMain::OpenMarvoVisible", 1024, 0, __FILE__, __LINE__, std::to_string(deviceId));
    // 1.-2.
    {
        TCursorHourGlass hourGlass;
        if (!SetDevice(deviceId, true))
            return false;
        // The project as the stored data have it, before the session (or
        // the restore of a save copy) changes anything.
        MerkeEtsStand();
        // 3.
        RecoveryCheck(true, static_cast<int>(deviceId));
        // 4.
        ShowMainWindow();
        SelectFromPreview = false;
        if (FormVerwAktiv && FormVerwAktiv->HasQuickHelp())
            FormVerwAktiv->ShowQuickHelp();
        // 5.
        if (DM) {
            TMyRegistry reg;
            reg.ReadIniBool(DM->IniFile, KeyWindow, KeyShowPreview, ShowPreview, true);
        }
        if (ShowPreview)
            timerOpenPreview_->start();
        // 6.
        AbgleichFormVerw(FormVerwAktiv);
    }
    if (DM)
        DM->StartTimerAutoSave(true);
    return true;
}

void TFormMain::MerkeEtsStand()
{
    EtsStandBeiOeffnen.reset();
    DatenBeiOeffnen.reset();
    TEts2Cdi* cdi = AktDevInst ? AktDevInst->EtsCdi() : nullptr;
    if (cdi)
        DatenBeiOeffnen = ReadStoredData(cdi, static_cast<std::int32_t>(AktDevInst->EtsDeviceId));
    auto stand = std::make_unique<THostStand>();
    if (cdi && LiesGeraeteStand(*cdi, static_cast<std::int32_t>(AktDevInst->EtsDeviceId), *stand)) {
        // Also on disk, for the load after a crash of this session.
        AktDevInst->MerkeSitzungsStand(*stand);
        EtsStandBeiOeffnen = std::move(stand);
    }
}

void TFormMain::SetzeEtsStandZurueck()
{
    std::unique_ptr<THostStand> stand = std::move(EtsStandBeiOeffnen);
    const std::optional<std::string> daten = std::move(DatenBeiOeffnen);
    DatenBeiOeffnen.reset();
    TEts2Cdi* cdi = AktDevInst ? AktDevInst->EtsCdi() : nullptr;
    if (!cdi || (!stand && !daten))
        return;
    std::vector<std::string> offen;
    // Data stored during the session go back first: the project is set back
    // to agree with them.
    if (daten) {
        const auto id = static_cast<std::int32_t>(AktDevInst->EtsDeviceId);
        if (ReadStoredData(cdi, id) != daten &&
            !cdi->BlobWrite(reinterpret_cast<const unsigned char*>(daten->data()),
                            static_cast<unsigned long>(daten->size()), id))
            offen.push_back(Txt(32820));
    }
    if (stand) {
        const std::vector<std::string> rest = SetzeZurueck(*AktDevInst, *cdi, *stand);
        offen.insert(offen.end(), rest.begin(), rest.end());
    }
    if (offen.empty()) {
        AktDevInst->VergissSitzungsStand();
        return;
    }
    // The session's start stays on disk: the next load tries again.
    std::string liste;
    for (const std::string& o : offen)
        liste += "\n" + o;
    std::string text = Txt(31874);
    text.replace(text.find("%s"), 2, liste);
    ui::MessageBox(text, Txt(9022), ui::MB_OK | ui::MB_ICONWARNING);
}

void TFormMain::SetInitDataToDevice(TDeviceInstanz* device)
{
    if (!device || !DM)
        return;
    std::string typeText;
    try {
        tagRecDeviceEtsInfo info;
        device->GetDeviceEtsInfo(info);
        typeText = info.TypeNumberText;
    } catch (const std::exception&) {
        // The box has been shown; the device keeps the default settings.
    }
    const std::string suffix = ExtPrefixDeviceData + (typeText.size() >= 2 ? typeText.substr(typeText.size() - 2)
                                                                           : typeText);
    std::string exe;
    TDM::GetLongExeName(exe);
    const std::string defaultFile = win::PathJoin(win::ExtractFileDir(exe), "Init/default." + suffix);
    TMyRegistry reg;
    int modus = 0;
    reg.ReadIniInteger(DM->IniFile, KeyInitialisierung, KeyModus + "_" + suffix, modus, 0);
    device->SetModus(static_cast<std::uint8_t>(modus));
    std::string file;
    reg.ReadIniString(DM->IniFile, KeyInitialisierung, KeyInitFileCreate + "_" + suffix, file, defaultFile);
    device->SetInitFileCreate(file);
    reg.ReadIniString(DM->IniFile, KeyInitialisierung, KeyInitFileCreateUser + "_" + suffix, file, defaultFile);
    device->SetInitFileCreateUser(file);
}

void TFormMain::ResetAktDevInst()
{
    // 1.
    if (ui::MessageBox(Txt(9046), Txt(9043), ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES)
        return;
    // 2.
    ProcessMessages();
    if (!AktDevInst)
        return;
    TCursorHourGlass hourGlass;
    if (DM)
        DM->StartTimerAutoSave(false);
    // 3.
    if (FormVerwAktiv) {
        std::vector<IFormVerwMain*> others;
        IFormVerwMain* first = nullptr;
        for (IFormVerwMain* w : ListFormVerwMain) {
            if (!w)
                continue;
            SendMessage(w->Handle(), WM_USER_CLOSECELLEDITOR, 0, 0);
            if (w->GetInstanceNumber() > 0)
                others.push_back(w);
            else if (!first)
                first = w;
        }
        if (first) {
            FormVerwAktiv = first;
            AktDevInst->FormVerw = first;
            SendMessage(first->Handle(), WM_USER_CLOSECELLEDITOR, 0, 0);
            if (ITreeNodes* nodes = first->TreeNodes())
                nodes->BeginUpdate();
            first->SetTreeSorted(false);
        }
        for (IFormVerwMain* w : others) {
            RemoveProjectWindow(w);
            delete w;
        }
        SendMessage(FormVerwAktiv->Handle(), WM_USER_CLOSECELLEDITOR, 0, 0);
        if (ITreeNodes* nodes = FormVerwAktiv->TreeNodes())
            nodes->Clear();
    }
    // 4.
    SetInitDataToDevice(AktDevInst);
    AktDevInst->Reset(true);
    // 5. The active tree was emptied: it shows the device again whether the
    // reset succeeded or stopped part-way (its boxes have said why).
    if (FormVerwAktiv) {
        AbgleichFormVerw(FormVerwAktiv);
        FormVerwAktiv->AktualisiereAnsicht(nullptr, 1, 0);
    }
    for (IFormVerwMain* w : ListFormVerwMain) {
        if (!w)
            continue;
        if (ITreeNodes* nodes = w->TreeNodes())
            nodes->EndUpdate();
        w->SetTreeSorted(true);
    }
    // The save copy is kept again on every way out, as after an import.
    if (DM)
        DM->StartTimerAutoSave(true);
}

// ------------------------------------------------------------ "DeviceId"

bool TFormMain::SearchDeviceIdParam(long deviceId, DAL_DEVICE_PARAM& found, bool& readFailed)
{
    readFailed = false;
    if (!EtsCdiLink)
        return false;
    std::vector<DAL_DEVICE_PARAM> records;
    DAL_DEVICE_PARAM dp{};
    dp.Size = sizeof dp;
    for (int mode = DAL_FIRST;
         EtsCdiLink->DalGetDeviceParamData(mode, -1, static_cast<std::int32_t>(deviceId), &dp) == DAL_OK;
         mode = DAL_NEXT)
        records.push_back(dp);
    for (const auto& r : records) {
        DAL_PARAMETER p{};
        p.Size = sizeof p;
        if (EtsCdiLink->DalGetParameterData(DAL_BY_ID, r.ParameterId, -1, -1, &p) != DAL_OK) {
            readFailed = true;
            return false;
        }
        if (std::string(p.Name, strnlen(p.Name, sizeof p.Name)) == "DeviceId") {
            found = r;
            return true;
        }
    }
    return false;
}

bool TFormMain::SetParamDeviceIdToEts(long deviceId)
{
    DAL_DEVICE_PARAM record{};
    bool readFailed = false;
    if (!SearchDeviceIdParam(deviceId, record, readFailed)) {
        ui::MessageBox(Txt(9106) + "\n\nDeviceId", "SetDeviceParameter", ui::MB_OK | ui::MB_ICONERROR);
        return false;
    }
    if (EtsCdiLink->CoSetDeviceParameterValueLong(record.DeviceParamId, static_cast<std::int32_t>(deviceId), false,
                                                  false) != 1) {
        ui::MessageBox(Txt(9108) + "\n\nDeviceId", "SetDeviceParameter", ui::MB_OK | ui::MB_ICONERROR);
        return false;
    }
    return true;
}

bool TFormMain::GetParamDeviceIdFromEts(long deviceId, int& value)
{
    DAL_DEVICE_PARAM record{};
    bool readFailed = false;
    if (!SearchDeviceIdParam(deviceId, record, readFailed)) {
        ui::MessageBox(Txt(9106) + "\n\nDeviceId", "GetDeviceParameter", ui::MB_OK | ui::MB_ICONERROR);
        return false;
    }
    value = record.Value;
    return true;
}

bool TFormMain::ClearParFlag()
{
    const long id = AktDevInst ? AktDevInst->EtsDeviceId : 0;
    if (id < 1)
        return true;
    TEtsDeviceParam* param = AktDevInst->GetEtsDeviceParam();
    const struct {
        std::int32_t value;
        const char* caption;
    } writes[] = {{1, "Clear Par-Flag"}, {static_cast<std::int32_t>(id), "SetDeviceParameter"}};
    for (const auto& w : writes) {
        const unsigned char r = param->SetDeviceParamData(std::string("DeviceId"), w.value);
        if (r == ETS_PARAM_OK)
            continue;
        // A parameter that can be read but not written: the project is held
        // by another writer (or cannot be written at all). That is named,
        // not a failed read.
        DAL_DEVICE_PARAM record{};
        bool readFailed = false;
        if (r == ETS_PARAM_ERROR && SearchDeviceIdParam(id, record, readFailed)) {
            // A project file moved, replaced or deleted out of the
            // session's reach is no lock either.
            std::string text = Txt(EtsCdiLink && EtsCdiLink->ProjectLost() ? 31896 : 31880);
            if (const auto mark = text.find("%s"); mark != std::string::npos)
                text.replace(mark, 2, ProjectName());
            ui::MessageBox(text, Txt(9048), ui::MB_OK | ui::MB_ICONERROR);
        } else {
            ui::MessageBox(Txt(r == ETS_PARAM_NOT_FOUND ? 9106 : 9107) + "\n\nDeviceId", w.caption,
                           ui::MB_OK | ui::MB_ICONERROR);
        }
        return false;
    }
    return true;
}

std::string TFormMain::ProjectName()
{
    DAL_PROJECT project{};
    project.Size = sizeof project;
    if (!EtsCdiLink || EtsCdiLink->DalGetProjectData(DAL_FIRST, -1, &project) != DAL_OK)
        return std::string();
    return std::string(project.Name, strnlen(project.Name, sizeof project.Name));
}

void TFormMain::SetSystemFlags(TQeltoZielsystem* target)
{
    if (!target || !dynamic_cast<TDeviceInstanzQelto*>(AktDevInst))
        return;
    auto* system = dynamic_cast<TQeltoSystem*>(AktDevInst->GetDevice());
    if (!system)
        return;
    bool f[6] = {};
    system->GetSystemFlags(f[0], f[1], f[2], f[3], f[4], f[5]);
    target->SetFlags(f[0], f[1], f[2], f[3], f[4], f[5]);
}

// ------------------------------------------------------------ objects

TDataBasis* TFormMain::GetObjectFromObjectNr(int objectNumber)
{
    if (!AktDevInst)
        return nullptr;
    for (auto& [handle, object] : AktDevInst->PointerList) {
        auto* o = dynamic_cast<TObjektBasis*>(object);
        if (o && (o->GetDatentyp() == dtEtsObjekt || o->GetDatentyp() == dtEtsObjekt807) &&
            o->GetObjectNr() == objectNumber)
            return o;
    }
    return nullptr;
}

TDataBasis* TFormMain::GetObjectFromDeviceObjectId(long deviceObjectId)
{
    if (!AktDevInst)
        return nullptr;
    for (auto& [handle, object] : AktDevInst->PointerList) {
        auto* o = dynamic_cast<TEtsObjekt*>(object);
        if (o && o->GetDeviceObjectId() == deviceObjectId)
            return o;
    }
    return nullptr;
}

// ------------------------------------------------------------ project windows

IFormVerwMain* TFormMain::NewProjectWindow()
{
    IFormVerwMain* w = NewFormVerw(this, mdi_);
    if (w && !IsProjectWindow(w)) {
        ListFormVerwMain.push_back(w);
        std::sort(ListFormVerwMain.begin(), ListFormVerwMain.end());
    }
    return w;
}

bool TFormMain::IsProjectWindow(const IFormVerwMain* window) const
{
    return window && std::find(ListFormVerwMain.begin(), ListFormVerwMain.end(), window) != ListFormVerwMain.end();
}

void TFormMain::RemoveProjectWindow(IFormVerwMain* window)
{
    ListFormVerwMain.erase(std::remove(ListFormVerwMain.begin(), ListFormVerwMain.end(), window),
                           ListFormVerwMain.end());
    if (FormVerwAktiv == window) {
        FormVerwAktiv = ListFormVerwMain.empty() ? nullptr : ListFormVerwMain.front();
        if (AktDevInst)
            AktDevInst->FormVerw = FormVerwAktiv;
    }
}

std::vector<IFormVerw*> TFormMain::ListFormVerw()
{
    return std::vector<IFormVerw*>(ListFormVerwMain.begin(), ListFormVerwMain.end());
}

void TFormMain::CreateStartFormVerw()
{
    if (!FormVerwAktiv)
        FormVerwAktiv = NewProjectWindow();
    // The preview's and the character table's script commands come before
    // the project windows' ones.
    if (DM && !previewScriptHooked_) {
        previewScriptHooked_ = true;
        auto projectWindows = DM->RunScriptCommand;
        DM->RunScriptCommand = [this, projectWindows](const std::string& line, std::string& reason) {
            bool handled = false;
            const bool done = RunPreviewScriptCommand(line, reason, handled);
            if (handled)
                return done;
            if (!projectWindows) {
                reason = "unbekannte Aktion";
                return false;
            }
            return projectWindows(line, reason);
        };
    }
}

void TFormMain::CreateFormVerw()
{
    TCursorHourGlass hourGlass;
    IFormVerwMain* w = NewProjectWindow();
    if (!w)
        return;
    if (FormVerwAktiv)
        w->Assign(FormVerwAktiv);
    w->SetDeviceInstanz(AktDevInst);
}

void TFormMain::AbgleichFormVerw(IFormVerwMain* window)
{
    if (!window)
        return;
    for (IFormVerwMain* w : ListFormVerwMain)
        if (w)
            w->Abgleich(window);
}

void TFormMain::BuildAllProjectForms()
{
    if (!AktDevInst)
        return;
    {
        TCursorHourGlass hourGlass;
        for (IFormVerwMain* w : ListFormVerwMain) {
            if (!w)
                continue;
            ITreeNodes* nodes = w->TreeNodes();
            if (nodes)
                nodes->BeginUpdate();
            w->UpdateSystemNode(AktDevInst->PointerList);
            if (nodes)
                nodes->EndUpdate();
        }
    }
    Screen()->SetCursor(crDefault);
}

void TFormMain::CreateGroupAddressNodes(TDataBasis* main, TDataBasis* middle, TDataBasis* sub, TDataBasis* range)
{
    for (IFormVerwMain* w : ListFormVerwMain)
        if (w)
            w->CreateGroupAddressNodes(main, middle, sub, range, w == FormVerwAktiv);
}

IGroupAddressRangeMngr* TFormMain::GetGroupAddressRangeMngr()
{
    if (!GroupAddressRangeMngr)
        GroupAddressRangeMngr = std::make_unique<TGroupAddressRangeMngr>();
    return GroupAddressRangeMngr.get();
}

TDataBasis* TFormMain::GetGrpAdrOrdner()
{
    return FormVerwAktiv ? FormVerwAktiv->GetGrpAdrOrdner() : nullptr;
}

bool TFormMain::MakeNode(TDataBasis* parent, TDataBasis* object, bool makeVisible)
{
    if (FormVerwAktiv)
        FormVerwAktiv->AddChildNode2Data(parent, object, makeVisible);
    return true;
}
