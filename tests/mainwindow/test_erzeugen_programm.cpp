// The host's create request on a device in every state it can meet one in,
// and the reset of a device whose stored data lack their communication
// objects: afterwards the stored data hold the objects their configuration
// makes, the project has active exactly those, and a link the host then
// makes is made in both. A device that has stored data keeps them; a session
// ended by a kill is set back whole. Driven through etshost; the plug-ins
// are ended by their process ids. The host's import or copy onto a device
// after such a kill starts from the session's set-back.
#include "tests/fakes/ProjectDb.h"
#include "tests/fakes/RecordFields.h"
#include "tests/mainwindow/ProgrammFixture.h"

#include "platform/ets2cdi/EtsDatabase.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QThread>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include <sys/types.h>

namespace {

const std::string kGeraet = "Qelto IR-Tastsensor 4fach mit RTR + Display + Uhr";
constexpr const char* kErledigt = "result=1 finished=1\n";

// Record fields (tests/fakes/RecordFields.h counts from 0).
constexpr std::size_t kHandle = 0, kTyp = 2, kParent = 3, kNummer = 9, kGeraeteObjekt = 15, kSubGroup = 19,
                      kAdresse = 20;

class ErzeugenProgramTest : public ProgramTest {
protected:
    // The project before a killed session: what its set-back must give.
    std::optional<std::map<long long, long long>> startParameter;
    std::vector<std::string> startLinks;

    std::string Log() { return ReadFile(dir.File("ui.log")); }

    // One request in a session of its own; boxes are answered OK.
    std::string Request(const std::string& line, const std::string& script = "answer OK\nanswer OK\n")
    {
        std::remove(dir.File("ui.log").c_str());
        const auto [code, out] = Host({"session"}, line + "\nstop\n", script);
        EXPECT_EQ(code, 0) << line << ": " << out;
        return out;
    }
    std::string BlobOf(int device) { return Host({"blob", QString::number(device)}).second; }
    std::vector<std::vector<std::string>> Records(int device)
    {
        std::vector<std::vector<std::string>> out;
        for (const std::string& line : DbLines(BlobOf(device)))
            out.push_back(Fields(line.substr(0, line.find('\r'))));
        return out;
    }
    // The device objects of the stored communication objects (Typ 806).
    std::multiset<long long> InDenDaten(int device)
    {
        std::multiset<long long> out;
        for (const auto& f : Records(device))
            if (f.size() > kGeraeteObjekt && f[kTyp] == "806")
                out.insert(std::atoll(f[kGeraeteObjekt].c_str()));
        return out;
    }
    std::multiset<long long> AktivImProjekt(int device)
    {
        std::multiset<long long> out;
        etsdb::Database db;
        EXPECT_TRUE(db.Open(project));
        etsdb::Statement q(db, "SELECT id FROM device_object WHERE device_id = ?1 AND active > 0");
        q.Bind(1, device);
        while (q.Step())
            out.insert(q.Int(0));
        return out;
    }
    std::map<long long, long long> Parameter(int device)
    {
        std::map<long long, long long> out;
        etsdb::Database db;
        EXPECT_TRUE(db.Open(project));
        etsdb::Statement q(db, "SELECT p.display_order, d.value FROM device_param d JOIN parameter p "
                               "ON p.id = d.parameter_id WHERE d.device_id = ?1 AND p.display_order IS NOT NULL");
        q.Bind(1, device);
        while (q.Step())
            out[q.Int(0)] = q.Int(1);
        return out;
    }
    // Every link of the device's objects in the project: object number > sub group, in link order.
    std::vector<std::string> ProjektLinks(int device) { return ProjectLinks(project, device); }
    // The sub groups of one object: in the project (link order), in the
    // stored data (the object's record and its continuations, sorted).
    std::vector<long long> ProjektVerbunden(int device, int objectNumber)
    {
        std::vector<long long> out;
        for (const std::string& l : ProjektLinks(device))
            if (l.substr(0, l.find('>')) == std::to_string(objectNumber))
                out.push_back(std::atoll(l.substr(l.find('>') + 1).c_str()));
        return out;
    }
    std::vector<long long> DatenVerbunden(int device, int objectNumber)
    {
        const auto records = Records(device);
        std::set<std::string> objekte;
        for (const auto& f : records)
            if (f.size() > kAdresse && f[kTyp] == "806" && f[kNummer] == std::to_string(objectNumber))
                objekte.insert(f[kHandle]);
        std::vector<long long> out;
        for (const auto& f : records)
            if (f.size() > kAdresse &&
                ((f[kTyp] == "806" && objekte.count(f[kHandle])) || (f[kTyp] == "1" && objekte.count(f[kParent]))) &&
                f[kAdresse] != "0")
                out.push_back(std::atoll(f[kSubGroup].c_str()));
        std::sort(out.begin(), out.end());
        return out;
    }
    // The start files of sessions that did not end, below the program's folder.
    int Sitzungsdateien()
    {
        int n = 0;
        QDirIterator it(QString::fromStdString(dir.File("app/Dovra")), {"*.sitzung"}, QDir::Files,
                        QDirIterator::Subdirectories);
        for (; it.hasNext(); it.next())
            ++n;
        return n;
    }

    // An edit session that runs the script and is killed once its project
    // window is there (the script then waits for a file never made).
    void SitzungGetoetet(const std::string& script)
    {
        std::remove(dir.File("ui.log").c_str());
        const long vorher = PluginPid();
        QProcess host;
        host.setProcessEnvironment(
            HostEnv(script + "action Warten " + dir.File("nie") + "\naction ABeenden\n", dir.File("script.txt")));
        host.start(DOVRA_ETSHOST,
                   QStringList{"--project", QString::fromStdString(project), "--plugin", exe, "request", "edit", "1"});
        ASSERT_TRUE(host.waitForStarted());
        QElapsedTimer t;
        t.start();
        while (Log().find("Projektierung|") == std::string::npos && host.state() != QProcess::NotRunning &&
               t.elapsed() < 60000)
            QThread::msleep(20);
        ASSERT_NE(Log().find("Projektierung|"), std::string::npos) << Log();
        const long pid = PluginPid();
        ASSERT_NE(pid, vorher);
        ASSERT_GT(pid, 0);
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        while (::kill(static_cast<pid_t>(pid), 0) == 0 && t.elapsed() < 60000)
            QThread::msleep(10);
        ASSERT_TRUE(host.waitForFinished(60000));
    }
};

// The states a device meets the host's create in. Each makes device 1
// (row "KopieNieGeoeffnet": device 2) ready and answers that device.
class ErzeugenTabelle;
struct Zustand {
    const char* name;
    std::function<int(ErzeugenTabelle&)> vorbereiten;
};

// The session of the killed row: the time switch on (a parameter) and
// object 57 linked to 3/0/1 (2000007).
const std::string kSitzung = "action Knoten " + kGeraet + "\naction Zelle Schaltuhr 1=Ja\n"
                             "action Knoten 57: Datum [Empfangen]\naction Knopf Gruppenadressen\n"
                             "answer OK Zugewiesen=3/0/1\naction Zustand\n";

class ErzeugenTabelle : public ErzeugenProgramTest, public ::testing::WithParamInterface<int> {
public:
    static const std::vector<Zustand>& Zustaende()
    {
        static const std::vector<Zustand> liste = {
            // Loaded, never created: an export loads the device and writes it.
            {"GeladenDurchExport",
             [](ErzeugenTabelle& t) {
                 t.Request("export 1");
                 return 1;
             }},
            {"ZweitesCreate",
             [](ErzeugenTabelle& t) {
                 t.Request("create 1");
                 return 1;
             }},
            {"Bearbeitet",
             [](ErzeugenTabelle& t) {
                 t.Request("create 1");
                 t.Edit("action Knoten Taste 2\naction Zelle Funktion=Dimmen\naction ABeenden\n");
                 return 1;
             }},
            {"ExportiertImportiert",
             [](ErzeugenTabelle& t) {
                 t.Request("create 1");
                 EXPECT_EQ(t.Request("export 1").rfind("result=1 finished=1\nfile=", 0), 0u);
                 EXPECT_EQ(t.Request("import 1").rfind(kErledigt, 0), 0u);
                 return 1;
             }},
            // Key 1 dims and the scenes are on (the create's default tree
            // sets the key's block, never the scenes'); the copy takes that
            // object activity and is never opened.
            {"KopieNieGeoeffnet",
             [](ErzeugenTabelle& t) {
                 t.Request("create 1");
                 t.Edit("action Knoten Taste 1\naction Zelle Funktion=Dimmen\naction Knoten " + kGeraet +
                        "\naction Zelle Szenen-Funktion=Ja\naction ABeenden\n");
                 EXPECT_EQ(t.Host({"add-device", "--like", "1"}).second, "2\n");
                 EXPECT_EQ(t.AktivImProjekt(2).size(), t.AktivImProjekt(1).size());
                 EXPECT_GT(t.AktivImProjekt(2).size(), 10u) << "more than a default tree holds";
                 return 2;
             }},
            {"SitzungGetoetet",
             [](ErzeugenTabelle& t) {
                 t.Request("create 1");
                 t.startParameter = t.Parameter(1);
                 t.startLinks = t.ProjektLinks(1);
                 t.SitzungGetoetet(kSitzung);
                 EXPECT_NE(t.Parameter(1), *t.startParameter) << "the session wrote its parameter";
                 EXPECT_NE(t.ProjektLinks(1), t.startLinks) << "and its link";
                 EXPECT_EQ(t.Sitzungsdateien(), 1);
                 return 1;
             }},
        };
        return liste;
    }
};

}  // namespace

