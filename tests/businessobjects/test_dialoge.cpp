/*
 * Tests the progress dialogs, the detailed error box, the module list helpers, the about box and
 * the language dialog. Each test runs in scripted mode through the ui::Modal seam and checks the
 * log lines it records. The Dialoge fixture clears the seam before and after each test. Its
 * TearDown also closes both progress dialogs and delivers deferred deletes, so no dialog widget is
 * left over for the next test. Besitzer receives the cancel messages that the dialogs send to
 * their owner window.
 */
#include "platform/basedlg/BaseDlg.h"
#include "platform/basicf/MessageCodes.h"
#include "platform/errreport/ErrReport.h"
#include "platform/ui/Modal.h"
#include "platform/win/FileIo.h"
#include "tests/businessobjects/QtApp.h"
#include "tests/platform/TempDir.h"

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The pointer is kept only so that the registration runs during static initialisation, before the
// tests start; gtest owns the environment object.
const auto* const kApp = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

// The owner of a progress dialog: it closes the dialog on cancel, as the
// main window and the device-selection dialog do.
struct Besitzer : win::IMessageTarget {
    // Fenster is built with this object as its target, which is how messages sent to
    // owner.Fenster.Get() end up in Dispatch.
    Besitzer() : Fenster(this) {}
    LRESULT Dispatch(UINT msg, WPARAM, LPARAM lParam) override
    {
        // A plain progress cancel with lParam 0 is ignored, so the count only rises for a cancel
        // that carries a nonzero lParam.
        if (msg == WM_USER_PROGRESSCANCEL && lParam != 0) {
            ++Abbrueche;
            // The tests expect the dialog to be closed after a cancel, and that depends on this
            // call, just as it does for the real owners.
            StopDlgProgress();
        }
        if (msg == WM_USER_PROGRESSEXCANCEL) {
            ++AbbruecheEx;
            StopDlgProgressEx();
        }
        // Every message returns 0, whether it was handled or not.
        return 0;
    }
    int Abbrueche = 0;
    int AbbruecheEx = 0;
    win::WindowHandle Fenster;
};

// Returns the first button labelled exactly "Abbrechen" in any top-level widget, or nullptr if
// there is none; the first test uses nullptr to see that the dialog widget is gone.
QPushButton* AbbrechenKnopf()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text() == "Abbrechen")
                return b;
    return nullptr;
}

class Dialoge : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reset drops log lines and answers left by earlier tests before scripted mode is switched
        // on for this one.
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
    }
    void TearDown() override
    {
        // Closing both dialogs here also covers tests that fail before they close them.
        StopDlgProgress();
        StopDlgProgressEx();
        // Widgets closed with deferred deletion are destroyed only when DeferredDelete events are
        // delivered; without this, AbbrechenKnopf could still find an old dialog.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ui::Modal().Reset();
    }
};

}  // namespace


TEST_F(Dialoge, TheProgressDialogShowsItsStepsAndItsCancelReachesTheOwner)
{
    Besitzer owner;
    // Caption "Import" and maximum 6 are read back below; the owner's handle is what lets the
    // cancel reach Besitzer.
    RecDlgProgress rec{"Import", "", 0, 6, 0, false, owner.Fenster.Get(), 1, false};
    StartDlgProgress(rec);
    ASSERT_TRUE(IsDlgProgressOpen());
    rec.Text = "Lade Daten...\nLösche ETS-Objekte";
    SetDlgProgress(1, rec);
    RecDlgProgress stand = GetDlgProgressState();
    EXPECT_EQ(stand.Caption, "Import");
    EXPECT_EQ(stand.Text, "Lade Daten...\nLösche ETS-Objekte");
    EXPECT_EQ(stand.Position, 1);
    EXPECT_EQ(stand.Max, 6);

    QPushButton* knopf = AbbrechenKnopf();
    ASSERT_NE(knopf, nullptr);
    // One click must bring exactly one cancel to the owner, which closes the dialog; the log
    // escapes the newline as a backslash-n.
    knopf->click();
    EXPECT_EQ(owner.Abbrueche, 1);
    EXPECT_FALSE(IsDlgProgressOpen());
    ASSERT_EQ(ui::Modal().LogLines().size(), 1u);
    EXPECT_EQ(ui::Modal().LogLines()[0], "Progress|Import|Lade Daten...\\nLösche ETS-Objekte||Cancel|Cancel");

    // Closed: no further step or cancel does anything.
    SetDlgProgress(2, rec);
    // Once the dialog is closed, a cancel no longer reaches the owner, so the count stays at 1.
    CancelDlgProgress();
    EXPECT_EQ(owner.Abbrueche, 1);
    // The dialog widget is destroyed only after deferred deletes are delivered, so only then can
    // the button lookup come back empty.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(AbbrechenKnopf(), nullptr);
}

