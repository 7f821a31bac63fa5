/*
 * Lets the user choose the address that one group-address entry should have: the dialog shows the
 * current address and its status, an edit for the wanted address, and a tree of the project's
 * group addresses. On first show, FormActivate builds the TRecGA lists Mains, Middles and Subs
 * from the group maps and the pending new addresses. It then builds the tree either by levels or,
 * in the free view, under the ranges that the main window supplies. Choosing a node fills the edit
 * and enables OK only when the node's type fits; a typed address is searched, and if it is missing
 * it can be added as a new node and recorded in NewAddresses. OK writes the chosen full address to
 * Result (0 for none), Cancel closes with Abort, and ApplyScriptAnswer drives the same handlers
 * from a script.
 */
#include "groupaddress/DlgGrpAddrChange.h"

#include "app/FormServices.h"
#include "app/TextCatalogue.h"
#include "groupaddress/DlgNewGrpAddrName.h"
#include "groupaddress/GaImages.h"
#include "groupaddress/GaScript.h"
#include "groupaddress/GroupAddressRange.h"
#include "groupaddress/GrpAdrText.h"
#include "platform/basicf/DatenTransport.h"
#include "platform/basicf/Datentyp.h"
#include "platform/basicf/MessageCodes.h"
#include "platform/marvoetsh/GrpAdr.h"
#include "platform/ets2ext/Ets2Ext.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

namespace {

// Looks a catalogue text up by its id and turns it into a QString for the widgets.
QString Txt(int id) { return QString::fromStdString(LoadCatalogueText(id)); }

// A catalogue text with its one "%s" or "%d" filled in.
std::string Fill(int id, const std::string& value)
{
    std::string text = LoadCatalogueText(id);
    // "%s" is tried before "%d", and only the first marker found is replaced. Example: a text
    // "Gruppe %d" with value "5" gives "Gruppe 5"; a text with neither marker comes back
    // unchanged.
    for (const char* marke : {"%s", "%d"}) {
        const auto p = text.find(marke);
        if (p != std::string::npos)
            return text.replace(p, 2, value);
    }
    return text;
}

// The characters that EditSollGaKeyPress accepts besides digits and backspace.
constexpr const char* kSeparators = "/ .,-";

}  // namespace

// An empty text on a node whose data has an Object leaves OwnText null, so the name is read from
// the object each time the node is drawn; every other node keeps its own copy.
TGaTreeNode::TGaTreeNode(const std::string& text, int image, bool overlay, std::optional<TRecTreeViewData> data)
    : Data(data), Image(image), Overlay(overlay)
{
    if (!text.empty() || !Data || !Data->Object)
        OwnText = std::make_unique<std::string>(text);
}

// The constructor ensures that Data and its Object exist whenever OwnText is null.
std::string TGaTreeNode::Text() const
{
    if (OwnText)
        return *OwnText;
    // Main groups answer their TDataBasis text, sub groups their
    // TMarvoGrpAdrBasis text: each class's own GetName.
    return Data->Object->GetName(true);
}

// Only column 0 is answered here: its text, and its image with or without the overlay; every other
// role goes to QTreeWidgetItem.
QVariant TGaTreeNode::data(int column, int role) const
{
    if (column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole))
        return QString::fromStdString(Text());
    if (column == 0 && role == Qt::DecorationRole)
        return gaimages::TreeImage(Image, Overlay);
    return QTreeWidgetItem::data(column, role);
}

// sortItems orders the nodes through this, so siblings sort by number. Example: 3 comes before 12,
// where a text sort would put "12" first. A node without data, such as the root, never sorts
// before another node.
bool TGaTreeNode::operator<(const QTreeWidgetItem& other) const
{
    const auto* o = dynamic_cast<const TGaTreeNode*>(&other);
    if (!Data || !o || !o->Data)
        return false;
    return Data->GrpAddr < o->Data->GrpAddr;
}

