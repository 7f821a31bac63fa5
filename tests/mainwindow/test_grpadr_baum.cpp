// The group-address branch of the project tree in the free view (the whole
// range hierarchy at once, sub groups on expansion under the innermost range
// that holds them), new group addresses in every view, a copied tree and the
// rebuild of all windows' folders after a change of the view.
#include "tests/mainwindow/ProjektFixture.h"

#include "app/MyRegistry.h"
#include "groupaddress/GroupAddressRangeMngr.h"
#include "groupaddress/RecObjektData.h"
#include "platform/marvoetsh/GrpAdr.h"
#include "platform/win/FileIo.h"

#include <QApplication>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// Ranges around the demo project's addresses: 1/0/1 (2049) and 1/0/2 (2050)
// lie on the bounds of "Flur", 1/0/3 (2051) is in "Erdgeschoss" only, 1/1/1
// (2305) in "Licht" only, 2/0/1 (4097) is the last address of "Heizung",
// 2/0/2 (4098) and the 3/x/x addresses lie in no range.
const char* const kRanges = R"(<?xml version="1.0" encoding="utf-8"?>
<GroupAddress-Export xmlns="http://knx.org/xml/ga-export/01">
  <GroupRange Name="Licht" RangeStart="2048" RangeEnd="4095">
    <GroupRange Name="Erdgeschoss" RangeStart="2048" RangeEnd="2303">
      <GroupRange Name="Flur" RangeStart="2049" RangeEnd="2050"/>
    </GroupRange>
  </GroupRange>
  <GroupRange Name="Heizung" RangeStart="4096" RangeEnd="4097"/>
  <GroupRange Name="Leer" RangeStart="10000" RangeEnd="10100"/>
</GroupAddress-Export>
)";

// Fixture for the group-address branch of the tree: it hands `mngr` to the main object, writes the
// range file, and gives helpers to load a view, walk the branch as text and expand it.
class GrpAdrBaumTest : public ProjektTest {
protected:
    // Range manager that SetUp hands to `main`; TearDown takes it back because it goes away with
    // the fixture.
    TGroupAddressRangeMngr mngr;
    // Path of the range file, written in SetUp with `kRanges`; only SetView(2) points the device
    // model at it.
    std::string rangeFile;
    // The ranges of the project (LoadIn).
    std::string ranges = kRanges;

