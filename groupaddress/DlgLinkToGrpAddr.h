// "Mit Gruppenadresse verbinden": asks for the group address (and its name)
// to which the selected communication object is to be linked. The main
// window's link command fills it with a proposed address and, on OK, creates
// and links the address.
//
// The address edit takes digits, the separators "/ .,-" and backspace; any
// other typed character is dropped. Pasted text is not filtered: the parse of
// OK decides, with its message. Enter in either edit is OK. OK closes only for
// a valid address: in a level view the parse of the dialog's level count, in
// the free view a number that lies in an imported group range.
#pragma once

#include "platform/ui/Modal.h"

#include <QDialog>

#include <string>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

class TDlgLinkToGrpAddr : public QDialog, public ui::IModalDialog {
public:
    // levels: TDM::GroupAddressLevels (2 or 3). After OK, main, middle and
    // sub hold the parts of the entered address (a free-view number split by
    // the three-level rule) and name the entered name; after Cancel, and
    // after an OK that was refused, they are as they were.
    TDlgLinkToGrpAddr(QWidget* owner, int levels, short* main, short* middle, unsigned short* sub,
                      std::string* name, const std::string& proposal);

    // The parse of OK: the dialog's level count, or in the free view a number
    // inside a group range. Invalid text shows text 9241, a free-view number
    // outside every range text 25016; empty text is refused without a word.
    bool StringToGrpAddr(const std::string& text, short* main, short* middle, unsigned short* sub) const;

    // The handlers, as the controls call them. The key handlers answer
    // whether the key goes on to the edit.
    bool EditGrpAddrKeyPress(QKeyEvent* key);
    bool EditGrpAddrNameKeyPress(QKeyEvent* key);
    void BtnOkClick();
    void BtnCancelClick();

    int Result() const { return ModalResult; }

    std::string ModalCaption() const override;
    std::string ModalName() const override { return "TDlgLinkToGrpAddr"; }
    int ExecModal() override;
    // Steps: Adresse=TEXT (the field emptied and TEXT typed; refused, the
    // field unchanged, when a character would be dropped by the key filter),
    // Name=TEXT, Zustand, OK, Cancel. "OK Adresse=...|Name=..." is the short
    // form of "Adresse=...|Name=...|OK"; a missing entry keeps its field.
    int ApplyScriptAnswer(const std::string& answer) override;

    QLabel* LabelInfoText;
    QLabel* LabelGrpAddr;
    QLabel* LabelGrpAddrName;
    QLineEdit* EditGrpAddr;
    QLineEdit* EditGrpAddrName;
    QPushButton* BtnOk;
    QPushButton* BtnCancel;

private:
    void LadeDlgTexte();
    // Types the text into the address edit key by key; false (the edit
    // unchanged) when the key filter would drop one of its characters.
    bool TippeAdresse(const std::string& text);

    int Levels;
    short* Main;
    short* Middle;
    unsigned short* Sub;
    std::string* Name;
    std::string Proposal;
    int ModalResult = ui::mrNone;
};
