/*
 * Runs a project window: a tree of the current device's data on the left, on the right either a
 * list of the selected node's children or a parameter grid, and below an optional quick-help pane
 * that can dock or float. The window talks to the main window through messages posted or sent to
 * its handle (created, activated, destroyed, view refreshed, preview), and to the data module DM
 * for actions, colours and settings. Group-address nodes are made only when their parents open:
 * TreeExpanded gives each child of an opened node its own children, with an index of the sub
 * groups still without a node (GrpAdrNodes) that a batch of expansions can share. Geometry and
 * quick-help state go to and come from the ini file, and script commands select, open, edit and
 * press what a user would.
 */
#include "mainwindow/FProjektierung.h"
#include "devicedata/GroupRangeIndex.h"
#include "mainwindow/TreeOrder.h"

#include "app/DaMo.h"
#include "app/FehlerText.h"
#include "app/Guards.h"
#include "app/MyRegistry.h"
#include "app/TextCatalogue.h"
#include "devicedata/DevInst.h"
#include "groupaddress/GroupAddressRange.h"
#include "groupaddress/GrpAdrText.h"
#include "groupaddress/RecObjektData.h"
#include "mainwindow/CtrlGrid.h"
#include "mainwindow/CtrlListView.h"
#include "mainwindow/CtrlTree.h"
#include "mainwindow/FormDockMeld.h"
#include "mainwindow/Main.h"
#include "mainwindow/RtfText.h"
#include "platform/basicf/DataBasis.h"
#include "platform/basicf/MessageCodes.h"
#include "platform/ets2ext/Ets2Ext.h"
#include "platform/gridlib/DrawGridSE.h"
#include "platform/logfkt/LogFkt.h"
#include "platform/marvoetsh/GrpAdr.h"
#include "platform/rtl/Classes.h"
#include "platform/ui/Modal.h"
#include "platform/win/CodePage.h"
#include "platform/win/FileIo.h"
#include "platform/win/Paths.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <set>
#include <cstdlib>
#include <stdexcept>

namespace {

// The number a window created without one gets; kept one above the highest number any window has
// had.
int g_nextInstance = 0;

// The key-down message and the virtual-key codes of Tab and F6 that the window posts to its own
// handle and reads back in Dispatch.
constexpr WPARAM VK_TAB_KEY = 9;
constexpr UINT WM_KEYDOWN_MSG = 0x0100;
constexpr WPARAM VK_F6_KEY = 117;
// The quick-help box holds at most this many characters.
constexpr int kMaxQuickHelpLength = 0x80000;

// The key of a key event as the action list stores it: virtual key plus
// 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt. 0 for keys without a code.
TShortCut KeyToShortCut(const QKeyEvent* e)
{
    // Letters and digits map onto their ASCII capitals and digits, which are their virtual keys;
    // F1 is 112, so F6 is 117 and F12 is 123. Example: Ctrl+Shift+E gives 'E' (69) | scShift |
    // scCtrl. Keypad minus and plus (109, 107) are told from the main keyboard's (189, 187) by the
    // keypad modifier; Plus and Equal share the main key.
    int vk = 0;
    const int k = e->key();
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        vk = 'A' + (k - Qt::Key_A);
    else if (k >= Qt::Key_0 && k <= Qt::Key_9)
        vk = '0' + (k - Qt::Key_0);
    else if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        vk = 112 + (k - Qt::Key_F1);
    else if (k == Qt::Key_Tab || k == Qt::Key_Backtab)
        vk = 9;
    else if (k == Qt::Key_Minus)
        vk = (e->modifiers() & Qt::KeypadModifier) ? 109 : 189;
    else if (k == Qt::Key_Plus || k == Qt::Key_Equal)
        vk = (e->modifiers() & Qt::KeypadModifier) ? 107 : 187;
    else if (k == Qt::Key_Return || k == Qt::Key_Enter)
        vk = 13;
    else if (k == Qt::Key_Escape)
        vk = 27;
    // Keys outside the list, and a lone modifier, give 0: the window then leaves them to the
    // control and the program-wide shortcuts.
    if (vk == 0)
        return 0;
    TShortCut sc = static_cast<TShortCut>(vk);
    if (e->modifiers() & Qt::ShiftModifier)
        sc |= scShift;
    if (e->modifiers() & Qt::ControlModifier)
        sc |= scCtrl;
    if (e->modifiers() & Qt::AltModifier)
        sc |= scAlt;
    return sc;
}

bool EndsWith(const std::string& s, const std::string& suffix)
{
    // False when the suffix is longer than the text; letters are compared as they are.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

// Only reads the counter; the constructor is what moves it on.
int NextFormVerwInstanceNumber() { return g_nextInstance; }

// ---- Life cycle ----

TFormVerw::TFormVerw(QWidget* parent, IFormMain* main, int instanceNumber) : QWidget(parent), main_(main)
{
    // A negative number takes the next free one; the counter then moves past whatever number was
    // taken, so a window given 3 makes the next automatic one 4.
    InstanceNumber = instanceNumber >= 0 ? instanceNumber : g_nextInstance;
    g_nextInstance = std::max(g_nextInstance, InstanceNumber + 1);
    // The handle the window posts its own messages to (F6, Tab, closing the cell editor); they
    // come back in Dispatch.
    handle_ = win::RegisterWindow(this);
    setObjectName("FormVerw");
    // A close does not free the window by default: closeEvent decides, freeing only later windows.
    setAttribute(Qt::WA_DeleteOnClose, false);
    FormCreate();
}

TFormVerw::~TFormVerw()
{
    // The callbacks of tree, grid and list are cut before the controllers and views go, so that no
    // event raised while they are torn down reaches this half-destroyed window.
    DOVRA_TRACE("TFormVerw::FormDestroy", 1024);
    if (TimerTreeScroll)
        TimerTreeScroll->stop();
    if (Tree) {
        Tree->OnChange = nullptr;
        Tree->OnExpanding = nullptr;
        Tree->OnExpanded = nullptr;
    }
    if (DrawGrid)
        DrawGrid->ClearHooks(false);
    if (ListView) {
        ListView->OnDblClick = nullptr;
        ListView->OnDragOver = nullptr;
        ListView->OnDragDrop = nullptr;
    }
    delete CtrlTree;
    CtrlTree = nullptr;
    delete CtrlListView;
    CtrlListView = nullptr;
    delete CtrlGrid;
    CtrlGrid = nullptr;
    // A docked host has PanelMeld as parent and goes with the window's widgets; only a floating
    // one is deleted here.
    if (DockMeld && DockMeld->parent() == nullptr)
        delete DockMeld;  // a floating host has no parent
    DockMeld = nullptr;
    RichEditMeld = nullptr;
    // Sent, not posted, so the main window drops its pointer to this window before the window is
    // gone.
    SendToMain(WM_USER_FORMVERWDESTROYED, 0, reinterpret_cast<LPARAM>(static_cast<IFormVerwMain*>(this)));
    win::UnregisterWindow(handle_);
}

void TFormVerw::FormCreate()
{
    DOVRA_TRACE("TFormVerw::FormCreate", 1024);
    // Updating false lets TreeChange refresh the right side; QuickHelpId 0 means no help section
    // shown yet.
    Updating = false;
    ShowQuickHelpIndex = false;
    ScrollArmed = false;
    ScrollDirection = 0;
    QuickHelpId = 0;

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Tree on the left, info panel on the right; on resizing only the right side grows, and
    // neither side can be pushed shut.
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName("Splitter1");
    Splitter1->setChildrenCollapsible(false);
    layout->addWidget(Splitter1);
    Tree = new TTreeView(Splitter1);
    PanelInfoSeite = new QWidget(Splitter1);
    PanelInfoSeite->setObjectName("PanelInfoSeite");
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    auto* info = new QVBoxLayout(PanelInfoSeite);
    info->setContentsMargins(0, 0, 0, 0);
    info->setSpacing(0);
    // Upper part list or grid, lower part the quick-help panel, which is made hidden and shown by
    // CreateMeldeFenster.
    auto* quickSplit = new QSplitter(Qt::Vertical, PanelInfoSeite);
    quickSplit->setObjectName("SplitterQuickHelp");
    quickSplit->setChildrenCollapsible(false);
    info->addWidget(quickSplit);
    auto* upper = new QWidget(quickSplit);
    auto* upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    upperLayout->setSpacing(0);
    ListView = new TListView(upper);
    upperLayout->addWidget(ListView);
    TimerTreeScroll = new QTimer(this);
    // The drag-scroll tick: every 50 ms TimerTreeScrollTimer checks whether the cursor is at the
    // tree's upper or lower edge.
    TimerTreeScroll->setInterval(50);
    connect(TimerTreeScroll, &QTimer::timeout, this, [this] { TimerTreeScrollTimer(); });

    PopupMenu1 = new QMenu(this);
    // The context menu takes the data module's actions; the global-parameter entry and its
    // separator are shown only when DM enables global parameters.
    if (DM) {
        for (const char* name : {"AExpand", "ACollapse"})
            if (QAction* a = DM->Action(name))
                PopupMenu1->addAction(a);
        PopupMenu1->addSeparator();
        if (QAction* a = DM->Action("ALinkObjToGrpAddr"))
            PopupMenu1->addAction(a);
        QAction* sep = PopupMenu1->addSeparator();
        sep->setObjectName("MGlobalParamSeparator");
        if (QAction* a = DM->Action("AGlobalParameter")) {
            PopupMenu1->addAction(a);
            a->setVisible(DM->EnableGlobalParameter);
        }
        sep->setVisible(DM->EnableGlobalParameter);
    }

    // Init makes the controllers and the grid; the grid joins the upper layout hidden, so the list
    // view is what shows first.
    Init();
    upperLayout->addWidget(DrawGrid);
    DrawGrid->hide();
    PanelMeld = new QWidget(quickSplit);
    PanelMeld->setObjectName("PanelMeld");
    PanelMeld->setMinimumHeight(20);
    auto* meldLayout = new QVBoxLayout(PanelMeld);
    meldLayout->setContentsMargins(0, 0, 0, 0);
    PanelMeld->hide();
    quickSplit->setStretchFactor(0, 1);
    quickSplit->setStretchFactor(1, 0);
    // Moving either splitter closes any open cell editor of the grid before the layout changes.
    connect(quickSplit, &QSplitter::splitterMoved, this, [this] {
        if (DrawGrid && DrawGrid->isEnabled())
            DrawGrid->DeleteZellenKomponente();
    });
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] {
        // The tree's width is kept for SetRegData; focus in the grid moves to the tree.
        treeWidth_ = Tree->width();
        if (DrawGrid && DrawGrid->hasFocus())
            Tree->setFocus();
        if (DrawGrid && DrawGrid->isVisible())
            DrawGrid->DeleteZellenKomponente();
    });

