// The display device: version check and conversion of stored device data,
// character-set and device-text checks.
#include "tests/device/DeviceFixture.h"

#include "platform/marvoetsh/ObjektBasis.h"

#include <map>

namespace {

const std::string kExpected = "SX Version:0.05 Typ:MARVO/Dovra_84";

// Builds the one log line a scripted warning box leaves. A newline in the text is logged as a
// backslash followed by n, so the text a, newline, b is logged as
// "MessageBox|Versions-Überprüfung|a\nb|Warning|OK|unscripted:OK".
std::string Box(const std::string& text)
{
    std::string escaped;
    for (char c : text)
        escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
    return "MessageBox|Versions-Überprüfung|" + escaped + "|Warning|OK|unscripted:OK";
}

// Record name comes from the handle ("R10" for handle 10), and parameters that are not given stay
// zero, so each row only sets the fields the conversion reads.
TDatenStruktur Record(int handle, short typ, int parent, int p16 = 0, int p17 = 0, int p4 = 0, int p3 = 0)
{
    TDatenStruktur r;
    r.Handle = handle;
    r.Name = "R" + std::to_string(handle);
    r.Typ = typ;
    r.Parent = parent;
    r.Param16 = p16;
    r.Param17 = p17;
    r.Param4 = p4;
    r.Param3 = p3;
    return r;
}

}  // namespace

// Each stamp is checked twice against an empty record manager. With messages on, a refused stamp
// must leave exactly one warning box and an accepted stamp none. With messages off, the answer
// must be the same and no box may appear.
TEST_F(DeviceTest, VersionStampsAcceptedOrRefused)
{
    struct Case {
        const char* stamp;
        bool accepted;
        std::string box;  // empty: none
    };
    // Expected box text for a stamp with the right version but another type; the stamp's type is
    // quoted in the box as given, in escaped form where it holds a control character.
    auto Fremd = [](const std::string& typ) {
        return "Unbekannter Versionstyp.\nDie Daten sind für den Gerätetyp „" + typ +
               "“, dieses Gerät ist vom Typ „MARVO/Dovra_84“.\nErwartete Version:\n" + kExpected;
    };
    // The minor part is compared as a number: "0.05" and "0.5" both pass and "0.04" is reported as
    // "0.4". Text after the type is ignored, and "0.005" or a stamp without the "SX Version:" form
    // counts as an unknown version.
    const Case cases[] = {
        {"SX Version:0.05 Typ:MARVO/Dovra_84", true, ""},
        {"SX Version:0.5 Typ:MARVO/Dovra_84", true, ""},
        {"SX Version:0.05 Typ:MARVO/Dovra_84 und mehr", true, ""},
        {"", false, "Versionsinformation nicht gefunden.\nErwartete Version:\n" + kExpected},
        {"0", false, "Versionsinformation nicht gefunden.\nErwartete Version:\n" + kExpected},
        {"SX Version:0.005 Typ:MARVO/Dovra_84", false,
         "Unbekannte Version\nSX Version:0.005 Typ:MARVO/Dovra_84\nErwartete Version:\n" + kExpected},
        {"Version 5", false, "Unbekannte Version\nVersion 5\nErwartete Version:\n" + kExpected},
        {"SX Version:0.04 Typ:MARVO/Dovra_84", false,
         "Falsche Versionsnummer: 0.4\nErwartete Version:\n" + kExpected},
        // The box names the type the data are for and the device's type.
        {"SX Version:0.05 Typ:marvo/Dovra_84", false, Fremd("marvo/Dovra_84")},
        {"SX Version:0.05 Typ:MARVO/Qelto_84", false, Fremd("MARVO/Qelto_84")},
        {"SX Version:0.05 Typ:MARVO/Dovra_116", false, Fremd("MARVO/Dovra_116")},
        {"SX Version:0.05 Typ:MARVO/Dovra_\x01", false, Fremd("MARVO/Dovra_\\x01")},
        {"SX Version:1.02 Typ:marvo/Qelto_84", false, "Falsche Versionsnummer: 1.2\nErwartete Version:" + kExpected},
    };
    for (const auto& c : cases) {
        // The log is cleared and boxes are scripted so every case starts with an empty log.
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        // Cleared before each call, so the check after it shows that none of these stamps,
        // accepted or refused, asks for a conversion after import.
        DM->ConvertAfterImport = false;
        TDatenManager<TDatenStruktur> records("", 0);
        EXPECT_EQ(dev->VersionCheck(&records, c.stamp, true), c.accepted) << c.stamp;
        if (c.box.empty()) {
            EXPECT_TRUE(Log().empty()) << c.stamp;
        } else {
            ASSERT_EQ(Log().size(), 1u) << c.stamp;
            EXPECT_EQ(Log()[0], Box(c.box));
        }
        EXPECT_FALSE(DM->ConvertAfterImport);
        // Without messages the same answer, no box.
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        EXPECT_EQ(dev->VersionCheck(&records, c.stamp, false), c.accepted);
        EXPECT_TRUE(Log().empty());
    }
}

