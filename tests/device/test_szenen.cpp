// The scenes unit of the display device: the scene function with its eight
// scenes, the first free scene number, the questions before an output
// changes, the requests of the scene function, switching the function and
// the rebuild from stored records.
#include "tests/device/DeviceFixture.h"

#include "platform/dovralib/QeltoSystem.h"
#include "platform/szfktdovra/SzFunktion.h"

#include <algorithm>
#include <deque>
#include <list>

namespace {

// Row 3 of the system object's grid.
constexpr int kSzenenZeile = 3;

// Fixture with a RecordingDevice, so that Rec() can read the checks it recorded and set its
// answers. The scene function is looked up anew under the system object on each call.
class Szenen : public DeviceTest {
protected:
    std::unique_ptr<TDeviceInstanzQelto> MakeDevice() override
    {
        return std::make_unique<RecordingDevice>(&main, &record, &form);
    }
    void SetUp() override
    {
        DeviceTest::SetUp();
        ASSERT_TRUE(dev->CreateNewDevice(main.handle));
        system = dev->GetPointerFromSystem();
        ASSERT_NE(system, nullptr);
    }
    // The cast is valid only because MakeDevice builds a RecordingDevice.
    RecordingDevice& Rec() { return static_cast<RecordingDevice&>(*dev); }
    TSzenenFunktion* Funktion()
    {
        return dynamic_cast<TSzenenFunktion*>(dev->GetPointerFromDatenTyp(system, dtSzenenFunktion));
    }
    // The scenes by number.
    std::map<int, TSzene*> SzenenNachNummer()
    {
        std::map<int, TSzene*> out;
        // The function's children also include its output objects. dynamic_cast keeps only the
        // scenes, keyed by PosId, which is their scene number.
        for (TDataBasis* o : dev->Children(Funktion()))
            if (auto* s = dynamic_cast<TSzene*>(o))
                out[s->GetPosId()] = s;
        return out;
    }
    bool Einschalten() { return system->ParameterEingabe(kSzenenZeile, "Ja"); }
    // n is 1-based over the six system flags; flag 3 follows the scene function.
    bool Flag(int n)
    {
        bool f[6] = {};
        dev->GetSystemFlags(f[0], f[1], f[2], f[3], f[4], f[5]);
        return f[n - 1];
    }
    // Sends one request straight to the scene function's handler. The return tells whether the
    // handler served it, and result holds its answer.
    bool Anfrage(TDataBasis* sender, int art, int wert, bool& result, int parameter = 0)
    {
        tagRecUserDeviceMessage r;
        r.Sender = sender;
        r.Art = static_cast<std::int8_t>(art);
        r.Wert = wert;
        r.Parameter = parameter;
        return dev->UserDeviceMessage_SzenenFunktion(main.handle, &r, &result);
    }
    // Queued messages are processed first. Then the count covers every post of msg since
    // main.posted was last cleared, so it grows across calls.
    int Posted(UINT msg)
    {
        ProcessMessages();
        return static_cast<int>(std::count(main.posted.begin(), main.posted.end(), msg));
    }
    TQeltoSystem* system = nullptr;
};

}  // namespace

// The expected value is the smallest positive number not in use. Order, repeats and values of zero
// or below make no difference: {4, 1, 2} gives 3, {-1, 0} gives 1, and 1 to 8 give 9, with no cap
// at eight.
TEST(SzenenNummer, FirstFreeNumberOfTheNumbersInUse)
{
    const struct {
        std::vector<int> inUse;
        int expected;
    } cases[] = {
        {{}, 1},           {{1, 2, 4}, 3},       {{2, 3}, 1},    {{1, 2, 3}, 4},
        {{1, 1, 2}, 3},    {{0, 5}, 1},          {{4, 1, 2}, 3}, {{1, 3, 4, 6, 7, 8}, 2},
        {{1, 2, 3, 4, 5, 6, 7, 8}, 9},           {{-1, 0}, 1},   {{3, 3}, 1},
    };
    for (const auto& c : cases) {
        std::string trace;
        for (int n : c.inUse)
            trace += std::to_string(n) + " ";
        SCOPED_TRACE(trace);
        EXPECT_EQ(TDeviceInstanzQelto::ErsteFreieSzenenNummer(c.inUse), c.expected);
    }
}

