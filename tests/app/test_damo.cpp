/*
 * Tests for TDM, built against a temporary folder named through DOVRA_COMMON_DOCUMENTS and a
 * FakeFormMain installed as FormMain, whose calls list records which main-window operations an
 * action reached. The Modal stub is reset and put in scripted mode around each test, and its log
 * lines show which message boxes appeared. The tests cover start values and paths, a missing
 * documents folder, the autosave timer, action and shortcut dispatch, full access and preview
 * order, and the language list kept in the ini file. main builds a QGuiApplication before any test
 * runs.
 */
#include "app/DaMo.h"
#include "app/MyRegistry.h"
#include "platform/ui/Modal.h"
#include "platform/win/FileIo.h"
#include "platform/win/Paths.h"
#include "tests/fakes/FakeFormMain.h"
#include "tests/platform/TempDir.h"

#include <QAction>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

namespace {

// dir is declared before main, so the temporary folder exists before the fake window and outlives
// it.
class DataModule : public ::testing::Test {
protected:
    TempDir dir;
    FakeFormMain main;
    // The environment is set before any test builds a TDM, because TDM reads the documents folder
    // while it is being constructed.
    void SetUp() override
    {
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        setenv("DOVRA_COMMON_DOCUMENTS", dir.Path().c_str(), 1);
        FormMain = &main;
    }
    void TearDown() override
    {
        // FormMain is cleared before the fixture member main is destroyed, so no later code
        // reaches a dead fake.
        FormMain = nullptr;
        unsetenv("DOVRA_COMMON_DOCUMENTS");
        ui::Modal().Reset();
    }
};

}  // namespace

TEST_F(DataModule, StartValuesFoldersAndFiles)
{
    TDM dm;
    const std::string exe = win::ExePath();
    // Every expected path below is derived from the test executable's own location.
    const std::string exeDir = win::ExtractFileDir(exe) + "/";
    EXPECT_EQ(dm.ExeName, exe);
    EXPECT_EQ(dm.IniFile, win::ChangeFileExt(exe, ".ini"));
    EXPECT_EQ(dm.ProgramDir, exeDir + "Dovra/");
    EXPECT_EQ(dm.DeviceHelpFile, exeDir + "Dovra/Help/Dovra_Deu.hlp");
    EXPECT_EQ(dm.QuickHelpFile, exeDir + "Dovra/Help/Dovra_Deu.rtf");
    EXPECT_EQ(dm.DownloadRs232IniFile, exeDir + "x006_DownloadRs232.ini");
    EXPECT_EQ(dm.DownloadRs232DllFile, exeDir + "x006_DovraDownloadRs232.dll");
    for (const char* folder : {"AboutImage", "PreviewImages", "CharacterSet", "DeviceLanguage", "CompilerFile",
                               "BlobFile"})
        EXPECT_TRUE(win::DirectoryExists(exeDir + "Dovra/" + folder)) << folder;
    // The group-address folder lies under the common documents folder set in SetUp.
    EXPECT_EQ(dm.GroupAddressDataDir, dir.Path() + "/Software/VANTOR-Elektronik GmbH/marvo");
    EXPECT_EQ(dm.FreeGroupAddressIniFile, dm.GroupAddressDataDir + "/FreeGroupAddress.ini");
    EXPECT_FALSE(win::DirectoryExists(dm.GroupAddressDataDir));  // not created here

    EXPECT_EQ(dm.SwCreatedVersion, "unknown");
    EXPECT_EQ(dm.PreviewZOrder, -2);
    EXPECT_EQ(dm.GroupAddressLevels, 3);
    EXPECT_EQ(dm.ColorGridCommon, -16777201);
    EXPECT_EQ(dm.ColorGridCell, 0xFFFFFF);
    EXPECT_EQ(dm.DownloadRs232Key, 123);
    EXPECT_EQ(dm.DownloadRs232Baudrate, 19200);
    EXPECT_TRUE(dm.DownloadRs232AskForDeviceConnection);
    EXPECT_FALSE(dm.Action("APrintFile")->isVisible());
    EXPECT_EQ(dm.Action("ABeenden")->text().toStdString(), "&Zurück zur Ets");
    EXPECT_EQ(dm.Action("AGaStrategie")->text().toStdString(), "Gruppenadressansicht...");
    EXPECT_EQ(dm.Action("AReconstructDevice")->text().toStdString(), "AReconstructDevice");
    // The RS232 actions of the "Gerät" menu show captions of our own.
    for (const char* rs232 : {"ADownloadRs232Start", "ADownloadRs232Options", "ADownloadRs232OptionsStart"}) {
        const std::string caption = dm.Action(rs232)->text().toStdString();
        EXPECT_EQ(caption.rfind("RS232-Download", 0), 0u) << rs232 << ": " << caption;
    }
    // The action table has 46 entries; adding or removing an action changes this count.
    EXPECT_EQ(TDM::ActionTable().size(), 46u);
    // A normal start shows no message box at all.
    EXPECT_TRUE(ui::Modal().LogLines().empty());
}

