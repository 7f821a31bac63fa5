/*
 * Converts settings colours to screen colours and ties one TDrawGridSE to its settings and to the
 * mouse wheel. Init gives the grid one column and one row and installs this object as event filter
 * on the grid and on its viewport. eventFilter then turns wheel input into whole notches, and each
 * notch becomes one single-step scroll. LoadColor and LoadSize pass converted settings on to the
 * grid and repaint its viewport. Every public entry except the two wheel handlers returns early
 * when no grid was given.
 */
#include "mainwindow/CtrlGrid.h"

#include "platform/gridlib/DrawGridSE.h"

#include <QScrollBar>
#include <QWheelEvent>

QColor TColorToQColor(TColor colour)
{
    const auto value = static_cast<std::uint32_t>(colour);
    // A set high byte marks a system colour whose low byte selects the entry. Any other value is
    // 0x00BBGGRR, so 0x00336699 gives red 0x99, green 0x66 and blue 0x33.
    if ((value & 0xFF000000u) == 0xFF000000u) {
        // System colours of the classic desktop scheme.
        switch (value & 0xFFu) {
        case 0x05: return QColor(Qt::white);             // window
        case 0x08: return QColor(Qt::black);             // window text
        case 0x0F: return QColor(0xd4, 0xd0, 0xc8);      // button face
        case 0x10: return QColor(0x80, 0x80, 0x80);      // button shadow
        case 0x12: return QColor(Qt::black);             // button text
        case 0x14: return QColor(Qt::white);             // highlight of buttons
        case 0x18: return QColor(0xff, 0xff, 0xe1);      // info background
        default: return QColor(0xd4, 0xd0, 0xc8);
        }
    }
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

TCtrlGrid::TCtrlGrid(TDrawGridSE* grid) : grid_(grid) { Init(); }

void TCtrlGrid::Init()
{
    if (!grid_)
        return;
    // The grid fills its parent's client area: the window's layout holds it.
    grid_->SetColCount(1);
    grid_->SetRowCount(1);
    // Wheel events reach the viewport first. Because eventFilter consumes them there, the grid's
    // own wheel scrolling never runs.
    grid_->viewport()->installEventFilter(this);
    grid_->installEventFilter(this);
}

void TCtrlGrid::LoadColor(TColor common, TColor cell, TColor title, TColor readOnly, int lineWidth)
{
    if (!grid_)
        return;
    grid_->LoadColor(TColorToQColor(common), TColorToQColor(cell), TColorToQColor(title), TColorToQColor(readOnly),
                     lineWidth);
    grid_->viewport()->update();
}

void TCtrlGrid::LoadSize(bool autoSize, int columnWidth)
{
    if (!grid_)
        return;
    // This compares against the mode before LoadSize replaces it. With the mode kept, only the
    // active field is resized; after a switch, the active cell goes back to the top left cell.
    const bool unchanged = grid_->GetAutoSize() == autoSize;
    grid_->LoadSize(autoSize, columnWidth);
    if (unchanged)
        grid_->ResizeAktivFeld();
    else
        grid_->SetActiveCell(0, 0);
    grid_->viewport()->update();
}

void TCtrlGrid::OnMouseWheelDown()
{
    // This reads grid_ without checking it, so it relies on eventFilter having checked grid_
    // first.
    QScrollBar* bar = grid_->verticalScrollBar();
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
}

void TCtrlGrid::OnMouseWheelUp()
{
    QScrollBar* bar = grid_->verticalScrollBar();
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
}

void TCtrlGrid::DeactivateActiveGridCell()
{
    if (grid_)
        grid_->DeleteZellenKomponente();
}

bool TCtrlGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel && grid_) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // Fine wheels and touchpads give parts of a notch: they add up.
        wheelRest_ += wheel->angleDelta().y();
        // 120 is one standard wheel notch. Integer division truncates toward zero, so a total of
        // -200 gives -1 notch and keeps -80 for the next event. Three touchpad steps of 40 give
        // one notch on the third.
        const int notches = wheelRest_ / 120;
        wheelRest_ -= notches * 120;
        for (int i = 0; i < std::abs(notches); ++i) {
            // A positive angle means the wheel was turned away from the user, which scrolls up.
            if (notches < 0)
                OnMouseWheelDown();
            else
                OnMouseWheelUp();
        }
        wheel->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