TEST_F(Szenen, SwitchedOnTheFunctionHasEightScenesItsObjectsAndTheFlag)
{
    // Nodes and calls are cleared so the counts below see only this switch-on.
    form.tree.nodes.clear();
    main.calls.clear();
    ASSERT_FALSE(Flag(3));
    ASSERT_TRUE(Einschalten());
    EXPECT_TRUE(Log().empty()) << Log().front();
    const auto f = Records(dtSzenenFunktion);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].Name, "Szenen-Funktion");
    EXPECT_EQ(f[0].Param1, 6);
    const auto szenen = SzenenNachNummer();
    ASSERT_EQ(szenen.size(), 8u);
    for (const auto& [n, s] : szenen) {
        EXPECT_EQ(s->GetName(false), "Szene " + std::to_string(n));
        // Each scene's number is stored in its record's Param1 and matches its name.
        EXPECT_EQ(dev->GetDatenSatz(s)->Param1, n) << "the number in Param1";
    }
    EXPECT_EQ(szenen.begin()->first, 1);
    EXPECT_EQ(szenen.rbegin()->first, 8);
    EXPECT_TRUE(Flag(3));
    for (int k = 1; k <= 8; ++k) {
        EXPECT_EQ(DisplayOrderValue(static_cast<short>(szfkt::DonAusgang(k))), 1) << k;
        // Output k's object is number 63 + k, 64 to 71, each with the function as parent. Object
        // 72 belongs to DonNebenstelle.
        TEtsObjekt* o = dev->GetObjectFromObjectNr(63 + k);
        ASSERT_NE(o, nullptr) << k;
        EXPECT_EQ(o->GetParentHandle(), Funktion()->GetHandle());
    }
    EXPECT_EQ(DisplayOrderValue(szfkt::DonNebenstelle), 1);
    ASSERT_NE(dev->GetObjectFromObjectNr(72), nullptr);
    // The function's node in the window, the scenes' through the main window.
    EXPECT_TRUE(std::any_of(form.tree.nodes.begin(), form.tree.nodes.end(),
                            [&](const auto& n) { return n->Data() == Funktion(); }));
    // The eight scenes get their nodes through the main window's MakeNode; only the function's
    // node is made in the form.
    EXPECT_EQ(std::count(main.calls.begin(), main.calls.end(), "MakeNode"), 8);
    EXPECT_EQ(form.tree.updates, 0);

    // Present: nothing more is made, the switch answers true, the flag stays.
    dev->SetDbDataSzenen(false);
    const std::size_t objects = dev->PointerList.size();
    EXPECT_TRUE(dev->ModifySzenenFunktion(main.handle, system));
    EXPECT_FALSE(dev->CreateSzenenFunktion(main.handle, system, true));
    EXPECT_EQ(dev->PointerList.size(), objects);
    // SetDbDataSzenen cleared the flag, and a modify on the present function does not set it
    // again.
    EXPECT_FALSE(Flag(3));
}

