// The change dialog of the group-address check: its tree in three and two
// levels and in the free view, the overlay of a wrong type, the target's
// selection, the OK rule, typing, search and add under new and existing
// nodes, "Keine Adresse", and a tree built once; driven through the handlers.
#include "groupaddress/DlgGrpAddrChange.h"
#include "groupaddress/DlgNewGrpAddrName.h"
#include "groupaddress/GaImages.h"
#include "groupaddress/GroupAddressRange.h"
#include "groupaddress/GroupAddressRangeMngr.h"
#include "platform/basicf/DatenTransport.h"
#include "tests/fakes/DeviceMainWindow.h"
#include "tests/groupaddress/GaMirror.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <stdexcept>

namespace {

// The nodes of a tree, one line each, indented by depth: the text, " (x)"
// for the overlay, " *" for the selected node.
std::string Dump(const TFDlgGrpAddrChange& dlg)
{
    // Walks every item of the dialog's tree and builds one line per node, so whole trees can be
    // compared as strings; an item with no parent is the root and has depth 0.
    std::string out;
    // QTreeWidgetItemIterator visits items in pre-order, so each child's line comes right after
    // its parent and siblings keep the tree's order; the expected strings depend on that.
    for (QTreeWidgetItemIterator it(dlg.TreeView); *it; ++it) {
        int depth = 0;
        // Depth is the number of ancestors, so a sub group in the three-level view has three and
        // gets three leading blanks, e.g. "   1/0/1 Adresse 2049".
        for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent())
            ++depth;
        out += std::string(depth, ' ') + (*it)->text(0).toStdString();
        if (dlg.HasOverlay(TFDlgGrpAddrChange::Node(*it)))
            out += " (x)";
        // Only the dialog's selected node gets " *"; the trees opened with target 0 have none.
        if (dlg.Selected() == *it)
            out += " *";
        out += "\n";
    }
    return out;
}

// Counts every item, the root included, so the add test can check how many nodes a new address
// created.
int NodeCount(const TFDlgGrpAddrChange& dlg)
{
    int n = 0;
    for (QTreeWidgetItemIterator it(dlg.TreeView); *it; ++it)
        ++n;
    return n;
}

// Each test gets a fresh mirror of project groups, a fresh entry and an empty list of addresses
// still to create; the dialog receives pointers to the entry, to that list and to result, and
// writes into them.
class GrpAddrChange : public ::testing::Test {
protected:
    GaMirror mirror;
    TRecGroupAddrInfo entry;
    TNewGroupAddrList newAddresses;
    // -1 marks "not written"; the dialog writes 0 for no address, or the chosen address.
    int result = -1;

    void SetUp() override
    {
        // The modal service is shared by all tests, so each test starts with an empty log and
        // answer queue, and in scripted mode boxes and nested dialogs take the answers queued with
        // PushAnswer.
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        // Made out of number order: the tree sorts them.
        mirror.Sub(A(3, 1, 255), 0);
        // The second argument is the sub group's type; A(main, middle, sub) gives main*2048 +
        // middle*256 + sub, e.g. A(1, 2, 10) = 2048 + 512 + 10 = 2570, as the tree text shows.
        mirror.Sub(A(1, 2, 10), 0);
        mirror.Sub(A(1, 0, 3), 7);   // 1 byte: wrong for the entry
        mirror.Sub(A(1, 0, 1), 0);   // 1 bit: fits
        mirror.Sub(A(1, 0, 2), -1);  // no objects yet: fits any
        // The entry's current address is the sub group of the wrong type, so its node carries the
        // overlay and the labels show 1/0/3.
        entry.Adresse = A(1, 0, 3);
        entry.ObjektTyp = 1;  // a 1-bit object: wanted sub-group type 0
        // Both texts reach the labels unchanged: "Adresse (Typ: 1 Bit):" and "Status: falscher
        // Typ".
        entry.TypText = "1 Bit";
        entry.StatusText = "falscher Typ";
    }
    // Clears answers a test left unused, so they cannot leak into the next suite.
    void TearDown() override { ui::Modal().Reset(); }

    // target becomes the entry's Ziel before construction; three picks the three-level view over
    // the two-level one, and free picks the range view.
    std::unique_ptr<TFDlgGrpAddrChange> Open(int target = 0, bool three = true, bool free = false)
    {
        entry.Ziel = target;
        auto dlg = std::make_unique<TFDlgGrpAddrChange>(nullptr, &entry, mirror.mains, mirror.subs, three, free,
                                                        &newAddresses, &result);
        // The tests read the tree and the selection right after Open, so the activation step runs
        // here.
        dlg->FormActivate();
        return dlg;
    }
    // Sends each character through the dialog's key filter and inserts it only if the filter
    // passes it, as a real key press would; every key also disables OK.
    static void Type(TFDlgGrpAddrChange& dlg, const std::string& text)
    {
        dlg.EditSollGa->clear();
        for (char c : text)
            if (dlg.EditSollGaKeyPress(c))
                dlg.EditSollGa->insert(QString(QChar::fromLatin1(c)));
    }
    // Setting the current item is the click the dialog reacts to, as the edit and OK checks show;
    // only the first node with that exact text is taken, and a missing text fails the test without
    // stopping it.
    static void Click(TFDlgGrpAddrChange& dlg, const std::string& text)
    {
        for (QTreeWidgetItemIterator it(dlg.TreeView); *it; ++it)
            if ((*it)->text(0).toStdString() == text) {
                dlg.TreeView->setCurrentItem(*it);
                return;
            }
        ADD_FAILURE() << "no node " << text;
    }
    // Keeps only the lines for message boxes and modal dialogs, so other log lines do not change
    // the counts.
    std::vector<std::string> Boxes()
    {
        std::vector<std::string> out;
        for (const auto& l : ui::Modal().LogLines())
            if (l.starts_with("MessageBox|") || l.starts_with("ShowModal|"))
                out.push_back(l);
        return out;
    }
};

