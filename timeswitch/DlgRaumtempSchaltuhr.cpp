/*
 * Builds the room-temperature time switch editor on the shared switching-time dialog base. The
 * constructor hides the upper area, adds an operating-mode combo to the own-controls area and runs
 * FormCreate, which loads the flag box, the texts and the rows of a copy of the slot map. The base
 * calls back into the overrides: GetSchaltDaten turns the fields into new slots with the chosen
 * mode, LadeEigenes and Angewendet carry modes between a row and the combo while a row is edited,
 * and the flag pair reads and writes the fourth system flag. OK copies the edited table into the
 * caller's map only after the row-limit check passes.
 */
#include "timeswitch/DlgRaumtempSchaltuhr.h"

#include "app/TextCatalogue.h"
#include "device/DevInstQelto.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QRadioButton>
#include <QTreeWidget>
#include <QCheckBox>

using namespace schaltuhr;

namespace {

QString Txt(int id) { return QString::fromStdString(LoadCatalogueText(id)); }

}  // namespace

TDlgRaumtempSchaltuhrDaten::TDlgRaumtempSchaltuhrDaten(QWidget* owner, TEts2Cdi* cdi, TDeviceInstanz* device,
                                                       TMapSchaltDaten* slotMap, bool amPm)
    : TDlgSchaltzeitenBasis(owner, cdi, device, amPm, RaumtempSchaltuhrSlots, 9013, 9014, {9025, 9028, 9027, 9023}),
      PointerMapSchaltDaten(slotMap)
{
    // Without a slot map Kopie stays empty and FormCreate passes nullptr, so the list stays empty
    // and OK writes no table.
    if (slotMap != nullptr)
        Kopie = *slotMap;  // Cancel leaves the table as it was
    // This editor has nothing to show above the list, so the base's upper area is hidden.
    ObenSteuerung->hide();
    GrpBoxBetriebsmodus = new QGroupBox(EigeneSteuerung);
    auto* l = new QHBoxLayout(GrpBoxBetriebsmodus);
    CbxBetriebsmodus = new QComboBox(GrpBoxBetriebsmodus);
    CbxBetriebsmodus->setMinimumWidth(160);
    l->addWidget(CbxBetriebsmodus);
    l->addStretch(1);
    EigeneSteuerung->layout()->addWidget(GrpBoxBetriebsmodus);
    // FormCreate must come after the combo exists, because LadeTexte fills it and FormCreate
    // selects its first entry.
    FormCreate();
}

void TDlgRaumtempSchaltuhrDaten::LadeTexte()
{
    LadeTexteBasis();
    GrpBoxBetriebsmodus->setTitle(Txt(9155));
    // Clearing first keeps a repeated text load from doubling the entries.
    CbxBetriebsmodus->clear();
    // Entry i is mode i + 1; frost protection is not offered for new slots.
    for (int id : {9231, 9234, 9232})
        CbxBetriebsmodus->addItem(Txt(id));
}

void TDlgRaumtempSchaltuhrDaten::FormCreate()
{
    GetSystemFlags();
    LadeTexte();
    CbxBetriebsmodus->setCurrentIndex(0);
    RdGrpTageItems[0]->setChecked(true);
    RdGrpTageClick();
    ShowTime(Uhrzeit);
    // Rows read from the map get their slot number as caption; a null pointer leaves the list as
    // it is.
    FillLvSchaltzeiten(PointerMapSchaltDaten ? &Kopie : nullptr);
    SortiereListe();
    SetButton();

    // Minimum widths per column; the base widens the time, day and mode columns to their texts.
    SetzeSpaltenbreiten({1, 40, 120, 160});
    adjustSize();
    // The dialog is fixed at no less than 572 by 389 pixels, larger if the layout needs more.
    setFixedSize(size().expandedTo(QSize(572, 389)));
}

std::vector<std::string> TDlgRaumtempSchaltuhrDaten::SpaltenTexte(const tagSchaltDaten& s) const
{
    // Only the mode column is added here; the base fills the caption, time and day columns.
    return {GetBetriebsmodusStringFromEnum(s.Betriebsmodus)};
}

