/*
 * Lays out the import dialog at fixed pixel positions: two bold radio buttons with wrapped
 * explanations, OK and Cancel, and a help button that stays hidden. WithGroupAddresses reports the
 * choice after the dialog has ended; ExecModal reduces its result to OK or Cancel, and
 * ApplyScriptAnswer lets a UI script choose an option by its caption and confirm it.
 */
#include "mainwindow/FDlgImport.h"

#include "app/TextCatalogue.h"
#include "platform/ui/Modal.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {

QString Q(int id) { return QString::fromStdString(LoadCatalogueText(id)); }

// A caption as the user reads it: without the accelerator marks.
std::string Plain(const QString& caption) { return ui::OhneKuerzel(caption.toStdString()); }

}  // namespace

TFDlgImport::TFDlgImport(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FDlgImport"));
    // The size and every geometry below are fixed pixels: the wrapped explanations have 50 and 66
    // pixels of height for their catalogue texts.
    setFixedSize(452, 258);
    setModal(true);
    Bevel = new QFrame(this);
    Bevel->setFrameShape(QFrame::StyledPanel);
    Bevel->setFrameShadow(QFrame::Sunken);
    Bevel->setGeometry(8, 8, 436, 202);
    QFont bold = font();
    bold.setBold(true);
    RBWithoutGroupAddress = new QRadioButton(this);
    RBWithoutGroupAddress->setObjectName(QStringLiteral("RBWithoutGroupAddress"));
    RBWithoutGroupAddress->setFont(bold);
    RBWithoutGroupAddress->setGeometry(24, 20, 404, 22);
    // Without group addresses is the preselected choice, so OK alone imports without them.
    RBWithoutGroupAddress->setChecked(true);
    LabelOhneGa = new QLabel(this);
    LabelOhneGa->setObjectName(QStringLiteral("LabelOhneGa"));
    LabelOhneGa->setWordWrap(true);
    LabelOhneGa->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabelOhneGa->setGeometry(44, 46, 384, 50);
    RBWithGroupAddress = new QRadioButton(this);
    RBWithGroupAddress->setObjectName(QStringLiteral("RBWithGroupAddress"));
    RBWithGroupAddress->setFont(bold);
    RBWithGroupAddress->setGeometry(24, 108, 404, 22);
    LabelMitGa = new QLabel(this);
    LabelMitGa->setObjectName(QStringLiteral("LabelMitGa"));
    LabelMitGa->setWordWrap(true);
    LabelMitGa->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabelMitGa->setGeometry(44, 134, 384, 66);
    ButtonOk = new QPushButton(this);
    ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
    ButtonOk->setGeometry(286, 222, 75, 26);
    ButtonOk->setDefault(true);
    ButtonCancel = new QPushButton(this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    ButtonCancel->setGeometry(369, 222, 75, 26);
    ButtonHelp = new QPushButton(this);
    ButtonHelp->setObjectName(QStringLiteral("ButtonHelp"));
    // The help button has its place left of OK; it is never shown.
    ButtonHelp->setGeometry(203, 222, 75, 26);
    ButtonHelp->setEnabled(false);
    ButtonHelp->setVisible(false);
    // Both buttons end the dialog with the values ExecModal compares against.
    connect(ButtonOk, &QPushButton::clicked, this, [this] { done(ui::mrOk); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { done(ui::mrCancel); });
    LadeTexte();
    if (owner) {
        // Centred on the main window.
        const QRect o = owner->frameGeometry();
        // Puts the dialog's centre on the centre of the owner's frame; without an owner it stays
        // where Qt places it.
        move(o.center() - rect().center());
    }
}

void TFDlgImport::LadeTexte()
{
    setWindowTitle(Q(9317));
    RBWithGroupAddress->setText(Q(9313));
    RBWithoutGroupAddress->setText(Q(9314));
    LabelMitGa->setText(Q(9315));
    LabelOhneGa->setText(Q(9316));
    ButtonOk->setText(Q(9011));
    ButtonCancel->setText(Q(9008));
    ButtonHelp->setText(Q(9012));
}

std::string TFDlgImport::ModalCaption() const { return windowTitle().toStdString(); }

int TFDlgImport::ExecModal()
{
    const int r = exec();
    // Closing the window counts as Cancel.
    return r == ui::mrOk ? ui::mrOk : ui::mrCancel;
}

bool TFDlgImport::WithGroupAddresses() const { return RBWithGroupAddress->isChecked(); }

int TFDlgImport::ApplyScriptAnswer(const std::string& answer)
{
    // The script names the options by the captions the user reads, so the catalogue texts decide
    // the step names.
    const std::string without = Plain(RBWithoutGroupAddress->text()), with = Plain(RBWithGroupAddress->text());
    std::string steps = answer;
    // The short form applies only to an answer without '|' whose rest equals one caption exactly,
    // e.g. "OK Import mit ETS-Gruppenadressen" becomes "Import mit ETS-Gruppenadressen|OK";
    // anything else runs as written.
    if (answer.rfind("OK ", 0) == 0 && answer.find('|') == std::string::npos) {
        const std::string option = answer.substr(3);
        if (option == without || option == with)
            steps = option + "|OK";
    }
    ui::TDialogScript script;
    // "Auswahl" only reports the caption of the checked option; it has no setter.
    script.Control("Auswahl", [this, without, with] { return WithGroupAddresses() ? with : without; });
    script.Button(without, [this] {
        // click() acts as a user's click, with its signals; the step succeeds only if the button
        // ends up checked.
        RBWithoutGroupAddress->click();
        return RBWithoutGroupAddress->isChecked();
    });
    script.Button(with, [this] {
        RBWithGroupAddress->click();
        return RBWithGroupAddress->isChecked();
    });
    script.OnOk([] { return static_cast<int>(ui::mrOk); });
    return script.Run(steps, ModalCaption());
}