// The tree of the fixture's five sub groups in the three-level view, sorted by number though they
// were made out of order; target 0 leaves no node selected.
const char* const kThreeLevels =
    "Gruppenadressen\n"
    " 1 Haupt 1\n"
    "  0 Mitte 1/0\n"
    "   1/0/1 Adresse 2049\n"
    "   1/0/2 Adresse 2050\n"
    "   1/0/3 Adresse 2051 (x)\n"
    "  2 Mitte 1/2\n"
    "   1/2/10 Adresse 2570\n"
    " 3 Haupt 3\n"
    "  1 Mitte 3/1\n"
    "   3/1/255 Adresse 6655\n";

}  // namespace

TEST_F(GrpAddrChange, TheTreeOfThreeLevelsInNumberOrderWithTheOverlayOfTheWrongType)
{
    // Open() uses target 0, three levels and the project view.
    auto dlg = Open();
    EXPECT_EQ(Dump(*dlg), kThreeLevels);
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Gruppenadresse wechseln");
    EXPECT_EQ(dlg->lblIstGa->text().toStdString(), "Adresse: 1/0/3");
    EXPECT_EQ(dlg->lblSatusIstGa->text().toStdString(), "Status: falscher Typ");
    EXPECT_EQ(dlg->lblGrpAddrEditText->text().toStdString(), "Adresse (Typ: 1 Bit):");
    EXPECT_EQ(dlg->btnNoGroupAddr->text().toStdString(), "Kei&ne Adresse");
    // The pictures: root 1, main 2, middle 3, sub 4, the wrong type with the overlay.
    const QTreeWidgetItem* root = dlg->TreeView->topLevelItem(0);
    // The root starts expanded; the test checks no other node's state.
    EXPECT_TRUE(root->isExpanded());
    // Icons are compared by pixmap cache key, so each node must use the very image
    // gaimages::TreeImage returns for its level.
    EXPECT_EQ(root->icon(0).cacheKey(), gaimages::TreeImage(1).cacheKey());
    EXPECT_EQ(root->child(0)->icon(0).cacheKey(), gaimages::TreeImage(2).cacheKey());
    EXPECT_EQ(root->child(0)->child(0)->icon(0).cacheKey(), gaimages::TreeImage(3).cacheKey());
    EXPECT_EQ(root->child(0)->child(0)->child(0)->icon(0).cacheKey(), gaimages::TreeImage(4).cacheKey());
    EXPECT_EQ(root->child(0)->child(0)->child(2)->icon(0).cacheKey(), gaimages::TreeImage(4, true).cacheKey());
    // The third child of 1/0 is 1/0/3; its data keeps the sub number 3, the type 7 and the full
    // address.
    const TGaTreeNode* wrong = TFDlgGrpAddrChange::Node(root->child(0)->child(0)->child(2));
    ASSERT_TRUE(wrong->Data);
    EXPECT_EQ(wrong->Data->GrpAddr, 3);
    EXPECT_EQ(wrong->Data->SubAdrTyp, 7);
    EXPECT_EQ(wrong->Data->KomplettGrpAdr, A(1, 0, 3));
}

TEST_F(GrpAddrChange, AddressesStillToCreateGetTheirGroupsInTheTree)
{
    // 1/0/9 fits under the existing 1/0, while 5/3/7 and 5/3/8 share one new main group [5] and
    // one new middle group [3], each created once.
    newAddresses.push_back({A(1, 0, 9), "Neu", 0});
    newAddresses.push_back({A(5, 3, 7), "Weit", 0});
    newAddresses.push_back({A(5, 3, 8), "Daneben", 0});
    auto dlg = Open();
    EXPECT_EQ(Dump(*dlg), "Gruppenadressen\n"
                          " 1 Haupt 1\n"
                          "  0 Mitte 1/0\n"
                          "   1/0/1 Adresse 2049\n"
                          "   1/0/2 Adresse 2050\n"
                          "   1/0/3 Adresse 2051 (x)\n"
                          "   [9]Neu\n"
                          "  2 Mitte 1/2\n"
                          "   1/2/10 Adresse 2570\n"
                          " 3 Haupt 3\n"
                          "  1 Mitte 3/1\n"
                          "   3/1/255 Adresse 6655\n"
                          " [5] Neue Hauptgruppe\n"
                          "  [3] Neue Mittelgruppe\n"
                          "   [7]Weit\n"
                          "   [8]Daneben\n");
    // The lists: ids of the dialog's own groups are free in their list.
    ASSERT_EQ(dlg->MainList().size(), 3u);
    // The new main group comes last in the main list; it has no project object behind it.
    const TRecGA& neuMain = dlg->MainList().back();
    EXPECT_EQ(neuMain.GrpAddr, 5);
    EXPECT_EQ(neuMain.Object, nullptr);
    for (const TRecGA& m : dlg->MainList()) {
        if (&m != &neuMain) {
            EXPECT_NE(m.Id, neuMain.Id);
        }
    }
    // Ids 1, 3, 2 and 5 leave 4 as the lowest unused positive id; an empty list gives 1.
    std::vector<TRecGA> ids(4);
    for (int i : {0, 1, 2, 3})
        ids[i].Id = std::array{1, 3, 2, 5}[i];
    EXPECT_EQ(TFDlgGrpAddrChange::GetFreeId(ids), 4);
    EXPECT_EQ(TFDlgGrpAddrChange::GetFreeId({}), 1);
}

