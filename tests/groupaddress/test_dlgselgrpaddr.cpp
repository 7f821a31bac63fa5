// The choice of an object's group addresses (TDlgSelGrpAddr) and the text
// query it asks the name of a new address with (TDlgMyInputQuery), driven
// through their handlers on a new display device of the demo project (sub
// groups 1/0/1 to 3/0/2): which addresses are offered, the object's limit,
// sorting, the search with its questions and the creation, and what OK
// writes; then the whole choice through the device with scripted answers.
#include "tests/device/DeviceFixture.h"

#include "groupaddress/DlgMyInputQuery.h"
#include "groupaddress/DlgSelGrpAddr.h"
#include "groupaddress/GroupAddressRange.h"
#include "platform/ets2cdi/EtsDatabase.h"
#include "platform/marvoetsh/GrpAdr.h"
#include "tests/fakes/GroupProject.h"
#include "tests/fakes/ProjectDb.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

using Texts = std::vector<std::string>;

// The range manager of a free view with one range.
class OneRange : public IGroupAddressRangeMngr {
public:
    // One range covering the raw addresses 2048 to 4095, which in three levels are 1/0/0 to
    // 1/7/255; the free-view search uses it to decide whether a typed number may be created.
    TGroupAddressRange range{nullptr, 0, 0, "Licht", 2048, 4095};
    // These overrides do nothing or answer false or null, so the tests reach only the lookup by
    // address.
    void CreateGroupRangesFromXmlFile(const std::string&, HWND, int, int) override {}
    bool InitGaStrategie(int, const std::string&, const std::string&, const std::string&, long) override
    {
        return false;
    }
    // Inclusive on both ends: 2050 lies between 2048 and 4095 and gets the range, while 9000 gets
    // nullptr, which the search reports as having no valid range.
    TGroupAddressRange* ReadXML(HWND, unsigned short address, TDataBasis*) override
    {
        return address >= range.GetRangeStart() && address <= range.GetRangeEnd() ? &range : nullptr;
    }
    TGroupAddressRange* ReadXML(HWND, TMarvoGrpAdrBasis*, TDataBasis*) override { return nullptr; }
};

// Each test starts from a freshly created device whose object 57 is linked to 2/0/2, with the sub
// group types rigged so that 1/0/3 does not fit and 1/1/1 does.
class SelGrpAddr : public DeviceTest {
protected:
    TEtsObjekt* objekt = nullptr;
    TDlgSelGrpAddr::TLinks links;
    OneRange ranges;
    // Always differs from object 57's type, so 1/0/3 can never fit it.
    int andererTyp = 0;

