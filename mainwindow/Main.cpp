// The main window: creation and destruction, the settings it reads and
// writes, the return to the host, showing and hiding, timers, keys, the tools
// menu, captions and the last-chance exception handler.
#include "mainwindow/Main.h"

#include "app/ChannelTexts.h"
#include "app/Consts.h"
#include "app/FehlerText.h"
#include "app/Guards.h"
#include "app/KeyNames.h"
#include "app/MyRegistry.h"
#include "app/TextCatalogue.h"
#include "devicedata/DevInst.h"
#include "platform/basedlg/BaseDlg.h"
#include "platform/basicf/EibHandle.h"
#include "platform/basicf/MessageCodes.h"
#include "platform/ets2cdi/CdiChannel.h"
#include "platform/ets2ext/Ets2Ext.h"
#include "platform/logfkt/LogFkt.h"
#include "platform/previewlib/PreviewLib.h"
#include "platform/ui/BoxCollection.h"
#include "platform/ui/Modal.h"
#include "platform/win/Paths.h"

#include <algorithm>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QStatusBar>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

TFormMain* FormMainWindow = nullptr;

namespace {

std::string Txt(int id) { return LoadCatalogueText(id); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The key of a key event as a stored shortcut value; 0 for keys without one.
TShortCut ShortCutOf(const QKeyEvent* e)
{
    const int k = e->key();
    int vk = 0;
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        vk = 'A' + (k - Qt::Key_A);
    else if (k >= Qt::Key_0 && k <= Qt::Key_9)
        vk = '0' + (k - Qt::Key_0);
    else if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        vk = 112 + (k - Qt::Key_F1);
    else if (k == Qt::Key_Minus)
        vk = 189;
    else if (k == Qt::Key_Plus)
        vk = 187;
    if (vk == 0)
        return 0;
    TShortCut sc = static_cast<TShortCut>(vk);
    if (e->modifiers() & Qt::ControlModifier)
        sc |= scCtrl;
    if (e->modifiers() & Qt::ShiftModifier && vk != 187)
        sc |= scShift;
    if (e->modifiers() & Qt::AltModifier)
        sc |= scAlt;
    return sc;
}

}  // namespace

// ------------------------------------------------------------------ creation

TFormMain::TFormMain(QWidget* owner) : QMainWindow(owner)
{
    FormMainWindow = this;
    FormMain = this;
    handle_ = win::RegisterWindow(this);
    EtsVersionMin = {1, 2, 0, 101};
    const QStringList args = QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
    ModuleName = args.size() > 1 ? args.at(1).toStdString() : std::string();

    mdi_ = new QMdiArea(this);
    setCentralWidget(mdi_);
    for (auto& p : panels_) {
        p = new QLabel(this);
        p->setMinimumWidth(50);
        statusBar()->addWidget(p);
    }
    timerOpenPreview_ = new QTimer(this);
    timerOpenPreview_->setSingleShot(true);
    timerOpenPreview_->setInterval(1);
    connect(timerOpenPreview_, &QTimer::timeout, this, [this] { OpenPreview(false); });
    timerStartEdit_ = new QTimer(this);
    timerStartEdit_->setSingleShot(true);
    timerStartEdit_->setInterval(10);
    connect(timerStartEdit_, &QTimer::timeout, this, [this] { TimerStartEditTimer(); });
    timerTimeoutClose_ = new QTimer(this);
    timerTimeoutClose_->setInterval(TimeoutCloseInterval);
    connect(timerTimeoutClose_, &QTimer::timeout, this, [this] { TimerTimeoutCloseTimer(); });
    BuildMenus();

    // A posted message that names a project window or an object that is
    // gone is dropped on arrival.
    win::SetPostedMessageCheck([](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (!FormMainWindow || hwnd != FormMainWindow->Handle())
            return true;
        return FormMainWindow->PostedMessageValid(msg, wParam, lParam);
    });
}

TFormMain::~TFormMain()
{
    FormDestroy();
    // The project windows go while the main window is still whole.
    delete mdi_;
    mdi_ = nullptr;
    win::SetPostedMessageCheck(nullptr);
    win::UnregisterWindow(handle_);
    if (FormMain == this)
        FormMain = nullptr;
    if (FormMainWindow == this)
        FormMainWindow = nullptr;
}

void TFormMain::BuildMenus()
{
    auto add = [](QMenu* menu, const char* name) {
        if (QAction* a = DM ? DM->Action(name) : nullptr)
            menu->addAction(a);
    };
    MDatei = menuBar()->addMenu(QString());
    for (const char* n : {"AImport", "AExport", "ARestoreSaveCopy", "AAutoSave"})
        add(MDatei, n);
    MDatei->addSeparator();
    for (const char* n : {"APrintPreview", "APrint", "APrintFile"})
        add(MDatei, n);
    MDatei->addSeparator();
    for (const char* n : {"ADownloadRs232OptionsStart", "ADownloadRs232Start", "ADownloadRs232Options"})
        add(MDatei, n);
    MDatei->addSeparator();
    add(MDatei, "ABeenden");
    add(MDatei, "AVerwerfen");

    MProjektierung = menuBar()->addMenu(QString());
    for (const char* n : {"AProjektierungsfenster", "ACollapseAll", "AExpandAll", "ACollapse", "AExpand", "ACopy",
                          "APaste", "ALinkObjToGrpAddr", "ASearchCommObject", "AZeichensatz", "APreview"})
        add(MProjektierung, n);
    QMenu* preview = MProjektierung->addMenu(QStringLiteral("Vorschau-Optionen"));
    for (const char* n : {"APreviewSmall", "APreviewShowDisplayOnly", "APreviewAlwaysOnTop"})
        add(preview, n);
    MSchaltuhrEditor = MProjektierung->addMenu(QString());
    // Opening the sub-menu recomputes which editors can open.
    connect(MSchaltuhrEditor, &QMenu::aboutToShow, this, [] {
        if (DM)
            DM->ExecuteAction("ASchaltuhrEditoren");
    });
    add(MSchaltuhrEditor, "ARaumtempSchaltuhrEditor");
    add(MSchaltuhrEditor, "ASchaltuhrEditor");
    MProjektierung->addSeparator();
    add(MProjektierung, "AVollzugriff");
    add(MProjektierung, "ADefault");
    globalParamSeparator_ = MProjektierung->addSeparator();
    add(MProjektierung, "AGlobalParameter");

    MEinstellung = menuBar()->addMenu(QString());
    for (const char* n : {"AOption", "AGaStrategie", "ASprache"})
        add(MEinstellung, n);

    MFenster = menuBar()->addMenu(QString());
    for (const char* n : {"AUeberlappend", "ANebeneinander", "AUebereinander", "ASymbole"})
        add(MFenster, n);

    MRekonstruktion = menuBar()->addMenu(QStringLiteral("Rekonstruktion"));
    for (const char* n : {"AReconstructDevice", "AReadDeviceImage", "AReconstructDeviceImage", "ARecoDataPrintToFile"})
        add(MRekonstruktion, n);
    // Shown only when the settings enable the reconstruction (FormCreate).
    MRekonstruktion->menuAction()->setVisible(false);

    MTool = menuBar()->addMenu(QString());
    MHilfe = menuBar()->addMenu(QString());
    add(MHilfe, "ADeviceHelp");
    add(MHilfe, "AQuickHelp");
    if (DM)
        MAbout = DM->Action("AAbout");
    if (MAbout)
        MHilfe->addAction(MAbout);
}

namespace {

// The UI script of this run cannot be read: said on standard error (the
// host's output of the program) with the reason, as a user reads it.
void SayScriptUnreadable(const ui::ModalService::UnreadableScript& script)
{
    const std::string reason =
        script.error == EFBIG
            ? TextWithValue(LoadCatalogueText(33001), "%s", std::to_string(ui::kMaxScriptBytes / (1024 * 1024)))
            : LeseGrund(script.error);
    const std::string text = TextWithValues(LoadCatalogueText(32960), "%s", {script.path, reason});
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

// Says on standard error (the host's output of the program) why its channel
// cannot be listened on: the folder or file in the way.
void SayChannelUnusable(const cdi::ChannelObstacle& in)
{
    std::fprintf(stderr, "%s\n", ChannelUnusableText(in).c_str());
    std::fflush(stderr);
}

}  // namespace

void TFormMain::FormCreate()
{
    logfkt::LogFktStart("TFormMain::FormCreate", 1024, 0, __FILE__, __LINE__);
    // 1.
    AktDevInst = nullptr;
    PreviewManager = nullptr;
    DeletedDeviceId = -1;
    SelectFromPreview = false;
    // 2.
    GetRegData();
    if (DM)
        DM->MainWindowHandle = handle_;
    LadeTexte();
    // 3.
    if (ModuleName.empty()) {
        std::string name;
        if (ui::InputQuery("Devicetype", "Set module name, e.g. 244_ID", name))
            ModuleName = name;
    }
    // 4.
    EtsCdiLink = std::make_unique<TEts2Cdi_Extended1>(this, ModuleName, false);
    // The project file was moved, renamed or replaced while the host started
    // this program: it would serve none of the host's requests, so it ends
    // at once and says why; the host starts the next one on the file where
    // it stands.
    if (EtsCdiLink->ProjectFileGone()) {
        std::fprintf(stderr, "%s\n", ProjectGoneAtStartText(EtsCdiLink->ProjectPath()).c_str());
        std::fflush(stderr);
        Close();
        return;
    }
    // Another program serves the project already (two hosts started one at
    // the same moment): this one ends before it reads anything, so no program
    // stays resident that the host can no longer reach.
    if (EtsCdiLink->ChannelTakenByOther()) {
        std::fprintf(stderr, "%s\n", LoadCatalogueText(32980).c_str());
        std::fflush(stderr);
        Close();
        return;
    }
    // Nor does one that cannot listen (its socket's folder or name, or every
    // lock for it, unusable): it says what is in the way and ends.
    if (EtsCdiLink->ChannelUnusable()) {
        SayChannelUnusable(EtsCdiLink->ChannelObstacleFound());
        Close();
        return;
    }
    // A request naming a file other than the one this program serves is
    // refused (the link library answers it); said where the host's output goes.
    EtsCdiLink->OnForeignProject = [](const std::string& requested) {
        const std::string text = TextWithValue(LoadCatalogueText(32992), "%s", requested);
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
    };
    BindEvents();
    if (const auto& script = ui::Modal().ScriptUnreadable())
        SayScriptUnreadable(*script);
    // 5.
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("DOVRA_TIMEOUT_CLOSE_MS", &ok);
    TimeoutCloseInterval = ok && ms > 0 ? ms : 1800000;
    HideMainWindow();
    timerStartEdit_->start();
    // 6.
    MRekonstruktion->menuAction()->setVisible(false);
    if (DM) {
        DM->Action("AReconstructDevice")->setEnabled(false);
        if (DM->EnableReconstruction) {
            MRekonstruktion->menuAction()->setEnabled(true);
            MRekonstruktion->menuAction()->setVisible(true);
            DM->Action("AReconstructDevice")->setEnabled(true);
            for (const char* n : {"AReadDeviceImage", "AReconstructDeviceImage", "ARecoDataPrintToFile"})
                DM->Action(n)->setVisible(DM->ReadAndReconstructMenu);
        }
        const bool global = DM->EnableGlobalParameter;
        DM->Action("AGlobalParameter")->setVisible(global);
        globalParamSeparator_->setVisible(global);
    }
    // 7.
    PreviewManager = nullptr;
    std::string exe;
    TDM::GetLongExeName(exe);
    DataDir = win::PathJoin(win::ExtractFileDir(exe), ProductCode) + "/";
    TimerTimeoutCloseStart(-1);
    DlgGlobalParameter = nullptr;
}

bool TFormMain::RefusedForUnreadableScript(unsigned char& finished, int& result)
{
    const auto& script = ui::Modal().ScriptUnreadable();
    if (!script)
        return false;
    SayScriptUnreadable(*script);
    result = 0;
    finished = 1;
    // As after any failed request: the hidden program ends after its idle time.
    TimerTimeoutCloseStart(-1);
    return true;
}

void TFormMain::BindEvents()
{
    TEts2Cdi_Extended1* c = EtsCdiLink.get();
    // Each request runs inside a bracket that tells the idle actions to wait.
    // A request that needs a handle when every handle of the device is
    // taken fails with a message; the program goes on.
    auto answered = [this](unsigned char& finished, int& result, auto&& call) {
        struct Depth {
            int& d;
            explicit Depth(int& v) : d(v) { ++d; }
            ~Depth() { --d; }
        } depth(requestDepth_);
        // The faults one request meets (a load, import or copy of many
        // records) come as one box per kind.
        ui::BoxCollection collect;
        // The host may have renumbered group addresses between requests.
        for (auto& [id, device] : DeviceMap)
            if (device)
                device->SubGroupAddressCache.clear();
        try {
            call();
        } catch (const E_KeinHandle& e) {
            logfkt::LogFktStart("TFormMain::BindEvents", 1024, 0, __FILE__, __LINE__, e.what());
            StopDlgProgress();
            ui::MessageBox(LoadCatalogueText(TextKeinHandle), LoadCatalogueText(9048), ui::MB_OK | ui::MB_ICONWARNING);
            result = 0;
            finished = 1;
            // As after any failed request: the hidden program ends after its
            // idle time.
            TimerTimeoutCloseStart(-1);
        }
        RequestFinished();
    };
    // A run whose UI script cannot be read has nobody to answer the windows
    // of a session, which would then wait for ever: every request but the
    // stop is refused at once.
    auto frame = [this, answered](unsigned char& finished, int& result, auto&& call) {
        if (!RefusedForUnreadableScript(finished, result))
            answered(finished, result, call);
    };
    c->OnCdiCreateDevice = [this, frame](unsigned char& f, int& r, std::int32_t a, std::int32_t code, std::int32_t id,
                                         const std::string& s) {
        frame(f, r, [&] { OnCdiCreateDevice(f, r, a, code, id, s); });
    };
    c->OnCdiDeleteDevice = [this, frame](unsigned char& f, int& r, std::int32_t a, std::int32_t id) {
        frame(f, r, [&] { OnCdiDeleteDevice(f, r, a, id); });
    };
    c->OnCdiEditParameters = [this, frame](unsigned char& f, int& r, std::int32_t a, std::int32_t id) {
        frame(f, r, [&] { OnCdiEditParameters(f, r, a, id); });
    };
    c->OnWmUserSvStop = [this, answered](unsigned char& f, int& r, std::int32_t a) {
        answered(f, r, [&] { OnWmUserSvStop(f, r, a); });
    };
    c->OnCdiDoDownload2 = [this, frame](unsigned char& f, int& r, tagCDI_DOWNLOAD_REQUEST req) {
        frame(f, r, [&] { OnCdiDoDownload2(f, r, req); });
    };
    c->OnCdiLinkObjToSubGroup = [this, frame](unsigned char& f, int& r, std::int32_t a, std::int32_t b,
                                              std::int32_t id, short nr, std::int32_t sub) {
        frame(f, r, [&] { OnCdiLinkObjToSubGroup(f, r, a, b, id, nr, sub); });
    };
    c->OnCdiUnlinkObjFromSubGroup = [this, frame](unsigned char& f, int& r, std::int32_t a, std::int32_t b,
                                                  std::int32_t id, short nr, std::int32_t sub) {
        frame(f, r, [&] { OnCdiUnlinkObjFromSubGroup(f, r, a, b, id, nr, sub); });
    };
    c->OnCdiEditObject = [this, frame](unsigned char& f, int& r, std::int32_t a, std::int32_t b, std::int32_t id) {
        frame(f, r, [&] { OnCdiEditObject(f, r, a, b, id); });
    };
    c->OnCdiExportDevice = [this, frame](unsigned char& f, int& r, std::int32_t a, std::int32_t b, std::int32_t id,
                                         rtl::TStrings* files) {
        frame(f, r, [&] { OnCdiExportDevice(f, r, a, b, id, files); });
    };
    c->OnCdiImportDevice = [this, frame](unsigned char& f, int& r, std::int32_t a, std::int32_t b, std::int32_t id) {
        frame(f, r, [&] { OnCdiImportDevice(f, r, a, b, id); });
    };
    c->OnCdiCopyDevice = [this, frame](unsigned char& f, int& r, std::int32_t a, std::int32_t b, std::int32_t id,
                                       std::int32_t source, bool flag) {
        frame(f, r, [&] { OnCdiCopyDevice(f, r, a, b, id, source, flag); });
    };
    c->OnCdiDoReconstruct = [this, frame](unsigned char& f, int& r, std::int32_t a, std::int32_t b, std::int32_t id,
                                          std::int32_t arg, std::int32_t mode, const char* file) {
        frame(f, r, [&] { OnCdiDoReconstruct(f, r, a, b, id, arg, mode, file); });
    };
}

void TFormMain::RequestFinished()
{
    if (idleScheduled_)
        return;
    idleScheduled_ = true;
    // Runs once the events and messages queued so far are handled.
    QTimer::singleShot(0, this, [this] { RunIdleAction(); });
}

void TFormMain::RunIdleAction()
{
    idleScheduled_ = false;
    if (reallyQuit_ || !DM)
        return;
    // Inside a request (a modal dialog of it) the end of the request asks again.
    if (requestDepth_ > 0)
        return;
    if (win::PendingMessageCount() > 0) {
        RequestFinished();
        return;
    }
    const auto action = ui::Modal().TakeIdleAction();
    if (!action) {
        // An "action Warten" holds the script back: look again shortly.
        if (ui::Modal().IdleActionWaiting()) {
            idleScheduled_ = true;
            QTimer::singleShot(50, this, [this] { RunIdleAction(); });
        }
        return;
    }
    logfkt::LogFktStart("TFormMain::RunIdleAction", 1024, 0, __FILE__, __LINE__, *action);
    // A line that cannot be done is reported and skipped, so the script
    // goes on and the request still ends.
    if (std::string reason; !DM->ExecuteAction(*action, &reason))
        ui::Modal().ScriptProblem("action " + *action, reason);
    // During an edit session the next action follows when idle again.
    if (shown_ && !reallyQuit_)
        RequestFinished();
}

void TFormMain::FormDestroy()
{
    logfkt::LogFktStart("TFormMain::FormDestroy", 1024, 0, __FILE__, __LINE__);
    MarvoReport.reset();
    for (IFormVerwMain* w : ListFormVerwMain)
        if (w)
            w->SetDeviceInstanz(nullptr);
    for (auto& [id, device] : DeviceMap)
        delete device;
    DeviceMap.clear();
    AktDevInst = nullptr;
    EtsCdiLink.reset();
    DeletePreviewManager();
    ListFormVerwMain.clear();
    FormVerwAktiv = nullptr;
    logfkt::CloseLogFkt();
}

// ------------------------------------------------------------------ settings

void TFormMain::GetRegData()
{
    if (!DM)
        return;
    TMyRegistry reg;
    const std::string& f = DM->IniFile;
    // The first start (nothing stored) opens large enough for a project
    // window whose tree shows its texts whole; 640 x 480 cut them.
    int top = 0, left = 0, height = kFirstMainHeight, width = kFirstMainWidth, state = 0;
    reg.ReadIniInteger(f, KeyWindow, KeyMainTop, top, 0);
    reg.ReadIniInteger(f, KeyWindow, KeyMainLeft, left, 0);
    reg.ReadIniInteger(f, KeyWindow, KeyMainHeight, height, kFirstMainHeight);
    reg.ReadIniInteger(f, KeyWindow, KeyMainWidth, width, kFirstMainWidth);
    top = StoredWindowPosition(top, 0);
    left = StoredWindowPosition(left, 0);
    height = StoredWindowExtent(height, kFirstMainHeight);
    width = StoredWindowExtent(width, kFirstMainWidth);
    setGeometry(left, top, width, height);
    reg.ReadIniInteger(f, KeyWindow, KeyMainState, state, 0);
    MainState = static_cast<std::uint8_t>(state & 0xFF);

    int v = 0;
    reg.ReadIniInteger(f, KeyOptions, KeyColorGridCommmon, v, clBtnShadow);
    DM->ColorGridCommon = v;
    reg.ReadIniInteger(f, KeyOptions, KeyColorGridTitle, v, clBtnFace);
    DM->ColorGridTitle = v;
    reg.ReadIniInteger(f, KeyOptions, KeyColorGridCell, v, clInfoBk);
    DM->ColorGridCell = v;
    reg.ReadIniInteger(f, KeyOptions, KeyColorGridCellReadOnly, v, clBtnFace);
    DM->ColorGridCellReadOnly = v;
    reg.ReadIniInteger(f, KeyOptions, KeyGitternetzlinien, DM->Gitternetzlinien, 1);
    reg.ReadIniBool(f, KeyOptions, KeyGridAutoSize, DM->GridAutoSize, true);
    reg.ReadIniInteger(f, KeyOptions, KeyGridColDefSize, DM->GridColDefSize, 150);
    reg.ReadIniInteger(f, KeyOptions, KeyAutoSaveMinuten, DM->AutoSaveMinuten, 10);
    // The options dialog offers 1 to 60 minutes; a value beyond them is taken as its nearest end.
    DM->AutoSaveMinuten = std::clamp(DM->AutoSaveMinuten, 1, 60);
    reg.ReadIniBool(f, KeyOptions, KeyAutoSave, DM->AutoSave, true);
    DM->StartTimerAutoSave(false);
    reg.ReadIniBool(f, KeyOptions, KeyTableAutoCellActivate, DM->TableAutoCellActivate, true);
    reg.ReadIniInteger(f, KeyOptions, KeyTabelAutoCellActivateRowNumber, DM->TableAutoCellActivateRow, 0);
    if (DM->TableAutoCellActivateRow < 0)
        DM->TableAutoCellActivateRow = 0;
    bool high = false;
    reg.ReadIniBool(f, KeyOptions, KeyHighAccess, high, false);
    DM->SetHighAccess(high);
    std::string s;
    reg.ReadIniString(f, KeyOptions, KeyFileCharSet, s, DefaultCharSetFile);
    DM->CharSetFile = DM->CharSetDir + s;
    reg.ReadIniString(f, KeyOptions, KeyFileDeviceText, s, DefaultDeviceTextFile);
    DM->DeviceTextFile = DM->DeviceLanguageDir + s;
    reg.ReadIniBool(f, KeyWindow, KeyShowPreview, ShowPreview, true);
    reg.ReadIniInteger(f, KeyOptions, KeyVersionAnzahlStellen, DM->VersionAnzahlStellen, 3);
    reg.ReadIniBool(f, KeyOptions, KeyEnableReconstruction, DM->EnableReconstruction, false);
    if (DM->EnableReconstruction) {
        reg.ReadIniBool(f, KeyReconstruction, KeySaveRecoDataInFile, DM->SaveRecoDataInFile, true);
        reg.WriteIniBool(f, KeyReconstruction, KeySaveRecoDataInFile, DM->SaveRecoDataInFile);
        reg.ReadIniBool(f, KeyReconstruction, KeyMenueReadAndReconstructDeviceImage, DM->ReadAndReconstructMenu,
                        false);
    }
    reg.ReadIniBool(f, KeyOptions, KeyEnableGlobalParameter, DM->EnableGlobalParameter, false);
    if (DM->EnableGlobalParameter)
        reg.ReadIniBool(f, KeyOptions, KeyShowGlobalParameterTag, DM->ShowGlobalParameterTag, false);
    reg.ReadIniInteger(f, KeyDebug, KeyPriority, DM->LogPriority, 1024);
    reg.WriteIniInteger(f, KeyDebug, KeyPriority, DM->LogPriority);
    reg.ReadIniBool(f, KeyDebug, KeyLogStart, DM->LogStart, false);
    reg.WriteIniBool(f, KeyDebug, KeyLogStart, DM->LogStart);
    reg.ReadIniInteger(f, KeyDebug, KeyLogFreigabe, DM->LogFreigabe, -1);
    reg.WriteIniInteger(f, KeyDebug, KeyLogFreigabe, DM->LogFreigabe);
    reg.ReadIniBool(f, KeyDebug, KeyLogTime, DM->LogTime, true);
    reg.WriteIniBool(f, KeyDebug, KeyLogTime, DM->LogTime);
    reg.ReadIniBool(f, KeyOptions, KeyToolAccess, toolAccess_, false);
    BuildToolMenu();
    ReadInfoEx(f, false);

    bool printFile = false;
    reg.ReadRegBool(HKEY_LOCAL_MACHINE, KeyRegistryPath, KeyPrintFileEnabled, printFile, false);
    if (printFile)
        DM->EnableDruckeInDatei();

    const std::string& rs = DM->DownloadRs232IniFile;
    if (win::FileExists(rs) && win::FileExists(DM->DownloadRs232DllFile)) {
        const std::string& sec = KeyDownloadRs232Options;
        reg.ReadIniBool(rs, sec, KeyDownloadRs232Enabled, DM->DownloadRs232Enabled, false);
        reg.ReadIniBool(rs, sec, KeyDownloadRs232ContinueMode, DM->DownloadRs232ContinueMode, false);
        reg.ReadIniBool(rs, sec, KeyDownloadRs232AskForDeviceConnection, DM->DownloadRs232AskForDeviceConnection, true);
        reg.ReadIniBool(rs, sec, KeyDownloadRs232Sound, DM->DownloadRs232Sound, false);
        reg.ReadIniInteger(rs, sec, KeyDownloadRs232ComPort, v, 1);
        DM->DownloadRs232ComPort = static_cast<std::uint16_t>(v);
        reg.ReadIniInteger(rs, sec, KeyDownloadRs232Key, v, 123);
        DM->DownloadRs232Key = static_cast<std::int16_t>(v);
        // All seven options are kept: baud rate, third value and transfer
        // mode are as much the user's choice as the other four.
        reg.ReadIniInteger(rs, sec, KeyDownloadRs232Baudrate, v, 19200);
        DM->DownloadRs232Baudrate = v;
        reg.ReadIniInteger(rs, sec, KeyDownloadRs232OptA, v, 3);
        DM->DownloadRs232OptA = static_cast<std::int16_t>(v);
        reg.ReadIniInteger(rs, sec, KeyDownloadRs232OptB, v, 2);
        DM->DownloadRs232OptB = static_cast<std::int16_t>(v);
        ReadInfoEx(rs, true);
    } else {
        DM->DownloadRs232Enabled = false;
    }
}

void TFormMain::ReadInfoEx(const std::string& file, bool append)
{
    TMyRegistry reg;
    if (!append)
        DM->InfoExText.clear();
    int count = 0;
    reg.ReadIniInteger(file, KeyInfoEx, KeyCount2, count, 0);
    count = reg.IniNumberedKeyBound(file, KeyInfoEx, KeyExtension, count);
    for (int i = 0; i < count; ++i) {
        std::string ext;
        reg.ReadIniString(file, KeyInfoEx, KeyExtension + std::to_string(i), ext, "");
        if (!ext.empty())
            DM->InfoExText += ext + "\n";
    }
}

void TFormMain::BuildToolMenu()
{
    MTool->clear();
    MTool->menuAction()->setVisible(toolAccess_);
    if (!toolAccess_ || !DM)
        return;
    TMyRegistry reg;
    for (int i = 0;; ++i) {
        std::string name;
        reg.ReadIniString(DM->IniFile, KeyTools, KeyToolName + std::to_string(i), name, "");
        if (name.empty())
            break;
        QAction* item = MTool->addAction(Q(name));
        item->setData(i);
        connect(item, &QAction::triggered, this, [this, i] { ClickMenuTool(i); });
    }
}

void TFormMain::ClickMenuTool(int tag)
{
    if (!DM)
        return;
    TMyRegistry reg;
    std::string file;
    reg.ReadIniString(DM->IniFile, KeyTools, KeyToolFile + std::to_string(tag), file, "");
    if (file.empty())
        return;
    std::string params;
    reg.ReadIniString(DM->IniFile, KeyTools, KeyToolParam + std::to_string(tag), params, "");
    // The program gets its parameters as an argument list; no shell is involved.
    QProcess::startDetached(Q(win::ToNativePath(file)), QProcess::splitCommand(Q(params)));
}

void TFormMain::SetRegData()
{
    if (!DM)
        return;
    TMyRegistry reg;
    const std::string& f = DM->IniFile;
    const Qt::WindowStates st = windowState();
    const bool normal = !(st & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    if (normal) {
        const QRect g = geometry();
        reg.WriteIniInteger(f, KeyWindow, KeyMainTop, g.top());
        reg.WriteIniInteger(f, KeyWindow, KeyMainLeft, g.left());
        reg.WriteIniInteger(f, KeyWindow, KeyMainHeight, g.height());
        reg.WriteIniInteger(f, KeyWindow, KeyMainWidth, g.width());
    }
    // The state the window is in; minimised is stored as normal. A window
    // not shown in this run has no state of its own yet: it keeps the one it
    // would be shown in.
    const int state = isVisible() ? CurrentWindowState() : MainState;
    reg.WriteIniInteger(f, KeyWindow, KeyMainState, state == 1 ? 0 : state);
    reg.WriteIniInteger(f, KeyOptions, KeyColorGridCommmon, DM->ColorGridCommon);
    reg.WriteIniInteger(f, KeyOptions, KeyColorGridTitle, DM->ColorGridTitle);
    reg.WriteIniInteger(f, KeyOptions, KeyColorGridCell, DM->ColorGridCell);
    reg.WriteIniInteger(f, KeyOptions, KeyColorGridCellReadOnly, DM->ColorGridCellReadOnly);
    reg.WriteIniInteger(f, KeyOptions, KeyGitternetzlinien, DM->Gitternetzlinien);
    reg.WriteIniBool(f, KeyOptions, KeyHighAccess, DM->HighAccess);
    if (!reg.IniSectionExists(f, KeyTools)) {
        reg.WriteIniString(f, KeyTools, KeyToolName + "0", "");
        reg.WriteIniString(f, KeyTools, KeyToolFile + "0", "");
        reg.WriteIniString(f, KeyTools, KeyToolParam + "0", "");
    }
    if (!reg.IniValueExists(f, KeyOptions, KeyToolAccess))
        reg.WriteIniBool(f, KeyOptions, KeyToolAccess, false);
    if (IFormVerwMain* w = FormVerwAktiv) {
        const int ws = w->WindowStateValue();
        reg.WriteIniInteger(f, KeyWindow, KeyVerwState, ws);
        if (ws == 0) {
            int t = 0, l = 0, h = 0, wd = 0;
            w->GetPosition(t, l, h, wd);
            reg.WriteIniInteger(f, KeyWindow, KeyVerwTop, t);
            reg.WriteIniInteger(f, KeyWindow, KeyVerwLeft, l);
            reg.WriteIniInteger(f, KeyWindow, KeyVerwHeight, h);
            reg.WriteIniInteger(f, KeyWindow, KeyVerwWidth, wd);
        }
    }
    // The preview writes its own position when it is open.
    reg.WriteIniBool(f, KeyWindow, KeyShowPreview, PreviewManager != nullptr);
    if (DM->DownloadRs232Enabled) {
        const std::string& rs = DM->DownloadRs232IniFile;
        const std::string& sec = KeyDownloadRs232Options;
        reg.WriteIniBool(rs, sec, KeyDownloadRs232ContinueMode, DM->DownloadRs232ContinueMode);
        reg.WriteIniBool(rs, sec, KeyDownloadRs232AskForDeviceConnection, DM->DownloadRs232AskForDeviceConnection);
        reg.WriteIniBool(rs, sec, KeyDownloadRs232Sound, DM->DownloadRs232Sound);
        reg.WriteIniInteger(rs, sec, KeyDownloadRs232ComPort, DM->DownloadRs232ComPort);
        reg.WriteIniInteger(rs, sec, KeyDownloadRs232Baudrate, DM->DownloadRs232Baudrate);
        reg.WriteIniInteger(rs, sec, KeyDownloadRs232OptA, DM->DownloadRs232OptA);
        reg.WriteIniInteger(rs, sec, KeyDownloadRs232OptB, DM->DownloadRs232OptB);
    }
}

void TFormMain::GetEtsRegData()
{
    if (!DM)
        return;
    TMyRegistry reg;
    const std::string& f = DM->IniFile;
    tagETSINFO info;
    if (!EtsCdiLink || !EtsCdiLink->GetEtsInfo(info)) {
        ui::MessageBox("Can't read EtsInfo\n\nTFormMain::GetEtsRegData\nFile: Main\nLine: " +
                           std::to_string(__LINE__),
                       Txt(9048), ui::MB_OK);
        info = tagETSINFO{};
    }
    std::string name;
    reg.ReadIniString(f, KeyEts, KeyEtsIniName, name, "Ets20.ini");
    const std::string def = info.EtsPath.empty() ? name : win::PathJoin(info.EtsPath, name);
    reg.ReadIniString(f, KeyEts, KeyEts20Ini, DM->EtsIniFile, def);
    reg.ReadIniString(f, KeyEts, KeyGrpAdrLevelSection, DM->EtsGrpAdrLevelSection, "Common");
    reg.ReadIniString(f, KeyEts, KeyGrpAdrLevelName, DM->EtsGrpAdrLevelName, "GroupAddressLevels");
    reg.ReadIniInteger(DM->EtsIniFile, DM->EtsGrpAdrLevelSection, DM->EtsGrpAdrLevelName, DM->GroupAddressLevels, 3);
    CdiLinkToSubGroup = false;
    if (EtsCdiLink) {
        TEtsProfile profile(EtsCdiLink.get());
        unsigned char value = 0;
        if (profile.Read("[Switches]", "CdiLinkToSubGroup", static_cast<unsigned char>(0), value))
            CdiLinkToSubGroup = value != 0;
    }
}

// ------------------------------------------------------------ return to host

void TFormMain::ApplCloseOrHide(bool close, bool discard, bool saveWindowState, bool showProgress, bool returnToEts)
{
    logfkt::LogFktStart("TFormMain::ApplCloseOrHide", 1024, 0, __FILE__, __LINE__);
    // 1.
    const long notedId = AktDevInst ? AktDevInst->EtsDeviceId : 0;
    TCursorHourGlass hourGlass;
    RecDlgProgress rec{.Caption = Txt(9022), .Text = Txt(9238), .Max = 9, .Owner = handle_};
    ProgressCancel = false;
    const bool progress = !close && showProgress;
    if (progress)
        StartDlgProgress(rec);
    int step = 1;
    auto Step = [&] {
        if (progress)
            SetDlgProgress(step, rec);
        ++step;
    };
    // 2.
    Step();
    if (AktDevInst)
        AktDevInst->GetStatusFormAllFormVerw();
    if (FormVerwAktiv && FormVerwAktiv->GridHasFocus())
        SendMessage(FormVerwAktiv->Handle(), WM_USER_CLOSECELLEDITOR, 0, 0);
    // 3.
    Step();
    if (DM && DM->DataChanged)
        ClearParFlag();
    if (saveWindowState) {
        const Qt::WindowStates st = windowState();
        MainState = st & Qt::WindowMinimized ? 1 : (st & Qt::WindowMaximized ? 2 : 0);
    }
    // The device's data are stored (step 7) before anything of the session
    // is taken down: a session whose data could not be stored goes on with
    // the project window and the edit, the device stays listed as open and
    // the host is not told that the data were saved.
    const bool store = !close && AktDevInst;
    if (store && !StoreForReturn()) {
        if (progress)
            StopDlgProgress();
        return;
    }
    // 4.
    Step();
    SetRegData();
    if (FormVerwAktiv) {
        FormVerwAktiv->BindResize(false);
        FormVerwAktiv->HideQuickHelp();
        FormVerwAktiv->SetRegData();
    }
    if (DM) {
        TMyRegistry reg;
        if (PreviewManager) {
            reg.WriteIniBool(DM->IniFile, KeyWindow, KeyShowPreview, true);
            PreviewManager->SetRegData();
            DeletePreviewManager();
        } else {
            reg.WriteIniBool(DM->IniFile, KeyWindow, KeyShowPreview, false);
        }
    }
    // 5. The character table of the preview goes with the preview.
    Step();
    DeleteZeichentabelle(Handle());
    CharTabWindow = nullptr;
    if (close) {
        // Discarded: what the session wrote into the project goes back, so
        // the project agrees with the stored data the session leaves alone.
        if (discard)
            SetzeEtsStandZurueck();
        EtsStandBeiOeffnen.reset();
        DatenBeiOeffnen.reset();
        // 6.
        if (!EtsCdiLink || !EtsCdiLink->ReturnToEts(discard ? 0 : 1))
            ui::MessageBox("Error return to ETS", "Close", ui::MB_OK);
        rec.Max = 5;
        Step();
        Step();
        AktDevInst = nullptr;  // deleted with the window
        Step();
    } else {
        // 7. The data are stored already.
        EtsStandBeiOeffnen.reset();
        DatenBeiOeffnen.reset();
        if (store)
            Step();
        Step();
        Step();
        SaveToFile("0");
        for (IFormVerwMain* w : ListFormVerwMain) {
            if (!w)
                continue;
            w->ClearGrid();
            w->DeleteTreeViewNodes();
        }
        if (AktDevInst) {
            auto it = DeviceMap.find(AktDevInst->DalDevice.DeviceId);
            for (IFormVerwMain* w : ListFormVerwMain)
                if (w)
                    w->SetDeviceInstanz(nullptr);
            if (it != DeviceMap.end()) {
                delete it->second;
                DeviceMap.erase(it);
            }
            AktDevInst = nullptr;
        }
        Step();
        if (returnToEts && (!EtsCdiLink || !EtsCdiLink->ReturnToEts(1)))
            ui::MessageBox(Txt(31882), "Close", ui::MB_OK);
        Step();
    }
    // 8.
    if (DM && DM->LanguageChanged)
        Close();
    else
        HideMainWindow();
    // 9.
    if (progress)
        StopDlgProgress();
    if (close) {
        // Discarded edits are not offered again; the save copy stays for the
        // restore command.
        if (discard)
            RecoveryCheck(false, static_cast<int>(notedId));
        Close();
    } else {
        if (DM)
            DM->StartTimerAutoSave(false);
        TimerTimeoutCloseStart(-1);
        RecoveryCheck(false, static_cast<int>(notedId));
    }
}

bool TFormMain::StoreForReturn()
{
    for (;;) {
        if (AktDevInst->WriteBlob()) {
            // Stored: the session's start no longer describes the data.
            AktDevInst->VergissSitzungsStand();
            if (DM)
                DM->Action("AVerwerfen")->setVisible(false);
            return true;
        }
        // Nothing is lost: the save copy holds the data, and "Verwerfen"
        // is offered for a user who gives them up.
        const bool copied = SaveToFile("0");
        if (DM)
            DM->Action("AVerwerfen")->setVisible(true);
        // A damaged project file is no lock, no read-only file and no full
        // disk, nor is one that was moved, replaced or deleted out of the
        // session's reach: the box names the file and says so.
        const bool corrupt = EtsCdiLink && EtsCdiLink->ProjectCorrupt();
        const bool lost = !corrupt && EtsCdiLink && EtsCdiLink->ProjectLost();
        std::string text = corrupt ? Txt(31890) : lost ? Txt(31895) : Txt(9257);
        if (corrupt || lost) {
            const auto file = text.find("%s");
            if (file != std::string::npos)
                text.replace(file, 2, EtsCdiLink->ProjectPath());
        }
        const auto mark = text.find("%s");
        if (mark != std::string::npos)
            text.replace(mark, 2, copied ? " " + Txt(9258) : std::string());
        if (ui::MessageBox(text, Txt(9048), ui::MB_RETRYCANCEL | ui::MB_ICONWARNING) != ui::IDRETRY)
            return false;
    }
}

// ------------------------------------------------------------ show and hide

void TFormMain::HideMainWindow()
{
    hide();
    shown_ = false;
}

void TFormMain::ShowMainWindow()
{
    // A request that shows the window before the start-up hide ran keeps it shown.
    timerStartEdit_->stop();
    shown_ = true;
    ApplyWindowState();
    raise();
    activateWindow();
}

int TFormMain::CurrentWindowState() const
{
    const Qt::WindowStates st = windowState();
    return st & Qt::WindowMinimized ? 1 : (st & Qt::WindowMaximized ? 2 : 0);
}

void TFormMain::FormActivate()
{
    if (shown_ && CurrentWindowState() != MainState)
        ApplyWindowState();
    if (FormVerwAktiv)
        FormVerwAktiv->ShowQuickHelp();
}

void TFormMain::ApplyWindowState()
{
    switch (MainState) {
    case 1:
        showMinimized();
        break;
    case 2:
        showMaximized();
        break;
    default:
        showNormal();
        break;
    }
}

void TFormMain::TimerStartEditTimer()
{
    timerStartEdit_->stop();
    HideMainWindow();
}

void TFormMain::TimerTimeoutCloseStart(int interval)
{
    timerTimeoutClose_->setInterval(interval < 0 ? TimeoutCloseInterval : interval);
    timerTimeoutClose_->start();
}

void TFormMain::TimerTimeoutCloseStop()
{
    timerTimeoutClose_->stop();
}

void TFormMain::TimerTimeoutCloseTimer()
{
    // A shown window ignores the timer.
    if (!shown_)
        Close();
}

bool TFormMain::IdleCloseActive() const { return timerTimeoutClose_->isActive(); }
int TFormMain::IdleCloseInterval() const { return timerTimeoutClose_->interval(); }

void TFormMain::Close()
{
    logfkt::LogFktStart("TFormMain::Close", 1024, 0, __FILE__, __LINE__);
    if (reallyQuit_)
        return;
    reallyQuit_ = true;
    timerTimeoutClose_->stop();
    // The running request is still answered; every other host goes to the
    // next program.
    if (EtsCdiLink)
        EtsCdiLink->EndServing();
    close();
    shown_ = false;
    // The event loop ends once the running request has been answered.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    if (reallyQuit_) {
        event->accept();
        return;
    }
    // The close box: save, return to the host and stay resident.
    event->ignore();
    Dispatch(WM_CLOSE, 0, 0);
}

void TFormMain::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange) {
        auto* e = static_cast<QWindowStateChangeEvent*>(event);
        // MainState follows the user: maximised or normal is the state the
        // window comes back in; minimising leaves it as it was.
        if (shown_ && !(windowState() & Qt::WindowMinimized))
            MainState = static_cast<std::uint8_t>(CurrentWindowState());
        if ((e->oldState() & Qt::WindowMinimized) && !(windowState() & Qt::WindowMinimized))
            Dispatch(WM_QUERYOPEN, 0, 0);
        else if (windowState() & Qt::WindowMinimized) {
            // Minimised: the quick-help pane goes with the window.
            if (FormVerwAktiv)
                FormVerwAktiv->HideQuickHelp();
        }
    } else if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        FormActivate();
    }
    QMainWindow::changeEvent(event);
}

