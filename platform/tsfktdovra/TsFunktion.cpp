/*
 * Builds the functions of a push-button sensor's keys and rockers and their status and locking
 * blocks. Each carrier (TTsTaste, TTsWippe) keeps the list index of its function in Werte.Param[2]
 * and the handle of the function object below it in Werte.Param[4]; TastenFunktionen and
 * WippenFunktionen give for each index the data type, the catalogue text, the display-order value
 * that makes the function's objects and the device function it needs. A change of function runs in
 * a fixed order: the device is asked (message type 0), linked objects are checked (data transport
 * 10), the old function is removed (type 1), the new one is registered (type 7) and then makes its
 * objects. All device access goes through messages to the main window.
 */
#include "platform/tsfktdovra/TsFunktion.h"

#include "app/Sprkmxdovra.h"
#include "app/Sprkmxmodults.h"
#include "app/TextCatalogue.h"
#include "platform/basicf/MessageCodes.h"
#include "platform/dovralib/QeltoSystem.h"

#include <algorithm>
#include <list>
#include <utility>

namespace tsfkt {

namespace {

// Tree positions of communication objects: the object number plus the base,
// so that a key's or rocker's objects follow its status object.
constexpr int kPosBasisTraeger = 100;
constexpr int kPosBasisSonst = 0;

}  // namespace

// A function's list index is its parameter value, the class NeueTastenFunktion builds and
// TTastenFunktion's Index_. The third value is the display-order value that makes its objects,
// with 0 meaning none, and the last is the device function without which CheckFunktion takes it
// away. The entry count, 14, must match the integer sequence in NeueTastenFunktion.
const std::vector<TFunktionsArt>& TastenFunktionen()
{
    // The values are those of the key blocks in the product data.
    static const std::vector<TFunktionsArt> liste = {
        {dtTastenFunktionKeineFkt, 12256, 0, TFunktionsArt::Nichts},
        {dtTastenFunktionSchalten, 12257, 1, TFunktionsArt::Nichts},
        {dtTastenFunktionDimmen, 12258, 2, TFunktionsArt::Nichts},
        {dtTastenFunktionJalousie, 12259, 5, TFunktionsArt::Nichts},
        {dtTastenFunktionAudiosteuerung, 12260, 6, TFunktionsArt::Nichts},
        {dtTastenFunktionSzenennebenstelle, 12261, 7, TFunktionsArt::Nichts},
        {dtTastenFunktionWertgeber, 12262, 8, TFunktionsArt::Nichts},
        {dtTastenFunktionAnalogWertgeber, 12263, 9, TFunktionsArt::Nichts},
        {dtTastenFunktionReglerBedienung, 12264, 10, TFunktionsArt::Regler},
        {dtTastenFunktionRaumtempSchaltuhr, 12265, 11, TFunktionsArt::Regler},
        {dtTastenFunktionSchaltuhrBedienung, 12266, 12, TFunktionsArt::Schaltuhr},
        {dtTastenFunktionZweiTelegramme, 12267, 13, TFunktionsArt::Nichts},
        {dtTastenFunktionReglernebenstelle, 12268, 14, TFunktionsArt::Reglernebenstelle},
        {dtTastenFunktionSollwertverschiebung, 12269, 15, TFunktionsArt::Regler},
    };
    return liste;
}

const std::vector<TFunktionsArt>& WippenFunktionen()
{
    // The rocker list has eight entries, matching the sequence of 8 in NeueTastenFunktion; a
    // function shared with the key list keeps its text but may carry another display-order value,
    // e.g. controller operation 10 on a key and 6 on a rocker.
    static const std::vector<TFunktionsArt> liste = {
        {dtWippenFunktionKeineFkt, 12256, 0, TFunktionsArt::Nichts},
        {dtWippenFunktionSchalten, 12257, 1, TFunktionsArt::Nichts},
        {dtWippenFunktionDimmen, 12258, 2, TFunktionsArt::Nichts},
        {dtWippenFunktionJalousie, 12259, 5, TFunktionsArt::Nichts},
        {dtWippenFunktionReglerBedienung, 12264, 6, TFunktionsArt::Regler},
        {dtWippenFunktionUniversalwertgeber, 12270, 7, TFunktionsArt::Nichts},
        {dtWippenFunktionZweiTelegramme, 12267, 8, TFunktionsArt::Nichts},
        {dtWippenFunktionReglernebenstelle, 12268, 9, TFunktionsArt::Reglernebenstelle},
    };
    return liste;
}

int FunktionsIndex(const std::vector<TFunktionsArt>& liste, Datentyp typ)
{
    // Linear search by data type; -1 when the list has no entry of that type.
    for (std::size_t i = 0; i < liste.size(); ++i)
        if (liste[i].Typ == typ)
            return static_cast<int>(i);
    return -1;
}

namespace {

std::vector<std::string> Namen(const std::vector<TFunktionsArt>& liste)
{
    // Names in list order, so a name's position is its function index.
    std::vector<std::string> namen;
    for (const TFunktionsArt& art : liste)
        namen.push_back(LoadCatalogueText(art.Text));
    return namen;
}

// The registered object of a handle, asked from the main window.
TDataBasis* Objekt(HWND main, int handle)
{
    // Handles of 0 or below are never sent; the window's answer is taken as an object pointer.
    if (main == nullptr || handle <= 0)
        return nullptr;
    return reinterpret_cast<TDataBasis*>(SendMessage(main, WM_USER_GETDATAPOINTER, static_cast<WPARAM>(handle), 0));
}

// Data-transport command 8: sets the parameter of the display order to
// `wert` and makes the objects it enables below `parent`; a value of 0
// removes them. The device asks nothing: the callers ran their deletion
// check before.
bool SetzeDisplayOrder(HWND main, TDataBasis* parent, int displayOrder, int wert, int posBasis)
{
    if (main == nullptr || parent == nullptr)
        return false;
    // A value of 0 with no display order answers true without a message; making objects with no
    // display order is still sent.
    if (displayOrder <= 0 && wert == 0)
        return true;  // an object without a block has no objects to remove
    tagRecDatenTransport r;
    r.Art = 8;
    r.Sender = parent;
    r.Datentyp = static_cast<std::int16_t>(displayOrder);
    r.Anzahl = wert;
    r.Parameter = posBasis;
    r.Flag = false;
    return (SendMessage(main, WM_USER_DATENTRANSPORT, 0, reinterpret_cast<LPARAM>(&r)) & 0xFF) != 0;
}

}  // namespace

}  // namespace tsfkt

