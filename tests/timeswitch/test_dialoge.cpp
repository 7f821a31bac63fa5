// The two time-switch editors offscreen on a display device: the time field's
// keys and spin button, adding, deleting, editing with apply and cancel, the
// day boxes in edit mode, sorting with its mark, OK and Cancel (after a
// switch of time switch too), the download flags and the scripted steps.
#include "tests/device/DeviceFixture.h"
#include "tests/fakes/ModalLog.h"

#include "platform/dovralib/QeltoSystem.h"
#include "platform/sufktdovra/Schaltuhr.h"
#include "timeswitch/DlgRaumtempSchaltuhr.h"
#include "timeswitch/DlgSchaltuhr.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

using namespace T_DB_EnumSchaltuhr;

namespace {

class QtApp : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        if (QApplication::instance() == nullptr)
            new QApplication(argc, argv);
    }
};
const auto* const kQtApp = ::testing::AddGlobalTestEnvironment(new QtApp);

void Taste(QWidget* w, int key, const QString& text = {})
{
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &e);
}

class Schaltuhreditor : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        ASSERT_TRUE(dev->CreateNewDevice(main.handle));
        system = dev->GetPointerFromSystem();
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
    }
    void Schalte(int nummer) { ASSERT_TRUE(system->ParameterEingabe(3 + nummer, "Ja")); }
    std::vector<bool> Flags()
    {
        bool f[6] = {};
        dev->GetSystemFlags(f[0], f[1], f[2], f[3], f[4], f[5]);
        return {f[0], f[1], f[2], f[3], f[4], f[5]};
    }
    void SetzeFlags(std::vector<bool> f) { dev->SetSystemFlags(f[0], f[1], f[2], f[3], f[4], f[5]); }
    TSchaltuhr* Uhr(int n) { return dev->GetPointerSchaltuhr(system, n); }
    // The editor on the device's time switches, as the opener builds it.
    std::unique_ptr<TDlgSchaltuhrDaten> Editor()
    {
        std::map<int, TSchaltuhr*> uhren;
        std::map<int, TMapSchaltuhrDaten*> maps;
        for (int n : {1, 2})
            if (TSchaltuhr* u = Uhr(n)) {
                uhren[n] = u;
                maps[n] = u->GetPointerMapSchaltDaten();
            }
        return std::make_unique<TDlgSchaltuhrDaten>(nullptr, cdi.get(), dev.get(), uhren, maps, false);
    }
    // Runs steps; the Zustand line it logs.
    template <class D>
    std::string Zustand(D& dlg, const std::string& schritte = {})
    {
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        dlg.ApplyScriptAnswer(schritte.empty() ? "Zustand" : schritte + "|Zustand");
        const auto zeilen = ModalLogLines("Dialog|");
        return zeilen.empty() ? std::string() : zeilen.back();
    }
    std::vector<std::string> Probleme() { return ModalLogLines("Script|"); }
    TQeltoSystem* system = nullptr;
};

TEST_F(Schaltuhreditor, OpensEmptyOnTheFirstTimeSwitchWithItsRange)
{
    Schalte(1);
    Schalte(2);
    ASSERT_TRUE(Uhr(2)->ParameterEingabe(0, "Wert"));
    auto dlg = Editor();
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Schaltuhr-Schaltzeiten");
    EXPECT_EQ(dlg->CbxSchaltuhr->count(), 2);
    EXPECT_EQ(dlg->ZeitText(), "07:00");
    EXPECT_EQ(dlg->Label(), "Freie Speicherplätze: 14/0");
    EXPECT_EQ(dlg->GrpBoxWert->title().toStdString(), "Wert [0..1]");
    EXPECT_FALSE(dlg->BtnAdd->isEnabled()) << "no day checked";
    EXPECT_FALSE(dlg->BtnHelp->isEnabled());
    EXPECT_EQ(Zustand(*dlg), "Dialog|Schaltuhr-Schaltzeiten|Schaltuhr=Schaltuhr 1\\nZeit=07:00\\n"
                             "Label=Freie Speicherplätze: 14/0\\nHinzufügen=inaktiv\\nÜberschreiben=1\\nZeilen=|||");
    // The second time switch: "Wert" with its value type.
    EXPECT_NE(Zustand(*dlg, "Schaltuhr=2").find("Schaltuhr=Schaltuhr 2"), std::string::npos);
    EXPECT_EQ(dlg->GrpBoxWert->title().toStdString(), "Wert [0..100 %]");
    EXPECT_EQ(dlg->WertMax(), 100);
}

