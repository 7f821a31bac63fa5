#include "platform/ets2cdi/EtsDatabase.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace etsdb {

namespace {

const char* const kSchema = R"SQL(
CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE host_info (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  version_ms INTEGER NOT NULL,
  version_ls INTEGER NOT NULL,
  host_dir TEXT NOT NULL,
  profile_name TEXT NOT NULL,
  profile_dir TEXT NOT NULL,
  module_name TEXT NOT NULL);
CREATE TABLE project (id INTEGER PRIMARY KEY, name TEXT NOT NULL);
CREATE TABLE area (
  id INTEGER PRIMARY KEY,
  project_id INTEGER NOT NULL REFERENCES project(id),
  number INTEGER NOT NULL,
  name TEXT NOT NULL);
CREATE TABLE line (
  id INTEGER PRIMARY KEY,
  area_id INTEGER NOT NULL REFERENCES area(id),
  number INTEGER NOT NULL,
  name TEXT NOT NULL);
CREATE TABLE product (id INTEGER PRIMARY KEY, type_number INTEGER NOT NULL UNIQUE, name TEXT NOT NULL);
CREATE TABLE parameter (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  display_order INTEGER,
  param_index INTEGER,
  default_value INTEGER NOT NULL DEFAULT 0);
CREATE UNIQUE INDEX parameter_don ON parameter(display_order) WHERE display_order IS NOT NULL;
CREATE UNIQUE INDEX parameter_idx ON parameter(param_index) WHERE param_index IS NOT NULL;
CREATE TABLE comm_object (
  id INTEGER PRIMARY KEY,
  parameter_id INTEGER NOT NULL REFERENCES parameter(id),
  enabling_value INTEGER NOT NULL,
  object_number INTEGER NOT NULL,
  type_code INTEGER NOT NULL,
  name TEXT NOT NULL,
  function_text TEXT NOT NULL);
CREATE INDEX comm_object_param ON comm_object(parameter_id, enabling_value);
CREATE TABLE device (
  id INTEGER PRIMARY KEY,
  project_id INTEGER NOT NULL REFERENCES project(id),
  line_id INTEGER NOT NULL REFERENCES line(id),
  product_id INTEGER NOT NULL REFERENCES product(id),
  device_number INTEGER NOT NULL,
  name TEXT NOT NULL,
  comment TEXT NOT NULL DEFAULT '',
  blob BLOB,
  programmed_address INTEGER,
  image BLOB);
CREATE TABLE device_param (
  id INTEGER PRIMARY KEY,
  device_id INTEGER NOT NULL REFERENCES device(id),
  parameter_id INTEGER NOT NULL REFERENCES parameter(id),
  value INTEGER NOT NULL,
  UNIQUE (device_id, parameter_id));
CREATE TABLE device_object (
  id INTEGER PRIMARY KEY,
  device_id INTEGER NOT NULL REFERENCES device(id),
  comm_object_id INTEGER NOT NULL REFERENCES comm_object(id),
  active INTEGER NOT NULL DEFAULT 0,
  flag_comm INTEGER NOT NULL DEFAULT 1,
  flag_read INTEGER NOT NULL DEFAULT 0,
  flag_write INTEGER NOT NULL DEFAULT 1,
  flag_trans INTEGER NOT NULL DEFAULT 1,
  flag_update INTEGER NOT NULL DEFAULT 0,
  UNIQUE (device_id, comm_object_id));
CREATE TABLE main_group (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  project_id INTEGER NOT NULL REFERENCES project(id),
  number INTEGER NOT NULL,
  name TEXT NOT NULL);
CREATE TABLE middle_group (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  main_group_id INTEGER NOT NULL REFERENCES main_group(id),
  number INTEGER NOT NULL,
  name TEXT NOT NULL);
CREATE TABLE sub_group (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  middle_group_id INTEGER NOT NULL REFERENCES middle_group(id),
  number INTEGER NOT NULL,
  name TEXT NOT NULL,
  object_type INTEGER NOT NULL DEFAULT -1);
CREATE TABLE sub_to_object (
  id INTEGER PRIMARY KEY,
  sub_group_id INTEGER NOT NULL REFERENCES sub_group(id),
  device_object_id INTEGER NOT NULL REFERENCES device_object(id),
  position INTEGER NOT NULL,
  sending INTEGER NOT NULL DEFAULT 0,
  UNIQUE (sub_group_id, device_object_id));
CREATE INDEX sub_to_object_obj ON sub_to_object(device_object_id, position);
CREATE TABLE profile (
  module TEXT NOT NULL,
  section TEXT NOT NULL COLLATE NOCASE,
  key TEXT NOT NULL COLLATE NOCASE,
  value TEXT NOT NULL,
  PRIMARY KEY (module, section, key));
)SQL";

}  // namespace

