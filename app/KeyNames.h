// Names of the sections and keys of the settings files, the machine-wide
// registry values and the per-device profile. A name is "Key" followed by
// its value without the characters that are not letters, digits or '_';
// the second global of a value that occurs twice ends in "2".
#pragma once

#include <string>

// Sections carry no prefix; every section name is addressed as
// KeySectionPrefix + the section's own name.
inline const std::string KeySectionPrefix = "";
// Key below HKEY_LOCAL_MACHINE with the machine-wide values.
inline const std::string KeyRegistryPath = "Software\\Vantor Elektronik GmbH\\";

// Section "Window"
inline const std::string KeyWindow = "Window";
inline const std::string KeyMainTop = "MainTop";
inline const std::string KeyMainLeft = "MainLeft";
inline const std::string KeyMainHeight = "MainHeight";
inline const std::string KeyMainWidth = "MainWidth";
inline const std::string KeyMainState = "MainState";
inline const std::string KeyVerwTop = "VerwTop";
inline const std::string KeyVerwLeft = "VerwLeft";
inline const std::string KeyVerwHeight = "VerwHeight";
inline const std::string KeyVerwWidth = "VerwWidth";
inline const std::string KeyVerwState = "VerwState";
inline const std::string KeyTreeWidth = "TreeWidth";
inline const std::string KeyPreviewPosTop = "PreviewPosTop";
inline const std::string KeyPreviewPosLeft = "PreviewPosLeft";
inline const std::string KeyShowPreview = "ShowPreview";

// Section "Options"
inline const std::string KeyOptions = "Options";
inline const std::string KeyAskOverwrite = "AskOverwrite";
inline const std::string KeyNoSysFile = "NoSysFile";
inline const std::string KeyAutoSave = "AutoSave";
inline const std::string KeyShowDlgAbfrName = "ShowDlgAbfrName";
inline const std::string KeyAutoSaveMinuten = "AutoSaveMinuten";
inline const std::string KeyToolAccess = "ToolAccess";
inline const std::string KeyColorGridCommmon = "ColorGridCommmon";
inline const std::string KeyColorGridTitle = "ColorGridTitle";
inline const std::string KeyColorGridCell = "ColorGridCell";
inline const std::string KeyColorGridCellReadOnly = "ColorGridCellReadOnly";
inline const std::string KeyGitternetzlinien = "Gitternetzlinien";
inline const std::string KeyGridAutoSize = "GridAutoSize";
inline const std::string KeyGridColDefSize = "GridColDefSize";
inline const std::string KeyEnableGlobalParameter = "EnableGlobalParameter";
inline const std::string KeyShowGlobalParameterTag = "ShowGlobalParameterTag";
inline const std::string KeyEnableReconstruction = "EnableReconstruction";
inline const std::string KeyFileCharSet = "FileCharSet";
inline const std::string KeyFileDeviceText = "FileDeviceText";
inline const std::string KeyNotClosed = "NotClosed";
inline const std::string KeyTableAutoCellActivate = "TableAutoCellActivate";
inline const std::string KeyTabelAutoCellActivateRowNumber = "TabelAutoCellActivateRowNumber";
inline const std::string KeyShowQuickHelp = "ShowQuickHelp";
inline const std::string KeyShowQuickHelpIndex = "ShowQuickHelpIndex";
inline const std::string KeyHighAccess = "HighAccess";
inline const std::string KeyDlgOptRegKarte = "DlgOptRegKarte";
inline const std::string KeyVersionAnzahlStellen = "VersionAnzahlStellen";

// Section "Tools" (keys followed by the entry number, from 0)
inline const std::string KeyTools = "Tools";
inline const std::string KeyToolName = "ToolName";
inline const std::string KeyToolParam = "ToolParam";
inline const std::string KeyToolFile = "ToolFile";

// Section "Initialisierung" (readers append "_" and the data-file extension)
inline const std::string KeyInitialisierung = "Initialisierung";
inline const std::string KeyInitFileCreate = "InitFileCreate";
inline const std::string KeyInitFileCreateUser = "InitFileCreateUser";
inline const std::string KeyModus = "Modus";

