// The project window in the whole program: etshost delivers the edit request
// to dovra, a UI script selects nodes, edits a grid cell, opens a second
// window and returns with "Beenden"; the UI log shows the windows' state and
// the project database holds the result.
//
// Each test runs its own copy of the program (with its folder Dovra/), so
// the settings file and the save copies beside the executable are its own.
#include "tests/platform/StartedPlugins.h"
#include "tests/mainwindow/ProgrammFixture.h"
#include "tests/platform/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST_F(ProgramTest, EditShowsTreeListGridAndQuickHelpAndBeendenStoresTheEdit)
{
    // A first session stores the new device's data.
    Edit("action ABeenden\n");
    const std::vector<std::string> before = DbLines(Blob());
    ASSERT_FALSE(before.empty());

    Edit("action Zustand\n"
         "action Knoten Gruppenadressen\n"
         "action Zustand\n"
         "action Hilfe\n"
         "action Knoten Anzeige\n"
         "action Zelle Anzeigetext Zeile 1=Willkommen\n"
         "action Zustand\n"
         "action ABeenden\n");
    const std::vector<State> states = States();
    ASSERT_EQ(states.size(), 3u) << ReadFile(dir.File("ui.log"));

    // The tree in the device's order: the system object with the
    // communication objects by object number blocks, display, date/time
    // sending; the group-address folder with its main groups.
    const std::vector<std::string> tree = states[0].Part("Baum:");
    ASSERT_GE(tree.size(), 12u);
    EXPECT_EQ(std::vector<std::string>(tree.begin(), tree.begin() + 6),
              (std::vector<std::string>{"Qelto IR-Tastsensor 4fach mit RTR + Display + Uhr [+] [*]",
                                        "  57: Datum [Empfangen]", "  150: Datum [Senden]",
                                        "  58: Uhrzeit [Empfangen]", "  151: Uhrzeit [Senden]",
                                        "  73: Anzeige [Beleuchtung]"}));
    const auto at = [&](const std::string& line) { return std::find(tree.begin(), tree.end(), line) - tree.begin(); };
    EXPECT_LT(at("  Anzeige"), at("  Datum/Uhrzeit"));
    EXPECT_LT(at("  Datum/Uhrzeit"), at("Gruppenadressen"));
    EXPECT_EQ(std::vector<std::string>(tree.end() - 4, tree.end()),
              (std::vector<std::string>{"Gruppenadressen", "  1 Beleuchtung", "  2 Heizung", "  3 Zentral"}));
    EXPECT_TRUE(states[0].active);
    // A node with children lists them; one with parameters fills the grid.
    EXPECT_EQ(states[1].Part("Liste:"), (std::vector<std::string>{"1 Beleuchtung", "2 Heizung", "3 Zentral"}));
    EXPECT_TRUE(states[1].Has("Gruppenadressen [*]"));
    EXPECT_EQ(states[2].Part("Parameter:"),
              (std::vector<std::string>{"Anzeigetext Zeile 1=Willkommen", "Anzeigetext Zeile 2="}));
    // The quick help shows the section of the display.
    const std::vector<std::string> help = states[2].Part("Hilfe:");
    ASSERT_FALSE(help.empty());
    EXPECT_EQ(help[0], "Anzeige");

    // Exactly that record field changed in the stored data.
    const std::vector<std::string> after = DbLines(Blob());
    ASSERT_EQ(after.size(), before.size());
    int changed = 0;
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (after[i] == before[i])
            continue;
        ++changed;
        std::string expected = before[i];
        const auto field = expected.find(",,,,,,Ende");
        ASSERT_NE(field, std::string::npos) << before[i];
        expected.replace(field, 10, ",Willkommen,,,,,Ende");
        EXPECT_EQ(after[i], expected);
    }
    EXPECT_EQ(changed, 1);
}

