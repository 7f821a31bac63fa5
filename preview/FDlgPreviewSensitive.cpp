/*
 * Provides the preview window that holds the device pictures (images) and the clickable areas on
 * them (buttons), either inside the owner's MDI area or as a tool window. Images get ids from
 * NextImageId; a button id carries its image id in its upper 16 bits, so every per-button call
 * first finds the image with GetImageId. Mouse events from images and buttons come back through
 * callbacks set in AddImage and are sent synchronously to the target window as WM_USER messages,
 * except a right-button press, which opens the popup menu. A close request always notifies the
 * target but is accepted only after SetClosePermission(true).
 */
#include "preview/FDlgPreviewSensitive.h"

#include "app/DaMo.h"
#include "app/TextCatalogue.h"
#include "platform/basicf/MessageCodes.h"
#include "platform/ui/Modal.h"

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTimer>

#include <algorithm>

namespace {
// The stay-on-top timer keeps the window above the project windows.
constexpr int kStayOnTopMs = 100;
// Target value meaning "no target": closeEvent posts no close notice to it.
const HWND kNoTarget = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));

// Looks first at the central widget of a main window, then at any QMdiArea below the owner; a null
// owner gives no area.
QMdiArea* MdiAreaOf(QWidget* owner)
{
    if (auto* main = qobject_cast<QMainWindow*>(owner))
        if (auto* mdi = qobject_cast<QMdiArea*>(main->centralWidget()))
            return mdi;
    return owner ? owner->findChild<QMdiArea*>() : nullptr;
}
}  // namespace

// With an MDI area the widget is wrapped in a sub-window that stays hidden until ShowWindow;
// without one it becomes a Qt::Tool window of the owner. FormCreate runs last, because it sets the
// caption on sub_ as well.
TFDlgPreviewSensitive::TFDlgPreviewSensitive(QWidget* owner, HWND target) : target_(target)
{
    setObjectName("FDlgPreviewSensitive");
    // Closing must never delete the widget: the preview manager deletes it itself.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The opaque light-grey background also gives Render its fill colour.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(240, 240, 240));  // clBtnFace
    setPalette(pal);
    setAutoFillBackground(true);
    if (QMdiArea* mdi = MdiAreaOf(owner)) {
        sub_ = new QMdiSubWindow(mdi->viewport());
        sub_->setWidget(this);
        // The sub-window survives a close too, so a refused close leaves the frame in place.
        sub_->setAttribute(Qt::WA_DeleteOnClose, false);
        sub_->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                             Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
        mdi->addSubWindow(sub_);
        sub_->hide();
    } else {
        setParent(owner, Qt::Tool);
    }
    FormCreate();
}

// The images are deleted explicitly before the sub-window is detached and handed to the event loop
// for deletion.
TFDlgPreviewSensitive::~TFDlgPreviewSensitive()
{
    // FormDestroy
    ClearImages();
    if (sub_) {
        // sub_ is cleared before the detach, so Frame() from then on returns the widget itself.
        QMdiSubWindow* sub = sub_;
        sub_ = nullptr;
        sub->setWidget(nullptr);
        sub->deleteLater();
        sub->hide();
    }
}

void TFDlgPreviewSensitive::FormCreate()
{
    const QString caption = QString::fromStdString(LoadCatalogueText(11073));  // "Vorschau"
    setWindowTitle(caption);
    if (sub_)
        sub_->setWindowTitle(caption);
    // The timer only raises the frame while it runs; SetStayOnTop starts and stops it.
    timerStayOnTop_ = new QTimer(this);
    timerStayOnTop_->setInterval(kStayOnTopMs);
    connect(timerStayOnTop_, &QTimer::timeout, this, [this] { TimerStayOnTopTimer(); });
    popup_ = new QMenu(this);
    popup_->setObjectName("PopupMenuPreview");
    // Without DM or its action the menu stays empty, and SendImageEvent then forwards right-button
    // presses like any other event.
    if (DM)
        if (QAction* a = DM->Action("APreviewAlwaysOnTop"))
            popup_->addAction(a);  // item AlwayOnTop
}

QWidget* TFDlgPreviewSensitive::Frame() const
{
    // const_cast only because Frame() is const but hands out a widget to move and raise.
    return sub_ ? static_cast<QWidget*>(sub_) : const_cast<TFDlgPreviewSensitive*>(this);
}

int TFDlgPreviewSensitive::Left() const { return Frame()->x(); }
int TFDlgPreviewSensitive::Top() const { return Frame()->y(); }

// Button id 0x20005 gives image 2; a zero or negative button id gives -1, which FindImage treats
// as not found.
int TFDlgPreviewSensitive::GetImageId(int buttonId) { return buttonId <= 0 ? -1 : buttonId >> 16; }