    void SetUp() override
    {
        ProjektTest::SetUp();
        // When the base fixture failed fatally, nothing is attached to `main` and no file is
        // written.
        if (HasFatalFailure())
            return;
        main.rangeMngr = &mngr;
        rangeFile = dir.File("ranges.xml");
        // This writes `kRanges`, not `ranges`, so a test's own ranges reach only the per-project
        // file of LoadIn.
        ASSERT_TRUE(win::WriteWholeFileAtomic(rangeFile, kRanges));
    }
    void TearDown() override
    {
        // Both pointers are cleared before the base TearDown, so `main` keeps no pointer to this
        // fixture's manager or to the device's folder.
        main.rangeMngr = nullptr;
        main.grpAdrOrdner = nullptr;
        ProjektTest::TearDown();
    }
    // View 0 has two levels; views 1 and 2 have three. Only view 2 gets a range file: SetView(2)
    // gives levels 3 and `GroupRangeXmlFile == rangeFile`, while SetView(0) gives levels 2 and an
    // empty file name.
    void SetView(int view)
    {
        dm->GroupAddressView = static_cast<std::uint8_t>(view);
        dm->GroupAddressLevels = view == 0 ? 2 : 3;
        dm->GroupRangeXmlFile = view == 2 ? rangeFile : std::string();
    }
    // Loads the device with the view stored for its project, as a new edit
    // request does (the range file where the view command puts it).
    void LoadIn(int view)
    {
        // The project id keys both the range file and the ini entry. With ProjectId 7 these are
        // "<GroupAddressDataDir>/7.xml" and key "7" under "Strategie".
        tagRecDeviceEtsInfo info;
        dev->GetDeviceEtsInfo(info);
        const std::string id = std::to_string(info.ProjectId);
        // Creates the data directory first so the atomic write has somewhere to go.
        std::filesystem::create_directories(dm->GroupAddressDataDir);
        ASSERT_TRUE(win::WriteWholeFileAtomic(dm->GroupAddressDataDir + "/" + id + ".xml", ranges));
        TMyRegistry reg;
        ASSERT_TRUE(reg.WriteIniInteger(dm->FreeGroupAddressIniFile, "Strategie", id, view));
        Load();
        // Confirms that Load took the view from the ini entry just written.
        ASSERT_EQ(dm->GroupAddressView, view);
        // Taken after Load, from the device as just loaded.
        main.grpAdrOrdner = dev->GrpAdrOrdner;
    }
    // Returns the first top node whose data is a group-address folder. Top nodes without data are
    // skipped, and nullptr is returned when there is none.
    static TTreeNode* Folder(TFormVerw* w)
    {
        for (int i = 0; i < w->Tree->TopCount(); ++i)
            if (w->Tree->Top(i)->Data() && w->Tree->Top(i)->Data()->GetDatentyp() == dtGrpAdrOrdner)
                return w->Tree->Top(i);
        return nullptr;
    }
    // The folder's branch as indented texts, "+" behind an expanded node.
    static void Branch(TTreeNode* n, int depth, std::vector<std::string>& out)
    {
        // Indents two spaces per depth. " +" is added only when the node is expanded and has
        // children, so an expanded empty range shows no mark. Erdgeschoss at depth 2, expanded,
        // gives "    [2048...2303] Erdgeschoss +".
        out.push_back(std::string(static_cast<std::size_t>(depth) * 2, ' ') + n->Text() +
                      (n->isExpanded() && n->childCount() ? " +" : ""));
        for (int i = 0; i < n->childCount(); ++i)
            Branch(n->Child(i), depth + 1, out);
    }
    // Gives an empty list when the window has no group-address folder.
    static std::vector<std::string> Branch(TFormVerw* w)
    {
        std::vector<std::string> out;
        if (TTreeNode* f = Folder(w))
            Branch(f, 0, out);
        return out;
    }
    // Returns the first node in AllNodes order with exactly this text, or nullptr.
    static TTreeNode* Find(TFormVerw* w, const std::string& text)
    {
        for (TTreeNode* n : w->Tree->AllNodes())
            if (n->Text() == text)
                return n;
        return nullptr;
    }
    static void ExpandAllGroups(TFormVerw* w)
    {
        // Passes repeat until one expands nothing, since an expansion adds nodes with children
        // that the pass's AllNodes list did not hold yet. The folder itself and data types below
        // dtMarvoGrpAdrMain are left alone, so callers expand the folder first.
        for (bool grown = true; grown;) {
            grown = false;
            for (TTreeNode* n : w->Tree->AllNodes())
                if (n->HasChildren() && !n->isExpanded() && n->Data() && n->Data()->GetDatentyp() != dtGrpAdrOrdner &&
                    n->Data()->GetDatentyp() >= dtMarvoGrpAdrMain) {
                    n->setExpanded(true);
                    grown = true;
                }
        }
    }
};

// The collapsed hierarchy: every range is shown, no sub group, and no " +" because nothing is
// expanded.
const std::vector<std::string> kRangesOnly = {
    "Gruppenadressen",
    "  [2048...4095] Licht",
    "    [2048...2303] Erdgeschoss",
    "      [2049...2050] Flur",
    "  [4096...4097] Heizung",
    "  [10000...10100] Leer",
};

// Ranges and sub groups of one range go by address.
const std::vector<std::string> kFreeExpanded = {
    "Gruppenadressen +",
    "  [2048...4095] Licht +",
    "    [2048...2303] Erdgeschoss +",
    "      [2049...2050] Flur +",
    "        2049 Flur Schalten",
    "        2050 Flur Dimmen",
    "      2051 Küche Schalten",
    "    2305 Bad Schalten",
    "  [4096...4097] Heizung +",
    "    4097 Basis-Sollwert",
    "  [10000...10100] Leer",
};

}  // namespace

