// The group-address tree of a project in one query per level. A project may
// hold the whole address space (65,536 sub groups); reading it row by row
// with a query per row is what these walks are for.
#include "platform/ets2cdi/Ets2Cdi.h"

#include <algorithm>
#include <cstring>

#include "platform/ets2cdi/EtsDatabase.h"

namespace {

// Copies a text into a NUL-terminated field as the reads by id do: cut to
// the field without splitting a UTF-8 sequence.
template <std::size_t N>
void PutName(char (&field)[N], std::string_view text) {
    std::size_t n = std::min(text.size(), N - 1);
    if (n < text.size()) {
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

}  // namespace

bool TEts2Cdi::DalForEachMaingroupOfProject(std::int32_t projectId,
                                            const std::function<bool(const DAL_MAINGROUP&)>& row) {
    etsdb::Database* db = Db();
    if (!db) return false;
    etsdb::Statement st(*db, "SELECT id, project_id, number, name FROM main_group WHERE project_id = ?1 "
                             "ORDER BY number, id");
    st.Bind(1, projectId);
    while (st.Step()) {
        DAL_MAINGROUP r{};
        r.Size = sizeof(DAL_MAINGROUP);
        r.MainGroupId = static_cast<std::int32_t>(st.Int(0));
        r.ProjectId = static_cast<std::int32_t>(st.Int(1));
        r.MainNumber = static_cast<std::int32_t>(st.Int(2));
        PutName(r.Name, st.TextView(3));
        if (!row(r)) return false;
    }
    return !st.Failed();
}

bool TEts2Cdi::DalForEachMiddlegroupOfProject(std::int32_t projectId,
                                              const std::function<bool(const DAL_MIDDLEGROUP&)>& row) {
    etsdb::Database* db = Db();
    if (!db) return false;
    etsdb::Statement st(*db, "SELECT mid.id, mid.main_group_id, mid.number, mid.name FROM middle_group mid "
                             "JOIN main_group mg ON mg.id = mid.main_group_id WHERE mg.project_id = ?1 "
                             "ORDER BY mid.id");
    st.Bind(1, projectId);
    while (st.Step()) {
        DAL_MIDDLEGROUP r{};
        r.Size = sizeof(DAL_MIDDLEGROUP);
        r.MiddleGroupId = static_cast<std::int32_t>(st.Int(0));
        r.MainGroupId = static_cast<std::int32_t>(st.Int(1));
        r.MiddleNumber = static_cast<std::int32_t>(st.Int(2));
        PutName(r.Name, st.TextView(3));
        if (!row(r)) return false;
    }
    return !st.Failed();
}

bool TEts2Cdi::DalForEachSubgroupOfProject(std::int32_t projectId,
                                           const std::function<bool(const DAL_SUBGROUP&)>& row) {
    etsdb::Database* db = Db();
    if (!db) return false;
    // Sub groups in the order of the table, so that SQLite sorts nothing.
    etsdb::Statement st(*db, "SELECT sg.id, sg.middle_group_id, sg.number, sg.name, sg.object_type, mid.number, "
                             "mg.number FROM sub_group sg JOIN middle_group mid ON mid.id = sg.middle_group_id "
                             "JOIN main_group mg ON mg.id = mid.main_group_id WHERE mg.project_id = ?1 "
                             "ORDER BY sg.id");
    st.Bind(1, projectId);
    while (st.Step()) {
        DAL_SUBGROUP r{};
        r.Size = sizeof(DAL_SUBGROUP);
        r.SubGroupId = static_cast<std::int32_t>(st.Int(0));
        r.MiddleGroupId = static_cast<std::int32_t>(st.Int(1));
        r.SubNumber = static_cast<std::int32_t>(st.Int(2));
        PutName(r.Name, st.TextView(3));
        r.ObjectType = static_cast<std::int16_t>(st.Int(4));
        r.Address = static_cast<std::uint16_t>(((st.Int(6) & 0x1F) << 11) | ((st.Int(5) & 7) << 8) |
                                               (st.Int(2) & 0xFF));
        if (!row(r)) return false;
    }
    return !st.Failed();
}