TEST_F(Schaltuhreditor, OnlyTimeSwitchTwoAndNoTimeSwitchAtAll)
{
    {
        auto dlg = Editor();
        EXPECT_EQ(dlg->CbxSchaltuhr->count(), 0);
        EXPECT_EQ(Zustand(*dlg, "Gruppe=1|Hinzufügen").find("Zeilen=-1;07:00;Mo Di Mi Do Fr Sa So ;Schalten;0") !=
                      std::string::npos,
                  true);
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        EXPECT_EQ(dlg->ApplyScriptAnswer("OK"), ui::mrOk) << "OK writes no table";
    }
    Schalte(2);
    auto dlg = Editor();
    ASSERT_EQ(dlg->CbxSchaltuhr->count(), 1);
    EXPECT_EQ(dlg->CbxSchaltuhr->itemText(0).toStdString(), "Schaltuhr 2");
    ui::Modal().Reset();
    ui::Modal().SetScripted(true);
    ASSERT_EQ(dlg->ApplyScriptAnswer("Gruppe=3|Zeit=22:15|Wert=1|Hinzufügen|OK"), ui::mrOk);
    EXPECT_EQ(SchaltTabelleText(*Uhr(2)->GetPointerMapSchaltDaten()), "1:22:15:9:0:1");
}

TEST_F(Schaltuhreditor, TimeFieldOverwritesStepsAndWarns)
{
    Schalte(1);
    auto dlg = Editor();
    auto* e = dlg->EdtUhrzeit;
    // Digits overwrite; at the separator the caret skips it.
    e->setCursorPosition(0);
    Taste(e, Qt::Key_1, "1");
    Taste(e, Qt::Key_2, "2");
    Taste(e, Qt::Key_3, "3");
    Taste(e, Qt::Key_4, "4");
    EXPECT_EQ(dlg->ZeitText(), "12:34");
    Taste(e, Qt::Key_5, "5");  // beyond position 4: refused
    Taste(e, Qt::Key_A, "a");
    Taste(e, Qt::Key_Colon, ":");
    Taste(e, Qt::Key_Delete);
    EXPECT_EQ(dlg->ZeitText(), "12:34");
    // Backspace writes 0 before the caret; at 3 it counts as 2.
    e->setCursorPosition(3);
    Taste(e, Qt::Key_Backspace);
    EXPECT_EQ(dlg->ZeitText(), "10:34");
    EXPECT_EQ(e->cursorPosition(), 1);
    dlg->EdtUhrzeitExit();
    EXPECT_EQ(dlg->GetUhrzeit(), (schaltuhr::TUhrzeit{10, 34}));

    // Up and Down wrap the part at the caret without carrying.
    const struct {
        const char* zeit;
        int p, key;
        const char* nach;
    } schritte[] = {{"23:15", 0, Qt::Key_Up, "00:15"}, {"08:00", 4, Qt::Key_Down, "08:59"},
                    {"08:59", 5, Qt::Key_Up, "08:00"}, {"00:30", 1, Qt::Key_Down, "23:30"}};
    for (const auto& s : schritte) {
        e->setText(s.zeit);
        dlg->EdtUhrzeitExit();
        e->setCursorPosition(s.p);
        Taste(e, s.key);
        EXPECT_EQ(dlg->ZeitText(), s.nach) << s.zeit;
        EXPECT_EQ(e->selectedText().size(), 2);
    }
    // The spin button: the minute, from the field's text.
    e->setText("09:58");
    e->setCursorPosition(4);
    dlg->UpDownZeitChangingEx(1);
    dlg->UpDownZeitChangingEx(1);
    EXPECT_EQ(dlg->ZeitText(), "09:00");

    // An invalid time: text 9133 under "Fehler", and 00:00.
    ui::Modal().Reset();
    ui::Modal().SetScripted(true);
    dlg->ApplyScriptAnswer("Zeit=25:00");
    EXPECT_EQ(dlg->ZeitText(), "00:00");
    const auto boxen = ModalLogLines("MessageBox|");
    ASSERT_EQ(boxen.size(), 1u);
    EXPECT_EQ(boxen[0].rfind("MessageBox|Fehler|25:00 ist keine gültige Zeitangabe!|Warning|OK|", 0), 0u);
}

