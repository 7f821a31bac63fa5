/*
 * Builds the single TDM data module. Its constructor registers the object in the global DM,
 * creates one QAction per action-table entry with a handler bound to the main window, and then
 * derives the program's folders and file names in DataModuleCreate. Commands reach the actions
 * through ExecuteAction, either by name (scripts) or through OnShortCut (stored key values), and
 * both paths end in the same handlers. Most handlers act only while FormMain is set, and dialog
 * commands act only once their runner function is assigned. A repeating timer, set up by
 * StartTimerAutoSave, saves the project through the main window.
 */
#include "app/DaMo.h"

#include "app/Consts.h"
#include "app/FehlerText.h"
#include "app/FormServices.h"
#include "app/KeyNames.h"
#include "app/MyRegistry.h"
#include "app/TextCatalogue.h"
#include "platform/logfkt/LogFkt.h"
#include "platform/ui/Modal.h"
#include "platform/win/FileIo.h"
#include "platform/win/Paths.h"

#include <QAction>
#include <QKeySequence>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#ifndef DOVRA_FILE_VERSION
#define DOVRA_FILE_VERSION ""
#endif

TDM* DM = nullptr;

namespace {

// Virtual key code of F1, the first of the range 112 to 135 that KeySequence maps onto the
// function keys.
constexpr TShortCut VK_F1 = 112;

// Columns follow ActionInfo: name, category (kept as the action's data), catalogue caption id,
// stored shortcut, enabled, visible. OnShortCut walks this table in order and takes the first
// entry whose shortcut matches; the non-zero shortcut values here are all distinct.
const std::vector<TDM::ActionInfo> kActions = {
    {"APrint", "Datei", 9200, scCtrl | 'P', true, true},
    {"AImport", "Datei", 9193, 0, true, true},
    {"AExport", "Datei", 9188, 0, true, true},
    {"ABeenden", "Datei", 9179, 0, true, true},
    {"AVerwerfen", "Datei", 9216, 0, true, false},
    {"APrintPreview", "Datei", 9207, 0, true, true},
    {"ARestoreSaveCopy", "Datei", 9205, 0, true, true},
    {"AOption", "Einstellung", 9196, 0, true, true},
    {"ASprache", "Einstellung", 9209, 0, true, true},
    {"ADeviceHelp", "Hilfe", 9192, VK_F1, false, false},
    {"AQuickHelp", "Hilfe", 9203, scCtrl | VK_F1, true, true},
    {"AAbout", "Hilfe", 9176, 0, true, true},
    {"ACollapseAll", "Projektierung", 9180, scCtrl | 'E', true, true},
    {"AExpandAll", "Projektierung", 9187, scCtrl | 'A', true, true},
    {"ACopy", "Projektierung", 9181, 0, false, false},
    {"APaste", "Projektierung", 9197, 0, false, false},
    {"ACollapse", "Projektierung", 9198, 189, true, true},
    {"AExpand", "Projektierung", 9199, 187, true, true},
    {"ADefault", "Projektierung", 9204, 0, true, true},
    {"AProjektierungsfenster", "Projektierung", 9202, scCtrl | 'N', true, true},
    {"AUeberlappend", "Fenster", 9214, 0, true, true},
    {"ANebeneinander", "Fenster", 9195, 0, true, true},
    {"AUebereinander", "Fenster", 9213, 0, true, true},
    {"ASymbole", "Fenster", 9177, 0, true, false},
    {"APreview", "Projektierung", 11041, 0, true, true},
    {"AVollzugriff", "Projektierung", 9217, 0, true, true},
    {"ALinkObjToGrpAddr", "Projektierung", 9194, 0, true, true},
    {"ARaumtempSchaltuhrEditor", "SchaltuhrEditoren", 9191, 0, true, true},
    {"ASchaltuhrEditoren", "SchaltuhrEditoren", 9211, 0, true, true},
    {"ASchaltuhrEditor", "SchaltuhrEditoren", 9206, 0, true, true},
    {"AAutoSave", "Datei", 9210, 0, true, true},
    {"AZeichensatz", "Projektierung", 9251, 0, true, true},
    {"ASearchCommObject", "Projektierung", 9252, 0, true, true},
    {"APreviewAlwaysOnTop", "Preview", 11048, 0, true, true},
    {"APreviewShowDisplayOnly", "Preview", 11049, 0, true, true},
    {"APreviewSmall", "Preview", 11050, 0, true, true},
    // The RS232 actions have no caption text of the original: ours.
    {"ADownloadRs232Start", "Inbetriebnahme", 26101, 0, true, true},
    {"ADownloadRs232Options", "Inbetriebnahme", 26102, 0, true, true},
    {"ADownloadRs232OptionsStart", "Inbetriebnahme", 26103, 0, true, true},
    {"APrintFile", "Datei", 9287, 0, true, true},
    {"AGlobalParameter", "Projektierung", 9294, 0, true, true},
    {"AReconstructDevice", "Rekonstruktion", 0, 0, true, true},
    {"AReadDeviceImage", "Rekonstruktion", 0, 0, true, true},
    {"AReconstructDeviceImage", "Rekonstruktion", 0, 0, true, true},
    {"ARecoDataPrintToFile", "Rekonstruktion", 0, 0, true, true},
    {"AGaStrategie", "Einstellung", 25000, 0, true, true},
};

// The key sequence of a stored shortcut value, for the menus.
QKeySequence KeySequence(TShortCut sc)
{
    if (sc == 0)
        return {};
    // The low byte is the key and the high bits are the modifiers. For example, scCtrl | 'P'
    // (0x4050) gives key 'P' with Ctrl, and scCtrl | VK_F1 (0x4070) gives Qt::Key_F1 with Ctrl.
    int key = sc & 0xFF;
    int qtKey;
    // Only letters, F1 to F24, 189 (minus) and 187 (plus) are mapped; any other key drops the
    // whole shortcut, modifiers included.
    if (key >= 'A' && key <= 'Z')
        qtKey = key;
    else if (key >= 112 && key <= 135)
        qtKey = Qt::Key_F1 + (key - 112);
    else if (key == 189)
        qtKey = Qt::Key_Minus;
    else if (key == 187)
        qtKey = Qt::Key_Plus;
    else
        return {};
    int mods = 0;
    if (sc & scCtrl)
        mods |= Qt::ControlModifier;
    if (sc & scShift)
        mods |= Qt::ShiftModifier;
    if (sc & scAlt)
        mods |= Qt::AltModifier;
    return QKeySequence(qtKey | mods);
}

// Appends a slash unless the folder already ends in one, so names can be concatenated: "a/b"
// becomes "a/b/", "a/b/" stays as it is, and an empty string stays empty.
std::string WithSlash(const std::string& dir)
{
    return dir.empty() || dir.back() == '/' ? dir : dir + "/";
}

}  // namespace

