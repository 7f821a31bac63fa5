// The device instance's group-address operations on a new display device of
// the demo project (sub groups 1/0/1 to 3/0/2): addresses of sub groups, the
// ETS flags of an object, the sending link and unlinking, checked in the
// project database and in the objects.
#include "tests/device/DeviceFixture.h"
#include "tests/fakes/ProjectDb.h"

#include "platform/ets2cdi/EtsDatabase.h"
#include "platform/marvoetsh/GrpAdr.h"

#include <QGuiApplication>

#include <stdexcept>

namespace {

// Each test starts from a newly created device and its object 57. The modal seam is reset only
// after creation, so whatever creating the device logged is gone before the test looks at Log().
class GrpAdrOps : public DeviceTest {
protected:
    TEtsObjekt* objekt = nullptr;

    void SetUp() override
    {
        DeviceTest::SetUp();
        // The base setup failed fatally, so `dev` cannot be relied on. Stop before using it.
        if (HasFatalFailure())
            return;
        // Objects exist only after the device has been created, so this call must precede the
        // object lookup.
        ASSERT_TRUE(dev->CreateNewDevice(main.handle));
        objekt = dev->GetObjectFromObjectNr(57);
        ASSERT_NE(objekt, nullptr);
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
    }
    // The id of the sub group of the address in the project.
    long Sub(int main, int middle, int sub)
    {
        // EXPECT, not ASSERT: a missing address fails the test but returns -1 and lets it
        // continue. The message prints the 16-bit address, for example 1/0/2 as 2050.
        const long id = ProjectSubGroupId(project, main, middle, sub);
        EXPECT_NE(id, -1) << (main << 11 | middle << 8 | sub);
        return id;
    }
    // Opens a connection of its own to the project file. Changes made here bypass the device's
    // caches and so simulate the project changing behind it.
    void Sql(const std::string& sql)
    {
        etsdb::Database db;
        ASSERT_TRUE(db.Open(project));
        ASSERT_TRUE(db.Exec(sql.c_str())) << db.LastError();
    }
    // The project's links of the object in link order: (sub group, sending).
    std::vector<std::pair<long, bool>> EtsLinks(TEtsObjekt* o)
    {
        // The call is made with mode 1 once and with mode 2 after that. The loop stops at the
        // first nonzero result, so an object without links gives an empty list.
        std::vector<std::pair<long, bool>> out;
        DAL_SUB_TO_OBJECT link{};
        link.Size = sizeof link;
        const auto id = static_cast<std::int32_t>(o->GetDeviceObjectId());
        for (int mode = 1; cdi->DalGetSubgroupToObjectData(mode, -1, -1, id, &link) == 0; mode = 2)
            out.emplace_back(std::int32_t{link.SubGroupId}, link.Sending > 0);
        return out;
    }
    // The object's own in-memory links, to compare against what EtsLinks reads from the project.
    std::vector<long> ObjectLinks(TEtsObjekt* o)
    {
        std::vector<long> out;
        for (const auto& l : o->GetSubGroupIds())
            out.push_back(l.SubGroupId);
        return out;
    }
    // An empty string when nothing has been logged.
    std::string LastMessage() { return Log().empty() ? std::string() : Log().back(); }
};

}  // namespace

// ------------------------------------------------------------ addresses

