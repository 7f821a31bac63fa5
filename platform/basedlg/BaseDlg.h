// The maker's dialog library: the progress dialog and its extended form with
// a cancel button, the about box with its module list and the language
// dialog. The header needs no widgets; the dialogs are made only where a
// QApplication exists, and every modal one goes through the modal seam.
#pragma once

#include "platform/win/WinApi.h"

#include <map>
#include <string>
#include <vector>

// ---- progress dialog: its cancel sends WM_USER_PROGRESSCANCEL (lParam 1) to
// the owner window, which closes the dialog with StopDlgProgress.
struct RecDlgProgress {
    std::string Caption;
    std::string Text;
    int Position = 0;
    int Max = 100;
    int Min = 0;
    bool Reserve1 = false;
    HWND Owner = nullptr;
    BYTE Modus = 1;
    bool Reserve2 = false;
};

void StartDlgProgress(const RecDlgProgress& rec);
// Step `position` with the record's caption and text.
void SetDlgProgress(int position, const RecDlgProgress& rec);
void StopDlgProgress();
bool IsDlgProgressOpen();
// What the dialog shows now (caption, text, position, maximum).
RecDlgProgress GetDlgProgressState();
// The dialog's cancel button.
void CancelDlgProgress();

// ---- extended progress dialog (modeless, cancel button): its cancel sends
// WM_USER_PROGRESSEXCANCEL to the parent window.
struct RecDlgProgressEx {
    std::string Caption;
    std::string Text;
    int Position = 0;
    int Max = 0;
    int Min = 0;
    int Flag = 0;
    HWND Parent = nullptr;
    int Modus = 1;
    BYTE Option1 = 0;
    BYTE Option2 = 0;
    BYTE Option3 = 0;
};

void StartDlgProgressEx(const RecDlgProgressEx& rec);
void SetDlgProgressEx(const RecDlgProgressEx& rec, int position);
void StopDlgProgressEx();
bool IsDlgProgressExOpen();
RecDlgProgressEx GetDlgProgressExState();
void CancelDlgProgressEx();

// ---- about box.
struct RecDlgInfoEx {
    std::string Titel;         // window caption
    std::string ProduktName;
    BYTE Reserve1 = 0;
    std::string VersionText;   // label before the version
    std::string Text2, Text3, Text4, Text5;
    std::string InfoExText;    // module extensions, each followed by a line feed
    std::string BildDatei;     // picture shown in the box
    std::string OkText;        // "&Ok"
    std::string InfoText;      // "&Info": shows or hides the module list
    BYTE Reserve2 = 1;
    BYTE Reserve3 = 1;
    BYTE VersionAnzahlStellen = 2;
    std::string ModuleTitel;   // "Installierte Module"
    std::string SpalteName, SpalteVersion, SpalteGroesse, SpalteDatum, SpalteZeit;
    std::string SpeichernText;  // "&Speichern unter..."
    std::string FilterAlle;     // "Alle Dateien"
    std::string FilterText;     // "Text-Dateien"
};

// One installed module: a file of the program's folder with one of the
// listed extensions.
struct TModulInfo {
    std::string Name;
    std::string Version;
    long long Groesse = 0;
    std::string Datum;  // dd.MM.yyyy
    std::string Zeit;   // hh:mm:ss
};

// The modules of `ordner` whose extension is in the list (one per line; "dll",
// ".dll" and "*.dll" alike, letter case ignored), sorted by name. The running
// executable gets the program version with `stellen` digits.
std::vector<TModulInfo> ModulListe(const std::string& ordner, const std::string& extListe, int stellen);
// The list as text: a title line and one tab-separated line per module.
std::string ModulListeText(const RecDlgInfoEx& rec, const std::vector<TModulInfo>& module);
// The program version with `stellen` digits ("1.0" for 1.0.0 and 2).
std::string VersionMitStellen(const std::string& version, int stellen);

// Shows the about box modally; answers the modal result.
int StartDlgInfoEx(const RecDlgInfoEx& rec);

// ---- language dialog.
struct RecDlgDprache {
    std::string Titel;       // "Spracheinstellung ändern"
    std::string OkText;
    std::string AbbrechenText;
    std::string Auswahl;     // "Bitte wählen Sie eine Sprache:"
    std::map<std::string, std::string> Sprachen;  // extension -> name
    std::string Neustart;    // notice after a change
    std::string Geaendert;   // its caption
    std::string Fehlgeschlagen;
    std::string Fehler;      // caption of the failure boxes
    std::string RegistrySchreiben;  // the value cannot be written
    std::string RegistryOeffnen;    // the key cannot be opened
    bool NeustartHinweis = true;
};

// The registry place of the chosen language (user store).
inline const char* const SpracheRegKey = "Software\\Dovra";
inline const char* const SpracheRegValue = "Sprache";
// The language extension stored by the dialog; empty when none.
std::string GetGewaehlteSprache();

// Shows the language dialog modally; true when another language was chosen
// and stored.
bool StartDlgSpracheinstellung(const RecDlgDprache& rec);
