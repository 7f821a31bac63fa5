// Folders and path texts of the port.
#pragma once

#include <string>

namespace win {

// The folder of the running executable (no trailing separator).
std::string ExeDir();
// The full path of the running executable.
std::string ExePath();
// The common documents folder: $DOVRA_COMMON_DOCUMENTS when set (taken as
// it is), otherwise the user's documents folder, made when missing. Empty
// when neither is known.
std::string CommonDocumentsDir();
// The folder of the per-user configuration stores: $DOVRA_CONFIG_DIR when
// set, otherwise the desktop's configuration folder followed by "dovra".
std::string UserConfigDir();

// Path texts of the original platform use '\' as the separator; here it is '/'.
std::string ToNativePath(const std::string& path);
// Joins two path parts with exactly one separator.
std::string PathJoin(const std::string& a, const std::string& b);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Creates the folder and every missing parent; true when it exists afterwards.
bool ForceDirectories(const std::string& path);
// The path with its extension replaced ("a/b.exe", ".ini" -> "a/b.ini"; a
// path without extension gets it appended).
std::string ChangeFileExt(const std::string& path, const std::string& ext);
std::string ExtractFileName(const std::string& path);
std::string ExtractFileDir(const std::string& path);

}  // namespace win