    void SetUp() override
    {
        DeviceTest::SetUp();
        // An assertion in the base SetUp has already failed, so the device and project it would
        // build must not be used.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(dev->CreateNewDevice(main.handle));
        objekt = dev->GetObjectFromObjectNr(57);
        ASSERT_NE(objekt, nullptr);
        // The dialog reaches the device and the range manager through main, so both must be set
        // before any Open.
        main.device = dev.get();
        main.rangeMngr = &ranges;
        // 1/0/3 serves objects of another type, 1/1/1 objects of this one;
        // the others serve none yet.
        const int typ = objekt->GetEtsObjektTyp();
        // Picks any other type: 0 gives 7, and every other type gives 0.
        andererTyp = typ == 0 ? 7 : 0;
        Sql("UPDATE sub_group SET object_type = " + std::to_string(andererTyp) + " WHERE id = " +
            std::to_string(Sub(1, 0, 3)));
        Sql("UPDATE sub_group SET object_type = " + std::to_string(typ) + " WHERE id = " +
            std::to_string(Sub(1, 1, 1)));
        // The loaded map still holds the old object types, so it is dropped and reloaded after the
        // SQL edits; the reload must succeed before the link is made.
        dev->ForgetGrpAdr();
        ASSERT_NE(dev->LoadGrpAdr(), nullptr);
        // The one starting link, so every dialog opens with 2/0/2 on the right.
        ASSERT_TRUE(dev->LinkToSubGroup(static_cast<int>(Sub(2, 0, 2)), objekt->GetHandle(), true));
        ui::Modal().Reset();
        // Scripted mode logs every box and query, and one left without an answer is logged with an
        // "unscripted:" default such as OK, No or Cancel.
        ui::Modal().SetScripted(true);
    }
    void TearDown() override
    {
        // main outlives the fixture, but ranges does not, and the device hook is global; both are
        // cleared so a later test never reaches them.
        main.rangeMngr = nullptr;
        RunSelGrpAddrDialog = nullptr;
        DeviceTest::TearDown();
    }
    // Looks the id up in the project database, where a missing sub group gives -1 (see the
    // cancelled creation below).
    long Sub(int m, int middle, int s) { return ProjectSubGroupId(project, m, middle, s); }
    void Sql(const std::string& sql)
    {
        // A fresh connection for each statement; a failed ASSERT returns only from this helper,
        // and the test goes on with the failure recorded.
        etsdb::Database db;
        ASSERT_TRUE(db.Open(project));
        ASSERT_TRUE(db.Exec(sql.c_str())) << db.LastError();
    }
    std::unique_ptr<TDlgSelGrpAddr> Open()
    {
        // Re-read from the object on every Open, so each dialog starts from the current links; OK
        // writes its right list back into this same vector.
        links = objekt->GetSubGroupIds();
        return std::make_unique<TDlgSelGrpAddr>(nullptr, &main, dm->GroupAddressLevels, objekt, &links,
                                                &dev->GrpAdrSubMap, dev->EtsGruppenAdressen);
    }
    struct Knoepfe {
        bool include, includeAll, exclude, excludeAll;
        bool operator==(const Knoepfe&) const = default;
    };
    // The order is include, include all, exclude, exclude all, matching Knoepfe.
    static Knoepfe Buttons(const TDlgSelGrpAddr& d)
    {
        return {d.btnInclude->isEnabled(), d.btnIncludeAll->isEnabled(), d.btnExclude->isEnabled(),
                d.btnExcludeAll->isEnabled()};
    }
    // Types into the edit and presses Suchen/Hinzufügen.
    static void Suche(TDlgSelGrpAddr& d, const std::string& text)
    {
        d.edtGrpAddr->setText(QString::fromStdString(text));
        d.btnSearchAddClick();
    }
    // Only the sub group ids of the links, in their stored order, so tests can compare what OK
    // wrote.
    std::vector<long> LinkIds() const
    {
        std::vector<long> out;
        for (const auto& l : links)
            out.push_back(l.SubGroupId);
        return out;
    }
};

}  // namespace

TEST_F(SelGrpAddr, OnlyFittingSubGroupsAreOfferedAndTheLinkedOnesAreOnTheRight)
{
    // Each case gives a view and level count, the expected left list and the expected right list.
    struct Case {
        std::uint8_t view;
        int levels;
        Texts source, dest;
    } cases[] = {
        {1, 3, {"1/0/1", "1/0/2", "1/1/1", "2/0/1", "3/0/1", "3/0/2"}, {"2/0/2"}},
        {0, 2, {"1/1", "1/2", "1/257", "2/1", "3/1", "3/2"}, {"2/2"}},
        {2, 3, {"2049", "2050", "2305", "4097", "6145", "6146"}, {"4098"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.view));
        dm->GroupAddressView = c.view;
        dm->GroupAddressLevels = c.levels;
        auto d = Open();
        EXPECT_EQ(d->SourceTexts(), c.source);
        EXPECT_EQ(d->DestTexts(), c.dest);
        EXPECT_EQ(d->SourceNames().front(), "Flur Schalten");
        // The star marks the sort column; both lists start sorted by address.
        EXPECT_EQ(d->SourceHeader(0), "Adresse *");
        EXPECT_EQ(d->DestHeader(0), "Adresse *");
        EXPECT_EQ(d->SourceHeader(1), "Name");
        EXPECT_EQ(d->SourceCurrent(), 0);
        EXPECT_EQ(d->windowTitle().toStdString(), "Gruppenadressen");
    }
    // Without an object, or without the tree, nothing is offered and nothing moves.
    links.clear();
    // Without an object nothing is offered, and include all on two empty lists leaves every button
    // disabled.
    TDlgSelGrpAddr ohne(nullptr, &main, 3, nullptr, &links, &dev->GrpAdrSubMap, dev->EtsGruppenAdressen);
    EXPECT_TRUE(ohne.SourceTexts().empty());
    ohne.btnIncludeAllClick();
    EXPECT_EQ(Buttons(ohne), (Knoepfe{false, false, false, false}));
    TDlgSelGrpAddr ohneBaum(nullptr, &main, 3, objekt, &links, &dev->GrpAdrSubMap, nullptr);
    EXPECT_TRUE(ohneBaum.SourceTexts().empty());
    // None of these cases shows a box.
    EXPECT_TRUE(Log().empty());
}

