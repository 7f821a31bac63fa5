#include "app/DaMo.h"
#include "app/MyRegistry.h"
#include "devicedata/DevInst.h"
#include "host/HostProject.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/marvoetsh/GrpAdr.h"
#include "platform/ui/Modal.h"
#include "platform/win/FileIo.h"
#include "platform/win/Paths.h"
#include "tests/devicedata/FakeDevice.h"
#include "tests/fakes/DemoProject.h"
#include "tests/fakes/FakeFormMain.h"
#include "tests/fakes/FakeFormVerw.h"
#include "tests/platform/TempDir.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

namespace {

// A project with one display device (01.01.001, type 116) and a device
// instance for it, loaded through the link library.
class DeviceData : public ::testing::Test {
protected:
    // Declared first, so it is constructed before and destroyed after every member that refers to
    // its files.
    TempDir dir;
    FakeFormMain main;
    FakeFormVerw form{1};
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TEts2Cdi> cdi;
    std::unique_ptr<FakeDevice> dev;
    // The device record copied from the demo project; the device is given a pointer to this
    // member.
    DAL_DEVICE record{};
    std::string project;

    void SetUp() override
    {
        // The data module comes first: it sets the global DM, a scripted modal mode and an empty
        // log, which the project creation and the device rely on.
        dm = MakeTestDataModule(dir);
        DemoProject demo;
        demo.Create(dir, 116);
        // Create reports failures with ASSERT, which returns only from Create itself, so SetUp
        // must stop here or it would build a device on a missing project.
        if (HasFatalFailure())
            return;
        project = demo.path;
        // The link's ownership moves into the fixture, because demo is destroyed at the end of
        // SetUp.
        cdi = std::move(demo.cdi);
        record = demo.record;
        main.cdi = cdi.get();
        main.forms = {&form};
        // FormMain is a global that the device code reads; TearDown sets it back to null.
        FormMain = &main;
        dev = std::make_unique<FakeDevice>(&main, &record, &form);
        // Removes any auto-save copy left by an earlier run, because GetDataFromServer falls back
        // to that copy when the project cannot be read.
        std::remove(dev->AutoSaveFile.c_str());
    }
    void TearDown() override
    {
        // SetUp may have stopped before dev was made, so dev is checked for null first.
        if (dev)
            std::remove(dev->AutoSaveFile.c_str());
        dev.reset();
        FormMain = nullptr;
        dm.reset();
        // MakeTestDataModule set this variable to the temporary folder, so it is cleared here to
        // keep it from reaching the next test.
        unsetenv("DOVRA_COMMON_DOCUMENTS");
        // Clears the log and the scripted mode so that message boxes from one test never show up
        // in another.
        ui::Modal().Reset();
    }
    // Returns the device's blob as the link stores it; an empty blob gives an empty string.
    std::string Blob()
    {
        unsigned char* data = nullptr;
        unsigned long size = 0;
        EXPECT_TRUE(cdi->BlobRead(&data, &size, record.DeviceId));
        return std::string(reinterpret_cast<const char*>(data), size);
    }
    // Lists each message box shown so far, in order, in the form
    // MessageBox|title|text|icon|buttons|answer.
    const std::vector<std::string>& Log() { return ui::Modal().LogLines(); }
};

}  // namespace

TEST_F(DeviceData, IdentityFromTheProject)
{
    std::string text;
    EXPECT_EQ(dev->GetPhysAdr(record.DeviceId, text), "01.01.001");
    EXPECT_EQ(dev->GetPhysAddr(record.DeviceId), 0x1101);
    EXPECT_EQ(dev->GetPhysAdr(999999, text), "");
    EXPECT_EQ(dev->GetPhysAddr(999999), 0);
    tagRecDeviceEtsInfo info;
    dev->GetDeviceEtsInfo(info);
    EXPECT_EQ(info.TypeNumber, 116);
    EXPECT_EQ(info.TypeNumberText, "116");
    EXPECT_EQ(info.PhysAdr, "01.01.001");
    EXPECT_EQ(info.DeviceComment, "Demo-Gerät");
    EXPECT_FALSE(info.ProjectName.empty());
    EXPECT_TRUE(Log().empty());
}

