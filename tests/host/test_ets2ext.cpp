// The extension library against a fixture project: device parameters by
// index, name and display order, the group-address tree in two and three
// levels, the host profile and the meter's abort flag.
#include <algorithm>
#include <cstring>
#include <set>

#include "HostFixture.h"
#include "platform/ets2ext/Ets2Ext.h"
#include "tests/fakes/GroupProject.h"

namespace {

// Collects the object numbers of a list into a set, so comparisons ignore order; because a set
// also hides duplicates, callers check the list's size separately.
std::set<int> Numbers(const TEtsObjectInfoList& list) {
    std::set<int> out;
    for (const auto& e : list) out.insert(e.ObjectNumber);
    return out;
}

// Fixture helpers that read state back through the link's own DAL calls, so results of
// TEtsDeviceParam can be checked against the database rather than against themselves.
class Ets2ExtTest : public HostFixture {
protected:
    // Object numbers of the active device objects of device 1 whose
    // communication object belongs to this parameter.
    std::set<int> ActiveOf(TEts2Cdi& link, std::int32_t parameterId) {
        // First pass: starting with DAL_FIRST and going on with DAL_NEXT until the call no longer
        // answers DAL_OK, it gathers the ids of every communication object tied to parameterId.
        std::set<std::int32_t> comms;
        DAL_COMM_OBJECT c{};
        for (int m = DAL_FIRST; link.DalGetCommunicationObjectData(m, -1, parameterId, -1, &c) == DAL_OK; m = DAL_NEXT)
            comms.insert(std::int32_t{c.CommObjectId});
        std::set<int> out;
        DAL_DEVICE_OBJECT o{};
        // Second pass over the device objects of device 1: an object counts only when its Activity
        // is above zero and its communication object was gathered in the first pass.
        for (int m = DAL_FIRST; link.DalGetDeviceObjectData(m, -1, 1, &o) == DAL_OK; m = DAL_NEXT)
            if (o.Activity > 0 && comms.count(std::int32_t{o.CommObjectId})) out.insert(o.ObjectNumber);
        return out;
    }
    // Maps a display order number to its parameter id through the first matching
    // DalGetParameterData row; on no match the failed expectation is recorded and the zeroed
    // struct yields 0.
    std::int32_t ParamOfDon(TEts2Cdi& link, std::int32_t don) {
        DAL_PARAMETER p{};
        EXPECT_EQ(link.DalGetParameterData(DAL_FIRST, -1, don, -1, &p), DAL_OK);
        return p.ParameterId;
    }
};

// By index, a found parameter answers 0 and writes its value; a miss answers 1 and leaves the
// value untouched. Misses are an unknown index, an unknown device and a negative index.
TEST_F(Ets2ExtTest, ParametersByIndexGiveTypeAndKeys) {
    TEts2Cdi link("244_ID", path_);
    struct Case {
        std::int32_t device;
        short index;
        unsigned char result;
        std::int32_t value;
    };
    const Case cases[] = {
        {1, 60, 0, 116}, {1, 61, 0, 4}, {static_cast<std::int32_t>(second_), 60, 0, 84},
        {static_cast<std::int32_t>(second_), 61, 0, 6}, {1, 99, 1, -7}, {987654, 60, 1, -7}, {1, -1, 1, -7},
    };
    for (const auto& c : cases) {
        TEtsDeviceParam param(&link, c.device);
        // The sentinel -7 shows whether the call wrote to value: every failing case expects it
        // unchanged.
        std::int32_t value = -7;
        EXPECT_EQ(param.GetDeviceParamData(c.index, value), c.result) << c.device << "/" << c.index;
        EXPECT_EQ(value, c.value) << c.device << "/" << c.index;
    }
    // A link to a database file that does not exist: both reading and writing report
    // ETS_PARAM_ERROR, unlike the not-found code for a missing parameter.
    TEts2Cdi unreachable("244_ID", Dir() + "/missing.etsdb");
    TEtsDeviceParam param(&unreachable, 1);
    std::int32_t value = 0;
    EXPECT_EQ(param.GetDeviceParamData(60, value), ETS_PARAM_ERROR);
    TEtsObjectInfoList list;
    EXPECT_EQ(param.SetDeviceParamData(3300, 1, list), ETS_PARAM_ERROR);
}

TEST_F(Ets2ExtTest, SettingADisplayOrderEnablesExactlyTheObjectsOfTheValue) {
    TEts2Cdi link("244_ID", path_);
    TEtsDeviceParam param(&link, 1);
    struct Case {
        short don;
        std::int32_t value;
        std::set<int> objects;
    };
    // Each case is a display order, the value written and the object numbers it must enable. Value
    // 0 of 3300 and value 9 of 5400 enable none, so setting a value also disables the objects of
    // the other values.
    const Case cases[] = {
        {3300, 2, {57, 150}}, {3300, 1, {57}},          {3300, 0, {}},
        {100, 3, {0, 1, 2}}, {100, 1, {0}},            {2100, 4, {100, 101, 102, 103}},
        {4010, 2, {64}},    {4090, 1, {72}},         {3530, 3, {61}},   {4610, 1, {120}},
        {1701, 1, {141}},    {5400, 3, {160, 161, 162}}, {5400, 9, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.don) + "=" + std::to_string(c.value));
        TEtsObjectInfoList set;
        // The list is fresh for each case, so it holds exactly the objects this set reported.
        ASSERT_EQ(param.SetDeviceParamData(c.don, c.value, set), ETS_PARAM_OK);
        EXPECT_EQ(Numbers(set), c.objects);
        // The size check catches duplicate entries that the set comparison above would hide.
        EXPECT_EQ(set.size(), c.objects.size());
        // The database must agree: the active objects tied to this parameter are exactly the
        // reported ones, so objects of a previous value were switched off.
        EXPECT_EQ(ActiveOf(link, ParamOfDon(link, c.don)), c.objects);
        for (const auto& e : set) {
            // Each entry carries its own struct size in Size.
            EXPECT_EQ(std::uint16_t{e.Size}, sizeof(tagDAL_OBJECT_INFO));
            EXPECT_EQ(std::int32_t{e.EnablingValue}, c.value);
            EXPECT_EQ(std::int32_t{e.ParameterId}, ParamOfDon(link, c.don));
            auto o = std::make_unique<DAL_DEVICE_OBJECT>();
            // Looking the entry's DeviceObjectId up by DAL_BY_ID proves the entry mirrors an
            // actual device object row of device 1, field for field.
            ASSERT_EQ(link.DalGetDeviceObjectData(DAL_BY_ID, e.DeviceObjectId, 1, o.get()), DAL_OK);
            EXPECT_EQ(std::int32_t{o->CommObjectId}, std::int32_t{e.CommObjectId});
            EXPECT_EQ(std::int16_t{o->ObjectNumber}, std::int16_t{e.ObjectNumber});
            EXPECT_EQ(std::int16_t{o->TypeCode}, std::int16_t{e.TypeCode});
            EXPECT_GT(std::int16_t{o->Activity}, 0);
            EXPECT_GT(std::strlen(e.Name), 0u);
        }
        std::int32_t value = -1;
        TEtsObjectInfoList got;
        // GetDeviceParamData appends to the list instead of clearing it; the preloaded entry shows
        // up as one extra element and is popped before the object numbers are compared.
        got.push_back(tagDAL_OBJECT_INFO{});  // an entry already there stays
        ASSERT_EQ(param.GetDeviceParamData(c.don, value, got), ETS_PARAM_OK);
        EXPECT_EQ(value, c.value);
        ASSERT_EQ(got.size(), c.objects.size() + 1);
        got.pop_front();
        EXPECT_EQ(Numbers(got), c.objects);
    }
    // Setting one display order leaves the others alone.
    TEtsObjectInfoList list;
    // The same list is used for both calls without clearing, so it ends up holding the objects of
    // both: 58 and 151 from 3305=2, then 57 from 3300=1.
    ASSERT_EQ(param.SetDeviceParamData(3305, 2, list), ETS_PARAM_OK);
    ASSERT_EQ(param.SetDeviceParamData(3300, 1, list), ETS_PARAM_OK);
    // Setting 3300 afterwards did not disable the objects that 3305 enabled.
    EXPECT_EQ(ActiveOf(link, ParamOfDon(link, 3305)), (std::set<int>{58, 151}));
    EXPECT_EQ(Numbers(list), (std::set<int>{57, 58, 151}));

