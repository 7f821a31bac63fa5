// The quick-help pane: the RTF reader, sections found by their whole id,
// the pane of a project window with its floating tool window.
#include "app/DaMo.h"
#include "mainwindow/FProjektierung.h"
#include "mainwindow/FormDockMeld.h"
#include "mainwindow/RtfText.h"
#include "platform/gridlib/Cell.h"
#include "platform/ui/Modal.h"
#include "platform/win/FileIo.h"
#include "tests/platform/TempDir.h"

#include <QApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

TEST(RtfToText, KeepsTextAndLinesDropsTheRest)
{
    const struct {
        const char* rtf;
        const char* text;
    } cases[] = {
        {R"({\rtf1\ansi Hallo\par Welt})", "Hallo\nWelt"},
        {R"({\rtf1{\fonttbl{\f0 Arial;}}{\colortbl;\red0\green0\blue0;}\f0 Text})", "Text"},
        {R"({\rtf1 Ger\'e4t \'fcber Stra\'dfe})", "Gerät über Straße"},
        {R"({\rtf1\uc1 Euro \u8364? und \u-3913? Ende})", "Euro € und \xEF\x82\xB7 Ende"},
        {R"({\rtf1 a\{b\}c\\d})", "a{b}c\\d"},
        {R"({\rtf1 {\*\generator Writer;}sichtbar})", "sichtbar"},
        {R"({\rtf1 {\info{\title Titel}}Inhalt\line neu\tab X})", "Inhalt\nneu\tX"},
        {R"({\rtf1 {\b fett} normal})", "fett normal"},
        {"{\\rtf1 Zeile\r\n1\\par\r\n#id5\\par}", "Zeile1\n#id5\n"},
        {R"({\rtf1 offen)", "offen"},  // a cut-off file gives what it has
        {R"(\)", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RtfToText(c.rtf), c.text) << c.rtf;
}

TEST(RtfToRuns, KeepsBoldItalicAndUnderline)
{
    const auto runs = RtfToRuns(R"({\rtf1 {\b fett} normal \i schief\i0  \ul unter\ulnone , \b\i beides\plain  schlicht\b0})");
    const struct {
        const char* text;
        bool bold, italic, underline;
    } expected[] = {
        {"fett", true, false, false},  {" normal ", false, false, false}, {"schief", false, true, false},
        {" ", false, false, false},    {"unter", false, false, true},    {", ", false, false, false},
        {"beides", true, true, false}, {" schlicht", false, false, false},
    };
    // ASSERT rather than EXPECT, since the loop below indexes expected by the positions in runs.
    ASSERT_EQ(runs.size(), std::size(expected));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].text, expected[i].text) << i;
        EXPECT_EQ(runs[i].bold, expected[i].bold) << i;
        EXPECT_EQ(runs[i].italic, expected[i].italic) << i;
        EXPECT_EQ(runs[i].underline, expected[i].underline) << i;
    }
}

TEST(QuickHelpSection, MatchesTheWholeId)
{
    // Markers whose ids share leading digits sit on both sides of #id5, so matching a prefix of
    // the id would return the wrong lines. #ID7 in capitals must still be found, and a section
    // ends at the next marker or at the end of the text.
    const std::string text = "Kopf\n#id50\nfünfzig\n#id5\nfünf a\nfünf b\n#ID7\nsieben\n#id500\nfünfhundert";
    const struct {
        int id;
        std::vector<std::string> lines;
        bool found;
    } cases[] = {
        {5, {"fünf a", "fünf b"}, true},
        {50, {"fünfzig"}, true},
        {500, {"fünfhundert"}, true},
        {7, {"sieben"}, true},
        {0, {}, false},
        {55, {}, false},
    };
    for (const auto& c : cases) {
        // found starts as the opposite of the expected value, so the check only passes if
        // QuickHelpSection wrote it.
        bool found = !c.found;
        EXPECT_EQ(QuickHelpSection(text, c.id, &found), c.lines) << c.id;
        EXPECT_EQ(found, c.found) << c.id;
    }
    // Line ends of either kind and blanks around the marker.
    EXPECT_EQ(QuickHelpSection("#id3 \r\neins\r\n#id4\r\n", 3), (std::vector<std::string>{"eins"}));
}

