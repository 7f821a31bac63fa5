// The room-temperature controller and the controller extension unit of the
// display device: creation and removal with their order and flags, the rule
// that keeps the push-button sensor branch, switching through the system
// object, the factories, the request tables and the parts following the
// controller function.
#include "tests/device/DeviceFixture.h"

#include "platform/dovralib/QeltoSystem.h"
#include "platform/marvoetsh/ObjektBasis.h"
#include "platform/rtrfktdovra/RtrFunktion.h"
#include "platform/tsfktdovra/TsFunktion.h"

#include <algorithm>
#include <deque>
#include <list>
#include <set>

namespace {

// A maker object that writes what it is asked into a shared log.
template <class T>
class Logged : public T {
public:
    Logged(std::vector<std::string>* log, HWND main, int system, int parent, const std::string& name, int handle)
        : T(main, system, parent, name, handle), log_(log)
    {
    }
    // The entry is logged before the base class does its work, so the log shows every attempt in
    // call order, even one that then fails.
    bool CreateObjects() override
    {
        log_->push_back("C" + std::to_string(this->GetDatentyp()));
        return T::CreateObjects();
    }
    bool DeleteObjects() override
    {
        log_->push_back("D" + std::to_string(this->GetDatentyp()));
        return T::DeleteObjects();
    }

private:
    // Points to the device's shared log; every maker object appends to the same vector.
    std::vector<std::string>* log_;
};

// Makes logging maker objects (none for the Datentyp in `refuse`) and
// records the deletion checks, answering them from a script.
class ReglerDevice : public RecordingDevice {
public:
    using RecordingDevice::RecordingDevice;
    std::vector<std::string> log;
    // The Datentyp that NeuesReglerObjekt refuses. The rows set it to 0 when no part is to be
    // refused.
    short refuse = 0;

    // Answers nullptr both for the refused Datentyp and for any type not listed, so the device
    // sees a failed creation. A refused part never reaches the log.
    TDataBasis* NeuesReglerObjekt(short typ, HWND main, int system, int parent, const std::string& name,
                                  int handle) override
    {
        if (typ == refuse)
            return nullptr;
        switch (typ) {
        case dtReglerFunktion:
            return new Logged<TReglerFunktion>(&log, main, system, parent, name, handle);
        case dtReglerSollwerte:
            return new Logged<TReglerSollwerte>(&log, main, system, parent, name, handle);
        case dtReglerFunktionalitaet:
            return new Logged<TReglerFunktionalitaet>(&log, main, system, parent, name, handle);
        case dtReglerRaumtemperaturMessung:
            return new Logged<TReglerRaumtemperaturMessung>(&log, main, system, parent, name, handle);
        case dtReglerStellgroessenStatusAusgabe:
            return new Logged<TReglerStellgroessenStatusAusgabe>(&log, main, system, parent, name, handle);
        case dtRaumtemperaturSchaltuhr:
            return new Logged<TRaumtemperaturSchaltuhr>(&log, main, system, parent, name, handle);
        case dtReglernebenstellenFunktion:
            return new Logged<TReglernebenstellenFunktion>(&log, main, system, parent, name, handle);
        case dtReglernebenstellenRaumtemperaturMessung:
            return new Logged<TReglernebenstellenRaumtemperaturMessung>(&log, main, system, parent, name, handle);
        default:
            return nullptr;
        }
    }
};

// The system switches by their record field (Param6 ...).
enum Schalter { Tastsensor = 6, Regler = 7, Nebenstelle = 8, Szenen = 9, Schaltuhr1 = 10, Schaltuhr2 = 11,
                // Switch s is record field Param1 + s - 1, so Regler (7) is Param7 and Zugriff
                // (12) is Param12.
                Zugriff = 12 };

// The controller's parts in the order they are made; removal and the expected child lists use the
// same order.
const short kTeile[] = {dtReglerSollwerte, dtReglerFunktionalitaet, dtReglerRaumtemperaturMessung,
                        dtReglerStellgroessenStatusAusgabe, dtRaumtemperaturSchaltuhr};

class ReglerTest : public DeviceTest {
protected:
    // 116: four keys, display, IR receiver, clock.
    int TypeNumber() const override { return 116; }
    // The fixture builds a ReglerDevice, which is what makes the cast in Rec() valid.
    std::unique_ptr<TDeviceInstanzQelto> MakeDevice() override
    {
        return std::make_unique<ReglerDevice>(&main, &record, &form);
    }
    void SetUp() override
    {
        DeviceTest::SetUp();
        ASSERT_TRUE(dev->CreateNewDevice(main.handle));
        system = dev->GetPointerFromSystem();
        ASSERT_NE(system, nullptr);
    }
    ReglerDevice& Rec() { return static_cast<ReglerDevice&>(*dev); }

    // Same round trip as for any stored record: the copy is edited, read into the system object
    // and written back. Set(Regler, 1) writes 1 into Param7.
    void Set(Schalter s, int value)
    {
        TDatenStruktur r = *dev->GetDatenSatz(system);
        SetFeldInt(r, static_cast<TFeld>(static_cast<int>(TFeld::Param1) + s - 1), value);
        system->ReadDatenSatz(r);
        system->WriteDatenSatz(dev->GetDatenSatz(system));
    }
    // user device parameters, room-temperature time switch
    std::pair<bool, bool> Flags()
    {
        // Only the second and fourth of the six system flags are returned; the others are filled
        // in but not compared.
        bool a, u, s, r, t1, t2;
        dev->GetSystemFlags(a, u, s, r, t1, t2);
        return {u, r};
    }
    TDataBasis* Find(short typ) { return dev->GetPointerFromDatenTyp(system, typ); }
    template <class T>
    T* Get(short typ) { return dynamic_cast<T*>(Find(typ)); }
    // The controller's objects below the system object, by Datentyp.
    std::vector<short> Teile(short parentTyp)
    {
        std::vector<short> out;
        TDataBasis* parent = Find(parentTyp);
        if (!parent)
            return out;
        for (TDataBasis* child : dev->Children(parent))
            if (child->GetDatentyp() != dtEtsObjekt)
                out.push_back(child->GetDatentyp());
        return out;
    }
    bool HasNode(TDataBasis* object)
    {
        return std::any_of(form.tree.nodes.begin(), form.tree.nodes.end(),
                           [&](const auto& n) { return n->Data() == object; });
    }
    // The refresh messages posted since the last call, with their arguments.
    std::vector<std::string> Posted()
    {
        // ProcessMessages delivers queued posts first. seen_ then marks where the next call
        // starts, so each call returns only new refresh messages, for example "Abgleich(-1,-1)".
        ProcessMessages();
        std::vector<std::string> out;
        for (std::size_t i = seen_; i < main.received.size(); ++i) {
            const auto& m = main.received[i];
            if (m.msg == WM_USER_ABGLEICHFORMVERW || m.msg == WM_USER_REFRESHOTHERVIEWS)
                out.push_back(std::string(m.msg == WM_USER_ABGLEICHFORMVERW ? "Abgleich" : "Refresh") + "(" +
                              std::to_string(static_cast<long>(m.wParam)) + "," + std::to_string(m.lParam) + ")");
        }
        seen_ = main.received.size();
        return out;
    }
    // Counts communication objects across the whole device, from no root and recursively.
    int ObjectCount()
    {
        std::list<TDataBasis*> all;
        dev->GetAllPointerFromDatentyp(dtEtsObjekt, &all, nullptr, true);
        return static_cast<int>(all.size());
    }