void TFormMain::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        FormKeyDown(112);
        event->accept();
        return;
    }
    if (FormShortCut(ShortCutOf(event))) {
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TFormMain::FormKeyDown(int key)
{
    if (key == 112 && DM)
        DM->ExecuteAction("ADeviceHelp");
}

bool TFormMain::FormShortCut(TShortCut key)
{
    return DM && DM->OnShortCut(key);
}

// ------------------------------------------------------------ texts

void TFormMain::LadeTexte()
{
    MDatei->setTitle(Q(Txt(9182)));
    MProjektierung->setTitle(Q(Txt(9201)));
    MSchaltuhrEditor->setTitle(Q(Txt(9206)));
    MEinstellung->setTitle(Q(Txt(9184)));
    MFenster->setTitle(Q(Txt(9190)));
    if (MAbout)
        MAbout->setText(Q(Txt(9176)));
    MTool->setTitle(Q(Txt(9212)));
    MHilfe->setTitle(Q(Txt(9192)));
    SetTitles("");
}

void TFormMain::SetTitles(const std::string& title)
{
    title_ = title;
    setWindowTitle(Q(title));
}

void TFormMain::UpdateObjektAnzahl(int count, int total)
{
    if (total > 0)
        panels_[2]->setText(Q(std::to_string(count) + "/" + std::to_string(total)));
}

void TFormMain::SetStatusText(int panel, const std::string& text)
{
    if (panel >= 0 && panel < static_cast<int>(panels_.size()))
        panels_[static_cast<std::size_t>(panel)]->setText(Q(text));
}

void TFormMain::DisplayLastError(const std::string& caption)
{
    const int code = errno;
    if (code != 0)
        ui::MessageBox(std::strerror(code), caption, ui::MB_OK | ui::MB_ICONINFORMATION);
}

// ------------------------------------------------------------ exceptions

std::string TFormMain::ExtendedExceptionText(const std::string& message, const std::string& errorType,
                                             const std::string& senderClass)
{
    return message + "\n\n" + "ErrorType: " + errorType + "\n" + "Sender: " + senderClass + "\n" + "Date/Time: " +
           LocalTimeStamp();
}

void TFormMain::ApplicationEventsException(const std::string& senderClass, const std::string& errorType,
                                           const std::string& message)
{
    const std::string text = ExtendedExceptionText(message, errorType, senderClass);
    logfkt::LogFktStart("TFormMain::ApplicationEventsException", 1024, 0, __FILE__, __LINE__, text);
    ui::MessageBox(text, title_.empty() ? ProductName : title_, ui::MB_OK | ui::MB_ICONERROR);
    Close();
}