    // Tree and list handlers.
    Tree->OnChange = [this](TTreeNode* node) { TreeChange(node); };
    // Opening the group-address folder asks the main window to load the group addresses; the
    // folder opens only when that answer is non-zero. Any other node opens freely.
    Tree->OnExpanding = [this](TTreeNode* node) {
        if (node && node->Data() && node->Data()->GetDatentyp() == dtGrpAdrOrdner) {
            const bool loaded = SendMessage(MainWindow(), WM_USER_GRPADRLOADED, 0, 0) != 0;
            // The load may have made or replaced group objects: what the
            // expansions of a batch knew of them is made anew.
            if (sharedNodes_)
                *sharedNodes_ = GrpAdrNodes();
            return loaded;
        }
        return true;
    };
    Tree->OnExpanded = [this](TTreeNode* node) { TreeExpanded(node); };
    Tree->OnStartDrag = [this] { TreeStartDrag(); };
    Tree->OnEndDrag = [this] { TreeEndDrag(); };
    // Each drag-over step keeps the scroll timer running, restarting it after it stopped outside
    // the edges.
    Tree->OnDragOver = [this](QWidget* source, const QPoint& pos) {
        const bool accept = CtrlTree->DragOver(Tree, source, pos);
        TreeDragOverTick();
        return accept;
    };
    Tree->OnDragDrop = [this](QWidget* source, const QPoint& pos) { CtrlTree->DragDrop(Tree, source, pos); };
    // A right click selects the node under the cursor, sets the actions for it and opens the menu
    // there; off a node nothing happens.
    Tree->OnRightClick = [this](const QPoint& pos) {
        TTreeNode* node = Tree->GetNodeAt(pos);
        if (!node)
            return;
        Tree->SetSelected(node);
        CheckActionList(node);
        PopupMenu1->popup(Tree->viewport()->mapToGlobal(pos));
    };
    ListView->OnDragOver = [this](QWidget* source, const QPoint& pos) {
        return CtrlListView->DragOver(ListView, source, pos);
    };
    ListView->OnDragDrop = [this](QWidget* source, const QPoint& pos) {
        CtrlListView->DragDrop(ListView, source, pos);
    };
    ListView->OnDblClick = [this] { ListViewDblClick(); };

    // The window sees the keys of its controls first.
    for (QWidget* w : std::initializer_list<QWidget*>{Tree, ListView, DrawGrid})
        w->installEventFilter(this);

    InitTexte();
    GetRegData();
    // The grid's colours and lines come from the data module's settings.
    if (DM)
        LoadColor(DM->ColorGridCommon, DM->ColorGridCell, DM->ColorGridTitle, DM->ColorGridCellReadOnly,
                  DM->Gitternetzlinien);
    // Posted, so the main window handles it only after construction has returned.
    PostToMain(WM_USER_FORMVERWCREATED, 0, reinterpret_cast<LPARAM>(static_cast<IFormVerwMain*>(this)));
}

void TFormVerw::Init()
{
    // The controllers wrap the tree, list and grid views; the grid's cell entry shows the matching
    // quick help.
    CtrlTree = new TCtrlTree(Tree);
    CtrlListView = new TCtrlListView(ListView);
    DrawGrid = new TDrawGridSE(PanelInfoSeite);
    DrawGrid->setObjectName("DrawGrid");
    DrawGrid->OnEnterCell = [this](QObject*, TCell* cell, int, int) {
        if (cell)
            GridEnterCell(*cell);
    };
    CtrlGrid = new TCtrlGrid(DrawGrid);
}

void TFormVerw::InitTexte()
{
    // E.g. the catalogue text, ":" and the instance number, so a second window ends in ":1" after
    // the first's ":0".
    SetCaption(LoadCatalogueText(9246) + ":" + std::to_string(InstanceNumber));
}

void TFormVerw::SetCaption(const std::string& caption)
{
    caption_ = caption;
    setWindowTitle(QString::fromStdString(caption));
}

void TFormVerw::GetRegData()
{
    // First start: a window and a tree wide enough for the tree's texts
    // (key functions, objects with their numbers, group addresses).
    int top = 10, left = 10, height = kFirstVerwHeight, width = kFirstVerwWidth, treeWidth = kFirstTreeWidth,
        state = 0;
    bool showQuickHelp = false, showIndex = false;
    if (DM && !DM->IniFile.empty()) {
        TMyRegistry reg;
        reg.ReadIniInteger(DM->IniFile, "Window", "VerwTop", top, 10);
        reg.ReadIniInteger(DM->IniFile, "Window", "VerwLeft", left, 10);
        reg.ReadIniInteger(DM->IniFile, "Window", "VerwHeight", height, kFirstVerwHeight);
        reg.ReadIniInteger(DM->IniFile, "Window", "VerwWidth", width, kFirstVerwWidth);
        reg.ReadIniInteger(DM->IniFile, "Window", "TreeWidth", treeWidth, kFirstTreeWidth);
        reg.ReadIniInteger(DM->IniFile, "Window", "VerwState", state, 0);
        // The stored values pass through the same checks as the main window's, with the
        // first-start sizes as fallback.
        top = StoredWindowPosition(top, 10);
        left = StoredWindowPosition(left, 10);
        height = StoredWindowExtent(height, kFirstVerwHeight);
        width = StoredWindowExtent(width, kFirstVerwWidth);
        // A tree pushed shut by the splitter is stored as width 0.
        treeWidth = treeWidth == 0 ? 0 : StoredWindowExtent(treeWidth, kFirstTreeWidth);
        reg.ReadIniBool(DM->IniFile, "Options", "ShowQuickHelp", showQuickHelp, false);
        reg.ReadIniBool(DM->IniFile, "Options", "ShowQuickHelpIndex", showIndex, false);
    }
    // Each window is moved by 10 pixels per instance number: window 2 opens 20 pixels right of and
    // below the stored place.
    regTop_ = top + 10 * InstanceNumber;
    regLeft_ = left + 10 * InstanceNumber;
    regHeight_ = height;
    regWidth_ = width;
    regState_ = state;
    treeWidth_ = treeWidth;
    resize(width, height);
    move(regLeft_, regTop_);
    // The tree gets its stored width, the right side the rest but at least 50 pixels: width 800
    // and tree 250 give {250, 550}.
    Splitter1->setSizes({treeWidth, std::max(50, width - treeWidth)});
    ShowQuickHelpIndex = showIndex;
    QuickHelpFile = DM ? DM->QuickHelpFile : std::string();
    // The quick-help pane comes back when it was shown at the last save.
    if (showQuickHelp)
        CreateMeldeFenster();
}

void TFormVerw::SetRegData()
{
    // Without an ini file nothing is stored.
    if (!DM || DM->IniFile.empty())
        return;
    TMyRegistry reg;
    const int state = WindowStateValue();
    // The position is stored only in the normal state, so that a minimised or maximised frame does
    // not overwrite the size the window returns to; the state is always stored.
    if (state == 0) {
        int top = 0, left = 0, height = 0, width = 0;
        GetPosition(top, left, height, width);
        reg.WriteIniInteger(DM->IniFile, "Window", "VerwTop", top);
        reg.WriteIniInteger(DM->IniFile, "Window", "VerwLeft", left);
        reg.WriteIniInteger(DM->IniFile, "Window", "VerwHeight", height);
        reg.WriteIniInteger(DM->IniFile, "Window", "VerwWidth", width);
    }
    reg.WriteIniInteger(DM->IniFile, "Window", "VerwState", state);
    reg.WriteIniInteger(DM->IniFile, "Window", "TreeWidth", treeWidth_);
    // The pane counts as shown while its text box exists, docked or floating.
    reg.WriteIniBool(DM->IniFile, "Options", "ShowQuickHelp", RichEditMeld != nullptr);
    reg.WriteIniBool(DM->IniFile, "Options", "ShowQuickHelpIndex", ShowQuickHelpIndex);
}

QWidget* TFormVerw::Frame() const
{
    // In the MDI area the sub-window frame carries position and state.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        return sub;
    return const_cast<TFormVerw*>(this);
}

int TFormVerw::WindowStateValue() const
{
    // Minimised wins over maximised; 0 is the normal state.
    const Qt::WindowStates s = Frame()->windowState();
    if (s & Qt::WindowMinimized)
        return 1;
    if (s & Qt::WindowMaximized)
        return 2;
    return 0;
}

void TFormVerw::GetPosition(int& top, int& left, int& height, int& width) const
{
    const QWidget* f = Frame();
    top = f->y();
    left = f->x();
    height = f->height();
    width = f->width();
}

void TFormVerw::ApplyRegGeometry()
{
    // Applied after the window has gone into the MDI area (NewFormVerw): GetRegData placed the
    // widget itself, before it had a frame.
    QWidget* f = Frame();
    f->resize(regWidth_, regHeight_);
    f->move(regLeft_, regTop_);
    if (regState_ == 1)
        f->showMinimized();
    else if (regState_ == 2)
        f->showMaximized();
}

HWND TFormVerw::MainWindow() const
{
    // The data module's handle wins; with neither, the result is null and PostToMain and
    // SendToMain send nothing.
    if (DM && DM->MainWindowHandle)
        return DM->MainWindowHandle;
    return main_ ? main_->Handle() : nullptr;
}

void TFormVerw::PostToMain(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (HWND h = MainWindow())
        PostMessage(h, msg, wParam, lParam);
}

void TFormVerw::SendToMain(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (HWND h = MainWindow())
        SendMessage(h, msg, wParam, lParam);
}

void TFormVerw::FormActivate()
{
    PostToMain(WM_USER_FORMVERWACTIVATED, 0, reinterpret_cast<LPARAM>(static_cast<IFormVerwMain*>(this)));
}

void TFormVerw::MdiActivated(bool active)
{
    // Acts on a change only: a second activation reports nothing again.
    if (active && !active_)
        FormActivate();
    else if (!active && active_)
        FormDeactivate();
    active_ = active;
}

void TFormVerw::FormDeactivate()
{
    // A window left closes its cell editor.
    if (DrawGrid)
        DrawGrid->DeleteZellenKomponente();
}

void TFormVerw::closeEvent(QCloseEvent* event)
{
    DOVRA_TRACE("TFormVerw::FormClose", 1024);
    if (InstanceNumber > 0) {
        // A later window is freed (its sub-window deletes itself and it).
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
            sub->setAttribute(Qt::WA_DeleteOnClose, true);
        else
            setAttribute(Qt::WA_DeleteOnClose, true);
        event->accept();
        return;
    }
    // The first window lives as long as the program: it is only minimised.
    event->ignore();
    // The close is refused and the frame minimised, so the first window stays with its tree.
    Frame()->showMinimized();
}

void TFormVerw::changeEvent(QEvent* event)
{
    // In the MDI area the area reports which child is active (NewFormVerw);
    // a window of its own follows its activation.
    if (event->type() == QEvent::ActivationChange && Frame() == this) {
        const bool active = isActiveWindow();
        if (active && !active_)
            FormActivate();
        else if (!active && active_)
            FormDeactivate();
        active_ = active;
    }
    QWidget::changeEvent(event);
}

void TFormVerw::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // While resizeBound_ is set, each resize gives the focus back to the tree.
    if (resizeBound_ && Tree)
        Tree->setFocus();
}

// ---- Messages ----

LRESULT TFormVerw::Dispatch(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Posted by FocusCycle before its F6, so the editor is closed when the F6 comes back.
    if (msg == WM_USER_CLOSECELLEDITOR) {
        if (DrawGrid)
            DrawGrid->DeleteZellenKomponente();
        return 0;
    }
    if (msg == WM_KEYDOWN_MSG) {
        // Keys the window posted itself (F6 after the cell editor closed).
        if (wParam == VK_F6_KEY)
            FocusCycle();
        else if (wParam == VK_TAB_KEY && DrawGrid && DrawGrid->isVisible()) {
            // The grid's own Tab: the window's key filter lets it pass. With
            // Shift held (lParam 1) the grid goes back a cell.
            const bool back = lParam == 1;
            QKeyEvent tab(QEvent::KeyPress, back ? Qt::Key_Backtab : Qt::Key_Tab,
                          back ? Qt::ShiftModifier : Qt::NoModifier);
            // While set, FormKeyDown lets this Tab through to the grid instead of posting it
            // again, which would repeat without end.
            ForwardingTab = true;
            QApplication::sendEvent(DrawGrid, &tab);
            ForwardingTab = false;
        }
        return 0;
    }
    return 0;
}

// ---- Content ----