    TQeltoSystem* system = nullptr;
    std::size_t seen_ = 0;
};

// The two refresh messages a controller edit posts, in this order.
const std::vector<std::string> kRefresh = {"Abgleich(-1,-1)", "Refresh(0,0)"};

}  // namespace

// ------------------------------------------------------------ creation and removal

TEST_F(ReglerTest, CreationAndRemovalInTheirOrderWithARefusingPart)
{
    // The creation log of a complete controller, one entry per maker call in creation order.
    const std::vector<std::string> alle = {"C6576", "C6577", "C6578", "C6579", "C6580", "C6581"};
    // Refusing the part at position k leaves only the k entries made before it. Refusing
    // Funktionalitaet, for example, logs the function and the set-points, so made is 2.
    const struct Row {
        short refuse;
        bool answer;
        std::size_t made;  // objects of the log that were made
    } rows[] = {
        {0, true, 6},      {dtReglerFunktion, false, 0},       {dtReglerSollwerte, false, 1},
        {dtReglerFunktionalitaet, false, 2}, {dtReglerRaumtemperaturMessung, false, 3},
        {dtReglerStellgroessenStatusAusgabe, false, 4}, {dtRaumtemperaturSchaltuhr, false, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.refuse);
        Rec().log.clear();
        Rec().refuse = row.refuse;
        // The time-switch flag is set beforehand, so the second flag must read true while the
        // first only follows complete success.
        dev->SetDbDataRaumtempSchaltuhr(true);
        EXPECT_EQ(dev->CreateReglerFunktion(main.handle, system, true), row.answer);
        EXPECT_EQ(Rec().log, std::vector<std::string>(alle.begin(), alle.begin() + row.made));
        EXPECT_EQ(Flags(), std::make_pair(row.answer, true)) << "the flag only after the whole controller";
        TDataBasis* funktion = Find(dtReglerFunktion);
        ASSERT_EQ(funktion != nullptr, row.made > 0);
        if (!funktion)
            continue;
        // Nothing is undone: what was made stands with node and record.
        EXPECT_EQ(Teile(dtReglerFunktion).size(), row.made - 1);
        for (TDataBasis* child : dev->Children(funktion))
            EXPECT_TRUE(HasNode(child) && dev->GetDatenSatz(child)) << child->GetDatentyp();
        EXPECT_FALSE(dev->CreateReglerFunktion(main.handle, system, true)) << "never a second one";

        // Removal: parts in order, each with its objects first, then the
        // function; a part that is missing counts as removed.
        Rec().log.clear();
        // Removal always answers true when a function exists. The expected log has the made parts
        // in kTeile order and then the function; for made 3 that is the set-points, the
        // functionality and "D6576".
        EXPECT_TRUE(dev->DeleteReglerFunktion(system));
        std::vector<std::string> removed;
        for (std::size_t i = 1; i < row.made; ++i)
            removed.push_back("D" + std::to_string(kTeile[i - 1]));
        removed.push_back("D6576");
        EXPECT_EQ(Rec().log, removed);
        EXPECT_EQ(Flags(), std::make_pair(false, false));
        EXPECT_EQ(Find(dtReglerFunktion), nullptr);
        EXPECT_TRUE(Records(dtReglerSollwerte).empty() && Records(dtReglerFunktion).empty());
        // None of the controller's communication objects is left after removal.
        for (int nr : {41, 42, 44, 45, 63, 79})
            EXPECT_EQ(dev->GetObjectFromObjectNr(nr), nullptr) << nr;
    }
    EXPECT_FALSE(dev->DeleteReglerFunktion(system)) << "nothing to remove";
    // With no controller left, removing single parts answers false.
    for (auto loesche : {&TDeviceInstanzQelto::DeleteReglerSollwerte, &TDeviceInstanzQelto::DeleteRaumtempSchaltuhr})
        EXPECT_FALSE((dev.get()->*loesche)(system));
}

TEST_F(ReglerTest, TheControllerStandsInItsPlacesWithItsObjects)
{
    Rec().refuse = 0;
    ASSERT_TRUE(dev->CreateReglerFunktion(main.handle, system, true));
    TDataBasis* funktion = Find(dtReglerFunktion);
    // The function's place and the name shown for it.
    EXPECT_EQ(funktion->GetPosId(), 4);
    EXPECT_EQ(funktion->GetName(false), "Raumtemperaturregler-Funktion");
    const struct {
        short typ;
        int pos;
        const char* name;
        int objekt;
        int don;
    } teile[] = {
        {dtReglerSollwerte, 1, "Sollwerte", 42, 5010},
        {dtReglerFunktionalitaet, 2, "Funktionalität", 44, 5020},
        {dtReglerRaumtemperaturMessung, 3, "Raumtemperaturmessung", 79, 4500},
        {dtReglerStellgroessenStatusAusgabe, 4, "Stellgrößen- und Status-Ausgabe", 45, 5030},
        {dtRaumtemperaturSchaltuhr, 5, "Raumtemperatur-Schaltuhr", 63, 3600},
    };
    for (const auto& t : teile) {
        SCOPED_TRACE(t.name);
        TDataBasis* teil = Find(t.typ);
        ASSERT_NE(teil, nullptr);
        EXPECT_EQ(teil->GetParentHandle(), funktion->GetHandle());
        EXPECT_EQ(teil->GetPosId(), t.pos);
        EXPECT_EQ(teil->GetName(false), t.name);
        TEtsObjekt* objekt = dev->GetObjectFromObjectNr(t.objekt);
        ASSERT_NE(objekt, nullptr);
        EXPECT_EQ(objekt->GetParentHandle(), teil->GetHandle());
        // Each part sets its display order block to 1.
        EXPECT_EQ(DisplayOrderValue(static_cast<short>(t.don)), 1);
    }
    EXPECT_EQ(dev->GetObjectFromObjectNr(80), nullptr) << "no external sensor yet";
    EXPECT_EQ(dev->GetPointerRaumtempSchaltuhr(), Find(dtRaumtemperaturSchaltuhr));
    // The time switch starts with an empty switching data map, not with none.
    ASSERT_NE(dev->GetPointerRaumtempSchaltuhr()->GetPointerMapSchaltDaten(), nullptr);
    EXPECT_TRUE(dev->GetPointerRaumtempSchaltuhr()->GetPointerMapSchaltDaten()->empty());
    ASSERT_TRUE(dev->DeleteReglerFunktion(system));
    // Removing the controller also clears the device's pointer to its time switch.
    EXPECT_EQ(dev->GetPointerRaumtempSchaltuhr(), nullptr);
}

