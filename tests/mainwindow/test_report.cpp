// The project report without the main window: the texts and records the
// main window prepares, the glyph bitmaps of a character set, and the
// report library's PDF output read back with pdftotext.
#include "devicedata/DevInst.h"
#include "mainwindow/Report.h"
#include "platform/basicf/DataBasis.h"
#include "platform/gridlib/DrawGridSE.h"
#include "platform/reportlib/MarvoReport.h"
#include "platform/reportlib/ReportPreview.h"
#include "platform/rtl/Classes.h"
#include "platform/ui/Modal.h"
#include "platform/ui/PrinterSetup.h"
#include "tests/businessobjects/QtApp.h"
#include "tests/fakes/PdfText.h"
#include "tests/platform/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QAction>
#include <QPrinter>
#include <QPrinterInfo>
#include <QToolBar>
#include <QProcess>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

const auto* const kApp = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

// ---------------------------------------------------------------- texts

TEST(ReportTexts, CharacterTableText)
{
    struct Case {
        const char* what;
        std::optional<RecSxVersionInfo> header;
        std::string text;
    } cases[] = {
        {"plain header", RecSxVersionInfo{1, 0, 1252, false}, "Zeichensatz, Version 1.0, CPID: 1252"},
        {"CBU flag set", RecSxVersionInfo{2, 13, 1250, true}, "Zeichensatz, Version 2.13, CPID: 1250*"},
        {"header unreadable", std::nullopt, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(report::CharTableText(c.header ? &*c.header : nullptr), c.text) << c.what;
}

TEST(ReportTexts, HeaderJoinsTheCommentInBrackets)
{
    struct Case {
        const char* what;
        std::string comment;
        std::string header;
    } cases[] = {
        {"no comment", "", "Projekt: Haus Müller\nGerät: Flur & \"Küche\", Phys.Adr.: 01.01.005"},
        {"two lines", "Erste Zeile\r\nzweite Zeile",
         "Projekt: Haus Müller\nGerät: Flur & \"Küche\", Phys.Adr.: 01.01.005\n[Erste Zeile zweite Zeile]"},
        {"three lines, one empty", "a\r\n\r\nb",
         "Projekt: Haus Müller\nGerät: Flur & \"Küche\", Phys.Adr.: 01.01.005\n[a  b]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(report::HeaderText("Haus Müller", "Flur & \"Küche\"", "01.01.005", c.comment), c.header) << c.what;
    const std::string longComment(500, 'x');
    const std::string header = report::HeaderText("P", "G", "1.1.1", longComment);
    EXPECT_EQ(header.substr(header.rfind('\n') + 1), "[" + longComment + "]");
}

TEST(ReportTexts, PdfExtensionRule)
{
    struct Case {
        std::string chosen;
        std::string written;
    } cases[] = {
        {"/daten/Bericht", "/daten/Bericht.pdf"},
        {"/daten/Bericht.pdf", "/daten/Bericht.pdf"},
        {"/daten/Bericht.PDF", "/daten/Bericht.pdf"},
        {"/daten/Bericht.Pdf", "/daten/Bericht.pdf"},
        {"/daten/Bericht.doc", "/daten/Bericht.doc.pdf"},
        {"/daten/Bericht.vpe", "/daten/Bericht.vpe.pdf"},
        {"/daten.v2/Bericht", "/daten.v2/Bericht.pdf"},
        {"/daten/Bericht.", "/daten/Bericht..pdf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(report::PdfFileName(c.chosen), c.written) << c.chosen;
}

TEST(ReportTexts, FileDialogFilterKeepsItsLastEntryWithoutPattern)
{
    EXPECT_EQ(report::PrintFileFilter("118"), "Alle Dateien (*.*)|*.*|Dovra_118 (*.pdf)|*.pdf|PDF-Dateien");
}

TEST(ReportTexts, RecordsCarryTheirValues)
{
    for (const bool preview : {true, false}) {
        const TRecReportInfo info = report::ReportInfo(preview, preview ? "" : "/x/y.pdf");
        EXPECT_EQ(info.Preview, preview);
        EXPECT_TRUE(info.Option1);
        EXPECT_TRUE(info.DeviceName.empty());
        EXPECT_TRUE(info.Option8);
        EXPECT_TRUE(info.Option9);
        EXPECT_TRUE(info.CharTable);
        EXPECT_TRUE(info.Option11);
        EXPECT_EQ(info.FileName, preview ? "" : "/x/y.pdf");
    }
    const TRecCharTabInfo c = report::CharTabInfo("Zeichensatz");
    EXPECT_EQ(c.Text, "Zeichensatz");
    EXPECT_EQ(std::vector<int>({c.Columns, c.Value8, c.Value12, c.Value16, c.FirstCode, c.LastCode}),
              std::vector<int>({16, 16, 0, 0, 32, 255}));
    EXPECT_EQ(std::vector<int>({c.Value28, c.Value29, c.Value30, c.Value31, c.Value32}),
              std::vector<int>({1, 1, 0, 0, 0}));
}

// ---------------------------------------------------------------- glyphs

// One S1 record of 8 glyph rows for the code.
std::string S1(int code, const std::vector<int>& rows)
{
    const int address = code * 8;
    std::vector<int> bytes{static_cast<int>(rows.size()) + 3, address >> 8 & 0xFF, address & 0xFF};
    bytes.insert(bytes.end(), rows.begin(), rows.end());
    int sum = 0;
    char hex[4];
    std::string line = "S1";
    for (int b : bytes) {
        sum += b;
        std::snprintf(hex, sizeof hex, "%02X", b);
        line += hex;
    }
    std::snprintf(hex, sizeof hex, "%02X", ~sum & 0xFF);
    return line + hex + "\r\n";
}

TEST(ReportGlyphs, KeysRunFromZeroWhateverTheCodesAre)
{
    // Codes with gaps and one above 255.
    const std::vector<int> bar{0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x00};  // column 2 set
    rtl::TMemoryStream set;
    set.WriteString("SX Version: 1. 0 Typ:MARVO/CharacterSet Device:Dovra CPID: 1252 CBU:0\r\n" + S1(33, bar) +
                    S1(65, std::vector<int>(8, 0x3F)) + S1(300, std::vector<int>(8, 0)) + "S9030000FC\r\n");
    TCharBitmaps bitmaps;
    ASSERT_TRUE(report::BuildCharBitmaps(&set, bitmaps));
    ASSERT_EQ(bitmaps.size(), 3u);
    std::vector<std::pair<int, int>> keys;
    for (const auto& [key, ch] : bitmaps)
        keys.emplace_back(key, ch.Code);
    EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{0, 33}, {1, 65}, {2, 300}}));
    // 6 x 8, black glyph pixels on white.
    const QImage& glyph = bitmaps.at(0).Bitmap;
    ASSERT_EQ(glyph.size(), QSize(6, 8));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(QColor(glyph.pixel(x, y)), (x == 0 && y < 7) ? QColor(Qt::black) : QColor(Qt::white))
                << x << "," << y;
    EXPECT_EQ(QColor(bitmaps.at(1).Bitmap.pixel(5, 7)), QColor(Qt::black));

    // No stream or an unreadable one: no bitmaps.
    TCharBitmaps none;
    EXPECT_FALSE(report::BuildCharBitmaps(nullptr, none));
    rtl::TMemoryStream broken;
    broken.WriteString("S1 kein Datensatz\r\n");
    EXPECT_FALSE(report::BuildCharBitmaps(&broken, none));
    EXPECT_TRUE(none.empty());
}

// ---------------------------------------------------------------- PDF

// An object with a parameter page.
class Seite : public TDataBasis {
public:
    Seite(const std::string& name, int handle, const std::string& text) : TDataBasis(nullptr, 1, 0, name, handle)
    {
        InitWerte();
        Werte.SetText(TFeld::String1, text);
    }
    short GetDatentyp() const override { return dtTastenFunktionDimmen; }
    const TParamTabelle& GetParamTabelle() const override
    {
        static const TParamTabelle t = {
            TParamDef::Textfeld("Bezeichnung", TFeld::String1, "", 40),
            TParamDef::Zahl("Helligkeit in %", TFeld::Param2, 50, 0, 100, 5),
            TParamDef::Schalter("Rückmeldung", TFeld::Bool1, true),
        };
        return t;
    }
};

// An object that lists its children.
class Ordner : public TDataBasis {
public:
    Ordner(const std::string& name, int handle) : TDataBasis(nullptr, 1, 0, name, handle) {}
    short GetDatentyp() const override { return dtGrpAdrOrdner; }
};

class LevelNode : public ITreeNode {
public:
    LevelNode(TDataBasis* data, int level) : data_(data), level_(level) {}
    bool Expanded() const override { return true; }
    bool Selected() const override { return false; }
    TDataBasis* Data() const override { return data_; }
    int Level() const override { return level_; }
    std::string Text() const override { return data_->GetName(true); }
    int ImageIndex() const override { return level_; }

private:
    TDataBasis* data_;
    int level_;
};

class Nodes : public ITreeNodes {
public:
    std::vector<std::unique_ptr<LevelNode>> nodes;
    int Count() const override { return static_cast<int>(nodes.size()); }
    ITreeNode* Item(int i) const override { return nodes.at(static_cast<std::size_t>(i)).get(); }
    void Clear() override { nodes.clear(); }
    void BeginUpdate() override {}
    void EndUpdate() override {}
};

class ReportPdf : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        nodes.nodes.push_back(std::make_unique<LevelNode>(&geraet, 0));
        nodes.nodes.push_back(std::make_unique<LevelNode>(&taste, 1));
        nodes.nodes.push_back(std::make_unique<LevelNode>(&ordner, 0));
        nodes.nodes.push_back(std::make_unique<LevelNode>(&kind1, 1));
        nodes.nodes.push_back(std::make_unique<LevelNode>(&enkel, 2));
        nodes.nodes.push_back(std::make_unique<LevelNode>(&kind2, 1));
        rtl::TMemoryStream set;
        std::ifstream f(DOVRA_DEFAULT_CHARSET, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        set.WriteString(s.str());
        ASSERT_TRUE(report::BuildCharBitmaps(&set, bitmaps));
    }
    void TearDown() override { ui::Modal().Reset(); }

    std::unique_ptr<TMarvoReport> Report(TRecReportInfo info, const std::string& charText = "Zeichensatz, Version 1.0, CPID: 1252")
    {
        info.DeviceName = "Qelto Tastsensor";
        auto r = std::make_unique<TMarvoReport>(
            &nodes, &grid, nullptr, info,
            [](int) {
                QPixmap p(16, 16);
                p.fill(Qt::darkGreen);
                return p;
            },
            &bitmaps, report::CharTabInfo(charText), 1);
        r->SetHeader(report::HeaderText("Haus Müller", "Flur & \"Küche\"", "01.01.005", "Zeile eins\r\nZeile zwei"));
        return r;
    }

    TempDir dir;
    TDrawGridSE grid;
    Seite geraet{"Gerät Öffnungszeiten", 70001, "Grüße aus Köln"};
    Seite taste{"Taste 1 \"Licht\" & Jalousie", 70002, "Straße"};
    Ordner ordner{"Gruppenadressen", 70003};
    Ordner kind1{"1 Beleuchtung", 70004};
    Ordner enkel{"1/0 Erdgeschoss", 70005};
    Ordner kind2{"2 Heizung", 70006};
    Nodes nodes;
    TCharBitmaps bitmaps;
};