TEST_F(Szenen, ScenesTakeTheFirstFreeNumberAndANinthGivesTheBox)
{
    ASSERT_TRUE(Einschalten());
    TSzenenFunktion* funktion = Funktion();
    bool result = false;
    // A ninth scene: the box, nothing made.
    EXPECT_FALSE(Anfrage(funktion, 23, 0, result));
    EXPECT_TRUE(result) << "the chain goes on and answers false";
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0], "MessageBox|Hinweis|Maximale Anzahl an Szenen ist erreicht.||OK|unscripted:OK");
    EXPECT_EQ(SzenenNachNummer().size(), 8u);

    // Scenes 2 and 5 go: the next two get 2 and then 5.
    auto szenen = SzenenNachNummer();
    ASSERT_TRUE(dev->DeleteInstanz(szenen[2], main.handle, false));
    ASSERT_TRUE(dev->DeleteInstanz(szenen[5], main.handle, false));
    int frei = 0;
    // After scenes 2 and 5 go, GetTreePosSzene returns 6, the scenes left, and sets frei to 2, the
    // lowest free number.
    EXPECT_EQ(dev->GetTreePosSzene(funktion, frei), 6);
    EXPECT_EQ(frei, 2);
    // The request fills number 2; the next CreateSzenenInstanz takes 5, the next free number.
    EXPECT_TRUE(Anfrage(funktion, 23, 0, result));
    EXPECT_TRUE(dev->CreateSzenenInstanz(funktion));
    szenen = SzenenNachNummer();
    ASSERT_EQ(szenen.size(), 8u);
    EXPECT_EQ(szenen[2]->GetName(false), "Szene 2");
    EXPECT_EQ(szenen[5]->GetName(false), "Szene 5");
    // With a null function, nothing is made, GetTreePosSzene returns 0 and frei comes back as 1.
    EXPECT_FALSE(dev->CreateSzenenInstanz(nullptr));
    EXPECT_EQ(dev->GetTreePosSzene(nullptr, frei), 0);
    EXPECT_EQ(frei, 1);
}

