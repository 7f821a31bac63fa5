// TFormVerw: the project window. An MDI child of the main window in which the
// user works on one device instance: the device's object tree on the left;
// on the right either the list of the selected node's children or the
// selected object's parameter grid, with the quick-help pane below it.
//
// Several project windows may show the same device; each has its own
// instance number (caption "Projektierung:<n>", blob section
// "ExpandedTreeNodes <n>"). A new window posts WM_USER_FORMVERWCREATED to the
// main window, reports its activation with WM_USER_FORMVERWACTIVATED and
// sends WM_USER_FORMVERWDESTROYED from its destructor.
//
// The window is a message target of its own (Handle()): it serves
// WM_USER_CLOSECELLEDITOR.
#pragma once

#include "app/FormServices.h"
#include "mainwindow/FormVerwSeam.h"
#include "platform/win/WinApi.h"

#include <QRect>
#include <QWidget>

#include <functional>

#include <list>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QKeyEvent;
class QSplitter;
class QTimer;
class QTextEdit;
class TCtrlGrid;
class TCtrlListView;
class TCtrlTree;
class TDrawGridSE;
class TFDockMeld;
class TListView;
class TTreeNode;
class TTreeView;
class QMenu;
struct RtfRun;

// The size of a project window and of its tree before any was stored.
inline constexpr int kFirstVerwWidth = 960;
inline constexpr int kFirstVerwHeight = 600;
inline constexpr int kFirstTreeWidth = 360;

class TFormVerw : public QWidget, public IFormVerwMain, public win::IMessageTarget {
public:
    // instanceNumber -1 takes the next number of the process-wide counter
    // (0 for the first window). main may be NULL (no main window: nothing
    // is posted).
    explicit TFormVerw(QWidget* parent = nullptr, IFormMain* main = FormMain, int instanceNumber = -1);
    ~TFormVerw() override;

    // ---- IFormVerw (device code) ----
    void SetDeviceInstanz(TDeviceInstanz* device) override;
    // Builds the tree from the device's registered objects, then selects and
    // expands the nodes of the stored expanded-node list.
    void InitData(HWND mainWindow) override;
    void InitGrpAdr(HWND mainWindow, TDataBasis* grpAdrOrdner) override;
    void DeleteGrpAdr() override;
    ITreeNode* AddChildNode2Data(TDataBasis* parent, TDataBasis* object, bool makeVisible) override;
    void DeleteNode(ITreeNode* node, TDataBasis* object) override;
    int GetInstanceNumber() const override { return InstanceNumber; }
    void GetListExpandedTreeNodes(rtl::TStrings* list) override;
    void SetListExpandedTreeNodes(const std::vector<std::string>& lines) override;
    void SetListExpandedTreeNodes(std::vector<int> handles) override;
    ITreeNodes* TreeNodes() override;

    // ---- IFormVerwMain (main window) ----
    HWND Handle() const override { return handle_; }
    QWidget* Widget() override { return this; }
    void SetCaption(const std::string& caption) override;
    void LoadColor(TColor common, TColor cell, TColor title, TColor readOnly, int gridLines) override;
    void LoadSize(bool autoSize, int colDefSize) override;
    void BindResize(bool bind) override { resizeBound_ = bind; }
    void AktualisiereAnsicht(TDataBasis* node, int column, int row) override;
    void UpdateTreeNamesAndIcon() override;
    void UpdateIcon(TDataBasis* object) override;
    void FillGridFrom(TDataBasis* object) override;
    bool GridVisible() const override;
    bool GridHasFocus() const override;
    void GetGridActiveCell(int& column, int& row) const override;
    void ActivateGridCell(int column, int row) override;
    void ClearGrid() override;
    void GridEnterCell(const TCell& cell) override;
    TDataBasis* SelectedObject() const override { return GetSelData(); }
    bool SelectNode(TDataBasis* object) override;
    void DeleteTreeViewNodes() override;
    void SetTreeSorted(bool sorted) override;
    void Assign(IFormVerwMain* other) override;
    void Abgleich(IFormVerwMain* with) override;
    void UpdateSystemNode(const std::map<int, TDataBasis*>& objects) override;
    void CreateGroupAddressNodes(TDataBasis* main, TDataBasis* middle, TDataBasis* sub, TDataBasis* range,
                                 bool active) override;
    TDataBasis* GetGrpAdrOrdner() override { return GrpAdrOrdner; }
    bool HasQuickHelp() const override { return RichEditMeld != nullptr; }
    // Shows the pane's host again (a floating one hides with the main
    // window), or hides it; neither opens nor closes the pane.
    void ShowQuickHelp() override;
    void HideQuickHelp() override;
    void StartQuickHelp() override { CreateMeldeFenster(); }
    void TreeCollapseAll() override;
    void TreeExpandAll() override;
    void TreeCollapse() override;
    void TreeExpand() override;
    int WindowStateValue() const override;
    void GetPosition(int& top, int& left, int& height, int& width) const override;
    void SetRegData() override;

