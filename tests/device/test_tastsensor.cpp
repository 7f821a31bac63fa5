// The push-button sensor unit of the display device: creation of the branch,
// its removal and modification, the rebuild from records, the requests of its
// objects and the linking of status objects after a template import.
#include "tests/device/DeviceFixture.h"

#include "platform/dovralib/QeltoSystem.h"
#include "platform/marvoetsh/GrpAdr.h"
#include "platform/marvoetsh/ObjektBasis.h"
#include "platform/sufktdovra/Schaltuhr.h"
#include "platform/tsfktdovra/TsFunktion.h"

#include <algorithm>
#include <deque>
#include <list>
#include <map>
#include <tuple>
#include <utility>

namespace {

// Records the deletion checks (RecordingDevice) and the requests of the
// sensor's objects.
class TastsensorDevice : public RecordingDevice {
public:
    using RecordingDevice::RecordingDevice;
    // The sender's Datentyp and the type of every request; with
    // refuseNewFunction the device answers No to "may a function be made".
    std::vector<std::pair<short, int>> requests;
    bool refuseNewFunction = false;
    // Each request that carries a sender is logged before the refusal check, so a refused type-0
    // request still appears in requests. The answer itself comes from
    // TDeviceInstanzQelto::UserDeviceMessage.
    bool UserDeviceMessage(HWND mainWindow, tagRecUserDeviceMessage* request) override
    {
        // A null request or a request without a Sender is not logged, but it is still passed on
        // below.
        if (request && request->Sender)
            requests.emplace_back(request->Sender->GetDatentyp(), request->Art);
        // Only type 0 is refused. ANewFunctionIsAskedForBeforeTheOldOneGoes shows that type 0
        // comes before type 1, which removes the old function, so a No here leaves the old
        // function and its objects in place.
        if (refuseNewFunction && request && request->Art == 0)
            return false;
        return TDeviceInstanzQelto::UserDeviceMessage(mainWindow, request);
    }
};

// Each test starts with a freshly created device whose system, sensor function and key operation
// pointers have been looked up and checked non-null in SetUp.
class Tastsensor : public DeviceTest {
protected:
    // 86: six keys, display, clock; the project gives it ten keys.
    int TypeNumber() const override { return 86; }
    // The sensor branch is built with this number of keys: ten keys, five pairs and Param7 = 10 on
    // the locking behaviour in NewDeviceGetsTheBranchWithItsKeys.
    int Keys() const override { return 10; }
    // Rec() casts dev without a check, so it relies on this override making every fixture device a
    // TastsensorDevice.
    std::unique_ptr<TDeviceInstanzQelto> MakeDevice() override
    {
        return std::make_unique<TastsensorDevice>(&main, &record, &form);
    }

    void SetUp() override
    {
        DeviceTest::SetUp();
        // Refresh looks the pointers up in the tree that CreateNewDevice builds, so creation has
        // to succeed first.
        ASSERT_TRUE(dev->CreateNewDevice(main.handle));
        Refresh();
        ASSERT_TRUE(system && funktion && betaetigung);
    }
    // This must be called again after anything deletes and rebuilds the branch, because the cached
    // pointers then refer to objects that are gone.
    void Refresh()
    {
        system = dev->GetPointerFromSystem();
        funktion = dev->GetPointerFromDatenTyp(system, dtTastsensorFunktion);
        // The dynamic_cast gives null when there is no key operation or it has another class, and
        // SetUp asserts on that.
        betaetigung = dynamic_cast<TTsBetaetigung*>(dev->GetPointerFromDatenTyp(system, dtTsBetaetigung));
    }
    // The static_cast is valid only because MakeDevice always creates a TastsensorDevice.
    TastsensorDevice& Rec() { return static_cast<TastsensorDevice&>(*dev); }

    // The keys and rockers below the key operation by position: position,
    // name, and the Datentyp of each one's visible children.
    std::vector<std::tuple<int, std::string, short>> Front()
    {
        std::vector<std::tuple<int, std::string, short>> out;
        if (!betaetigung)
            return out;
        // The tuples hold each direct child's own position, name and Datentyp. Sorting them orders
        // by position first, so a rocker appears where the first key of its pair stood.
        for (TDataBasis* child : dev->Children(betaetigung))
            out.emplace_back(child->GetPosId(), child->GetName(false), child->GetDatentyp());
        std::sort(out.begin(), out.end());
        return out;
    }
    // This looks the key up by its key number, not by its position under the key operation. A key
    // renumbered in its record is found under the new number.
    TTsTaste* Taste(int n) { return Find<TTsTaste>(dtTsTaste, n); }
    TTsWippe* Wippe(int n) { return Find<TTsWippe>(dtTsWippe, n); }
    template <class T>
    T* Find(short typ, int n)
    {
        std::list<TDataBasis*> all;
        // The search covers every object of the given Datentyp in the device, not only objects
        // under the key operation.
        dev->GetAllPointerFromDatentyp(typ, &all, nullptr, true);
        for (TDataBasis* o : all) {
            auto* t = dynamic_cast<T*>(o);
            if (!t)
                continue;
            // The if constexpr picks the number getter at compile time: GetTastenNummer for keys,
            // GetWippenNummer for everything else. The first object whose number matches wins, and
            // null means no match.
            if constexpr (std::is_same_v<T, TTsTaste>) {
                if (t->GetTastenNummer() == n)
                    return t;
            } else if (t->GetWippenNummer() == n) {
                return t;
            }
        }
        return nullptr;
    }
    // Pairs are counted from 1 in the tests, while the grid row is 0-based: SetPair(3, "Wippe")
    // edits row 2. False means the edit was declined or failed, and the grid then keeps the old
    // value.
    bool SetPair(int p, const std::string& mode) { return betaetigung->ParameterEingabe(p - 1, mode); }
    bool HasNode(TDataBasis* object)
    {
        // This is a linear search through every tree node, comparing the node's data pointer with
        // the object.
        return std::any_of(form.tree.nodes.begin(), form.tree.nodes.end(),
                           [&](const auto& n) { return n->Data() == object; });
    }
    int Previews()
    {
        // Posted messages are handled first, then the preview posts are counted. The count covers
        // everything since main.posted was last cleared, so it adds up across edits.
        ProcessMessages();
        return static_cast<int>(std::count(main.posted.begin(), main.posted.end(), WM_USER_UPDATEPREVIEW));
    }
    // Sets a device function of the system object as stored data would.
    void SetSystemValue(int param, int value)
    {
        // The stored record is copied, one field is changed, the copy is read into the object, and
        // the object is written back into the stored record so both agree. Param n maps to
        // TFeld::Param1 + n - 1, so param 7 gives Param7; this assumes the Param fields are
        // numbered consecutively.
        TDatenStruktur r = *dev->GetDatenSatz(system);
        SetFeldInt(r, static_cast<TFeld>(static_cast<int>(TFeld::Param1) + param - 1), value);
        system->ReadDatenSatz(r);
        system->WriteDatenSatz(dev->GetDatenSatz(system));
    }
    std::vector<long> SubGroups()
    {
        // LoadGrpAdr fills GrpAdrSubMap. Only entries that hold a TMarvoGrpAdrSub are kept, in the
        // map's ascending key order.
        dev->LoadGrpAdr();
        std::vector<long> ids;
        for (auto& [id, object] : dev->GrpAdrSubMap)
            if (dynamic_cast<TMarvoGrpAdrSub*>(object))
                ids.push_back(id);
        return ids;
    }

    // These three pointers are set only by Refresh and are valid only until the branch is rebuilt.
    TQeltoSystem* system = nullptr;
    TDataBasis* funktion = nullptr;
    TTsBetaetigung* betaetigung = nullptr;
};

}  // namespace

// ------------------------------------------------------------------ creation

TEST_F(Tastsensor, NewDeviceGetsTheBranchWithItsKeys)
{
    // gtest builds the streamed message only when the check fails, which means Log() is not empty
    // then, so front() has an element.
    EXPECT_TRUE(Log().empty()) << Log().front();
    const auto f = Records(dtTastsensorFunktion);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].Name, "Tastsensor-Funktion");
    EXPECT_EQ(f[0].Param1, 3);
    const auto s = Records(dtTsSperrverhalten);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].Name, "Sperren");
    EXPECT_EQ(s[0].Param1, 1);
    EXPECT_EQ(s[0].Param7, 10) << "constructed with the number of keys";
    // In these tests DisplayOrderValue follows the objects present: 1 for a Schalten key, 2 after
    // Dimmen and 0 for Keine Funktion (see KeyFunctionAndStatusLedMakeTheirObjects).
    EXPECT_EQ(DisplayOrderValue(tsfkt::DonSperrverhalten), 1);
    const auto b = Records(dtTsBetaetigung);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].Name, "Bedienung");
    EXPECT_EQ(b[0].Param1, 2);
    // Default "2 Tasten" for all five pairs; every key "Schalten".
    for (int n = 1; n <= 10; ++n) {
        ASSERT_NE(Taste(n), nullptr) << n;
        EXPECT_EQ(Taste(n)->GetName(false), "Taste " + std::to_string(n));
        // With every pair in key mode, position and key number agree: key n sits at position n.
        EXPECT_EQ(Taste(n)->GetPosId(), n);
        ASSERT_NE(Taste(n)->GetFunktion(), nullptr);
        EXPECT_EQ(Taste(n)->GetFunktion()->GetDatentyp(), dtTastenFunktionSchalten);
        EXPECT_EQ(DisplayOrderValue(static_cast<short>(tsfkt::DonTaste(n))), 1) << n;
    }
    EXPECT_TRUE(Records(dtTsTasteStatus).empty()) << "a key gets its status object only by its status-LED";
    // No sensor object has a node in a new device.
    for (const auto& node : form.tree.nodes)
        EXPECT_EQ(node->Data()->GetDatentyp(), dtEtsObjekt);
}