using namespace tsfkt;

// ---------------------------------------------------------------- branch

TTastsensorFunktion::TTastsensorFunktion(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name,
                                         int handle)
    : TDataBasis(mainWindow, systemHandle, parentHandle, name, handle)
{
    InitWerte();
}

TTsSperrverhalten::TTsSperrverhalten(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name,
                                     int anzahlTasten, int handle)
    : TDataBasis(mainWindow, systemHandle, parentHandle, name, handle)
{
    InitWerte();
    // Werte.Param[6] keeps the number of keys.
    Werte.Param[6] = anzahlTasten;
}

bool TTsSperrverhalten::CreateObjects()
{
    return SetzeDisplayOrder(MainHandle, this, DonSperrverhalten, 1, kPosBasisSonst);
}

bool TTsSperrverhalten::DeleteObjects()
{
    return SetzeDisplayOrder(MainHandle, this, DonSperrverhalten, 0, kPosBasisSonst);
}

TTsBetaetigung::TTsBetaetigung(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name,
                               int anzahlTasten, int handle)
    : TDataBasis(mainWindow, systemHandle, parentHandle, name, handle), Anzahl_(anzahlTasten)
{
    // The table needs only Anzahl_, which the initialiser list has already set.
    BaueTabelle();
    InitWerte();
    Werte.Param[6] = anzahlTasten;
}

