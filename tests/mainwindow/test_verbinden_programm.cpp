// The host's link and unlink requests, driven through etshost: a link the
// project takes is made in project and stored data alike; one it does not
// take (another object type, an object not active, a device the program
// never wrote) and the removal of a link the project could not hold are
// refused before delivery, and neither project nor data change; a request
// repeated is answered as made. A link the user removes in an edit session
// leaves project and data agreeing as well. The plug-ins are ended by their
// process ids.
#include "tests/fakes/ProjectDb.h"
#include "tests/fakes/RecordFields.h"
#include "tests/mainwindow/ProgrammFixture.h"

#include "platform/ets2cdi/EtsDatabase.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace {

// Record fields (tests/fakes/RecordFields.h counts from 0).
constexpr std::size_t kHandle = 0, kTyp = 2, kParent = 3, kNummer = 9, kSubGroup = 19, kAdresse = 20;

struct Antwort {
    int exit = -1;
    std::string out, err;
};

class VerbindenProgramTest : public ProgramTest {
public:
    // The table's preparations use these.
    using ProgramTest::Host;

    std::string Log() { return ReadFile(dir.File("ui.log")); }

    // The UI script of an edit request's session (set by a preparation).
    std::string sitzung;

    // One request line given to etshost as a request of its own.
    Antwort Anfrage(const std::string& line)
    {
        QProcess p;
        StartHost(p, project, QStringList{"request"} + QString::fromStdString(line).split(' '), sitzung);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(120000)) << "etshost did not end";
        return {p.exitCode(), p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
    }
    // Requests of a preparation, each answered result=1, the program then ended.
    void Vorbereiten(const std::string& lines)
    {
        const auto [code, out] = Host({"session"}, lines + "stop\n");
        EXPECT_EQ(code, 0) << lines << out << Log();
        std::size_t answers = 0;
        for (std::size_t at = 0; (at = out.find("result=1 finished=1\n", at)) != std::string::npos; ++at)
            ++answers;
        EXPECT_EQ(answers, static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n')))
            << lines << out << Log();
    }
    void Sql(const std::string& sql)
    {
        etsdb::Database db;
        ASSERT_TRUE(db.Open(project));
        etsdb::Statement st(db, sql.c_str());
        ASSERT_TRUE(st.Run()) << db.LastError();
    }

    // What the project holds of the links: every link (device, object
    // number, sub group, place, send flag), every sub group's object type and
    // the active device objects.
    std::vector<std::string> Projekt()
    {
        std::vector<std::string> out;
        etsdb::Database db;
        EXPECT_TRUE(db.Open(project));
        etsdb::Statement links(db, "SELECT d.device_id, c.object_number, l.sub_group_id, l.position, l.sending "
                                   "FROM sub_to_object l JOIN device_object d ON d.id = l.device_object_id "
                                   "JOIN comm_object c ON c.id = d.comm_object_id ORDER BY l.id");
        while (links.Step())
            out.push_back("Verbindung " + std::to_string(links.Int(0)) + ":" + std::to_string(links.Int(1)) + ">" +
                          std::to_string(links.Int(2)) + " Platz " + std::to_string(links.Int(3)) + " sendet " +
                          std::to_string(links.Int(4)));
        etsdb::Statement types(db, "SELECT id, object_type FROM sub_group ORDER BY id");
        while (types.Step())
            out.push_back("Untergruppe " + std::to_string(types.Int(0)) + " Typ " + std::to_string(types.Int(1)));
        etsdb::Statement active(db, "SELECT id FROM device_object WHERE active > 0 ORDER BY id");
        while (active.Step())
            out.push_back("aktiv " + std::to_string(active.Int(0)));
        return out;
    }
    // The links a project holds of one device: "object>sub group".
    std::set<std::string> ProjektVerbindungen(int device)
    {
        const std::vector<std::string> links = ProjectLinks(project, device);
        return {links.begin(), links.end()};
    }
    std::string BlobOf(int device) { return Host({"blob", QString::number(device)}).second; }
    // The links the stored data of one device hold: "object>sub group", from
    // the records of its communication objects and their continuations.
    std::set<std::string> DatenVerbindungen(int device)
    {
        std::vector<std::vector<std::string>> records;
        for (const std::string& line : DbLines(BlobOf(device)))
            records.push_back(Fields(line.substr(0, line.find('\r'))));
        std::map<std::string, std::string> nummer;  // object record handle > object number
        for (const auto& f : records)
            if (f.size() > kAdresse && f[kTyp] == "806")
                nummer[f[kHandle]] = f[kNummer];
        std::set<std::string> out;
        for (const auto& f : records) {
            if (f.size() <= kAdresse || f[kAdresse] == "0")
                continue;
            if (f[kTyp] == "806")
                out.insert(nummer[f[kHandle]] + ">" + f[kSubGroup]);
            else if (f[kTyp] == "1" && nummer.count(f[kParent]))
                out.insert(nummer[f[kParent]] + ">" + f[kSubGroup]);
        }
        return out;
    }
    // The sending link of each object that has links: "object>sub group",
    // in the project by its send flag, in the stored data as the object's
    // own record's address (the continuations hold the others).
    std::set<std::string> ProjektSendend(int device)
    {
        const std::vector<std::string> links =
            ProjectLines(project,
                         "SELECT c.object_number || '>' || l.sub_group_id FROM sub_to_object l JOIN device_object d "
                         "ON d.id = l.device_object_id JOIN comm_object c ON c.id = d.comm_object_id "
                         "WHERE d.device_id = ?1 AND l.sending > 0",
                         device);
        return {links.begin(), links.end()};
    }
    std::set<std::string> DatenSendend(int device)
    {
        std::set<std::string> out;
        for (const std::string& line : DbLines(BlobOf(device))) {
            const auto f = Fields(line.substr(0, line.find('\r')));
            if (f.size() > kAdresse && f[kTyp] == "806" && f[kAdresse] != "0")
                out.insert(f[kNummer] + ">" + f[kSubGroup]);
        }
        return out;
    }
};

// Object 0 (Taste 1, switching) of the demo device, object 57 (Datum); the
// sub groups 1/0/1 (2000001, its type set by a first link of object 0) and
// 3/0/1 (2000007, no type yet).
const std::string kAktiv57Aus =
    "UPDATE device_object SET active = 0 WHERE device_id = 1 AND comm_object_id IN "
    "(SELECT id FROM comm_object WHERE object_number = 57)";

struct Fall {
    const char* name;
    std::function<void(VerbindenProgramTest&)> vorbereiten;
    const char* anfrage;
    const char* verbindung;  // "object>sub group" made or removed; nullptr: refused
    const char* grund;       // the refusal's reason on standard error
};

const std::vector<Fall>& Faelle()
{
    static const std::vector<Fall> liste = {
        {"Verbindung", [](VerbindenProgramTest& t) { t.Vorbereiten("create 1\n"); }, "link 1 0 2000001", "0>2000001",
         nullptr},
        {"AndererObjekttyp", [](VerbindenProgramTest& t) { t.Vorbereiten("create 1\nlink 1 0 2000001\n"); },
         "link 1 57 2000001", nullptr,
         "Verbindung abgelehnt: Objekt 57 des Geräts 1 hat einen anderen Objekttyp als die Untergruppe 2000001"},
        // Object 57 stands in the stored data, but the project holds it inactive.
        {"ObjektNichtAktiv",
         [](VerbindenProgramTest& t) {
             t.Vorbereiten("create 1\n");
             t.Sql(kAktiv57Aus);
         },
         "link 1 57 2000007", nullptr, "Verbindung abgelehnt: kein aktives Objekt 57 des Geräts 1"},
        // A device never written by the program has no object active yet.
        {"GeraetNieGeoeffnet", [](VerbindenProgramTest&) {}, "link 1 0 2000001", nullptr,
         "Verbindung abgelehnt: kein aktives Objekt 0 des Geräts 1; das Gerät hat noch keine aktiven Objekte, das "
         "Programm legt sie mit „request create 1“ an"},
        {"Trennung", [](VerbindenProgramTest& t) { t.Vorbereiten("create 1\nlink 1 0 2000001\n"); },
         "unlink 1 0 2000001", "0>2000001", nullptr},
        // The sending link removed: the object's first link left sends, in
        // the project as in the data.
        {"TrennungDerSendendenVerbindung",
         [](VerbindenProgramTest& t) { t.Vorbereiten("create 1\nlink 1 0 2000001\nlink 1 0 2000003\n"); },
         "unlink 1 0 2000001", "0>2000001", nullptr},
        // The same in an edit session: the object's group addresses chosen
        // anew without the sending one, then "Zurück zur Ets".
        {"SitzungEntferntDieSendendeVerbindung",
         [](VerbindenProgramTest& t) {
             t.Vorbereiten("create 1\nlink 1 0 2000001\nlink 1 0 2000003\n");
             t.sitzung = "action Knoten 0: Taste 1 [Schalten]\naction Knopf Gruppenadressen\n"
                         "answer OK Zugewiesen=1/0/3\naction ABeenden\n";
         },
         "edit 1", "0>2000001", nullptr},
        {"TrennungAndererObjekttyp", [](VerbindenProgramTest& t) { t.Vorbereiten("create 1\nlink 1 0 2000001\n"); },
         "unlink 1 57 2000001", nullptr,
         "Trennung abgelehnt: Objekt 57 des Geräts 1 ist nicht mit der Untergruppe 2000001 verbunden"},
        {"TrennungObjektNichtAktiv",
         [](VerbindenProgramTest& t) {
             t.Vorbereiten("create 1\n");
             t.Sql(kAktiv57Aus);
         },
         "unlink 1 57 2000007", nullptr,
         "Trennung abgelehnt: Objekt 57 des Geräts 1 ist nicht mit der Untergruppe 2000007 verbunden"},
        // The road of a new device: added, created, linked.
        {"NeuesGeraetNachCreate",
         [](VerbindenProgramTest& t) {
             EXPECT_EQ(t.Host({"add-device"}).second, "2\n");
             t.Vorbereiten("create 2\n");
         },
         "link 2 0 2000001", "0>2000001", nullptr},
        // A device added like another holds that one's objects active before
        // the program ever wrote it.
        {"NeuesGeraetWieEinAnderes",
         [](VerbindenProgramTest& t) {
             t.Vorbereiten("create 1\n");
             EXPECT_EQ(t.Host({"add-device", "--like", "1"}).second, "2\n");
         },
         "link 2 0 2000001", "0>2000001", nullptr},
    };
    return liste;
}

class VerbindenTabelle : public VerbindenProgramTest, public ::testing::WithParamInterface<int> {};

}  // namespace

