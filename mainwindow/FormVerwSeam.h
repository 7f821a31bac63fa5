// What the main window asks of a project window beyond the services the
// device code uses (IFormVerw), and how it makes one.
//
// The project window class derives from IFormVerwMain and overrides what it
// serves; every operation has a harmless default, so a window that does not
// serve one yet still works. NewFormVerw is defined by the project window's
// unit.
//
// A new project window registers itself with the main window by posting
// WM_USER_FORMVERWCREATED (lParam: the window as IFormVerwMain*), reports its
// activation with WM_USER_FORMVERWACTIVATED and sends
// WM_USER_FORMVERWDESTROYED from its destructor.
#pragma once

#include "app/DaMo.h"
#include "app/FormServices.h"

#include <map>
#include <string>
#include <vector>

class QMdiArea;
class QWidget;
class TCell;

class IFormVerwMain : public IFormVerw {
public:
    // The window's message handle (target of WM_USER_CLOSECELLEDITOR).
    virtual HWND Handle() const { return nullptr; }
    // The widget shown in the main window's MDI area.
    virtual QWidget* Widget() { return nullptr; }

    virtual void SetCaption(const std::string& caption) { (void)caption; }
    // Grid look and sizes from the settings.
    virtual void LoadColor(TColor common, TColor cell, TColor title, TColor readOnly, int gridLines)
    {
        (void)common, (void)cell, (void)title, (void)readOnly, (void)gridLines;
    }
    virtual void LoadSize(bool autoSize, int colDefSize) { (void)autoSize, (void)colDefSize; }
    // Binds (true) or unbinds the window's resize handling.
    virtual void BindResize(bool bind) { (void)bind; }

    // Right side: shows the node (NULL: the selected one) with the grid's
    // active cell at (column, row); -1 keeps the present one.
    virtual void AktualisiereAnsicht(TDataBasis* node, int column, int row) { (void)node, (void)column, (void)row; }
    virtual void UpdateTreeNamesAndIcon() {}
    virtual void UpdateIcon(TDataBasis* object) { (void)object; }
    // The object fills this window's parameter grid and list.
    virtual void FillGridFrom(TDataBasis* object) { (void)object; }
    virtual bool GridVisible() const { return false; }
    virtual bool GridHasFocus() const { return false; }
    virtual void GetGridActiveCell(int& column, int& row) const { column = -1, row = -1; }
    // BeginUpdate, ResizeAktivFeld, EndUpdate, repaint, SetActiveCell.
    virtual void ActivateGridCell(int column, int row) { (void)column, (void)row; }
    virtual void ClearGrid() {}
    virtual void GridEnterCell(const TCell& cell) { (void)cell; }

    virtual TDataBasis* SelectedObject() const { return nullptr; }
    // Makes the object's node visible and selected; false when it has none.
    virtual bool SelectNode(TDataBasis* object) { (void)object; return false; }
    virtual void DeleteTreeViewNodes() {}
    virtual void SetTreeSorted(bool sorted) { (void)sorted; }
    // Takes over the tree state of another window (a new window of the same device).
    virtual void Assign(IFormVerwMain* other) { (void)other; }
    // Aligns this window with the given one.
    virtual void Abgleich(IFormVerwMain* with) { (void)with; }
    virtual void UpdateSystemNode(const std::map<int, TDataBasis*>& objects) { (void)objects; }
    virtual void CreateGroupAddressNodes(TDataBasis* main, TDataBasis* middle, TDataBasis* sub, TDataBasis* range,
                                         bool active)
    {
        (void)main, (void)middle, (void)sub, (void)range, (void)active;
    }
    virtual TDataBasis* GetGrpAdrOrdner() { return nullptr; }

    // Quick-help pane: none when the window has no pane.
    virtual bool HasQuickHelp() const { return false; }
    virtual void ShowQuickHelp() {}
    virtual void HideQuickHelp() {}
    virtual void StartQuickHelp() {}

    // Tree operations of the commands.
    virtual void TreeCollapseAll() {}
    virtual void TreeExpandAll() {}
    virtual void TreeCollapse() {}
    virtual void TreeExpand() {}

    // Window state (0 normal, 1 minimised, 2 maximised) and position.
    virtual int WindowStateValue() const { return 0; }
    virtual void GetPosition(int& top, int& left, int& height, int& width) const
    {
        top = 0, left = 0, height = 0, width = 0;
    }
    // Writes the window's own settings.
    virtual void SetRegData() {}
};

// The group-address folders of all project windows after a change of the
// group-address view: every window's folder node goes before the device
// frees the group objects it shows, the device reloads them, then the
// active window and after it every other one builds its folder again.
// Nothing without a device or an active window.
class TDeviceInstanz;
void RebuildGroupAddressFolders(TDeviceInstanz* device, HWND mainWindow, IFormVerwMain* active,
                                const std::vector<IFormVerwMain*>& windows);

// Makes a new project window of the main window in its MDI area (none: a
// window of its own). The window belongs to the main window (deleted with it,
// or by the main window).
IFormVerwMain* NewFormVerw(IFormMain* owner, QMdiArea* area);
