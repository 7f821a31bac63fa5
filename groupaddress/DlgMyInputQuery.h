// A text query with an OK that may require a non-blank entry: the selection
// dialog asks with it for the name of a group address it creates.
#pragma once

#include "platform/ui/Modal.h"

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

class TDlgMyInputQuery : public QDialog, public ui::IModalDialog {
public:
    // On OK the caller's result takes the text as typed; on Cancel it stays.
    // allowEmpty false: OK is enabled only while the text is not blank.
    TDlgMyInputQuery(QWidget* owner, const std::string& caption, const std::string& prompt, std::string* result,
                     bool allowEmpty);

    std::string ModalCaption() const override;
    std::string ModalName() const override { return "TDlgMyInputQuery"; }
    int ExecModal() override;
    // Steps: Text=<text> (typed into the edit), Zustand, OK, Cancel; the
    // short form "OK <text>" types the text, then presses OK. An OK that is
    // not enabled is refused: the dialog stays open.
    int ApplyScriptAnswer(const std::string& answer) override;

    // The handlers, as the controls call them.
    void EditTextChange();
    void btnOkClick();

    QLabel* LabelText;
    QLineEdit* EditText;
    QPushButton* btnOk;
    QPushButton* btnCancel;

private:
    std::string* Result;
    bool AllowEmpty;
};
