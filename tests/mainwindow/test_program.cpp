// The whole program driven by the host stand-in: etshost starts dovra on a
// temporary demo project (device 1, type 116) and delivers the requests; the
// tests read the printed results, the project database, the files the
// program writes beside its executable, its trace and its modal log.
//
// Each test runs its own copy of dovra in its own folder, so the settings
// file dovra.ini and the folder Dovra/ are never shared.
#include "mainwindow/DeviceFiles.h"
#include "host/HostProject.h"
#include "platform/compiler/DeviceImage.h"
#include "platform/ets2cdi/CdiChannel.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/ets2cdi/EtsDatabase.h"
#include "platform/ui/Modal.h"
#include "tests/fakes/ProjectDb.h"
#include "tests/fakes/UnwritableFolder.h"
#include "tests/platform/ProgramResources.h"
#include "tests/platform/StartedPlugins.h"

#include "tests/mainwindow/PluginEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct HostRun {
    int exit = -1;
    QString out;
    QString err;
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        bin_ = dir_.filePath(QStringLiteral("bin"));
        ASSERT_TRUE(QDir().mkpath(bin_));
        ASSERT_TRUE(QDir().mkpath(dir_.filePath(QStringLiteral("docs"))));
        exe_ = bin_ + QStringLiteral("/dovra");
        ASSERT_TRUE(QFile::copy(QStringLiteral(DOVRA_EXE), exe_));
        // The program's data files installed beside the built program.
        ASSERT_TRUE(CopyProgramResources(QStringLiteral(DOVRA_EXE), bin_ + QStringLiteral("/Dovra")));
        QFile(exe_).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        project_ = dir_.filePath(QStringLiteral("p.etsdb"));
        // Tracing on from the first request, so the tests can see which
        // steps ran.
        WriteIni(QStringLiteral("[Debug]\nLogStart=1\nPriority=0\n"));
        Script({});
        const HostRun r = Etshost({QStringLiteral("new-demo")});
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    }

    void TearDown() override
    {
        if (Running())
            Etshost({QStringLiteral("request"), QStringLiteral("stop")});
        // A plug-in that did not stop (a failed test) is ended by its id.
        plugins_.EndAll();
    }

    void WriteIni(const QString& text)
    {
        QFile f(bin_ + QStringLiteral("/dovra.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }

    void Script(const QStringList& lines)
    {
        QFile f(dir_.filePath(QStringLiteral("script.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    }

    HostRun Etshost(const QStringList& args, const QStringList& env = {}, const QString& project = {})
    {
        QProcess p;
        StartEtshost(p, args, env, project);
        EXPECT_TRUE(p.waitForFinished(120000));
        return HostRun{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                       QString::fromUtf8(p.readAllStandardError())};
    }

    // The key of the project's save copies and export copies.
    QString Key() const
    {
        return QString::fromStdString(devicefiles::ProjectKey(
            QFileInfo(project_).absolutePath().toStdString() + "/p.host", ProjectIdOf(project_.toStdString())));
    }

    // Starts etshost and returns at once (a host whose request stays open).
    void StartEtshost(QProcess& p, const QStringList& args, const QStringList& env = {}, const QString& project = {})
    {
        QProcessEnvironment e = PluginEnvironment(QDir(dir_.path()), QStringLiteral(DOVRA_PRODUCT_DATA_FILE));
        e.insert(QStringLiteral("DOVRA_PLUGIN_PID_FILE"), QString::fromStdString(plugins_.PidFile()));
        for (const auto& kv : env) e.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
        p.setProcessEnvironment(e);
        p.start(QStringLiteral(ETSHOST_EXE),
                QStringList{QStringLiteral("--project"), project.isEmpty() ? project_ : project,
                            QStringLiteral("--plugin"), plugin_.isEmpty() ? exe_ : plugin_} +
                    args);
        EXPECT_TRUE(p.waitForStarted());
        p.closeWriteChannel();
    }

    // Reads the output of a running etshost until it holds `text` (up to a
    // minute); answers all that was read.
    static QString ReadUntil(QProcess& p, const QString& text)
    {
        QString out;
        QElapsedTimer t;
        t.start();
        while (!out.contains(text) && t.elapsed() < 60000 && p.state() != QProcess::NotRunning) {
            p.waitForReadyRead(100);
            out += QString::fromUtf8(p.readAllStandardOutput());
        }
        return out + QString::fromUtf8(p.readAllStandardOutput());
    }

    HostRun Request(const QString& line, const QStringList& env = {})
    {
        return Etshost(QStringList{QStringLiteral("request")} + line.split(QLatin1Char(' ')), env);
    }

    // Delivers a request straight through the program's channel, bypassing
    // etshost, which refuses ids its project lacks: the program must still
    // cope with a host that sends them. The program must be running. Answers
    // "result=R finished=F\n", empty when no answer came.
    std::string DeliverDirectly(const QString& name, const QList<qint64>& ints) const
    {
        QLocalSocket s;
        s.connectToServer(cdi::ChannelNameFor(project_.toStdString()));
        if (!s.waitForConnected(5000))
            return {};
        cdi::CdiMessage request;
        request.kind = QStringLiteral("request");
        request.texts << name;
        request.ints = ints;
        request.ints2 << 1 << 0;
        s.write(cdi::EncodeFrame(request));
        s.flush();
        cdi::FrameReader reader;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000 && !reader.Broken()) {
            while (const auto m = reader.Next()) {
                if (m->kind == QLatin1String("answer"))
                    return "result=" + std::to_string(m->ints.value(1)) + " finished=" +
                           std::to_string(m->ints.value(0)) + "\n";
                cdi::CdiMessage reply;
                reply.kind = QStringLiteral("reply");
                reply.ints << 0;
                s.write(cdi::EncodeFrame(reply));
                s.flush();
            }
            if (s.state() != QLocalSocket::ConnectedState && s.bytesAvailable() == 0)
                return {};
            s.waitForReadyRead(200);
            reader.Append(s.readAll());
        }
        return {};
    }

    // True while the program listens on the project's channel.
    bool Running() const
    {
        QLocalSocket s;
        s.connectToServer(cdi::ChannelNameFor(project_.toStdString()));
        const bool ok = s.waitForConnected(500);
        s.abort();
        return ok;
    }

    // The programs etshost started for this test, ended or not.
    int ProgramsStarted() const
    {
        return ReadFile(QString::fromStdString(plugins_.PidFile())).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size();
    }

    // The programs still running once none should (up to five seconds for
    // one that is ending).
    int RunningOnceEnded() const
    {
        for (int i = 0; i < 50 && plugins_.Running() > 0; ++i)
            QThread::msleep(100);
        return plugins_.Running();
    }

    // Waits (up to a minute) until the program has ended.
    bool Ended() const
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000) {
            if (!Running())
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    QByteArray Blob(int id, const QString& project = {})
    {
        QProcess p;
        p.start(QStringLiteral(ETSHOST_EXE), {QStringLiteral("--project"), project.isEmpty() ? project_ : project,
                                              QStringLiteral("blob"), QString::number(id)});
        p.waitForFinished(30000);
        return p.readAllStandardOutput();
    }

    QString ReadFile(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QString Trace() const { return ReadFile(dir_.filePath(QStringLiteral("trace.log"))); }
    QString UiLog() const { return ReadFile(dir_.filePath(QStringLiteral("ui.log"))); }
    QString Ini() const { return ReadFile(bin_ + QStringLiteral("/dovra.ini")); }

    // The value of the device parameter "DeviceId" of a device; -1 without one.
    int DeviceIdParam(int device)
    {
        TEts2Cdi link("244_ID", project_.toStdString());
        DAL_DEVICE_PARAM dp{};
        dp.Size = sizeof dp;
        for (int m = DAL_FIRST; link.DalGetDeviceParamData(m, -1, device, &dp) == DAL_OK; m = DAL_NEXT) {
            DAL_PARAMETER p{};
            p.Size = sizeof p;
            if (link.DalGetParameterData(DAL_BY_ID, dp.ParameterId, -1, -1, &p) == DAL_OK &&
                std::string(p.Name) == "DeviceId")
                return dp.Value;
        }
        return -1;
    }

    QTemporaryDir dir_;
    StartedPlugins plugins_{dir_.path().toStdString()};
    QString bin_, exe_, project_;
    QString plugin_;  // what etshost starts as the plug-in, when not exe_
};

std::string Line(int result, int finished)
{
    return "result=" + std::to_string(result) + " finished=" + std::to_string(finished) + "\n";
}

}  // namespace

TEST_F(ProgramTest, OldHostRefusesEditLinkExportDownloadButDeleteImportCopyGoOn)
{
    // The copy's target, made first as the host does.
    ASSERT_EQ(Etshost({QStringLiteral("add-device"), QStringLiteral("--like"), QStringLiteral("1")}).out,
              QStringLiteral("2\n"));
    ASSERT_EQ(Etshost({QStringLiteral("set-version"), QStringLiteral("1.2"), QStringLiteral("0.100")}).exit, 0);
    // Delete first: it starts the trace, so the refused requests below show
    // that they did not load anything.
    HostRun r = Request(QStringLiteral("delete 1"));
    EXPECT_EQ(r.out.toStdString(), Line(0, 1));
    EXPECT_TRUE(Ini().contains(QStringLiteral("NotClosed="))) << "delete went on to the open-device list";

    const struct {
        const char* request;
        int result, finished;
    } refused[] = {
        {"edit 1", 0, 1},           {"edit-object 1", 0, 1}, {"create 1", 0, 1}, {"link 1 0 2000001", 0, 1},
        {"unlink 1 0 2000001", 0, 1}, {"export 1", 0, 1},      {"download 1 2", 0, 1},
    };
    // Object 0 active in the project, so that the host delivers its link
    // (and the removal of the link the host then made).
    ActivateProjectObject(project_.toStdString(), 1, 0);
    for (const auto& t : refused) {
        SCOPED_TRACE(t.request);
        r = Request(QString::fromLatin1(t.request));
        EXPECT_EQ(r.exit, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.toStdString(), Line(t.result, t.finished));
        // A link or unlink the program did not record is taken back in the
        // project (the unlink finds the link gone already).
        EXPECT_TRUE(ProjectLinks(project_.toStdString(), 1).empty());
    }
    // The refused download leaves the program running.
    EXPECT_TRUE(Running());
    const QString trace = Trace();
    EXPECT_FALSE(trace.contains(QStringLiteral("TFormMain::SetDevice"))) << trace.toStdString();
    EXPECT_FALSE(trace.contains(QStringLiteral("TFormMain::CreateDevice")));

    r = Request(QStringLiteral("import 1"));
    EXPECT_EQ(r.out.toStdString(), Line(0, 1));
    r = Request(QStringLiteral("copy 2 1"));
    EXPECT_EQ(r.out.toStdString(), Line(0, 1));
    EXPECT_TRUE(Trace().contains(QStringLiteral("TFormMain::ImportDevice")));
    EXPECT_TRUE(Trace().contains(QStringLiteral("TFormMain::CopyDevice")));
    EXPECT_TRUE(Blob(1).isEmpty());
}

TEST_F(ProgramTest, CreateWithCodeMinusTwoWritesNothing)
{
    const HostRun r = Request(QStringLiteral("create 1 -2"));
    EXPECT_EQ(r.out.toStdString(), Line(1, 1));
    EXPECT_TRUE(Blob(1).isEmpty());
    EXPECT_NE(DeviceIdParam(1), 1);
    EXPECT_FALSE(Trace().contains(QStringLiteral("TFormMain::CreateDevice")));
}

TEST_F(ProgramTest, CreateWritesBlobAndDeviceIdParameter)
{
    const HostRun r = Request(QStringLiteral("create 1"));
    EXPECT_EQ(r.out.toStdString(), Line(1, 1)) << UiLog().toStdString();
    EXPECT_FALSE(Blob(1).isEmpty());
    EXPECT_EQ(DeviceIdParam(1), 1);
}

// The unlinks go straight to the program: etshost delivers only the removal
// of a link its project holds.
TEST_F(ProgramTest, UnlinkRightAfterDeleteLoadsNothing)
{
    HostRun r = Request(QStringLiteral("delete 1"));
    EXPECT_EQ(r.out.toStdString(), Line(0, 1));
    EXPECT_EQ(DeliverDirectly(QStringLiteral("unlink"), {0, 0, 1, 5, 1}), Line(1, 1));
    EXPECT_FALSE(Trace().contains(QStringLiteral("TFormMain::SetDevice")));
    // After any other request the same unlink loads the device again.
    Request(QStringLiteral("create 1 -2"));
    EXPECT_EQ(DeliverDirectly(QStringLiteral("unlink"), {0, 0, 1, 5, 1}), Line(1, 1));
    EXPECT_TRUE(Trace().contains(QStringLiteral("TFormMain::SetDevice")));
}

// An object number the device lacks: etshost refuses the link and the
// unlink (its project has no such object), starting no program; a host that
// sends them all the same gets failure for the link and success for the
// unlink, which has nothing to remove.
TEST_F(ProgramTest, LinkAndUnlinkOfAnUnknownObjectNumber)
{
    HostRun r = Request(QStringLiteral("link 1 99 2000001"));
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out.toStdString(), "");
    EXPECT_TRUE(r.err.contains(QStringLiteral("Verbindung abgelehnt: kein aktives Objekt 99 des Geräts 1")))
        << r.err.toStdString();
    r = Request(QStringLiteral("unlink 1 99 2000001"));
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out.toStdString(), "");
    EXPECT_TRUE(r.err.contains(
        QStringLiteral("Trennung abgelehnt: Objekt 99 des Geräts 1 ist nicht mit der Untergruppe 2000001 verbunden")))
        << r.err.toStdString();
    EXPECT_EQ(ProgramsStarted(), 0);

    ASSERT_EQ(Request(QStringLiteral("create 1")).out.toStdString(), Line(1, 1));
    EXPECT_EQ(DeliverDirectly(QStringLiteral("link"), {0, 0, 1, 99, 2000001}), Line(0, 1));
    EXPECT_EQ(DeliverDirectly(QStringLiteral("unlink"), {0, 0, 1, 99, 2000001}), Line(1, 1)) << UiLog().toStdString();
}

TEST_F(ProgramTest, ExportWritesTheBackupCopyAndListsIt)
{
    const HostRun r = Request(QStringLiteral("export 1"));
    // In the project's own save-copy folder: another project's device 1
    // writes its own.
    const QString file = QDir(bin_).canonicalPath() + QStringLiteral("/Dovra/AutoSave/") + Key() +
                         QStringLiteral("/1.bup");
    EXPECT_EQ(r.out.toStdString(), Line(1, 1) + "file=" + file.toStdString() + "\n") << UiLog().toStdString();
    EXPECT_TRUE(QFile::exists(file));
}

TEST_F(ProgramTest, EditAndReturnWithBeenden)
{
    Script({QStringLiteral("action ABeenden")});
    const HostRun r = Request(QStringLiteral("edit 1"));
    EXPECT_EQ(r.out.toStdString(), Line(1, 0) + "return=1\n") << UiLog().toStdString();
    EXPECT_FALSE(Blob(1).isEmpty());
    // Resident and hidden again.
    EXPECT_TRUE(Running());

    // The settings file with the keys of the main window.
    const QString ini = Ini();
    for (const char* key : {"MainTop=", "MainLeft=", "MainHeight=", "MainWidth=", "MainState=", "ShowPreview=",
                            "ColorGridCommmon=", "ColorGridTitle=", "ColorGridCell=", "ColorGridCellReadOnly=",
                            "Gitternetzlinien=", "HighAccess=", "ToolAccess=", "ToolName0=", "ToolFile0=",
                            "ToolParam0=", "Priority=", "LogStart=", "LogFreigabe=", "LogTime=", "VerwState="})
        EXPECT_TRUE(ini.contains(QString::fromLatin1(key))) << key << "\n" << ini.toStdString();
    for (const char* section : {"[Window]", "[Options]", "[Tools]", "[Debug]"})
        EXPECT_TRUE(ini.contains(QString::fromLatin1(section))) << section;
    // Returned properly: the device is no longer listed as open. The
    // program notes that after its answer to the host, so it may come a
    // moment later.
    auto closed = [](const QString& text) {
        return text.contains(QStringLiteral("NotClosed=\n")) || text.contains(QStringLiteral("NotClosed=\r\n")) ||
               text.endsWith(QStringLiteral("NotClosed="));
    };
    QElapsedTimer waited;
    waited.start();
    QString now = ini;
    while (!closed(now) && waited.elapsed() < 10000) {
        QThread::msleep(20);
        now = Ini();
    }
    EXPECT_TRUE(closed(now)) << now.toStdString();
}

TEST_F(ProgramTest, TheAboutBoxShowsTheProgramsVersion)
{
    Script({QStringLiteral("action AAbout"), QStringLiteral("answer Zustand|OK"), QStringLiteral("action ABeenden")});
    const HostRun r = Request(QStringLiteral("edit 1"));
    EXPECT_EQ(r.out.toStdString(), Line(1, 0) + "return=1\n") << UiLog().toStdString();
    EXPECT_TRUE(UiLog().contains(QRegularExpression(QStringLiteral("\\|Info\\|Produkt=Qelto-Display\\\\nVersion=Version [0-9]+(\\.[0-9]+)*\\\\n"))))
        << UiLog().toStdString();
}

// The options dialog in an edit session of the demo device: the product
// profile and the firmware folder of this test give the entries; the choice
// reaches the host profile, the download flag and the English device texts
// reach the plug-in data after "Beenden".
TEST_F(ProgramTest, OptionsDialogChoicesReachTheHostProfileAndThePlugInData)
{
    QFile profile(dir_.filePath(QStringLiteral("p.host/Profile/Dovra.ini")));
    ASSERT_TRUE(profile.exists()) << "written by new-demo";
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    profile.write("[UserFirmware]\r\n257=Fw0101.dat\r\n4660=Fw1234.dat\r\n"
                  "[DeviceText]\r\n1031=Dl0407.dlg\r\n1033=Dl0409.dlg\r\n"
                  "[CharacterSet]\r\n1252=Cs01252.mzs\r\n"
                  "[LocaleId_2_CodePageId]\r\n1031=1252\r\n1033=1252\r\n");
    profile.close();
    QDir firmware(bin_ + QStringLiteral("/Dovra/Firmware"));
    for (const QString& f : firmware.entryList(QDir::Files))
        ASSERT_TRUE(firmware.remove(f));
    for (const char* f : {"Fw0101.dat", "Fw1234.dat", "Other.dat"}) {
        QFile file(firmware.filePath(QString::fromLatin1(f)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("firmware");
    }

    Script({QStringLiteral("answer Seite=2|Zustand|CbxIdUserFirm=v1.0 [257]|CbxDeviceLanguageName=Englisch|"
                           "CheckBoxAllTransfer=1|OK"),
            QStringLiteral("action AOption"), QStringLiteral("action ABeenden")});
    HostRun r = Request(QStringLiteral("edit 1"));
    ASSERT_EQ(r.out.toStdString(), Line(1, 0) + "return=1\n") << UiLog().toStdString();
    const QString log = UiLog();
    EXPECT_TRUE(log.contains(QStringLiteral("\\nCbxIdUserFirm.Liste=v1.0 [257];v12.3 [4660]\\n"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("\\nCbxDeviceLanguageName=Deutsch\\n"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("\\nCbxDeviceLanguageName.Liste=Deutsch;Englisch\\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("ShowModal|Optionen|TDlgOptionen|||Seite=2")));
    EXPECT_FALSE(log.contains(QStringLiteral("|Script|"))) << log.toStdString();

    TEts2Cdi link("244_ID", project_.toStdString());
    std::string value;
    bool found = false;
    ASSERT_TRUE(link.CoProfileRead("Compiler", "UserFirmwareVersion", value, found));
    EXPECT_TRUE(found);
    EXPECT_EQ(value, "257");
    ASSERT_TRUE(link.CoProfileRead("UserFirmware", "257", value, found));
    EXPECT_EQ(value, "Fw0101.dat");
    ASSERT_TRUE(link.CoProfileRead("Download", "MaxRepeat", value, found));
    EXPECT_EQ(value, "3");
    EXPECT_TRUE(Blob(1).contains("1=Monday")) << "the English device texts are stored with the device";
    EXPECT_FALSE(Blob(1).contains("1=Montag"));

    // The next session (a fresh program, which reads the new script) opens
    // with what was stored.
    Request(QStringLiteral("stop"));
    ASSERT_TRUE(Ended());
    Script({QStringLiteral("answer Seite=2|Zustand|Cancel"), QStringLiteral("action AOption"),
            QStringLiteral("action ABeenden")});
    QFile::remove(dir_.filePath(QStringLiteral("ui.log")));
    r = Request(QStringLiteral("edit 1"));
    ASSERT_EQ(r.out.toStdString(), Line(1, 0) + "return=1\n") << UiLog().toStdString();
    EXPECT_TRUE(UiLog().contains(QStringLiteral("\\nCheckBoxAllTransfer=1\\n"))) << UiLog().toStdString();
    EXPECT_TRUE(UiLog().contains(QStringLiteral("\\nCbxDeviceLanguageName=Englisch\\n")));
    EXPECT_TRUE(UiLog().contains(QStringLiteral("\\nCbxIdUserFirm=v1.0 [257]\\n")));
}

TEST_F(ProgramTest, OptionsDialogWarnsOfAMissingInitialDataFileAndStoresModeNone)
{
    Script({QStringLiteral("answer Seite=1|RBInitFile=1|EditInitFile=/nirgends/vorlage.bu16|OK"),
            QStringLiteral("action AOption"), QStringLiteral("action ABeenden")});
    const HostRun r = Request(QStringLiteral("edit 1"));
    ASSERT_EQ(r.out.toStdString(), Line(1, 0) + "return=1\n") << UiLog().toStdString();
    EXPECT_TRUE(UiLog().contains(QStringLiteral("MessageBox|Fehler|Fehler: InitialisierungsdateiDatei nicht gefunden."
                                                "\\n/nirgends/vorlage.bu16\\nData wurde nicht gespeichert.|Warning|OK|")))
        << UiLog().toStdString();
    EXPECT_TRUE(Ini().contains(QStringLiteral("Modus_bu16=0"))) << Ini().toStdString();
    EXPECT_TRUE(Ini().contains(QStringLiteral("DlgOptRegKarte=1")));
}

TEST_F(ProgramTest, EditAndDiscardEndsTheProgram)
{
    Script({QStringLiteral("action AVerwerfen")});
    const HostRun r = Request(QStringLiteral("edit 1"));
    EXPECT_EQ(r.out.toStdString(), Line(1, 0) + "return=0\n") << UiLog().toStdString();
    EXPECT_TRUE(Ended());
}

TEST_F(ProgramTest, IdleProgramEndsAfterTheIdleTime)
{
    const QStringList fast{QStringLiteral("DOVRA_TIMEOUT_CLOSE_MS=300")};
    const HostRun r = Request(QStringLiteral("create 1 -2"), fast);
    EXPECT_EQ(r.out.toStdString(), Line(1, 1));
    EXPECT_TRUE(Ended());
}

TEST_F(ProgramTest, FailedEditAndUnknownDeviceObjectStillEndWhenIdle)
{
    const QStringList fast{QStringLiteral("DOVRA_TIMEOUT_CLOSE_MS=1500")};
    ASSERT_EQ(Request(QStringLiteral("create 1 -2"), fast).out.toStdString(), Line(1, 1));
    // A device object the host does not know opens nothing.
    EXPECT_EQ(DeliverDirectly(QStringLiteral("edit-object"), {0, 0, 999}), Line(0, 1));
    EXPECT_FALSE(Trace().contains(QStringLiteral("TFormMain::OpenMarvoVisible")));
    // A device the host does not know cannot be edited; the program stays
    // hidden and ends when idle.
    EXPECT_EQ(DeliverDirectly(QStringLiteral("edit"), {0, 999}), Line(0, 1));
    EXPECT_TRUE(Ended());
}

// A device whose type the host cannot give (an id the host does not know, a
// device without its type parameter): the type's box is shown and loading goes
// on to read the device's data, which decides; it never ends in the
// last-chance box of an unhandled error.
TEST_F(ProgramTest, ADeviceWithoutTypeGoesOnToReadItsData)
{
    Script({QStringLiteral("action ABeenden")});
    ASSERT_EQ(Request(QStringLiteral("edit 1")).out.toStdString(), Line(1, 0) + "return=1\n");
    {
        etsdb::Database db;
        ASSERT_TRUE(db.Open(project_.toStdString()));
        ASSERT_TRUE(db.Exec("DELETE FROM device_param WHERE device_id = 1 AND parameter_id = "
                            "(SELECT id FROM parameter WHERE param_index = 60)"));
    }
    const struct {
        std::int32_t device;  // 77: not in the project (etshost refuses it; sent straight)
        const char* reached;  // the step of reading the data that the load came to
    } cases[] = {
        {77, "Die ETS-Daten konnten nicht erreicht werden."},  // no data stored for that id
        {1, "TDeviceInstanzQelto::VersionCheck"},             // the stored data need the type
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        QFile::remove(dir_.filePath(QStringLiteral("ui.log")));
        QFile::remove(dir_.filePath(QStringLiteral("trace.log")));
        const std::string out = c.device == 1 ? Request(QStringLiteral("edit 1")).out.toStdString()
                                              : DeliverDirectly(QStringLiteral("edit"), {0, c.device});
        EXPECT_EQ(out, Line(0, 1));
        const QString log = UiLog();
        EXPECT_TRUE(log.contains(QStringLiteral("DeviceInstanz::GetDeviceEtsInfo-Error"))) << log.toStdString();
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.reached)) || Trace().contains(QString::fromUtf8(c.reached)))
            << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("ErrorType:"))) << log.toStdString();
        EXPECT_TRUE(Running()) << "the program stays resident";
    }
}

TEST_F(ProgramTest, StopEndsTheProgram)
{
    Request(QStringLiteral("create 1 -2"));
    ASSERT_TRUE(Running());
    const HostRun r = Request(QStringLiteral("stop"));
    EXPECT_EQ(r.exit, 0);
    EXPECT_TRUE(Ended());
}

// Hosts started at the same moment on one project are served by one
// program, answered by the request done or as a busy program answers; a
// program started by hand on the served project ends at once; the stop ends
// the one that serves, so none stays behind out of the host's reach.
TEST_F(ProgramTest, HostsStartedAtOnceAreServedByOneProgramThatTheStopEnds)
{
    std::vector<std::unique_ptr<QProcess>> hosts;
    for (int i = 0; i < 4; ++i) {
        hosts.push_back(std::make_unique<QProcess>());
        StartEtshost(*hosts.back(), {QStringLiteral("request"), QStringLiteral("create"), QStringLiteral("1")});
    }
    int done = 0;
    for (auto& h : hosts) {
        ASSERT_TRUE(h->waitForFinished(120000));
        const std::string out = h->readAllStandardOutput().toStdString();
        EXPECT_EQ(h->exitCode(), 0) << h->readAllStandardError().toStdString();
        EXPECT_TRUE(out == Line(1, 1) || out == Line(0, 1)) << out;
        done += out == Line(1, 1) ? 1 : 0;
    }
    EXPECT_GE(done, 1);
    EXPECT_EQ(plugins_.Running(), 1) << "every program but the one that serves ended";

    QProcess second;
    QProcessEnvironment e = PluginEnvironment(QDir(dir_.path()), QStringLiteral(DOVRA_PRODUCT_DATA_FILE));
    e.remove(QStringLiteral("DOVRA_PLUGIN_OUTPUT"));
    e.insert(QString::fromLatin1(cdi::kEnvProject), project_);
    e.insert(QString::fromLatin1(cdi::kEnvChannel), cdi::ChannelNameFor(project_.toStdString()));
    second.setProcessEnvironment(e);
    second.start(exe_, {QStringLiteral("244_ID")});
    ASSERT_TRUE(second.waitForStarted());
    const bool ended = second.waitForFinished(30000);
    if (!ended)
        second.kill();
    EXPECT_TRUE(ended) << "a second program on the served project stays";
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardError().contains("läuft schon ein Plug-in-Programm"));
    EXPECT_EQ(Request(QStringLiteral("create 1 -2")).out.toStdString(), Line(1, 1)) << "the first one still serves";

    const HostRun r = Request(QStringLiteral("stop"));
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_TRUE(Ended());
    for (int i = 0; i < 50 && plugins_.Running() > 0; ++i)
        QThread::msleep(100);
    EXPECT_EQ(plugins_.Running(), 0);
}

// A program that finds no place for its socket ends at once, and the host
// says which folder or file is in the way: no program stays resident out of
// every host's reach, and the request does not wait for one that never
// answers.
TEST_F(ProgramTest, AProgramThatCannotListenEndsAtOnceAndTheHostNamesWhatIsInTheWay)
{
    const QString file = dir_.filePath(QStringLiteral("tmp-datei"));
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    const QString closed = dir_.filePath(QStringLiteral("tmp-zu"));
    ASSERT_TRUE(QDir().mkpath(closed));
    ASSERT_EQ(::chmod(QFile::encodeName(closed).constData(), 0500), 0);
    const QString taken = dir_.filePath(QStringLiteral("tmp-belegt"));
    const QString socket = taken + QLatin1Char('/') + cdi::ChannelNameFor(project_.toStdString());
    ASSERT_TRUE(QDir().mkpath(socket));
    // A file of the user's at the socket's name is kept as it is.
    const QString held = dir_.filePath(QStringLiteral("tmp-datei-am-socket"));
    const QString heldSocket = held + QLatin1Char('/') + cdi::ChannelNameFor(project_.toStdString());
    ASSERT_TRUE(QDir().mkpath(held));
    {
        QFile f(heldSocket);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Notiz");
    }
    // Qt puts the socket into the root folder when TMPDIR names none.
    const QString missing = dir_.filePath(QStringLiteral("tmp-fehlt"));
    // No socket address holds a path this long.
    const QString deep = dir_.filePath(QString(110, QLatin1Char('t')));
    ASSERT_TRUE(QDir().mkpath(deep));
    const struct {
        const char* what;
        QString tmpdir;
        QString named;
        bool asRoot;  // root writes into any folder
    } cases[] = {
        {"TMPDIR a regular file", file, file, true},
        {"TMPDIR a folder this user cannot write", closed, closed, false},
        {"TMPDIR a folder that does not exist", missing, missing, true},
        {"TMPDIR so deep that the socket's path does not fit", deep, deep, true},
        {"a folder at the socket's name", taken, socket, true},
        {"a file at the socket's name", held, heldSocket, true},
    };
    for (const auto& c : cases) {
        if (!c.asRoot && ::geteuid() == 0)
            continue;
        SCOPED_TRACE(c.what);
        QFile::remove(dir_.filePath(QStringLiteral("plugin.out")));
        const int before = ProgramsStarted();
        const HostRun r = Request(QStringLiteral("create 1"),
                                  {QStringLiteral("TMPDIR=") + c.tmpdir,
                                   QStringLiteral("XDG_DATA_HOME=") + dir_.filePath(QStringLiteral("daten"))});
        EXPECT_EQ(r.exit, 3) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("kann nicht auf Anfragen warten"))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.named)) << r.err.toStdString();
        EXPECT_EQ(ProgramsStarted(), before + 1);
        EXPECT_EQ(RunningOnceEnded(), 0) << "the program ended";
        EXPECT_TRUE(ReadFile(dir_.filePath(QStringLiteral("plugin.out"))).contains(c.named)) << "and said why";
        // The host says what the program said, word for word.
        const QStringList said = ReadFile(dir_.filePath(QStringLiteral("plugin.out")))
                                     .split(QLatin1Char('\n'))
                                     .filter(QStringLiteral("kann nicht auf Anfragen warten"));
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(r.err.contains(said[0])) << r.err.toStdString() << said[0].toStdString();
    }
    EXPECT_EQ(ReadFile(heldSocket), QStringLiteral("Notiz"));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/") + cdi::ChannelNameFor(project_.toStdString())));
    ::chmod(QFile::encodeName(closed).constData(), 0700);
}

// One file, one program: while an edit session holds the project file, a
// request under another name of it (a hard link, the place it was moved to)
// reaches the program that holds it and is answered busy; no second program
// is started. After the session, the file moved and another project at its
// old place, the resident program serves the file where it is now.
TEST_F(ProgramTest, AnotherNameOfTheFileReachesTheProgramThatHoldsIt)
{
    const QString weiter = dir_.filePath(QStringLiteral("weiter"));
    Script({QStringLiteral("action Warten ") + weiter, QStringLiteral("action ABeenden")});
    QProcess first;
    StartEtshost(first, {QStringLiteral("request"), QStringLiteral("edit"), QStringLiteral("1")});
    QString firstOut = ReadUntil(first, QStringLiteral("finished=0"));
    ASSERT_EQ(firstOut.toStdString(), Line(1, 0)) << UiLog().toStdString();

    const QString link = dir_.filePath(QStringLiteral("verknuepft.etsdb"));
    ASSERT_EQ(::link(QFile::encodeName(project_).constData(), QFile::encodeName(link).constData()), 0);
    ASSERT_TRUE(QDir().mkpath(dir_.filePath(QStringLiteral("B"))));
    const QString moved = dir_.filePath(QStringLiteral("B/p.etsdb"));
    auto move = [](const QString& from, const QString& to) {
        return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    };
    const struct {
        const char* what;
        QString name;
        std::function<bool()> before;
    } names[] = {
        {"a hard link", link, [] { return true; }},
        {"the file moved", moved, [&] { return move(project_, moved); }},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.what);
        ASSERT_TRUE(n.before());
        const HostRun r = Etshost({QStringLiteral("request"), QStringLiteral("create"), QStringLiteral("1")}, {}, n.name);
        EXPECT_EQ(r.exit, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.toStdString(), Line(0, 1)) << r.err.toStdString();
        EXPECT_EQ(ProgramsStarted(), 1) << "no second program for the file";
    }
    // Back in its place, the session ends as usual.
    ASSERT_TRUE(move(moved, project_));
    QFile(weiter).open(QIODevice::WriteOnly);
    ASSERT_TRUE(first.waitForFinished(60000));
    firstOut += QString::fromUtf8(first.readAllStandardOutput());
    EXPECT_EQ(firstOut.toStdString(), Line(1, 0) + "return=1\n") << UiLog().toStdString();

    // Moved between requests, a new project (device 1 without data) in its
    // old place: the request on the moved file is served by the resident
    // program there, and the new project is not touched.
    ASSERT_TRUE(move(project_, moved));
    ASSERT_EQ(Etshost({QStringLiteral("new-demo")}).exit, 0);
    const HostRun r = Etshost({QStringLiteral("request"), QStringLiteral("create"), QStringLiteral("1")}, {}, moved);
    EXPECT_EQ(r.out.toStdString(), Line(1, 1)) << r.err.toStdString() << UiLog().toStdString();
    EXPECT_EQ(ProgramsStarted(), 1) << "served by the resident program";
    EXPECT_FALSE(Blob(1, moved).isEmpty());
    EXPECT_TRUE(Blob(1).isEmpty()) << "the project now at the old place is another";
    // The stop at the end reaches the program under the file's new name.
    EXPECT_EQ(Etshost({QStringLiteral("request"), QStringLiteral("stop")}, {}, moved).exit, 0);
    EXPECT_EQ(RunningOnceEnded(), 0);
}

