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
#include "platform/win/FileIo.h"
#include "tests/businessobjects/QtApp.h"
#include "tests/fakes/PdfText.h"
#include "tests/fakes/UnwritableFolder.h"
#include "tests/platform/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QAction>
#include <QCoreApplication>
#include <QPrinter>
#include <QPrinterInfo>
#include <QToolBar>
#include <QProcess>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

namespace {

// Registered during static initialisation, so the Qt environment is in place before RUN_ALL_TESTS
// starts; gtest takes ownership of the object.
const auto* const kApp = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

// ---------------------------------------------------------------- texts

TEST(ReportTexts, CharacterTableText)
{
    // The version prints as major.minor without padding, so 2 and 13 give "2.13". A set CBU flag
    // appends "*", and a null header gives an empty line.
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
    // Each CR LF of the comment becomes one blank inside brackets on a third line, so an empty
    // middle line leaves two blanks in "[a  b]"; an empty comment adds no third line.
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
    // A 500-character comment comes through uncut as the last line.
    const std::string longComment(500, 'x');
    const std::string header = report::HeaderText("P", "G", "1.1.1", longComment);
    EXPECT_EQ(header.substr(header.rfind('\n') + 1), "[" + longComment + "]");
}

TEST(ReportTexts, PdfExtensionRule)
{
    // Only an extension of exactly .pdf, in any case, is recognised, and it is written in lower
    // case. Any other, even .vpe, stays in place and gets .pdf added. A dot in a folder name is no
    // extension, and a trailing dot stays, giving "Bericht..pdf".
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

TEST(ReportTexts, FileDialogFilterIsPairsOfNameAndPattern)
{
    // Entries alternate between a display name and a pattern, separated by '|'; the argument is
    // embedded in the second name.
    EXPECT_EQ(report::PrintFileFilter("118"), "Alle Dateien (*.*)|*.*|Dovra_118 (*.pdf)|*.pdf");
}

TEST(ReportTexts, RecordsCarryTheirValues)
{
    // Run for both modes: only Preview and FileName follow the arguments, the option flags are set
    // either way, and DeviceName is left empty for the caller to fill, as Report below does.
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
    // The character table is laid out 16 columns wide over the codes 32 to 255.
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
    // Motorola S1 record. The count byte covers the two address bytes, the data and the checksum,
    // hence rows + 3, and the address is code * 8, high byte first. The checksum is the ones'
    // complement of the low byte of the sum of count, address and data. For code 33 with 8 rows,
    // the count is 11 (0x0B) and the address is 264 (bytes 0x01 0x08).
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
    // A header line, S1 records for codes 33, 65 and 300, then an S9 end record.
    set.WriteString("SX Version: 1. 0 Typ:MARVO/CharacterSet Device:Dovra CPID: 1252 CBU:0\r\n" + S1(33, bar) +
                    S1(65, std::vector<int>(8, 0x3F)) + S1(300, std::vector<int>(8, 0)) + "S9030000FC\r\n");
    TCharBitmaps bitmaps;
    ASSERT_TRUE(report::BuildCharBitmaps(&set, bitmaps));
    ASSERT_EQ(bitmaps.size(), 3u);
    std::vector<std::pair<int, int>> keys;
    for (const auto& [key, ch] : bitmaps)
        keys.emplace_back(key, ch.Code);
    // Keys count 0, 1, 2 in record order, while Code keeps the character code, even 300, which
    // does not fit in a byte.
    EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{0, 33}, {1, 65}, {2, 300}}));
    // 6 x 8, black glyph pixels on white.
    const QImage& glyph = bitmaps.at(0).Bitmap;
    ASSERT_EQ(glyph.size(), QSize(6, 8));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(QColor(glyph.pixel(x, y)), (x == 0 && y < 7) ? QColor(Qt::black) : QColor(Qt::white))
                << x << "," << y;
    // 0x3F sets all six bits, so the bottom-right pixel of code 65 is black as well.
    EXPECT_EQ(QColor(bitmaps.at(1).Bitmap.pixel(5, 7)), QColor(Qt::black));

    // No stream or an unreadable one: no bitmaps.
    TCharBitmaps none;
    EXPECT_FALSE(report::BuildCharBitmaps(nullptr, none));
    rtl::TMemoryStream broken;
    broken.WriteString("S1 kein Datensatz\r\n");
    // A line starting with S1 but holding no hex data makes the build fail and leaves the map
    // empty.
    EXPECT_FALSE(report::BuildCharBitmaps(&broken, none));
    EXPECT_TRUE(none.empty());
}

