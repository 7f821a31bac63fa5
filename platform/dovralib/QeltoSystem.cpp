/*
 * Implements the three objects of the display device over the shared record Werte. A change to one
 * of the system object's first six switches becomes a user device message, and that message's
 * answer decides the change. Any change on the display asks for a preview refresh. The date/time
 * object's button sends request 29; ShowDlgEditTime then edits a copy of String1 in the installed
 * factory's dialog, or in a window-less scripted one, and stores it only on a changed OK.
 */
#include "platform/dovralib/QeltoSystem.h"

#include "platform/basicf/MessageCodes.h"

#include <QDateTime>
#include <QString>

// ---------------------------------------------------------------- TQeltoSystem

namespace {

// Each value is the index of its row in SystemTabelle, from spTastsensor 0 to spPhysAdr 9, which
// is how ParameterGeaendert recognises a row; the enum and the table must keep the same order.
enum SystemParam {
    spTastsensor,
    spRegler,
    spReglernebenstelle,
    spSzenen,
    spSchaltuhr1,
    spSchaltuhr2,
    spZugriff,
    spTastenhilfe,
    spAnzahlTasten,
    spPhysAdr,
};

// Built once on first use. The Liste defaults are item indexes, so the push-button sensor starts
// at Ja and the others at Nein. TFeld::Param6 is Werte.Param[5], so Schaltuhr 1 in Param10 is the
// Byte(9) that GetValueOfSchaltuhr(1) reads.
const TParamTabelle& SystemTabelle()
{
    static const std::vector<std::string> neinJa = {"Nein", "Ja"};
    static const TParamTabelle t = MitHilfe({
        TParamDef::Liste("Tastsensor-Funktion", TFeld::Param6, 1, neinJa),
        TParamDef::Liste("Raumtemperaturregler-Funktion", TFeld::Param7, 0, neinJa),
        TParamDef::Liste("Reglernebenstellen-Funktion", TFeld::Param8, 0, neinJa),
        TParamDef::Liste("Szenen-Funktion", TFeld::Param9, 0, neinJa),
        TParamDef::Liste("Schaltuhr 1", TFeld::Param10, 0, neinJa),
        TParamDef::Liste("Schaltuhr 2", TFeld::Param11, 0, neinJa),
        TParamDef::Liste("Zugriff auf Bedienebenen", TFeld::Param12, 0, {"gesperrt", "freigegeben"}),
        TParamDef::Liste("Tastenhilfe", TFeld::Param13, 0, {"Aus", "Ein"}),
        TParamDef::NurAnzeige("Anzahl Tasten", TFeld::Param2),
        TParamDef::NurAnzeige("Physikalische Adresse", TFeld::String1),
    }, dtQeltoSystem);
    return t;
}

}  // namespace

TQeltoSystem::TQeltoSystem(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name,
                           long etsDeviceId, long extra, int handle, bool flag)
    : TMarvoEtsDevice(mainWindow, systemHandle, parentHandle, name, etsDeviceId, handle)
{
    // Comes before the two assignments so that the record's defaults do not overwrite the
    // constructor's values.
    InitWerte();
    // Param5 of the record; the long is narrowed to int here, so GetExtra gives back only values
    // that fit an int.
    Werte.Param[4] = static_cast<int>(extra);
    Werte.Bool[6] = flag;
}

const TParamTabelle& TQeltoSystem::GetParamTabelle() const { return SystemTabelle(); }

unsigned char TQeltoSystem::GetValueOfSchaltuhr(int nummer) const
{
    if (nummer == 1)
        return Byte(9);
    if (nummer == 2)
        return Byte(10);
    return 0;
}

bool TQeltoSystem::ModifySystemZugriffBedienebenen()
{
    // The system keeps its own switch; the controller's change needs nothing
    // more of it.
    return true;
}

void TQeltoSystem::ConvertAfterTemplateImport()
{
    // The system object's record has the same layout in every data version.
}

