/*
 * Serves the host's project-database reads and writes from an SQLite project file through etsdb,
 * filling the packed DAL records. Every read goes through Read, which first lists the matching row
 * ids and then fills one record per id, keeping the list in a cursor per record kind so that
 * DAL_NEXT continues an enumeration. Between BeginRequest and EndRequest, RequestData keeps whole
 * parts it has read (the product data, a device's objects, parameters, links and groups), and each
 * write calls Forget before it runs. Connect follows the project file when it is moved or
 * replaced, and once the file is lost, reads come from a copy of it and writes are refused.
 */
#include "platform/ets2cdi/Ets2Cdi.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>

#include "platform/compiler/DeviceImage.h"
#include "platform/ets2cdi/CdiChannel.h"
#include "platform/ets2cdi/EtsDatabase.h"

namespace {

// Copies a text into a NUL-terminated field, cut to the field without
// splitting a UTF-8 sequence.
template <std::size_t N>
void PutText(char (&field)[N], const std::string& text) {
    // At most N - 1 bytes are copied, so the final NUL always fits; an empty text gives an empty
    // field.
    std::size_t n = std::min(text.size(), N - 1);
    // When the text is cut, n backs off over UTF-8 continuation bytes so the cut falls before a
    // lead byte. For example, with N = 4 and the bytes 'a', 'a', 0xC3, 0xA9, n starts at 3,
    // text[3] is a continuation byte, n becomes 2 and the field holds "aa".
    if (n < text.size()) {
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// The query of a read by id: the enumeration's query with the id as its
// plain condition. "(?1 IS NULL OR x.id = ?1)" keeps the database from
// finding the row by its key, so every read by id walked the whole table
// (every object of the project, with a sort), and an edit reads by id dozens
// of times. One row needs no order.
const std::string& ByIdSql(const char* idsSql) {
    // The rewritten query is built once per enumeration query and thread, and is kept by its text.
    // The returned reference stays valid as more queries are added, because elements of an
    // unordered_map keep their address when it rehashes.
    thread_local std::unordered_map<std::string, std::string> known;
    const auto [it, added] = known.try_emplace(idsSql);
    if (added) {
        std::string sql = idsSql;
        const std::string open = "(?1 IS NULL OR ", close = " = ?1)";
        const std::size_t from = sql.find(open);
        // The closing part is only looked for after the opening one, so a later " = ?1" elsewhere
        // in the query is not mistaken for it.
        const std::size_t to = from == std::string::npos ? from : sql.find(close, from);
        if (to != std::string::npos) {
            // The condition is cut out and its inner comparison kept, so "SELECT id FROM project
            // WHERE (?1 IS NULL OR id = ?1) ORDER BY id" becomes "SELECT id FROM project WHERE id
            // = ?1". Filter conditions such as "(?2 = -1 OR ...)" are left as they are and still
            // take their binds.
            sql = sql.substr(0, from) + sql.substr(from + open.size(), to - from - open.size()) + " = ?1" +
                  sql.substr(to + close.size());
            // rfind takes the last ORDER BY. It is only dropped when it comes after the id
            // condition; an ORDER BY that stands before the condition is kept.
            if (const std::size_t order = sql.rfind(" ORDER BY "); order != std::string::npos && order > from)
                sql.erase(order);
        }
        // A query without the pattern is stored unchanged, so a read by id then runs it as written
        // with ?1 bound to the id, and the search is not repeated.
        it->second = std::move(sql);
    }
    return it->second;
}

// Joins address texts with ";" as long as they fit into a field of n bytes.
template <std::size_t N>
void PutList(char (&field)[N], const std::vector<std::string>& items) {
    // Items are taken in order until one does not fit; that item and every later one are dropped,
    // even a shorter one. For example, with N = 12 the items "1/2/3" and "1/2/4" give
    // "1/2/3;1/2/4" (11 bytes), and a third item is left out.
    std::string all;
    for (const auto& item : items) {
        const std::size_t extra = item.size() + (all.empty() ? 0 : 1);
        if (all.size() + extra > N - 1) break;
        if (!all.empty()) all += ';';
        all += item;
    }
    PutText(field, all);
}

// Returns the folder of a path: "/a/b/p.db" gives "/a/b", "/p.db" gives "/", and a bare "p.db"
// gives ".".
std::string DirName(const std::string& path) {
    const auto pos = path.find_last_of('/');
    if (pos == std::string::npos) return ".";
    if (pos == 0) return "/";
    return path.substr(0, pos);
}

// The records of the reads that a request keeps, each built from the columns
// of its row in one place, whether one row or a whole set was read.

// Columns: device_id, comm_object_id, active, flag_comm, flag_read,
// flag_write, flag_trans, flag_update, object_number, type_code.
const char* const kObjectColumns =
    "d.device_id, d.comm_object_id, d.active, d.flag_comm, d.flag_read, d.flag_write, d.flag_trans, d.flag_update, "
    "c.object_number, c.type_code";

// The record is zeroed first, so the unnamed bytes and both address texts stay empty until
// PutLinks fills them. The row id is passed in because neither the single read nor the device read
// puts d.id among these ten columns.
void ObjectRecord(const etsdb::Statement& st, std::int64_t rowId, DAL_DEVICE_OBJECT& r) {
    r = DAL_DEVICE_OBJECT{};
    r.Size = sizeof(DAL_DEVICE_OBJECT);
    r.DeviceId = static_cast<std::int32_t>(st.Int(0));
    r.DeviceObjectId = static_cast<std::int32_t>(rowId);
    r.CommObjectId = static_cast<std::int32_t>(st.Int(1));
    r.Activity = static_cast<std::int16_t>(st.Int(2));
    r.CommFlag = static_cast<std::int16_t>(st.Int(3));
    r.ReadFlag = static_cast<std::int16_t>(st.Int(4));
    r.WriteFlag = static_cast<std::int16_t>(st.Int(5));
    r.TransFlag = static_cast<std::int16_t>(st.Int(6));
    r.UpdateFlag = static_cast<std::int16_t>(st.Int(7));
    r.ObjectNumber = static_cast<std::int16_t>(st.Int(8));
    r.TypeCode = static_cast<std::int16_t>(st.Int(9));
}

// The linked addresses of a device object: main, middle and sub number of
// each link in link order.
using LinkedAddress = std::array<std::int64_t, 3>;

// Each link becomes a three-level text and a two-level text in which middle and sub are joined as
// middle * 256 + sub; the link 1/2/3 gives "1/2/3" and "1/515". Both lists keep link order and are
// cut the same way by PutList.
void PutLinks(DAL_DEVICE_OBJECT& r, const std::vector<LinkedAddress>& links) {
    std::vector<std::string> three, two;
    for (const auto& [main, middle, sub] : links) {
        three.push_back(std::to_string(main) + "/" + std::to_string(middle) + "/" + std::to_string(sub));
        two.push_back(std::to_string(main) + "/" + std::to_string(middle * 256 + sub));
    }
    PutList(r.GroupAddresses3, three);
    PutList(r.GroupAddresses2, two);
}

// Columns: device_id, parameter_id, value.
void DeviceParamRecord(const etsdb::Statement& st, std::int64_t rowId, DAL_DEVICE_PARAM& r) {
    // The device-parameter id is the row id passed in, not a column, so the single read and the
    // per-device read fill records the same way.
    r = DAL_DEVICE_PARAM{};
    r.Size = sizeof(DAL_DEVICE_PARAM);
    r.DeviceId = static_cast<std::int32_t>(st.Int(0));
    r.DeviceParamId = static_cast<std::int32_t>(rowId);
    r.ParameterId = static_cast<std::int32_t>(st.Int(1));
    r.Value = static_cast<std::int32_t>(st.Int(2));
}

// Columns: name, display_order, param_index, default_value.
void ParameterRecord(const etsdb::Statement& st, std::int64_t rowId, DAL_PARAMETER& r) {
    r = DAL_PARAMETER{};
    r.Size = sizeof(DAL_PARAMETER);
    r.ParameterId = static_cast<std::int32_t>(rowId);
    PutText(r.Name, st.Text(0));
    // A NULL display order or index becomes -1, which is also the value the record format uses for
    // "none".
    r.DisplayOrder = st.IsNull(1) ? -1 : static_cast<std::int32_t>(st.Int(1));
    r.Index = st.IsNull(2) ? std::int16_t{-1} : static_cast<std::int16_t>(st.Int(2));
    r.DefaultValue = static_cast<std::int32_t>(st.Int(3));
}

// Columns: parameter_id, enabling_value, object_number, type_code, name,
// function_text.
void CommObjectRecord(const etsdb::Statement& st, std::int64_t rowId, DAL_COMM_OBJECT& r) {
    r = DAL_COMM_OBJECT{};
    r.Size = sizeof(DAL_COMM_OBJECT);
    // Id and CommObjectId both take the row id. TypeCode keeps only the low 8 bits of the stored
    // type code.
    r.Id = static_cast<std::int32_t>(rowId);
    r.CommObjectId = static_cast<std::int32_t>(rowId);
    r.ParameterId = static_cast<std::int32_t>(st.Int(0));
    r.EnablingValue = static_cast<std::int32_t>(st.Int(1));
    r.ObjectNumber = static_cast<std::int16_t>(st.Int(2));
    r.TypeCode = static_cast<std::int8_t>(st.Int(3));
    PutText(r.Name, st.Text(4));
    PutText(r.FunctionText, st.Text(5));
}

// A link row: its columns from `first` on are sub group, device object,
// sending flag and position.
void LinkRecord(const etsdb::Statement& st, std::int64_t id, int first, DAL_SUB_TO_OBJECT& r)
{
    // The link id comes from the caller; the four columns that follow it start at `first`, which
    // is 1 in both reads shown here, right after the link's own id.
    r = DAL_SUB_TO_OBJECT{};
    r.Size = sizeof(DAL_SUB_TO_OBJECT);
    r.LinkId = static_cast<std::int32_t>(id);
    r.SubGroupId = static_cast<std::int32_t>(st.Int(first));
    r.DeviceObjectId = static_cast<std::int32_t>(st.Int(first + 1));
    r.Sending = static_cast<std::int16_t>(st.Int(first + 2));
    r.Position = static_cast<std::int16_t>(st.Int(first + 3));
}

// Columns from `first` on: middle_group_id, number, name, object_type, and
// the numbers of its middle and main group.
void SubGroupRecord(const etsdb::Statement& st, std::int64_t id, int first, DAL_SUBGROUP& r) {
    r = DAL_SUBGROUP{};
    r.Size = sizeof(DAL_SUBGROUP);
    r.MiddleGroupId = static_cast<std::int32_t>(st.Int(first));
    r.SubGroupId = static_cast<std::int32_t>(id);
    r.SubNumber = static_cast<std::int32_t>(st.Int(first + 1));
    PutText(r.Name, st.Text(first + 2));
    r.ObjectType = static_cast<std::int16_t>(st.Int(first + 3));
    // The address packs main, middle and sub number into 5, 3 and 8 bits. For example, 1/2/3 gives
    // 1 << 11 | 2 << 8 | 3 = 2048 + 512 + 3 = 2563. Numbers outside those ranges are masked, not
    // refused.
    r.Address = static_cast<std::uint16_t>(((st.Int(first + 5) & 0x1F) << 11) | ((st.Int(first + 4) & 7) << 8) |
                                           (st.Int(first + 1) & 0xFF));
}

// Columns from `first` on: main_group_id, number, name.
void MiddleGroupRecord(const etsdb::Statement& st, std::int64_t id, int first, DAL_MIDDLEGROUP& r) {
    r = DAL_MIDDLEGROUP{};
    r.Size = sizeof(DAL_MIDDLEGROUP);
    r.MiddleGroupId = static_cast<std::int32_t>(id);
    r.MainGroupId = static_cast<std::int32_t>(st.Int(first));
    r.MiddleNumber = static_cast<std::int32_t>(st.Int(first + 1));
    PutText(r.Name, st.Text(first + 2));
}

// Columns from `first` on: project_id, number, name.
void MainGroupRecord(const etsdb::Statement& st, std::int64_t id, int first, DAL_MAINGROUP& r) {
    r = DAL_MAINGROUP{};
    r.Size = sizeof(DAL_MAINGROUP);
    r.MainGroupId = static_cast<std::int32_t>(id);
    r.ProjectId = static_cast<std::int32_t>(st.Int(first));
    r.MainNumber = static_cast<std::int32_t>(st.Int(first + 1));
    PutText(r.Name, st.Text(first + 2));
}

}  // namespace

// What a request has read: each part read whole on first use, in the order
// and with the values the single reads give.
struct TEts2Cdi::RequestData {
    // The optionals keep a NULL display order or index apart from a stored -1, so a filter other
    // than -1 never matches a NULL, as it does not in SQL either.
    struct Parameter {
        std::optional<std::int64_t> displayOrder, index;
        DAL_PARAMETER record;
    };
    // The parameter and enabling value are kept in full 64-bit form for the filter comparisons of
    // the communication-object list.
    struct CommObject {
        std::int64_t parameterId = 0, enablingValue = 0;
        DAL_COMM_OBJECT record;
    };
    // Each part of a device is read on its own first use: a look-up of a
    // device parameter reads no objects (hundreds of large records).
    struct Device {
        // nullopt means not yet read in this request; an empty vector means read, and the device
        // has none.
        std::optional<std::vector<std::int64_t>> objects;  // in read order: object number, id
        std::optional<std::vector<std::int64_t>> params;   // by id
        // The links of each device object, by position and id, and the
        // addresses of those whose sub group is there, in the same order.
        // Read on the first read of the objects and kept over writes that
        // change no link: a device may hold thousands.
        bool linksRead = false;
        // Link ids of each device object, keyed by the device-object id and sorted by position and
        // link id; an object without links has no entry.
        std::unordered_map<std::int64_t, std::vector<std::int64_t>> links;
        std::unordered_map<std::int64_t, std::vector<LinkedAddress>> addresses;
    };
    // Set only after both product statements have succeeded. The fills look at the product maps
    // only while it is set.
    bool productRead = false;
    std::vector<std::int64_t> parameterOrder;  // by id
    std::unordered_map<std::int64_t, Parameter> parameters;
    std::vector<std::int64_t> commObjectOrder;  // parameter, enabling value, object number, id
    std::unordered_map<std::int64_t, CommObject> commObjects;
    // A std::map keeps each Device at the same address as others are added, so references taken
    // from devices[...] stay usable while another device is read.
    std::map<std::int64_t, Device> devices;
    // Device-object records of every device read in this request, by device-object id;
    // ReadDeviceObjects moves its records in here only after its statement has succeeded.
    std::unordered_map<std::int64_t, std::unique_ptr<DAL_DEVICE_OBJECT>> objects;
    std::unordered_map<std::int64_t, DAL_DEVICE_PARAM> params;
    std::unordered_map<std::int64_t, DAL_SUB_TO_OBJECT> linkRows;  // by link id
    // The groups of every sub group a read device is linked to, read with
    // its links: loading a device asks for the address of each link, and a
    // device may hold thousands.
    std::unordered_map<std::int64_t, DAL_SUBGROUP> subGroups;
    std::unordered_map<std::int64_t, DAL_MIDDLEGROUP> middleGroups;
    std::unordered_map<std::int64_t, DAL_MAINGROUP> mainGroups;

    // Reads the parameters and communication objects of the product data.
    bool ReadProduct(etsdb::Database& db) {
        // The product data is read at most once per request; later calls return at once.
        if (productRead) return true;
        etsdb::Statement p(db,
                           "SELECT name, display_order, param_index, default_value, id FROM parameter ORDER BY id");
        // Parameters are stored in id order, which is the order of the enumeration query's ORDER
        // BY id, so a list built from parameterOrder matches what the database would give.
        while (p.Step()) {
            const std::int64_t id = p.Int(4);
            Parameter& row = parameters[id];
            // A NULL column leaves the optional empty instead of storing a number.
            if (!p.IsNull(1)) row.displayOrder = p.Int(1);
            if (!p.IsNull(2)) row.index = p.Int(2);
            ParameterRecord(p, id, row.record);
            parameterOrder.push_back(id);
        }
        etsdb::Statement c(db,
                           "SELECT parameter_id, enabling_value, object_number, type_code, name, function_text, id "
                           "FROM comm_object ORDER BY parameter_id, enabling_value, object_number, id");
        while (c.Step()) {
            const std::int64_t id = c.Int(6);
            CommObject& row = commObjects[id];
            row.parameterId = c.Int(0);
            row.enablingValue = c.Int(1);
            CommObjectRecord(c, id, row.record);
            commObjectOrder.push_back(id);
        }
        // When either statement fails, everything stored by both is dropped, so no partly filled
        // product data is used and the next call reads it again.
        if (p.Failed() || c.Failed()) {
            parameterOrder.clear();
            parameters.clear();
            commObjectOrder.clear();
            commObjects.clear();
            return false;
        }
        productRead = true;
        return true;
    }

    // The device objects (with their links) of a device, in read order; null
    // when the database refuses.
    const std::vector<std::int64_t>* ReadDeviceObjects(etsdb::Database& db, std::int64_t deviceId) {
        // operator[] creates an empty Device on first use; both optionals then start as nullopt
        // and linksRead as false.
        Device& device = devices[deviceId];
        if (device.objects) return &*device.objects;
        // The links are read first because the addresses they give are needed by PutLinks while
        // each object record is built.
        if (!ReadDeviceLinks(db, device, deviceId)) return nullptr;
        std::vector<std::int64_t> order;
        std::unordered_map<std::int64_t, std::unique_ptr<DAL_DEVICE_OBJECT>> found;
        etsdb::Statement o(db, (std::string("SELECT ") + kObjectColumns +
                                ", d.id FROM device_object d JOIN comm_object c ON c.id = d.comm_object_id "
                                "WHERE d.device_id = ?1 ORDER BY c.object_number, d.id")
                                   .c_str());
        o.Bind(1, deviceId);
        // An object without linked addresses is given this empty list, so its address texts are
        // empty.
        static const std::vector<LinkedAddress> kNone;
        while (o.Step()) {
            const std::int64_t id = o.Int(10);
            auto r = std::make_unique<DAL_DEVICE_OBJECT>();
            ObjectRecord(o, id, *r);
            const auto linked = device.addresses.find(id);
            PutLinks(*r, linked == device.addresses.end() ? kNone : linked->second);
            found[id] = std::move(r);
            order.push_back(id);
        }
        // On failure nothing is moved into the shared map and device.objects stays nullopt, so a
        // later call reads the device again.
        if (o.Failed()) return nullptr;
        for (auto& [id, record] : found) objects[id] = std::move(record);
        device.objects = std::move(order);
        return &*device.objects;
    }

    // The links of a device's objects as they stand (also those of a sub
    // group the project lost), with the groups of their sub groups, in one
    // statement; false when the database refuses.
    bool ReadDeviceLinks(etsdb::Database& db, Device& device, std::int64_t deviceId) {
        // The links, once read, are kept until Forget(true) clears the devices, so a second read
        // of the objects after Forget(false) does not read them again.
        if (device.linksRead) return true;
        // Columns: the link (0 to 4), whether its sub group has its middle
        // and main group (5), the sub group (6 to 11), its middle group (12
        // to 14) and main group (15 to 17). The rows are put in link order
        // here: SQLite would sort them whole, names and all, which costs
        // more than the read.
        etsdb::Statement l(db,
                           "SELECT l.id, l.sub_group_id, l.device_object_id, l.sending, l.position, mg.id, "
                           "sg.middle_group_id, sg.number, sg.name, sg.object_type, mid.number, mg.number, "
                           "mid.main_group_id, mid.number, mid.name, mg.project_id, mg.number, mg.name "
                           "FROM sub_to_object l JOIN device_object d ON d.id = l.device_object_id "
                           "LEFT JOIN sub_group sg ON sg.id = l.sub_group_id "
                           "LEFT JOIN middle_group mid ON mid.id = sg.middle_group_id "
                           "LEFT JOIN main_group mg ON mg.id = mid.main_group_id "
                           "WHERE d.device_id = ?1");
        l.Bind(1, deviceId);
        struct Row {
            std::array<std::int64_t, 3> order;  // device object, position, link id
            DAL_SUB_TO_OBJECT link;
            std::optional<LinkedAddress> address;
        };
        std::vector<Row> rows;
        std::unordered_map<std::int64_t, DAL_SUBGROUP> subs;
        std::unordered_map<std::int64_t, DAL_MIDDLEGROUP> middles;
        std::unordered_map<std::int64_t, DAL_MAINGROUP> mains;
        while (l.Step()) {
            Row& row = rows.emplace_back();
            row.order = {l.Int(2), l.Int(4), l.Int(0)};
            LinkRecord(l, l.Int(0), 1, row.link);
            // A NULL main-group id means the link's sub group, or its middle or main group, is
            // missing. The link row is still kept, but it gets no address and no group records.
            if (l.IsNull(5)) continue;
            // The address is put together as main, middle, sub from columns 11, 10 and 7, the same
            // order as the single read's "mg.number, mid.number, sg.number".
            row.address = LinkedAddress{l.Int(11), l.Int(10), l.Int(7)};
            // try_emplace fills each group once, however many links point at it; the key is the
            // group's own id (columns 1, 6 and 12).
            if (const auto [it, added] = subs.try_emplace(l.Int(1)); added) SubGroupRecord(l, it->first, 6, it->second);
            if (const auto [it, added] = middles.try_emplace(l.Int(6)); added)
                MiddleGroupRecord(l, it->first, 12, it->second);
            if (const auto [it, added] = mains.try_emplace(l.Int(12)); added)
                MainGroupRecord(l, it->first, 15, it->second);
        }
        // On failure nothing read here is kept and linksRead stays false, so the next read of the
        // device's objects asks again.
        if (l.Failed()) return false;
        // Sorting by device object, position and link id gives each object's links in the order
        // "ORDER BY l.position, l.id" of the single read.
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.order < b.order; });
        std::unordered_map<std::int64_t, std::vector<std::int64_t>> linkIds;
        std::unordered_map<std::int64_t, std::vector<LinkedAddress>> addresses;
        // Rows are walked in sorted order, so each object's link-id list and address list come out
        // in link order. The address list skips links without groups, so the two lists can differ
        // in length.
        for (const Row& row : rows) {
            linkRows[row.link.LinkId] = row.link;
            linkIds[row.link.DeviceObjectId].push_back(row.link.LinkId);
            if (row.address) addresses[row.link.DeviceObjectId].push_back(*row.address);
        }
        // merge moves over only the groups whose ids are not yet there; a group already read for
        // another device keeps its first record.
        subGroups.merge(subs);
        middleGroups.merge(middles);
        mainGroups.merge(mains);
        device.links = std::move(linkIds);
        device.addresses = std::move(addresses);
        device.linksRead = true;
        return true;
    }

