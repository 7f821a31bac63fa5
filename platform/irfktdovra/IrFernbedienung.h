// The IR library: the IR remote control below the device's system object.
// It gives every key of the device the IR channel that operates it, one
// grid row per key.
//
// Record (Param1 the tree position): Param2 the number of keys it was made
// for, Param3..Param12 the IR channel of keys 1 to 10 (0: none).
#pragma once

#include "platform/dovralib/FunktionBasis.h"

class TIrFernbedienung : public TFunktionBasis {
public:
    // A device has at most ten keys; the record has room for ten channels.
    static constexpr int MaxTasten = 10;
    static constexpr int MaxKanal = 63;

    TIrFernbedienung(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name, int anzahlTasten,
                     int handle);
    short GetDatentyp() const override { return dtIrFernbedienung; }
    const TParamTabelle& GetParamTabelle() const override { return Tabelle_; }
    void ReadDatenSatz(TDatenStruktur record) override;
    // Key n on channel n.
    void SetDefaultValues() override;

    int GetAnzahlTasten() const { return Anzahl_; }
    // Key 1 to the number of keys; -1 for any other.
    int GetKanal(int taste) const;

private:
    void BaueTabelle();
    int Anzahl_;
    TParamTabelle Tabelle_;
};
