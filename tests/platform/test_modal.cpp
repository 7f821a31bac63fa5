/*
 * Tests the scripted mode of the shared Modal() object. In this mode, message boxes, input
 * queries, dialogs and file dialogs take queued answers in place of user input. Each modal writes
 * one log line of pipe-separated fields: kind, caption, text, icon, buttons and answer, with '|'
 * and newlines escaped. A modal with no answer is refused with a default button. Answers and idle
 * actions come from pushed strings or from scripts. BoxCollection holds message boxes back and
 * merges them by kind, and TDialogScript maps answer steps onto a dialog's fields and buttons.
 */
#include "platform/ui/BoxCollection.h"
#include "platform/ui/Modal.h"
#include "platform/win/FileIo.h"
#include "tests/platform/TempDir.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

// Modal() is global state. Resetting it before and after each test keeps answers and log lines
// from leaking between tests, and SetScripted(true) makes every modal take the scripted path.
class ModalSeam : public ::testing::Test {
protected:
    void SetUp() override
    {
        Modal().Reset();
        Modal().SetScripted(true);
    }
    void TearDown() override { Modal().Reset(); }
};

// A minimal dialog whose caption and name appear as the caption and text fields of its ShowModal
// log line.
struct FakeDialog : IModalDialog {
    std::string ModalCaption() const override { return "Optionen"; }
    std::string ModalName() const override { return "TDlgOption"; }
    int ExecModal() override { return mrOk; }
};

}  // namespace

TEST_F(ModalSeam, AnswersAreTakenInOrderAndLogged)
{
    // Answers form one first-in, first-out queue shared by every kind of modal. Each modal takes
    // the next answer whatever its kind.
    Modal().PushAnswer("Yes");
    Modal().PushAnswer("Neuer Name");
    Modal().PushAnswer("OK");
    Modal().PushAnswer("/tmp/x.bu116");

    // In the log, the newline becomes "\n" and the '|' becomes "\|". MB_ICONQUESTION is logged as
    // Question and MB_YESNO as YesNo.
    EXPECT_EQ(MessageBox("Wirklich löschen?\nAlle Daten|gehen verloren.", "Bestätigen", MB_YESNO | MB_ICONQUESTION),
              IDYES);
    std::string value = "alt";
    EXPECT_TRUE(InputQuery("Name", "Neuer Name:", value));
    EXPECT_EQ(value, "Neuer Name");
    FakeDialog dlg;
    EXPECT_EQ(ShowModal(dlg), mrOk);
    std::string path;
    // The fields, in order, are title, filter, initial folder, proposed name, default extension,
    // filter index and type-change hook, as the later file-dialog test uses them.
    EXPECT_TRUE(Modal().OpenFileDialog({"Importieren", "Gerätedaten (*.bu116)|*.bu116", "", "", "", 1, {}}, path));
    EXPECT_EQ(path, "/tmp/x.bu116");

    const std::vector<std::string> expected = {
        "MessageBox|Bestätigen|Wirklich löschen?\\nAlle Daten\\|gehen verloren.|Question|YesNo|Yes",
        "InputQuery|Name|Neuer Name:||OKCancel|Neuer Name",
        "ShowModal|Optionen|TDlgOption|||OK",
        "OpenFile|Importieren|Gerätedaten (*.bu116)\\|*.bu116||OKCancel|/tmp/x.bu116",
    };
    EXPECT_EQ(Modal().LogLines(), expected);
    // Every pushed answer was used by exactly one of the four modals.
    EXPECT_EQ(Modal().PendingAnswers(), 0u);
}

