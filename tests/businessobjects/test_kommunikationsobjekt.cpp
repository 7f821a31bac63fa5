/*
 * Tests the communication object, working on records held by a FakeMainWindow. They cover how its
 * fields map to record parameters, and how its group-address links are ordered, spread over a
 * chain of follow-up records, rebuilt, and shrunk. They also cover how its flag and address rows
 * behave in a FakeGrid, which collects rows instead of widgets. Finally they cover how it checks
 * with the main window whether ETS still enables it, and how a pasted copy brings over flags and
 * links. Kette walks a stored chain, so a test can compare what Speichern wrote with what the
 * object holds.
 */
#include "platform/marvoetsh/ObjektBasis.h"
#include "platform/ui/Modal.h"
#include "tests/businessobjects/FakeGrid.h"
#include "tests/businessobjects/FakeMainWindow.h"

#include <gtest/gtest.h>

namespace {

class Kommunikationsobjekt : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reset clears logs and queued answers from earlier tests; scripted mode logs dialogs
        // instead of showing them.
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
    }
    void TearDown() override { ui::Modal().Reset(); }

    // As the device makes it for display order 3300 (position base -500).
    std::unique_ptr<TEtsObjekt> Neu()
    {
        // The arguments reappear in the record checked below: 4100 as Param3, 4200 as Param10, 57
        // as Param4, 4300 as Param5, 3300 as Param16, 2 as Param17, and 11 as Param8.
        auto o = std::make_unique<TEtsObjekt>(Main.Handle(), 1, 1, "Uhrzeit [Senden]", 4100, 4200, 57, 4300, 3300, 2,
                                              0, 11, 2, 0, 0);
        // The position is 57 - 500 = -443, which Param1 stores.
        o->SetPosId(57 - 500);
        // The first four flags set, the last two clear, as GetFlags reads them back.
        o->InitFlags(true, true, true, true, false, false);
        return o;
    }
    // Returns the follow-up records after the first, not the first itself. Each one is looked up
    // by the first record's System, with its Handle as parent, and the current Next.
    std::vector<TDatenStruktur> Kette(const TDatenStruktur& erster)
    {
        std::vector<TDatenStruktur> out;
        // Stops at a Next of 0 or below, or at a handle Main cannot find, so a broken chain ends
        // early instead of failing.
        for (int next = erster.Next; next > 0;) {
            TDatenStruktur* r = Main.Find(erster.System, erster.Handle, next);
            if (r == nullptr)
                break;
            out.push_back(*r);
            next = r->Next;
        }
        return out;
    }

    FakeMainWindow Main;
};

}  // namespace

TEST_F(Kommunikationsobjekt, TheRecordKeepsTheFieldsTheProgramReads)
{
    auto o = Neu();
    // The low byte of 0x0102 is 2, which both Param9 and GetObjIdent give back.
    o->SetObjIdent(0x0102);  // the low byte is the ident
    ASSERT_TRUE(o->Speichern());
    const TDatenStruktur r = *Main.Find(1, 1, o->GetHandle());
    EXPECT_EQ(r.Typ, 806);
    EXPECT_EQ(r.Name, "Uhrzeit [Senden]");
    EXPECT_EQ(r.Param1, -443);  // position
    EXPECT_EQ(r.Param3, 4100);  // ETS communication-object id
    EXPECT_EQ(r.Param4, 57);    // object number
    EXPECT_EQ(r.Param5, 4300);  // ETS parameter id
    EXPECT_EQ(r.Param8, 11);    // object type = ETS type code + 1
    EXPECT_EQ(r.Param9, 2);     // ident
    EXPECT_EQ(r.Param10, 4200); // ETS device-object id
    EXPECT_EQ(r.Param16, 3300); // display-order number
    EXPECT_EQ(r.Param17, 2);    // value of that parameter
    EXPECT_EQ(r.Param14, 0);
    EXPECT_EQ(r.Param15, 0);
    EXPECT_EQ(r.Next, 0);
    EXPECT_EQ(o->GetObjIdent(), 2);
    EXPECT_EQ(o->GetObjectType(), 11);
    EXPECT_EQ(o->GetEtsObjektTyp(), 10);
    EXPECT_EQ(o->GetDON(), 3300);
    EXPECT_EQ(o->GetObjectNr(), 57);
    bool f[6];
    o->GetFlags(f[0], f[1], f[2], f[3], f[4], f[5]);
    EXPECT_TRUE(f[0] && f[1] && f[2] && f[3] && !f[4] && !f[5]);

    // The ids the import rewrites.
    o->SetCommObjectId(1);
    o->SetDeviceObjectId(2);
    o->SetDeviceParamId(3);
    TDatenStruktur neu;
    o->WriteDatenSatz(&neu);
    EXPECT_EQ(neu.Param3, 1);
    EXPECT_EQ(neu.Param10, 2);
    EXPECT_EQ(neu.Param5, 3);
}

