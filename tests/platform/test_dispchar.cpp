// The glyph painters of the preview library: a character cell by cell, and
// display lines in the shipped character set, compared pixel by pixel.
#include "platform/previewlib/DispChar.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr QRgb kInk = 0xFFFFFFFF;
constexpr QRgb kBackground = 0xFFFF00FF;  // the preview's transparent colour

const TCharMap& DefaultSet()
{
    static const TCharMap map = [] {
        rtl::TMemoryStream file;
        TCharMap m;
        if (file.LoadFromFile(DOVRA_DEFAULTS_DIR "/Cs01252.mzs"))
            LoadS19StreamToMap(&file, m);
        return m;
    }();
    return map;
}

QImage Canvas(int w, int h, QRgb fill = 0xFF123456)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

// Whether the cell at (x, y) shows exactly the glyph rows (zoom 1).
::testing::AssertionResult ShowsGlyph(const QImage& image, int x, int y, const std::vector<unsigned long>& rows,
                                      QRgb ink, QRgb background)
{
    for (int r = 0; r < CharRows; ++r)
        for (int c = 0; c < CharCols; ++c) {
            const bool set = r < static_cast<int>(rows.size()) && ((rows[r] >> (CharCols - 1 - c)) & 1u);
            const QRgb want = set ? ink : background;
            if (image.pixel(x + c, y + r) != want)
                return ::testing::AssertionFailure() << "pixel " << c << "," << r << " of the cell at " << x << ","
                                                     << y << " is " << std::hex << image.pixel(x + c, y + r);
        }
    return ::testing::AssertionSuccess();
}

class CountingChar : public TDispCharBasis {
public:
    using TDispCharBasis::TDispCharBasis;
    int made = 0;

protected:
    TDispLine* CreateDispLine() override
    {
        ++made;
        return TDispCharBasis::CreateDispLine();
    }
};

}  // namespace