TEST_F(ReportPdf, HoldsHeaderTreeParametersAndCharacterTable)
{
    const std::string file = dir.File("bericht.pdf");
    auto report = Report(report::ReportInfo(false, file));
    ASSERT_TRUE(report->Start());
    const std::string text = PdfText(file);
    // The header, umlauts, quotes and "&" as written, the comment joined.
    EXPECT_NE(text.find("Projekt: Haus Müller"), std::string::npos) << text;
    EXPECT_NE(text.find("Gerät: Flur & \"Küche\", Phys.Adr.: 01.01.005"), std::string::npos) << text;
    EXPECT_NE(text.find("[Zeile eins Zeile zwei]"), std::string::npos) << text;
    // The objects in tree order with their parameter pages.
    const auto at = [&](const std::string& s) { return text.find(s); };
    ASSERT_NE(at("Gerät Öffnungszeiten"), std::string::npos) << text;
    EXPECT_LT(at("Gerät Öffnungszeiten"), at("Grüße aus Köln"));
    EXPECT_LT(at("Grüße aus Köln"), at("Taste 1 \"Licht\" & Jalousie"));
    EXPECT_LT(at("Taste 1 \"Licht\" & Jalousie"), at("Straße"));
    EXPECT_NE(at("Helligkeit in %"), std::string::npos);
    EXPECT_NE(at("Rückmeldung"), std::string::npos);
    EXPECT_NE(at("Ja"), std::string::npos);
    // A folder lists its children, not its grandchildren, in its list.
    const std::size_t folder = at("Gruppenadressen");
    ASSERT_NE(folder, std::string::npos);
    const std::size_t first = text.find("– 1 Beleuchtung", folder);
    ASSERT_NE(first, std::string::npos) << text;
    const std::size_t second = text.find("– 2 Heizung", first);
    ASSERT_NE(second, std::string::npos) << text;
    EXPECT_GT(text.find("– 1/0 Erdgeschoss", folder), second) << text;
    // The character table last, with its codes.
    const std::size_t table = at("Zeichensatz, Version 1.0, CPID: 1252");
    ASSERT_NE(table, std::string::npos) << text;
    EXPECT_GT(table, at("2 Heizung"));
    EXPECT_NE(text.find("32", table), std::string::npos);
    EXPECT_NE(text.find("255", table), std::string::npos);
    EXPECT_NE(text.find("Seite 1 von"), std::string::npos) << text;
    EXPECT_EQ(text.find("Seite 0"), std::string::npos);
}