// The project file renamed while etshost starts the program (after it
// named the channel after the file, before the program looks at its path):
// that program ends at once and the host says why; the next request under
// the new name, and the stop, are served. Nothing stays resident that
// refuses the file's requests for its idle time. The program is started
// through a script that moves the file first, as a user's rename would
// meet it.
TEST_F(ProgramTest, AFileRenamedWhileTheProgramStartsBlocksNothing)
{
    const struct {
        const char* what;
        const char* name;
        bool anotherInItsPlace;  // a project put at the old name as well
    } cases[] = {
        {"renamed", "umbenannt", false},
        {"renamed, another project put in its place", "ersetzt", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString was = dir_.filePath(QString::fromLatin1(c.name) + QStringLiteral(".etsdb"));
        const QString now = dir_.filePath(QString::fromLatin1(c.name) + QStringLiteral("-neu.etsdb"));
        const QString other = dir_.filePath(QString::fromLatin1(c.name) + QStringLiteral("-anderes.etsdb"));
        ASSERT_EQ(Etshost({QStringLiteral("new-demo")}, {}, was).exit, 0);
        if (c.anotherInItsPlace) {
            ASSERT_EQ(Etshost({QStringLiteral("new-demo")}, {}, other).exit, 0);
        }
        const QString starter = dir_.filePath(QString::fromLatin1(c.name) + QStringLiteral("-start.sh"));
        {
            QFile f(starter);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\nmv \"$DOVRA_ETS_PROJECT\" '" + QFile::encodeName(now) + "'\n");
            if (c.anotherInItsPlace)
                f.write("mv '" + QFile::encodeName(other) + "' \"$DOVRA_ETS_PROJECT\"\n");
            f.write("exec '" + QFile::encodeName(exe_) + "' \"$@\"\n");
        }
        QFile(starter).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        plugin_ = starter;
        const int started = ProgramsStarted();
        const HostRun during =
            Etshost({QStringLiteral("request"), QStringLiteral("create"), QStringLiteral("1")}, {}, was);
        plugin_.clear();
        ASSERT_TRUE(QFileInfo::exists(now)) << "the script moved the file";
        EXPECT_EQ(during.exit, 3) << during.out.toStdString() << during.err.toStdString();
        EXPECT_TRUE(during.err.contains(QStringLiteral("während das Plug-in-Programm startete")))
            << during.err.toStdString();
        EXPECT_EQ(RunningOnceEnded(), 0) << "the program ended at once";
        const QStringList said =
            ReadFile(dir_.filePath(QStringLiteral("plugin.out"))).split(QLatin1Char('\n')).filter(was);
        ASSERT_EQ(said.size(), 1) << "the program said why";
        EXPECT_TRUE(during.err.contains(said[0])) << "and the host says the same";

        const HostRun next =
            Etshost({QStringLiteral("request"), QStringLiteral("create"), QStringLiteral("1")}, {}, now);
        EXPECT_EQ(next.out.toStdString(), Line(1, 1)) << next.err.toStdString();
        EXPECT_FALSE(Blob(1, now).isEmpty());
        EXPECT_EQ(ProgramsStarted(), started + 2);
        if (c.anotherInItsPlace) {
            EXPECT_TRUE(Blob(1, was).isEmpty()) << "the project now at the old name is untouched";
        }
        const HostRun stop = Etshost({QStringLiteral("request"), QStringLiteral("stop")}, {}, now);
        EXPECT_EQ(stop.exit, 0);
        EXPECT_TRUE(stop.err.contains(QStringLiteral("beendet"))) << stop.err.toStdString();
        EXPECT_EQ(RunningOnceEnded(), 0) << "the stop under the new name ended the program";
    }
}

