#include "platform/reportlib/MarvoReport.h"

#include "app/TextCatalogue.h"
#include "platform/basicf/DataBasis.h"
#include "platform/gridlib/DrawGridSE.h"
#include "platform/reportlib/ReportPreview.h"
#include "platform/ui/Modal.h"
#include "platform/ui/PrinterSetup.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QTextCursor>
#include <QTextTable>
#include <QUrl>
#include <QWidget>

namespace {

// Layout units per inch: the document is laid out as on a 96-dpi screen.
constexpr double kLayoutDpi = 96.0;
// Indentation per tree level, the icon's size and the room for the page
// number below the body, in layout units.
constexpr double kIndent = 20.0;
constexpr int kIconSize = 16;
constexpr double kFooterHeight = 28.0;
// A glyph of 6 x 8 pixels is drawn three times enlarged: big enough to tell
// the pixels apart on paper.
constexpr int kGlyphZoom = 3;
// Our own text: a print without any printer or file chosen.
constexpr int kTxtKeinDrucker = 32830;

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
    if (doc_->pageSize() != body)
        doc_->setPageSize(body);
    return doc_->pageCount();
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
        ctx.clip = clip;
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

bool TMarvoReport::WritePdf(const std::string& fileName, const QPageLayout& layout)
{
    const QString target = Q(fileName);
    if (target.isEmpty() || QFileInfo(target).isDir())
        return false;
    // QSaveFile writes beside the target and renames only after commit: a
    // half-written report never takes the place of the file.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    bool painted = false;
    {
        QPdfWriter writer(&file);
        writer.setPageLayout(layout);
        writer.setResolution(300);
        writer.setTitle(Q(info_.DeviceName));
        writer.setCreator(QStringLiteral("Dovra"));
        painted = PaintPages(writer);
    }
    if (!painted || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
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
        if (WritePdf(info_.FileName, DefaultPageLayout()))
            return true;
        ui::MessageBox(LoadCatalogueText(9130) + "\n" + info_.FileName, LoadCatalogueText(9017), ui::MB_OK);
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
        if (WritePdf(file, printer.pageLayout()))
            return true;
        ui::MessageBox(LoadCatalogueText(9130) + "\n" + file, LoadCatalogueText(9017), ui::MB_OK);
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
