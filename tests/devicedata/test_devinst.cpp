/*
 * Tests a device instance built over fake forms in a temporary directory. It covers the instance's
 * record store, where each system maps parent keys to records and further maps index records by
 * handle and by type. It also covers its registry of objects, its stream and tree-state members,
 * and small address and file-name helpers. The fixture sets the global FormMain and a fresh
 * modal-dialog log before the device is constructed, and clears them after the device is
 * destroyed. Several tests run a table of cases in order on one device, and each case builds on
 * the store the earlier ones left.
 */
#include "app/DaMo.h"
#include "app/FormServices.h"
#include "devicedata/DevInst.h"
#include "platform/ui/Modal.h"
#include "platform/win/Paths.h"
#include "tests/devicedata/FakeDevice.h"
#include "tests/fakes/FakeFormMain.h"
#include "tests/fakes/FakeFormVerw.h"
#include "tests/platform/TempDir.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <iterator>

namespace {

// Zero-initialised, with Size set to the struct's own size; DeviceId becomes the instance's
// EtsDeviceId.
DAL_DEVICE DeviceRecord(int id)
{
    DAL_DEVICE d{};
    d.Size = sizeof d;
    d.DeviceId = id;
    return d;
}

class DeviceInstance : public ::testing::Test {
protected:
    TempDir dir;
    FakeFormMain main;
    FakeFormVerw form1{1};
    FakeFormVerw form2{2};
    std::unique_ptr<TDM> dm;
    std::unique_ptr<FakeDevice> dev;

    void SetUp() override
    {
        // Clears the dialog log that tests read, before the device is built, so only this test's
        // dialogs appear in it.
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        // Overwrites any earlier value and is set before the data module and device are built;
        // TearDown removes it again.
        setenv("DOVRA_COMMON_DOCUMENTS", dir.Path().c_str(), 1);
        dm = std::make_unique<TDM>();
        // The trailing slash matters: tests join this directory directly with a file name.
        dm->BlobFileDir = dir.File("BlobFile") + "/";
        // form1 sits at index 0 and form2 at index 2, with an empty slot between them.
        main.forms = {&form1, nullptr, &form2};
        // Set before the device is constructed and cleared only after it is destroyed.
        FormMain = &main;
        const DAL_DEVICE rec = DeviceRecord(815);
        dev = std::make_unique<FakeDevice>(&main, &rec, &form1);
    }
    void TearDown() override
    {
        // Teardown runs in reverse order: the device goes first, while FormMain and the data
        // module still exist.
        dev.reset();
        FormMain = nullptr;
        dm.reset();
        unsetenv("DOVRA_COMMON_DOCUMENTS");
        ui::Modal().Reset();
    }

    // Only the five key fields are set; the rest keeps its defaults.
    TDatenStruktur Record(int system, int parent, int handle, short typ, int next = 0)
    {
        TDatenStruktur r;
        r.System = system;
        r.Parent = parent;
        r.Handle = handle;
        r.Typ = typ;
        r.Next = next;
        return r;
    }
    // Handles of the records of a system in store order.
    std::vector<int> StoreOrder(int system)
    {
        std::vector<int> h;
        for (auto& [parent, rec] : *dev->DataMapSystem.at(system))
            h.push_back(rec.Handle);
        return h;
    }
};

}  // namespace