std::string LocalTimeStamp()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    // The platform gives the time in hundredths of a second, written with
    // three digits.
    const int hundredths = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000) / 10;
    char buf[64];
    // Example: at 14:05:09 and 987 ms the hundredths are 98, written as ",098".
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d,%03d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, hundredths);
    return buf;
}

std::string StartupExceptionText(const std::string& message)
{
    return LocalTimeStamp() + ":\n" + message;
}

// Returns the same static table the actions were built from, valid for the whole run.
const std::vector<TDM::ActionInfo>& TDM::ActionTable()
{
    return kActions;
}

TDM::TDM()
{
    // The global points here before anything else runs, and the destructor clears it only while it
    // still points here.
    DM = this;
    timerAutoSave_ = new QTimer(this);
    // Ten minutes until StartTimerAutoSave replaces it with AutoSaveMinuten; the timer is not
    // started here.
    timerAutoSave_->setInterval(600000);
    timerAutoSave_->setSingleShot(false);
    connect(timerAutoSave_, &QTimer::timeout, this, [this] { TimerAutoSaveTimer(); });
    // The actions must exist before DataModuleCreate, which hides APrintFile and sets captions
    // through byName_.
    CreateActions();
    // DataModuleCreate throws when the common documents folder is missing. In that case the fields
    // it would set after that point keep their earlier values, the captions stay the action names,
    // and APrintFile stays visible.
    try {
        DataModuleCreate();
    } catch (const std::exception& e) {
        // Shown like any exception of a form's creation; start-up goes on.
        ui::MessageBox(FehlerText(e), LoadCatalogueText(9048), ui::MB_OK | ui::MB_ICONERROR);
    }
}