// Older-family stamps with versions 0.01, 0.03 and 7.01 must each be accepted without a box and
// set ConvertAfterImport. They also rewrite Param4 and Param16 of type-806 records in place.
TEST_F(DeviceTest, OlderFamilyDataIsRenumbered)
{
    for (const char* stamp : {"SX Version:0.01 Typ:marvo/Qelto_84", "SX Version:0.03 Typ:marvo/Qelto_84",
                              "SX Version:7.01 Typ:marvo/Qelto_84"}) {
        TDatenManager<TDatenStruktur> records("", 0);
        // Where a number moves, it moves up by five in every row here: 52 becomes 57 and 57
        // becomes 62. Param16, the display order, changes only in rows with Param17 set: 3400
        // becomes 4100, 3340 becomes 3540 and 3350 becomes 3600.
        const TDatenStruktur input[] = {
            Record(1, 111, 0),
            Record(10, 806, 1, 3300, 0, 52),   // -> 57
            Record(11, 806, 1, 3305, 0, 53),   // -> 58
            Record(12, 806, 1, 3400, 1, 70),   // number kept, display order 4100
            Record(13, 806, 1, 3400, 0, 68),   // not enabled: unchanged
            Record(14, 806, -1, 4010, 0, 59),  // no scene function: parent -1 -> 64
            Record(15, 806, 99, 4010, 0, 59),  // another parent: unchanged
            Record(20, 6584, 1, 0, 0, 0, 2),   // time switch 2
            Record(21, 806, 20, 3340, 1, 57),  // -> 62, display order 3540
            Record(22, 806, 20, 3310, 0, 54),  // a rule of time switch 1: unchanged here
            Record(23, 6581, 1),               // room-temperature time switch
            Record(24, 806, 23, 3350, 1, 58),  // -> 63, display order 3600
        };
        for (const auto& r : input)
            records.AddDatensatz(&r);
        DM->ConvertAfterImport = false;
        ASSERT_TRUE(dev->VersionCheck(&records, stamp, true)) << stamp;
        EXPECT_TRUE(DM->ConvertAfterImport);
        EXPECT_TRUE(Log().empty());
        // Handle mapped to the expected Param4 and Param16 after conversion. Rows left unchanged
        // are listed too, to show that they are left alone.
        const std::map<int, std::pair<int, int>> expected = {
            {10, {57, 3300}}, {11, {58, 3305}}, {12, {70, 4100}}, {13, {68, 3400}}, {14, {64, 4010}},
            {15, {59, 4010}}, {21, {62, 3540}}, {22, {54, 3310}}, {24, {63, 3600}}};
        for (const auto& [handle, values] : expected) {
            TDatenStruktur r;
            ASSERT_TRUE(records.GetDatenSatzByFeld("Handle", handle, r));
            EXPECT_EQ(r.Param4, values.first) << stamp << " record " << handle;
            EXPECT_EQ(r.Param16, values.second) << stamp << " record " << handle;
        }
        // The conversion edits records in place and neither adds nor removes any.
        EXPECT_EQ(records.Count(), std::size(input));
    }
    // In a direct call, major 1 is refused both with an empty manager and with a null pointer.
    // Major 0 is accepted, and the minor, passed by reference, is raised to 5, the minor of the
    // current stamp.
    int major = 1, minor = 2;
    TDatenManager<TDatenStruktur> records("", 0);
    EXPECT_FALSE(dev->VersionConvertQeltoDBData(&records, major, minor));
    EXPECT_FALSE(dev->VersionConvertQeltoDBData(nullptr, major, minor));
    major = 0;
    EXPECT_TRUE(dev->VersionConvertQeltoDBData(&records, major, minor));
    EXPECT_EQ(minor, 5);
}

