/*
 * Maps the TFeld ids onto the numbered value members of a TDatenStruktur record and builds the
 * parameter-table helpers on that mapping. Each field group (Param1..19, Bool1..10, String1..5) is
 * a run of consecutive enum values, so the index within a group is the enum value minus the
 * group's first value. The pointer-array helpers turn that index into the record member. The
 * TParamDef factories fill table lines, ParamDefaults seeds TParamWerte from a table, and
 * ParamEingabe checks user text against one line before writing it. AusDatensatz and InDatensatz
 * copy every value between TParamWerte and a record; Keins or out-of-group fields read as 0 or ""
 * and are ignored on writes.
 */
#include "platform/basicf/ParamTable.h"

#include "devicedata/DatenStruktur.h"

#include <charconv>
#include <stdexcept>

namespace {

// These are the subtraction bases. Param1 is 1, Bool1 is 20 and String1 is 30, so Param4 (4) gives
// index 3 and Bool3 (22) gives index 2.
const int kParamErster = static_cast<int>(TFeld::Param1);
const int kBoolErster = static_cast<int>(TFeld::Bool1);
const int kStringErster = static_cast<int>(TFeld::String1);

// The array of member addresses is rebuilt on each call; i must be 0..18 and is not checked, so
// callers test the group first.
int* ParamPtr(TDatenStruktur& r, int i)
{
    int* p[19] = {&r.Param1,  &r.Param2,  &r.Param3,  &r.Param4,  &r.Param5,  &r.Param6,  &r.Param7,
                  &r.Param8,  &r.Param9,  &r.Param10, &r.Param11, &r.Param12, &r.Param13, &r.Param14,
                  &r.Param15, &r.Param16, &r.Param17, &r.Param18, &r.Param19};
    return p[i];
}
bool* BoolPtr(TDatenStruktur& r, int i)
{
    bool* p[10] = {&r.Bool1, &r.Bool2, &r.Bool3, &r.Bool4, &r.Bool5, &r.Bool6, &r.Bool7, &r.Bool8, &r.Bool9, &r.Bool10};
    return p[i];
}
std::string* StringPtr(TDatenStruktur& r, int i)
{
    std::string* p[5] = {&r.String1, &r.String2, &r.String3, &r.String4, &r.String5};
    return p[i];
}

// Returned by reference for non-text fields and unwritten texts, so the reference outlives the
// call.
const std::string kLeer;

// Trims spaces and tabs at both ends and allows one leading '+', which from_chars alone rejects.
// The whole trimmed text must parse: " +12 " gives 12, "12a" and "" fail, and a value beyond int
// fails through the error code.
bool LiesGanzzahl(const std::string& text, int& v)
{
    std::size_t a = 0, e = text.size();
    while (a < e && (text[a] == ' ' || text[a] == '\t'))
        ++a;
    while (e > a && (text[e - 1] == ' ' || text[e - 1] == '\t'))
        --e;
    if (a == e)
        return false;
    const char* first = text.data() + a;
    if (*first == '+')
        ++first;
    auto [ptr, ec] = std::from_chars(first, text.data() + e, v);
    return ec == std::errc() && ptr == text.data() + e;
}

}  // namespace

bool IstZahlFeld(TFeld f) { return f >= TFeld::Param1 && f <= TFeld::Param19; }
bool IstFlagFeld(TFeld f) { return f >= TFeld::Bool1 && f <= TFeld::Bool10; }
bool IstTextFeld(TFeld f) { return f >= TFeld::String1 && f <= TFeld::String5; }

// Bool3 is 22, and 22 - 20 + 1 gives "Bool3"; Keins gives "".
std::string FeldName(TFeld f)
{
    const int i = static_cast<int>(f);
    if (IstZahlFeld(f))
        return "Param" + std::to_string(i - kParamErster + 1);
    if (IstFlagFeld(f))
        return "Bool" + std::to_string(i - kBoolErster + 1);
    if (IstTextFeld(f))
        return "String" + std::to_string(i - kStringErster + 1);
    return "";
}

TParamDef TParamDef::Zahl(std::string name, TFeld feld, int def, int min, int max, int schritt, int hilfe)
{
    TParamDef d;
    d.Name = std::move(name);
    d.Art = TParamArt::Zahl;
    d.Feld = feld;
    d.Default = def;
    d.Min = min;
    d.Max = max;
    // A step below 1 becomes 1, so the modulo in ParamEingabe never divides by zero.
    d.Schritt = schritt > 0 ? schritt : 1;
    d.HilfeId = hilfe;
    return d;
}

TParamDef TParamDef::Liste(std::string name, TFeld feld, int def, std::vector<std::string> auswahl, int hilfe)
{
    TParamDef d;
    d.Name = std::move(name);
    d.Art = TParamArt::Auswahl;
    d.Feld = feld;
    d.Default = def;
    d.Min = 0;
    // The value is the index into the list, so Max is the last index; an empty list gives Max -1.
    d.Max = static_cast<int>(auswahl.size()) - 1;
    d.Auswahl = std::move(auswahl);
    d.HilfeId = hilfe;
    return d;
}