TEST_F(GrpAddrChange, TwoLevelsPutTheSubGroupsUnderTheMainGroupByTheirElevenBits)
{
    // In two levels the sub part is the middle group's 3 bits and the sub group's 8 together:
    // 2/3/4 gives 3*256 + 4 = 772, shown as "[772]Zwei".
    newAddresses.push_back({A(2, 3, 4), "Zwei", 0});
    auto dlg = Open(0, false);
    EXPECT_EQ(Dump(*dlg), "Gruppenadressen\n"
                          " 1 Haupt 1\n"
                          "  1/0/1 Adresse 2049\n"
                          "  1/0/2 Adresse 2050\n"
                          "  1/0/3 Adresse 2051 (x)\n"
                          "  1/2/10 Adresse 2570\n"
                          " [2] Neue Hauptgruppe\n"
                          "  [772]Zwei\n"
                          " 3 Haupt 3\n"
                          "  3/1/255 Adresse 6655\n");
    // The current address 1/0/3 reads as main 1 and eleven-bit value 0*256 + 3 = 3.
    EXPECT_EQ(dlg->lblIstGa->text().toStdString(), "Adresse: 1/3");
    // The fourth sub group under main 1 is 1/2/10, whose eleven-bit value is 2*256 + 10 = 522.
    const QTreeWidgetItem* sub = dlg->TreeView->topLevelItem(0)->child(0)->child(3);
    EXPECT_EQ(TFDlgGrpAddrChange::Node(const_cast<QTreeWidgetItem*>(sub))->Data->GrpAddr, 522);
}

TEST_F(GrpAddrChange, TheTargetIsSelectedAndTheOkButtonFollowsItsType)
{
    struct Case {
        unsigned short target;
        const char* selected;  // empty: none
        const char* edit;
        bool ok;
    };
    // A target found in the tree is selected and written to the edit; a missing or zero target
    // leaves nothing selected and an empty edit, and OK then stays enabled.
    const Case cases[] = {
        {A(1, 0, 1), "1/0/1 Adresse 2049", "1/0/1", true},
        {A(1, 0, 2), "1/0/2 Adresse 2050", "1/0/2", true},   // type -1 fits
        {A(1, 0, 3), "1/0/3 Adresse 2051", "1/0/3", false},  // wrong type
        {0, "", "", true},                                   // no target: OK gives 0
        {A(9, 0, 9), "", "", true},                          // not in the tree
    };
    for (const Case& c : cases) {
        auto dlg = Open(c.target);
        const TGaTreeNode* s = dlg->Selected();
        EXPECT_EQ(s ? s->text(0).toStdString() : std::string(), c.selected) << c.target;
        if (s) {
            // The selected sub group's middle and main groups are expanded so that it can be seen.
            EXPECT_TRUE(s->parent()->isExpanded());
            EXPECT_TRUE(s->parent()->parent()->isExpanded());
        }
        EXPECT_EQ(dlg->EditSollGa->text().toStdString(), c.edit) << c.target;
        EXPECT_EQ(dlg->ButtonOk->isEnabled(), c.ok) << c.target;
        if (c.ok) {
            result = -1;
            dlg->ButtonOkClick();
            // With a node selected OK writes the target; with none it writes 0, also for 9/0/9,
            // which is not in the tree.
            EXPECT_EQ(result, c.selected[0] ? c.target : 0) << c.target;
        }
    }
}

TEST_F(GrpAddrChange, ChoosingANodeShowsItsAddressAndOnlyAFittingSubGroupCanBeConfirmed)
{
    auto dlg = Open();
    struct Step {
        const char* node;
        const char* edit;
        bool ok;
    };
    // Only a sub group writes its address to the edit; main, middle and root keep the previous
    // text and disable OK, and a sub group of the wrong type writes its address but also disables
    // OK.
    const Step steps[] = {
        {"1/0/2 Adresse 2050", "1/0/2", true},
        {"1 Haupt 1", "1/0/2", false},  // a main group: the edit keeps its text
        {"1/0/3 Adresse 2051", "1/0/3", false},
        {"0 Mitte 1/0", "1/0/3", false},
        {"Gruppenadressen", "1/0/3", false},
        {"3/1/255 Adresse 6655", "3/1/255", true},
    };
    for (const Step& s : steps) {
        Click(*dlg, s.node);
        EXPECT_EQ(dlg->EditSollGa->text().toStdString(), s.edit) << s.node;
        EXPECT_EQ(dlg->ButtonOk->isEnabled(), s.ok) << s.node;
    }
    dlg->ButtonOkClick();
    // The last step chose 3/1/255, so OK writes A(3, 1, 255) = 6655.
    EXPECT_EQ(result, A(3, 1, 255));
}

