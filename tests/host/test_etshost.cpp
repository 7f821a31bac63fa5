// etshost end to end: demo projects, device list, plug-in data, version
// words, and all twelve requests through the channel to the stand-in plug-in.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "host/HostProject.h"
#include "platform/ets2cdi/CdiChannel.h"
#include "tests/fakes/ProjectDb.h"
#include "tests/host/LockFileObstacles.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/ets2cdi/EtsDatabase.h"
#include "tests/platform/StartedPlugins.h"
#include "platform/win/Profile.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace {

struct HostRun {
    int exit = -1;
    QString out;
    QString err;
};

class EtsHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        project_ = dir_.filePath(QStringLiteral("demo.etsdb"));
        log_ = dir_.filePath(QStringLiteral("standin.log"));
    }

    void TearDown() override {
        if (started_) Etshost({QStringLiteral("request"), QStringLiteral("stop")});
        plugins_.EndAll();
    }

    HostRun Etshost(const QStringList& args, const QByteArray& input = {}, const QStringList& env = {},
                const QString& project = {}) {
        QProcess p;
        StartEtshost(p, args, env, project);
        if (!input.isEmpty()) p.write(input);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(60000));
        return HostRun{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                   QString::fromUtf8(p.readAllStandardError())};
    }

    // Runs an etshost of the test's own from here on, so that its record of
    // projects (returned; empty when the copy failed) is this test's alone.
    QString OwnEtshost() {
        const QString bin = dir_.filePath(QStringLiteral("bin"));
        if (!QDir().mkpath(bin)) return {};
        etshost_ = bin + QStringLiteral("/etshost");
        if (!QFile::copy(QStringLiteral(ETSHOST_EXE), etshost_)) return {};
        return bin + QStringLiteral("/etshost-projekte.json");
    }

    // Starts etshost and returns at once.
    void StartEtshost(QProcess& p, const QStringList& args, const QStringList& env = {}, const QString& project = {}) {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("DOVRA_PLUGIN_EXE"), QStringLiteral(STANDIN_EXE));
        e.insert(QStringLiteral("DOVRA_STANDIN_LOG"), log_);
        e.insert(QStringLiteral("DOVRA_STANDIN_IDLE_MS"), QStringLiteral("60000"));
        e.insert(QStringLiteral("DOVRA_PRODUCT_DATA"), QStringLiteral(DOVRA_PRODUCT_DATA_FILE));
        e.insert(QStringLiteral("DOVRA_PLUGIN_PID_FILE"), QString::fromStdString(plugins_.PidFile()));
        for (const auto& kv : env) e.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
        p.setProcessEnvironment(e);
        p.start(etshost_, QStringList{QStringLiteral("--project"), project.isEmpty() ? project_ : project} + args);
        EXPECT_TRUE(p.waitForStarted());
        if (args.value(0) == QLatin1String("request") || args.value(0) == QLatin1String("session")) started_ = true;
    }

    // The plug-ins of this test still running, once no more than `expected`
    // run or five seconds have passed (a plug-in that was told to end takes
    // a moment to be gone).
    int RunningOnceSettled(int expected) const {
        for (int i = 0; i < 50 && plugins_.Running() > expected; ++i) QThread::msleep(100);
        return plugins_.Running();
    }

    QStringList LogLines() const {
        QFile f(log_);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QByteArray Blob(int id) {
        QProcess p;
        p.start(QStringLiteral(ETSHOST_EXE), {QStringLiteral("--project"), project_, QStringLiteral("blob"),
                                              QString::number(id)});
        p.waitForFinished(30000);
        EXPECT_EQ(p.exitCode(), 0);
        return p.readAllStandardOutput();
    }

    void MakeDemoWithTwoDevices() {
        const HostRun r = Etshost({QStringLiteral("new-demo")});
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        etsdb::Database db;
        ASSERT_TRUE(db.Open(project_.toStdString()));
        ASSERT_EQ(host::AddDevice(db, 84, -1, 2, "Zweites Gerät", ""), 2);
    }

    QTemporaryDir dir_;
    StartedPlugins plugins_{dir_.path().toStdString()};
    QString etshost_ = QStringLiteral(ETSHOST_EXE);  // its record lies beside it
    QString project_;
    QString log_;
    bool started_ = false;
};

TEST_F(EtsHostTest, DemoProjectWritesTheProductProfileFileNamingTheShippedFiles) {
    HostRun r = Etshost({QStringLiteral("new-demo")});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    TEts2Cdi link("244_ID", project_.toStdString());
    tagETSINFO info;
    ASSERT_TRUE(link.GetEtsInfo(info));
    const std::string file = info.ProfileDir + info.ProfileName + ".ini";
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(file))) << file;
    // Every file a lookup line names is one the program ships beside itself.
    const std::string shipped = SHIPPED_DATA_DIR;
    const struct {
        const char* section;
        const char* key;
        const char* folder;
    } lines[] = {{"UserFirmware", "272", "Firmware"}, {"UserFirmware", "289", "Firmware"},
                 {"DeviceText", "1031", "DeviceLanguage"}, {"DeviceText", "1033", "DeviceLanguage"},
                 {"CharacterSet", "1252", "CharacterSet"}};
    for (const auto& l : lines) {
        const std::string name = win::GetPrivateProfileString(l.section, l.key, "", file);
        EXPECT_TRUE(QFileInfo(QString::fromStdString(shipped + "/" + l.folder + "/" + name)).isFile())
            << l.section << "/" << l.key << " names " << name;
    }
    EXPECT_EQ(win::GetPrivateProfileString("LocaleId_2_CodePageId", "1031", "", file), "1252");
    EXPECT_EQ(win::GetPrivateProfileString("LocaleId_2_CodePageId", "1033", "", file), "1252");
    // The firmware folder holds no file that no line names.
    EXPECT_EQ(QDir(QString::fromStdString(shipped + "/Firmware")).entryList(QDir::Files).size(), 2);
}

TEST_F(EtsHostTest, DemoProjectDeviceListAndPlugInData) {
    HostRun r = Etshost({QStringLiteral("new-demo")});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    r = Etshost({QStringLiteral("devices")});
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out, QStringLiteral("1 01.01.001 116 Qelto IR-Tastsensor 4fach mit RTR + Display + Uhr\n"));

    // Never overwritten.
    const QByteArray before = [&] {
        QFile f(project_);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    r = Etshost({QStringLiteral("new-demo"), QStringLiteral("--type"), QStringLiteral("84")});
    EXPECT_EQ(r.exit, 1);
    QFile f(project_);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);

    const QString other = dir_.filePath(QStringLiteral("other.etsdb"));
    r = Etshost({QStringLiteral("new-demo"), QStringLiteral("--type"), QStringLiteral("84"), QStringLiteral("--keys"),
                 QStringLiteral("2")}, {}, {}, other);
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    r = Etshost({QStringLiteral("devices")}, {}, {}, other);
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("1 01.01.001 84 Qelto Tastsensor 4fach mit RTR + Display + Uhr")));
    TEts2Cdi link("244_ID", other.toStdString());
    DAL_PARAMETER p{};
    ASSERT_EQ(link.DalGetParameterData(DAL_FIRST, -1, -1, 61, &p), DAL_OK);
    DAL_DEVICE_PARAM dp{};
    for (int m = DAL_FIRST; link.DalGetDeviceParamData(m, -1, 1, &dp) == DAL_OK; m = DAL_NEXT)
        if (dp.ParameterId == p.ParameterId) {
            EXPECT_EQ(std::int32_t{dp.Value}, 2);
        }

    for (const QStringList& bad : {QStringList{QStringLiteral("new-demo"), QStringLiteral("--type"), QStringLiteral("99")},
                                   QStringList{QStringLiteral("new-demo"), QStringLiteral("--keys"), QStringLiteral("0")},
                                   // more keys than five pairs
                                   QStringList{QStringLiteral("new-demo"), QStringLiteral("--type"), QStringLiteral("84"),
                                               QStringLiteral("--keys"), QStringLiteral("11")}}) {
        r = Etshost(bad, {}, {}, dir_.filePath(QStringLiteral("bad.etsdb")));
        EXPECT_NE(r.exit, 0);
        EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("bad.etsdb"))));
    }
    // add-device refuses more keys than five pairs as well.
    r = Etshost({QStringLiteral("add-device"), QStringLiteral("--type"), QStringLiteral("116"), QStringLiteral("--keys"),
                 QStringLiteral("11")}, {}, {}, other);
    EXPECT_NE(r.exit, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("höchstens 10 Tasten"))) << r.err.toStdString();
    r = Etshost({QStringLiteral("devices")}, {}, {}, other);
    EXPECT_EQ(r.out.count(QLatin1Char('\n')), 1) << r.out.toStdString();

    // The plug-in data byte for byte, NUL and high bytes included.
    EXPECT_TRUE(Blob(1).isEmpty());
    TEts2Cdi demo("244_ID", project_.toStdString());
    const unsigned char bytes[] = {0, 1, 0xFF, '\r', '\n', 0, 0x80};
    ASSERT_TRUE(demo.BlobWrite(bytes, sizeof bytes, 1));
    EXPECT_EQ(Blob(1), QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes));
    r = Etshost({QStringLiteral("blob"), QStringLiteral("77")});
    EXPECT_EQ(r.exit, 1);
}

// SQLite takes a log beside a file for that file's: a log left where no file
// stands (a killed program's, its file moved away) would give a new project
// there another file's changes, so none is made beside it. An empty log (a
// running session's, whose file was moved away) is no obstacle.
TEST_F(EtsHostTest, NoNewProjectIsMadeBesideALogWithoutItsFile) {
    const QString wal = project_ + QStringLiteral("-wal");
    {
        QFile f(wal);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4128, 'x'));
    }
    HostRun r = Etshost({QStringLiteral("new-demo")});
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("neben ihr liegt das Protokoll einer anderen Datei"))) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(project_));
    EXPECT_EQ(QFileInfo(wal).size(), 4128) << "the log is left as it was";
    ASSERT_TRUE(QFile::resize(wal, 0));
    r = Etshost({QStringLiteral("new-demo")});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(project_));
}