TEST_F(SelGrpAddr, TheButtonsAndTheMovesKeepTheObjectsLimit)
{
    // The limit is 1 and 2/0/2 is already assigned, so include and include all are disabled from
    // the start.
    objekt->SetNumberSelectableGrpAdr(1);
    auto d = Open();
    // One address assigned, one allowed: nothing more goes right.
    d->SelectSource({0});
    EXPECT_EQ(Buttons(*d), (Knoepfe{false, false, false, true}));
    d->SelectDest({0});
    EXPECT_EQ(Buttons(*d), (Knoepfe{false, false, true, true}));
    d->btnExcludeClick();
    EXPECT_TRUE(d->DestTexts().empty());
    // Back on the left, 2/0/2 sorts between 2/0/1 and 3/0/1, at index 4, which is where the mark
    // checked next lies.
    EXPECT_EQ(d->SourceTexts(), (Texts{"1/0/1", "1/0/2", "1/1/1", "2/0/1", "2/0/2", "3/0/1", "3/0/2"}));
    // The moved address is marked where it went.
    EXPECT_EQ(d->SourceCurrent(), 4);
    d->SelectSource({1});
    EXPECT_EQ(Buttons(*d), (Knoepfe{true, true, false, false}));

    // Three selected with a limit of two: two move, then the box.
    objekt->SetNumberSelectableGrpAdr(2);
    // Indexes 0, 2 and 5 are 1/0/1, 1/1/1 and 3/0/1. With the limit at 2 the first two move, and
    // the third brings the single limit box.
    d->SelectSource({0, 2, 5});
    d->btnIncludeClick();
    EXPECT_EQ(d->DestTexts(), (Texts{"1/0/1", "1/1/1"}));
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0], "MessageBox|Achtung|Die maximale Anzahl an zuweisbaren\\nGruppenadressen ist erreicht!|"
                        "Error|OK|unscripted:OK");
    d->SelectSource({0});
    // The right list is full again, so a selection on the left still cannot be moved.
    EXPECT_EQ(Buttons(*d), (Knoepfe{false, false, false, true}));

    // No limit: all go, and all come back.
    objekt->SetNumberSelectableGrpAdr(0);
    d->btnIncludeAllClick();
    EXPECT_TRUE(d->SourceTexts().empty());
    EXPECT_EQ(d->DestTexts().size(), 7u);
    EXPECT_EQ(Buttons(*d), (Knoepfe{false, false, true, true}));
    d->btnExcludeAllClick();
    EXPECT_EQ(d->SourceTexts().size(), 7u);
    EXPECT_EQ(Buttons(*d), (Knoepfe{true, true, false, false}));
    // Still only the box from the limit of two; moving everything shows nothing.
    EXPECT_EQ(Log().size(), 1u);
}

