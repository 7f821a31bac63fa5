/*
 * Exercises the grid that shows an object's parameter table: an object fills the shared
 * TDrawGridSE, making a cell active opens its editor, and an edit or choice is taken over into the
 * records of the fixture's FakeMainWindow. Tests drive editors by emitting their signals or
 * sending key events, as a user would. Checks then read back cell texts, Main's records and
 * counters, and the modal log. The modal layer runs scripted, so message boxes are logged instead
 * of shown, and it is reset around every test so logs and queued answers do not leak between
 * tests.
 */
#include "platform/dovralib/QeltoSystem.h"
#include "platform/gridlib/DrawGridSE.h"
#include "platform/marvoetsh/ObjektBasis.h"
#include "platform/ui/Modal.h"
#include "tests/businessobjects/FakeMainWindow.h"
#include "tests/businessobjects/QtApp.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Registered during static initialization, so gtest sets up the Qt application environment before
// any fixture creates a widget.
const auto* const kApp = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

// An object with a number parameter (range 0..100, step 5) and a text.
class Probe : public TDataBasis {
public:
    // The fields start from the table's defaults, so the range test can expect Param2 to read 50,
    // its row's default, before any edit is accepted.
    Probe(HWND w, int h) : TDataBasis(w, 1, 1, "Probe", h) { InitWerte(); }
    short GetDatentyp() const override { return dtTastenFunktionDimmen; }
    const TParamTabelle& GetParamTabelle() const override
    {
        // Static, so every call returns the same table. Rows appear in this order: row 0 is the
        // number, row 1 the text, row 2 the display-only number. The enter-cell test reads back
        // 4711 from the number row as its help id.
        static const TParamTabelle t = {
            TParamDef::Zahl("Helligkeit in %", TFeld::Param2, 50, 0, 100, 5, 4711),
            TParamDef::Textfeld("Bezeichnung", TFeld::String1, "Licht", 8),
            TParamDef::NurAnzeige("Nummer", TFeld::Param1),
        };
        return t;
    }
};

// The same with global parameters.
class GlobalProbe : public Probe {
public:
    using Probe::Probe;
    // With global parameters, BuildInfoWindow gives the grid a third column of transfer choices.
    bool HasGlobalParameter() const override { return true; }
};

class Grid : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reset first clears whatever an earlier test left. Scripted mode then makes dialogs write
        // lines to LogLines instead of waiting for a user.
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
    }
    void TearDown() override { ui::Modal().Reset(); }

    // Returns null when no editor is open or when the open editor is not a line edit.
    QLineEdit* LineEditor() { return dynamic_cast<QLineEdit*>(grid.GetEditor()); }
    // Mimics typing followed by Enter: returnPressed is what makes the grid check the text and
    // take it over. ASSERT_NE returns only from this helper, so the calling test goes on after a
    // missing editor.
    void Eingabe(const QString& text)
    {
        QLineEdit* e = LineEditor();
        ASSERT_NE(e, nullptr);
        e->setText(text);
        emit e->returnPressed();
    }

    // Declared before grid, so it is destroyed after it.
    FakeMainWindow Main;
    TDrawGridSE grid;
};

}  // namespace

TEST_F(Grid, ShowsTheParametersOfAnObjectAndAnEditReachesTheRecord)
{
    TQeltoSystem sys(Main.Handle(), 0, 0, "Gerät", 4711, -1, 0, false);
    sys.SetPhysAdr("01.01.005");
    ASSERT_TRUE(sys.Speichern());
    // Zeroed after Speichern, so the later check counts only the change made by the grid edit.
    Main.DataChanged = 0;
    sys.FillGrid(&grid, nullptr);
    ASSERT_EQ(grid.rowCount(), static_cast<int>(sys.GetParamTabelle().size()));
    EXPECT_EQ(grid.item(0, 0)->text(), "Tastsensor-Funktion");
    EXPECT_EQ(grid.item(0, 1)->text(), "Ja");
    EXPECT_EQ(grid.item(9, 1)->text(), "01.01.005");
    // GetCell takes column then row, the reverse of item(row, column), so this is row 9's value
    // cell.
    EXPECT_TRUE(grid.GetCell(1, 9)->IsReadOnly());

    // The choice list of the controller switch: "Ja" chosen.
    grid.SetActiveCell(1, 1);
    // SetActiveCell also takes column then row; on this row it opens a combo box.
    auto* box = dynamic_cast<TGridComboBox*>(grid.GetEditor());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->count(), 2);
    int spalte = -1, zeile = -1;
    ASSERT_TRUE(grid.GetActiveCell(spalte, zeile));
    EXPECT_EQ(spalte, 1);
    EXPECT_EQ(zeile, 1);
    // In Qt, setCurrentIndex alone does not emit activated, so the test emits it by hand to act as
    // a user's choice. The grid reacts by closing the editor and writing Param7.
    box->setCurrentIndex(1);
    emit box->activated(1);
    EXPECT_EQ(grid.GetEditor(), nullptr);
    EXPECT_EQ(grid.item(1, 1)->text(), "Ja");
    EXPECT_EQ(Main.Find(0, 0, sys.GetHandle())->Param7, 1);
    EXPECT_EQ(Main.DataChanged, 1);
    ASSERT_EQ(Main.UserDeviceMessages.size(), 1u);
    EXPECT_EQ(Main.UserDeviceMessages[0].Art, 4);
}