// A program started while an ending one still holds the project's channel
// ends at once. When that one has gone before the host sees its program
// end, the host starts another rather than failing the request. The host is
// held still while the two end, so that it sees them in that order.
TEST_F(ProgramTest, AProgramMeetingAnEndingOneIsStartedAgainOnceThatOneHasGone)
{
    const QString channel = cdi::ChannelNameFor(project_.toStdString());
    auto ending = std::make_unique<cdi::ChannelLock>();
    ASSERT_EQ(ending->Take(channel, cdi::kServeLock, false), cdi::ChannelLock::Result::Taken);
    QProcess host;
    StartEtshost(host, {QStringLiteral("request"), QStringLiteral("create"), QStringLiteral("1")});
    QElapsedTimer t;
    t.start();
    while (ProgramsStarted() == 0 && t.elapsed() < 60000)
        QThread::msleep(1);
    ASSERT_EQ(::kill(static_cast<pid_t>(host.processId()), SIGSTOP), 0);
    EXPECT_EQ(RunningOnceEnded(), 0) << "the program met the lock and ended";
    ending.reset();
    ::kill(static_cast<pid_t>(host.processId()), SIGCONT);
    ASSERT_TRUE(host.waitForFinished(120000));
    EXPECT_EQ(host.exitCode(), 0) << host.readAllStandardError().toStdString();
    EXPECT_EQ(host.readAllStandardOutput().toStdString(), Line(1, 1));
    EXPECT_EQ(ProgramsStarted(), 2);
}

