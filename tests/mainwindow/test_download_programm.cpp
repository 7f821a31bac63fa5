// Compile and download in the whole program, driven through etshost: the
// host's download stores the image the compiler made from the device's data;
// the RS232 download sends the same image to a unit on a pseudo-terminal,
// through the dialogs of the RS232 download library.
#include "platform/compiler/DeviceImage.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/ets2cdi/EtsDatabase.h"
#include "tests/fakes/RecordFields.h"
#include "tests/mainwindow/ProgrammFixture.h"
#include "tests/platform/Rs232Peer.h"

#include <cstdlib>
#include <map>

namespace {

// Adds to ProgramTest the helpers these tests share: reading the host's stored image, running a
// download request, installing the RS232 download, and reading the switching tables of an image
// and of the stored records.
class DownloadTest : public ProgramTest {
protected:
    // Clears the device path so a pseudo-terminal set by one test does not reach the next one.
    void TearDown() override { unsetenv("DOVRA_RS232_DEVICE"); }

    std::vector<unsigned char> HostImage()
    {
        // Reads the image stored for device 1 through the host link; the address is read but not
        // checked, and a failed read fails the test and returns an empty vector.
        TEts2Cdi link("244_ID", project);
        std::uint16_t address = 0;
        std::vector<unsigned char> image;
        EXPECT_TRUE(link.CoReadDownloadState(1, &address, &image));
        return image;
    }
    std::string Download(const std::string& mode)
    {
        // Scripted, so that a box of the download is answered, not waited on.
        const auto [code, out] = Host({"request", "download", "1", QString::fromStdString(mode)}, "", "# nichts\n");
        EXPECT_EQ(code, 0) << out;
        return out;
    }
    static bool Contains(const std::vector<unsigned char>& image, const std::string& bytes)
    {
        const std::vector<unsigned char> wanted(bytes.begin(), bytes.end());
        // Byte-wise search of the image; by std::search an empty byte string counts as found.
        return std::search(image.begin(), image.end(), wanted.begin(), wanted.end()) != image.end();
    }
    // The RS232 download switched on beside the program, with its library.
    void InstallRs232(const std::string& options, bool library = true)
    {
        const std::string app = dir.File("app");
        const std::string dll = app + "/x006_DovraDownloadRs232.dll";
        // With library false a text file of that name is written instead, so loading it fails.
        if (library)
            ASSERT_TRUE(QFile::copy(DOVRA_RS232_LIBRARY, QString::fromStdString(dll)));
        else
            std::ofstream(dll, std::ios::binary) << "keine Bibliothek";
        // Enables the download in the ini; options are appended as given, so each needs its own
        // CRLF.
        std::ofstream(app + "/x006_DownloadRs232.ini", std::ios::binary)
            << "[DownloadRs232Options]\r\nDownloadRs232Enabled=1\r\n" << options;
    }
    std::string UiLog() { return ReadFile(dir.File("ui.log")); }

