#include "platform/win/FileIo.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <system_error>
#include <thread>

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

bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    bytes.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    // Read at its size in one go: grown piece by piece, a file of some
    // megabytes would be copied as often as the string doubles.
    struct stat st{};
    if (::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        bytes.resize(static_cast<std::size_t>(st.st_size));
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    }
    // Whatever the file holds beyond that (it grew, or it has no size).
    char buf[65536];
    std::size_t n;
    while (!std::ferror(f) && (n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool WriteWholeFileAtomic(const std::string& path, const std::string& bytes, Sync sync, int* error)
{
    std::string tmpl = path + ".tmpXXXXXX";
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