TEST_F(GrpAddrChange, TheKeyFilterPassesDigitsAndSeparatorsAndEveryKeyDisablesOk)
{
    auto dlg = Open(A(1, 0, 1));
    struct Key {
        char key;
        bool passes;
    };
    for (const Key& k : {Key{'7', true}, Key{'/', true}, Key{' ', true}, Key{'.', true}, Key{',', true},
                         Key{'-', true}, Key{'\b', true}, Key{'x', false}, Key{'+', false}, Key{';', false}}) {
        // Choosing 1/0/1 again re-enables OK before each key, so every key's effect on OK is seen
        // on its own.
        dlg->TreeViewChange(dlg->Selected());  // the chosen 1/0/1 again
        ASSERT_TRUE(dlg->ButtonOk->isEnabled());
        // The filter lets digits, the separators / blank . , - and backspace through and refuses
        // every other key tried; passed or refused, every key disables OK.
        EXPECT_EQ(dlg->EditSollGaKeyPress(k.key), k.passes) << k.key;
        EXPECT_FALSE(dlg->ButtonOk->isEnabled()) << k.key;
    }
    // Real keys reach the edit only through the filter.
    dlg->EditSollGa->clear();
    // Key events sent to the edit pass the same filter, so "x" is dropped and the text becomes
    // "1/".
    for (const auto& [key, text] : {std::pair{Qt::Key_1, "1"}, {Qt::Key_X, "x"}, {Qt::Key_Slash, "/"}}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString::fromLatin1(text));
        QApplication::sendEvent(dlg->EditSollGa, &press);
    }
    EXPECT_EQ(dlg->EditSollGa->text().toStdString(), "1/");
    // The search button follows the edit: enabled with text, disabled when it is empty.
    EXPECT_TRUE(dlg->btnSearchAdd->isEnabled());
    dlg->EditSollGa->clear();
    EXPECT_FALSE(dlg->btnSearchAdd->isEnabled());
    // Enter searches.
    dlg->EditSollGa->setText("3.1.255");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(dlg->EditSollGa, &enter);
    ASSERT_NE(dlg->Selected(), nullptr);
    EXPECT_EQ(dlg->Selected()->text(0).toStdString(), "3/1/255 Adresse 6655");
    EXPECT_TRUE(dlg->ButtonOk->isEnabled());
}

