#include "platform/ui/PrinterSetup.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>

namespace ui {

namespace {

// A fresh printer holding the choice of `old`.
QPrinter* SameChoice(const QPrinter& old)
{
    auto* fresh = new QPrinter(QPrinter::HighResolution);
    fresh->setOutputFormat(old.outputFormat());
    if (old.outputFormat() == QPrinter::NativeFormat)
        fresh->setPrinterName(old.printerName());
    fresh->setOutputFileName(old.outputFileName());
    fresh->setPageLayout(old.pageLayout());
    fresh->setColorMode(old.colorMode());
    fresh->setCopyCount(old.copyCount());
    fresh->setDuplex(old.duplex());
    return fresh;
}

}  // namespace

QPrinter& Printer()
{
    // Lives as long as the program: prints may run until its last moment.
    static QPrinter* printer = new QPrinter(QPrinter::HighResolution);
    // A print that failed at its start (no printer and no file, say) leaves
    // the toolkit's printer marked as printing, and such a printer refuses
    // every new choice: each later print would fail the same way. It is
    // replaced by a fresh one with the same choice.
    if (printer->printerState() == QPrinter::Active && !printer->paintingActive()) {
        QPrinter* stuck = printer;
        printer = SameChoice(*stuck);
        delete stuck;
    }
    return *printer;
}

bool HasPrintTarget(const QPrinter& printer)
{
    return printer.outputFormat() != QPrinter::PdfFormat || !printer.outputFileName().isEmpty();
}

TPrinterSetupDialog::TPrinterSetupDialog(QPrinter* printer) : printer_(printer ? printer : &Printer()) {}

bool TPrinterSetupDialog::Execute()
{
    file_.reset();
    return ShowModal(*this) == mrOk;
}

int TPrinterSetupDialog::ExecModal()
{
    QPrintDialog dlg(printer_, QApplication::activeWindow());
    dlg.setWindowTitle(QString::fromStdString(ModalCaption()));
    return dlg.exec() == QDialog::Accepted ? mrOk : mrCancel;
}

int TPrinterSetupDialog::ApplyScriptAnswer(const std::string& answer)
{
    TDialogScript script;
    script.Control(
        "Drucker",
        [this] {
            if (printer_->outputFormat() == QPrinter::PdfFormat)
                return std::string("PDF");
            return printer_->printerName().toStdString();
        });
    script.Control(
        "Datei", [this] { return file_ ? *file_ : printer_->outputFileName().toStdString(); },
        [this](const std::string& value) {
            if (value.empty())
                return false;
            file_ = value;
            return true;
        });
    script.OnOk([this] {
        if (file_) {
            printer_->setOutputFormat(QPrinter::PdfFormat);
            printer_->setOutputFileName(QString::fromStdString(*file_));
        }
        return static_cast<int>(mrOk);
    });
    const int r = script.Run(answer, ModalCaption());
    if (r != mrNone)
        file_.reset();
    return r;
}

}  // namespace ui
