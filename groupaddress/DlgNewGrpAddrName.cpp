/*
 * Asks for one name in a modal dialog with a caption, a prompt and an edit, and writes the edit's
 * text into the caller's string only when OK is pressed. The constructor builds and lays out the
 * widgets and wires both buttons. ExecModal focuses the edit first, and ApplyScriptAnswer runs the
 * same edit and OK path from script steps.
 */
#include "groupaddress/DlgNewGrpAddrName.h"

#include "app/TextCatalogue.h"
#include "groupaddress/InputQueryLayout.h"

TDlgNewGrpAddrName::TDlgNewGrpAddrName(QWidget* owner, const std::string& caption, const std::string& prompt,
                                       std::string* name)
    : QDialog(owner), Name(name)
{
    setWindowTitle(QString::fromStdString(caption));
    LabelText = new QLabel(QString::fromStdString(prompt), this);
    EditGrpAddrName = new QLineEdit(this);
    btnOk = new QPushButton(QString::fromStdString(LoadCatalogueText(9011)), this);
    btnCancel = new QPushButton(QString::fromStdString(LoadCatalogueText(9008)), this);
    btnOk->setDefault(true);
    LayOutInputQuery(this, LabelText, EditGrpAddrName, btnOk, btnCancel);
    // The size is fixed at 273 by 114 at least, grown to the size hint when the laid-out widgets
    // need more; the user cannot resize the dialog.
    setFixedSize(QSize(273, 114).expandedTo(sizeHint()));
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

void TDlgNewGrpAddrName::btnOkClick()
{
    // A null name pointer is allowed: OK still closes with mrOk but stores nothing.
    if (Name)
        *Name = EditGrpAddrName->text().toStdString();
    done(ui::mrOk);
}

void TDlgNewGrpAddrName::btnCancelClick() { done(ui::mrCancel); }

std::string TDlgNewGrpAddrName::ModalCaption() const { return windowTitle().toStdString(); }

int TDlgNewGrpAddrName::ExecModal()
{
    EditGrpAddrName->setFocus();
    const int r = exec();
    // Any exec result other than mrOk, such as a close by Escape or the title bar, is reported as
    // mrCancel.
    return r == ui::mrOk ? ui::mrOk : ui::mrCancel;
}

int TDlgNewGrpAddrName::ApplyScriptAnswer(const std::string& answer)
{
    // Steps default to the answer as given; "OK Lamp" alone is rewritten below to "Name=Lamp|OK",
    // while an answer holding any '|' is left as it is.
    std::string steps = answer;
    // "OK <name>": the name as typed, then OK.
    if (answer.rfind("OK ", 0) == 0 && answer.find('|') == std::string::npos)
        steps = "Name=" + answer.substr(3) + "|OK";
    ui::TDialogScript script;
    script.Control("Name", [this] { return EditGrpAddrName->text().toStdString(); },
                   [this](const std::string& value) {
                       EditGrpAddrName->setText(QString::fromStdString(value));
                       return true;
                   });
    // OK runs the button's own handler, so a scripted OK stores the name exactly as a click would.
    script.OnOk([this] {
        btnOkClick();
        return static_cast<int>(ui::mrOk);
    });
    return script.Run(steps, ModalCaption());
}