TEST_F(SelGrpAddr, EachListSortsByItsOwnKeyAndDirectionAndEqualKeysKeepTheirOrder)
{
    // A second sub group of the address 1/0/2 (made later, so with the
    // larger id); a lower-case name, which sorts among the capitals.
    AddUnevenGroups(project);
    // The map is reloaded so the added sub groups appear, and the renamed group is fetched from
    // the fresh map.
    dev->ForgetGrpAdr();
    ASSERT_NE(dev->LoadGrpAdr(), nullptr);
    auto* bad = dev->GrpAdrSubMap.at(static_cast<int>(Sub(1, 1, 1)));
    TGrpAdrDaten daten = bad->GetGrpAdrDaten();
    daten.Name = "bad Schalten";
    bad->SetGrpAdrDaten(daten);
    auto d = Open();
    const Texts start = d->SourceTexts();
    const auto first = std::find(start.begin(), start.end(), "1/0/2");
    ASSERT_NE(first, start.end());
    ASSERT_EQ(*(first + 1), "1/0/2");
    const Texts names = d->SourceNames();
    const std::size_t at = static_cast<std::size_t>(first - start.begin());
    EXPECT_EQ(names[at], "Flur Dimmen");
    EXPECT_EQ(names[at + 1], "Flur Dimmen zwei");

    // By address, down and up again: the two of 1/0/2 keep their order.
    d->lvGrpAddrSourceColumnClick(0);
    EXPECT_EQ(d->SourceHeader(0), "Adresse *");
    d->lvGrpAddrSourceColumnClick(0);
    // The full round trip restores the start order, including the two 1/0/2 entries in id order,
    // so equal keys are not swapped.
    EXPECT_EQ(d->SourceTexts(), start);
    EXPECT_EQ(d->SourceNames(), names);

    // Sorting the left list by name moves only the left marker; the right list keeps its own key.
    d->lvGrpAddrSourceColumnClick(1);
    EXPECT_EQ(d->SourceHeader(0), "Adresse");
    EXPECT_EQ(d->SourceHeader(1), "Name *");
    EXPECT_EQ(d->DestHeader(0), "Adresse *");
    Texts byName = d->SourceNames();
    // Names compare without case, so "bad Schalten" comes before "Basis-Sollwert" because d comes
    // before s.
    EXPECT_TRUE(std::is_sorted(byName.begin(), byName.end(), [](const std::string& a, const std::string& b) {
        return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) < 0;
    }));
    EXPECT_LT(std::find(byName.begin(), byName.end(), "bad Schalten"),
              std::find(byName.begin(), byName.end(), "Basis-Sollwert"));
    d->lvGrpAddrSourceColumnClick(1);
    Texts reversed = d->SourceNames();
    // Descending by name is exactly the ascending order reversed.
    EXPECT_EQ(Texts(reversed.rbegin(), reversed.rend()), byName);
    EXPECT_EQ(d->SourceHeader(1), "Name *");
}

