#include "platform/previewlib/PreviewLib.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The greatest image a character set may describe (bytes from address 0).
constexpr std::size_t kMaxImage = 1u << 20;

struct LibraryState {
    bool loaded = false;
    int cpid = -1;
};

LibraryState& State()
{
    static LibraryState state;
    return state;
}

// The value of a hex digit, -1 for any other character: through a table, as
// every byte of a character set passes here twice.
int HexDigit(char c)
{
    static const std::array<signed char, 256> table = [] {
        std::array<signed char, 256> t;
        t.fill(-1);
        for (int d = 0; d < 10; ++d)
            t['0' + d] = static_cast<signed char>(d);
        for (int d = 0; d < 6; ++d) {
            t['A' + d] = static_cast<signed char>(10 + d);
            t['a' + d] = static_cast<signed char>(10 + d);
        }
        return t;
    }();
    return table[static_cast<unsigned char>(c)];
}

// The parsed content of a character set: the data bytes by address, and
// which addresses a record gave a byte (the others read 0).
struct Parsed {
    std::string image;
    std::vector<unsigned char> present;
    int cpid = -1;
};

// The longest record: a count byte of 255 and the bytes it counts.
constexpr std::size_t kMaxRecordBytes = 256;

// Parses one S-record line; false for a malformed record.
bool ParseRecord(std::string_view line, Parsed& out)
{
    if (line.size() < 4 || line[0] != 'S' || (line.size() % 2) != 0)
        return false;
    const char kind = line[1];
    // A line longer than any count byte can count is malformed whatever it holds.
    const std::size_t size = (line.size() - 2) / 2;
    if (size > kMaxRecordBytes)
        return false;
    std::array<unsigned char, kMaxRecordBytes> raw;
    for (std::size_t i = 0; i < size; ++i) {
        const int hi = HexDigit(line[2 + 2 * i]);
        const int lo = HexDigit(line[3 + 2 * i]);
        if (hi < 0 || lo < 0)
            return false;
        raw[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    // Count byte: the bytes after it (address, data, checksum).
    if (raw[0] != size - 1)
        return false;
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < size; ++i)
        sum += raw[i];
    if (static_cast<unsigned char>(~sum & 0xFF) != raw[size - 1])
        return false;
    std::size_t addressBytes = 0;
    switch (kind) {
    case '0':
    case '1':
    case '5':
    case '9':
        addressBytes = 2;
        break;
    case '2':
    case '8':
        addressBytes = 3;
        break;
    case '3':
    case '7':
        addressBytes = 4;
        break;
    default:
        return false;
    }
    if (size < 1 + addressBytes + 1)
        return false;
    if (kind != '1' && kind != '2' && kind != '3')
        return true;  // header, count and end records carry no glyph data
    std::size_t address = 0;
    for (std::size_t i = 0; i < addressBytes; ++i)
        address = (address << 8) | raw[1 + i];
    const std::size_t count = size - addressBytes - 2;
    if (address + count > kMaxImage)
        return false;  // far beyond any character table
    if (count == 0)
        return true;
    if (out.image.size() < address + count) {
        out.image.resize(address + count, '\0');
        out.present.resize(address + count, 0);
    }
    std::memcpy(out.image.data() + address, raw.data() + 1 + addressBytes, count);
    std::memset(out.present.data() + address, 1, count);
    return true;
}

bool Parse(rtl::TStream* stream, Parsed& out)
{
    if (!stream)
        return false;
    std::string text;
    const std::int64_t size = stream->Size();
    if (size <= 0)
        return false;
    text.resize(static_cast<std::size_t>(size));
    stream->SetPosition(0);
    stream->ReadBuffer(text.data(), size);
    stream->SetPosition(0);

    std::size_t pos = 0;
    bool first = true;
    while (pos < text.size()) {
        std::size_t end = pos;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        std::string_view line(text.data() + pos, end - pos);
        pos = end;
        while (pos < text.size() && (text[pos] == '\r' || text[pos] == '\n'))
            ++pos;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (first && line.substr(0, 11) == "SX Version:") {
            const std::string header(line);
            int major = 0, minor = 0, cpid = 0, cbu = 0;
            char typ[256] = {}, device[256] = {};
            if (std::sscanf(header.c_str(), "SX Version:%2d.%2d Typ:%255s Device:%255s CPID:%5d CBU:%1d", &major,
                            &minor, typ, device, &cpid, &cbu) >= 5)
                out.cpid = cpid;
            first = false;
            continue;
        }
        first = false;
        if (line.empty())
            continue;
        if (!ParseRecord(line, out))
            return false;
    }
    return !out.image.empty();
}

}  // namespace

bool LoadS19StreamToMap(rtl::TStream* stream, TCharMap& map)
{
    Parsed parsed;
    if (!Parse(stream, parsed))
        return false;
    TCharMap result;
    for (std::size_t address = 0; address < parsed.image.size(); ++address) {
        if (!parsed.present[address])
            continue;
        auto& rows = result[static_cast<int>(address / CharRows)];
        if (rows.empty())
            rows.assign(CharRows, 0);
        rows[address % CharRows] = static_cast<unsigned char>(parsed.image[address]);
    }
    map = std::move(result);
    State().loaded = true;
    State().cpid = parsed.cpid;
    return true;
}

bool LoadS19ToHexStream(rtl::TMemoryStream* out, rtl::TStream* in)
{
    if (!out)
        return false;
    Parsed parsed;
    if (!Parse(in, parsed))
        return false;
    // The image ends with the highest address a record gave a byte.
    out->Clear();
    out->Bytes() = std::move(parsed.image);
    out->SetPosition(0);
    return true;
}

bool ConvertCharacterData(rtl::TMemoryStream* out, rtl::TMemoryStream* in)
{
    if (!out || !in || in->Size() <= 0 || static_cast<std::size_t>(in->Size()) > kMaxImage)
        return false;
    const std::string& rows = in->Bytes();
    const std::size_t characters = (rows.size() + CharRows - 1) / CharRows;
    std::string columns(characters * CharCols, '\0');
    for (std::size_t c = 0; c < characters; ++c) {
        for (int r = 0; r < CharRows; ++r) {
            const std::size_t at = c * CharRows + static_cast<std::size_t>(r);
            const unsigned row = at < rows.size() ? static_cast<unsigned char>(rows[at]) : 0u;
            for (int col = 0; col < CharCols; ++col)
                if (row & (1u << (CharCols - 1 - col)))
                    columns[c * CharCols + static_cast<std::size_t>(col)] |= static_cast<char>(1u << r);
        }
    }
    out->Clear();
    out->WriteString(columns);
    out->SetPosition(0);
    return true;
}

bool GetStateOfCharacterSet() { return State().loaded; }

bool GetCPIDFromCharacterSet(int* cpid)
{
    const int value = State().loaded ? State().cpid : -1;
    if (cpid)
        *cpid = value;
    return value >= 0;
}

namespace {
std::function<void()>& Zeichentabelle()
{
    static std::function<void()> close;
    return close;
}
}  // namespace

void SetZeichentabelle(std::function<void()> close) { Zeichentabelle() = std::move(close); }

bool ZeichentabelleOffen() { return static_cast<bool>(Zeichentabelle()); }

void DeleteZeichentabelle(HWND)
{
    // Taken first: closing the window may register again.
    std::function<void()> close = std::move(Zeichentabelle());
    Zeichentabelle() = nullptr;
    if (close)
        close();
}
