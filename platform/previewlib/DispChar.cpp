/*
 * Draws a preview of a device display into a canvas image. TDispLine fills clipped pixel
 * rectangles and paints one glyph bitmap as zoom-by-zoom squares. TDispCharBasis paints a single
 * character through a line object it makes on first use. TDisplayZeile draws a text line by
 * converting it to Windows-1252 and painting each code's glyph from the character map, left to
 * right.
 */
#include "platform/previewlib/DispChar.h"

#include "platform/win/CodePage.h"

#include <algorithm>

// TColor keeps red in the low byte, then green, then blue, so 0x0000FF gives pure red.
QRgb ColorToRgb(TColor colour)
{
    const auto c = static_cast<std::uint32_t>(colour);
    return qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

TDispLine::TDispLine(TCanvas* canvas) : canvas_(canvas) {}

// A zoom below 1 becomes 1, so each glyph bit covers at least one pixel.
void TDispLine::SetZoom(int zoom) { zoom_ = zoom < 1 ? 1 : zoom; }
void TDispLine::SetColor(TColor colour) { colour_ = ColorToRgb(colour); }
void TDispLine::SetBackgroundColor(TColor colour) { background_ = ColorToRgb(colour); }

// Clips the rectangle to the canvas: x=-2 with width 5 fills columns 0 to 2. Other pixel formats
// are first converted to RGB32 so that each scan line can be written as 32-bit QRgb values.
void TDispLine::Fill(int x, int y, int width, int height, QRgb rgb)
{
    if (!canvas_ || canvas_->isNull())
        return;
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(canvas_->width(), x + width), y1 = std::min(canvas_->height(), y + height);
    if (x0 >= x1 || y0 >= y1)
        return;
    if (canvas_->format() != QImage::Format_RGB32 && canvas_->format() != QImage::Format_ARGB32)
        *canvas_ = canvas_->convertToFormat(QImage::Format_RGB32);
    for (int row = y0; row < y1; ++row) {
        auto* line = reinterpret_cast<QRgb*>(canvas_->scanLine(row));
        std::fill(line + x0, line + x1, rgb);
    }
}

void TDispLine::PaintBlank(int x, int y, int width, int height) { Fill(x, y, width, height, background_); }

// Horizontal data holds one word per row, with the leftmost column in the highest bit used: with
// cols 5, the word 0b10000 sets column 0 only. Vertical data holds one word per column, with the
// top row highest. Missing words and bit positions beyond 63 paint background.
void TDispLine::PaintGlyph(int x, int y, const std::vector<unsigned long>& data, int rows, int cols, bool horizontal)
{
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            bool set = false;
            if (horizontal) {
                if (r < static_cast<int>(data.size()) && cols - 1 - c < 64)
                    set = (data[static_cast<std::size_t>(r)] >> (cols - 1 - c)) & 1u;
            } else if (c < static_cast<int>(data.size()) && rows - 1 - r < 64) {
                set = (data[static_cast<std::size_t>(c)] >> (rows - 1 - r)) & 1u;
            }
            Fill(x + c * zoom_, y + r * zoom_, zoom_, zoom_, set ? colour_ : background_);
        }
    }
}

TDispCharBasis::TDispCharBasis(TCanvas* canvas) : canvas_(canvas) {}

TDispCharBasis::~TDispCharBasis() = default;

TDispLine* TDispCharBasis::CreateDispLine() { return new TDispLine(canvas_); }

// The line object is made once and kept. Zoom and colours are copied on each call, so changes take
// effect on the next paint.
void TDispCharBasis::Paint()
{
    if (!canvas_)
        return;
    if (!line_)
        line_.reset(CreateDispLine());
    if (!line_)
        return;
    line_->SetZoom(zoom_);
    line_->SetColor(colour_);
    line_->SetBackgroundColor(background_);
    line_->PaintGlyph(0, 0, data_, rows_, cols_, horizontal_);
}

TDisplayZeile::TDisplayZeile(TCanvas* canvas, int count, int zoom, const TCharMap& chars, TColor colour,
                             TColor background)
    : line_(canvas), count_(count), chars_(chars)
{
    line_.SetZoom(zoom);
    line_.SetColor(colour);
    line_.SetBackgroundColor(background);
}

std::string TDisplayZeile::ToCodePage(const std::string& utf8)
{
    // The device's character sets are made for Windows-1252 (header CPID
    // 1252); text outside it is drawn as '?', as the compiler sends it.
    return win::Utf8ToCp1252(utf8);
}

void TDisplayZeile::SetText(const std::string& utf8) { text_ = utf8; }

// Unlike SetText, which only stores the text, Clear blanks the whole canvas at once.
void TDisplayZeile::Clear()
{
    text_.clear();
    if (TCanvas* canvas = line_.GetCanvas())
        line_.PaintBlank(0, 0, canvas->width(), canvas->height());
}

// Each character takes CharCols times the zoom in pixels, so 5 columns at zoom 2 give 10. Drawing
// stops after count_ characters (a negative count means no limit) or at the right edge. A code
// without a glyph in chars_ paints a background cell.
void TDisplayZeile::Draw()
{
    TCanvas* canvas = line_.GetCanvas();
    if (!canvas || canvas->isNull())
        return;
    line_.PaintBlank(0, 0, canvas->width(), canvas->height());
    const int cell = CharCols * line_.GetZoom();
    const std::string codes = ToCodePage(text_);
    static const std::vector<unsigned long> kEmpty;
    int x = left_;
    int drawn = 0;
    for (unsigned char code : codes) {
        if ((count_ >= 0 && drawn >= count_) || x >= canvas->width())
            break;  // cut: no room left on the line
        const auto it = chars_.find(code);
        line_.PaintGlyph(x, top_, it == chars_.end() ? kEmpty : it->second, CharRows, CharCols, true);
        x += cell;
        ++drawn;
    }
}