TEST_F(ProgramTest, DownloadGoesThroughTheHostAndEndsTheProgram)
{
    const struct {
        const char* request;
        int result;
        std::uint16_t programmed;  // the address the host keeps afterwards
        bool image;                // an image was downloaded
    } table[] = {
        {"download 1 1 1.1.7", 1, 0x1107, false},  // the address only
        {"download 1 2", 1, 0x1107, true},         // the application
        {"download 1 5 1.1.9", 1, 0x1107, true},   // bit 4: application only, never the address
        {"download 1 3 1.1.8", 1, 0x1108, true},   // address first, then the application
    };
    std::vector<unsigned char> first;
    for (const auto& t : table) {
        SCOPED_TRACE(t.request);
        QFile::remove(dir_.filePath(QStringLiteral("ui.log")));
        const HostRun r = Request(QString::fromLatin1(t.request));
        EXPECT_EQ(r.out.toStdString(), Line(t.result, 1)) << UiLog().toStdString();
        EXPECT_TRUE(Ended());
        TEts2Cdi link("244_ID", project_.toStdString());
        std::uint16_t address = 0;
        std::vector<unsigned char> image;
        ASSERT_TRUE(link.CoReadDownloadState(1, &address, &image));
        EXPECT_EQ(address, t.programmed);
        EXPECT_EQ(!image.empty(), t.image);
        if (image.empty())
            continue;
        EXPECT_TRUE(dvim::CheckImage(image.data(), image.size()));
        // Unchanged data give the same bytes.
        if (first.empty())
            first = image;
        EXPECT_EQ(image, first);
        EXPECT_TRUE(UiLog().isEmpty()) << UiLog().toStdString();
    }

    // The unit cannot be programmed: neither the address nor the
    // application changes.
    {
        etsdb::Database db;
        ASSERT_TRUE(db.Open(project_.toStdString()));
        ASSERT_TRUE(db.Exec("CREATE TRIGGER kein_programmieren BEFORE UPDATE OF programmed_address ON device "
                            "BEGIN SELECT RAISE(ABORT, 'Gerät antwortet nicht'); END;"));
        ASSERT_TRUE(db.Exec("UPDATE device SET image = NULL WHERE id = 1"));
    }
    const HostRun r = Request(QStringLiteral("download 1 3 1.1.10"));
    EXPECT_EQ(r.out.toStdString(), Line(0, 1)) << UiLog().toStdString();
    EXPECT_TRUE(Ended());
    TEts2Cdi link("244_ID", project_.toStdString());
    std::uint16_t address = 0;
    std::vector<unsigned char> image;
    ASSERT_TRUE(link.CoReadDownloadState(1, &address, &image));
    EXPECT_EQ(address, 0x1108);
    EXPECT_TRUE(image.empty());
}