    // The device parameters of a device, by id; null when the database
    // refuses.
    const std::vector<std::int64_t>* ReadDeviceParams(etsdb::Database& db, std::int64_t deviceId) {
        // Works like ReadDeviceObjects: the ids are kept in "ORDER BY id" order, and the records
        // go into the shared params map only after the statement has succeeded.
        Device& device = devices[deviceId];
        if (device.params) return &*device.params;
        etsdb::Statement p(db, "SELECT device_id, parameter_id, value, id FROM device_param WHERE device_id = ?1 "
                               "ORDER BY id");
        p.Bind(1, deviceId);
        std::vector<DAL_DEVICE_PARAM> values;
        std::vector<std::int64_t> order;
        while (p.Step()) {
            DAL_DEVICE_PARAM r;
            DeviceParamRecord(p, p.Int(3), r);
            values.push_back(r);
            order.push_back(p.Int(3));
        }
        // A failed read leaves device.params as nullopt and params unchanged.
        if (p.Failed()) return nullptr;
        for (const auto& r : values) params[r.DeviceParamId] = r;
        device.params = std::move(order);
        return &*device.params;
    }
};

// The busy timeout starts at etsdb's default and the file anchor starts empty; no connection is
// opened until the first read or write.
TEts2Cdi::TEts2Cdi(const std::string& moduleName, const std::string& projectPath)
    : moduleName_(moduleName),
      projectPath_(projectPath),
      busyTimeoutMs_(etsdb::kDefaultBusyTimeoutMs),
      anchor_(std::make_unique<etsdb::FileAnchor>()) {
    // An empty project path is taken from the environment variable named by cdi::kEnvProject, when
    // it is set.
    if (projectPath_.empty()) {
        if (const char* env = std::getenv(cdi::kEnvProject)) projectPath_ = env;
    }
    // Local meter handles count up from this base and are used when the host gives no handle of
    // its own.
    localMeter_ = HMETER{1} << 20;
}

