// The parameter table of a business-object class: one line per parameter
// (name, kind, default, range or choices, record field). The grid shows the
// lines, an edit is checked against them, and the values travel to and from
// the object's record through the named field.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class TDatenStruktur;

// The value fields of a record that a parameter can live in.
enum class TFeld : int {
    Keins = 0,
    Param1, Param2, Param3, Param4, Param5, Param6, Param7, Param8, Param9, Param10,
    Param11, Param12, Param13, Param14, Param15, Param16, Param17, Param18, Param19,
    Bool1, Bool2, Bool3, Bool4, Bool5, Bool6, Bool7, Bool8, Bool9, Bool10,
    String1, String2, String3, String4, String5,
};

bool IstZahlFeld(TFeld f);
bool IstFlagFeld(TFeld f);
bool IstTextFeld(TFeld f);
// The field's column name in the record text ("Param4", "Bool1", ...).
std::string FeldName(TFeld f);

// Kinds of parameters and of their cells in the grid.
enum class TParamArt {
    Zahl,      // whole number with range and step
    Auswahl,   // one of a list of texts; the value is the index in the list
    Flag,      // check box
    Text,      // free text with a maximum length
    Anzeige,   // shown, not editable
    Knopf,     // shown, with a button that lets the owner change it (a dialog)
};

struct TParamDef {
    std::string Name;     // shown in the first column (German)
    TParamArt Art = TParamArt::Zahl;
    TFeld Feld = TFeld::Keins;
    int Default = 0;      // number, choice index, flag (0/1)
    int Min = 0;
    int Max = 0;
    int Schritt = 1;
    std::vector<std::string> Auswahl;
    std::string TextDefault;
    int MaxLaenge = 0;    // text: 0 = no limit
    int HilfeId = 0;      // quick-help id of the cell

    static TParamDef Zahl(std::string name, TFeld feld, int def, int min, int max, int schritt = 1, int hilfe = 0);
    static TParamDef Liste(std::string name, TFeld feld, int def, std::vector<std::string> auswahl, int hilfe = 0);
    static TParamDef Schalter(std::string name, TFeld feld, bool def, int hilfe = 0);
    static TParamDef Textfeld(std::string name, TFeld feld, std::string def, int maxLaenge, int hilfe = 0);
    static TParamDef NurAnzeige(std::string name, TFeld feld);
};

using TParamTabelle = std::vector<TParamDef>;

// A table whose cells all lead to one section of the quick help (that of
// the object kind the table belongs to); a line with an id of its own keeps it.
TParamTabelle MitHilfe(TParamTabelle tabelle, int hilfe);

// The five text fields of a record. Most objects never hold a text (a
// project may hold 65,536 group-address objects), so the texts take memory
// only once one is written: reading an unwritten text gives "".
class TParamTexte {
public:
    static constexpr std::size_t Anzahl = 5;

    TParamTexte() = default;
    TParamTexte(const TParamTexte& o) : Texte_(o.Texte_ ? std::make_unique<Texte>(*o.Texte_) : nullptr) {}
    TParamTexte(TParamTexte&&) noexcept = default;
    TParamTexte& operator=(const TParamTexte& o)
    {
        if (this != &o)
            Texte_ = o.Texte_ ? std::make_unique<Texte>(*o.Texte_) : nullptr;
        return *this;
    }
    TParamTexte& operator=(TParamTexte&&) noexcept = default;

    // Writing access: makes the texts when there are none yet.
    std::string& operator[](std::size_t i)
    {
        if (!Texte_)
            Texte_ = std::make_unique<Texte>();
        return (*Texte_)[i];
    }
    const std::string& operator[](std::size_t i) const;
    // Sets a text; an empty one makes no texts.
    void Setze(std::size_t i, const std::string& text)
    {
        if (Texte_ || !text.empty())
            (*this)[i] = text;
    }
    static constexpr std::size_t size() { return Anzahl; }

    // Texts never written equal empty ones.
    bool operator==(const TParamTexte& o) const;

private:
    using Texte = std::array<std::string, Anzahl>;
    std::unique_ptr<Texte> Texte_;
};

// The value fields of a record, as a business object keeps them.
struct TParamWerte {
    std::array<int, 19> Param{};
    std::array<bool, 10> Bool{};
    TParamTexte String;

    int GetInt(TFeld f) const;          // numbers; a flag gives 0/1
    void SetInt(TFeld f, int v);        // numbers; a flag takes v != 0
    const std::string& GetText(TFeld f) const;
    void SetText(TFeld f, const std::string& s);

    void AusDatensatz(const TDatenStruktur& r);
    void InDatensatz(TDatenStruktur& r) const;

    bool operator==(const TParamWerte&) const = default;
};

// Field access of a record by field id.
int GetFeldInt(const TDatenStruktur& r, TFeld f);
void SetFeldInt(TDatenStruktur& r, TFeld f, int v);
const std::string& GetFeldText(const TDatenStruktur& r, TFeld f);
void SetFeldText(TDatenStruktur& r, TFeld f, const std::string& s);

// The text a parameter's cell shows for the values.
std::string ParamAnzeigeText(const TParamDef& def, const TParamWerte& werte);

// Checks a text typed or chosen for a parameter. On success the value is
// stored into `werte` and true returned; otherwise `fehler` holds a German
// message for the user and `werte` is unchanged.
bool ParamEingabe(const TParamDef& def, const std::string& text, TParamWerte& werte, std::string& fehler);

// Puts the defaults of every table line into the values.
void ParamDefaults(const TParamTabelle& tabelle, TParamWerte& werte);
