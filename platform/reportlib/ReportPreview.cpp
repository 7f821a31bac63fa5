#include "platform/reportlib/ReportPreview.h"

#include "app/TextCatalogue.h"
#include "platform/ui/Modal.h"
#include "platform/reportlib/MarvoReport.h"

#include <QAction>
#include <QCoreApplication>
#include <QPrintPreviewWidget>

namespace {

// Our own text: the print button's caption.
constexpr int kTxtDrucken = 32831;

// The preview's own button of that text, as the toolkit made it.
QAction* ToolkitAction(QObject* dialog, const char* text)
{
    const QString wanted = QCoreApplication::translate("QPrintPreviewDialog", text);
    for (QAction* a : dialog->findChildren<QAction*>())
        if (a->text() == wanted)
            return a;
    return nullptr;
}

}  // namespace

TMarvoReportPreview::TMarvoReportPreview(TMarvoReport& report, QWidget* parent)
    : QPrintPreviewDialog(parent), report_(report)
{
    // The preview draws on its own printer; the report's page layout holds.
    printer()->setPageLayout(TMarvoReport::DefaultPageLayout());
    setWindowTitle(QString::fromStdString(ui::OhneKuerzel(LoadCatalogueText(9207))));
    resize(900, 760);
    preview_ = findChild<QPrintPreviewWidget*>();
    connect(this, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* printer) {
        laidOut_ = true;
        report_.PaintPages(*printer);
    });
    // A print from the preview is a print of the program: on its one
    // printer after the printer set-up, its failures named, a file written
    // whole. The toolkit's own print and page set-up would go round all of
    // that (and the page set-up would change only the preview's page).
    printAction_ = ToolkitAction(this, "Print");
    if (printAction_) {
        printAction_->disconnect(this);
        const QString text = QString::fromStdString(LoadCatalogueText(kTxtDrucken));
        printAction_->setText(text);
        printAction_->setToolTip(text);
        connect(printAction_, &QAction::triggered, this, [this] {
            if (PrintFromPreview())
                accept();
        });
    }
    if (QAction* pageSetup = ToolkitAction(this, "Page setup")) {
        pageSetup->disconnect(this);
        pageSetup->setVisible(false);
    }
}

bool TMarvoReportPreview::PrintFromPreview()
{
    // The page as the preview shows it (its orientation buttons included).
    return report_.Print(printer()->pageLayout());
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
    // The print button: printed, the preview closes as after OK; a print
    // cancelled in the set-up or failed keeps it open for the next answer.
    script.CloseButton("Drucken",
                       [this] { return PrintFromPreview() ? static_cast<int>(ui::mrOk) : static_cast<int>(ui::mrNone); });
    script.OnOk([] { return static_cast<int>(ui::mrOk); });
    return script.Run(answer, ModalCaption());
}
