// Import of device data into the display device: the split of a group
// address, the move of imported links to the addresses the check chose,
// the links kept and dropped, all or nothing when a write of the project
// fails at any step, and the refusal of broken data.
#include "tests/device/ImportFixture.h"

#include "app/TextCatalogue.h"
#include "devicedata/ImportDaten.h"
#include "platform/marvoetsh/GrpAdr.h"
#include "platform/basedlg/BaseDlg.h"
#include "platform/dovralib/QeltoSystem.h"
#include "platform/marvoetsh/ObjektBasis.h"
#include "platform/previewlib/PreviewLib.h"

#include <cstring>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

namespace {

TEST(ImportGroupAddress, Split)
{
    struct Case {
        int address;
        bool three;
        short main, middle, sub;
    } cases[] = {
        {0, true, 0, 0, 0},          {0, false, 0, 0, 0},        {0x7FFF, true, 15, 7, 255},
        {0x7FFF, false, 15, 0, 2047}, {0xFFFF, true, 31, 7, 255}, {0xFFFF, false, 31, 0, 2047},
        {kGa101, true, 1, 0, 1},     {0x0A05, true, 1, 2, 5},    {0x0A05, false, 1, 0, 0x205},
    };
    for (const Case& c : cases) {
        short main = -1, middle = -1, sub = -1;
        TDeviceInstanzQelto::GetMainMiddleAndSubGroupAddr(c.address, c.three, main, middle, sub);
        EXPECT_EQ(main, c.main) << c.address << " " << c.three;
        EXPECT_EQ(middle, c.middle) << c.address << " " << c.three;
        EXPECT_EQ(sub, c.sub) << c.address << " " << c.three;
    }
}

// The device's own data, its links moved on since: the import brings back
// the links of the data, in the project too, and drops the project's others;
// a link to an address the project lacks goes when the check drops it.
TEST_F(Import, KeepsExistingAddressesAndUnlinksTheRest)
{
    Link(57, kGa101);
    Link(58, kGa102);
    Link(58, kGa201);
    // 150 uses an address the project lacks; the check drops it.
    Link(150, kGa103);
    quelle = Export();
    const std::string fremd = std::to_string(kGa103);
    quelle = Aendere(quelle, [&](const std::string& line) {
        auto f = Fields(line);
        if (f[2] == "806" && f[20] == fremd)
            f[20] = std::to_string(kGaNeu);
        std::string out;
        for (const auto& x : f)
            out += (out.empty() ? "" : ",") + x;
        return out;
    });
    Unlink(57, kGa101);
    Link(57, kGa103);
    Pruefung({{kGaNeu, 0}});
    ASSERT_EQ(Importiere(quelle), TImportErgebnis::Importiert);
    EXPECT_EQ(HostLinks(57), std::vector<unsigned>{kGa101});
    EXPECT_EQ(HostLinks(58), (std::vector<unsigned>{kGa102, kGa201}));
    EXPECT_EQ(HostLinks(150), std::vector<unsigned>{});
    EXPECT_EQ(DeviceLinks(57), std::vector<unsigned>{kGa101});
    EXPECT_EQ(DeviceLinks(58), (std::vector<unsigned>{kGa102, kGa201}));
    EXPECT_EQ(DeviceLinks(150), std::vector<unsigned>{});
    EXPECT_EQ(DM->SwCreatedVersion.find(LoadCatalogueText(9323)) != std::string::npos, true);
}

// Without group addresses nothing is linked and every link goes.
TEST_F(Import, WithoutGroupAddressesDropsEveryLink)
{
    Link(57, kGa101);
    Link(58, kGa102);
    quelle = Export();
    int gefragt = 0;
    RunImportGaCheck = [&](auto&, auto*, bool, bool, auto*, auto*) { return ++gefragt, 1; };
    ASSERT_EQ(Importiere(quelle, false), TImportErgebnis::Importiert);
    EXPECT_EQ(gefragt, 0);
    for (int nummer : {57, 58, 150, 151, 73}) {
        EXPECT_EQ(HostLinks(nummer), std::vector<unsigned>{}) << nummer;
        EXPECT_EQ(DeviceLinks(nummer), std::vector<unsigned>{}) << nummer;
    }
}

// The check's targets are applied in one pass from each record's own
// address: a chain of moves moves each address once, a swap swaps, and a
// target 0 clears the continuation records too.
TEST_F(Import, ReplacementMap)
{
    struct Case {
        const char* name;
        std::map<unsigned long, unsigned long> ziele;
        std::vector<unsigned> o57, o58;
    } cases[] = {
        {"chain", {{kGa101, kGa102}, {kGa102, kGa103}}, {kGa102}, {kGa103, kGa201}},
        {"swap", {{kGa101, kGa102}, {kGa102, kGa101}}, {kGa102}, {kGa101, kGa201}},
        {"to 0 with children", {{kGa201, 0}}, {kGa101}, {kGa102}},
        {"to 0 first link", {{kGa102, 0}}, {kGa101}, {kGa201}},
    };
    Link(57, kGa101);
    Link(58, kGa102);
    Link(58, kGa201);
    quelle = Export();
    for (const Case& c : cases) {
        Pruefung(c.ziele);
        ASSERT_EQ(Importiere(quelle), TImportErgebnis::Importiert) << c.name;
        EXPECT_EQ(HostLinks(57), c.o57) << c.name;
        EXPECT_EQ(HostLinks(58), c.o58) << c.name;
        EXPECT_EQ(DeviceLinks(57), c.o57) << c.name;
        EXPECT_EQ(DeviceLinks(58), c.o58) << c.name;
    }
}

// Addresses the check asks for are made in the project and linked.
TEST_F(Import, CreatesTheAddressesTheCheckAsksFor)
{
    Link(57, kGa101);
    quelle = Export();
    Pruefung({{kGa101, kGaNeu}}, {{static_cast<int>(kGaNeu), "Neu"}});
    ASSERT_EQ(Importiere(quelle), TImportErgebnis::Importiert);
    EXPECT_EQ(HostLinks(57), std::vector<unsigned>{kGaNeu});
    EXPECT_EQ(DeviceLinks(57), std::vector<unsigned>{kGaNeu});
}

// A cancel in the check is neither success nor failure, and nothing changed.
TEST_F(Import, CancelInTheCheckChangesNothing)
{
    ExportiertUndVerschoben(kGa101, kGa102);
    const auto records = Alles();
    const std::string host = Host();
    Pruefung({}, {{static_cast<int>(kGaNeu), "Neu"}}, 2);
    EXPECT_EQ(Importiere(quelle), TImportErgebnis::Abgebrochen);
    EXPECT_EQ(Alles(), records);
    EXPECT_EQ(Host(), host);
}

// Groups of the project that cannot be read (after a store, which makes the
// device read them again) would make every imported address look missing:
// the import is refused before the check, and the choice of an object's
// addresses, whose OK would drop links it cannot show, does not open.
TEST_F(Import, GroupsThatCannotBeReadRefuseTheImportAndTheChoice)
{
    Link(57, kGa101);
    Link(57, kGa102);
    quelle = Export();
    const auto records = Alles();
    const std::string host = Host();
    int gefragt = 0;
    RunImportGaCheck = [&](auto&, auto*, bool, bool, auto*, auto*) { return ++gefragt, 1; };
    RunSelGrpAddrDialog = [&](TDeviceInstanz&, TEtsObjekt*, std::vector<RecGroupAddress>& links) {
        links.clear();
        return ++gefragt, true;
    };
    for (const std::string table : {"main_group", "middle_group", "sub_group"}) {
        SCOPED_TRACE(table);
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        dev->ForgetGrpAdr();
        ASSERT_TRUE(db.Exec(("ALTER TABLE " + table + " RENAME TO weg;").c_str()));
        const TImportErgebnis ergebnis = Importiere(quelle);
        const bool gewaehlt = dev->OpenDlgGrpAdrToObject(Objekt(57));
        ASSERT_TRUE(db.Exec(("ALTER TABLE weg RENAME TO " + table + ";").c_str()));
        EXPECT_EQ(ergebnis, TImportErgebnis::Abgelehnt);
        EXPECT_FALSE(gewaehlt);
        EXPECT_EQ(gefragt, 0);
        EXPECT_EQ(Alles(), records);
        EXPECT_EQ(Host(), host);
        ASSERT_EQ(Log().size(), 2u);
        EXPECT_NE(Log()[0].find(LoadCatalogueText(31784)), std::string::npos) << Log()[0];
        EXPECT_EQ(Log()[1], "MessageBox|Fehler|" + LoadCatalogueText(31784) + "|Warning|OK|unscripted:OK");
    }
    // Readable again, the groups are read anew.
    EXPECT_EQ(Importiere(quelle), TImportErgebnis::Importiert);
    EXPECT_EQ(HostLinks(57), (std::vector<unsigned>{kGa101, kGa102}));
    RunSelGrpAddrDialog = nullptr;
}

// An error once the project may change (here thrown by the group-address
// check) sets back what was done and names the cause: the import failed and
// device and project stay as they were.
TEST_F(Import, AnErrorAfterTheCheckSetsBackAndSaysWhy)
{
    ExportiertUndVerschoben(kGa101, kGa103);
    const auto records = Alles();
    const std::string host = Host();
    RunImportGaCheck = [](auto&, auto*, bool, bool, auto*, auto*) -> int {
        throw std::runtime_error("Datenbank gesperrt");
    };
    ui::Modal().Reset();
    ui::Modal().SetScripted(true);
    EXPECT_EQ(Importiere(quelle), TImportErgebnis::Fehlgeschlagen);
    EXPECT_EQ(Alles(), records);
    EXPECT_EQ(Host(), host);
    bool named = false;
    for (const std::string& line : Log())
        named = named || line.find("Datenbank gesperrt") != std::string::npos;
    EXPECT_TRUE(named) << ::testing::PrintToString(Log());
}

// A write of the project failing at any step: the device keeps its records,
// the project is set back, the user is told.
TEST_F(Import, AllOrNothingWhenAWriteFails)
{
    Link(57, kGa101);
    Link(58, kGa102);
    Link(58, kGa201);
    quelle = Export();
    // The device moves on: other links, another display setting.
    Unlink(57, kGa101);
    Link(57, kGa103);
    Link(150, kGa101);
    ASSERT_TRUE(dev->AddEtsObjectByDisplayOrder(4100, 2, -300, dev->GetDevice(), false));
    // The address the check asks for exists already: a failed import leaves
    // the addresses it made, and this one is then made by none.
    ASSERT_NE(dev->CreateGrpAddr(31, 7, 200, "Neu"), nullptr);
    Pruefung({{kGa201, kGaNeu}}, {{static_cast<int>(kGaNeu), "Neu"}});

    // Fail the k-th write for every k until an import needs fewer writes.
    for (int k = 1;; ++k) {
        SCOPED_TRACE(k);
        const auto vorher = Alles();
        const std::string hostVorher = Host();
        int n = 0;
        bool gescheitert = false;
        cdi->WriteGate = [&](const char*) {
            if (++n == k && !gescheitert) {
                gescheitert = true;
                return false;
            }
            return true;
        };
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        const TImportErgebnis e = Importiere(quelle);
        cdi->WriteGate = nullptr;
        if (!gescheitert) {
            EXPECT_EQ(e, TImportErgebnis::Importiert);
            EXPECT_GT(k, 5);
            break;
        }
        EXPECT_EQ(e, TImportErgebnis::Fehlgeschlagen);
        EXPECT_EQ(Alles(), vorher);
        EXPECT_EQ(Host(), hostVorher);
        bool gemeldet = false, offen = false;
        for (const auto& l : Log()) {
            gemeldet = gemeldet || l.find("Der Import ist fehlgeschlagen") != std::string::npos ||
                       l.find("Fehler beim GAs anlegen") != std::string::npos;
            offen = offen || l.find("Im Projekt konnte nicht") != std::string::npos;
        }
        EXPECT_TRUE(gemeldet);
        EXPECT_FALSE(offen);
        ASSERT_LT(k, 200);
    }
    EXPECT_EQ(HostLinks(57), std::vector<unsigned>{kGa101});
    EXPECT_EQ(HostLinks(58), (std::vector<unsigned>{kGa102, kGaNeu}));
    EXPECT_EQ(HostLinks(150), std::vector<unsigned>{});
    EXPECT_EQ(DisplayOrderValue(4100), 1);
}

// Broken data: each refused with a German message, nothing changed.
TEST_F(Import, BadInput)
{
    Link(57, kGa101);
    quelle = Export();
    auto ersetze = [&](std::string text, const std::string& von, const std::string& zu) {
        const auto p = text.find(von);
        EXPECT_NE(p, std::string::npos) << von;
        if (p != std::string::npos)
            text.replace(p, von.size(), zu);
        return text;
    };
    auto ersteZeile = [&](const std::function<std::string(std::vector<std::string>&)>& f) {
        bool erste = true;
        return Aendere(quelle, [&](const std::string& line) {
            if (!erste)
                return line;
            erste = false;
            auto fields = Fields(line);
            return f(fields);
        });
    };
    auto join = [](const std::vector<std::string>& f) {
        std::string out;
        for (const auto& x : f)
            out += (out.empty() ? "" : ",") + x;
        return out;
    };
    // The system record.
    std::string system;
    for (const auto& line : Lines(Section(quelle, "DB")))
        if (line.size() > 2 && line[0] != '#' && Fields(line)[2] == "111")
            system = line;
    ASSERT_FALSE(system.empty());
    const std::string versionLine = "Version=" + dev->GetVersion();

    struct Case {
        const char* name;
        std::string daten;
        int text;  // the catalogue text the message starts with (its first words)
    } cases[] = {
        {"truncated", quelle.substr(0, quelle.find("</DB>") - 10), 9233},
        {"no Version section", ersetze(ersetze(quelle, "<Version>", "<Versio>"), "</Version>", "</Versio>"), 9229},
        {"no DB section", ersetze(ersetze(quelle, "<DB>", "<DX>"), "</DB>", "</DX>"), 9229},
        {"no Version value", ersetze(quelle, versionLine, "Versionx=1"), 9118},
        {"other device type", ersetze(quelle, "MARVO/Dovra_84", "MARVO/Dovra_86"), 9127},
        {"other data version", ersetze(quelle, "SX Version:0.05", "SX Version:0.09"), 9318},
        {"40 items", ersteZeile([&](auto& f) { f.pop_back(); return join(f); }), 31802},
        {"42 items", ersteZeile([&](auto& f) { f.push_back("x"); return join(f); }), 31802},
        {"duplicate handle", ersetze(quelle, system, system + "\r\n" + system), 31803},
        {"Next cycle", ersteZeile([&](auto& f) { f[5] = f[0]; return join(f); }), 31804},
        {"section tag in a text", ersteZeile([&](auto& f) { f[1] = "A</DB>B"; return join(f); }), 31805},
        {"no system record", ersetze(quelle, system + "\r\n", ""), 31806},
        {"NUL in a record", ersteZeile([&](auto& f) { f[1] = std::string("A\0B", 3); return join(f); }), 9237},
        {"huge", quelle + std::string(importdaten::MaxBytes, ' '), 31801},
        // Data the device cannot hold, though the version line names its
        // type: another number of keys than its four, an IR remote control
        // it lacks.
        {"six keys into four", ersetze(quelle, system, [&] {
             auto f = Fields(system);
             f[7] = "6";
             return join(f);
         }()), 31884},
        {"two keys into four", ersetze(quelle, system, [&] {
             auto f = Fields(system);
             f[7] = "2";
             return join(f);
         }()), 31884},
        {"IR remote without IR receiver", Aendere(quelle, [&, done = false](const std::string& line) mutable {
             auto f = Fields(line);
             if (done || f[2] != "6551")
                 return line;
             done = true;
             f[2] = "6586";
             return join(f);
         }), 31885},
        {"group address beyond 16 bits", Aendere(quelle, [&](const std::string& line) {
             auto f = Fields(line);
             if (f[2] == "806" && f[20] == std::to_string(kGa101))
                 f[20] = std::to_string(kGa101 + 0x10000);
             return join(f);
         }), 31920},
    };
    const auto records = Alles();
    const std::string host = Host();
    for (const Case& c : cases) {
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        EXPECT_EQ(Importiere(c.daten), TImportErgebnis::Abgelehnt) << c.name;
        std::string erwartet = LoadCatalogueText(c.text);
        erwartet = erwartet.substr(0, erwartet.find('%'));
        erwartet = erwartet.substr(0, erwartet.find('\n'));
        bool gemeldet = false;
        for (const auto& l : Log())
            gemeldet = gemeldet || l.find(erwartet) != std::string::npos;
        EXPECT_TRUE(gemeldet) << c.name << ": " << erwartet << "\n" << (Log().empty() ? "" : Log().back());
        EXPECT_EQ(Alles(), records) << c.name;
        EXPECT_EQ(Host(), host) << c.name;
    }
}

// The alignment's steps as the project sees them: every write under the
// progress dialog of the step that makes it, the links of a chain of three
// made in chain order, the system record taking this device's id.
TEST_F(Import, StepsOfTheAlignment)
{
    Link(57, kGa101);
    Link(58, kGa102);
    Link(58, kGa201);
    Link(58, kGa103);
    quelle = Export();
    const std::string name58 = Objekt(58)->GetName(false);
    // The data come from another device; this one has moved on since.
    quelle = Aendere(quelle, [&](const std::string& line) {
        auto f = Fields(line);
        if (f[2] != "111")
            return line;
        f[9] = "777";  // Param4: the ETS device id
        std::string out;
        for (const auto& x : f)
            out += (out.empty() ? "" : ",") + x;
        return out;
    });
    Unlink(57, kGa101);
    Unlink(58, kGa201);
    ASSERT_TRUE(dev->AddEtsObjectByDisplayOrder(4100, 2, -300, dev->GetDevice(), false));

    struct Schreiben {
        std::string was;
        RecDlgProgress stand;
        bool offen;
    };
    std::vector<Schreiben> schreiben;
    cdi->WriteGate = [&](const char* was) {
        schreiben.push_back({was, GetDlgProgressState(), IsDlgProgressOpen()});
        return true;
    };
    ASSERT_EQ(Importiere(quelle), TImportErgebnis::Importiert);
    cdi->WriteGate = nullptr;
    EXPECT_FALSE(IsDlgProgressOpen());

    const std::string lade = LoadCatalogueText(9148) + "\n";
    const std::map<std::string, std::pair<int, std::string>> erwartet = {
        {"CoUnlinkObjectFromSubGroup", {1, lade + LoadCatalogueText(11054)}},
        {"CoSetDeviceParameterValueLong", {2, lade + LoadCatalogueText(11056)}},
        {"CoLinkObjectToSubGroup", {3, lade + LoadCatalogueText(9029) + ": "}},
    };
    std::set<std::string> gesehen;
    for (const Schreiben& w : schreiben) {
        const auto it = erwartet.find(w.was);
        if (it == erwartet.end())
            continue;
        gesehen.insert(w.was);
        EXPECT_TRUE(w.offen) << w.was;
        EXPECT_EQ(w.stand.Caption, LoadCatalogueText(9018)) << w.was;
        EXPECT_EQ(w.stand.Max, 6) << w.was;
        EXPECT_EQ(w.stand.Position, it->second.first) << w.was;
        EXPECT_EQ(w.stand.Text.substr(0, it->second.second.size()), it->second.second) << w.was;
    }
    EXPECT_EQ(gesehen.size(), erwartet.size());
    // Each object's links are made under its name.
    bool unter58 = false;
    for (const Schreiben& w : schreiben)
        unter58 = unter58 || (w.was == std::string("CoLinkObjectToSubGroup") &&
                              w.stand.Text == lade + LoadCatalogueText(9029) + ": " + name58);
    EXPECT_TRUE(unter58);

    EXPECT_EQ(HostLinks(58), (std::vector<unsigned>{kGa102, kGa201, kGa103}));
    EXPECT_EQ(DeviceLinks(58), (std::vector<unsigned>{kGa102, kGa201, kGa103}));
    EXPECT_EQ(HostLinks(57), std::vector<unsigned>{kGa101});
    EXPECT_EQ(DisplayOrderValue(4100), 1);
    const auto system = Records(111);
    ASSERT_EQ(system.size(), 1u);
    EXPECT_EQ(system[0].Param4, std::int32_t{record.DeviceId});
}

// Texts of older installations (Windows-1252) arrive as UTF-8.
TEST_F(Import, Windows1252TextsAreDecoded)
{
    quelle = Export();
    const std::string name = Objekt(57)->GetName(false);
    bool erste = true;
    quelle = Aendere(quelle, [&](const std::string& line) {
        auto f = Fields(line);
        if (!erste || f[2] != "806")
            return line;
        erste = false;
        f[1] = "K\xFC" "che";
        std::string out;
        for (const auto& x : f)
            out += (out.empty() ? "" : ",") + x;
        return out;
    });
    ASSERT_EQ(Importiere(quelle), TImportErgebnis::Importiert);
    bool gefunden = false;
    for (const auto& r : Records(806))
        gefunden = gefunden || r.Name == "Küche";
    EXPECT_TRUE(gefunden);
}

// The number of keys is the project's, not what the stored data claim: a
// device whose stored data name fewer keys (taken in on another road) takes
// its own data of four keys back, and data of fewer keys than the project
// gives it are refused.
TEST_F(Import, KeyCountIsTheProjects)
{
    quelle = Export();
    auto mitTasten = [&](int n) {
        return Aendere(quelle, [&](const std::string& line) {
            auto f = Fields(line);
            if (f[2] != "111")
                return line;
            f[7] = std::to_string(n);  // Param2: the number of keys
            std::string out;
            for (const auto& x : f)
                out += (out.empty() ? "" : ",") + x;
            return out;
        });
    };
    ASSERT_EQ(dev->AnzahlTastenDesGeraets(), 4);
    dev->GetPointerFromSystem()->SetAnzahlTasten(1);
    EXPECT_EQ(dev->AnzahlTastenDesGeraets(), 4);
    ui::Modal().Reset();
    ui::Modal().SetScripted(true);
    EXPECT_EQ(Importiere(mitTasten(1)), TImportErgebnis::Abgelehnt);
    ASSERT_FALSE(Log().empty());
    EXPECT_NE(Log().back().find("Die Daten enthalten 1 Tasten, das Gerät hat 4."), std::string::npos) << Log().back();
    EXPECT_EQ(dev->GetPointerFromSystem()->GetAnzahlTasten(), 1);
    ASSERT_EQ(Importiere(quelle), TImportErgebnis::Importiert);
    EXPECT_EQ(dev->GetPointerFromSystem()->GetAnzahlTasten(), 4);
}

// Data of another device bring its physical address; the device keeps the
// one the project gives it, in its grid and in what it stores.
TEST_F(Import, ThePhysicalAddressStaysTheProjects)
{
    dev->PhysAdrFromProject();
    const std::string eigene = dev->GetPointerFromSystem()->GetPhysAdr();
    ASSERT_EQ(eigene, "01.01.001");
    dev->GetPointerFromSystem()->SetPhysAdr("09.09.009");
    dev->GetPointerFromSystem()->WriteDatenSatz(dev->GetDatenSatz(dev->GetPointerFromSystem()));
    quelle = Export();
    ASSERT_NE(quelle.find("09.09.009"), std::string::npos);
    ASSERT_EQ(Importiere(quelle, false), TImportErgebnis::Importiert);
    EXPECT_EQ(dev->GetPointerFromSystem()->GetPhysAdr(), eigene);
    const std::string gespeichert = Export();
    EXPECT_EQ(gespeichert.find("09.09.009"), std::string::npos);
    EXPECT_NE(gespeichert.find(eigene), std::string::npos);
}

// The rebuilt data stream keeps the imported global-parameter section.
TEST_F(Import, KeepsTheGlobalParamSection)
{
    quelle = Export() + "<GlobalParam>\r\n\r\n</GlobalParam>\r\n";
    ASSERT_EQ(Importiere(quelle), TImportErgebnis::Importiert);
    EXPECT_NE(Section(dev->DatenStream->Bytes(), "GlobalParam"), "<missing>");
    EXPECT_TRUE(DM->BlobHasGlobalParam);
}

// A device without its system object takes nothing.
TEST_F(Import, DeviceWithoutSystemObjectFailsCleanly)
{
    quelle = Export();
    auto leer = NewDevice();
    dev.swap(leer);
    const std::string host = Host();
    EXPECT_EQ(Importiere(quelle), TImportErgebnis::Abgelehnt);
    EXPECT_EQ(Host(), host);
    EXPECT_TRUE(dev->DataMapSystem.empty());
    dev.swap(leer);
    main.dev = dev.get();
}

}  // namespace