TEST_F(Kommunikationsobjekt, LinksKeepTheirOrderTheSendingOneFirst)
{
    auto o = Neu();
    o->AddSubGroupLink(11, 0x0801, false);
    o->AddSubGroupLink(12, 0x0802, false);
    o->AddSubGroupLink(13, 0x0803, true);   // sending: first
    o->AddSubGroupLink(11, 0x0811, false);  // known: only the address changes
    using L = TObjektBasis::RecGrpAdrId;
    // Worked order: 11 and then 12 go to the end, and the sending 13 goes to the front. Re-adding
    // 11 changes only its address, in place, which gives 13, 11, 12.
    EXPECT_EQ(o->GetSubGroupIds(), (std::vector<L>{{13, 0x0803}, {11, 0x0811}, {12, 0x0802}}));
    // The new sending link moves to the front; the others keep their order behind it.
    o->SetGrpAdrSend(12);
    EXPECT_EQ(o->GetSubGroupIds(), (std::vector<L>{{12, 0x0802}, {13, 0x0803}, {11, 0x0811}}));
    EXPECT_TRUE(o->ExistSubGroupId(11));
    // Deleting a link that is no longer there returns false.
    EXPECT_TRUE(o->DeleteSubGroupLink(11));
    EXPECT_FALSE(o->DeleteSubGroupLink(11));
    EXPECT_FALSE(o->ExistSubGroupId(11));
    // While links remain, the image shows a linked object; after all links are cleared it falls
    // back to the plain one.
    EXPECT_EQ(o->GetImageIndex(), ImgEtsObjektVerbunden);

    // Two links pass a limit of 3 and a third fails it; a limit of 0 turns the check off.
    o->SetNumberSelectableGrpAdr(3);
    EXPECT_TRUE(o->CheckAnzahlVerbindungen());
    o->AddSubGroupLink(14, 0x0804, false);
    EXPECT_FALSE(o->CheckAnzahlVerbindungen());
    o->SetNumberSelectableGrpAdr(0);
    EXPECT_TRUE(o->CheckAnzahlVerbindungen());
    o->ClearAllSubGroupLink();
    EXPECT_TRUE(o->GetSubGroupIds().empty());
    EXPECT_EQ(o->GetImageIndex(), ImgEtsObjekt);
}

// The links set in one go are those added one by one (not sending) on an
// empty list.
TEST_F(Kommunikationsobjekt, LinksSetInOneGoAreThoseAddedOneByOne)
{
    using L = TObjektBasis::RecGrpAdrId;
    // Cases: empty, one link, several links, and repeats of 11 and 12 with new addresses, where
    // only the address may change.
    const std::vector<std::vector<L>> faelle = {
        {},
        {{11, 0x0801}},
        {{11, 0x0801}, {12, 0x0802}, {13, 0x0803}},
        {{11, 0x0801}, {12, 0x0802}, {11, 0x0811}, {13, 0x0803}, {12, 0x0812}},
    };
    for (const auto& links : faelle) {
        auto einzeln = Neu();
        // A sending link is added and cleared first, so both objects start alike and
        // SetSubGroupLinks has to drop the old link itself.
        einzeln->AddSubGroupLink(99, 0x0999, true);  // what was there before goes
        einzeln->ClearAllSubGroupLink();
        for (const L& l : links)
            einzeln->AddSubGroupLink(l.SubGroupId, l.GrpAdr, false);
        auto gesetzt = Neu();
        gesetzt->AddSubGroupLink(99, 0x0999, true);
        gesetzt->SetSubGroupLinks(links);
        // links.size() is streamed so a failure shows which case it was.
        EXPECT_EQ(gesetzt->GetSubGroupIds(), einzeln->GetSubGroupIds()) << links.size();
    }
}

