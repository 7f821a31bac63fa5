// The device-data import in the whole program, driven through etshost and a
// UI script: data whose group addresses the project lacks open the
// group-address check; what it decides reaches the project database and the
// stored records, and its Cancel leaves both as they were.
#include "host/HostProject.h"
#include "platform/ets2cdi/EtsDatabase.h"
#include "tests/mainwindow/ProgrammFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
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

// Record fields: 0 Handle, 2 Typ, 3 Parent, 5 Next, 9 Param4 (the object
// number), 19 Param14 (the sub-group id of a link), 20 Param15 (its address).
constexpr std::size_t kTyp = 2, kParent = 3, kNext = 5, kNummer = 9, kSubGroup = 19, kAdresse = 20;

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
    // The sub groups a device's object is linked to in the project, by place.
    std::vector<std::int64_t> ProjectLinks(int objectNumber, int device = 1)
    {
        std::vector<std::int64_t> out;
        etsdb::Database db;
        if (!db.Open(project, etsdb::kDefaultBusyTimeoutMs, etsdb::Access::ReadOnly))
            return out;
        etsdb::Statement q(db,
                           "SELECT l.sub_group_id FROM sub_to_object l JOIN device_object d ON l.device_object_id = "
                           "d.id JOIN comm_object c ON d.comm_object_id = c.id WHERE d.device_id = ?2 AND "
                           "c.object_number = ?1 ORDER BY l.position");
        q.Bind(1, objectNumber).Bind(2, device);
        while (q.Step())
            out.push_back(q.Int(0));
        return out;
    }
    // The device's stored data without the time of writing, which a store
    // of changed data renews.
    std::string StoredData(int device = 1)
    {
        std::string blob = Host({"blob", QString::number(device)}).second;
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
    // The stored record of a device's communication object with that number.
    std::vector<std::string> Record(int objectNumber, int device = 1)
    {
        for (const std::string& line : DbLines(Host({"blob", QString::number(device)}).second)) {
            const auto f = Fields(line);
            if (f.size() > kAdresse && f[kTyp] == "806" && f[kNummer] == std::to_string(objectNumber))
                return f;
        }
        return {};
    }
    // The links a device's stored records give its communication object:
    // the object's record and the records its chain leads to, each as
    // "<sub-group id>:<address>"; and the number of continuation records of
    // the object, chained or not.
    struct StoredLinks {
        std::vector<std::string> links;
        int continuations = 0;
    };
    StoredLinks LinksOf(int objectNumber, int device)
    {
        std::map<std::string, std::vector<std::string>> byHandle;
        for (const std::string& line : DbLines(Host({"blob", QString::number(device)}).second)) {
            const auto f = Fields(line);
            if (f.size() > kAdresse)
                byHandle[f[0]] = f;
        }
        StoredLinks out;
        const auto object = Record(objectNumber, device);
        if (object.empty())
            return out;
        for (const auto& [handle, f] : byHandle)
            out.continuations += f[kTyp] == "1" && f[kParent] == object[0];
        std::set<std::string> seen;
        for (auto f = object; !f.empty() && seen.insert(f[0]).second;) {
            if (f[kAdresse] != "0")
                out.links.push_back(f[kSubGroup] + ":" + f[kAdresse]);
            const auto next = byHandle.find(f[kNext]);
            f = next == byHandle.end() ? std::vector<std::string>{} : next->second;
        }
        return out;
    }
    // Device data with each record changed by `change`.
    static std::string ChangeRecords(const std::string& data,
                                     const std::function<void(std::vector<std::string>&)>& change)
    {
        EXPECT_NE(data.find("<DB>"), std::string::npos);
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
        return out;
    }
    // Device 1's data written by the export command, each record changed
    // by `change`, as a data file for the import command.
    std::string DataFile(const std::function<void(std::vector<std::string>&)>& change)
    {
        const std::string exported = dir.File("Export.bu116");
        Edit("action AExport\nanswer " + exported + "\nanswer OK\naction ABeenden\n");
        const std::string file = dir.File("Daten.bu116");
        std::ofstream(file, std::ios::binary) << ChangeRecords(ReadFile(exported), change);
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
        for (const std::int64_t id : {sub101, sub102, sub103, sub111})
            ASSERT_GT(id, 0) << "a sub group of the demo project is missing";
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

TEST_F(MissingAddresses, TheChangeDialogShowsItsRefusalWhileItIsOpen)
{
    // The import collects its own boxes until it ends; the change dialog's
    // answer to an invalid address comes at once and takes its answer, and
    // the dialog, still open, takes the next one.
    Edit(ImportCommand(file) +
         "answer Ändern=1/0/10|Zustand|Cancel\n"
         "answer OK Adresse=32/0/1\n"
         "answer OK\n"  // 9241
         "answer Cancel\n"
         "action ABeenden\n");
    const std::string box = "MessageBox|Fehler|Es wurde eine ungültige Gruppenadresse eingegeben!|Error|OK|OK\n";
    const std::string change = "ShowModal|Gruppenadresse wechseln|TFDlgGrpAddrChange|||";
    const auto atBox = Log().find(box);
    ASSERT_NE(atBox, std::string::npos) << Log();
    EXPECT_LT(atBox, Log().find(change + "OK Adresse=32/0/1\n")) << Log();
    EXPECT_NE(Log().find(change + "Cancel\n"), std::string::npos) << Log();
    EXPECT_NE(Log().find("ShowModal|Gruppenadressen prüfen|TFDlgGaCheck|||Ändern=1/0/10\\|Zustand\\|Cancel\n"),
              std::string::npos)
        << Log();
    EXPECT_TRUE(Log("Script").empty()) << Log();
}

TEST_F(MissingAddresses, InTwoLevelsTheCreatedAddressesShowUnderTheirMainGroups)
{
    // 1/0/9 and 1/0/10 lie in a middle group the project has, 5/2/7 in a
    // main and a middle group the check creates; two levels show them all
    // right below their main group, written main/sub.
    Edit("action AGaStrategie\nanswer OK Zweistufig\n" + ImportCommand(file) +
         "answer Erzeugen|OK\n"
         "answer OK\n"  // "Import beendet"
         "action Aufklappen Gruppenadressen\n"
         "action Aufklappen Gruppenadressen > 1 Beleuchtung\n"
         "action Aufklappen Gruppenadressen > 5 Hauptgruppe 5\n"
         "action Zustand\n"
         "action ABeenden\n");
    ASSERT_TRUE(SubGroup(5, 2, 7)) << Log();
    const std::vector<State> states = States();
    ASSERT_EQ(states.size(), 1u) << Log();
    EXPECT_TRUE(states[0].Has("    1/9 Neue Untergruppe")) << Log();
    EXPECT_TRUE(states[0].Has("    1/10 Neue Untergruppe")) << Log();
    EXPECT_TRUE(states[0].Has("    5/519 Neue Untergruppe")) << Log();
    EXPECT_TRUE(Log("Script").empty()) << Log();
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

// An object linked to three group addresses: the host's import request
// converts every link of the device it imports into and names the one whose
// address the project lacks; its data then take the project's links of the
// object, whose function stays, all of them. Its copy request keeps none
// and leaves the project's links. The links after an object's first are
// stored in records of their own, which the object reads through the main
// window.
TEST_F(ImportProgramTest, ImportAndCopyRequestsReadEveryLinkOfAnObject)
{
    Edit("action ABeenden\n");
    std::vector<std::int64_t> subs;
    std::vector<std::string> links;
    for (int sub = 1; sub <= 3; ++sub) {
        subs.push_back(SubGroup(1, 0, sub).value_or(0));
        links.push_back(std::to_string(subs.back()) + ":" + std::to_string(Ga(1, 0, sub)));
    }
    const std::string done = "result=1 finished=1\nresult=0 finished=1\n";
    for (std::int64_t sub : subs)
        ASSERT_EQ(Request("link 1 57 " + std::to_string(sub)), done);
    ASSERT_EQ(ProjectLinks(57, 1), subs);
    ASSERT_EQ(LinksOf(57, 1).links, links);
    ASSERT_EQ(LinksOf(57, 1).continuations, 2);
    const std::string source = StoredData(1);

    // The exported data as from another project: other sub-group ids, and
    // the third address one this project lacks.
    ASSERT_EQ(Request("export 1").rfind("result=1 finished=1\nfile=", 0), 0u);
    const std::string bup = dir.File("demo.host/1.bup");
    const std::string changed = ChangeRecords(ReadFile(bup), [](std::vector<std::string>& f) {
        if (f.size() <= kAdresse || f[kAdresse] == "0")
            return;
        f[kSubGroup] = "9" + f[kSubGroup];
        if (f[kAdresse] == std::to_string(Ga(1, 0, 3)))
            f[kAdresse] = std::to_string(Ga(1, 0, 9));
    });
    std::ofstream(bup, std::ios::binary) << changed;

    // The targets as the host imports or copies them: the device with its
    // links in the project, without the plug-in's data.
    for (int device : {2, 3}) {
        ASSERT_EQ(Host({"add-device", "--like", "1"}).second, std::to_string(device) + "\n");
        etsdb::Database db;
        ASSERT_TRUE(db.Open(project));
        std::string message;
        for (std::int64_t sub : subs)
            ASSERT_EQ(host::LinkDeviceObject(db, device, 57, sub, message), host::LinkChange::Done) << message;
        ASSERT_EQ(ProjectLinks(57, device), subs);
    }
    // In one run of the plug-in, after an edit of the source.
    std::remove(dir.File("ui.log").c_str());
    const auto [code, out] = Host({"session"}, "edit 1\nimport 2\ncopy 3 1\nstop\n", "action ABeenden\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, "result=1 finished=0\nreturn=1\nresult=1 finished=1\n" + done) << Log();
    EXPECT_NE(Log().find("MessageBox|Fehler|Gruppenadresse konnte nicht konvertiert werden.\\n1/0/9\\n"),
              std::string::npos)
        << Log();

    EXPECT_EQ(LinksOf(57, 2).links, links) << "the import's data take the target's links of the project" << Log();
    EXPECT_EQ(LinksOf(57, 2).continuations, 2);
    EXPECT_EQ(ProjectLinks(57, 2), subs);

    EXPECT_EQ(LinksOf(57, 3).links, links) << "the copy's data take the target's links of the project" << Log();
    EXPECT_EQ(LinksOf(57, 3).continuations, 2);
    EXPECT_EQ(ProjectLinks(57, 3), subs);

    EXPECT_EQ(StoredData(1), source) << "the source is untouched";
    EXPECT_EQ(ProjectLinks(57, 1), subs);
}

// Data whose key 1 dims, imported by the host into a device whose key 1
// switches: the import finds the dimming object not enabled, and before it
// answers sets the project's parameter to the data's value; the objects take
// the ids of the objects it then enables. The project held those objects
// inactive, without links: they keep none, and the data take none from the
// archive (its addresses are device 1's). The next edits open without a word.
TEST_F(ImportProgramTest, AHostImportOfDataNeedingOtherParameterValuesSetsThemInTheProject)
{
    const std::string done = "result=1 finished=1\nresult=0 finished=1\n";
    Edit("action Knoten Taste 1\naction Zelle Funktion=Dimmen\naction ABeenden\n");
    ASSERT_TRUE(Log("Script").empty()) << Log();
    const std::int64_t sub101 = SubGroup(1, 0, 1).value_or(0);
    ASSERT_GT(sub101, 0);
    ASSERT_EQ(Request("link 1 0 " + std::to_string(sub101)), done);
    ASSERT_EQ(Request("export 1").rfind("result=1 finished=1\nfile=", 0), 0u);
    // Device 2 switches; device 3 is made like it, and the host imports
    // device 1's archive into it.
    ASSERT_EQ(Host({"add-device"}).second, "2\n");
    ASSERT_NE(Host({"session"}, "edit 2\nstop\n", "action ABeenden\n").second.find("return=1"), std::string::npos);
    ASSERT_EQ(Host({"add-device", "--like", "2"}).second, "3\n");
    std::ofstream(dir.File("demo.host/2.bup"), std::ios::binary) << ReadFile(dir.File("demo.host/1.bup"));

    // The value of key 1's function parameter, and what the project holds
    // of the device's enabled object of a number: its id and its links.
    const auto function = [&] {
        etsdb::Database db;
        EXPECT_TRUE(db.Open(project, etsdb::kDefaultBusyTimeoutMs, etsdb::Access::ReadOnly));
        return db
            .QueryInt("SELECT v.value FROM device_param v JOIN parameter p ON v.parameter_id = p.id "
                      "WHERE v.device_id = 3 AND p.display_order = 100")
            .value_or(-1);
    };
    struct Enabled {
        std::int64_t id = 0;
        std::vector<std::int64_t> links;
    };
    const auto enabled = [&](int objectNumber) {
        Enabled out;
        etsdb::Database db;
        EXPECT_TRUE(db.Open(project, etsdb::kDefaultBusyTimeoutMs, etsdb::Access::ReadOnly));
        out.id = db.QueryInt("SELECT d.id FROM device_object d JOIN comm_object c ON d.comm_object_id = c.id "
                             "WHERE d.device_id = 3 AND d.active = 1 AND c.object_number = ?1",
                             {objectNumber})
                     .value_or(0);
        etsdb::Statement q(db,
                           "SELECT sub_group_id FROM sub_to_object WHERE device_object_id = ?1 ORDER BY position");
        q.Bind(1, out.id);
        while (q.Step())
            out.links.push_back(q.Int(0));
        return out;
    };
    ASSERT_EQ(function(), 1);
    ASSERT_EQ(enabled(1).id, 0) << "key 1 switches: no object 1";

    std::remove(dir.File("ui.log").c_str());
    EXPECT_EQ(Request("import 3"), done) << Log();
    EXPECT_NE(Log().find("MessageBox|Fehler|Objekt nicht gefunden.\\n1: Taste 1 [Dimmen]\\n"), std::string::npos)
        << Log();

    // The project agrees with the imported data, and the stored records name
    // the project's objects.
    EXPECT_EQ(function(), 2);
    const Enabled o0 = enabled(0), o1 = enabled(1);
    ASSERT_GT(o0.id, 0);
    ASSERT_GT(o1.id, 0);
    EXPECT_EQ(Record(0, 3).at(15), std::to_string(o0.id));
    EXPECT_EQ(Record(1, 3).at(15), std::to_string(o1.id));
    EXPECT_EQ(o0.links, std::vector<std::int64_t>{});
    EXPECT_EQ(LinksOf(0, 3).links, std::vector<std::string>{});

    // The next edit opens what was imported without a word.
    std::remove(dir.File("ui.log").c_str());
    EXPECT_EQ(Host({"session"}, "edit 3\nstop\n", "action Knoten Taste 1\naction Zustand\naction ABeenden\n").second,
              "result=1 finished=0\nreturn=1\nresult=0 finished=1\n")
        << Log();
    EXPECT_TRUE(Log("MessageBox").empty()) << Log();
    ASSERT_EQ(States().size(), 1u) << Log();
    EXPECT_EQ(States()[0].Part("Parameter:"), (std::vector<std::string>{"Funktion=Dimmen", "Status-LED=Aus"}));
    EXPECT_EQ(function(), 2);
    EXPECT_EQ(enabled(0).links, std::vector<std::int64_t>{});
    EXPECT_EQ(LinksOf(0, 3).links, std::vector<std::string>{});
}

}  // namespace

namespace {

// Data of the older product family: key 1 with its status object, pair 2 a
// rocker; key 1's switching object linked to 1/0/1, rocker 2's status object
// to 1/0/2, key 1's status object to nothing.
class OlderFamily : public ImportProgramTest {
protected:
    std::int64_t sub101 = 0, sub102 = 0;

    void SetUp() override
    {
        ImportProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        Edit("action Knoten Taste 1\n"
             "action Zelle Status-LED=über Statusobjekt\n"
             "action Knoten Bedienung\n"
             "action Zelle Tastenpaar 2=Wippe\n"
             "action ABeenden\n");
        ASSERT_TRUE(Log("Script").empty()) << Log();
        sub101 = SubGroup(1, 0, 1).value_or(0);
        sub102 = SubGroup(1, 0, 2).value_or(0);
        for (const std::int64_t id : {sub101, sub102})
            ASSERT_GT(id, 0) << "a sub group of the demo project is missing";
        const std::string done = "result=1 finished=1\nresult=0 finished=1\n";
        ASSERT_EQ(Request("link 1 0 " + std::to_string(sub101)), done);
        ASSERT_EQ(Request("link 1 142 " + std::to_string(sub102)), done);
        ASSERT_TRUE(ProjectLinks(120).empty());
    }
    // The data stamped for the older family of the same device type.
    static std::string Older(const std::string& data)
    {
        std::string out = data;
        const std::string current = "Typ:MARVO/Dovra_116";
        const auto p = out.find(current);
        EXPECT_NE(p, std::string::npos);
        if (p != std::string::npos)
            out.replace(p, current.size(), "Typ:marvo/Qelto_116");
        return out;
    }
    void ExpectConverted(int device)
    {
        // The key's status object takes the key's link; the rocker status
        // object keeps its own (it has no objects from 4610 on).
        EXPECT_EQ(ProjectLinks(0, device), std::vector<std::int64_t>{sub101}) << Log();
        EXPECT_EQ(ProjectLinks(120, device), std::vector<std::int64_t>{sub101}) << Log();
        EXPECT_EQ(ProjectLinks(142, device), std::vector<std::int64_t>{sub102}) << Log();
        EXPECT_EQ(LinksOf(120, device).links,
                  std::vector<std::string>{std::to_string(sub101) + ":" + std::to_string(Ga(1, 0, 1))});
        EXPECT_EQ(LinksOf(142, device).links,
                  std::vector<std::string>{std::to_string(sub102) + ":" + std::to_string(Ga(1, 0, 2))});
    }
};

TEST_F(OlderFamily, TheImportCommandLinksTheKeyStatusObject)
{
    const std::string exported = dir.File("Export.bu116");
    Edit("action AExport\nanswer " + exported + "\nanswer OK\naction ABeenden\n");
    const std::string file = dir.File("Alt.bu116");
    std::ofstream(file, std::ios::binary) << Older(ReadFile(exported));
    Edit(ImportCommand(file) + "answer OK\naction ABeenden\n");
    EXPECT_NE(Log().find("MessageBox|Import|Import beendet|"), std::string::npos) << Log();
    ExpectConverted(1);
    // Written back with the current stamp.
    EXPECT_NE(StoredData(1).find("Typ:MARVO/Dovra_116"), std::string::npos);
}

TEST_F(OlderFamily, TheHostsImportRequestLinksTheKeyStatusObject)
{
    ASSERT_EQ(Request("export 1").rfind("result=1 finished=1\nfile=", 0), 0u);
    const std::string bup = dir.File("demo.host/1.bup");
    const std::string older = Older(ReadFile(bup));
    std::ofstream(bup, std::ios::binary) << older;
    ASSERT_EQ(Host({"add-device", "--like", "1"}).second, "2\n");
    {
        // The host imports the device with its links in the project.
        etsdb::Database db;
        ASSERT_TRUE(db.Open(project));
        std::string message;
        ASSERT_EQ(host::LinkDeviceObject(db, 2, 0, sub101, message), host::LinkChange::Done) << message;
        ASSERT_EQ(host::LinkDeviceObject(db, 2, 142, sub102, message), host::LinkChange::Done) << message;
    }
    std::remove(dir.File("ui.log").c_str());
    EXPECT_EQ(Request("import 2"), "result=1 finished=1\nresult=0 finished=1\n") << Log();
    ExpectConverted(2);
}

}  // namespace