TEST_F(EtsHostTest, VersionWordsAndBadArguments) {
    ASSERT_EQ(Etshost({QStringLiteral("new-demo")}).exit, 0);
    ASSERT_EQ(Etshost({QStringLiteral("set-version"), QStringLiteral("1.2"), QStringLiteral("0.100")}).exit, 0);
    TEts2Cdi link("244_ID", project_.toStdString());
    tagETSINFO info;
    ASSERT_TRUE(link.GetEtsInfo(info));
    EXPECT_EQ(info.VersionMS, 0x00010002u);
    EXPECT_EQ(info.VersionLS, 0x00000064u);
    ASSERT_EQ(Etshost({QStringLiteral("set-version"), QStringLiteral("0x00010003"), QStringLiteral("0")}).exit, 0);
    ASSERT_TRUE(link.GetEtsInfo(info));
    EXPECT_EQ(info.VersionMS, 0x00010003u);

    const QStringList bad[] = {
        {QStringLiteral("set-version"), QStringLiteral("1.2.3"), QStringLiteral("0")},
        {QStringLiteral("request"), QStringLiteral("edit")},
        {QStringLiteral("request"), QStringLiteral("edit"), QStringLiteral("x")},
        {QStringLiteral("request"), QStringLiteral("link"), QStringLiteral("1"), QStringLiteral("70000"),
         QStringLiteral("1")},
        {QStringLiteral("request"), QStringLiteral("download"), QStringLiteral("1"), QStringLiteral("1"),
         QStringLiteral("16.0.1")},
        {QStringLiteral("request"), QStringLiteral("bogus"), QStringLiteral("1")},
        {QStringLiteral("request")},
        {QStringLiteral("frobnicate")},
        {},
    };
    for (const auto& args : bad) {
        const HostRun r = Etshost(args);
        EXPECT_EQ(r.exit, 2) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("Aufruf:"))) << args.join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_TRUE(LogLines().isEmpty()) << "no plug-in was started for a wrong request";
    started_ = false;

    EXPECT_EQ(Etshost({QStringLiteral("devices")}, {}, {}, dir_.filePath(QStringLiteral("none.etsdb"))).exit, 1);
    const HostRun noPlugin = Etshost({QStringLiteral("request"), QStringLiteral("edit"), QStringLiteral("1")}, {},
                                 {QStringLiteral("DOVRA_PLUGIN_EXE=") + dir_.filePath(QStringLiteral("nothing"))});
    EXPECT_EQ(noPlugin.exit, 3);
    started_ = false;
}

TEST_F(EtsHostTest, GroupAddressesFillTheLowestFreeAddresses) {
    ASSERT_EQ(Etshost({QStringLiteral("new-demo")}).exit, 0);
    etsdb::Database db;
    ASSERT_TRUE(db.Open(project_.toStdString()));
    auto count = [&](const char* sql) { return db.QueryInt(sql).value_or(-1); };
    auto nameOf = [&](int main, int middle, int sub) {
        etsdb::Statement st(db,
                            "SELECT sg.name FROM sub_group sg JOIN middle_group mid ON mid.id = sg.middle_group_id "
                            "JOIN main_group mg ON mg.id = mid.main_group_id WHERE mg.number = ?1 AND "
                            "mid.number = ?2 AND sg.number = ?3");
        st.Bind(1, main).Bind(2, middle).Bind(3, sub);
        return st.Step() ? st.Text(0) : std::string("<keine>");
    };
    // 0/0/0 is no group address (the data take 0 for "no link"): the first
    // address added is 0/0/1, the sub group after the demo's eight.
    ASSERT_EQ(Etshost({QStringLiteral("group-addresses"), QStringLiteral("9")}).exit, 0);
    EXPECT_EQ(count("SELECT count(*) FROM sub_group"), 9);
    EXPECT_EQ(count("SELECT sg.id FROM sub_group sg JOIN middle_group mid ON mid.id = sg.middle_group_id JOIN "
                    "main_group mg ON mg.id = mid.main_group_id WHERE mg.number = 0 AND mid.number = 0 AND "
                    "sg.number = 1"),
              2000009);
    // The demo's eight addresses stay; 2,058 fills 0/0/1 to 0/7/255, then
    // 1/0/0, 1/0/4 and 1/0/5 (1/0/1 to 1/0/3 exist).
    ASSERT_EQ(Etshost({QStringLiteral("group-addresses"), QStringLiteral("2058")}).exit, 0);
    EXPECT_EQ(count("SELECT count(*) FROM sub_group"), 2058);
    EXPECT_EQ(nameOf(0, 0, 0), "<keine>");
    EXPECT_EQ(nameOf(0, 0, 1), "Gruppenadresse 0/0/1");
    EXPECT_EQ(nameOf(0, 7, 255), "Gruppenadresse 0/7/255");
    EXPECT_EQ(nameOf(1, 0, 0), "Gruppenadresse 1/0/0");
    EXPECT_EQ(nameOf(1, 0, 1), "Flur Schalten");
    EXPECT_EQ(nameOf(1, 0, 5), "Gruppenadresse 1/0/5");
    EXPECT_EQ(nameOf(1, 0, 6), "<keine>");
    EXPECT_EQ(count("SELECT count(*) FROM main_group WHERE number = 1"), 1) << "existing groups are used";
    EXPECT_EQ(count("SELECT count(*) FROM main_group WHERE name = 'Hauptgruppe 0'"), 1);
    // The whole space, once; a project that holds enough stays as it is.
    ASSERT_EQ(Etshost({QStringLiteral("group-addresses"), QStringLiteral("65535")}).exit, 0);
    EXPECT_EQ(count("SELECT count(*) FROM sub_group"), 65535);
    EXPECT_EQ(nameOf(0, 0, 0), "<keine>");
    EXPECT_EQ(count("SELECT count(*) FROM middle_group"), 256);
    EXPECT_EQ(count("SELECT count(*) FROM main_group"), 32);
    ASSERT_EQ(Etshost({QStringLiteral("group-addresses"), QStringLiteral("100")}).exit, 0);
    EXPECT_EQ(count("SELECT count(*) FROM sub_group"), 65535);
    for (const char* bad : {"0", "65536", "x"}) {
        const HostRun r = Etshost({QStringLiteral("group-addresses"), QString::fromLatin1(bad)});
        EXPECT_EQ(r.exit, 2) << bad;
        EXPECT_TRUE(r.err.contains(QStringLiteral("Aufruf:"))) << bad;
    }
}

TEST(EtsHostUsage, HelpPrintsTheUsageAndSucceeds) {
    for (const char* flag : {"--help", "-h"}) {
        QProcess p;
        p.start(QStringLiteral(ETSHOST_EXE), {QString::fromLatin1(flag)});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << flag;
        EXPECT_TRUE(p.readAllStandardOutput().startsWith("Aufruf: etshost --project DATEI")) << flag;
        EXPECT_TRUE(p.readAllStandardError().isEmpty()) << flag;
    }
}

// Product data named as a pipe would hold etshost at the opening, /dev/zero
// would be read without end: both are refused with the reason, and no
// project is made.
TEST_F(EtsHostTest, ProductDataThatIsNoFileIsRefusedWithItsReason) {
    const QString pipe = dir_.filePath(QStringLiteral("produkte.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const QString& data : {pipe, QStringLiteral("/dev/zero")}) {
        SCOPED_TRACE(data.toStdString());
        const HostRun r = Etshost({QStringLiteral("new-demo")}, {}, {QStringLiteral("DOVRA_PRODUCT_DATA=") + data});
        EXPECT_EQ(r.exit, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("Produktdaten nicht lesbar: ") + data +
                                   QStringLiteral(" (keine gewöhnliche Datei, sondern eine Pipe, ein Gerät oder ein "
                                                  "Socket)")))
            << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(project_));
    }
}

