// The device image: its header check, the character data in the unit's form,
// and what the compiler puts where.
#include "platform/basicf/Datentyp.h"
#include "platform/compiler/Compiler.h"
#include "platform/compiler/DeviceImage.h"
#include "platform/previewlib/PreviewLib.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Header, a "TEST" tag and one 32-bit word make 24 bytes, as the header test checks.
std::vector<unsigned char> SmallImage()
{
    dvim::TImageWriter w;
    dvim::BeginImage(w);
    w.Tag("TEST");
    w.U32(0x01020304);
    dvim::FinishImage(w);
    return w.Data();
}

// The body of the section with this tag (sections with a length word).
std::string Section(const std::vector<unsigned char>& image, const std::string& tag)
{
    // Sections follow the 16-byte header, each a 4-byte tag, a 4-byte length and the body; the
    // walk stops at the first time-switch table, which has no length word, and an absent tag gives
    // an empty string.
    std::size_t at = dvim::HeaderSize;
    while (at + 8 <= image.size()) {
        const std::string t(image.begin() + at, image.begin() + at + 4);
        const std::uint32_t length = dvim::ReadU32(image.data() + at + 4);
        if (t == tag)
            return std::string(image.begin() + at + 8, image.begin() + at + 8 + length);
        if (t == "SU1 " || t == "SU2 " || t == "RTSU")
            break;
        at += 8 + length;
    }
    return {};
}

TDatenStruktur Record(int handle, Datentyp typ, const std::string& name)
{
    TDatenStruktur r;
    r.Handle = handle;
    r.Typ = typ;
    r.Name = name;
    return r;
}

struct Inputs {
    rtl::TMemoryStream empty;
    TDatenManager<TDatenStruktur> records{&empty};
    // Keys are the Param14 values of the records: 501 and 502 belong to object 7 (record 5 and its
    // continuation), 503 to object 3.
    std::map<long, unsigned short> associations{{501, 0x0801}, {502, 0x0802}, {503, 0x1003}};
    // The CHAR section must equal this whole string, header included; the refusal test changes the
    // 1252 in it.
    std::string characters = std::string("SX Version: 1. 0 Typ:MARVO/CharacterSet Device:Dovra CPID: 1252 CBU:0") +
                              '\0' + "\x01\x02\x03\x04\x05\x06";
    // The texts are UTF-8 "number=text" lines after a header line; März is stored in the image as
    // code page 1252.
    std::string texts = "SX Version: 1. 0 Typ:MARVO/DeviceText\r\n1=Montag\r\n17=M\xC3\xA4rz\r\n";

    Inputs()
    {
        TDatenStruktur system = Record(1, 1000, "Gr\xC3\xBC\xC3\x9F" "e \xCE\xA9");  // "Grüße Ω"
        // 40 characters, so the image shows the 32-byte field cutting it.
        system.String1 = std::string(40, 'x');
        system.Bool1 = system.Bool10 = true;
        // In the image this reads back as 0xFFFFFFFE, a two's-complement 32-bit word.
        system.Param19 = -2;
        records.AddDatensatz(&system);
        // Object number 7 with two links (the second in a continuation
        // record), object number 3 with one: the image lists 3 first.
        TDatenStruktur a = Record(5, dtEtsObjekt, "A");
        a.Param4 = 7;
        a.Param14 = 501;
        a.Next = 6;
        records.AddDatensatz(&a);
        TDatenStruktur more = Record(6, 1, "");
        // Record 5's Next points here and Parent points back, so link 502 counts for object 7.
        more.Parent = 5;
        more.Param14 = 502;
        records.AddDatensatz(&more);
        TDatenStruktur b = Record(3, dtEtsObjekt807, "B");
        b.Param4 = 3;
        b.Param14 = 503;
        records.AddDatensatz(&b);
    }
    std::vector<unsigned char> Build()
    {
        // The pair {118, 10} comes back as the two 32-bit words of DEVP.
        return compiler::BuildImage(records, {118, 10}, associations, characters, texts);
    }
};

}  // namespace