TFDlgGrpAddrChange::TFDlgGrpAddrChange(QWidget* owner, const TRecGroupAddrInfo* entry,
                                       const TGrpAdrObjektMap& mainGroups, const TGrpAdrObjektMap& subGroups,
                                       bool threeLevels, bool freeView, TNewGroupAddrList* newAddresses, int* result)
    : QDialog(owner),
      Entry(entry),
      MainGroups(mainGroups),
      SubGroups(subGroups),
      ThreeLevels(threeLevels),
      FreeView(freeView),
      NewAddresses(newAddresses),
      Result(result)
{
    // A null entry throws before any widget is made.
    if (entry == nullptr)
        throw std::runtime_error("TFDlgGrpAddrChange::TFDlgGrpAddrChange: FEHLER, Gruppenadress-Daten sind leer!");
    // Wanted becomes the SubAdrTyp of any address created here; Target is the address whose node
    // is selected after the build, and 0 selects none.
    Wanted = entry->ObjektTyp - 1;
    Target = static_cast<unsigned short>(entry->Ziel);

    setWindowTitle(Txt(8007));
    auto* gbIstGroupAddr = new QGroupBox(Txt(8018), this);
    lblIstGa = new QLabel(QString::fromStdString(
                              Fill(8008, GrpAddrString(static_cast<unsigned short>(entry->Adresse)))),
                          gbIstGroupAddr);
    lblSatusIstGa = new QLabel(QString::fromStdString(Fill(8015, entry->StatusText)), gbIstGroupAddr);
    auto* ist = new QVBoxLayout(gbIstGroupAddr);
    ist->addWidget(lblIstGa);
    ist->addWidget(lblSatusIstGa);
    ist->addStretch(1);

    auto* gbSollGroupAddr = new QGroupBox(Txt(8019), this);
    lblGrpAddrEditText = new QLabel(QString::fromStdString(Fill(8009, entry->TypText)), gbSollGroupAddr);
    EditSollGa = new QLineEdit(gbSollGroupAddr);
    btnSearchAdd = new QPushButton(Txt(9061), gbSollGroupAddr);
    btnNoGroupAddr = new QPushButton(Txt(8010), gbSollGroupAddr);
    // With autoDefault off, Return in the edit reaches the event filter, which treats it as a
    // search instead of pressing a button.
    btnSearchAdd->setAutoDefault(false);
    btnNoGroupAddr->setAutoDefault(false);
    auto* soll = new QVBoxLayout(gbSollGroupAddr);
    soll->addWidget(lblGrpAddrEditText);
    auto* zeile = new QHBoxLayout;
    zeile->addWidget(EditSollGa, 1);
    zeile->addWidget(btnSearchAdd);
    soll->addLayout(zeile);
    soll->addWidget(btnNoGroupAddr, 0, Qt::AlignLeft);

    TreeView = new QTreeWidget(this);
    TreeView->setHeaderHidden(true);
    TreeView->setColumnCount(1);
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView->setSelectionMode(QAbstractItemView::SingleSelection);
    TreeView->setUniformRowHeights(true);

    ButtonOk = new QPushButton(Txt(9011), this);
    ButtonCancel = new QPushButton(Txt(9008), this);
    ButtonOk->setAutoDefault(false);
    ButtonCancel->setAutoDefault(false);
    auto* panel1 = new QHBoxLayout;
    panel1->addStretch(1);
    panel1->addWidget(ButtonOk);
    panel1->addWidget(ButtonCancel);

    auto* panel2 = new QHBoxLayout;
    panel2->addWidget(gbIstGroupAddr, 2);
    panel2->addWidget(gbSollGroupAddr, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(panel2);
    layout->addWidget(TreeView, 1);
    layout->addLayout(panel1);
    // The size is at least 469 by 478, larger if the layout needs more room, and fixed after that.
    setFixedSize(QSize(469, 478).expandedTo(sizeHint()));

    // OK starts enabled, so confirming with nothing selected writes 0; search stays disabled until
    // there is both a tree and some text.
    ButtonOk->setEnabled(true);
    btnSearchAdd->setEnabled(false);
    // Each key press in the edit first passes through eventFilter.
    EditSollGa->installEventFilter(this);

    connect(TreeView, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { TreeViewChange(current); });
    connect(EditSollGa, &QLineEdit::textChanged, this, [this] { EditSollGaChange(); });
    // Text that reaches the edit without a key (pasted) leaves the choice
    // open as a typed key does.
    connect(EditSollGa, &QLineEdit::textEdited, this, [this] { ButtonOk->setEnabled(false); });
    connect(btnSearchAdd, &QPushButton::clicked, this, [this] { btnSearchAddClick(); });
    connect(btnNoGroupAddr, &QPushButton::clicked, this, [this] { btnNoGroupAddrClick(); });
    connect(ButtonOk, &QPushButton::clicked, this, [this] { ButtonOkClick(); });
    // Cancel closes with Abort: the check dialog takes only OK as a choice.
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { done(ui::mrAbort); });
}

// Clearing the tree here deletes the nodes while the tree and the form still exist.
TFDlgGrpAddrChange::~TFDlgGrpAddrChange()
{
    // The nodes own their data; they go with the tree before the form.
    TreeView->clear();
}

// Formats an address in the dialog's own view: free, three levels or two levels.
std::string TFDlgGrpAddrChange::GrpAddrString(unsigned short address) const
{
    return grpadr::GrpAddrString(address, FreeView, ThreeLevels, true);
}

// ------------------------------------------------------------ the group lists

