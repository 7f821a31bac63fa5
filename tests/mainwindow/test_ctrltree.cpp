// The tree controller: sibling order, building from the device's objects,
// rebuilding the device's branch, copying another tree, drag and drop, the
// node list the device code reads.
#include "mainwindow/CtrlListView.h"
#include "mainwindow/CtrlTree.h"
#include "platform/basicf/ImageIndex.h"
#include "platform/ui/Modal.h"
#include "tests/mainwindow/ProjektTestObjects.h"

#include <QApplication>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>

namespace {

// Each node's text is indented two spaces for each ancestor, and the nodes come in AllNodes order.
std::vector<std::string> Texts(TTreeView& tree)
{
    std::vector<std::string> out;
    for (TTreeNode* n : tree.AllNodes()) {
        int depth = 0;
        for (QTreeWidgetItem* p = n->parent(); p; p = p->parent())
            ++depth;
        out.push_back(std::string(static_cast<std::size_t>(depth) * 2, ' ') + n->Text());
    }
    return out;
}

// The fixture owns the test objects in owned and indexes them by handle in objects, the map that
// InitTree reads. tree and ctrl live as long as the test.
class TreeTest : public ::testing::Test {
protected:
    TTreeView tree;
    TCtrlTree ctrl{&tree};
    std::vector<std::unique_ptr<TreeTestObject>> owned;
    std::map<int, TDataBasis*> objects;

    void SetUp() override
    {
        // The modal layer's log and state are cleared, and scripted mode is switched on before
        // each test. TearDown clears them again.
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
    }
    void TearDown() override { ui::Modal().Reset(); }

    TreeTestObject* Add(int handle, int parent, short typ, const std::string& name, int pos = 0, bool visible = true)
    {
        // A second Add with the same handle replaces the map entry, while both objects stay owned.
        owned.push_back(std::make_unique<TreeTestObject>(handle, parent, typ, name, pos, visible));
        objects[handle] = owned.back().get();
        return owned.back().get();
    }
    // A sub-object answered by its owner, not in the map.
    TreeTestObject* Own(TreeTestObject* owner, int handle, const std::string& name, int pos = 0)
    {
        // The sub-object gets Datentyp 6590 and its owner's handle as parent. It is reached only
        // through the owner's GetChild.
        owned.push_back(std::make_unique<TreeTestObject>(handle, owner->GetHandle(), 6590, name, pos));
        owner->own.push_back(owned.back().get());
        return owned.back().get();
    }
};

TEST(TrenneZahlenUndString, SplitsTrailingNumbers)
{
    // Each case gives the input, the expected return value and the expected out-parameters. The
    // presets "alt" and 99 show that a false result leaves both untouched.
    const struct {
        const char* text;
        bool result;
        const char* prefix;
        int number;
    } cases[] = {
        {"Taste 10", true, "Taste ", 10},
        {"Taste 2", true, "Taste ", 2},
        {"12", true, "", 12},
        {"Wert 12,", true, "Wert ", -1},
        {"Szene", false, "alt", 99},
        {"", false, "alt", 99},
        {"A1B", false, "alt", 99},
        {"Kanal 1,5", true, "Kanal ", -1},
    };
    for (const auto& c : cases) {
        std::string prefix = "alt";
        int number = 99;
        // "Wert 12," and "Kanal 1,5" return true with their prefix but give the number -1. "A1B"
        // has digits that are not at the end, so it returns false.
        EXPECT_EQ(TCtrlTree::TrenneZahlenUndString(c.text, prefix, number), c.result) << c.text;
        EXPECT_EQ(prefix, c.prefix) << c.text;
        EXPECT_EQ(number, c.number) << c.text;
    }
}

TEST_F(TreeTest, SiblingsFollowPositionThenNameWithNumbers)
{
    Add(1, 0, 111, "System");
    Add(2, 1, 6555, "Zweite", 2);
    Add(3, 1, 6555, "Erste", 1);
    Add(4, 1, 6555, "Taste 10", 5);
    Add(5, 1, 6555, "Taste 2", 5);
    Add(6, 1, 6555, "Szene", 5);
    Add(7, 1, 6555, "taste 1", 5);
    ctrl.InitTree(&objects);
    // Position comes first, so 1 and 2 come before the three at 5. Among equal positions, names
    // compare without regard to case, and a trailing number is compared as a number, so "taste 1"
    // < "Taste 2" < "Taste 10". "Szene" comes before all three.
    EXPECT_EQ(Texts(tree), (std::vector<std::string>{"System", "  Erste", "  Zweite", "  Szene", "  taste 1",
                                                     "  Taste 2", "  Taste 10"}));

    // Names that differ only in letter case compare equal.
    TTreeNode a, b;
    a.SetText("Anzeige");
    b.SetText("ANZEIGE");
    TreeTestObject oa(50, 0, 1, "x"), ob(51, 0, 1, "y");
    a.SetData(&oa);
    b.SetData(&ob);
    // The two nodes hold different objects and differ in text only by case, yet Compare gives 0.
    EXPECT_EQ(TCtrlTree::Compare(&a, &b), 0);
    // A node without an object is equal to anything.
    TTreeNode empty;
    empty.SetText("A");
    EXPECT_EQ(TCtrlTree::Compare(&empty, &a), 0);
}

TEST_F(TreeTest, BuildsFromTheRootDownWithOwnSubObjectsFirst)
{
    Add(1, 0, 6551, "Kein Wurzelobjekt");  // Datentyp outside 101..116
    auto* system = Add(2, 0, 111, "Gerät");
    auto* display = Add(3, 2, 6551, "Anzeige", 1);
    Add(4, 3, 6585, "Datum/Uhrzeit", 0);
    Add(5, 2, 6552, "Tastsensor", 2, false);  // invisible: no node, nor its children
    Add(6, 5, 6555, "Taste 1");
    // Zeile 1 sits in display's own list and not in the map, yet it appears under Anzeige, before
    // Datum/Uhrzeit.
    Own(display, 7, "Zeile 1", -5);
    // The expected tree leaves out object 1 and the invisible Tastsensor together with its child,
    // Taste 1.
    ctrl.InitTree(&objects);
    EXPECT_EQ(Texts(tree),
              (std::vector<std::string>{"Gerät", "  Anzeige", "    Zeile 1", "    Datum/Uhrzeit"}));
    ASSERT_NE(tree.Selected(), nullptr);
    // After the build the root's node is selected. The root is expanded, while its children stay
    // folded.
    EXPECT_EQ(tree.Selected()->Data(), system);
    EXPECT_TRUE(tree.Top(0)->isExpanded());
    EXPECT_FALSE(tree.Top(0)->Child(0)->isExpanded()) << "one level only";
    EXPECT_EQ(tree.SortType(), stData) << "the sort mode is restored";
    // Icons and data follow the object.
    EXPECT_EQ(tree.Top(0)->ImageIndex(), 5);
    EXPECT_EQ(tree.Top(0)->SelectedIndex(), 5);
    EXPECT_EQ(ctrl.GetNodeFromData(display)->Text(), "Anzeige");
    // Object 6 has no node because its parent, 5, is invisible.
    EXPECT_EQ(ctrl.GetNodeFromData(objects[6]), nullptr);
}

// Stored data whose parents lead round in a circle: every object gets one
// node on the way down from the root, and the build ends.
TEST_F(TreeTest, ParentsInACircleGiveEachObjectOneNodeOnItsWay)
{
    // In each case the first pair is the root with Datentyp 111, and the others get 6551. The
    // texts are "O" followed by the handle.
    const struct {
        const char* name;
        std::vector<std::array<int, 2>> handleAndParent;  // first: the root (Datentyp 111)
        std::vector<std::string> texts;
    } cases[] = {
        {"root below its child", {{1, 7}, {7, 1}, {8, 7}}, {"O1", "  O7", "    O8"}},
        {"root below a grandchild", {{1, 9}, {7, 1}, {9, 7}}, {"O1", "  O7", "    O9"}},
        {"own parent", {{1, 0}, {7, 7}, {8, 1}}, {"O1", "  O8"}},
    };
    // In "root below its child", 1 and 7 name each other as parent, so 7 appears once under 1 and
    // 8 under 7. In "own parent", 7 names itself and cannot be reached from the root, so it gets
    // no node.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Tree, map and objects are emptied so that each case starts from nothing.
        tree.clear();
        objects.clear();
        owned.clear();
        bool first = true;
        for (const auto& [handle, parent] : c.handleAndParent) {
            Add(handle, parent, first ? 111 : 6551, "O" + std::to_string(handle));
            first = false;
        }
        ctrl.InitTree(&objects);
        tree.expandAll();
        EXPECT_EQ(Texts(tree), c.texts);
    }
}

