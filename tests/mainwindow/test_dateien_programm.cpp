// Device data in the whole program, driven through etshost: the host's copy
// and import requests, the export and import commands, and the save copy
// after a crash.
#include "tests/mainwindow/ProgrammFixture.h"

#include "platform/ets2cdi/EtsDatabase.h"

#include <QElapsedTimer>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>
#include <memory>

namespace {

// The fields of a record line, the ids of the project (Param3, Param5,
// Param10, the link Param14 and Param15, and the system's DeviceId in
// Param4) left out.
std::string WithoutIds(const std::string& line)
{
    std::vector<std::string> f;
    std::string cur;
    for (char ch : line) {
        if (ch == ',') {
            f.push_back(cur);
            cur.clear();
        } else if (ch != '\r') {
            cur += ch;
        }
    }
    f.push_back(cur);
    for (std::size_t i : {8u, 10u, 15u, 19u, 20u})
        if (i < f.size())
            f[i] = "*";
    if (f.size() > 9 && f[2] == "111")
        f[9] = "*";
    std::string out;
    for (const auto& x : f)
        out += x + ",";
    return out;
}

class DataFileProgramTest : public ProgramTest {
protected:
    std::string HostFolder() { return dir.File("demo.host"); }
    std::string Log() { return ReadFile(dir.File("ui.log")); }
    std::string BlobOf(int id) { return Host({"blob", QString::number(id)}).second; }
    // Stores the demo device's default data (the first edit) and answers its blob.
    std::string FirstEdit(const std::string& also = "")
    {
        const auto [code, out] = Host({"session"}, "edit 1\n" + also + "stop\n", "action ABeenden\n");
        EXPECT_EQ(code, 0) << out;
        return BlobOf(1);
    }
    // One request, its boxes answered by the script (none: refused); the
    // plug-in it started is stopped again, so the next session starts one
    // with its own script.
    std::string Request(const std::string& line)
    {
        const auto [code, out] = Host({"session"}, line + "\nstop\n", "# keine Antworten\n");
        EXPECT_EQ(code, 0) << out;
        return out;
    }
    std::string AddLike(int id)
    {
        const auto [code, out] = Host({"add-device", "--like", QString::number(id)});
        EXPECT_EQ(code, 0);
        return out;
    }
};

}  // namespace

