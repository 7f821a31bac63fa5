/*
 * Finds the folders the program runs from and writes to, and works on path texts with '/' as the
 * separator. The executable's path comes from the /proc link or from the application object. The
 * folders for documents, configuration and data come first from environment variables and then
 * from the desktop's standard locations. WritableDir probes the executable's folder by creating a
 * file in it, falls back to the user's data folder and keeps that choice for the process. The
 * string helpers accept both '/' and '\' when splitting and joining.
 */
#include "platform/win/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace win {
namespace fs = std::filesystem;

std::string ExePath()
{
    std::error_code ec;
    // The error_code overload reports a missing /proc link through ec instead of throwing.
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    if (!ec)
        return p.string();
    // This fallback needs a QCoreApplication that has already been constructed; without one, and
    // without /proc, the path is empty.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath().toStdString();
    return {};
}

std::string ExeDir()
{
    // An empty ExePath gives an empty folder.
    return fs::path(ExePath()).parent_path().string();
}

std::string CommonDocumentsDir()
{
    // Unlike the other variables, a variable that is set but empty is returned as it stands.
    if (const char* env = std::getenv("DOVRA_COMMON_DOCUMENTS"))
        return env;
    // The user's documents folder; a desktop has it, a fresh account may not
    // yet: it is made then, as the desktop would.
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!docs.isEmpty())
        QDir().mkpath(docs);
    return docs.toStdString();
}

std::string UserConfigDir()
{
    // An empty variable counts as unset here.
    if (const char* env = std::getenv("DOVRA_CONFIG_DIR"); env && *env)
        return env;
    QString cfg = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Without a desktop configuration location, ~/.config is used.
    if (cfg.isEmpty())
        cfg = QDir::homePath() + "/.config";
    return (cfg + "/dovra").toStdString();
}

std::string UserDataDir()
{
    // Only an absolute path counts; a relative one is ignored, as the desktop
    // rules say.
    if (const char* env = std::getenv("XDG_DATA_HOME"); env && *env == '/')
        return PathJoin(env, "dovra");
    return (QDir::homePath() + "/.local/share/dovra").toStdString();
}

bool CanWriteDir(const std::string& dir)
{
    if (dir.empty() || !DirectoryExists(dir))
        return false;
    // The pid in the name keeps two processes that probe the same folder from colliding, and
    // O_EXCL makes the open fail rather than reuse a file already there.
    const std::string probe = PathJoin(dir, ".dovra-schreibtest-" + std::to_string(::getpid()));
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

std::string WritableDirFor(const std::string& programDir)
{
    if (CanWriteDir(programDir))
        return programDir;
    const std::string user = UserDataDir();
    // The result is not checked: the folder is returned whether or not it could be made.
    ForceDirectories(user);  // a failure shows where the first file is written
    return user;
}

std::string WritableDir()
{
    // Computed on the first call only, so later changes to permissions or to the environment do
    // not change the answer.
    static const std::string dir = WritableDirFor(ExeDir());
    return dir;
}

std::string ToNativePath(const std::string& path)
{
    std::string p = path;
    // Only backslashes are rewritten; every other character stays as it is.
    for (char& c : p)
        if (c == '\\')
            c = '/';
    return p;
}

std::string PathJoin(const std::string& a, const std::string& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    const bool aSep = a.back() == '/' || a.back() == '\\';
    const bool bSep = b.front() == '/' || b.front() == '\\';
    // Examples: "a/" and "/b" give "a/b"; "a/" and "b" give "a/b"; "a" and "b" give "a/b".
    if (aSep && bSep)
        return a + b.substr(1);
    if (aSep || bSep)
        return a + b;
    return a + "/" + b;
}

bool FileExists(const std::string& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool DirectoryExists(const std::string& path)
{
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool ForceDirectories(const std::string& path, int* error)
{
    if (path.empty()) {
        if (error)
            *error = ENOENT;
        return false;
    }
    std::error_code ec;
    // Success is judged by whether the folder exists afterwards, not by ec, so a folder that
    // already exists counts as made.
    fs::create_directories(ToNativePath(path), ec);
    if (DirectoryExists(ToNativePath(path)))
        return true;
    if (error)
        *error = ec ? ec.value() : ENOTDIR;
    return false;
}

std::string ChangeFileExt(const std::string& path, const std::string& ext)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    // A dot before the last separator belongs to a folder name: "a.d/b" with ".ini" gives
    // "a.d/b.ini".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + ext;
    return path.substr(0, dot) + ext;
}

std::string ExtractFileName(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    // Both separators count: "a\b/c" gives "c". A path ending in a separator gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFileDir(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    // "a\b/c" gives "a\b". A path without a separator has an empty folder.
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace win
