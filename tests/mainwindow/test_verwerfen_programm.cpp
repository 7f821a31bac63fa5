// Edit sessions that do not end with "Beenden" never leave a device that no
// longer opens: "Verwerfen" sets back what the session wrote into the
// project, and a load after a crash (the plug-in killed during the session
// or while it stored) sets the project's parameters to the stored data.
// Driven through etshost; the plug-ins are killed by their process ids.
#include "tests/fakes/RecordFields.h"
#include "tests/mainwindow/ProgrammFixture.h"

#include "platform/ets2cdi/EtsDatabase.h"

#include <QElapsedTimer>
#include <QThread>

#include <csignal>
#include <map>
#include <random>
#include <set>

#include <sys/types.h>

namespace {

const std::string kGeraet = "Qelto IR-Tastsensor 4fach mit RTR + Display + Uhr";

// One kind of edit of the demo device: the script lines that make it.
struct Bearbeitung {
    const char* name;
    std::string zeilen;
};

const std::vector<Bearbeitung>& Bearbeitungen()
{
    static const std::vector<Bearbeitung> liste = {
        {"Tastenfunktion", "action Knoten Taste 1\naction Zelle Funktion=Dimmen\n"},
        {"Tastenpaar", "action Knoten Bedienung\naction Zelle Tastenpaar 2=Wippe\n"},
        {"Regler", "action Knoten " + kGeraet + "\naction Zelle Raumtemperaturregler-Funktion=Ja\n"},
        {"Szenen", "action Knoten " + kGeraet + "\naction Zelle Szenen-Funktion=Ja\n"},
        {"Schaltuhr", "action Knoten " + kGeraet + "\naction Zelle Schaltuhr 1=Ja\n"},
        {"Anzeigetext", "action Knoten Anzeige\naction Zelle Anzeigetext Zeile 1=Verworfen\n"},
    };
    return liste;
}

// How the session ends.
enum class Ende { Verwerfen, KillImEdit, KillNachBeenden };

const char* Name(Ende e)
{
    switch (e) {
    case Ende::Verwerfen: return "Verwerfen";
    case Ende::KillImEdit: return "KillImEdit";
    case Ende::KillNachBeenden: return "KillNachBeenden";
    }
    return "";
}

// The display-order parameters by their value, and the active device
// objects: of the project, or as the stored data expect them.
struct Stand {
    std::map<long long, long long> werte;
    std::set<long long> objekte;
};

class VerwerfenProgramTest : public ProgramTest {
protected:
    std::string Log() { return ReadFile(dir.File("ui.log")); }
    std::string Hold() { return dir.File("halten"); }

    static bool Laeuft(long pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0; }

    // Kills the plug-in of the session (its id from the pid file) and
    // waits until it and the host's request have ended.
    void Toete(QProcess& host, long vorher)
    {
        QElapsedTimer t;
        t.start();
        long pid = PluginPid();
        while (pid == vorher && host.state() != QProcess::NotRunning && t.elapsed() < 60000) {
            QThread::msleep(5);
            pid = PluginPid();
        }
        if (pid != vorher && pid > 0)
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        while (Laeuft(pid) && t.elapsed() < 60000)
            QThread::msleep(10);
        EXPECT_FALSE(Laeuft(pid));
        EXPECT_TRUE(host.waitForFinished(60000));
        // A plug-in killed before it took the request leaves it to the next
        // program, which etshost starts and which stays resident with this
        // session's script: it is ended, so the next edit runs in a program
        // with a script of its own.
        if (PluginPid() != pid) {
            EXPECT_EQ(Host({"request", "stop"}).first, 0);
        }
    }

    // Starts an edit request (edit 1, or the one given) whose session runs
    // the script, without waiting.
    void Starte(QProcess& host, const std::string& script, const QStringList& anfrage = {"edit", "1"})
    {
        std::remove(dir.File("ui.log").c_str());
        host.setProcessEnvironment(HostEnv(script, dir.File("script.txt")));
        host.start(DOVRA_ETSHOST, QStringList{"--project", QString::fromStdString(project), "--plugin", exe, "request"} +
                                      anfrage);
        ASSERT_TRUE(host.waitForStarted());
    }