TEts2Cdi::~TEts2Cdi() = default;

// The connection is closed so that the next one is opened with the new timeout.
void TEts2Cdi::SetBusyTimeout(int milliseconds) {
    busyTimeoutMs_ = milliseconds;
    CloseDatabase();
}

// Unlike ReleaseDatabase, this also resets every cursor, so an enumeration under way ends and its
// next DAL_NEXT gives DAL_END.
void TEts2Cdi::CloseDatabase() {
    known_.reset();
    db_.reset();
    for (auto& c : cursors_) c = Cursor{};
}

// Without a connection there is nothing to fold in, so this counts as success.
bool TEts2Cdi::CheckpointDatabase() { return !db_ || db_->Checkpoint(); }

// A lost project's copy is dropped here, and the anchor is released, so each host request looks
// for the file afresh at its path.
void TEts2Cdi::BeginHostRequest() {
    if (lost_) {
        known_.reset();
        db_.reset();
    }
    anchor_->Release();
    lost_ = false;
}

bool TEts2Cdi::ProjectLost() const { return lost_; }

// Nothing needs doing, and the answer is only whether the project is lost, when there is no open
// connection, the connection is busy, all commits are already folded in, or the file still stands
// at its path.
bool TEts2Cdi::RequestWritesReachedFile() {
    if (lost_ || !db_ || !db_->IsOpen() || !db_->Idle() || !db_->HoldsUnfoldedCommits() || db_->AtPath())
        return !lost_;
    // Moved, renamed or deleted after the request's last write: its changes
    // still in the log beside the old path are folded into the file where it
    // stands now, its log taken along first, before the answer says they were
    // made. A file deleted meanwhile has them nowhere; one whose log cannot
    // stand beside it takes none of them.
    if ((anchor_->Held() && anchor_->WhereNow().empty()) || !db_->Checkpoint())
        lost_ = true;
    // True unless the project was lost before or became lost just now.
    return !lost_;
}

void TEts2Cdi::BeginRequest() {
    // Requests may nest; only the outermost one starts with nothing read.
    if (requestDepth_++ == 0) known_.reset();
}

void TEts2Cdi::EndRequest() {
    // A surplus EndRequest at depth 0 does nothing; the connection is released only when the
    // outermost request ends.
    if (requestDepth_ > 0 && --requestDepth_ == 0) ReleaseDatabase();
}

void TEts2Cdi::ReleaseDatabase() {
    // Between requests the program holds no connection, so neither the
    // project file nor SQLite's -wal and -shm beside it: a project moved
    // away meanwhile is not served in place of the file then at its path.
    // A walk of the plug-in's own keeps its place: cursors hold ids only.
    if (db_ && db_->FoundCorrupt()) openCorrupt_ = true;
    known_.reset();
    db_.reset();
}

// The same path is accepted at once; another one only when no request runs and any connection can
// be released.
bool TEts2Cdi::ServeProjectAt(const std::string& path) {
    if (path == projectPath_) return true;
    // A change of path is refused inside a request, or while a connection is still busy.
    if (requestDepth_ > 0 || (db_ && !ReleaseDatabaseWhenIdle())) return false;
    projectPath_ = path;
    return true;
}

// Releases the connection only when no request runs and the connection, if there is one, is idle;
// otherwise it is left as it is and false is returned.
bool TEts2Cdi::ReleaseDatabaseWhenIdle() {
    if (requestDepth_ > 0 || (db_ && !db_->Idle())) return false;
    ReleaseDatabase();
    return true;
}

// Returns nothing outside a request or without a connection, so every read then goes to the
// database; the store is made on first use inside a request.
TEts2Cdi::RequestData* TEts2Cdi::Known() {
    if (requestDepth_ == 0 || !db_) return nullptr;
    if (!known_) known_ = std::make_unique<RequestData>();
    return known_.get();
}

void TEts2Cdi::Forget(bool links) {
    // No write of the link changes the product data (parameters and
    // communication objects); what was read of the devices is read again,
    // their links and groups only after a write that may change them.
    if (!known_) return;
    // Records of device objects and device parameters are always dropped, because the write that
    // follows may change them.
    known_->objects.clear();
    known_->params.clear();
    // Without link changes, each device keeps its links and groups, and only its object and
    // parameter lists are marked unread.
    if (!links) {
        for (auto& [id, device] : known_->devices) {
            device.objects.reset();
            device.params.reset();
        }
        return;
    }
    // After a write that may change links, every device, link and group read is dropped; the
    // product data is kept.
    known_->devices.clear();
    known_->linkRows.clear();
    known_->subGroups.clear();
    known_->middleGroups.clear();
    known_->mainGroups.clear();
}

// True when the last open found corruption, or when the connection now open has found it.
bool TEts2Cdi::ProjectCorrupt() const { return openCorrupt_ || (db_ && db_->FoundCorrupt()); }

// Each counter is 0 when there is no connection.
std::uint64_t TEts2Cdi::StatementsPrepared() const { return db_ ? db_->Stats().prepared : 0; }
std::uint64_t TEts2Cdi::StatementSteps() const { return db_ ? db_->Stats().stepped : 0; }
std::uint64_t TEts2Cdi::BusyWaits() const { return db_ ? db_->Stats().busyWaits : 0; }

// Reads never get a connection while the project is lost; they get the lost file's copy instead.
etsdb::Database* TEts2Cdi::Db() { return Connect(false); }

// Any open connection, whether the copy or the connection held when the file was lost, is used as
// it is.
etsdb::Database* TEts2Cdi::LostCopy() {
    // What the session shows and keeps in its save copy is read from a copy
    // of the lost file as it stands (between the session's writes it holds
    // all of them); nothing is written.
    if (db_ && db_->IsOpen()) return db_.get();
    std::string bytes;
    auto db = std::make_unique<etsdb::Database>();
    // The copy is built from the bytes the anchor can still read, under the project path; when
    // that fails there is no database for the read.
    if (!anchor_->ReadAll(bytes) || !db->OpenCopy(projectPath_, bytes)) return nullptr;
    db_ = std::move(db);
    return db_.get();
}

// Writes get no connection while the project is lost.
etsdb::Database* TEts2Cdi::WriteDb() { return Connect(true); }

