#include "platform/ui/PrinterSetup.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>

namespace ui {

QPrinter& Printer()
{
    // Lives as long as the program: prints may run until its last moment.
    static QPrinter* printer = new QPrinter(QPrinter::HighResolution);
    return *printer;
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
