// The push-button sensor library: the business objects of the sensor branch
// below the device's system object and the key and rocker functions.
//
//   TTastsensorFunktion (6552)
//     TTsSperrverhalten (6553)      locking behaviour, one object block
//     TTsBetaetigung (6554)         key operation: the mode of each key pair
//       TTsTaste (6555) n           key n, or
//       TTsWippe (6568) n           rocker n for key pair n
//         TTsTasteStatus (6590) / TTsWippeStatus (6575)
//         one key or rocker function (TTastenFunktion / TWippenFunktion)
//
// The objects reach the device instance only through messages to the main
// window: a key or rocker asks whether it may make a function (type 0),
// removes its function (type 1) and registers a new one (type 7); the key
// operation reports new pair modes (type 6), a key its status-LED function
// (type 32), and after data of the older family were taken over a key
// (type 34) and a rocker status object (type 35) have their status objects
// linked. Communication objects are made and removed through the
// display-order parameter of each block (data-transport command 8).
//
// Records (Param1 is the tree position of every object):
//   6553, 6554: Param2..Param6 the modes of pairs 1 to 5 (6554 only),
//               Param7 the number of keys
//   6555: Param2 key number, Param3 function (index of TastenFunktionen),
//         Param4 status-LED function, Param5 handle of the function object
//   6568: Param2 rocker number, Param3 function (index of WippenFunktionen),
//         Param5 handle of the function object
//   6575, 6590: Param2 rocker or key number
//   functions: Param2 the display-order number of their container's block
#pragma once

#include "platform/dovralib/FunktionBasis.h"

#include <string>
#include <vector>

class TQeltoSystem;

namespace tsfkt {

// Display-order numbers of the blocks. A key, rocker or status object n
// owns the block that starts at its number; the device instance relies on
// these numbers for its deletion checks and the template conversion.
constexpr int DonTaste(int n) { return 100 + (n - 1) * 100; }
constexpr int DonWippe(int n) { return 2100 + (n - 1) * 100; }
constexpr int DonTasteStatus(int n) { return 4610 + (n - 1) * 10; }
constexpr int DonWippeStatus(int n) { return 1700 + (n - 1) * 10; }
// Keys 1 to 10 and rockers 1 to 5 have a block; any other number (stored
// data) has none, so that it never reaches into the block of another part.
constexpr int MaxTasten = 10;
constexpr int MaxWippen = 5;
constexpr int Block(int n, int max, int (*don)(int)) { return n >= 1 && n <= max ? don(n) : 0; }
// The locking behaviour's own block, clear of the key, rocker and status
// blocks and of the numbers the conversion of stored data writes.
constexpr int DonSperrverhalten = 3000;

// Pair modes of the key operation.
constexpr int PaarKeine = 0;
constexpr int PaarTasten = 1;
constexpr int PaarWippe = 2;

// The status-LED function that asks for the key's status object.
constexpr int StatusLedStatusobjekt = 7;

// One function a key or rocker can carry.
struct TFunktionsArt {
    Datentyp Typ;
    int Text;      // catalogue id of its German name
    int Wert;      // value of the block's display-order parameter (0: no objects)
    // The device function it operates; while that is off the function must
    // give way to "Keine Funktion".
    enum Braucht { Nichts, Regler, Reglernebenstelle, Schaltuhr } Benoetigt;
};

// In the order of the "Funktion" choices; index 0 is "Keine Funktion",
// index 1 "Schalten".
const std::vector<TFunktionsArt>& TastenFunktionen();
const std::vector<TFunktionsArt>& WippenFunktionen();
// The index of a Datentyp in the list, -1 when it is none of them.
int FunktionsIndex(const std::vector<TFunktionsArt>& liste, Datentyp typ);

}  // namespace tsfkt

// ---------------------------------------------------------------- branch

class TTastsensorFunktion : public TDataBasis {
public:
    TTastsensorFunktion(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name, int handle);
    short GetDatentyp() const override { return dtTastsensorFunktion; }
    int GetImageIndex() const override { return ImgFunktion; }
};

class TTsSperrverhalten : public TDataBasis {
public:
    TTsSperrverhalten(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name, int anzahlTasten,
                      int handle);
    short GetDatentyp() const override { return dtTsSperrverhalten; }
    int GetImageIndex() const override { return ImgFunktion; }
    // Its communication objects, through its display-order parameter.
    bool CreateObjects();
    bool DeleteObjects();
    int GetAnzahlTasten() const { return Werte.Param[6]; }
};

class TTsBetaetigung : public TDataBasis {
public:
    TTsBetaetigung(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name, int anzahlTasten,
                   int handle);
    short GetDatentyp() const override { return dtTsBetaetigung; }
    int GetImageIndex() const override { return ImgFunktion; }
    const TParamTabelle& GetParamTabelle() const override { return Tabelle_; }
    void ReadDatenSatz(TDatenStruktur record) override;