// Returns the open connection, opening or reopening it at the file's current place when needed, or
// null when it cannot.
etsdb::Database* TEts2Cdi::Connect(bool write) {
    if (lost_) return write ? nullptr : LostCopy();
    if (db_ && db_->IsOpen()) {
        // The host waits while its request runs; a session's every call and
        // every write first make sure that the path still names the file. A
        // connection still in use up the stack (a walk whose rows call back)
        // is left to its user and looked at again on the next call.
        if ((requestDepth_ > 0 && !write) || !db_->Idle() || db_->AtPath()) {
            // Inside a request, reads skip the path check; writes, and every call outside a
            // request, check it unless the connection is busy. Outside a request each commit is
            // folded into the file at once.
            db_->SetFoldEachCommit(requestDepth_ == 0);
            return db_.get();
        }
        // Moved or replaced: the file is opened where it stands. Its changes
        // still in the log beside the old path are folded into it first
        // (through the files the connection holds open) where nothing stands
        // at that path; where another file stands there, the log may be
        // that file's now and is left as it is, and changes that cannot
        // follow the file lose it to this request or session.
        if (db_->HoldsUnfoldedCommits() && !db_->Checkpoint()) lost_ = true;
        ReleaseDatabase();
    }
    // When the fold above failed, a read gets the lost file's copy and a write gets nothing.
    if (lost_) return write ? nullptr : LostCopy();
    std::string path = projectPath_;
    // With a held file that no longer stands at the configured path, it is opened where it now
    // stands; an empty answer means it is gone.
    if (anchor_->Held() && !anchor_->IsAt(path)) {
        path = anchor_->WhereNow();
        if (path.empty()) {
            lost_ = true;
            return write ? nullptr : LostCopy();
        }
    }
    // A failed open gives null; it marks the project lost only when the file is missing.
    auto db = std::make_unique<etsdb::Database>();
    if (!db->Open(path, busyTimeoutMs_)) {
        // The corruption flag follows the outcome of this open.
        openCorrupt_ = db->FoundCorrupt();
        // Gone from its path (moved, renamed or deleted) before it was ever
        // held: lost as well, and said so.
        if (db->LastOpenError() == etsdb::OpenError::Missing) lost_ = true;
        return nullptr;
    }
    // The file opened must be the one held, matched by device and inode; otherwise the new
    // connection is dropped and null is returned.
    if (anchor_->Held()) {
        // Put in its place again while it was opened: asked again next time.
        if (!anchor_->Is(db->Device(), db->Inode())) return nullptr;
    } else {
        // Without a hold (no O_PATH here) the file is followed by its path
        // alone, as before.
        anchor_->Hold(path, db->Device(), db->Inode());
    }
    // A successful open clears any corruption seen on an earlier open.
    openCorrupt_ = false;
    db->SetFoldEachCommit(requestDepth_ == 0);
    db_ = std::move(db);
    return db_.get();
}

// Drives every DAL read. DAL_FIRST lists the ids and fills the first, DAL_NEXT fills the next
// listed id, and DAL_BY_ID fills the first id found for `id`. The list callback may give the ids
// from what the request has read; when it returns false, the SQL query is run with ?1 and the
// filters bound.
int TEts2Cdi::Read(ReadKind kind, int mode, std::int32_t id, const char* idsSql,
                   std::initializer_list<std::int32_t> filters, void* record, const FillFn& fill,
                   const ListFn& list) {
    Cursor& cursor = cursors_[kind];
    // A null record or an unknown mode gives DAL_ERR and leaves the cursor as it is.
    if (!record || (mode != DAL_FIRST && mode != DAL_NEXT && mode != DAL_BY_ID)) return DAL_ERR;
    etsdb::Database* db = Db();
    // Without a database the enumeration of this kind ends, so a later DAL_NEXT gives DAL_END.
    if (!db) {
        cursor = Cursor{};
        return DAL_ERR;
    }
    if (mode == DAL_FIRST || mode == DAL_BY_ID) {
        std::vector<std::int64_t> ids;
        // A list callback that returns false may have put ids in the vector; they are cleared so
        // that the SQL query's ids are not mixed with them.
        if (!list || !list(mode == DAL_BY_ID, id, ids)) {
            ids.clear();
            // A read by id uses the rewritten query with the id as its plain condition; an
            // enumeration binds NULL to ?1, so "(?1 IS NULL OR ...)" lets every row through.
            etsdb::Statement st(*db, mode == DAL_BY_ID ? ByIdSql(idsSql).c_str() : idsSql);
            if (mode == DAL_BY_ID)
                st.Bind(1, static_cast<std::int64_t>(id));
            else
                st.BindNull(1);
            // The filters are bound in the order given, from ?2 on, matching the parameter numbers
            // of each query.
            int index = 2;
            for (std::int32_t f : filters) st.Bind(index++, static_cast<std::int64_t>(f));
            while (st.Step()) ids.push_back(st.Int(0));
            // A failed DAL_FIRST ends any enumeration of this kind; a failed read by id leaves it
            // as it is.
            if (st.Failed()) {
                if (mode == DAL_FIRST) cursor = Cursor{};
                return DAL_ERR;
            }
        }
        // A read by id never touches the cursor, so it can run in the middle of an enumeration of
        // the same kind. An empty list gives DAL_END.
        if (mode == DAL_BY_ID) return ids.empty() ? DAL_END : fill(ids.front());
        // DAL_FIRST replaces any enumeration of this kind with the new list and falls through to
        // fill its first record.
        cursor.ids = std::move(ids);
        cursor.next = 0;
        cursor.active = true;
    }
    // DAL_NEXT without DAL_FIRST, or after the end, gives DAL_END.
    if (!cursor.active) return DAL_END;
    while (cursor.next < cursor.ids.size()) {
        const int r = fill(cursor.ids[cursor.next++]);
        if (r == DAL_END) continue;  // removed since the enumeration started
        // An error ends the enumeration; DAL_OK keeps it, with next already past the filled id.
        if (r == DAL_ERR) cursor = Cursor{};
        return r;
    }
    // Once every id is used or skipped, the cursor is reset and DAL_END is returned.
    cursor = Cursor{};
    return DAL_END;
}

// ---- Reads ------------------------------------------------------------------

int TEts2Cdi::DalGetProjectData(int mode, std::int32_t projectId, DAL_PROJECT* record) {
    // The fill reads the name and counts the project's areas and devices in one statement; the
    // counts are by project_id, not by line.
    return Read(kProject, mode, projectId, "SELECT id FROM project WHERE (?1 IS NULL OR id = ?1) ORDER BY id", {},
                record, [&](std::int64_t rowId) {
                    etsdb::Statement st(*db_,
                                        "SELECT name, (SELECT count(*) FROM area WHERE project_id = p.id), "
                                        "(SELECT count(*) FROM device WHERE project_id = p.id) FROM project p "
                                        "WHERE id = ?1");
                    st.Bind(1, rowId);
                    // A row removed since the list was made gives DAL_END, which Read skips during
                    // an enumeration.
                    if (!st.Step()) return st.Failed() ? DAL_ERR : DAL_END;
                    DAL_PROJECT r{};
                    r.Size = sizeof(DAL_PROJECT);
                    r.ProjectId = static_cast<std::int32_t>(rowId);
                    // Counts above the 32-bit range are cut by the cast.
                    r.AreaCount = static_cast<std::int32_t>(st.Int(1));
                    r.DeviceCount = static_cast<std::int32_t>(st.Int(2));
                    PutText(r.Name, st.Text(0));
                    *record = r;
                    return DAL_OK;
                });
}

int TEts2Cdi::DalGetAreaData(int mode, std::int32_t areaId, std::int32_t projectFilter, DAL_AREA* record) {
    // A filter of -1 takes every project; areas are listed by number, then id.
    return Read(kArea, mode, areaId,
                "SELECT id FROM area WHERE (?1 IS NULL OR id = ?1) AND (?2 = -1 OR project_id = ?2) "
                "ORDER BY number, id",
                {projectFilter}, record, [&](std::int64_t rowId) {
                    etsdb::Statement st(*db_, "SELECT project_id, number, name FROM area WHERE id = ?1");
                    st.Bind(1, rowId);
                    if (!st.Step()) return st.Failed() ? DAL_ERR : DAL_END;
                    DAL_AREA r{};
                    r.Size = sizeof(DAL_AREA);
                    r.AreaId = static_cast<std::int32_t>(rowId);
                    r.ProjectId = static_cast<std::int32_t>(st.Int(0));
                    // The area number is cut to 16 bits, the width of AreaNumber.
                    r.AreaNumber = static_cast<std::int16_t>(st.Int(1));
                    PutText(r.Name, st.Text(2));
                    *record = r;
                    return DAL_OK;
                });
}

int TEts2Cdi::DalGetLineData(int mode, std::int32_t lineId, std::int32_t areaFilter, DAL_LINE* record) {
    // A filter of -1 takes every area; lines are listed by number, then id.
    return Read(kLine, mode, lineId,
                "SELECT id FROM line WHERE (?1 IS NULL OR id = ?1) AND (?2 = -1 OR area_id = ?2) "
                "ORDER BY number, id",
                {areaFilter}, record, [&](std::int64_t rowId) {
                    etsdb::Statement st(*db_, "SELECT area_id, number, name FROM line WHERE id = ?1");
                    st.Bind(1, rowId);
                    if (!st.Step()) return st.Failed() ? DAL_ERR : DAL_END;
                    DAL_LINE r{};
                    r.Size = sizeof(DAL_LINE);
                    r.LineId = static_cast<std::int32_t>(rowId);
                    r.AreaId = static_cast<std::int32_t>(st.Int(0));
                    r.LineNumber = static_cast<std::int32_t>(st.Int(1));
                    PutText(r.Name, st.Text(2));
                    *record = r;
                    return DAL_OK;
                });
}