// etshost run with its arguments and current folder as the system gives
// them, byte for byte: a name that is no UTF-8 cannot pass through
// QProcess, whose arguments are texts.
HostRun RawEtshost(const std::vector<std::string>& args, const std::string& cwd, const std::string& pidFile) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back(std::string("DOVRA_PLUGIN_EXE=") + STANDIN_EXE);
    env.push_back(std::string("DOVRA_PRODUCT_DATA=") + DOVRA_PRODUCT_DATA_FILE);
    env.push_back("DOVRA_PLUGIN_PID_FILE=" + pidFile);
    std::vector<char*> envp, argv{const_cast<char*>(ETSHOST_EXE)};
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = args;
    for (auto& a : argCopy) argv.push_back(a.data());
    argv.push_back(nullptr);
    int err[2];
    if (::pipe(err) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(err[1], 2);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::execve(ETSHOST_EXE, argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(err[1]);
    QByteArray text;
    char buf[4096];
    for (ssize_t n; (n = ::read(err[0], buf, sizeof buf)) > 0;) text.append(buf, n);
    ::close(err[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return {};
    return HostRun{WEXITSTATUS(status), {}, QString::fromUtf8(text)};
}

// Every name below the folder, as bytes.
std::set<std::string> NamesBelow(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) names.insert(e.path().native());
    return names;
}

// The project's path goes to the plug-in, into the record and into the file
// as UTF-8 text: a name in another encoding (a Latin-1 "Büro") would become
// another name. It is refused as a wrong argument, whether it is the file's
// name, a folder's or the current folder's under a relative name, and
// neither that file nor any other is made, changed or answered for.
TEST_F(EtsHostTest, ANameThatIsNotUtf8IsRefusedAndNoOtherFileIsMadeOrAnswered) {
    MakeDemoWithTwoDevices();
    started_ = false;
    const std::string top = dir_.path().toStdString();
    const std::string latin = top + "/Ordner-\xE9";  // "Ordner-é" in Latin-1
    const std::string existing = top + "/B\xFCro.etsdb";
    // Qt cannot name these to remove them with the temporary folder.
    struct Remove {
        std::vector<std::string> names;
        ~Remove() {
            std::error_code ec;
            for (const auto& n : names) std::filesystem::remove_all(n, ec);
        }
    } remove{{latin, existing}};
    ASSERT_EQ(::mkdir(latin.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((top + "/neu").c_str(), 0700), 0);
    // Existing projects: one in a Latin-1 name, one in a Latin-1 folder.
    const std::string demo = project_.toStdString();
    ASSERT_TRUE(std::filesystem::copy_file(demo, existing));
    ASSERT_TRUE(std::filesystem::copy_file(demo, latin + "/p.etsdb"));
    const std::string bin = top + "/image.bin";
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string cwd;
        std::string named;  // as the message shows it
    } cases[] = {
        {"new file", {"--project", top + "/neu/B\xFCro.etsdb", "new-demo"}, top, top + "/neu/B\\xFCro.etsdb"},
        {"new file in a folder", {"--project", latin + "/neu.etsdb", "new-demo"}, top,
         top + "/Ordner-\\xE9/neu.etsdb"},
        {"new file in the current folder", {"--project", "neu.etsdb", "new-demo"}, latin, top + "/Ordner-\\xE9"},
        {"existing file", {"--project", existing, "devices"}, top, top + "/B\\xFCro.etsdb"},
        {"existing file, a request", {"--project", existing, "request", "edit", "1"}, top, top + "/B\\xFCro.etsdb"},
        {"existing file in a folder", {"--project", latin + "/p.etsdb", "request", "edit", "1"}, top,
         top + "/Ordner-\\xE9/p.etsdb"},
        {"existing file in the current folder", {"--project", "p.etsdb", "request", "edit", "1"}, latin,
         top + "/Ordner-\\xE9"},
        {"product data", {"--project", top + "/neu/neu.etsdb", "--product-data", top + "/P\xE4.txt", "new-demo"},
         top, top + "/P\\xE4.txt"},
        {"plug-in", {"--project", demo, "--plugin", top + "/d\xF6vra", "request", "edit", "1"}, top,
         top + "/d\\xF6vra"},
        {"plug-in in the current folder", {"--project", demo, "--plugin", "dovra", "request", "edit", "1"}, latin,
         top + "/Ordner-\\xE9"},
        {"file of a request", {"--project", demo, "request", "reconstruct", "1", "0", "0", bin + "\xFC"}, top,
         bin + "\\xFC"},
    };
    const std::set<std::string> before = NamesBelow(top);
    auto bytesOf = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string demoBytes = bytesOf(demo);
    ASSERT_FALSE(demoBytes.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HostRun r = RawEtshost(c.args, c.cwd, plugins_.PidFile());
        EXPECT_EQ(r.exit, 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("„") + QString::fromStdString(c.named) +
                                   QStringLiteral("“ ist nicht in UTF-8 kodiert")))
            << r.err.toStdString();
        EXPECT_EQ(NamesBelow(top), before);
    }
    // The existing files are as they were; no plug-in was asked anything.
    for (const std::string& file : {existing, latin + "/p.etsdb", demo}) EXPECT_TRUE(bytesOf(file) == demoBytes) << file;
    EXPECT_TRUE(LogLines().isEmpty());

    // A line of a session is refused likewise; the lines around it are served.
    const HostRun session = Etshost({QStringLiteral("session")}, "create 1\nreconstruct 1 0 0 " +
                                                                      QByteArray::fromStdString(bin) +
                                                                      "\xFC\ncreate 1 -2\n");
    EXPECT_EQ(session.exit, 2);
    EXPECT_TRUE(session.err.contains(QStringLiteral("die Zeile ist nicht in UTF-8 kodiert und wird nicht ausgeführt: reconstruct 1 0 0 ") +
                                     QString::fromStdString(bin) + QStringLiteral("\\xFC")))
        << session.err.toStdString();
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("start module=244_ID"), QStringLiteral("create code=0 id=1"),
                                       QStringLiteral("create code=-2 id=1")}));
}

// A file etshost refuses is left byte for byte as it was, whatever the
// command: nothing is switched to WAL and no journal is left beside it.
TEST_F(EtsHostTest, ARefusedFileStaysByteForByte) {
    // A project of another schema version.
    const QString otherSchema = dir_.filePath(QStringLiteral("schema1.etsdb"));
    ASSERT_EQ(Etshost({QStringLiteral("new-demo")}, {}, {}, otherSchema).exit, 0);
    {
        etsdb::Database db;
        ASSERT_TRUE(db.Open(otherSchema.toStdString()));
        ASSERT_TRUE(db.Exec("UPDATE meta SET value = '1' WHERE key = 'schema_version'"));
    }
    // An SQLite file of someone else (rollback journal, no meta table).
    const QString foreign = dir_.filePath(QStringLiteral("foreign.db"));
    {
        etsdb::Database db;
        ASSERT_TRUE(db.Create(foreign.toStdString()));
        ASSERT_TRUE(db.Exec("PRAGMA journal_mode=DELETE; DROP TABLE meta;"));
    }
    QByteArray noise(5000, '\0');
    for (int i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + 13) & 0xFF);
    const struct {
        const char* name;
        QByteArray bytes;  // empty with a path: that file as made above
        QString path;
        const char* message;
    } cases[] = {
        {"empty", {}, dir_.filePath(QStringLiteral("empty.etsdb")), "keine Projektdatei"},
        {"text", "Das ist keine Datenbank.\n", dir_.filePath(QStringLiteral("text.etsdb")), "keine Projektdatei"},
        {"random bytes", noise, dir_.filePath(QStringLiteral("noise.etsdb")), "keine Projektdatei"},
        {"other database", {}, foreign, "keine Projektdatei"},
        {"other schema", {}, otherSchema, "Schema-Version 1 (erwartet 2)"},
    };
    const QStringList commands[] = {
        {QStringLiteral("devices")},
        {QStringLiteral("blob"), QStringLiteral("1")},
        {QStringLiteral("set-version"), QStringLiteral("1.2"), QStringLiteral("0.100")},
        {QStringLiteral("request"), QStringLiteral("edit"), QStringLiteral("1")},
        {QStringLiteral("request"), QStringLiteral("stop")},
    };
    for (const auto& c : cases) {
        if (!QFile::exists(c.path)) {
            QFile f(c.path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        QFile f(c.path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();
        for (const QStringList& args : commands) {
            const HostRun r = Etshost(args, {}, {}, c.path);
            const std::string what = std::string(c.name) + ": " + args.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(r.exit, 1) << what;
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << what << "\n" << r.err.toStdString();
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), before) << what;
            f.close();
            for (const char* suffix : {"-wal", "-shm", "-journal"})
                EXPECT_FALSE(QFile::exists(c.path + QString::fromLatin1(suffix))) << what << suffix;
        }
    }
    started_ = false;
    EXPECT_TRUE(LogLines().isEmpty()) << "no plug-in was started for a refused file";
    const HostRun missing = Etshost({QStringLiteral("devices")}, {}, {}, dir_.filePath(QStringLiteral("none.etsdb")));
    EXPECT_EQ(missing.exit, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("nicht gefunden"))) << missing.err.toStdString();
}

// A project this user may not write: listed and read; what must write says
// so. As root (who writes anything) etshost runs as the user nobody.
TEST_F(EtsHostTest, AReadOnlyProjectIsListedAndReadButNotWritten) {
    const bool root = ::geteuid() == 0;
    if (root && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        GTEST_SKIP() << "running as root without setpriv: no user who cannot write";
    const QString folder = dir_.filePath(QStringLiteral("ro"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString project = folder + QStringLiteral("/demo.etsdb");
    ASSERT_EQ(Etshost({QStringLiteral("new-demo")}, {}, {}, project).exit, 0);
    {
        TEts2Cdi link("244_ID", project.toStdString());
        const unsigned char bytes[] = {'D', 0, 'z', '\n'};
        ASSERT_TRUE(link.BlobWrite(bytes, sizeof bytes, 1));
    }
    auto asReader = [&](const QStringList& args) {
        QProcess p;
        QStringList all{QStringLiteral("--project"), project};
        all += args;
        if (root) {
            p.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                           QStringLiteral("--clear-groups"), QStringLiteral(ETSHOST_EXE)} +
                                                   all);
        } else {
            p.start(QStringLiteral(ETSHOST_EXE), all);
        }
        EXPECT_TRUE(p.waitForFinished(60000));
        return HostRun{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                       QString::fromUtf8(p.readAllStandardError())};
    };
    const QFileDevice::Permissions readable = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const QFileDevice::Permissions enterable = readable | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    const QFileDevice::Permissions writable =
        enterable | QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    ASSERT_TRUE(QFile::setPermissions(dir_.path(), enterable));
    const struct {
        const char* name;
        QFileDevice::Permissions folder;
    } cases[] = {
        {"read-only file in a folder open to all", writable},
        {"read-only file in a read-only folder", enterable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QFile::setPermissions(project, readable));
        ASSERT_TRUE(QFile::setPermissions(folder, c.folder));
        QFile f(project);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();

        HostRun r = asReader({QStringLiteral("devices")});
        EXPECT_EQ(r.exit, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("1 01.01.001 116 "))) << r.out.toStdString();
        r = asReader({QStringLiteral("blob"), QStringLiteral("1")});
        EXPECT_EQ(r.exit, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.toLatin1(), QByteArray("D\0z\n", 4));
        for (const QStringList& args : {QStringList{QStringLiteral("set-version"), QStringLiteral("1.2"), QStringLiteral("0.100")},
                                        QStringList{QStringLiteral("request"), QStringLiteral("delete"), QStringLiteral("1")},
                                        QStringList{QStringLiteral("request"), QStringLiteral("link"), QStringLiteral("1"),
                                                    QStringLiteral("57"), QStringLiteral("2000001")}}) {
            r = asReader(args);
            EXPECT_EQ(r.exit, 1) << args.join(QLatin1Char(' ')).toStdString();
            EXPECT_TRUE(r.err.contains(QStringLiteral("Projektdatei nicht beschreibbar"))) << r.err.toStdString();
            EXPECT_FALSE(r.err.contains(QStringLiteral("nicht lesbar"))) << r.err.toStdString();
        }
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
        f.close();
        ASSERT_TRUE(QFile::setPermissions(folder, writable));
    }
    EXPECT_TRUE(LogLines().isEmpty()) << "no plug-in was started for a request that cannot write";
}

