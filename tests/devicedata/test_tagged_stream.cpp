/*
 * Tests the tagged sections of a data stream, each written as a <Name> line, its content and a
 * </Name> line, where a tag inside record text neither opens nor closes a section. ParseData
 * appends the content of the first section with a name to a target. StateOf tells a whole section
 * from a cut or missing one. ReplaceData swaps a section's content in place. AppendEmptySection
 * adds a section only once. SameButValue compares two streams while ignoring the value of one
 * keyed line in one section.
 */
#include "devicedata/TaggedStream.h"

#include <gtest/gtest.h>

using namespace datastream;

namespace {

// Returns a stream holding the bytes, rewound to the start so a reader begins at the first byte.
rtl::TMemoryStream Stream(const std::string& bytes)
{
    rtl::TMemoryStream s;
    s.WriteString(bytes);
    s.SetPosition(0);
    return s;
}

// One ParseData case: whether the section is complete, and the content expected after the "pre"
// prefix.
struct ParseCase {
    const char* what;
    std::string stream;
    std::string name;
    bool complete;
    std::string content;
};

}  // namespace

TEST(TaggedStream, ParseData)
{
    // After the opening tag, CR LF or a lone CR is dropped but a lone LF is kept, so
    // "<DB>\nx\n</DB>" gives "\nx". Before the closing tag, CR LF or LF is dropped. Names must
    // match exactly, so "ExpandedTreeNodes 2" does not match "ExpandedTreeNodes 12".
    const ParseCase cases[] = {
        {"two record lines", "#head\r\n<DB>\r\n1,a\r\n2,b\r\n</DB>\r\n", "DB", true, "1,a\r\n2,b"},
        {"no line ends", "<DB>ab</DB>", "DB", true, "ab"},
        {"LF only", "<DB>\nx\n</DB>", "DB", true, "\nx"},
        {"empty content", "<DB>\r\n</DB>\r\n", "DB", true, ""},
        {"no closing tag", "<DB>\r\n1,a\r\n", "DB", false, ""},
        {"no opening tag", "1,a\r\n</DB>\r\n", "DB", false, ""},
        {"first of two", "<V>\r\none\r\n</V>\r\n<V>\r\ntwo\r\n</V>\r\n", "V", true, "one"},
        {"window 2 is not window 12", "<ExpandedTreeNodes 1>\r\n5\r\n</ExpandedTreeNodes 1>\r\n"
                                      "<ExpandedTreeNodes 12>\r\n7\r\n</ExpandedTreeNodes 12>\r\n",
         "ExpandedTreeNodes 2", false, ""},
        {"window 12", "<ExpandedTreeNodes 1>\r\n5\r\n</ExpandedTreeNodes 1>\r\n"
                      "<ExpandedTreeNodes 12>\r\n7\r\n</ExpandedTreeNodes 12>\r\n",
         "ExpandedTreeNodes 12", true, "7"},
        {"CR without LF after the opening tag", "<A>\rx\r\n</A>", "A", true, "x"},
        {"LF before closing tag without CR", "<A>\r\nx\n</A>", "A", true, "x"},
        {"names are case-sensitive", "<db>\r\nx\r\n</db>\r\n", "DB", false, ""},
        // A user text holding a tag inside a record line leaves the section whole.
        {"closing tag inside a record", "<DB>\r\n5,x</DB>y,806,Ende\r\n6,\"a </DB>\",1,Ende\r\n</DB>\r\n", "DB", true,
         "5,x</DB>y,806,Ende\r\n6,\"a </DB>\",1,Ende"},
        {"opening tag inside a record", "<DB>\r\n5,<CharSet>,Ende\r\n</DB>\r\n<CharSet>\r\nS0\r\n</CharSet>\r\n",
         "CharSet", true, "S0"},
    };
    for (const auto& c : cases) {
        rtl::TMemoryStream src = Stream(c.stream);
        rtl::TMemoryStream dst;
        // dst starts with "pre", so each case also shows that ParseData appends instead of
        // clearing, and that an incomplete section appends nothing.
        dst.WriteString("pre");
        EXPECT_EQ(ParseData(src, dst, c.name), c.complete) << c.what;
        EXPECT_EQ(dst.Bytes(), "pre" + c.content) << c.what;  // appended, not cleared
    }
}

// Cut means an opening tag is found but no valid closing tag follows; Missing means no opening tag
// stands at the start of a line. Only the first section with the name is judged, so a later cut
// copy does not matter.
TEST(TaggedStream, StateTellsACutSectionFromAMissingOne)
{
    const struct {
        const char* what;
        std::string stream;
        std::string name;
        SectionState state;
    } cases[] = {
        {"whole", "<DB>\r\n1,a\r\n</DB>\r\n", "DB", SectionState::Whole},
        {"whole and empty", "<DB>\r\n</DB>\r\n", "DB", SectionState::Whole},
        {"cut after the opening tag", "<DB>\r\n1,a\r\n2,", "DB", SectionState::Cut},
        {"cut inside the closing tag", "<DB>\r\n1,a\r\n</D", "DB", SectionState::Cut},
        {"closing tag only inside a record", "<DB>\r\n5,x</DB>y\r\n", "DB", SectionState::Cut},
        {"missing", "<Version>\r\nVersion=1\r\n</Version>\r\n", "DB", SectionState::Missing},
        {"closing tag without opening tag", "1,a\r\n</DB>\r\n", "DB", SectionState::Missing},
        {"opening tag inside a line", "x<DB>\r\n1,a\r\n", "DB", SectionState::Missing},
        {"empty stream", "", "DB", SectionState::Missing},
        {"the first of two counts", "<V>\r\nx\r\n</V>\r\n<V>\r\ny", "V", SectionState::Whole},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StateOf(c.stream, c.name), c.state) << c.what;
}

