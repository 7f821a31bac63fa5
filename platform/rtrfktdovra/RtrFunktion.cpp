/*
 * Implements the controller objects: their parameter tables, the making and removing of their
 * communication objects, and their answers to edits. Every block change goes through SetzeBlock,
 * which sends a data-transport record of kind 8 carrying a display-order number and a value.
 * Notices to the main window go through Melde, and parent objects are looked up by handle through
 * Objekt. The tables are function-local statics, built from catalogue texts on first use and
 * shared by all instances of a class. Most edits first ask the device to change the block and
 * store the new value in Werte.Param only when the device took it, so the record and the objects
 * stay in step.
 */
#include "platform/rtrfktdovra/RtrFunktion.h"

#include "app/TextCatalogue.h"
#include "platform/basicf/MessageCodes.h"
#include "platform/ui/Modal.h"

using namespace T_DB_EnumDataBasis;

namespace rtrfkt {

// Gives a bit set of control values: bit 1 heating, bit 2 cooling. Any mode not listed gives 3
// (both), including HeizenUndKuehlen (2), HeizenUndKuehlenMitZusatzstufen (5) and numbers out of
// range. For example, KuehlenMitZusatzstufe (4) gives 2.
int Stellgroessen(int betriebsart)
{
    switch (betriebsart) {
    case Heizen:
    case HeizenMitZusatzstufe:
        return 1;
    case Kuehlen:
    case KuehlenMitZusatzstufe:
        return 2;
    default:
        return 3;
    }
}

}  // namespace rtrfkt

using namespace rtrfkt;

namespace {

// Every caption and choice text is fetched by its catalogue number through this function while the
// tables are built.
std::string T(int id) { return LoadCatalogueText(id); }

// This is the two-entry choice list of every yes/no row. A stored 0 selects the first entry and 1
// the second, which matches the `value == Ja ? 1 : 0` conversions below. The list is built on the
// first call and kept afterwards.
const std::vector<std::string>& NeinJa()
{
    static const std::vector<std::string> texte = {T(31411), T(31412)};
    return texte;
}

// The registered object of a handle, asked from the main window.
TDataBasis* Objekt(HWND main, int handle)
{
    // A missing main window, or a handle of 0 or less, gives nullptr without sending anything, so
    // callers only need to test for null.
    if (main == nullptr || handle <= 0)
        return nullptr;
    // The main window answers this message with the object's address as the message result.
    return reinterpret_cast<TDataBasis*>(SendMessage(main, WM_USER_GETDATAPOINTER, static_cast<WPARAM>(handle), 0));
}

bool Melde(const TDataBasis* sender, tagRecUserDeviceMessage& anfrage, HWND main)
{
    // With no main window the request counts as refused.
    if (main == nullptr)
        return false;
    // The sender is filled in here, so callers only set Art and the data for it.
    anfrage.Sender = const_cast<TDataBasis*>(sender);
    // Only the low byte of the result is the answer. For example, a result of 0x100 counts as
    // refused.
    return (SendMessage(main, WM_USER_USERDEVICEMESSAGE, 0, reinterpret_cast<LPARAM>(&anfrage)) & 0xFF) != 0;
}

}  // namespace

bool TReglerBasis::SetzeBlock(int displayOrder, int wert, bool fragen)
{
    // Kind 8 carries the block's display-order number in Datentyp, narrowed to 16 bits (every Don
    // number fits), and the new value in Anzahl. Flag tells the device to ask before it deletes
    // linked objects. The result of SendeDatenTransport is passed on as the device's answer.
    tagRecDatenTransport r;
    r.Art = 8;
    r.Sender = this;
    r.Datentyp = static_cast<std::int16_t>(displayOrder);
    r.Anzahl = wert;
    r.Parameter = 0;
    r.Flag = fragen;
    return SendeDatenTransport(r);
}

// ---------------------------------------------------------------- controller function

namespace {
// These are the row indexes of this class's table, in table order; ParameterGeaendert receives
// them.
enum ReglerParam { rpRegelkreise, rpBetriebsart, rpExternerFuehler };
}

TReglerFunktion::TReglerFunktion(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name,
                                 int handle)
    : TReglerBasis(mainWindow, systemHandle, parentHandle, name, handle)
{
    InitWerte();
}

