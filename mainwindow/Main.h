// The main window: the MDI frame of the program and the host side of the
// plug-in link. It lives as long as the process: created at start-up, hidden
// at once, shown while a device is edited, hidden again when the user returns
// to the host. It answers the host's twelve requests (main_kom.cpp), keeps
// the device instances (MainDevice.cpp), serves the internal messages
// (MainDispatch.cpp) and reads and writes the main window's settings.
//
// "Close" (Close()) ends the program; the close box saves, returns to the
// host and hides (WM_CLOSE). Both arrive as closeEvent, told apart by the
// really-quit flag.
//
// Environment:
//   DOVRA_TIMEOUT_CLOSE_MS  the idle-close interval in ms (default 1800000)
//   DOVRA_UI_SCRIPT         "action NAME" lines run when the program is idle
//                           after a request: the next one after every
//                           request, and further ones while the main window
//                           is shown (an edit session), so "action ABeenden"
//                           after an edit request returns to the host.
#pragma once

#include "app/DaMo.h"
#include "app/FormServices.h"
#include "devicedata/HostStand.h"
#include "mainwindow/FormVerwSeam.h"
#include "preview/IPreviewManager.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/rs232/DownloadRs232.h"
#include "platform/reportlib/MarvoReport.h"
#include "platform/rtl/Classes.h"
#include "platform/win/WinApi.h"

#include <QMainWindow>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QLabel;
class QMdiArea;
class QMenu;
class QTimer;
class TQeltoZielsystem;

// System messages served by the main window.
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUERYOPEN = 0x0013;

// The open global-parameter dialog as the main window uses it.
class IDlgGlobalParameter {
public:
    virtual ~IDlgGlobalParameter() = default;
    virtual void InitData(WPARAM wParam, LPARAM lParam) = 0;
};

// The size of the main window before any was stored: room for a project
// window of its first size (FProjektierung.h).
inline constexpr int kFirstMainWidth = 1024;
inline constexpr int kFirstMainHeight = 720;

// A stored window size or position that no screen has (a damaged settings
// file) is taken as not stored: a window millions of pixels wide would be
// painted for half a minute before it could show anything.
inline constexpr int kLargestWindowCoordinate = 32767;
inline int StoredWindowExtent(int value, int fallback)
{
    return value > 0 && value <= kLargestWindowCoordinate ? value : fallback;
}
inline int StoredWindowPosition(int value, int fallback)
{
    return value >= -kLargestWindowCoordinate && value <= kLargestWindowCoordinate ? value : fallback;
}

class TFormMain : public QMainWindow, public IFormMain, public win::IMessageTarget {
public:
    // The module name is the first program argument (empty without one).
    explicit TFormMain(QWidget* owner = nullptr);
    ~TFormMain() override;

    // ---- Life cycle (Main.cpp) ----
    void FormCreate();
    // The first project window, made at start-up.
    void CreateStartFormVerw();
    void FormDestroy();
    void GetRegData();
    void SetRegData();
    void GetEtsRegData();
    void ApplCloseOrHide(bool close, bool discard, bool saveWindowState, bool showProgress,
                         bool returnToEts) override;
    void HideMainWindow();
    void ShowMainWindow();
    // The main window became the active window: it takes the state
    // MainState names, and the quick-help pane is shown.
    void FormActivate();
    void TimerTimeoutCloseStart(int interval);
    void TimerTimeoutCloseStop();
    void TimerTimeoutCloseTimer();
    void TimerStartEditTimer();
    void UpdateObjektAnzahl(int count, int total) override;
    void DisplayLastError(const std::string& caption);
    void LadeTexte();
    void ClickMenuTool(int tag);
    // Closes the main window for good: the program ends.
    void Close();
    bool Closing() const { return reallyQuit_; }
    // The last-chance handler of an exception that no handler caught: shows
    // the extended message and ends the program.
    void ApplicationEventsException(const std::string& senderClass, const std::string& errorType,
                                    const std::string& message);
    // The extended message of that handler.
    static std::string ExtendedExceptionText(const std::string& message, const std::string& errorType,
                                             const std::string& senderClass);
    void FormKeyDown(int key);
    bool FormShortCut(TShortCut key);