TEST(DispChar, PaintsRowsTopToBottomBitsLeftToRightThroughTheSubclassPainter)
{
    const std::vector<unsigned long> rows = {0x20, 0x01, 0x3F, 0x00, 0x15, 0x2A, 0x0C, 0x33};
    QImage bitmap = Canvas(CharCols, CharRows);
    CountingChar ch(&bitmap);
    ch.SetZoom(1);
    ch.SetColor(0x000000);
    ch.SetBackgroundColor(0xFFFFFF);
    ch.SetCountRow(8);
    ch.SetCountCol(6);
    ch.SetData(rows);
    ch.SetHorizontal(true);
    ch.Paint();
    ch.Paint();
    EXPECT_EQ(ch.made, 1);  // one painter per character
    EXPECT_EQ(ch.GetCanvas(), &bitmap);
    EXPECT_TRUE(ShowsGlyph(bitmap, 0, 0, rows, 0xFF000000, 0xFFFFFFFF));

    // Zoomed: each glyph pixel a square; the colours as 0x00BBGGRR.
    QImage big = Canvas(12, 16);
    TDispCharBasis zoomed(&big);
    zoomed.SetZoom(2);
    zoomed.SetColor(0x0000FF);  // red
    zoomed.SetBackgroundColor(0xFF0000);  // blue
    zoomed.SetData(rows);
    zoomed.Paint();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool set = (rows[y / 2] >> (5 - x / 2)) & 1u;
            ASSERT_EQ(big.pixel(x, y), set ? qRgb(255, 0, 0) : qRgb(0, 0, 255)) << x << "," << y;
        }

    // Turned: the data are columns, the highest bit at the top.
    QImage turned = Canvas(2, 3);
    TDispCharBasis col(&turned);
    col.SetCountRow(3);
    col.SetCountCol(2);
    col.SetData({0b100, 0b011});
    col.SetHorizontal(false);
    col.Paint();
    EXPECT_EQ(turned.pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(turned.pixel(0, 1), 0xFFFFFFFFu);
    EXPECT_EQ(turned.pixel(1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(turned.pixel(1, 2), 0xFF000000u);

    // No canvas, short data: nothing drawn, nothing read beyond the data.
    TDispCharBasis none(nullptr);
    none.Paint();
    QImage partial = Canvas(6, 8);
    TDispCharBasis shortData(&partial);
    shortData.SetData({0x3F});
    shortData.Paint();
    EXPECT_TRUE(ShowsGlyph(partial, 0, 0, {0x3F}, 0xFF000000, 0xFFFFFFFF));
}

TEST(DisplayZeile, ShowsExactlyTheGlyphsOfItsTextInTheCodePage)
{
    const TCharMap& set = DefaultSet();
    ASSERT_EQ(set.size(), 256u);
    struct Case {
        const char* text;
        std::vector<int> codes;  // expected cell codes, -1 an empty cell
    };
    const Case cases[] = {
        {"Aä", {'A', 0xE4}},                   // a non-ASCII letter by its code-page code
        {"Grüße €", {'G', 'r', 0xFC, 0xDF, 'e', ' ', 0x80}},
        {"Ωx", {'?', 'x'}},                    // outside the code page
        {"", {}},
        {"ABCDEFGHIJKLMNOPQRSTUVWXY", {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N',
                                       'O', 'P', 'Q', 'R', 'S', 'T'}},  // cut after 20
    };
    for (const Case& c : cases) {
        QImage canvas = Canvas(120, 8);
        TDisplayZeile line(&canvas, -1, 1, set, 0xFFFFFF, 0xFF00FF);
        line.SetText(c.text);
        line.SetOffset(0);
        line.SetOffsetTop(0);
        line.Draw();
        for (int cell = 0; cell < 20; ++cell) {
            const int code = cell < static_cast<int>(c.codes.size()) ? c.codes[cell] : -1;
            const std::vector<unsigned long> rows = code < 0 ? std::vector<unsigned long>{} : set.at(code);
            EXPECT_TRUE(ShowsGlyph(canvas, cell * 6, 0, rows, kInk, kBackground)) << c.text << " cell " << cell;
        }
    }
}

TEST(DisplayZeile, MissingGlyphsClearOffsetsAndANewSet)
{
    TCharMap partial;
    partial['A'] = {0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F};
    QImage canvas = Canvas(120, 16);
    TDisplayZeile line(&canvas, -1, 1, partial, 0xFFFFFF, 0xFF00FF);
    line.SetText("BA");
    line.SetOffset(3);
    line.SetOffsetTop(8);
    line.Draw();
    // 'B' has no glyph: its cell stays empty; 'A' moved by the offsets.
    EXPECT_TRUE(ShowsGlyph(canvas, 3, 8, {}, kInk, kBackground));
    EXPECT_TRUE(ShowsGlyph(canvas, 9, 8, partial['A'], kInk, kBackground));
    EXPECT_EQ(canvas.pixel(9, 7), kBackground);

    // A count limits the characters drawn.
    QImage two = Canvas(120, 8);
    TDisplayZeile limited(&two, 1, 1, partial, 0xFFFFFF, 0xFF00FF);
    limited.SetText("AA");
    limited.Draw();
    EXPECT_TRUE(ShowsGlyph(two, 0, 0, partial['A'], kInk, kBackground));
    EXPECT_TRUE(ShowsGlyph(two, 6, 0, {}, kInk, kBackground));

    // A new set redraws in its glyphs; Clear blanks the canvas.
    TCharMap other;
    other['A'] = {0x21, 0, 0, 0, 0, 0, 0, 0x21};
    line.SetCharData(other);
    line.SetOffset(0);
    line.SetOffsetTop(0);
    line.SetText("A");
    line.Draw();
    EXPECT_TRUE(ShowsGlyph(canvas, 0, 0, other['A'], kInk, kBackground));
    line.Clear();
    EXPECT_EQ(line.GetText(), "");
    EXPECT_TRUE(ShowsGlyph(canvas, 0, 0, {}, kInk, kBackground));

    // A canvas narrower than a cell, or none: cut, no crash.
    QImage narrow = Canvas(4, 8);
    TDisplayZeile cut(&narrow, -1, 1, partial, 0xFFFFFF, 0xFF00FF);
    cut.SetText("AAAA");
    cut.Draw();
    EXPECT_EQ(narrow.pixel(3, 0), kInk);
    TDisplayZeile nothing(nullptr, -1, 1, partial, 0xFFFFFF, 0xFF00FF);
    nothing.SetText("A");
    nothing.Draw();
    nothing.Clear();
}