TParamDef TParamDef::Schalter(std::string name, TFeld feld, bool def, int hilfe)
{
    TParamDef d;
    d.Name = std::move(name);
    d.Art = TParamArt::Flag;
    d.Feld = feld;
    d.Default = def ? 1 : 0;
    d.Min = 0;
    d.Max = 1;
    d.HilfeId = hilfe;
    return d;
}

TParamDef TParamDef::Textfeld(std::string name, TFeld feld, std::string def, int maxLaenge, int hilfe)
{
    TParamDef d;
    d.Name = std::move(name);
    d.Art = TParamArt::Text;
    d.Feld = feld;
    d.TextDefault = std::move(def);
    d.MaxLaenge = maxLaenge;
    d.HilfeId = hilfe;
    return d;
}

// Works on a copy taken by value. Only lines whose id is still 0 get the shared id.
TParamTabelle MitHilfe(TParamTabelle tabelle, int hilfe)
{
    for (TParamDef& d : tabelle)
        if (d.HilfeId == 0)
            d.HilfeId = hilfe;
    return tabelle;
}

// Default stays 0; ParamDefaults skips Anzeige lines for numbers and flags.
TParamDef TParamDef::NurAnzeige(std::string name, TFeld feld)
{
    TParamDef d;
    d.Name = std::move(name);
    d.Art = TParamArt::Anzeige;
    d.Feld = feld;
    return d;
}

int TParamWerte::GetInt(TFeld f) const
{
    const int i = static_cast<int>(f);
    if (IstZahlFeld(f))
        return Param[i - kParamErster];
    if (IstFlagFeld(f))
        return Bool[i - kBoolErster] ? 1 : 0;
    return 0;
}

void TParamWerte::SetInt(TFeld f, int v)
{
    const int i = static_cast<int>(f);
    if (IstZahlFeld(f))
        Param[i - kParamErster] = v;
    else if (IstFlagFeld(f))
        Bool[i - kBoolErster] = v != 0;
}

// An unwritten texts object answers "" without allocating.
const std::string& TParamTexte::operator[](std::size_t i) const
{
    return Texte_ ? (*Texte_)[i] : kLeer;
}

// Compares through the const operator[], so texts never written equal five empty ones.
bool TParamTexte::operator==(const TParamTexte& o) const
{
    for (std::size_t i = 0; i < Anzahl; ++i)
        if ((*this)[i] != o[i])
            return false;
    return true;
}

const std::string& TParamWerte::GetText(TFeld f) const
{
    if (IstTextFeld(f))
        return String[static_cast<int>(f) - kStringErster];
    return kLeer;
}

void TParamWerte::SetText(TFeld f, const std::string& s)
{
    // Setze does not allocate when an empty text is written into values that have no texts yet.
    if (IstTextFeld(f))
        String.Setze(static_cast<std::size_t>(static_cast<int>(f) - kStringErster), s);
}

void TParamWerte::AusDatensatz(const TDatenStruktur& r)
{
    // The pointer helpers take a non-const record; this function only reads through them.
    auto& rr = const_cast<TDatenStruktur&>(r);
    for (int i = 0; i < 19; ++i)
        Param[i] = *ParamPtr(rr, i);
    for (int i = 0; i < 10; ++i)
        Bool[i] = *BoolPtr(rr, i);
    // Setze is used so that a record with five empty strings leaves the values without allocated
    // texts.
    for (int i = 0; i < 5; ++i)
        String.Setze(static_cast<std::size_t>(i), *StringPtr(rr, i));
}

void TParamWerte::InDatensatz(TDatenStruktur& r) const
{
    for (int i = 0; i < 19; ++i)
        *ParamPtr(r, i) = Param[i];
    for (int i = 0; i < 10; ++i)
        *BoolPtr(r, i) = Bool[i];
    for (int i = 0; i < 5; ++i)
        *StringPtr(r, i) = String[i];
}

int GetFeldInt(const TDatenStruktur& r, TFeld f)
{
    auto& rr = const_cast<TDatenStruktur&>(r);
    const int i = static_cast<int>(f);
    if (IstZahlFeld(f))
        return *ParamPtr(rr, i - kParamErster);
    if (IstFlagFeld(f))
        return *BoolPtr(rr, i - kBoolErster) ? 1 : 0;
    return 0;
}

void SetFeldInt(TDatenStruktur& r, TFeld f, int v)
{
    const int i = static_cast<int>(f);
    if (IstZahlFeld(f))
        *ParamPtr(r, i - kParamErster) = v;
    else if (IstFlagFeld(f))
        *BoolPtr(r, i - kBoolErster) = v != 0;
}

const std::string& GetFeldText(const TDatenStruktur& r, TFeld f)
{
    if (IstTextFeld(f))
        return *StringPtr(const_cast<TDatenStruktur&>(r), static_cast<int>(f) - kStringErster);
    return kLeer;
}

