/*
 * Draws a 16 x 16 pixel symbol on a transparent ground: a rounded square in the given colour,
 * outlined darker, with the text centred in bold white.
 */
#include "platform/ui/Kachel.h"

#include <QFont>
#include <QPainter>

namespace ui {

QPixmap Kachel(const QColor& farbe, const QString& buchstabe)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(farbe.darker(150));
    p.setBrush(farbe);
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    QFont f = p.font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, buchstabe);
    return pixmap;
}

}  // namespace ui
