/*
 * Implements the shared behaviour of device objects: handle registration at construction, filling
 * the parameter grid from the class's table, taking grid edits, copying values to and from
 * records, and the global-parameter marks. Device-side work goes through SendMessage to the main
 * window (handle table, record lookup, data-changed flag, device messages); without a main window
 * these calls answer null or false. Grid-only state sits in a TGridDaten made on first use, so
 * objects never shown in a grid carry only an empty pointer. A grid edit runs ParameterEingabe,
 * then ParamEingabe on a copy, then ParameterGeaendert, then Speichern.
 */
#include "platform/basicf/DataBasis.h"

#include "platform/basicf/MessageCodes.h"
#include "platform/ui/Modal.h"

namespace {

// Objects made while no device answers for the handles (group-address
// objects of a window without a device, tests) share one table.
TEibHandle& TabelleOhneGeraet()
{
    // A function-local static, created on the first call and shared by every object that finds no
    // device table.
    static TEibHandle tabelle;
    return tabelle;
}

// Returned by the base GetParamTabelle; it lives for the whole program, so the returned reference
// never dangles.
const TParamTabelle kKeineParameter;

}  // namespace

TDataBasis::TDataBasis(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name, int handle)
    : MainHandle(mainWindow), SystemHandle(systemHandle), ParentHandle(parentHandle), Handle(handle), Name(name)
{
    // Such handles are neither drawn from nor handed to any table; the object keeps the number it
    // was given.
    if (Handle > TEibHandle::MaxHandle)
        return;
    TEibHandle* tabelle = HandleTabelle();
    if (tabelle == nullptr)
        tabelle = &TabelleOhneGeraet();
    // 0 means no handle was given, so the table supplies one; any other value is handed to the
    // table through SetHandle.
    if (Handle == 0)
        Handle = tabelle->GetNewHandle();
    else
        tabelle->SetHandle(Handle);
}

TDataBasis::~TDataBasis() = default;

TDataBasis::TGridDaten& TDataBasis::GridDaten()
{
    // Only this non-const path creates the grid data; const readers go through GlobalMarken(),
    // which answers null instead.
    if (!GridDaten_)
        GridDaten_ = std::make_unique<TGridDaten>();
    return *GridDaten_;
}

TEibHandle* TDataBasis::HandleTabelle() const
{
    if (MainHandle == nullptr)
        return nullptr;
    // The main window answers the device's handle table as the message result; 0 gives nullptr and
    // callers fall back to the shared table.
    return reinterpret_cast<TEibHandle*>(SendMessage(MainHandle, WM_USER_GETDEVICEVALUE, 0, 0));
}

int TDataBasis::NeuesHandle() const
{
    TEibHandle* tabelle = HandleTabelle();
    return (tabelle ? tabelle : &TabelleOhneGeraet())->GetNewHandle();
}

void TDataBasis::SetDlgGlobalParameterOpen() { GridDaten().DlgGlobalParameterOpen = true; }

void TDataBasis::ResetDlgGlobalParameterOpen()
{
    // Never creates the grid data: an object that never had it has no open dialog to reset.
    if (GridDaten_)
        GridDaten_->DlgGlobalParameterOpen = false;
}
std::string TDataBasis::GetName(bool) const { return Name; }
// An object with parameters gets the grid (1); one without lets the project window list its
// children (0).
int TDataBasis::HasInfoWindow() const { return GetParamTabelle().empty() ? 0 : 1; }
int TDataBasis::GetImageIndex() const { return 0; }
int TDataBasis::GetParentHandle() const { return ParentHandle; }
int TDataBasis::SetObjIdent(int) { return 0; }
bool TDataBasis::IsVisible() const { return true; }

void TDataBasis::FillGrid(IParameterGrid* grid, TListView* list)
{
    if (grid == nullptr)
        return;
    // Clearing and refilling happen between BeginUpdate and EndUpdate; -1, -1 leave the active
    // cell alone.
    grid->BeginUpdate();
    grid->Clear();
    BuildInfoWindow(grid, list, false, -1, -1);
    grid->EndUpdate();
}