    // An unknown display order, on set and on get, and an unknown device all report
    // ETS_PARAM_NOT_FOUND.
    EXPECT_EQ(param.SetDeviceParamData(9999, 1, list), ETS_PARAM_NOT_FOUND);
    std::int32_t value = 0;
    EXPECT_EQ(param.GetDeviceParamData(9999, value, list), ETS_PARAM_NOT_FOUND);
    TEtsDeviceParam unknownDevice(&link, 987654);
    EXPECT_EQ(unknownDevice.SetDeviceParamData(3300, 1, list), ETS_PARAM_NOT_FOUND);

    // An enabled object that the device lacks: error while creating.
    {
        // Removes exactly one device object row, the one for object 55 enabled by value 2 of
        // display order 4100; Changes() equal to 1 proves the fixture had that row.
        etsdb::Database db;
        ASSERT_TRUE(db.Open(path_));
        etsdb::Statement st(db,
                            "DELETE FROM device_object WHERE device_id = 1 AND comm_object_id IN (SELECT c.id FROM "
                            "comm_object c JOIN parameter p ON p.id = c.parameter_id WHERE p.display_order = 4100 "
                            "AND c.enabling_value = 2 AND c.object_number = 55)");
        ASSERT_TRUE(st.Run());
        ASSERT_EQ(db.Changes(), 1);
    }
    list.clear();
    // With an enabled object missing from the device, the set reports ETS_PARAM_CREATE_ERROR and
    // adds nothing to the list; another value of the same display order still works.
    EXPECT_EQ(param.SetDeviceParamData(4100, 2, list), ETS_PARAM_CREATE_ERROR);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(param.SetDeviceParamData(4100, 1, list), ETS_PARAM_OK);
    EXPECT_EQ(Numbers(list), (std::set<int>{73}));
}

