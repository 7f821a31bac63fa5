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
//                  Abort, Retry, Ignore), for an input query or a file
//                  dialog the text or path itself ("Cancel" cancels them),
//                  for a dialog its steps (see TDialogScript); a file
//                  dialog takes steps too when the first is "Typ=<n>",
//                  "Name=<text>" or "Zustand": Typ chooses the n-th file type (its
//                  typeChange runs), Name types the name box, Zustand logs
//                  both, OK takes the name in the box, Cancel cancels
//     action NAME  the program runs the action NAME when it is next idle
//     action Warten DATEI
//                  the following actions wait until the file DATEI exists
//                  (at most kWaitLimitMs)
//     # ...        comment: a '#' at the start of a line or after a blank or
//                  tab starts one; "\#" is a '#' that starts none
// A line the program cannot use (an unknown line, an action or command that
// fails, a script file that cannot be read) is logged as kind "Script" with
// the line as caption and the reason as text, and written to standard error.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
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
    // Scripted mode: the dialog does the steps of the answer (see
    // TDialogScript) and returns its modal result; mrNone keeps it open for
    // the next answer. The default knows only the steps Zustand, OK and
    // Cancel.
    virtual int ApplyScriptAnswer(const std::string& answer);
};

struct FileDialogRequest {
    std::string caption;
    std::string filter;      // "Text (*.txt)|*.txt|Alle Dateien (*.*)|*.*"
    std::string initialDir;
    std::string fileName;    // proposed name
    std::string defaultExt;  // without dot
    int filterIndex = 1;     // the filter entry chosen at the start, from 1
    // Runs when the user chooses another file type: the filter index (from
    // 1) and the dialog's current file name (its folder and the text of the
    // name box); answers the text the name box takes. None: the box stays.
    std::function<std::string(int filterIndex, const std::string& fileName)> typeChange;
};

// Where a file dialog opens: the proposed name in the initial folder, or the
// proposed name alone when it is a whole path (its own folder then wins, as
// with the dialogs of the platform); the initial folder without a name.
std::string FileDialogStart(const FileDialogRequest& req);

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
    // Reads script lines (see above); false when the file cannot be read
    // (logged as a script problem), with the reason in `error` when given:
    // the system's (errno, EISDIR for a folder), win::kNotRegularFile for a
    // pipe or a device, EFBIG for a file larger than kMaxScriptBytes.
    bool LoadScript(const std::string& path, int* error = nullptr);
    // The script named in $DOVRA_UI_SCRIPT when it could not be read at the
    // start: its path and the reason as LoadScript gives it. Such a run is
    // scripted without answers, so nobody would ever answer the windows of a
    // session.
    struct UnreadableScript {
        std::string path;
        int error = 0;
    };
    const std::optional<UnreadableScript>& ScriptUnreadable() const { return unreadable_; }
    void LoadScriptText(const std::string& text);
    // The next idle action; none while an "action Warten" waits for its file.
    std::optional<std::string> TakeIdleAction();
    // True while an "action Warten" holds the actions back: ask again later.
    bool IdleActionWaiting() const { return waitingSince_.has_value(); }
    // A script line that cannot be used: logged as kind "Script" (caption
    // the line, text the reason) and written to standard error.
    void ScriptProblem(const std::string& line, const std::string& reason);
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
    std::optional<UnreadableScript> unreadable_;
    std::deque<std::string> answers_;
    std::deque<std::string> actions_;
    std::optional<std::chrono::steady_clock::time_point> waitingSince_;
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

// A menu or button text as a window caption: without its shortcut mark
// ("&Speichern unter..." reads "Speichern unter..."; "&&" stands for one "&").
std::string OhneKuerzel(const std::string& text);

// How long "action Warten" waits for its file: a test that never makes the
// file must not hang the program.
inline constexpr int kWaitLimitMs = 60000;

// The largest UI script read: one line per modal and action, a long test run
// has a few hundred kilobytes. A larger file is no script (a log or an image
// named by mistake) and is refused whole instead of filling the memory.
inline constexpr std::uint64_t kMaxScriptBytes = 16u * 1024u * 1024u;

// The one way a dialog takes its scripted answer. The answer is a list of
// steps separated by '|' ("\|" is a '|' inside a value), done in order as a
// user would through the dialog's own handlers:
//     NAME=VALUE   sets the control NAME to VALUE
//     NAME         presses the button NAME
//     Zustand      logs the dialog's state as one line of kind "Dialog"
//                  (caption the dialog's, text "name=value" per control,
//                  joined by line feeds)
//     OK, Cancel   presses OK or Cancel: the last step
// A step the dialog cannot do is logged as a script problem and skipped; steps
// after the closing one are skipped the same way. When the steps end with the
// dialog still open because its OK handler refused the input, Run answers
// mrNone and ShowModal gives the dialog the next answer (cancelled when there
// is none); still open without a refused OK (no OK or Cancel), it is
// cancelled. A dialog declares its controls and buttons and runs the answer:
//     ui::TDialogScript s;
//     s.Control("Zeit", [&] { return ...; }, [&](const std::string& v) { return ...; });
//     s.OnOk([&] { BtnOkClick(); return Result; });
//     return s.Run(answer, ModalCaption());
class TDialogScript {
public:
    using Getter = std::function<std::string()>;
    // Answers false when the value cannot be taken.
    using Setter = std::function<bool(const std::string& value)>;
    using Press = std::function<bool()>;
    // The modal result after OK; mrNone keeps the dialog open.
    using OkHandler = std::function<int()>;

    // A control shown by Zustand; without a setter it only shows, without a
    // getter it is only set (Zustand leaves it out).
    TDialogScript& Control(const std::string& name, Getter get, Setter set = {});
    TDialogScript& Button(const std::string& name, Press press);
    TDialogScript& OnOk(OkHandler ok);
    // A button that closes the dialog as OK does ("Zurück": its own modal
    // result); mrNone keeps the dialog open for the next answer.
    TDialogScript& CloseButton(const std::string& name, OkHandler press);
    // Runs before each step: a dialog whose steps post messages lets each
    // step see what the earlier ones posted, as a user would.
    TDialogScript& BeforeStep(std::function<void()> before);
    // The text Zustand logs, for a dialog whose rows change while it runs
    // (in place of one "name=value" per control).
    TDialogScript& State(std::function<std::string()> state);
    // The window's close box: the step "Schließen" presses it, and an answer
    // whose steps end with the dialog still open (no OK refused) is closed
    // with it, logged as a step "Schließen" of its own, instead of being
    // cancelled silently.
    TDialogScript& CloseBox(OkHandler close);

    // Does the steps of `answer`; answers the dialog's modal result, mrNone
    // when its OK refused the input and it is still open.
    int Run(const std::string& answer, const std::string& caption) const;
    // The state text that Zustand logs.
    std::string StateText() const;

private:
    struct Entry {
        std::string name;
        Getter get;
        Setter set;
    };
    std::vector<Entry> controls_;
    std::vector<std::pair<std::string, Press>> buttons_;
    std::vector<std::pair<std::string, OkHandler>> closers_;
    OkHandler ok_;
    std::function<void()> before_;
    OkHandler closeBox_;
    std::function<std::string()> state_;
};

}  // namespace ui