bool TFDlgGrpAddrChange::FindGa(const std::vector<TRecGA>& list, unsigned short number, int parent, int& id)
{
    // A linear search in which the first record with this number and parent wins; when nothing
    // matches, id is set to 0.
    for (const TRecGA& r : list)
        if (r.GrpAddr == number && r.ParentId == parent) {
            id = r.Id;
            return true;
        }
    id = 0;
    return false;
}

// Returns the smallest positive id not yet used; ids of 0 or below are ignored. Example: ids {4,
// 1, 2} sort to {1, 2, 4} and give 3; {2, 3} gives 1; an empty list gives 1.
int TFDlgGrpAddrChange::GetFreeId(const std::vector<TRecGA>& list)
{
    std::vector<int> ids;
    ids.reserve(list.size());
    for (const TRecGA& r : list)
        if (r.Id > 0)
            ids.push_back(r.Id);
    std::sort(ids.begin(), ids.end());
    int free = 1;
    for (int id : ids) {
        if (id > free)
            break;
        if (id == free)
            ++free;
    }
    return free;
}

void TFDlgGrpAddrChange::InitTreeView()
{
    // The nodes go first: they show the names of the lists.
    TreeView->clear();
    // The lists are rebuilt from scratch, and HasTree stays false until they are complete.
    Mains.clear();
    Middles.clear();
    Subs.clear();
    RangeNodes.clear();
    TargetNode = nullptr;
    HasTree = false;

    // A group object without its ETS group ends the whole build: the dialog
    // then shows no tree.
    std::unordered_map<int, int> mainOfNumber;
    // Objects that are not TMarvoGrpAdrMain are skipped; for two main groups with the same number,
    // mainOfNumber keeps the first one's id.
    for (const auto& [key, object] : MainGroups) {
        auto* m = dynamic_cast<TMarvoGrpAdrMain*>(object);
        if (m == nullptr)
            continue;
        // Returning here leaves HasTree false, so search stays disabled and btnSearchAddClick does
        // nothing.
        if (m->GetGroup() == nullptr)
            return;
        TRecGA r;
        r.Id = m->GetGroup()->GetEtsId();
        r.GrpAddr = m->GetGrpAddr();
        r.Object = m;
        mainOfNumber.emplace(m->GetGrpAddr(), r.Id);
        Mains.push_back(std::move(r));
    }
    Subs.reserve(SubGroups.size());
    for (const auto& [key, object] : SubGroups) {
        if (auto* mid = dynamic_cast<TMarvoGrpAdrMiddle*>(object)) {
            if (mid->GetGroup() == nullptr)
                return;
            TRecGA r;
            r.Id = mid->GetGroup()->GetEtsId();
            r.ParentId = mid->GetGroup()->GetMainGroupId();
            r.GrpAddr = mid->GetGrpAddr();
            r.Object = mid;
            Middles.push_back(std::move(r));
        } else if (auto* sub = dynamic_cast<TMarvoGrpAdrSub*>(object)) {
            if (sub->GetGroup() == nullptr)
                return;
            TRecGA r;
            r.Id = sub->GetGroup()->GetEtsId();
            r.KomplettGrpAdr = sub->GetKomplettGrpAdr(r.Id);
            // Example: full address 2563 (0x0A03). With three levels the sub number is 2563 & 0xFF
            // = 3. With two levels the main number is 2563 >> 11 = 1 and the sub number is 515,
            // shown as "1/515".
            if (FreeView) {
                // Under its range the sub group is one plain number.
                r.GrpAddr = r.KomplettGrpAdr;
            } else if (ThreeLevels) {
                r.ParentId = sub->GetGroup()->GetMiddleGroupId();
                r.GrpAddr = r.KomplettGrpAdr & 0xFF;
            } else {
                const auto it = mainOfNumber.find(r.KomplettGrpAdr >> 11);
                // A sub group whose main number has no group gets parent 0 and so no node in the
                // level tree.
                r.ParentId = it == mainOfNumber.end() ? 0 : it->second;
                // Two levels: the sub group's number is its whole 11 bits.
                r.GrpAddr = r.KomplettGrpAdr & 0x7FF;
            }
            r.SubAdrTyp = sub->GetSubAdrTyp();
            r.Object = sub;
            Subs.push_back(std::move(r));
        }
    }
    // The addresses the check is to create, with the groups they need.
    if (NewAddresses) {
        for (const RecNewGroupAddr& n : *NewAddresses) {
            const grpadr::TGrpAdrTeile t =
                grpadr::GetMainMiddleAndSubGroupAddr(static_cast<unsigned short>(n.Adresse), ThreeLevels);
            int mainId = 0;
            if (!FindGa(Mains, static_cast<unsigned short>(t.Main), 0, mainId)) {
                TRecGA r;
                r.Id = mainId = GetFreeId(Mains);
                r.GrpAddr = static_cast<unsigned short>(t.Main);
                r.Name = Fill(8011, std::to_string(t.Main));
                Mains.push_back(std::move(r));
            }
            int parent = mainId;
            if (ThreeLevels) {
                int middleId = 0;
                if (!FindGa(Middles, static_cast<unsigned short>(t.Middle), mainId, middleId)) {
                    TRecGA r;
                    r.Id = middleId = GetFreeId(Middles);
                    r.ParentId = mainId;
                    r.GrpAddr = static_cast<unsigned short>(t.Middle);
                    r.Name = Fill(8012, std::to_string(t.Middle));
                    Middles.push_back(std::move(r));
                }
                parent = middleId;
            }
            TRecGA r;
            r.Id = GetFreeId(Subs);
            r.ParentId = parent;
            r.GrpAddr = t.Sub;
            // Example: sub 7 named "Licht" reads "[7]Licht".
            r.Name = "[" + std::to_string(t.Sub) + "]" + n.Name;
            r.SubAdrTyp = n.SubGroupTyp;
            r.KomplettGrpAdr = static_cast<unsigned short>(n.Adresse);
            Subs.push_back(std::move(r));
        }
    }
    // HasTree is set before the build, and EditSollGaChange then updates the search button to
    // match it.
    HasTree = true;
    if (FreeView)
        CreateTreeViewFree();
    else
        CreateTreeView();
    EditSollGaChange();
}

