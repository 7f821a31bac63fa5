// The project window on a real display device: the tree in the device's
// order, the right side, the operations the device code calls, the
// expanded-node list through save and reload, several windows, keys and
// settings.
#include "tests/mainwindow/ProjektFixture.h"

#include "app/MyRegistry.h"
#include "devicedata/TaggedStream.h"
#include "platform/rtl/Classes.h"
#include "platform/marvoetsh/GrpAdr.h"
#include "tests/fakes/GroupProject.h"
#include "tests/mainwindow/ProjektTestObjects.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSplitter>
#include <QSplitterHandle>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace {

int GridRowOf(TDrawGridSE* grid, const std::string& name)
{
    for (int r = 0; r < grid->rowCount(); ++r)
        if (TCell* c = grid->GetCell(0, r); c && c->GetText() == name)
            return r;
    return -1;
}

void Key(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(target, &press);
}

TEST_F(ProjektTest, TreeFollowsTheDeviceObjectsInTheirOrder)
{
    Load();
    TFormVerw* w = Form();
    EXPECT_EQ(w->Caption(), "Projektierung:0");
    ASSERT_EQ(w->Tree->TopCount(), 2);
    TTreeNode* root = w->Tree->Top(0);
    EXPECT_EQ(root->Data(), dev->GetDevice());
    EXPECT_EQ(root->Text(), "Qelto IR-Tastsensor 4fach mit RTR + Display + Uhr");
    EXPECT_TRUE(root->isExpanded());
    EXPECT_EQ(w->Tree->Selected(), root);
    EXPECT_EQ(w->Tree->Top(1)->Text(), "Gruppenadressen");
    EXPECT_FALSE(w->Tree->Top(1)->isExpanded());
    EXPECT_TRUE(w->Tree->Top(1)->HasChildren());

    // Siblings follow their positions: the communication objects (negative
    // positions by object number), then display and date/time sending.
    std::vector<std::string> children;
    int lastPos = -100000;
    for (int i = 0; i < root->childCount(); ++i) {
        TTreeNode* c = root->Child(i);
        children.push_back(c->Text());
        EXPECT_GE(c->Data()->GetPosId(), lastPos) << c->Text();
        lastPos = c->Data()->GetPosId();
        EXPECT_EQ(c->ImageIndex(), c->Data()->GetImageIndex());
        EXPECT_EQ(c->Text(), c->Data()->GetName(true));
    }
    ASSERT_GE(children.size(), 7u);
    const std::vector<std::string> objects(children.begin(), children.begin() + 5);
    EXPECT_EQ(objects, (std::vector<std::string>{"57: Datum [Empfangen]", "150: Datum [Senden]",
                                                 "58: Uhrzeit [Empfangen]", "151: Uhrzeit [Senden]",
                                                 "73: Anzeige [Beleuchtung]"}));
    const auto pos = [&](const std::string& t) { return std::find(children.begin(), children.end(), t); };
    ASSERT_NE(pos("Anzeige"), children.end());
    ASSERT_NE(pos("Datum/Uhrzeit"), children.end());
    EXPECT_LT(pos("Anzeige"), pos("Datum/Uhrzeit"));
    EXPECT_TRUE(Log().empty()) << Log().front();

    // A second load rebuilds instead of adding a second tree.
    dev->GetDataFromServer(main.handle, true);
    EXPECT_EQ(w->Tree->TopCount(), 2);
}

// The grid of the system object, which is selected after a load, shows the
// physical address the project gives the device now: on the first load of a
// new device and after the address was changed in the project.
TEST_F(ProjektTest, TheFirstGridShowsThePhysicalAddressOfTheProject)
{
    const auto shownAddress = [&] {
        TFormVerw* w = Form();
        EXPECT_EQ(w->ShownObject(), dev->GetDevice());
        const int row = GridRowOf(w->DrawGrid, "Physikalische Adresse");
        TCell* cell = row < 0 ? nullptr : w->DrawGrid->GetCell(1, row);
        return cell ? cell->GetText() : std::string("(keine Zeile)");
    };
    Load();
    EXPECT_EQ(shownAddress(), "01.01.001");

    {
        etsdb::Database db;
        ASSERT_TRUE(db.Open(project));
        ASSERT_TRUE(db.Exec(("UPDATE device SET device_number = 23 WHERE id = " +
                             std::to_string(record.DeviceId)).c_str()));
    }
    Reload();
    EXPECT_EQ(shownAddress(), "01.01.023");
}

TEST_F(ProjektTest, SelectingANodeListsChildrenOrFillsTheGrid)
{
    Load();
    TFormVerw* w = Form();
    w->show();
    main.received.clear();

    // The group-address folder lists its main groups.
    TTreeNode* folder = w->Tree->Top(1);
    w->Tree->SetSelected(folder);
    EXPECT_FALSE(w->ListView->isHidden());
    EXPECT_TRUE(w->DrawGrid->isHidden());
    EXPECT_EQ(Items(w->ListView), (std::vector<std::string>{"1 Beleuchtung", "2 Heizung", "3 Zentral"}));
    int widest = 0;
    for (int i = 0; i < folder->childCount(); ++i) {
        EXPECT_EQ(TListView::ItemObject(w->ListView->item(i)), folder->Child(i)->Data());
        EXPECT_EQ(TListView::ItemImageIndex(w->ListView->item(i)), folder->Child(i)->ImageIndex());
        widest = std::max(widest, w->ListView->fontMetrics().horizontalAdvance(
                                      QString::fromStdString(folder->Child(i)->Text())));
    }
    EXPECT_EQ(w->ListView->ColumnWidth(), widest + 50);
    ProcessMessages();
    ASSERT_GE(main.Count(WM_USER_UPDATEPREVIEW), 1);
    const auto preview = std::find_if(main.received.begin(), main.received.end(),
                                      [](const auto& m) { return m.msg == WM_USER_UPDATEPREVIEW; });
    EXPECT_EQ(preview->lParam, reinterpret_cast<LPARAM>(folder->Data()));

    // The display shows its parameters.
    TTreeNode* display = NodeOfType(w, dtQeltoDisplay);
    ASSERT_NE(display, nullptr);
    w->Tree->SetSelected(display);
    EXPECT_FALSE(w->DrawGrid->isHidden());
    EXPECT_TRUE(w->ListView->isHidden());
    const int textRow = GridRowOf(w->DrawGrid, "Anzeigetext Zeile 1");
    ASSERT_GE(textRow, 0);
    // Its cells carry the quick-help id of the display's section.
    EXPECT_EQ(w->DrawGrid->GetCell(1, textRow)->GetHilfeId(), dtQeltoDisplay);
    int column = 0, row = 0;
    EXPECT_FALSE(w->DrawGrid->GetActiveCell(column, row)) << "no cell without the option";
    EXPECT_EQ(w->ShownObject(), display->Data());

    // A double click on a list item selects its node.
    w->Tree->SetSelected(folder);
    w->ListView->setCurrentRow(1);
    w->ListViewDblClick();
    EXPECT_EQ(w->GetSelData(), folder->Child(1)->Data());
}