void TDataBasis::Write(TDatenStruktur& r) const
{
    r.Handle = Handle;
    r.Name = Name;
    r.Typ = GetDatentyp();
    r.Parent = ParentHandle;
    r.System = SystemHandle;
    Werte.InDatensatz(r);
    // Written after the table values, so Param1 ends up holding the position whatever InDatensatz
    // put there.
    r.Param1 = PosId;
}

void TDataBasis::WriteDatenSatz(TDatenStruktur* record)
{
    if (record != nullptr)
        Write(*record);
}

void TDataBasis::SetPosId(int posId)
{
    PosId = posId;
    // Keeps Param[0] of the values equal to the position, as InitWerte also does after loading
    // defaults.
    Werte.Param[0] = posId;
}

int TDataBasis::GetPosId() const { return PosId; }
bool TDataBasis::AllowChildObject(TDataBasis*) { return false; }
void TDataBasis::DropObject(TDataBasis*) {}
int TDataBasis::GetChildCount(bool) { return 0; }
TDataBasis* TDataBasis::GetChild(int, bool) { return nullptr; }

void TDataBasis::FuelleParameter(IParameterGrid* grid, bool global)
{
    const TParamTabelle& tabelle = GetParamTabelle();
    TGridDaten& daten = GridDaten();
    // The token is made once and handed to the grid with this owner, so the grid can tell whether
    // the object still lives.
    if (!daten.Lebt)
        daten.Lebt = std::make_shared<int>(0);
    grid->SetParameterOwner(this, daten.Lebt);
    for (std::size_t i = 0; i < tabelle.size(); ++i) {
        const TParamDef& d = tabelle[i];
        TParamZeile z;
        z.Name = d.Name;
        // A row the object does not let the user edit now becomes a display row, whatever its
        // table kind.
        z.Art = ParamEditierbar(static_cast<int>(i)) ? d.Art : TParamArt::Anzeige;
        z.Wert = ParamAnzeigeText(d, Werte);
        // Flag fields shown read-only read "Ja" or "Nein" instead of the number.
        if (z.Art == TParamArt::Anzeige && IstFlagFeld(d.Feld))
            z.Wert = Werte.GetInt(d.Feld) ? "Ja" : "Nein";
        z.Min = d.Min;
        z.Max = d.Max;
        z.Schritt = d.Schritt;
        z.Auswahl = d.Auswahl;
        z.MaxLaenge = d.MaxLaenge;
        z.ParamNr = static_cast<int>(i);
        // A row without a section of its own shows the section of its
        // object: the quick help has one per kind of object.
        z.HilfeId = d.HilfeId ? d.HilfeId : GetDatentyp();
        // Marks appear only in the global grid of classes with global parameters; a row without a
        // mark shows gpvBeibehalten.
        if (global && HasGlobalParameter()) {
            auto it = daten.GlobalMarken.find(static_cast<int>(i));
            z.GlobalWert = it == daten.GlobalMarken.end() ? gpvBeibehalten : it->second;
        }
        grid->AddParameterZeile(z);
    }
}

void TDataBasis::BuildInfoWindow(IParameterGrid* grid, TListView*, bool global, int column, int row)
{
    if (grid == nullptr)
        return;
    FuelleParameter(grid, global);
    if (column >= 0 && row >= 0)
        grid->SetActiveCell(column, row);
}

bool TDataBasis::Abgleich(bool, bool) { return true; }

// The base object has no children, so only its own handle matches.
TDataBasis* TDataBasis::GetPointerFromHandle(int handle) { return handle == Handle ? this : nullptr; }

void TDataBasis::ReadDatenSatz(TDatenStruktur record)
{
    // Handle and Typ are not taken from the record; the object keeps its own identity.
    Name = record.Name;
    SystemHandle = record.System;
    ParentHandle = record.Parent;
    Werte.AusDatensatz(record);
    PosId = record.Param1;
}

