// The data module: the program-wide settings, folders and file names, the
// auto-save timer and the action list with every menu command. Lives as long
// as the process (global DM).
#pragma once

#include "platform/win/WinApi.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QAction;
class QTimer;

// Colours as stored in the settings: 0x00BBGGRR, or a system colour
// (0xFF000000 | index).
using TColor = std::int32_t;
constexpr TColor clWhite = 0x00FFFFFF;
constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000F);
constexpr TColor clBtnShadow = static_cast<TColor>(0xFF000010);
constexpr TColor clInfoBk = static_cast<TColor>(0xFF000018);

// Shortcut values as stored by the original platform: virtual key plus
// 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt.
using TShortCut = std::uint16_t;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;

constexpr int HWND_TOPMOST_ZORDER = -1;
constexpr int HWND_NOTOPMOST_ZORDER = -2;

class TDM : public QObject {
public:
    TDM();
    ~TDM() override;

    // One action of the list.
    struct ActionInfo {
        const char* name;
        const char* category;
        int captionId;  // 0: keeps its own name as caption
        TShortCut shortcut;
        bool enabled;
        bool visible;
    };
    static const std::vector<ActionInfo>& ActionTable();

    QAction* Action(const std::string& name) const;
    // Runs the action of that name when it exists and is enabled, else the
    // script command of that text; false otherwise, with the reason in
    // `reason` when given.
    bool ExecuteAction(const std::string& name, std::string* reason = nullptr);
    // True when the key is the shortcut of an enabled action, which then ran.
    bool OnShortCut(TShortCut key);

    void DataModuleCreate();
    void DataModuleDestroy();
    void LadeTexte();
    static void GetLongExeName(std::string& path);
    static void GetSwVersion(std::string& version);
    void StartTimerAutoSave(bool start);
    void TimerAutoSaveTimer();
    bool TimerAutoSaveActive() const;
    int TimerAutoSaveInterval() const;
    void SetHighAccess(bool value);
    void EnableDruckeInDatei();

    int GetGroupAddressLevels() const { return GroupAddressLevels; }
    bool GetHighAccess() const { return HighAccess; }

    // The language list of the settings file (section "Sprache"): reads
    // every entry and writes it back; extension -> name, the first name of
    // an extension counts.
    std::map<std::string, std::string> ReadLanguageList();

    // The dialogs of the later subsystems register their runners here; an
    // unset runner leaves the command without effect.
    std::function<void()> RunAboutBox;
    std::function<bool(const std::map<std::string, std::string>&)> RunLanguageDialog;
    std::function<void()> RunOptionsDialog;
    std::function<void()> RunGaStrategieDialog;
    std::function<void()> RunDeviceHelp;
    // Script commands of the UI script ("action" lines that name no action),
    // answered by the project windows; true when the command was done, else
    // false with the reason.
    std::function<bool(const std::string& line, std::string& reason)> RunScriptCommand;

    // Settings.
    bool HighAccess = false;
    std::string EtsIniFile;
    std::string EtsGrpAdrLevelSection;
    std::string EtsGrpAdrLevelName;
    std::string DeviceHelpFile;
    std::string QuickHelpFile;
    std::string AboutImageDir;
    std::string CharSetFile;
    std::string CharSetDir;
    std::string DeviceTextFile;
    std::string DeviceLanguageDir;
    std::string PreviewImagesDir;
    std::string CompilerFileDir;
    std::string BlobFileDir;
    std::string SwCreatedVersion;
    std::string SwCreatedDate;
    int PreviewZOrder = 0;
    int GroupAddressLevels = 0;
    bool TableAutoCellActivate = false;
    int TableAutoCellActivateRow = 0;
    bool DataChanged = false;
    bool LanguageChanged = false;
    bool ViewRefreshPending = false;
    bool AutoSave = false;
    int AutoSaveMinuten = 0;
    bool EnableGlobalParameter = false;
    bool ShowGlobalParameterTag = false;
    bool BlobHasGlobalParam = false;
    bool EnableReconstruction = false;
    bool SaveRecoDataInFile = false;
    bool ReadAndReconstructMenu = false;
    bool DownloadRs232Enabled = false;
    bool DownloadRs232ContinueMode = false;
    bool DownloadRs232AskForDeviceConnection = false;
    bool DownloadRs232Sound = false;
    std::int16_t DownloadRs232OptB = 0;
    std::uint16_t DownloadRs232ComPort = 0;
    std::int32_t DownloadRs232Baudrate = 0;
    std::int16_t DownloadRs232OptA = 0;
    std::int16_t DownloadRs232Key = 0;
    std::string IniFile;
    std::string DownloadRs232IniFile;
    std::string DownloadRs232DllFile;
    int VersionAnzahlStellen = 0;
    std::string InfoExText;
    int DeviceTextLcid = 0;
    bool ConvertAfterImport = false;
    int LogPriority = 0;
    int LogFreigabe = 0;
    bool LogStart = false;
    bool LogTime = false;
    std::string ExeName;
    HWND MainWindowHandle = nullptr;
    TColor ColorGridCommon = 0;
    TColor ColorGridCell = 0;
    TColor ColorGridTitle = 0;
    TColor ColorGridCellReadOnly = 0;
    int Gitternetzlinien = 0;
    bool GridAutoSize = false;
    int GridColDefSize = 0;
    bool PrintFileEnabled = false;
    std::string FreeGroupAddressIniFile;
    std::string GroupAddressDataDir;
    std::uint8_t GroupAddressView = 0;
    std::string GroupRangeXmlFile;

    // The program folder ("<exe folder>/Dovra/") and the help folder below it.
    std::string ProgramDir;
    // The same folder below the writable folder (win::WritableDir()): where
    // the program's own files (blob files, compiler output) are written.
    std::string WritableProgramDir;
    std::string HelpDir;

private:
    bool ExecuteActionOrCommand(const std::string& name, std::string& reason);

    void CreateActions();
    void Connect(const char* name, std::function<void()> handler);
    void ExecuteForMain(const std::function<void()>& call);

    std::vector<QAction*> actions_;
    std::map<std::string, QAction*> byName_;
    std::map<std::string, TShortCut> shortcuts_;
    std::map<std::string, std::function<void()>> handlers_;
    QTimer* timerAutoSave_ = nullptr;
};

extern TDM* DM;

// The local time as "%04d-%02d-%02d %02d:%02d:%02d,%03d", the last field
// being the hundredths of the second.
std::string LocalTimeStamp();

// Text of an exception that reaches the entry function: the local time
// "%04d-%02d-%02d %02d:%02d:%02d,%03d", ":\n" and the message.
std::string StartupExceptionText(const std::string& message);