TEST_F(GrpAdrOps, AddressOfASubGroupInEachViewAndFromTheCache)
{
    // 1/0/2 gives 1*2048 + 0*256 + 2 = 2050.
    const long id = Sub(1, 0, 2);
    struct Case {
        std::uint8_t view;
        int levels;
        const char* text;
    };
    // Three levels print main/middle/sub. Two levels fold middle into sub as middle*256 + sub,
    // giving 1/2. The free view prints the raw 16-bit number.
    for (const Case& c : {Case{1, 3, "1/0/2"}, Case{0, 2, "1/2"}, Case{2, 3, "2050"}}) {
        dm->GroupAddressView = c.view;
        dm->GroupAddressLevels = c.levels;
        std::string text;
        EXPECT_TRUE(dev->GetGrpAdrNr(static_cast<int>(id), text));
        EXPECT_EQ(text, c.text) << int(c.view);
    }
    int number = 0;
    EXPECT_TRUE(dev->GetGrpAdrNrAsZahl(static_cast<int>(id), number));
    EXPECT_EQ(number, 2050);
    // Successful reads show no box.
    EXPECT_TRUE(Log().empty());

    // The project renumbers the sub group: the cache answers until the group
    // addresses are forgotten.
    Sql("UPDATE sub_group SET number = 9 WHERE id = " + std::to_string(id));
    // Still 2050 because the address comes from the cache. After ForgetGrpAdr the project is read
    // again: 1*2048 + 9 = 2057.
    EXPECT_TRUE(dev->GetGrpAdrNrAsZahl(static_cast<int>(id), number));
    EXPECT_EQ(number, 2050);
    dev->ForgetGrpAdr();
    EXPECT_TRUE(dev->GetGrpAdrNrAsZahl(static_cast<int>(id), number));
    EXPECT_EQ(number, 2057);
}

TEST_F(GrpAdrOps, AnUnknownSubGroupNamesTheReadThatFailed)
{
    std::pair<long, long> info{-5, -5};
    std::string fehler = "vorher";
    // A failed read appends its error after a newline to the text it is given, and it fills no
    // cache entry.
    EXPECT_FALSE(dev->GetSubGroupAddressInfo(987654, info, fehler));
    EXPECT_EQ(fehler, "vorher\nEts2Cdi->DalGetSubgroupData()--> SubGroup not found!");
    EXPECT_TRUE(dev->SubGroupAddressCache.empty());

    std::string text = "x";
    int number = 7;
    EXPECT_FALSE(dev->GetGrpAdrNr(987654, text));
    EXPECT_FALSE(dev->GetGrpAdrNrAsZahl(987654, number));
    // A failed read leaves the output number as it was.
    EXPECT_EQ(number, 7);
    ASSERT_EQ(Log().size(), 2u);
    for (const char* function : {"TDeviceInstanz::GetGrpAdrNr", "TDeviceInstanz::GetGrpAdrNrAsZahl"}) {
        const std::string& line = Log()[function[22] == 'A' ? 1 : 0];
        EXPECT_NE(line.find("Beim Laden der Gruppenadressen ist ein Fehler aufgetreten."), std::string::npos) << line;
        EXPECT_NE(line.find("Gruppenadresse nicht gefunden"), std::string::npos) << line;
        EXPECT_NE(line.find(function), std::string::npos) << line;
    }
}

// ------------------------------------------------------------ flags

TEST_F(GrpAdrOps, FlagsAreSetAndCheckedInTheProject)
{
    const int id = static_cast<int>(objekt->GetDeviceObjectId());
    // `kind` indexes the project's flags in the order comm, read, write, trans, update, matching
    // the request kinds 0 to 4.
    auto field = [&](int kind) {
        DAL_DEVICE_OBJECT r{};
        r.Size = sizeof r;
        EXPECT_EQ(cdi->DalGetDeviceObjectData(3, id, -1, &r), 0);
        const std::int16_t flags[] = {r.CommFlag, r.ReadFlag, r.WriteFlag, r.TransFlag, r.UpdateFlag};
        return flags[kind];
    };
    for (int kind = 0; kind < 5; ++kind) {
        // Sets and then clears each flag. The check agrees with the value just written and rejects
        // the opposite one.
        for (int value : {1, 0}) {
            tagRecObjektFlag request{id, kind, value};
            EXPECT_TRUE(dev->ChangeObjektFlag(&request)) << kind;
            EXPECT_EQ(field(kind) != 0, value != 0) << kind;
            EXPECT_TRUE(dev->CheckObjektFlag(&request)) << kind;
            request.Wert = !value;
            EXPECT_FALSE(dev->CheckObjektFlag(&request)) << kind;
        }
    }
    EXPECT_TRUE(Log().empty());
}