    // The switching tables of an image by their tag, each slot its five
    // 16-bit fields: the tables follow the sections with a length word.
    static std::map<std::string, std::vector<std::vector<unsigned>>> Tables(const std::vector<unsigned char>& image)
    {
        std::map<std::string, std::vector<std::vector<unsigned>>> out;
        // Walks the image from the end of the header: a four-byte tag, then for RTSU 28 and for
        // SU1 and SU2 14 slots of 10 bytes with no length word; any other tag is a section skipped
        // as 8 bytes plus its 32-bit length, e.g. a length of 100 moves at by 108.
        std::size_t at = dvim::HeaderSize;
        while (at + 4 <= image.size()) {
            const std::string tag(image.begin() + static_cast<long>(at), image.begin() + static_cast<long>(at) + 4);
            const int count = tag == "RTSU" ? 28 : tag == "SU1 " || tag == "SU2 " ? 14 : 0;
            if (count == 0) {
                // A section header cut short ends the walk.
                if (at + 8 > image.size())
                    break;
                at += 8 + dvim::ReadU32(image.data() + at + 4);
                continue;
            }
            at += 4;
            auto& table = out[tag];
            // A table cut short keeps only its complete slots.
            for (int s = 0; s < count && at + 10 <= image.size(); ++s, at += 10) {
                std::vector<unsigned> fields;
                for (int i = 0; i < 5; ++i)
                    fields.push_back(dvim::ReadU16(image.data() + at + 2 * i));
                table.push_back(fields);
            }
        }
        return out;
    }
    // String1 of the stored record of a type (and name), "?" without one.
    std::string StoredTable(const std::string& typ, const std::string& name = "")
    {
        // Returns field 35 of the first DB record with more than 36 fields whose field 2 is the
        // type and, when a name is given, whose field 1 equals it, quotes included.
        for (const std::string& l : DbLines(Blob())) {
            const std::vector<std::string> f = Fields(l);
            if (f.size() > 36 && f[2] == typ && (name.empty() || f[1] == name))
                return f[35];
        }
        return "?";
    }
    // A stored table ("slot:hour:minute:weekday:format:value;...") as the
    // unit gets it: `count` slots, the free ones zero.
    static std::vector<std::vector<unsigned>> Slots(const std::string& stored, int count)
    {
        // Starts with count slots of five zeros; each entry must have six numbers, each masked to
        // 16 bits, and its 1-based slot number picks the row, e.g. "2:22:15:7:0:0" sets row 1 to
        // {22, 15, 7, 0, 0}; a slot number outside 1..count is ignored.
        std::vector<std::vector<unsigned>> table(static_cast<std::size_t>(count), std::vector<unsigned>(5, 0));
        std::istringstream entries(stored);
        for (std::string entry; std::getline(entries, entry, ';');) {
            std::vector<unsigned> f;
            std::istringstream fields(entry);
            for (std::string field; std::getline(fields, field, ':');)
                f.push_back(static_cast<unsigned>(std::stoi(field)) & 0xFFFF);
            EXPECT_EQ(f.size(), 6u) << entry;
            if (f.size() == 6 && f[0] >= 1 && f[0] <= static_cast<unsigned>(count))
                table[f[0] - 1] = {f[1], f[2], f[3], f[4], f[5]};
        }
        return table;
    }
};

}  // namespace

TEST_F(DownloadTest, AnEditedDisplayTextReachesTheImageInTheDevicesCodePage)
{
    // A first download gives the image before the edit, which must not yet hold the edited text.
    EXPECT_NE(Download("2").find("result=1 finished=1"), std::string::npos);
    const std::vector<unsigned char> before = HostImage();
    ASSERT_TRUE(dvim::CheckImage(before.data(), before.size()));
    // The literal is split after the hex escapes because a hex escape would otherwise take the
    // following "e" as another hex digit.
    EXPECT_FALSE(Contains(before, "Gr\xFC\xDF" "e"));

    // The stored data keep the text in UTF-8; the image must hold the escaped bytes and not the
    // UTF-8 ones.
    Edit("action Knoten Anzeige\naction Zelle Anzeigetext Zeile 1=Grüße\naction ABeenden\n");
    ASSERT_NE(Blob().find("Grüße"), std::string::npos) << Blob();
    EXPECT_NE(Download("2").find("result=1 finished=1"), std::string::npos);
    const std::vector<unsigned char> after = HostImage();
    ASSERT_TRUE(dvim::CheckImage(after.data(), after.size()));
    EXPECT_TRUE(Contains(after, "Gr\xFC\xDF" "e")) << "in code page 1252";
    EXPECT_FALSE(Contains(after, "Grüße"));
}