TEST_F(GrpAddrChange, InvalidAddressesAreRefusedWithTheirBoxAndChangeNothing)
{
    struct Case {
        bool three;
        const char* text;
    };
    // Refused in three levels: 0/0/0, main 32, middle 8, sub 256, two parts and an empty part; in
    // two levels: 0/0, an eleven-bit part of 2048 and three parts.
    for (const Case& c : {Case{true, "0/0/0"}, Case{true, "32/0/1"}, Case{true, "1/8/1"}, Case{true, "1/0/256"},
                          Case{true, "1/0"}, Case{true, "1//1"}, Case{false, "0/0"}, Case{false, "1/2048"},
                          Case{false, "1/0/1"}}) {
        ui::Modal().ClearLog();
        auto dlg = Open(A(1, 0, 1), c.three);
        const std::string before = Dump(*dlg);
        dlg->EditSollGa->setText(c.text);
        dlg->btnSearchAddClick();
        // Exactly one error box per case; the tree and the list of new addresses stay as they
        // were.
        ASSERT_EQ(Boxes().size(), 1u) << c.text;
        EXPECT_NE(Boxes()[0].find("Es wurde eine ungültige Gruppenadresse eingegeben!|Error|OK"), std::string::npos)
            << Boxes()[0];
        EXPECT_EQ(Dump(*dlg), before) << c.text;
        EXPECT_TRUE(newAddresses.empty());
    }
    // Blanks only: no address, no box.
    ui::Modal().ClearLog();
    auto dlg = Open();
    dlg->EditSollGa->setText("   ");
    dlg->btnSearchAddClick();
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(GrpAddrChange, SearchFindsAnAddressInEitherViewAndAnySeparators)
{
    struct Case {
        bool three;
        const char* text;
        const char* node;
        bool ok;  // OK follows the type as for a click: -1 fits, a wrong type does not
    };
    // Blanks, dots, dashes and commas all separate parts; in two levels "1/522" is 1/2/10 (2*256 +
    // 10) and "1/2" is 1/0/2.
    const Case cases[] = {
        {true, "1.0-2", "1/0/2 Adresse 2050", true},   {true, " 1 2 10 ", "1/2/10 Adresse 2570", true},
        {true, "1/0/3", "1/0/3 Adresse 2051", false},  {false, "1/522", "1/2/10 Adresse 2570", true},
        {false, "3,511", "3/1/255 Adresse 6655", true}, {false, "1/2", "1/0/2 Adresse 2050", true},
    };
    for (const Case& c : cases) {
        ui::Modal().ClearLog();
        auto dlg = Open(0, c.three);
        // The key that typed the text has left OK disabled.
        dlg->EditSollGaKeyPress('1');
        dlg->EditSollGa->setText(c.text);
        dlg->btnSearchAddClick();
        ASSERT_NE(dlg->Selected(), nullptr) << c.text;
        EXPECT_EQ(dlg->Selected()->text(0).toStdString(), c.node);
        EXPECT_EQ(dlg->ButtonOk->isEnabled(), c.ok) << c.text;
        EXPECT_TRUE(Boxes().empty()) << c.text;
    }
}

TEST_F(GrpAddrChange, AnAddressNotFoundIsAddedUnderNewAndExistingNodesOnce)
{
    struct Case {
        bool three;
        const char* typed;
        const char* name;            // the name dialog's answer
        const char* question;        // the address in the question
        std::vector<std::string> path;  // from the main node down to the new node
        unsigned short address;
        const char* listName;
    };
    // An empty name ("OK" alone) becomes "Neue Untergruppe", and the question keeps the typed
    // parts as they were, leading zero included, joined by slashes.
    const Case cases[] = {
        {true, "1/0/9", "OK Licht", "[1/0/9]", {"1 Haupt 1", "0 Mitte 1/0", "[9]Licht"}, A(1, 0, 9), "Licht"},
        {true, "1/5/9", "OK", "[1/5/9]",
         {"1 Haupt 1", "[5] Neue Mittelgruppe", "[9]Neue Untergruppe"}, A(1, 5, 9), "Neue Untergruppe"},
        {true, "07.1.2", "OK Zentral", "[07/1/2]",
         {"[7] Neue Hauptgruppe", "[1] Neue Mittelgruppe", "[2]Zentral"}, A(7, 1, 2), "Zentral"},
        // Two levels: "1/515" is 1 x 2048 + 515.
        {false, "1/515", "OK Zwei", "[1/515]", {"1 Haupt 1", "[515]Zwei"}, 2563, "Zwei"},
        {false, "4/3", "OK Vier", "[4/3]", {"[4] Neue Hauptgruppe", "[3]Vier"}, A(4, 0, 3), "Vier"},
    };
    for (const Case& c : cases) {
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        newAddresses.clear();
        auto dlg = Open(0, c.three);
        const int nodes = NodeCount(*dlg);
        // Answers are taken in order: "Yes" for the question, then the name dialog's answer.
        ui::Modal().PushAnswer("Yes");
        ui::Modal().PushAnswer(c.name);
        Type(*dlg, c.typed);
        dlg->btnSearchAddClick();
        const auto boxes = Boxes();
        ASSERT_EQ(boxes.size(), 2u) << c.typed;
        EXPECT_EQ(boxes[0], std::string("MessageBox|Hinweis|Die Gruppenadresse ") + c.question +
                                " wurde nicht gefunden!\\n\\nSoll diese angelegt werden?|Question|YesNo|Yes");
        EXPECT_NE(boxes[1].find("|Gruppenadresse anlegen|TDlgNewGrpAddrName|"), std::string::npos) << boxes[1];
        // The new node is selected, in its place, and can be confirmed.
        const TGaTreeNode* s = dlg->Selected();
        ASSERT_NE(s, nullptr) << c.typed;
        std::vector<std::string> path;
        // Climbs from the new node to just below the root, so path starts at the main group.
        for (const QTreeWidgetItem* n = s; n->parent(); n = n->parent())
            path.insert(path.begin(), n->text(0).toStdString());
        EXPECT_EQ(path, c.path) << c.typed;
        // Nodes in the path that start with "[" are new: for 1/0/9 the path has 3 nodes, 2 of them
        // existing, so the tree grows by 1; for "[4] Neue Hauptgruppe" every node in the path is
        // new.
        EXPECT_EQ(NodeCount(*dlg), nodes + static_cast<int>(c.path.size()) -
                                       (c.path[0].starts_with("[") ? 0 : c.path[1].starts_with("[") ? 1 : 2));
        EXPECT_TRUE(dlg->ButtonOk->isEnabled());
        ASSERT_EQ(newAddresses.size(), 1u);
        EXPECT_EQ(newAddresses.back().Adresse, c.address);
        EXPECT_EQ(newAddresses.back().Name, c.listName);
        // The new address takes the sub-group type the entry wants, 0 for its 1-bit object.
        EXPECT_EQ(newAddresses.back().SubGroupTyp, 0);
        // Searched again it is found: no question, not added twice.
        Type(*dlg, c.typed);
        dlg->btnSearchAddClick();
        EXPECT_EQ(Boxes().size(), 2u);
        EXPECT_EQ(newAddresses.size(), 1u);
        EXPECT_EQ(dlg->Selected(), s);
        dlg->ButtonOkClick();
        EXPECT_EQ(result, c.address);
        // A new main or middle group offers no address to confirm.
        if (c.path[0].starts_with("[")) {
            Click(*dlg, c.path[0]);
            EXPECT_FALSE(dlg->ButtonOk->isEnabled()) << c.typed;
            EXPECT_EQ(TFDlgGrpAddrChange::Node(dlg->TreeView->currentItem())->Data->KomplettGrpAdr, 0);
        }
    }
}

TEST_F(GrpAddrChange, ADeclinedQuestionOrACancelledNameCreatesNothing)
{
    // nullptr stands for answering "No" to the question; "Cancel" answers Yes and then cancels the
    // name dialog.
    for (const char* name : {static_cast<const char*>(nullptr), "Cancel"}) {
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        auto dlg = Open(A(1, 0, 1));
        const std::string before = Dump(*dlg);
        ui::Modal().PushAnswer(name ? "Yes" : "No");
        if (name)
            ui::Modal().PushAnswer(name);
        Type(*dlg, "1/0/9");
        dlg->btnSearchAddClick();
        EXPECT_EQ(Boxes().size(), name ? 2u : 1u);
        // Typing disabled OK and nothing new was chosen, so it stays disabled and the tree keeps
        // the target selection it had.
        EXPECT_FALSE(dlg->ButtonOk->isEnabled());
        EXPECT_TRUE(newAddresses.empty());
        EXPECT_EQ(Dump(*dlg), before);
    }
}

TEST_F(GrpAddrChange, TheTreeIsBuiltOnceWhateverActivatesTheDialog)
{
    auto dlg = Open();
    ui::Modal().PushAnswer("Yes");
    ui::Modal().PushAnswer("OK Neu");
    // Adds [9]Neu under 1/0 before the dialog is activated and shown again.
    Type(*dlg, "1/0/9");
    dlg->btnSearchAddClick();
    const std::string built = Dump(*dlg);
    dlg->FormActivate();
    dlg->show();
    QApplication::processEvents();
    dlg->hide();
    dlg->FormActivate();
    EXPECT_EQ(Dump(*dlg), built);
    // 11 lines of the three-level tree plus the added node give 12; building again would have lost
    // or doubled it.
    EXPECT_EQ(std::count(built.begin(), built.end(), '\n'), 12);
}

TEST_F(GrpAddrChange, NoAddressEmptiesTheChoiceAndConfirmsZero)
{
    auto dlg = Open(A(1, 0, 3));
    EXPECT_FALSE(dlg->ButtonOk->isEnabled());
    // The button writes 0 at once, clears selection and edit, and enables OK, though the target
    // was of the wrong type.
    dlg->btnNoGroupAddrClick();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(dlg->Selected(), nullptr);
    EXPECT_TRUE(dlg->EditSollGa->text().isEmpty());
    EXPECT_TRUE(dlg->ButtonOk->isEnabled());
    result = -1;
    dlg->ButtonOkClick();
    EXPECT_EQ(result, 0);
}

TEST_F(GrpAddrChange, GroupObjectsWithoutTheirEtsGroupGiveNoTreeButTheButtonsWork)
{
    // A main group object whose ETS group pointer is null; with it in the mirror the dialog builds
    // no tree at all.
    TGrpAdrDaten daten;
    daten.GrpAddr = 9;
    mirror.mains[999] = new TMarvoGrpAdrMain(nullptr, 0, 0, "ohne", 1, nullptr, daten);
    auto dlg = Open(A(1, 0, 1));
    EXPECT_EQ(dlg->TreeView->topLevelItemCount(), 0);
    dlg->EditSollGa->setText("1/0/1");
    // With no tree the search button stays disabled even with text, and its handler does nothing.
    EXPECT_FALSE(dlg->btnSearchAdd->isEnabled());
    dlg->btnSearchAddClick();
    EXPECT_TRUE(Boxes().empty());
    // No answer queued: the modal service cancels; "Cancel" gives the Cancel button's mrAbort; "OK
    // Keine" ends with mrOk and result 0.
    EXPECT_EQ(ui::ShowModal(*dlg), ui::mrCancel);  // unscripted: the modal service cancels
    ui::Modal().PushAnswer("Cancel");
    EXPECT_EQ(ui::ShowModal(*dlg), ui::mrAbort);
    ui::Modal().PushAnswer("OK Keine");
    EXPECT_EQ(ui::ShowModal(*dlg), ui::mrOk);
    EXPECT_EQ(result, 0);
}

TEST_F(GrpAddrChange, ANullEntryIsRefused)
{
    try {
        // A null entry makes the constructor throw std::runtime_error; no dialog is made.
        TFDlgGrpAddrChange dlg(nullptr, nullptr, mirror.mains, mirror.subs, true, false, &newAddresses, &result);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "TFDlgGrpAddrChange::TFDlgGrpAddrChange: FEHLER, Gruppenadress-Daten sind leer!");
    }
}