TEST_F(ReglerTest, WithoutNodesAsForANewDevice)
{
    // With the nodes cleared and creation told to make none, no node of the controller may appear.
    // The record and the flag are still written.
    form.tree.nodes.clear();
    ASSERT_TRUE(dev->CreateReglerFunktion(main.handle, system, false));
    for (const auto& node : form.tree.nodes)
        EXPECT_EQ(dynamic_cast<TReglerBasis*>(node->Data()), nullptr) << "no node of the controller";
    EXPECT_EQ(Records(dtRaumtemperaturSchaltuhr).size(), 1u);
    EXPECT_TRUE(Flags().first);
}

// ------------------------------------------------------------ switching and the keep rule

TEST_F(ReglerTest, KeepRuleOfThePushButtonSensorBranch)
{
    // Which functions are on, which one is switched off -> the sensor branch
    // stays, the check gets the sensor's numbers too.
    const struct Row {
        std::vector<Schalter> an;
        Schalter aus;
        bool bleibt;
    } rows[] = {
        {{}, Regler, false},
        {{Tastsensor}, Regler, true},
        {{Szenen}, Regler, true},
        {{Schaltuhr1}, Regler, true},
        {{Schaltuhr2}, Regler, true},
        {{Nebenstelle}, Regler, true},
        {{}, Nebenstelle, false},
        {{Tastsensor}, Nebenstelle, true},
        {{Szenen}, Nebenstelle, true},
        {{Regler}, Nebenstelle, true},
        {{Schaltuhr1}, Nebenstelle, true},
        {{Schaltuhr2}, Nebenstelle, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.aus) + " off, on: " + std::to_string(row.an.size() ? row.an[0] : 0));
        // Keys with "Schalten": the sensor made while it is on.
        Set(Tastsensor, 1);
        ASSERT_NE(dev->CreateTastsensorFunktion(main.handle, system, true), 0);
        dev->CreateReglerFunktion(main.handle, system, true);
        dev->CreateReglernebenstellenFunktion(main.handle, system, true);
        // Every switch is set to 0 and then only the row's are set to 1. Modify then removes the
        // function whose switch is 0.
        for (Schalter s : {Tastsensor, Regler, Nebenstelle, Szenen, Schaltuhr1, Schaltuhr2})
            Set(s, 0);
        for (Schalter s : row.an)
            Set(s, 1);
        // checks collects the number lists handed to the deletion check; exactly one check is
        // expected per removal.
        Rec().checks.clear();
        const bool regler = row.aus == Regler;
        EXPECT_TRUE(regler ? dev->ModifyReglerFunktion(main.handle, system)
                           : dev->ModifyReglernebenstellenFunktion(main.handle, system));
        // The sensor branch stays only while another function, in the row's an list, is still on.
        EXPECT_EQ(Find(dtTastsensorFunktion) != nullptr, row.bleibt);
        EXPECT_EQ(Find(regler ? dtReglerFunktion : dtReglernebenstellenFunktion), nullptr);
        EXPECT_NE(Find(regler ? dtReglernebenstellenFunktion : dtReglerFunktion), nullptr) << "the other stays";
        ASSERT_EQ(Rec().checks.size(), 1u);
        const std::list<int>& list = Rec().checks[0];
        // The sensor's numbers first (locking 3000, keys 100..400), then the
        // switched-off branch's.
        const std::set<int> gegeben(list.begin(), list.end());
        // The numbers of the branch being switched off. When the sensor goes as well, its numbers
        // join the same check.
        const std::set<int> eigene = regler ? std::set<int>{3600, 4500, 5000, 5010, 5020, 5030}
                                            : std::set<int>{5100, 5110};
        std::set<int> erwartet = eigene;
        if (!row.bleibt)
            erwartet.insert({100, 200, 300, 400, 3000});
        EXPECT_EQ(gegeben, erwartet);
        if (!row.bleibt) {
            // When the sensor goes, its numbers come first in the list, and all of them are below
            // 3600.
            EXPECT_LT(list.front(), 3600) << "the sensor's numbers come first";
        }
        // The tree is not rebuilt for these removals.
        EXPECT_EQ(form.tree.updates, 0);
        dev->DeleteReglerFunktion(system);
        dev->DeleteReglernebenstellenFunktion(system);
    }
}