TEST_F(ModalSeam, UnansweredModalsAreRefused)
{
    struct Case {
        unsigned flags;
        int expected;
        const char* logged;
    } cases[] = {
        {MB_OK | MB_ICONERROR, IDOK, "MessageBox|Fehler|t|Error|OK|unscripted:OK"},
        {MB_OKCANCEL, IDCANCEL, "MessageBox|Fehler|t||OKCancel|unscripted:Cancel"},
        {MB_YESNO | MB_ICONQUESTION, IDNO, "MessageBox|Fehler|t|Question|YesNo|unscripted:No"},
        {MB_YESNOCANCEL | MB_ICONWARNING, IDCANCEL, "MessageBox|Fehler|t|Warning|YesNoCancel|unscripted:Cancel"},
        {MB_ABORTRETRYIGNORE, IDABORT, "MessageBox|Fehler|t||AbortRetryIgnore|unscripted:Abort"},
        {MB_RETRYCANCEL | MB_ICONINFORMATION, IDCANCEL,
         "MessageBox|Fehler|t|Information|RetryCancel|unscripted:Cancel"},
    };
    for (const auto& c : cases) {
        Modal().ClearLog();
        EXPECT_EQ(MessageBox("t", "Fehler", c.flags), c.expected);
        ASSERT_EQ(Modal().LogLines().size(), 1u);
        EXPECT_EQ(Modal().LogLines()[0], c.logged);
    }
    std::string value = "bleibt";
    EXPECT_FALSE(InputQuery("Name", "Name:", value));
    // A refused query returns false and leaves the caller's value unchanged.
    EXPECT_EQ(value, "bleibt");
    FakeDialog dlg;
    // With no answer left, ShowModal returns mrCancel. FakeDialog's ExecModal result does not
    // reach this case.
    EXPECT_EQ(ShowModal(dlg), mrCancel);
    std::string path;
    EXPECT_FALSE(Modal().SaveFileDialog({"Speichern", "", "", "", "", 1, {}}, path));
    EXPECT_TRUE(path.empty());
}

// The default extension is added only in a save dialog, and only when the last path component has
// no dot. A trailing dot counts as an extension, so "/tmp/export." stays as it is.
TEST_F(ModalSeam, AScriptedSaveNameWithoutExtensionGetsTheDefaultOne)
{
    struct Case {
        bool save;
        const char* answer;
        const char* defaultExt;
        const char* expected;
    } cases[] = {
        {true, "/tmp/export", "bu116", "/tmp/export.bu116"},
        {true, "/tmp/a.b/export", "bu116", "/tmp/a.b/export.bu116"},
        {true, "/tmp/export.txt", "bu116", "/tmp/export.txt"},
        {true, "/tmp/export.", "bu116", "/tmp/export."},
        {true, "/tmp/export", "", "/tmp/export"},
        // An open dialog takes the name of an existing file as it is.
        {false, "/tmp/export", "bu116", "/tmp/export"},
    };
    for (const auto& c : cases) {
        Modal().ClearLog();
        Modal().PushAnswer(c.answer);
        std::string path;
        const FileDialogRequest req{"Export", "Gerätedaten (*.bu116)|*.bu116", "", "", c.defaultExt, 1, {}};
        EXPECT_TRUE(c.save ? Modal().SaveFileDialog(req, path) : Modal().OpenFileDialog(req, path));
        EXPECT_EQ(path, c.expected) << c.answer;
        ASSERT_EQ(Modal().LogLines().size(), 1u);
        EXPECT_EQ(Modal().LogLines()[0],
                  std::string(c.save ? "SaveFile" : "OpenFile") + "|Export|Gerätedaten (*.bu116)\\|*.bu116||OKCancel|" +
                      c.expected);
    }
}

