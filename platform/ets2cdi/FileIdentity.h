// What a file is, whatever its name: the device and inode of the file system.
// Every part of the link library and of the host that tells files apart by
// what they are reads it here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace etsdb {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Which files IdentityOf answers for.
enum class FileKind { Any, Regular };

// The identity of the file `path` names (links followed); nullopt when it
// names none (or, with FileKind::Regular, none that is a regular file).
std::optional<FileIdentity> IdentityOf(const std::string& path, FileKind kind = FileKind::Any);
// The identity of the file an open descriptor refers to.
std::optional<FileIdentity> IdentityOfDescriptor(int fd);
// A descriptor this process holds open on the file `file`; -1 when it holds
// none.
int DescriptorOf(const FileIdentity& file);
// The path that names the file of an open descriptor of this process now,
// wherever it was moved or renamed to; empty when none does (the file was
// deleted, or its folder cannot be reached from here).
std::string PathOfDescriptor(int fd);

}  // namespace etsdb