// ---- Statement --------------------------------------------------------------

Statement::Statement(Database& db, const char* sql) : db_(&db) {
    stmt_ = db.Acquire(sql, cached_);
    if (!stmt_) failed_ = true;
}

Statement::~Statement() {
    if (stmt_) db_->Release(stmt_, cached_);
}

Statement& Statement::Bind(int index, std::int64_t value) {
    if (stmt_ && sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) failed_ = true;
    return *this;
}

Statement& Statement::Bind(int index, const std::string& text) {
    if (stmt_ && sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        failed_ = true;
    return *this;
}

Statement& Statement::BindBlob(int index, const void* data, std::size_t size) {
    static const unsigned char kEmpty = 0;
    if (stmt_ && sqlite3_bind_blob64(stmt_, index, size ? data : &kEmpty, size, SQLITE_TRANSIENT) != SQLITE_OK)
        failed_ = true;
    return *this;
}

Statement& Statement::BindNull(int index) {
    if (stmt_ && sqlite3_bind_null(stmt_, index) != SQLITE_OK) failed_ = true;
    return *this;
}

bool Statement::Step() {
    if (!stmt_ || failed_) return false;
    ++db_->counters_.stepped;
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) {
        failed_ = true;
        db_->Note(rc);
    }
    return false;
}

bool Statement::Run() {
    while (Step()) {
    }
    return !failed_;
}

void Statement::Reset() {
    if (stmt_) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
}

std::int64_t Statement::Int(int column) const { return stmt_ ? sqlite3_column_int64(stmt_, column) : 0; }

std::string Statement::Text(int column) const {
    if (!stmt_) return {};
    const auto* p = sqlite3_column_text(stmt_, column);
    const int n = sqlite3_column_bytes(stmt_, column);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
}

std::string_view Statement::TextView(int column) const {
    if (!stmt_) return {};
    const auto* p = sqlite3_column_text(stmt_, column);
    const int n = sqlite3_column_bytes(stmt_, column);
    return p ? std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string_view();
}

bool Statement::IsNull(int column) const { return !stmt_ || sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::vector<unsigned char> Statement::Blob(int column) const {
    if (!stmt_) return {};
    const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt_, column));
    const int n = sqlite3_column_bytes(stmt_, column);
    if (!p || n <= 0) return {};
    return std::vector<unsigned char>(p, p + n);
}

// ---- Database ---------------------------------------------------------------

namespace {

// The open connections of the process. Both live to the very end (never
// destroyed), so that CloseAllAtExit finds them whatever static object goes
// first.
std::mutex& OpenMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::vector<Database*>& OpenConnections() {
    static auto* open = new std::vector<Database*>;
    return *open;
}

// The log and shared-memory file a connection left at a path where its file
// no longer stands, or linked beside its file where it was moved to, to be
// removed once nothing uses them.
struct LeftLog {
    std::string path;  // the database's path; the files are path-wal and path-shm
    FileIdentity wal, shm;
    FileIdentity file;  // the database file whose pair it is
};
std::vector<LeftLog>& LeftLogs() {
    static auto* left = new std::vector<LeftLog>;
    return *left;
}

// SQLite's locks on the shared-memory file (unix): every connection that
// uses the file holds a read lock on the last of these bytes as long as it
// has the file mapped.
constexpr off_t kShmLocksFrom = 120;
constexpr off_t kShmLocks = 9;

// A write lock on those bytes, to take or to ask about.
struct flock ShmLocks() {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kShmLocksFrom;
    lock.l_len = kShmLocks;
    return lock;
}

enum class Removal { Done, Later };

bool EmptyFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && st.st_size == 0;
}