TEST_F(Kommunikationsobjekt, FurtherGroupAddressesLiveInAContinuationChain)
{
    auto o = Neu();
    o->AddSubGroupLink(21, 0x1001, false);
    o->AddSubGroupLink(22, 0x1002, false);
    o->AddSubGroupLink(23, 0x1003, false);
    // With three links, the first stays in the object's own record as Param14 and Param15, and the
    // other two go to two follow-up records.
    ASSERT_TRUE(o->Speichern());
    TDatenStruktur* r = Main.Find(1, 1, o->GetHandle());
    EXPECT_EQ(r->Param14, 21);
    EXPECT_EQ(r->Param15, 0x1001);
    auto kette = Kette(*r);
    ASSERT_EQ(kette.size(), 2u);
    for (const auto& k : kette) {
        EXPECT_EQ(k.Parent, o->GetHandle());
        EXPECT_EQ(k.System, 1);
        EXPECT_EQ(k.Typ, dtFolgeDatensatz);
        // Every follow-up record has a handle reserved in Main's handle table, with the object as
        // its Parent.
        EXPECT_TRUE(Main.HandleTable.IsUsed(k.Handle));
    }
    EXPECT_EQ(kette[0].Param14, 22);
    EXPECT_EQ(kette[1].Param15, 0x1003);
    EXPECT_EQ(kette[1].Next, 0);

    // Rebuilt from its record: the links come back in their order.
    auto wieder = std::make_unique<TEtsObjekt>(Main.Handle(), r->System, r->Parent, r->Name, -1, -1, -1, -1, -1, -1,
                                               0, 0, 1, 0, r->Handle);
    wieder->ReadDatenSatz(*r);
    EXPECT_EQ(wieder->GetSubGroupIds(), o->GetSubGroupIds());
    EXPECT_EQ(wieder->GetDeviceObjectId(), 4200);

    // Fewer links: the records of the links that went are erased, the rest
    // are used again.
    const std::size_t vorher = Main.Records.size();
    const int ersterFolge = kette[0].Handle;
    o->DeleteSubGroupLink(23);
    ASSERT_TRUE(o->Speichern());
    r = Main.Find(1, 1, o->GetHandle());
    kette = Kette(*r);
    ASSERT_EQ(kette.size(), 1u);
    EXPECT_EQ(kette[0].Handle, ersterFolge);
    EXPECT_EQ(Main.Records.size(), vorher - 1);
    o->ClearAllSubGroupLink();
    ASSERT_TRUE(o->Speichern());
    EXPECT_EQ(Main.Find(1, 1, o->GetHandle())->Next, 0);
    EXPECT_EQ(Main.Records.size(), vorher - 2);
}

TEST_F(Kommunikationsobjekt, AChainThatNamesAMissingRecordEndsThereAndLeavesNoEmptyRecord)
{
    TDatenStruktur r;
    r.Handle = 300;
    r.System = 1;
    r.Parent = 1;
    r.Typ = dtEtsObjekt;
    r.Name = "Objekt";
    r.Param14 = 31;
    r.Param15 = 0x1101;
    r.Next = 301;  // not there
    Main.Records.push_back(r);
    TEtsObjekt o(Main.Handle(), 1, 1, "Objekt", -1, -1, -1, -1, -1, -1, 0, 0, 1, 0, 300);
    // Reading stops at the missing handle. It keeps the one link from Param14 and Param15 and
    // creates no record for the missing one.
    o.ReadDatenSatz(r);
    EXPECT_EQ(o.GetSubGroupIds().size(), 1u);
    EXPECT_EQ(Main.Records.size(), 1u);
}

