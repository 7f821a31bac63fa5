// The display device's instance: the requests of the business objects, reset,
// data alignment, deletion and the system flags.
#include "tests/device/DeviceFixture.h"

#include "devicedata/HostStand.h"
#include "platform/dovralib/QeltoSystem.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/ets2cdi/EtsDatabase.h"
#include "platform/marvoetsh/GrpAdr.h"
#include "platform/marvoetsh/ObjektBasis.h"

#include <algorithm>
#include <fstream>

namespace {

class Requests : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        ASSERT_TRUE(dev->CreateNewDevice(main.handle));
        system = dev->GetPointerFromSystem();
        display = dev->GetPointerFromDisplay();
        clock = dynamic_cast<TQeltoDatumUhrzeitSenden*>(dev->GetPointerFromDatenTyp(system, 6585));
        ASSERT_TRUE(system && display && clock);
    }
    bool User(TDataBasis* sender, int art, tagRecUserDeviceMessage& request)
    {
        request.Sender = sender;
        request.Art = static_cast<std::int8_t>(art);
        return dev->UserDeviceMessage(main.handle, &request);
    }
    TQeltoSystem* system = nullptr;
    TQeltoDisplay* display = nullptr;
    TQeltoDatumUhrzeitSenden* clock = nullptr;
};

}  // namespace

TEST_F(Requests, UserDeviceMessagesServedByTheInstance)
{
    tagRecUserDeviceMessage request;
    EXPECT_FALSE(dev->UserDeviceMessage(main.handle, nullptr));
    EXPECT_FALSE(dev->UserDeviceMessage(main.handle, &request)) << "no sender, no record";

    // Type 2: the system object, for the system object and the display.
    for (TDataBasis* sender : {static_cast<TDataBasis*>(system), static_cast<TDataBasis*>(display)}) {
        tagRecUserDeviceMessage r;
        EXPECT_TRUE(User(sender, 2, r));
        EXPECT_EQ(r.Objekt, static_cast<TDataBasis*>(system));
    }
    // The record alone names the sender too.
    tagRecUserDeviceMessage byRecord;
    byRecord.SenderDatensatz = dev->GetDatenSatz(display);
    byRecord.Art = 2;
    EXPECT_TRUE(dev->UserDeviceMessage(main.handle, &byRecord));
    EXPECT_EQ(byRecord.Objekt, static_cast<TDataBasis*>(system));

    // Type 13: the display; type 9 with the controller off: false, Objekt kept.
    tagRecUserDeviceMessage r13;
    EXPECT_TRUE(User(system, 13, r13));
    EXPECT_EQ(r13.Objekt, static_cast<TDataBasis*>(display));
    tagRecUserDeviceMessage r9;
    int marker = 0;
    r9.Objekt = &marker;
    EXPECT_FALSE(User(system, 9, r9));
    EXPECT_EQ(r9.Objekt, &marker);

    // Type 29: only the date/time object edits its time.
    tagRecUserDeviceMessage r29;
    EXPECT_FALSE(User(system, 29, r29));
    EXPECT_FALSE(User(display, 29, r29));
    ui::Modal().PushAnswer("Cancel");
    EXPECT_TRUE(User(clock, 29, r29));

    // Requests no unit serves.
    tagRecUserDeviceMessage r19;
    EXPECT_FALSE(User(system, 19, r19));
    EXPECT_FALSE(User(display, 0, r19));
}

