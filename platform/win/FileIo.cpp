#include "platform/win/FileIo.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <regex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace win {

namespace {

// A failed write: its reason for the caller who asked for it.
bool Failed(int why, int* error)
{
    if (error)
        *error = why;
    return false;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& bytes, int* error, std::uint64_t limit)
{
    bytes.clear();
    // Opened without waiting: a pipe would block the open until some writer
    // came. What it names is known only after the open (a name checked
    // before could be another file by then).
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Failed(errno, error);
    struct stat st{};
    int why = 0;
    if (::fstat(fd, &st) != 0)
        why = errno;
    else if (S_ISDIR(st.st_mode))
        why = EISDIR;
    else if (!S_ISREG(st.st_mode))
        why = kNotRegularFile;
    else if (static_cast<std::uint64_t>(st.st_size) > limit)
        why = EFBIG;
    else if (const int flags = ::fcntl(fd, F_GETFL); flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0)
        why = errno;
    std::FILE* f = why == 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!f) {
        why = why != 0 ? why : errno;
        ::close(fd);
        return Failed(why, error);
    }
    // Read at its size in one go: grown piece by piece, a file of some
    // megabytes would be copied as often as the string doubles.
    if (st.st_size > 0) {
        bytes.resize(static_cast<std::size_t>(st.st_size));
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    }
    // Whatever the file holds beyond that (it grew, or it has no size, as
    // the files of /proc), up to the bound.
    char buf[65536];
    std::size_t n;
    while (!std::ferror(f) && (n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        if (bytes.size() + n > limit) {
            why = EFBIG;
            break;
        }
        bytes.append(buf, n);
    }
    // The reason of a failed read (EIO) before the close can change it.
    if (why == 0 && std::ferror(f))
        why = errno ? errno : EIO;
    std::fclose(f);
    if (why != 0)
        bytes.clear();
    return why == 0 || Failed(why, error);
}

std::FILE* OpenLogForAppend(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    // Written as any file once open: a slow reader of a pipe is waited for.
    const int flags = ::fcntl(fd, F_GETFL);
    std::FILE* f = flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 ? ::fdopen(fd, "ab") : nullptr;
    if (!f) {
        const int why = errno;
        ::close(fd);
        errno = why;
    }
    return f;
}

std::string TempTemplate(const std::string& path)
{
    return path + ".tmp" + std::to_string(::getpid()) + "-XXXXXX";
}

bool ProcessRuns(long pid)
{
    if (pid <= 0)
        return false;
    // EPERM: it runs, under another user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

namespace {

// What a name says of the write it belongs to.
enum class TempKind { None, WithPid, WithoutPid };

bool IsSuffixChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// "<name>.tmp<pid>-XXXXXX" or the older "<name>.tmpXXXXXX" (six letters or
// digits, as mkstemp makes them); `base` is the name of the file written.
TempKind KindOf(const std::string& name, long& pid, std::string& base)
{
    const std::size_t dot = name.rfind(".tmp");
    if (dot == std::string::npos || dot == 0)
        return TempKind::None;
    base = name.substr(0, dot);
    const std::string rest = name.substr(dot + 4);
    auto randomPart = [](const std::string& s) {
        return s.size() == 6 && std::all_of(s.begin(), s.end(), IsSuffixChar);
    };
    const std::size_t dash = rest.find('-');
    if (dash != std::string::npos) {
        const std::string digits = rest.substr(0, dash);
        if (digits.empty() || digits.size() > 9 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            !randomPart(rest.substr(dash + 1)))
            return TempKind::None;
        pid = std::stol(digits);
        return TempKind::WithPid;
    }
    return randomPart(rest) ? TempKind::WithoutPid : TempKind::None;
}

// `relative` is the folder's path below the one being cleaned, ending in '/'
// (empty at the top).
int RemoveStaleIn(const std::string& dir, const std::string& relative, const std::regex& ours, int depth)
{
    // A write of the older form without a process id takes seconds at most;
    // one untouched for an hour has no writer any more.
    constexpr std::time_t kOldFormAge = 3600;
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return 0;
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d))
        names.emplace_back(e->d_name);
    ::closedir(d);
    int removed = 0;
    const std::time_t now = std::time(nullptr);
    for (const auto& name : names) {
        if (name == "." || name == "..")
            continue;
        const std::string path = dir + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            if (depth > 0)
                removed += RemoveStaleIn(path, relative + name + "/", ours, depth - 1);
            continue;
        }
        if (!S_ISREG(st.st_mode))
            continue;
        long pid = 0;
        std::string base;
        const TempKind kind = KindOf(name, pid, base);
        if (kind == TempKind::None || !std::regex_match(relative + base, ours))
            continue;
        const bool stale = (kind == TempKind::WithPid && !ProcessRuns(pid)) ||
                           (kind == TempKind::WithoutPid && now - st.st_mtime >= kOldFormAge);
        if (stale && ::unlink(path.c_str()) == 0)
            ++removed;
    }
    return removed;
}

}  // namespace