TEST_F(Schaltuhreditor, ATimeTypedButNotLeftIsWhatAnApplyTakes)
{
    // Enter or an accelerator applies without the field being left.
    Schalte(1);
    auto dlg = Editor();
    std::string z = Zustand(*dlg, "Zeit=08:00|Tage=Mo|Wert=1|Hinzufügen|Zeile=1|Bearbeiten");
    dlg->EdtUhrzeit->setText("09:30");
    z = Zustand(*dlg, "Übernehmen");
    EXPECT_NE(z.find("Zeilen=-1;09:30;Mo ;Schalten;1|"), std::string::npos) << z;
    dlg->EdtUhrzeit->setText("10:15");
    z = Zustand(*dlg, "Tage=Di|Hinzufügen");
    EXPECT_NE(z.find("-1;10:15;Di ;Schalten;1"), std::string::npos) << z;
    // An invalid text warns once and counts as 00:00, as when left.
    dlg->EdtUhrzeit->setText("29:30");
    z = Zustand(*dlg, "Tage=Mi|Hinzufügen");
    EXPECT_NE(z.find("-1;00:00;Mi ;Schalten;1"), std::string::npos) << z;
    EXPECT_EQ(ModalLogLines("MessageBox|").size(), 1u);

    // The room-temperature editor's OK in edit mode alike.
    TMapSchaltDaten map{{1, {6, 0, Montag, 0, 1}}};
    SetzeFlags({false, true, false, true, false, false});
    TDlgRaumtempSchaltuhrDaten raum(nullptr, cdi.get(), dev.get(), &map, false);
    Zustand(raum, "Zeile=1|Bearbeiten");
    raum.EdtUhrzeit->setText("06:45");
    ui::Modal().Reset();
    ui::Modal().SetScripted(true);
    ASSERT_EQ(raum.ApplyScriptAnswer("OK"), ui::mrOk);
    EXPECT_EQ(map.at(1).Stunde, 6);
    EXPECT_EQ(map.at(1).Minute, 45);
}

TEST_F(Schaltuhreditor, AddDeleteEditApplyAndCancel)
{
    Schalte(1);
    auto dlg = Editor();
    // Monday to Friday and Saturday: two rows of one time.
    std::string z = Zustand(*dlg, "Zeit=06:30|Tage=Mo Di Mi Do Fr Sa|Wert=1|Hinzufügen");
    EXPECT_NE(z.find("Label=Freie Speicherplätze: 12/2"), std::string::npos) << z;
    EXPECT_NE(z.find("Zeilen=-1;06:30;Mo Di Mi Do Fr ;Schalten;1 / -1;06:30;Sa ;Schalten;1|"), std::string::npos)
        << z;
    // Delete the first: the next becomes the selection.
    z = Zustand(*dlg, "Zeile=1|Löschen");
    EXPECT_NE(z.find("Zeilen=-1;06:30;Sa ;Schalten;1|"), std::string::npos) << z;
    EXPECT_EQ(dlg->LvSchaltzeiten->selectedItems().size(), 1);

    // Edit: the single day; a click on another box moves the check, a click
    // on the checked one keeps it.
    z = Zustand(*dlg, "Zeile=1|Bearbeiten");
    EXPECT_TRUE(dlg->IsEditMode());
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Schaltuhr-Schaltzeiten [Bearbeiten-Modus]");
    EXPECT_FALSE(dlg->CbxSchaltuhr->isEnabled());
    EXPECT_FALSE(dlg->LvSchaltzeiten->isEnabled());
    EXPECT_TRUE(dlg->BtnAdd->isHidden());
    EXPECT_EQ(dlg->BtnDelete->text().toStdString(), "Abbre&chen");
    dlg->ChkBoxTag[5]->click();  // unchecks Saturday: it stays checked
    EXPECT_TRUE(dlg->ChkBoxTag[5]->isChecked());
    dlg->ChkBoxTag[1]->click();  // Tuesday takes the check
    EXPECT_EQ(dlg->Tage(), (schaltuhr::TTage{false, true, false, false, false, false, false}));
    // Cancel keeps the row.
    z = Zustand(*dlg, "Zeit=07:45|Abbrechen");
    EXPECT_FALSE(dlg->IsEditMode());
    EXPECT_NE(z.find("Zeilen=-1;06:30;Sa ;Schalten;1|"), std::string::npos) << z;
    // Apply writes the controls into the row; Übernehmen outside edit mode
    // is logged and skipped.
    z = Zustand(*dlg, "Übernehmen|Zeile=1|Bearbeiten|Zeit=07:45|Tage=So|Wert=0|Übernehmen");
    EXPECT_EQ(Probleme().size(), 1u);
    EXPECT_NE(z.find("Zeilen=-1;07:45;So ;Schalten;0|"), std::string::npos) << z;
    // A day group in edit mode: one code.
    z = Zustand(*dlg, "Zeile=1|Bearbeiten|Gruppe=2|Übernehmen");
    EXPECT_NE(z.find("Zeilen=-1;07:45;Mo Di Mi Do Fr ;Schalten;0|"), std::string::npos) << z;
    // Steps on hidden or disabled controls are logged and skipped.
    Zustand(*dlg, "Zeile=1|Bearbeiten|Hinzufügen|Schaltuhr=1|Zeile=1|Abbrechen");
    EXPECT_EQ(Probleme().size(), 3u);
}