    // ---- Request frame (main_kom.cpp) ----
    bool EtsVersionCheck();
    void OnCdiCreateDevice(unsigned char& finished, int& result, std::int32_t, std::int32_t createCode,
                           std::int32_t deviceId, const std::string&);
    void OnCdiDeleteDevice(unsigned char& finished, int& result, std::int32_t, std::int32_t deviceId);
    void OnCdiEditParameters(unsigned char& finished, int& result, std::int32_t, std::int32_t deviceId);
    void OnWmUserSvStop(unsigned char& finished, int& result, std::int32_t);
    void OnCdiDoDownload2(unsigned char& finished, int& result, tagCDI_DOWNLOAD_REQUEST request);
    void OnCdiLinkObjToSubGroup(unsigned char& finished, int& result, std::int32_t, std::int32_t,
                                std::int32_t deviceId, short objectNumber, std::int32_t subGroupId);
    void OnCdiUnlinkObjFromSubGroup(unsigned char& finished, int& result, std::int32_t, std::int32_t,
                                    std::int32_t deviceId, short objectNumber, std::int32_t subGroupId);
    void OnCdiEditObject(unsigned char& finished, int& result, std::int32_t, std::int32_t,
                         std::int32_t deviceObjectId);
    void OnCdiExportDevice(unsigned char& finished, int& result, std::int32_t, std::int32_t,
                           std::int32_t deviceId, rtl::TStrings* fileList);
    void OnCdiImportDevice(unsigned char& finished, int& result, std::int32_t, std::int32_t,
                           std::int32_t deviceId);
    void OnCdiCopyDevice(unsigned char& finished, int& result, std::int32_t, std::int32_t,
                         std::int32_t newDeviceId, std::int32_t sourceDeviceId, bool flag);
    void OnCdiDoReconstruct(unsigned char& finished, int& result, std::int32_t, std::int32_t,
                            std::int32_t deviceId, std::int32_t argument, std::int32_t mode, const char* fileName);
    // Compiles the current device into the transfer object (MainCompiler.cpp).
    bool Compiler(TQeltoZielsystem* target);
    // One RS232 download of the current device (MainRs232.cpp).
    bool DoDownloadRs232(void* progressDialog, RecDownloadRs232Options options);
    // Why the last RS232 download failed, for its status message; empty
    // after a success.
    std::string DownloadRs232Grund;
    // The five functions of the RS232 download library; `Keep` holds the
    // library loaded while they are used.
    struct TDownloadRs232Library {
        std::shared_ptr<void> Keep;
        TShowDownloadRs232Options ShowOptions = nullptr;
        TShowDownloadRs232ConnectDevice ShowConnectDevice = nullptr;
        TShowDownloadRs232ProgressDialog ShowProgressDialog = nullptr;
        TCloseDownloadRs232ProgressDialog CloseProgressDialog = nullptr;
        TShowDownloadRs232StatusMessage ShowStatusMessage = nullptr;
    };
    // Loads the library from TDM::DownloadRs232DllFile; NULL when it cannot
    // be loaded. Tests put a fake library in its place.
    std::unique_ptr<TDownloadRs232Library> LoadDownloadRs232Library();
    std::function<std::unique_ptr<TDownloadRs232Library>()> DownloadRs232Loader;
    RecDownloadRs232Options DownloadRs232OptionsFromDM();
    RecDownloadRs232DeviceInfo DownloadRs232DeviceInfo();
    // Puts the character set's first line and a zero byte in front of the
    // converted character data; false (data unchanged) without a current
    // device, a stream, or a first line.
    bool RebuildCharacterDataHeader(rtl::TMemoryStream* converted, rtl::TStream* characterSet);
    bool ImportDevice(long deviceId);
    void RunDataTakeOver(unsigned char& finished, int& result, const std::function<bool()>& takeOver);
    bool CopyDevice(long newDeviceId, long sourceDeviceId, bool flag);
    // The device's plug-in data as stored now (empty when none or unreadable).
    std::string StoredBlob(long deviceId);
    // Writes data the current device already has to its save copy before
    // they are replaced; false when they could not be kept.
    bool KeepStoredData(const std::string& stored);
    // Forgets the instance of a device whose take-over failed.
    void DropTakeOver(long deviceId);

