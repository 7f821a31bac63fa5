/*
 * Makes the list widget that shows a node's children, plus the controller that answers drops onto
 * its items. Each item stores its business object as a raw pointer in kObjectRole and its image
 * index in kImageRole, and ItemObject reads the pointer back. A drag carries only a marker of the
 * shared mime type, and the receiver reads the dragged object from the source widget's selection.
 * Whether a drop is allowed, and what it does, is decided by the OnDragOver and OnDragDrop
 * callbacks. TCtrlListView provides those callbacks by asking the target item's object.
 */
#include "mainwindow/CtrlListView.h"

#include "app/FehlerText.h"
#include "app/Guards.h"
#include "mainwindow/CtrlTree.h"
#include "platform/basicf/DataBasis.h"
#include "platform/ui/Modal.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QMouseEvent>

#include <stdexcept>

namespace {
// The tree's drag uses the same format string, so drags between the tree and the list are
// recognised both ways.
const char* const kDragMime = "application/x-dovra-objekt";
constexpr int kObjectRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;
}  // namespace

TListView::TListView(QWidget* parent) : QListWidget(parent)
{
    setObjectName("ListView");
    setViewMode(QListView::ListMode);
    setFlow(QListView::TopToBottom);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMinimumWidth(50);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
}

QListWidgetItem* TListView::AddItem(const std::string& caption, int imageIndex, TDataBasis* object)
{
    auto* item = new QListWidgetItem(ImageListIcon(imageIndex), QString::fromStdString(caption));
    // The object travels as an integer and is never deleted by the list, so it must outlive the
    // item.
    item->setData(kObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(object)));
    item->setData(kImageRole, imageIndex);
    addItem(item);
    return item;
}

TDataBasis* TListView::ItemObject(const QListWidgetItem* item)
{
    return item ? reinterpret_cast<TDataBasis*>(item->data(kObjectRole).value<quintptr>()) : nullptr;
}

// An item given no image, or no item at all, yields -1.
int TListView::ItemImageIndex(const QListWidgetItem* item) { return item ? item->data(kImageRole).toInt() : -1; }

TDataBasis* TListView::SelectedObject() const { return ItemObject(currentItem()); }

void TListView::SetColumnWidth(int width)
{
    columnWidth_ = width;
    // The grid height is one text line plus 6 pixels, so the row height follows the widget's font.
    setGridSize(QSize(width, fontMetrics().height() + 6));
}

void TListView::SetDragAutomatic(bool automatic)
{
    dragAutomatic_ = automatic;
    setDragEnabled(automatic);
}

void TListView::BeginUpdate()
{
    // Calls nest and are counted: updates come back only when the outermost EndUpdate runs. An
    // EndUpdate without a matching BeginUpdate is ignored.
    if (updates_++ == 0)
        setUpdatesEnabled(false);
}

void TListView::EndUpdate()
{
    if (updates_ > 0 && --updates_ == 0)
        setUpdatesEnabled(true);
}

void TListView::startDrag(Qt::DropActions)
{
    if (!currentItem() || !dragAutomatic_)
        return;
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData();
    // The payload is only a marker; the dragged object comes from the source's current item.
    mime->setData(kDragMime, QByteArray("list"));
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction);
}

void TListView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(kDragMime))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TListView::dragMoveEvent(QDragMoveEvent* event)
{
    // With no OnDragOver handler set, every position is refused.
    const bool accept = OnDragOver && OnDragOver(qobject_cast<QWidget*>(event->source()), event->position().toPoint());
    if (accept)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TListView::dropEvent(QDropEvent* event)
{
    if (OnDragDrop)
        OnDragDrop(qobject_cast<QWidget*>(event->source()), event->position().toPoint());
    // The drop action is set to IgnoreAction so that Qt's own move does not remove or insert
    // items; changes come only from the business objects.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

void TListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The base handler runs first, so the double-clicked item is already current when OnDblClick
    // reads it.
    QListWidget::mouseDoubleClickEvent(event);
    if (OnDblClick)
        OnDblClick();
}

// ---- TCtrlListView ----

namespace {
// The object of the source tree's selected node (only a tree is a source).
TDataBasis* TreeDragged(QWidget* source)
{
    // Only a tree counts as a source, so items dragged inside the list never become drop
    // candidates here.
    auto* tree = dynamic_cast<TTreeView*>(source);
    if (!tree)
        return nullptr;
    TTreeNode* node = tree->Selected();
    return node ? node->Data() : nullptr;
}
}  // namespace

bool TCtrlListView::DragOver(QWidget* sender, QWidget* source, const QPoint& pos)
{
    try {
        auto* list = dynamic_cast<TListView*>(sender);
        // Both the sender and the source type are checked, because any widget using the same mime
        // format could appear as source.
        if (!list || !dynamic_cast<TTreeView*>(source))
            return false;
        TDataBasis* dragged = TreeDragged(source);
        TDataBasis* target = TListView::ItemObject(list->GetItemAt(pos));
        if (!dragged || !target)
            return false;
        // The target item's object alone decides whether the dragged object may become its child.
        return target->AllowChildObject(dragged);
    } catch (const std::exception& e) {
        // The exception is reported and the drag is refused, so it never escapes into Qt's event
        // loop.
        ui::MessageBox(FehlerText(e), "CtrlListView::DragOver", ui::MB_OK);
    }
    return false;
}

void TCtrlListView::DragDrop(QWidget* sender, QWidget* source, const QPoint& pos)
{
    try {
        auto* list = dynamic_cast<TListView*>(sender);
        if (!list || !dynamic_cast<TTreeView*>(source))
            return;
        TDataBasis* dragged = TreeDragged(source);
        TDataBasis* target = TListView::ItemObject(list->GetItemAt(pos));
        if (!dragged || !target)
            return;
        // The hourglass guard lasts for the whole DropObject call.
        TCursorHourGlass hourglass;
        target->DropObject(dragged);
    } catch (const std::exception& e) {
        ui::MessageBox(FehlerText(e), "TCtrlListView::DragDrop", ui::MB_OK);
    }
}
