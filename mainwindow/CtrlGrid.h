// The controller of a parameter grid (TDrawGridSE): placement, colours and
// sizes from the settings, one line per mouse-wheel notch, closing of the
// in-place cell editor.
#pragma once

#include "app/DaMo.h"

#include <QColor>
#include <QObject>

class TDrawGridSE;

// A colour of the settings (0x00BBGGRR, or a system colour 0xFF000000 |
// index) as a screen colour.
QColor TColorToQColor(TColor colour);

class TCtrlGrid : public QObject {
public:
    explicit TCtrlGrid(TDrawGridSE* grid);

    void Init();
    void LoadColor(TColor common, TColor cell, TColor title, TColor readOnly, int lineWidth);
    void LoadSize(bool autoSize, int columnWidth);
    // One notch moves the grid one line; the event goes no further.
    void OnMouseWheelDown();
    void OnMouseWheelUp();
    void DeactivateActiveGridCell();
    TDrawGridSE* Grid() const { return grid_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDrawGridSE* grid_;
    int wheelRest_ = 0;  // the part of a notch turned so far
};