// A link the project took when the request was read, but no longer takes
// when the plug-in takes the request (another host switched the object off
// while the plug-in started), is refused then: the plug-in answers failure
// without running it, and the project keeps no link.
TEST_F(EtsHostTest, ALinkTheProjectNoLongerTakesWhenThePlugInTakesItIsRefused) {
    MakeDemoWithTwoDevices();
    ActivateProjectObject(project_.toStdString(), 1, 0);
    const HostRun r = Etshost({QStringLiteral("request"), QStringLiteral("link"), QStringLiteral("1"),
                               QStringLiteral("0"), QStringLiteral("2000001")},
                              {}, {QStringLiteral("DOVRA_STANDIN_SQL_AT_START=UPDATE device_object SET active = 0 "
                                                  "WHERE device_id = 1")});
    EXPECT_EQ(r.exit, 1) << r.out.toStdString();
    EXPECT_EQ(r.out, QString());
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("etshost: Verbindung abgelehnt: kein aktives Objekt 0 des Geräts 1")))
        << r.err.toStdString();
    EXPECT_EQ(LogLines().join(QLatin1Char('\n')).toStdString(), "sql at start\nstart module=244_ID")
        << "the plug-in ran no request";
    etsdb::Database db;
    ASSERT_TRUE(db.Open(project_.toStdString()));
    etsdb::Statement links(db, "SELECT count(*) FROM sub_to_object");
    ASSERT_TRUE(links.Step());
    EXPECT_EQ(links.Int(0), 0);
}

TEST_F(EtsHostTest, AllTwelveRequestsReachThePlugInAndAnswer) {
    MakeDemoWithTwoDevices();
    TEts2Cdi link("244_ID", project_.toStdString());
    DAL_DEVICE_OBJECT object{};
    ASSERT_EQ(link.DalGetDeviceObjectData(DAL_FIRST, -1, 1, &object), DAL_OK);
    // The project takes a link of object 0, so the host delivers it.
    ActivateProjectObject(project_.toStdString(), 1, 0);

    // One request first: the plug-in is started and stays resident.
    HostRun r = Etshost({QStringLiteral("request"), QStringLiteral("create"), QStringLiteral("1")});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("result=1 finished=1\n"));
    EXPECT_EQ(Blob(1), QByteArray("created:1\0end", 13));

    const QByteArray session = QStringLiteral(
        "create 1 -2\n"
        "edit 1\n"
        "edit-object %1\n"
        "link 1 0 2000001\n"
        "unlink 1 0 2000001\n"
        "export 1\n"
        "import 1\n"
        "copy 2 1 1\n"
        "download 1 3 01.01.009\n"
        "reconstruct 1 5 2 \"/tmp/eine datei.txt\"\n"
        "delete 1\n").arg(object.DeviceObjectId).toUtf8();
    r = Etshost({QStringLiteral("session")}, session);
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    const QString exportFile = dir_.filePath(QStringLiteral("demo.host/1.bup"));
    EXPECT_EQ(r.out, QStringLiteral("result=1 finished=1\n"
                                    "result=1 finished=0\nreturn=1\n"
                                    "result=1 finished=0\nreturn=0\n"
                                    "result=1 finished=1\n"
                                    "result=1 finished=1\n"
                                    "result=1 finished=1\nfile=%1\n"
                                    "result=1 finished=1\n"
                                    "result=1 finished=1\n"
                                    "result=1 finished=1\n"
                                    "result=1 finished=1\n"
                                    "result=0 finished=1\n").arg(exportFile));
    EXPECT_TRUE(r.err.contains(QStringLiteral("meter open steps=2\nmeter caption=Ets-Projekt-Import\n"
                                              "meter text=Lade Ets Daten...\nmeter position=2\n")))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("meter open steps=13\nmeter caption=Ets-Gerät kopieren\n")));
    EXPECT_TRUE(r.err.contains(QStringLiteral("meter position=99\nmeter text1=\nmeter text2=\nmeter close\n")));

    r = Etshost({QStringLiteral("request"), QStringLiteral("stop")});
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out, QStringLiteral("result=0 finished=1\n"));
    started_ = false;

    const QStringList log = LogLines();
    const QStringList expected = {
        QStringLiteral("start module=244_ID"),
        QStringLiteral("create code=0 id=1"),
        QStringLiteral("create code=-2 id=1"),
        QStringLiteral("edit id=1 name=Qelto IR-Tastsensor 4fach mit RTR + Display + Uhr version=65539.0"),
        QStringLiteral("returned=ok"),
        QStringLiteral("edit-object object=%1 device=1").arg(object.DeviceObjectId),
        QStringLiteral("returned=ok"),
        QStringLiteral("link id=1 object=0 sub=2000001"),
        QStringLiteral("unlink id=1 object=0 sub=2000001"),
        QStringLiteral("export id=1"),
        QStringLiteral("import id=1"),
        QStringLiteral("import result=1"),
        QStringLiteral("copy id=2 source=1 flag=1"),
        QStringLiteral("download mode=3 old=4353 new=4361 id=1 window=0"),
        QStringLiteral("reconstruct id=1 argument=5 mode=2 file=/tmp/eine datei.txt"),
        QStringLiteral("delete id=1"),
        QStringLiteral("stop"),
        QStringLiteral("end"),
    };
    EXPECT_EQ(log.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());

    // What the requests left in the project.
    EXPECT_EQ(Blob(2), Blob(1)) << "copy carried the plug-in data";
    QFile exported(exportFile);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    EXPECT_EQ(exported.readAll(), Blob(1));
    std::uint16_t programmed = 0;
    std::vector<unsigned char> image;
    ASSERT_TRUE(link.CoReadDownloadState(1, &programmed, &image));
    EXPECT_EQ(programmed, 0x1109);
    EXPECT_EQ(image.size(), 16u + 5u);

    // The next download's old address is the programmed one.
    r = Etshost({QStringLiteral("request"), QStringLiteral("download"), QStringLiteral("1"), QStringLiteral("4")});
    EXPECT_EQ(r.exit, 0);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("download mode=4 old=4361 new=4353 id=1 window=0")));
}

TEST_F(EtsHostTest, AStopWithNoPlugInRunningStartsNone) {
    ASSERT_EQ(Etshost({QStringLiteral("new-demo")}).exit, 0);
    HostRun r = Etshost({QStringLiteral("request"), QStringLiteral("stop")});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QString());
    EXPECT_TRUE(r.err.contains(QStringLiteral("kein Plug-in-Programm"))) << r.err.toStdString();
    EXPECT_TRUE(LogLines().isEmpty()) << LogLines().join(QLatin1Char('\n')).toStdString();

    // A running one is still ended by it.
    ASSERT_EQ(Etshost({QStringLiteral("request"), QStringLiteral("create"), QStringLiteral("1"), QStringLiteral("-2")}).exit, 0);
    r = Etshost({QStringLiteral("request"), QStringLiteral("stop")});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("result=0 finished=1\n"));
    started_ = false;
    EXPECT_EQ(LogLines().join(QLatin1Char('\n')).toStdString(), "start module=244_ID\ncreate code=-2 id=1\nstop\nend");
}

// A project file moved away while etshost serves a session is named as not
// found (moved, renamed or deleted), not as a file it may not write; the
// request goes nowhere.
TEST_F(EtsHostTest, AProjectFileGoneDuringASessionIsNamedAsNotFound) {
    ASSERT_EQ(Etshost({QStringLiteral("new-demo")}).exit, 0);
    QProcess host;
    StartEtshost(host, {QStringLiteral("session")});
    // Once the stop is answered, etshost reads its requests.
    host.write("stop\n");
    QString err;
    for (int i = 0; i < 300 && !err.contains(QStringLiteral("kein Plug-in-Programm")); ++i) {
        host.waitForReadyRead(100);
        err += QString::fromUtf8(host.readAllStandardError());
    }
    ASSERT_TRUE(err.contains(QStringLiteral("kein Plug-in-Programm"))) << err.toStdString();
    ASSERT_TRUE(QFile::rename(project_, dir_.filePath(QStringLiteral("weg.etsdb"))));
    host.write("export 1\n");
    host.closeWriteChannel();
    ASSERT_TRUE(host.waitForFinished(60000));
    err += QString::fromUtf8(host.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("Projektdatei nicht gefunden (verschoben, umbenannt oder gelöscht): ") +
                             project_))
        << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("nicht beschreibbar"))) << err.toStdString();
    EXPECT_TRUE(LogLines().isEmpty()) << LogLines().join(QLatin1Char('\n')).toStdString();
    started_ = false;
}