TEST_F(DeviceInstance, ConstructionSetsNamesTagsAndSaveCopy)
{
    EXPECT_EQ(dev->EtsDeviceId, 815);
    EXPECT_EQ(dev->InstanzName, "0");
    EXPECT_EQ(dev->StartTagDB, "<DB>");
    EXPECT_EQ(dev->EndTagGlobalParam, "</GlobalParam>");
    EXPECT_EQ(dev->StartTagExpandedTreeNodes, "<ExpandedTreeNodes %d>");
    EXPECT_EQ(dev->EndTagExpandedTreeNodes, "</ExpandedTreeNodes %d>");
    EXPECT_EQ(dev->TagExpandedTreeNodes, "ExpandedTreeNodes");
    const std::string exeDir = win::ExtractFileDir(win::ExePath());
    // The autosave directory lies beside the executable and exists after construction; the file is
    // named after the device id with ".bus".
    EXPECT_EQ(dev->AutoSaveDir, exeDir + "/Dovra/AutoSave/");
    EXPECT_EQ(dev->AutoSaveFile, exeDir + "/Dovra/AutoSave/815.bus");
    EXPECT_TRUE(win::DirectoryExists(dev->AutoSaveDir));
    // A second instance shares the directory but not the file; the calls after that check the
    // answers a fresh instance gives.
    const DAL_DEVICE other = DeviceRecord(816);
    FakeDevice second(&main, &other, &form1);
    EXPECT_EQ(second.AutoSaveDir, dev->AutoSaveDir);
    EXPECT_NE(second.AutoSaveFile, dev->AutoSaveFile);
    EXPECT_TRUE(second.AbgleichEtsObjekt(5));
    EXPECT_EQ(second.UserDeviceRequest(1, 2), 0);
    EXPECT_FALSE(second.ConvertDBDataFromVersion(nullptr, "x"));
    rtl::TMemoryStream data;
    EXPECT_EQ(second.MarvoImport(&data, true), TImportErgebnis::Fehlgeschlagen);
}