TEST_F(Szenen, QuestionsNameTheScenesThatUseTheOutput)
{
    ASSERT_TRUE(Einschalten());
    TSzenenFunktion* funktion = Funktion();
    // No scene uses output 3: no box.
    EXPECT_TRUE(dev->AskUserBeforModifyDatentyp(funktion, 3));
    EXPECT_TRUE(dev->AskUserBeforModifyWerteTyp(funktion, 3));
    EXPECT_TRUE(Log().empty());

    auto szenen = SzenenNachNummer();
    for (int n : {2, 5}) {
        // Scenes 2 and 5 activate output 3 and store it, so both are named in the questions below.
        szenen[n]->SetAusgangAktiv(3, true);
        ASSERT_TRUE(szenen[n]->Speichern());
    }
    const struct {
        bool datentyp;
        const char* answer;
        bool expected;
        std::string text;
    } cases[] = {
        {true, "No", false,
         "Die Datentyp\xC3\xA4nderung des Ausgangs 3 hat in den folgenden\n\rSzenen eine Deaktivierung des Ausgangs "
         "zur Folge.\n\r\n\rSzene 2\n\rSzene 5\n\r\n\rSoll der Datentyp ge\xC3\xA4ndert werden?"},
        {false, "Yes", true,
         "Die \xC3\x84nderung des Werte-Typs des Ausgangs 3 hat in den folgenden\n\rSzenen eine \xC3\x84nderung der "
         "Werte zur Folge.\n\r\n\rSzene 2\n\rSzene 5\n\r\n\rSoll der Werte-Typ ge\xC3\xA4ndert werden?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        ui::Modal().PushAnswer(c.answer);
        // The answer decides the return: No gives false, Yes gives true. The text names each scene
        // using the output, one per line, separated by "\n\r".
        EXPECT_EQ(c.datentyp ? dev->AskUserBeforModifyDatentyp(funktion, 3)
                             : dev->AskUserBeforModifyWerteTyp(funktion, 3),
                  c.expected);
        ASSERT_EQ(Log().size(), 1u);
        // The log entry holds kind, title, escaped text, icon, buttons and the answer given.
        EXPECT_EQ(Log()[0], "MessageBox|Best\xC3\xA4tigen|" + ui::EscapeLogField(c.text) + "|Question|YesNo|" +
                                c.answer);
    }
    EXPECT_FALSE(dev->AskUserBeforModifyDatentyp(nullptr, 3));

    // Through the grid: No keeps the data type and the scenes; Yes changes
    // the output's object and switches the output off in both scenes.
    ui::Modal().Reset();
    ui::Modal().SetScripted(true);
    ui::Modal().PushAnswer("No");
    // Grid row 2 is output 3's data type. On No, DatentypSchalten stays, display order 4030 stays
    // 1 and scene 2 still needs output 3.
    EXPECT_FALSE(funktion->ParameterEingabe(2, "Wert"));
    EXPECT_EQ(funktion->GetDatentypAusgang(3), szfkt::DatentypSchalten);
    EXPECT_EQ(DisplayOrderValue(4030), 1);
    EXPECT_TRUE(szenen[2]->NeedAusgang(3));
    ui::Modal().PushAnswer("Yes");
    // On Yes, output 3 becomes DatentypWert and 4030 becomes 2. The new type is written to the
    // function's Param4.
    EXPECT_TRUE(funktion->ParameterEingabe(2, "Wert"));
    EXPECT_EQ(DisplayOrderValue(4030), 2);
    EXPECT_EQ(dev->GetDatenSatz(funktion)->Param4, szfkt::DatentypWert);
    // The Yes switched output 3 off in both scenes and wrote each scene's record, whose Param4 is
    // now 0.
    for (int n : {2, 5}) {
        EXPECT_FALSE(szenen[n]->NeedAusgang(3)) << n;
        EXPECT_EQ(dev->GetDatenSatz(szenen[n])->Param4, 0) << "written";
    }
    // Nothing uses it now: the value type changes without a question.
    EXPECT_TRUE(funktion->ParameterEingabe(10, "0..255"));
    EXPECT_EQ(Log().size(), 2u);
}

// A new data type replaces the output's object: its group-address links go
// only after the user agreed, and a No keeps data type, object and scenes.
TEST_F(Szenen, ANewDataTypeAsksBeforeTheOutputsLinksGo)
{
    ASSERT_TRUE(Einschalten());
    TSzenenFunktion* funktion = Funktion();
    TSzene* szene = SzenenNachNummer()[4];
    szene->SetAusgangAktiv(3, true);
    ASSERT_TRUE(szene->Speichern());
    // Scene 4 uses output 3, whose object is 63 + 3 = 66. Its link gives the data-type change
    // links to lose.
    TEtsObjekt* objekt = dev->GetObjectFromObjectNr(66);
    ASSERT_NE(objekt, nullptr);
    objekt->AddSubGroupLink(1, 0x0801, false);
    ui::Modal().Reset();
    ui::Modal().SetScripted(true);

    // Checks are cleared so that exactly this test's two passes are recorded.
    Rec().checks.clear();
    for (const char* links : {"No", "Yes"}) {
        SCOPED_TRACE(links);
        const bool yes = std::string(links) == "Yes";
        // Each pass queues two answers: the first for the scenes question, the second for the
        // links. A No on the links fails the whole edit and leaves scene 4 using output 3.
        ui::Modal().PushAnswer("Yes");  // the scenes
        ui::Modal().PushAnswer(links);
        EXPECT_EQ(funktion->ParameterEingabe(2, "Wert"), yes);
        ASSERT_EQ(Log().size(), 2u);
        EXPECT_NE(Log()[0].find("Soll der Datentyp ge\xC3\xA4ndert werden?"), std::string::npos);
        EXPECT_NE(Log()[1].find("Dieser Vorgang wird Assoziationen l\xC3\xB6schen."), std::string::npos);
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        EXPECT_EQ(funktion->GetDatentypAusgang(3), yes ? szfkt::DatentypWert : szfkt::DatentypSchalten);
        EXPECT_EQ(DisplayOrderValue(4030), yes ? 2 : 1);
        EXPECT_EQ(szene->NeedAusgang(3), !yes);
        ASSERT_NE(dev->GetObjectFromObjectNr(66), nullptr);
        EXPECT_EQ(dev->CheckObjectVerbunden(dev->GetObjectFromObjectNr(66)), !yes) << "the links stay on No";
    }
    ASSERT_EQ(Rec().checks.size(), 2u);
    // The first pass's check lists only 4030.
    EXPECT_EQ(Rec().checks[0], (std::list<int>{4030}));
}

TEST_F(Szenen, RequestTable)
{
    ASSERT_TRUE(Einschalten());
    TSzenenFunktion* funktion = Funktion();
    TDataBasis* szene = SzenenNachNummer()[1];
    TDataBasis* keiner = nullptr;
    ProcessMessages();
    main.posted.clear();
    const struct Row {
        TDataBasis* sender;
        int art;
        bool handled;
        bool result;
        int szenen;  // scenes afterwards
        int posts;   // WM_USER_ABGLEICHFORMVERW posted
    } rows[] = {
        {funktion, 20, false, false, 8, 0}, {funktion, 26, false, false, 8, 0}, {funktion, 21, true, true, 8, 0},
        {funktion, 24, true, true, 8, 0},   {funktion, 25, true, true, 8, 0},   {szene, 22, false, false, 8, 0},
        {system, 23, false, false, 8, 0},   {keiner, 22, false, false, 8, 0},   {funktion, 22, true, true, 0, 1},
        {funktion, 21, true, true, 0, 1},   {funktion, 23, true, true, 1, 1},   {funktion, 24, true, true, 1, 1},
    };
    // Posted counts from the clear at 645 on, so the 1 in the last four rows comes from the Art 22
    // row alone. Art 22 removes all eight scenes; Art 23 then makes one. Art 20 and 26, and
    // requests from a scene, the system object or no sender, go unserved.
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.sender ? row.sender->GetDatentyp() : 0) + " type " +
                     std::to_string(row.art));
        // result is preset to the opposite of the expected answer, so the check proves the handler
        // wrote it.
        bool result = !row.result;
        EXPECT_EQ(Anfrage(row.sender, row.art, 1, result, 1), row.handled);
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(static_cast<int>(SzenenNachNummer().size()), row.szenen);
        EXPECT_EQ(Posted(WM_USER_ABGLEICHFORMVERW), row.posts);
        EXPECT_EQ(Posted(WM_USER_UPDATETREENAMES), row.posts);
    }
    // The posts of type 22, in this order, each (-1, -1).
    std::vector<DeviceMainWindow::Message> posts;
    // Only the two message kinds are collected from what the main window received. Exactly two
    // arrived, the WM_USER_ABGLEICHFORMVERW one first.
    for (const auto& m : main.received)
        if (m.msg == WM_USER_ABGLEICHFORMVERW || m.msg == WM_USER_UPDATETREENAMES)
            posts.push_back(m);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].msg, WM_USER_ABGLEICHFORMVERW);
    EXPECT_EQ(posts[1].wParam, static_cast<WPARAM>(-1));
    EXPECT_EQ(posts[1].lParam, -1);
    bool result = true;
    // A null message is not served, and result is set to false.
    EXPECT_FALSE(dev->UserDeviceMessage_SzenenFunktion(main.handle, nullptr, &result));
    EXPECT_FALSE(result);
    tagRecDatenTransport transport;
    transport.Sender = funktion;
    transport.Art = 23;
    result = true;
    // The data-transport handler serves no request, Art 23 included.
    EXPECT_FALSE(dev->WmUserDatenTransport_SzenenFunktion(main.handle, &transport, &result));
    EXPECT_FALSE(result);
    // Through the device: a scene's type 23 goes down the whole chain, false.
    tagRecUserDeviceMessage fremd;
    fremd.Sender = SzenenNachNummer()[1];
    fremd.Art = 23;
    // Through the device's whole chain, a scene's Art 23 is served by no handler. The call returns
    // false and the single scene stays alone.
    EXPECT_FALSE(dev->UserDeviceMessage(main.handle, &fremd));
    EXPECT_EQ(SzenenNachNummer().size(), 1u);
}