TEST_P(ErzeugenTabelle, CreateLeavesDataAndProjectWholeAndALinkIsMadeInBoth)
{
    const int device = Zustaende()[static_cast<std::size_t>(GetParam())].vorbereiten(*this);
    ASSERT_FALSE(HasFailure()) << Log();
    const std::string vorher = BlobOf(device);
    const auto out = Request("create " + std::to_string(device));
    EXPECT_EQ(out.rfind(kErledigt, 0), 0u) << out << Log();
    const std::multiset<long long> daten = InDenDaten(device);
    if (DbLines(vorher).empty()) {
        EXPECT_EQ(daten.size(), 10u) << "the default tree of the demo type";
    } else {
        EXPECT_EQ(DbLines(BlobOf(device)), DbLines(vorher)) << "stored data are kept";
        EXPECT_FALSE(daten.empty());
    }
    EXPECT_EQ(AktivImProjekt(device), daten);
    if (startParameter) {
        // The killed session is set back whole, and says so.
        EXPECT_EQ(Parameter(1), *startParameter);
        EXPECT_EQ(ProjektLinks(1), startLinks);
        EXPECT_EQ(Sitzungsdateien(), 0);
        EXPECT_NE(Log().find("MessageBox|Datenabgleich|"), std::string::npos) << Log();
    }

    const auto link = Request("link " + std::to_string(device) + " 0 2000001");
    EXPECT_EQ(link.rfind(kErledigt, 0), 0u) << link << Log();
    EXPECT_EQ(ProjektVerbunden(device, 0), (std::vector<long long>{2000001}));
    EXPECT_EQ(DatenVerbunden(device, 0), (std::vector<long long>{2000001}));
    EXPECT_EQ(AktivImProjekt(device), InDenDaten(device));
}

// A device whose stored data lack their communication objects while the
// project holds them active, one of them linked: the next load switches them
// off with their links (the stored data decide) and says so, and the reset
// builds the default anew, in data and project alike.
TEST_F(ErzeugenProgramTest, ResetMakesADeviceWithoutItsObjectsWhole)
{
    ASSERT_EQ(Request("create 1").rfind(kErledigt, 0), 0u) << Log();
    ASSERT_EQ(InDenDaten(1).size(), 10u);
    {
        std::string blob = BlobOf(1);
        const auto b = blob.find("<DB>\r\n") + 6;
        const auto e = blob.find("</DB>");
        ASSERT_LT(b, e);
        std::string ohne;
        std::istringstream in(blob.substr(b, e - b));
        for (std::string line; std::getline(in, line);)
            if (Fields(line)[kTyp] != "806")
                ohne += line + "\n";
        blob.replace(b, e - b, ohne);
        etsdb::Database db;
        ASSERT_TRUE(db.Open(project));
        etsdb::Statement st(db, "UPDATE device SET blob = ?1 WHERE id = 1");
        st.BindBlob(1, blob.data(), blob.size());
        ASSERT_TRUE(st.Run()) << db.LastError();
        // Another writer links object 0 in the project.
        etsdb::Statement link(db, "INSERT INTO sub_to_object(sub_group_id, device_object_id, position, sending) "
                                  "SELECT 2000001, d.id, 1, 1 FROM device_object d JOIN comm_object c "
                                  "ON c.id = d.comm_object_id WHERE d.device_id = 1 AND c.object_number = 0 "
                                  "AND d.active > 0 ORDER BY d.id LIMIT 1");
        ASSERT_TRUE(link.Run()) << db.LastError();
    }
    ASSERT_TRUE(InDenDaten(1).empty());
    ASSERT_EQ(AktivImProjekt(1).size(), 10u);
    ASSERT_EQ(ProjektVerbunden(1, 0), (std::vector<long long>{2000001}));
    // The load of the host's link switches the objects off with that link;
    // the link then finds no object in the data: answered as not made, and
    // taken back in the project.
    EXPECT_EQ(Request("link 1 0 2000002").rfind("result=0", 0), 0u) << Log();
    EXPECT_NE(Log().find("Verbindung der Gruppenadresse 1/0/1 mit Objekt 0 entfernt"), std::string::npos) << Log();
    EXPECT_TRUE(AktivImProjekt(1).empty());
    EXPECT_TRUE(ProjektLinks(1).empty());

    Edit("action ADefault\nanswer Yes\naction ABeenden\n");
    EXPECT_NE(Log().find("|Durch diesen Vorgang gehen ALLE parametrierten Daten verloren."), std::string::npos)
        << Log();
    const std::multiset<long long> daten = InDenDaten(1);
    EXPECT_EQ(daten.size(), 10u);
    EXPECT_EQ(AktivImProjekt(1), daten);
    EXPECT_TRUE(ProjektLinks(1).empty());

    const auto link = Request("link 1 0 2000001");
    EXPECT_EQ(link.rfind(kErledigt, 0), 0u) << link << Log();
    EXPECT_EQ(ProjektVerbunden(1, 0), (std::vector<long long>{2000001}));
    EXPECT_EQ(DatenVerbunden(1, 0), (std::vector<long long>{2000001}));
    EXPECT_EQ(AktivImProjekt(1), InDenDaten(1));
}

