#include "host/ProjectRegister.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "host/HostProject.h"
#include "platform/ets2cdi/EtsDatabase.h"
#include "platform/win/FileIo.h"
#include "platform/win/Paths.h"

namespace host {

namespace {

struct Entry {
    std::string file;  // the project file, canonical
    std::int64_t id = 0;
    std::string hostFolder;  // absolute, clean
    std::string servedFrom;  // where the file was last served from (clean; empty: never, or by an older host)
    // The file as the file system knows it: a file moved within its file
    // system keeps its device and inode, a copy has an inode of its own.
    bool hasInode = false;  // false: not known (an entry of an older host, a file that cannot be read)
    std::uint64_t device = 0, inode = 0;
    // Not at its path any more (moved away, or deleted: nobody can tell
    // which): kept in the record so that the file, found again, is known
    // as itself and its copy as a copy. It holds nothing against others.
    bool missing = false;
    // The files that stood at this path before this one (a backup put back
    // with mv is a new inode at the old name), newest first: a program may
    // still serve one of them on its channel, which a stop at this path
    // reaches too.
    std::vector<etsdb::FileIdentity> before = {};
};

// How many files that stood at a path before the one there now an entry
// keeps.
constexpr std::size_t kMaxBefore = 8;

// How many entries of files that are no longer at their path the record
// keeps, the newest: enough for the moves between two openings of a file,
// while files deleted long ago do not make the record grow without end.
constexpr std::size_t kMaxMissing = 64;

// The meta row that keeps the path a project file was last served from: a
// copy carries its original's path, so the file itself tells that it is one.
constexpr const char* kServedFromKey = "served_from";

// A system error as etshost says it.
std::string Reason(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return "keine Berechtigung";
    case ENOENT:
        return "nicht vorhanden";
    case EISDIR:
        return "ein Ordner statt einer Datei";
    case ENOTDIR:
        return "ein Teil des Pfads ist kein Ordner";
    case EROFS:
        return "nur lesbares Dateisystem";
    case ENOSPC:
    case EDQUOT:
        return "kein Platz auf dem Datenträger";
    default:
        return std::string(std::strerror(error)) + " (Fehler " + std::to_string(error) + ")";
    }
}

// What a path names when it is no regular file, as etshost says it.
std::string KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "ein Ordner statt einer Datei";
    if (S_ISFIFO(mode)) return "keine gewöhnliche Datei, sondern eine benannte Pipe (FIFO)";
    if (S_ISSOCK(mode)) return "keine gewöhnliche Datei, sondern ein Socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "keine gewöhnliche Datei, sondern ein Gerät";
    return "keine gewöhnliche Datei";
}

// Reads a file of etshost's own or of the host folder whole; only a regular
// file (or a link to one) is read. A pipe would hold the record's lock until
// somebody writes into it, a device would never end. False with the reason
// (and the system's error, EINVAL for a path that is no file).
bool ReadRegularFile(const std::string& path, std::string& bytes, std::string& reason, int* error = nullptr) {
    int why = 0;
    if (win::ReadWholeFile(path, bytes, &why)) return true;
    struct stat st {};
    if ((why == win::kNotRegularFile || why == EISDIR) && ::stat(path.c_str(), &st) == 0) {
        reason = KindOf(st.st_mode);
        why = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    } else {
        if (why == win::kNotRegularFile) why = EINVAL;
        reason = Reason(why);
    }
    if (error) *error = why;
    return false;
}

std::string Clean(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    const QString canonical = info.canonicalFilePath();
    return (canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical).toStdString();
}

// Whether two paths name one file (the same path, or a second name of it: a
// hard link).
bool SameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Notes the device and inode of the regular file at the entry's path; false
// when there is none.
bool NoteInode(Entry& e) {
    const auto file = etsdb::IdentityOf(e.file, etsdb::FileKind::Regular);
    if (!file) return false;
    e.hasInode = true;
    e.device = file->device;
    e.inode = file->inode;
    return true;
}

// Whether both are known as the same inode of the same device.
bool SameInode(const Entry& a, const Entry& b) {
    return a.hasInode && b.hasInode && a.device == b.device && a.inode == b.inode;
}

// Whether the record's entry names this file (its id aside): by device and
// inode; by its path or a second name of it where the record knows no inode
// (an older host's entry), or where the file at that path holds the entry's
// id (saved back by a tool that renames a new file over the old one: only
// the path can tell that it is the same project).
bool Names(const Entry& e, const Entry& file) {
    if (SameInode(e, file)) return true;
    if (!SameFile(e.file, file.file)) return false;
    return !e.hasInode || e.id == file.id;
}

