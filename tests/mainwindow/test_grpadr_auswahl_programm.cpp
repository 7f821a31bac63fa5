// The group addresses of a communication object in the whole program:
// etshost delivers the edit request, the UI script selects the object,
// presses the button of its grid row "Gruppenadressen" and answers the
// selection dialog; the links land in the project database and in the
// object's record, in the order of the dialog's right list.
#include "platform/ets2cdi/EtsDatabase.h"
#include "tests/fakes/ProjectDb.h"
#include "tests/fakes/RecordFields.h"
#include "tests/mainwindow/ProgrammFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

class GrpAdrAuswahlProgramm : public ProgramTest {
protected:
    long Sub(int m, int middle, int s) { return ProjectSubGroupId(project, m, middle, s); }
    // The project's links of the device's object of the number: (sub group,
    // sending) by position.
    std::vector<std::pair<long, bool>> EtsLinks(int objectNumber)
    {
        etsdb::Database db;
        EXPECT_TRUE(db.Open(project));
        etsdb::Statement st(db,
                            "SELECT so.sub_group_id, so.sending FROM sub_to_object so JOIN device_object d ON "
                            "d.id = so.device_object_id JOIN comm_object c ON c.id = d.comm_object_id "
                            "WHERE c.object_number = ?1 ORDER BY so.position");
        st.Bind(1, static_cast<std::int64_t>(objectNumber));
        std::vector<std::pair<long, bool>> out;
        while (st.Step())
            out.emplace_back(static_cast<long>(st.Int(0)), st.Int(1) != 0);
        return out;
    }
};

TEST_F(GrpAdrAuswahlProgramm, TheGridRowsButtonAssignsAddressesThroughTheSelectionDialogInOrder)
{
    // 3/0/9 does not exist: searched, created with its name, then both
    // assigned; the right list (and so the links) runs by address.
    Edit("action Knoten 57: Datum [Empfangen]\n"
         "action Zustand\n"
         "action Knopf Gruppenadressen\n"
         "answer Suchen=3/0/9|OK Zugewiesen=3/0/9;3/0/1\n"
         "answer Yes\n"
         "answer OK Datum Reserve\n"
         "action Zustand\n"
         "action Knopf Objektnummer\n"
         "action ABeenden\n");
    const std::string log = ReadFile(dir.File("ui.log"));
    const std::vector<State> states = States();
    ASSERT_EQ(states.size(), 2u) << log;
    EXPECT_TRUE(states[0].Has("Gruppenadressen=")) << log;
    EXPECT_TRUE(states[1].Has("Gruppenadressen=3/0/1; 3/0/9")) << log;
    EXPECT_NE(log.find("ShowModal|Gruppenadressen|TDlgSelGrpAddr|||Suchen=3/0/9\\|OK Zugewiesen=3/0/9;3/0/1"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("ShowModal|Gruppenadresse anlegen|TDlgMyInputQuery|||OK Datum Reserve"), std::string::npos);
    // A row without a button says so.
    EXPECT_NE(log.find("Script|action Knopf Objektnummer|die Zeile Objektnummer hat keinen Knopf"), std::string::npos)
        << log;
    // The new address shows in the tree.
    EXPECT_TRUE(states[1].Has("      3/0/9 Datum Reserve")) << log;

    const long datum = Sub(3, 0, 1), neu = Sub(3, 0, 9);
    ASSERT_GT(neu, 0);
    using Links = std::vector<std::pair<long, bool>>;
    EXPECT_EQ(EtsLinks(57), (Links{{datum, true}, {neu, false}}));

    // The object's record: the first link in the object, the second in its
    // continuation record.
    const std::vector<std::string> lines = DbLines(Blob());
    std::string objekt, folge;
    for (const std::string& l : lines) {
        const std::vector<std::string> f = Fields(l);
        if (f.size() > 20 && f[2] == "806" && f[9] == "57")  // Typ, Param4 (the object number)
            objekt = l;
    }
    ASSERT_FALSE(objekt.empty()) << Blob();
    EXPECT_NE(objekt.find("," + std::to_string(datum) + ",6145,"), std::string::npos) << objekt;
    // Next names the continuation record (Typ 1 below the object).
    const std::string next = Fields(objekt)[5];
    for (const std::string& l : lines)
        if (const std::vector<std::string> f = Fields(l); f.size() > 20 && f[0] == next && f[2] == "1")
            folge = l;
    EXPECT_NE(folge.find("," + std::to_string(neu) + ",6153,"), std::string::npos) << Blob();
}

}  // namespace