TEST_F(ProgramTest, SecondWindowAndExpandedNodesThroughSaveAndReload)
{
    Edit("action Knoten Datum/Uhrzeit\n"
         "action AProjektierungsfenster\n"
         "action Zustand\n"
         "action ABeenden\n");
    std::vector<State> states = States();
    ASSERT_EQ(states.size(), 2u) << ReadFile(dir.File("ui.log"));
    // The new window mirrors tree, expansion and selection.
    const std::vector<std::string> firstTree = states[0].Part("Baum:");
    EXPECT_EQ(states[1].Part("Baum:"), firstTree);
    EXPECT_TRUE(states[0].Has("  Datum/Uhrzeit [*]"));
    EXPECT_FALSE(states[0].active);
    EXPECT_TRUE(states[1].active);
    EXPECT_EQ(states[1].caption, "Projektierung:1");

    // Each window's section: the selected object, then the expanded system object.
    const std::string blob = Blob();
    const auto handleOf = [&](const std::string& typ) {
        for (const auto& l : DbLines(blob)) {
            const auto a = l.find(',');
            const auto b = l.find(',', a + 1);
            if (a != std::string::npos && b != std::string::npos && l.compare(b + 1, typ.size() + 1, typ + ",") == 0)
                return l.substr(0, a);
        }
        return std::string("?");
    };
    const std::string clockLine = handleOf("6585");
    const std::string rootHandle = handleOf("111");
    for (const std::string& n : {std::string("0"), std::string("1")})
        EXPECT_NE(blob.find("<ExpandedTreeNodes " + n + ">\r\n" + clockLine + "\r\n" + rootHandle +
                            "\r\n</ExpandedTreeNodes " + n + ">\r\n"),
                  std::string::npos)
            << n << "\n" << blob;

    // The next edit opens with that selection and expansion.
    Edit("action Zustand\naction ABeenden\n");
    states = States();
    ASSERT_GE(states.size(), 1u);
    EXPECT_EQ(states[0].Part("Baum:"), firstTree);
}

// A device with six keys (type 86), its push-button sensor switched and
// rebuilt by a new user through the grid.
class TastsensorProgramTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        ASSERT_EQ(std::remove(project.c_str()), 0);
        ASSERT_EQ(Host({"new-demo", "--type", "86", "--keys", "6"}).first, 0);
    }
    static std::vector<std::string> Children(const std::vector<std::string>& tree, const std::string& parent)
    {
        std::vector<std::string> out;
        auto it = std::find_if(tree.begin(), tree.end(), [&](const std::string& l) {
            return l.find_first_not_of(' ') != std::string::npos && l.substr(l.find_first_not_of(' ')) == parent;
        });
        if (it == tree.end())
            return out;
        const std::size_t indent = it->find_first_not_of(' ');
        for (++it; it != tree.end(); ++it) {
            const std::size_t i = it->find_first_not_of(' ');
            if (i <= indent)
                break;
            if (i == indent + 2)
                out.push_back(it->substr(i));
        }
        return out;
    }
};

