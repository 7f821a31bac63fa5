// The maker's preview library: the character-set functions. A character set
// is S-record text: an optional first line with the version header
// ("SX Version:%2d.%2d Typ:%s Device:%s CPID:%5d CBU:%1d"), then Motorola
// S-records. The data records (S1, 16-bit address) hold the glyphs: character
// code c occupies the 8 bytes from address 8 * c, one byte per pixel row from
// top to bottom, the 6 columns in bits 5 (left) to 0 (right).
#pragma once

#include "platform/rtl/Classes.h"

#include "platform/win/WinApi.h"

#include <functional>
#include <map>
#include <vector>

// Glyph rows by character code.
using TCharMap = std::map<int, std::vector<unsigned long>>;

constexpr int CharRows = 8;
constexpr int CharCols = 6;

// Reads the character set from the stream's start into the map (emptied
// first; one entry of 8 rows per character the data records cover). False
// (map unchanged) for a NULL stream, a malformed record, a wrong checksum,
// data beyond 1 MiB from address 0 or no data at all. On success the library holds the set's code page.
bool LoadS19StreamToMap(rtl::TStream* stream, TCharMap& map);

// The data bytes of the S-records as one byte stream from address 0 (gaps
// filled with 0). False (out unchanged) on the failures above.
bool LoadS19ToHexStream(rtl::TMemoryStream* out, rtl::TStream* in);

// The character data in the unit's form, from the byte stream of
// LoadS19ToHexStream (8 row bytes per character code): per character code 6
// bytes, one per column from left to right, bit r set when row r (0 the top)
// is lit there. A byte stream that is not a whole number of characters is
// filled up with empty rows. False (out unchanged) for a NULL stream, an
// empty one (no character set: nothing to convert) and one beyond 1 MiB.
bool ConvertCharacterData(rtl::TMemoryStream* out, rtl::TMemoryStream* in);

// Whether the library holds a character set (one was loaded).
bool GetStateOfCharacterSet();

// The code page of the character set last loaded; false (and -1) when none
// was loaded or its header named none.
bool GetCPIDFromCharacterSet(int* cpid);

// The character-table window shows the glyphs of the character set the
// library holds. Whoever opens it registers how it is closed (an empty
// function: none is open); the library closes it when the set is replaced.
void SetZeichentabelle(std::function<void()> close);
bool ZeichentabelleOffen();
// Closes the character-table window when one is open. The main window is
// the table's owner; the library needs nothing of it to close the table.
void DeleteZeichentabelle(HWND mainWindow);