TEST_F(DeviceInstance, PhysicalAddressFormat)
{
    struct Case {
        int area, line, device;
        const char* text;
        unsigned number;
    } cases[] = {{1, 2, 3, "01.02.003", 4611}, {15, 15, 255, "15.15.255", 65535}, {0, 0, 1, "00.00.001", 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(FormatPhysAdr(c.area, c.line, c.device), c.text);
        EXPECT_EQ(PhysAddrNumber(c.area, c.line, c.device), c.number);
    }
    // Without the project link the address is unknown.
    std::string text = "x";
    EXPECT_EQ(dev->GetPhysAdr(815, text), "");
    EXPECT_EQ(dev->GetPhysAddr(815), 0);
}

TEST_F(DeviceInstance, BlobInfoAndBlobFileName)
{
    std::string name;
    // true returns the bare file name, false the full path under BlobFileDir; the directory exists
    // after the call.
    EXPECT_EQ(dev->GetBlobFileName(true, name), "Dovra815.blob");
    EXPECT_TRUE(win::DirectoryExists(dm->BlobFileDir));
    EXPECT_EQ(dev->GetBlobFileName(false, name), dm->BlobFileDir + "Dovra815.blob");
    std::string info;
    // The info block uses CRLF line ends and reports 0 for fBlobDatenExtern.
    EXPECT_EQ(dev->GetBlobInfoString(info),
              "<BlobInfo>\r\nfBlobDatenExtern=0\r\nBlobFile=Dovra815.blob\r\n</BlobInfo>\r\n");

    // Taken names are skipped; the first choice stays for the instance's life.
    std::ofstream(dm->BlobFileDir + "Dovra816.blob") << "x";
    std::ofstream(dm->BlobFileDir + "Dovra816_1.blob") << "x";
    const DAL_DEVICE rec = DeviceRecord(816);
    // Device 816 finds its plain name and the _1 name taken and picks _2; once that file exists
    // too the same name is still returned, so the choice is made once per instance.
    FakeDevice other(&main, &rec, &form1);
    EXPECT_EQ(other.GetBlobFileName(true, name), "Dovra816_2.blob");
    std::ofstream(dm->BlobFileDir + "Dovra816_2.blob") << "x";
    EXPECT_EQ(other.GetBlobFileName(true, name), "Dovra816_2.blob");
}

TEST_F(DeviceInstance, CharacterSetVersionHeader)
{
    RecSxVersionInfo info;
    EXPECT_FALSE(dev->GetSxVersionInfo(info));  // no line
    // The header gives Major 1 and Minor 2 from "1.02", code page 1252, and CBU 1 as true, without
    // any dialog.
    dev->CharSetStream->WriteString("SX Version: 1.02 Typ:Font Device:Display CPID: 1252 CBU:1\r\nS0...\r\n");
    ASSERT_TRUE(dev->GetSxVersionInfo(info));
    EXPECT_EQ(info.Major, 1);
    EXPECT_EQ(info.Minor, 2);
    EXPECT_EQ(info.Cpid, 1252);
    EXPECT_TRUE(info.Cbu);
    EXPECT_TRUE(ui::Modal().LogLines().empty());

    // A first line without that header returns false, leaves the passed info untouched and logs
    // one warning box quoting the line.
    dev->CharSetStream->Clear();
    dev->CharSetStream->WriteString("Charset 1252\r\n");
    RecSxVersionInfo unchanged;
    unchanged.Major = 9;
    EXPECT_FALSE(dev->GetSxVersionInfo(unchanged));
    EXPECT_EQ(unchanged.Major, 9);
    ASSERT_EQ(ui::Modal().LogLines().size(), 1u);
    EXPECT_EQ(ui::Modal().LogLines()[0],
              "MessageBox|Versions-Überprüfung|Unbekannte Version\\nCharset 1252|Warning|OK|unscripted:OK");
}

TEST_F(DeviceInstance, GetDatenSatzFindsOrCreates)
{
    // A missing record is created with the three keys and Typ 0, and a pointer into the store is
    // returned.
    TDatenStruktur* r = dev->GetDatenSatz(1, 5, 9);
    EXPECT_EQ(r->System, 1);
    EXPECT_EQ(r->Parent, 5);
    EXPECT_EQ(r->Handle, 9);
    EXPECT_EQ(r->Typ, 0);
    EXPECT_EQ(dev->GetDatenSatz(1, 5, 9), r);           // found again
    EXPECT_EQ(dev->GetDatenSatz(1, -1, 9), r);          // any parent
    TDatenStruktur* other = dev->GetDatenSatz(1, 6, 9);  // another parent: another record
    EXPECT_NE(other, r);
    // Parent −1 found nothing, so the new record keeps Parent −1 and is stored under key −1 of a
    // new entry for system 2.
    TDatenStruktur* any = dev->GetDatenSatz(2, -1, 4);   // none: stored under -1
    EXPECT_EQ(any->Parent, -1);
    EXPECT_EQ(dev->DataMapSystem.at(2)->count(-1), 1u);
}

TEST_F(DeviceInstance, StoreOrderAndFirstOfEqualHandles)
{
    // Handle 20 appears twice with types 806 and 999; the first record wins.
    const TDatenStruktur recs[] = {Record(1, 5, 30, 806), Record(1, 2, 20, 806), Record(1, 5, 10, 806),
                                   Record(1, 2, 20, 999), Record(1, 0, 1, 111)};
    for (const auto& r : recs)
        dev->FillDataMaps(&r);
    // Ascending parent, then insertion order; the second record with handle
    // 20 is dropped everywhere.
    EXPECT_EQ(StoreOrder(1), (std::vector<int>{1, 20, 30, 10}));
    // Four handles are indexed, type 999 never reaches the type index, and the handle index points
    // at the stored record, not the caller's copy.
    EXPECT_EQ(dev->DataMapHandle.size(), 4u);
    EXPECT_EQ(dev->DataMapTyp.count(999), 0u);
    EXPECT_EQ(dev->DataMapHandle.at(20)->Typ, 806);
    EXPECT_EQ(dev->DataMapHandle.at(20), dev->GetDatenSatz(1, 2, 20));  // the record in the store
}

TEST_F(DeviceInstance, LookupsOfDuplicateUnknownAndDeletedHandles)
{
    auto named = [&](int system, int parent, int handle, short typ, const char* name) {
        TDatenStruktur r = Record(system, parent, handle, typ);
        r.Name = name;
        dev->FillDataMaps(&r);
    };
    named(1, 5, 10, 806, "A");
    named(1, 2, 20, 806, "B");
    named(1, 5, 30, 806, "C");
    named(1, 0, 1, 111, "D");
    named(2, 1, 40, 806, "E");
    // Second records of handles, made while working: under other parents,
    // and under any parent (key -1, first in store order).
    dev->GetDatenSatz(1, 7, 10)->Name = "A7";
    dev->GetDatenSatz(1, 3, 20)->Name = "B3";
    dev->GetDatenSatz(1, -1, 50)->Name = "N";
    dev->GetDatenSatz(1, 2, 50)->Name = "N2";

    // The first record of the handle in store order (ascending parent, then
    // insertion), found by walking the store; NULL when there is none.
    auto walk = [&](int system, int parent, int handle) -> TDatenStruktur* {
        auto sys = dev->DataMapSystem.find(system);
        if (sys == dev->DataMapSystem.end())
            return nullptr;
        for (auto& [key, rec] : *sys->second)
            if ((parent < 0 || key == parent) && rec.Handle == handle)
                return &rec;
        return nullptr;
    };
    // Counts the stored records of every system, to tell whether a lookup created one.
    auto records = [&] {
        std::size_t n = 0;
        for (auto& [system, map] : dev->DataMapSystem)
            n += map->size();
        return n;
    };
    struct Case {
        const char* what;
        std::function<void()> before;
        int system, parent, handle;
        const char* name;  // nullptr: a new record is made
        int key;           // the parent key the answer lies under
    };
    // Builds a deletion step for the table; the record copy is captured by value and the lambda is
    // mutable so DeleteDatensatz can get a non-const pointer to it.
    auto erase = [&](int system, int parent, int handle) {
        TDatenStruktur r = Record(system, parent, handle, 0);
        return [this, r]() mutable { dev->DeleteDatensatz(&r); };
    };
    // Cases depend on their order: "found again once made" finds the record the case before it
    // created under −1, and after the first handle-10 record is deleted, the one created under
    // parent 6 answers, since key 6 sorts before key 7.
    const Case cases[] = {
        {"own parent", nullptr, 1, 5, 10, "A", 5},
        {"second record under its parent", nullptr, 1, 7, 10, "A7", 7},
        {"any parent: the lower parent first", nullptr, 1, -1, 10, "A", 5},
        {"any parent", nullptr, 1, -1, 20, "B", 2},
        {"second record of another handle", nullptr, 1, 3, 20, "B3", 3},
        {"any parent: key -1 before all", nullptr, 1, -1, 50, "N", -1},
        {"record made after the one under -1", nullptr, 1, 2, 50, "N2", 2},
        {"other system", nullptr, 2, -1, 40, "E", 1},
        {"handle of another system only", nullptr, 2, -1, 10, nullptr, -1},
        {"parent without the handle", nullptr, 1, 6, 10, nullptr, 6},
        {"system without records", nullptr, 3, 1, 1, nullptr, 1},
        {"unknown handle", nullptr, 1, -1, 99, nullptr, -1},
        {"found again once made", nullptr, 1, -1, 99, "", -1},
        // The record made under parent 6 above lies before "A7".
        {"first deleted: the next in store order answers", erase(1, 5, 10), 1, -1, 10, "", 6},
        {"deleted under any parent: the next answers", erase(1, -1, 50), 1, -1, 50, "N2", 2},
        {"deleted with its chain, asked again: made anew", [&] { dev->DeleteDatenSatzAndNext(1, 7, 10); }, 1, 7, 10,
         nullptr, 7},
        {"a record left untouched by the deletions", nullptr, 1, 5, 30, "C", 5},
        {"record overwritten with another handle: none left of the old",
         [&] {
             // The handle-30 record is overwritten in place with handle 31, so the next lookup of
             // 30 finds nothing and creates a record.
             TDatenStruktur r = Record(1, 5, 31, 806);
             r.Name = "C31";
             *dev->GetDatenSatz(1, 5, 30) = r;
         },
         1, 5, 30, nullptr, 5},
        {"the overwritten record under its new handle", nullptr, 1, -1, 31, "C31", 5},
        {"record put into the store directly", [&] {
             TDatenStruktur r = Record(1, 4, 60, 0);
             r.Name = "direkt";
             // Records placed into the multimap without FillDataMaps are still found; the extra
             // handle-20 record goes after "B" under key 2.
             dev->DataMapSystem.at(1)->emplace(4, r);
             TDatenStruktur second = Record(1, 2, 20, 0);
             second.Name = "B zwei";
             dev->DataMapSystem.at(1)->emplace(2, second);
         },
         1, -1, 60, "direkt", 4},
        {"two records of a handle under one parent: the older", nullptr, 1, 2, 20, "B", 2},
        {"all deleted", [&] { dev->DeleteAll(); }, 1, 5, 30, nullptr, 5},
    };
    // The expected answer comes from walking the store first; GetDatenSatz must return exactly it,
    // or, when name is nullptr, a new record, one more in the count and last under its key.
    for (const Case& c : cases) {
        if (c.before)
            c.before();
        TDatenStruktur* expected = walk(c.system, c.parent, c.handle);
        const std::size_t count = records();
        TDatenStruktur* r = dev->GetDatenSatz(c.system, c.parent, c.handle);
        ASSERT_NE(r, nullptr) << c.what;
        EXPECT_EQ(r->Handle, c.handle) << c.what;
        if (c.name) {
            EXPECT_EQ(r, expected) << c.what;
            EXPECT_EQ(r->Name, c.name) << c.what;
            EXPECT_EQ(records(), count) << c.what;
        } else {
            EXPECT_EQ(expected, nullptr) << c.what;
            EXPECT_EQ(records(), count + 1) << c.what;
            EXPECT_EQ(r->Parent, c.parent) << c.what;
            EXPECT_EQ(r->System, c.system) << c.what;
            // After all records of its parent.
            auto range = dev->DataMapSystem.at(c.system)->equal_range(c.key);
            ASSERT_NE(range.first, range.second) << c.what;
            EXPECT_EQ(&std::prev(range.second)->second, r) << c.what;
        }
        // In both branches the answer lies under the expected key, and a repeat call returns the
        // same pointer without creating another record.
        auto range = dev->DataMapSystem.at(c.system)->equal_range(c.key);
        EXPECT_TRUE(std::any_of(range.first, range.second, [r](auto& e) { return &e.second == r; })) << c.what;
        EXPECT_EQ(dev->GetDatenSatz(c.system, c.parent, c.handle), r) << c.what << ": asked twice";
    }
}

TEST_F(DeviceInstance, RecordTextOfTheStoreIsTheContainersText)
{
    rtl::TStringList before, after;
    before.Add("<DB>");
    after.Add("</DB>");
    // Reference text: the records in the device's write order, copied into a fresh TDatenManager
    // and saved with the same before and after lines.
    auto containerText = [&] {
        TDatenManager<TDatenStruktur> records("", 0);
        for (const TDatenStruktur* rec : dev->RecordsInWriteOrder())
            records.AddDatensatz(rec);
        rtl::TMemoryStream s;
        records.SaveToStream(&s, &before, &after);
        return s.Bytes();
    };
    const struct {
        const char* what;
        std::function<void()> fill;
    } cases[] = {
        {"no records", [] {}},
        {"two systems, parents out of order, a text to quote",
         [&] {
             TDatenStruktur r = Record(2, 9, 40, 806);
             r.Name = "Küche, \"oben\"";
             dev->FillDataMaps(&r);
             const TDatenStruktur more[] = {Record(1, 5, 30, 806), Record(1, 2, 20, 6551), Record(1, 0, 1, 111)};
             for (const auto& m : more)
                 dev->FillDataMaps(&m);
             dev->GetDatenSatz(1, -1, 77)->String2 = "neu";
         }},
        {"many records", [&] {
             for (int i = 100; i < 3000; ++i)
                 dev->GetDatenSatz(1 + i % 3, i % 17, i)->Name = "Objekt " + std::to_string(i);
         }},
    };
    // Cases accumulate: each fill adds to what the earlier cases stored.
    for (const auto& c : cases) {
        c.fill();
        rtl::TMemoryStream stream;
        stream.WriteString(std::string(300000, 'x'));  // old content: replaced, its room given back
        dev->WriteRecordText(&stream, &before, &after);
        // WriteRecordText must match the reference byte for byte and leave the stream at position
        // 0.
        EXPECT_EQ(stream.Bytes(), containerText()) << c.what;
        EXPECT_EQ(stream.Position(), 0) << c.what;
        // Capacity must shrink from the 300000-byte fill to at most twice the new size plus 64
        // KiB.
        EXPECT_LT(stream.Bytes().capacity(), 2 * stream.Bytes().size() + 65536 + 1) << c.what;
    }
}

TEST_F(DeviceInstance, ChainsAreDeletedFromTheEnd)
{
    // First record 10 with continuation 11 and 12 below it.
    const TDatenStruktur recs[] = {Record(1, 1, 10, 806, 11), Record(1, 10, 11, 806, 12), Record(1, 10, 12, 806, 0),
                                   Record(1, 1, 13, 806, 0)};
    for (const auto& r : recs)
        dev->FillDataMaps(&r);
    // Deleting 10 follows Next to 11 and 12 and removes all three; 13 stays.
    dev->DeleteDatenSatzAndNext(1, 1, 10);
    EXPECT_EQ(StoreOrder(1), (std::vector<int>{13}));

    // A chain that leads back to itself ends instead of running forever.
    const TDatenStruktur loop[] = {Record(2, 1, 20, 806, 21), Record(2, 20, 21, 806, 22), Record(2, 20, 22, 806, 21)};
    for (const auto& r : loop)
        dev->FillDataMaps(&r);
    // In the chain 20→21→22→21, record 21 comes round again; deletion stops there and the system
    // is left empty.
    dev->DeleteDatenSatzAndNext(2, 1, 20);
    EXPECT_TRUE(dev->DataMapSystem.at(2)->empty());

    // A record of a system without entry.
    TDatenStruktur stray = Record(7, 0, 1, 0);
    // Code 4, with the unknown system number in the message.
    EXPECT_THROW(dev->DeleteDatensatz(&stray), E_InstVerw);
    try {
        dev->DeleteDatensatz(&stray);
    } catch (const E_InstVerw& e) {
        EXPECT_EQ(e.Code, 4);
        EXPECT_EQ(e.Meldung, "DeleteIterator: unknown systemhandle: 7");
        EXPECT_EQ(e.Klasse, "E_InstVerw");
    }
}

TEST_F(DeviceInstance, IndexErrorsCarryTheirCodeAndMessage)
{
    TestObject stray(nullptr, 9, 0, 70, 806);
    TDatenStruktur record = Record(9, 0, 70, 806);
    const struct {
        const char* what;
        std::function<void()> call;
        int code;
        std::string message;
    } cases[] = {
        {"no object", [&] { dev->GetChildIteratorPair(nullptr); }, 5, "GetGeschwisterIteratorPair: No Data Pointer"},
        {"unknown system", [&] { dev->GetChildIteratorPair(&stray); }, 4,
         "GetGeschwisterIteratorPair: unknown systemhandle: 9"},
        {"record of an unknown system", [&] { dev->DeleteDatensatz(&record); }, 4,
         "DeleteIterator: unknown systemhandle: 9"},
        {"no object to register", [&] { dev->SetPointer2List(nullptr); }, 6, "Pointer2List: invalid Pointer: "},
    };
    // Codes: 5 for a null object, 4 for an unknown system in both lookup and delete, 6 for a null
    // pointer to register.
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.what << ": nothing thrown";
        } catch (const E_InstVerw& e) {
            EXPECT_EQ(e.Code, c.code) << c.what;
            EXPECT_EQ(e.Meldung, c.message) << c.what;
            EXPECT_EQ(e.Klasse, "E_InstVerw") << c.what;
        }
    }
}

