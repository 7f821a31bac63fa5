// The internal messages of the main window: business objects, project
// windows, the preview, the dialogs and the device instance send or post
// WM_USER+100 to WM_USER+189 to the main window's handle.
#include "mainwindow/Main.h"

#include "app/FehlerText.h"
#include "app/Guards.h"
#include "app/TextCatalogue.h"
#include "devicedata/DevInst.h"
#include "platform/basedlg/BaseDlg.h"
#include "platform/basicf/DataBasis.h"
#include "platform/basicf/MessageCodes.h"
#include "platform/dovralib/FunktionBasis.h"
#include "platform/gridlib/Cell.h"
#include "platform/logfkt/LogFkt.h"
#include "platform/marvoetsh/ObjektBasis.h"
#include "platform/basicf/Datentyp.h"
#include "platform/previewlib/PreviewLib.h"
#include "platform/previewlib/Zeichentabelle.h"
#include "platform/ui/Modal.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Turns a message parameter back into the pointer the sender packed into it. Nothing here checks
// that the object still exists; that check is made by PostedMessageValid and LiveObject.
template <class T>
T* Ptr(std::intptr_t v)
{
    return reinterpret_cast<T*>(v);
}

// The object, when it is still a registered object of the device.
TDataBasis* LiveObject(TDeviceInstanz* device, TDataBasis* object)
{
    // Without a device, or for a pointer the device no longer lists, the answer is nullptr. A
    // stale pointer from a posted message is turned into null this way and is never used.
    return device && device->IsLiveObject(object) ? object : nullptr;
}

}  // namespace

// Decides whether a posted message may still be handled, given that its lParam pointer may have
// died between posting and arrival. A zero lParam always passes, and so does every message not
// listed below.
bool TFormMain::PostedMessageValid(UINT msg, WPARAM wParam, LPARAM lParam) const
{
    (void)wParam;
    switch (msg) {
    // The activated window counts when it is either a project window or still registered in
    // ListFormVerwMain.
    case WM_USER_FORMVERWACTIVATED:
        // A window that was destroyed before the message arrived.
        return lParam == 0 || IsProjectWindow(Ptr<IFormVerwMain>(lParam)) ||
               std::find(ListFormVerwMain.begin(), ListFormVerwMain.end(), Ptr<IFormVerwMain>(lParam)) !=
                   ListFormVerwMain.end();
    case WM_USER_UPDATEPREVIEW:
    case WM_USER_SELECTFROMPREVIEW:
    case WM_USER_VIEWREFRESHED:
        // The object must still be registered with the current device. With no device, every
        // nonzero pointer is refused because LiveObject returns null.
        return lParam == 0 || LiveObject(AktDevInst, Ptr<TDataBasis>(lParam)) != nullptr;
    default:
        return true;
    }
}