TEST_F(Schaltuhreditor, SortMarksTheColumnAndKeepsTies)
{
    Schalte(1);
    *Uhr(1)->GetPointerMapSchaltDaten() = {{1, {8, 0, Samstag, 0, 1}},
                                           {2, {6, 0, Montag, 0, 0}},
                                           {3, {8, 0, Dienstag, 0, 0}},
                                           {4, {7, 0, Montag, 0, 1}}};
    auto dlg = Editor();
    auto spalte = [&](int c) {
        std::string out;
        for (const auto& z : dlg->Zeilen())
            out += z[static_cast<std::size_t>(c)] + ",";
        return out;
    };
    // Opened by "Zeit", no header marked; the ties in slot order.
    EXPECT_EQ(spalte(0), "2,4,1,3,");
    EXPECT_EQ(dlg->LvSchaltzeiten->headerItem()->text(1).toStdString(), "Zeit");
    Zustand(*dlg, "Spalte=Tag");
    EXPECT_EQ(spalte(2), "Di ,Mo ,Mo ,Sa ,");
    EXPECT_EQ(spalte(0), "3,2,4,1,") << "equal days keep their order";
    Zustand(*dlg, "Spalte=Tag");
    EXPECT_EQ(spalte(2), "Sa ,Mo ,Mo ,Di ,");
    EXPECT_EQ(dlg->LvSchaltzeiten->headerItem()->text(2).toStdString(), "Tag *");
    EXPECT_EQ(dlg->LvSchaltzeiten->headerItem()->text(1).toStdString(), "Zeit");
    // Values sort as texts.
    *Uhr(1)->GetPointerMapSchaltDaten() = {{1, {8, 0, Samstag, 1, 9}}, {2, {6, 0, Montag, 1, 10}}};
    dlg = Editor();
    Zustand(*dlg, "Spalte=Wert");
    EXPECT_EQ(spalte(4), "10,9,");
    // OK writes the rows in display order, renumbered.
    ui::Modal().Reset();
    ui::Modal().SetScripted(true);
    ASSERT_EQ(dlg->ApplyScriptAnswer("OK"), ui::mrOk);
    EXPECT_EQ(SchaltTabelleText(*Uhr(1)->GetPointerMapSchaltDaten()), "1:6:0:1:1:10;2:8:0:6:1:9");
}