TEST_F(DeviceInstance, DeletingWithAnyParent)
{
    const TDatenStruktur recs[] = {Record(1, 5, 30, 806), Record(1, 2, 20, 806), Record(1, 5, 10, 806)};
    for (const auto& r : recs)
        dev->FillDataMaps(&r);
    TDatenStruktur byHandle = Record(1, -1, 10, 0);
    dev->DeleteDatensatz(&byHandle);  // parent -1: searched under every parent
    EXPECT_EQ(StoreOrder(1), (std::vector<int>{20, 30}));
    TDatenStruktur elsewhere = Record(1, 2, 30, 0);
    dev->DeleteDatensatz(&elsewhere);  // not under parent 2: nothing happens
    EXPECT_EQ(StoreOrder(1), (std::vector<int>{20, 30}));
    // A null record is ignored without throwing.
    dev->DeleteDatensatz(nullptr);
    // DeleteAll removes the system entries themselves, not only their records.
    dev->DeleteAll();
    EXPECT_TRUE(dev->DataMapSystem.empty());
}

TEST_F(DeviceInstance, RegistryOwnsObjects)
{
    auto* a = new TestObject(nullptr, 1, 0, 5, 111);
    auto* b = new TestObject(nullptr, 1, 0, 5, 806);  // same handle
    dev->SetPointer2List(a);
    // b carries a's handle; lookups answer with a, and b is never taken, so the test deletes it.
    dev->SetPointer2List(b);
    EXPECT_EQ(dev->FindHandle(5), a);
    EXPECT_FALSE(dev->DeletePointerFromList(b));  // never registered: stays alive
    delete b;
    TDataBasis* found = nullptr;
    EXPECT_TRUE(dev->GetDataPointer(5, found));
    EXPECT_EQ(found, a);
    // Afterwards GetDataPointer reports false and sets the out pointer to nullptr.
    EXPECT_TRUE(dev->DeletePointerFromList(a));
    EXPECT_FALSE(dev->GetDataPointer(5, found));
    EXPECT_EQ(found, nullptr);
    EXPECT_THROW(dev->SetPointer2List(nullptr), E_InstVerw);
}

