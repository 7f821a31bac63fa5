#include "platform/ets2cdi/Ets2Cdi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/ets2cdi/CdiChannel.h"
#include "platform/ets2cdi/EtsDatabase.h"

namespace {

// Copies a text into a NUL-terminated field, cut to the field without
// splitting a UTF-8 sequence.
template <std::size_t N>
void PutText(char (&field)[N], const std::string& text) {
    std::size_t n = std::min(text.size(), N - 1);
    if (n < text.size()) {
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// Joins address texts with ";" as long as they fit into a field of n bytes.
template <std::size_t N>
void PutList(char (&field)[N], const std::vector<std::string>& items) {
    std::string all;
    for (const auto& item : items) {
        const std::size_t extra = item.size() + (all.empty() ? 0 : 1);
        if (all.size() + extra > N - 1) break;
        if (!all.empty()) all += ';';
        all += item;
    }
    PutText(field, all);
}

std::string DirName(const std::string& path) {
    const auto pos = path.find_last_of('/');
    if (pos == std::string::npos) return ".";
    if (pos == 0) return "/";
    return path.substr(0, pos);
}

}  // namespace

TEts2Cdi::TEts2Cdi(const std::string& moduleName, const std::string& projectPath)
    : moduleName_(moduleName), projectPath_(projectPath), busyTimeoutMs_(etsdb::kDefaultBusyTimeoutMs) {
    if (projectPath_.empty()) {
        if (const char* env = std::getenv(cdi::kEnvProject)) projectPath_ = env;
    }
    localMeter_ = HMETER{1} << 20;
}

TEts2Cdi::~TEts2Cdi() = default;

void TEts2Cdi::SetBusyTimeout(int milliseconds) {
    busyTimeoutMs_ = milliseconds;
    CloseDatabase();
}

void TEts2Cdi::CloseDatabase() {
    db_.reset();
    for (auto& c : cursors_) c = Cursor{};
}

etsdb::Database* TEts2Cdi::Db() {
    if (db_ && db_->IsOpen()) return db_.get();
    auto db = std::make_unique<etsdb::Database>();
    if (!db->Open(projectPath_, busyTimeoutMs_)) return nullptr;
    db_ = std::move(db);
    return db_.get();
}

int TEts2Cdi::Read(ReadKind kind, int mode, std::int32_t id, const char* idsSql,
                   std::initializer_list<std::int32_t> filters, void* record, const FillFn& fill) {
    Cursor& cursor = cursors_[kind];
    if (!record || (mode != DAL_FIRST && mode != DAL_NEXT && mode != DAL_BY_ID)) return DAL_ERR;
    etsdb::Database* db = Db();
    if (!db) {
        cursor = Cursor{};
        return DAL_ERR;
    }
    if (mode == DAL_FIRST || mode == DAL_BY_ID) {
        etsdb::Statement st(*db, idsSql);
        if (mode == DAL_BY_ID)
            st.Bind(1, static_cast<std::int64_t>(id));
        else
            st.BindNull(1);
        int index = 2;
        for (std::int32_t f : filters) st.Bind(index++, static_cast<std::int64_t>(f));
        std::vector<std::int64_t> ids;
        while (st.Step()) ids.push_back(st.Int(0));
        if (st.Failed()) {
            if (mode == DAL_FIRST) cursor = Cursor{};
            return DAL_ERR;
        }
        if (mode == DAL_BY_ID) return ids.empty() ? DAL_END : fill(ids.front());
        cursor.ids = std::move(ids);
        cursor.next = 0;
        cursor.active = true;
    }
    if (!cursor.active) return DAL_END;
    while (cursor.next < cursor.ids.size()) {
        const int r = fill(cursor.ids[cursor.next++]);
        if (r == DAL_END) continue;  // removed since the enumeration started
        if (r == DAL_ERR) cursor = Cursor{};
        return r;
    }
    cursor = Cursor{};
    return DAL_END;
}

// ---- Reads ------------------------------------------------------------------

int TEts2Cdi::DalGetProjectData(int mode, std::int32_t projectId, DAL_PROJECT* record) {
    return Read(kProject, mode, projectId, "SELECT id FROM project WHERE (?1 IS NULL OR id = ?1) ORDER BY id", {},
                record, [&](std::int64_t rowId) {
                    etsdb::Statement st(*db_,
                                        "SELECT name, (SELECT count(*) FROM area WHERE project_id = p.id), "
                                        "(SELECT count(*) FROM device WHERE project_id = p.id) FROM project p "
                                        "WHERE id = ?1");
                    st.Bind(1, rowId);
                    if (!st.Step()) return st.Failed() ? DAL_ERR : DAL_END;
                    DAL_PROJECT r{};
                    r.Size = sizeof(DAL_PROJECT);
                    r.ProjectId = static_cast<std::int32_t>(rowId);
                    r.AreaCount = static_cast<std::int32_t>(st.Int(1));
                    r.DeviceCount = static_cast<std::int32_t>(st.Int(2));
                    PutText(r.Name, st.Text(0));
                    *record = r;
                    return DAL_OK;
                });
}

int TEts2Cdi::DalGetAreaData(int mode, std::int32_t areaId, std::int32_t projectFilter, DAL_AREA* record) {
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
                    r.AreaNumber = static_cast<std::int16_t>(st.Int(1));
                    PutText(r.Name, st.Text(2));
                    *record = r;
                    return DAL_OK;
                });
}

