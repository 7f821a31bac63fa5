// The time-switch library: time switch 1 and time switch 2 below the device's
// system object. Each owns its switching table (14 slots, SchaltuhrDaten.h),
// which the time-switch editor changes in place and the object writes into
// its record.
//
// Record (Param1 the tree position):
//   Param2 data format (0 Schalten, 1 Wert, 2 Szenenabruf), Param3 the number
//   of the time switch (the conversion of stored data looks for it there),
//   Param4 the value type's choice (0 "0..100 %", 1 "0..255"), String1 the slots in use
//   as "slot:hour:minute:day:format:value" joined by ';' (SchaltuhrDaten.h).
#pragma once

#include "platform/dovralib/FunktionBasis.h"
#include "platform/sufktdovra/SchaltuhrDaten.h"

#include <string>

namespace sufkt {

// Display-order numbers of time switch n: its output (the value chooses the
// object's data type: 1 Schalten, 2 Wert, 3 Szenenabruf) and its locking
// object.
constexpr int DonAusgang(int n) { return 3510 + (n - 1) * 20; }
constexpr int DonSperre(int n) { return 3520 + (n - 1) * 20; }

}  // namespace sufkt

class TSchaltuhr : public TFunktionBasis {
public:
    // `nummer` 1 or 2; a rebuilt time switch gets 0 and takes its number
    // from the record it reads.
    TSchaltuhr(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name, int nummer,
               int handle);
    short GetDatentyp() const override { return dtSchaltuhr; }
    const TParamTabelle& GetParamTabelle() const override;
    void WriteDatenSatz(TDatenStruktur* record) override;
    void ReadDatenSatz(TDatenStruktur record) override;

    int GetSchaltuhrNummer() const { return Werte.Param[2]; }
    bool CreateObjects() override;
    bool DeleteObjects() override;

    // The switching table; lives as long as the object.
    TMapSchaltuhrDaten* GetPointerMapSchaltDaten() { return &Slots_; }
    // Whether every entry of the stored table could be read.
    bool SchaltDatenLesbar() const { return Gespeichert_.Lesbar(); }
    // An editor's OK: the next write replaces the stored table by the map.
    void SchaltDatenUebernommen() { Gespeichert_.Uebernommen(); }
    unsigned char GetValueOfDatenFormat() const { return static_cast<unsigned char>(Werte.Param[1]); }
    // 1 "0..100 %", 2 "0..255".
    unsigned char GetValueOfWerteTyp() const { return static_cast<unsigned char>(Werte.Param[3] + 1); }
    // The text of a data format (0 to 2) or value type (1, 2); empty for any
    // other value.
    static std::string GetText(bool werteTyp, int wert);
    // The text the display shows for the time switch: its name.
    std::string GetText() const { return GetName(true); }

protected:
    bool ParameterGeaendert(int paramNr) override;

private:
    bool SetzeAusgang();
    TMapSchaltuhrDaten Slots_;
    TGespeicherteSchaltTabelle<TMapSchaltuhrDaten> Gespeichert_;
};
