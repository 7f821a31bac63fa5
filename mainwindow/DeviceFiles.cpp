/*
 * Supplies the file-handling helpers of the device windows: extensions and file-dialog filters for
 * device data files, per-project autosave keys and folders, a note file that ties an autosave
 * folder to its project's host folder, a bounded comma-separated list of open entries, and
 * reading, validating and comparing data files. ProjectKey names the folder that ProjectSaveDir
 * builds. NoteHostFolder writes the note into that folder, and MovedProjectKey reads the notes
 * back to find the key a project had before its host folder changed. ReadDataFile accepts a file
 * only when IsDataStream finds whole Version and DB sections. VersionValue and SameData then read
 * those files' sections.
 */
#include "mainwindow/DeviceFiles.h"

#include "app/Consts.h"
#include "app/TextCatalogue.h"
#include "devicedata/TaggedStream.h"
#include "platform/win/FileIo.h"
#include "platform/win/Locale.h"
#include "platform/win/Paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace devicefiles {

namespace {

std::string Txt(int id) { return LoadCatalogueText(id); }

}  // namespace

std::string DataExtension(const std::string& typeText) { return ExtPrefixDeviceData + typeText; }

std::string TemplateExtension(const std::string& typeText) { return ExtPrefixDeviceData2 + typeText; }

std::string InitSuffix(const std::string& typeText)
{
    // Only the last two characters of the type text are kept, e.g. "ABC" gives the prefix plus
    // "BC"; a text of zero or one character is used whole.
    return ExtPrefixDeviceData + (typeText.size() >= 2 ? typeText.substr(typeText.size() - 2) : typeText);
}

std::string DataFilter(const std::string& deviceName, const std::string& typeText)
{
    const std::string ext = DataExtension(typeText);
    // Dialog filters are "label|pattern" pairs joined by '|', with the catalogue text appended
    // after the device's pair.
    return deviceName + " (*." + ext + ")|*." + ext + "|" + Txt(11071);
}

std::string ImportFilter(const std::string& deviceName, const std::string& typeText)
{
    const std::string bu = DataExtension(typeText), bd = TemplateExtension(typeText);
    return deviceName + " (*." + bu + ")|*." + bu + "|" + deviceName + " (*." + bd + ")|*." + bd + "|" + Txt(11071);
}

std::string SaveTarget(const std::string& fileName, const std::string& saveCopy)
{
    // An empty file name or "0" counts as no file, so the save copy's path is used instead.
    return fileName.empty() || fileName == "0" ? saveCopy : fileName;
}

std::string SaveCopyTimeText(const std::tm& tm) { return " " + win::LongDateTimeText(tm); }

std::string SaveCopyTime(const std::string& file)
{
    const std::string text = win::FileTimeText(file);
    // When no time text is available, the empty text is returned without the leading space.
    return text.empty() ? text : " " + text;
}

std::string ProjectKey(const std::string& hostFolder, long projectId)
{
    // FNV-1a of the host folder: the same project gets the same key in every
    // run, two project files with their own host folders never share one.
    std::uint32_t h = 2166136261u;
    for (unsigned char c : hostFolder) {
        h ^= c;
        h *= 16777619u;
    }
    char buf[32];
    // %08x pads the hash to eight lowercase hex digits, e.g. id 42 and hash 0x1a2b3c gives
    // "42-001a2b3c"; MovedProjectKey relies on exactly this shape.
    std::snprintf(buf, sizeof buf, "%ld-%08x", projectId, h);
    return buf;
}

std::string ProjectSaveDir(const std::string& autoSaveDir, const std::string& projectKey)
{
    std::string dir = autoSaveDir;
    // The slash is added only when missing, so "/auto" and "/auto/" give the same folder; an empty
    // autoSaveDir yields the relative "key/".
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir + projectKey + "/";
}