int TEts2Cdi::DalGetLineData(int mode, std::int32_t lineId, std::int32_t areaFilter, DAL_LINE* record) {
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
    return Read(kDevice, mode, deviceId,
                "SELECT d.id FROM device d JOIN line l ON l.id = d.line_id WHERE (?1 IS NULL OR d.id = ?1) "
                "AND (?2 = -1 OR d.line_id = ?2) AND (?3 = -1 OR l.area_id = ?3) AND (?4 = -1 OR d.product_id = ?4) "
                "AND (?5 = -1 OR d.project_id = ?5) ORDER BY d.id",
                {lineFilter, areaFilter, kindFilter, projectFilter}, record, [&](std::int64_t rowId) {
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
    return Read(
        kDeviceObject, mode, deviceObjectId,
        "SELECT d.id FROM device_object d JOIN comm_object c ON c.id = d.comm_object_id "
        "WHERE (?1 IS NULL OR d.id = ?1) AND (?2 = -1 OR d.device_id = ?2) ORDER BY d.device_id, c.object_number, d.id",
        {deviceFilter}, record, [&](std::int64_t rowId) {
            etsdb::Statement st(*db_,
                                "SELECT d.device_id, d.comm_object_id, d.active, d.flag_comm, d.flag_read, "
                                "d.flag_write, d.flag_trans, d.flag_update, c.object_number, c.type_code "
                                "FROM device_object d JOIN comm_object c ON c.id = d.comm_object_id WHERE d.id = ?1");
            st.Bind(1, rowId);
            if (!st.Step()) return st.Failed() ? DAL_ERR : DAL_END;
            DAL_DEVICE_OBJECT r{};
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
            etsdb::Statement links(*db_,
                                   "SELECT mg.number, mid.number, sg.number FROM sub_to_object l "
                                   "JOIN sub_group sg ON sg.id = l.sub_group_id "
                                   "JOIN middle_group mid ON mid.id = sg.middle_group_id "
                                   "JOIN main_group mg ON mg.id = mid.main_group_id "
                                   "WHERE l.device_object_id = ?1 ORDER BY l.position, l.id");
            links.Bind(1, rowId);
            std::vector<std::string> three, two;
            while (links.Step()) {
                const auto main = links.Int(0), middle = links.Int(1), sub = links.Int(2);
                three.push_back(std::to_string(main) + "/" + std::to_string(middle) + "/" + std::to_string(sub));
                two.push_back(std::to_string(main) + "/" + std::to_string(middle * 256 + sub));
            }
            if (links.Failed()) return DAL_ERR;
            PutList(r.GroupAddresses3, three);
            PutList(r.GroupAddresses2, two);
            *record = r;
            return DAL_OK;
        });
}

int TEts2Cdi::DalGetDeviceParamData(int mode, std::int32_t deviceParamId, std::int32_t deviceFilter,
                                    DAL_DEVICE_PARAM* record) {
    return Read(kDeviceParam, mode, deviceParamId,
                "SELECT id FROM device_param WHERE (?1 IS NULL OR id = ?1) AND (?2 = -1 OR device_id = ?2) "
                "ORDER BY device_id, id",
                {deviceFilter}, record, [&](std::int64_t rowId) {
                    etsdb::Statement st(*db_, "SELECT device_id, parameter_id, value FROM device_param WHERE id = ?1");
                    st.Bind(1, rowId);
                    if (!st.Step()) return st.Failed() ? DAL_ERR : DAL_END;
                    DAL_DEVICE_PARAM r{};
                    r.Size = sizeof(DAL_DEVICE_PARAM);
                    r.DeviceId = static_cast<std::int32_t>(st.Int(0));
                    r.DeviceParamId = static_cast<std::int32_t>(rowId);
                    r.ParameterId = static_cast<std::int32_t>(st.Int(1));
                    r.Value = static_cast<std::int32_t>(st.Int(2));
                    *record = r;
                    return DAL_OK;
                });
}

int TEts2Cdi::DalGetParameterData(int mode, std::int32_t parameterId, std::int32_t displayOrderFilter,
                                  std::int32_t indexFilter, DAL_PARAMETER* record) {
    return Read(kParameter, mode, parameterId,
                "SELECT id FROM parameter WHERE (?1 IS NULL OR id = ?1) AND (?2 = -1 OR display_order = ?2) "
                "AND (?3 = -1 OR param_index = ?3) ORDER BY id",
                {displayOrderFilter, indexFilter}, record, [&](std::int64_t rowId) {
                    etsdb::Statement st(*db_,
                                        "SELECT name, display_order, param_index, default_value FROM parameter "
                                        "WHERE id = ?1");
                    st.Bind(1, rowId);
                    if (!st.Step()) return st.Failed() ? DAL_ERR : DAL_END;
                    DAL_PARAMETER r{};
                    r.Size = sizeof(DAL_PARAMETER);
                    r.ParameterId = static_cast<std::int32_t>(rowId);
                    PutText(r.Name, st.Text(0));
                    r.DisplayOrder = st.IsNull(1) ? -1 : static_cast<std::int32_t>(st.Int(1));
                    r.Index = st.IsNull(2) ? std::int16_t{-1} : static_cast<std::int16_t>(st.Int(2));
                    r.DefaultValue = static_cast<std::int32_t>(st.Int(3));
                    *record = r;
                    return DAL_OK;
                });
}

int TEts2Cdi::DalGetCommunicationObjectData(int mode, std::int32_t commObjectId, std::int32_t parameterFilter,
                                            std::int32_t enablingValueFilter, DAL_COMM_OBJECT* record) {
    return Read(kCommObject, mode, commObjectId,
                "SELECT id FROM comm_object WHERE (?1 IS NULL OR id = ?1) AND (?2 = -1 OR parameter_id = ?2) "
                "AND (?3 = -1 OR enabling_value = ?3) ORDER BY parameter_id, enabling_value, object_number, id",
                {parameterFilter, enablingValueFilter}, record, [&](std::int64_t rowId) {
                    etsdb::Statement st(*db_,
                                        "SELECT parameter_id, enabling_value, object_number, type_code, name, "
                                        "function_text FROM comm_object WHERE id = ?1");
                    st.Bind(1, rowId);
                    if (!st.Step()) return st.Failed() ? DAL_ERR : DAL_END;
                    DAL_COMM_OBJECT r{};
                    r.Size = sizeof(DAL_COMM_OBJECT);
                    r.Id = static_cast<std::int32_t>(rowId);
                    r.CommObjectId = static_cast<std::int32_t>(rowId);
                    r.ParameterId = static_cast<std::int32_t>(st.Int(0));
                    r.EnablingValue = static_cast<std::int32_t>(st.Int(1));
                    r.ObjectNumber = static_cast<std::int16_t>(st.Int(2));
                    r.TypeCode = static_cast<std::int8_t>(st.Int(3));
                    PutText(r.Name, st.Text(4));
                    PutText(r.FunctionText, st.Text(5));
                    *record = r;
                    return DAL_OK;
                });
}

int TEts2Cdi::DalGetSubgroupToObjectData(int mode, std::int32_t linkId, std::int32_t subGroupFilter,
                                         std::int32_t deviceObjectFilter, DAL_SUB_TO_OBJECT* record) {
    return Read(kSubToObject, mode, linkId,
                "SELECT id FROM sub_to_object WHERE (?1 IS NULL OR id = ?1) AND (?2 = -1 OR sub_group_id = ?2) "
                "AND (?3 = -1 OR device_object_id = ?3) ORDER BY device_object_id, position, id",
                {subGroupFilter, deviceObjectFilter}, record, [&](std::int64_t rowId) {
                    etsdb::Statement st(*db_,
                                        "SELECT sub_group_id, device_object_id, sending, position FROM sub_to_object "
                                        "WHERE id = ?1");
                    st.Bind(1, rowId);
                    if (!st.Step()) return st.Failed() ? DAL_ERR : DAL_END;
                    DAL_SUB_TO_OBJECT r{};
                    r.Size = sizeof(DAL_SUB_TO_OBJECT);
                    r.LinkId = static_cast<std::int32_t>(rowId);
                    r.SubGroupId = static_cast<std::int32_t>(st.Int(0));
                    r.DeviceObjectId = static_cast<std::int32_t>(st.Int(1));
                    r.Sending = static_cast<std::int16_t>(st.Int(2));
                    r.Position = static_cast<std::int16_t>(st.Int(3));
                    *record = r;
                    return DAL_OK;
                });
}

int TEts2Cdi::DalGetMaingroupData(int mode, std::int32_t mainGroupId, std::int32_t projectFilter,
                                  DAL_MAINGROUP* record) {
    return Read(kMain, mode, mainGroupId,
                "SELECT id FROM main_group WHERE (?1 IS NULL OR id = ?1) AND (?2 = -1 OR project_id = ?2) "
                "ORDER BY number, id",
                {projectFilter}, record, [&](std::int64_t rowId) {
                    etsdb::Statement st(*db_, "SELECT project_id, number, name FROM main_group WHERE id = ?1");
                    st.Bind(1, rowId);
                    if (!st.Step()) return st.Failed() ? DAL_ERR : DAL_END;
                    DAL_MAINGROUP r{};
                    r.Size = sizeof(DAL_MAINGROUP);
                    r.MainGroupId = static_cast<std::int32_t>(rowId);
                    r.ProjectId = static_cast<std::int32_t>(st.Int(0));
                    r.MainNumber = static_cast<std::int32_t>(st.Int(1));
                    PutText(r.Name, st.Text(2));
                    *record = r;
                    return DAL_OK;
                });
}

int TEts2Cdi::DalGetMiddlegroupData(int mode, std::int32_t middleGroupId, std::int32_t mainGroupFilter,
                                    DAL_MIDDLEGROUP* record) {
    return Read(kMiddle, mode, middleGroupId,
                "SELECT id FROM middle_group WHERE (?1 IS NULL OR id = ?1) AND (?2 = -1 OR main_group_id = ?2) "
                "ORDER BY number, id",
                {mainGroupFilter}, record, [&](std::int64_t rowId) {
                    etsdb::Statement st(*db_, "SELECT main_group_id, number, name FROM middle_group WHERE id = ?1");
                    st.Bind(1, rowId);
                    if (!st.Step()) return st.Failed() ? DAL_ERR : DAL_END;
                    DAL_MIDDLEGROUP r{};
                    r.Size = sizeof(DAL_MIDDLEGROUP);
                    r.MiddleGroupId = static_cast<std::int32_t>(rowId);
                    r.MainGroupId = static_cast<std::int32_t>(st.Int(0));
                    r.MiddleNumber = static_cast<std::int32_t>(st.Int(1));
                    PutText(r.Name, st.Text(2));
                    *record = r;
                    return DAL_OK;
                });
}

int TEts2Cdi::DalGetSubgroupData(int mode, std::int32_t subGroupId, std::int32_t middleGroupFilter,
                                 DAL_SUBGROUP* record) {
    return Read(kSub, mode, subGroupId,
                "SELECT id FROM sub_group WHERE (?1 IS NULL OR id = ?1) AND (?2 = -1 OR middle_group_id = ?2) "
                "ORDER BY number, id",
                {middleGroupFilter}, record, [&](std::int64_t rowId) {
                    etsdb::Statement st(*db_,
                                        "SELECT sg.middle_group_id, sg.number, sg.name, sg.object_type, mid.number, "
                                        "mg.number FROM sub_group sg JOIN middle_group mid ON mid.id = "
                                        "sg.middle_group_id JOIN main_group mg ON mg.id = mid.main_group_id "
                                        "WHERE sg.id = ?1");
                    st.Bind(1, rowId);
                    if (!st.Step()) return st.Failed() ? DAL_ERR : DAL_END;
                    DAL_SUBGROUP r{};
                    r.Size = sizeof(DAL_SUBGROUP);
                    r.MiddleGroupId = static_cast<std::int32_t>(st.Int(0));
                    r.SubGroupId = static_cast<std::int32_t>(rowId);
                    r.SubNumber = static_cast<std::int32_t>(st.Int(1));
                    PutText(r.Name, st.Text(2));
                    r.ObjectType = static_cast<std::int16_t>(st.Int(3));
                    r.Address = static_cast<std::uint16_t>(((st.Int(5) & 0x1F) << 11) | ((st.Int(4) & 7) << 8) |
                                                           (st.Int(1) & 0xFF));
                    *record = r;
                    return DAL_OK;
                });
}

// ---- Plug-in data -------------------------------------------------------------

bool TEts2Cdi::BlobRead(unsigned char** data, unsigned long* size, std::int32_t deviceId) {
    if (!data || !size) return false;
    etsdb::Database* db = Db();
    if (!db) return false;
    etsdb::Statement st(*db, "SELECT blob FROM device WHERE id = ?1");
    st.Bind(1, static_cast<std::int64_t>(deviceId));
    if (!st.Step()) return false;
    blobBuffer_ = st.Blob(0);
    *data = blobBuffer_.data();
    *size = static_cast<unsigned long>(blobBuffer_.size());
    return true;
}

bool TEts2Cdi::BlobWrite(const unsigned char* data, unsigned long size, std::int32_t deviceId) {
    if (!data && size > 0) return false;
    etsdb::Database* db = Db();
    if (!db) return false;
    etsdb::Transaction tx(*db);
    if (!tx.Ok()) return false;
    etsdb::Statement st(*db, "UPDATE device SET blob = ?1 WHERE id = ?2");
    st.BindBlob(1, data, size).Bind(2, static_cast<std::int64_t>(deviceId));
    if (!st.Run() || db->Changes() != 1) return false;
    return tx.Commit();
}

// ---- Writes -------------------------------------------------------------------

int TEts2Cdi::CoLinkObjectToSubGroup(std::int32_t deviceObjectId, std::int32_t subGroupId, short position, bool,
                                     bool, bool) {
    etsdb::Database* db = Db();
    if (!db) return -1;
    etsdb::Transaction tx(*db);
    if (!tx.Ok()) return -1;
    etsdb::Statement obj(*db,
                         "SELECT c.type_code, d.active FROM device_object d JOIN comm_object c ON c.id = "
                         "d.comm_object_id WHERE d.id = ?1");
    obj.Bind(1, deviceObjectId);
    if (!obj.Step() || obj.Int(1) <= 0) return -1;
    const std::int64_t typeCode = obj.Int(0);
    const auto subType = db->QueryInt("SELECT object_type FROM sub_group WHERE id = ?1", {subGroupId});
    if (!subType) return -1;
    if (db->QueryInt("SELECT id FROM sub_to_object WHERE sub_group_id = ?1 AND device_object_id = ?2",
                     {subGroupId, deviceObjectId}))
        return -1;
    if (*subType != -1 && *subType != typeCode) return -2;
    const auto count = db->QueryInt("SELECT count(*) FROM sub_to_object WHERE device_object_id = ?1", {deviceObjectId});
    if (!count) return -1;
    std::int64_t pos = position;
    if (position == -1 || pos > *count) pos = *count + 1;
    if (pos < 1) pos = 1;
    {
        etsdb::Statement shift(*db,
                               "UPDATE sub_to_object SET position = position + 1 WHERE device_object_id = ?1 "
                               "AND position >= ?2");
        shift.Bind(1, deviceObjectId).Bind(2, pos);
        if (!shift.Run()) return -1;
    }
    if (pos == 1) {
        etsdb::Statement clear(*db, "UPDATE sub_to_object SET sending = 0 WHERE device_object_id = ?1");
        clear.Bind(1, deviceObjectId);
        if (!clear.Run()) return -1;
    }
    etsdb::Statement ins(*db,
                         "INSERT INTO sub_to_object(sub_group_id, device_object_id, position, sending) "
                         "VALUES (?1, ?2, ?3, ?4)");
    ins.Bind(1, subGroupId).Bind(2, deviceObjectId).Bind(3, pos).Bind(4, pos == 1 ? 1 : 0);
    if (!ins.Run()) return -1;
    const auto linkId = db->LastInsertId();
    if (*subType == -1) {
        etsdb::Statement type(*db, "UPDATE sub_group SET object_type = ?1 WHERE id = ?2");
        type.Bind(1, typeCode).Bind(2, subGroupId);
        if (!type.Run()) return -1;
    }
    if (!tx.Commit()) return -1;
    return static_cast<int>(linkId);
}

bool TEts2Cdi::CoUnlinkObjectFromSubGroup(std::int32_t deviceObjectId, std::int32_t subGroupId, bool) {
    etsdb::Database* db = Db();
    if (!db) return false;
    etsdb::Transaction tx(*db);
    if (!tx.Ok()) return false;
    etsdb::Statement find(*db,
                          "SELECT id, position FROM sub_to_object WHERE sub_group_id = ?1 AND device_object_id = ?2");
    find.Bind(1, subGroupId).Bind(2, deviceObjectId);
    if (!find.Step()) return false;
    const auto linkId = find.Int(0), pos = find.Int(1);
    etsdb::Statement del(*db, "DELETE FROM sub_to_object WHERE id = ?1");
    del.Bind(1, linkId);
    if (!del.Run()) return false;
    etsdb::Statement shift(*db,
                           "UPDATE sub_to_object SET position = position - 1 WHERE device_object_id = ?1 "
                           "AND position > ?2");
    shift.Bind(1, deviceObjectId).Bind(2, pos);
    if (!shift.Run()) return false;
    return tx.Commit();
}

int TEts2Cdi::SetFlag(const char* column, std::int32_t deviceObjectId, bool value) {
    etsdb::Database* db = Db();
    if (!db) return -1;
    etsdb::Transaction tx(*db);
    if (!tx.Ok()) return -1;
    const std::string sql = std::string("UPDATE device_object SET ") + column + " = ?1 WHERE id = ?2";
    etsdb::Statement st(*db, sql.c_str());
    st.Bind(1, value ? 1 : 0).Bind(2, deviceObjectId);
    if (!st.Run()) return -1;
    if (db->Changes() == 0) return 0;
    return tx.Commit() ? 1 : -1;
}

int TEts2Cdi::SqlSetDeviceObjectCommFlag(std::int32_t id, bool value) { return SetFlag("flag_comm", id, value); }
int TEts2Cdi::SqlSetDeviceObjectReadFlag(std::int32_t id, bool value) { return SetFlag("flag_read", id, value); }
int TEts2Cdi::SqlSetDeviceObjectWriteFlag(std::int32_t id, bool value) { return SetFlag("flag_write", id, value); }
int TEts2Cdi::SqlSetDeviceObjectTransFlag(std::int32_t id, bool value) { return SetFlag("flag_trans", id, value); }
int TEts2Cdi::SqlSetDeviceObjectUpdateFlag(std::int32_t id, bool value) { return SetFlag("flag_update", id, value); }

int TEts2Cdi::SqlSetSubGroupToObjectSendFlag(std::int32_t linkId, bool value) {
    etsdb::Database* db = Db();
    if (!db) return -1;
    etsdb::Transaction tx(*db);
    if (!tx.Ok()) return -1;
    const auto object = db->QueryInt("SELECT device_object_id FROM sub_to_object WHERE id = ?1", {linkId});
    if (!object) return 0;
    if (value) {
        etsdb::Statement clear(*db, "UPDATE sub_to_object SET sending = 0 WHERE device_object_id = ?1");
        clear.Bind(1, *object);
        if (!clear.Run()) return -1;
    }
    etsdb::Statement st(*db, "UPDATE sub_to_object SET sending = ?1 WHERE id = ?2");
    st.Bind(1, value ? 1 : 0).Bind(2, linkId);
    if (!st.Run()) return -1;
    return tx.Commit() ? 1 : -1;
}

int TEts2Cdi::CoSetDeviceParameterValueLong(std::int32_t deviceParamId, std::int32_t value, bool, bool) {
    etsdb::Database* db = Db();
    if (!db) return -1;
    etsdb::Transaction tx(*db);
    if (!tx.Ok()) return -1;
    etsdb::Statement find(*db, "SELECT device_id, parameter_id FROM device_param WHERE id = ?1");
    find.Bind(1, deviceParamId);
    if (!find.Step()) return find.Failed() ? -1 : 0;
    const auto deviceId = find.Int(0), parameterId = find.Int(1);
    etsdb::Statement set(*db, "UPDATE device_param SET value = ?1 WHERE id = ?2");
    set.Bind(1, value).Bind(2, deviceParamId);
    if (!set.Run()) return -1;
    etsdb::Statement act(*db,
                         "UPDATE device_object SET active = (SELECT CASE WHEN c.enabling_value = ?1 THEN 1 ELSE 0 "
                         "END FROM comm_object c WHERE c.id = device_object.comm_object_id) "
                         "WHERE device_id = ?2 AND comm_object_id IN (SELECT id FROM comm_object WHERE parameter_id = ?3)");
    act.Bind(1, value).Bind(2, deviceId).Bind(3, parameterId);
    if (!act.Run()) return -1;
    return tx.Commit() ? 1 : -1;
}

std::int32_t TEts2Cdi::CoCreateGroupAddress(std::int32_t projectId, int main, int middle, int sub,
                                            const std::string& name) {
    if (main < 0 || main > 31 || middle < 0 || middle > 7 || sub < 0 || sub > 255) return -1;
    etsdb::Database* db = Db();
    if (!db) return -1;
    etsdb::Transaction tx(*db);
    if (!tx.Ok()) return -1;
    if (!db->QueryInt("SELECT id FROM project WHERE id = ?1", {projectId})) return -1;
    auto mainId = db->QueryInt("SELECT id FROM main_group WHERE project_id = ?1 AND number = ?2", {projectId, main});
    if (!mainId) {
        etsdb::Statement ins(*db, "INSERT INTO main_group(project_id, number, name) VALUES (?1, ?2, ?3)");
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
    etsdb::Database* db = Db();
    if (!db) return false;
    etsdb::Transaction tx(*db);
    if (!tx.Ok()) return false;
    etsdb::Statement st(*db, "UPDATE device SET programmed_address = ?1 WHERE id = ?2");
    st.Bind(1, physAddr).Bind(2, deviceId);
    if (!st.Run() || db->Changes() != 1) return false;
    return tx.Commit();
}

bool TEts2Cdi::CoDownloadApplication(std::int32_t deviceId, const unsigned char* data, unsigned long size) {
    if (!data && size > 0) return false;
    etsdb::Database* db = Db();
    if (!db) return false;
    etsdb::Transaction tx(*db);
    if (!tx.Ok()) return false;
    etsdb::Statement st(*db, "UPDATE device SET image = ?1 WHERE id = ?2");
    st.BindBlob(1, data, size).Bind(2, deviceId);
    if (!st.Run() || db->Changes() != 1) return false;
    return tx.Commit();
}

bool TEts2Cdi::CoReadDownloadState(std::int32_t deviceId, std::uint16_t* physAddr, std::vector<unsigned char>* image) {
    etsdb::Database* db = Db();
    if (!db) return false;
    etsdb::Statement st(*db, "SELECT programmed_address, image FROM device WHERE id = ?1");
    st.Bind(1, deviceId);
    if (!st.Step()) return false;
    if (physAddr) *physAddr = st.IsNull(0) ? 0 : static_cast<std::uint16_t>(st.Int(0));
    if (image) *image = st.Blob(1);
    return true;
}

// ---- Profile --------------------------------------------------------------------

bool TEts2Cdi::CoProfileRead(const std::string& section, const std::string& key, std::string& value, bool& found) {
    found = false;
    etsdb::Database* db = Db();
    if (!db) return false;
    etsdb::Statement st(*db, "SELECT value FROM profile WHERE module = ?1 AND section = ?2 AND key = ?3");
    st.Bind(1, moduleName_).Bind(2, section).Bind(3, key);
    if (st.Step()) {
        value = st.Text(0);
        found = true;
    }
    return !st.Failed();
}

bool TEts2Cdi::CoProfileWrite(const std::string& section, const std::string& key, const std::string& value) {
    etsdb::Database* db = Db();
    if (!db) return false;
    etsdb::Transaction tx(*db);
    if (!tx.Ok()) return false;
    etsdb::Statement st(*db,
                        "INSERT INTO profile(module, section, key, value) VALUES (?1, ?2, ?3, ?4) "
                        "ON CONFLICT(module, section, key) DO UPDATE SET value = excluded.value");
    st.Bind(1, moduleName_).Bind(2, section).Bind(3, key).Bind(4, value);
    if (!st.Run()) return false;
    return tx.Commit();
}

// ---- Host information -------------------------------------------------------------

bool TEts2Cdi::ResolveHostDir(const std::string& dir, std::string& out) const {
    if (dir.empty()) return false;
    out = dir[0] == '/' ? dir : DirName(projectPath_) + "/" + dir;
    return true;
}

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
    if (r.ProfileDir.back() != '/') r.ProfileDir += '/';
    info = r;
    return true;
}

// ---- Meter and return -----------------------------------------------------------------

std::int64_t TEts2Cdi::HostCall(const std::string&, std::int64_t, const std::string&) { return -1; }

HMETER TEts2Cdi::CoMeterDlgOpen(HWND, unsigned steps) {
    const auto handle = HostCall("meter-open", steps, {});
    return handle > 0 ? static_cast<HMETER>(handle) : ++localMeter_;
}

void TEts2Cdi::CoMeterSetCaption(HMETER, const std::string& text) { HostCall("meter-caption", 0, text); }

void TEts2Cdi::CoMeterDlgClose(HMETER meter) { HostCall("meter-close", meter, {}); }

void TEts2Cdi::CoMeterSetText(HMETER, int line, const std::string& text) {
    HostCall(line == 1 ? "meter-text1" : line == 2 ? "meter-text2" : "meter-text", line, text);
}

void TEts2Cdi::CoMeterSetPosition(HMETER, std::uint16_t position) { HostCall("meter-position", position, {}); }

bool TEts2Cdi::CoMeterGetAbort(HMETER meter) { return HostCall("meter-abort", meter, {}) > 0; }

bool TEts2Cdi::ReturnToEts(int keep) { return HostCall("return", keep, {}) > 0; }