TEST_F(DeviceInstance, TypeSearchesAreDepthFirst)
{
    dev->CreateNewDevice(nullptr);  // system 1 with children 2 (6551) and 3 (6552)
    // The grandchild's parent is child 2 of the new device; it is registered and given a record
    // like the others.
    auto* grandchild = new TestObject(nullptr, 1, 2, 4, 6552);
    dev->SetPointer2List(grandchild);
    dev->GetDatenSatz(grandchild);
    std::list<TDataBasis*> found;
    EXPECT_TRUE(dev->GetAllPointerFromDatentyp(6552, &found, nullptr, false));  // NULL start: whole tree
    // Two type-6552 objects are found, the grandchild first: the search enters child 2's subtree
    // before it reaches child 3.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found.front(), grandchild);
    EXPECT_EQ(dev->GetPointerFromDatenTyp(dev->GetDevice(), 6552), grandchild);
    // With a null start GetPointerFromDatenTyp finds nothing, unlike GetAllPointerFromDatentyp.
    EXPECT_EQ(dev->GetPointerFromDatenTyp(nullptr, 6552), nullptr);
    // The list is not emptied first; without recursion only the children.
    found.assign(1, grandchild);
    // With recursion off only the device's direct children are searched; child 3 is appended after
    // the entry already in the list.
    dev->GetAllPointerFromDatentyp(6552, &found, dev->GetDevice(), false);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found.front(), grandchild);
    EXPECT_EQ(found.back(), dev->FindHandle(3));

    // A parent loop in stored data does not hang the search.
    auto* loopA = new TestObject(nullptr, 1, 6, 5, 900);
    auto* loopB = new TestObject(nullptr, 1, 5, 6, 901);
    dev->SetPointer2List(loopA);
    dev->SetPointer2List(loopB);
    dev->GetDatenSatz(loopA);
    dev->GetDatenSatz(loopB);
    found.clear();
    // Starting at 5, the recursive search finds 6 once and ends.
    EXPECT_TRUE(dev->GetAllPointerFromDatentyp(901, &found, loopA, true));
    EXPECT_EQ(found.size(), 1u);
    EXPECT_EQ(dev->GetPointerFromDatenTyp(loopA, 999), nullptr);
    EXPECT_THROW(dev->GetChildIteratorPair(nullptr), E_InstVerw);
}