TEST_F(Tastsensor, CreationWalksThePairsOfTheNumberOfKeys)
{
    // Keys are made only for whole pairs, up to five pairs. For example, 7 keys give 3 pairs and
    // keys 1..6, 12 keys give keys 1..10, and 1 key gives none.
    const struct {
        int keys;
        int tasten;  // keys made: 1 .. tasten
    } cases[] = {{1, 0}, {2, 2}, {7, 6}, {10, 10}, {12, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // Each case starts from an empty branch. No key may survive the deletion, otherwise Front
        // would mix old and new keys.
        ASSERT_TRUE(dev->DeleteTastsensorFunktion(system));
        ASSERT_EQ(dev->GetPointerFromDatenTyp(system, dtTsTaste), nullptr);
        system->SetAnzahlTasten(c.keys);
        // The nodes are cleared so that the final check sees only what this creation added.
        form.tree.nodes.clear();
        // With false as the third argument, an existing branch would not be reported: 1 means
        // made. CreationAnswersAndPresence shows 2 for a branch already present and 0 for a null
        // system.
        EXPECT_EQ(dev->CreateTastsensorFunktion(main.handle, system, false), 1);
        // The deletion above destroyed the objects the cached pointers referred to.
        Refresh();
        ASSERT_NE(betaetigung, nullptr) << "a device without pairs has its key operation all the same";
        // Both the key operation and the locking behaviour keep the number of keys as given, even
        // an odd one or one above ten, while only whole pairs are built.
        EXPECT_EQ(betaetigung->GetAnzahlTasten(), c.keys);
        EXPECT_EQ(betaetigung->GetParamTabelle().size(), static_cast<std::size_t>(c.tasten / 2));
        auto* sperren = dynamic_cast<TTsSperrverhalten*>(dev->GetPointerFromDatenTyp(system, dtTsSperrverhalten));
        ASSERT_NE(sperren, nullptr);
        EXPECT_EQ(sperren->GetAnzahlTasten(), c.keys);
        std::vector<std::tuple<int, std::string, short>> expected;
        for (int n = 1; n <= c.tasten; ++n)
            expected.emplace_back(n, "Taste " + std::to_string(n), dtTsTaste);
        EXPECT_EQ(Front(), expected);
        // Creation with false adds no node for any sensor object; only communication objects may
        // have nodes.
        EXPECT_TRUE(form.tree.nodes.empty() ||
                    std::all_of(form.tree.nodes.begin(), form.tree.nodes.end(),
                                [](const auto& n) { return n->Data()->GetDatentyp() == dtEtsObjekt; }));
    }
}

TEST_F(Tastsensor, CreationAnswersAndPresence)
{
    // The key count is taken first so that the repeated creation calls below can be shown to add
    // no record.
    const std::size_t keys = Records(dtTsTaste).size();
    // The answers for presence differ by call. The branch reports 2, locking behaviour and key
    // operation report false, and an existing key, rocker or key status reports true without a
    // second record. An existing rocker status reports false.
    EXPECT_EQ(dev->CreateTastsensorFunktion(main.handle, system, true), 2);
    EXPECT_EQ(dev->CreateTastsensorFunktion(main.handle, nullptr, true), 0);
    EXPECT_FALSE(dev->CreateTsSperrverhalten(main.handle, funktion, true));
    EXPECT_FALSE(dev->CreateTsBetaetigung(main.handle, funktion, true));
    EXPECT_TRUE(dev->CreateTsTaste(main.handle, betaetigung, 3, true, true));
    EXPECT_EQ(Records(dtTsTaste).size(), keys);

    // A rocker is made once, with its status object and its nodes.
    EXPECT_TRUE(dev->CreateTsWippe(main.handle, betaetigung, 1, false, true));
    TTsWippe* wippe = Wippe(1);
    ASSERT_NE(wippe, nullptr);
    EXPECT_EQ(wippe->GetName(false), "Wippe 1");
    EXPECT_EQ(wippe->GetPosId(), 1);
    EXPECT_EQ(wippe->GetFunktion()->GetDatentyp(), dtWippenFunktionKeineFkt) << "function off";
    EXPECT_TRUE(HasNode(wippe));
    EXPECT_EQ(Records(dtTsWippeStatus).size(), 1u);
    EXPECT_EQ(DisplayOrderValue(static_cast<short>(tsfkt::DonWippeStatus(1))), 1);
    EXPECT_TRUE(dev->CreateTsWippe(main.handle, betaetigung, 1, true, true));
    EXPECT_EQ(Records(dtTsWippe).size(), 1u);
    EXPECT_EQ(Records(dtTsWippeStatus).size(), 1u);
    EXPECT_FALSE(dev->CreateTsWippeStatus(main.handle, wippe, 1, true)) << "present: nothing made";

    EXPECT_TRUE(dev->CreateTsTasteStatus(main.handle, Taste(2), 2, true));
    EXPECT_TRUE(dev->CreateTsTasteStatus(main.handle, Taste(2), 2, true));
    EXPECT_EQ(Records(dtTsTasteStatus).size(), 1u);
    EXPECT_EQ(Records(dtTsTasteStatus)[0].Name, "Status Taste");

    // A key whose function cannot be made (no block for key 11) leaves
    // neither index, tree nor record behind.
    const std::size_t objects = dev->PointerList.size();
    // A ten-key device has no block for key 11, so making its function fails and the key is taken
    // back.
    EXPECT_FALSE(dev->CreateTsTaste(main.handle, betaetigung, 11, true, true));
    EXPECT_EQ(dev->PointerList.size(), objects);
    EXPECT_EQ(Taste(11), nullptr);
    EXPECT_EQ(Records(dtTsTaste).size(), keys);
    EXPECT_EQ(Log().size(), 1u) << "the parameter's own error box";
}

TEST_F(Tastsensor, NoKeysNoLockingBehaviour)
{
    ASSERT_TRUE(dev->DeleteTastsensorFunktion(system));
    system->SetAnzahlTasten(0);
    // With no keys the sensor function record is still made and kept, but 0 is returned and no key
    // operation can be made under it.
    EXPECT_EQ(dev->CreateTastsensorFunktion(main.handle, system, false), 0);
    TDataBasis* f = dev->GetPointerFromDatenTyp(system, dtTastsensorFunktion);
    ASSERT_NE(f, nullptr) << "nothing made is undone";
    EXPECT_FALSE(dev->CreateTsBetaetigung(main.handle, f, false));
    EXPECT_TRUE(dev->DeleteTastsensorFunktion(system)) << "what was made can go";
}

// ---------------------------------------------------------------- deletion

TEST_F(Tastsensor, NumbersGivenToTheDeletionCheck)
{
    // Pair 3 becomes rocker 3, which replaces keys 5 and 6. Key 1 gets a status object through its
    // LED.
    ASSERT_TRUE(SetPair(3, "Wippe"));
    ASSERT_TRUE(Taste(1)->ParameterEingabe(1, "über Statusobjekt"));
    // checks holds the numbers handed to each deletion check. answers holds the replies that
    // RecordingDevice gives, one per check; false declines.
    Rec().checks.clear();

    Rec().answers = {false};
    // Return values: 2 means declined by the check, 1 means removed, 0 means nothing done because
    // of bad arguments.
    EXPECT_EQ(dev->DeleteTastenPaar(betaetigung, 3, 4, true), 2);
    EXPECT_NE(Taste(3), nullptr);
    Rec().answers = {false};
    EXPECT_EQ(dev->DeleteTsWippe(betaetigung, 3, true), 2);
    EXPECT_NE(Wippe(3), nullptr);
    Rec().answers = {false};
    EXPECT_FALSE(dev->DeleteTsTasteStatus(Taste(1), true));
    EXPECT_EQ(Records(dtTsTasteStatus).size(), 1u);
    // A pair's keys take their status objects with them: those are asked for too.
    EXPECT_EQ(Rec().checks,
              (std::vector<std::list<int>>{{300, 400, 4630, 4640}, {2300, 1720}, {4610}}));

    // Without check nothing is asked; wrong numbers do nothing.
    Rec().checks.clear();
    // These arguments are rejected: the same key twice, key 0, a null key operation, or a rocker
    // that does not exist because pair 5 is still in key mode. Each returns 0 and asks no check.
    EXPECT_EQ(dev->DeleteTastenPaar(betaetigung, 3, 3, true), 0);
    EXPECT_EQ(dev->DeleteTastenPaar(betaetigung, 0, 4, true), 0);
    EXPECT_EQ(dev->DeleteTastenPaar(nullptr, 3, 4, true), 0);
    EXPECT_EQ(dev->DeleteTsWippe(betaetigung, 5, false), 0) << "no rocker 5";
    // Without the check flag the pair is removed directly and nothing is asked.
    EXPECT_EQ(dev->DeleteTastenPaar(betaetigung, 3, 4, false), 1);
    EXPECT_TRUE(Rec().checks.empty());
    EXPECT_EQ(Taste(3), nullptr);
    EXPECT_EQ(DisplayOrderValue(300), 0) << "the key's objects went with its function";

    // The whole branch: every number below the sensor function.
    ASSERT_TRUE(system->ParameterEingabe(0, "Nein"));
    ASSERT_EQ(Rec().checks.size(), 1u);
    std::list<int> all = Rec().checks[0];
    all.sort();
    all.unique();
    // Traced against the state left here: keys 1 and 2 give 100 and 200, keys 7 to 10 give 700 to
    // 1000, rocker 3 gives 2300 and 1720, and key 1's status gives 4610. Keys 3 and 4 are gone,
    // and keys 5 and 6 were replaced by the rocker. The 3000 is the value that also goes to 0 in
    // SwitchingTheSensorOffAsksForLinkedObjectsAndOnBuildsItAgain.
    EXPECT_EQ(all, (std::list<int>{100, 200, 700, 800, 900, 1000, 1720, 2300, 3000, 4610}));
}

TEST_F(Tastsensor, RemovingAKeyTakesItsStatusObjectOnlyWithItsLed)
{
    ASSERT_TRUE(Taste(1)->ParameterEingabe(1, "über Statusobjekt"));
    // Key 2 gets a status object although its LED is not set to use one.
    ASSERT_TRUE(dev->CreateTsTasteStatus(main.handle, Taste(2), 2, false));  // stored data with a stray status
    Rec().checks.clear();
    // DeleteTsTaste takes no check flag, so the key goes together with the status object its LED
    // uses and nothing is asked.
    EXPECT_TRUE(dev->DeleteTsTaste(betaetigung, 1));
    EXPECT_TRUE(Rec().checks.empty()) << "the key's status goes without a check";
    EXPECT_EQ(DisplayOrderValue(4610), 0);
    // Key 2's status object was not asked for by its LED, so it is left behind under a number that
    // still counts.
    EXPECT_TRUE(dev->DeleteTsTaste(betaetigung, 2));
    EXPECT_EQ(DisplayOrderValue(4620), 1) << "a status object the LED does not ask for stays";
    EXPECT_FALSE(dev->DeleteTsTaste(betaetigung, 2)) << "gone";
}

TEST_F(Tastsensor, ABranchLackingPartsCanStillBeRemoved)
{
    // Stored data without locking behaviour, a pair whose keys are gone and a
    // rocker without its status object.
    ASSERT_TRUE(SetPair(2, "Wippe"));
    // Stored data is mimicked by removing parts directly: the locking behaviour, both keys of pair
    // 1 and the status of rocker 2, which stands where keys 3 and 4 were.
    ASSERT_TRUE(dev->DeleteTsSperrverhalten(funktion));
    ASSERT_TRUE(dev->DeleteTsTaste(betaetigung, 1));
    ASSERT_TRUE(dev->DeleteTsTaste(betaetigung, 2));
    ASSERT_TRUE(dev->DeleteTsWippeStatus(Wippe(2)));
    // Removing the whole branch has to cope with every missing part and still clear all records of
    // the types listed below.
    EXPECT_TRUE(dev->DeleteTastsensorFunktion(system));
    for (short typ : {dtTastsensorFunktion, dtTsSperrverhalten, dtTsBetaetigung, dtTsTaste, dtTsWippe,
                      dtTastenFunktionSchalten, dtWippenFunktionSchalten})
        EXPECT_TRUE(Records(typ).empty()) << typ;
    EXPECT_FALSE(dev->DeleteTastsensorFunktion(system)) << "nothing left";
}

// ----------------------------------------------------- pair modes and status

TEST_F(Tastsensor, PairModesSwitchKeysAndRockers)
{
    // Nodes, pending messages and posted messages are cleared so that HasNode and Previews see
    // only the edits that follow.
    form.tree.nodes.clear();
    ProcessMessages();
    main.posted.clear();
    // 1, 2, 1, 2, 1: rockers 2 and 4 take the places of keys 3, 4, 7 and 8.
    ASSERT_TRUE(SetPair(2, "Wippe"));
    ASSERT_TRUE(SetPair(4, "Wippe"));
    // Each rocker takes the position of the first key of its pair: rocker 2 at position 3 and
    // rocker 4 at position 7. Positions 4 and 8 stay empty.
    EXPECT_EQ(Front(), (std::vector<std::tuple<int, std::string, short>>{{1, "Taste 1", dtTsTaste},
                                                                         {2, "Taste 2", dtTsTaste},
                                                                         {3, "Wippe 2", dtTsWippe},
                                                                         {5, "Taste 5", dtTsTaste},
                                                                         {6, "Taste 6", dtTsTaste},
                                                                         {7, "Wippe 4", dtTsWippe},
                                                                         {9, "Taste 9", dtTsTaste},
                                                                         {10, "Taste 10", dtTsTaste}}));
    // Each accepted pair edit posts one preview update.
    EXPECT_EQ(Previews(), 2);
    EXPECT_TRUE(HasNode(Wippe(2)) && HasNode(Wippe(4)));
    EXPECT_EQ(Records(dtTsWippeStatus).size(), 2u);
    // Key 3's block is empty, while rocker 2's block 2200 has its object.
    EXPECT_EQ(DisplayOrderValue(300), 0);
    EXPECT_EQ(DisplayOrderValue(2200), 1);
    EXPECT_EQ(form.tree.updates, 0) << "the tree brackets are closed";

    // Declined: pair 3 keeps its keys, no rocker, no preview; the grid takes
    // the edit back.
    Rec().answers = {false};
    EXPECT_FALSE(SetPair(3, "Wippe"));
    EXPECT_EQ(betaetigung->GetValueOfTastenpaar3(), tsfkt::PaarTasten);
    EXPECT_NE(Taste(5), nullptr);
    EXPECT_EQ(Wippe(3), nullptr);
    EXPECT_EQ(Previews(), 2);

    // Two pairs changed at once (as stored data may hold them): a decline
    // at pair 3 leaves pair 5 untouched.
    {
        // Param4 and Param6 carry pairs 3 and 5 here. The record is only read into the object, not
        // written back, so the stored record keeps key mode for both pairs.
        TDatenStruktur r = *dev->GetDatenSatz(betaetigung);
        r.Param4 = tsfkt::PaarWippe;
        r.Param6 = tsfkt::PaarWippe;
        betaetigung->ReadDatenSatz(r);
        Rec().answers = {false};
        EXPECT_FALSE(dev->ModifyTsBetaetigung(main.handle, betaetigung));
        EXPECT_NE(Taste(9), nullptr);
        EXPECT_EQ(Wippe(5), nullptr);
        EXPECT_EQ(Previews(), 2);
        // The object is put back to key mode for both pairs so that the next steps start from a
        // state that matches the stored record.
        r.Param4 = tsfkt::PaarTasten;
        r.Param6 = tsfkt::PaarTasten;
        betaetigung->ReadDatenSatz(r);
    }

    // A linked key object makes the real question; No keeps everything.
    dev->GetObjectFromObjectNr(16)->AddSubGroupLink(1, 0x0801, false);
    // Unlike answers, this reply goes to the real confirmation box that the link triggers, so the
    // question appears in Log().
    ui::Modal().PushAnswer("No");
    EXPECT_FALSE(SetPair(3, "Wippe"));
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_NE(Log()[0].find("Dieser Vorgang wird Assoziationen löschen."), std::string::npos);
    EXPECT_NE(Taste(5), nullptr);

    // Back from rocker to keys: rocker and status go, keys come with nodes.
    ASSERT_TRUE(SetPair(2, "2 Tasten"));
    EXPECT_EQ(Wippe(2), nullptr);
    EXPECT_EQ(Records(dtTsWippeStatus).size(), 1u);
    EXPECT_EQ(DisplayOrderValue(1710), 0);
    ASSERT_NE(Taste(3), nullptr);
    EXPECT_TRUE(HasNode(Taste(3)) && HasNode(Taste(4)));

    // Mode "Keine": the keys go, nothing comes; for a rocker pair the rocker.
    ASSERT_TRUE(SetPair(1, "Keine"));
    ASSERT_TRUE(SetPair(4, "Keine"));
    EXPECT_EQ(Taste(1), nullptr);
    EXPECT_EQ(Taste(2), nullptr);
    EXPECT_EQ(Wippe(4), nullptr);
    // Rocker 1 never existed. This check only confirms that "Keine" did not make one.
    EXPECT_EQ(Wippe(1), nullptr);
    EXPECT_EQ(Records(dtTsWippeStatus).size(), 0u);
}

TEST_F(Tastsensor, KeyFunctionAndStatusLedMakeTheirObjects)
{
    TTsTaste* taste = Taste(3);
    // Dimmen gives key 3 two communication objects in block 300, both under the key and both with
    // Param16 = 300. The Schalten function record it replaces is deleted, leaving nine.
    ASSERT_TRUE(taste->ParameterEingabe(0, "Dimmen"));
    EXPECT_EQ(taste->GetFunktion()->GetDatentyp(), dtTastenFunktionDimmen);
    EXPECT_EQ(DisplayOrderValue(300), 2);
    int objects = 0;
    for (const auto& r : Records(dtEtsObjekt))
        if (r.Parent == taste->GetHandle()) {
            ++objects;
            EXPECT_EQ(r.Param16, 300);
        }
    EXPECT_EQ(objects, 2) << "the function's objects hang below the key";
    EXPECT_EQ(Records(dtTastenFunktionDimmen).size(), 1u);
    EXPECT_EQ(Records(dtTastenFunktionSchalten).size(), 9u) << "the old function is gone with its record";
    EXPECT_EQ(taste->ParameterText(0), "Dimmen");

    ASSERT_TRUE(taste->ParameterEingabe(0, "Keine Funktion"));
    EXPECT_EQ(DisplayOrderValue(300), 0);

    // The LED setting is stored as 7. Its status object sits at position 1 under the key, and
    // block 4630 counts it. Setting "Aus" removes both.
    ASSERT_TRUE(taste->ParameterEingabe(1, "über Statusobjekt"));
    EXPECT_EQ(taste->GetFktStatusLed(), 7);
    auto* status = dynamic_cast<TTsTasteStatus*>(dev->GetPointerFromDatenTyp(taste, dtTsTasteStatus));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->GetPosId(), 1);
    EXPECT_EQ(DisplayOrderValue(4630), 1);
    ASSERT_TRUE(taste->ParameterEingabe(1, "Aus"));
    EXPECT_EQ(dev->GetPointerFromDatenTyp(taste, dtTsTasteStatus), nullptr);
    EXPECT_EQ(DisplayOrderValue(4630), 0);
}

