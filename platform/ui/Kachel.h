// The small drawn symbols of the trees and lists: a rounded tile of one
// colour with a white letter, 16 x 16 pixels.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

namespace ui {

QPixmap Kachel(const QColor& farbe, const QString& buchstabe);

}  // namespace ui