TEST_F(GrpAdrBaumTest, FreeViewShowsTheRangesAtOnceAndSubGroupsInTheInnermostRange)
{
    LoadIn(2);
    TFormVerw* w = Form();
    ASSERT_NE(Folder(w), nullptr);
    // Before LoadGrpAdr and before any expansion, the folder already holds every range.
    EXPECT_EQ(Branch(w), kRangesOnly) << "the whole range hierarchy before any expansion, no sub group";
    for (TTreeNode* n : w->Tree->AllNodes()) {
        if (n->Data() && n->Data()->GetDatentyp() == dtGroupAddressRange) {
            // Each range node has an expand button, even "Leer", which will get no child.
            EXPECT_TRUE(n->HasChildren()) << n->Text() << " shows its expand button";
        }
    }

    // The groups must be loaded before expanding the folder places the sub groups.
    ASSERT_NE(dev->LoadGrpAdr(), nullptr);
    Folder(w)->setExpanded(true);
    // Taken right after the folder alone is expanded. Branch lists collapsed descendants too, so
    // this shows what that one expansion created.
    const std::vector<std::string> once = Branch(w);
    ExpandAllGroups(w);
    EXPECT_EQ(Branch(w), kFreeExpanded);
    // Closing and opening again adds nothing.
    Folder(w)->setExpanded(false);
    Folder(w)->setExpanded(true);
    Find(w, "[2048...4095] Licht")->setExpanded(false);
    Find(w, "[2048...4095] Licht")->setExpanded(true);
    EXPECT_EQ(Branch(w), kFreeExpanded);
    // The folder's expansion alone put every sub group in place.
    int subs = 0;
    // Each line adds 1 when it names one of the sub groups Flur Schalten, Flur Dimmen, Küche
    // Schalten, Bad Schalten or Basis-Sollwert, so 5 means all of them were placed.
    for (const auto& l : once)
        subs += l.find("Schalten") != std::string::npos || l.find("Dimmen") != std::string::npos ||
                l.find("Sollwert") != std::string::npos;
    EXPECT_EQ(subs, 5);
    EXPECT_TRUE(Log().empty());
    // The tree's update count is back at zero after all expansions.
    EXPECT_EQ(w->Tree->UpdateCount(), 0);
}

// Ranges that share addresses: of two ranges side by side that hold an
// address, the later one takes it; a top range takes only what no range
// before it took.
TEST_F(GrpAdrBaumTest, SharedAddressesGoToTheLaterRangeOfTheFirstThatHoldsThem)
{
    // Trace. 2049 lies in Licht/Flur and in Alles; Licht comes first and Flur holds it. 2050 is in
    // both Flur and Küche, and the later sibling Küche takes it. 2305 is in no child of Licht and
    // stays directly under Licht, so Oben, which holds it too, stays empty. 4097 is only in Alles.
    ranges = R"(<GroupAddress-Export>
  <GroupRange Name="Licht" RangeStart="2048" RangeEnd="2400">
    <GroupRange Name="Flur" RangeStart="2048" RangeEnd="2050"/>
    <GroupRange Name="Küche" RangeStart="2050" RangeEnd="2051"/>
  </GroupRange>
  <GroupRange Name="Alles" RangeStart="2048" RangeEnd="4097">
    <GroupRange Name="Oben" RangeStart="2304" RangeEnd="2400"/>
  </GroupRange>
</GroupAddress-Export>
)";
    LoadIn(2);
    TFormVerw* w = Form();
    ASSERT_NE(dev->LoadGrpAdr(), nullptr);
    Folder(w)->setExpanded(true);
    ExpandAllGroups(w);
    EXPECT_EQ(Branch(w), (std::vector<std::string>{
                             "Gruppenadressen +",
                             "  [2048...2400] Licht +",
                             "    [2048...2050] Flur +",
                             "      2049 Flur Schalten",
                             "    [2050...2051] Küche +",
                             "      2050 Flur Dimmen",
                             "      2051 Küche Schalten",
                             "    2305 Bad Schalten",
                             "  [2048...4097] Alles +",
                             "    [2304...2400] Oben",
                             "    4097 Basis-Sollwert",
                         }));
    EXPECT_TRUE(Log().empty());
}

TEST_F(GrpAdrBaumTest, ExpandAllReachesEverySubGroupInEveryView)
{
    // Every sub group in the level views; in the free view those of a range.
    for (const auto& [view, expected] : {std::pair{1, 8}, std::pair{0, 8}, std::pair{2, 5}}) {
        SCOPED_TRACE(view);
        LoadIn(view);
        TFormVerw* w = Form();
        ASSERT_NE(Folder(w), nullptr);
        ASSERT_NE(dev->LoadGrpAdr(), nullptr);
        // The branch grows as it expands: what an expansion made is expanded
        // too (an empty range keeps its button, as it has no way to know).
        w->TreeExpandAll();
        int subs = 0;
        for (TTreeNode* n : w->Tree->AllNodes()) {
            if (n->HasChildren()) {
                EXPECT_TRUE(n->isExpanded()) << n->Text();
                // "Leer" holds no address: it keeps its button and gets no child.
                if (n->Text() != "[10000...10100] Leer") {
                    EXPECT_GT(n->childCount(), 0) << n->Text();
                }
            }
            if (n->Data() && n->Data()->GetDatentyp() == dtMarvoGrpAdrSub)
                ++subs;
        }
        EXPECT_EQ(subs, expected);
        // Reloads so the next view starts from a fresh load.
        Reload();
    }
}

