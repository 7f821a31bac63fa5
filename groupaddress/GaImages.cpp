/*
 * Draws the small 16-pixel status icons and the lettered tree icons with QPainter. Each picture is
 * drawn at most once per key and kept in a function-local static map. CheckImage caches by index
 * alone. TreeImage picks a colour and a letter, gets a tile from ui::Kachel, optionally paints the
 * overlay on it, and caches by index and overlay together.
 */
#include "groupaddress/GaImages.h"

#include "platform/ui/Kachel.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <map>
#include <utility>

namespace gaimages {

namespace {

// Overlay 0: a red bar across the lower right corner.
void Ueberlagerung(QPixmap& pixmap)
{
    // Paints onto the caller's pixmap in place: an 8-pixel disc whose box starts at 7.5, with a
    // white dash across its middle at y 11.5.
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(QColor(0xd0, 0x20, 0x20));
    p.drawEllipse(QRectF(7.5, 7.5, 8, 8));
    p.setPen(QPen(Qt::white, 1.6));
    p.drawLine(QPointF(9.5, 11.5), QPointF(13.5, 11.5));
}

QPixmap Zustand(int index)
{
    QPixmap pixmap(16, 16);
    // A new QPixmap's contents are undefined, so without this fill the corners around each shape
    // would show stray pixels.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Every index other than 3 or 4 draws the red cross, including 5 and out-of-range values.
    switch (index) {
    case 3: {  // in order: a green tick
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2e, 0x9d, 0x3a));
        p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
        p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath haken;
        haken.moveTo(4, 8.5);
        haken.lineTo(7, 11.5);
        haken.lineTo(12, 5);
        p.setBrush(Qt::NoBrush);
        p.drawPath(haken);
        break;
    }
    case 4: {  // wrong type: an amber triangle with "!"
        QPainterPath dreieck;
        dreieck.moveTo(8, 1);
        dreieck.lineTo(15.5, 14.5);
        dreieck.lineTo(0.5, 14.5);
        dreieck.closeSubpath();
        p.setPen(QColor(0xa0, 0x70, 0x00));
        p.setBrush(QColor(0xf0, 0xb0, 0x10));
        p.drawPath(dreieck);
        QFont f = p.font();
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::black);
        // The text box starts at y 4, so the "!" is centred lower, in the wider part of the
        // triangle.
        p.drawText(QRect(0, 4, 16, 11), Qt::AlignCenter, QStringLiteral("!"));
        break;
    }
    default: {  // missing: a red cross
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xc8, 0x24, 0x24));
        p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
        p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5, 5), QPointF(11, 11));
        p.drawLine(QPointF(11, 5), QPointF(5, 11));
        break;
    }
    }
    return pixmap;
}

}  // namespace

QIcon CheckImage(int index)
{
    // Filled lazily: find first, so Zustand only runs the first time an index is asked for.
    static std::map<int, QIcon> cache;
    auto it = cache.find(index);
    if (it == cache.end())
        it = cache.emplace(index, QIcon(Zustand(index))).first;
    return it->second;
}

QIcon TreeImage(int index, bool overlay)
{
    static std::map<std::pair<int, bool>, QIcon> cache;
    // Pairing index with overlay keeps the plain and overlaid pictures as separate cache entries.
    const auto key = std::make_pair(index, overlay);
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    QColor farbe(0x50, 0x70, 0x90);
    // Unlisted indices keep the blue-grey colour and show their own number, e.g. index 7 gives
    // "7".
    QString buchstabe = QString::number(index);
    switch (index) {
    case 1:
        farbe = QColor(0xd0, 0xa0, 0x20);
        buchstabe = QStringLiteral("G");
        break;
    case 2:
        farbe = QColor(0xc0, 0x80, 0x20);
        buchstabe = QStringLiteral("H");
        break;
    case 3:
        farbe = QColor(0xb0, 0x70, 0x30);
        buchstabe = QStringLiteral("M");
        break;
    case 4:
        farbe = QColor(0x90, 0x60, 0x30);
        buchstabe = QStringLiteral("U");
        break;
    case 5:
        farbe = QColor(0xa0, 0x50, 0x50);
        buchstabe = QStringLiteral("B");
        break;
    default:
        break;
    }
    QPixmap pixmap = ui::Kachel(farbe, buchstabe);
    if (overlay)
        Ueberlagerung(pixmap);
    // emplace returns an iterator to the new entry, and the icon stored in the map is returned.
    return cache.emplace(key, QIcon(pixmap)).first->second;
}

}  // namespace gaimages