void TFormVerw::SetDeviceInstanz(TDeviceInstanz* device)
{
    // A device let go takes its expanded nodes along: the handles name
    // nodes of its tree only.
    if (!device || (DeviceInstanz && device != DeviceInstanz))
        ForgetExpandedTreeNodes();
    // The controller follows, so new nodes are made from this device.
    DeviceInstanz = device;
    if (CtrlTree)
        CtrlTree->SetDeviceInstanz(device);
}

TDeviceInstanz* TFormVerw::CurrentDevice() const
{
    // The main window's device wins; the window's own one only when the main window has none.
    return main_ && main_->GetDeviceInstanz() ? main_->GetDeviceInstanz() : DeviceInstanz;
}

void TFormVerw::ForgetExpandedTreeNodes()
{
    // NodeToSelect 1 is the value RestoreExpandedNodes reads as "no list read"; listDevice_ null
    // ties the list to no device.
    ListExpandedTreeNodes.clear();
    NodeToSelect = 1;
    listDevice_ = nullptr;
}

void TFormVerw::InitData(HWND mainWindow)
{
    DOVRA_TRACE("TFormVerw::InitData", 1024);
    // Kept for the messages posted later, e.g. the preview and new group-address nodes.
    MainHandle = mainWindow;
    {
        Updating = true;
        // Resets Updating at the end of the block even when the rebuild throws; while it is set,
        // TreeChange does not rebuild the right side for each node made.
        struct Reset {
            bool& f;
            ~Reset() { f = false; }
        } reset{Updating};
        // The device being loaded is the main window's current one; the
        // window learns it right after (SetDeviceInstanz).
        TDeviceInstanz* device = CurrentDevice();
        // A list read for another device (one loaded without windows, say)
        // is no list of this tree.
        if (listDevice_ && listDevice_ != device)
            ForgetExpandedTreeNodes();
        if (device && CtrlTree) {
            // A rebuild replaces the tree: the nodes of the last load hold
            // objects that may be gone. The group-address folder follows
            // with InitGrpAdr.
            Tree->clear();
            CtrlTree->InitTree(&device->PointerList);
            RestoreExpandedNodes();
        }
    }
    // With Updating false again, the right side shows the selected node once.
    AktualisiereAnsichtNode(nullptr, -1, -1);
}

void TFormVerw::RestoreExpandedNodes()
{
    // The list of the last save: the selected node's handle first, then the
    // expanded nodes. The handle 1 (no list read) leaves the root selected.
    if (ListExpandedTreeNodes.empty() || !CtrlTree)
        return;
    // The first handle is the selected node; it was expanded or not (the
    // list does not tell): like the root after a plain load, it is.
    std::set<int> expanded(ListExpandedTreeNodes.begin(), ListExpandedTreeNodes.end());
    // Every expansion below shares one index of the sub groups without a node.
    TSharedGrpAdrNodes shared(*this);
    TTreeNode* select = nullptr;
    for (TTreeNode* node : Tree->AllNodes()) {
        TDataBasis* o = node->Data();
        // The group-address folder is left shut: opening it would load the group addresses
        // (OnExpanding).
        if (!o || o->GetDatentyp() == dtGrpAdrOrdner)
            continue;
        if (expanded.count(o->GetHandle())) {
            node->MakeVisible();
            node->setExpanded(true);
        }
        // Of several nodes with the handle, the first in tree order is selected.
        if (!select && o->GetHandle() == NodeToSelect)
            select = node;
    }
    if (select) {
        select->MakeVisible();
        Tree->SetSelected(select);
    }
}

void TFormVerw::InitGrpAdr(HWND mainWindow, TDataBasis* grpAdrOrdner)
{
    DOVRA_TRACE("TFormVerw::InitGrpAdr", 1024);
    GrpAdrOrdner = grpAdrOrdner;
    // Nothing without a folder, and nothing when the folder already has a node, so a second call
    // makes no second folder.
    if (!GrpAdrOrdner || !CtrlTree || CtrlTree->GetNodeFromData(GrpAdrOrdner))
        return;
    // The free view (gavFrei) shows ranges instead of main groups, so the main groups are handed
    // over only in the other views.
    const bool ranges = DM && DM->GroupAddressView == grpadr::gavFrei;
    std::map<int, TDataBasis*> mainGroups;
    if (DeviceInstanz && !ranges)
        for (const auto& [id, group] : DeviceInstanz->GrpAdrMainMap)
            mainGroups[id] = group;
    // The previous value is put back rather than false, so a caller that was already updating
    // stays so.
    const bool wasUpdating = Updating;
    Updating = true;
    CtrlTree->MakeGrpAdrFolder(mainWindow ? mainWindow : MainWindow(), mainGroups, ranges, GrpAdrOrdner);
    Updating = wasUpdating;
}

void TFormVerw::IndexGrpAdrNodes(GrpAdrNodes& nodes)
{
    // One pass over the sub groups instead of one per range: a free view may
    // hold tens of thousands of ranges. Whether one has a node is a look-up.
    nodes.subs.reserve(DeviceInstanz->GrpAdrSubMap.size());
    for (const auto& [id, object] : DeviceInstanz->GrpAdrSubMap)
        if (object && object->GetDatentyp() == dtMarvoGrpAdrSub && !Tree->HasNode(object))
            nodes.subs.push_back({object->GetKomplettGrpAdr(0), object, false});
    // The stable sort keeps the map's id order among equal addresses. Example: one object under
    // ids 4 and 9, both at one address, is marked placed in its second entry, so only the first
    // makes a node.
    std::stable_sort(nodes.subs.begin(), nodes.subs.end(),
                     [](const auto& a, const auto& b) { return a.address < b.address; });
    // An object listed twice gets one node, from its first entry.
    for (auto s = nodes.subs.begin(); s != nodes.subs.end(); ++s)
        for (auto t = s + 1; t != nodes.subs.end() && t->address == s->address; ++t)
            if (t->object == s->object)
                t->placed = true;
    // Marks the index as made, so FillGrpAdrNode builds it once per index.
    nodes.built = true;
}

TGroupAddressRange* TFormVerw::InnermostRange(GrpAdrNodes& nodes, TGroupAddressRange* parent, unsigned short address)
{
    // As the range manager finds it (a range inside wins over the one that
    // holds it; of two that hold it, the later one), with the ranges below
    // each range listed once.
    auto found = nodes.innerRanges.find(parent);
    if (found == nodes.innerRanges.end()) {
        // The answer is cached per parent in innerRanges, but only for ranges with inner ranges;
        // the rest are asked each time.
        const std::vector<TDataBasis*>* below = parent ? GroupRangesBelow(*DeviceInstanz, parent) : nullptr;
        // Most ranges hold none: they are asked again rather than kept.
        if (!below || below->empty())
            return nullptr;
        GrpAdrNodes::Inner inner;
        for (TDataBasis* b : *below)
            if (b->GetParentHandle() == parent->GetHandle())
                if (auto* r = dynamic_cast<TGroupAddressRange*>(b))
                    inner.ranges.push_back(r);
        if (inner.ranges.empty())
            return nullptr;
        if (inner.ranges.size() > 1) {
            inner.byStart = inner.ranges;
            std::sort(inner.byStart.begin(), inner.byStart.end(), [](const auto* a, const auto* b) {
                return a->GetRangeStart() < b->GetRangeStart();
            });
            inner.apart = true;
            // Apart holds when each start lies beyond the previous range's end, e.g. 0x100–0x1FF
            // and 0x200–0x2FF; overlapping or touching siblings force the plain search below.
            for (std::size_t i = 1; i < inner.byStart.size() && inner.apart; ++i)
                inner.apart = inner.byStart[i]->GetRangeStart() > inner.byStart[i - 1]->GetRangeEnd();
            for (const TGroupAddressRange* r : inner.byStart)
                inner.starts.push_back(r->GetRangeStart());
        }
        found = nodes.innerRanges.emplace(parent, std::move(inner)).first;
    }
    const GrpAdrNodes::Inner& inner = found->second;
    if (inner.apart) {
        // At most one holds the address: the last that begins at or before it.
        const auto after = std::upper_bound(inner.starts.begin(), inner.starts.end(), address);
        if (after == inner.starts.begin())
            return nullptr;
        TGroupAddressRange* r = inner.byStart[static_cast<std::size_t>(after - inner.starts.begin() - 1)];
        if (!r->Contains(address))
            return nullptr;
        // The found range is searched again for an inner range; the deepest one that holds the
        // address wins.
        TGroupAddressRange* deeper = InnermostRange(nodes, r, address);
        return deeper ? deeper : r;
    }
    // The plain search: the later range holding the address stays the candidate, but the first
    // range with an inner hit returns it at once.
    TGroupAddressRange* candidate = nullptr;
    for (TGroupAddressRange* r : inner.ranges) {
        if (!r->Contains(address))
            continue;
        candidate = r;
        if (TGroupAddressRange* deeper = InnermostRange(nodes, r, address))
            return deeper;
    }
    return candidate;
}

bool TFormVerw::FillGrpAdrNode(TTreeNode* c, GrpAdrNodes& nodes, const std::function<void()>& beforeNewNodes)
{
    // True means the caller may go on with the next child; false stops its loop.
    TDataBasis* o = c ? c->Data() : nullptr;
    if (!o)
        return true;
    const short typ = o->GetDatentyp();
    if (typ == dtGroupAddressRange) {
        // A range without a device stops the caller; a node of another class is skipped.
        if (!DeviceInstanz)
            return false;
        auto* range = dynamic_cast<TGroupAddressRange*>(o);
        if (!range)
            return true;
        // The index is built only once a range asks for it, and then serves every later range of
        // the same GrpAdrNodes.
        if (!nodes.built)
            IndexGrpAdrNodes(nodes);
        const bool withManager = DeviceInstanz->GetGroupAddressRangeMngr() != nullptr;
        // Where each sub group goes is found while the tree is whole: the
        // caller may take the range's branch out of it for the new nodes.
        std::vector<std::pair<TTreeNode*, GrpAdrNodes::Sub*>> places;
        // Subs are sorted by address, so the sub groups in the range are the run from the first
        // address at or after its start up to its end.
        const auto first = std::lower_bound(nodes.subs.begin(), nodes.subs.end(), range->GetRangeStart(),
                                            [](const auto& s, unsigned short a) { return s.address < a; });
        for (auto s = first; s != nodes.subs.end() && s->address <= range->GetRangeEnd(); ++s) {
            // A node made since the list was made, by another way than this
            // one, counts as well.
            if (s->placed || Tree->HasNode(s->object))
                continue;
            // The sub group goes to the innermost range that holds it.
            TTreeNode* parent = c;
            // Without a range manager no inner range is looked for: every sub group goes straight
            // below this range.
            if (TGroupAddressRange* inner = withManager ? InnermostRange(nodes, range, s->address) : nullptr) {
                // The node of an inner range is found once and cached; of several nodes the last
                // is taken, and a range without a node gets null.
                auto it = nodes.rangeNodes.find(inner);
                if (it == nodes.rangeNodes.end()) {
                    const std::vector<TTreeNode*> rangeNodes = Tree->NodesOf(inner);
                    it = nodes.rangeNodes.emplace(inner, rangeNodes.empty() ? nullptr : rangeNodes.back()).first;
                }
                parent = it->second;
            }
            // A sub group whose range has no node gets no node now; it stays unplaced for a later
            // expansion.
            if (parent)
                places.emplace_back(parent, &*s);
        }
        if (places.empty())
            return true;
        // The caller's hook runs only when nodes are really added, so a branch is set aside only
        // then.
        if (beforeNewNodes)
            beforeNewNodes();
        // A made node marks its sub group placed and records its parent, so that only grown levels
        // are sorted later.
        for (const auto& [parent, s] : places)
            if (CtrlTree->MakeNode(parent, s->object)) {
                s->placed = true;
                nodes.grown.push_back(parent);
            }
        return true;
    }
    // Types outside the main-to-sub group range are left alone.
    if (typ < dtMarvoGrpAdrMain || typ > dtMarvoGrpAdrSub)
        return true;
    const std::map<int, TMarvoGrpAdrBasis*>* map = DeviceInstanz ? &DeviceInstanz->GrpAdrSubMap : nullptr;
    if (!map) {
        ui::MessageBox("Group address map not found.\nAbort function", "TFormVerw::TreeExpanding", ui::MB_OK);
        return false;
    }
    // Without a data module three levels are assumed.
    const bool threeLevels = !DM || DM->GetGroupAddressLevels() == 3;
    std::map<int, TDataBasis*> candidates;
    // The map holds middle and sub groups by ETS id; an entry of the other
    // kind under the same id is not this group.
    auto take = [&](long etsId, short kind) -> TDataBasis* {
        // A missing id, a null entry or one of the other kind gives null, and that group gets no
        // node.
        auto it = map->find(static_cast<int>(etsId));
        return it == map->end() || !it->second || it->second->GetDatentyp() != kind ? nullptr : it->second;
    };
    if (typ == dtMarvoGrpAdrMain) {
        TEtsMainGroup* group = static_cast<TMarvoGrpAdrMain*>(o)->GetGroup();
        // Middle groups are walked with the main group's own first/next cursor.
        for (TEtsMiddleGroup* m = group ? group->GetMiddleGroupFirst() : nullptr; m; m = group->GetMiddleGroupNext()) {
            if (threeLevels) {
                if (TDataBasis* mo = take(m->GetEtsId(), dtMarvoGrpAdrMiddle))
                    candidates[m->GetEtsId()] = mo;
            } else {
                // Two levels show no middle groups: one made in this session
                // has no object, and its sub groups are shown all the same.
                for (TEtsSubGroup* sub = m->GetSubGroupFirst(); sub; sub = m->GetSubGroupNext())
                    if (TDataBasis* so = take(sub->GetEtsId(), dtMarvoGrpAdrSub))
                        candidates[sub->GetEtsId()] = so;
            }
        }
    } else if (typ == dtMarvoGrpAdrMiddle) {
        TEtsMiddleGroup* group = static_cast<TMarvoGrpAdrMiddle*>(o)->GetGroup();
        for (TEtsSubGroup* sub = group ? group->GetSubGroupFirst() : nullptr; sub; sub = group->GetSubGroupNext())
            if (TDataBasis* so = take(sub->GetEtsId(), dtMarvoGrpAdrSub))
                candidates[sub->GetEtsId()] = so;
    }
    // The map orders the candidates by ETS id and holds each id once.
    CtrlTree->MakeGrpAdrNode(candidates, c);
    return true;
}

