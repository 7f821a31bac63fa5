/*
 * Tests the business objects against FakeMainWindow. It covers the TEibHandle handle table,
 * construction of each class from AlleKlassen, group-address objects and their Ets groups, and
 * record-line round trips. It also covers the parameter-table checks, the texts of TParamWerte,
 * grid edits through FakeGrid, global-parameter marks and paste. The fixture resets and scripts
 * ui::Modal, so a refused input shows up in LogLines, and TearDown clears it again. AndererWert
 * supplies a valid non-default input for each kind of parameter.
 */
#include "platform/basicf/DataBasis.h"
#include "platform/ets2ext/Ets2Ext.h"
#include "platform/marvoetsh/GrpAdr.h"
#include "platform/ui/Modal.h"
#include "tests/businessobjects/Classes.h"
#include "tests/businessobjects/FakeGrid.h"
#include "tests/businessobjects/FakeMainWindow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace {

class BusinessObjects : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
    }
    void TearDown() override { ui::Modal().Reset(); }

    FakeMainWindow Main;
};

// A valid value that differs from the parameter's default.
std::string AndererWert(const TParamDef& d)
{
    switch (d.Art) {
    case TParamArt::Zahl: {
        // One step above the default if that does not pass Max, else Min. With Default 50, Schritt
        // 5 and Max 100 this gives "55"; with Default 100 it gives Min.
        const int v = d.Default + d.Schritt <= d.Max ? d.Default + d.Schritt : d.Min;
        return std::to_string(v);
    }
    case TParamArt::Auswahl:
        // The next choice after the default, wrapping around: with 2 choices, default 1 gives
        // index 0.
        return d.Auswahl[static_cast<std::size_t>((d.Default + 1) % static_cast<int>(d.Auswahl.size()))];
    case TParamArt::Flag:
        return d.Default ? "0" : "1";
    case TParamArt::Text:
        // A comma and quotes, so the round trip also covers their handling in the record line.
        return "Probe, \"Text\"";
    case TParamArt::Anzeige:
    case TParamArt::Knopf:
        // Display and button rows take no typed input, so these give "".
        break;
    }
    return "";
}

}  // namespace

TEST(EibHandle, FreshHandlesAreUniqueWithinTheDevice)
{
    // New handles start above the greatest one in use: with {5, 2, 9, 9} they are 10, then 11.
    // SetHandle(20) marks 20 as used, so the next one is 21.
    TEibHandle t(std::list<int>{5, 2, 9, 9});
    t.BuildNewTable();
    EXPECT_EQ(t.GetNewHandle(), 10);
    EXPECT_EQ(t.GetNewHandle(), 11);
    t.SetHandle(20);  // a rebuilt object keeps its record's handle
    EXPECT_EQ(t.GetNewHandle(), 21);
    EXPECT_TRUE(t.IsUsed(2));
    EXPECT_FALSE(t.IsUsed(3));

    // Handles travel in 16-bit halves of messages: past the greatest the
    // smallest free one is taken; out-of-range handles of records are ignored.
    TEibHandle voll(std::list<int>{1, 2, 3, TEibHandle::MaxHandle, -4, 0, 70000});
    voll.BuildNewTable();
    EXPECT_EQ(voll.GetNewHandle(), 4);
    EXPECT_EQ(voll.GetNewHandle(), 5);
}

TEST(EibHandle, AFullTableRefusesWithAnException)
{
    std::vector<int> alle;
    for (int h = 1; h <= TEibHandle::MaxHandle; ++h)
        alle.push_back(h);
    TEibHandle t(alle);
    t.BuildNewTable();
    // Every handle from 1 to MaxHandle is taken, so a request throws E_KeinHandle instead of
    // returning a duplicate.
    EXPECT_THROW(t.GetNewHandle(), E_KeinHandle);
}

