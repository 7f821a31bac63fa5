/*
 * Drives the preview window for a device: Init creates the window, copies the device's character
 * map and reads the stored position, Show sizes, places and shows the window, and the destructor
 * saves the position before deleting it. Each clickable element is recorded as a TPreviewData
 * entry keyed by identifier, and the entry owns up to two display lines drawn from the manager's
 * copy of the character map. Window messages are routed by Message to the abstract handlers. Tree
 * selection is asked for asynchronously by posting to the target window.
 */
#include "preview/PreviewManager.h"

#include "app/DaMo.h"
#include "app/KeyNames.h"
#include "app/MyRegistry.h"
#include "devicedata/DevInst.h"
#include "platform/basicf/MessageCodes.h"
#include "platform/ui/PrinterSetup.h"

#include <QPainter>
#include <QPrinter>
#include <QWidget>

#include <algorithm>

// Nothing is created here; the window appears only in Init, and every other method checks window_.
TPreviewManager::TPreviewManager(QWidget* owner, HWND targetWindow, TDeviceInstanz* device)
    : target_(targetWindow), device_(device), owner_(owner)
{
}

TPreviewManager::~TPreviewManager()
{
    // The position is saved while the window still exists, and only after Show set shown_.
    if (window_) {
        SetRegData();
        // Close permission is granted before the delete, keeping to the window's rule that only
        // the manager ends it.
        window_->SetClosePermission(true);
        delete window_;
        window_ = nullptr;
    }
    // The lines are deleted after the window; they draw on the canvases of its buttons.
    for (TPreviewData& entry : previewData_) {
        delete entry.Zeile1;
        delete entry.Zeile2;
    }
    previewData_.clear();
    chars_.clear();
}

bool TPreviewManager::Init(TDataBasis*)
{
    // Without a device no window is made, and Init returns false.
    if (!device_)
        return false;
    // An MDI child of the owner when it has an MDI area.
    window_ = new TFDlgPreviewSensitive(owner_, target_);
    // The map is copied, so later device changes reach the lines only through UpdateCharacterSet.
    SetCharData(device_->CharMap);
    GetRegData();
    return true;
}

void TPreviewManager::Print()
{
    // The window as it is drawn, on the program's printer.
    if (!window_)
        return;
    // The page is printed when the painter is destroyed at the end of the function.
    QPainter painter;
    if (painter.begin(&ui::Printer()))
        window_->render(&painter);
}

void TPreviewManager::GetRegData()
{
    // 200/200 is the position when there is no DM or no stored key.
    top_ = 200;
    left_ = 200;
    if (!DM)
        return;
    TMyRegistry reg;
    reg.ReadIniInteger(DM->IniFile, KeyWindow, KeyPreviewPosTop, top_, 200);
    reg.ReadIniInteger(DM->IniFile, KeyWindow, KeyPreviewPosLeft, left_, 200);
}

void TPreviewManager::SetRegData()
{
    // Only a window that was placed has a position worth keeping.
    if (!window_ || !shown_ || !DM)
        return;
    TMyRegistry reg;
    // Negative positions are stored as 0.
    reg.WriteIniInteger(DM->IniFile, KeyWindow, KeyPreviewPosTop, std::max(0, window_->Top()));
    reg.WriteIniInteger(DM->IniFile, KeyWindow, KeyPreviewPosLeft, std::max(0, window_->Left()));
}

void TPreviewManager::Show()
{
    if (!window_)
        return;
    // The images are refreshed before the window is sized round them.
    window_->RefreshImage(-1);
    window_->SetWindowSize(false, left_, top_, -1, -1);
    // A position stored on a larger screen, or a negative one, would put the
    // window where nobody sees it: it goes inside the area it lives in.
    QWidget* frame = window_->Frame();
    // Example: an area 800 wide, a frame 300 wide and a stored left of 700 give maxLeft 500, so
    // the frame moves to x 500.
    if (const QWidget* area = frame->parentWidget()) {
        const int maxLeft = std::max(0, area->width() - frame->width());
        const int maxTop = std::max(0, area->height() - frame->height());
        frame->move(std::clamp(frame->x(), 0, maxLeft), std::clamp(frame->y(), 0, maxTop));
    } else {
        frame->move(std::max(0, frame->x()), std::max(0, frame->y()));
    }
    window_->ShowWindow();
    // From now on SetRegData writes the position.
    shown_ = true;
}