TEST_F(Tastsensor, ANewFunctionIsAskedForBeforeTheOldOneGoes)
{
    TTsTaste* taste = Taste(3);
    ASSERT_TRUE(taste->ParameterEingabe(0, "Dimmen"));
    Rec().requests.clear();
    ASSERT_TRUE(taste->ParameterEingabe(0, "Jalousie"));
    // The order of the requests is the rule: type 0 asks whether the new function may be made
    // before type 1 removes the old one and type 7 registers the new one.
    EXPECT_EQ(Rec().requests, (std::vector<std::pair<short, int>>{{dtTsTaste, 0}, {dtTsTaste, 1}, {dtTsTaste, 7}}))
        << "asked, the old one removed, the new one registered";

    // The device refuses the new function: the old one stays with its objects.
    ASSERT_TRUE(taste->ParameterEingabe(0, "Dimmen"));
    TTastenFunktion* dimmen = taste->GetFunktion();
    // From here on, type 0 is answered No, so the change to Schalten fails before anything is
    // removed.
    Rec().refuseNewFunction = true;
    EXPECT_FALSE(taste->ParameterEingabe(0, "Schalten"));
    EXPECT_EQ(taste->GetFunktion(), dimmen);
    EXPECT_EQ(taste->ParameterText(0), "Dimmen");
    EXPECT_EQ(DisplayOrderValue(300), 2);
    EXPECT_EQ(Records(dtTastenFunktionDimmen).size(), 1u);
}

