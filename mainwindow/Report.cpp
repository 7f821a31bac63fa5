/*
 * Builds the parts of a report run apart from any window: the run and character-table
 * descriptions, the header text, the file dialog's filter, the PDF file name and the glyph
 * bitmaps. CharTableText yields the text that CharTabInfo wraps, and BuildCharBitmaps adds entries
 * to a map the caller may already have filled. The functions share no state, so they can be called
 * in any order.
 */
#include "mainwindow/Report.h"

#include "app/Consts.h"
#include "app/TextCatalogue.h"
#include "devicedata/DevInst.h"
#include "mainwindow/DispChar.h"
#include "platform/previewlib/PreviewLib.h"
#include "platform/rtl/Classes.h"
#include "platform/win/Paths.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace report {

namespace {

std::string Lower(std::string s)
{
    // Each char is cast to unsigned char before tolower, because a negative char value there is
    // undefined behaviour; the change is made byte by byte.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The extension as the platform takes it: from the last dot of the name on
// (a dot in a folder's name is none).
std::string ExtractFileExt(const std::string& path)
{
    // Working on the file name alone means a dot in a folder's name is never taken, e.g.
    // "C:\a.b\rep" gives "" and "rep.PDF" gives ".PDF".
    const std::string name = win::ExtractFileName(path);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

}  // namespace

TRecReportInfo ReportInfo(bool preview, const std::string& fileName)
{
    TRecReportInfo info;
    info.Preview = preview;
    info.Option1 = true;
    info.Option8 = true;
    info.Option9 = true;
    info.CharTable = true;
    info.Option11 = true;
    info.FileName = fileName;
    return info;
}

std::string CharTableText(const RecSxVersionInfo* header)
{
    if (!header)
        return {};
    const std::string name = LoadCatalogueText(9283), version = LoadCatalogueText(9243);
    // With a null buffer snprintf only returns the length it needs; a negative result (encoding
    // error) is treated as 0 below.
    const int size = std::snprintf(nullptr, 0, "%s, %s %d.%d, CPID: %d", name.c_str(), version.c_str(),
                                   header->Major, header->Minor, header->Cpid);
    // The one extra byte holds the terminator snprintf writes, and the resize below drops it
    // again.
    std::string text(static_cast<std::size_t>(std::max(size, 0)) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%s, %s %d.%d, CPID: %d", name.c_str(), version.c_str(), header->Major,
                  header->Minor, header->Cpid);
    text.resize(static_cast<std::size_t>(std::max(size, 0)));
    if (header->Cbu)
        text += "*";
    return text;
}

TRecCharTabInfo CharTabInfo(const std::string& text)
{
    TRecCharTabInfo info;
    info.Text = text;
    info.Columns = 16;
    info.Value8 = 16;
    info.Value12 = 0;
    info.Value16 = 0;
    info.FirstCode = 32;
    info.LastCode = 255;
    info.Value28 = 1;
    info.Value29 = 1;
    info.Value30 = 0;
    info.Value31 = 0;
    info.Value32 = 0;
    return info;
}

std::string HeaderText(const std::string& project, const std::string& device, const std::string& physAdr,
                       const std::string& comment)
{
    std::string header = LoadCatalogueText(9226) + ": " + project + "\n" + LoadCatalogueText(9037) + ": " + device +
                         ", " + LoadCatalogueText(1036) + ": " + physAdr;
    if (!comment.empty()) {
        std::string joined;
        // Each "\r\n" pair becomes one blank and ++i skips its "\n", so "a\r\nb" becomes "a b"; a
        // lone "\r" or "\n" is kept as it is.
        for (std::size_t i = 0; i < comment.size(); ++i) {
            if (comment.compare(i, 2, "\r\n") == 0) {
                joined += ' ';
                ++i;
            } else {
                joined += comment[i];
            }
        }
        header += "\n[" + joined + "]";
    }
    return header;
}

std::string PrintFileFilter(const std::string& typeText)
{
    return LoadCatalogueText(9280) + " (*.*)|*.*|" + ProductCode + "_" + typeText + " (*." + ExtPdf + ")|*." +
           ExtPdf;
}

std::string PdfFileName(const std::string& chosen)
{
    std::string name = chosen;
    // The comparison ignores letter case: "rep.txt" becomes "rep.txt" plus "." + ExtPdf, while
    // "rep.PDF" gets nothing appended and ChangeFileExt then gives it ExtPdf's own spelling.
    if (Lower(ExtractFileExt(name)) != "." + ExtPdf)
        name += "." + ExtPdf;
    return win::ChangeFileExt(name, "." + ExtPdf);
}

bool BuildCharBitmaps(rtl::TStream* charSet, TCharBitmaps& bitmaps)
{
    if (!charSet)
        return false;
    // The stream is rewound first because it may already have been read, and the loader reads from
    // the current position.
    charSet->SetPosition(0);
    TCharMap chars;
    if (!LoadS19StreamToMap(charSet, chars))
        return false;
    // New keys continue after the current size, so a map holding 3 entries receives keys 3, 4 and
    // so on.
    int index = static_cast<int>(bitmaps.size());
    for (const auto& [code, rows] : chars) {
        TCharBitmap entry;
        entry.Code = code;
        entry.Bitmap = QImage(CharCols, CharRows, QImage::Format_RGB32);
        entry.Bitmap.fill(Qt::white);
        {
            TDispChar glyph(&entry.Bitmap);
            glyph.SetZoom(1);
            glyph.SetColor(0x000000);
            glyph.SetBackgroundColor(0xFFFFFF);
            glyph.SetCountRow(CharRows);
            glyph.SetCountCol(CharCols);
            glyph.SetData(rows);
            glyph.SetHorizontal(true);
            glyph.Paint();
        }
        bitmaps.emplace(index++, std::move(entry));
    }
    return true;
}

}  // namespace report
