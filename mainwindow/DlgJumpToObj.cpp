/*
 * Builds a small fixed-size dialog whose one line edit takes an object number, read back as an
 * integer through ObjectNumber once the dialog has ended. ExecModal folds every outcome into OK or
 * Cancel, and ApplyScriptAnswer lets a UI script fill the edit and press OK in the user's place.
 */
#include "mainwindow/DlgJumpToObj.h"

#include "app/TextCatalogue.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <charconv>

namespace {

QString Txt(int id) { return QString::fromStdString(LoadCatalogueText(id)); }

}  // namespace

TDlgJumpToObj::TDlgJumpToObj(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint)
{
    Bevel = new QFrame(this);
    Bevel->setFrameShape(QFrame::StyledPanel);
    Bevel->setFrameShadow(QFrame::Sunken);
    LblObjectNumber = new QLabel(Bevel);
    EditObjNr = new QLineEdit(Bevel);
    // The label's accelerator puts the focus into the edit.
    LblObjectNumber->setBuddy(EditObjNr);
    auto* row = new QHBoxLayout(Bevel);
    row->addWidget(LblObjectNumber);
    row->addWidget(EditObjNr, 1);

    BtnOk = new QPushButton(this);
    BtnCancel = new QPushButton(this);
    // Enter in the edit presses OK.
    BtnOk->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Bevel);
    layout->addStretch(1);
    layout->addLayout(buttons);
    setFixedSize(194, 98);

    connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });

    LadeTexte();
    // The focus starts in the edit, so the number can be typed at once.
    EditObjNr->setFocus();
}

void TDlgJumpToObj::LadeTexte()
{
    setWindowTitle(Txt(9269));
    LblObjectNumber->setText(Txt(9270));
    BtnOk->setText(Txt(9011));
    BtnCancel->setText(Txt(9008));
}

int TDlgJumpToObj::ObjectNumber() const
{
    // A number with blanks around it is still that number; anything else in
    // the text makes it none.
    const std::string text = EditObjNr->text().trimmed().toStdString();
    // A leading "+" is a sign like "-".
    const char* begin = text.data() + (text.size() > 1 && text[0] == '+' && text[1] != '-' ? 1 : 0);
    // Examples: " 42 " gives 42, "+7" gives 7, "+-3" keeps its "+" and fails, "12a" stops before
    // "a" and fails, a value beyond int fails with an error code; every failure gives -1.
    int value = -1;
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(begin, end, value);
    if (begin == end || ec != std::errc() || at != end)
        return -1;
    return value;
}

void TDlgJumpToObj::BtnOkClick() { done(ui::mrOk); }
void TDlgJumpToObj::BtnCancelClick() { done(ui::mrCancel); }

std::string TDlgJumpToObj::ModalCaption() const { return windowTitle().toStdString(); }

int TDlgJumpToObj::ExecModal()
{
    const int r = exec();
    // Closing the window, or any result but OK, counts as Cancel.
    return r == ui::mrOk ? ui::mrOk : ui::mrCancel;
}

int TDlgJumpToObj::ApplyScriptAnswer(const std::string& answer)
{
    std::string steps = answer;
    // A prefix test: "OK 12" becomes "Objektnummer=12|OK"; any other answer runs as written.
    if (answer.rfind("OK ", 0) == 0)
        steps = "Objektnummer=" + answer.substr(3) + "|OK";
    ui::TDialogScript script;
    // The setter writes the text unchecked and always reports success; ObjectNumber judges the
    // text afterwards.
    script.Control(
        "Objektnummer", [this] { return EditObjNr->text().toStdString(); },
        [this](const std::string& value) {
            EditObjNr->setText(QString::fromStdString(value));
            return true;
        });
    script.OnOk([] { return static_cast<int>(ui::mrOk); });
    return script.Run(steps, ModalCaption());
}
