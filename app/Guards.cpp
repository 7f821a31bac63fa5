/*
 * Maps TCursor values onto Qt's application-wide override cursor.
 */
#include "app/Guards.h"

#include <QCursor>
#include <QGuiApplication>

void TScreen::SetCursor(TCursor cursor)
{
    cursor_ = cursor;
    // Without a GUI application only the stored value changes.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    // The override stack is emptied first, so nested guards leave at most one override. crDefault
    // leaves none.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    switch (cursor) {
    case crHourGlass: QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); break;
    case crArrow: QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor)); break;
    default: break;
    }
}

TScreen* Screen()
{
    static TScreen screen;
    return &screen;
}