TEST_F(Ets2ExtTest, ParameterByName) {
    TEts2Cdi link("244_ID", path_);
    // Parameters by name are set on the second device, to check below that device 1 is untouched.
    TEtsDeviceParam param(&link, static_cast<std::int32_t>(second_));
    EXPECT_EQ(param.SetDeviceParamData(std::string("DeviceId"), 1), ETS_PARAM_OK);
    // Writing the same name twice leaves the last value, second_, which the scan below must find.
    EXPECT_EQ(param.SetDeviceParamData(std::string("DeviceId"), static_cast<std::int32_t>(second_)), ETS_PARAM_OK);
    EXPECT_EQ(param.SetDeviceParamData(std::string("Unbekannt"), 1), ETS_PARAM_NOT_FOUND);
    DAL_DEVICE_PARAM dp{};
    DAL_PARAMETER p{};
    bool seen = false;
    // Scans every parameter value of the second device and resolves each one's name through
    // DalGetParameterData by id, looking for DeviceId.
    for (int m = DAL_FIRST; link.DalGetDeviceParamData(m, -1, static_cast<std::int32_t>(second_), &dp) == DAL_OK;
         m = DAL_NEXT) {
        ASSERT_EQ(link.DalGetParameterData(DAL_BY_ID, dp.ParameterId, -1, -1, &p), DAL_OK);
        if (std::string(p.Name) == "DeviceId") {
            EXPECT_EQ(std::int32_t{dp.Value}, second_);
            seen = true;
        }
    }
    EXPECT_TRUE(seen);
    TEtsDeviceParam first(&link, 1);
    std::int32_t v = 0;
    // Device 1's index 61 still reads 4, the value the index test expects for it.
    EXPECT_EQ(first.GetDeviceParamData(61, v), 0);
    EXPECT_EQ(v, 4) << "another device keeps its values";
}

