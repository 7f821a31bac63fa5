// The stored switching tables: the one reader and writer of String1 that the
// time switches, the room-temperature time switch and the download share,
// and what the two objects keep of a stored text.
#include "platform/rtrfktdovra/RtrFunktion.h"
#include "platform/sufktdovra/Schaltuhr.h"
#include "platform/sufktdovra/SchaltuhrDaten.h"
#include "tests/businessobjects/FakeMainWindow.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace T_DB_EnumSchaltuhr;

// Texts the writer writes: they read back into the same map and are written
// again character for character, for both slot kinds.
TEST(SchaltTabelle, ReadableTextsRoundTripExactlyForBothKinds)
{
    const char* texte[] = {
        "",
        "1:6:30:8:0:1",
        "1:0:0:10:2:8;2:23:59:1:1:255;14:12:0:9:0:0",
        // Out of range, listed and written back as they are.
        "3:99:77:11:7:-5;7:65535:0:1:-32768:32767",
        // Slot numbers outside 1..14 and 1..28.
        "-4:1:2:3:4:5;0:1:1:1:0:1;29:6:0:7:0:3;2147483647:1:1:6:0:1",
    };
    for (const char* text : texte) {
        SCOPED_TRACE(text);
        TMapSchaltuhrDaten uhr;
        EXPECT_TRUE(LeseSchaltTabelle(text, uhr));
        EXPECT_EQ(SchaltTabelleText(uhr), text);
        TMapSchaltDaten raum;
        EXPECT_TRUE(LeseSchaltTabelle(text, raum));
        EXPECT_EQ(SchaltTabelleText(raum), text);
    }
}

TEST(SchaltTabelle, FieldsGoToTheirRecordFieldsInOrder)
{
    TMapSchaltuhrDaten uhr;
    ASSERT_TRUE(LeseSchaltTabelle("5:6:30:8:1:-7", uhr));
    ASSERT_EQ(uhr.size(), 1u);
    EXPECT_EQ(uhr.at(5), (tagSchaltuhrDaten{6, 30, MontagBisFreitag, 1, -7}));
    TMapSchaltDaten raum;
    ASSERT_TRUE(LeseSchaltTabelle("28:22:15:9:3:4", raum));
    ASSERT_EQ(raum.size(), 1u);
    EXPECT_EQ(raum.at(28), (tagSchaltDaten{22, 15, SamstagUndSonntag, 3, 4}));

    // Free slots are not written; a map of only free slots is an empty text.
    TMapSchaltDaten frei{{1, {}}, {2, {7, 0, 0, 0, 1}}, {3, {8, 0, Montag, 0, 2}}};
    EXPECT_EQ(SchaltTabelleText(frei), "3:8:0:1:0:2");
    EXPECT_EQ(SchaltTabelleText(TMapSchaltuhrDaten{{1, {}}}), "");
}

// Texts that cannot be read in full: the reader says so and keeps what it
// could read; the first of two entries of one slot wins.
TEST(SchaltTabelle, UnreadableEntriesArePassedOverAndReported)
{
    const struct {
        const char* text;
        const char* gelesen;  // the readable entries, written again
    } faelle[] = {
        {"x", ""},
        {";", ""},
        {"1:6:30:8:0:1;", "1:6:30:8:0:1"},
        {"1:6:30:8:0:1;;2:7:0:1:0:0", "1:6:30:8:0:1;2:7:0:1:0:0"},
        {"1:6:30:8:0", ""},
        {"1:6:30:8:0:1:9", ""},
        {"1:6:30:8:0:x;2:7:0:1:0:0", "2:7:0:1:0:0"},
        {"1: 6:30:8:0:1", ""},
        {"1:+6:30:8:0:1", ""},
        {"1:6:30:8:0:1 ", ""},
        {"1:-1:30:8:0:1", ""},          // hour below 0
        {"1:65536:30:8:0:1", ""},       // hour beyond 16 bits
        {"1:6:30:32768:0:1", ""},       // day code beyond 16 bits
        {"1:6:30:8:0:-32769", ""},
        {"2147483648:6:30:8:0:1", ""},  // slot beyond int
        {"1:6:30:8:0:99999999999999999999999", ""},
        {"3:6:30:8:0:1;3:7:0:1:0:0", "3:6:30:8:0:1"},
        {"1:6:30:8:0:1;x;2:7:0:1:0:0", "1:6:30:8:0:1;2:7:0:1:0:0"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.text);
        TMapSchaltuhrDaten uhr{{9, {1, 1, 1, 0, 1}}};
        EXPECT_FALSE(LeseSchaltTabelle(f.text, uhr));
        EXPECT_EQ(SchaltTabelleText(uhr), f.gelesen) << "the map is emptied first";
        TMapSchaltDaten raum;
        EXPECT_FALSE(LeseSchaltTabelle(f.text, raum));
        EXPECT_EQ(SchaltTabelleText(raum), f.gelesen);
    }
}