// Cancel and the close box change nothing, also after a switch of time
// switch; OK writes both tables and the flag into flags 5 and 6.
TEST_F(Schaltuhreditor, CancelAfterASwitchChangesNothingOkWritesBoth)
{
    Schalte(1);
    Schalte(2);
    *Uhr(1)->GetPointerMapSchaltDaten() = {{3, {6, 30, MontagBisFreitag, 0, 1}}, {7, {22, 0, Taeglich, 0, 0}}};
    const TMapSchaltuhrDaten eins = *Uhr(1)->GetPointerMapSchaltDaten();
    SetzeFlags({true, false, true, false, false, true});
    for (const std::string ende : {"|Cancel", ""}) {
        auto dlg = Editor();
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        dlg->ApplyScriptAnswer("Zeile=1|Löschen|Schaltuhr=2|Gruppe=1|Hinzufügen|Überschreiben=0" + ende);
        if (ende.empty())
            dlg->close();  // the close box
        EXPECT_EQ(*Uhr(1)->GetPointerMapSchaltDaten(), eins) << ende;
        EXPECT_TRUE(Uhr(2)->GetPointerMapSchaltDaten()->empty());
        EXPECT_EQ(Flags(), (std::vector<bool>{true, false, true, false, false, true}));
    }
    auto dlg = Editor();
    EXPECT_TRUE(dlg->ChkBoxSchaltzeitenUeberschreiben->isChecked()) << "flag 6 alone checks the box";
    // Switching back shows the first table renumbered; the label follows.
    std::string z = Zustand(*dlg, "Zeile=1|Löschen|Schaltuhr=2");
    EXPECT_NE(z.find("Label=Freie Speicherplätze: 14/0"), std::string::npos) << z;
    z = Zustand(*dlg, "Gruppe=1|Wert=1|Hinzufügen|Schaltuhr=1");
    EXPECT_NE(z.find("Zeilen=1;22:00;Mo Di Mi Do Fr Sa So ;Schalten;0|"), std::string::npos) << z;
    EXPECT_NE(z.find("Label=Freie Speicherplätze: 13/1"), std::string::npos) << z;
    ui::Modal().Reset();
    ui::Modal().SetScripted(true);
    ASSERT_EQ(dlg->ApplyScriptAnswer("Überschreiben=0|Überschreiben=1|OK"), ui::mrOk);
    EXPECT_EQ(SchaltTabelleText(*Uhr(1)->GetPointerMapSchaltDaten()), "1:22:0:10:0:0");
    EXPECT_EQ(SchaltTabelleText(*Uhr(2)->GetPointerMapSchaltDaten()), "1:7:0:10:0:1");
    EXPECT_EQ(Flags(), (std::vector<bool>{true, false, true, false, true, true}));
    dlg = Editor();
    ui::Modal().Reset();
    ui::Modal().SetScripted(true);
    ASSERT_EQ(dlg->ApplyScriptAnswer("Überschreiben=0|OK"), ui::mrOk);
    EXPECT_EQ(Flags(), (std::vector<bool>{true, false, true, false, false, false})) << "flags 1 to 4 pass";
}

// Stored tables beyond the limit: OK and a switch are refused with a
// warning naming the limit until rows are deleted; nothing is dropped.
TEST_F(Schaltuhreditor, MoreRowsThanTheLimitAreRefusedNotDropped)
{
    Schalte(1);
    Schalte(2);
    TMapSchaltuhrDaten sechzehn;
    for (int k = 1; k <= 16; ++k)
        sechzehn[k] = {static_cast<uint16_t>(k), 0, Montag, 0, 1};
    *Uhr(1)->GetPointerMapSchaltDaten() = sechzehn;
    auto dlg = Editor();
    EXPECT_EQ(dlg->Label(), "Freie Speicherplätze: -2/0");
    ui::Modal().Reset();
    ui::Modal().SetScripted(true);
    EXPECT_EQ(dlg->ApplyScriptAnswer("Schaltuhr=2|OK"), ui::mrNone);
    const auto boxen = ModalLogLines("MessageBox|");
    ASSERT_EQ(boxen.size(), 2u);
    EXPECT_NE(boxen[0].find("14"), std::string::npos) << boxen[0];
    EXPECT_EQ(dlg->CbxSchaltuhr->currentIndex(), 0);
    EXPECT_EQ(*Uhr(1)->GetPointerMapSchaltDaten(), sechzehn);
    ui::Modal().Reset();
    ui::Modal().SetScripted(true);
    EXPECT_EQ(dlg->ApplyScriptAnswer("Zeile=1|Löschen|Zeile=1|Löschen|OK"), ui::mrOk);
    EXPECT_EQ(Uhr(1)->GetPointerMapSchaltDaten()->size(), 14u);
    EXPECT_EQ(Uhr(1)->GetPointerMapSchaltDaten()->at(1).Stunde, 3);
}