    // Waits until the UI log holds the text (the script got that far).
    bool Warte(const std::string& text, QProcess& host)
    {
        QElapsedTimer t;
        t.start();
        while (Log().find(text) == std::string::npos && host.state() != QProcess::NotRunning && t.elapsed() < 60000)
            QThread::msleep(20);
        return Log().find(text) != std::string::npos;
    }

    Stand ImProjekt()
    {
        Stand s;
        etsdb::Database db;
        EXPECT_TRUE(db.Open(project));
        etsdb::Statement p(db,
                           "SELECT p.display_order, d.value FROM device_param d JOIN parameter p "
                           "ON p.id = d.parameter_id WHERE d.device_id = 1 AND p.display_order IS NOT NULL");
        while (p.Step())
            s.werte[p.Int(0)] = p.Int(1);
        etsdb::Statement o(db, "SELECT id FROM device_object WHERE device_id = 1 AND active > 0");
        while (o.Step())
            s.objekte.insert(o.Int(0));
        return s;
    }
    // The stored communication objects (Typ 806) with their display order
    // (Param16), its enabling value (Param17) and the device object (Param10).
    static Stand Gespeichert(const std::string& blob)
    {
        Stand s;
        for (const std::string& line : DbLines(blob)) {
            const auto f = Fields(line.substr(0, line.find('\r')));
            if (f.size() < 23 || f[2] != "806" || std::atoll(f[21].c_str()) <= 0)
                continue;
            s.werte[std::atoll(f[21].c_str())] = std::atoll(f[22].c_str());
            s.objekte.insert(std::atoll(f[15].c_str()));
        }
        return s;
    }
    // Whether the project's parameters agree with the stored data: every
    // stored object's parameter has its value and every active object is stored.
    ::testing::AssertionResult Passend()
    {
        const std::string blob = Blob();
        const Stand g = Gespeichert(blob), p = ImProjekt();
        if (g.objekte.empty())
            return ::testing::AssertionFailure() << "no stored objects: " << blob.substr(0, 200);
        for (const auto& [don, wert] : g.werte)
            if (p.werte.count(don) == 0 || p.werte.at(don) != wert)
                return ::testing::AssertionFailure()
                       << "parameter " << don << ": stored " << wert << ", project " << (p.werte.count(don) ? p.werte.at(don) : -1);
        for (long long o : p.objekte)
            if (!g.objekte.count(o))
                return ::testing::AssertionFailure() << "active object " << o << " is not stored";
        return ::testing::AssertionSuccess();
    }
    std::string Ini() { return ReadFile(dir.File("app/dovra.ini")); }
    bool OffenGelistet()
    {
        const std::string ini = Ini();
        const auto p = ini.find("NotClosed=");
        if (p == std::string::npos)
            return false;
        const std::string list = "," + ini.substr(p + 10, ini.find('\n', p) - p - 10);
        return list.find("/1,") != std::string::npos || list.find("/1\r") != std::string::npos ||
               (list.size() >= 2 && list.compare(list.size() - 2, 2, "/1") == 0);
    }
    std::string IntegrityCheck()
    {
        etsdb::Database db;
        if (!db.Open(project))
            return "not opened";
        etsdb::Statement st(db, "PRAGMA integrity_check");
        return st.Step() ? st.Text(0) : "no answer";
    }

