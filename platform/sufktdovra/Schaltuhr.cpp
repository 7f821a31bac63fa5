#include "platform/sufktdovra/Schaltuhr.h"

#include "app/Sprkmxsufktdovra.h"
#include "app/TextCatalogue.h"
#include "platform/basicf/MessageCodes.h"

#include <cstdio>
#include <list>
#include <sstream>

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

std::string SlotsText(const TMapSchaltuhrDaten& slots)
{
    std::string out;
    for (const auto& [nr, s] : slots) {
        if (s.Wochentag == 0)
            continue;  // a free slot
        if (!out.empty())
            out += ';';
        out += std::to_string(nr) + ':' + std::to_string(s.Stunde) + ':' + std::to_string(s.Minute) + ':' +
               std::to_string(s.Wochentag) + ':' + std::to_string(s.DatenFormat) + ':' + std::to_string(s.Wert);
    }
    return out;
}

// Slots that cannot be read are passed over; the record keeps its text
// until the object writes it again.
TMapSchaltuhrDaten SlotsAusText(const std::string& text)
{
    TMapSchaltuhrDaten slots;
    std::istringstream in(text);
    for (std::string eintrag; std::getline(in, eintrag, ';');) {
        int f[6];
        if (std::sscanf(eintrag.c_str(), "%d:%d:%d:%d:%d:%d", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]) != 6)
            continue;
        tagSchaltuhrDaten s;
        s.Stunde = static_cast<uint16_t>(f[1]);
        s.Minute = static_cast<uint16_t>(f[2]);
        s.Wochentag = static_cast<int16_t>(f[3]);
        s.DatenFormat = static_cast<int16_t>(f[4]);
        s.Wert = static_cast<int16_t>(f[5]);
        slots[f[0]] = s;
    }
    return slots;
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
    Werte.String[0] = SlotsText(Slots_);
    TFunktionBasis::WriteDatenSatz(record);
}

void TSchaltuhr::ReadDatenSatz(TDatenStruktur record)
{
    TFunktionBasis::ReadDatenSatz(record);
    Slots_ = SlotsAusText(Werte.String[0]);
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