TEST_F(GrpAdrOps, FlagRequestsThatCannotBeServed)
{
    const int id = static_cast<int>(objekt->GetDeviceObjectId());
    // Kind 5 passes the change without a call but fails the check.
    tagRecObjektFlag none{id, 5, 1};
    EXPECT_TRUE(dev->ChangeObjektFlag(&none));
    EXPECT_TRUE(Log().empty());
    // The check shows its box and then throws. Catching the exception lets the test see both the
    // text and the box.
    try {
        dev->CheckObjektFlag(&none);
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "unknown flag: 5");
    }
    EXPECT_EQ(LastMessage(), "MessageBox|Error: TDeviceInstanz::CheckObjektFlag|unknown flag: 5||OK|unscripted:OK");

    // Kind 7 fails in the change itself, with a warning box.
    tagRecObjektFlag other{id, 7, 1};
    EXPECT_FALSE(dev->ChangeObjektFlag(&other));
    EXPECT_EQ(LastMessage(),
              "MessageBox|Error: TDeviceInstanz::ChangeObjektFlag|Setting flag: 7|Warning|OK|unscripted:OK");
    // An unknown device object id fails the change, and the check throws with the project's
    // end-of-data error.
    tagRecObjektFlag unknown{987654, 1, 1};
    EXPECT_FALSE(dev->ChangeObjektFlag(&unknown));
    EXPECT_EQ(LastMessage(),
              "MessageBox|Error: TDeviceInstanz::ChangeObjektFlag|Setting flag: 1|Warning|OK|unscripted:OK");
    try {
        dev->CheckObjektFlag(&unknown);
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Error DAL_END at DalGetDeviceObjectData");
    }
    EXPECT_EQ(LastMessage(),
              "MessageBox|Error: TDeviceInstanz::CheckObjektFlag|DAL_END: DalGetDeviceObjectData||OK|unscripted:OK");
}

// ------------------------------------------------------------ sending link