// The hook receives the new filter index and the current full name, and returns only a file name.
// Index 1 keeps the name as it is, index 2 gives it .rtf and index 3 gives it .txt. The dialog
// puts the name back in the folder: for "Typ=3|OK", the hook gets 3 and "/b/Bericht.rtf", returns
// "Bericht.txt", and the result is "/b/Bericht.txt".
TEST_F(ModalSeam, AFileDialogTakesStepsThatChooseTheTypeAndTheName)
{
    std::vector<std::string> calls;
    FileDialogRequest req{"Speichern unter", "Alle (*.*)|*.*|RTF (*.rtf)|*.rtf|Text (*.txt)|*.txt", "/b",
                          "Bericht.rtf", "rtf", 1, {}};
    // Filter indices start at 1, so 2 selects the RTF entry. This value overrides the 1 given in
    // the initializer.
    req.filterIndex = 2;
    auto hook = [&calls](int index, const std::string& name) {
        calls.push_back(std::to_string(index) + ":" + name);
        const std::string part = name.substr(name.find_last_of('/') + 1);
        return index == 1 ? part : part.substr(0, part.find_last_of('.')) + (index == 2 ? ".rtf" : ".txt");
    };
    struct Case {
        const char* answer;
        bool withHook;
        const char* path;  // "" cancelled
        std::vector<std::string> calls;
        int problems;  // steps logged as script problems
    } cases[] = {
        {"Typ=3|OK", true, "/b/Bericht.txt", {"3:/b/Bericht.rtf"}, 0},
        {"Typ=3|Typ=2|OK", true, "/b/Bericht.rtf", {"3:/b/Bericht.rtf", "2:/b/Bericht.txt"}, 0},
        // A name typed after the type: the default extension as for a path answer.
        {"Typ=3|Name=anders|OK", true, "/b/anders.rtf", {"3:/b/Bericht.rtf"}, 0},
        {"Name=/c/x.txt|OK", true, "/c/x.txt", {}, 0},
        {"Name=x.doc|Typ=3|OK", true, "/b/x.txt", {"3:/b/x.doc"}, 0},
        // No such type: skipped, the type stays.
        {"Typ=4|OK", true, "/b/Bericht.rtf", {}, 1},
        {"Typ=0|Typ=x|OK", true, "/b/Bericht.rtf", {}, 2},
        {"Typ=3|Cancel", true, "", {"3:/b/Bericht.rtf"}, 0},
        {"Typ=3", true, "", {"3:/b/Bericht.rtf"}, 0},
        // OK with an empty name box does nothing: without another step, cancelled.
        {"Name=|OK", true, "", {}, 0},
        // A dialog without a hook keeps its name when the type changes.
        {"Typ=3|OK", false, "/b/Bericht.rtf", {}, 0},
    };
    for (const auto& c : cases) {
        Modal().ClearLog();
        calls.clear();
        req.typeChange = c.withHook ? std::function<std::string(int, const std::string&)>(hook) : nullptr;
        Modal().PushAnswer(c.answer);
        std::string path;
        EXPECT_EQ(Modal().SaveFileDialog(req, path), std::string(c.path) != "") << c.answer;
        if (std::string(c.path) != "") {
            EXPECT_EQ(path, c.path) << c.answer;
        }
        EXPECT_EQ(calls, c.calls) << c.answer;
        int problems = 0;
        for (const std::string& line : Modal().LogLines())
            problems += line.rfind("Script|", 0) == 0;
        EXPECT_EQ(problems, c.problems) << c.answer;
        // The final field of the last log line is the chosen path, or Cancel when the dialog was
        // cancelled.
        EXPECT_EQ(Modal().LogLines().back().substr(Modal().LogLines().back().rfind('|') + 1),
                  std::string(c.path) != "" ? c.path : "Cancel")
            << c.answer;
    }
    // Zustand shows the type and the name box; a plain path is still a path.
    Modal().ClearLog();
    req.typeChange = hook;
    // Two answers serve two dialogs. The second, "/d/Typ=3", is taken as a path. Its last
    // component has no dot, so it gets the default extension: "/d/Typ=3.rtf".
    Modal().PushAnswer("Zustand|Typ=3|Zustand|OK");
    Modal().PushAnswer("/d/Typ=3");
    std::string path;
    ASSERT_TRUE(Modal().SaveFileDialog(req, path));
    ASSERT_TRUE(Modal().SaveFileDialog(req, path));
    EXPECT_EQ(path, "/d/Typ=3.rtf");
    // The two Zustand steps add one Dialog line each, and each of the two dialogs adds its
    // SaveFile line.
    ASSERT_EQ(Modal().LogLines().size(), 4u);
    // Zustand reports the current type and the contents of the name box. The type is 2 here
    // because filterIndex was set to 2 above.
    EXPECT_EQ(Modal().LogLines()[0], "Dialog|Speichern unter|Typ=2\\nName=Bericht.rtf|||");
    EXPECT_EQ(Modal().LogLines()[1], "Dialog|Speichern unter|Typ=3\\nName=Bericht.txt|||");
}