TEST_F(Szenen, SwitchingOffRemovesTheFunctionWithEverythingBelowIt)
{
    ASSERT_TRUE(Einschalten());
    const std::size_t before = dev->PointerList.size();
    ASSERT_TRUE(system->ParameterEingabe(kSzenenZeile, "Nein"));
    // One function, eight scenes and nine objects: the count drops by 18.
    EXPECT_EQ(dev->PointerList.size(), before - 1 - 8 - 9) << "function, eight scenes, nine objects";
    for (short typ : {dtSzenenFunktion, dtSzene})
        EXPECT_TRUE(Records(typ).empty()) << typ;
    // Objects 64 to 72, that is 63 + k for k from 1 to 9, are all gone.
    for (int k = 1; k <= 9; ++k)
        EXPECT_EQ(dev->GetObjectFromObjectNr(63 + k), nullptr) << k;
    EXPECT_EQ(DisplayOrderValue(4010), 0);
    EXPECT_EQ(DisplayOrderValue(szfkt::DonNebenstelle), 0);
    EXPECT_FALSE(Flag(3));
    // The sensor stays because Param6 of the system record was left as created.
    EXPECT_NE(dev->GetPointerFromDatenTyp(system, dtTastsensorFunktion), nullptr) << "the sensor is on";
    EXPECT_EQ(form.tree.updates, 0);
    // Off again: there is nothing to remove; switching off succeeds all the
    // same, so that stored data with the switch but no scenes can be set right.
    EXPECT_TRUE(dev->ModifySzenenFunktion(main.handle, system));
}