// Returns 1 for no images, else the first gap above the smallest id in use. Example: ids {1, 2, 4}
// give 3; ids {2, 3} give 4, because a gap below the smallest id is not looked for. Once ids reach
// 0xFFFF with no gap it returns -1.
int TFDlgPreviewSensitive::NextImageId() const
{
    if (images_.empty())
        return 1;
    std::vector<int> ids;
    for (TPreviewImage* image : images_)
        ids.push_back(image->GetImageId());
    std::sort(ids.begin(), ids.end());
    for (std::size_t i = 0; i + 1 < ids.size(); ++i)
        if (ids[i + 1] != ids[i] + 1)
            return ids[i] + 1;
    // The 0xFFFF limit keeps an image id within the 16 bits a button id has room for.
    return ids.back() < 0xFFFF ? ids.back() + 1 : -1;
}

int TFDlgPreviewSensitive::AddImage(const TImageData& data)
{
    auto* image = new TPreviewImage(this);
    image->move(data.Left, data.Top);
    // Only with both Right and Bottom given is the image sized from the rectangle; otherwise its
    // size is left to the image itself.
    if (data.Right >= 0 && data.Bottom >= 0)
        image->resize(data.Right - data.Left, data.Bottom - data.Top);
    image->SetMultiSelect(data.MultiSelect);
    // With ShowHint off, the hint is cleared rather than kept.
    image->SetHint(data.ShowHint ? data.Hint : std::string());
    const int id = NextImageId();
    image->SetImageId(id);
    // Both the bitmap and the file name are handed on; which one takes effect depends on
    // TPreviewImage.
    image->SetImage(data.Bitmap, true, true);
    image->SetImage(data.FileName, true, true);
    // The callbacks capture this; images are deleted in ClearImages, at the latest from the
    // destructor, so none outlives the window.
    image->OnImageEvent = [this](TPreviewImage* i, TPreviewImage::Event e, Qt::MouseButtons b, QPoint p) {
        SendImageEvent(i, e, b, p);
    };
    image->OnButtonEvent = [this](TPreviewImage*, TImageButton* button, TPreviewImage::Event e) {
        SendButtonEvent(button, e);
    };
    image->show();
    images_.push_back(image);
    return id;
}

// Ids of zero or below never match; otherwise this is a linear search that returns the first image
// with the id.
TPreviewImage* TFDlgPreviewSensitive::FindImage(int imageId) const
{
    if (imageId <= 0)
        return nullptr;
    for (TPreviewImage* image : images_)
        if (image->GetImageId() == imageId)
            return image;
    return nullptr;
}

// Returns the new button id from the image, or -1 when the image id is unknown.
int TFDlgPreviewSensitive::AddButton(int imageId, const TButtonData& data)
{
    TPreviewImage* image = FindImage(imageId);
    return image ? image->AddButtonToList(data) : -1;
}

bool TFDlgPreviewSensitive::DeleteButton(int buttonId)
{
    TPreviewImage* image = FindImage(GetImageId(buttonId));
    return image && image->DeleteButton(buttonId);
}

TCanvas* TFDlgPreviewSensitive::GetButtonCanvas(int buttonId)
{
    TPreviewImage* image = FindImage(GetImageId(buttonId));
    return image ? image->GetButtonCanvas(buttonId) : nullptr;
}

void TFDlgPreviewSensitive::SetButtonHint(int buttonId, const std::string& hint)
{
    if (TPreviewImage* image = FindImage(GetImageId(buttonId)))
        image->SetButtonHint(buttonId, hint);
}

void TFDlgPreviewSensitive::SelectButton(int buttonId, bool selected)
{
    TPreviewImage* image = FindImage(GetImageId(buttonId));
    if (!image)
        return;
    // Selecting a button clears the selection on every other image; within its own image,
    // SetButtonSelected handles it.
    if (selected)
        for (TPreviewImage* other : images_)
            if (other != image)
                other->DeselectAllButton();
    image->SetButtonSelected(buttonId, selected);
}

void TFDlgPreviewSensitive::RefreshButton(int buttonId)
{
    if (TPreviewImage* image = FindImage(GetImageId(buttonId)))
        image->RefreshButton(buttonId);
}

// imageId -1 refreshes every image; any other id refreshes only that one.
void TFDlgPreviewSensitive::RefreshImage(int imageId)
{
    if (imageId == -1) {
        for (TPreviewImage* image : images_)
            image->RefreshImage(true);
        return;
    }
    if (TPreviewImage* image = FindImage(imageId))
        image->RefreshImage(true);
}

void TFDlgPreviewSensitive::SetImageBitmap(int imageId, const TBitmap* bitmap, bool fit, bool repaint)
{
    if (TPreviewImage* image = FindImage(imageId))
        image->SetImage(bitmap, fit, repaint);
}

void TFDlgPreviewSensitive::ClearImages()
{
    // images_ is emptied before the deletes, so nothing reached during a delete still sees the
    // images being destroyed.
    std::vector<TPreviewImage*> images;
    images.swap(images_);
    for (TPreviewImage* image : images)
        delete image;
}

