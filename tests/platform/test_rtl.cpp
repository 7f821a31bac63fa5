/*
 * Exercises TMemoryStream's position, growth, zero fill and file round trip, and TStringList's
 * line splitting, name=value lookup and sorted insertion.
 */
#include "platform/rtl/Classes.h"
#include "tests/platform/TempDir.h"

#include <gtest/gtest.h>

using namespace rtl;

TEST(MemoryStream, ReadWriteSeekAndSize)
{
    TMemoryStream s;
    s.WriteString("Hallo Welt");
    EXPECT_EQ(s.Size(), 10);
    EXPECT_EQ(s.Position(), 10);
    // Seeking 4 back from the end of 10 bytes lands on 6. The six bytes written next replace
    // "Welt" and add two, giving 6 + 6 = 12 bytes.
    EXPECT_EQ(s.Seek(-4, soEnd), 6);
    s.WriteString("Leute!");  // overwrites and grows
    EXPECT_EQ(s.Bytes(), "Hallo Leute!");
    s.SetPosition(0);
    char buf[6] = {};
    EXPECT_EQ(s.Read(buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), "Hallo");
    // Reading at 100, past the end of 12 bytes, gives 0 bytes. Writing one byte there makes the
    // size 101 and fills bytes 12 to 99 with zeros.
    s.Seek(100, soBeginning);
    EXPECT_EQ(s.Read(buf, 5), 0);
    s.WriteString("x");  // a gap before it is filled with zeros
    EXPECT_EQ(s.Size(), 101);
    EXPECT_EQ(s.Bytes()[50], '\0');
    // ReadBuffer at the end throws where Read would return 0.
    EXPECT_THROW(s.ReadBuffer(buf, 1), EStreamError);
    // Shrinking to 3 pulls the position back from 101 to 3.
    s.SetSize(3);
    EXPECT_EQ(s.Position(), 3);
    s.Clear();
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Position(), 0);
}

TEST(MemoryStream, FileRoundTripKeepsEveryByte)
{
    TempDir dir;
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    TMemoryStream s;
    s.WriteString(bytes);
    ASSERT_TRUE(s.SaveToFile(dir.File("data.bin")));
    TMemoryStream t;
    t.WriteString("old");
    // Loading replaces the earlier content and rewinds to 0. A failed load leaves the stream as it
    // was.
    ASSERT_TRUE(t.LoadFromFile(dir.File("data.bin")));
    EXPECT_EQ(t.Bytes(), bytes);
    EXPECT_EQ(t.Position(), 0);
    EXPECT_FALSE(t.LoadFromFile(dir.File("missing.bin")));
    EXPECT_EQ(t.Bytes(), bytes);  // unchanged
    EXPECT_FALSE(s.SaveToFile(dir.File("no/folder/x.bin")));
}

TEST(StringList, TextSplitsEveryLineEnd)
{
    TStringList l;
    // CRLF, LF and a lone CR each end a line. Text joins with CRLF after every line, the last
    // included, and a trailing line end adds no empty line.
    l.SetText("a\r\nb\nc\rd");
    ASSERT_EQ(l.Count(), 4);
    EXPECT_EQ(l[3], "d");
    EXPECT_EQ(l.Text(), "a\r\nb\r\nc\r\nd\r\n");
    l.SetText("a\r\n\r\n");
    EXPECT_EQ(l.Count(), 2);
    EXPECT_EQ(l[1], "");
}

TEST(StringList, NamesValuesAndSorting)
{
    TStringList l;
    l.Add("Sprache0=Deutsch");
    l.Add("Count=1");
    // Name lookup ignores letter case, and so does IndexOf for whole lines.
    EXPECT_EQ(l.Values("count"), "1");
    EXPECT_EQ(l.IndexOf("COUNT=1"), 1);
    l.SetValue("Count", "2");
    EXPECT_EQ(l[1], "Count=2");
    EXPECT_EQ(l.Values("Missing"), "");
    TStringList s;
    s.Sorted = true;
    for (const char* t : {"b", "A", "c", "a"})
        s.Add(t);
    // Sorted insertion puts "A" before "a". Index 4 equals Count, so Delete throws.
    EXPECT_EQ(s.Items(), (std::vector<std::string>{"A", "a", "b", "c"}));
    EXPECT_THROW(s.Delete(4), std::out_of_range);
}