TEST_F(ReglerTest, SwitchingThroughTheSystemObject)
{
    // On without a sensor branch: the controller, then the branch.
    Set(Tastsensor, 0);
    ASSERT_TRUE(dev->DeleteTastsensorFunktion(system));
    Rec().log.clear();
    EXPECT_TRUE(system->ParameterEingabe(1, "Ja"));
    EXPECT_EQ(Rec().log.front(), "C6576");
    EXPECT_NE(Find(dtTastsensorFunktion), nullptr);
    EXPECT_EQ(Teile(dtReglerFunktion), std::vector<short>(std::begin(kTeile), std::end(kTeile)));
    EXPECT_TRUE(HasNode(Find(dtReglerFunktion)) && HasNode(Find(dtRaumtemperaturSchaltuhr)));
    EXPECT_EQ(Flags().first, true);

    // On while it stands: nothing new, the switch keeps its value.
    const std::size_t records = dev->PointerList.size();
    EXPECT_TRUE(dev->ModifyReglerFunktion(main.handle, system));
    EXPECT_EQ(dev->PointerList.size(), records);

    // A linked object: No keeps everything, Yes removes.
    dev->GetObjectFromObjectNr(63)->AddSubGroupLink(1, 0x0801, false);
    Rec().answers = {false};
    EXPECT_FALSE(system->ParameterEingabe(1, "Nein"));
    // After No the switch shows its old value 1 again and the tree is left alone.
    EXPECT_EQ(system->GetValueOfReglerFunktion(), 1) << "the edit is taken back";
    EXPECT_NE(Find(dtRaumtemperaturSchaltuhr), nullptr);
    EXPECT_EQ(form.tree.updates, 0);
    Rec().answers = {true};
    EXPECT_TRUE(system->ParameterEingabe(1, "Nein"));
    EXPECT_EQ(Find(dtReglerFunktion), nullptr);
    // No other function is on, so the sensor branch goes with the controller.
    EXPECT_EQ(Find(dtTastsensorFunktion), nullptr) << "nothing else keeps the sensor";
    EXPECT_EQ(dev->GetObjectFromObjectNr(63), nullptr);

    // The extension unit likewise; a new device never makes it.
    EXPECT_TRUE(system->ParameterEingabe(2, "Ja"));
    TDataBasis* neben = Find(dtReglernebenstellenFunktion);
    ASSERT_NE(neben, nullptr);
    EXPECT_EQ(neben->GetPosId(), 5);
    EXPECT_EQ(neben->GetName(false), "Reglernebenstellen-Funktion");
    EXPECT_EQ(Teile(dtReglernebenstellenFunktion), std::vector<short>{dtReglernebenstellenRaumtemperaturMessung});
    EXPECT_EQ(Find(dtReglernebenstellenRaumtemperaturMessung)->GetPosId(), 1);
    EXPECT_EQ(Find(dtReglernebenstellenRaumtemperaturMessung)->GetName(false), "Raumtemperaturmessung");
    EXPECT_NE(dev->GetObjectFromObjectNr(81), nullptr);
    EXPECT_NE(dev->GetObjectFromObjectNr(82), nullptr);
    EXPECT_NE(Find(dtTastsensorFunktion), nullptr);
    // A second creation is refused, while Modify answers true because the unit already stands.
    EXPECT_FALSE(dev->CreateReglernebenstellenFunktion(main.handle, system, true));
    EXPECT_TRUE(dev->ModifyReglernebenstellenFunktion(main.handle, system)) << "stands already";
    EXPECT_TRUE(system->ParameterEingabe(2, "Nein"));
    EXPECT_EQ(Find(dtReglernebenstellenFunktion), nullptr);
    EXPECT_EQ(dev->GetObjectFromObjectNr(81), nullptr);
    EXPECT_FALSE(dev->DeleteReglernebenstellenFunktion(system));

    // A device built from scratch never gets an extension unit.
    auto again = NewDevice();
    ASSERT_TRUE(again->CreateNewDevice(main.handle));
    EXPECT_EQ(again->GetPointerFromDatenTyp(again->GetDevice(), dtReglernebenstellenFunktion), nullptr);
    main.dev = dev.get();
}

// ------------------------------------------------------------ requests

namespace {

class ReglerAn : public ReglerTest {
protected:
    void SetUp() override
    {
        ReglerTest::SetUp();
        // Both controller functions stand for every request test, and the typed pointers come from
        // dynamic_cast, so a wrong type fails the assert.
        ASSERT_TRUE(dev->CreateReglerFunktion(main.handle, system, true));
        ASSERT_TRUE(dev->CreateReglernebenstellenFunktion(main.handle, system, true));
        funktion = Get<TReglerFunktion>(dtReglerFunktion);
        sollwerte = Get<TReglerSollwerte>(dtReglerSollwerte);
        ausgabe = Get<TReglerStellgroessenStatusAusgabe>(dtReglerStellgroessenStatusAusgabe);
        messung = Get<TReglerRaumtemperaturMessung>(dtReglerRaumtemperaturMessung);
        ASSERT_TRUE(funktion && sollwerte && ausgabe && messung);
        // Drops the messages of the setup so that each test sees only its own.
        Posted();
    }
    struct Antwort {
        bool handled;
        bool result;
    };
    // result starts as true, so a row expecting false shows that the handler wrote false.
    Antwort Ask(bool (TDeviceInstanzQelto::*handler)(HWND, tagRecUserDeviceMessage*, bool*),
                tagRecUserDeviceMessage& request)
    {
        bool result = !false;
        const bool handled = (dev.get()->*handler)(main.handle, &request, &result);
        return {handled, result};
    }
    TReglerFunktion* funktion = nullptr;
    TReglerSollwerte* sollwerte = nullptr;
    TReglerStellgroessenStatusAusgabe* ausgabe = nullptr;
    TReglerRaumtemperaturMessung* messung = nullptr;
};

}  // namespace

TEST_F(ReglerAn, RequestTableOfTheController)
{
    // With access switch 1, a handled type 26 request writes 1 into Wert.
    Set(Zugriff, 1);
    // A request with no sender object, only a record of the controller's Datentyp.
    TDatenStruktur nurDatensatz;
    nurDatensatz.Typ = dtReglerFunktion;
    TDataBasis* funktionalitaet = Find(dtReglerFunktionalitaet);
    TDataBasis* schaltuhr = Find(dtRaumtemperaturSchaltuhr);
    TDataBasis* const keiner = nullptr;
    const struct Row {
        TDataBasis* sender;
        bool nurDatensatz;
        int art;
        std::intptr_t wert;
        int parameter;
        bool handled;
        bool result;
        bool posted;
    } rows[] = {
        {funktion, false, 8, 0, 1, true, true, true},
        {funktion, false, 10, 0, 0, true, true, false},
        {funktion, false, 14, 0, 1, true, true, false},  // two circuits: nothing to follow
        {funktion, false, 15, 0, 1, true, true, true},
        {funktion, false, 26, 0, 0, true, true, false},
        {funktion, false, 27, 0, 0, true, true, true},
        {funktion, false, 28, 0, 0, true, true, true},
        {funktion, false, 37, 1, 0, false, true, false},
        {funktion, false, 16, 0, 1, false, true, false},
        {keiner, true, 8, 0, 1, false, true, false},
        {keiner, true, 14, 0, 1, false, true, false},
        {keiner, true, 15, 0, 1, false, true, false},
        {sollwerte, false, 37, 257, 0, true, true, false},
        {sollwerte, false, 26, 0, 0, false, true, false},
        {sollwerte, false, 8, 0, 0, false, true, false},
        {funktionalitaet, false, 12, 0, 0, true, true, false},
        {funktionalitaet, false, 10, 0, 0, false, true, false},
        {schaltuhr, false, 10, 0, 0, true, true, false},
        {schaltuhr, false, 16, 0, 0, true, true, false},
        {schaltuhr, false, 12, 0, 0, false, true, false},
        {messung, false, 15, 0, 0, false, false, false},
        {ausgabe, false, 8, 0, 0, false, false, false},
        {Find(dtReglernebenstellenFunktion), false, 10, 0, 0, false, false, false},
        {keiner, false, 8, 0, 0, false, false, false},
    };
    // Two circuits are set first, so type 14 finds nothing to follow and posts nothing.
    ASSERT_TRUE(funktion->ParameterEingabe(0, "2 Regelkreise"));
    Posted();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.sender ? row.sender->GetDatentyp() : row.nurDatensatz ? -1 : 0) +
                     " type " + std::to_string(row.art));
        tagRecUserDeviceMessage request;
        request.Sender = row.sender;
        request.SenderDatensatz = row.nurDatensatz ? &nurDatensatz : nullptr;
        request.Art = static_cast<std::int8_t>(row.art);
        request.Wert = row.wert;
        request.Parameter = row.parameter;
        const Antwort a = Ask(&TDeviceInstanzQelto::UserDeviceMessage_RaumtemperaturReglerFunktion, request);
        EXPECT_EQ(a.handled, row.handled);
        EXPECT_EQ(a.result, row.result);
        // Rows marked posted must give exactly the two refresh messages; all others give none.
        EXPECT_EQ(Posted(), row.posted ? kRefresh : std::vector<std::string>{});
        if (row.art == 26 && row.handled) {
            EXPECT_EQ(request.Wert, 1) << "the access to the operating levels";
        }
    }
    // These results come from earlier rows: type 27 marked the set-points, 37 with 257 set the
    // first flag and 16 with 0 cleared the second.
    EXPECT_TRUE(sollwerte->GetAenderungSollwerte()) << "type 27 marks the set-points";
    EXPECT_EQ(Flags(), std::make_pair(true, false)) << "37 with 257 sets, 16 with 0 clears";
    bool result = true;
    // A null request and transport requests from the controller are refused with result false.
    EXPECT_FALSE(dev->UserDeviceMessage_RaumtemperaturReglerFunktion(main.handle, nullptr, &result));
    EXPECT_FALSE(result);
    for (auto handler : {&TDeviceInstanzQelto::WmUserDatenTransport_RaumtemperaturReglerFunktion,
                          &TDeviceInstanzQelto::WmUserDatenTransport_ReglernebenstellenFunktion}) {
        tagRecDatenTransport transport;
        transport.Sender = funktion;
        transport.Art = 8;
        result = true;
        EXPECT_FALSE((dev.get()->*handler)(main.handle, &transport, &result));
        EXPECT_FALSE(result);
        result = true;
        EXPECT_FALSE((dev.get()->*handler)(main.handle, nullptr, &result));
        EXPECT_FALSE(result);
    }
}

