// The time-switch and IR units of the display device: switching time switch
// 1 and 2, their flags and lookup by number, their rebuild with the slot map;
// the IR remote control by type bit and key count and its rebuild.
#include "tests/device/DeviceFixture.h"

#include "platform/dovralib/QeltoSystem.h"
#include "platform/irfktdovra/IrFernbedienung.h"
#include "platform/sufktdovra/Schaltuhr.h"

#include <algorithm>

namespace {

// Rows 4 and 5 of the system object's grid.
int Zeile(int nummer) { return 3 + nummer; }

// Fixture for the time-switch tests: each test starts from a freshly created device and keeps its
// system object, through which Schalte edits the grid rows that switch the time switches.
class Schaltuhren : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        ASSERT_TRUE(dev->CreateNewDevice(main.handle));
        system = dev->GetPointerFromSystem();
        ASSERT_NE(system, nullptr);
    }
    // Reads all six system flags and returns only the fifth and sixth as {switch 1, switch 2}. The
    // fifth follows SetDbDataSchaltuhr1, as the checks after clearing it show.
    std::vector<bool> Flags()
    {
        bool f[6] = {};
        dev->GetSystemFlags(f[0], f[1], f[2], f[3], f[4], f[5]);
        return {f[4], f[5]};
    }
    // Edits grid row 3 + nummer with "Ja" or "Nein": row 4 for time switch 1, row 5 for time
    // switch 2. It returns what the grid edit returns.
    bool Schalte(int nummer, bool ein) { return system->ParameterEingabe(Zeile(nummer), ein ? "Ja" : "Nein"); }
    // True when any node of the form's tree carries the object as its data, which is how a time
    // switch's place in the tree is checked.
    bool HasNode(TDataBasis* object)
    {
        return std::any_of(form.tree.nodes.begin(), form.tree.nodes.end(),
                           [&](const auto& n) { return n->Data() == object; });
    }
    TQeltoSystem* system = nullptr;
};

}  // namespace

TEST_F(Schaltuhren, SwitchedOnEachHasItsPlaceNameObjectsAndBothFlags)
{
    // Switch 2 goes first, so switching 1 afterwards runs with 2 already present. Both flags are
    // cleared before each pass, so the check below sees only what this one switch-on set.
    for (int n : {2, 1}) {
        SCOPED_TRACE(n);
        dev->SetDbDataSchaltuhr1(false);
        dev->SetDbDataSchaltuhr2(false);
        ASSERT_TRUE(Schalte(n, true));
        TSchaltuhr* uhr = dev->GetPointerSchaltuhr(system, n);
        ASSERT_NE(uhr, nullptr);
        EXPECT_EQ(uhr->GetName(false), "Schaltuhr " + std::to_string(n));
        // The tree position follows the number: 7 for switch 1, 8 for switch 2.
        EXPECT_EQ(uhr->GetPosId(), n == 1 ? 7 : 8);
        EXPECT_EQ(dev->GetDatenSatz(uhr)->Param3, n) << "the number where the conversion looks";
        EXPECT_TRUE(HasNode(uhr));
        EXPECT_EQ(DisplayOrderValue(static_cast<short>(sufkt::DonAusgang(n))), 1);
        EXPECT_EQ(DisplayOrderValue(static_cast<short>(sufkt::DonSperre(n))), 1);
        // The output object's number is 59 + 2 * (n - 1): 59 for switch 1 and 61 for switch 2.
        EXPECT_NE(dev->GetObjectFromObjectNr(59 + 2 * (n - 1)), nullptr);
        EXPECT_EQ(Flags(), (std::vector<bool>{true, true})) << "the editor shows one box for both";
        // A new time switch starts with an empty switching table, data format 0 and value type 1.
        EXPECT_TRUE(uhr->GetPointerMapSchaltDaten()->empty());
        EXPECT_EQ(uhr->GetValueOfDatenFormat(), 0);
        EXPECT_EQ(uhr->GetValueOfWerteTyp(), 1);
    }
    // A new data format: the output's object changes its type.
    TSchaltuhr* eins = dev->GetPointerSchaltuhr(system, 1);
    // Grid rows 0 and 1 hold data format and value type. "Szenenabruf" gives format 2 and "0..255"
    // gives value type 2, and the grid reads the text back unchanged.
    ASSERT_TRUE(eins->ParameterEingabe(0, "Szenenabruf"));
    ASSERT_TRUE(eins->ParameterEingabe(1, "0..255"));
    EXPECT_EQ(eins->GetValueOfDatenFormat(), 2);
    EXPECT_EQ(eins->GetValueOfWerteTyp(), 2);
    // With the new format, DisplayOrderValue(3510) goes from 1 to 3. The same value drops to 0
    // when switch 1 is switched off in a later test.
    EXPECT_EQ(DisplayOrderValue(3510), 3);
    EXPECT_EQ(eins->ParameterText(0), "Szenenabruf");
    // The text after << is only evaluated when the check fails, that is when the log is not empty,
    // so front() always has an element to return.
    EXPECT_TRUE(Log().empty()) << Log().front();
    EXPECT_EQ(form.tree.updates, 0);

    // Present: nothing more, the switch answers true and the flags stay.
    dev->SetDbDataSchaltuhr1(false);
    // The object count taken here shows that neither call below adds anything for a switch that is
    // already present.
    const std::size_t objects = dev->PointerList.size();
    EXPECT_TRUE(dev->ModifySchaltuhr(main.handle, system, 1));
    EXPECT_FALSE(dev->CreateSchaltuhr(main.handle, system, 1, true));
    EXPECT_EQ(dev->PointerList.size(), objects);
    // Only switch 1's flag was cleared, and ModifySchaltuhr on a present switch does not set it
    // again. So it stays false while switch 2's stays true.
    EXPECT_EQ(Flags(), (std::vector<bool>{false, true}));
}