TEST_F(Kommunikationsobjekt, AChainThatCannotBeReadYetIsKeptAndReadLater)
{
    auto o = Neu();
    o->AddSubGroupLink(51, 0x1201, false);
    o->AddSubGroupLink(52, 0x1202, false);
    ASSERT_TRUE(o->Speichern());
    const TDatenStruktur r = *Main.Find(1, 1, o->GetHandle());

    Main.HasDevice = false;  // no device answers while the object is rebuilt
    TEtsObjekt wieder(Main.Handle(), 1, 1, r.Name, -1, -1, -1, -1, -1, -1, 0, 0, 1, 0, r.Handle);
    wieder.ReadDatenSatz(r);
    TDatenStruktur kopie = r;
    // Writing back an object whose chain could not be read keeps the old Next, so the follow-up
    // records stay reachable.
    wieder.WriteDatenSatz(&kopie);
    EXPECT_EQ(kopie.Next, r.Next);  // nothing of the chain is lost

    Main.HasDevice = true;
    // Once a device answers, Speichern reads the kept chain and stores it again: both links come
    // back, and one follow-up record remains.
    ASSERT_TRUE(wieder.Speichern());
    EXPECT_EQ(wieder.GetSubGroupIds(), o->GetSubGroupIds());
    EXPECT_EQ(Kette(*Main.Find(1, 1, r.Handle)).size(), 1u);
}

TEST_F(Kommunikationsobjekt, FlagCellsAreEditableOnlyWhenEnabledAndGoToEtsFirst)
{
    auto o = Neu();
    FakeGrid grid;
    o->FillGrid(&grid, nullptr);
    // Row 4 is Übertragen. With flag cells disabled it is display only, so an edit is refused and
    // no request reaches the main window.
    ASSERT_EQ(grid.Rows.size(), 8u);
    EXPECT_EQ(grid.Rows[0].Name, "Objektnummer");
    EXPECT_EQ(grid.Rows[0].Wert, "57");
    EXPECT_EQ(grid.Rows[4].Name, "Übertragen");
    EXPECT_EQ(grid.Rows[4].Art, TParamArt::Anzeige);  // locked
    EXPECT_EQ(grid.Rows[4].Wert, "Ja");
    EXPECT_FALSE(grid.Edit(4, "0"));
    EXPECT_TRUE(Main.FlagRequests.empty());

    // The grid has to be refilled for the row to become a flag cell.
    o->SetEnableCellFlag(true);
    grid.Clear();
    o->FillGrid(&grid, nullptr);
    EXPECT_EQ(grid.Rows[4].Art, TParamArt::Flag);
    // The edit first asks the main window, giving the device object id, Art 3 and value 0. Only
    // after the answer are Bool4 cleared and one data change counted.
    EXPECT_TRUE(grid.Edit(4, "0"));
    ASSERT_EQ(Main.FlagRequests.size(), 1u);
    EXPECT_EQ(Main.FlagRequests[0].DeviceObjectId, 4200);
    EXPECT_EQ(Main.FlagRequests[0].Art, 3);  // transmit
    EXPECT_EQ(Main.FlagRequests[0].Wert, 0);
    EXPECT_FALSE(Main.Find(1, 1, o->GetHandle())->Bool4);
    EXPECT_EQ(Main.DataChanged, 1);

    // ETS refuses: the flag stays as it was.
    Main.FlagAnswer = false;
    EXPECT_FALSE(grid.Edit(5, "1"));
    EXPECT_EQ(grid.Rows[5].Wert, "0");
    EXPECT_FALSE(Main.Find(1, 1, o->GetHandle())->Bool5);
    EXPECT_EQ(Main.DataChanged, 1);
}