TEST_F(GrpAdrOps, TheSendingLinkMovesFirstInTheProjectAndComesBackWhenRefused)
{
    // Sub groups 1/0/1, 1/0/2 and 1/0/3, addresses 2049 to 2051.
    const long a = Sub(1, 0, 1), b = Sub(1, 0, 2), c = Sub(1, 0, 3);
    const int id = static_cast<int>(objekt->GetDeviceObjectId());
    for (long s : {a, b, c})
        ASSERT_TRUE(dev->LinkToSubGroup(static_cast<int>(s), objekt->GetHandle(), true));
    using Links = std::vector<std::pair<long, bool>>;
    // The project makes an object's first link its sending one.
    ASSERT_EQ(EtsLinks(objekt), (Links{{a, true}, {b, false}, {c, false}}));

    // Making c sending moves it to first place. The others follow in their previous order.
    EXPECT_TRUE(dev->GrpAdrSendend(static_cast<int>(c), id, true));
    EXPECT_EQ(EtsLinks(objekt), (Links{{c, true}, {a, false}, {b, false}}));
    // Clearing sending keeps c in first place; only its flag changes.
    EXPECT_TRUE(dev->GrpAdrSendend(static_cast<int>(c), id, false));
    EXPECT_EQ(EtsLinks(objekt), (Links{{c, false}, {a, false}, {b, false}}));
    // A link the project does not have: false, without a message.
    EXPECT_FALSE(dev->GrpAdrSendend(static_cast<int>(Sub(2, 0, 1)), id, true));
    EXPECT_TRUE(Log().empty());

    // The project refuses the link in first place: it is made again where
    // it was.
    Sql("CREATE TRIGGER refuse_first BEFORE INSERT ON sub_to_object WHEN NEW.position = 1 "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_FALSE(dev->GrpAdrSendend(static_cast<int>(b), id, true));
    // The refused move leaves the project's order and flags as they were before the call.
    EXPECT_EQ(EtsLinks(objekt), (Links{{c, false}, {a, false}, {b, false}}));
    EXPECT_EQ(LastMessage(), "MessageBox|Verbindung Objekt <-> Gruppenadresse|Herstellen der Verbindung "
                             "fehlgeschlagen.|Warning|OK|unscripted:OK");
    // The object's own list keeps the order the links were made in, whatever the project reorders.
    EXPECT_EQ(ObjectLinks(objekt), (std::vector<long>{a, b, c}));
}

// ------------------------------------------------------------ unlinking

TEST_F(GrpAdrOps, UnlinkingRemovesTheLinkInTheProjectAndTheObject)
{
    const long a = Sub(1, 0, 1), b = Sub(1, 0, 2), c = Sub(1, 0, 3);
    const int id = static_cast<int>(objekt->GetDeviceObjectId());
    ASSERT_TRUE(dev->LinkToSubGroup(static_cast<int>(a), objekt->GetHandle(), true));
    ASSERT_TRUE(dev->LinkToSubGroup(static_cast<int>(b), objekt->GetHandle(), true));
    // A link only the object holds (the project lost it).
    objekt->AddSubGroupLink(c, 2051, false);
    // Clearing makes the icon-update count below cover only the unlinking.
    main.received.clear();

    EXPECT_TRUE(dev->UnLinkFromSubGroup(a, id));
    EXPECT_EQ(ObjectLinks(objekt), (std::vector<long>{b, c}));
    // The project held a and b. Only b is left, since c was never in it.
    EXPECT_EQ(EtsLinks(objekt).size(), 1u);
    EXPECT_EQ(main.Count(WM_USER_UPDATEICONS), 1);
    // Unlinking a group the project lacks still succeeds and removes it from the object.
    EXPECT_TRUE(dev->UnLinkFromSubGroup(c, id));
    EXPECT_EQ(ObjectLinks(objekt), (std::vector<long>{b}));
    EXPECT_TRUE(Log().empty());
    // The record holds what the object holds: the first link, no further one.
    EXPECT_EQ(dev->GetDatenSatz(objekt)->Param14, b);
    EXPECT_EQ(dev->GetDatenSatz(objekt)->Next, 0);

    // The project refuses: the object keeps its link, with the box.
    Sql("CREATE TRIGGER keep BEFORE DELETE ON sub_to_object BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_FALSE(dev->UnLinkFromSubGroup(b, id));
    EXPECT_EQ(ObjectLinks(objekt), (std::vector<long>{b}));
    EXPECT_EQ(EtsLinks(objekt).size(), 1u);
    EXPECT_EQ(LastMessage(), "MessageBox|Verbindung Objekt <-> Gruppenadresse|Verbindung konnte nicht gelöscht "
                             "werden.|Warning|OK|unscripted:OK");
    // With deletes refused, unlinking everything fails as well.
    EXPECT_FALSE(dev->UnLinkAllSubGroups(objekt));
    Sql("DROP TRIGGER keep;");
    EXPECT_TRUE(dev->UnLinkAllSubGroups(objekt));
    EXPECT_TRUE(objekt->GetSubGroupIds().empty());
    EXPECT_TRUE(EtsLinks(objekt).empty());
    // The device record is not a communication object, so there is nothing to unlink.
    EXPECT_FALSE(dev->UnLinkAllSubGroups(dev->GetDevice())) << "no communication object";
}

// ------------------------------------------------------------ loading and creating

namespace {

// The loaded mirror object of a sub group id, or null when none has been loaded for it.
TMarvoGrpAdrBasis* ObjectOf(TDeviceInstanz& d, long id)
{
    auto it = d.GrpAdrSubMap.find(static_cast<int>(id));
    return it == d.GrpAdrSubMap.end() ? nullptr : it->second;
}

}  // namespace

TEST_F(GrpAdrOps, LoadingShowsItsStatusAndAReloadAddsNewSubGroupsUnderKnownMiddleGroups)
{
    struct Case {
        int levels;
        int posId;  // of the sub group 1/1/1
    };
    // With 3 levels the position id of 1/1/1 is its sub number, 1. With 2 levels middle folds into
    // sub: 1*256 + 1 = 257.
    for (const Case& c : {Case{3, 1}, Case{2, 257}}) {
        dm->GroupAddressLevels = c.levels;
        // A new device for each case, so every load starts from nothing.
        dev = NewDevice();
        main.statusTexts.clear();
        ASSERT_NE(dev->LoadGrpAdr(), nullptr);
        EXPECT_EQ(main.statusTexts, (std::vector<std::string>{"3:Lade Gruppenadressen... Bitte warten.", "3:"}));
        TMarvoGrpAdrBasis* sub = ObjectOf(*dev, Sub(1, 1, 1));
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(sub->GetPosId(), c.posId) << c.levels;
    }
    TMarvoGrpAdrBasis* known = ObjectOf(*dev, Sub(1, 0, 2));
    // Adds number 9 under the middle group of 1/0/2, a middle group the device already mirrors.
    Sql("INSERT INTO sub_group(middle_group_id, number, name) SELECT middle_group_id, 9, 'Neu' FROM sub_group "
        "WHERE id = " + std::to_string(Sub(1, 0, 2)));
    const long added = Sub(1, 0, 9);
    // Loaded: nothing is read again until the group addresses are forgotten.
    dev->LoadGrpAdr();
    EXPECT_EQ(ObjectOf(*dev, added), nullptr);
    dev->ForgetGrpAdr();
    main.statusTexts.clear();
    ASSERT_NE(dev->LoadGrpAdr(), nullptr);
    ASSERT_NE(ObjectOf(*dev, added), nullptr);
    // The new sub group hangs under the existing middle-group object rather than a new one.
    EXPECT_EQ(ObjectOf(*dev, added)->GetParentHandle(), known->GetParentHandle());
    EXPECT_EQ(ObjectOf(*dev, Sub(1, 0, 2)), known) << "known groups keep their objects";
    EXPECT_EQ(main.statusTexts.size(), 2u);

    // The reload command reads every time, without the status text.
    Sql("INSERT INTO sub_group(middle_group_id, number, name) SELECT middle_group_id, 10, 'Neu 2' FROM sub_group "
        "WHERE id = " + std::to_string(added));
    main.statusTexts.clear();
    // GetEtsGruppenAdressen reads again while already loaded and sets no status text.
    ASSERT_NE(dev->GetEtsGruppenAdressen(), nullptr);
    EXPECT_NE(ObjectOf(*dev, Sub(1, 0, 10)), nullptr);
    EXPECT_TRUE(main.statusTexts.empty());
    EXPECT_TRUE(dev->GrpAdrLoaded);
}

TEST_F(GrpAdrOps, CreatingAGroupAddressMirrorsItAndAddsItsNodes)
{
    // No tree yet: nothing happens and nothing is loaded.
    EXPECT_EQ(dev->CreateGrpAddr(4, 2, 9, "Neu"), nullptr);
    dev->LinkObjectToGrpAddr(objekt, 4, 2, 9, "Neu");
    EXPECT_EQ(dev->EtsGruppenAdressen, nullptr);
    EXPECT_TRUE(objekt->GetSubGroupIds().empty());

    ASSERT_NE(dev->LoadGrpAdr(), nullptr);
    // A negative main group answers null without a box.
    EXPECT_EQ(dev->CreateGrpAddr(-1, 2, 9, "Neu"), nullptr);
    EXPECT_TRUE(Log().empty());
    TMarvoGrpAdrSub* made = dev->CreateGrpAddr(4, 2, 9, "Neu");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetEtsId(), Sub(4, 2, 9));
    // 4*2048 + 2*256 + 9 = 8713.
    EXPECT_EQ(made->GetKomplettGrpAdr(0), 4 * 2048 + 2 * 256 + 9);
    EXPECT_EQ(made->GetPosId(), 9);
    // One CreateGroupAddressNodes call, with the new sub group and the main and middle groups
    // above it.
    ASSERT_EQ(main.groupNodes.size(), 1u);
    const auto nodes = main.groupNodes[0];
    EXPECT_EQ(nodes.sub, made);
    ASSERT_NE(nodes.main, nullptr);
    ASSERT_NE(nodes.middle, nullptr);
    EXPECT_EQ(nodes.middle->GetParentHandle(), nodes.main->GetHandle());
    EXPECT_EQ(made->GetParentHandle(), nodes.middle->GetHandle());
    // An address that exists answers its object.
    EXPECT_EQ(dev->CreateGrpAddr(4, 2, 9, "Neu"), made);

    // The project refuses a main group above 31.
    EXPECT_EQ(dev->CreateGrpAddr(40, 0, 1, "Zu groß"), nullptr);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0], "MessageBox|Hinweis|Gruppenadresse [40/0/1] konnte nicht angelegt werden!|Warning|OK|"
                        "unscripted:OK");
}

