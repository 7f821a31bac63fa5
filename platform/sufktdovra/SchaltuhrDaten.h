// The switching tables of the time switches and of the room-temperature time
// switch. The tables belong to their business objects (TSchaltuhr,
// TRaumtemperaturSchaltuhr), which own the slot maps, hand out pointers to
// them for the editors and write them into their own records; the download
// takes the tables from those records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

// One slot of a time switch (14 slots, numbered 1 to 14).
struct tagSchaltuhrDaten {
    uint16_t Stunde = 0;     // 0 to 23
    uint16_t Minute = 0;     // 0 to 59
    int16_t Wochentag = 0;   // TEnumWochentag; 0 marks a free slot
    int16_t DatenFormat = 0; // data format when the slot was made or last applied: 0, 1 or 2
    int16_t Wert = 0;        // 0/1 for Schalten, 0..100 or 0..255 for Wert, 1..8 for Szenenabruf

    bool operator==(const tagSchaltuhrDaten&) const = default;
};

// One slot of the room-temperature time switch (28 slots, numbered 1 to 28).
struct tagSchaltDaten {
    uint16_t Stunde = 0;
    uint16_t Minute = 0;
    int16_t Wochentag = 0;     // TEnumWochentag; 0 marks a free slot
    int16_t Reserve = 0;       // not used; written as 0
    int16_t Betriebsmodus = 0; // operating mode 1 to 4; 0 when none was chosen

    bool operator==(const tagSchaltDaten&) const = default;
};

// Slot maps: slot number -> slot, ordered by slot number.
using TMapSchaltuhrDaten = std::map<int, tagSchaltuhrDaten>;
using TMapSchaltDaten = std::map<int, tagSchaltDaten>;

// The weekday code of a slot. Both function libraries declare it in a scope of
// their own with the same values.
namespace T_DB_EnumSchaltuhr {
enum TEnumWochentag : int16_t {
    Frei = 0,
    Montag = 1,
    Dienstag = 2,
    Mittwoch = 3,
    Donnerstag = 4,
    Freitag = 5,
    Samstag = 6,
    Sonntag = 7,
    MontagBisFreitag = 8,
    SamstagUndSonntag = 9,
    Taeglich = 10,
};
} // namespace T_DB_EnumSchaltuhr

namespace T_DB_EnumRaumtemperaturSchaltuhr {
using T_DB_EnumSchaltuhr::TEnumWochentag;
} // namespace T_DB_EnumRaumtemperaturSchaltuhr

// Slots per table.
inline constexpr int SchaltuhrSlots = 14;
inline constexpr int RaumtempSchaltuhrSlots = 28;

// The stored form of a switching table: String1 of its object's record holds
// one entry per slot in use (day code not 0), in slot order, joined by ';',
// each entry the slot number and the record's five fields in their order,
// joined by ':' and written as signed decimals:
//   time switch (6584)              slot:hour:minute:day:format:value
//   room-temperature time switch    slot:hour:minute:day:reserve:mode
// e.g. "1:6:30:8:0:1;2:22:0:10:0:0". An empty text is an empty table. The
// fields are written as they are, also out of their range, so that a table
// goes back into the record exactly as it came; the download reads the
// tables from the records with the same reader.
//
// Reading is strict: an entry is read when it has exactly six fields, each an
// optional '-' and decimal digits, the slot number in the range of int and
// every field in the range of its 16-bit type. An entry that cannot be read,
// an empty entry, a slot number that came before, and every entry after the
// first SchaltTabelleMaxEintraege are passed over, and the reader answers
// false; the entries it could read are in the map all the same.
inline constexpr std::size_t SchaltTabelleMaxEintraege = 1000;

std::string SchaltTabelleText(const TMapSchaltuhrDaten& tabelle);
std::string SchaltTabelleText(const TMapSchaltDaten& tabelle);
bool LeseSchaltTabelle(std::string_view text, TMapSchaltuhrDaten& tabelle);
bool LeseSchaltTabelle(std::string_view text, TMapSchaltDaten& tabelle);

// What an object keeps of its stored table. Until the table is changed, the
// object writes back the very text it read, so that a text with entries it
// could not read, or one written otherwise than the writer writes, is not
// lost by merely loading and saving the device; a changed map, or one an
// editor's OK took over (Uebernommen), is written in the form above.
template <class TMap>
class TGespeicherteSchaltTabelle {
public:
    // Fills `tabelle` from the record's text; false when an entry was passed over.
    bool Lies(const std::string& text, TMap& tabelle)
    {
        Text_ = text;
        Lesbar_ = LeseSchaltTabelle(text, tabelle);
        Gelesen_ = tabelle;
        return Lesbar_;
    }
    // The text for the record of a map.
    std::string Text(const TMap& tabelle)
    {
        if (tabelle != Gelesen_ || Uebernommen_) {
            Text_ = SchaltTabelleText(tabelle);
            Gelesen_ = tabelle;
            Lesbar_ = true;
            Uebernommen_ = false;
        }
        return Text_;
    }
    // The next write replaces the text even when the map reads the same.
    void Uebernommen() { Uebernommen_ = true; }
    // Whether every entry of the stored text could be read.
    bool Lesbar() const { return Lesbar_; }

private:
    std::string Text_;
    TMap Gelesen_;
    bool Lesbar_ = true;
    bool Uebernommen_ = false;
};
