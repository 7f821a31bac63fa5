// The host's record of its project files: a project file that holds the host
// folder or the project id of another project file still in use gets its own
// when the host opens it; the other file keeps its own.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <map>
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
#include "tests/platform/TempDir.h"

namespace {

struct Held {
    std::string hostFolder;  // relative to the test's folder
    std::int64_t id = 0;
};

class ProjectRegisterTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(product_.Load(DOVRA_PRODUCT_DATA_FILE, error)) << error;
    }

    std::string Path(const std::string& name) const { return dir_->File(name); }
    std::string Register() const { return dir_->File("register.json"); }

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
    // "hostdir A TEXT" (the stored host folder; "abs" its absolute path).
    void Step(const std::string& line) {
        std::istringstream in(line);
        std::string verb, a, b;
        in >> verb >> a >> b;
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
            ASSERT_TRUE(QFile::rename(QString::fromStdString(Path(a)), QString::fromStdString(Path(b)))) << line;
        } else if (verb == "delete") {
            ASSERT_TRUE(QFile::remove(QString::fromStdString(Path(a)))) << line;
        } else if (verb == "claim") {
            etsdb::Database db;
            ASSERT_TRUE(db.Open(Path(a))) << line;
            const host::Claim claim = host::ClaimProject(Register(), Path(a), db);
            ASSERT_TRUE(claim.ok) << line << ": " << claim.error;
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

    std::unique_ptr<TempDir> dir_ = std::make_unique<TempDir>();
    host::ProductData product_;
};

TEST_F(ProjectRegisterTest, AFileHoldingTheFolderOrIdOfAnotherFileInUseGetsItsOwnAndTheOtherKeepsItsOwn) {
    // Per case: the steps, then what each file holds at the end: its host
    // folder, and whose id from before the claims ("" a new one of its own).
    struct Expect {
        std::string file;
        std::string hostFolder;
        std::string idOf;
    };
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
        {"a copy whose original is gone takes them over",
         {"make p1.etsdb", "claim p1.etsdb", "copy p1.etsdb p2.etsdb", "delete p1.etsdb", "claim p2.etsdb"},
         {{"p2.etsdb", "p1.host", "p1.etsdb"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case in a folder of its own, with its own record.
        dir_ = std::make_unique<TempDir>();
        std::map<std::string, std::int64_t> before;  // the ids as made
        for (const auto& step : c.steps) {
            Step(step);
            if (HasFatalFailure()) return;
            std::istringstream in(step);
            std::string verb, a, b;
            in >> verb >> a >> b;
            if (verb == "make") before[a] = HeldBy(a).id;
        }
        std::vector<Held> all;
        for (const auto& e : c.expect) {
            const Held held = HeldBy(e.file);
            EXPECT_EQ(held.hostFolder, e.hostFolder) << e.file;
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