TEST_F(ReportPdf, EveryPageHasItsNumberAndTheGlyphsAreDrawn)
{
    // Enough objects for several pages.
    std::vector<std::unique_ptr<Seite>> more;
    for (int i = 0; i < 60; ++i) {
        more.push_back(std::make_unique<Seite>("Taste " + std::to_string(i + 2), 70100 + i, "Text"));
        nodes.nodes.push_back(std::make_unique<LevelNode>(more.back().get(), 1));
    }
    const std::string file = dir.File("lang.pdf");
    auto report = Report(report::ReportInfo(false, file));
    ASSERT_TRUE(report->Start());
    const int pages = report->PageCount();
    ASSERT_GT(pages, 2);
    const std::string text = PdfText(file);
    for (int p = 1; p <= pages; ++p)
        EXPECT_NE(text.find("Seite " + std::to_string(p) + " von " + std::to_string(pages)), std::string::npos) << p;

    // The last page holds the table: its glyph of "A" (code 65) is black on white.
    const QString prefix = QString::fromStdString(dir.File("seite"));
    QProcess p;
    p.start("pdftoppm", {"-png", "-r", "150", "-f", QString::number(pages), "-l", QString::number(pages),
                         QString::fromStdString(file), prefix});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QStringList pngs = QDir(QString::fromStdString(dir.Path())).entryList({"seite*.png"});
    ASSERT_EQ(pngs.size(), 1);
    const QImage page(QString::fromStdString(dir.Path()) + "/" + pngs[0]);
    ASSERT_FALSE(page.isNull());
    int dark = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            dark += qGray(page.pixel(x, y)) < 64;
    EXPECT_GT(dark, 2000);
}