// Removes the left pair when no file but its own stands at the path, the
// log is empty and no connection uses the pair; Done also when nothing of it
// is left to remove (or it is no longer the pair that was left). Under
// OpenMutex.
Removal RemoveLeftLog(const LeftLog& left) {
    const std::string wal = left.path + "-wal", shm = left.path + "-shm";
    // Another file at the path has the pair as its own from now on.
    const auto atPath = IdentityOf(left.path);
    if (atPath && atPath != left.file) return Removal::Done;
    if (IdentityOf(shm) != left.shm) {
        // Without its shared memory no connection uses the log any more,
        // unless one opened the file at the path since and made its own.
        if (!atPath && IdentityOf(wal) == left.wal && EmptyFile(wal)) ::unlink(wal.c_str());
        return Removal::Done;
    }
    if (IdentityOf(wal) == left.wal && !EmptyFile(wal)) return Removal::Later;
    for (const Database* db : OpenConnections())
        if (db->UsesSharedMemory(left.shm)) return Removal::Later;
    // An open file description's lock: a connection of any process (this
    // one's too) that still has the shared memory refuses it, and one that
    // opens the file meanwhile is turned away (busy) until the pair is gone.
    // Only where no connection of this process uses the file: closing the
    // descriptor drops the locks this process holds on it.
    const int fd = ::open(shm.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return Removal::Later;
    struct flock lock = ShmLocks();
    Removal result = Removal::Later;
    if (IdentityOfDescriptor(fd) != left.shm) {
        result = Removal::Done;
    } else if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) {
        if (IdentityOf(wal) == left.wal && EmptyFile(wal)) ::unlink(wal.c_str());
        if (IdentityOf(wal) != left.wal) {
            ::unlink(shm.c_str());
            result = Removal::Done;
        }
    }
    ::close(fd);
    return result;
}

// True when another process holds a lock on the shared-memory file `shm`
// (or when that cannot be told), asked through the descriptor SQLite keeps
// open on it here: closing a descriptor of its own would drop the locks
// this process holds on the file.
bool OtherProcessUses(const FileIdentity& shm) {
    const int fd = DescriptorOf(shm);
    if (fd < 0) return true;
    struct flock lock = ShmLocks();
    return ::fcntl(fd, F_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
}

// Tries each pair left so far (and those of `left`), keeping those still in
// use.
void RemoveLeftLogs(std::vector<LeftLog> left) {
    const std::lock_guard<std::mutex> lock(OpenMutex());
    auto& all = LeftLogs();
    for (LeftLog& add : left) {
        const auto same = [&](const LeftLog& l) { return l.path == add.path && l.shm == add.shm; };
        if (std::none_of(all.begin(), all.end(), same)) all.push_back(std::move(add));
    }
    all.erase(std::remove_if(all.begin(), all.end(),
                             [](const LeftLog& l) { return RemoveLeftLog(l) == Removal::Done; }),
              all.end());
}

// Runs at exit(): a connection whose owner is never destroyed (the process
// ended from inside its event loop) is closed all the same, so its log is
// folded into the file; and what connections left where their file no
// longer stands goes, as far as nothing uses it.
void CloseAllAtExit() {
    std::vector<Database*> open;
    {
        const std::lock_guard<std::mutex> lock(OpenMutex());
        open = OpenConnections();
    }
    for (Database* db : open) db->Close();
    RemoveLeftLogs({});
}

void NoteOpen(Database* db) {
    static std::once_flag once;
    std::call_once(once, [] { std::atexit(CloseAllAtExit); });
    const std::lock_guard<std::mutex> lock(OpenMutex());
    auto& open = OpenConnections();
    if (std::find(open.begin(), open.end(), db) == open.end()) open.push_back(db);
}

void NoteClosed(Database* db) {
    const std::lock_guard<std::mutex> lock(OpenMutex());
    auto& open = OpenConnections();
    open.erase(std::remove(open.begin(), open.end(), db), open.end());
}

}  // namespace

Database::~Database() { Close(); }