TEST_F(TreeTest, WithoutARootObjectNothingIsBuilt)
{
    Add(1, 0, 117, "Zu groß");
    Add(2, 0, 100, "Zu klein");
    // Datentyp 117 and 100 lie on either side of the root range, so neither becomes a root. The
    // tree stays empty, with sort type stData.
    ctrl.InitTree(&objects);
    EXPECT_EQ(tree.topLevelItemCount(), 0);
    EXPECT_EQ(tree.SortType(), stData);
    std::map<int, TDataBasis*> none;
    // An empty map and a null map build nothing either.
    ctrl.InitTree(&none);
    ctrl.InitTree(nullptr);
    EXPECT_EQ(tree.topLevelItemCount(), 0);
}

TEST_F(TreeTest, AddDeleteAndNamesFollowTheObjects)
{
    auto* system = Add(1, 0, 111, "System");
    auto* a = Add(2, 1, 6551, "Anzeige", 1);
    ctrl.InitTree(&objects);
    TreeTestObject late(9, 2, 6555, "Neu", 0);
    // AddChildNode gives nullptr both for a null parent and for a parent that has no node.
    EXPECT_EQ(ctrl.AddChildNode(nullptr, &late), nullptr);
    TreeTestObject orphan(10, 0, 6555, "Ohne Knoten");
    EXPECT_EQ(ctrl.AddChildNode(&orphan, &late), nullptr);
    TTreeNode* node = ctrl.AddChildNode(a, &late);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Parent()->Data(), a);

    // UpdateNamesAndIcon rereads each object's name and image, after which the sort type is
    // stBoth.
    a->SetName("Display");
    a->image = 8;
    ctrl.UpdateNamesAndIcon();
    EXPECT_EQ(ctrl.GetNodeFromData(a)->Text(), "Display");
    EXPECT_EQ(ctrl.GetNodeFromData(a)->ImageIndex(), 8);
    EXPECT_EQ(tree.SortType(), stBoth);

    ctrl.DeleteNode(nullptr, nullptr);
    ctrl.DeleteNode(nullptr, &orphan);
    // DeleteNode with null or unknown objects leaves all 3 nodes: System, Anzeige and Neu.
    EXPECT_EQ(tree.AllNodes().size(), 3u);
    ctrl.DeleteNode(nullptr, a);
    EXPECT_EQ(Texts(tree), (std::vector<std::string>{"System"}));
    EXPECT_EQ(ctrl.GetNodeFromData(&late), nullptr) << "the subtree went with it";
    EXPECT_EQ(ctrl.GetNodeFromData(system), tree.Top(0));
}