// The host's import or copy onto a device after a session on it ended by a
// kill: the request replaces the data the session started from, so the
// session is set back first (as every load of the device does) and its
// parameter does not stay enabling objects the new data lack.
class UebernahmeNachKill : public ErzeugenProgramTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(UebernahmeNachKill, SetsTheKilledSessionBackFirst)
{
    ASSERT_EQ(Request("create 1").rfind(kErledigt, 0), 0u) << Log();
    ASSERT_EQ(Request("export 1").rfind("result=1 finished=1\nfile=", 0), 0u) << Log();
    ASSERT_EQ(Host({"add-device"}).second, "2\n");
    ASSERT_EQ(Request("create 2").rfind(kErledigt, 0), 0u) << Log();
    const auto start = Parameter(1);
    SitzungGetoetet("action Knoten " + kGeraet + "\naction Zelle Schaltuhr 1=Ja\naction Zustand\n");
    ASSERT_FALSE(HasFailure());
    ASSERT_NE(Parameter(1), start) << "the session wrote its parameter";
    ASSERT_GT(AktivImProjekt(1).size(), InDenDaten(1).size()) << "and enabled the time switch's objects";

    const auto out = Request(GetParam());
    EXPECT_EQ(out.rfind(kErledigt, 0), 0u) << out << Log();
    EXPECT_EQ(Parameter(1), start);
    EXPECT_EQ(AktivImProjekt(1), InDenDaten(1));
    EXPECT_EQ(Sitzungsdateien(), 0);
    EXPECT_NE(Log().find("MessageBox|Datenabgleich|"), std::string::npos) << Log();
}

// The host's import and copy on the roads a user takes: the request that
// answers success leaves the project holding what the data hold (parameters,
// active objects, and the links of each object), and so do the next edit, a
// download and later links. Each row makes a device whose project has the
// time switch's objects (59, 60) active, one of them linked, and whose new
// data lack them.
class Uebernahme;
struct UebernahmeWeg {
    const char* name;
    // Prepares the road and answers the request and the device it changes.
    std::function<std::pair<std::string, int>(Uebernahme&)> vorbereiten;
    // The links of object 0 afterwards: the target's own stay.
    std::vector<long long> objekt0;
};

const std::string kSchaltuhrEin = "action Knoten " + kGeraet + "\naction Zelle Schaltuhr 1=Ja\n";

class UebernahmeTest : public ErzeugenProgramTest {
public:
    // The project's parameters the data were taken from (compared after).
    std::map<long long, long long> quellParameter;

    void Bearbeiten(int device, const std::string& script)
    {
        std::remove(dir.File("ui.log").c_str());
        const auto [code, out] =
            Host({"session"}, "edit " + std::to_string(device) + "\nstop\n", script + "action ABeenden\n");
        EXPECT_EQ(code, 0) << out;
        EXPECT_EQ(out.rfind("result=1 finished=0\nreturn=1\n", 0), 0u) << out << Log();
    }
    // Exports device 1 in the state the data are taken from.
    void Exportieren()
    {
        quellParameter = Parameter(1);
        ASSERT_EQ(Request("export 1").rfind("result=1 finished=1\nfile=", 0), 0u) << Log();
    }
    // The stored communication objects by device object, each with its
    // sub groups (the object's record and its continuations), sorted.
    std::map<long long, std::vector<long long>> DatenLinks(int device)
    {
        const auto records = Records(device);
        std::map<std::string, long long> objekt;  // handle > device object
        std::map<long long, std::vector<long long>> out;
        for (const auto& f : records)
            if (f.size() > kAdresse && f[kTyp] == "806") {
                objekt[f[kHandle]] = std::atoll(f[kGeraeteObjekt].c_str());
                out[objekt[f[kHandle]]];
            }
        for (const auto& f : records) {
            if (f.size() <= kAdresse || f[kAdresse] == "0")
                continue;
            const auto it = objekt.find(f[kTyp] == "806" ? f[kHandle] : f[kTyp] == "1" ? f[kParent] : "");
            if (it != objekt.end())
                out[it->second].push_back(std::atoll(f[kSubGroup].c_str()));
        }
        for (auto& [o, links] : out)
            std::sort(links.begin(), links.end());
        return out;
    }
    // The project's active objects of the device with their sub groups,
    // sorted; or (aktiv false) its inactive objects that have links.
    std::map<long long, std::vector<long long>> ProjektObjekte(int device, bool aktiv = true)
    {
        std::map<long long, std::vector<long long>> out;
        etsdb::Database db;
        EXPECT_TRUE(db.Open(project));
        etsdb::Statement q(db, "SELECT d.id, l.sub_group_id FROM device_object d LEFT JOIN sub_to_object l "
                               "ON l.device_object_id = d.id WHERE d.device_id = ?1 AND (d.active > 0) = ?2");
        q.Bind(1, device).Bind(2, aktiv ? 1 : 0);
        while (q.Step()) {
            auto& links = out[q.Int(0)];
            if (!q.IsNull(1))
                links.push_back(q.Int(1));
        }
        for (auto& [o, links] : out)
            std::sort(links.begin(), links.end());
        if (!aktiv)
            for (auto it = out.begin(); it != out.end();)
                it = it->second.empty() ? out.erase(it) : std::next(it);
        return out;
    }
    // The project file as cp copies it: committed changes still in SQLite's
    // log beside it are part of what the file holds, so the log goes along
    // and the next connection folds it into the copy.
    void Kopieren(const std::string& von, const std::string& nach)
    {
        namespace fs = std::filesystem;
        fs::copy_file(von, nach, fs::copy_options::overwrite_existing);
        if (fs::exists(von + "-wal"))
            fs::copy_file(von + "-wal", nach + "-wal", fs::copy_options::overwrite_existing);
        etsdb::Database db;
        ASSERT_TRUE(db.Open(nach));
    }
    // Device 1 opened for editing with `script`; while the session is open
    // (its project changes written, its data not) the project file is copied
    // to `kopie`; then the session ends with `ende`. Answers etshost's output.
    std::string KopieWaehrendSitzung(const std::string& script, const std::string& ende, const std::string& kopie)
    {
        std::remove(dir.File("ui.log").c_str());
        const std::string weiter = dir.File("weiter");
        QProcess host;
        StartHost(host, project, {"session"}, script + "action Zustand\naction Warten " + weiter + "\n" + ende);
        host.write("edit 1\nstop\n");
        host.closeWriteChannel();
        host.waitForBytesWritten(10000);
        QElapsedTimer t;
        t.start();
        while (Log().find("Projektierung|") == std::string::npos && t.elapsed() < 60000)
            QThread::msleep(20);
        EXPECT_NE(Log().find("Projektierung|"), std::string::npos) << Log();
        Kopieren(project, kopie);
        std::ofstream(weiter) << "";
        EXPECT_TRUE(host.waitForFinished(120000));
        return host.readAllStandardOutput().toStdString();
    }
    // Data and project hold the same objects, each with the same links, and
    // no inactive object keeps a link.
    void ErwarteEinig(int device, const std::string& wann)
    {
        EXPECT_EQ(ProjektObjekte(device), DatenLinks(device)) << wann << "\n" << Log();
        EXPECT_TRUE(ProjektObjekte(device, false).empty()) << wann;
    }
};