// An empty blob makes the device create a default device, store it, and then open it again from
// the stored bytes. That is why PointerList holds three objects rebuilt from records. The blob
// starts with the BlobInfo section and contains a DB section.
TEST_F(DeviceData, EmptyBlobBuildsStoresAndOpensTheDefaultDevice)
{
    EXPECT_EQ(Blob(), "");
    ASSERT_TRUE(dev->GetDataFromServer(nullptr, true));
    EXPECT_EQ(dev->createCalls, 1);
    const std::string blob = Blob();
    EXPECT_EQ(blob.rfind("<BlobInfo>\r\nfBlobDatenExtern=0\r\nBlobFile=Dovra", 0), 0u) << blob;
    EXPECT_NE(blob.find("<DB>\r\n"), std::string::npos);
    // Opened from the stored data: the objects were built again from records.
    EXPECT_EQ(dev->PointerList.size(), 3u);
    ASSERT_NE(dev->GetDevice(), nullptr);
    EXPECT_EQ(dev->GetDevice()->GetDatentyp(), 111);
    ASSERT_NE(dev->EibHandle, nullptr);
    EXPECT_TRUE(dev->EibHandle->IsUsed(3));
    // The device drives the form in this order: group addresses deleted, data initialised,
    // instance handed over, group addresses set up.
    EXPECT_EQ(form.calls, (std::vector<std::string>{"DeleteGrpAdr", "InitData", "SetDeviceInstanz", "InitGrpAdr"}));
    EXPECT_NE(dev->GrpAdrOrdner, nullptr);
    EXPECT_FALSE(dev->GrpAdrMainMap.empty());
    EXPECT_TRUE(Log().empty());

    // The second opening takes the stored data.
    const DAL_DEVICE again = record;
    // A second device on a copy of the same record finds a non-empty blob: createCalls stays 0 and
    // the same three objects are built.
    FakeDevice second(&main, &again, &form);
    ASSERT_TRUE(second.GetDataFromServer(nullptr, false));
    EXPECT_EQ(second.createCalls, 0);
    EXPECT_EQ(second.PointerList.size(), 3u);
}

// Object names that contain section tags must not end the DB section early when written, nor open
// a section when read. Five objects with handles 10 to 14 and type 806 are stored, and each is
// found again by handle with its name unchanged.
TEST_F(DeviceData, NamesHoldingSectionTagsSurviveTheRoundTrip)
{
    ASSERT_TRUE(dev->GetDataFromServer(nullptr, false));
    const std::string names[] = {"</DB>", "a</DB>b", "<DB>", "x </DB> y", "</BlobInfo>"};
    int handle = 10;
    for (const auto& n : names)
        dev->SetPointer2List(new TestObject(nullptr, 1, 1, handle++, 806, n));
    // The objects are written into the device's data before the blob is stored, so that the second
    // device can read them.
    dev->WriteAll();
    ASSERT_TRUE(dev->WriteBlob());
    const DAL_DEVICE again = record;
    FakeDevice second(&main, &again, &form);
    ASSERT_TRUE(second.GetDataFromServer(nullptr, false));
    handle = 10;
    for (const auto& n : names) {
        TDataBasis* o = second.FindHandle(handle++);
        ASSERT_NE(o, nullptr) << n;
        EXPECT_EQ(o->GetName(false), n);
    }
}