// A node keeps its text and icon itself and gives them to the views when
// they ask; what the views read is what was set, before or after the node
// joined the tree, and each change after is reported to them.
TEST_F(TreeTest, NodesGiveTheViewsTheirTextAndIcon)
{
    int changes = 0;
    // dataChanged signals are the reports the views receive about rows.
    QObject::connect(tree.model(), &QAbstractItemModel::dataChanged, [&] { ++changes; });
    auto* root = tree.AddChild(nullptr, "Wurzel");
    ASSERT_EQ(changes, 0) << "text set before the node joined the tree";
    auto* node = new TTreeNode();
    // A node that is new and has no text or icon set gives invalid values for both roles.
    EXPECT_FALSE(node->data(0, Qt::DisplayRole).isValid()) << "no text yet, as a new item";
    EXPECT_FALSE(node->data(0, Qt::DecorationRole).isValid());
    node->SetText("Küche 2");
    node->SetImageIndex(ImgGruppenBereich);
    tree.AddNode(root, node);
    // Text and icon set before AddNode do not trigger a report.
    EXPECT_EQ(changes, 0);
    // This index is the first child of the first top row, which is node.
    const QModelIndex index = tree.model()->index(0, 0, tree.model()->index(0, 0));
    EXPECT_EQ(index.data(Qt::DisplayRole).toString(), QString::fromUtf8("Küche 2"));
    EXPECT_EQ(index.data(Qt::EditRole).toString(), QString::fromUtf8("Küche 2"));
    EXPECT_EQ(node->text(0), QString::fromUtf8("Küche 2"));
    EXPECT_EQ(qvariant_cast<QIcon>(index.data(Qt::DecorationRole)).cacheKey(),
              ImageListIcon(ImgGruppenBereich).cacheKey());

    // Changes in the tree reach the views; the same text again is none.
    node->SetText("Küche 2");
    // Setting the same text again emits nothing, while a new text or icon emits one report each.
    EXPECT_EQ(changes, 0);
    node->SetText("Bad");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(index.data(Qt::DisplayRole).toString(), "Bad");
    node->SetImageIndex(ImgHauptgruppe);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(qvariant_cast<QIcon>(index.data(Qt::DecorationRole)).cacheKey(),
              ImageListIcon(ImgHauptgruppe).cacheKey());
    // Image index -1 gives a null icon.
    node->SetImageIndex(-1);
    EXPECT_TRUE(qvariant_cast<QIcon>(index.data(Qt::DecorationRole)).isNull());
    node->SetImageIndex(ImgHauptgruppe);

    // The item's own setters (an editor, Qt itself) are the same texts.
    node->setText(0, "Flur");
    EXPECT_EQ(node->Text(), "Flur");
    // An edit through the model writes back into the node's Text.
    tree.model()->setData(index, QString::fromUtf8("Flur Süd"), Qt::EditRole);
    EXPECT_EQ(node->Text(), "Flur Süd");
    node->setIcon(0, QIcon());
    EXPECT_TRUE(qvariant_cast<QIcon>(index.data(Qt::DecorationRole)).isNull());
    EXPECT_EQ(node->ImageIndex(), ImgHauptgruppe) << "the index stays, as before";

    // Bytes that are no UTF-8 read back as the views show them.
    node->SetText("A\xFF");
    // 0xFF is not valid UTF-8. Read back through QString it becomes U+FFFD, which is EF BF BD in
    // UTF-8.
    EXPECT_EQ(node->Text(), QString::fromUtf8("A\xFF").toStdString());
    EXPECT_EQ(node->Text(), "A\xEF\xBF\xBD");

    // A copy takes text and icon.
    auto* copy = new TTreeNode();
    // Assign copies the text and the image index onto a node that is not yet in the tree.
    copy->Assign(node);
    tree.AddNode(root, copy);
    EXPECT_EQ(copy->Text(), node->Text());
    EXPECT_EQ(copy->ImageIndex(), ImgHauptgruppe);
}

// A refresh of names and icons sets them on every node but reports to the
// views only the nodes whose text or icon changed: the views look for the
// row of each report among all rows they show.
TEST_F(TreeTest, ARefreshReportsOnlyTheNodesThatChanged)
{
    Add(1, 0, 111, "System")->image = 1;
    std::vector<TreeTestObject*> children;
    for (int i = 0; i < 300; ++i) {
        children.push_back(Add(2 + i, 1, 6551, "Objekt " + std::to_string(i), 1));
        children.back()->image = 5;
    }
    ctrl.InitTree(&objects);
    int changes = 0;
    QObject::connect(tree.model(), &QAbstractItemModel::dataChanged, [&] { ++changes; });
    // A first refresh right after the build finds nothing changed among the 301 nodes.
    ctrl.UpdateNamesAndIcon();
    EXPECT_EQ(changes, 0);
    children[7]->image = 8;
    children[9]->SetName("Objekt neu");
    // One icon and one name changed, so there are exactly 2 reports.
    ctrl.UpdateNamesAndIcon();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(ctrl.GetNodeFromData(children[7])->ImageIndex(), 8);
    EXPECT_EQ(ctrl.GetNodeFromData(children[9])->Text(), "Objekt neu");
}

