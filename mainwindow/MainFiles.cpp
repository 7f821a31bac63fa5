// The main window's device data files: the save copy and its restore, the
// list of devices opened and not closed properly, the export and import
// commands and the initial data of a new device.
//
// Save copies and the open-device list are kept per project (a folder per
// project below the save-copy folder, entries "<project>/<device>"): two
// projects both have a device 1, and the one must never be offered the
// other's data. Every command stops the automatic save while it works and
// starts it again on every way out.
#include "mainwindow/Main.h"

#include "app/Consts.h"
#include "app/FehlerText.h"
#include "app/Guards.h"
#include "app/KeyNames.h"
#include "app/MyRegistry.h"
#include "app/TextCatalogue.h"
#include "devicedata/DevInst.h"
#include "devicedata/StoredData.h"
#include "mainwindow/DeviceFiles.h"
#include "mainwindow/FDlgImport.h"
#include "platform/basicf/MessageCodes.h"
#include "platform/logfkt/LogFkt.h"
#include "platform/rtl/Classes.h"
#include "platform/ui/BoxCollection.h"
#include "platform/ui/Modal.h"
#include "platform/win/FileIo.h"
#include "platform/win/Paths.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>

namespace {

std::string Txt(int id) { return LoadCatalogueText(id); }

// The devices opened and not closed properly ([Options] "NotClosed").
std::vector<std::string> NotClosedList(const std::string& iniFile)
{
    TMyRegistry reg;
    std::string text;
    reg.ReadIniString(iniFile, KeyOptions, KeyNotClosed, text, "");
    return devicefiles::SplitOpenList(text);
}

void StoreNotClosedList(const std::string& iniFile, const std::vector<std::string>& list)
{
    TMyRegistry reg;
    reg.WriteIniString(iniFile, KeyOptions, KeyNotClosed, devicefiles::JoinOpenList(list));
}

// Stops the automatic save for the life of a command and starts it again
// on every way out.
class TAutoSavePause {
public:
    TAutoSavePause()
    {
        if (DM)
            DM->StartTimerAutoSave(false);
    }
    ~TAutoSavePause()
    {
        if (DM)
            DM->StartTimerAutoSave(true);
    }
    TAutoSavePause(const TAutoSavePause&) = delete;
    TAutoSavePause& operator=(const TAutoSavePause&) = delete;
};

// The device's type text, or nothing when the host cannot give it (its box
// has been shown).
std::optional<std::string> TypeText(TDeviceInstanz* device)
{
    try {
        tagRecDeviceEtsInfo info;
        device->GetDeviceEtsInfo(info);
        return info.TypeNumberText;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string DeviceName(TDeviceInstanz* device)
{
    try {
        return device->GetDeviceName();
    } catch (const std::exception&) {
        return {};
    }
}

// The file dialog of a data file of the device: its type text (nothing, after
// a box, without a device or when the host cannot give the type), and the
// request with the caption, the filter of the type, the data folder and the
// type's extension.
struct TDatenDateiDialog {
    std::string type;
    ui::FileDialogRequest req;
};

std::optional<TDatenDateiDialog> DatenDateiDialog(TDeviceInstanz* device, const std::string& caption,
                                                  bool importFilter, const std::string& dataDir)
{
    if (!device) {
        ui::MessageBox("Device not found!!!", Txt(9099), ui::MB_OK | ui::MB_ICONWARNING);
        return std::nullopt;
    }
    std::optional<std::string> type = TypeText(device);
    if (!type)
        return std::nullopt;
    TDatenDateiDialog d;
    d.type = *type;
    d.req.caption = caption;
    d.req.filter = importFilter ? devicefiles::ImportFilter(DeviceName(device), d.type)
                                : devicefiles::DataFilter(DeviceName(device), d.type);
    d.req.initialDir = dataDir;
    d.req.defaultExt = devicefiles::DataExtension(d.type);
    return d;
}

}  // namespace

// ------------------------------------------------------------ per project

std::string TFormMain::ProjectKey()
{
    tagETSINFO info;
    std::string hostFolder;
    if (EtsCdiLink && EtsCdiLink->GetEtsInfo(info))
        hostFolder = info.EtsPath;
    // The project the host has open (the same whether a device is loaded or
    // was just deleted).
    long projectId = 0;
    if (EtsCdiLink) {
        DAL_PROJECT project{};
        project.Size = sizeof project;
        if (EtsCdiLink->DalGetProjectData(DAL_FIRST, -1, &project) == DAL_OK)
            projectId = project.ProjectId;
    }
    const std::string key = devicefiles::ProjectKey(hostFolder, projectId);
    if (hostFolder.empty())
        return key;
    // The key changes with the host folder's path: a project whose host
    // folder moved finds its save copies, its session start and its
    // NotClosed entries in the folder it left behind, which is taken over.
    const std::string autoSave = win::WritableDir() + "/" + ProductCode + "/" + DirAutoSave + "/";
    const std::string dir = devicefiles::ProjectSaveDir(autoSave, key);
    if (!win::DirectoryExists(dir)) {
        const std::string old = devicefiles::MovedProjectKey(autoSave, hostFolder, projectId, key);
        if (old.empty() || ::rename((autoSave + old).c_str(), (autoSave + key).c_str()) != 0)
            return key;
        if (DM) {
            std::vector<std::string> list = NotClosedList(DM->IniFile);
            devicefiles::OpenListRename(list, old, key);
            StoreNotClosedList(DM->IniFile, list);
        }
    }
    devicefiles::NoteHostFolder(dir, hostFolder);
    return key;
}

void TFormMain::SetSaveCopyName(TDeviceInstanz* device)
{
    if (!device)
        return;
    const std::string key = ProjectKey();
    device->AutoSaveDir = devicefiles::ProjectSaveDir(device->AutoSaveDir, key);
    if (!win::DirectoryExists(device->AutoSaveDir))
        win::ForceDirectories(device->AutoSaveDir);  // a failure shows when the save copy is written
    device->AutoSaveFile = device->AutoSaveDir + std::to_string(device->EtsDeviceId) + "." + ExtAutoSave;
}

std::string TFormMain::BackupFileName(long deviceId)
{
    // Where the host takes the exported data from: the save-copy folder of
    // this project, named by the device id. Two projects both have a device
    // 1 and may export it at the same time: a folder shared by them would
    // hand one host the other project's data.
    const std::string dir = devicefiles::ProjectSaveDir(
        win::WritableDir() + "/" + ProductCode + "/" + DirAutoSave + "/", ProjectKey());
    return dir + std::to_string(deviceId) + "." + ExtDeviceBackup;
}

std::string TFormMain::SessionStartFileName(long deviceId)
{
    const std::string dir = devicefiles::ProjectSaveDir(
        win::WritableDir() + "/" + ProductCode + "/" + DirAutoSave + "/", ProjectKey());
    return dir + std::to_string(deviceId) + TDeviceInstanz::SitzungsStandEndung;
}

// ------------------------------------------------------------ writing

bool TFormMain::DeviceDataStream(rtl::TMemoryStream& stream)
{
    if (!AktDevInst)
        return false;
    try {
        rtl::TMemoryStream scratch;
        TDatenManager<TDatenStruktur> records(&scratch);
        AktDevInst->CopyStrukturDatenToDB(&records, &stream);
        return true;
    } catch (...) {
        return false;
    }
}

bool TFormMain::SaveGlobalParameterToFile(rtl::TMemoryStream* data, const std::string& fileName, int* error)
{
    auto trace = [](const std::string& text) {
        logfkt::LogFktStart("TFormMain::SaveGlobalParameterToFile", 1536, 0, __FILE__, __LINE__, text);
    };
    trace("!!SaveGlobalParameterFile:");
    if (error)
        *error = 0;
    if (!data || !AktDevInst || fileName.empty())
        return false;
    const std::string target = win::ToNativePath(fileName);
    const std::string dir = win::ExtractFileDir(target);
    trace("!!Path: " + dir);
    // Whenever the backup is not written the user learns which file it was
    // and why, as the report's warning says it; a folder that cannot be made
    // says so first, as for the save copies.
    int why = 0;
    auto notWritten = [&] {
        std::string text = Txt(9130) + "\n" + target;
        if (const std::string grund = SchreibGrund(why); !grund.empty())
            text += "\n" + grund;
        ui::MessageBox(text, Txt(9017), ui::MB_OK);
        if (error)
            *error = why;
    };
    if (!win::DirectoryExists(dir)) {
        trace("!!Directory not found");
        if (!win::ForceDirectories(dir, &why)) {
            trace("!!Can't Create Directory " + dir);
            ui::MessageBox("Cannot create save file:\n" + target, "Error Autosave", ui::MB_OK | ui::MB_ICONWARNING);
            notWritten();
            return false;
        }
    }
    // A backup that is not on disk is no backup: the wizard then leaves the
    // device alone, so every failure answers false. The wizard makes all its
    // backups durable at once (win::SyncFiles) before it changes a device:
    // one wait of the disk for all of them, not one for each.
    trace("!!Try: _pBlobData->SaveToFile(s); " + dir);
    if (!win::WriteWholeFileAtomic(target, data->Bytes(), win::Sync::Later, &why)) {
        trace("!!Exception: _pBlobData->SaveToFile(s): " + target);
        notWritten();
        return false;
    }
    trace("!!Saved to file: " + target);
    return true;
}

bool TFormMain::SaveToFile(const std::string& fileName)
{
    if (!AktDevInst)
        return false;
    auto trace = [](const std::string& text) {
        logfkt::LogFktStart("TFormMain::SaveToFile", 1536, 0, __FILE__, __LINE__, text);
    };
    trace("!!SaveFile: " + AktDevInst->AutoSaveFile);
    const std::string target =
        devicefiles::SaveTarget(fileName.empty() || fileName == "0" ? fileName : win::ToNativePath(fileName),
                                AktDevInst->AutoSaveFile);
    bool result = true;
    bool written = false;
    // A file that cannot be written is reported once per program run: the
    // save copy is written again every few minutes.
    std::optional<bool> firstFailure;
    auto report = [&] {
        if (!firstFailure)
            firstFailure = FirstWriteFailureOf(target);
        return *firstFailure;
    };
    rtl::TMemoryStream stream;
    if (!DeviceDataStream(stream)) {
        trace("!!Unknown Ecxeption: Can't Create Directory / WriteFile");
        result = false;
    } else {
        const std::string dir = win::ExtractFileDir(target);
        trace("!!Path: " + dir);
        if (win::DirectoryExists(dir)) {
            trace("!!Directory found");
            // Written to a temporary file, synced and renamed: the previous
            // file stays whole when the write fails.
            written = stream.SaveToFile(target);
        } else {
            trace("!!Directory not found");
            if (win::ForceDirectories(dir)) {
                written = stream.SaveToFile(target);
                if (written)
                    trace("!!Saved to file: " + target);
            } else {
                trace("!!Can't Create Directory " + dir);
                if (report())
                    ui::MessageBox("Cannot create save file:\n" + target, "Error Autosave",
                                   ui::MB_OK | ui::MB_ICONWARNING);
                result = false;
            }
        }
    }
    if (!written) {
        trace("!!Not written: " + target);
        if (report())
            ui::MessageBox(Txt(9130) + "\n" + target, Txt(9017), ui::MB_OK);
        // A file that could not be written is a failure for the caller too.
        result = false;
    }
    trace("!!Ende!!");
    return result;
}

// ------------------------------------------------------------ open devices

bool TFormMain::SaveCopyWorthRestoring()
{
    // Only data that can be lost are offered: a save copy of this device
    // (of this project, by its folder) that differs from the stored data.
    if (!AktDevInst)
        return false;
    std::string copy, message;
    if (!devicefiles::ReadDataFile(AktDevInst->AutoSaveFile, copy, message))
        return false;
    if (devicefiles::VersionValue(copy, "DeviceId") != std::to_string(AktDevInst->EtsDeviceId))
        return false;
    const std::optional<std::string> stored =
        ReadStoredData(EtsCdiLink.get(), static_cast<std::int32_t>(AktDevInst->EtsDeviceId));
    return !stored || !devicefiles::SameData(copy, *stored);
}

void TFormMain::RecoveryCheck(bool opening, int deviceId)
{
    if (!DM)
        return;
    // The key first: it takes over the entries of a project whose host folder moved.
    const std::string entry = devicefiles::OpenListEntry(ProjectKey(), deviceId);
    std::vector<std::string> list = NotClosedList(DM->IniFile);
    if (opening) {
        const bool listed = std::find(list.begin(), list.end(), entry) != list.end();
        if (listed && SaveCopyWorthRestoring() &&
            ui::MessageBox(Txt(9042), Txt(9043), ui::MB_YESNO | ui::MB_ICONINFORMATION) == ui::IDYES)
            RestoreSaveCopy();
        devicefiles::OpenListOpen(list, entry);
    } else {
        devicefiles::OpenListClose(list, entry);
    }
    StoreNotClosedList(DM->IniFile, list);
}

// ------------------------------------------------------------ importing

void TFormMain::BeginWindowUpdate(bool clearActiveTree)
{
    if (!FormVerwAktiv)
        return;
    for (IFormVerwMain* w : ListFormVerwMain) {
        if (!w)
            continue;
        SendMessage(w->Handle(), WM_USER_CLOSECELLEDITOR, 0, 0);
        if (ITreeNodes* nodes = w->TreeNodes())
            nodes->BeginUpdate();
        w->SetTreeSorted(false);
    }
    SendMessage(FormVerwAktiv->Handle(), WM_USER_CLOSECELLEDITOR, 0, 0);
    if (clearActiveTree)
        if (ITreeNodes* nodes = FormVerwAktiv->TreeNodes())
            nodes->Clear();
}

void TFormMain::EndWindowUpdate(bool started)
{
    if (!started)
        return;
    for (IFormVerwMain* w : ListFormVerwMain) {
        if (!w)
            continue;
        if (ITreeNodes* nodes = w->TreeNodes())
            nodes->EndUpdate();
        w->SetTreeSorted(true);
    }
}

TFormMain::ImportOutcome TFormMain::RunMarvoImport(rtl::TMemoryStream& stream, bool withGroupAddresses)
{
    if (!AktDevInst)
        return ImportOutcome::Failed;
    switch (AktDevInst->MarvoImport(&stream, withGroupAddresses)) {
    case TImportErgebnis::Importiert:
        return ImportOutcome::Done;
    case TImportErgebnis::Abgebrochen:
        return ImportOutcome::Cancelled;
    case TImportErgebnis::Abgelehnt:
        return ImportOutcome::Refused;
    case TImportErgebnis::Fehlgeschlagen:
        break;
    }
    return ImportOutcome::Failed;
}

TFormMain::ImportOutcome TFormMain::ImportDataFile(const std::string& fileName)
{
    if (!AktDevInst || !DM)
        return ImportOutcome::Failed;
    TAutoSavePause pause;
    TCursorHourGlass hourGlass;
    // The faults of one import come as one box per kind.
    ui::BoxCollection collect;
    // The file is checked before anything is asked: a file that cannot be
    // taken is named, and nothing changes.
    std::string bytes, message;
    if (!devicefiles::ReadDataFile(fileName, bytes, message)) {
        ui::MessageBox(message, Txt(9018), ui::MB_OK | ui::MB_ICONWARNING);
        return ImportOutcome::Refused;
    }
    bool withGroupAddresses = false;
    {
        TFDlgImport dlg(this);
        if (ui::ShowModal(dlg) != ui::mrOk)
            return ImportOutcome::Cancelled;
        withGroupAddresses = dlg.WithGroupAddresses();
    }
    rtl::TMemoryStream stream;
    stream.WriteString(bytes);
    stream.SetPosition(0);
    std::string().swap(bytes);
    const bool bracket = FormVerwAktiv != nullptr;
    BeginWindowUpdate(false);
    ImportOutcome outcome = RunMarvoImport(stream, withGroupAddresses);
    // A failed or cancelled import changed nothing: the windows keep what
    // they show.
    if (outcome == ImportOutcome::Done && FormVerwAktiv) {
        AbgleichFormVerw(FormVerwAktiv);
        FormVerwAktiv->AktualisiereAnsicht(nullptr, 1, 0);
    }
    EndWindowUpdate(bracket);
    if (outcome == ImportOutcome::Done && !AktDevInst->WriteAll())
        outcome = ImportOutcome::Failed;
    return outcome;
}

bool TFormMain::DatenImport(const std::string& fileName)
{
    logfkt::LogFktStart("TFormMain::DatenImport", 1024, 0, __FILE__, __LINE__, fileName);
    return ImportDataFile(fileName) == ImportOutcome::Done;
}

void TFormMain::Import()
{
    logfkt::LogFktStart("TFormMain::Import", 1024, 0, __FILE__, __LINE__);
    TAutoSavePause pause;
    // 1.
    if (ui::MessageBox(Txt(9151), Txt(9018), ui::MB_YESNO | ui::MB_ICONINFORMATION) != ui::IDYES)
        return;
    // 2. and 3.
    const std::optional<TDatenDateiDialog> dialog = DatenDateiDialog(AktDevInst, Txt(9018), true, DataDir);
    if (!dialog)
        return;
    std::string file;
    if (!ui::Modal().OpenFileDialog(dialog->req, file) || file.empty())
        return;
    // 4. A cancelled choice or a file that was refused has said so, or says
    // nothing: the device is as it was.
    switch (ImportDataFile(file)) {
    case ImportOutcome::Done:
        ui::MessageBox(Txt(9149), Txt(9018), ui::MB_OK);
        break;
    case ImportOutcome::Failed:
        ui::MessageBox(Txt(9150), Txt(9018), ui::MB_OK | ui::MB_ICONWARNING);
        break;
    case ImportOutcome::Cancelled:
    case ImportOutcome::Refused:
        break;
    }
}

bool TFormMain::ImportUserDaten()
{
    logfkt::LogFktStart("TFormMain::ImportUserDaten", 1024, 0, __FILE__, __LINE__);
    TAutoSavePause pause;
    // 1. and 2.
    std::optional<TDatenDateiDialog> dialog = DatenDateiDialog(AktDevInst, Txt(11072), false, DataDir);
    if (!dialog)
        return false;
    dialog->req.fileName = AktDevInst->GetInitFileCreateUser();
    std::string file;
    if (!ui::Modal().OpenFileDialog(dialog->req, file) || file.empty())
        return false;
    // 3. The choice is kept under the key it is read with.
    if (ImportDataFile(file) != ImportOutcome::Done)
        return false;
    AktDevInst->SetInitFileCreateUser(file);
    if (DM) {
        TMyRegistry reg;
        reg.WriteIniString(DM->IniFile, KeyInitialisierung,
                           KeyInitFileCreateUser + "_" + devicefiles::InitSuffix(dialog->type), file);
    }
    return true;
}

void TFormMain::Export()
{
    logfkt::LogFktStart("TFormMain::Export", 1024, 0, __FILE__, __LINE__);
    TAutoSavePause pause;
    TCursorHourGlass hourGlass;
    // 1. and 2.
    const std::optional<TDatenDateiDialog> dialog = DatenDateiDialog(AktDevInst, Txt(9136), false, DataDir);
    if (!dialog)
        return;
    std::string file;
    if (!ui::Modal().SaveFileDialog(dialog->req, file) || file.empty())
        return;
    file = win::ToNativePath(file);
    // 3.
    rtl::TMemoryStream stream;
    if (!DeviceDataStream(stream)) {
        ui::MessageBox(Txt(9130) + "\n" + file, Txt(9136), ui::MB_OK | ui::MB_ICONWARNING);
        return;
    }
    // 4.
    const std::string dir = win::ExtractFileDir(file);
    if (!dir.empty() && !win::DirectoryExists(dir) && !win::ForceDirectories(dir)) {
        ui::MessageBox("Can not create file :\n" + file, Txt(9136), ui::MB_OK | ui::MB_ICONWARNING);
        return;
    }
    if (!stream.SaveToFile(file)) {
        ui::MessageBox(Txt(9130) + "\n" + file, Txt(9136), ui::MB_OK | ui::MB_ICONWARNING);
        return;
    }
    // 5.
    ui::MessageBox(Txt(11075), Txt(9136), ui::MB_OK);
}

void TFormMain::RestoreSaveCopy()
{
    logfkt::LogFktStart("TFormMain::RestoreSaveCopy", 1024, 0, __FILE__, __LINE__);
    // 1.
    TAutoSavePause pause;
    // 2.
    if (!AktDevInst) {
        ui::MessageBox("Device not found!!!", Txt(9090), ui::MB_OK | ui::MB_ICONWARNING);
        return;
    }
    // 3. A save copy that is missing, cannot be read, or belongs to another
    // device is named and changes nothing.
    const std::string file = AktDevInst->AutoSaveFile;
    if (!win::FileExists(file)) {
        ui::MessageBox(Txt(9137) + ":\n" + file, Txt(9090), ui::MB_OK | ui::MB_ICONWARNING);
        return;
    }
    std::string bytes, message;
    if (!devicefiles::ReadDataFile(file, bytes, message)) {
        ui::MessageBox(message, Txt(9090), ui::MB_OK | ui::MB_ICONWARNING);
        return;
    }
    if (devicefiles::VersionValue(bytes, "DeviceId") != std::to_string(AktDevInst->EtsDeviceId)) {
        ui::MessageBox(Txt(31845) + "\n" + file, Txt(9090), ui::MB_OK | ui::MB_ICONWARNING);
        return;
    }
    // 4.
    const std::string question = Txt(9172) + ":" + devicefiles::SaveCopyTime(file) + "\n" + Txt(9041);
    if (ui::MessageBox(question, Txt(9043), ui::MB_YESNO | ui::MB_ICONINFORMATION) != ui::IDYES)
        return;
    // 5.
    rtl::TMemoryStream stream;
    stream.WriteString(bytes);
    stream.SetPosition(0);
    std::string().swap(bytes);
    const bool bracket = FormVerwAktiv != nullptr;
    BeginWindowUpdate(true);
    // 6.
    const ImportOutcome outcome = RunMarvoImport(stream, true);
    // 7. The active tree was emptied: it is built again whatever the outcome.
    if (FormVerwAktiv) {
        AbgleichFormVerw(FormVerwAktiv);
        FormVerwAktiv->AktualisiereAnsicht(nullptr, -1, -1);
    }
    // 8.
    if (outcome == ImportOutcome::Done)
        ui::MessageBox(Txt(9149), Txt(9018), ui::MB_OK);
    else if (outcome == ImportOutcome::Failed)
        ui::MessageBox(Txt(9150), Txt(9018), ui::MB_OK | ui::MB_ICONWARNING);
    // 9.
    EndWindowUpdate(bracket);
    // 10. A restore that did not happen writes nothing to the host.
    if (outcome == ImportOutcome::Done)
        AktDevInst->EtsObjektCheck();
}