int TEts2Cdi::DalGetDeviceData(int mode, std::int32_t deviceId, std::int32_t lineFilter, std::int32_t areaFilter,
                               std::int32_t kindFilter, std::int32_t projectFilter, DAL_DEVICE* record) {
    // The join with line drops devices whose line row is missing, and makes the area filter act
    // through the line's area. A filter of -1 takes every value.
    return Read(kDevice, mode, deviceId,
                "SELECT d.id FROM device d JOIN line l ON l.id = d.line_id WHERE (?1 IS NULL OR d.id = ?1) "
                "AND (?2 = -1 OR d.line_id = ?2) AND (?3 = -1 OR l.area_id = ?3) AND (?4 = -1 OR d.product_id = ?4) "
                "AND (?5 = -1 OR d.project_id = ?5) ORDER BY d.id",
                {lineFilter, areaFilter, kindFilter, projectFilter}, record, [&](std::int64_t rowId) {
                    // The fill also joins the product, for its type number; a device whose product
                    // or line row is missing gives DAL_END and is skipped in an enumeration.
                    etsdb::Statement st(*db_,
                                        "SELECT d.line_id, d.product_id, d.project_id, l.area_id, p.type_number, "
                                        "d.device_number, d.comment, d.name FROM device d "
                                        "JOIN line l ON l.id = d.line_id JOIN product p ON p.id = d.product_id "
                                        "WHERE d.id = ?1");
                    st.Bind(1, rowId);
                    if (!st.Step()) return st.Failed() ? DAL_ERR : DAL_END;
                    DAL_DEVICE r{};
                    r.Size = sizeof(DAL_DEVICE);
                    r.DeviceId = static_cast<std::int32_t>(rowId);
                    r.LineId = static_cast<std::int32_t>(st.Int(0));
                    r.KindReference = static_cast<std::int32_t>(st.Int(1));
                    r.ProjectId = static_cast<std::int32_t>(st.Int(2));
                    r.AreaId = static_cast<std::int32_t>(st.Int(3));
                    r.TypeNumber = static_cast<std::int32_t>(st.Int(4));
                    r.DeviceNumber = static_cast<std::int32_t>(st.Int(5));
                    PutText(r.Comment, st.Text(6));
                    PutText(r.Name, st.Text(7));
                    *record = r;
                    return DAL_OK;
                });
}

int TEts2Cdi::DalGetDeviceObjectData(int mode, std::int32_t deviceObjectId, std::int32_t deviceFilter,
                                     DAL_DEVICE_OBJECT* record) {
    // In a request: the objects of the filtered device, read in one go.
    const ListFn list = [&](bool byId, std::int64_t id, std::vector<std::int64_t>& ids) {
        // Outside a request the SQL query always answers.
        RequestData* known = Known();
        if (!known) return false;
        if (byId) {
            // With a device filter, every object of that device is read first, so a read by id
            // then needs no query.
            if (deviceFilter != -1 && !known->ReadDeviceObjects(*db_, deviceFilter)) return false;
            const auto it = known->objects.find(id);
            // Every object of the filtered device is known: one not known is not in it.
            if (it == known->objects.end()) return deviceFilter != -1;
            // An object of another device than the filter gives an empty list, and so DAL_END, as
            // the SQL condition would.
            if (deviceFilter == -1 || it->second->DeviceId == deviceFilter) ids.push_back(id);
            return true;
        }
        // An enumeration over all devices is left to the SQL query.
        if (deviceFilter == -1) return false;
        // The list is the device's objects in object-number, id order, the order of the SQL query
        // for one device.
        const std::vector<std::int64_t>* objects = known->ReadDeviceObjects(*db_, deviceFilter);
        if (!objects) return false;
        ids = *objects;
        return true;
    };
    return Read(
        kDeviceObject, mode, deviceObjectId,
        "SELECT d.id FROM device_object d JOIN comm_object c ON c.id = d.comm_object_id "
        "WHERE (?1 IS NULL OR d.id = ?1) AND (?2 = -1 OR d.device_id = ?2) ORDER BY d.device_id, c.object_number, d.id",
        {deviceFilter}, record,
        [&](std::int64_t rowId) {
            // A record read with its device in this request is copied as it is, addresses
            // included.
            if (RequestData* known = Known()) {
                if (const auto it = known->objects.find(rowId); it != known->objects.end()) {
                    *record = *it->second;
                    return DAL_OK;
                }
            }
            // The single read uses the same columns and record builder as the per-device read, so
            // both give equal records.
            etsdb::Statement st(*db_, (std::string("SELECT ") + kObjectColumns +
                                       " FROM device_object d JOIN comm_object c ON c.id = d.comm_object_id "
                                       "WHERE d.id = ?1")
                                          .c_str());
            st.Bind(1, rowId);
            if (!st.Step()) return st.Failed() ? DAL_ERR : DAL_END;
            auto r = std::make_unique<DAL_DEVICE_OBJECT>();
            ObjectRecord(st, rowId, *r);
            // The inner joins keep only links whose sub, middle and main group all exist, as the
            // per-device read does by skipping links without a main group.
            etsdb::Statement links(*db_,
                                   "SELECT mg.number, mid.number, sg.number FROM sub_to_object l "
                                   "JOIN sub_group sg ON sg.id = l.sub_group_id "
                                   "JOIN middle_group mid ON mid.id = sg.middle_group_id "
                                   "JOIN main_group mg ON mg.id = mid.main_group_id "
                                   "WHERE l.device_object_id = ?1 ORDER BY l.position, l.id");
            links.Bind(1, rowId);
            std::vector<LinkedAddress> addresses;
            while (links.Step()) addresses.push_back({links.Int(0), links.Int(1), links.Int(2)});
            // A failed link read fails the whole record, even though the object row was found.
            if (links.Failed()) return DAL_ERR;
            PutLinks(*r, addresses);
            *record = *r;
            return DAL_OK;
        },
        list);
}

int TEts2Cdi::DalGetDeviceParamData(int mode, std::int32_t deviceParamId, std::int32_t deviceFilter,
                                    DAL_DEVICE_PARAM* record) {
    // Works like the device-object list: with a device filter, every parameter of that device is
    // read and the answer is taken from them.
    const ListFn list = [&](bool byId, std::int64_t id, std::vector<std::int64_t>& ids) {
        RequestData* known = Known();
        if (!known) return false;
        if (byId) {
            if (deviceFilter != -1 && !known->ReadDeviceParams(*db_, deviceFilter)) return false;
            const auto it = known->params.find(id);
            // Every parameter of the filtered device is known.
            if (it == known->params.end()) return deviceFilter != -1;
            // A parameter of another device gives an empty list, and so DAL_END.
            if (deviceFilter == -1 || it->second.DeviceId == deviceFilter) ids.push_back(id);
            return true;
        }
        // An enumeration without a device filter is left to the SQL query.
        if (deviceFilter == -1) return false;
        const std::vector<std::int64_t>* params = known->ReadDeviceParams(*db_, deviceFilter);
        if (!params) return false;
        ids = *params;
        return true;
    };
    return Read(kDeviceParam, mode, deviceParamId,
                "SELECT id FROM device_param WHERE (?1 IS NULL OR id = ?1) AND (?2 = -1 OR device_id = ?2) "
                "ORDER BY device_id, id",
                {deviceFilter}, record,
                [&](std::int64_t rowId) {
                    // A device parameter read in this request is copied without a query.
                    if (RequestData* known = Known()) {
                        if (const auto it = known->params.find(rowId); it != known->params.end()) {
                            *record = it->second;
                            return DAL_OK;
                        }
                    }
                    // Outside a request, or for a parameter not read, one row is read and built by
                    // the same record builder.
                    etsdb::Statement st(*db_, "SELECT device_id, parameter_id, value FROM device_param WHERE id = ?1");
                    st.Bind(1, rowId);
                    if (!st.Step()) return st.Failed() ? DAL_ERR : DAL_END;
                    DeviceParamRecord(st, rowId, *record);
                    return DAL_OK;
                },
                list);
}

int TEts2Cdi::DalGetParameterData(int mode, std::int32_t parameterId, std::int32_t displayOrderFilter,
                                  std::int32_t indexFilter, DAL_PARAMETER* record) {
    // A filter of -1 takes every row; another value only rows with that value.
    const auto matches = [](std::int32_t filter, const std::optional<std::int64_t>& value) {
        // An empty optional, from a NULL column, matches only the filter -1.
        return filter == -1 || (value && *value == filter);
    };
    const ListFn list = [&](bool byId, std::int64_t id, std::vector<std::int64_t>& ids) {
        RequestData* known = Known();
        // Inside a request every parameter is read at the first parameter read, and lists are then
        // taken from memory.
        if (!known || !known->ReadProduct(*db_)) return false;
        const auto take = [&](std::int64_t rowId) {
            // The id always has an entry here, because take is only given ids from parameterOrder
            // or ids checked with count.
            const RequestData::Parameter& p = known->parameters.at(rowId);
            if (matches(displayOrderFilter, p.displayOrder) && matches(indexFilter, p.index)) ids.push_back(rowId);
        };
        if (byId) {
            // An unknown id gives an empty list, and so DAL_END, without a query.
            if (known->parameters.count(id)) take(id);
        } else {
            // parameterOrder is in id order, the order of the SQL query's ORDER BY id.
            for (std::int64_t rowId : known->parameterOrder) take(rowId);
        }
        return true;
    };
    return Read(kParameter, mode, parameterId,
                "SELECT id FROM parameter WHERE (?1 IS NULL OR id = ?1) AND (?2 = -1 OR display_order = ?2) "
                "AND (?3 = -1 OR param_index = ?3) ORDER BY id",
                {displayOrderFilter, indexFilter}, record,
                [&](std::int64_t rowId) {
                    // Records are taken from memory only after the product data was fully read;
                    // otherwise one row is read.
                    if (RequestData* known = Known(); known && known->productRead) {
                        if (const auto it = known->parameters.find(rowId); it != known->parameters.end()) {
                            *record = it->second.record;
                            return DAL_OK;
                        }
                    }
                    etsdb::Statement st(*db_,
                                        "SELECT name, display_order, param_index, default_value FROM parameter "
                                        "WHERE id = ?1");
                    st.Bind(1, rowId);
                    if (!st.Step()) return st.Failed() ? DAL_ERR : DAL_END;
                    ParameterRecord(st, rowId, *record);
                    return DAL_OK;
                },
                list);
}