TEST_F(TreeTest, NodeListInIndexOrderWithState)
{
    Add(1, 0, 111, "System");
    auto* a = Add(2, 1, 6551, "Anzeige", 1);
    Add(3, 2, 6585, "Uhr", 0);
    Add(4, 1, 6552, "Tasten", 2);
    ctrl.InitTree(&objects);
    ctrl.SelectNode(a);
    ITreeNodes* nodes = tree.Items();
    ASSERT_EQ(nodes->Count(), 4);
    std::vector<std::string> seen;
    for (int i = 0; i < nodes->Count(); ++i) {
        ITreeNode* n = nodes->Item(i);
        // "+" marks an expanded node and "*" the selected one. The build expanded only System, and
        // Anzeige was selected.
        seen.push_back(n->Data()->GetName(false) + (n->Expanded() ? "+" : "") + (n->Selected() ? "*" : ""));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"System+", "Anzeige*", "Uhr", "Tasten"}));
    // An index past the end or below 0 gives nullptr.
    EXPECT_EQ(nodes->Item(4), nullptr);
    EXPECT_EQ(nodes->Item(-1), nullptr);
    // The list follows changes of the tree, also without a new Count.
    ctrl.DeleteNode(nullptr, a);
    // The same list pointer, after Anzeige and Uhr were deleted: index 1 is now Tasten, and index
    // 2 is past the end.
    ASSERT_NE(nodes->Item(1), nullptr);
    EXPECT_EQ(nodes->Item(1)->Data()->GetName(false), "Tasten");
    EXPECT_EQ(nodes->Item(2), nullptr);
    TreeTestObject late(9, 1, 6551, "Anzeige neu", 1);
    ctrl.AddChildNode(objects[1], &late);
    // "Anzeige neu" has position 1, so it sorts in before Tasten at position 2.
    EXPECT_EQ(nodes->Item(1)->Data(), &late) << "sorted in by position";
    // BeginUpdate nests. The counter is 2 after two calls and returns to 0 only after the matching
    // EndUpdates.
    nodes->BeginUpdate();
    nodes->BeginUpdate();
    EXPECT_EQ(tree.UpdateCount(), 2);
    nodes->EndUpdate();
    nodes->EndUpdate();
    EXPECT_EQ(tree.UpdateCount(), 0);
    nodes->Clear();
    EXPECT_EQ(nodes->Count(), 0);
}

// The device code counts and reads the node list in loops (for i < Count():
// Item(i)): over a tree of n nodes each node is collected once, not once per
// Count, and once more after each change of the tree's nodes.
TEST_F(TreeTest, CountingAndReadingTheNodeListVisitsEachNodeOnce)
{
    struct Shape {
        const char* what;
        int tops, children, grandchildren;
    };
    // wide is 1 top with 1500 children, three levels is 2 tops × 16 children × 40 grandchildren,
    // and many tops is 600 tops each with one child and one grandchild.
    for (const Shape& shape : {Shape{"wide", 1, 1500, 0}, Shape{"three levels", 2, 16, 40},
                               Shape{"many tops", 600, 1, 1}}) {
        SCOPED_TRACE(shape.what);
        tree.clear();
        std::map<const TTreeNode*, int> visits;
        // OnCollect fires for each node every time the node list is gathered, and visits counts
        // these calls per node.
        tree.OnCollect = [&](const TTreeNode* node) { ++visits[node]; };
        TTreeNode* last = nullptr;
        for (int t = 0; t < shape.tops; ++t) {
            TTreeNode* top = tree.AddChild(nullptr, "T" + std::to_string(t));
            for (int c = 0; c < shape.children; ++c) {
                // Every other child is expanded, so that readThrough finds expanded nodes.
                TTreeNode* child = tree.AddChild(top, "C" + std::to_string(c));
                last = child;
                for (int g = 0; g < shape.grandchildren; ++g)
                    last = tree.AddChild(child, "G" + std::to_string(g));
                child->setExpanded(c % 2 == 0);
            }
        }
        // For example, three levels gives 2 × (1 + 16 × 41) = 1314 nodes, wide gives 1501 and many
        // tops 1800.
        const std::size_t n = static_cast<std::size_t>(shape.tops) * (1 + shape.children * (1 + shape.grandchildren));
        ITreeNodes* nodes = tree.Items();
        // readThrough calls Count on every pass of the loop, as the device code does.
        auto readThrough = [&] {
            int expanded = 0;
            for (int i = 0; i < nodes->Count(); ++i)
                if (ITreeNode* node = nodes->Item(i); node && node->Expanded())
                    ++expanded;
            return expanded;
        };
        EXPECT_GT(readThrough(), 0);
        ASSERT_EQ(visits.size(), n);
        auto most = [&] {
            int m = 0;
            for (const auto& [node, count] : visits)
                m = std::max(m, count);
            return m;
        };
        EXPECT_EQ(most(), 1);
        // A second read of the same tree collects nothing again.
        readThrough();
        // The second read still shows at most one visit per node.
        EXPECT_EQ(most(), 1);
        // A change of the nodes is seen at the next read, with one more
        // collection.
        tree.DeleteNode(last);  // a leaf
        // last is the final node added, a grandchild where there are any and otherwise a childless
        // child, so deleting it removes one node. The next read collects each of the n - 1
        // remaining nodes once more, which makes most equal to 2.
        readThrough();
        EXPECT_EQ(static_cast<std::size_t>(nodes->Count()), n - 1);
        EXPECT_EQ(most(), 2);
        tree.OnCollect = nullptr;
    }
}

