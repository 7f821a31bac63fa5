// The object tree of a project window and its controller.
//
// TTreeView is the tree control: every node (TTreeNode) carries one business
// object of the device (never owned) with its text and icon indexes. Sibling
// order follows TCtrlTree::Compare while sorting is on. The tree counts its
// update brackets, offers its nodes in index order (parents before their
// children, siblings in order) to the device code as ITreeNodes, and keeps
// the nodes of each object, so that the node of an object is found without
// a walk over the tree.
//
// TCtrlTree builds the tree from the device's objects, keeps names and icons
// in step with them, rebuilds the device's branch, copies another window's
// tree, answers drag and drop through the business objects, and finds,
// selects, expands and collapses nodes.
#pragma once

#include "app/FormServices.h"

#include <QIcon>
#include <QTreeWidget>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class TDataBasis;
class TDeviceInstanz;
class TListView;
class TTreeView;

// The icon of an image index of the data module's image list (tree nodes and
// list items share it).
QIcon ImageListIcon(int index);

class TTreeNode : public QTreeWidgetItem, public ITreeNode {
public:
    TTreeNode();
    // ITreeNode.
    bool Expanded() const override { return isExpanded(); }
    bool Selected() const override;
    TDataBasis* Data() const override { return data_; }
    int Level() const override;

    // Setting the data sorts the node among its siblings while the tree
    // sorts by data.
    void SetData(TDataBasis* data);
    std::string Text() const override;
    void SetText(std::string text);
    int ImageIndex() const override { return imageIndex_; }
    int SelectedIndex() const { return selectedIndex_; }
    int StateIndex() const { return stateIndex_; }
    void SetImageIndex(int index);
    void SetSelectedIndex(int index) { selectedIndex_ = index; }
    void SetStateIndex(int index) { stateIndex_ = index; }
    // Shows an expand button before any child node exists.
    void SetHasChildren(bool has);
    bool HasChildren() const;
    // Copies text, object, icons and the has-children mark of another node.
    void Assign(const TTreeNode* other);
    TTreeNode* Parent() const { return static_cast<TTreeNode*>(parent()); }
    TTreeNode* Child(int i) const { return static_cast<TTreeNode*>(child(i)); }
    // Whether every ancestor is expanded.
    bool IsVisible() const;
    // Expands every ancestor.
    void MakeVisible();

    bool operator<(const QTreeWidgetItem& other) const override;

    // The text of column 0 and the icon of the image index are kept here and
    // handed to the views when they ask: a project of 65,536 group addresses
    // makes that many nodes at once, most never shown.
    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant& value) override;

private:
    // Tells the views that the node's text or icon changed.
    void Changed();

    std::string text_;
    bool hasText_ = false;  // text set (else the item's own, none)
    bool ownIcon_ = false;  // icon of imageIndex_ (else the item's own)
    TDataBasis* data_ = nullptr;
    int imageIndex_ = -1;
    int selectedIndex_ = -1;
    int stateIndex_ = -1;
};

// Sort modes of the tree: none, by data (when a node's data is set), by
// text, or both.
enum TSortType { stNone, stData, stText, stBoth };

class TTreeView : public QTreeWidget {
public:
    explicit TTreeView(QWidget* parent = nullptr);
    ~TTreeView() override;

    TSortType SortType() const { return sortType_; }
    // Switching sorting on sorts the whole tree once.
    void SetSortType(TSortType type);
    // Sets the sort type back without sorting: the caller sorted the levels
    // it changed.
    void RestoreSortType(TSortType type) { sortType_ = type; }
    // Sorts all siblings of the tree by the compare rule.
    void AlphaSort();

    TTreeNode* AddChild(TTreeNode* parent, const std::string& text);
    // Adds a node made outside the tree (NULL parent: at the top); its text
    // and icons are best set before, as the tree reports each later change.
    TTreeNode* AddNode(TTreeNode* parent, TTreeNode* node);
    TTreeNode* Selected() const;
    // Selects the node (NULL: none); the change handler runs.
    void SetSelected(TTreeNode* node);
    // All nodes in index order.
    std::vector<TTreeNode*> AllNodes() const;
    // The first node in index order that holds the object, NULL when none
    // (or for NULL). Nodes set aside (taken out of the tree) are not found.
    TTreeNode* NodeOf(const TDataBasis* object) const;
    // Every node that holds the object, in index order.
    std::vector<TTreeNode*> NodesOf(const TDataBasis* object) const;
    bool HasNode(const TDataBasis* object) const { return object && byObject_.count(object) > 0; }
    int TopCount() const { return topLevelItemCount(); }
    TTreeNode* Top(int i) const { return static_cast<TTreeNode*>(topLevelItem(i)); }
    void DeleteNode(TTreeNode* node);
    TTreeNode* GetNodeAt(const QPoint& pos) const { return static_cast<TTreeNode*>(itemAt(pos)); }
    // Scrolls one line down (1) or up (-1).
    void ScrollLine(int direction);

