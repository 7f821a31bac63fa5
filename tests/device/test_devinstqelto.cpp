// The display device's instance: identity, the default tree of a new device,
// rebuilding from stored records and writing back.
#include "tests/device/DeviceFixture.h"

#include "app/TextCatalogue.h"
#include "devicedata/TaggedStream.h"
#include "platform/dovralib/QeltoSystem.h"
#include "platform/marvoetsh/ObjektBasis.h"
#include "platform/win/FileIo.h"

#include <QGuiApplication>

#include <algorithm>
#include <map>

namespace {

// A business object of any Datentyp.
class AnyObject : public TDataBasis {
public:
    // Everything but the Datentyp is fixed, so the cases of a test differ only in what GetDatentyp
    // reports.
    AnyObject(short typ) : TDataBasis(nullptr, 0, 0, "x", 0), typ_(typ) {}
    short GetDatentyp() const override { return typ_; }

private:
    short typ_;
};

// True when any log line contains part as a substring; an empty log gives false.
bool LogHas(const std::vector<std::string>& log, const std::string& part)
{
    return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

}  // namespace

// GetDeviceName is read after each change of the project parameter, so it must follow the
// parameter current at the call and not one read before.
TEST_F(DeviceTest, VersionAndDeviceNameFollowTheTypeNumber)
{
    // Before any change the fixture's type number is in force, and it yields the suffix 84.
    EXPECT_EQ(dev->GetVersion(), "SX Version:0.05 Typ:MARVO/Dovra_84");
    const struct {
        int type;
        const char* name;
    } cases[] = {
        {84, "Qelto Tastsensor 4fach mit RTR + Display + Uhr"},
        {116, "Qelto IR-Tastsensor 4fach mit RTR + Display + Uhr"},
        {34, "Qelto IR-Tastsensor 2fach mit RTR"},
        {2, "Qelto Tastsensor 2fach mit RTR"},
        {0x50, "Qelto Tastsensor 0fach mit RTR + Display + Uhr"},
        {0x100 | 22, "Qelto Tastsensor 6fach mit RTR + Display"},
    };
    for (const auto& c : cases) {
        SetProjectParam("Gerätetyp", c.type);
        EXPECT_EQ(dev->GetDeviceName(), c.name) << c.type;
    }
    // The version string carries the type number as well, so it changes with the same parameter.
    SetProjectParam("Gerätetyp", 116);
    EXPECT_EQ(dev->GetVersion(), "SX Version:0.05 Typ:MARVO/Dovra_116");
    // None of the calls above may raise a message box.
    EXPECT_TRUE(Log().empty());
}

// Known types return true and write their name; unknown types return false and leave the target as
// it was, which is why each case presets it to "unverändert".
TEST_F(DeviceTest, DefaultNamesByDatentyp)
{
    const struct {
        short typ;
        bool known;
        const char* name;
    } cases[] = {
        {6551, true, "Anzeige"},          {6585, true, "Datum/Uhrzeit"},  {6584, true, "Schaltuhr %d"},
        {6580, true, "Stellgrößen- und Status-Ausgabe"},                  {6594, true, "Raumtemperaturmessung"},
        {203, false, "unverändert"},      {6555, false, "unverändert"},   {6568, false, "unverändert"},
        {111, false, "unverändert"},
    };
    for (const auto& c : cases) {
        AnyObject object(c.typ);
        std::string name = "unverändert";
        EXPECT_EQ(dev->GetDefaultName(&object, &name), c.known) << c.typ;
        EXPECT_EQ(name, c.name) << c.typ;
    }
    std::string name;
    // A null object or a null target is refused before anything is written.
    EXPECT_FALSE(dev->GetDefaultName(nullptr, &name));
    AnyObject display(6551);
    EXPECT_FALSE(dev->GetDefaultName(&display, nullptr));
    // A record of type 806 that is no communication object.
    AnyObject fake806(806);
    // The type alone is not enough for 806: an object that only reports that type gets no name.
    EXPECT_FALSE(dev->GetDefaultName(&fake806, &name));
}

// CreateNewDevice writes the display order values into the project; with a clock both 3300 and
// 3305 are 2, against 1 in the test without a clock below.
TEST_F(DeviceTest, NewDeviceWithClockGetsItsDefaultTree)
{
    ASSERT_TRUE(dev->CreateNewDevice(main.handle));
    EXPECT_TRUE(Log().empty()) << Log().front();
    EXPECT_EQ(DisplayOrderValue(3300), 2);
    EXPECT_EQ(DisplayOrderValue(3305), 2);
    EXPECT_EQ(DisplayOrderValue(4100), 1);

    auto* system = dev->GetPointerFromSystem();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->GetName(false), "Qelto Tastsensor 4fach mit RTR + Display + Uhr");
    EXPECT_EQ(system->GetAnzahlTasten(), 4);
    // The system object takes its id from the fixture's record.
    EXPECT_EQ(system->GetDeviceId(), std::int32_t{record.DeviceId});