// The tables stored through the time-switch editors reach the host's image:
// SU1, SU2 and RTSU with their slots as stored, the free ones zero.
TEST_F(DownloadTest, StoredSwitchingTablesReachTheImage)
{
    EXPECT_NE(Download("2").find("result=1 finished=1"), std::string::npos);
    const std::vector<unsigned char> before = HostImage();
    ASSERT_TRUE(dvim::CheckImage(before.data(), before.size()));
    // Before any time switch is switched on the walk finds no switching table at all.
    EXPECT_TRUE(Tables(before).empty()) << "no time switch yet";

    Edit("action Knoten Qelto IR-Tastsensor 4fach mit RTR + Display + Uhr\n"
         "action Zelle Schaltuhr 1=Ja\n"
         "action Zelle Schaltuhr 2=Ja\n"
         "action Zelle Raumtemperaturregler-Funktion=Ja\n"
         "action Knoten Raumtemperatur-Schaltuhr\n"
         "action Zelle Schaltuhr aktiv=Ja\n"
         "action ASchaltuhrEditoren\n"
         "action ASchaltuhrEditor\n"
         "answer Zeit=06:30|Tage=Mo Di Mi Do Fr|Wert=1|Hinzufügen|Zeit=22:15|Tage=So|Wert=0|Hinzufügen|"
         "Schaltuhr=2|Zeit=07:45|Gruppe=3|Wert=1|Hinzufügen|OK\n"
         "action ARaumtempSchaltuhrEditor\n"
         "answer Gruppe=3|Zeit=08:00|Modus=Nacht-Betrieb|Hinzufügen|OK\n"
         "action ABeenden\n");
    EXPECT_EQ(UiLog().find("Script|"), std::string::npos) << UiLog();
    const std::string su1 = StoredTable("6584", "\"Schaltuhr 1\""), su2 = StoredTable("6584", "\"Schaltuhr 2\""),
                      rtsu = StoredTable("6581");
    // The expected strings pin how each editor answer is stored, one slot per entry; these strings
    // are also the source Slots expands below.
    ASSERT_EQ(su1, "1:6:30:8:0:1;2:22:15:7:0:0");
    ASSERT_EQ(su2, "1:7:45:9:0:1");
    ASSERT_EQ(rtsu, "1:8:0:9:0:3");

    EXPECT_NE(Download("2").find("result=1 finished=1"), std::string::npos);
    const std::vector<unsigned char> after = HostImage();
    ASSERT_TRUE(dvim::CheckImage(after.data(), after.size()));
    EXPECT_NE(after, before);
    const auto tables = Tables(after);
    ASSERT_EQ(tables.size(), 3u);
    EXPECT_EQ(tables.at("SU1 "), Slots(su1, 14));
    EXPECT_EQ(tables.at("SU2 "), Slots(su2, 14));
    EXPECT_EQ(tables.at("RTSU"), Slots(rtsu, 28));
    // Pins the second SU1 slot directly, so a fault shared by Slots and the stored string cannot
    // hide.
    EXPECT_EQ(tables.at("SU1 ")[1], (std::vector<unsigned>{22, 15, 7, 0, 0}));
    // RTSU ends the image.
    EXPECT_EQ(std::string(after.end() - (4 + 28 * 10), after.end() - 28 * 10), "RTSU");
}