TEST_F(GrpAddrChange, ScriptedAnswersAndARefusedOkThatTakesTheNextAnswer)
{
    struct Case {
        std::vector<std::string> answers;
        int modal;
        int result;
        std::size_t left;  // answers not taken
    };
    // "Adresse=" sets the edit before the listed action; a refused OK leaves the dialog open for
    // the next queued answer.
    const Case cases[] = {
        {{"OK Adresse=1/0/1"}, ui::mrOk, A(1, 0, 1), 0},
        {{"OK Keine"}, ui::mrOk, 0, 0},
        // 1/0/3 is of the wrong type: OK is refused, the next answer decides.
        {{"OK Adresse=1/0/3", "OK Adresse=1/0/2"}, ui::mrOk, A(1, 0, 2), 0},
        // Every way out but OK is the Cancel button's modal result 3 (Abort).
        {{"OK Adresse=1/0/3"}, ui::mrCancel, -1, 0},  // no answer left: the modal service cancels
        {{"Adresse=1/0/3|OK|Cancel", "OK Keine"}, ui::mrAbort, -1, 1},
        {{"Cancel"}, ui::mrAbort, -1, 0},
        // Found nowhere: the question and the name dialog take the next answers.
        {{"OK Adresse=2/0/7", "Yes", "OK Neu"}, ui::mrOk, A(2, 0, 7), 0},
    };
    for (const Case& c : cases) {
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        result = -1;
        entry.Ziel = 0;
        // Constructed but not activated here; ShowModal drives the dialog from the queued answers.
        TFDlgGrpAddrChange dlg(nullptr, &entry, mirror.mains, mirror.subs, true, false, &newAddresses, &result);
        for (const auto& a : c.answers)
            ui::Modal().PushAnswer(a);
        EXPECT_EQ(ui::ShowModal(dlg), c.modal) << c.answers[0];
        EXPECT_EQ(result, c.result) << c.answers[0];
        // PendingAnswers counts answers never taken, e.g. the "OK Keine" left behind once Cancel
        // closed the dialog.
        EXPECT_EQ(ui::Modal().PendingAnswers(), c.left) << c.answers[0];
    }
    // The buttons themselves, shown for real.
    for (const bool ok : {true, false}) {
        result = -1;
        entry.Ziel = A(1, 0, 1);
        TFDlgGrpAddrChange dlg(nullptr, &entry, mirror.mains, mirror.subs, true, false, &newAddresses, &result);
        QPushButton* button = ok ? dlg.ButtonOk : dlg.ButtonCancel;
        // The click is queued so that it runs inside the event loop ExecModal starts, as a user's
        // click would.
        QMetaObject::invokeMethod(button, [button] { button->click(); }, Qt::QueuedConnection);
        EXPECT_EQ(dlg.ExecModal(), ok ? ui::mrOk : ui::mrAbort);
        EXPECT_EQ(dlg.result(), ok ? ui::mrOk : ui::mrAbort);
        // result is written only by OK; Cancel leaves -1.
        EXPECT_EQ(result, ok ? A(1, 0, 1) : -1);
    }
}

