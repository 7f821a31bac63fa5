/*
 * Implements the scene function and its scenes as parameter tables over Param2..Param17, where
 * output k's fields are Werte.Param[k] (data type or active flag) and Werte.Param[8 + k] (value
 * type or value). The scene function makes and removes its outputs' communication objects with
 * data-transport command 8, whose value picks the data type. On a type change it asks the device,
 * renews that output's object and sends the adaptation message, and a scene resets its own fields
 * for an output in ModifyDefaultValues.
 */
#include "platform/szfktdovra/SzFunktion.h"

#include "app/Sprkmxsufktdovra.h"
#include "app/TextCatalogue.h"
#include "platform/basicf/MessageCodes.h"

#include <cstdio>
#include <list>

using namespace szfkt;

namespace {

// The catalogue text serves as a printf format for the number, and snprintf cuts the result to 127
// characters.
std::string MitNummer(int text, int nummer)
{
    const std::string format = LoadCatalogueText(text);
    char buf[128];
    std::snprintf(buf, sizeof buf, format.c_str(), nummer);
    return buf;
}

// Feld(n) is the enumerator n - 1 places after Param1, so Feld(1 + k) lies k places after it.
TFeld Feld(int param) { return static_cast<TFeld>(static_cast<int>(TFeld::Param1) + param - 1); }

bool GueltigerAusgang(int ausgang) { return ausgang >= 1 && ausgang <= AnzahlAusgaenge; }

// Data-transport command 8: sets the parameter of the display order to
// `wert` and makes the objects it enables below `parent`; 0 removes them.
bool SetzeDisplayOrder(HWND main, TDataBasis* parent, int displayOrder, int wert)
{
    if (main == nullptr || parent == nullptr)
        return false;
    tagRecDatenTransport r;
    r.Art = 8;
    r.Sender = parent;
    r.Datentyp = static_cast<std::int16_t>(displayOrder);
    r.Anzahl = wert;
    r.Parameter = 0;
    r.Flag = false;
    return (SendMessage(main, WM_USER_DATENTRANSPORT, 0, reinterpret_cast<LPARAM>(&r)) & 0xFF) != 0;
}

}  // namespace

// ---------------------------------------------------------------- TSzenenFunktion

TSzenenFunktion::TSzenenFunktion(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name,
                                 int handle)
    : TFunktionBasis(mainWindow, systemHandle, parentHandle, name, handle)
{
    InitWerte();
}

const TParamTabelle& TSzenenFunktion::GetParamTabelle() const
{
    // Built once, on the first call; entries 0 to 7 are the data types and 8 to 15 the value
    // types, the order by which ParameterGeaendert decodes paramNr.
    static const TParamTabelle t = [] {
        TParamTabelle tabelle;
        for (int k = 1; k <= AnzahlAusgaenge; ++k)
            tabelle.push_back(TParamDef::Liste(MitNummer(31500, k), Feld(1 + k), DatentypSchalten,
                                               {Txt16216, Txt16217}));
        for (int k = 1; k <= AnzahlAusgaenge; ++k)
            tabelle.push_back(TParamDef::Liste(MitNummer(31501, k), Feld(9 + k), 0, {Txt16206, Txt16209}));
        return tabelle;
    }();
    return t;
}

int TSzenenFunktion::GetDatentypAusgang(int ausgang) const
{
    return GueltigerAusgang(ausgang) ? Werte.Param[static_cast<std::size_t>(ausgang)] : -1;
}

int TSzenenFunktion::GetWerteTypAusgang(int ausgang) const
{
    // Value types sit eight places behind the data types: output 3 reads Werte.Param[11].
    return GueltigerAusgang(ausgang) ? Werte.Param[static_cast<std::size_t>(8 + ausgang)] : -1;
}

bool TSzenenFunktion::SetzeAusgang(int ausgang, int wert)
{
    return SetzeDisplayOrder(MainHandle, this, DonAusgang(ausgang), wert);
}

bool TSzenenFunktion::CreateObjects()
{
    // The data type 0 or 1 becomes the display-order value 1 or 2; the loop stops at the first
    // failure, before the extension's block is made.
    for (int k = 1; k <= AnzahlAusgaenge; ++k)
        if (!SetzeAusgang(k, GetDatentypAusgang(k) + 1))
            return false;
    return SetzeDisplayOrder(MainHandle, this, DonNebenstelle, 1);
}

