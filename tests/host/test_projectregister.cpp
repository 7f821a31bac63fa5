// The host's record of its project files: a project file that holds the host
// folder or the project id of another project file still in use gets its own
// when the host opens it; the other file keeps its own, whatever became of
// the record.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/HostProject.h"
#include "host/ProductData.h"
#include "host/ProjectRegister.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/ets2cdi/EtsDatabase.h"
#include "platform/win/FileIo.h"
#include "tests/platform/Processes.h"
#include "tests/platform/TempDir.h"

namespace {

struct Held {
    std::string hostFolder;  // relative to the test's folder
    std::int64_t id = 0;
};

// What a file holds at the end of a case: its host folder, and whose id from
// before the claims ("" a new one of its own).
struct Expect {
    std::string file;
    std::string hostFolder;
    std::string idOf;
};

// Opens the named pipes of a case for writing once some seconds have passed
// and closes them again: a reader blocked on one of them then reads its end
// instead of hanging the test, and the guard tells that it had to.
class PipeGuard {
public:
    explicit PipeGuard(std::vector<std::string> pipes) : pipes_(std::move(pipes)) {
        thread_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (done_.wait_for(lock, std::chrono::seconds(5), [this] { return finished_; })) return;
            for (const auto& pipe : pipes_) {
                // Succeeds only while somebody has the pipe open for reading.
                const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    blocked_ = true;
                    ::close(fd);
                }
            }
        });
    }
    ~PipeGuard() { Stop(); }
    // Whether a reader was found waiting on a pipe.
    bool Stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        if (thread_.joinable()) thread_.join();
        return blocked_;
    }

private:
    std::vector<std::string> pipes_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::atomic<bool> blocked_{false};
};

class ProjectRegisterTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(product_.Load(DOVRA_PRODUCT_DATA_FILE, error)) << error;
    }

    std::string Path(const std::string& name) const { return dir_->File(name); }
    std::string Register() const { return dir_->File(registerName_); }
    // The files beside the record whose names begin with its own and go on
    // with `more`.
    QStringList BesideRegister(const QString& more) const {
        const QFileInfo record(QString::fromStdString(Register()));
        return record.dir().entryList({record.fileName() + more + QStringLiteral("*")},
                                      QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    }

    // What the plug-in is told of the project: its host folder and the id.
    Held HeldBy(const std::string& name) {
        TEts2Cdi link("244_ID", Path(name));
        tagETSINFO info;
        EXPECT_TRUE(link.GetEtsInfo(info)) << name;
        DAL_PROJECT project{};
        project.Size = sizeof project;
        EXPECT_EQ(link.DalGetProjectData(DAL_FIRST, -1, &project), DAL_OK) << name;
        const QString folder = QDir::cleanPath(QString::fromStdString(info.EtsPath));
        return {QDir(QString::fromStdString(dir_->Path())).relativeFilePath(folder).toStdString(), project.ProjectId};
    }

    // One step: "make A [ID]", "copy A B", "move A B", "delete A", "claim A",
    // "hostdir A TEXT" (the stored host folder; "abs" its absolute path),
    // "hardlink A B" (a second name of A), "forget A" (the file as an older host left it: no path of its own),
    // "folder A" (A, file or not, replaced by a folder), "garbage A" (bytes
    // that are no record), "link A" (a symbolic link to nothing), "fifo A"
    // (a named pipe), "record NAME" (the record's path from now on), "served
    // A B" (A as another machine served it from the path of B), "overwrite A
    // B" (A's bytes written over B, which keeps its name and inode, as cp
    // does), "replace A B" (A renamed over B: B's name now names another
    // inode, as tools do that save by rename), "oldrecord" (the record as an
    // older host wrote it: no device and inode). "move" takes folders too.
    void Step(const std::string& line) {
        std::istringstream in(line);
        std::string verb, a, b;
        in >> verb >> a >> b;
        if (verb == "record") {
            registerName_ = a;  // its folder as it is
            return;
        }
        if (verb == "oldrecord") {
            std::string bytes;
            ASSERT_TRUE(win::ReadWholeFile(Register(), bytes)) << line;
            QJsonObject record = QJsonDocument::fromJson(QByteArray::fromStdString(bytes)).object();
            QJsonArray projects = record.value("projects").toArray();
            for (qsizetype i = 0; i < projects.size(); ++i) {
                QJsonObject o = projects[i].toObject();
                ASSERT_TRUE(o.value("file").isString() && o.value("id").isDouble() && o.value("hostFolder").isString())
                    << bytes;
                o.remove("device");
                o.remove("inode");
                projects[i] = o;
            }
            record.insert("projects", projects);
            ASSERT_TRUE(win::WriteWholeFileAtomic(Register(), QJsonDocument(record).toJson().toStdString())) << line;
            return;
        }
        QDir().mkpath(QFileInfo(QString::fromStdString(Path(a))).absolutePath());
        if (!b.empty()) QDir().mkpath(QFileInfo(QString::fromStdString(Path(b))).absolutePath());
        std::string error;
        if (verb == "make") {
            host::DemoOptions options;
            options.projectId = b.empty() ? host::NewProjectId() : std::stoi(b);
            ASSERT_TRUE(host::CreateDemoProject(Path(a), product_, options, error)) << error;
        } else if (verb == "copy") {
            ASSERT_TRUE(QFile::copy(QString::fromStdString(Path(a)), QString::fromStdString(Path(b)))) << line;
        } else if (verb == "move") {
            ASSERT_TRUE(QDir().rename(QString::fromStdString(Path(a)), QString::fromStdString(Path(b)))) << line;
        } else if (verb == "replace") {
            ASSERT_EQ(std::rename(Path(a).c_str(), Path(b).c_str()), 0) << line;
        } else if (verb == "overwrite") {
            std::string bytes;
            ASSERT_TRUE(win::ReadWholeFile(Path(a), bytes)) << line;
            QFile target(QString::fromStdString(Path(b)));
            ASSERT_TRUE(target.open(QIODevice::ReadWrite | QIODevice::Truncate)) << line;
            ASSERT_EQ(target.write(bytes.data(), static_cast<qint64>(bytes.size())),
                      static_cast<qint64>(bytes.size())) << line;
        } else if (verb == "served") {
            etsdb::Database db;
            ASSERT_TRUE(db.Open(Path(a))) << line;
            etsdb::Statement st(db, "INSERT OR REPLACE INTO meta(key, value) VALUES ('served_from', ?1)");
            st.Bind(1, Path(b));
            ASSERT_TRUE(st.Run()) << line;
        } else if (verb == "fifo") {
            QFile::remove(QString::fromStdString(Path(a)));
            ASSERT_EQ(::mkfifo(Path(a).c_str(), 0644), 0) << line;
            pipes_.push_back(Path(a));
        } else if (verb == "delete") {
            ASSERT_TRUE(QFile::remove(QString::fromStdString(Path(a)))) << line;
        } else if (verb == "claim") {
            etsdb::Database db;
            ASSERT_TRUE(db.Open(Path(a))) << line;
            PipeGuard guard(pipes_);
            claim_ = host::ClaimProject(Register(), Path(a), db);
            EXPECT_FALSE(guard.Stop()) << line << ": the claim waited on a named pipe";
            ASSERT_TRUE(claim_.ok) << line << ": " << claim_.error;
        } else if (verb == "forget") {
            etsdb::Database db;
            ASSERT_TRUE(db.Open(Path(a))) << line;
            ASSERT_TRUE(db.Exec("DELETE FROM meta WHERE key <> 'schema_version'")) << line;
        } else if (verb == "folder") {
            QFile::remove(QString::fromStdString(Path(a)));
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Path(a)))) << line;
        } else if (verb == "garbage") {
            ASSERT_TRUE(win::WriteWholeFileAtomic(Path(a), "{\"projects\": [{\"file\": \"")) << line;
        } else if (verb == "hardlink") {
            ASSERT_EQ(::link(Path(a).c_str(), Path(b).c_str()), 0) << line;
        } else if (verb == "link") {
            QFile::remove(QString::fromStdString(Path(a)));
            ASSERT_EQ(::symlink(Path("nirgends").c_str(), Path(a).c_str()), 0) << line;
        } else if (verb == "hostdir") {
            etsdb::Database db;
            ASSERT_TRUE(db.Open(Path(a))) << line;
            const std::string text = b == "abs" ? host::HostFolder(db, Path(a)) : b;
            etsdb::Statement st(db, "UPDATE host_info SET host_dir = ?1 WHERE id = 1");
            st.Bind(1, text);
            ASSERT_TRUE(st.Run()) << line;
        } else {
            FAIL() << "unknown step " << line;
        }
    }

    // Takes the steps in a new folder, then checks what each file holds.
    void Run(const std::vector<std::string>& steps, const std::vector<Expect>& expect) {
        std::map<std::string, std::int64_t> before;  // the ids as made
        for (const auto& step : steps) {
            Step(step);
            if (HasFatalFailure()) return;
            std::istringstream in(step);
            std::string verb, a, b;
            in >> verb >> a >> b;
            if (verb == "make") before[a] = HeldBy(a).id;
        }
        std::vector<Held> all;
        for (const auto& e : expect) {
            const Held held = HeldBy(e.file);
            EXPECT_EQ(held.hostFolder, e.hostFolder) << e.file;
            // The folder a claim leaves the file is there for its requests.
            EXPECT_TRUE(QFileInfo(QString::fromStdString(Path(held.hostFolder))).isDir())
                << e.file << ": " << held.hostFolder << " missing";
            if (e.idOf.empty()) {
                for (const auto& [file, id] : before) EXPECT_NE(held.id, id) << e.file << " holds the id of " << file;
                EXPECT_GT(held.id, 1) << e.file;
            } else {
                EXPECT_EQ(held.id, before[e.idOf]) << e.file;
            }
            all.push_back(held);
        }
        // No two files the host uses share a folder or an id.
        for (std::size_t i = 0; i < all.size(); ++i)
            for (std::size_t j = i + 1; j < all.size(); ++j) {
                EXPECT_NE(all[i].hostFolder, all[j].hostFolder);
                EXPECT_NE(all[i].id, all[j].id);
            }
    }

    // Each case in a folder of its own, with its own record.
    void NewCase() {
        pipes_.clear();
        dir_ = std::make_unique<TempDir>();
        registerName_ = "register.json";
        claim_ = {};
    }

    std::unique_ptr<TempDir> dir_ = std::make_unique<TempDir>();
    std::string registerName_ = "register.json";
    host::Claim claim_;  // the last claim of a step
    std::vector<std::string> pipes_;  // the named pipes made by the steps
    host::ProductData product_;
};

