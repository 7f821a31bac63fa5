// The report library: documents the configuration of a device on paper, as a
// PDF file or in a print preview. The program hands it the project window's
// tree, an invisible parameter grid it fills object by object, the run
// description, the tree icons and the bitmaps of the character set; the
// library lays out one document (header, the object tree with each object's
// parameter page or list of children, the character table last, a page
// number at the foot of every page) and puts it out.
//
// Layout happens in units of 1/96 inch, whatever the output: the painter is
// scaled to the device, so the PDF keeps every text as text (fonts embedded,
// umlauts searchable) and the preview shows what the paper gets.
#pragma once

#include "app/FormServices.h"
#include "platform/win/WinApi.h"

#include <QImage>
#include <QPageLayout>
#include <QPixmap>
#include <QTextDocument>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QPagedPaintDevice;
class TDrawGridSE;

// What one run does. The fields keep the values the program has always
// passed; those marked "always set" carry no choice any more.
struct TRecReportInfo {
    bool Preview = false;       // show in the preview; else print, or write FileName
    bool Option1 = true;        // always set
    std::string DeviceName;     // filled by the program from the device
    bool Option8 = true;        // always set
    bool Option9 = true;        // always set
    bool CharTable = true;      // with the character table
    bool Option11 = true;       // always set
    std::string FileName;       // output file; empty for the printer and the preview
};

// How the character table is shown.
struct TRecCharTabInfo {
    std::string Text;           // the line above the table; empty: none
    std::int32_t Columns = 16;  // characters per row of the table
    std::int32_t Value8 = 16;
    std::int32_t Value12 = 0;
    std::int32_t Value16 = 0;
    std::int32_t FirstCode = 32;   // the table runs from this code ...
    std::int32_t LastCode = 255;   // ... to this one
    std::uint8_t Value28 = 1;
    std::uint8_t Value29 = 1;
    std::uint8_t Value30 = 0;
    std::uint8_t Value31 = 0;
    std::uint8_t Value32 = 0;
};

// One character of the set: its code and its glyph, 6 x 8 pixels, black on
// white. The table labels a glyph by the code it carries, so a set with gaps
// shows each glyph under its own code.
struct TCharBitmap {
    int Code = 0;
    QImage Bitmap;
};
// The characters by running index (0, 1, 2, ... in ascending code order).
using TCharBitmaps = std::map<int, TCharBitmap>;

// The tree icons by image index (a null pixmap: none).
using TImageList = std::function<QPixmap(int index)>;

class TMarvoReport {
public:
    // The tree's nodes (the report walks them in index order: parents before
    // their children), the grid the objects fill their parameter pages into,
    // the main window, the run, the icons, the character bitmaps (may be
    // NULL) and their description; `mode` 1 is the only one.
    TMarvoReport(ITreeNodes* nodes, TDrawGridSE* grid, HWND mainWindow, TRecReportInfo info, TImageList images,
                 const TCharBitmaps* bitmaps, TRecCharTabInfo charTabInfo, int mode);
    ~TMarvoReport();
    TMarvoReport(const TMarvoReport&) = delete;
    TMarvoReport& operator=(const TMarvoReport&) = delete;

    // The header above the tree; "\n" separates its lines.
    void SetHeader(const std::string& header);
    // Builds the document and puts it out: the preview, the printer (after
    // the printer set-up dialog) or the PDF file. False when the output did not happen
    // (cancelled, or failed: a failure has been shown).
    bool Start();
    // Prints the document on the program's one printer, after its set-up
    // dialog, on that page layout: the printer output of Start, and the
    // preview's print button. False when cancelled or failed (a failure has
    // been shown).
    bool Print(const QPageLayout& layout);

    // Builds the document (Start does it first).
    void BuildDocument();
    QTextDocument& Document() { return *doc_; }
    // The pages of the document on A4 with the report's margins.
    int PageCount();
    // Paints every page onto the device (its page layout decides the size).
    bool PaintPages(QPagedPaintDevice& device);
    // Writes the document as a PDF file: into a temporary file of the target
    // folder, renamed when complete, so a failure leaves an existing file as
    // it was. False on failure (nothing shown), with the system's reason
    // (errno; 0 when the pages could not be made) in `error` when given.
    bool WritePdf(const std::string& fileName, const QPageLayout& layout, int* error = nullptr);

    // The report's page: A4 portrait, 20 mm margins.
    static QPageLayout DefaultPageLayout();

private:
    void AddHeader();
    void AddTree();
    void AddParameterPage(ITreeNode* node, int level);
    void AddChildList(int index, int level);
    void AddCharTable();
    // Lays the document out for a body of that size (layout units); answers
    // the page count.
    int Paginate(const QSizeF& body);
    // No heading ends a page: one that would is moved to the next page with
    // what it heads.
    void KeepHeadingsWithWhatFollows();
    // The body of a page and the scale from layout units to the device.
    static QSizeF BodySize(const QPageLayout& layout, double& scaleTo, int deviceDpi);
    std::string FooterText(int page, int pages) const;
    // The box of a file that was not written: the file and why, a warning.
    static void ShowWriteFailure(const std::string& fileName, int error);
    QWidget* ParentWidget() const;

    ITreeNodes* nodes_;
    TDrawGridSE* grid_;
    HWND mainWindow_;
    TRecReportInfo info_;
    TImageList images_;
    const TCharBitmaps* bitmaps_;
    TRecCharTabInfo charTabInfo_;
    int mode_;
    std::string header_;
    QImage layoutDevice_;  // fixes the layout at 96 dpi
    std::unique_ptr<QTextDocument> doc_;
    bool built_ = false;
};