// A link to a project file that does not exist makes the read fail. With no auto-save copy, the
// device shows two boxes, the second naming the missing save file, and returns false.
TEST_F(DeviceData, UnreachableProjectFallsBackToTheSaveCopy)
{
    TEts2Cdi unreachable("244_ID", dir.File("no/such/project.etsdb"));
    main.cdi = &unreachable;
    EXPECT_FALSE(dev->GetDataFromServer(nullptr, false));
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[0], "MessageBox|Achtung|Die ETS-Daten konnten nicht erreicht werden.\\nEs wird versucht einen "
                        "neuen Datenbereich anzulegen.|Information|OK|unscripted:OK");
    EXPECT_EQ(Log()[1], "MessageBox|Wiederherstellen|Datei nicht gefunden.:\\n" + dev->AutoSaveFile +
                            "|Warning|OK|unscripted:OK");

    // With a save copy the device opens from it.
    ui::Modal().ClearLog();
    // A minimal save copy: a header line and a DB section with one system record of type 111, the
    // same Datentyp that the default device reports.
    ASSERT_TRUE(win::WriteWholeFileAtomic(dev->AutoSaveFile, "#Kopf\r\n<DB>\r\n1,System,111,0,1,0,0,0,0,0,0,0,0,0,0,"
                                                             "0,0,0,0,0,0,0,0,0,0,false,false,false,false,false,false,"
                                                             "false,false,false,false,,,,,,Ende\r\n</DB>\r\n"));
    // Opening from the copy succeeds but adds four boxes in all: the warning, a confirmation with
    // the save time, an error from GetDeviceEtsInfo, and the group address failure.
    ASSERT_TRUE(dev->GetDataFromServer(nullptr, false));
    // The project's group addresses cannot be read either: the device opens
    // without them, and says so.
    ASSERT_EQ(Log().size(), 4u);
    EXPECT_EQ(Log()[3], "MessageBox|Fehler|Die Gruppenadressen des Projekts konnten nicht geladen werden.|Warning|OK|"
                        "unscripted:OK");
    EXPECT_EQ(Log()[0].rfind("MessageBox|Achtung|", 0), 0u);
    EXPECT_EQ(Log()[2].rfind("MessageBox|DeviceInstanz::GetDeviceEtsInfo-Error|GetDeviceParamData(donTypenNummer)", 0),
              0u);
    // The time shown changes from run to run, so only its form is checked: day, German month name,
    // four-digit year, then hours and minutes.
    EXPECT_TRUE(std::regex_match(Log()[1], std::regex(R"(MessageBox\|Bestätigen\|Letzte Datensicherung: \d{1,2}\. )"
                                                      R"((Januar|Februar|März|April|Mai|Juni|Juli|August|September|)"
                                                      R"(Oktober|November|Dezember) \d{4}, \d\d:\d\d\|)"
                                                      R"(Information\|OK\|unscripted:OK)")))
        << Log()[1];
    // Only the single system record in the copy became an object.
    EXPECT_EQ(dev->PointerList.size(), 1u);
}

// CreateNewDevice fills the device in memory; storing it through the unreachable link then fails
// and shows exactly one error box.
TEST_F(DeviceData, FailedWriteIsReported)
{
    dev->CreateNewDevice(nullptr);
    TEts2Cdi unreachable("244_ID", dir.File("no/such/project.etsdb"));
    main.cdi = &unreachable;
    EXPECT_FALSE(dev->WriteBlob());
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0], "MessageBox|Fehler|Beim Speichern der Daten ist ein Fehler aufgetreten.|Warning|OK|"
                        "unscripted:OK");
}

// With the debug switch on, a blob read is dumped into the file named in the settings, but only if
// that file already exists. The first read creates no file; the second overwrites the existing
// file with the blob's exact bytes.
TEST_F(DeviceData, DebugDumpsOnlyIntoExistingFiles)
{
    const std::string dump = dir.File("dump.txt");
    TMyRegistry reg;
    reg.WriteIniBool(dm->IniFile, "Debug", "WriteReadBlob", true);
    reg.WriteIniString(dm->IniFile, "Debug", "ReadBlob", dump);
    ASSERT_TRUE(dev->GetDataFromServer(nullptr, false));
    EXPECT_FALSE(win::FileExists(dump));
    ASSERT_TRUE(win::WriteWholeFileAtomic(dump, "alt"));
    const DAL_DEVICE again = record;
    FakeDevice second(&main, &again, &form);
    ASSERT_TRUE(second.GetDataFromServer(nullptr, false));
    std::string text;
    win::ReadWholeFile(dump, text);
    EXPECT_EQ(text, Blob());
}

