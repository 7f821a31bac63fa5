/*
 * Shows a character set read from a stream as a grid of zoomed glyphs, each under its hex code, in
 * one tool window at a time. A file-local static QPointer, reached through Open, holds that window
 * and becomes null once the window is deleted; every free function goes through it. Zeichentabelle
 * loads the set, builds and places the window, registers a closer with SetZeichentabelle and
 * reports the window to the main window; closing clears that registration and posts a release
 * notice.
 */
#include "platform/previewlib/Zeichentabelle.h"

#include "platform/basicf/MessageCodes.h"
#include "platform/previewlib/DispChar.h"
#include "platform/previewlib/PreviewLib.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kPerRow = 16;
constexpr int kZoom = 3;
// One cell: the code above the zoomed glyph.
constexpr int kCellW = CharCols * kZoom + 14;
constexpr int kCodeH = 14;
constexpr int kCellH = kCodeH + CharRows * kZoom + 8;

class TZeichentabelle : public QWidget {
public:
    TZeichentabelle(QWidget* owner, HWND mainWindow, const TCharMap& chars)
        : QWidget(owner, Qt::Tool), mainWindow_(mainWindow), count_(static_cast<int>(chars.size()))
    {
        setObjectName("Zeichentabelle");
        // Closing deletes the widget, which nulls the QPointer in Open, so the next Zeichentabelle
        // call builds a new window.
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(QStringLiteral("Zeichentabelle"));
        auto* label = new QLabel;
        label->setPixmap(QPixmap::fromImage(Draw(chars)));
        auto* scroll = new QScrollArea(this);
        scroll->setWidget(label);
        scroll->setWidgetResizable(false);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(scroll);
        const QSize table = label->sizeHint();
        // The window takes the table's width plus 24 pixels but is never taller than 560 pixels; a
        // taller table scrolls inside the scroll area.
        resize(table.width() + 24, std::min(table.height() + 4, 560));
    }

    int Count() const { return count_; }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // The library forgets it at once, the main window when the notice
        // arrives.
        SetZeichentabelle(nullptr);
        PostMessage(mainWindow_, WM_USER_RELEASECHARTAB, 0, 0);
        event->accept();
    }

private:
    static QImage Draw(const TCharMap& chars)
    {
        // Rows are rounded up: 100 characters give (100 + 15) / 16 = 7 rows, the last holding 4.
        // The extra pixel in the image size keeps the right and bottom edges of the outermost cell
        // rectangles inside the image.
        const int rows = (static_cast<int>(chars.size()) + kPerRow - 1) / kPerRow;
        QImage image(kPerRow * kCellW + 1, rows * kCellH + 1, QImage::Format_RGB32);
        image.fill(Qt::white);
        QImage glyph(CharCols * kZoom, CharRows * kZoom, QImage::Format_RGB32);
        QPainter p(&image);
        QFont font = p.font();
        font.setPixelSize(10);
        p.setFont(font);
        int i = 0;
        for (const auto& [code, data] : chars) {
            const int x = (i % kPerRow) * kCellW, y = (i / kPerRow) * kCellH;
            p.setPen(QColor(190, 190, 190));
            p.drawRect(x, y, kCellW, kCellH);
            p.setPen(Qt::darkGray);
            // The code is shown in upper-case hex with at least two digits: code 10 reads "0A".
            p.drawText(QRect(x, y + 1, kCellW, kCodeH), Qt::AlignCenter,
                       QString::number(code, 16).toUpper().rightJustified(2, '0'));
            // Every character is painted into the one shared glyph image, which is copied into its
            // cell before the next character overwrites it.
            TDispCharBasis ch(&glyph);
            ch.SetZoom(kZoom);
            ch.SetColor(0x000000);
            ch.SetBackgroundColor(0xFFFFFF);
            ch.SetData(data);
            ch.Paint();
            p.drawImage(x + (kCellW - glyph.width()) / 2, y + kCodeH + 3, glyph);
            ++i;
        }
        return image;
    }

    HWND mainWindow_;
    int count_;
};

QPointer<TZeichentabelle>& Open()
{
    static QPointer<TZeichentabelle> open;
    return open;
}

}  // namespace

bool Zeichentabelle(QWidget* owner, HWND mainWindow, QWidget* mainForm, QApplication*, QScreen* screen,
                    rtl::TStream* stream)
{
    if (!stream)
        return false;
    // A second call only brings the open window forward; it keeps showing its old set even if this
    // stream holds another.
    if (Open()) {
        ZeichentabelleNachVorn();
        return true;
    }
    TCharMap chars;
    // The stream is read from its start, wherever an earlier reader left it.
    stream->SetPosition(0);
    if (!LoadS19StreamToMap(stream, chars) || chars.empty())
        return false;
    auto* window = new TZeichentabelle(owner, mainWindow, chars);
    Open() = window;
    // Beside the main window, inside the screen.
    const QRect area = screen ? screen->availableGeometry() : QRect();
    QPoint at = mainForm ? mainForm->geometry().topLeft() + QPoint(40, 60) : QPoint(40, 60);
    if (area.isValid()) {
        // The max keeps the upper bound at or above the lower one. With an area from 0 to 1919 and
        // a 600-pixel window, x 1500 becomes 1319. A window wider than the area sits at its left
        // edge.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - window->width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - window->height())));
    }
    window->move(at);
    // The closer looks the window up through Open when it runs, so it does nothing once the window
    // is gone.
    SetZeichentabelle([] {
        if (TZeichentabelle* w = Open())
            w->close();
    });
    window->show();
    // SendMessage returns only after the main window has handled the notice, so the main window
    // knows the table before this call returns.
    SendMessage(mainWindow, WM_USER_SETCHARTABWINDOW, 0, reinterpret_cast<LPARAM>(static_cast<QWidget*>(window)));
    return true;
}

// Forgets the window without closing it.
void ClearPointerZeichentabelle()
{
    Open() = nullptr;
    SetZeichentabelle(nullptr);
}

QWidget* ZeichentabelleFenster() { return Open().data(); }

int ZeichentabelleAnzahl() { return Open() ? Open()->Count() : 0; }

bool ZeichentabelleNachVorn()
{
    TZeichentabelle* w = Open();
    if (!w)
        return false;
    w->show();
    w->raise();
    w->activateWindow();
    return true;
}

void ZeichentabelleSchliessen()
{
    if (TZeichentabelle* w = Open())
        w->close();
}