void TTsBetaetigung::BaueTabelle()
{
    // One row per key pair of the device; a sixth pair and beyond have no
    // place on the front.
    Tabelle_.clear();
    // Two keys make a row: 8 keys give rows 1 to 4 on Param2..Param5, 12 keys would give six rows
    // and are cut to five, and an odd count leaves its last key out.
    const int paare = std::min(Anzahl_ / 2, 5);
    static const TFeld felder[5] = {TFeld::Param2, TFeld::Param3, TFeld::Param4, TFeld::Param5, TFeld::Param6};
    for (int p = 1; p <= paare; ++p)
        Tabelle_.push_back(TParamDef::Liste(Txt12252 + " " + std::to_string(p), felder[p - 1], PaarTasten,
                                            {Txt12253, Txt12254, Txt11058}));
}

void TTsBetaetigung::ReadDatenSatz(TDatenStruktur record)
{
    TDataBasis::ReadDatenSatz(record);
    // The rebuild constructs with the device's number of keys; stored data
    // without one keep theirs.
    if (Anzahl_ <= 0)
        Anzahl_ = Werte.Param[6];
    // The rows follow the key count now known.
    BaueTabelle();
}

bool TTsBetaetigung::ParameterGeaendert(int)
{
    // A change to any parameter of the operation goes to the device as message type 6, whose
    // answer accepts or refuses it.
    tagRecUserDeviceMessage anfrage;
    anfrage.Sender = this;
    anfrage.Art = 6;
    return SendeUserDeviceMessage(anfrage);
}

// ---------------------------------------------------------------- functions

TTastenFunktion::TTastenFunktion(int index, HWND mainWindow, int systemHandle, int parentHandle,
                                 const std::string& name, int handle)
    : TFunktionBasis(mainWindow, systemHandle, parentHandle, name, handle), Index_(index)
{
    InitWerte();
}

const std::vector<TFunktionsArt>& TTastenFunktion::Liste() const { return TastenFunktionen(); }
const std::vector<TFunktionsArt>& TWippenFunktion::Liste() const { return WippenFunktionen(); }

// at() throws std::out_of_range for an Index_ outside the list instead of reading past it.
const TFunktionsArt& TTastenFunktion::Art() const { return Liste().at(static_cast<std::size_t>(Index_)); }

// The data type comes from the list entry, so it follows Index_ rather than a stored field.
short TTastenFunktion::GetDatentyp() const { return Art().Typ; }

bool TTastenFunktion::SetzeBlock(int wert)
{
    if (Art().Wert == 0)
        return true;  // a function without objects
    // The objects go below the carrier, this function's parent, with the tree base of 100, and a
    // carrier that cannot be found makes the call fail; the display order is the function's own,
    // which NeueFunktion copies from the carrier.
    return SetzeDisplayOrder(MainHandle, Objekt(MainHandle, ParentHandle), GetDisplayOrder(), wert,
                             kPosBasisTraeger);
}

bool TTastenFunktion::CreateObjects() { return SetzeBlock(Art().Wert); }
bool TTastenFunktion::DeleteObjects() { return SetzeBlock(0); }

namespace {

// The class of the list index: each function is its own class.
template <template <int> class T, int... I>
TTastenFunktion* MacheFunktion(int index, HWND mainWindow, int systemHandle, int parentHandle,
                               const std::string& name, int handle, std::integer_sequence<int, I...>)
{
    TTastenFunktion* funktion = nullptr;
    ((index == I ? (funktion = new T<I>(mainWindow, systemHandle, parentHandle, name, handle)) : nullptr), ...);
    return funktion;
}

}  // namespace

TTastenFunktion* NeueTastenFunktion(bool wippe, int index, HWND mainWindow, int systemHandle, int parentHandle,
                                    const std::string& name, int handle)
{
    // The lengths 8 and 14 are the entry counts of the two lists.
    if (wippe)
        return MacheFunktion<TWippenFunktionNr>(index, mainWindow, systemHandle, parentHandle, name, handle,
                                                std::make_integer_sequence<int, 8>());
    return MacheFunktion<TTastenFunktionNr>(index, mainWindow, systemHandle, parentHandle, name, handle,
                                            std::make_integer_sequence<int, 14>());
}