    const auto displays = Records(6551);
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_EQ(displays[0].Name, "Anzeige");
    EXPECT_EQ(displays[0].Param1, 2);
    EXPECT_EQ(displays[0].Parent, system->GetHandle());
    const auto clocks = Records(6585);
    ASSERT_EQ(clocks.size(), 1u);
    EXPECT_EQ(clocks[0].Name, "Datum/Uhrzeit");
    EXPECT_EQ(clocks[0].Param1, 9);
    ASSERT_NE(dev->GetPointerFromDisplay(), nullptr);

    // Communication objects of the system: number -> (display order,
    // position); those of the push-button sensor lie below its objects.
    std::map<int, std::pair<int, int>> objects;
    for (const auto& r : Records(806))
        if (r.Parent == system->GetHandle())
            objects[r.Param4] = {r.Param16, r.Param1};
    // Whole-map equality also proves that no further communication objects hang below the system
    // object.
    const std::map<int, std::pair<int, int>> expected = {
        {57, {3300, -443}}, {150, {3300, -350}}, {58, {3305, -342}}, {151, {3305, -249}}, {73, {4100, -227}}};
    EXPECT_EQ(objects, expected);
    // With a clock the objects 57 and 58 keep their flags.
    EXPECT_FALSE(dev->GetObjectFromObjectNr(57)->GetEnableCellFlag());
    for (const auto& node : form.tree.nodes)  // the communication objects' nodes only
        EXPECT_EQ(node->Data()->GetDatentyp(), 806);
    EXPECT_EQ(Records(6552).size(), 1u) << "the push-button sensor is on";
}

class DeviceWithoutClock : public DeviceTest {
protected:
    // Type 20 is the case whose expected tree has no clock record.
    int TypeNumber() const override { return 20; }
};

// Without a clock each block gets a single object, 57 or 58, and 59 is never made.
TEST_F(DeviceWithoutClock, GetsOneObjectPerBlockAndUnlocksItsCells)
{
    ASSERT_TRUE(dev->CreateNewDevice(main.handle));
    EXPECT_EQ(DisplayOrderValue(3300), 1);
    EXPECT_EQ(DisplayOrderValue(3305), 1);
    for (int nr : {57, 58}) {
        TEtsObjekt* object = dev->GetObjectFromObjectNr(nr);
        ASSERT_NE(object, nullptr) << nr;
        EXPECT_TRUE(object->GetEnableCellFlag());
        EXPECT_FALSE(object->GetSpecialFlag());
        // The unlocked cell must reach the stored record's Bool8, not only the object in memory.
        EXPECT_TRUE(dev->GetDatenSatz(object)->Bool8) << "written into the record";
    }
    EXPECT_EQ(dev->GetObjectFromObjectNr(59), nullptr);
    // No clock record exists, yet the display record is still built.
    EXPECT_TRUE(Records(6585).empty());
    EXPECT_EQ(Records(6551).size(), 1u);
}

// Each part builds the device again on the same instance, so the record counts also show whether
// an earlier build was replaced or added to.
TEST_F(DeviceTest, InitModes)
{
    // An init mode without meaning builds the full default device.
    dev->SetModus(7);
    // Mode 7 has no meaning, so the full default tree is built and the mode reads 0 afterwards.
    ASSERT_TRUE(dev->CreateNewDevice(main.handle));
    EXPECT_EQ(dev->GetModus(), 0);
    EXPECT_EQ(Records(6551).size(), 1u);

    // Mode 2 without its file asks the user; a cancelled import builds the
    // default tree after the message.
    main.calls.clear();
    // A false answer from main makes the import end cancelled, as the expected message and counts
    // show.
    main.answer = false;
    dev->SetModus(2);
    dev->SetInitFileCreate(dir.File("fehlt.bup"));
    ASSERT_TRUE(dev->CreateNewDevice(main.handle));
    // The user is asked once; the data import itself is never reached.
    EXPECT_EQ(std::count(main.calls.begin(), main.calls.end(), "ImportUserDaten"), 1);
    EXPECT_EQ(std::count(main.calls.begin(), main.calls.end(), "DatenImport"), 0);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0], "MessageBox|Gerät erzeugen|Die Initialisierung erfolgt ohne weitere Daten.|Warning|OK|unscripted:OK");
    // After the cancel the mode falls back to 0, and the default tree is built after the warning.
    EXPECT_EQ(dev->GetModus(), 0);
    EXPECT_EQ(Records(6551).size(), 1u);
    // Nothing of the first build survived.
    EXPECT_EQ(Records(111).size(), 1u);

    // A successful import is the configuration.
    main.answer = true;
    // With a true answer the import succeeds: mode 1 stays, and no default display record is made
    // because the import stands for the configuration.
    dev->SetModus(1);
    ASSERT_TRUE(dev->CreateNewDevice(main.handle));
    EXPECT_EQ(dev->GetModus(), 1);
    EXPECT_TRUE(Records(6551).empty());
    EXPECT_EQ(Records(111).size(), 1u);
}