    // ---- Devices (MainDevice.cpp) ----
    // hostVerbindung: the link or unlink a request is served for (the host
    // made it in the project before it asked); the load keeps it.
    bool SetDevice(long deviceId, bool show, const THostVerbindung* hostVerbindung = nullptr);
    bool CreateDevice(DAL_DEVICE* record);
    bool DeleteDevice(DAL_DEVICE* record);
    bool OpenMarvoVisible(long deviceId);
    void ResetAktDevInst() override;
    bool SetParamDeviceIdToEts(long deviceId);
    bool GetParamDeviceIdFromEts(long deviceId, int& value);
    bool ClearParFlag();
    void SetSystemFlags(TQeltoZielsystem* target);
    void SetInitDataToDevice(TDeviceInstanz* device) override;
    void CreateFormVerw() override;
    void AbgleichFormVerw(IFormVerwMain* window);
    void BuildAllProjectForms() override;
    void CreateGroupAddressNodes(TDataBasis* main, TDataBasis* middle, TDataBasis* sub, TDataBasis* range) override;
    IGroupAddressRangeMngr* GetGroupAddressRangeMngr() override;
    bool SaveToFile(const std::string& fileName) override;
    void RecoveryCheck(bool opening, int deviceId);
    // The communication object of the current device with that object
    // number, or of that device-object id; NULL when there is none.
    TDataBasis* GetObjectFromObjectNr(int objectNumber);
    TDataBasis* GetObjectFromDeviceObjectId(long deviceObjectId);

