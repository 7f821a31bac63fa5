#include "host/ProjectRegister.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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
};

std::string Clean(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    const QString canonical = info.canonicalFilePath();
    return (canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical).toStdString();
}

// The project id and host folder a project file holds now.
std::optional<Entry> Holds(etsdb::Database& db, const std::string& file) {
    const auto id = db.QueryInt("SELECT id FROM project ORDER BY id LIMIT 1");
    const std::string folder = HostFolder(db, file);
    if (!id || folder.empty()) return std::nullopt;
    return Entry{Clean(file), *id, Clean(folder)};
}

// What another project file holds, when it is still a project file; `known`
// (what the record says of it) when the file is there but cannot be opened
// now: a file out of reach for a moment keeps what it holds.
std::optional<Entry> HoldsNow(const std::string& file, std::optional<Entry> known = std::nullopt) {
    if (!QFileInfo(QString::fromStdString(file)).isFile()) return std::nullopt;
    etsdb::Database db;
    if (!db.Open(file, etsdb::kDefaultBusyTimeoutMs, etsdb::Access::ReadOnly)) return known;
    return Holds(db, file);
}

std::vector<Entry> ReadRegister(const std::string& path) {
    std::vector<Entry> entries;
    std::string bytes;
    if (!win::ReadWholeFile(path, bytes)) return entries;
    const QJsonArray list =
        QJsonDocument::fromJson(QByteArray::fromStdString(bytes)).object().value(QStringLiteral("projects")).toArray();
    for (const auto& v : list) {
        const QJsonObject o = v.toObject();
        Entry e{o.value(QStringLiteral("file")).toString().toStdString(),
                static_cast<std::int64_t>(o.value(QStringLiteral("id")).toDouble()),
                o.value(QStringLiteral("hostFolder")).toString().toStdString()};
        if (!e.file.empty()) entries.push_back(e);
    }
    return entries;
}

bool WriteRegister(const std::string& path, const std::vector<Entry>& entries) {
    QJsonArray list;
    for (const auto& e : entries)
        list.append(QJsonObject{{QStringLiteral("file"), QString::fromStdString(e.file)},
                                {QStringLiteral("id"), static_cast<double>(e.id)},
                                {QStringLiteral("hostFolder"), QString::fromStdString(e.hostFolder)}});
    const QByteArray json = QJsonDocument(QJsonObject{{QStringLiteral("projects"), list}}).toJson();
    return win::WriteWholeFileAtomic(path, json.toStdString());
}