    // The node list as the device code sees it.
    ITreeNodes* Items() { return nodes_.get(); }
    // Counts the changes of the node structure (insert, remove, sort).
    unsigned Generation() const { return generation_; }
    void BeginUpdate();
    void EndUpdate();
    // The views lay the rows out once at the end of the update bracket
    // (EndUpdate) instead of at each change: an expansion in a laid-out
    // view shifts all rows below it.
    void LayoutAtEndOfUpdate() { scheduleDelayedItemsLayout(); }
    int UpdateCount() const { return updates_; }

    // Handlers (set by the project window).
    std::function<void(TTreeNode*)> OnChange;
    // Whether the node may expand (false refuses it).
    std::function<bool(TTreeNode*)> OnExpanding;
    std::function<void(TTreeNode*)> OnExpanded;
    std::function<void()> OnStartDrag;
    std::function<void()> OnEndDrag;
    // sender (this tree), source control, position; answers accept.
    std::function<bool(QWidget* source, const QPoint& pos)> OnDragOver;
    std::function<void(QWidget* source, const QPoint& pos)> OnDragDrop;
    std::function<void(const QPoint& pos)> OnRightClick;

    // While set, a selection change does not reach OnChange.
    bool ChangeSuspended = false;
    // Called for each node that AllNodes passes (when set): shows how often
    // the walks over the tree visit each node.
    std::function<void(const TTreeNode*)> OnCollect;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    friend class TTreeNode;
    // The index follows the model's reports: a branch that joins the tree
    // is reported by its top node alone, one that leaves it likewise (the
    // node may be half destroyed by then: only its item part is read).
    void IndexBranch(QTreeWidgetItem* item);
    void UnindexBranch(QTreeWidgetItem* item);
    void Unindex(const QTreeWidgetItem* item);
    // A node of this tree took another object.
    void NodeDataChanged(TTreeNode* node);

    TSortType sortType_ = stData;
    int updates_ = 0;
    unsigned generation_ = 0;
    std::unique_ptr<ITreeNodes> nodes_;
    // The nodes in the tree of each object (nodes without one are not
    // listed; an object may have more than one node), and the object each
    // listed node is listed under.
    std::unordered_map<const TDataBasis*, std::vector<QTreeWidgetItem*>> byObject_;
    std::unordered_map<const QTreeWidgetItem*, const TDataBasis*> objectOf_;
};

class TCtrlTree {
public:
    explicit TCtrlTree(TTreeView* view);

    void SetDeviceInstanz(TDeviceInstanz* device) { device_ = device; }
    TDeviceInstanz* DeviceInstanz() const { return device_; }
    TTreeView* View() const { return tree_; }

    void InitTree(const std::map<int, TDataBasis*>* objects);
    void InitChildNode(int parentHandle, const std::map<int, TDataBasis*>* objects, TTreeNode* parentNode);
    TTreeNode* MakeNode(TTreeNode* parent, TDataBasis* object);
    TTreeNode* AddChildNode(TDataBasis* parentObject, TDataBasis* object);
    void DeleteNode(TTreeNode* node, TDataBasis* object);
    void UpdateNamesAndIcon();
    void UpdateSystemNode(const std::map<int, TDataBasis*>* objects);

    // The sibling order: < 0 puts node1 first.
    static int Compare(const TTreeNode* node1, const TTreeNode* node2);
    // Splits a trailing number (digits and commas) from a text; false when
    // the text does not end in one (prefix and number then unchanged).
    static bool TrenneZahlenUndString(const std::string& text, std::string& prefix, int& number);
    // The text of a node for the object.
    static std::string NodeText(TDataBasis* object);

    bool DragOver(QWidget* sender, QWidget* source, const QPoint& pos);
    void DragDrop(QWidget* sender, QWidget* source, const QPoint& pos);

    void CollapseAll();
    void ExpandAll();
    void Collapse();
    void Expand();
    TDataBasis* GetSelData() const;
    void Abgleich(TTreeView* other, bool takeOtherState);
    void CopyNodes(TTreeNode* source, TTreeNode* target);
    TTreeNode* GetNodeFromData(TDataBasis* object) const;
    void SetNodeIcon(TTreeNode* node, TDataBasis* object);
    void SelectNode(TDataBasis* object);

    // Group-address folder: a top-level node for the folder (marked as
    // having children) with the main groups below it, or in the free view
    // (ranges) the whole range hierarchy at once; sub groups come on
    // expansion.
    void MakeGrpAdrFolder(HWND mainWindow, const std::map<int, TDataBasis*>& mainGroups, bool ranges,
                          TDataBasis* folder);
    void MakeRangeGroupAddresses(HWND mainWindow, TDataBasis* parent, TTreeNode* parentNode);
    // The objects of the Datentyp below the parent, as the device lists them
    // (data-transport request 21); false when the device does not answer.
    static bool GetPointerFromDatentyp(HWND mainWindow, short datentyp, std::list<TDataBasis*>* out,
                                       TDataBasis* parent);
    // Nodes under the node for the candidates (ETS id -> object) that have
    // none there yet, in key order.
    void MakeGrpAdrNode(std::map<int, TDataBasis*>& candidates, TTreeNode* node);

private:
    TTreeView* tree_;
    TDeviceInstanz* device_ = nullptr;
};