void SetFeldText(TDatenStruktur& r, TFeld f, const std::string& s)
{
    if (IstTextFeld(f))
        *StringPtr(r, static_cast<int>(f) - kStringErster) = s;
}

// A text field shows its text whatever the kind. An Auswahl index outside the list shows as a
// number: value 5 with three choices shows "5".
std::string ParamAnzeigeText(const TParamDef& def, const TParamWerte& werte)
{
    if (IstTextFeld(def.Feld))
        return werte.GetText(def.Feld);
    const int v = werte.GetInt(def.Feld);
    switch (def.Art) {
    case TParamArt::Auswahl:
        if (v >= 0 && v < static_cast<int>(def.Auswahl.size()))
            return def.Auswahl[static_cast<std::size_t>(v)];
        return std::to_string(v);
    case TParamArt::Flag:
        return v ? "1" : "0";
    default:
        return std::to_string(v);
    }
}

// The error text is cleared first. Each branch writes werte only after all its checks pass, so a
// refusal leaves the values as they were.
bool ParamEingabe(const TParamDef& def, const std::string& text, TParamWerte& werte, std::string& fehler)
{
    fehler.clear();
    switch (def.Art) {
    case TParamArt::Anzeige:
    case TParamArt::Knopf:
        fehler = "Der Parameter \"" + def.Name + "\" kann nicht geändert werden.";
        return false;
    case TParamArt::Text: {
        if (def.MaxLaenge > 0) {
            // Length in characters (UTF-8 continuation bytes do not count).
            int n = 0;
            // Counts every byte except continuation bytes (10xxxxxx): "Größe" is 7 bytes but 5
            // characters.
            for (unsigned char c : text)
                if ((c & 0xC0) != 0x80)
                    ++n;
            if (n > def.MaxLaenge) {
                fehler = "Der Text für \"" + def.Name + "\" ist zu lang: höchstens " + std::to_string(def.MaxLaenge) +
                         " Zeichen sind erlaubt.";
                return false;
            }
        }
        werte.SetText(def.Feld, text);
        return true;
    }
    case TParamArt::Flag: {
        int v = 0;
        // Only these exact, case-sensitive spellings are accepted; "ja" or "yes" is refused.
        if (text == "1" || text == "true" || text == "Ja")
            v = 1;
        else if (text == "0" || text == "false" || text == "Nein")
            v = 0;
        else {
            fehler = "Ungültige Eingabe für \"" + def.Name + "\": erlaubt sind nur Ja oder Nein.";
            return false;
        }
        werte.SetInt(def.Feld, v);
        return true;
    }
    case TParamArt::Auswahl: {
        // The match is on the exact text; with duplicate entries the first index wins.
        for (std::size_t i = 0; i < def.Auswahl.size(); ++i)
            if (def.Auswahl[i] == text) {
                werte.SetInt(def.Feld, static_cast<int>(i));
                return true;
            }
        std::string liste;
        for (std::size_t i = 0; i < def.Auswahl.size(); ++i)
            liste += (i ? ", " : "") + def.Auswahl[i];
        fehler = "\"" + text + "\" ist keine gültige Auswahl für \"" + def.Name + "\".\nMögliche Werte: " + liste + ".";
        return false;
    }
    case TParamArt::Zahl: {
        int v = 0;
        if (!LiesGanzzahl(text, v)) {
            fehler = "Ungültige Eingabe für \"" + def.Name + "\": \"" + text + "\" ist keine ganze Zahl.";
            return false;
        }
        // The range is inclusive at both ends.
        if (v < def.Min || v > def.Max) {
            fehler = "Der Wert " + std::to_string(v) + " für \"" + def.Name + "\" liegt außerhalb des gültigen Bereichs (" +
                     std::to_string(def.Min) + " bis " + std::to_string(def.Max) + ").";
            return false;
        }
        // The subtraction runs in long long so that v - Min cannot overflow int. Because v >= Min
        // here, the remainder is never negative. With Min 10 and step 5, 25 passes (15 % 5 == 0)
        // and 27 is refused.
        if (def.Schritt > 1 && (static_cast<long long>(v) - def.Min) % def.Schritt != 0) {
            fehler = "Der Wert " + std::to_string(v) + " für \"" + def.Name + "\" ist nicht erlaubt: die Schrittweite ist " +
                     std::to_string(def.Schritt) + ", beginnend bei " + std::to_string(def.Min) + ".";
            return false;
        }
        werte.SetInt(def.Feld, v);
        return true;
    }
    }
    // Reached only for an Art value outside the enum.
    return false;
}

void ParamDefaults(const TParamTabelle& tabelle, TParamWerte& werte)
{
    for (const auto& d : tabelle) {
        // Text lines take their TextDefault before the kind is checked. Number and flag defaults
        // skip Keins and Anzeige lines.
        if (IstTextFeld(d.Feld))
            werte.SetText(d.Feld, d.TextDefault);
        else if (d.Feld != TFeld::Keins && d.Art != TParamArt::Anzeige)
            werte.SetInt(d.Feld, d.Default);
    }
}