TEST(QuickHelpFile, HasASectionForEveryObjectTypeOfTheTree)
{
    std::string bytes;
    ASSERT_TRUE(win::ReadWholeFile(DOVRA_QUICKHELP_FILE, bytes));
    const std::string text = RtfToText(bytes);
    // Every listed object type needs a marker in the real help file, followed by at least two
    // lines.
    for (int typ : {111, 203, 5001, 5002, 5003, 5008, 806, 807, 6551, 6552, 6553, 6554, 6555, 6557, 6558, 6559, 6560,
                    6561, 6562, 6563, 6564, 6565, 6566, 6567, 6568, 6569, 6570, 6571, 6572, 6573, 6574, 6575, 6576,
                    6577, 6578, 6579, 6580, 6581, 6582, 6583, 6584, 6585, 6586, 6587, 6588, 6589, 6590, 6591, 6592,
                    6593, 6594}) {
        bool found = false;
        const auto lines = QuickHelpSection(text, typ, &found);
        EXPECT_TRUE(found) << typ;
        EXPECT_GE(lines.size(), 2u) << typ;
    }
    // The word only appears if the file's \'xx escapes were decoded.
    EXPECT_NE(text.find("Gerät"), std::string::npos) << "umlauts decoded";
}

// Each test gets a fresh temporary folder, its own TDM installed as the global DM, and a TFormVerw
// built by Open.
class QuickHelpPane : public ::testing::Test {
protected:
    TempDir dir;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TFormVerw> w;

    void SetUp() override
    {
        // Reset and scripted, so any dialog is logged instead of shown; the missing-file test
        // fails on any logged line.
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        // Set before TDM is built; the 1 overwrites any value already in the environment.
        setenv("DOVRA_COMMON_DOCUMENTS", dir.Path().c_str(), 1);
        dm = std::make_unique<TDM>();
        DM = dm.get();
        dm->IniFile = dir.File("dovra.ini");
    }
    void TearDown() override
    {
        // The window goes first while DM is still set, and pending events run before DM is cleared
        // and the module it points at is freed.
        w.reset();
        QApplication::processEvents();
        DM = nullptr;
        dm.reset();
        unsetenv("DOVRA_COMMON_DOCUMENTS");
        ui::Modal().Reset();
    }
    // Writes the content in binary so CR LF pairs and RTF bytes reach the file unchanged, and
    // points the module at it before the window is made. It then shows the window and opens its
    // pane; index decides whether the pane may add an index line.
    void Open(const std::string& file, const std::string& content, bool index = false)
    {
        std::ofstream(dir.File(file), std::ios::binary) << content;
        dm->QuickHelpFile = dir.File(file);
        w = std::make_unique<TFormVerw>(nullptr, nullptr, 0);
        w->ShowQuickHelpIndex = index;
        w->resize(700, 400);
        w->show();
        w->CreateMeldeFenster();
    }
    std::string Shown() const { return w->RichEditMeld->toPlainText().toStdString(); }
    static TCell Cell(int id)
    {
        TCell c;
        c.HilfeId = id;
        return c;
    }
};

TEST_F(QuickHelpPane, TextFileShowsExactlyTheSection)
{
    Open("hilfe.txt", "#id50\nfünfzig\n#id5\nfünf\nnoch fünf\n#id6\nsechs\n", true);
    w->GridEnterCell(Cell(5));
    EXPECT_EQ(Shown(), "fünf\nnoch fünf") << "a text file gets no index line";
    EXPECT_EQ(w->QuickHelpId, 5);
    w->GridEnterCell(Cell(50));
    EXPECT_EQ(Shown(), "fünfzig");
}

