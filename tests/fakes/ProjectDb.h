// Look-ups in the project file of the host stand-in that tests of several
// levels share (device tests and tests of the whole program).
#pragma once

#include "platform/ets2cdi/EtsDatabase.h"

#include <gtest/gtest.h>

#include <string>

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