namespace {

// Whether nothing below the node is shown, open, current or selected: then
// its children may leave the tree for a while unnoticed.
bool BranchUnseen(TTreeView* tree, TTreeNode* node)
{
    // An open node is seen: its children show.
    if (node->isExpanded())
        return false;
    auto within = [node](QTreeWidgetItem* item) {
        for (; item; item = item->parent())
            if (item == node)
                return true;
        return false;
    };
    // The current item or any selected item within the branch makes it seen, as does any open node
    // below it.
    if (within(tree->currentItem()))
        return false;
    for (QTreeWidgetItem* item : tree->selectedItems())
        if (within(item))
            return false;
    std::vector<QTreeWidgetItem*> stack;
    for (int i = 0; i < node->childCount(); ++i)
        stack.push_back(node->child(i));
    while (!stack.empty()) {
        QTreeWidgetItem* item = stack.back();
        stack.pop_back();
        if (item->isExpanded())
            return false;
        for (int i = 0; i < item->childCount(); ++i)
            stack.push_back(item->child(i));
    }
    return true;
}

// The children of a node taken out of the tree, put back in front of what
// the node took meanwhile when this ends; with `merge`, where both are in
// order, merged with them in the order a sort of the level would give
// (a level of hundreds of ranges is then not sorted for a few new nodes).
class TBranchAside {
public:
    // Take must be called at most once; the destructor puts the children back when the aside goes
    // out of scope.
    TBranchAside() = default;
    TBranchAside(const TBranchAside&) = delete;
    TBranchAside& operator=(const TBranchAside&) = delete;
    ~TBranchAside()
    {
        // Nothing to do when Take was never called or the node had no children.
        if (!node_ || children_.isEmpty())
            return;
        // Merging needs new children now and both lists in order; example: set aside {A, C}, new
        // {B} gives {A, B, C}.
        if (merge_ && node_->childCount() > 0 && ChildrenInOrder(node_)) {
            QList<QTreeWidgetItem*> taken = node_->takeChildren();
            auto less = [](const QTreeWidgetItem* a, const QTreeWidgetItem* b) { return *a < *b; };
            if (std::is_sorted(children_.begin(), children_.end(), less)) {
                // Of two alike, the one set aside first, as the sort keeps them.
                QList<QTreeWidgetItem*> merged;
                merged.reserve(children_.size() + taken.size());
                std::merge(children_.begin(), children_.end(), taken.begin(), taken.end(),
                           std::back_inserter(merged), less);
                node_->insertChildren(0, merged);
                return;
            }
            // Set-aside children out of order: the new ones are put back first so that the
            // set-aside ones land in front of them.
            node_->insertChildren(0, taken);
        }
        // Without merging, the set-aside children go in front of whatever the node took meanwhile.
        node_->insertChildren(0, children_);
    }
    void Take(TTreeNode* node, bool merge)
    {
        node_ = node;
        merge_ = merge;
        // takeChildren removes the whole branch from the tree, so the views are told of none of
        // the new nodes made below it.
        children_ = node->takeChildren();
    }

private:
    TTreeNode* node_ = nullptr;
    bool merge_ = false;
    QList<QTreeWidgetItem*> children_;
};

}  // namespace

void TFormVerw::TreeExpanded(TTreeNode* node)
{
    if (!node || !CtrlTree)
        return;
    // Each child gets its own children now, so that it shows its expand
    // button: main groups their middle groups (three levels) or their sub
    // groups (two levels), middle groups their sub groups, ranges the sub
    // groups they hold.
    std::vector<TTreeNode*> children;
    // The children are listed first, as filling them adds nodes to the tree being walked.
    for (int i = 0; i < node->childCount(); ++i)
        children.push_back(node->Child(i));
    // Updates are held and the hourglass shown until the function returns.
    TUpdateGuard<TTreeView*> guard(Tree);
    TCursorHourGlass hourglass;
    // Sorting is switched off per filled child, so that each inserted node does not sort its
    // level; the saved type is put back at the end.
    const TSortType saved = Tree->SortType();
    GrpAdrNodes own;
    // Inside a batch the shared index serves every expansion; otherwise one made here serves only
    // this one.
    GrpAdrNodes& nodes = sharedNodes_ ? *sharedNodes_ : own;
    nodes.grown.clear();
    for (TTreeNode* c : children) {
        TDataBasis* o = c->Data();
        if (!o)
            continue;
        const short typ = o->GetDatentyp();
        // Only group-address types up to 5006 and ranges are filled; other children are left as
        // they are.
        if (typ < dtMarvoGrpAdrMain || (typ > 5006 && typ != dtGroupAddressRange))
            continue;
        Tree->SetSortType(stNone);
        const int before = c->childCount();
        bool goOn = true;
        {
            // A range whose branch nobody sees takes its new nodes with its
            // children out of the tree: in the tree each new node is reported
            // to the views, tens of thousands of times in a free view. The
            // nodes' places are found before, with every node in the tree.
            TBranchAside aside;
            std::function<void()> setAside;
            // The branch goes aside only for a range that has children and a device, and that
            // nobody sees; with a sorted tree the new nodes are merged in order.
            if (typ == dtGroupAddressRange && before > 0 && DeviceInstanz && BranchUnseen(Tree, c))
                setAside = [&aside, c, sorted = saved != stNone] { aside.Take(c, sorted); };
            // The aside ends with this block: the children are back before the count below is
            // compared.
            goOn = FillGrpAdrNode(c, nodes, setAside);
        }
        // A child that grew is noted for the sort, beside the parents FillGrpAdrNode noted.
        if (c->childCount() != before)
            nodes.grown.push_back(c);
        // A false answer (no device, no map) stops the remaining children.
        if (!goOn)
            break;
    }
    // Only the levels that took new nodes are sorted, each once: the rest
    // of the tree is sorted already, and a free view of tens of thousands of
    // ranges would be sorted whole at every expansion. A level of one node
    // is in order as it is (each sort tells the views to lay out anew).
    if (Tree->SortType() != saved) {
        // Reached only when a child was filled and the tree was sorted before; each grown parent
        // is sorted once, after duplicates are removed.
        Tree->RestoreSortType(saved);
        std::sort(nodes.grown.begin(), nodes.grown.end());
        nodes.grown.erase(std::unique(nodes.grown.begin(), nodes.grown.end()), nodes.grown.end());
        for (TTreeNode* n : nodes.grown)
            if (n->childCount() > 1 && !ChildrenInOrder(n))
                n->sortChildren(0, Qt::AscendingOrder);
    }
}

void TFormVerw::FillCopiedGrpAdrNodes(TTreeView* source)
{
    // Middle and sub groups are not copied with a tree: the groups and
    // ranges that were open in the source are filled here and opened again,
    // parents before their children.
    if (!source || !CtrlTree)
        return;
    // One list of the sub groups without a node serves every open range
    // and the expansions that follow.
    TSharedGrpAdrNodes shared(*this);
    GrpAdrNodes& nodes = shared.Nodes();
    std::vector<TDataBasis*> open;
    // Expanded main groups, middle groups and ranges of the source are listed in its node order.
    for (TTreeNode* n : source->AllNodes()) {
        TDataBasis* o = n->Data();
        const short typ = o ? o->GetDatentyp() : 0;
        if (n->isExpanded() && (typ == dtMarvoGrpAdrMain || typ == dtMarvoGrpAdrMiddle || typ == dtGroupAddressRange))
            open.push_back(o);
    }
    for (TDataBasis* o : open) {
        TTreeNode* node = CtrlTree->GetNodeFromData(o);
        // A group without a node here, or under a closed parent, is skipped; an empty group or a
        // range is filled, and a failed fill stops all.
        if (!node || !node->IsVisible())
            continue;
        // A range keeps its inner ranges in the copy but not its sub groups.
        if (node->childCount() == 0 || o->GetDatentyp() == dtGroupAddressRange)
            if (!FillGrpAdrNode(node, nodes))
                return;
        // An already open node raises no expansion, so TreeExpanded is called for it directly to
        // give its children their children.
        if (!node->isExpanded())
            node->setExpanded(true);
        else
            TreeExpanded(node);
    }
}

void RebuildGroupAddressFolders(TDeviceInstanz* device, HWND mainWindow, IFormVerwMain* active,
                                const std::vector<IFormVerwMain*>& windows)
{
    // Nothing without a device or an active window.
    if (!device || !active)
        return;
    // The folders of every window are cleared first: their nodes hold group objects that the
    // reload frees.
    TDataBasis* folder = active->GetGrpAdrOrdner();
    // The nodes of every window hold group objects the reload frees.
    active->DeleteNode(nullptr, folder);
    for (IFormVerwMain* w : windows)
        if (w && w != active)
            w->DeleteNode(nullptr, w->GetGrpAdrOrdner());
    // Loading from the server or the ETS group addresses failing gives a warning; the folders are
    // rebuilt all the same.
    if (!device->GetGrpAdrFromServer() || !device->GetEtsGruppenAdressen())
        ui::MessageBox(LoadCatalogueText(31784), LoadCatalogueText(9048), ui::MB_OK | ui::MB_ICONWARNING);
    // The device's new folder is given to the active window first, then to the others; as their
    // folder nodes are gone, InitGrpAdr builds each anew.
    folder = device->GrpAdrOrdner;
    active->InitGrpAdr(mainWindow, folder);
    for (IFormVerwMain* w : windows)
        if (w && w != active)
            w->InitGrpAdr(mainWindow, folder);
}