TEST_F(DataModule, MissingCommonDocumentsIsShownAndStartUpGoesOn)
{
    // A path that does not exist under the temporary folder.
    setenv("DOVRA_COMMON_DOCUMENTS", dir.File("missing").c_str(), 1);
    TDM dm;
    // Start-up shows exactly one error box, leaves the folder-based paths empty and skips loading
    // captions, but still sets the ini file.
    ASSERT_EQ(ui::Modal().LogLines().size(), 1u);
    EXPECT_EQ(ui::Modal().LogLines()[0],
              "MessageBox|Fehler|Der gemeinsame Dokumentenordner wurde nicht gefunden:\\n " + dir.File("missing") + "|Error|OK|unscripted:OK");
    EXPECT_TRUE(dm.GroupAddressDataDir.empty());
    EXPECT_TRUE(dm.BlobFileDir.empty());
    EXPECT_EQ(dm.Action("ABeenden")->text().toStdString(), "ABeenden");  // no captions
    EXPECT_FALSE(dm.IniFile.empty());
}

TEST_F(DataModule, AutoSaveTimer)
{
    // The interval is AutoSaveMinuten times 60000 ms, so 10 gives 600000.
    TDM dm;
    dm.AutoSaveMinuten = 10;
    dm.AutoSave = false;
    // StartTimerAutoSave(true) starts the timer only while AutoSave is set, and false stops it.
    dm.StartTimerAutoSave(true);
    EXPECT_FALSE(dm.TimerAutoSaveActive());
    dm.AutoSave = true;
    dm.StartTimerAutoSave(true);
    EXPECT_TRUE(dm.TimerAutoSaveActive());
    EXPECT_EQ(dm.TimerAutoSaveInterval(), 600000);
    dm.StartTimerAutoSave(false);
    EXPECT_FALSE(dm.TimerAutoSaveActive());
    // The timer handler saves through the main window even when the timer is stopped.
    dm.TimerAutoSaveTimer();
    EXPECT_EQ(main.calls.back(), "SaveToFile:0");
}

TEST_F(DataModule, CommandsReachTheMainWindow)
{
    TDM dm;
    struct Case {
        const char* action;
        std::vector<std::string> calls;
    } cases[] = {
        {"ABeenden", {"ApplCloseOrHide:00111"}},
        {"AVerwerfen", {"ApplCloseOrHide:11111"}},
        {"AAutoSave", {"DeactivateActiveGridCell", "SaveToFile:0"}},
        {"ADownloadRs232OptionsStart", {"DownloadRs232Options", "DownloadRs232Start"}},
        {"APreview", {"OpenPreview:0"}},
        {"APreviewSmall", {"OpenPreview:1"}},
        {"ASchaltuhrEditoren", {"NeedDlgRaumtempSchaltuhr", "NeedDlgSchaltuhr"}},
    };
    for (const auto& c : cases) {
        main.calls.clear();
        // Triggering works on invisible actions too, so visibility does not gate dispatch.
        dm.Action(c.action)->trigger();  // also the invisible ones
        EXPECT_EQ(main.calls, c.calls) << c.action;
    }
    EXPECT_TRUE(dm.Action("APreviewShowDisplayOnly")->isChecked());

    // Without the main window the commands do nothing.
    FormMain = nullptr;
    main.calls.clear();
    dm.Action("APrint")->trigger();
    EXPECT_TRUE(main.calls.empty());
}

