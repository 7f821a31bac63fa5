// The main window's commands of the time-switch editors: whether each editor
// is offered, and the openers, which hand the time switches' slot maps to the
// editors and after OK have the time switches write their records.
#include "mainwindow/Main.h"

#include "app/TextCatalogue.h"
#include "device/DevInstQelto.h"
#include "platform/dovralib/QeltoSystem.h"
#include "platform/logfkt/LogFkt.h"
#include "platform/rtrfktdovra/RtrFunktion.h"
#include "platform/sufktdovra/Schaltuhr.h"
#include "platform/ui/Modal.h"
#include "timeswitch/DlgRaumtempSchaltuhr.h"
#include "timeswitch/DlgSchaltuhr.h"

namespace {

void Trace(const char* function) { logfkt::LogFktStart(function, 1024, 0, __FILE__, __LINE__); }

// A stored table with entries that cannot be read: the editor shows what can
// be read, and only its OK replaces the stored text.
void WarneUnlesbar(const std::string& name)
{
    ui::MessageBox(TextWithValue(LoadCatalogueText(32812), "%s", name), LoadCatalogueText(9048),
                   ui::MB_OK | ui::MB_ICONWARNING);
}

// The editors set the download flags on the system object; its record
// takes them at once, as the tables' records do.
void SpeichereFlags(TDeviceInstanzQelto& qelto)
{
    if (TQeltoSystem* system = qelto.GetPointerFromSystem())
        system->Speichern();
}

}  // namespace

bool TFormMain::NeedDlgRaumtempSchaltuhr()
{
    auto* qelto = dynamic_cast<TDeviceInstanzQelto*>(AktDevInst);
    if (qelto == nullptr)
        return false;
    TRaumtemperaturSchaltuhr* uhr = qelto->GetPointerRaumtempSchaltuhr();
    return uhr != nullptr && uhr->GetValueOfSchaltuhrAktiv() == 1;
}

bool TFormMain::NeedDlgSchaltuhr()
{
    auto* qelto = dynamic_cast<TDeviceInstanzQelto*>(AktDevInst);
    if (qelto == nullptr || dynamic_cast<TQeltoSystem*>(qelto->GetDevice()) == nullptr)
        return false;
    return qelto->GetPointerSchaltuhr(qelto->GetDevice(), 1) != nullptr ||
           qelto->GetPointerSchaltuhr(qelto->GetDevice(), 2) != nullptr;
}

void TFormMain::ShowDlgRaumtempSchaltuhr()
{
    Trace("TFormMain::ShowDlgRaumtempSchaltuhr");
    // Offered only while the time switch is active, whatever way the command
    // came (the menu disables it; a key or script may not have shown the menu).
    if (!NeedDlgRaumtempSchaltuhr())
        return;
    auto* qelto = dynamic_cast<TDeviceInstanzQelto*>(AktDevInst);
    if (qelto == nullptr)
        return;
    TRaumtemperaturSchaltuhr* uhr = qelto->GetPointerRaumtempSchaltuhr();
    if (uhr == nullptr)
        return;
    if (!uhr->SchaltDatenLesbar())
        WarneUnlesbar(uhr->GetName(false));
    TDlgRaumtempSchaltuhrDaten dlg(this, EtsCdi(), AktDevInst, uhr->GetPointerMapSchaltDaten(), false);
    if (ui::ShowModal(dlg) != ui::mrOk)
        return;
    uhr->SchaltDatenUebernommen();
    uhr->Speichern();  // the record, and the device data count as changed
    SpeichereFlags(*qelto);
}

void TFormMain::ShowDlgSchaltuhr()
{
    Trace("TFormMain::ShowDlgSchaltuhr");
    // Only with a time switch to edit, whatever way the command came (the
    // menu disables it; a script may run it without the menu's look): an
    // editor without one would take rows and drop them at OK.
    if (!NeedDlgSchaltuhr())
        return;
    auto* qelto = dynamic_cast<TDeviceInstanzQelto*>(AktDevInst);
    if (qelto == nullptr)
        return;
    TDataBasis* system = qelto->GetDevice();
    std::map<int, TSchaltuhr*> uhren;
    std::map<int, TMapSchaltuhrDaten*> maps;
    for (int n : {1, 2})
        if (TSchaltuhr* uhr = qelto->GetPointerSchaltuhr(system, n)) {
            uhren[n] = uhr;
            if (TMapSchaltuhrDaten* map = uhr->GetPointerMapSchaltDaten())
                maps[n] = map;
            if (!uhr->SchaltDatenLesbar())
                WarneUnlesbar(uhr->GetName(false));
        }
    TDlgSchaltuhrDaten dlg(this, EtsCdi(), AktDevInst, uhren, maps, false);
    if (ui::ShowModal(dlg) != ui::mrOk)
        return;
    for (const auto& [n, uhr] : uhren) {
        (void)n;
        uhr->SchaltDatenUebernommen();
        uhr->Speichern();
    }
    SpeichereFlags(*qelto);
}
