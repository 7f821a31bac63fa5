// The dialog that edits the date and time of the date/time sending object.
#pragma once

#include "platform/ui/Modal.h"

#include <QDialog>

class QDateTimeEdit;
class QWidget;

class TDlgEditTime : public QDialog, public ui::IModalDialog {
public:
    // `zeit` ("dd.MM.yyyy hh:mm:ss", may be empty: now) takes the new time on OK.
    TDlgEditTime(QWidget* owner, std::string& zeit);

    std::string ModalCaption() const override;
    std::string ModalName() const override { return "TDlgEditTime"; }
    int ExecModal() override;
    int ApplyScriptAnswer(const std::string& answer) override;

    QDateTimeEdit* Editor() const { return Edit; }
    void BtnOkClick();

private:
    std::string& Zeit;
    QDateTimeEdit* Edit;
};

// Makes TQeltoDatumUhrzeitSenden::ShowDlgEditTime use this dialog.
void InstallDlgEditTime();