    unsigned char GetValueOfTastenpaar1() const { return Modus(1); }
    unsigned char GetValueOfTastenpaar2() const { return Modus(2); }
    unsigned char GetValueOfTastenpaar3() const { return Modus(3); }
    unsigned char GetValueOfTastenpaar4() const { return Modus(4); }
    unsigned char GetValueOfTastenpaar5() const { return Modus(5); }
    // Pair 1 to 5; 0 for any other number.
    unsigned char GetValueOfTastenpaar(int paar) const { return paar >= 1 && paar <= 5 ? Modus(paar) : 0; }
    int GetAnzahlTasten() const { return Werte.Param[6]; }

protected:
    // A new pair mode is a structural change: the device instance adapts the
    // keys and rockers and may refuse.
    bool ParameterGeaendert(int paramNr) override;

private:
    unsigned char Modus(int paar) const { return static_cast<unsigned char>(Werte.Param[static_cast<std::size_t>(paar)]); }
    void BaueTabelle();
    int Anzahl_;
    TParamTabelle Tabelle_;
};

// ---------------------------------------------------------------- functions

// A key's function. Its objects hang below the key, so that they sort and
// convert with the key; the function itself has no node of its own: the
// key's "Funktion" row names it.
class TTastenFunktion : public TFunktionBasis {
public:
    TTastenFunktion(int index, HWND mainWindow, int systemHandle, int parentHandle, const std::string& name,
                    int handle);
    short GetDatentyp() const override;
    bool IsVisible() const override { return false; }
    bool CreateObjects() override;
    bool DeleteObjects() override;
    void SetDisplayOrder(int displayOrder) { Werte.Param[1] = displayOrder; }
    int GetDisplayOrder() const { return Werte.Param[1]; }
    const tsfkt::TFunktionsArt& Art() const;

protected:
    virtual const std::vector<tsfkt::TFunktionsArt>& Liste() const;
    // Sets the block's parameter to `wert` below the container.
    bool SetzeBlock(int wert);
    int Index_;
};

class TWippenFunktion : public TTastenFunktion {
public:
    using TTastenFunktion::TTastenFunktion;

protected:
    const std::vector<tsfkt::TFunktionsArt>& Liste() const override;
};

template <int Index>
class TTastenFunktionNr : public TTastenFunktion {
public:
    TTastenFunktionNr(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name, int handle)
        : TTastenFunktion(Index, mainWindow, systemHandle, parentHandle, name, handle)
    {
    }
};

template <int Index>
class TWippenFunktionNr : public TWippenFunktion {
public:
    TWippenFunktionNr(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name, int handle)
        : TWippenFunktion(Index, mainWindow, systemHandle, parentHandle, name, handle)
    {
    }
};

using TTastenFunktionKeineFkt = TTastenFunktionNr<0>;
using TTastenFunktionSchalten = TTastenFunktionNr<1>;
using TTastenFunktionDimmen = TTastenFunktionNr<2>;
using TTastenFunktionJalousie = TTastenFunktionNr<3>;
using TTastenFunktionAudiosteuerung = TTastenFunktionNr<4>;
using TTastenFunktionSzenennebenstelle = TTastenFunktionNr<5>;
using TTastenFunktionWertgeber = TTastenFunktionNr<6>;
using TTastenFunktionAnalogWertgeber = TTastenFunktionNr<7>;
using TTastenFunktionReglerBedienung = TTastenFunktionNr<8>;
using TTastenFunktionRaumtempSchaltuhr = TTastenFunktionNr<9>;
using TTastenFunktionSchaltuhrBedienung = TTastenFunktionNr<10>;
using TTastenFunktionZweiTelegramme = TTastenFunktionNr<11>;
using TTastenFunktionReglernebenstelle = TTastenFunktionNr<12>;
using TTastenFunktionSollwertverschiebung = TTastenFunktionNr<13>;

using TWippenFunktionKeineFkt = TWippenFunktionNr<0>;
using TWippenFunktionSchalten = TWippenFunktionNr<1>;
using TWippenFunktionDimmen = TWippenFunktionNr<2>;
using TWippenFunktionJalousie = TWippenFunktionNr<3>;
using TWippenFunktionReglerBedienung = TWippenFunktionNr<4>;
using TWippenFunktionUniversalwertgeber = TWippenFunktionNr<5>;
using TWippenFunktionZweiTelegramme = TWippenFunktionNr<6>;
using TWippenFunktionReglernebenstelle = TWippenFunktionNr<7>;

// Makes the function of a list index (key or rocker), NULL for an index
// outside the list.
TTastenFunktion* NeueTastenFunktion(bool wippe, int index, HWND mainWindow, int systemHandle, int parentHandle,
                                    const std::string& name, int handle);