const TParamTabelle& TReglerFunktion::GetParamTabelle() const
{
    // The fields Param2 to Param4 are the ones the getters read as Werte.Param[1] to
    // Werte.Param[3].
    static const TParamTabelle t = {
        TParamDef::Liste(T(31400), TFeld::Param2, 0, {T(31401), T(31402)}),
        TParamDef::Liste(T(31403), TFeld::Param3, 0, {T(31404), T(31405), T(31406), T(31407), T(31408), T(31409)}),
        TParamDef::Liste(T(31410), TFeld::Param4, 0, NeinJa()),
    };
    return t;
}

// The controller block is set to 1 to make its objects and to 0 to remove them, without asking in
// either case.
bool TReglerFunktion::CreateObjects() { return SetzeBlock(DonRegler, 1); }
bool TReglerFunktion::DeleteObjects() { return SetzeBlock(DonRegler, 0); }

bool TReglerFunktion::ParameterGeaendert(int paramNr)
{
    tagRecUserDeviceMessage anfrage;
    // Each row maps to a message type that asks the parts to follow: circuits 14, operating mode
    // 8, external sensor 15. Any other index accepts the edit without sending a message.
    switch (paramNr) {
    case rpRegelkreise:
        anfrage.Art = 14;
        anfrage.Parameter = 1;
        break;
    case rpBetriebsart:
        anfrage.Art = 8;
        anfrage.Parameter = 1;
        break;
    case rpExternerFuehler:
        anfrage.Art = 15;
        // Parameter is 1 only when the sensor value is exactly 1; any other stored value sends 0.
        anfrage.Parameter = GetValueOfExternerTempFuehler() == 1 ? 1 : 0;
        break;
    default:
        return true;
    }
    if (Melde(this, anfrage, MainHandle))
        return true;
    // A part that cannot follow (missing in stored data, or the project
    // refused its objects): the edit is not taken, and the user learns why.
    ui::MessageBox(T(31425), T(31426), ui::MB_OK | ui::MB_ICONWARNING);
    return false;
}

// ---------------------------------------------------------------- set-points

namespace {
// These are the row indexes of the set-points table.
enum SollwertParam { spEigeneRk2, spWertigkeit };
}

TReglerSollwerte::TReglerSollwerte(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name,
                                   int handle)
    : TReglerBasis(mainWindow, systemHandle, parentHandle, name, handle)
{
    InitWerte();
}

const TParamTabelle& TReglerSollwerte::GetParamTabelle() const
{
    static const TParamTabelle t = {
        TParamDef::Liste(T(31416), TFeld::Param2, 0, NeinJa()),
        TParamDef::Liste(T(31417), TFeld::Param3, 0, {T(31418), T(31419)}),
    };
    return t;
}

// The block value is 1 plus the circuit-2 choice. For example, Param[1] = 0 makes block value 1
// and Param[1] = 1 makes 2.
bool TReglerSollwerte::CreateObjects() { return SetzeBlock(DonSollwerte, 1 + GetValueOfEigeneSollwerteRk2()); }
bool TReglerSollwerte::DeleteObjects() { return SetzeBlock(DonSollwerte, 0); }

bool TReglerSollwerte::ModifyValueEigeneSollwerteRk2(TEnumBool value, bool objekte)
{
    // The value only when the block took it: a kept object keeps its value.
    const int neu = value == Ja ? 1 : 0;
    // With `objekte` false only the record changes. With true, a refusal or a No from the device
    // leaves Param[1] at its old value.
    if (objekte && !SetzeBlock(DonSollwerte, 1 + neu, true))
        return false;
    Werte.Param[1] = neu;
    return true;
}

bool TReglerSollwerte::ModifyValueAenderungSollwerte(bool value)
{
    // Only the record flag changes; no block or message follows.
    Werte.Bool[0] = value;
    return true;
}

void TReglerSollwerte::ConvertAfterTemplateImport()
{
    // The set-points' record has the same layout in every data version.
}