// ------------------------------------------------------------ the tree

TGaTreeNode* TFDlgGrpAddrChange::AddNode(QTreeWidgetItem* parent, const std::string& text, int image,
                                         std::optional<TRecTreeViewData> data, bool overlay)
{
    // addChild gives the node to its parent, and the tree deletes it.
    auto* node = new TGaTreeNode(text, image, overlay, data);
    parent->addChild(node);
    return node;
}

TGaTreeNode* TFDlgGrpAddrChange::AddSubNode(QTreeWidgetItem* parent, const TRecGA& sub)
{
    // In the free view a sub group reads as its plain number and its name,
    // as in the project tree and the edit below.
    std::string text = sub.Name;
    // Only project sub groups, which have no Name of their own, are labelled this way; addresses
    // created here keep their bracketed name.
    if (FreeView && sub.Object && text.empty())
        text = grpadr::GrpAddrString(sub.KomplettGrpAdr, true, true, false) + " " + sub.Object->GetName(false);
    TGaTreeNode* node =
        AddNode(parent, text, 4, TRecTreeViewData{sub.GrpAddr, sub.SubAdrTyp, sub.KomplettGrpAdr, sub.Object},
                !Fits(sub.SubAdrTyp));
    // Only the first node with the Target address is kept, so a later duplicate is not selected.
    if (Target != 0 && sub.KomplettGrpAdr == Target && TargetNode == nullptr)
        TargetNode = node;
    return node;
}

// The middle and sub groups are indexed by ParentId once, so each group finds its children with
// one hash lookup instead of scanning the lists; the pointers stay valid because the lists are not
// changed during the build.
void TFDlgGrpAddrChange::CreateTreeView()
{
    // Built apart from the view and put in at once: a project may hold
    // 65,536 sub groups.
    auto* root = new TGaTreeNode(LoadCatalogueText(8013), 1, false, std::nullopt);
    std::unordered_map<int, std::vector<const TRecGA*>> middlesOf;
    std::unordered_map<int, std::vector<const TRecGA*>> subsOf;
    for (const TRecGA& m : Middles)
        middlesOf[m.ParentId].push_back(&m);
    for (const TRecGA& s : Subs)
        subsOf[s.ParentId].push_back(&s);
    auto subsUnder = [&](QTreeWidgetItem* node, int parentId) {
        const auto it = subsOf.find(parentId);
        if (it != subsOf.end())
            for (const TRecGA* s : it->second)
                AddSubNode(node, *s);
    };
    // Two levels put the sub groups straight under their main group by its Id; three levels go
    // main, then middle by Id, then sub groups. A main group without middle groups still gets its
    // node.
    for (const TRecGA& m : Mains) {
        TGaTreeNode* mainNode = AddNode(root, m.Name, 2, TRecTreeViewData{m.GrpAddr, 0, 0, m.Object});
        if (!ThreeLevels) {
            subsUnder(mainNode, m.Id);
            continue;
        }
        const auto it = middlesOf.find(m.Id);
        if (it == middlesOf.end())
            continue;
        for (const TRecGA* mid : it->second) {
            TGaTreeNode* middleNode =
                AddNode(mainNode, mid->Name, 3, TRecTreeViewData{mid->GrpAddr, 0, 0, mid->Object});
            subsUnder(middleNode, mid->Id);
        }
    }
    TreeView->addTopLevelItem(root);
    root->setExpanded(true);
    // The selection is made only once the root is in the tree, because setCurrentItem needs the
    // item to be in it.
    if (TargetNode)
        SelectNode(TargetNode);
}

