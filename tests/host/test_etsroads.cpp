// etsroads, the checker of request roads: a few fixed seeds run their roads
// through etshost and the program without a broken promise, and its check
// of one project finds a difference planted behind the stored data's back
// and passes the project where project and data agree.
#include "devicedata/DatenStruktur.h"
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

// Each seed draws its own road: demo projects of several types with
// differing group addresses, links (0/0/0 among them) and unlinks, edit
// sessions that store or discard, exports and imports across the projects,
// copies, deletes, downloads, stores made to fail, copies of the project
// file put back (also with mv) or opened beside, new projects and stops. A
// broken promise prints the road.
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

// 12 steps each, one CTest test per seed (tests/host/CMakeLists.txt): each
// ends inside a minute also in the sanitizer build on a busy machine.
INSTANTIATE_TEST_SUITE_P(Roads, FixedSeeds, ::testing::Values(Seed{44, 12}, Seed{46, 12}, Seed{47, 12}, Seed{49, 12}),
                         [](const ::testing::TestParamInfo<Seed>& i) { return "Seed" + std::to_string(i.param.seed); });

// A project where device 1 has object 0 linked to 1/0/1 and 1/0/3 (the
// first sending) and object 4 to 1/0/2, in project and data alike; then one
// change made in the project file behind the data's back, or in the stored
// data's record of object 0 behind the project's.
using RecordEdit = void (*)(TDatenStruktur& object0, std::string& line);
struct Planted {
    const char* name;
    const char* sql;       // the change of the project (null: none)
    RecordEdit data;       // the change of object 0's record (null: none)
    const char* expected;  // what the check names
};

// Rewrites the record of object 0 in device 1's stored data.
void EditObject0(etsdb::Database& db, RecordEdit edit)
{
    std::string blob;
    {
        etsdb::Statement q(db, "SELECT blob FROM device WHERE id = 1");
        ASSERT_TRUE(q.Step());
        const auto bytes = q.Blob(0);
        blob.assign(bytes.begin(), bytes.end());
    }
    bool found = false;
    for (std::size_t at = 0; at < blob.size() && !found;) {
        const std::size_t end = std::min(blob.find("\r\n", at), blob.size());
        std::string line = blob.substr(at, end - at);
        TDatenStruktur r;
        try {
            r.Fill(line);
            found = r.Typ == 806 && r.Param4 == 0 && r.Param15 > 0;
        } catch (const E_DatenStruktur&) {
        }
        if (found) {
            edit(r, line);
            blob.replace(at, end - at, line);
        }
        at = end + 2;
    }
    ASSERT_TRUE(found) << "no record of object 0 in the data";
    etsdb::Statement u(db, "UPDATE device SET blob = ?1 WHERE id = 1");
    u.BindBlob(1, blob.data(), blob.size());
    ASSERT_TRUE(u.Run()) << db.LastError();
}

class CheckPlanted : public EtsRoadsTest, public ::testing::WithParamInterface<Planted> {
protected:
    // The agreeing project, made once for the table (each case plants its
    // difference in a copy of it).
    static std::string Agreeing()
    {
        static TempDir made;
        return made.File("demo.etsdb");
    }
    void MakeAgreeing()
    {
        const QString app = QString::fromStdString(dir.File("app"));
        ASSERT_TRUE(QDir().mkpath(app));
        ASSERT_TRUE(QFile::copy(DOVRA_EXE, app + "/dovra"));
        QFile::setPermissions(app + "/dovra", QFile::permissions(DOVRA_EXE));
        ASSERT_TRUE(CopyProgramResources(DOVRA_EXE, app + "/Dovra"));
        const QString project = QString::fromStdString(dir.File("made.etsdb"));
        const QStringList host{"--project", project, "--plugin", app + "/dovra"};
        ASSERT_EQ(Start(DOVRA_ETSHOST, host + QStringList{"new-demo"}).exit, 0);
        for (const char* request : {"create 1", "link 1 0 2000001", "link 1 0 2000003", "link 1 4 2000002"}) {
            const Ran r =
                Start(DOVRA_ETSHOST, host + QStringList{"request"} + QString(request).split(' '), "answer OK\n");
            ASSERT_EQ(r.out.rfind("result=1 finished=1", 0), 0u) << request << ": " << r.out;
        }
        Start(DOVRA_ETSHOST, host + QStringList{"request", "stop"});
        const Ran agreeing = Start(ETSROADS_EXE, {"--check", project});
        ASSERT_EQ(agreeing.exit, 0) << agreeing.out;
        ASSERT_TRUE(QFile::copy(project, QString::fromStdString(Agreeing())));
    }
};