bool TReglerSollwerte::ParamEditierbar(int paramNr) const
{
    if (paramNr == spEigeneRk2) {
        // Own set-points of circuit 2 need the second circuit.
        auto* regler = dynamic_cast<TReglerFunktion*>(Objekt(MainHandle, ParentHandle));
        if (regler == nullptr || regler->GetValueOfRegelkreise() == 0)
            return false;
    }
    // Rows that pass the checks above are left to the base class's rule.
    return TReglerBasis::ParamEditierbar(paramNr);
}

bool TReglerSollwerte::ParameterGeaendert(int paramNr)
{
    switch (paramNr) {
    case spEigeneRk2:
        // The block follows the new choice at once, with asking. A refusal rejects the edit.
        return SetzeBlock(DonSollwerte, 1 + GetValueOfEigeneSollwerteRk2(), true);
    case spWertigkeit: {
        tagRecUserDeviceMessage anfrage;
        // The step weighting goes out as message type 37, with the value in Wert rather than in
        // Parameter.
        anfrage.Art = 37;
        anfrage.Wert = GetValueOfWertigkeitStufe();
        return Melde(this, anfrage, MainHandle);
    }
    default:
        return true;
    }
}

// ---------------------------------------------------------------- functionality

TReglerFunktionalitaet::TReglerFunktionalitaet(HWND mainWindow, int systemHandle, int parentHandle,
                                               const std::string& name, int handle)
    : TReglerBasis(mainWindow, systemHandle, parentHandle, name, handle)
{
    InitWerte();
}

const TParamTabelle& TReglerFunktionalitaet::GetParamTabelle() const
{
    static const TParamTabelle t = {TParamDef::Liste(T(31420), TFeld::Param2, 1, NeinJa())};
    return t;
}

bool TReglerFunktionalitaet::CreateObjects() { return SetzeBlock(DonFunktionalitaet, 1); }
bool TReglerFunktionalitaet::DeleteObjects() { return SetzeBlock(DonFunktionalitaet, 0); }

bool TReglerFunktionalitaet::ParameterGeaendert(int)
{
    // Keys that operate the controller take their values from here.
    tagRecUserDeviceMessage anfrage;
    // Every row sends message type 12, whatever its index.
    anfrage.Art = 12;
    return Melde(this, anfrage, MainHandle);
}

// ---------------------------------------------------------------- measurement

namespace {
// These are the row indexes of the measurement table.
enum MessungParam { mpExternerFuehler, mpErfassung };
}

TReglerRaumtemperaturMessung::TReglerRaumtemperaturMessung(HWND mainWindow, int systemHandle, int parentHandle,
                                                           const std::string& name, int handle)
    : TReglerBasis(mainWindow, systemHandle, parentHandle, name, handle)
{
    InitWerte();
}

const TParamTabelle& TReglerRaumtemperaturMessung::GetParamTabelle() const
{
    static const TParamTabelle t = {
        TParamDef::Liste(T(31410), TFeld::Param2, 0, NeinJa()),
        TParamDef::Liste(T(31421), TFeld::Param3, 0, {T(31422), T(31423)}),
    };
    return t;
}

bool TReglerRaumtemperaturMessung::CreateObjects()
{
    // The measurement block comes first. The && means the sensor block is set only if the
    // measurement block was taken, and to 1 only when the sensor value is exactly 1.
    return SetzeBlock(DonMessung, 1) && SetzeBlock(DonExternerFuehler, GetValueOfExternerTempFuehler() == 1 ? 1 : 0);
}

bool TReglerRaumtemperaturMessung::DeleteObjects()
{
    // The sensor block is removed on its own line, so its removal always runs, and it runs before
    // the measurement block. The result is true only if both removals succeed.
    const bool extern_ = SetzeBlock(DonExternerFuehler, 0);
    return SetzeBlock(DonMessung, 0) && extern_;
}

bool TReglerRaumtemperaturMessung::ModifyValueTemperaturErfassung(bool extern_)
{
    // Only the record changes; no block follows.
    Werte.Param[2] = extern_ ? 1 : 0;
    return true;
}

bool TReglerRaumtemperaturMessung::ModifyValueExternerTempFuehler(bool value)
{
    // The sensor's block changes first, with asking. On a refusal Param[1] keeps its old value.
    if (!SetzeBlock(DonExternerFuehler, value ? 1 : 0, true))
        return false;
    Werte.Param[1] = value ? 1 : 0;
    return true;
}