// The node of an object is found without a walk over the tree: finding,
// selecting, refreshing, adding below and deleting the nodes of many objects
// one by one visits no node of a tree of n nodes more than once.
TEST_F(TreeTest, WorkingOnTheNodesOfManyObjectsOneByOneWalksTheTreeNoMore)
{
    // With sorting off, children keep their insertion order, so Child(b) is branch b.
    tree.SetSortType(stNone);
    TreeTestObject* root = Add(1, 0, 111, "Gerät");
    ctrl.MakeNode(nullptr, root);
    std::vector<TreeTestObject*> branches, leaves;
    for (int b = 0; b < 30; ++b) {
        branches.push_back(Add(100 + b, 1, 6551, "Zweig " + std::to_string(b)));
        ctrl.MakeNode(tree.Top(0), branches.back());
        for (int l = 0; l < 40; ++l) {
            leaves.push_back(Add(10000 + b * 100 + l, branches.back()->GetHandle(), 6555, "Blatt " + std::to_string(l)));
            ctrl.MakeNode(tree.Top(0)->Child(b), leaves.back());
        }
    }
    // 1 root plus 30 branches, each with 40 leaves, gives 1 + 30 × 41 = 1231 nodes.
    ASSERT_EQ(tree.AllNodes().size(), 1u + 30 * 41);
    std::map<const TTreeNode*, int> visits;
    // Collections are counted only from here on, so building the tree does not count.
    tree.OnCollect = [&](const TTreeNode* node) { ++visits[node]; };
    int wrong = 0;
    for (TreeTestObject* o : leaves) {
        TTreeNode* node = ctrl.GetNodeFromData(o);
        // Failures are summed into wrong and checked once, instead of with 1200 separate EXPECTs.
        wrong += !node || node->Data() != o;
        o->image = 9;
        ctrl.SetNodeIcon(ctrl.GetNodeFromData(o), o);
        ctrl.SelectNode(o);
        wrong += tree.Selected() != node || node->ImageIndex() != 9;
    }
    std::vector<std::unique_ptr<TreeTestObject>> added;
    for (TreeTestObject* b : branches) {
        // Handles 900000 + the branch handle clash with no handle in the tree.
        added.push_back(std::make_unique<TreeTestObject>(900000 + b->GetHandle(), b->GetHandle(), 6555, "Neu"));
        TTreeNode* node = ctrl.AddChildNode(b, added.back().get());
        wrong += !node || node->Parent()->Data() != b;
    }
    for (TreeTestObject* o : leaves)
        ctrl.DeleteNode(nullptr, o);
    tree.OnCollect = nullptr;
    EXPECT_EQ(wrong, 0);
    // The root, the 30 branches and the 30 new nodes make 61.
    EXPECT_EQ(tree.AllNodes().size(), 1u + 30 * 2) << "the leaves went, the new nodes came";
    int most = 0;
    for (const auto& [node, count] : visits)
        most = std::max(most, count);
    EXPECT_LE(most, 1);
}

