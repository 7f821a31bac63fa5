// The device image: the bytes the display unit receives. Its 16-byte header
// lets every receiver (the host, the unit, our serial peer) check that the
// image came through whole before it replaces what the unit holds:
//
//   offset 0   4 bytes  "DVIM"
//   offset 4   16 bit   format version (1)
//   offset 6   16 bit   header size (16)
//   offset 8   32 bit   total length of the image, header included
//   offset 12  32 bit   CRC-32 (zlib's crc32) of every byte after the header
//
// All numbers are little-endian. What follows the header is the compiler's
// business (platform/compiler/Compiler.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dvim {

inline constexpr char Magic[4] = {'D', 'V', 'I', 'M'};
inline constexpr std::uint16_t FormatVersion = 1;
inline constexpr std::uint16_t HeaderSize = 16;
inline constexpr std::size_t OffsetLength = 8;
inline constexpr std::size_t OffsetCrc = 12;

// zlib's CRC-32 of the bytes.
std::uint32_t Crc32(const unsigned char* data, std::size_t size);

// Little-endian writing into a growing byte vector.
class TImageWriter {
public:
    void U8(unsigned value) { bytes_.push_back(static_cast<unsigned char>(value)); }
    void U16(unsigned value);
    void U32(std::uint32_t value);
    void I16(int value) { U16(static_cast<std::uint16_t>(static_cast<std::int16_t>(value))); }
    void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
    void Tag(const char (&tag)[5]) { Bytes(tag, 4); }
    void Bytes(const void* data, std::size_t size);
    // Exactly `width` bytes: the text cut to the width, the rest zeros.
    void Fixed(const std::string& text, std::size_t width);
    // Writes `value` at an offset already written.
    void PatchU32(std::size_t offset, std::uint32_t value);
    std::size_t Size() const { return bytes_.size(); }
    std::vector<unsigned char>& Data() { return bytes_; }

private:
    std::vector<unsigned char> bytes_;
};

// Starts an image: the header with length and CRC still zero.
void BeginImage(TImageWriter& w);
// Fills in length and CRC; the image is complete after this.
void FinishImage(TImageWriter& w);
// Writes the whole header into the first HeaderSize bytes of an image of
// `size` bytes whose body is complete: the CRC is taken once over the body.
void WriteHeader(unsigned char* data, std::size_t size);

// Whether the bytes are a whole image: magic, version, header size, the
// length equal to the size and the CRC matching. `why` (when given) gets a
// German reason on refusal.
bool CheckImage(const unsigned char* data, std::size_t size, std::string* why = nullptr);

std::uint16_t ReadU16(const unsigned char* p);
std::uint32_t ReadU32(const unsigned char* p);

}  // namespace dvim