TEST_F(SelGrpAddr, TheSearchMarksAnOfferedAddressAndSaysWhyAnotherIsNot)
{
    // Each case gives the view, the typed text, the left selection expected afterwards, the right
    // focus, the edit text afterwards and the expected boxes.
    struct Case {
        std::uint8_t view;
        const char* typed;
        Texts marked;          // on the left
        int destCurrent;       // the focus mark on the right, -1 none asked
        std::string edit;      // the edit afterwards
        Texts log;
    } cases[] = {
        {1, "1/0/2", {"1/0/2"}, -1, "1/0/2", {}},
        {1, "  1.0,2 ", {"1/0/2"}, -1, "1.0,2", {}},
        {1, "2/0/2", {}, 0, "2/0/2", {}},  // assigned already: shown on the right
        {1, "1/0/3", {}, -1, "1/0/3",
         {"MessageBox|Hinweis|Die Gruppenadresse [1/0/3] ist für diesen Objekt-Typ nicht geeignet!|Information|OK|"
          "unscripted:OK"}},
        {1, "1-0-9", {}, -1, "1-0-9",
         {"MessageBox|Hinweis|Die Gruppenadresse [1/0/9] wurde nicht gefunden!\\n\\nSoll diese angelegt werden?|"
          "Question|YesNo|unscripted:No"}},
        {1, "1/8/1", {}, -1, "1/8/1",
         {"MessageBox|Fehler|Es wurde eine ungültige Gruppenadresse eingegeben!|Error|OK|unscripted:OK"}},
        // Pasted past the key filter: the parse refuses it with its box.
        {1, "1/a/2", {}, -1, "1/a/2",
         {"MessageBox|Fehler|Es wurde eine ungültige Gruppenadresse eingegeben!|Error|OK|unscripted:OK"}},
        {1, "   ", {}, -1, "   ", {}},  // blanks: nothing to search, nothing said
        {0, "1/2", {"1/2"}, -1, "1/2", {}},
        {0, "1/0/2", {}, -1, "1/0/2",
         {"MessageBox|Fehler|Es wurde eine ungültige Gruppenadresse eingegeben!|Error|OK|unscripted:OK"}},
        {2, " 2050 ", {"2050"}, -1, "2050", {}},
        // Not a number: no question to create anything, nothing said.
        {2, "Flur", {}, -1, "Flur", {}},
        {2, "9000", {}, -1, "9000",
         {"MessageBox|Fehler: Gruppenadresse|Für die angeforderte Gruppenadresse steht kein gültiger Bereich zur "
          "Verfügung.\\nBitte legen Sie einen entsprechenden Bereich in der ETS an und importieren die "
          "Gruppenadressliste.|Error|OK|unscripted:OK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        dm->GroupAddressView = c.view;
        dm->GroupAddressLevels = c.view == 0 ? 2 : 3;
        ui::Modal().ClearLog();
        auto d = Open();
        // A selection made before the search: an empty expected marking shows that the search
        // cleared it.
        d->SelectSource({5});
        // Each case runs on a freshly opened dialog with a cleared log, so only this search's
        // boxes are compared.
        Suche(*d, c.typed);
        EXPECT_EQ(d->SelectedSourceTexts(), c.marked);
        if (c.destCurrent >= 0) {
            EXPECT_EQ(d->DestCurrent(), c.destCurrent);
        }
        EXPECT_EQ(d->edtGrpAddr->text().toStdString(), c.edit);
        EXPECT_EQ(Log(), c.log);
        // No case creates or moves anything: the question is answered No, and every other case
        // shows a box or nothing.
        EXPECT_EQ(d->SourceTexts().size(), 6u);
    }
    // Nothing typed: nothing to search.
    auto d = Open();
    // Setting and then clearing the text fires the edit's change, which disables the search button
    // on an empty edit.
    d->edtGrpAddr->setText("x");
    d->edtGrpAddr->clear();
    EXPECT_FALSE(d->btnSearchAdd->isEnabled());
}

TEST_F(SelGrpAddr, TheKeysOfTheEditAreFilteredAndEnterSearches)
{
    auto d = Open();
    // Digits, the separators slash, space, dot, comma and hyphen, and backspace are let through
    // (true); letters and other signs are rejected (false).
    for (char c : std::string("0123456789/ .,-\b"))
        EXPECT_TRUE(d->edtGrpAddrKeyPress(QChar(c))) << c;
    for (char c : std::string("aZ+#;"))
        EXPECT_FALSE(d->edtGrpAddrKeyPress(QChar(c))) << c;
    d->edtGrpAddr->setText("1/0/2");
    // Enter is consumed (false) and runs the same search as the button.
    EXPECT_FALSE(d->edtGrpAddrKeyPress(QChar('\r')));
    EXPECT_EQ(d->SelectedSourceTexts(), (Texts{"1/0/2"}));
}

TEST_F(SelGrpAddr, AMissingAddressIsCreatedAfterTheQuestionAndOfferedOnTheLeft)
{
    // Two levels: "1/515" is 1 * 2048 + 515, the address 1/2/3.
    dm->GroupAddressView = 0;
    dm->GroupAddressLevels = 2;
    auto d = Open();
    // The answers are used in order: Yes to the creation question, then OK with the name "Treppe"
    // for the name query.
    ui::Modal().PushAnswer("Yes");
    ui::Modal().PushAnswer("OK Treppe");
    Suche(*d, "1/515");
    EXPECT_EQ(d->SelectedSourceTexts(), (Texts{"1/515"}));
    // The new address is offered on the left in its sorted place, but it is not assigned.
    EXPECT_EQ(d->SourceTexts(), (Texts{"1/1", "1/2", "1/257", "1/515", "2/1", "3/1", "3/2"}));
    const long neu = Sub(1, 2, 3);
    EXPECT_GT(neu, 0);
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[0], "MessageBox|Hinweis|Die Gruppenadresse [1/515] wurde nicht gefunden!\\n\\nSoll diese "
                        "angelegt werden?|Question|YesNo|Yes");
    EXPECT_EQ(Log()[1], "ShowModal|Gruppenadresse anlegen|TDlgMyInputQuery|||OK Treppe");
    {
        etsdb::Database db;
        ASSERT_TRUE(db.Open(project));
        etsdb::Statement name(db, "SELECT name FROM sub_group WHERE id = ?1");
        name.Bind(1, static_cast<std::int64_t>(neu));
        ASSERT_TRUE(name.Step());
        EXPECT_EQ(name.Text(0), "Treppe");
    }
    // Not assigned until it is moved; found from now on.
    EXPECT_EQ(d->DestTexts(), (Texts{"2/2"}));
    ui::Modal().ClearLog();
    // The space separator also parses as 1/515, and it is now found without any question.
    Suche(*d, "1 515");
    EXPECT_EQ(d->SelectedSourceTexts(), (Texts{"1/515"}));
    EXPECT_TRUE(Log().empty());

    // The name query cancelled: nothing is created.
    ui::Modal().PushAnswer("Yes");
    Suche(*d, "1/516");
    EXPECT_EQ(Sub(1, 2, 4), -1);
    EXPECT_EQ(Log().back(), "ShowModal|Gruppenadresse anlegen|TDlgMyInputQuery|||unscripted:Cancel");

    // The project refuses: the device's box only, nothing offered.
    Sql("CREATE TRIGGER nein BEFORE INSERT ON sub_group BEGIN SELECT RAISE(ABORT, 'nein'); END;");
    ui::Modal().ClearLog();
    ui::Modal().PushAnswer("Yes");
    ui::Modal().PushAnswer("OK");
    Suche(*d, "1/517");
    ASSERT_EQ(Log().size(), 3u);
    EXPECT_EQ(Log()[2], "MessageBox|Hinweis|Gruppenadresse [1/517] konnte nicht angelegt werden!|Warning|OK|"
                        "unscripted:OK");
    // The failed creation leaves the left list at the seven entries from before.
    EXPECT_EQ(d->SourceTexts().size(), 7u);
}

TEST_F(SelGrpAddr, OkWritesTheRightListInItsOrderAndCancelNothing)
{
    auto d = Open();
    // Indexes 0 and 3 are 1/0/1 and 2/0/1; they join the already linked 2/0/2 in address order.
    d->SelectSource({0, 3});
    d->btnIncludeClick();
    EXPECT_EQ(d->DestTexts(), (Texts{"1/0/1", "2/0/1", "2/0/2"}));
    d->lvGrpAddrDestColumnClick(0);  // descending
    EXPECT_EQ(d->DestTexts(), (Texts{"2/0/2", "2/0/1", "1/0/1"}));
    d->BtnOkClick();
    EXPECT_EQ(d->result(), ui::mrOk);
    // OK writes the right list as it is displayed, descending here, not in its sorted or original
    // order.
    EXPECT_EQ(LinkIds(), (std::vector<long>{Sub(2, 0, 2), Sub(2, 0, 1), Sub(1, 0, 1)}));
    // Every written link carries only the sub group id; GrpAdr is 0 in each.
    for (const auto& l : links)
        EXPECT_EQ(l.GrpAdr, 0);

    // An empty right list empties the links.
    auto leer = Open();
    leer->btnExcludeAllClick();
    leer->BtnOkClick();
    EXPECT_TRUE(links.empty());

    // Cancel: the links as given.
    auto abbruch = Open();
    abbruch->btnIncludeAllClick();
    // Cancel through the modal run leaves the links untouched even though every address was moved
    // right.
    ui::Modal().PushAnswer("Cancel");
    EXPECT_EQ(ui::ShowModal(*abbruch), ui::mrCancel);
    EXPECT_EQ(LinkIds(), (std::vector<long>{Sub(2, 0, 2)}));
}

TEST_F(SelGrpAddr, TheDeviceLinksWhatTheScriptedDialogAssigns)
{
    // The device opens the selection through this hook, and here it runs the real dialog, which
    // takes its scripted steps from the first answer.
    RunSelGrpAddrDialog = [](TDeviceInstanz& device, TEtsObjekt* object, std::vector<RecGroupAddress>& l) {
        return RunDlgSelGrpAddr(nullptr, device, object, l);
    };
    objekt->SetNumberSelectableGrpAdr(2);
    // Searched (and created) as typed, then assigned one by one up to the limit.
    ui::Modal().PushAnswer("Suchen=1/0/9|Zustand|OK Zugewiesen=1/0/9;1/0/1;3/0/2");
    ui::Modal().PushAnswer("Yes");
    ui::Modal().PushAnswer("OK Neu");
    EXPECT_TRUE(dev->OpenDlgGrpAdrToObject(objekt));
    std::vector<long> ids;
    for (const auto& l : objekt->GetSubGroupIds())
        ids.push_back(l.SubGroupId);
    // The right list was replaced, not extended: 2/0/2 is gone and only the two that fit the limit
    // remain.
    EXPECT_EQ(ids, (std::vector<long>{Sub(1, 0, 1), Sub(1, 0, 9)}));
    const Texts expected = {
        "MessageBox|Hinweis|Die Gruppenadresse [1/0/9] wurde nicht gefunden!\\n\\nSoll diese angelegt werden?|"
        "Question|YesNo|Yes",
        "ShowModal|Gruppenadresse anlegen|TDlgMyInputQuery|||OK Neu",
        "Dialog|Gruppenadressen|Gruppenadresse=1/0/9\\nSuchen=aktiv\\nAuswählbar=1/0/1;1/0/2;1/0/9;1/1/1;2/0/1;"
        "3/0/1;3/0/2\\nMarkiert=1/0/9\\nZugewiesen=2/0/2|||",
        "MessageBox|Achtung|Die maximale Anzahl an zuweisbaren\\nGruppenadressen ist erreicht!|Error|OK|unscripted:OK",
        "ShowModal|Gruppenadressen|TDlgSelGrpAddr|||Suchen=1/0/9\\|Zustand\\|OK Zugewiesen=1/0/9;1/0/1;3/0/2",
    };
    EXPECT_EQ(Log(), expected);

    // Letters cannot be typed, and an address that is not offered is not
    // taken: both steps are logged, the links stay.
    ui::Modal().ClearLog();
    // Letters do not pass the key filter, and 1/0/3 is not offered to this object, so both steps
    // are skipped and logged while OK still runs.
    ui::Modal().PushAnswer("Suchen=Flur|OK Zugewiesen=1/0/3");
    EXPECT_TRUE(dev->OpenDlgGrpAdrToObject(objekt));
    ASSERT_EQ(Log().size(), 3u);
    EXPECT_NE(Log()[0].find("Schritt \"Suchen=Flur\" übersprungen"), std::string::npos) << Log()[0];
    EXPECT_NE(Log()[1].find("Schritt \"Zugewiesen=1/0/3\" übersprungen"), std::string::npos) << Log()[1];
    ids.clear();
    for (const auto& l : objekt->GetSubGroupIds())
        ids.push_back(l.SubGroupId);
    // The links from the previous run are unchanged.
    EXPECT_EQ(ids, (std::vector<long>{Sub(1, 0, 1), Sub(1, 0, 9)}));
}

TEST(DlgMyInputQuery, OkIsEnabledWhenEmptyIsAllowedOrTextIsTyped)
{
    struct Case {
        bool allowEmpty;
        const char* text;
        bool ok;
    } cases[] = {
        {true, "", true}, {true, "  ", true}, {false, "", false}, {false, "   ", false}, {false, " x ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.allowEmpty ? " leer erlaubt" : ""));
        std::string result = "alt";
        TDlgMyInputQuery q(nullptr, "Titel", "Name:", &result, c.allowEmpty);
        EXPECT_EQ(q.btnOk->isEnabled(), c.allowEmpty);
        q.EditText->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(q.btnOk->isEnabled(), c.ok);
        // A click on a disabled OK writes nothing, and result keeps "alt".
        q.btnOkClick();
        EXPECT_EQ(result, c.ok ? std::string(c.text) : "alt");
    }
    std::string result = "alt";
    TDlgMyInputQuery q(nullptr, "Titel", "Name:", &result, false);
    EXPECT_EQ(q.windowTitle().toStdString(), "Titel");
    EXPECT_EQ(q.LabelText->text().toStdString(), "Name:");
    EXPECT_EQ(q.btnOk->text().toStdString(), "&Ok");
    EXPECT_EQ(q.btnCancel->text().toStdString(), "Abbre&chen");
}

TEST(DlgMyInputQuery, ARefusedScriptedOkTakesTheNextAnswer)
{
    // The modal log is a single global, so each case starts from a reset, and it is reset again at
    // the end for the tests that follow.
    ui::Modal().Reset();
    ui::Modal().SetScripted(true);
    struct Case {
        std::vector<std::string> answers;
        int result;
        std::string text;
    } cases[] = {
        {{"OK Flur  Licht"}, ui::mrOk, "Flur  Licht"},
        {{"OK", "Text=Bad|OK"}, ui::mrOk, "Bad"},  // blank: refused, the next answer types
        {{"Text=   |OK"}, ui::mrCancel, "alt"},      // refused, no further answer
        {{"Cancel"}, ui::mrCancel, "alt"},
    };
    for (const Case& c : cases) {
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        for (const auto& a : c.answers)
            ui::Modal().PushAnswer(a);
        std::string result = "alt";
        TDlgMyInputQuery q(nullptr, "Titel", "Name:", &result, false);
        EXPECT_EQ(ui::ShowModal(q), c.result) << c.answers[0];
        EXPECT_EQ(result, c.text);
        // Every scripted answer is used up, and none is left over for a later dialog.
        EXPECT_EQ(ui::Modal().PendingAnswers(), 0u);
    }
    ui::Modal().Reset();
}

int main(int argc, char** argv)
{
    // Must be set before QApplication is created, so the widgets run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