// The engineering tool names only devices of its project. A request or
// command naming another is refused before anything happens: no plug-in is
// started, the project file and its folder stay byte for byte, and the
// message names the id, as blob does.
TEST_F(EtsHostTest, ADeviceTheProjectLacksIsRefusedBeforeAnythingHappens) {
    MakeDemoWithTwoDevices();
    std::int64_t noObject = 0;  // a device object id the project lacks
    {
        etsdb::Database db;
        ASSERT_TRUE(db.Open(project_.toStdString()));
        noObject = db.QueryInt("SELECT max(id) + 1 FROM device_object").value_or(0);
        ASSERT_GT(noObject, 0);
    }
    // The project file's bytes and every file beside it, with its size.
    auto snapshot = [&] {
        QFile f(project_);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray all = f.readAll();
        QDirIterator it(dir_.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        QStringList files;
        while (it.hasNext()) {
            it.next();
            files << it.filePath() + QLatin1Char(' ') + QString::number(it.fileInfo().size());
        }
        files.sort();
        return all + files.join(QLatin1Char('\n')).toUtf8();
    };
    const QByteArray before = snapshot();

    const struct {
        const char* command;  // %1: the id the project lacks
        bool object;          // the id is a device object's
    } cases[] = {
        {"request edit %1", false},
        {"request edit-object %1", true},
        {"request create %1", false},
        {"request create %1 -2", false},
        {"request delete %1", false},
        {"request copy %1 1", false},  // the target the host has not made
        {"request copy 2 %1 1", false},
        {"request export %1", false},
        {"request import %1", false},
        {"request link %1 0 2000001", false},
        {"request unlink %1 0 2000001", false},
        {"request download %1 3", false},
        {"request download %1 3 01.01.009 01.01.001", false},
        {"request reconstruct %1 5 2 bild.txt", false},
        {"blob %1", false},
        {"add-device --like %1", false},
    };
    QByteArray session;
    QStringList messages;
    for (const char* given : {"42", "-1", "2147483647"}) {
        for (const auto& c : cases) {
            const QString id = c.object && QLatin1String(given) == QLatin1String("42") ? QString::number(noObject)
                                                                                       : QString::fromLatin1(given);
            const QString command = QString::fromLatin1(c.command).arg(id);
            SCOPED_TRACE(command.toStdString());
            const HostRun r = Etshost(command.split(QLatin1Char(' ')));
            const QString message = (c.object ? QStringLiteral("etshost: Geräteobjekt nicht gefunden: ")
                                              : QStringLiteral("etshost: Gerät nicht gefunden: ")) + id + QLatin1Char('\n');
            EXPECT_EQ(r.exit, 1);
            EXPECT_EQ(r.err, message);
            EXPECT_EQ(r.out, QString());
            EXPECT_EQ(snapshot(), before);
            if (command.startsWith(QLatin1String("request "))) {
                session += command.mid(8).toUtf8() + '\n';
                messages << message;
            }
        }
    }
    started_ = false;
    EXPECT_TRUE(LogLines().isEmpty()) << LogLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(QFileInfo(QString::fromStdString(plugins_.PidFile())).size(), 0) << "no plug-in was started";

    // A session refuses each such line the same way and goes on with the next.
    const HostRun r = Etshost({QStringLiteral("session")}, session + "delete 1\n");
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out, QStringLiteral("result=0 finished=1\n"));
    EXPECT_EQ(r.err, messages.join(QString()));
    EXPECT_EQ(LogLines().join(QLatin1Char('\n')).toStdString(), "start module=244_ID\ndelete id=1");
}

TEST_F(EtsHostTest, AnAbortedMeterFailsTheCopyAndKeepsTheTarget) {
    MakeDemoWithTwoDevices();
    TEts2Cdi link("244_ID", project_.toStdString());
    const unsigned char source[] = {1, 2, 3}, target[] = {7, 7};
    ASSERT_TRUE(link.BlobWrite(source, 3, 1));
    ASSERT_TRUE(link.BlobWrite(target, 2, 2));
    const HostRun r = Etshost({QStringLiteral("request"), QStringLiteral("copy"), QStringLiteral("2"), QStringLiteral("1")},
                          {}, {QStringLiteral("DOVRA_ETSHOST_METER_ABORT_AT=9")});
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out, QStringLiteral("result=0 finished=1\n"));
    EXPECT_TRUE(r.err.contains(QStringLiteral("meter position=9\nmeter aborted\nmeter close\n"))) << r.err.toStdString();
    EXPECT_EQ(Blob(2), QByteArray("\x07\x07", 2));
    // Without the abort the copy goes through.
    const HostRun ok = Etshost({QStringLiteral("request"), QStringLiteral("copy"), QStringLiteral("2"), QStringLiteral("1")});
    EXPECT_EQ(ok.out, QStringLiteral("result=1 finished=1\n"));
    EXPECT_EQ(Blob(2), QByteArray("\x01\x02\x03", 3));
}

TEST_F(EtsHostTest, APlugInThatDiesMidRequestIsReported) {
    MakeDemoWithTwoDevices();
    HostRun r = Etshost({QStringLiteral("request"), QStringLiteral("reconstruct"), QStringLiteral("1"), QStringLiteral("0"),
                     QStringLiteral("99"), QStringLiteral("x")});
    EXPECT_EQ(r.exit, 3);
    EXPECT_TRUE(r.err.contains(QStringLiteral("beendet"))) << r.err.toStdString();
    // The next request starts the plug-in again.
    r = Etshost({QStringLiteral("request"), QStringLiteral("delete"), QStringLiteral("1")});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("result=0 finished=1\n"));
    EXPECT_EQ(LogLines().count(QStringLiteral("start module=244_ID")), 2);
}

TEST_F(EtsHostTest, APlugInThatEndsAtStartIsReportedWithItsLikelyCause) {
    ASSERT_EQ(Etshost({QStringLiteral("new-demo")}).exit, 0);
    const struct {
        QStringList env;
        const char* says;
        const char* saysNot;
    } cases[] = {
        {{QStringLiteral("DISPLAY="), QStringLiteral("WAYLAND_DISPLAY="), QStringLiteral("QT_QPA_PLATFORM=")},
         "kein Bildschirm gefunden", "DOVRA_PLUGIN_OUTPUT"},
        {{QStringLiteral("DISPLAY="), QStringLiteral("WAYLAND_DISPLAY="), QStringLiteral("QT_QPA_PLATFORM=offscreen")},
         "DOVRA_PLUGIN_OUTPUT=DATEI", "kein Bildschirm"},
        {{QStringLiteral("DISPLAY=:99"), QStringLiteral("QT_QPA_PLATFORM=")}, "DOVRA_PLUGIN_OUTPUT=DATEI",
         "kein Bildschirm"},
    };
    for (const auto& c : cases) {
        const HostRun r = Etshost({QStringLiteral("request"), QStringLiteral("export"), QStringLiteral("1")}, {},
                                  c.env + QStringList{QStringLiteral("DOVRA_PLUGIN_EXE=/bin/false")});
        EXPECT_EQ(r.exit, 3) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("hat sich beim Start beendet"))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QString::fromUtf8(c.saysNot))) << r.err.toStdString();
    }
    started_ = false;
}

