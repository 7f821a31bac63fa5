/*
 * Shows a bitmap with buttons over it and sends mouse events either to a button handler or to the
 * image handler. Callers draw on a button's canvas, which is not painted directly: Refresh copies
 * it into drawn_ with the transparent colour made truly transparent, so drawing shows only after
 * RefreshButton or RefreshImage(true). Buttons stay in the order they were added, so later ones
 * are painted over earlier ones and are hit-tested first. pressed_ remembers the clickable button
 * that took a mouse press, until the release.
 */
#include "platform/previewlib/PreviewImage.h"

#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace {

// The transparent colour as an opaque QRgb. New canvases are filled with it, and Refresh matches
// pixels against it with their alpha forced to full.
constexpr QRgb kTransparent = 0xFFFF00FF;
// The highlight of a selected button: a warm veil and a frame, visible on a
// dark front as on a light one.
constexpr QRgb kHighlightFill = qRgba(255, 200, 0, 110);
constexpr QRgb kHighlightFrame = qRgb(255, 140, 0);

}  // namespace

TImageButton::TImageButton(int buttonId, const TButtonData& data) : buttonId_(buttonId), data_(data)
{
    // A zero-sized record still gets a 1 x 1 canvas. The canvas starts all transparent, so a new
    // button lets the image show through.
    canvas_ = QImage(std::max(1, data.Width), std::max(1, data.Height), QImage::Format_RGB32);
    canvas_.fill(kTransparent);
    Refresh();
}

void TImageButton::Refresh()
{
    // Any pixel that equals the transparent colour, whatever its alpha byte (0x00FF00FF or
    // 0xFFFF00FF), becomes 0, a fully transparent pixel that drawImage leaves undrawn.
    drawn_ = canvas_.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < drawn_.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(drawn_.scanLine(y));
        for (int x = 0; x < drawn_.width(); ++x)
            if ((line[x] | 0xFF000000u) == kTransparent)
                line[x] = 0;
    }
}

TPreviewImage::TPreviewImage(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

TPreviewImage::~TPreviewImage() = default;

void TPreviewImage::SetImage(const TBitmap* bitmap, bool fit, bool repaint)
{
    if (!bitmap || bitmap->isNull())
        return;
    image_ = *bitmap;
    if (fit)
        resize(image_.size());
    if (repaint)
        update();
}

bool TPreviewImage::SetImage(const std::string& fileName, bool fit, bool repaint)
{
    // An empty name is a success that changes nothing.
    if (fileName.empty())
        return true;
    QImage image;
    if (!image.load(QString::fromStdString(fileName)))
        return false;
    SetImage(&image, fit, repaint);
    return true;
}

int TPreviewImage::NextButtonNumber() const
{
    // Takes the highest number in use plus one. With numbers 1, 2 and 5 the answer is 6, so a
    // number freed below the highest is reused only after 0xFFFF has been handed out.
    int highest = 0;
    for (const auto& b : buttons_)
        highest = std::max(highest, b->GetButtonId() & 0xFFFF);
    if (highest < 0xFFFF)
        return highest + 1;
    // Numbers run out only after 65535 additions to one image: take a gap.
    for (int n = 1; n <= 0xFFFF; ++n) {
        bool used = false;
        for (const auto& b : buttons_)
            used = used || (b->GetButtonId() & 0xFFFF) == n;
        if (!used)
            return n;
    }
    return -1;
}

int TPreviewImage::AddButtonToList(const TButtonData& data)
{
    // The image id is limited to 1..0x7FFF so the combined id stays a positive int, which
    // FindButton requires. For example, image 3 with number 6 gives 0x00030006.
    if (imageId_ <= 0 || imageId_ > 0x7FFF || data.Width <= 0 || data.Height <= 0)
        return -1;
    const int number = NextButtonNumber();
    if (number < 0)
        return -1;
    const int id = (imageId_ << 16) | number;
    buttons_.push_back(std::make_unique<TImageButton>(id, data));
    // Only the new button's rectangle is repainted.
    update(buttons_.back()->Rect());
    return id;
}

TImageButton* TPreviewImage::FindButton(int buttonId)
{
    if (buttonId <= 0)
        return nullptr;
    for (const auto& b : buttons_)
        if (b->GetButtonId() == buttonId)
            return b.get();
    return nullptr;
}

bool TPreviewImage::DeleteButton(int buttonId)
{
    for (auto it = buttons_.begin(); it != buttons_.end(); ++it)
        if (buttonId > 0 && (*it)->GetButtonId() == buttonId) {
            // A deleted button must not stay pressed, or the release would use a freed pointer.
            if (pressed_ == it->get())
                pressed_ = nullptr;
            update((*it)->Rect());
            // The iterator is invalid after erase, so the method returns at once.
            buttons_.erase(it);
            return true;
        }
    return false;
}

TCanvas* TPreviewImage::GetButtonCanvas(int buttonId)
{
    TImageButton* b = FindButton(buttonId);
    return b ? b->GetCanvas() : nullptr;
}

void TPreviewImage::SetButtonHint(int buttonId, const std::string& hint)
{
    if (TImageButton* b = FindButton(buttonId))
        b->data_.Hint = hint;
}

void TPreviewImage::SetButtonSelected(int buttonId, bool selected)
{
    TImageButton* b = FindButton(buttonId);
    if (!b)
        return;
    // Without multi-select, selecting a button deselects the others first. Deselecting a button
    // leaves the others as they are.
    if (selected && !multiSelect_)
        for (const auto& other : buttons_)
            if (other.get() != b && other->IsSelected()) {
                other->data_.Flags[TButtonData::Selected] = 0;
                update(other->Rect());
            }
    b->data_.Flags[TButtonData::Selected] = selected ? 1 : 0;
    update(b->Rect());
}

void TPreviewImage::DeselectAllButton()
{
    for (const auto& b : buttons_)
        if (b->IsSelected()) {
            b->data_.Flags[TButtonData::Selected] = 0;
            update(b->Rect());
        }
}

void TPreviewImage::RefreshButton(int buttonId)
{
    if (TImageButton* b = FindButton(buttonId)) {
        b->Refresh();
        update(b->Rect());
    }
}

void TPreviewImage::RefreshImage(bool buttonsToo)
{
    if (buttonsToo)
        for (const auto& b : buttons_)
            b->Refresh();
    update();
}

void TPreviewImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!image_.isNull())
        p.drawImage(0, 0, image_);
    // Buttons are painted after the image, in list order. The highlight or frame is drawn even
    // when the canvas itself is invisible, and the plain frame only when no highlight is shown.
    for (const auto& b : buttons_) {
        const QRect r = b->Rect();
        if (b->Flag(TButtonData::Visible))
            p.drawImage(r.topLeft(), b->drawn_);
        if (b->IsSelected() && b->Flag(TButtonData::ShowsSelection)) {
            p.fillRect(r, QColor::fromRgba(kHighlightFill));
            p.setPen(QPen(QColor::fromRgb(kHighlightFrame), 2));
            p.drawRect(r.adjusted(1, 1, -1, -1));
        } else if (b->Flag(TButtonData::Framed)) {
            p.setPen(QPen(QColor(128, 128, 128), 1));
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }
    }
}