namespace {

// A display device whose rebuild or alignment fails once when armed.
class ScheiterndesGeraet : public TDeviceInstanzQelto {
public:
    using TDeviceInstanzQelto::TDeviceInstanzQelto;
    bool lesenScheitert = false;
    bool abgleichScheitert = false;
    int abgleichWirftBeim = 0;  // the call of DatenAbgleich that throws, counted down
    bool CopyDBDatenToStruktur(std::list<int>* handles) override
    {
        if (std::exchange(lesenScheitert, false))
            return false;
        return TDeviceInstanzQelto::CopyDBDatenToStruktur(handles);
    }
    bool DatenAbgleich(bool a, bool b) override
    {
        if (std::exchange(abgleichScheitert, false))
            return false;
        if (abgleichWirftBeim > 0 && --abgleichWirftBeim == 0)
            throw std::runtime_error("Abgleich");
        return TDeviceInstanzQelto::DatenAbgleich(a, b);
    }
};

class ImportRebuild : public Import {
protected:
    std::unique_ptr<TDeviceInstanzQelto> MakeDevice() override
    {
        return std::make_unique<ScheiterndesGeraet>(&main, &record, &form);
    }
    ScheiterndesGeraet& Geraet() { return static_cast<ScheiterndesGeraet&>(*dev); }
};

// The rebuild from the imported records or their alignment failing: the
// device is rebuilt from its own records, the project set back, the
// creator stamps stay.
TEST_F(ImportRebuild, FailingRebuildOrAlignmentSetsEverythingBack)
{
    Link(57, kGa101);
    DM->SwCreatedVersion = "eigene Version";
    DM->SwCreatedDate = "eigenes Datum";
    quelle = Export();
    Unlink(57, kGa101);
    Link(57, kGa102);
    struct Case {
        const char* name;
        bool ScheiterndesGeraet::*flag;
        int text;
    } cases[] = {
        {"rebuild", &ScheiterndesGeraet::lesenScheitert, 9113},
        {"alignment", &ScheiterndesGeraet::abgleichScheitert, 9097},
    };
    for (const Case& c : cases) {
        const auto records = Alles();
        const std::string host = Host();
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        Geraet().*c.flag = true;
        EXPECT_EQ(Importiere(quelle), TImportErgebnis::Fehlgeschlagen) << c.name;
        EXPECT_EQ(Alles(), records) << c.name;
        EXPECT_EQ(Host(), host) << c.name;
        EXPECT_EQ(DeviceLinks(57), std::vector<unsigned>{kGa102}) << c.name;
        EXPECT_EQ(DM->SwCreatedVersion, "eigene Version") << c.name;
        EXPECT_EQ(DM->SwCreatedDate, "eigenes Datum") << c.name;
        std::string meldungen;
        for (const auto& l : Log())
            meldungen += l + "\n";
        EXPECT_NE(meldungen.find(LoadCatalogueText(c.text).substr(0, 20)), std::string::npos) << meldungen;
        EXPECT_NE(meldungen.find("Der Import ist fehlgeschlagen"), std::string::npos) << meldungen;
    }
    ASSERT_EQ(Importiere(quelle), TImportErgebnis::Importiert);
    EXPECT_EQ(DeviceLinks(57), std::vector<unsigned>{kGa101});
    // The stamps of the data's creator, marked as imported.
    EXPECT_EQ(DM->SwCreatedDate, "eigenes Datum");
    EXPECT_EQ(DM->SwCreatedVersion, "eigene Version" + LoadCatalogueText(9323));
    EXPECT_FALSE(DM->ConvertAfterImport);
}

// The conversion that data of the older device family need after their
// import failing: the device is set back with its compiler data, the
// project too, the stamps stay.
TEST_F(ImportRebuild, FailingConversionAfterTheImportSetsEverythingBack)
{
    Link(57, kGa101);
    DM->SwCreatedVersion = "eigene Version";
    quelle = Export();
    const std::string current = "Version=" + dev->GetVersion() + "\r\n";
    quelle.replace(quelle.find(current), current.size(), "Version=SX Version:0.01 Typ:marvo/Qelto_84\r\n");
    Unlink(57, kGa101);
    Link(57, kGa102);
    dev->CompDataStream->Clear();
    dev->CompDataStream->WriteString("S0030000FC");
    const auto records = Alles();
    const std::string host = Host();
    ui::Modal().Reset();
    ui::Modal().SetScripted(true);
    // The first alignment is the import's, the second the conversion's.
    Geraet().abgleichWirftBeim = 2;
    EXPECT_EQ(Importiere(quelle), TImportErgebnis::Fehlgeschlagen);
    EXPECT_EQ(Geraet().abgleichWirftBeim, 0);
    EXPECT_EQ(Alles(), records);
    EXPECT_EQ(Host(), host);
    EXPECT_EQ(dev->CompDataStream->Bytes(), "S0030000FC");
    EXPECT_EQ(DM->SwCreatedVersion, "eigene Version");
    std::string meldungen;
    for (const auto& l : Log())
        meldungen += l + "\n";
    EXPECT_NE(meldungen.find("Der Import ist fehlgeschlagen"), std::string::npos) << meldungen;
}

// The creator stamps of the data, marked as imported; a value the data
// lack or leave empty is "unknown".
TEST_F(Import, CreatorStampsOfTheData)
{
    DM->SwCreatedVersion = "V 1.2";
    DM->SwCreatedDate = "01.02.2003";
    const std::string eigen = Export();
    struct Case {
        const char* name;
        const char* von;
        const char* zu;
        std::string version, datum;
    } cases[] = {
        {"both", nullptr, nullptr, "V 1.2", "01.02.2003"},
        {"no date", "SW-Created-Date=01.02.2003\r\n", "", "V 1.2", "unknown"},
        {"empty version", "SW-Created-Version=V 1.2", "SW-Created-Version=", "unknown", "01.02.2003"},
    };
    for (const Case& c : cases) {
        quelle = eigen;
        if (c.von) {
            const auto p = quelle.find(c.von);
            ASSERT_NE(p, std::string::npos) << c.name;
            quelle.replace(p, std::strlen(c.von), c.zu);
        }
        DM->SwCreatedVersion = "vorher";
        DM->SwCreatedDate = "vorher";
        ASSERT_EQ(Importiere(quelle), TImportErgebnis::Importiert) << c.name;
        EXPECT_EQ(DM->SwCreatedVersion, c.version + LoadCatalogueText(9323)) << c.name;
        EXPECT_EQ(DM->SwCreatedDate, c.datum) << c.name;
    }
}

// A communication object this device does not enable at the imported value,
// or one without an enabling parameter, keeps none of its foreign ids and
// links; the user is told, the rest of the import goes on. The device's own
// objects pass without a word.
TEST_F(Import, ForeignIdsAreNotKept)
{
    Link(57, kGa101);
    Link(150, kGa102);
    const std::string eigen = Export();
    const int handle150 = Objekt(150)->GetHandle();
    struct Case {
        const char* name;
        std::size_t feld;  // the item of the object 150's record changed
        const char* wert;
        bool fremd;
    } cases[] = {
        {"own data", 0, nullptr, false},
        {"object number not enabled", 9, "999", true},   // Param4
        {"no enabling parameter", 21, "0", true},        // Param16
        {"enabling parameter below 0", 21, "-5", true},  // Param16
    };
    for (const Case& c : cases) {
        quelle = Aendere(eigen, [&](const std::string& line) {
            auto f = Fields(line);
            if (!c.wert || f[0] != std::to_string(handle150))
                return line;
            f[c.feld] = c.wert;
            std::string out;
            for (const auto& x : f)
                out += (out.empty() ? "" : ",") + x;
            return out;
        });
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        ASSERT_EQ(Importiere(quelle), TImportErgebnis::Importiert) << c.name;
        bool gewarnt = false;
        for (const auto& l : Log())
            gewarnt = gewarnt || l.find("wird in diesem Gerät beim importierten Wert nicht freigegeben") !=
                                     std::string::npos;
        EXPECT_EQ(gewarnt, c.fremd) << c.name;
        EXPECT_EQ(HostLinks(57), std::vector<unsigned>{kGa101}) << c.name;
        EXPECT_EQ(HostLinks(150), c.fremd ? std::vector<unsigned>{} : std::vector<unsigned>{kGa102}) << c.name;
        bool gefunden = false;
        for (const TDatenStruktur& r : Records(806)) {
            if (r.Handle != handle150)
                continue;
            gefunden = true;
            if (!c.fremd)
                continue;
            EXPECT_EQ(r.Param3, 0) << c.name;
            EXPECT_EQ(r.Param5, 0) << c.name;
            EXPECT_EQ(r.Param10, 0) << c.name;
            EXPECT_EQ(r.Param15, 0) << c.name;
        }
        EXPECT_TRUE(gefunden) << c.name;
        // The device's own data bring the object and its link back.
        ASSERT_EQ(Importiere(eigen), TImportErgebnis::Importiert) << c.name;
        ASSERT_EQ(HostLinks(150), std::vector<unsigned>{kGa102}) << c.name;
    }
}

}  // namespace

