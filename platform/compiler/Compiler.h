// The compiler library: builds the device image of a display unit from a
// copy of its records, its device parameters, the association table, the
// converted character data and the device texts, and hands it to the
// transfer object.
//
// Same inputs, same bytes: nothing in the image depends on the time, on
// pointers or on the order of a hash. Texts go in in the code page of the
// device's character set (the "CPID:" of the character data's header line;
// 1252 when the data carry none); a character the code page lacks becomes
// '?'.
//
// Image layout (all numbers little-endian):
//
//   header, 16 bytes (platform/compiler/DeviceImage.h): "DVIM", version 1,
//   header size 16, total length, CRC-32 of the rest
//
//   "DEVP" u32 length 8, then u32 device type (device parameter 60) and u32
//          number of keys (device parameter 61)
//   "RECS" u32 length, u32 count, then per record (ascending handle) 256
//          bytes: i32 Handle, i16 Typ, u16 Bool1..Bool10 as bits 0..9,
//          i32 Parent, i32 System, i32 Next, i32 Param1..Param19, then
//          Name, String1, String2, String3, String4 as text fields of 32
//          bytes each (cut at 32, zero-filled; a full field has no zero)
//   "ASSO" u32 length, u16 count, then per link u16 object number, u16
//          group address: the communication objects (Typ 806, 807) by the
//          object number their record carries (Param4), ascending, each
//          with its links in link order (Param14 of its record, then its
//          continuation records of Typ 1 along Next), the address from the
//          association table
//   "CHAR" u32 length, the converted character data with its header line
//   "TEXT" u32 length, u16 count, then per device text (ascending number)
//          u16 number, u8 length, at most 32 bytes of text
//   then one switching table per time switch the records hold, in this
//   order: "SU1 " (time switch 1), "SU2 " (time switch 2), each followed by
//   slots 1 to 14, "RTSU" (room-temperature time switch) followed by slots
//   1 to 28; a slot is five 16-bit fields in the slot record's order
//   (hour, minute, weekday, data format or reserve, value or operating
//   mode), a free slot all zeros. A stored table that cannot be read whole
//   fails the compile, naming its time switch: the unit never gets an empty
//   or partial table in place of a stored one.
#pragma once

#include "devicedata/DatenManager.h"
#include "devicedata/DatenStruktur.h"
#include "platform/rtl/Classes.h"

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

class TQeltoZielsystem;
class TEtsDeviceParam;

namespace compiler {

// Widths the unit reserves for a text.
inline constexpr std::size_t RecordTextWidth = 32;
inline constexpr std::size_t DeviceTextWidth = 32;
inline constexpr std::size_t RecordSize = 256;

// Input the compiler cannot use; the message is German and names what is
// wrong.
class ECompiler : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The device parameters the image carries.
struct TDeviceParams {
    std::int32_t Typ = 0;
    std::int32_t Tasten = 0;
};

// Builds the image; throws ECompiler for input it cannot use. The input is
// read and checked whole first, so the size is known before a byte is
// written: the image is written once into one buffer of its size.
std::vector<unsigned char> BuildImage(TDatenManager<TDatenStruktur>& records, const TDeviceParams& params,
                                      const std::map<long, unsigned short>& associations,
                                      const std::string& characterData, const std::string& deviceTexts);
// The same bytes into `image` (its room used again); `image` is left as it
// was when the compile fails. It must not be one of the inputs.
void BuildImage(TDatenManager<TDatenStruktur>& records, const TDeviceParams& params,
                const std::map<long, unsigned short>& associations, const std::string& characterData,
                const std::string& deviceTexts, std::string& image);

// The code page named in the header line of converted character data, 1252
// without one.
int CodePageOfCharacterData(const std::string& characterData);

}  // namespace compiler

// The compiler's entry, seven arguments in the order the program passes
// them. Builds the image, hands it to `target` (SetDownloadImage, when given)
// and puts it into `output` (emptied first). True on success; throws
// compiler::ECompiler for input it cannot use. Nothing is changed on failure.
extern "C" bool QeltoCompiler(TQeltoZielsystem* target, TDatenManager<TDatenStruktur>* records,
                              TEtsDeviceParam* deviceParam, std::map<long, unsigned short>* associations,
                              rtl::TMemoryStream* characterData, rtl::TMemoryStream* deviceTexts,
                              rtl::TMemoryStream* output);