TEST_F(Schaltuhreditor, ValueFieldWarnsClampsAndShowsTheStoredValue)
{
    Schalte(1);
    ASSERT_TRUE(Uhr(1)->ParameterEingabe(0, "Wert"));
    ASSERT_TRUE(Uhr(1)->ParameterEingabe(1, "0..255"));
    auto dlg = Editor();
    std::string z = Zustand(*dlg, "Wert=007|Tage=Mo|Hinzufügen|Wert=70000|Tage=Di|Hinzufügen|Wert=abc|Tage=Mi|Hinzufügen");
    EXPECT_NE(z.find("Zeilen=-1;07:00;Mo ;Wert (0..255);7 / -1;07:00;Di ;Wert (0..255);255 / "
                     "-1;07:00;Mi ;Wert (0..255);0|"),
              std::string::npos)
        << z;
    const auto boxen = ModalLogLines("MessageBox|");
    ASSERT_EQ(boxen.size(), 1u);
    EXPECT_EQ(boxen[0].rfind("MessageBox|Fehler|", 0), 0u);
    // Typed keys: only digits reach the field.
    dlg->EdtWert->setText("");
    Taste(dlg->EdtWert, Qt::Key_A, "a");
    Taste(dlg->EdtWert, Qt::Key_1, "1");
    Taste(dlg->EdtWert, Qt::Key_Minus, "-");
    EXPECT_EQ(dlg->EdtWert->text().toStdString(), "1");
    dlg->UpDownWertChangingEx(1);
    EXPECT_EQ(dlg->EdtWert->text().toStdString(), "2");
}

// The time and value fields take the digits 0 to 9 only: a digit of another
// script (Arabic-Indic, full-width) is refused at the key, as a letter is,
// instead of reaching the field and turning the time into 00:00 or the value
// into the minimum with a warning.
TEST_F(Schaltuhreditor, OnlyTheDigitsZeroToNineAreTyped)
{
    Schalte(1);
    auto dlg = Editor();
    const QString fremd[] = {QString(QChar(0x0663)), QString(QChar(0xFF13)), QString(QChar(0x0969))};
    for (const QString& z : fremd) {
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        dlg->EdtUhrzeit->setText("07:00");
        dlg->EdtUhrzeitExit();
        dlg->EdtUhrzeit->setCursorPosition(0);
        Taste(dlg->EdtUhrzeit, 0, z);
        EXPECT_EQ(dlg->ZeitText(), "07:00") << z.toStdString();
        dlg->EdtUhrzeitExit();
        EXPECT_EQ(dlg->GetUhrzeit(), (schaltuhr::TUhrzeit{7, 0})) << z.toStdString();

        dlg->EdtWert->setText("1");
        dlg->EdtWert->setCursorPosition(1);
        Taste(dlg->EdtWert, 0, z);
        EXPECT_EQ(dlg->EdtWert->text().toStdString(), "1") << z.toStdString();
        dlg->EdtWertExit();
        EXPECT_EQ(dlg->EdtWert->text().toStdString(), "1") << z.toStdString();
        EXPECT_TRUE(ModalLogLines("MessageBox|").empty()) << z.toStdString();
    }
    // The digits 0 to 9 still go in.
    dlg->EdtUhrzeit->setCursorPosition(0);
    Taste(dlg->EdtUhrzeit, Qt::Key_0, "0");
    Taste(dlg->EdtUhrzeit, Qt::Key_9, "9");
    EXPECT_EQ(dlg->ZeitText(), "09:00");
}

// A click on the day group already selected selects nothing and runs no
// handler: in edit mode the day moved to another box stays there.
TEST_F(Schaltuhreditor, AClickOnTheSelectedDayGroupChangesNothing)
{
    Schalte(1);
    *Uhr(1)->GetPointerMapSchaltDaten() = {{1, {8, 0, Montag, 0, 1}}};
    auto dlg = Editor();
    std::string z = Zustand(*dlg, "Zeile=1|Bearbeiten|Tage=Di|Gruppe=0");
    EXPECT_TRUE(Probleme().empty());
    EXPECT_EQ(dlg->Tage(), (schaltuhr::TTage{false, true, false, false, false, false, false}));
    dlg->RdGrpTageItems[0]->click();  // as the mouse would
    EXPECT_EQ(dlg->Tage(), (schaltuhr::TTage{false, true, false, false, false, false, false}));
    z = Zustand(*dlg, "Übernehmen");
    EXPECT_NE(z.find("Zeilen=-1;08:00;Di ;Schalten;1|"), std::string::npos) << z;
    // Another group is a change: its handler sets the boxes; back to the
    // first group is a change too.
    z = Zustand(*dlg, "Gruppe=3|Gruppe=0|Tage=Mo Sa So");
    EXPECT_NE(z.find("Label=Freie Speicherplätze: 13/2"), std::string::npos) << z;
    EXPECT_TRUE(dlg->ChkBoxTag[0]->isEnabled());
}