// The file's character set and device texts are checked before the import
// decides; an import that takes nothing leaves the device with its own
// characters, its code page and its language, which the options dialog and
// the preview go by. An import that takes the data makes the file's its own.
TEST_F(Import, AnImportThatTakesNothingLeavesTheDevicesCharactersAndLanguage)
{
    Link(57, kGa101);
    std::string datei = Export();
    auto ersetze = [&](const std::string& von, const std::string& zu) {
        const auto p = datei.find(von);
        ASSERT_NE(p, std::string::npos) << von;
        datei.replace(p, von.size(), zu);
    };
    // Another code page with another first character, another language.
    ersetze("Device:Dovra CPID: 1252", "Device:Dovra CPID: 1250");
    ersetze("S10B00000000000000000000F4", "S10B0000FFFFFFFFFFFFFFFFFC");
    ersetze("LCID:0x0407", "LCID:0x0409");

    int cpid = -1;
    ASSERT_TRUE(GetCPIDFromCharacterSet(&cpid));
    ASSERT_EQ(cpid, 1252);
    ASSERT_EQ(DM->DeviceTextLcid, 1031);
    const auto zeichen = dev->CharMap;
    const std::string zeichensatz = dev->CharSetStream->Bytes();

    struct Case {
        const char* name;
        int antwort;  // of the group-address check
        bool schreibenScheitert;
        TImportErgebnis ergebnis;
    } cases[] = {
        {"check cancelled", 2, false, TImportErgebnis::Abgebrochen},
        {"a write of the project fails", 1, true, TImportErgebnis::Fehlgeschlagen},
        {"imported", 1, false, TImportErgebnis::Importiert},
    };
    for (const Case& c : cases) {
        Pruefung({}, {}, c.antwort);
        cdi->WriteGate = [&](const char*) { return !c.schreibenScheitert; };
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        ASSERT_EQ(Importiere(datei), c.ergebnis) << c.name;
        cdi->WriteGate = nullptr;
        const bool genommen = c.ergebnis == TImportErgebnis::Importiert;
        EXPECT_EQ(dev->CharSetStream->Bytes() == zeichensatz, !genommen) << c.name;
        EXPECT_EQ(dev->CharMap == zeichen, !genommen) << c.name;
        ASSERT_TRUE(GetCPIDFromCharacterSet(&cpid)) << c.name;
        EXPECT_EQ(cpid, genommen ? 1250 : 1252) << c.name;
        EXPECT_EQ(DM->DeviceTextLcid, genommen ? 1033 : 1031) << c.name;
    }
}