// Section "Debug"
inline const std::string KeyDebug = "Debug";
inline const std::string KeyPriority = "Priority";
inline const std::string KeyLogStart = "LogStart";
inline const std::string KeyLogFreigabe = "LogFreigabe";
inline const std::string KeyLogTime = "LogTime";

// Section "Sprache" (the language list)
inline const std::string KeySprache = "Sprache";
inline const std::string KeyCount = "Count";
inline const std::string KeySprache2 = "Sprache";
inline const std::string KeySprachExt = "SprachExt";

// Section "InfoEx" (the about box's module list)
inline const std::string KeyInfoEx = "InfoEx";
inline const std::string KeyCount2 = "Count";
inline const std::string KeyExtension = "Extension";

// Section "Reconstruction"
inline const std::string KeyReconstruction = "Reconstruction";
inline const std::string KeySaveRecoDataInFile = "SaveRecoDataInFile";
inline const std::string KeyMenueReadAndReconstructDeviceImage = "MenueReadAndReconstructDeviceImage";

// Section "Ets"
inline const std::string KeyEts = "Ets";
inline const std::string KeyEtsIniName = "EtsIniName";
inline const std::string KeyEts20Ini = "Ets20Ini";
inline const std::string KeyGrpAdrLevelSection = "GrpAdrLevelSection";
inline const std::string KeyGrpAdrLevelName = "GrpAdrLevelName";

// Section "DownloadRs232Options" of the RS232 library's settings file
inline const std::string KeyDownloadRs232Options = "DownloadRs232Options";
inline const std::string KeyDownloadRs232Enabled = "DownloadRs232Enabled";
inline const std::string KeyDownloadRs232ContinueMode = "DownloadRs232ContinueMode";
inline const std::string KeyDownloadRs232AskForDeviceConnection = "DownloadRs232AskForDeviceConnection";
inline const std::string KeyDownloadRs232Sound = "DownloadRs232Sound";
inline const std::string KeyDownloadRs232ComPort = "DownloadRs232ComPort";
inline const std::string KeyDownloadRs232Key = "DownloadRs232Key";
inline const std::string KeyDownloadRs232Baudrate = "DownloadRs232Baudrate";
inline const std::string KeyDownloadRs232OptA = "DownloadRs232OptA";
inline const std::string KeyDownloadRs232OptB = "DownloadRs232OptB";

// Machine-wide registry value below KeyRegistryPath
inline const std::string KeyPrintFileEnabled = "PrintFileEnabled";

// Per-device profile and its lookup-table files
inline const std::string KeyUserFirmware = "UserFirmware";
inline const std::string KeyCharacterSet = "CharacterSet";
inline const std::string KeyDeviceText = "DeviceText";
inline const std::string KeyLocaleId_2_CodePageId = "LocaleId_2_CodePageId";
inline const std::string KeyDefault = "Default";
inline const std::string KeyLCIDDeviceLanguage = "LCIDDeviceLanguage";
inline const std::string KeyDoDownloadAll = "DoDownloadAll";
inline const std::string KeyAktDatenUserDeviceParam = "AktDatenUserDeviceParam";
inline const std::string KeyAktDatenSzenenfunktion = "AktDatenSzenenfunktion";
inline const std::string KeyCompiler = "Compiler";
inline const std::string KeyBcuFirmwareVersion = "BcuFirmwareVersion";
inline const std::string KeyUserFirmwareVersion = "UserFirmwareVersion";
inline const std::string KeyDownload = "Download";
inline const std::string KeyMaxRepeat = "MaxRepeat";
inline const std::string KeyShowFwUpgradeMessage = "ShowFwUpgradeMessage";

// The source with every occurrence of `oldText` replaced by `newText`. Each
// search starts again at the beginning of the text ("aaaa", "aa" -> "a"
// gives "a"); when `newText` contains `oldText` the text is replaced in one
// pass from left to right instead, which ends. An empty source or an empty new text gives the empty
// text; an empty old text leaves the source unchanged.
std::string StringReplaceAll(std::string source, std::string oldText, std::string newText);