TEST_F(ProjectRegisterTest, AFileHoldingTheFolderOrIdOfAnotherFileInUseGetsItsOwnAndTheOtherKeepsItsOwn) {
    const struct {
        const char* what;
        std::vector<std::string> steps;
        std::vector<Expect> expect;
    } cases[] = {
        {"a copy beside its original, the original opened before",
         {"make p1.etsdb", "claim p1.etsdb", "copy p1.etsdb p2.etsdb", "claim p2.etsdb", "claim p1.etsdb"},
         {{"p1.etsdb", "p1.host", "p1.etsdb"}, {"p2.etsdb", "p2.host", ""}}},
        {"a copy beside its original, the copy opened first",
         {"make p1.etsdb", "copy p1.etsdb p2.etsdb", "claim p2.etsdb", "claim p1.etsdb"},
         {{"p1.etsdb", "p1.host", "p1.etsdb"}, {"p2.etsdb", "p2.host", ""}}},
        {"two copies beside their original",
         {"make p1.etsdb", "claim p1.etsdb", "copy p1.etsdb p2.etsdb", "copy p1.etsdb p3.etsdb", "claim p3.etsdb",
          "claim p2.etsdb", "claim p1.etsdb"},
         {{"p1.etsdb", "p1.host", "p1.etsdb"}, {"p2.etsdb", "p2.host", ""}, {"p3.etsdb", "p3.host", ""}}},
        {"a copy in another folder: its folder is its own, the id is not",
         {"make p1.etsdb", "claim p1.etsdb", "copy p1.etsdb kopie/p1.etsdb", "claim kopie/p1.etsdb"},
         {{"p1.etsdb", "p1.host", "p1.etsdb"}, {"kopie/p1.etsdb", "kopie/p1.host", ""}}},
        {"a copy of a project that names its host folder by its whole path",
         {"make p1.etsdb", "hostdir p1.etsdb abs", "claim p1.etsdb", "copy p1.etsdb kopie/p2.etsdb",
          "claim kopie/p2.etsdb", "claim p1.etsdb"},
         {{"p1.etsdb", "p1.host", "p1.etsdb"}, {"kopie/p2.etsdb", "kopie/p2.host", ""}}},
        {"two projects made with the same id",
         {"make p1.etsdb 1", "make p2.etsdb 1", "claim p1.etsdb", "claim p2.etsdb", "claim p1.etsdb"},
         {{"p1.etsdb", "p1.host", "p1.etsdb"}, {"p2.etsdb", "p2.host", ""}}},
        {"a project that names the host folder of another",
         {"make p1.etsdb", "make p2.etsdb", "claim p1.etsdb", "hostdir p2.etsdb p1.host", "claim p2.etsdb"},
         {{"p1.etsdb", "p1.host", "p1.etsdb"}, {"p2.etsdb", "p2-2.host", "p2.etsdb"}}},
        {"a renamed project keeps its own",
         {"make p1.etsdb", "claim p1.etsdb", "move p1.etsdb p3.etsdb", "claim p3.etsdb"},
         {{"p3.etsdb", "p1.host", "p1.etsdb"}}},
        // The copy cannot tell an original deleted from one moved away: it
        // takes neither the folder nor the id.
        {"a copy whose original is gone from where it stood gets its own",
         {"make p1.etsdb", "claim p1.etsdb", "copy p1.etsdb p2.etsdb", "delete p1.etsdb", "claim p2.etsdb"},
         {{"p2.etsdb", "p2.host", ""}}},
        {"the same, the record written by an older host: the copy takes them over",
         {"make p1.etsdb", "claim p1.etsdb", "copy p1.etsdb p2.etsdb", "delete p1.etsdb", "oldrecord",
          "claim p2.etsdb"},
         {{"p2.etsdb", "p1.host", "p1.etsdb"}}},
        {"an original moved to another folder, its copy beside where it stood opened first",
         {"make a/p1.etsdb", "claim a/p1.etsdb", "copy a/p1.etsdb a/p2.etsdb", "move a/p1.etsdb b/p1.etsdb",
          "claim a/p2.etsdb", "claim b/p1.etsdb", "claim a/p2.etsdb"},
         {{"b/p1.etsdb", "a/p1.host", "a/p1.etsdb"}, {"a/p2.etsdb", "a/p2.host", ""}}},
        {"the same, the moved original opened first",
         {"make a/p1.etsdb", "claim a/p1.etsdb", "copy a/p1.etsdb a/p2.etsdb", "move a/p1.etsdb b/p1.etsdb",
          "claim b/p1.etsdb", "claim a/p2.etsdb", "claim b/p1.etsdb"},
         {{"b/p1.etsdb", "a/p1.host", "a/p1.etsdb"}, {"a/p2.etsdb", "a/p2.host", ""}}},
        {"an original renamed beside its copy, the copy opened first",
         {"make p1.etsdb", "claim p1.etsdb", "copy p1.etsdb p2.etsdb", "move p1.etsdb p3.etsdb", "claim p2.etsdb",
          "claim p3.etsdb"},
         {{"p3.etsdb", "p1.host", "p1.etsdb"}, {"p2.etsdb", "p2.host", ""}}},
        {"an original moved with its host folder, its copy opened first",
         {"make a/p1.etsdb", "claim a/p1.etsdb", "copy a/p1.etsdb a/p2.etsdb", "move a/p1.etsdb b/p1.etsdb",
          "move a/p1.host b/p1.host", "claim a/p2.etsdb", "claim b/p1.etsdb"},
         {{"b/p1.etsdb", "b/p1.host", "a/p1.etsdb"}, {"a/p2.etsdb", "a/p2.host", ""}}},
        {"an original moved away under a second name of it, its copy opened first",
         {"make a/p1.etsdb", "claim a/p1.etsdb", "hardlink a/p1.etsdb c/h.etsdb", "copy a/p1.etsdb a/p2.etsdb",
          "move a/p1.etsdb b/p1.etsdb", "claim a/p2.etsdb", "claim c/h.etsdb", "claim b/p1.etsdb"},
         {{"b/p1.etsdb", "a/p1.host", "a/p1.etsdb"}, {"a/p2.etsdb", "a/p2.host", ""}}},
        {"an original moved away, another project put in its place, the copy opened first",
         {"make a/p1.etsdb", "claim a/p1.etsdb", "copy a/p1.etsdb a/p2.etsdb", "move a/p1.etsdb b/p1.etsdb",
          "make a/x.etsdb", "move a/x.etsdb a/p1.etsdb", "claim a/p2.etsdb", "claim a/p1.etsdb", "claim b/p1.etsdb"},
         {{"a/p1.etsdb", "a/x.host", "a/x.etsdb"}, {"a/p2.etsdb", "a/p2.host", ""},
          {"b/p1.etsdb", "a/p1.host", "a/p1.etsdb"}}},
        {"a file saved back by a tool that renames it over itself keeps its own",
         {"make p1.etsdb", "claim p1.etsdb", "copy p1.etsdb neu.etsdb", "replace neu.etsdb p1.etsdb",
          "claim p1.etsdb"},
         {{"p1.etsdb", "p1.host", "p1.etsdb"}}},
        {"a copy of a file an older host served: the record tells",
         {"make p1.etsdb", "claim p1.etsdb", "forget p1.etsdb", "copy p1.etsdb kopie/p1.etsdb",
          "claim kopie/p1.etsdb", "claim p1.etsdb"},
         {{"p1.etsdb", "p1.host", "p1.etsdb"}, {"kopie/p1.etsdb", "kopie/p1.host", ""}}},
        {"a project moved to another folder without its host folder serves it where it stands",
         {"make a/p.etsdb", "claim a/p.etsdb", "move a/p.etsdb b/p.etsdb", "claim b/p.etsdb", "claim b/p.etsdb"},
         {{"b/p.etsdb", "a/p.host", "a/p.etsdb"}}},
        {"a project moved to another folder with its host folder",
         {"make a/p.etsdb", "claim a/p.etsdb", "move a/p.etsdb b/p.etsdb", "move a/p.host b/p.host",
          "claim b/p.etsdb"},
         {{"b/p.etsdb", "b/p.host", "a/p.etsdb"}}},
        {"a project moved and renamed, its host folder after it later",
         {"make a/p.etsdb", "claim a/p.etsdb", "move a/p.etsdb b/q.etsdb", "claim b/q.etsdb",
          "move a/p.host b/q.host", "claim b/q.etsdb"},
         {{"b/q.etsdb", "b/q.host", "a/p.etsdb"}}},
        {"a project moved beside the host folder of its name that another project holds",
         {"make a/p.etsdb", "claim a/p.etsdb", "make b/p.etsdb", "claim b/p.etsdb", "move b/p.etsdb b/q.etsdb",
          "claim b/q.etsdb", "move a/p.etsdb b/p.etsdb", "claim b/p.etsdb", "claim b/q.etsdb"},
         {{"b/p.etsdb", "a/p.host", "a/p.etsdb"}, {"b/q.etsdb", "b/p.host", "b/p.etsdb"}}},
        {"a project moved away, its old host folder held by the project now in its place",
         {"make a/p.etsdb", "claim a/p.etsdb", "move a/p.etsdb b/p.etsdb", "make a/x.etsdb", "hostdir a/x.etsdb p.host",
          "move a/x.etsdb a/p.etsdb", "claim a/p.etsdb", "claim b/p.etsdb"},
         {{"a/p.etsdb", "a/p.host", "a/x.etsdb"}, {"b/p.etsdb", "b/p.host", "a/p.etsdb"}}},
        {"a copy of a project moved without its host folder",
         {"make a/p.etsdb", "claim a/p.etsdb", "move a/p.etsdb b/p.etsdb", "claim b/p.etsdb",
          "copy b/p.etsdb c/p.etsdb", "claim c/p.etsdb", "claim b/p.etsdb"},
         {{"b/p.etsdb", "a/p.host", "a/p.etsdb"}, {"c/p.etsdb", "c/p.host", ""}}},
        {"a file copied to a stick, worked on elsewhere and copied back over itself, the stick still there",
         {"make home/p.etsdb", "claim home/p.etsdb", "copy home/p.etsdb stick/p.etsdb", "served stick/p.etsdb stick/p.etsdb",
          "overwrite stick/p.etsdb home/p.etsdb", "claim home/p.etsdb", "claim stick/p.etsdb", "claim home/p.etsdb"},
         {{"home/p.etsdb", "home/p.host", "home/p.etsdb"}, {"stick/p.etsdb", "stick/p.host", ""}}},
        {"the same, the stick's file opened here first",
         {"make home/p.etsdb", "claim home/p.etsdb", "copy home/p.etsdb stick/p.etsdb", "served stick/p.etsdb stick/p.etsdb",
          "overwrite stick/p.etsdb home/p.etsdb", "claim stick/p.etsdb", "claim home/p.etsdb"},
         {{"home/p.etsdb", "home/p.host", "home/p.etsdb"}, {"stick/p.etsdb", "stick/p.host", ""}}},
        // The copy opened while its original was away is a copy: the folder
        // it was given stays when it is deleted, so the next copy by its name
        // gets another.
        {"an original back in place, the copy opened while it was away since overwritten by a copy of it",
         {"make p1.etsdb", "claim p1.etsdb", "copy p1.etsdb p2.etsdb", "move p1.etsdb weg.etsdb", "claim p2.etsdb",
          "delete p2.etsdb", "move weg.etsdb p1.etsdb", "copy p1.etsdb p2.etsdb", "claim p1.etsdb",
          "claim p2.etsdb"},
         {{"p1.etsdb", "p1.host", "p1.etsdb"}, {"p2.etsdb", "p2-2.host", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NewCase();
        Run(c.steps, c.expect);
        if (HasFatalFailure()) return;
    }
}

TEST_F(ProjectRegisterTest, ABrokenOrMissingRecordNeverMovesAnOriginalsId) {
    // BREAK stands for what became of the record: garbage, a folder, a link
    // to nothing, gone.
    const char* const breaks[] = {"garbage register.json", "folder register.json", "link register.json",
                                  "delete register.json"};
    const struct {
        const char* what;
        std::vector<std::string> steps;
        std::vector<Expect> expect;
    } cases[] = {
        {"a copy in another folder opened first",
         {"make pm/o.etsdb", "claim pm/o.etsdb", "copy pm/o.etsdb pn/o.etsdb", "BREAK", "claim pn/o.etsdb",
          "claim pm/o.etsdb"},
         {{"pm/o.etsdb", "pm/o.host", "pm/o.etsdb"}, {"pn/o.etsdb", "pn/o.host", ""}}},
        {"a copy in another folder opened after its original",
         {"make pm/o.etsdb", "claim pm/o.etsdb", "copy pm/o.etsdb pn/o.etsdb", "BREAK", "claim pm/o.etsdb",
          "claim pn/o.etsdb", "claim pm/o.etsdb"},
         {{"pm/o.etsdb", "pm/o.host", "pm/o.etsdb"}, {"pn/o.etsdb", "pn/o.host", ""}}},
        {"a copy beside its original opened first",
         {"make p1.etsdb", "claim p1.etsdb", "copy p1.etsdb p2.etsdb", "BREAK", "claim p2.etsdb", "claim p1.etsdb"},
         {{"p1.etsdb", "p1.host", "p1.etsdb"}, {"p2.etsdb", "p2.host", ""}}},
        {"a copy made after the record broke, opened first",
         {"make p1.etsdb", "claim p1.etsdb", "BREAK", "copy p1.etsdb kopie/p2.etsdb", "claim kopie/p2.etsdb",
          "claim p1.etsdb"},
         {{"p1.etsdb", "p1.host", "p1.etsdb"}, {"kopie/p2.etsdb", "kopie/p2.host", ""}}},
        {"a renamed file",
         {"make p1.etsdb", "claim p1.etsdb", "BREAK", "move p1.etsdb p3.etsdb", "claim p3.etsdb"},
         {{"p3.etsdb", "p1.host", "p1.etsdb"}}},
        {"a file moved to another folder",
         {"make p1.etsdb", "claim p1.etsdb", "BREAK", "move p1.etsdb anders/p1.etsdb", "claim anders/p1.etsdb"},
         {{"anders/p1.etsdb", "p1.host", "p1.etsdb"}}},
        {"a file moved to another folder with its host folder",
         {"make p1.etsdb", "claim p1.etsdb", "BREAK", "move p1.etsdb anders/p1.etsdb", "move p1.host anders/p1.host",
          "claim anders/p1.etsdb"},
         {{"anders/p1.etsdb", "anders/p1.host", "p1.etsdb"}}},
    };
    for (const char* broken : breaks) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(broken) + ": " + c.what);
            NewCase();
            std::vector<std::string> steps = c.steps;
            for (auto& step : steps)
                if (step == "BREAK") step = broken;
            Run(steps, c.expect);
            if (HasFatalFailure()) return;
        }
    }
}