TEST_F(GrpAdrOps, LinkingToANewGroupAddressLinksInTheProjectAndRefreshes)
{
    ASSERT_NE(dev->LoadGrpAdr(), nullptr);
    // Clearing means the counts below see only this link.
    main.received.clear();
    dev->LinkObjectToGrpAddr(objekt, 4, 2, 10, "Neu");
    const long id = Sub(4, 2, 10);
    EXPECT_EQ(ObjectLinks(objekt), (std::vector<long>{id}));
    EXPECT_EQ(EtsLinks(objekt).size(), 1u);
    EXPECT_EQ(dev->GetDatenSatz(objekt)->Param14, id);
    // The refresh counts are taken only after ProcessMessages has run the pending messages.
    ProcessMessages();
    EXPECT_EQ(main.Count(WM_USER_REFRESHALLVIEWS), 1);
    EXPECT_EQ(main.Count(WM_USER_UPDATETREENAMES), 1);
    // Linked already: no second link, no message.
    dev->LinkObjectToGrpAddr(objekt, 4, 2, 10, "Neu");
    EXPECT_EQ(EtsLinks(objekt).size(), 1u);
    EXPECT_TRUE(Log().empty());
}

// ------------------------------------------------------------ associations

TEST_F(GrpAdrOps, ObjectsTakeTheirLinksFromTheProjectSendingFirst)
{
    const long a = Sub(1, 0, 1), b = Sub(1, 0, 2), c = Sub(1, 0, 3);
    const int id = static_cast<int>(objekt->GetDeviceObjectId());
    // In the project: a, then b made the sending link; the object holds a
    // stale link to c and the others in another order.
    ASSERT_GT(cdi->CoLinkObjectToSubGroup(id, static_cast<int>(a), -1, false, true, true), 0);
    ASSERT_GT(cdi->CoLinkObjectToSubGroup(id, static_cast<int>(b), -1, false, true, true), 0);
    ASSERT_TRUE(dev->GrpAdrSendend(static_cast<int>(b), id, true));
    // Stale links with a placeholder address 1, which the update must replace.
    objekt->AddSubGroupLink(c, 1, false);
    objekt->AddSubGroupLink(a, 1, false);
    objekt->AddSubGroupLink(b, 1, false);

    EXPECT_TRUE(dev->UpdateObjectAssociations());
    // The object takes the project's list with the sending b first. The stale c is dropped and the
    // addresses are read: b 2050, a 2049.
    EXPECT_EQ(ObjectLinks(objekt), (std::vector<long>{b, a}));
    EXPECT_EQ(objekt->GetSubGroupIds()[0].GrpAdr, 2050);
    EXPECT_EQ(objekt->GetSubGroupIds()[1].GrpAdr, 2049);
    EXPECT_EQ(dev->GetDatenSatz(objekt)->Param14, b);

    // A second object on a: the table holds each sub group once.
    TEtsObjekt* other = dev->GetObjectFromObjectNr(58);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(dev->LinkToSubGroup(static_cast<int>(a), other->GetHandle(), true));
    AssociationTable table;
    EXPECT_TRUE(dev->GetAssociationTable(&table));
    // Two objects link a, yet the table lists each sub group once, with its address.
    EXPECT_EQ(table, (AssociationTable{{a, 2049}, {b, 2050}}));
    EXPECT_TRUE(Log().empty());

    // A link whose sub group the project lost: left out, with one box.
    dev->ForgetGrpAdr();
    // Foreign keys are off so that deleting the sub group leaves its links pointing at nothing.
    Sql("PRAGMA foreign_keys = OFF; DELETE FROM sub_group WHERE id = " + std::to_string(a));
    EXPECT_FALSE(dev->UpdateObjectAssociations());
    EXPECT_EQ(ObjectLinks(objekt), (std::vector<long>{b}));
    EXPECT_TRUE(ObjectLinks(other).empty());
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_NE(Log()[0].find("SubGroup not found!"), std::string::npos) << Log()[0];
    EXPECT_NE(Log()[0].find("TDeviceInstanz::UpdateObjectAssociations"), std::string::npos) << Log()[0];
}

