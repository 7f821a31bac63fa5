// The check dialog's list: the states of its entries with their pictures and
// tips, sorting by column, "Fehlende GA erzeugen" and the change of an entry
// through the change dialog, driven through the handlers and the script.
#include "groupaddress/FDlgGaCheck.h"
#include "groupaddress/GaImages.h"
#include "tests/groupaddress/GaMirror.h"

#include <QHeaderView>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// An import of five objects against a mirror: 1/0/1 in order, 1/0/2 of the
// wrong type, 1/0/3 and 1/0/4 missing, 1/0/5 in order for a 1-byte object.
class GaCheckDialog : public ::testing::Test {
protected:
    // Stands for the project's group addresses that the import is checked against. Sub takes an
    // address and a subgroup type: type 0 on 1/0/2 is reported as the wrong type for the 1-byte
    // object there, while type -1 on 1/0/5 gives Ok for a 1-byte object.
    GaMirror mirror;
    // Filled by the check with one entry per address found in the objects. The tests read each
    // entry's target (Ziel) and Status from it after the dialog closes.
    TGaCheckMap used;
    // The subgroups that "Fehlende GA erzeugen" adds. It stays empty unless that button is
    // pressed.
    TNewGroupAddrList toCreate;
    TDatenManager<TDatenStruktur> records{"", 0};
    // Held by pointer so that TearDown can destroy the dialog before it resets the modal seam.
    std::unique_ptr<TFDlgGaCheck> dlg;

    void SetUp() override
    {
        // Reset first so that no answers or log lines from an earlier test remain. In scripted
        // mode, dialogs take their answers from the pushed queue instead of waiting for a user.
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        mirror.Sub(A(1, 0, 1), 0);
        mirror.Sub(A(1, 0, 2), 0);
        mirror.Sub(A(1, 0, 5), -1);
        // Six objects on five addresses: 57 and 62 both sit on 1/0/4, so the list has five entries
        // and the tip of 1/0/4 has two lines. The type codes read back as 1 → "1 Bit", 8 → "1
        // Byte", 9 → "2 Byte".
        const TDatenStruktur objects[] = {
            GaObjekt(10, 57, "Schalten", 1, A(1, 0, 4)), GaObjekt(11, 58, "Dimmen", 8, A(1, 0, 2)),
            GaObjekt(12, 59, "Status", 1, A(1, 0, 1)),   GaObjekt(13, 60, "Wert", 8, A(1, 0, 5)),
            GaObjekt(14, 61, "Fehlt", 9, A(1, 0, 3)),    GaObjekt(15, 62, "Auch", 1, A(1, 0, 4)),
        };
        for (const TDatenStruktur& r : objects)
            records.AddDatensatz(&r);
        // The two flags are the three-level and free-view switches, in the order the second test
        // passes them. This gives a three-level, non-free view.
        dlg = std::make_unique<TFDlgGaCheck>(nullptr, mirror.mains, mirror.subs, true, false, &used, &toCreate);
    }
    void TearDown() override
    {
        // The dialog is destroyed before the seam is reset, so nothing it leaves queued or logged
        // carries into the next test.
        dlg.reset();
        ui::Modal().Reset();
    }
    // Runs the check with the dialog's scripted answers.
    int Check(std::initializer_list<const char*> answers)
    {
        // Each string answers one modal dialog, in the order they open. Inside a string, "|"
        // separates the steps taken in that one dialog, such as two presses of a button followed
        // by OK.
        for (const char* a : answers)
            ui::Modal().PushAnswer(a);
        // The check's result is what the tests assert: 1 after the dialog is closed with OK, 3
        // when a script step cannot be carried out.
        return dlg->CheckGaConsistence(&records);
    }
    // Reads column c of each entry in the list's current order, so it shows the effect of sorting.
    std::vector<std::string> Column(int c)
    {
        std::vector<std::string> out;
        for (int i = 0; i < dlg->ListView->topLevelItemCount(); ++i)
            out.push_back(dlg->ListView->topLevelItem(i)->text(c).toStdString());
        return out;
    }
    // The header text of each column. The column that is sorted carries " *" after its caption.
    std::vector<std::string> Captions()
    {
        std::vector<std::string> out;
        for (int c = 0; c < dlg->ListView->columnCount(); ++c)
            out.push_back(dlg->ListView->headerItem()->text(c).toStdString());
        return out;
    }
    // Looks up an entry by the Ist address text shown in column 0.
    QTreeWidgetItem* Item(const std::string& ist) { return dlg->FindItem(ist); }
    // Tells the pictures apart by comparing cache keys with check images 3, 4 and 5. It returns -1
    // when the icon is none of them. In the rows below, "Ok" has 3, "falscher Typ" has 4 and
    // "fehlt" has 5.
    static int ImageOf(const QTreeWidgetItem* item)
    {
        for (int i : {3, 4, 5})
            if (item->icon(0).cacheKey() == gaimages::CheckImage(i).cacheKey())
                return i;
        return -1;
    }
};

}  // namespace

