// The character-set functions of the preview library, on the shipped default
// character set and on hand-made S-record texts.
#include "platform/previewlib/PreviewLib.h"

#include <gtest/gtest.h>

#include <string>

namespace {

rtl::TMemoryStream Text(const std::string& text)
{
    rtl::TMemoryStream s;
    s.WriteString(text);
    // The position is moved away from 0 on purpose; the same helper also makes the output stream
    // whose old content must survive a failed conversion.
    s.SetPosition(7);  // read from the start whatever the position
    return s;
}

// An S1 record with its count and checksum.
std::string S1(unsigned address, const std::vector<int>& data)
{
    // The count byte is the data length plus 3: two address bytes and the checksum. The checksum
    // is the ones' complement of the low byte of the sum of count, address and data. For address
    // 8*'B' = 0x0210 and data 1 to 8, the count is 0x0B, the sum is 11+2+16+36 = 65 = 0x41, and
    // the result is "S10B02100102030405060708BE".
    std::vector<int> body = {static_cast<int>(data.size() + 3), static_cast<int>(address >> 8),
                             static_cast<int>(address & 0xFF)};
    body.insert(body.end(), data.begin(), data.end());
    unsigned sum = 0;
    std::string out = "S1";
    char hex[3];
    for (int b : body) {
        sum += static_cast<unsigned>(b);
        std::snprintf(hex, sizeof hex, "%02X", b);
        out += hex;
    }
    std::snprintf(hex, sizeof hex, "%02X", ~sum & 0xFF);
    return out + hex;
}

}  // namespace

TEST(PreviewLib, DefaultCharacterSetHasEveryCharacter)
{
    rtl::TMemoryStream file;
    ASSERT_TRUE(file.LoadFromFile(DOVRA_DEFAULTS_DIR "/Cs01252.mzs"));
    const std::string& bytes = file.Bytes();
    // rfind at position 0 is 0 only if the file begins with this header line.
    EXPECT_EQ(bytes.rfind("SX Version: 1. 0 Typ:MARVO/CharacterSet Device:Dovra CPID: 1252 CBU:0\r\n", 0), 0u);
    TCharMap map;
    ASSERT_TRUE(LoadS19StreamToMap(&file, map));
    // Each of the 256 codes has 8 rows, and every row is below 64, so a row uses at most six bits.
    ASSERT_EQ(map.size(), 256u);
    for (const auto& [code, rows] : map) {
        ASSERT_EQ(rows.size(), 8u) << code;
        for (unsigned long row : rows)
            EXPECT_LT(row, 64u) << code;
    }
    // Counts the set bits of a glyph; more than 3 counts as drawn, and the space must have none.
    auto ink = [&](int code) {
        int n = 0;
        for (unsigned long r : map[code])
            n += __builtin_popcountl(r);
        return n;
    };
    // Letters, umlauts and the euro sign are drawn; the space is not.
    for (int code : {int('A'), int('z'), int('0'), 0xC4, 0xD6, 0xDC, 0xE4, 0xF6, 0xFC, 0xDF, 0x80, 0xB0})
        EXPECT_GT(ink(code), 3) << code;
    EXPECT_EQ(ink(' '), 0);
    EXPECT_NE(map['A'], map[0xC4]);
    int cpid = 0;
    EXPECT_TRUE(GetCPIDFromCharacterSet(&cpid));
    EXPECT_EQ(cpid, 1252);
    EXPECT_TRUE(GetStateOfCharacterSet());

    rtl::TMemoryStream image;
    // The binary image has 8 bytes per code in code order, so row r of code c is byte 8*c+r; this
    // is checked against the map for 'A'.
    ASSERT_TRUE(LoadS19ToHexStream(&image, &file));
    ASSERT_EQ(image.Size(), 256 * 8);
    for (int row = 0; row < 8; ++row)
        EXPECT_EQ(static_cast<unsigned char>(image.Bytes()[8 * 'A' + row]), map['A'][row]);
}

TEST(PreviewLib, RefusesMalformedRecordsAndKeepsTheMap)
{
    // The glyph for 'B' at address 8*'B', as the font image expects.
    const std::string good = S1(8 * 'B', {1, 2, 3, 4, 5, 6, 7, 8});
    std::string badSum = good;
    // Changing the last hex digit breaks the checksum.
    badSum.back() = badSum.back() == '0' ? '1' : '0';
    const struct {
        std::string text;
        bool ok;
    } cases[] = {
        {good + "\r\nS9030000FC\r\n", true},
        {"SX Version: 1. 0 Typ:MARVO/CharacterSet Device:Dovra CPID: 1250 CBU:0\r\n" + good + "\n", true},
        {badSum + "\r\n", false},
        {"S1" + good.substr(2, 2) + "ZZ" + good.substr(6) + "\r\n", false},
        {good.substr(0, good.size() - 1) + "\r\n", false},  // odd length
        {"S9030000FC\r\n", false},                          // no glyph data
        {"", false},
        {"Hallo\r\n", false},
        {"S10300FC\r\n", false},  // count does not match
        {"S30AFFFFFF00010203040DE1\r\n", false},  // far beyond the table
    };
    for (const auto& c : cases) {
        // The map starts with one foreign entry. A good text replaces the whole map, leaving only
        // 'B', and a bad one leaves the entry untouched.
        TCharMap map = {{1, {9}}};
        rtl::TMemoryStream s = Text(c.text);
        EXPECT_EQ(LoadS19StreamToMap(&s, map), c.ok) << c.text;
        if (c.ok) {
            ASSERT_EQ(map.size(), 1u);
            EXPECT_EQ(map['B'], (std::vector<unsigned long>{1, 2, 3, 4, 5, 6, 7, 8}));
        } else {
            EXPECT_EQ(map, (TCharMap{{1, {9}}})) << c.text;
        }
        // The same input stream is read a second time, which relies on reading starting at the
        // beginning. On failure the output stream keeps its old content "alt".
        rtl::TMemoryStream out = Text("alt");
        EXPECT_EQ(LoadS19ToHexStream(&out, &s), c.ok);
        if (!c.ok) {
            EXPECT_EQ(out.Bytes(), "alt");
        }
    }
    TCharMap map;
    EXPECT_FALSE(LoadS19StreamToMap(nullptr, map));
    EXPECT_FALSE(LoadS19ToHexStream(nullptr, nullptr));
    // The code page is that of the last set loaded.
    rtl::TMemoryStream s = Text("SX Version: 1. 0 Typ:MARVO/CharacterSet Device:Dovra CPID: 1250 CBU:0\r\n" + good);
    ASSERT_TRUE(LoadS19StreamToMap(&s, map));
    int cpid = 0;
    EXPECT_TRUE(GetCPIDFromCharacterSet(&cpid));
    EXPECT_EQ(cpid, 1250);
}
