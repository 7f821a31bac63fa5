// The link library against a fixture project: reads, writes, plug-in data,
// host information, and the answers for a database that is not reachable.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <functional>
#include <set>

#include "HostFixture.h"
#include "platform/compiler/DeviceImage.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "tests/fakes/GroupProject.h"

namespace {

// Copies sizeof(T) bytes from the record at a byte offset into a local; memcpy instead of a cast
// lets fields sit at offsets such as 2 or 6 that are not aligned for T. The value is read in the
// host's byte order.
template <class T>
T At(const void* record, std::size_t offset) {
    T v;
    std::memcpy(&v, static_cast<const char*>(record) + offset, sizeof v);
    return v;
}
// Takes the bytes from the offset up to the first zero byte, so the record must hold a terminator
// within its buffer; the zeroed scratch buffers used below give one after every text field.
std::string TextAt(const void* record, std::size_t offset) { return static_cast<const char*>(record) + offset; }

// One read with a scratch record; filter -1 = none.
using ReadFn = std::function<int(TEts2Cdi&, int mode, std::int32_t id, std::int32_t filter, void* record)>;

// One row of the read table: the counts are what the fixture project holds, and filter, knownId
// and idOffset differ by read kind (device objects keep their id at 1016, device params and sub
// groups at 6).
struct ReadCase {
    const char* name;
    ReadFn read;
    std::uint16_t size;        // the record's size word
    std::int32_t filter;       // a filter value to try
    std::size_t all;           // records without filter
    std::size_t filtered;      // records with the filter
    std::int32_t knownId;      // an id that exists
    std::size_t idOffset = 2;  // where the record keeps its own id
};

// Walks one read from DAL_FIRST through DAL_NEXT with the given filter and collects the id each
// record carries at idOffset; the first answer other than DAL_OK ends the walk and is handed back
// through last when asked for, so callers can tell DAL_END from DAL_ERR.
std::vector<std::int32_t> Enumerate(TEts2Cdi& link, const ReadCase& c, std::int32_t filter, int* last = nullptr) {
    std::vector<std::int32_t> ids;
    // 4096 bytes hold the largest size word in the table (2436 for devices); alignas(8) lets the
    // buffer stand in for any record struct.
    alignas(8) unsigned char record[4096];
    for (int mode = DAL_FIRST;; mode = DAL_NEXT) {
        // Cleared before each read, so a size word or id left by the record before cannot pass the
        // checks for this one.
        std::memset(record, 0, sizeof record);
        const int r = c.read(link, mode, -1, filter, record);
        if (r != DAL_OK) {
            if (last) *last = r;
            break;
        }
        // Every record found must start with its size word; a wrong value means the read filled a
        // layout other than the one the table expects.
        EXPECT_EQ(At<std::uint16_t>(record, 0), c.size) << c.name;
        ids.push_back(At<std::int32_t>(record, c.idOffset));
        // A bound on the walk: a read that never answered DAL_END would loop forever; 10000 is far
        // above any count in the table.
        if (ids.size() > 10000) break;
    }
    return ids;
}

class Ets2CdiTest : public HostFixture {
protected:
    // Returns the id of the first parameter whose display order number, the third argument, is
    // don; with no match p stays zeroed and 0 comes back beside a failed expectation.
    std::int32_t ParamOfDon(TEts2Cdi& link, std::int32_t don) {
        DAL_PARAMETER p{};
        EXPECT_EQ(link.DalGetParameterData(DAL_FIRST, -1, don, -1, &p), DAL_OK);
        return p.ParameterId;
    }
    // Walks the device params of one device and returns the one bound to parameterId, or -1 when
    // the device has none for it.
    std::int32_t DeviceParamOf(TEts2Cdi& link, std::int32_t device, std::int32_t parameterId) {
        DAL_DEVICE_PARAM dp{};
        for (int mode = DAL_FIRST; link.DalGetDeviceParamData(mode, -1, device, &dp) == DAL_OK; mode = DAL_NEXT)
            if (dp.ParameterId == parameterId) return dp.DeviceParamId;
        return -1;
    }
    // The device object of device 1 with this object number that is active.
    std::int32_t ActiveObject(TEts2Cdi& link, int objectNumber, std::int32_t device = 1) {
        DAL_DEVICE_OBJECT o{};
        // Activity above zero counts as active; an object of that number that is not active is
        // passed over.
        for (int mode = DAL_FIRST; link.DalGetDeviceObjectData(mode, -1, device, &o) == DAL_OK; mode = DAL_NEXT)
            if (o.ObjectNumber == objectNumber && o.Activity > 0) return o.DeviceObjectId;
        return -1;
    }
    std::int32_t SubGroup(TEts2Cdi& link, int main, int middle, int sub) {
        DAL_SUBGROUP s{};
        // Packs 5 bits of main, 3 of middle and 8 of sub: 1/0/1 gives 2048 + 0 + 1 = 2049, 3/0/2
        // gives 6144 + 2 = 6146. The walk then has no filter, so the first sub group with that
        // address wins; -1 when none has it.
        const std::uint16_t address = static_cast<std::uint16_t>(main << 11 | middle << 8 | sub);
        for (int mode = DAL_FIRST; link.DalGetSubgroupData(mode, -1, -1, &s) == DAL_OK; mode = DAL_NEXT)
            if (s.Address == address) return s.SubGroupId;
        return -1;
    }
    // Key 1 set to 2 functions: objects 0 (1 bit) and 1 (4 bit) of device 1 active.
    void EnableKey1(TEts2Cdi& link) {
        // Sets device 1's param for display order 100 to 2; the 1 expected is the count of changed
        // params, and the objects this enables are what callers then find through ActiveObject.
        ASSERT_EQ(link.CoSetDeviceParameterValueLong(DeviceParamOf(link, 1, ParamOfDon(link, 100)), 2, false, false),
                  1);
    }
};

// Runs every row of the read table on one link: the full walk ends in DAL_END with distinct ids,
// the filtered walk has its own count, every id reads back by id, and unknown ids, modes and null
// records get their fixed answers.
TEST_F(Ets2CdiTest, EveryReadEnumeratesFiltersAndFindsById) {
    TEts2Cdi link("244_ID", path_);
    // Reads the second device's kind so the "device by kind" row can filter on a value that only
    // one of the two devices holds; that row expects 1 device of the 2.
    const auto kind84 = [&] {
        DAL_DEVICE d{};
        link.DalGetDeviceData(DAL_BY_ID, static_cast<std::int32_t>(second_), -1, -1, -1, -1, &d);
        return d.KindReference;
    }();
    // Each device has one device object per communication object and one device param per
    // parameter of the product, so the unfiltered rows for device objects and device params expect
    // twice these counts.
    const std::size_t commObjects = product_.objects.size();
    const std::size_t parameters = product_.parameters.size();
    // The parameter at display order 100 is key 1's; as a filter on communication objects it
    // selects the 24 objects its values can enable.
    const std::int32_t don100 = ParamOfDon(link, 100);
    const std::vector<ReadCase> cases = {
        {"project", [](TEts2Cdi& l, int m, std::int32_t id, std::int32_t, void* r) {
             return l.DalGetProjectData(m, id, static_cast<DAL_PROJECT*>(r)); }, 840, -1, 1, 1, 1},
        {"area", [](TEts2Cdi& l, int m, std::int32_t id, std::int32_t f, void* r) {
             return l.DalGetAreaData(m, id, f, static_cast<DAL_AREA*>(r)); }, 386, 1, 1, 1, 1},
        {"line", [](TEts2Cdi& l, int m, std::int32_t id, std::int32_t f, void* r) {
             return l.DalGetLineData(m, id, f, static_cast<DAL_LINE*>(r)); }, 394, 1, 1, 1, 1},
        {"device by project", [](TEts2Cdi& l, int m, std::int32_t id, std::int32_t f, void* r) {
             return l.DalGetDeviceData(m, id, -1, -1, -1, f, static_cast<DAL_DEVICE*>(r)); }, 2436, 1, 2, 2, 1},
        {"device by kind", [](TEts2Cdi& l, int m, std::int32_t id, std::int32_t f, void* r) {
             return l.DalGetDeviceData(m, id, -1, -1, f, -1, static_cast<DAL_DEVICE*>(r)); }, 2436, kind84, 2, 1, 2},
        {"device by area", [](TEts2Cdi& l, int m, std::int32_t id, std::int32_t f, void* r) {
             return l.DalGetDeviceData(m, id, -1, f, -1, -1, static_cast<DAL_DEVICE*>(r)); }, 2436, 1, 2, 2, 1},
        {"device by line", [](TEts2Cdi& l, int m, std::int32_t id, std::int32_t f, void* r) {
             return l.DalGetDeviceData(m, id, f, -1, -1, -1, static_cast<DAL_DEVICE*>(r)); }, 2436, 1, 2, 2, 1},
        {"device object", [](TEts2Cdi& l, int m, std::int32_t id, std::int32_t f, void* r) {
             // Device object records keep their own id at offset 1016; filtering by the second
             // device gives its own commObjects objects, one half of all of them.
             return l.DalGetDeviceObjectData(m, id, f, static_cast<DAL_DEVICE_OBJECT*>(r)); }, 2138,
         static_cast<std::int32_t>(second_), 2 * commObjects, commObjects, 1, 1016},
        {"device param", [](TEts2Cdi& l, int m, std::int32_t id, std::int32_t f, void* r) {
             return l.DalGetDeviceParamData(m, id, f, static_cast<DAL_DEVICE_PARAM*>(r)); }, 22, 1,
         2 * parameters, parameters, 1, 6},
        {"parameter by display order", [](TEts2Cdi& l, int m, std::int32_t id, std::int32_t f, void* r) {
             // Parameters are filtered either by display order (3300) or by index (61); each of
             // these filters names exactly one parameter.
             return l.DalGetParameterData(m, id, f, -1, static_cast<DAL_PARAMETER*>(r)); }, 124, 3300,
         parameters, 1, 1},
        {"parameter by index", [](TEts2Cdi& l, int m, std::int32_t id, std::int32_t f, void* r) {
             return l.DalGetParameterData(m, id, -1, f, static_cast<DAL_PARAMETER*>(r)); }, 124, 61, parameters, 1, 1},
        {"communication object", [](TEts2Cdi& l, int m, std::int32_t id, std::int32_t f, void* r) {
             return l.DalGetCommunicationObjectData(m, id, f, -1, static_cast<DAL_COMM_OBJECT*>(r)); }, 400, don100,
         commObjects, 24, 1},  // key 1's block: 10 objects of values 1-4, 14 of the key functions
        {"communication object by enabling value", [](TEts2Cdi& l, int m, std::int32_t id, std::int32_t f, void* r) {
             return l.DalGetCommunicationObjectData(m, id, -1, f, static_cast<DAL_COMM_OBJECT*>(r)); }, 400, 8,
         commObjects, 28, 1},  // IR, and the 8th key and rocker function of each key and rocker
        {"sub group", [](TEts2Cdi& l, int m, std::int32_t id, std::int32_t f, void* r) {
             // Sub groups are filtered by middle group id 1000001 and middle groups by main group
             // id 1; the known ids 2000001 and 1000001 show each group kind using its own range of
             // ids.
             return l.DalGetSubgroupData(m, id, f, static_cast<DAL_SUBGROUP*>(r)); }, 124, 1000001, 8, 3, 2000001, 6},
        {"main group", [](TEts2Cdi& l, int m, std::int32_t id, std::int32_t f, void* r) {
             return l.DalGetMaingroupData(m, id, f, static_cast<DAL_MAINGROUP*>(r)); }, 118, 1, 3, 3, 1},
        {"middle group", [](TEts2Cdi& l, int m, std::int32_t id, std::int32_t f, void* r) {
             return l.DalGetMiddlegroupData(m, id, f, static_cast<DAL_MIDDLEGROUP*>(r)); }, 118, 1, 4, 2, 1000001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int last = -1;
        const auto all = Enumerate(link, c, -1, &last);
        // Without a filter the walk must stop with DAL_END, not with DAL_ERR or the 10000 bound.
        EXPECT_EQ(last, DAL_END);
        EXPECT_EQ(all.size(), c.all);
        // Any id returned twice makes the set smaller than the vector.
        EXPECT_EQ(std::set<std::int32_t>(all.begin(), all.end()).size(), all.size()) << "an id twice";
        const auto filtered = Enumerate(link, c, c.filter);
        EXPECT_EQ(filtered.size(), c.filtered);
        // A read by id, with the filter or without, finds what the
        // enumeration finds.
        const std::set<std::int32_t> inFilter(filtered.begin(), filtered.end());
        alignas(8) unsigned char one[4096];
        for (const std::int32_t id : all) {
            // With the filter, an id the filtered walk found reads DAL_OK and any other id
            // DAL_END, so a read by id applies the filter; without the filter every id must read.
            EXPECT_EQ(c.read(link, DAL_BY_ID, id, c.filter, one), inFilter.count(id) ? DAL_OK : DAL_END) << id;
            ASSERT_EQ(c.read(link, DAL_BY_ID, id, -1, one), DAL_OK) << id;
            // The record found by id carries that same id at idOffset.
            EXPECT_EQ(At<std::int32_t>(one, c.idOffset), id);
        }
        // Only rows with a filter try one that matches nothing; the project row takes no filter,
        // and 987654 is an id no row holds.
        if (c.filter != -1) {
            EXPECT_TRUE(Enumerate(link, c, 987654).empty());
        }
        alignas(8) unsigned char record[4096] = {};
        // The known id is read into a freshly zeroed record, so the size word checked next comes
        // from this read alone.
        EXPECT_EQ(c.read(link, DAL_BY_ID, c.knownId, -1, record), DAL_OK);
        EXPECT_EQ(At<std::uint16_t>(record, 0), c.size);
        // After the end, "next" stays at the end; unknown ids and modes.
        EXPECT_EQ(c.read(link, DAL_NEXT, -1, -1, record), DAL_END);
        // The 0x5A fill marks every byte, so the check below sees whether a failed read wrote into
        // the record.
        std::memset(record, 0x5A, sizeof record);
        EXPECT_EQ(c.read(link, DAL_BY_ID, 987654, -1, record), DAL_END);
        EXPECT_EQ(record[0], 0x5A) << "a record that is not found keeps its bytes";
        // An id of -1 with DAL_BY_ID finds nothing, like an unknown id.
        EXPECT_EQ(c.read(link, DAL_BY_ID, -1, -1, record), DAL_END);
        // Mode 7 is none of the read modes, so the call is refused with DAL_ERR rather than
        // DAL_END.
        EXPECT_EQ(c.read(link, 7, -1, -1, record), DAL_ERR);
        EXPECT_EQ(c.read(link, DAL_FIRST, -1, -1, nullptr), DAL_ERR);
    }
}

// Each read kind keeps its own cursor: a line walk started in between and a device read by id
// leave the device walk where it was, so DAL_NEXT still gives the second device and then the end.
TEST_F(Ets2CdiTest, EnumerationsOfDifferentReadsDoNotDisturbEachOther) {
    TEts2Cdi link("244_ID", path_);
    DAL_DEVICE d{};
    DAL_LINE l{};
    ASSERT_EQ(link.DalGetDeviceData(DAL_FIRST, -1, -1, -1, -1, -1, &d), DAL_OK);
    EXPECT_EQ(std::int32_t{d.DeviceId}, 1);
    ASSERT_EQ(link.DalGetLineData(DAL_FIRST, -1, -1, &l), DAL_OK);
    // A read by id of device 1, the record the walk already gave; the DAL_NEXT after it shows the
    // cursor did not move.
    ASSERT_EQ(link.DalGetDeviceData(DAL_BY_ID, 1, -1, -1, -1, -1, &d), DAL_OK);
    ASSERT_EQ(link.DalGetDeviceData(DAL_NEXT, -1, -1, -1, -1, -1, &d), DAL_OK);
    EXPECT_EQ(std::int32_t{d.DeviceId}, second_);
    EXPECT_EQ(link.DalGetDeviceData(DAL_NEXT, -1, -1, -1, -1, -1, &d), DAL_END);
}

// Checks fields at fixed byte offsets inside raw record buffers, so a change in the record layout
// shows here even where the struct members still compile.
TEST_F(Ets2CdiTest, RecordsCarryTheirFieldsAtTheFixedOffsets) {
    TEts2Cdi link("244_ID", path_);
    alignas(8) unsigned char r[4096];

    // Zeroed before each read so text fields end in a zero and TextAt stops inside the field.
    std::memset(r, 0, sizeof r);
    ASSERT_EQ(link.DalGetDeviceData(DAL_BY_ID, static_cast<std::int32_t>(second_), -1, -1, -1, -1,
                                    reinterpret_cast<DAL_DEVICE*>(r)), DAL_OK);
    EXPECT_EQ(At<std::int32_t>(r, 2), second_);
    EXPECT_EQ(At<std::int32_t>(r, 6), 1);    // line
    EXPECT_EQ(At<std::int32_t>(r, 14), 1);   // project
    EXPECT_EQ(At<std::int32_t>(r, 30), 2);   // device number
    // The text keeps its CR LF line break as stored.
    EXPECT_EQ(TextAt(r, 34), "Zeile 1\r\nZeile 2");
    EXPECT_EQ(TextAt(r, 198), "Zweites Gerät");

    std::memset(r, 0, sizeof r);
    ASSERT_EQ(link.DalGetLineData(DAL_BY_ID, 1, -1, reinterpret_cast<DAL_LINE*>(r)), DAL_OK);
    EXPECT_EQ(At<std::int32_t>(r, 6), 1);
    EXPECT_EQ(At<std::int32_t>(r, 110), 1);
    std::memset(r, 0, sizeof r);
    ASSERT_EQ(link.DalGetAreaData(DAL_BY_ID, 1, -1, reinterpret_cast<DAL_AREA*>(r)), DAL_OK);
    EXPECT_EQ(At<std::int16_t>(r, 110), 1);
    std::memset(r, 0, sizeof r);
    ASSERT_EQ(link.DalGetProjectData(DAL_BY_ID, 1, reinterpret_cast<DAL_PROJECT*>(r)), DAL_OK);
    EXPECT_EQ(TextAt(r, 18), "Demo-Projekt");

    // Device parameter 61 of the second device.
    std::memset(r, 0, sizeof r);
    DAL_PARAMETER p{};
    // The fourth argument selects by index, so this is the parameter with index 61, the one the
    // "parameter by index" row finds.
    ASSERT_EQ(link.DalGetParameterData(DAL_FIRST, -1, -1, 61, &p), DAL_OK);
    EXPECT_EQ(TextAt(&p, 12), "Anzahl Tasten");
    // Its device param on the second device; the record read by id carries its own id at 6, the
    // parameter id at 10 and 6 at 18.
    const std::int32_t dp = DeviceParamOf(link, static_cast<std::int32_t>(second_), p.ParameterId);
    ASSERT_EQ(link.DalGetDeviceParamData(DAL_BY_ID, dp, -1, reinterpret_cast<DAL_DEVICE_PARAM*>(r)), DAL_OK);
    EXPECT_EQ(At<std::int32_t>(r, 6), dp);
    EXPECT_EQ(At<std::int32_t>(r, 10), std::int32_t{p.ParameterId});
    EXPECT_EQ(At<std::int32_t>(r, 18), 6);

    // The communication objects of display order 3300 at value 2.
    const std::int32_t p3300 = ParamOfDon(link, 3300);
    std::memset(r, 0, sizeof r);
    // Filtering by parameter and enabling value 2 returns the first object value 2 of display
    // order 3300 enables; 224 repeats its own id from offset 2, 228 names the parameter, and 57 at
    // 232 is one of the two object numbers the next test finds active at value 2.
    ASSERT_EQ(link.DalGetCommunicationObjectData(DAL_FIRST, -1, p3300, 2, reinterpret_cast<DAL_COMM_OBJECT*>(r)),
              DAL_OK);
    EXPECT_EQ(TextAt(r, 6), "Datum");
    EXPECT_EQ(TextAt(r, 106), "Empfangen");
    EXPECT_EQ(At<std::int32_t>(r, 220), 2);
    EXPECT_EQ(At<std::int32_t>(r, 224), At<std::int32_t>(r, 2));
    EXPECT_EQ(At<std::int32_t>(r, 228), p3300);
    EXPECT_EQ(At<std::int16_t>(r, 232), 57);
    EXPECT_EQ(At<std::int8_t>(r, 234), 9);

    // A device object, linked to two group addresses.
    EnableKey1(link);
    // Key 1 is enabled first so object 0 of device 1 is active; an object that is not enabled
    // cannot be linked, as the link test shows.
    const std::int32_t obj = ActiveObject(link, 0);
    ASSERT_GT(link.CoLinkObjectToSubGroup(obj, SubGroup(link, 1, 0, 1), -1, false, true, true), 0);
    ASSERT_GT(link.CoLinkObjectToSubGroup(obj, SubGroup(link, 1, 1, 1), -1, false, true, true), 0);
    // Read and update are set here; the record then shows 1 in all five flag fields.
    ASSERT_EQ(link.SqlSetDeviceObjectReadFlag(obj, true), 1);
    ASSERT_EQ(link.SqlSetDeviceObjectUpdateFlag(obj, true), 1);
    std::memset(r, 0, sizeof r);
    ASSERT_EQ(link.DalGetDeviceObjectData(DAL_BY_ID, obj, 1, reinterpret_cast<DAL_DEVICE_OBJECT*>(r)), DAL_OK);
    EXPECT_EQ(At<std::int32_t>(r, 2), 1);
    EXPECT_EQ(At<std::int16_t>(r, 8), 1);     // read
    EXPECT_EQ(At<std::int16_t>(r, 10), 1);    // write
    EXPECT_EQ(At<std::int16_t>(r, 12), 1);    // communication
    EXPECT_EQ(At<std::int16_t>(r, 14), 1);    // transmit
    EXPECT_EQ(At<std::int16_t>(r, 2130), 1);  // update
    // The linked addresses in link order as text, joined by ';'; offset 1028 holds the same two in
    // two parts, main/(middle*256+sub): 1/0/1 gives 1/1 and 1/1/1 gives 1/257.
    EXPECT_EQ(TextAt(r, 16), "1/0/1;1/1/1");
    EXPECT_EQ(TextAt(r, 1028), "1/1;1/257");
    EXPECT_EQ(At<std::int32_t>(r, 1016), obj);
    EXPECT_EQ(At<std::int16_t>(r, 1024), 0);
    EXPECT_EQ(At<std::int16_t>(r, 1026), 0);
    EXPECT_GT(At<std::int16_t>(r, 2028), 0);
    // Another device filter does not find it.
    EXPECT_EQ(link.DalGetDeviceObjectData(DAL_BY_ID, obj, static_cast<std::int32_t>(second_),
                                          reinterpret_cast<DAL_DEVICE_OBJECT*>(r)), DAL_END);

    std::memset(r, 0, sizeof r);
    // Filtered by device object, the first link given is the one to 1/0/1, made first; 1 is read
    // at offset 14 for it.
    ASSERT_EQ(link.DalGetSubgroupToObjectData(DAL_FIRST, -1, -1, obj, reinterpret_cast<DAL_SUB_TO_OBJECT*>(r)),
              DAL_OK);
    EXPECT_EQ(At<std::int32_t>(r, 6), SubGroup(link, 1, 0, 1));
    EXPECT_EQ(At<std::int32_t>(r, 10), obj);
    EXPECT_EQ(At<std::int16_t>(r, 14), 1);

    // Sub group 3/0/2 -> middle group -> main group.
    std::memset(r, 0, sizeof r);
    // The numbers of 3/0/2 are read back along the chain: 2 at 112 of the sub group, 0 at 110 of
    // its middle group, 3 at 110 of the main group, each parent found through the id its child
    // holds (offset 2 of the sub group, 6 of the middle group).
    ASSERT_EQ(link.DalGetSubgroupData(DAL_BY_ID, SubGroup(link, 3, 0, 2), -1, reinterpret_cast<DAL_SUBGROUP*>(r)),
              DAL_OK);
    EXPECT_EQ(At<std::int32_t>(r, 112), 2);
    const auto middle = At<std::int32_t>(r, 2);
    std::memset(r, 0, sizeof r);
    ASSERT_EQ(link.DalGetMiddlegroupData(DAL_BY_ID, middle, -1, reinterpret_cast<DAL_MIDDLEGROUP*>(r)), DAL_OK);
    EXPECT_EQ(At<std::int32_t>(r, 110), 0);
    const auto main = At<std::int32_t>(r, 6);
    std::memset(r, 0, sizeof r);
    ASSERT_EQ(link.DalGetMaingroupData(DAL_BY_ID, main, -1, reinterpret_cast<DAL_MAINGROUP*>(r)), DAL_OK);
    EXPECT_EQ(At<std::int32_t>(r, 110), 3);
}

// Sets display order 3300's device param on device 1 to 2, 1 and 0 in that order, so each step
// must also switch off what the step before enabled; after each, exactly the expected object
// numbers are active.
TEST_F(Ets2CdiTest, SettingAParameterActivatesExactlyTheObjectsOfItsValue) {
    TEts2Cdi link("244_ID", path_);
    const std::int32_t dp = DeviceParamOf(link, 1, ParamOfDon(link, 3300));
    // An unknown device param id changes nothing and answers 0, while an unreachable database
    // answers -1.
    EXPECT_EQ(link.CoSetDeviceParameterValueLong(987654, 1, false, false), 0);
    for (int value : {2, 1, 0}) {
        SCOPED_TRACE(value);
        ASSERT_EQ(link.CoSetDeviceParameterValueLong(dp, value, false, false), 1);
        std::set<int> active;
        DAL_DEVICE_OBJECT o{};
        // Collects every active object number of device 1 by walking all its device objects.
        for (int mode = DAL_FIRST; link.DalGetDeviceObjectData(mode, -1, 1, &o) == DAL_OK; mode = DAL_NEXT)
            if (o.Activity > 0) active.insert(o.ObjectNumber);
        // Value 2 enables objects 57 and 150, value 1 only 57, value 0 none.
        const std::set<int> expected = value == 2 ? std::set<int>{57, 150} : value == 1 ? std::set<int>{57} : std::set<int>{};
        EXPECT_EQ(active, expected);
        // The other device is untouched.
        EXPECT_EQ(ActiveObject(link, 57, static_cast<std::int32_t>(second_)), -1);
    }
}

// Each device object keeps its links in an order: -1 appends, a position inserts there and
// position 1 takes the send flag; type mismatches, duplicates, unknown ids and inactive objects
// are refused.
TEST_F(Ets2CdiTest, LinksAppendInsertFirstAndRefuseWrongTypes) {
    TEts2Cdi link("244_ID", path_);
    EnableKey1(link);
    // After EnableKey1 object 0 is the 1 bit object and object 1 the 4 bit one, which the -2 below
    // relies on.
    const std::int32_t switching = ActiveObject(link, 0), dimming = ActiveObject(link, 1);
    const std::int32_t a = SubGroup(link, 1, 0, 1), b = SubGroup(link, 1, 0, 2), c = SubGroup(link, 1, 0, 3),
                       d = SubGroup(link, 1, 1, 1);
    ASSERT_GT(switching, 0);
    ASSERT_GT(dimming, 0);

    // The answer is the new link's id, kept to change its send flag later.
    const int linkA = link.CoLinkObjectToSubGroup(switching, a, -1, false, true, true);
    EXPECT_GT(linkA, 0);
    // -2 tells a type mismatch apart from the -1 of the other refusals.
    EXPECT_EQ(link.CoLinkObjectToSubGroup(dimming, a, -1, false, true, true), -2) << "1 bit group, 4 bit object";
    EXPECT_EQ(link.CoLinkObjectToSubGroup(switching, a, -1, false, true, true), -1) << "already linked";
    EXPECT_EQ(link.CoLinkObjectToSubGroup(switching, 987654, -1, false, true, true), -1);
    EXPECT_EQ(link.CoLinkObjectToSubGroup(987654, a, -1, false, true, true), -1);
    // Looks up object 57 of device 1 only while it is inactive; were it active, -1, an unknown id,
    // is linked instead and is refused all the same.
    const std::int32_t inactive = ActiveObject(link, 57) == -1 ? [&] {
        DAL_DEVICE_OBJECT o{};
        for (int m = DAL_FIRST; link.DalGetDeviceObjectData(m, -1, 1, &o) == DAL_OK; m = DAL_NEXT)
            if (o.ObjectNumber == 57) return o.DeviceObjectId;
        return -1;
    }() : -1;
    EXPECT_EQ(link.CoLinkObjectToSubGroup(inactive, a, -1, false, true, true), -1) << "object not enabled";

    EXPECT_GT(link.CoLinkObjectToSubGroup(switching, b, -1, false, true, true), 0);
    EXPECT_GT(link.CoLinkObjectToSubGroup(switching, c, -1, false, true, true), 0);
    // Position 1 puts d ahead of a, b and c; the order check below shows it also takes the send
    // flag.
    EXPECT_GT(link.CoLinkObjectToSubGroup(switching, d, 1, false, true, true), 0);
    // Lists the object's links in the order the read gives them, as pairs of sub group id and send
    // flag.
    auto order = [&] {
        std::vector<std::pair<std::int32_t, int>> links;  // sub group, sending
        DAL_SUB_TO_OBJECT s{};
        for (int m = DAL_FIRST; link.DalGetSubgroupToObjectData(m, -1, -1, switching, &s) == DAL_OK; m = DAL_NEXT)
            links.emplace_back(std::int32_t{s.SubGroupId}, std::int16_t{s.Sending});
        return links;
    };
    using V = std::vector<std::pair<std::int32_t, int>>;
    EXPECT_EQ(order(), (V{{d, 1}, {a, 0}, {b, 0}, {c, 0}})) << "position 1 is first and sending";

    // Setting a's flag clears d's, so one link of the object sends at a time; clearing it again
    // leaves none sending.
    EXPECT_EQ(link.SqlSetSubGroupToObjectSendFlag(linkA, true), 1);
    EXPECT_EQ(order(), (V{{d, 0}, {a, 1}, {b, 0}, {c, 0}}));
    EXPECT_EQ(link.SqlSetSubGroupToObjectSendFlag(linkA, false), 1);
    EXPECT_EQ(order(), (V{{d, 0}, {a, 0}, {b, 0}, {c, 0}}));
    // An unknown link id changes nothing and answers 0.
    EXPECT_EQ(link.SqlSetSubGroupToObjectSendFlag(987654, true), 0);

    // The first unlink answers true; a second one of the same pair finds nothing and answers
    // false.
    EXPECT_TRUE(link.CoUnlinkObjectFromSubGroup(switching, b, true));
    EXPECT_FALSE(link.CoUnlinkObjectFromSubGroup(switching, b, true));
    EXPECT_EQ(order(), (V{{d, 0}, {a, 0}, {c, 0}}));
    // Position 2 puts b back between d and a, not at its old place after a.
    EXPECT_GT(link.CoLinkObjectToSubGroup(switching, b, 2, false, true, true), 0);
    EXPECT_EQ(order(), (V{{d, 0}, {b, 0}, {a, 0}, {c, 0}}));

    // The links of one sub group, from the sub group's side.
    DAL_SUB_TO_OBJECT s{};
    // Filtered by sub group a instead of device object, the read gives a's one link and then the
    // end.
    ASSERT_EQ(link.DalGetSubgroupToObjectData(DAL_FIRST, -1, a, -1, &s), DAL_OK);
    EXPECT_EQ(std::int32_t{s.DeviceObjectId}, switching);
    EXPECT_EQ(link.DalGetSubgroupToObjectData(DAL_NEXT, -1, a, -1, &s), DAL_END);

    // A separate connection runs the database's integrity check after all the links and unlinks.
    etsdb::Database db;
    ASSERT_TRUE(db.Open(path_));
    EXPECT_TRUE(etsdb::IntegrityCheck(db));
}

// Runs each device object flag setter on object 5 with true, then false, and checks that only its
// own 16-bit field changes; an unknown object answers 0.
TEST_F(Ets2CdiTest, EachFlagWriteChangesItsOwnField) {
    TEts2Cdi link("244_ID", path_);
    struct FlagCase {
        const char* name;
        // A member function pointer lets one loop run all five setters; offset is where each flag
        // lies in the device object record.
        int (TEts2Cdi::*set)(std::int32_t, bool);
        std::size_t offset;
    };
    const FlagCase flags[] = {
        {"comm", &TEts2Cdi::SqlSetDeviceObjectCommFlag, 12},   {"read", &TEts2Cdi::SqlSetDeviceObjectReadFlag, 8},
        {"write", &TEts2Cdi::SqlSetDeviceObjectWriteFlag, 10}, {"trans", &TEts2Cdi::SqlSetDeviceObjectTransFlag, 14},
        {"update", &TEts2Cdi::SqlSetDeviceObjectUpdateFlag, 2130},
    };
    // The record is put on the heap: its size word is 2138 and two are held at once; filter -1
    // reads it whatever its device.
    auto read = [&](std::int32_t id) {
        auto r = std::make_unique<DAL_DEVICE_OBJECT>();
        EXPECT_EQ(link.DalGetDeviceObjectData(DAL_BY_ID, id, -1, r.get()), DAL_OK);
        return r;
    };
    for (const auto& f : flags) {
        SCOPED_TRACE(f.name);
        for (bool value : {true, false}) {
            auto before = read(5);
            EXPECT_EQ((link.*f.set)(5, value), 1);
            auto after = read(5);
            EXPECT_EQ(At<std::int16_t>(after.get(), f.offset), value ? 1 : 0);
            // Every other flag is compared with its value before the write, so a setter that also
            // wrote a neighbouring field fails here.
            for (const auto& other : flags)
                if (other.offset != f.offset) {
                    EXPECT_EQ(At<std::int16_t>(after.get(), other.offset), At<std::int16_t>(before.get(), other.offset))
                        << other.name;
                }
        }
        EXPECT_EQ((link.*f.set)(987654, true), 0);
    }
}

// A device's plug-in data is written and read back whole, seen by a second link, kept per device,
// cleared by a write of size 0, and refused for unknown devices and null data.
TEST_F(Ets2CdiTest, PlugInDataRoundTripsByteForByte) {
    TEts2Cdi link("244_ID", path_);
    unsigned char* data = reinterpret_cast<unsigned char*>(1);
    // size starts at 99 so the 0 expected below shows BlobRead wrote it.
    unsigned long size = 99;
    ASSERT_TRUE(link.BlobRead(&data, &size, 1));
    EXPECT_EQ(size, 0u) << "a new device has no data yet";

    std::vector<unsigned char> bytes(300000);
    // (i*7) ^ (i>>8) gives bytes that do not repeat every 256, so a shifted or cut copy fails the
    // compare; i = 256 gives 1792 ^ 1 = 1793, stored as 1.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>((i * 7) ^ (i >> 8));
    // A zero byte at the start, so a copy that stopped at the first zero would come back with size
    // 0 and fail.
    bytes[0] = 0;
    ASSERT_TRUE(link.BlobWrite(bytes.data(), static_cast<unsigned long>(bytes.size()), 1));
    ASSERT_TRUE(link.BlobRead(&data, &size, 1));
    ASSERT_EQ(size, bytes.size());
    EXPECT_EQ(std::memcmp(data, bytes.data(), size), 0);

    // Another link object (another process) sees the same bytes.
    TEts2Cdi other("244_ID", path_);
    ASSERT_TRUE(other.BlobRead(&data, &size, 1));
    EXPECT_EQ(size, bytes.size());
    // The second device, read through the same link.
    ASSERT_TRUE(other.BlobRead(&data, &size, static_cast<std::int32_t>(second_)));
    EXPECT_EQ(size, 0u) << "the other device keeps its own data";

    // A write of size 0 with a non-null pointer leaves the device with no data.
    ASSERT_TRUE(link.BlobWrite(bytes.data(), 0, 1));
    ASSERT_TRUE(link.BlobRead(&data, &size, 1));
    EXPECT_EQ(size, 0u);

    EXPECT_FALSE(link.BlobWrite(bytes.data(), 3, 987654));
    EXPECT_FALSE(link.BlobRead(&data, &size, 987654));
    // Null data is refused even with a size above 0.
    EXPECT_FALSE(link.BlobWrite(nullptr, 3, 1));
}

// While another connection holds the write lock, every kind of write fails after the busy timeout,
// reads still answer, and once the lock goes the stored data is still the first write.
TEST_F(Ets2CdiTest, AWriteThatCannotGetTheLockChangesNothing) {
    TEts2Cdi link("244_ID", path_);
    const unsigned char first[] = {1, 2, 3};
    ASSERT_TRUE(link.BlobWrite(first, 3, 1));
    // A busy timeout of 50, kept short so the failing writes below give up quickly.
    link.SetBusyTimeout(50);
    etsdb::Database holder;
    ASSERT_TRUE(holder.Open(path_));
    // BEGIN IMMEDIATE takes SQLite's write lock without writing, so other connections can read but
    // not write.
    ASSERT_TRUE(holder.Exec("BEGIN IMMEDIATE"));
    const unsigned char second[] = {9, 9};
    EXPECT_FALSE(link.BlobWrite(second, 2, 1));
    // Any negative answer passes; the link refuses with -1 or -2 as above.
    EXPECT_LT(link.CoLinkObjectToSubGroup(1, 1, -1, false, true, true), 0);
    // Compared with 1 rather than one error code, so any answer but success passes.
    EXPECT_NE(link.SqlSetDeviceObjectReadFlag(1, true), 1);
    // Reads go on while another process writes.
    DAL_DEVICE d{};
    EXPECT_EQ(link.DalGetDeviceData(DAL_BY_ID, 1, -1, -1, -1, -1, &d), DAL_OK);
    ASSERT_TRUE(holder.Exec("ROLLBACK"));
    unsigned char* data = nullptr;
    unsigned long size = 0;
    ASSERT_TRUE(link.BlobRead(&data, &size, 1));
    ASSERT_EQ(size, 3u);
    EXPECT_EQ(std::memcmp(data, first, 3), 0);
}

// A write that fails on a lock is told from one that fails on a damaged file,
// so that the message can name the real cause.
TEST_F(Ets2CdiTest, ADamagedProjectFileIsToldFromALockedOne) {
    // One byte of plug-in data, written in both halves.
    const unsigned char b = 1;
    {
        TEts2Cdi link("244_ID", path_);
        link.SetBusyTimeout(50);
        etsdb::Database holder;
        ASSERT_TRUE(holder.Open(path_));
        ASSERT_TRUE(holder.Exec("BEGIN IMMEDIATE"));
        EXPECT_FALSE(link.BlobWrite(&b, 1, 1));
        // A write refused for the lock leaves ProjectCorrupt false.
        EXPECT_FALSE(link.ProjectCorrupt()) << "locked, not damaged";
        ASSERT_TRUE(holder.Exec("ROLLBACK"));
    }
    // The log files are removed so the link opens the overwritten main file with no write-ahead
    // log beside it.
    QFile::remove(QString::fromStdString(path_ + "-wal"));
    QFile::remove(QString::fromStdString(path_ + "-shm"));
    {
        // Every page after the first overwritten.
        QFile f(QString::fromStdString(path_));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qint64 size = f.size();
        // More than two pages of 4096 bytes, so at least one page past the first is overwritten
        // while the first page is kept.
        ASSERT_GT(size, 8192);
        ASSERT_TRUE(f.seek(4096));
        f.write(QByteArray(static_cast<int>(size - 4096), 'x'));
    }
    TEts2Cdi link("244_ID", path_);
    EXPECT_FALSE(link.BlobWrite(&b, 1, 1));
    // A fresh link on the damaged file fails the same write and now reports the file as corrupt.
    EXPECT_TRUE(link.ProjectCorrupt());
}

// A connection in exclusive locking mode holds the file against other connections, so reads answer
// DAL_ERR and BlobRead false until it commits and closes.
TEST_F(Ets2CdiTest, AnExclusivelyLockedDatabaseIsNotReachable) {
    etsdb::Database holder;
    ASSERT_TRUE(holder.Open(path_));
    ASSERT_TRUE(holder.Exec("PRAGMA locking_mode=EXCLUSIVE"));
    ASSERT_TRUE(holder.Exec("BEGIN EXCLUSIVE"));
    // The UPDATE writes a row without changing its value, so the exclusive transaction has written
    // before the link tries to read.
    ASSERT_TRUE(holder.Exec("UPDATE device SET name = name WHERE id = 1"));
    TEts2Cdi link("244_ID", path_);
    link.SetBusyTimeout(50);
    DAL_DEVICE d{};
    EXPECT_EQ(link.DalGetDeviceData(DAL_BY_ID, 1, -1, -1, -1, -1, &d), DAL_ERR);
    EXPECT_EQ(link.DalGetDeviceData(DAL_FIRST, -1, -1, -1, -1, -1, &d), DAL_ERR);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    EXPECT_FALSE(link.BlobRead(&data, &size, 1));
    // After COMMIT and Close, the same link, not made anew, reads again.
    ASSERT_TRUE(holder.Exec("COMMIT"));
    holder.Close();
    // Reachable again once the lock is gone.
    EXPECT_EQ(link.DalGetDeviceData(DAL_BY_ID, 1, -1, -1, -1, -1, &d), DAL_OK);
    EXPECT_TRUE(link.BlobRead(&data, &size, 1));
}

// Host information comes from the fixture's host directory and the version words in the database;
// profile entries are matched without regard to case and kept per module id.
TEST_F(Ets2CdiTest, HostInformationAndProfile) {
    TEts2Cdi link("244_ID", path_);
    tagETSINFO info;
    ASSERT_TRUE(link.GetEtsInfo(info));
    // In a fresh fixture the version words hold the host's defaults until SetVersionWords changes
    // them in the database.
    EXPECT_EQ(info.VersionMS, host::kDefaultVersionMS);
    EXPECT_EQ(info.VersionLS, host::kDefaultVersionLS);
    EXPECT_EQ(info.EtsPath, Dir() + "/fixture.host");
    EXPECT_TRUE(QFile::exists(QString::fromStdString(info.EtsPath + "/Ets20.ini")));
    EXPECT_EQ(info.ProfileDir, Dir() + "/fixture.host/Profile/");
    EXPECT_EQ(info.ProfileName, "Dovra");
    {
        etsdb::Database db;
        ASSERT_TRUE(db.Open(path_));
        // A separate connection writes new version words; the next GetEtsInfo of the same link
        // reads them, so the link does not keep its first answer.
        ASSERT_TRUE(host::SetVersionWords(db, 0x00010002, 0x00000064));
    }
    ASSERT_TRUE(link.GetEtsInfo(info));
    EXPECT_EQ(info.VersionMS, 0x00010002u);
    EXPECT_EQ(info.VersionLS, 0x00000064u);

    std::string value;
    // found starts true so the false expected next shows that the read set it.
    bool found = true;
    ASSERT_TRUE(link.CoProfileRead("[Switches]", "CdiLinkToSubGroup", value, found));
    EXPECT_FALSE(found);
    ASSERT_TRUE(link.CoProfileWrite("[Switches]", "CdiLinkToSubGroup", "1"));
    // Section and key written again in another case replace the first value instead of adding an
    // entry: the read in upper case gets "2".
    ASSERT_TRUE(link.CoProfileWrite("[switches]", "cdilinktosubgroup", "2"));
    ASSERT_TRUE(link.CoProfileRead("[SWITCHES]", "CdiLinkToSubGroup", value, found));
    EXPECT_TRUE(found);
    EXPECT_EQ(value, "2");
    // A link with another module id opens the same project but does not see this module's profile
    // entry.
    TEts2Cdi otherModule("245_ID", path_);
    ASSERT_TRUE(otherModule.CoProfileRead("[Switches]", "CdiLinkToSubGroup", value, found));
    EXPECT_FALSE(found) << "the profile belongs to the module";
}

// The engineering tool has no group address 0, and the device's data take 0
// for "no link": its link library makes no 0/0/0 and links none, also where
// a project an earlier etshost filled from 0/0/0 on holds one.
TEST_F(Ets2CdiTest, TheAddressZeroIsNeitherMadeNorLinked) {
    {
        TEts2Cdi link("244_ID", path_);
        // Creating 0/0/0 answers -1 and leaves no such sub group behind.
        EXPECT_EQ(link.CoCreateGroupAddress(1, 0, 0, 0, "Null"), -1);
        EXPECT_EQ(SubGroup(link, 0, 0, 0), -1);
    }
    {
        // Writes main group 0, middle group 0 and sub group 0 of project 1 straight into the
        // tables, so a 0/0/0 exists that the link did not make.
        etsdb::Database db;
        ASSERT_TRUE(db.Open(path_));
        ASSERT_TRUE(db.Exec("INSERT INTO main_group(project_id, number, name) VALUES (1, 0, 'Hauptgruppe 0')"));
        ASSERT_TRUE(db.Exec("INSERT INTO middle_group(main_group_id, number, name) SELECT id, 0, 'Mittelgruppe 0' "
                            "FROM main_group WHERE project_id = 1 AND number = 0"));
        ASSERT_TRUE(db.Exec("INSERT INTO sub_group(middle_group_id, number, name) SELECT mid.id, 0, 'Null' FROM "
                            "middle_group mid JOIN main_group mg ON mg.id = mid.main_group_id WHERE mg.project_id = 1 "
                            "AND mg.number = 0 AND mid.number = 0"));
    }
    TEts2Cdi link("244_ID", path_);
    EnableKey1(link);
    // null is that inserted 0/0/0; SubGroup finds it by its packed address 0.
    const std::int32_t switching = ActiveObject(link, 0), null = SubGroup(link, 0, 0, 0);
    ASSERT_GT(switching, 0);
    ASSERT_GT(null, 0);
    EXPECT_EQ(link.CoCreateGroupAddress(1, 0, 0, 0, "Null"), -1);
    // Linking to it is refused both when appending and at position 1.
    EXPECT_EQ(link.CoLinkObjectToSubGroup(switching, null, -1, false, true, true), -1);
    EXPECT_EQ(link.CoLinkObjectToSubGroup(switching, null, 1, false, true, true), -1);
    // Its neighbour is an address like any other.
    const std::int32_t one = link.CoCreateGroupAddress(1, 0, 0, 1, "Eins");
    ASSERT_GT(one, 0);
    EXPECT_GT(link.CoLinkObjectToSubGroup(switching, one, -1, false, true, true), 0);
    etsdb::Database db;
    ASSERT_TRUE(db.Open(path_));
    // Only the link to 1/0/1 reached the table; none to 0/0/0.
    EXPECT_EQ(db.QueryInt("SELECT count(*) FROM sub_to_object WHERE device_object_id = ?1", {switching}), 1);
    EXPECT_EQ(db.QueryInt("SELECT sub_group_id FROM sub_to_object WHERE device_object_id = ?1", {switching}), one);
}

// CoCreateGroupAddress returns an existing sub group's id for its address, makes missing main and
// middle groups, and refuses numbers out of range and unknown projects; a device's download state
// holds its physical address and the last image that passed the checks.
TEST_F(Ets2CdiTest, CreatedGroupAddressesAndDownloadState) {
    TEts2Cdi link("244_ID", path_);
    const std::int32_t existing = SubGroup(link, 1, 0, 2);
    // An existing address gives back the existing id instead of a second sub group.
    EXPECT_EQ(link.CoCreateGroupAddress(1, 1, 0, 2, "egal"), existing);
    const std::int32_t created = link.CoCreateGroupAddress(1, 7, 3, 200, "Neu");
    ASSERT_GT(created, 0);
    EXPECT_EQ(SubGroup(link, 7, 3, 200), created);
    DAL_MAINGROUP m{};
    int mains = 0;
    for (int mode = DAL_FIRST; link.DalGetMaingroupData(mode, -1, 1, &m) == DAL_OK; mode = DAL_NEXT) ++mains;
    // Main group 7 did not exist before, so project 1 now has 4 main groups: the 3 of the fixture
    // and the one just made.
    EXPECT_EQ(mains, 4);
    // 32 as main and 8 as middle are one past what the 5 and 3 bits of the packed address hold;
    // project 99 does not exist.
    EXPECT_EQ(link.CoCreateGroupAddress(1, 32, 0, 0, "x"), -1);
    EXPECT_EQ(link.CoCreateGroupAddress(1, 1, 8, 0, "x"), -1);
    EXPECT_EQ(link.CoCreateGroupAddress(99, 1, 0, 0, "x"), -1);

    // addr and image start non-empty, so the 0 and the empty image below show a device that has
    // taken no download.
    std::uint16_t addr = 1;
    std::vector<unsigned char> image{1};
    ASSERT_TRUE(link.CoReadDownloadState(1, &addr, &image));
    EXPECT_EQ(addr, 0);
    EXPECT_TRUE(image.empty());
    // Builds an image around the bytes AA 00 55 with the image writer; the same three bytes alone
    // are refused below, so only the written image counts as one.
    dvim::TImageWriter w;
    dvim::BeginImage(w);
    for (unsigned char b : {0xAA, 0, 0x55})
        w.U8(b);
    dvim::FinishImage(w);
    const std::vector<unsigned char> whole = w.Data();
    // The physical address 0x1102 is stored by its own call and comes back with the image.
    ASSERT_TRUE(link.CoProgramPhysAddress(1, 0x1102));
    ASSERT_TRUE(link.CoDownloadApplication(1, whole.data(), static_cast<unsigned long>(whole.size())));
    ASSERT_TRUE(link.CoReadDownloadState(1, &addr, &image));
    EXPECT_EQ(addr, 0x1102);
    EXPECT_EQ(image, whole);
    // A broken image (bytes that are no image, one cut, one with a changed
    // byte) is refused and the stored one stays.
    std::vector<unsigned char> changed = whole;
    // Flipping the low bit of the last byte gives an image of the right length with one changed
    // byte.
    changed.back() ^= 1;
    const unsigned char bytes[] = {0xAA, 0, 0x55};
    EXPECT_FALSE(link.CoDownloadApplication(1, bytes, 3));
    EXPECT_FALSE(link.CoDownloadApplication(1, whole.data(), static_cast<unsigned long>(whole.size() - 1)));
    EXPECT_FALSE(link.CoDownloadApplication(1, changed.data(), static_cast<unsigned long>(changed.size())));
    // Null data with size 0 is refused too.
    EXPECT_FALSE(link.CoDownloadApplication(1, nullptr, 0));
    // After four refused downloads the stored image is still the one that passed.
    ASSERT_TRUE(link.CoReadDownloadState(1, &addr, &image));
    EXPECT_EQ(image, whole);
    EXPECT_FALSE(link.CoProgramPhysAddress(987654, 1));
}

// A database that cannot be reached: every read 5, blob false, writes fail.
TEST(Ets2CdiUnreachable, MissingCorruptAndForeignFilesAnswerErrors) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // None of the three exists yet; corrupt and foreign are made below, missing never is.
    const std::string missing = dir.filePath(QStringLiteral("missing.etsdb")).toStdString();
    const std::string corrupt = dir.filePath(QStringLiteral("corrupt.etsdb")).toStdString();
    const std::string foreign = dir.filePath(QStringLiteral("foreign.etsdb")).toStdString();
    {
        QFile f(QString::fromStdString(corrupt));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 8192 bytes of 'x' and no SQLite header.
        f.write(QByteArray(8192, 'x'));
    }
    {
        // An SQLite file of another kind: no schema version.
        QFile f(QString::fromStdString(foreign));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // An empty file; etsdb::Database refuses to open it, so it is a file the link cannot use
        // either.
        f.close();
        etsdb::Database db;
        ASSERT_TRUE(db.Open(foreign) == false);
    }
    // The empty path is tried as a fourth case beside the three files.
    for (const auto& path : {missing, corrupt, foreign, std::string()}) {
        SCOPED_TRACE(path);
        TEts2Cdi link("244_ID", path);
        DAL_DEVICE d{};
        DAL_PROJECT p{};
        DAL_SUB_TO_OBJECT s{};
        EXPECT_EQ(link.DalGetDeviceData(DAL_BY_ID, 1, -1, -1, -1, -1, &d), DAL_ERR);
        EXPECT_EQ(link.DalGetDeviceData(DAL_FIRST, -1, -1, -1, -1, -1, &d), DAL_ERR);
        // DAL_NEXT with no walk also answers DAL_ERR, not DAL_END.
        EXPECT_EQ(link.DalGetDeviceData(DAL_NEXT, -1, -1, -1, -1, -1, &d), DAL_ERR);
        EXPECT_EQ(link.DalGetProjectData(DAL_FIRST, -1, &p), DAL_ERR);
        EXPECT_EQ(link.DalGetSubgroupToObjectData(DAL_FIRST, -1, -1, -1, &s), DAL_ERR);
        unsigned char* data = nullptr;
        unsigned long size = 0;
        EXPECT_FALSE(link.BlobRead(&data, &size, 1));
        const unsigned char b = 1;
        EXPECT_FALSE(link.BlobWrite(&b, 1, 1));
        EXPECT_EQ(link.CoLinkObjectToSubGroup(1, 1, -1, false, true, true), -1);
        // The flag and parameter writes answer -1 here, where on a reachable database an unknown
        // id gets 0.
        EXPECT_EQ(link.SqlSetDeviceObjectCommFlag(1, true), -1);
        EXPECT_EQ(link.CoSetDeviceParameterValueLong(1, 1, false, false), -1);
        tagETSINFO info;
        EXPECT_FALSE(link.GetEtsInfo(info));
        // Only the file that is no database at all is damaged.
        EXPECT_EQ(link.ProjectCorrupt(), path == corrupt);
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(missing))) << "a read never creates the file";
}