// Sends the main window a request that carries out as an integer in Wert and this parent as sender
// and object; the low byte of the reply tells success. SendMessage waits for the answer, so the
// request on the stack outlives the call. Without a main window or handle the result is false.
bool TFDlgGrpAddrChange::GetPointerFromDatentyp(short datentyp, std::list<TDataBasis*>* out, TDataBasis* parent) const
{
    if (FormMain == nullptr || FormMain->Handle() == nullptr)
        return false;
    tagRecDatenTransport request;
    request.Art = 21;
    request.Sender = parent;
    request.Objekt = parent;
    request.Wert = reinterpret_cast<std::intptr_t>(out);
    request.Datentyp = datentyp;
    return (SendMessage(FormMain->Handle(), WM_USER_DATENTRANSPORT, 0, reinterpret_cast<LPARAM>(&request)) & 0xFF) !=
           0;
}

// Works depth first: each range asks in turn for its own ranges, and every range node is listed in
// RangeNodes for GetNodeFromData. The empty text makes the node show the range's own name.
void TFDlgGrpAddrChange::MakeRangeGroupAddresses(TDataBasis* parentObject, TGaTreeNode* parentNode)
{
    std::list<TDataBasis*> ranges;
    if (!GetPointerFromDatentyp(dtGroupAddressRange, &ranges, parentObject))
        return;
    for (TDataBasis* object : ranges) {
        auto* range = dynamic_cast<TGroupAddressRange*>(object);
        if (range == nullptr)
            continue;
        TGaTreeNode* node = AddNode(parentNode, std::string(), 5,
                                    TRecTreeViewData{range->GetGrpAddr(), dtGroupAddressRange,
                                                     range->GetGrpAddr(), range});
        // The expander shows even before a range has any child.
        node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        RangeNodes.emplace_back(range, node);
        MakeRangeGroupAddresses(range, node);
    }
}

// The range nodes are built first; then the manager names the range of each project sub group, and
// the sub group goes under that range's node. With no range nodes, no sub group is shown.
void TFDlgGrpAddrChange::CreateTreeViewFree()
{
    auto* root = new TGaTreeNode(LoadCatalogueText(8013), 1, false, std::nullopt);
    TDataBasis* folder = FormMain ? FormMain->GetGrpAdrOrdner() : nullptr;
    IGroupAddressRangeMngr* mngr = FormMain ? FormMain->GetGroupAddressRangeMngr() : nullptr;
    if (folder)
        MakeRangeGroupAddresses(folder, root);
    if (mngr && !RangeNodes.empty()) {
        for (const TRecGA& s : Subs) {
            // Sub groups outside every range and the addresses still to be
            // created get no node.
            if (s.Object == nullptr || s.Object->GetDatentyp() != dtMarvoGrpAdrSub)
                continue;
            TGroupAddressRange* range = mngr->ReadXML(FormMain->Handle(), s.Object, folder);
            if (TGaTreeNode* rangeNode = GetNodeFromData(range))
                AddSubNode(rangeNode, s);
        }
    }
    TreeView->addTopLevelItem(root);
    root->setExpanded(true);
    if (TargetNode)
        SelectNode(TargetNode);
}

// RangeNodes is searched first, then the whole tree in order; the first node holding the object
// wins, and null finds nothing.
TGaTreeNode* TFDlgGrpAddrChange::GetNodeFromData(const TMarvoGrpAdrBasis* object) const
{
    if (object == nullptr)
        return nullptr;
    for (const auto& [range, node] : RangeNodes)
        if (range == object)
            return node;
    for (QTreeWidgetItemIterator it(TreeView); *it; ++it) {
        TGaTreeNode* node = Node(*it);
        if (node->Data && node->Data->Object == object)
            return node;
    }
    return nullptr;
}

// Range nodes are skipped. Example: typing 1000 finds a sub group whose full address is 1000, but
// not a range that starts at 1000.
TGaTreeNode* TFDlgGrpAddrChange::GetNodeFromData(unsigned short address) const
{
    // The sub groups of the project and the addresses added here.
    for (QTreeWidgetItemIterator it(TreeView); *it; ++it) {
        TGaTreeNode* node = Node(*it);
        if (!node->Data || node->Data->KomplettGrpAdr != address || node->Data->SubAdrTyp == dtGroupAddressRange)
            continue;
        const TMarvoGrpAdrBasis* o = node->Data->Object;
        if (o == nullptr || o->GetDatentyp() == dtMarvoGrpAdrSub)
            return node;
    }
    return nullptr;
}

