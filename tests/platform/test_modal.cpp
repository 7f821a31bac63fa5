#include "platform/ui/Modal.h"
#include "platform/win/FileIo.h"
#include "tests/platform/TempDir.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

class ModalSeam : public ::testing::Test {
protected:
    void SetUp() override
    {
        Modal().Reset();
        Modal().SetScripted(true);
    }
    void TearDown() override { Modal().Reset(); }
};

struct FakeDialog : IModalDialog {
    std::string ModalCaption() const override { return "Optionen"; }
    std::string ModalName() const override { return "TDlgOption"; }
    int ExecModal() override { return mrOk; }
};

}  // namespace

TEST_F(ModalSeam, AnswersAreTakenInOrderAndLogged)
{
    Modal().PushAnswer("Yes");
    Modal().PushAnswer("Neuer Name");
    Modal().PushAnswer("OK");
    Modal().PushAnswer("/tmp/x.bu116");

    EXPECT_EQ(MessageBox("Wirklich löschen?\nAlle Daten|gehen verloren.", "Bestätigen", MB_YESNO | MB_ICONQUESTION),
              IDYES);
    std::string value = "alt";
    EXPECT_TRUE(InputQuery("Name", "Neuer Name:", value));
    EXPECT_EQ(value, "Neuer Name");
    FakeDialog dlg;
    EXPECT_EQ(ShowModal(dlg), mrOk);
    std::string path;
    EXPECT_TRUE(Modal().OpenFileDialog({"Importieren", "Gerätedaten (*.bu116)|*.bu116", "", "", ""}, path));
    EXPECT_EQ(path, "/tmp/x.bu116");

    const std::vector<std::string> expected = {
        "MessageBox|Bestätigen|Wirklich löschen?\\nAlle Daten\\|gehen verloren.|Question|YesNo|Yes",
        "InputQuery|Name|Neuer Name:||OKCancel|Neuer Name",
        "ShowModal|Optionen|TDlgOption|||OK",
        "OpenFile|Importieren|Gerätedaten (*.bu116)\\|*.bu116||OKCancel|/tmp/x.bu116",
    };
    EXPECT_EQ(Modal().LogLines(), expected);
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
    EXPECT_EQ(value, "bleibt");
    FakeDialog dlg;
    EXPECT_EQ(ShowModal(dlg), mrCancel);
    std::string path;
    EXPECT_FALSE(Modal().SaveFileDialog({"Speichern", "", "", "", ""}, path));
    EXPECT_TRUE(path.empty());
}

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
    ASSERT_TRUE(win::WriteWholeFileAtomic(script, "# Beenden bestätigen\r\nanswer Yes\n\naction ABeenden\nanswer Cancel\n"));
    ASSERT_TRUE(Modal().LoadScript(script));
    Modal().SetLogFile(log);

    EXPECT_EQ(MessageBox("Speichern?", "Bestätigen", MB_YESNOCANCEL), IDYES);
    std::string v;
    EXPECT_FALSE(InputQuery("c", "p", v));
    EXPECT_EQ(Modal().TakeIdleAction(), std::optional<std::string>("ABeenden"));
    EXPECT_EQ(Modal().TakeIdleAction(), std::nullopt);

    std::string text;
    ASSERT_TRUE(win::ReadWholeFile(log, text));
    EXPECT_EQ(text, "MessageBox|Bestätigen|Speichern?||YesNoCancel|Yes\nInputQuery|c|p||OKCancel|Cancel\n");
}

TEST_F(ModalSeam, ScriptedDialogTakesTheAnswer)
{
    struct NamingDialog : FakeDialog {
        std::string name;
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
