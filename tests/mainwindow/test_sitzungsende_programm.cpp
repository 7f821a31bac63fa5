// The end of an edit session on a large tree, in the whole program: a project
// of the whole three-level group-address space (65,536 addresses), every main
// group opened through the UI script, "Beenden" returns to the host, and the
// next session opens with the nodes stored at the end expanded and selected.
#include "tests/mainwindow/ProgrammFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The texts of the main group nodes of the filled demo project (the demo's
// own groups 1 to 3 keep their names).
std::string MainGroupText(int number)
{
    switch (number) {
    case 1:
        return "1 Beleuchtung";
    case 2:
        return "2 Heizung";
    case 3:
        return "3 Zentral";
    default:
        return std::to_string(number) + " Hauptgruppe " + std::to_string(number);
    }
}

std::string Trimmed(const std::string& line)
{
    const std::size_t first = line.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : line.substr(first);
}

TEST_F(ProgramTest, BeendenWithAllMainGroupsOfTheWholeAddressSpaceOpenStoresTheExpandedNodes)
{
    const auto [fillCode, fillOut] = Host({"group-addresses", "65535"});
    ASSERT_EQ(fillCode, 0) << fillOut;

    std::string script = "action Aufklappen Gruppenadressen\n";
    for (int g = 0; g < 32; ++g)
        script += "action Aufklappen Gruppenadressen > " + MainGroupText(g) + "\n";
    script += "action Aufklappen Tastsensor-Funktion\naction Knoten Anzeige\naction ABeenden\n";
    Edit(script);  // answers return=1
    EXPECT_TRUE(UiLogLines("Script").empty()) << ReadFile(dir.File("ui.log"));
    EXPECT_TRUE(UiLogLines("MessageBox").empty()) << ReadFile(dir.File("ui.log"));

    // The next session: the device's nodes come back as stored, the
    // group-address folder and its groups closed.
    Edit("action Zustand\naction ABeenden\n");
    const std::vector<State> states = States();
    ASSERT_EQ(states.size(), 1u) << ReadFile(dir.File("ui.log"));
    std::vector<std::string> tree;
    for (const std::string& line : states[0].Part("Baum:"))
        tree.push_back(Trimmed(line));
    auto has = [&](const std::string& line) { return std::find(tree.begin(), tree.end(), line) != tree.end(); };
    EXPECT_TRUE(has("Tastsensor-Funktion [+]")) << states[0].lines.size();
    EXPECT_TRUE(has("Anzeige [*]"));
    EXPECT_TRUE(has("Gruppenadressen"));
    EXPECT_EQ(std::count_if(tree.begin(), tree.end(),
                            [](const std::string& l) { return l.find(" [*]") != std::string::npos; }),
              1);
}

}  // namespace