TEST_F(Grid, ANumberOutsideItsRangeIsRefusedWithAGermanMessage)
{
    Probe p(Main.Handle(), 0);
    ASSERT_TRUE(p.Speichern());
    Main.DataChanged = 0;
    p.FillGrid(&grid, nullptr);

    // Each case gives the typed text, whether it is accepted, a part the logged message must
    // contain, and Param2 afterwards. Refused inputs leave the default 50.
    struct Fall {
        QString Text;
        bool Ok;
        std::string Meldung;
        int Wert;  // the record's value afterwards
    } faelle[] = {
        {"150", false, "Der Wert 150 für \"Helligkeit in %\" liegt außerhalb des gültigen Bereichs (0 bis 100).", 50},
        {"-5", false, "außerhalb des gültigen Bereichs", 50},
        {"33", false, "die Schrittweite ist 5, beginnend bei 0", 50},
        {"zehn", false, "\"zehn\" ist keine ganze Zahl", 50},
        {"75", true, "", 75},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.Text.toStdString());
        // Cleared for each case, so every refused case must produce exactly one line of its own.
        ui::Modal().ClearLog();
        // Opens a fresh line editor on the number cell for each case.
        grid.SetActiveCell(1, 0);
        Eingabe(f.Text);
        EXPECT_EQ(Main.Find(1, 1, p.GetHandle())->Param2, f.Wert);
        EXPECT_EQ(grid.item(0, 1)->text(), QString::number(f.Wert));
        if (f.Ok) {
            EXPECT_TRUE(ui::Modal().LogLines().empty());
        } else {
            ASSERT_EQ(ui::Modal().LogLines().size(), 1u);
            EXPECT_NE(ui::Modal().LogLines()[0].find(f.Meldung), std::string::npos) << ui::Modal().LogLines()[0];
            // rfind at position 0 is a prefix test: the line must start with the message-box tag
            // and its title.
            EXPECT_EQ(ui::Modal().LogLines()[0].rfind("MessageBox|Ungültige Eingabe|", 0), 0u);
        }
    }
    // Only "75" is accepted, so across all five cases the record changed once.
    EXPECT_EQ(Main.DataChanged, 1);

    // The arrow keys step within the range.
    grid.SetActiveCell(1, 0);
    // Starting from 75, ten Up presses at step 5 would reach 125. The text stops at 100, so
    // stepping is held at the top of the range.
    QKeyEvent hoch(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::sendEvent(LineEditor(), &hoch);
    EXPECT_EQ(LineEditor()->text(), "100");
    // Closing the editor takes over what it holds.
    grid.DeleteZellenKomponente();
    EXPECT_EQ(Main.Find(1, 1, p.GetHandle())->Param2, 100);

    // Read-only cells open no editor.
    grid.SetActiveCell(1, 2);
    EXPECT_EQ(grid.GetEditor(), nullptr);
}