int TEts2Cdi::DalGetCommunicationObjectData(int mode, std::int32_t commObjectId, std::int32_t parameterFilter,
                                            std::int32_t enablingValueFilter, DAL_COMM_OBJECT* record) {
    const ListFn list = [&](bool byId, std::int64_t id, std::vector<std::int64_t>& ids) {
        RequestData* known = Known();
        // Answered from the product data like the parameter list; commObjectOrder already has the
        // SQL query's order of parameter, enabling value, object number and id.
        if (!known || !known->ReadProduct(*db_)) return false;
        const auto take = [&](std::int64_t rowId) {
            const RequestData::CommObject& o = known->commObjects.at(rowId);
            // A filter of -1 takes every value; another value must equal the stored one.
            if ((parameterFilter == -1 || o.parameterId == parameterFilter) &&
                (enablingValueFilter == -1 || o.enablingValue == enablingValueFilter))
                ids.push_back(rowId);
        };
        if (byId) {
            if (known->commObjects.count(id)) take(id);
        } else {
            for (std::int64_t rowId : known->commObjectOrder) take(rowId);
        }
        return true;
    };
    return Read(kCommObject, mode, commObjectId,
                "SELECT id FROM comm_object WHERE (?1 IS NULL OR id = ?1) AND (?2 = -1 OR parameter_id = ?2) "
                "AND (?3 = -1 OR enabling_value = ?3) ORDER BY parameter_id, enabling_value, object_number, id",
                {parameterFilter, enablingValueFilter}, record,
                [&](std::int64_t rowId) {
                    // As for parameters, memory is used only after a complete product read.
                    if (RequestData* known = Known(); known && known->productRead) {
                        if (const auto it = known->commObjects.find(rowId); it != known->commObjects.end()) {
                            *record = it->second.record;
                            return DAL_OK;
                        }
                    }
                    etsdb::Statement st(*db_,
                                        "SELECT parameter_id, enabling_value, object_number, type_code, name, "
                                        "function_text FROM comm_object WHERE id = ?1");
                    st.Bind(1, rowId);
                    if (!st.Step()) return st.Failed() ? DAL_ERR : DAL_END;
                    CommObjectRecord(st, rowId, *record);
                    return DAL_OK;
                },
                list);
}

int TEts2Cdi::DalGetSubgroupToObjectData(int mode, std::int32_t linkId, std::int32_t subGroupFilter,
                                         std::int32_t deviceObjectFilter, DAL_SUB_TO_OBJECT* record) {
    // In a request: the links of a device object, read with all of its
    // device's on first use (the compile asks for those of every object of
    // its device).
    const ListFn list = [&](bool byId, std::int64_t, std::vector<std::int64_t>& ids) {
        RequestData* known = Known();
        // Only an enumeration filtered by device object alone is answered here; a read by id, or
        // one with a sub-group filter or no object filter, goes to SQL.
        if (!known || byId || subGroupFilter != -1 || deviceObjectFilter == -1) return false;
        std::int64_t deviceId = -1;
        // The object's device is taken from a record read in this request when there is one, so no
        // query is needed.
        if (const auto object = known->objects.find(deviceObjectFilter); object != known->objects.end()) {
            deviceId = object->second->DeviceId;
        } else {
            etsdb::Statement st(*db_, "SELECT device_id FROM device_object WHERE id = ?1");
            st.Bind(1, static_cast<std::int64_t>(deviceObjectFilter));
            // Step also returns false on a failed query, and then the SQL read answers as well.
            if (!st.Step()) return false;  // no such object: the plain read answers
            deviceId = st.Int(0);
        }
        // Reading the device's objects also reads all its links, the first time only.
        if (!known->ReadDeviceObjects(*db_, deviceId)) return false;
        // The device entry exists at this point, because ReadDeviceObjects has created it.
        const RequestData::Device& device = known->devices[deviceId];
        const auto it = device.links.find(deviceObjectFilter);
        // An object without links keeps the list empty, which gives DAL_END.
        if (it != device.links.end()) ids = it->second;
        return true;
    };
    return Read(kSubToObject, mode, linkId,
                "SELECT id FROM sub_to_object WHERE (?1 IS NULL OR id = ?1) AND (?2 = -1 OR sub_group_id = ?2) "
                "AND (?3 = -1 OR device_object_id = ?3) ORDER BY device_object_id, position, id",
                {subGroupFilter, deviceObjectFilter}, record,
                [&](std::int64_t rowId) {
                    if (RequestData* known = Known()) {
                        if (const auto it = known->linkRows.find(rowId); it != known->linkRows.end()) {
                            *record = it->second;
                            return DAL_OK;
                        }
                    }
                    etsdb::Statement st(*db_,
                                        "SELECT id, sub_group_id, device_object_id, sending, position FROM "
                                        "sub_to_object WHERE id = ?1");
                    st.Bind(1, rowId);
                    if (!st.Step()) return st.Failed() ? DAL_ERR : DAL_END;
                    LinkRecord(st, rowId, 1, *record);
                    return DAL_OK;
                },
                list);
}

namespace {

// A read by id of a group that a device read in the request is linked to:
// answered from what the request read, filters applied as the database
// applies them; false when the request did not read that group.
template <class R, class Takes>
bool KnownGroup(const std::unordered_map<std::int64_t, R>& groups, bool byId, std::int64_t id, const Takes& takes,
                std::vector<std::int64_t>& ids) {
    // Enumerations of groups always go to the database; only a read by id of a group already read
    // is answered here.
    if (!byId) return false;
    const auto it = groups.find(id);
    if (it == groups.end()) return false;
    // A group that fails the filter gives an empty list, and so DAL_END, as the SQL condition
    // would.
    if (takes(it->second)) ids.push_back(id);
    return true;
}

// Copies a group read in this request into the record; false when the request has not read it.
template <class R>
bool FillKnown(const std::unordered_map<std::int64_t, R>& groups, std::int64_t id, R* record) {
    const auto it = groups.find(id);
    if (it == groups.end()) return false;
    *record = it->second;
    return true;
}

}  // namespace

int TEts2Cdi::DalGetMaingroupData(int mode, std::int32_t mainGroupId, std::int32_t projectFilter,
                                  DAL_MAINGROUP* record) {
    const ListFn list = [&](bool byId, std::int64_t id, std::vector<std::int64_t>& ids) {
        RequestData* known = Known();
        // A main group is known only when a device read in this request links to one of its sub
        // groups.
        return known && KnownGroup(known->mainGroups, byId, id, [&](const DAL_MAINGROUP& r) {
                   return projectFilter == -1 || r.ProjectId == projectFilter;
               }, ids);
    };
    return Read(kMain, mode, mainGroupId,
                "SELECT id FROM main_group WHERE (?1 IS NULL OR id = ?1) AND (?2 = -1 OR project_id = ?2) "
                "ORDER BY number, id",
                {projectFilter}, record,
                [&](std::int64_t rowId) {
                    // A group read with a device's links is copied; otherwise one row is read with
                    // its columns starting at 0.
                    if (RequestData* known = Known(); known && FillKnown(known->mainGroups, rowId, record))
                        return DAL_OK;
                    etsdb::Statement st(*db_, "SELECT project_id, number, name FROM main_group WHERE id = ?1");
                    st.Bind(1, rowId);
                    if (!st.Step()) return st.Failed() ? DAL_ERR : DAL_END;
                    MainGroupRecord(st, rowId, 0, *record);
                    return DAL_OK;
                },
                list);
}

int TEts2Cdi::DalGetMiddlegroupData(int mode, std::int32_t middleGroupId, std::int32_t mainGroupFilter,
                                    DAL_MIDDLEGROUP* record) {
    const ListFn list = [&](bool byId, std::int64_t id, std::vector<std::int64_t>& ids) {
        RequestData* known = Known();
        return known && KnownGroup(known->middleGroups, byId, id, [&](const DAL_MIDDLEGROUP& r) {
                   return mainGroupFilter == -1 || r.MainGroupId == mainGroupFilter;
               }, ids);
    };
    return Read(kMiddle, mode, middleGroupId,
                "SELECT id FROM middle_group WHERE (?1 IS NULL OR id = ?1) AND (?2 = -1 OR main_group_id = ?2) "
                "ORDER BY number, id",
                {mainGroupFilter}, record,
                [&](std::int64_t rowId) {
                    // Works like the main-group fill, with the middle group's own columns and
                    // record builder.
                    if (RequestData* known = Known(); known && FillKnown(known->middleGroups, rowId, record))
                        return DAL_OK;
                    etsdb::Statement st(*db_, "SELECT main_group_id, number, name FROM middle_group WHERE id = ?1");
                    st.Bind(1, rowId);
                    if (!st.Step()) return st.Failed() ? DAL_ERR : DAL_END;
                    MiddleGroupRecord(st, rowId, 0, *record);
                    return DAL_OK;
                },
                list);
}

int TEts2Cdi::DalGetSubgroupData(int mode, std::int32_t subGroupId, std::int32_t middleGroupFilter,
                                 DAL_SUBGROUP* record) {
    const ListFn list = [&](bool byId, std::int64_t id, std::vector<std::int64_t>& ids) {
        RequestData* known = Known();
        // The sub-group filter is checked against the middle-group id kept in the record read
        // earlier.
        return known && KnownGroup(known->subGroups, byId, id, [&](const DAL_SUBGROUP& r) {
                   return middleGroupFilter == -1 || r.MiddleGroupId == middleGroupFilter;
               }, ids);
    };
    return Read(kSub, mode, subGroupId,
                "SELECT id FROM sub_group WHERE (?1 IS NULL OR id = ?1) AND (?2 = -1 OR middle_group_id = ?2) "
                "ORDER BY number, id",
                {middleGroupFilter}, record,
                [&](std::int64_t rowId) {
                    // A sub group read with a device's links is copied as it was built then,
                    // address included.
                    if (RequestData* known = Known(); known && FillKnown(known->subGroups, rowId, record))
                        return DAL_OK;
                    // The single read gives the same six columns as the device-link read gives
                    // from column 6 on, so SubGroupRecord builds both with its offset.
                    etsdb::Statement st(*db_,
                                        "SELECT sg.middle_group_id, sg.number, sg.name, sg.object_type, mid.number, "
                                        "mg.number FROM sub_group sg JOIN middle_group mid ON mid.id = "
                                        "sg.middle_group_id JOIN main_group mg ON mg.id = mid.main_group_id "
                                        "WHERE sg.id = ?1");
                    st.Bind(1, rowId);
                    if (!st.Step()) return st.Failed() ? DAL_ERR : DAL_END;
                    SubGroupRecord(st, rowId, 0, *record);
                    return DAL_OK;
                },
                list);
}

// ---- Plug-in data -------------------------------------------------------------

