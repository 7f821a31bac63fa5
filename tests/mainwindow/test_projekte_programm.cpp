// Two projects served by one installed program at the same time: each
// project keeps its own working files, ids and group-address view.
#include "tests/fakes/ProjectDb.h"
#include "tests/mainwindow/ProgrammFixture.h"

#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/ets2cdi/EtsDatabase.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <memory>
#include <tuple>

namespace {

class ProjectsProgramTest : public ProgramTest {
protected:
    std::string second;  // the other project, beside the first one

    void SetUp() override
    {
        ProgramTest::SetUp();
        second = dir.File("zwei.etsdb");
        QProcess p;
        StartHost(p, second, {"new-demo"});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    // One etshost run on a project: exit code and standard output.
    std::pair<int, std::string> On(const std::string& projectFile, const QStringList& args,
                                   const std::string& input = "", const std::string& script = "")
    {
        QProcess p;
        StartHost(p, projectFile, args, script);
        if (!input.empty())
            p.write(input.c_str());
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(120000)) << "etshost did not end";
        return {p.exitCode(), p.readAllStandardOutput().toStdString()};
    }
    static std::string HostFolderOf(const std::string& projectFile)
    {
        return projectFile.substr(0, projectFile.rfind('.')) + ".host";
    }
};

TEST_F(ProjectsProgramTest, TwoProjectsExportingDeviceOneAtOnceEachGetTheirOwnData)
{
    // Each project's device 1 shows its own first display line.
    for (const auto& [file, text] : {std::pair{project, std::string("Projekt Eins")}, {second, "Projekt Zwei"}}) {
        const auto [code, out] = On(file, {"session"}, "edit 1\nstop\n",
                                    "action Knoten Anzeige\naction Zelle Anzeigetext Zeile 1=" + text +
                                        "\naction ABeenden\n");
        ASSERT_EQ(code, 0) << out;
        ASSERT_NE(out.find("return=1"), std::string::npos) << out;
        ASSERT_NE(On(file, {"blob", "1"}).second.find(text), std::string::npos);
    }
    // Both programs stay resident, so their exports run side by side.
    for (int round = 0; round < 15; ++round) {
        QProcess one, two;
        StartHost(one, project, {"request", "export", "1"});
        StartHost(two, second, {"request", "export", "1"});
        one.closeWriteChannel();
        two.closeWriteChannel();
        ASSERT_TRUE(one.waitForFinished(120000));
        ASSERT_TRUE(two.waitForFinished(120000));
        const std::string outOne = one.readAllStandardOutput().toStdString();
        const std::string outTwo = two.readAllStandardOutput().toStdString();
        ASSERT_EQ(outOne.rfind("result=1 finished=1", 0), 0u) << outOne;
        ASSERT_EQ(outTwo.rfind("result=1 finished=1", 0), 0u) << outTwo;
        const std::string keptOne = ReadFile(HostFolderOf(project) + "/1.bup");
        const std::string keptTwo = ReadFile(HostFolderOf(second) + "/1.bup");
        ASSERT_NE(keptOne.find("Projekt Eins"), std::string::npos) << "round " << round;
        ASSERT_EQ(keptOne.find("Projekt Zwei"), std::string::npos) << "round " << round;
        ASSERT_NE(keptTwo.find("Projekt Zwei"), std::string::npos) << "round " << round;
        ASSERT_EQ(keptTwo.find("Projekt Eins"), std::string::npos) << "round " << round;
    }
    On(project, {"request", "stop"});
    On(second, {"request", "stop"});
    // The host folders hold the finished files only.
    for (const std::string& file : {project, second})
        EXPECT_EQ(QDir(QString::fromStdString(HostFolderOf(file))).entryList({"*.bup*"}, QDir::Files),
                  QStringList{"1.bup"});
}

TEST_F(ProjectsProgramTest, EachNewProjectHasItsOwnIdAndKeepsItsOwnGroupAddressView)
{
    const long one = ProjectIdOf(project);
    const long two = ProjectIdOf(second);
    EXPECT_GT(one, 1);
    EXPECT_GT(two, 1);
    EXPECT_NE(one, two);

    const std::string exportFile = dir.File("export.xml");
    std::ofstream(exportFile, std::ios::binary)
        << "<?xml version=\"1.0\"?>\n<GroupAddress-Export>\n"
           "  <GroupRange Name=\"Licht\" RangeStart=\"2048\" RangeEnd=\"4095\" />\n</GroupAddress-Export>\n";
    const std::string show = "action Aufklappen Gruppenadressen\naction Zustand\naction ABeenden\n";
    // The first project switches to the free view.
    auto [code, out] = On(project, {"session"}, "edit 1\nstop\n",
                          "action AGaStrategie\nanswer OK Frei\nanswer OK\nanswer " + exportFile + "\n" + show);
    ASSERT_EQ(code, 0) << out;
    std::string log = ReadFile(dir.File("ui.log"));
    EXPECT_NE(log.find("Gruppenadressen [+]\\n  [2048...4095] Licht"), std::string::npos) << log;
    // The second one still shows its three levels.
    std::remove(dir.File("ui.log").c_str());
    std::tie(code, out) = On(second, {"session"}, "edit 1\nstop\n", show);
    ASSERT_EQ(code, 0) << out;
    log = ReadFile(dir.File("ui.log"));
    EXPECT_EQ(log.find("[2048...4095] Licht"), std::string::npos) << log;
    EXPECT_NE(log.find("Gruppenadressen [+]\\n  1 Beleuchtung"), std::string::npos) << log;
}

// Where the original stands when its copy is opened first: where it was,
// or moved to another folder without its host folder.
struct Original {
    const char* name;
    const char* movedTo;  // the folder it is moved to; empty: it stays
};

class CopiedProjectProgramTest : public ProjectsProgramTest, public ::testing::WithParamInterface<Original> {};

TEST_P(CopiedProjectProgramTest, ACopiedProjectFileDoesNotTakeItsOriginalsSaveCopyOrExport)
{
    // The original's device is stored once and exported, then edited with a
    // save copy and the program killed with the session open: the save copy
    // and the device's entry of the devices not closed properly stay.
    ASSERT_EQ(On(project, {"session"}, "edit 1\nstop\n", "action ABeenden\n").first, 0);
    ASSERT_EQ(On(project, {"session"}, "export 1\nstop\n", "# keine Antworten\n").second.rfind(
                  "result=1 finished=1\nfile=", 0),
              0u);
    const std::string exported = HostFolderOf(project) + "/1.bup";
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(exported)));
    const std::string hold = dir.File("halten");
    QProcess host;
    StartHost(host, project, {"request", "edit", "1"},
              "action Knoten Anzeige\naction Zelle Anzeigetext Zeile 1=Gerettet\naction AAutoSave\naction Warten " +
                  hold + "\naction ABeenden\n");
    const QString saves = QString::fromStdString(dir.File("app/Dovra/AutoSave"));
    auto saved = [&] {
        for (const QFileInfo& d : QDir(saves).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (ReadFile(d.filePath().toStdString() + "/1.bus").find("Gerettet") != std::string::npos)
                return true;
        return false;
    };
    QElapsedTimer t;
    t.start();
    while (!saved() && t.elapsed() < 60000)
        QThread::msleep(50);
    ASSERT_TRUE(saved());
    ASSERT_GT(PluginPid(), 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(PluginPid()), SIGKILL), 0);
    EXPECT_TRUE(host.waitForFinished(60000));
    {
        // The last connection folds the write-ahead log into the file.
        etsdb::Database db;
        ASSERT_TRUE(db.Open(project));
    }
    const std::string copy = dir.File("kopie.etsdb");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(project), QString::fromStdString(copy)));
    const long id = ProjectIdOf(project);
    if (*GetParam().movedTo) {
        const std::string moved = dir.File(std::string(GetParam().movedTo) + "/demo.etsdb");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(QString::fromStdString(moved)).absolutePath()));
        ASSERT_TRUE(QDir().rename(QString::fromStdString(project), QString::fromStdString(moved)));
        project = moved;
    }

    // The copy is a project of its own: nothing is offered, its data stay as
    // copied, whatever the user would answer.
    const std::string question = "MessageBox|Bestätigen|Das Programm wurde nicht ordentlich geschlossen.";
    const std::string restore = "answer Yes\nanswer Yes\nanswer OK\naction ABeenden\n";
    for (const auto& [file, offered] : {std::pair{copy, false}, {project, true}}) {
        SCOPED_TRACE(file);
        std::remove(dir.File("ui.log").c_str());
        const auto [code, out] = On(file, {"session"}, "edit 1\nstop\n", restore);
        EXPECT_EQ(code, 0) << out;
        const std::string log = ReadFile(dir.File("ui.log"));
        EXPECT_EQ(log.find(question) != std::string::npos, offered) << log;
        EXPECT_EQ(On(file, {"blob", "1"}).second.find("Gerettet") != std::string::npos, offered);
    }
    EXPECT_EQ(ProjectIdOf(project), id);
    EXPECT_NE(ProjectIdOf(copy), id);
    // The copy has a folder of its own, without the original's export.
    TEts2Cdi link("244_ID", copy);
    tagETSINFO info;
    ASSERT_TRUE(link.GetEtsInfo(info));
    EXPECT_EQ(QDir::cleanPath(QString::fromStdString(info.EtsPath)).toStdString(), HostFolderOf(copy));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(HostFolderOf(copy) + "/Ets20.ini")));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(HostFolderOf(copy) + "/1.bup")));
    // The original's import finds its export where it was left, and takes it.
    EXPECT_EQ(On(project, {"session"}, "import 1\nstop\n", "# keine Antworten\n").second,
              "result=1 finished=1\nresult=0 finished=1\n");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(exported)));
}

INSTANTIATE_TEST_SUITE_P(Originale, CopiedProjectProgramTest,
                         ::testing::Values(Original{"AmOrt", ""}, Original{"Verschoben", "anders"}),
                         [](const ::testing::TestParamInfo<Original>& i) { return std::string(i.param.name); });

}  // namespace