TEST_P(VerbindenTabelle, ProjectAndDataChangeOnlyByALinkTheProjectTakes)
{
    const Fall& fall = Faelle()[static_cast<std::size_t>(GetParam())];
    fall.vorbereiten(*this);
    ASSERT_FALSE(HasFailure());
    const int device = std::atoi(fall.anfrage + std::string(fall.anfrage).find(' ') + 1);
    const std::vector<std::string> projektVorher = Projekt();
    const std::set<std::string> verbundenVorher = ProjektVerbindungen(device);
    const std::string datenVorher = BlobOf(device);
    const std::set<std::string> datenVerbundenVorher = DatenVerbindungen(device);
    const long programmVorher = PluginPid();

    const Antwort a = Anfrage(fall.anfrage);

    if (!fall.verbindung) {
        EXPECT_EQ(a.exit, 1) << a.out << a.err;
        EXPECT_EQ(a.out, "") << "not answered as made";
        EXPECT_EQ(a.err, std::string("etshost: ") + fall.grund + " (Projekt und Gerätedaten unverändert)\n");
        EXPECT_EQ(Projekt(), projektVorher);
        EXPECT_EQ(BlobOf(device), datenVorher) << "the stored data are untouched";
        EXPECT_EQ(PluginPid(), programmVorher) << "refused before delivery: no program was started";
        return;
    }
    EXPECT_EQ(a.exit, 0) << a.err << Log();
    EXPECT_EQ(a.out, sitzung.empty() ? "result=1 finished=1\n" : "result=1 finished=0\nreturn=1\n") << a.err << Log();
    std::set<std::string> verbunden = verbundenVorher, datenVerbunden = datenVerbundenVorher;
    if (std::string(fall.anfrage).rfind("link", 0) == 0) {
        verbunden.insert(fall.verbindung);
        datenVerbunden.insert(fall.verbindung);
    } else {
        verbunden.erase(fall.verbindung);
        datenVerbunden.erase(fall.verbindung);
    }
    EXPECT_NE(verbunden, verbundenVorher) << "the project held the link before / lacked the one removed";
    EXPECT_EQ(ProjektVerbindungen(device), verbunden);
    EXPECT_EQ(DatenVerbindungen(device), datenVerbunden);
    EXPECT_EQ(DatenVerbindungen(device), ProjektVerbindungen(device));
    EXPECT_EQ(ProjektSendend(device), DatenSendend(device)) << "project and data send on the same link";
    Host({"request", "stop"});
}