// An edit session's link knows its project file by what it is: moved while
// the session is open, the file goes on taking the session's writes where it
// now stands, and the file then put at its path (another project) takes none
// of them, byte for byte. A file deleted takes nothing either: the write
// fails and the link says the file is lost, until the next request of the
// host serves the file then at the path.
TEST_F(Ets2CdiTest, ASessionWritesIntoItsOwnFileWhereverItWasMoved) {
    // Three cases: the file moved, with or without a new file at its path, or deleted with one put
    // there.
    const struct {
        const char* name;
        bool moved;    // else deleted
        bool another;  // another project file put at the path
    } cases[] = {{"moved, another file at its path", true, true},
                 {"moved, nothing at its path", true, false},
                 {"deleted, another file at its path", false, true}};
    const QString file = QString::fromStdString(path_);
    // moved lies in a subdirectory b; pristine is an untouched copy each case starts again from.
    const std::string moved = Dir() + "/b/fixture.etsdb", pristine = Dir() + "/unberuehrt.etsdb";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Dir() + "/b")));
    ASSERT_TRUE(QFile::copy(file, QString::fromStdString(pristine)));
    // A file's raw bytes, or "(none)" when it cannot be opened, to compare the file at the path
    // before and after the second write.
    auto bytes = [](const std::string& path) {
        QFile f(QString::fromStdString(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    };
    // Reads device 1's plug-in data through a new link on the path, as another process would;
    // "(none)" when the read fails.
    auto blob = [](const std::string& path) {
        TEts2Cdi reader("244_ID", path);
        unsigned char* data = nullptr;
        unsigned long size = 0;
        return reader.BlobRead(&data, &size, 1) ? std::string(reinterpret_cast<char*>(data), size) : "(none)";
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the path and the moved location are cleared, so each case starts from one fresh
        // copy.
        for (const std::string& f : {path_, moved}) QFile::remove(QString::fromStdString(f));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(pristine), file));
        TEts2Cdi link("244_ID", path_);
        // The request opens the session on the file then at the path; the first write goes into
        // that file.
        link.BeginHostRequest();
        const unsigned char first[] = {'e', 'i', 'n', 's'};
        ASSERT_TRUE(link.BlobWrite(first, 4, 1));
        if (c.moved)
            ASSERT_TRUE(QFile::rename(file, QString::fromStdString(moved)));
        else
            ASSERT_TRUE(QFile::remove(file));
        const std::string other = Dir() + "/andere.etsdb";
        if (c.another) {
            QFile::remove(QString::fromStdString(other));
            ASSERT_TRUE(QFile::copy(QString::fromStdString(pristine), QString::fromStdString(other)));
            ASSERT_TRUE(QFile::rename(QString::fromStdString(other), file));
        }
        // The bytes at the path after the move, taken before the second write, are what must still
        // stand there after it.
        const QByteArray atPath = bytes(path_);
        if (c.another) {
            EXPECT_EQ(blob(path_), "") << "a reader of the file at the path sees nothing of the session";
        }
        const unsigned char second[] = {'z', 'w', 'e', 'i'};
        // The second write succeeds only where the file still exists somewhere; for a deleted file
        // it fails and ProjectLost turns true.
        EXPECT_EQ(link.BlobWrite(second, 4, 1), c.moved);
        EXPECT_EQ(link.ProjectLost(), !c.moved);
        // The session lets go of the database here, before the files are compared and read by new
        // links.
        link.ReleaseDatabase();
        EXPECT_EQ(bytes(path_), atPath) << "nothing was written into the file at the path";
        if (c.moved) {
            // "zwei" replaced "eins" as device 1's data, so the moved file took both writes.
            EXPECT_EQ(blob(moved), "zwei") << "the moved file took the write";
        }
        if (c.another) {
            EXPECT_EQ(blob(path_), "") << "the file at the path holds none of the session's data";
            // The next request of the host serves the file at the path.
            link.BeginHostRequest();
            EXPECT_FALSE(link.ProjectLost());
            EXPECT_TRUE(link.BlobWrite(first, 4, 1));
            link.ReleaseDatabase();
            // The file now at the path holds "eins", written after the new request began.
            EXPECT_EQ(blob(path_), "eins");
        } else {
            EXPECT_FALSE(QFile::exists(file)) << "no file was made at the path";
        }
    }
}

