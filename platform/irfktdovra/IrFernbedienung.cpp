/*
 * Builds a parameter table with one number row per key of the device, up to MaxTasten rows, each
 * taking a channel from 0 to MaxKanal. The keys map to consecutive fields from Param3 on, and
 * Werte.Param[1] keeps the key count the record was made for.
 */
#include "platform/irfktdovra/IrFernbedienung.h"

#include "app/TextCatalogue.h"

#include <algorithm>
#include <cstdio>

TIrFernbedienung::TIrFernbedienung(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name,
                                   int anzahlTasten, int handle)
    : TFunktionBasis(mainWindow, systemHandle, parentHandle, name, handle), Anzahl_(anzahlTasten)
{
    BaueTabelle();
    InitWerte();
    Werte.Param[1] = anzahlTasten;
}

void TIrFernbedienung::BaueTabelle()
{
    Tabelle_.clear();
    const std::string format = LoadCatalogueText(31507);
    // Key 1 lands in Param3 and key 10 in Param12; keys beyond MaxTasten get no row.
    for (int n = 1; n <= std::min(Anzahl_, MaxTasten); ++n) {
        char name[128];
        std::snprintf(name, sizeof name, format.c_str(), n);
        Tabelle_.push_back(TParamDef::Zahl(name, static_cast<TFeld>(static_cast<int>(TFeld::Param3) + n - 1), n, 0,
                                           MaxKanal));
    }
}

void TIrFernbedienung::SetDefaultValues()
{
    InitWerte();
    Werte.Param[1] = Anzahl_;
}

void TIrFernbedienung::ReadDatenSatz(TDatenStruktur record)
{
    TFunktionBasis::ReadDatenSatz(record);
    // The rows follow the device's keys; the record keeps the number it was
    // made for.
    if (Anzahl_ <= 0)
        Anzahl_ = Werte.Param[1];
    BaueTabelle();
}

int TIrFernbedienung::GetKanal(int taste) const
{
    if (taste < 1 || taste > std::min(Anzahl_, MaxTasten))
        return -1;
    // Key 1 reads index 2, which is Param3 when index 1 holds the key count in Param2.
    return Werte.Param[static_cast<std::size_t>(1 + taste)];
}