bool TReglerRaumtemperaturMessung::ParamEditierbar(int paramNr) const
{
    // The sensor is the controller's choice; the acquisition needs it.
    if (paramNr == mpExternerFuehler)
        return false;
    // The acquisition row stays locked unless the sensor value is exactly 1.
    if (paramNr == mpErfassung && GetValueOfExternerTempFuehler() != 1)
        return false;
    return TReglerBasis::ParamEditierbar(paramNr);
}

// ---------------------------------------------------------------- output

namespace {
// These are the row indexes of the output table.
enum AusgabeParam { apStellgroessen, apMeldungHeizen, apMeldungKuehlen };
}

TReglerStellgroessenStatusAusgabe::TReglerStellgroessenStatusAusgabe(HWND mainWindow, int systemHandle,
                                                                     int parentHandle, const std::string& name,
                                                                     int handle)
    : TReglerBasis(mainWindow, systemHandle, parentHandle, name, handle)
{
    InitWerte();
}

const TParamTabelle& TReglerStellgroessenStatusAusgabe::GetParamTabelle() const
{
    static const TParamTabelle t = {
        TParamDef::Liste(T(31424), TFeld::Param2, 0, {T(31404), T(31405), T(31406)}),
        TParamDef::Liste(T(31413), TFeld::Param3, 0, NeinJa()),
        TParamDef::Liste(T(31414), TFeld::Param4, 0, NeinJa()),
    };
    return t;
}

bool TReglerStellgroessenStatusAusgabe::CreateObjects()
{
    // Param[1] stores the control-value bit set minus one, so adding 1 gives 1 to 3 again; for
    // example, a stored 2 gives block value 3. The message blocks take their 0/1 values directly.
    // Because of the &&, a refusal stops the blocks after it.
    return SetzeBlock(DonStellgroessen, GetValueOfStellgroessen() + 1) &&
           SetzeBlock(DonMeldungHeizen, GetValueOfMeldungHeizen()) &&
           SetzeBlock(DonMeldungKuehlen, GetValueOfMeldungKuehlen());
}

bool TReglerStellgroessenStatusAusgabe::DeleteObjects()
{
    // Blocks are removed in the reverse order of creation. Each removal runs on its own line, so
    // all three run, and the result is true only if all succeed.
    const bool a = SetzeBlock(DonMeldungKuehlen, 0);
    const bool b = SetzeBlock(DonMeldungHeizen, 0);
    return SetzeBlock(DonStellgroessen, 0) && a && b;
}

bool TReglerStellgroessenStatusAusgabe::ModifyValueAusgabeStellgroessen()
{
    // Without a parent TReglerFunktion nothing changes and false is returned.
    auto* regler = dynamic_cast<TReglerFunktion*>(Objekt(MainHandle, ParentHandle));
    if (regler == nullptr)
        return false;
    // For example, mode Kuehlen gives 2: the block is set to 2 and Param[1] to 1.
    const int stell = Stellgroessen(regler->GetValueOfReglerBetriebsart());
    if (!SetzeBlock(DonStellgroessen, stell, true))
        return false;
    Werte.Param[1] = stell - 1;
    return true;
}

bool TReglerStellgroessenStatusAusgabe::ModifyValueMeldungHeizen(TEnumBool value, bool objekte)
{
    // With `objekte` false only Param[2] changes. With true, a refusal keeps the old value.
    const int neu = value == Ja ? 1 : 0;
    if (objekte && !SetzeBlock(DonMeldungHeizen, neu, true))
        return false;
    Werte.Param[2] = neu;
    return true;
}

bool TReglerStellgroessenStatusAusgabe::ModifyValueMeldungKuehlen(TEnumBool value, bool objekte)
{
    // This follows the same pattern as the heating message, on the cooling block and Param[3].
    const int neu = value == Ja ? 1 : 0;
    if (objekte && !SetzeBlock(DonMeldungKuehlen, neu, true))
        return false;
    Werte.Param[3] = neu;
    return true;
}