std::string NamePattern(const std::string& name)
{
    std::string out;
    for (char c : name) {
        if (std::strchr("\\^$.|?*+()[]{}", c) != nullptr)
            out += '\\';
        out += c;
    }
    return out;
}

int RemoveStaleTempFiles(const std::string& dir, const std::string& ours, int depth)
{
    return RemoveStaleIn(dir, "", std::regex(ours), depth);
}

bool WriteWholeFileAtomic(const std::string& path, const std::string& bytes, Sync sync, int* error)
{
    std::string tmpl = TempTemplate(path);
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        return Failed(errno, error);
    // The first step that fails gives the reason; the later ones still run
    // (the descriptor is closed in any case).
    int why = 0;
    auto step = [&why](bool done) {
        if (!done && why == 0)
            why = errno != 0 ? errno : EIO;
        return done;
    };
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t w = ::write(fd, p, left);
        if (!step(w >= 0))
            break;
        p += w;
        left -= static_cast<std::size_t>(w);
    }
    if (why == 0 && sync == Sync::Now)
        step(::fsync(fd) == 0);
    // mkstemp creates the file readable by its owner only; ini files and data
    // files are ordinary user files.
    step(::fchmod(fd, 0644) == 0);
    step(::close(fd) == 0);
    if (why == 0 && step(std::rename(tmpl.c_str(), path.c_str()) == 0))
        return true;
    std::remove(tmpl.c_str());
    return Failed(why, error);
}

namespace {

bool SyncPath(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

std::string Folder(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::vector<bool> SyncFiles(const std::vector<std::string>& paths)
{
    std::vector<char> ok(paths.size(), 0);
    // A flush waits for the disk; flushes that wait side by side are served
    // by the same commits of the file system, one after the other are not.
    constexpr std::size_t kFlushers = 16;
    std::atomic<std::size_t> next{0};
    auto flush = [&] {
        for (std::size_t i; (i = next++) < paths.size();)
            ok[i] = SyncPath(paths[i], O_RDONLY);
    };
    {
        std::vector<std::jthread> flushers;
        const std::size_t n = std::min(kFlushers, paths.size());
        try {
            for (std::size_t t = 1; t < n; ++t)
                flushers.emplace_back(flush);
        } catch (const std::system_error&) {
            // Fewer helpers: this thread flushes what they leave.
        }
        flush();
    }
    // The names: each folder once, after its files.
    std::map<std::string, bool> folders;
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (ok[i])
            folders.emplace(Folder(paths[i]), false);
    for (auto& [folder, synced] : folders)
        synced = SyncPath(folder, O_RDONLY | O_DIRECTORY);
    std::vector<bool> result(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i)
        result[i] = ok[i] && folders[Folder(paths[i])];
    return result;
}

}  // namespace win
