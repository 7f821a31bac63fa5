/*
 * Builds the editor for time switches 1 and 2 on the shared switching-time dialog base. The
 * constructor copies each non-null slot map into Kopien, adds a time-switch combo above the list
 * and a value field with up/down arrows to the own-controls area, wires their handlers and runs
 * FormCreate. PointerMapSchaltDaten points at the copy of the time switch shown; a switch in the
 * combo first writes the list into that copy, and OK writes the list once more and copies every
 * copy back into its map. The value field is kept within the Min..Max range that the shown time
 * switch's data format and value type give.
 */
#include "timeswitch/DlgSchaltuhr.h"

#include "app/TextCatalogue.h"
#include "device/DevInstQelto.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace schaltuhr;

namespace {

QString Txt(int id) { return QString::fromStdString(LoadCatalogueText(id)); }

}  // namespace

TDlgSchaltuhrDaten::TDlgSchaltuhrDaten(QWidget* owner, TEts2Cdi* cdi, TDeviceInstanz* device,
                                       std::map<int, TSchaltuhr*> uhren, std::map<int, TMapSchaltuhrDaten*> slotMaps,
                                       bool amPm)
    : TDlgSchaltzeitenBasis(owner, cdi, device, amPm, SchaltuhrSlots, 9015, 9016, {9025, 9028, 9027, 9024, 9026}),
      MapSchaltuhr(std::move(uhren)),
      MapSchaltDaten(std::move(slotMaps))
{
    // The dialog edits copies: Cancel and the close box leave every table as
    // it was, also one left by a switch of time switch.
    for (const auto& [nr, map] : MapSchaltDaten)
        if (map != nullptr)
            Kopien[nr] = *map;

    // The combo goes into the base's upper area, above the switching times.
    GrpBoxSchaltuhr = new QGroupBox(ObenSteuerung);
    auto* cbxLayout = new QHBoxLayout(GrpBoxSchaltuhr);
    CbxSchaltuhr = new QComboBox(GrpBoxSchaltuhr);
    CbxSchaltuhr->setMinimumWidth(160);
    cbxLayout->addWidget(CbxSchaltuhr);
    cbxLayout->addStretch(1);
    ObenSteuerung->layout()->addWidget(GrpBoxSchaltuhr);

    GrpBoxWert = new QGroupBox(EigeneSteuerung);
    auto* wertLayout = new QHBoxLayout(GrpBoxWert);
    EdtWert = new THandlerEdit(GrpBoxWert);
    EdtWert->setFixedWidth(60);
    UpDownWert = new TUpDown(GrpBoxWert);
    CbxWerteTyp = new QComboBox(GrpBoxWert);
    // The value-type combo is created and hidden and never added to a layout.
    CbxWerteTyp->hide();
    wertLayout->addWidget(EdtWert);
    wertLayout->addWidget(UpDownWert);
    wertLayout->addStretch(1);
    EigeneSteuerung->layout()->addWidget(GrpBoxWert);

    // Only printable keys without Ctrl or Alt are filtered; returning false hands Backspace,
    // arrows and the rest to the line edit.
    EdtWert->KeyHandler = [this](QKeyEvent* e) {
        const QString t = e->text();
        if (t.isEmpty() || !t.at(0).isPrint() || (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return false;
        // A true return swallows the key, so a non-digit is dropped and a digit is typed normally.
        return !EdtWertKeyPress(t.at(0));
    };
    EdtWert->ExitHandler = [this] { EdtWertExit(); };
    UpDownWert->Changing = [this](int schritt) { UpDownWertChangingEx(schritt); };
    // activated is emitted only for a user's choice, not for setCurrentIndex, so the rollback in
    // CbxSchaltuhrChange does not call the handler again.
    QObject::connect(CbxSchaltuhr, &QComboBox::activated, this, [this](int) { CbxSchaltuhrChange(); });

    FormCreate();
}

void TDlgSchaltuhrDaten::LadeTexte()
{
    LadeTexteBasis();
    GrpBoxSchaltuhr->setTitle(Txt(9165));
    GrpBoxWert->setTitle(Txt(9170));
    GrpBoxSchaltzeiten->setTitle(QString());
    CbxSchaltuhr->clear();
    Nummern.clear();
    // The map iterates in ascending key order, so entry 0 is number 1 when both exist; Nummern
    // maps each combo index to its number, e.g. a map holding only 2 gives one entry and Nummern
    // {2}.
    for (const auto& [nr, map] : MapSchaltDaten) {
        (void)map;
        if (nr == 1 || nr == 2) {
            CbxSchaltuhr->addItem(Txt(nr == 1 ? 9235 : 9236));
            Nummern.push_back(nr);
        }
    }
}

void TDlgSchaltuhrDaten::FormCreate()
{
    GetSystemFlags();
    LadeTexte();
    CbxSchaltuhr->setCurrentIndex(CbxSchaltuhr->count() > 0 ? 0 : -1);
    RdGrpTageItems[0]->setChecked(true);
    RdGrpTageClick();
    ShowTime(Uhrzeit);
    EdtWert->setText("0");
    // For a number whose map was null, operator[] creates an empty copy here, which OK never
    // writes back.
    if (!Nummern.empty())
        PointerMapSchaltDaten = &Kopien[Nummern.front()];
    // Format and value type come from the time switch with the smallest number, the one shown
    // first.
    if (!MapSchaltuhr.empty() && MapSchaltuhr.begin()->second != nullptr) {
        DatenFormat = MapSchaltuhr.begin()->second->GetValueOfDatenFormat();
        WerteTyp = MapSchaltuhr.begin()->second->GetValueOfWerteTyp();
    }
    // ZeigeWertebereich sets Min and Max and replaces the "0" above with Min.
    ZeigeWertebereich();
    FillLvSchaltzeiten(PointerMapSchaltDaten);
    SortiereListe();
    SetButton();

    SetzeSpaltenbreiten({1, 40, 120, 90, 40});
    adjustSize();
    setFixedSize(size().expandedTo(QSize(518, 455)));
}

void TDlgSchaltuhrDaten::ZeigeWertebereich()
{
    GrpBoxWert->setTitle(QString::fromStdString(WertGruppeTitel(DatenFormat, WerteTyp, GrpBoxWert->title().toStdString())));
    SetMinMaxWerte(DatenFormat, WerteTyp);
}

void TDlgSchaltuhrDaten::SetMinMaxWerte(int format, int werteTyp)
{
    // WerteBereich fills Min and Max; after every range change the field starts at the minimum.
    WerteBereich(format, werteTyp, Min, Max);
    EdtWert->setText(QString::number(Min));
}

unsigned char TDlgSchaltuhrDaten::GetDatenFormat(int nummer) const
{
    const auto it = MapSchaltuhr.find(nummer);
    // An unknown number or a null time switch gives format 0, the member's default.
    return it != MapSchaltuhr.end() && it->second ? it->second->GetValueOfDatenFormat() : 0;
}

unsigned char TDlgSchaltuhrDaten::GetWerteTyp(int nummer) const
{
    const auto it = MapSchaltuhr.find(nummer);
    // An unknown number or a null time switch gives value type 2, the member's default.
    return it != MapSchaltuhr.end() && it->second ? it->second->GetValueOfWerteTyp() : 2;
}

void TDlgSchaltuhrDaten::CbxSchaltuhrChange()
{
    const int index = CbxSchaltuhr->currentIndex();
    // Choosing the entry already shown, or no entry, changes nothing; SchaltuhrIndex always names
    // the table in the list.
    if (index == SchaltuhrIndex || index < 0)
        return;
    // Rows beyond the limit came from stored data: the user deletes first,
    // nothing is dropped.
    if (ZuVieleZeilen()) {
        // The combo goes back to the time switch whose rows are still in the list.
        CbxSchaltuhr->setCurrentIndex(SchaltuhrIndex);
        return;
    }
    // The list still holds the old time switch's rows: they go into its copy before the pointer
    // moves, or the edits would be lost.
    UpdateMapSchaltDaten(PointerMapSchaltDaten);
    // Nummern has one number per combo entry, so a valid index always finds its number.
    const int nummer = Nummern[static_cast<std::size_t>(index)];
    if (const auto it = Kopien.find(nummer); it != Kopien.end()) {
        PointerMapSchaltDaten = &it->second;
        DatenFormat = GetDatenFormat(nummer);
        WerteTyp = GetWerteTyp(nummer);
        ZeigeWertebereich();
        LvSchaltzeiten->clear();
        FillLvSchaltzeiten(PointerMapSchaltDaten);
        SetButton();
    }
    SchaltuhrIndex = index;
    RefreshNumberOfFreeTimeSlots();  // the label counts the table shown
}

// Only 0 to 9: other scripts' digits would pass the key and then not read as
// a number.
bool TDlgSchaltuhrDaten::EdtWertKeyPress(QChar c) { return c >= u'0' && c <= u'9'; }

int TDlgSchaltuhrDaten::WertDesFeldes(bool warnen)
{
    bool lesbar = false;
    const std::string text = EdtWert->text().toStdString();
    const int wert = KlemmeWert(text, Min, Max, lesbar);
    // Only an unreadable text warns; a readable one outside the range is clamped without a word.
    if (!lesbar && warnen)
        ui::MessageBox(TextWithValue(TextWithValue(LoadCatalogueText(32810), "%d", std::to_string(Min)), "%s", text),
                       LoadCatalogueText(9048), ui::MB_OK | ui::MB_ICONWARNING);
    return wert;
}

// Leaving the field writes back the checked value, so the shown text is always one that OK would
// use.
void TDlgSchaltuhrDaten::EdtWertExit() { EdtWert->setText(QString::number(WertDesFeldes(true))); }

void TDlgSchaltuhrDaten::UpDownWertChangingEx(int schritt)
{
    // No warning while stepping. Example: Min 0, Max 1, field "1", up arrow: 2 is clamped to 1.
    const int wert = std::clamp(WertDesFeldes(false) + schritt, Min, Max);
    EdtWert->setText(QString::number(wert));
}

std::vector<std::string> TDlgSchaltuhrDaten::SpaltenTexte(const tagSchaltuhrDaten& s) const
{
    // The value column shows the slot's format text and its value after the base's caption, time
    // and days.
    return {FormatSpalte(s.DatenFormat, WerteTyp), std::to_string(s.Wert)};
}

std::vector<tagSchaltuhrDaten> TDlgSchaltuhrDaten::GetSchaltDaten()
{
    // An accelerator may press a button without leaving the value field: the
    // value is checked and clamped here too.
    const int wert = WertDesFeldes(true);
    EdtWert->setText(QString::number(wert));
    return schaltuhr::GetSchaltDaten(Tage(), ZeitDesFeldes(), DatenFormat, wert);
}

void TDlgSchaltuhrDaten::LadeEigenes(const tagSchaltuhrDaten& s) { EdtWert->setText(QString::number(s.Wert)); }

tagSchaltuhrDaten TDlgSchaltuhrDaten::Angewendet(const tagSchaltuhrDaten&, const tagSchaltuhrDaten& neu) const
{
    return neu;  // format and value type of the time switch shown
}

// While a row is edited the time switch cannot change, since the row belongs to the table shown.
void TDlgSchaltuhrDaten::SperreEigenes(bool gesperrt) { CbxSchaltuhr->setEnabled(!gesperrt); }

void TDlgSchaltuhrDaten::GetSystemFlags()
{
    auto* qelto = dynamic_cast<TDeviceInstanzQelto*>(DeviceInstanz);
    if (qelto == nullptr)
        return;
    bool f[6] = {};
    qelto->GetSystemFlags(f[0], f[1], f[2], f[3], f[4], f[5]);
    // The box is on when either of the last two flags is set.
    ChkBoxSchaltzeitenUeberschreiben->setChecked(f[4] || f[5]);
}

void TDlgSchaltuhrDaten::SetSystemFlags()
{
    auto* qelto = dynamic_cast<TDeviceInstanzQelto*>(DeviceInstanz);
    if (qelto == nullptr)
        return;
    bool f[6] = {};
    qelto->GetSystemFlags(f[0], f[1], f[2], f[3], f[4], f[5]);
    const bool box = ChkBoxSchaltzeitenUeberschreiben->isChecked();
    // Both last flags follow the box; the first four are written back as they were read.
    qelto->SetSystemFlags(f[0], f[1], f[2], f[3], box, box);
}

void TDlgSchaltuhrDaten::BtnOkClick()
{
    if (EditMode)
        BtnEditClick();  // the edit is applied before the rows are written
    if (ZuVieleZeilen())
        return;
    // Only the table shown is still in the list; the others were written into their copies when
    // the combo switched.
    UpdateMapSchaltDaten(PointerMapSchaltDaten);
    // Every non-null map gets its copy, including tables left behind by a switch of time switch.
    for (const auto& [nr, map] : MapSchaltDaten)
        if (map != nullptr)
            *map = Kopien[nr];
    SetSystemFlags();
    OkSchliessen();
}

void TDlgSchaltuhrDaten::EigeneSkriptSteuerung(ui::TDialogScript& script)
{
    script.Control(
        "Schaltuhr", [this] { return CbxSchaltuhr->currentText().toStdString(); },
        [this](const std::string& v) {
            // The script names the time switch by its number, not by the combo text.
            bool ok = false;
            const int nummer = QString::fromStdString(v).toInt(&ok);
            const auto it = std::find(Nummern.begin(), Nummern.end(), nummer);
            if (!ok || it == Nummern.end() || !CbxSchaltuhr->isEnabled())
                return false;
            CbxSchaltuhr->setCurrentIndex(static_cast<int>(it - Nummern.begin()));
            // setCurrentIndex emits no activated signal, so the change handler is run directly.
            CbxSchaltuhrChange();
            return true;
        });
    // No reader: a script can set the value but not query it.
    script.Control("Wert", {}, [this](const std::string& v) {
        if (!EdtWert->isEnabled())
            return false;
        EdtWert->setText(QString::fromStdString(v));  // typed (or pasted), then the field is left
        EdtWertExit();
        return true;
    });
}