TEST_F(DownloadTest, AFailedCompileLeavesTheStoredDataAndTheHostsImage)
{
    EXPECT_NE(Download("2").find("result=1 finished=1"), std::string::npos);
    const std::vector<unsigned char> before = HostImage();
    ASSERT_FALSE(before.empty());
    // A device text without its number: the compiler refuses the texts.
    {
        // Breaks the texts in device 1's stored data by SQL, outside the host; the database is
        // closed at the end of the block, before the host runs.
        etsdb::Database db;
        ASSERT_TRUE(db.Open(project));
        // The blob is cast to text for replace and back to a blob, turning the line "1=Montag"
        // into "X=Montag".
        ASSERT_TRUE(db.Exec("UPDATE device SET blob = CAST(replace(CAST(blob AS TEXT), char(10) || '1=Montag', "
                            "char(10) || 'X=Montag') AS BLOB) WHERE id = 1"));
    }
    const std::string stored = Blob();
    ASSERT_NE(stored.find("X=Montag"), std::string::npos);
    // Removing the log leaves in it only the lines of the failing download.
    std::remove(dir.File("ui.log").c_str());
    // result=0 marks the failed compile; the host's image must stay as it was.
    EXPECT_NE(Download("2").find("result=0 finished=1"), std::string::npos);
    const std::string log = UiLog();
    EXPECT_NE(log.find("MessageBox|Compiler|Exception from Server:\\r\\nDie Gerätetexte sind fehlerhaft (Zeile 2)."),
              std::string::npos)
        << log;
    EXPECT_EQ(HostImage(), before);
    // The download writes the device's data back (with a new time stamp):
    // records and texts as they were.
    const std::string after = Blob();
    // Compared by DB lines because the new time stamp changes the whole blob.
    EXPECT_EQ(DbLines(after), DbLines(stored));
    EXPECT_NE(after.find("X=Montag"), std::string::npos);
}

TEST_F(DownloadTest, Rs232SendsTheImageTheHostWouldStore)
{
    TRs232Peer peer;
    ASSERT_TRUE(peer.Ok());
    // The pseudo-terminal of the peer becomes the device the RS232 library opens; TearDown clears
    // it again.
    setenv("DOVRA_RS232_DEVICE", peer.Device().c_str(), 1);
    InstallRs232("DownloadRs232AskForDeviceConnection=1\r\nDownloadRs232ContinueMode=0\r\nDownloadRs232OptB=2\r\n");
    // Two OK answers, one for each box the log must show: the connect dialog and the status
    // dialog.
    Edit("action ADownloadRs232Start\nanswer OK\nanswer OK\naction ABeenden\n");
    const std::string log = UiLog();
    EXPECT_NE(log.find("ShowModal|Download RS232|TDlgDownloadRs232Connect||"), std::string::npos) << log;
    EXPECT_NE(log.find("TDlgDownloadRs232Status"), std::string::npos) << log;
    ASSERT_EQ(peer.Downloads(), 1) << log;

    EXPECT_NE(Download("2").find("result=1 finished=1"), std::string::npos);
    // A host download afterwards must store exactly the bytes the unit received.
    EXPECT_EQ(peer.Image(), HostImage());
}

// The RS232 download stores the device's data in the middle of the session;
// "Verwerfen" takes them back with the parameters, so the next edit finds
// project and stored data as they were and has nothing to set back.
TEST_F(DownloadTest, Rs232DownloadThenVerwerfenLeavesTheStoredDataAsBefore)
{
    // An edit ended at once stores the device's data, so before already holds a DB section.
    Edit("action ABeenden\n");
    const std::string before = Blob();
    ASSERT_NE(before.find("<DB>"), std::string::npos);
    TRs232Peer peer;
    ASSERT_TRUE(peer.Ok());
    setenv("DOVRA_RS232_DEVICE", peer.Device().c_str(), 1);
    InstallRs232("DownloadRs232AskForDeviceConnection=0\r\nDownloadRs232ContinueMode=0\r\n");
    std::remove(dir.File("ui.log").c_str());
    // The session edits device 1 and stops; its script changes a key's function, runs the RS232
    // download, then discards with AVerwerfen.
    const auto [code, out] = Host({"session"}, "edit 1\nstop\n",
                                  "action Knoten Taste 1\naction Zelle Funktion=Dimmen\n"
                                  "action ADownloadRs232Start\nanswer OK\naction AVerwerfen\n");
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("return=0"), std::string::npos) << out;
    EXPECT_EQ(peer.Downloads(), 1) << UiLog();
    // Byte for byte, time stamp included.
    EXPECT_EQ(Blob(), before) << "the data the download stored are taken back";

    // The next edit must find nothing to reconcile and no trace of the discarded dimming function.
    Edit("action Knoten Taste 1\naction Zustand\naction ABeenden\n");
    const std::string log = UiLog();
    EXPECT_EQ(log.find("Datenabgleich"), std::string::npos) << log;
    EXPECT_EQ(log.find("Dimm"), std::string::npos) << log;
    EXPECT_EQ(DbLines(Blob()), DbLines(before));
}