void TQeltoSystem::GetSystemFlags(bool& allTransfer, bool& userDeviceParam, bool& szenen, bool& raumtempSchaltuhr,
                                  bool& schaltuhr1, bool& schaltuhr2) const
{
    // Bool1..Bool6 in argument order; Bool7, the constructor's flag, is left alone by both
    // accessors.
    allTransfer = Werte.Bool[0];
    userDeviceParam = Werte.Bool[1];
    szenen = Werte.Bool[2];
    raumtempSchaltuhr = Werte.Bool[3];
    schaltuhr1 = Werte.Bool[4];
    schaltuhr2 = Werte.Bool[5];
}

void TQeltoSystem::SetSystemFlags(bool allTransfer, bool userDeviceParam, bool szenen, bool raumtempSchaltuhr,
                                  bool schaltuhr1, bool schaltuhr2)
{
    Werte.Bool[0] = allTransfer;
    Werte.Bool[1] = userDeviceParam;
    Werte.Bool[2] = szenen;
    Werte.Bool[3] = raumtempSchaltuhr;
    Werte.Bool[4] = schaltuhr1;
    Werte.Bool[5] = schaltuhr2;
}

bool TQeltoSystem::ParameterGeaendert(int paramNr)
{
    // Switching a device function is a structural change: the device instance
    // makes or removes the function's objects and may refuse.
    tagRecUserDeviceMessage anfrage;
    anfrage.Sender = this;
    // Each switch maps to its request kind; both time switches share kind 17, and Wert tells them
    // apart (1 or 2).
    switch (paramNr) {
    case spTastsensor:
        anfrage.Art = 5;
        break;
    case spRegler:
        anfrage.Art = 4;
        break;
    case spReglernebenstelle:
        anfrage.Art = 30;
        break;
    case spSzenen:
        anfrage.Art = 3;
        break;
    case spSchaltuhr1:
    case spSchaltuhr2:
        anfrage.Art = 17;
        anfrage.Wert = paramNr == spSchaltuhr1 ? 1 : 2;
        break;
    default:
        // Access, key help and the display-only rows need no device action, so the change is
        // accepted as it is.
        return true;
    }
    return SendeUserDeviceMessage(anfrage);
}

// ---------------------------------------------------------------- TQeltoDisplay

TQeltoDisplay::TQeltoDisplay(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name, int handle)
    : TDataBasis(mainWindow, systemHandle, parentHandle, name, handle)
{
    InitWerte();
}

const TParamTabelle& TQeltoDisplay::GetParamTabelle() const
{
    // Each line is an empty text field of at most ZeilenLaenge (20) characters.
    static const TParamTabelle t = MitHilfe({
        TParamDef::Textfeld("Anzeigetext Zeile 1", TFeld::String1, "", ZeilenLaenge),
        TParamDef::Textfeld("Anzeigetext Zeile 2", TFeld::String2, "", ZeilenLaenge),
    }, dtQeltoDisplay);
    return t;
}

void TQeltoDisplay::ConvertAfterTemplateImport()
{
    // The display's record has the same layout in every data version.
}

void TQeltoDisplay::GetDisplayTexte(std::string& zeile1, std::string& zeile2) const
{
    zeile1 = Werte.String[0];
    zeile2 = Werte.String[1];
}

bool TQeltoDisplay::ParameterGeaendert(int)
{
    // The preview shows the display lines.
    if (MainHandle != nullptr)
        PostMessage(MainHandle, WM_USER_UPDATEPREVIEW, 0, reinterpret_cast<LPARAM>(static_cast<TDataBasis*>(this)));
    return true;
}

// ---------------------------------------------------- TQeltoDatumUhrzeitSenden

const char* const TQeltoDatumUhrzeitSenden::ZeitFormat = "dd.MM.yyyy hh:mm:ss";

