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
    QDateTime t = QDateTime::fromString(QString::fromStdString(zeit),
                                        QString::fromLatin1(TQeltoDatumUhrzeitSenden::ZeitFormat));
    Edit->setDateTime(t.isValid() ? t : QDateTime::currentDateTime());
    layout->addWidget(Edit);
    auto* knoepfe = new QDialogButtonBox(this);
    knoepfe->addButton(QString::fromUtf8("&OK"), QDialogButtonBox::AcceptRole);
    knoepfe->addButton(QString::fromUtf8("Abbre&chen"), QDialogButtonBox::RejectRole);
    connect(knoepfe, &QDialogButtonBox::accepted, this, [this] { BtnOkClick(); });
    connect(knoepfe, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(knoepfe);
}

std::string TDlgEditTime::ModalCaption() const { return windowTitle().toStdString(); }

void TDlgEditTime::BtnOkClick()
{
    Zeit = Edit->dateTime().toString(QString::fromLatin1(TQeltoDatumUhrzeitSenden::ZeitFormat)).toStdString();
    accept();
}

int TDlgEditTime::ExecModal() { return exec() == QDialog::Accepted ? ui::mrOk : ui::mrCancel; }

int TDlgEditTime::ApplyScriptAnswer(const std::string& answer)
{
    const auto blank = answer.find(' ');
    if (answer.substr(0, blank) != "OK")
        return ui::IModalDialog::ApplyScriptAnswer(answer.substr(0, blank));
    if (blank != std::string::npos) {
        const QDateTime t = QDateTime::fromString(QString::fromStdString(answer.substr(blank + 1)),
                                                  QString::fromLatin1(TQeltoDatumUhrzeitSenden::ZeitFormat));
        if (!t.isValid()) {
            ui::MessageBox("\"" + answer.substr(blank + 1) +
                               "\" ist kein gültiges Datum mit Uhrzeit (TT.MM.JJJJ hh:mm:ss).",
                           "Datum/Uhrzeit", ui::MB_OK | ui::MB_ICONWARNING);
            return ui::mrCancel;
        }
        Edit->setDateTime(t);
    }
    BtnOkClick();
    return ui::mrOk;
}

void InstallDlgEditTime()
{
    TQeltoDatumUhrzeitSenden::SetDlgEditTimeFabrik(
        [](QWidget* owner, std::string& zeit) -> std::unique_ptr<ui::IModalDialog> {
            return std::make_unique<TDlgEditTime>(owner, zeit);
        });
}
