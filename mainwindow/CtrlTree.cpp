/*
 * Builds and maintains a project tree out of three parts. TTreeNode is an item holding its own
 * text, its icon index and one business object. TTreeView is the widget: it indexes nodes by
 * object and passes selection, expansion, drag and right-click on through callbacks. TCtrlTree
 * creates nodes from object maps, refreshes their texts and icons, and copies one tree into
 * another. The view keeps byObject_ and objectOf_ in step with the model's row reports, so every
 * node and branch that joins or leaves the tree is indexed without help from the callers. A
 * generation counter bumped on each structural change lets TTreeNodesList cache the flattened node
 * list. Bulk builds switch sorting off and back on, so the tree is sorted once.
 */
#include "mainwindow/CtrlTree.h"

#include "app/DaMo.h"
#include "app/FehlerText.h"
#include "app/Guards.h"
#include "devicedata/DevInst.h"
#include "devicedata/GroupRangeIndex.h"
#include "groupaddress/GroupAddressRange.h"
#include "groupaddress/GrpAdrText.h"
#include "platform/basicf/DataBasis.h"
#include "platform/basicf/DatenTransport.h"
#include "platform/basicf/ImageIndex.h"
#include "platform/basicf/MessageCodes.h"
#include "platform/logfkt/LogFkt.h"
#include "platform/ui/Kachel.h"
#include "platform/marvoetsh/GrpAdr.h"
#include "platform/ui/Modal.h"
#include "mainwindow/CtrlListView.h"
#include "mainwindow/TreeOrder.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <charconv>
#include <set>
#include <stdexcept>