// ---------------------------------------------------------------- PDF

// An object with a parameter page.
class Seite : public TDataBasis {
public:
    // InitWerte fills the values first, then String1 gets the text the PDF tests look for after
    // the object's name.
    Seite(const std::string& name, int handle, const std::string& text) : TDataBasis(nullptr, 1, 0, name, handle)
    {
        InitWerte();
        Werte.SetText(TFeld::String1, text);
    }
    short GetDatentyp() const override { return dtTastenFunktionDimmen; }
    // One static table shared by every instance, with a text field, a number and a switch; the PDF
    // test looks for the labels of the last two.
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
    // With the folder data type, the report lists the direct children under this object.
    Ordner(const std::string& name, int handle) : TDataBasis(nullptr, 1, 0, name, handle) {}
    short GetDatentyp() const override { return dtGrpAdrOrdner; }
};

// A tree node over a data object at a fixed level; it is always expanded, never selected, and its
// image index is its level.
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
    // Owned nodes in report order; Item uses at(), so an index out of range throws.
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
        // The tree: Gerät with Taste below it, then Gruppenadressen with two children, the first
        // of which has a grandchild.
        nodes.nodes.push_back(std::make_unique<LevelNode>(&geraet, 0));
        nodes.nodes.push_back(std::make_unique<LevelNode>(&taste, 1));
        nodes.nodes.push_back(std::make_unique<LevelNode>(&ordner, 0));
        nodes.nodes.push_back(std::make_unique<LevelNode>(&kind1, 1));
        nodes.nodes.push_back(std::make_unique<LevelNode>(&enkel, 2));
        nodes.nodes.push_back(std::make_unique<LevelNode>(&kind2, 1));
        rtl::TMemoryStream set;
        // The glyphs come from the set file that DOVRA_DEFAULT_CHARSET names; a failed ASSERT here
        // ends the test before its body runs.
        std::ifstream f(DOVRA_DEFAULT_CHARSET, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        set.WriteString(s.str());
        ASSERT_TRUE(report::BuildCharBitmaps(&set, bitmaps));
    }
    void TearDown() override { ui::Modal().Reset(); }

    // A report over the fixture's tree and grid, with a 16 by 16 dark green pixmap for any image
    // index, the fixture's glyphs and a character table titled charText. The comment's CR LF in
    // the header must come out as "[Zeile eins Zeile zwei]".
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
    // Names and values carry umlauts, ß, quotes and & so the PDF text can be checked as written;
    // each handle is distinct.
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
    // With preview off and a file name given, Start writes the PDF to it directly.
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
    // Children appear with an en dash prefix. The grandchild's line only comes after the second
    // child, so it is not in the folder's own list.
    const std::size_t first = text.find("– 1 Beleuchtung", folder);
    ASSERT_NE(first, std::string::npos) << text;
    const std::size_t second = text.find("– 2 Heizung", first);
    ASSERT_NE(second, std::string::npos) << text;
    EXPECT_GT(text.find("– 1/0 Erdgeschoss", folder), second) << text;
    // The character table last, with its codes.
    const std::size_t table = at("Zeichensatz, Version 1.0, CPID: 1252");
    ASSERT_NE(table, std::string::npos) << text;
    EXPECT_GT(table, at("2 Heizung"));
    // Codes 32 and 255, the first and last of the table, appear after its title.
    EXPECT_NE(text.find("32", table), std::string::npos);
    EXPECT_NE(text.find("255", table), std::string::npos);
    EXPECT_NE(text.find("Seite 1 von"), std::string::npos) << text;
    EXPECT_EQ(text.find("Seite 0"), std::string::npos);
}