TEST_F(BusinessObjects, EveryClassIsConstructedInTheDocumentedOrderAndTakesAFreshHandle)
{
    for (const KlassenFall& k : AlleKlassen()) {
        SCOPED_TRACE(k.Klasse);
        // Two objects under the same system and parent must still get different handles.
        auto a = k.Neu(Main.Handle(), 7, 8, "Objekt A", 0);
        auto b = k.Neu(Main.Handle(), 7, 8, "Objekt B", 0);
        EXPECT_EQ(a->GetDatentyp(), k.Datentyp);
        EXPECT_EQ(a->GetSystemHandle(), 7);
        EXPECT_EQ(a->GetParentHandle(), 8);
        EXPECT_EQ(a->GetName(false), "Objekt A");
        EXPECT_GT(a->GetHandle(), 0);
        EXPECT_NE(a->GetHandle(), b->GetHandle());
        // Group-address objects take handles of their own, above the device's.
        const bool grpAdr = k.Datentyp == dtGrpAdrOrdner ||
                            (k.Datentyp >= dtMarvoGrpAdrMain && k.Datentyp <= dtMarvoGrpAdrSub);
        EXPECT_EQ(Main.HandleTable.IsUsed(a->GetHandle()), !grpAdr);
        EXPECT_EQ(a->GetHandle() > TEibHandle::MaxHandle, grpAdr);
        // An object finds itself by its own handle but not another object by that one's.
        EXPECT_EQ(a->GetPointerFromHandle(a->GetHandle()), a.get());
        EXPECT_EQ(a->GetPointerFromHandle(b->GetHandle()), nullptr);
        if (k.Gespeichert) {
            // A rebuilt object keeps its record's handle, which no new object gets.
            auto r = k.Neu(Main.Handle(), 7, 8, "Alt", 5000);
            EXPECT_EQ(r->GetHandle(), 5000);
            auto n = k.Neu(Main.Handle(), 7, 8, "Neu", 0);
            EXPECT_GT(n->GetHandle(), 5000);
        }
    }
}

TEST_F(BusinessObjects, GroupAddressObjectsLeaveEveryHandleToTheDevice)
{
    // A project of the whole address space and more: the device's table
    // stays as it is and still gives its handles; the group-address objects'
    // handles are all different and free again when their objects go.
    const std::size_t used = Main.HandleTable.Count();
    std::vector<std::unique_ptr<TMarvoGrpAdrSub>> subs;
    std::set<int> handles;
    // 70000 objects, each with its own EtsId from 1 up; the set collects their handles.
    for (int i = 0; i < 70000; ++i) {
        subs.push_back(std::make_unique<TMarvoGrpAdrSub>(Main.Handle(), 0, 0, "", 1, nullptr,
                                                         TGrpAdrDaten{i + 1, 0, 0, "Adresse", -1}));
        handles.insert(subs.back()->GetHandle());
    }
    EXPECT_EQ(handles.size(), subs.size());
    EXPECT_GT(*handles.begin(), TEibHandle::MaxHandle);
    EXPECT_EQ(Main.HandleTable.Count(), used);
    // The device table still gives out a handle of its own range.
    const int device = Main.HandleTable.GetNewHandle();
    EXPECT_LE(device, TEibHandle::MaxHandle);
    subs.clear();
    TGrpAdrOrdner folder(Main.Handle(), 0, 0, "Gruppenadressen", 1);
    // After all subs are gone, the new folder takes one of the handles they gave back.
    EXPECT_TRUE(handles.count(folder.GetHandle())) << "a handle given back is taken again";

    // A device whose every handle is taken: new group-address objects still
    // come, a new device object is refused.
    for (int h = 1; h <= TEibHandle::MaxHandle; ++h)
        Main.HandleTable.SetHandle(h);
    TMarvoGrpAdrMain main(Main.Handle(), 0, 0, "", 1, nullptr, TGrpAdrDaten{1, 1, 0, "Licht", -1});
    EXPECT_GT(main.GetHandle(), TEibHandle::MaxHandle);
    EXPECT_THROW(Main.HandleTable.GetNewHandle(), E_KeinHandle);
}