TEST_F(ProjektTest, AutoCellActivationAndTheCellEditorMessage)
{
    dm->TableAutoCellActivate = true;
    dm->TableAutoCellActivateRow = 0;
    Load();
    TFormVerw* w = Form();
    w->show();
    w->Tree->SetSelected(NodeOfType(w, dtQeltoDisplay));
    int column = -1, row = -1;
    ASSERT_TRUE(w->DrawGrid->GetActiveCell(column, row));
    EXPECT_EQ(column, 1);
    EXPECT_EQ(row, 0);
    SendMessage(w->Handle(), WM_USER_CLOSECELLEDITOR, 0, 0);
    EXPECT_FALSE(w->DrawGrid->GetActiveCell(column, row));
    w->GetGridActiveCell(column, row);
    EXPECT_EQ(column, -1);
}

// Every grid row of the device leads the quick help to a section of the
// help file: the push-button sensor's keys, rockers and operation
// included, whose rows carry no section of their own.
TEST_F(ProjektTest, EveryGridRowHasAQuickHelpSection)
{
    std::string help;
    {
        std::ifstream f(DOVRA_QUICKHELP_FILE, std::ios::binary);
        help.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    ASSERT_FALSE(help.empty());
    Load();
    TFormVerw* w = Form();
    w->show();
    // A rocker too: the second key pair becomes one.
    w->Tree->SetSelected(NodeOfType(w, dtTsBetaetigung));
    const int pair = GridRowOf(w->DrawGrid, "Tastenpaar 2");
    ASSERT_GE(pair, 0);
    ASSERT_TRUE(w->DrawGrid->ZelleUebernehmen(1, pair, "Wippe"));
    ProcessMessages();
    ASSERT_NE(NodeOfType(w, dtTsWippe), nullptr);

    std::set<short> seen;
    for (TTreeNode* n : w->Tree->AllNodes()) {
        if (!n->Data() || n->Data()->GetDatentyp() == dtGrpAdrOrdner)
            continue;
        w->Tree->SetSelected(n);
        if (w->DrawGrid->isHidden())
            continue;
        seen.insert(n->Data()->GetDatentyp());
        for (int r = 0; r < w->DrawGrid->rowCount(); ++r) {
            TCell* cell = w->DrawGrid->GetCell(1, r);
            ASSERT_NE(cell, nullptr);
            const int id = cell->GetHilfeId();
            EXPECT_NE(help.find("#id" + std::to_string(id) + "\\par"), std::string::npos)
                << n->Text() << ", " << w->DrawGrid->GetCell(0, r)->GetText() << ": section " << id;
        }
    }
    for (short typ : {dtTsBetaetigung, dtTsTaste, dtTsWippe})
        EXPECT_EQ(seen.count(typ), 1u) << typ;
}

TEST_F(ProjektTest, AGridEditChangesExactlyThatRecordField)
{
    Load();
    TFormVerw* w = Form();
    w->show();
    dev->GetStatusFormAllFormVerw();
    ASSERT_TRUE(dev->WriteBlob());
    const std::vector<std::string> before = Lines(Section(Blob(), "DB"));

    w->Tree->SetSelected(NodeOfType(w, dtQeltoDisplay));
    const int row = GridRowOf(w->DrawGrid, "Anzeigetext Zeile 1");
    ASSERT_GE(row, 0);
    ASSERT_TRUE(w->DrawGrid->ZelleUebernehmen(1, row, "Willkommen"));
    dev->GetStatusFormAllFormVerw();
    ASSERT_TRUE(dev->WriteBlob());
    const std::vector<std::string> after = Lines(Section(Blob(), "DB"));
    ASSERT_EQ(before.size(), after.size());
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i])
            changed.push_back(i);
    ASSERT_EQ(changed.size(), 1u);
    const std::string& a = before[changed[0]];
    const std::string& b = after[changed[0]];
    EXPECT_NE(b.find("Willkommen"), std::string::npos) << b;
    // Only the text field differs: the record line is the same around it.
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head])
        ++head;
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    EXPECT_EQ(b.substr(head, b.size() - head - tail).find_first_of(";|\t"), std::string::npos)
        << "more than one field changed: " << a << " / " << b;
}