// The project id and host folder a project file holds now.
std::optional<Entry> Holds(etsdb::Database& db, const std::string& file) {
    const auto id = db.QueryInt("SELECT id FROM project ORDER BY id LIMIT 1");
    const std::string folder = HostFolder(db, file);
    if (!id || folder.empty()) return std::nullopt;
    Entry e{Clean(file), *id, Clean(folder), {}};
    NoteInode(e);
    etsdb::Statement st(db, "SELECT value FROM meta WHERE key = ?1");
    st.Bind(1, std::string(kServedFromKey));
    if (st.Step() && !st.Text(0).empty()) e.servedFrom = Clean(st.Text(0));
    return e;
}

// What another project file holds, when it is still a project file; `known`
// (what the record says of it) when the file is there but cannot be opened
// now: a file out of reach for a moment keeps what it holds.
std::optional<Entry> HoldsNow(const std::string& file, std::optional<Entry> known = std::nullopt) {
    if (!QFileInfo(QString::fromStdString(file)).isFile()) return std::nullopt;
    etsdb::Database db;
    if (!db.Open(file, etsdb::kDefaultBusyTimeoutMs, etsdb::Access::ReadOnly))
        return db.LastOpenError() == etsdb::OpenError::Unreadable ? known : std::nullopt;
    return Holds(db, file);
}

// The file a project file was copied from, when it names one: the path it was
// last served from is another file that holds the same id. A path that is
// gone (or now holds another project) means the file was moved or renamed. A
// file there that cannot be read for a moment is taken for the original: the
// copy then takes an id of its own rather than the original losing its own.
std::optional<Entry> OriginalOf(etsdb::Database& db, const Entry& self) {
    if (self.servedFrom.empty() || SameFile(self.servedFrom, self.file)) return std::nullopt;
    if (!QFileInfo(QString::fromStdString(self.servedFrom)).isFile()) return std::nullopt;
    // What it holds when it cannot be read: the id of the copy, and the host
    // folder the copy's stored one names from there.
    Entry unread{self.servedFrom, self.id, Clean(HostFolder(db, self.servedFrom)), {}};
    const auto other = HoldsNow(self.servedFrom, unread);
    if (!other || other->id != self.id) return std::nullopt;
    return other;
}

// The record's entry of the file a project file was copied from, when that
// file is no longer where it stood (moved away or deleted, which nobody can
// tell) and the file is another inode of the same device: a file moved
// within its file system keeps its inode, so it is a copy. Another device
// cannot tell a copy from the original moved there (a move between file
// systems copies the file): the path decides as before.
std::optional<Entry> RecordedOriginal(const std::vector<Entry>& entries, const Entry& self) {
    if (self.servedFrom.empty() || !self.hasInode) return std::nullopt;
    for (const auto& e : entries)
        if (e.missing && e.file == self.servedFrom && e.id == self.id && e.hasInode && e.device == self.device &&
            e.inode != self.inode)
            return e;
    return std::nullopt;
}

// The record as read: its entries, or why it could not be read.
struct Record {
    std::vector<Entry> entries;
    std::string broken;    // why it is no record (empty: it is one)
};

Record ReadRegister(const std::string& path) {
    Record record;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            record.broken = Reason(errno);
        }
        return record;
    }
    std::string bytes;
    if (std::string why; !ReadRegularFile(path, bytes, why)) {
        record.broken = why;
        return record;
    }
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(bytes), &parse);
    if (parse.error != QJsonParseError::NoError) {
        record.broken = "kein lesbarer Inhalt ab Byte " + std::to_string(parse.offset);
        return record;
    }
    const QJsonValue projects = doc.object().value(QStringLiteral("projects"));
    if (!projects.isArray()) {
        record.broken = "keine Liste der Projektdateien";
        return record;
    }
    const QJsonArray list = projects.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonObject o = list[i].toObject();
        const QJsonValue file = o.value(QStringLiteral("file")), id = o.value(QStringLiteral("id")),
                         folder = o.value(QStringLiteral("hostFolder"));
        if (!file.isString() || file.toString().isEmpty() || !id.isDouble() || !folder.isString()) {
            record.broken = "Eintrag " + std::to_string(i + 1) + " unvollständig";
            record.entries.clear();
            return record;
        }
        Entry e{file.toString().toStdString(), static_cast<std::int64_t>(id.toDouble()),
                folder.toString().toStdString(), {}};
        // Kept as decimal texts: a JSON number holds no 64-bit inode exactly.
        // An entry without them (an older host's) is known by its path.
        bool device = false, inode = false;
        e.device = o.value(QStringLiteral("device")).toString().toULongLong(&device);
        e.inode = o.value(QStringLiteral("inode")).toString().toULongLong(&inode);
        e.hasInode = device && inode;
        for (const QJsonValue b : o.value(QStringLiteral("before")).toArray()) {
            etsdb::FileIdentity was;
            was.device = b.toObject().value(QStringLiteral("device")).toString().toULongLong(&device);
            was.inode = b.toObject().value(QStringLiteral("inode")).toString().toULongLong(&inode);
            if (device && inode) e.before.push_back(was);
        }
        record.entries.push_back(e);
    }
    return record;
}

