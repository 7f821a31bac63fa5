#include "platform/reportlib/MarvoReport.h"

#include "app/FehlerText.h"
#include "app/TextCatalogue.h"
#include "platform/basicf/DataBasis.h"
#include "platform/gridlib/DrawGridSE.h"
#include "platform/reportlib/ReportPreview.h"
#include "platform/ui/Modal.h"
#include "platform/ui/PrinterSetup.h"
#include "platform/win/FileIo.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextTable>
#include <QUrl>
#include <QWidget>

#include <cerrno>

namespace {

// Layout units per inch: the document is laid out as on a 96-dpi screen.
constexpr double kLayoutDpi = 96.0;
// Indentation per tree level, the icon's size and the room for the page
// number below the body, in layout units.
constexpr double kIndent = 20.0;
constexpr int kIconSize = 16;
constexpr double kFooterHeight = 28.0;
// Lines closer than this to the next page's edge are that page's.
constexpr double kEdge = 0.5;
// Marks the blocks that head what follows them (an object's name, the
// character table's line): they go to the next page rather than end one.
constexpr int kHeadingProperty = QTextFormat::UserProperty + 1;
// A glyph of 6 x 8 pixels is drawn three times enlarged: big enough to tell
// the pixels apart on paper.
constexpr int kGlyphZoom = 3;
// Our own text: a print without any printer or file chosen.
constexpr int kTxtKeinDrucker = 32830;
// Our own text: the pages could not be made (no reason of the system).
constexpr int kTxtNichtErzeugt = 32957;

// The reason of a failed write as the user reads it.
std::string WriteFailureReason(int error)
{
    return error == 0 ? LoadCatalogueText(kTxtNichtErzeugt) : SchreibGrund(error);
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

QFont BaseFont()
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(9);
    // The least letter spacing keeps the shaper from joining letters into
    // ligatures: "ff" stays two letters a search in the PDF finds.
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.0 / 64);
    return f;
}

// The value as the grid shows it: a check box reads as Ja/Nein on paper.
std::string ShownValue(const TCell& cell)
{
    if (cell.Art == TParamArt::Flag)
        return cell.Text == "0" || cell.Text.empty() ? "Nein" : "Ja";
    return cell.Text;
}

bool IsHeading(const QTextBlock& block) { return block.blockFormat().boolProperty(kHeadingProperty); }

void SetBreakBefore(const QTextBlock& block, bool before)
{
    QTextBlockFormat f = block.blockFormat();
    f.setPageBreakPolicy(before ? QTextFormat::PageBreak_AlwaysBefore : QTextFormat::PageBreak_Auto);
    QTextCursor(block).setBlockFormat(f);
}

}  // namespace

TMarvoReport::TMarvoReport(ITreeNodes* nodes, TDrawGridSE* grid, HWND mainWindow, TRecReportInfo info,
                           TImageList images, const TCharBitmaps* bitmaps, TRecCharTabInfo charTabInfo, int mode)
    : nodes_(nodes),
      grid_(grid),
      mainWindow_(mainWindow),
      info_(std::move(info)),
      images_(std::move(images)),
      bitmaps_(bitmaps),
      charTabInfo_(std::move(charTabInfo)),
      mode_(mode),
      layoutDevice_(1, 1, QImage::Format_RGB32),
      doc_(std::make_unique<QTextDocument>())
{
    const int dotsPerMeter = static_cast<int>(kLayoutDpi / 0.0254 + 0.5);
    layoutDevice_.setDotsPerMeterX(dotsPerMeter);
    layoutDevice_.setDotsPerMeterY(dotsPerMeter);
    doc_->documentLayout()->setPaintDevice(&layoutDevice_);
    doc_->setDefaultFont(BaseFont());
    doc_->setDocumentMargin(0);
    doc_->setMetaInformation(QTextDocument::DocumentTitle, Q(info_.DeviceName));
}

TMarvoReport::~TMarvoReport() = default;

void TMarvoReport::SetHeader(const std::string& header) { header_ = header; }

QPageLayout TMarvoReport::DefaultPageLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                       QPageLayout::Millimeter);
}

// ---------------------------------------------------------------- document