TEST_F(DeviceTest, NoKeysNoConfiguration)
{
    // A device that had a configuration loses it, its system object too.
    ASSERT_TRUE(dev->CreateNewDevice(main.handle));
    // With zero keys the build fails and the configuration made just before is removed.
    SetProjectParam("Anzahl Tasten", 0);
    EXPECT_FALSE(dev->CreateNewDevice(main.handle));
    EXPECT_EQ(dev->GetDevice(), nullptr);
    EXPECT_TRUE(dev->PointerList.empty());
    // Only the device's own objects go; the display order values written to the project stay.
    EXPECT_EQ(DisplayOrderValue(3300), 2) << "the project keeps its parameters";
    // Without the project link nothing is built either.
    main.cdi = nullptr;
    EXPECT_FALSE(dev->CreateNewDevice(main.handle));
    // The fixture's link is put back for the tests that follow.
    main.cdi = cdi.get();
}

// After the default build one display and one clock exist, so a second of either is refused, and a
// null parent is refused too.
TEST_F(DeviceTest, CreateDisplayRefusesASecondOne)
{
    ASSERT_TRUE(dev->CreateNewDevice(main.handle));
    EXPECT_FALSE(dev->CreateDisplay(main.handle, dev->GetDevice(), true));
    EXPECT_FALSE(dev->CreateDatumUhrzeitSenden(main.handle, dev->GetDevice(), true));
    EXPECT_FALSE(dev->CreateDisplay(main.handle, nullptr, true));
    EXPECT_EQ(Records(6551).size(), 1u);
    EXPECT_EQ(Records(6585).size(), 1u);
}

TEST_F(DeviceTest, StoredNewDeviceHasTheVersionBlockInOrder)
{
    // With true and nothing stored, the load builds a new device and stores it, so Blob holds the
    // freshly written data.
    ASSERT_TRUE(dev->GetDataFromServer(main.handle, true));
    const std::string blob = Blob();
    const auto version = Lines(Section(blob, "Version"));
    // The version block has exactly eight lines in a fixed order; rfind(key, 0) == 0 is a
    // starts-with test.
    ASSERT_EQ(version.size(), 8u) << Section(blob, "Version");
    const char* keys[] = {"Create=", "Version=", "SW-Created-Version=", "SW-Created-Date=",
                          "SW-Name=", "SW-Version=", "DeviceId=", "DeviceName="};
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(version[i].rfind(keys[i], 0), 0u) << version[i];
    EXPECT_EQ(version[1], "Version=SX Version:0.05 Typ:MARVO/Dovra_84");
    EXPECT_EQ(version[6], "DeviceId=" + std::to_string(record.DeviceId));
    EXPECT_EQ(version[7], "DeviceName=Qelto Tastsensor 4fach mit RTR + Display + Uhr");

    // The sections after the records, in their order.
    std::vector<std::size_t> at;
    // Searching for CRLF plus the tag only matches a tag at the start of a line.
    for (const char* tag : {"<Version>", "<DB>", "<CompData>", "<CharSet>", "<DeviceText>", "<ExpandedTreeNodes 1>"})
        at.push_back(blob.find(std::string("\r\n") + tag));
    // A missing tag gives npos, which sorts last, so the order check alone would pass; the next
    // line therefore requires every tag to be found.
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
    EXPECT_EQ(std::count(at.begin(), at.end(), std::string::npos), 0);
    // GlobalParam is left out unless BlobHasGlobalParam is set, as the round-trip test does.
    EXPECT_EQ(blob.find("<GlobalParam>"), std::string::npos);

    // The device was opened from what was stored.
    ASSERT_EQ(Records(6551).size(), 1u);
    EXPECT_EQ(Records(6551)[0].Name, "Anzeige");
    ASSERT_EQ(Records(6585).size(), 1u);
    EXPECT_EQ(Records(6585)[0].Name, "Datum/Uhrzeit");
    EXPECT_EQ(DisplayOrderValue(3300), 2);
    EXPECT_EQ(DisplayOrderValue(3305), 2);
    EXPECT_EQ(DisplayOrderValue(4100), 1);
    ASSERT_NE(dev->GetPointerFromSystem(), nullptr);
    EXPECT_EQ(dev->GetPointerFromSystem()->GetPhysAdr(), "01.01.001");
    EXPECT_NE(dev->GetPointerFromDisplay(), nullptr);
    EXPECT_EQ(dev->DeviceTextStream->Bytes().rfind("SX Version: 1. 0 Typ:MARVO/DeviceText", 0), 0u);
    EXPECT_EQ(DM->DeviceTextLcid, 1031);
    EXPECT_FALSE(dev->CharMap.empty());
    // Any message box turns into a failure that shows its text.
    for (const auto& line : Log())
        ADD_FAILURE() << line;
}