// A descriptor open in whoever started etshost (a shell's `exec 7>file`, the
// write end of a pipe a viewer reads) stays with etshost: the plug-in it
// leaves resident holds none of them, so the viewer sees the end of its
// input once etshost has ended.
TEST_F(EtsHostTest, TheResidentPlugInHoldsNoDescriptorOfWhoeverStartedTheHost) {
    MakeDemoWithTwoDevices();
    int viewer[2];
    ASSERT_EQ(::pipe2(viewer, O_CLOEXEC), 0);
    const int file = ::open(dir_.filePath(QStringLiteral("sieben")).toUtf8().constData(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(file, 0);
    // What etshost inherits: the pipe's write end and the file, as a shell's
    // descriptors are (the read end stays here).
    const struct {
        const char* what;
        int fd;
    } inherited[] = {{"the write end of a pipe", viewer[1]}, {"a file opened for writing", file}};
    std::vector<std::pair<dev_t, ino_t>> ids;
    for (const auto& d : inherited) {
        ASSERT_EQ(::fcntl(d.fd, F_SETFD, 0), 0);
        struct stat st {};
        ASSERT_EQ(::fstat(d.fd, &st), 0);
        ids.emplace_back(st.st_dev, st.st_ino);
    }
    const HostRun r = Etshost({QStringLiteral("request"), QStringLiteral("create"), QStringLiteral("1")});
    ::close(viewer[1]);
    ::close(file);
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    ASSERT_EQ(r.out, QStringLiteral("result=1 finished=1\n"));
    const std::vector<pid_t> running = plugins_.RunningIds();
    ASSERT_EQ(running.size(), 1u) << "the plug-in stays resident";

    const std::filesystem::path fds = "/proc/" + std::to_string(running.front()) + "/fd";
    std::error_code ec;
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
        struct stat st {};
        if (::stat(entry.path().c_str(), &st) != 0) continue;
        ++seen;
        for (std::size_t i = 0; i < ids.size(); ++i)
            EXPECT_FALSE(st.st_dev == ids[i].first && st.st_ino == ids[i].second)
                << inherited[i].what << " is open in the plug-in as " << entry.path().filename().string();
    }
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_GE(seen, 3) << "the plug-in's descriptors were read";
    EXPECT_EQ(plugins_.Running(), 1);

    // No writer is left: the reader meets the end of its input at once.
    ASSERT_EQ(::fcntl(viewer[0], F_SETFL, O_NONBLOCK), 0);
    char c = 0;
    EXPECT_EQ(::read(viewer[0], &c, 1), 0) << "a writer holds the pipe still";
    ::close(viewer[0]);
}

// Hosts started at the same moment on one project are served by one plug-in,
// which the stop ends: none stays behind that a stop cannot reach. Each is
// answered, by the request done or as a busy plug-in answers. Two projects
// each get a plug-in of their own, side by side.
TEST_F(EtsHostTest, HostsStartedAtOnceAreServedByOnePlugInPerProjectThatTheStopEnds) {
    MakeDemoWithTwoDevices();
    const QString other = dir_.filePath(QStringLiteral("zweites.etsdb"));
    ASSERT_EQ(Etshost({QStringLiteral("new-demo")}, {}, {}, other).exit, 0);
    const struct {
        const char* what;
        QStringList projects;
        int hostsPerProject;
    } cases[] = {
        {"six hosts, one project", {project_}, 6},
        {"three hosts on each of two projects", {project_, other}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<QProcess>> hosts;
        for (int i = 0; i < c.hostsPerProject; ++i)
            for (const QString& project : c.projects) {
                hosts.push_back(std::make_unique<QProcess>());
                StartEtshost(*hosts.back(), {QStringLiteral("request"), QStringLiteral("create"), QStringLiteral("1")},
                             {}, project);
            }
        int done = 0;
        for (auto& h : hosts) {
            ASSERT_TRUE(h->waitForFinished(60000));
            const QString out = QString::fromUtf8(h->readAllStandardOutput());
            EXPECT_EQ(h->exitCode(), 0) << h->readAllStandardError().toStdString();
            EXPECT_TRUE(out == QLatin1String("result=1 finished=1\n") || out == QLatin1String("result=0 finished=1\n"))
                << out.toStdString();
            done += out.startsWith(QLatin1String("result=1")) ? 1 : 0;
        }
        EXPECT_GE(done, static_cast<int>(c.projects.size()));
        EXPECT_EQ(RunningOnceSettled(static_cast<int>(c.projects.size())), c.projects.size())
            << "one plug-in per project; every other one ended";
        for (const QString& project : c.projects) {
            const HostRun r = Etshost({QStringLiteral("request"), QStringLiteral("stop")}, {}, {}, project);
            EXPECT_EQ(r.exit, 0) << r.err.toStdString();
            EXPECT_EQ(r.out, QStringLiteral("result=0 finished=1\n")) << r.err.toStdString();
        }
        EXPECT_EQ(RunningOnceSettled(0), 0);
    }
    started_ = false;
}

// Whatever stands at the names of the channel's lock files (a folder, a link,
// a read-only file of another owner: root writes past its bits but opens no
// folder or link for writing), ten hosts started at once on one project are
// served by one plug-in, which the stop ends.
TEST_F(EtsHostTest, HostsStartedAtOnceLeaveOnePlugInWhateverStandsAtTheLockFilesNames) {
    MakeDemoWithTwoDevices();
    const std::vector<LockFileObstacle> cases = LockFileObstacles();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A temporary folder of the case's own holds the channel's socket and
        // lock files; the user's folder the stand-ins of the locks.
        const QString tmp = dir_.filePath(QStringLiteral("tmp%1").arg(++n));
        ASSERT_TRUE(QDir().mkpath(tmp));
        const QStringList env{QStringLiteral("TMPDIR=") + tmp,
                              QStringLiteral("XDG_DATA_HOME=") + dir_.filePath(QStringLiteral("daten"))};
        const QString socket = tmp + QLatin1Char('/') + cdi::ChannelNameFor(project_.toStdString());
        for (const char* kind : {".start", ".serve"})
            ASSERT_TRUE(c.put(QFile::encodeName(socket + QLatin1String(kind))));
        std::vector<std::unique_ptr<QProcess>> hosts;
        for (int i = 0; i < 10; ++i) {
            hosts.push_back(std::make_unique<QProcess>());
            StartEtshost(*hosts.back(), {QStringLiteral("request"), QStringLiteral("create"), QStringLiteral("1")},
                         env);
        }
        for (auto& h : hosts) {
            ASSERT_TRUE(h->waitForFinished(60000));
            const QString out = QString::fromUtf8(h->readAllStandardOutput());
            EXPECT_EQ(h->exitCode(), 0) << h->readAllStandardError().toStdString();
            EXPECT_TRUE(out == QLatin1String("result=1 finished=1\n") || out == QLatin1String("result=0 finished=1\n"))
                << out.toStdString();
        }
        EXPECT_EQ(RunningOnceSettled(1), 1) << "one plug-in; every other one ended";
        const HostRun r = Etshost({QStringLiteral("request"), QStringLiteral("stop")}, {}, env);
        EXPECT_EQ(r.out, QStringLiteral("result=0 finished=1\n")) << r.err.toStdString();
        EXPECT_EQ(RunningOnceSettled(0), 0) << "the stop ended it";
    }
    started_ = false;
}

// A host killed while its plug-in starts blocks no other host: the next one
// starts a plug-in of its own and is served by it, and the killed host's
// plug-in, which comes up late, ends at once instead of taking the channel.
TEST_F(EtsHostTest, AHostKilledWhileItsPlugInStartsBlocksNoneAndLeavesNoSecondPlugIn) {
    MakeDemoWithTwoDevices();
    // The first plug-in started takes two seconds to come up, later ones none.
    const QString slow = dir_.filePath(QStringLiteral("slow-plugin.sh"));
    {
        QFile f(slow);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\nif mkdir '%1' 2>/dev/null; then sleep 2; fi\nexec '%2' \"$@\"\n")
                    .arg(dir_.filePath(QStringLiteral("slow-once")), QStringLiteral(STANDIN_EXE))
                    .toUtf8());
        ASSERT_TRUE(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    const QStringList env{QStringLiteral("DOVRA_PLUGIN_EXE=") + slow};
    const QStringList create{QStringLiteral("request"), QStringLiteral("create"), QStringLiteral("1")};
    QProcess killed;
    StartEtshost(killed, create, env);
    for (int i = 0; i < 100 && plugins_.Running() == 0; ++i) QThread::msleep(20);
    ASSERT_EQ(plugins_.Running(), 1) << "the first host started its plug-in";
    ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(10000));

    const HostRun r = Etshost(create, {}, env);
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("result=1 finished=1\n")) << r.err.toStdString();
    QThread::msleep(2500);  // the killed host's plug-in is up by now
    EXPECT_EQ(RunningOnceSettled(1), 1) << "the late plug-in ended";
    EXPECT_EQ(LogLines().count(QStringLiteral("channel not available")), 1) << LogLines().join(QLatin1Char('\n')).toStdString();
    const HostRun stop = Etshost({QStringLiteral("request"), QStringLiteral("stop")}, {}, env);
    EXPECT_EQ(stop.out, QStringLiteral("result=0 finished=1\n")) << stop.err.toStdString();
    EXPECT_EQ(RunningOnceSettled(0), 0);
    started_ = false;
}

// A plug-in left running (its test failed before the stop request) is ended
// by the id etshost recorded, by the test itself or by the cleanup fixture's
// script; a recorded id whose process was not started with that pid file (a
// reused id, another checkout's program) is left alone.
// A backup put back with mv while a plug-in serves the project is a new file
// at the old name, and the next request starts a plug-in on its channel: the
// stop ends the one still serving the file that stood there before as well,
// also when no request came in between.
TEST_F(EtsHostTest, AStopEndsThePlugInOfTheFileThatStoodAtThePathBefore) {
    ASSERT_FALSE(OwnEtshost().isEmpty());
    ASSERT_EQ(Etshost({QStringLiteral("new-demo")}).exit, 0);
    const QString backup = dir_.filePath(QStringLiteral("sicherung.etsdb"));
    ASSERT_TRUE(QFile::copy(project_, backup));
    const QStringList create{QStringLiteral("request"), QStringLiteral("create"), QStringLiteral("1")};
    for (const bool requestBetween : {true, false}) {
        SCOPED_TRACE(requestBetween ? "a request after the put-back" : "the stop right after it");
        ASSERT_EQ(Etshost(create).exit, 0);
        ASSERT_EQ(RunningOnceSettled(1), 1);
        const QString copy = dir_.filePath(QStringLiteral("zurueck.etsdb"));
        ASSERT_TRUE(QFile::copy(backup, copy));
        ASSERT_EQ(::rename(copy.toLocal8Bit().constData(), project_.toLocal8Bit().constData()), 0);
        if (requestBetween) {
            ASSERT_EQ(Etshost(create).exit, 0);
            ASSERT_EQ(RunningOnceSettled(2), 2) << "a second plug-in serves the new file";
        }
        const HostRun r = Etshost({QStringLiteral("request"), QStringLiteral("stop")});
        EXPECT_EQ(r.exit, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, QStringLiteral("result=0 finished=1\n")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("zuvor unter diesem Namen stand"))) << r.err.toStdString();
        EXPECT_EQ(RunningOnceSettled(0), 0) << r.err.toStdString();
    }
    started_ = false;
}