// A new data format replaces the output's object: its group-address links
// go only after the user agreed, and a No keeps format and object.
TEST_F(Schaltuhren, ANewDataFormatAsksBeforeTheOutputsLinksGo)
{
    ASSERT_TRUE(Schalte(2, true));
    TSchaltuhr* zwei = dev->GetPointerSchaltuhr(system, 2);
    ASSERT_NE(zwei, nullptr);
    ASSERT_NE(dev->GetObjectFromObjectNr(61), nullptr);
    // Output object 61 belongs to switch 2 (59 + 2 * 1). Linking it gives a data-format change
    // some links to lose.
    dev->GetObjectFromObjectNr(61)->AddSubGroupLink(1, 0x0801, false);
    // The No pass runs first, so the links are still present when the Yes pass meets the same
    // question.
    for (const char* links : {"No", "Yes"}) {
        SCOPED_TRACE(links);
        const bool yes = std::string(links) == "Yes";
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        ui::Modal().PushAnswer(links);
        // The edit succeeds only on Yes. On No the format stays 0, display order 3530 stays 1 and
        // the links remain. On Yes the format becomes 1, the order 2, and the links are gone.
        EXPECT_EQ(zwei->ParameterEingabe(0, "Wert"), yes);
        ASSERT_EQ(Log().size(), 1u);
        EXPECT_NE(Log()[0].find("Dieser Vorgang wird Assoziationen l\xC3\xB6schen."), std::string::npos);
        EXPECT_EQ(zwei->GetValueOfDatenFormat(), yes ? 1 : 0);
        EXPECT_EQ(DisplayOrderValue(3530), yes ? 2 : 1);
        ASSERT_NE(dev->GetObjectFromObjectNr(61), nullptr);
        EXPECT_EQ(dev->CheckObjectVerbunden(dev->GetObjectFromObjectNr(61)), !yes) << "the links stay on No";
    }
}