TEST_F(DeviceTest, StoredDeviceRoundTripsThroughObjects)
{
    ASSERT_TRUE(dev->GetDataFromServer(main.handle, true));
    // The expanded node numbers are written in the order given, e.g. 5, 2, 3 becomes the section
    // "5\r\n2\r\n3".
    form.expanded = {5, 2, 3};
    DM->BlobHasGlobalParam = true;
    ASSERT_TRUE(dev->WriteBlob());
    const std::string first = Blob();
    const std::string createdVersion = DM->SwCreatedVersion;

    // Another instance loads it, builds the objects and writes it back.
    DM->SwCreatedVersion = "anders";
    auto again = NewDevice();
    ASSERT_TRUE(again->GetDataFromServer(main.handle, false));
    EXPECT_EQ(DM->SwCreatedVersion, createdVersion);
    EXPECT_TRUE(DM->BlobHasGlobalParam);
    ASSERT_TRUE(again->WriteBlob());
    const std::string second = Blob();
    // Section gives "<missing>" for an absent section, so the first check makes sure each compared
    // section really exists.
    for (const char* name : {"DB", "CompData", "CharSet", "DeviceText", "ExpandedTreeNodes 1", "GlobalParam"}) {
        EXPECT_NE(Section(first, name), "<missing>") << name;
        EXPECT_EQ(Section(first, name), Section(second, name)) << name;
    }
    EXPECT_EQ(Section(second, "CharSet").rfind("SX Version: 1. 0 Typ:MARVO/CharacterSet", 0), 0u);
    EXPECT_GT(Lines(Section(second, "DB")).size(), 7u);
    EXPECT_EQ(Section(second, "ExpandedTreeNodes 1"), "5\r\n2\r\n3");
    auto v1 = Lines(Section(first, "Version"));
    auto v2 = Lines(Section(second, "Version"));
    ASSERT_EQ(v1.size(), v2.size());
    // Index 0 is the Create line, the time of writing, so it is skipped.
    for (std::size_t i = 1; i < v1.size(); ++i)  // all but the date of writing
        EXPECT_EQ(v1[i], v2[i]);
    // The fixture's main is pointed back at its own device, as in each test that makes a second
    // instance.
    main.dev = dev.get();
}

// The time of writing tells when the data last changed: data written again
// as the project holds them leave the stored bytes as they are (an old time
// is no reason to write a new one); a change of a record renews it.
TEST_F(DeviceTest, TheTimeOfWritingChangesOnlyWithTheData)
{
    ASSERT_TRUE(dev->GetDataFromServer(main.handle, false));
    ASSERT_TRUE(dev->WriteBlob());  // the load added the physical address
    std::string stored = Blob();
    const std::string key = "\r\nCreate=";
    const auto at = stored.find(key);
    ASSERT_NE(at, std::string::npos);
    const auto value = at + key.size();
    // The value of Create is overwritten with a fixed old time, keeping the line's CRLF.
    stored.replace(value, stored.find("\r\n", value) - value, "01.01.2000 00:00:00");
    ASSERT_TRUE(StoreBlob(stored));

    // The data are unchanged, so writing must keep the stored bytes exactly, old time included.
    ASSERT_TRUE(dev->WriteBlob());
    EXPECT_EQ(Blob(), stored);
    const std::string head = "</BlobInfo>\r\n";
    // The data stream holds everything after the BlobInfo header, byte for byte.
    EXPECT_EQ(dev->DatenStream->Bytes(), stored.substr(stored.find(head) + head.size()))
        << "the stream holds what was stored";

    TDataBasis* display = dev->GetPointerFromDisplay();
    ASSERT_NE(display, nullptr);
    // Renaming the display and writing it is a change of a record, so the next WriteBlob must
    // write a new time.
    display->SetName("Anzeige neu");
    ASSERT_TRUE(dev->WriteData(display));
    ASSERT_TRUE(dev->WriteBlob());
    const std::string changed = Blob();
    EXPECT_NE(changed.find("Anzeige neu"), std::string::npos);
    EXPECT_EQ(changed.find("Create=01.01.2000 00:00:00"), std::string::npos);
    EXPECT_NE(changed.find(key), std::string::npos);
}

// Two records are appended at the end of the DB section: one of an unknown type and one that
// repeats the display's handle.
TEST_F(DeviceTest, StoreOrderDuplicateHandleAndUnknownTyp)
{
    ASSERT_TRUE(dev->GetDataFromServer(main.handle, false));
    const std::string blob = Blob();
    const std::string db = Section(blob, "DB");
    // Two more records: one of a type no unit takes, one with the handle of
    // the display.
    const int displayHandle = dev->GetPointerFromDisplay()->GetHandle();
    const int system = dev->GetDevice()->GetSystemHandle();
    const int parent = dev->GetDevice()->GetHandle();
    TDatenStruktur unknown;
    unknown.Handle = 900;
    // The comma and quotes in the name check that the record line survives quoting on the way in
    // and out.
    unknown.Name = "Fremd, \"mit\" Zeichen";
    unknown.Typ = 6599;
    unknown.Parent = parent;
    unknown.System = system;
    unknown.Param5 = 77;
    unknown.String2 = "Text";
    TDatenStruktur duplicate;
    duplicate.Handle = displayHandle;
    duplicate.Name = "Doppelt";
    duplicate.Typ = 6551;
    duplicate.Parent = parent;
    duplicate.System = system;
    const std::string unknownLine = unknown.GetDatensatz();
    std::string changed = blob;
    const std::string close = "\r\n</DB>";
    // Both lines go just before the closing tag, so the duplicate comes after the display's own
    // record.
    changed.insert(changed.find(close), "\r\n" + unknownLine + "\r\n" + duplicate.GetDatensatz());
    ASSERT_TRUE(StoreBlob(changed));

    auto again = NewDevice();
    ASSERT_TRUE(again->GetDataFromServer(main.handle, false));
    // Only the unknown type raises a warning; the duplicate handle is dropped without a message.
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0], "MessageBox|TDeviceInstanzQelto::InitDataMainStruktur|Unbekannter Typ: 6599\\nName: Fremd, "
                        "\"mit\" Zeichen|Warning|OK|unscripted:OK");
    // The first record of the handle counts: the display keeps its name.
    EXPECT_EQ(again->GetPointerFromDisplay()->GetName(false), "Anzeige");
    EXPECT_EQ(again->FindHandle(900), nullptr);
    ASSERT_TRUE(again->WriteBlob());
    const auto lines = Lines(Section(Blob(), "DB"));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), unknownLine), 1);
    // The duplicate is not written back at all.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("Doppelt") != std::string::npos; }),
              0);
    main.dev = dev.get();
}