    // The next edit after a session that did not end with "Beenden": its
    // boxes answered as they come (the alignment box when the project does
    // not fit the data, the question for the save copy after a crash: Yes
    // restores it, and the check of the objects after the restore reports).
    // Expects the device to open and to be stored again.
    void NaechstesEdit(bool sicherungNehmen, bool* angeglichen = nullptr)
    {
        const bool abweichend = !Passend();
        const bool offen = OffenGelistet();
        std::string script = abweichend ? "answer OK\n" : "";
        if (offen)
            script += sicherungNehmen ? "answer Yes\nanswer Yes\nanswer OK\nanswer OK\n" : "answer No\n";
        script += "action Zustand\naction ABeenden\n";
        std::remove(dir.File("ui.log").c_str());
        const auto [code, out] = Host({"session"}, "edit 1\nstop\n", script);
        EXPECT_EQ(code, 0) << out;
        EXPECT_EQ(out.rfind("result=1 finished=0\nreturn=1\n", 0), 0u) << out << Log();
        const std::string log = Log();
        EXPECT_EQ(log.find("Beim Abgleich der Daten sind Fehler aufgetreten"), std::string::npos) << log;
        EXPECT_EQ(log.find("Funktion füllen"), std::string::npos) << log;
        EXPECT_EQ(log.find("|mismatch:"), std::string::npos) << log;
        EXPECT_EQ(log.find("|unscripted:"), std::string::npos) << log;
        const bool box = log.find("MessageBox|Datenabgleich|Das Projekt stimmte nicht mit den gespeicherten Daten") !=
                         std::string::npos;
        EXPECT_EQ(box, abweichend) << log;
        if (angeglichen)
            *angeglichen = box;
        EXPECT_NE(log.find("Projektierung|"), std::string::npos) << "the project window opened: " << log;
        EXPECT_TRUE(Passend());
    }
};

}  // namespace

// The fault as a user met it on the demo device: key 1 set to "Dimmen",
// then "Verwerfen"; every later edit failed on the alignment of the data.
TEST_F(VerwerfenProgramTest, VerwerfenAfterAKeyFunctionLeavesTheDeviceOpenable)
{
    Edit("action ABeenden\n");
    const std::string gespeichert = Blob();
    ASSERT_TRUE(Passend());
    std::remove(dir.File("ui.log").c_str());
    const auto [code, out] = Host({"session"}, "edit 1\nstop\n",
                                  "action Knoten Taste 1\naction Zelle Funktion=Dimmen\naction AVerwerfen\n");
    EXPECT_EQ(out.rfind("result=1 finished=0\nreturn=0\n", 0), 0u) << out;
    EXPECT_EQ(Blob(), gespeichert) << "Verwerfen stores nothing";
    EXPECT_TRUE(Passend()) << "the project is set back with the session";
    for (int i = 0; i < 2; ++i) {
        std::remove(dir.File("ui.log").c_str());
        const auto [c, o] = Host({"session"}, "edit 1\nstop\n", "action Zustand\naction ABeenden\n");
        EXPECT_EQ(o.rfind("result=1 finished=0\nreturn=1\n", 0), 0u) << o << Log();
        EXPECT_EQ(Log().find("MessageBox|"), std::string::npos) << Log();
        EXPECT_EQ(DbLines(Blob()), DbLines(gespeichert));
    }
}

// A link and a flag written by the session go back with "Verwerfen" too.
TEST_F(VerwerfenProgramTest, VerwerfenSetsBackLinksAndFlags)
{
    Edit("action ABeenden\n");
    etsdb::Database db;
    ASSERT_TRUE(db.Open(project));
    auto zustand = [&] {
        std::string s;
        etsdb::Statement l(db, "SELECT sub_group_id, device_object_id, position, sending FROM sub_to_object "
                               "ORDER BY device_object_id, position");
        while (l.Step())
            s += std::to_string(l.Int(0)) + ">" + std::to_string(l.Int(1)) + "@" + std::to_string(l.Int(2)) + "/" +
                 std::to_string(l.Int(3)) + ";";
        etsdb::Statement f(db, "SELECT id, flag_comm, flag_read, flag_write, flag_trans, flag_update, active "
                               "FROM device_object WHERE device_id = 1 ORDER BY id");
        while (f.Step())
            for (int i = 0; i < 7; ++i)
                s += std::to_string(f.Int(i)) + (i == 6 ? ";" : ",");
        return s;
    };
    const std::string vorher = zustand();
    std::remove(dir.File("ui.log").c_str());
    const auto [code, out] = Host({"session"}, "edit 1\nstop\n",
                                  "action Knoten 57: Datum [Empfangen]\n"
                                  "action Knopf Gruppenadressen\n"
                                  "answer OK Zugewiesen=3/0/1\n"
                                  "action Knoten Taste 1\naction Zelle Funktion=Jalousie\n"
                                  "action Zustand\naction AVerwerfen\n");
    EXPECT_EQ(out.rfind("result=1 finished=0\nreturn=0\n", 0), 0u) << out << Log();
    EXPECT_NE(Log().find("ShowModal|"), std::string::npos) << Log();
    EXPECT_EQ(zustand(), vorher);
    EXPECT_TRUE(Passend());
}

