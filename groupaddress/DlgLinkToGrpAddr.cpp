/*
 * Implements the link dialog: the constructor builds two key-filtered edits and two buttons in a
 * fixed-size layout, loads the catalogue texts and the proposal, and focuses the address edit.
 * Each key typed into either edit goes through TFilterEdit to the dialog's key handler first,
 * where Enter runs BtnOkClick and the address edit drops characters that cannot form an address.
 * BtnOkClick parses the address text and writes the caller's pointers only when the parse
 * succeeds. ApplyScriptAnswer takes the same path, typing the address key by key through the
 * filter.
 */
#include "groupaddress/DlgLinkToGrpAddr.h"

#include "app/DaMo.h"
#include "app/FormServices.h"
#include "app/TextCatalogue.h"
#include "groupaddress/GrpAdrText.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace {

QString Txt(int id) { return QString::fromStdString(LoadCatalogueText(id)); }

// An edit whose typed keys the dialog sees first: a key the handler answers
// false for does not reach the edit.
class TFilterEdit : public QLineEdit {
public:
    // An empty filter lets every key through to the edit, as the check before the call shows.
    TFilterEdit(QWidget* parent, std::function<bool(QKeyEvent*)> filter) : QLineEdit(parent), filter_(std::move(filter))
    {
    }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (filter_ && !filter_(e)) {
            // Accepting the dropped key marks it handled, so Qt does not pass it on to the dialog.
            e->accept();
            return;
        }
        QLineEdit::keyPressEvent(e);
    }

private:
    std::function<bool(QKeyEvent*)> filter_;
};

bool IsEnter(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

// Whether a key types characters. Keys that type nothing (the cursor keys,
// Delete) and shortcuts (Ctrl+V, Ctrl+C) are the edit's own: the filter is
// for characters, as the address must be typed.
bool TypesText(const QKeyEvent* e)
{
    // A key held with Ctrl, Meta or Alt counts as a shortcut and is passed on unfiltered, so a
    // Ctrl+V paste skips the character check.
    if (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier))
        return false;
    const QString t = e->text();
    // A key with empty or non-printable text types nothing and is left to the edit.
    return !t.isEmpty() && t.at(0).isPrint();
}

// The characters an address is typed with: digits and the separators.
bool AddressChar(QChar c) { return (c >= u'0' && c <= u'9') || QStringLiteral("/ .,-").contains(c); }

std::string Trim(const std::string& s)
{
    // Only blanks and tabs are cut; text made only of them becomes empty.
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    // Example: "  1/2/3 " gives b = 2 and a last non-blank at 6, so the length is 6 - 2 + 1 = 5
    // and the result is "1/2/3".
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

}  // namespace

TDlgLinkToGrpAddr::TDlgLinkToGrpAddr(QWidget* owner, int levels, short* main, short* middle, unsigned short* sub,
                                     std::string* name, const std::string& proposal)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      Levels(levels), Main(main), Middle(middle), Sub(sub), Name(name), Proposal(proposal)
{
    LabelInfoText = new QLabel(this);
    LabelGrpAddr = new QLabel(this);
    LabelGrpAddrName = new QLabel(this);
    // The lambdas capture this; the edits are children of the dialog and are destroyed with it.
    EditGrpAddr = new TFilterEdit(this, [this](QKeyEvent* e) { return EditGrpAddrKeyPress(e); });
    EditGrpAddrName = new TFilterEdit(this, [this](QKeyEvent* e) { return EditGrpAddrNameKeyPress(e); });
    LabelGrpAddr->setBuddy(EditGrpAddr);
    LabelGrpAddrName->setBuddy(EditGrpAddrName);
    BtnOk = new QPushButton(this);
    BtnCancel = new QPushButton(this);
    // Enter is the edits' own OK: no button may take it a second time.
    BtnOk->setAutoDefault(false);
    BtnCancel->setAutoDefault(false);

    auto* fields = new QGridLayout;
    fields->addWidget(LabelGrpAddr, 0, 0);
    fields->addWidget(EditGrpAddr, 0, 1);
    fields->addWidget(LabelGrpAddrName, 1, 0);
    fields->addWidget(EditGrpAddrName, 1, 1);
    fields->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabelInfoText);
    layout->addLayout(fields);
    layout->addStretch(1);
    layout->addLayout(buttons);
    setFixedSize(293, 165);

    connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });

    // Runs after every widget exists, because it sets their texts and fills the address edit with
    // the proposal.
    LadeDlgTexte();
    EditGrpAddr->setFocus();
}

void TDlgLinkToGrpAddr::LadeDlgTexte()
{
    setWindowTitle(Txt(9065));
    LabelInfoText->setText(Txt(9066));
    LabelGrpAddr->setText(Txt(9067));
    LabelGrpAddrName->setText(Txt(9068));
    BtnOk->setText(Txt(9011));
    BtnCancel->setText(Txt(9008));
    // The proposal is set directly, not typed, so the key filter does not check it; OK's parse
    // does.
    EditGrpAddr->setText(QString::fromStdString(Proposal));
    EditGrpAddrName->clear();
}