TEST_F(ProjectRegisterTest, ARecordThatCannotBeReadIsSetAsideAndNamedOneThatCannotBeWrittenIsSaid) {
    enum class Aside { Nothing, TheBytes, TheFolder, TheLink, ThePipe };
    // Per case: how the record is spoilt, what the claim says of it (every
    // piece in turn), what is set aside, and whether a record serves after it.
    const struct {
        const char* what;
        const char* spoil;
        std::vector<std::string> said;
        Aside aside;
        bool recordAfter;
    } cases[] = {
        {"bytes that are no record", "garbage register.json",
         {"Projektliste ", "register.json unlesbar (kein lesbarer Inhalt ab Byte ", "); beiseitegelegt als "},
         Aside::TheBytes, true},
        {"a folder in its place", "folder register.json/alt",
         {"register.json unlesbar (ein Ordner statt einer Datei); beiseitegelegt als "}, Aside::TheFolder, true},
        {"a link to nothing", "link register.json",
         {"register.json unlesbar (nicht vorhanden); beiseitegelegt als "}, Aside::TheLink, true},
        {"a named pipe in its place", "fifo register.json",
         {"register.json unlesbar (keine gewöhnliche Datei, sondern eine benannte Pipe (FIFO)); beiseitegelegt als "},
         Aside::ThePipe, true},
        {"its lock a named pipe", "fifo register.json.lock",
         {"register.json nicht beschreibbar: ihre Sperrdatei ",
          "register.json.lock ist nicht anlegbar (keine gewöhnliche Datei, sondern eine benannte Pipe (FIFO)); die "
          "Zuordnung von "},
         Aside::Nothing, false},
        {"its lock cannot be made", "folder register.json.lock",
         {"register.json nicht beschreibbar: ihre Sperrdatei ",
          "register.json.lock ist nicht anlegbar (ein Ordner statt einer Datei); die Zuordnung von ",
          "p1.etsdb wird nicht notiert"},
         Aside::Nothing, false},
        {"its folder is missing", "record fehlt/register.json",
         {"fehlt/register.json nicht beschreibbar: ihre Sperrdatei ",
          "fehlt/register.json.lock ist nicht anlegbar (nicht vorhanden); die Zuordnung von "},
         Aside::Nothing, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NewCase();
        Step("make p1.etsdb");
        Step("copy p1.etsdb kopie/p1.etsdb");
        Step(c.spoil);
        Step("claim p1.etsdb");
        if (HasFatalFailure()) return;
        ASSERT_EQ(claim_.notes.size(), 1u) << ::testing::PrintToString(claim_.notes);
        const std::string& note = claim_.notes[0];
        std::size_t at = 0;
        for (const auto& piece : c.said) {
            at = note.find(piece, at);
            ASSERT_NE(at, std::string::npos) << note << "\nlacks: " << piece;
        }
        const QStringList aside = BesideRegister(QStringLiteral(".defekt-"));
        if (c.aside == Aside::Nothing) {
            EXPECT_TRUE(aside.isEmpty()) << aside.join(' ').toStdString();
        } else {
            // Named as it is now, holding what it held.
            ASSERT_EQ(aside.size(), 1) << aside.join(' ').toStdString();
            const QString path = QFileInfo(QString::fromStdString(Register())).dir().filePath(aside[0]);
            EXPECT_NE(note.find(path.toStdString()), std::string::npos) << note;
            const QFileInfo info(path);
            std::string kept;
            switch (c.aside) {
            case Aside::TheBytes:
                ASSERT_TRUE(win::ReadWholeFile(path.toStdString(), kept));
                EXPECT_EQ(kept.rfind("{\"projects\": [", 0), 0u) << kept;
                break;
            case Aside::TheFolder:
                EXPECT_EQ(QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"alt"});
                break;
            case Aside::ThePipe: {
                struct stat st {};
                EXPECT_TRUE(::lstat(path.toStdString().c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
                break;
            }
            default:
                EXPECT_TRUE(info.isSymLink());
                break;
            }
        }
        EXPECT_EQ(QFileInfo(QString::fromStdString(Register())).isFile(), c.recordAfter);
        // The copy holds no path of its own (it was made before its original
        // was served): only a record that serves tells it from its original.
        Step("claim kopie/p1.etsdb");
        if (HasFatalFailure()) return;
        if (c.recordAfter) {
            EXPECT_TRUE(claim_.notes.empty()) << ::testing::PrintToString(claim_.notes);
            EXPECT_TRUE(claim_.newProjectId);
            EXPECT_EQ(claim_.idOwner, Path("p1.etsdb"));
        } else {
            EXPECT_EQ(claim_.notes.size(), 1u) << ::testing::PrintToString(claim_.notes);
        }
    }
}

TEST_F(ProjectRegisterTest, ACopyWhoseSettingsCannotBeCopiedIsRefusedAndKeepsWhatItHeld) {
    const struct {
        const char* what;
        const char* spoil;  // a step on the original's host folder
        const char* named;  // the file the refusal names, and why
    } cases[] = {
        {"Ets20.ini a folder", "folder p1.host/Ets20.ini", "p1.host/Ets20.ini nicht lesbar: ein Ordner statt einer Datei"},
        {"a profile file a link to nothing", "link p1.host/Profile/Dovra.ini",
         "p1.host/Profile/Dovra.ini nicht lesbar: nicht vorhanden"},
        {"a named pipe in the profile folder", "fifo p1.host/Profile/Rohr.ini",
         "p1.host/Profile/Rohr.ini nicht lesbar: keine gewöhnliche Datei, sondern eine benannte Pipe (FIFO)"},
        {"Ets20.ini a named pipe", "fifo p1.host/Ets20.ini",
         "p1.host/Ets20.ini nicht lesbar: keine gewöhnliche Datei, sondern eine benannte Pipe (FIFO)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NewCase();
        Step("make p1.etsdb");
        Step("claim p1.etsdb");
        Step("copy p1.etsdb p2.etsdb");
        Step(c.spoil);
        if (HasFatalFailure()) return;
        const Held before = HeldBy("p2.etsdb");
        etsdb::Database db;
        ASSERT_TRUE(db.Open(Path("p2.etsdb")));
        PipeGuard guard(pipes_);
        const host::Claim claim = host::ClaimProject(Register(), Path("p2.etsdb"), db);
        EXPECT_FALSE(guard.Stop()) << "the claim waited on a named pipe";
        db.Close();
        EXPECT_FALSE(claim.ok);
        EXPECT_NE(claim.error.find(c.named), std::string::npos) << claim.error;
        const Held after = HeldBy("p2.etsdb");
        EXPECT_EQ(after.hostFolder, before.hostFolder);
        EXPECT_EQ(after.id, before.id);
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Path("p2.host"))));
        EXPECT_EQ(HeldBy("p1.etsdb").hostFolder, "p1.host");
    }
}