TEST_F(ReportPdf, AnUnreadableCharacterSetGivesNoTableAndTheReportStillRuns)
{
    bitmaps.clear();
    const std::string file = dir.File("ohne.pdf");
    auto report = Report(report::ReportInfo(false, file), "");
    ASSERT_TRUE(report->Start());
    const std::string text = PdfText(file);
    EXPECT_NE(text.find("Straße"), std::string::npos) << text;
    EXPECT_EQ(text.find("Zeichensatz"), std::string::npos) << text;
    EXPECT_EQ(text.find("255"), std::string::npos) << text;
}

TEST_F(ReportPdf, AFileThatCannotBeWrittenIsNamedAndNothingHalfWrittenRemains)
{
    // An existing report stays as it was.
    const std::string kept = dir.File("alt.pdf");
    std::ofstream(kept) << "alter Bericht";
    ASSERT_TRUE(std::filesystem::create_directory(dir.File("ordner.pdf")));
    std::ofstream(dir.File("datei")) << "x";
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"folder missing", dir.File("fehlt/bericht.pdf")},
        {"path is a folder", dir.File("ordner.pdf")},
        {"parent is a file", dir.File("datei/bericht.pdf")},
    };
    for (const Case& c : cases) {
        ui::Modal().ClearLog();
        auto report = Report(report::ReportInfo(false, c.file));
        EXPECT_FALSE(report->Start()) << c.what;
        ASSERT_EQ(ui::Modal().LogLines().size(), 1u) << c.what;
        EXPECT_EQ(ui::Modal().LogLines()[0],
                  "MessageBox|Hinweis|Fehler beim Schreiben der Datei.\\n" + c.file + "||OK|unscripted:OK")
            << c.what;
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("ordner.pdf")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("fehlt")));
    // Nothing else appeared in the folder.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"alt.pdf", "datei", "ordner.pdf"}));

    // Written over, the old file is replaced whole.
    auto report = Report(report::ReportInfo(false, kept));
    ASSERT_TRUE(report->Start());
    EXPECT_NE(PdfText(kept).find("Straße"), std::string::npos);
}

