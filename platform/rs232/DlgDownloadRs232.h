// The dialogs of the RS232 download library. They are built into the
// library; the screenshot test draws them from here.
#pragma once

#include "platform/rs232/DownloadRs232.h"
#include "platform/ui/Modal.h"
#include "platform/zielsystem/Zielsystem.h"

#include <QDialog>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The options of the download: the six values a user may change.
class TDlgDownloadRs232Options : public QDialog, public ui::IModalDialog {
public:
    TDlgDownloadRs232Options(QWidget* owner, RecDownloadRs232Options& options);
    std::string ModalCaption() const override;
    std::string ModalName() const override { return "TDlgDownloadRs232Options"; }
    int ExecModal() override;
    // Steps: Port=<n>, Baudrate=<n>, Fortsetzen=<0|1>, Verbindung=<0|1>,
    // Ton=<0|1>, Modus=<n>, Zustand, OK, Cancel.
    int ApplyScriptAnswer(const std::string& answer) override;
    // Takes the values into the record; false (record unchanged, a German
    // box shown) when one is out of range.
    bool BtnOkClick();

private:
    RecDownloadRs232Options& Options;
    QLineEdit* EditPort;
    QComboBox* CbxBaudrate;
    QCheckBox* CbFortsetzen;
    QCheckBox* CbVerbindung;
    QCheckBox* CbTon;
    QLineEdit* EditModus;
};

// A question or a message with OK (and Cancel when `cancel`).
class TDlgDownloadRs232Message : public QDialog, public ui::IModalDialog {
public:
    TDlgDownloadRs232Message(QWidget* owner, std::string name, const std::string& caption,
                             const std::string& text, bool cancel);
    std::string ModalCaption() const override;
    std::string ModalName() const override { return name_; }
    int ExecModal() override;
    // Steps: Zustand (the value given to ZeigeImZustand), OK, Cancel.
    int ApplyScriptAnswer(const std::string& answer) override;
    // Zustand shows this value as "<name>=<text>": a scripted run reads what
    // the dialog says without parsing its whole text.
    void ZeigeImZustand(std::string name, std::string text);

private:
    std::string name_;
    std::string zustandName_;
    std::string zustandText_;
};

// The connection prompt: which device to connect.
std::unique_ptr<TDlgDownloadRs232Message> MakeDlgDownloadRs232Connect(QWidget* owner,
                                                                     const RecDownloadRs232DeviceInfo& info);
// The status message at the end of a download; Zustand shows its status
// text as "Status=<text>" (without the question to go on).
std::unique_ptr<TDlgDownloadRs232Message> MakeDlgDownloadRs232Status(QWidget* owner, bool success,
                                                                    const std::string& text, bool continueMode);

// The progress of a download, modeless; its cancel stops the transfer at
// the next frame.
class TDlgDownloadRs232Progress : public QWidget, public IZielsystemProgress {
public:
    TDlgDownloadRs232Progress(QWidget* owner, const RecDownloadRs232DeviceInfo& info);
    void SetProgress(unsigned done, unsigned total) override;
    bool Cancelled() const override { return cancelled_; }
    void Cancel();

private:
    QProgressBar* Bar;
    bool cancelled_ = false;
};
