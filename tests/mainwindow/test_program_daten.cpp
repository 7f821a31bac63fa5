// The whole program with stored data at risk, driven by the host stand-in:
// device data that cannot all be read are never opened as a smaller device
// and stay byte for byte as they were, and data that cannot be stored (the
// project locked by another writer) are never reported to the host as
// saved.
//
// Each test runs its own copy of dovra in its own folder (settings file,
// save copies), on its own demo project (device 1, type 116).
#include "mainwindow/DeviceFiles.h"
#include "platform/ets2cdi/CdiChannel.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/ets2cdi/EtsDatabase.h"
#include "tests/fakes/ProjectDb.h"
#include "tests/platform/ProgramResources.h"
#include "tests/platform/StartedPlugins.h"

#include "tests/mainwindow/PluginEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <string>

namespace {

class ProgramDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        bin_ = dir_.filePath(QStringLiteral("bin"));
        ASSERT_TRUE(QDir().mkpath(bin_));
        ASSERT_TRUE(QDir().mkpath(dir_.filePath(QStringLiteral("docs"))));
        exe_ = bin_ + QStringLiteral("/dovra");
        ASSERT_TRUE(QFile::copy(QStringLiteral(DOVRA_EXE), exe_));
        QFile(exe_).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The program's data files, without save copies of other runs.
        ASSERT_TRUE(CopyProgramResources(QStringLiteral(DOVRA_EXE), bin_ + QStringLiteral("/Dovra")));
        project_ = dir_.filePath(QStringLiteral("p.etsdb"));
        Script(QString());
        ASSERT_EQ(Host({QStringLiteral("new-demo")}).exit, 0);
        // The save copies of a project are kept in a folder of their own.
        saveCopy_ = bin_ + QStringLiteral("/Dovra/AutoSave/") +
                    QString::fromStdString(devicefiles::ProjectKey(
                        QFileInfo(project_).absolutePath().toStdString() + "/p.host",
                        ProjectIdOf(project_.toStdString()))) +
                    QStringLiteral("/1.bus");
        QDir().mkpath(QFileInfo(saveCopy_).absolutePath());
    }

    void TearDown() override
    {
        // Only a program that still runs is asked to stop (a request would
        // start one).
        QLocalSocket s;
        s.connectToServer(cdi::ChannelNameFor(project_.toStdString()));
        const bool running = s.waitForConnected(500);
        s.abort();
        if (running)
            Host({QStringLiteral("request"), QStringLiteral("stop")});
        // A plug-in that did not stop (a failed test) is ended by its id.
        plugins_.EndAll();
    }

    void Script(const QString& text)
    {
        QFile f(dir_.filePath(QStringLiteral("script.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }

    struct Run {
        int exit = -1;
        std::string out;
    };

    void Start(QProcess& p, const QStringList& args, const QByteArray& input = {})
    {
        QProcessEnvironment e = PluginEnvironment(QDir(dir_.path()), QStringLiteral(DOVRA_PRODUCT_DATA_FILE));
        e.insert(QStringLiteral("DOVRA_PLUGIN_PID_FILE"), QString::fromStdString(plugins_.PidFile()));
        p.setProcessEnvironment(e);
        p.start(QStringLiteral(ETSHOST_EXE),
                QStringList{QStringLiteral("--project"), project_, QStringLiteral("--plugin"), exe_} + args);
        EXPECT_TRUE(p.waitForStarted());
        p.write(input);
        p.closeWriteChannel();
    }

    static Run Finish(QProcess& p)
    {
        EXPECT_TRUE(p.waitForFinished(180000)) << "etshost did not end";
        return {p.exitCode(), p.readAllStandardOutput().toStdString()};
    }

    Run Host(const QStringList& args, const QByteArray& input = {})
    {
        QProcess p;
        Start(p, args, input);
        return Finish(p);
    }

    // One session of requests (one a line) with the UI script.
    Run Session(const QString& script, const QByteArray& requests)
    {
        QFile::remove(dir_.filePath(QStringLiteral("ui.log")));
        Script(script);
        return Host({QStringLiteral("session")}, requests);
    }

    std::string Blob()
    {
        QProcess p;
        p.start(QStringLiteral(ETSHOST_EXE),
                {QStringLiteral("--project"), project_, QStringLiteral("blob"), QStringLiteral("1")});
        p.waitForFinished(30000);
        return p.readAllStandardOutput().toStdString();
    }

    bool StoreBlob(const std::string& bytes)
    {
        TEts2Cdi link("244_ID", project_.toStdString());
        return link.BlobWrite(reinterpret_cast<const unsigned char*>(bytes.data()),
                              static_cast<unsigned long>(bytes.size()), 1);
    }

    static std::string ReadFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }
    std::string UiLog() const { return ReadFile(dir_.filePath(QStringLiteral("ui.log"))); }
    std::string Ini() const { return ReadFile(bin_ + QStringLiteral("/dovra.ini")); }
    // The ids of [Options] "NotClosed".
    std::string NotClosed() const
    {
        const std::string ini = Ini();
        const auto p = ini.find("NotClosed=");
        if (p == std::string::npos)
            return {};
        const auto e = ini.find_first_of("\r\n", p);
        return ini.substr(p + 10, e == std::string::npos ? std::string::npos : e - p - 10);
    }

    QTemporaryDir dir_;
    StartedPlugins plugins_{dir_.path().toStdString()};
    QString bin_, exe_, project_, saveCopy_;
};

int Count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (auto p = text.find(part); p != std::string::npos; p = text.find(part, p + 1))
        ++n;
    return n;
}

}  // namespace