INSTANTIATE_TEST_SUITE_P(Faelle, VerbindenTabelle, ::testing::Range(0, static_cast<int>(Faelle().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(Faelle()[static_cast<std::size_t>(info.param)].name);
                         });

// In a session of requests a refused line leaves the project as it was and
// the next line is served; the session ends with the refusal's status.
TEST_F(VerbindenProgramTest, ARefusedLineInASessionIsSkipped)
{
    Vorbereiten("create 1\n");
    const std::string datenVorher = BlobOf(1);
    const auto [code, out] = Host({"session"}, "link 1 0 2000007\nlink 1 57 2000007\nlink 1 0 2000001\nstop\n");
    EXPECT_EQ(code, 1) << out;
    EXPECT_EQ(out.rfind("result=1 finished=1\nresult=1 finished=1\nresult=", 0), 0u) << out << Log();
    // 3/0/1 took object 0's type with its first link: the Datum object is of another.
    EXPECT_EQ(ProjektVerbindungen(1), (std::set<std::string>{"0>2000007", "0>2000001"}));
    EXPECT_EQ(DatenVerbindungen(1), ProjektVerbindungen(1));
}

// A link or unlink sent again (a host repeating its request) finds the
// project as it asks: it is answered as made, and project and data agree.
TEST_F(VerbindenProgramTest, ARepeatedLinkOrUnlinkIsAnsweredAsMade)
{
    Vorbereiten("create 1\nlink 1 0 2000001\n");
    const std::vector<std::string> projektVorher = Projekt();
    for (const char* anfrage : {"link 1 0 2000001", "unlink 1 0 2000001", "unlink 1 0 2000001"}) {
        SCOPED_TRACE(anfrage);
        const Antwort a = Anfrage(anfrage);
        EXPECT_EQ(a.exit, 0) << a.err << Log();
        EXPECT_EQ(a.out, "result=1 finished=1\n") << a.err << Log();
        EXPECT_EQ(DatenVerbindungen(1), ProjektVerbindungen(1));
    }
    EXPECT_TRUE(ProjektVerbindungen(1).empty());
    Host({"request", "stop"});
}

namespace {

// Device 2 is added like device 1, whose key 1 has another function than
// the default configuration gives it (Schalten): the project holds device
// 2's objects of that function active, and device 2 has no data.
class StandardkonfigurationTest : public VerbindenProgramTest {
public:
    void GeraetWieTaste1(const std::string& funktion)
    {
        Edit("action Knoten Taste 1\naction Zelle Funktion=" + funktion + "\naction ABeenden\n");
        ASSERT_EQ(Host({"add-device", "--like", "1"}).second, "2\n");
        ASSERT_TRUE(ProjectLinks(project, 2).empty());
    }
    // Requests with a UI script, so that a box is refused and logged
    // instead of waiting; the program is then ended. Answers the output.
    std::string MitSkript(const std::string& lines, const std::string& script)
    {
        return Host({"session"}, lines + "stop\n", "# keine Antwort vorgesehen\n" + script).second;
    }
    std::vector<std::string> Zeilen(const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const std::string& line : Projekt())
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }
    // No link on an object the project holds inactive, the stored data's
    // links the project's, and no box of the load's alignment.
    void ProjektUndDatenStimmen(const std::set<std::string>& verbindungen)
    {
        EXPECT_EQ(ProjectLinksOfInactiveObjects(project, 2), std::vector<std::string>{});
        EXPECT_EQ(ProjektVerbindungen(2), verbindungen);
        EXPECT_EQ(DatenVerbindungen(2), verbindungen);
        EXPECT_EQ(Log().find("Datenabgleich"), std::string::npos) << Log();
    }
};

struct Taste1Fall {
    const char* funktion;
    int objekt;
    bool landet;  // false: no object of that number and type after the load
};

const Taste1Fall kTaste1Faelle[] = {
    {"Dimmen", 0, true},     {"Dimmen", 1, false},    // object 1 Dimmen: the default has none
    {"Jalousie", 0, true},   {"Jalousie", 1, false},  // object 1 Lamelle/Stopp
    {"Wertgeber", 0, false},                          // object 0 of one byte, Schalten's of one bit
};

void PrintTo(const Taste1Fall& fall, std::ostream* os) { *os << fall.funktion << ", Objekt " << fall.objekt; }

class HostVerbindungNachStandard : public StandardkonfigurationTest,
                                   public ::testing::WithParamInterface<Taste1Fall> {};

}  // namespace