class Uebernahme : public UebernahmeTest, public ::testing::WithParamInterface<int> {
public:
    static const std::vector<UebernahmeWeg>& Wege()
    {
        static const std::vector<UebernahmeWeg> liste = {
            // Exported with object 0 linked, then the time switch switched
            // on and linked: the import brings the exported data back.
            {"ImportNachBearbeitung",
             [](Uebernahme& t) {
                 t.Request("create 1");
                 EXPECT_EQ(t.Request("link 1 0 2000002").rfind(kErledigt, 0), 0u) << t.Log();
                 t.Exportieren();
                 t.Bearbeiten(1, kSchaltuhrEin);
                 EXPECT_EQ(t.Request("link 1 59 2000001").rfind(kErledigt, 0), 0u) << t.Log();
                 return std::make_pair(std::string("import 1"), 1);
             },
             {2000002}},
            // The target of the copy has the time switch on and links of
            // its own, also on an object the copied data hold.
            {"KopieAufGeraetMitEigenenLinks",
             [](Uebernahme& t) {
                 t.Request("create 1");
                 t.quellParameter = t.Parameter(1);
                 EXPECT_EQ(t.Host({"add-device", "--like", "1"}).second, "2\n");
                 t.Request("create 2");
                 t.Bearbeiten(2, kSchaltuhrEin);
                 EXPECT_EQ(t.Request("link 2 59 2000001").rfind(kErledigt, 0), 0u) << t.Log();
                 EXPECT_EQ(t.Request("link 2 0 2000002").rfind(kErledigt, 0), 0u) << t.Log();
                 return std::make_pair(std::string("copy 2 1"), 2);
             },
             {2000002}},
            // The host's own road: the device changed after its export, a
            // new device made like it (without links), the export imported
            // into that; the new device has the project's links, none.
            {"HostImportAufNeuesGeraet",
             [](Uebernahme& t) {
                 t.Request("create 1");
                 EXPECT_EQ(t.Request("link 1 0 2000002").rfind(kErledigt, 0), 0u) << t.Log();
                 t.Exportieren();
                 t.Bearbeiten(1, kSchaltuhrEin);
                 EXPECT_EQ(t.Host({"add-device", "--like", "1"}).second, "2\n");
                 return std::make_pair(std::string("import 2"), 2);
             },
             {}},
            // Exported with object 0 linked, the link removed since; then
            // the time switch on and object 57 linked in a session ended by
            // a kill: the import sets the session back first, and object 0
            // has the project's links, none.
            {"ImportNachGetoeteterSitzung",
             [](Uebernahme& t) {
                 t.Request("create 1");
                 EXPECT_EQ(t.Request("link 1 0 2000002").rfind(kErledigt, 0), 0u) << t.Log();
                 t.Exportieren();
                 EXPECT_EQ(t.Request("unlink 1 0 2000002").rfind(kErledigt, 0), 0u) << t.Log();
                 t.SitzungGetoetet(kSitzung);
                 return std::make_pair(std::string("import 1"), 1);
             },
             {}},
        };
        return liste;
    }
};

TEST_P(Uebernahme, DataAndProjectAgreeAfterTheRequestAndStayInLine)
{
    const auto [anfrage, device] = Wege()[static_cast<std::size_t>(GetParam())].vorbereiten(*this);
    ASSERT_FALSE(HasFailure()) << Log();
    ASSERT_GT(ProjektObjekte(device).size(), 10u) << "the time switch's objects are active";

    const auto out = Request(anfrage);
    EXPECT_EQ(out.rfind(kErledigt, 0), 0u) << out << Log();
    EXPECT_EQ(DatenLinks(device).size(), 10u) << "the default tree's objects, without the time switch's";
    ErwarteEinig(device, anfrage);
    EXPECT_EQ(Parameter(device), quellParameter);
    EXPECT_EQ(ProjektVerbunden(device, 59), std::vector<long long>{});
    EXPECT_EQ(ProjektVerbunden(device, 0), Wege()[static_cast<std::size_t>(GetParam())].objekt0);
    EXPECT_EQ(Sitzungsdateien(), 0);

    // The next edit finds nothing to set back, and stores the objects and
    // links it opened.
    const auto davor = DatenLinks(device);
    Bearbeiten(device, "");
    EXPECT_EQ(Log().find("MessageBox|Datenabgleich|"), std::string::npos) << Log();
    EXPECT_EQ(DatenLinks(device), davor);
    ErwarteEinig(device, "nach der Bearbeitung");

    // A link to an object of the data is made in both; one to the time
    // switch's object, no longer active, in neither.
    EXPECT_EQ(Request("link " + std::to_string(device) + " 4 2000003").rfind(kErledigt, 0), 0u) << Log();
    EXPECT_EQ(ProjektVerbunden(device, 4), std::vector<long long>{2000003});
    // Refused or answered as not made: either way it changes nothing.
    Host({"session"}, "link " + std::to_string(device) + " 60 2000004\nstop\n", "answer OK\n");
    EXPECT_EQ(ProjektVerbunden(device, 60), std::vector<long long>{});
    ErwarteEinig(device, "nach den Verbindungen");

    const auto download = Request("download " + std::to_string(device) + " 2");
    EXPECT_EQ(download.rfind(kErledigt, 0), 0u) << download << Log();
    ErwarteEinig(device, "nach dem Download");
    EXPECT_EQ(Parameter(device), quellParameter);
}

INSTANTIATE_TEST_SUITE_P(Wege, Uebernahme, ::testing::Range(0, 4), [](const ::testing::TestParamInfo<int>& i) {
    return std::string(Uebernahme::Wege()[static_cast<std::size_t>(i.param)].name);
});

// A copy of the project file taken while an edit session had the time
// switch on in the project (objects 59 and 60 active, 59 linked to 2/0/1)
// and its data not yet stored, later put back over the project or opened
// beside it as another project: the project then holds objects and links
// the stored data lack. The next request's load brings the project into
// line with the stored data and names each change in one box; afterwards
// the host refuses a link to the time switch's object, and an edit finds
// nothing to set back. Where that first request links the time switch's
// object itself (still active in the copy), the load switches it off, the
// program answers the link as not made, and etshost says that it took back
// its link, not that the project is as before: the alignment stays.
struct KopieWeg {
    const char* name;
    bool daneben;     // opened beside the original, else put back over it
    int ersteObjekt;  // the object the first request links
};

class KopieAusSitzung : public UebernahmeTest, public ::testing::WithParamInterface<KopieWeg> {};