TEST_F(DeviceTest, VersionMismatchShowsTwoBoxesAndRefusesToLoad)
{
    ASSERT_TRUE(dev->GetDataFromServer(main.handle, false));
    std::string blob = Blob();
    const std::string current = "Version=SX Version:0.05 Typ:MARVO/Dovra_84";
    // Only the version number in the stored version line changes; the type part stays.
    blob.replace(blob.find(current), current.size(), "Version=SX Version:0.04 Typ:MARVO/Dovra_84");
    ASSERT_TRUE(StoreBlob(blob));

    // The load fails with two boxes, builds no objects and writes nothing back.
    auto again = NewDevice();
    EXPECT_FALSE(again->GetDataFromServer(main.handle, false));
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[0], "MessageBox|Versions-Überprüfung|Falsche Versionsnummer: 0.4\\nErwartete Version:\\nSX "
                        "Version:0.05 Typ:MARVO/Dovra_84|Warning|OK|unscripted:OK");
    EXPECT_EQ(Log()[1], "MessageBox|Fehler|Versionskonflikt!\\nDie installierte Software kann die Daten nicht "
                        "lesen.\\nBitte installieren Sie die benötigte Version.\\n\\nErwartet: SX Version:0.05 "
                        "Typ:MARVO/Dovra_84\\nVorhanden: SX Version:0.04 Typ:MARVO/Dovra_84\\n\\nBitte installieren "
                        "Sie eine neue Software.|Error|OK|unscripted:OK");
    EXPECT_TRUE(again->PointerList.empty());
    EXPECT_EQ(Blob(), blob) << "nothing written back";
    main.dev = dev.get();
}

TEST_F(DeviceTest, StoredDataWhoseRecordsCannotAllBeReadAreRefusedWithTheReason)
{
    // A version section that is well formed, for the cases that fail later in the data.
    const std::string version = "<Version>\r\nVersion=SX Version:0.05 Typ:MARVO/Dovra_84\r\n</Version>\r\n";
    // A minimal record line: three values followed by 38 empty fields.
    const std::string record = "1,\"a\",111" + std::string(38, ',') + "\r\n";
    const struct {
        const char* what;
        std::string stream;
        std::string reason;
    } cases[] = {
        {"no version entry", "<Version>\r\nCreate=heute\r\n</Version>\r\n<DB>\r\n</DB>\r\n",
         "Versionsinformation nicht gefunden."},
        {"no version section", "<DB>\r\nx\r\n</DB>\r\n", "Der Abschnitt „Version“ fehlt."},
        {"version section cut", "<Version>\r\nVersion=SX Version:0.05",
         "Der Abschnitt „Version“ ist nicht abgeschlossen: die Daten sind abgeschnitten."},
        {"no records section", version, "Der Abschnitt „DB“ fehlt."},
        {"records without closing tag", version + "<DB>\r\n" + record + record,
         "Der Abschnitt „DB“ ist nicht abgeschlossen: die Daten sind abgeschnitten."},
        {"a line that is no record", version + "<DB>\r\n" + record + "H\r\nK\r\n1,2,3\r\n</DB>\r\n",
         "Zeile 2 des Abschnitts „DB“ ist kein Datensatz: „H“"},
        {"a NUL byte in a record", version + "<DB>\r\n#Kopf\r\n" + record + std::string("1,\"b\0c\",", 8) + record +
                                       "</DB>\r\n",
         "Zeile 3 des Abschnitts „DB“ ist kein Datensatz: „1,\"b\\x00c\",1,\"a\",111" + std::string(23, ',') + "...“"},
        {"random bytes", std::string("\x8f\x01<D\xff\r\n\x00\x7f", 10), "Der Abschnitt „Version“ fehlt."},
    };
    // The device is built first so that each case can show that a failed read keeps the objects it
    // already had.
    ASSERT_TRUE(dev->CreateNewDevice(main.handle));
    const std::size_t objects = dev->PointerList.size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The modal log is reset and scripted per case, so exactly one box belongs to each case.
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        dev->DatenStream->Clear();
        dev->DatenStream->WriteString(c.stream);
        std::list<int> handles;
        // A refused read returns false, gives no handles and leaves the reason in LeseFehler.
        EXPECT_FALSE(dev->CopyDBDatenToStruktur(&handles));
        EXPECT_TRUE(handles.empty());
        EXPECT_EQ(dev->LeseFehler, c.reason);
        ASSERT_EQ(Log().size(), 1u);
        // The box text is a fixed head, the reason, then a fixed tail.
        EXPECT_EQ(Log()[0], "MessageBox|Fehler|Die gespeicherten Gerätedaten können nicht gelesen werden:\\n" +
                                c.reason +
                                "\\n\\nDas Gerät wird nicht mit diesen Daten geöffnet; die gespeicherten Daten "
                                "bleiben unverändert.|Error|OK|unscripted:OK");
        // A refused read leaves the objects and the data stream as they were.
        EXPECT_EQ(dev->PointerList.size(), objects) << "the device keeps what it had";
        EXPECT_EQ(dev->DatenStream->Bytes(), c.stream);
    }
}