// While a row is edited the list is disabled: a scripted header click is
// logged and skipped, as a click on the disabled list does nothing.
TEST_F(Schaltuhreditor, NoSortWhileARowIsEdited)
{
    Schalte(1);
    *Uhr(1)->GetPointerMapSchaltDaten() = {{1, {8, 0, Samstag, 0, 1}}, {2, {6, 0, Montag, 0, 0}}};
    auto dlg = Editor();
    std::string z = Zustand(*dlg, "Zeile=1|Bearbeiten|Spalte=Tag|Spalte=Zeit");
    EXPECT_EQ(Probleme().size(), 2u);
    EXPECT_NE(z.find("Zeilen=2;06:00;Mo ;Schalten;0 / 1;08:00;Sa ;Schalten;1|"), std::string::npos) << z;
    EXPECT_EQ(dlg->LvSchaltzeiten->headerItem()->text(2).toStdString(), "Tag");
    z = Zustand(*dlg, "Abbrechen|Spalte=Tag");
    EXPECT_TRUE(Probleme().empty());
    EXPECT_NE(z.find("Zeilen=2;06:00;Mo ;Schalten;0 / 1;08:00;Sa ;Schalten;1|"), std::string::npos) << z;
    EXPECT_EQ(dlg->LvSchaltzeiten->headerItem()->text(2).toStdString(), "Tag *");
}

// ---------------------------------------------------------------- room temperature

TEST_F(Schaltuhreditor, RoomTemperatureModesFlagAndCancel)
{
    TMapSchaltDaten map{{2, {6, 0, Montag, 5, 4}}, {5, {9, 0, Dienstag, 0, 0}}, {6, {10, 0, Mittwoch, 0, 2}}};
    const TMapSchaltDaten vorher = map;
    SetzeFlags({false, true, false, true, false, false});
    {
        TDlgRaumtempSchaltuhrDaten dlg(nullptr, cdi.get(), dev.get(), &map, false);
        EXPECT_EQ(dlg.windowTitle().toStdString(), "Raumtemperatur-Schaltuhr-Schaltzeiten");
        std::string z = Zustand(dlg);
        EXPECT_EQ(z, "Dialog|Raumtemperatur-Schaltuhr-Schaltzeiten|Modus=Komfort-Betrieb\\nZeit=07:00\\n"
                     "Label=Freie Speicherplätze: 25/0\\nHinzufügen=inaktiv\\nÜberschreiben=1\\n"
                     "Zeilen=2;06:00;Mo ;Frost-/Hitzeschutz / 5;09:00;Di ; / 6;10:00;Mi ;Standby-Betrieb|||");
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        dlg.ApplyScriptAnswer("Tage=Sa So|Zeit=08:00|Modus=Nacht-Betrieb|Hinzufügen|Zeile=1|Löschen|Überschreiben=0|Cancel");
        EXPECT_EQ(map, vorher);
        EXPECT_EQ(Flags(), (std::vector<bool>{false, true, false, true, false, false}));
    }
    TDlgRaumtempSchaltuhrDaten dlg(nullptr, cdi.get(), dev.get(), &map, false);
    // Mode 4 loads without a selection and an apply keeps it; mode 0 loads
    // as comfort.
    std::string z = Zustand(dlg, "Zeile=1|Bearbeiten");
    EXPECT_NE(z.find("Modus=\\n"), std::string::npos) << z;
    z = Zustand(dlg, "Zeit=06:15|Übernehmen");
    EXPECT_NE(z.find("Modus=Komfort-Betrieb"), std::string::npos) << "new rows always get a mode";
    EXPECT_NE(z.find("-1;06:15;Mo ;Frost-/Hitzeschutz"), std::string::npos) << z;
    z = Zustand(dlg, "Zeile=2|Bearbeiten");
    EXPECT_NE(z.find("Modus=Komfort-Betrieb"), std::string::npos) << z;
    z = Zustand(dlg, "Übernehmen|Tage=Sa So|Zeit=08:00|Modus=Nacht-Betrieb|Hinzufügen|Überschreiben=0");
    EXPECT_NE(z.find("-1;09:00;Di ;Komfort-Betrieb"), std::string::npos) << z;
    EXPECT_NE(z.find("-1;08:00;Sa So ;Nacht-Betrieb"), std::string::npos) << z;
    ui::Modal().Reset();
    ui::Modal().SetScripted(true);
    ASSERT_EQ(dlg.ApplyScriptAnswer("OK"), ui::mrOk);
    EXPECT_EQ(SchaltTabelleText(map), "1:6:15:1:0:4;2:9:0:2:0:1;3:10:0:3:0:2;4:8:0:9:0:3") << "Reserve 0";
    EXPECT_EQ(map.size(), 28u);
    EXPECT_EQ(Flags(), (std::vector<bool>{false, true, false, false, false, false})) << "flag 4 only";
}

