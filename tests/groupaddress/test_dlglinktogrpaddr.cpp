// The link dialog "Mit Gruppenadresse verbinden" driven through its handlers
// on a device of the demo project: the parse of OK in the three views (the
// free view against the group ranges of an ETS4 export), the key filter,
// pasted text, Enter, and its script answers through the modal seam.
#include "groupaddress/DlgLinkToGrpAddr.h"
#include "platform/marvoetsh/GrpAdr.h"
#include "tests/businessobjects/QtApp.h"
#include "tests/fakes/ModalLog.h"
#include "tests/groupaddress/GaDeviceFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const auto* const kApp = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

constexpr const char* kInvalid = "MessageBox|Fehler|Es wurde eine ungültige Gruppenadresse eingegeben!|Error|OK|";
constexpr const char* kNoRange = "MessageBox|Fehler: Gruppenadresse|Für die angeforderte Gruppenadresse steht kein";

// What the caller holds before the dialog: a refused OK must leave it so.
constexpr short kUnset = -7;

class LinkDialogTest : public GaDeviceTest {
protected:
    short main_ = kUnset, middle_ = kUnset;
    unsigned short sub_ = 999;
    std::string name_ = "alt";

    // The view of the project; the free view with the ranges 0...8191 (inside
    // it 4096...6143 and 4096...4351) and 8192...16383.
    void View(int view)
    {
        dm->GroupAddressView = static_cast<std::uint8_t>(view);
        dm->GroupAddressLevels = view == 0 ? 2 : 3;
        if (view == 2)
            LoadFree(DOVRA_GARANGES_DIR "/nested_three_deep/export.xml");
    }
    std::unique_ptr<TDlgLinkToGrpAddr> Dialog(const std::string& proposal = "")
    {
        return std::make_unique<TDlgLinkToGrpAddr>(nullptr, dm->GroupAddressLevels, &main_, &middle_, &sub_, &name_,
                                                   proposal);
    }
    std::vector<std::string> Boxes() { return ModalLogLines("MessageBox|"); }
    static void Key(QLineEdit* edit, int key, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(edit, &press);
    }
    static void Type(QLineEdit* edit, const QString& text)
    {
        for (const QChar c : text)
            Key(edit, 0, QString(c));
    }
};

}  // namespace

TEST_F(LinkDialogTest, OkTakesOnlyAValidAddressInEachView)
{
    enum Box { Keine, Ungueltig, KeinBereich };
    struct Case {
        int view;  // 0 two levels, 1 three levels, 2 free
        const char* text;
        bool ok;
        short main, middle;
        unsigned short sub;
        Box box;
    } cases[] = {
        {1, "1/2/4", true, 1, 2, 4, Keine},
        {1, " 1.2-4 ", true, 1, 2, 4, Keine},
        {1, "1,2 4", true, 1, 2, 4, Keine},
        {1, "31/7/255", true, 31, 7, 255, Keine},
        {1, "0/0/0", true, 0, 0, 0, Keine},  // the link dialog takes 0/0/0
        {1, "32/0/0", false, 0, 0, 0, Ungueltig},
        {1, "0/8/0", false, 0, 0, 0, Ungueltig},
        {1, "0/0/256", false, 0, 0, 0, Ungueltig},
        {1, "1/2/3/4", false, 0, 0, 0, Ungueltig},
        {1, "1//5", false, 0, 0, 0, Ungueltig},
        {1, "1/2/x", false, 0, 0, 0, Ungueltig},
        {1, "17", false, 0, 0, 0, Ungueltig},
        {1, "", false, 0, 0, 0, Keine},
        {1, "   ", false, 0, 0, 0, Keine},
        // Two levels: the 11-bit sub number, stored as middle and sub.
        {0, "1/516", true, 1, 2, 4, Keine},
        {0, "1/515", true, 1, 2, 3, Keine},
        {0, "31/2047", true, 31, 7, 255, Keine},
        {0, "1/2/3", false, 0, 0, 0, Ungueltig},
        {0, "0/2048", false, 0, 0, 0, Ungueltig},
        // Free: a number inside a range.
        {2, "4100", true, 2, 0, 4, Keine},
        {2, " 4100 ", true, 2, 0, 4, Keine},
        {2, "16383", true, 7, 7, 255, Keine},
        {2, "0", true, 0, 0, 0, Keine},
        {2, "16384", false, 0, 0, 0, KeinBereich},
        {2, "65535", false, 0, 0, 0, KeinBereich},
        {2, "70000", false, 0, 0, 0, Ungueltig},
        {2, "1/2/3", false, 0, 0, 0, Keine},  // no number: the dialog stays, quietly
        {2, "0x10", false, 0, 0, 0, Keine},
        {2, "", false, 0, 0, 0, Keine},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.view) + " \"" + c.text + "\"");
        View(c.view);
        ui::Modal().ClearLog();
        main_ = kUnset, middle_ = kUnset, sub_ = 999, name_ = "alt";
        auto dlg = Dialog();
        dlg->EditGrpAddr->setText(QString::fromUtf8(c.text));
        dlg->EditGrpAddrName->setText("Flur");
        dlg->BtnOkClick();
        EXPECT_EQ(dlg->Result(), c.ok ? ui::mrOk : ui::mrNone);
        if (c.ok) {
            EXPECT_EQ(main_, c.main);
            EXPECT_EQ(middle_, c.middle);
            EXPECT_EQ(sub_, c.sub);
            EXPECT_EQ(name_, "Flur");
        } else {
            EXPECT_EQ(main_, kUnset);
            EXPECT_EQ(middle_, kUnset);
            EXPECT_EQ(sub_, 999);
            EXPECT_EQ(name_, "alt");
        }
        const std::vector<std::string> boxes = Boxes();
        switch (c.box) {
        case Keine:
            EXPECT_TRUE(boxes.empty()) << boxes.front();
            break;
        case Ungueltig:
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].rfind(kInvalid, 0), 0u) << boxes[0];
            break;
        case KeinBereich:
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].rfind(kNoRange, 0), 0u) << boxes[0];
            break;
        }
    }
}