TEST_F(DownloadTest, Rs232ContinueModeDownloadsUntilTheUserStops)
{
    TRs232Peer peer;
    ASSERT_TRUE(peer.Ok());
    setenv("DOVRA_RS232_DEVICE", peer.Device().c_str(), 1);
    InstallRs232("DownloadRs232AskForDeviceConnection=0\r\nDownloadRs232ContinueMode=1\r\n");
    // In continue mode OK starts another download and Cancel stops, so two answers give two
    // downloads of the same image.
    Edit("action ADownloadRs232Start\nanswer OK\nanswer Cancel\naction ABeenden\n");
    EXPECT_EQ(peer.Downloads(), 2) << UiLog();
    const auto images = peer.Images();
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0], images[1]);
}

TEST_F(DownloadTest, Rs232CancelledPromptTransfersNothing)
{
    TRs232Peer peer;
    ASSERT_TRUE(peer.Ok());
    setenv("DOVRA_RS232_DEVICE", peer.Device().c_str(), 1);
    InstallRs232("DownloadRs232AskForDeviceConnection=1\r\n");
    Edit("action ADownloadRs232Start\nanswer Cancel\naction ABeenden\n");
    // Cancelling the connect prompt sends no frame and never shows the status dialog.
    EXPECT_EQ(peer.Frames(), 0);
    const std::string log = UiLog();
    EXPECT_NE(log.find("TDlgDownloadRs232Connect|||Cancel"), std::string::npos) << log;
    EXPECT_EQ(log.find("TDlgDownloadRs232Status"), std::string::npos) << log;
}

TEST_F(DownloadTest, Rs232OptionsKeepAllSevenValues)
{
    InstallRs232("DownloadRs232ComPort=2\r\n");
    // Port=0 is refused with a message box; "answer OK" closes that box and the dialog is answered
    // again.
    Edit("action ADownloadRs232Options\n"
         "answer Port=0|OK\n"  // refused: its box takes the next answer
         "answer OK\n"
         "answer Port=3|Baudrate=57600|Fortsetzen=1|Verbindung=0|Ton=1|Modus=5|Zustand|OK\n"
         "action ABeenden\n");
    const std::string log = UiLog();
    EXPECT_NE(log.find("Die COM-Schnittstelle muss eine Zahl von 1 bis 256 sein."), std::string::npos) << log;
    EXPECT_NE(log.find("Dialog|Download RS232 - Optionen|Port=3\\nBaudrate=57600\\nFortsetzen=1\\nVerbindung=0\\nTon=1"
                       "\\nModus=5"),
              std::string::npos)
        << log;
    const std::string ini = ReadFile(dir.File("app") + "/x006_DownloadRs232.ini");
    // All seven keys must be written back with the values of the second answer, including OptA and
    // OptB.
    for (const char* line : {"DownloadRs232ComPort=3", "DownloadRs232Baudrate=57600", "DownloadRs232OptA=3",
                             "DownloadRs232OptB=5", "DownloadRs232ContinueMode=1",
                             "DownloadRs232AskForDeviceConnection=0", "DownloadRs232Sound=1"})
        EXPECT_NE(ini.find(line), std::string::npos) << line << "\n" << ini;
}

TEST_F(DownloadTest, Rs232WithoutALoadableLibrarySaysSo)
{
    // The library file cannot be loaded, so starting the download only reports an error box.
    InstallRs232("", false);
    Edit("action ADownloadRs232Start\naction ABeenden\n");
    EXPECT_NE(UiLog().find("MessageBox|Fehler|DLL not found!|Error|OK|"), std::string::npos) << UiLog();
}
