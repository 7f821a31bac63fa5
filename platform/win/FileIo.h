// Whole-file reads and safe writes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace win {

// When the bytes of a write are on disk: before it returns, or after a
// later SyncFiles that serves many files with one wait of the disk.
enum class Sync { Now, Later };

// ReadWholeFile's reason for a path that names neither a file nor a folder
// (a pipe, a device, a socket): reading it could wait for a writer that never
// comes (a pipe blocks already at its opening) or never end (/dev/zero), so
// it is not read. No errno value says this, hence a negative one.
constexpr int kNotRegularFile = -1;
// No bound on what ReadWholeFile reads.
constexpr std::uint64_t kNoSizeLimit = ~std::uint64_t{0};

// Reads the file's bytes; false when it cannot be opened or read, with the
// reason in `error` when given: the system's (errno: ENOENT, EACCES, EISDIR,
// ...), kNotRegularFile for a path that is no file, EFBIG for a file of more
// than `limit` bytes (nothing is kept of it).
bool ReadWholeFile(const std::string& path, std::string& bytes, int* error = nullptr,
                   std::uint64_t limit = kNoSizeLimit);
// Opens a log for appending (made when missing), as fopen(path, "ab") does,
// but without waiting for a reader when the name is a pipe: nobody reads
// that pipe, so the open fails (nullptr, errno ENXIO) instead of holding the
// program for ever. A pipe with a reader, a device (/dev/stderr) and a file
// are written as before.
std::FILE* OpenLogForAppend(const std::string& path);
// Writes the bytes to a temporary file beside `path`, flushes it and renames it
// over `path`; on any failure the old file is left as it was and false is
// returned, with the system's reason (the errno value of the first step that
// failed: EACCES, ENOSPC, EISDIR, ...) in `error` when given. With Sync::Later
// nothing is flushed: the file has its name at once but may be lost in a crash
// until SyncFiles made it durable; only for a new file, which replaces none.
bool WriteWholeFileAtomic(const std::string& path, const std::string& bytes, Sync sync = Sync::Now,
                          int* error = nullptr);

// The temporary file of a write to `path` is named "<path>.tmp<pid>-XXXXXX":
// the writer's process id tells a file in progress from one a killed writer
// left behind, whoever looks.
std::string TempTemplate(const std::string& path);
// Removes, in the folder (and in its subfolders down to `depth` levels), the
// temporary files that writes of the caller's own files left behind when
// their writer is gone. `ours` names those files: a regular expression
// (ECMAScript) that must match the whole path of the written file relative
// to the folder ("dovra.ini", "AutoSave/1-0000abcd/1.bus"). A name of a
// temporary shape whose file is none of them belongs to a user and stays.
// Removed are names of TempTemplate's form whose process no longer runs on
// this machine, and names of the older form "<name>.tmpXXXXXX" (no process
// id) that were last written an hour ago or earlier. A file of a running
// writer stays. Answers how many it removed.
int RemoveStaleTempFiles(const std::string& dir, const std::string& ours, int depth = 0);
// A file name as the part of such an expression that matches just that name.
std::string NamePattern(const std::string& name);
// Whether a process of that id runs on this machine (whoever owns it).
bool ProcessRuns(long pid);

// Makes files written with Sync::Later durable: their bytes, then the entries
// of their folders. The files are flushed side by side, so that a few waits of
// the disk serve them all. Per file, in order: true when it is on disk.
std::vector<bool> SyncFiles(const std::vector<std::string>& paths);

}  // namespace win