namespace {

// True once the process holds a socket: etshost makes one only to connect to
// the program, and writes its request as soon as it is connected.
bool HoldsSocket(qint64 pid)
{
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
        if (std::filesystem::read_symlink(fd.path(), error).string().rfind("socket:", 0) == 0)
            return true;
    return false;
}

}  // namespace

// A download ends the program. Requests that reach it while it downloads are
// never taken by it: each is served by the next program as a resident one
// serves it (done, or refused at once as busy while another runs), and none
// fails because the program ended.
TEST_F(ProgramTest, RequestsWaitingForADownloadAreServedByTheNextProgram)
{
    ASSERT_EQ(Request(QStringLiteral("create 1")).out.toStdString(), Line(1, 1));
    const std::vector<pid_t> program = plugins_.RunningIds();
    ASSERT_EQ(program.size(), 1u);
    QProcess download;
    StartEtshost(download, {QStringLiteral("request"), QStringLiteral("download"), QStringLiteral("1"),
                            QStringLiteral("2")});
    // The program is held inside the download while the other hosts connect
    // and send their requests.
    QElapsedTimer t;
    t.start();
    while (!Trace().contains(QStringLiteral("TFormMain::OnCdiDoDownload2")) && t.elapsed() < 60000)
        QThread::msleep(2);
    ASSERT_EQ(::kill(program[0], SIGSTOP), 0);
    const struct {
        const char* request;
        std::string served;  // the answer when it is done (else refused as busy)
    } waiting[] = {
        {"create 1 -2", Line(1, 1)},
        {"link 1 57 2000001", Line(1, 1)},
        {"reconstruct 1 0 0 bild.txt", Line(0, 1)},
    };
    std::vector<std::unique_ptr<QProcess>> hosts;
    for (const auto& w : waiting) {
        hosts.push_back(std::make_unique<QProcess>());
        StartEtshost(*hosts.back(), QStringList{QStringLiteral("request")} +
                                        QString::fromLatin1(w.request).split(QLatin1Char(' ')));
    }
    for (auto& h : hosts)
        for (t.restart(); !HoldsSocket(h->processId()) && t.elapsed() < 60000;)
            QThread::msleep(10);
    QThread::msleep(300);
    ::kill(program[0], SIGCONT);

    ASSERT_TRUE(download.waitForFinished(120000));
    EXPECT_EQ(download.readAllStandardOutput().toStdString(), Line(1, 1));
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        SCOPED_TRACE(waiting[i].request);
        ASSERT_TRUE(hosts[i]->waitForFinished(120000));
        const std::string out = hosts[i]->readAllStandardOutput().toStdString();
        const QString err = QString::fromUtf8(hosts[i]->readAllStandardError());
        EXPECT_EQ(hosts[i]->exitCode(), 0) << err.toStdString();
        EXPECT_TRUE(out == waiting[i].served || out == Line(0, 1)) << out;
        EXPECT_FALSE(err.contains(QStringLiteral("während der Anfrage beendet"))) << err.toStdString();
    }
    EXPECT_LE(plugins_.Running(), 1) << "one program serves the project";
}

namespace {

// Field `index` of the record line of a handle in the plug-in data.
std::string RecordField(const QByteArray& blob, int handle, int index)
{
    for (const QByteArray& line : blob.split('\n')) {
        if (!line.startsWith(QByteArray::number(handle) + ','))
            continue;
        // Names are quoted and hold no commas here.
        const QList<QByteArray> fields = line.trimmed().split(',');
        return index < fields.size() ? fields[index].toStdString() : std::string();
    }
    return {};
}

}  // namespace

