// Compile and download in the whole program, driven through etshost: the
// host's download stores the image the compiler made from the device's data;
// the RS232 download sends the same image to a unit on a pseudo-terminal,
// through the dialogs of the RS232 download library.
#include "platform/compiler/DeviceImage.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/ets2cdi/EtsDatabase.h"
#include "tests/mainwindow/ProgrammFixture.h"
#include "tests/platform/Rs232Peer.h"

#include <cstdlib>

namespace {

class DownloadTest : public ProgramTest {
protected:
    void TearDown() override { unsetenv("DOVRA_RS232_DEVICE"); }

    std::vector<unsigned char> HostImage()
    {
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
        return std::search(image.begin(), image.end(), wanted.begin(), wanted.end()) != image.end();
    }
    // The RS232 download switched on beside the program, with its library.
    void InstallRs232(const std::string& options, bool library = true)
    {
        const std::string app = dir.File("app");
        const std::string dll = app + "/x006_DovraDownloadRs232.dll";
        if (library)
            ASSERT_TRUE(QFile::copy(DOVRA_RS232_LIBRARY, QString::fromStdString(dll)));
        else
            std::ofstream(dll, std::ios::binary) << "keine Bibliothek";
        std::ofstream(app + "/x006_DownloadRs232.ini", std::ios::binary)
            << "[DownloadRs232Options]\r\nDownloadRs232Enabled=1\r\n" << options;
    }
    std::string UiLog() { return ReadFile(dir.File("ui.log")); }
};

}  // namespace

TEST_F(DownloadTest, AnEditedDisplayTextReachesTheImageInTheDevicesCodePage)
{
    EXPECT_NE(Download("2").find("result=1 finished=1"), std::string::npos);
    const std::vector<unsigned char> before = HostImage();
    ASSERT_TRUE(dvim::CheckImage(before.data(), before.size()));
    EXPECT_FALSE(Contains(before, "Gr\xFC\xDF" "e"));

    Edit("action Knoten Anzeige\naction Zelle Anzeigetext Zeile 1=Grüße\naction ABeenden\n");
    ASSERT_NE(Blob().find("Grüße"), std::string::npos) << Blob();
    EXPECT_NE(Download("2").find("result=1 finished=1"), std::string::npos);
    const std::vector<unsigned char> after = HostImage();
    ASSERT_TRUE(dvim::CheckImage(after.data(), after.size()));
    EXPECT_TRUE(Contains(after, "Gr\xFC\xDF" "e")) << "in code page 1252";
    EXPECT_FALSE(Contains(after, "Grüße"));
}

TEST_F(DownloadTest, AFailedCompileLeavesTheStoredDataAndTheHostsImage)
{
    EXPECT_NE(Download("2").find("result=1 finished=1"), std::string::npos);
    const std::vector<unsigned char> before = HostImage();
    ASSERT_FALSE(before.empty());
    // A device text without its number: the compiler refuses the texts.
    {
        etsdb::Database db;
        ASSERT_TRUE(db.Open(project));
        ASSERT_TRUE(db.Exec("UPDATE device SET blob = CAST(replace(CAST(blob AS TEXT), char(10) || '1=Montag', "
                            "char(10) || 'X=Montag') AS BLOB) WHERE id = 1"));
    }
    const std::string stored = Blob();
    ASSERT_NE(stored.find("X=Montag"), std::string::npos);
    std::remove(dir.File("ui.log").c_str());
    EXPECT_NE(Download("2").find("result=0 finished=1"), std::string::npos);
    const std::string log = UiLog();
    EXPECT_NE(log.find("MessageBox|Compiler|Exception from Server:\\r\\nDie Gerätetexte sind fehlerhaft (Zeile 2)."),
              std::string::npos)
        << log;
    EXPECT_EQ(HostImage(), before);
    // The download writes the device's data back (with a new time stamp):
    // records and texts as they were.
    const std::string after = Blob();
    EXPECT_EQ(DbLines(after), DbLines(stored));
    EXPECT_NE(after.find("X=Montag"), std::string::npos);
}

TEST_F(DownloadTest, Rs232SendsTheImageTheHostWouldStore)
{
    TRs232Peer peer;
    ASSERT_TRUE(peer.Ok());
    setenv("DOVRA_RS232_DEVICE", peer.Device().c_str(), 1);
    InstallRs232("DownloadRs232AskForDeviceConnection=1\r\nDownloadRs232ContinueMode=0\r\nDownloadRs232OptB=2\r\n");
    Edit("action ADownloadRs232Start\nanswer OK\nanswer OK\naction ABeenden\n");
    const std::string log = UiLog();
    EXPECT_NE(log.find("ShowModal|Download RS232|TDlgDownloadRs232Connect||"), std::string::npos) << log;
    EXPECT_NE(log.find("TDlgDownloadRs232Status"), std::string::npos) << log;
    ASSERT_EQ(peer.Downloads(), 1) << log;

    EXPECT_NE(Download("2").find("result=1 finished=1"), std::string::npos);
    EXPECT_EQ(peer.Image(), HostImage());
}

TEST_F(DownloadTest, Rs232ContinueModeDownloadsUntilTheUserStops)
{
    TRs232Peer peer;
    ASSERT_TRUE(peer.Ok());
    setenv("DOVRA_RS232_DEVICE", peer.Device().c_str(), 1);
    InstallRs232("DownloadRs232AskForDeviceConnection=0\r\nDownloadRs232ContinueMode=1\r\n");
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
    EXPECT_EQ(peer.Frames(), 0);
    const std::string log = UiLog();
    EXPECT_NE(log.find("TDlgDownloadRs232Connect|||Cancel"), std::string::npos) << log;
    EXPECT_EQ(log.find("TDlgDownloadRs232Status"), std::string::npos) << log;
}

TEST_F(DownloadTest, Rs232OptionsKeepAllSevenValues)
{
    InstallRs232("DownloadRs232ComPort=2\r\n");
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
    for (const char* line : {"DownloadRs232ComPort=3", "DownloadRs232Baudrate=57600", "DownloadRs232OptA=3",
                             "DownloadRs232OptB=5", "DownloadRs232ContinueMode=1",
                             "DownloadRs232AskForDeviceConnection=0", "DownloadRs232Sound=1"})
        EXPECT_NE(ini.find(line), std::string::npos) << line << "\n" << ini;
}

TEST_F(DownloadTest, Rs232WithoutALoadableLibrarySaysSo)
{
    InstallRs232("", false);
    Edit("action ADownloadRs232Start\naction ABeenden\n");
    EXPECT_NE(UiLog().find("MessageBox|Fehler|DLL not found!|Error|OK|"), std::string::npos) << UiLog();
}