bool TEts2Cdi::BlobRead(unsigned char** data, unsigned long* size, std::int32_t deviceId) {
    // Null out-pointers or no connection give false; no data is returned then.
    if (!data || !size) return false;
    etsdb::Database* db = Db();
    if (!db) return false;
    etsdb::Statement st(*db, "SELECT blob FROM device WHERE id = ?1");
    st.Bind(1, static_cast<std::int64_t>(deviceId));
    if (!st.Step()) return false;
    // The bytes are kept in a member, and the returned pointer points into it; the next BlobRead
    // replaces them.
    blobBuffer_ = st.Blob(0);
    *data = blobBuffer_.data();
    *size = static_cast<unsigned long>(blobBuffer_.size());
    return true;
}

bool TEts2Cdi::BlobWrite(const unsigned char* data, unsigned long size, std::int32_t deviceId) {
    // What the request has read of the devices is dropped before the write gate is asked or the
    // write is checked.
    Forget(false);
    // An installed gate may refuse the write by its name; without a gate every write goes on.
    if (WriteGate && !WriteGate("BlobWrite")) return false;
    // Null data is accepted only with size 0.
    if (!data && size > 0) return false;
    etsdb::Database* db = WriteDb();
    if (!db) return false;
    etsdb::Transaction tx(*db);
    if (!tx.Ok()) return false;
    etsdb::Statement st(*db, "UPDATE device SET blob = ?1 WHERE id = ?2");
    st.BindBlob(1, data, size).Bind(2, static_cast<std::int64_t>(deviceId));
    // A device id that matches no row, or any other count of changed rows than one, returns before
    // the commit.
    if (!st.Run() || db->Changes() != 1) return false;
    return tx.Commit();
}

// ---- Writes -------------------------------------------------------------------

int TEts2Cdi::CoLinkObjectToSubGroup(std::int32_t deviceObjectId, std::int32_t subGroupId, short position, bool,
                                     bool, bool) {
    // Positions and sending flags of the object's other links can change, so links and groups read
    // in this request are dropped. Returns the new link id, -2 when the object's type code does
    // not suit the sub group, and -1 on every other refusal or failure.
    Forget(true);
    if (WriteGate && !WriteGate("CoLinkObjectToSubGroup")) return -1;
    etsdb::Database* db = WriteDb();
    if (!db) return -1;
    etsdb::Transaction tx(*db);
    if (!tx.Ok()) return -1;
    etsdb::Statement obj(*db,
                         "SELECT c.type_code, d.active FROM device_object d JOIN comm_object c ON c.id = "
                         "d.comm_object_id WHERE d.id = ?1");
    obj.Bind(1, deviceObjectId);
    // An unknown device object, or one whose activity is 0 or below, takes no link.
    if (!obj.Step() || obj.Int(1) <= 0) return -1;
    const std::int64_t typeCode = obj.Int(0);
    // An unknown sub group gives -1.
    const auto subType = db->QueryInt("SELECT object_type FROM sub_group WHERE id = ?1", {subGroupId});
    if (!subType) return -1;
    // A sub group of the address 0 (one an earlier tool made) takes no link.
    if (etsdb::SubGroupAddress(*db, subGroupId) == std::optional<std::uint16_t>(0)) return -1;
    // A second link between the same object and sub group is refused with -1; this check comes
    // before the type check, so a duplicate of another type also gives -1.
    if (db->QueryInt("SELECT id FROM sub_to_object WHERE sub_group_id = ?1 AND device_object_id = ?2",
                     {subGroupId, deviceObjectId}))
        return -1;
    // A sub group with type -1 takes any type; otherwise the object's type code must equal it.
    if (*subType != -1 && *subType != typeCode) return -2;
    const auto count = db->QueryInt("SELECT count(*) FROM sub_to_object WHERE device_object_id = ?1", {deviceObjectId});
    if (!count) return -1;
    std::int64_t pos = position;
    // Position -1, or one past the links that exist, appends the link; anything below 1 makes it
    // the first. With 2 links, position 5 gives 3 and position 0 gives 1.
    if (position == -1 || pos > *count) pos = *count + 1;
    if (pos < 1) pos = 1;
    {
        // Every link at or after the new position moves up by one, so positions stay 1, 2, ...
        // without gaps.
        etsdb::Statement shift(*db,
                               "UPDATE sub_to_object SET position = position + 1 WHERE device_object_id = ?1 "
                               "AND position >= ?2");
        shift.Bind(1, deviceObjectId).Bind(2, pos);
        if (!shift.Run()) return -1;
    }
    // A new first link takes the sending flag, so the flag is first cleared on all the object's
    // other links.
    if (pos == 1) {
        etsdb::Statement clear(*db, "UPDATE sub_to_object SET sending = 0 WHERE device_object_id = ?1");
        clear.Bind(1, deviceObjectId);
        if (!clear.Run()) return -1;
    }
    etsdb::Statement ins(*db,
                         "INSERT INTO sub_to_object(sub_group_id, device_object_id, position, sending) "
                         "VALUES (?1, ?2, ?3, ?4)");
    // Only a link placed first is inserted as the sending one.
    ins.Bind(1, subGroupId).Bind(2, deviceObjectId).Bind(3, pos).Bind(4, pos == 1 ? 1 : 0);
    if (!ins.Run()) return -1;
    const auto linkId = db->LastInsertId();
    // A sub group without a type takes the type code of its first linked object.
    if (*subType == -1) {
        etsdb::Statement type(*db, "UPDATE sub_group SET object_type = ?1 WHERE id = ?2");
        type.Bind(1, typeCode).Bind(2, subGroupId);
        if (!type.Run()) return -1;
    }
    if (!tx.Commit()) return -1;
    // The link id is returned as int; a value of -1 or -2 would read as a failure.
    return static_cast<int>(linkId);
}

bool TEts2Cdi::CoUnlinkObjectFromSubGroup(std::int32_t deviceObjectId, std::int32_t subGroupId, bool) {
    // Removing a link can shift positions and move the sending flag, so links and groups read are
    // dropped first.
    Forget(true);
    if (WriteGate && !WriteGate("CoUnlinkObjectFromSubGroup")) return false;
    etsdb::Database* db = WriteDb();
    if (!db) return false;
    etsdb::Transaction tx(*db);
    if (!tx.Ok()) return false;
    // An object's first link is its sending one: when the sending link goes
    // and no other sends, the first of those left takes the flag.
    if (!etsdb::RemoveObjectLink(*db, deviceObjectId, subGroupId)) return false;
    return tx.Commit();
}

// Returns 1 when the flag was stored, 0 when no device object has that id (nothing is committed),
// and -1 on failure. No write gate is asked here.
int TEts2Cdi::SetFlag(const char* column, std::int32_t deviceObjectId, bool value) {
    Forget(false);
    etsdb::Database* db = WriteDb();
    if (!db) return -1;
    etsdb::Transaction tx(*db);
    if (!tx.Ok()) return -1;
    // The column name is put into the SQL text; the setters below pass only fixed column names.
    const std::string sql = std::string("UPDATE device_object SET ") + column + " = ?1 WHERE id = ?2";
    etsdb::Statement st(*db, sql.c_str());
    st.Bind(1, value ? 1 : 0).Bind(2, deviceObjectId);
    if (!st.Run()) return -1;
    // No changed row means no such device object, and the function returns without a commit.
    if (db->Changes() == 0) return 0;
    return tx.Commit() ? 1 : -1;
}

// Each setter names its flag column and passes on SetFlag's 1, 0 or -1.
int TEts2Cdi::SqlSetDeviceObjectCommFlag(std::int32_t id, bool value) { return SetFlag("flag_comm", id, value); }
int TEts2Cdi::SqlSetDeviceObjectReadFlag(std::int32_t id, bool value) { return SetFlag("flag_read", id, value); }
int TEts2Cdi::SqlSetDeviceObjectWriteFlag(std::int32_t id, bool value) { return SetFlag("flag_write", id, value); }
int TEts2Cdi::SqlSetDeviceObjectTransFlag(std::int32_t id, bool value) { return SetFlag("flag_trans", id, value); }
int TEts2Cdi::SqlSetDeviceObjectUpdateFlag(std::int32_t id, bool value) { return SetFlag("flag_update", id, value); }

// Returns 1 when stored, 0 when the link does not exist, and -1 on refusal or failure.
int TEts2Cdi::SqlSetSubGroupToObjectSendFlag(std::int32_t linkId, bool value) {
    Forget(true);
    if (WriteGate && !WriteGate("SqlSetSubGroupToObjectSendFlag")) return -1;
    etsdb::Database* db = WriteDb();
    if (!db) return -1;
    etsdb::Transaction tx(*db);
    if (!tx.Ok()) return -1;
    const auto object = db->QueryInt("SELECT device_object_id FROM sub_to_object WHERE id = ?1", {linkId});
    if (!object) return 0;
    // Setting the flag first clears it on every link of the same object, so afterwards the named
    // link is the object's only sending one.
    if (value) {
        etsdb::Statement clear(*db, "UPDATE sub_to_object SET sending = 0 WHERE device_object_id = ?1");
        clear.Bind(1, *object);
        if (!clear.Run()) return -1;
    }
    // Clearing the flag changes only this link; no other link takes it over.
    etsdb::Statement st(*db, "UPDATE sub_to_object SET sending = ?1 WHERE id = ?2");
    st.Bind(1, value ? 1 : 0).Bind(2, linkId);
    if (!st.Run()) return -1;
    return tx.Commit() ? 1 : -1;
}

// Stores the value and then sets which of the device's objects are active. Returns 1 when done, 0
// for an unknown device parameter, and -1 on refusal or failure.
int TEts2Cdi::CoSetDeviceParameterValueLong(std::int32_t deviceParamId, std::int32_t value, bool, bool) {
    Forget(false);
    if (WriteGate && !WriteGate("CoSetDeviceParameterValueLong")) return -1;
    etsdb::Database* db = WriteDb();
    if (!db) return -1;
    etsdb::Transaction tx(*db);
    if (!tx.Ok()) return -1;
    etsdb::Statement find(*db, "SELECT device_id, parameter_id FROM device_param WHERE id = ?1");
    find.Bind(1, deviceParamId);
    // Step returns false both for a missing row and for a failed query; only the failure gives -1.
    if (!find.Step()) return find.Failed() ? -1 : 0;
    const auto deviceId = find.Int(0), parameterId = find.Int(1);
    etsdb::Statement set(*db, "UPDATE device_param SET value = ?1 WHERE id = ?2");
    set.Bind(1, value).Bind(2, deviceParamId);
    if (!set.Run()) return -1;
    // Each object of the device whose communication object belongs to this parameter becomes
    // active exactly when its enabling value equals the new value. With value 2, objects enabled
    // by 1 and by 2 become 0 and 1. Objects of other parameters are left alone.
    etsdb::Statement act(*db,
                         "UPDATE device_object SET active = (SELECT CASE WHEN c.enabling_value = ?1 THEN 1 ELSE 0 "
                         "END FROM comm_object c WHERE c.id = device_object.comm_object_id) "
                         "WHERE device_id = ?2 AND comm_object_id IN (SELECT id FROM comm_object WHERE parameter_id = ?3)");
    act.Bind(1, value).Bind(2, deviceId).Bind(3, parameterId);
    if (!act.Run()) return -1;
    return tx.Commit() ? 1 : -1;
}