TEST_F(Grid, CheckBoxCellsToggleAndReadOnlyCellsRefuse)
{
    TEtsObjekt o(Main.Handle(), 1, 1, "Schalten", 1, 2, 3, 4, 3300, 1, 0, 1, 2, 0, 0);
    // Enabling the flag cells is what turns row 1 into a check box that a click toggles.
    o.SetEnableCellFlag(true);
    o.FillGrid(&grid, nullptr);
    EXPECT_EQ(grid.item(1, 1)->checkState(), Qt::Unchecked);
    // The grid toggles check boxes on cellClicked, without opening an editor, so emitting the
    // signal is the whole user action.
    emit grid.cellClicked(1, 1);  // Kommunikation
    EXPECT_EQ(grid.item(1, 1)->checkState(), Qt::Checked);
    ASSERT_EQ(Main.FlagRequests.size(), 1u);
    EXPECT_EQ(Main.FlagRequests[0].Art, 0);
    EXPECT_EQ(Main.FlagRequests[0].Wert, 1);
    // ZelleUebernehmen also takes column then row. The object number is refused, and its text
    // stays "3".
    EXPECT_FALSE(grid.ZelleUebernehmen(1, 0, "99"));  // the object number is read-only
    EXPECT_EQ(grid.item(0, 1)->text(), "3");
}

TEST_F(Grid, AButtonCellPressesItsOwnerAndThenShowsTheOwnersValue)
{
    TEtsObjekt o(Main.Handle(), 1, 1, "Schalten", 1, 2, 3, 4, 3300, 1, 0, 1, 2, 0, 0);
    o.FillGrid(&grid, nullptr);
    // Row 7 is the group-address row. Its value is empty because the object has no links yet.
    ASSERT_EQ(grid.rowCount(), 8);
    EXPECT_EQ(grid.item(7, 0)->text(), "Gruppenadressen");
    EXPECT_EQ(grid.item(7, 1)->text(), "");
    // The button sits inside the cell widget, so it is found among the widget's children. A cell
    // without a widget yields null.
    QToolButton* knopf = grid.cellWidget(7, 1) ? grid.cellWidget(7, 1)->findChild<QToolButton*>() : nullptr;
    ASSERT_NE(knopf, nullptr);

    // What the choice would do: the object has a link afterwards.
    o.AddSubGroupLink(52, 0x1202, false);
    Main.AddressTexts = {{52, "2/2/2"}};
    EXPECT_TRUE(grid.KnopfDruecken(7));
    ASSERT_EQ(Main.AddressDialogs.size(), 1u);
    EXPECT_EQ(grid.item(7, 1)->text(), "2/2/2");
    EXPECT_FALSE(grid.KnopfDruecken(0));  // no button there

    // A click opens no editor; the button and Enter press.
    emit grid.cellClicked(7, 1);
    EXPECT_EQ(grid.GetEditor(), nullptr);
    // The press is queued: nothing is recorded until the event loop runs, so the dialog does not
    // open inside the click handler.
    knopf->click();
    EXPECT_EQ(Main.AddressDialogs.size(), 1u);  // once the click is over
    QCoreApplication::processEvents();
    EXPECT_EQ(Main.AddressDialogs.size(), 2u);
    grid.setCurrentCell(7, 1);
    // Return on the current button cell presses the button as well, without opening an editor or
    // logging a message.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&grid, &enter);
    EXPECT_EQ(Main.AddressDialogs.size(), 3u);
    EXPECT_EQ(grid.GetEditor(), nullptr);
    EXPECT_TRUE(ui::Modal().LogLines().empty());
}

TEST_F(Grid, EnterCellHookGetsTheCellWithItsHelpId)
{
    Probe p(Main.Handle(), 0);
    int hilfe = -1, param = -1;
    // The hook gets the grid as sender and the cell that was entered.
    grid.OnEnterCell = [&](QObject* sender, TCell* cell, int, int) {
        EXPECT_EQ(sender, &grid);
        hilfe = cell->GetHilfeId();
        param = cell->GetParamNr();
    };
    // The last two arguments pick the cell to enter. Column 1, row 0 is the number cell, so the
    // hook fires during the build.
    p.BuildInfoWindow(&grid, nullptr, false, 1, 0);
    EXPECT_EQ(hilfe, 4711);
    EXPECT_EQ(param, 0);
    // After ClearHooks, OnEnterCell is an empty std::function, which converts to false.
    grid.ClearHooks(false);
    EXPECT_FALSE(static_cast<bool>(grid.OnEnterCell));
}

TEST_F(Grid, AnEditAfterTheOwnerIsGoneIsIgnored)
{
    {
        // The probe is destroyed at the closing brace while the grid still holds its rows.
        Probe p(Main.Handle(), 0);
        p.FillGrid(&grid, nullptr);
    }
    // An edit whose object is gone returns false and writes nothing.
    EXPECT_FALSE(grid.ZelleUebernehmen(1, 0, "10"));
    grid.Clear();
    EXPECT_EQ(grid.rowCount(), 0);
}

