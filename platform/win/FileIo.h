// Whole-file reads and safe writes.
#pragma once

#include <string>
#include <vector>

namespace win {

// When the bytes of a write are on disk: before it returns, or after a
// later SyncFiles that serves many files with one wait of the disk.
enum class Sync { Now, Later };

// Reads the file's bytes; false when it cannot be opened or read, with the
// system's reason (errno: ENOENT, EACCES, EISDIR, ...) in `error` when given.
bool ReadWholeFile(const std::string& path, std::string& bytes, int* error = nullptr);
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
