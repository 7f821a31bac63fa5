// The main window's link and jump commands in the whole program: etshost
// delivers the edit request, a UI script selects a communication object,
// links it to a new group address through the link dialog or jumps to an
// object by its number; the UI log, the project database and the stored
// records show the result.
#include "platform/ets2cdi/EtsDatabase.h"
#include "tests/mainwindow/ProgrammFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

class GrpAdrProgramTest : public ProgramTest {
protected:
    // The group address main/middle/sub of the project: its sub-group id and
    // name; nothing when the project has no such address.
    struct SubGroup {
        std::int64_t id = 0;
        std::string name;
    };
    std::optional<SubGroup> FindSubGroup(int main, int middle, int sub)
    {
        etsdb::Database db;
        if (!db.Open(project, etsdb::kDefaultBusyTimeoutMs, etsdb::Access::ReadOnly))
            return std::nullopt;
        etsdb::Statement q(db,
                           "SELECT s.id, s.name FROM sub_group s JOIN middle_group m ON s.middle_group_id = m.id "
                           "JOIN main_group h ON m.main_group_id = h.id "
                           "WHERE h.number = ?1 AND m.number = ?2 AND s.number = ?3");
        q.Bind(1, main).Bind(2, middle).Bind(3, sub);
        if (!q.Step())
            return std::nullopt;
        return SubGroup{q.Int(0), q.Text(1)};
    }
    // The object numbers of the device's objects linked to the sub group.
    std::vector<std::int64_t> LinkedObjects(std::int64_t subGroupId)
    {
        std::vector<std::int64_t> out;
        etsdb::Database db;
        if (!db.Open(project, etsdb::kDefaultBusyTimeoutMs, etsdb::Access::ReadOnly))
            return out;
        etsdb::Statement q(db,
                           "SELECT c.object_number FROM sub_to_object l JOIN device_object d ON l.device_object_id = d.id "
                           "JOIN comm_object c ON d.comm_object_id = c.id WHERE l.sub_group_id = ?1 ORDER BY 1");
        q.Bind(1, subGroupId);
        while (q.Step())
            out.push_back(q.Int(0));
        return out;
    }
    std::vector<std::string> Log(const std::string& kind)
    {
        std::vector<std::string> out;
        std::istringstream log(ReadFile(dir.File("ui.log")));
        for (std::string line; std::getline(log, line);)
            if (line.rfind(kind + "|", 0) == 0)
                out.push_back(line);
        return out;
    }
    // The stored records of communication objects (type 806) whose first link
    // is the sub group with that address (fields Param14 and Param15).
    std::size_t RecordsLinkedTo(std::int64_t subGroupId, int address)
    {
        std::size_t n = 0;
        for (const std::string& line : DbLines(Blob())) {
            std::vector<std::string> f;
            std::istringstream in(line);
            for (std::string field; std::getline(in, field, ',');)
                f.push_back(field);
            n += f.size() > 20 && f[2] == "806" && f[19] == std::to_string(subGroupId) &&
                 f[20] == std::to_string(address);
        }
        return n;
    }
};