void Database::Close() {
    NoteClosed(this);
    for (auto& [sql, kept] : kept_) sqlite3_finalize(kept.stmt);
    kept_.clear();
    keptByStmt_.clear();
    std::vector<LeftLog> left;
    if (db_) {
        if (mayFold_) Checkpoint();
        if (!AtPath()) {
            // The log beside the path is another file's now, or nobody's:
            // SQLite neither folds it into this file nor removes it (it
            // would remove by the path). A pair left where no file stands,
            // and the links made beside the moved file, are removed below
            // once nothing uses them.
            sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            int persist = 1;
            sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
            if (mayFold_ && wal_ && shm_) {
                left.push_back(LeftLog{path_, *wal_, *shm_, file_});
                for (const std::string& place : linkedAt_) left.push_back(LeftLog{place, *wal_, *shm_, file_});
            }
        }
        sqlite3_close_v2(db_);
    }
    db_ = nullptr;
    mayFold_ = false;
    unfolded_ = false;
    file_ = FileIdentity{};
    wal_.reset();
    shm_.reset();
    linkedAt_.clear();
    path_.clear();
    counters_ = Counters{};
    RemoveLeftLogs(std::move(left));
}

bool Database::Checkpoint() {
    if (!db_ || !mayFold_) return false;
    if (!AtPath()) {
        // Folded through the file where it stands now: its log goes with
        // it first, or the fold waits.
        std::string where;
        if (!LogIsOwn() || !LogBesideFile(where)) return false;
        if (beforeMovedFold_) beforeMovedFold_(where);
    }
    // Without a busy handler SQLite folds what no reader still uses and
    // empties the log only when no reader is in it, waiting for none.
    WaitForOthers(0);
    int logFrames = 0, folded = 0;
    int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &folded);
    if ((rc & 0xFF) == SQLITE_BUSY && !AtPath()) {
        WaitForOthers(kCloseCheckpointWaitMs);
        rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &folded);
    }
    WaitForOthers(busyTimeoutMs_);
    Note(rc);
    if (rc != SQLITE_OK) return false;
    unfolded_ = false;
    return true;
}

bool Database::AtPath() const { return db_ && IdentityOf(path_) == file_; }

bool Database::LogIsOwn() const {
    if (AtPath()) return true;
    if (!db_ || path_.empty()) return false;
    const auto wal = IdentityOf(path_ + "-wal"), shm = IdentityOf(path_ + "-shm");
    // Nothing at the path: no connection of another file can have opened
    // the log there since the file went. The log files are those this
    // connection opened, or gone with the file (its folder moved).
    if (!IdentityOf(path_)) return (!wal || wal == wal_) && (!shm || shm == shm_);
    // Another file at the path: the log there still holds this file's
    // changes alone while it is the one this connection opened and no
    // connection but those of this file uses it.
    if (!wal_ || !shm_ || wal != wal_ || shm != shm_) return false;
    {
        const std::lock_guard<std::mutex> lock(OpenMutex());
        for (const Database* db : OpenConnections())
            if (db != this && db->UsesSharedMemory(*shm_) && !(db->file_ == file_)) return false;
    }
    return !OtherProcessUses(*shm_);
}

bool Database::LogBesideFile(std::string& where) {
    where.clear();
    const int fd = DescriptorOf(file_);
    if (fd < 0) return false;
    where = PathOfDescriptor(fd);
    if (where.empty()) {
        // Deleted: nobody can open what a fold cut short would leave.
        struct stat st {};
        return ::fstat(fd, &st) == 0 && st.st_nlink == 0;
    }
    // No log of its own was open beside the path: there is none to carry.
    if (!wal_ || !shm_) return true;
    // The shared memory first: a connection that opens the file there
    // meanwhile shares the index of this log, never builds one of its own.
    const std::pair<const char*, FileIdentity> pair[] = {{"-shm", *shm_}, {"-wal", *wal_}};
    std::vector<std::string> made;
    for (const auto& [suffix, identity] : pair) {
        const std::string from = path_ + suffix, to = where + suffix;
        if (IdentityOf(to) == identity) continue;  // its folder moved with it, or linked before
        bool linked = false;
        if (IdentityOf(from) == identity && ::link(from.c_str(), to.c_str()) == 0) {
            linked = true;
            made.push_back(to);
        }
        if (!linked || IdentityOf(to) != identity) {
            // Another file at the name, another file system, a folder not
            // ours to write: the log stays where it is, and so does the
            // fold. Only the names made here go again.
            for (const std::string& name : made) ::unlink(name.c_str());
            return false;
        }
    }
    if (!made.empty() && std::find(linkedAt_.begin(), linkedAt_.end(), where) == linkedAt_.end())
        linkedAt_.push_back(where);
    return true;
}

