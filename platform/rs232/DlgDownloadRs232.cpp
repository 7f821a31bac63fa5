/*
 * Builds the dialogs of the RS232 download: an options form that checks its fields and writes them
 * into a caller's record, a general OK/Cancel message used for both the connection prompt and the
 * closing status, and a modeless progress window. The two modal dialogs turn the result of exec
 * into mrOk or mrCancel and offer scripted steps through TDialogScript. In the options form, the
 * scripted OK runs the same checks as the OK button. The progress window only sets a cancel flag
 * that the transfer reads through Cancelled, and SetProgress processes events so the window can
 * redraw and receive the click.
 */
#include "platform/rs232/DlgDownloadRs232.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Copies a fixed-width field up to its first NUL or up to its width, whichever comes first, so a
// field filled to the last byte without a terminator still yields at most width characters.
std::string Text(const char* field, std::size_t width)
{
    return std::string(field, strnlen(field, width));
}

// Three lines: company, device name and physical address; the Leer field is not shown.
std::string DeviceLines(const RecDownloadRs232DeviceInfo& info)
{
    return Text(info.Firma, sizeof info.Firma) + "\n" + Text(info.Geraet, sizeof info.Geraet) + "\n" +
           "Physikalische Adresse: " + Text(info.PhysAddr, sizeof info.PhysAddr);
}

// A whole number in the text, or false.
bool Number(const std::string& text, int& value)
{
    // The nine-digit cap keeps v * 10 within int (the largest accepted value is 999999999). An
    // empty text, a sign or any space is rejected, so callers trim first.
    if (text.empty() || text.size() > 9)
        return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

// Only exactly "0" or "1" is taken; anything else leaves the box as it was and returns false.
bool Flag(const std::string& value, QCheckBox* box)
{
    if (value != "0" && value != "1")
        return false;
    box->setChecked(value == "1");
    return true;
}

}  // namespace

