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
    std::vector<std::string>* log_;
};

// Makes logging maker objects (none for the Datentyp in `refuse`) and
// records the deletion checks, answering them from a script.
class ReglerDevice : public TDeviceInstanzQelto {
public:
    using TDeviceInstanzQelto::TDeviceInstanzQelto;
    std::vector<std::string> log;
    short refuse = 0;
    std::vector<std::list<int>> checks;
    std::deque<bool> answers;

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
    bool CheckIfDeleteObjectsAllowed(std::list<int> displayOrders) override
    {
        checks.push_back(displayOrders);
        if (answers.empty())
            return TDeviceInstanzQelto::CheckIfDeleteObjectsAllowed(displayOrders);
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// The system switches by their record field (Param6 ...).
enum Schalter { Tastsensor = 6, Regler = 7, Nebenstelle = 8, Szenen = 9, Schaltuhr1 = 10, Schaltuhr2 = 11,
                Zugriff = 12 };

const short kTeile[] = {dtReglerSollwerte, dtReglerFunktionalitaet, dtReglerRaumtemperaturMessung,
                        dtReglerStellgroessenStatusAusgabe, dtRaumtemperaturSchaltuhr};

class ReglerTest : public DeviceTest {
protected:
    // 116: four keys, display, IR receiver, clock.
    int TypeNumber() const override { return 116; }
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
    int ObjectCount()
    {
        std::list<TDataBasis*> all;
        dev->GetAllPointerFromDatentyp(dtEtsObjekt, &all, nullptr, true);
        return static_cast<int>(all.size());
    }

    TQeltoSystem* system = nullptr;
    std::size_t seen_ = 0;
};

const std::vector<std::string> kRefresh = {"Abgleich(-1,-1)", "Refresh(0,0)"};

}  // namespace

// ------------------------------------------------------------ creation and removal

TEST_F(ReglerTest, CreationAndRemovalInTheirOrderWithARefusingPart)
{
    const std::vector<std::string> alle = {"C6576", "C6577", "C6578", "C6579", "C6580", "C6581"};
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
        EXPECT_TRUE(dev->DeleteReglerFunktion(system));
        std::vector<std::string> removed;
        for (std::size_t i = 1; i < row.made; ++i)
            removed.push_back("D" + std::to_string(kTeile[i - 1]));
        removed.push_back("D6576");
        EXPECT_EQ(Rec().log, removed);
        EXPECT_EQ(Flags(), std::make_pair(false, false));
        EXPECT_EQ(Find(dtReglerFunktion), nullptr);
        EXPECT_TRUE(Records(dtReglerSollwerte).empty() && Records(dtReglerFunktion).empty());
        for (int nr : {41, 42, 44, 45, 63, 79})
            EXPECT_EQ(dev->GetObjectFromObjectNr(nr), nullptr) << nr;
    }
    EXPECT_FALSE(dev->DeleteReglerFunktion(system)) << "nothing to remove";
    for (auto loesche : {&TDeviceInstanzQelto::DeleteReglerSollwerte, &TDeviceInstanzQelto::DeleteRaumtempSchaltuhr})
        EXPECT_FALSE((dev.get()->*loesche)(system));
}

TEST_F(ReglerTest, TheControllerStandsInItsPlacesWithItsObjects)
{
    Rec().refuse = 0;
    ASSERT_TRUE(dev->CreateReglerFunktion(main.handle, system, true));
    TDataBasis* funktion = Find(dtReglerFunktion);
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
        EXPECT_EQ(DisplayOrderValue(static_cast<short>(t.don)), 1);
    }
    EXPECT_EQ(dev->GetObjectFromObjectNr(80), nullptr) << "no external sensor yet";
    EXPECT_EQ(dev->GetPointerRaumtempSchaltuhr(), Find(dtRaumtemperaturSchaltuhr));
    ASSERT_NE(dev->GetPointerRaumtempSchaltuhr()->GetPointerMapSchaltDaten(), nullptr);
    EXPECT_TRUE(dev->GetPointerRaumtempSchaltuhr()->GetPointerMapSchaltDaten()->empty());
    ASSERT_TRUE(dev->DeleteReglerFunktion(system));
    EXPECT_EQ(dev->GetPointerRaumtempSchaltuhr(), nullptr);
}

TEST_F(ReglerTest, WithoutNodesAsForANewDevice)
{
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
        for (Schalter s : {Tastsensor, Regler, Nebenstelle, Szenen, Schaltuhr1, Schaltuhr2})
            Set(s, 0);
        for (Schalter s : row.an)
            Set(s, 1);
        Rec().checks.clear();
        const bool regler = row.aus == Regler;
        EXPECT_TRUE(regler ? dev->ModifyReglerFunktion(main.handle, system)
                           : dev->ModifyReglernebenstellenFunktion(main.handle, system));
        EXPECT_EQ(Find(dtTastsensorFunktion) != nullptr, row.bleibt);
        EXPECT_EQ(Find(regler ? dtReglerFunktion : dtReglernebenstellenFunktion), nullptr);
        EXPECT_NE(Find(regler ? dtReglernebenstellenFunktion : dtReglerFunktion), nullptr) << "the other stays";
        ASSERT_EQ(Rec().checks.size(), 1u);
        const std::list<int>& list = Rec().checks[0];
        // The sensor's numbers first (locking 3000, keys 100..400), then the
        // switched-off branch's.
        const std::set<int> gegeben(list.begin(), list.end());
        const std::set<int> eigene = regler ? std::set<int>{3600, 4500, 5000, 5010, 5020, 5030}
                                            : std::set<int>{5100, 5110};
        std::set<int> erwartet = eigene;
        if (!row.bleibt)
            erwartet.insert({100, 200, 300, 400, 3000});
        EXPECT_EQ(gegeben, erwartet);
        if (!row.bleibt) {
            EXPECT_LT(list.front(), 3600) << "the sensor's numbers come first";
        }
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
    EXPECT_EQ(system->GetValueOfReglerFunktion(), 1) << "the edit is taken back";
    EXPECT_NE(Find(dtRaumtemperaturSchaltuhr), nullptr);
    EXPECT_EQ(form.tree.updates, 0);
    Rec().answers = {true};
    EXPECT_TRUE(system->ParameterEingabe(1, "Nein"));
    EXPECT_EQ(Find(dtReglerFunktion), nullptr);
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
    EXPECT_FALSE(dev->CreateReglernebenstellenFunktion(main.handle, system, true));
    EXPECT_TRUE(dev->ModifyReglernebenstellenFunktion(main.handle, system)) << "stands already";
    EXPECT_TRUE(system->ParameterEingabe(2, "Nein"));
    EXPECT_EQ(Find(dtReglernebenstellenFunktion), nullptr);
    EXPECT_EQ(dev->GetObjectFromObjectNr(81), nullptr);
    EXPECT_FALSE(dev->DeleteReglernebenstellenFunktion(system));

    auto again = NewDevice();
    ASSERT_TRUE(again->CreateNewDevice(main.handle));
    EXPECT_EQ(again->GetPointerFromDatenTyp(again->GetDevice(), dtReglernebenstellenFunktion), nullptr);
    main.dev = dev.get();
}
