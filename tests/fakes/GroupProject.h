// Group addresses that make the tree of the demo project uneven: groups
// stored out of number order, a main group without middle groups, a middle
// group without sub groups, two sub groups of the same number, a sub group
// with an object type, a name longer than its field, and a second project
// whose groups must never show.
#pragma once

#include "platform/ets2cdi/EtsDatabase.h"

#include <gtest/gtest.h>

#include <string>

// Uses ASSERT inside a helper, so a failure returns only from this function. The calling test
// continues unless it checks HasFatalFailure.
inline void AddUnevenGroups(const std::string& path)
{
    etsdb::Database db;
    ASSERT_TRUE(db.Open(path));
    // 8 + 110 = 118 characters, more than the 100-character name field, so the loader must cut it.
    const std::string longName = "Zentral " + std::string(110, 'x');
    // Project 2's rows chain through last_insert_rowid(), each taking the id of the row just
    // inserted, so their order must stay as it is. Project 1's rows find their parent by project
    // and number instead. An INSERT ... SELECT whose parent is missing adds nothing without an
    // error. The final row therefore depends on the demo project already holding 1/0, where it
    // duplicates sub number 2. Main group 6 gets no middle group, and middle 5/1 gets no sub
    // group.
    const std::string sql =
        "INSERT INTO project(id, name) VALUES (2, 'Anderes Projekt');"
        "INSERT INTO main_group(project_id, number, name) VALUES (2, 4, 'Fremd');"
        "INSERT INTO middle_group(main_group_id, number, name) VALUES (last_insert_rowid(), 0, 'Fremd Mitte');"
        "INSERT INTO sub_group(middle_group_id, number, name) VALUES (last_insert_rowid(), 9, 'Fremd Adresse');"
        "INSERT INTO main_group(project_id, number, name) VALUES (1, 5, 'Jalousie Süd');"
        "INSERT INTO main_group(project_id, number, name) VALUES (1, 4, 'Lüftung');"
        "INSERT INTO main_group(project_id, number, name) VALUES (1, 6, 'Reserve');"
        "INSERT INTO middle_group(main_group_id, number, name) "
        "  SELECT id, 3, 'Obergeschoss' FROM main_group WHERE project_id = 1 AND number = 5;"
        "INSERT INTO middle_group(main_group_id, number, name) "
        "  SELECT id, 0, 'Erdgeschoss' FROM main_group WHERE project_id = 1 AND number = 5;"
        "INSERT INTO middle_group(main_group_id, number, name) "
        "  SELECT id, 1, 'Leer' FROM main_group WHERE project_id = 1 AND number = 5;"
        "INSERT INTO middle_group(main_group_id, number, name) "
        "  SELECT id, 7, 'Alles' FROM main_group WHERE project_id = 1 AND number = 4;"
        "INSERT INTO sub_group(middle_group_id, number, name) SELECT mid.id, 200, 'Auf/Ab' FROM middle_group mid "
        "  JOIN main_group mg ON mg.id = mid.main_group_id WHERE mg.project_id = 1 AND mg.number = 5 AND mid.number = 3;"
        "INSERT INTO sub_group(middle_group_id, number, name) SELECT mid.id, 7, 'Stopp' FROM middle_group mid "
        "  JOIN main_group mg ON mg.id = mid.main_group_id WHERE mg.project_id = 1 AND mg.number = 5 AND mid.number = 3;"
        "INSERT INTO sub_group(middle_group_id, number, name, object_type) SELECT mid.id, 255, 'Position', 5 "
        "  FROM middle_group mid JOIN main_group mg ON mg.id = mid.main_group_id "
        "  WHERE mg.project_id = 1 AND mg.number = 5 AND mid.number = 0;"
        "INSERT INTO sub_group(middle_group_id, number, name) SELECT mid.id, 0, 'Nummer null' FROM middle_group mid "
        "  JOIN main_group mg ON mg.id = mid.main_group_id WHERE mg.project_id = 1 AND mg.number = 5 AND mid.number = 0;"
        "INSERT INTO sub_group(middle_group_id, number, name) SELECT mid.id, 1, '" + longName + "' FROM middle_group mid "
        "  JOIN main_group mg ON mg.id = mid.main_group_id WHERE mg.project_id = 1 AND mg.number = 4 AND mid.number = 7;"
        "INSERT INTO sub_group(middle_group_id, number, name) SELECT mid.id, 2, 'Flur Dimmen zwei' FROM middle_group mid "
        "  JOIN main_group mg ON mg.id = mid.main_group_id WHERE mg.project_id = 1 AND mg.number = 1 AND mid.number = 0;";
    // All statements run as one batch. On failure the database's last error is printed with the
    // assertion.
    ASSERT_TRUE(db.Exec(sql.c_str())) << db.LastError();
}
