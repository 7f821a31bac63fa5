// "Vorlage importieren": how device data are taken from a file, with or
// without the group addresses they were linked to.
#pragma once

#include "platform/ui/Modal.h"

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;

class TFDlgImport : public QDialog, public ui::IModalDialog {
public:
    explicit TFDlgImport(QWidget* owner);

    void LadeTexte();

    std::string ModalCaption() const override;
    std::string ModalName() const override { return "TFDlgImport"; }
    int ExecModal() override;
    // Steps: the caption of an option without its '&' ("Import mit
    // ETS-Gruppenadressen", "Import ohne ETS-Gruppenadressen") chooses it;
    // Zustand, OK, Cancel. "OK <option caption>" is short for "<caption>|OK".
    int ApplyScriptAnswer(const std::string& answer) override;

    // Whether the import takes the group addresses.
    bool WithGroupAddresses() const;

    QFrame* Bevel = nullptr;
    QRadioButton* RBWithoutGroupAddress = nullptr;
    QLabel* LabelOhneGa = nullptr;
    QRadioButton* RBWithGroupAddress = nullptr;
    QLabel* LabelMitGa = nullptr;
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QPushButton* ButtonHelp = nullptr;
};
