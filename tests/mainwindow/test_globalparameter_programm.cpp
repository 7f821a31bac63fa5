// The global-parameter wizard in the whole program: the demo device beside
// devices of its kind and of another kind made by etshost add-device; a
// display text set in the grid and marked reaches the chosen devices, each
// backed up first, and the report lists every device with its status.
#include "tests/mainwindow/ProgrammFixture.h"

#include "mainwindow/RtfText.h"
#include "platform/ets2cdi/EtsDatabase.h"

#include <map>

namespace {

class GlobalParameterProgram : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // The wizard is offered only when the settings ask for it.
        std::ofstream(dir.File("app/dovra.ini"), std::ios::binary) << "[Options]\r\nEnableGlobalParameter=1\r\n";
    }
    std::string Add(const QStringList& args)
    {
        const auto [code, out] = Host(QStringList{"add-device"} + args);
        EXPECT_EQ(code, 0) << out;
        return out.substr(0, out.find('\n'));
    }
    std::string BlobOf(const std::string& id) { return Host({"blob", QString::fromStdString(id)}).second; }
    // Returns to the host at once: the device writes its data.
    void EditAndReturn(const std::string& id)
    {
        const auto [code, out] = Host({"session"}, "edit " + id + "\nstop\n", "action ABeenden\n");
        EXPECT_NE(out.find("return=1"), std::string::npos) << out;
    }
};

int Count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (auto p = text.find(part); p != std::string::npos; p = text.find(part, p + 1))
        ++n;
    return n;
}

}  // namespace