// Searches direct children only, and a null parent gives null, so a chain of lookups stops at the
// first missing level.
TGaTreeNode* TFDlgGrpAddrChange::GetChildTreeNode(QTreeWidgetItem* parent, int number) const
{
    if (parent == nullptr)
        return nullptr;
    for (int i = 0; i < parent->childCount(); ++i) {
        TGaTreeNode* node = Node(parent->child(i));
        if (node->Data && node->Data->GrpAddr == number)
            return node;
    }
    return nullptr;
}

// The current item counts only while it is also selected, so after clearSelection nothing counts
// as selected.
TGaTreeNode* TFDlgGrpAddrChange::Selected() const
{
    QTreeWidgetItem* item = TreeView->currentItem();
    return item && item->isSelected() ? Node(item) : nullptr;
}

bool TFDlgGrpAddrChange::HasOverlay(const TGaTreeNode* node) const { return node && node->Overlay; }

// The ancestors are opened first so that the scrolled-to node is visible.
void TFDlgGrpAddrChange::SelectNode(TGaTreeNode* node)
{
    for (QTreeWidgetItem* p = node->parent(); p; p = p->parent())
        p->setExpanded(true);
    TreeView->setCurrentItem(node);
    node->setSelected(true);
    TreeView->scrollToItem(node);
    TreeView->setFocus();
}

// Sorts through TGaTreeNode::operator<, so every level is ordered by number.
void TFDlgGrpAddrChange::SortTree() { TreeView->sortItems(0, Qt::AscendingOrder); }

// Called from showEvent and from ApplyScriptAnswer, which may run before the dialog is shown.
void TFDlgGrpAddrChange::FormActivate()
{
    // Built once: later activations (when the name dialog closes) keep it.
    if (Built)
        return;
    Built = true;
    InitTreeView();
    SortTree();
    if (TGaTreeNode* s = Selected())
        TreeView->scrollToItem(s);
}

void TFDlgGrpAddrChange::showEvent(QShowEvent* event)
{
    // The base handling comes first, then the tree is built once.
    QDialog::showEvent(event);
    FormActivate();
}

// ------------------------------------------------------------ choosing

void TFDlgGrpAddrChange::TreeViewChange(QTreeWidgetItem* item)
{
    // The root, the main groups and the middle groups carry full address 0 and leave nothing to
    // confirm.
    TGaTreeNode* node = item ? Node(item) : nullptr;
    if (node == nullptr || !node->Data || node->Data->KomplettGrpAdr == 0) {
        ButtonOk->setEnabled(false);
        return;
    }
    // setText emits textChanged but not textEdited, so the OK state set on the next line is not
    // undone by the edit's own signal.
    EditSollGa->setText(QString::fromStdString(GrpAddrString(node->Data->KomplettGrpAdr)));
    ButtonOk->setEnabled(Fits(node->Data->SubAdrTyp));
}

void TFDlgGrpAddrChange::EditSollGaChange()
{
    // Without a tree there is nothing to search in or to add to.
    btnSearchAdd->setEnabled(HasTree && !EditSollGa->text().isEmpty());
}

// Any key disables OK first. Return and Enter start a search and are swallowed; digits, backspace
// and separators pass; every other character is refused. '\0' is tested apart because strchr would
// find the string's own terminator.
bool TFDlgGrpAddrChange::EditSollGaKeyPress(char key)
{
    ButtonOk->setEnabled(false);
    if (key == '\r' || key == '\n') {
        btnSearchAddClick();
        return false;
    }
    if (key == '\b' || (key >= '0' && key <= '9'))
        return true;
    return key != '\0' && std::strchr(kSeparators, key) != nullptr;
}

// Maps the Qt key to one character. Control combinations, such as a paste, get none and pass
// through; a printable key beyond ASCII becomes '\x7f' and is refused.
bool TFDlgGrpAddrChange::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == EditSollGa && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        char c = '\0';
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            c = '\r';
        else if (key->key() == Qt::Key_Backspace)
            c = '\b';
        else if (key->text().size() == 1 && key->text()[0].isPrint() && !(key->modifiers() & Qt::ControlModifier))
            c = key->text()[0].unicode() < 128 ? static_cast<char>(key->text()[0].unicode()) : '\x7f';
        // Keys without a character (arrows, shortcuts) are the edit's own.
        if (c != '\0' && !EditSollGaKeyPress(c))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Result becomes 0 at once, and the selection is cleared, so a later OK writes 0 as well.
void TFDlgGrpAddrChange::btnNoGroupAddrClick()
{
    EditSollGa->clear();
    TreeView->clearSelection();
    TreeView->setCurrentItem(nullptr);
    if (Result)
        *Result = 0;
    ButtonOk->setEnabled(true);
}

// With nothing selected, or a node without data, 0 is written.
void TFDlgGrpAddrChange::ButtonOkClick()
{
    const TGaTreeNode* node = Selected();
    if (Result)
        *Result = node && node->Data ? node->Data->KomplettGrpAdr : 0;
    done(ui::mrOk);
}