TEST_F(LinkDialogTest, OpensWithTheProposalAndTheTextsAndCancelChangesNothing)
{
    View(1);
    auto dlg = Dialog("3/0/3");
    EXPECT_EQ(dlg->windowTitle(), "Mit Gruppenadresse verbinden");
    EXPECT_EQ(dlg->LabelInfoText->text(), "Bitte neue oder existierende\nGruppenadresse eingeben:");
    EXPECT_EQ(dlg->LabelGrpAddr->text(), "Adresse");
    EXPECT_EQ(dlg->LabelGrpAddrName->text(), "Name");
    EXPECT_EQ(dlg->BtnOk->text(), "&Ok");
    EXPECT_EQ(dlg->BtnCancel->text(), "Abbre&chen");
    EXPECT_EQ(dlg->EditGrpAddr->text(), "3/0/3");
    EXPECT_EQ(dlg->EditGrpAddrName->text(), "");
    EXPECT_EQ(dlg->size(), QSize(293, 165));
    dlg->EditGrpAddrName->setText("Flur");
    dlg->BtnCancelClick();
    EXPECT_EQ(dlg->Result(), ui::mrCancel);
    EXPECT_EQ(main_, kUnset);
    EXPECT_EQ(name_, "alt");
    // With no address free the dialog opens empty; OK then asks again
    // without a message.
    auto empty = Dialog("");
    EXPECT_EQ(empty->EditGrpAddr->text(), "");
    ui::Modal().ClearLog();
    empty->BtnOkClick();
    EXPECT_EQ(empty->Result(), ui::mrNone);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(LinkDialogTest, TheAddressEditTakesDigitsAndSeparatorsButPastedTextIsLeftToTheParse)
{
    View(1);
    auto dlg = Dialog();
    QLineEdit* edit = dlg->EditGrpAddr;
    Type(edit, "1a/B2 x.3,-ü/");
    EXPECT_EQ(edit->text(), "1/2 .3,-/");
    Key(edit, Qt::Key_Backspace, "\b");
    Key(edit, Qt::Key_Backspace, "\b");
    EXPECT_EQ(edit->text(), "1/2 .3,");
    // Keys that type nothing are the edit's own.
    Key(edit, Qt::Key_Home);
    Type(edit, "7");
    EXPECT_EQ(edit->text(), "71/2 .3,");
    // The name takes every key.
    Type(dlg->EditGrpAddrName, "Küche 1/a");
    EXPECT_EQ(dlg->EditGrpAddrName->text(), "Küche 1/a");

    // Pasted text reaches the edit unfiltered; OK's parse refuses it.
    edit->clear();
    QGuiApplication::clipboard()->setText("1/2/x");
    edit->paste();
    EXPECT_EQ(edit->text(), "1/2/x");
    ui::Modal().ClearLog();
    dlg->BtnOkClick();
    EXPECT_EQ(dlg->Result(), ui::mrNone);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].rfind(kInvalid, 0), 0u);
    // Pasted valid text is taken.
    edit->clear();
    QGuiApplication::clipboard()->setText("1/2/5");
    edit->paste();
    dlg->BtnOkClick();
    EXPECT_EQ(dlg->Result(), ui::mrOk);
    EXPECT_EQ(sub_, 5);
}