TEST_F(Requests, DataTransportCommands)
{
    // Command 15: default names.
    std::string name = "alt";
    tagRecDatenTransport r15;
    r15.Sender = display;
    r15.Art = 15;
    r15.Objekt = &name;
    EXPECT_TRUE(dev->WmUserDatenTransport(main.handle, &r15));
    EXPECT_EQ(name, "Anzeige");
    TEtsObjekt* date = ObjectNamed("Datum [Senden]");
    ASSERT_NE(date, nullptr);
    r15.Sender = date;
    EXPECT_TRUE(dev->WmUserDatenTransport(main.handle, &r15));
    EXPECT_EQ(name, "Datum [Senden]");

    // Command 9: the instances of a display order and its value.
    TEtsObjektListe list;
    long value = 0;
    tagRecDatenTransport r9;
    r9.Sender = system;
    r9.Art = 9;
    r9.Datentyp = 3300;
    r9.Wert = reinterpret_cast<std::intptr_t>(&value);
    r9.Objekt = &list;
    EXPECT_TRUE(dev->WmUserDatenTransport(main.handle, &r9));
    EXPECT_EQ(value, 2);
    ASSERT_EQ(list.size(), 2u);

    // Command 22 and a sub group's commands.
    DM->GroupAddressView = 2;
    std::uint8_t view = 0;
    tagRecDatenTransport r22;
    r22.Sender = system;
    r22.Art = 22;
    r22.Objekt = &view;
    EXPECT_TRUE(dev->WmUserDatenTransport(main.handle, &r22));
    EXPECT_EQ(view, 2);
    TDatenStruktur subRecord;
    subRecord.Typ = 5003;
    tagRecDatenTransport sub;
    sub.SenderDatensatz = &subRecord;
    sub.Art = 8;
    EXPECT_FALSE(dev->WmUserDatenTransport(main.handle, &sub)) << "no command 8 for a sub group";
    sub.Art = 22;
    view = 0;
    sub.Objekt = &view;
    EXPECT_TRUE(dev->WmUserDatenTransport(main.handle, &sub));
    EXPECT_EQ(view, 2);

    tagRecDatenTransport r16;
    r16.Sender = system;
    r16.Art = 16;
    EXPECT_FALSE(dev->WmUserDatenTransport(main.handle, &r16));
    tagRecDatenTransport none;
    none.Art = 15;
    EXPECT_FALSE(dev->WmUserDatenTransport(main.handle, &none));
}

TEST_F(Requests, PointerFromHandleAndEnableCellFlag)
{
    EXPECT_EQ(dev->GetPointerFromHandle(0), nullptr);
    EXPECT_EQ(dev->GetPointerFromHandle(-3), nullptr);
    EXPECT_EQ(dev->GetPointerFromHandle(60000), nullptr);
    EXPECT_EQ(dev->GetPointerFromHandle(display->GetHandle()), display);

    TEtsObjekt* object = ObjectNamed("Anzeige [Beleuchtung]");
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(dev->ModifyEnableCellFlagStatus(object->GetObjectNr(), true));
    EXPECT_TRUE(object->GetEnableCellFlag());
    EXPECT_TRUE(dev->GetDatenSatz(object)->Bool8);
    EXPECT_FALSE(dev->ModifyEnableCellFlagStatus(99, true));
}

TEST_F(Requests, SystemFlagsInTheirOrder)
{
    bool f[6] = {true, true, true, true, true, true};
    dev->GetSystemFlags(f[0], f[1], f[2], f[3], f[4], f[5]);
    EXPECT_EQ(std::count(f, f + 6, true), 0);
    dev->SetSystemFlags(true, false, false, true, false, true);
    using Setter = bool (TDeviceInstanzQelto::*)(bool);
    const Setter setters[] = {&TDeviceInstanzQelto::SetDbDataUserDeviceParam, &TDeviceInstanzQelto::SetDbDataSzenen,
                              &TDeviceInstanzQelto::SetDbDataRaumtempSchaltuhr,
                              &TDeviceInstanzQelto::SetDbDataSchaltuhr1, &TDeviceInstanzQelto::SetDbDataSchaltuhr2};
    bool expected[6] = {true, false, false, true, false, true};
    for (int i = 0; i < 5; ++i) {
        const bool value = !expected[i + 1];
        EXPECT_TRUE((dev.get()->*setters[i])(value));
        expected[i + 1] = value;
        dev->GetSystemFlags(f[0], f[1], f[2], f[3], f[4], f[5]);
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(f[k], expected[k]) << "setter " << i << " flag " << k;
    }
    // Without a system object the caller's values stay.
    auto empty = NewDevice();
    bool g[6] = {true, false, true, false, true, false};
    empty->GetSystemFlags(g[0], g[1], g[2], g[3], g[4], g[5]);
    EXPECT_TRUE(g[0] && !g[1] && g[2] && !g[3] && g[4] && !g[5]);
    empty->SetSystemFlags(true, true, true, true, true, true);
    main.dev = dev.get();
}

