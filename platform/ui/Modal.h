// The one road of every modal interaction: message boxes, questions, input
// queries, file dialogs and the ShowModal of every dialog.
//
// Interactive mode shows real dialogs (installed by the widget layer, see
// ModalQt.h). Scripted mode answers from a queue: filled in-process by tests,
// or read from the file named by $DOVRA_UI_SCRIPT. Either way, when
// $DOVRA_UI_LOG names a file, every modal is appended to it as one line
//     kind|caption|text|icon|buttons|answer
// with line feeds in texts written as \n, carriage returns as \r and '|' as \|.
// A modal without a scripted answer is logged with the answer
// "unscripted:<refusal>" and refused (Cancel, No, Abort; OK for a box that
// offers nothing else); it never waits.
//
// Script lines:
//     answer X     answers the next modal: a button (OK, Cancel, Yes, No,
//                  Abort, Retry, Ignore), or for an input query or a file
//                  dialog the text or path itself ("Cancel" cancels them)
//     action NAME  the program runs the action NAME when it is next idle
//     # ...        comment; empty lines are ignored
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// Buttons, icons and answers of a message box, with the platform's values.
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONERROR = 0x10,
    MB_ICONHAND = 0x10,
    MB_ICONSTOP = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_ICONASTERISK = 0x40,
    MB_DEFBUTTON1 = 0x000,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };
// The modal results of dialogs (same values as the message-box answers).
enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

std::string ButtonName(int id);         // IDOK -> "OK", ...
int ButtonId(const std::string& name);  // "OK" -> IDOK; 0 when unknown
std::string ButtonsName(unsigned flags);  // "OK", "OKCancel", "YesNo", ...
std::string IconName(unsigned flags);     // "Error", "Question", "Warning", "Information" or ""

// A dialog shown with ShowModal.
class IModalDialog {
public:
    virtual ~IModalDialog() = default;
    virtual std::string ModalCaption() const = 0;
    // The dialog's class name, logged as the text of the modal.
    virtual std::string ModalName() const = 0;
    // Runs the dialog for real; returns its modal result.
    virtual int ExecModal() = 0;
    // Scripted mode: the dialog takes the answer (a button name, or what the
    // dialog documents) and returns its modal result. The default maps a
    // button name to its result.
    virtual int ApplyScriptAnswer(const std::string& answer);
};

struct FileDialogRequest {
    std::string caption;
    std::string filter;      // "Text (*.txt)|*.txt|Alle Dateien (*.*)|*.*"
    std::string initialDir;
    std::string fileName;    // proposed name
    std::string defaultExt;  // without dot
};

// What shows the dialogs for real.
class IModalBackend {
public:
    virtual ~IModalBackend() = default;
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned flags) = 0;
    virtual bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) = 0;
    virtual bool FileDialog(bool save, const FileDialogRequest& req, std::string& path) = 0;
    virtual int ShowModal(IModalDialog& dialog) = 0;
};

class ModalService {
public:
    // The process-wide service. Scripted when $DOVRA_UI_SCRIPT is set (the
    // file is read then) or when no interactive backend is installed.
    static ModalService& Instance();

    int MessageBox(const std::string& text, const std::string& caption, unsigned flags);
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);
    bool OpenFileDialog(const FileDialogRequest& req, std::string& path) { return FileDialog(false, req, path); }
    bool SaveFileDialog(const FileDialogRequest& req, std::string& path) { return FileDialog(true, req, path); }
    int ShowModal(IModalDialog& dialog);

    void SetInteractiveBackend(std::unique_ptr<IModalBackend> backend);
    bool IsScripted() const;
    // Forces scripted mode (tests), or gives the choice back to the rules above.
    void SetScripted(std::optional<bool> scripted);

    // Script in-process: answers and idle actions.
    void PushAnswer(const std::string& answer);
    void PushAction(const std::string& action);
    // Reads script lines (see above); false when the file cannot be read.
    bool LoadScript(const std::string& path);
    void LoadScriptText(const std::string& text);
    std::optional<std::string> TakeIdleAction();
    std::size_t PendingAnswers() const { return answers_.size(); }

    // The log: every modal since the last ClearLog, and the log file.
    const std::vector<std::string>& LogLines() const { return log_; }
    void ClearLog() { log_.clear(); }
    void SetLogFile(const std::string& path) { logFile_ = path; }
    // Logs an event of a modeless dialog (the cancel of a progress dialog)
    // in the same form as a modal.
    void LogEvent(const std::string& kind, const std::string& caption, const std::string& text,
                  const std::string& buttons, const std::string& answer)
    {
        Log(kind, caption, text, "", buttons, answer);
    }

    // Back to the state of a fresh process (tests).
    void Reset();

private:
    ModalService();
    bool FileDialog(bool save, const FileDialogRequest& req, std::string& path);
    std::optional<std::string> NextAnswer();
    void Log(const std::string& kind, const std::string& caption, const std::string& text, const std::string& icon,
             const std::string& buttons, const std::string& answer);

    std::unique_ptr<IModalBackend> backend_;
    std::optional<bool> scripted_;
    bool scriptFromEnv_ = false;
    std::deque<std::string> answers_;
    std::deque<std::string> actions_;
    std::vector<std::string> log_;
    std::string logFile_;
};

// Short forms used throughout the program.
inline ModalService& Modal() { return ModalService::Instance(); }
inline int MessageBox(const std::string& text, const std::string& caption, unsigned flags)
{
    return Modal().MessageBox(text, caption, flags);
}
inline bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value)
{
    return Modal().InputQuery(caption, prompt, value);
}
inline int ShowModal(IModalDialog& dialog) { return Modal().ShowModal(dialog); }

// Escapes a text for one field of a log line.
std::string EscapeLogField(const std::string& text);

}  // namespace ui
