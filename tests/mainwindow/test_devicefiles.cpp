// Device data files without windows: names, filters and init suffixes by
// device type, the target of SaveToFile, the time text of a save copy, the
// list of open devices, and the checks a file passes before a device sees it.
#include "mainwindow/DeviceFiles.h"

#include "tests/platform/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace devicefiles;

namespace {

const std::string kStream = "<Version>\r\nCreate=01.01.2026\r\nDeviceId=7\r\nDeviceName=X\r\n</Version>\r\n"
                            "<DB>\r\n1,System\r\n</DB>\r\n<CharSet>\r\nabc\r\n</CharSet>\r\n";

// Writes in binary mode so the CRLF line ends reach the file unchanged; the temporary stream is
// flushed and closed at the end of the statement, before any later read of the path.
void Write(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

// For types 5 and 17 the init suffix equals the data extension, while for the three-digit types
// 112 and 116 it drops the type's first digit, so "bu116" becomes "bu16".
TEST(DeviceFiles, NamesFiltersAndInitSuffixByType)
{
    struct Case {
        std::string type, data, templ, init;
    };
    const Case cases[] = {
        {"5", "bu5", "bd5", "bu5"},
        {"17", "bu17", "bd17", "bu17"},
        {"112", "bu112", "bd112", "bu12"},
        {"116", "bu116", "bd116", "bu16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(DataExtension(c.type), c.data);
        EXPECT_EQ(TemplateExtension(c.type), c.templ);
        EXPECT_EQ(InitSuffix(c.type), c.init);
        // A filter is a run of description|pattern pairs closed by an all-files pair; the import
        // filter offers the data pattern before the template pattern.
        EXPECT_EQ(DataFilter("Qelto", c.type), "Qelto (*." + c.data + ")|*." + c.data + "|Alle Dateien (*.*)|*.*");
        EXPECT_EQ(ImportFilter("Qelto", c.type), "Qelto (*." + c.data + ")|*." + c.data + "|Qelto (*." + c.templ +
                                                     ")|*." + c.templ + "|Alle Dateien (*.*)|*.*");
    }
}

// The second argument is the save-copy path: only an empty marker or exactly "0" is redirected to
// it, so "00" is compared as text, not as the number zero, and is returned unchanged like any real
// path.
TEST(DeviceFiles, SaveToFileTargetsTheSaveCopyForTheMarker)
{
    const struct {
        std::string given, target;
    } cases[] = {
        {"", "/a/AutoSave/p/7.bus"},
        {"0", "/a/AutoSave/p/7.bus"},
        {"00", "00"},
        {"/x/y.bu116", "/x/y.bu116"},
        {"7.bup", "7.bup"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SaveTarget(c.given, "/a/AutoSave/p/7.bus"), c.target) << c.given;
}

// The German month names cannot come from the C library here: the test forces the "C" locale and
// still expects them.
TEST(DeviceFiles, SaveCopyTimeReadsAsGermanWhateverTheLocale)
{
    const char* const months[] = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                                  "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
    // The query result is copied into a std::string at once because a later setlocale call may
    // overwrite the buffer it points to.
    const char* const saved = std::setlocale(LC_ALL, nullptr);
    const std::string before = saved ? saved : "C";
    std::setlocale(LC_ALL, "C");
    for (int m = 0; m < 12; ++m) {
        std::tm tm{};
        // tm_year counts from 1900, so 126 is 2026; month m gets day m+1 and hour m+8, e.g. m = 0
        // expects " 1. Januar 2026, 08:05" and m = 11 expects " 12. Dezember 2026, 19:05".
        tm.tm_year = 126;
        tm.tm_mon = m;
        tm.tm_mday = m + 1;
        tm.tm_hour = m + 8;
        tm.tm_min = 5;
        // Three chars hold two digits and the terminator; the hours 8 to 19 always fit.
        char hour[3];
        std::snprintf(hour, sizeof hour, "%02d", m + 8);
        // The expected text starts with a space, has the day without a leading zero and the hour
        // with one.
        EXPECT_EQ(SaveCopyTimeText(tm),
                  " " + std::to_string(m + 1) + ". " + months[m] + " 2026, " + hour + ":05");
    }
    // Restores the locale so later tests in the same process run under the one they started with.
    std::setlocale(LC_ALL, before.c_str());
}

TEST(DeviceFiles, ProjectKeysTellProjectsApart)
{
    // The key is stable for equal input and changes when either the host path or the id changes.
    EXPECT_EQ(ProjectKey("/p/a.host", 1), ProjectKey("/p/a.host", 1));
    EXPECT_NE(ProjectKey("/p/a.host", 1), ProjectKey("/p/b.host", 1));
    EXPECT_NE(ProjectKey("/p/a.host", 1), ProjectKey("/p/a.host", 2));
    // A separator is added only where the directory lacks one, and the result always ends in a
    // slash.
    EXPECT_EQ(ProjectSaveDir("/x/AutoSave/", "k"), "/x/AutoSave/k/");
    EXPECT_EQ(ProjectSaveDir("/x/AutoSave", "k"), "/x/AutoSave/k/");
    EXPECT_EQ(OpenListEntry("k", 12), "k/12");
}

TEST(DeviceFiles, OpenDeviceList)
{
    // Builds the full list p/1 to p/16: sixteen entries, the size at which a new entry pushes the
    // oldest one out.
    auto list16 = [] {
        std::vector<std::string> l;
        for (int i = 1; i <= 16; ++i)
            l.push_back("p/" + std::to_string(i));
        return l;
    };
    struct Case {
        const char* name;
        std::vector<std::string> list;
        bool open;
        std::string entry;
        bool listed;
        std::vector<std::string> after;
    };
    // Expected after opening p/17 on a full list: p/1 leaves the front and p/17 is appended at the
    // end.
    std::vector<std::string> trimmed = list16();
    trimmed.erase(trimmed.begin());
    trimmed.push_back("p/17");
    std::vector<std::string> without9 = list16();
    // Index 8 holds p/9, the entry the close case removes.
    without9.erase(without9.begin() + 8);
    // OpenListOpen returns whether the entry was already listed; a listed entry keeps its position
    // and nothing is trimmed, even on a full list.
    const Case cases[] = {
        {"append", {"p/1"}, true, "p/2", false, {"p/1", "p/2"}},
        {"listed stays where it is", {"p/1", "p/2"}, true, "p/1", true, {"p/1", "p/2"}},
        {"a 17th entry pushes the oldest out", list16(), true, "p/17", false, trimmed},
        {"a listed entry of 16 trims nothing", list16(), true, "p/1", true, list16()},
        {"another project's device 1 is another entry", {"q/1"}, true, "p/1", false, {"q/1", "p/1"}},
        {"close", list16(), false, "p/9", false, without9},
        {"close removes every copy", {"p/3", "p/4", "p/3"}, false, "p/3", false, {"p/4"}},
        {"close of an unlisted one", {"p/3"}, false, "q/3", false, {"p/3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> list = c.list;
        if (c.open)
            EXPECT_EQ(OpenListOpen(list, c.entry), c.listed);
        else
            OpenListClose(list, c.entry);
        EXPECT_EQ(list, c.after);
        // Every case, open or close, must leave the list within the bound, and an opened entry
        // must be in it.
        EXPECT_LE(list.size(), kOpenListMax);
        if (c.open) {
            EXPECT_NE(std::find(list.begin(), list.end(), c.entry), list.end()) << "the opened entry stays";
        }
    }
    // Empty pieces from doubled or trailing commas are dropped; joining an empty list gives an
    // empty string.
    EXPECT_EQ(SplitOpenList("a/1,,b/2,"), (std::vector<std::string>{"a/1", "b/2"}));
    EXPECT_EQ(JoinOpenList({"a/1", "b/2"}), "a/1,b/2");
    EXPECT_EQ(JoinOpenList({}), "");
}

// The save-copy folder a project left behind when its host folder moved is
// the one folder of its id whose noted host folder is gone (or is the same
// folder by another name); a folder still in use, one of another id, one
// without a note and two candidates at once are never taken.
TEST(DeviceFiles, TheSaveCopiesOfAProjectWhoseHostFolderMovedAreFound)
{
    struct Folder {
        std::string hostFolder;  // "" no note; "gone" a folder that is not there; "alias" ours by a link
        long id;
    };
    struct Case {
        const char* name;
        std::vector<Folder> folders;
        int found;  // the index of the folder taken, -1 none
    };
    const Case cases[] = {
        {"the folder of a host folder that is gone", {{"gone", 7}}, 0},
        {"the same host folder by another name", {{"alias", 7}}, 0},
        {"a host folder still there belongs to another project file", {{"other", 7}}, -1},
        {"another project id", {{"gone", 8}}, -1},
        {"a folder without a note", {{"", 7}}, -1},
        {"two candidates: neither", {{"gone", 7}, {"gone", 7}}, -1},
        {"one candidate beside one in use", {{"other", 7}, {"gone", 7}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Layout per case: AutoSave for the save folders, neu.host as our current host folder,
        // anders.host as an existing folder of another project, and alias.host as a symlink to
        // ours.
        const std::string autoSave = dir.File("AutoSave") + "/", ours = dir.File("neu.host");
        ASSERT_EQ(::mkdir(autoSave.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(ours.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(dir.File("anders.host").c_str(), 0755), 0);
        ASSERT_EQ(::symlink(ours.c_str(), dir.File("alias.host").c_str()), 0);
        std::vector<std::string> keys;
        for (std::size_t i = 0; i < c.folders.size(); ++i) {
            const Folder& f = c.folders[i];
            // Each "gone" folder gets its own missing weg<i>.host, so two candidates have
            // different keys; "other" and a folder without a note both map to the existing
            // anders.host.
            const std::string host = f.hostFolder == "gone"    ? dir.File("weg" + std::to_string(i) + ".host")
                                     : f.hostFolder == "alias" ? dir.File("alias.host")
                                                               : dir.File("anders.host");
            keys.push_back(ProjectKey(host, f.id));
            const std::string save = ProjectSaveDir(autoSave, keys.back());
            ASSERT_EQ(::mkdir(save.c_str(), 0755), 0);
            // Each save folder gets one save copy, 1.bus, holding the sample stream.
            Write(save + "1.bus", kStream);
            // A folder with an empty hostFolder gets no note, the case that must never be taken.
            if (!f.hostFolder.empty()) {
                ASSERT_TRUE(NoteHostFolder(save, host));
            }
        }
        const std::string key = ProjectKey(ours, 7);
        // The current key is passed in; the result is the old key of the one candidate, or an
        // empty string when there is none or more than one.
        EXPECT_EQ(MovedProjectKey(autoSave, ours, 7, key), c.found < 0 ? std::string() : keys[c.found]);
    }
}

TEST(DeviceFiles, TheEntriesOfAProjectGoWithItsNewKey)
{
    // Only entries whose part before the slash equals the old key are renamed: "7-aaaaaaaa0/2"
    // shares the prefix but not the key and stays; order is kept.
    std::vector<std::string> list = {"7-aaaaaaaa/1", "8-bbbbbbbb/1", "7-aaaaaaaa/3", "7-aaaaaaaa0/2"};
    OpenListRename(list, "7-aaaaaaaa", "7-cccccccc");
    EXPECT_EQ(list, (std::vector<std::string>{"7-cccccccc/1", "8-bbbbbbbb/1", "7-cccccccc/3", "7-aaaaaaaa0/2"}));
}

TEST(DeviceFiles, FilesAreCheckedBeforeTheyAreRead)
{
    TempDir dir;
    const std::string good = dir.File("good.bu116");
    Write(good, kStream);
    Write(dir.File("empty.bu116"), "");
    // Cut before "</DB>", so the DB section never closes.
    Write(dir.File("cut.bu116"), kStream.substr(0, kStream.find("</DB>")));
    Write(dir.File("text.bu116"), "Hallo Welt\r\n");
    // Has a Version section but no DB section.
    Write(dir.File("nodb.bu116"), "<Version>\r\nDeviceId=7\r\n</Version>\r\n");
    ASSERT_EQ(::mkdir(dir.File("folder.bu116").c_str(), 0755), 0);
    // A pipe is refused before it is opened: its opening would wait for a writer.
    ASSERT_EQ(::mkfifo(dir.File("pipe.bu116").c_str(), 0600), 0);
    Write(dir.File("locked.bu116"), kStream);
    ::chmod(dir.File("locked.bu116").c_str(), 0);
    {
        // A sparse file of 64 MiB and one byte: refused by its size, not read.
        std::ofstream big(dir.File("big.bu116"), std::ios::binary);
        // Seeking to kMaxFileSize and writing one byte gives a file of kMaxFileSize + 1 bytes
        // without writing the data before it, so the refusal rests on the size alone.
        big.seekp(kMaxFileSize);
        big.put('x');
    }
    struct Case {
        std::string file;
        std::string message;  // empty: read
    };
    const bool root = ::geteuid() == 0;
    const Case cases[] = {
        {"good.bu116", ""},
        {"missing.bu116", "Die Datei wurde nicht gefunden."},
        {"empty.bu116", "Die Datei ist leer."},
        {"cut.bu116", "Die Datei enthält keine vollständigen Gerätedaten."},
        {"text.bu116", "Die Datei enthält keine vollständigen Gerätedaten."},
        {"nodb.bu116", "Die Datei enthält keine vollständigen Gerätedaten."},
        {"folder.bu116", "An Stelle der Datei steht ein Ordner."},
        {"pipe.bu116", "Die Datei kann nicht gelesen werden."},
        {"locked.bu116", root ? "" : "Die Datei kann nicht gelesen werden."},
        {"big.bu116", "Die Datei ist größer als 64 MiB und wird nicht gelesen."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // bytes starts as "old" to prove ReadDataFile overwrites it either way: with the contents
        // on success, with an empty string on failure.
        std::string bytes = "old", message;
        const bool ok = ReadDataFile(dir.File(c.file), bytes, message);
        EXPECT_EQ(ok, c.message.empty());
        if (ok) {
            EXPECT_EQ(bytes, kStream);
            EXPECT_EQ(message, "");
        } else {
            // A failure message is the reason, a newline, then the full path of the file.
            EXPECT_EQ(message, c.message + "\n" + dir.File(c.file)) << "names the file";
            EXPECT_EQ(bytes, "");
        }
    }
}

TEST(DeviceFiles, VersionLinesAndDataComparison)
{
    // VersionValue reads Key=value lines of the Version section only; a missing key gives an empty
    // string.
    EXPECT_EQ(VersionValue(kStream, "DeviceId"), "7");
    EXPECT_EQ(VersionValue(kStream, "DeviceName"), "X");
    EXPECT_EQ(VersionValue(kStream, "Fehlt"), "");
    EXPECT_EQ(VersionValue("<DB>\r\nDeviceId=7\r\n</DB>\r\n", "DeviceId"), "") << "only the version section counts";
    std::string later = kStream;
    // Only the ten characters of the Create date change, so SameData must ignore that line while a
    // change in the DB or CharSet section, or an empty second stream, counts as different.
    later.replace(later.find("01.01.2026"), 10, "02.02.2027");
    EXPECT_TRUE(SameData(kStream, later)) << "the time of writing is no difference";
    std::string edited = kStream;
    edited.replace(edited.find("1,System"), 8, "1,Systen");
    EXPECT_FALSE(SameData(kStream, edited));
    std::string charset = kStream;
    charset.replace(charset.find("abc"), 3, "abd");
    EXPECT_FALSE(SameData(kStream, charset));
    EXPECT_FALSE(SameData(kStream, ""));
}
