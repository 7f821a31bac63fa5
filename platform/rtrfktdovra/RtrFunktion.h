// The controller library: the business objects of the room-temperature
// controller and of the controller extension unit.
//
//   TReglerFunktion (6576)                   below the system object
//     TReglerSollwerte (6577)                set-points
//     TReglerFunktionalitaet (6578)          functionality
//     TReglerRaumtemperaturMessung (6579)    room-temperature measurement
//     TReglerStellgroessenStatusAusgabe (6580) control values and status
//     TRaumtemperaturSchaltuhr (6581)        room-temperature time switch
//   TReglernebenstellenFunktion (6593)       below the system object
//     TReglernebenstellenRaumtemperaturMessung (6594)
//
// The objects reach the device instance only through messages to the main
// window. The controller function asks its parts to follow its own rows
// (types 8, 14, 15), the functionality asks the key functions to adapt their
// values (type 12), the set-points report the step weighting (type 37) and
// the time switch its active value (type 16). Communication objects are made
// and removed through the display-order parameter of each block
// (data-transport command 8); CreateObjects and DeleteObjects answer whether
// the device took the change.
//
// Records (Param1 is the tree position of every object):
//   6576: Param2 control circuits, Param3 operating mode, Param4 external
//         temperature sensor
//   6577: Param2 own set-points of circuit 2, Param3 step weighting of the
//         set-point shift, Bool1 set-points changed
//   6578: Param2 controller operation by keys
//   6579: Param2 external sensor, Param3 temperature acquisition
//   6580: Param2 control values (follows the operating mode), Param3
//         heating message, Param4 cooling message
//   6581: Param2 time switch active, String1 the switching slots in use as
//         "slot:hour:minute:day:reserve:mode" joined by ';' (SchaltuhrDaten.h)
#pragma once

#include "platform/basicf/DataBasis.h"
#include "platform/basicf/EnumDataBasis.h"
#include "platform/sufktdovra/SchaltuhrDaten.h"

namespace rtrfkt {

// Display-order numbers of the blocks. The numbers of the time switch and
// of the measurement are the ones the conversion of stored data writes.
constexpr int DonRegler = 5000;
constexpr int DonSollwerte = 5010;
constexpr int DonFunktionalitaet = 5020;
constexpr int DonStellgroessen = 5030;
constexpr int DonMeldungHeizen = 5040;
constexpr int DonMeldungKuehlen = 5045;
constexpr int DonRaumtempSchaltuhr = 3600;
constexpr int DonMessung = 4500;
constexpr int DonExternerFuehler = 4550;
constexpr int DonNebenstelle = 5100;
constexpr int DonNebenstelleMessung = 5110;

// Operating modes of the controller function ("Betriebsart").
enum TBetriebsart : int {
    Heizen = 0,
    Kuehlen = 1,
    HeizenUndKuehlen = 2,
    HeizenMitZusatzstufe = 3,
    KuehlenMitZusatzstufe = 4,
    HeizenUndKuehlenMitZusatzstufen = 5,
};

// Which control values a mode puts out: 1 heating, 2 cooling, 3 both.
int Stellgroessen(int betriebsart);

}  // namespace rtrfkt

// What the controller's objects share: their communication objects hang on
// display-order blocks.
class TReglerBasis : public TDataBasis {
public:
    using TDataBasis::TDataBasis;
    int GetImageIndex() const override { return ImgFunktion; }
    virtual bool CreateObjects() = 0;
    virtual bool DeleteObjects() = 0;

protected:
    // Sets the block's parameter to `wert` and makes the objects it enables
    // below this object; 0 removes them. `fragen`: the device asks before it
    // deletes an object linked to a group address (a No keeps everything).
    // Creating and removing a whole object asks nothing: the caller checked.
    bool SetzeBlock(int displayOrder, int wert, bool fragen = false);
};

class TReglerFunktion : public TReglerBasis {
public:
    TReglerFunktion(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name, int handle);
    short GetDatentyp() const override { return dtReglerFunktion; }
    const TParamTabelle& GetParamTabelle() const override;
    bool CreateObjects() override;
    bool DeleteObjects() override;

    unsigned char GetValueOfRegelkreise() const { return static_cast<unsigned char>(Werte.Param[1]); }
    unsigned char GetValueOfReglerBetriebsart() const { return static_cast<unsigned char>(Werte.Param[2]); }
    unsigned char GetValueOfExternerTempFuehler() const { return static_cast<unsigned char>(Werte.Param[3]); }

protected:
    // The parts follow the controller's rows; a refusal takes the edit back.
    bool ParameterGeaendert(int paramNr) override;
};

class TReglerSollwerte : public TReglerBasis {
public:
    TReglerSollwerte(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name, int handle);
    short GetDatentyp() const override { return dtReglerSollwerte; }
    const TParamTabelle& GetParamTabelle() const override;
    bool CreateObjects() override;
    bool DeleteObjects() override;