TEST_F(ReportPdf, ThePrintGoesThroughThePrinterSetUp)
{
    // Cancelled: nothing printed.
    const std::string file = dir.File("drucker.pdf");
    ui::Modal().PushAnswer("Datei=" + file + "|Cancel");
    EXPECT_FALSE(Report(report::ReportInfo(false, ""))->Start());
    EXPECT_FALSE(std::filesystem::exists(file));
    // Into the PDF file the set-up names.
    ui::Modal().PushAnswer("Datei=" + file + "|OK");
    EXPECT_TRUE(Report(report::ReportInfo(false, ""))->Start());
    const std::string text = PdfText(file);
    EXPECT_NE(text.find("[Zeile eins Zeile zwei]"), std::string::npos) << text;
    EXPECT_NE(text.find("Straße"), std::string::npos) << text;
    const auto& log = ui::Modal().LogLines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], "ShowModal|Druckeinrichtung|TPrinterSetupDialog|||Datei=" + file + "\\|OK");

    // A printer that is not there and no file: the box says that none is
    // set up (it names no empty printer), and the print answers false.
    if (!QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "this machine has a printer; the print would reach it";
    ui::Printer().setPrinterName("Kein Drucker");
    ui::Printer().setOutputFileName("");
    ui::Modal().ClearLog();
    ui::Modal().PushAnswer("OK");
    EXPECT_FALSE(Report(report::ReportInfo(false, ""))->Start());
    ASSERT_EQ(ui::Modal().LogLines().size(), 2u);
    EXPECT_EQ(ui::Modal().LogLines()[1], "MessageBox|Hinweis|Es ist kein Drucker eingerichtet. Bitte wählen Sie in der "
                                         "Druckeinrichtung einen Drucker oder eine Datei.||OK|unscripted:OK");
    // The next print, into a file chosen in the set-up, is written.
    const std::string after = dir.File("danach.pdf");
    ui::Modal().ClearLog();
    ui::Modal().PushAnswer("Datei=" + after + "|OK");
    EXPECT_TRUE(Report(report::ReportInfo(false, ""))->Start());
    EXPECT_NE(PdfText(after).find("Straße"), std::string::npos);
}