TEST_F(Dialoge, TheExtendedProgressDialogSendsItsCancelMessageToItsParent)
{
    Besitzer parent;
    RecDlgProgressEx rec;
    rec.Caption = "Globale Parameter";
    rec.Text = "Lade Ets Daten...";
    rec.Max = 3;
    rec.Parent = parent.Fenster.Get();
    StartDlgProgressEx(rec);
    rec.Text = "Gerät 1 [01.01.001]";
    SetDlgProgressEx(rec, 1);
    EXPECT_EQ(GetDlgProgressExState().Position, 1);
    // The extended cancel goes to rec.Parent, and Besitzer's handler stops the dialog, which is
    // why it then reports closed.
    CancelDlgProgressEx();
    EXPECT_EQ(parent.AbbruecheEx, 1);
    EXPECT_FALSE(IsDlgProgressExOpen());
    ASSERT_EQ(ui::Modal().LogLines().size(), 1u);
    // The log holds the text set by the last step, not the start text.
    EXPECT_EQ(ui::Modal().LogLines()[0], "ProgressEx|Globale Parameter|Gerät 1 [01.01.001]||Cancel|Cancel");
}

TEST_F(Dialoge, TheDetailedErrorBoxShowsWhereTheErrorHappened)
{
    // The log line must start with the second argument followed by the first, and must contain the
    // detail text, function name, source file name and line number; it records an Error box with
    // an OK button.
    ShowDetailMessageBox("Ausnahme-Fehler", "Fehler", "Ausnahme-Fehler\nDatei fehlt", "/src/main_kom.cpp", 123,
                         "TFormMain::OnCdiDoDownload2", 16);
    ASSERT_EQ(ui::Modal().LogLines().size(), 1u);
    const std::string& z = ui::Modal().LogLines()[0];
    // rfind(prefix, 0) == 0 is a starts-with test; on failure the whole line is printed.
    EXPECT_EQ(z.rfind("MessageBox|Fehler|Ausnahme-Fehler", 0), 0u) << z;
    EXPECT_NE(z.find("Datei fehlt"), std::string::npos);
    EXPECT_NE(z.find("TFormMain::OnCdiDoDownload2"), std::string::npos);
    EXPECT_NE(z.find("main_kom.cpp"), std::string::npos);
    EXPECT_NE(z.find("123"), std::string::npos);
    EXPECT_NE(z.find("|Error|OK|"), std::string::npos);
}

TEST(ModulListe, ListsTheFilesWithTheGivenExtensions)
{
    TempDir dir;
    ASSERT_TRUE(win::WriteWholeFileAtomic(dir.File("b.DLL"), "12345"));
    ASSERT_TRUE(win::WriteWholeFileAtomic(dir.File("a.dll"), "1"));
    ASSERT_TRUE(win::WriteWholeFileAtomic(dir.File("c.txt"), "x"));
    ASSERT_TRUE(win::WriteWholeFileAtomic(dir.File("d.exe"), "xy"));
    // The extension list is split at newlines, and empty entries contribute nothing. "dll" matches
    // b.DLL and "*.EXE" matches d.exe, so case and a leading "*." do not stop a match. The result
    // is ordered by name, b.DLL is 5 bytes ("12345"), and Datum has 10 characters.
    const auto m = ModulListe(dir.Path(), "dll\n*.EXE\n\n", 2);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].Name, "a.dll");
    EXPECT_EQ(m[1].Name, "b.DLL");
    EXPECT_EQ(m[1].Groesse, 5);
    EXPECT_EQ(m[2].Name, "d.exe");
    EXPECT_EQ(m[0].Datum.size(), 10u);
    EXPECT_TRUE(ModulListe(dir.Path(), "", 2).empty());

    RecDlgInfoEx rec;
    rec.ProduktName = "Qelto-Display";
    rec.ModuleTitel = "Installierte Module";
    rec.SpalteName = "Name";
    rec.SpalteVersion = "Version";
    rec.SpalteGroesse = "Größe";
    rec.SpalteDatum = "Datum";
    rec.SpalteZeit = "Zeit";
    // The text begins with product and title joined by " - ", then a CRLF, the tab-separated
    // headings, and one row per module; the a.dll row has an empty version and size 1.
    const std::string text = ModulListeText(rec, m);
    EXPECT_EQ(text.rfind("Qelto-Display - Installierte Module\r\nName\tVersion\tGröße\tDatum\tZeit\r\na.dll\t\t1\t", 0),
              0u)
        << text;

    // Keeps the first n dot-separated parts; if n is 0 or larger than the number of parts, the
    // whole string comes back.
    EXPECT_EQ(VersionMitStellen("1.2.3", 2), "1.2");
    EXPECT_EQ(VersionMitStellen("1.2.3", 5), "1.2.3");
    EXPECT_EQ(VersionMitStellen("1.2.3", 0), "1.2.3");
    EXPECT_EQ(VersionMitStellen("7", 2), "7");
}