    // ---- Internal messages (MainDispatch.cpp) ----
    LRESULT Dispatch(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Whether a posted message may still be delivered (the objects and
    // windows it names still exist).
    bool PostedMessageValid(UINT msg, WPARAM wParam, LPARAM lParam) const;

    // ---- Services of IFormMain ----
    HWND Handle() const override { return handle_; }
    TEts2Cdi* EtsCdi() override { return EtsCdiLink.get(); }
    TDeviceInstanz* GetDeviceInstanz() override { return AktDevInst; }
    std::vector<IFormVerw*> ListFormVerw() override;
    IFormVerw* ActiveFormVerw() override { return FormVerwAktiv; }
    bool ImportUserDaten() override;
    bool DatenImport(const std::string& fileName) override;
    void SetStatusText(int panel, const std::string& text) override;
    TDataBasis* GetGrpAdrOrdner() override;
    bool MakeNode(TDataBasis* parent, TDataBasis* object, bool makeVisible) override;
    void Compiler() override;

    // ---- Commands of the action list ----
    void OpenPreview(bool recreate) override;
    void TreeCollapseAll() override;
    void TreeExpandAll() override;
    void TreeCollapse() override;
    void TreeExpand() override;
    void Kopieren() override;
    void Einfuegen() override;
    void StartQuickHelp() override;
    void SeitenVorschau() override;
    void Drucken() override;
    void DruckeInDatei() override;
    void Import() override;
    void Export() override;
    void RestoreSaveCopy() override;
    void CreateDlgLinkToGrpAddr() override;
    void ShowDlgRaumtempSchaltuhr() override;
    void ShowDlgSchaltuhr() override;
    bool NeedDlgRaumtempSchaltuhr() override;
    bool NeedDlgSchaltuhr() override;
    void DeactivateActiveGridCell() override;
    void OpenCharTab() override;
    // The UI script's commands "Vorschau ..." and "Zeichentabelle ...":
    // handled tells whether the line was one of them.
    bool RunPreviewScriptCommand(const std::string& line, std::string& reason, bool& handled);
    // Ends the preview. The member is cleared first: the manager writes its
    // place as it goes, and a box about a settings file that cannot be
    // written runs the message loop, whose close notices and updates must not
    // reach the manager that is going.
    void DeletePreviewManager();
    void JumpToObject() override;
    bool DownloadRs232Options() override;
    bool DownloadRs232Start() override;
    void CreateDlgGlobalParameter() override;
    bool SaveGlobalParameterToFile(rtl::TMemoryStream* data, const std::string& fileName,
                                   int* error = nullptr) override;
    void ReconstructDevice() override;
    int ReadDeviceImage(bool ask, const std::string& fileName) override;
    int ReconstructDeviceImage(bool ask, const std::string& fileName, bool flag) override;
    // The host's reconstruction from a communication image (mode 0 of its
    // request): not done by this device; answers false.
    bool ReadDeviceCommunicationImage(const std::string& fileName, int argument);
    void RecoDataPrintToFile() override;
    void RebuildGroupAddressFolders() override;
    void Cascade() override;
    void TileVertical() override;
    void TileHorizontal() override;
    void ArrangeIcons() override;

    // ---- Project report (MainReport.cpp) ----
    // Lays out the report of the current device from the active project
    // window and runs it as the description says (preview, printer, file).
    void MakeDrucken(TRecReportInfo info);
    void PdfDrucken(const std::string& fileName);
    // The glyphs of the current device's character set by running index;
    // false without a map, a device or a readable character set.
    bool BuildCharTableBitmaps(TCharBitmaps* bitmaps);
    void FreeCharTableBitmaps(TCharBitmaps* bitmaps);
    // The report of the last run: kept until the next run and the end.
    std::unique_ptr<TMarvoReport> MarvoReport;

    // ---- Widgets and state seen by tests ----
    QMdiArea* MdiArea() const { return mdi_; }
    QMenu* ToolMenu() const { return MTool; }
    QLabel* StatusPanel(int i) const { return panels_.at(static_cast<std::size_t>(i)); }
    QTimer* TimerTimeoutClose() const { return timerTimeoutClose_; }
    bool IdleCloseActive() const;
    int IdleCloseInterval() const;
    std::string Title() const { return title_; }
    // The main window's visible state as the program sees it (hidden while
    // resident).
    bool Shown() const { return shown_; }

    // ---- Members, in declaration order ----
    // Made on first use, kept until the program ends.
    std::unique_ptr<IGroupAddressRangeMngr> GroupAddressRangeMngr;
    std::array<std::uint16_t, 4> EtsVersionMin{1, 2, 0, 101};
    bool CdiLinkToSubGroup = false;
    bool SelectFromPreview = false;
    int TimeoutCloseInterval = 1800000;
    int DeletedDeviceId = -1;
    std::map<long, TDeviceInstanz*> DeviceMap;
    void* CharTabWindow = nullptr;
    std::uint8_t MainState = 0;
    std::string DataDir;
    std::string ModuleName;
    bool ShowPreview = true;
    bool ProgressCancel = false;
    IPreviewManager* PreviewManager = nullptr;
    IDlgGlobalParameter* DlgGlobalParameter = nullptr;
    TDeviceInstanz* AktDevInst = nullptr;
    std::vector<IFormVerwMain*> ListFormVerwMain;  // sorted by address, no repeats
    std::unique_ptr<TEts2Cdi_Extended1> EtsCdiLink;
    // The active project window (NULL without one).
    IFormVerwMain* FormVerwAktiv = nullptr;
    // Makes the device instance of a device record (the display device;
    // tests put their own device here).
    std::function<TDeviceInstanz*(IFormMain*, const DAL_DEVICE*, IFormVerw*)> NewDeviceInstanz;

    // Binds the twelve requests of EtsCdiLink to the handlers, each inside
    // the request frame (FormCreate; tests that bring their own link).
    void BindEvents();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildMenus();
    void BuildToolMenu();
    void ReadInfoEx(const std::string& file, bool append);
    void RequestFinished();
    void RunIdleAction();
    // Answers a request as failed (and says why) while the UI script named
    // for this run cannot be read; false otherwise.
    bool RefusedForUnreadableScript(unsigned char& finished, int& result);
    void ApplyWindowState();
    // "Vertikal anordnen" (side by side) and "Horizontal anordnen".
    void TileProjectWindows(bool sideBySide);
    // The window's state as MainState counts it: 0 normal, 1 minimised, 2 maximised.
    int CurrentWindowState() const;
    void SetTitles(const std::string& title);
    IFormVerwMain* NewProjectWindow();
    bool IsProjectWindow(const IFormVerwMain* window) const;
    void RemoveProjectWindow(IFormVerwMain* window);
    // A device record of the host, or one holding only the size word and the id.
    DAL_DEVICE ReadDeviceRecord(long deviceId, bool* read);
    // Finds the device instance of the id, or makes one; false for a NULL entry.
    bool FindOrCreate(long deviceId, const DAL_DEVICE& record);
    TDeviceInstanz* MakeDevice(const DAL_DEVICE* record);
    // Writes the current device's plug-in data and marks its group addresses
    // as not loaded; true when the data are stored.
    bool WriteCurrentBlob();
    // Stores the current device's data before the return to the host, as
    // often as the user asks after a failure; false when they are not stored
    // (the save copy then holds them and the session goes on).
    bool StoreForReturn();
    bool SearchDeviceIdParam(long deviceId, DAL_DEVICE_PARAM& found, bool& readFailed);
    // What the project held of the device when its edit session opened:
    // "Verwerfen" sets back every parameter, flag and link the session wrote
    // (SetzeEtsStandZurueck), so the project agrees again with the stored
    // data that the session leaves as they were. Empty outside a session or
    // when it could not be read.
    std::unique_ptr<THostStand> EtsStandBeiOeffnen;
    // The device's stored data when the session opened: a command that stores
    // them during the session (the RS232 download) is taken back by
    // "Verwerfen" with everything else the session wrote. Empty outside a
    // session or when they could not be read.
    std::optional<std::string> DatenBeiOeffnen;
    void MerkeEtsStand();
    void SetzeEtsStandZurueck();

    // ---- Device data files (MainFiles.cpp) ----
public:
    // How an import of device data ended: done, cancelled by the user
    // (nothing changed), failed, or the file or its data were refused before
    // anything changed (its message has been shown).
    enum class ImportOutcome { Done, Cancelled, Failed, Refused };
    // The key of the host's project: save copies and open-device entries
    // are kept per project.
    std::string ProjectKey();
    // The name of the host's project (empty when it cannot be read).
    std::string ProjectName();
    // Gives a device its save copy in the folder of this project.
    void SetSaveCopyName(TDeviceInstanz* device);
    // The file the export request writes and the host takes back:
    // "<id>.bup" in this project's save-copy folder.
    std::string BackupFileName(long deviceId);
    // The start an edit session keeps beside the device's save copy while
    // it lasts (TDeviceInstanz::SitzungsStandDatei), for a device not loaded.
    std::string SessionStartFileName(long deviceId);
    // Imports a device data file into the current device after the choice
    // dialog; the automatic save is stopped meanwhile.
    ImportOutcome ImportDataFile(const std::string& fileName);

private:
    // The current device's data stream as stored; false when it cannot be made.
    bool DeviceDataStream(rtl::TMemoryStream& stream);
    // Whether the save copy of the current device holds data the stored
    // data lack (of this device, readable, different).
    bool SaveCopyWorthRestoring();
    ImportOutcome RunMarvoImport(rtl::TMemoryStream& stream, bool withGroupAddresses);
    // The project windows before and after an import: cell editors closed,
    // trees in an update bracket and unsorted (the active tree emptied when
    // asked); afterwards sorted by data again.
    void BeginWindowUpdate(bool clearActiveTree);
    void EndWindowUpdate(bool started);

    HWND handle_ = nullptr;
    QMdiArea* mdi_ = nullptr;
    std::array<QLabel*, 4> panels_{};
    QMenu* MDatei = nullptr;
    QMenu* MProjektierung = nullptr;
    QMenu* MSchaltuhrEditor = nullptr;
    QMenu* MEinstellung = nullptr;
    QMenu* MFenster = nullptr;
    QMenu* MTool = nullptr;
    QMenu* MHilfe = nullptr;
    QMenu* MRekonstruktion = nullptr;
    QAction* MAbout = nullptr;
    QAction* globalParamSeparator_ = nullptr;
    QTimer* timerOpenPreview_ = nullptr;
    bool previewScriptHooked_ = false;
    QTimer* timerStartEdit_ = nullptr;
    QTimer* timerTimeoutClose_ = nullptr;
    bool reallyQuit_ = false;
    bool shown_ = false;
    bool toolAccess_ = false;
    int requestDepth_ = 0;
    std::set<IFormVerwMain*> destroyedBeforeListed_;
    bool idleScheduled_ = false;
    std::string title_;
};

// The program's main window; NULL before it is created.
extern TFormMain* FormMainWindow;
