// Device data files, save copies and the list of open devices, without
// windows: the names, extensions and filters of the file dialogs, the
// settings suffix of the initial data, the checks a file passes before its
// bytes reach a device, the time text of a save copy and the rules of the
// list [Options] "NotClosed".
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace devicefiles {

// "bu" + the whole type text (bu5, bu17, bu112): exported device data.
std::string DataExtension(const std::string& typeText);
// "bd" + the whole type text: device data offered by the import as well.
std::string TemplateExtension(const std::string& typeText);
// "bu" + the last two characters of the type text (bu5, bu17, bu12): the
// suffix of the [Initialisierung] keys, read and written alike.
std::string InitSuffix(const std::string& typeText);
// The filter of the export and of the choice of an initial-data file:
// "<name> (*.buN)|*.buN|" + "Alle Dateien (*.*)|*.*".
std::string DataFilter(const std::string& deviceName, const std::string& typeText);
// The filter of the import: the "bu" and the "bd" files, then all files.
std::string ImportFilter(const std::string& deviceName, const std::string& typeText);

// The target of SaveToFile: the device's save copy for an empty name or
// "0", else the given name.
std::string SaveTarget(const std::string& fileName, const std::string& saveCopy);

// The time of a save copy after a blank, as German reads it: " 15. Dezember
// 2026, 12:29", whatever the locale.
std::string SaveCopyTimeText(const std::tm& time);
// The same for the file's modification time (local time); empty when the
// file cannot be examined.
std::string SaveCopyTime(const std::string& file);

// The key of a project: save copies and open-device entries of two
// projects never meet. Made of the host folder and the project's id.
std::string ProjectKey(const std::string& hostFolder, long projectId);
// The folder of a project's save copies below the save-copy folder (which
// ends in a separator); ends in a separator.
std::string ProjectSaveDir(const std::string& autoSaveDir, const std::string& projectKey);

// A project's save-copy folder notes the host folder it belongs to (the
// file FileHostFolderNote, the folder's path), so that it is found again when
// the host folder moves and the key changes with it.
// Notes the host folder in the project's save-copy folder; written only when
// it differs. False when it could not be written.
bool NoteHostFolder(const std::string& projectSaveDir, const std::string& hostFolder);
// The key of the save-copy folder that a project whose host folder moved
// left behind: the one folder of the project id whose noted host folder is
// gone, or is the same folder by another name. Empty when there is none or
// more than one (two projects of one id whose folders both moved: neither
// is taken), and for a folder without a note (kept by an older version).
std::string MovedProjectKey(const std::string& autoSaveDir, const std::string& hostFolder, long projectId,
                            const std::string& projectKey);

// The list of devices opened and not closed properly, [Options] "NotClosed":
// entries "<project key>/<device id>", oldest first, at most 16.
constexpr std::size_t kOpenListMax = 16;
std::vector<std::string> SplitOpenList(const std::string& commaText);
std::string JoinOpenList(const std::vector<std::string>& list);
std::string OpenListEntry(const std::string& projectKey, long deviceId);
// A device is opened: answers whether its entry was listed (the program
// was not closed properly); an entry not listed is appended, the oldest
// ones making room first. The entry being opened is never removed.
bool OpenListOpen(std::vector<std::string>& list, const std::string& entry);
// The device was closed properly, discarded or deleted: its entry goes.
void OpenListClose(std::vector<std::string>& list, const std::string& entry);
// The entries of a project whose key changed (its save-copy folder was
// taken over under the new key) go with it, in their places.
void OpenListRename(std::vector<std::string>& list, const std::string& oldKey, const std::string& newKey);

// Files larger than this are refused before they are read.
constexpr std::int64_t kMaxFileSize = 64LL * 1024 * 1024;

// Reads a device data file or save copy whole. False with a German message
// naming the file when it is missing, a folder, unreadable, larger than
// kMaxFileSize, empty, or holds no complete data stream (the sections
// "Version" and "DB").
bool ReadDataFile(const std::string& path, std::string& bytes, std::string& message);
// Whether the bytes hold the complete sections "Version" and "DB".
bool IsDataStream(const std::string& bytes);
// The value of a line "<key>=" of the "Version" section; empty without one.
std::string VersionValue(const std::string& bytes, const std::string& key);
// Whether two data streams hold the same data: the sections but "Version"
// (which carries the time it was written) and "ExpandedTreeNodes" (the
// state of the windows) compared byte for byte.
bool SameData(const std::string& a, const std::string& b);

}  // namespace devicefiles
