// The group ranges of ETS4 exports, one case per folder of
// tests/data/garanges: export.xml and expected.txt (the ranges read, two
// blanks per level, and "Fehler: ..." when the reading stops at a fault).
// The range file made from a sound export holds the same ranges and no
// group address; a bad export gives no range file and the same fault.
#include "groupaddress/GaRangeXml.h"

#include "platform/win/FileIo.h"
#include "tests/platform/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace grpadr;

namespace {

std::vector<std::string> ExpectedLines(const std::string& file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    std::string l;
    while (std::getline(in, l))
        if (!l.empty() && l[0] != '#')
            lines.push_back(l);
    return lines;
}

// The ranges of a walk and its fault, in the form of expected.txt.
std::vector<std::string> Walked(const std::string& xml)
{
    std::vector<std::string> lines;
    int depth = 0;
    TGaXmlWalk walk;
    walk.Bereich = [&](const TGaXmlBereich& b) {
        lines.push_back(std::string(2 * depth, ' ') + "[" + std::to_string(b.Start) + "..." +
                        std::to_string(b.End) + "] " + b.Name);
        ++depth;
        return true;
    };
    walk.BereichEnde = [&] { --depth; };
    const TGaXmlFehler f = WalkGaRanges(xml, walk);
    if (!f.Ok)
        lines.push_back("Fehler: Zeile " + std::to_string(f.Zeile) + ": " + f.Text);
    return lines;
}

std::vector<std::string> Cases()
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(DOVRA_GARANGES_DIR))
        if (e.is_directory())
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(GaRangeFiles, EveryCaseReadsAsExpected)
{
    const auto cases = Cases();
    ASSERT_GE(cases.size(), 10u);
    for (const std::string& name : cases) {
        SCOPED_TRACE(name);
        const std::string folder = std::string(DOVRA_GARANGES_DIR) + "/" + name;
        std::string xml;
        ASSERT_TRUE(win::ReadWholeFile(folder + "/export.xml", xml));
        const auto expected = ExpectedLines(folder + "/expected.txt");
        EXPECT_EQ(Walked(xml), expected);

        std::string rangeFile = "unchanged";
        const TGaXmlFehler f = FilterGaExport(xml, rangeFile);
        const bool bad = !expected.empty() && expected.back().rfind("Fehler: ", 0) == 0;
        EXPECT_EQ(f.Ok, !bad);
        if (bad) {
            EXPECT_EQ("Fehler: Zeile " + std::to_string(f.Zeile) + ": " + f.Text, expected.back());
            EXPECT_TRUE(rangeFile.empty());
            continue;
        }
        // The range file: the same ranges, no group address, and a second
        // pass changes nothing.
        EXPECT_EQ(Walked(rangeFile), expected);
        EXPECT_EQ(rangeFile.find("<GroupAddress "), std::string::npos);
        std::string again;
        EXPECT_TRUE(FilterGaExport(rangeFile, again).Ok);
        EXPECT_EQ(again, rangeFile);
    }
}

TEST(GaRangeFiles, RefusedRangeEndsItsListButNotTheFile)
{
    // The device refuses the range "nein": its content and its later
    // siblings are passed over, the ranges after the enclosing one are read.
    const std::string xml = R"(<X>
  <GroupRange Name="A" RangeStart="0" RangeEnd="999">
    <GroupRange Name="A1" RangeStart="0" RangeEnd="9" />
    <GroupRange Name="nein" RangeStart="10" RangeEnd="19"><GroupRange Name="innen" RangeStart="10" RangeEnd="11" /></GroupRange>
    <GroupRange Name="A3" RangeStart="20" RangeEnd="29" />
  </GroupRange>
  <GroupRange Name="B" RangeStart="1000" RangeEnd="1999" />
</X>)";
    std::vector<std::string> offered;
    int open = 0;
    TGaXmlWalk walk;
    walk.Bereich = [&](const TGaXmlBereich& b) {
        offered.push_back(b.Name);
        if (b.Name == "nein")
            return false;
        ++open;
        return true;
    };
    walk.BereichEnde = [&] { --open; };
    EXPECT_TRUE(WalkGaRanges(xml, walk).Ok);
    EXPECT_EQ(offered, (std::vector<std::string>{"A", "A1", "nein", "B"}));
    EXPECT_EQ(open, 0);
}

TEST(GaRangeFiles, TooLargeOrMissingFileIsRefusedBeforeParsing)
{
    std::string bytes;
    TGaXmlFehler f;
    EXPECT_FALSE(ReadGaFile("/nonexistent/dovra/export.xml", bytes, f));
    EXPECT_EQ(f.Text, "Die Datei kann nicht gelesen werden.");
    EXPECT_EQ(f.Zeile, 0);
    TempDir dir;
    const std::string big = dir.File("gross.xml");
    std::ofstream(big) << "<X/>";
    std::filesystem::resize_file(big, kMaxGaExportBytes + 1);
    EXPECT_FALSE(ReadGaFile(big, bytes, f));
    EXPECT_EQ(f.Text, "Die Datei ist größer als 64 MB.");
    EXPECT_TRUE(bytes.empty());

    f = {false, 0, "Die Datei kann nicht gelesen werden."};
    EXPECT_EQ(GaXmlMeldung(31300, "/x/1.xml", f),
              "Die Gruppenadressbereiche aus „/x/1.xml“ können nicht vollständig gelesen werden:\nDie Datei kann "
              "nicht gelesen werden.\nDie zuvor gelesenen Bereiche bleiben erhalten.");
    f = {false, 7, "Fehler %s"};
    EXPECT_EQ(GaXmlMeldung(31301, "/x/%s.xml", f),
              "„/x/%s.xml“ ist kein verwendbarer Gruppenadressexport der ETS:\nZeile 7: Fehler %s\nDie "
              "Gruppenadressansicht bleibt unverändert.")
        << "markers in the values stay as they are";
}
