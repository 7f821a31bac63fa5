// An edit session writes only into its own project file. While the session
// is open, its file is moved away and a new project made at its place, or it
// swaps places with another project file and etshost reads both, or it is
// renamed and nothing stands at its old place; the session then goes on and
// ends with "Zurück zur Ets". No file holds another's changes, and the
// edited file holds its own, project and stored data agreeing; nothing the
// programs made beside the old name stays there once they are done with it.
// Driven through etshost; the plug-ins are ended by their ids.
#include "tests/fakes/RecordFields.h"
#include "tests/mainwindow/ProgrammFixture.h"

#include "platform/ets2cdi/EtsDatabase.h"

#include <QElapsedTimer>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <map>
#include <set>

namespace {

// What happens to the session's file p1.etsdb while the session waits.
enum class Umzug {
    NeuesProjekt,  // p1 moves to b/, a new project is made at its place
    Tausch,        // p1 and p2 swap their places, each is listed
    Geloescht,     // p1 is deleted: the session cannot store, says so and keeps a save copy
    Umbenannt,     // p1 is renamed to b/p1.etsdb, nothing stands at its place
};

struct Fall {
    const char* name;
    Umzug umzug;
    const char* danach;  // the script after the wait
};

// After the wait key 2 drives a blind, then "Zurück zur Ets".
const char* const kWeiter = "action Knoten Taste 2\naction Zelle Funktion=Jalousie\naction ABeenden\n";

class EigeneDateiTest : public ProgramTest, public ::testing::WithParamInterface<Fall> {
protected:
    std::string Log() { return ReadFile(dir.File("ui.log")); }

    // Everything the project holds of its devices: parameters, objects with
    // activity and flags, links, stored data.
    static std::string Inhalt(const std::string& file)
    {
        etsdb::Database db;
        if (!db.Open(file, etsdb::kDefaultBusyTimeoutMs, etsdb::Access::ReadOnly))
            return "not opened: " + file;
        std::string s;
        etsdb::Statement p(db, "SELECT id, device_id, parameter_id, value FROM device_param ORDER BY id");
        while (p.Step())
            s += "P" + std::to_string(p.Int(0)) + ":" + std::to_string(p.Int(1)) + "," + std::to_string(p.Int(2)) +
                 "=" + std::to_string(p.Int(3)) + "\n";
        etsdb::Statement o(db, "SELECT id, device_id, active, flag_comm, flag_read, flag_write, flag_trans, "
                               "flag_update FROM device_object ORDER BY id");
        while (o.Step()) {
            s += "O";
            for (int i = 0; i < 8; ++i)
                s += std::to_string(o.Int(i)) + ",";
            s += "\n";
        }
        etsdb::Statement l(db, "SELECT sub_group_id, device_object_id, position, sending FROM sub_to_object "
                               "ORDER BY device_object_id, position");
        while (l.Step())
            s += "L" + std::to_string(l.Int(0)) + ">" + std::to_string(l.Int(1)) + "@" + std::to_string(l.Int(2)) +
                 "/" + std::to_string(l.Int(3)) + "\n";
        etsdb::Statement b(db, "SELECT id, blob FROM device ORDER BY id");
        while (b.Step()) {
            const auto bytes = b.Blob(1);
            s += "B" + std::to_string(b.Int(0)) + ":" + std::string(bytes.begin(), bytes.end()) + "\n";
        }
        return s;
    }

    // The active objects of device 1 in the project, and the communication
    // objects its stored data hold with their display-order parameter and
    // enabling value: they agree when every stored object's parameter has its
    // value in the project and every active object is stored.
    ::testing::AssertionResult Passend(const std::string& file)
    {
        std::map<long long, long long> werte;
        std::set<long long> aktiv;
        {
            etsdb::Database db;
            if (!db.Open(file, etsdb::kDefaultBusyTimeoutMs, etsdb::Access::ReadOnly))
                return ::testing::AssertionFailure() << "not opened: " << file;
            etsdb::Statement p(db, "SELECT p.display_order, d.value FROM device_param d JOIN parameter p "
                                   "ON p.id = d.parameter_id WHERE d.device_id = 1 AND p.display_order IS NOT NULL");
            while (p.Step())
                werte[p.Int(0)] = p.Int(1);
            etsdb::Statement o(db, "SELECT id FROM device_object WHERE device_id = 1 AND active > 0");
            while (o.Step())
                aktiv.insert(o.Int(0));
        }
        project = file;
        const std::string blob = Blob();
        std::set<long long> gespeichert;
        for (const std::string& line : DbLines(blob)) {
            const auto f = Fields(line.substr(0, line.find('\r')));
            if (f.size() < 23 || f[2] != "806" || std::atoll(f[21].c_str()) <= 0)
                continue;
            const long long don = std::atoll(f[21].c_str()), wert = std::atoll(f[22].c_str());
            if (werte.count(don) == 0 || werte.at(don) != wert)
                return ::testing::AssertionFailure() << "parameter " << don << ": stored " << wert << ", project "
                                                     << (werte.count(don) ? werte.at(don) : -1);
            gespeichert.insert(std::atoll(f[15].c_str()));
        }
        if (gespeichert.empty())
            return ::testing::AssertionFailure() << "no stored objects: " << blob.substr(0, 200);
        for (long long o : aktiv)
            if (!gespeichert.count(o))
                return ::testing::AssertionFailure() << "active object " << o << " is not stored";
        return ::testing::AssertionSuccess();
    }