TEST_F(GrpAdrOps, AProjectThatCannotBeReadTakesNoLinkFromTheObjects)
{
    const long a = Sub(1, 0, 1);
    ASSERT_TRUE(dev->LinkToSubGroup(static_cast<int>(a), objekt->GetHandle(), true));
    // A project path that does not exist. The device reaches the project through the main window's
    // EtsCdi, so pointing `main.cdi` here makes every read fail.
    TEts2Cdi gone("244_ID", dir.File("fehlt/nirgends.etsdb"));
    main.cdi = &gone;
    EXPECT_FALSE(dev->UpdateObjectAssociations());
    EXPECT_EQ(ObjectLinks(objekt), (std::vector<long>{a}));
    EXPECT_FALSE(dev->UnLinkFromSubGroup(a, objekt->GetDeviceObjectId()));
    EXPECT_EQ(ObjectLinks(objekt), (std::vector<long>{a}));
    // Restored so the remaining steps and teardown use the real project again.
    main.cdi = cdi.get();
}

TEST_F(GrpAdrOps, AddressesOfTheLinksAreReadAgain)
{
    const long a = Sub(1, 0, 1);
    ASSERT_TRUE(dev->LinkToSubGroup(static_cast<int>(a), objekt->GetHandle(), true));
    // 1*2048 + 9 = 2057.
    Sql("UPDATE sub_group SET number = 9 WHERE id = " + std::to_string(a));
    // Forgetting the cache makes the update read the renumbered address, not the cached 2049.
    dev->ForgetGrpAdr();
    EXPECT_TRUE(dev->UpdateGroupAddressFromId());
    EXPECT_EQ(objekt->GetSubGroupIds()[0].GrpAdr, 2057);
    // The object's record mirrors the first link's address in Param15.
    EXPECT_EQ(dev->GetDatenSatz(objekt)->Param15, 2057);
    // A link to an unknown sub group makes the update fail with a box naming the function.
    objekt->AddSubGroupLink(987654, 5, false);
    EXPECT_FALSE(dev->UpdateGroupAddressFromId());
    EXPECT_NE(LastMessage().find("TDeviceInstanz::UpdateGroupAddressFromId"), std::string::npos) << LastMessage();
}