TEST_F(ReportPdf, ThePreviewsPrintButtonPrintsThroughThePrinterSetUp)
{
    // Scripted: the button, then the set-up; printed, the preview closes.
    const std::string file = dir.File("vorschau.pdf");
    ui::Modal().PushAnswer("Seite=2|Drucken");
    ui::Modal().PushAnswer("Datei=" + file + "|OK");
    auto report = Report(report::ReportInfo(true, ""));
    EXPECT_TRUE(report->Start());
    const std::string text = PdfText(file);
    EXPECT_NE(text.find("[Zeile eins Zeile zwei]"), std::string::npos) << text;
    EXPECT_NE(text.find("Straße"), std::string::npos) << text;
    EXPECT_EQ(ui::Modal().LogLines(),
              (std::vector<std::string>{"ShowModal|Druckeinrichtung|TPrinterSetupDialog|||Datei=" + file + "\\|OK",
                                        "ShowModal|Seitenansicht|TMarvoReportPreview|||Seite=2\\|Drucken"}));

    // A print cancelled in the set-up prints nothing; the preview stays
    // open for the next answer.
    const std::string none = dir.File("nichts.pdf");
    ui::Modal().ClearLog();
    ui::Modal().PushAnswer("Drucken");
    ui::Modal().PushAnswer("Datei=" + none + "|Cancel");
    ui::Modal().PushAnswer("Zustand|Cancel");
    EXPECT_FALSE(report->Start());
    EXPECT_FALSE(std::filesystem::exists(none));
    ASSERT_EQ(ui::Modal().LogLines().size(), 4u);
    EXPECT_EQ(ui::Modal().LogLines()[1], "ShowModal|Seitenansicht|TMarvoReportPreview|||Drucken");
    EXPECT_EQ(ui::Modal().LogLines()[3], "ShowModal|Seitenansicht|TMarvoReportPreview|||Zustand\\|Cancel");

    // The tool bar's print button, as clicked, takes the same way, and the
    // toolkit's page set-up (a page no print uses) is not offered.
    TMarvoReportPreview preview(*report, nullptr);
    QAction* print = nullptr;
    bool pageSetupShown = false;
    for (QToolBar* bar : preview.findChildren<QToolBar*>())
        for (QAction* a : bar->actions()) {
            if (a->text() == QStringLiteral("Drucken"))
                print = a;
            if (a->text() == QStringLiteral("Page setup") && a->isVisible())
                pageSetupShown = true;
        }
    EXPECT_FALSE(pageSetupShown);
    ASSERT_NE(print, nullptr);
    const std::string clicked = dir.File("knopf.pdf");
    ui::Modal().ClearLog();
    ui::Modal().PushAnswer("Datei=" + clicked + "|OK");
    print->trigger();
    EXPECT_EQ(preview.result(), QDialog::Accepted);
    EXPECT_NE(PdfText(clicked).find("Straße"), std::string::npos);
    ASSERT_EQ(ui::Modal().LogLines().size(), 1u);
    EXPECT_EQ(ui::Modal().LogLines()[0], "ShowModal|Druckeinrichtung|TPrinterSetupDialog|||Datei=" + clicked + "\\|OK");
}

TEST_F(ReportPdf, PreviewGoesThroughTheModalSeam)
{
    ui::Modal().PushAnswer("Zustand|Seite=1|OK");
    auto report = Report(report::ReportInfo(true, ""));
    EXPECT_TRUE(report->Start());
    const auto& log = ui::Modal().LogLines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "Dialog|Seitenansicht|Seiten=" + std::to_string(report->PageCount()) + "\\nSeite=1|||");
    EXPECT_EQ(log[1], "ShowModal|Seitenansicht|TMarvoReportPreview|||Zustand\\|Seite=1\\|OK");

    // Cancel closes it as well; without an answer it is refused.
    ui::Modal().ClearLog();
    ui::Modal().PushAnswer("Cancel");
    EXPECT_FALSE(report->Start());
    EXPECT_FALSE(report->Start());
    ASSERT_EQ(ui::Modal().LogLines().size(), 2u);
    EXPECT_EQ(ui::Modal().LogLines()[1], "ShowModal|Seitenansicht|TMarvoReportPreview|||unscripted:Cancel");
}

}  // namespace