// What the group-address objects take over from their ETS groups: the name
// once (a given name wins), the numbers of each level; what a caller gives
// beside the group stays where the group knows nothing of it.
TEST_F(BusinessObjects, GroupAddressObjectsTakeOverTheirEtsGroups)
{
    // The Ets groups are filled field by field. The middle group gets no name, so its name stays
    // empty.
    TEtsMainGroup mainGroup;
    mainGroup.Data.EtsId = 70001;
    mainGroup.Data.Number = 31;
    std::strcpy(mainGroup.Data.Name, "Beleuchtung");
    TEtsMiddleGroup middleGroup;
    middleGroup.Data.EtsId = 70002;
    middleGroup.Data.Number = 7;
    TEtsSubGroup subGroup;
    subGroup.Data.EtsId = 70003;
    subGroup.Data.ObjectType = 4;
    // 31/7/255 packs to 63488 + 1792 + 255 = 65535, the highest value of a uint16.
    subGroup.Data.Address = static_cast<std::uint16_t>((31 << 11) | (7 << 8) | 255);
    // The longest name the group holds.
    const std::string lang(sizeof subGroup.Data.Name - 1, 'x');
    std::memcpy(subGroup.Data.Name, lang.c_str(), lang.size() + 1);

    TMarvoGrpAdrMain main(Main.Handle(), 0, 0, "", 1, &mainGroup);
    EXPECT_EQ(main.GetName(false), "Beleuchtung");
    // GetName(true) puts the main group's number before the name.
    EXPECT_EQ(main.GetName(true), "31 Beleuchtung");
    EXPECT_EQ(main.GetEtsId(), 70001);
    EXPECT_EQ(main.GetKomplettGrpAdr(0), 31 << 11);

    TGrpAdrDaten gegeben{1, 2, static_cast<unsigned short>((31 << 11) | (7 << 8)), "Gegeben", 9};
    TMarvoGrpAdrMiddle middle(Main.Handle(), 0, 0, "", 1, &middleGroup, gegeben);
    EXPECT_EQ(middle.GetName(false), "") << "the group's (empty) name, not the given one";
    // The 31 comes from the given full address and the 7 from the group; the empty name leaves the
    // trailing space.
    EXPECT_EQ(middle.GetName(true), "31/7 ");
    EXPECT_EQ(middle.GetEtsId(), 70002);
    EXPECT_EQ(middle.GetGrpAddr(), 7);

    TMarvoGrpAdrSub sub(Main.Handle(), 0, 0, "", 1, &subGroup);
    EXPECT_EQ(sub.GetName(false), lang);
    EXPECT_EQ(sub.GetName(true), "31/7/255 " + lang);
    // The group number of the sub comes from the low byte of the group's Address, and its type
    // from ObjectType.
    EXPECT_EQ(sub.GetGrpAddr(), 255);
    EXPECT_EQ(sub.GetSubAdrTyp(), 4);
    TMarvoGrpAdrSub benannt(Main.Handle(), 0, 0, "Eigener Name", 1, &subGroup);
    EXPECT_EQ(benannt.GetName(false), "Eigener Name");

    // Without a group the given data count; their name is kept once, as the
    // object's name, and comes back with them.
    TMarvoGrpAdrSub ohne(Main.Handle(), 0, 0, "", 1, nullptr, gegeben);
    TGrpAdrDaten zurueck = ohne.GetGrpAdrDaten();
    EXPECT_EQ(zurueck.EtsId, 1);
    EXPECT_EQ(zurueck.GrpAddr, 2);
    EXPECT_EQ(zurueck.KomplettGrpAdr, gegeben.KomplettGrpAdr);
    EXPECT_EQ(zurueck.Name, "Gegeben");
    EXPECT_EQ(zurueck.SubAdrTyp, 9);
    zurueck.Name.clear();
    zurueck.SubAdrTyp = -1;
    // An empty Name keeps the object's name, while SubAdrTyp -1 is taken over as given.
    ohne.SetGrpAdrDaten(zurueck);
    EXPECT_EQ(ohne.GetName(false), "Gegeben") << "an empty name keeps the object's";
    EXPECT_EQ(ohne.GetSubAdrTyp(), -1);
}