// A host request's writes reach its project file wherever the file was
// moved or renamed while the request ran: between two writes, or after the
// last one and before the answer (the writes then still in the log beside
// the old path), also with another file put at the old path meanwhile,
// which takes none of them. Nothing of the request is left at the old path.
// A file deleted while the request ran has its writes nowhere, and one whose
// log cannot go with it (a file of the user's has the log's name beside it)
// takes none of them: the request is answered as failed, and in the second
// case the writes wait in the log at the old path for the file to come back.
TEST_F(Ets2CdiTest, AHostRequestsWritesReachItsFileMovedWhileItRuns) {
    // Renamed moves the file to a new name; RenamedAnotherAtPath also puts a fresh copy at the old
    // path; RenamedLogNameTaken puts a user's file at the -wal name beside the new one; Deleted
    // removes the file.
    enum class Then { Renamed, RenamedAnotherAtPath, RenamedLogNameTaken, Deleted };
    const struct {
        const char* name;
        bool betweenWrites;  // else after the last write
        Then then;
    } cases[] = {{"renamed between two writes", true, Then::Renamed},
                 {"renamed after the last write", false, Then::Renamed},
                 {"renamed after the last write, another file put at its path", false, Then::RenamedAnotherAtPath},
                 {"renamed after the last write, the log's name beside it taken", false, Then::RenamedLogNameTaken},
                 {"deleted after the last write", false, Then::Deleted}};
    const QString file = QString::fromStdString(path_);
    const std::string moved = Dir() + "/umbenannt.etsdb", pristine = Dir() + "/unberuehrt.etsdb";
    ASSERT_TRUE(QFile::copy(file, QString::fromStdString(pristine)));
    auto blob = [](const std::string& path, std::int32_t device) {
        TEts2Cdi reader("244_ID", path);
        unsigned char* data = nullptr;
        unsigned long size = 0;
        return reader.BlobRead(&data, &size, device) ? std::string(reinterpret_cast<char*>(data), size) : "(none)";
    };
    const unsigned char first[] = {'e', 'i', 'n', 's'}, second[] = {'z', 'w', 'e', 'i'};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& f : {path_, moved})
            for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(QString::fromStdString(f + suffix));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(pristine), file));
        // The writes should reach a file in the two plain renames and where another file stands at
        // the path, not when deleted or when the log's name is taken.
        const bool reached = c.then != Then::Deleted && c.then != Then::RenamedLogNameTaken;
        TEts2Cdi link("244_ID", path_);
        link.BeginHostRequest();
        {
            // The scope spans both writes; its checks run before it ends, and the files are read
            // only after.
            TEts2Cdi::RequestScope request(link);
            // The first write goes to the second device and the second to device 1, so each write
            // is checked on its own in the file it reaches.
            ASSERT_TRUE(link.BlobWrite(first, 4, static_cast<std::int32_t>(second_)));
            auto move = [&] {
                if (c.then == Then::Deleted) {
                    ASSERT_TRUE(QFile::remove(file));
                } else {
                    ASSERT_TRUE(QFile::rename(file, QString::fromStdString(moved)));
                }
                if (c.then == Then::RenamedAnotherAtPath) {
                    ASSERT_TRUE(QFile::copy(QString::fromStdString(pristine), file));
                }
                // A 24-byte file of the user's at the -wal name beside the new name; its size is
                // checked after the request.
                if (c.then == Then::RenamedLogNameTaken) {
                    QFile users(QString::fromStdString(moved + "-wal"));
                    ASSERT_TRUE(users.open(QIODevice::WriteOnly));
                    users.write("eine Datei des Benutzers");
                }
            };
            if (c.betweenWrites) move();
            EXPECT_TRUE(link.BlobWrite(second, 4, 1));
            if (!c.betweenWrites) move();
            // Both answers are read while the request is still open.
            EXPECT_EQ(link.RequestWritesReachedFile(), reached);
            EXPECT_EQ(link.ProjectLost(), !reached);
        }
        if (reached) {
            EXPECT_EQ(blob(moved, 1), "zwei");
            EXPECT_EQ(blob(moved, static_cast<std::int32_t>(second_)), "eins");
        }
        if (c.then == Then::RenamedLogNameTaken) {
            EXPECT_EQ(QFileInfo(QString::fromStdString(moved + "-wal")).size(), 24) << "the user's file is left alone";
            QFile::remove(QString::fromStdString(moved + "-wal"));
            ASSERT_TRUE(QFile::rename(QString::fromStdString(moved), file));
            // With the user's file removed and the file moved back, a reader finds both writes,
            // which waited in the log at the old path.
            EXPECT_EQ(blob(path_, 1), "zwei") << "put back, the file finds the request's writes in its log";
            EXPECT_EQ(blob(path_, static_cast<std::int32_t>(second_)), "eins");
        } else if (c.then == Then::RenamedAnotherAtPath) {
            // The copy at the old path holds neither device's data, only the empty data of the
            // untouched project.
            EXPECT_EQ(blob(path_, 1), "") << "the file at the old path took none of the request's writes";
            EXPECT_EQ(blob(path_, static_cast<std::int32_t>(second_)), "");
        } else {
            // In the plain renames and the delete, neither the file nor its -wal or -shm is left
            // at the old path.
            for (const char* suffix : {"", "-wal", "-shm"}) {
                EXPECT_FALSE(QFile::exists(QString::fromStdString(path_ + suffix)))
                    << "nothing left at the old path: " << suffix;
            }
        }
    }
}