TEST_F(GrpAdrBaumTest, NewGroupAddressesGetTheirNodesInEveryView)
{
    struct Case {
        int view;
        // Also the data type expected in the message's lParam. For 2051: the middle group in view
        // 1, the main group in view 0, which has no middle level, and the range "Erdgeschoss" in
        // view 2, the innermost range holding 2051.
        short lParamType;  // Datentyp of the parent of the first new node
    };
    for (const Case& c : {Case{1, dtMarvoGrpAdrMiddle}, Case{0, dtMarvoGrpAdrMain}, Case{2, dtGroupAddressRange}}) {
        SCOPED_TRACE(c.view);
        LoadIn(c.view);
        AddWindow();
        Form(1)->Assign(Form(0));
        ASSERT_NE(dev->LoadGrpAdr(), nullptr);
        // 1/0/3 "Küche Schalten" as if just created: its node is taken away
        // first in every window, its groups stay.
        TMarvoGrpAdrBasis* sub = nullptr;
        // The sub group of address 2051 (1/0/3); GrpAdrSubMap also holds middle groups, hence the
        // type check.
        for (auto& [id, o] : dev->GrpAdrSubMap)
            if (o->GetDatentyp() == dtMarvoGrpAdrSub && o->GetKomplettGrpAdr(0) == 2051)
                sub = o;
        ASSERT_NE(sub, nullptr);
        TDataBasis* mainGroup = nullptr;
        TDataBasis* middle = nullptr;
        for (auto& [id, o] : dev->GrpAdrMainMap)
            if (o->GetGrpAddr() == 1)
                mainGroup = o;
        // The middle group is the one whose handle is the sub group's parent handle.
        for (auto& [id, o] : dev->GrpAdrSubMap)
            if (o->GetDatentyp() == dtMarvoGrpAdrMiddle && o->GetHandle() == sub->GetParentHandle())
                middle = o;
        TDataBasis* range = nullptr;
        // Ranges exist only in the free view, so `range` stays nullptr in views 0 and 1.
        for (auto& [h, o] : dev->GroupRangeList)
            if (o->GetName(false) == "Erdgeschoss")
                range = o;
        for (TFormVerw* w : {Form(0), Form(1)}) {
            Folder(w)->setExpanded(true);
            ExpandAllGroups(w);
            // The node must exist before it can be taken away, hence the expansion. Deleting it
            // leaves the sub group as a freshly created one with no node.
            w->DeleteNode(nullptr, sub);
            ASSERT_EQ(w->GetNodeFromData(sub), nullptr);
        }
        main.received.clear();
        for (TFormVerw* w : {Form(0), Form(1)})
            w->CreateGroupAddressNodes(mainGroup, c.view == 1 ? middle : nullptr, sub, range, w == Form(0));
        for (TFormVerw* w : {Form(0), Form(1)}) {
            TTreeNode* node = w->GetNodeFromData(sub);
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->Parent()->Data()->GetDatentyp(), c.lParamType);
            EXPECT_EQ(node->Text(), c.view == 2   ? "2051 Küche Schalten"
                                    : c.view == 1 ? "1/0/3 Küche Schalten"
                                                  : "1/3 Küche Schalten");
        }
        QApplication::processEvents();
        // Posted messages reach `main.received` only after both the Qt and the fixture's message
        // loops have run.
        ProcessMessages();
        int posted = 0;
        for (const auto& m : main.received)
            if (m.msg == WM_USER_GRPADRNODESCREATED) {
                ++posted;
                EXPECT_EQ(m.wParam, 1u);
                EXPECT_EQ(reinterpret_cast<TDataBasis*>(m.lParam)->GetDatentyp(), c.lParamType);
            }
        // Each window posts its own message, whatever the last argument was.
        EXPECT_EQ(posted, 2) << "one message from each window";
        // Nothing missing: nothing added, nothing posted.
        main.received.clear();
        // The node is now present, so the call adds nothing and posts no
        // WM_USER_GRPADRNODESCREATED.
        Form(0)->CreateGroupAddressNodes(mainGroup, c.view == 1 ? middle : nullptr, sub, range, true);
        ProcessMessages();
        for (const auto& m : main.received)
            EXPECT_NE(m.msg, static_cast<UINT>(WM_USER_GRPADRNODESCREATED));
        EXPECT_TRUE(Log().empty());
        // The second window leaves both the fixture's list and `main.forms` before Reload, so the
        // next case starts with one window.
        windows.pop_back();
        main.forms.pop_back();
        Reload();
    }
}