// The host made its link on the object of that number active before the
// load; the load builds the default configuration, and the link follows
// the number to the object active after it, in project and data, as the
// host places a link (an only link sends). Where no object of that number
// and type is active after the load, the request is answered as not made
// and etshost takes its link back, the sub group's type too. The next edit
// keeps what the link left.
TEST_P(HostVerbindungNachStandard, TheLinkLandsOnTheObjectActiveAfterTheLoad)
{
    const Taste1Fall& fall = GetParam();
    GeraetWieTaste1(fall.funktion);
    ASSERT_FALSE(HasFailure());
    const std::vector<std::string> untergruppenVorher = Zeilen("Untergruppe ");
    const std::string verbindung = std::to_string(fall.objekt) + ">2000001";
    const std::set<std::string> erwartet =
        fall.landet ? std::set<std::string>{verbindung} : std::set<std::string>{};

    const std::string out = MitSkript("link 2 " + std::to_string(fall.objekt) + " 2000001\n", "");
    EXPECT_EQ(out.rfind(fall.landet ? "result=1 finished=1\n" : "result=0 finished=1\n", 0), 0u) << out << Log();
    {
        SCOPED_TRACE("nach der Verbindung");
        ProjektUndDatenStimmen(erwartet);
        if (fall.landet)
            EXPECT_EQ(Zeilen("Verbindung 2:"),
                      std::vector<std::string>{"Verbindung 2:" + verbindung + " Platz 1 sendet 1"});
        else
            EXPECT_EQ(Zeilen("Untergruppe "), untergruppenVorher);
    }
    const std::string bearbeitet = MitSkript("edit 2\n", "action ABeenden\n");
    EXPECT_NE(bearbeitet.find("return=1"), std::string::npos) << bearbeitet << Log();
    SCOPED_TRACE("nach der Bearbeitung");
    ProjektUndDatenStimmen(erwartet);
}