TEST_F(ReportPdf, EveryPageHasItsNumberAndTheGlyphsAreDrawn)
{
    // Enough objects for several pages.
    std::vector<std::unique_ptr<Seite>> more;
    // 60 extra parameter pages at level 1, enough for more than two pages.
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
    // pdftoppm renders only the last page, with -f and -l both set to it, at 150 dpi into a single
    // PNG named after the prefix.
    p.start("pdftoppm", {"-png", "-r", "150", "-f", QString::number(pages), "-l", QString::number(pages),
                         QString::fromStdString(file), prefix});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QStringList pngs = QDir(QString::fromStdString(dir.Path())).entryList({"seite*.png"});
    ASSERT_EQ(pngs.size(), 1);
    const QImage page(QString::fromStdString(dir.Path()) + "/" + pngs[0]);
    ASSERT_FALSE(page.isNull());
    // Pixels with a gray level below 64 count as dark; the glyph table must give more than 2000 of
    // them.
    int dark = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            dark += qGray(page.pixel(x, y)) < 64;
    EXPECT_GT(dark, 2000);
}

TEST_F(ReportPdf, AnUnreadableCharacterSetGivesNoTableAndTheReportStillRuns)
{
    // No bitmaps and an empty table title, as for a character set that could not be read.
    bitmaps.clear();
    const std::string file = dir.File("ohne.pdf");
    auto report = Report(report::ReportInfo(false, file), "");
    ASSERT_TRUE(report->Start());
    const std::string text = PdfText(file);
    EXPECT_NE(text.find("Straße"), std::string::npos) << text;
    EXPECT_EQ(text.find("Zeichensatz"), std::string::npos) << text;
    // 255 would only appear as the last code of the table.
    EXPECT_EQ(text.find("255"), std::string::npos) << text;
}

// The lines of each page of a PDF as pdftotext lays them out, the page
// number left out, blanks around each line cut and within it made one.
std::vector<std::vector<std::string>> PdfPages(const std::string& pdf)
{
    // Starts with one page; each form feed in a line opens a new page, and the text after the feed
    // stays on the line.
    std::vector<std::vector<std::string>> pages(1);
    std::istringstream in(PdfText(pdf));
    std::string line;
    while (std::getline(in, line)) {
        for (std::size_t ff; (ff = line.find('\f')) != std::string::npos; line.erase(0, ff + 1))
            pages.emplace_back();
        // a and b bound the line without its outer blanks; a blank line, or a line that is wholly
        // the page footer, is skipped.
        const std::size_t a = line.find_first_not_of(' '), b = line.find_last_not_of(' ');
        static const std::regex footer(R"(Seite \d+ von \d+)");
        if (a == std::string::npos || std::regex_match(line.substr(a, b - a + 1), footer))
            continue;
        std::string text;
        // Runs of blanks shrink to one, so "a   b" becomes "a b"; text is never empty at a blank,
        // since line[a] is not one.
        for (std::size_t i = a; i <= b; ++i)
            if (line[i] != ' ' || text.back() != ' ')
                text += line[i];
        pages.back().push_back(text);
    }
    // pdftotext ends each page with a form feed, which leaves an empty page at the end to drop.
    while (!pages.empty() && pages.back().empty())
        pages.pop_back();
    return pages;
}