TEST_F(GrpAdrProgramTest, TheLinkCommandCreatesTheAddressLinksTheObjectAndShowsTheNode)
{
    ASSERT_FALSE(FindSubGroup(1, 0, 9));
    Edit("action Knoten 57: Datum [Empfangen]\n"
         "action ALinkObjToGrpAddr\n"
         "answer Zustand|Adresse=32/0/0|OK\n"  // refused with text 9241: the dialog stays open
         "answer OK\n"                         // the box
         "answer Adresse=1/0/9|Name=Flur Licht|Zustand|OK\n"
         "action Aufklappen Gruppenadressen > 1 Beleuchtung\n"
         "action Aufklappen Gruppenadressen > 1 Beleuchtung > 0 Erdgeschoss\n"
         "action Zustand\n"
         "action ABeenden\n");
    const std::string log = ReadFile(dir.File("ui.log"));
    const std::vector<std::string> dialog = Log("Dialog");
    ASSERT_EQ(dialog.size(), 2u) << log;
    // The proposal: the highest address of the demo project (3/0/2) plus one.
    EXPECT_EQ(dialog[0], "Dialog|Mit Gruppenadresse verbinden|Adresse=3/0/3\\nName=|||");
    EXPECT_EQ(dialog[1], "Dialog|Mit Gruppenadresse verbinden|Adresse=1/0/9\\nName=Flur Licht|||");
    const std::vector<std::string> boxes = Log("MessageBox");
    ASSERT_EQ(boxes.size(), 1u) << log;
    EXPECT_EQ(boxes[0], "MessageBox|Fehler|Es wurde eine ungültige Gruppenadresse eingegeben!|Error|OK|OK");
    EXPECT_EQ(Log("ShowModal").size(), 2u) << log;
    EXPECT_TRUE(Log("Script").empty()) << log;

    const auto sub = FindSubGroup(1, 0, 9);
    ASSERT_TRUE(sub) << log;
    EXPECT_EQ(sub->name, "Flur Licht");
    EXPECT_EQ(LinkedObjects(sub->id), (std::vector<std::int64_t>{57}));
    EXPECT_FALSE(FindSubGroup(3, 0, 3)) << "the proposal was not taken";

    const std::vector<State> states = States();
    ASSERT_EQ(states.size(), 1u) << log;
    const std::vector<std::string> tree = states[0].Part("Baum:");
    EXPECT_NE(std::find(tree.begin(), tree.end(), "      1/0/9 Flur Licht"), tree.end()) << log;
    EXPECT_EQ(RecordsLinkedTo(sub->id, 1 * 2048 + 0 * 256 + 9), 1u);
}

TEST_F(GrpAdrProgramTest, WithoutAnAddressTheProposalIsTakenAndCancelCreatesNothing)
{
    Edit("action Knoten Anzeige\n"
         "action ALinkObjToGrpAddr\n"  // no communication object selected: no dialog
         "action Knoten 150: Datum [Senden]\n"
         "action ALinkObjToGrpAddr\n"
         "answer Cancel\n"
         "action ALinkObjToGrpAddr\n"
         "answer OK\n"
         // An address the project has: the object is linked to it.
         "action Knoten 58: Uhrzeit [Empfangen]\n"
         "action ALinkObjToGrpAddr\n"
         "answer OK Adresse=3/0/2|Name=Neu\n"
         "action ABeenden\n");
    const std::string log = ReadFile(dir.File("ui.log"));
    EXPECT_TRUE(Log("MessageBox").empty()) << log;
    EXPECT_EQ(Log("ShowModal").size(), 3u) << log;
    const auto existing = FindSubGroup(3, 0, 2);
    ASSERT_TRUE(existing);
    EXPECT_EQ(existing->name, "Uhrzeit");
    EXPECT_EQ(LinkedObjects(existing->id), (std::vector<std::int64_t>{58}));
    const auto sub = FindSubGroup(3, 0, 3);
    ASSERT_TRUE(sub) << log;
    EXPECT_EQ(LinkedObjects(sub->id), (std::vector<std::int64_t>{150}));
    EXPECT_EQ(RecordsLinkedTo(sub->id, 3 * 2048 + 3), 1u);
    EXPECT_FALSE(FindSubGroup(3, 0, 4)) << "Cancel created nothing";
}

TEST_F(GrpAdrProgramTest, TheJumpSelectsTheObjectOrReportsThatItIsNotThere)
{
    Edit("action ASearchCommObject\n"
         "answer OK +151\n"
         "action Zustand\n"
         "action ASearchCommObject\n"
         "answer OK 9999\n"
         "answer OK\n"  // the box
         "action ASearchCommObject\n"
         "answer OK drei\n"
         "answer OK\n"
         "action ASearchCommObject\n"
         "answer OK -3\n"
         "answer OK\n"
         "action ASearchCommObject\n"
         "answer Cancel\n"
         "action ABeenden\n");
    const std::string log = ReadFile(dir.File("ui.log"));
    const std::vector<State> states = States();
    ASSERT_EQ(states.size(), 1u) << log;
    EXPECT_TRUE(states[0].Has("  151: Uhrzeit [Senden] [*]")) << log;
    const std::vector<std::string> boxes = Log("MessageBox");
    EXPECT_EQ(boxes, (std::vector<std::string>(3, "MessageBox|Gehe zu Objekt|Objekt nicht gefunden.||OK|OK")))
        << log;
    EXPECT_EQ(Log("ShowModal").size(), 5u) << log;
}

}  // namespace