TEST_P(CheckPlanted, FindsTheDifference)
{
    if (!QFile::exists(QString::fromStdString(Agreeing())))
        ASSERT_NO_FATAL_FAILURE(MakeAgreeing());
    const QString project = QString::fromStdString(dir.File("demo.etsdb"));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(Agreeing()), project));
    {
        etsdb::Database db;
        ASSERT_TRUE(db.Open(project.toStdString()));
        if (GetParam().sql) {
            ASSERT_TRUE(db.Exec(GetParam().sql)) << db.LastError();
            ASSERT_EQ(db.Changes(), 1);
        }
        if (GetParam().data)
            EditObject0(db, GetParam().data);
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
        Planted{"LinkRemoved", "DELETE FROM sub_to_object WHERE sub_group_id = 2000002", nullptr,
                "Objekt 4 (Geräteobjekt"},
        Planted{"SendFlagMoved", "UPDATE sub_to_object SET sending = 1 - sending WHERE sub_group_id = 2000001",
                nullptr, "im Projekt sendet nicht die erste Verbindung 2000001"},
        Planted{"ObjectSwitchedOff",
                "UPDATE device_object SET active = 0 WHERE id = (SELECT device_object_id FROM sub_to_object "
                "WHERE sub_group_id = 2000002)",
                nullptr, "ist im Projekt nicht aktiv und hat Verbindungen [2000002]"},
        // 1/0/2 becomes 1/0/9 in the project; the data store 1/0/2 with it.
        Planted{"AddressOfTheSubGroupChanged", "UPDATE sub_group SET number = 9 WHERE id = 2000002", nullptr,
                "die Daten speichern zur Untergruppe 2000002 die Gruppenadresse 1/0/2, das Projekt hat 1/0/9"},
        Planted{"ObjectNumberChanged",
                "UPDATE comm_object SET object_number = 45 WHERE id = (SELECT d.comm_object_id FROM device_object d "
                "JOIN sub_to_object l ON l.device_object_id = d.id WHERE l.sub_group_id = 2000002)",
                nullptr, "hat in den Daten die Nummer 4"},
        // Key 1's function parameter set to another value without its
        // objects following.
        Planted{"DisplayOrderParameterChanged",
                "UPDATE device_param SET value = value + 1 WHERE device_id = 1 AND parameter_id = (SELECT "
                "c.parameter_id FROM device_object d JOIN comm_object c ON c.id = d.comm_object_id JOIN sub_to_object "
                "l ON l.device_object_id = d.id WHERE l.sub_group_id = 2000002)",
                nullptr, "im Projekt den Wert"},
        // The record's own slot emptied: its chain still holds 1/0/3, which
        // a list rebuilt from the chain would take for the sending link.
        Planted{"SendingSlotEmptied", nullptr,
                [](TDatenStruktur& r, std::string& line) {
                    r.Param14 = 0;
                    r.Param15 = 0;
                    line = r.GetDatensatz();
                },
                "hält der Datensatz des Objekts keine (sendende) Verbindung, seine Kette hält [2000003]"},
        Planted{"ChainBroken", nullptr,
                [](TDatenStruktur& r, std::string& line) {
                    r.Next = 9999;
                    line = r.GetDatensatz();
                },
                "nennt Datensatz 9999, den es nicht gibt"},
        Planted{"RecordUnreadable", nullptr,
                [](TDatenStruktur&, std::string& line) { line = line.substr(0, line.find(",806,") + 5); },
                "Daten nicht lesbar: Datensatz nicht lesbar"}),
    [](const ::testing::TestParamInfo<Planted>& i) { return std::string(i.param.name); });

}  // namespace