// The offset reads below through reinterpret_cast and memcpy only have a defined layout to rely on
// for standard-layout types.
static_assert(std::is_standard_layout_v<TEtsMainGroup>);
static_assert(std::is_standard_layout_v<TEtsMiddleGroup>);
static_assert(std::is_standard_layout_v<TEtsSubGroup>);

TEST_F(Ets2ExtTest, GroupTreeInThreeAndTwoLevels) {
    TEts2Cdi link("244_ID", path_);
    TEtsGruppenAdressen groups(&link, 1);
    // LoadAllMainGroups fills only the main groups; every main group's middle group list stays
    // empty until LoadMidSubGroups.
    ASSERT_TRUE(groups.LoadAllMainGroups(1));
    std::vector<int> mains;
    for (TEtsMainGroup* m = groups.GetMainGroupFirst(); m; m = groups.GetMainGroupNext()) {
        mains.push_back(m->GetGrpAddr());
        // The fields the program reads at fixed offsets of the object.
        std::int32_t id = 0, number = 0;
        // Reads the id at byte 62 and the number at byte 166 of the object and compares them with
        // the getters, pinning the layout that is read at fixed offsets.
        std::memcpy(&id, reinterpret_cast<const char*>(m) + 62, 4);
        std::memcpy(&number, reinterpret_cast<const char*>(m) + 166, 4);
        EXPECT_EQ(id, m->GetEtsId());
        EXPECT_EQ(number, m->GetGrpAddr());
        EXPECT_EQ(m->GetMiddleGroupFirst(), nullptr) << "middle groups come with LoadMidSubGroups";
    }
    EXPECT_EQ(mains, (std::vector<int>{1, 2, 3}));
    ASSERT_TRUE(groups.LoadMidSubGroups());

    std::vector<std::string> three;
    std::vector<std::int32_t> subIds;
    for (TEtsMainGroup* m = groups.GetMainGroupFirst(); m; m = groups.GetMainGroupNext()) {
        for (TEtsMiddleGroup* mid = groups.GetMiddleGroupFirst(m); mid; mid = groups.GetMiddleGroupNext(m)) {
            std::int32_t id = 0, number = 0;
            std::memcpy(&id, reinterpret_cast<const char*>(mid) + 30, 4);
            std::memcpy(&number, reinterpret_cast<const char*>(mid) + 138, 4);
            EXPECT_EQ(id, mid->GetEtsId());
            EXPECT_EQ(number, mid->GetGrpAddr());
            for (TEtsSubGroup* s = mid->GetSubGroupFirst(); s; s = mid->GetSubGroupNext()) {
                std::int16_t type = 0;
                std::uint16_t address = 0;
                // Sub group fields at fixed offsets: type at byte 16, id at 18, address at 122.
                std::memcpy(&type, reinterpret_cast<const char*>(s) + 16, 2);
                std::memcpy(&id, reinterpret_cast<const char*>(s) + 18, 4);
                std::memcpy(&address, reinterpret_cast<const char*>(s) + 122, 2);
                EXPECT_EQ(type, -1);
                EXPECT_EQ(id, s->GetEtsId());
                EXPECT_EQ(address, s->GetGrpAddr());
                // The address packs the main number from bit 11 up, the middle number in bits 8 to
                // 10 and the sub number in the low byte; 1/1/1 gives 2048 + 256 + 1 = 2305.
                EXPECT_EQ(address >> 11, m->GetGrpAddr());
                EXPECT_EQ((address >> 8) & 7, mid->GetGrpAddr());
                three.push_back(groups.GrpAddrString(s->GetEtsId()));
                subIds.push_back(s->GetEtsId());
            }
        }
    }
    EXPECT_EQ(three, (std::vector<std::string>{"1/0/1", "1/0/2", "1/0/3", "1/1/1", "2/0/1", "2/0/2", "3/0/1", "3/0/2"}));

    TEtsGruppenAdressen two(&link, 1);
    // Two levels must be chosen before loading. The sub number then folds in the middle number:
    // 1/1/1 becomes (1 << 8) | 1 = 257, shown as "1/257", while the raw address stays the same.
    two.SetThreeLevel(false);
    ASSERT_TRUE(two.LoadAllMainGroups(1));
    ASSERT_TRUE(two.LoadMidSubGroups());
    EXPECT_EQ(two.GrpAddrString(subIds[3]), "1/257");
    EXPECT_EQ(two.FindSubGroup(subIds[3])->GetSubNumber(), 257);
    EXPECT_EQ(groups.FindSubGroup(subIds[3])->GetSubNumber(), 1);
    EXPECT_EQ(two.GetGrpAddr(subIds[3]), (1 << 11) | (1 << 8) | 1);
    // An unknown id yields address 0 and an empty address text.
    EXPECT_EQ(groups.GetGrpAddr(987654), 0);
    EXPECT_EQ(groups.GrpAddrString(987654), "");

    // Creating a group address keeps the groups already handed out.
    TEtsSubGroup* kept = groups.FindSubGroup(subIds[0]);
    TEtsSubGroup* created = nullptr;
    // Creating 4/2/7 adds a fourth main group, yet a sub group pointer taken before still resolves
    // to the same object.
    ASSERT_TRUE(groups.CreateGroupAddress(created, 4, 2, 7, "Neue Adresse"));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetGrpAddr(), (4 << 11) | (2 << 8) | 7);
    EXPECT_EQ(created->GetName(), "Neue Adresse");
    EXPECT_EQ(groups.FindSubGroup(subIds[0]), kept);
    int count = 0;
    for (TEtsMainGroup* m = groups.GetMainGroupFirst(); m; m = groups.GetMainGroupNext()) ++count;
    EXPECT_EQ(count, 4);
    // A failing create reports false and sets the out pointer to nullptr.
    EXPECT_FALSE(groups.CreateGroupAddress(created, 40, 0, 0, "x"));
    EXPECT_EQ(created, nullptr);

    // For an unknown device the load fails and the tree stays empty.
    TEtsGruppenAdressen none(&link, 987654);
    EXPECT_FALSE(none.LoadAllMainGroups(987654));
    EXPECT_EQ(none.GetMainGroupFirst(), nullptr);
}