TEST_P(KopieAusSitzung, TheNextLoadBringsTheProjectIntoLineWithTheStoredData)
{
    ASSERT_EQ(Request("create 1").rfind(kErledigt, 0), 0u) << Log();
    ASSERT_EQ(Request("link 1 0 2000002").rfind(kErledigt, 0), 0u) << Log();
    const auto parameter = Parameter(1);
    const std::string kopie = dir.File("kopie.etsdb");
    const std::string sitzung = KopieWaehrendSitzung(
        kSchaltuhrEin + "action Knoten 59: Schaltuhr 1 [Schalten]\naction Knopf Gruppenadressen\n"
                        "answer OK Zugewiesen=2/0/1\n",
        "action ABeenden\n", kopie);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(sitzung.rfind("result=1 finished=0\nreturn=1\n", 0), 0u) << Log();
    if (GetParam().daneben) {
        project = kopie;
    } else {
        etsdb::Database().Open(project);  // folds the log of the session's end into the file
        Kopieren(kopie, project);
    }
    ASSERT_NE(Parameter(1), parameter) << "the copy has the session's time switch";
    ASSERT_EQ(ProjektVerbunden(1, 59), std::vector<long long>{2000005});
    ASSERT_GT(AktivImProjekt(1).size(), InDenDaten(1).size()) << "and its objects, which the data lack";

    const bool schaltuhr = GetParam().ersteObjekt == 59;
    std::remove(dir.File("ui.log").c_str());
    QProcess erste;
    StartHost(erste, project, {"session"}, "answer OK\nanswer OK\n");
    erste.write(("link 1 " + std::to_string(GetParam().ersteObjekt) + " 2000001\nstop\n").c_str());
    erste.closeWriteChannel();
    ASSERT_TRUE(erste.waitForFinished(120000));
    const std::string out = erste.readAllStandardOutput().toStdString();
    const std::string err = erste.readAllStandardError().toStdString();
    EXPECT_EQ(out.rfind(schaltuhr ? "result=0 finished=1\n" : kErledigt, 0), 0u) << out << err << Log();
    ErwarteEinig(1, "nach der Verbindung");
    EXPECT_EQ(Parameter(1), parameter);
    if (schaltuhr) {
        EXPECT_NE(err.find("Das Plug-in hat die Anfrage nicht ausgeführt; die Verbindung der Anfrage ist im Projekt "
                           "zurückgenommen."),
                  std::string::npos)
            << err;
        EXPECT_EQ(ProjektVerbunden(1, 59), std::vector<long long>{});
        EXPECT_EQ(ProjektVerbunden(1, 0), std::vector<long long>{2000002});
    } else {
        EXPECT_EQ(ProjektVerbunden(1, 0), (std::vector<long long>{2000002, 2000001}));
    }
    const std::string log = Log();
    const auto box = log.find("MessageBox|Datenabgleich|");
    ASSERT_NE(box, std::string::npos) << log;
    EXPECT_EQ(log.find("MessageBox|Datenabgleich|", box + 1), std::string::npos) << "one box: " << log;
    const std::string text = log.substr(box, log.find('\n', box) - box);
    for (const char* zeile : {"Schaltuhr 1: Wert 0 statt 1", "Objekt 59 abgeschaltet", "Objekt 60 abgeschaltet",
                              "Verbindung der Gruppenadresse 2/0/1 mit Objekt 59 entfernt"})
        EXPECT_NE(text.find(zeile), std::string::npos) << zeile << "\n" << text;

    // The host finds no active object 59 to link: it delivers nothing and
    // changes nothing.
    const auto davor = ProjectDeviceState(project, 1);
    const auto [code, link] = Host({"session"}, "link 1 59 2000003\nstop\n", "answer OK\n");
    EXPECT_EQ(code, 1) << link;
    EXPECT_EQ(link.find("result="), std::string::npos) << link;
    EXPECT_EQ(ProjectDeviceState(project, 1), davor);

    Bearbeiten(1, "");
    EXPECT_EQ(Log().find("MessageBox|Datenabgleich|"), std::string::npos) << Log();
    ErwarteEinig(1, "nach der Bearbeitung");
}

INSTANTIATE_TEST_SUITE_P(Wege, KopieAusSitzung,
                         ::testing::Values(KopieWeg{"Zurueckgelegt", false, 0}, KopieWeg{"Daneben", true, 0},
                                           KopieWeg{"ZurueckgelegtSchaltuhrVerbunden", false, 59}),
                         [](const ::testing::TestParamInfo<KopieWeg>& i) { return std::string(i.param.name); });

// The roads on which a load's alignment, an import or a copy met the links
// of the request being served or of another project. Each row prepares a
// device and answers the request that then comes, the answer it gets and the
// links of some objects afterwards (in link order in the project); project
// and stored data then agree on every object's links, and no inactive object
// keeps one. An import takes no link from its file; the request's own link
// follows its object number to the object active after the load, its unlink
// is not undone by the load, and a link the stored data hold on the active
// object that the project holds on the inactive one of that number moves
// there. Where the request is answered as not made, etshost takes its link
// back wherever the load put it, and the sub group's object type with it.
class AbgleichTabelle;
struct AbgleichWeg {
    const char* name;
    std::function<std::pair<std::string, int>(AbgleichTabelle&)> vorbereiten;
    const char* antwort;
    std::map<int, std::vector<long long>> links;  // object number > sub groups
    const char* boxZeile = nullptr;               // a line of the box "Datenabgleich"
};

// A box of the import: an address of its file it could not convert.
std::string NichtKonvertiert(const std::string& adresse)
{
    return "MessageBox|Fehler|Gruppenadresse konnte nicht konvertiert werden.\\n" + adresse + "\\n";
}

const std::string kTaste1Dimmen = "action Knoten Taste 1\naction Zelle Funktion=Dimmen\nanswer Yes\n";

class AbgleichTabelle : public UebernahmeTest, public ::testing::WithParamInterface<int> {
public:
    // Object 0 (Taste 1) linked to 1/0/1 and object 4 (Taste 2) to 1/0/2;
    // then the project file copied while a session gave key 1 "Dimmen" and
    // key 2 "Jalousie" (their links gone), the session discarded and the
    // copy put back: the stored data keep both links, the project neither.
    void ZurueckgelegteKopie()
    {
        Request("create 1");
        EXPECT_EQ(Request("link 1 0 2000001").rfind(kErledigt, 0), 0u) << Log();
        EXPECT_EQ(Request("link 1 4 2000002").rfind(kErledigt, 0), 0u) << Log();
        const std::string kopie = dir.File("kopie.etsdb");
        KopieWaehrendSitzung(kTaste1Dimmen + "action Knoten Taste 2\naction Zelle Funktion=Jalousie\nanswer Yes\n",
                             "action AVerwerfen\n", kopie);
        etsdb::Database().Open(project);
        Kopieren(kopie, project);
        EXPECT_TRUE(ProjektLinks(1).empty());
        EXPECT_EQ(DatenVerbunden(1, 4), std::vector<long long>{2000002});
    }
    // The device's next store fails (the project refuses data over data).
    void SpeichernScheitert()
    {
        etsdb::Database db;
        ASSERT_TRUE(db.Open(project));
        ASSERT_TRUE(db.Exec("CREATE TRIGGER daten_abgelehnt BEFORE UPDATE OF blob ON device WHEN "
                            "length(OLD.blob) > 0 BEGIN SELECT RAISE(ABORT, 'abgelehnt'); END"))
            << db.LastError();
    }
    std::vector<std::string> Untergruppen()
    {
        return ProjectLines(project, "SELECT id || ' ' || object_type FROM sub_group WHERE ?1 > 0 ORDER BY id", 1);
    }
    // A line the request's UI log is to show besides (set by a row).
    std::string logZeile;
    // Device 1 of another project, whose sub group 2000040 names an address
    // the test's project lacks, exported with object 0 linked to 1/0/1
    // (2000001) and to that address; its export file is put into the test's
    // host folder. Answers the address.
    std::string ExportAusAnderemProjekt()
    {
        const std::string eigenes = project;
        project = dir.File("anderes.etsdb");
        EXPECT_EQ(Host({"new-demo"}).first, 0);
        EXPECT_EQ(Host({"group-addresses", "40"}).first, 0);
        const auto adresse = ProjectLines(project,
                                          "SELECT mg.number || '/' || mid.number || '/' || sg.number FROM sub_group sg "
                                          "JOIN middle_group mid ON mid.id = sg.middle_group_id JOIN main_group mg ON "
                                          "mg.id = mid.main_group_id WHERE sg.id = 2000040 AND ?1 > 0",
                                          1);
        Request("create 1");
        EXPECT_EQ(Request("link 1 0 2000001").rfind(kErledigt, 0), 0u) << Log();
        EXPECT_EQ(Request("link 1 0 2000040").rfind(kErledigt, 0), 0u) << Log();
        EXPECT_EQ(Request("export 1").rfind("result=1 finished=1\nfile=", 0), 0u) << Log();
        project = eigenes;
        EXPECT_EQ(ProjectLines(project, "SELECT count(*) FROM sub_group WHERE id = 2000040 AND ?1 > 0", 1),
                  std::vector<std::string>{"0"});
        std::filesystem::copy_file(dir.File("anderes.host/1.bup"), dir.File("demo.host/1.bup"),
                                   std::filesystem::copy_options::overwrite_existing);
        return adresse.empty() ? std::string("?") : adresse.front();
    }

