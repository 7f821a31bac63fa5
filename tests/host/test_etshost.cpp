// etshost end to end: demo projects, device list, plug-in data, version
// words, and all twelve requests through the channel to the stand-in plug-in.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>

#include "host/HostProject.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/ets2cdi/EtsDatabase.h"
#include "platform/win/Profile.h"

#include <QDir>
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
    }

    HostRun Etshost(const QStringList& args, const QByteArray& input = {}, const QStringList& env = {},
                const QString& project = {}) {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("DOVRA_PLUGIN_EXE"), QStringLiteral(STANDIN_EXE));
        e.insert(QStringLiteral("DOVRA_STANDIN_LOG"), log_);
        e.insert(QStringLiteral("DOVRA_STANDIN_IDLE_MS"), QStringLiteral("60000"));
        e.insert(QStringLiteral("DOVRA_PRODUCT_DATA"), QStringLiteral(DOVRA_PRODUCT_DATA_FILE));
        for (const auto& kv : env) e.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
        p.setProcessEnvironment(e);
        p.start(QStringLiteral(ETSHOST_EXE),
                QStringList{QStringLiteral("--project"), project.isEmpty() ? project_ : project} + args);
        EXPECT_TRUE(p.waitForStarted());
        if (!input.isEmpty()) p.write(input);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(60000));
        if (args.value(0) == QLatin1String("request") || args.value(0) == QLatin1String("session")) started_ = true;
        return HostRun{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                   QString::fromUtf8(p.readAllStandardError())};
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
                 QStringLiteral("6")}, {}, {}, other);
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    r = Etshost({QStringLiteral("devices")}, {}, {}, other);
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("1 01.01.001 84 Qelto Tastsensor 4fach mit RTR + Display + Uhr")));
    TEts2Cdi link("244_ID", other.toStdString());
    DAL_PARAMETER p{};
    ASSERT_EQ(link.DalGetParameterData(DAL_FIRST, -1, -1, 61, &p), DAL_OK);
    DAL_DEVICE_PARAM dp{};
    for (int m = DAL_FIRST; link.DalGetDeviceParamData(m, -1, 1, &dp) == DAL_OK; m = DAL_NEXT)
        if (dp.ParameterId == p.ParameterId) {
            EXPECT_EQ(dp.Value, 6);
        }

    for (const QStringList& bad : {QStringList{QStringLiteral("new-demo"), QStringLiteral("--type"), QStringLiteral("99")},
                                   QStringList{QStringLiteral("new-demo"), QStringLiteral("--keys"), QStringLiteral("0")}}) {
        r = Etshost(bad, {}, {}, dir_.filePath(QStringLiteral("bad.etsdb")));
        EXPECT_NE(r.exit, 0);
        EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("bad.etsdb"))));
    }

    // The plug-in data byte for byte, NUL and high bytes included.
    EXPECT_TRUE(Blob(1).isEmpty());
    TEts2Cdi demo("244_ID", project_.toStdString());
    const unsigned char bytes[] = {0, 1, 0xFF, '\r', '\n', 0, 0x80};
    ASSERT_TRUE(demo.BlobWrite(bytes, sizeof bytes, 1));
    EXPECT_EQ(Blob(1), QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes));
    r = Etshost({QStringLiteral("blob"), QStringLiteral("77")});
    EXPECT_EQ(r.exit, 1);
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

TEST_F(EtsHostTest, AllTwelveRequestsReachThePlugInAndAnswer) {
    MakeDemoWithTwoDevices();
    TEts2Cdi link("244_ID", project_.toStdString());
    DAL_DEVICE_OBJECT object{};
    ASSERT_EQ(link.DalGetDeviceObjectData(DAL_FIRST, -1, 1, &object), DAL_OK);

    // One request first: the plug-in is started and stays resident.
    HostRun r = Etshost({QStringLiteral("request"), QStringLiteral("create"), QStringLiteral("1")});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("result=1 finished=1\n"));
    EXPECT_EQ(Blob(1), QByteArray("created:1\0end", 13));

    const QByteArray session = QStringLiteral(
        "create 1 -2\n"
        "edit 1\n"
        "edit-object %1\n"
        "link 1 0 5\n"
        "unlink 1 0 5\n"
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
        QStringLiteral("link id=1 object=0 sub=5"),
        QStringLiteral("unlink id=1 object=0 sub=5"),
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
    EXPECT_EQ(image.size(), 5u);

    // The next download's old address is the programmed one.
    r = Etshost({QStringLiteral("request"), QStringLiteral("download"), QStringLiteral("1"), QStringLiteral("4")});
    EXPECT_EQ(r.exit, 0);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("download mode=4 old=4361 new=4353 id=1 window=0")));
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

}  // namespace