TEST_F(GrpAdrOps, ASubGroupListsItsObjectsFromTheProject)
{
    const long a = Sub(1, 0, 1), b = Sub(1, 0, 2);
    ASSERT_TRUE(dev->LinkToSubGroup(static_cast<int>(a), objekt->GetHandle(), true));
    ASSERT_TRUE(dev->LinkToSubGroup(static_cast<int>(b), objekt->GetHandle(), true));
    TMarvoGrpAdrBasis* group = ObjectOf(*dev, a);
    ASSERT_NE(group, nullptr);
    struct Case {
        std::uint8_t view;
        int levels;
        const char* addresses;
    };
    // The object's two links are joined with ";" in the active view. Two levels print 1/1 and 1/2.
    for (const Case& c : {Case{1, 3, "1/0/1;1/0/2"}, Case{0, 2, "1/1;1/2"}, Case{2, 3, "2049;2050"}}) {
        dm->GroupAddressView = c.view;
        dm->GroupAddressLevels = c.levels;
        std::list<RecObjektData> list;
        tagRecDatenTransport request;
        request.Art = 6;
        request.Sender = group;
        request.Objekt = &list;
        ASSERT_TRUE(dev->WmUserDatenTransport(main.handle, &request));
        ASSERT_EQ(list.size(), 1u);
        const RecObjektData& d = list.front();
        EXPECT_EQ(d.GroupAddresses, c.addresses);
        EXPECT_EQ(d.ObjectNr, 57);
        EXPECT_EQ(d.PhysAdr, "01.01.001");
        // The reported name may be shorter than the object's name, so only a prefix is compared,
        // and it must not be empty.
        EXPECT_EQ(d.ObjectName, objekt->GetName(false).substr(0, d.ObjectName.size()));
        EXPECT_FALSE(d.ObjectName.empty());
        EXPECT_EQ(d.DeviceName, record.Name);
        EXPECT_EQ(d.DeviceDescription, record.Comment);
        EXPECT_FALSE(d.ObjectTypeText.empty());
        EXPECT_EQ(d.Reserve, -1);
    }
    std::list<RecObjektData> none;
    // A sub group with no linked object answers 1 and adds nothing to the list.
    EXPECT_EQ(dev->GetObjektDataFromSubGroup(ObjectOf(*dev, Sub(2, 0, 1)), &none), 1);
    EXPECT_TRUE(none.empty());
}