TEST_F(ProjektTest, ExpandedNodesSurviveSaveAndReload)
{
    Load();
    TFormVerw* w = Form();
    TTreeNode* root = w->Tree->Top(0);
    TTreeNode* clock = NodeOfType(w, dtQeltoDatumUhrzeitSenden);
    ASSERT_NE(clock, nullptr);
    w->Tree->Top(1)->setExpanded(true);  // the folder is not stored
    w->Tree->SetSelected(clock);
    const int rootHandle = root->Data()->GetHandle();
    const int clockHandle = clock->Data()->GetHandle();

    dev->GetStatusFormAllFormVerw();
    ASSERT_TRUE(dev->WriteBlob());
    const std::string expected = std::to_string(clockHandle) + "\r\n" + std::to_string(rootHandle) + "\r\n";
    // The section in the stream, byte for byte: tag, one handle a line, end tag.
    EXPECT_NE(Blob().find("<ExpandedTreeNodes 0>\r\n" + expected + "</ExpandedTreeNodes 0>\r\n"), std::string::npos);

    // The next load selects and expands them again; a further save writes
    // the same section.
    root->setExpanded(false);
    Reload();
    w = Form();
    ASSERT_NE(w->Tree->Selected(), nullptr);
    EXPECT_EQ(w->Tree->Selected()->Data()->GetHandle(), clockHandle);
    EXPECT_TRUE(w->Tree->Top(0)->isExpanded());
    EXPECT_EQ(w->NodeToSelect, clockHandle);
    dev->GetStatusFormAllFormVerw();
    ASSERT_TRUE(dev->WriteBlob());
    EXPECT_NE(Blob().find("<ExpandedTreeNodes 0>\r\n" + expected + "</ExpandedTreeNodes 0>\r\n"), std::string::npos);
}

// Collecting the expanded nodes before a save reads the tree through once:
// each node is visited once, however large the tree (a project of the whole
// group-address space gives tens of thousands of nodes).
TEST_F(ProjektTest, CollectingTheExpandedNodesVisitsEachNodeOnce)
{
    Load();
    TFormVerw* w = Form();
    w->TreeExpandAll();
    std::set<int> expected;
    std::size_t count = 0;
    for (TTreeNode* n : w->Tree->AllNodes()) {
        ++count;
        const short typ = n->Data() ? n->Data()->GetDatentyp() : 0;
        if (n->isExpanded() && n->Data() && typ != dtGrpAdrOrdner && typ != dtMarvoGrpAdrMain &&
            typ != dtMarvoGrpAdrMiddle && typ != dtMarvoGrpAdrSub)
            expected.insert(n->Data()->GetHandle());
    }
    ASSERT_GT(count, 20u);
    ASSERT_GT(expected.size(), 3u);
    std::map<const TTreeNode*, int> visits;
    w->Tree->OnCollect = [&](const TTreeNode* node) { ++visits[node]; };
    dev->GetStatusFormAllFormVerw();
    w->Tree->OnCollect = nullptr;
    EXPECT_EQ(visits.size(), count);
    for (const auto& [node, times] : visits)
        EXPECT_EQ(times, 1) << node->Text();
    const std::set<int> stored(w->ListExpandedTreeNodes.begin(), w->ListExpandedTreeNodes.end());
    EXPECT_EQ(stored, expected);
}

// The expanded nodes of one device never reach another device opened in the
// same window later: neither its tree nor the data stored for it. The other
// device has no stored data yet (a new device), and comes after the first one
// was closed, or after the first one was loaded without windows (a host
// request that does not open the device) while the window was unbound.
TEST_F(ProjektTest, ExpandedNodesOfOneDeviceNeverReachTheNext)
{
    for (const bool closedFirst : {true, false}) {
        SCOPED_TRACE(closedFirst ? "after closing" : "after a load without windows");
        Load();
        TFormVerw* w = Form();
        TTreeNode* function = nullptr;
        for (TTreeNode* n : w->Tree->AllNodes())
            if (n->Text() == "Tastsensor-Funktion")
                function = n;
        ASSERT_NE(function, nullptr);
        ASSERT_GT(function->childCount(), 0);
        function->setExpanded(true);
        TTreeNode* clock = NodeOfType(w, dtQeltoDatumUhrzeitSenden);
        ASSERT_NE(clock, nullptr);
        w->Tree->SetSelected(clock);
        const int functionHandle = function->Data()->GetHandle();
        dev->GetStatusFormAllFormVerw();
        ASSERT_TRUE(dev->WriteBlob());
        const std::string stored = Blob();
        ASSERT_NE(Section(stored, "ExpandedTreeNodes 0").find(std::to_string(functionHandle)), std::string::npos);

        // The first device goes.
        w->DeleteTreeViewNodes();
        w->SetDeviceInstanz(nullptr);
        main.dev = nullptr;
        main.device = nullptr;
        dev.reset();
        // An instance loaded for a request that opens no window stays until
        // the program ends, as the main window keeps it.
        std::unique_ptr<TDeviceInstanzQelto> hidden;
        if (!closedFirst) {
            hidden = std::make_unique<TDeviceInstanzQelto>(&main, &record, Form());
            main.dev = hidden.get();
            main.device = hidden.get();
            ASSERT_TRUE(hidden->GetDataFromServer(main.handle, false));
            main.dev = nullptr;
            main.device = nullptr;
        }
        // The next device opened in the window has no data yet.
        ASSERT_TRUE(cdi->BlobWrite(reinterpret_cast<const unsigned char*>(""), 0, record.DeviceId));
        dev = std::make_unique<TDeviceInstanzQelto>(&main, &record, Form());
        main.dev = dev.get();
        main.device = dev.get();
        Load();
        w = Form();
        TTreeNode* root = w->Tree->Top(0);
        EXPECT_EQ(w->Tree->Selected(), root);
        for (TTreeNode* n : w->Tree->AllNodes())
            if (n != root && n->Data() && n->Data()->GetDatentyp() != dtGrpAdrOrdner) {
                EXPECT_FALSE(n->isExpanded()) << n->Text();
            }
        EXPECT_EQ(Section(Blob(), "ExpandedTreeNodes 0").find(std::to_string(functionHandle) + "\r\n"),
                  std::string::npos)
            << Section(Blob(), "ExpandedTreeNodes 0");
        rtl::TStringList out;
        w->GetListExpandedTreeNodes(&out);
        EXPECT_EQ(out.Items(), (std::vector<std::string>{std::to_string(root->Data()->GetHandle())}));
        if (hidden) {
            // Deleting an instance lets every window go of it.
            w->SetDeviceInstanz(nullptr);
            hidden.reset();
        }
    }
}