    static const std::vector<AbgleichWeg>& Wege()
    {
        static const std::vector<AbgleichWeg> liste = {
            // Device 2 made like device 1 while key 1 switched; device 1's key
            // then dims, its object 0 linked to 1/0/1, and its export goes
            // into device 2: key 1 dims there now, without device 1's address.
            {"ImportAufAnderesGeraet",
             [](AbgleichTabelle& t) {
                 t.Request("create 1");
                 EXPECT_EQ(t.Request("link 1 0 2000003").rfind(kErledigt, 0), 0u) << t.Log();
                 EXPECT_EQ(t.Host({"add-device", "--like", "1"}).second, "2\n");
                 t.Bearbeiten(1, kTaste1Dimmen);
                 EXPECT_EQ(t.Request("link 1 0 2000001").rfind(kErledigt, 0), 0u) << t.Log();
                 EXPECT_EQ(t.Request("export 1").rfind("result=1 finished=1\nfile=", 0), 0u) << t.Log();
                 return std::make_pair(std::string("import 2"), 2);
             },
             kErledigt,
             {{0, {}}, {1, {}}}},
            // An export with object 0 linked to 1/0/1, brought back after key
            // 1 was set to dim and its object 0 linked to 1/0/3.
            {"AlterExportZurueck",
             [](AbgleichTabelle& t) {
                 t.Request("create 1");
                 EXPECT_EQ(t.Request("link 1 0 2000001").rfind(kErledigt, 0), 0u) << t.Log();
                 EXPECT_EQ(t.Request("export 1").rfind("result=1 finished=1\nfile=", 0), 0u) << t.Log();
                 t.Bearbeiten(1, kTaste1Dimmen);
                 EXPECT_EQ(t.Request("link 1 0 2000003").rfind(kErledigt, 0), 0u) << t.Log();
                 return std::make_pair(std::string("import 1"), 1);
             },
             kErledigt,
             {{0, {}}}},
            // The host links the dimming object 0 of the put-back copy; the
            // load gives key 1 its stored function, and the link follows to
            // that function's object 0, behind its stored link.
            {"ZurueckgelegtVerbinden",
             [](AbgleichTabelle& t) {
                 t.ZurueckgelegteKopie();
                 return std::make_pair(std::string("link 1 0 2000004"), 1);
             },
             kErledigt,
             {{0, {2000001, 2000004}}, {4, {2000002}}}},
            // The host removes object 4's link, which only the stored data
            // still hold: the load does not put it back into the project.
            {"ZurueckgelegtTrennen",
             [](AbgleichTabelle& t) {
                 t.ZurueckgelegteKopie();
                 return std::make_pair(std::string("unlink 1 4 2000002"), 1);
             },
             kErledigt,
             {{0, {2000001}}, {4, {}}}},
            // Object 0's link to 1/0/1 in the data; in the project on the
            // dimming object 0, inactive (as an older version left a link to
            // a device made with add-device --like).
            {"LinkAufInaktivemObjekt",
             [](AbgleichTabelle& t) {
                 t.Request("create 1");
                 EXPECT_EQ(t.Request("link 1 0 2000001").rfind(kErledigt, 0), 0u) << t.Log();
                 etsdb::Database db;
                 EXPECT_TRUE(db.Open(t.project));
                 EXPECT_TRUE(db.Exec("UPDATE sub_to_object SET device_object_id = (SELECT d.id FROM device_object d "
                                     "JOIN comm_object c ON c.id = d.comm_object_id WHERE d.device_id = 1 AND "
                                     "c.object_number = 0 AND d.active <= 0 ORDER BY d.id LIMIT 1) "
                                     "WHERE sub_group_id = 2000001"))
                     << db.LastError();
                 EXPECT_EQ(ProjectLinksOfInactiveObjects(t.project, 1), std::vector<std::string>{"0>2000001"});
                 return std::make_pair(std::string("link 1 4 2000003"), 1);
             },
             kErledigt,
             {{0, {2000001}}, {4, {2000003}}},
             "Verbindung der Gruppenadresse 1/0/1 mit Objekt 0 auf das aktive Objekt dieser Nummer verschoben"},
            // The put-back road whose link cannot be stored: answered as not
            // made, and the link goes from the object it followed to.
            {"ZurueckgelegtVerbindenNichtGespeichert",
             [](AbgleichTabelle& t) {
                 t.ZurueckgelegteKopie();
                 t.SpeichernScheitert();
                 return std::make_pair(std::string("link 1 0 2000004"), 1);
             },
             "result=0 finished=1\n",
             {{0, {2000001}}, {4, {2000002}}}},
            // The put-back road where the request links what the stored data
            // hold: the load puts 1/0/1 back on the switching object 0 from
            // the data, the store fails, and etshost's take-back leaves that
            // link, which the data keep.
            {"ZurueckgelegtDatenLinkNichtGespeichert",
             [](AbgleichTabelle& t) {
                 t.ZurueckgelegteKopie();
                 t.SpeichernScheitert();
                 return std::make_pair(std::string("link 1 0 2000001"), 1);
             },
             "result=0 finished=1\n",
             {{0, {2000001}}, {4, {2000002}}},
             "Verbindung der Gruppenadresse 1/0/1 mit Objekt 0 aus den gespeicherten Daten wiederhergestellt"},
            // A project out of line with the data as a copy put back leaves
            // it (here: its link row gone): the data hold 1/0/1 on the very
            // object the request names; the store fails, and the take-back
            // leaves the link the load put back.
            {"ProjektOhneDatenLinkNichtGespeichert",
             [](AbgleichTabelle& t) {
                 t.Request("create 1");
                 EXPECT_EQ(t.Request("link 1 0 2000001").rfind(kErledigt, 0), 0u) << t.Log();
                 etsdb::Database db;
                 EXPECT_TRUE(db.Open(t.project));
                 EXPECT_TRUE(db.Exec("DELETE FROM sub_to_object WHERE sub_group_id = 2000001")) << db.LastError();
                 db.Close();
                 EXPECT_TRUE(t.ProjektLinks(1).empty());
                 t.SpeichernScheitert();
                 return std::make_pair(std::string("link 1 0 2000001"), 1);
             },
             "result=0 finished=1\n",
             {{0, {2000001}}}},
            // The export of a device of another project, one of its addresses
            // missing here, imported into a device with links of its own: the
            // box names the address, and the device keeps its links, as the
            // key's function stays.
            {"ImportAusAnderemProjekt",
             [](AbgleichTabelle& t) {
                 const std::string adresse = t.ExportAusAnderemProjekt();
                 t.Request("create 1");
                 EXPECT_EQ(t.Request("link 1 0 2000002").rfind(kErledigt, 0), 0u) << t.Log();
                 EXPECT_EQ(t.Request("link 1 4 2000003").rfind(kErledigt, 0), 0u) << t.Log();
                 t.logZeile = NichtKonvertiert(adresse);
                 return std::make_pair(std::string("import 1"), 1);
             },
             kErledigt,
             {{0, {2000002}}, {4, {2000003}}}},
            // Device 2 made like device 1, whose key 1 dims; the load of the
            // host's link builds the default (key 1 switching) and the link
            // follows to its object 0, but cannot be stored.
            {"WieGeraetVerbindenNichtGespeichert",
             [](AbgleichTabelle& t) {
                 t.Request("create 1");
                 t.Bearbeiten(1, kTaste1Dimmen);
                 EXPECT_EQ(t.Host({"add-device", "--like", "1"}).second, "2\n");
                 t.SpeichernScheitert();
                 return std::make_pair(std::string("link 2 0 2000001"), 2);
             },
             "result=0 finished=1\n",
             {{0, {}}}},
        };
        return liste;
    }
};