// The loaded tree, one line per group: main groups by number, their middle
// groups, their sub groups with address, type, number within the parent,
// address text and the ids of the parents.
std::vector<std::string> TreeLines(TEtsGruppenAdressen& groups) {
    std::vector<std::string> out;
    for (TEtsMainGroup* m = groups.GetMainGroupFirst(); m; m = groups.GetMainGroupNext()) {
        out.push_back("H " + std::to_string(m->GetEtsId()) + " " + std::to_string(m->GetGrpAddr()) + " " +
                      m->GetName());
        for (TEtsMiddleGroup* mid = groups.GetMiddleGroupFirst(m); mid; mid = groups.GetMiddleGroupNext(m)) {
            out.push_back("  M " + std::to_string(mid->GetEtsId()) + " " + std::to_string(mid->GetGrpAddr()) + " " +
                          mid->GetName() + " in " + std::to_string(mid->GetMainGroupId()));
            // Walks the sub groups through the collection's accessors taking the middle group,
            // whereas the other walks use the middle group's own.
            for (TEtsSubGroup* s = groups.GetSubGroupFirst(mid); s; s = groups.GetSubGroupNext(mid))
                out.push_back("    U " + std::to_string(s->GetEtsId()) + " " + groups.GrpAddrString(s->GetEtsId()) +
                              " " + std::to_string(s->GetGrpAddr()) + " t" + std::to_string(s->GetObjectType()) +
                              " n" + std::to_string(s->GetSubNumber()) + " " + s->GetName() + " in " +
                              std::to_string(s->GetMiddleGroupId()));
        }
    }
    return out;
}