TEST_F(Schaltuhreditor, RoomTemperatureLimitAndNoMap)
{
    TMapSchaltDaten map;
    for (int k = 1; k <= 27; ++k)
        map[k] = {static_cast<uint16_t>(k % 24), 0, Montag, 0, 1};
    TDlgRaumtempSchaltuhrDaten dlg(nullptr, cdi.get(), dev.get(), &map, false);
    std::string z = Zustand(dlg, "Gruppe=2");
    EXPECT_NE(z.find("Label=Freie Speicherplätze: 1/1\\nHinzufügen=aktiv"), std::string::npos) << z;
    z = Zustand(dlg, "Hinzufügen");
    EXPECT_NE(z.find("Label=Freie Speicherplätze: 0/1\\nHinzufügen=inaktiv"), std::string::npos) << z;

    TDlgRaumtempSchaltuhrDaten ohne(nullptr, cdi.get(), nullptr, nullptr, false);
    EXPECT_FALSE(ohne.ChkBoxSchaltzeitenUeberschreiben->isChecked()) << "no display device: no flags";
    ui::Modal().Reset();
    ui::Modal().SetScripted(true);
    EXPECT_EQ(ohne.ApplyScriptAnswer("Gruppe=1|Hinzufügen|Überschreiben=1|OK"), ui::mrOk);
}

// Pictures of both editors with rows, the room-temperature one in edit mode
// (build folder, screenshots/).
TEST_F(Schaltuhreditor, Screenshots)
{
    Schalte(1);
    Schalte(2);
    *Uhr(1)->GetPointerMapSchaltDaten() = {{1, {6, 30, MontagBisFreitag, 0, 1}},
                                           {2, {22, 0, MontagBisFreitag, 0, 0}},
                                           {3, {8, 0, SamstagUndSonntag, 0, 1}},
                                           {4, {23, 30, Taeglich, 0, 0}}};
    const std::string out = DOVRA_SCREENSHOT_DIR;
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(out)));
    auto dlg = Editor();
    Zustand(*dlg, "Spalte=Tag|Zeile=2");
    dlg->show();
    QApplication::processEvents();
    EXPECT_TRUE(dlg->grab().toImage().save(QString::fromStdString(out + "/TDlgSchaltuhrDaten.png")));

    TMapSchaltDaten map{{1, {6, 0, MontagBisFreitag, 0, 1}}, {2, {8, 30, MontagBisFreitag, 0, 3}},
                        {3, {16, 0, MontagBisFreitag, 0, 1}}, {4, {22, 0, Taeglich, 0, 3}},
                        {5, {9, 0, SamstagUndSonntag, 0, 1}}, {6, {12, 0, Mittwoch, 0, 2}},
                        {7, {0, 0, Sonntag, 0, 4}}};
    TDlgRaumtempSchaltuhrDaten raum(nullptr, cdi.get(), dev.get(), &map, false);
    Zustand(raum, "Zeile=6|Bearbeiten");
    ASSERT_TRUE(raum.IsEditMode());
    raum.show();
    QApplication::processEvents();
    EXPECT_TRUE(raum.grab().toImage().save(QString::fromStdString(out + "/TDlgRaumtempSchaltuhrDaten.png")));
}

}  // namespace