TEST_F(LinkDialogTest, EnterInEitherEditIsOk)
{
    View(1);
    for (bool inName : {false, true}) {
        SCOPED_TRACE(inName ? "name" : "address");
        auto dlg = Dialog("32/0/0");
        QLineEdit* edit = inName ? dlg->EditGrpAddrName : dlg->EditGrpAddr;
        ui::Modal().ClearLog();
        Key(edit, Qt::Key_Return, "\r");
        EXPECT_EQ(dlg->Result(), ui::mrNone);
        ASSERT_EQ(Boxes().size(), 1u) << "one OK for one Enter";
        EXPECT_EQ(Boxes()[0].rfind(kInvalid, 0), 0u);
        dlg->EditGrpAddr->setText("1/2/4");
        Key(edit, Qt::Key_Enter, "\r");
        EXPECT_EQ(dlg->Result(), ui::mrOk);
        EXPECT_EQ(main_, 1);
        EXPECT_EQ(sub_, 4);
    }
}

TEST_F(LinkDialogTest, ScriptAnswersTypeTheFieldsAndARefusedOkTakesTheNextAnswer)
{
    View(1);
    struct Case {
        std::vector<std::string> answers;
        int result;
        unsigned short sub;
        const char* name;
        std::size_t boxes;
        std::size_t scriptProblems;
    } cases[] = {
        {{"OK Name=Flur"}, ui::mrOk, 3, "Flur", 0, 0},  // the proposal stays
        {{"OK Adresse=1/2/9|Name=Flur"}, ui::mrOk, 9, "Flur", 0, 0},
        {{"OK Adresse=1.2.9"}, ui::mrOk, 9, "", 0, 0},
        {{"OK"}, ui::mrOk, 3, "", 0, 0},
        {{"Cancel"}, ui::mrCancel, 999, "alt", 0, 0},
        {{"Adresse=1/2/8|Zustand"}, ui::mrCancel, 999, "alt", 0, 0},
        // A refused OK: the box takes the next answer, the dialog the one after.
        {{"OK Adresse=32/0/0", "OK", "OK Adresse=1/2/7|Name=Bad"}, ui::mrOk, 7, "Bad", 1, 0},
        {{"OK Adresse=32/0/0"}, ui::mrCancel, 999, "alt", 1, 0},
        {{"OK Adresse=", "Cancel"}, ui::mrCancel, 999, "alt", 0, 0},
        // A character the key filter drops: the step is not done.
        {{"Adresse=1/2/x|OK"}, ui::mrOk, 3, "", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers.front());
        ui::Modal().ClearLog();
        sub_ = 999, name_ = "alt";
        auto dlg = Dialog("1/2/3");
        for (const auto& a : c.answers)
            ui::Modal().PushAnswer(a);
        EXPECT_EQ(ui::ShowModal(*dlg), c.result);
        EXPECT_EQ(sub_, c.sub);
        EXPECT_EQ(name_, c.name);
        EXPECT_EQ(Boxes().size(), c.boxes);
        std::size_t problems = 0;
        for (const auto& l : ui::Modal().LogLines())
            problems += l.rfind("Script|", 0) == 0;
        EXPECT_EQ(problems, c.scriptProblems);
        EXPECT_EQ(ui::Modal().PendingAnswers(), 0u);
    }
    // Zustand shows both fields.
    ui::Modal().ClearLog();
    auto dlg = Dialog("1/2/3");
    ui::Modal().PushAnswer("Name=Flur|Zustand|Cancel");
    ui::ShowModal(*dlg);
    EXPECT_EQ(ui::Modal().LogLines().front(), "Dialog|Mit Gruppenadresse verbinden|Adresse=1/2/3\\nName=Flur|||");
}