TEST_F(Ets2ExtTest, UnevenGroupTreeNodeForNode) {
    // Adds the uneven groups to the fixture database before any link opens it.
    AddUnevenGroups(path_);
    // The expected name of sub group 2000014 is cut to this text: 8 characters of "Zentral " plus
    // 91 x, 99 in all.
    const std::string cut = "Zentral " + std::string(91, 'x');
    // Ids of the host: main groups from 1, middle groups from 1000001, sub
    // groups from 2000001; the other project took 4, 1000005 and 2000009.
    const std::vector<std::string> three = {
        "H 1 1 Beleuchtung",
        "  M 1000001 0 Erdgeschoss in 1",
        "    U 2000001 1/0/1 2049 t-1 n1 Flur Schalten in 1000001",
        "    U 2000002 1/0/2 2050 t-1 n2 Flur Dimmen in 1000001",
        "    U 2000015 1/0/2 2050 t-1 n2 Flur Dimmen zwei in 1000001",
        "    U 2000003 1/0/3 2051 t-1 n3 Küche Schalten in 1000001",
        "  M 1000002 1 Obergeschoss in 1",
        "    U 2000004 1/1/1 2305 t-1 n1 Bad Schalten in 1000002",
        "H 2 2 Heizung",
        "  M 1000003 0 Wohnen in 2",
        "    U 2000005 2/0/1 4097 t-1 n1 Basis-Sollwert in 1000003",
        "    U 2000006 2/0/2 4098 t-1 n2 Ist-Temperatur in 1000003",
        "H 3 3 Zentral",
        "  M 1000004 0 Systemzeit in 3",
        "    U 2000007 3/0/1 6145 t-1 n1 Datum in 1000004",
        "    U 2000008 3/0/2 6146 t-1 n2 Uhrzeit in 1000004",
        "H 6 4 Lüftung",
        "  M 1000009 7 Alles in 6",
        "    U 2000014 4/7/1 9985 t-1 n1 " + cut + " in 1000009",
        "H 5 5 Jalousie Süd",
        "  M 1000007 0 Erdgeschoss in 5",
        "    U 2000013 5/0/0 10240 t-1 n0 Nummer null in 1000007",
        "    U 2000012 5/0/255 10495 t5 n255 Position in 1000007",
        "  M 1000008 1 Leer in 5",
        "  M 1000006 3 Obergeschoss in 5",
        "    U 2000011 5/3/7 11015 t-1 n7 Stopp in 1000006",
        "    U 2000010 5/3/200 11208 t-1 n200 Auf/Ab in 1000006",
        "H 7 6 Reserve",
    };
    TEts2Cdi link("244_ID", path_);
    TEtsGruppenAdressen groups(&link, 1);
    ASSERT_TRUE(groups.LoadAllMainGroups(1));
    ASSERT_TRUE(groups.LoadMidSubGroups());
    // Main groups come in order of number, not id ("H 6 4" before "H 5 5"), middle groups likewise
    // (Leer, number 1, before 1000006). Equal addresses such as 1/0/2 are both kept, the lower id
    // first. Groups without children still appear. 5/3/7 gives 5·2048 + 3·256 + 7 = 11015.
    EXPECT_EQ(TreeLines(groups), three);

    // Two levels: the middle group's number goes into the sub number and the
    // address text.
    TEtsGruppenAdressen two(&link, 1);
    two.SetThreeLevel(false);
    ASSERT_TRUE(two.LoadAllMainGroups(1));
    ASSERT_TRUE(two.LoadMidSubGroups());
    std::vector<std::string> twoLines = TreeLines(two);
    ASSERT_EQ(twoLines.size(), three.size());
    // In two levels the middle number moves into the sub number: 3·256 + 7 = 775 and 3·256 + 200 =
    // 968; the raw addresses do not change.
    EXPECT_EQ(twoLines[4], "    U 2000015 1/2 2050 t-1 n2 Flur Dimmen zwei in 1000001");
    EXPECT_EQ(twoLines[25], "    U 2000011 5/775 11015 t-1 n775 Stopp in 1000006");
    EXPECT_EQ(twoLines[26], "    U 2000010 5/968 11208 t-1 n968 Auf/Ab in 1000006");

    // A reload after a change keeps every group object handed out: same
    // pointers, updated in place, the new group among them.
    std::vector<const void*> before;
    // Records every object pointer in tree order, walking through the objects' own accessors.
    for (TEtsMainGroup* m = groups.GetMainGroupFirst(); m; m = groups.GetMainGroupNext()) {
        before.push_back(m);
        for (TEtsMiddleGroup* mid = m->GetMiddleGroupFirst(); mid; mid = m->GetMiddleGroupNext()) {
            before.push_back(mid);
            for (TEtsSubGroup* s = mid->GetSubGroupFirst(); s; s = mid->GetSubGroupNext()) before.push_back(s);
        }
    }
    TEtsSubGroup* created = nullptr;
    // Creates 5/1/3 in the empty middle group Leer; it gets the next sub group id, 2000016, and
    // the address 5·2048 + 256 + 3 = 10499.
    ASSERT_TRUE(groups.CreateGroupAddress(created, 5, 1, 3, "Neu in Leer"));
    std::vector<const void*> after;
    for (TEtsMainGroup* m = groups.GetMainGroupFirst(); m; m = groups.GetMainGroupNext()) {
        after.push_back(m);
        for (TEtsMiddleGroup* mid = m->GetMiddleGroupFirst(); mid; mid = m->GetMiddleGroupNext()) {
            after.push_back(mid);
            for (TEtsSubGroup* s = mid->GetSubGroupFirst(); s; s = mid->GetSubGroupNext()) after.push_back(s);
        }
    }
    ASSERT_EQ(after.size(), before.size() + 1);
    // With the new group removed, the walk must give the very same pointers in the same order as
    // before the create.
    after.erase(std::find(after.begin(), after.end(), static_cast<const void*>(created)));
    EXPECT_EQ(after, before);
    std::vector<std::string> grown = three;
    // Index 24 is right after "  M 1000008 1 Leer in 5", the new group's parent.
    grown.insert(grown.begin() + 24, "    U 2000016 5/1/3 10499 t-1 n3 Neu in Leer in 1000008");
    EXPECT_EQ(TreeLines(groups), grown);
    EXPECT_EQ(groups.FindSubGroup(2000016), created);
    EXPECT_EQ(groups.FindSubGroup(2000010)->GetName(), "Auf/Ab");
    // An id from the other project, and an id of a middle group, are not found as sub groups.
    EXPECT_EQ(groups.FindSubGroup(2000009), nullptr) << "a group of another project";
    EXPECT_EQ(groups.FindSubGroup(1000006), nullptr) << "a middle group's id";
}