TEST_F(Schaltuhren, SwitchingOneOffKeepsTheOtherAndItsFlag)
{
    ASSERT_TRUE(Schalte(1, true));
    ASSERT_TRUE(Schalte(2, true));
    // The sensor off in the stored data: time switch 2 still keeps it.
    TDatenStruktur r = *dev->GetDatenSatz(system);
    // With Param6 of the system record at 0, only a present time switch keeps the sensor function,
    // so its removal follows the last switch.
    r.Param6 = 0;
    system->ReadDatenSatz(r);
    EXPECT_TRUE(Schalte(1, false));
    EXPECT_EQ(dev->GetPointerSchaltuhr(system, 1), nullptr);
    // Switch 1's output object, number 59, is removed with it. Display order 3510 returns to 0.
    EXPECT_EQ(dev->GetObjectFromObjectNr(59), nullptr);
    EXPECT_EQ(DisplayOrderValue(3510), 0);
    EXPECT_EQ(Flags(), (std::vector<bool>{false, true})) << "the other switch's transfer stays";
    EXPECT_NE(dev->GetPointerFromDatenTyp(system, dtTastsensorFunktion), nullptr);
    // Off again: nothing to remove, which succeeds; the sensor stays.
    EXPECT_TRUE(dev->ModifySchaltuhr(main.handle, system, 1));
    EXPECT_NE(dev->GetPointerFromDatenTyp(system, dtTastsensorFunktion), nullptr);
    // The last one goes with the sensor.
    EXPECT_TRUE(Schalte(2, false));
    EXPECT_EQ(dev->GetPointerSchaltuhr(system, 2), nullptr);
    EXPECT_EQ(Flags(), (std::vector<bool>{false, false}));
    EXPECT_EQ(dev->GetPointerFromDatenTyp(system, dtTastsensorFunktion), nullptr);
}

TEST_F(Schaltuhren, LookupAndRefusalByNumber)
{
    // Only time switch 2 exists, so every other number, including the valid 1, must look up as
    // null.
    ASSERT_TRUE(Schalte(2, true));
    TSchaltuhr* zwei = dev->GetPointerSchaltuhr(system, 2);
    const struct {
        int nummer;
        TSchaltuhr* found;
    } cases[] = {{-1, nullptr}, {0, nullptr}, {1, nullptr}, {2, zwei}, {3, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nummer);
        EXPECT_EQ(dev->GetSchaltuhr(system, c.nummer), c.found);
        EXPECT_EQ(dev->GetPointerSchaltuhr(system, c.nummer), c.found);
        if (c.nummer != 2) {
            // Deleting an absent or out-of-range number reports false. Number 2 is skipped so that
            // switch 2 stays for the checks below.
            EXPECT_FALSE(dev->DeleteSchaltuhr(system, c.nummer));
        }
    }
    // Without a system object no time switch is found.
    EXPECT_EQ(dev->GetPointerSchaltuhr(nullptr, 2), nullptr);
    // Numbers other than 1 and 2 are refused by create, by modify and by an Art 17 message
    // carrying the number in Wert. Afterwards the single time-switch record is still the only one.
    for (int n : {0, 3, -2}) {
        EXPECT_FALSE(dev->CreateSchaltuhr(main.handle, system, n, true)) << n;
        EXPECT_FALSE(dev->ModifySchaltuhr(main.handle, system, n)) << n;
        tagRecUserDeviceMessage r;
        r.Sender = system;
        r.Art = 17;
        r.Wert = n;
        EXPECT_FALSE(dev->UserDeviceMessage(main.handle, &r)) << n;
    }
    EXPECT_EQ(Records(dtSchaltuhr).size(), 1u);
    // The handlers serve no request.
    for (int art : {0, 17, 21, 23}) {
        tagRecUserDeviceMessage r;
        r.Sender = zwei;
        r.Art = static_cast<std::int8_t>(art);
        // result is set to true before each call, so finding it false proves the handler wrote it
        // even while refusing the request.
        bool result = true;
        EXPECT_FALSE(dev->UserDeviceMessage_Schaltuhr(main.handle, &r, &result));
        EXPECT_FALSE(result);
        result = true;
        EXPECT_FALSE(dev->WmUserDatenTransport_Schaltuhr(main.handle, &r, &result));
        EXPECT_FALSE(result);
        result = true;
        EXPECT_FALSE(dev->UserDeviceMessage_IrFernbedienung(main.handle, &r, &result));
        EXPECT_FALSE(result);
        result = true;
        EXPECT_FALSE(dev->WmUserDatenTransport_IrFernbedienung(main.handle, &r, &result));
        EXPECT_FALSE(result);
    }
}