namespace {

std::string NoteOf(const std::string& projectSaveDir)
{
    std::string dir = projectSaveDir;
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir + FileHostFolderNote;
}

// Whether two paths name one folder that is there.
bool SameFolder(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    // Comparing device and inode matches two spellings of one folder, e.g. through a link; a
    // missing path or a non-folder gives false.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && S_ISDIR(sa.st_mode) &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

bool NoteHostFolder(const std::string& projectSaveDir, const std::string& hostFolder)
{
    std::string noted;
    const std::string note = NoteOf(projectSaveDir);
    // The note is rewritten only when it does not already hold this folder; the result says
    // whether the note now holds it.
    if (win::ReadWholeFile(note, noted) && noted == hostFolder + "\n")
        return true;
    return win::WriteWholeFileAtomic(note, hostFolder + "\n");
}

std::string MovedProjectKey(const std::string& autoSaveDir, const std::string& hostFolder, long projectId,
                            const std::string& projectKey)
{
    // Returns another key of the same project id whose note names a folder that no longer exists
    // or is this host folder; empty when the directory can't be opened or when zero or several
    // keys match.
    const std::string prefix = std::to_string(projectId) + "-";
    std::string found;
    DIR* dir = ::opendir(autoSaveDir.c_str());
    if (!dir)
        return {};
    int count = 0;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        // <id>-<eight hex digits>, as ProjectKey makes them.
        if (name == projectKey || name.size() != prefix.size() + 8 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.find_first_not_of("0123456789abcdef", prefix.size()) != std::string::npos)
            continue;
        // Only a regular file of a path's length is read as the note.
        std::string noted;
        if (!win::ReadWholeFile(NoteOf(ProjectSaveDir(autoSaveDir, name)), noted, nullptr, 65536) ||
            noted.size() < 2 || noted.back() != '\n')
            continue;
        // The newline NoteHostFolder appends is removed before the folder is checked.
        noted.pop_back();
        if (!win::DirectoryExists(noted) || SameFolder(noted, hostFolder)) {
            found = name;
            ++count;
        }
    }
    ::closedir(dir);
    return count == 1 ? found : std::string();
}

std::vector<std::string> SplitOpenList(const std::string& commaText)
{
    std::vector<std::string> list;
    std::stringstream ss(commaText);
    // Empty items are dropped, e.g. "a,,b," gives {"a", "b"}.
    for (std::string item; std::getline(ss, item, ',');)
        if (!item.empty())
            list.push_back(item);
    return list;
}

std::string JoinOpenList(const std::vector<std::string>& list)
{
    std::string out;
    for (const auto& item : list)
        out += (out.empty() ? "" : ",") + item;
    return out;
}

std::string OpenListEntry(const std::string& projectKey, long deviceId)
{
    return projectKey + "/" + std::to_string(deviceId);
}

bool OpenListOpen(std::vector<std::string>& list, const std::string& entry)
{
    // An entry already present leaves the list unchanged and returns true; otherwise the oldest
    // entries at the front are removed until fewer than kOpenListMax remain, then the entry is
    // appended.
    if (std::find(list.begin(), list.end(), entry) != list.end())
        return true;
    while (list.size() >= kOpenListMax)
        list.erase(list.begin());
    list.push_back(entry);
    return false;
}

void OpenListClose(std::vector<std::string>& list, const std::string& entry)
{
    // Removes every copy of the entry.
    list.erase(std::remove(list.begin(), list.end(), entry), list.end());
}

void OpenListRename(std::vector<std::string>& list, const std::string& oldKey, const std::string& newKey)
{
    // The key must be followed by '/', so "7-00000001/12" becomes newKey + "/12", while an entry
    // that merely starts with the same characters is left alone.
    for (auto& entry : list)
        if (entry.size() > oldKey.size() && entry.compare(0, oldKey.size() + 1, oldKey + "/") == 0)
            entry = newKey + entry.substr(oldKey.size());
}

bool IsDataStream(const std::string& bytes)
{
    return datastream::StateOf(bytes, "Version") == datastream::SectionState::Whole &&
           datastream::StateOf(bytes, "DB") == datastream::SectionState::Whole;
}

bool ReadDataFile(const std::string& path, std::string& bytes, std::string& message)
{
    bytes.clear();
    // Each failure clears bytes and sets message to the catalogue text, a newline and the path.
    auto fail = [&](int id) {
        message = Txt(id) + "\n" + path;
        bytes.clear();
        return false;
    };
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return fail(errno == ENOENT || errno == ENOTDIR ? 31847 : 31842);
    if (S_ISDIR(st.st_mode))
        return fail(31843);
    if (!S_ISREG(st.st_mode))
        return fail(31842);
    if (st.st_size > kMaxFileSize)
        return fail(31841);
    if (st.st_size == 0)
        return fail(31840);
    // The size is checked again on the open file: a file that grows meanwhile
    // is not read past the limit.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(31842);
    bool ok = true;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        if (n == 0)
            break;
        // The running size is widened to 64 bits before n is added, so the limit check cannot
        // overflow.
        if (static_cast<std::int64_t>(bytes.size()) + n > kMaxFileSize) {
            ::close(fd);
            return fail(31841);
        }
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!ok)
        return fail(31842);
    // A file emptied between stat and read is rejected here like an empty one.
    if (bytes.empty())
        return fail(31840);
    if (!IsDataStream(bytes))
        return fail(31844);
    message.clear();
    return true;
}

std::string VersionValue(const std::string& bytes, const std::string& key)
{
    // The first "key=" line of a complete Version section gives the value, with a trailing CR
    // removed for CRLF files; a missing section or key yields "", which looks the same as an empty
    // value.
    const datastream::SectionSpan span =
        datastream::ScanSection(bytes, datastream::OpenTag("Version"), datastream::CloseTag("Version"));
    if (!span.complete)
        return {};
    std::istringstream in(bytes.substr(span.start, span.ContentSize()));
    const std::string prefix = key + "=";
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind(prefix, 0) == 0)
            return line.substr(prefix.size());
    }
    return {};
}

bool SameData(const std::string& a, const std::string& b)
{
    // The Version section is not compared, so files that differ only there count as the same data.
    for (const char* name : {"DB", "CompData", "CharSet", "DeviceText", "GlobalParam"}) {
        const auto sa = datastream::ScanSection(a, datastream::OpenTag(name), datastream::CloseTag(name));
        const auto sb = datastream::ScanSection(b, datastream::OpenTag(name), datastream::CloseTag(name));
        if (sa.opened != sb.opened || sa.complete != sb.complete)
            return false;
        if (std::string_view(a).substr(sa.start, sa.ContentSize()) !=
            std::string_view(b).substr(sb.start, sb.ContentSize()))
            return false;
    }
    return true;
}

}  // namespace devicefiles