// ---------------------------------------------------------------- keys and rockers

// What keys and rockers share: one function, chosen in the "Funktion" row.
class TTsFunktionsTraeger : public TFunktionsContainer {
public:
    TTsFunktionsTraeger(bool wippe, HWND mainWindow, int systemHandle, int parentHandle, const std::string& name,
                        int nummer, int handle);
    int GetImageIndex() const override { return ImgFunktion; }

    bool InitFunktion(bool funktionEin) override;
    bool DeleteFunktion() override;
    bool CheckFunktion(bool& aenderung, bool anwenden) override;
    bool CheckFunktionValues(bool& aenderung, bool anwenden) override;

    // The function object, NULL when there is none.
    TTastenFunktion* GetFunktion() const;
    // The German name of the chosen function ("Schalten", ...); empty for an
    // index outside the list.
    std::string GetFunktionsName() const;
    int GetFunktionsIndex() const { return Werte.Param[2]; }
    // The first display-order number of the container's block.
    virtual int GetDisplayOrder() const = 0;

protected:
    bool ParameterGeaendert(int paramNr) override;
    // Asks the device whether the function of the list index may be made.
    bool DarfFunktion(int index);
    // Makes the function of the list index and registers it; false when the
    // device refused or the objects could not be made. Without `fragen` the
    // device was asked before.
    bool NeueFunktion(int index, bool fragen = true);
    const std::vector<tsfkt::TFunktionsArt>& Liste() const;
    bool Wippe_;
    // Set while a paste applies what the user was asked for once: the
    // changes it makes ask no further question.
    bool Gefragt_ = false;
};

class TTsTaste : public TTsFunktionsTraeger {
public:
    TTsTaste(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name, int nummer, int handle);
    short GetDatentyp() const override { return dtTsTaste; }
    const TParamTabelle& GetParamTabelle() const override;
    int GetTastenNummer() const { return Werte.Param[1]; }
    // The help text the display shows for the key: "<name>: <function>".
    std::string GetTastenHilfeText1() const;
    unsigned char GetFktStatusLed() const { return static_cast<unsigned char>(Werte.Param[3]); }
    int GetDisplayOrder() const override { return tsfkt::Block(GetTastenNummer(), tsfkt::MaxTasten, tsfkt::DonTaste); }
    // Takes a copied key's function and status-LED function as the user
    // would choose them: the function is replaced (after the same questions)
    // when it differs. False, with the key as it was, when the device or the
    // user refused or the copy names no such function.
    bool Paste(TDatenManager<TDatenStruktur>* records, std::string& fehler) override;
    // After data of the older product family were taken over: the status
    // object's communication objects take the links and flags of the key's
    // own (request 34). False when the device could not link them.
    virtual bool ConvertAfterTemplateImport();

protected:
    bool ParameterGeaendert(int paramNr) override;
};

class TTsWippe : public TTsFunktionsTraeger {
public:
    TTsWippe(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name, int nummer, int handle);
    short GetDatentyp() const override { return dtTsWippe; }
    const TParamTabelle& GetParamTabelle() const override;
    int GetWippenNummer() const { return Werte.Param[1]; }
    // The help texts the display shows for the rocker's left (1) and right
    // (2) side: "<name> li: <function>", "<name> re: <function>".
    std::string GetTastenHilfeText1() const;
    std::string GetTastenHilfeText2() const;
    int GetDisplayOrder() const override { return tsfkt::Block(GetWippenNummer(), tsfkt::MaxWippen, tsfkt::DonWippe); }
};

// ---------------------------------------------------------------- status objects

class TTsStatusBasis : public TDataBasis {
public:
    TTsStatusBasis(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name, int nummer,
                   int handle);
    int GetImageIndex() const override { return ImgFunktion; }
    bool CreateObjects();
    bool DeleteObjects();
    int GetNummer() const { return Werte.Param[1]; }
    virtual int GetDisplayOrder() const = 0;
};

class TTsTasteStatus : public TTsStatusBasis {
public:
    using TTsStatusBasis::TTsStatusBasis;
    short GetDatentyp() const override { return dtTsTasteStatus; }
    int GetDisplayOrder() const override { return tsfkt::Block(GetNummer(), tsfkt::MaxTasten, tsfkt::DonTasteStatus); }
};

class TTsWippeStatus : public TTsStatusBasis {
public:
    using TTsStatusBasis::TTsStatusBasis;
    short GetDatentyp() const override { return dtTsWippeStatus; }
    // As the key's: the rocker status object's objects take the links and
    // flags of its first linked status object (request 35).
    virtual bool ConvertAfterTemplateImport();
    int GetDisplayOrder() const override { return tsfkt::Block(GetNummer(), tsfkt::MaxWippen, tsfkt::DonWippeStatus); }
};