// ---------------------------------------------------------------- keys and rockers

namespace {

enum TraegerParam { tpFunktion, tpStatusLed };

const std::vector<std::string>& StatusLedTexte()
{
    // Eight LED choices; the stored parameter is the position in this list.
    static const std::vector<std::string> texte = {Txt12271, Txt12272, Txt12273, Txt12274,
                                                   Txt12275, Txt12276, Txt12277, Txt12278};
    return texte;
}

}  // namespace

TTsFunktionsTraeger::TTsFunktionsTraeger(bool wippe, HWND mainWindow, int systemHandle, int parentHandle,
                                         const std::string& name, int nummer, int handle)
    : TFunktionsContainer(mainWindow, systemHandle, parentHandle, name, handle), Wippe_(wippe)
{
    Werte.Param[1] = nummer;
}

const std::vector<TFunktionsArt>& TTsFunktionsTraeger::Liste() const
{
    return Wippe_ ? WippenFunktionen() : TastenFunktionen();
}

std::string TTsFunktionsTraeger::GetFunktionsName() const
{
    const int index = GetFunktionsIndex();
    // An index outside the list gives an empty name.
    if (index < 0 || index >= static_cast<int>(Liste().size()))
        return {};
    return LoadCatalogueText(Liste()[static_cast<std::size_t>(index)].Text);
}

std::string TTsTaste::GetTastenHilfeText1() const { return GetName(true) + ": " + GetFunktionsName(); }

// Both halves of a rocker show the same function name, since the carrier holds one function.
std::string TTsWippe::GetTastenHilfeText1() const { return GetName(true) + " li: " + GetFunktionsName(); }

std::string TTsWippe::GetTastenHilfeText2() const { return GetName(true) + " re: " + GetFunktionsName(); }

TTastenFunktion* TTsFunktionsTraeger::GetFunktion() const
{
    auto* funktion = dynamic_cast<TTastenFunktion*>(Objekt(MainHandle, Werte.Param[4]));
    // The handle must name a key function whose parent is this carrier; any other object gives
    // nullptr.
    if (funktion == nullptr || funktion->GetParentHandle() != Handle)
        return nullptr;
    return funktion;
}

// On is list index 1, switching; off is index 0, no function.
bool TTsFunktionsTraeger::InitFunktion(bool funktionEin) { return NeueFunktion(funktionEin ? 1 : 0); }

bool TTsFunktionsTraeger::DarfFunktion(int index)
{
    tagRecUserDeviceMessage frage;
    frage.Sender = this;
    frage.Art = 0;
    frage.Wert = index;
    return SendeUserDeviceMessage(frage);
}

bool TTsFunktionsTraeger::NeueFunktion(int index, bool fragen)
{
    if (fragen && !DarfFunktion(index))
        return false;
    // The object is built with handle 0, and its handle is read only after registration by message
    // type 7.
    TTastenFunktion* funktion = NeueTastenFunktion(Wippe_, index, MainHandle, SystemHandle, Handle,
                                                   LoadCatalogueText(Liste()[static_cast<std::size_t>(index)].Text), 0);
    if (funktion == nullptr)
        return false;
    // The function takes the carrier's display order before it is registered, so its block is the
    // carrier's.
    funktion->SetDisplayOrder(GetDisplayOrder());
    tagRecUserDeviceMessage melden;
    melden.Sender = this;
    melden.Art = 7;
    melden.Objekt = static_cast<TDataBasis*>(funktion);
    if (!SendeUserDeviceMessage(melden)) {
        // Nothing else holds a refused object, so it is deleted here.
        delete funktion;
        return false;
    }
    // Both fields are written before CreateObjects so that DeleteFunktion can find the function
    // through GetFunktion if making its objects fails.
    Werte.Param[2] = index;
    Werte.Param[4] = funktion->GetHandle();
    if (funktion->CreateObjects())
        return true;
    // A function without its objects has no place below the key: it goes
    // again, so that no record of it is left behind.
    DeleteFunktion();
    return false;
}