TEST_F(GaCheckDialog, EntriesShowTheirStateWithPictureAndTip)
{
    EXPECT_EQ(Check({"OK"}), 1);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Ist-Adresse *", "Soll-Adresse", "Typ", "Status"}));
    // A single border: the size is fixed.
    EXPECT_EQ(dlg->size(), QSize(544, 450));
    EXPECT_EQ(dlg->minimumSize(), dlg->maximumSize());
    struct Row {
        const char* ist;
        const char* soll;
        const char* typ;
        const char* status;
        int image;
        const char* tip;
    };
    // In address order. Each tip lists every object linked to the address as "Objekt" plus the
    // second GaObjekt argument, followed by the name.
    const Row rows[] = {
        {"1/0/1", "1/0/1", "1 Bit", "Ok", 3, "Im Gerät verknüpfte Objekte:\nObjekt59: Status"},
        {"1/0/2", "", "1 Byte", "falscher Typ", 4, "Im Gerät verknüpfte Objekte:\nObjekt58: Dimmen"},
        {"1/0/3", "", "2 Byte", "fehlt", 5, "Im Gerät verknüpfte Objekte:\nObjekt61: Fehlt"},
        {"1/0/4", "", "1 Bit", "fehlt", 5, "Im Gerät verknüpfte Objekte:\nObjekt57: Schalten\nObjekt62: Auch"},
        {"1/0/5", "1/0/5", "1 Byte", "Ok", 3, "Im Gerät verknüpfte Objekte:\nObjekt60: Wert"},
    };
    // Six objects but five entries, since the two objects on 1/0/4 share one entry.
    ASSERT_EQ(dlg->ListView->topLevelItemCount(), 5);
    for (int i = 0; i < 5; ++i) {
        const QTreeWidgetItem* item = dlg->ListView->topLevelItem(i);
        const Row& r = rows[i];
        EXPECT_EQ(item->text(0).toStdString(), r.ist);
        EXPECT_EQ(item->text(1).toStdString(), r.soll) << r.ist;
        EXPECT_EQ(item->text(2).toStdString(), r.typ) << r.ist;
        EXPECT_EQ(item->text(3).toStdString(), r.status) << r.ist;
        EXPECT_EQ(ImageOf(item), r.image) << r.ist;
        // The same tip appears on all four columns, so hovering anywhere on the row shows it.
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(item->toolTip(c).toStdString(), r.tip) << r.ist << " column " << c;
    }
    // The first entry has the focus.
    EXPECT_EQ(dlg->ListView->currentItem(), dlg->ListView->topLevelItem(0));
    EXPECT_TRUE(dlg->ListView->topLevelItem(0)->isSelected());
}

TEST_F(GaCheckDialog, FreeViewAndTwoLevelsWriteTheAddressesInTheirView)
{
    struct Case {
        bool three, free;
        const char* wrong;
        const char* inOrder;
    };
    for (const Case& c : {Case{false, false, "1/2", "1/1"}, Case{true, true, "2050", "2049"}}) {
        // Both dialogs in the loop fill the same map, so it is cleared so that the second case
        // does not see the first case's entries.
        used.clear();
        // Shares the fixture's mirror, map and creation list, but uses its own view flags. The
        // two-level view writes 1/0/2 as "1/2"; the free three-level view writes it as "2050".
        TFDlgGaCheck d(nullptr, mirror.mains, mirror.subs, c.three, c.free, &used, &toCreate);
        ui::Modal().PushAnswer("OK");
        EXPECT_EQ(d.CheckGaConsistence(&records), 1);
        ASSERT_NE(d.FindItem(c.wrong), nullptr) << c.wrong;
        ASSERT_NE(d.FindItem(c.inOrder), nullptr) << c.inOrder;
        EXPECT_EQ(d.FindItem(c.inOrder)->text(1).toStdString(), c.inOrder);
        // No target: nothing in a level view, the number 0 in the free view.
        EXPECT_EQ(d.FindItem(c.wrong)->text(1).toStdString(), c.free ? "0" : "");
    }
}