TEST(DeviceImage, HeaderLengthAndCrcDecideWhetherAnImageIsWhole)
{
    const std::vector<unsigned char> good = SmallImage();
    // Magic "DVIM", version 1, header size 16, total length 24, and at offset 12 a CRC-32 of the 8
    // body bytes from offset 16.
    ASSERT_EQ(good.size(), 24u);
    EXPECT_EQ(std::string(good.begin(), good.begin() + 4), "DVIM");
    EXPECT_EQ(dvim::ReadU16(good.data() + 4), 1);
    EXPECT_EQ(dvim::ReadU16(good.data() + 6), 16);
    EXPECT_EQ(dvim::ReadU32(good.data() + 8), 24u);
    EXPECT_EQ(dvim::ReadU32(good.data() + 12), dvim::Crc32(good.data() + 16, 8));
    EXPECT_TRUE(dvim::CheckImage(good.data(), good.size()));

    const struct {
        const char* what;
        std::size_t at;  // byte flipped; npos: cut by one instead
    } broken[] = {{"magic", 0, }, {"version", 4}, {"header size", 6}, {"length", 8},
                  {"crc", 12},    {"body", 20},   {"cut", std::string::npos}};
    for (const auto& b : broken) {
        SCOPED_TRACE(b.what);
        // Each copy flips bit 0x40 in one header field or a body byte, or drops the last byte;
        // every variant must fail with a reason given.
        std::vector<unsigned char> image = good;
        if (b.at == std::string::npos)
            image.pop_back();
        else
            image[b.at] ^= 0x40;
        std::string why;
        EXPECT_FALSE(dvim::CheckImage(image.data(), image.size(), &why));
        EXPECT_FALSE(why.empty());
    }
    // A null buffer and one shorter than the 16-byte header are refused.
    EXPECT_FALSE(dvim::CheckImage(nullptr, 0));
    EXPECT_FALSE(dvim::CheckImage(good.data(), 15));
}

TEST(CharacterData, ConvertTurnsRowsIntoColumns)
{
    const struct {
        const char* what;
        std::string rows;
        bool ok;
        std::string columns;
    } cases[] = {
        {"empty: no character set", "", false, ""},
        // Row 0 lights the left column, row 7 the right one.
        {"one character", std::string("\x20\0\0\0\0\0\0\x01", 8), true, std::string("\x01\0\0\0\0\x80", 6)},
        {"a full row", std::string("\0\x3F\0\0\0\0\0\0", 8), true, std::string(6, '\x02')},
        // A cut character is filled up with empty rows.
        {"cut", std::string("\0\0\0\0\0\0\0\0\x3F", 9), true, std::string(6, '\0') + std::string(6, '\x01')},
    };
    // Eight row bytes become six column bytes; column c takes bit 5-c of each row, and row r sets
    // bit r of the column. In "a full row", row 1 = 0x3F sets bit 1 of all six columns, 0x02 each.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rtl::TMemoryStream in, out;
        in.WriteString(c.rows);
        // Pre-filling out shows that a refused input leaves the stream as it was.
        out.WriteString("unchanged");
        EXPECT_EQ(ConvertCharacterData(&out, &in), c.ok);
        EXPECT_EQ(out.Bytes(), c.ok ? c.columns : std::string("unchanged"));
    }
    rtl::TMemoryStream out;
    // A null input and one over 1 MiB are refused.
    EXPECT_FALSE(ConvertCharacterData(&out, nullptr));
    rtl::TMemoryStream huge;
    huge.SetSize((1 << 20) + 1);
    EXPECT_FALSE(ConvertCharacterData(&out, &huge));
}