namespace {

// Without the widget library: a dialog that answers only scripted, with the
// steps of the dialog with widgets (Zeit=..., Zustand, OK, Cancel).
class TDlgEditTimeOhneFenster : public ui::IModalDialog {
public:
    // Zeit_ is the caller's string and changes only on OK; Wert_ is the working value the script
    // reads and writes.
    explicit TDlgEditTimeOhneFenster(std::string& zeit) : Zeit_(zeit), Wert_(zeit)
    {
        // Like the editor, an empty time starts at now.
        if (!TQeltoDatumUhrzeitSenden::IstGueltigeZeit(Wert_))
            Wert_ = QDateTime::currentDateTime().toString(QString::fromLatin1(ZeitFormat())).toStdString();
    }
    std::string ModalCaption() const override { return "Datum/Uhrzeit"; }
    std::string ModalName() const override { return "TDlgEditTime"; }
    // With no window to show, a direct run always ends as Cancel.
    int ExecModal() override { return ui::mrCancel; }
    int ApplyScriptAnswer(const std::string& answer) override
    {
        ui::TDialogScript script;
        script.Control("Zeit", [this] { return Wert_; }, [this](const std::string& value) {
            // A value that is not a valid time is refused, and Wert_ keeps what it had.
            if (!TQeltoDatumUhrzeitSenden::IstGueltigeZeit(value))
                return false;
            Wert_ = value;
            return true;
        });
        script.OnOk([this] {
            Zeit_ = Wert_;
            return static_cast<int>(ui::mrOk);
        });
        return script.Run(answer, ModalCaption());
    }

private:
    static const char* ZeitFormat() { return TQeltoDatumUhrzeitSenden::ZeitFormat; }
    std::string& Zeit_;
    std::string Wert_;
};

// Empty until SetDlgEditTimeFabrik installs one; as a function-local static it exists before any
// use.
TQeltoDatumUhrzeitSenden::TDlgFabrik& Fabrik()
{
    static TQeltoDatumUhrzeitSenden::TDlgFabrik fabrik;
    return fabrik;
}

}  // namespace

void TQeltoDatumUhrzeitSenden::SetDlgEditTimeFabrik(TDlgFabrik fabrik) { Fabrik() = std::move(fabrik); }

bool TQeltoDatumUhrzeitSenden::IstGueltigeZeit(const std::string& text)
{
    // Text that does not match ZeitFormat exactly, or names no real day or time, gives an invalid
    // QDateTime and so false.
    const QDateTime t = QDateTime::fromString(QString::fromStdString(text), QString::fromLatin1(ZeitFormat));
    return t.isValid();
}

TQeltoDatumUhrzeitSenden::TQeltoDatumUhrzeitSenden(HWND mainWindow, int systemHandle, int parentHandle,
                                                   const std::string& name, int handle)
    : TDataBasis(mainWindow, systemHandle, parentHandle, name, handle)
{
    InitWerte();
}

const TParamTabelle& TQeltoDatumUhrzeitSenden::GetParamTabelle() const
{
    // The time is set in its dialog: the row's button asks the device for it.
    static const TParamTabelle t = [] {
        TParamDef zeit = TParamDef::NurAnzeige("Datum/Uhrzeit", TFeld::String1);
        zeit.Art = TParamArt::Knopf;
        return MitHilfe({zeit}, dtQeltoDatumUhrzeitSenden);
    }();
    return t;
}

bool TQeltoDatumUhrzeitSenden::ParameterKnopf(int paramNr)
{
    if (paramNr != 0)
        return false;
    tagRecUserDeviceMessage anfrage;
    anfrage.Sender = this;
    anfrage.Art = 29;
    // Wert is read after the send as the modal result of the dialog the device showed.
    return SendeUserDeviceMessage(anfrage) && anfrage.Wert == ui::mrOk;
}

int TQeltoDatumUhrzeitSenden::ShowDlgEditTime(QWidget* owner)
{
    std::string zeit = Werte.String[0];
    std::unique_ptr<ui::IModalDialog> dlg;
    if (Fabrik())
        dlg = Fabrik()(owner, zeit);
    if (!dlg)
        dlg = std::make_unique<TDlgEditTimeOhneFenster>(zeit);
    const int r = ui::ShowModal(*dlg);
    dlg.reset();
    // Cancel, or OK with the same text, leaves the record unwritten and unsaved.
    if (r == ui::mrOk && zeit != Werte.String[0]) {
        Werte.String[0] = zeit;
        Speichern();
    }
    return r;
}
