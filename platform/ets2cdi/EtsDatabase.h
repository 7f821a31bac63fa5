// The project database of the host: one SQLite file per project.
//
// Connections run in WAL mode with a busy timeout; every write goes through a
// Transaction (BEGIN IMMEDIATE ... COMMIT, rolled back when not committed), and
// every value reaches SQL as a bound parameter.
//
// A user copies or backs up the project file alone, without its -wal and -shm
// files, once the programs are closed: so a connection that may write folds
// the write-ahead log into the file when it closes (checkpoint TRUNCATE), and
// every connection still open when the process ends through exit() (Qt ends
// the plug-in so when its X display goes) is closed then. The last connection
// to close removes the log; one that closes beside another leaves it empty.
//
// SQLite finds the log by the file's path, beside it: once the path names
// another file (the file was moved or replaced while the connection was
// open), the log there is that file's. A connection therefore knows the file
// it opened by device and inode, and the log files it opened beside it, and
// folds its log in (Checkpoint, Close) only while that log holds changes of
// its own file alone: while its path still names the file, or once nothing
// stands at the path any more (the file was moved or renamed away) and the
// log files there are still those it opened. A checkpoint works through the
// files the connection holds open, so the changes reach the file wherever it
// now stands. Where another file stands at the path, it closes without a
// checkpoint and leaves the log files as they are.
//
// A fold cut short (the process killed) leaves the file part old, part new,
// whole again only with its log: before it folds into a file that has left
// its path, a connection links the log and shared-memory file it opened
// beside the file where it stands now, so that the next connection to open
// the file there finds the log and completes the fold. Where they cannot be
// linked (another file at one of those names, another file system, a folder
// not ours to write), it does not fold: the file keeps what it had, and the
// log its place.
//
// The empty log and shared-memory file a connection leaves at a path where
// no file stands any more, and the links it made beside its moved file, are
// removed once no connection uses them (at the close of this one, or of a
// later one of the process, or at its end); never a log with content, and
// never files other than those it opened.
//
// A commit never waits for a reader: a connection that folds each commit
// folds what the readers leave (SQLite's checkpoint without a wait), and the
// rest at a later commit or its close.
//
// Tables (schema version kSchemaVersion):
//   meta            key/value: "schema_version", and "served_from" (the path
//                   etshost last served the file from)
//   host_info       one row: version words, host folder, profile name and folder
//                   (folders relative to the project file's folder unless absolute), module name
//   project, area, line
//   product         device types (kind reference): type number, name
//   parameter       product parameters: name, display order or index, default value
//   comm_object     product communication objects: parameter, enabling value,
//                   object number, name, function text, type code
//   device          devices: project, line, product, device number, name, comment,
//                   plug-in data (blob), programmed physical address and image of the last download
//   device_param    value of each parameter per device
//   device_object   each communication object per device: activity and the five flags
//   main_group, middle_group, sub_group (with the type code of its objects, -1 = none)
//   sub_to_object   links of device objects to sub groups: position (1 = first), sending flag
//   profile         the host's profile entries per module name, section and key
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ets2cdi/FileIdentity.h"

struct sqlite3;
struct sqlite3_stmt;

namespace etsdb {

constexpr int kSchemaVersion = 2;
constexpr int kDefaultBusyTimeoutMs = 5000;
// How long a checkpoint waits for another process to leave a log that
// stands at a path its file has left (moved or renamed away), before it
// gives up folding it in. Beside its own file a log is never waited for:
// what a reader still uses stays safe there for a later checkpoint or the
// next connection to close.
constexpr int kCloseCheckpointWaitMs = 1000;

class Database;

// A statement of the connection; parameters are numbered from 1, columns
// from 0. The connection prepares each SQL text once and hands the prepared
// statement out again (see Database); the Statement resets it and clears its
// bindings when it goes, so it never keeps a read open. A Statement must not
// outlive the connection it came from.
class Statement {
public:
    Statement(Database& db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return stmt_ != nullptr; }
    Statement& Bind(int index, std::int64_t value);
    Statement& Bind(int index, const std::string& text);
    Statement& BindBlob(int index, const void* data, std::size_t size);
    Statement& BindNull(int index);
    // Steps once: true when a row is available. Errors are kept in Failed().
    bool Step();
    // Steps until done; false on error.
    bool Run();
    void Reset();
    bool Failed() const { return failed_; }

