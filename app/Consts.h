// Folder names, file names, extensions and version-line formats shared by the
// whole program.
#pragma once

#include <string>

inline const std::string DirPreviewImages = "PreviewImages";
inline const std::string DirAboutImage = "AboutImage";
inline const std::string DirAutoSave = "AutoSave";
// In each project's folder below AutoSave: the host folder the project's
// save copies belong to (they are found again when it moves).
inline const std::string FileHostFolderNote = "Host-Ordner.txt";
inline const std::string DirHelp = "Help";
inline const std::string DirFirmware = "Firmware";
inline const std::string DirCharacterSet = "CharacterSet";
inline const std::string DirDeviceLanguage = "DeviceLanguage";
inline const std::string DirCompilerFile = "CompilerFile";
inline const std::string DirBlobFile = "BlobFile";
inline const std::string DirGlobalParameter = "GlobalParameter";
inline const std::string FileSmallDisplay = "SmallDisplay";
inline const std::string FileDownloadRs232Dll = "x006_DovraDownloadRs232.dll";
inline const std::string FileDownloadRs232Ini = "x006_DownloadRs232.ini";
inline const std::string ProductCode = "Dovra";
inline const std::string ProductName = "Qelto-Display";
inline const std::string ExtDeviceBackup = "bup";
inline const std::string ExtPrefixDeviceData = "bu";
inline const std::string ProductFamily = "Qelto";
inline const std::string ExtPrefixDeviceData2 = "bd";
inline const std::string ExtAutoSave = "bus";
inline const std::string ExtFirmware = "dat";
inline const std::string ExtDeviceText = "dlg";
inline const std::string ExtIni = "ini";
inline const std::string ExtBitmap = "bmp";
inline const std::string ExtBlobFile = "blob";
inline const std::string ExtPdf = "pdf";
inline const std::string ExtVpe = "vpe";
inline const std::string ExtTxt = "txt";
inline const std::string ExtRtf = "rtf";
inline const std::string ExtGlobalParamBackup = "gps";
inline const std::string FmtIdUserFirm = "%s [%d]";
inline const std::string FmtVersion = "v%X.%X";
inline const std::string DefaultCharSetFile = "Cs01252.mzs";
inline const std::string FmtSxHeaderCharSet = "SX Version:%2d.%2d Typ:%s Device:%s CPID:%5d CBU:%1d";
inline const std::string DefaultDeviceTextFile = "Dl0407.dlg";
inline const std::string ProfileKeyDeviceText = "MARVO/DeviceText";
inline const std::string FmtSxHeaderDeviceText = "SX Version:%2d.%2d Typ:%s Device:%s LCID:0x%04X CPID:%5d";
inline const std::string FmtSxHeaderBlob = "SX Version:%2d.%2d Typ:%s";
// The line of the version block that holds the time the data were written.
inline const std::string KeyTimeOfWriting = "Create";
