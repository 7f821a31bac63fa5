// The switching tables of the time switches and of the room-temperature time
// switch. The tables belong to their business objects (TSchaltuhr,
// TRaumtemperaturSchaltuhr), which own the slot maps, hand out pointers to
// them for the editors and write them into their own records; the download
// takes the tables from those records.
#pragma once

#include <cstdint>
#include <map>

// One slot of a time switch (14 slots, numbered 1 to 14).
struct tagSchaltuhrDaten {
    uint16_t Stunde = 0;     // 0 to 23
    uint16_t Minute = 0;     // 0 to 59
    int16_t Wochentag = 0;   // TEnumWochentag; 0 marks a free slot
    int16_t DatenFormat = 0; // data format when the slot was made or last applied: 0, 1 or 2
    int16_t Wert = 0;        // 0/1 for Schalten, 0..100 or 0..255 for Wert, 1..8 for Szenenabruf
};

// One slot of the room-temperature time switch (28 slots, numbered 1 to 28).
struct tagSchaltDaten {
    uint16_t Stunde = 0;
    uint16_t Minute = 0;
    int16_t Wochentag = 0;     // TEnumWochentag; 0 marks a free slot
    int16_t Reserve = 0;       // not used; written as 0
    int16_t Betriebsmodus = 0; // operating mode 1 to 4; 0 when none was chosen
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
