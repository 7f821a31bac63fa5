// The name of a group address the change dialog creates: a caption, a
// prompt and one edit. On OK the caller's name becomes the edit's text (an
// empty one too); Cancel leaves it as it was.
#pragma once

#include "platform/ui/Modal.h"

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

class TDlgNewGrpAddrName : public QDialog, public ui::IModalDialog {
public:
    TDlgNewGrpAddrName(QWidget* owner, const std::string& caption, const std::string& prompt, std::string* name);

    // ui::IModalDialog. Steps: Name=<text>, Zustand, OK, Cancel; the short
    // form "OK <name>" sets the name and confirms.
    std::string ModalCaption() const override;
    std::string ModalName() const override { return "TDlgNewGrpAddrName"; }
    int ExecModal() override;
    int ApplyScriptAnswer(const std::string& answer) override;

    void btnOkClick();
    void btnCancelClick();

    QLabel* LabelText;
    QLineEdit* EditGrpAddrName;
    QPushButton* btnOk;
    QPushButton* btnCancel;

private:
    std::string* Name;
};