    unsigned char GetValueOfEigeneSollwerteRk2() const { return static_cast<unsigned char>(Werte.Param[1]); }
    unsigned char GetValueOfWertigkeitStufe() const { return static_cast<unsigned char>(Werte.Param[2]); }
    bool GetAenderungSollwerte() const { return Werte.Bool[0]; }
    // Own set-points of circuit 2; `objekte`: the block follows.
    bool ModifyValueEigeneSollwerteRk2(T_DB_EnumDataBasis::TEnumBool value, bool objekte);
    // Marks the set-points as changed on the device's operating levels.
    bool ModifyValueAenderungSollwerte(bool value);
    // After a template was taken over.
    virtual void ConvertAfterTemplateImport();

protected:
    bool ParameterGeaendert(int paramNr) override;
    bool ParamEditierbar(int paramNr) const override;
};

class TReglerFunktionalitaet : public TReglerBasis {
public:
    TReglerFunktionalitaet(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name, int handle);
    short GetDatentyp() const override { return dtReglerFunktionalitaet; }
    const TParamTabelle& GetParamTabelle() const override;
    bool CreateObjects() override;
    bool DeleteObjects() override;
    // Whether keys may operate the controller.
    unsigned char GetValueOfReglerbedienungTasten() const { return static_cast<unsigned char>(Werte.Param[1]); }

protected:
    bool ParameterGeaendert(int paramNr) override;
};

class TReglerRaumtemperaturMessung : public TReglerBasis {
public:
    TReglerRaumtemperaturMessung(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name,
                                 int handle);
    short GetDatentyp() const override { return dtReglerRaumtemperaturMessung; }
    const TParamTabelle& GetParamTabelle() const override;
    bool CreateObjects() override;
    bool DeleteObjects() override;

    unsigned char GetValueOfExternerTempFuehler() const { return static_cast<unsigned char>(Werte.Param[1]); }
    unsigned char GetValueOfTemperaturErfassung() const { return static_cast<unsigned char>(Werte.Param[2]); }
    // Acquisition over the external sensor (true) or the internal one.
    bool ModifyValueTemperaturErfassung(bool extern_);
    // The external sensor with its object.
    bool ModifyValueExternerTempFuehler(bool value);

protected:
    bool ParamEditierbar(int paramNr) const override;
};

class TReglerStellgroessenStatusAusgabe : public TReglerBasis {
public:
    TReglerStellgroessenStatusAusgabe(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name,
                                      int handle);
    short GetDatentyp() const override { return dtReglerStellgroessenStatusAusgabe; }
    const TParamTabelle& GetParamTabelle() const override;
    bool CreateObjects() override;
    bool DeleteObjects() override;

    unsigned char GetValueOfStellgroessen() const { return static_cast<unsigned char>(Werte.Param[1]); }
    unsigned char GetValueOfMeldungHeizen() const { return static_cast<unsigned char>(Werte.Param[2]); }
    unsigned char GetValueOfMeldungKuehlen() const { return static_cast<unsigned char>(Werte.Param[3]); }
    // The control values follow the controller's operating mode.
    bool ModifyValueAusgabeStellgroessen();
    // `objekte`: the message's block follows.
    bool ModifyValueMeldungHeizen(T_DB_EnumDataBasis::TEnumBool value, bool objekte);
    bool ModifyValueMeldungKuehlen(T_DB_EnumDataBasis::TEnumBool value, bool objekte);

protected:
    bool ParameterGeaendert(int paramNr) override;
    bool ParamEditierbar(int paramNr) const override;
};

class TRaumtemperaturSchaltuhr : public TReglerBasis {
public:
    TRaumtemperaturSchaltuhr(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name,
                             int handle);
    short GetDatentyp() const override { return dtRaumtemperaturSchaltuhr; }
    const TParamTabelle& GetParamTabelle() const override;
    bool CreateObjects() override;
    bool DeleteObjects() override;
    unsigned char GetValueOfSchaltuhrAktiv() const { return static_cast<unsigned char>(Werte.Param[1]); }
    // The switching slots, for the editor of the time switch.
    TMapSchaltDaten* GetPointerMapSchaltDaten() { return &SchaltDaten_; }
    // Whether every entry of the stored table could be read.
    bool SchaltDatenLesbar() const { return Gespeichert_.Lesbar(); }
    // An editor's OK: the next write replaces the stored table by the map.
    void SchaltDatenUebernommen() { Gespeichert_.Uebernommen(); }
    void WriteDatenSatz(TDatenStruktur* record) override;
    void ReadDatenSatz(TDatenStruktur record) override;

protected:
    bool ParameterGeaendert(int paramNr) override;

private:
    TMapSchaltDaten SchaltDaten_;
    TGespeicherteSchaltTabelle<TMapSchaltDaten> Gespeichert_;
};

class TReglernebenstellenFunktion : public TReglerBasis {
public:
    TReglernebenstellenFunktion(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name,
                                int handle);
    short GetDatentyp() const override { return dtReglernebenstellenFunktion; }
    bool CreateObjects() override;
    bool DeleteObjects() override;
};

class TReglernebenstellenRaumtemperaturMessung : public TReglerBasis {
public:
    TReglernebenstellenRaumtemperaturMessung(HWND mainWindow, int systemHandle, int parentHandle,
                                             const std::string& name, int handle);
    short GetDatentyp() const override { return dtReglernebenstellenRaumtemperaturMessung; }
    bool CreateObjects() override;
    bool DeleteObjects() override;
};