TDM::~TDM()
{
    // DataModuleDestroy only writes a log entry; the actions and the timer, created with this as
    // parent, are deleted by QObject afterwards.
    DataModuleDestroy();
    if (DM == this)
        DM = nullptr;
}

void TDM::CreateActions()
{
    // Each action starts with its name as text, which LadeTexte replaces with the catalogue
    // caption; byName_ and shortcuts_ are keyed by the same name.
    for (const auto& a : kActions) {
        auto* action = new QAction(QString::fromLatin1(a.name), this);
        action->setObjectName(QString::fromLatin1(a.name));
        action->setData(QString::fromLatin1(a.category));
        action->setShortcut(KeySequence(a.shortcut));
        action->setEnabled(a.enabled);
        action->setVisible(a.visible);
        actions_.push_back(action);
        byName_[a.name] = action;
        shortcuts_[a.name] = a.shortcut;
    }
    // Each handler does nothing without the main window.
    auto main = [this](std::function<void(IFormMain&)> f) {
        // Wraps a main-window call so the action does nothing while FormMain is null; the wrapped
        // function is copied into each handler.
        return [this, f] { ExecuteForMain([f] { f(*FormMain); }); };
    };
    Connect("APrint", main([](IFormMain& m) { m.Drucken(); }));
    Connect("AImport", main([](IFormMain& m) { m.Import(); }));
    Connect("AExport", main([](IFormMain& m) { m.Export(); }));
    Connect("ABeenden", main([](IFormMain& m) { m.ApplCloseOrHide(false, false, true, true, true); }));
    Connect("AVerwerfen", main([](IFormMain& m) { m.ApplCloseOrHide(true, true, true, true, true); }));
    Connect("APrintPreview", main([](IFormMain& m) { m.SeitenVorschau(); }));
    Connect("ARestoreSaveCopy", main([](IFormMain& m) { m.RestoreSaveCopy(); }));
    Connect("AOption", [this] {
        if (RunOptionsDialog)
            RunOptionsDialog();
    });
    Connect("ASprache", [this] {
        // The language list is read, and written back to the settings file, even when no dialog
        // runner is set; LanguageChanged is set only when the dialog returns true.
        const auto list = ReadLanguageList();
        if (RunLanguageDialog && RunLanguageDialog(list))
            LanguageChanged = true;
    });
    Connect("ADeviceHelp", [this] {
        if (FormMain && RunDeviceHelp)
            RunDeviceHelp();
    });
    Connect("AQuickHelp", main([](IFormMain& m) { m.StartQuickHelp(); }));
    Connect("AAbout", [this] {
        if (RunAboutBox)
            RunAboutBox();
    });
    Connect("ACollapseAll", main([](IFormMain& m) { m.TreeCollapseAll(); }));
    Connect("AExpandAll", main([](IFormMain& m) { m.TreeExpandAll(); }));
    Connect("ACopy", main([](IFormMain& m) { m.Kopieren(); }));
    Connect("APaste", main([](IFormMain& m) { m.Einfuegen(); }));
    Connect("ACollapse", main([](IFormMain& m) { m.TreeCollapse(); }));
    Connect("AExpand", main([](IFormMain& m) { m.TreeExpand(); }));
    Connect("ADefault", main([](IFormMain& m) { m.ResetAktDevInst(); }));
    Connect("AProjektierungsfenster", main([](IFormMain& m) { m.CreateFormVerw(); }));
    Connect("AUeberlappend", main([](IFormMain& m) { m.Cascade(); }));
    Connect("ANebeneinander", main([](IFormMain& m) { m.TileVertical(); }));
    Connect("AUebereinander", main([](IFormMain& m) { m.TileHorizontal(); }));
    Connect("ASymbole", main([](IFormMain& m) { m.ArrangeIcons(); }));
    Connect("APreview", main([](IFormMain& m) { m.OpenPreview(false); }));
    byName_["AVollzugriff"]->setCheckable(true);  // checks itself before the handler runs
    // Reads the state the trigger just toggled. SetHighAccess calls setChecked with the same
    // value, which emits toggled but not triggered, so this handler does not run again.
    Connect("AVollzugriff", [this] { SetHighAccess(byName_["AVollzugriff"]->isChecked()); });
    Connect("ALinkObjToGrpAddr", main([](IFormMain& m) { m.CreateDlgLinkToGrpAddr(); }));
    Connect("ARaumtempSchaltuhrEditor", main([](IFormMain& m) { m.ShowDlgRaumtempSchaltuhr(); }));
    Connect("ASchaltuhrEditoren", [this] {
        ExecuteForMain([this] {
            // Enables each editor action according to whether the main window needs that editor;
            // this runs only while there is a main window.
            byName_["ARaumtempSchaltuhrEditor"]->setEnabled(FormMain->NeedDlgRaumtempSchaltuhr());
            byName_["ASchaltuhrEditor"]->setEnabled(FormMain->NeedDlgSchaltuhr());
        });
    });
    Connect("ASchaltuhrEditor", main([](IFormMain& m) { m.ShowDlgSchaltuhr(); }));
    Connect("AAutoSave", main([](IFormMain& m) {
        m.DeactivateActiveGridCell();
        // The active grid cell is deactivated before saving; the auto-save timer saves with the
        // same argument but without this step.
        m.SaveToFile("0");
    }));
    Connect("AZeichensatz", main([](IFormMain& m) { m.OpenCharTab(); }));
    Connect("ASearchCommObject", main([](IFormMain& m) { m.JumpToObject(); }));
    Connect("APreviewAlwaysOnTop", [this] {
        ExecuteForMain([this] {
            // A checkable action has toggled its checked state before this runs.
            QAction* a = byName_["APreviewAlwaysOnTop"];
            PreviewZOrder = a->isChecked() ? HWND_TOPMOST_ZORDER : HWND_NOTOPMOST_ZORDER;
            FormMain->OpenPreview(false);
        });
    });
    Connect("APreviewShowDisplayOnly", [this] {
        ExecuteForMain([] {
            FormMain->OpenPreview(true);
        });
    });
    Connect("APreviewSmall", [this] {
        ExecuteForMain([this] {
            // Also checks the display-only action, then opens the preview the same way
            // APreviewShowDisplayOnly does.
            byName_["APreviewShowDisplayOnly"]->setChecked(true);
            FormMain->OpenPreview(true);
        });
    });
    // Made checkable after Connect; the flag only matters when a trigger happens, so this order
    // works.
    byName_["APreviewAlwaysOnTop"]->setCheckable(true);
    byName_["APreviewShowDisplayOnly"]->setCheckable(true);
    Connect("ADownloadRs232Start", main([](IFormMain& m) { m.DownloadRs232Start(); }));
    Connect("ADownloadRs232Options", main([](IFormMain& m) { m.DownloadRs232Options(); }));
    Connect("ADownloadRs232OptionsStart", main([](IFormMain& m) {
        // Starts the download only when the options call returns true.
        if (m.DownloadRs232Options())
            m.DownloadRs232Start();
    }));
    Connect("APrintFile", main([](IFormMain& m) { m.DruckeInDatei(); }));
    Connect("AGlobalParameter", main([](IFormMain& m) { m.CreateDlgGlobalParameter(); }));
    Connect("AReconstructDevice", main([](IFormMain& m) { m.ReconstructDevice(); }));
    Connect("AReadDeviceImage", main([](IFormMain& m) { m.ReadDeviceImage(true, ""); }));
    Connect("AReconstructDeviceImage", main([](IFormMain& m) { m.ReconstructDeviceImage(true, "", false); }));
    Connect("ARecoDataPrintToFile", main([](IFormMain& m) { m.RecoDataPrintToFile(); }));
    Connect("AGaStrategie", [this] {
        if (FormMain && RunGaStrategieDialog)
            RunGaStrategieDialog();
    });
}