INSTANTIATE_TEST_SUITE_P(Taste1, HostVerbindungNachStandard, ::testing::ValuesIn(kTaste1Faelle),
                         [](const ::testing::TestParamInfo<Taste1Fall>& info) {
                             return std::string(info.param.funktion) + "Objekt" + std::to_string(info.param.objekt);
                         });

namespace {

struct OhneHostVerbindungFall {
    const char* name;
    const char* anfrage;
    const char* skript;
};

void PrintTo(const OhneHostVerbindungFall& fall, std::ostream* os) { *os << fall.anfrage; }

class StandardSchaltetVerbindungenAb : public StandardkonfigurationTest,
                                       public ::testing::WithParamInterface<OhneHostVerbindungFall> {};

}  // namespace

// A request without a link of the host that builds the default
// configuration (the create, and every load of a device without data)
// leaves no link on an object it switched off: device 2's object 0 of
// Dimmen, linked in the project, goes off with the default's Schalten.
TEST_P(StandardSchaltetVerbindungenAb, NoLinkStaysOnAnObjectSwitchedOff)
{
    GeraetWieTaste1("Dimmen");
    ASSERT_FALSE(HasFailure());
    Sql("INSERT INTO sub_to_object(sub_group_id, device_object_id, position, sending) SELECT 2000001, d.id, 1, 1 "
        "FROM device_object d JOIN comm_object c ON c.id = d.comm_object_id WHERE d.device_id = 2 AND d.active > 0 "
        "AND c.object_number = 0");
    Sql("UPDATE sub_group SET object_type = 0 WHERE id = 2000001");
    ASSERT_EQ(ProjectLinks(project, 2), std::vector<std::string>{"0>2000001"});

    const std::string out = MitSkript(std::string(GetParam().anfrage) + "\n", GetParam().skript);
    EXPECT_EQ(out.rfind("result=1 ", 0), 0u) << out << Log();
    ProjektUndDatenStimmen({});
}