bool Database::UsesSharedMemory(const FileIdentity& shm) const { return db_ && shm_ == shm; }

void Database::WaitForOthers(int ms) {
    waitLimitMs_ = ms;
    if (db_) sqlite3_busy_handler(db_, ms > 0 ? &Database::BusyWait : nullptr, this);
}

int Database::BusyWait(void* self, int count) {
    // SQLite's own steps of waiting: short ones first, then 100 ms each.
    static const int kDelays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int kSteps = static_cast<int>(std::size(kDelays));
    auto* db = static_cast<Database*>(self);
    int waited = 0;
    for (int i = 0; i < count; ++i) waited += i < kSteps ? kDelays[i] : kDelays[kSteps - 1];
    int delay = count < kSteps ? kDelays[count] : kDelays[kSteps - 1];
    if (waited + delay > db->waitLimitMs_) delay = db->waitLimitMs_ - waited;
    if (delay <= 0) return 0;
    ++db->counters_.busyWaits;
    sqlite3_sleep(delay);
    return 1;
}

bool Database::NoteIdentity(const std::string& path) {
    const auto file = IdentityOf(path);
    if (!file) return false;
    file_ = *file;
    return true;
}

void Database::NoteLogFiles() {
    wal_ = IdentityOf(path_ + "-wal");
    shm_ = IdentityOf(path_ + "-shm");
}

sqlite3_stmt* Database::Acquire(const char* sql, bool& kept) {
    kept = false;
    if (!db_) return nullptr;
    auto [it, added] = kept_.try_emplace(sql);
    Kept& entry = it->second;
    if (!added && entry.stmt && !entry.busy) {
        entry.busy = true;
        kept = true;
        return entry.stmt;
    }
    sqlite3_stmt* stmt = nullptr;
    ++counters_.prepared;
    if (const int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr); rc != SQLITE_OK) {
        Note(rc);
        sqlite3_finalize(stmt);
        if (added) kept_.erase(it);
        return nullptr;
    }
    if (added) {
        entry.stmt = stmt;
        entry.busy = true;
        keptByStmt_[stmt] = &entry;
        kept = true;
    }
    return stmt;
}

bool Database::Idle() const {
    if (!db_) return true;
    if (!sqlite3_get_autocommit(db_)) return false;
    for (sqlite3_stmt* stmt = sqlite3_next_stmt(db_, nullptr); stmt; stmt = sqlite3_next_stmt(db_, stmt)) {
        const auto it = keptByStmt_.find(stmt);
        if (it == keptByStmt_.end() || it->second->busy) return false;
    }
    return true;
}

void Database::Release(sqlite3_stmt* stmt, bool kept) {
    if (!kept) {
        sqlite3_finalize(stmt);
        return;
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (const auto it = keptByStmt_.find(stmt); it != keptByStmt_.end()) it->second->busy = false;
}

bool Database::Configure(int busyTimeoutMs) {
    WaitForOthers(busyTimeoutMs);
    sqlite3_extended_result_codes(db_, 1);
    Statement wal(*this, "PRAGMA journal_mode=WAL");
    if (!wal.Step() || wal.Text(0) != "wal") return false;
    return Exec("PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL;");
}

namespace {

// A file name as an SQLite URI path: every byte but the unreserved ones and
// "/" percent-encoded.
std::string UriPath(const std::string& path) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

bool FileSize(const std::string& path, off_t& size) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    size = st.st_size;
    return true;
}

}  // namespace