bool WriteRegister(const std::string& path, const std::vector<Entry>& entries, int& error) {
    QJsonArray list;
    for (const auto& e : entries) {
        // An older host reads the first three and passes over the others.
        QJsonObject o{{QStringLiteral("file"), QString::fromStdString(e.file)},
                      {QStringLiteral("id"), static_cast<double>(e.id)},
                      {QStringLiteral("hostFolder"), QString::fromStdString(e.hostFolder)}};
        if (e.hasInode) {
            o.insert(QStringLiteral("device"), QString::number(e.device));
            o.insert(QStringLiteral("inode"), QString::number(e.inode));
        }
        QJsonArray before;
        for (const auto& b : e.before)
            before.append(QJsonObject{{QStringLiteral("device"), QString::number(b.device)},
                                      {QStringLiteral("inode"), QString::number(b.inode)}});
        if (!before.isEmpty()) o.insert(QStringLiteral("before"), before);
        list.append(o);
    }
    const QByteArray json = QJsonDocument(QJsonObject{{QStringLiteral("projects"), list}}).toJson();
    return win::WriteWholeFileAtomic(path, json.toStdString(), win::Sync::Now, &error);
}

// A record that cannot be read is moved aside under a name of its own, never
// overwritten: it may hold the entries of projects that are not open now, and
// the user may want to look at it. Answers the new name (empty: it stays).
std::string SetAside(const std::string& path, int& error) {
    const std::string base =
        path + ".defekt-" + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
    for (int n = 1; n < 100; ++n) {
        const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
        struct stat st {};
        if (::lstat(name.c_str(), &st) == 0) continue;
        if (::rename(path.c_str(), name.c_str()) == 0) return name;
        error = errno;
        return {};
    }
    error = EEXIST;
    return {};
}