TEST_F(ProjektTest, ExpandedNodeListOperations)
{
    Load();
    TFormVerw* w = Form();
    rtl::TStringList out;

    // No selected node: only the stored handles.
    w->Tree->SetSelected(nullptr);
    w->SetListExpandedTreeNodes(std::vector<int>{7, 3});
    w->GetListExpandedTreeNodes(&out);
    EXPECT_EQ(out.Items(), (std::vector<std::string>{"7", "3"}));

    // A selected node whose handle is stored too: once, first.
    TTreeNode* root = w->Tree->Top(0);
    const int rootHandle = root->Data()->GetHandle();
    w->Tree->SetSelected(root);
    w->SetListExpandedTreeNodes(std::vector<int>{7, rootHandle, 3});
    w->GetListExpandedTreeNodes(&out);
    EXPECT_EQ(out.Items(),
              (std::vector<std::string>{std::to_string(rootHandle), "7", "3"}));

    // Lines: empty keeps the list; a line that is no number is refused whole.
    w->SetListExpandedTreeNodes(std::vector<std::string>{});
    EXPECT_EQ(w->ListExpandedTreeNodes, (std::list<int>{7, rootHandle, 3}));
    EXPECT_EQ(w->NodeToSelect, 1);
    for (const char* bad : {"12a", "", " 5", "x", "99999999999"}) {
        EXPECT_THROW(w->SetListExpandedTreeNodes(std::vector<std::string>{"4", bad}), std::invalid_argument) << bad;
        EXPECT_EQ(w->ListExpandedTreeNodes, (std::list<int>{7, rootHandle, 3})) << bad;
    }
    w->SetListExpandedTreeNodes(std::vector<std::string>{"12", "-4"});
    EXPECT_EQ(w->ListExpandedTreeNodes, (std::list<int>{12, -4}));
    EXPECT_EQ(w->NodeToSelect, 12);
}

TEST_F(ProjektTest, OperationsOfTheDeviceCode)
{
    Load();
    TFormVerw* w = Form();
    TDataBasis* display = NodeOfType(w, dtQeltoDisplay)->Data();
    TreeTestObject extra(0, display->GetHandle(), 6590, "Neu");
    EXPECT_EQ(w->AddChildNode2Data(nullptr, &extra, true), nullptr);
    TreeTestObject stranger(0, 0, 6590, "Fremd");
    EXPECT_EQ(w->AddChildNode2Data(&stranger, &extra, true), nullptr);
    ITreeNode* node = w->AddChildNode2Data(display, &extra, true);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Data(), &extra);
    EXPECT_TRUE(w->GetNodeFromData(display)->isExpanded()) << "made visible";
    EXPECT_EQ(w->GetNodeFromData(&extra)->Parent()->Data(), display);

    const int before = w->TreeNodes()->Count();
    w->DeleteNode(nullptr, &stranger);
    EXPECT_EQ(w->TreeNodes()->Count(), before);
    w->DeleteNode(nullptr, display);
    EXPECT_EQ(w->TreeNodes()->Count(), before - 2);
    EXPECT_EQ(w->GetNodeFromData(&extra), nullptr);

    // Deleting the shown object's node moves the selection to its parent
    // and the right side follows; a listed child that goes leaves the list.
    TDataBasis* clock = NodeOfType(w, dtQeltoDatumUhrzeitSenden)->Data();
    w->SelectNode(clock);
    EXPECT_EQ(w->ShownObject(), clock);
    w->DeleteNode(nullptr, clock);
    EXPECT_EQ(w->GetSelData(), dev->GetDevice());
    EXPECT_EQ(w->ShownObject(), dev->GetDevice());
    TTreeNode* folder = w->Tree->Top(1);
    w->Tree->SetSelected(folder);
    ASSERT_EQ(w->ListView->count(), 3);
    TDataBasis* heizung = folder->Child(1)->Data();
    w->DeleteNode(nullptr, heizung);
    EXPECT_EQ(Items(w->ListView), (std::vector<std::string>{"1 Beleuchtung", "3 Zentral"}));

    // SelectNode makes the node visible; an object without node is refused.
    w->Tree->Top(1)->setExpanded(false);
    TTreeNode* mainGroup = w->Tree->Top(1)->Child(0);
    EXPECT_TRUE(w->SelectNode(mainGroup->Data()));
    EXPECT_TRUE(w->Tree->Top(1)->isExpanded());
    EXPECT_FALSE(w->SelectNode(&stranger));
    EXPECT_FALSE(w->SelectNode(nullptr));
    EXPECT_EQ(w->GetSelData(), mainGroup->Data());
}

// The script's Aufklappen says so when the node stays shut (the folder while
// the group addresses are not loaded); a node without children is no fault.
TEST_F(ProjektTest, TheScriptSaysWhenANodeDoesNotOpen)
{
    Load();
    TFormVerw* w = Form();
    const struct {
        LRESULT loaded;
        const char* line;
        bool done;
        bool folderOpen;
    } cases[] = {
        {0, "Aufklappen Gruppenadressen", false, false},
        {1, "Aufklappen Gruppenadressen", true, true},
        {1, "Zuklappen Gruppenadressen", true, false},
        {0, "Aufklappen Anzeige", true, false},
    };
    for (const auto& c : cases) {
        main.grpAdrLoaded = c.loaded;
        std::string reason;
        EXPECT_EQ(w->RunScriptCommand(c.line, reason), c.done) << c.line << " " << c.loaded;
        EXPECT_EQ(reason.empty(), c.done) << c.line << ": " << reason;
        EXPECT_EQ(w->Tree->Top(1)->isExpanded(), c.folderOpen) << c.line;
    }
    main.grpAdrLoaded = 1;
}