// An edit session never waits for a reader of its project (a database
// viewer, a backup in its read transaction): each change is made at once,
// what the reader still uses stays in the log, and the session's close
// folds it all into the file once the reader has gone.
TEST_F(Ets2CdiTest, AReaderBesideASessionNeverHoldsUpItsChanges) {
    etsdb::Database reader;
    // A read-only connection, as a second process would hold one.
    ASSERT_TRUE(reader.Open(path_, etsdb::kDefaultBusyTimeoutMs, etsdb::Access::ReadOnly));
    TEts2Cdi link("244_ID", path_);
    link.BeginHostRequest();
    const std::int32_t key1 = DeviceParamOf(link, 1, ParamOfDon(link, 100));
    ASSERT_GT(key1, 0);
    {
        // The stepped statement keeps the reader's read transaction open through the four changes
        // below.
        etsdb::Statement reading(reader, "SELECT id FROM device_param ORDER BY id");
        ASSERT_TRUE(reading.Step());
        // Four changes, the last back to 2, each expected to change one param.
        for (const int value : {1, 2, 3, 2}) ASSERT_EQ(link.CoSetDeviceParameterValueLong(key1, value, false, false), 1);
        // BusyWaits counts waits on a lock; 0 means no change had to wait for the reader.
        EXPECT_EQ(link.BusyWaits(), 0u) << "no change waited for the reader";
    }
    // The statement is gone and the reader holds no transaction, so closing the session folds the
    // log into the file and leaves the -wal empty.
    link.ReleaseDatabase();
    EXPECT_EQ(QFileInfo(QString::fromStdString(path_ + "-wal")).size(), 0) << "the close folded the log in";
    // The reader then sees 2, the last value written.
    EXPECT_EQ(reader.QueryInt("SELECT value FROM device_param WHERE id = ?1", {key1}), 2);
}

}  // namespace