TEST_F(GrpAdrBaumTest, ACopiedTreeOpensTheGroupsThatWereOpen)
{
    LoadIn(1);
    TFormVerw* first = Form();
    ASSERT_NE(dev->LoadGrpAdr(), nullptr);
    Folder(first)->setExpanded(true);
    Find(first, "1 Beleuchtung")->setExpanded(true);
    Find(first, "0 Erdgeschoss")->setExpanded(true);
    const std::vector<std::string> expected = Branch(first);
    // Checks that the expected copy reaches a sub group at depth 3 (six spaces), so the comparison
    // covers the open middle group.
    ASSERT_NE(std::find(expected.begin(), expected.end(), "      1/0/1 Flur Schalten"), expected.end());

    TFormVerw* second = AddWindow();
    second->Assign(first);
    EXPECT_EQ(Branch(second), expected);
    // The copy grows on expansion as the original does.
    Find(second, "2 Heizung")->setExpanded(true);
    Find(first, "2 Heizung")->setExpanded(true);
    EXPECT_EQ(Branch(second), Branch(first));
    EXPECT_TRUE(Log().empty());
}

TEST_F(GrpAdrBaumTest, ACopiedTreeInTheFreeViewOpensTheRangesThatWereOpen)
{
    LoadIn(2);
    TFormVerw* first = Form();
    ASSERT_NE(dev->LoadGrpAdr(), nullptr);
    Folder(first)->setExpanded(true);
    ExpandAllGroups(first);
    // The original must match exactly before the copy is compared with it.
    ASSERT_EQ(Branch(first), kFreeExpanded);
    TFormVerw* second = AddWindow();
    second->Assign(first);
    EXPECT_EQ(Branch(second), kFreeExpanded);
    EXPECT_TRUE(Log().empty());
}

// Many ranges that each hold one: expanding them one by one, and copying the
// tree with all of them open into a new window, walk each tree a few times
// in all, not once per range.
TEST_F(GrpAdrBaumTest, ExpandingAndCopyingManyOpenRangesWalksTheTreeAFewTimes)
{
    ranges = kRanges;
    std::string blocks;
    // Forty blocks with one nested range each, and no address inside them. For i = 3 these are
    // Block 3 20030–20039 and Teil 3 20030–20031.
    for (int i = 0; i < 40; ++i) {
        const int start = 20000 + i * 10;
        blocks += "  <GroupRange Name=\"Block " + std::to_string(i) + "\" RangeStart=\"" + std::to_string(start) +
                  "\" RangeEnd=\"" + std::to_string(start + 9) + "\">\n    <GroupRange Name=\"Teil " +
                  std::to_string(i) + "\" RangeStart=\"" + std::to_string(start) + "\" RangeEnd=\"" +
                  std::to_string(start + 1) + "\"/>\n  </GroupRange>\n";
    }
    // Inserted before the closing tag, so the blocks follow "Leer" at top level.
    ranges.insert(ranges.find("</GroupAddress-Export>"), blocks);
    LoadIn(2);
    TFormVerw* first = Form();
    ASSERT_NE(dev->LoadGrpAdr(), nullptr);
    Folder(first)->setExpanded(true);
    std::vector<TTreeNode*> closed;  // parents before their children
    for (TTreeNode* n : first->Tree->AllNodes())
        if (n->Data() && n->Data()->GetDatentyp() == dtGroupAddressRange && !n->isExpanded())
            closed.push_back(n);
    // 5 ranges of `kRanges` plus 80 block ranges, all still closed after only the folder was
    // expanded.
    ASSERT_GE(closed.size(), 80u);
    std::map<const TTreeNode*, int> visits;
    // OnCollect is called for each node a walk visits; the map counts visits per node.
    auto count = [&](const TTreeNode* node) { ++visits[node]; };
    auto most = [&] {
        int m = 0;
        for (const auto& [node, times] : visits)
            m = std::max(m, times);
        return m;
    };
    first->Tree->OnCollect = count;
    for (TTreeNode* n : closed)
        n->setExpanded(true);
    first->Tree->OnCollect = nullptr;
    // Across all 85 expansions, no node may be visited more than once.
    EXPECT_LE(most(), 1) << "expanding";
    const std::vector<std::string> expanded = Branch(first);
    ASSERT_GE(expanded.size(), kFreeExpanded.size());
    // The blocks come after "Leer", so the first lines are the usual expanded branch. "Leer" is
    // expanded but empty, so it shows no " +".
    EXPECT_EQ(std::vector<std::string>(expanded.begin(), expanded.begin() + kFreeExpanded.size()), kFreeExpanded);

    TFormVerw* second = AddWindow();
    visits.clear();
    first->Tree->OnCollect = count;
    second->Tree->OnCollect = count;
    second->Assign(first);
    first->Tree->OnCollect = nullptr;
    second->Tree->OnCollect = nullptr;
    // Copying walks both trees; no node of either may be visited more than three times.
    EXPECT_LE(most(), 3) << "copying";
    EXPECT_EQ(Branch(second), expanded);
    EXPECT_TRUE(Log().empty());
}