TEST_F(Grid, LookAndSizesComeFromTheSettings)
{
    Probe p(Main.Handle(), 0);
    p.FillGrid(&grid, nullptr);
    // In this call the first colour becomes the palette's Base, the second the background of
    // editable cells, and the fourth the background of read-only name cells. Grid lines are off
    // afterwards.
    grid.LoadColor(QColor(1, 2, 3), QColor(10, 20, 30), QColor(4, 5, 6), QColor(40, 50, 60), 0);
    EXPECT_FALSE(grid.showGrid());
    EXPECT_EQ(grid.item(0, 1)->background().color(), QColor(10, 20, 30));
    EXPECT_EQ(grid.item(0, 0)->background().color(), QColor(40, 50, 60));  // names are read-only
    EXPECT_EQ(grid.palette().color(QPalette::Base), QColor(1, 2, 3));
    // Both columns take the width 123.
    grid.LoadSize(false, 123);
    EXPECT_EQ(grid.columnWidth(0), 123);
    EXPECT_EQ(grid.columnWidth(1), 123);
    TGridEinstellungen e;
    e.Gitternetzlinien = 1;
    e.AutoSize = true;
    // Gitternetzlinien = 1 turns the grid lines back on, and AutoSize is taken over as well.
    grid.SetEinstellungen(e);
    EXPECT_TRUE(grid.showGrid());
    EXPECT_TRUE(grid.GetAutoSize());
    EXPECT_EQ(grid.GetDefaultColWidth(), 1);
}

#include "platform/dovralib/DlgEditTime.h"

#include <QDateTimeEdit>

TEST_F(Grid, TheTimeDialogWithWidgetsTakesTheScriptedTime)
{
    // Makes ShowDlgEditTime build the widget dialog. The factory is set back to null at the end so
    // later tests do not get this dialog.
    InstallDlgEditTime();
    TQeltoDatumUhrzeitSenden uhr(Main.Handle(), 1, 1, "Datum/Uhrzeit", 0);
    // The queued answer fills the Zeit field and presses OK, so the dialog returns mrOk without a
    // user.
    ui::Modal().PushAnswer("Zeit=01.01.2027 00:00:05|Zustand|OK");
    EXPECT_EQ(uhr.ShowDlgEditTime(nullptr), ui::mrOk);
    EXPECT_EQ(uhr.GetZeit(), "01.01.2027 00:00:05");
    EXPECT_EQ(Main.Find(1, 1, uhr.GetHandle())->String1, "01.01.2027 00:00:05");

    // The dialog starts at the object's time.
    std::string zeit = uhr.GetZeit();
    // A dialog built from the object's time string starts its editor at that time.
    TDlgEditTime dlg(nullptr, zeit);
    EXPECT_EQ(dlg.Editor()->dateTime().toString("dd.MM.yyyy hh:mm:ss"), "01.01.2027 00:00:05");
    TQeltoDatumUhrzeitSenden::SetDlgEditTimeFabrik(nullptr);
}

TEST_F(Grid, TheGlobalParameterGridTakesTheTransferMarkFromItsChoiceBox)
{
    GlobalProbe p(Main.Handle(), 0);
    // Choices in the transfer column arrive through this hook. It hands the box to the object,
    // which reads the chosen entry.
    grid.OnComboBoxChange = [&](QObject* sender, TCell* cell, int column, int) {
        ASSERT_EQ(column, 2);
        p.SetGlobalParameterValue(cell->GetParamNr(), dynamic_cast<TGridComboBox*>(sender));
    };
    p.BuildInfoWindow(&grid, nullptr, true, -1, -1);
    ASSERT_EQ(grid.columnCount(), 3);
    EXPECT_EQ(grid.item(1, 2)->text(), "Beibehalten");
    // Column 2, row 1 is the transfer choice of the text row.
    grid.SetActiveCell(2, 1);
    auto* box = dynamic_cast<TGridComboBox*>(grid.GetEditor());
    ASSERT_NE(box, nullptr);
    box->setCurrentIndex(1);
    emit box->activated(1);
    // Only the row whose choice was changed is marked for transfer.
    EXPECT_TRUE(p.ChangeParameter(1));
    EXPECT_FALSE(p.ChangeParameter(0));
    EXPECT_EQ(grid.item(1, 2)->text(), "Übertragen");
}