// Group ids are unique across main, middle and sub groups (the device keeps
// middle and sub groups in one map by id).
TEST_F(Ets2CdiTest, GroupIdsAreUniqueAcrossGroupKinds) {
    // Counts every main, middle and sub group record in one tally and collects their ids in one
    // set; an id shared between two kinds makes the set smaller than the count.
    TEts2Cdi link("244_ID", path_);
    std::set<std::int32_t> ids;
    std::size_t count = 0;
    DAL_MAINGROUP m{};
    for (int mode = DAL_FIRST; link.DalGetMaingroupData(mode, -1, -1, &m) == DAL_OK; mode = DAL_NEXT, ++count)
        ids.insert(std::int32_t{m.MainGroupId});
    DAL_MIDDLEGROUP mi{};
    for (int mode = DAL_FIRST; link.DalGetMiddlegroupData(mode, -1, -1, &mi) == DAL_OK; mode = DAL_NEXT, ++count)
        ids.insert(std::int32_t{mi.MiddleGroupId});
    DAL_SUBGROUP s{};
    for (int mode = DAL_FIRST; link.DalGetSubgroupData(mode, -1, -1, &s) == DAL_OK; mode = DAL_NEXT, ++count)
        ids.insert(std::int32_t{s.SubGroupId});
    // More than 3 records, so ids of more than one group kind are compared.
    EXPECT_GT(count, 3u);
    EXPECT_EQ(ids.size(), count);
}