std::vector<std::string> TFormVerw::SubGroupUserRows(TDataBasis* sub)
{
    RecObjektDataList users;
    tagRecDatenTransport request;
    // The request is sent, not posted: the main window fills the list before SendMessage returns,
    // and a zero answer leaves the rows empty.
    request.Id = sub->GetHandle();
    request.Art = 6;
    request.Sender = sub;
    request.Objekt = &users;
    request.Datentyp = dtMarvoGrpAdrSub;
    std::vector<std::string> rows;
    if (!SendMessage(MainWindow(), WM_USER_DATENTRANSPORT, 0, reinterpret_cast<LPARAM>(&request)))
        return rows;
    // The flag letters in the order communication, read, write, transmit,
    // update; a flag that is not set reads "-".
    const QString letters = QString::fromStdString(LoadCatalogueText(31600));
    // The catalogue format takes eight fields in the order the arg() call below passes them.
    const QString format = QString::fromStdString(LoadCatalogueText(31601));
    for (const RecObjektData& u : users) {
        QString flags;
        const bool set[] = {u.FlagComm, u.FlagRead, u.FlagWrite, u.FlagTrans, u.FlagUpdate};
        // Example: were the letters "CRWTU", communication and write set would give "C-W--"; a
        // letter beyond the catalogue text also reads "-".
        for (int i = 0; i < 5; ++i)
            flags += set[i] && i < letters.size() ? letters.at(i) : QChar('-');
        auto q = [](const std::string& t) { return QString::fromStdString(t); };
        // simplified() trims and folds runs of whitespace, so empty fields leave no wide gaps.
        rows.push_back(format
                           .arg(q(u.PhysAdr), q(u.DeviceName), QString::number(u.ObjectNr), q(u.ObjectName),
                                q(u.FunctionText), q(u.ObjectTypeText), flags, q(u.GroupAddresses))
                           .simplified()
                           .toStdString());
    }
    return rows;
}

// Only traced.
void TFormVerw::DeleteGrpAdr() { DOVRA_TRACE("TFormVerw::DeleteGrpAdr", 1024); }

void TFormVerw::CreateGroupAddressNodes(TDataBasis* mainGroup, TDataBasis* middle, TDataBasis* sub, TDataBasis* range,
                                        bool active)
{
    // Without the folder nothing can be placed; the user is told.
    if (!GrpAdrOrdner) {
        ui::MessageBox("Can't find Groupaddress folder.", "error (TDeviceInstanz::InsertGrpAdr)", ui::MB_OK);
        return;
    }
    TDataBasis* firstParent = nullptr;
    // A null object or one that has a node already is skipped; firstParent is the first parent
    // that took a node.
    auto add = [&](TDataBasis* parent, TDataBasis* object) {
        if (!object || GetNodeFromData(object))
            return;
        if (AddChildNode2Data(parent, object, active) && !firstParent)
            firstParent = parent;
    };
    // View 2 shows only sub groups, below their range; the other views build main, then middle and
    // sub groups by the number of levels.
    if (DM && DM->GroupAddressView == 2) {
        if (range)
            add(range, sub);
    } else {
        add(GrpAdrOrdner, mainGroup);
        if (DM && DM->GetGroupAddressLevels() == 3) {
            add(mainGroup, middle);
            add(middle, sub);
        } else {
            add(mainGroup, sub);
        }
    }
    // Posted once, with the first parent that took a node, when any node was made.
    if (firstParent)
        PostMessage(MainHandle, WM_USER_GRPADRNODESCREATED, 1, reinterpret_cast<LPARAM>(firstParent));
}

ITreeNode* TFormVerw::AddChildNode2Data(TDataBasis* parent, TDataBasis* object, bool makeVisible)
{
    if (!CtrlTree)
        return nullptr;
    TTreeNode* node = CtrlTree->AddChildNode(parent, object);
    // With makeVisible the new node's parents are opened and it is scrolled into view.
    if (node && makeVisible) {
        node->MakeVisible();
        Tree->scrollToItem(node);
    }
    return node;
}

void TFormVerw::DeleteNode(ITreeNode*, TDataBasis* object)
{
    if (!CtrlTree)
        return;
    TTreeNode* node = CtrlTree->GetNodeFromData(object);
    if (!node)
        return;
    // The objects of the subtree may be deleted right after their nodes:
    // the right side must not keep showing or listing them.
    std::set<TDataBasis*> gone;
    // The data of the whole subtree is collected before the nodes go, as afterwards it cannot be
    // read from them.
    std::vector<TTreeNode*> stack{node};
    while (!stack.empty()) {
        TTreeNode* n = stack.back();
        stack.pop_back();
        gone.insert(n->Data());
        for (int i = 0; i < n->childCount(); ++i)
            stack.push_back(n->Child(i));
    }
    // Whether the selection falls into the deleted branch is decided before the deletion as well.
    const bool selectionGone = Tree->Selected() && gone.count(Tree->Selected()->Data());
    CtrlTree->DeleteNode(nullptr, object);
    // The right side is stale when it shows, selects or lists any object of the branch.
    bool stale = selectionGone || gone.count(shownObject_);
    for (int i = 0; !stale && i < ListView->count(); ++i)
        stale = gone.count(TListView::ItemObject(ListView->item(i))) > 0;
    if (stale) {
        shownObject_ = nullptr;
        // Rebuilt from the new selection; while updating without a selection nothing is shown.
        if (Tree->Selected() || !Updating)
            AktualisiereAnsichtNode(nullptr, -1, -1);
        // Without a selection the grid and list are emptied so no deleted object stays visible.
        if (!Tree->Selected()) {
            DrawGrid->Clear();
            ListView->clear();
        }
    }
}

TTreeNode* TFormVerw::GetNodeFromData(TDataBasis* object) const
{
    return CtrlTree ? CtrlTree->GetNodeFromData(object) : nullptr;
}

TDataBasis* TFormVerw::GetSelData() const { return CtrlTree ? CtrlTree->GetSelData() : nullptr; }

bool TFormVerw::SelectNode(TDataBasis* object)
{
    if (!object || !CtrlTree)
        return false;
    TTreeNode* node = GetNodeFromData(object);
    if (!node)
        return false;
    // The node's parents open first, then the selection and the scroll follow.
    node->MakeVisible();
    CtrlTree->SelectNode(object);
    Tree->scrollToItem(node);
    return true;
}

void TFormVerw::UpdateTreeNamesAndIcon()
{
    if (CtrlTree)
        CtrlTree->UpdateNamesAndIcon();
}

void TFormVerw::UpdateIcon(TDataBasis* object)
{
    if (CtrlTree)
        CtrlTree->SetNodeIcon(GetNodeFromData(object), object);
}

void TFormVerw::DeleteTreeViewNodes()
{
    // While the tree empties, TreeChange does not rebuild the right side for each node.
    Updating = true;
    Tree->clear();
    Updating = false;
}

// stBoth or no sorting at all.
void TFormVerw::SetTreeSorted(bool sorted) { Tree->SetSortType(sorted ? stBoth : stNone); }

void TFormVerw::UpdateSystemNode(const std::map<int, TDataBasis*>& objects)
{
    if (!CtrlTree)
        return;
    // The system node is rebuilt without refreshes per node, then the grid opens at column 1, row
    // 0.
    Updating = true;
    CtrlTree->UpdateSystemNode(&objects);
    Updating = false;
    AktualisiereAnsichtNode(nullptr, 1, 0);
}

void TFormVerw::Abgleich(IFormVerwMain* with)
{
    auto* other = dynamic_cast<TFormVerw*>(with);
    if (!other || other == this || !CtrlTree)
        return;
    // The copy opens the groups that were open, each an expansion.
    TSharedGrpAdrNodes shared(*this);
    // The other window's tree state is applied to this tree, within one shared index.
    CtrlTree->Abgleich(other->Tree, false);
    AktualisiereAnsichtNode(nullptr, -1, -1);
}

void TFormVerw::Assign(IFormVerwMain* source)
{
    auto* other = dynamic_cast<TFormVerw*>(source);
    if (!other || other == this)
        return;
    // The folder and main handle are copied; the device only when this window has none.
    GrpAdrOrdner = other->GrpAdrOrdner;
    MainHandle = other->MainHandle;
    if (!DeviceInstanz)
        SetDeviceInstanz(other->DeviceInstanz);
    if (CtrlTree) {
        // The copy opens again what was open, many expansions at once: the
        // rows are laid out once at the end.
        TSharedGrpAdrNodes shared(*this);
        TUpdateGuard<TTreeView*> guard(Tree);
        Tree->LayoutAtEndOfUpdate();
        // The tree is copied first, then the open group nodes are filled, which the copy leaves
        // empty.
        CtrlTree->Abgleich(other->Tree, true);
        FillCopiedGrpAdrNodes(other->Tree);
    }
    // The right side shows the selected node with the grid's first cell.
    AktualisiereAnsichtNode(nullptr, 0, 0);
}

void TFormVerw::TreeCollapseAll()
{
    if (CtrlTree)
        CtrlTree->CollapseAll();
}
void TFormVerw::TreeExpandAll()
{
    TSharedGrpAdrNodes shared(*this);
    if (CtrlTree)
        CtrlTree->ExpandAll();
}
void TFormVerw::TreeCollapse()
{
    if (CtrlTree)
        CtrlTree->Collapse();
}
void TFormVerw::TreeExpand()
{
    TSharedGrpAdrNodes shared(*this);
    if (CtrlTree)
        CtrlTree->Expand();
}

ITreeNodes* TFormVerw::TreeNodes() { return Tree ? Tree->Items() : nullptr; }

// ---- Expanded-node list ----

void TFormVerw::GetListExpandedTreeNodes(rtl::TStrings* list)
{
    // A null list is left alone; otherwise it is emptied first.
    if (!list)
        return;
    list->Clear();
    int selected = 0;
    bool hasSelected = false;
    // The selected node's handle comes first. Example: selected 7 and stored {3, 7, 9} give 7, 3,
    // 9.
    if (TDataBasis* o = GetSelData()) {
        selected = o->GetHandle();
        hasSelected = true;
        list->Add(std::to_string(selected));
    }
    // The stored handles only for the device they were read or collected
    // for: a device without stored data is written before its first load.
    if (listDevice_ && listDevice_ != CurrentDevice())
        return;
    // The selected handle is not written twice.
    for (int h : ListExpandedTreeNodes)
        if (!hasSelected || h != selected)
            list->Add(std::to_string(h));
}

void TFormVerw::SetListExpandedTreeNodes(const std::vector<std::string>& lines)
{
    // A failed or empty read leaves the root selected.
    NodeToSelect = 1;
    if (lines.empty())
        return;
    // All or nothing: the first bad line throws and the stored list stays as it was.
    std::list<int> parsed;
    for (const std::string& line : lines) {
        // Decimal, optionally signed; anything else is a conversion error.
        std::size_t used = 0;
        int value = 0;
        try {
            // stoi skips leading blanks and stops at trailing ones, so " 12" and "12 " are refused
            // below; "+12" and "-3" are taken.
            value = std::stoi(line, &used);
        } catch (const std::out_of_range&) {
            throw std::invalid_argument("'" + line + "' is not a valid integer value");
        } catch (const std::invalid_argument&) {
            throw std::invalid_argument("'" + line + "' is not a valid integer value");
        }
        if (used != line.size() || std::isspace(static_cast<unsigned char>(line.front())))
            throw std::invalid_argument("'" + line + "' is not a valid integer value");
        parsed.push_back(value);
    }
    ListExpandedTreeNodes = std::move(parsed);
    // The first handle is the node to select.
    NodeToSelect = ListExpandedTreeNodes.front();
    listDevice_ = CurrentDevice();
}