    // The sub groups object 57 of device 1 is linked to in the project.
    static std::vector<long long> Verbunden(const std::string& file)
    {
        std::vector<long long> out;
        etsdb::Database db;
        EXPECT_TRUE(db.Open(file, etsdb::kDefaultBusyTimeoutMs, etsdb::Access::ReadOnly));
        etsdb::Statement q(db, "SELECT l.sub_group_id FROM sub_to_object l JOIN device_object d "
                               "ON d.id = l.device_object_id JOIN comm_object c ON c.id = d.comm_object_id "
                               "WHERE d.device_id = 1 AND c.object_number = 57 ORDER BY l.position");
        while (q.Step())
            out.push_back(q.Int(0));
        return out;
    }

    static bool Umbenennen(const std::string& from, const std::string& to)
    {
        return std::rename(from.c_str(), to.c_str()) == 0;
    }
    static long long Groesse(const std::string& file)
    {
        const QFileInfo info(QString::fromStdString(file));
        return info.exists() ? info.size() : -1;
    }
};

}  // namespace

TEST_P(EigeneDateiTest, TheSessionWritesOnlyIntoItsOwnFile)
{
    const Umzug umzug = GetParam().umzug;
    const std::string p1 = dir.File("p1.etsdb"), p2 = dir.File("p2.etsdb"), referenz = dir.File("ref/p1.etsdb");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.File("b"))));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.File("ref"))));
    project = referenz;
    ASSERT_EQ(Host({"new-demo"}).first, 0);
    project = p2;
    ASSERT_EQ(Host({"new-demo", "--keys", "2"}).first, 0);
    project = p1;
    ASSERT_EQ(Host({"new-demo"}).first, 0);
    Edit("action ABeenden\n");
    // The session below is served by a program of its own, with its script.
    const long vorher = PluginPid();
    QElapsedTimer t;
    t.start();
    while (vorher > 0 && ::kill(static_cast<pid_t>(vorher), 0) == 0 && t.elapsed() < 60000)
        QThread::msleep(20);
    const std::string p2Vorher = ReadFile(p2);
    ASSERT_FALSE(p2Vorher.empty());

    // The session: key 1 dims and object 57 is linked to 3/0/1 (2000007).
    const std::string halten = dir.File("halten");
    std::remove(dir.File("ui.log").c_str());
    QProcess host;
    host.setProcessEnvironment(HostEnv("action Knoten Taste 1\naction Zelle Funktion=Dimmen\n"
                                       "action Knoten 57: Datum [Empfangen]\naction Knopf Gruppenadressen\n"
                                       "answer OK Zugewiesen=3/0/1\n"
                                       "action Zustand\naction Warten " + halten + "\n" + GetParam().danach,
                                       dir.File("script.txt")));
    host.start(DOVRA_ETSHOST, {"--project", QString::fromStdString(p1), "--plugin", exe, "session"});
    ASSERT_TRUE(host.waitForStarted());
    host.write("edit 1\nstop\n");
    host.waitForBytesWritten(5000);
    host.closeWriteChannel();
    t.restart();
    while (Log().find("Projektierung|") == std::string::npos && host.state() != QProcess::NotRunning &&
           t.elapsed() < 60000)
        QThread::msleep(20);
    ASSERT_NE(Log().find("Projektierung|"), std::string::npos) << Log();

    std::string bearbeitet;  // where the edited file stands afterwards
    switch (umzug) {
    case Umzug::NeuesProjekt:
        bearbeitet = dir.File("b/p1.etsdb");
        ASSERT_TRUE(Umbenennen(p1, bearbeitet));
        project = p1;
        EXPECT_EQ(Host({"new-demo"}).first, 0);
        break;
    case Umzug::Tausch:
        bearbeitet = p2;
        ASSERT_TRUE(Umbenennen(p1, dir.File("tausch.etsdb")));
        ASSERT_TRUE(Umbenennen(p2, p1));
        ASSERT_TRUE(Umbenennen(dir.File("tausch.etsdb"), p2));
        for (const std::string& file : {p1, p2}) {
            project = file;
            EXPECT_EQ(Host({"devices"}).first, 0);
        }
        break;
    case Umzug::Geloescht:
        ASSERT_EQ(std::remove(p1.c_str()), 0);
        break;
    case Umzug::Umbenannt:
        bearbeitet = dir.File("b/p1.etsdb");
        ASSERT_TRUE(Umbenennen(p1, bearbeitet));
        break;
    }
    std::ofstream(halten) << "weiter";
    ASSERT_TRUE(host.waitForFinished(120000));
    const std::string out = host.readAllStandardOutput().toStdString();
    const std::string log = Log();

    switch (umzug) {
    case Umzug::NeuesProjekt:
        EXPECT_EQ(out.rfind("result=1 finished=0\nreturn=1\n", 0), 0u) << out << log;
        EXPECT_TRUE(Inhalt(p1) == Inhalt(referenz)) << "the new project holds nothing of the session";
        break;
    case Umzug::Tausch:
        EXPECT_EQ(out.rfind("result=1 finished=0\nreturn=1\n", 0), 0u) << out << log;
        EXPECT_EQ(ReadFile(p1) == p2Vorher, true) << "the other project's file is byte for byte as it was";
        break;
    case Umzug::Umbenannt:
        EXPECT_EQ(out.rfind("result=1 finished=0\nreturn=1\n", 0), 0u) << out << log;
        // The session's program and etshost are done with the old name.
        for (const char* suffix : {"", "-wal", "-shm"})
            EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(p1 + suffix))) << "left at the old name: " << suffix;
        break;
    case Umzug::Geloescht:
        // Nothing to store into: the box says so, the save copy holds the
        // changes, and the session ends without them.
        EXPECT_NE(log.find("wurde während der Bearbeitung verschoben, ersetzt oder gelöscht"), std::string::npos)
            << log;
        EXPECT_NE(log.find("Sie sind auch in der automatischen Sicherung erhalten."), std::string::npos) << log;
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(p1))) << "no file was made at the path";
        break;
    }
    for (const std::string& file : {p1, p2, dir.File("b/p1.etsdb")})
        EXPECT_LE(Groesse(file + "-wal"), 0) << "no log holds changes beside " << file;
    if (bearbeitet.empty())
        return;
    EXPECT_EQ(Verbunden(bearbeitet), (std::vector<long long>{2000007})) << "the session's link is in its file";
    EXPECT_TRUE(Passend(bearbeitet));
    project = bearbeitet;
    const std::string blob = Blob();
    EXPECT_NE(blob.find(",2000007,"), std::string::npos) << "the link is in the stored data";
    // The program that served the session serves the edited file under its
    // new name as well (one file, one program): it is ended first, so the
    // next load runs in a program with a script of its own.
    EXPECT_EQ(Host({"request", "stop"}).first, 0);
    // The next load of the edited file finds nothing to set back.
    std::remove(dir.File("ui.log").c_str());
    const auto [code, naechstes] = Host({"session"}, "edit 1\nstop\n", "action Zustand\naction ABeenden\n");
    EXPECT_EQ(naechstes.rfind("result=1 finished=0\nreturn=1\n", 0), 0u) << naechstes << Log();
    EXPECT_EQ(Log().find("MessageBox|Datenabgleich|"), std::string::npos) << Log();
}

INSTANTIATE_TEST_SUITE_P(Umzuege, EigeneDateiTest,
                         ::testing::Values(Fall{"VerschobenNeuesProjekt", Umzug::NeuesProjekt, kWeiter},
                                           Fall{"GetauschtUndGelesen", Umzug::Tausch, kWeiter},
                                           Fall{"Umbenannt", Umzug::Umbenannt, kWeiter},
                                           Fall{"Geloescht", Umzug::Geloescht,
                                                "action ABeenden\nanswer OK\nanswer OK\nanswer Cancel\n"
                                                "action AVerwerfen\nanswer OK\nanswer OK\n"}),
                         [](const ::testing::TestParamInfo<Fall>& i) { return std::string(i.param.name); });