TEST_P(AbgleichTabelle, ProjectAndDataHoldTheRequestsLinksAndNoneFromElsewhere)
{
    const AbgleichWeg& weg = Wege()[static_cast<std::size_t>(GetParam())];
    const auto [anfrage, device] = weg.vorbereiten(*this);
    ASSERT_FALSE(HasFailure()) << Log();
    const auto untergruppen = Untergruppen();

    const auto out = Request(anfrage);
    EXPECT_EQ(out.rfind(weg.antwort, 0), 0u) << out << Log();
    ErwarteEinig(device, anfrage);
    for (const auto& [objekt, links] : weg.links) {
        EXPECT_EQ(ProjektVerbunden(device, objekt), links) << "Objekt " << objekt;
        auto sortiert = links;
        std::sort(sortiert.begin(), sortiert.end());
        EXPECT_EQ(DatenVerbunden(device, objekt), sortiert) << "Objekt " << objekt;
    }
    if (weg.boxZeile) {
        EXPECT_NE(Log().find(weg.boxZeile), std::string::npos) << Log();
    }
    if (!logZeile.empty()) {
        EXPECT_NE(Log().find(logZeile), std::string::npos) << logZeile << "\n" << Log();
    }
    // A request answered as not made leaves the sub groups' object types too.
    if (std::string(weg.antwort) != kErledigt) {
        EXPECT_EQ(Untergruppen(), untergruppen);
    }
}

INSTANTIATE_TEST_SUITE_P(Wege, AbgleichTabelle, ::testing::Range(0, static_cast<int>(AbgleichTabelle::Wege().size())),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(AbgleichTabelle::Wege()[static_cast<std::size_t>(i.param)].name);
                         });

// The host's import and copy onto a device whose stored data cannot be kept
// in its save copy (a folder stands where the save copy goes): the data are
// not replaced. The request answers result=0, the stored data stay byte for
// byte and the project as it was. Each row gives the device data of its own
// that differ from the new ones, and answers the request and the device.
class SicherungVersperrt;
struct SicherungWeg {
    const char* name;
    std::function<std::pair<std::string, int>(SicherungVersperrt&)> vorbereiten;
};

class SicherungVersperrt : public UebernahmeTest, public ::testing::WithParamInterface<int> {
public:
    // The folder of the device's save copies: that of the export copy the
    // export of device 1 answers.
    std::string sicherungen;
    void Sicherungsordner()
    {
        const std::string out = Request("export 1");
        const auto file = out.find("file=");
        ASSERT_NE(file, std::string::npos) << out << Log();
        const std::string pfad = out.substr(file + 5, out.find('\n', file) - file - 5);
        sicherungen = std::filesystem::path(pfad).parent_path().string();
    }

    static const std::vector<SicherungWeg>& Wege()
    {
        static const std::vector<SicherungWeg> liste = {
            {"Import",
             [](SicherungVersperrt& t) {
                 t.Request("create 1");
                 EXPECT_EQ(t.Request("link 1 0 2000002").rfind(kErledigt, 0), 0u) << t.Log();
                 t.Sicherungsordner();
                 t.Bearbeiten(1, kSchaltuhrEin);
                 EXPECT_EQ(t.Request("link 1 59 2000001").rfind(kErledigt, 0), 0u) << t.Log();
                 return std::make_pair(std::string("import 1"), 1);
             }},
            {"Kopie",
             [](SicherungVersperrt& t) {
                 t.Request("create 1");
                 EXPECT_EQ(t.Host({"add-device", "--like", "1"}).second, "2\n");
                 t.Request("create 2");
                 t.Bearbeiten(2, kSchaltuhrEin);
                 EXPECT_EQ(t.Request("link 2 59 2000001").rfind(kErledigt, 0), 0u) << t.Log();
                 t.Sicherungsordner();
                 return std::make_pair(std::string("copy 2 1"), 2);
             }},
        };
        return liste;
    }
};

TEST_P(SicherungVersperrt, TheDataAreNotReplacedAndTheRequestAnswersNotMade)
{
    const auto [anfrage, device] = Wege()[static_cast<std::size_t>(GetParam())].vorbereiten(*this);
    ASSERT_FALSE(HasFailure()) << Log();
    ASSERT_FALSE(sicherungen.empty());
    const std::filesystem::path sicherung = std::filesystem::path(sicherungen) / (std::to_string(device) + ".bus");
    std::filesystem::remove(sicherung);
    ASSERT_TRUE(std::filesystem::create_directories(sicherung));
    const std::string daten = BlobOf(device);
    ASSERT_FALSE(daten.empty());
    const auto projekt = ProjectDeviceState(project, device);

    const auto out = Request(anfrage);
    EXPECT_EQ(out.rfind("result=0 finished=1\n", 0), 0u) << out << Log();
    EXPECT_TRUE(BlobOf(device) == daten) << "the stored data, byte for byte";
    EXPECT_EQ(ProjectDeviceState(project, device), projekt);
    EXPECT_TRUE(std::filesystem::is_directory(sicherung));
}

INSTANTIATE_TEST_SUITE_P(Wege, SicherungVersperrt,
                         ::testing::Range(0, static_cast<int>(SicherungVersperrt::Wege().size())),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(SicherungVersperrt::Wege()[static_cast<std::size_t>(i.param)].name);
                         });

// A load where project and data agree (the time switch on, key 1 dimming,
// objects linked, one of them twice) shows no box and leaves the project
// and the stored data as they were.
TEST_F(UebernahmeTest, ALoadWhereProjectAndDataAgreeChangesNothing)
{
    ASSERT_EQ(Request("create 1").rfind(kErledigt, 0), 0u) << Log();
    Bearbeiten(1, kSchaltuhrEin + "action Knoten Taste 1\naction Zelle Funktion=Dimmen\n");
    for (const char* link : {"link 1 0 2000002", "link 1 0 2000003", "link 1 59 2000005"})
        ASSERT_EQ(Request(link).rfind(kErledigt, 0), 0u) << link << Log();
    const auto projekt = ProjectDeviceState(project, 1);
    const auto daten = DbLines(BlobOf(1));
    ErwarteEinig(1, "vorher");

    EXPECT_EQ(Request("export 1").rfind("result=1 finished=1\nfile=", 0), 0u) << Log();
    EXPECT_EQ(Log().find("MessageBox|"), std::string::npos) << Log();
    EXPECT_EQ(ProjectDeviceState(project, 1), projekt);
    EXPECT_EQ(DbLines(BlobOf(1)), daten);
}