void TMarvoReport::BuildDocument()
{
    if (built_)
        return;
    built_ = true;
    doc_->clear();
    // One edit block: the document is laid out once at its end, not after
    // every cell.
    QTextCursor block(doc_.get());
    block.beginEditBlock();
    AddHeader();
    AddTree();
    if (info_.CharTable)
        AddCharTable();
    block.endEditBlock();
}

void TMarvoReport::AddHeader()
{
    QTextCursor c(doc_.get());
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setFontPointSize(11);
    QTextBlockFormat block;
    block.setBottomMargin(2);
    const QStringList lines = Q(header_).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            c.insertBlock(block, bold);
        else {
            c.setBlockFormat(block);
            c.setCharFormat(bold);
        }
        c.insertText(lines[i], bold);
    }
    // A rule below the header.
    QTextBlockFormat rule;
    rule.setTopMargin(4);
    rule.setBottomMargin(8);
    rule.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
    c.insertBlock(rule, QTextCharFormat());
}

void TMarvoReport::AddTree()
{
    if (!nodes_)
        return;
    const int count = nodes_->Count();
    for (int i = 0; i < count; ++i) {
        ITreeNode* node = nodes_->Item(i);
        if (!node || !node->Data())
            continue;
        const int level = node->Level();
        QTextCursor c(doc_.get());
        c.movePosition(QTextCursor::End);
        QTextBlockFormat block;
        block.setLeftMargin(kIndent * level);
        block.setTopMargin(level == 0 ? 10 : 6);
        block.setBottomMargin(2);
        block.setProperty(kHeadingProperty, true);
        QTextCharFormat plain;
        plain.setFontWeight(QFont::Normal);
        c.insertBlock(block, plain);
        const int image = node->ImageIndex();
        if (images_ && image >= 0) {
            const QString url = QStringLiteral("icon:%1").arg(image);
            if (!doc_->resource(QTextDocument::ImageResource, QUrl(url)).isValid()) {
                const QPixmap pixmap = images_(image);
                if (!pixmap.isNull())
                    doc_->addResource(QTextDocument::ImageResource, QUrl(url),
                                      pixmap.toImage().scaled(kIconSize, kIconSize));
            }
            if (doc_->resource(QTextDocument::ImageResource, QUrl(url)).isValid()) {
                QTextImageFormat icon;
                icon.setName(url);
                icon.setWidth(kIconSize);
                icon.setHeight(kIconSize);
                icon.setVerticalAlignment(QTextCharFormat::AlignMiddle);
                c.insertImage(icon);
                c.insertText(QStringLiteral(" "), plain);
            }
        }
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        const std::string text = node->Text().empty() ? node->Data()->GetName(true) : node->Text();
        c.insertText(Q(text), bold);
        if (node->Data()->HasInfoWindow() != 0)
            AddParameterPage(node, level);
        else
            AddChildList(i, level);
    }
}

void TMarvoReport::AddParameterPage(ITreeNode* node, int level)
{
    if (!grid_)
        return;
    // The object fills the invisible grid as it fills the project window's
    // grid, with the values it holds now (edits of the open session too).
    grid_->Clear();
    grid_->SetRowCount(0);
    grid_->SetColCount(2);
    node->Data()->BuildInfoWindow(grid_, nullptr, false, -1, -1);
    const int rows = grid_->rowCount();
    if (rows <= 0)
        return;
    QTextCursor c(doc_.get());
    c.movePosition(QTextCursor::End);
    QTextTableFormat table;
    table.setLeftMargin(kIndent * (level + 1));
    table.setTopMargin(2);
    table.setBottomMargin(4);
    table.setBorder(0.5);
    table.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    table.setBorderBrush(QBrush(QColor(0x80, 0x80, 0x80)));
    table.setCellSpacing(0);
    table.setCellPadding(2);
    table.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    table.setColumnWidthConstraints(
        {QTextLength(QTextLength::PercentageLength, 45), QTextLength(QTextLength::PercentageLength, 55)});
    QTextTable* t = c.insertTable(rows, 2, table);
    QTextCharFormat plain;
    for (int r = 0; r < rows; ++r) {
        const TCell* name = grid_->GetCell(0, r);
        const TCell* value = grid_->GetCell(1, r);
        t->cellAt(r, 0).firstCursorPosition().insertText(name ? Q(name->Text) : QString(), plain);
        t->cellAt(r, 1).firstCursorPosition().insertText(value ? Q(ShownValue(*value)) : QString(), plain);
    }
}