TEST_F(GaCheckDialog, SortingByAColumnTurnsOnTheSecondClickAndKeepsEqualEntriesInOrder)
{
    EXPECT_EQ(Check({"OK"}), 1);
    struct Step {
        int column;
        const char* caption;  // the caption marked with " *"
        std::vector<std::string> order;
    };
    const Step steps[] = {
        // Equal types keep the order they had (by address).
        {2, "Typ *", {"1/0/1", "1/0/4", "1/0/2", "1/0/5", "1/0/3"}},
        {2, "Typ *", {"1/0/3", "1/0/2", "1/0/5", "1/0/1", "1/0/4"}},
        {3, "Status *", {"1/0/5", "1/0/1", "1/0/2", "1/0/3", "1/0/4"}},
        {1, "Soll-Adresse *", {"1/0/2", "1/0/3", "1/0/4", "1/0/1", "1/0/5"}},
        {0, "Ist-Adresse *", {"1/0/1", "1/0/2", "1/0/3", "1/0/4", "1/0/5"}},
        {0, "Ist-Adresse *", {"1/0/5", "1/0/4", "1/0/3", "1/0/2", "1/0/1"}},
    };
    for (const Step& s : steps) {
        // The same handler a header click triggers. Its direction depends on which column was
        // clicked the time before.
        dlg->ListViewColumnClick(s.column);
        EXPECT_EQ(Column(0), s.order) << s.caption;
        const auto captions = Captions();
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(captions[c] == s.caption, c == s.column) << captions[c];
        // Exactly one caption carries the marker. The length check keeps a caption of " *" alone
        // from counting.
        EXPECT_EQ(std::count_if(captions.begin(), captions.end(),
                                [](const std::string& t) { return t.size() > 2 && t.ends_with(" *"); }),
                  1);
    }
}

TEST(GaCheckCompare, EqualKeysCompareEqualAndDescendingTurnsTheSign)
{
    TRecGroupAddrInfo a, b;
    a.Adresse = 5;
    b.Adresse = 9;
    // 40000 would be negative as a signed 16-bit value. Column 1 ascending therefore has to give 1
    // here, not -1.
    a.Ziel = 40000;  // above the range of a signed 16-bit number
    b.Ziel = 1;
    // Equal types: column 2 gives 0 in both directions.
    a.ObjektTyp = b.ObjektTyp = 3;
    // Status 2 against 0: column 3 gives 1 ascending and -1 descending.
    a.Status = 2;
    b.Status = 0;
    struct Case {
        int column;
        bool ascending;
        int result;
    };
    for (const Case& c : {Case{0, true, -1}, Case{0, false, 1}, Case{1, true, 1}, Case{2, true, 0},
                          Case{2, false, 0}, Case{3, true, 1}, Case{3, false, -1}}) {
        EXPECT_EQ(TFDlgGaCheck::ListViewCompare(a, b, c.column, c.ascending), c.result) << c.column << c.ascending;
        // Swapping the arguments must negate the result in every case, including 0.
        EXPECT_EQ(TFDlgGaCheck::ListViewCompare(b, a, c.column, c.ascending), -c.result) << c.column;
    }
}