bool TDataBasis::Paste(TDatenManager<TDatenStruktur>* records, std::string& fehler)
{
    TDatenStruktur* r = records ? records->GetFirst() : nullptr;
    // Only the first record counts, and it must be of this object's data type.
    if (r == nullptr || r->Typ != GetDatentyp()) {
        fehler = "Keine passenden Daten zum Einfügen für \"" + Name + "\" vorhanden.";
        return false;
    }
    // The copied parameters; name, position and identity stay the target's.
    for (const TParamDef& d : GetParamTabelle()) {
        // Skips display rows, rows without a field and Param1, which holds the position.
        if (d.Art == TParamArt::Anzeige || d.Feld == TFeld::Keins || d.Feld == TFeld::Param1)
            continue;
        if (IstTextFeld(d.Feld))
            Werte.SetText(d.Feld, GetFeldText(*r, d.Feld));
        else
            Werte.SetInt(d.Feld, GetFeldInt(*r, d.Feld));
    }
    return true;
}

bool TDataBasis::HasGlobalParameter() const { return false; }

void TDataBasis::SetGlobalParameterValue(int nr, tagEnumGlobalParameterValue value)
{
    GridDaten().GlobalMarken[nr] = value;
}

void TDataBasis::SetGlobalParameterValue(int nr, IAuswahlFeld* box)
{
    if (box == nullptr)
        return;
    // Item 1 means transfer; any other index, including none selected, means keep.
    GridDaten().GlobalMarken[nr] = box->GetItemIndex() == 1 ? gpvUebertragen : gpvBeibehalten;
}

int TDataBasis::ChangeGlobalParameter() const
{
    // 1 as soon as one mark says transfer; 0 when there is no grid data or no such mark.
    if (const auto* marken = GlobalMarken())
        for (const auto& [nr, v] : *marken)
            if (v == gpvUebertragen)
                return 1;
    return 0;
}

int TDataBasis::WriteGlobalParameter(TDatenManager<TDatenStruktur>*, TDatenStruktur* record, std::string&)
{
    if (record == nullptr)
        return 0;
    // No record gives 0; no marks gives 1 with the record left unchanged.
    const auto* marken = GlobalMarken();
    if (marken == nullptr)
        return 1;
    const TParamTabelle& tabelle = GetParamTabelle();
    for (const auto& [nr, v] : *marken) {
        // Kept marks and numbers outside the table are skipped, so a mark for row 7 of a five-row
        // table writes nothing.
        if (v != gpvUebertragen || nr < 0 || nr >= static_cast<int>(tabelle.size()))
            continue;
        const TParamDef& d = tabelle[static_cast<std::size_t>(nr)];
        if (IstTextFeld(d.Feld))
            SetFeldText(*record, d.Feld, Werte.GetText(d.Feld));
        else
            SetFeldInt(*record, d.Feld, Werte.GetInt(d.Feld));
    }
    return 1;
}

// Classes with parameters override this.
const TParamTabelle& TDataBasis::GetParamTabelle() const { return kKeineParameter; }

bool TDataBasis::ChangeParameter(int nr) const
{
    const auto* marken = GlobalMarken();
    if (marken == nullptr)
        return false;
    auto it = marken->find(nr);
    // True only for a parameter whose mark says transfer.
    return it != marken->end() && it->second == gpvUebertragen;
}

void TDataBasis::SetGlobalParameterDependenciesToValue(int, tagEnumGlobalParameterValue)
{
    // The base classes' parameters depend on no other parameter.
}