void TMarvoReport::AddChildList(int index, int level)
{
    // The children as the project window lists them: the nodes one level
    // deeper that follow, up to the next node of this level or above.
    QTextCursor c(doc_.get());
    c.movePosition(QTextCursor::End);
    const int count = nodes_->Count();
    QTextCharFormat plain;
    for (int i = index + 1; i < count; ++i) {
        ITreeNode* child = nodes_->Item(i);
        if (!child)
            continue;
        const int l = child->Level();
        if (l <= level)
            break;
        if (l != level + 1)
            continue;
        QTextBlockFormat block;
        block.setLeftMargin(kIndent * (level + 1));
        c.insertBlock(block, plain);
        const std::string text = !child->Text().empty() ? child->Text()
                                 : child->Data()          ? child->Data()->GetName(true)
                                                          : std::string();
        c.insertText(QStringLiteral("– ") + Q(text), plain);
    }
}

void TMarvoReport::AddCharTable()
{
    QTextCursor c(doc_.get());
    c.movePosition(QTextCursor::End);
    QTextBlockFormat block;
    block.setTopMargin(14);
    block.setBottomMargin(4);
    block.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
    block.setProperty(kHeadingProperty, true);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    if (!charTabInfo_.Text.empty()) {
        c.insertBlock(block, bold);
        c.insertText(Q(charTabInfo_.Text), bold);
    }
    if (!bitmaps_ || bitmaps_->empty())
        return;
    const int first = std::max(0, charTabInfo_.FirstCode);
    const int last = std::max(first, charTabInfo_.LastCode);
    const int columns = std::clamp(charTabInfo_.Columns, 1, 64);
    // The glyphs by their code; codes outside the range stay out.
    std::map<int, const QImage*> byCode;
    for (const auto& [index, ch] : *bitmaps_)
        if (ch.Code >= first && ch.Code <= last && !ch.Bitmap.isNull())
            byCode.emplace(ch.Code, &ch.Bitmap);
    const int cells = last - first + 1;
    const int rows = (cells + columns - 1) / columns;
    QTextTableFormat table;
    table.setBorder(0.5);
    table.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    table.setBorderBrush(QBrush(QColor(0x80, 0x80, 0x80)));
    table.setCellSpacing(0);
    table.setCellPadding(2);
    table.setAlignment(Qt::AlignLeft);
    QTextTable* t = c.insertTable(rows, columns, table);
    QTextCharFormat small;
    small.setFontPointSize(6.5);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    for (int code = first; code <= last; ++code) {
        const int n = code - first;
        QTextCursor cell = t->cellAt(n / columns, n % columns).firstCursorPosition();
        cell.setBlockFormat(centred);
        auto it = byCode.find(code);
        if (it != byCode.end()) {
            const QString url = QStringLiteral("glyph:%1").arg(code);
            doc_->addResource(QTextDocument::ImageResource, QUrl(url),
                              it->second->scaled(it->second->width() * kGlyphZoom,
                                                 it->second->height() * kGlyphZoom, Qt::IgnoreAspectRatio,
                                                 Qt::FastTransformation));
            QTextImageFormat glyph;
            glyph.setName(url);
            glyph.setWidth(it->second->width() * kGlyphZoom);
            glyph.setHeight(it->second->height() * kGlyphZoom);
            cell.insertImage(glyph);
        }
        cell.insertBlock(centred, small);
        cell.insertText(QString::number(code), small);
    }
}

// ---------------------------------------------------------------- pages

QSizeF TMarvoReport::BodySize(const QPageLayout& layout, double& scaleTo, int deviceDpi)
{
    const QRectF paint = layout.paintRect(QPageLayout::Inch);
    scaleTo = deviceDpi / kLayoutDpi;
    return QSizeF(paint.width() * kLayoutDpi, paint.height() * kLayoutDpi - kFooterHeight);
}

