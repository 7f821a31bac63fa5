// Look-ups in the project file of the host stand-in that tests of several
// levels share (device tests and tests of the whole program).
#pragma once

#include "platform/ets2cdi/EtsDatabase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The id of the sub group of the address main/middle/sub in the project
// file, -1 when the project has none.
inline long ProjectSubGroupId(const std::string& project, int main, int middle, int sub)
{
    etsdb::Database db;
    EXPECT_TRUE(db.Open(project));
    const auto id = db.QueryInt("SELECT sg.id FROM sub_group sg JOIN middle_group mid ON mid.id = "
                                "sg.middle_group_id JOIN main_group mg ON mg.id = mid.main_group_id WHERE "
                                "mg.number * 2048 + mid.number * 256 + sg.number = ?1",
                                {main << 11 | middle << 8 | sub});
    return id ? static_cast<long>(*id) : -1;
}

// The host's id of the project in the project file (each new project has an
// id of its own), -1 when it cannot be read.
inline long ProjectIdOf(const std::string& project)
{
    etsdb::Database db;
    EXPECT_TRUE(db.Open(project));
    const auto id = db.QueryInt("SELECT min(id) FROM project");
    return id ? static_cast<long>(*id) : -1;
}

// Switches the first device object of one communication object of a device
// on in the project file, as the program's create does (the host stand-in
// writes no objects).
inline void ActivateProjectObject(const std::string& project, int device, int objectNumber)
{
    etsdb::Database db;
    ASSERT_TRUE(db.Open(project));
    etsdb::Statement st(db, "UPDATE device_object SET active = 1 WHERE id = (SELECT d.id FROM device_object d "
                            "JOIN comm_object c ON c.id = d.comm_object_id WHERE d.device_id = ?1 AND "
                            "c.object_number = ?2 ORDER BY d.id LIMIT 1)");
    st.Bind(1, device).Bind(2, objectNumber);
    ASSERT_TRUE(st.Run()) << db.LastError();
}

// The text of each row a query of one device (?1) answers, in its order;
// `extra` is bound to ?2.
inline std::vector<std::string> ProjectLines(const std::string& project, const char* sql, int device, int extra = 0)
{
    std::vector<std::string> out;
    etsdb::Database db;
    EXPECT_TRUE(db.Open(project));
    etsdb::Statement q(db, sql);
    q.Bind(1, device);
    if (std::string(sql).find("?2") != std::string::npos)
        q.Bind(2, extra);
    while (q.Step())
        out.push_back(q.Text(0));
    return out;
}

// The links the project file holds of one device's objects (only of those
// it holds switched off, with `onlyInactive`), each as "object number>sub
// group id", in the order of the device objects and of their links.
inline std::vector<std::string> ProjectLinks(const std::string& project, int device, bool onlyInactive = false)
{
    return ProjectLines(project,
                        "SELECT c.object_number || '>' || l.sub_group_id FROM sub_to_object l JOIN device_object d "
                        "ON d.id = l.device_object_id JOIN comm_object c ON c.id = d.comm_object_id "
                        "WHERE d.device_id = ?1 AND (?2 = 0 OR d.active <= 0) ORDER BY d.id, l.position",
                        device, onlyInactive ? 1 : 0);
}

// Those of its objects the project file holds switched off.
inline std::vector<std::string> ProjectLinksOfInactiveObjects(const std::string& project, int device)
{
    return ProjectLinks(project, device, true);
}

// What the project file holds of one device beside its plug-in data, as
// lines: each device parameter's value, each device object's activity and
// five flags, each link with its place and send flag; to see that a request
// changed none of it.
inline std::vector<std::string> ProjectDeviceState(const std::string& project, int device)
{
    return ProjectLines(project,
                        "SELECT 'P ' || id || ' ' || value FROM device_param WHERE device_id = ?1 "
                        "UNION ALL SELECT 'O ' || id || ' ' || active || flag_comm || flag_read || flag_write || "
                        "flag_trans || flag_update FROM device_object WHERE device_id = ?1 "
                        "UNION ALL SELECT 'L ' || l.id || ' ' || l.device_object_id || ' ' || l.sub_group_id || "
                        "' ' || l.position || ' ' || l.sending FROM sub_to_object l JOIN device_object d ON "
                        "d.id = l.device_object_id WHERE d.device_id = ?1",
                        device);
}