TEST(SchaltTabelle, AHugeTextIsReadOnlyUpToTheLimit)
{
    std::string text;
    for (std::size_t i = 1; i <= SchaltTabelleMaxEintraege + 500; ++i)
        text += (i > 1 ? ";" : "") + std::to_string(i) + ":1:2:3:0:1";
    TMapSchaltuhrDaten uhr;
    EXPECT_FALSE(LeseSchaltTabelle(text, uhr));
    EXPECT_EQ(uhr.size(), SchaltTabelleMaxEintraege);
    EXPECT_EQ(uhr.rbegin()->first, static_cast<int>(SchaltTabelleMaxEintraege));

    // One entry of a million digits is one unreadable entry.
    TMapSchaltDaten raum;
    EXPECT_FALSE(LeseSchaltTabelle("1:" + std::string(1000000, '9') + ":0:1:0:1;2:1:0:1:0:1", raum));
    EXPECT_EQ(SchaltTabelleText(raum), "2:1:0:1:0:1");
}

// ---------------------------------------------------------------- the objects

class SchaltTabelleObjekt : public ::testing::Test {
protected:
    TDatenStruktur Satz(short typ, const std::string& text)
    {
        TDatenStruktur r;
        r.Typ = typ;
        r.Handle = 31001;
        r.Name = "gespeichert";
        r.Param3 = 1;
        r.String1 = text;
        return r;
    }
    FakeMainWindow Main;
};

// Both objects read String1 into their maps, keep a stored text until the
// table changes or an editor's OK took it over, and then write the map.
TEST_F(SchaltTabelleObjekt, BothKeepTheStoredTextUntilTheirTableIsEdited)
{
    TSchaltuhr uhr(Main.Handle(), 0, 0, "Schaltuhr 1", 0, 31001);
    TRaumtemperaturSchaltuhr raum(Main.Handle(), 0, 0, "Raumtemperatur-Schaltuhr", 31002);
    const struct {
        const char* text;
        bool lesbar;
        std::size_t slots;
    } faelle[] = {
        {"", true, 0},
        {"3:6:30:8:0:1;7:22:0:10:1:40", true, 2},
        {"7:22:0:10:1:40;3:6:30:8:0:1", true, 2},  // not in slot order: kept as it stands
        {"3:6:30:8:0:1;x;3:1:1:1:0:0", false, 1},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.text);
        auto pruefe = [&](TDataBasis& objekt, short typ, auto* map, auto neu, const std::string& neuerText,
                          auto uebernommen, auto lesbar) {
            objekt.ReadDatenSatz(Satz(typ, f.text));
            EXPECT_EQ(lesbar(), f.lesbar);
            EXPECT_EQ(map->size(), f.slots);
            TDatenStruktur r;
            objekt.WriteDatenSatz(&r);
            EXPECT_EQ(r.String1, f.text) << "loading and saving keeps the text";
            // OK without a change: the map's own text replaces it.
            const std::string gelesen = SchaltTabelleText(*map);
            uebernommen();
            objekt.WriteDatenSatz(&r);
            EXPECT_EQ(r.String1, gelesen);
            EXPECT_TRUE(lesbar());
            // A change of the map reaches the record.
            objekt.ReadDatenSatz(Satz(typ, f.text));
            (*map)[9] = neu;
            objekt.WriteDatenSatz(&r);
            EXPECT_EQ(r.String1, gelesen.empty() ? neuerText : gelesen + ";" + neuerText);
            // Read back, it is the same table.
            auto vorher = *map;
            objekt.ReadDatenSatz(r);
            EXPECT_EQ(*map, vorher);
            EXPECT_TRUE(lesbar());
        };
        pruefe(uhr, dtSchaltuhr, uhr.GetPointerMapSchaltDaten(), tagSchaltuhrDaten{12, 15, Samstag, 2, 3},
               "9:12:15:6:2:3", [&] { uhr.SchaltDatenUebernommen(); }, [&] { return uhr.SchaltDatenLesbar(); });
        pruefe(raum, dtRaumtemperaturSchaltuhr, raum.GetPointerMapSchaltDaten(), tagSchaltDaten{12, 15, Samstag, 0, 3},
               "9:12:15:6:0:3", [&] { raum.SchaltDatenUebernommen(); }, [&] { return raum.SchaltDatenLesbar(); });
    }
}

}  // namespace