TEST(CharacterData, TheDefaultSetConvertsWhole)
{
    rtl::TMemoryStream set, bytes, converted;
    ASSERT_TRUE(set.LoadFromFile(DOVRA_DEFAULTS_DIR "/Cs01252.mzs"));
    ASSERT_TRUE(LoadS19ToHexStream(&bytes, &set));
    ASSERT_TRUE(ConvertCharacterData(&converted, &bytes));
    // Rows are rounded up to whole 8-byte characters, six bytes each: 2048 bytes give 1536.
    EXPECT_EQ(converted.Size(), (bytes.Size() + 7) / 8 * 6);
}

TEST(Compiler, ImageLayout)
{
    Inputs in;
    const std::vector<unsigned char> image = in.Build();
    ASSERT_TRUE(dvim::CheckImage(image.data(), image.size()));
    // DEVP comes first, right after the 16-byte header.
    EXPECT_EQ(std::string(image.begin() + 16, image.begin() + 20), "DEVP");

    const std::string devp = Section(image, "DEVP");
    ASSERT_EQ(devp.size(), 8u);
    EXPECT_EQ(dvim::ReadU32(reinterpret_cast<const unsigned char*>(devp.data())), 118u);
    EXPECT_EQ(dvim::ReadU32(reinterpret_cast<const unsigned char*>(devp.data()) + 4), 10u);

    // Records by handle, 256 bytes each; texts in code page 1252, cut at 32,
    // a character the code page lacks as '?'.
    const std::string recs = Section(image, "RECS");
    // A 4-byte count, then one fixed-size record for each record, in handle order 1, 3, 5, 6.
    ASSERT_EQ(recs.size(), 4 + 4 * compiler::RecordSize);
    const auto* r = reinterpret_cast<const unsigned char*>(recs.data());
    EXPECT_EQ(dvim::ReadU32(r), 4u);
    const unsigned char* system = r + 4;
    // Read here: handle at 0, type at 4, a bit word at 6 (Bool1 as bit 0, Bool10 as bit 9, giving
    // 0x201), 4-byte params from 20 (Param19 at 20 + 18 * 4), the name at 96 and String1 at 128.
    EXPECT_EQ(dvim::ReadU32(system), 1u);
    EXPECT_EQ(dvim::ReadU16(system + 4), 1000);
    EXPECT_EQ(dvim::ReadU16(system + 6), 0x201);               // Bool1 and Bool10
    EXPECT_EQ(dvim::ReadU32(system + 20 + 18 * 4), 0xFFFFFFFEu);  // Param19
    // G, r, 0xFC, 0xDF, e, space and '?' make seven bytes, padded with 25 NULs to 32.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(system + 96), 32),
              std::string("Gr\xFC\xDF" "e ?") + std::string(25, '\0'));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(system + 128), 32), std::string(32, 'x'));
    EXPECT_EQ(dvim::ReadU32(r + 4 + compiler::RecordSize), 3u);  // then handle 3, 5, 6

    // Links by the object number the records carry, in link order.
    const std::string asso = Section(image, "ASSO");
    // A 16-bit count, then 4 bytes per link: object number and address.
    ASSERT_EQ(asso.size(), 2u + 3 * 4);
    const auto* a = reinterpret_cast<const unsigned char*>(asso.data());
    EXPECT_EQ(dvim::ReadU16(a), 3);
    // Sorted by object number, 3 before 7, and within 7 in chain order: 501 from record 5 before
    // 502 from record 6.
    const std::uint16_t links[][2] = {{3, 0x1003}, {7, 0x0801}, {7, 0x0802}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dvim::ReadU16(a + 2 + 4 * i), links[i][0]);
        EXPECT_EQ(dvim::ReadU16(a + 4 + 4 * i), links[i][1]);
    }

    EXPECT_EQ(Section(image, "CHAR"), in.characters);

    const std::string text = Section(image, "TEXT");
    // A 16-bit count of 2, then per text a 16-bit number, one length byte and the bytes: 1, 6,
    // "Montag" and 17 (0x11), 4, "M\xE4rz", with ä as the single byte 0xE4, 18 bytes in all.
    EXPECT_EQ(text, std::string("\x02\x00\x01\x00\x06Montag\x11\x00\x04M\xE4rz", 18));
}

