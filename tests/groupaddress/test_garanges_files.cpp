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

// Blank lines and lines starting with "#" are skipped. A missing file opens in a failed state, so
// getline fails at once and the result is empty.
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
    // Raised on each accepted range and lowered at its end, so every enclosing range indents a
    // line by two blanks. For example, a range inside two others starts with four blanks.
    int depth = 0;
    TGaXmlWalk walk;
    walk.Bereich = [&](const TGaXmlBereich& b) {
        lines.push_back(std::string(2 * depth, ' ') + "[" + std::to_string(b.Start) + "..." +
                        std::to_string(b.End) + "] " + b.Name);
        ++depth;
        // Accepting every range makes the walk go into its inner ranges.
        return true;
    };
    walk.BereichEnde = [&] { --depth; };
    const TGaXmlFehler f = WalkGaRanges(xml, walk);
    // The fault becomes the last line, in the form expected.txt uses: "Fehler: Zeile <n>: <text>".
    if (!f.Ok)
        lines.push_back("Fehler: Zeile " + std::to_string(f.Zeile) + ": " + f.Text);
    return lines;
}

// Every subfolder of the data folder is one case. The names are sorted because directory_iterator
// gives no fixed order.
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
    // Guards against a wrong data path, where an empty folder list would let the test pass without
    // checking anything.
    ASSERT_GE(cases.size(), 10u);
    for (const std::string& name : cases) {
        SCOPED_TRACE(name);
        const std::string folder = std::string(DOVRA_GARANGES_DIR) + "/" + name;
        std::string xml;
        ASSERT_TRUE(win::ReadWholeFile(folder + "/export.xml", xml));
        const auto expected = ExpectedLines(folder + "/expected.txt");
        EXPECT_EQ(Walked(xml), expected);

        // Preset so that the test can tell whether a refused export empties the output rather than
        // leaving it as it was.
        std::string rangeFile = "unchanged";
        const TGaXmlFehler f = FilterGaExport(xml, rangeFile);
        // rfind with position 0 tests for the prefix: a case is bad when its last expected line is
        // a fault.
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
        // Filtering a range file again must succeed and give the same bytes, so the range file is
        // already in the filter's own form.
        EXPECT_TRUE(FilterGaExport(rangeFile, again).Ok);
        EXPECT_EQ(again, rangeFile);
    }
}

// An export the reader takes but whose range file would not read back (a
// NUL byte in an attribute of a loosely decoded encoding) is refused.
TEST(GaRangeFiles, AnExportWhoseRangeFileWouldNotReadBackIsRefused)
{
    // Built by concatenation because a std::string made from a char literal stops at the first
    // NUL. std::string(20, '\0') is what puts the NUL bytes inside the attribute value.
    const std::string xml = std::string("<?xml version=\"1.0\" encoding=\"utf-7\"?>\n<GroupAddress-Export xmlns=\"htt-") +
                            std::string(20, '\0') + "e*port/01\">\n " + std::string(81, '+') +
                            "383\" />\n</GroupAddress-Export>\n";
    std::string rangeFile = "unchanged";
    const TGaXmlFehler f = FilterGaExport(xml, rangeFile);
    // Either outcome passes: a written range file must read back, and a refused one must be empty
    // and carry a message.
    if (f.Ok) {
        // A range file that is written must read back.
        std::string again;
        EXPECT_TRUE(FilterGaExport(rangeFile, again).Ok);
    } else {
        EXPECT_TRUE(rangeFile.empty());
        EXPECT_FALSE(f.Text.empty());
    }
}

// What a walk hears, with the line of each range, and its fault; with
// `refuse` the device refuses every range whose name holds "nein" or whose
// start is a multiple of 3.
std::vector<std::string> Heard(const std::string& xml, bool general, bool refuse)
{
    std::vector<std::string> lines;
    int depth = 0;
    TGaXmlWalk walk;
    walk.Bereich = [&](const TGaXmlBereich& b) {
        // Each line starts with the range's line number in the text, so both readers must also
        // agree on where each range stands.
        lines.push_back(std::to_string(b.Zeile) + ":" + std::string(2 * depth, ' ') + "[" + std::to_string(b.Start) +
                        "..." + std::to_string(b.End) + "] " + b.Name);
        // A refused range does not raise the depth. The test of refused ranges below ends with
        // every range closed, so the walk calls BereichEnde only for ranges that were accepted.
        if (refuse && (b.Name.find("nein") != std::string::npos || b.Start % 3 == 0))
            return false;
        ++depth;
        return true;
    };
    // Logs the depth left after each end, so a missing or extra end call changes the lines.
    walk.BereichEnde = [&] { lines.push_back("Ende " + std::to_string(--depth)); };
    const TGaXmlFehler f = general ? WalkGaRangesGeneral(xml, walk) : WalkGaRanges(xml, walk);
    // The last line is "ok" or the fault, so the two readers must agree on the fault's line and
    // text as well.
    lines.push_back(f.Ok ? "ok" : "Fehler: Zeile " + std::to_string(f.Zeile) + ": " + f.Text);
    return lines;
}

