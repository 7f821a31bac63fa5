// Copy and paste of a key in the whole program: etshost delivers the edit
// request to dovra, a UI script selects nodes and presses Ctrl+C and Ctrl+V
// in the tree as a user would; the UI log shows what was pasted and what was
// refused, and a second session opens the stored result without a message.
#include "tests/mainwindow/ProgrammFixture.h"
#include "tests/platform/StartedPlugins.h"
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

class KopierenProgramm : public ProgramTest {};

// The lines of the UI log of one kind.
std::vector<std::string> LogLines(const std::string& log, const std::string& kind)
{
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string l; std::getline(in, l);)
        if (l.rfind(kind + "|", 0) == 0)
            out.push_back(l);
    return out;
}

TEST_F(KopierenProgramm, AKeyIsCopiedAndPastedWithTheKeysAndAnythingElseIsRefused)
{
    Edit("action Knoten Anzeige\n"
         "action Zustand\n"
         "action Tastatur Strg+C\n"           // no key: nothing is copied
         "action Knoten Taste 2\n"
         "action Tastatur Strg+V\n"           // so nothing is pasted, and nothing said
         "action Zustand\n"
         "action Knoten Taste 1\n"
         "action Zelle Funktion=Dimmen\n"
         "action Zelle Status-LED=über Statusobjekt\n"
         "action Tastatur Strg+C\n"
         "action Knoten Taste 3\n"
         "action Tastatur Strg+V\n"           // taken
         "action Zustand\n"
         "action Knoten Anzeige\n"
         "action Tastatur Strg+V\n"           // refused: no key
         "action Zustand\n"
         "action Tastatur Strg+Q+Z\n"         // no key combination
         "action ABeenden\n");
    const std::string log = ReadFile(dir.File("ui.log"));
    const std::vector<State> states = States();
    ASSERT_EQ(states.size(), 4u) << log;
    const std::vector<std::string> boxes = LogLines(log, "MessageBox");
    ASSERT_EQ(boxes.size(), 1u) << log;
    EXPECT_EQ(boxes[0], "MessageBox|Fehler|Einfügen abgebrochen|Error|OK|unscripted:OK");
    const std::vector<std::string> script = LogLines(log, "Script");
    ASSERT_EQ(script.size(), 1u) << log;
    EXPECT_NE(script[0].find("Tastatur Strg+Q+Z|keine Tastenkombination"), std::string::npos) << script[0];

    // Taste 2 kept its function: the display's copy put nothing there.
    EXPECT_EQ(states[1].Part("Parameter:"), (std::vector<std::string>{"Funktion=Schalten", "Status-LED=Aus"}));
    EXPECT_TRUE(states[1].Has("      Taste 2 [*]")) << log;
    // Taste 3 took key 1's function, status LED and their objects.
    EXPECT_EQ(states[2].Part("Parameter:"),
              (std::vector<std::string>{"Funktion=Dimmen", "Status-LED=über Statusobjekt"}));
    EXPECT_TRUE(states[2].Has("          124: Status Taste 3 [Rückmeldung]")) << log;
    EXPECT_TRUE(states[2].Has("        9: Taste 3 [Dimmen]")) << log;
    // The refused paste changed nothing shown.
    EXPECT_EQ(states[3].Part("Parameter:"), states[0].Part("Parameter:"));
    std::vector<std::string> vorher = states[2].Part("Baum:"), nachher = states[3].Part("Baum:");
    for (auto* tree : {&vorher, &nachher})
        for (std::string& l : *tree)
            if (l.size() > 4 && l.compare(l.size() - 4, 4, " [*]") == 0)
                l.resize(l.size() - 4);
    EXPECT_EQ(nachher, vorher);

    // The device opens again with what was pasted, and says nothing.
    Edit("action Knoten Taste 3\n"
         "action Zustand\n"
         "action ABeenden\n");
    const std::string log2 = ReadFile(dir.File("ui.log"));
    const std::vector<State> again = States();
    ASSERT_EQ(again.size(), 1u) << log2;
    EXPECT_TRUE(LogLines(log2, "MessageBox").empty()) << log2;
    EXPECT_TRUE(LogLines(log2, "Script").empty()) << log2;
    EXPECT_EQ(again[0].Part("Parameter:"),
              (std::vector<std::string>{"Funktion=Dimmen", "Status-LED=über Statusobjekt"}));
}

}  // namespace