TEST(Compiler, SameInputsSameBytes)
{
    Inputs a, b;
    // Equal inputs give equal bytes, across builds and across Inputs objects; one more text
    // changes them.
    EXPECT_EQ(a.Build(), a.Build());
    EXPECT_EQ(a.Build(), b.Build());
    b.texts += "2=Dienstag\r\n";
    EXPECT_NE(a.Build(), b.Build());
}

TEST(Compiler, InputItCannotUseIsRefused)
{
    const struct {
        const char* what;
        void (*spoil)(Inputs&);
    } cases[] = {
        {"link without address", [](Inputs& in) { in.associations.erase(502); }},
        {"device text without number", [](Inputs& in) { in.texts += "Montag\r\n"; }},
        {"device text number twice", [](Inputs& in) { in.texts += "1=Dienstag\r\n"; }},
        {"device text number 0", [](Inputs& in) { in.texts += "0=x\r\n"; }},
        {"device text number too large", [](Inputs& in) { in.texts += "70000=x\r\n"; }},
        {"code page without conversion", [](Inputs& in) { in.characters.replace(in.characters.find("1252"), 4, "1250"); }},
        {"continuation chain in a loop",
         [](Inputs& in) {
             // Finds record 6 and makes it its own continuation, so following Next from record 5
             // never ends.
             TDatenStruktur* r = in.records.GetFirst();
             for (; r && r->Handle != 6; r = in.records.GetNext()) {
             }
             r->Next = 6;
         }},
    };
    // Each case spoils one input of a fresh Inputs; Build must throw ECompiler with a message, and
    // reaching ADD_FAILURE means it built.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Inputs in;
        c.spoil(in);
        try {
            in.Build();
            ADD_FAILURE() << "built";
        } catch (const compiler::ECompiler& e) {
            EXPECT_FALSE(std::string(e.what()).empty());
        }
    }
    // A long device text is cut at the unit's width.
    Inputs in;
    in.texts = "5=" + std::string(40, 'y');
    const std::string text = Section(in.Build(), "TEXT");
    // Forty y's are cut to 32: count 2, number 2, length byte 1 and 32 text bytes make 37.
    EXPECT_EQ(text.size(), 2u + 3 + 32);
}

TEST(Compiler, EntryRefusesMissingArguments)
{
    rtl::TMemoryStream empty, chars, texts, out;
    TDatenManager<TDatenStruktur> records(&empty);
    std::map<long, unsigned short> table;
    out.WriteString("kept");
    // With a null first argument the entry returns false and leaves out untouched.
    EXPECT_FALSE(QeltoCompiler(nullptr, &records, nullptr, &table, &chars, &texts, &out));
    EXPECT_EQ(out.Bytes(), "kept");
}

namespace {

// Joins entries "slot:f1:f2:f3:flag:f5" with ';'; raum sets the flag to 0 or 1 and picks the last
// field. Slot 14 without raum gives "14:14:28:5:1:70".
std::string FullTable(int slots, bool raum)
{
    std::string text;
    for (int slot = 1; slot <= slots; ++slot)
        text += (text.empty() ? "" : ";") + std::to_string(slot) + ":" + std::to_string(slot % 24) + ":" +
                std::to_string(slot * 2) + ":" + std::to_string(slot % 10 + 1) + ":" + (raum ? "0" : "1") + ":" +
                std::to_string(raum ? slot % 4 + 1 : slot * 5);
    return text;
}

}  // namespace