    // ---- win::IMessageTarget ----
    LRESULT Dispatch(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // ---- Own operations ----
    void GetRegData();
    void InitTexte();
    // The node holding the object (first in index order), NULL when none.
    TTreeNode* GetNodeFromData(TDataBasis* object) const;
    TDataBasis* GetSelData() const;
    // A node has expanded: its group-address children get their own children.
    void TreeExpanded(TTreeNode* node);
    // Nodes already known while a node expands (built on first need); one
    // may serve the expansions of a batch (sharedNodes_).
    struct GrpAdrNodes {
        bool built = false;
        // The sub groups without a node (made with `built`), by address,
        // each marked once it got one: a range looks only at those it holds.
        struct Sub {
            unsigned short address;
            TDataBasis* object;
            bool placed;
        };
        std::vector<Sub> subs;
        // The node of each range (of two, the later in index order), looked
        // up when a sub group first goes below the range that holds it.
        std::unordered_map<TDataBasis*, TTreeNode*> rangeNodes;
        // The ranges right below a range (one that holds any), in the order
        // of the range file;
        // where no two of them share an address (`apart`), also by their
        // first address, so that the one holding an address is looked up.
        struct Inner {
            std::vector<TGroupAddressRange*> ranges;
            bool apart = false;
            std::vector<TGroupAddressRange*> byStart;
            std::vector<unsigned short> starts;
        };
        std::unordered_map<TDataBasis*, Inner> innerRanges;
        // The nodes that took new children (sorted afterwards, each once).
        std::vector<TTreeNode*> grown;
    };
    // Gives the node of a group-address object its children (main group:
    // its middle groups, or its sub groups in two levels; middle group: its
    // sub groups; range: the sub groups it holds, each under the innermost
    // range). A range finds the parents of its new nodes while the tree is
    // whole and calls `beforeNewNodes` (when set) before it makes them,
    // only when it makes any. False when the expansion has to stop.
    bool FillGrpAdrNode(TTreeNode* node, GrpAdrNodes& nodes, const std::function<void()>& beforeNewNodes = {});
    // Makes the lists of `nodes` that `built` names (DeviceInstanz set).
    void IndexGrpAdrNodes(GrpAdrNodes& nodes);
    // The innermost range below `parent` that holds the address, NULL none.
    TGroupAddressRange* InnermostRange(GrpAdrNodes& nodes, TGroupAddressRange* parent, unsigned short address);
    // After a tree was copied from the source: its open main and middle
    // groups are filled and opened here too.
    void FillCopiedGrpAdrNodes(TTreeView* source);
    // The rows of the right side for a sub group: each communication object
    // linked to it, as the device lists them (data-transport request 6).
    std::vector<std::string> SubGroupUserRows(TDataBasis* sub);
    // Selection changed (the tree's change handler).
    void TreeChange(TTreeNode* node);
    // Sets the data module's actions for the node's object.
    void CheckActionList(TTreeNode* node);
    // Double click on a list item: selects the node of its object.
    void ListViewDblClick();
    // The data module's shortcut handling first; true when an action took the key.
    bool FormShortCut(QKeyEvent* event);
    // The window's own keys; true when the key was handled.
    bool FormKeyDown(QKeyEvent* event);
    // F6: moves the focus between tree and right side.
    void FocusCycle();
    void FormActivate();
    void FormDeactivate();
    // The MDI area made this window's sub-window active (true) or another one.
    void MdiActivated(bool active);
    // Refreshes the right side for the node (NULL: the selected node, or
    // object when given without a node).
    void AktualisiereAnsichtNode(TTreeNode* node, int column, int row, TDataBasis* object = nullptr);
    // Position, size and state from the settings on the window's frame.
    void ApplyRegGeometry();
    // The drag-scroll timer's tick (every 50 ms while dragging).
    void TimerTreeScrollTimer();
    void TreeStartDrag();
    void TreeDragOverTick();
    void TreeEndDrag();

    // Quick-help pane.
    void CreateMeldeFenster();
    void DockComponents();
    void ShowOnlineHilfe(int helpId);
    // The section of an RTF help as rich text: bold, italic and underlined
    // runs, one paragraph per line.
    void ShowRtfSection(const std::vector<RtfRun>& runs, int helpId);
    // Tears the box off into its floating window, or docks it back.
    void FloatQuickHelp(bool floating);
    // The floating or docked tool window was closed: the pane closes.
    void QuickHelpClosed();
    bool QuickHelpFloating() const;
    // The screen rectangle of the panel when the box was last torn off.
    QRect DockRect() const { return dockRect_; }

    // The window's state as text: the tree (" [+]" expanded, " [*]"
    // selected), the list or the grid rows ("name=value") and the quick help.
    std::string StateText() const;
    // A command of the UI script on this window: "Knoten PATH" selects,
    // "Aufklappen PATH" / "Zuklappen PATH" expand or collapse (PATH: node
    // texts separated by " > ", or one text found anywhere), "Zelle
    // NAME=VALUE" enters a value in the grid, "Hilfe [ID]" opens the quick
    // help (and shows the section of ID). False when it could not be done,
    // with the reason.
    bool RunScriptCommand(const std::string& line, std::string& reason);
    // Presses a key combination ("Strg+C") in the tree, focused, as a user
    // would; false when the text names none.
    bool DrueckeTasten(const std::string& tasten, std::string& reason);

    // ---- Members and controls seen by tests ----
    int InstanceNumber = 0;
    bool Updating = false;
    bool ForwardingTab = false;  // the Tab posted to the grid is on its way there
    HWND MainHandle = nullptr;
    TDeviceInstanz* DeviceInstanz = nullptr;
    std::list<int> ListExpandedTreeNodes;
    int NodeToSelect = 1;  // handle of the node to select after loading
    std::uint8_t ScrollDirection = 0;
    bool ScrollArmed = false;
    std::string QuickHelpFile;
    int QuickHelpId = 0;
    bool ShowQuickHelpIndex = false;
    TDataBasis* GrpAdrOrdner = nullptr;

    TTreeView* Tree = nullptr;
    TListView* ListView = nullptr;
    TDrawGridSE* DrawGrid = nullptr;
    QSplitter* Splitter1 = nullptr;
    QWidget* PanelInfoSeite = nullptr;
    QWidget* PanelMeld = nullptr;
    QTextEdit* RichEditMeld = nullptr;  // NULL while the pane is closed
    TFDockMeld* DockMeld = nullptr;     // the box's host (docked or floating)
    QTimer* TimerTreeScroll = nullptr;
    QMenu* PopupMenu1 = nullptr;
    TCtrlTree* CtrlTree = nullptr;
    TCtrlListView* CtrlListView = nullptr;
    TCtrlGrid* CtrlGrid = nullptr;
    // How often the quick-help file was read (for the pane's tests).
    int QuickHelpLoads = 0;

    // The window's caption ("Projektierung:<n>").
    std::string Caption() const { return caption_; }
    // The object the right side shows.
    TDataBasis* ShownObject() const { return shownObject_; }
    // Where the drag-scroll timer reads the cursor (tests set it).
    std::function<QPoint()> CursorPos;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FormCreate();
    void Init();
    void RestoreExpandedNodes();
    void PostToMain(UINT msg, WPARAM wParam, LPARAM lParam);
    void SendToMain(UINT msg, WPARAM wParam, LPARAM lParam);
    HWND MainWindow() const;
    // The frame that carries position and state (the MDI sub-window).
    QWidget* Frame() const;

    IFormMain* main_ = nullptr;
    HWND handle_ = nullptr;
    std::string caption_;
    bool resizeBound_ = false;
    bool active_ = false;
    TDataBasis* shownObject_ = nullptr;
    QRect dockRect_;
    int regTop_ = 10, regLeft_ = 10, regHeight_ = 300, regWidth_ = 620, regState_ = 0;
    // The device the expanded-node list was read or collected for: the list
    // describes that device's tree and no other (NULL: set while no device
    // was there, it goes with the next one).
    TDeviceInstanz* listDevice_ = nullptr;
    // The known nodes that the expansions of a batch share (a copied tree's
    // open groups, expanding all, the expanded nodes restored), else NULL:
    // made anew for each expansion, they would go through all sub groups as
    // often.
    GrpAdrNodes* sharedNodes_ = nullptr;
    // Shares one GrpAdrNodes while it lives (within another: that one).
    class TSharedGrpAdrNodes {
    public:
        explicit TSharedGrpAdrNodes(TFormVerw& w) : w_(w), outer_(w.sharedNodes_ != nullptr)
        {
            if (!outer_)
                w_.sharedNodes_ = &nodes_;
        }
        TSharedGrpAdrNodes(const TSharedGrpAdrNodes&) = delete;
        TSharedGrpAdrNodes& operator=(const TSharedGrpAdrNodes&) = delete;
        ~TSharedGrpAdrNodes()
        {
            if (!outer_)
                w_.sharedNodes_ = nullptr;
        }
        GrpAdrNodes& Nodes() { return *w_.sharedNodes_; }

    private:
        TFormVerw& w_;
        bool outer_;
        GrpAdrNodes nodes_;
    };
    // The device the window works for now (the one being loaded, else its own).
    TDeviceInstanz* CurrentDevice() const;
    // Forgets the expanded-node list and the node to select.
    void ForgetExpandedTreeNodes();
    // The tree width as read or as the user set it with the splitter; a
    // window laid out too small for it squeezes the tree, and that width is
    // not the one to keep.
    int treeWidth_ = 200;
};

// The process-wide counter of instance numbers (the next window's number).
int NextFormVerwInstanceNumber();

// The script commands of the project windows (TDM::RunScriptCommand): the
// window commands above on the active window, and "Zustand", which writes
// one UI-log line per project window (kind "Projektierung", caption, the
// state text, answer "aktiv" for the active one).
bool ProjektfensterScriptCommand(const std::string& line, std::string& reason);
