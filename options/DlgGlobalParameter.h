// "Globale Parameter": the first step of the wizard that copies global
// parameters of one business object into the devices of the same kind in
// the project. The object fills the grid in its global-parameter mode (name,
// value, transfer mark); "Weiter" turns the grid into a text table and runs
// the device step (TDlgSelectDevice), which writes and reports.
//
// Scripted (one answer of steps, each run after the messages pending so
// far): Markieren=<parameter name> (chooses "Übertragen" in that row), Alle,
// Zustand, OK ("Weiter": the device step takes the next answer; after its
// back or cancel this step takes the next one) and Cancel.
#pragma once

#include "platform/ui/Modal.h"
#include "platform/win/WinApi.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class IFormMain;
class QPushButton;
class QWidget;
class TCell;
class TCtrlGrid;
class TCtrlListView;
class TDataBasis;
class TDrawGridSE;
class TEts2Cdi;
class TListView;

// The script of a wizard step: each step sees what the earlier ones posted,
// and OK presses "Weiter" (`next`) only while that button is enabled.
ui::TDialogScript WizardScript(QPushButton* weiter, std::function<int()> next);

class TDlgGlobalParameter : public QDialog, public ui::IModalDialog {
public:
    // The main window may be NULL (tests): the grid is then rebuilt by a
    // queued call of its own instead of the main window's message.
    TDlgGlobalParameter(QWidget* owner, IFormMain* mainForm, TDataBasis* object, int deviceId, TEts2Cdi* cdi);
    ~TDlgGlobalParameter() override;

    void InitData(int column, int row);
    void AktualisiereAnsicht(int column, int row);
    void LoadColor();
    // The total width of the grid's columns; -1 without a grid.
    int GetCellWidth() const;
    void GridComboBoxChange(QObject* sender, TCell* cell, int column, int row);
    void BtnAllClick();
    // "Weiter": the device step; answers the modal result of this step
    // (mrOk when the wizard is done, mrNone when the user is back here).
    int BtnNextClick();
    int CreateDlgSelectDevice(const std::vector<std::string>& table);
    bool ParamTableToStringList(std::vector<std::string>& lines) const;

    std::string ModalCaption() const override;
    std::string ModalName() const override { return "TDlgGlobalParameter"; }
    int ExecModal() override;
    int ApplyScriptAnswer(const std::string& answer) override;

    TDataBasis* DataObject;
    int DeviceId;
    TEts2Cdi* Cdi;
    IFormMain* MainForm;
    HWND MainHandle = nullptr;
    TDrawGridSE* DrawGrid = nullptr;
    TCtrlGrid* CtrlGrid = nullptr;
    TListView* ListView = nullptr;
    TCtrlListView* CtrlListView = nullptr;
    QWidget* PanelButton = nullptr;
    QPushButton* BtnAll = nullptr;
    QPushButton* BtnNext = nullptr;
    QPushButton* BtnCancel = nullptr;

private:
    void LadeTexte();
    void Init();
    // The state text of "Zustand": one line per grid row or list item.
    std::string Zustand() const;
    bool Markieren(const std::string& name);
};