TEST_F(GlobalParameterProgram, DisplayTextReachesTheChosenDevicesWithBackupsAndReport)
{
    const std::string kueche = Add({"--like", "1", "--address", "1.1.2", "--name", "Küche Süd", "--comment",
                                    "Zeile 1\nZeile 2"});
    const std::string flur = Add({"--like", "1", "--address", "1.1.3", "--name", "Flur"});
    const std::string gesperrt = Add({"--like", "1", "--address", "1.1.4", "--name", "Gesperrt"});
    // Another kind, on an area and line the project did not have.
    const std::string andere = Add({"--type", "84", "--address", "2.3.4", "--name", "Andere Art"});
    ASSERT_EQ(std::vector<std::string>({kueche, flur, gesperrt, andere}),
              std::vector<std::string>({"2", "3", "4", "5"}));
    // An address in use is refused and adds nothing.
    const auto [refused, refusedOut] = Host({"add-device", "--like", "1", "--address", "1.1.2"});
    EXPECT_NE(refused, 0);
    const std::string devices = Host({"devices"}).second;
    EXPECT_EQ(Count(devices, "\n"), 5) << devices;
    EXPECT_NE(devices.find("02.03.004"), std::string::npos) << devices;

    for (const std::string& id : {kueche, flur, gesperrt, andere})
        EditAndReturn(id);
    std::map<std::string, std::string> before;
    for (const std::string& id : {kueche, flur, gesperrt, andere}) {
        before[id] = BlobOf(id);
        ASSERT_FALSE(before[id].empty()) << id;
    }
    {
        // The host refuses the data of one device; every write of "DeviceId" is noted.
        etsdb::Database db;
        ASSERT_TRUE(db.Open(project));
        ASSERT_TRUE(db.Exec("CREATE TRIGGER gesperrt BEFORE UPDATE OF blob ON device WHEN NEW.id = 4 "
                            "BEGIN SELECT RAISE(ABORT, 'gesperrt'); END"));
        ASSERT_TRUE(db.Exec("CREATE TABLE deviceid_log (device_id INTEGER, value INTEGER)"));
        ASSERT_TRUE(db.Exec("CREATE TRIGGER deviceid AFTER UPDATE OF value ON device_param WHEN "
                            "(SELECT name FROM parameter WHERE id = NEW.parameter_id) = 'DeviceId' "
                            "BEGIN INSERT INTO deviceid_log VALUES (NEW.device_id, NEW.value); END"));
    }

    const std::string txt = dir.File("bericht.txt");
    const std::string rtf = dir.File("bericht.doc");
    Edit("action Knoten Anzeige\n"
         "action Zelle Anzeigetext Zeile 1=Globaltext\n"
         "action AGlobalParameter\n"
         "answer Zustand|Markieren=Anzeigetext Zeile 1|Zustand|OK\n"
         "answer Zurück\n"  // back to the first step, which takes the next answer
         "answer OK\n"
         "answer Cancel\n"  // a cancel of the device step goes back as well
         "answer OK\n"
         "answer Zustand|Sortieren=Produkt|Zustand|Auswahl=01.01.002;01.01.003;01.01.004|OK\n"
         "answer Yes\n"
         "answer Speichern|Speichern|Zustand|OK\n"
         "answer " + txt + "\n"
         "answer " + rtf + "\n"
         "action ABeenden\n");

    std::vector<std::string> steps;
    for (const std::string& line : UiLogLines("ShowModal"))
        steps.push_back(line.substr(0, line.find("|||")) + ":" + line.substr(line.find("|||") + 3));
    // Each dialog's answer is logged once it is done: the device step's
    // before the first step's that opened it.
    EXPECT_EQ(steps, (std::vector<std::string>{
                         "ShowModal|Geräte auswählen|TDlgSelectDevice:Zurück",
                         "ShowModal|Globale Parameter|TDlgGlobalParameter:Zustand\\|Markieren=Anzeigetext Zeile "
                         "1\\|Zustand\\|OK",
                         "ShowModal|Geräte auswählen|TDlgSelectDevice:Cancel",
                         "ShowModal|Globale Parameter|TDlgGlobalParameter:OK",
                         "ShowModal|Status|TDlgGlobalParameterStatus:Speichern\\|Speichern\\|Zustand\\|OK",
                         "ShowModal|Geräte auswählen|TDlgSelectDevice:Zustand\\|Sortieren=Produkt\\|Zustand\\|"
                         "Auswahl=01.01.002;01.01.003;01.01.004\\|OK",
                         "ShowModal|Globale Parameter|TDlgGlobalParameter:OK",
                     }));
    const auto dialogs = UiLogLines("Dialog");
    ASSERT_EQ(dialogs.size(), 5u) << ReadFile(dir.File("ui.log"));
    EXPECT_NE(dialogs[0].find("Zeile 1=Anzeigetext Zeile 1;Globaltext;Beibehalten\\n"), std::string::npos)
        << dialogs[0];
    EXPECT_NE(dialogs[0].find("Weiter=inaktiv"), std::string::npos) << dialogs[0];
    EXPECT_NE(dialogs[1].find("Zeile 1=Anzeigetext Zeile 1;Globaltext;Übertragen\\n"), std::string::npos)
        << dialogs[1];
    EXPECT_NE(dialogs[1].find("Weiter=aktiv"), std::string::npos) << dialogs[1];
    // Only the devices of the demo device's kind, the demo device left out;
    // the comment's line break shown as a blank, the copied comment kept.
    EXPECT_EQ(dialogs[2], "Dialog|Geräte auswählen|Zeile 1=01.01.002;Küche Süd;Zeile 1 Zeile 2\\nZeile "
                          "2=01.01.003;Flur;Demo-Gerät\\nZeile 3=01.01.004;Gesperrt;Demo-Gerät|||");
    // The first click on the name column sorts by name descending.
    EXPECT_EQ(dialogs[3], "Dialog|Geräte auswählen|Zeile 1=01.01.002;Küche Süd;Zeile 1 Zeile 2\\nZeile "
                          "2=01.01.004;Gesperrt;Demo-Gerät\\nZeile 3=01.01.003;Flur;Demo-Gerät|||");

    for (const std::string& id : {kueche, flur}) {
        const std::string after = BlobOf(id);
        EXPECT_NE(after, before[id]) << id;
        EXPECT_EQ(Count(after, "Globaltext"), 1) << id;
        EXPECT_EQ(Count(after, "<GlobalParam>"), 1) << id;
    }
    EXPECT_EQ(BlobOf(gesperrt), before[gesperrt]) << "a device whose write fails keeps its data";
    EXPECT_EQ(BlobOf(andere), before[andere]);
    const std::string backups = dir.File("app/Dovra/GlobalParameter/");
    EXPECT_EQ(ReadFile(backups + "01_01_002_2.gps"), before[kueche]);
    EXPECT_EQ(ReadFile(backups + "01_01_003_3.gps"), before[flur]);
    EXPECT_EQ(ReadFile(backups + "01_01_004_4.gps"), before[gesperrt]);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(backups + "02_03_004_5.gps")));
    {
        etsdb::Database db;
        ASSERT_TRUE(db.Open(project));
        etsdb::Statement st(db, "SELECT device_id, value FROM deviceid_log WHERE device_id <> 1 ORDER BY rowid");
        std::vector<std::string> writes;
        while (st.Step())
            writes.push_back(std::to_string(st.Int(0)) + ":" + std::to_string(st.Int(1)));
        // In list order (sorted by name, descending): 2, then 4 whose write failed, then 3.
        EXPECT_EQ(writes, (std::vector<std::string>{"2:1", "2:2", "3:1", "3:3"}));
    }

    const std::string text = ReadFile(txt);
    EXPECT_NE(text.find("Globale Parameter\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("|Anzeigetext Zeile 1|Globaltext"), std::string::npos) << text;
    EXPECT_NE(text.find("|Übertragen"), std::string::npos) << text;
    EXPECT_NE(text.find("Erfolgreich geänderte Produkte:\r\n"
                        "01.01.002 Küche Süd             Ok  \r\n"
                        "01.01.003 Flur                  Ok  \r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Nicht geänderte Produkte:\r\n01.01.004 Gesperrt              Fehler  "), std::string::npos)
        << text;
    EXPECT_EQ(text.find("Andere Art"), std::string::npos);
    // "bericht.doc" is written as RTF under the name bericht.rtf.
    const std::string rich = ReadFile(dir.File("bericht.rtf"));
    ASSERT_EQ(rich.rfind("{\\rtf1", 0), 0u);
    std::string plain = text;
    for (std::size_t p; (p = plain.find("\r\n")) != std::string::npos;)
        plain.replace(p, 2, "\n");
    EXPECT_EQ(RtfToText(rich), plain);
}

// A backup folder that cannot be made: no device is touched, each says why.
TEST_F(GlobalParameterProgram, WithoutBackupNoDeviceIsChanged)
{
    const std::string zweites = Add({"--like", "1", "--address", "1.1.2", "--name", std::string(300, 'x').c_str()});
    const std::string drittes = Add({"--like", "1", "--address", "0.0.0", "--name", "Ohne Adresse"});
    EditAndReturn(zweites);
    EditAndReturn(drittes);
    const std::string before2 = BlobOf(zweites), before3 = BlobOf(drittes);
    // A file where the folder of the backups would go.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.File("app/Dovra"))));
    std::ofstream(dir.File("app/Dovra/GlobalParameter"), std::ios::binary) << "kein Ordner";

    // The report saved under the proposed name, the file type changed to
    // text in the save dialog: the name follows the type.
    const std::string txt = dir.File("app/GlobalParameterStatus.txt");
    Edit("action Knoten Anzeige\n"
         "action Zelle Anzeigetext Zeile 1=Globaltext\n"
         "action AGlobalParameter\n"
         "answer Markieren=Anzeigetext Zeile 1|OK\n"
         "answer Zustand|Alle|OK\n"
         "answer Yes\n"
         "answer OK\n"  // the folder's message, once for both devices ...
         "answer OK\n"  // ... and the one of the files not written
         "answer Speichern|OK\n"
         "answer Zustand|Typ=3|Zustand|OK\n"
         "action ABeenden\n");
    EXPECT_EQ(BlobOf(zweites), before2);
    EXPECT_EQ(BlobOf(drittes), before3);
    const auto boxes = UiLogLines("MessageBox");
    ASSERT_EQ(boxes.size(), 3u) << ReadFile(dir.File("ui.log"));
    // One box per kind after the transfer, each naming both files.
    const std::string backups = dir.File("app/Dovra/GlobalParameter/");
    const std::string files = "\\n" + backups + "01_01_002_" + zweites + ".gps\\n" + backups + "00_00_000_" + drittes + ".gps";
    EXPECT_EQ(boxes[1], "MessageBox|Error Autosave|Cannot create save file:\\n\\n2 Meldungen dieser Art, die ersten 2:" +
                            files + "|Warning|OK|OK");
    // Each file with the system's reason, as the report's warning says it.
    const std::string grund = " Ein Teil des Pfades ist eine Datei und kein Ordner.";
    EXPECT_EQ(boxes[2], "MessageBox|Hinweis|Fehler beim Schreiben der Datei.\\n\\n2 Meldungen dieser Art, die ersten 2:"
                        "\\n" + backups + "01_01_002_" + zweites + ".gps" + grund + "\\n" + backups + "00_00_000_" +
                            drittes + ".gps" + grund + "||OK|OK");
    // The list shows "-.-.-" for address 0; the backup name keeps its digits.
    const auto dialogs = UiLogLines("Dialog");
    ASSERT_EQ(dialogs.size(), 3u);
    EXPECT_NE(dialogs[0].find("Zeile 2=-.-.-;Ohne Adresse;Demo-Gerät"), std::string::npos) << dialogs[0];
    EXPECT_EQ(dialogs[1], "Dialog|Speichern unter...|Typ=2\\nName=GlobalParameterStatus.rtf|||");
    EXPECT_EQ(dialogs[2], "Dialog|Speichern unter...|Typ=3\\nName=GlobalParameterStatus.txt|||");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir.File("app/GlobalParameterStatus.rtf"))));
    const std::string text = ReadFile(txt);
    EXPECT_NE(text.find("Erfolgreich geänderte Produkte:\r\n---\r\n"), std::string::npos) << text;
    // The report's line of each device names the reason before the file.
    EXPECT_NE(text.find("01.01.002 " + std::string(255, 'x') + "  Fehler  Fehler beim Schreiben der Datei." + grund +
                        " " + backups + "01_01_002_" + zweites + ".gps"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("-.-.- Ohne Adresse          Fehler  Fehler beim Schreiben der Datei." + grund + " " +
                        backups + "00_00_000_" + drittes + ".gps"),
              std::string::npos)
        << text;
}

