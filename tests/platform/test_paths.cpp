// Where the program writes: the program folder when it can be written, else
// the user's data folder.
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