bool TTsFunktionsTraeger::DeleteFunktion()
{
    TTastenFunktion* funktion = GetFunktion();
    if (funktion == nullptr)
        return true;  // nothing left to remove
    tagRecUserDeviceMessage anfrage;
    anfrage.Sender = this;
    anfrage.Art = 1;
    anfrage.Objekt = static_cast<TDataBasis*>(funktion);
    // Message type 1 hands the function to the device for removal; on a refusal Werte.Param[4]
    // keeps the handle and the function stays.
    if (!SendeUserDeviceMessage(anfrage))
        return false;
    Werte.Param[4] = 0;
    return true;
}

bool TTsFunktionsTraeger::CheckFunktion(bool& aenderung, bool anwenden)
{
    // aenderung reports whether the function no longer fits the device, and with anwenden false
    // nothing is changed; an index outside the list, or a function that needs nothing, counts as
    // no change.
    aenderung = false;
    const int index = GetFunktionsIndex();
    if (index < 0 || index >= static_cast<int>(Liste().size()))
        return true;
    const TFunktionsArt::Braucht braucht = Liste()[static_cast<std::size_t>(index)].Benoetigt;
    if (braucht == TFunktionsArt::Nichts)
        return true;
    tagRecUserDeviceMessage anfrage;
    anfrage.Sender = this;
    anfrage.Art = 2;
    if (!SendeUserDeviceMessage(anfrage))
        return false;
    // Message type 2 answers with the device's system object in anfrage.Objekt; any other object
    // type makes the check fail.
    auto* system = dynamic_cast<TQeltoSystem*>(static_cast<TDataBasis*>(anfrage.Objekt));
    if (system == nullptr)
        return false;
    bool an = false;
    switch (braucht) {
    case TFunktionsArt::Regler:
        an = system->GetValueOfReglerFunktion() == 1;
        break;
    case TFunktionsArt::Reglernebenstelle:
        an = system->GetValueOfReglernebenstellenFunktion() == 1;
        break;
    case TFunktionsArt::Schaltuhr:
        // Time-switch operation needs only one of the two time switches: switch 1 off and switch 2
        // on keeps it.
        an = system->GetValueOfSchaltuhr(1) == 1 || system->GetValueOfSchaltuhr(2) == 1;
        break;
    case TFunktionsArt::Nichts:
        an = true;
        break;
    }
    aenderung = !an;
    if (!aenderung || !anwenden)
        return true;
    // The operated function is gone: the key keeps no function.
    if (!DeleteFunktion() || !NeueFunktion(0))
        return false;
    // The new state is stored, and Speichern's answer does not change the result.
    Speichern();
    return true;
}

bool TTsFunktionsTraeger::CheckFunktionValues(bool& aenderung, bool anwenden)
{
    // Only the controller operation takes its values from another device
    // function: the controller's functionality says whether keys may operate
    // it.
    aenderung = false;
    TTastenFunktion* funktion = GetFunktion();
    if (funktion == nullptr || (funktion->GetDatentyp() != dtTastenFunktionReglerBedienung &&
                                funktion->GetDatentyp() != dtWippenFunktionReglerBedienung))
        return true;
    tagRecUserDeviceMessage anfrage;
    // The request goes out in the function's name, and the answer brings the controller's
    // functionality object in anfrage.Objekt.
    anfrage.Sender = funktion;
    anfrage.Art = 11;
    // Without a controller there is nothing to follow; the function check
    // takes the function away then.
    if (!SendeUserDeviceMessage(anfrage))
        return true;
    auto* funktionalitaet = static_cast<TDataBasis*>(anfrage.Objekt);
    if (funktionalitaet == nullptr || funktionalitaet->GetDatentyp() != dtReglerFunktionalitaet)
        return true;
    // A Param2 other than 1 counts as a change, and with anwenden the key falls back to no
    // function.
    aenderung = funktionalitaet->GetParamWert(TFeld::Param2) != 1;
    if (!aenderung || !anwenden)
        return true;
    if (!DeleteFunktion() || !NeueFunktion(0))
        return false;
    Speichern();
    return true;
}