bool TReglerStellgroessenStatusAusgabe::ParamEditierbar(int paramNr) const
{
    // The control values follow the controller; a message needs its value.
    const int stell = GetValueOfStellgroessen() + 1;
    if (paramNr == apStellgroessen || (paramNr == apMeldungHeizen && (stell & 1) == 0) ||
        (paramNr == apMeldungKuehlen && (stell & 2) == 0))
        return false;
    return TReglerBasis::ParamEditierbar(paramNr);
}

bool TReglerStellgroessenStatusAusgabe::ParameterGeaendert(int paramNr)
{
    switch (paramNr) {
    case apMeldungHeizen:
        // The message blocks follow the new value at once, with asking; a refusal rejects the
        // edit.
        return SetzeBlock(DonMeldungHeizen, GetValueOfMeldungHeizen(), true);
    case apMeldungKuehlen:
        return SetzeBlock(DonMeldungKuehlen, GetValueOfMeldungKuehlen(), true);
    default:
        return true;
    }
}

// ---------------------------------------------------------------- time switch

TRaumtemperaturSchaltuhr::TRaumtemperaturSchaltuhr(HWND mainWindow, int systemHandle, int parentHandle,
                                                   const std::string& name, int handle)
    : TReglerBasis(mainWindow, systemHandle, parentHandle, name, handle)
{
    InitWerte();
}

const TParamTabelle& TRaumtemperaturSchaltuhr::GetParamTabelle() const
{
    static const TParamTabelle t = {TParamDef::Liste(T(31415), TFeld::Param2, 0, NeinJa())};
    return t;
}

bool TRaumtemperaturSchaltuhr::CreateObjects() { return SetzeBlock(DonRaumtempSchaltuhr, 1); }
bool TRaumtemperaturSchaltuhr::DeleteObjects() { return SetzeBlock(DonRaumtempSchaltuhr, 0); }

void TRaumtemperaturSchaltuhr::WriteDatenSatz(TDatenStruktur* record)
{
    // The table goes into the record every time the record is written, so
    // that the editor's change reaches the record when it is asked for.
    Werte.String[0] = Gespeichert_.Text(SchaltDaten_);
    // String[0] is filled before the base writes the record, so the base writes the current text.
    TReglerBasis::WriteDatenSatz(record);
}

void TRaumtemperaturSchaltuhr::ReadDatenSatz(TDatenStruktur record)
{
    // The base fills Werte first; only after that does String[0] hold the stored table for
    // Gespeichert_ to read into SchaltDaten_.
    TReglerBasis::ReadDatenSatz(record);
    Gespeichert_.Lies(Werte.String[0], SchaltDaten_);
}

bool TRaumtemperaturSchaltuhr::ParameterGeaendert(int)
{
    tagRecUserDeviceMessage anfrage;
    anfrage.Art = 16;
    // Message 16 carries 1 only when the active value is exactly 1, and any row change sends it.
    anfrage.Parameter = GetValueOfSchaltuhrAktiv() == 1 ? 1 : 0;
    return Melde(this, anfrage, MainHandle);
}

// ---------------------------------------------------------------- extension unit

TReglernebenstellenFunktion::TReglernebenstellenFunktion(HWND mainWindow, int systemHandle, int parentHandle,
                                                         const std::string& name, int handle)
    : TReglerBasis(mainWindow, systemHandle, parentHandle, name, handle)
{
    InitWerte();
}

// The extension unit's block is set to 1 to make its objects and to 0 to remove them.
bool TReglernebenstellenFunktion::CreateObjects() { return SetzeBlock(DonNebenstelle, 1); }
bool TReglernebenstellenFunktion::DeleteObjects() { return SetzeBlock(DonNebenstelle, 0); }

TReglernebenstellenRaumtemperaturMessung::TReglernebenstellenRaumtemperaturMessung(HWND mainWindow,
                                                                                   int systemHandle,
                                                                                   int parentHandle,
                                                                                   const std::string& name,
                                                                                   int handle)
    : TReglerBasis(mainWindow, systemHandle, parentHandle, name, handle)
{
    InitWerte();
}

// The extension unit's measurement block follows the same 1/0 rule.
bool TReglernebenstellenRaumtemperaturMessung::CreateObjects() { return SetzeBlock(DonNebenstelleMessung, 1); }
bool TReglernebenstellenRaumtemperaturMessung::DeleteObjects() { return SetzeBlock(DonNebenstelleMessung, 0); }