// Every kind of edit, ended by "Verwerfen", by a kill during the session and
// by a kill right after "Beenden": the next edit opens the device with the
// stored data or the offered save copy, and the project agrees with them.
class VerwerfenTabelle : public VerwerfenProgramTest, public ::testing::WithParamInterface<std::tuple<int, Ende>> {};

TEST_P(VerwerfenTabelle, NextEditOpensAndTheProjectAgrees)
{
    const Bearbeitung& b = Bearbeitungen()[static_cast<std::size_t>(std::get<0>(GetParam()))];
    const Ende ende = std::get<1>(GetParam());
    Edit("action ABeenden\n");
    const std::string gespeichert = Blob();
    ASSERT_TRUE(Passend());
    const Stand projekt = ImProjekt();

    bool sicherungNehmen = false;
    if (ende == Ende::Verwerfen) {
        std::remove(dir.File("ui.log").c_str());
        const auto [code, out] = Host({"session"}, "edit 1\nstop\n", b.zeilen + "action Zustand\naction AVerwerfen\n");
        EXPECT_EQ(out.rfind("result=1 finished=0\nreturn=0\n", 0), 0u) << out << Log();
        EXPECT_NE(Log().find("Projektierung|"), std::string::npos) << "the edit was made: " << Log();
        EXPECT_EQ(Blob(), gespeichert);
        const Stand nach = ImProjekt();
        EXPECT_EQ(nach.werte, projekt.werte) << "every parameter is back";
        EXPECT_EQ(nach.objekte, projekt.objekte);
    } else {
        // The edit is in the save copy (the automatic save), then the
        // session waits for the file the test makes.
        std::remove(Hold().c_str());
        QProcess host;
        const long vorher = PluginPid();
        Starte(host, b.zeilen + "action AAutoSave\naction Zustand\naction Warten " + Hold() + "\naction ABeenden\n");
        ASSERT_TRUE(Warte("Projektierung|", host)) << Log();
        if (ende == Ende::KillNachBeenden) {
            // The script looks for the file every 50 ms; the kill falls
            // before, into or after the store, by the kind of edit.
            std::ofstream(Hold()) << "";
            QThread::msleep(static_cast<unsigned long>(40 + 30 * std::get<0>(GetParam())));
        }
        Toete(host, vorher);
        sicherungNehmen = ende == Ende::KillImEdit;
        if (ende == Ende::KillImEdit) {
            EXPECT_EQ(Blob(), gespeichert) << "nothing was stored";
        }
    }
    NaechstesEdit(sicherungNehmen);
    if (ende == Ende::Verwerfen) {
        EXPECT_EQ(DbLines(Blob()), DbLines(gespeichert)) << "the discarded edit stays away";
    }
    if (sicherungNehmen) {
        EXPECT_NE(DbLines(Blob()), DbLines(gespeichert)) << "the save copy brought the edit back";
    }
    // And the one after opens without any box.
    std::remove(dir.File("ui.log").c_str());
    const auto [code, out] = Host({"session"}, "edit 1\nstop\n", "action ABeenden\n");
    EXPECT_EQ(out.rfind("result=1 finished=0\nreturn=1\n", 0), 0u) << out << Log();
    EXPECT_EQ(Log().find("MessageBox|"), std::string::npos) << Log();
    EXPECT_TRUE(Passend());
}