namespace {

// Calls `visit` for the item and every item below it, without recursion (a
// branch may be deep).
template <typename Visit>
void ForEachInBranch(QTreeWidgetItem* item, Visit visit)
{
    // Children are pushed in index order and popped last first, so the visit order is not index
    // order. Null entries, including a null starting item, are skipped.
    std::vector<QTreeWidgetItem*> stack{item};
    while (!stack.empty()) {
        QTreeWidgetItem* i = stack.back();
        stack.pop_back();
        if (!i)
            continue;
        visit(i);
        for (int c = 0; c < i->childCount(); ++c)
            stack.push_back(i->child(c));
    }
}

// The mime type of a drag of a project window's object.
const char* const kDragMime = "application/x-dovra-objekt";

int CompareTextNoCase(const std::string& a, const std::string& b)
{
    // Both strings are lowercased before the locale-aware comparison, and the result is clamped to
    // -1, 0 or 1 so callers may compare it directly.
    const QString qa = QString::fromStdString(a).toLower();
    const QString qb = QString::fromStdString(b).toLower();
    const int c = QString::localeAwareCompare(qa, qb);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The node list of a tree in index order, as the device code reads it. The
// device code counts and reads it in loops (for i < Count(): Item(i)): the
// nodes are collected once per generation of the tree, not at every call.
class TTreeNodesList : public ITreeNodes {
public:
    explicit TTreeNodesList(TTreeView* tree) : tree_(tree) {}
    int Count() const override { return static_cast<int>(Nodes().size()); }
    ITreeNode* Item(int index) const override
    {
        const std::vector<TTreeNode*>& nodes = Nodes();
        // An index outside 0..Count()-1 yields nullptr rather than failing.
        if (index < 0 || static_cast<std::size_t>(index) >= nodes.size())
            return nullptr;
        return nodes[static_cast<std::size_t>(index)];
    }
    void Clear() override
    {
        nodes_.clear();
        collected_ = false;
        // The cache is emptied together with the tree, so no reader sees pointers to the deleted
        // nodes.
        tree_->clear();
    }
    void BeginUpdate() override { tree_->BeginUpdate(); }
    void EndUpdate() override { tree_->EndUpdate(); }

private:
    const std::vector<TTreeNode*>& Nodes() const
    {
        // The collected_ flag is needed because the tree's generation can still equal the initial
        // generation_ when nothing has been collected yet.
        if (!collected_ || generation_ != tree_->Generation()) {
            nodes_ = tree_->AllNodes();
            generation_ = tree_->Generation();
            collected_ = true;
        }
        return nodes_;
    }

    TTreeView* tree_;
    // The nodes as of the tree's generation (every change of the node
    // structure starts a new one).
    mutable std::vector<TTreeNode*> nodes_;
    mutable unsigned generation_ = 0;
    mutable bool collected_ = false;
};

// Pre-order: a node comes before its children. For example, A with children B and C, and B with
// child D, gives A, B, D, C. visit runs once per node and call.
void Collect(QTreeWidgetItem* item, std::vector<TTreeNode*>& out,
             const std::function<void(const TTreeNode*)>& visit)
{
    out.push_back(static_cast<TTreeNode*>(item));
    if (visit)
        visit(out.back());
    for (int i = 0; i < item->childCount(); ++i)
        Collect(item->child(i), out, visit);
}

void SetExpandedRecursive(QTreeWidgetItem* item, bool expanded)
{
    // Expanding goes down from the node: an expansion may make the children
    // (the group-address branch grows so), and those are expanded in turn.
    if (expanded)
        item->setExpanded(true);
    for (int i = 0; i < item->childCount(); ++i)
        SetExpandedRecursive(item->child(i), expanded);
    // When collapsing, the children are collapsed before the node itself.
    if (!expanded)
        item->setExpanded(false);
}

}  // namespace

// ---- Icons ----

QIcon ImageListIcon(int index)
{
    static std::map<int, QIcon> cache;
    // A negative index gives an empty icon and is not cached.
    if (index < 0)
        return QIcon();
    auto it = cache.find(index);
    if (it != cache.end())
        return it->second;
    // Small drawn symbols: colour and letter per kind of object.
    struct Look {
        int index;
        QColor colour;
        const char* letter;
    };
    static const Look looks[] = {
        {ImgSystem, QColor(0x30, 0x60, 0xc0), "S"},        {ImgGrpAdrOrdner, QColor(0xd0, 0xa0, 0x20), "G"},
        {ImgHauptgruppe, QColor(0xc0, 0x80, 0x20), "H"},   {ImgMittelgruppe, QColor(0xb0, 0x70, 0x30), "M"},
        {ImgUntergruppe, QColor(0x90, 0x60, 0x30), "U"},   {ImgFunktion, QColor(0x30, 0x90, 0x50), "F"},
        {ImgEtsObjekt, QColor(0x80, 0x80, 0x80), "O"},     {ImgEtsObjektVerbunden, QColor(0x20, 0xa0, 0x20), "O"},
        {ImgAnzeige, QColor(0x40, 0x40, 0x90), "A"},       {ImgDatumUhrzeit, QColor(0x70, 0x40, 0x90), "Z"},
        {ImgGruppenBereich, QColor(0xa0, 0x50, 0x50), "B"},
    };
    QColor colour(0x50, 0x70, 0x90);
    // An index missing from the table gets the default colour and its last decimal digit as
    // letter, so 37 shows "7". If two entries shared an index, the later one would win.
    QString letter = QString::number(index % 10);
    for (const Look& l : looks)
        if (l.index == index) {
            colour = l.colour;
            letter = QString::fromLatin1(l.letter);
        }
    const QPixmap pixmap = ui::Kachel(colour, letter);
    QIcon icon(pixmap);
    // Each index is drawn once per program run; later calls return the cached icon.
    cache.emplace(index, icon);
    return icon;
}

// ---- TTreeNode ----

TTreeNode::TTreeNode() = default;

bool TTreeNode::Selected() const
{
    // This tests the current item, which is what the view's single selection follows.
    return treeWidget() && treeWidget()->currentItem() == this;
}

void TTreeNode::SetData(TDataBasis* data)
{
    data_ = data;
    auto* tree = static_cast<TTreeView*>(treeWidget());
    // The index in the view is updated first, so NodeOf finds the node by its new object straight
    // away.
    if (tree)
        tree->NodeDataChanged(this);
    // Compare orders by the object's position id, so a new object can move the node. Only its own
    // level is resorted: its parent's children, or the top-level items for a top-level node.
    if (tree && (tree->SortType() == stData || tree->SortType() == stBoth)) {
        if (QTreeWidgetItem* p = parent())
            p->sortChildren(0, Qt::AscendingOrder);
        else
            tree->sortItems(0, Qt::AscendingOrder);
    }
}

// Once SetText has run, the stored text wins over the column text.
std::string TTreeNode::Text() const { return hasText_ ? text_ : text(0).toStdString(); }

int TTreeNode::Level() const
{
    // Counts the ancestors, so a top-level node has level 0.
    int level = 0;
    for (const QTreeWidgetItem* p = parent(); p; p = p->parent())
        ++level;
    return level;
}

void TTreeNode::SetText(std::string text)
{
    // Kept as the views would give it back: bytes that are no UTF-8 read as
    // the replacement character.
    for (const char ch : text)
        if (static_cast<unsigned char>(ch) >= 0x80) {
            // The round trip through QString replaces the invalid sequences. Text that is pure
            // ASCII skips it.
            text = QString::fromStdString(text).toStdString();
            break;
        }
    // Unchanged text causes no change report.
    if (hasText_ && text == text_)
        return;
    text_ = std::move(text);
    hasText_ = true;
    Changed();
}

void TTreeNode::SetImageIndex(int index)
{
    // An icon that stays is not reported: the views look for the row of each
    // report among the rows they show, through all of them for a node that
    // is not shown, and a refresh sets the icon of every node.
    if (index >= 0 && ownIcon_ && index == imageIndex_)
        return;
    imageIndex_ = index;
    // A negative index also clears the column icon through setIcon. That call passes through
    // setData, which resets ownIcon_ and reports the change itself.
    if (index < 0) {
        ownIcon_ = false;
        setIcon(0, QIcon());
        return;
    }
    ownIcon_ = true;
    Changed();
}

QVariant TTreeNode::data(int column, int role) const
{
    // The views read text and icon through this override whenever they draw, so the icon is made
    // from the icon cache only when it is needed.
    if (column == 0) {
        if ((role == Qt::DisplayRole || role == Qt::EditRole) && hasText_)
            return QString::fromStdString(text_);
        if (role == Qt::DecorationRole && ownIcon_)
            return ImageListIcon(imageIndex_);
    }
    return QTreeWidgetItem::data(column, role);
}

void TTreeNode::setData(int column, int role, const QVariant& value)
{
    // Text edited through the model goes through SetText, so text_ stays the one source of the
    // text.
    if (column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole)) {
        SetText(value.toString().toStdString());
        return;
    }
    if (column == 0 && role == Qt::DecorationRole)
        ownIcon_ = false;
    QTreeWidgetItem::setData(column, role, value);
}

void TTreeNode::Changed()
{
    // A node outside a tree has no views to tell.
    if (treeWidget())
        emitDataChanged();
}