TEST_F(Dialoge, TheAboutBoxGoesThroughTheModalSeam)
{
    RecDlgInfoEx rec;
    rec.Titel = "Info";
    rec.ProduktName = "Qelto-Display";
    rec.VersionText = "Version";
    rec.OkText = "&Ok";
    rec.InfoText = "&Info";
    // One script: Zustand logs the state with the module list shown, Info hides it, the second
    // Zustand logs that, and OK closes with mrOk; the ShowModal line escapes each | as \|.
    ui::Modal().PushAnswer("Zustand|Info|Zustand|OK");
    EXPECT_EQ(StartDlgInfoEx(rec), ui::mrOk);
    const auto& log = ui::Modal().LogLines();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].rfind("Dialog|Info|Produkt=Qelto-Display\\nVersion=Version ", 0), 0u) << log[0];
    EXPECT_NE(log[0].find("\\nModulliste=sichtbar||"), std::string::npos) << log[0];
    EXPECT_NE(log[1].find("\\nModulliste=verborgen||"), std::string::npos) << log[1];
    EXPECT_EQ(log[2], "ShowModal|Info|TDlgInfoEx|||Zustand\\|Info\\|Zustand\\|OK");
}

TEST_F(Dialoge, TheLanguageDialogStoresTheChoiceAndTellsWhenItChanged)
{
    TempDir dir;
    // Points the configuration directory at a temporary folder, so that the choice the dialog
    // stores stays out of the real configuration.
    ASSERT_EQ(::setenv("DOVRA_CONFIG_DIR", dir.Path().c_str(), 1), 0);
    RecDlgDprache rec;
    rec.Titel = "Spracheinstellung ändern";
    rec.Sprachen = {{"deu", "Deutsch"}, {"eng", "English"}};
    rec.Neustart = "Die Änderungen werden erst nach einem Neustart des Programms wirksam.";
    rec.Geaendert = "Sprache geändert.";
    rec.Fehlgeschlagen = "Die Sprachumschaltung ist fehlgeschlagen.";
    rec.Fehler = "Fehler";

    // English is picked by its display name; a change returns true and shows the restart note with
    // Geaendert as the title.
    ui::Modal().PushAnswer("Sprache=English|Zustand|OK");
    EXPECT_TRUE(StartDlgSpracheinstellung(rec));
    EXPECT_EQ(GetGewaehlteSprache(), "eng");
    const auto& log = ui::Modal().LogLines();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "Dialog|Spracheinstellung ändern|Sprache=English|||");
    EXPECT_EQ(log[1], "ShowModal|Spracheinstellung ändern|TDlgSpracheinstellung|||Sprache=English\\|Zustand\\|OK");
    EXPECT_EQ(log[2], "MessageBox|Sprache geändert.|Die Änderungen werden erst nach einem Neustart des Programms "
                      "wirksam.|Information|OK|unscripted:OK");

    // Every case starts from "eng". Only the last case, which picks Deutsch by display name,
    // counts as a change and switches the stored code to "deu".
    struct Fall {
        std::string Antwort;
        bool Geaendert;
        std::string Sprache;
    } faelle[] = {
        {"Sprache=eng|OK", false, "eng"},      // the same language again
        {"Sprache=deu|Cancel", false, "eng"},
        {"Sprache=deu", false, "eng"},         // no closing step: cancelled
        {"Sprache=fra|OK", false, "eng"},      // not offered: skipped, the marked one stays
        {"OK", false, "eng"},
        {"Sprache=Deutsch|OK", true, "deu"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.Antwort);
        ui::Modal().PushAnswer(f.Antwort);
        EXPECT_EQ(StartDlgSpracheinstellung(rec), f.Geaendert);
        EXPECT_EQ(GetGewaehlteSprache(), f.Sprache);
    }
    // The skipped "fra" step has to leave a Script line that names the step.
    bool uebersprungen = false;
    for (const auto& z : ui::Modal().LogLines())
        uebersprungen = uebersprungen || z.rfind("Script|answer Sprache=fra\\|OK|Schritt \"Sprache=fra\"", 0) == 0;
    EXPECT_TRUE(uebersprungen);
    ::unsetenv("DOVRA_CONFIG_DIR");
}
