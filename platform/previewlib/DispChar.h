// The maker's preview library, drawing part: glyphs of the device's character
// set painted onto a canvas, zoomed, and whole display lines of text.
//
// A glyph is a grid of rows x columns pixels (6 x 8 on the device). Its data
// are one unsigned value per row, top to bottom, the columns in the bits
// count-1 (left) to 0 (right); that is how the character set stores them
// (PreviewLib.h). A set bit is drawn in the colour, a clear one in the
// background colour. The display's transparent colour (0xFF00FF) may be
// either: pixels in it let the picture below show through.
#pragma once

#include "platform/previewlib/PreviewLib.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Colours as the settings store them: 0x00BBGGRR.
using TColor = std::int32_t;
// What the library draws on: an image that outlives the painter. A bitmap
// of the preview (front, display) is an image, too.
using TCanvas = QImage;
using TBitmap = QImage;

// The transparent colour of the preview: pixels in it are not drawn.
constexpr TColor clPreviewTransparent = 0x00FF00FF;

QRgb ColorToRgb(TColor colour);

// Paints glyph grids onto one canvas, each glyph pixel a zoom x zoom square.
class TDispLine {
public:
    explicit TDispLine(TCanvas* canvas);
    virtual ~TDispLine() = default;

    void SetZoom(int zoom);
    int GetZoom() const { return zoom_; }
    void SetColor(TColor colour);
    void SetBackgroundColor(TColor colour);
    TCanvas* GetCanvas() const { return canvas_; }

    // Paints one glyph with its top left corner at (x, y) of the canvas.
    // Horizontal: data[r] is row r (top to bottom), bit cols-1-c column c.
    // Not horizontal (turned by a quarter): data[c] is column c (left to
    // right), bit rows-1-r row r. Missing data entries are blank; pixels
    // outside the canvas are cut.
    void PaintGlyph(int x, int y, const std::vector<unsigned long>& data, int rows, int cols, bool horizontal);
    // Fills the rectangle with the background colour (cut to the canvas).
    void PaintBlank(int x, int y, int width, int height);

private:
    void Fill(int x, int y, int width, int height, QRgb rgb);

    TCanvas* canvas_;
    int zoom_ = 1;
    QRgb colour_ = 0xFF000000;
    QRgb background_ = 0xFFFFFFFF;
};

// One character painted at the canvas's top left corner. The painter comes
// from CreateDispLine, which a subclass may replace; the base makes it when
// it first paints.
class TDispCharBasis {
public:
    explicit TDispCharBasis(TCanvas* canvas);
    virtual ~TDispCharBasis();

    void SetZoom(int zoom) { zoom_ = zoom < 1 ? 1 : zoom; }
    void SetColor(TColor colour) { colour_ = colour; }
    void SetBackgroundColor(TColor colour) { background_ = colour; }
    void SetCountRow(int rows) { rows_ = rows < 0 ? 0 : rows; }
    void SetCountCol(int cols) { cols_ = cols < 0 ? 0 : cols; }
    void SetData(const std::vector<unsigned long>& data) { data_ = data; }
    void SetHorizontal(bool horizontal) { horizontal_ = horizontal; }
    // Paints the character; without a canvas nothing happens.
    void Paint();
    TCanvas* GetCanvas() const { return canvas_; }

protected:
    // The painter of this character, owned by the base from then on.
    virtual TDispLine* CreateDispLine();

private:
    TCanvas* canvas_;
    std::unique_ptr<TDispLine> line_;
    int zoom_ = 1;
    TColor colour_ = 0;
    TColor background_ = 0x00FFFFFF;
    int rows_ = CharRows;
    int cols_ = CharCols;
    std::vector<unsigned long> data_;
    bool horizontal_ = true;
};

// One line of display text in the device's glyphs on a canvas (a button's
// canvas in the preview): 6 x 8 cells side by side from the left, so a line
// of 120 x 8 pixels holds 20 characters. The text is UTF-8; it goes to the
// character set's code page before the look-up (a character the code page
// lacks becomes '?'). A code without a glyph leaves its cell empty, text
// beyond the canvas is cut.
class TDisplayZeile {
public:
    // count: characters to draw at most, -1 as many as the canvas holds;
    // zoom: screen pixels per glyph pixel (below 1 counts as 1). colour:
    // the set pixels, background: the others (the preview passes its
    // transparent colour, so the display picture shows between them).
    TDisplayZeile(TCanvas* canvas, int count, int zoom, const TCharMap& chars, TColor colour, TColor background);

    void SetCharData(const TCharMap& chars) { chars_ = chars; }
    void SetText(const std::string& utf8);
    const std::string& GetText() const { return text_; }
    // Pixel offsets of the first cell from the canvas's left and top edge.
    void SetOffset(int left) { left_ = left; }
    void SetOffsetTop(int top) { top_ = top; }
    // Forgets the text and blanks the canvas.
    void Clear();
    // Blanks the canvas and paints the text.
    void Draw();

    // The code of each character of a UTF-8 text in the set's code page.
    static std::string ToCodePage(const std::string& utf8);

private:
    TDispLine line_;
    int count_;
    TCharMap chars_;
    std::string text_;
    int left_ = 0;
    int top_ = 0;
};