TEST_F(Requests, DeletionOfObjectsAndChildren)
{
    const int handle = display->GetHandle();
    ProcessMessages();
    main.posted.clear();
    EXPECT_FALSE(dev->DeleteInstanz(nullptr, main.handle, true));
    EXPECT_TRUE(dev->DeleteAllChildsFromDatentyp(system, 6590, main.handle, true)) << "no such child";
    EXPECT_TRUE(dev->DeleteInstanz(display, main.handle, false));
    ProcessMessages();
    EXPECT_TRUE(main.posted.empty());
    EXPECT_EQ(dev->FindHandle(handle), nullptr);
    EXPECT_TRUE(Records(6551).empty());

    EXPECT_TRUE(dev->DeleteAllChildsFromDatentyp(system, 6585, main.handle, true));
    ProcessMessages();
    EXPECT_EQ(main.posted, (std::vector<UINT>{WM_USER_REFRESHALLVIEWS, WM_USER_ABGLEICHFORMVERW,
                                              WM_USER_UPDATETREENAMES}));
    EXPECT_TRUE(Records(6585).empty());
    EXPECT_EQ(dev->GetPointerFromDisplay(), nullptr);
}

TEST_F(Requests, ResetBuildsTheDefaultTreeAgain)
{
    // A changed device: display gone, a display-order block changed.
    ASSERT_TRUE(dev->DeleteInstanz(display, main.handle, false));
    ASSERT_TRUE(dev->AddEtsObjectByDisplayOrder(4110, 1, 0, system, false));
    ASSERT_EQ(DisplayOrderValue(4110), 1);
    form.calls.clear();

    ASSERT_TRUE(dev->Reset(false));
    EXPECT_TRUE(Log().empty()) << Log().front();
    EXPECT_EQ(DisplayOrderValue(4110), 0) << "the objects of the old data were removed in the project";
    EXPECT_EQ(DisplayOrderValue(3300), 2);
    EXPECT_EQ(Records(6551).size(), 1u);
    EXPECT_EQ(Records(111).size(), 1u);
    EXPECT_EQ(dev->GetPointerFromSystem()->GetPhysAdr(), "01.01.001");
    EXPECT_EQ(dev->GetObjectFromObjectNr(54), nullptr);
    EXPECT_FALSE(dev->NoUserQuestions);
    EXPECT_EQ(std::count(form.calls.begin(), form.calls.end(), "InitData"), 1);

    // After a reset by import the windows are not rebuilt here.
    form.calls.clear();
    dev->SetModus(1);
    ASSERT_TRUE(dev->Reset(true));
    EXPECT_EQ(std::count(form.calls.begin(), form.calls.end(), "InitData"), 0);
}

// A writer beside the program (or a session that wrote the project and
// never stored) leaves a parameter that disables objects the stored data
// hold: the load sets it to the stored data's value and names it in one box.
TEST_F(Requests, LoadAlignmentSetsTheProjectBackToTheStoredData)
{
    EXPECT_TRUE(dev->EtsParameterAngleichen(""));
    EXPECT_TRUE(Log().empty()) << "project and data agree: nothing to say";
    const int licht = DisplayOrderValue(4100);
    ASSERT_GT(licht, 0);
    SetProjectParam("Anzeige Beleuchtung", 0);
    EXPECT_TRUE(dev->EtsParameterAngleichen(""));
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].rfind("MessageBox|Datenabgleich|Das Projekt stimmte nicht mit den gespeicherten Daten des "
                             "Gerätes überein",
                             0),
              0u)
        << Log()[0];
    EXPECT_NE(Log()[0].find("angeglichen:\\nAnzeige Beleuchtung: Wert " + std::to_string(licht) + " statt 0|Warning|OK|"),
              std::string::npos)
        << Log()[0];
    EXPECT_EQ(DisplayOrderValue(4100), licht);
    EXPECT_TRUE(dev->DatenAbgleich(true, false));
    EXPECT_EQ(Log().size(), 1u) << "the objects fit again";
}