bool Database::OpenHandle(const std::string& name, int flags) {
    if (sqlite3_open_v2(name.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) return true;
    sqlite3_close_v2(db_);
    db_ = nullptr;
    return false;
}

OpenError Database::CheckSchema(int* sqliteCode) {
    *sqliteCode = SQLITE_OK;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, "SELECT value FROM meta WHERE key = 'schema_version'", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    std::string version;
    if (rc == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(stmt, 0);
        version = text ? reinterpret_cast<const char*>(text) : "";
    }
    sqlite3_finalize(stmt);
    *sqliteCode = rc;
    Note(rc);
    if (rc == SQLITE_ROW) {
        if (version == std::to_string(kSchemaVersion)) return OpenError::None;
        foundSchema_ = version;
        return OpenError::OtherSchema;
    }
    // No meta table (an empty file is an empty database), no schema row, or
    // no SQLite file at all.
    const int primary = rc & 0xFF;
    if (primary == SQLITE_DONE || primary == SQLITE_ERROR || primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)
        return OpenError::NotProject;
    return OpenError::Unreadable;
}

bool Database::Open(const std::string& path, int busyTimeoutMs, Access access) {
    // A file put at the path while it is opened is opened again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        bool replaced = false;
        const bool ok = OpenOnce(path, busyTimeoutMs, access, replaced);
        if (!replaced) return ok;
    }
    openError_ = OpenError::Unreadable;
    return false;
}

bool Database::OpenOnce(const std::string& path, int busyTimeoutMs, Access access, bool& replaced) {
    replaced = false;
    Close();
    busyTimeoutMs_ = busyTimeoutMs;
    openError_ = OpenError::None;
    corrupt_ = false;
    foundSchema_.clear();
    const auto file = IdentityOf(path, FileKind::Regular);
    if (!file) {
        openError_ = OpenError::Missing;
        return false;
    }
    file_ = *file;
    const bool readOnly = access == Access::ReadOnly;
    // A reader that may write the file system opens read-write all the same
    // (and makes itself query-only below): only then does the last
    // connection to close take its write-ahead log and shared-memory file
    // away again.
    const bool handleReadOnly = readOnly && !Writable(path);
    if (!OpenHandle(path, handleReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE)) {
        openError_ = OpenError::Unreadable;
        return false;
    }
    path_ = path;
    WaitForOthers(busyTimeoutMs);
    sqlite3_extended_result_codes(db_, 1);
    // The schema first: nothing (not even the journal mode) changes a file
    // that is not ours.
    int code = SQLITE_OK;
    OpenError error = CheckSchema(&code);
    const int primary = code & 0xFF;
    off_t walSize = 0;
    if (error == OpenError::Unreadable && handleReadOnly && (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN) &&
        (!FileSize(path + "-wal", walSize) || walSize == 0)) {
        // A WAL file in a folder we cannot write: without a pending log the
        // file itself holds every committed change, so it is read as it
        // stands.
        sqlite3_close_v2(db_);
        db_ = nullptr;
        if (OpenHandle("file:" + UriPath(path) + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI)) {
            WaitForOthers(busyTimeoutMs);
            sqlite3_extended_result_codes(db_, 1);
            error = CheckSchema(&code);
        }
    }
    if (db_ && !AtPath()) {
        // Another file stands at the path now: which of the two SQLite
        // opened cannot be told, so the connection is left unchanged.
        replaced = true;
        Close();
        return false;
    }
    if (!db_ || error != OpenError::None) {
        Close();
        openError_ = error == OpenError::None ? OpenError::Unreadable : error;
        return false;
    }
    // A reader on a handle that may write folds the log in as well: after a
    // writer was killed, the next command of the host leaves the file whole.
    mayFold_ = !handleReadOnly;
    NoteOpen(this);
    if (readOnly) {
        Exec("PRAGMA query_only=ON");
        NoteLogFiles();
        return true;
    }
    if (!Configure(busyTimeoutMs)) {
        Close();
        openError_ = OpenError::Unreadable;
        return false;
    }
    NoteLogFiles();
    return true;
}

bool Writable(const std::string& path) {
    if (::access(path.c_str(), W_OK) != 0) return false;
    const auto slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (::access(dir.c_str(), W_OK | X_OK) == 0) return true;
    return ::access((path + "-wal").c_str(), W_OK) == 0 && ::access((path + "-shm").c_str(), W_OK) == 0;
}