TEST_F(BusinessObjects, EveryStoredClassRoundTripsThroughItsRecordLine)
{
    for (const KlassenFall& k : AlleKlassen()) {
        if (!k.Gespeichert)
            continue;
        SCOPED_TRACE(k.Klasse);
        // A name with a comma tests the quoting of the record line.
        auto obj = k.Neu(Main.Handle(), 1, 1, "Name mit, Komma", 0);
        obj->SetPosId(-443);
        if (auto* e = dynamic_cast<TEtsObjekt*>(obj.get())) {
            e->SetEnableCellFlag(true);
            e->SetSpecialFlag(true);
            e->SetObjIdent(3);
            e->SetNumberSelectableGrpAdr(4);
            e->SetObjektIntValue(-17);
            e->SetObjektBoolValue(true);
            e->AddSubGroupLink(901, 0x1A07, false);
            e->AddSubGroupLink(902, 0x1A08, false);
            e->AddSubGroupLink(903, 0x1A09, false);
        }
        if (auto* s = dynamic_cast<TQeltoSystem*>(obj.get())) {
            s->SetAnzahlTasten(8);
            s->SetTastenAnordnung(3);
            s->SetSystemFlags(true, false, true, false, true, true);
            s->SetPhysAdr("01.02.003");
        }
        // Every editable parameter off its default, through the grid's road
        // (a button row is set by its dialog, not typed).
        const TParamTabelle& t = obj->GetParamTabelle();
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (t[i].Art != TParamArt::Anzeige && t[i].Art != TParamArt::Knopf) {
                // ASSERT stops the test at the first refused input, because every later comparison
                // would then be meaningless.
                ASSERT_TRUE(obj->ParameterEingabe(static_cast<int>(i), AndererWert(t[i]))) << t[i].Name;
            }
        }
        // Speichern writes through WM_USER_GETDATENSATZ into the record that Main keeps under
        // system 1, parent 1 and the object's handle.
        ASSERT_TRUE(obj->Speichern());
        TDatenStruktur* rec = Main.Find(1, 1, obj->GetHandle());
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->Typ, k.Datentyp);
        // The PosId is stored in the record's Param1 field.
        EXPECT_EQ(rec->Param1, -443);
        // A copy, so the comparison below cannot be changed by later writes to the stored record.
        const TDatenStruktur original = *rec;

        // Stored as a line, read back, rebuilt as the loader does.
        TDatenStruktur gelesen;
        // Fill parses the line that GetDatensatz produced, just as a loaded file would be read.
        gelesen.Fill(original.GetDatensatz());
        auto neu = k.Neu(Main.Handle(), gelesen.System, gelesen.Parent, gelesen.Name, gelesen.Handle);
        neu->ReadDatenSatz(gelesen);
        EXPECT_EQ(neu->GetPosId(), -443);
        TDatenStruktur wieder = gelesen;  // the object writes into its own record
        neu->WriteDatenSatz(&wieder);
        // Equal lines show that nothing was lost or changed on the way through text and back.
        EXPECT_EQ(wieder.GetDatensatz(), original.GetDatensatz());
        for (std::size_t i = 0; i < t.size(); ++i)
            EXPECT_EQ(neu->ParameterText(static_cast<int>(i)), obj->ParameterText(static_cast<int>(i))) << t[i].Name;
        if (auto* e = dynamic_cast<TEtsObjekt*>(neu.get())) {
            EXPECT_EQ(e->GetSubGroupIds(), dynamic_cast<TEtsObjekt*>(obj.get())->GetSubGroupIds());
        }
    }
}

TEST(ParamTable, InputIsCheckedAgainstTheTable)
{
    // The argument order follows the messages below: default 50, range 0 to 100, step 5. Text
    // "Zeile" allows at most 4 characters.
    const TParamDef zahl = TParamDef::Zahl("Helligkeit", TFeld::Param2, 50, 0, 100, 5);
    const TParamDef liste = TParamDef::Liste("Betriebsart", TFeld::Param3, 0, {"Heizen", "Kühlen"});
    const TParamDef flag = TParamDef::Schalter("Aktiv", TFeld::Bool1, false);
    const TParamDef text = TParamDef::Textfeld("Zeile", TFeld::String1, "", 4);
    const TParamDef anzeige = TParamDef::NurAnzeige("Nummer", TFeld::Param4);
    struct Fall {
        const TParamDef* Def;
        std::string Eingabe;
        bool Ok;
        std::string MeldungTeil;  // part of the German message when refused
    } faelle[] = {
        {&zahl, "55", true, ""},
        {&zahl, " 100 ", true, ""},
        {&zahl, "0", true, ""},
        {&zahl, "105", false, "außerhalb des gültigen Bereichs (0 bis 100)"},
        {&zahl, "-5", false, "außerhalb des gültigen Bereichs"},
        {&zahl, "52", false, "Schrittweite ist 5"},
        {&zahl, "5x", false, "keine ganze Zahl"},
        {&zahl, "", false, "keine ganze Zahl"},
        {&zahl, "99999999999", false, "keine ganze Zahl"},
        {&liste, "Kühlen", true, ""},
        {&liste, "Lüften", false, "keine gültige Auswahl für \"Betriebsart\".\nMögliche Werte: Heizen, Kühlen."},
        {&flag, "1", true, ""},
        {&flag, "vielleicht", false, "nur Ja oder Nein"},
        {&text, "äöüß", true, ""},
        {&text, "12345", false, "höchstens 4 Zeichen"},
        {&anzeige, "3", false, "kann nicht geändert werden"},
    };
    // Spaces around a number are accepted, while an int overflow and an empty input read as "keine
    // ganze Zahl". "äöüß" passes the 4-character limit, so the limit counts characters, not bytes.
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.Def->Name + " <- " + f.Eingabe);
        TParamWerte w;
        const TParamWerte vorher = w;
        std::string fehler;
        EXPECT_EQ(ParamEingabe(*f.Def, f.Eingabe, w, fehler), f.Ok);
        if (f.Ok) {
            EXPECT_TRUE(fehler.empty());
        } else {
            EXPECT_NE(fehler.find(f.MeldungTeil), std::string::npos) << fehler;
            // A refused input must leave the values exactly as they were.
            EXPECT_EQ(w, vorher);
        }
    }
    TParamWerte w;
    std::string fehler;
    ASSERT_TRUE(ParamEingabe(liste, "Kühlen", w, fehler));
    // A choice is stored as its index ("Kühlen" is 1) and shown again as its text.
    EXPECT_EQ(w.GetInt(TFeld::Param3), 1);
    EXPECT_EQ(ParamAnzeigeText(liste, w), "Kühlen");
}