TEST_F(ProjectRegisterTest, ACopysNewHostFolderTakesTheSettingsButNotTheExportsOfTheOld) {
    Step("make p1.etsdb");
    Step("claim p1.etsdb");
    ASSERT_TRUE(win::WriteWholeFileAtomic(Path("p1.host/Ets20.ini"), "[Common]\r\nGroupAddressLevels=2\r\n"));
    ASSERT_TRUE(win::WriteWholeFileAtomic(Path("p1.host/1.bup"), "Daten des Originals"));
    Step("copy p1.etsdb p2.etsdb");
    etsdb::Database db;
    ASSERT_TRUE(db.Open(Path("p2.etsdb")));
    const host::Claim claim = host::ClaimProject(Register(), Path("p2.etsdb"), db);
    ASSERT_TRUE(claim.ok) << claim.error;
    EXPECT_TRUE(claim.newHostFolder);
    EXPECT_TRUE(claim.newProjectId);
    EXPECT_EQ(QFileInfo(QString::fromStdString(claim.folderOwner)).fileName(), QStringLiteral("p1.etsdb"));
    EXPECT_EQ(QFileInfo(QString::fromStdString(claim.idOwner)).fileName(), QStringLiteral("p1.etsdb"));
    db.Close();

    std::string ini;
    ASSERT_TRUE(win::ReadWholeFile(Path("p2.host/Ets20.ini"), ini));
    EXPECT_EQ(ini, "[Common]\r\nGroupAddressLevels=2\r\n");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Path("p2.host/1.bup"))));
    // The product profile is found in the new folder.
    TEts2Cdi link("244_ID", Path("p2.etsdb"));
    tagETSINFO info;
    ASSERT_TRUE(link.GetEtsInfo(info));
    EXPECT_EQ(QDir::cleanPath(QString::fromStdString(info.ProfileDir)),
              QDir::cleanPath(QString::fromStdString(Path("p2.host/Profile"))));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(info.ProfileDir + info.ProfileName + ".ini")));
    // The devices and group addresses moved with the id.
    ASSERT_TRUE(db.Open(Path("p2.etsdb")));
    EXPECT_EQ(db.QueryInt("SELECT count(*) FROM project"), 1);
    EXPECT_EQ(db.QueryInt("SELECT count(*) FROM device WHERE project_id = ?1", {claim.projectId}), 1);
    EXPECT_EQ(db.QueryInt("SELECT count(*) FROM main_group WHERE project_id <> ?1", {claim.projectId}), 0);
    EXPECT_EQ(db.QueryInt("SELECT count(*) FROM area WHERE project_id <> ?1", {claim.projectId}), 0);
}

}  // namespace