// The project holds key 1 dimming (an edit session's copy of the project
// file, opened beside the original), the stored data switching with object
// 0 linked to 1/0/2: the switching object was inactive in the copy, its
// link gone with the session's change. The load sets the parameter back
// and the project takes the data's link again, named in the box, so that
// no request drops it from the data; project and data then agree.
TEST_F(UebernahmeTest, AParameterSetBackGivesTheObjectsItEnablesTheirStoredLinks)
{
    ASSERT_EQ(Request("create 1").rfind(kErledigt, 0), 0u) << Log();
    ASSERT_EQ(Request("link 1 0 2000002").rfind(kErledigt, 0), 0u) << Log();
    const auto parameter = Parameter(1);
    const auto daten = DatenLinks(1);
    const std::string kopie = dir.File("kopie.etsdb");
    KopieWaehrendSitzung("action Knoten Taste 1\naction Zelle Funktion=Dimmen\nanswer Yes\n", "action AVerwerfen\n",
                         kopie);
    ASSERT_FALSE(HasFailure());
    project = kopie;
    ASSERT_NE(Parameter(1), parameter) << "the copy has the session's key function";
    ASSERT_EQ(ProjektVerbunden(1, 0), std::vector<long long>{});

    std::remove(dir.File("ui.log").c_str());
    const auto [code, out] = Host({"session"}, "export 1\nstop\n", "answer OK\n");
    EXPECT_EQ(out.rfind("result=1 finished=1\nfile=", 0), 0u) << out << Log();
    EXPECT_EQ(Parameter(1), parameter);
    EXPECT_EQ(ProjektVerbunden(1, 0), std::vector<long long>{2000002});
    EXPECT_EQ(DatenLinks(1), daten);
    ErwarteEinig(1, "nach dem Export");
    EXPECT_NE(Log().find("Verbindung der Gruppenadresse 1/0/2 mit Objekt 0 aus den gespeicherten Daten "
                         "wiederhergestellt"),
              std::string::npos)
        << Log();
}

// An import that fails after it changed the project (here the project
// refuses the "DeviceId" parameter the import writes last) sets the project
// back: data and project as they were, agreeing, no start file left.
TEST_F(UebernahmeTest, AnImportThatFailsAfterItChangedTheProjectSetsItBack)
{
    ASSERT_EQ(Request("create 1").rfind(kErledigt, 0), 0u) << Log();
    Exportieren();
    Bearbeiten(1, kSchaltuhrEin);
    ASSERT_EQ(Request("link 1 59 2000001").rfind(kErledigt, 0), 0u) << Log();
    const auto parameter = Parameter(1);
    const auto links = ProjektLinks(1);
    const auto daten = DbLines(BlobOf(1));
    {
        etsdb::Database db;
        ASSERT_TRUE(db.Open(project));
        ASSERT_TRUE(db.Exec("CREATE TRIGGER device_id_abgelehnt BEFORE UPDATE ON device_param WHEN "
                            "NEW.parameter_id = (SELECT id FROM parameter WHERE name = 'DeviceId') "
                            "BEGIN SELECT RAISE(ABORT, 'abgelehnt'); END"))
            << db.LastError();
    }
    const auto out = Request("import 1");
    EXPECT_EQ(out.rfind("result=0 finished=1\n", 0), 0u) << out << Log();
    EXPECT_EQ(Parameter(1), parameter);
    EXPECT_EQ(ProjektLinks(1), links);
    EXPECT_EQ(DbLines(BlobOf(1)), daten);
    EXPECT_EQ(Sitzungsdateien(), 0);
    ErwarteEinig(1, "nach dem Fehlschlag");
}

// The host deletes a device and then removes its links, one unlink each:
// those load nothing, so the device's stored data stay as they were, byte
// for byte, and no box is shown. The next request (here a link) loads the
// device again, and its data take the project's links without a box; an
// unlink after it is recorded again.
TEST_F(ErzeugenProgramTest, TheUnlinksAfterADeleteLoadNothingAndTheNextLoadTakesTheProjectsLinks)
{
    ASSERT_EQ(Request("create 1").rfind(kErledigt, 0), 0u) << Log();
    ASSERT_EQ(Request("link 1 0 2000001").rfind(kErledigt, 0), 0u) << Log();
    ASSERT_EQ(Request("link 1 4 2000003").rfind(kErledigt, 0), 0u) << Log();
    const std::string vorher = BlobOf(1);
    ASSERT_EQ(DatenVerbunden(1, 4), (std::vector<long long>{2000003}));

    // One program serves the delete, its unlinks and the next request.
    std::remove(dir.File("ui.log").c_str());
    const auto [code, out] = Host({"session"}, "delete 1\nunlink 1 0 2000001\nunlink 1 4 2000003\n", "answer OK\n");
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out, "result=0 finished=1\nresult=1 finished=1\nresult=1 finished=1\n") << Log();
    EXPECT_TRUE(BlobOf(1) == vorher) << "the unlinks of a deleted device load nothing";
    EXPECT_EQ(DatenVerbunden(1, 0), (std::vector<long long>{2000001}));
    EXPECT_EQ(Log().find("MessageBox|"), std::string::npos) << Log();
    EXPECT_TRUE(ProjektLinks(1).empty());
    const long pid = PluginPid();

    const auto link = Host({"session"}, "link 1 0 2000002\n").second;
    EXPECT_EQ(link, kErledigt) << Log();
    EXPECT_EQ(PluginPid(), pid) << "served by the program that took the delete";
    EXPECT_EQ(Log().find("MessageBox|"), std::string::npos) << Log();
    EXPECT_EQ(DatenVerbunden(1, 0), (std::vector<long long>{2000002}));
    EXPECT_EQ(DatenVerbunden(1, 4), std::vector<long long>{});
    EXPECT_EQ(AktivImProjekt(1), InDenDaten(1));

    EXPECT_EQ(Request("unlink 1 0 2000002").rfind(kErledigt, 0), 0u) << Log();
    EXPECT_EQ(DatenVerbunden(1, 0), std::vector<long long>{});
    EXPECT_TRUE(ProjektLinks(1).empty());
}

// The same road for a device whose edit session (a parameter and a link)
// was ended by a kill: the delete drops that session with its start, so
// the next load does not set the project back to that start, which would
// bring back the links the host removed. That load brings the session's
// parameter into line with the stored data and keeps the project's links.
TEST_F(ErzeugenProgramTest, ADeleteDropsTheStartOfASessionEndedByAKill)
{
    ASSERT_EQ(Request("create 1").rfind(kErledigt, 0), 0u) << Log();
    ASSERT_EQ(Request("link 1 0 2000001").rfind(kErledigt, 0), 0u) << Log();
    ASSERT_EQ(Request("link 1 4 2000003").rfind(kErledigt, 0), 0u) << Log();
    const auto start = Parameter(1);
    SitzungGetoetet(kSitzung);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(Sitzungsdateien(), 1);
    const std::string vorher = BlobOf(1);

    std::remove(dir.File("ui.log").c_str());
    const auto [code, out] = Host({"session"},
                                  "delete 1\nunlink 1 0 2000001\nunlink 1 4 2000003\nunlink 1 57 2000007\n"
                                  "link 1 8 2000002\n",
                                  "answer OK\n");
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out, "result=0 finished=1\nresult=1 finished=1\nresult=1 finished=1\nresult=1 finished=1\n" +
                       std::string(kErledigt))
        << Log();
    EXPECT_EQ(Sitzungsdateien(), 0);
    EXPECT_EQ(ProjektLinks(1), (std::vector<std::string>{"8>2000002"})) << Log();
    EXPECT_EQ(DatenVerbunden(1, 0), std::vector<long long>{});
    EXPECT_EQ(DatenVerbunden(1, 4), std::vector<long long>{});
    EXPECT_EQ(DatenVerbunden(1, 8), (std::vector<long long>{2000002}));
    EXPECT_EQ(Parameter(1), start);
    EXPECT_EQ(AktivImProjekt(1), InDenDaten(1));
    EXPECT_NE(vorher, BlobOf(1));
}

INSTANTIATE_TEST_SUITE_P(Anfragen, UebernahmeNachKill, ::testing::Values("import 1", "copy 1 2"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             return std::string(i.param).substr(0, std::string(i.param).find(' '));
                         });

INSTANTIATE_TEST_SUITE_P(Zustaende, ErzeugenTabelle, ::testing::Range(0, 6),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(ErzeugenTabelle::Zustaende()[static_cast<std::size_t>(i.param)].name);
                         });
