// "Gehe zu Objekt": asks for the object number of the communication object
// that the main window's jump command selects in the project window.
#pragma once

#include "platform/ui/Modal.h"

#include <QDialog>

#include <string>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

class TDlgJumpToObj : public QDialog, public ui::IModalDialog {
public:
    explicit TDlgJumpToObj(QWidget* owner);

    // The entered object number; -1 when the text is not a whole number.
    int ObjectNumber() const;

    void BtnOkClick();
    void BtnCancelClick();

    std::string ModalCaption() const override;
    std::string ModalName() const override { return "TDlgJumpToObj"; }
    int ExecModal() override;
    // Steps: Objektnummer=TEXT, Zustand, OK, Cancel; "OK TEXT" is the short
    // form of "Objektnummer=TEXT|OK".
    int ApplyScriptAnswer(const std::string& answer) override;

    QFrame* Bevel;
    QLabel* LblObjectNumber;
    QLineEdit* EditObjNr;
    QPushButton* BtnOk;
    QPushButton* BtnCancel;

private:
    void LadeTexte();
};