TEST_F(DeviceTest, BrokenStoredDataTakeTheSaveCopyOrNothingAndStayAsTheyAre)
{
    ASSERT_TRUE(dev->GetDataFromServer(main.handle, true));
    const std::string good = Blob();
    const std::size_t dbEnd = good.find("</DB>");
    ASSERT_NE(dbEnd, std::string::npos);
    // Cutting at "</DB>" leaves the records section without its closing tag.
    const std::string broken = good.substr(0, dbEnd);  // cut inside the records
    ASSERT_TRUE(StoreBlob(broken));

    // Without a save copy the device is not opened, and a device whose load
    // failed has nothing of its own to write back.
    auto again = NewDevice();
    ui::Modal().ClearLog();
    EXPECT_FALSE(again->GetDataFromServer(main.handle, true));
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_TRUE(LogHas(Log(), "Der Abschnitt „DB“ ist nicht abgeschlossen")) << Log()[0];
    EXPECT_TRUE(again->PointerList.empty());
    // A device whose load failed has nothing to write, so WriteBlob fails and the stored bytes
    // stay the same.
    EXPECT_FALSE(again->WriteBlob());
    EXPECT_EQ(Blob(), broken);

    // With a save copy the device opens from it after the reason and the
    // copy's date; the stored data stay until the user saves.
    ASSERT_TRUE(win::WriteWholeFileAtomic(again->AutoSaveFile, good));
    ui::Modal().ClearLog();
    // The save copy is opened after two boxes: the stored data's reason, then a confirmation with
    // the copy's date.
    EXPECT_TRUE(again->GetDataFromServer(main.handle, true));
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_TRUE(LogHas({Log()[0]}, "Der Abschnitt „DB“ ist nicht abgeschlossen")) << Log()[0];
    EXPECT_EQ(Log()[1].rfind("MessageBox|Bestätigen|Letzte Datensicherung: ", 0), 0u) << Log()[1];
    EXPECT_TRUE(again->LeseFehler.empty());
    // The copy gives as many objects as the original device had.
    EXPECT_EQ(again->PointerList.size(), dev->PointerList.size());
    // Opening from the copy does not write over the broken stored data.
    EXPECT_EQ(Blob(), broken);

    // A save copy that is broken too opens nothing.
    auto third = NewDevice();
    ASSERT_TRUE(win::WriteWholeFileAtomic(third->AutoSaveFile, broken));
    ui::Modal().ClearLog();
    EXPECT_FALSE(third->GetDataFromServer(main.handle, true));
    // A broken copy as well: three boxes, nothing opened, nothing written.
    EXPECT_EQ(Log().size(), 3u);
    EXPECT_EQ(Blob(), broken);
    main.dev = dev.get();
}

// Records without the device's system object (its record lost or of
// another type, or no records at all) are no device: they are refused like
// records that cannot be read, never opened as an empty device that could
// not be stored again.
TEST_F(DeviceTest, StoredDataWithoutTheSystemObjectAreRefused)
{
    ASSERT_TRUE(dev->GetDataFromServer(main.handle, true));
    const std::string good = Blob();
    const std::size_t db = good.find("<DB>\r\n"), dbEnd = good.find("</DB>");
    // The system record is found by type 111 followed by zero fields; its leading comma makes it
    // match only a whole field.
    const std::size_t system = good.find(",111,0,0,0,");
    ASSERT_NE(db, std::string::npos);
    ASSERT_NE(dbEnd, std::string::npos);
    ASSERT_NE(system, std::string::npos);
    std::string retyped = good;
    // The five replaced characters are ",111," so only the type field changes.
    retyped.replace(system, 5, ",119,");
    const struct {
        const char* what;
        std::string blob;
    } cases[] = {
        {"system record of another type", retyped},
        {"no records at all", good.substr(0, db + 6) + good.substr(dbEnd)},
    };
    // The reason comes from the text catalogue, not from a literal in this file.
    const std::string box = "MessageBox|Fehler|Die gespeicherten Gerätedaten können nicht gelesen werden:\\n" +
                            LoadCatalogueText(31783) +
                            "\\n\\nDas Gerät wird nicht mit diesen Daten geöffnet; die gespeicherten Daten bleiben "
                            "unverändert.|Error|OK|unscripted:OK";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(StoreBlob(c.blob));
        auto again = NewDevice();  // without a save copy
        ui::Modal().ClearLog();
        EXPECT_FALSE(again->GetDataFromServer(main.handle, true));
        ASSERT_FALSE(Log().empty());
        EXPECT_EQ(Log().back(), box);
        EXPECT_FALSE(again->WriteBlob());
        EXPECT_EQ(Blob(), c.blob) << "the stored data stay as they are";

        // With a save copy the device opens from it.
        ASSERT_TRUE(win::WriteWholeFileAtomic(again->AutoSaveFile, good));
        ui::Modal().ClearLog();
        EXPECT_TRUE(again->GetDataFromServer(main.handle, true));
        EXPECT_TRUE(LogHas(Log(), "Letzte Datensicherung: "));
        ASSERT_NE(again->GetDevice(), nullptr);
        EXPECT_EQ(again->PointerList.size(), dev->PointerList.size());
        EXPECT_EQ(Blob(), c.blob);
        // The save copy is removed so the next case starts without one.
        std::remove(again->AutoSaveFile.c_str());
    }
    main.dev = dev.get();
}