TEST_F(TastsensorProgramTest, KeysRockersFunctionsAndSwitchingTheSensor)
{
    // The host creates the device: it is stored with its branch.
    const auto created = Host({"session"}, "create 1\nstop\n");
    ASSERT_EQ(created.second.rfind("result=1 finished=1\n", 0), 0u) << created.second;
    const std::vector<std::string> first = DbLines(Blob());
    EXPECT_EQ(std::count_if(first.begin(), first.end(),
                            [](const std::string& l) { return l.find(",6555,") != std::string::npos; }),
              6);
    // Pairs 2 and 3 become rockers; key 1 dims and shows its status.
    Edit("action Knoten Bedienung\n"
         "action Zelle Tastenpaar 2=Wippe\n"
         "action Zelle Tastenpaar 3=Wippe\n"
         "action Zustand\n"
         "action Knoten Taste 1\n"
         "action Zelle Funktion=Dimmen\n"
         "action Zelle Status-LED=über Statusobjekt\n"
         "action Aufklappen Taste 1\n"
         "action Aufklappen Status Taste\n"
         "action Zustand\n"
         "action ABeenden\n");
    std::vector<State> states = States();
    ASSERT_EQ(states.size(), 2u) << ReadFile(dir.File("ui.log"));
    const std::vector<std::string> tree = states[0].Part("Baum:");
    EXPECT_EQ(Children(tree, "Bedienung [+] [*]"),
              (std::vector<std::string>{"Taste 1", "Taste 2", "Wippe 2 [+]", "Wippe 3 [+]"}))
        << states[0].lines.size();
    EXPECT_EQ(states[0].Part("Parameter:"),
              (std::vector<std::string>{"Tastenpaar 1=2 Tasten", "Tastenpaar 2=Wippe", "Tastenpaar 3=Wippe"}));
    const std::vector<std::string> keyTree = states[1].Part("Baum:");
    EXPECT_EQ(Children(keyTree, "Taste 1 [+] [*]"),
              (std::vector<std::string>{"Status Taste [+]", "0: Taste 1 [Schalten]", "1: Taste 1 [Dimmen]"}));
    EXPECT_EQ(Children(keyTree, "Status Taste [+]"), (std::vector<std::string>{"120: Status Taste 1 [Rückmeldung]"}));
    EXPECT_EQ(states[1].Part("Parameter:"),
              (std::vector<std::string>{"Funktion=Dimmen", "Status-LED=über Statusobjekt"}));

    // The host links key 1's first object to a group address: in its
    // project first, then it tells the plug-in.
    const auto linked = Host({"session"}, "link 1 0 2000001\nstop\n");
    ASSERT_EQ(linked.first, 0);
    ASSERT_EQ(linked.second.rfind("result=1 finished=1\n", 0), 0u) << linked.second;

    // Switched off: the linked object asks; No keeps the branch, Yes removes
    // it; switched on again it is built with its nodes.
    Edit("answer No\n"
         "answer Yes\n"
         "action Knoten Qelto Tastsensor 6fach mit RTR + Display + Uhr\n"
         "action Zelle Tastsensor-Funktion=Nein\n"
         "action Zustand\n"
         "action Zelle Tastsensor-Funktion=Nein\n"
         "action Zustand\n"
         "action Zelle Tastsensor-Funktion=Ja\n"
         "action Zustand\n"
         "action ABeenden\n");
    const std::string log = ReadFile(dir.File("ui.log"));
    EXPECT_NE(log.find("MessageBox|Bestätigen|Dieser Vorgang wird Assoziationen löschen.\\nFortfahren?|Question|"
                       "YesNo|No"),
              std::string::npos)
        << log;
    states = States();
    ASSERT_EQ(states.size(), 3u) << log;
    const auto has = [](const State& s, const std::string& node) {  // a node of the tree
        const std::vector<std::string> tree = s.Part("Baum:");
        return std::any_of(tree.begin(), tree.end(), [&](const std::string& l) {
            return l.find_first_not_of(' ') != std::string::npos && l.substr(l.find_first_not_of(' ')).rfind(node, 0) == 0;
        });
    };
    EXPECT_TRUE(states[0].Has("Tastsensor-Funktion=Ja")) << "the edit was taken back";
    EXPECT_TRUE(has(states[0], "Wippe 3"));
    EXPECT_TRUE(states[1].Has("Tastsensor-Funktion=Nein"));
    EXPECT_FALSE(has(states[1], "Tastsensor-Funktion"));
    EXPECT_FALSE(has(states[1], "Taste 1"));
    EXPECT_TRUE(has(states[2], "Tastsensor-Funktion"));
    EXPECT_TRUE(has(states[2], "Taste 6"));
    EXPECT_FALSE(has(states[2], "Wippe 3")) << "a new key operation: two keys per pair";

    // Stored; a reopened device stores the same data.
    const std::vector<std::string> stored = DbLines(Blob());
    ASSERT_FALSE(stored.empty());
    EXPECT_NE(std::find_if(stored.begin(), stored.end(),
                           [](const std::string& l) { return l.find(",\"Taste 6\",6555,") != std::string::npos; }),
              stored.end());
    Edit("action ABeenden\n");
    EXPECT_EQ(DbLines(Blob()), stored);
}