// The group address view is read per project from the free group address settings, keyed by the
// project id. No entry gives view 1. Views 1 and 2 use three levels and view 0 uses two. The range
// XML path is the group address data folder plus the project id and .xml.
TEST_F(DeviceData, GroupAddressViewOfTheProject)
{
    tagRecDeviceEtsInfo info;
    dev->GetDeviceEtsInfo(info);
    struct Case {
        const char* stored;  // nullptr: no entry
        int view;
        int levels;
    } cases[] = {{nullptr, 1, 3}, {"2", 2, 3}, {"0", 0, 2}, {"1", 1, 3}};
    TMyRegistry reg;
    for (const auto& c : cases) {
        // The first case writes nothing, so it relies on no entry having been stored yet and must
        // stay first.
        if (c.stored)
            reg.WriteIniString(dm->FreeGroupAddressIniFile, "Strategie", std::to_string(info.ProjectId), c.stored);
        // Each pass resets the data stream to an empty DB section, so that InitData runs again and
        // rereads the setting.
        dev->DatenStream->Clear();
        dev->DatenStream->WriteString("<DB>\r\n</DB>\r\n");
        ASSERT_TRUE(dev->InitData());
        EXPECT_EQ(dm->GroupAddressView, c.view);
        EXPECT_EQ(dm->GroupAddressLevels, c.levels);
        EXPECT_EQ(dm->GroupRangeXmlFile, dm->GroupAddressDataDir + "/" + std::to_string(info.ProjectId) + ".xml");
    }
}

TEST_F(DeviceData, GroupAddressTree)
{
    // View 1 is set before loading. The folder gets position id 100, and each main group uses its
    // group address as its position id.
    dm->GroupAddressView = 1;
    dev->GetGrpAdrFromServer();
    ASSERT_NE(dev->GrpAdrOrdner, nullptr);
    TGrpAdrOrdner* folder = dev->GrpAdrOrdner;
    EXPECT_EQ(folder->GetName(false), "Gruppenadressen");
    EXPECT_EQ(folder->GetPosId(), 100);
    const std::size_t mains = dev->GrpAdrMainMap.size();
    ASSERT_GT(mains, 0u);
    for (auto& [id, group] : dev->GrpAdrMainMap)
        EXPECT_EQ(group->GetPosId(), group->GetGrpAddr());

    // Middle and sub groups on demand.
    void* sub = nullptr;
    // An id of -5 yields no pointer, yet the request still loads the middle and sub groups on
    // demand.
    EXPECT_FALSE(dev->GetGrpAdrDataPointer(-5, sub));
    EXPECT_TRUE(dev->GrpAdrLoaded);
    EXPECT_FALSE(dev->GrpAdrSubMap.empty());

    // Again: the same folder, new main groups, middle and sub groups dropped;
    // outside the free view ranges left from it are dropped too.
    dev->RegisterGroupRangeObject(new TestObject(nullptr, 1, 0, 300, 5008));
    dev->GetGrpAdrFromServer();
    EXPECT_EQ(dev->GrpAdrOrdner, folder);
    EXPECT_EQ(dev->GrpAdrMainMap.size(), mains);
    EXPECT_TRUE(dev->GrpAdrSubMap.empty());
    EXPECT_TRUE(dev->GroupRangeList.empty());
}