int TMarvoReport::Paginate(const QSizeF& body)
{
    BuildDocument();
    if (doc_->pageSize() != body) {
        // The breaks made for another page size go before the layout of
        // this one.
        for (QTextBlock b = doc_->begin(); b.isValid(); b = b.next())
            if (IsHeading(b) && (b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore))
                SetBreakBefore(b, false);
        doc_->setPageSize(body);
        KeepHeadingsWithWhatFollows();
    }
    return doc_->pageCount();
}

void TMarvoReport::KeepHeadingsWithWhatFollows()
{
    // A run of headings shares the page of the first line after it (a
    // table's first row, a list's first entry); where it does not, the run
    // starts the next page. Everything below a moved run is laid out anew,
    // so one pass from the top sees every page as it will be.
    QAbstractTextDocumentLayout* layout = doc_->documentLayout();
    const double height = doc_->pageSize().height();
    // The page of a heading: where the most of its line stands.
    auto pageOf = [&](const QTextBlock& b) {
        double y = layout->blockBoundingRect(b).top();
        if (b.layout()->lineCount() > 0) {
            const QTextLine first = b.layout()->lineAt(0);
            y += first.y() + first.height() / 2;
        }
        return static_cast<int>(y / height);
    };
    // Where the first piece of what follows ends: its first line, or the
    // first row of a table (the layout moves a row or a line that does not
    // fit to the next page as a whole).
    auto firstPieceEnd = [&](const QTextBlock& b) {
        if (auto* table = qobject_cast<QTextTable*>(doc_->frameAt(b.position()))) {
            const int row = table->cellAt(b.position()).row();
            double bottom = 0;
            for (int col = 0; col < table->columns(); ++col) {
                const QTextTableCell cell = table->cellAt(row, col);
                const QTextBlock last = cell.lastCursorPosition().block();
                for (QTextBlock x = cell.firstCursorPosition().block(); x.isValid(); x = x.next()) {
                    bottom = std::max(bottom, layout->blockBoundingRect(x).bottom());
                    if (x == last)
                        break;
                }
            }
            return bottom;
        }
        double y = layout->blockBoundingRect(b).top();
        if (b.layout()->lineCount() > 0)
            y += b.layout()->lineAt(0).y() + b.layout()->lineAt(0).height();
        return y;
    };
    QTextBlock run;
    for (QTextBlock b = doc_->begin(); b.isValid(); b = b.next()) {
        if (IsHeading(b)) {
            if (!run.isValid())
                run = b;
            continue;
        }
        if (b.text().isEmpty())
            continue;
        if (run.isValid() && firstPieceEnd(b) > (pageOf(run) + 1) * height &&
            !(run.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)) {
            SetBreakBefore(run, true);
            // Laid out from the change on only as far as it seems to differ,
            // the layout can keep blocks below without their lines (they
            // would not be printed): the whole rest is laid out again.
            doc_->markContentsDirty(run.position(), doc_->characterCount() - run.position());
        }
        run = QTextBlock();
    }
}

int TMarvoReport::PageCount()
{
    double scale = 1;
    return Paginate(BodySize(DefaultPageLayout(), scale, 96));
}

std::string TMarvoReport::FooterText(int page, int pages) const
{
    std::string text = LoadCatalogueText(31970);
    text = TextWithValue(text, "%d", std::to_string(page));
    return TextWithValue(text, "%d", std::to_string(pages));
}

bool TMarvoReport::PaintPages(QPagedPaintDevice& device)
{
    double scale = 1;
    const QSizeF body = BodySize(device.pageLayout(), scale, device.logicalDpiY());
    const int pages = Paginate(body);
    QPainter p;
    if (!p.begin(&device))
        return false;
    // The painter resolves a point size for its device, which the scale
    // would enlarge again: the footer's size is given in layout units.
    QFont footerFont = BaseFont();
    footerFont.setPixelSize(11);
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !device.newPage())
            return false;
        p.save();
        p.scale(scale, scale);
        const QRectF clip(0, page * body.height(), body.width(), body.height());
        p.translate(0, -clip.top());
        p.setClipRect(clip);
        QAbstractTextDocumentLayout::PaintContext ctx;
        // The layout draws every line that touches the clip: a line that
        // ends or starts right at the page's edge would go into the file
        // twice, unseen on the neighbouring page but found by a search there.
        ctx.clip = clip.adjusted(0, kEdge, 0, -kEdge);
        ctx.palette.setColor(QPalette::Text, Qt::black);
        doc_->documentLayout()->draw(&p, ctx);
        p.restore();
        // The page number in the room below the body.
        p.save();
        p.scale(scale, scale);
        p.setFont(footerFont);
        p.setPen(Qt::black);
        p.drawText(QRectF(0, body.height(), body.width(), kFooterHeight), Qt::AlignHCenter | Qt::AlignBottom,
                   Q(FooterText(page + 1, pages)));
        p.restore();
    }
    return p.end();
}

