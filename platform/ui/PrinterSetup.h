// The printer set-up dialog of the platform and the one printer that every
// print of the program goes to.
//
// The dialog goes through the modal seam (ShowModal, logged with the text
// "TPrinterSetupDialog"). Shown, it is the desktop's print dialog. Scripted,
// it takes the steps
//     Datei=<PDF file>   the print goes into that PDF file
//     Zustand            logs Drucker=<printer or "PDF"> and Datei=<file>
//     OK, Cancel         the last step
// so that a test prints into a file it can read. Only OK changes the printer:
// a Datei step followed by Cancel leaves it as it was.
#pragma once

#include "platform/ui/Modal.h"

#include <optional>
#include <string>

class QPrinter;

namespace ui {

// The program's printer: one for every print, as the platform keeps it, so a
// choice made in the set-up dialog holds for the next print too. Made on first
// use (a QApplication must exist). Never one left marked as printing by a
// print that failed at its start: that one would take no new choice.
QPrinter& Printer();

// False when the printer has nowhere to print: no printer and no file.
bool HasPrintTarget(const QPrinter& printer);

class TPrinterSetupDialog : public IModalDialog {
public:
    // Without a printer the dialog sets up the program's printer (Printer()).
    explicit TPrinterSetupDialog(QPrinter* printer = nullptr);

    // Shows the dialog through the modal seam; true when it was confirmed,
    // the printer then holds the choice.
    bool Execute();
    QPrinter& Target() const { return *printer_; }

    std::string ModalCaption() const override { return "Druckeinrichtung"; }
    std::string ModalName() const override { return "TPrinterSetupDialog"; }
    int ExecModal() override;
    int ApplyScriptAnswer(const std::string& answer) override;

private:
    QPrinter* printer_;
    std::optional<std::string> file_;  // a scripted file not yet confirmed
};

}  // namespace ui