// ------------------------------------------------------------ free view

namespace {

// The free view: ranges below the group-address folder, listed by the main
// window as the device lists them (data-transport request 21).
class GrpAddrChangeFree : public GrpAddrChange {
protected:
    // The fake main window the dialog reaches through the global FormMain in this view.
    DeviceMainWindow main;
    TGroupAddressRangeMngr mngr;
    std::unique_ptr<TGrpAdrOrdner> folder;
    std::vector<std::unique_ptr<TGroupAddressRange>> ranges;
    // Child ranges by parent object, used to answer the range-listing request for any folder or
    // range.
    std::map<const void*, std::list<TDataBasis*>> below;

    void SetUp() override
    {
        GrpAddrChange::SetUp();
        // 3000 falls in Licht, 6500 in Heizung, and 7000 in no range.
        mirror.Sub(3000, 0);
        mirror.Sub(6500, 0);
        mirror.Sub(7000, 0);  // in no range
        folder = std::make_unique<TGrpAdrOrdner>(main.handle, 0, 0, "Gruppenadressen", 1);
        // Licht holds Flur, so an address in 2048..2303 is in both; the trees below show it in
        // Flur only.
        TGroupAddressRange* licht = Range(folder.get(), "Licht", 2048, 4095);
        Range(licht, "Flur", 2048, 2303);
        Range(folder.get(), "Heizung", 6000, 6999);
        main.datenTransport = [this](tagRecDatenTransport* r) {
            // Request 22 is answered by writing 2 into the byte it points to.
            if (r->Art == 22) {
                *static_cast<std::uint8_t*>(r->Objekt) = 2;
                return true;
            }
            if (r->Art == 21 && r->Datentyp == dtGroupAddressRange) {
                auto* out = reinterpret_cast<std::list<TDataBasis*>*>(r->Wert);
                *out = below[r->Objekt];
                return true;
            }
            return false;
        };
        main.grpAdrOrdner = folder.get();
        main.rangeMngr = &mngr;
        // Set last, once the handler and folder it refers to are ready.
        FormMain = &main;
    }
    void TearDown() override
    {
        // Cleared first, since main is a fixture member and a global left pointing at it would
        // dangle once the fixture is gone.
        FormMain = nullptr;
        GrpAddrChange::TearDown();
    }
    TGroupAddressRange* Range(TDataBasis* parent, const std::string& name, unsigned short start,
                              unsigned short end)
    {
        // Ranges are owned by the fixture; the raw pointer returned lets a range be the parent of
        // another.
        ranges.push_back(
            std::make_unique<TGroupAddressRange>(main.handle, 0, parent->GetHandle(), name, start, end));
        below[parent].push_back(ranges.back().get());
        return ranges.back().get();
    }
};

}  // namespace

TEST_F(GrpAddrChangeFree, TheRangesHoldTheirSubGroupsAndNothingElseShows)
{
    // In this view an address still to create gets no node.
    newAddresses.push_back({2100, "Neu", 0});  // still to create: no node
    auto dlg = Open(6500, true, true);
    // Sub groups read as their plain numbers, as in the project tree.
    EXPECT_EQ(Dump(*dlg), "Gruppenadressen\n"
                          " [2048...4095] Licht\n"
                          "  [2048...2303] Flur\n"
                          "   2049 Adresse 2049\n"
                          "   2050 Adresse 2050\n"
                          "   2051 Adresse 2051 (x)\n"
                          "  2570 Adresse 2570\n"
                          "  3000 Adresse 3000\n"
                          " [6000...6999] Heizung\n"
                          "  6500 Adresse 6500 *\n"
                          "  6655 Adresse 6655\n");
    EXPECT_EQ(dlg->EditSollGa->text().toStdString(), "6500");
    // The current address is shown as the plain number 2051 too.
    EXPECT_EQ(dlg->lblIstGa->text().toStdString(), "Adresse: 2051");
    // A range shows its start and cannot be confirmed.
    Click(*dlg, "[2048...4095] Licht");
    // A range writes its start, 2048, to the edit and disables OK.
    EXPECT_EQ(dlg->EditSollGa->text().toStdString(), "2048");
    EXPECT_FALSE(dlg->ButtonOk->isEnabled());
}