TEST_F(QuickHelpPane, RtfSectionWithIdThatIsAPrefixOfAnother)
{
    // Section 50 before section 5: the id 5 shows its own section.
    Open("hilfe.rtf", R"({\rtf1\ansi #id50\par F\'fcnfzig\par #id5\par F\'fcnf\par #id51\par x\par})", true);
    w->GridEnterCell(Cell(5));
    EXPECT_EQ(Shown(), "Index: #id5\nFünf");
    w->GridEnterCell(Cell(50));
    EXPECT_EQ(Shown(), "Index: #id50\nFünfzig");
    w->GridEnterCell(Cell(9));
    EXPECT_EQ(Shown(), "Index: #id9") << "a missing section leaves only the index line";
    EXPECT_TRUE(w->RichEditMeld->isReadOnly());
}

TEST_F(QuickHelpPane, RtfKeepsItsFormattingAndParagraphs)
{
    Open("hilfe.rtf", R"({\rtf1\ansi #id1\par {\b\cf1 Ger\'e4t}\par Text mit {\i schief} und \ul unter\ulnone .\par\par #id2\par x\par})");
    w->GridEnterCell(Cell(1));
    EXPECT_EQ(Shown(), "Gerät\nText mit schief und unter.");
    const QTextDocument* doc = w->RichEditMeld->document();
    ASSERT_EQ(doc->blockCount(), 2) << "one paragraph per line";
    // The format of the character at a position of a block.
    auto format = [&](int block, int position) {
        QTextCursor c(doc->findBlockByNumber(block));
        c.setPosition(c.block().position() + position + 1);
        return c.charFormat();
    };
    EXPECT_EQ(format(0, 0).fontWeight(), QFont::Bold);
    EXPECT_EQ(format(1, 0).fontWeight(), QFont::Normal);
    EXPECT_FALSE(format(1, 0).fontItalic());
    EXPECT_TRUE(format(1, 9).fontItalic()) << "schief";
    EXPECT_TRUE(format(1, 20).fontUnderline()) << "unter";
    EXPECT_FALSE(format(1, 26).fontUnderline());
}

TEST_F(QuickHelpPane, ACellWithoutHelpIdShowsNoSection)
{
    // The help id is the cell's own: one without an id loads no section,
    // not even one of an object kind.
    Open("hilfe.rtf", R"({\rtf1 #id6551\par Anzeige\par #id1\par eins\par})");
    // A zero id loads nothing: no text, no load counted, and QuickHelpId stays 0.
    w->GridEnterCell(Cell(0));
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(w->QuickHelpLoads, 0);
    EXPECT_EQ(w->QuickHelpId, 0);
    w->GridEnterCell(Cell(6551));
    EXPECT_EQ(Shown(), "Anzeige");
}

TEST_F(QuickHelpPane, LoadsOncePerIdAndNeedsTheFileAndTheBox)
{
    Open("hilfe.rtf", R"({\rtf1 #id1\par eins\par #id2\par zwei\par})");
    // The same id entered twice loads once; a new id loads again.
    w->GridEnterCell(Cell(1));
    w->GridEnterCell(Cell(1));
    EXPECT_EQ(w->QuickHelpLoads, 1);
    EXPECT_EQ(Shown(), "eins");
    w->GridEnterCell(Cell(2));
    EXPECT_EQ(w->QuickHelpLoads, 2);

    // Without the file nothing changes.
    w->QuickHelpFile = dir.File("fehlt.rtf");
    w->GridEnterCell(Cell(1));
    EXPECT_EQ(Shown(), "zwei");
    EXPECT_EQ(w->QuickHelpLoads, 2);
    // A missing file must not raise a dialog either.
    for (const auto& l : ui::Modal().LogLines())
        ADD_FAILURE() << "modal: " << l;
}