bool TDataBasis::ParameterEingabe(int paramNr, const std::string& text)
{
    const TParamTabelle& tabelle = GetParamTabelle();
    if (paramNr < 0 || paramNr >= static_cast<int>(tabelle.size()))
        return false;
    const TParamDef& d = tabelle[static_cast<std::size_t>(paramNr)];
    std::string fehler;
    // The input is parsed into a copy, so a refused edit leaves Werte untouched.
    TParamWerte neu = Werte;
    if (!ParamEditierbar(paramNr)) {
        ui::MessageBox("Der Parameter \"" + d.Name + "\" kann hier nicht geändert werden.", "Ungültige Eingabe",
                       ui::MB_OK | ui::MB_ICONWARNING);
        return false;
    }
    if (!ParamEingabe(d, text, neu, fehler)) {
        ui::MessageBox(fehler, "Ungültige Eingabe", ui::MB_OK | ui::MB_ICONWARNING);
        return false;
    }
    // An input that changes nothing counts as success without calling the hook or saving.
    if (neu == Werte)
        return true;
    const TParamWerte alt = Werte;
    Werte = neu;
    // The new values are in place while the hook runs, so it sees them; a refusal restores the old
    // ones.
    if (!ParameterGeaendert(paramNr)) {
        Werte = alt;
        return false;
    }
    // The save result is not checked: the edit stays accepted even when no record is found.
    Speichern();
    return true;
}

std::string TDataBasis::ParameterText(int paramNr) const
{
    const TParamTabelle& tabelle = GetParamTabelle();
    if (paramNr < 0 || paramNr >= static_cast<int>(tabelle.size()))
        return "";
    return ParamAnzeigeText(tabelle[static_cast<std::size_t>(paramNr)], Werte);
}

bool TDataBasis::ParameterGeaendert(int) { return true; }

bool TDataBasis::ParamEditierbar(int paramNr) const
{
    const TParamTabelle& tabelle = GetParamTabelle();
    return paramNr >= 0 && paramNr < static_cast<int>(tabelle.size()) &&
           tabelle[static_cast<std::size_t>(paramNr)].Art != TParamArt::Anzeige;
}

void TDataBasis::InitWerte()
{
    // The defaults may overwrite Param[0]; the position is put back afterwards.
    ParamDefaults(GetParamTabelle(), Werte);
    Werte.Param[0] = PosId;
}

TDatenStruktur* TDataBasis::HoleDatensatz(int system, int parent, int handle) const
{
    if (MainHandle == nullptr)
        return nullptr;
    // wParam packs system and parent, lParam carries the handle; the main window answers the
    // record's address.
    return reinterpret_cast<TDatenStruktur*>(
        SendMessage(MainHandle, WM_USER_GETDATENSATZ, MakeDatenSatzWParam(system, parent), handle));
}

TDatenStruktur* TDataBasis::HoleEigenenDatensatz() const { return HoleDatensatz(SystemHandle, ParentHandle, Handle); }

bool TDataBasis::Speichern()
{
    TDatenStruktur* r = HoleEigenenDatensatz();
    if (r == nullptr)
        return false;
    // The record is written before the change flag is sent, so a reaction to the flag finds the
    // new data.
    WriteDatenSatz(r);
    SetzeDatenGeaendert();
    return true;
}

void TDataBasis::SetzeDatenGeaendert() const
{
    if (MainHandle != nullptr)
        SendMessage(MainHandle, WM_USER_SETDATACHANGED, 0, 0);
}

bool TDataBasis::SendeUserDeviceMessage(tagRecUserDeviceMessage& request) const
{
    if (MainHandle == nullptr)
        return false;
    // Only the low byte of the answer counts: a result of 0x100 reads as false.
    return (SendMessage(MainHandle, WM_USER_USERDEVICEMESSAGE, 0, reinterpret_cast<LPARAM>(&request)) & 0xFF) != 0;
}

bool TDataBasis::SendeDatenTransport(tagRecDatenTransport& request) const
{
    if (MainHandle == nullptr)
        return false;
    return (SendMessage(MainHandle, WM_USER_DATENTRANSPORT, 0, reinterpret_cast<LPARAM>(&request)) & 0xFF) != 0;
}