TEST_F(Szenen, TheSensorGoesWithTheScenesWhenNothingElseKeepsIt)
{
    ASSERT_TRUE(Einschalten());
    TDatenStruktur r = *dev->GetDatenSatz(system);
    r.Param6 = 0;  // the sensor function off, as stored data may hold it
    system->ReadDatenSatz(r);
    Rec().checks.clear();
    // The recording device answers its next check with false, declining the switch-off.
    Rec().answers = {false};
    EXPECT_FALSE(system->ParameterEingabe(kSzenenZeile, "Nein"));
    ASSERT_EQ(Rec().checks.size(), 1u);
    // The recorded numbers can repeat, so they are sorted and made unique before the compare.
    std::list<int> numbers = Rec().checks[0];
    numbers.sort();
    numbers.unique();
    EXPECT_EQ(numbers, (std::list<int>{100, 200, 300, 400, 3000, 4010, 4020, 4030, 4040, 4050, 4060, 4070, 4080,
                                       4090}));
    EXPECT_NE(Funktion(), nullptr) << "declined: nothing removed";
    EXPECT_EQ(system->GetValueOfSzenenFunktion(), 1) << "the edit is taken back";

    // The second attempt goes through. With Param6 at 0, the sensor function and its key records
    // go along with the scenes.
    EXPECT_TRUE(system->ParameterEingabe(kSzenenZeile, "Nein"));
    EXPECT_EQ(Funktion(), nullptr);
    EXPECT_EQ(dev->GetPointerFromDatenTyp(system, dtTastsensorFunktion), nullptr);
    EXPECT_TRUE(Records(dtTsTaste).empty());
}

