#include "platform/sufktdovra/Schaltuhr.h"

#include "app/Sprkmxsufktdovra.h"
#include "app/TextCatalogue.h"
#include "platform/basicf/MessageCodes.h"

#include <list>

using namespace sufkt;

namespace {

enum SchaltuhrParam { spDatenFormat, spWerteTyp };

bool SetzeDisplayOrder(HWND main, TDataBasis* parent, int displayOrder, int wert)
{
    if (main == nullptr || parent == nullptr)
        return false;
    tagRecDatenTransport r;
    r.Art = 8;
    r.Sender = parent;
    r.Datentyp = static_cast<std::int16_t>(displayOrder);
    r.Anzahl = wert;
    r.Flag = false;
    return (SendMessage(main, WM_USER_DATENTRANSPORT, 0, reinterpret_cast<LPARAM>(&r)) & 0xFF) != 0;
}

}  // namespace

TSchaltuhr::TSchaltuhr(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name, int nummer,
                       int handle)
    : TFunktionBasis(mainWindow, systemHandle, parentHandle, name, handle)
{
    InitWerte();
    Werte.Param[2] = nummer;
}

const TParamTabelle& TSchaltuhr::GetParamTabelle() const
{
    static const TParamTabelle t = {
        TParamDef::Liste(Txt16202, TFeld::Param2, 0, {Txt16216, Txt16217, Txt16212}),
        TParamDef::Liste(LoadCatalogueText(31506), TFeld::Param4, 0, {Txt16206, Txt16209}),
    };
    return t;
}

std::string TSchaltuhr::GetText(bool werteTyp, int wert)
{
    if (werteTyp)
        return wert == 1 ? Txt16206 : wert == 2 ? Txt16209 : std::string();
    switch (wert) {
    case 0:
        return Txt16216;
    case 1:
        return Txt16217;
    case 2:
        return Txt16212;
    default:
        return {};
    }
}

void TSchaltuhr::WriteDatenSatz(TDatenStruktur* record)
{
    // The table goes into the record every time the record is written, so
    // that an editor's change reaches the record when it is asked for.
    Werte.String[0] = Gespeichert_.Text(Slots_);
    TFunktionBasis::WriteDatenSatz(record);
}

void TSchaltuhr::ReadDatenSatz(TDatenStruktur record)
{
    TFunktionBasis::ReadDatenSatz(record);
    Gespeichert_.Lies(Werte.String[0], Slots_);
}

bool TSchaltuhr::SetzeAusgang()
{
    return SetzeDisplayOrder(MainHandle, this, DonAusgang(GetSchaltuhrNummer()), GetValueOfDatenFormat() + 1);
}

bool TSchaltuhr::CreateObjects()
{
    const int n = GetSchaltuhrNummer();
    if (n != 1 && n != 2)
        return false;
    return SetzeAusgang() && SetzeDisplayOrder(MainHandle, this, DonSperre(n), 1);
}

bool TSchaltuhr::DeleteObjects()
{
    const int n = GetSchaltuhrNummer();
    if (n != 1 && n != 2)
        return true;  // a time switch of no valid number has no blocks
    const bool ausgang = SetzeDisplayOrder(MainHandle, this, DonAusgang(n), 0);
    return SetzeDisplayOrder(MainHandle, this, DonSperre(n), 0) && ausgang;
}

bool TSchaltuhr::ParameterGeaendert(int paramNr)
{
    // A new data format is a new object of the output: the old one goes with
    // its group-address links, so the device asks first when it has some.
    if (paramNr != spDatenFormat)
        return true;
    const int n = GetSchaltuhrNummer();
    if (n != 1 && n != 2)
        return true;
    std::list<int> block{DonAusgang(n)};
    tagRecDatenTransport pruefen;
    pruefen.Art = 10;
    pruefen.Sender = this;
    pruefen.Objekt = &block;
    return SendeDatenTransport(pruefen) && SetzeAusgang();
}