TEST_F(ReglerAn, ValueChangesOfTheFlags)
{
    // Wert 257 with type 37 sets the first flag, and 0 or 2 leave it as it is. Type 16 with
    // Parameter 1 sets the second flag and with 0x100 clears it.
    const struct Row {
        TDataBasis* sender;
        int art;
        std::intptr_t wert;
        int parameter;
        std::pair<bool, bool> flags;  // user device parameters, time switch
    } rows[] = {
        {nullptr, 37, 0, 0, {false, false}},   {nullptr, 37, 2, 0, {false, false}},
        {nullptr, 37, 257, 0, {true, false}},  {nullptr, 37, 0, 0, {true, false}},
        {nullptr, 16, 0, 1, {true, true}},     {nullptr, 16, 0, 0x100, {true, false}},
    };
    // The first flag starts cleared, so the first rows show that 0 and 2 do not set it.
    dev->SetDbDataUserDeviceParam(false);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.art) + " " + std::to_string(row.wert) + " " + std::to_string(row.parameter));
        tagRecUserDeviceMessage request;
        // Type 37 comes from the set-points and type 16 from the time switch.
        request.Sender = row.art == 37 ? static_cast<TDataBasis*>(sollwerte) : Find(dtRaumtemperaturSchaltuhr);
        request.Art = static_cast<std::int8_t>(row.art);
        request.Wert = row.wert;
        request.Parameter = row.parameter;
        EXPECT_TRUE(Ask(&TDeviceInstanzQelto::UserDeviceMessage_RaumtemperaturReglerFunktion, request).handled);
        EXPECT_EQ(Flags(), row.flags);
    }
    // The grid rows send them.
    ASSERT_TRUE(Find(dtRaumtemperaturSchaltuhr)->ParameterEingabe(0, "Ja"));
    EXPECT_TRUE(Flags().second);
    dev->SetDbDataUserDeviceParam(false);
    ASSERT_TRUE(sollwerte->ParameterEingabe(1, "1 K"));
    EXPECT_TRUE(Flags().first);
    // Type 26 widens the access byte with its sign; without a system object 0.
    EXPECT_EQ(dev->GetValueOfZugriffAufBedienebenen(), 0);
    Set(Zugriff, 1);
    // Access switch 1 gives 1.
    EXPECT_EQ(dev->GetValueOfZugriffAufBedienebenen(), 1);
}


TEST_F(ReglerAn, OutputFollowsTheOperatingMode)
{
    // Mode -> control values shown, messages left on, objects.
    const struct Row {
        const char* modus;
        int stellgroessen;  // value of block 5030
        bool heizen, kuehlen;
    } rows[] = {
        {"Heizen", 1, true, false},
        {"Kühlen", 2, false, true},
        {"Heizen und Kühlen", 3, true, true},
        {"Heizen mit Zusatzstufe", 1, true, false},
        {"Kühlen mit Zusatzstufe", 2, false, true},
        {"Heizen und Kühlen mit Zusatzstufen", 3, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.modus);
        // Both messages on first, where the current mode lets them be set.
        ASSERT_TRUE(funktion->ParameterEingabe(1, "Heizen und Kühlen"));
        ASSERT_TRUE(ausgabe->ParameterEingabe(1, "Ja"));
        ASSERT_TRUE(ausgabe->ParameterEingabe(2, "Ja"));
        Posted();
        ASSERT_TRUE(funktion->ParameterEingabe(1, row.modus));
        // For the "Heizen und Kühlen" row the mode does not change, so the posts are checked on
        // the other rows only.
        if (row.stellgroessen != 3 || std::string(row.modus) != "Heizen und Kühlen") {
            EXPECT_EQ(Posted(), kRefresh) << "written and posted for every mode";
        }
        // The getter counts from 0 while block 5030 counts from 1; "Kühlen" gives getter 1 and
        // block value 2.
        EXPECT_EQ(ausgabe->GetValueOfStellgroessen() + 1, row.stellgroessen);
        EXPECT_EQ(ausgabe->GetValueOfMeldungHeizen() == 1, row.heizen);
        EXPECT_EQ(ausgabe->GetValueOfMeldungKuehlen() == 1, row.kuehlen);
        EXPECT_EQ(DisplayOrderValue(5030), row.stellgroessen);
        EXPECT_EQ(DisplayOrderValue(5040), row.heizen ? 1 : 0);
        // Object 48 exists only with cooling, and object 46 whenever the control value is not
        // heating alone.
        EXPECT_EQ(dev->GetObjectFromObjectNr(48) != nullptr, row.kuehlen);
        EXPECT_EQ(dev->GetObjectFromObjectNr(46) != nullptr, row.stellgroessen != 1);
        // The record holds what the object holds.
        TDatenStruktur stored = *dev->GetDatenSatz(ausgabe);
        EXPECT_EQ(stored.Param3, ausgabe->GetValueOfMeldungHeizen());
        EXPECT_EQ(stored.Param4, ausgabe->GetValueOfMeldungKuehlen());
    }
    // A message the mode does not have cannot be set.
    ASSERT_TRUE(funktion->ParameterEingabe(1, "Heizen"));
    // Scripted, the refusal answers without waiting for a user.
    ui::Modal().SetScripted(true);
    EXPECT_FALSE(ausgabe->ParameterEingabe(2, "Ja"));
}