bool Database::Create(const std::string& path) {
    Close();
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) == 0) return false;
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        Close();
        return false;
    }
    path_ = path;
    mayFold_ = true;
    busyTimeoutMs_ = kDefaultBusyTimeoutMs;
    NoteOpen(this);
    if (!NoteIdentity(path) || !Configure(kDefaultBusyTimeoutMs) || !CreateSchema(*this)) {
        Close();
        return false;
    }
    NoteLogFiles();
    return true;
}

bool Database::OpenCopy(const std::string& label, const std::string& bytes) {
    Close();
    openError_ = OpenError::None;
    corrupt_ = false;
    foundSchema_.clear();
    if (bytes.size() < 100 || sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                              nullptr) != SQLITE_OK) {
        Close();
        openError_ = OpenError::NotProject;
        return false;
    }
    const auto size = static_cast<sqlite3_int64>(bytes.size());
    auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(bytes.size()));
    if (!copy) {
        Close();
        openError_ = OpenError::Unreadable;
        return false;
    }
    std::copy(bytes.begin(), bytes.end(), copy);
    // A copy in memory has no log: its header says so (no WAL).
    copy[18] = copy[19] = 1;
    // On failure SQLite frees the copy itself.
    if (sqlite3_deserialize(db_, "main", copy, size, size,
                            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY) != SQLITE_OK) {
        Close();
        openError_ = OpenError::NotProject;
        return false;
    }
    path_ = label;
    sqlite3_extended_result_codes(db_, 1);
    int code = SQLITE_OK;
    if (const OpenError error = CheckSchema(&code); error != OpenError::None) {
        Close();
        openError_ = error;
        return false;
    }
    return true;
}

bool Database::Exec(const char* sql) {
    if (!db_) return false;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    Note(rc);
    return rc == SQLITE_OK;
}

void Database::Note(int rc) {
    const int primary = rc & 0xFF;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) corrupt_ = true;
}

std::int64_t Database::LastInsertId() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }
int Database::Changes() const { return db_ ? sqlite3_changes(db_) : 0; }
std::string Database::LastError() const { return db_ ? sqlite3_errmsg(db_) : "keine Datenbank geöffnet"; }

std::optional<std::int64_t> Database::QueryInt(const char* sql, std::initializer_list<std::int64_t> params) {
    Statement st(*this, sql);
    int i = 1;
    for (auto p : params) st.Bind(i++, p);
    if (!st.Step() || st.IsNull(0)) return std::nullopt;
    return st.Int(0);
}

// ---- FileAnchor -------------------------------------------------------------

FileAnchor::~FileAnchor() { Release(); }

bool FileAnchor::Hold(const std::string& path, std::uint64_t device, std::uint64_t inode) {
    Release();
    // O_PATH: the descriptor opens nothing of the file, and its close drops
    // no POSIX lock that SQLite holds on it in this process.
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return false;
    if (IdentityOfDescriptor(fd) != FileIdentity{device, inode}) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    file_ = FileIdentity{device, inode};
    return true;
}

void FileAnchor::Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    file_ = FileIdentity{};
}

bool FileAnchor::IsAt(const std::string& path) const {
    return Held() && IdentityOf(path) == file_;
}

std::string FileAnchor::WhereNow() const { return Held() ? PathOfDescriptor(fd_) : std::string(); }