INSTANTIATE_TEST_SUITE_P(
    Bearbeitungen, VerwerfenTabelle,
    ::testing::Combine(::testing::Range(0, 6), ::testing::Values(Ende::Verwerfen, Ende::KillImEdit, Ende::KillNachBeenden)),
    [](const ::testing::TestParamInfo<std::tuple<int, Ende>>& i) {
        return std::string(Bearbeitungen()[static_cast<std::size_t>(std::get<0>(i.param))].name) + "_" +
               Name(std::get<1>(i.param));
    });

// Twenty kills at random moments of sessions that change key functions:
// every following edit opens, the project agrees with the stored data and
// SQLite finds the project file whole.
TEST_F(VerwerfenProgramTest, TwentyKillsAtRandomMoments)
{
    Edit("action ABeenden\n");
    std::mt19937 zufall(25);
    const char* const funktionen[] = {"Keine Funktion", "Schalten", "Dimmen", "Jalousie", "Wertgeber",
                                      "Zwei Telegramme"};
    int angeglichen = 0;
    for (int runde = 0; runde < 20; ++runde) {
        SCOPED_TRACE("Runde " + std::to_string(runde));
        std::string script;
        for (int i = 0; i < 4; ++i)
            script += "action Knoten Taste " + std::to_string(1 + zufall() % 4) + "\naction Zelle Funktion=" +
                      funktionen[zufall() % 6] + "\n";
        script += "action ABeenden\n";
        QProcess host;
        const long vorher = PluginPid();
        Starte(host, script);
        // Somewhere between the start of the plug-in and the end of the
        // session (here a session takes one to two seconds).
        QElapsedTimer t;
        t.start();
        while (PluginPid() == vorher && host.state() != QProcess::NotRunning && t.elapsed() < 60000)
            QThread::msleep(5);
        QThread::msleep(zufall() % 2000);
        Toete(host, vorher);
        bool box = false;
        NaechstesEdit(false, &box);
        angeglichen += box ? 1 : 0;
        EXPECT_EQ(IntegrityCheck(), "ok");
    }
    std::cout << angeglichen << " of 20 kills left the project to be set back at the next load\n";
}

// A session ended by a kill, then the host links or unlinks an object of the
// device and delivers the request: the load for it sets back what the
// session wrote (a parameter, a link of another object) but keeps what the
// host wrote after it, so project and stored data agree on the host's link.
// A session that ended with "Beenden" keeps what it wrote.
enum class Weg { KillImEdit, KillImEditObject, Beendet };

struct HostVerbindungFall {
    Weg weg;
    bool verbinden;  // link 1 0 2000001, else unlink 1 0 2000002
    friend void PrintTo(const HostVerbindungFall& f, std::ostream* os)
    {
        *os << static_cast<int>(f.weg) << (f.verbinden ? " link" : " unlink");
    }
};

class HostVerbindungTest : public VerwerfenProgramTest {
protected:
    // The session: the time switch on and object 57 linked to 3/0/1
    // (2000007); the demo project's 2000001 is 1/0/1, 2000002 is 1/0/2.
    const std::string sitzung = "action Knoten " + kGeraet + "\naction Zelle Schaltuhr 1=Ja\n"
                                "action Knoten 57: Datum [Empfangen]\naction Knopf Gruppenadressen\n"
                                "answer OK Zugewiesen=3/0/1\naction Zustand\n";

