// Group addresses in the whole program: links made in the project come into
// the communication object when the device is loaded and into its stored
// data; a link or unlink request of the host changes the project first, so
// that a reload keeps it, and one the project does not take is refused; a
// selected sub group lists the objects using it.
//
// Object number 57 of the demo device ("Datum [Empfangen]") is the object of
// handle 2; the sub groups used are 1/0/1 Flur Schalten, 1/0/2 Flur Dimmen and
// 1/0/3 Küche Schalten.
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/ets2cdi/EtsDatabase.h"
#include "tests/mainwindow/ProgrammFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

class GroupAddressProgramTest : public ProgramTest {
protected:
    // The active device object of an object number of device 1.
    std::int64_t DeviceObject(int objectNumber)
    {
        etsdb::Database db;
        EXPECT_TRUE(db.Open(project));
        return db
            .QueryInt("SELECT d.id FROM device_object d JOIN comm_object c ON c.id = d.comm_object_id "
                      "WHERE d.device_id = 1 AND c.object_number = ?1 AND d.active > 0",
                      {objectNumber})
            .value_or(-1);
    }
    // The project's id of the sub group main/middle/sub.
    long SubGroup(int main, int middle, int sub)
    {
        etsdb::Database db;
        EXPECT_TRUE(db.Open(project));
        return static_cast<long>(
            db.QueryInt("SELECT sg.id FROM sub_group sg JOIN middle_group mid ON mid.id = sg.middle_group_id "
                        "JOIN main_group mg ON mg.id = mid.main_group_id "
                        "WHERE mg.number = ?1 AND mid.number = ?2 AND sg.number = ?3",
                        {main, middle, sub})
                .value_or(-1));
    }
    // One request of the host in a session of its own, so that the program
    // ends after it and the next edit starts it with its script.
    std::string Request(const std::string& request)
    {
        const auto [code, out] = Host({"session"}, request + "\nstop\n");
        EXPECT_EQ(code, 0) << out;
        const auto end = out.find("result=0 finished=1\n", out.size() - 20);
        return end == std::string::npos ? out : out.substr(0, end);
    }
    // The project's links of a device object: (sub group, sending) by position.
    std::vector<std::pair<long, bool>> ProjectLinks(std::int64_t deviceObject)
    {
        etsdb::Database db;
        EXPECT_TRUE(db.Open(project));
        etsdb::Statement st(db, "SELECT sub_group_id, sending FROM sub_to_object WHERE device_object_id = ?1 "
                                "ORDER BY position");
        st.Bind(1, deviceObject);
        std::vector<std::pair<long, bool>> out;
        while (st.Step())
            out.emplace_back(static_cast<long>(st.Int(0)), st.Int(1) != 0);
        return out;
    }
    // The links stored for the object of a handle: (sub group, address) of
    // the object's record, then of its continuation records in their chain.
    std::vector<std::pair<long, int>> StoredLinks(int handle)
    {
        std::map<int, std::vector<std::string>> records;
        for (const std::string& line : DbLines(Blob())) {
            std::vector<std::string> f;
            std::stringstream in(line);
            for (std::string field; std::getline(in, field, ',');)
                f.push_back(field);
            if (f.size() > 21)
                records[std::stoi(f[0])] = f;
        }
        std::vector<std::pair<long, int>> out;
        auto it = records.find(handle);
        if (it == records.end() || it->second[19] == "0")
            return out;
        for (int guard = 0; it != records.end() && guard < 100; ++guard) {
            out.emplace_back(std::stol(it->second[19]), std::stoi(it->second[20]));
            it = records.find(std::stoi(it->second[5]));  // Next
        }
        return out;
    }
    std::vector<std::string> ListOf(const std::string& subGroupPath)
    {
        Edit("action Aufklappen Gruppenadressen\n"
             "action Aufklappen Gruppenadressen > 1 Beleuchtung\n"
             "action Knoten Gruppenadressen > 1 Beleuchtung > 0 Erdgeschoss > " +
             subGroupPath +
             "\n"
             "action Zustand\n"
             "action ABeenden\n");
        const std::vector<State> states = States();
        EXPECT_EQ(states.size(), 1u) << ReadFile(dir.File("ui.log"));
        EXPECT_EQ(ReadFile(dir.File("ui.log")).find("Script|"), std::string::npos) << ReadFile(dir.File("ui.log"));
        return states.empty() ? std::vector<std::string>{} : states[0].Part("Liste:");
    }
};

