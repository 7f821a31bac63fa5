#include "platform/reportlib/ReportPreview.h"

#include "app/TextCatalogue.h"
#include "platform/reportlib/MarvoReport.h"

#include <QPrintPreviewWidget>

TMarvoReportPreview::TMarvoReportPreview(TMarvoReport& report, QWidget* parent)
    : QPrintPreviewDialog(parent), report_(report)
{
    // The preview draws on its own printer; the report's page layout holds.
    printer()->setPageLayout(TMarvoReport::DefaultPageLayout());
    QString title = QString::fromStdString(LoadCatalogueText(9207));
    title.remove(QLatin1Char('&'));
    setWindowTitle(title);
    resize(900, 760);
    preview_ = findChild<QPrintPreviewWidget*>();
    connect(this, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* printer) {
        laidOut_ = true;
        report_.PaintPages(*printer);
    });
}

TMarvoReportPreview::~TMarvoReportPreview() = default;

std::string TMarvoReportPreview::ModalCaption() const { return windowTitle().toStdString(); }

int TMarvoReportPreview::PageCount()
{
    if (!preview_)
        return 0;
    if (!laidOut_)
        preview_->updatePreview();
    return preview_->pageCount();
}

int TMarvoReportPreview::ExecModal()
{
    // Printed from the preview: OK; closed: Cancel.
    return exec() == QDialog::Accepted ? ui::mrOk : ui::mrCancel;
}

int TMarvoReportPreview::ApplyScriptAnswer(const std::string& answer)
{
    ui::TDialogScript script;
    script.Control("Seiten", [this] { return std::to_string(PageCount()); });
    script.Control(
        "Seite", [this] { return std::to_string(preview_ ? preview_->currentPage() : 0); },
        [this](const std::string& value) {
            int page = 0;
            try {
                page = std::stoi(value);
            } catch (const std::exception&) {
                return false;
            }
            if (page < 1 || page > PageCount())
                return false;
            preview_->setCurrentPage(page);
            return true;
        });
    script.OnOk([] { return static_cast<int>(ui::mrOk); });
    return script.Run(answer, ModalCaption());
}