// Holds the register's lock while it lives (none when it cannot be made: the
// claim then goes on with the record as it reads, and writes none).
class RegisterLock {
public:
    explicit RegisterLock(const std::string& registerPath) {
        // Not blocking at the open: a pipe in its place would wait for a
        // reader. Only a regular file serves as the lock.
        fd_ = ::open((registerPath + ".lock").c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
        struct stat st {};
        if (fd_ < 0) {
            error_ = Reason(errno);
        } else if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            error_ = st.st_mode ? KindOf(st.st_mode) : Reason(errno);
            ::close(fd_);
            fd_ = -1;
        } else if (::flock(fd_, LOCK_EX) != 0) {
            error_ = Reason(errno);
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~RegisterLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    RegisterLock(const RegisterLock&) = delete;
    RegisterLock& operator=(const RegisterLock&) = delete;
    bool Held() const { return fd_ >= 0; }
    // Why it is not held.
    const std::string& Error() const { return error_; }

private:
    int fd_ = -1;
    std::string error_;
};

// A host folder beside the project file, named after it, that no file uses.
std::string FreeHostFolder(const QFileInfo& project, const std::vector<Entry>& entries) {
    const QString base = project.absolutePath() + QLatin1Char('/') + project.completeBaseName();
    for (int n = 1;; ++n) {
        const QString name = base + (n == 1 ? QString() : QStringLiteral("-") + QString::number(n)) +
                             QStringLiteral(".host");
        bool used = QFileInfo::exists(name);
        for (const auto& e : entries) used = used || e.hostFolder == name.toStdString();
        if (!used) return name.toStdString();
    }
}

// Copies one file of the old host folder into the new one; a name that is
// not there is no failure (the new folder is then filled as a new project's).
bool CopySetting(const QString& from, const QString& to, std::string& error) {
    const std::string source = from.toStdString();
    std::string bytes, reason;
    int why = 0;
    if (!ReadRegularFile(source, bytes, reason, &why)) {
        // Nothing at all by that name (not even a link to nothing): no failure.
        struct stat st {};
        if (why == ENOENT && ::lstat(source.c_str(), &st) != 0) return true;
        error = source + " nicht lesbar: " + reason;
        return false;
    }
    if (!win::WriteWholeFileAtomic(to.toStdString(), bytes, win::Sync::Now, &why)) {
        error = to.toStdString() + " nicht geschrieben: " + Reason(why);
        return false;
    }
    return true;
}

// The old folder's settings go along; its exports stay with their project. A
// setting that cannot be copied refuses the copy: a default in its place
// would show the project otherwise than its original (two levels as three).
bool CopyHostSettings(const std::string& from, const std::string& to, std::string& error) {
    const QString source = QString::fromStdString(from), target = QString::fromStdString(to);
    if (!QDir().mkpath(target + QStringLiteral("/Profile"))) {
        error = "Ordner nicht anlegbar: " + to + "/Profile";
        return false;
    }
    if (!CopySetting(source + QStringLiteral("/Ets20.ini"), target + QStringLiteral("/Ets20.ini"), error))
        return false;
    const QDir profile(source + QStringLiteral("/Profile"));
    for (const QFileInfo& f : profile.entryInfoList(QDir::Files | QDir::System | QDir::Hidden))
        if (!CopySetting(f.filePath(), target + QStringLiteral("/Profile/") + f.fileName(), error)) return false;
    return true;
}

// Moves the project's rows to another project id; the references first, as the
// database checks them.
bool MoveProjectId(etsdb::Database& db, std::int64_t from, std::int64_t to) {
    const char* const steps[] = {
        "INSERT INTO project(id, name) SELECT ?2, name FROM project WHERE id = ?1",
        "UPDATE area SET project_id = ?2 WHERE project_id = ?1",
        "UPDATE device SET project_id = ?2 WHERE project_id = ?1",
        "UPDATE main_group SET project_id = ?2 WHERE project_id = ?1",
        "DELETE FROM project WHERE id = ?1",
    };
    for (const char* sql : steps) {
        etsdb::Statement st(db, sql);
        st.Bind(1, from);
        if (std::strstr(sql, "?2")) st.Bind(2, to);
        if (!st.Run()) return false;
    }
    return true;
}

// The host_info row's texts of the host folder and the profile folder.
struct FolderTexts {
    std::string hostDir, profileDir;
};

FolderTexts StoredFolders(etsdb::Database& db) {
    FolderTexts t;
    etsdb::Statement st(db, "SELECT host_dir, profile_dir FROM host_info WHERE id = 1");
    if (st.Step()) {
        t.hostDir = st.Text(0);
        t.profileDir = st.Text(1);
    }
    return t;
}

// The profile folder's text when the host folder `from` (clean) is now named
// `to`: a profile folder inside it goes along, one elsewhere stays as it is.
// A relative text is taken from `base`, the folder of the project file.
std::string ProfileAlong(const std::string& profile, const std::string& base, const std::string& from,
                         const std::string& to) {
    const std::string resolved = profile.empty() || profile[0] == '/' ? Clean(profile) : Clean(base + "/" + profile);
    if (resolved == from) return to;
    if (resolved.rfind(from + "/", 0) == 0) return to + resolved.substr(from.size());
    return profile;
}

std::string FolderOf(const std::string& file) {
    return QFileInfo(QString::fromStdString(file)).absolutePath().toStdString();
}

}  // namespace

std::string DefaultRegisterPath() {
    return win::PathJoin(win::WritableDirFor(win::ExeDir()), "etshost-projekte.json");
}

namespace {

// The record as this claim reads it. One that cannot be read is set aside
// and named, never written over; `writeRecord` is cleared where the claim
// must not write it (no lock, or a broken record that stays where it is).
Record ReadRecordFor(const std::string& registerPath, const RegisterLock& lock, const std::string& file,
                     std::vector<std::string>& notes, bool& writeRecord) {
    const Record record = ReadRegister(registerPath);
    writeRecord = lock.Held();
    if (!lock.Held())
        notes.push_back("Projektliste " + registerPath + " nicht beschreibbar: ihre Sperrdatei " + registerPath +
                        ".lock ist nicht anlegbar (" + lock.Error() + "); die Zuordnung von " + file +
                        " wird nicht notiert");
    if (!record.broken.empty()) {
        int why = 0;
        const std::string aside = lock.Held() ? SetAside(registerPath, why) : std::string();
        if (!aside.empty()) {
            notes.push_back("Projektliste " + registerPath + " unlesbar (" + record.broken + "); beiseitegelegt als " +
                            aside + ", eine neue wird angelegt");
        } else {
            notes.push_back("Projektliste " + registerPath + " unlesbar (" + record.broken + ")" +
                            (why ? "; nicht beiseitegelegt (" + Reason(why) + "), sie bleibt unverändert"
                                 : std::string()));
            writeRecord = false;
        }
    }
    return record;
}

// Whether this machine's record names the file at `file` with `id`: by its
// inode, or by its path where that tells.
bool RecordedWith(const Record& record, const std::string& file, std::int64_t id) {
    Entry probe{Clean(file), id, {}, {}};
    if (!NoteInode(probe)) return false;
    return std::any_of(record.entries.begin(), record.entries.end(),
                       [&](const Entry& e) { return e.id == id && Names(e, probe); });
}

// How the record knows the file that is claimed.
struct Binding {
    // It names this very file with the id it holds: the file keeps its id,
    // whatever path it carries (a file brought back over itself from a copy
    // that was worked on elsewhere names the copy), and wherever it was moved
    // within its file system (its inode). The record cannot tell when it
    // names the other file with that id as well.
    bool recorded = false;
    // Recorded at the path it stands at (or a second name of it), not only
    // as the inode that stood elsewhere.
    bool here = false;
};

Binding BindingOf(const Record& record, const Entry& self) {
    Binding b;
    b.recorded = RecordedWith(record, self.file, self.id) &&
                 (self.servedFrom.empty() || SameFile(self.servedFrom, self.file) ||
                  !RecordedWith(record, self.servedFrom, self.id));
    b.here = b.recorded && std::any_of(record.entries.begin(), record.entries.end(), [&](const Entry& e) {
                 return e.id == self.id && SameFile(e.file, self.file);
             });
    return b;
}

// The files the record knows at `file` other than `now` (the file there
// now), newest first: each entry's own where it names another, and those
// that stood there before it.
std::vector<etsdb::FileIdentity> FilesBefore(const std::vector<Entry>& entries, const std::string& file,
                                             const std::optional<etsdb::FileIdentity>& now) {
    std::vector<etsdb::FileIdentity> out;
    auto add = [&](const etsdb::FileIdentity& f) {
        if (f != now && std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
    };
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->file != file) continue;
        if (it->hasInode) add({it->device, it->inode});
        for (const auto& b : it->before) add(b);
    }
    return out;
}

// What a file of the record holds now, with the files the record knew to
// have stood at its path before it (the record's file among them when another
// inode stands there now): its entry is written anew, and a stop at its path
// still reaches their programs.
Entry Renewed(const Entry& now, const Entry& known) {
    Entry e = now;
    e.before = FilesBefore({known}, e.file,
                           e.hasInode ? std::optional<etsdb::FileIdentity>({e.device, e.inode}) : std::nullopt);
    if (e.before.size() > kMaxBefore) e.before.resize(kMaxBefore);
    return e;
}

// The record's entries as the files stand now. Entries of files that are
// gone are dropped, those the record knows by their inode kept as missing:
// the file may have been moved. One whose path now names another inode is
// missing as well, unless the file there holds its id (looked at only when
// it concerns this file). One that shares this file's folder or id is
// checked against what its file holds now (it may have been given others
// meanwhile). This file's own entry is left out: the claim writes it anew.
std::vector<Entry> EntriesNow(const Record& record, const Entry& self) {
    std::vector<Entry> entries;
    for (const auto& e : record.entries) {
        if (Names(e, self)) continue;
        Entry at{e.file, 0, {}, {}};
        const bool there = NoteInode(at);
        if (e.hasInode && (!there || !SameInode(e, at))) {
            // Another inode at its path: the same project only when it holds
            // the entry's id (saved back by renaming a new file over it).
            // Looked at only when it shares this file's folder or id: a file
            // that has nothing to do with this one is not opened.
            const bool shares = e.hostFolder == self.hostFolder || e.id == self.id;
            const auto now = there && shares ? HoldsNow(e.file) : std::nullopt;
            if (now && now->id == e.id) {
                entries.push_back(Renewed(*now, e));
            } else {
                Entry gone = e;
                gone.missing = true;
                entries.push_back(gone);
            }
        } else if (e.hostFolder != self.hostFolder && e.id != self.id) {
            if (there) {
                Entry kept = e;
                if (!kept.hasInode) NoteInode(kept);
                entries.push_back(kept);
            }
        } else if (auto now = HoldsNow(e.file, e)) {
            entries.push_back(Renewed(*now, e));
        }
    }
    return entries;
}

// The file this one is a copy of, when it names one: that one keeps the id,
// and the folder when the copy has the same. The record names it when it is
// no longer where it stood. A file the record binds to its id is no copy.
std::optional<Entry> CopiedFrom(etsdb::Database& db, const Entry& self, const std::vector<Entry>& entries,
                                const Binding& binding) {
    if (binding.recorded) return std::nullopt;
    if (auto original = OriginalOf(db, self)) return original;
    return RecordedOriginal(entries, self);
}

void NoteOriginal(Claim& claim, const std::optional<Entry>& original, const Entry& self) {
    if (!original) return;
    claim.idOwner = original->file;
    claim.ownerGone = original->missing;
    if (original->hostFolder == self.hostFolder) claim.folderOwner = original->file;
}

// Whether another existing project file holds a folder: by the record, or as
// the file whose name it bears beside it, or as the file this one was served
// from.
bool HeldByAnother(const Record& record, const Entry& self, const std::string& folder) {
    const QFileInfo selfInfo(QString::fromStdString(self.file));
    std::vector<std::string> files;
    for (const auto& e : record.entries)
        if (e.hostFolder == folder) files.push_back(e.file);
    const QFileInfo info(QString::fromStdString(folder));
    if (info.fileName().endsWith(QStringLiteral(".host"))) {
        QString name = info.absolutePath() + QLatin1Char('/') + info.fileName().chopped(5);
        if (!selfInfo.suffix().isEmpty()) name += QLatin1Char('.') + selfInfo.suffix();
        files.push_back(Clean(name.toStdString()));
    }
    if (!self.servedFrom.empty()) files.push_back(self.servedFrom);
    return std::any_of(files.begin(), files.end(), [&](const std::string& file) {
        if (SameFile(file, self.file)) return false;
        const auto now = HoldsNow(file);
        return now && now->hostFolder == folder;
    });
}

// A file moved to another folder without its host folder finds it where it
// stood: its folder is named relative to it, and from where it was served
// that names a folder that is still there and that no other file holds. From
// then on it names that folder by its whole path. A host folder that is gone
// where the file names it may have moved along: the folder named after the
// file beside it, when no other file holds it. Answers the texts to store of
// the folder found (hostDir empty: none) and sets `cur`'s folder to it.
FolderTexts FindHostFolderAgain(const Record& record, const Entry& self, const FolderTexts& stored,
                                bool recordedHere, bool copy, Entry& cur) {
    FolderTexts found;
    const bool moved = !recordedHere && !copy && !self.servedFrom.empty() && !SameFile(self.servedFrom, self.file);
    if (moved && !stored.hostDir.empty() && stored.hostDir[0] != '/') {
        const std::string there = FolderOf(self.servedFrom) + "/" + stored.hostDir;
        const std::string folder = Clean(there);
        if (folder != self.hostFolder && QFileInfo(QString::fromStdString(there)).isDir() &&
            !HeldByAnother(record, self, folder)) {
            found = {there, ProfileAlong(stored.profileDir, FolderOf(self.servedFrom), folder, there)};
            cur.hostFolder = folder;
        }
    }
    if (found.hostDir.empty() && !copy && !QFileInfo(QString::fromStdString(self.hostFolder)).exists()) {
        const QFileInfo selfInfo(QString::fromStdString(self.file));
        const std::string name = selfInfo.completeBaseName().toStdString() + ".host";
        const std::string beside = Clean(FolderOf(self.file) + "/" + name);
        if (beside != self.hostFolder && QFileInfo(QString::fromStdString(beside)).isDir() &&
            !HeldByAnother(record, self, beside)) {
            found = {name, ProfileAlong(stored.profileDir, FolderOf(self.file), self.hostFolder, name)};
            cur.hostFolder = beside;
        }
    }
    return found;
}

// A file found in the record checked again when it shares the folder found
// for this one.
void CheckAgainWhoSharesTheFolder(std::vector<Entry>& entries, const std::string& folder, const Entry& self) {
    std::vector<Entry> checked;
    for (auto& e : entries) {
        if (e.missing || e.hostFolder != folder || e.id == self.id) {
            checked.push_back(e);
        } else if (auto now = HoldsNow(e.file, e)) {
            checked.push_back(Renewed(*now, e));
        }
    }
    entries.swap(checked);
}

// The other files that hold this one's folder or id. A file that names this
// one as where it was served from is a copy of this one not yet claimed: it
// owns nothing against it, unless the record binds it to the id it holds and
// it has a folder of its own (a file brought back over itself from a copy of
// it: this one is the copy). A missing file owns nothing.
void NoteOwners(Claim& claim, const std::vector<Entry>& entries, const Record& record, const Entry& self,
                const std::string& folder) {
    for (const auto& e : entries) {
        if (e.missing) continue;
        if (e.servedFrom == self.file && (e.hostFolder == folder || !RecordedWith(record, e.file, e.id))) continue;
        if (claim.folderOwner.empty() && e.hostFolder == folder) claim.folderOwner = e.file;
        if (claim.idOwner.empty() && e.id == self.id) claim.idOwner = e.file;
    }
}

// A folder nobody recorded belongs to the file whose name it bears, when
// that file is beside it and uses it: the original of a copy made before
// either was opened here.
void NoteOwnerByTheFoldersName(Claim& claim, std::vector<Entry>& entries, const Entry& self,
                               const std::string& folder) {
    const QFileInfo folderInfo(QString::fromStdString(folder));
    if (!claim.folderOwner.empty() || !folderInfo.fileName().endsWith(QStringLiteral(".host"))) return;
    const QFileInfo selfInfo(QString::fromStdString(self.file));
    const QString stem = folderInfo.fileName().chopped(5);
    if (stem == selfInfo.completeBaseName()) return;
    QString name = folderInfo.absolutePath() + QLatin1Char('/') + stem;
    if (!selfInfo.suffix().isEmpty()) name += QLatin1Char('.') + selfInfo.suffix();
    const auto other = HoldsNow(Clean(name.toStdString()));
    if (other && !SameFile(other->file, self.file) && other->hostFolder == folder && other->servedFrom != self.file) {
        claim.folderOwner = other->file;
        if (other->id == self.id) claim.idOwner = other->file;
        entries.push_back(*other);
    }
}

// A host folder of its own beside the file, with the settings of the one it
// shared; false with the claim's error (the new folder is then removed).
bool GiveOwnHostFolder(Claim& claim, Entry& mine, const std::string& shared, const std::vector<Entry>& entries) {
    mine.hostFolder = FreeHostFolder(QFileInfo(QString::fromStdString(mine.file)), entries);
    std::string why;
    if (!CopyHostSettings(shared, mine.hostFolder, why)) {
        claim.error = "Kopie nicht übernommen, ihre Einstellungen fehlen im neuen Host-Ordner: " + why;
        QDir(QString::fromStdString(mine.hostFolder)).removeRecursively();
        return false;
    }
    if (!FillHostFolder(mine.hostFolder, claim.error)) {
        QDir(QString::fromStdString(mine.hostFolder)).removeRecursively();
        return false;
    }
    claim.newHostFolder = true;
    return true;
}

// A project id of its own, held by no file of the record.
void GiveOwnProjectId(Claim& claim, Entry& mine, std::int64_t held, const std::vector<Entry>& entries) {
    for (bool used = true; used;) {
        mine.id = NewProjectId();
        used = mine.id == held;
        for (const auto& e : entries) used = used || e.id == mine.id;
    }
    claim.newProjectId = true;
}

// Writes what the claim changed into the project file in one transaction:
// the path it is served from (every claim leaves the file's own path in it,
// so that a copy made of it later tells what it is; written only when it
// changed), its host folder's texts and its project id. False with the
// claim's error (a host folder made for this claim alone is removed again).
bool WriteClaimIntoFile(etsdb::Database& db, Claim& claim, const Entry& self, const Entry& cur, const Entry& mine,
                        const FolderTexts& stored, const FolderTexts& found) {
    const bool newPath = self.servedFrom != self.file;
    if (!claim.newHostFolder && !claim.newProjectId && !newPath && found.hostDir.empty()) return true;
    etsdb::Transaction tx(db);
    bool ok = tx.Ok();
    if (ok && newPath) {
        etsdb::Statement st(db, "INSERT OR REPLACE INTO meta(key, value) VALUES (?1, ?2)");
        st.Bind(1, std::string(kServedFromKey)).Bind(2, self.file);
        ok = st.Run();
    }
    FolderTexts texts = found.hostDir.empty() ? stored : found;
    if (claim.newHostFolder) {
        // The folder lies beside the file: stored by its name, as a new
        // project's is. A profile folder inside the old folder moves along.
        const std::string name = QFileInfo(QString::fromStdString(mine.hostFolder)).fileName().toStdString();
        texts = {name, ProfileAlong(texts.profileDir, FolderOf(self.file), cur.hostFolder, name)};
    }
    if (ok && (claim.newHostFolder || !found.hostDir.empty())) {
        etsdb::Statement st(db, "UPDATE host_info SET host_dir = ?1, profile_dir = ?2 WHERE id = 1");
        st.Bind(1, texts.hostDir).Bind(2, texts.profileDir);
        ok = st.Run();
    }
    if (ok && claim.newProjectId) ok = MoveProjectId(db, self.id, mine.id);
    if (!ok || !tx.Commit()) {
        claim.error = "Projektdatei nicht geändert: " + db.LastError();
        // The folder was made for this claim alone (no file had it).
        if (claim.newHostFolder) QDir(QString::fromStdString(mine.hostFolder)).removeRecursively();
        return false;
    }
    return true;
}

// A file given an id of its own is a project of its own: where the folder it
// names is not there and bears another file's name (a copy put into another
// folder, which names the folder of its original's name there), it has the
// folder named after it beside it instead, made as a new project's. Answers
// the folder texts to store (`found` where nothing changes) and sets
// `mine`'s folder.
FolderTexts FolderOfItsOwn(const Claim& claim, Entry& mine, const Entry& self, const Entry& cur,
                           const FolderTexts& stored, const FolderTexts& found, const std::vector<Entry>& entries) {
    const QFileInfo file(QString::fromStdString(mine.file)), folder(QString::fromStdString(mine.hostFolder));
    if (!claim.newProjectId || claim.newHostFolder || !found.hostDir.empty() || folder.isDir() ||
        folder.fileName() == file.completeBaseName() + QStringLiteral(".host"))
        return found;
    mine.hostFolder = FreeHostFolder(file, entries);
    const std::string name = QFileInfo(QString::fromStdString(mine.hostFolder)).fileName().toStdString();
    return {name, ProfileAlong(stored.profileDir, FolderOf(self.file), cur.hostFolder, name)};
}

// The folder the requests use is there: one that is missing (deleted, or
// named after a moved file whose old one another file holds) is made as a
// new project's; where it cannot be, the request says so.
void MakeMissingHostFolder(Claim& claim, const std::string& folder) {
    if (QFileInfo(QString::fromStdString(folder)).isDir()) return;
    std::string why;
    if (FillHostFolder(folder, why))
        claim.madeFolder = folder;
    else
        claim.notes.push_back("Host-Ordner " + folder + " fehlt und ist nicht anlegbar (" + why + ")");
}

// The oldest entries of missing files go first, down to kMaxMissing.
void DropOldestMissing(std::vector<Entry>& entries) {
    std::size_t missing = std::count_if(entries.begin(), entries.end(), [](const Entry& e) { return e.missing; });
    for (auto it = entries.begin(); missing > kMaxMissing && it != entries.end();) {
        if (it->missing) {
            it = entries.erase(it);
            --missing;
        } else {
            ++it;
        }
    }
}

}  // namespace

