// The device objects of the display device: the system object (Datentyp
// 111), the display (6551) and the date/time sending (6585).
//
// Record of the system object: Param1 position, Param2 number of keys,
// Param3 key arrangement, Param4 ETS device id, Param5 the extra value given
// at construction, Param6..Param13 the switches of the device functions
// (push-button sensor, controller, controller extension unit, scenes, time
// switch 1, time switch 2, access to the operating levels, key help),
// Param18 number of communication objects, Bool1..Bool6 the system flags,
// Bool7 the flag given at construction, String1 the physical address.
#pragma once

#include "platform/marvoetsh/MarvoEtsDevice.h"
#include "platform/ui/Modal.h"

#include <functional>
#include <memory>

class QWidget;

class TQeltoSystem : public TMarvoEtsDevice {
public:
    TQeltoSystem(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name, long etsDeviceId,
                 long extra, int handle, bool flag);

    short GetDatentyp() const override { return dtQeltoSystem; }
    int GetImageIndex() const override { return ImgSystem; }
    const TParamTabelle& GetParamTabelle() const override;

    void SetAnzahlTasten(int anzahl) { Werte.Param[1] = anzahl; }
    int GetAnzahlTasten() const { return Werte.Param[1]; }
    void SetTastenAnordnung(unsigned short anordnung) { Werte.Param[2] = anordnung; }
    unsigned short GetTastenAnordnung() const { return static_cast<unsigned short>(Werte.Param[2]); }

    // 1 = the device function is switched on.
    unsigned char GetValueOfTastsensorFunktion() const { return Byte(5); }
    unsigned char GetValueOfReglerFunktion() const { return Byte(6); }
    unsigned char GetValueOfReglernebenstellenFunktion() const { return Byte(7); }
    unsigned char GetValueOfSzenenFunktion() const { return Byte(8); }
    // Time switch 1 or 2; 0 for any other number.
    unsigned char GetValueOfSchaltuhr(int nummer) const;
    unsigned char GetValueOfZugriffAufBedienebenen() const { return Byte(11); }
    unsigned char GetValueOfTastenHilfeFunktion() const { return Byte(12); }
    // The controller changed its access to the operating levels.
    bool ModifySystemZugriffBedienebenen();

    // Virtual, in slot order.
    virtual void ConvertAfterTemplateImport();
    // The six system flags: transfer all, user device parameters, scenes,
    // room-temperature time switch, time switch 1, time switch 2.
    virtual void GetSystemFlags(bool& allTransfer, bool& userDeviceParam, bool& szenen, bool& raumtempSchaltuhr,
                                bool& schaltuhr1, bool& schaltuhr2) const;
    virtual void SetSystemFlags(bool allTransfer, bool userDeviceParam, bool szenen, bool raumtempSchaltuhr,
                                bool schaltuhr1, bool schaltuhr2);

    long GetExtra() const { return Werte.Param[4]; }
    bool GetFlag() const { return Werte.Bool[6]; }

protected:
    bool ParameterGeaendert(int paramNr) override;

private:
    unsigned char Byte(int i) const { return static_cast<unsigned char>(Werte.Param[static_cast<std::size_t>(i)]); }
};

// Record: Param1 position, String1 and String2 the two display lines.
class TQeltoDisplay : public TDataBasis {
public:
    static constexpr int ZeilenLaenge = 20;

    TQeltoDisplay(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name, int handle);

    short GetDatentyp() const override { return dtQeltoDisplay; }
    int GetImageIndex() const override { return ImgAnzeige; }
    const TParamTabelle& GetParamTabelle() const override;
    // Both display lines may be copied into the other devices of the project.
    bool HasGlobalParameter() const override { return true; }

    virtual void ConvertAfterTemplateImport();
    void GetDisplayTexte(std::string& zeile1, std::string& zeile2) const;

protected:
    bool ParameterGeaendert(int paramNr) override;
};

// Record: Param1 position, String1 the date and time set with the dialog
// ("dd.MM.yyyy hh:mm:ss", empty: none yet).
class TQeltoDatumUhrzeitSenden : public TDataBasis {
public:
    // Makes the dialog that edits the date and time text; the widget library
    // installs the real one (the default shows nothing and answers only
    // scripted).
    using TDlgFabrik = std::function<std::unique_ptr<ui::IModalDialog>(QWidget* owner, std::string& zeit)>;
    static void SetDlgEditTimeFabrik(TDlgFabrik fabrik);
    static const char* const ZeitFormat;  // "dd.MM.yyyy hh:mm:ss"
    // True when the text is a valid date and time in ZeitFormat.
    static bool IstGueltigeZeit(const std::string& text);

    TQeltoDatumUhrzeitSenden(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name,
                             int handle);

    short GetDatentyp() const override { return dtQeltoDatumUhrzeitSenden; }
    int GetImageIndex() const override { return ImgDatumUhrzeit; }
    const TParamTabelle& GetParamTabelle() const override;

    // Shows the dialog modally through the modal seam; with OK the new time
    // is kept and written into the record. Answers the modal result.
    int ShowDlgEditTime(QWidget* owner);
    // The button of the row "Datum/Uhrzeit": the device shows the dialog
    // (request 29); true when the time was confirmed.
    bool ParameterKnopf(int paramNr) override;
    const std::string& GetZeit() const { return Werte.String[0]; }
};
