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

// The user's data folder: $XDG_DATA_HOME/dovra when that variable holds an
// absolute path, otherwise ~/.local/share/dovra.
std::string UserDataDir();
// True when a file can be made in `dir`. Decided by making (and removing) one:
// the permission bits do not tell, since root writes past them while a
// read-only mount or an immutable folder refuses everyone.
bool CanWriteDir(const std::string& dir);
// The folder below which the program writes its settings, save copies, trace
// and debug files: the executable's folder when it can be written, otherwise
// (a system-wide install) the user's data folder, made when missing, with the
// same layout below it. The read-only resources stay beside the executable.
// Decided once per process.
std::string WritableDir();
// The writable folder for a program folder, decided now (WritableDir() is
// this for the executable's folder).
std::string WritableDirFor(const std::string& programDir);

// Path texts of the original platform use '\' as the separator; here it is '/'.
std::string ToNativePath(const std::string& path);
// Joins two path parts with exactly one separator.
std::string PathJoin(const std::string& a, const std::string& b);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Creates the folder and every missing parent; true when it exists afterwards.
// Otherwise `error`, when given, takes the system's reason (errno).
bool ForceDirectories(const std::string& path, int* error = nullptr);
// The path with its extension replaced ("a/b.exe", ".ini" -> "a/b.ini"; a
// path without extension gets it appended).
std::string ChangeFileExt(const std::string& path, const std::string& ext);
std::string ExtractFileName(const std::string& path);
std::string ExtractFileDir(const std::string& path);

}  // namespace win
