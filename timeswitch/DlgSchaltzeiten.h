// What the editor of time switches 1 and 2 (TDlgSchaltuhrDaten) and the
// room-temperature editor (TDlgRaumtempSchaltuhrDaten) share: the time field
// with its keys and spin button, the day group and day boxes, the list of
// switching times with adding, deleting, editing and sorting, the label of
// free slots, the download check box and the buttons. The two editors add
// their own controls (time-switch box and value, or operating mode) through
// the hooks below.
//
// The editors work on copies of the slot maps: only OK writes them back, so
// Cancel and the close box leave every table as it was.
#pragma once

#include "platform/ui/Modal.h"
#include "timeswitch/SchaltuhrRegeln.h"

#include <QDialog>
#include <QLineEdit>
#include <QTreeWidgetItem>

#include <array>
#include <functional>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QToolButton;
class TDeviceInstanz;
class TEts2Cdi;

namespace schaltuhr {

// An edit whose keys go to handlers first: a key the handler takes does not
// reach the edit; leaving it runs the exit handler.
class THandlerEdit : public QLineEdit {
public:
    explicit THandlerEdit(QWidget* parent) : QLineEdit(parent) {}
    std::function<bool(QKeyEvent*)> KeyHandler;  // true: the key is handled
    std::function<void()> ExitHandler;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
};

// A spin button of two arrows that never takes the focus, so that the field
// it steps keeps its caret.
class TUpDown : public QWidget {
public:
    explicit TUpDown(QWidget* parent);
    std::function<void(int schritt)> Changing;  // +1 up, -1 down
    QToolButton* Auf;
    QToolButton* Ab;
};

}  // namespace schaltuhr

template <class TSlot>
class TDlgSchaltzeitenBasis : public QDialog, public ui::IModalDialog {
public:
    ~TDlgSchaltzeitenBasis() override;

    std::string ModalCaption() const override;
    int ExecModal() override;
    // The steps of the dialog convention (README, "Scripted dialogs").
    int ApplyScriptAnswer(const std::string& answer) override;

    // The handlers, as the controls call them.
    void ChkBoxClick(QCheckBox* box);
    // A typed character at the caret; false refuses it.
    bool EdtUhrzeitKeyPress(QChar c);
    // A key of the time field; true swallows it.
    bool EdtUhrzeitKeyDown(int key);
    void EdtUhrzeitExit();
    void UpDownZeitChangingEx(int schritt);
    void BtnAddClick();
    void BtnDeleteClick();
    void BtnEditClick();
    void RdGrpTageClick();
    void LvSchaltzeitenClick();
    void LvSchaltzeitenDblClick();
    void LvSchaltzeitenColumnClick(int column);
    virtual void BtnOkClick() = 0;
    void BtnCancelClick();
    void BtnHelpClick();

    // What the list shows: per row its column texts, top down.
    std::vector<std::vector<std::string>> Zeilen() const;
    // The rows' records in display order.
    std::vector<TSlot> ZeilenDaten() const;
    std::string Zeile(int row) const;  // the row's texts joined by ';'
    // Selects these rows (display order, from 0) and no others.
    void WaehleZeilen(const std::vector<int>& rows);
    std::string Label() const;
    std::string ZeitText() const;
    bool IsEditMode() const { return EditMode; }
    schaltuhr::TUhrzeit GetUhrzeit() const { return Uhrzeit; }
    schaltuhr::TTage Tage() const;

    QGroupBox* GrpBoxSchaltzeiten;
    QGroupBox* GrpBoxUhrzeit;
    schaltuhr::THandlerEdit* EdtUhrzeit;
    schaltuhr::TUpDown* UpDownZeit;
    QGroupBox* RdGrpTage;
    std::array<QRadioButton*, 4> RdGrpTageItems;
    // ChkBoxMontag .. ChkBoxSonntag.
    std::array<QCheckBox*, 7> ChkBoxTag;
    QTreeWidget* LvSchaltzeiten;
    QLabel* LblFreieSpeicherplaetze;
    QPushButton* BtnAdd;
    QPushButton* BtnDelete;
    QPushButton* BtnEdit;
    QGroupBox* GrpBoxDownload;
    QCheckBox* ChkBoxSchaltzeitenUeberschreiben;
    QPushButton* BtnOk;
    QPushButton* BtnCancel;
    QPushButton* BtnHelp;

protected:
    // Builds the shared controls; `extra` is the place of the editor's own
    // controls below the day boxes, `oben` above the switching times.
    TDlgSchaltzeitenBasis(QWidget* owner, TEts2Cdi* cdi, TDeviceInstanz* device, bool amPm, int limit,
                          int captionText, int editModeText, std::vector<int> spaltenTexte);