void TPreviewManager::StayOnTop(bool on)
{
    if (window_)
        window_->SetStayOnTop(on);
}

void TPreviewManager::BringToFront()
{
    if (window_)
        window_->BringToFront();
}

void TPreviewManager::UpdateCharacterSet(const std::map<int, std::vector<unsigned long>>& chars)
{
    SetCharData(chars);
    // Each line gets the manager's fresh copy and redraws, then its button is refreshed so the new
    // drawing shows.
    for (TPreviewData& entry : previewData_) {
        for (TDisplayZeile* line : {entry.Zeile1, entry.Zeile2})
            if (line) {
                line->SetCharData(chars_);
                line->Draw();
            }
        if (window_)
            window_->RefreshButton(entry.ButtonId);
    }
}

LRESULT TPreviewManager::Message(UINT msg, WPARAM wParam, LPARAM lParam)
{
    const int w = static_cast<int>(wParam);
    const int l = static_cast<int>(lParam);
    // Only button messages carry a button id in wParam; image messages pass wParam straight
    // through as the image id.
    const int imageId = window_ ? TFDlgPreviewSensitive::GetImageId(w) : -1;
    switch (msg) {
    case WM_USER + 163:
        return OnImageClick(w, l);
    case WM_USER + 164:
        return OnImageDblClick(w, l);
    case WM_USER + 165:
        return OnImageMouseDown(w, l);
    case WM_USER + 166:
        return OnImageMouseUp(w, l);
    case WM_USER + 167:
        return OnButtonClick(imageId, w, l);
    case WM_USER + 168:
        return OnButtonDblClick(imageId, w, l);
    case WM_USER + 169:
        return OnButtonMouseDown(imageId, w, l);
    case WM_USER + 170:
        return OnButtonMouseUp(imageId, w, l);
    default:
        return 0;
    }
}

// A linear search; identifiers stay unique because ChangeOrAddPreviewData replaces an entry
// instead of adding a second one. Pointers into the std::list stay valid while other entries are
// added or erased.
TPreviewData* TPreviewManager::GetPreviewData(int identifier)
{
    for (TPreviewData& entry : previewData_)
        if (entry.Identifier == identifier)
            return &entry;
    return nullptr;
}

void TPreviewManager::ChangeOrAddPreviewData(TDataBasis* data, int identifier, int buttonId, int imageId,
                                             TDisplayZeile* zeile1, TDisplayZeile* zeile2)
{
    // imageId -1 means "take it from the button id"; without a window nothing is stored at all.
    if (imageId < 0) {
        if (!window_)
            return;
        imageId = TFDlgPreviewSensitive::GetImageId(buttonId);
    }
    // The entry takes ownership of zeile1 and zeile2.
    const TPreviewData entry{data, buttonId, imageId, identifier, zeile1, zeile2};
    if (TPreviewData* existing = GetPreviewData(identifier)) {
        // Callers pass back the lines the entry holds; one not passed back
        // would be lost, so it goes.
        for (TDisplayZeile* old : {existing->Zeile1, existing->Zeile2})
            if (old && old != zeile1 && old != zeile2)
                delete old;
        *existing = entry;
        return;
    }
    previewData_.push_back(entry);
}

// Removes only the first entry with the identifier and deletes its lines.
void TPreviewManager::DeletePreviewDataByIdentifier(int identifier)
{
    for (auto it = previewData_.begin(); it != previewData_.end(); ++it)
        if (it->Identifier == identifier) {
            delete it->Zeile1;
            delete it->Zeile2;
            previewData_.erase(it);
            return;
        }
}

void TPreviewManager::SelectTreeNode(TDataBasis* data)
{
    // Posted, not sent, so the main window selects the node after the current event has been
    // handled.
    PostMessage(target_, WM_USER_SELECTFROMPREVIEW, 0, reinterpret_cast<LPARAM>(data));
}