TEST_F(ProjectRegisterTest, WhatAKilledHostLeftOfTheRecordGoesAndNothingElseBesideIt) {
    Step("make p1.etsdb");
    const std::string gone = std::to_string(EndedPid()), alive = std::to_string(::getpid());
    const std::vector<std::pair<std::string, bool>> files = {
        {registerName_ + ".tmp" + gone + "-aB3dE9", false},   // a killed host's write of the record
        {registerName_ + ".tmp" + alive + "-aB3dE9", true},   // a host writing it now
        {"Liste.json.tmp" + gone + "-aB3dE9", true},          // another file's
    };
    for (const auto& [name, stays] : files) ASSERT_TRUE(win::WriteWholeFileAtomic(Path(name), "x")) << name;
    Step("claim p1.etsdb");
    for (const auto& [name, stays] : files)
        EXPECT_EQ(QFileInfo::exists(QString::fromStdString(Path(name))), stays) << name;
}

// Two names of one file (a hard link) are one project: opened by either, one
// after the other, it keeps its folder and id.
TEST_F(ProjectRegisterTest, TwoNamesOfOneFileAreOneProject) {
    Step("make p1.etsdb");
    Step("claim p1.etsdb");
    const Held before = HeldBy("p1.etsdb");
    Step("hardlink p1.etsdb h1.etsdb");
    for (const char* name : {"h1.etsdb", "p1.etsdb", "h1.etsdb"}) {
        Step(std::string("claim ") + name);
        EXPECT_FALSE(claim_.newProjectId) << name;
        EXPECT_FALSE(claim_.newHostFolder) << name;
        const Held held = HeldBy(name);
        EXPECT_EQ(held.id, before.id) << name;
        EXPECT_EQ(held.hostFolder, before.hostFolder) << name;
    }
}