bool TTsFunktionsTraeger::ParameterGeaendert(int paramNr)
{
    if (paramNr != tpFunktion)
        return true;
    // The new index is read from Werte.Param[2], while Werte.Param[4] still holds the old
    // function's handle.
    const int neu = Werte.Param[2];
    // The device is asked before the old function goes: a refusal leaves
    // the key as it was.
    if (!DarfFunktion(neu))
        return false;
    TTastenFunktion* alt = GetFunktion();
    // A function without objects, or a change Paste has already checked (Gefragt_), skips the
    // deletion check.
    if (alt != nullptr && alt->Art().Wert != 0 && !Gefragt_) {
        // The old function's objects go: ask when one of them is linked.
        std::list<int> bloecke{alt->GetDisplayOrder()};
        tagRecDatenTransport pruefen;
        pruefen.Art = 10;
        pruefen.Sender = this;
        pruefen.Objekt = &bloecke;
        if (!SendeDatenTransport(pruefen))
            return false;
    }
    if (!DeleteFunktion())
        return false;
    // false: the device was asked above, so NeueFunktion does not ask again.
    return NeueFunktion(neu, false);
}

TTsTaste::TTsTaste(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name, int nummer,
                   int handle)
    : TTsFunktionsTraeger(false, mainWindow, systemHandle, parentHandle, name, nummer, handle)
{
    InitWerte();
    // The number goes in after InitWerte, so whatever InitWerte writes there is overwritten.
    Werte.Param[1] = nummer;
}

const TParamTabelle& TTsTaste::GetParamTabelle() const
{
    // Built once; entry 0 is the function (Param3) and entry 1 the status LED (Param4), in the
    // order of TraegerParam.
    static const TParamTabelle t = {
        TParamDef::Liste(Txt12250, TFeld::Param3, 1, Namen(TastenFunktionen())),
        TParamDef::Liste(Txt12251, TFeld::Param4, 0, StatusLedTexte()),
    };
    return t;
}

bool TTsTaste::ParameterGeaendert(int paramNr)
{
    if (paramNr != tpStatusLed)
        return TTsFunktionsTraeger::ParameterGeaendert(paramNr);
    // The status object comes and goes with "über Statusobjekt".
    tagRecUserDeviceMessage anfrage;
    anfrage.Sender = this;
    // Message type 32 names the key by its handle in Wert.
    anfrage.Art = 32;
    anfrage.Wert = Handle;
    anfrage.Parameter = Gefragt_ ? 0 : 1;  // with deletion check unless asked already
    return SendeUserDeviceMessage(anfrage);
}

bool TTsTaste::ConvertAfterTemplateImport()
{
    tagRecUserDeviceMessage anfrage;
    anfrage.Sender = this;
    anfrage.Art = 34;
    // Message type 34 names the key by its handle in Id.
    anfrage.Id = Handle;
    return SendeUserDeviceMessage(anfrage);
}