TEST_F(DataModule, ShortcutsRunEnabledActionsOnly)
{
    TDM dm;
    // A shortcut returns true only when an enabled action runs.
    EXPECT_TRUE(dm.OnShortCut(scCtrl | 'P'));
    EXPECT_EQ(main.calls.back(), "Drucken");
    EXPECT_TRUE(dm.OnShortCut(189));
    EXPECT_EQ(main.calls.back(), "TreeCollapse");
    EXPECT_TRUE(dm.OnShortCut(scCtrl | 'N'));
    EXPECT_EQ(main.calls.back(), "CreateFormVerw");
    main.calls.clear();
    // Disabled or unbound shortcuts return false and call nothing.
    EXPECT_FALSE(dm.OnShortCut(112));  // F1: device help is disabled
    EXPECT_FALSE(dm.OnShortCut(scCtrl | 'Q'));
    EXPECT_TRUE(main.calls.empty());
}

TEST_F(DataModule, FullAccessAndPreviewOnTop)
{
    TDM dm;
    // Setting the value it already has triggers no rebuild; the toggle below rebuilds the project
    // forms once.
    dm.SetHighAccess(false);  // unchanged: no rebuild
    EXPECT_TRUE(main.calls.empty());
    dm.Action("AVollzugriff")->trigger();
    EXPECT_TRUE(dm.HighAccess);
    EXPECT_TRUE(dm.Action("AVollzugriff")->isChecked());
    EXPECT_EQ(main.calls, std::vector<std::string>{"BuildAllProjectForms"});

    // Each trigger flips PreviewZOrder between -1 and -2.
    dm.Action("APreviewAlwaysOnTop")->trigger();
    EXPECT_EQ(dm.PreviewZOrder, -1);
    dm.Action("APreviewAlwaysOnTop")->trigger();
    EXPECT_EQ(dm.PreviewZOrder, -2);

    dm.EnableDruckeInDatei();
    EXPECT_TRUE(dm.PrintFileEnabled);
    EXPECT_TRUE(dm.Action("APrintFile")->isVisible());
}

TEST_F(DataModule, LanguageList)
{
    TDM dm;
    dm.IniFile = dir.File("dovra.ini");
    // With no ini file, reading gives an empty list and writes a section with Count=0.
    EXPECT_TRUE(dm.ReadLanguageList().empty());
    std::string text;
    win::ReadWholeFile(dm.IniFile, text);
    EXPECT_EQ(text, "[Sprache]\r\nCount=0\r\n");

    ASSERT_TRUE(win::WriteWholeFileAtomic(dm.IniFile, "[Sprache]\r\nCount=3\r\nSprache0=Deutsch\r\nSprachExt0=deu\r\n"
                                                      "Sprache1=English\r\nSprachExt1=eng\r\nSprache2=Doppelt\r\n"
                                                      "SprachExt2=deu\r\n"));
    bool shown = false;
    // Replaces the dialog, so the test sees the list without any window. The third entry repeats
    // deu and is absent, and returning true marks the language as changed.
    dm.RunLanguageDialog = [&](const std::map<std::string, std::string>& list) {
        shown = true;
        EXPECT_EQ(list, (std::map<std::string, std::string>{{"deu", "Deutsch"}, {"eng", "English"}}));
        return true;
    };
    dm.Action("ASprache")->trigger();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(dm.LanguageChanged);
    TMyRegistry reg;
    std::string v;
    reg.ReadIniString(dm.IniFile, "Sprache", "SprachExt1", v, "");
    EXPECT_EQ(v, "eng");

    // A damaged count is read as far as the section holds entries: the
    // dialog opens at once with the languages there are.
    ASSERT_TRUE(win::WriteWholeFileAtomic(dm.IniFile, "[Sprache]\r\nCount=2000000000\r\nSprache0=Deutsch\r\n"
                                                      "SprachExt0=deu\r\nSprachExt1=eng\r\nSprache1=English\r\n"));
    // Missing indexes are skipped and entry order in the section does not matter.
    EXPECT_EQ(dm.ReadLanguageList(), (std::map<std::string, std::string>{{"deu", "Deutsch"}, {"eng", "English"}}));
    int count = 0;
    reg.ReadIniInteger(dm.IniFile, "Sprache", "Count", count, 0);
    // Reading leaves the damaged count in the file unchanged.
    EXPECT_EQ(count, 2000000000);
}

TEST(StartupException, TimeStampedText)
{
    // The text is a date and time stamp, a colon, a line feed, then the given message.
    const std::string text = StartupExceptionText("Fehler X");
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},0\d{2}:\nFehler X)"))) << text;
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