// A file brought back over itself from a copy worked on elsewhere names the
// copy as where it was served from; this machine's record binds it to its id,
// so it keeps it, and the copy, never opened here, is not written into the
// record until it is opened: then it is the copy.
TEST_F(ProjectRegisterTest, AFileTheRecordBindsToItsIdKeepsItAndItsCopyIsNotRecordedUntilOpened) {
    for (const char* step : {"make home/p.etsdb", "claim home/p.etsdb", "copy home/p.etsdb stick/p.etsdb",
                             "served stick/p.etsdb stick/p.etsdb", "overwrite stick/p.etsdb home/p.etsdb",
                             "claim home/p.etsdb"})
        Step(step);
    if (HasFatalFailure()) return;
    EXPECT_FALSE(claim_.newProjectId);
    EXPECT_FALSE(claim_.newHostFolder);
    std::string record;
    ASSERT_TRUE(win::ReadWholeFile(Register(), record));
    EXPECT_EQ(record.find("stick"), std::string::npos) << record;
    Step("claim stick/p.etsdb");
    EXPECT_TRUE(claim_.newProjectId);
    EXPECT_EQ(claim_.idOwner, Path("home/p.etsdb"));
    ASSERT_TRUE(win::ReadWholeFile(Register(), record));
    EXPECT_NE(record.find("stick/p.etsdb"), std::string::npos) << record;
}