TEST_F(ProjektTest, GroupAddressBranchGrowsOnExpansion)
{
    for (int levels : {3, 2}) {
        Load();
        dm->GroupAddressLevels = levels;
        TFormVerw* w = Form();
        TTreeNode* folder = w->Tree->Top(1);
        for (int i = 0; i < folder->childCount(); ++i)
            EXPECT_EQ(folder->Child(i)->childCount(), 0) << "nothing before the expansion";
        main.grpAdrLoaded = 0;
        folder->setExpanded(true);
        EXPECT_FALSE(folder->isExpanded()) << "group addresses not loaded";
        main.grpAdrLoaded = 1;
        ASSERT_NE(dev->LoadGrpAdr(), nullptr);
        folder->setExpanded(true);
        EXPECT_TRUE(folder->isExpanded());
        const auto texts = Texts(w->Tree);
        folder->setExpanded(false);
        folder->setExpanded(true);
        EXPECT_EQ(Texts(w->Tree), texts) << "a second expansion adds no node";
        int grandChildren = 0;
        for (int i = 0; i < folder->childCount(); ++i)
            for (int j = 0; j < folder->Child(i)->childCount(); ++j) {
                ++grandChildren;
                EXPECT_EQ(folder->Child(i)->Child(j)->Data()->GetDatentyp(),
                          levels == 3 ? dtMarvoGrpAdrMiddle : dtMarvoGrpAdrSub);
            }
        EXPECT_GT(grandChildren, 0);
        if (levels == 3) {
            // Expanding a main group gives its middle groups their sub groups.
            TTreeNode* mainGroup = nullptr;
            for (int i = 0; i < folder->childCount() && !mainGroup; ++i)
                if (folder->Child(i)->childCount() > 0)
                    mainGroup = folder->Child(i);
            mainGroup->setExpanded(true);
            int subs = 0;
            for (int j = 0; j < mainGroup->childCount(); ++j)
                for (int k = 0; k < mainGroup->Child(j)->childCount(); ++k) {
                    ++subs;
                    EXPECT_EQ(mainGroup->Child(j)->Child(k)->Data()->GetDatentyp(), dtMarvoGrpAdrSub);
                }
            EXPECT_GT(subs, 0);
        }
        EXPECT_TRUE(Log().empty());
        EXPECT_EQ(w->Tree->UpdateCount(), 0);
        Reload();
    }
}

TEST_F(ProjektTest, UnevenGroupAddressBranchNodeForNode)
{
    AddUnevenGroups(project);
    const std::string cut = "Zentral " + std::string(91, 'x');
    // Each node of the branch fully expanded: its text, its kind and ETS id,
    // and "^" when the object names the parent node's object as its parent.
    // The tree sorts siblings by their position ids (a group's number),
    // then by their text.
    const std::vector<std::string> three = {
        "Gruppenadressen",
        "  1 Beleuchtung 5001/1",
        "    0 Erdgeschoss 5002/1000001 ^",
        "      1/0/1 Flur Schalten 5003/2000001 ^",
        "      1/0/2 Flur Dimmen 5003/2000002 ^",
        "      1/0/2 Flur Dimmen zwei 5003/2000015 ^",
        "      1/0/3 Küche Schalten 5003/2000003 ^",
        "    1 Obergeschoss 5002/1000002 ^",
        "      1/1/1 Bad Schalten 5003/2000004 ^",
        "  2 Heizung 5001/2",
        "    0 Wohnen 5002/1000003 ^",
        "      2/0/1 Basis-Sollwert 5003/2000005 ^",
        "      2/0/2 Ist-Temperatur 5003/2000006 ^",
        "  3 Zentral 5001/3",
        "    0 Systemzeit 5002/1000004 ^",
        "      3/0/1 Datum 5003/2000007 ^",
        "      3/0/2 Uhrzeit 5003/2000008 ^",
        "  4 Lüftung 5001/6",
        "    7 Alles 5002/1000009 ^",
        "      4/7/1 " + cut + " 5003/2000014 ^",
        "  5 Jalousie Süd 5001/5",
        "    0 Erdgeschoss 5002/1000007 ^",
        "      5/0/0 Nummer null 5003/2000013 ^",
        "      5/0/255 Position 5003/2000012 ^",
        "    1 Leer 5002/1000008 ^",
        "    3 Obergeschoss 5002/1000006 ^",
        "      5/3/7 Stopp 5003/2000011 ^",
        "      5/3/200 Auf/Ab 5003/2000010 ^",
        "  6 Reserve 5001/7",
    };
    for (int levels : {3, 2}) {
        SCOPED_TRACE(levels);
        Load();
        dm->GroupAddressLevels = levels;
        TFormVerw* w = Form();
        TTreeNode* folder = w->Tree->Top(1);
        ASSERT_NE(dev->LoadGrpAdr(), nullptr);
        folder->setExpanded(true);
        for (bool grown = true; grown;) {
            grown = false;
            for (TTreeNode* n : w->Tree->AllNodes())
                if (n->HasChildren() && !n->isExpanded()) {
                    n->setExpanded(true);
                    grown = true;
                }
        }
        std::vector<std::string> lines;
        std::set<int> handles;
        int nodes = 0;
        for (TTreeNode* n : w->Tree->AllNodes()) {
            ++nodes;
            handles.insert(n->Data()->GetHandle());
            int depth = 0;
            for (QTreeWidgetItem* p = n->parent(); p; p = p->parent())
                ++depth;
            if (n != folder && !(n->parent() && n->Data()->GetDatentyp() >= dtMarvoGrpAdrMain &&
                                 n->Data()->GetDatentyp() <= dtMarvoGrpAdrSub))
                continue;
            std::string line = std::string(static_cast<std::size_t>(depth) * 2, ' ') + n->Text();
            if (auto* g = dynamic_cast<TMarvoGrpAdrBasis*>(n->Data())) {
                line += " " + std::to_string(g->GetDatentyp()) + "/" + std::to_string(g->GetEtsId());
                auto* parent = static_cast<TTreeNode*>(n->parent());
                if (parent->Data() != folder->Data() && g->GetParentHandle() == parent->Data()->GetHandle())
                    line += " ^";
            }
            lines.push_back(line);
        }
        EXPECT_EQ(static_cast<int>(handles.size()), nodes) << "every object of the tree has its own handle";
        if (levels == 3) {
            EXPECT_EQ(lines, three);
        } else {
            // Two levels: the sub groups right below their main group,
            // written main/sub.
            const std::vector<std::string> expected = {
                "Gruppenadressen",
                "  1 Beleuchtung 5001/1",
                "    1/1 Flur Schalten 5003/2000001",
                "    1/2 Flur Dimmen 5003/2000002",
                "    1/2 Flur Dimmen zwei 5003/2000015",
                "    1/3 Küche Schalten 5003/2000003",
                "    1/257 Bad Schalten 5003/2000004",
                "  2 Heizung 5001/2",
                "    2/1 Basis-Sollwert 5003/2000005",
                "    2/2 Ist-Temperatur 5003/2000006",
                "  3 Zentral 5001/3",
                "    3/1 Datum 5003/2000007",
                "    3/2 Uhrzeit 5003/2000008",
                "  4 Lüftung 5001/6",
                "    4/1793 " + cut + " 5003/2000014",
                "  5 Jalousie Süd 5001/5",
                "    5/0 Nummer null 5003/2000013",
                "    5/255 Position 5003/2000012",
                "    5/775 Stopp 5003/2000011",
                "    5/968 Auf/Ab 5003/2000010",
                "  6 Reserve 5001/7",
            };
            EXPECT_EQ(lines, expected);
        }
        EXPECT_TRUE(Log().empty());
        Reload();
    }
}