// The channel of a file that stood at the path before is named after its
// device and inode, which the file system hands to the next new file once the
// old one is gone: the program listening there may serve another project
// now. The stop at the path leaves every program alone that serves a file
// standing elsewhere now, and a stop on that project ends it.
TEST_F(EtsHostTest, AStopEndsOnlyTheProgramsOfItsOwnProject) {
    const QString record = OwnEtshost();
    ASSERT_FALSE(record.isEmpty());
    const QStringList create{QStringLiteral("request"), QStringLiteral("create"), QStringLiteral("1")};
    const QStringList stop{QStringLiteral("request"), QStringLiteral("stop")};
    // The record as the put-back leaves it when the next new file gets the
    // freed inode: that file's device and inode among those that stood at
    // the path (ext4 hands the inode out again at once, tmpfs never does).
    const auto stoodAt = [&](const QString& path, const QString& other) {
        struct stat st {};
        ASSERT_EQ(::stat(other.toLocal8Bit().constData(), &st), 0);
        QFile f(record);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QJsonObject doc = QJsonDocument::fromJson(f.readAll()).object();
        f.close();
        QJsonArray projects = doc.value(QStringLiteral("projects")).toArray();
        bool found = false;
        for (qsizetype i = 0; i < projects.size(); ++i) {
            QJsonObject e = projects[i].toObject();
            if (e.value(QStringLiteral("file")).toString() != QFileInfo(path).canonicalFilePath()) continue;
            QJsonArray before = e.value(QStringLiteral("before")).toArray();
            before.prepend(QJsonObject{{QStringLiteral("device"), QString::number(st.st_dev)},
                                       {QStringLiteral("inode"), QString::number(st.st_ino)}});
            e.insert(QStringLiteral("before"), before);
            projects[i] = e;
            found = true;
        }
        ASSERT_TRUE(found) << "no entry of " << path.toStdString();
        doc.insert(QStringLiteral("projects"), projects);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(doc).toJson());
    };
    const QString goesOn = QStringLiteral(", ein anderes Projekt; es läuft weiter.");
    const struct {
        const char* what;
        const char* other;  // the project whose program goes on
        std::function<void(const QString& other)> road;
        bool onChannelBefore;  // its program listens on the channel of the file that stood there
    } cases[] = {
        {"a new project made in the folder after a backup was put back got the freed inode", "q.etsdb",
         [&](const QString& other) {
             ASSERT_EQ(Etshost({QStringLiteral("new-demo")}, {}, {}, other).exit, 0);
             ASSERT_EQ(Etshost(create, {}, {}, other).exit, 0);
             stoodAt(project_, other);
         },
         true},
        {"the file that stood there moved away and asked for under its new name", "alt.etsdb",
         [&](const QString& other) {
             const QString backup = QFileInfo(project_).dir().filePath(QStringLiteral("sicherung.etsdb"));
             ASSERT_TRUE(QFile::copy(project_, backup));
             ASSERT_EQ(::rename(project_.toLocal8Bit().constData(), other.toLocal8Bit().constData()), 0);
             ASSERT_EQ(::rename(backup.toLocal8Bit().constData(), project_.toLocal8Bit().constData()), 0);
             ASSERT_EQ(Etshost(create).exit, 0);
             ASSERT_EQ(Etshost(create, {}, {}, other).exit, 0);  // served by the program started before
         },
         true},
        // The copy's claim finds the file at the project's path again; what
        // stood there before stays in the record, and the stop still ends
        // the program of the file that stood there (and no other).
        {"the file that stood there still served, a copy of the project opened since", "kopie.etsdb",
         [&](const QString& other) {
             const QString backup = QFileInfo(project_).dir().filePath(QStringLiteral("sicherung.etsdb"));
             ASSERT_TRUE(QFile::copy(project_, backup));
             ASSERT_EQ(::rename(backup.toLocal8Bit().constData(), project_.toLocal8Bit().constData()), 0);
             ASSERT_EQ(Etshost(create).exit, 0);
             ASSERT_TRUE(QFile::copy(project_, other));
             ASSERT_EQ(Etshost(create, {}, {}, other).exit, 0);
         },
         false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each road in a folder of its own, with a record of its own.
        const QDir folder(dir_.filePath(QStringLiteral("weg") + QString::number(++n)));
        ASSERT_TRUE(QDir().mkpath(folder.path()));
        QFile::remove(record);
        project_ = folder.filePath(QStringLiteral("demo.etsdb"));
        const QString other = folder.filePath(QString::fromLatin1(c.other));
        ASSERT_EQ(Etshost({QStringLiteral("new-demo")}).exit, 0);
        ASSERT_EQ(Etshost(create).exit, 0);
        c.road(other);
        if (HasFatalFailure()) return;
        const int programs = plugins_.Running();

        const HostRun mine = Etshost(stop);
        EXPECT_EQ(mine.exit, 0) << mine.err.toStdString();
        EXPECT_EQ(mine.out, QStringLiteral("result=0 finished=1\n")) << mine.err.toStdString();
        EXPECT_EQ(mine.err.contains(QStringLiteral("bedient jetzt ") + other + goesOn), c.onChannelBefore)
            << mine.err.toStdString();
        EXPECT_EQ(mine.err.contains(QStringLiteral("zuvor unter diesem Namen stand (Gerät")), true)
            << mine.err.toStdString();
        EXPECT_EQ(RunningOnceSettled(1), 1) << "of " << programs << " only the other project's program goes on";

        const HostRun theirs = Etshost(stop, {}, {}, other);
        EXPECT_EQ(theirs.out, QStringLiteral("result=0 finished=1\n")) << theirs.err.toStdString();
        EXPECT_TRUE(theirs.err.contains(QStringLiteral("Das Plug-in-Programm wurde beendet."))) << theirs.err.toStdString();
        EXPECT_EQ(RunningOnceSettled(0), 0);
    }
    started_ = false;
}

TEST_F(EtsHostTest, APlugInLeftRunningIsEndedByItsRecordedIdOnly) {
    MakeDemoWithTwoDevices();
    QProcess stranger;  // not a plug-in of this test, though its id gets recorded
    stranger.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(stranger.waitForStarted());

    for (const bool byScript : {false, true}) {
        SCOPED_TRACE(byScript ? "cleanup script" : "test teardown");
        const QString pidDir = dir_.filePath(byScript ? QStringLiteral("pids-script") : QStringLiteral("pids-test"));
        StartedPlugins plugins(dir_.filePath(QStringLiteral("case")).toStdString(), pidDir.toStdString());
        const HostRun r = Etshost({QStringLiteral("request"), QStringLiteral("delete"), QStringLiteral("1")}, {},
                                  {QStringLiteral("DOVRA_PLUGIN_PID_FILE=") + QString::fromStdString(plugins.PidFile())});
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        started_ = false;  // the plug-in is this case's to end
        ASSERT_EQ(plugins.Running(), 1) << "the started plug-in's id was recorded";
        {
            QFile f(QString::fromStdString(plugins.PidFile()));
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write(QByteArray::number(stranger.processId()) + "\n" + QByteArray::number(::getpid()) + "\n");
        }
        if (byScript) {
            QProcess script;
            script.start(QStringLiteral("sh"), {QStringLiteral(END_PLUGINS_SCRIPT), pidDir});
            ASSERT_TRUE(script.waitForFinished(30000));
            EXPECT_EQ(script.exitCode(), 0);
            EXPECT_TRUE(script.readAllStandardOutput().contains("ending plug-in"));
            EXPECT_FALSE(QFile::exists(QString::fromStdString(plugins.PidFile()))) << "the script removes the file";
        } else {
            EXPECT_EQ(plugins.EndAll(), 1);
        }
        EXPECT_EQ(plugins.Running(), 0);
        EXPECT_EQ(stranger.state(), QProcess::Running) << "a process not started with the pid file stays";
        // The project's channel is free: the next request starts a new plug-in.
        const HostRun again = Etshost({QStringLiteral("request"), QStringLiteral("delete"), QStringLiteral("1")});
        EXPECT_EQ(again.exit, 0) << again.err.toStdString();
        EXPECT_EQ(LogLines().count(QStringLiteral("start module=244_ID")), byScript ? 4 : 2);
        EXPECT_EQ(Etshost({QStringLiteral("request"), QStringLiteral("stop")}).exit, 0);
        started_ = false;
    }
    stranger.kill();
    stranger.waitForFinished(10000);
}

TEST_F(EtsHostTest, AKilledWriterLeavesAConsistentDatabase) {
    MakeDemoWithTwoDevices();
    QProcess writer;
    writer.start(QStringLiteral(DBWRITER_EXE), {project_, QStringLiteral("1")});
    ASSERT_TRUE(writer.waitForStarted());
    QByteArray out;
    while (out.count('\n') < 5 && writer.state() == QProcess::Running) {
        writer.waitForReadyRead(5000);
        out += writer.readAllStandardOutput();
    }
    ASSERT_GE(out.count('\n'), 5) << "the writer stored nothing";
    ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
    writer.waitForFinished(10000);

    etsdb::Database db;
    ASSERT_TRUE(db.Open(project_.toStdString()));
    std::string report;
    EXPECT_TRUE(etsdb::IntegrityCheck(db, &report)) << report;
    TEts2Cdi link("244_ID", project_.toStdString());
    unsigned char* data = nullptr;
    unsigned long size = 0;
    ASSERT_TRUE(link.BlobRead(&data, &size, 1));
    ASSERT_GT(size, 0u);
    const unsigned round = data[0];
    EXPECT_EQ(size, 256u * 1024u - (round % 7)) << "a whole round, not a part of one";
    for (unsigned long i = 0; i < size; ++i)
        if (data[i] != round) {
            ADD_FAILURE() << "byte " << i << " of another round";
            break;
        }
}

TEST_F(EtsHostTest, ARecordThatCannotBeReadIsSetAsideAndNamedAndACopyStillTakesAnIdOfItsOwn) {
    const QString record = OwnEtshost();
    ASSERT_FALSE(record.isEmpty());
    auto spoil = [&] {
        QFile f(record);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Kaffee");
    };
    const QString original = dir_.filePath(QStringLiteral("pm/o.etsdb")), copy = dir_.filePath(QStringLiteral("pn/o.etsdb"));
    const QString said = QStringLiteral("etshost: Projektliste ") + record +
                         QStringLiteral(" unlesbar (kein lesbarer Inhalt ab Byte 1); beiseitegelegt als ") + record +
                         QStringLiteral(".defekt-");
    spoil();
    HostRun r = Etshost({QStringLiteral("new-demo")}, {}, {}, original);
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(said)) << r.err.toStdString();
    auto idOf = [](const QString& file) {
        etsdb::Database db;
        EXPECT_TRUE(db.Open(file.toStdString(), etsdb::kDefaultBusyTimeoutMs, etsdb::Access::ReadOnly));
        return db.QueryInt("SELECT id FROM project").value_or(0);
    };
    const std::int64_t id = idOf(original);

    // The record breaks again; the copy, opened first, is told by what it holds.
    ASSERT_TRUE(QDir().mkpath(dir_.filePath(QStringLiteral("pn"))));
    ASSERT_TRUE(QFile::copy(original, copy));
    QFile::remove(record);
    spoil();
    r = Etshost({QStringLiteral("session")}, {}, {}, copy);
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(said)) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("etshost: Die Projekt-Id gehört zu ") + original)) << r.err.toStdString();
    EXPECT_EQ(QFileInfo(record).dir().entryList({QStringLiteral("etshost-projekte.json.defekt-*")}).size(), 2);
    r = Etshost({QStringLiteral("session")}, {}, {}, original);
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    EXPECT_EQ(idOf(original), id);
    EXPECT_NE(idOf(copy), id);

    // A record that cannot be written is said; the claim stands.
    QFile::remove(record + QStringLiteral(".lock"));
    ASSERT_TRUE(QDir().mkpath(record + QStringLiteral(".lock")));
    r = Etshost({QStringLiteral("session")}, {}, {}, original);
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("etshost: Projektliste ") + record +
                               QStringLiteral(" nicht beschreibbar: ihre Sperrdatei ") + record +
                               QStringLiteral(".lock ist nicht anlegbar (ein Ordner statt einer Datei)")))
        << r.err.toStdString();
}