TEST_F(ProgramTest, LinkRecordsTheHostsLinkAndUnlinkRemovesIt)
{
    // Object number 57 of the demo device is the object of handle 2;
    // Param14 (field 19) of its record holds the sub group of its first link.
    ASSERT_EQ(Request(QStringLiteral("create 1")).out.toStdString(), Line(1, 1));
    ASSERT_EQ(RecordField(Blob(1), 2, 9), "57");
    EXPECT_EQ(RecordField(Blob(1), 2, 19), "0");
    // 2000001 is the demo project's sub group 1/0/1.
    HostRun r = Request(QStringLiteral("link 1 57 2000001"));
    EXPECT_EQ(r.out.toStdString(), Line(1, 1)) << UiLog().toStdString();
    EXPECT_EQ(RecordField(Blob(1), 2, 19), "2000001");
    r = Request(QStringLiteral("unlink 1 57 2000001"));
    EXPECT_EQ(r.out.toStdString(), Line(1, 1)) << UiLog().toStdString();
    EXPECT_EQ(RecordField(Blob(1), 2, 19), "0");
}

// A link or unlink refused during an edit session leaves the project's links
// as they were, row for row (place and send flag too); the session's end,
// "Zurück zur Ets" or "Verwerfen", leaves them as the session left them. A
// stop refused for the session says so on standard error and the program
// goes on; one that ends it says that.
TEST_F(ProgramTest, RequestsRefusedDuringAnEditLeaveTheProjectAsItWas)
{
    // The project's links and the object types they gave their sub groups.
    auto links = [&] {
        etsdb::Database db;
        EXPECT_TRUE(db.Open(project_.toStdString()));
        std::string rows;
        etsdb::Statement st(db, "SELECT id, sub_group_id, device_object_id, position, sending FROM sub_to_object "
                                "ORDER BY id");
        while (st.Step())
            rows += std::to_string(st.Int(0)) + "," + std::to_string(st.Int(1)) + "," + std::to_string(st.Int(2)) +
                    "," + std::to_string(st.Int(3)) + "," + std::to_string(st.Int(4)) + "\n";
        etsdb::Statement types(db, "SELECT id, object_type FROM sub_group WHERE object_type <> -1 ORDER BY id");
        while (types.Step())
            rows += "sub " + std::to_string(types.Int(0)) + " type " + std::to_string(types.Int(1)) + "\n";
        return rows;
    };
    ASSERT_EQ(Request(QStringLiteral("create 1")).out.toStdString(), Line(1, 1));
    // Object 57 linked to 1/0/1 (sending), 1/0/2 and 1/0/3.
    for (const char* sub : {"2000001", "2000002", "2000003"})
        ASSERT_EQ(Request(QStringLiteral("link 1 57 ") + QLatin1String(sub)).out.toStdString(), Line(1, 1));
    ASSERT_EQ(Request(QStringLiteral("stop")).exit, 0);
    ASSERT_TRUE(Ended());

    const struct {
        const char* end;  // the action that ends the session
        const char* returned;
        bool resident;  // the program stays afterwards
    } cases[] = {
        {"ABeenden", "return=1\n", true},
        {"AVerwerfen", "return=0\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        const QString weiter = dir_.filePath(QStringLiteral("weiter"));
        QFile::remove(weiter);
        Script({QStringLiteral("action Warten ") + weiter, QStringLiteral("action ") + QLatin1String(c.end)});
        QProcess edit;
        StartEtshost(edit, {QStringLiteral("request"), QStringLiteral("edit"), QStringLiteral("1")});
        QString editOut = ReadUntil(edit, QStringLiteral("finished=0"));
        ASSERT_EQ(editOut.toStdString(), Line(1, 0)) << UiLog().toStdString();
        const std::string before = links();
        ASSERT_NE(before.find(",1,1\n"), std::string::npos) << "the first link sends";

        // Refused: a new link, and the sending first one taken away.
        for (const char* request : {"link 1 57 2000004", "unlink 1 57 2000001", "unlink 1 57 2000002"}) {
            SCOPED_TRACE(request);
            const HostRun r = Request(QString::fromLatin1(request));
            EXPECT_EQ(r.exit, 0) << r.err.toStdString();
            EXPECT_EQ(r.out.toStdString(), Line(0, 1));
            EXPECT_EQ(links(), before);
        }
        HostRun r = Request(QStringLiteral("stop"));
        EXPECT_EQ(r.out.toStdString(), Line(0, 1));
        EXPECT_TRUE(r.err.contains(QStringLiteral("läuft weiter"))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("Bearbeitungssitzung"))) << r.err.toStdString();
        EXPECT_TRUE(Running());

        QFile(weiter).open(QIODevice::WriteOnly);
        ASSERT_TRUE(edit.waitForFinished(60000));
        editOut += QString::fromUtf8(edit.readAllStandardOutput());
        EXPECT_EQ(editOut.toStdString(), Line(1, 0) + c.returned) << UiLog().toStdString();
        EXPECT_EQ(links(), before);
        if (c.resident) {
            r = Request(QStringLiteral("stop"));
            EXPECT_EQ(r.out.toStdString(), Line(0, 1));
            EXPECT_TRUE(r.err.contains(QStringLiteral("Plug-in-Programm wurde beendet"))) << r.err.toStdString();
        }
        EXPECT_TRUE(Ended());
        EXPECT_EQ(links(), before);
    }
}

TEST_F(ProgramTest, EditObjectOpensTheObjectsDevice)
{
    Script({QStringLiteral("action ABeenden")});
    // Device object 2 belongs to device 1.
    const HostRun r = Request(QStringLiteral("edit-object 2"));
    EXPECT_EQ(r.out.toStdString(), Line(1, 0) + "return=1\n") << UiLog().toStdString();
    EXPECT_FALSE(Blob(1).isEmpty());
}

TEST_F(ProgramTest, MissingCommonDocumentsFolderDoesNotStopTheStart)
{
    const QString missing = dir_.filePath(QStringLiteral("gibt-es-nicht"));
    const HostRun r = Request(QStringLiteral("create 1 -2"), {QStringLiteral("DOVRA_COMMON_DOCUMENTS=") + missing});
    EXPECT_EQ(r.out.toStdString(), Line(1, 1));
    EXPECT_TRUE(UiLog().contains(QStringLiteral("Der gemeinsame Dokumentenordner wurde nicht gefunden:\\n ") + missing)) << UiLog().toStdString();
}

TEST_F(ProgramTest, ReconstructAnswersFailureInEveryMode)
{
    // Reading and reconstructing a device image are not part of this
    // program: every mode answers 0, and the request is complete.
    for (const char* mode : {"0", "2", "7"}) {
        SCOPED_TRACE(mode);
        const HostRun r = Request(QStringLiteral("reconstruct 1 0 %1 bild.txt").arg(QLatin1String(mode)));
        EXPECT_EQ(r.out.toStdString(), Line(0, 1));
    }
    EXPECT_TRUE(Running());
}

TEST_F(ProgramTest, ASecondHostIsRefusedAtOnceDuringAnEditAndLeavesNoQuestion)
{
    // The first host's edit stays open until the test makes the file "weiter";
    // the later lines answer the edits after it.
    const QString weiter = dir_.filePath(QStringLiteral("weiter"));
    Script({QStringLiteral("action Warten ") + weiter, QStringLiteral("action ABeenden"),
            QStringLiteral("action ABeenden")});
    QProcess first;
    StartEtshost(first, {QStringLiteral("request"), QStringLiteral("edit"), QStringLiteral("1")});
    QString firstOut = ReadUntil(first, QStringLiteral("finished=0"));
    ASSERT_EQ(firstOut.toStdString(), Line(1, 0)) << UiLog().toStdString();

    // Every request of a second host is answered at once with failure and
    // reaches no handler, also a second edit of the same device. (A refused
    // stop is in RequestsRefusedDuringAnEditLeaveTheProjectAsItWas.)
    for (const char* request : {"edit 1", "delete 1", "link 1 57 2000007", "create 1"}) {
        SCOPED_TRACE(request);
        const HostRun r = Request(QString::fromLatin1(request));
        EXPECT_EQ(r.exit, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.toStdString(), Line(0, 1));
    }
    EXPECT_TRUE(Running());
    // The trace runs since the edit opened the device.
    ASSERT_TRUE(Trace().contains(QStringLiteral("TFormMain::OpenMarvoVisible")));
    for (const char* handler : {"OnCdiDeleteDevice", "OnCdiLinkObjToSubGroup", "OnCdiCreateDevice"})
        EXPECT_FALSE(Trace().contains(QString::fromLatin1(handler))) << handler;

    // The first host's edit ends as usual.
    QFile(weiter).open(QIODevice::WriteOnly);
    ASSERT_TRUE(first.waitForFinished(60000));
    firstOut += QString::fromUtf8(first.readAllStandardOutput());
    EXPECT_EQ(firstOut.toStdString(), Line(1, 0) + "return=1\n") << UiLog().toStdString();
    EXPECT_EQ(first.exitCode(), 0);

    // The next edit opens without the question of a program that was not
    // closed properly.
    const HostRun r = Request(QStringLiteral("edit 1"));
    EXPECT_EQ(r.out.toStdString(), Line(1, 0) + "return=1\n") << UiLog().toStdString();
    EXPECT_FALSE(UiLog().contains(QStringLiteral("nicht ordentlich geschlossen"))) << UiLog().toStdString();
    EXPECT_FALSE(UiLog().contains(QStringLiteral("Script|"))) << UiLog().toStdString();
}