// The host folder a claim leaves a file is there for its requests: one that
// was deleted is made again as a new project's, one whose place a file takes
// is named.
TEST_F(ProjectRegisterTest, AMissingHostFolderIsMadeWhenTheFileIsClaimedOrNamed) {
    Step("make p1.etsdb");
    Step("claim p1.etsdb");
    ASSERT_TRUE(QDir(QString::fromStdString(Path("p1.host"))).removeRecursively());
    Step("claim p1.etsdb");
    EXPECT_EQ(claim_.madeFolder, Path("p1.host"));
    EXPECT_TRUE(claim_.notes.empty()) << ::testing::PrintToString(claim_.notes);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(Path("p1.host/Ets20.ini"))).isFile());
    EXPECT_TRUE(QFileInfo(QString::fromStdString(Path("p1.host/Profile"))).isDir());

    ASSERT_TRUE(QDir(QString::fromStdString(Path("p1.host"))).removeRecursively());
    ASSERT_TRUE(win::WriteWholeFileAtomic(Path("p1.host"), "kein Ordner"));
    Step("claim p1.etsdb");
    EXPECT_TRUE(claim_.madeFolder.empty());
    ASSERT_EQ(claim_.notes.size(), 1u) << ::testing::PrintToString(claim_.notes);
    EXPECT_EQ(claim_.notes[0].rfind("Host-Ordner " + Path("p1.host") + " fehlt und ist nicht anlegbar (Ordner nicht "
                                    "anlegbar: " + Path("p1.host") + "/Profile)", 0),
              0u)
        << claim_.notes[0];
}

// A file given an id of its own is a project of its own, and its host folder
// is named after it: a copy put into another folder names the folder of its
// original's name there, which it does not take when it is not there. A file
// that keeps its id (moved or renamed) keeps the folder it names, made again
// when it is gone.
TEST_F(ProjectRegisterTest, AFileGivenAnIdOfItsOwnHasAHostFolderNamedAfterIt) {
    const struct {
        const char* what;
        std::vector<std::string> steps;
        std::vector<Expect> expect;
        std::string made;  // the folder the last claim made anew ("" none)
    } cases[] = {
        {"a copy in another folder under another name",
         {"make a/p.etsdb", "claim a/p.etsdb", "copy a/p.etsdb b/q.etsdb", "claim b/q.etsdb"},
         {{"a/p.etsdb", "a/p.host", "a/p.etsdb"}, {"b/q.etsdb", "b/q.host", ""}},
         "b/q.host"},
        {"the same, its original moved away and opened there first",
         {"make a/p.etsdb", "claim a/p.etsdb", "copy a/p.etsdb b/q.etsdb", "move a/p.etsdb c/p.etsdb",
          "claim c/p.etsdb", "claim b/q.etsdb"},
         {{"c/p.etsdb", "a/p.host", "a/p.etsdb"}, {"b/q.etsdb", "b/q.host", ""}},
         "b/q.host"},
        {"the same, where another project holds the folder of the original's name",
         {"make a/p.etsdb", "claim a/p.etsdb", "make b/p.etsdb", "claim b/p.etsdb", "copy a/p.etsdb b/q.etsdb",
          "claim b/q.etsdb"},
         {{"a/p.etsdb", "a/p.host", "a/p.etsdb"}, {"b/p.etsdb", "b/p.host", "b/p.etsdb"},
          {"b/q.etsdb", "b/q.host", ""}},
         ""},
        {"a renamed project whose host folder is gone",
         {"make p.etsdb", "claim p.etsdb", "move p.etsdb q.etsdb", "move p.host weg/p.host", "claim q.etsdb"},
         {{"q.etsdb", "p.host", "p.etsdb"}},
         "p.host"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NewCase();
        Run(c.steps, c.expect);
        if (HasFatalFailure()) return;
        EXPECT_EQ(claim_.madeFolder, c.made.empty() ? std::string() : Path(c.made));
    }
}