void TTreeNode::SetHasChildren(bool has)
{
    // ShowIndicator shows an expand mark before any child exists; HasChildren then reports true
    // for such an empty node.
    setChildIndicatorPolicy(has ? QTreeWidgetItem::ShowIndicator
                                : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

bool TTreeNode::HasChildren() const
{
    return childCount() > 0 || childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
}

void TTreeNode::Assign(const TTreeNode* other)
{
    if (!other)
        return;
    // Only the node's own fields and object are copied; its children are not.
    if (other->hasText_)
        SetText(other->text_);
    else
        setText(0, other->text(0));
    SetImageIndex(other->imageIndex_);
    selectedIndex_ = other->selectedIndex_;
    stateIndex_ = other->stateIndex_;
    setChildIndicatorPolicy(other->childIndicatorPolicy());
    // data_ is set directly and then indexed, instead of through SetData, so no resort runs for
    // every copied node.
    data_ = other->data_;
    if (auto* tree = static_cast<TTreeView*>(treeWidget()))
        tree->NodeDataChanged(this);
}

bool TTreeNode::IsVisible() const
{
    // Only the ancestors' expanded state counts, not the scroll position; a top-level node is
    // always visible.
    for (QTreeWidgetItem* p = parent(); p; p = p->parent())
        if (!p->isExpanded())
            return false;
    return true;
}

void TTreeNode::MakeVisible()
{
    for (QTreeWidgetItem* p = parent(); p; p = p->parent())
        p->setExpanded(true);
}

bool TTreeNode::operator<(const QTreeWidgetItem& other) const
{
    // Qt's sortChildren and sortItems use this order. Nodes without an object compare equal, so
    // they do not move relative to each other.
    return TCtrlTree::Compare(this, static_cast<const TTreeNode*>(&other)) < 0;
}

// ---- TTreeView ----

TTreeView::TTreeView(QWidget* parent) : QTreeWidget(parent), nodes_(std::make_unique<TTreeNodesList>(this))
{
    setObjectName("Tree");
    setColumnCount(1);
    header()->hide();
    setIndentation(21);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setMinimumWidth(50);
    setUniformRowHeights(true);
    // While ChangeSuspended is set, programmatic selection changes do not reach OnChange.
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
        if (!ChangeSuspended && OnChange)
            OnChange(static_cast<TTreeNode*>(current));
    });
    // Every change of the node structure starts a new generation.
    QAbstractItemModel* m = model();
    auto bump = [this] { ++generation_; };
    connect(m, &QAbstractItemModel::rowsInserted, this, bump);
    connect(m, &QAbstractItemModel::rowsRemoved, this, bump);
    connect(m, &QAbstractItemModel::rowsMoved, this, bump);
    connect(m, &QAbstractItemModel::layoutChanged, this, bump);
    connect(m, &QAbstractItemModel::modelReset, this, bump);
    // The nodes of each object follow the same reports.
    auto itemOf = [this](const QModelIndex& parent) {
        return parent.isValid() ? itemFromIndex(parent) : invisibleRootItem();
    };
    // A node that joins with children already attached is indexed together with its whole branch.
    connect(m, &QAbstractItemModel::rowsInserted, this, [this, itemOf](const QModelIndex& parent, int first, int last) {
        if (QTreeWidgetItem* p = itemOf(parent))
            for (int i = first; i <= last; ++i)
                IndexBranch(p->child(i));
    });
    // The branch is unindexed before removal, while its items still exist and can be walked.
    connect(m, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this, itemOf](const QModelIndex& parent, int first, int last) {
                if (QTreeWidgetItem* p = itemOf(parent))
                    for (int i = first; i <= last; ++i)
                        UnindexBranch(p->child(i));
            });
    connect(m, &QAbstractItemModel::modelReset, this, [this] {
        byObject_.clear();
        objectOf_.clear();
    });
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        auto* node = static_cast<TTreeNode*>(item);
        // A vetoed expansion is undone with the widget's signals blocked, so no collapse is
        // reported for it.
        if (OnExpanding && !OnExpanding(node)) {
            const QSignalBlocker block(this);
            item->setExpanded(false);
            return;
        }
        if (OnExpanded)
            OnExpanded(node);
    });
}

TTreeView::~TTreeView()
{
    // The model goes after this tree's members and empties itself then.
    disconnect(model(), nullptr, this, nullptr);
}

void TTreeView::SetSortType(TSortType type)
{
    // The tree is sorted only when sorting goes from off to on. Going from stNone to stBoth sorts;
    // going from stData to stBoth does not.
    const bool wasOn = sortType_ != stNone;
    sortType_ = type;
    if (!wasOn && type != stNone)
        AlphaSort();
}

namespace {

bool LevelsInOrder(const QTreeWidgetItem* item)
{
    // Checks each level recursively and stops at the first level found out of order.
    if (!ChildrenInOrder(item))
        return false;
    for (int i = 0; i < item->childCount(); ++i)
        if (!LevelsInOrder(item->child(i)))
            return false;
    return true;
}

}  // namespace

void TTreeView::AlphaSort()
{
    // A tree in order is left as it is: the sort goes over every level
    // (tens of thousands of nodes in a free view) and has the views lay
    // out anew.
    if (LevelsInOrder(invisibleRootItem()))
        return;
    sortItems(0, Qt::AscendingOrder);
}

TTreeNode* TTreeView::AddChild(TTreeNode* parent, const std::string& text)
{
    // The text is set before the node joins, so it causes no change report.
    auto* node = new TTreeNode();
    node->SetText(text);
    return AddNode(parent, node);
}

TTreeNode* TTreeView::AddNode(TTreeNode* parent, TTreeNode* node)
{
    // The view takes ownership of the node. Joining sends rowsInserted, which indexes the node and
    // its branch.
    if (parent)
        parent->addChild(node);
    else
        addTopLevelItem(node);
    return node;
}

TTreeNode* TTreeView::Selected() const { return static_cast<TTreeNode*>(currentItem()); }

void TTreeView::SetSelected(TTreeNode* node)
{
    if (node)
        setCurrentItem(node);
    else
        setCurrentItem(nullptr);
}

