// The group ranges on a device of the demo project: the import through the
// device's data transport, the tree texts, the innermost-range search; the
// view dialog through the modal seam and the command that stores its result.
#include "app/MyRegistry.h"
#include "groupaddress/DlgGaEts4Strategie.h"
#include "groupaddress/GaRangeXml.h"
#include "groupaddress/GroupAddressRange.h"
#include "tests/businessobjects/QtApp.h"
#include "platform/win/FileIo.h"
#include "tests/groupaddress/GaDeviceFixture.h"

#include <QGroupBox>

#include <filesystem>
#include <fstream>

namespace {

// Registered while the test program loads, so the Qt application exists before any widget is
// built.
const auto* const kApp = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

// The export of one case folder in the shared range data.
std::string Case(const std::string& name) { return std::string(DOVRA_GARANGES_DIR) + "/" + name + "/export.xml"; }

class GaRangesTest : public GaDeviceTest {
protected:
    // The first range whose name without its address prefix matches, or nullptr. It searches the
    // device's whole list, not only one level.
    TGroupAddressRange* Range(const std::string& name)
    {
        for (auto& [handle, object] : dev->GroupRangeList)
            if (object->GetName(false) == name)
                return dynamic_cast<TGroupAddressRange*>(object);
        return nullptr;
    }
    // The ranges directly below parent, shown with their address prefix. In the nested case, Licht
    // gives only Erdgeschoss, not Flur.
    std::vector<std::string> Below(TDataBasis* parent)
    {
        std::list<TDataBasis*> out;
        // Checked inside the helper, so a failed lookup is reported even where only the names are
        // compared.
        EXPECT_TRUE(mngr.GetPointerFromDatentyp(main.handle, dtGroupAddressRange, &out, parent));
        std::vector<std::string> names;
        for (TDataBasis* o : out)
            names.push_back(o->GetName(true));
        return names;
    }
    // Log lines of one kind. rfind at position 0 checks for the prefix kind plus "|".
    std::vector<std::string> Lines(const std::string& kind)
    {
        std::vector<std::string> out;
        for (const auto& l : Log())
            if (l.rfind(kind + "|", 0) == 0)
                out.push_back(l);
        return out;
    }
    long ProjectId()
    {
        tagRecDeviceEtsInfo info;
        dev->GetDeviceEtsInfo(info);
        return info.ProjectId;
    }
    // The view stored for the project in the section "Strategie" under its id. The default -1
    // stands for nothing stored.
    int StoredView()
    {
        TMyRegistry reg(KEY_READ);
        int v = -1;
        reg.ReadIniInteger(dm->FreeGroupAddressIniFile, "Strategie", std::to_string(ProjectId()), v, -1);
        return v;
    }
    // How often the folders were built again, counted from the calls recorded by the main window.
    int Rebuilds() const { return static_cast<int>(std::count(main.calls.begin(), main.calls.end(), "RebuildGroupAddressFolders")); }
};

}  // namespace

TEST_F(GaRangesTest, ImportNestsRangesBelowTheFolderAndTheirTextsFollowTheView)
{
    LoadFree(Case("nested_three_deep"));
    // Four ranges: Licht, Erdgeschoss, Flur and Heizung.
    EXPECT_EQ(dev->GroupRangeList.size(), 4u);
    // A sound file shows no message.
    EXPECT_TRUE(Lines("MessageBox").empty());
    EXPECT_EQ(Below(dev->GrpAdrOrdner), (std::vector<std::string>{"[0...8191] Licht", "[8192...16383] Heizung"}));
    EXPECT_EQ(Below(Range("Licht")), (std::vector<std::string>{"[4096...6143] Erdgeschoss"}));
    EXPECT_EQ(Below(Range("Erdgeschoss")), (std::vector<std::string>{"[4096...4351] Flur"}));
    EXPECT_TRUE(Below(Range("Flur")).empty());
    EXPECT_EQ(Below(nullptr), Below(dev->GrpAdrOrdner)) << "no parent: the active window's folder";

    TGroupAddressRange* licht = Range("Licht");
    EXPECT_EQ(licht->GetDatentyp(), 5008);
    EXPECT_EQ(licht->GetImageIndex(), 26);
    // The position id is the range's start address.
    EXPECT_EQ(Range("Heizung")->GetPosId(), 8192);
    EXPECT_EQ(Range("Heizung")->GetKomplettGrpAdrString(7), "8192");
    dm->GroupAddressView = 1;
    // In view 1 the name shows only the start in brackets, not the whole range.
    EXPECT_EQ(Range("Heizung")->GetName(true), "[8192] Heizung");
    EXPECT_EQ(Range("Heizung")->GetName(false), "Heizung");
    // A position id of -1 drops the prefix entirely.
    licht->SetPosId(-1);
    EXPECT_EQ(licht->GetName(true), "Licht");

    // A reload frees the ranges and makes them anew.
    LoadFree(Case("several_elements_per_line"));
    EXPECT_EQ(Below(dev->GrpAdrOrdner), (std::vector<std::string>{"[2048...4095] Licht", "[65535...65535] Zentral"}));
    // Three ranges after the reload, so the four from before were not kept.
    EXPECT_EQ(dev->GroupRangeList.size(), 3u);
}

