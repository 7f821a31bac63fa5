// The device-data import in the whole program, driven through etshost and a
// UI script: data whose group addresses the project lacks open the
// group-address check; what it decides reaches the project database and the
// stored records, and its Cancel leaves both as they were.
#include "platform/ets2cdi/EtsDatabase.h"
#include "tests/mainwindow/ProgrammFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> f;
    std::string cur;
    for (char ch : line) {
        if (ch == ',') {
            f.push_back(cur);
            cur.clear();
        } else if (ch != '\r') {
            cur += ch;
        }
    }
    f.push_back(cur);
    return f;
}

std::string Joined(const std::vector<std::string>& f)
{
    std::string out;
    for (const auto& x : f)
        out += (out.empty() ? "" : ",") + x;
    return out;
}

// Record fields: 2 Typ, 9 Param4 (the object number), 19 Param14 (the
// sub-group id of the first link), 20 Param15 (its address).
constexpr std::size_t kTyp = 2, kNummer = 9, kSubGroup = 19, kAdresse = 20;

constexpr int Ga(int main, int middle, int sub) { return main * 2048 + middle * 256 + sub; }

class ImportProgramTest : public ProgramTest {
protected:
    std::string Log() { return ReadFile(dir.File("ui.log")); }
    std::vector<std::string> Log(const std::string& kind)
    {
        std::vector<std::string> out;
        std::istringstream log(Log());
        for (std::string line; std::getline(log, line);)
            if (line.rfind(kind + "|", 0) == 0)
                out.push_back(line);
        return out;
    }
    std::string Request(const std::string& line)
    {
        const auto [code, out] = Host({"session"}, line + "\nstop\n", "# keine Antworten\n");
        EXPECT_EQ(code, 0) << out;
        return out;
    }
    std::optional<std::int64_t> SubGroup(int main, int middle, int sub)
    {
        etsdb::Database db;
        if (!db.Open(project, etsdb::kDefaultBusyTimeoutMs, etsdb::Access::ReadOnly))
            return std::nullopt;
        etsdb::Statement q(db,
                           "SELECT s.id FROM sub_group s JOIN middle_group m ON s.middle_group_id = m.id "
                           "JOIN main_group h ON m.main_group_id = h.id "
                           "WHERE h.number = ?1 AND m.number = ?2 AND s.number = ?3");
        q.Bind(1, main).Bind(2, middle).Bind(3, sub);
        if (!q.Step())
            return std::nullopt;
        return q.Int(0);
    }
    // The sub groups device 1's object is linked to in the project, by place.
    std::vector<std::int64_t> ProjectLinks(int objectNumber)
    {
        std::vector<std::int64_t> out;
        etsdb::Database db;
        if (!db.Open(project, etsdb::kDefaultBusyTimeoutMs, etsdb::Access::ReadOnly))
            return out;
        etsdb::Statement q(db,
                           "SELECT l.sub_group_id FROM sub_to_object l JOIN device_object d ON l.device_object_id = "
                           "d.id JOIN comm_object c ON d.comm_object_id = c.id WHERE d.device_id = 1 AND "
                           "c.object_number = ?1 ORDER BY l.position");
        q.Bind(1, objectNumber);
        while (q.Step())
            out.push_back(q.Int(0));
        return out;
    }
    // The device's stored data without the time of writing, which every
    // store renews.
    std::string StoredData()
    {
        std::string blob = Blob();
        const auto p = blob.find("\r\nCreate=");
        if (p != std::string::npos)
            blob.erase(p + 2, blob.find("\r\n", p + 2) - p);
        return blob;
    }
    // Every row of every table of the project, as text; the devices' data
    // are left to StoredData.
    std::string ProjectDump()
    {
        etsdb::Database db;
        if (!db.Open(project, etsdb::kDefaultBusyTimeoutMs, etsdb::Access::ReadOnly))
            return "nicht lesbar";
        std::vector<std::string> tables;
        {
            etsdb::Statement t(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
            while (t.Step())
                tables.push_back(t.Text(0));
        }
        std::string out;
        for (const std::string& table : tables) {
            std::string columns;
            {
                etsdb::Statement c(db, "SELECT name FROM pragma_table_info(?1)");
                c.Bind(1, table);
                while (c.Step())
                    if (table != "device" || c.Text(0) != "blob")
                        columns += (columns.empty() ? "quote(" : " || ',' || quote(") + c.Text(0) + ")";
            }
            etsdb::Statement rows(db, ("SELECT " + columns + " FROM " + table + " ORDER BY rowid").c_str());
            out += "[" + table + "]\n";
            while (rows.Step())
                out += rows.Text(0) + "\n";
        }
        return out;
    }
    // The stored record of device 1's communication object with that number.
    std::vector<std::string> Record(int objectNumber)
    {
        for (const std::string& line : DbLines(Blob())) {
            const auto f = Fields(line);
            if (f.size() > kAdresse && f[kTyp] == "806" && f[kNummer] == std::to_string(objectNumber))
                return f;
        }
        return {};
    }
    // Device 1's data written by the export command, each record changed
    // by `change`, as a data file for the import command.
    std::string DataFile(const std::function<void(std::vector<std::string>&)>& change)
    {
        const std::string exported = dir.File("Export.bu116");
        Edit("action AExport\nanswer " + exported + "\nanswer OK\naction ABeenden\n");
        const std::string data = ReadFile(exported);
        EXPECT_NE(data.find("<DB>"), std::string::npos) << Log();
        std::string out;
        std::istringstream in(data);
        bool db = false;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("</DB>", 0) == 0)
                db = false;
            if (db) {
                auto f = Fields(line);
                change(f);
                line = Joined(f) + "\r";
            }
            if (line.rfind("<DB>", 0) == 0)
                db = true;
            out += line + "\n";
        }
        const std::string file = dir.File("Daten.bu116");
        std::ofstream(file, std::ios::binary) << out;
        return file;
    }
    static std::string ImportCommand(const std::string& file)
    {
        return "action AImport\nanswer Yes\nanswer " + file + "\nanswer OK Import mit ETS-Gruppenadressen\n";
    }
};