TEST_F(GaCheckDialog, CreatingTheMissingAddressesTwiceAddsEachOnceAndRefreshesTheList)
{
    // Create is pressed twice, then "Zustand" writes the dialog's state to the log, then OK closes
    // the dialog.
    EXPECT_EQ(Check({"Erzeugen|Erzeugen|Zustand|OK"}), 1);
    // Only the missing 1/0/3 and 1/0/4 are added, each once, even though create was pressed twice.
    ASSERT_EQ(toCreate.size(), 2u);
    EXPECT_EQ(toCreate.front().Adresse, A(1, 0, 3));
    EXPECT_EQ(toCreate.front().SubGroupTyp, 8);
    EXPECT_EQ(toCreate.back().Adresse, A(1, 0, 4));
    EXPECT_EQ(toCreate.back().Name, "Neue Untergruppe");
    // The created addresses become their own targets and show as Ok. The wrong-typed 1/0/2 keeps
    // no target, because creating only covers missing addresses.
    EXPECT_EQ(Column(1), (std::vector<std::string>{"1/0/1", "", "1/0/3", "1/0/4", "1/0/5"}));
    EXPECT_EQ(Column(3), (std::vector<std::string>{"Ok", "falscher Typ", "Ok", "Ok", "Ok"}));
    EXPECT_EQ(ImageOf(Item("1/0/3")), 3);
    EXPECT_EQ(ImageOf(Item("1/0/2")), 4);
    EXPECT_EQ(used.at(A(1, 0, 3)).Ziel, A(1, 0, 3));
    EXPECT_EQ(used.at(A(1, 0, 2)).Ziel, 0);
    // The list has the focus on its first entry again.
    EXPECT_EQ(dlg->ListView->currentItem(), dlg->ListView->topLevelItem(0));
    // Set up anew, the list is in address order whatever it was sorted by,
    // and the next click on "Typ" sorts by type from the start.
    dlg->ListViewColumnClick(2);
    dlg->ListViewColumnClick(2);
    ASSERT_NE(Column(0).front(), "1/0/1");
    // A third press creates nothing new, but it still sets the list up again.
    dlg->ButtonCreateFailedGaClick();
    EXPECT_EQ(Column(0), (std::vector<std::string>{"1/0/1", "1/0/2", "1/0/3", "1/0/4", "1/0/5"}));
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Ist-Adresse *", "Soll-Adresse", "Typ", "Status"}));
    // One click on "Typ" sorts ascending again, so the sort direction was reset along with the
    // order.
    dlg->ListViewColumnClick(2);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"1/0/1", "1/0/4", "1/0/2", "1/0/5", "1/0/3"}));
    EXPECT_EQ(toCreate.size(), 2u);
    const auto& log = ui::Modal().LogLines();
    // The first state line written by "Zustand": it lists the addresses to create and each row as
    // fields separated by ";".
    const auto state = std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.starts_with("Dialog|"); });
    ASSERT_NE(state, log.end());
    EXPECT_NE(state->find("Anlegen=1/0/3;1/0/4"), std::string::npos) << *state;
    // The row of 1/0/2 with an empty Soll field between address and type.
    EXPECT_NE(state->find("1/0/2;;1 Byte;falscher Typ"), std::string::npos) << *state;
}

TEST_F(GaCheckDialog, ChangingAnEntryThroughTheChangeDialog)
{
    // The wrong-typed 1/0/2 (a 1-byte object) gets the free 1/0/5; the
    // change dialog takes the next answer.
    EXPECT_EQ(Check({"Ändern=1/0/2|OK", "OK Adresse=1/0/5"}), 1);
    EXPECT_EQ(used.at(A(1, 0, 2)).Ziel, A(1, 0, 5));
    // Status 0 goes with "Ok", matching the Ok picture checked below.
    EXPECT_EQ(used.at(A(1, 0, 2)).Status, 0);
    const QTreeWidgetItem* item = Item("1/0/2");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(1).toStdString(), "1/0/5");
    EXPECT_EQ(item->text(3).toStdString(), "Ok");
    EXPECT_EQ(ImageOf(item), 3);
    // The record attached to the entry holds the same target as the map.
    EXPECT_EQ(TFDlgGaCheck::ItemData(item)->Ziel, A(1, 0, 5));

    // "Keine Adresse" takes the target away again: the entry is wrong again.
    ui::Modal().PushAnswer("OK Keine");
    // The change button acts on the current entry, so it is set first.
    dlg->ListView->setCurrentItem(Item("1/0/2"));
    dlg->ButtonChangeClick();
    EXPECT_EQ(used.at(A(1, 0, 2)).Ziel, 0);
    EXPECT_EQ(Item("1/0/2")->text(3).toStdString(), "falscher Typ");

    // A cancelled change dialog changes nothing; nothing selected opens none.
    ui::Modal().PushAnswer("Cancel");
    dlg->ButtonChangeClick();
    EXPECT_EQ(Item("1/0/2")->text(3).toStdString(), "falscher Typ");
    dlg->ListView->clearSelection();
    // The log size is taken just before the double click. An unchanged size afterwards shows that
    // no dialog was opened.
    const auto shown = ui::Modal().LogLines().size();
    dlg->ListViewDblClick();
    EXPECT_EQ(ui::Modal().LogLines().size(), shown);
}

TEST_F(GaCheckDialog, AnUnknownEntryToChangeIsAScriptProblem)
{
    // 9/9/9 is not in the list, so the step cannot be carried out. The check returns 3 and the
    // following Cancel is never used.
    EXPECT_EQ(Check({"Ändern=9/9/9|Cancel"}), 3);
    const auto& log = ui::Modal().LogLines();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
        // The script line names the step that failed.
        return l.starts_with("Script|") && l.find("Ändern=9/9/9") != std::string::npos;
    }));
}