void TFormVerw::SetListExpandedTreeNodes(std::vector<int> handles)
{
    // The selection is left as it is; only the list and its device change.
    ListExpandedTreeNodes.assign(handles.begin(), handles.end());
    listDevice_ = CurrentDevice();
}

// ---- Right side ----

void TFormVerw::AktualisiereAnsicht(TDataBasis* object, int column, int row)
{
    // An object without a node is shown by itself, without a list of children.
    AktualisiereAnsichtNode(object ? GetNodeFromData(object) : nullptr, column, row, object);
}

void TFormVerw::AktualisiereAnsichtNode(TTreeNode* node, int column, int row, TDataBasis* object)
{
    // Whether the tree had the focus is noted, so the focus can go back to it at the end.
    const bool treeHadFocus = Tree->hasFocus();
    // Without node or object the selected node is shown; without a selection nothing changes.
    if (!node && !object)
        node = Tree->Selected();
    if (!node && !object)
        return;
    TDataBasis* shown = node ? node->Data() : object;
    // Column and row of -1 leave the focus where it is; from 0 up the grid takes it.
    if (DrawGrid->isVisible() && DrawGrid->isEnabled() && column >= 0 && row >= 0)
        DrawGrid->setFocus();
    DrawGrid->Clear();
    // The grid's hooks are dropped; the quick-help hook is put back at once, so cell entry still
    // updates the help.
    DrawGrid->ClearHooks(true);
    DrawGrid->OnEnterCell = [this](QObject*, TCell* cell, int, int) {
        if (cell)
            GridEnterCell(*cell);
    };
    // 0 shows the list of children, 1 the parameter grid; other values leave both emptied.
    const int mode = shown ? shown->HasInfoWindow() : 0;
    shownObject_ = shown;
    if (mode == 0) {
        if (RichEditMeld) {
            RichEditMeld->clear();
            QuickHelpId = 0;
        }
        if (Tree->isVisible())
            Tree->setFocus();
        {
            TUpdateGuard<TListView*> guard(ListView);
            ListView->clear();
            ListView->show();
            DrawGrid->Clear();
            DrawGrid->hide();
            ListView->SetDragAutomatic(true);
            // The column fits the widest text plus 50 pixels; an empty list keeps its width.
            int widest = 0;
            const QFontMetrics fm(ListView->font());
            // Rows of a sub group have no object, so they cannot be dragged.
            if (shown && shown->GetDatentyp() == dtMarvoGrpAdrSub) {
                // A sub group lists the communication objects that use it;
                // they are rows, not objects of the tree.
                ListView->SetDragAutomatic(false);
                for (const std::string& row : SubGroupUserRows(shown)) {
                    ListView->AddItem(row, ImgEtsObjektVerbunden, nullptr);
                    widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(row)));
                }
            } else if (node) {
                for (int i = 0; i < node->childCount(); ++i) {
                    TTreeNode* child = node->Child(i);
                    ListView->AddItem(child->Text(), child->ImageIndex(), child->Data());
                    widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(child->Text())));
                }
            }
            if (ListView->count() > 0)
                ListView->SetColumnWidth(widest + 50);
        }
    } else if (mode == 1) {
        TUpdateGuard<TDrawGridSE*> guard(DrawGrid);
        const bool autoSize = DM ? DM->GridAutoSize : true;
        // Auto size passes 1; otherwise the data module's default column width, or 150 without
        // one.
        DrawGrid->LoadSize(autoSize, autoSize ? 1 : (DM ? DM->GridColDefSize : 150));
        DrawGrid->show();
        ListView->hide();
        ListView->SetDragAutomatic(false);
        DrawGrid->Clear();
        DrawGrid->setShowGrid(true);
        DrawGrid->SetRowCount(0);
        DrawGrid->SetColCount(2);
        DrawGrid->SetFixedCols(0);
        if (column >= 0 && row >= 0)
            DrawGrid->setFocus();
        // The object fills the grid and may use the list, opening at the given cell when both are
        // 0 or more.
        shown->BuildInfoWindow(DrawGrid, ListView, false, column, row);
    }
    // Posted with the shown object, null when the node has no data.
    PostToMain(WM_USER_VIEWREFRESHED, 0, reinterpret_cast<LPARAM>(shown));
    if (treeHadFocus && Tree->isVisible())
        Tree->setFocus();
}

void TFormVerw::FillGridFrom(TDataBasis* object)
{
    if (!object || !DrawGrid)
        return;
    object->FillGrid(DrawGrid, ListView);
}

// isHidden rather than isVisible: the grid counts as shown even while the window itself is
// minimised or hidden.
bool TFormVerw::GridVisible() const { return DrawGrid && !DrawGrid->isHidden(); }

bool TFormVerw::GridHasFocus() const
{
    if (!DrawGrid)
        return false;
    QWidget* f = QApplication::focusWidget();
    // The focus in a cell editor within the grid counts as well.
    return f && (f == DrawGrid || DrawGrid->isAncestorOf(f));
}

void TFormVerw::GetGridActiveCell(int& column, int& row) const
{
    column = -1;
    row = -1;
    // -1, -1 when the grid has no active cell.
    if (DrawGrid && !DrawGrid->GetActiveCell(column, row)) {
        column = -1;
        row = -1;
    }
}

void TFormVerw::ActivateGridCell(int column, int row)
{
    if (!DrawGrid)
        return;
    // The active field is resized within one update, repainted, then made the active cell.
    DrawGrid->BeginUpdate();
    DrawGrid->ResizeAktivFeld();
    DrawGrid->EndUpdate();
    DrawGrid->viewport()->update();
    DrawGrid->SetActiveCell(column, row);
}

void TFormVerw::ClearGrid()
{
    if (DrawGrid)
        DrawGrid->Clear();
}

void TFormVerw::LoadColor(TColor common, TColor cell, TColor title, TColor readOnly, int gridLines)
{
    if (CtrlGrid)
        CtrlGrid->LoadColor(common, cell, title, readOnly, gridLines);
}

void TFormVerw::LoadSize(bool autoSize, int colDefSize)
{
    if (CtrlGrid)
        CtrlGrid->LoadSize(autoSize, colDefSize);
}

// ---- Selection and actions ----

void TFormVerw::TreeChange(TTreeNode* node)
{
    // While updating, the right side is not rebuilt, but the actions and the preview still follow
    // the node.
    if (!Updating) {
        // With automatic cell activation the grid opens in column 1 at the configured row.
        if (DM && DM->TableAutoCellActivate)
            AktualisiereAnsichtNode(node, 1, DM->TableAutoCellActivateRow);
        else
            AktualisiereAnsichtNode(node, -1, -1);
    }
    CheckActionList(node);
    if (node)
        PostMessage(MainHandle ? MainHandle : MainWindow(), WM_USER_UPDATEPREVIEW, 0,
                    reinterpret_cast<LPARAM>(node->Data()));
}

void TFormVerw::CheckActionList(TTreeNode* node)
{
    if (!node || !DM)
        return;
    // A missing action is skipped.
    auto enable = [](const char* name, bool on) {
        if (QAction* a = DM->Action(name))
            a->setEnabled(on);
    };
    // Both actions start disabled; only the node's type enables them again.
    enable("ALinkObjToGrpAddr", false);
    enable("AGlobalParameter", false);
    TDataBasis* o = node->Data();
    if (!o)
        return;
    const short typ = o->GetDatentyp();
    // Communication objects may be linked to group addresses.
    if (typ == dtEtsObjekt || typ == dtEtsObjekt807) {
        enable("ALinkObjToGrpAddr", true);
    } else if (typ == dtTsTaste || (typ >= 6557 && typ <= 6567) || (typ >= 6587 && typ <= 6589)) {
        // The typ ranges named here enable global parameters only when the object has them.
        enable("AGlobalParameter", o->HasGlobalParameter());
    } else {
        // Any other type disables ACopy as well; it is not enabled again here.
        enable("ACopy", false);
        enable("ALinkObjToGrpAddr", false);
        enable("AGlobalParameter", o->HasGlobalParameter());
    }
}

void TFormVerw::ListViewDblClick()
{
    // The item under the cursor, else the current item for a double click by keyboard.
    const QPoint pos = ListView->viewport()->mapFromGlobal(QCursor::pos());
    QListWidgetItem* item = ListView->GetItemAt(pos);
    if (!item)
        item = ListView->currentItem();
    TDataBasis* o = TListView::ItemObject(item);
    // A row without an object (a sub group's user) selects nothing.
    if (!o)
        return;
    if (TTreeNode* node = GetNodeFromData(o)) {
        node->MakeVisible();
        Tree->SetSelected(node);
    }
}

// ---- Keys ----