// The node of an object is the first in index order that holds it, across
// every change of the tree: nodes and branches joining it, leaving it and
// coming back, sorting, and nodes taking other objects. An object may have
// more than one node.
TEST_F(TreeTest, TheNodeOfAnObjectFollowsEveryChangeOfTheTree)
{
    // T
    //   Zz        o6
    //     Cx      o7
    //   A         o1
    //     A1      o2
    //     A2      o3
    //   B         o4
    //     B1      o5
    //   Z         o7
    //   Y         o7
    std::vector<std::unique_ptr<TreeTestObject>> o;
    // o[i] has handle i + 1 and name "o" followed by i. o7 is held by three nodes in the sketch:
    // Cx, Z and Y.
    for (int i = 0; i < 10; ++i)
        o.push_back(std::make_unique<TreeTestObject>(i + 1, 0, 6551, "o" + std::to_string(i)));
    struct Base {
        TTreeNode *t, *zz, *cx, *a, *a1, *a2, *b, *b1, *z, *y;
    };
    auto node = [](const std::string& text, TDataBasis* data) {
        auto* n = new TTreeNode();
        n->SetText(text);
        n->SetData(data);
        return n;
    };
    // build rebuilds the sketched tree with sorting off, so that index order matches the sketch.
    auto build = [&] {
        tree.clear();
        tree.SetSortType(stNone);
        Base base{};
        base.t = tree.AddNode(nullptr, node("T", o[0].get()));
        base.zz = tree.AddNode(base.t, node("Zz", o[6].get()));
        base.cx = tree.AddNode(base.zz, node("Cx", o[7].get()));
        base.a = tree.AddNode(base.t, node("A", o[1].get()));
        base.a1 = tree.AddNode(base.a, node("A1", o[2].get()));
        base.a2 = tree.AddNode(base.a, node("A2", o[3].get()));
        base.b = tree.AddNode(base.t, node("B", o[4].get()));
        base.b1 = tree.AddNode(base.b, node("B1", o[5].get()));
        base.z = tree.AddNode(base.t, node("Z", o[7].get()));
        base.y = tree.AddNode(base.t, node("Y", o[7].get()));
        return base;
    };
    // What a walk over the tree in index order finds.
    auto check = [&](const char* when) {
        // ctrl's lookup, NodesOf and HasNode are compared with a scan of AllNodes in index order,
        // for every object and for nullptr.
        SCOPED_TRACE(when);
        const std::vector<TTreeNode*> all = tree.AllNodes();
        for (const auto& object : o) {
            std::vector<TTreeNode*> holding;
            for (TTreeNode* n : all)
                if (n->Data() == object.get())
                    holding.push_back(n);
            EXPECT_EQ(ctrl.GetNodeFromData(object.get()), holding.empty() ? nullptr : holding.front())
                << object->GetName(false);
            EXPECT_EQ(tree.NodesOf(object.get()), holding) << object->GetName(false);
            EXPECT_EQ(tree.HasNode(object.get()), !holding.empty()) << object->GetName(false);
        }
        EXPECT_EQ(ctrl.GetNodeFromData(nullptr), nullptr);
    };
    // Nodes out of the tree at the end of a case, deleted then.
    QList<QTreeWidgetItem*> outside;
    // Nodes that a case leaves in outside are deleted only after the "after" check. The lookups
    // must ignore them while they are out and after they are gone.
    struct Case {
        const char* what;
        std::function<void(Base&)> change;
    };
    const Case cases[] = {
        {"a node added", [&](Base& b) { tree.AddNode(b.a, node("A3", o[8].get())); }},
        {"a node added, its object set afterwards",
         [&](Base& b) { tree.AddChild(b.b, "B2")->SetData(o[8].get()); }},
        {"a branch made outside joins whole",
         [&](Base& b) {
             // X joins together with its children. o7's first node stays Cx, because Zz comes
             // before the new branch.
             TTreeNode* x = node("X", o[8].get());
             x->addChild(node("X1", o[9].get()));
             x->addChild(node("X2", o[7].get()));
             tree.AddNode(b.t, x);
         }},
        {"a branch deleted", [&](Base& b) { tree.DeleteNode(b.a); }},
        {"the first of two nodes deleted with its branch", [&](Base& b) { tree.DeleteNode(b.zz); }},
        {"a selected branch deleted",
         [&](Base& b) {
             // The selected node is inside the branch that is deleted.
             tree.SetSelected(b.b1);
             tree.DeleteNode(b.b);
         }},
        {"the top node deleted", [&](Base& b) { tree.DeleteNode(b.t); }},
        {"children taken out", [&](Base& b) { outside = b.t->takeChildren(); }},
        {"children taken out and put back in another order",
         [&](Base& b) {
             QList<QTreeWidgetItem*> children = b.t->takeChildren();
             // While T's children are out, only T's own object may still be found.
             check("while out");
             std::reverse(children.begin(), children.end());
             b.t->insertChildren(0, children);
         }},
        {"children taken out, nodes added meanwhile, all put back",
         [&](Base& b) {
             QList<QTreeWidgetItem*> children = b.t->takeChildren();
             // A3 is added below A while A is out of the tree. Once A is back, o8 must be found at
             // A3.
             b.a->addChild(node("A3", o[8].get()));  // below a node taken out
             tree.AddNode(b.t, node("N", o[9].get()));
             b.t->insertChildren(0, children);
         }},
        {"a top node taken out and put back",
         [&](Base& b) {
             tree.AddNode(nullptr, node("U", o[7].get()));
             // Index 0 is T. Once T has been re-added after U, o7's first node is U and no longer
             // Cx.
             QTreeWidgetItem* top = tree.takeTopLevelItem(0);
             check("while out");
             tree.addTopLevelItem(top);
             (void)b;
         }},
        {"cleared", [&](Base&) { tree.clear(); }},
        {"the node list cleared", [&](Base&) { tree.Items()->Clear(); }},
        {"sorted", [&](Base&) { tree.AlphaSort(); }},
        {"sorting switched on", [&](Base&) { tree.SetSortType(stBoth); }},
        {"a node takes another object",
         [&](Base& b) {
             // o2 loses its only node and o8 gains one. o7's first node moves from Cx to Z, and o9
             // is found at Cx.
             b.a1->SetData(o[8].get());
             b.cx->SetData(o[9].get());
         }},
        {"a node takes another object while the tree sorts",
         [&](Base& b) {
             // Y takes o2 while sort type stData is set. o2 then has two nodes, A1 and Y.
             tree.RestoreSortType(stData);
             b.y->SetData(o[2].get());
         }},
        {"a node's object taken away", [&](Base& b) { b.cx->SetData(nullptr); }},
        {"a node takes another node's object", [&](Base& b) { b.a2->Assign(b.b1); }},
        {"a node outside takes an object, then joins",
         [&](Base& b) {
             // The node gets A1's content and then o9 before it joins B, so it is found only from
             // the moment it is in the tree.
             auto* n = new TTreeNode();
             n->Assign(b.a1);
             n->SetData(o[9].get());
             tree.AddNode(b.b, n);
         }},
    };
    // Every case starts from a freshly built tree and is checked before the change, after it, and
    // after outside nodes are deleted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Base base = build();
        check("before");
        c.change(base);
        check("after");
        qDeleteAll(outside);
        outside.clear();
        check("after the nodes out of the tree were deleted");
    }
}

// Counts the paint events of the widgets it watches.
struct PaintCount : QObject {
    std::map<QObject*, int> paints;
    // Only paint events are counted. Returning false passes every event on to the widget.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints[o];
        return false;
    }
    void Watch(QWidget* w)
    {
        w->installEventFilter(this);
        // Each watched widget starts with an entry of 0, so that a widget never painted still
        // shows 0.
        paints[w] = 0;
    }
};