// On acceptance, the header's LCID (0x0409) is stored in DeviceTextLcid; on any refusal the preset
// 7 must stay.
TEST_F(DeviceTest, DeviceTextHeader)
{
    const std::string good = "SX Version: 1. 0 Typ:MARVO/DeviceText Device:Dovra LCID:0x0409 CPID: 1252";
    // Each case lists the expected answer, the box's caption and text as logged (newlines already
    // escaped), and whether the stream must be emptied.
    const struct {
        std::string text;
        bool accepted;
        std::string caption, box;  // box empty: none
        bool emptied;
    } cases[] = {
        {good + "\r\n1=Montag\r\n", true, "", "", false},
        {"\r\n" + good + "\r\n", false, "", "", false},
        {"", false, "", "", false},
        {"SX Version: 1. 0 Typ:MARVO/DeviceText Device:Qelto LCID:0x0409 CPID: 1252\r\n1=x\r\n", false, "", "",
         true},
        {"SX Version: 1. 0 Typ:MARVO/DeviceText Device:dovra LCID:0x0409 CPID: 1252\r\n", false,
         "Versions-Überprüfung", "Unbekannter Gerätetyp.\\n", false},
        {"SX Version: 1. 0 Typ:MARVO/DeviceText Device:Dovra LCID:0x0409\r\n", false, "Versions-Überprüfung",
         "Unbekannte Version\\nSX Version: 1. 0 Typ:MARVO/DeviceText Device:Dovra LCID:0x0409", false},
        {"SX Version: 1. 1 Typ:MARVO/DeviceText Device:Dovra LCID:0x0409 CPID: 1252\r\n", false,
         "Versions-Überprüfung", "Falsche Versionsnummer: 1.1\\nErwartete Version:\\n" + kExpected, false},
        {"SX Version: 1. 0 Typ:MARVO/CharacterSet Device:Dovra LCID:0x0409 CPID: 1252\r\n", false,
         "Versions-Überprüfung", "Unbekannter Versionstyp.\\nErwartete Version:\\n" + kExpected, false},
    };
    for (const auto& c : cases) {
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        DM->DeviceTextLcid = 7;
        rtl::TMemoryStream stream;
        stream.WriteString(c.text);
        EXPECT_EQ(dev->VersionCheckDeviceText(&stream), c.accepted) << c.text;
        EXPECT_EQ(DM->DeviceTextLcid, c.accepted ? 0x0409 : 7) << c.text;
        if (c.box.empty()) {
            EXPECT_TRUE(Log().empty()) << c.text;
        } else {
            ASSERT_EQ(Log().size(), 1u) << c.text;
            EXPECT_EQ(Log()[0], "MessageBox|" + c.caption + "|" + c.box + "|Warning|OK|unscripted:OK");
        }
        // The stream is empty afterwards exactly when the case says so or when nothing was written
        // to it.
        EXPECT_EQ(stream.Size() == 0, c.emptied || c.text.empty()) << c.text;
    }
    EXPECT_FALSE(dev->VersionCheckDeviceText(nullptr));
}