// The texts of the values take memory only once one is written; copies,
// comparisons and the record must not tell the difference.
TEST_F(BusinessObjects, TextsOfTheValuesBehaveAsFiveStringsWrittenOrNot)
{
    TParamWerte leer;
    TParamWerte geschrieben;
    geschrieben.SetText(TFeld::String2, "");
    EXPECT_EQ(leer, geschrieben);
    // as_const picks the const operator[], which reads an unwritten text as "" without writing it.
    EXPECT_EQ(std::as_const(leer).String[4], "");

    TParamWerte a;
    a.SetText(TFeld::String3, "Flur");
    EXPECT_NE(a, leer);
    TParamWerte kopie = a;
    // Changing the copy leaves the source alone, so copies do not share their texts.
    kopie.String[2] = "Küche";
    EXPECT_EQ(a.GetText(TFeld::String3), "Flur");
    kopie = a;
    EXPECT_EQ(kopie, a);
    // A text cleared back to empty compares equal to one never written.
    a.String[2].clear();
    EXPECT_EQ(a, leer);
    EXPECT_EQ(kopie.GetText(TFeld::String3), "Flur");

    // Through a record and back: unwritten texts clear the record's texts.
    TDatenStruktur r;
    r.String1 = "alt";
    // Values with no text written still clear the record's texts.
    leer.InDatensatz(r);
    EXPECT_EQ(r.String1, "");
    r.String5 = "Bad";
    TParamWerte gelesen;
    gelesen.AusDatensatz(r);
    EXPECT_EQ(gelesen.GetText(TFeld::String5), "Bad");
    EXPECT_EQ(gelesen.GetText(TFeld::String1), "");
    TParamWerte wieder = gelesen;
    // Reading an empty record resets every text, so the result equals untouched values again.
    wieder.AusDatensatz(TDatenStruktur{});
    EXPECT_EQ(wieder, leer);
}

TEST_F(BusinessObjects, TheGridShowsTheParametersAndAnEditReachesTheRecord)
{
    TQeltoDisplay display(Main.Handle(), 1, 1, "Anzeige", 0);
    display.SetPosId(2);
    ASSERT_TRUE(display.Speichern());
    // The counter is reset so only the edits below are counted.
    Main.DataChanged = 0;

    FakeGrid grid;
    display.FillGrid(&grid, nullptr);
    // FillGrid must pair each BeginUpdate with an EndUpdate.
    EXPECT_EQ(grid.Updates, 0);
    ASSERT_EQ(grid.Rows.size(), 2u);
    EXPECT_EQ(grid.Rows[0].Name, "Anzeigetext Zeile 1");
    EXPECT_EQ(grid.Rows[0].Art, TParamArt::Text);
    EXPECT_EQ(display.HasInfoWindow(), 1);

    // The edit goes through ParameterEingabe into the stored record's String1 and marks the data
    // changed once.
    EXPECT_TRUE(grid.Edit(0, "Guten Tag"));
    TDatenStruktur* rec = Main.Find(1, 1, display.GetHandle());
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->String1, "Guten Tag");
    EXPECT_EQ(Main.DataChanged, 1);

    // Too long: refused with a German message, nothing changes.
    EXPECT_FALSE(grid.Edit(1, "Dieser Text ist viel zu lang"));
    EXPECT_EQ(rec->String2, "");
    EXPECT_EQ(Main.DataChanged, 1);
    ASSERT_EQ(ui::Modal().LogLines().size(), 1u);
    EXPECT_NE(ui::Modal().LogLines()[0].find("MessageBox|Ungültige Eingabe|Der Text für \"Anzeigetext Zeile 2\" ist zu "
                                             "lang: höchstens 20 Zeichen sind erlaubt.|Warning|OK"),
              std::string::npos)
        << ui::Modal().LogLines()[0];

    // The same value again is no change.
    EXPECT_TRUE(grid.Edit(0, "Guten Tag"));
    EXPECT_EQ(Main.DataChanged, 1);

    // Rebuilt with a cell to activate.
    grid.Clear();
    // The last two arguments choose the cell to activate, column 1 and row 0, and the rows are
    // filled again with the current values.
    display.BuildInfoWindow(&grid, nullptr, false, 1, 0);
    EXPECT_EQ(grid.ActiveColumn, 1);
    EXPECT_EQ(grid.ActiveRow, 0);
    EXPECT_EQ(grid.Rows[0].Wert, "Guten Tag");
}