TImageButton* TPreviewImage::ButtonAt(QPoint pos, bool clickableOnly)
{
    // The last added lies on top.
    for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it)
        if ((*it)->Rect().contains(pos) && (!clickableOnly || (*it)->Flag(TButtonData::Clickable)))
            return it->get();
    return nullptr;
}

bool TPreviewImage::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The widget's own hint applies unless a button, clickable or not, lies under the mouse. A
        // button whose hint flag is off gives an empty hint, which hides the tooltip.
        std::string hint = hint_;
        if (TImageButton* b = ButtonAt(help->pos(), false))
            hint = b->Flag(TButtonData::ShowsHint) ? b->GetHint() : std::string();
        if (hint.empty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), QString::fromStdString(hint), this);
        return true;
    }
    return QWidget::event(event);
}

void TPreviewImage::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // Only a clickable button can be pressed. Anywhere else the press goes to the image handler.
    pressed_ = ButtonAt(pos, true);
    if (pressed_) {
        if (OnButtonEvent)
            OnButtonEvent(this, pressed_, Event::MouseDown);
    } else if (OnImageEvent) {
        OnImageEvent(this, Event::MouseDown, event->buttons(), pos);
    }
}

void TPreviewImage::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    TImageButton* pressed = pressed_;
    // Cleared before the handlers run, so a later press starts fresh even if a handler deletes the
    // button.
    pressed_ = nullptr;
    if (pressed) {
        // The handlers may delete buttons: work on the id, not the pointer.
        const int id = pressed->GetButtonId();
        // Taken before the handlers run, because after them the button may no longer exist.
        const bool inside = pressed->Rect().contains(pos);
        if (OnButtonEvent)
            OnButtonEvent(this, pressed, Event::MouseUp);
        TImageButton* still = FindButton(id);
        // A click is the left button's, as on the image.
        if (still && inside && event->button() == Qt::LeftButton && OnButtonEvent)
            OnButtonEvent(this, still, Event::Click);
        return;
    }
    if (OnImageEvent) {
        OnImageEvent(this, Event::MouseUp, event->buttons(), pos);
        // A release inside the widget with the left button also counts as a click on the image.
        if (rect().contains(pos) && event->button() == Qt::LeftButton)
            OnImageEvent(this, Event::Click, event->buttons(), pos);
    }
}

void TPreviewImage::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (TImageButton* b = ButtonAt(pos, true)) {
        // On a clickable button only the left button's double-click is reported. On the image
        // every mouse button's double-click is reported.
        if (OnButtonEvent && event->button() == Qt::LeftButton)
            OnButtonEvent(this, b, Event::DblClick);
    } else if (OnImageEvent) {
        OnImageEvent(this, Event::DblClick, event->buttons(), pos);
    }
}

void TPreviewImage::mouseMoveEvent(QMouseEvent* event)
{
    TImageButton* b = ButtonAt(event->position().toPoint(), true);
    // The hand cursor appears only over clickable buttons that ask for it.
    setCursor(b && b->Flag(TButtonData::HandCursor) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}