TEST_F(Schaltuhren, FactoryTakesTheNumberAndTheSlotsFromTheRecord)
{
    // Each record gets a fresh handle from 31001 on, so FindHandle after the factory returns
    // exactly the object built from that record.
    int handle = 31000;
    const struct {
        int nummer;
        bool findable;
    } cases[] = {{2, true}, {1, true}, {5, false}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nummer);
        TDatenStruktur r;
        r.Typ = dtSchaltuhr;
        r.Handle = ++handle;
        r.Parent = system->GetHandle();
        r.System = system->GetSystemHandle();
        r.Name = "gespeichert";
        r.Param3 = c.nummer;
        // Entries are split by ';' and fields by ':'. The first field is the slot, the second
        // Stunde, the fourth Wochentag (8 reads as MontagBisFreitag) and the sixth Wert. The entry
        // "x" cannot be read and is skipped.
        r.String1 = "3:6:30:8:0:1;7:22:0:10:1:40;x";
        *dev->GetDatenSatz(r.System, r.Parent, r.Handle) = r;
        EXPECT_TRUE(dev->InitDaten_Schaltuhr(r));
        auto* uhr = dynamic_cast<TSchaltuhr*>(dev->FindHandle(handle));
        ASSERT_NE(uhr, nullptr);
        EXPECT_EQ(uhr->GetSchaltuhrNummer(), c.nummer);
        EXPECT_EQ(dev->GetPointerSchaltuhr(system, c.nummer) == uhr, c.findable);
        const TMapSchaltuhrDaten& tabelle = *uhr->GetPointerMapSchaltDaten();
        ASSERT_EQ(tabelle.size(), 2u) << "the unreadable entry is passed over";
        EXPECT_EQ(tabelle.at(3).Stunde, 6);
        EXPECT_EQ(tabelle.at(3).Wochentag, T_DB_EnumSchaltuhr::MontagBisFreitag);
        EXPECT_EQ(tabelle.at(7).Wert, 40);
        // Written back: the slots in use; an editor's change reaches the record.
        (*uhr->GetPointerMapSchaltDaten())[9] = {12, 15, T_DB_EnumSchaltuhr::Samstag, 2, 3};
        (*uhr->GetPointerMapSchaltDaten())[10] = {};  // free
        ASSERT_TRUE(dev->WriteData(uhr));
        EXPECT_EQ(dev->GetDatenSatz(uhr)->String1, "3:6:30:8:0:1;7:22:0:10:1:40;9:12:15:6:2:3");
        // DeleteObjects sits left of ||, so it runs in every pass. Its result only decides the
        // check for the numbers the lookup cannot find.
        EXPECT_TRUE(uhr->DeleteObjects() || c.findable);
        if (!c.findable) {
            // A time switch of no valid number can still go with the stored data.
            EXPECT_TRUE(uhr->DeleteObjects());
        }
    }
    // The time-switch factory refuses records of any of these other types.
    for (short typ : {dtSzene, dtIrFernbedienung, dtQeltoSystem}) {
        TDatenStruktur r;
        r.Typ = typ;
        r.Handle = ++handle;
        EXPECT_FALSE(dev->InitDaten_Schaltuhr(r)) << typ;
    }
    // With false, GetText gives the data-format texts (2 is "Szenenabruf"); with true, the
    // value-type texts. Index 3 with true gives an empty text.
    EXPECT_EQ(TSchaltuhr::GetText(false, 2), "Szenenabruf");
    EXPECT_EQ(TSchaltuhr::GetText(true, 1), "0..100 %");
    EXPECT_EQ(TSchaltuhr::GetText(true, 3), "");
}

// ---------------------------------------------------------------- IR

namespace {

// One device per type number and key count.
class IrFernbedienung : public DeviceTest, public ::testing::WithParamInterface<std::tuple<int, int>> {
protected:
    // The fixture builds its device from TypeNumber and Keys; here both come from the test
    // parameter.
    int TypeNumber() const override { return std::get<0>(GetParam()); }
    int Keys() const override { return std::get<1>(GetParam()); }
};

}  // namespace