TEST_F(DeviceInstance, GroupRanges)
{
    TestObject folder(nullptr, 1, 0, 50, 203);
    // The device keeps the ranges it takes and frees them at its end.
    auto* range = new TestObject(nullptr, 1, 50, 51, 5008);
    EXPECT_TRUE(dev->RegisterGroupRangeObject(range));
    EXPECT_TRUE(dev->RegisterGroupRangeObject(new TestObject(nullptr, 1, 60, 52, 5008)));
    // twin, on the stack, has the already kept handle 51 and is refused.
    TestObject twin(nullptr, 1, 50, 51, 5008);
    EXPECT_FALSE(dev->RegisterGroupRangeObject(&twin)) << "a handle already kept is not taken twice";
    std::list<TDataBasis*> out;
    // Only ranges whose parent is the folder's handle 50 come back: type 806 gives false, and 5008
    // gives just the range under 50, not the one under 60.
    EXPECT_FALSE(dev->GetGroupRangesFromParent(806, &out, &folder));
    EXPECT_TRUE(dev->GetGroupRangesFromParent(5008, &out, &folder));
    EXPECT_EQ(out, std::list<TDataBasis*>{range});
    EXPECT_FALSE(dev->GetGroupRangesFromParent(5008, &out, nullptr));  // no folder in the main window
}