// "Beenden" at once after the edit request, before the window has drawn,
// stores the same expanded-node section as a "Beenden" after the window was
// shown and asked for its state: the selected node first.
TEST_F(TastsensorProgramTest, AKeyPairSwitchedInOneWindowLeavesNoNodeOfItsKeysInAnother)
{
    ASSERT_EQ(Host({"session"}, "create 1\nstop\n").second.rfind("result=1 finished=1\n", 0), 0u);
    // The first window shows key 4 opened; the second window switches its
    // pair to a rocker, which deletes key 4; "Beenden" then walks both trees.
    Edit("action Knoten Taste 4\n"
         "action Aufklappen Taste 4\n"
         "action AProjektierungsfenster\n"
         "action Knoten Bedienung\n"
         "action Zelle Tastenpaar 2=Wippe\n"
         "action ABeenden\n");
    const std::vector<std::string> lines = DbLines(Blob());
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find(",6555,") != std::string::npos; }),
              4)
        << "the switch is stored";
    // The next edit opens without a data alignment box.
    Edit("action ABeenden\n");
    EXPECT_EQ(ReadFile(dir.File("ui.log")).find("MessageBox|"), std::string::npos) << ReadFile(dir.File("ui.log"));
}

TEST_F(ProgramTest, BeendenRightAfterTheEditStoresTheSameExpandedNodes)
{
    const auto section = [](const std::string& blob) {
        const std::string open = "<ExpandedTreeNodes 0>\r\n", close = "</ExpandedTreeNodes 0>";
        const auto b = blob.find(open), e = blob.find(close);
        return b == std::string::npos || e == std::string::npos ? std::string("?")
                                                                : blob.substr(b + open.size(), e - b - open.size());
    };
    Edit("action Knoten Datum/Uhrzeit\naction ABeenden\n");
    const std::string chosen = section(Blob());
    ASSERT_NE(chosen, "?");
    Edit("action ABeenden\n");
    EXPECT_EQ(section(Blob()), chosen) << "at once";
    Edit("action Zustand\naction ABeenden\n");
    EXPECT_EQ(section(Blob()), chosen) << "after the window was drawn";
    const std::vector<State> states = States();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_TRUE(states[0].Has("  Datum/Uhrzeit [*]"));
    // The first line is the selected node, the display's clock object.
    std::string clock;
    for (const auto& l : DbLines(Blob())) {
        const auto a = l.find(','), b = l.find(',', a + 1);
        if (a != std::string::npos && b != std::string::npos && l.compare(b + 1, 5, "6585,") == 0)
            clock = l.substr(0, a);
    }
    EXPECT_EQ(chosen.substr(0, chosen.find('\r')), clock);
}