// -------------------------------------------------- switching the sensor

TEST_F(Tastsensor, TheBranchStaysWhileAFunctionItServesIsOn)
{
    // Modify answers true both when the branch is present and needed and, as shown below, when
    // only another function keeps it needed.
    EXPECT_TRUE(dev->ModifyTastsensorFunktion(main.handle, system)) << "present and asked for";
    // Parameter 6 is the sensor's own switch in row 0, and 7 is the controller in row 1 (see the
    // table in SwitchingOffAnAbsentFunctionSucceeds). With the controller on, clearing the sensor
    // switch in the record does not remove the branch.
    SetSystemValue(7, 1);  // the controller
    SetSystemValue(6, 0);
    EXPECT_TRUE(dev->ModifyTastsensorFunktion(main.handle, system));
    EXPECT_NE(dev->GetPointerFromDatenTyp(system, dtTastsensorFunktion), nullptr);
    // Each of parameters 9, 10 and 11 alone makes the branch needed. With all of them off, or for
    // a null system, it is not needed.
    for (int param : {9, 10, 11}) {  // scenes, time switch 1 and 2
        SetSystemValue(7, 0);
        SetSystemValue(param, 1);
        EXPECT_TRUE(TDeviceInstanzQelto::BrauchtTastsensorFunktion(system)) << param;
        SetSystemValue(param, 0);
    }
    EXPECT_FALSE(TDeviceInstanzQelto::BrauchtTastsensorFunktion(system));
    EXPECT_FALSE(TDeviceInstanzQelto::BrauchtTastsensorFunktion(nullptr));
}

TEST_F(Tastsensor, SwitchingTheSensorOffAsksForLinkedObjectsAndOnBuildsItAgain)
{
    // Object 40 is linked so that switching off has to confirm deleting associations. The "No"
    // makes ParameterEingabe fail and the value return to 1 with all ten keys.
    dev->GetObjectFromObjectNr(40)->AddSubGroupLink(1, 0x0801, false);  // the locking object
    ui::Modal().PushAnswer("No");
    EXPECT_FALSE(system->ParameterEingabe(0, "Nein"));
    EXPECT_EQ(system->GetValueOfTastsensorFunktion(), 1) << "the edit is taken back";
    EXPECT_EQ(Records(dtTsTaste).size(), 10u);

    ui::Modal().PushAnswer("Yes");
    form.tree.nodes.clear();
    // After "Yes" the whole branch goes: every record of the listed types, blocks 100 and 3000,
    // and object 40 itself.
    EXPECT_TRUE(system->ParameterEingabe(0, "Nein"));
    for (short typ : {dtTastsensorFunktion, dtTsSperrverhalten, dtTsBetaetigung, dtTsTaste,
                      dtTastenFunktionSchalten})
        EXPECT_TRUE(Records(typ).empty()) << typ;
    EXPECT_EQ(DisplayOrderValue(100), 0);
    EXPECT_EQ(DisplayOrderValue(3000), 0);
    EXPECT_EQ(dev->GetObjectFromObjectNr(40), nullptr);

    // Switching back on rebuilds the branch with tree nodes for the function, key operation and
    // keys, unlike the node-free creation in a new device. The tree bracket count is back to 0.
    EXPECT_TRUE(system->ParameterEingabe(0, "Ja"));
    Refresh();
    ASSERT_NE(funktion, nullptr);
    EXPECT_TRUE(HasNode(funktion) && HasNode(betaetigung) && HasNode(Taste(10)));
    EXPECT_EQ(Records(dtTsTaste).size(), 10u);
    EXPECT_EQ(form.tree.updates, 0);
}

TEST_F(Tastsensor, FunctionsThatOperateAnOffFunctionGiveWay)
{
    // Each of these three functions operates a device function that is off at this point, so all
    // of them are candidates to give way.
    ASSERT_TRUE(Taste(1)->ParameterEingabe(0, "Reglerbedienung"));
    ASSERT_TRUE(Taste(2)->ParameterEingabe(0, "Schaltuhrbedienung"));
    ASSERT_TRUE(SetPair(2, "Wippe"));
    ASSERT_TRUE(Wippe(2)->ParameterEingabe(0, "Reglernebenstelle"));
    // CheckTastenWippenFktValues(true) neither asks nor logs anything here.
    EXPECT_TRUE(dev->CheckTastenWippenFktValues(true));
    EXPECT_TRUE(Log().empty());

    ui::Modal().PushAnswer("No");
    // The "No" to the adaptation question leaves every key function as it was and makes the call
    // answer false.
    EXPECT_FALSE(dev->CheckTastenWippenFkt(true));
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0], "MessageBox|Bestätigen|Funktion der Tasten/Wippen anpassen?|Question|YesNo|No");
    EXPECT_EQ(Taste(1)->GetFunktion()->GetDatentyp(), dtTastenFunktionReglerBedienung);

    // The controller on keeps the operating key; the others give way.
    SetSystemValue(7, 1);
    ui::Modal().PushAnswer("Yes");
    EXPECT_TRUE(dev->ModifyTastenWippenFunktion(true));
    EXPECT_EQ(Taste(1)->GetFunktion()->GetDatentyp(), dtTastenFunktionReglerBedienung);
    EXPECT_EQ(Taste(2)->GetFunktion()->GetDatentyp(), dtTastenFunktionKeineFkt);
    EXPECT_EQ(Taste(2)->ParameterText(0), "Keine Funktion");
    EXPECT_EQ(Wippe(2)->GetFunktion()->GetDatentyp(), dtWippenFunktionKeineFkt);
    EXPECT_EQ(DisplayOrderValue(200), 0);
    // Without asking: no question, the apply pass alone.
    SetSystemValue(7, 0);
    // Asked with false, the call shows no question: Log() stays at the two entries from the
    // earlier questions, and key 1 is adapted now that the controller is off again.
    EXPECT_TRUE(dev->CheckTastenWippenFkt(false));
    EXPECT_EQ(Log().size(), 2u);
    EXPECT_EQ(Taste(1)->GetFunktion()->GetDatentyp(), dtTastenFunktionKeineFkt);
}

// ------------------------------------------------- declined questions

namespace {

// The first communication object below an object, depth first.
TEtsObjekt* ErstesObjekt(TDeviceInstanz& device, TDataBasis* parent)
{
    // A null parent gives null. Each child is tested before its own children are searched, so a
    // direct child object wins over one deeper under an earlier sibling.
    if (!parent)
        return nullptr;
    for (TDataBasis* child : device.Children(parent)) {
        if (auto* ets = dynamic_cast<TEtsObjekt*>(child))
            return ets;
        if (TEtsObjekt* below = ErstesObjekt(device, child))
            return below;
    }
    return nullptr;
}

// Prefixes of the logged question. The chosen answer is appended to each. The \\n is the literal
// backslash-n that appears in the log text.
const char* const kAnpassen = "MessageBox|Bestätigen|Funktion der Tasten/Wippen anpassen?|Question|YesNo|";
const char* const kLoeschen =
    "MessageBox|Bestätigen|Dieser Vorgang wird Assoziationen löschen.\\nFortfahren?|Question|YesNo|";

}  // namespace

// Every device function switched off with a key that operates it and a
// linked object of its own: a No to the adaptation question or to the
// deletion check leaves every record and every link as it was; Yes to both
// adapts the key and removes the function.
struct TAbschalten {
    int zeile;              // the system's grid row
    short typ;              // the function's Datentyp
    const char* bedienung;  // the key function that operates it; empty: none
};

// The fixture runs once for each row of the table below, each time with a fresh device.
class AbschaltenAbgelehnt : public Tastsensor, public ::testing::WithParamInterface<TAbschalten> {};