INSTANTIATE_TEST_SUITE_P(Anfragen, StandardSchaltetVerbindungenAb,
                         ::testing::Values(OhneHostVerbindungFall{"Create", "create 2", ""},
                                           OhneHostVerbindungFall{"Bearbeitung", "edit 2", "action ABeenden\n"},
                                           OhneHostVerbindungFall{"Export", "export 2", ""}),
                         [](const ::testing::TestParamInfo<OhneHostVerbindungFall>& info) {
                             return std::string(info.param.name);
                         });

namespace {

// The group address 0 stands for "no link" in the device's stored data, and
// the engineering tool has no such address. A project an earlier etshost
// filled from 0/0/0 on holds a sub group of it (2000009 after the demo's
// eight); a new one does not, but its user may type 0/0/0.
struct NullFall {
    const char* name;
    bool nullImProjekt;  // the project holds the sub group 0/0/0 (2000009)
    const char* anfrage;
    const char* sitzung;  // the UI script of an edit request
    const char* ausgabe;  // etshost's answer
    const char* meldung;  // what says no: on standard error, or in the UI log
};

// The dialogs read 0/0/0 as any address; the host's side of the session
// makes no group address 0 and links none, and the dialog says so.
constexpr const char* kNichtAngelegt = "Gruppenadresse [0/0/0] konnte nicht angelegt werden!";

const NullFall kNullFaelle[] = {
    {"AnfrageLink", true, "link 1 0 2000009", "", "result=0 finished=1\n",
     "etshost: Verbindung abgelehnt: die Untergruppe 2000009 hat die Gruppenadresse 0/0/0, mit der nichts verbunden "
     "werden kann (Projekt und Gerätedaten unverändert)\n"},
    // The link dialog of the selected object: the address to create.
    {"Verbindungsdialog", false, "edit 1",
     "action Knoten 0: Taste 1 [Schalten]\naction ALinkObjToGrpAddr\nanswer OK Adresse=0/0/0\nanswer OK\n"
     "answer Cancel\naction ABeenden\n",
     "result=1 finished=0\nreturn=1\n", kNichtAngelegt},
    // The group addresses of the object: the search of the address, created
    // on the user's yes.
    {"GruppenadressenSuche", false, "edit 1",
     "action Knoten 0: Taste 1 [Schalten]\naction Knopf Gruppenadressen\nanswer Suchen=0/0/0|OK\nanswer Yes\n"
     "answer OK\nanswer OK\naction ABeenden\n",
     "result=1 finished=0\nreturn=1\n", kNichtAngelegt},
    // ... and the choice of an existing sub group of the address 0.
    {"GruppenadressenAuswahl", true, "edit 1",
     "action Knoten 0: Taste 1 [Schalten]\naction Knopf Gruppenadressen\nanswer OK Zugewiesen=0/0/0\nanswer OK\n"
     "action ABeenden\n",
     "result=1 finished=0\nreturn=1\n",
     "MessageBox|Verbindung Objekt <-> Gruppenadresse|Herstellen der Verbindung fehlgeschlagen.|Warning|OK|OK"},
};

void PrintTo(const NullFall& fall, std::ostream* os) { *os << fall.name; }

class AdresseNull : public VerbindenProgramTest, public ::testing::WithParamInterface<NullFall> {
public:
    // The sub group 0/0/0 as an earlier etshost's group-addresses made it.
    void NullAnlegen()
    {
        Sql("INSERT INTO main_group(project_id, number, name) SELECT min(id), 0, 'Hauptgruppe 0' FROM project");
        Sql("INSERT INTO middle_group(main_group_id, number, name) SELECT id, 0, 'Mittelgruppe 0' FROM main_group "
            "WHERE number = 0");
        Sql("INSERT INTO sub_group(middle_group_id, number, name) SELECT mid.id, 0, 'Gruppenadresse 0/0/0' FROM "
            "middle_group mid JOIN main_group mg ON mg.id = mid.main_group_id WHERE mg.number = 0 AND mid.number = 0");
        ASSERT_EQ(ProjectSubGroupId(project, 0, 0, 0), 2000009);
    }
};

}  // namespace