// The report's print: with neither printer nor file the set-up's OK is
// answered with a box that says so; the next print goes into the file chosen.
TEST_F(GlobalParameterProgram, TheReportSaysWhenThereIsNowhereToPrintAndThenPrintsIntoTheFile)
{
    const std::string zweites = Add({"--like", "1", "--address", "1.1.2"});
    EditAndReturn(zweites);
    const std::string pdf = dir.File("status.pdf");
    Edit("action Knoten Anzeige\n"
         "action Zelle Anzeigetext Zeile 1=Globaltext\n"
         "action AGlobalParameter\n"
         "answer Markieren=Anzeigetext Zeile 1|OK\n"
         "answer Alle|OK\n"
         "answer Yes\n"
         "answer Drucken|Drucken|OK\n"
         "answer OK\n"  // the set-up, as it starts: no printer, no file
         "answer OK\n"  // its box
         "answer Datei=" + pdf + "|OK\n"
         "action ABeenden\n");
    const auto boxes = UiLogLines("MessageBox");
    ASSERT_EQ(boxes.size(), 2u) << ReadFile(dir.File("ui.log"));  // the question, then ...
    EXPECT_EQ(boxes[1], "MessageBox|Hinweis|Es ist kein Drucker eingerichtet. Bitte wählen Sie in der Druckeinrichtung "
                        "einen Drucker oder eine Datei.||OK|OK");
    const QString text = QString::fromStdString(ReadFile(pdf));
    EXPECT_TRUE(text.startsWith(QStringLiteral("%PDF-"))) << ReadFile(dir.File("ui.log"));
}

