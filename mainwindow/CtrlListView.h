// The list of a node's children on the right side of a project window, and
// its controller. Every item carries one business object (never owned). An
// object dragged from the project tree may be dropped onto an item; the
// item's object decides whether and how.
#pragma once

#include <QListWidget>

#include <functional>
#include <string>

class TDataBasis;

class TListView : public QListWidget {
public:
    explicit TListView(QWidget* parent = nullptr);

    // Appends an item with caption, image index and object.
    QListWidgetItem* AddItem(const std::string& caption, int imageIndex, TDataBasis* object);
    static TDataBasis* ItemObject(const QListWidgetItem* item);
    static int ItemImageIndex(const QListWidgetItem* item);
    TDataBasis* SelectedObject() const;
    QListWidgetItem* GetItemAt(const QPoint& pos) const { return itemAt(pos); }
    // The width of the list column (the grid of the list mode).
    int ColumnWidth() const { return columnWidth_; }
    void SetColumnWidth(int width);
    // Automatic drag (true) or none.
    void SetDragAutomatic(bool automatic);
    bool DragAutomatic() const { return dragAutomatic_; }
    void BeginUpdate();
    void EndUpdate();

    std::function<bool(QWidget* source, const QPoint& pos)> OnDragOver;
    std::function<void(QWidget* source, const QPoint& pos)> OnDragDrop;
    std::function<void()> OnDblClick;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int columnWidth_ = 0;
    int updates_ = 0;
    bool dragAutomatic_ = true;
};

class TCtrlListView {
public:
    explicit TCtrlListView(TListView* view) : view_(view) {}
    // Whether the object dragged from a project tree may be dropped on the
    // item at pos (asks the item's object).
    bool DragOver(QWidget* sender, QWidget* source, const QPoint& pos);
    // Drops it: the item's object takes the dragged one.
    void DragDrop(QWidget* sender, QWidget* source, const QPoint& pos);

private:
    TListView* view_;
};
