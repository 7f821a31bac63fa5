/*
 * A modal dialog for editing a date and time held as text in ZeitFormat. The caller's string is
 * bound by reference at construction and shown in a date-time editor. It is written back only
 * through BtnOkClick, so cancelling leaves it as it was. ApplyScriptAnswer drives the same editor
 * and OK path from a script answer instead of the user. InstallDlgEditTime registers the dialog as
 * the factory that TQeltoDatumUhrzeitSenden uses to create it.
 */
#include "platform/dovralib/DlgEditTime.h"

#include "platform/dovralib/QeltoSystem.h"

#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TDlgEditTime::TDlgEditTime(QWidget* owner, std::string& zeit) : QDialog(owner), Zeit(zeit)
{
    setWindowTitle(QString::fromUtf8("Datum/Uhrzeit"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromUtf8("Datum und Uhrzeit:"), this));
    Edit = new QDateTimeEdit(this);
    Edit->setDisplayFormat(QString::fromLatin1(TQeltoDatumUhrzeitSenden::ZeitFormat));
    Edit->setCalendarPopup(true);
    // Text that does not parse in ZeitFormat, an empty string included, starts the editor at the
    // current time.
    QDateTime t = QDateTime::fromString(QString::fromStdString(zeit),
                                        QString::fromLatin1(TQeltoDatumUhrzeitSenden::ZeitFormat));
    Edit->setDateTime(t.isValid() ? t : QDateTime::currentDateTime());
    layout->addWidget(Edit);
    auto* knoepfe = new QDialogButtonBox(this);
    knoepfe->addButton(QString::fromUtf8("&OK"), QDialogButtonBox::AcceptRole);
    knoepfe->addButton(QString::fromUtf8("Abbre&chen"), QDialogButtonBox::RejectRole);
    // OK goes through BtnOkClick so Zeit is set before accept; Cancel only rejects and leaves Zeit
    // untouched.
    connect(knoepfe, &QDialogButtonBox::accepted, this, [this] { BtnOkClick(); });
    connect(knoepfe, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(knoepfe);
}

std::string TDlgEditTime::ModalCaption() const { return windowTitle().toStdString(); }

void TDlgEditTime::BtnOkClick()
{
    // The same format as when reading, so the value written back parses again the next time the
    // dialog opens.
    Zeit = Edit->dateTime().toString(QString::fromLatin1(TQeltoDatumUhrzeitSenden::ZeitFormat)).toStdString();
    accept();
}

// Any result other than Accepted, closing the window included, counts as cancel.
int TDlgEditTime::ExecModal() { return exec() == QDialog::Accepted ? ui::mrOk : ui::mrCancel; }

// Steps: Zeit=dd.MM.yyyy hh:mm:ss, Zustand, OK, Cancel.
int TDlgEditTime::ApplyScriptAnswer(const std::string& answer)
{
    const QString format = QString::fromLatin1(TQeltoDatumUhrzeitSenden::ZeitFormat);
    ui::TDialogScript script;
    script.Control(
        "Zeit", [&] { return Edit->dateTime().toString(format).toStdString(); },
        [&](const std::string& value) {
            // The editor takes only a valid date with time.
            const QDateTime t = QDateTime::fromString(QString::fromStdString(value), format);
            // A refused value leaves the editor showing what it had before.
            if (!t.isValid())
                return false;
            Edit->setDateTime(t);
            return true;
        });
    script.OnOk([this] {
        BtnOkClick();
        return static_cast<int>(ui::mrOk);
    });
    return script.Run(answer, ModalCaption());
}

void InstallDlgEditTime()
{
    TQeltoDatumUhrzeitSenden::SetDlgEditTimeFabrik(
        [](QWidget* owner, std::string& zeit) -> std::unique_ptr<ui::IModalDialog> {
            // Each call makes a new dialog bound to the string it is given.
            return std::make_unique<TDlgEditTime>(owner, zeit);
        });
}