TEST_F(DeviceTest, CutSideSectionsAreRebuiltFromTheDefaultsWithAWarning)
{
    ASSERT_TRUE(dev->GetDataFromServer(main.handle, true));
    const std::string good = Blob();
    const std::size_t charSet = good.find("<CharSet>"), deviceText = good.find("<DeviceText>");
    const std::size_t compData = good.find("<CompData>");
    // The cut offsets below depend on this section order.
    ASSERT_LT(compData, charSet);
    ASSERT_LT(charSet, deviceText);
    const std::string warning = "MessageBox|Achtung|Die gespeicherten Gerätedaten sind abgeschnitten. Diese "
                                "Abschnitte werden aus den Vorgaben neu erstellt:";
    const struct {
        const char* what;
        std::string stream;
        const char* lost;  // the sections named in the warning, none: no warning
    } cases[] = {
        {"cut in the compiler data", good.substr(0, compData + 14), "\\n„CharSet“\\n„DeviceText“"},
        {"cut in the character set", good.substr(0, charSet + 40), "\\n„CharSet“\\n„DeviceText“"},
        {"cut in the device texts", good.substr(0, deviceText + 20), "\\n„DeviceText“"},
        {"cut after the device texts", good.substr(0, good.find("</DeviceText>") + 15), nullptr},
        // Older data without these sections take the defaults without a word.
        {"sections missing, nothing cut", good.substr(0, compData), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui::Modal().ClearLog();
        auto again = NewDevice();
        again->DatenStream->Clear();
        again->DatenStream->WriteString(c.stream);
        std::list<int> handles;
        // The records are whole in every case, so the read succeeds and gives handles.
        EXPECT_TRUE(again->CopyDBDatenToStruktur(&handles));
        EXPECT_FALSE(handles.empty());
        if (c.lost) {
            ASSERT_EQ(Log().size(), 1u);
            EXPECT_EQ(Log()[0], warning + c.lost + "|Warning|OK|unscripted:OK");
        } else {
            EXPECT_TRUE(Log().empty()) << Log()[0];
        }
        // Whatever was cut, both streams end up filled, from the defaults if not from the data.
        EXPECT_GT(again->CharSetStream->Size(), 0);
        EXPECT_GT(again->DeviceTextStream->Size(), 0);
    }
    main.dev = dev.get();
}

TEST_F(DeviceTest, CorruptStoredDataNeitherCrashesNorHangs)
{
    ASSERT_TRUE(dev->GetDataFromServer(main.handle, true));
    const std::string blob = Blob();
    const std::size_t dbStart = blob.find("<DB>"), dbEnd = blob.find("</DB>");
    ASSERT_LT(dbStart, dbEnd);
    std::vector<std::string> corrupt;
    // Cut anywhere.
    for (std::size_t n = 0; n < blob.size(); n += blob.size() / 40 + 1)
        corrupt.push_back(blob.substr(0, n));
    // Bytes of the records changed.
    unsigned seed = 12345;
    // A linear congruential generator with a fixed seed gives the same corruptions on every run;
    // the shift drops its weakest low bits.
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    const char bytes[] = {',', '\r', '\n', '<', '-', '0', '9', 'x', '\0', '"'};
    // Sixty variants, each with four bytes inside the records section set to characters that
    // matter to the record syntax.
    for (int i = 0; i < 60; ++i) {
        std::string b = blob;
        for (int k = 0; k < 4; ++k)
            b[dbStart + next() % (dbEnd - dbStart)] = bytes[next() % sizeof bytes];
        corrupt.push_back(b);
    }
    // Records that name each other as parent or continuation, a second
    // system record, handles 0 and negative.
    const int system = dev->GetDevice()->GetSystemHandle();
    const int root = dev->GetDevice()->GetHandle();
    // Builds one record line with the fields that matter here; the name is fixed.
    auto line = [&](int handle, short typ, int parent, int next) {
        TDatenStruktur r;
        r.Handle = handle;
        r.Typ = typ;
        r.Parent = parent;
        r.System = system;
        r.Next = next;
        r.Name = "Fremd";
        return r.GetDatensatz() + "\r\n";
    };
    // A two-record cycle in parent and next, a self-reference, a second record of type 111 besides
    // one reusing the root's handle, and handles 0 and -5.
    const std::string hostile[] = {
        line(901, 6551, 902, 902) + line(902, 6585, 901, 901),
        line(903, 6551, 903, 903),
        line(root, 111, root, 0) + line(904, 111, 904, 0),
        line(0, 806, root, 0) + line(-5, 6551, -5, -5),
    };
    for (const auto& records : hostile) {
        std::string b = blob;
        // The records are inserted right after the "<DB>" line, so they come before the stored
        // records.
        b.insert(blob.find("\r\n", dbStart) + 2, records);
        corrupt.push_back(b);
    }
    int i = 0;
    for (const auto& b : corrupt) {
        ASSERT_TRUE(StoreBlob(b));
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        auto again = NewDevice();
        try {
            const bool opened = again->GetDataFromServer(main.handle, true);
            // An opened device is also queried and reset, so that bad links come out in use, not
            // only while loading.
            if (opened) {
                std::list<TDataBasis*> all;
                for (short typ : {806, 6551, 6585})
                    again->GetAllPointerFromDatentyp(typ, &all, nullptr, true);
                again->Reset(false);
            }
            const bool stored = again->WriteBlob();
            // The write is checked only when nothing was loaded; otherwise writing may succeed
            // with repaired data.
            if (!opened && !again->GetDevice()) {
                // Nothing of its own was loaded: nothing is written.
                EXPECT_FALSE(stored) << i;
                EXPECT_EQ(Blob(), b) << i;
            }
        } catch (const std::exception& e) {
            // An exception is reported with the index of the corrupt blob that caused it.
            ADD_FAILURE() << i << ": " << e.what();
        }
        ++i;
    }
    main.dev = dev.get();
}

TEST_F(DeviceTest, UnreachableProjectNeitherOpensNorEndsTheProgram)
{
    ASSERT_TRUE(dev->GetDataFromServer(main.handle, true));
    const std::string stored = Blob();
    // The project path does not exist, so this link cannot deliver the device type.
    TEts2Cdi unreachable("244_ID", dir.File("no/such/project.etsdb"));

    // Writing: the device type cannot be read, so nothing is stored; the
    // failure is shown and the data stream stays as it was.
    const std::string before = dev->DatenStream->Bytes();
    main.cdi = &unreachable;
    // The old parameter object belongs to the previous link; once it is cleared, it has to be got
    // again through the unreachable one.
    delete dev->EtsDeviceParam;  // made for the project link of before
    dev->EtsDeviceParam = nullptr;
    ui::Modal().ClearLog();
    // The write fails without throwing and shows two boxes: the lookup error, then the save
    // failure.
    EXPECT_NO_THROW(EXPECT_FALSE(dev->WriteBlob()));
    ASSERT_EQ(Log().size(), 2u) << Log()[0];
    EXPECT_EQ(Log()[0].rfind("MessageBox|DeviceInstanz::GetDeviceEtsInfo-Error|", 0), 0u) << Log()[0];
    EXPECT_EQ(Log()[1], "MessageBox|Fehler|Beim Speichern der Daten ist ein Fehler aufgetreten.|Warning|OK|"
                        "unscripted:OK");
    EXPECT_EQ(dev->DatenStream->Bytes(), before);
    // The copy of the records alone needs nothing of the project; the
    // container is emptied first.
    TDatenManager<TDatenStruktur> records("", 0);
    TDatenStruktur stale;
    stale.Handle = 4711;
    records.AddDatensatz(&stale);
    ui::Modal().ClearLog();
    EXPECT_NO_THROW(dev->CopyStrukturDatenToDB(&records, nullptr));
    // After the copy the container holds one record per object and the stale one is gone.
    EXPECT_EQ(records.Count(), dev->PointerList.size());
    TDatenStruktur found;
    EXPECT_FALSE(records.GetDatenSatzByFeld("Handle", 4711, found));
    EXPECT_TRUE(Log().empty());

    // Opening from the save copy: the stored version cannot be checked
    // without the device type; the device is not opened, the program goes on.
    auto again = NewDevice();
    ASSERT_TRUE(win::WriteWholeFileAtomic(again->AutoSaveFile, stored));
    ui::Modal().ClearLog();
    bool opened = true;
    EXPECT_NO_THROW(opened = again->GetDataFromServer(main.handle, true));
    EXPECT_FALSE(opened);
    EXPECT_TRUE(again->PointerList.empty());
    EXPECT_TRUE(LogHas(Log(), "DeviceInstanz::GetDeviceEtsInfo-Error"));
    // Removes the copy and gives the fixture back its own link and device.
    std::remove(again->AutoSaveFile.c_str());
    main.cdi = cdi.get();
    main.dev = dev.get();
}

int main(int argc, char** argv)
{
    // The offscreen platform is set before QGuiApplication is made, so the tests need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