void TDM::Connect(const char* name, std::function<void()> handler)
{
    // at throws std::out_of_range for a name that is not in kActions, so a misspelt name fails
    // during construction.
    QAction* a = byName_.at(name);
    // Stored as well, so ExecuteActionOrCommand can run the handler of an invisible action without
    // QAction::trigger.
    handlers_[name] = handler;
    connect(a, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
}

void TDM::ExecuteForMain(const std::function<void()>& call)
{
    if (FormMain)
        call();
}

QAction* TDM::Action(const std::string& name) const
{
    // Uses find rather than operator[], so an unknown name returns nullptr without adding an entry
    // to byName_.
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

bool TDM::ExecuteAction(const std::string& name, std::string* reason)
{
    std::string why;
    const bool done = ExecuteActionOrCommand(name, why);
    // On success the reason is cleared, even though ExecuteActionOrCommand preset one.
    if (reason)
        *reason = done ? std::string() : why;
    return done;
}

bool TDM::ExecuteActionOrCommand(const std::string& name, std::string& reason)
{
    QAction* a = Action(name);
    if (!a) {
        // A name that is no action goes to the script command when one is registered, and its
        // reason text is passed through.
        if (!RunScriptCommand) {
            reason = "unbekannte Aktion";
            return false;
        }
        return RunScriptCommand(name, reason);
    }
    // Preset so that both disabled paths below return with it.
    reason = "die Aktion ist gesperrt";
    if (a->isVisible()) {
        if (!a->isEnabled())
            return false;
        // trigger toggles a checkable action and emits triggered, which runs the handler connected
        // in Connect.
        a->trigger();
        return true;
    }
    // An invisible action keeps its own enabled state and can be executed
    // (the toolkit reports every invisible action as disabled).
    bool enabled = false;
    {
        // Signals are blocked while the action is shown for a moment, so the visibility change
        // reaches no one; the action ends invisible again.
        const QSignalBlocker blocker(a);
        a->setVisible(true);
        enabled = a->isEnabled();
        a->setVisible(false);
    }
    if (!enabled)
        return false;
    // Does by hand what trigger does. A checkable action is toggled first, because handlers such
    // as AVollzugriff read the new state; then the stored handler is called.
    if (a->isCheckable())
        a->setChecked(!a->isChecked());
    if (auto it = handlers_.find(name); it != handlers_.end())
        it->second();
    return true;
}

bool TDM::OnShortCut(TShortCut key)
{
    // Zero is the shortcut value of most actions and never a real key.
    if (key == 0)
        return false;
    for (const auto& a : kActions) {
        // Only the first entry with this value counts, and a disabled one returns false without
        // trying others. Example: 0x4050 (Ctrl+P) runs APrint.
        if (a.shortcut != key)
            continue;
        return ExecuteAction(a.name);
    }
    return false;
}

void TDM::DataModuleCreate()
{
    logfkt::LogFktStart("TDM::DataModuleCreate", 1024, 0, __FILE__, __LINE__);
    // 1. Start values.
    HighAccess = false;
    CharSetFile.clear();
    DeviceTextFile.clear();
    SwCreatedVersion = "unknown";
    SwCreatedDate = "unknown";
    PreviewZOrder = HWND_NOTOPMOST_ZORDER;
    GroupAddressLevels = 3;
    TableAutoCellActivate = true;
    TableAutoCellActivateRow = 0;
    DataChanged = false;
    LanguageChanged = false;
    EnableGlobalParameter = false;
    ShowGlobalParameterTag = false;
    BlobHasGlobalParam = false;
    EnableReconstruction = false;
    SaveRecoDataInFile = false;
    ReadAndReconstructMenu = false;
    DownloadRs232Enabled = false;
    DownloadRs232ContinueMode = false;
    DownloadRs232AskForDeviceConnection = true;
    DownloadRs232Sound = false;
    DownloadRs232OptB = 2;
    DownloadRs232ComPort = 0;
    DownloadRs232Baudrate = 19200;
    DownloadRs232OptA = 3;
    DownloadRs232Key = 123;  // F12
    VersionAnzahlStellen = 2;
    InfoExText.clear();
    DeviceTextLcid = 0;
    ConvertAfterImport = false;
    MainWindowHandle = nullptr;
    ColorGridCommon = clBtnFace;
    ColorGridCell = clWhite;
    ColorGridTitle = clWhite;
    ColorGridCellReadOnly = clBtnFace;
    Gitternetzlinien = 1;
    GridAutoSize = true;
    PrintFileEnabled = false;

    // 2.-3. Files beside the executable; the ones the program writes are in
    // the same layout below its writable folder (the user's data folder when
    // the executable's folder cannot be written).
    GetLongExeName(ExeName);
    // The writable folder decides where the ini file and the program-written folders go, while the
    // RS232 files are read beside the executable.
    const std::string writableDir = WithSlash(win::WritableDir());
    // Example: an executable ".../bin/app" gives "<writable folder>/app.ini".
    IniFile = writableDir + win::ExtractFileName(win::ChangeFileExt(ExeName, ".ini"));
    const std::string exeDir = WithSlash(win::ExtractFileDir(ExeName));
    DownloadRs232IniFile = exeDir + FileDownloadRs232Ini;
    DownloadRs232DllFile = exeDir + FileDownloadRs232Dll;

    // 4.-5. Program folders.
    ProgramDir = exeDir + ProductCode + "/";
    WritableProgramDir = writableDir + ProductCode + "/";
    HelpDir = ProgramDir + DirHelp + "/";
    DeviceHelpFile = HelpDir + LoadCatalogueText(11040);
    QuickHelpFile = HelpDir + LoadCatalogueText(11074);
    // Each folder is base + name + "/" and is created when missing. Only the compiler file folder
    // lies below WritableProgramDir, as WritableProgramDir + "CompilerFile/".
    struct Folder {
        std::string* field;
        const std::string* name;
        const std::string* base;
    } folders[] = {{&AboutImageDir, &DirAboutImage, &ProgramDir},
                   {&PreviewImagesDir, &DirPreviewImages, &ProgramDir},
                   {&CharSetDir, &DirCharacterSet, &ProgramDir},
                   {&DeviceLanguageDir, &DirDeviceLanguage, &ProgramDir},
                   {&CompilerFileDir, &DirCompilerFile, &WritableProgramDir}};
    for (const auto& f : folders) {
        *f.field = *f.base + *f.name + "/";
        if (!win::DirectoryExists(*f.field))
            win::ForceDirectories(*f.field);
    }

    // 6.-7. The common documents folder.
    std::string common = win::CommonDocumentsDir();
    // An empty result is replaced by a fixed text, so the check below fails and the message names
    // what was not found.
    if (common.empty())
        common = "Common Documents: Dir Not FOUND";
    if (!win::DirectoryExists(common)) {
        std::string text = LoadCatalogueText(31881);
        // Only the first "%s" of the catalogue text is filled in; the constructor catches the
        // exception and shows it.
        if (const auto mark = text.find("%s"); mark != std::string::npos)
            text.replace(mark, 2, common);
        throw std::runtime_error(text);
    }

    // 8.-9. Data folder of the group ranges, blob folder.
    GroupAddressDataDir = win::PathJoin(common, "Software/VANTOR-Elektronik GmbH/marvo");
    FreeGroupAddressIniFile = GroupAddressDataDir + "/FreeGroupAddress.ini";
    GroupRangeXmlFile.clear();
    // Created like the folders above, but only after the common documents check has passed.
    BlobFileDir = WritableProgramDir + DirBlobFile + "/";
    if (!win::DirectoryExists(BlobFileDir))
        win::ForceDirectories(BlobFileDir);

    // Files are written under a temporary name and renamed: a run that was
    // killed meanwhile left its temporary file. Those of writers that are
    // gone go now; a second program writing at this moment keeps its own.
    // Only the names the program writes in each folder count: these folders
    // are the user's as well, and a user's "Plan.tmp202612" is no leftover
    // of ours. Save copies were kept without the project's folder once.
    const std::string id = "-?[0-9]+";
    const std::string savedCopy = win::NamePattern(DirAutoSave) + "/(" + id + "-[0-9a-f]{8}/)?" + id + "\\.(" +
                                  win::NamePattern(ExtAutoSave) + "|" + win::NamePattern(ExtDeviceBackup) +
                                  "|sitzung)|" + win::NamePattern(DirAutoSave) + "/" + id + "-[0-9a-f]{8}/" +
                                  win::NamePattern(FileHostFolderNote);
    const std::string parameterBackup =
        win::NamePattern(DirGlobalParameter) + "/[0-9]+_[0-9]+_[0-9]+_" + id + "(_[0-9]+)?\\.gps";
    // Each call names one folder and the pattern of the file names written there: the ini file,
    // the saved copies and parameter backups, the registry store file, and the group address files
    // (the ini or <id>.xml).
    win::RemoveStaleTempFiles(writableDir, win::NamePattern(win::ExtractFileName(IniFile)));
    win::RemoveStaleTempFiles(WritableProgramDir, savedCopy + "|" + parameterBackup, 2);
    win::RemoveStaleTempFiles(win::UserConfigDir(),
                              win::NamePattern(win::ExtractFileName(win::RegistryStoreFile(HKEY_CURRENT_USER))));
    win::RemoveStaleTempFiles(GroupAddressDataDir,
                              win::NamePattern(win::ExtractFileName(FreeGroupAddressIniFile)) + "|" + id + "\\.xml");

    // 10.-11.
    LadeTexte();
    TableAutoCellActivate = true;
    TableAutoCellActivateRow = 0;
    PrintFileEnabled = false;
    // Hidden until EnableDruckeInDatei shows it again.
    byName_["APrintFile"]->setVisible(false);
}

void TDM::DataModuleDestroy()
{
    logfkt::LogFktStart("TDM::DataModuleDestroy", 1024, 0, __FILE__, __LINE__);
}

void TDM::LadeTexte()
{
    // Entries with caption id 0 are skipped, so those actions keep the name set in CreateActions.
    for (const auto& a : kActions)
        if (a.captionId != 0)
            byName_[a.name]->setText(QString::fromStdString(LoadCatalogueText(a.captionId)));
}

void TDM::GetLongExeName(std::string& path)
{
    // The real path of the running executable, links resolved.
    path = win::ExePath();
}

void TDM::GetSwVersion(std::string& version)
{
    // Empty when the build does not define DOVRA_FILE_VERSION.
    version = DOVRA_FILE_VERSION;
}

void TDM::StartTimerAutoSave(bool start)
{
    // Nothing to do until the constructor has created the timer.
    if (!timerAutoSave_)
        return;
    // Converts minutes to milliseconds: 5 gives 300000. start() also restarts an active timer, so
    // calling this again resets the countdown.
    timerAutoSave_->setInterval(AutoSaveMinuten * 60000);
    if (start && AutoSave)
        timerAutoSave_->start();
    else
        timerAutoSave_->stop();
}

// Reports inactive, and an interval of 0, when there is no timer.
bool TDM::TimerAutoSaveActive() const { return timerAutoSave_ && timerAutoSave_->isActive(); }
int TDM::TimerAutoSaveInterval() const { return timerAutoSave_ ? timerAutoSave_->interval() : 0; }

void TDM::TimerAutoSaveTimer()
{
    // Without a main window the tick passes with no save, and the timer keeps running.
    if (FormMain)
        FormMain->SaveToFile("0");
}

void TDM::SetHighAccess(bool value)
{
    // Ignored without a main window or when the value is unchanged, so the project forms are
    // rebuilt only on a real change.
    if (!FormMain || value == HighAccess)
        return;
    HighAccess = value;
    // Keeps the check mark in line when this is called from somewhere other than the action.
    byName_["AVollzugriff"]->setChecked(value);
    FormMain->BuildAllProjectForms();
}

void TDM::EnableDruckeInDatei()
{
    PrintFileEnabled = true;
    byName_["APrintFile"]->setVisible(true);
}

std::map<std::string, std::string> TDM::ReadLanguageList()
{
    TMyRegistry reg;
    const std::string section = KeySectionPrefix + KeySprache;
    int count = 0;
    // A missing count reads as 0 and is written back, so the key exists afterwards.
    reg.ReadIniInteger(IniFile, section, KeyCount, count, 0);
    reg.WriteIniInteger(IniFile, section, KeyCount, count);
    std::map<std::string, std::string> list;
    // Entries past the last one the section holds would all be empty.
    count = std::max(reg.IniNumberedKeyBound(IniFile, section, KeySprache2, count),
                     reg.IniNumberedKeyBound(IniFile, section, KeySprachExt, count));
    // Both keys of each entry are read and written back with the value read, which is empty when
    // missing. If entries 0 and 2 share the extension "deu", the name of entry 0 is kept.
    for (int i = 0; i < count; ++i) {
        std::string name, ext;
        const std::string n = std::to_string(i);
        reg.ReadIniString(IniFile, section, KeySprache2 + n, name, "");
        reg.WriteIniString(IniFile, section, KeySprache2 + n, name);
        reg.ReadIniString(IniFile, section, KeySprachExt + n, ext, "");
        reg.WriteIniString(IniFile, section, KeySprachExt + n, ext);
        list.emplace(ext, name);  // the first name of an extension counts
    }
    return list;
}