TEST_F(TreeTest, ABatchRepaintsTheRowsOnlyOnceAndAfterwards)
{
    Add(1, 0, 111, "System");
    for (int i = 0; i < 40; ++i)
        Add(10 + i, 1, 6551, "Anzeige " + std::to_string(i), i);
    // Unter gives Anzeige 0 a child. Anzeige 0 starts folded, so the node added below it in the
    // batch is not shown.
    auto* folded = Add(60, 10, 6552, "Unter", 0);
    ctrl.InitTree(&objects);
    tree.resize(200, 200);
    tree.show();
    // Several rounds let the first layout and paints finish before counting starts.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    ASSERT_TRUE(tree.verticalScrollBar()->isVisible());
    ASSERT_FALSE(ctrl.GetNodeFromData(objects[10])->isExpanded());
    PaintCount count;
    count.Watch(&tree);
    count.Watch(tree.viewport());
    count.Watch(tree.verticalScrollBar());

    // A node renamed and one added below a folded node: the rows wait for
    // the end of the batch; the frame and the scroll bar, unchanged, are not
    // painted again.
    tree.BeginUpdate();
    ctrl.GetNodeFromData(objects[11])->SetText("Anzeige neu");
    TreeTestObject late(70, 10, 6553, "Spaet", 1);
    ctrl.AddChildNode(objects[10], &late);
    // Even with events processed, the rows are not painted while the batch is open.
    QApplication::processEvents();
    EXPECT_EQ(count.paints[tree.viewport()], 0);
    tree.EndUpdate();
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    // Closing the batch paints the viewport exactly once, while the frame and the scroll bar get
    // no paint.
    EXPECT_EQ(count.paints[tree.viewport()], 1);
    EXPECT_EQ(count.paints[&tree], 0);
    EXPECT_EQ(count.paints[tree.verticalScrollBar()], 0);
    (void)folded;
}

TEST_F(TreeTest, CommandsExpandCollapse)
{
    Add(1, 0, 111, "System");
    auto* a = Add(2, 1, 6551, "Anzeige", 1);
    Add(3, 2, 6585, "Uhr", 0);
    Add(4, 3, 6590, "Status", 0);
    ctrl.InitTree(&objects);
    ctrl.SelectNode(a);
    // Expand on the selected Anzeige also expands Uhr below it.
    ctrl.Expand();
    EXPECT_TRUE(ctrl.GetNodeFromData(objects[3])->isExpanded());
    // Collapse folds the selected node, and the root stays expanded.
    ctrl.Collapse();
    EXPECT_FALSE(ctrl.GetNodeFromData(a)->isExpanded());
    EXPECT_TRUE(tree.Top(0)->isExpanded());
    ctrl.ExpandAll();
    for (TTreeNode* n : tree.AllNodes())
        EXPECT_TRUE(n->isExpanded() || n->childCount() == 0);
    EXPECT_EQ(ctrl.GetSelData(), a);
    ctrl.CollapseAll();
    for (TTreeNode* n : tree.AllNodes())
        EXPECT_FALSE(n->isExpanded());
    EXPECT_EQ(ctrl.GetSelData(), objects[1]) << "the first node is selected";
    // The counter is back at 0, so the commands balance their BeginUpdate and EndUpdate calls.
    EXPECT_EQ(tree.UpdateCount(), 0);
}

TEST_F(TreeTest, AbgleichCopiesContentStateAndKeepsOwnFolder)
{
    Add(1, 0, 111, "System");
    auto* a = Add(2, 1, 6551, "Anzeige", 1);
    auto* uhr = Add(3, 2, 6585, "Uhr", 0);
    ctrl.InitTree(&objects);
    TreeTestObject folder(20, 0, 203, "Gruppenadressen");
    TreeTestObject mainGroup(21, 20, 5001, "0 Licht");
    TreeTestObject middle(22, 21, 5002, "0/1 Erdgeschoss");
    // The folder node is made with the main group under it. The middle group is added below the
    // main group afterwards.
    ctrl.MakeGrpAdrFolder(nullptr, {{1, &mainGroup}}, false, &folder);
    ctrl.AddChildNode(&mainGroup, &middle);
    ctrl.GetNodeFromData(uhr)->MakeVisible();
    ctrl.SelectNode(uhr);

    // A new tree takes content, expansion and selection, without middle groups.
    TTreeView other;
    TCtrlTree otherCtrl(&other);
    int changes = 0;
    other.OnChange = [&](TTreeNode*) { ++changes; };
    // With true the tree is copied whole, and the middle group "0/1 Erdgeschoss" is left out. The
    // copy and the source both end with sort type stBoth.
    otherCtrl.Abgleich(&tree, true);
    EXPECT_EQ(Texts(other), (std::vector<std::string>{"Gruppenadressen", "  0 Licht", "System", "  Anzeige",
                                                      "    Uhr"}));
    EXPECT_TRUE(otherCtrl.GetNodeFromData(uhr)->IsVisible());
    EXPECT_EQ(otherCtrl.GetSelData(), uhr);
    EXPECT_EQ(changes, 0) << "the copy's selection does not refresh the window";
    EXPECT_EQ(other.SortType(), stBoth);
    EXPECT_EQ(tree.SortType(), stBoth);

    // Aligning keeps the own folder and its state, the rest comes anew.
    otherCtrl.GetNodeFromData(&folder)->setExpanded(true);
    // The folder in the copy is expanded and Uhr is removed from the source. Aligning with false
    // then keeps the folder's expansion and drops Uhr.
    ctrl.DeleteNode(nullptr, uhr);
    otherCtrl.Abgleich(&tree, false);
    EXPECT_EQ(Texts(other), (std::vector<std::string>{"Gruppenadressen", "  0 Licht", "System", "  Anzeige"}));
    EXPECT_TRUE(otherCtrl.GetNodeFromData(&folder)->isExpanded());
    EXPECT_EQ(otherCtrl.GetSelData(), nullptr) << "the selected object is gone";
    (void)a;
}