TEST_P(AbschaltenAbgelehnt, DeclinedAtAnyQuestionChangesNothing)
{
    const TAbschalten f = GetParam();
    // This collects the text of every stored record in every system, sorted so that only content
    // counts, not order. Links written into records are included.
    auto stand = [&] {
        std::vector<std::string> lines;
        for (auto& [system, map] : dev->DataMapSystem)
            for (auto& [parent, r] : *map)
                lines.push_back(r.GetDatensatz());
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    TDataBasis* funktionsObjekt = funktion;
    // A positive row switches its function on first. Rows 4 and 5 are time switches 1 and 2, so
    // GetSchaltuhr is given row minus 3.
    if (f.zeile > 0) {
        ASSERT_TRUE(system->ParameterEingabe(f.zeile, "Ja"));
        if (f.typ == dtSchaltuhr)
            funktionsObjekt = dev->GetSchaltuhr(system, f.zeile - 3);
        else
            funktionsObjekt = dev->GetPointerFromDatenTyp(system, f.typ);
    } else {
        // Stored data: a key operating a controller that is switched off.
        ASSERT_TRUE(system->ParameterEingabe(1, "Ja"));
    }
    ASSERT_NE(funktionsObjekt, nullptr);
    // An empty string means no key operates the function, as for scenes, so there is no adaptation
    // question.
    if (*f.bedienung) {
        ASSERT_TRUE(Taste(1)->ParameterEingabe(0, f.bedienung));
    }
    if (f.zeile == 0) {
        ASSERT_TRUE(dev->DeleteReglerFunktion(system));
        SetSystemValue(7, 0);
    }
    TEtsObjekt* eigenes = ErstesObjekt(*dev, funktionsObjekt);
    ASSERT_NE(eigenes, nullptr);
    // Each link is written back into the stored record so that stand() covers it and a rollback
    // can be detected.
    eigenes->AddSubGroupLink(1, 0x0801, false);
    eigenes->WriteDatenSatz(dev->GetDatenSatz(eigenes));
    TEtsObjekt* tastenObjekt = ErstesObjekt(*dev, Taste(1));
    ASSERT_NE(tastenObjekt, nullptr);
    tastenObjekt->AddSubGroupLink(2, 0x0802, false);
    tastenObjekt->WriteDatenSatz(dev->GetDatenSatz(tastenObjekt));
    const std::vector<std::string> vorher = stand();
    const int tastenBlock = DisplayOrderValue(100);
    const bool frageAnpassen = *f.bedienung != 0;

    // No at the first question; then Yes to it and No at the deletion check.
    std::vector<std::vector<std::string>> ablaeufe = {{"No"}};
    if (frageAnpassen)
        ablaeufe.push_back({"Yes", "No"});
    for (const auto& antworten : ablaeufe) {
        SCOPED_TRACE(antworten.size());
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        for (const auto& a : antworten)
            ui::Modal().PushAnswer(a);
        EXPECT_FALSE(system->ParameterEingabe(f.zeile, "Nein"));
        EXPECT_EQ(system->ParameterText(f.zeile), "Ja") << "the grid takes the switch back";
        std::vector<std::string> erwartet;
        // Expected log for Reglerbedienung: [adapt+No] in the first run, then [adapt+Yes,
        // delete+No]. For scenes: [delete+No].
        if (frageAnpassen)
            erwartet.push_back(kAnpassen + antworten[0]);
        if (!frageAnpassen || antworten.size() > 1)
            erwartet.push_back(kLoeschen + antworten.back());
        EXPECT_EQ(Log(), erwartet);
        EXPECT_EQ(stand(), vorher);
        EXPECT_EQ(DisplayOrderValue(100), tastenBlock);
        if (*f.bedienung) {
            EXPECT_EQ(Taste(1)->ParameterText(0), f.bedienung);
        }
        EXPECT_FALSE(eigenes->GetSubGroupIds().empty());
        EXPECT_FALSE(tastenObjekt->GetSubGroupIds().empty());
    }

    // With Yes to every question the switch-off succeeds, and a single deletion question covers
    // everything that goes.
    ui::Modal().Reset();
    ui::Modal().SetScripted(true);
    ui::Modal().PushAnswer("Yes");
    if (frageAnpassen)
        ui::Modal().PushAnswer("Yes");
    EXPECT_TRUE(system->ParameterEingabe(f.zeile, "Nein"));
    EXPECT_EQ(Log().size(), frageAnpassen ? 2u : 1u) << "asked once for everything that goes";
    if (f.typ == dtSchaltuhr) {
        EXPECT_EQ(dev->GetSchaltuhr(system, f.zeile - 3), nullptr);
    } else {
        EXPECT_EQ(dev->GetPointerFromDatenTyp(system, f.typ), nullptr);
    }
    // Row 0 switches the whole sensor off, so key 1 is gone. Otherwise the key is adapted to
    // "Keine Funktion".
    if (f.zeile == 0) {
        EXPECT_EQ(Taste(1), nullptr);
    } else if (frageAnpassen) {
        EXPECT_EQ(Taste(1)->ParameterText(0), "Keine Funktion");
    }
}

INSTANTIATE_TEST_SUITE_P(JedeFunktion, AbschaltenAbgelehnt,
                         ::testing::Values(TAbschalten{0, dtTastsensorFunktion, "Reglerbedienung"},
                                           TAbschalten{1, dtReglerFunktion, "Reglerbedienung"},
                                           TAbschalten{2, dtReglernebenstellenFunktion, "Reglernebenstelle"},
                                           TAbschalten{3, dtSzenenFunktion, ""},
                                           TAbschalten{4, dtSchaltuhr, "Schaltuhrbedienung"},
                                           TAbschalten{5, dtSchaltuhr, "Schaltuhrbedienung"}));

TEST_F(Tastsensor, AKeyAdaptationAsksForTheLinksOfTheFunctionsThatGo)
{
    ASSERT_TRUE(system->ParameterEingabe(1, "Ja"));
    ASSERT_TRUE(Taste(1)->ParameterEingabe(0, "Reglerbedienung"));
    // Object 0 belongs to key 1's block 100, and the link on it is what makes the adaptation need
    // a deletion check.
    TEtsObjekt* tastenObjekt = dev->GetObjectFromObjectNr(0);
    ASSERT_NE(tastenObjekt, nullptr);
    tastenObjekt->AddSubGroupLink(2, 0x0802, false);
    // The sensor stays: only the key's block joins the controller's objects.
    Rec().checks.clear();
    // The check is declined through answers after "Yes" to the adaptation. Only the key's objects
    // are checked, with block 100 first, and both the key function and the controller stay.
    Rec().answers = {false};
    ui::Modal().PushAnswer("Yes");
    EXPECT_FALSE(system->ParameterEingabe(1, "Nein"));
    ASSERT_EQ(Rec().checks.size(), 1u);
    EXPECT_EQ(Rec().checks[0].front(), 100) << "the key's block first";
    EXPECT_EQ(Taste(1)->ParameterText(0), "Reglerbedienung");
    EXPECT_NE(dev->GetPointerFromDatenTyp(system, dtReglerFunktion), nullptr);
}

// Stored data may carry a device function's switch without its records: the
// function can be switched off all the same, and only its switch and flag
// change.
TEST_F(Tastsensor, SwitchingOffAnAbsentFunctionSucceeds)
{
    const struct {
        int zeile;
        int param;      // the switch in the system record
        int geloescht;  // the system flags its removal clears, as bits
    } faelle[] = {{1, 7, 0b1010}, {2, 8, 0}, {3, 9, 0b100}, {4, 10, 0b10000}, {5, 11, 0b100000}, {0, 6, 0}};
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.zeile);
        if (f.zeile == 0) {
            ASSERT_TRUE(dev->DeleteTastsensorFunktion(system));
        }
        SetSystemValue(f.param, 1);
        bool flags[6] = {true, true, true, true, true, true};
        // All six flags are set and written so that any flag cleared afterwards must have been
        // cleared by the switch-off.
        system->SetSystemFlags(flags[0], flags[1], flags[2], flags[3], flags[4], flags[5]);
        system->WriteDatenSatz(dev->GetDatenSatz(system));
        const std::size_t tasten = Records(dtTsTaste).size();
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        EXPECT_TRUE(system->ParameterEingabe(f.zeile, "Nein"));
        EXPECT_EQ(system->ParameterText(f.zeile), "Nein");
        // Nothing is there to delete, so no question is shown.
        EXPECT_TRUE(Log().empty());
        EXPECT_EQ(Records(dtTsTaste).size(), tasten) << "nothing else changes";
        system->GetSystemFlags(flags[0], flags[1], flags[2], flags[3], flags[4], flags[5]);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(flags[i], ((f.geloescht >> i) & 1) == 0) << i;
    }
}

TEST_F(Tastsensor, APairWithALinkedStatusObjectAsksBeforeItBecomesARocker)
{
    ASSERT_TRUE(Taste(1)->ParameterEingabe(1, "über Statusobjekt"));
    // Object 120 is key 1's status object, created by its LED setting. Turning pair 1 into a
    // rocker would delete it together with its link.
    TEtsObjekt* status = dev->GetObjectFromObjectNr(120);
    ASSERT_NE(status, nullptr);
    status->AddSubGroupLink(1, 0x0801, false);
    status->WriteDatenSatz(dev->GetDatenSatz(status));

    ui::Modal().PushAnswer("No");
    EXPECT_FALSE(SetPair(1, "Wippe"));
    EXPECT_EQ(Log(), std::vector<std::string>{std::string(kLoeschen) + "No"});
    EXPECT_NE(Taste(1), nullptr);
    EXPECT_NE(Taste(2), nullptr);
    EXPECT_EQ(Wippe(1), nullptr);
    ASSERT_EQ(dev->GetObjectFromObjectNr(120), status);
    EXPECT_FALSE(status->GetSubGroupIds().empty());
    EXPECT_EQ(DisplayOrderValue(4610), 1);

    ui::Modal().PushAnswer("Yes");
    EXPECT_TRUE(SetPair(1, "Wippe"));
    // Log() holds the declined question and this one: one question per pair edit, even with two
    // keys and a status object going.
    EXPECT_EQ(Log().size(), 2u) << "one question for the pair";
    EXPECT_EQ(Taste(1), nullptr);
    EXPECT_NE(Wippe(1), nullptr);
    EXPECT_EQ(dev->GetObjectFromObjectNr(120), nullptr);
    EXPECT_EQ(DisplayOrderValue(4610), 0);
}