bool TMarvoReport::WritePdf(const std::string& fileName, const QPageLayout& layout, int* error)
{
    int why = 0;
    if (!error)
        error = &why;
    *error = 0;
    if (fileName.empty()) {
        *error = ENOENT;
        return false;
    }
    if (QFileInfo(Q(fileName)).isDir()) {
        *error = EISDIR;
        return false;
    }
    // The pages are made in memory and the file written whole by the
    // program's one writer: beside the target under a temporary name,
    // renamed when complete, so a half-written report never takes the place
    // of the file and a failure names its reason.
    QByteArray pdf;
    bool painted = false;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageLayout(layout);
        writer.setResolution(300);
        writer.setTitle(Q(info_.DeviceName));
        writer.setCreator(QStringLiteral("Dovra"));
        painted = PaintPages(writer);
    }
    if (!painted)
        return false;
    return win::WriteWholeFileAtomic(fileName, pdf.toStdString(), win::Sync::Now, error);
}

void TMarvoReport::ShowWriteFailure(const std::string& fileName, int error)
{
    std::string text = LoadCatalogueText(9130) + "\n" + fileName;
    const std::string reason = WriteFailureReason(error);
    if (!reason.empty())
        text += "\n" + reason;
    ui::MessageBox(text, LoadCatalogueText(9017), ui::MB_OK | ui::MB_ICONWARNING);
}

// ---------------------------------------------------------------- output

QWidget* TMarvoReport::ParentWidget() const { return grid_ ? grid_->window() : nullptr; }

bool TMarvoReport::Start()
{
    (void)mainWindow_;
    (void)mode_;
    BuildDocument();
    // The grid, the tree and the bitmaps belong to the run; the report keeps
    // only its document once that is laid out.
    QWidget* parent = ParentWidget();
    grid_ = nullptr;
    nodes_ = nullptr;
    bitmaps_ = nullptr;
    if (info_.Preview) {
        TMarvoReportPreview preview(*this, parent);
        return ui::ShowModal(preview) == ui::mrOk;
    }
    if (!info_.FileName.empty()) {
        int error = 0;
        if (WritePdf(info_.FileName, DefaultPageLayout(), &error))
            return true;
        ShowWriteFailure(info_.FileName, error);
        return false;
    }
    return Print(DefaultPageLayout());
}

bool TMarvoReport::Print(const QPageLayout& layout)
{
    BuildDocument();
    // The program's one printer, set up by the user for this print.
    QPrinter& printer = ui::Printer();
    printer.setPageLayout(layout);
    printer.setDocName(Q(info_.DeviceName));
    ui::TPrinterSetupDialog setup(&printer);
    if (!setup.Execute())
        return false;
    // A printer that writes a file writes it as the file output does.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        const std::string file = printer.outputFileName().toStdString();
        int error = 0;
        if (WritePdf(file, printer.pageLayout(), &error))
            return true;
        ShowWriteFailure(file, error);
        return false;
    }
    // Without a printer and without a file nothing is started (such a start
    // fails): the user is told to choose one of them.
    if (!ui::HasPrintTarget(printer)) {
        ui::MessageBox(LoadCatalogueText(kTxtKeinDrucker), LoadCatalogueText(9017), ui::MB_OK);
        return false;
    }
    // A printer that cannot take the pages (not there, refused the job) is
    // named: the user must not think the report was printed.
    if (PaintPages(printer))
        return true;
    ui::MessageBox(TextWithValue(LoadCatalogueText(31980), "%s", printer.printerName().toStdString()),
                   LoadCatalogueText(9017), ui::MB_OK);
    return false;
}