TEST_F(ReglerAn, SetPointsAndMeasurementFollowTheController)
{
    // Circuits: with one circuit the own set-points of circuit 2 go.
    ASSERT_TRUE(funktion->ParameterEingabe(0, "2 Regelkreise"));
    // Switching to two circuits changes nothing and posts nothing.
    EXPECT_TRUE(Posted().empty()) << "two circuits change nothing";
    ASSERT_TRUE(sollwerte->ParameterEingabe(0, "Ja"));
    EXPECT_NE(dev->GetObjectFromObjectNr(43), nullptr);
    // Going to one circuit clears circuit 2's own set-points in the object and the record and
    // takes object 43 away.
    ASSERT_TRUE(funktion->ParameterEingabe(0, "1 Regelkreis"));
    EXPECT_EQ(Posted(), kRefresh);
    EXPECT_EQ(sollwerte->GetValueOfEigeneSollwerteRk2(), 0);
    EXPECT_EQ(dev->GetObjectFromObjectNr(43), nullptr);
    EXPECT_EQ(dev->GetDatenSatz(sollwerte)->Param2, 0);
    ui::Modal().SetScripted(true);
    EXPECT_FALSE(sollwerte->ParameterEingabe(0, "Ja")) << "needs the second circuit";

    // External sensor: the measurement takes it with its object and starts
    // its acquisition anew.
    ASSERT_TRUE(funktion->ParameterEingabe(2, "Ja"));
    EXPECT_EQ(Posted(), kRefresh);
    EXPECT_EQ(messung->GetValueOfExternerTempFuehler(), 1);
    EXPECT_NE(dev->GetObjectFromObjectNr(80), nullptr);
    ASSERT_TRUE(messung->ParameterEingabe(1, "externer Fühler"));
    ASSERT_TRUE(funktion->ParameterEingabe(2, "Nein"));
    EXPECT_EQ(messung->GetValueOfExternerTempFuehler(), 0);
    EXPECT_EQ(messung->GetValueOfTemperaturErfassung(), 0);
    EXPECT_EQ(dev->GetObjectFromObjectNr(80), nullptr);
    EXPECT_NE(dev->GetObjectFromObjectNr(79), nullptr);

    // Without the part, the controller's edit is taken back.
    Posted();
    // Without the measurement part the controller cannot follow its own edit. The edit is taken
    // back, nothing is posted, and a warning box is logged.
    ASSERT_TRUE(dev->DeleteReglerRaumtemperaturMessung(funktion));
    EXPECT_FALSE(funktion->ParameterEingabe(2, "Ja"));
    EXPECT_EQ(funktion->GetValueOfExternerTempFuehler(), 0);
    EXPECT_TRUE(Posted().empty());
    ASSERT_FALSE(Log().empty());
    EXPECT_EQ(Log().back(), "MessageBox|Raumtemperaturregler|Die abhängigen Parameter des Raumtemperaturreglers "
                            "können nicht angepasst werden. Die Änderung wird nicht übernommen.|Warning|OK|"
                            "unscripted:OK");
}

TEST_F(ReglerAn, KeysOperatingTheControllerFollowItsFunctionality)
{
    auto* betaetigung = Find(dtTsBetaetigung);
    ASSERT_NE(betaetigung, nullptr);
    std::list<TDataBasis*> tasten;
    dev->GetAllPointerFromDatentyp(dtTsTaste, &tasten, betaetigung, true);
    // The key is found among the actuation's keys by its key number.
    TTsTaste* taste = nullptr;  // key 1: pair 2 becomes a rocker below
    for (TDataBasis* t : tasten)
        if (auto* k = dynamic_cast<TTsTaste*>(t); k && k->GetTastenNummer() == 1)
            taste = k;
    ASSERT_NE(taste, nullptr);
    ASSERT_TRUE(taste->ParameterEingabe(0, "Reglerbedienung"));
    TDataBasis* funktionalitaet = Find(dtReglerFunktionalitaet);

    // No to adjusting the keys takes the edit back, and the key keeps Reglerbedienung.
    ui::Modal().PushAnswer("No");
    EXPECT_FALSE(funktionalitaet->ParameterEingabe(0, "Nein"));
    EXPECT_EQ(funktionalitaet->ParameterText(0), "Ja") << "the edit is taken back";
    EXPECT_EQ(taste->GetFunktion()->GetDatentyp(), dtTastenFunktionReglerBedienung);
    ASSERT_FALSE(Log().empty());
    EXPECT_NE(Log().back().find("Werte der Parameter der Tasten/Wippenfunktionen anpassen?"), std::string::npos);

    // A rocker operating the controller follows it too.
    auto* paare = dynamic_cast<TTsBetaetigung*>(betaetigung);
    // The second pair becomes a rocker, which is then set to operate the controller too.
    ASSERT_TRUE(paare && paare->ParameterEingabe(1, "Wippe"));
    std::list<TDataBasis*> wippen;
    dev->GetAllPointerFromDatentyp(dtTsWippe, &wippen, betaetigung, true);
    ASSERT_EQ(wippen.size(), 1u);
    auto* wippe = dynamic_cast<TTsWippe*>(wippen.front());
    ASSERT_TRUE(wippe->ParameterEingabe(0, "Reglerbedienung"));

    // Yes changes both the key and the rocker to no function, and the key's record stores 0 in
    // Param3.
    ui::Modal().PushAnswer("Yes");
    EXPECT_TRUE(funktionalitaet->ParameterEingabe(0, "Nein"));
    EXPECT_EQ(taste->GetFunktion()->GetDatentyp(), dtTastenFunktionKeineFkt);
    EXPECT_EQ(wippe->GetFunktion()->GetDatentyp(), dtWippenFunktionKeineFkt);
    EXPECT_EQ(dev->GetDatenSatz(taste)->Param3, 0) << "stored as given way";
}