// Objects 57, 58 and 0 linked in the project to 1/0/1, 1/0/3 and 1/1/1; the
// data file has them at 1/0/9, 1/0/10 and 5/2/7, which the project lacks
// (main group 5 too).
class MissingAddresses : public ImportProgramTest {
protected:
    std::string file;
    std::int64_t sub101 = 0, sub102 = 0, sub103 = 0, sub111 = 0;

    void SetUp() override
    {
        ImportProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        Edit("action ABeenden\n");
        sub101 = SubGroup(1, 0, 1).value_or(0);
        sub102 = SubGroup(1, 0, 2).value_or(0);
        sub103 = SubGroup(1, 0, 3).value_or(0);
        sub111 = SubGroup(1, 1, 1).value_or(0);
        ASSERT_GT(sub101 * sub102 * sub103 * sub111, 0);
        ASSERT_EQ(Request("link 1 57 " + std::to_string(sub101)), "result=1 finished=1\nresult=0 finished=1\n");
        ASSERT_EQ(Request("link 1 58 " + std::to_string(sub103)), "result=1 finished=1\nresult=0 finished=1\n");
        ASSERT_EQ(Request("link 1 0 " + std::to_string(sub111)), "result=1 finished=1\nresult=0 finished=1\n");
        file = DataFile([](std::vector<std::string>& f) {
            if (f.size() <= kAdresse || f[kTyp] != "806")
                return;
            if (f[kAdresse] == std::to_string(Ga(1, 0, 1)))
                f[kAdresse] = std::to_string(Ga(1, 0, 9));
            else if (f[kAdresse] == std::to_string(Ga(1, 0, 3)))
                f[kAdresse] = std::to_string(Ga(1, 0, 10));
            else if (f[kAdresse] == std::to_string(Ga(1, 1, 1)))
                f[kAdresse] = std::to_string(Ga(5, 2, 7));
        });
        ASSERT_FALSE(HasFailure()) << Log();
        ASSERT_FALSE(SubGroup(1, 0, 9));
        ASSERT_FALSE(SubGroup(1, 0, 10));
        ASSERT_FALSE(SubGroup(5, 2, 7));
        ASSERT_EQ(ProjectLinks(57), std::vector<std::int64_t>{sub101});
        ASSERT_EQ(ProjectLinks(58), std::vector<std::int64_t>{sub103});
        ASSERT_EQ(ProjectLinks(0), std::vector<std::int64_t>{sub111});
    }
};