TEST_F(GrpAdrOps, TheLinkDialogLinksAndUnlinksTheDifference)
{
    const long a = Sub(1, 0, 1), b = Sub(1, 0, 2), c = Sub(1, 0, 3);
    ASSERT_TRUE(dev->LinkToSubGroup(static_cast<int>(a), objekt->GetHandle(), true));
    ASSERT_TRUE(dev->LinkToSubGroup(static_cast<int>(b), objekt->GetHandle(), true));
    // No dialog yet: cancelled.
    RunSelGrpAddrDialog = nullptr;
    EXPECT_FALSE(dev->OpenDlgGrpAdrToObject(objekt));
    std::vector<RecGroupAddress> shown;
    bool answer = false;
    // The dialog replaces the links with {c, b}. Its return value decides whether that replacement
    // is applied.
    RunSelGrpAddrDialog = [&](TDeviceInstanz&, TEtsObjekt*, std::vector<RecGroupAddress>& links) {
        shown = links;
        links = {{c, 0}, {b, 0}};
        return answer;
    };
    EXPECT_FALSE(dev->OpenDlgGrpAdrToObject(objekt));
    // The dialog is shown the current links with their addresses. After a false answer nothing
    // changes.
    EXPECT_EQ(shown, (std::vector<RecGroupAddress>{{a, 2049}, {b, 2050}}));
    EXPECT_EQ(ObjectLinks(objekt), (std::vector<long>{a, b}));

    answer = true;
    main.received.clear();
    EXPECT_TRUE(dev->OpenDlgGrpAdrToObject(objekt));
    // a is unlinked and c is linked. b keeps its place and c is appended after it.
    EXPECT_EQ(ObjectLinks(objekt), (std::vector<long>{b, c}));
    using Links = std::vector<std::pair<long, bool>>;
    // The sending link went: the first left sends, as the object's first does.
    EXPECT_EQ(EtsLinks(objekt), (Links{{b, true}, {c, false}}));
    ProcessMessages();
    EXPECT_EQ(main.Count(WM_USER_UPDATETREENAMES), 1);
    // Cleared so later tests start with no dialog.
    RunSelGrpAddrDialog = nullptr;
}

int main(int argc, char** argv)
{
    // The platform is chosen when QGuiApplication is constructed, so the variable must be set
    // first. Offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
