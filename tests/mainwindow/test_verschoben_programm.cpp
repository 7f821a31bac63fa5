// A project moved to another folder keeps what is kept for it: after a
// session ended by a kill, the project file is moved (with or without its
// host folder) and the next edit of the device still sets the project back
// to the session's start, offers the save copy and reads the host folder's
// Ets20.ini of before. Driven through etshost; the plug-ins are killed by
// their process ids.
#include "tests/mainwindow/ProgrammFixture.h"

#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/win/FileIo.h"

#include <QElapsedTimer>
#include <QThread>

#include <csignal>

namespace {

const std::string kLevels = "[Common]\r\nGroupAddressLevels=2\r\n";

struct Umzug {
    const char* name;
    bool mitOrdner;  // the host folder moved along
};

class VerschobenProgramTest : public ProgramTest, public ::testing::WithParamInterface<Umzug> {
protected:
    std::string Log() { return ReadFile(dir.File("ui.log")); }

    static bool Laeuft(long pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0; }

    // The host folder the plug-in is told of, and its Ets20.ini.
    std::string HostFolder()
    {
        TEts2Cdi link("244_ID", project);
        tagETSINFO info;
        EXPECT_TRUE(link.GetEtsInfo(info));
        return info.EtsPath;
    }
};

}  // namespace

TEST_P(VerschobenProgramTest, AfterAKilledSessionTheMovedProjectIsSetBackAndOffersItsSaveCopy)
{
    const bool mitOrdner = GetParam().mitOrdner;
    project = dir.File("a/p.etsdb");
    ASSERT_EQ(Host({"new-demo"}).first, 0);
    Edit("action ABeenden\n");
    const std::string gespeichert = Blob();
    ASSERT_TRUE(win::WriteWholeFileAtomic(dir.File("a/p.host/Ets20.ini"), kLevels));

    // An edit in the save copy, then the plug-in is killed in the session.
    const std::string halten = dir.File("halten");
    std::remove(dir.File("ui.log").c_str());
    QProcess host;
    const long vorher = PluginPid();
    host.setProcessEnvironment(HostEnv("action Knoten Taste 1\naction Zelle Funktion=Dimmen\naction AAutoSave\n"
                                       "action Zustand\naction Warten " + halten + "\naction ABeenden\n",
                                       dir.File("script.txt")));
    host.start(DOVRA_ETSHOST, {"--project", QString::fromStdString(project), "--plugin", exe, "request", "edit", "1"});
    ASSERT_TRUE(host.waitForStarted());
    QElapsedTimer t;
    t.start();
    while (Log().find("Projektierung|") == std::string::npos && host.state() != QProcess::NotRunning &&
           t.elapsed() < 60000)
        QThread::msleep(20);
    ASSERT_NE(Log().find("Projektierung|"), std::string::npos) << Log();
    long pid = PluginPid();
    ASSERT_NE(pid, vorher);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    while (Laeuft(pid) && t.elapsed() < 60000)
        QThread::msleep(10);
    ASSERT_FALSE(Laeuft(pid));
    ASSERT_TRUE(host.waitForFinished(60000));
    // The next command folds in what the killed plug-in left in the log, so
    // that the file alone holds the project.
    ASSERT_EQ(Host({"devices"}).first, 0);

    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.File("b"))));
    ASSERT_TRUE(QDir().rename(QString::fromStdString(project), QString::fromStdString(dir.File("b/p.etsdb"))));
    if (mitOrdner) {
        ASSERT_TRUE(QDir().rename(QString::fromStdString(dir.File("a/p.host")),
                                  QString::fromStdString(dir.File("b/p.host"))));
    }
    project = dir.File("b/p.etsdb");

    // The next edit: the set-back, the question for the save copy (Yes),
    // the save copy's box and what follows.
    std::remove(dir.File("ui.log").c_str());
    const auto [code, out] = Host({"session"}, "edit 1\nstop\n",
                                  "answer OK\nanswer Yes\nanswer Yes\nanswer OK\nanswer OK\n"
                                  "action Zustand\naction ABeenden\n");
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out.rfind("result=1 finished=0\nreturn=1\n", 0), 0u) << out << Log();
    const std::string log = Log();
    EXPECT_NE(log.find("MessageBox|Datenabgleich|"), std::string::npos) << "set back to the session's start: " << log;
    EXPECT_NE(log.find("Das Programm wurde nicht ordentlich geschlossen."), std::string::npos) << log;
    EXPECT_NE(log.find("Letzte Datensicherung:"), std::string::npos) << log;
    EXPECT_NE(DbLines(Blob()), DbLines(gespeichert)) << "the save copy brought the edit back";

    const std::string folder = QDir::cleanPath(QString::fromStdString(HostFolder())).toStdString();
    EXPECT_EQ(folder, QDir::cleanPath(QString::fromStdString(dir.File(mitOrdner ? "b/p.host" : "a/p.host"))).toStdString());
    EXPECT_EQ(ReadFile(folder + "/Ets20.ini"), kLevels);
}

