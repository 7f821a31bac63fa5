// The editor of the switching tables of time switches 1 and 2: one table at
// a time, chosen in the time-switch box, with a value per switching time in
// the time switch's data format. OK writes the tables and the download flag
// of both time switches; the opener then has the time switches write their
// records.
#pragma once

#include "platform/sufktdovra/Schaltuhr.h"
#include "timeswitch/DlgSchaltzeiten.h"

#include <map>

class QComboBox;

class TDlgSchaltuhrDaten : public TDlgSchaltzeitenBasis<tagSchaltuhrDaten> {
public:
    // The time switches under their numbers 1 and 2 and their slot maps
    // under the same numbers (both by value; not owned). amPm: the 12-hour
    // form, which is not built: every opener passes false.
    TDlgSchaltuhrDaten(QWidget* owner, TEts2Cdi* cdi, TDeviceInstanz* device, std::map<int, TSchaltuhr*> uhren,
                       std::map<int, TMapSchaltuhrDaten*> slotMaps, bool amPm);

    std::string ModalName() const override { return "TDlgSchaltuhrDaten"; }

    void CbxSchaltuhrChange();
    void EdtWertExit();
    bool EdtWertKeyPress(QChar c);
    void UpDownWertChangingEx(int schritt);
    void BtnOkClick() override;

    // The data format and value type of the time switch shown.
    unsigned char GetDatenFormat() const { return DatenFormat; }
    unsigned char GetWerteTyp() const { return WerteTyp; }
    int WertMin() const { return Min; }
    int WertMax() const { return Max; }

    QGroupBox* GrpBoxSchaltuhr;
    QComboBox* CbxSchaltuhr;
    QGroupBox* GrpBoxWert;
    schaltuhr::THandlerEdit* EdtWert;
    schaltuhr::TUpDown* UpDownWert;
    QComboBox* CbxWerteTyp;  // never shown, never filled

protected:
    std::vector<std::string> SpaltenTexte(const tagSchaltuhrDaten& s) const override;
    std::vector<tagSchaltuhrDaten> GetSchaltDaten() override;
    void LadeEigenes(const tagSchaltuhrDaten& s) override;
    tagSchaltuhrDaten Angewendet(const tagSchaltuhrDaten& alt, const tagSchaltuhrDaten& neu) const override;
    void SperreEigenes(bool gesperrt) override;
    void GetSystemFlags() override;
    void SetSystemFlags() override;
    void EigeneSkriptSteuerung(ui::TDialogScript& script) override;

private:
    void FormCreate();
    void LadeTexte();
    void SetMinMaxWerte(int format, int werteTyp);
    void ZeigeWertebereich();
    unsigned char GetDatenFormat(int nummer) const;
    unsigned char GetWerteTyp(int nummer) const;
    // The value of the value field within the range; a warning and the
    // minimum when it is no number.
    int WertDesFeldes(bool warnen);

    unsigned char DatenFormat = 0;
    unsigned char WerteTyp = 2;
    std::map<int, TSchaltuhr*> MapSchaltuhr;
    // The slot maps of the time switches, and the copies the dialog edits.
    std::map<int, TMapSchaltuhrDaten*> MapSchaltDaten;
    std::map<int, TMapSchaltuhrDaten> Kopien;
    TMapSchaltuhrDaten* PointerMapSchaltDaten = nullptr;
    int SchaltuhrIndex = 0;
    // The numbers of the combo entries, in entry order.
    std::vector<int> Nummern;
    int Min = 0;
    int Max = 1;
};
