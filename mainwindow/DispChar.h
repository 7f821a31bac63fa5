// TDispChar: one character of the device's set drawn on a bitmap, as the
// report's character table shows it. The program's own subclass of the
// preview library's glyph painter: it gives the painter its canvas.
#pragma once

#include "platform/previewlib/DispChar.h"

class TDispChar : public TDispCharBasis {
public:
    explicit TDispChar(TCanvas* canvas) : TDispCharBasis(canvas) {}
    ~TDispChar() override = default;

protected:
    // The painter on this character's canvas; the base owns it.
    TDispLine* CreateDispLine() override { return new TDispLine(GetCanvas()); }
};
