/*
 * Writes and checks the 16-byte header of a device image. A header is made in one of two ways. An
 * image grown in a TImageWriter starts with BeginImage's placeholder header and gets its length
 * and CRC from FinishImage. An image written into a buffer of known size gets its whole header at
 * once from WriteHeader. Either way the CRC is taken last, after every body byte is in place, and
 * CheckImage is the reading side, refusing at the first header field that disagrees.
 */
#include "platform/compiler/DeviceImage.h"

#include <zlib.h>

#include <cstring>
#include <limits>

namespace dvim {

std::uint32_t Crc32(const unsigned char* data, std::size_t size)
{
    // A call with a null buffer yields zlib's start value, which is also the CRC of an empty body.
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes lengths as uInt: feed large buffers in pieces.
    while (size > 0) {
        // Each pass feeds at most uInt's maximum; the running crc carries across pieces, so the
        // result equals one call over all bytes.
        const uInt piece = size > std::numeric_limits<uInt>::max() ? std::numeric_limits<uInt>::max()
                                                                    : static_cast<uInt>(size);
        crc = crc32(crc, data, piece);
        data += piece;
        size -= piece;
    }
    return static_cast<std::uint32_t>(crc);
}

void TImageWriter::U16(unsigned value)
{
    U8(value & 0xFF);
    U8((value >> 8) & 0xFF);
}

void TImageWriter::U32(std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        U8((value >> (8 * i)) & 0xFF);
}

void TImageWriter::Bytes(const void* data, std::size_t size)
{
    const auto* p = static_cast<const unsigned char*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
}

void TImageWriter::Fixed(const std::string& text, std::size_t width)
{
    // The text is cut at width or padded with zeros to it: "ab" at width 4 gives 'a', 'b', 0, 0.
    const std::size_t n = text.size() < width ? text.size() : width;
    Bytes(text.data(), n);
    bytes_.insert(bytes_.end(), width - n, 0);
}

void TImageWriter::PatchU32(std::size_t offset, std::uint32_t value)
{
    // at() throws std::out_of_range unless all four bytes were written already, so a patch never
    // grows the image.
    for (int i = 0; i < 4; ++i)
        bytes_.at(offset + i) = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
}

void BeginImage(TImageWriter& w)
{
    w.Bytes(Magic, 4);
    w.U16(FormatVersion);
    w.U16(HeaderSize);
    // Placeholders for the length at OffsetLength and the CRC at OffsetCrc, filled in by
    // FinishImage.
    w.U32(0);
    w.U32(0);
}

void FinishImage(TImageWriter& w)
{
    // BeginImage must have run first so the vector holds at least HeaderSize bytes; the whole
    // header is rewritten.
    auto& d = w.Data();
    WriteHeader(d.data(), d.size());
}

void WriteHeader(unsigned char* data, std::size_t size)
{
    auto put = [data](std::size_t at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            data[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
    };
    std::memcpy(data, Magic, 4);
    put(4, FormatVersion, 2);
    put(6, HeaderSize, 2);
    put(OffsetLength, static_cast<std::uint32_t>(size), 4);
    // size must be at least HeaderSize; the CRC covers only the body, so every body byte must be
    // final before this call.
    put(OffsetCrc, Crc32(data + HeaderSize, size - HeaderSize), 4);
}

std::uint16_t ReadU16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t ReadU32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool CheckImage(const unsigned char* data, std::size_t size, std::string* why)
{
    auto refuse = [why](const char* text) {
        if (why)
            *why = text;
        return false;
    };
    if (!data || size < HeaderSize)
        return refuse("Das Gerätebild ist kürzer als sein Kopf.");
    if (std::memcmp(data, Magic, 4) != 0)
        return refuse("Das Gerätebild beginnt nicht mit seiner Kennung.");
    if (ReadU16(data + 4) != FormatVersion || ReadU16(data + 6) != HeaderSize)
        return refuse("Das Gerätebild hat ein unbekanntes Format.");
    // A truncated or padded image fails here, before any CRC is computed.
    if (ReadU32(data + OffsetLength) != size)
        return refuse("Die Länge des Gerätebilds stimmt nicht.");
    if (ReadU32(data + OffsetCrc) != Crc32(data + HeaderSize, size - HeaderSize))
        return refuse("Die Prüfsumme des Gerätebilds stimmt nicht.");
    return true;
}

}  // namespace dvim