TEST_F(Kommunikationsobjekt, TheGroupAddressRowShowsTheLinksSendingFirstAndItsButtonAsksForTheChoice)
{
    auto o = Neu();
    o->AddSubGroupLink(51, 0x1201, false);
    o->AddSubGroupLink(52, 0x1202, true);
    // The main window writes 52 in the project's view; 51 it cannot find.
    Main.AddressTexts = {{52, "2/2/2"}};
    FakeGrid grid;
    o->FillGrid(&grid, nullptr);
    ASSERT_EQ(grid.Rows.size(), 8u);
    const TParamZeile row = grid.Rows[7];
    EXPECT_EQ(row.Name, "Gruppenadressen");
    EXPECT_EQ(row.Art, TParamArt::Knopf);
    // The sending 52 comes first and shows Main's text. 51 has no text, so its address 0x1201 is
    // shown as the number 4609. The parts are joined by "; ".
    EXPECT_EQ(row.Wert, "2/2/2; 4609");
    // Typing into it changes nothing.
    EXPECT_FALSE(grid.Edit(7, "1/1/1"));
    EXPECT_EQ(o->GetSubGroupIds().size(), 2u);

    // The button asks the main window for the choice of this object.
    EXPECT_TRUE(o->ParameterKnopf(row.ParamNr));
    Main.AddressDialogAnswer = false;
    EXPECT_FALSE(o->ParameterKnopf(row.ParamNr));
    ASSERT_EQ(Main.AddressDialogs.size(), 2u);
    // The recorded entry is compared as a pointer to the object itself.
    EXPECT_EQ(reinterpret_cast<TDataBasis*>(Main.AddressDialogs[0]), static_cast<TDataBasis*>(o.get()));
    // Other rows have no button.
    EXPECT_FALSE(o->ParameterKnopf(0));
    EXPECT_EQ(Main.AddressDialogs.size(), 2u);

    // Without links the row is empty.
    auto leer = Neu();
    grid.Clear();
    leer->FillGrid(&grid, nullptr);
    EXPECT_EQ(grid.Rows.back().Wert, "");
}

TEST_F(Kommunikationsobjekt, AbgleichAsksEtsWhetherItStillEnablesTheObject)
{
    auto o = Neu();
    auto anderes = Neu();
    // The fake lists the objects that ETS still enables for display order 3300; only anderes is in
    // that list.
    Main.EnabledObjects = [&](std::int16_t don, TEtsObjektListe& out) {
        EXPECT_EQ(don, 3300);
        out.push_back(anderes.get());
        return true;
    };
    // o is missing from the list, so Abgleich returns false; anderes is in it, so true. Each call
    // sends data-transport command 9 once.
    EXPECT_FALSE(o->Abgleich(true, false));
    EXPECT_TRUE(anderes->Abgleich(true, false));
    EXPECT_EQ(Main.DatenTransportCommands, (std::vector<int>{9, 9}));
    // Without an answer (no ETS) nothing speaks against the object.
    Main.EnabledObjects = nullptr;
    EXPECT_TRUE(o->Abgleich(true, false));
}

TEST_F(Kommunikationsobjekt, PasteTakesFlagsAndLinksThroughTheMainWindow)
{
    auto quelle = Neu();
    quelle->InitFlags(false, true, false, true, false, true);
    quelle->AddSubGroupLink(41, 0x0901, false);
    quelle->AddSubGroupLink(42, 0x0902, false);
    ASSERT_TRUE(quelle->Speichern());
    TDatenStruktur* r = Main.Find(1, 1, quelle->GetHandle());
    // The copied text is the source record followed by each follow-up record, one CRLF-ended line
    // each, parsed by TDatenManager.
    std::string text = r->GetDatensatz() + "\r\n";
    for (const auto& k : Kette(*r))
        text += k.GetDatensatz() + "\r\n";

    auto ziel = Neu();
    // The target already has link 42, so the paste asks Main to link only 41, passing the target's
    // handle.
    ziel->AddSubGroupLink(42, 0x0902, false);
    TDatenManager<TDatenStruktur> kopie(text.data(), static_cast<int>(text.size()));
    std::string fehler;
    EXPECT_TRUE(ziel->Paste(&kopie, fehler)) << fehler;
    bool f[6];
    ziel->GetFlags(f[0], f[1], f[2], f[3], f[4], f[5]);
    EXPECT_TRUE(!f[0] && f[1] && !f[2] && f[3] && !f[4] && f[5]);
    ASSERT_EQ(Main.Links.size(), 1u);  // 42 was linked already
    EXPECT_EQ(Main.Links[0].first, 41u);
    EXPECT_EQ(Main.Links[0].second, ziel->GetHandle());
    EXPECT_EQ(ziel->GetObjectNr(), 57);
}