TEST_F(BusinessObjects, AGridEditAfterTheObjectIsGoneReachesNothing)
{
    FakeGrid grid;
    {
        TQeltoDisplay display(Main.Handle(), 1, 1, "Anzeige", 0);
        display.FillGrid(&grid, nullptr);
    }
    // The display's liveness token expired with the display, so the edit is refused and reaches
    // nothing.
    EXPECT_FALSE(grid.Edit(0, "Text"));
}

TEST_F(BusinessObjects, GlobalParameterMarksChooseWhatIsWrittenBack)
{
    TQeltoDisplay display(Main.Handle(), 1, 1, "Anzeige", 0);
    ASSERT_TRUE(display.ParameterEingabe(0, "Eins"));
    ASSERT_TRUE(display.ParameterEingabe(1, "Zwei"));
    // Before any mark is set, no global parameter is reported.
    EXPECT_EQ(display.ChangeGlobalParameter(), 0);
    display.SetGlobalParameterValue(1, gpvUebertragen);
    display.SetGlobalParameterValue(0, gpvBeibehalten);
    EXPECT_TRUE(display.ChangeParameter(1));
    EXPECT_FALSE(display.ChangeParameter(0));
    EXPECT_NE(display.ChangeGlobalParameter(), 0);

    TDatenStruktur fremd;
    fremd.String1 = "alt 1";
    fremd.String2 = "alt 2";
    std::string meldung;
    // Only the field marked gpvUebertragen is written into the other record; the one marked
    // gpvBeibehalten keeps its old text.
    EXPECT_GT(display.WriteGlobalParameter(nullptr, &fremd, meldung), 0);
    EXPECT_EQ(fremd.String1, "alt 1");
    EXPECT_EQ(fremd.String2, "Zwei");
}

TEST_F(BusinessObjects, PasteTakesTheParametersButKeepsTheIdentity)
{
    TQeltoDisplay quelle(Main.Handle(), 1, 1, "Anzeige A", 0);
    quelle.SetPosId(2);
    ASSERT_TRUE(quelle.ParameterEingabe(0, "Kopie"));
    TDatenStruktur r;
    quelle.WriteDatenSatz(&r);
    // The header line and one record line, each ending in CRLF, form the text that TDatenManager
    // parses.
    const std::string text = r.GetKopfzeile() + "\r\n" + r.GetDatensatz() + "\r\n";

    TQeltoDisplay ziel(Main.Handle(), 1, 1, "Anzeige B", 0);
    ziel.SetPosId(5);
    TDatenManager<TDatenStruktur> kopie(text.data(), static_cast<int>(text.size()));
    std::string fehler;
    // Paste takes over the parameter values, but the target keeps its own name and PosId.
    ASSERT_TRUE(ziel.Paste(&kopie, fehler));
    EXPECT_EQ(ziel.ParameterText(0), "Kopie");
    EXPECT_EQ(ziel.GetName(false), "Anzeige B");
    EXPECT_EQ(ziel.GetPosId(), 5);

    // Records of another type are not pasted.
    TQeltoDatumUhrzeitSenden uhr(Main.Handle(), 1, 1, "Datum/Uhrzeit", 0);
    TDatenManager<TDatenStruktur> falsch(text.data(), static_cast<int>(text.size()));
    // Records of another Datentyp are refused, and the reason is left in fehler.
    EXPECT_FALSE(uhr.Paste(&falsch, fehler));
    EXPECT_FALSE(fehler.empty());
}