// ------------------------------------------------------------ rebuilding

TEST_F(ReglerTest, FactoriesOfTheStoredRecords)
{
    // Handles count up from 30001, two per row, first for the controller factory and then for the
    // extension factory; the seventh row, 6581, gets 30013 on its first try.
    form.tree.nodes.clear();
    int handle = 30000;
    const struct Row {
        short typ;
        bool regler, nebenstelle;
    } rows[] = {
        {6575, false, false}, {6576, true, false}, {6577, true, false}, {6578, true, false},
        {6579, true, false},  {6580, true, false}, {6581, true, false}, {6582, false, false},
        {6592, false, false}, {6593, false, true}, {6594, false, true}, {6595, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typ);
        for (bool regler : {true, false}) {
            TDatenStruktur r;
            r.Typ = row.typ;
            r.Handle = ++handle;
            // Each factory must accept only its own Datentypen, restore name and Param2 from the
            // record, and make neither nodes nor objects.
            r.Parent = 4711;  // no such parent: rebuilt all the same
            r.Name = "gespeichert";
            r.Param2 = 1;
            const bool made = regler ? dev->InitDaten_RaumtemperaturReglerFunktion(r)
                                     : dev->InitDaten_ReglernebenstellenFunktion(r);
            EXPECT_EQ(made, regler ? row.regler : row.nebenstelle);
            TDataBasis* object = dev->FindHandle(handle);
            EXPECT_EQ(object != nullptr, made);
            if (!object)
                continue;
            EXPECT_EQ(object->GetDatentyp(), row.typ);
            EXPECT_EQ(object->GetName(false), "gespeichert");
            EXPECT_EQ(object->GetWerte().Param[1], 1) << "restored from its record";
        }
    }
    EXPECT_NE(dynamic_cast<TRaumtemperaturSchaltuhr*>(dev->FindHandle(30013)), nullptr) << "6581, first try";
    EXPECT_TRUE(form.tree.nodes.empty()) << "no node, no objects";
    EXPECT_EQ(dev->GetObjectFromObjectNr(63), nullptr);
}

TEST_F(ReglerAn, RequestTableOfTheExtensionUnit)
{
    // Type 33 is handled when Wert names object 82 and refused when it names 999. Senders other
    // than the unit's function are refused with result false.
    TDataBasis* neben = Find(dtReglernebenstellenFunktion);
    TDataBasis* nebenMessung = Find(dtReglernebenstellenRaumtemperaturMessung);
    TEtsObjekt* objekt = dev->GetObjectFromObjectNr(82);
    ASSERT_NE(objekt, nullptr);
    const struct Row {
        TDataBasis* sender;
        int art;
        std::intptr_t wert;
        int parameter;
        bool handled, result;
    } rows[] = {
        {neben, 10, 0, 0, true, true},      {neben, 33, 82, 1, true, true},   {neben, 33, 999, 1, false, true},
        {neben, 4, 0, 0, false, true},      {nebenMessung, 10, 0, 0, false, false},
        {nebenMessung, 33, 82, 1, false, false}, {funktion, 10, 0, 0, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.sender->GetDatentyp()) + " type " + std::to_string(row.art));
        tagRecUserDeviceMessage request;
        request.Sender = row.sender;
        request.Art = static_cast<std::int8_t>(row.art);
        request.Wert = row.wert;
        request.Parameter = row.parameter;
        const Antwort a = Ask(&TDeviceInstanzQelto::UserDeviceMessage_ReglernebenstellenFunktion, request);
        EXPECT_EQ(a.handled, row.handled);
        EXPECT_EQ(a.result, row.result);
    }
    // After the table, object 82's cell is enabled.
    EXPECT_TRUE(objekt->GetEnableCellFlag());
    bool result = true;
    EXPECT_FALSE(dev->UserDeviceMessage_ReglernebenstellenFunktion(main.handle, nullptr, &result));
    EXPECT_FALSE(result);
}

// ------------------------------------------------------------ bad stored data

namespace {


// The inverse of splitting at a separator: {"a","b"} with "," gives "a,b".
std::string Join(const std::vector<std::string>& lines, const char* sep)
{
    std::string s;
    for (std::size_t i = 0; i < lines.size(); ++i)
        s += (i ? sep : "") + lines[i];
    return s;
}

}  // namespace

TEST_F(ReglerTest, OddStoredControllersLoadSaveUnchangedAndSwitchOff)
{
    // The controller is saved once through the server blob; its DB section is the base that each
    // case edits.
    ASSERT_TRUE(dev->GetDataFromServer(main.handle, true));
    system = dev->GetPointerFromSystem();
    Set(Regler, 1);
    ASSERT_TRUE(dev->CreateReglerFunktion(main.handle, system, true));
    ASSERT_TRUE(dev->WriteBlob());
    const std::string blob = Blob();
    const std::string db = Section(blob, "DB");
    const int reglerHandle = Find(dtReglerFunktion)->GetHandle();
    const int displayHandle = dev->GetPointerFromDisplay()->GetHandle();

    const struct Case {
        const char* name;
        short ohne;           // a part the data lack
        bool zweiter;         // a second controller function
        bool fremderParent;   // the set-points under the display
    } cases[] = {
        {"time switch missing", dtRaumtemperaturSchaltuhr, false, false},
        {"set-points missing", dtReglerSollwerte, false, false},
        {"two controller functions", 0, true, false},
        {"set-points under the display", 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines;
        for (const std::string& line : Lines(db)) {
            std::vector<std::string> f = Fields(line);
            // Only lines with more than 8 fields are record lines. Field 2 is compared with the
            // Datentyp, field 3 is set to a parent and field 0 to a handle.
            if (f.size() > 8 && c.ohne && f[2] == std::to_string(c.ohne))
                continue;
            if (f.size() > 8 && c.fremderParent && f[2] == std::to_string(dtReglerSollwerte))
                f[3] = std::to_string(displayHandle);
            lines.push_back(Join(f, ","));
            // A copy of the function's line with handle 9999 adds a second controller function.
            if (f.size() > 8 && c.zweiter && f[2] == std::to_string(dtReglerFunktion)) {
                f[0] = "9999";
                lines.push_back(Join(f, ","));
            }
        }
        // The project enables the stored objects again (the case before
        // switched them off).
        {
            // The stored blocks are enabled again in the project before each load, since the
            // switch-off at the end of the previous case disabled them.
            TEtsDeviceParam param(cdi.get(), record.DeviceId);
            for (short don : {5000, 5010, 5020, 4500, 5030, 3600}) {
                TEtsObjectInfoList list;
                ASSERT_EQ(param.SetDeviceParamData(don, 1, list), 0) << don;
            }
        }
        const std::string changed = Join(lines, "\r\n");
        std::string stored = blob;
        // The DB section of the saved blob is replaced with the changed lines.
        stored.replace(stored.find(db), db.size(), changed);
        ASSERT_TRUE(StoreBlob(stored));

        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        auto again = NewDevice();
        // The odd data must load with no message at all.
        ASSERT_TRUE(again->GetDataFromServer(main.handle, false)) << (Log().empty() ? "" : Log().front());
        EXPECT_TRUE(Log().empty()) << Log().front();
        ASSERT_TRUE(again->WriteBlob());
        // Sorting the lines before comparing means only the content counts: no line is lost or
        // added, whatever the order.
        std::vector<std::string> before = Lines(changed), after = Lines(Section(Blob(), "DB"));
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before) << "nothing lost";

        // Switched off: the controller goes with every part it has, the
        // flags as after a complete removal.
        TQeltoSystem* sys = again->GetPointerFromSystem();
        ASSERT_NE(sys, nullptr);
        // The time-switch flag is set first, so its clearing by the switch-off is visible.
        again->SetDbDataRaumtempSchaltuhr(true);
        EXPECT_TRUE(sys->ParameterEingabe(1, "Nein"));
        TDataBasis* rest = again->GetPointerFromDatenTyp(sys, dtReglerFunktion);
        // Only the function the switch-off removes goes; the copy with handle 9999 stays.
        if (c.zweiter) {
            ASSERT_NE(rest, nullptr) << "the second one stays";
            EXPECT_EQ(rest->GetHandle(), 9999);
        } else {
            EXPECT_EQ(rest, nullptr);
        }
        EXPECT_EQ(again->FindHandle(reglerHandle), nullptr);
        bool a, u, s, r, t1, t2;
        again->GetSystemFlags(a, u, s, r, t1, t2);
        EXPECT_FALSE(u || r);
        // No part remains, except the set-points that were moved under the display.
        for (short typ : kTeile) {
            if (c.fremderParent && typ == dtReglerSollwerte)
                continue;
            std::list<TDataBasis*> all;
            again->GetAllPointerFromDatentyp(typ, &all, nullptr, true);
            EXPECT_TRUE(all.empty()) << typ;
        }
        main.dev = dev.get();
    }
}