TEST_F(DataFileProgramTest, CopyOfADeviceCarriesItsOwnIdsAndNoLinksAndAnAbortKeepsTheTarget)
{
    FirstEdit();
    // Key 1's switching object is linked to 1/0/1 (sub group 2000001).
    ASSERT_EQ(Request("link 1 0 2000001"), "result=1 finished=1\nresult=0 finished=1\n");
    const std::string source = BlobOf(1);
    ASSERT_NE(source.find("<DB>"), std::string::npos);
    ASSERT_EQ(AddLike(1), "2\n");
    std::remove(dir.File("ui.log").c_str());
    EXPECT_EQ(Request("copy 2 1"), "result=1 finished=1\nresult=0 finished=1\n") << Log();
    EXPECT_EQ(BlobOf(1), source) << "the source is untouched";
    const std::string copy = BlobOf(2);
    EXPECT_NE(copy.find("DeviceId=2\r\n"), std::string::npos);
    const auto a = DbLines(source), b = DbLines(copy);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(WithoutIds(a[i]), WithoutIds(b[i])) << i;
    EXPECT_NE(a, b) << "the ids are the copy's own";
    auto field = [](const std::string& line, int n) {
        std::size_t p = 0;
        for (int i = 0; i < n; ++i)
            p = line.find(',', p) + 1;
        return line.substr(p, line.find(',', p) - p);
    };
    const auto key = [&](const std::string& blob) {
        const auto p = blob.rfind('\n', blob.find("\"Taste 1 [Schalten]\",806,")) + 1;
        return blob.substr(p, blob.find('\r', p) - p);
    };
    EXPECT_EQ(field(key(source), 19), "2000001") << "the source keeps its link";
    EXPECT_EQ(field(key(copy), 19), "0") << "the copy has none";

    EXPECT_EQ(Log().find("MessageBox|"), std::string::npos) << Log();
    // The "DeviceId" parameter holds the copy's id: a copy of it finds itself.
    EXPECT_EQ(Host({"session"}, "edit 2\nstop\n", "action ABeenden\n").second.rfind("result=1 finished=0\nreturn=1", 0),
              0u)
        << Log();

    // A second copy onto the device: the data it had go to its save copy
    // first, so the restore command can bring them back.
    const std::string had = BlobOf(2);
    EXPECT_EQ(Request("copy 2 1"), "result=1 finished=1\nresult=0 finished=1\n") << Log();
    std::string kept, keptFile;
    for (const QFileInfo& d :
         QDir(QString::fromStdString(dir.File("app/Dovra/AutoSave"))).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (QFile::exists(d.filePath() + "/2.bus")) {
            keptFile = d.filePath().toStdString() + "/2.bus";
            kept = ReadFile(keptFile);
        }
    EXPECT_TRUE(kept == had) << "the save copy holds the data the copy replaced";

    // Data that cannot be kept (a folder where the save copy goes) are not
    // replaced, and the box names the file.
    ASSERT_FALSE(keptFile.empty());
    const std::string stored = BlobOf(2);
    std::remove(keptFile.c_str());
    ASSERT_TRUE(std::filesystem::create_directory(keptFile));
    std::remove(dir.File("ui.log").c_str());
    EXPECT_EQ(Request("copy 2 1"), "result=0 finished=1\nresult=0 finished=1\n") << Log();
    EXPECT_NE(Log().find("MessageBox|Hinweis|Fehler beim Schreiben der Datei.\\n" + keptFile + "|Warning"),
              std::string::npos)
        << Log();
    EXPECT_EQ(BlobOf(2), stored);
    std::filesystem::remove(keptFile);

    // The user cancels the meter: the answer is 0, the target keeps its data.
    const std::string before = BlobOf(2);
    setenv("DOVRA_ETSHOST_METER_ABORT_AT", "5", 1);
    const std::string aborted = Request("copy 2 1");
    unsetenv("DOVRA_ETSHOST_METER_ABORT_AT");
    EXPECT_EQ(aborted, "result=0 finished=1\nresult=0 finished=1\n");
    EXPECT_NE(Log().find("MessageBox|Ets-Gerät kopieren|Beim kopieren des Gerätes sind Fehler aufgetreten."),
              std::string::npos)
        << Log();
    EXPECT_EQ(BlobOf(2), before);
}

TEST_F(DataFileProgramTest, ExportThenImportIntoADeviceLikeIt)
{
    const std::string source = FirstEdit();
    const std::string exported = Request("export 1");
    ASSERT_EQ(exported.rfind("result=1 finished=1\nfile=", 0), 0u) << exported;
    const std::string bup = HostFolder() + "/1.bup";
    ASSERT_TRUE(QFile::exists(QString::fromStdString(bup))) << "the host keeps the exported file";
    const std::string good = ReadFile(bup);
    ASSERT_EQ(AddLike(1), "2\n");
    std::remove(dir.File("ui.log").c_str());
    EXPECT_EQ(Request("import 2"), "result=1 finished=1\nresult=0 finished=1\n") << Log();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(bup))) << "taken, the file goes";
    const std::string imported = BlobOf(2);
    EXPECT_NE(imported.find("DeviceId=2\r\n"), std::string::npos);
    const auto a = DbLines(source), b = DbLines(imported);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(WithoutIds(a[i]), WithoutIds(b[i])) << i;
    EXPECT_EQ(BlobOf(1), source);

    // A broken file: the answer is 0, the file stays, nothing changes.
    ASSERT_EQ(AddLike(1), "3\n");
    const std::string broken = "<Version>\r\nDeviceId=1\r\n</Version>\r\n<DB>\r\n1,Sys";
    std::ofstream(bup, std::ios::binary) << broken;
    std::remove(dir.File("ui.log").c_str());
    EXPECT_EQ(Request("import 3"), "result=0 finished=1\nresult=0 finished=1\n");
    EXPECT_EQ(ReadFile(bup), broken);
    EXPECT_EQ(BlobOf(3), "");
    EXPECT_NE(Log().find("Die Datei enthält keine vollständigen Gerätedaten.\\n" + bup), std::string::npos) << Log();
    EXPECT_NE(Log().find("MessageBox|Ets-Projekt-Import|Beim Import des Gerätes sind Fehler aufgetreten."),
              std::string::npos)
        << Log();

    // No file in the host folder: the file the user chooses in its place is
    // the user's own, taken and kept.
    std::remove(bup.c_str());
    ASSERT_EQ(AddLike(1), "4\n");
    const std::string chosen = dir.File("Sicherung/Geraet.bu116");
    std::filesystem::create_directories(dir.File("Sicherung"));
    std::ofstream(chosen, std::ios::binary) << good;
    std::remove(dir.File("ui.log").c_str());
    const auto [code, out] = Host({"session"}, "import 4\nstop\n", "answer OK\nanswer " + chosen + "\n");
    EXPECT_EQ(out, "result=1 finished=1\nresult=0 finished=1\n") << Log();
    EXPECT_NE(Log().find("OpenFile|Ets-Projekt-Import|"), std::string::npos) << Log();
    EXPECT_NE(BlobOf(4).find("DeviceId=4\r\n"), std::string::npos);
    EXPECT_EQ(ReadFile(chosen), good) << "the chosen file stays";
}

