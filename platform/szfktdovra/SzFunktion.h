// The scene library: the scene function below the device's system object
// and its scenes.
//
//   TSzenenFunktion (6582)   the eight scene outputs: data type and value
//                            type of each, their communication objects
//     TSzene (6583) n        scene n: which outputs it sets, and to what
//
// The scene function asks the device before an output changes its data type
// or value type (types 24 and 25: the device asks the user when scenes use
// the output), takes the change only on true, and then lets every scene adapt
// that output (type 21). It reaches the device only through messages to the
// main window, as every business object does.
//
// Records (Param1 is the tree position; a scene's number is its position):
//   6582: Param2..Param9 the data type of outputs 1 to 8 (0 Schalten,
//         1 Wert), Param10..Param17 their value types (0 "0..100 %",
//         1 "0..255")
//   6583: Param2..Param9 output 1 to 8 active (0/1), Param10..Param17 the
//         value the scene sends on each output
#pragma once

#include "platform/dovralib/FunktionBasis.h"

#include <string>

namespace szfkt {

// The scene function has eight outputs; a device holds at most eight scenes.
constexpr int AnzahlAusgaenge = 8;
constexpr int MaxSzenen = 8;

// Display-order numbers: output k enables object 63 + k; the parameter's
// value chooses the object's data type (1 Schalten, 2 Wert). The scene
// extension has its own block.
constexpr int DonAusgang(int k) { return 4010 + (k - 1) * 10; }
constexpr int DonNebenstelle = 4090;

// Data types of an output.
constexpr int DatentypSchalten = 0;
constexpr int DatentypWert = 1;

}  // namespace szfkt

class TSzenenFunktion : public TFunktionBasis {
public:
    TSzenenFunktion(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name, int handle);
    short GetDatentyp() const override { return dtSzenenFunktion; }
    const TParamTabelle& GetParamTabelle() const override;

    // The outputs' communication objects and the extension's, below the
    // scene function.
    bool CreateObjects() override;
    bool DeleteObjects() override;

    // Output 1 to 8; -1 for any other number.
    int GetDatentypAusgang(int ausgang) const;
    int GetWerteTypAusgang(int ausgang) const;

protected:
    bool ParameterGeaendert(int paramNr) override;

private:
    bool SetzeAusgang(int ausgang, int wert);
};

class TSzene : public TFunktionBasis {
public:
    TSzene(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name, int handle);
    short GetDatentyp() const override { return dtSzene; }
    const TParamTabelle& GetParamTabelle() const override;

    void SetBezeichnungSzene(const std::string& name) { SetName(name); }
    // Whether the scene sets the output (1 to 8).
    bool NeedAusgang(int ausgang) const;
    void SetAusgangAktiv(int ausgang, bool aktiv);
    int GetWertAusgang(int ausgang) const;
    // The output changed its data type (`datentyp` true: the scene no longer
    // sets it) or its value type (the scene's value starts again from 0).
    bool ModifyDefaultValues(int ausgang, bool datentyp);
};
