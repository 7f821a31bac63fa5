/*
 * Tells files apart by device and inode, read through stat or fstat, and finds them again through
 * this process's open descriptors. DescriptorOf walks /proc/self/fd for a descriptor on a given
 * identity. PathOfDescriptor reads the kernel's current path of a descriptor and keeps it only
 * while that path still stats to the same file.
 */
#include "platform/ets2cdi/FileIdentity.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace etsdb {

namespace {
FileIdentity From(const struct stat& st) {
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}
}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path, FileKind kind) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    if (kind == FileKind::Regular && !S_ISREG(st.st_mode)) return std::nullopt;
    return From(st);
}

std::optional<FileIdentity> IdentityOfDescriptor(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return std::nullopt;
    return From(st);
}

int DescriptorOf(const FileIdentity& file) {
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return -1;
    int found = -1;
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Entries that are not whole decimal numbers, such as "." and "..", are skipped, and so is
        // the directory stream's own descriptor. The first match in directory order wins.
        if (end == entry->d_name || *end != '\0' || fd == ::dirfd(dir)) continue;
        if (IdentityOfDescriptor(static_cast<int>(fd)) == file) {
            found = static_cast<int>(fd);
            break;
        }
    }
    ::closedir(dir);
    return found;
}

std::string PathOfDescriptor(int fd) {
    // The kernel names the path of the descriptor's file as it stands now
    // (with " (deleted)" behind it once no name is left, which the check
    // of device and inode then refuses).
    const auto file = IdentityOfDescriptor(fd);
    if (!file) return {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string target(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            break;
        }
        // A readlink that fills the buffer whole may have cut the path short. The buffer therefore
        // doubles from 256 bytes, and once a 64 KiB buffer is still filled no path is given.
        if (target.size() >= (std::size_t{1} << 16)) return {};
        target.resize(target.size() * 2);
    }
    return IdentityOf(target) == file ? target : std::string();
}

}  // namespace etsdb