bool FileAnchor::ReadAll(std::string& bytes) const {
    bytes.clear();
    if (!Held()) return false;
    // The descriptor's magic link opens the file itself, also once its
    // last name is gone.
    const int fd = ::open(("/proc/self/fd/" + std::to_string(fd_)).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            ok = false;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ok;
}

// ---- Transaction ------------------------------------------------------------

namespace {
// One statement without rows, through the connection's kept statements.
bool RunOnce(Database& db, const char* sql) {
    Statement st(db, sql);
    return st.Run();
}
}  // namespace

Transaction::Transaction(Database& db, bool immediate) : db_(db) {
    begun_ = RunOnce(db_, immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
}

Transaction::~Transaction() {
    if (begun_ && !done_) RunOnce(db_, "ROLLBACK");
    // Folded once the statements of the write are gone (a statement left
    // within its rows would keep the log from being folded). A reader in the
    // log never keeps the writer waiting: what it still uses stays in the
    // log, noted (HoldsUnfoldedCommits), for a later commit or the close.
    if (committed_ && db_.foldEachCommit_ && db_.Idle()) db_.Checkpoint();
}

bool Transaction::Commit() {
    if (!begun_ || done_) return false;
    if (!RunOnce(db_, "COMMIT")) {
        RunOnce(db_, "ROLLBACK");
        done_ = true;
        return false;
    }
    done_ = true;
    committed_ = true;
    db_.unfolded_ = true;
    return true;
}

// ---- Schema -----------------------------------------------------------------

bool CreateSchema(Database& db) {
    Transaction tx(db);
    if (!tx.Ok() || !db.Exec(kSchema)) return false;
    // Group ids are unique across main, middle and sub groups, as the host's
    // are: each kind counts in its own range.
    if (!db.Exec("INSERT INTO sqlite_sequence(name, seq) VALUES ('middle_group', 1000000), ('sub_group', 2000000)"))
        return false;
    Statement st(db, "INSERT INTO meta(key, value) VALUES ('schema_version', ?1)");
    st.Bind(1, std::to_string(kSchemaVersion));
    if (!st.Run()) return false;
    return tx.Commit();
}

bool IntegrityCheck(Database& db, std::string* report) {
    Statement st(db, "PRAGMA integrity_check");
    std::string all;
    while (st.Step()) {
        if (!all.empty()) all += '\n';
        all += st.Text(0);
    }
    if (report) *report = all;
    return !st.Failed() && all == "ok";
}

std::optional<std::uint16_t> SubGroupAddress(Database& db, std::int64_t subGroupId) {
    Statement st(db,
                 "SELECT mg.number, mid.number, sg.number FROM sub_group sg "
                 "JOIN middle_group mid ON mid.id = sg.middle_group_id "
                 "JOIN main_group mg ON mg.id = mid.main_group_id WHERE sg.id = ?1");
    st.Bind(1, subGroupId);
    if (!st.Step()) return std::nullopt;
    return static_cast<std::uint16_t>(((st.Int(0) & 0x1F) << 11) | ((st.Int(1) & 7) << 8) | (st.Int(2) & 0xFF));
}

bool RemoveObjectLink(Database& db, std::int64_t deviceObjectId, std::int64_t subGroupId, std::int64_t* flagTakenBy) {
    if (flagTakenBy) *flagTakenBy = 0;
    Statement find(db, "SELECT position, sending FROM sub_to_object WHERE device_object_id = ?1 AND sub_group_id = ?2");
    find.Bind(1, deviceObjectId).Bind(2, subGroupId);
    if (!find.Step()) return false;
    const std::int64_t position = find.Int(0);
    const bool sent = find.Int(1) > 0;
    find.Reset();
    Statement del(db, "DELETE FROM sub_to_object WHERE device_object_id = ?1 AND sub_group_id = ?2");
    del.Bind(1, deviceObjectId).Bind(2, subGroupId);
    Statement shift(db, "UPDATE sub_to_object SET position = position - 1 WHERE device_object_id = ?1 AND position > ?2");
    shift.Bind(1, deviceObjectId).Bind(2, position);
    if (!del.Run() || !shift.Run()) return false;
    if (!sent) return true;
    Statement first(db, "SELECT id, sub_group_id FROM sub_to_object WHERE device_object_id = ?1 AND NOT EXISTS "
                        "(SELECT 1 FROM sub_to_object WHERE device_object_id = ?1 AND sending > 0) "
                        "ORDER BY position LIMIT 1");
    first.Bind(1, deviceObjectId);
    if (!first.Step()) return !first.Failed();
    const std::int64_t link = first.Int(0), takenBy = first.Int(1);
    first.Reset();
    Statement set(db, "UPDATE sub_to_object SET sending = 1 WHERE id = ?1");
    set.Bind(1, link);
    if (!set.Run()) return false;
    if (flagTakenBy) *flagTakenBy = takenBy;
    return true;
}

}  // namespace etsdb