bool TTsTaste::Paste(TDatenManager<TDatenStruktur>* records, std::string& fehler)
{
    const TDatenStruktur* r = records ? records->GetFirst() : nullptr;
    const std::vector<std::string> funktionen = Namen(TastenFunktionen());
    // Only the first record is read: it must be a key whose function index and LED choice lie
    // inside their lists, or nothing changes.
    if (r == nullptr || r->Typ != dtTsTaste || r->Param3 < 0 || r->Param3 >= static_cast<int>(funktionen.size()) ||
        r->Param4 < 0 || r->Param4 >= static_cast<int>(StatusLedTexte().size())) {
        fehler = "Keine passenden Daten zum Einfügen für \"" + Name + "\" vorhanden.";
        return false;
    }
    const bool neueFunktion = r->Param3 != GetFunktionsIndex();
    const bool neueLed = r->Param4 != GetFktStatusLed();
    // One question before anything changes: the linked objects of the old
    // function and of the status object that goes with the LED. A No leaves
    // the key as it was.
    std::list<int> bloecke;
    if (TTastenFunktion* alt = GetFunktion(); neueFunktion && alt != nullptr && alt->Art().Wert != 0)
        bloecke.push_back(alt->GetDisplayOrder());
    // The status object goes only when the LED leaves the status-object setting, and a block
    // number of 0 or below means the key has no such block.
    if (neueLed && GetFktStatusLed() == tsfkt::StatusLedStatusobjekt) {
        if (const int block = tsfkt::Block(GetTastenNummer(), tsfkt::MaxTasten, tsfkt::DonTasteStatus); block > 0)
            bloecke.push_back(block);
    }
    if (!bloecke.empty()) {
        tagRecDatenTransport pruefen;
        pruefen.Art = 10;
        pruefen.Sender = this;
        pruefen.Objekt = &bloecke;
        if (!SendeDatenTransport(pruefen)) {
            fehler = "Das Einfügen in \"" + Name + "\" wurde abgelehnt.";
            return false;
        }
    }
    // Gefragt_ makes ParameterGeaendert skip its own deletion checks, and the TZurueck guard
    // clears it again on every return below.
    Gefragt_ = true;
    struct TZurueck {
        bool& f;
        ~TZurueck() { f = false; }
    } zurueck{Gefragt_};
    // The grid's own way: the device is asked, the key is written.
    if (neueFunktion &&
        !ParameterEingabe(tpFunktion, funktionen[static_cast<std::size_t>(r->Param3)])) {
        fehler = "Die Funktion von \"" + Name + "\" konnte nicht ersetzt werden.";
        return false;
    }
    // The LED is set through the grid by its text after the function, so by then a function change
    // made above has already been taken over.
    if (neueLed &&
        !ParameterEingabe(tpStatusLed, StatusLedTexte()[static_cast<std::size_t>(r->Param4)])) {
        fehler = "Die Status-LED von \"" + Name + "\" konnte nicht übernommen werden.";
        return false;
    }
    return true;
}

TTsWippe::TTsWippe(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name, int nummer,
                   int handle)
    : TTsFunktionsTraeger(true, mainWindow, systemHandle, parentHandle, name, nummer, handle)
{
    InitWerte();
    Werte.Param[1] = nummer;
}

const TParamTabelle& TTsWippe::GetParamTabelle() const
{
    // A rocker has only its function and no LED parameter.
    static const TParamTabelle t = {TParamDef::Liste(Txt12250, TFeld::Param3, 1, Namen(WippenFunktionen()))};
    return t;
}

// ---------------------------------------------------------------- status objects

TTsStatusBasis::TTsStatusBasis(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name,
                               int nummer, int handle)
    : TDataBasis(mainWindow, systemHandle, parentHandle, name, handle)
{
    InitWerte();
    // Werte.Param[1] holds the status object's number.
    Werte.Param[1] = nummer;
}

bool TTsStatusBasis::CreateObjects()
{
    // The block is the object's own display order, with tree base 0.
    return SetzeDisplayOrder(MainHandle, this, GetDisplayOrder(), 1, kPosBasisSonst);
}

bool TTsStatusBasis::DeleteObjects()
{
    return SetzeDisplayOrder(MainHandle, this, GetDisplayOrder(), 0, kPosBasisSonst);
}

bool TTsWippeStatus::ConvertAfterTemplateImport()
{
    tagRecUserDeviceMessage anfrage;
    anfrage.Sender = this;
    // Message type 35 names the rocker status by its handle in Id.
    anfrage.Art = 35;
    anfrage.Id = Handle;
    return SendeUserDeviceMessage(anfrage);
}