// The start of a session kept on disk: the load after a crash sets back
// parameters, flags and links while the stored data are still those the
// session started from, and forgets a start that data stored since outdate.
TEST_F(Requests, LoadAfterACrashSetsTheProjectBackToTheSessionsStart)
{
    ASSERT_TRUE(dev->WriteBlob());
    const std::string kennung = DatenKennung(Blob());
    THostStand start;
    ASSERT_TRUE(LiesGeraeteStand(*cdi, record.DeviceId, start));
    dev->MerkeSitzungsStand(start);
    ASSERT_TRUE(std::ifstream(dev->SitzungsStandDatei()).good());
    TEtsObjekt* licht = ObjectNamed("Anzeige [Beleuchtung]");
    ASSERT_NE(licht, nullptr);
    const auto objekt = static_cast<std::int32_t>(licht->GetDeviceObjectId());
    auto verbunden = [&] {
        std::vector<THostStand::Link> links;
        EXPECT_TRUE(LiesLinks(*cdi, objekt, links));
        return links.size();
    };
    // What the crashed session wrote: the time switch on, a flag, a link.
    SetProjectParam("Schaltuhr 1", 1);
    ASSERT_EQ(cdi->SqlSetDeviceObjectReadFlag(objekt, true), 1);
    ASSERT_GE(cdi->CoLinkObjectToSubGroup(objekt, 2000001, -1, false, true, true), 0);
    ASSERT_EQ(verbunden(), 1u);

    // Data stored since: the start is forgotten, the flag and link of the
    // data's object stay as the project has them; the time switch the data
    // lack is switched off, as every load brings the project into line.
    EXPECT_TRUE(dev->EtsParameterAngleichen("anders"));
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_NE(Log()[0].find("angeglichen:\\nSchaltuhr 1: Wert 0 statt 1\\nObjekt 59 abgeschaltet|"),
              std::string::npos)
        << Log()[0];
    EXPECT_FALSE(std::ifstream(dev->SitzungsStandDatei()).good());
    EXPECT_EQ(DisplayOrderValue(3510), 0);
    EXPECT_EQ(verbunden(), 1u);

    SetProjectParam("Schaltuhr 1", 1);
    dev->MerkeSitzungsStand(start);
    EXPECT_TRUE(dev->EtsParameterAngleichen(kennung));
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_NE(Log()[1].find("\\nSchaltuhr 1: Wert 0 statt 1"), std::string::npos) << Log()[1];
    EXPECT_NE(Log()[1].find("\\nVerbindungen des Objekts 73"), std::string::npos) << Log()[1];
    EXPECT_NE(Log()[1].find("\\nFlags des Objekts 73"), std::string::npos) << Log()[1];
    EXPECT_EQ(DisplayOrderValue(3510), 0);
    EXPECT_EQ(verbunden(), 0u);
    THostStand nach;
    ASSERT_TRUE(LiesGeraeteStand(*cdi, record.DeviceId, nach));
    EXPECT_EQ(nach.Flaggen, start.Flaggen);
    EXPECT_FALSE(std::ifstream(dev->SitzungsStandDatei()).good()) << "used once";
}

// The link or unlink of the request being served was made by the host after
// the crashed session: the set-back keeps it, sets back the rest of the
// session, and names the object's links only where the session changed
// them. Cases: the links of the object before the session, the link the
// session made on it, the host's change, the links expected afterwards.
struct HostVerbindungFall {
    const char* name;
    std::vector<std::int32_t> vorher;
    std::int32_t sitzung;  // 0: the session left the object's links alone
    THostVerbindung host;
    std::vector<std::int32_t> nachher;
    bool benannt;  // the box names the object's links as set back
    friend void PrintTo(const HostVerbindungFall& f, std::ostream* os) { *os << f.name; }
};