// Returns the sub group's id, creating any missing main, middle and sub group along the way, or
// -1. An existing sub group keeps its name and its id is returned.
std::int32_t TEts2Cdi::CoCreateGroupAddress(std::int32_t projectId, int main, int middle, int sub,
                                            const std::string& name) {
    Forget(true);
    if (WriteGate && !WriteGate("CoCreateGroupAddress")) return -1;
    // The ranges 0-31, 0-7 and 0-255 are exactly what the 5, 3 and 8 bits of a sub group's Address
    // can hold.
    if (main < 0 || main > 31 || middle < 0 || middle > 7 || sub < 0 || sub > 255) return -1;
    if (main == 0 && middle == 0 && sub == 0) return -1;  // no group address, see etsdb::SubGroupAddress
    etsdb::Database* db = WriteDb();
    if (!db) return -1;
    etsdb::Transaction tx(*db);
    if (!tx.Ok()) return -1;
    if (!db->QueryInt("SELECT id FROM project WHERE id = ?1", {projectId})) return -1;
    // Groups are found by number inside their parent, so one call reuses whatever part of the path
    // already exists.
    auto mainId = db->QueryInt("SELECT id FROM main_group WHERE project_id = ?1 AND number = ?2", {projectId, main});
    if (!mainId) {
        etsdb::Statement ins(*db, "INSERT INTO main_group(project_id, number, name) VALUES (?1, ?2, ?3)");
        // A new main or middle group gets a default name built from its number; only a new sub
        // group takes the given name.
        ins.Bind(1, projectId).Bind(2, main).Bind(3, "Hauptgruppe " + std::to_string(main));
        if (!ins.Run()) return -1;
        mainId = db->LastInsertId();
    }
    auto middleId =
        db->QueryInt("SELECT id FROM middle_group WHERE main_group_id = ?1 AND number = ?2", {*mainId, middle});
    if (!middleId) {
        etsdb::Statement ins(*db, "INSERT INTO middle_group(main_group_id, number, name) VALUES (?1, ?2, ?3)");
        ins.Bind(1, *mainId).Bind(2, middle).Bind(3, "Mittelgruppe " + std::to_string(middle));
        if (!ins.Run()) return -1;
        middleId = db->LastInsertId();
    }
    // All inserts run in one transaction, so a failure after a main or middle group was inserted
    // returns before anything is committed.
    auto subId = db->QueryInt("SELECT id FROM sub_group WHERE middle_group_id = ?1 AND number = ?2", {*middleId, sub});
    if (!subId) {
        etsdb::Statement ins(*db, "INSERT INTO sub_group(middle_group_id, number, name) VALUES (?1, ?2, ?3)");
        ins.Bind(1, *middleId).Bind(2, sub).Bind(3, name);
        if (!ins.Run()) return -1;
        subId = db->LastInsertId();
    }
    if (!tx.Commit()) return -1;
    return static_cast<std::int32_t>(*subId);
}

// ---- Download through the host ---------------------------------------------------

bool TEts2Cdi::CoProgramPhysAddress(std::int32_t deviceId, std::uint16_t physAddr) {
    // Stores the programmed address on the device row; an unknown device id changes no row and
    // gives false.
    Forget(false);
    etsdb::Database* db = WriteDb();
    if (!db) return false;
    etsdb::Transaction tx(*db);
    if (!tx.Ok()) return false;
    etsdb::Statement st(*db, "UPDATE device SET programmed_address = ?1 WHERE id = ?2");
    st.Bind(1, physAddr).Bind(2, deviceId);
    if (!st.Run() || db->Changes() != 1) return false;
    return tx.Commit();
}

bool TEts2Cdi::CoDownloadApplication(std::int32_t deviceId, const unsigned char* data, unsigned long size) {
    Forget(false);
    // The image is checked before any connection is opened, and a rejected image writes nothing.
    if (!dvim::CheckImage(data, size)) return false;
    etsdb::Database* db = WriteDb();
    if (!db) return false;
    etsdb::Transaction tx(*db);
    if (!tx.Ok()) return false;
    etsdb::Statement st(*db, "UPDATE device SET image = ?1 WHERE id = ?2");
    st.BindBlob(1, data, size).Bind(2, deviceId);
    if (!st.Run() || db->Changes() != 1) return false;
    return tx.Commit();
}

// Either out-pointer may be null, and then that part is not returned.
bool TEts2Cdi::CoReadDownloadState(std::int32_t deviceId, std::uint16_t* physAddr, std::vector<unsigned char>* image) {
    etsdb::Database* db = Db();
    if (!db) return false;
    etsdb::Statement st(*db, "SELECT programmed_address, image FROM device WHERE id = ?1");
    st.Bind(1, deviceId);
    if (!st.Step()) return false;
    // A device that was never programmed has a NULL address, which is returned as 0.
    if (physAddr) *physAddr = st.IsNull(0) ? 0 : static_cast<std::uint16_t>(st.Int(0));
    if (image) *image = st.Blob(1);
    return true;
}

// ---- Profile --------------------------------------------------------------------

bool TEts2Cdi::CoProfileRead(const std::string& section, const std::string& key, std::string& value, bool& found) {
    // found is cleared first, so it is false after any failure or missing key.
    found = false;
    etsdb::Database* db = Db();
    if (!db) return false;
    etsdb::Statement st(*db, "SELECT value FROM profile WHERE module = ?1 AND section = ?2 AND key = ?3");
    st.Bind(1, moduleName_).Bind(2, section).Bind(3, key);
    if (st.Step()) {
        value = st.Text(0);
        found = true;
    }
    // A missing key is still success; only a failed query, or no connection, gives false.
    return !st.Failed();
}

// Profile entries are kept per module name, so plug-ins with other names keep separate values for
// the same section and key.
bool TEts2Cdi::CoProfileWrite(const std::string& section, const std::string& key, const std::string& value) {
    Forget(false);
    etsdb::Database* db = WriteDb();
    if (!db) return false;
    etsdb::Transaction tx(*db);
    if (!tx.Ok()) return false;
    // Writes the value when the key is new and replaces it when the key exists, in one statement.
    etsdb::Statement st(*db,
                        "INSERT INTO profile(module, section, key, value) VALUES (?1, ?2, ?3, ?4) "
                        "ON CONFLICT(module, section, key) DO UPDATE SET value = excluded.value");
    st.Bind(1, moduleName_).Bind(2, section).Bind(3, key).Bind(4, value);
    if (!st.Run()) return false;
    return tx.Commit();
}

// ---- Host information -------------------------------------------------------------

bool TEts2Cdi::ResolveHostDir(const std::string& dir, std::string& out) const {
    // An empty folder is refused. An absolute one is kept; a relative one is taken from the
    // project file's folder, so "ets" with the project "/p/x.db" gives "/p/ets".
    if (dir.empty()) return false;
    out = dir[0] == '/' ? dir : DirName(projectPath_) + "/" + dir;
    return true;
}

// The information is read from the single row with id 1; a missing row, or an empty host or
// profile folder, gives false and leaves info unchanged.
bool TEts2Cdi::GetEtsInfo(tagETSINFO& info) {
    etsdb::Database* db = Db();
    if (!db) return false;
    etsdb::Statement st(*db,
                        "SELECT version_ms, version_ls, host_dir, profile_name, profile_dir FROM host_info "
                        "WHERE id = 1");
    if (!st.Step()) return false;
    tagETSINFO r;
    r.Size = sizeof(tagETSINFO);
    r.VersionMS = static_cast<std::uint32_t>(st.Int(0));
    r.VersionLS = static_cast<std::uint32_t>(st.Int(1));
    if (!ResolveHostDir(st.Text(2), r.EtsPath)) return false;
    r.ProfileName = st.Text(3);
    if (!ResolveHostDir(st.Text(4), r.ProfileDir)) return false;
    // ProfileDir cannot be empty here, because ResolveHostDir only succeeds with a non-empty
    // folder, so back() is valid.
    if (r.ProfileDir.back() != '/') r.ProfileDir += '/';
    info = r;
    return true;
}

// ---- Meter and return -----------------------------------------------------------------

std::int64_t TEts2Cdi::HostCall(const std::string&, std::int64_t, const std::string&) { return -1; }

// A positive host handle is used as it is; otherwise the next local handle is taken, starting just
// above the base set in the constructor.
HMETER TEts2Cdi::CoMeterDlgOpen(HWND, unsigned steps) {
    const auto handle = HostCall("meter-open", steps, {});
    // With the HostCall defined above, which answers -1 to every call, each open takes a local
    // handle.
    return handle > 0 ? static_cast<HMETER>(handle) : ++localMeter_;
}

void TEts2Cdi::CoMeterSetCaption(HMETER, const std::string& text) { HostCall("meter-caption", 0, text); }

void TEts2Cdi::CoMeterDlgClose(HMETER meter) { HostCall("meter-close", meter, {}); }

void TEts2Cdi::CoMeterSetText(HMETER, int line, const std::string& text) {
    HostCall(line == 1 ? "meter-text1" : line == 2 ? "meter-text2" : "meter-text", line, text);
}

void TEts2Cdi::CoMeterSetPosition(HMETER, std::uint16_t position) { HostCall("meter-position", position, {}); }

// Only a positive answer counts as an abort; with the HostCall defined above, none is ever
// reported.
bool TEts2Cdi::CoMeterGetAbort(HMETER meter) { return HostCall("meter-abort", meter, {}) > 0; }

// When the connection can be released, it is; when it is still in use up the stack, its commits
// are only folded into the file and the connection is kept.
bool TEts2Cdi::ReturnToEts(int keep) {
    // A connection still in use up the stack is only folded in.
    if (!ReleaseDatabaseWhenIdle()) CheckpointDatabase();
    // True only when the host gives a positive answer to the return call.
    return HostCall("return", keep, {}) > 0;
}