// The demo device (type 116: four keys, IR receiver, clock): its IR remote
// control, the scene function and both time switches switched by a new user
// in the system object's grid.
TEST_F(TastsensorProgramTest, ScenesTimeSwitchesAndIrRemoteControl)
{
    ASSERT_EQ(std::remove(project.c_str()), 0);
    ASSERT_EQ(Host({"new-demo"}).first, 0);
    // The system object's record: field 2 the Typ, 27, 29 and 30 the flags of
    // the scenes and of time switches 1 and 2.
    const auto systemFields = [](const std::vector<std::string>& db) {
        std::vector<std::string> f;
        for (const auto& l : db) {
            std::vector<std::string> cur;
            std::istringstream in(l);
            for (std::string x; std::getline(in, x, ',');)
                cur.push_back(x);
            if (cur.size() > 30 && cur[2] == "111")
                f = cur;
        }
        return f;
    };
    const std::string system = "Qelto IR-Tastsensor 4fach mit RTR + Display + Uhr";
    Edit("answer No\n"
         "action Zustand\n"
         "action Knoten " + system + "\n"
         "action Zelle Szenen-Funktion=Ja\n"
         "action Zelle Schaltuhr 1=Ja\n"
         "action Zelle Schaltuhr 2=Ja\n"
         "action Aufklappen Szenen-Funktion\n"
         "action Zustand\n"
         "action Knoten Szene 2\n"
         "action Zelle Ausgang 1 aktiv=Ja\n"
         "action Knoten Szenen-Funktion\n"
         "action Zelle Datentyp Ausgang 1=Wert\n"
         "action Zelle Datentyp Ausgang 2=Wert\n"
         "action Zustand\n"
         "action ABeenden\n");
    const std::string log = ReadFile(dir.File("ui.log"));
    std::vector<State> states = States();
    ASSERT_EQ(states.size(), 3u) << log;
    const std::vector<std::string> tree = states[0].Part("Baum:");
    EXPECT_NE(std::find(tree.begin(), tree.end(), "  IR-Fernbedienung"), tree.end()) << "made with the device";
    EXPECT_EQ(std::count_if(tree.begin(), tree.end(),
                            [](const std::string& l) { return l.find("Szene") != std::string::npos; }),
              0);
    const std::vector<std::string> on = states[1].Part("Baum:");
    std::vector<std::string> szenen = Children(on, "Szenen-Funktion [+]");
    szenen.erase(std::remove_if(szenen.begin(), szenen.end(),
                                [](const std::string& l) { return l.rfind("Szene ", 0) != 0; }),
                 szenen.end());
    EXPECT_EQ(szenen, (std::vector<std::string>{"Szene 1", "Szene 2", "Szene 3", "Szene 4", "Szene 5", "Szene 6",
                                                "Szene 7", "Szene 8"}))
        << log;
    for (const char* node : {"  Schaltuhr 1", "  Schaltuhr 2", "  IR-Fernbedienung"})
        EXPECT_TRUE(std::find_if(on.begin(), on.end(), [&](const std::string& l) { return l.rfind(node, 0) == 0; }) !=
                    on.end())
            << node;
    // Output 1 is used by scene 2: the question; No keeps its data type.
    // Output 2 is used by none: no question.
    EXPECT_NE(log.find("MessageBox|Bestätigen|Die Datentypänderung des Ausgangs 1 hat in den folgenden\\n\\rSzenen "
                       "eine Deaktivierung des Ausgangs zur Folge.\\n\\r\\n\\rSzene 2\\n\\r\\n\\rSoll der Datentyp "
                       "geändert werden?|Question|YesNo|No"),
              std::string::npos)
        << log;
    std::size_t fragen = 0;
    for (std::size_t at = 0; (at = log.find("Die Datentyp", at)) != std::string::npos; ++at)
        ++fragen;
    EXPECT_EQ(fragen, 1u);
    EXPECT_TRUE(states[2].Has("Datentyp Ausgang 1=Schalten"));
    EXPECT_TRUE(states[2].Has("Datentyp Ausgang 2=Wert"));
    // The declined edit is the only script line not taken.
    const auto script = log.find("\nScript|");
    EXPECT_EQ(log.substr(script + 1, log.find('\n', script + 1) - script - 1),
              "Script|action Zelle Datentyp Ausgang 1=Wert|die Zeile Datentyp Ausgang 1 nimmt den Wert nicht|||");
    EXPECT_EQ(log.find("\nScript|", script + 1), std::string::npos) << log;

    // Stored with the flags of the scenes and of both time switches.
    const std::vector<std::string> stored = DbLines(Blob());
    const std::vector<std::string> f = systemFields(stored);
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f[27], "true");
    EXPECT_EQ(f[29], "true");
    EXPECT_EQ(f[30], "true");
    EXPECT_EQ(std::count_if(stored.begin(), stored.end(),
                            [](const std::string& l) { return l.find(",6583,") != std::string::npos; }),
              8);
    Edit("action ABeenden\n");
    EXPECT_EQ(DbLines(Blob()), stored) << "reopened and stored again: unchanged";

    // Switched off: each goes with everything below it; stored, reopened
    // and stored again without a change.
    Edit("action Knoten " + system + "\n"
         "action Zelle Szenen-Funktion=Nein\n"
         "action Zelle Schaltuhr 1=Nein\n"
         "action Zelle Schaltuhr 2=Nein\n"
         "action Zustand\n"
         "action ABeenden\n");
    states = States();
    ASSERT_EQ(states.size(), 1u) << ReadFile(dir.File("ui.log"));
    const std::vector<std::string> off = states[0].Part("Baum:");
    for (const char* gone : {"Szene", "Schaltuhr"})
        EXPECT_EQ(std::count_if(off.begin(), off.end(),
                                [&](const std::string& l) { return l.find(gone) != std::string::npos; }),
                  0)
            << gone;
    const std::vector<std::string> after = DbLines(Blob());
    for (const char* typ : {",6582,", ",6583,", ",6584,"})
        EXPECT_EQ(std::count_if(after.begin(), after.end(),
                                [&](const std::string& l) { return l.find(typ) != std::string::npos; }),
                  0)
            << typ;
    const std::vector<std::string> g = systemFields(after);
    ASSERT_FALSE(g.empty());
    EXPECT_EQ(g[27], "false");
    EXPECT_EQ(g[29], "false");
    EXPECT_EQ(g[30], "false");
    Edit("action ABeenden\n");
    EXPECT_EQ(DbLines(Blob()), after);
}

