// The time-switch editors in the whole program: etshost delivers the edit
// request, the UI script switches the time switches and the controller on in
// the grid, opens both editors through their actions and answers them; the
// rows are in the records after "Beenden" and survive a restart, Cancel
// changes nothing, the check box reaches the stored flags and an invalid
// time's warning is in the modal log.
#include "tests/fakes/RecordFields.h"
#include "tests/mainwindow/ProgrammFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class SchaltuhrProgramm : public ProgramTest {
protected:
    // The stored record of a type, by its name ("" any).
    std::vector<std::string> Record(const std::string& typ, const std::string& name = "")
    {
        for (const std::string& l : DbLines(Blob())) {
            const std::vector<std::string> f = Fields(l);
            if (f.size() > 36 && f[2] == typ && (name.empty() || f[1] == name))
                return f;
        }
        return {};
    }
    // String1 and the six flags (Bool1..Bool6 of the system object).
    static std::string String1(const std::vector<std::string>& f) { return f.size() > 35 ? f[35] : "?"; }
    std::string Flags()
    {
        const std::vector<std::string> f = Record("111");
        std::string out;
        for (int i = 25; i < 31 && static_cast<std::size_t>(i) < f.size(); ++i)
            out += f[static_cast<std::size_t>(i)] == "true" ? "1" : "0";
        return out;
    }
};

const char* kEinschalten =
    "action Knoten Qelto IR-Tastsensor 4fach mit RTR + Display + Uhr\n"
    "action Zelle Schaltuhr 1=Ja\n"
    "action Zelle Schaltuhr 2=Ja\n"
    "action Zelle Raumtemperaturregler-Funktion=Ja\n"
    "action Knoten Raumtemperatur-Schaltuhr\n"
    "action Zelle Schaltuhr aktiv=Ja\n";

TEST_F(SchaltuhrProgramm, BothEditorsWriteTheirRecordsAndFlags)
{
    Edit(std::string(kEinschalten) +
         "action ASchaltuhrEditoren\n"
         "action ASchaltuhrEditor\n"
         "answer Zeit=6:30|Tage=Mo Di Mi Do Fr Sa|Wert=1|Hinzufügen|Schaltuhr=2|Zeit=99:00|Gruppe=3|"
         "Hinzufügen|Überschreiben=0|Zustand|OK\n"
         "answer OK\n"  // the invalid time's warning
         "action ARaumtempSchaltuhrEditor\n"
         "answer Gruppe=3|Zeit=08:00|Modus=Nacht-Betrieb|Hinzufügen|Überschreiben=1|Zustand|OK\n"
         "action ABeenden\n");
    const std::string log = ReadFile(dir.File("ui.log"));
    EXPECT_NE(log.find("MessageBox|Fehler|99:00 ist keine gültige Zeitangabe!|Warning|OK|"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Dialog|Schaltuhr-Schaltzeiten|Schaltuhr=Schaltuhr 2\\nZeit=00:00\\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Zeilen=-1;08:00;Sa So ;Nacht-Betrieb|"), std::string::npos) << log;
    EXPECT_EQ(log.find("Script|"), std::string::npos) << log;

    EXPECT_EQ(String1(Record("6584", "\"Schaltuhr 1\"")), "1:6:30:8:0:1;2:6:30:6:0:1");
    EXPECT_EQ(String1(Record("6584", "\"Schaltuhr 2\"")), "1:0:0:9:0:0");
    EXPECT_EQ(String1(Record("6581")), "1:8:0:9:0:3");
    EXPECT_EQ(Flags().substr(3), "100") << "the box off for both time switches, on for the controller's";

    // A restart reads them back; Cancel changes nothing.
    const std::vector<std::string> stored = DbLines(Blob());
    Edit("action ASchaltuhrEditoren\n"
         "action ASchaltuhrEditor\n"
         "answer Zustand|Zeile=1|Löschen|Überschreiben=1|Cancel\n"
         "action ARaumtempSchaltuhrEditor\n"
         "answer Zeile=1|Löschen|Cancel\n"
         "action ABeenden\n");
    const std::string log2 = ReadFile(dir.File("ui.log"));
    EXPECT_NE(log2.find("Zeilen=1;06:30;Mo Di Mi Do Fr ;Schalten;1 / 2;06:30;Sa ;Schalten;1|"), std::string::npos)
        << log2;
    EXPECT_EQ(DbLines(Blob()), stored);

    // OK after a switch: the flag box reaches both flags.
    Edit("action ASchaltuhrEditoren\n"
         "action ASchaltuhrEditor\n"
         "answer Schaltuhr=2|Zeile=1|Löschen|Überschreiben=1|OK\n"
         "action ABeenden\n");
    EXPECT_EQ(String1(Record("6584", "\"Schaltuhr 2\"")), "");
    EXPECT_EQ(String1(Record("6584", "\"Schaltuhr 1\"")), "1:6:30:8:0:1;2:6:30:6:0:1");
    EXPECT_EQ(Flags().substr(3), "111");
}

// The room-temperature editor is offered only while its time switch is
// active; without time switches the editor of time switches is not.
TEST_F(SchaltuhrProgramm, EditorsAreOfferedOnlyWhenTheirTimeSwitchIsThere)
{
    Edit("action ASchaltuhrEditoren\n"
         "action ASchaltuhrEditor\n"
         "action ARaumtempSchaltuhrEditor\n"
         "action ABeenden\n");
    const std::string log = ReadFile(dir.File("ui.log"));
    EXPECT_NE(log.find("Script|action ASchaltuhrEditor|"), std::string::npos) << log;
    EXPECT_NE(log.find("Script|action ARaumtempSchaltuhrEditor|"), std::string::npos) << log;
    EXPECT_EQ(log.find("ShowModal|"), std::string::npos) << log;

    // Run before the menu has looked, or after the time switch it found went
    // off again, the command opens no editor either: there is nothing to edit.
    Edit("action ASchaltuhrEditor\n"
         "answer Zeit=06:30|Tage=Mo|Wert=1|Hinzufügen|OK\n"
         "action Knoten Qelto IR-Tastsensor 4fach mit RTR + Display + Uhr\n"
         "action Zelle Schaltuhr 1=Ja\n"
         "action ASchaltuhrEditoren\n"
         "action Zelle Schaltuhr 1=Nein\n"
         "action ASchaltuhrEditor\n"
         "answer Zeit=06:30|Tage=Mo|Wert=1|Hinzufügen|OK\n"
         "action ABeenden\n");
    const std::string stale = ReadFile(dir.File("ui.log"));
    EXPECT_EQ(stale.find("TDlgSchaltuhrDaten"), std::string::npos) << stale;
}

}  // namespace