// With no device data, WriteAll and CleanUpBlob both return false. After creating a device, a
// record of type 806 that no object writes gives system map 1 four records. CleanUpBlob(false)
// returns false and keeps that record; CleanUpBlob(true) removes it and leaves three.
TEST_F(DeviceData, WriteAllAndCleanUp)
{
    EXPECT_FALSE(dev->WriteAll());
    EXPECT_FALSE(dev->CleanUpBlob(false));
    dev->CreateNewDevice(nullptr);
    dev->GetDatenSatz(1, 1, 77)->Typ = 806;  // a record no object writes
    EXPECT_FALSE(dev->CleanUpBlob(false));
    EXPECT_EQ(dev->DataMapSystem.at(1)->size(), 4u);
    EXPECT_TRUE(dev->CleanUpBlob(true));
    EXPECT_EQ(dev->DataMapSystem.at(1)->size(), 3u);
}

// The char set and device texts come from the source stream's section when it passes the check,
// and otherwise from the default file named in the data module. charSetUsable and deviceTextUsable
// set whether that check passes. A failing section with no readable default gives box A, which
// names the file and the function. A default file that fails too gives box B and an emptied
// target.
TEST_F(DeviceData, SideDataFallsBackToTheDefaultFile)
{
    const std::string charSet = dir.File("Cs01252.mzs");
    dm->CharSetFile = charSet;
    rtl::TMemoryStream source, target;
    source.WriteString("<CharSet>\r\nS0 aus dem Gerät\r\n</CharSet>\r\n");

    // Usable section: taken.
    EXPECT_TRUE(dev->LoadCharSetData(&source, &target));
    // The section's content is taken without the line ends around it.
    EXPECT_EQ(target.Bytes(), "S0 aus dem Gerät");

    // Unusable section and no default file: box A.
    dev->charSetUsable = false;
    EXPECT_FALSE(dev->LoadCharSetData(&source, &target));
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_NE(Log()[0].find("Zeichensatz laden|Qelto-Display:\\n\\nZeichensatz konnte nicht geladen werden!"),
              std::string::npos)
        << Log()[0];
    EXPECT_NE(Log()[0].find("Fehler beim Lesen der Datei:\\n" + charSet), std::string::npos);
    EXPECT_NE(Log()[0].find("Funktion: TDeviceInstanz::LoadCharSetData\\nDatei: Devinst_Db.cpp"), std::string::npos)
        << Log()[0];
    EXPECT_NE(Log()[0].find("|Error|OK|"), std::string::npos) << Log()[0];

    // No section: the default file, which fails the check too: emptied, box B.
    ui::Modal().ClearLog();
    ASSERT_TRUE(win::WriteWholeFileAtomic(charSet, "S0 Vorgabe"));
    rtl::TMemoryStream none;
    none.WriteString("<DB>\r\n</DB>\r\n");
    // target still holds the first load's bytes; a failing default must leave it empty rather than
    // keep old data.
    EXPECT_FALSE(dev->LoadCharSetData(&none, &target));
    EXPECT_EQ(target.Size(), 0);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_NE(Log()[0].find("Zeichensatz konnte nicht geladen werden!\\n" + charSet), std::string::npos);

    // The default file when it passes.
    dev->charSetUsable = true;
    // With the check passing, the default file's bytes are taken whole, because the stream has no
    // CharSet section.
    EXPECT_TRUE(dev->LoadCharSetData(&none, &target));
    EXPECT_EQ(target.Bytes(), "S0 Vorgabe");

    // Device texts: unusable section, default file missing: box A.
    ui::Modal().ClearLog();
    dm->DeviceTextFile = dir.File("missing.dlg");
    dev->deviceTextUsable = false;
    rtl::TMemoryStream texts;
    texts.WriteString("<DeviceText>\r\nx\r\n</DeviceText>\r\n");
    EXPECT_FALSE(dev->LoadDeviceText(&texts, &target));
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_NE(Log()[0].find("Gerätespezifische Texte laden|"), std::string::npos);
}

// The GUI application object is created before the tests run and lives until all of them have
// finished.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