// An answer that names a button the box does not offer is not used. The box returns its refusing
// choice and logs "mismatch:" with the answer and the choice taken.
TEST_F(ModalSeam, AnAnswerThatIsNotOfferedIsRefused)
{
    Modal().PushAnswer("Yes");
    EXPECT_EQ(MessageBox("t", "c", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(Modal().LogLines().back(), "MessageBox|c|t||OKCancel|mismatch:Yes:Cancel");
}

TEST_F(ModalSeam, ScriptFileGivesAnswersActionsAndTheLogFile)
{
    TempDir dir;
    const std::string script = dir.File("ui.script");
    const std::string log = dir.File("ui.log");
    // The script is accepted with CRLF and LF line endings, blank lines and '#' comment lines.
    // "answer" lines queue answers and "action" lines queue idle actions.
    ASSERT_TRUE(win::WriteWholeFileAtomic(script, "# Beenden bestätigen\r\nanswer Yes\n\naction ABeenden\nanswer Cancel\n"));
    ASSERT_TRUE(Modal().LoadScript(script));
    Modal().SetLogFile(log);

    EXPECT_EQ(MessageBox("Speichern?", "Bestätigen", MB_YESNOCANCEL), IDYES);
    std::string v;
    // The script's "Cancel" answer makes the input query return false.
    EXPECT_FALSE(InputQuery("c", "p", v));
    EXPECT_EQ(Modal().TakeIdleAction(), std::optional<std::string>("ABeenden"));
    // Each call to TakeIdleAction returns the next queued action, or nullopt once none are left.
    EXPECT_EQ(Modal().TakeIdleAction(), std::nullopt);

    std::string text;
    ASSERT_TRUE(win::ReadWholeFile(log, text));
    // The log file gets the same lines as the in-memory log, each ending in "\n".
    EXPECT_EQ(text, "MessageBox|Bestätigen|Speichern?||YesNoCancel|Yes\nInputQuery|c|p||OKCancel|Cancel\n");
}

TEST_F(ModalSeam, ScriptedDialogTakesTheAnswer)
{
    struct NamingDialog : FakeDialog {
        std::string name;
        // When a dialog overrides ApplyScriptAnswer, it receives the whole answer text, and its
        // return value becomes ShowModal's result.
        int ApplyScriptAnswer(const std::string& answer) override
        {
            name = answer;
            return mrOk;
        }
    } dlg;
    Modal().PushAnswer("Taste 1");
    EXPECT_EQ(ShowModal(dlg), mrOk);
    EXPECT_EQ(dlg.name, "Taste 1");
}

TEST_F(ModalSeam, InlineCommentsEndALineAndBadLinesAreLoggedAsScript)
{
    // A '#' starts a comment only at the start of a line or after a blank or tab. "\#" keeps a
    // literal '#'. An unknown keyword, and an action whose name is only a comment, are each logged
    // and skipped.
    Modal().LoadScriptText("answer Yes          # answers the next modal\n"
                           "answer C#-Projekt   # a '#' inside a word starts no comment\n"
                           "answer Raum \\#3     # \\# keeps a '#' after a blank\n"
                           "action ABeenden\t# tab before the comment\n"
                           "  # only a comment\n"
                           "antwort Yes\n"
                           "action   # an action without a name\n");
    std::string v;
    EXPECT_EQ(MessageBox("t", "c", MB_YESNO), IDYES);
    EXPECT_TRUE(InputQuery("c", "p", v));
    EXPECT_EQ(v, "C#-Projekt");
    EXPECT_TRUE(InputQuery("c", "p", v));
    EXPECT_EQ(v, "Raum #3");
    EXPECT_EQ(Modal().TakeIdleAction(), std::optional<std::string>("ABeenden"));
    EXPECT_EQ(Modal().TakeIdleAction(), std::nullopt);
    // The two Script lines are written while the script text is loaded, so they come before any
    // modal's line.
    const std::vector<std::string> scriptLines(Modal().LogLines().begin(), Modal().LogLines().begin() + 2);
    EXPECT_EQ(scriptLines, (std::vector<std::string>{
                               "Script|antwort Yes|unbekannte Zeile übersprungen (answer oder action erwartet)|||",
                               "Script|action   # an action without a name|unbekannte Zeile übersprungen (answer "
                               "oder action erwartet)|||",
                           }));

    Modal().ClearLog();
    TempDir dir;
    // A missing script file makes LoadScript return false and adds one Script line naming the
    // path.
    EXPECT_FALSE(Modal().LoadScript(dir.File("fehlt.txt")));
    ASSERT_EQ(Modal().LogLines().size(), 1u);
    EXPECT_EQ(Modal().LogLines()[0],
              "Script|" + dir.File("fehlt.txt") + "|die Skriptdatei kann nicht gelesen werden|||");
    // A folder given as the script is named as well.
    Modal().ClearLog();
    // A folder given as the script gets its own message.
    EXPECT_FALSE(Modal().LoadScript(dir.Path()));
    ASSERT_EQ(Modal().LogLines().size(), 1u);
    EXPECT_EQ(Modal().LogLines()[0], "Script|" + dir.Path() + "|an Stelle der Skriptdatei steht ein Ordner|||");
}

TEST_F(ModalSeam, EveryBoxTextIsBoundedAndCutAtACharacter)
{
    // 52 MB of one device-text line become a box of a few thousand bytes.
    const std::string huge(52 * 1024 * 1024, 'x');
    // Both the text and the caption are bounded. kMaxBoxText and kMaxBoxCaption limit the logged
    // line to a few thousand bytes however long the input is.
    MessageBox("Gerätetext: " + huge, std::string(1000, 'c'), MB_OK);
    ASSERT_EQ(Modal().LogLines().size(), 1u);
    const std::string& line = Modal().LogLines()[0];
    EXPECT_LT(line.size(), kMaxBoxText + kMaxBoxCaption + 100);
    // The cut text ends in a three-byte marker placed right before the field separator.
    EXPECT_NE(line.find("xxx\xE2\x80\xA6|"), std::string::npos);
    // Cut in front of a character, never inside it.
    const std::string umlauts = BoundedText(std::string(kMaxBoxText, 'a') + "ääää", kMaxBoxText + 4);
    EXPECT_EQ(umlauts, std::string(kMaxBoxText, 'a') + "\xE2\x80\xA6");
    EXPECT_EQ(BoundedText("kurz", kMaxBoxText), "kurz");
}

// Boxes raised inside a BoxCollection are held back until the outermost collection ends. Boxes of
// one kind are then shown as a single box: the first text, a blank line, the heading with the
// total count, and the first ten entries.
TEST_F(ModalSeam, BoxesOfOneCollectionComeAsOneBoxPerKind)
{
    // The first %d is filled with the number of boxes of that kind, and the second with the number
    // listed.
    SetCollectedHeading("%d Meldungen dieser Art, die ersten %d:");
    // Only one answer is pushed. The first merged box takes it ("OK"), and the later merged boxes
    // are logged as unscripted.
    Modal().PushAnswer("OK");
    {
        BoxCollection collect;
        for (int i = 0; i < 350000; ++i) {
            MessageBox("Beim Abgleich der Daten sind Fehler aufgetreten.\n" + std::to_string(i) + ": Taste [Schalten]",
                       "Fehler", MB_OK | MB_ICONERROR);
            MessageBox("Funktion füllen", "DevInst, DeleteEtsObjekt", MB_OK);
        }
        // Quoted names and numbers aside, these are one kind.
        MessageBox("Objekt „Taste 1“ fehlt", "Hinweis", MB_OK);
        {
            // A nested collection adds to the outer one, so its boxes are shown only when the
            // outer collection ends.
            BoxCollection inner;  // joins the outer one
            MessageBox("Objekt „Taste 2“ fehlt", "Hinweis", MB_OK);
            // A kind met once shows as it was.
            MessageBox("Einmal", "Einzeln", MB_OK);
        }
        EXPECT_TRUE(Modal().LogLines().empty()) << "held back until the collection ends";
    }
    const auto& log = Modal().LogLines();
    ASSERT_EQ(log.size(), 4u);
    // Each listed entry is the text after the common first line, for example "0: Taste
    // [Schalten]".
    EXPECT_EQ(log[0].rfind("MessageBox|Fehler|Beim Abgleich der Daten sind Fehler aufgetreten.\\n\\n"
                           "350000 Meldungen dieser Art, die ersten 10:\\n0: Taste [Schalten]\\n1: Taste",
                           0),
              0u)
        << log[0];
    EXPECT_NE(log[0].find("\\n9: Taste [Schalten]|Error|OK|OK"), std::string::npos) << log[0];
    // A one-line box is listed as its whole text, so the ten entries repeat "Funktion füllen".
    EXPECT_EQ(log[1], "MessageBox|DevInst, DeleteEtsObjekt|Funktion füllen\\n\\n350000 Meldungen dieser Art, die "
                      "ersten 10:" + [] {
                          std::string s;
                          for (int i = 0; i < 10; ++i)
                              s += "\\nFunktion füllen";
                          return s;
                      }() + "||OK|unscripted:OK");
    EXPECT_EQ(log[2].rfind("MessageBox|Hinweis|Objekt „Taste 1“ fehlt\\n\\n2 Meldungen", 0), 0u) << log[2];
    EXPECT_EQ(log[3], "MessageBox|Einzeln|Einmal||OK|unscripted:OK");

    // A question shows what was held back first, then itself.
    Modal().ClearLog();
    Modal().PushAnswer("OK");
    Modal().PushAnswer("Yes");
    {
        BoxCollection collect;
        MessageBox("erst", "c", MB_OK);
        // A question cannot wait for the collection to end. The held box is shown first and takes
        // "OK", then the question takes "Yes".
        EXPECT_EQ(MessageBox("dann?", "c", MB_YESNO), IDYES);
    }
    ASSERT_EQ(Modal().LogLines().size(), 2u);
    EXPECT_EQ(Modal().LogLines()[0].rfind("MessageBox|c|erst|", 0), 0u);
    EXPECT_EQ(Modal().LogLines()[1].rfind("MessageBox|c|dann?|", 0), 0u);
}

// While the dialog is open, its boxes are shown at once and take the next answer. Boxes raised
// before the dialog are shown when it opens, and boxes raised after it are collected again.
TEST_F(ModalSeam, ADialogInsideACollectionShowsItsBoxesAtOnce)
{
    // A dialog opened inside an import: the box its refused input shows
    // comes while the dialog is open and takes the answer meant for it; the
    // import's own boxes before and after it are still collected.
    struct RefusingDialog : FakeDialog {
        int boxAnswer = 0;
        int ApplyScriptAnswer(const std::string& answer) override
        {
            if (answer != "OK Adresse=32/0/1")
                return mrCancel;
            boxAnswer = MessageBox("Es wurde eine ungültige Gruppenadresse eingegeben!", "Fehler", MB_OK | MB_ICONERROR);
            return mrOk;
        }
    } dlg;
    Modal().PushAnswer("OK");  // "vorher", shown before the dialog
    Modal().PushAnswer("OK Adresse=32/0/1");
    Modal().PushAnswer("OK");  // the dialog's box
    {
        BoxCollection collect;
        MessageBox("vorher", "Import", MB_OK);
        EXPECT_EQ(ShowModal(dlg), mrOk);
        MessageBox("nachher 1", "Import", MB_OK);
        MessageBox("nachher 2", "Import", MB_OK);
        // At this point the log holds "vorher", the dialog's box and the ShowModal line, but
        // neither "nachher" box.
        EXPECT_EQ(Modal().LogLines().size(), 3u) << "the box of the dialog is not held back";
    }
    EXPECT_EQ(dlg.boxAnswer, IDOK);
    const auto& log = Modal().LogLines();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], "MessageBox|Import|vorher||OK|OK");
    EXPECT_EQ(log[1], "MessageBox|Fehler|Es wurde eine ungültige Gruppenadresse eingegeben!|Error|OK|OK");
    EXPECT_EQ(log[2], "ShowModal|Optionen|TDlgOption|||OK Adresse=32/0/1");
    // The two "nachher" boxes merge into one box when the collection ends.
    EXPECT_EQ(log[3].rfind("MessageBox|Import|nachher 1\\n\\n2 Meldungen", 0), 0u) << log[3];
}