bool TSzenenFunktion::DeleteObjects()
{
    // Every block goes, also when one of them fails.
    bool ok = true;
    for (int k = 1; k <= AnzahlAusgaenge; ++k)
        ok = SetzeAusgang(k, 0) && ok;
    return SetzeDisplayOrder(MainHandle, this, DonNebenstelle, 0) && ok;
}

bool TSzenenFunktion::ParameterGeaendert(int paramNr)
{
    // Parameter numbers outside the sixteen entries are accepted without any message.
    if (paramNr < 0 || paramNr >= 2 * AnzahlAusgaenge)
        return true;
    const bool datentyp = paramNr < AnzahlAusgaenge;
    // paramNr 10, for example, is the value type of output 3: 10 % 8 + 1 = 3 and datentyp is
    // false.
    const int ausgang = paramNr % AnzahlAusgaenge + 1;
    // The device asks the user when scenes use the output.
    tagRecUserDeviceMessage frage;
    frage.Sender = this;
    frage.Art = datentyp ? 24 : 25;
    frage.Wert = ausgang;
    if (!SendeUserDeviceMessage(frage))
        return false;
    // A new data type is a new object of the output: the old one goes with
    // its group-address links, so the device asks first when it has some.
    if (datentyp) {
        std::list<int> block{DonAusgang(ausgang)};
        tagRecDatenTransport pruefen;
        pruefen.Art = 10;
        pruefen.Sender = this;
        pruefen.Objekt = &block;
        // The output's object is made anew with the data type now in the record.
        if (!SendeDatenTransport(pruefen) || !SetzeAusgang(ausgang, GetDatentypAusgang(ausgang) + 1))
            return false;
    }
    tagRecUserDeviceMessage anpassen;
    anpassen.Sender = this;
    anpassen.Art = 21;
    anpassen.Wert = ausgang;
    // Parameter tells the scenes which kind of change it was: 1 for a data type, 0 for a value
    // type.
    anpassen.Parameter = datentyp ? 1 : 0;
    return SendeUserDeviceMessage(anpassen);
}

// ---------------------------------------------------------------- TSzene

TSzene::TSzene(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name, int handle)
    : TFunktionBasis(mainWindow, systemHandle, parentHandle, name, handle)
{
    InitWerte();
}

const TParamTabelle& TSzene::GetParamTabelle() const
{
    static const TParamTabelle t = [] {
        TParamTabelle tabelle;
        // List index 0 is stored as 0 and index 1 as 1, the value NeedAusgang tests for.
        const std::vector<std::string> neinJa = {LoadCatalogueText(31504), LoadCatalogueText(31505)};
        for (int k = 1; k <= AnzahlAusgaenge; ++k)
            tabelle.push_back(TParamDef::Liste(MitNummer(31502, k), Feld(1 + k), 0, neinJa));
        for (int k = 1; k <= AnzahlAusgaenge; ++k)
            tabelle.push_back(TParamDef::Zahl(MitNummer(31503, k), Feld(9 + k), 0, 0, 255));
        return tabelle;
    }();
    return t;
}

bool TSzene::NeedAusgang(int ausgang) const
{
    // Any output number outside 1 to 8 reads as not set.
    return GueltigerAusgang(ausgang) && Werte.Param[static_cast<std::size_t>(ausgang)] == 1;
}

void TSzene::SetAusgangAktiv(int ausgang, bool aktiv)
{
    if (GueltigerAusgang(ausgang))
        Werte.Param[static_cast<std::size_t>(ausgang)] = aktiv ? 1 : 0;
}

int TSzene::GetWertAusgang(int ausgang) const
{
    return GueltigerAusgang(ausgang) ? Werte.Param[static_cast<std::size_t>(8 + ausgang)] : -1;
}

bool TSzene::ModifyDefaultValues(int ausgang, bool datentyp)
{
    if (!GueltigerAusgang(ausgang))
        return false;
    if (datentyp)
        SetAusgangAktiv(ausgang, false);
    // Both kinds of change start the scene's value again from 0; the record is stored, and
    // Speichern's result is the answer.
    Werte.Param[static_cast<std::size_t>(8 + ausgang)] = 0;
    return Speichern();
}