    // Kills the plug-in while the session of the request runs.
    void SitzungGetoetet(const QStringList& anfrage)
    {
        std::remove(Hold().c_str());
        QProcess host;
        const long vorher = PluginPid();
        Starte(host, sitzung + "action Warten " + Hold() + "\naction ABeenden\n", anfrage);
        ASSERT_TRUE(Warte("Projektierung|", host)) << Log();
        Toete(host, vorher);
    }
    // The sub groups an object of a device is linked to: in the project (in
    // link order), and in the stored data (the object's record and its
    // continuation records, sorted).
    std::vector<long long> ImProjektVerbunden(int objectNumber, int device = 1)
    {
        std::vector<long long> out;
        etsdb::Database db;
        EXPECT_TRUE(db.Open(project));
        etsdb::Statement q(db, "SELECT l.sub_group_id FROM sub_to_object l JOIN device_object d "
                               "ON d.id = l.device_object_id JOIN comm_object c ON c.id = d.comm_object_id "
                               "WHERE d.device_id = ?2 AND c.object_number = ?1 ORDER BY d.id, l.position");
        q.Bind(1, objectNumber).Bind(2, device);
        while (q.Step())
            out.push_back(q.Int(0));
        return out;
    }
    std::vector<long long> GespeichertVerbunden(int objectNumber, int device = 1)
    {
        constexpr std::size_t kTyp = 2, kParent = 3, kNummer = 9, kSubGroup = 19, kAdresse = 20;
        std::vector<std::vector<std::string>> records;
        for (const std::string& line : DbLines(Host({"blob", QString::number(device)}).second))
            if (const auto f = Fields(line.substr(0, line.find('\r'))); f.size() > kAdresse)
                records.push_back(f);
        std::set<std::string> objekte;
        for (const auto& f : records)
            if (f[kTyp] == "806" && f[kNummer] == std::to_string(objectNumber))
                objekte.insert(f[0]);
        std::vector<long long> out;
        for (const auto& f : records)
            if (((f[kTyp] == "806" && objekte.count(f[0])) || (f[kTyp] == "1" && objekte.count(f[kParent]))) &&
                f[kAdresse] != "0")
                out.push_back(std::atoll(f[kSubGroup].c_str()));
        std::sort(out.begin(), out.end());
        return out;
    }
    long long DeviceObject(int objectNumber)
    {
        etsdb::Database db;
        EXPECT_TRUE(db.Open(project));
        etsdb::Statement q(db, "SELECT d.id FROM device_object d JOIN comm_object c ON c.id = d.comm_object_id "
                               "WHERE d.device_id = 1 AND c.object_number = ?1 AND d.active > 0");
        q.Bind(1, objectNumber);
        return q.Step() ? q.Int(0) : -1;
    }
};

class HostVerbindungNachSitzung : public HostVerbindungTest, public ::testing::WithParamInterface<HostVerbindungFall> {};

TEST_P(HostVerbindungNachSitzung, ProjectAndDataAgreeOnTheHostsLink)
{
    const HostVerbindungFall fall = GetParam();
    const bool getoetet = fall.weg != Weg::Beendet;
    // Object 0 (key 1) holds a link before the session.
    Edit("action ABeenden\n");
    ASSERT_EQ(Host({"session"}, "link 1 0 2000002\nstop\n", "answer OK\n").first, 0);
    ASSERT_EQ(ImProjektVerbunden(0), (std::vector<long long>{2000002}));
    ASSERT_EQ(GespeichertVerbunden(0), (std::vector<long long>{2000002}));
    ASSERT_TRUE(ImProjektVerbunden(57).empty());
    const Stand projekt = ImProjekt();
    const std::string gespeichert = Blob();

    if (getoetet) {
        ASSERT_NO_FATAL_FAILURE(SitzungGetoetet(fall.weg == Weg::KillImEdit
                                                    ? QStringList{"edit", "1"}
                                                    : QStringList{"edit-object", QString::number(DeviceObject(57))}));
        ASSERT_EQ(Blob(), gespeichert) << "nothing was stored";
        ASSERT_EQ(ImProjektVerbunden(57), (std::vector<long long>{2000007})) << "the session wrote its link";
        ASSERT_NE(ImProjekt().werte, projekt.werte) << "and its parameter";
    } else {
        Edit(sitzung + "action ABeenden\n");
    }

    std::remove(dir.File("ui.log").c_str());
    const auto [code, out] = Host({"session"}, fall.verbinden ? "link 1 0 2000001\nstop\n" : "unlink 1 0 2000002\nstop\n",
                                  "answer OK\n");
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out.rfind("result=1 finished=1\n", 0), 0u) << out << Log();
    const std::vector<long long> erwartet =
        fall.verbinden ? std::vector<long long>{2000002, 2000001} : std::vector<long long>{};
    EXPECT_EQ(ImProjektVerbunden(0), erwartet) << Log();
    std::vector<long long> sortiert = erwartet;
    std::sort(sortiert.begin(), sortiert.end());
    EXPECT_EQ(GespeichertVerbunden(0), sortiert) << Log();

    const std::string log = Log();
    const bool box = log.find("MessageBox|Datenabgleich|") != std::string::npos;
    EXPECT_EQ(box, getoetet) << log;
    if (getoetet) {
        // The rest of the session is set back, and only that is named.
        EXPECT_TRUE(ImProjektVerbunden(57).empty());
        EXPECT_EQ(ImProjekt().werte, projekt.werte);
        EXPECT_NE(log.find("\\nVerbindungen des Objekts 57"), std::string::npos) << log;
        EXPECT_EQ(log.find("\\nVerbindungen des Objekts 0"), std::string::npos) << log;
    } else {
        EXPECT_EQ(ImProjektVerbunden(57), (std::vector<long long>{2000007}));
    }
    EXPECT_TRUE(Passend());

    // The next edit opens without setting anything back, and "Beenden"
    // keeps the host's link in both.
    NaechstesEdit(false);
    EXPECT_EQ(ImProjektVerbunden(0), erwartet);
    EXPECT_EQ(GespeichertVerbunden(0), sortiert);
}