bool TDlgLinkToGrpAddr::StringToGrpAddr(const std::string& text, short* main, short* middle,
                                        unsigned short* sub) const
{
    grpadr::TParseRegeln regeln;
    // With no DM the free view is off and the level rules apply.
    regeln.FreeView = DM && DM->GroupAddressView == grpadr::gavFrei;
    // Any level count other than 3 parses as two levels.
    regeln.ThreeLevels = Levels == 3;
    std::string input = text;
    if (regeln.FreeView) {
        // A number with a blank before or after it is still that number.
        input = Trim(text);
        // Checked only when the parse asks for it: an address is in range only when the main form
        // and its range manager exist and ReadXML answers non-null for it.
        regeln.InRange = [](unsigned short address) {
            IGroupAddressRangeMngr* ranges = FormMain ? FormMain->GetGroupAddressRangeMngr() : nullptr;
            return ranges && ranges->ReadXML(FormMain->Handle(), address, FormMain->GetGrpAdrOrdner()) != nullptr;
        };
    }
    grpadr::TGrpAdrTeile parts;
    // On a failed parse none of the out-pointers is written.
    if (!grpadr::StringToGrpAddr(input, regeln, parts))
        return false;
    if (main)
        *main = parts.Main;
    if (middle)
        *middle = parts.Middle;
    if (sub)
        *sub = parts.Sub;
    return true;
}

bool TDlgLinkToGrpAddr::EditGrpAddrKeyPress(QKeyEvent* key)
{
    // Enter is swallowed so the edit never sees it; whether the dialog closes depends on the parse
    // in BtnOkClick.
    if (IsEnter(key)) {
        BtnOkClick();
        return false;
    }
    if (!TypesText(key))
        return true;
    // One character outside the address set drops the whole key, even if its text holds several
    // characters.
    for (const QChar c : key->text())
        if (!AddressChar(c))
            return false;
    return true;
}

bool TDlgLinkToGrpAddr::EditGrpAddrNameKeyPress(QKeyEvent* key)
{
    if (IsEnter(key)) {
        BtnOkClick();
        return false;
    }
    return true;
}

void TDlgLinkToGrpAddr::BtnOkClick()
{
    // Parsed into locals so the caller's values stay untouched when the parse refuses.
    short main = 0, middle = 0;
    unsigned short sub = 0;
    if (!StringToGrpAddr(EditGrpAddr->text().toStdString(), &main, &middle, &sub))
        return;
    if (Main)
        *Main = main;
    if (Middle)
        *Middle = middle;
    if (Sub)
        *Sub = sub;
    if (Name)
        *Name = EditGrpAddrName->text().toStdString();
    // Set before done() so Result() and the script's OK step read mrOk.
    ModalResult = ui::mrOk;
    done(ui::mrOk);
}

void TDlgLinkToGrpAddr::BtnCancelClick()
{
    ModalResult = ui::mrCancel;
    done(ui::mrCancel);
}

std::string TDlgLinkToGrpAddr::ModalCaption() const { return windowTitle().toStdString(); }

int TDlgLinkToGrpAddr::ExecModal()
{
    ModalResult = ui::mrNone;
    const int r = exec();
    // Any other close, such as the window's close button, is reported as Cancel.
    return r == ui::mrOk ? ui::mrOk : ui::mrCancel;
}

bool TDlgLinkToGrpAddr::TippeAdresse(const std::string& text)
{
    const QString typed = QString::fromStdString(text);
    // Checked first so the edit is not emptied when a character would be dropped.
    for (const QChar c : typed)
        if (!AddressChar(c))
            return false;
    EditGrpAddr->clear();
    for (const QChar c : typed) {
        // A synthetic press with key code 0 and the character as its text passes through
        // TFilterEdit, so the same filter applies as to a user's typing.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(EditGrpAddr, &press);
    }
    return EditGrpAddr->text() == typed;
}

int TDlgLinkToGrpAddr::ApplyScriptAnswer(const std::string& answer)
{
    std::string steps = answer;
    // Example: "OK Adresse=1/2/3" becomes "Adresse=1/2/3|OK".
    if (answer.rfind("OK ", 0) == 0)
        steps = answer.substr(3) + "|OK";
    ui::TDialogScript script;
    script.Control(
        "Adresse", [this] { return EditGrpAddr->text().toStdString(); },
        [this](const std::string& value) { return TippeAdresse(value); });
    script.Control(
        "Name", [this] { return EditGrpAddrName->text().toStdString(); },
        [this](const std::string& value) {
            EditGrpAddrName->setText(QString::fromStdString(value));
            return true;
        });
    script.OnOk([this] {
        // Reset first because a refused parse returns without setting ModalResult; the step then
        // reports mrNone and the dialog stays open.
        ModalResult = ui::mrNone;
        BtnOkClick();
        return ModalResult;
    });
    return script.Run(steps, ModalCaption());
}