bool TFormVerw::eventFilter(QObject* watched, QEvent* event)
{
    // Accepting the override makes the key arrive here as a key press instead of firing a
    // program-wide shortcut, for every key KeyToShortCut knows.
    if (event->type() == QEvent::ShortcutOverride) {
        // The window takes its keys before the program-wide shortcuts.
        auto* key = static_cast<QKeyEvent*>(event);
        if (KeyToShortCut(key) != 0) {
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The data module's shortcuts come first, then the window's own keys; unhandled keys go on
        // to the control.
        if (FormShortCut(key))
            return true;
        if (FormKeyDown(key))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TFormVerw::keyPressEvent(QKeyEvent* event)
{
    if (FormShortCut(event) || FormKeyDown(event))
        return;
    QWidget::keyPressEvent(event);
}

bool TFormVerw::FormShortCut(QKeyEvent* event)
{
    const TShortCut key = KeyToShortCut(event);
    // Keys without a code never reach the data module.
    return DM && key != 0 && DM->OnShortCut(key);
}

bool TFormVerw::FormKeyDown(QKeyEvent* event)
{
    if (!Tree || !DrawGrid || !DM)
        return false;
    const TShortCut sc = KeyToShortCut(event);
    // The low byte is the virtual key; the modifiers are the high bits.
    const int vk = sc & 0xFF;
    const bool ctrl = sc & scCtrl;
    const bool alt = sc & scAlt;
    bool handled = false;
    IFormMain* m = FormMain;
    if (vk == 9 && !ctrl && !alt) {
        // Tab is posted to the window's handle and sent to the grid from Dispatch; with Shift,
        // lParam 1 moves back a cell.
        if (GridVisible() && !ForwardingTab) {
            PostMessage(handle_, WM_KEYDOWN_MSG, VK_TAB_KEY, (sc & scShift) ? 1 : 0);
            handled = true;
        }
    } else if (ctrl && vk == 'A') {
        // Ctrl+A and Ctrl+E act through the main window on the active tree.
        if (m)
            m->TreeCollapseAll();
        handled = true;
    } else if (ctrl && vk == 'C') {
        // Ctrl+C copies only from the tree; elsewhere the control keeps the key.
        if (Tree->hasFocus() && m) {
            m->Kopieren();
            handled = true;
        }
    } else if (ctrl && vk == 'E') {
        if (m)
            m->TreeExpandAll();
        handled = true;
    } else if (ctrl && vk == 'N') {
        // Ctrl+N asks the main window for another project window.
        PostMessage(MainHandle ? MainHandle : MainWindow(), WM_USER_NEWFORMVERW, 0, 0);
        handled = true;
    } else if (ctrl && vk == 'P') {
        if (m)
            m->Drucken();
        handled = true;
    } else if (ctrl && vk == 'V') {
        if (Tree->hasFocus()) {
            // Ctrl+V in the tree closes the cell editor and refreshes the right side before
            // pasting.
            DrawGrid->DeleteZellenKomponente();
            AktualisiereAnsichtNode(nullptr, 0, 0);
            if (m)
                m->Einfuegen();
            handled = true;
        }
    } else if (ctrl && vk == 112) {
        // Ctrl+F1 opens the quick-help pane; F1 alone the device help.
        CreateMeldeFenster();
        handled = true;
    } else if (!ctrl && vk == 112) {
        if (DM->RunDeviceHelp)
            DM->RunDeviceHelp();
        handled = true;
    } else if (vk == 117) {
        // F6 cycles the focus whatever the modifiers.
        FocusCycle();
        handled = true;
    }
    // The download key defaults to 123, F12; it is checked apart from the chain above, so Ctrl+Alt
    // with that key also runs it when a branch took the key already.
    const int downloadKey = DM->DownloadRs232Key != 0 ? DM->DownloadRs232Key : 123;
    if (vk == downloadKey && ctrl && alt) {
        if (m && m->DownloadRs232Options())
            m->DownloadRs232Start();
        handled = true;
    }
    return handled;
}

void TFormVerw::FocusCycle()
{
    // While the focus moves, TreeChange leaves the right side alone.
    Updating = true;
    // From the tree the focus goes to the grid when shown, else to a visible list.
    if (Tree->hasFocus()) {
        if (GridVisible())
            DrawGrid->setFocus();
        else if (!ListView->isHidden())
            ListView->setFocus();
    } else {
        int column = -1, row = -1;
        // With an active cell, closing the editor and F6 are posted in that order, so the cycle
        // runs again once the editor is gone.
        if (DrawGrid->GetActiveCell(column, row)) {
            PostMessage(handle_, WM_USER_CLOSECELLEDITOR, 0, 0);
            PostMessage(handle_, WM_KEYDOWN_MSG, VK_F6_KEY, 0);
        } else {
            // Otherwise the focus ends on the tree.
            if (GridVisible())
                DrawGrid->setFocus();
            Tree->setFocus();
        }
    }
    Updating = false;
}

// ---- Drag scrolling ----

void TFormVerw::TreeStartDrag()
{
    // Dragging starts the timer; the direction is found anew at each tick.
    ScrollDirection = 0;
    TimerTreeScroll->start();
}

void TFormVerw::TreeDragOverTick()
{
    // A drag-over restarts the timer that stopped when the cursor left the edges.
    ScrollDirection = 0;
    if (!TimerTreeScroll->isActive())
        TimerTreeScroll->start();
}

void TFormVerw::TreeEndDrag()
{
    ScrollDirection = 0;
    // The drag's end stops scrolling.
    TimerTreeScroll->stop();
}

void TFormVerw::TimerTreeScrollTimer()
{
    // The first tick only arms the scroll, so a drag just begun does not scroll at once.
    if (!ScrollArmed) {
        ScrollArmed = true;
        return;
    }
    // A cursor hook, when set, replaces the real cursor position.
    const QPoint cursor = CursorPos ? CursorPos() : QCursor::pos();
    const QRect rect(Tree->mapToGlobal(QPoint(0, 0)), Tree->size());
    ScrollDirection = 0;
    // The zones follow the font's line height t: with t 16, h is 8 and b 21, so the tree scrolls
    // up between 13 pixels above its top and 8 below it, down between 8 above its bottom and 13
    // below it.
    const int t = std::abs(QFontMetrics(Tree->font()).height());
    const int b = 5 + t;
    const int h = t / 2;
    const int y = cursor.y();
    const int top = rect.top();
    const int bottom = rect.top() + rect.height();
    if (top + h - b < y && y < top + h)
        ScrollDirection = 2;
    else if (bottom - h < y && y < bottom - h + b)
        ScrollDirection = 1;
    // Outside both zones the timer stops until the next drag-over.
    if (ScrollDirection == 0)
        TimerTreeScroll->stop();
    else
        Tree->ScrollLine(ScrollDirection == 1 ? 1 : -1);
}

// ---- Quick help ----

void TFormVerw::CreateMeldeFenster()
{
    // A second call does nothing while the pane exists.
    if (RichEditMeld)
        return;
    PanelMeld->show();
    // The help gets 100 pixels of the lower splitter, reckoning with at least 200: height 600
    // gives {500, 100}.
    if (auto* split = qobject_cast<QSplitter*>(PanelMeld->parentWidget())) {
        const int total = std::max(split->height(), 200);
        split->setSizes({total - 100, 100});
    }
    // Made without a parent; DockComponents hands it to the host and puts the host into the panel.
    RichEditMeld = new QTextEdit();
    RichEditMeld->setObjectName("RichEditMeld");
    RichEditMeld->setReadOnly(true);
    RichEditMeld->setAcceptRichText(false);
    RichEditMeld->setLineWrapMode(QTextEdit::WidgetWidth);
    RichEditMeld->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    RichEditMeld->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette pal = RichEditMeld->palette();
    // The help box has the tooltip background.
    pal.setColor(QPalette::Base, TColorToQColor(clInfoBk));
    RichEditMeld->setPalette(pal);
    DockComponents();
    DockMeld->show();
}

void TFormVerw::DockComponents()
{
    if (!RichEditMeld)
        return;
    // The host is made once and keeps the text box; each dock puts it back into the panel.
    if (!DockMeld) {
        DockMeld = new TFDockMeld(this);
        DockMeld->SetContent(RichEditMeld);
    }
    // Reparenting and plain widget flags make the host a child of the panel again after floating.
    DockMeld->setParent(PanelMeld);
    DockMeld->setWindowFlags(Qt::Widget);
    PanelMeld->layout()->addWidget(DockMeld);
    DockMeld->FormEndDock(false);
}

void TFormVerw::FloatQuickHelp(bool floating)
{
    if (!DockMeld)
        return;
    if (floating) {
        // The panel's place on the screen is noted, so the floating host opens exactly where it
        // was docked.
        dockRect_ = QRect(PanelMeld->mapToGlobal(QPoint(0, 0)), PanelMeld->size());
        PanelMeld->layout()->removeWidget(DockMeld);
        DockMeld->setParent(nullptr);
        // A tool window floats above the others; the empty panel is hidden.
        DockMeld->setWindowFlags(Qt::Tool);
        DockMeld->setGeometry(dockRect_);
        PanelMeld->hide();
        DockMeld->FormEndDock(true);
        DockMeld->show();
    } else {
        // The panel shows again before the host docks into it.
        PanelMeld->show();
        DockComponents();
        DockMeld->show();
    }
}

void TFormVerw::QuickHelpClosed()
{
    // The host is taken out of the layout before it goes.
    if (DockMeld) {
        if (PanelMeld->layout())
            PanelMeld->layout()->removeWidget(DockMeld);
        DockMeld->hide();
        // deleteLater frees the host from the event loop, after any of its code still on the stack
        // has returned.
        DockMeld->deleteLater();
        DockMeld = nullptr;
    }
    RichEditMeld = nullptr;  // belongs to the host
    // Id 0 makes the next cell reload its section.
    QuickHelpId = 0;
    PanelMeld->hide();
}

void TFormVerw::ShowQuickHelp()
{
    if (DockMeld)
        DockMeld->show();
}

void TFormVerw::HideQuickHelp()
{
    // A docked host stays with its window; only a floating one is hidden.
    if (DockMeld && DockMeld->Floating())
        DockMeld->hide();
}

bool TFormVerw::QuickHelpFloating() const { return DockMeld && DockMeld->Floating(); }

void TFormVerw::GridEnterCell(const TCell& cell)
{
    // Nothing without a pane or a help file.
    if (!RichEditMeld || !win::FileExists(QuickHelpFile))
        return;
    const int id = cell.GetHilfeId();
    // The file is read again only when the cell's help id differs from the one shown.
    if (id != QuickHelpId) {
        ShowOnlineHilfe(id);
        QuickHelpId = id;
    }
    // The host comes to the front, which matters when it floats.
    if (DockMeld)
        DockMeld->raise();
}

void TFormVerw::ShowOnlineHilfe(int helpId)
{
    if (!RichEditMeld)
        return;
    try {
        // The box is writable while it is filled and read-only again afterwards, also after an
        // error.
        RichEditMeld->setReadOnly(false);
        if (win::FileExists(QuickHelpFile)) {
            std::string bytes;
            // A read failure is reported like any other error below.
            if (!win::ReadWholeFile(QuickHelpFile, bytes))
                throw std::runtime_error(LoadCatalogueText(9099) + ": " + QuickHelpFile);
            // Counts each read of the file.
            ++QuickHelpLoads;
            std::string lowerName = QuickHelpFile;
            // A .txt file is decoded as external text and its section shown as plain lines; other
            // endings show nothing.
            if (EndsWith(lowerName, ".txt")) {
                const std::vector<std::string> lines = QuickHelpSection(win::DecodeExternalText(bytes), helpId);
                RichEditMeld->clear();
                std::string text;
                for (std::size_t i = 0; i < lines.size(); ++i)
                    text += (i ? "\n" : "") + lines[i];
                // The text is cut at kMaxQuickHelpLength characters.
                RichEditMeld->setPlainText(QString::fromStdString(text).left(kMaxQuickHelpLength));
            } else if (EndsWith(lowerName, ".rtf")) {
                TCursorHourGlass hourglass;
                RichEditMeld->clear();
                // An .rtf file keeps its bold, italic and underline runs.
                ShowRtfSection(RtfToRuns(bytes), helpId);
            }
        }
    } catch (const std::exception& e) {
        // Errors are shown to the user; the pane stays as far as it was filled.
        ui::MessageBox(FehlerText(e), LoadCatalogueText(9099), ui::MB_OK);
    }
    RichEditMeld->setReadOnly(true);
}

void TFormVerw::ShowRtfSection(const std::vector<RtfRun>& runs, int helpId)
{
    // The section is found in the plain text of all runs; run offsets map it back.
    std::string text;
    for (const RtfRun& r : runs)
        text += r.text;
    std::size_t begin = 0, end = 0;
    QuickHelpSectionRange(text, helpId, begin, end);
    // Blank lines at the end of a section are the file's spacing.
    while (end > begin) {
        // Example: "Hello\n  \n" as a whole section: the empty last line moves end to 8, the blank
        // line to 5, and "Hello" stops the loop.
        const std::size_t nl = text.rfind('\n', end - 1);
        const std::size_t lineStart = nl == std::string::npos || nl < begin ? begin : nl + 1;
        if (text.find_first_not_of(" \t\r", lineStart) < end)
            break;
        end = lineStart > begin ? lineStart - 1 : begin;
    }
    QTextCursor cursor(RichEditMeld->document());
    // room is the character budget across all pieces; once spent, the rest is dropped.
    int room = kMaxQuickHelpLength;
    auto insert = [&](const QString& piece, const QTextCharFormat& format) {
        const QString cut = piece.left(room);
        room -= static_cast<int>(cut.size());
        // One paragraph per line, as the file has them.
        const QStringList lines = cut.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                cursor.insertBlock();
            cursor.insertText(lines[i], format);
        }
    };
    // With the index shown, "Index: #id42" heads help 42, on its own line when the section has
    // text.
    if (ShowQuickHelpIndex)
        insert(QString::fromStdString("Index: #id" + std::to_string(helpId) + (end > begin ? "\n" : "")),
               QTextCharFormat());
    // at is the offset of the current run's start in the joined text.
    std::size_t at = 0;
    for (const RtfRun& r : runs) {
        // Each run is clipped to the section: runs "ab" and "cde" with section 1 to 4 give "b" and
        // "cd".
        const std::size_t from = std::max(at, begin), to = std::min(at + r.text.size(), end);
        at += r.text.size();
        if (from >= to || room <= 0)
            continue;
        QTextCharFormat format;
        format.setFontWeight(r.bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(r.italic);
        format.setFontUnderline(r.underline);
        insert(QString::fromStdString(r.text.substr(from - (at - r.text.size()), to - from)), format);
    }
    // The pane shows the section's start.
    RichEditMeld->moveCursor(QTextCursor::Start);
}

// ---- Script commands (UI script "action" lines) ----

namespace {

std::string TrimText(const std::string& s)
{
    // Trims blanks and tabs only; an all-blank text gives empty.
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return std::string();
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// The node of a path of node texts separated by " > ", or of one text
// anywhere in the tree (the first in index order).
TTreeNode* FindNodeByPath(TTreeView* tree, const std::string& path)
{
    // Parts are trimmed, so "A >  B" gives "A" and "B"; "A>B" without blanks is one text.
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (true) {
        const std::size_t next = path.find(" > ", pos);
        parts.push_back(TrimText(path.substr(pos, next == std::string::npos ? std::string::npos : next - pos)));
        if (next == std::string::npos)
            break;
        pos = next + 3;
    }
    // A single text is searched in the whole tree, the first match in AllNodes order.
    if (parts.size() == 1) {
        for (TTreeNode* n : tree->AllNodes())
            if (n->Text() == parts[0])
                return n;
        return nullptr;
    }
    TTreeNode* node = nullptr;
    // Each part is matched among the previous node's children, the first part among the top nodes;
    // the first match at each level is taken.
    for (const std::string& part : parts) {
        TTreeNode* found = nullptr;
        const int count = node ? node->childCount() : tree->TopCount();
        for (int i = 0; i < count && !found; ++i) {
            TTreeNode* c = node ? node->Child(i) : tree->Top(i);
            if (c->Text() == part)
                found = c;
        }
        if (!found)
            return nullptr;
        node = found;
    }
    return node;
}

}  // namespace

std::string TFormVerw::StateText() const
{
    // The tree as indented lines, two blanks per level, "[+]" for an open node with children and
    // "[*]" for the selected one.
    std::string text = "Baum:";
    for (TTreeNode* n : Tree->AllNodes()) {
        int depth = 0;
        for (QTreeWidgetItem* p = n->parent(); p; p = p->parent())
            ++depth;
        // The depth is counted by walking up to the top.
        text += "\n" + std::string(static_cast<std::size_t>(depth) * 2, ' ') + n->Text();
        if (n->isExpanded() && n->childCount() > 0)
            text += " [+]";
        if (n->Selected())
            text += " [*]";
    }
    // Then the grid as "name=value" lines, or, without a grid, the list's rows.
    if (GridVisible()) {
        text += "\nParameter:";
        for (int r = 0; r < DrawGrid->rowCount(); ++r) {
            TCell* name = DrawGrid->GetCell(0, r);
            TCell* value = DrawGrid->GetCell(1, r);
            text += "\n" + (name ? name->GetText() : std::string()) + "=" + (value ? value->GetText() : std::string());
        }
    } else {
        text += "\nListe:";
        for (int i = 0; i < ListView->count(); ++i)
            text += "\n" + ListView->item(i)->text().toStdString();
    }
    // The quick help's text follows when the pane exists.
    if (RichEditMeld)
        text += "\nHilfe:\n" + RichEditMeld->toPlainText().toStdString();
    return text;
}

bool TFormVerw::RunScriptCommand(const std::string& line, std::string& reason)
{
    // The first word is the verb, the trimmed rest its argument.
    const std::string command = TrimText(line);
    const std::size_t blank = command.find(' ');
    const std::string verb = command.substr(0, blank);
    const std::string rest = blank == std::string::npos ? std::string() : TrimText(command.substr(blank + 1));
    // Knoten selects a node, Aufklappen opens and Zuklappen shuts it; a path that finds no node
    // fails.
    if (verb == "Knoten" || verb == "Aufklappen" || verb == "Zuklappen") {
        TTreeNode* node = FindNodeByPath(Tree, rest);
        if (!node) {
            reason = "kein Knoten " + rest;
            return false;
        }
        if (verb == "Knoten") {
            node->MakeVisible();
            Tree->SetSelected(node);
        } else {
            node->setExpanded(verb == "Aufklappen");
            // The group-address folder stays shut while the group addresses
            // are not loaded: that is no success.
            if (verb == "Aufklappen" && node->HasChildren() && !node->isExpanded()) {
                reason = "der Knoten " + rest + " lässt sich nicht aufklappen";
                return false;
            }
        }
        return true;
    }
    if (verb == "Zelle") {
        // Only the first '=' splits, so a value may hold '='; the name is trimmed, the value taken
        // as written.
        const std::size_t eq = rest.find('=');
        if (eq == std::string::npos) {
            reason = "Zelle braucht NAME=WERT";
            return false;
        }
        if (!GridVisible()) {
            reason = "keine Parameterliste sichtbar";
            return false;
        }
        // The first row whose name cell matches takes the value in column 1.
        const std::string name = TrimText(rest.substr(0, eq));
        for (int r = 0; r < DrawGrid->rowCount(); ++r)
            if (TCell* c = DrawGrid->GetCell(0, r); c && c->GetText() == name) {
                // An open editor would write its own text back over the value.
                DrawGrid->DeleteZellenKomponente();
                // The grid decides whether it takes the value; a refusal fails the step.
                if (DrawGrid->ZelleUebernehmen(1, r, rest.substr(eq + 1)))
                    return true;
                reason = "die Zeile " + name + " nimmt den Wert nicht";
                return false;
            }
        reason = "keine Zeile " + name;
        return false;
    }
    if (verb == "Knopf") {
        if (!GridVisible()) {
            reason = "keine Parameterliste sichtbar";
            return false;
        }
        // The first row with that name must have a button in its value column.
        for (int r = 0; r < DrawGrid->rowCount(); ++r)
            if (TCell* c = DrawGrid->GetCell(0, r); c && c->GetText() == rest) {
                TCell* value = DrawGrid->GetCell(1, r);
                if (!value || value->Art != TParamArt::Knopf) {
                    reason = "die Zeile " + rest + " hat keinen Knopf";
                    return false;
                }
                // The dialog it opens takes the next answers; cancelled is no fault.
                DrawGrid->KnopfDruecken(r);
                return true;
            }
        reason = "keine Zeile " + rest;
        return false;
    }
    if (verb == "Hilfe") {
        // An empty argument only opens the pane.
        int id = 0;
        if (!rest.empty()) {
            // The whole text is the id: "5x" or a number beyond int is none.
            const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), id);
            if (error != std::errc() || end != rest.data() + rest.size()) {
                reason = "keine Hilfe-Nummer " + rest;
                return false;
            }
        }
        CreateMeldeFenster();
        // A cell carrying the id goes through GridEnterCell, as a user's cell would, so the same
        // id is not loaded twice.
        if (!rest.empty()) {
            TCell cell;
            cell.HilfeId = id;
            GridEnterCell(cell);
        }
        return true;
    }
    // Tastatur sends a key combination to the tree.
    if (verb == "Tastatur")
        return DrueckeTasten(rest, reason);
    reason = "unbekannte Aktion oder unbekannter Befehl";
    return false;
}

bool TFormVerw::DrueckeTasten(const std::string& tasten, std::string& reason)
{
    // German key names as the keyboard labels them; the rest as Qt writes
    // them ("Ctrl+C", "F6", "Del").
    QString text = QString::fromStdString(tasten);
    // The replacements ignore case: "Strg+Umschalt+E" becomes "Ctrl+Shift+E".
    const std::pair<const char*, const char*> namen[] = {
        {"Strg", "Ctrl"}, {"Umschalt", "Shift"}, {"Entf", "Del"}, {"Einfg", "Ins"}, {"Eingabe", "Return"}};
    for (const auto& [deutsch, qt] : namen)
        text.replace(QString::fromUtf8(deutsch), QString::fromUtf8(qt), Qt::CaseInsensitive);
    const QKeySequence folge = QKeySequence::fromString(text, QKeySequence::PortableText);
    // Exactly one combination with a known key is taken; "Ctrl+C, Ctrl+V" is refused.
    if (folge.count() != 1 || folge[0].key() == Qt::Key_unknown || folge[0].key() == 0) {
        reason = "keine Tastenkombination " + tasten;
        return false;
    }
    // The keys go to the tree, focused in the active window, as a user's do.
    if (QWidget* fenster = Tree->window()) {
        // The tree's window is made active first, so the key goes where a user's would.
        fenster->activateWindow();
        QApplication::setActiveWindow(fenster);
    }
    Tree->setFocus(Qt::OtherFocusReason);
    const QKeyCombination taste = folge[0];
    // Keys below 0x80 without Ctrl carry their character in lower case; others carry none.
    const QString zeichen = taste.key() < 0x80 && !(taste.keyboardModifiers() & Qt::ControlModifier)
                                ? QString(QChar(taste.key())).toLower()
                                : QString();
    // Press and release are sent at once, each handled before sendEvent returns.
    QKeyEvent druck(QEvent::KeyPress, taste.key(), taste.keyboardModifiers(), zeichen);
    QApplication::sendEvent(Tree, &druck);
    QKeyEvent los(QEvent::KeyRelease, taste.key(), taste.keyboardModifiers(), zeichen);
    QApplication::sendEvent(Tree, &los);
    return true;
}

bool ProjektfensterScriptCommand(const std::string& line, std::string& reason)
{
    // Without a main window no command can run.
    IFormMain* main = FormMain;
    if (!main) {
        reason = "kein Hauptfenster";
        return false;
    }
    // Zustand logs every project window with its state; the active one is marked "aktiv".
    if (TrimText(line) == "Zustand") {
        // One line of the UI log per project window, in the main window's order.
        bool any = false;
        for (IFormVerw* f : main->ListFormVerw())
            if (auto* w = dynamic_cast<TFormVerw*>(f)) {
                ui::Modal().LogEvent("Projektierung", w->Caption(), w->StateText(), "",
                                     w == dynamic_cast<TFormVerw*>(main->ActiveFormVerw()) ? "aktiv" : "");
                any = true;
            }
        if (!any)
            reason = "kein Projektfenster offen";
        return any;
    }
    // Any other command goes to the active project window.
    auto* w = dynamic_cast<TFormVerw*>(main->ActiveFormVerw());
    if (!w) {
        reason = "unbekannte Aktion oder kein Projektfenster aktiv";
        return false;
    }
    return w->RunScriptCommand(line, reason);
}

// ---- Creation by the main window ----

IFormVerwMain* NewFormVerw(IFormMain* owner, QMdiArea* area)
{
    // -1 takes the next instance number.
    auto* window = new TFormVerw(nullptr, owner, -1);
    // The script handler is installed by the first window and left as it is afterwards.
    if (DM && !DM->RunScriptCommand)
        DM->RunScriptCommand = ProjektfensterScriptCommand;
    if (area) {
        QMdiSubWindow* sub = area->addSubWindow(window);
        // Each window learns from the area's activation whether its own sub-window is the active
        // one.
        QObject::connect(area, &QMdiArea::subWindowActivated, window,
                         [window, sub](QMdiSubWindow* w) { window->MdiActivated(w == sub); });
        // The stored geometry goes to the sub-window frame, then the frame is shown; without an
        // area the window is neither placed nor shown here.
        window->ApplyRegGeometry();
        sub->show();
    }
    return window;
}
