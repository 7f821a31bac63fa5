// Where the program writes: the program folder when it can be written, else
// the user's data folder.
#include "platform/win/FileIo.h"
#include "platform/win/Paths.h"
#include "tests/platform/Processes.h"
#include "tests/platform/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {

// Sets an environment variable for one scope and puts the old value back.
class EnvVar {
public:
    EnvVar(const char* name, const std::optional<std::string>& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~EnvVar()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace

TEST(Paths, TheUsersDataFolderFollowsXdgDataHomeWhenItIsAbsolute)
{
    TempDir home;
    const EnvVar h("HOME", home.Path());
    const struct {
        std::optional<std::string> xdg;
        std::string expected;
    } cases[] = {
        {"/srv/daten", "/srv/daten/dovra"},
        {std::nullopt, home.Path() + "/.local/share/dovra"},
        {"", home.Path() + "/.local/share/dovra"},
        {"relativ/daten", home.Path() + "/.local/share/dovra"},  // a relative path is ignored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdg.value_or("(unset)"));
        const EnvVar x("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(win::UserDataDir(), c.expected);
    }
}

TEST(Paths, AProgramFolderThatCannotBeWrittenGivesTheUsersDataFolder)
{
    TempDir dir;
    const EnvVar x("XDG_DATA_HOME", dir.File("xdg"));
    EXPECT_TRUE(win::CanWriteDir(dir.Path()));
    EXPECT_EQ(win::WritableDirFor(dir.Path()), dir.Path());
    // The test write leaves nothing behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));

    std::ofstream(dir.File("datei")) << "x";
    for (const std::string& unwritable : {dir.File("fehlt"), dir.File("datei")}) {
        SCOPED_TRACE(unwritable);
        EXPECT_FALSE(win::CanWriteDir(unwritable));
        EXPECT_EQ(win::WritableDirFor(unwritable), dir.File("xdg") + "/dovra");
        EXPECT_TRUE(win::DirectoryExists(dir.File("xdg") + "/dovra")) << "made when missing";
    }
}

TEST(FileIo, FilesWrittenForALaterSyncAreWholeAndTheSyncNamesThoseNotOnDisk)
{
    TempDir dir;
    const std::string a = dir.File("a.gps"), b = dir.File("b.gps");
    ASSERT_TRUE(win::WriteWholeFileAtomic(a, std::string(20000, 'a'), win::Sync::Later));
    ASSERT_TRUE(win::WriteWholeFileAtomic(b, "", win::Sync::Later));
    std::string bytes;
    ASSERT_TRUE(win::ReadWholeFile(a, bytes));
    EXPECT_EQ(bytes, std::string(20000, 'a'));
    // A file that is not there, also in a folder that is not there, is not on disk.
    const std::vector<bool> synced =
        win::SyncFiles({a, dir.File("fehlt.gps"), b, dir.File("kein/ordner.gps")});
    EXPECT_EQ(synced, (std::vector<bool>{true, false, true, false}));
    // More files than helpers flushing them: every one is answered.
    std::vector<std::string> viele;
    for (int i = 0; i < 40; ++i) {
        viele.push_back(dir.File("v" + std::to_string(i)));
        ASSERT_TRUE(win::WriteWholeFileAtomic(viele.back(), std::to_string(i), win::Sync::Later));
    }
    EXPECT_EQ(win::SyncFiles(viele), std::vector<bool>(40, true));
    EXPECT_TRUE(win::SyncFiles({}).empty());
}

// A name the user or the environment gives may stand for a pipe, whose
// opening waits for a writer, or a device that never ends (/dev/zero): only
// a regular file is read, and a bounded read stops at its bound; every
// refusal has its reason and leaves nothing read.
TEST(FileIo, OnlyRegularFilesAreReadAndABoundedReadRefusesALargerFile)
{
    TempDir dir;
    const std::string pipe = dir.File("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string large = dir.File("gross.txt");
    ASSERT_TRUE(win::WriteWholeFileAtomic(large, std::string(1000, 'g')));
    constexpr std::uint64_t kNone = win::kNoSizeLimit;
    const struct {
        std::string path;
        std::uint64_t limit;
        int error;  // 0: read whole
        std::size_t size;
    } cases[] = {
        {pipe, kNone, win::kNotRegularFile, 0},
        {"/dev/zero", kNone, win::kNotRegularFile, 0},
        {"/dev/null", kNone, win::kNotRegularFile, 0},
        {dir.Path(), kNone, EISDIR, 0},
        {dir.File("fehlt.txt"), kNone, ENOENT, 0},
        {large + "/x", kNone, ENOTDIR, 0},
        {large, 999, EFBIG, 0},
        {large, 1000, 0, 1000},
        {large, kNone, 0, 1000},
        // A file of /proc tells no size and is read to its end all the same.
        {"/proc/self/status", kNone, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " limit " + std::to_string(c.limit));
        std::string bytes = "alt";
        int error = 12345;
        EXPECT_EQ(win::ReadWholeFile(c.path, bytes, &error, c.limit), c.error == 0);
        if (c.error != 0) {
            EXPECT_EQ(error, c.error);
            EXPECT_TRUE(bytes.empty());
        } else if (c.size > 0) {
            EXPECT_EQ(bytes, std::string(c.size, 'g'));
        } else {
            EXPECT_NE(bytes.find("Name:"), std::string::npos);
        }
    }
}

// A log named as a pipe that nobody reads would hold the program at its
// first line; with a reader it is written as a file is.
TEST(FileIo, ALogIsAppendedToAndAPipeWithoutReaderIsNotWaitedFor)
{
    TempDir dir;
    const std::string file = dir.File("log.txt");
    for (const char* line : {"eins\n", "zwei\n"}) {
        std::FILE* f = win::OpenLogForAppend(file);
        ASSERT_NE(f, nullptr);
        std::fputs(line, f);
        std::fclose(f);
    }
    std::string bytes;
    ASSERT_TRUE(win::ReadWholeFile(file, bytes));
    EXPECT_EQ(bytes, "eins\nzwei\n");

    const std::string pipe = dir.File("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    errno = 0;
    EXPECT_EQ(win::OpenLogForAppend(pipe), nullptr);
    EXPECT_EQ(errno, ENXIO);
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::FILE* f = win::OpenLogForAppend(pipe);
    ASSERT_NE(f, nullptr);
    std::fputs("drei\n", f);
    std::fclose(f);
    char buf[16] = {};
    EXPECT_EQ(::read(reader, buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "drei\n");
    ::close(reader);
}

TEST(FileIo, OnlyTheTemporaryFilesOfWritersThatAreGoneAreRemoved)
{
    TempDir dir;
    ASSERT_TRUE(std::filesystem::create_directories(dir.File("AutoSave/1-0000abcd")));
    const std::string gone = std::to_string(EndedPid()), alive = std::to_string(::getpid());
    const std::time_t hourAgo = std::time(nullptr) - 3601;
    const struct {
        const char* what;
        std::string name;
        std::time_t mtime;  // 0: now
        bool removed;
    } cases[] = {
        {"settings file of a killed writer", "dovra.ini.tmp" + gone + "-aB3dE9", 0, true},
        {"save copy of a killed writer, in a project folder", "AutoSave/1-0000abcd/1.bus.tmp" + gone + "-Zz0099", 0,
         true},
        {"export copy of a killed writer", "AutoSave/1-0000abcd/1.bup.tmp" + gone + "-000000", 0, true},
        {"save copy of a writer still running", "AutoSave/1-0000abcd/2.bus.tmp" + alive + "-Qw12Er", hourAgo, false},
        {"older form, untouched for an hour", "dovra.ini.tmpAbC123", hourAgo, true},
        {"older form, written just now", "AutoSave/1-0000abcd/3.bus.tmpXyZ789", 0, false},
        {"the settings file itself", "dovra.ini", hourAgo, false},
        {"a save copy", "AutoSave/1-0000abcd/1.bus", hourAgo, false},
        {"another name with .tmp", "notes.tmp", hourAgo, false},
        {"not six characters after the id", "a.bus.tmp" + gone + "-abc", hourAgo, false},
        {"not a process id", "a.bus.tmpx" + gone + "-aB3dE9", hourAgo, false},
        // Names of the temporary shapes that no write of ours makes stay,
        // however old and whoever wrote them.
        {"a user's file of the older shape", "Plan.tmp202612", hourAgo, false},
        {"a user's file of the older shape, letters", "Bericht.tmpbackup", hourAgo, false},
        {"a user's file of the process-id shape", "x.tmp123-abcdef", hourAgo, false},
        {"another writer's file, its writer gone", "Notizen.txt.tmp" + gone + "-aB3dE9", hourAgo, false},
        {"a name of ours in another folder", "1.bus.tmp" + gone + "-Zz0099", hourAgo, false},
        {"a name like ours, one letter more", "dovra.ini2.tmp" + gone + "-aB3dE9", hourAgo, false},
        // A name given as it is, its dots and pluses no patterns.
        {"a name of ours with signs of patterns", "Kopie+1.ini.tmp" + gone + "-aB3dE9", 0, true},
        {"what those signs would match as a pattern", "Kopieee1xini.tmp" + gone + "-aB3dE9", 0, false},
    };
    for (const auto& c : cases) {
        std::ofstream(dir.File(c.name)) << "x";
        if (c.mtime != 0) {
            const timespec times[2] = {{c.mtime, 0}, {c.mtime, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, dir.File(c.name).c_str(), times, 0), 0) << c.what;
        }
    }
    // The files of a write are named as the removal expects them.
    const std::string leftover = win::TempTemplate(dir.File("eigene.ini"));
    EXPECT_EQ(leftover.rfind(dir.File("eigene.ini.tmp" + alive + "-"), 0), 0u) << leftover;
    // The files this caller writes: the settings file, and the save and
    // export copies in the project folders.
    const std::string ours = "dovra\\.ini|AutoSave/[^/]+/[0-9]+\\.(bus|bup)|" + win::NamePattern("Kopie+1.ini");
    // One level of folders too few: the project folders stay untouched.
    EXPECT_EQ(win::RemoveStaleTempFiles(dir.Path(), ours, 1), 3);
    EXPECT_EQ(win::RemoveStaleTempFiles(dir.Path(), ours, 2), 2);
    for (const auto& c : cases)
        EXPECT_EQ(std::filesystem::exists(dir.File(c.name)), !c.removed) << c.what;
}