// A named pipe where etshost expects a file of its record or of a host
// folder is refused with the reason at once: the copy whose old host folder
// holds one in its profile folder is not taken, the record is set aside,
// and a second etshost claiming meanwhile is not kept waiting on the lock.
TEST_F(EtsHostTest, ANamedPipeInAHostFolderOrAsTheRecordIsRefusedAndBlocksNoOtherHost) {
    const QString record = OwnEtshost();
    ASSERT_FALSE(record.isEmpty());
    HostRun r = Etshost({QStringLiteral("new-demo")});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    const QString copy = dir_.filePath(QStringLiteral("kopie.etsdb")), pipe = dir_.filePath(QStringLiteral("demo.host/Profile/Rohr.ini"));
    ASSERT_TRUE(QFile::copy(project_, copy));
    ASSERT_EQ(::mkfifo(pipe.toLocal8Bit().constData(), 0644), 0);

    // Started together: the copy's claim and another project's new-demo.
    auto start = [&](QProcess& p, const QString& project, const QString& command) {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("DOVRA_PRODUCT_DATA"), QStringLiteral(DOVRA_PRODUCT_DATA_FILE));
        e.insert(QStringLiteral("DOVRA_PLUGIN_PID_FILE"), QString::fromStdString(plugins_.PidFile()));
        p.setProcessEnvironment(e);
        p.start(etshost_, {QStringLiteral("--project"), project, command});
        EXPECT_TRUE(p.waitForStarted());
        p.closeWriteChannel();
    };
    // Ended by its process id when it hangs, so that the test ends.
    auto finish = [](QProcess& p) {
        const bool ended = p.waitForFinished(30000);
        if (!ended) {
            ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
            p.waitForFinished(10000);
        }
        return ended;
    };
    QProcess claim, other;
    start(claim, copy, QStringLiteral("session"));
    start(other, dir_.filePath(QStringLiteral("anderes.etsdb")), QStringLiteral("new-demo"));
    ASSERT_TRUE(finish(claim)) << "the claim hung on the pipe";
    ASSERT_TRUE(finish(other)) << "the other host waited";
    EXPECT_EQ(claim.exitCode(), 1);
    const QString said = QString::fromUtf8(claim.readAllStandardError());
    EXPECT_TRUE(said.contains(pipe + QStringLiteral(" nicht lesbar: keine gewöhnliche Datei, sondern eine benannte Pipe (FIFO)")))
        << said.toStdString();
    EXPECT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QStringLiteral("kopie.host"))));

    // The record a named pipe: set aside and named, the claim goes on.
    QFile::remove(record);
    ASSERT_EQ(::mkfifo(record.toLocal8Bit().constData(), 0644), 0);
    QProcess again;
    start(again, project_, QStringLiteral("session"));
    ASSERT_TRUE(finish(again)) << "the claim hung on the record";
    EXPECT_EQ(again.exitCode(), 0);
    const QString note = QString::fromUtf8(again.readAllStandardError());
    EXPECT_TRUE(note.contains(QStringLiteral("etshost: Projektliste ") + record +
                              QStringLiteral(" unlesbar (keine gewöhnliche Datei, sondern eine benannte Pipe (FIFO)); "
                                             "beiseitegelegt als ")))
        << note.toStdString();
    EXPECT_TRUE(QFileInfo(record).isFile());
}

// The project file copied alone, without its -wal and -shm files, holds what
// a writer stored once it has ended: one that ended through exit() with its
// connection open (as the plug-in ends when its display goes) folds its log in
// itself; after one killed, the next command of the host does.
TEST_F(EtsHostTest, TheProjectFileAloneHoldsWhatAnEndedWriterStored) {
    const struct {
        const char* name;
        bool kill;
    } cases[] = {{"ended through exit()", false}, {"killed, then the next command", true}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        project_ = dir_.filePath(QStringLiteral("schreiber%1.etsdb").arg(++n));
        MakeDemoWithTwoDevices();
        QProcess writer;
        QStringList args{project_, QStringLiteral("1")};
        if (!c.kill) args << QStringLiteral("3");
        writer.start(QStringLiteral(DBWRITER_EXE), args);
        ASSERT_TRUE(writer.waitForStarted());
        QByteArray out;
        while (out.count('\n') < 3 && writer.state() == QProcess::Running) {
            writer.waitForReadyRead(5000);
            out += writer.readAllStandardOutput();
        }
        ASSERT_GE(out.count('\n'), 3) << "the writer stored nothing";
        if (c.kill) {
            ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
            ASSERT_TRUE(writer.waitForFinished(10000));
            const HostRun r = Etshost({QStringLiteral("devices")});
            ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        } else {
            ASSERT_TRUE(writer.waitForFinished(10000));
            EXPECT_EQ(writer.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(writer.exitCode(), 0);
        }
        EXPECT_FALSE(QFile::exists(project_ + QStringLiteral("-wal")));
        EXPECT_FALSE(QFile::exists(project_ + QStringLiteral("-shm")));
        const QString copy = project_ + QStringLiteral(".kopie");
        ASSERT_TRUE(QFile::copy(project_, copy));
        TEts2Cdi link("244_ID", copy.toStdString());
        unsigned char* data = nullptr;
        unsigned long size = 0;
        ASSERT_TRUE(link.BlobRead(&data, &size, 1));
        ASSERT_GT(size, 0u) << "the copy holds the writer's data";
        const unsigned round = data[0];
        EXPECT_GE(round, 3u);
        EXPECT_EQ(size, 256u * 1024u - (round % 7)) << "a whole round";
    }
}

}  // namespace

// A link or unlink the plug-in answers as not made is taken back: the
// project's links (place and send flag) and the sub groups' object types are
// as before it, whichever link of the object it was.
TEST_F(EtsHostTest, ALinkChangeTakenBackLeavesTheProjectAsBefore) {
    ASSERT_EQ(Etshost({QStringLiteral("new-demo")}).exit, 0);
    const std::string project = project_.toStdString();
    ActivateProjectObject(project, 1, 0);
    etsdb::Database db;
    ASSERT_TRUE(db.Open(project));
    auto state = [&] {
        std::vector<std::string> out;
        etsdb::Statement links(db, "SELECT sub_group_id, device_object_id, position, sending FROM sub_to_object "
                                   "ORDER BY device_object_id, position");
        while (links.Step())
            out.push_back(std::to_string(links.Int(0)) + ">" + std::to_string(links.Int(1)) + " Platz " +
                          std::to_string(links.Int(2)) + " sendet " + std::to_string(links.Int(3)));
        etsdb::Statement types(db, "SELECT id, object_type FROM sub_group ORDER BY id");
        while (types.Step()) out.push_back(std::to_string(types.Int(0)) + " Typ " + std::to_string(types.Int(1)));
        return out;
    };
    std::string message;
    for (const std::int64_t sub : {2000001, 2000002, 2000003})
        ASSERT_EQ(host::LinkDeviceObject(db, 1, 0, sub, message), host::LinkChange::Done) << message;

    const struct {
        bool link;
        std::int64_t subGroup;
    } cases[] = {{false, 2000001}, {false, 2000002}, {false, 2000003}, {true, 2000004}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subGroup);
        const std::vector<std::string> before = state();
        host::LinkUndo undo;
        const host::LinkChange change = c.link ? host::LinkDeviceObject(db, 1, 0, c.subGroup, message, &undo)
                                               : host::UnlinkDeviceObject(db, 1, 0, c.subGroup, message, &undo);
        ASSERT_EQ(change, host::LinkChange::Done) << message;
        ASSERT_NE(state(), before);
        // One link sends, the object's first, also once the sending one went.
        EXPECT_EQ(db.QueryInt("SELECT count(*) FROM sub_to_object WHERE sending > 0").value_or(-1), 1);
        EXPECT_EQ(db.QueryInt("SELECT position FROM sub_to_object WHERE sending > 0").value_or(-1), 1);
        ASSERT_TRUE(host::UndoLinkChange(db, undo, message)) << message;
        EXPECT_EQ(state(), before);
        // Taken back twice: what is so already stays.
        ASSERT_TRUE(host::UndoLinkChange(db, undo, message)) << message;
        EXPECT_EQ(state(), before);
    }
    // An unlink whose object the plug-in's load then switched off: the link
    // is not made again on an inactive object, and the message says so.
    host::LinkUndo undo;
    ASSERT_EQ(host::UnlinkDeviceObject(db, 1, 0, 2000001, message, &undo), host::LinkChange::Done) << message;
    {
        etsdb::Statement off(db, "UPDATE device_object SET active = 0 WHERE id = ?1");
        off.Bind(1, undo.deviceObjectId);
        ASSERT_TRUE(off.Run()) << db.LastError();
    }
    const std::vector<std::string> switchedOff = state();
    ASSERT_TRUE(host::UndoLinkChange(db, undo, message)) << message;
    EXPECT_EQ(state(), switchedOff);
    EXPECT_NE(message.find("nicht wiederhergestellt"), std::string::npos) << message;
}