// ------------------------------------------------------------ linked objects

// An edit that takes a communication object away, or makes the host build
// its block anew, asks first when the object is linked to a group address;
// No keeps the object, its link and the value.
TEST_F(ReglerAn, EditsThatTakeALinkedObjectAwayAsk)
{
    const struct Row {
        const char* name;
        short typ;       // the object edited
        int param;
        const char* von;  // the value it comes from
        const char* nach;
        int objekt;      // the linked object the edit takes away
    } rows[] = {
        {"heating message", dtReglerStellgroessenStatusAusgabe, 1, "Ja", "Nein", 47},
        {"own set-points of circuit 2", dtReglerSollwerte, 0, "Ja", "Nein", 43},
        {"operating mode: cooling goes", dtReglerFunktion, 1, "Heizen und Kühlen", "Heizen", 46},
        {"operating mode: cooling message goes", dtReglerFunktion, 1, "Heizen und Kühlen", "Heizen", 48},
        {"one circuit", dtReglerFunktion, 0, "2 Regelkreise", "1 Regelkreis", 43},
        {"external sensor", dtReglerFunktion, 2, "Ja", "Nein", 80},
        // The host builds a changed block anew: an object that stays loses
        // its link too.
        {"own set-points of circuit 2 come", dtReglerSollwerte, 0, "Nein", "Ja", 42},
        {"operating mode: cooling comes", dtReglerFunktion, 1, "Heizen", "Heizen und Kühlen", 45},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Everything the rows take away is there first.
        ASSERT_TRUE(funktion->ParameterEingabe(0, "2 Regelkreise"));
        ASSERT_TRUE(funktion->ParameterEingabe(1, "Heizen und Kühlen"));
        ASSERT_TRUE(funktion->ParameterEingabe(2, "Ja"));
        ASSERT_TRUE(sollwerte->ParameterEingabe(0, "Ja"));
        ASSERT_TRUE(ausgabe->ParameterEingabe(1, "Ja"));
        ASSERT_TRUE(ausgabe->ParameterEingabe(2, "Ja"));
        TDataBasis* object = Find(row.typ);
        ASSERT_TRUE(object->ParameterEingabe(row.param, row.von));
        TEtsObjekt* linked = dev->GetObjectFromObjectNr(row.objekt);
        ASSERT_NE(linked, nullptr);
        linked->AddSubGroupLink(1, 0x0801, false);
        // These values are saved so that after No each part can be shown to still describe its
        // objects.
        const int rk2 = sollwerte->GetValueOfEigeneSollwerteRk2();
        const int kuehlen = ausgabe->GetValueOfMeldungKuehlen();
        const int stell = ausgabe->GetValueOfStellgroessen();
        Posted();

        ui::Modal().Reset();
        // No takes the edit back, keeps the object with its link and logs the question about lost
        // associations first.
        ui::Modal().PushAnswer("No");
        EXPECT_FALSE(object->ParameterEingabe(row.param, row.nach));
        ASSERT_FALSE(Log().empty());
        EXPECT_NE(Log().front().find("Dieser Vorgang wird Assoziationen löschen."), std::string::npos) << Log().front();
        EXPECT_EQ(object->ParameterText(row.param), row.von) << "the edit is taken back";
        EXPECT_EQ(dev->GetObjectFromObjectNr(row.objekt), linked) << "the object stays";
        EXPECT_TRUE(dev->CheckObjectVerbunden(linked)) << "with its link";
        // The parts still say what their objects are.
        EXPECT_EQ(sollwerte->GetValueOfEigeneSollwerteRk2(), rk2);
        EXPECT_EQ(messung->GetValueOfExternerTempFuehler(), 1);
        EXPECT_EQ(ausgabe->GetValueOfMeldungKuehlen(), kuehlen);
        if (row.objekt != 48) {  // the control values come first and may have followed
            EXPECT_EQ(ausgabe->GetValueOfStellgroessen(), stell);
        }

        ui::Modal().Reset();
        ui::Modal().PushAnswer("Yes");
        // After Yes the object is either gone or no longer linked.
        EXPECT_TRUE(object->ParameterEingabe(row.param, row.nach));
        TEtsObjekt* now = dev->GetObjectFromObjectNr(row.objekt);
        EXPECT_TRUE(now == nullptr || !dev->CheckObjectVerbunden(now)) << "the link went after Yes";
        ui::Modal().Reset();
    }
}