// Every road to a link of 0/0/0 says no and changes nothing: no sub group
// made, no link in the project, the stored data as they were.
TEST_P(AdresseNull, NoRoadLinksTheAddressZero)
{
    const NullFall& fall = GetParam();
    Vorbereiten("create 1\n");
    if (fall.nullImProjekt)
        NullAnlegen();
    ASSERT_FALSE(HasFailure());
    sitzung = fall.sitzung;
    const std::vector<std::string> projektVorher = Projekt();
    const std::string datenVorher = BlobOf(1);
    const std::set<std::string> datenVerbundenVorher = DatenVerbindungen(1);
    const long programmVorher = PluginPid();

    const Antwort a = Anfrage(fall.anfrage);

    EXPECT_EQ(a.out, fall.ausgabe) << a.err << Log();
    EXPECT_EQ(Projekt(), projektVorher);
    EXPECT_EQ(ProjectSubGroupId(project, 0, 0, 0) > 0, fall.nullImProjekt) << "0/0/0 made";
    EXPECT_EQ(DatenVerbindungen(1), datenVerbundenVorher);
    if (sitzung.empty()) {
        EXPECT_EQ(a.exit, 1);
        EXPECT_EQ(a.err, fall.meldung);
        EXPECT_TRUE(BlobOf(1) == datenVorher) << "the stored data are untouched";
        EXPECT_EQ(PluginPid(), programmVorher) << "refused before delivery: no program was started";
        return;
    }
    EXPECT_EQ(a.exit, 0) << a.err;
    EXPECT_NE(Log().find(fall.meldung), std::string::npos) << Log();
    EXPECT_EQ(Log().find("mismatch"), std::string::npos) << "every box as scripted:\n" << Log();
    Host({"request", "stop"});
}

INSTANTIATE_TEST_SUITE_P(Wege, AdresseNull, ::testing::ValuesIn(kNullFaelle),
                         [](const ::testing::TestParamInfo<NullFall>& info) { return std::string(info.param.name); });