// ------------------------------------------------------------ search and add

bool TFDlgGrpAddrChange::AskNewAddress(const std::string& addressText, std::string& name)
{
    // A yes/no question comes first, then the name dialog, which fills name; declining either one
    // returns false.
    if (ui::MessageBox(Fill(9142, addressText), LoadCatalogueText(9017), ui::MB_YESNO | ui::MB_ICONQUESTION) !=
        ui::IDYES)
        return false;
    TDlgNewGrpAddrName dlg(nullptr, LoadCatalogueText(9145), LoadCatalogueText(9144), &name);
    return ui::ShowModal(dlg) == ui::mrOk;
}

void TFDlgGrpAddrChange::btnSearchAddClick()
{
    if (!HasTree)
        return;
    if (FreeView) {
        btnSearchAddFreeGroup();
        return;
    }
    const std::string text = EditSollGa->text().toStdString();
    // When the text does not parse, nothing happens and nothing is reported.
    grpadr::TParseRegeln regeln;
    regeln.FreeView = false;
    regeln.ThreeLevels = ThreeLevels;
    regeln.AllZeroInvalid = true;
    grpadr::TGrpAdrTeile t;
    if (!grpadr::StringToGrpAddr(text, regeln, t))
        return;
    // Two levels: the sub group's number is its whole 11 bits ("1/515").
    const int subNumber = ThreeLevels ? t.Sub : (t.Middle << 8 | t.Sub);
    QTreeWidgetItem* root = TreeView->topLevelItem(0);
    TGaTreeNode* mainNode = GetChildTreeNode(root, t.Main);
    TGaTreeNode* middleNode = ThreeLevels ? GetChildTreeNode(mainNode, t.Middle) : mainNode;
    // Example: with two levels, Middle 2 and Sub 3 make sub number 2 << 8 | 3 = 515, which is then
    // looked for under the main group's node.
    if (TGaTreeNode* subNode = GetChildTreeNode(middleNode, subNumber)) {
        SelectNode(subNode);
        // The rule of a click: a sub group without linked objects (-1) fits
        // too. Refused here, it could not be confirmed by clicking it either,
        // as it is already the chosen node.
        ButtonOk->setEnabled(subNode->Data && Fits(subNode->Data->SubAdrTyp));
        return;
    }
    const std::string searchText = grpadr::StringToSearchGrpAddr(text, "/", false, ThreeLevels);
    // An empty search text ends the search without asking.
    if (searchText.empty())
        return;
    std::string name;
    if (!AskNewAddress(searchText, name)) {
        // Declining leaves OK disabled, so the half-typed address cannot be confirmed.
        ButtonOk->setEnabled(false);
        return;
    }
    const unsigned short address = grpadr::ValueOf(t);
    mainNode = GetChildTreeNode(root, t.Main);
    // A new main group is a group like any other: no address of its own, so
    // choosing it offers nothing to confirm.
    if (mainNode == nullptr)
        mainNode = AddNode(root, Fill(8011, std::to_string(t.Main)), 2, TRecTreeViewData{t.Main, 0, 0, nullptr});
    QTreeWidgetItem* parent = mainNode;
    if (ThreeLevels) {
        middleNode = GetChildTreeNode(mainNode, t.Middle);
        if (middleNode == nullptr)
            middleNode =
                AddNode(mainNode, Fill(8012, std::to_string(t.Middle)), 3, TRecTreeViewData{t.Middle, 0, 0, nullptr});
        parent = middleNode;
    }
    // A name left empty is replaced by a catalogue default.
    if (name.empty())
        name = LoadCatalogueText(8016);
    // The new node has no Object. Its GrpAddr is the sub number, so a later search finds it, and
    // its full address is what OK writes. NewAddresses keeps it for the caller and for any rebuild
    // of the tree.
    TGaTreeNode* subNode = AddNode(parent, "[" + std::to_string(subNumber) + "]" + name, 4,
                                   TRecTreeViewData{subNumber, Wanted, address, nullptr});
    if (NewAddresses)
        NewAddresses->push_back(RecNewGroupAddr{address, name, Wanted});
    // Sorting comes before selecting, so the node is scrolled to at its final place.
    SortTree();
    SelectNode(subNode);
}