TEST_F(GaRangesTest, SearchFindsTheInnermostRangeOfAnAddress)
{
    LoadFree(Case("nested_three_deep"));
    struct Probe {
        unsigned short address;
        const char* range;  // nullptr: none
    };
    // 5000 lies in Licht and Erdgeschoss but outside Flur (4096...4351), so Erdgeschoss is the
    // innermost. 4096 and 16383 test that both ends of a range count. 16384 lies past every range.
    const Probe probes[] = {{5000, "Erdgeschoss"}, {4200, "Flur"}, {4096, "Flur"}, {100, "Licht"},
                            {9000, "Heizung"},     {16383, "Heizung"}, {16384, nullptr}, {65535, nullptr}};
    for (const auto& p : probes) {
        TGroupAddressRange* r = mngr.ReadXML(main.handle, p.address, dev->GrpAdrOrdner);
        EXPECT_EQ(r ? r->GetName(false) : std::string("-"), p.range ? p.range : "-") << p.address;
    }
    // With no parent the folder of the active window is searched, as Below shows.
    EXPECT_EQ(mngr.ReadXML(main.handle, 4200, nullptr), Range("Flur"));
    TMarvoGrpAdrSub sub(main.handle, 0, 0, "Flur Schalten", 1, nullptr, TGrpAdrDaten{7, 1, 4200, "Flur Schalten", -1});
    // The overload taking a subgroup finds the same range as its address 4200, which it carries in
    // its data.
    EXPECT_EQ(mngr.ReadXML(main.handle, &sub, dev->GrpAdrOrdner), Range("Flur"));
}

TEST_F(GaRangesTest, AmongSiblingsTheOneWithAnInnerRangeWinsElseTheLast)
{
    TempDir files;
    const std::string file = files.File("geschwister.xml");
    std::ofstream(file) << R"(<X>
<GroupRange Name="A" RangeStart="0" RangeEnd="999" />
<GroupRange Name="B" RangeStart="0" RangeEnd="999"><GroupRange Name="B1" RangeStart="0" RangeEnd="99" /></GroupRange>
<GroupRange Name="C" RangeStart="0" RangeEnd="999" />
</X>)";
    LoadFree(file);
    // All three siblings cover 0...999. Only B has an inner range holding 50, so B1 wins.
    EXPECT_EQ(mngr.ReadXML(main.handle, 50, dev->GrpAdrOrdner), Range("B1"));
    // 500 lies in no inner range, so the last of the equal siblings is taken.
    EXPECT_EQ(mngr.ReadXML(main.handle, 500, dev->GrpAdrOrdner), Range("C"));
}