// right and bottom are the client width and height, not coordinates: left and top only place the
// frame.
void TFDlgPreviewSensitive::SetWindowSize(bool centre, int left, int top, int right, int bottom)
{
    // Both negative: the size covers every image from the origin. Example: a 160x300 image at
    // (0,0) and a 120x16 one at (21,25) give max(160,141) by max(300,41), so 160x300. With no
    // images the size stays 0 and an error box is shown instead.
    if (right < 0 && bottom < 0) {
        int height = 0, width = 0;
        for (TPreviewImage* image : images_) {
            height = std::max(height, image->y() + image->height());
            width = std::max(width, image->x() + image->width());
        }
        if (height < 1 || width < 1)
            ui::MessageBox("Error: Incorrect Windowsize!", LoadCatalogueText(9099), ui::MB_OK);
        else
            setFixedSize(width, height);
    } else {
        // Only one of them negative: that side is clamped to 0.
        setFixedSize(std::max(0, right), std::max(0, bottom));
    }
    // The sub-window is refit to the new fixed client size before it is placed.
    if (sub_)
        sub_->adjustSize();
    QWidget* frame = Frame();
    if (centre) {
        const QWidget* area = frame->parentWidget();
        // Centring uses the parent's size, or 800x600 for a frame without a parent.
        const QSize space = area ? area->size() : QSize(800, 600);
        frame->move((space.width() - frame->width()) / 2, (space.height() - frame->height()) / 2);
    } else {
        frame->move(left, top);
    }
}

void TFDlgPreviewSensitive::SetStayOnTop(bool on)
{
    if (on)
        timerStayOnTop_->start();
    else
        timerStayOnTop_->stop();
}

// Tells whether the stay-on-top timer is currently running.
bool TFDlgPreviewSensitive::StayOnTopRunning() const { return timerStayOnTop_->isActive(); }

void TFDlgPreviewSensitive::TimerStayOnTopTimer()
{
    // Above the project windows, without taking the focus.
    Frame()->raise();
}

// Both the widget and its frame must be shown; the sub-window was hidden in the constructor.
void TFDlgPreviewSensitive::ShowWindow()
{
    show();
    if (sub_)
        sub_->show();
}

void TFDlgPreviewSensitive::BringToFront()
{
    ShowWindow();
    Frame()->raise();
}

// Closing the frame goes through the same closeEvent path as a click on the close box.
void TFDlgPreviewSensitive::CloseByUser()
{
    if (sub_)
        sub_->close();
    else
        close();
}

// The client area at its current size on an opaque window-colour background, with the child images
// drawn in.
QImage TFDlgPreviewSensitive::Render()
{
    QImage out(size(), QImage::Format_RGB32);
    out.fill(palette().color(QPalette::Window));
    render(&out, QPoint(), QRegion(), QWidget::DrawChildren);
    return out;
}

void TFDlgPreviewSensitive::closeEvent(QCloseEvent* event)
{
    // FormCloseQuery: only the preview manager may close the window.
    if (target_ != kNoTarget)
        PostMessage(target_, WM_USER_PREVIEWCLOSED, 0, 0);
    if (closePermission_)
        event->accept();
    else
        event->ignore();
}

void TFDlgPreviewSensitive::SendImageEvent(TPreviewImage* image, TPreviewImage::Event event,
                                           Qt::MouseButtons buttons, QPoint pos)
{
    // A right-button press opens the popup at the press point in global coordinates, and the
    // target does not see it.
    if (event == TPreviewImage::Event::MouseDown && (buttons & Qt::RightButton) && popup_ &&
        !popup_->actions().isEmpty()) {
        popup_->popup(image->mapToGlobal(pos));
        return;
    }
    // The Event value indexes the table, whose order matches the switch in
    // TPreviewManager::Message: 163 click, 164 double click, 165 mouse down, 166 mouse up. wParam
    // carries the image id, lParam the image's tag.
    static constexpr UINT kCodes[] = {WM_USER + 163, WM_USER + 164, WM_USER + 165, WM_USER + 166};
    SendMessage(target_, kCodes[static_cast<int>(event)], static_cast<WPARAM>(image->GetImageId()),
                static_cast<LPARAM>(image->GetTag()));
}

void TFDlgPreviewSensitive::SendButtonEvent(TImageButton* button, TPreviewImage::Event event)
{
    // Button events use 167 to 170 in the same order; wParam is the button id, from which the
    // manager gets the image id, and lParam the button's identifier.
    static constexpr UINT kCodes[] = {WM_USER + 167, WM_USER + 168, WM_USER + 169, WM_USER + 170};
    SendMessage(target_, kCodes[static_cast<int>(event)], static_cast<WPARAM>(button->GetButtonId()),
                static_cast<LPARAM>(button->GetIdentifier()));
}