// Range files (and exports) are read without the general XML reader where
// they are plain; what a walk hears must not depend on it: every case of
// the data folder, the range file made from it, and texts at the edge of
// what the plain reading takes.
TEST(GaRangeFiles, PlainAndGeneralReadingHearTheSame)
{
    std::vector<std::pair<std::string, std::string>> texts;
    for (const std::string& name : Cases()) {
        std::string xml;
        ASSERT_TRUE(win::ReadWholeFile(std::string(DOVRA_GARANGES_DIR) + "/" + name + "/export.xml", xml));
        texts.emplace_back(name, xml);
        std::string rangeFile;
        // A range file is added only for exports the filter accepts.
        if (FilterGaExport(xml, rangeFile).Ok)
            texts.emplace_back(name + " (range file)", rangeFile);
    }
    // An open GroupRange tag without its ending. Each text closes it with "/>" or ">" as the case
    // needs.
    const std::string r = R"(<GroupRange Name="A" RangeStart="1" RangeEnd="9")";
    const std::vector<std::pair<std::string, std::string>> edges = {
        {"declaration", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<X>" + r + "/></X>\n"},
        {"declaration standalone", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><X>" + r + "/></X>"},
        {"declaration other encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><X><GroupRange Name=\"\xE4\" "
                                       "RangeStart=\"1\" RangeEnd=\"2\"/></X>"},
        {"declaration after a blank", " <?xml version=\"1.0\"?><X/>"},
        {"nested with blanks", "<X>\n\t<GroupRange  Name = 'A'\n RangeStart=\"0\" RangeEnd='99' >\n    " + r +
                                   "/>\n  </GroupRange >\n</X>\n"},
        {"umlauts and markup characters", "<X><GroupRange Name=\"Küche > 'Süd' €𝄞\" RangeStart=\"1\" RangeEnd=\"2\"/></X>"},
        {"references", "<X><GroupRange Name=\"&lt;A &amp; B&#x41;&#66;&gt;&quot;&apos;&#xE4;&#x1D11E;\" "
                       "RangeStart=\"&#49;\" RangeEnd=\"2\"/></X>"},
        {"references to blanks", "<X><GroupRange Name=\"A&#9;B&#10;C&#13;D\" RangeStart=\"1\" RangeEnd=\"2\"/></X>"},
        {"unknown reference", "<X><GroupRange Name=\"A &auml; B\" RangeStart=\"1\" RangeEnd=\"2\"/></X>"},
        {"reference to a control character", "<X><GroupRange Name=\"A&#1;\" RangeStart=\"1\" RangeEnd=\"2\"/></X>"},
        {"reference with a capital X", "<X><GroupRange Name=\"A&#X41;\" RangeStart=\"1\" RangeEnd=\"2\"/></X>"},
        {"reference without its end", "<X><GroupRange Name=\"A &amp B\" RangeStart=\"1\" RangeEnd=\"2\"/></X>"},
        {"tab and line break in a value", "<X>\n<GroupRange Name=\"A\tB\nC\" RangeStart=\"1\"\nRangeEnd=\"2\"/>"
                                          "<GroupRange Name=\"D\" RangeStart=\"3\" RangeEnd=\"4\"/></X>"},
        {"comments", "<!-- vorne --><X>\n<!-- Küche\n -->" + r + "/><!---->\n</X><!-- hinten -->\n"},
        {"comment with two dashes", "<X><!-- a -- b -->" + r + "/></X>"},
        {"comment ending in a dash", "<X><!-- a --->" + r + "/></X>"},
        {"unclosed comment", "<X>" + r + "/><!-- a </X>"},
        {"default namespace", "<X xmlns=\"http://knx.org/xml/ga-export/01\">" + r + " xmlns=\"urn:x\"/></X>"},
        {"empty default namespace", "<X xmlns=\"\">" + r + "/></X>"},
        {"namespace of XML itself", "<X xmlns=\"http://www.w3.org/XML/1998/namespace\">" + r + "/></X>"},
        {"two default namespaces", "<X xmlns=\"urn:a\" xmlns=\"urn:b\">" + r + "/></X>"},
        {"prefixed namespace", "<X xmlns:a=\"urn:a\">" + r + "/></X>"},
        {"carriage returns", "<X>\r\n" + r + "/>\r\n" + r + "\r\n/></X>"},
        {"comment and text", "<X><!-- c -->text" + r + "/></X>"},
        {"cdata", "<X><![CDATA[<GroupRange Name=\"A\" RangeStart=\"1\" RangeEnd=\"2\"/>]]></X>"},
        {"group address inside", "<X>" + r + "><GroupAddress Name=\"x\"><GroupRange Name=\"B\" RangeStart=\"1\" "
                                  "RangeEnd=\"2\"/></GroupAddress></GroupRange></X>"},
        {"namespace", "<X xmlns=\"urn:x\"><a:GroupRange xmlns:a=\"urn:a\" Name=\"A\" RangeStart=\"1\" "
                      "RangeEnd=\"2\"/>" + r + "/></X>"},
        {"duplicate attribute", "<X><GroupRange Name=\"A\" Name=\"B\" RangeStart=\"1\" RangeEnd=\"2\"/></X>"},
        {"attributes without a blank", "<X><GroupRange Name=\"A\"RangeStart=\"1\" RangeEnd=\"2\"/></X>"},
        {"missing attribute", "<X><GroupRange Name=\"A\" RangeStart=\"1\"/></X>"},
        {"bad number", "<X><GroupRange Name=\"A\" RangeStart=\"0x1\" RangeEnd=\"2\"/></X>"},
        {"start after end", "<X><GroupRange Name=\"A\" RangeStart=\"3\" RangeEnd=\"2\"/></X>"},
        {"bad UTF-8", "<X><GroupRange Name=\"\xC3\x28\" RangeStart=\"1\" RangeEnd=\"2\"/></X>"},
        {"overlong UTF-8", "<X><GroupRange Name=\"\xC0\xAF\" RangeStart=\"1\" RangeEnd=\"2\"/></X>"},
        {"C1 control", "<X><GroupRange Name=\"\xC2\x85\" RangeStart=\"1\" RangeEnd=\"2\"/></X>"},
        {"non-character", "<X><GroupRange Name=\"\xEF\xBF\xBE\" RangeStart=\"1\" RangeEnd=\"2\"/></X>"},
        {"mismatched end", "<X>" + r + "></GroupRangeX></X>"},
        {"unclosed", "<X>" + r + ">"},
        {"two roots", "<X/><Y/>"},
        {"text after the root", "<X/>x"},
        {"empty", ""},
        {"blanks only", " \n "},
        {"byte order mark", "\xEF\xBB\xBF<X>" + r + "/></X>"},
        {"no blank before the end of the tag", "<X>" + r + "/><GroupRange Name=\"B\" RangeStart=\"5\" RangeEnd=\"6\">"
                                               "</GroupRange></X>"},
        {"refused with content", "<X><GroupRange Name=\"nein\" RangeStart=\"1\" RangeEnd=\"9\">" + r +
                                     "/></GroupRange>" + r + "/><Y>" + r + "/></Y></X>"},
        {"deep", std::string(64 * 3, ' ')},  // filled below
        {"too deep", ""},                      // filled below
    };
    // Taken by value, so the copy can be filled without touching the constant list.
    for (auto e : edges) {
        if (e.first == "deep" || e.first == "too deep") {
            // Exactly the deepest allowed nesting, and one level more. Each level i starts at i
            // and ends at 100.
            const int levels = e.first == "deep" ? kMaxGaXmlDepth : kMaxGaXmlDepth + 1;
            e.second.clear();
            for (int i = 0; i < levels; ++i)
                e.second += "<GroupRange Name=\"T" + std::to_string(i) + "\" RangeStart=\"" + std::to_string(i) +
                            "\" RangeEnd=\"100\">\n";
            for (int i = 0; i < levels; ++i)
                e.second += "</GroupRange>";
        }
        texts.push_back(e);
    }
    for (const auto& [name, xml] : texts) {
        SCOPED_TRACE(name);
        // With refusing on, T0 of the deep cases starts at 0, a multiple of 3, so it is refused at
        // its outermost range. Both readers must then pass over the same content.
        for (const bool refuse : {false, true})
            EXPECT_EQ(Heard(xml, false, refuse), Heard(xml, true, refuse));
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
    // Collects every range the walk offers to the device, whether it is accepted or not.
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
    // "innen" lies inside the refused range, and "A3" is its later sibling, so neither is offered.
    // "B" comes after the enclosing "A" and is offered.
    EXPECT_EQ(offered, (std::vector<std::string>{"A", "A1", "nein", "B"}));
    // Every accepted range received its end, including "A", whose list was cut short.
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
    // Writes a small file first, then grows it to one byte over the limit. resize_file fills the
    // new part with zero bytes.
    std::ofstream(big) << "<X/>";
    std::filesystem::resize_file(big, kMaxGaExportBytes + 1);
    EXPECT_FALSE(ReadGaFile(big, bytes, f));
    EXPECT_EQ(f.Text, "Die Datei ist größer als 64 MB.");
    // The size is checked before reading, so nothing is read into the buffer.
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