TEST_F(ModalSeam, WartenHoldsTheFollowingActionsUntilItsFileExists)
{
    TempDir dir;
    const std::string file = dir.File("weiter");
    Modal().LoadScriptText("action AZustand\naction Warten " + file + "\naction ABeenden\n");
    EXPECT_EQ(Modal().TakeIdleAction(), std::optional<std::string>("AZustand"));
    EXPECT_EQ(Modal().TakeIdleAction(), std::nullopt);
    EXPECT_TRUE(Modal().IdleActionWaiting());
    EXPECT_EQ(Modal().TakeIdleAction(), std::nullopt);
    ASSERT_TRUE(win::WriteWholeFileAtomic(file, ""));
    EXPECT_EQ(Modal().TakeIdleAction(), std::optional<std::string>("ABeenden"));
    EXPECT_FALSE(Modal().IdleActionWaiting());
    // Waiting writes no log lines.
    EXPECT_TRUE(Modal().LogLines().empty());
}

// Run splits the answer at unescaped '|' and trims blanks around each step. "Field=value" calls
// the field's setter, and a field without a setter cannot be changed. A button step calls the
// button's press function. Zustand logs each field as Name=value. OK asks OnOk, and Cancel closes
// the dialog. Each step that cannot be done is skipped and logged as a Script line.
TEST_F(ModalSeam, DialogStepsRunInOrderAndWhatCannotBeDoneIsSkipped)
{
    struct StepDialog : FakeDialog {
        std::string name = "alt";
        int presses = 0;
        int ApplyScriptAnswer(const std::string& answer) override
        {
            TDialogScript s;
            s.Control("Name", [this] { return name; },
                      [this](const std::string& v) {
                          if (v.empty())
                              return false;
                          name = v;
                          return true;
                      })
                .Control("Anzahl", [this] { return std::to_string(presses); })
                .Button("Mehr",
                        [this] {
                            ++presses;
                            return true;
                        })
                .Button("Gesperrt", [] { return false; })
                .OnOk([this] { return name == "x" ? static_cast<int>(mrNone) : static_cast<int>(mrOk); });
            return s.Run(answer, ModalCaption());
        }
    };
    struct Case {
        const char* answer;
        int result;
        const char* name;
        int presses;
        std::vector<std::string> log;  // without the ShowModal line
    } cases[] = {
        {"Name=Taste 1 | Mehr|Mehr | Zustand | OK", mrOk, "Taste 1", 2, {"Dialog|Optionen|Name=Taste 1\\nAnzahl=2|||"}},
        {"Name=a\\|b|OK", mrOk, "a|b", 0, {}},
        {"Name=neu", mrCancel, "neu", 0, {}},  // no closing step: cancelled
        {"Cancel|Name=spaet", mrCancel, "alt", 0,
         {"Script|answer Cancel\\|Name=spaet|Schritt \"Name=spaet\" nach dem Schließen des Dialogs übersprungen|||"}},
        {"Anzahl=3|Farbe=rot|Name=|Gesperrt|Drehen|OK", mrOk, "alt", 0,
         {"Script|answer Anzahl=3\\|Farbe=rot\\|Name=\\|Gesperrt\\|Drehen\\|OK|Schritt \"Anzahl=3\" übersprungen: das "
          "Feld Anzahl ist nicht änderbar|||",
          "Script|answer Anzahl=3\\|Farbe=rot\\|Name=\\|Gesperrt\\|Drehen\\|OK|Schritt \"Farbe=rot\" übersprungen: der "
          "Dialog hat kein Feld Farbe|||",
          "Script|answer Anzahl=3\\|Farbe=rot\\|Name=\\|Gesperrt\\|Drehen\\|OK|Schritt \"Name=\" übersprungen: das Feld "
          "Name nimmt diesen Wert nicht|||",
          "Script|answer Anzahl=3\\|Farbe=rot\\|Name=\\|Gesperrt\\|Drehen\\|OK|Schritt \"Gesperrt\" übersprungen: der "
          "Knopf ist nicht bedienbar|||",
          "Script|answer Anzahl=3\\|Farbe=rot\\|Name=\\|Gesperrt\\|Drehen\\|OK|Schritt \"Drehen\" übersprungen: der "
          "Dialog kennt diesen Schritt nicht|||"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        Modal().ClearLog();
        StepDialog dlg;
        Modal().PushAnswer(c.answer);
        EXPECT_EQ(ShowModal(dlg), c.result);
        EXPECT_EQ(dlg.name, c.name);
        EXPECT_EQ(dlg.presses, c.presses);
        std::vector<std::string> log = Modal().LogLines();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().rfind("ShowModal|Optionen|TDlgOption|||", 0), 0u);
        log.pop_back();
        EXPECT_EQ(log, c.log);
    }
    // An OK the dialog refuses (here: the name x) keeps it open: it takes
    // the next answer, and is cancelled when there is none. Each answer taken
    // is logged ('|' written "\|").
    struct Refused {
        std::vector<std::string> answers;
        int result;
        const char* name;
        int presses;
        std::vector<std::string> logged;  // the answers of the ShowModal lines
        std::size_t left;                 // answers not taken
    } refusals[] = {
        {{"Name=x|OK"}, mrCancel, "x", 0, {"Name=x\\|OK", "unscripted:Cancel"}, 0},
        {{"Name=x|OK", "Name=y|OK", "OK"}, mrOk, "y", 0, {"Name=x\\|OK", "Name=y\\|OK"}, 1},
        {{"Name=x|OK|Mehr", "OK", "Mehr|Cancel"}, mrCancel, "x", 2, {"Name=x\\|OK\\|Mehr", "OK", "Mehr\\|Cancel"}, 0},
        {{"Name=x|Mehr", "OK"}, mrCancel, "x", 1, {"Name=x\\|Mehr"}, 1},  // no OK at all: cancelled at once
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.answers.front());
        // Reset drops answers a previous case left unused. Scripting is then set again, as in
        // SetUp.
        Modal().Reset();
        Modal().SetScripted(true);
        StepDialog dlg;
        for (const auto& a : c.answers)
            Modal().PushAnswer(a);
        EXPECT_EQ(ShowModal(dlg), c.result);
        EXPECT_EQ(dlg.name, c.name);
        EXPECT_EQ(dlg.presses, c.presses);
        std::vector<std::string> logged;
        for (const auto& l : Modal().LogLines())
            if (l.rfind("ShowModal|Optionen|TDlgOption|||", 0) == 0)
                logged.push_back(l.substr(std::string("ShowModal|Optionen|TDlgOption|||").size()));
        EXPECT_EQ(logged, c.logged);
        EXPECT_EQ(Modal().PendingAnswers(), c.left);
    }
    Modal().Reset();
    Modal().SetScripted(true);
    // A dialog that declares nothing knows Zustand, OK and Cancel.
    FakeDialog plain;
    Modal().ClearLog();
    Modal().PushAnswer("Zustand|Yes");
    // "Yes" is no step of this dialog, and no OK follows, so the dialog ends cancelled.
    EXPECT_EQ(ShowModal(plain), mrCancel);
    // A dialog that declares no fields logs an empty field list for Zustand.
    EXPECT_EQ(Modal().LogLines()[0], "Dialog|Optionen||||");
}