TEST_P(IrFernbedienung, MadeByTheTypeBitSizedByTheKeys)
{
    ASSERT_TRUE(dev->CreateNewDevice(main.handle));
    TQeltoSystem* system = dev->GetPointerFromSystem();
    auto* ir = dynamic_cast<TIrFernbedienung*>(dev->GetPointerFromDatenTyp(system, dtIrFernbedienung));
    // Bit 0x20 of the type number decides. 116 (0x74), 52, 54 and 118 have it and get exactly one
    // remote control; 84 (0x54) and 22 (0x16) get none.
    const bool hatIr = (TypeNumber() & 0x20) != 0;
    ASSERT_EQ(ir != nullptr, hatIr);
    EXPECT_EQ(Records(dtIrFernbedienung).size(), hatIr ? 1u : 0u);
    if (!hatIr) {
        // Only stored records bring one in: the factory does not ask the bit.
        TDatenStruktur r;
        r.Typ = dtIrFernbedienung;
        r.Handle = 32000;
        // Built from a stored record, the remote control is made even where the type has no such
        // bit. The create call below then still finds none under the system object and succeeds.
        EXPECT_TRUE(dev->InitDaten_IrFernbedienung(r));
        EXPECT_TRUE(dev->CreateIrFernbedienung(main.handle, system, false)) << "none below the system object";
        return;
    }
    const int keys = system->GetAnzahlTasten();
    EXPECT_EQ(ir->GetName(false), "IR-Fernbedienung");
    EXPECT_EQ(ir->GetPosId(), 10);
    EXPECT_EQ(ir->GetAnzahlTasten(), keys);
    // One grid row per key, capped at ten: ten keys give ten rows, twelve would also give ten.
    ASSERT_EQ(ir->GetParamTabelle().size(), static_cast<std::size_t>(std::min(keys, 10)));
    EXPECT_EQ(ir->GetParamTabelle().front().Name, "IR-Kanal Taste 1");
    EXPECT_EQ(ir->GetKanal(1), 1);
    // A fresh remote control maps key 1 to channel 1. A key past the key count gives -1.
    EXPECT_EQ(ir->GetKanal(keys + 1), -1);
    // A second create with one present is refused and adds no record.
    EXPECT_FALSE(dev->CreateIrFernbedienung(main.handle, system, true)) << "present";
    EXPECT_EQ(Records(dtIrFernbedienung).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(TypUndTasten, IrFernbedienung,
                         ::testing::Values(std::make_tuple(116, -1), std::make_tuple(52, 2), std::make_tuple(54, 10),
                                           std::make_tuple(118, 10), std::make_tuple(84, -1),
                                           std::make_tuple(22, 6)));

TEST_F(DeviceTest, IrRemoteControlNeedsKeysAndRebuildsFromItsRecord)
{
    ASSERT_TRUE(dev->CreateNewDevice(main.handle));
    TQeltoSystem* system = dev->GetPointerFromSystem();
    TDatenStruktur r;
    r.Typ = dtIrFernbedienung;
    r.Handle = 33000;
    r.Name = "gespeichert";
    r.Param1 = 10;
    r.Param2 = 4;
    r.Param4 = 17;  // key 2 on channel 17
    EXPECT_TRUE(dev->InitDaten_IrFernbedienung(r));
    auto* ir = dynamic_cast<TIrFernbedienung*>(dev->FindHandle(33000));
    ASSERT_NE(ir, nullptr);
    EXPECT_EQ(ir->GetKanal(2), 17);
    // The key count comes from the record's Param2, not from the system object.
    EXPECT_EQ(ir->GetAnzahlTasten(), 4);
    r.Typ = dtSchaltuhr;
    r.Handle = 33001;
    // The same record, retyped as a time switch, is refused by the IR factory.
    EXPECT_FALSE(dev->InitDaten_IrFernbedienung(r));

    // More keys than the record has room for: ten rows.
    system->SetAnzahlTasten(12);
    ASSERT_TRUE(dev->CreateIrFernbedienung(main.handle, system, false)) << "type 84: none made with the device";
    auto* gross = dynamic_cast<TIrFernbedienung*>(dev->GetPointerFromDatenTyp(system, dtIrFernbedienung));
    ASSERT_NE(gross, nullptr);
    EXPECT_EQ(gross->GetParamTabelle().size(), 10u);
    EXPECT_EQ(gross->GetKanal(11), -1);

    // No keys: neither made nor rebuilt.
    system->SetAnzahlTasten(0);
    r.Typ = dtIrFernbedienung;
    r.Handle = 33002;
    EXPECT_FALSE(dev->InitDaten_IrFernbedienung(r));
    EXPECT_EQ(dev->FindHandle(33002), nullptr);
    EXPECT_FALSE(dev->CreateIrFernbedienung(main.handle, system, false));
    EXPECT_FALSE(dev->CreateIrFernbedienung(main.handle, nullptr, false));
}

// ------------------------------------------------------------ bad stored data

namespace {

class GespeicherteDaten : public DeviceTest {
protected:
    int TypeNumber() const override { return 116; }  // four keys, IR receiver, clock
};

}  // namespace

TEST_F(GespeicherteDaten, OddTimeSwitchAndIrRecordsAreKeptOnSaving)
{
    ASSERT_TRUE(dev->GetDataFromServer(main.handle, true));
    TQeltoSystem* system = dev->GetPointerFromSystem();
    // Row 4 is time switch 1, so the saved data holds a time-switch record for the edit below.
    ASSERT_TRUE(system->ParameterEingabe(4, "Ja"));
    ASSERT_TRUE(dev->WriteBlob());
    const std::string blob = Blob();
    const std::string db = Section(blob, "DB");
    // Time switch 1 numbered 5, and a system object without keys.
    std::string changed;
    // Each line of the DB section is split into fields, edited and joined again with commas and
    // CRLF. Rows whose third field is "6584" get field 8 set to "5"; rows with "111" get field 7
    // set to "0".
    for (const std::string& line : Lines(db)) {
        std::vector<std::string> f = Fields(line);
        if (f.size() > 8 && f[2] == "6584")
            f[8] = "5";
        if (f.size() > 8 && f[2] == "111")
            f[7] = "0";
        for (std::size_t i = 0; i < f.size(); ++i)
            changed += (i ? "," : "") + f[i];
        changed += "\r\n";
    }
    // Drops the CRLF written after the last line.
    changed.resize(changed.size() - 2);
    std::string stored = blob;
    // Puts the edited section in place of the original inside the whole blob before it is stored.
    stored.replace(stored.find(db), db.size(), changed);
    ASSERT_TRUE(StoreBlob(stored));

    // With scripted boxes, every box the load raises lands in Log(), where the count below finds
    // it.
    ui::Modal().Reset();
    ui::Modal().SetScripted(true);
    auto again = NewDevice();
    ASSERT_TRUE(again->GetDataFromServer(main.handle, false));
    // The IR remote control cannot be built without keys: the box says so.
    EXPECT_EQ(std::count_if(Log().begin(), Log().end(),
                            [](const std::string& l) { return l.find("Unbekannter Typ: 6586") != std::string::npos; }),
              1)
        << (Log().empty() ? "" : Log().front());
    TDataBasis* sys = again->GetDevice();
    std::list<TDataBasis*> uhren;
    again->GetAllPointerFromDatentyp(dtSchaltuhr, &uhren, sys, false);
    // The record numbered 5 is still rebuilt as a time switch, but no lookup by 1, 2 or 5 returns
    // it.
    ASSERT_EQ(uhren.size(), 1u) << "rebuilt";
    for (int n : {1, 2, 5})
        EXPECT_EQ(again->GetPointerSchaltuhr(sys, n), nullptr) << n;
    ASSERT_TRUE(again->WriteBlob());
    // Sorting both line lists compares content regardless of write order. The save must write back
    // every edited line, including the IR record that could not be built.
    std::vector<std::string> before = Lines(changed), after = Lines(Section(Blob(), "DB"));
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before) << "nothing lost";
    main.dev = dev.get();
}