TEST_F(DataFileProgramTest, ExportCommandWritesADataFileThatImportTakesBack)
{
    FirstEdit();
    const std::string file = dir.File("Vorlagen/neu/Geraet.bu116");
    const std::string edit = "action Knoten Anzeige\naction Zelle Anzeigetext Zeile 1=";
    std::string script = "action AExport\nanswer " + file + "\nanswer OK\n" + edit + "Zwischenstand\n" +
                         // A cancelled choice changes nothing.
                         "action AImport\nanswer Yes\nanswer " + file + "\nanswer Cancel\n" +
                         "action ABeenden\n";
    Edit(script);
    EXPECT_NE(ReadFile(file).find("<DB>"), std::string::npos) << "the folder was made, the file written";
    EXPECT_NE(Log().find("SaveFile|Export|"), std::string::npos) << Log();
    EXPECT_NE(Log().find("(*.bu116)\\|*.bu116\\|Alle Dateien (*.*)\\|*.*|"), std::string::npos) << Log();
    EXPECT_NE(Log().find("MessageBox|Export|Export beendet|"), std::string::npos) << Log();
    EXPECT_NE(Log().find("ShowModal|Vorlage importieren|TFDlgImport|||Cancel"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("Import beendet"), std::string::npos) << Log();
    EXPECT_NE(Blob().find("Zwischenstand"), std::string::npos) << "the cancelled import changed nothing";

    Edit("action AImport\nanswer Yes\nanswer " + file + "\nanswer OK Import ohne ETS-Gruppenadressen\n"
         "answer OK\naction ABeenden\n");
    EXPECT_NE(Log().find("OpenFile|Import|"), std::string::npos) << Log();
    EXPECT_NE(Log().find("(*.bd116)\\|*.bd116\\|"), std::string::npos) << Log();
    EXPECT_NE(Log().find("MessageBox|Import|Import beendet|"), std::string::npos) << Log();
    EXPECT_EQ(Blob().find("Zwischenstand"), std::string::npos) << "the file's data are back";
}

// Data the device refuses change nothing, and the box that says why is the
// only one: no closing box claims the device could not be restored. The
// version box names the type the data are for and the device's type.
TEST_F(DataFileProgramTest, ARefusedImportSaysWhyOnce)
{
    const std::string good = FirstEdit();
    ASSERT_EQ(Host({"add-device", "--type", "116", "--keys", "10"}).second, "2\n");
    ASSERT_EQ(Request("export 2").rfind("result=1 finished=1\nfile=", 0), 0u);
    const std::string tenKeys = ReadFile(HostFolder() + "/2.bup");
    std::string otherType = good;
    const auto at = otherType.find("Typ:MARVO/Dovra_116");
    ASSERT_NE(at, std::string::npos);
    otherType.replace(at, 19, "Typ:MARVO/Dovra_84");
    const struct {
        const char* name;
        std::string bytes;
        std::string box;
    } cases[] = {
        {"another device type", otherType,
         "MessageBox|Versions-Überprüfung|Unbekannter Versionstyp.\\nDie Daten sind für den Gerätetyp "
         "„MARVO/Dovra_84“, dieses Gerät ist vom Typ „MARVO/Dovra_116“.\\nErwartete Version:\\n"},
        {"more keys than the device has", tenKeys,
         "MessageBox|Import|Die Gerätedaten können nicht importiert werden:\\nDie Daten passen nicht zu diesem "
         "Gerät:\\nDie Daten enthalten 10 Tasten, das Gerät hat 4.\\n\\nDas Gerät und das Projekt bleiben "
         "unverändert.|Warning|OK|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.File("Abgelehnt.bu116");
        std::ofstream(file, std::ios::binary) << c.bytes;
        Edit("action AImport\nanswer Yes\nanswer " + file + "\nanswer OK Import ohne ETS-Gruppenadressen\n"
             "action ABeenden\n");
        const std::string log = Log();
        EXPECT_NE(log.find(c.box), std::string::npos) << log;
        EXPECT_EQ(log.find("wiederhergestellt"), std::string::npos) << log;
        EXPECT_EQ(log.find("Import beendet"), std::string::npos) << log;
        EXPECT_EQ(DbLines(Blob()), DbLines(good));
    }
}

// An import that takes nothing leaves the device unmodified: after
// "Beenden" the stored data are byte for byte those before, their time of
// writing too, whatever refused or cancelled it.
TEST_F(DataFileProgramTest, AnImportThatTakesNothingLeavesTheStoredDataByteForByte)
{
    FirstEdit();
    // Key 1's switching object linked to 1/0/1 (sub group 2000001, address 2049).
    ASSERT_EQ(Request("link 1 0 2000001"), "result=1 finished=1\nresult=0 finished=1\n");
    ASSERT_EQ(Host({"add-device", "--type", "116", "--keys", "10"}).second, "2\n");
    ASSERT_EQ(Request("export 2").rfind("result=1 finished=1\nfile=", 0), 0u);
    const std::string tenKeys = ReadFile(HostFolder() + "/2.bup");
    // A time of writing long past: a store that renews it cannot hide in
    // the second the data were stored in.
    std::string good = BlobOf(1);
    const std::string key = "\r\nCreate=";
    const auto at = good.find(key);
    ASSERT_NE(at, std::string::npos);
    const auto value = at + key.size();
    good.replace(value, good.find("\r\n", value) - value, "01.01.2000 00:00:00");
    {
        etsdb::Database db;
        ASSERT_TRUE(db.Open(project));
        etsdb::Statement st(db, "UPDATE device SET blob = ?1 WHERE id = 1");
        st.BindBlob(1, good.data(), good.size());
        ASSERT_TRUE(st.Run()) << db.LastError();
    }
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string data = good;
        const auto p = data.find(from);
        EXPECT_NE(p, std::string::npos) << from;
        return p == std::string::npos ? data : data.replace(p, from.size(), to);
    };
    const std::string file = dir.File("Nichts.bu116");
    // The question answered, the file chosen.
    const std::string import = "action AImport\nanswer Yes\nanswer " + file + "\n";
    const std::string without = import + "answer OK Import ohne ETS-Gruppenadressen\n";
    const std::string with = import + "answer OK Import mit ETS-Gruppenadressen\n";
    const struct {
        const char* name;
        std::string bytes;  // of the file
        std::string script;  // before "Beenden"
    } cases[] = {
        {"an edit without import", good, ""},
        {"another device type", replaced("Typ:MARVO/Dovra_116", "Typ:MARVO/Dovra_84"), without},
        {"another version", replaced("SX Version:0.05", "SX Version:0.09"), without},
        {"more keys than the device has", tenKeys, without},
        {"an address the conversion cannot take", replaced(",2000001,2049,", ",2000001,67585,"), with + "answer OK\n"},
        {"a cut file, refused before anything is asked", good.substr(0, good.find("</DB>")), import + "answer OK\n"},
        {"the question answered No", good, "action AImport\nanswer No\n"},
        {"the file choice cancelled", good, "action AImport\nanswer Yes\nanswer Cancel\n"},
        {"the import choice cancelled", good, import + "answer Cancel\n"},
        {"the group-address check cancelled", replaced(",2000001,2049,", ",2000001,10241,"),
         with + "answer Cancel\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        Edit(c.script + "action ABeenden\n");
        const std::string log = Log();
        EXPECT_EQ(log.find("Import beendet"), std::string::npos) << log;
        EXPECT_EQ(log.find("Script|"), std::string::npos) << log;
        EXPECT_EQ(log.find("mismatch:"), std::string::npos) << log;
        EXPECT_TRUE(BlobOf(1) == good) << BlobOf(1).substr(0, 400);
    }
}

TEST_F(DataFileProgramTest, AfterACrashTheSaveCopyIsOfferedAndVerwerfenForgetsIt)
{
    FirstEdit();
    const std::string hold = dir.File("halten");
    auto crash = [&](const std::string& value) {
        // An edit with an automatic save; the program is killed while the
        // session is open.
        const std::string before = Blob();
        std::remove(hold.c_str());
        std::ofstream(dir.File("script.txt"), std::ios::binary)
            << "action Knoten Anzeige\naction Zelle Anzeigetext Zeile 1=" << value
            << "\naction AAutoSave\naction Warten " << hold << "\naction ABeenden\n";
        QProcess host;
        QProcessEnvironment env = HostTestEnvironment(dir, plugins);
        env.insert("DOVRA_UI_SCRIPT", QString::fromStdString(dir.File("script.txt")));
        host.setProcessEnvironment(env);
        host.start(DOVRA_ETSHOST, {"--project", QString::fromStdString(project), "--plugin", exe, "request", "edit",
                                   "1"});
        ASSERT_TRUE(host.waitForStarted());
        // The save copy holds the edit once it was written.
        QElapsedTimer t;
        t.start();
        const QString saves = QString::fromStdString(dir.File("app/Dovra/AutoSave"));
        auto saved = [&] {
            for (const QFileInfo& d : QDir(saves).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
                if (ReadFile(d.filePath().toStdString() + "/1.bus").find(value) != std::string::npos)
                    return true;
            return false;
        };
        while (!saved() && t.elapsed() < 60000)
            QThread::msleep(50);
        ASSERT_TRUE(saved()) << Log();
        const long pid = PluginPid();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
        EXPECT_TRUE(host.waitForFinished(60000));
        EXPECT_EQ(Blob(), before) << "nothing was stored";
    };
    const std::string question = "MessageBox|Bestätigen|Das Programm wurde nicht ordentlich geschlossen.";

    crash("Gerettet");
    // The next edit offers the save copy; the restore brings the edit back
    // and "Beenden" stores it.
    Edit("answer Yes\nanswer Yes\nanswer OK\naction ABeenden\n");
    EXPECT_NE(Log().find(question), std::string::npos) << Log();
    EXPECT_NE(Log().find("MessageBox|Bestätigen|Letzte Datensicherung: "), std::string::npos) << Log();
    EXPECT_NE(Log().find("MessageBox|Import|Import beendet|"), std::string::npos) << Log();
    EXPECT_NE(Blob().find("Gerettet"), std::string::npos);

    crash("Verworfen");
    std::remove(dir.File("ui.log").c_str());
    const auto [code, out] = Host({"session"}, "edit 1\nstop\n", "answer No\naction AVerwerfen\n");
    EXPECT_EQ(out.rfind("result=1 finished=0\nreturn=0", 0), 0u) << out;
    EXPECT_NE(Log().find(question), std::string::npos) << Log();
    Edit("action ABeenden\n");
    EXPECT_EQ(Log().find(question), std::string::npos) << "after Verwerfen nothing is offered: " << Log();
    EXPECT_EQ(Blob().find("Verworfen"), std::string::npos);
    EXPECT_NE(Blob().find("Gerettet"), std::string::npos);
}

TEST_F(DataFileProgramTest, AnImportThatFailsKeepsItsFileAndChangesNothing)
{
    FirstEdit();
    ASSERT_EQ(Request("export 1").rfind("result=1 finished=1\nfile=", 0), 0u);
    const std::string bup = HostFolder() + "/1.bup";
    const std::string good = ReadFile(bup);
    ASSERT_NE(good.find("<DB>"), std::string::npos);
    ASSERT_EQ(AddLike(1), "2\n");
    // The data of a device of the same type with ten keys, where the target
    // has four: the version line fits, the records do not.
    ASSERT_EQ(Host({"add-device", "--type", "116", "--keys", "10"}).second, "3\n");
    ASSERT_EQ(Request("export 3").rfind("result=1 finished=1\nfile=", 0), 0u);
    const std::string tenKeys = ReadFile(HostFolder() + "/3.bup");
    ASSERT_NE(tenKeys.find("Taste 10"), std::string::npos);
    auto replaced = [&](const std::string& what, const std::string& by) {
        std::string s = good;
        const auto p = s.find(what);
        EXPECT_NE(p, std::string::npos) << what;
        return p == std::string::npos ? s : s.replace(p, what.size(), by);
    };
    enum Kind { Bytes, Folder, Missing, Big, Locked, IdRefused };
    struct Case {
        const char* name;
        Kind kind;
        std::string bytes;
        std::string message;  // a box that names why
    };
    const Case cases[] = {
        {"empty", Bytes, "", "Die Datei ist leer.\\n" + bup},
        {"cut", Bytes, good.substr(0, good.find("</DB>")), "Die Datei enthält keine vollständigen Gerätedaten."},
        {"not a data stream", Bytes, "\x89PNG\r\n\x1a\n", "Die Datei enthält keine vollständigen Gerätedaten."},
        {"a folder", Folder, "", "An Stelle der Datei steht ein Ordner.\\n" + bup},
        {"larger than 64 MiB", Big, "", "Die Datei ist größer als 64 MiB und wird nicht gelesen."},
        {"missing, the choice cancelled", Missing, "", "Import-Datei nicht gefunden.\\nDeviceId = 1"},
        {"another device type", Bytes, replaced("Typ:MARVO/Dovra_116", "Typ:MARVO/Dovra_84"), ""},
        {"another data version", Bytes, replaced("SX Version:0.05", "SX Version:9.99"), ""},
        {"more keys than the device has", Bytes, tenKeys,
         "Die Daten passen nicht zu diesem Gerät:\\nDie Daten enthalten 10 Tasten, das Gerät hat 4."},
        {"the data cannot be stored", Locked, good, ""},
        {"the new DeviceId cannot be written", IdRefused, good,
         "MessageBox|SetDeviceParameter|Fehler: Parameter konnte nicht in die ETS-Datenbank geschrieben werden."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(bup);
        if (c.kind == Bytes || c.kind == Locked || c.kind == IdRefused)
            std::ofstream(bup, std::ios::binary) << c.bytes;
        if (c.kind == Folder)
            std::filesystem::create_directory(bup);
        if (c.kind == Big) {
            std::ofstream big(bup, std::ios::binary);
            big.seekp(64LL * 1024 * 1024);
            big.put('x');
        }
        std::remove(dir.File("ui.log").c_str());
        std::unique_ptr<etsdb::Database> other;
        if (c.kind == Locked) {
            // Another writer holds the project longer than the plug-in waits.
            other = std::make_unique<etsdb::Database>();
            ASSERT_TRUE(other->Open(project));
            ASSERT_TRUE(other->Exec("BEGIN IMMEDIATE"));
        }
        if (c.kind == IdRefused) {
            // The project takes the data but refuses the new id.
            other = std::make_unique<etsdb::Database>();
            ASSERT_TRUE(other->Open(project));
            ASSERT_TRUE(other->Exec("CREATE TRIGGER no_id BEFORE UPDATE ON device_param WHEN NEW.device_id = 2 AND "
                                    "NEW.parameter_id = (SELECT id FROM parameter WHERE name = 'DeviceId') "
                                    "BEGIN SELECT RAISE(ABORT, 'no'); END"));
        }
        const std::string out = Request("import 2");
        if (other) {
            EXPECT_TRUE(other->Exec(c.kind == IdRefused ? "DROP TRIGGER no_id" : "ROLLBACK"));
        }
        EXPECT_EQ(out, "result=0 finished=1\nresult=0 finished=1\n") << Log();
        EXPECT_EQ(BlobOf(2), "") << "the device has no data";
        if (c.kind == Bytes || c.kind == Locked || c.kind == IdRefused) {
            EXPECT_EQ(ReadFile(bup), c.bytes) << "the file stays";
        }
        if (c.kind == Folder) {
            EXPECT_TRUE(std::filesystem::is_directory(bup));
        }
        if (c.kind == Big) {
            EXPECT_EQ(std::filesystem::file_size(bup), 64ull * 1024 * 1024 + 1);
        }
        if (!c.message.empty()) {
            EXPECT_NE(Log().find(c.message), std::string::npos) << Log();
        }
        // A new id the project refuses is reported as the failed take-over
        // of a device; every other failure names the device not restored.
        const std::string closing =
            c.kind == IdRefused ? "MessageBox|Ets-Gerät kopieren|Beim kopieren des Gerätes sind Fehler aufgetreten.\\n"
                                  "Das Gerät konnte nicht erstellt werden.|Error"
                                : "MessageBox|Ets-Projekt-Import|Beim Import des Gerätes sind Fehler aufgetreten.\\n"
                                  "Folgendes Gerät konnte nicht wiederhergestellt werden.\\n01.01.002|Error";
        EXPECT_NE(Log().find(closing), std::string::npos) << Log();
    }
    // The file that was there all along is taken once it is whole again.
    std::filesystem::remove_all(bup);
    std::ofstream(bup, std::ios::binary) << good;
    EXPECT_EQ(Request("import 2"), "result=1 finished=1\nresult=0 finished=1\n") << Log();
    EXPECT_FALSE(std::filesystem::exists(bup));
}

// A stored stream of 350,000 faulty records (communication objects the
// project does not know): the load meets the same faults over and over, and
// shows one box per kind of fault.
TEST_F(DataFileProgramTest, ManyFaultyRecordsGiveOneBoxPerKindOfFault)
{
    std::string blob = FirstEdit();
    const std::size_t end = blob.find("</DB>");
    ASSERT_NE(end, std::string::npos);
    std::string faulty;
    faulty.reserve(350000 * 150);
    for (int i = 0; i < 350000; ++i) {
        const std::string handle = std::to_string(100000 + i), id = std::to_string(900000 + i);
        faulty += handle + ",\"Fremd " + std::to_string(i) + " [Empfangen]\",806,1,0,0,-443,0," + id + ",57," + id +
                  ",0,2,10,0,2,0,0,0,0,0,3300,2,0,0,true,true,true,true,false,false,false,false,false,false,,,,,,"
                  "Ende\r\n";
    }
    blob.insert(end, faulty);
    std::string().swap(faulty);
    {
        etsdb::Database db;
        ASSERT_TRUE(db.Open(project));
        etsdb::Statement st(db, "UPDATE device SET blob = ?1 WHERE id = 1");
        st.BindBlob(1, blob.data(), blob.size());
        ASSERT_TRUE(st.Run()) << db.LastError();
    }
    std::remove(dir.File("ui.log").c_str());
    const auto [code, out] = Host({"session"}, "edit 1\nstop\n", "action ABeenden\n");
    EXPECT_EQ(code, 0) << out;
    // Kind: caption and first line of a box.
    std::map<std::string, int> kinds;
    std::istringstream log(Log());
    int boxes = 0;
    for (std::string line; std::getline(log, line);) {
        if (line.rfind("MessageBox|", 0) != 0)
            continue;
        ++boxes;
        const std::size_t caption = line.find('|', 11);
        const std::size_t first = line.find("\\n", caption);
        ++kinds[line.substr(11, std::min(first, line.find('|', caption + 1)) - 11)];
    }
    EXPECT_GT(boxes, 0) << Log().substr(0, 4000);
    EXPECT_LT(boxes, 12) << Log().substr(0, 4000);
    for (const auto& [kind, count] : kinds)
        EXPECT_EQ(count, 1) << kind;
    EXPECT_NE(Log().find("350000 Meldungen dieser Art, die ersten 10:"), std::string::npos) << Log().substr(0, 4000);
}

TEST_F(DataFileProgramTest, TheTemporaryFilesOfAKilledRunAreRemovedAtTheNextStartAndThoseOfARunningWriterStay)
{
    FirstEdit();
    ASSERT_EQ(Request("export 1").rfind("result=1 finished=1\nfile=", 0), 0u);
    // A process that has ended, and one that runs (this test).
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string gone = std::to_string(child), alive = std::to_string(::getpid());
    std::string saveDir;
    for (const auto& e : std::filesystem::directory_iterator(dir.File("app/Dovra/AutoSave")))
        saveDir = e.path().string();
    ASSERT_FALSE(saveDir.empty());
    const std::string marvo = dir.File("Software/VANTOR-Elektronik GmbH/marvo");
    const std::time_t hourAgo = std::time(nullptr) - 3601;
    const struct {
        std::string file;
        bool removed;
        bool old = false;  // last written more than an hour ago
    } files[] = {
        // The program's own, their writers gone.
        {dir.File("app/dovra.ini.tmp" + gone + "-aB3dE9"), true},
        {dir.File("app/dovra.ini.tmpAbC123"), true, true},
        {saveDir + "/1.bus.tmp" + gone + "-Qw12Er", true},
        {saveDir + "/1.bup.tmp" + gone + "-000000", true},
        {saveDir + "/1.sitzung.tmp" + gone + "-s1t2z3", true},
        {dir.File("app/Dovra/GlobalParameter/01_01_002_1.gps.tmp" + gone + "-g1p2s3"), true},
        {dir.File("config/registry-user.ini.tmp" + gone + "-x1y2z3"), true},
        {marvo + "/FreeGroupAddress.ini.tmp" + gone + "-f1g2a3", true},
        {marvo + "/1234.xml.tmp" + gone + "-x1m2l3", true},
        {HostFolder() + "/1.bup.tmp" + gone + "-Zz0099", true},
        {HostFolder() + "/1.bup.neu" + gone, true},
        // The program's own, their writers running.
        {dir.File("app/dovra.ini.tmp" + alive + "-aB3dE9"), false},
        {saveDir + "/1.bus.tmp" + alive + "-Qw12Er", false},
        {HostFolder() + "/1.bup.tmp" + alive + "-Zz0099", false},
        // A user's files of the same shapes, in the same folders.
        {dir.File("app/Plan.tmp202612"), false, true},
        {dir.File("app/Bericht.tmpbackup"), false, true},
        {dir.File("app/x.tmp123-abcdef"), false, true},
        {dir.File("app/Plan.txt.tmp" + gone + "-aB3dE9"), false, true},
        {saveDir + "/Notiz.txt.tmp" + gone + "-aB3dE9", false, true},
        {dir.File("config/Plan.tmp202612"), false, true},
        {marvo + "/Bericht.tmpbackup", false, true},
        {marvo + "/Liste.ini.tmp" + gone + "-aB3dE9", false, true},
        {HostFolder() + "/Liste.neu4000000", false, true},
        {HostFolder() + "/Liste.neu" + gone, false, true},
        {HostFolder() + "/Plan.tmp202612", false, true},
        {HostFolder() + "/Liste.txt.tmp" + gone + "-aB3dE9", false, true},
    };
    for (const auto& f : files) {
        std::filesystem::create_directories(std::filesystem::path(f.file).parent_path());
        std::ofstream(f.file) << "halb";
        ASSERT_TRUE(std::filesystem::exists(f.file)) << f.file;
        if (f.old) {
            const timespec times[2] = {{hourAgo, 0}, {hourAgo, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, f.file.c_str(), times, 0), 0) << f.file;
        }
    }
    Edit("action ABeenden\n");
    for (const auto& f : files)
        EXPECT_EQ(std::filesystem::exists(f.file), !f.removed) << f.file;
    // What the temporary files stood for is untouched.
    EXPECT_TRUE(std::filesystem::exists(HostFolder() + "/1.bup"));
}