std::vector<TTreeNode*> TTreeView::AllNodes() const
{
    std::vector<TTreeNode*> out;
    // This walks the whole tree and calls OnCollect on every node at every call. Callers in loops
    // should read the cached TTreeNodesList instead.
    for (int i = 0; i < topLevelItemCount(); ++i)
        Collect(topLevelItem(i), out, OnCollect);
    return out;
}

namespace {

// Whether item a comes before item b of the tree in index order.
bool Precedes(const QTreeWidget* tree, QTreeWidgetItem* a, QTreeWidgetItem* b)
{
    std::vector<QTreeWidgetItem*> pathA, pathB;  // from the top
    for (QTreeWidgetItem* p = a; p; p = p->parent())
        pathA.push_back(p);
    for (QTreeWidgetItem* p = b; p; p = p->parent())
        pathB.push_back(p);
    std::reverse(pathA.begin(), pathA.end());
    std::reverse(pathB.begin(), pathB.end());
    std::size_t k = 0;
    // k becomes the depth of the first difference between the two root paths.
    while (k < pathA.size() && k < pathB.size() && pathA[k] == pathB[k])
        ++k;
    // A node before the nodes below it.
    if (k == pathA.size() || k == pathB.size())
        return pathA.size() < pathB.size();
    // For example, paths [A, B] and [A, C], where B is A's child 0 and C is A's child 2, compare 0
    // < 2, so B comes first.
    const QTreeWidgetItem* parent = k > 0 ? pathA[k - 1] : tree->invisibleRootItem();
    return parent->indexOfChild(pathA[k]) < parent->indexOfChild(pathB[k]);
}

}  // namespace

TTreeNode* TTreeView::NodeOf(const TDataBasis* object) const
{
    if (!object)
        return nullptr;
    const auto it = byObject_.find(object);
    if (it == byObject_.end())
        return nullptr;
    const std::vector<QTreeWidgetItem*>& nodes = it->second;
    if (nodes.size() == 1)
        return static_cast<TTreeNode*>(nodes.front());
    // An object with several nodes returns the first one in index order, not the first one
    // indexed.
    return static_cast<TTreeNode*>(*std::min_element(
        nodes.begin(), nodes.end(), [this](QTreeWidgetItem* a, QTreeWidgetItem* b) { return Precedes(this, a, b); }));
}

std::vector<TTreeNode*> TTreeView::NodesOf(const TDataBasis* object) const
{
    std::vector<TTreeNode*> out;
    const auto it = object ? byObject_.find(object) : byObject_.end();
    if (it == byObject_.end())
        return out;
    // The list is copied before sorting, so the index itself keeps insertion order.
    std::vector<QTreeWidgetItem*> nodes = it->second;
    if (nodes.size() > 1)
        std::sort(nodes.begin(), nodes.end(),
                  [this](QTreeWidgetItem* a, QTreeWidgetItem* b) { return Precedes(this, a, b); });
    for (QTreeWidgetItem* n : nodes)
        out.push_back(static_cast<TTreeNode*>(n));
    return out;
}

void TTreeView::IndexBranch(QTreeWidgetItem* item)
{
    ForEachInBranch(item, [this](QTreeWidgetItem* i) {
        // Only TTreeNode items carry objects; other items in a branch are skipped.
        if (auto* node = dynamic_cast<TTreeNode*>(i))
            NodeDataChanged(node);
    });
}

void TTreeView::UnindexBranch(QTreeWidgetItem* item)
{
    ForEachInBranch(item, [this](QTreeWidgetItem* i) { Unindex(i); });
}

void TTreeView::Unindex(const QTreeWidgetItem* item)
{
    const auto it = objectOf_.find(item);
    if (it == objectOf_.end())
        return;
    const auto nodes = byObject_.find(it->second);
    objectOf_.erase(it);
    if (nodes == byObject_.end())
        return;
    std::vector<QTreeWidgetItem*>& list = nodes->second;
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
    // An empty list is removed, so that lookups for the object fail instead of finding an empty
    // entry.
    if (list.empty())
        byObject_.erase(nodes);
}

void TTreeView::NodeDataChanged(TTreeNode* node)
{
    const TDataBasis* object = node->Data();
    const auto it = objectOf_.find(node);
    // Nothing is done when the node is already indexed under the same object.
    if (it != objectOf_.end() && it->second == object)
        return;
    Unindex(node);
    // A node without an object stays out of the index.
    if (!object)
        return;
    objectOf_.emplace(node, object);
    byObject_[object].push_back(node);
}

void TTreeView::DeleteNode(TTreeNode* node)
{
    if (!node)
        return;
    // The current item is affected when it is the node itself or any item inside the node's
    // branch.
    const bool wasCurrent = currentItem() == node || [&] {
        for (QTreeWidgetItem* p = currentItem(); p; p = p->parent())
            if (p == node)
                return true;
        return false;
    }();
    if (wasCurrent) {
        // The selection moves to the parent (or, for a top-level node, to
        // another top-level node); the window learns it afterwards.
        TTreeNode* next = node->Parent();
        // A top-level node without a parent hands the selection to the first other top-level node,
        // if there is one.
        if (!next)
            for (int i = 0; i < topLevelItemCount() && !next; ++i)
                if (topLevelItem(i) != node)
                    next = Top(i);
        {
            // Blocking the widget's signals keeps OnChange quiet. The model's own reports still
            // arrive, so deleting the node still unindexes its branch.
            const QSignalBlocker block(this);
            setCurrentItem(nullptr);
            delete node;
            if (next)
                setCurrentItem(next);
        }
        return;
    }
    delete node;
}