TEST_F(ReportPdf, NoHeadingEndsAPageWhateverThePageSize)
{
    // Objects of every kind in a long tree: parameter pages, folders that
    // list their children, and folders without children (a heading followed
    // by the next heading).
    std::vector<std::unique_ptr<Seite>> pages;
    std::vector<std::unique_ptr<Ordner>> folders;
    std::set<std::string> headings = {"Zeichensatz, Version 1.0, CPID: 1252"};
    for (const auto& node : nodes.nodes)
        headings.insert(node->Text());
    // Each round adds a level-0 folder holding a parameter page and an empty folder, so an empty
    // folder's heading is directly followed by the next folder's heading. Handles step by 3 to
    // stay distinct.
    for (int i = 0; i < 24; ++i) {
        folders.push_back(std::make_unique<Ordner>("Ordner " + std::to_string(i), 70200 + 3 * i));
        nodes.nodes.push_back(std::make_unique<LevelNode>(folders.back().get(), 0));
        pages.push_back(std::make_unique<Seite>("Tastenpaar " + std::to_string(i), 70201 + 3 * i, "Wert"));
        nodes.nodes.push_back(std::make_unique<LevelNode>(pages.back().get(), 1));
        folders.push_back(std::make_unique<Ordner>("Leerer Ordner " + std::to_string(i), 70202 + 3 * i));
        nodes.nodes.push_back(std::make_unique<LevelNode>(folders.back().get(), 1));
        headings.insert(pages.back()->GetName(true));
        headings.insert(folders[folders.size() - 2]->GetName(true));
        headings.insert(folders.back()->GetName(true));
    }
    // One report laid out for page after page (the breaks of one size must
    // not stay for the next), and a new one for each size: the same pages.
    auto reused = Report(report::ReportInfo(false, ""));
    // Heights 90 to 200 mm in steps of 10, each page 148 mm wide with 10 mm margins; the same
    // report object writes every size.
    for (int height = 90; height <= 200; height += 10) {
        SCOPED_TRACE(height);
        const QPageLayout layout(QPageSize(QSizeF(148, height), QPageSize::Millimeter), QPageLayout::Portrait,
                                 QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
        const std::string file = dir.File("h" + std::to_string(height) + ".pdf");
        ASSERT_TRUE(reused->WritePdf(file, layout));
        const auto written = PdfPages(file);
        ASSERT_GT(written.size(), 2u);
        // Every object is there.
        std::set<std::string> missing = headings;
        for (const auto& page : written)
            for (const auto& line : page)
                missing.erase(line);
        EXPECT_TRUE(missing.empty()) << *missing.begin();
        // Every page but the last must be non-empty and end in a line that is not a heading.
        for (std::size_t p = 0; p + 1 < written.size(); ++p) {
            ASSERT_FALSE(written[p].empty()) << "page " << p + 1;
            EXPECT_FALSE(headings.count(written[p].back())) << "page " << p + 1 << " ends in " << written[p].back();
        }
        const std::string fresh = dir.File("f" + std::to_string(height) + ".pdf");
        // A report made for this size alone must break its pages exactly as the reused one did.
        ASSERT_TRUE(Report(report::ReportInfo(false, ""))->WritePdf(fresh, layout));
        EXPECT_EQ(PdfPages(fresh), written);
    }
}

// The box of a report file that was not written: the file, then why.
std::string WriteFailureBox(const std::string& file, const std::string& reason)
{
    // The logged line of the warning box; a newline in the text appears in the log as a backslash
    // followed by n.
    return "MessageBox|Hinweis|Fehler beim Schreiben der Datei.\\n" + file + "\\n" + reason +
           "|Warning|OK|unscripted:OK";
}

TEST_F(ReportPdf, AFileThatCannotBeWrittenIsNamedWithItsReasonAndNothingHalfWrittenRemains)
{
    // An existing report stays as it was.
    const std::string kept = dir.File("alt.pdf");
    // The set-up: a folder named like a PDF, a folder holding an old report that UnwritableFolder
    // locks, and a plain file used as a parent folder.
    std::ofstream(kept) << "alter Bericht";
    ASSERT_TRUE(std::filesystem::create_directory(dir.File("ordner.pdf")));
    ASSERT_TRUE(std::filesystem::create_directory(dir.File("gesperrt")));
    std::ofstream(dir.File("gesperrt/alt.pdf")) << "alter Bericht";
    std::ofstream(dir.File("datei")) << "x";
    const UnwritableFolder locked(QString::fromStdString(dir.File("gesperrt")));
    // The 300-character name is longer than one name may be on the usual file systems.
    struct Case {
        const char* what;
        std::string file;
        const char* reason;
    } cases[] = {
        {"folder missing", dir.File("fehlt/bericht.pdf"), "Der Ordner existiert nicht."},
        {"path is a folder", dir.File("ordner.pdf"), "An Stelle der Datei steht ein Ordner."},
        {"parent is a file", dir.File("datei/bericht.pdf"), "Ein Teil des Pfades ist eine Datei und kein Ordner."},
        {"name too long", dir.File(std::string(300, 'b') + ".pdf"), "Der Dateiname ist zu lang."},
        {"folder not writable", dir.File("gesperrt/alt.pdf"),
         "Der Ordner ist schreibgesch\xC3\xBCtzt oder Sie haben keine Berechtigung, darin zu schreiben."},
    };
    for (const Case& c : cases) {
        // Where the folder cannot be locked, that case is left out with a printed note.
        if (std::string(c.what) == "folder not writable" && !locked.ok) {
            std::printf("no way to make a folder unwritable here: case \"%s\" left out\n", c.what);
            continue;
        }
        // The log is cleared for each case, so its single box can be matched exactly.
        ui::Modal().ClearLog();
        auto report = Report(report::ReportInfo(false, c.file));
        EXPECT_FALSE(report->Start()) << c.what;
        ASSERT_EQ(ui::Modal().LogLines().size(), 1u) << c.what;
        EXPECT_EQ(ui::Modal().LogLines()[0], WriteFailureBox(c.file, c.reason)) << c.what;
    }
    // The folder in the file's place is still a folder, and the missing folder was not created.
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("ordner.pdf")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("fehlt")));
    // Nothing else appeared in the folders.
    auto names = [](const std::string& folder) {
        std::vector<std::string> n;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            n.push_back(e.path().filename().string());
        std::sort(n.begin(), n.end());
        return n;
    };
    // No temporary or partial files are left beside the targets.
    EXPECT_EQ(names(dir.Path()), (std::vector<std::string>{"alt.pdf", "datei", "gesperrt", "ordner.pdf"}));
    EXPECT_EQ(names(dir.File("gesperrt")), std::vector<std::string>{"alt.pdf"});
    std::string old;
    ASSERT_TRUE(win::ReadWholeFile(dir.File("gesperrt/alt.pdf"), old));
    EXPECT_EQ(old, "alter Bericht");

    // Written over, the old file is replaced whole.
    auto report = Report(report::ReportInfo(false, kept));
    ASSERT_TRUE(report->Start());
    // The old text is gone and the new report reads back whole.
    EXPECT_NE(PdfText(kept).find("Stra\xC3\x9F" "e"), std::string::npos);
}