class HostVerbindungNachAbsturz : public Requests, public ::testing::WithParamInterface<HostVerbindungFall> {};

TEST_P(HostVerbindungNachAbsturz, TheHostsLinkStaysTheSessionGoesBack)
{
    const HostVerbindungFall& fall = GetParam();
    TEtsObjekt* licht = ObjectNamed("Anzeige [Beleuchtung]");
    ASSERT_NE(licht, nullptr);
    const auto objekt = static_cast<std::int32_t>(licht->GetDeviceObjectId());
    ASSERT_EQ(licht->GetObjectNr(), 73);
    auto verbunden = [&] {
        std::vector<THostStand::Link> links;
        EXPECT_TRUE(LiesLinks(*cdi, objekt, links));
        std::vector<std::int32_t> ids;
        for (const THostStand::Link& l : links)
            ids.push_back(l.SubGroupId);
        return ids;
    };
    for (const std::int32_t sub : fall.vorher)
        ASSERT_GE(cdi->CoLinkObjectToSubGroup(objekt, sub, -1, false, true, true), 0);
    ASSERT_TRUE(dev->WriteBlob());
    const std::string kennung = DatenKennung(Blob());
    THostStand start;
    ASSERT_TRUE(LiesGeraeteStand(*cdi, record.DeviceId, start));
    dev->MerkeSitzungsStand(start);

    // The session: the time switch on, perhaps a link of the object.
    SetProjectParam("Schaltuhr 1", 1);
    if (fall.sitzung) {
        ASSERT_GE(cdi->CoLinkObjectToSubGroup(objekt, fall.sitzung, -1, false, true, true), 0);
    }
    // Then the host, as etshost does before it delivers the request.
    THostVerbindung host = fall.host;
    host.ObjectNumber = 73;
    // A link the object has already leaves the host's project unchanged.
    if (!host.Verbunden) {
        ASSERT_TRUE(cdi->CoUnlinkObjectFromSubGroup(objekt, host.SubGroupId, false));
    } else if (host.SubGroupId != fall.sitzung) {
        ASSERT_GE(cdi->CoLinkObjectToSubGroup(objekt, host.SubGroupId, -1, false, true, true), 0);
    }

    EXPECT_TRUE(dev->EtsParameterAngleichen(kennung, &host));
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_NE(Log()[0].find("\\nSchaltuhr 1: Wert 0 statt 1"), std::string::npos) << Log()[0];
    EXPECT_EQ(Log()[0].find("\\nVerbindungen des Objekts 73") != std::string::npos, fall.benannt) << Log()[0];
    EXPECT_EQ(DisplayOrderValue(3510), 0);
    EXPECT_EQ(verbunden(), fall.nachher);
    std::vector<THostStand::Link> links;
    ASSERT_TRUE(LiesLinks(*cdi, objekt, links));
    if (!links.empty()) {
        EXPECT_TRUE(links.front().Sending) << "an object's first link sends";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, HostVerbindungNachAbsturz,
    ::testing::Values(HostVerbindungFall{"Link", {}, 0, {0, 2000001, true}, {2000001}, false},
                      HostVerbindungFall{"LinkBehindOthers", {2000002}, 0, {0, 2000001, true}, {2000002, 2000001}, false},
                      HostVerbindungFall{"LinkWhereTheSessionLinked", {}, 2000002, {0, 2000001, true}, {2000001}, true},
                      HostVerbindungFall{"LinkTheSessionMadeToo", {}, 2000001, {0, 2000001, true}, {2000001}, false},
                      HostVerbindungFall{"Unlink", {2000001}, 0, {0, 2000001, false}, {}, false},
                      HostVerbindungFall{"UnlinkWhereTheSessionLinked", {2000001}, 2000002, {0, 2000001, false}, {}, true},
                      HostVerbindungFall{"UnlinkOfTheSessionsLink", {}, 2000002, {0, 2000002, false}, {}, false}),
    [](const ::testing::TestParamInfo<HostVerbindungFall>& i) { return std::string(i.param.name); });

TEST_F(Requests, DataAlignmentReportsObjectsThatLostTheirParameter)
{
    EXPECT_TRUE(dev->DatenAbgleich(true, false));
    EXPECT_TRUE(Log().empty());
    // The project switches the display lighting off behind the program's back.
    SetProjectParam("Anzeige Beleuchtung", 0);
    EXPECT_FALSE(dev->DatenAbgleich(true, false));
    ASSERT_EQ(Log().size(), 3u);
    EXPECT_EQ(Log()[0], "MessageBox|DevInst, DeleteEtsObjekt|Funktion füllen||OK|unscripted:OK");
    EXPECT_EQ(Log()[1].rfind("MessageBox|Fehler: Datenabgleich|Beim Abgleich der Daten sind Fehler "
                             "aufgetreten.\\n73: Anzeige [Beleuchtung]\\nTDeviceInstanz::DatenAbgleich|Error",
                             0),
              0u)
        << Log()[1];
    EXPECT_EQ(Log()[2].rfind("MessageBox|Fehler: Datenabgleich|Beim Abgleich der Daten sind Fehler "
                             "aufgetreten.\\n73: Anzeige [Beleuchtung]|Error",
                             0),
              0u)
        << Log()[2];
    EXPECT_FALSE(dev->NoUserQuestions);
    EXPECT_NE(ObjectNamed("Anzeige [Beleuchtung]"), nullptr) << "the object stays";
}

namespace {

// The alignment of a load, an import or a copy on a project an older version
// left: links on objects the project holds inactive, sub groups without the
// object type their links give them. The project is read and written here
// directly, beside the program's link.
class AbgleichAlterProjekte : public Requests {
protected:
    etsdb::Database db;

    void SetUp() override
    {
        Requests::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(db.Open(project));
        // The stored data: key 1 switching.
        ASSERT_EQ(DisplayOrderValue(100), 1);
        ASSERT_TRUE(dev->WriteBlob());
    }
    // The device object of key 1's object `number` at function value `wert`.
    std::int64_t Taste1Objekt(int number, int wert)
    {
        return db
            .QueryInt("SELECT d.id FROM device_object d JOIN comm_object c ON c.id = d.comm_object_id JOIN parameter p "
                      "ON p.id = c.parameter_id WHERE d.device_id = ?1 AND c.object_number = ?2 AND "
                      "c.enabling_value = ?3 AND p.display_order = 100",
                      {record.DeviceId, number, wert})
            .value_or(0);
    }
    std::int64_t AktivesObjekt(int number)
    {
        return db
            .QueryInt("SELECT d.id FROM device_object d JOIN comm_object c ON c.id = d.comm_object_id WHERE "
                      "d.device_id = ?1 AND c.object_number = ?2 AND d.active > 0",
                      {record.DeviceId, number})
            .value_or(0);
    }
    // A link behind the object's others, active or not (an only link sends).
    void Verbinde(std::int64_t object, std::int64_t subGroup)
    {
        ASSERT_GT(object, 0);
        const std::int64_t n =
            db.QueryInt("SELECT count(*) FROM sub_to_object WHERE device_object_id = ?1", {object}).value_or(0);
        etsdb::Statement st(db, "INSERT INTO sub_to_object(sub_group_id, device_object_id, position, sending) "
                                "VALUES (?1, ?2, ?3, ?4)");
        st.Bind(1, subGroup).Bind(2, object).Bind(3, n + 1).Bind(4, n == 0 ? 1 : 0);
        ASSERT_TRUE(st.Run()) << db.LastError();
    }
    // The device's links in the project: "number>sub group", " aus" on an
    // object the project holds inactive.
    std::vector<std::string> ProjektLinks()
    {
        std::vector<std::string> out;
        etsdb::Statement q(db, "SELECT c.object_number, l.sub_group_id, d.active FROM sub_to_object l JOIN "
                               "device_object d ON d.id = l.device_object_id JOIN comm_object c ON c.id = "
                               "d.comm_object_id WHERE d.device_id = ?1 ORDER BY c.object_number, d.id, l.position");
        q.Bind(1, record.DeviceId);
        while (q.Step())
            out.push_back(std::to_string(q.Int(0)) + ">" + std::to_string(q.Int(1)) + (q.Int(2) > 0 ? "" : " aus"));
        return out;
    }
};

// The link of the host's link request, made on key 1's object 0 of the
// function the project held; the load gives key 1 its stored function
// (switching, object 0 of one bit) and the link follows its number there
// only where that object has its object type: Dimmen's object 0 is one bit,
// Wertgeber's one byte. The sub group carries no object type that the
// project could refuse the other one by.
struct FolgeFall {
    const char* name;
    int funktion;
    std::vector<std::string> links;
    friend void PrintTo(const FolgeFall& f, std::ostream* os) { *os << f.name; }
};

class LinkFolgtSeinerNummer : public AbgleichAlterProjekte, public ::testing::WithParamInterface<FolgeFall> {};

}  // namespace

TEST_P(LinkFolgtSeinerNummer, OnlyToTheActiveObjectOfItsObjectType)
{
    const FolgeFall& fall = GetParam();
    SetProjectParam("Taste 1", fall.funktion);
    Verbinde(Taste1Objekt(0, fall.funktion), 2000001);
    ASSERT_TRUE(db.Exec("UPDATE sub_group SET object_type = -1 WHERE id = 2000001"));
    THostVerbindung host{0, 2000001, true};
    EXPECT_TRUE(dev->EtsParameterAngleichen("", &host));
    EXPECT_EQ(DisplayOrderValue(100), 1);
    EXPECT_EQ(ProjektLinks(), fall.links);
}

INSTANTIATE_TEST_SUITE_P(Taste1, LinkFolgtSeinerNummer,
                         ::testing::Values(FolgeFall{"Dimmen", 2, {"0>2000001"}}, FolgeFall{"Wertgeber", 8, {}}),
                         [](const ::testing::TestParamInfo<FolgeFall>& i) { return std::string(i.param.name); });

// The alignment of an import or copy gives key 1 the data's function: the
// links of the objects it switches off go, and so do those the project kept
// on the object it enables, which it held inactive; the links of every
// object whose function stays are the project's, also a link to a sub group
// whose link on key 1 goes.
TEST_F(AbgleichAlterProjekte, AnImportRemovesTheLinksOfTheObjectsWhoseFunctionItChangesOnly)
{
    SetProjectParam("Taste 1", 2);
    Verbinde(Taste1Objekt(0, 2), 2000001);
    Verbinde(Taste1Objekt(1, 2), 2000002);
    Verbinde(Taste1Objekt(0, 1), 2000003);
    Verbinde(AktivesObjekt(4), 2000004);
    Verbinde(AktivesObjekt(4), 2000001);
    Verbinde(AktivesObjekt(73), 2000005);
    ASSERT_EQ(ProjektLinks(), (std::vector<std::string>{"0>2000003 aus", "0>2000001", "1>2000002", "4>2000004",
                                                        "4>2000001", "73>2000005"}));

    EXPECT_TRUE(dev->ProjektAufDatenStellen());
    EXPECT_EQ(DisplayOrderValue(100), 1);
    EXPECT_EQ(ProjektLinks(), (std::vector<std::string>{"4>2000004", "4>2000001", "73>2000005"}));
    TEtsObjekt* taste2 = dev->GetObjectFromObjectNr(4);
    ASSERT_NE(taste2, nullptr);
    std::vector<long> daten;
    for (const auto& l : taste2->GetSubGroupIds())
        daten.push_back(l.SubGroupId);
    EXPECT_EQ(daten, (std::vector<long>{2000004, 2000001}));
    EXPECT_TRUE(dev->GetObjectFromObjectNr(0)->GetSubGroupIds().empty());
}