TEST_F(GrpAddrChangeFree, SearchAndAddInTheFreeView)
{
    auto dlg = Open(0, true, true);
    struct Case {
        const char* typed;
        std::vector<std::string> answers;
        const char* selected;  // empty: the selection is unchanged
        std::vector<std::string> boxes;
    };
    // The cases run in order on one dialog, so 2060 added by the eighth case is found by the
    // ninth.
    const Case cases[] = {
        {"2049", {}, "2049 Adresse 2049", {}},
        {" 3000 ", {}, "3000 Adresse 3000", {}},
        // Not a number: the search ends without a question; a number beyond
        // 16 bits is reported and never taken as another address.
        {"abc", {}, "", {}},
        {"1/2/3", {}, "", {}},
        {"70000", {}, "", {"MessageBox|Fehler|Es wurde eine ungültige Gruppenadresse eingegeben!"}},
        // Outside every range: asked and named, then refused; nothing created.
        {"7000", {"Yes", "OK Draussen"}, "",
         {"MessageBox|Hinweis|Die Gruppenadresse [7000] wurde nicht gefunden!", "ShowModal|Gruppenadresse anlegen",
          "MessageBox|Fehler: Gruppenadresse|Für die angeforderte Gruppenadresse"}},
        // Declined: no range is asked for.
        {"7000", {"No"}, "", {"MessageBox|Hinweis|Die Gruppenadresse [7000] wurde nicht gefunden!"}},
        {"2060", {"Yes", "OK Mitte"}, "[2060]Mitte",
         {"MessageBox|Hinweis|Die Gruppenadresse [2060] wurde nicht gefunden!", "ShowModal|Gruppenadresse anlegen"}},
        // Added once: found the next time.
        {"2060", {}, "[2060]Mitte", {}},
    };
    for (const Case& c : cases) {
        ui::Modal().ClearLog();
        // Choosing the root each time gives a known selection; the case expects it to remain when
        // nothing is found or created.
        Click(*dlg, "Gruppenadressen");
        for (const auto& a : c.answers)
            ui::Modal().PushAnswer(a);
        dlg->EditSollGa->setText(c.typed);
        dlg->btnSearchAddClick();
        const TGaTreeNode* s = dlg->Selected();
        // A null selection is read as the root as well, so "unchanged" holds either way.
        EXPECT_EQ(s ? s->text(0).toStdString() : std::string("Gruppenadressen"), c.selected[0] ? c.selected : "Gruppenadressen")
            << c.typed;
        const auto boxes = Boxes();
        ASSERT_EQ(boxes.size(), c.boxes.size()) << c.typed;
        for (std::size_t i = 0; i < boxes.size(); ++i)
            EXPECT_TRUE(boxes[i].starts_with(c.boxes[i])) << boxes[i];
    }
    // Only 2060 was created: 7000 was refused after naming and declined the second time.
    ASSERT_EQ(newAddresses.size(), 1u);
    EXPECT_EQ(newAddresses.front().Adresse, 2060);
    EXPECT_EQ(newAddresses.front().Name, "Mitte");
    const TGaTreeNode* added = dlg->Selected();
    ASSERT_NE(added, nullptr);
    // 2060 lies in Flur (2048..2303) and in Licht, and is placed under Flur.
    EXPECT_EQ(added->parent()->text(0).toStdString(), "[2048...2303] Flur");
    dlg->ButtonOkClick();
    EXPECT_EQ(result, 2060);
}

TEST_F(GrpAddrChangeFree, AFoundSubGroupCanBeConfirmedByItsTypeAlsoWhenItWasChosenAlready)
{
    struct Case {
        const char* typed;
        bool ok;  // as for a click: -1 fits, a wrong type does not
    };
    // The dialog opens on its target 6500; the search finds it again.
    const Case cases[] = {{"6500", true}, {"2050", true}, {"2051", false}, {"2049", true}};
    for (const Case& c : cases) {
        auto dlg = Open(6500, true, true);
        ASSERT_NE(dlg->Selected(), nullptr);
        // The key that typed the text has left OK disabled.
        dlg->EditSollGaKeyPress(c.typed[0]);
        dlg->EditSollGa->setText(c.typed);
        dlg->btnSearchAddClick();
        ASSERT_NE(dlg->Selected(), nullptr) << c.typed;
        // The found node's full address equals the typed number.
        EXPECT_EQ(dlg->Selected()->Data->KomplettGrpAdr, std::stoi(c.typed));
        EXPECT_EQ(dlg->ButtonOk->isEnabled(), c.ok) << c.typed;
        EXPECT_TRUE(Boxes().empty()) << c.typed;
    }
}

// ------------------------------------------------------------ name dialog

TEST(NewGrpAddrName, OkTakesTheTextAlsoAnEmptyOneAndCancelKeepsTheName)
{
    // This suite has no fixture, so it prepares the shared modal service itself.
    ui::Modal().Reset();
    ui::Modal().SetScripted(true);
    struct Case {
        const char* answer;
        int modal;
        const char* name;
    };
    // "OK" with text or with none sets the name, empty included; a Cancel, even after "Name=" set
    // the field, keeps the previous name.
    for (const Case& c : {Case{"OK Flur Licht", ui::mrOk, "Flur Licht"}, Case{"OK", ui::mrOk, ""},
                          Case{"Name=Küche|Zustand|OK", ui::mrOk, "Küche"}, Case{"Name=Küche|Cancel", ui::mrCancel, "vorher"},
                          Case{"Cancel", ui::mrCancel, "vorher"}}) {
        std::string name = "vorher";
        TDlgNewGrpAddrName dlg(nullptr, "Gruppenadresse anlegen", "Geben Sie den Namen der Gruppenadresse ein.", &name);
        EXPECT_EQ(dlg.windowTitle().toStdString(), "Gruppenadresse anlegen");
        EXPECT_EQ(dlg.btnOk->text().toStdString(), "&Ok");
        EXPECT_EQ(dlg.btnCancel->text().toStdString(), "Abbre&chen");
        // A dialog border: at least 273 x 114, and fixed.
        EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize());
        EXPECT_GE(dlg.width(), 273);
        EXPECT_GE(dlg.height(), 114);
        ui::Modal().PushAnswer(c.answer);
        EXPECT_EQ(ui::ShowModal(dlg), c.modal) << c.answer;
        EXPECT_EQ(name, c.name) << c.answer;
    }
    // The "Name=Küche" steps leave a "Dialog|..." line in the log; Boxes() ignores such lines.
    const auto& log = ui::Modal().LogLines();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
        return l == "Dialog|Gruppenadresse anlegen|Name=Küche|||";
    }));
    // Clears the queue and log this test used, since the service is shared.
    ui::Modal().Reset();
}