TEST_F(ProjektTest, UpdateSystemNodeKeepsWhatWasOpen)
{
    Load();
    TFormVerw* w = Form();
    TDataBasis* clock = NodeOfType(w, dtQeltoDatumUhrzeitSenden)->Data();
    w->SelectNode(clock);
    w->Tree->Top(1)->setExpanded(true);
    w->UpdateSystemNode(dev->PointerList);
    EXPECT_EQ(w->GetSelData(), clock);
    EXPECT_TRUE(w->Tree->Top(0)->isExpanded());
    EXPECT_EQ(w->Tree->UpdateCount(), 0);
    const std::vector<TTreeNode*> nodes = w->Tree->AllNodes();
    EXPECT_EQ(std::count_if(nodes.begin(), nodes.end(), [&](TTreeNode* n) { return n->Data() == clock; }), 1);
    // Without a node of the system object nothing is rebuilt.
    w->DeleteNode(nullptr, dev->GetDevice());
    const auto texts = Texts(w->Tree);
    w->UpdateSystemNode(dev->PointerList);
    EXPECT_EQ(Texts(w->Tree), texts);
    EXPECT_EQ(w->Tree->UpdateCount(), 0);
}

TEST_F(ProjektTest, ASecondWindowMirrorsTreeExpansionAndSelection)
{
    Load();
    TFormVerw* first = Form();
    TDataBasis* clock = NodeOfType(first, dtQeltoDatumUhrzeitSenden)->Data();
    first->Tree->Top(1)->setExpanded(true);
    first->SelectNode(clock);

    TFormVerw* second = AddWindow();
    EXPECT_EQ(second->GetInstanceNumber(), 1);
    EXPECT_EQ(second->Caption(), "Projektierung:1");
    second->Assign(first);
    EXPECT_EQ(Texts(second->Tree), Texts(first->Tree));
    EXPECT_EQ(second->GetSelData(), clock);
    EXPECT_TRUE(second->Tree->Top(0)->isExpanded());
    EXPECT_TRUE(second->Tree->Top(1)->isExpanded());
    EXPECT_EQ(second->DeviceInstanz, dev.get());
    EXPECT_EQ(second->GetGrpAdrOrdner(), first->GetGrpAdrOrdner());

    // Each window keeps its own state and its own section.
    TDataBasis* object = second->Tree->Top(0)->Child(0)->Data();
    second->SelectNode(object);
    second->Tree->Top(1)->setExpanded(false);
    EXPECT_EQ(first->GetSelData(), clock);
    EXPECT_TRUE(first->Tree->Top(1)->isExpanded());
    const int clockHandle = clock->GetHandle();
    const int objectHandle = object->GetHandle();
    const int rootHandle = dev->GetDevice()->GetHandle();
    dev->GetStatusFormAllFormVerw();
    ASSERT_TRUE(dev->WriteBlob());
    const std::string blob = Blob();
    EXPECT_EQ(Section(blob, "ExpandedTreeNodes 0"), std::to_string(clockHandle) + "\r\n" + std::to_string(rootHandle));
    EXPECT_EQ(Section(blob, "ExpandedTreeNodes 1"), std::to_string(objectHandle) + "\r\n" + std::to_string(rootHandle));
    Reload();
    EXPECT_EQ(Form(0)->GetSelData()->GetHandle(), clockHandle);
    EXPECT_EQ(Form(1)->GetSelData()->GetHandle(), objectHandle);
    EXPECT_EQ(Texts(Form(1)->Tree), Texts(Form(0)->Tree));

    // Aligning keeps the own folder state and takes the other's content.
    Form(1)->Tree->Top(1)->setExpanded(true);
    Form(0)->DeleteNode(nullptr, NodeOfType(Form(0), dtQeltoDisplay)->Data());
    Form(1)->Abgleich(Form(0));
    EXPECT_EQ(NodeOfType(Form(1), dtQeltoDisplay), nullptr);
    EXPECT_TRUE(Form(1)->Tree->Top(0)->isExpanded());
    EXPECT_EQ(Form(1)->GetSelData()->GetHandle(), objectHandle);
}

TEST_F(ProjektTest, RegistrationMessages)
{
    ProcessMessages();
    ASSERT_EQ(main.Count(WM_USER_FORMVERWCREATED), 1);
    EXPECT_EQ(main.received.front().lParam, reinterpret_cast<LPARAM>(static_cast<IFormVerwMain*>(Form())));
    main.received.clear();
    TFormVerw* second = AddWindow();
    const LPARAM id = reinterpret_cast<LPARAM>(static_cast<IFormVerwMain*>(second));
    HWND handle = second->Handle();
    EXPECT_TRUE(IsWindow(handle));
    main.forms.pop_back();
    windows.pop_back();
    // The destroy message is sent at once; the creation message was posted.
    ASSERT_EQ(main.Count(WM_USER_FORMVERWDESTROYED), 1);
    EXPECT_EQ(main.received.back().lParam, id);
    EXPECT_FALSE(IsWindow(handle));
}

