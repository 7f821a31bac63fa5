// The main window's commands of the action list. The tree and window
// commands work on the project windows; the reconstruction commands only
// trace. Commands whose work belongs to later parts of the program (preview,
// RS232 download, global parameters) do nothing yet.
#include "mainwindow/Main.h"

#include "app/TextCatalogue.h"
#include "devicedata/DevInst.h"
#include "groupaddress/DlgLinkToGrpAddr.h"
#include "mainwindow/DlgJumpToObj.h"
#include "options/DlgGlobalParameter.h"
#include "platform/basicf/Datentyp.h"
#include "platform/basicf/MessageCodes.h"
#include "platform/logfkt/LogFkt.h"
#include "platform/marvoetsh/ObjektBasis.h"
#include "platform/ui/Modal.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>
#include <vector>

namespace {

void Trace(const char* function)
{
    logfkt::LogFktStart(function, 1024, 0, __FILE__, __LINE__);
}

}  // namespace

void TFormMain::TreeCollapseAll()
{
    if (FormVerwAktiv)
        FormVerwAktiv->TreeCollapseAll();
}

void TFormMain::TreeExpandAll()
{
    if (FormVerwAktiv)
        FormVerwAktiv->TreeExpandAll();
}

void TFormMain::TreeCollapse()
{
    if (FormVerwAktiv)
        FormVerwAktiv->TreeCollapse();
}

void TFormMain::TreeExpand()
{
    if (FormVerwAktiv)
        FormVerwAktiv->TreeExpand();
}

void TFormMain::StartQuickHelp()
{
    if (FormVerwAktiv && !FormVerwAktiv->HasQuickHelp())
        FormVerwAktiv->StartQuickHelp();
}

void TFormMain::DeactivateActiveGridCell()
{
    for (IFormVerwMain* w : ListFormVerwMain)
        if (w)
            SendMessage(w->Handle(), WM_USER_CLOSECELLEDITOR, 0, 0);
}

void TFormMain::Cascade() { mdi_->cascadeSubWindows(); }
void TFormMain::TileVertical() { TileProjectWindows(true); }
void TFormMain::TileHorizontal() { TileProjectWindows(false); }

namespace {

// The project windows shown in the frame, in the order they were opened.
std::vector<QMdiSubWindow*> ShownWindows(QMdiArea* mdi, bool minimised)
{
    std::vector<QMdiSubWindow*> out;
    for (QMdiSubWindow* w : mdi->subWindowList(QMdiArea::CreationOrder))
        if (w->isVisible() && w->isMinimized() == minimised)
            out.push_back(w);
    return out;
}

// The height of the row of minimised windows along the bottom (0 without).
int SymbolRowHeight(QMdiArea* mdi)
{
    int height = 0;
    for (QMdiSubWindow* w : ShownWindows(mdi, true))
        height = std::max(height, w->height());
    return height;
}

}  // namespace

void TFormMain::TileProjectWindows(bool sideBySide)
{
    // The open windows share the frame: side by side in equal columns, or
    // one above the other in equal rows; minimised windows keep their row
    // along the bottom and are not moved.
    const std::vector<QMdiSubWindow*> windows = ShownWindows(mdi_, false);
    if (windows.empty())
        return;
    const QRect area = mdi_->viewport()->rect().adjusted(0, 0, 0, -SymbolRowHeight(mdi_));
    const int n = static_cast<int>(windows.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* w = windows[static_cast<std::size_t>(i)];
        if (w->isMaximized())
            w->showNormal();
        if (sideBySide) {
            const int left = area.left() + area.width() * i / n, right = area.left() + area.width() * (i + 1) / n;
            w->setGeometry(left, area.top(), right - left, area.height());
        } else {
            const int top = area.top() + area.height() * i / n, bottom = area.top() + area.height() * (i + 1) / n;
            w->setGeometry(area.left(), top, area.width(), bottom - top);
        }
    }
}

