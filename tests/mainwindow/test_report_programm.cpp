// The project report in the whole program: etshost opens the demo device for
// editing, the UI script edits a value in the grid and runs the print
// commands (to file, on the printer into a PDF file, the preview); the PDF
// files hold the header with the device's comment, the edited value and the
// character table.
#include "platform/ets2cdi/EtsDatabase.h"
#include "tests/fakes/PdfText.h"
#include "tests/mainwindow/ProgrammFixture.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST_F(ProgramTest, PrintCommandsWriteTheReportWithTheSessionsEdits)
{
    {
        etsdb::Database db;
        ASSERT_TRUE(db.Open(project));
        ASSERT_TRUE(db.Exec("UPDATE device SET name = 'Flur Süd & \"Eingang\"', "
                            "comment = 'Erste Zeile' || char(13) || char(10) || 'zweite Zeile' WHERE id = 1"));
    }
    const std::string out = dir.File("out");
    ASSERT_TRUE(std::filesystem::create_directory(out));
    Edit("action Knoten Anzeige\n"
         "action Zelle Anzeigetext Zeile 1=Grüße aus Köln\n"
         "action APrintFile\n"
         "answer " + out + "/ohne\n"
         "action APrintFile\n"
         "answer " + out + "/gross.PDF\n"
         "action APrint\n"
         "answer Datei=" + out + "/drucker.pdf|OK\n"
         "action APrintPreview\n"
         "answer Zustand|OK\n"
         "action ABeenden\n");
    const std::string log = ReadFile(dir.File("ui.log"));

    // The file dialog: its title, filter and the names it gave.
    const std::vector<std::string> saves = UiLogLines("SaveFile");
    ASSERT_EQ(saves.size(), 2u) << log;
    EXPECT_EQ(saves[0], "SaveFile|In Datei drucken|Alle Dateien (*.*)\\|*.*\\|Dovra_116 (*.pdf)\\|*.pdf||OKCancel|" +
                            out + "/ohne.pdf")
        << log;
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(out))
        files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"drucker.pdf", "gross.pdf", "ohne.pdf"})) << log;

    for (const std::string name : {"ohne.pdf", "gross.pdf", "drucker.pdf"}) {
        const std::string text = PdfText(out + "/" + name);
        EXPECT_NE(text.find("Projekt: "), std::string::npos) << name << "\n" << text;
        EXPECT_NE(text.find("Gerät: Flur Süd & \"Eingang\", Phys.Adr.: "), std::string::npos) << name << "\n" << text;
        EXPECT_NE(text.find("[Erste Zeile zweite Zeile]"), std::string::npos) << name << "\n" << text;
        EXPECT_NE(text.find("Anzeigetext Zeile 1"), std::string::npos) << name;
        EXPECT_NE(text.find("Grüße aus Köln"), std::string::npos) << name << "\n" << text;
        EXPECT_NE(text.find("Zeichensatz, Version 1.0, CPID: 1252"), std::string::npos) << name;
        EXPECT_NE(text.find("Seite 1 von"), std::string::npos) << name;
    }

    // The printer set-up before the print, the preview shown and closed with OK.
    const std::vector<std::string> dialogs = UiLogLines("ShowModal");
    ASSERT_EQ(dialogs.size(), 2u) << log;
    EXPECT_EQ(dialogs[0], "ShowModal|Druckeinrichtung|TPrinterSetupDialog|||Datei=" + out + "/drucker.pdf\\|OK");
    EXPECT_EQ(dialogs.back(), "ShowModal|Seitenansicht|TMarvoReportPreview|||Zustand\\|OK") << log;
    const std::vector<std::string> states = UiLogLines("Dialog");
    ASSERT_FALSE(states.empty()) << log;
    EXPECT_EQ(states.back().rfind("Dialog|Seitenansicht|Seiten=", 0), 0u) << log;
    EXPECT_TRUE(UiLogLines("Script").empty()) << log;
}

}  // namespace