// The walks over a project's groups give, byte for byte, the records the
// reads by id give, for exactly the groups that the reads by parent find
// below the project's main groups, and nothing of another project.
TEST_F(Ets2CdiTest, GroupWalksOfAProjectGiveTheRecordsOfTheReads) {
    // AddUnevenGroups changes the fixture's groups before the link opens; with it the walk by
    // parent finds 14 sub groups.
    AddUnevenGroups(path_);
    TEts2Cdi link("244_ID", path_);
    // mains, middles and subs collect ids by parent: the main groups of project 1, their middle
    // groups, then their sub groups.
    std::vector<std::int32_t> mains, middles, subs, walked;
    DAL_MAINGROUP m{};
    for (int mode = DAL_FIRST; link.DalGetMaingroupData(mode, -1, 1, &m) == DAL_OK; mode = DAL_NEXT)
        mains.push_back(std::int32_t{m.MainGroupId});
    for (std::int32_t main : mains) {
        DAL_MIDDLEGROUP mi{};
        for (int mode = DAL_FIRST; link.DalGetMiddlegroupData(mode, -1, main, &mi) == DAL_OK; mode = DAL_NEXT)
            middles.push_back(std::int32_t{mi.MiddleGroupId});
    }
    for (std::int32_t middle : middles) {
        DAL_SUBGROUP s{};
        for (int mode = DAL_FIRST; link.DalGetSubgroupData(mode, -1, middle, &s) == DAL_OK; mode = DAL_NEXT)
            subs.push_back(std::int32_t{s.SubGroupId});
    }
    ASSERT_EQ(subs.size(), 14u);

    // A read enumeration in progress goes on undisturbed by the walks.
    DAL_SUBGROUP first{};
    // A sub group walk is started before the DalForEach walks; its DAL_NEXT afterwards must still
    // give a record other than the first.
    ASSERT_EQ(link.DalGetSubgroupData(DAL_FIRST, -1, -1, &first), DAL_OK);
    // Fills a record with 0xAB, reads it by id and compares all its bytes with the walked record,
    // so any field, padding byte or text tail the read left unwritten shows as a difference.
    auto same = [&](const auto& walkedRecord, auto&& readById) {
        std::remove_cvref_t<decltype(walkedRecord)> read;
        std::memset(&read, 0xAB, sizeof read);
        EXPECT_EQ(readById(read), DAL_OK);
        EXPECT_EQ(std::memcmp(&read, &walkedRecord, sizeof read), 0);
    };
    EXPECT_TRUE(link.DalForEachMaingroupOfProject(1, [&](const DAL_MAINGROUP& r) {
        walked.push_back(std::int32_t{r.MainGroupId});
        same(r, [&](DAL_MAINGROUP& x) { return link.DalGetMaingroupData(DAL_BY_ID, r.MainGroupId, -1, &x); });
        return true;
    }));
    // Main groups come in the order the read by project gives them; middle and sub groups come by
    // id, so those lists are sorted before the compare.
    EXPECT_EQ(walked, mains) << "by number and id";
    walked.clear();
    EXPECT_TRUE(link.DalForEachMiddlegroupOfProject(1, [&](const DAL_MIDDLEGROUP& r) {
        walked.push_back(std::int32_t{r.MiddleGroupId});
        same(r, [&](DAL_MIDDLEGROUP& x) { return link.DalGetMiddlegroupData(DAL_BY_ID, r.MiddleGroupId, -1, &x); });
        return true;
    }));
    std::sort(middles.begin(), middles.end());
    EXPECT_EQ(walked, middles) << "by id";
    walked.clear();
    EXPECT_TRUE(link.DalForEachSubgroupOfProject(1, [&](const DAL_SUBGROUP& r) {
        walked.push_back(std::int32_t{r.SubGroupId});
        same(r, [&](DAL_SUBGROUP& x) { return link.DalGetSubgroupData(DAL_BY_ID, r.SubGroupId, -1, &x); });
        return true;
    }));
    std::sort(subs.begin(), subs.end());
    EXPECT_EQ(walked, subs) << "by id";
    DAL_SUBGROUP next{};
    EXPECT_EQ(link.DalGetSubgroupData(DAL_NEXT, -1, -1, &next), DAL_OK);
    EXPECT_NE(std::int32_t{next.SubGroupId}, std::int32_t{first.SubGroupId});

    // A walk ends when its caller says so; an unknown project has no groups.
    int rows = 0;
    // The callback returns false on its second call, which ends the walk, and the walk then
    // answers false.
    EXPECT_FALSE(link.DalForEachSubgroupOfProject(1, [&](const DAL_SUBGROUP&) { return ++rows < 2; }));
    EXPECT_EQ(rows, 2);
    rows = 0;
    // Project 99 has no groups: the callback never runs and the walk answers true.
    EXPECT_TRUE(link.DalForEachSubgroupOfProject(99, [&](const DAL_SUBGROUP&) { return ++rows > 0; }));
    EXPECT_EQ(rows, 0);
    // A link on a missing file answers false from a walk.
    TEts2Cdi none("244_ID", Dir() + "/missing.etsdb");
    EXPECT_FALSE(none.DalForEachMaingroupOfProject(1, [](const DAL_MAINGROUP&) { return true; }));
}
