/*
 * Drives TPrinterSetupDialog through the scripted modal layer: each test queues answers with
 * Modal().PushAnswer, runs Execute, then checks the printer's output format and file and the lines
 * Modal() logged. The fixture resets that layer before and after every test and turns scripting
 * on, so no dialog waits for a user and no queued answer or log line reaches the next test. Within
 * a test, Printer() keeps what one dialog set for the next dialog and the next print.
 */
#include "platform/ui/PrinterSetup.h"
#include "tests/businessobjects/QtApp.h"
#include "tests/platform/TempDir.h"

#include <QPainter>
#include <QPrinter>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace ui;

namespace {

const auto* const kQtApp = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

class PrinterSetup : public ::testing::Test {
protected:
    void SetUp() override
    {
        Modal().Reset();
        Modal().SetScripted(true);
    }
    // Resetting here drops answers a failed test left unconsumed.
    void TearDown() override { Modal().Reset(); }
    TempDir dir;
};

std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST_F(PrinterSetup, ScriptedFileMakesThePrintGoIntoThatPdf)
{
    const std::string pdf = dir.File("Bericht.pdf");
    // An answer is a '|'-separated list of steps; only a final OK confirms.
    Modal().PushAnswer("Datei=" + pdf + "|Zustand|OK");
    TPrinterSetupDialog dlg;
    ASSERT_TRUE(dlg.Execute());
    EXPECT_EQ(&dlg.Target(), &Printer());
    EXPECT_EQ(Printer().outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(Printer().outputFileName().toStdString(), pdf);

    const std::vector<std::string> log = Modal().LogLines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].rfind("Dialog|Druckeinrichtung|Drucker=", 0), 0u) << log[0];
    EXPECT_NE(log[0].find("\\nDatei=" + pdf + "|"), std::string::npos) << log[0];
    // '|' separates the log's own fields, so the answer's separators are logged escaped as "\|".
    EXPECT_EQ(log[1], "ShowModal|Druckeinrichtung|TPrinterSetupDialog|||Datei=" + pdf + "\\|Zustand\\|OK");

    // What the program prints next lands in that file.
    QTextDocument doc;
    doc.setPlainText("Globale Parameter");
    doc.print(&Printer());
    EXPECT_EQ(ReadAll(pdf).substr(0, 5), "%PDF-");

    // A second set-up shows the file chosen before.
    Modal().ClearLog();
    Modal().PushAnswer("Zustand|OK");
    EXPECT_TRUE(TPrinterSetupDialog().Execute());
    // The dialog opens on Drucker=PDF with the earlier file, so that choice lasted in Printer().
    EXPECT_EQ(Modal().LogLines()[0], "Dialog|Druckeinrichtung|Drucker=PDF\\nDatei=" + pdf + "|||");
}

TEST_F(PrinterSetup, CancelAndRefusedStepsLeaveThePrinterAsItWas)
{
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir.File("alt.pdf")));
    struct Case {
        const char* answer;  // nullptr: no answer scripted
        bool confirmed;
    } cases[] = {
        {"Datei=/neu/neu.pdf|Cancel", false},
        {"Datei=/neu/neu.pdf", false},  // steps end without OK: cancelled
        {nullptr, false},
        {"Datei=|OK", true},  // an empty file is refused, OK keeps the old one
    };
    // The same printer goes through every case, so each case must leave alt.pdf in place for the
    // next.
    for (const auto& c : cases) {
        Modal().ClearLog();
        if (c.answer)
            Modal().PushAnswer(c.answer);
        TPrinterSetupDialog dlg(&printer);
        EXPECT_EQ(dlg.Execute(), c.confirmed) << (c.answer ? c.answer : "(none)");
        EXPECT_EQ(printer.outputFileName().toStdString(), dir.File("alt.pdf")) << (c.answer ? c.answer : "(none)");
    }
    // ClearLog runs at the start of each pass, so only the last case's two lines remain.
    const std::vector<std::string> log = Modal().LogLines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].rfind("Script|answer Datei=\\|OK|", 0), 0u) << log[0];
}

TEST_F(PrinterSetup, APrintThatFailedAtItsStartTakesTheNextChoice)
{
    // No printer and no file: nowhere to print, and a start there fails.
    Printer().setOutputFormat(QPrinter::PdfFormat);
    // A PDF format with an empty file name leaves no target, and QPainter::begin on it fails.
    Printer().setOutputFileName("");
    EXPECT_FALSE(HasPrintTarget(Printer()));
    {
        QPainter painter;
        EXPECT_FALSE(painter.begin(&Printer()));
    }
    // The file chosen next is taken, and the print lands in it.
    const std::string pdf = dir.File("danach.pdf");
    Modal().PushAnswer("Datei=" + pdf + "|OK");
    TPrinterSetupDialog dlg;
    ASSERT_TRUE(dlg.Execute());
    EXPECT_EQ(dlg.Target().outputFileName().toStdString(), pdf);
    EXPECT_TRUE(HasPrintTarget(Printer()));
    QTextDocument doc;
    doc.setPlainText("Bericht");
    doc.print(&Printer());
    EXPECT_EQ(ReadAll(pdf).substr(0, 5), "%PDF-");
}
