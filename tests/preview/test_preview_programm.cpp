// The preview and the character table in the whole program: etshost opens
// the ten-key demo device for editing, the UI script enters a display text,
// selects a key, clicks another one in the preview, looks at the drawn
// preview, opens the character table and returns with "Beenden"; the next
// edit finds the table closed and the preview where it was.
#include "tests/mainwindow/ProgrammFixture.h"

#include <QImage>
#include <QSettings>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The log lines of one kind: caption and text (text lines split).
struct Entry {
    std::string caption;
    std::vector<std::string> lines;
    bool Has(const std::string& l) const { return std::find(lines.begin(), lines.end(), l) != lines.end(); }
    std::string Starting(const std::string& prefix) const
    {
        for (const auto& l : lines)
            if (l.rfind(prefix, 0) == 0)
                return l;
        return {};
    }
};

std::vector<Entry> Entries(const std::string& log, const std::string& kind)
{
    std::vector<Entry> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(kind + "|", 0) != 0)
            continue;
        std::vector<std::string> f;
        std::string cur;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                cur += line[i + 1] == 'n' ? '\n' : line[i + 1];
                ++i;
            } else if (line[i] == '|') {
                f.push_back(cur);
                cur.clear();
            } else {
                cur += line[i];
            }
        }
        f.push_back(cur);
        Entry e;
        e.caption = f.size() > 1 ? f[1] : "";
        std::istringstream text(f.size() > 2 ? f[2] : "");
        for (std::string l; std::getline(text, l);)
            e.lines.push_back(l);
        out.push_back(e);
    }
    return out;
}

class PreviewProgramTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        ASSERT_EQ(std::remove(project.c_str()), 0);
        ASSERT_EQ(Host({"new-demo", "--type", "118", "--keys", "10"}).first, 0);
    }
};

TEST_F(PreviewProgramTest, PreviewFollowsTheGridAndTheTreeAndBeendenKeepsItsPlace)
{
    const std::string png = dir.File("vorschau.png");
    const std::string script = "action Knoten Anzeige\n"
                               "action Zelle Anzeigetext Zeile 1=Grüße\n"
                               "action Vorschau\n"
                               "action Vorschau Bild " + png + "\n"
                               "action Knoten Taste 3\n"
                               "action Vorschau\n"
                               "action Vorschau Klick 121 125\n"
                               "action Zustand\n"
                               "action Vorschau\n"
                               "action AZeichensatz\n"
                               "action Zeichentabelle\n"
                               "action AZeichensatz\n"
                               "action Zeichentabelle\n"
                               "action ABeenden\n"
                               "action Knoten Anzeige\n"
                               "action Zeichentabelle\n"
                               "action Vorschau\n"
                               "action ABeenden\n";
    std::remove(dir.File("ui.log").c_str());
    const auto [code, out] = Host({"session"}, "edit 1\nedit 1\nstop\n", script);
    EXPECT_EQ(code, 0) << out;
    const std::string log = ReadFile(dir.File("ui.log"));
    EXPECT_EQ(log.find("Script|"), std::string::npos) << log;
    const std::vector<Entry> previews = Entries(log, "Vorschau");
    ASSERT_EQ(previews.size(), 4u) << log;

    // The text entered in the grid is on display line 1; the display object
    // is shown, so no key is selected.
    EXPECT_EQ(previews[0].caption, "Vorschau");
    EXPECT_TRUE(previews[0].Has("Zeile 1: Grüße")) << log;
    EXPECT_EQ(previews[0].Starting("Element 2: "), "Element 2: 21,25,120,8 - Anzeige");
    EXPECT_EQ(previews[0].Starting("Element 6: ").rfind("Element 6: 5,101,77,48 - ", 0), 0u);

    // The key node selected in the tree: its position highlighted.
    const std::string key3 = previews[1].Starting("Element 6: ");
    EXPECT_NE(key3.find(" ausgewählt "), std::string::npos) << key3;
    EXPECT_NE(previews[1].Starting("Element 4: ").find(" - "), std::string::npos);

    // The click on key 4 selected its node in the project window.
    const std::vector<State> states = States();
    ASSERT_EQ(states.size(), 1u);
    const std::string key4 = previews[2].Starting("Element 7: ");
    EXPECT_NE(key4.find(" ausgewählt "), std::string::npos) << key4;
    const std::string name4 = key4.substr(key4.find(" ausgewählt ") + 13);
    bool selected = false;
    for (const auto& l : states[0].lines)
        selected = selected || (l.find(name4 + " [") != std::string::npos && l.find("[*]") != std::string::npos);
    EXPECT_TRUE(selected) << name4 << "\n" << log;
    EXPECT_EQ(previews[2].Starting("Element 6: ").find(" ausgewählt "), std::string::npos);

    // The drawn preview: the text's ink in the line colour on the display only.
    const QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(165, 305));
    int ink = 0, inkOutside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF) {
                if (QRect(21, 25, 5 * 6, 8).contains(x, y))
                    ++ink;
                else
                    ++inkOutside;
            }
    EXPECT_GT(ink, 40);
    EXPECT_EQ(inkOutside, 0);

    // The character table: every character of the set; one window however
    // often it is asked for; "Beenden" closes it.
    const std::vector<Entry> tables = Entries(log, "Zeichentabelle");
    ASSERT_EQ(tables.size(), 3u) << log;
    EXPECT_TRUE(tables[0].Has("Zeichen: 256"));
    EXPECT_TRUE(tables[1].Has("Zeichen: 256"));
    EXPECT_TRUE(tables[2].Has("keine Zeichentabelle"));

    // "Beenden" kept the preview's place; the next edit opens it there.
    QSettings ini(exe.left(exe.lastIndexOf('/')) + "/dovra.ini", QSettings::IniFormat);
    const QString left = ini.value("Window/PreviewPosLeft").toString();
    const QString top = ini.value("Window/PreviewPosTop").toString();
    EXPECT_FALSE(left.isEmpty());
    EXPECT_FALSE(top.isEmpty());
    EXPECT_EQ(previews[3].Starting("Position: "), "Position: " + left.toStdString() + "," + top.toStdString());
    EXPECT_EQ(previews[0].Starting("Position: "), previews[3].Starting("Position: "));
}

}  // namespace