void TFDlgGrpAddrChange::btnSearchAddFreeGroup()
{
    // The free view skips the level tree: the typed number itself is the full address.
    const std::string text = EditSollGa->text().trimmed().toStdString();
    // Not a number (or nothing): no address to search or to create, without a
    // word; a number beyond 16 bits is reported (the shared free-view parse,
    // asking for no range here).
    grpadr::TParseRegeln regeln;
    regeln.FreeView = true;
    grpadr::TGrpAdrTeile parts;
    if (!grpadr::StringToGrpAddr(text, regeln, parts))
        return;
    const unsigned short n = grpadr::ValueOf(parts);
    if (TGaTreeNode* node = GetNodeFromData(n)) {
        SelectNode(node);
        // As in the level views: the node may be the one chosen already, whose
        // click would not choose it again.
        ButtonOk->setEnabled(node->Data && Fits(node->Data->SubAdrTyp));
        return;
    }
    std::string name;
    if (!AskNewAddress(text, name)) {
        ButtonOk->setEnabled(false);
        return;
    }
    IGroupAddressRangeMngr* mngr = FormMain ? FormMain->GetGroupAddressRangeMngr() : nullptr;
    TDataBasis* folder = FormMain ? FormMain->GetGrpAdrOrdner() : nullptr;
    // Without a manager there is no range, and so no node, and the box below is shown.
    TGroupAddressRange* range = mngr ? mngr->ReadXML(FormMain->Handle(), n, folder) : nullptr;
    // A range the tree does not show has no node to take the address either.
    TGaTreeNode* rangeNode = GetNodeFromData(range);
    if (rangeNode == nullptr) {
        grpadr::ShowNoGrpRangeBox();
        return;
    }
    // A name left empty is replaced by a catalogue default.
    if (name.empty())
        name = LoadCatalogueText(8016);
    // In the free view both the node's number and its full address are n.
    TGaTreeNode* node =
        AddNode(rangeNode, "[" + std::to_string(n) + "]" + name, 4, TRecTreeViewData{n, Wanted, n, nullptr});
    if (NewAddresses)
        NewAddresses->push_back(RecNewGroupAddr{n, name, Wanted});
    SortTree();
    SelectNode(node);
}

// ------------------------------------------------------------ modal

std::string TFDlgGrpAddrChange::ModalCaption() const { return windowTitle().toStdString(); }

int TFDlgGrpAddrChange::ExecModal()
{
    const int r = exec();
    // Any result other than OK is reported as Abort, as the Cancel button reports it.
    return r == ui::mrOk ? ui::mrOk : ui::mrAbort;
}

int TFDlgGrpAddrChange::ApplyScriptAnswer(const std::string& answer)
{
    // Builds the tree when the dialog has not been shown yet.
    FormActivate();
    std::string steps = answer;
    // Example: "OK Adresse=1/2/3" becomes "Adresse=1/2/3|OK", dropping the three characters "OK ";
    // "OK Keine" becomes "Keine|OK".
    if (answer.rfind("OK Adresse=", 0) == 0 && answer.find('|') == std::string::npos)
        steps = answer.substr(3) + "|OK";
    else if (answer == "OK Keine")
        steps = "Keine|OK";
    ui::TDialogScript script;
    script.Control("Ist", [this] { return lblIstGa->text().toStdString(); });
    script.Control("Status", [this] { return lblSatusIstGa->text().toStdString(); });
    script.Control("Typ", [this] { return lblGrpAddrEditText->text().toStdString(); });
    // Typed key by key as the user types (the key filter applies), then searched.
    script.Control("Adresse", [this] { return EditSollGa->text().toStdString(); },
                   [this](const std::string& value) {
                       // Characters the key filter refuses are dropped; a line break inside the
                       // value starts a search at that point, and a final search always follows.
                       EditSollGa->clear();
                       ButtonOk->setEnabled(false);
                       for (char c : value)
                           if (EditSollGaKeyPress(c))
                               EditSollGa->insert(QString(QChar::fromLatin1(c)));
                       btnSearchAddClick();
                       return true;
                   });
    script.Control("Auswahl", [this] {
        const TGaTreeNode* node = Selected();
        return node ? node->text(0).toStdString() : std::string();
    });
    script.Control("OK-Knopf", [this] { return std::string(ButtonOk->isEnabled() ? "aktiv" : "inaktiv"); });
    script.Button("Keine", [this] {
        btnNoGroupAddrClick();
        return true;
    });
    // Reset before every run; the OK handler sets it when it refuses, and gascript::Run receives
    // it.
    OkRefused = false;
    script.OnOk([this] {
        // While OK is disabled the scripted OK is refused and returns mrNone instead of closing.
        if (!ButtonOk->isEnabled()) {
            OkRefused = true;
            return static_cast<int>(ui::mrNone);
        }
        OkRefused = false;
        ButtonOkClick();
        return static_cast<int>(ui::mrOk);
    });
    // A scripted Cancel is the Cancel button's Abort.
    const int r = gascript::Run(*this, script, steps, OkRefused);
    // A scripted Cancel becomes mrAbort; every other result passes through unchanged.
    return r == ui::mrCancel ? ui::mrAbort : r;
}