TEST_F(ProgramDataTest, StoredDataThatCannotAllBeReadNeverOpenAsASmallerDevice)
{
    // A first session stores the new device and leaves its save copy. The
    // program reads its UI script when it starts: every session here ends it.
    ASSERT_EQ(Session(QStringLiteral("action ABeenden\n"), "edit 1\nstop\n").out.rfind("result=1 finished=0\nreturn=1\n", 0),
              0u)
        << UiLog();
    const std::string good = Blob();
    const std::string copy = ReadFile(saveCopy_);
    ASSERT_NE(good.find("</DB>\r\n"), std::string::npos);
    ASSERT_FALSE(copy.empty());

    std::string withoutEnd = good;
    withoutEnd.erase(withoutEnd.find("</DB>\r\n"), 7);
    std::string noise(4096, '\0');
    unsigned seed = 4711;
    for (char& c : noise)
        c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
    // Half the stream lies inside the character set, after the records.
    const std::string half = good.substr(0, good.size() / 2);
    ASSERT_GT(half.size(), good.find("<CharSet>\r\n"));
    ASSERT_LT(half.size(), good.find("</CharSet>"));

    const struct {
        const char* what;
        std::string stored;
        bool saveCopy;
        bool opens;
        const char* message;
    } cases[] = {
        {"records without their closing tag", withoutEnd, false, false,
         "Der Abschnitt „DB“ ist nicht abgeschlossen: die Daten sind abgeschnitten."},
        {"random bytes", noise, false, false, "Der Abschnitt „Version“ fehlt."},
        {"cut in half", half, false, true,
         "Die gespeicherten Gerätedaten sind abgeschnitten. Diese Abschnitte werden aus den Vorgaben neu "
         "erstellt:\\n„CharSet“\\n„DeviceText“|Warning"},
        {"records without their closing tag, with a save copy", withoutEnd, true, true,
         "Der Abschnitt „DB“ ist nicht abgeschlossen: die Daten sind abgeschnitten."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(StoreBlob(c.stored));
        QFile::remove(saveCopy_);
        if (c.saveCopy) {
            QFile f(saveCopy_);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(copy.data(), static_cast<qint64>(copy.size()));
        }
        Run r;
        if (c.opens) {
            // The device opens; the user gives the session up.
            r = Session(QStringLiteral("action Zustand\naction AVerwerfen\n"), "edit 1\n");
            EXPECT_EQ(r.out, "result=1 finished=0\nreturn=0\n") << UiLog();
            EXPECT_EQ(Count(UiLog(), "Projektierung|Projektierung|"), 1) << UiLog();
        } else {
            // Not opened: "Beenden" afterwards (run once the program is idle)
            // and the stop write nothing, neither the data nor a save copy.
            QFile::remove(dir_.filePath(QStringLiteral("ui.log")));
            Script(QStringLiteral("action ABeenden\n"));
            r = Host({QStringLiteral("request"), QStringLiteral("edit"), QStringLiteral("1")});
            EXPECT_EQ(r.out, "result=0 finished=1\n") << UiLog();
            // "Beenden" shows at least one box of its own (the return to a
            // host that waits for none fails).
            const int boxes = Count(UiLog(), "\n");
            QElapsedTimer t;
            t.start();
            while (Count(UiLog(), "\n") == boxes && t.elapsed() < 20000)
                QThread::msleep(50);
            Host({QStringLiteral("request"), QStringLiteral("stop")});
            EXPECT_FALSE(QFile::exists(saveCopy_));
            EXPECT_EQ((NotClosed() + ",").find("/1,"), std::string::npos) << Ini();
        }
        EXPECT_EQ(r.exit, 0);
        EXPECT_NE(UiLog().find(c.message), std::string::npos) << UiLog();
        if (c.saveCopy) {
            EXPECT_NE(UiLog().find("MessageBox|Bestätigen|Letzte Datensicherung: "), std::string::npos) << UiLog();
        }
        EXPECT_TRUE(Blob() == c.stored) << "the stored data changed";
    }
}

TEST_F(ProgramDataTest, AnEditThatCannotBeStoredIsNeitherReportedAsSavedNorLost)
{
    ASSERT_EQ(Session(QStringLiteral("action ABeenden\n"), "edit 1\nstop\n").out.rfind("result=1 finished=0\nreturn=1\n", 0),
              0u)
        << UiLog();
    const std::string before = Blob();
    ASSERT_EQ(before.find("Sperrprobe"), std::string::npos);

    // Another writer holds the project longer than the link library waits
    // for it (its busy time-out): the first "Beenden" cannot store the edit.
    etsdb::Database other;
    ASSERT_TRUE(other.Open(project_.toStdString()));
    ASSERT_TRUE(other.Exec("BEGIN IMMEDIATE"));
    QFile::remove(dir_.filePath(QStringLiteral("ui.log")));
    Script(QStringLiteral("action Knoten Anzeige\n"
                          "action Zelle Anzeigetext Zeile 1=Sperrprobe\n"
                          "action ABeenden\n"
                          "action ABeenden\n"));
    QProcess edit;
    Start(edit, {QStringLiteral("request"), QStringLiteral("edit"), QStringLiteral("1")});
    const std::string failed = "Die Daten konnten nicht in der ETS gespeichert werden";
    QElapsedTimer t;
    t.start();
    while (UiLog().find(failed) == std::string::npos && t.elapsed() < 120000 &&
           edit.state() != QProcess::NotRunning)
        QThread::msleep(50);
    ASSERT_NE(UiLog().find(failed), std::string::npos) << UiLog();

    // While the lock lasts: the stored data are as before, the edit is in the
    // save copy, the device is still listed as open and the host has not
    // been answered.
    {
        etsdb::Statement st(other, "SELECT blob FROM device WHERE id = 1");
        ASSERT_TRUE(st.Step());
        const std::vector<unsigned char> stored = st.Blob(0);
        EXPECT_TRUE(std::string(stored.begin(), stored.end()) == before);
    }
    EXPECT_NE(ReadFile(saveCopy_).find("Sperrprobe"), std::string::npos);
    EXPECT_EQ(NotClosed(), QFileInfo(saveCopy_).dir().dirName().toStdString() + "/1");
    EXPECT_EQ(edit.state(), QProcess::Running);

    // The lock ends; the second "Beenden" stores the edit and only then
    // returns to the host.
    ASSERT_TRUE(other.Exec("ROLLBACK"));
    other.Close();
    const Run r = Finish(edit);
    EXPECT_EQ(r.out, "result=1 finished=0\nreturn=1\n") << UiLog();
    EXPECT_NE(Blob().find("Sperrprobe"), std::string::npos);
    // The program notes the device closed after its answer to the host, so
    // the entry may go a moment later.
    QElapsedTimer waited;
    waited.start();
    while (!NotClosed().empty() && waited.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_EQ(NotClosed(), "");
    const std::string log = UiLog();
    EXPECT_EQ(Count(log, "MessageBox|Fehler|Beim Speichern der Daten ist ein Fehler aufgetreten.|Warning|OK|"), 1)
        << log;
    EXPECT_EQ(Count(log, failed), 1) << log;
    EXPECT_NE(log.find(" Sie sind auch in der automatischen Sicherung erhalten."), std::string::npos) << log;
    EXPECT_NE(log.find("|Warning|RetryCancel|unscripted:Cancel"), std::string::npos) << log;
}