// A full disk: the test runs once more in a mount namespace of its own, its
// temporary folder covered by a file system of 16 KiB, far too small for the
// report. Where no such namespace can be made the case is left out.
TEST_F(ReportPdf, AFullDiskIsNamed)
{
    // In the child run the variable names the tmpfs folder; the report must fail with the
    // full-disk reason and leave the folder empty.
    if (const char* full = std::getenv("DOVRA_TEST_FULL_DISK")) {
        const std::string file = std::string(full) + "/bericht.pdf";
        auto report = Report(report::ReportInfo(false, file));
        EXPECT_FALSE(report->Start());
        ASSERT_EQ(ui::Modal().LogLines().size(), 1u);
        EXPECT_EQ(ui::Modal().LogLines()[0], WriteFailureBox(file, "Der Datentr\xC3\xA4ger ist voll."));
        EXPECT_TRUE(std::filesystem::is_empty(full));
        return;
    }
    const QString folder = QString::fromStdString(dir.File("voll"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DOVRA_TEST_FULL_DISK", folder);
    run.setProcessEnvironment(env);
    // Exit 77: the file system could not be mounted.
    run.start("unshare", {"-rm", "sh", "-c", "mount -t tmpfs -o size=16k tmpfs \"$1\" || exit 77; exec \"$0\" "
                          "--gtest_filter=ReportPdf.AFullDiskIsNamed",
                          QCoreApplication::applicationFilePath(), folder});
    if (!run.waitForStarted(10000))
        GTEST_SKIP() << "unshare cannot be started: no full disk to write on";
    if (!run.waitForFinished(120000))
        run.kill();
    const std::string out = run.readAllStandardOutput().toStdString() + run.readAllStandardError().toStdString();
    // 77 is the script's own exit code for a failed mount.
    if (run.exitStatus() == QProcess::NormalExit && run.exitCode() == 77)
        GTEST_SKIP() << "no file system of our own can be mounted here: " << out;
    // Any other failure without the child's RUN line means the binary never started, so unshare
    // itself was refused.
    if (run.exitStatus() == QProcess::NormalExit && run.exitCode() != 0 &&
        out.find("[ RUN      ] ReportPdf.AFullDiskIsNamed") == std::string::npos)
        GTEST_SKIP() << "no mount namespace of our own here: " << out;
    // Otherwise the child ran, and its own result decides.
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << out;
    EXPECT_EQ(run.exitCode(), 0) << out;
    EXPECT_NE(out.find("[       OK ] ReportPdf.AFullDiskIsNamed"), std::string::npos) << out;
}

TEST_F(ReportPdf, ThePrintGoesThroughThePrinterSetUp)
{
    // Cancelled: nothing printed.
    const std::string file = dir.File("drucker.pdf");
    // The answer fills the printer set-up with a file and a button; Cancel means no print and no
    // file.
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
    // The set-up dialog is the second logged line, and the '|' inside its answer is escaped with a
    // backslash.
    EXPECT_EQ(log[1], "ShowModal|Druckeinrichtung|TPrinterSetupDialog|||Datei=" + file + "\\|OK");

    // A printer that is not there and no file: the box says that none is
    // set up (it names no empty printer), and the print answers false.
    if (!QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "this machine has a printer; the print would reach it";
    // A printer name that does not exist and no output file: "OK" answers the set-up, and the
    // print then fails with a box instead of printing.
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
    // The failed print leaves nothing behind that stops the next one: a file chosen in the set-up
    // is written.
    ui::Modal().ClearLog();
    ui::Modal().PushAnswer("Datei=" + after + "|OK");
    EXPECT_TRUE(Report(report::ReportInfo(false, ""))->Start());
    EXPECT_NE(PdfText(after).find("Straße"), std::string::npos);
}

TEST_F(ReportPdf, ThePreviewsPrintButtonPrintsThroughThePrinterSetUp)
{
    // Scripted: the button, then the set-up; printed, the preview closes.
    const std::string file = dir.File("vorschau.pdf");
    // Answers are taken in order: the first goes to the preview, which asks to print, the second
    // to the set-up it opens. The set-up is logged first, inside the preview's turn.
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
    // Triggering the action prints through the set-up and accepts the preview dialog; only the
    // set-up is logged.
    print->trigger();
    EXPECT_EQ(preview.result(), QDialog::Accepted);
    EXPECT_NE(PdfText(clicked).find("Straße"), std::string::npos);
    ASSERT_EQ(ui::Modal().LogLines().size(), 1u);
    EXPECT_EQ(ui::Modal().LogLines()[0], "ShowModal|Druckeinrichtung|TPrinterSetupDialog|||Datei=" + clicked + "\\|OK");
}

TEST_F(ReportPdf, PreviewGoesThroughTheModalSeam)
{
    // Zustand makes the preview log its state, the page count and the current page, as a Dialog
    // line before the ShowModal line that records the answer.
    ui::Modal().PushAnswer("Zustand|Seite=1|OK");
    auto report = Report(report::ReportInfo(true, ""));
    EXPECT_TRUE(report->Start());
    const auto& log = ui::Modal().LogLines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "Dialog|Seitenansicht|Seiten=" + std::to_string(report->PageCount()) + "\\nSeite=1|||");
    EXPECT_EQ(log[1], "ShowModal|Seitenansicht|TMarvoReportPreview|||Zustand\\|Seite=1\\|OK");

    // Cancel closes it as well; without an answer it is refused.
    ui::Modal().ClearLog();
    // Cancel gives false, and the second Start, with no answer queued, is logged as
    // unscripted:Cancel and gives false too.
    ui::Modal().PushAnswer("Cancel");
    EXPECT_FALSE(report->Start());
    EXPECT_FALSE(report->Start());
    ASSERT_EQ(ui::Modal().LogLines().size(), 2u);
    EXPECT_EQ(ui::Modal().LogLines()[1], "ShowModal|Seitenansicht|TMarvoReportPreview|||unscripted:Cancel");
}

}  // namespace