TEST_F(GroupAddressProgramTest, LinksOfTheProjectComeIntoTheObjectAtLoadSendingFirstAndAreListedAtTheirSubGroups)
{
    Edit("action ABeenden\n");
    ASSERT_TRUE(StoredLinks(2).empty());
    const std::int64_t datum = DeviceObject(57);
    ASSERT_GT(datum, 0);
    const long flurSchalten = SubGroup(1, 0, 1), flurDimmen = SubGroup(1, 0, 2);
    ASSERT_GT(flurSchalten, 0);
    {
        // Made in the project while the plug-in does not look: 1/0/1 first,
        // 1/0/2 second and sending.
        TEts2Cdi cdi("244_ID", project);
        const auto id = static_cast<std::int32_t>(datum);
        ASSERT_GT(cdi.CoLinkObjectToSubGroup(id, flurSchalten, -1, false, true, true), 0);
        const int second = cdi.CoLinkObjectToSubGroup(id, flurDimmen, -1, false, true, true);
        ASSERT_GT(second, 0);
        ASSERT_EQ(cdi.SqlSetSubGroupToObjectSendFlag(second, true), 1);
    }
    ASSERT_EQ(ProjectLinks(datum), (std::vector<std::pair<long, bool>>{{flurSchalten, false}, {flurDimmen, true}}));

    // The sub group lists the object with the project's addresses of it, in
    // the project's order.
    const std::vector<std::string> users = ListOf("1/0/2 Flur Dimmen");
    ASSERT_EQ(users.size(), 1u);
    EXPECT_NE(users[0].find("– Objekt 57: Datum"), std::string::npos) << users[0];
    EXPECT_EQ(users[0].substr(users[0].size() - 11), "1/0/1;1/0/2") << users[0];
    // The object took both links at the load, the sending one first, and
    // stored them.
    EXPECT_EQ(StoredLinks(2), (std::vector<std::pair<long, int>>{{flurDimmen, 2050}, {flurSchalten, 2049}}));

    EXPECT_EQ(ListOf("1/0/1 Flur Schalten").size(), 1u);
    EXPECT_TRUE(ListOf("1/0/3 Küche Schalten").empty()) << "nobody uses 1/0/3";

    // A link the project lost is gone at the next load.
    {
        TEts2Cdi cdi("244_ID", project);
        ASSERT_TRUE(cdi.CoUnlinkObjectFromSubGroup(static_cast<std::int32_t>(datum), flurDimmen, true));
    }
    EXPECT_TRUE(ListOf("1/0/2 Flur Dimmen").empty());
    EXPECT_EQ(StoredLinks(2), (std::vector<std::pair<long, int>>{{flurSchalten, 2049}}));

    // The project lost the sub group of the remaining link, not the link: it
    // is dropped at the load with the detail box, and the edit goes on.
    {
        etsdb::Database db;
        ASSERT_TRUE(db.Open(project));
        ASSERT_TRUE(db.Exec(
            ("PRAGMA foreign_keys = OFF; DELETE FROM sub_group WHERE id = " + std::to_string(flurSchalten)).c_str()));
    }
    Edit("action ABeenden\n");
    const std::string log = ReadFile(dir.File("ui.log"));
    EXPECT_NE(log.find("TDeviceInstanz::UpdateObjectAssociations"), std::string::npos) << log;
    EXPECT_TRUE(StoredLinks(2).empty());
}

TEST_F(GroupAddressProgramTest, TheHostsLinkAndUnlinkChangeTheProjectFirstSoAReloadKeepsThem)
{
    Edit("action ABeenden\n");
    const std::int64_t datum = DeviceObject(57);
    ASSERT_GT(datum, 0);
    const long a = SubGroup(1, 0, 1), c = SubGroup(1, 0, 3);
    ASSERT_GT(a, 0);
    const std::string linkA = " 1 57 " + std::to_string(a), linkC = " 1 57 " + std::to_string(c);

    EXPECT_EQ(Request("link" + linkA), "result=1 finished=1\n");
    EXPECT_EQ(Request("link" + linkC), "result=1 finished=1\n");
    // Appended in the project, the first link sending; in the object alike.
    EXPECT_EQ(ProjectLinks(datum), (std::vector<std::pair<long, bool>>{{a, true}, {c, false}}));
    EXPECT_EQ(StoredLinks(2), (std::vector<std::pair<long, int>>{{a, 2049}, {c, 2051}}));

    // A reload reads the links from the project: both stay.
    const std::vector<std::string> users = ListOf("1/0/3 Küche Schalten");
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].substr(users[0].size() - 11), "1/0/1;1/0/3") << users[0];
    EXPECT_EQ(StoredLinks(2), (std::vector<std::pair<long, int>>{{a, 2049}, {c, 2051}}));

    // Unlinking the sending link: the other moves up in the project and in
    // the object and sends in both, and stays so after a reload.
    EXPECT_EQ(Request("unlink" + linkA), "result=1 finished=1\n");
    EXPECT_EQ(ProjectLinks(datum), (std::vector<std::pair<long, bool>>{{c, true}}));
    EXPECT_EQ(StoredLinks(2), (std::vector<std::pair<long, int>>{{c, 2051}}));
    EXPECT_TRUE(ListOf("1/0/1 Flur Schalten").empty());
    EXPECT_EQ(StoredLinks(2), (std::vector<std::pair<long, int>>{{c, 2051}}));

    // A link the project has already (a request repeated) is answered as
    // made and changes nothing; one it does not take (a sub group it lacks)
    // is refused by the host before delivery: project and stored data stay
    // as they were, and the device is not asked.
    EXPECT_EQ(Request("link" + linkC), "result=1 finished=1\n");
    EXPECT_EQ(ProjectLinks(datum), (std::vector<std::pair<long, bool>>{{c, true}}));
    EXPECT_EQ(StoredLinks(2), (std::vector<std::pair<long, int>>{{c, 2051}}));
    std::remove(dir.File("ui.log").c_str());
    const auto [code, out] = Host({"session"}, "link 1 57 7777777\nstop\n");
    EXPECT_EQ(code, 1) << out;
    EXPECT_EQ(out.find("result=1"), std::string::npos) << out;
    EXPECT_TRUE(UiLogLines("MessageBox").empty());
    EXPECT_EQ(ProjectLinks(datum), (std::vector<std::pair<long, bool>>{{c, true}}));
    EXPECT_EQ(StoredLinks(2), (std::vector<std::pair<long, int>>{{c, 2051}}));
}

}  // namespace