TEST_F(ProjektTest, ActionsFollowTheSelectedObject)
{
    Load();
    TFormVerw* w = Form();
    QAction* link = dm->Action("ALinkObjToGrpAddr");
    QAction* copy = dm->Action("ACopy");
    copy->setVisible(true);
    copy->setEnabled(true);
    w->Tree->SetSelected(w->Tree->Top(0)->Child(0));  // a communication object
    EXPECT_TRUE(link->isEnabled());
    EXPECT_TRUE(copy->isEnabled());
    w->Tree->SetSelected(w->Tree->Top(0));  // the system object
    EXPECT_FALSE(link->isEnabled());
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_FALSE(dm->Action("AGlobalParameter")->isEnabled());
}

TEST_F(ProjektTest, Keys)
{
    Load();
    TFormVerw* w = Form();
    w->show();
    int deviceHelp = 0;
    dm->RunDeviceHelp = [&] { ++deviceHelp; };
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        const char* call;  // expected call on the main window, "" none
    } cases[] = {
        {Qt::Key_A, Qt::ControlModifier, "TreeExpandAll"},     // action AExpandAll
        {Qt::Key_E, Qt::ControlModifier, "TreeCollapseAll"},   // action ACollapseAll
        {Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier, "DownloadRs232Options"},
        {Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier, ""},
        {Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, "DownloadRs232Options"},
        {Qt::Key_P, Qt::ControlModifier, "Drucken"},
    };
    for (const auto& c : cases) {
        main.calls.clear();
        Key(w->Tree, c.key, c.mods);
        const bool called = std::string(c.call).empty()
                                ? std::none_of(main.calls.begin(), main.calls.end(),
                                               [](const std::string& s) { return s.rfind("Download", 0) == 0; })
                                : std::count(main.calls.begin(), main.calls.end(), c.call) == 1;
        EXPECT_TRUE(called) << c.call << " " << c.key;
    }
    // With the actions disabled the window's own table maps the keys.
    dm->Action("AExpandAll")->setEnabled(false);
    dm->Action("ACollapseAll")->setEnabled(false);
    main.calls.clear();
    Key(w->Tree, Qt::Key_A, Qt::ControlModifier);
    Key(w->Tree, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(main.calls, (std::vector<std::string>{"TreeCollapseAll", "TreeExpandAll"}));

    // F1 opens the device help although its action is disabled.
    Key(w->Tree, Qt::Key_F1);
    EXPECT_EQ(deviceHelp, 1);
    // Ctrl+N asks the main window for a new window.
    main.received.clear();
    dm->Action("AProjektierungsfenster")->setEnabled(false);
    Key(w->Tree, Qt::Key_N, Qt::ControlModifier);
    ProcessMessages();
    EXPECT_EQ(main.Count(WM_USER_NEWFORMVERW), 1);
    // Ctrl+F1 opens the quick-help pane when the action does not take it.
    dm->Action("AQuickHelp")->setEnabled(false);
    Key(w->Tree, Qt::Key_F1, Qt::ControlModifier);
    EXPECT_TRUE(w->HasQuickHelp());
}

TEST_F(ProjektTest, F6MovesTheFocusBetweenTreeAndRightSide)
{
    Load();
    TFormVerw* w = Form();
    w->show();
    QApplication::setActiveWindow(w);
    w->Tree->SetSelected(NodeOfType(w, dtQeltoDisplay));
    w->Tree->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(w->Tree->hasFocus());
    Key(w->Tree, Qt::Key_F6);
    EXPECT_TRUE(w->GridHasFocus());
    EXPECT_FALSE(w->Updating);
    // With an open cell editor the editor closes first, then the tree takes the focus.
    w->DrawGrid->SetActiveCell(1, 0);
    int column = -1, row = -1;
    ASSERT_TRUE(w->DrawGrid->GetActiveCell(column, row));
    Key(w->DrawGrid, Qt::Key_F6);
    ProcessMessages();
    EXPECT_FALSE(w->DrawGrid->GetActiveCell(column, row));
    EXPECT_TRUE(w->Tree->hasFocus());
    // The list side takes it when the node lists children.
    w->Tree->SetSelected(w->Tree->Top(1));
    w->Tree->setFocus();
    Key(w->Tree, Qt::Key_F6);
    EXPECT_TRUE(w->ListView->hasFocus());
}

TEST_F(ProjektTest, TabWithTheGridShownReachesTheGridOnce)
{
    Load();
    TFormVerw* w = Form();
    w->show();
    w->Tree->SetSelected(NodeOfType(w, dtQeltoDisplay));
    ASSERT_TRUE(w->GridVisible());
    // The Tabs that reach the grid, and the window's posted key messages
    // (cut off after ten, so a Tab that comes back round cannot hang here).
    struct TabCounter : QObject {
        int tabs = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Tab)
                ++tabs;
            return false;
        }
    } counter;
    w->DrawGrid->installEventFilter(&counter);
    int posted = 0;
    win::SetPostedMessageCheck([&](HWND, UINT msg, WPARAM, LPARAM) { return msg != 0x0100 || ++posted <= 10; });
    Key(w->Tree, Qt::Key_Tab);
    ProcessMessages();
    win::SetPostedMessageCheck(nullptr);
    w->DrawGrid->removeEventFilter(&counter);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(counter.tabs, 1);
}

// Shift+Tab handed to the grid keeps its Shift: the grid goes back a cell,
// as Tab goes on one.
TEST_F(ProjektTest, ShiftTabHandedToTheGridGoesBack)
{
    Load();
    TFormVerw* w = Form();
    w->show();
    w->Tree->SetSelected(w->Tree->Top(0));
    ASSERT_TRUE(w->GridVisible());
    ASSERT_GE(w->DrawGrid->rowCount(), 4);
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
        int row, column;
    } cases[] = {
        {Qt::Key_Tab, Qt::NoModifier, 3, 0},
        {Qt::Key_Backtab, Qt::ShiftModifier, 2, 0},
    };
    for (const auto& c : cases) {
        w->DrawGrid->setCurrentCell(2, 1);
        w->DrawGrid->setFocus();
        Key(w->DrawGrid, c.key, c.mods);
        ProcessMessages();
        EXPECT_EQ(w->DrawGrid->currentRow(), c.row) << c.key;
        EXPECT_EQ(w->DrawGrid->currentColumn(), c.column) << c.key;
    }
}