// The report says why a device was not changed: one never opened has no data
// yet. A device the transfer wrote holds what its own save writes: opened
// and saved again, its data stay byte for byte, the time of the save aside.
TEST_F(GlobalParameterProgram, TheReportSaysWhyAndTransferredDataEqualAnEditsSave)
{
    const std::string neu = Add({"--like", "1", "--address", "1.1.2", "--name", "Nie geöffnet"});
    const std::string bearbeitet = Add({"--like", "1", "--address", "1.1.3", "--name", "Bearbeitet"});
    EditAndReturn(bearbeitet);
    ASSERT_TRUE(BlobOf(neu).empty());
    const std::string txt = dir.File("bericht.txt");
    Edit("action Knoten Anzeige\n"
         "action Zelle Anzeigetext Zeile 1=Globaltext\n"
         "action AGlobalParameter\n"
         "answer Markieren=Anzeigetext Zeile 1|OK\n"
         "answer Alle|OK\n"
         "answer Yes\n"
         "answer Speichern|OK\n"
         "answer " + txt + "\n"
         "action ABeenden\n");
    const std::string text = ReadFile(txt);
    EXPECT_NE(text.find("01.01.002 Nie geöffnet          Fehler  Das Gerät hat noch keine Daten: es wurde noch nie "
                        "geöffnet.\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("01.01.003 Bearbeitet            Ok  \r\n"), std::string::npos) << text;
    EXPECT_TRUE(BlobOf(neu).empty());

    auto ohneZeit = [](std::string data) {
        const auto at = data.find("\r\nCreate=");
        if (at != std::string::npos)
            data.erase(at, data.find("\r\n", at + 2) - at);
        return data;
    };
    const std::string uebertragen = BlobOf(bearbeitet);
    ASSERT_EQ(Count(uebertragen, "Globaltext"), 1) << uebertragen;
    EditAndReturn(bearbeitet);
    const std::string gespeichert = BlobOf(bearbeitet);
    ASSERT_NE(gespeichert.find("\r\nCreate="), std::string::npos);
    EXPECT_EQ(ohneZeit(uebertragen), ohneZeit(gespeichert));
}