TDlgDownloadRs232Options::TDlgDownloadRs232Options(QWidget* owner, RecDownloadRs232Options& options)
    : QDialog(owner), Options(options)
{
    setWindowTitle(QString::fromUtf8("Download RS232 - Optionen"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // The fields start from the record's values; the record itself is written only by BtnOkClick.
    EditPort = new QLineEdit(QString::number(options.ComPort), this);
    form->addRow(QString::fromUtf8("COM-Schnittstelle:"), EditPort);
    CbxBaudrate = new QComboBox(this);
    // Editable so a rate can be typed in; BtnOkClick still accepts only entries of Rs232Baudrates.
    CbxBaudrate->setEditable(true);
    for (int b : Rs232Baudrates)
        CbxBaudrate->addItem(QString::number(b));
    CbxBaudrate->setCurrentText(QString::number(options.Baudrate));
    form->addRow(QString::fromUtf8("Baudrate:"), CbxBaudrate);
    // This field edits OptB; OptA is not shown and keeps its value in the record.
    EditModus = new QLineEdit(QString::number(options.OptB), this);
    form->addRow(QString::fromUtf8("Übertragungsmodus:"), EditModus);
    layout->addLayout(form);
    CbFortsetzen = new QCheckBox(QString::fromUtf8("Mehrere Geräte nacheinander laden"), this);
    CbFortsetzen->setChecked(options.ContinueMode);
    CbVerbindung = new QCheckBox(QString::fromUtf8("Vor dem Download nach der Verbindung fragen"), this);
    CbVerbindung->setChecked(options.AskForDeviceConnection);
    CbTon = new QCheckBox(QString::fromUtf8("Signalton am Ende"), this);
    CbTon->setChecked(options.Sound);
    layout->addWidget(CbFortsetzen);
    layout->addWidget(CbVerbindung);
    layout->addWidget(CbTon);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QString::fromUtf8("&OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QString::fromUtf8("Abbre&chen"), QDialogButtonBox::RejectRole);
    // OK accepts only when the checks pass; otherwise the error box is shown and the dialog stays
    // open.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (BtnOkClick())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

std::string TDlgDownloadRs232Options::ModalCaption() const { return windowTitle().toStdString(); }

int TDlgDownloadRs232Options::ExecModal() { return exec() == QDialog::Accepted ? ui::mrOk : ui::mrCancel; }

bool TDlgDownloadRs232Options::BtnOkClick()
{
    // The checks run in the order port, baud rate, mode, and only the first failure is reported.
    // For example, port "0" parses but is below Rs232PortMin, and baud rate "14400" parses but is
    // not in the list.
    int port = 0, baud = 0, mode = 0;
    std::string fault;
    if (!Number(EditPort->text().trimmed().toStdString(), port) || port < Rs232PortMin || port > Rs232PortMax)
        fault = "Die COM-Schnittstelle muss eine Zahl von " + std::to_string(Rs232PortMin) + " bis " +
                std::to_string(Rs232PortMax) + " sein.";
    else if (!Number(CbxBaudrate->currentText().trimmed().toStdString(), baud) ||
             std::find(std::begin(Rs232Baudrates), std::end(Rs232Baudrates), baud) == std::end(Rs232Baudrates))
        fault = "Diese Baudrate wird nicht unterstützt. Möglich sind 1200, 2400, 4800, 9600, 19200, 38400, "
                "57600 und 115200.";
    else if (!Number(EditModus->text().trimmed().toStdString(), mode) || mode < Rs232ModeMin ||
             mode > Rs232ModeMax)
        fault = "Der Übertragungsmodus muss eine Zahl von " + std::to_string(Rs232ModeMin) + " bis " +
                std::to_string(Rs232ModeMax) + " sein.";
    if (!fault.empty()) {
        ui::MessageBox(fault, ModalCaption(), ui::MB_OK | ui::MB_ICONERROR);
        return false;
    }
    // The range checks above keep these values within int16 (at most 256 and 7).
    Options.ComPort = static_cast<std::int16_t>(port);
    Options.Baudrate = baud;
    Options.OptB = static_cast<std::int16_t>(mode);
    Options.ContinueMode = CbFortsetzen->isChecked();
    Options.AskForDeviceConnection = CbVerbindung->isChecked();
    Options.Sound = CbTon->isChecked();
    return true;
}

int TDlgDownloadRs232Options::ApplyScriptAnswer(const std::string& answer)
{
    ui::TDialogScript script;
    // Scripted text setters always succeed; the values are checked only when the OK step runs
    // BtnOkClick.
    auto edit = [](QLineEdit* e) {
        return [e](const std::string& v) {
            e->setText(Q(v));
            return true;
        };
    };
    // The read side of a check box step reports "1" or "0", the same spelling Flag accepts.
    auto flag = [](QCheckBox* b) { return [b] { return std::string(b->isChecked() ? "1" : "0"); }; };
    script.Control("Port", [this] { return EditPort->text().toStdString(); }, edit(EditPort));
    script.Control("Baudrate", [this] { return CbxBaudrate->currentText().toStdString(); },
                   [this](const std::string& v) {
                       CbxBaudrate->setCurrentText(Q(v));
                       return true;
                   });
    script.Control("Fortsetzen", flag(CbFortsetzen), [this](const std::string& v) { return Flag(v, CbFortsetzen); });
    script.Control("Verbindung", flag(CbVerbindung), [this](const std::string& v) { return Flag(v, CbVerbindung); });
    script.Control("Ton", flag(CbTon), [this](const std::string& v) { return Flag(v, CbTon); });
    script.Control("Modus", [this] { return EditModus->text().toStdString(); }, edit(EditModus));
    // A scripted OK with values that fail the checks yields mrNone instead of mrOk.
    script.OnOk([this] { return BtnOkClick() ? static_cast<int>(ui::mrOk) : static_cast<int>(ui::mrNone); });
    return script.Run(answer, ModalCaption());
}

TDlgDownloadRs232Message::TDlgDownloadRs232Message(QWidget* owner, std::string name, const std::string& caption,
                                                   const std::string& text, bool cancel)
    : QDialog(owner), name_(std::move(name))
{
    setWindowTitle(Q(caption));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(Q(text), this);
    label->setObjectName(QStringLiteral("Text"));
    layout->addWidget(label);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QString::fromUtf8("&OK"), QDialogButtonBox::AcceptRole);
    // Cancel appears only when asked for; the rejected signal is still connected, so closing the
    // window also rejects.
    if (cancel)
        buttons->addButton(QString::fromUtf8("Abbre&chen"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

std::string TDlgDownloadRs232Message::ModalCaption() const { return windowTitle().toStdString(); }

int TDlgDownloadRs232Message::ExecModal() { return exec() == QDialog::Accepted ? ui::mrOk : ui::mrCancel; }

int TDlgDownloadRs232Message::ApplyScriptAnswer(const std::string& answer)
{
    ui::TDialogScript script;
    // The Zustand entry exists only after ZeigeImZustand was given a non-empty name.
    if (!zustandName_.empty())
        script.Control(zustandName_, [this] { return zustandText_; });
    script.OnOk([] { return static_cast<int>(ui::mrOk); });
    return script.Run(answer, ModalCaption());
}

void TDlgDownloadRs232Message::ZeigeImZustand(std::string name, std::string text)
{
    zustandName_ = std::move(name);
    zustandText_ = std::move(text);
}

std::unique_ptr<TDlgDownloadRs232Message> MakeDlgDownloadRs232Connect(QWidget* owner,
                                                                     const RecDownloadRs232DeviceInfo& info)
{
    // The connection prompt always offers Cancel, and its name becomes the ModalName.
    return std::make_unique<TDlgDownloadRs232Message>(
        owner, "TDlgDownloadRs232Connect", "Download RS232",
        "Bitte verbinden Sie dieses Gerät mit der seriellen Schnittstelle:\n\n" + DeviceLines(info) +
            "\n\nOK startet den Download.",
        true);
}

std::unique_ptr<TDlgDownloadRs232Message> MakeDlgDownloadRs232Status(QWidget* owner, bool success,
                                                                    const std::string& text, bool continueMode)
{
    // The caption marks a failure. Only in continue mode is the question appended and Cancel
    // offered, while Zustand gets the bare status text without the question.
    auto dialog = std::make_unique<TDlgDownloadRs232Message>(
        owner, "TDlgDownloadRs232Status", success ? "Download RS232" : "Download RS232 - Fehler",
        continueMode ? text + "\n\nMit dem nächsten Gerät fortfahren?" : text, continueMode);
    dialog->ZeigeImZustand("Status", text);
    return dialog;
}

TDlgDownloadRs232Progress::TDlgDownloadRs232Progress(QWidget* owner, const RecDownloadRs232DeviceInfo& info)
    : QWidget(owner, Qt::Dialog)
{
    setWindowTitle(QString::fromUtf8("Download RS232 läuft"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Q(DeviceLines(info)), this));
    Bar = new QProgressBar(this);
    // The bar shows a percentage from 0 to 100.
    Bar->setRange(0, 100);
    Bar->setValue(0);
    layout->addWidget(Bar);
    auto* cancel = new QPushButton(QString::fromUtf8("Abbre&chen"), this);
    connect(cancel, &QPushButton::clicked, this, [this] { Cancel(); });
    layout->addWidget(cancel);
}

void TDlgDownloadRs232Progress::SetProgress(unsigned done, unsigned total)
{
    // A total of zero shows the bar as full. The product is taken in 64 bits so done * 100 cannot
    // overflow unsigned: done 50 of total 200 gives 25.
    Bar->setValue(total == 0 ? 100 : static_cast<int>(static_cast<unsigned long long>(done) * 100 / total));
    // The transfer runs in the caller's thread: let the dialog draw and take
    // its cancel.
    QApplication::processEvents();
}

void TDlgDownloadRs232Progress::Cancel()
{
    // Repeated clicks set the flag and write the log entry only once.
    if (cancelled_)
        return;
    cancelled_ = true;
    ui::Modal().LogEvent("Progress", windowTitle().toStdString(), "TDlgDownloadRs232Progress", "Cancel", "Cancel");
}