INSTANTIATE_TEST_SUITE_P(Umzuege, VerschobenProgramTest,
                         ::testing::Values(Umzug{"OhneHostOrdner", false}, Umzug{"MitHostOrdner", true}),
                         [](const ::testing::TestParamInfo<Umzug>& i) { return std::string(i.param.name); });

namespace {

struct Platztausch {
    const char* name;
    bool tausch;      // b/p.etsdb moved to a/ in its place; else a new project is made there
    bool bearbeitet;  // a/p's plug-in stays resident after an edit session ("Beenden"), else after create
};

class PlatzProgramTest : public ProgramTest, public ::testing::WithParamInterface<Platztausch> {
protected:
    // The active objects of device 1 in a project file.
    static int Aktiv(const std::string& file)
    {
        TEts2Cdi link("244_ID", file);
        int aktiv = 0;
        DAL_DEVICE_OBJECT object{};
        object.Size = sizeof object;
        for (int rc = link.DalGetDeviceObjectData(DAL_FIRST, -1, 1, &object); rc == DAL_OK;
             rc = link.DalGetDeviceObjectData(DAL_NEXT, -1, 1, &object)) {
            const std::int16_t activity = object.Activity;
            aktiv += activity > 0 ? 1 : 0;
        }
        return aktiv;
    }
};

}  // namespace

// A project moved away while its plug-in stays resident: the project that
// then stands at the old place (a new one, or another one moved there) is
// served as that file, never as the one moved away, and both stay readable.
TEST_P(PlatzProgramTest, TheFileAtTheOldPlaceIsServedAfterAMoveWithThePluginResident)
{
    const std::string a = dir.File("a/p.etsdb"), b = dir.File("b/p.etsdb");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.File("a"))));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.File("b"))));
    project = a;
    ASSERT_EQ(Host({"new-demo", "--keys", "2"}).first, 0);
    if (GetParam().bearbeitet) {
        ASSERT_EQ(Host({"request", "edit", "1"}, "", "action ABeenden\n").second, "result=1 finished=0\nreturn=1\n");
    } else {
        ASSERT_EQ(Host({"request", "create", "1"}).second, "result=1 finished=1\n");
    }
    const int vorherA = Aktiv(a);
    const std::string blobA = Blob();
    ASSERT_FALSE(DbLines(blobA).empty());
    project = b;
    ASSERT_EQ(Host({"new-demo", "--keys", "4"}).first, 0);
    if (GetParam().tausch) {
        ASSERT_EQ(Host({"request", "create", "1"}).second, "result=1 finished=1\n");
    }

    // a/p moves to c/p; b/p (or a new project) takes its place.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.File("c"))));
    ASSERT_TRUE(QDir().rename(QString::fromStdString(a), QString::fromStdString(dir.File("c/p.etsdb"))));
    if (GetParam().tausch) {
        ASSERT_TRUE(QDir().rename(QString::fromStdString(b), QString::fromStdString(a)));
    } else {
        project = a;
        ASSERT_EQ(Host({"new-demo", "--keys", "4"}).first, 0);
    }
    project = a;
    // A new project's device is created before the host links its objects.
    const auto [code, out] = Host({"session"}, "create 1\nlink 1 0 2000001\n");
    EXPECT_EQ(code, 0) << out << ReadFile(dir.File("plugin.out"));
    EXPECT_EQ(out, "result=1 finished=1\nresult=1 finished=1\n");
    EXPECT_GT(Aktiv(a), 0) << "the file at a/ was served";
    EXPECT_NE(Blob().find(",2000001,"), std::string::npos) << "the link is in the data of the file at a/";
    project = dir.File("c/p.etsdb");
    EXPECT_EQ(Aktiv(project), vorherA) << "the file moved away is left as it was";
    EXPECT_EQ(DbLines(Blob()), DbLines(blobA));
}

INSTANTIATE_TEST_SUITE_P(Plaetze, PlatzProgramTest,
                         ::testing::Values(Platztausch{"NeuesProjekt", false, false}, Platztausch{"Getauscht", true, false},
                                           Platztausch{"NeuesProjektNachBearbeitung", false, true},
                                           Platztausch{"GetauschtNachBearbeitung", true, true}),
                         [](const ::testing::TestParamInfo<Platztausch>& i) { return std::string(i.param.name); });