TEST_F(DeviceInstance, StreamMembers)
{
    rtl::TMemoryStream s;
    s.WriteString("<DB>\r\nx\r\n</DB>\r\n");
    // Appends an empty GlobalParam block after a blank line, behind the existing content.
    EXPECT_TRUE(dev->AddGlobalParamTagToBlob(&s));
    EXPECT_EQ(s.Bytes(), "<DB>\r\nx\r\n</DB>\r\n\r\n<GlobalParam>\r\n</GlobalParam>\r\n");
    EXPECT_FALSE(dev->AddGlobalParamTagToBlob(nullptr));
    rtl::TMemoryStream out;
    // ParseData copies what lies between the DB tags without the line breaks next to them, so out
    // holds "x".
    EXPECT_TRUE(dev->ParseData(&s, &out, "DB"));
    EXPECT_EQ(out.Bytes(), "x");
    EXPECT_FALSE(dev->ReplaceData(&s, nullptr, "DB"));
    dev->DatenStream->WriteString("abc");
    // ClearDatenStream truncates the data stream to size 0.
    EXPECT_TRUE(dev->ClearDatenStream());
    EXPECT_EQ(dev->DatenStream->Size(), 0);
}

TEST_F(DeviceInstance, ExpandedNodesRestoredAndCollected)
{
    rtl::TMemoryStream s;
    s.WriteString("<ExpandedTreeNodes 1>\r\n12\r\n7\r\n30\r\n</ExpandedTreeNodes 1>\r\n"
                  "<ExpandedTreeNodes 2>\r\n5\r\nkeine Zahl\r\n</ExpandedTreeNodes 2>\r\n");
    form2.expanded = {99};
    dev->LoadExpandedTreeNodeData(&s);
    // Section 1 goes to form1: its first handle 12 is selected and the whole list becomes form1's
    // expanded list.
    EXPECT_EQ(form1.selectHandle, 12);
    EXPECT_EQ(form1.expanded, (std::vector<int>{12, 7, 30}));
    EXPECT_EQ(form2.expanded, (std::vector<int>{99}));  // a line that is no number: list kept

    TestObject o30(nullptr, 1, 0, 30, 6552), o7(nullptr, 1, 0, 7, 6552), o12(nullptr, 1, 0, 12, 6551),
        folder(nullptr, 1, 0, 40, 203), sub(nullptr, 1, 0, 41, 5003);
    auto add = [](FakeFormVerw& f, TDataBasis* o, bool expanded, bool selected) {
        f.tree.nodes.push_back(std::make_unique<FakeTreeNode>(o, expanded, selected));
    };
    // form1 gets expanded nodes for 30 (twice), 7, the selected 12, objects 40 and 41, and a node
    // without an object.
    add(form1, &o30, true, false);
    add(form1, &o7, true, false);
    add(form1, &o30, true, false);
    add(form1, &o12, true, true);
    add(form1, &folder, true, false);
    add(form1, &sub, true, false);
    add(form1, nullptr, true, false);
    add(form2, &o12, false, true);  // a collapsed selected node is not kept
    add(form2, &o30, true, false);
    add(form2, &o7, true, false);
    EXPECT_TRUE(dev->GetStatusFormAllFormVerw());
    // Collecting replaces each list: form1 gets 12, 7 and 30 once each and nothing for 40, 41 or
    // the empty node; form2's 99 gives way to 7 and 30.
    EXPECT_EQ(form1.expanded, (std::vector<int>{12, 7, 30}));
    EXPECT_EQ(form2.expanded, (std::vector<int>{7, 30}));
}

int main(int argc, char** argv)
{
    // The QGuiApplication is created before InitGoogleTest and lives through every test.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