TEST_F(ProjektTest, SettingsOfTheWindow)
{
    TMyRegistry reg;
    reg.WriteIniInteger(dm->IniFile, "Window", "VerwTop", 40);
    reg.WriteIniInteger(dm->IniFile, "Window", "VerwLeft", 30);
    reg.WriteIniInteger(dm->IniFile, "Window", "TreeWidth", 250);
    reg.WriteIniBool(dm->IniFile, "Options", "ShowQuickHelpIndex", true);
    TFormVerw* second = AddWindow();
    EXPECT_EQ(second->pos(), QPoint(40, 50)) << "10 pixels right and below per instance";
    EXPECT_TRUE(second->ShowQuickHelpIndex);
    EXPECT_EQ(second->QuickHelpFile, dm->QuickHelpFile);
    EXPECT_FALSE(second->HasQuickHelp());
    second->show();
    second->move(70, 80);
    second->CreateMeldeFenster();
    second->SetRegData();
    int top = 0, left = 0;
    bool quick = false;
    reg.ReadIniInteger(dm->IniFile, "Window", "VerwTop", top, 0);
    reg.ReadIniInteger(dm->IniFile, "Window", "VerwLeft", left, 0);
    reg.ReadIniBool(dm->IniFile, "Options", "ShowQuickHelp", quick, false);
    EXPECT_EQ(top, 80);
    EXPECT_EQ(left, 70);
    EXPECT_TRUE(quick);
    // The next window opens with the pane.
    EXPECT_TRUE(AddWindow()->HasQuickHelp());
}

// On the first start (no size stored) the window and its tree are wide
// enough for every text of the demo device's tree, fully expanded.
TEST_F(ProjektTest, TheFirstStartShowsTheTreeTextsWhole)
{
    TFormVerw* w = Form();
    w->GetRegData();
    EXPECT_EQ(w->size(), QSize(kFirstVerwWidth, kFirstVerwHeight));
    Load();
    w->show();
    // Expanding fills the next level (group addresses): three rounds.
    for (int round = 0; round < 3; ++round)
        for (TTreeNode* node : w->Tree->AllNodes())
            node->setExpanded(true);
    ProcessMessages();
    const QFontMetrics fm(w->Tree->font());
    const int room = w->Tree->viewport()->width();
    int widest = 0;
    std::string widestText;
    for (TTreeNode* node : w->Tree->AllNodes()) {
        const QRect r = w->Tree->visualItemRect(node);
        const int need = r.left() + w->Tree->iconSize().width() + 8 + fm.horizontalAdvance(node->text(0));
        if (need > widest) {
            widest = need;
            widestText = node->Text();
        }
    }
    EXPECT_LE(widest, room) << widestText;
}

// A size or position no screen has (a damaged settings file) is taken as
// not stored; a window that wide would take half a minute to paint.
TEST_F(ProjektTest, StoredGeometryNoScreenHasIsTakenAsNotStored)
{
    TMyRegistry reg;
    const struct {
        int top, left, height, width;
        QPoint pos;
        QSize size;
    } cases[] = {
        {-2000000000, 2000000000, -5, 2000000000, QPoint(10, 10), QSize(kFirstVerwWidth, kFirstVerwHeight)},
        {0, 0, 0, 40000, QPoint(0, 0), QSize(kFirstVerwWidth, kFirstVerwHeight)},
        {30, 20, 500, 700, QPoint(20, 30), QSize(700, 500)},  // a real one stays
    };
    for (const auto& c : cases) {
        reg.WriteIniInteger(dm->IniFile, "Window", "VerwTop", c.top);
        reg.WriteIniInteger(dm->IniFile, "Window", "VerwLeft", c.left);
        reg.WriteIniInteger(dm->IniFile, "Window", "VerwHeight", c.height);
        reg.WriteIniInteger(dm->IniFile, "Window", "VerwWidth", c.width);
        TFormVerw* w = Form();
        w->GetRegData();
        EXPECT_EQ(w->size(), c.size) << c.width << "x" << c.height;
        EXPECT_EQ(w->pos(), c.pos + QPoint(10, 10) * w->GetInstanceNumber()) << c.left << "," << c.top;
    }
}

// A window laid out too small for the stored tree width (the one the main
// window makes for a create request while it is hidden) squeezes the tree;
// that width is not stored, so the next edit session does not open with a
// tree of the minimum width. A width the user sets with the splitter is.
TEST_F(ProjektTest, TheStoredTreeWidthIsTheUsersNotASqueezedOne)
{
    TMyRegistry reg;
    reg.WriteIniInteger(dm->IniFile, "Window", "TreeWidth", 250);
    TFormVerw* w = AddWindow();
    w->resize(120, 100);
    w->show();
    ProcessMessages();
    ASSERT_LT(w->Tree->width(), 250);
    w->SetRegData();
    int stored = 0;
    reg.ReadIniInteger(dm->IniFile, "Window", "TreeWidth", stored, 0);
    EXPECT_EQ(stored, 250);

    // The user drags the splitter handle 40 pixels to the right.
    w->resize(800, 500);
    ProcessMessages();
    QSplitter* split = w->findChild<QSplitter*>("Splitter1");
    ASSERT_NE(split, nullptr);
    QSplitterHandle* handle = split->handle(1);
    const int before = w->Tree->width();
    const QPoint at = handle->rect().center();
    const QPoint global = handle->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    QMouseEvent move(QEvent::MouseMove, at + QPoint(40, 0), global + QPoint(40, 0), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, at + QPoint(40, 0), global + QPoint(40, 0), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
    ProcessMessages();
    ASSERT_NE(w->Tree->width(), before) << "the drag moved nothing";
    w->SetRegData();
    reg.ReadIniInteger(dm->IniFile, "Window", "TreeWidth", stored, 0);
    EXPECT_EQ(stored, w->Tree->width());
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
