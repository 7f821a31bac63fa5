// The data record: the stored form of one business object (system object,
// function object, communication object, group-address object). Every record
// has the same 40 fields; what the numbered parameters, flags and texts mean
// is up to the business object of the record's type.
//
// A record writes itself as one line of comma text (GetDatensatz) and reads
// itself back from such a line (Fill). The record container (DatenManager.h)
// keeps records by running number and writes them one line each.
//
// Record line: 41 items joined by commas, no blanks around them:
//   Handle,Name,Typ,Parent,System,Next,Param1..Param19,Bool1..Bool10,
//   String1..String5,Ende
// Numbers are signed decimals, flags "true"/"false", an empty Name is written
// as the two-character text "" (so it reads back as that text). An item with
// a character of code 0..32, a double quote or a comma is enclosed in double
// quotes with inner double quotes doubled.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

// Type id of a business object (signed 16 bit).
using Datentyp = std::int16_t;

// The record's exception: one text, its message; thrown by value.
class E_DatenStruktur : public std::exception {
public:
    E_DatenStruktur() = default;
    explicit E_DatenStruktur(std::string message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }

    std::string Message;
};

// The abstract record: six operations, no data.
class TDatenStrukturBasis {
public:
    virtual bool Compare(const std::string& FeldName, const std::string& Wert) const = 0;
    virtual bool Compare(const std::string& FeldName, int Wert) const = 0;
    virtual bool Compare(const std::string& FeldName, short Wert) const = 0;
    virtual bool Compare(const std::string& FeldName, bool Wert) const = 0;
    virtual void Fill(std::string_view Datensatz) = 0;
    virtual std::string GetDatensatz() const = 0;

    // A text literal compares as a text, not as a flag.
    bool Compare(const std::string& FeldName, const char* Wert) const
    {
        return Compare(FeldName, std::string(Wert ? Wert : ""));
    }

    bool operator==(const TDatenStrukturBasis&) const = default;

protected:
    // Records are held by value and destroyed as TDatenStruktur.
    TDatenStrukturBasis() = default;
    TDatenStrukturBasis(const TDatenStrukturBasis&) = default;
    TDatenStrukturBasis& operator=(const TDatenStrukturBasis&) = default;
    ~TDatenStrukturBasis() = default;
};

class TDatenStruktur : public TDatenStrukturBasis {
public:
    TDatenStruktur() = default;
    TDatenStruktur(const TDatenStruktur&) = default;
    TDatenStruktur(TDatenStruktur&&) noexcept = default;
    TDatenStruktur& operator=(const TDatenStruktur&) = default;
    TDatenStruktur& operator=(TDatenStruktur&&) noexcept = default;
    virtual ~TDatenStruktur() = default;

    // Text fields: Name, String1 .. String4 (String5 is not accepted).
    bool Compare(const std::string& FeldName, const std::string& Wert) const override;
    // Handle, Parent, Typ (sign-extended), System, Next, Param1 .. Param19.
    bool Compare(const std::string& FeldName, int Wert) const override;
    // Typ only.
    bool Compare(const std::string& FeldName, short Wert) const override;
    // Bool1 .. Bool10.
    bool Compare(const std::string& FeldName, bool Wert) const override;
    using TDatenStrukturBasis::Compare;

    // Replaces all 40 fields by the items of one record line (comma text; the
    // line ends at a NUL character). Throws E_DatenStruktur (record
    // unchanged) when the line gives fewer than 40 items; items beyond the
    // 40th are not read.
    void Fill(std::string_view Datensatz) override;
    // The record as one record line, without line end.
    std::string GetDatensatz() const override;
    // The header line with the 41 column names; the same for every record.
    virtual std::string GetKopfzeile() const;
    // The comment line "#Vantor Elektronik GmbH".
    virtual std::string GetKommentarzeile() const;

    // Appends the record line to `out` (what GetDatensatz returns).
    void AppendDatensatz(std::string& out) const;

    // Ordering of the sorted view of the container: the field's id for a name
    // (-1 when the field cannot be sorted on), and less-than in that field.
    static int SortFeld(std::string_view FeldName);

    // How many items a record line holds as Fill splits it (a line written
    // by GetDatensatz holds 41); more than 63 count as 64.
    static int AnzahlFelder(std::string_view Datensatz);
    bool SortLess(int Feld, const TDatenStruktur& b) const;

    bool operator==(const TDatenStruktur&) const = default;

    // The fields, in the order of the items of a record line.
    int Handle = 0;
    std::string Name;
    Datentyp Typ = 0;
    int Parent = 0;
    int System = 0;
    int Next = 0;
    int Param1 = 0;
    int Param2 = 0;
    int Param3 = 0;
    int Param4 = 0;
    int Param5 = 0;
    int Param6 = 0;
    int Param7 = 0;
    int Param8 = 0;
    int Param9 = 0;
    int Param10 = 0;
    int Param11 = 0;
    int Param12 = 0;
    int Param13 = 0;
    int Param14 = 0;
    int Param15 = 0;
    int Param16 = 0;
    int Param17 = 0;
    int Param18 = 0;
    int Param19 = 0;
    bool Bool1 = false;
    bool Bool2 = false;
    bool Bool3 = false;
    bool Bool4 = false;
    bool Bool5 = false;
    bool Bool6 = false;
    bool Bool7 = false;
    bool Bool8 = false;
    bool Bool9 = false;
    bool Bool10 = false;
    std::string String1;
    std::string String2;
    std::string String3;
    std::string String4;
    std::string String5;
};