TEST(Compiler, SwitchingTablesEndTheImage)
{
    Inputs in;
    TDatenStruktur su1 = Record(20, dtSchaltuhr, "Schaltuhr 1");
    su1.Param3 = 1;  // an empty table
    TDatenStruktur su2 = Record(21, dtSchaltuhr, "Schaltuhr 2");
    su2.Param3 = 2;
    su2.String1 = FullTable(14, false);
    TDatenStruktur rt = Record(22, dtRaumtemperaturSchaltuhr, "Raumtemperatur-Schaltuhr");
    rt.String1 = "1:6:30:8:0:1;28:22:0:10:0:4";
    // Stored as table 2, room table, table 1; the image still ends with SU1, SU2 and RTSU in that
    // order.
    in.records.AddDatensatz(&su2);  // stored out of order: the image has SU1, SU2, RTSU
    in.records.AddDatensatz(&rt);
    in.records.AddDatensatz(&su1);
    const std::vector<unsigned char> image = in.Build();
    ASSERT_TRUE(dvim::CheckImage(image.data(), image.size()));
    // Counted from the end: each table is a 4-byte tag with no length word and 10 bytes per slot,
    // 14 slots for SU1 and SU2 and 28 for RTSU. So RTSU starts 284 bytes before the end and each
    // SU table 144 bytes before the next.
    const std::size_t rtsu = image.size() - (4 + 28 * 10), su2At = rtsu - (4 + 14 * 10), su1At = su2At - (4 + 14 * 10);
    EXPECT_EQ(std::string(image.begin() + su1At, image.begin() + su1At + 4), "SU1 ");
    EXPECT_EQ(std::string(image.begin() + su2At, image.begin() + su2At + 4), "SU2 ");
    EXPECT_EQ(std::string(image.begin() + rtsu, image.begin() + rtsu + 4), "RTSU");
    // SU1 has an empty String1, so all 140 slot bytes are zero.
    EXPECT_TRUE(std::all_of(image.begin() + su1At + 4, image.begin() + su2At, [](unsigned char b) { return b == 0; }));
    // Slot 14 sits at index 13; the image holds the five fields after the slot number as 16-bit
    // words: 14, 28, 5, 1, 70.
    const unsigned char* slot14 = image.data() + su2At + 4 + 13 * 10;
    const std::uint16_t su2Slot14[5] = {14, 28, 5, 1, 70};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(dvim::ReadU16(slot14 + 2 * i), su2Slot14[i]);
    const unsigned char* first = image.data() + rtsu + 4;
    const unsigned char* last = first + 27 * 10;
    // Room-table slots 1 and 28 land at indices 0 and 27; the 26 slots between stay zero.
    const std::uint16_t rt1[5] = {6, 30, 8, 0, 1}, rt28[5] = {22, 0, 10, 0, 4};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(dvim::ReadU16(first + 2 * i), rt1[i]);
        EXPECT_EQ(dvim::ReadU16(last + 2 * i), rt28[i]);
    }
    EXPECT_TRUE(std::all_of(first + 10, last, [](unsigned char b) { return b == 0; }));

    // A table that cannot be read fails the compile, naming its time switch.
    const struct {
        const char* what;
        Datentyp typ;
        int nummer;
        std::string table;
        const char* named;
    } broken[] = {{"cut entry", dtSchaltuhr, 1, "1:6:30", "Schaltuhr 1"},
                  {"slot beyond the table", dtSchaltuhr, 2, "15:6:30:8:0:1", "Schaltuhr 2"},
                  {"not a number", dtRaumtemperaturSchaltuhr, 0, "1:6:x:8:0:1", "Raumtemperatur-Schaltuhr"}};
    // Every broken record is named "Uhr", yet the message must hold "Schaltuhr 1", "Schaltuhr 2"
    // or "Raumtemperatur-Schaltuhr", a name made from type and table number.
    for (const auto& b : broken) {
        SCOPED_TRACE(b.what);
        Inputs spoilt;
        TDatenStruktur r = Record(30, b.typ, "Uhr");
        r.Param3 = b.nummer;
        r.String1 = b.table;
        spoilt.records.AddDatensatz(&r);
        try {
            spoilt.Build();
            ADD_FAILURE() << "built";
        } catch (const compiler::ECompiler& e) {
            EXPECT_NE(std::string(e.what()).find(b.named), std::string::npos) << e.what();
        }
    }
}