// The Schließen step calls the close box. When the steps end and the dialog is still open, the
// close box is called as well, and a Script line names it. OK and Cancel close the dialog without
// calling it.
TEST_F(ModalSeam, ADialogWithACloseBoxIsClosedWithItWhenTheStepsLeaveItOpen)
{
    struct BoxDialog : FakeDialog {
        int closed = 0;
        int ApplyScriptAnswer(const std::string& answer) override
        {
            TDialogScript s;
            s.CloseBox([this] {
                ++closed;
                return static_cast<int>(mrCancel);
            });
            return s.Run(answer, ModalCaption());
        }
    };
    struct Case {
        const char* answer;
        int result;
        int closed;
        std::vector<std::string> log;  // without the ShowModal line
    } cases[] = {
        {"Schließen", mrCancel, 1, {}},
        {"Zustand", mrCancel, 1, {"Dialog|Optionen||||", "Script|Optionen|Schließen|||"}},
        {"OK", mrOk, 0, {}},
        {"Cancel", mrCancel, 0, {}},
        {"Schließen|OK", mrCancel, 1,
         {"Script|answer Schließen\\|OK|Schritt \"OK\" nach dem Schließen des Dialogs übersprungen|||"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        Modal().ClearLog();
        BoxDialog dlg;
        Modal().PushAnswer(c.answer);
        EXPECT_EQ(ShowModal(dlg), c.result);
        EXPECT_EQ(dlg.closed, c.closed);
        std::vector<std::string> log = Modal().LogLines();
        ASSERT_FALSE(log.empty());
        log.pop_back();
        EXPECT_EQ(log, c.log);
    }
}

// FileDialogStart joins the folder and the name with exactly one '/'. A name that is already a
// whole path replaces the folder, and an empty name gives the folder alone.
TEST(FileDialogStart, TheProposedFileOpensInItsOwnFolderWhenItIsAWholePath)
{
    const struct {
        std::string dir, name, start;
    } cases[] = {
        {"/opt/Dovra/", "", "/opt/Dovra/"},
        {"/opt/Dovra/", "Geraet.bu116", "/opt/Dovra/Geraet.bu116"},
        {"/opt/Dovra", "Geraet.bu116", "/opt/Dovra/Geraet.bu116"},
        // The initial-data file kept in the settings is a whole path.
        {"/opt/Dovra/", "/opt/Init/default.bu16", "/opt/Init/default.bu16"},
        {"", "Geraet.bu116", "Geraet.bu116"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        FileDialogRequest req;
        req.initialDir = c.dir;
        req.fileName = c.name;
        EXPECT_EQ(FileDialogStart(req), c.start) << c.dir << " + " << c.name;
    }
}

// A single '&' before a letter is removed and "&&" becomes one '&'. A trailing '&' marks nothing,
// so it is kept.
TEST(Captions, LoseTheirShortcutMark)
{
    const std::pair<const char*, const char*> cases[] = {
        {"&Speichern unter...", "Speichern unter..."},
        {"Seitenansic&ht", "Seitenansicht"},
        {"Flur && K\xC3\xBC" "che", "Flur & K\xC3\xBC" "che"},
        {"Ende&", "Ende&"},
        {"", ""},
    };
    for (const auto& [text, caption] : cases)
        EXPECT_EQ(OhneKuerzel(text), caption) << text;
}
