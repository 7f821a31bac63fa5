// etsroads, the checker of request roads: a few fixed seeds run their roads
// through etshost and the program without a broken promise, and its check
// of one project finds a difference planted behind the stored data's back
// and passes the project where project and data agree.
#include "platform/ets2cdi/EtsDatabase.h"
#include "tests/platform/HostTestEnvironment.h"
#include "tests/platform/ProgramResources.h"
#include "tests/platform/StartedPlugins.h"
#include "tests/platform/TempDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

struct Ran {
    int exit = -1;
    std::string out;
};

class EtsRoadsTest : public ::testing::Test {
protected:
    TempDir dir;
    StartedPlugins plugins{dir.Path()};

    QProcessEnvironment Env() const
    {
        QProcessEnvironment env = HostTestEnvironment(dir, plugins);
        env.remove("DOVRA_UI_SCRIPT");
        return env;
    }
    Ran Start(const QString& program, const QStringList& args, const std::string& script = "")
    {
        QProcess p;
        QProcessEnvironment env = Env();
        if (!script.empty()) {
            std::ofstream(dir.File("script.txt")) << script;
            env.insert("DOVRA_UI_SCRIPT", QString::fromStdString(dir.File("script.txt")));
        }
        p.setProcessEnvironment(env);
        p.start(program, args);
        EXPECT_TRUE(p.waitForStarted());
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(300000)) << program.toStdString() << " did not end";
        return {p.exitCode(), (p.readAllStandardOutput() + p.readAllStandardError()).toStdString()};
    }
};

// Each seed draws its own road: demo projects of several types, links and
// unlinks, edit sessions that store or discard, exports and imports, copies,
// deletes, downloads, and copies of the project file put back or opened
// beside. A broken promise prints the road.
struct Seed {
    int seed;
    int steps;
};

class FixedSeeds : public EtsRoadsTest, public ::testing::WithParamInterface<Seed> {};

TEST_P(FixedSeeds, KeepEveryPromise)
{
    const Ran r = Start(ETSROADS_EXE, {"--seed", QString::number(GetParam().seed), "--steps",
                                       QString::number(GetParam().steps), "--etshost", DOVRA_ETSHOST, "--plugin",
                                       DOVRA_EXE});
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_NE(r.out.find("kein Versprechen gebrochen"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Roads, FixedSeeds, ::testing::Values(Seed{43, 60}, Seed{44, 60}, Seed{45, 60}, Seed{46, 60}),
                         [](const ::testing::TestParamInfo<Seed>& i) { return "Seed" + std::to_string(i.param.seed); });

// A project where device 1 has object 0 linked to 1/0/1 and 1/0/3 (the
// first sending) and object 4 to 1/0/2, in project and data alike; then one
// change made in the project file alone.
struct Planted {
    const char* name;
    const char* sql;       // the change behind the data's back (empty: none)
    const char* expected;  // what the check names
};

class CheckPlanted : public EtsRoadsTest, public ::testing::WithParamInterface<Planted> {};

TEST_P(CheckPlanted, FindsTheDifference)
{
    const QString app = QString::fromStdString(dir.File("app"));
    ASSERT_TRUE(QDir().mkpath(app));
    ASSERT_TRUE(QFile::copy(DOVRA_EXE, app + "/dovra"));
    QFile::setPermissions(app + "/dovra", QFile::permissions(DOVRA_EXE));
    ASSERT_TRUE(CopyProgramResources(DOVRA_EXE, app + "/Dovra"));
    const QString project = QString::fromStdString(dir.File("demo.etsdb"));
    const QStringList host{"--project", project, "--plugin", app + "/dovra"};
    ASSERT_EQ(Start(DOVRA_ETSHOST, host + QStringList{"new-demo"}).exit, 0);
    for (const char* request : {"create 1", "link 1 0 2000001", "link 1 0 2000003", "link 1 4 2000002"}) {
        const Ran r = Start(DOVRA_ETSHOST, host + QStringList{"request"} + QString(request).split(' '), "answer OK\n");
        ASSERT_EQ(r.out.rfind("result=1 finished=1", 0), 0u) << request << ": " << r.out;
    }
    Start(DOVRA_ETSHOST, host + QStringList{"request", "stop"});
    const Ran agreeing = Start(ETSROADS_EXE, {"--check", project});
    ASSERT_EQ(agreeing.exit, 0) << agreeing.out;

    {
        etsdb::Database db;
        ASSERT_TRUE(db.Open(project.toStdString()));
        ASSERT_TRUE(db.Exec(GetParam().sql)) << db.LastError();
        ASSERT_EQ(db.Changes(), 1);
    }
    const Ran r = Start(ETSROADS_EXE, {"--check", project});
    EXPECT_EQ(r.exit, 1) << r.out;
    EXPECT_NE(r.out.find(GetParam().expected), std::string::npos) << r.out;
}

// A file that is no project is not passed as one without devices.
TEST_F(EtsRoadsTest, TheCheckRefusesAFileThatIsNoProject)
{
    const std::string file = dir.File("kein.etsdb");
    std::ofstream(file) << "kein Projekt\n";
    const Ran r = Start(ETSROADS_EXE, {"--check", QString::fromStdString(file)});
    EXPECT_EQ(r.exit, 2) << r.out;
    EXPECT_EQ(r.out.find("einig"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, CheckPlanted,
    ::testing::Values(
        Planted{"LinkRemoved",
                "DELETE FROM sub_to_object WHERE sub_group_id = 2000002",
                "Objekt 4 (Geräteobjekt"},
        Planted{"SendFlagMoved",
                "UPDATE sub_to_object SET sending = 1 - sending WHERE sub_group_id = 2000001",
                "im Projekt sendet nicht die erste Verbindung 2000001"},
        Planted{"ObjectSwitchedOff",
                "UPDATE device_object SET active = 0 WHERE id = (SELECT device_object_id FROM sub_to_object "
                "WHERE sub_group_id = 2000002)",
                "ist im Projekt nicht aktiv und hat Verbindungen [2000002]"}),
    [](const ::testing::TestParamInfo<Planted>& i) { return std::string(i.param.name); });

}  // namespace