void TFormMain::ArrangeIcons()
{
    // The minimised windows in a row along the bottom, from the left, a new
    // row above when one is full; the other windows stay where they are.
    const QRect area = mdi_->viewport()->rect();
    int x = area.left(), y = area.bottom() + 1, rowHeight = 0;
    for (QMdiSubWindow* w : ShownWindows(mdi_, true)) {
        if (x > area.left() && x + w->width() > area.right() + 1) {
            x = area.left();
            y -= rowHeight;
            rowHeight = 0;
        }
        rowHeight = std::max(rowHeight, w->height());
        w->move(x, y - w->height());
        x += w->width();
    }
}

void TFormMain::CreateDlgLinkToGrpAddr()
{
    Trace("TFormMain::CreateDlgLinkToGrpAddr");
    if (!FormVerwAktiv || !AktDevInst)
        return;
    TDataBasis* selected = FormVerwAktiv->SelectedObject();
    if (!selected || (selected->GetDatentyp() != dtEtsObjekt && selected->GetDatentyp() != dtEtsObjekt807))
        return;
    auto* object = dynamic_cast<TObjektBasis*>(selected);
    if (!object)
        return;
    int levels = 3;
    std::string proposal;
    AktDevInst->GetNextHighestAndFreeGrpAddr(levels, proposal);
    if (levels != 2 && levels != 3)
        return;
    short main = 0, middle = 0;
    unsigned short sub = 0;
    std::string name;
    TDlgLinkToGrpAddr dlg(this, levels, &main, &middle, &sub, &name, proposal);
    if (ui::ShowModal(dlg) != ui::mrOk)
        return;
    AktDevInst->LinkObjectToGrpAddr(object, main, middle, static_cast<short>(sub), name);
}

void TFormMain::JumpToObject()
{
    Trace("TFormMain::JumpToObject");
    TDlgJumpToObj dlg(this);
    if (ui::ShowModal(dlg) != ui::mrOk)
        return;
    const int number = dlg.ObjectNumber();
    bool selected = false;
    if (number >= 0 && AktDevInst)
        if (TDataBasis* object = AktDevInst->GetObjectFromObjectNr(number); object && FormVerwAktiv)
            selected = FormVerwAktiv->SelectNode(object);
    if (!selected)
        ui::MessageBox(LoadCatalogueText(9120), LoadCatalogueText(9269), ui::MB_OK);
}

void TFormMain::ReconstructDevice() { Trace("TFormMain::ReconstructDevice"); }

int TFormMain::ReadDeviceImage(bool, const std::string&)
{
    Trace("TFormMain::ReadDeviceImage");
    return 0;
}

bool TFormMain::ReadDeviceCommunicationImage(const std::string&, int)
{
    Trace("TFormMain::ReadDeviceCommunicationImage");
    return false;
}

int TFormMain::ReconstructDeviceImage(bool, const std::string&, bool)
{
    Trace("TFormMain::ReconstructDeviceImage");
    return 0;
}

void TFormMain::RecoDataPrintToFile() { Trace("TFormMain::RecoDataPrintToFile"); }

// ---- Entries of later parts ----
void TFormMain::CreateDlgGlobalParameter()
{
    Trace("TFormMain::CreateDlgGlobalParameter");
    if (!EtsCdiLink || !AktDevInst || !FormVerwAktiv)
        return;
    TDataBasis* object = FormVerwAktiv->SelectedObject();
    if (!object)
        return;
    const int deviceId = static_cast<int>(AktDevInst->EtsDeviceId);
    TDlgGlobalParameter dlg(this, this, object, deviceId, EtsCdiLink.get());
    // While it is shown, WM_USER_GLOBALPARAMINITDATA rebuilds its grid.
    struct Offen : IDlgGlobalParameter {
        explicit Offen(TDlgGlobalParameter& d) : dlg(d) {}
        void InitData(WPARAM wParam, LPARAM lParam) override
        {
            dlg.InitData(static_cast<int>(wParam), static_cast<int>(lParam));
        }
        TDlgGlobalParameter& dlg;
    } offen(dlg);
    DlgGlobalParameter = &offen;
    ui::ShowModal(dlg);
    DlgGlobalParameter = nullptr;
}

void TFormMain::RebuildGroupAddressFolders()
{
    Trace("TFormMain::RebuildGroupAddressFolders");
    ::RebuildGroupAddressFolders(AktDevInst, Handle(), FormVerwAktiv, ListFormVerwMain);
}