// One switch over the message id. The returned LRESULT is the answer a SendMessage caller
// receives, and pointers travel in wParam and lParam. The device is read once into dev, so every
// case works on the same instance.
LRESULT TFormMain::Dispatch(UINT msg, WPARAM wParam, LPARAM lParam)
{
    TDeviceInstanz* dev = AktDevInst;
    // Several messages pack two numbers into wParam. For example, 0x00030005 gives lo 5 and hi 3.
    auto lo = static_cast<int>(LOWORD(wParam));
    auto hi = static_cast<int>(HIWORD(wParam));
    // Refreshes every registered window. Null entries are skipped and windows other than the
    // active one lose their cell (-1, -1). The active window is refreshed at the given cell only
    // when withActive is set, and is left untouched otherwise.
    auto refreshAll = [this](int activeCol, int activeRow, bool withActive) {
        for (IFormVerwMain* w : ListFormVerwMain) {
            if (!w)
                continue;
            if (w == FormVerwAktiv) {
                if (withActive)
                    w->AktualisiereAnsicht(nullptr, activeCol, activeRow);
            } else {
                w->AktualisiereAnsicht(nullptr, -1, -1);
            }
        }
    };

    switch (msg) {
    case WM_CLOSE:
        // Answers 1 after ApplCloseOrHide, whatever that call decides.
        ApplCloseOrHide(false, false, true, true, true);
        return 1;
    case WM_QUERYOPEN:
        for (IFormVerwMain* w : ListFormVerwMain)
            if (w && w->HasQuickHelp())
                w->ShowQuickHelp();
        return 1;

    // These messages are acknowledged with 0 and do nothing else.
    case WM_USER + 100:
    case WM_USER + 104:
    case WM_USER_VIEWREFRESHED:
    case WM_USER + 147:
    case WM_USER + 160:
        return 0;

    case WM_USER_GETDATAPOINTER: {
        TDataBasis* object = nullptr;
        // wParam is the handle looked up. The answer is the object pointer, or 0 when there is no
        // device or the lookup fails.
        if (dev && dev->GetDataPointer(static_cast<int>(wParam), object))
            return reinterpret_cast<LRESULT>(object);
        return 0;
    }
    case WM_USER_REFRESHALLVIEWS: {
        {
            // The hourglass guard is scoped so that it ends before the cursor is set back to
            // default on the next line.
            TCursorHourGlass hourGlass;
            refreshAll(static_cast<int>(static_cast<std::intptr_t>(wParam)), static_cast<int>(lParam), true);
        }
        Screen()->SetCursor(crDefault);
        return 0;
    }
    case WM_USER_GETDATENSATZ: {
        if (!dev)
            return 0;
        // A low word of 0xFFFF means no parent and is passed as -1. For example, wParam 0x0002FFFF
        // calls GetDatenSatz(2, -1, lParam).
        const int parent = lo == 0xFFFF ? -1 : lo;
        return reinterpret_cast<LRESULT>(dev->GetDatenSatz(hi, parent, static_cast<int>(lParam)));
    }
    case WM_USER_DELETENEXTDATENSATZ:
        // The argument order here is hi, lo, lParam, the same as for GetDatenSatz.
        if (dev)
            dev->DeleteNextDatenSatz(hi, lo, static_cast<int>(lParam));
        return 0;
    case WM_USER_SETDATACHANGED:
        if (DM)
            DM->DataChanged = true;
        return 0;
    case WM_USER_GETDEVICEVALUE:
        // Hands out the raw pointer held by EibHandle. The handle itself stays with the device.
        return dev ? reinterpret_cast<LRESULT>(dev->EibHandle.get()) : 0;
    case WM_USER_STARTTIMEOUT:
        return 0;
    case WM_USER_USERDEVICEMESSAGE:
        if (!dev)
            return 0;
        // Only the low byte of the device's answer reaches the caller.
        return static_cast<LRESULT>(
            static_cast<unsigned char>(dev->UserDeviceMessage(handle_, Ptr<tagRecUserDeviceMessage>(lParam))));
    case WM_USER_FILLGRID: {
        // A null object answers 0. Any other object answers 1, even when no window is active to
        // fill.
        if (lParam == 0)
            return 0;
        {
            TCursorHourGlass hourGlass;
            if (FormVerwAktiv)
                FormVerwAktiv->FillGridFrom(Ptr<TDataBasis>(lParam));
        }
        Screen()->SetCursor(crDefault);
        return 1;
    }
    case WM_USER_RELOADCOLORS:
        for (IFormVerwMain* w : ListFormVerwMain)
            if (w && DM)
                w->LoadColor(DM->ColorGridCommon, DM->ColorGridCell, DM->ColorGridTitle, DM->ColorGridCellReadOnly,
                             DM->Gitternetzlinien);
        // raise() runs even when there are no windows or no DM.
        raise();
        return 0;
    case WM_USER_SETACTIVECELL:
        // Without an active window, the first registered one becomes active. The list is sorted by
        // pointer value, so this is the one with the lowest address.
        if (!FormVerwAktiv && !ListFormVerwMain.empty())
            FormVerwAktiv = ListFormVerwMain.front();
        if (FormVerwAktiv && FormVerwAktiv->GridVisible())
            FormVerwAktiv->ActivateGridCell(static_cast<int>(static_cast<std::intptr_t>(wParam)),
                                            static_cast<int>(lParam));
        return 0;
    case WM_USER_RELOADSIZES:
        for (IFormVerwMain* w : ListFormVerwMain)
            if (w && DM)
                w->LoadSize(DM->GridAutoSize, DM->GridColDefSize);
        return 0;
    case WM_USER_UPDATETREENAMES: {
        {
            TCursorHourGlass hourGlass;
            // Every window gets new tree names and icons. Only windows other than the active one
            // also redraw, each at its own active cell.
            for (IFormVerwMain* w : ListFormVerwMain) {
                if (!w)
                    continue;
                w->UpdateTreeNamesAndIcon();
                if (w != FormVerwAktiv) {
                    int col = -1, row = -1;
                    w->GetGridActiveCell(col, row);
                    w->AktualisiereAnsicht(nullptr, col, row);
                }
            }
        }
        Screen()->SetCursor(crDefault);
        // The pending flag is cleared only after all windows were updated.
        if (DM)
            DM->ViewRefreshPending = false;
        return 0;
    }
    case WM_USER_RELEASECHARTAB:
        // The character table pointer is dropped before the table is cleared.
        CharTabWindow = nullptr;
        ClearPointerZeichentabelle();
        return 0;
    case WM_USER_PREVIEWCLOSED:
        DeletePreviewManager();
        return 0;
    case WM_USER_USERDEVICEREQUEST: {
        if (!dev)
            return 0;
        // The active tree is updated after the request, whatever answer the request gave.
        const int answer = dev->UserDeviceRequest(static_cast<int>(wParam), static_cast<int>(lParam));
        if (FormVerwAktiv)
            FormVerwAktiv->UpdateTreeNamesAndIcon();
        // Masked to the low byte: an answer of 0x1FF reaches the caller as 0xFF.
        return static_cast<LRESULT>(static_cast<unsigned char>(answer & 0xFF));
    }
    case WM_USER_PROGRESSCANCEL:
        // A zero lParam leaves the cancel flag and the progress dialog as they are.
        if (lParam != 0) {
            ProgressCancel = true;
            StopDlgProgress();
        }
        return 0;

    // The group-address operations of the current device.
    case WM_USER_LINKTOSUBGROUP: {
        if (!dev)
            return 0;
        // Every window is refreshed at cell 0, 0 whether or not the link succeeded.
        const bool linked = dev->LinkToSubGroup(static_cast<int>(wParam), static_cast<int>(lParam), true);
        for (IFormVerwMain* w : ListFormVerwMain)
            if (w)
                w->AktualisiereAnsicht(nullptr, 0, 0);
        return linked ? 1 : 0;
    }
    case WM_USER_UNLINKFROMSUBGROUP:
        return dev && dev->UnLinkFromSubGroup(static_cast<long>(wParam), static_cast<long>(lParam)) ? 1 : 0;
    case WM_USER_GETGRPADRNR:
        // lParam points to the caller's std::string, which GetGrpAdrNr fills. A zero lParam
        // answers 0 without calling the device.
        return dev && lParam && dev->GetGrpAdrNr(static_cast<int>(wParam), *Ptr<std::string>(lParam)) ? 1 : 0;
    case WM_USER_GETGRPADRNRASZAHL:
        return dev && lParam && dev->GetGrpAdrNrAsZahl(static_cast<int>(wParam), *Ptr<int>(lParam)) ? 1 : 0;
    case WM_USER_SETGRPADRSENDING:
    case WM_USER_RESETGRPADRSENDING:
        // Set and reset share one call. The third argument is true only for
        // WM_USER_SETGRPADRSENDING.
        return dev && dev->GrpAdrSendend(static_cast<int>(wParam), static_cast<int>(lParam),
                                         msg == WM_USER_SETGRPADRSENDING)
                   ? 1
                   : 0;
    case WM_USER_OPENDLGGRPADRTOOBJECT:
        // The object is checked for liveness first and then cast. A stale object, or one that is
        // not a TEtsObjekt, reaches OpenDlgGrpAdrToObject as nullptr.
        return dev && dev->OpenDlgGrpAdrToObject(dynamic_cast<TEtsObjekt*>(LiveObject(dev, Ptr<TDataBasis>(lParam))))
                   ? 1
                   : 0;
    case WM_USER_SETOBJIDENTTODATA:
        // Only the low byte of lParam is passed: 0x1234 gives 0x34.
        return dev && dev->SetObjIdentToData(static_cast<int>(wParam), static_cast<std::uint8_t>(lParam & 0xFF)) ? 1
                                                                                                                : 0;
    case WM_USER_OBJEKTFLAG:
        // The only handler whose failures come back as a message here: a
        // flag that cannot be read answers 0 after the box.
        try {
            if (!dev || !lParam)
                return 0;
            auto* request = Ptr<tagRecObjektFlag>(lParam);
            // A wParam of 0 changes the flag; any other value only checks it.
            return (wParam == 0 ? dev->ChangeObjektFlag(request) : dev->CheckObjektFlag(request)) ? 1 : 0;
        } catch (const std::exception& e) {
            ui::MessageBox(LoadCatalogueText(9134) + "\n\n" + FehlerText(e), LoadCatalogueText(9048),
                           ui::MB_OK | ui::MB_ICONWARNING);
            return 0;
        }

    case WM_USER_FORMVERWCREATED: {
        auto* w = Ptr<IFormVerwMain>(lParam);
        // A window destroyed before its registration arrived stays out.
        if (destroyedBeforeListed_.erase(w) > 0)
            return 0;
        // Only non-null windows that are not project windows join the list. Sorting keeps the list
        // ordered by pointer value, which the fallback in WM_USER_SETACTIVECELL relies on.
        if (w && !IsProjectWindow(w)) {
            ListFormVerwMain.push_back(w);
            std::sort(ListFormVerwMain.begin(), ListFormVerwMain.end());
        }
        return 0;
    }
    case WM_USER_FORMVERWDESTROYED: {
        auto* w = Ptr<IFormVerwMain>(lParam);
        // Project windows are removed at once. Any other window is remembered only while messages
        // are still pending, so that its WM_USER_FORMVERWCREATED arriving later is dropped.
        if (IsProjectWindow(w))
            RemoveProjectWindow(w);
        else if (w && win::PendingMessageCount() > 0)
            destroyedBeforeListed_.insert(w);
        return 0;
    }
    case WM_USER_FORMVERWACTIVATED: {
        auto* w = Ptr<IFormVerwMain>(lParam);
        if (w) {
            // The new active window is stored both here and in the device's FormVerw. A null
            // pointer changes neither.
            FormVerwAktiv = w;
            if (dev)
                dev->FormVerw = w;
        }
        return 0;
    }
    case WM_USER_ABGLEICHFORMVERW:
        AbgleichFormVerw(FormVerwAktiv);
        return 0;
    case WM_USER_GETPHYSADR:
        if (dev && lParam)
            dev->GetPhysAdr(static_cast<long>(wParam), *Ptr<std::string>(lParam));
        return 0;
    case WM_USER_ETSOBJEKTCHECK:
        if (dev)
            dev->EtsObjektCheck();
        return 0;
    case WM_USER_DATENTRANSPORT:
        if (!dev)
            return 0;
        return static_cast<LRESULT>(
            static_cast<unsigned char>(dev->WmUserDatenTransport(handle_, Ptr<tagRecDatenTransport>(lParam))));
    case WM_USER_REFRESHOTHERVIEWS: {
        {
            TCursorHourGlass hourGlass;
            refreshAll(-1, -1, false);
        }
        Screen()->SetCursor(crDefault);
        return 0;
    }
    case WM_USER_GETDATENSATZOFSYSTEM:
        // Like WM_USER_GETDATENSATZ, except that wParam is used whole and there is never a parent.
        return dev ? reinterpret_cast<LRESULT>(dev->GetDatenSatz(static_cast<int>(wParam), -1,
                                                                 static_cast<int>(lParam)))
                   : 0;
    case WM_USER_TREEUPDATE:
        // wParam 1 shows the hourglass and begins an update on every tree; any other value ends
        // the updates and restores the cursor. Callers send the two as a pair.
        if (wParam == 1) {
            Screen()->SetCursor(crHourGlass);
            for (IFormVerwMain* w : ListFormVerwMain)
                if (w && w->TreeNodes())
                    w->TreeNodes()->BeginUpdate();
        } else {
            for (IFormVerwMain* w : ListFormVerwMain)
                if (w && w->TreeNodes())
                    w->TreeNodes()->EndUpdate();
            Screen()->SetCursor(crDefault);
        }
        return 0;
    case WM_USER_UPDATEICONS:
        for (IFormVerwMain* w : ListFormVerwMain) {
            if (!w)
                continue;
            // Each window updates the icons of both objects. Either pointer may be null.
            w->UpdateIcon(Ptr<TDataBasis>(static_cast<std::intptr_t>(wParam)));
            w->UpdateIcon(Ptr<TDataBasis>(lParam));
        }
        return 0;
    case WM_USER_GRPADRLOADED:
        // Answers 1 when LoadGrpAdr gives a non-null result.
        return dev && dev->LoadGrpAdr() != nullptr ? 1 : 0;
    case WM_USER_NEWFORMVERW:
        if (DM)
            DM->ExecuteAction("AProjektierungsfenster");
        return 0;
    case WM_USER_UPDATEPREVIEW: {
        // The selection the preview asked for is not shown back to it; a
        // whole refresh always is, and leaves that one-shot standing.
        const bool whole = wParam != 0;
        // SelectFromPreview is a one-shot. After the preview picks a node, the next partial update
        // is skipped and clears the flag, and the one after that goes through. A whole update
        // (wParam nonzero) always goes through and leaves the flag set.
        if (PreviewManager && (whole || !SelectFromPreview)) {
            auto* object = Ptr<TDataBasis>(lParam);
            // A time switch is shown as itself (its name and "Schaltuhr").
            if (dev && dynamic_cast<TFunktionBasis*>(object) && object->GetDatentyp() != dtSchaltuhr) {
                TDataBasis* parent = nullptr;
                if (dev->GetDataPointer(object->GetParentHandle(), parent))
                    object = parent;
            }
            PreviewManager->UpdateData(object, whole, true);
        }
        if (!whole)
            SelectFromPreview = false;
        return 0;
    }
    case WM_USER_BUILDALLPROJECTFORMS:
        BuildAllProjectForms();
        return 0;
    case WM_USER_GETHIGHACCESS:
        return DM && DM->HighAccess ? 1 : 0;
    case WM_USER_SETNUMBERSELECTABLEGRPADR:
    case WM_USER_SETOBJEKTINTVALUE:
    case WM_USER_SETOBJEKTBOOLVALUE: {
        if (!dev)
            return 0;
        // lParam gives the object number and wParam the value. An unknown number, or one that is
        // not a TObjektBasis, answers 0.
        auto* object = dynamic_cast<TObjektBasis*>(GetObjectFromObjectNr(static_cast<int>(lParam)));
        if (!object)
            return 0;
        if (msg == WM_USER_SETNUMBERSELECTABLEGRPADR) {
            auto* ets = dynamic_cast<TEtsObjekt*>(object);
            if (!ets)
                return 0;
            ets->SetNumberSelectableGrpAdr(static_cast<int>(wParam));
        } else if (msg == WM_USER_SETOBJEKTINTVALUE) {
            object->SetObjektIntValue(static_cast<int>(wParam));
        } else {
            object->SetObjektBoolValue(wParam != 0);
        }
        // After any of the three setters, the object writes itself into its record, and the call
        // answers 1.
        object->WriteDatenSatz(dev->GetDatenSatz(object));
        return 1;
    }
    case WM_USER_SETCHARTABWINDOW:
        // Only the raw pointer is kept. WM_USER_RELEASECHARTAB sets it back to null.
        CharTabWindow = Ptr<void>(lParam);
        return 0;
    case WM_USER_UPDATEPREVIEWCHARDATA:
        if (dev && dev->CharSetStream) {
            // The stream is rewound so parsing starts at its first byte, whatever position an
            // earlier read left it at.
            dev->CharSetStream->SetPosition(0);
            if (LoadS19StreamToMap(dev->CharSetStream.get(), dev->CharMap) && PreviewManager) {
                // The preview receives a copy, and dev->CharMap stays with the device.
                const auto copy = dev->CharMap;
                PreviewManager->UpdateCharacterSet(copy);
            }
        }
        return 0;
    case WM_USER_SELECTFROMPREVIEW: {
        auto* object = Ptr<TDataBasis>(lParam);
        // Selecting the node that is already selected does nothing and leaves the one-shot flag as
        // it was.
        if (FormVerwAktiv && FormVerwAktiv->SelectedObject() != object) {
            // Only a selection made causes the update to be ignored.
            SelectFromPreview = FormVerwAktiv->SelectNode(object);
        }
        return 0;
    }
    case WM_USER_GLOBALPARAMINITDATA:
        if (DlgGlobalParameter) {
            {
                TCursorHourGlass hourGlass;
                // wParam and lParam are handed on unchanged. When no global parameter dialog is
                // open, the message does nothing.
                DlgGlobalParameter->InitData(wParam, lParam);
            }
            Screen()->SetCursor(crDefault);
        }
        return 0;
    case WM_USER_GETSHOWGLOBALPARAMETERTAG:
        return DM && DM->ShowGlobalParameterTag ? 1 : 0;
    case WM_USER_GRIDENTERCELL:
        if (FormVerwAktiv && lParam) {
            // The cell is copied out of the sender's memory before the window receives it.
            const TCell copy = *Ptr<TCell>(lParam);
            FormVerwAktiv->GridEnterCell(copy);
        }
        return 0;
    default:
        break;
    }
    // Messages in the preview event range are answered by the preview manager, or with 0 when
    // there is none. Every other unhandled message answers 0.
    if (msg >= WM_USER_PREVIEWEVENT && msg <= WM_USER_PREVIEWEVENT_LAST)
        return PreviewManager ? PreviewManager->Message(msg, wParam, lParam) : 0;
    // The inherited dispatch: nothing more to do here.
    return 0;
}
