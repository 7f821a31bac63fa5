/*
 * Implements a one-line text query: the constructor places the prompt, edit and buttons through
 * LayOutInputQuery and enables OK at first only when empty text is allowed. When a non-blank entry
 * is required, each text change decides again whether OK is enabled. btnOkClick checks that state
 * itself, so a click and the script's OK step follow the same rule, and it writes the caller's
 * result only on OK.
 */
#include "groupaddress/DlgMyInputQuery.h"

#include "app/TextCatalogue.h"
#include "groupaddress/InputQueryLayout.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TDlgMyInputQuery::TDlgMyInputQuery(QWidget* owner, const std::string& caption, const std::string& prompt,
                                   std::string* result, bool allowEmpty)
    : QDialog(owner), Result(result), AllowEmpty(allowEmpty)
{
    setWindowTitle(Q(caption));
    LabelText = new QLabel(Q(prompt), this);
    LabelText->setWordWrap(true);
    EditText = new QLineEdit(this);
    btnOk = new QPushButton(Q(LoadCatalogueText(9011)), this);
    btnCancel = new QPushButton(Q(LoadCatalogueText(9008)), this);
    // As default button, OK is pressed by Enter in the edit.
    btnOk->setDefault(true);
    LabelText->setBuddy(EditText);

    LayOutInputQuery(this, LabelText, EditText, btnOk, btnCancel);
    // The client area of the form; a longer prompt may make it taller.
    setMinimumSize(273, 114);
    resize(273, 114);

    connect(EditText, &QLineEdit::textChanged, this, [this] { EditTextChange(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(ui::mrCancel); });

    // Sets the starting state: the edit starts empty and textChanged fires only once the text
    // changes.
    btnOk->setEnabled(AllowEmpty);
}

void TDlgMyInputQuery::EditTextChange()
{
    // trimmed() makes "   " count as blank; with AllowEmpty the enabled state never changes.
    if (!AllowEmpty)
        btnOk->setEnabled(!EditText->text().trimmed().isEmpty());
}

void TDlgMyInputQuery::btnOkClick()
{
    // Repeats the rule for calls that do not come from the button.
    if (!btnOk->isEnabled())
        return;
    if (Result)
        *Result = EditText->text().toStdString();
    done(ui::mrOk);
}

std::string TDlgMyInputQuery::ModalCaption() const { return windowTitle().toStdString(); }

int TDlgMyInputQuery::ExecModal() { return exec() == ui::mrOk ? ui::mrOk : ui::mrCancel; }

int TDlgMyInputQuery::ApplyScriptAnswer(const std::string& answer)
{
    // "OK <text>" is the short form of "Text=<text>|OK" ("\|" a '|' in it).
    std::string steps = answer;
    // Example: "OK Licht" becomes "Text=Licht|OK".
    if (answer.rfind("OK ", 0) == 0)
        steps = "Text=" + answer.substr(3) + "|OK";
    ui::TDialogScript script;
    script.Control(
        "Text", [this] { return EditText->text().toStdString(); },
        [this](const std::string& value) {
            EditText->setText(Q(value));
            return true;
        });
    script.Control("OK", [this] { return std::string(btnOk->isEnabled() ? "aktiv" : "inaktiv"); });
    script.OnOk([this] {
        if (!btnOk->isEnabled())
            return static_cast<int>(ui::mrNone);
        btnOkClick();
        return static_cast<int>(ui::mrOk);
    });
    return script.Run(steps, ModalCaption());
}