TEST_F(GaRangesTest, BadRangeFileShowsOneMessageAndKeepsTheRangesBeforeIt)
{
    const std::string file = Case("missing_name");
    LoadFree(file);
    EXPECT_EQ(dev->GroupRangeList.size(), 1u);
    EXPECT_NE(Range("Erster"), nullptr);
    const auto boxes = Lines("MessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("„" + file + "“"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("Zeile 4: Einem Gruppenbereich fehlt das Attribut „Name“."), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("Die zuvor gelesenen Bereiche bleiben erhalten."), std::string::npos);

    // Cleared so that the count below sees only the second load.
    ui::Modal().ClearLog();
    LoadFree(dir.File("fehlt.xml"));
    // The ranges from before are dropped even though the new file cannot be read.
    EXPECT_TRUE(dev->GroupRangeList.empty());
    ASSERT_EQ(Lines("MessageBox").size(), 1u);
    EXPECT_NE(Lines("MessageBox")[0].find("Die Datei kann nicht gelesen werden."), std::string::npos);
}

// ---- The view dialog through the modal seam ----

TEST_F(GaRangesTest, DialogShowsTheViewOfTheProjectAndTakesTheShortAnswers)
{
    struct Case {
        std::uint8_t start;
        const char* answer;
        int result;
        bool changed;
        std::uint8_t view;
    };
    // Views are numbered 0 for Zweistufig, 1 for Dreistufig and 2 for Frei. "changed" records that
    // a different view was clicked at some point: the last case goes to 0 and back to 1 and still
    // reports true, and a cancelled dialog still reports its selection.
    const Case cases[] = {
        {1, "OK Zweistufig", ui::mrOk, true, 0},
        {0, "OK Dreistufig", ui::mrOk, true, 1},
        // A click on the view already selected is no change (the free
        // view asks for no file then).
        {1, "OK Dreistufig", ui::mrOk, false, 1},
        {0, "OK Zweistufig", ui::mrOk, false, 0},
        {2, "OK Frei", ui::mrOk, false, 2},
        {2, "OK", ui::mrOk, false, 2},
        {1, "Zweistufig|Cancel", ui::mrCancel, true, 0},
        {1, "Cancel", ui::mrCancel, false, 1},
        {1, "Zweistufig|Dreistufig", ui::mrCancel, true, 1},
    };
    for (const auto& c : cases) {
        dm->GroupAddressView = c.start;
        TDlgGaEts4Strategie dlg(dm.get());
        EXPECT_EQ(dlg.ModalCaption(), "Strategie Gruppenadressen");
        ui::Modal().PushAnswer(c.answer);
        EXPECT_EQ(ui::ShowModal(dlg), c.result) << c.answer;
        // Preset to the opposite and to odd values, so that the test can see GetStrategie writes
        // all three.
        bool changed = !c.changed;
        std::string file = "x";
        std::uint8_t view = 9;
        dlg.GetStrategie(changed, file, view);
        EXPECT_EQ(changed, c.changed) << c.answer;
        EXPECT_EQ(view, c.view) << c.answer;
        EXPECT_EQ(file, "");
        EXPECT_TRUE(Lines("OpenFile").empty()) << c.answer;
    }
}

TEST_F(GaRangesTest, DialogFreeRunsTheFileChoiceAndACancelledChoiceKeepsThePreviousView)
{
    dm->GroupAddressView = 1;
    {
        TDlgGaEts4Strategie dlg(dm.get());
        // The answers are, in order, for the dialog, the information box and the file choice.
        // Cancelling the file choice sends the view back to Dreistufig.
        for (const char* a : {"Frei|Zustand|OK", "OK", "Cancel"})
            ui::Modal().PushAnswer(a);
        EXPECT_EQ(ui::ShowModal(dlg), ui::mrOk);
        bool changed = true;
        std::string file;
        std::uint8_t view = 9;
        dlg.GetStrategie(changed, file, view);
        EXPECT_FALSE(changed);
        EXPECT_EQ(view, 1);
        const auto& log = Log();
        // Four lines in the order the dialogs closed: information box, file choice, the state
        // written by "Zustand", and last the dialog itself.
        ASSERT_EQ(log.size(), 4u);
        EXPECT_EQ(log[0], "MessageBox|Gruppenadressbereiche importieren|Für den Import der Gruppenadressbereiche der "
                          "freien Gruppenadressstruktur benötigen Sie einen XML-Export der Gruppenadressen der "
                          "ETS.|Information|OK|OK");
        EXPECT_EQ(log[1], "OpenFile|ETS4 Gruppenadressdatei laden|ETS4 Gruppenadressen (*.xml)\\|*.xml||OKCancel|Cancel");
        EXPECT_EQ(log[2], "Dialog|Strategie Gruppenadressen|Ansicht=Dreistufig\\nDatei=\\nGeändert=nein\\nNeu "
                          "laden=inaktiv|||");
        EXPECT_EQ(log[3], "ShowModal|Strategie Gruppenadressen|TDlgGaEts4Strategie|||Frei\\|Zustand\\|OK");
    }
    ui::Modal().ClearLog();
    {
        TDlgGaEts4Strategie dlg(dm.get());
        for (const char* a : {"Neu laden|OK Frei", "OK", "/daten/export.xml"})
            ui::Modal().PushAnswer(a);
        // "Neu laden" is for the free view only; the long answer is steps.
        EXPECT_EQ(ui::ShowModal(dlg), ui::mrCancel);
        ASSERT_FALSE(Lines("Script").empty());
        EXPECT_NE(Lines("Script")[0].find("Neu laden"), std::string::npos);
        ui::Modal().ClearLog();
        // Clears the answers the failed script left unused, so they do not reach the next dialog.
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
    }
    {
        TDlgGaEts4Strategie dlg(dm.get());
        for (const char* a : {"OK Frei", "OK", "/daten/export.xml"})
            ui::Modal().PushAnswer(a);
        EXPECT_EQ(ui::ShowModal(dlg), ui::mrOk);
        // Reloading can be done once the free view has a file.
        EXPECT_TRUE(dlg.ReloadEnabled());
        bool changed = false;
        std::string file;
        std::uint8_t view = 9;
        dlg.GetStrategie(changed, file, view);
        EXPECT_TRUE(changed);
        EXPECT_EQ(file, "/daten/export.xml");
        EXPECT_EQ(view, 2);
    }
    dm->GroupAddressView = 2;
    {
        TDlgGaEts4Strategie dlg(dm.get());
        // Starting in the free view, where "Neu laden" can be pressed at once. It still shows the
        // information box before the file choice.
        for (const char* a : {"Zustand|Neu laden|Zustand|OK", "OK", "/daten/neu.xml"})
            ui::Modal().PushAnswer(a);
        ui::Modal().ClearLog();
        EXPECT_EQ(ui::ShowModal(dlg), ui::mrOk);
        const auto states = Lines("Dialog");
        // One state line before the reload and one after: the file is set and the view counts as
        // changed.
        ASSERT_EQ(states.size(), 2u);
        EXPECT_NE(states[0].find("Ansicht=Frei\\nDatei=\\nGeändert=nein\\nNeu laden=aktiv"), std::string::npos);
        EXPECT_NE(states[1].find("Ansicht=Frei\\nDatei=/daten/neu.xml\\nGeändert=ja\\nNeu laden=aktiv"),
                  std::string::npos);
    }
}

// ---- The command ----

TEST_F(GaRangesTest, CommandStoresALevelViewAndRebuildsOnlyWhenChanged)
{
    dm->GroupAddressView = 1;
    dm->GroupAddressLevels = 3;
    ui::Modal().PushAnswer("OK Zweistufig");
    // Zweistufig stores view 0 and sets two levels. The range file path is the data folder plus
    // the project id and ".xml".
    AGaStrategieExecute();
    EXPECT_EQ(StoredView(), 0);
    EXPECT_EQ(dm->GroupAddressView, 0);
    EXPECT_EQ(dm->GroupAddressLevels, 2);
    EXPECT_EQ(dm->GroupRangeXmlFile, dm->GroupAddressDataDir + "/" + std::to_string(ProjectId()) + ".xml");
    EXPECT_EQ(Rebuilds(), 1);

    // An unchanged OK stores nothing and builds nothing again.
    ui::Modal().PushAnswer("OK");  // nothing changed
    AGaStrategieExecute();
    // Cancel ends the dialog, so the click on Dreistufig is neither stored nor built.
    ui::Modal().PushAnswer("Dreistufig|Cancel");
    AGaStrategieExecute();
    EXPECT_EQ(StoredView(), 0);
    EXPECT_EQ(dm->GroupAddressLevels, 2);
    EXPECT_EQ(Rebuilds(), 1);
}

TEST_F(GaRangesTest, CommandClosesTheCellEditorAndOffersNoDialogWithoutTheProject)
{
    dm->GroupAddressView = 1;
    dm->GroupAddressLevels = 3;
    // Cleared so that the first recorded call belongs to this command.
    main.calls.clear();
    ui::Modal().PushAnswer("OK Zweistufig");
    AGaStrategieExecute();
    ASSERT_FALSE(main.calls.empty());
    EXPECT_EQ(main.calls.front(), "DeactivateActiveGridCell") << "before anything else";
    EXPECT_EQ(Rebuilds(), 1);

    // The project cannot be read: its box, and the view is not asked for,
    // since it could not be stored.
    const long projectId = ProjectId();
    ui::Modal().ClearLog();
    // The first answer closes the project's box. The second is left unused, since the dialog never
    // opens.
    ui::Modal().PushAnswer("OK");
    ui::Modal().PushAnswer("OK Dreistufig");
    // With no project data the command cannot read the project. It is restored straight after so
    // the rest of the fixture keeps working.
    main.cdi = nullptr;
    AGaStrategieExecute();
    main.cdi = cdi.get();
    EXPECT_TRUE(Lines("ShowModal").empty()) << "the dialog was not shown";
    EXPECT_EQ(Lines("MessageBox").size(), 1u);
    EXPECT_EQ(dm->GroupAddressView, 0);
    EXPECT_EQ(Rebuilds(), 1);
    TMyRegistry reg(KEY_READ);
    int v = -1;
    reg.ReadIniInteger(dm->FreeGroupAddressIniFile, "Strategie", std::to_string(projectId), v, -1);
    // Still the 0 stored by the first run.
    EXPECT_EQ(v, 0);
}

TEST_F(GaRangesTest, CommandFreeViewWritesTheRangeFileIntoAFolderItMakes)
{
    // The command has to make the data folder itself.
    ASSERT_FALSE(std::filesystem::exists(dm->GroupAddressDataDir));
    // The answers are for the dialog, the information box and the file choice, which takes the
    // export's path.
    for (const std::string& a : {std::string("OK Frei"), std::string("OK"), Case("nested_three_deep")})
        ui::Modal().PushAnswer(a);
    AGaStrategieExecute();
    EXPECT_EQ(StoredView(), 2);
    EXPECT_EQ(dm->GroupAddressView, 2);
    EXPECT_EQ(dm->GroupAddressLevels, 3);
    EXPECT_EQ(Rebuilds(), 1);
    std::string rangeFile, exportXml, expected;
    ASSERT_TRUE(win::ReadWholeFile(dm->GroupRangeXmlFile, rangeFile));
    ASSERT_TRUE(win::ReadWholeFile(Case("nested_three_deep"), exportXml));
    ASSERT_TRUE(grpadr::FilterGaExport(exportXml, expected).Ok);
    // The file written is exactly the filter's result for that export.
    EXPECT_EQ(rangeFile, expected);
    EXPECT_TRUE(Lines("MessageBox").size() == 1u) << "only the info box";

    // Loading the device now makes its ranges from that file.
    dev->GetGrpAdrFromServer();
    EXPECT_EQ(dev->GroupRangeList.size(), 4u);

    // Back to a level view: the reload drops them.
    ui::Modal().PushAnswer("OK Dreistufig");
    AGaStrategieExecute();
    EXPECT_EQ(dm->GroupAddressView, 1);
    EXPECT_EQ(Rebuilds(), 2);
    // In a level view, loading the device makes no ranges.
    dev->GetGrpAdrFromServer();
    EXPECT_TRUE(dev->GroupRangeList.empty());
}

TEST_F(GaRangesTest, CommandWithABadExportChangesNothing)
{
    dm->GroupAddressView = 1;
    // Stores view 1 first, so the check below shows that the bad export does not overwrite it.
    TMyRegistry().WriteIniInteger(dm->FreeGroupAddressIniFile, "Strategie", std::to_string(ProjectId()), 1);
    for (const char* bad : {"dtd_entity_expansion", "truncated", "start_after_end"}) {
        ui::Modal().ClearLog();
        for (const std::string& a : {std::string("OK Frei"), std::string("OK"), Case(bad)})
            ui::Modal().PushAnswer(a);
        AGaStrategieExecute();
        EXPECT_EQ(StoredView(), 1) << bad;
        EXPECT_EQ(dm->GroupAddressView, 1) << bad;
        EXPECT_EQ(dm->GroupAddressLevels, 3) << bad;
        EXPECT_FALSE(std::filesystem::exists(dm->GroupRangeXmlFile)) << bad;
        const auto boxes = Lines("MessageBox");
        // The information box and then the error box. Line breaks in the log are written as a
        // backslash followed by n.
        ASSERT_EQ(boxes.size(), 2u) << bad;
        EXPECT_NE(boxes[1].find("„" + Case(bad) + "“ ist kein verwendbarer Gruppenadressexport der ETS:\\nZeile "),
                  std::string::npos)
            << boxes[1];
        EXPECT_NE(boxes[1].find("Die Gruppenadressansicht bleibt unverändert."), std::string::npos);
    }
    // None of the three bad exports caused the folders to be built again.
    EXPECT_EQ(Rebuilds(), 0);
}