TEST_F(GrpAdrBaumTest, RebuildReplacesTheFolderOfEveryWindow)
{
    LoadIn(1);
    ASSERT_NE(dev->LoadGrpAdr(), nullptr);
    AddWindow()->Assign(Form(0));
    for (TFormVerw* w : {Form(0), Form(1)}) {
        Folder(w)->setExpanded(true);
        ExpandAllGroups(w);
    }
    const std::vector<IFormVerwMain*> all{Form(0), Form(1)};
    TDataBasis* folder = dev->GrpAdrOrdner;

    // To the free view: the old groups (with their nodes) go, the ranges come.
    SetView(2);
    // Arguments are the device, the main handle, the active window and every window to rebuild.
    RebuildGroupAddressFolders(dev.get(), main.handle, Form(1), all);
    for (TFormVerw* w : {Form(0), Form(1)}) {
        SCOPED_TRACE(w->GetInstanceNumber());
        // The rebuild replaces the folder's content in each window, not the folder object.
        EXPECT_EQ(w->GetGrpAdrOrdner(), folder) << "the folder object stays";
        EXPECT_EQ(Branch(w), kRangesOnly);
        Folder(w)->setExpanded(true);
        ExpandAllGroups(w);
        EXPECT_EQ(Branch(w), kFreeExpanded);
    }
    // Licht, Erdgeschoss, Flur, Heizung and Leer.
    EXPECT_EQ(dev->GroupRangeList.size(), 5u);

    // To two levels: no ranges left, the main groups again. The tree is
    // reloaded whole, without the loading text, and not marked as loaded.
    SetView(0);
    main.statusTexts.clear();
    RebuildGroupAddressFolders(dev.get(), main.handle, Form(0), all);
    // No loading text reaches the status bar during this rebuild.
    EXPECT_TRUE(main.statusTexts.empty());
    EXPECT_FALSE(dev->GrpAdrLoaded);
    EXPECT_EQ(dev->GrpAdrSubMap.size(), 12u) << "4 middle groups and 8 sub groups";
    for (TFormVerw* w : {Form(0), Form(1)}) {
        SCOPED_TRACE(w->GetInstanceNumber());
        Folder(w)->setExpanded(true);
        TTreeNode* beleuchtung = Find(w, "1 Beleuchtung");
        ASSERT_NE(beleuchtung, nullptr);
        ASSERT_GT(beleuchtung->childCount(), 0);
        for (int i = 0; i < beleuchtung->childCount(); ++i)
            EXPECT_EQ(beleuchtung->Child(i)->Data()->GetDatentyp(), dtMarvoGrpAdrSub);
        // 2305 in two levels: 2305 − 1·2048 = 257, so main 1, sub 257.
        EXPECT_NE(Find(w, "1/257 Bad Schalten"), nullptr) << "written main/sub";
        EXPECT_EQ(Find(w, "[2048...4095] Licht"), nullptr);
    }

    // Without a device or an active window nothing changes.
    const auto before = Branch(Form(0));
    // Each call lacks one argument, the device or the active window, and must leave the tree as it
    // was.
    RebuildGroupAddressFolders(nullptr, main.handle, Form(0), all);
    RebuildGroupAddressFolders(dev.get(), main.handle, nullptr, all);
    EXPECT_EQ(Branch(Form(0)), before);
    EXPECT_TRUE(Log().empty());
}