    // A row of the list: its record.
    struct TZeile : QTreeWidgetItem {
        TSlot Daten{};
    };

    // Hooks of the two editors.
    virtual std::vector<std::string> SpaltenTexte(const TSlot& s) const = 0;  // columns 2..
    virtual std::vector<TSlot> GetSchaltDaten() = 0;
    // Loads what only the editor has (value or mode) from a row's record.
    virtual void LadeEigenes(const TSlot& s) = 0;
    // The applied record: `neu` from the controls, `alt` the row's.
    virtual TSlot Angewendet(const TSlot& alt, const TSlot& neu) const { (void)alt; return neu; }
    // Enables the editor's own controls that an edit locks.
    virtual void SperreEigenes(bool gesperrt) { (void)gesperrt; }
    // After an edit was applied or cancelled.
    virtual void EditModeEnded() {}
    // Flags: the box from the device's flags, and back.
    virtual void GetSystemFlags() = 0;
    virtual void SetSystemFlags() = 0;
    // The editor's own script controls, before the shared ones (Zustand
    // shows them first).
    virtual void EigeneSkriptSteuerung(ui::TDialogScript& script) = 0;

    // Shared operations.
    void LadeTexteBasis();
    void SetButtonText(bool editMode);
    void SetButton();
    void RefreshNumberOfFreeTimeSlots();
    void ClearAllDayChkBox(QCheckBox* box);
    void FillLvSchaltzeiten(const std::map<int, TSlot>* map);
    void SetSchaltDaten(const TSlot& s);
    void SetSchaltDatenToList(QTreeWidgetItem* item);
    void ShowTime(schaltuhr::TUhrzeit zeit);
    schaltuhr::TUhrzeit CheckTime(const std::string& text);
    // The time as typed: Enter or an accelerator may apply a row without the
    // field being left, so a text that differs from the time is taken (and
    // checked) as if the field had been left.
    schaltuhr::TUhrzeit ZeitDesFeldes();
    int GetFirstSelection() const;
    int GetNumberOfSelected() const;
    void SetItem(int index);
    void DeleteSelected();
    void SortiereListe();
    // Ends edit mode: buttons, captions and the locked controls.
    void BeendeEditMode();
    void NeueZeile(const TSlot& s, const std::string& caption);
    void SetzeZeilenTexte(TZeile* z, const std::string& caption);
    // More rows than the limit: the warning naming the limit; true when so.
    bool ZuVieleZeilen();
    // Writes the rows into `map` (a copy; false without one).
    bool UpdateMapSchaltDaten(std::map<int, TSlot>* map);
    void OkSchliessen();  // closes with mrOk
    // The column widths of the form, widened where this font needs more for
    // a time or all seven days; the list is as wide as its columns.
    void SetzeSpaltenbreiten(std::vector<int> breiten);
    QWidget* EigeneSteuerung;  // the editor's place below the day boxes
    QWidget* ObenSteuerung;    // the editor's place above the switching times

    bool AmPm;
    schaltuhr::TUhrzeit Uhrzeit;
    signed char SortColumn = 1;
    bool SortAscending = true;
    bool EditMode = false;
    bool DayClickEnabled = false;
    QCheckBox* EditDayBox = nullptr;
    TEts2Cdi* Cdi;
    TDeviceInstanz* DeviceInstanz;
    int Limit;
    bool Gezaehlt = false;  // the label was counted once
    int ModalResult = ui::mrNone;

private:
    int CaptionText;
    int EditModeText;
    std::vector<int> SpaltenTextIds;
    bool ImExit = false;
    bool GruppeWarGewaehlt = false;  // the day group pressed was selected already
};