// ------------------------------------------------------------ rebuilding

TEST_F(Tastsensor, FactoryOfTheStoredRecords)
{
    const short types[] = {6552, 6553, 6554, 6555, 6557, 6558, 6559, 6560, 6561, 6562, 6563, 6564, 6565, 6566, 6567,
                           6568, 6569, 6570, 6571, 6572, 6573, 6574, 6575, 6587, 6588, 6589, 6590, 6591, 6592};
    int handle = 20000;
    for (short typ : types) {
        TDatenStruktur r;
        r.Typ = typ;
        // Handles count up from 20001, so the n-th type gets handle 20000 + n. For example, 20004
        // is the fourth type, 6555, a key whose number comes from Param2 = 7.
        r.Handle = ++handle;
        r.Parent = 1;
        r.Name = "gespeichert";
        r.Param2 = 7;
        EXPECT_TRUE(dev->InitDaten_TastsensorFunktion(r)) << typ;
        TDataBasis* object = dev->FindHandle(handle);
        ASSERT_NE(object, nullptr) << typ;
        EXPECT_EQ(object->GetDatentyp(), typ);
        EXPECT_EQ(object->GetName(false), "gespeichert");
    }
    EXPECT_EQ(dynamic_cast<TTsTaste*>(dev->FindHandle(20004))->GetTastenNummer(), 7) << "the number from the record";
    // 20007 is the seventh type, 6559; 20029 is the last, 6592; 20016 is the sixteenth, 6568.
    EXPECT_NE(dynamic_cast<TTastenFunktionDimmen*>(dev->FindHandle(20007)), nullptr);
    EXPECT_NE(dynamic_cast<TWippenFunktionReglernebenstelle*>(dev->FindHandle(20029)), nullptr);
    EXPECT_NE(dynamic_cast<TTsWippe*>(dev->FindHandle(20016)), nullptr);

    // Types outside the list above are refused.
    for (short typ : {6556, 6576, 6586, 111}) {
        TDatenStruktur r;
        r.Typ = typ;
        r.Handle = ++handle;
        EXPECT_FALSE(dev->InitDaten_TastsensorFunktion(r)) << typ;
    }
    // With the key count set to 0, these two types are refused and leave no object behind.
    system->SetAnzahlTasten(0);
    for (short typ : {6553, 6554}) {
        TDatenStruktur r;
        r.Typ = typ;
        r.Handle = ++handle;
        EXPECT_FALSE(dev->InitDaten_TastsensorFunktion(r)) << typ;
        EXPECT_EQ(dev->FindHandle(handle), nullptr);
    }
}

TEST_F(Tastsensor, StoredBranchRebuildsAndWritesTheSameRecords)
{
    // Loaded as the program loads a device (its blob is empty: a new one).
    ASSERT_TRUE(dev->GetDataFromServer(main.handle, true));
    Refresh();
    ASSERT_TRUE(SetPair(2, "Wippe"));
    ASSERT_TRUE(Taste(1)->ParameterEingabe(1, "über Statusobjekt"));
    ASSERT_TRUE(Taste(5)->ParameterEingabe(0, "Jalousie"));
    ASSERT_TRUE(dev->WriteBlob());
    const std::string first = Section(Blob(), "DB");

    auto again = NewDevice();
    ASSERT_TRUE(again->GetDataFromServer(main.handle, false));
    EXPECT_TRUE(Log().empty()) << Log().front();
    // Key 5 is found through the parent of object 16, because pointers to the first device do not
    // carry over to the rebuilt one.
    auto* taste = dynamic_cast<TTsTaste*>(again->GetObjectFromObjectNr(16)
                                              ? again->FindHandle(again->GetObjectFromObjectNr(16)->GetParentHandle())
                                              : nullptr);
    ASSERT_NE(taste, nullptr);
    EXPECT_EQ(taste->GetTastenNummer(), 5);
    ASSERT_NE(taste->GetFunktion(), nullptr) << "the key finds its rebuilt function";
    EXPECT_EQ(taste->GetFunktion()->GetDatentyp(), dtTastenFunktionJalousie);
    ASSERT_TRUE(again->WriteBlob());
    // The DB section written by the rebuilt device has to match the first one exactly.
    EXPECT_EQ(Section(Blob(), "DB"), first);
    // main.dev is pointed back at the fixture's device for the rest of the run.
    main.dev = dev.get();
}

// ------------------------------------------------------------------ requests

TEST_F(Tastsensor, RequestTable)
{
    ASSERT_TRUE(SetPair(2, "Wippe"));
    ASSERT_TRUE(Taste(1)->ParameterEingabe(1, "über Statusobjekt"));
    TTsTaste* taste = Taste(1);
    TTsTaste* andere = Taste(5);
    TTsWippe* wippe = Wippe(2);
    TDataBasis* wippeStatus = dev->GetPointerFromDatenTyp(wippe, dtTsWippeStatus);
    TDataBasis* tasteStatus = dev->GetPointerFromDatenTyp(taste, dtTsTasteStatus);
    TDataBasis* display = dev->GetPointerFromDisplay();
    ASSERT_TRUE(andere->ParameterEingabe(0, "Reglerbedienung"));
    auto* reglerBedienung = andere->GetFunktion();
    ASSERT_EQ(reglerBedienung->GetDatentyp(), dtTastenFunktionReglerBedienung);

    TDataBasis* const keiner = nullptr;
    // Row fields: the sender, request type, Id and Wert; whether the call handles it and the
    // result it sets; and for handled rows, the object expected in Objekt. Type 2 hands back the
    // system for each sender except rocker status objects.
    const struct Row {
        TDataBasis* sender;
        int art;
        int id;
        std::intptr_t wert;
        bool handled;
        bool result;
        TDataBasis* objekt;  // expected in Objekt when handled
    } rows[] = {
        {betaetigung, 2, 0, 0, true, true, system},
        {betaetigung, 0, 0, 0, true, true, keiner},
        {taste, 0, 0, 0, true, true, keiner},
        {taste, 1, 0, 0, true, true, keiner},
        {taste, 2, 0, 0, true, true, system},
        {taste, 7, 0, 0, true, true, keiner},
        {taste, 9, 0, 0, false, true, keiner},
        {taste, 18, 0, 0, false, true, keiner},
        {taste, 20, 0, 0, false, true, keiner},
        {taste, 31, 0, 0, false, true, keiner},
        {taste, 32, 0, andere->GetHandle(), true, true, keiner},
        {taste, 32, 0, display->GetHandle(), true, true, keiner},
        {taste, 34, display->GetHandle(), 0, false, true, keiner},
        {taste, 34, andere->GetHandle(), 0, false, true, keiner},
        {taste, 34, taste->GetHandle(), 0, true, true, keiner},
        {taste, 36, taste->GetHandle(), 0, true, true, tasteStatus},
        {taste, 36, andere->GetHandle(), 0, false, true, keiner},
        {taste, 5, 0, 0, false, true, keiner},
        {wippe, 0, 0, 0, true, true, keiner},
        {wippe, 2, 0, 0, true, true, system},
        {wippe, 18, 0, 0, false, true, keiner},
        {wippe, 32, 0, 0, false, true, keiner},
        {reglerBedienung, 2, 0, 0, true, true, system},
        {reglerBedienung, 11, 0, 0, false, true, keiner},
        {reglerBedienung, 0, 0, 0, false, true, keiner},
        {wippeStatus, 35, wippeStatus->GetHandle(), 0, true, true, keiner},
        {wippeStatus, 35, taste->GetHandle(), 0, false, true, keiner},
        {wippeStatus, 2, 0, 0, false, true, keiner},
        {display, 2, 0, 0, true, true, system},
        {display, 3, 0, 0, false, false, keiner},
        {keiner, 2, 0, 0, true, true, system},
        {keiner, 0, 0, 0, false, false, keiner},
    };
    // Each row sends a fresh request with Parameter 1. result starts false, so a true result must
    // come from the call.
    for (const Row& row : rows) {
        // The trace labels a null sender as type 0.
        SCOPED_TRACE(std::to_string(row.sender ? row.sender->GetDatentyp() : 0) + " type " +
                     std::to_string(row.art));
        tagRecUserDeviceMessage request;
        request.Sender = row.sender;
        request.Art = static_cast<std::int8_t>(row.art);
        request.Id = row.id;
        request.Wert = row.wert;
        request.Parameter = 1;
        bool result = false;
        EXPECT_EQ(dev->UserDeviceMessage_TastsensorFunktion(main.handle, &request, &result), row.handled);
        EXPECT_EQ(result, row.result);
        if (row.handled && row.objekt) {
            EXPECT_EQ(request.Objekt, static_cast<void*>(row.objekt));
        }
    }
    // Type 32 with another key's handle in Wert is handled, but key 5 gets no status object from
    // it.
    EXPECT_NE(Taste(5), nullptr);
    EXPECT_EQ(dev->GetPointerFromDatenTyp(andere, dtTsTasteStatus), nullptr) << "type 32 for another key";

    bool result = true;
    // A null request is not handled, and result is set to false even though it started true.
    EXPECT_FALSE(dev->UserDeviceMessage_TastsensorFunktion(main.handle, nullptr, &result));
    EXPECT_FALSE(result);

    // Type 1 and 7 act only on a child of the sender.
    tagRecUserDeviceMessage fremd;
    fremd.Sender = taste;
    fremd.Art = 1;
    fremd.Objekt = display;
    EXPECT_FALSE(dev->UserDeviceMessage_TastsensorFunktion(main.handle, &fremd, &result));
    EXPECT_NE(dev->GetPointerFromDisplay(), nullptr);
    fremd.Art = 7;
    EXPECT_FALSE(dev->UserDeviceMessage_TastsensorFunktion(main.handle, &fremd, &result));
    fremd.Art = 1;
    fremd.Objekt = reglerBedienung;
    EXPECT_FALSE(dev->UserDeviceMessage_TastsensorFunktion(main.handle, &fremd, &result)) << "another key's function";
    EXPECT_EQ(andere->GetFunktion(), reglerBedienung);

    // The record alone names the sender; the type-6 row runs the pair walk.
    tagRecUserDeviceMessage byRecord;
    // The sender is given only through its record. The request is still handled as coming from the
    // key.
    byRecord.SenderDatensatz = dev->GetDatenSatz(taste);
    byRecord.Art = 0;
    EXPECT_TRUE(dev->UserDeviceMessage_TastsensorFunktion(main.handle, &byRecord, &result));
    tagRecUserDeviceMessage paare;
    paare.Sender = betaetigung;
    paare.Art = 6;
    EXPECT_TRUE(dev->UserDeviceMessage_TastsensorFunktion(main.handle, &paare, &result));

    // Data transport: never served.
    tagRecDatenTransport transport;
    transport.Sender = taste;
    transport.Art = 9;
    result = true;
    EXPECT_FALSE(dev->WmUserDatenTransport_TastsensorFunktion(main.handle, &transport, &result));
    EXPECT_FALSE(result);
    EXPECT_TRUE(dev->CheckCreateKeyFunction(0));
}