TEST_F(Ets2ExtTest, ProfileReadsDefaultsAndStoredValues) {
    TEts2Cdi link("244_ID", path_);
    TEtsProfile profile(&link);
    int i = 0;
    bool b = false;
    std::string s;
    unsigned char c = 9;
    // With nothing stored, Read succeeds and hands back the given default.
    EXPECT_TRUE(profile.Read("Download", "MaxRepeat", 3, i));
    EXPECT_EQ(i, 3);
    EXPECT_TRUE(profile.Read("Download", "ShowFwUpgradeMessage", true, b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(profile.Read("DeviceText", "1031", " ", s));
    EXPECT_EQ(s, " ");
    // A section written with brackets is used as given and also falls back to its default.
    EXPECT_TRUE(profile.Read("[Switches]", "CdiLinkToSubGroup", static_cast<unsigned char>(0), c));
    EXPECT_EQ(c, 0);

    EXPECT_TRUE(profile.Write("Download", "MaxRepeat", 5));
    EXPECT_TRUE(profile.Write("Download", "ShowFwUpgradeMessage", false));
    EXPECT_TRUE(profile.Write("DeviceText", "1031", "Deutsch.dlg"));
    EXPECT_TRUE(profile.Write("Default", "LCIDDeviceLanguage", 1031ul));
    // Section and key match regardless of case: "download"/"maxrepeat" finds the value written as
    // "Download"/"MaxRepeat".
    EXPECT_TRUE(profile.Read("download", "maxrepeat", 3, i));
    EXPECT_EQ(i, 5);
    EXPECT_TRUE(profile.Read("Download", "ShowFwUpgradeMessage", true, b));
    EXPECT_FALSE(b);
    EXPECT_TRUE(profile.Read("DeviceText", "1031", " ", s));
    EXPECT_EQ(s, "Deutsch.dlg");
    // A value written as unsigned long reads back as int.
    EXPECT_TRUE(profile.Read("Default", "LCIDDeviceLanguage", 0, i));
    EXPECT_EQ(i, 1031);
    // Asking for a number where text is stored fails.
    EXPECT_FALSE(profile.Read("DeviceText", "1031", 0, i)) << "a stored text is no number";

    TEts2Cdi unreachable("244_ID", Dir() + "/missing.etsdb");
    TEtsProfile broken(&unreachable);
    // Without a reachable database, Read fails even though a default is given, and Write fails
    // too.
    EXPECT_FALSE(broken.Read("Download", "MaxRepeat", 3, i));
    EXPECT_FALSE(broken.Write("Download", "MaxRepeat", 3));
}

// A link whose host answers the meter calls from a script.
class ScriptedHostLink : public TEts2Cdi {
public:
    using TEts2Cdi::TEts2Cdi;
    std::vector<std::string> calls;
    std::vector<std::int64_t> abortAnswers;

protected:
    // Logs each host call as "what:arg:text". meter-abort takes its answer from the front of
    // abortAnswers and gives 0 once it is empty, meter-open answers handle 7 and every other call
    // answers 1.
    std::int64_t HostCall(const std::string& what, std::int64_t arg, const std::string& text) override {
        calls.push_back(what + ":" + std::to_string(arg) + ":" + text);
        if (what == "meter-abort") {
            if (abortAnswers.empty()) return 0;
            const auto a = abortAnswers.front();
            abortAnswers.erase(abortAnswers.begin());
            return a;
        }
        return what == "meter-open" ? 7 : 1;
    }
};

TEST(EtsProgressDialogTest, TheAbortFlagStaysSetOnceReported) {
    ScriptedHostLink link("244_ID", "");
    const HMETER meter = link.CoMeterDlgOpen(nullptr, 13);
    EXPECT_EQ(meter, 7);
    link.CoMeterSetCaption(meter, "Ets-Gerät kopieren");
    TEtsProgressDialog dialog(&link, meter);
    dialog.EtsMeterSetText("Lade Ets Daten...");
    dialog.EtsMeterSetText1("Gerät");
    dialog.EtsMeterSetText2("");
    dialog.EtsMeterSetPosition(5);
    // Answers for the abort polls: the first reports no abort, the second an abort; the two
    // trailing zeros would only be used if the dialog asked again.
    link.abortAnswers = {0, 1, 0, 0};
    EXPECT_FALSE(dialog.EtsGetAbortFlag());
    EXPECT_TRUE(dialog.EtsGetAbortFlag());
    // The call log holds only two meter-abort entries, so once an abort was reported the dialog
    // keeps it without asking the host again.
    EXPECT_TRUE(dialog.EtsGetAbortFlag()) << "the host no longer reports it, the flag stays";
    link.CoMeterDlgClose(meter);
    // The text calls go out with argument 0, 1 and 2 for text, text1 and text2; the position
    // travels as the argument; the meter calls carry handle 7.
    EXPECT_EQ(link.calls, (std::vector<std::string>{
                              "meter-open:13:", "meter-caption:0:Ets-Gerät kopieren", "meter-text:0:Lade Ets Daten...",
                              "meter-text1:1:Gerät", "meter-text2:2:", "meter-position:5:", "meter-abort:7:",
                              "meter-abort:7:", "meter-close:7:"}));

    // Without a host the meter is silent and never aborts.
    TEts2Cdi alone("244_ID", "");
    // With no scripted host the open still hands out a non-zero handle, the abort flag stays false
    // and ReturnToEts answers false.
    const HMETER local = alone.CoMeterDlgOpen(nullptr, 2);
    EXPECT_NE(local, 0);
    TEtsProgressDialog quiet(&alone, local);
    quiet.EtsMeterSetPosition(99);
    EXPECT_FALSE(quiet.EtsGetAbortFlag());
    EXPECT_FALSE(alone.ReturnToEts(1));
}

}  // namespace