TEST(TaggedStream, ReplaceData)
{
    // The new content "neu\r\n" already ends in CR LF, and a line end is still written before the
    // closing tag, so the stream gains CR LF twice and ParseData reads back "neu\r\n".
    const std::string before = "#Kopf\r\n<DB>\r\n";
    const std::string after = "</DB>\r\n<CharSet>\r\nS0\r\n</CharSet>\r\n";
    rtl::TMemoryStream s = Stream(before + "alt\r\n" + after);
    const rtl::TMemoryStream content = Stream("neu\r\n");
    ASSERT_TRUE(ReplaceData(s, content, "DB"));
    EXPECT_EQ(s.Bytes(), before + "neu\r\n\r\n" + after);
    rtl::TMemoryStream out;
    ASSERT_TRUE(ParseData(s, out, "DB"));
    EXPECT_EQ(out.Bytes(), "neu\r\n");

    struct Case {
        const char* what;
        std::string stream;
        std::string name;
    } refused[] = {
        {"empty section", "<DB>\r\n</DB>\r\n", "DB"},
        {"no closing tag", "<DB>\r\nx\r\n", "DB"},
        {"missing", "<V>\r\nx\r\n</V>\r\n", "DB"},
        {"empty name", "<>\r\nx\r\n</>\r\n", ""},
    };
    for (const auto& c : refused) {
        rtl::TMemoryStream t = Stream(c.stream);
        EXPECT_FALSE(ReplaceData(t, content, c.name)) << c.what;
        EXPECT_EQ(t.Bytes(), c.stream) << c.what;
    }
}

// The new section goes after all existing bytes, preceded by CR LF even on an empty stream, and a
// second call for the same name adds nothing.
TEST(TaggedStream, AppendEmptySectionKeepsEveryByte)
{
    rtl::TMemoryStream s = Stream("<DB>\r\nx\r\n</DB>\r\n");
    AppendEmptySection(s, "GlobalParam");
    EXPECT_EQ(s.Bytes(), "<DB>\r\nx\r\n</DB>\r\n\r\n<GlobalParam>\r\n</GlobalParam>\r\n");
    const std::string once = s.Bytes();
    AppendEmptySection(s, "GlobalParam");
    EXPECT_EQ(s.Bytes(), once);
    rtl::TMemoryStream empty;
    AppendEmptySection(empty, "GlobalParam");
    EXPECT_EQ(empty.Bytes(), "\r\n<GlobalParam>\r\n</GlobalParam>\r\n");
}

// Two streams are the same but for one value only when every other byte
// agrees and the line stands in the section named.
TEST(TaggedStream, SameButValueComparesEveryOtherByte)
{
    // A head section, the version block with its lines, the records.
    auto stream = [](const std::string& head, const std::string& version, const std::string& records) {
        return "<I>\r\n" + head + "\r\n</I>\r\n<V>\r\n" + version + "\r\n</V>\r\n<DB>\r\n" + records + "\r\n</DB>\r\n";
    };
    // The stored stream holds Create=1 in section V; each case changes that value or some other
    // byte.
    const std::string stored = stream("x", "Create=1\r\nVersion=5", "1,a");
    const struct {
        const char* what;
        std::string other;
        bool same;
    } cases[] = {
        {"the same", stored, true},
        {"another time", stream("x", "Create=22.12.2026 10:00:00\r\nVersion=5", "1,a"), true},
        {"an empty time", stream("x", "Create=\r\nVersion=5", "1,a"), true},
        {"another record", stream("x", "Create=2\r\nVersion=5", "1,b"), false},
        {"another version line", stream("x", "Create=2\r\nVersion=6", "1,a"), false},
        {"another head", stream("y", "Create=2\r\nVersion=5", "1,a"), false},
        {"a byte more at the end", stored + "\r\n", false},
        {"without the line", stream("x", "Version=5", "1,a"), false},
        {"the line outside the section", stream("x\r\nCreate=1", "Version=5", "1,a"), false},
        {"a longer key", stream("x", "Created=1\r\nVersion=5", "1,a"), false},
    };
    // Each pair is checked in both orders, so the result must not depend on which stream is passed
    // first. Created=1 does not match the key Create, and a Create line in the head section counts
    // as other bytes.
    for (const auto& c : cases) {
        EXPECT_EQ(SameButValue(stored, c.other, "V", "Create"), c.same) << c.what;
        EXPECT_EQ(SameButValue(c.other, stored, "V", "Create"), c.same) << c.what;
    }
    // Neither holds the line: only the same bytes are the same.
    EXPECT_TRUE(SameButValue("<V>\r\n</V>\r\n", "<V>\r\n</V>\r\n", "V", "Create"));
    // A single extra byte after the sections makes two streams without the line differ.
    EXPECT_FALSE(SameButValue("<V>\r\n</V>\r\n", "<V>\r\n</V>\r\nx", "V", "Create"));
}