TEST_F(Szenen, FactoryOfTheStoredRecords)
{
    // Each record gets a fresh handle from 30001 on.
    int handle = 30000;
    for (short typ : {dtSzenenFunktion, dtSzene}) {
        TDatenStruktur r;
        r.Typ = typ;
        r.Handle = ++handle;
        r.Name = "gespeichert";
        // Param1 becomes the PosId for both types, and the name comes from the record.
        r.Param1 = 4;
        r.Param2 = 1;
        EXPECT_TRUE(dev->InitDaten_SzenenFunktion(r)) << typ;
        TDataBasis* object = dev->FindHandle(handle);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetDatentyp(), typ);
        EXPECT_EQ(object->GetName(false), "gespeichert");
        EXPECT_EQ(object->GetPosId(), 4);
    }
    // The last handle is the scene. With Param2 at 1, it reports output 1 as needed.
    EXPECT_TRUE(dynamic_cast<TSzene*>(dev->FindHandle(handle))->NeedAusgang(1));
    // Records of these other types are refused, and nothing is registered under their handles.
    for (short typ : {dtSchaltuhr, dtIrFernbedienung, dtQeltoSystem, dtTsTaste}) {
        TDatenStruktur r;
        r.Typ = typ;
        r.Handle = ++handle;
        EXPECT_FALSE(dev->InitDaten_SzenenFunktion(r)) << typ;
        EXPECT_EQ(dev->FindHandle(handle), nullptr);
    }
}

TEST_F(Szenen, OddStoredScenesLoadSaveUnchangedAndNeverMakeANinth)
{
    ASSERT_TRUE(dev->GetDataFromServer(main.handle, true));
    system = dev->GetPointerFromSystem();
    ASSERT_TRUE(Einschalten());
    ASSERT_TRUE(dev->WriteBlob());
    const std::string blob = Blob();
    const std::string db = Section(blob, "DB");
    // Scene 4 numbered 1 as well, scene 6 numbered 0, and a ninth scene record.
    const auto join = [](const std::vector<std::string>& f) {
        std::string s;
        for (std::size_t i = 0; i < f.size(); ++i)
            s += (i ? "," : "") + f[i];
        return s;
    };
    std::string changed;
    for (const std::string& line : Lines(db)) {
        std::vector<std::string> f = Fields(line);
        // Rows whose third field is "6583" are picked by the name in field 1. "Szene 4" gets field
        // 6 set to "1" and "Szene 6" gets "0". After "Szene 8", a copy with first field "9999" is
        // appended.
        if (f.size() > 8 && f[2] == "6583" && f[1] == "\"Szene 4\"")
            f[6] = "1";
        if (f.size() > 8 && f[2] == "6583" && f[1] == "\"Szene 6\"")
            f[6] = "0";
        changed += join(f) + "\r\n";
        if (f.size() > 8 && f[2] == "6583" && f[1] == "\"Szene 8\"") {
            f[0] = "9999";
            changed += join(f) + "\r\n";
        }
    }
    // Drops the CRLF written after the last line.
    changed.resize(changed.size() - 2);
    std::string stored = blob;
    stored.replace(stored.find(db), db.size(), changed);
    ASSERT_TRUE(StoreBlob(stored));

    auto again = NewDevice();
    ASSERT_TRUE(again->GetDataFromServer(main.handle, false));
    // Loading the odd numbers and the extra record raises no box.
    EXPECT_TRUE(Log().empty()) << Log().front();
    TDataBasis* funktion = again->GetPointerFromDatenTyp(again->GetDevice(), dtSzenenFunktion);
    ASSERT_NE(funktion, nullptr);
    // Nine objects and nine scenes, the copied record included, sit below the function.
    EXPECT_EQ(again->Children(funktion).size() - 9, 9u) << "nine scenes beside nine objects";
    // With nine scenes present, creating another is refused and shows the box exactly once.
    EXPECT_FALSE(again->CreateSzenenInstanz(funktion));
    ASSERT_EQ(Log().size(), 1u) << "never a ninth";
    ASSERT_TRUE(again->WriteBlob());
    // Sorting both line lists compares content regardless of write order. Every edited line, the
    // copy included, must come back unchanged.
    std::vector<std::string> before = Lines(changed), after = Lines(Section(Blob(), "DB"));
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before) << "nothing lost";
    main.dev = dev.get();
}
