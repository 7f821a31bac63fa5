// Where the program writes: the program folder when it can be written, else
// the user's data folder.
#include "platform/win/FileIo.h"
#include "platform/win/Paths.h"
#include "tests/platform/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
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
