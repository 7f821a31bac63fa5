// The end of the program in the whole program: once the plug-in has ended
// cleanly (asked to stop, idle, after an edit session, with its display
// gone), the project file copied alone, without its -wal and -shm files,
// holds what the original holds, as a user's copy or backup does.
#include "tests/mainwindow/ProgrammFixture.h"

#include "platform/ets2cdi/EtsDatabase.h"

#include <QStandardPaths>
#include <QThread>

#include <map>
#include <string>
#include <vector>

namespace {

// What a project file holds: device 1's stored data and the rows of every table.
struct Held {
    std::string blob;
    std::map<std::string, std::int64_t> rows;
};

Held Holds(const std::string& file)
{
    Held held;
    etsdb::Database db;
    if (!db.Open(file, etsdb::kDefaultBusyTimeoutMs, etsdb::Access::ReadOnly)) {
        ADD_FAILURE() << "cannot open " << file;
        return held;
    }
    std::vector<std::string> tables;
    {
        etsdb::Statement st(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
        while (st.Step())
            tables.push_back(st.Text(0));
    }
    for (const std::string& table : tables)
        held.rows[table] = db.QueryInt(("SELECT count(*) FROM \"" + table + "\"").c_str()).value_or(-1);
    etsdb::Statement st(db, "SELECT blob FROM device WHERE id = 1");
    if (st.Step()) {
        const auto bytes = st.Blob(0);
        held.blob.assign(bytes.begin(), bytes.end());
    }
    return held;
}

// An edit of the demo device that its stored data show, then "Beenden" or
// "Verwerfen" (which ends the program).
const char* const kEditAndBeenden =
    "action Knoten Anzeige\naction Zelle Anzeigetext Zeile 1=Gesichert\naction ABeenden\n";
const char* const kEditAndVerwerfen =
    "action Knoten Anzeige\naction Zelle Anzeigetext Zeile 1=Verworfen\naction AVerwerfen\n";

// One etshost session: its input lines and the UI script of the plug-in it
// starts (read when the plug-in starts).
struct Session {
    const char* input;
    const char* script;
};

// One way the plug-in ends: the sessions run one after the other, the idle
// time (long enough for etshost to have ended before). `alone`: the plug-in
// is the last to close the project file, so the log and the shared-memory
// file are gone; else (the host may close at the same moment) the log may
// stay beside the file, empty.
struct Ending {
    const char* name;
    std::vector<Session> sessions;
    const char* idleCloseMs;
    bool alone;
};

class ProgrammEndeTest : public ProgramTest {
protected:
    void NewProject(const std::string& name)
    {
        project = dir.File(name + ".etsdb");
        ASSERT_EQ(Host({"new-demo"}).first, 0);
    }

    bool PluginsEnded()
    {
        for (int i = 0; i < 300 && plugins.Running() > 0; ++i)
            QThread::msleep(100);
        return plugins.Running() == 0;
    }

    // Copies the project file alone and compares the copy with the original.
    void ExpectTheFileAloneHoldsItsData(bool alone)
    {
        const QString original = QString::fromStdString(project);
        const std::string copy = project + ".kopie";
        ASSERT_TRUE(QFile::copy(original, QString::fromStdString(copy)));
        const QFileInfo log(original + "-wal");
        if (alone) {
            EXPECT_FALSE(log.exists()) << log.size() << " bytes";
            EXPECT_FALSE(QFileInfo::exists(original + "-shm"));
        } else {
            EXPECT_TRUE(!log.exists() || log.size() == 0) << log.size() << " bytes";
        }
        const Held held = Holds(copy), expected = Holds(project);
        EXPECT_FALSE(expected.blob.empty());
        EXPECT_EQ(held.blob.size(), expected.blob.size());
        EXPECT_TRUE(held.blob == expected.blob);
        EXPECT_EQ(held.rows, expected.rows);
    }
};

TEST_F(ProgrammEndeTest, TheProjectFileAloneHoldsItsDataAfterEveryEnd)
{
    const Ending endings[] = {
        {"request stop", {{"create 1\n", ""}, {"stop\n", ""}}, nullptr, false},
        {"idle close", {{"create 1\n", ""}}, "1500", true},
        {"Beenden, then stop", {{"edit 1\n", kEditAndBeenden}, {"stop\n", ""}}, nullptr, false},
        {"Beenden, then idle close", {{"edit 1\n", kEditAndBeenden}}, "1500", true},
        {"Beenden in one session with stop", {{"edit 1\nstop\n", kEditAndBeenden}}, nullptr, false},
        {"Verwerfen", {{"edit 1\nstop\n", kEditAndBeenden}, {"edit 1\n", kEditAndVerwerfen}}, nullptr, false},
    };
    int n = 0;
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        NewProject("ende" + std::to_string(++n));
        std::remove(dir.File("ui.log").c_str());
        extraEnv.clear();
        if (e.idleCloseMs)
            extraEnv << QStringLiteral("DOVRA_TIMEOUT_CLOSE_MS=") + QString::fromLatin1(e.idleCloseMs);
        for (const Session& session : e.sessions) {
            const auto [code, out] = Host({"session"}, session.input, session.script);
            EXPECT_EQ(code, 0) << session.input << out;
        }
        EXPECT_TRUE(UiLogLines("Script").empty()) << ReadFile(dir.File("ui.log"));
        ASSERT_TRUE(PluginsEnded()) << ReadFile(dir.File("plugin.out"));
        ExpectTheFileAloneHoldsItsData(e.alone);
    }
}

// On a virtual X display: xvfb-run ends its server once etshost has ended,
// and the plug-in, resident there, ends with its display (Qt ends a program
// whose X connection broke through exit()). Nobody else has the file open
// then, so the log and the shared-memory file go with the plug-in.
TEST_F(ProgrammEndeTest, TheProjectFileAloneHoldsItsDataAfterTheDisplayEnded)
{
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    const Ending endings[] = {
        {"resident after create", {{"create 1\n", ""}}, nullptr, true},
        {"resident after Beenden", {{"edit 1\n", kEditAndBeenden}}, nullptr, true},
    };
    int n = 0;
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        NewProject("anzeige" + std::to_string(++n));
        std::remove(dir.File("plugin.out").c_str());
        std::remove(dir.File("ui.log").c_str());
        for (const Session& session : e.sessions) {
            QProcess p;
            QProcessEnvironment env = HostEnv(session.script, dir.File("script.txt"));
            env.remove("QT_QPA_PLATFORM");
            p.setProcessEnvironment(env);
            p.start(xvfbRun, {"-a", DOVRA_ETSHOST, "--project", QString::fromStdString(project), "--plugin", exe,
                              "session"});
            ASSERT_TRUE(p.waitForStarted());
            p.write(session.input);
            p.closeWriteChannel();
            ASSERT_TRUE(p.waitForFinished(120000));
            EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString()
                                       << p.readAllStandardError().toStdString();
        }
        EXPECT_TRUE(UiLogLines("Script").empty()) << ReadFile(dir.File("ui.log"));
        ASSERT_TRUE(PluginsEnded()) << ReadFile(dir.File("plugin.out"));
        EXPECT_NE(ReadFile(dir.File("plugin.out")).find("X11 connection broke"), std::string::npos)
            << "the plug-in ended with its display\n"
            << ReadFile(dir.File("plugin.out"));
        ExpectTheFileAloneHoldsItsData(e.alone);
    }
}

}  // namespace
