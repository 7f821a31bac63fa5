// "Status": the last step of the global-parameter wizard. It shows the
// report of the transfer (title, project, device and program version, the
// object, the table of the transferred parameters, the changed devices with
// their status in green and the others in red), saves it as RTF or plain
// text and prints it.
//
// Scripted steps: Speichern (the file dialog takes the next answer), Drucken
// (the printer set-up dialog takes the next answer), Zustand (one
// "Zeile <n>=<text>" per report line) and OK.
#pragma once

#include "options/GlobalParameter.h"
#include "platform/ui/Modal.h"

#include <QDialog>

#include <string>
#include <vector>

class IFormMain;
class QPushButton;
class QTextEdit;
class QWidget;
class TDataBasis;

// Copies the rich text of one view into another (for printing).
void CopyRTF(QTextEdit* from, QTextEdit* to);
// Shows the report's runs in a rich-text view.
void BerichtAnzeigen(const globalparam::TBericht& bericht, QTextEdit* view);

class TDlgGlobalParameterStatus : public QDialog, public ui::IModalDialog {
public:
    TDlgGlobalParameterStatus(QWidget* owner, IFormMain* mainForm, TDataBasis* dataObject,
                              std::vector<globalparam::SDeviceData*> devices, const std::vector<std::string>* table);

    bool FillMemoWitchDeviceStatus();
    // Asks for the file and saves the report; false when cancelled or the
    // file could not be written (its message has been shown).
    bool BtnSaveAsClick();
    bool SaveReport(const std::string& fileName);
    // The save dialog's choice of file type: the text its name box takes.
    static std::string SaveDialogTypeChange(int filterIndex, const std::string& fileName);
    // Printer set-up, then the report printed with margins of one inch
    // left and half an inch elsewhere; false when cancelled or not printed.
    bool BtnPrintClick();

    const globalparam::TBericht& Bericht() const { return Bericht_; }

    std::string ModalCaption() const override;
    std::string ModalName() const override { return "TDlgGlobalParameterStatus"; }
    int ExecModal() override;
    int ApplyScriptAnswer(const std::string& answer) override;

    QTextEdit* RichEdit = nullptr;
    QTextEdit* RichEditDrucken = nullptr;
    QWidget* PanelButton = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnPrint = nullptr;
    QPushButton* BtnSaveAs = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void LadeTexte();
    std::string Zustand() const;

    IFormMain* MainForm_;
    TDataBasis* DataObject_;
    std::vector<globalparam::SDeviceData*> Devices_;
    const std::vector<std::string>* Table_;
    bool HeaderSwitch_ = true;
    bool TableSwitch_ = true;
    globalparam::TBericht Bericht_;
};