TEST_F(ProgramTest, ScriptLinesThatCannotBeDoneAreLoggedAndTheEditStillReturns)
{
    // The README's own example, as printed there, then lines the program
    // cannot use: each is logged as kind Script and skipped.
    Script({QStringLiteral("# a comment; empty lines are ignored"),
            QStringLiteral("answer Yes          # answers the next modal: OK, Cancel, Yes, No, Abort, Retry, Ignore"),
            QStringLiteral("action Knoten Anzeige                           # select a node (one text found anywhere "
                           "in the tree)"),
            QStringLiteral("action Zelle Anzeigetext Zeile 1=Willkommen     # enter a value in the grid row of that "
                           "parameter"),
            QStringLiteral("action Hilfe                                    # open the quick-help pane (Hilfe ID: "
                           "show section ID)"),
            QStringLiteral("action Aufklappen Gruppenadressen               # expand (Zuklappen: collapse) a node"),
            QStringLiteral("action Knoten Gruppenadressen > 1 Beleuchtung   # select a node by its path (texts joined "
                           "by \" > \")"),
            QStringLiteral("action Zustand                                  # log each project window's state (see "
                           "below)"),
            QStringLiteral("action Knoten Gruppenadressen > 9 Gibt es nicht"),
            QStringLiteral("action AGibtEsNicht"),
            QStringLiteral("antwort No"),
            QStringLiteral("action ABeenden     # run this action the next time the program is idle after a request")});
    const HostRun r = Request(QStringLiteral("edit 1"));
    EXPECT_EQ(r.out.toStdString(), Line(1, 0) + "return=1\n") << UiLog().toStdString();
    const QString log = UiLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Script|antwort No|unbekannte Zeile"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Script|action AGibtEsNicht|unbekannte Aktion"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Script|action Knoten Gruppenadressen > 9 Gibt es nicht|kein Knoten "
                                            "Gruppenadressen > 9 Gibt es nicht")))
        << log.toStdString();
    // The README's example commands did what they say: the value went into
    // the device (stored on return), the group-address node is selected.
    EXPECT_TRUE(Blob(1).contains("Willkommen"));
    EXPECT_TRUE(log.contains(QStringLiteral("Gruppenadressen [+]\\n  1 Beleuchtung [*]"))) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("Script|")), 3) << log.toStdString();
    // Standard error has them too.
    const QString out = ReadFile(dir_.filePath(QStringLiteral("plugin.out")));
    EXPECT_TRUE(out.contains(QStringLiteral("UI-Skript: action AGibtEsNicht: unbekannte Aktion"))) << out.toStdString();
}

// A UI script that cannot be read leaves nobody to answer the windows of a
// session, which would wait for ever: every request is refused at once and
// the output of the program says why; the stop still ends it.
TEST_F(ProgramTest, AScriptThatCannotBeReadIsNamedAndEveryRequestIsRefused)
{
    const QString unreadable = dir_.filePath(QStringLiteral("gesperrt.txt"));
    Script({QStringLiteral("action ABeenden")});
    ASSERT_TRUE(QFile::copy(dir_.filePath(QStringLiteral("script.txt")), unreadable));
    ASSERT_TRUE(QFile::setPermissions(unreadable, QFileDevice::WriteOwner));
    ASSERT_TRUE(QDir().mkpath(dir_.filePath(QStringLiteral("ordner"))));
    // A pipe would hold the program at its start, /dev/zero never end; a file
    // larger than any script is not read either (made sparse: no disk used).
    const QString pipe = dir_.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString large = dir_.filePath(QStringLiteral("gross.txt"));
    {
        QFile f(large);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(static_cast<qint64>(ui::kMaxScriptBytes) + 1));
    }
    const char* const notAFile =
        "An Stelle der Datei steht keine gewöhnliche Datei (eine Pipe, ein Gerät oder ein Socket).";
    const struct {
        QString script;
        const char* reason;
        const char* logged;  // the line of kind Script in the UI log
    } cases[] = {
        {dir_.filePath(QStringLiteral("fehlt.txt")), "Die Datei existiert nicht.",
         "die Skriptdatei kann nicht gelesen werden"},
        {dir_.filePath(QStringLiteral("ordner")), "An Stelle der Datei steht ein Ordner.",
         "an Stelle der Skriptdatei steht ein Ordner"},
        {dir_.filePath(QStringLiteral("script.txt/fehlt.txt")), "Ein Teil des Pfades ist eine Datei und kein Ordner.",
         "die Skriptdatei kann nicht gelesen werden"},
        // Read all the same by a process that may read everything.
        {::geteuid() == 0 ? QString() : unreadable, "Sie haben keine Berechtigung, die Datei zu lesen.",
         "die Skriptdatei kann nicht gelesen werden"},
        {pipe, notAFile, "an Stelle der Skriptdatei steht keine gewöhnliche Datei"},
        {QStringLiteral("/dev/zero"), notAFile, "an Stelle der Skriptdatei steht keine gewöhnliche Datei"},
        {large, "Die Datei ist größer als 16 MiB; so groß ist kein UI-Skript.",
         "die Skriptdatei ist größer als 16 MiB"},
    };
    for (const auto& c : cases) {
        if (c.script.isEmpty())
            continue;
        SCOPED_TRACE(c.script.toStdString());
        QFile::remove(dir_.filePath(QStringLiteral("plugin.out")));
        QFile::remove(dir_.filePath(QStringLiteral("ui.log")));
        const QStringList env{QStringLiteral("DOVRA_UI_SCRIPT=") + c.script};
        for (const QString& request : {QStringLiteral("edit 1"), QStringLiteral("create 1 -2")}) {
            // Within seconds: an open session would hold the host until the test's limit.
            QProcess p;
            StartEtshost(p, QStringList{QStringLiteral("request")} + request.split(QLatin1Char(' ')), env);
            ASSERT_TRUE(p.waitForFinished(30000)) << request.toStdString();
            EXPECT_EQ(p.readAllStandardOutput().toStdString(), Line(0, 1)) << request.toStdString();
        }
        ASSERT_TRUE(Running());
        const QString said = QStringLiteral("Das UI-Skript „%1“ kann nicht gelesen werden: %2")
                                 .arg(c.script, QString::fromUtf8(c.reason));
        const QString out = ReadFile(dir_.filePath(QStringLiteral("plugin.out")));
        EXPECT_TRUE(out.contains(said)) << out.toStdString();
        EXPECT_TRUE(UiLog().contains(QStringLiteral("Script|%1|%2|").arg(c.script, QString::fromUtf8(c.logged))))
            << UiLog().toStdString();
        // Nothing was opened or written for the device.
        EXPECT_TRUE(Blob(1).isEmpty());
        EXPECT_EQ(Request(QStringLiteral("stop"), env).exit, 0);
        EXPECT_TRUE(Ended());
    }
}

// The settings stores and the logs the environment names may be pipes,
// whose opening waits for a writer or a reader that never comes, or a device
// that never ends: a settings store that is no file is read as empty, a log
// pipe nobody reads gets no lines, and the request is answered as usual.
TEST_F(ProgramTest, SettingsAndLogsNamedAsPipesOrDevicesHoldNoRequest)
{
    ASSERT_TRUE(QDir().mkpath(dir_.filePath(QStringLiteral("cfg"))));
    auto pipe = [&](const QString& name) {
        const QString path = dir_.filePath(name);
        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << name.toStdString();
        return path;
    };
    auto endless = [&](const QString& name) {
        const QString path = dir_.filePath(name);
        EXPECT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path)) << name.toStdString();
        return path;
    };
    const QString userStore = QStringLiteral("cfg/registry-user.ini");
    const struct {
        const char* what;
        QStringList env;
    } cases[] = {
        {"pipes", {QStringLiteral("DOVRA_MACHINE_REGISTRY=") + pipe(QStringLiteral("machine-pipe.ini")),
                   QStringLiteral("DOVRA_TRACE_FILE=") + pipe(QStringLiteral("trace-pipe.log")),
                   QStringLiteral("DOVRA_UI_LOG=") + pipe(QStringLiteral("ui-pipe.log"))}},
        {"endless", {QStringLiteral("DOVRA_MACHINE_REGISTRY=") + endless(QStringLiteral("machine-zero.ini"))}},
    };
    Script({QStringLiteral("action ABeenden")});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(dir_.filePath(userStore));
        if (QString::fromLatin1(c.what) == QLatin1String("pipes"))
            pipe(userStore);
        else
            endless(userStore);
        const HostRun r = Request(QStringLiteral("edit 1"), c.env);
        EXPECT_EQ(r.out.toStdString(), Line(1, 0) + "return=1\n") << r.err.toStdString();
        EXPECT_EQ(Request(QStringLiteral("stop"), c.env).exit, 0);
        EXPECT_TRUE(Ended());
    }
}

TEST_F(ProgramTest, AProgramFolderThatCannotBeWrittenWritesBelowTheUsersDataFolder)
{
    const QString data = dir_.filePath(QStringLiteral("xdg"));
    const QStringList env{QStringLiteral("XDG_DATA_HOME=") + data};
    const QString own = data + QStringLiteral("/dovra");
    Script({QStringLiteral("action ABeenden")});
    {
        UnwritableFolder readOnly(bin_, bin_ + QStringLiteral("/Dovra"));
        if (!readOnly.ok)
            GTEST_SKIP() << "no way to make a folder unwritable here (chattr +i as root, chmod otherwise)";
        HostRun r = Request(QStringLiteral("edit 1"), env);
        EXPECT_EQ(r.out.toStdString(), Line(1, 0) + "return=1\n") << UiLog().toStdString();
        r = Request(QStringLiteral("export 1"), env);
        EXPECT_EQ(r.out.toStdString(),
                  Line(1, 1) + "file=" + QDir(own).canonicalPath().toStdString() + "/Dovra/AutoSave/" +
                      Key().toStdString() + "/1.bup\n")
            << UiLog().toStdString();
    }
    // The save copy and the settings went below the user's data folder, in
    // the layout of the program folder; nothing was refused.
    const QString saveCopy = QStringLiteral("/Dovra/AutoSave/") + Key() + QStringLiteral("/1.bus");
    EXPECT_TRUE(QFile::exists(own + saveCopy));
    EXPECT_TRUE(ReadFile(own + QStringLiteral("/dovra.ini")).contains(QStringLiteral("MainState=")));
    EXPECT_FALSE(QFile::exists(bin_ + saveCopy));
    EXPECT_FALSE(Ini().contains(QStringLiteral("MainState=")));
    EXPECT_FALSE(UiLog().contains(QStringLiteral("MessageBox|"))) << UiLog().toStdString();
}