    std::int64_t Int(int column) const;
    std::string Text(int column) const;
    // The text of a column without a copy: valid until the next Step.
    std::string_view TextView(int column) const;
    bool IsNull(int column) const;
    // The blob of a column (empty for NULL).
    std::vector<unsigned char> Blob(int column) const;

private:
    Database* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    bool cached_ = false;
    bool failed_ = false;
};

enum class Access { ReadWrite, ReadOnly };

// Why the last Open failed.
enum class OpenError {
    None,
    Missing,      // no such file (or not a regular file)
    Unreadable,   // the file or its journal cannot be read (permissions, I/O)
    NotProject,   // empty, not an SQLite database, or a database without our schema
    OtherSchema,  // a project database of another schema version
};

class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens an existing database file and checks its schema version before
    // anything is changed, so a file that is refused stays byte for byte as
    // it was; false when the file is missing, unreadable, or not a database
    // of this schema (LastOpenError tells which). ReadWrite then switches the
    // file to WAL. ReadOnly changes no data and needs no write permission
    // (where it has it, its close still folds in a log another connection
    // left): a WAL file whose shared-memory file cannot be made (the folder
    // is not ours to write) is read as it stands, as long as no write-ahead
    // log is pending.
    bool Open(const std::string& path, int busyTimeoutMs = kDefaultBusyTimeoutMs, Access access = Access::ReadWrite);
    OpenError LastOpenError() const { return openError_; }
    // The schema version text found when LastOpenError is OtherSchema.
    const std::string& FoundSchemaVersion() const { return foundSchema_; }
    // Creates a new database file with the schema (the file must not exist).
    bool Create(const std::string& path);
    // Opens a read-only copy in memory of a project file's bytes (the file
    // alone, without a log), named `label`; false when they are no project
    // database of this schema.
    bool OpenCopy(const std::string& label, const std::string& bytes);
    // Folds the log in (see Checkpoint) when the connection may write, then
    // closes. Where the path no longer names the file (AtPath), SQLite
    // neither folds the log at the path nor removes it; an empty pair left
    // where no file stands goes once nothing uses it (see the top).
    void Close();
    // Folds the write-ahead log into the database file and empties it, so
    // that the file alone holds every committed change. False when the
    // connection cannot write, the log beside its path may hold another
    // file's changes (another file stands there now), or another connection
    // kept part of the log (a reader still in it, a writer); that part is
    // folded in by a later checkpoint. It waits for no other connection,
    // except for at most kCloseCheckpointWaitMs where the file has left the
    // path (the log there is to go). False also when the file has left the
    // path and its log cannot be linked beside it (see the top).
    bool Checkpoint();
    // Called with the path where the file now stands, just before a
    // checkpoint folds the log into a file that has left the connection's
    // path: the moment a process killed in the fold leaves behind.
    void SetBeforeMovedFold(std::function<void(const std::string& where)> hook) {
        beforeMovedFold_ = std::move(hook);
    }
    // True while the path the connection was opened with names the file it
    // opened (the same device and inode).
    bool AtPath() const;
    // The device and inode of the file the connection opened.
    std::uint64_t Device() const { return file_.device; }
    std::uint64_t Inode() const { return file_.inode; }
    // When set, each transaction that commits folds the log in at once
    // (Checkpoint), so that between writes the log holds nothing: a file
    // put at the path meanwhile never meets this file's changes there. The
    // fold never waits: what a reader still uses stays in the log until a
    // later commit or the close folds it.
    void SetFoldEachCommit(bool fold) { foldEachCommit_ = fold; }
    // True when a transaction committed since the log was last folded in
    // whole: the log beside the path holds changes of this file.
    bool HoldsUnfoldedCommits() const { return unfolded_; }
    bool IsOpen() const { return db_ != nullptr; }
    // True while the connection uses the shared-memory file `shm` (the one
    // beside the path it was opened with).
    bool UsesSharedMemory(const FileIdentity& shm) const;
    // True when no transaction is open and no Statement is in use, so that
    // the connection can be closed.
    bool Idle() const;
    const std::string& Path() const { return path_; }
    sqlite3* Handle() const { return db_; }

    bool Exec(const char* sql);
    std::int64_t LastInsertId() const;
    int Changes() const;
    std::string LastError() const;

    // Single values of a query with bound integer parameters.
    std::optional<std::int64_t> QueryInt(const char* sql, std::initializer_list<std::int64_t> params = {});