INSTANTIATE_TEST_SUITE_P(
    Wege, HostVerbindungNachSitzung,
    ::testing::Values(HostVerbindungFall{Weg::KillImEdit, true}, HostVerbindungFall{Weg::KillImEdit, false},
                      HostVerbindungFall{Weg::KillImEditObject, true}, HostVerbindungFall{Weg::KillImEditObject, false},
                      HostVerbindungFall{Weg::Beendet, true}, HostVerbindungFall{Weg::Beendet, false}),
    [](const ::testing::TestParamInfo<HostVerbindungFall>& i) {
        const char* weg = i.param.weg == Weg::KillImEdit         ? "KillImEdit"
                          : i.param.weg == Weg::KillImEditObject ? "KillImEditObject"
                                                                 : "Beendet";
        return std::string(weg) + (i.param.verbinden ? "_Link" : "_Unlink");
    });

// The host links an object of another device after the kill: that device
// has no session to set back and takes the link; the killed session's
// device is set back at its own next load.
TEST_F(HostVerbindungTest, ALinkOfAnotherDeviceLeavesTheKilledSessionToItsDevice)
{
    Edit("action ABeenden\n");
    const auto [added, id] = Host({"add-device"});
    ASSERT_EQ(added, 0);
    ASSERT_EQ(id, "2\n");
    const Stand projekt = ImProjekt();
    ASSERT_NO_FATAL_FAILURE(SitzungGetoetet({"edit", "1"}));

    std::remove(dir.File("ui.log").c_str());
    // As the host asks for a device it adds: create, then the link.
    const auto [code, out] = Host({"session"}, "create 2\nlink 2 0 2000001\nstop\n", "answer OK\n");
    EXPECT_EQ(out.rfind("result=1 finished=1\nresult=1 finished=1\n", 0), 0u) << out << Log();
    EXPECT_EQ(Log().find("MessageBox|Datenabgleich|"), std::string::npos) << Log();
    EXPECT_EQ(ImProjektVerbunden(0, 2), (std::vector<long long>{2000001}));
    EXPECT_EQ(GespeichertVerbunden(0, 2), (std::vector<long long>{2000001}));
    EXPECT_EQ(ImProjektVerbunden(57), (std::vector<long long>{2000007})) << "device 1 waits for its load";

    NaechstesEdit(false);
    EXPECT_TRUE(ImProjektVerbunden(57).empty());
    EXPECT_EQ(ImProjekt().werte, projekt.werte);
    EXPECT_NE(Log().find("\\nVerbindungen des Objekts 57"), std::string::npos) << Log();
    EXPECT_EQ(ImProjektVerbunden(0, 2), (std::vector<long long>{2000001}));
}