std::vector<tagSchaltDaten> TDlgRaumtempSchaltuhrDaten::GetSchaltDaten()
{
    // Combo index 0 is mode 1, so the +1 maps back. While a frost-protection row is edited the
    // index is -1, which gives mode 0 here and is then replaced by Angewendet.
    return GetSchaltDatenRaumtemp(Tage(), ZeitDesFeldes(), CbxBetriebsmodus->currentIndex() + 1);
}

void TDlgRaumtempSchaltuhrDaten::LadeEigenes(const tagSchaltDaten& s)
{
    // Frost protection has no entry: no selection, and an apply without a
    // choice keeps it. A slot without a valid mode is offered comfort, so no
    // used slot gets mode 0.
    if (s.Betriebsmodus >= 1 && s.Betriebsmodus <= 3)
        CbxBetriebsmodus->setCurrentIndex(s.Betriebsmodus - 1);
    else if (s.Betriebsmodus == 4)
        CbxBetriebsmodus->setCurrentIndex(-1);
    else
        CbxBetriebsmodus->setCurrentIndex(0);
}

tagSchaltDaten TDlgRaumtempSchaltuhrDaten::Angewendet(const tagSchaltDaten& alt, const tagSchaltDaten& neu) const
{
    tagSchaltDaten s = neu;
    // Example: a row with mode 4 leaves the combo empty; applying without a choice takes the new
    // time and day but keeps mode 4.
    if (CbxBetriebsmodus->currentIndex() < 0)
        s.Betriebsmodus = alt.Betriebsmodus;
    return s;
}

void TDlgRaumtempSchaltuhrDaten::EditModeEnded()
{
    // New rows always get a mode.
    if (CbxBetriebsmodus->currentIndex() < 0)
        CbxBetriebsmodus->setCurrentIndex(0);
}

void TDlgRaumtempSchaltuhrDaten::GetSystemFlags()
{
    // Only a Qelto device instance has these flags; for any other device the box keeps its state.
    auto* qelto = dynamic_cast<TDeviceInstanzQelto*>(DeviceInstanz);
    if (qelto == nullptr)
        return;
    bool f[6] = {};
    qelto->GetSystemFlags(f[0], f[1], f[2], f[3], f[4], f[5]);
    // The box shows only the fourth flag; the other five are read just to fill the call.
    ChkBoxSchaltzeitenUeberschreiben->setChecked(f[3]);
}

void TDlgRaumtempSchaltuhrDaten::SetSystemFlags()
{
    auto* qelto = dynamic_cast<TDeviceInstanzQelto*>(DeviceInstanz);
    if (qelto == nullptr)
        return;
    bool f[6] = {};
    // All six flags are read first so the other five are written back unchanged and only the
    // fourth follows the box.
    qelto->GetSystemFlags(f[0], f[1], f[2], f[3], f[4], f[5]);
    qelto->SetSystemFlags(f[0], f[1], f[2], ChkBoxSchaltzeitenUeberschreiben->isChecked(), f[4], f[5]);
}

void TDlgRaumtempSchaltuhrDaten::BtnOkClick()
{
    // An open edit is applied first so it reaches the table; with too many rows the warning shows
    // and nothing is written.
    if (EditMode)
        BtnEditClick();
    if (ZuVieleZeilen())
        return;
    if (PointerMapSchaltDaten != nullptr) {
        // The list goes into the copy, then the copy replaces the caller's map, so the map changes
        // only on OK.
        UpdateMapSchaltDaten(&Kopie);
        *PointerMapSchaltDaten = Kopie;
    }
    // The flag is written even when there is no slot map.
    SetSystemFlags();
    OkSchliessen();
}

void TDlgRaumtempSchaltuhrDaten::EigeneSkriptSteuerung(ui::TDialogScript& script)
{
    script.Control(
        "Modus", [this] { return CbxBetriebsmodus->currentText().toStdString(); },
        [this](const std::string& v) {
            // The script picks a mode by its shown text; an unknown text or a disabled combo fails
            // the control.
            const int index = CbxBetriebsmodus->findText(QString::fromStdString(v));
            if (index < 0 || !CbxBetriebsmodus->isEnabled())
                return false;
            CbxBetriebsmodus->setCurrentIndex(index);
            return true;
        });
}