TEST_F(ProgramTest, GroupAddressViewIsStoredPerProjectAndABadExportChangesNothing)
{
    const QString data = dir_.filePath(QStringLiteral("docs")) + QStringLiteral("/Software/VANTOR-Elektronik GmbH/marvo");
    const QString good = dir_.filePath(QStringLiteral("export.xml"));
    const QString bad = dir_.filePath(QStringLiteral("kaputt.xml"));
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\"?>\n<GroupAddress-Export>\n"
                "  <GroupRange Name=\"Licht\" RangeStart=\"2048\" RangeEnd=\"4095\">\n"
                "    <GroupAddress Name=\"Flur\" Address=\"1/0/1\" />\n  </GroupRange>\n</GroupAddress-Export>\n");
        QFile b(bad);
        ASSERT_TRUE(b.open(QIODevice::WriteOnly));
        b.write("<?xml version=\"1.0\"?>\n<GroupAddress-Export>\n  <GroupRange Name=\"Licht\" RangeStart=\"2048\"");
    }
    auto strategy = [&] { return ReadFile(data + QStringLiteral("/FreeGroupAddress.ini")); };
    auto rangeFiles = [&] { return QDir(data).entryList({QStringLiteral("*.xml")}, QDir::Files); };

    // The resident program reads its script once: the three edit sessions
    // in order. 1: the free view from an export; 2: a cut export (one
    // message naming the file, view and range file stay); 3: two levels.
    Script({QStringLiteral("action AGaStrategie"), QStringLiteral("answer OK Frei"), QStringLiteral("answer OK"),
            QStringLiteral("answer ") + good, QStringLiteral("action Aufklappen Gruppenadressen"),
            QStringLiteral("action Zustand"), QStringLiteral("action ABeenden"),
            // The free view selected already: a new export through "Neu laden".
            QStringLiteral("action AGaStrategie"), QStringLiteral("answer Neu laden|OK"), QStringLiteral("answer OK"),
            QStringLiteral("answer ") + bad, QStringLiteral("answer OK"), QStringLiteral("action ABeenden"),
            QStringLiteral("action AGaStrategie"), QStringLiteral("answer OK Zweistufig"),
            QStringLiteral("action Aufklappen Gruppenadressen"), QStringLiteral("action Zustand"),
            QStringLiteral("action ABeenden")});
    HostRun r = Request(QStringLiteral("edit 1"));
    ASSERT_EQ(r.out.toStdString(), Line(1, 0) + "return=1\n") << UiLog().toStdString();
    EXPECT_TRUE(strategy().contains(QStringLiteral("[Strategie]"))) << strategy().toStdString();
    EXPECT_TRUE(strategy().contains(QStringLiteral("=2"))) << strategy().toStdString();
    ASSERT_EQ(rangeFiles().size(), 1) << rangeFiles().join(' ').toStdString();
    const QString rangeFile = data + QLatin1Char('/') + rangeFiles().front();
    const QString ranges = ReadFile(rangeFile);
    EXPECT_TRUE(ranges.contains(QStringLiteral("<GroupRange Name=\"Licht\""))) << ranges.toStdString();
    EXPECT_FALSE(ranges.contains(QStringLiteral("GroupAddress "))) << ranges.toStdString();
    // The folder of the free view: the range with the sub groups it holds.
    EXPECT_TRUE(UiLog().contains(QStringLiteral("Gruppenadressen [+]\\n  [2048...4095] Licht\\n"
                                                "    2049 Flur Schalten\\n    2050 Flur Dimmen\\n")))
        << UiLog().toStdString();

    r = Request(QStringLiteral("edit 1"));
    ASSERT_EQ(r.out.toStdString(), Line(1, 0) + "return=1\n") << UiLog().toStdString();
    EXPECT_TRUE(UiLog().contains(QStringLiteral("„") + bad + QStringLiteral("“ ist kein verwendbarer Gruppenadressexport")))
        << UiLog().toStdString();
    EXPECT_TRUE(strategy().contains(QStringLiteral("=2"))) << strategy().toStdString();
    EXPECT_EQ(ReadFile(rangeFile), ranges);

    r = Request(QStringLiteral("edit 1"));
    ASSERT_EQ(r.out.toStdString(), Line(1, 0) + "return=1\n") << UiLog().toStdString();
    EXPECT_TRUE(strategy().contains(QStringLiteral("=0"))) << strategy().toStdString();
    EXPECT_EQ(ReadFile(rangeFile), ranges) << "the range file of the free view stays for later";
    // Two levels: the sub groups of all middle groups right below their
    // main group, written main/sub.
    EXPECT_TRUE(UiLog().contains(QStringLiteral("Gruppenadressen [+]\\n  1 Beleuchtung\\n    1/1 Flur Schalten\\n"
                                                "    1/2 Flur Dimmen\\n    1/3 Küche Schalten\\n"
                                                "    1/257 Bad Schalten\\n  2 Heizung\\n")))
        << UiLog().toStdString();
    EXPECT_FALSE(UiLog().contains(QStringLiteral("Script|"))) << UiLog().toStdString();
}

TEST_F(ProgramTest, TheSelectedObjectShowsItsAddressesInTheViewJustChosen)
{
    // Object 57 linked to 1/0/1 (2049); the plug-in that made the link ends,
    // so that the edit below starts one with its script.
    ASSERT_EQ(Request(QStringLiteral("create 1")).out.toStdString(), Line(1, 1));
    ASSERT_EQ(Request(QStringLiteral("link 1 57 2000001")).out.toStdString(), Line(1, 1));
    Request(QStringLiteral("stop"));
    const QString good = dir_.filePath(QStringLiteral("export.xml"));
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\"?>\n<GroupAddress-Export>\n"
                "  <GroupRange Name=\"Licht\" RangeStart=\"2048\" RangeEnd=\"4095\" />\n</GroupAddress-Export>\n");
    }
    Script({QStringLiteral("action Knoten 57: Datum [Empfangen]"), QStringLiteral("action Zustand"),
            QStringLiteral("action AGaStrategie"), QStringLiteral("answer OK Frei"), QStringLiteral("answer OK"),
            QStringLiteral("answer ") + good, QStringLiteral("action Zustand"), QStringLiteral("action AGaStrategie"),
            QStringLiteral("answer OK Zweistufig"), QStringLiteral("action Zustand"), QStringLiteral("action ABeenden")});
    const HostRun r = Request(QStringLiteral("edit 1"));
    ASSERT_EQ(r.out.toStdString(), Line(1, 0) + "return=1\n") << UiLog().toStdString();
    // The grid of the object, still selected, follows each change of the view.
    QStringList rows;
    for (const QString& line : UiLog().split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("Projektierung|")))
            rows << line.section(QStringLiteral("\\nGruppenadressen="), 1).section(QLatin1Char('|'), 0, 0);
    EXPECT_EQ(rows, (QStringList{QStringLiteral("1/0/1"), QStringLiteral("2049"), QStringLiteral("1/1")}))
        << UiLog().toStdString();
}

TEST_F(ProgramTest, AProjectOfTheWholeAddressSpaceOpensExpandsAndReturns)
{
    // The whole space, 65,535 group addresses (32 main groups of 8 middle
    // groups of 256, without 0/0/0): more group-address objects than a device has handles.
    const HostRun fill = Etshost({QStringLiteral("group-addresses"), QStringLiteral("65535")});
    ASSERT_EQ(fill.exit, 0) << fill.err.toStdString();
    Script({QStringLiteral("action Aufklappen Gruppenadressen"), QStringLiteral("action Zustand"),
            QStringLiteral("action ABeenden")});
    const HostRun r = Request(QStringLiteral("edit 1"));
    EXPECT_EQ(r.out.toStdString(), Line(1, 0) + "return=1\n") << UiLog().toStdString();
    EXPECT_TRUE(Running()) << "the program stays resident";

    // The folder is expanded with its 32 main groups, each with its 8 middle
    // groups; no message was shown.
    const QString log = UiLog();
    QString state;
    for (const QString& line : log.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("Projektierung|")))
            state = line;
    ASSERT_FALSE(state.isEmpty()) << log.toStdString();
    EXPECT_TRUE(state.contains(QStringLiteral("\\nGruppenadressen [+]\\n  0 Hauptgruppe 0\\n    0 Mittelgruppe 0\\n")))
        << state.toStdString();
    EXPECT_TRUE(state.contains(QStringLiteral("\\n  1 Beleuchtung\\n    0 Erdgeschoss\\n    1 Obergeschoss\\n")));
    EXPECT_TRUE(state.contains(QStringLiteral("\\n  31 Hauptgruppe 31\\n    0 Mittelgruppe 0\\n")));
    EXPECT_EQ(state.count(QStringLiteral("\\n    7 Mittelgruppe 7")), 32);
    EXPECT_FALSE(log.contains(QStringLiteral("MessageBox|"))) << log.toStdString();
}