TEST_F(DeviceTest, CharacterSetCheck)
{
    // A null stream is refused without any box.
    EXPECT_FALSE(dev->VersionCheckCharData(nullptr));
    EXPECT_TRUE(Log().empty());
    rtl::TMemoryStream bad;
    bad.WriteString("S1 kein Datensatz\r\n");
    EXPECT_FALSE(dev->VersionCheckCharData(&bad));
    ASSERT_EQ(Log().size(), 1u);
    // The device's name is the box's caption; a warning.
    EXPECT_EQ(Log()[0].rfind("MessageBox|Qelto Tastsensor 4fach mit RTR + Display + Uhr|Zeichensatz konnte nicht "
                             "geladen werden!",
                             0),
              0u)
        << Log()[0];
    EXPECT_NE(Log()[0].find("|Warning|OK|"), std::string::npos) << Log()[0];
    EXPECT_NE(Log()[0].find("Importieren Sie im Zeichensatz-Editor einen gültigen Zeichensatz!"), std::string::npos);
    EXPECT_NE(Log()[0].find("TDeviceInstanzQelto::VersionCheckCharData"), std::string::npos);
    // A failed load must leave no partial character map behind.
    EXPECT_TRUE(dev->CharMap.empty());

    rtl::TMemoryStream good;
    ASSERT_TRUE(good.LoadFromFile(DM->CharSetFile));
    EXPECT_TRUE(dev->VersionCheckCharData(&good));
    EXPECT_EQ(dev->CharMap.size(), 256u);
    // Still one entry, so the successful load adds no box.
    EXPECT_EQ(Log().size(), 1u);
}

TEST_F(DeviceTest, ConversionAfterTemplateImport)
{
    // A freshly created device converts without error or box.
    ASSERT_TRUE(dev->CreateNewDevice(main.handle));
    EXPECT_TRUE(dev->ConvertDBDataAfterTemplateImport());
    EXPECT_TRUE(Log().empty());
    // The key 60000 is registered with no object, and the conversion must then report failure.
    dev->PointerList[60000] = nullptr;  // a registration without object
    EXPECT_FALSE(dev->ConvertDBDataAfterTemplateImport());
    // Removed so the device is left as it was created.
    dev->PointerList.erase(60000);
}

// The stored blob is rewritten to look like older-family data: the stamp is replaced and the date
// object's record is given its older number 52. A fresh device loading it must convert without a
// box and find the same handle under 57 and nothing under 52. It must also write back the current
// stamp.
TEST_F(DeviceTest, OlderFamilyBlobIsConvertedOnLoad)
{
    ASSERT_TRUE(dev->GetDataFromServer(main.handle, false));
    std::string blob = Blob();
    const std::string current = "Version=" + kExpected;
    blob.replace(blob.find(current), current.size(), "Version=SX Version:0.01 Typ:marvo/Qelto_84");
    // The date object had number 52 in the older family.
    TEtsObjekt* date = dev->GetObjectFromObjectNr(57);
    ASSERT_NE(date, nullptr);
    // The current record line is taken before the copy is changed, so it can be found in the blob
    // and replaced by the older line.
    const std::string line = dev->GetDatenSatz(date)->GetDatensatz();
    TDatenStruktur older = *dev->GetDatenSatz(date);
    older.Param4 = 52;
    blob.replace(blob.find(line), line.size(), older.GetDatensatz());
    ASSERT_TRUE(StoreBlob(blob));

    // Cleared so the check after loading shows that the load itself asked for conversion.
    DM->ConvertAfterImport = false;
    auto again = NewDevice();
    ASSERT_TRUE(again->GetDataFromServer(main.handle, false));
    // The text after << is only built when the check fails, so front() is only read from a
    // non-empty log.
    EXPECT_TRUE(Log().empty()) << Log().front();
    EXPECT_TRUE(DM->ConvertAfterImport);
    TEtsObjekt* converted = again->GetObjectFromObjectNr(57);
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->GetHandle(), older.Handle);
    EXPECT_EQ(again->GetObjectFromObjectNr(52), nullptr);
    // Written back with the current stamp.
    ASSERT_TRUE(again->WriteBlob());
    EXPECT_NE(Blob().find(current), std::string::npos);
    main.dev = dev.get();
}