TEST_F(TreeTest, DragAndDropAsksTheTargetObject)
{
    Add(1, 0, 111, "System");
    auto* target = Add(2, 1, 6551, "Ziel", 1);
    auto* dragged = Add(3, 1, 6552, "Gezogen", 2);
    ctrl.InitTree(&objects);
    tree.resize(300, 300);
    tree.show();
    const QPoint onTarget = tree.visualItemRect(ctrl.GetNodeFromData(target)).center();
    // This point lies in the empty area below the three rows.
    const QPoint nowhere(5, 290);

    ctrl.SelectNode(dragged);
    // While allow is false, DragOver is refused. Each DragOver on the target asks it once, so two
    // calls give two entries in asked.
    EXPECT_FALSE(ctrl.DragOver(&tree, &tree, onTarget));
    target->allow = true;
    EXPECT_TRUE(ctrl.DragOver(&tree, &tree, onTarget));
    EXPECT_EQ(target->asked, (std::vector<TDataBasis*>{dragged, dragged}));
    EXPECT_FALSE(ctrl.DragOver(&tree, &tree, nowhere));
    ctrl.DragDrop(&tree, &tree, onTarget);
    EXPECT_EQ(target->dropped, (std::vector<TDataBasis*>{dragged}));

    // From the list: the list's selected item is the dragged object.
    TListView list;
    TreeTestObject fromList(30, 1, 806, "Objekt 1");
    // The list's current item is the dragged object, even though the tree's selection is still
    // Gezogen.
    list.AddItem("Objekt 1", 6, &fromList);
    list.setCurrentRow(0);
    EXPECT_TRUE(ctrl.DragOver(&tree, &list, onTarget));
    ctrl.DragDrop(&tree, &list, onTarget);
    EXPECT_EQ(target->dropped.back(), &fromList);

    // An exception is shown, nothing accepted.
    target->throwOnDrag = true;
    // A thrown exception becomes a message box titled with the method's name, and DragOver then
    // returns false.
    EXPECT_FALSE(ctrl.DragOver(&tree, &tree, onTarget));
    ctrl.DragDrop(&tree, &tree, onTarget);
    const auto& log = ui::Modal().LogLines();
    // Exactly two boxes are logged, so the earlier calls showed none.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "MessageBox|TCtrlTree::DragOver|Ziehen abgelehnt||OK|unscripted:OK");
    EXPECT_EQ(log[1], "MessageBox|TCtrlTree::DragDrop|Ablegen fehlgeschlagen||OK|unscripted:OK");

    // Without a selected node nothing is accepted.
    target->throwOnDrag = false;
    // Even with allow true, there is no dragged object without a selection.
    tree.SetSelected(nullptr);
    EXPECT_FALSE(ctrl.DragOver(&tree, &tree, onTarget));
}

TEST_F(TreeTest, ListControllerDropsTreeObjectsOnItems)
{
    Add(1, 0, 111, "System");
    auto* dragged = Add(2, 1, 6555, "Taste 1", 1);
    ctrl.InitTree(&objects);
    ctrl.SelectNode(dragged);
    TListView list;
    list.resize(300, 200);
    list.show();
    TreeTestObject itemObject(30, 1, 6551, "Anzeige");
    list.AddItem("Anzeige", 8, &itemObject);
    TCtrlListView listCtrl(&list);
    const QPoint onItem = list.visualItemRect(list.item(0)).center();
    // The item's object refuses until allow is set. The dragged object is the tree's selection.
    EXPECT_FALSE(listCtrl.DragOver(&list, &tree, onItem));
    itemObject.allow = true;
    EXPECT_TRUE(listCtrl.DragOver(&list, &tree, onItem));
    // A point with no item gives false, and so does a list as the source.
    EXPECT_FALSE(listCtrl.DragOver(&list, &tree, QPoint(290, 190))) << "empty space";
    EXPECT_FALSE(listCtrl.DragOver(&list, &list, onItem)) << "only a tree is a source";
    listCtrl.DragDrop(&list, &tree, onItem);
    EXPECT_EQ(itemObject.dropped, (std::vector<TDataBasis*>{dragged}));
    itemObject.throwOnDrag = true;
    EXPECT_FALSE(listCtrl.DragOver(&list, &tree, onItem));
    listCtrl.DragDrop(&list, &tree, onItem);
    // The drop is recorded before the exception, so it counts as a second drop.
    EXPECT_EQ(itemObject.dropped.size(), 2u) << "the drop ran once more and raised";
    const auto& log = ui::Modal().LogLines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "MessageBox|CtrlListView::DragOver|Ziehen abgelehnt||OK|unscripted:OK");
    EXPECT_EQ(log[1], "MessageBox|TCtrlListView::DragDrop|Ablegen fehlgeschlagen||OK|unscripted:OK");
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
