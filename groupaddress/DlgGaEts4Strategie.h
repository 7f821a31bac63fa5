// The dialog that chooses the group-address view of the project: two
// levels, three levels, or free with the group ranges of an ETS4 export.
#pragma once

#include "platform/ui/Modal.h"

#include <QDialog>

#include <cstdint>
#include <string>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TDM;

class TDlgGaEts4Strategie : public QDialog, public ui::IModalDialog {
public:
    explicit TDlgGaEts4Strategie(TDM* owner, QWidget* parent = nullptr);

    // Whether the user changed the view or chose a file, the chosen export
    // file, the view (0 two levels, 1 three levels, 2 free).
    void GetStrategie(bool& changed, std::string& exportFile, std::uint8_t& view) const;

    std::string ModalCaption() const override;
    std::string ModalName() const override { return "TDlgGaEts4Strategie"; }
    int ExecModal() override;
    // Steps: Zweistufig, Dreistufig, Frei (as a click on the label), Neu laden,
    // Zustand, OK, Cancel; "OK Zweistufig", "OK Dreistufig" and "OK Frei"
    // choose the view and close with OK.
    int ApplyScriptAnswer(const std::string& answer) override;

    // The handlers, as the controls call them.
    void LB2StufigClick();
    void LB3StufigClick();
    void LBFreeClick();
    void RB2StufigClick();
    void RB3StufigClick();
    void RBFreiClick();
    void BitBtnReloadClick();
    void BitBtnOkClick();
    void BitBtnCancelClick();

    bool ReloadEnabled() const;

private:
    void LadeTexte();
    // Checks the radio button of the view; the reload is for the free view.
    void ZeigeAnsicht();
    // The info box, then the file dialog; true with a chosen file.
    bool DateiWahl();

    bool Changed = false;
    std::string Datei;
    std::uint8_t View = 1;
    bool Stumm = false;  // the dialog sets the buttons itself

    QGroupBox* GroupBox1;
    QRadioButton* RB2Stufig;
    QRadioButton* RB3Stufig;
    QRadioButton* RBFrei;
    QLabel* LB2Stufig;
    QLabel* LB3Stufig;
    QLabel* LBFree;
    QPushButton* BitBtnOk;
    QPushButton* BitBtnCancel;
    QPushButton* BitBtnReload;
};

// The command "Gruppenadressansicht...": shows the dialog and, on OK, stores
// the view through the main window's range manager and lets the main window
// rebuild the group-address folders.
void AGaStrategieExecute();