// Holds the register's lock while it lives (none when it cannot be made: the
// claim then goes on without the record).
class RegisterLock {
public:
    explicit RegisterLock(const std::string& registerPath) {
        fd_ = ::open((registerPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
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

private:
    int fd_ = -1;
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

// The old folder's settings go along; its exports stay with their project.
void CopyHostSettings(const std::string& from, const std::string& to) {
    const QString source = QString::fromStdString(from), target = QString::fromStdString(to);
    QDir().mkpath(target + QStringLiteral("/Profile"));
    QFile::copy(source + QStringLiteral("/Ets20.ini"), target + QStringLiteral("/Ets20.ini"));
    const QDir profile(source + QStringLiteral("/Profile"));
    for (const QFileInfo& f : profile.entryInfoList(QDir::Files))
        QFile::copy(f.filePath(), target + QStringLiteral("/Profile/") + f.fileName());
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

}  // namespace

std::string DefaultRegisterPath() {
    return win::PathJoin(win::WritableDirFor(win::ExeDir()), "etshost-projekte.json");
}

Claim ClaimProject(const std::string& registerPath, const std::string& projectPath, etsdb::Database& db) {
    Claim claim;
    // Locked before the file is read: a second host claiming the same file
    // meanwhile finds what the first gave it.
    RegisterLock lock(registerPath);
    const auto self = Holds(db, projectPath);
    if (!self) {
        // A project without a host folder or project keeps nothing per either.
        claim.ok = true;
        return claim;
    }
    std::vector<Entry> entries;
    if (lock.Held()) entries = ReadRegister(registerPath);

    // Entries of files that are gone are dropped; one that shares this
    // file's folder or id is checked against what its file holds now (it may
    // have been given others meanwhile). This file's own entry is written
    // anew below.
    std::vector<Entry> kept;
    for (const auto& e : entries) {
        if (e.file == self->file) continue;
        if (e.hostFolder != self->hostFolder && e.id != self->id) {
            if (QFileInfo(QString::fromStdString(e.file)).isFile()) kept.push_back(e);
        } else if (auto now = HoldsNow(e.file, e)) {
            kept.push_back(*now);
        }
    }
    entries = kept;
    for (const auto& e : entries) {
        if (claim.folderOwner.empty() && e.hostFolder == self->hostFolder) claim.folderOwner = e.file;
        if (claim.idOwner.empty() && e.id == self->id) claim.idOwner = e.file;
    }
    // A folder nobody recorded belongs to the file whose name it bears, when
    // that file is beside it and uses it: the original of a copy made before
    // either was opened here.
    const QFileInfo selfInfo(QString::fromStdString(self->file));
    const QFileInfo folderInfo(QString::fromStdString(self->hostFolder));
    if (claim.folderOwner.empty() && folderInfo.fileName().endsWith(QStringLiteral(".host"))) {
        const QString stem = folderInfo.fileName().chopped(5);
        if (stem != selfInfo.completeBaseName()) {
            QString name = folderInfo.absolutePath() + QLatin1Char('/') + stem;
            if (!selfInfo.suffix().isEmpty()) name += QLatin1Char('.') + selfInfo.suffix();
            const auto other = HoldsNow(Clean(name.toStdString()));
            if (other && other->file != self->file && other->hostFolder == self->hostFolder) {
                claim.folderOwner = other->file;
                if (other->id == self->id) claim.idOwner = other->file;
                entries.push_back(*other);
            }
        }
    }

    Entry mine = *self;
    if (!claim.folderOwner.empty()) {
        mine.hostFolder = FreeHostFolder(selfInfo, entries);
        CopyHostSettings(self->hostFolder, mine.hostFolder);
        if (!FillHostFolder(mine.hostFolder, claim.error)) {
            QDir(QString::fromStdString(mine.hostFolder)).removeRecursively();
            return claim;
        }
        claim.newHostFolder = true;
    }
    if (!claim.idOwner.empty()) {
        for (bool used = true; used;) {
            mine.id = NewProjectId();
            used = mine.id == self->id;
            for (const auto& e : entries) used = used || e.id == mine.id;
        }
        claim.newProjectId = true;
    }
    if (claim.newHostFolder || claim.newProjectId) {
        etsdb::Transaction tx(db);
        bool ok = tx.Ok();
        if (ok && claim.newHostFolder) {
            // The folder lies beside the file: stored by its name, as a new
            // project's is. A profile folder inside the old folder moves along.
            const std::string name = QFileInfo(QString::fromStdString(mine.hostFolder)).fileName().toStdString();
            std::string profile;
            {
                etsdb::Statement st(db, "SELECT profile_dir FROM host_info WHERE id = 1");
                if (st.Step()) profile = st.Text(0);
            }
            const std::string resolved =
                profile.empty() || profile[0] == '/'
                    ? Clean(profile)
                    : Clean(selfInfo.absolutePath().toStdString() + "/" + profile);
            if (resolved == self->hostFolder) profile = name;
            else if (resolved.rfind(self->hostFolder + "/", 0) == 0)
                profile = name + resolved.substr(self->hostFolder.size());
            etsdb::Statement st(db, "UPDATE host_info SET host_dir = ?1, profile_dir = ?2 WHERE id = 1");
            st.Bind(1, name).Bind(2, profile);
            ok = st.Run();
        }
        if (ok && claim.newProjectId) ok = MoveProjectId(db, self->id, mine.id);
        if (!ok || !tx.Commit()) {
            claim.error = "Projektdatei nicht geändert: " + db.LastError();
            // The folder was made for this claim alone (no file had it).
            if (claim.newHostFolder) QDir(QString::fromStdString(mine.hostFolder)).removeRecursively();
            return claim;
        }
    }
    claim.hostFolder = mine.hostFolder;
    claim.projectId = mine.id;
    entries.push_back(mine);
    if (lock.Held()) WriteRegister(registerPath, entries);
    claim.ok = true;
    return claim;
}

}  // namespace host