// The script command "Hilfe ID" takes the whole text as the id; anything
// else is refused with a reason and shows nothing.
TEST_F(QuickHelpPane, TheScriptCommandTakesOnlyAWholeNumber)
{
    Open("hilfe.rtf", R"({\rtf1 #id1\par eins\par #id2\par zwei\par})");
    // The whole text after "Hilfe" must parse as an int; letters, a trailing letter and a bare
    // sign are refused. 4294967297 is 2^32 + 1: a 32-bit wrap would turn it into 1 and show
    // "eins", but it must be refused and leave "zwei".
    const struct {
        const char* line;
        bool done;
        const char* shown;
    } cases[] = {
        {"Hilfe 2", true, "zwei"},         {"Hilfe abc", false, "zwei"}, {"Hilfe 1x", false, "zwei"},
        {"Hilfe 4294967297", false, "zwei"}, {"Hilfe -", false, "zwei"},  {"Hilfe 1", true, "eins"},
    };
    for (const auto& c : cases) {
        std::string reason;
        EXPECT_EQ(w->RunScriptCommand(c.line, reason), c.done) << c.line;
        EXPECT_EQ(reason.empty(), c.done) << c.line << ": " << reason;
        EXPECT_EQ(Shown(), c.shown) << c.line;
    }
}

TEST_F(QuickHelpPane, TearOffDockBackAndClose)
{
    Open("hilfe.rtf", R"({\rtf1 #id1\par eins\par})");
    QTextEdit* box = w->RichEditMeld;
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(w->PanelMeld->isHidden());
    w->CreateMeldeFenster();
    EXPECT_EQ(w->RichEditMeld, box) << "opening an open pane makes no second box";
    EXPECT_EQ(w->findChildren<QTextEdit*>().size(), 1);

    // Floating hides the docked panel and turns DockMeld into a titled window of its own with a
    // non-empty rectangle; floating back reverses all three.
    w->FloatQuickHelp(true);
    EXPECT_TRUE(w->QuickHelpFloating());
    EXPECT_TRUE(w->PanelMeld->isHidden());
    EXPECT_TRUE(w->DockMeld->isWindow());
    EXPECT_EQ(w->DockMeld->windowTitle().toStdString(), "Parameter Hilfe");
    EXPECT_FALSE(w->DockRect().isEmpty());
    w->FloatQuickHelp(false);
    EXPECT_FALSE(w->QuickHelpFloating());
    EXPECT_FALSE(w->PanelMeld->isHidden());
    EXPECT_FALSE(w->DockMeld->isWindow());

    // The main window hides a floating box with itself and shows it again;
    // neither closes the pane.
    w->FloatQuickHelp(true);
    // Hiding the floating window keeps the pane, so HasQuickHelp stays true and ShowQuickHelp
    // brings the window back.
    w->HideQuickHelp();
    EXPECT_TRUE(w->DockMeld->isHidden());
    EXPECT_TRUE(w->HasQuickHelp());
    w->ShowQuickHelp();
    EXPECT_FALSE(w->DockMeld->isHidden());

    w->GridEnterCell(Cell(1));
    // Closing the floating window closes the pane itself and resets QuickHelpId to 0, so the same
    // id loads again further down.
    w->DockMeld->close();  // the floating tool window's close box
    EXPECT_FALSE(w->HasQuickHelp());
    EXPECT_EQ(w->QuickHelpId, 0);
    EXPECT_TRUE(w->PanelMeld->isHidden());
    // Pending events run first, so ShowQuickHelp sees the pane as the close left it.
    QApplication::processEvents();
    w->ShowQuickHelp();
    EXPECT_FALSE(w->HasQuickHelp()) << "showing opens no closed pane";
    w->CreateMeldeFenster();
    ASSERT_TRUE(w->HasQuickHelp());
    EXPECT_FALSE(w->PanelMeld->isHidden());
    w->GridEnterCell(Cell(1));
    EXPECT_EQ(Shown(), "eins") << "the section loads again";
}

}  // namespace

int main(int argc, char** argv)
{
    // QApplication comes first because the fixture builds widgets; both constructors take argc by
    // reference and strip the options they handle.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
