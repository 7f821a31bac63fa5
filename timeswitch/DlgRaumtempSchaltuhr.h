// The editor of the room-temperature time switch's switching table: up to
// 28 switching times, each setting the controller to an operating mode. OK
// writes the table and the download flag; the opener then has the time
// switch write its record.
#pragma once

#include "timeswitch/DlgSchaltzeiten.h"

class QComboBox;

class TDlgRaumtempSchaltuhrDaten : public TDlgSchaltzeitenBasis<tagSchaltDaten> {
public:
    // The slot map of the room-temperature time switch (not owned; none: the
    // list stays empty and OK writes no table). amPm: not built, false.
    TDlgRaumtempSchaltuhrDaten(QWidget* owner, TEts2Cdi* cdi, TDeviceInstanz* device, TMapSchaltDaten* slotMap,
                               bool amPm);

    std::string ModalName() const override { return "TDlgRaumtempSchaltuhrDaten"; }
    void BtnOkClick() override;

    QGroupBox* GrpBoxBetriebsmodus;
    QComboBox* CbxBetriebsmodus;

protected:
    std::vector<std::string> SpaltenTexte(const tagSchaltDaten& s) const override;
    std::vector<tagSchaltDaten> GetSchaltDaten() override;
    void LadeEigenes(const tagSchaltDaten& s) override;
    tagSchaltDaten Angewendet(const tagSchaltDaten& alt, const tagSchaltDaten& neu) const override;
    void EditModeEnded() override;
    void GetSystemFlags() override;
    void SetSystemFlags() override;
    void EigeneSkriptSteuerung(ui::TDialogScript& script) override;

private:
    void FormCreate();
    void LadeTexte();

    TMapSchaltDaten* PointerMapSchaltDaten;
    TMapSchaltDaten Kopie;
};