Claim ClaimProject(const std::string& registerPath, const std::string& projectPath, etsdb::Database& db) {
    Claim claim;
    // Locked before the file is read: a second host claiming the same file
    // meanwhile finds what the first gave it.
    RegisterLock lock(registerPath);
    // What a killed host left half-written of the record goes; a host writing
    // it now holds the lock, so none is caught in the middle.
    if (lock.Held())
        win::RemoveStaleTempFiles(QFileInfo(QString::fromStdString(registerPath)).absolutePath().toStdString(),
                                  win::NamePattern(win::ExtractFileName(registerPath)));
    const auto self = Holds(db, projectPath);
    if (!self) {
        // A project without a host folder or project keeps nothing per either.
        claim.ok = true;
        return claim;
    }
    // The record only helps where the file cannot tell.
    bool writeRecord = false;
    const Record record = ReadRecordFor(registerPath, lock, self->file, claim.notes, writeRecord);
    const Binding binding = BindingOf(record, *self);
    std::vector<Entry> entries = EntriesNow(record, *self);

    // Whose the file's id and folder are: its original's when it is a copy,
    // else its own unless another file holds them.
    const auto original = CopiedFrom(db, *self, entries, binding);
    NoteOriginal(claim, original, *self);
    Entry cur = *self;
    const FolderTexts stored = StoredFolders(db);
    const FolderTexts found = FindHostFolderAgain(record, *self, stored, binding.here, original.has_value(), cur);
    if (!found.hostDir.empty()) claim.foundFolder = cur.hostFolder;
    if (cur.hostFolder != self->hostFolder) CheckAgainWhoSharesTheFolder(entries, cur.hostFolder, *self);
    if (original && std::none_of(entries.begin(), entries.end(),
                                 [&](const Entry& e) { return e.file == original->file; }))
        entries.push_back(*original);
    NoteOwners(claim, entries, record, *self, cur.hostFolder);
    NoteOwnerByTheFoldersName(claim, entries, *self, cur.hostFolder);

    // What another file holds, this one gets anew, in the file first.
    Entry mine = cur;
    if (!claim.folderOwner.empty() && !GiveOwnHostFolder(claim, mine, cur.hostFolder, entries)) return claim;
    if (!claim.idOwner.empty()) GiveOwnProjectId(claim, mine, self->id, entries);
    const FolderTexts texts = FolderOfItsOwn(claim, mine, *self, cur, stored, found, entries);
    if (!WriteClaimIntoFile(db, claim, *self, cur, mine, stored, texts)) return claim;
    claim.hostFolder = mine.hostFolder;
    claim.projectId = mine.id;
    MakeMissingHostFolder(claim, mine.hostFolder);

    // And then in the record, with the files that stood at its path before.
    mine.before = FilesBefore(record.entries, mine.file,
                              mine.hasInode ? std::optional<etsdb::FileIdentity>({mine.device, mine.inode})
                                            : std::nullopt);
    if (mine.before.size() > kMaxBefore) mine.before.resize(kMaxBefore);
    entries.push_back(mine);
    DropOldestMissing(entries);
    if (writeRecord) {
        int why = 0;
        if (!WriteRegister(registerPath, entries, why))
            claim.notes.push_back("Projektliste " + registerPath + " nicht geschrieben (" + Reason(why) +
                                  "); die Zuordnung von " + self->file + " wird nicht notiert");
    }
    claim.ok = true;
    return claim;
}

std::vector<etsdb::FileIdentity> FilesThatStoodAt(const std::string& registerPath, const std::string& projectPath) {
    const std::string file = Clean(projectPath);
    return FilesBefore(ReadRegister(registerPath).entries, file, etsdb::IdentityOf(file, etsdb::FileKind::Regular));
}

}  // namespace host