void TTreeView::ScrollLine(int direction)
{
    QScrollBar* bar = verticalScrollBar();
    // direction is a count of lines: +1 scrolls one single step down, -1 one step up.
    bar->setValue(bar->value() + direction * bar->singleStep());
}

void TTreeView::BeginUpdate()
{
    // Only the rows wait for the batch: switching updates off and on for the
    // whole tree repaints its frame, its scroll bars and the window behind
    // them as well, though none of them changed.
    if (updates_++ == 0)
        viewport()->setUpdatesEnabled(false);
}

void TTreeView::EndUpdate()
{
    if (updates_ > 0 && --updates_ == 0) {
        // The pending layout runs before painting resumes, so the first paint after the batch
        // already shows the final rows.
        executeDelayedItemsLayout();
        viewport()->setUpdatesEnabled(true);
    }
}

void TTreeView::startDrag(Qt::DropActions)
{
    if (!Selected())
        return;
    // exec blocks until the drag ends, so OnStartDrag and OnEndDrag always come as a pair around
    // it.
    if (OnStartDrag)
        OnStartDrag();
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData();
    mime->setData(kDragMime, QByteArray("tree"));
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction);
    if (OnEndDrag)
        OnEndDrag();
}

void TTreeView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(kDragMime))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TTreeView::dragMoveEvent(QDragMoveEvent* event)
{
    const bool accept = OnDragOver && OnDragOver(qobject_cast<QWidget*>(event->source()), event->position().toPoint());
    if (accept)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TTreeView::dropEvent(QDropEvent* event)
{
    if (OnDragDrop)
        OnDragDrop(qobject_cast<QWidget*>(event->source()), event->position().toPoint());
    // The business objects moved what they wanted; the view itself moves nothing.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

void TTreeView::mousePressEvent(QMouseEvent* event)
{
    // The right button never reaches the base handler, so a right click does not change the
    // current node.
    if (event->button() == Qt::RightButton) {
        if (OnRightClick)
            OnRightClick(event->position().toPoint());
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

// ---- TCtrlTree ----

TCtrlTree::TCtrlTree(TTreeView* view) : tree_(view) {}

std::string TCtrlTree::NodeText(TDataBasis* object)
{
    if (!object)
        return std::string();
    // In the free view a sub group reads as its plain number and its name,
    // like the ranges that hold it.
    const short typ = object->GetDatentyp();
    // The first branch applies only in the free group-address view; any other object, or a sub
    // group in another view, reaches the later cases.
    if (DM && DM->GroupAddressView == grpadr::gavFrei && typ == dtMarvoGrpAdrSub)
        if (auto* sub = dynamic_cast<TMarvoGrpAdrBasis*>(object))
            return grpadr::GrpAddrString(sub->GetKomplettGrpAdr(0), true, true, false) + " " + sub->GetName(false);
    // A range in the view the device answers with (the view of the data
    // module), without a request per range.
    if (typ == dtGroupAddressRange)
        if (auto* range = dynamic_cast<TGroupAddressRange*>(object))
            return range->TreeText(DM && DM->GroupAddressView == grpadr::gavFrei);
    return object->GetName(true);
}

TTreeNode* TCtrlTree::MakeNode(TTreeNode* parent, TDataBasis* object)
{
    if (!object)
        return nullptr;
    // Text and icons before the node joins the tree: in the tree each change
    // is reported to the views, which costs more than the node itself when
    // tens of thousands are made.
    auto* node = new TTreeNode();
    node->SetText(NodeText(object));
    SetNodeIcon(node, object);
    tree_->AddNode(parent, node);
    // The object is set after the node joins. The index, which saw a node without an object when
    // it joined, is completed here. While sorting is on, the parent's children are resorted once
    // for each node, so bulk callers switch sorting off first.
    node->SetData(object);
    const int n = object->GetChildCount(true);
    // Children come from the object's own child list; the first null child ends the loop.
    for (int i = 0; i < n; ++i) {
        TDataBasis* c = object->GetChild(i, true);
        if (!c)
            break;
        MakeNode(node, c);
    }
    return node;
}

void TCtrlTree::InitTree(const std::map<int, TDataBasis*>* objects)
{
    if (!objects || objects->empty())
        return;
    const TSortType saved = tree_->SortType();
    tree_->SetSortType(stNone);
    // The saved sort type is restored on every return path. Restoring an active type after stNone
    // sorts the finished tree once.
    struct Restore {
        TTreeView* t;
        TSortType s;
        ~Restore() { t->SetSortType(s); }
    } restore{tree_, saved};

    TDataBasis* root = nullptr;
    for (const auto& [handle, object] : *objects) {
        (void)handle;
        // The root is the first object, in handle order, whose data type lies between 101 and 116
        // inclusive. When there is none, the tree stays unchanged.
        if (object && object->GetDatentyp() > 100 && object->GetDatentyp() < 117) {
            root = object;
            break;
        }
    }
    if (!root)
        return;
    TTreeNode* rootNode = MakeNode(nullptr, root);
    if (!rootNode)
        return;
    for (const auto& [handle, object] : *objects) {
        (void)handle;
        // Only visible objects whose stored parent is the root become top-level children of the
        // root node.
        if (!object || object == root || !object->IsVisible() || object->GetParentHandle() != root->GetHandle())
            continue;
        TTreeNode* node = MakeNode(rootNode, object);
        InitChildNode(object->GetHandle(), objects, node);
    }
    tree_->SetSelected(rootNode);
    rootNode->setExpanded(true);
}

void TCtrlTree::InitChildNode(int parentHandle, const std::map<int, TDataBasis*>* objects, TTreeNode* parentNode)
{
    if (!parentNode || !objects)
        return;
    for (const auto& [handle, object] : *objects) {
        (void)handle;
        // Each call scans the whole map, so building costs one map scan per created node.
        if (!object || !object->IsVisible() || object->GetParentHandle() != parentHandle)
            continue;
        // Stored parents that lead round in a circle (an object its own
        // parent, the root below one of its descendants) would never end:
        // an object already on the way down from the root gets no second node.
        bool onTheWay = false;
        for (const TTreeNode* up = parentNode; up && !onTheWay; up = up->Parent())
            onTheWay = up->Data() == object;
        if (onTheWay)
            continue;
        TTreeNode* node = MakeNode(parentNode, object);
        InitChildNode(object->GetHandle(), objects, node);
    }
}

TTreeNode* TCtrlTree::AddChildNode(TDataBasis* parentObject, TDataBasis* object)
{
    if (!parentObject)
        return nullptr;
    // The parent node is the object's first node in index order.
    TTreeNode* parent = GetNodeFromData(parentObject);
    if (!parent)
        return nullptr;
    return MakeNode(parent, object);
}

void TCtrlTree::DeleteNode(TTreeNode*, TDataBasis* object)
{
    if (!object)
        return;
    // The node parameter is not used. Only the object's first node in index order is deleted,
    // while other nodes of the same object remain.
    if (TTreeNode* node = GetNodeFromData(object))
        tree_->DeleteNode(node);
}

void TCtrlTree::UpdateNamesAndIcon()
{
    // Sorting stays off while texts change, otherwise each new text could resort its level. The
    // code turns it back to stBoth afterwards, even when the tree was unsorted before, and that
    // switch sorts the tree once.
    tree_->SetSortType(stNone);
    try {
        for (TTreeNode* node : tree_->AllNodes()) {
            TDataBasis* o = node->Data();
            if (!o)
                continue;
            node->SetText(NodeText(o));
            SetNodeIcon(node, o);
        }
    } catch (...) {
        tree_->SetSortType(stBoth);
        throw;
    }
    tree_->SetSortType(stBoth);
    tree_->viewport()->update();
}

void TCtrlTree::UpdateSystemNode(const std::map<int, TDataBasis*>* objects)
{
    if (!device_)
        return;
    TUpdateGuard<TTreeView*> guard(tree_);
    TDataBasis* selected = GetSelData();
    // Expanded state and selection are recorded by object, because the rebuild replaces every node
    // of the system branch.
    std::map<TDataBasis*, bool> visible;
    for (TTreeNode* node : tree_->AllNodes())
        if (node->Data())
            visible[node->Data()] = node->IsVisible();
    TDataBasis* system = device_->GetDevice();
    TTreeNode* systemNode = nullptr;
    for (TTreeNode* node : tree_->AllNodes())
        if (system && node->Data() == system) {
            systemNode = node;
            break;
        }
    // Without a node for the device's system object, nothing is rebuilt.
    if (!systemNode)
        return;
    tree_->DeleteNode(systemNode);
    InitTree(objects);
    TTreeNode* select = nullptr;
    for (TTreeNode* node : tree_->AllNodes()) {
        auto it = visible.find(node->Data());
        // A node that was visible before gets its ancestors expanded again.
        if (it != visible.end() && it->second)
            node->MakeVisible();
        if (selected && node->Data() == selected)
            select = node;
    }
    if (select)
        tree_->SetSelected(select);
}

bool TCtrlTree::TrenneZahlenUndString(const std::string& text, std::string& prefix, int& number)
{
    // Only a trailing run of digits and commas is split off. "Raum 12" gives prefix "Raum " and
    // number 12. "Raum" returns false and leaves both outputs unchanged.
    auto inSet = [](char c) { return (c >= '0' && c <= '9') || c == ','; };
    if (text.empty() || !inSet(text.back()))
        return false;
    std::size_t start = text.size();
    while (start > 0 && inSet(text[start - 1]))
        --start;
    const std::string run = text.substr(start);
    int value = -1;
    const auto [ptr, ec] = std::from_chars(run.data(), run.data() + run.size(), value);
    // The comma stops from_chars, so "Raum 1,5" gives number -1 while still returning true. A run
    // too large for int also gives -1.
    number = (ec == std::errc() && ptr == run.data() + run.size()) ? value : -1;
    prefix = text.substr(0, start);
    return true;
}

int TCtrlTree::Compare(const TTreeNode* node1, const TTreeNode* node2)
{
    if (!node1 || !node2 || !node1->Data() || !node2->Data())
        return 0;
    // The position ids decide first; only the sign of the difference matters to callers.
    const int pos = node1->Data()->GetPosId() - node2->Data()->GetPosId();
    if (pos != 0)
        return pos;
    const std::string t1 = node1->Text();
    const std::string t2 = node2->Text();
    std::string p1, p2;
    int n1 = 0, n2 = 0;
    // The trailing number is only used when both texts end in one. "Raum 2" then sorts before
    // "Raum 10", which a plain text comparison would reverse.
    if (TrenneZahlenUndString(t1, p1, n1) && TrenneZahlenUndString(t2, p2, n2)) {
        int c = CompareTextNoCase(p1, p2);
        if (c == 0)
            c = n1 < n2 ? -1 : (n1 > n2 ? 1 : 0);
        return c;
    }
    return CompareTextNoCase(t1, t2);
}

namespace {
// The object dragged from the source control: the selected node of a tree,
// the selected item of a list.
TDataBasis* DraggedObject(QWidget* source)
{
    // A tree gives its current node's object and a list its current item's object. Any other
    // source gives nullptr, which refuses the drag.
    if (auto* tree = dynamic_cast<TTreeView*>(source)) {
        TTreeNode* node = tree->Selected();
        return node ? node->Data() : nullptr;
    }
    if (auto* list = dynamic_cast<TListView*>(source))
        return list->SelectedObject();
    return nullptr;
}
}  // namespace

bool TCtrlTree::DragOver(QWidget* sender, QWidget* source, const QPoint& pos)
{
    try {
        auto* tree = dynamic_cast<TTreeView*>(sender);
        if (!tree)
            return false;
        TDataBasis* dragged = DraggedObject(source);
        TTreeNode* target = tree->GetNodeAt(pos);
        if (!dragged || !target || !target->Data())
            return false;
        // The target node's object decides whether the dragged object may become its child. A node
        // without an object refuses.
        return target->Data()->AllowChildObject(dragged);
    } catch (const std::exception& e) {
        // Exceptions are shown and the drag is refused, so they never escape into Qt's event loop.
        ui::MessageBox(FehlerText(e), "TCtrlTree::DragOver", ui::MB_OK);
    }
    return false;
}

void TCtrlTree::DragDrop(QWidget* sender, QWidget* source, const QPoint& pos)
{
    try {
        auto* tree = dynamic_cast<TTreeView*>(sender);
        if (!tree)
            return;
        TDataBasis* dragged = DraggedObject(source);
        TTreeNode* target = tree->GetNodeAt(pos);
        if (!dragged || !target || !target->Data())
            return;
        TCursorHourGlass hourglass;
        target->Data()->DropObject(dragged);
    } catch (const std::exception& e) {
        ui::MessageBox(FehlerText(e), "TCtrlTree::DragDrop", ui::MB_OK);
    }
}

void TCtrlTree::CollapseAll()
{
    TUpdateGuard<TTreeView*> guard(tree_);
    // The selection is cleared before the branches collapse and ends on the first top-level node.
    tree_->SetSelected(nullptr);
    for (int i = 0; i < tree_->TopCount(); ++i)
        SetExpandedRecursive(tree_->Top(i), false);
    if (tree_->TopCount() > 0)
        tree_->SetSelected(tree_->Top(0));
}

void TCtrlTree::ExpandAll()
{
    TUpdateGuard<TTreeView*> guard(tree_);
    tree_->LayoutAtEndOfUpdate();
    TTreeNode* selected = tree_->Selected();
    for (int i = 0; i < tree_->TopCount(); ++i)
        SetExpandedRecursive(tree_->Top(i), true);
    // The node selected before keeps its place at the top of the view after the tree grows.
    if (selected)
        tree_->scrollToItem(selected, QAbstractItemView::PositionAtTop);
}

void TCtrlTree::Collapse()
{
    TUpdateGuard<TTreeView*> guard(tree_);
    // Only the selected node's branch changes; with no selection, nothing happens.
    if (TTreeNode* node = tree_->Selected())
        SetExpandedRecursive(node, false);
}

void TCtrlTree::Expand()
{
    TUpdateGuard<TTreeView*> guard(tree_);
    if (TTreeNode* node = tree_->Selected())
        SetExpandedRecursive(node, true);
}

TDataBasis* TCtrlTree::GetSelData() const
{
    TTreeNode* node = tree_->Selected();
    return node ? node->Data() : nullptr;
}

// Rebuilds this tree from other's top-level nodes and keeps this tree's own group-address folder.
// Expanded state and selection come from other when takeOtherState is true, otherwise from this
// tree.
void TCtrlTree::Abgleich(TTreeView* other, bool takeOtherState)
{
    if (!other || other == tree_)
        return;
    other->SetSortType(stNone);
    tree_->SetSortType(stNone);
    {
        TUpdateGuard<TTreeView*> guard(tree_);
        TTreeView* stateSource = takeOtherState ? other : tree_;
        TTreeNode* sel = stateSource->Selected();
        TDataBasis* selected = sel ? sel->Data() : nullptr;
        std::map<TDataBasis*, bool> visible;
        // State is recorded by object before the nodes are deleted, because the nodes themselves
        // are replaced.
        for (TTreeNode* node : stateSource->AllNodes())
            if (node->Data())
                visible[node->Data()] = node->IsVisible();
        // The folder's expanded state is this tree's own.
        bool ownFolder = false;
        {
            const QSignalBlocker block(tree_);
            // Deleting runs from the last top-level node to the first, so a deletion never shifts
            // nodes still to be visited.
            for (int i = tree_->TopCount() - 1; i >= 0; --i) {
                TTreeNode* top = tree_->Top(i);
                if (!top->Data())
                    continue;
                if (top->Data()->GetDatentyp() == dtGrpAdrOrdner) {
                    ownFolder = true;
                    continue;
                }
                tree_->DeleteNode(top);
            }
        }
        for (int i = 0; i < other->TopCount(); ++i) {
            TTreeNode* top = other->Top(i);
            if (!top->Data())
                continue;
            // Other's folder is skipped when this tree kept its own, so no second folder appears.
            if (top->Data()->GetDatentyp() == dtGrpAdrOrdner && ownFolder)
                continue;
            auto* node = new TTreeNode();
            node->Assign(top);
            tree_->AddNode(nullptr, node);
            CopyNodes(top, node);
        }
        TTreeNode* select = nullptr;
        for (TTreeNode* node : tree_->AllNodes()) {
            auto it = visible.find(node->Data());
            if (it != visible.end() && it->second)
                node->MakeVisible();
            if (selected && node->Data() == selected)
                select = node;
        }
        // Selecting after the rebuild does not call OnChange.
        tree_->ChangeSuspended = true;
        tree_->SetSelected(select);
        tree_->ChangeSuspended = false;
    }
    // Both trees go from stNone to stBoth, so each is sorted once, unless it is already in order.
    other->SetSortType(stBoth);
    tree_->SetSortType(stBoth);
}

void TCtrlTree::CopyNodes(TTreeNode* source, TTreeNode* target)
{
    if (!source || !target)
        return;
    for (int i = 0; i < source->childCount(); ++i) {
        TTreeNode* child = source->Child(i);
        TDataBasis* o = child->Data();
        // Middle and sub group-address nodes are not copied, and neither are their branches or
        // nodes without an object.
        if (!o || o->GetDatentyp() == dtMarvoGrpAdrMiddle || o->GetDatentyp() == dtMarvoGrpAdrSub)
            continue;
        auto* node = new TTreeNode();
        node->Assign(child);
        tree_->AddNode(target, node);
        CopyNodes(child, node);
    }
}

TTreeNode* TCtrlTree::GetNodeFromData(TDataBasis* object) const
{
    return tree_->NodeOf(object);
}

void TCtrlTree::SetNodeIcon(TTreeNode* node, TDataBasis* object)
{
    if (!node || !object)
        return;
    // The same index serves as the normal, state and selected image.
    const int image = object->GetImageIndex();
    node->SetImageIndex(image);
    node->SetStateIndex(image);
    node->SetSelectedIndex(image);
}

void TCtrlTree::SelectNode(TDataBasis* object)
{
    // The first node of the object in index order is selected; an unknown object changes nothing.
    if (TTreeNode* node = GetNodeFromData(object))
        tree_->SetSelected(node);
}

void TCtrlTree::MakeGrpAdrFolder(HWND mainWindow, const std::map<int, TDataBasis*>& mainGroups, bool ranges,
                                 TDataBasis* folder)
{
    if (!folder)
        return;
    // Each level is sorted once at the end, not after every node: a folder
    // of tens of thousands of ranges would be sorted as often.
    const TSortType saved = tree_->SortType();
    tree_->SetSortType(stNone);
    // The folder's branch is made outside the tree and joins it whole: a
    // node joining the tree is reported to the views, one by one tens of
    // thousands of times.
    auto branch = std::make_unique<TTreeNode>();
    TTreeNode* node = branch.get();
    node->SetText(NodeText(folder));
    SetNodeIcon(node, folder);
    // Outside the tree SetData neither indexes nor sorts. The whole branch is indexed when it
    // joins through the rowsInserted report.
    node->SetData(folder);
    node->SetHasChildren(true);
    if (ranges) {
        MakeRangeGroupAddresses(mainWindow, folder, node);
    } else {
        for (const auto& [id, group] : mainGroups) {
            (void)id;
            if (group)
                MakeNode(node, group);
        }
    }
    // Ownership passes to the tree only here. If building throws before this, the unique_ptr
    // deletes the branch, though the sort type stays at stNone.
    tree_->AddNode(nullptr, branch.release());
    tree_->SetSortType(saved);  // sorts the whole tree once when sorting is on
    // When sorting was off, restoring stNone would not sort, so the tree is sorted directly to put
    // the new folder in order.
    if (saved == stNone)
        tree_->AlphaSort();
}

void TCtrlTree::MakeRangeGroupAddresses(HWND mainWindow, TDataBasis* parent, TTreeNode* parentNode)
{
    // The device's own lists where the tree knows its device: tens of
    // thousands of ranges would each be asked for by a request with a list.
    if (device_ && parent) {
        const std::vector<TDataBasis*>* below = GroupRangesBelow(*device_, parent);
        if (!below)
            return;
        for (TDataBasis* range : *below) {
            // Only the ranges directly below parent get nodes at this level; the recursion reaches
            // the deeper ones.
            if (range->GetParentHandle() != parent->GetHandle())
                continue;
            TTreeNode* node = MakeNode(parentNode, range);
            if (!node)
                continue;
            node->SetHasChildren(true);
            MakeRangeGroupAddresses(mainWindow, range, node);
        }
        return;
    }
    // Without a device, each level's ranges are fetched by one request to the main window.
    std::list<TDataBasis*> ranges;
    if (!GetPointerFromDatentyp(mainWindow, dtGroupAddressRange, &ranges, parent))
        return;
    for (TDataBasis* range : ranges) {
        TTreeNode* node = MakeNode(parentNode, range);
        if (!node)
            continue;
        node->SetHasChildren(true);
        MakeRangeGroupAddresses(mainWindow, range, node);
    }
}

bool TCtrlTree::GetPointerFromDatentyp(HWND mainWindow, short datentyp, std::list<TDataBasis*>* out,
                                       TDataBasis* parent)
{
    tagRecDatenTransport request;
    request.Id = 0;
    request.Art = 21;
    request.Sender = parent;
    request.SenderDatensatz = nullptr;
    request.Objekt = parent;
    request.Wert = reinterpret_cast<std::intptr_t>(out);
    request.Datentyp = datentyp;
    // SendMessage is synchronous, so the list that Wert points to has been filled when it returns.
    // A zero reply counts as failure.
    return SendMessage(mainWindow, WM_USER_DATENTRANSPORT, 0, reinterpret_cast<LPARAM>(&request)) != 0;
}

void TCtrlTree::MakeGrpAdrNode(std::map<int, TDataBasis*>& candidates, TTreeNode* node)
{
    if (!node)
        return;
    // A group address never gets two nodes under the same parent, however
    // often the parent is expanded.
    for (int i = 0; i < node->childCount(); ++i)
        if (auto* g = dynamic_cast<TMarvoGrpAdrBasis*>(node->Child(i)->Data()))
            candidates.erase(static_cast<int>(g->GetEtsId()));
    for (const auto& [id, object] : candidates) {
        (void)id;
        if (object)
            MakeNode(node, object);
    }
}