// The room-temperature controller of the demo device (type 116, four keys)
// switched on, edited and off by a new user through the grid, with the
// extension unit beside it.
TEST_F(TastsensorProgramTest, ControllerAndExtensionUnitThroughTheGrid)
{
    ASSERT_EQ(std::remove(project.c_str()), 0);
    ASSERT_EQ(Host({"new-demo"}).first, 0);
    const std::string device = "Qelto IR-Tastsensor 4fach mit RTR + Display + Uhr";
    Edit("action Knoten " + device + "\n"
         "action Zelle Raumtemperaturregler-Funktion=Ja\n"
         "action Aufklappen Raumtemperaturregler-Funktion\n"
         "action Zustand\n"
         "action Knoten Stellgrößen- und Status-Ausgabe\n"
         "action Zelle Meldung Heizen=Ja\n"
         "action Knoten Raumtemperaturregler-Funktion\n"
         "action Zelle Betriebsart=Kühlen\n"
         "action Zustand\n"
         "action Knoten Stellgrößen- und Status-Ausgabe\n"
         "action Zustand\n"
         "action ABeenden\n");
    std::vector<State> states = States();
    ASSERT_EQ(states.size(), 3u) << ReadFile(dir.File("ui.log"));
    EXPECT_TRUE(states[0].Has("Raumtemperaturregler-Funktion=Ja"));
    const std::vector<std::string> tree = states[0].Part("Baum:");
    const std::vector<std::string> parts = {"Sollwerte", "Funktionalität", "Raumtemperaturmessung",
                                            "Stellgrößen- und Status-Ausgabe", "Raumtemperatur-Schaltuhr"};
    std::vector<std::string> shown;
    for (const std::string& child : Children(tree, "Raumtemperaturregler-Funktion [+]"))
        if (!std::isdigit(static_cast<unsigned char>(child[0])))  // not its communication object
            shown.push_back(child.substr(0, child.find(" [")));
    EXPECT_EQ(shown, parts) << ReadFile(dir.File("ui.log"));
    EXPECT_TRUE(states[1].Has("Betriebsart=Kühlen"));
    EXPECT_EQ(states[2].Part("Parameter:"),
              (std::vector<std::string>{"Stellgrößen=Kühlen", "Meldung Heizen=Nein", "Meldung Kühlen=Nein"}))
        << "the output followed the operating mode";

    // Stored: the controller with its parts, the user-device-parameters flag
    // in the system record, the output as edited.
    std::vector<std::string> stored = DbLines(Blob());
    const auto line = [&](const std::string& typ) {
        auto it = std::find_if(stored.begin(), stored.end(),
                               [&](const std::string& l) { return l.find("," + typ + ",") != std::string::npos; });
        return it == stored.end() ? std::string() : *it;
    };
    for (const char* typ : {"6576", "6577", "6578", "6579", "6580", "6581"})
        EXPECT_FALSE(line(typ).empty()) << typ;
    // Fields: Handle, Name, Typ, Parent, System, Next, Param1..Param19, Bool1..
    const auto field = [](const std::string& l, std::size_t i) {
        std::size_t pos = 0;
        for (std::size_t n = 0; n < i && pos != std::string::npos; ++n)
            pos = l.find(',', pos) == std::string::npos ? std::string::npos : l.find(',', pos) + 1;
        return pos == std::string::npos ? std::string() : l.substr(pos, l.find(',', pos) - pos);
    };
    EXPECT_EQ(field(line("111"), 26), "true") << "user device parameters: " << line("111");
    EXPECT_EQ(field(line("6576"), 8), "1") << "Betriebsart Kühlen: " << line("6576");
    EXPECT_EQ(field(line("6580"), 7), "1") << "Stellgrößen Kühlen: " << line("6580");
    EXPECT_EQ(field(line("6580"), 8), "0") << "Meldung Heizen back to Nein: " << line("6580");

    // A key operates the controller: switching it off asks; No keeps all.
    // The extension unit comes and goes beside the controller.
    Edit("answer No\n"
         "action Knoten Taste 1\n"
         "action Zelle Funktion=Reglerbedienung\n"
         "action Knoten " + device + "\n"
         "action Zelle Raumtemperaturregler-Funktion=Nein\n"
         "action Zustand\n"
         "action Zelle Reglernebenstellen-Funktion=Ja\n"
         "action Zustand\n"
         "action Zelle Reglernebenstellen-Funktion=Nein\n"
         "action Zustand\n"
         "action ABeenden\n");
    const std::string log = ReadFile(dir.File("ui.log"));
    EXPECT_NE(log.find("MessageBox|Bestätigen|Funktion der Tasten/Wippen anpassen?|Question|YesNo|No"),
              std::string::npos)
        << log;
    states = States();
    ASSERT_EQ(states.size(), 3u) << log;
    const auto has = [](const State& s, const std::string& node) {
        const std::vector<std::string> t = s.Part("Baum:");
        return std::any_of(t.begin(), t.end(), [&](const std::string& l) {
            return l.find_first_not_of(' ') != std::string::npos &&
                   l.substr(l.find_first_not_of(' ')).rfind(node, 0) == 0;
        });
    };
    EXPECT_TRUE(states[0].Has("Raumtemperaturregler-Funktion=Ja")) << "the edit was taken back";
    EXPECT_TRUE(has(states[0], "Raumtemperaturregler-Funktion"));
    EXPECT_TRUE(states[1].Has("Reglernebenstellen-Funktion=Ja"));
    EXPECT_TRUE(has(states[1], "Reglernebenstellen-Funktion"));
    EXPECT_TRUE(has(states[1], "Raumtemperaturregler-Funktion"));
    EXPECT_TRUE(states[2].Has("Reglernebenstellen-Funktion=Nein"));
    EXPECT_FALSE(has(states[2], "Reglernebenstellen-Funktion"));
    EXPECT_TRUE(has(states[2], "Raumtemperaturregler-Funktion"));

    // Stored; a reopened device stores the same data.
    stored = DbLines(Blob());
    EXPECT_FALSE(line("6576").empty());
    EXPECT_TRUE(line("6593").empty());
    Edit("action ABeenden\n");
    EXPECT_EQ(DbLines(Blob()), stored);
}