TEST_F(GrpAdrBaumTest, ASelectedSubGroupListsTheObjectsLinkedToIt)
{
    LoadIn(1);
    TFormVerw* w = Form();
    ASSERT_NE(dev->LoadGrpAdr(), nullptr);
    Folder(w)->setExpanded(true);
    Find(w, "1 Beleuchtung")->setExpanded(true);
    TTreeNode* flur = Find(w, "1/0/1 Flur Schalten");
    ASSERT_NE(flur, nullptr);
    RecObjektData taster;
    taster.PhysAdr = "1.1.5";
    taster.ObjectNr = 3;
    taster.DeviceName = "Taster Flur";
    taster.ObjectName = "Schalten";
    taster.FunctionText = "Taste 1";
    taster.ObjectTypeText = "1 Bit";
    taster.FlagComm = taster.FlagWrite = taster.FlagTrans = true;
    // The taster uses 1/0/1 and 1/0/2; the aktor below uses only 1/0/1.
    taster.GroupAddresses = "1/0/1;1/0/2";
    RecObjektData aktor = taster;
    aktor.PhysAdr = "1.1.12";
    aktor.ObjectNr = 40;
    aktor.DeviceName = "Schaltaktor";
    // An empty function text adds nothing after the object name in the row.
    aktor.FunctionText = "";
    aktor.FlagComm = aktor.FlagRead = aktor.FlagUpdate = true;
    aktor.FlagWrite = aktor.FlagTrans = false;
    aktor.GroupAddresses = "1/0/1";
    std::vector<TDataBasis*> asked;
    main.datenTransport = [&](tagRecDatenTransport* r) {
        // Only requests of kind 6 are answered; any other returns false, as if unhandled.
        if (r->Art != 6)
            return false;
        asked.push_back(r->Sender);
        // Only Flur Schalten gets rows, so other sub groups receive an empty list.
        if (r->Sender == flur->Data()) {
            auto* out = static_cast<RecObjektDataList*>(r->Objekt);
            out->push_back(taster);
            out->push_back(aktor);
        }
        return true;
    };
    w->Tree->SetSelected(flur);
    EXPECT_EQ(asked, std::vector<TDataBasis*>{flur->Data()});
    EXPECT_FALSE(w->ListView->isHidden());
    // The flags read K, L, S, Ü, A. The taster (comm, write, trans) gives "K-SÜ-", and the aktor
    // (comm, read, update) gives "KL--A".
    EXPECT_EQ(Items(w->ListView), (std::vector<std::string>{
                                      "1.1.5 Taster Flur – Objekt 3: Schalten Taste 1 (1 Bit, K-SÜ-) 1/0/1;1/0/2",
                                      "1.1.12 Schaltaktor – Objekt 40: Schalten (1 Bit, KL--A) 1/0/1",
                                  }));
    for (int i = 0; i < w->ListView->count(); ++i)
        EXPECT_EQ(TListView::ItemObject(w->ListView->item(i)), nullptr) << "rows, not objects of the tree";
    w->ListView->setCurrentRow(0);
    // A double click on a row must leave the tree's selection at Flur Schalten.
    w->ListViewDblClick();
    EXPECT_EQ(w->GetSelData(), flur->Data()) << "a row selects nothing";

    // A sub group nobody uses lists nothing; a middle group lists its children.
    w->Tree->SetSelected(Find(w, "1/0/2 Flur Dimmen"));
    EXPECT_TRUE(Items(w->ListView).empty());
    w->Tree->SetSelected(Find(w, "0 Erdgeschoss"));
    EXPECT_EQ(w->ListView->count(), Find(w, "0 Erdgeschoss")->childCount());
    // Flur Schalten and Flur Dimmen asked; selecting the middle group sent no request.
    EXPECT_EQ(asked.size(), 2u) << "only sub groups ask";
    main.datenTransport = nullptr;
    EXPECT_TRUE(Log().empty());
}

int main(int argc, char** argv)
{
    // The QApplication must exist before any test builds its widgets.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