TEST_F(MissingAddresses, TheCheckCreatesMissingAddressesMovesOneAndTheObjectsAreLinked)
{
    Edit(ImportCommand(file) +
         // One entry moved to an address the project has, the others created.
         "answer Zustand|Ändern=1/0/10|Zustand|Erzeugen|Zustand|OK\n"
         "answer OK Adresse=1/0/2\n"
         "answer OK\n"  // "Import beendet"
         "action Aufklappen Gruppenadressen\n"
         "action Aufklappen Gruppenadressen > 1 Beleuchtung\n"
         "action Aufklappen Gruppenadressen > 1 Beleuchtung > 0 Erdgeschoss\n"
         "action Aufklappen Gruppenadressen > 5 Hauptgruppe 5\n"
         "action Aufklappen Gruppenadressen > 5 Hauptgruppe 5 > 2 Mittelgruppe 2\n"
         "action Zustand\n"
         "action ABeenden\n");
    const std::vector<std::string> dialog = Log("Dialog");
    ASSERT_EQ(dialog.size(), 3u) << Log();
    const std::string caption = "Dialog|Gruppenadressen prüfen|";
    EXPECT_EQ(dialog[0], caption + "Einträge=1/0/9;;3 Byte;fehlt / 1/0/10;;3 Byte;fehlt / 5/2/7;;1 Bit;fehlt"
                                   "\\nAnlegen=\\nÄndern=|||");
    EXPECT_EQ(dialog[1], caption + "Einträge=1/0/9;;3 Byte;fehlt / 1/0/10;1/0/2;3 Byte;Ok / 5/2/7;;1 Bit;fehlt"
                                   "\\nAnlegen=\\nÄndern=|||");
    EXPECT_EQ(dialog[2],
              caption + "Einträge=1/0/9;1/0/9;3 Byte;Ok / 1/0/10;1/0/2;3 Byte;Ok / 5/2/7;5/2/7;1 Bit;Ok"
                        "\\nAnlegen=1/0/9;5/2/7\\nÄndern=|||");
    EXPECT_NE(Log().find("ShowModal|Gruppenadresse wechseln|TFDlgGrpAddrChange|||OK Adresse=1/0/2\n"),
              std::string::npos)
        << Log();
    EXPECT_NE(Log().find("ShowModal|Gruppenadressen prüfen|TFDlgGaCheck|||Zustand\\|"), std::string::npos) << Log();
    EXPECT_NE(Log().find("MessageBox|Import|Import beendet|"), std::string::npos) << Log();
    EXPECT_TRUE(Log("Script").empty()) << Log();
    const std::vector<State> states = States();
    ASSERT_EQ(states.size(), 1u) << Log();
    // The windows show the new addresses.
    EXPECT_TRUE(states[0].Has("      1/0/9 Neue Untergruppe")) << Log();
    EXPECT_TRUE(states[0].Has("      5/2/7 Neue Untergruppe")) << Log();
    EXPECT_FALSE(states[0].Has("      1/0/10 Neue Untergruppe")) << Log();

    // 1/0/9 and 5/2/7 are in the project, 1/0/10 is not; the objects are
    // linked to their new addresses only.
    const auto sub109 = SubGroup(1, 0, 9), sub527 = SubGroup(5, 2, 7);
    ASSERT_TRUE(sub109 && sub527) << Log();
    EXPECT_FALSE(SubGroup(1, 0, 10));
    EXPECT_EQ(ProjectLinks(57), std::vector<std::int64_t>{*sub109});
    EXPECT_EQ(ProjectLinks(58), std::vector<std::int64_t>{sub102});
    EXPECT_EQ(ProjectLinks(0), std::vector<std::int64_t>{*sub527});
    const auto r57 = Record(57), r58 = Record(58), r0 = Record(0);
    ASSERT_FALSE(r57.empty() || r58.empty() || r0.empty());
    EXPECT_EQ(r57[kSubGroup], std::to_string(*sub109));
    EXPECT_EQ(r57[kAdresse], std::to_string(Ga(1, 0, 9)));
    EXPECT_EQ(r58[kSubGroup], std::to_string(sub102));
    EXPECT_EQ(r58[kAdresse], std::to_string(Ga(1, 0, 2)));
    EXPECT_EQ(r0[kSubGroup], std::to_string(*sub527));
    EXPECT_EQ(r0[kAdresse], std::to_string(Ga(5, 2, 7)));
}

TEST_F(MissingAddresses, CancelInTheCheckLeavesDeviceAndProjectAsTheyWere)
{
    const std::string stored = StoredData();
    const std::string before = ProjectDump();
    Edit(ImportCommand(file) + "answer Erzeugen|Cancel\naction ABeenden\n");
    EXPECT_NE(Log().find("ShowModal|Gruppenadressen prüfen|TFDlgGaCheck|||Erzeugen\\|Cancel\n"), std::string::npos)
        << Log();
    EXPECT_EQ(Log().find("Import beendet"), std::string::npos) << Log();
    EXPECT_EQ(Log("MessageBox").size(), 1u) << "only the question before the import: " << Log();
    EXPECT_EQ(StoredData(), stored);
    EXPECT_EQ(ProjectDump(), before);
    EXPECT_FALSE(SubGroup(1, 0, 9));
}

}  // namespace