// The date and time the device sends are set in their dialog: the button of
// the row "Datum/Uhrzeit" opens it, OK keeps the time, Cancel keeps the one
// before; the device stores it and a reopened device shows it.
TEST_F(ProgramTest, TheDateAndTimeAreSetThroughTheButtonOfTheirRow)
{
    Edit("action Knoten Datum/Uhrzeit\n"
         "action Knopf Datum/Uhrzeit\n"
         "answer Zeit=24.12.2026 18:30:00|OK\n"
         "action Zustand\n"
         "action Knopf Datum/Uhrzeit\n"
         "answer Zeit=01.01.2027 00:00:00|Cancel\n"
         "action Zustand\n"
         "action ABeenden\n");
    const std::vector<std::string> dialogs = UiLogLines("ShowModal");
    ASSERT_EQ(dialogs.size(), 2u) << ReadFile(dir.File("ui.log"));
    EXPECT_EQ(dialogs[0], "ShowModal|Datum/Uhrzeit|TDlgEditTime|||Zeit=24.12.2026 18:30:00\\|OK");
    EXPECT_TRUE(UiLogLines("Script").empty()) << UiLogLines("Script").front();
    std::vector<State> states = States();
    ASSERT_EQ(states.size(), 2u);
    const std::vector<std::string> row{"Datum/Uhrzeit=24.12.2026 18:30:00"};
    EXPECT_EQ(states[0].Part("Parameter:"), row);
    EXPECT_EQ(states[1].Part("Parameter:"), row) << "Cancel keeps the time";
    EXPECT_NE(Blob().find(",6585,"), std::string::npos);
    EXPECT_NE(Blob().find("24.12.2026 18:30:00"), std::string::npos);

    Edit("action Knoten Datum/Uhrzeit\n"
         "action Zustand\n"
         "action ABeenden\n");
    states = States();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].Part("Parameter:"), row);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