// ------------------------------------------------------ status objects

// After data of the older family were imported, every key and every rocker
// status object converts itself, once, in handle order; a status object that
// cannot take the key's link fails the whole conversion (the import then
// takes back what it stored).
TEST_F(Tastsensor, TheConversionAfterAnImportAsksEveryKeyAndRockerStatus)
{
    // At least two subgroups must exist so that a second group can be linked below.
    const auto groups = SubGroups();
    ASSERT_GE(groups.size(), 2u);
    ASSERT_TRUE(Taste(1)->ParameterEingabe(1, "über Statusobjekt"));
    ASSERT_TRUE(SetPair(2, "Wippe"));
    TEtsObjekt* schalten = dev->GetObjectFromObjectNr(0);
    ASSERT_NE(schalten, nullptr);
    // Object 0 is key 1's switching object. Linking it gives the conversion a group to copy onto
    // key 1's status object 120.
    ASSERT_TRUE(dev->LinkToSubGroup(static_cast<int>(groups[0]), schalten->GetHandle(), true));
    TEtsObjekt* status = dev->GetObjectFromObjectNr(120);
    ASSERT_TRUE(status && status->GetSubGroupIds().empty());

    Rec().requests.clear();
    EXPECT_TRUE(dev->ConvertDBDataAfterTemplateImport());
    EXPECT_TRUE(Log().empty()) << Log().front();
    ASSERT_EQ(status->GetSubGroupIds().size(), 1u);
    EXPECT_EQ(status->GetSubGroupIds().front().SubGroupId, groups[0]);
    std::vector<std::pair<short, int>> konvertiert;
    // Only the conversion requests are kept: 34 for keys and 35 for rocker status objects.
    for (const auto& r : Rec().requests)
        if (r.second == 34 || r.second == 35)
            konvertiert.push_back(r);
    // Keys 3 and 4 were replaced by rocker 2, leaving eight keys. Rocker 2's status is created
    // after them and comes last in handle order.
    std::vector<std::pair<short, int>> erwartet(8, {dtTsTaste, 34});  // keys 1, 2, 5 to 10
    erwartet.push_back({dtTsWippeStatus, 35});                         // rocker 2's status, made last
    EXPECT_EQ(konvertiert, erwartet);

    // Key 1 dims: its 4-bit object's group takes no 1-bit status object. The
    // link to the first group, made before, is taken back.
    Rec().answers = {true};  // the linked switching object goes
    ASSERT_TRUE(Taste(1)->ParameterEingabe(0, "Dimmen"));
    ASSERT_TRUE(dev->UnLinkFromSubGroup(groups[0], status->GetDeviceObjectId()));
    TEtsObjekt* schalten2 = dev->GetObjectFromObjectNr(0);
    TEtsObjekt* dimmen = dev->GetObjectFromObjectNr(1);
    ASSERT_TRUE(schalten2 && dimmen);
    // Objects 0 and 1 now sit in different groups, one of them on the 4-bit object, so the status
    // object cannot take the link. The conversion fails as a whole, and no converted links remain
    // recorded.
    ASSERT_TRUE(dev->LinkToSubGroup(static_cast<int>(groups[0]), schalten2->GetHandle(), true));
    ASSERT_TRUE(dev->LinkToSubGroup(static_cast<int>(groups[1]), dimmen->GetHandle(), true));
    EXPECT_FALSE(dev->ConvertDBDataAfterTemplateImport());
    EXPECT_FALSE(Log().empty());
    EXPECT_TRUE(status->GetSubGroupIds().empty()) << "nothing half converted";
    EXPECT_TRUE(dev->KonvertierteLinks.empty());
}

TEST_F(Tastsensor, TemplateConversionLinksTheKeyStatusObjects)
{
    const auto groups = SubGroups();
    ASSERT_GE(groups.size(), 3u);
    const long a = groups[0], b = groups[1], c = groups[2];
    TTsTaste* taste = Taste(1);
    ASSERT_TRUE(taste->ParameterEingabe(0, "Dimmen"));  // objects 0 and 1 in block 100
    TEtsObjekt* frueh = dev->GetObjectFromObjectNr(0);
    TEtsObjekt* spaet = dev->GetObjectFromObjectNr(1);
    ASSERT_TRUE(frueh && spaet);
    // Which object is earlier by handle matters below: link order decides the sending link, and
    // the status takes its flags from the later object.
    ASSERT_LT(frueh->GetHandle(), spaet->GetHandle());
    frueh->AddSubGroupLink(a, 0, false);
    frueh->AddSubGroupLink(b, 0, false);
    spaet->AddSubGroupLink(c, 0, false);
    // The two objects get opposite flag patterns so that the copied flags show which object they
    // came from.
    frueh->SetFlags(false, true, false, true, false, true, false);
    spaet->SetFlags(true, false, true, false, true, false, false);

    // Without a status object: nothing to link.
    EXPECT_TRUE(dev->ConvertTastenStatusObjectGrpAddrAfterTemplateImport(taste));
    ASSERT_TRUE(taste->ParameterEingabe(1, "über Statusobjekt"));
    TEtsObjekt* status = dev->GetObjectFromObjectNr(120);
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->GetSubGroupIds().empty());

    tagRecUserDeviceMessage request;
    request.Sender = taste;
    request.Art = 34;
    request.Id = taste->GetHandle();
    // The request goes through the full UserDeviceMessage path, as the import conversion sends it,
    // rather than calling the conversion directly.
    EXPECT_TRUE(dev->UserDeviceMessage(main.handle, &request));
    EXPECT_TRUE(Log().empty()) << Log().front();
    std::vector<long> links;
    for (const auto& l : status->GetSubGroupIds())
        links.push_back(l.SubGroupId);
    // Links are taken in link order, so a and b from the earlier object come before c. The
    // record's Param14 holds a.
    EXPECT_EQ(links, (std::vector<long>{a, b, c})) << "in link order, the first link sending";
    bool f[6];
    status->GetFlags(f[0], f[1], f[2], f[3], f[4], f[5]);
    EXPECT_EQ(std::vector<bool>(f, f + 6), (std::vector<bool>{true, false, true, false, true, false}))
        << "the flags of the later key object";
    EXPECT_TRUE(status->GetSpecialFlag());
    const TDatenStruktur* r = dev->GetDatenSatz(status);
    EXPECT_EQ(r->Param14, a) << "the record was written";
    EXPECT_TRUE(r->Bool1 && r->Bool7);

    // A second run finds the links made: they stand as the conversion would
    // make them, and nothing is linked twice.
    EXPECT_TRUE(dev->ConvertTastenStatusObjectGrpAddrAfterTemplateImport(taste));
    EXPECT_TRUE(Log().empty()) << Log().front();
    EXPECT_EQ(status->GetSubGroupIds().size(), 3u);

    // A key without linked objects changes nothing.
    ASSERT_TRUE(Taste(2)->ParameterEingabe(1, "über Statusobjekt"));
    EXPECT_TRUE(dev->ConvertTastenStatusObjectGrpAddrAfterTemplateImport(Taste(2)));
    // Object 122 is key 2's status object. The key has no linked objects, so the status stays
    // unlinked. A null key gives false.
    EXPECT_TRUE(dev->GetObjectFromObjectNr(122)->GetSubGroupIds().empty());
    EXPECT_FALSE(dev->ConvertTastenStatusObjectGrpAddrAfterTemplateImport(nullptr));
}

