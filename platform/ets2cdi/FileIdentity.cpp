#include "platform/ets2cdi/FileIdentity.h"

#include <sys/stat.h>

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

}  // namespace etsdb