    // What the connection did since it was opened: statements prepared (a
    // statement handed out again is not prepared again) and steps taken.
    struct Counters {
        std::uint64_t prepared = 0;
        std::uint64_t stepped = 0;
        std::uint64_t busyWaits = 0;  // times it waited for another connection
    };
    const Counters& Stats() const { return counters_; }
    // True once SQLite found the file damaged (or no database at all) since
    // the last Open: the cause to name when a read or write failed.
    bool FoundCorrupt() const { return corrupt_; }

private:
    friend class Statement;
    friend class Transaction;
    // A prepared statement kept for its SQL text; busy while a Statement has it.
    struct Kept {
        sqlite3_stmt* stmt = nullptr;
        bool busy = false;
    };
    // The kept statement of a SQL text, prepared on first use; a text whose
    // statement is busy (a second user at the same time) gets a statement of
    // its own, which is not kept. Null when SQLite refuses the text.
    sqlite3_stmt* Acquire(const char* sql, bool& kept);
    void Release(sqlite3_stmt* stmt, bool kept);
    // Notes a result code of SQLite that says the file is damaged.
    void Note(int rc);
    // Waits at most `ms` for another connection from now on (the busy
    // handler, counted in Stats().busyWaits).
    void WaitForOthers(int ms);
    static int BusyWait(void* self, int count);
    // True when the log beside the path holds changes of this file alone
    // (see the top of this file).
    bool LogIsOwn() const;
    // Makes the log and shared-memory file this connection opened beside
    // the path stand beside the file where it is now (`where`), as links;
    // true when they do (or the file has no name any more), so that a fold
    // through the file may begin.
    bool LogBesideFile(std::string& where);
    bool Configure(int busyTimeoutMs);
    // Notes the device and inode of the file the path names; false when it
    // names none.
    bool NoteIdentity(const std::string& path);
    // Notes the log and shared-memory files beside the path.
    void NoteLogFiles();
    bool OpenHandle(const std::string& name, int flags);
    // One attempt of Open; `replaced` when another file was put at the path
    // meanwhile.
    bool OpenOnce(const std::string& path, int busyTimeoutMs, Access access, bool& replaced);
    // Reads the schema version: None when it is ours.
    OpenError CheckSchema(int* sqliteCode);
    sqlite3* db_ = nullptr;
    std::string path_;
    std::unordered_map<std::string, Kept> kept_;
    std::unordered_map<sqlite3_stmt*, Kept*> keptByStmt_;
    Counters counters_;
    bool corrupt_ = false;
    bool mayFold_ = false;  // opened on a handle that may write the file
    FileIdentity file_;
    // The log and shared-memory files beside the path when it was opened.
    std::optional<FileIdentity> wal_, shm_;
    // Where the log files were linked beside the file moved away (see
    // LogBesideFile), to be removed again when the connection closes.
    std::vector<std::string> linkedAt_;
    std::function<void(const std::string&)> beforeMovedFold_;
    int waitLimitMs_ = 0;
    bool foldEachCommit_ = false;
    int busyTimeoutMs_ = kDefaultBusyTimeoutMs;
    bool unfolded_ = false;
    OpenError openError_ = OpenError::None;
    std::string foundSchema_;
};

// True when this process may write the project file: the file itself and
// either its folder (for the write-ahead log and the shared-memory file) or
// both of those files as they exist. Asks the file system only; takes no lock.
bool Writable(const std::string& path);

// A file known by what it is: a descriptor that reads and writes nothing of
// it (O_PATH, so closing it releases no lock this process holds on the file)
// keeps it, so that it is found again wherever it is moved within its file
// system, and no other file takes its inode while it is held.
class FileAnchor {
public:
    FileAnchor() = default;
    ~FileAnchor();
    FileAnchor(const FileAnchor&) = delete;
    FileAnchor& operator=(const FileAnchor&) = delete;

    // Holds the file `path` names, when it is the file of that device and
    // inode; false (nothing held) else.
    bool Hold(const std::string& path, std::uint64_t device, std::uint64_t inode);
    void Release();
    bool Held() const { return fd_ >= 0; }
    bool Is(std::uint64_t device, std::uint64_t inode) const {
        return Held() && file_ == FileIdentity{device, inode};
    }
    // True when `path` names the held file.
    bool IsAt(const std::string& path) const;
    // The path that names the held file now; empty when none does (the file
    // was deleted, or its folder cannot be reached from here).
    std::string WhereNow() const;
    // Reads the held file's bytes, also of a file deleted meanwhile. Only
    // while no connection of this process has the file open: the descriptor
    // it reads through is closed again, which drops the locks a connection
    // of this process holds on the file.
    bool ReadAll(std::string& bytes) const;

private:
    int fd_ = -1;
    FileIdentity file_;
};

// BEGIN IMMEDIATE on construction; ROLLBACK on destruction unless Commit()
// succeeded. On a connection that folds each commit (SetFoldEachCommit), a
// committed transaction folds the log in on destruction, once the
// connection is idle.
class Transaction {
public:
    explicit Transaction(Database& db, bool immediate = true);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool Ok() const { return begun_; }
    bool Commit();

private:
    Database& db_;
    bool begun_ = false;
    bool done_ = false;
    bool committed_ = false;
};

// Creates every table of the current schema in an empty database.
bool CreateSchema(Database& db);
// Runs PRAGMA integrity_check; true when it answers "ok".
bool IntegrityCheck(Database& db, std::string* report = nullptr);

// Removes a device object's link to a sub group, in the caller's
// transaction: the links behind it move up one place, and when it was the
// sending one and no other link sends, the object's first remaining link
// takes the flag (an object's first link is its sending one). False when the
// object holds no such link or the file cannot be written; `flagTakenBy`
// names the sub group whose link took the flag, 0 for none.
bool RemoveObjectLink(Database& db, std::int64_t deviceObjectId, std::int64_t subGroupId,
                      std::int64_t* flagTakenBy = nullptr);

// The group address of a sub group, main << 11 | middle << 8 | sub; nothing
// when the project has no such sub group or cannot be read. The address 0
// is no group address: the engineering tool has none, and the device's data
// take it for "no link", so neither the host nor its link library links or
// makes it.
std::optional<std::uint16_t> SubGroupAddress(Database& db, std::int64_t subGroupId);

}  // namespace etsdb