TEST_F(Tastsensor, RockerStatusConversionKeepsItsRanges)
{
    const auto groups = SubGroups();
    ASSERT_TRUE(SetPair(1, "Wippe"));
    TDataBasis* status = dev->GetPointerFromDatenTyp(Wippe(1), dtTsWippeStatus);
    ASSERT_NE(status, nullptr);
    TEtsObjekt* objekt = dev->GetObjectFromObjectNr(140);  // block 1700
    ASSERT_NE(objekt, nullptr);
    // Object 140 belongs to the rocker status itself. Its link must not be copied or duplicated by
    // the conversion.
    objekt->AddSubGroupLink(groups[0], 0, false);
    // Below a rocker status object nothing lies from 4610 on: nothing is linked.
    EXPECT_TRUE(dev->ConvertWippenStatusObjectGrpAddrAfterTemplateImport(status));
    EXPECT_EQ(objekt->GetSubGroupIds().size(), 1u);
    EXPECT_FALSE(dev->ConvertWippenStatusObjectGrpAddrAfterTemplateImport(nullptr));
}

TEST_F(Tastsensor, LinkToSubGroupMessages)
{
    const auto groups = SubGroups();
    TEtsObjekt* objekt = dev->GetObjectFromObjectNr(0);
    ASSERT_NE(objekt, nullptr);
    // Three failures, each with its own box: an unknown object handle, an unknown group, and a
    // handle that is not a communication object.
    EXPECT_FALSE(dev->LinkToSubGroup(static_cast<int>(groups[0]), 999999, true));
    EXPECT_FALSE(dev->LinkToSubGroup(987654, objekt->GetHandle(), true));
    EXPECT_FALSE(dev->LinkToSubGroup(static_cast<int>(groups[0]), Taste(1)->GetHandle(), true));
    ASSERT_EQ(Log().size(), 3u);
    EXPECT_EQ(Log()[0], "MessageBox|Error: TDeviceInstanz::LinkToSubGroup|Object not found.\\nAbort function||OK|unscripted:OK");
    EXPECT_NE(Log()[1].find("Group Address not found."), std::string::npos);
    EXPECT_NE(Log()[2].find("Invalid DataPointer"), std::string::npos);

    // Linked in the project and in the object, with its address.
    main.received.clear();
    EXPECT_TRUE(dev->LinkToSubGroup(static_cast<int>(groups[0]), objekt->GetHandle(), true));
    ASSERT_EQ(objekt->GetSubGroupIds().size(), 1u);
    EXPECT_EQ(objekt->GetSubGroupIds()[0].GrpAdr, dev->LoadGrpAdr()->GetGrpAddr(static_cast<int>(groups[0])));
    EXPECT_EQ(main.Count(WM_USER_UPDATEICONS), 1);
    // ETS made the link itself: only the object learns it.
    EXPECT_TRUE(dev->LinkToSubGroup(static_cast<int>(groups[1]), objekt->GetHandle(), false));
    EXPECT_EQ(objekt->GetSubGroupIds().size(), 2u);
    // A second link to a group the object already has is refused with a warning box.
    EXPECT_FALSE(dev->LinkToSubGroup(static_cast<int>(groups[0]), objekt->GetHandle(), true));
    EXPECT_EQ(Log().back(), "MessageBox|Verbindung Objekt <-> Gruppenadresse|Objekt ist schon mit einer "
                            "Gruppenadresse verbunden.|Warning|OK|unscripted:OK");
}

// ------------------------------------------------------------ bad stored data

namespace {


// Joins with a comma between fields and none at the ends: {"a", "b"} becomes "a,b".
std::string Join(const std::vector<std::string>& f)
{
    std::string s;
    for (std::size_t i = 0; i < f.size(); ++i)
        s += (i ? "," : "") + f[i];
    return s;
}

}  // namespace

TEST_F(Tastsensor, AKeyNumberedOutsideTheFrontTouchesNoOtherBlock)
{
    ASSERT_TRUE(SetPair(1, "Wippe"));  // rocker 1: its status object holds object 140 of block 1700
    ASSERT_NE(dev->GetObjectFromObjectNr(140), nullptr);
    // Stored data numbered key 10 as 17, whose block would be that of the
    // rocker's status object; its function's objects stay in block 1000.
    TTsTaste* taste = Taste(10);
    // Only the object gets number 17; the stored record is not written back. Key 1 has block 100,
    // so key 17 would use 1700, the block of rocker 1's status object.
    TDatenStruktur r = *dev->GetDatenSatz(taste);
    r.Param2 = 17;
    taste->ReadDatenSatz(r);
    // Object 36 belongs to key 10's current function in block 1000. Linking it makes changing the
    // function ask the deletion question.
    dev->GetObjectFromObjectNr(36)->AddSubGroupLink(1, 0x0801, false);

    // The question names the objects that would go: the function's own.
    ui::Modal().PushAnswer("No");
    EXPECT_FALSE(taste->ParameterEingabe(0, "Dimmen"));
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_NE(Log()[0].find("Dieser Vorgang wird Assoziationen löschen."), std::string::npos);
    EXPECT_NE(dev->GetObjectFromObjectNr(36), nullptr);

    // A new function has no block to make its objects in: the edit fails
    // with a message and the rocker's status object keeps its object.
    ui::Modal().PushAnswer("Yes");
    // After Yes the old function goes, but the new one finds no block for key 17 and is removed
    // again. The key is left without a function, and object 140 stays under the rocker status.
    EXPECT_FALSE(taste->ParameterEingabe(0, "Dimmen"));
    EXPECT_GE(Log().size(), 3u);
    EXPECT_NE(Log().back().find("Objekt nicht gefunden."), std::string::npos) << Log().back();
    EXPECT_EQ(DisplayOrderValue(1700), 1);
    EXPECT_TRUE(Records(dtTastenFunktionDimmen).empty()) << "the function that found no block went again";
    EXPECT_EQ(taste->GetFunktion(), nullptr);
    ASSERT_NE(dev->GetObjectFromObjectNr(140), nullptr);
    EXPECT_EQ(dev->GetObjectFromObjectNr(140)->GetParentHandle(),
              dev->GetPointerFromDatenTyp(Wippe(1), dtTsWippeStatus)->GetHandle());

    // The branch still goes as a whole.
    EXPECT_TRUE(system->ParameterEingabe(0, "Nein"));
    EXPECT_TRUE(Records(dtTsTaste).empty());
}

TEST_F(Tastsensor, OddStoredKeysAreLoadedAndKeptOnSaving)
{
    ASSERT_TRUE(dev->GetDataFromServer(main.handle, true));
    // The blob is written once after the load so that the edited lines start from what the load
    // took in.
    ASSERT_TRUE(dev->WriteBlob());  // with what the load took from the project
    const std::string blob = Blob();
    const std::string db = Section(blob, "DB");
    // Key 10 numbered 12, a second key 3, and (second case) no keys at all.
    const struct {
        const char* name;
        bool ohneTasten;
    } cases[] = {{"key numbers", false}, {"no keys", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines;
        for (std::string line : Lines(db)) {
            std::vector<std::string> f = Fields(line);
            // f.size() > 8 guards the access to fields 7 and 8. Field 2 is compared with a type
            // number and field 1 with the quoted name.
            if (f.size() > 8 && f[2] == "6555" && f[1] == "\"Taste 10\"")
                f[7] = "12";
            if (c.ohneTasten && f.size() > 8 && f[2] == "111")
                f[7] = "0";
            lines.push_back(Join(f));
            // A copy of key 3's line, with its first field set to 9999, is added after the
            // original. Key 10's number change and this copy apply in both cases; the second case
            // also sets field 7 to 0.
            if (f.size() > 8 && f[2] == "6555" && f[1] == "\"Taste 3\"") {
                f[0] = "9999";
                lines.push_back(Join(f));
            }
        }
        std::string changed = db;
        std::string joined;
        for (const auto& l : lines)
            joined += l + "\r\n";
        // Every line was given a trailing CRLF, and the last one is dropped so the section ends as
        // it did.
        changed.replace(0, db.size(), joined.substr(0, joined.size() - 2));
        std::string stored = blob;
        // find locates the first place where the original DB section appears in the blob.
        stored.replace(stored.find(db), db.size(), changed);
        ASSERT_TRUE(StoreBlob(stored));

        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        auto again = NewDevice();
        ASSERT_TRUE(again->GetDataFromServer(main.handle, false));
        if (c.ohneTasten) {
            // Locking behaviour and key operation cannot be built: each says so.
            EXPECT_EQ(std::count_if(Log().begin(), Log().end(),
                                    [](const std::string& l) { return l.find("Unbekannter Typ") != std::string::npos; }),
                      2);
        } else {
            EXPECT_TRUE(Log().empty()) << Log().front();
        }
        ASSERT_TRUE(again->WriteBlob());
        // Both sides are sorted, so the test compares which lines there are, not their order.
        // Records that could not be built must still be written back.
        std::vector<std::string> before = Lines(changed), after = Lines(Section(Blob(), "DB"));
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before) << "nothing lost";
        if (!c.ohneTasten) {
            // Such a branch can still be switched off: every key goes.
            EXPECT_TRUE(again->GetPointerFromSystem()->ParameterEingabe(0, "Nein"));
            std::list<TDataBasis*> keys;
            again->GetAllPointerFromDatentyp(dtTsTaste, &keys, nullptr, true);
            EXPECT_TRUE(keys.empty());
            EXPECT_EQ(again->GetPointerFromDatenTyp(again->GetDevice(), dtTastsensorFunktion), nullptr);
        }
        main.dev = dev.get();
    }
}
