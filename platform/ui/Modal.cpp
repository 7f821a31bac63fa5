/*
 * Routes message boxes, input queries, file dialogs and dialogs through the one ModalService,
 * which hands each to the interactive backend or, when scripted, answers it from a queue of script
 * answers and logs the outcome. TDialogScript splits a dialog's answer at '|' into steps that set
 * controls, press buttons or close it. Script "action" lines form a second queue that
 * TakeIdleAction hands out, waiting for a file where a "Warten" action names one. Informing boxes
 * are held back while a BoxCollection lives and shown, grouped by kind, before the next asking
 * modal and when the outermost collection ends.
 */
#include "platform/ui/Modal.h"

#include "platform/ui/BoxCollection.h"
#include "platform/win/FileIo.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace ui {
namespace {

// The boxes a collection holds back are dropped (defined with them below).
void ForgetHeld();

// ButtonName and ButtonId both search kButtons, so one name is both what a script answers and what
// the log shows.
struct NamedButton {
    int id;
    const char* name;
};
constexpr NamedButton kButtons[] = {{IDOK, "OK"},         {IDCANCEL, "Cancel"}, {IDABORT, "Abort"}, {IDRETRY, "Retry"},
                                    {IDIGNORE, "Ignore"}, {IDYES, "Yes"},       {IDNO, "No"}};

// Chosen by the low four bits; any other value, MB_OK among them, offers OK alone. A scripted
// answer must name one of these.
std::vector<int> OfferedButtons(unsigned flags)
{
    switch (flags & 0xF) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

// What a scripted box returns when no answer is queued or the answer names no offered button: the
// cancelling button, IDNO for MB_YESNO, IDOK for OK alone.
int Refusal(unsigned flags)
{
    switch (flags & 0xF) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL: return IDCANCEL;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNO: return IDNO;
    default: return IDOK;
    }
}

std::string Trim(const std::string& s)
{
    // Cuts blanks, tabs, carriage returns and line feeds; a string of only these becomes empty.
    std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    std::size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// A script line without its comment: '#' at the start or after a blank or
// tab starts the comment; "\#" stands for a '#' that starts none.
std::string WithoutComment(const std::string& line)
{
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // The escape is tested first, so "\#" keeps a '#'; a '#' glued to text, as in "x#1", also
        // stays, while "answer OK # note" ends before it.
        if (c == '\\' && i + 1 < line.size() && line[i + 1] == '#') {
            out += '#';
            ++i;
        } else if (c == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
            break;
        } else {
            out += c;
        }
    }
    return out;
}

// The text after a keyword at the start of a line; nullopt when the line does
// not start with that keyword.
std::optional<std::string> AfterKeyword(const std::string& line, const std::string& keyword)
{
    if (line.compare(0, keyword.size(), keyword) != 0)
        return std::nullopt;
    // The keyword must end at a blank, a tab or the line's end, so "answers X" is no "answer"
    // line; a bare keyword gives an empty text.
    if (line.size() > keyword.size() && line[keyword.size()] != ' ' && line[keyword.size()] != '\t')
        return std::nullopt;
    return Trim(line.substr(keyword.size()));
}

// The file named by an "action Warten DATEI" line; nullopt for other actions.
std::optional<std::string> WaitFile(const std::string& action)
{
    return AfterKeyword(action, "Warten");
}

// The steps of a dialog answer: split at '|', "\|" keeps a '|'.
std::vector<std::string> SplitSteps(const std::string& answer)
{
    // Example: "Name=a\|b | OK" gives "Name=a|b" and "OK"; an empty answer gives one empty step,
    // which Run skips.
    std::vector<std::string> steps(1);
    for (std::size_t i = 0; i < answer.size(); ++i) {
        if (answer[i] == '\\' && i + 1 < answer.size() && answer[i + 1] == '|') {
            steps.back() += '|';
            ++i;
        } else if (answer[i] == '|') {
            steps.emplace_back();
        } else {
            steps.back() += answer[i];
        }
    }
    for (auto& s : steps)
        s = Trim(s);
    return steps;
}

}  // namespace

std::string ButtonName(int id)
{
    for (const auto& b : kButtons)
        if (b.id == id)
            return b.name;
    return std::to_string(id);
}

// 0 for an unknown name, which matches no offered button, so MessageBox treats the answer as a
// mismatch.
int ButtonId(const std::string& name)
{
    for (const auto& b : kButtons)
        if (name == b.name)
            return b.id;
    return 0;
}

std::string ButtonsName(unsigned flags)
{
    switch (flags & 0xF) {
    case MB_OKCANCEL: return "OKCancel";
    case MB_ABORTRETRYIGNORE: return "AbortRetryIgnore";
    case MB_YESNOCANCEL: return "YesNoCancel";
    case MB_YESNO: return "YesNo";
    case MB_RETRYCANCEL: return "RetryCancel";
    default: return "OK";
    }
}

std::string IconName(unsigned flags)
{
    switch (flags & 0xF0) {
    case MB_ICONERROR: return "Error";
    case MB_ICONQUESTION: return "Question";
    case MB_ICONWARNING: return "Warning";
    case MB_ICONINFORMATION: return "Information";
    default: return "";
    }
}

// Each '&' drops out and the character after it stays: "&Datei" gives "Datei", "&&" gives "&"; a
// final '&' is kept.
std::string OhneKuerzel(const std::string& text)
{
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}

// Keeps each log entry on one line, with its fields split only at bare '|'.
std::string EscapeLogField(const std::string& text)
{
    std::string o;
    o.reserve(text.size());
    for (char c : text) {
        if (c == '\n')
            o += "\\n";
        else if (c == '\r')
            o += "\\r";
        else if (c == '|')
            o += "\\|";
        else
            o += c;
    }
    return o;
}

// With this script OK always closes with mrOk, "Zustand" logs an empty state, and any control or
// button step is reported as unknown.
int IModalDialog::ApplyScriptAnswer(const std::string& answer)
{
    TDialogScript script;
    script.OnOk([] { return static_cast<int>(mrOk); });
    return script.Run(answer, ModalCaption());
}

// Where two controls or closing buttons share a name the later one is used, while every button of
// a name is pressed; a control without a setter is reported when set.
TDialogScript& TDialogScript::Control(const std::string& name, Getter get, Setter set)
{
    controls_.push_back({name, std::move(get), std::move(set)});
    return *this;
}

TDialogScript& TDialogScript::Button(const std::string& name, Press press)
{
    buttons_.emplace_back(name, std::move(press));
    return *this;
}

TDialogScript& TDialogScript::OnOk(OkHandler ok)
{
    ok_ = std::move(ok);
    return *this;
}

TDialogScript& TDialogScript::CloseButton(const std::string& name, OkHandler press)
{
    closers_.emplace_back(name, std::move(press));
    return *this;
}

TDialogScript& TDialogScript::BeforeStep(std::function<void()> before)
{
    before_ = std::move(before);
    return *this;
}

TDialogScript& TDialogScript::State(std::function<std::string()> state)
{
    state_ = std::move(state);
    return *this;
}

TDialogScript& TDialogScript::CloseBox(OkHandler close)
{
    closeBox_ = std::move(close);
    return *this;
}

// A State function replaces the default "name=value" lines, one per control with a getter, in the
// order added.
std::string TDialogScript::StateText() const
{
    if (state_)
        return state_();
    std::string text;
    for (const auto& c : controls_)
        if (c.get)  // a control without a getter is only set
            text += (text.empty() ? "" : "\n") + c.name + "=" + c.get();
    return text;
}

int TDialogScript::Run(const std::string& answer, const std::string& caption) const
{
    auto problem = [&](const std::string& step, const std::string& reason) {
        Modal().ScriptProblem("answer " + answer, "Schritt \"" + step + "\" " + reason);
    };
    // result stays mrNone until a step closes the dialog; okRefused records that OK, a closing
    // button or the close box returned mrNone and so kept it open.
    int result = mrNone;
    bool okRefused = false;
    for (const std::string& step : SplitSteps(answer)) {
        if (step.empty())
            continue;
        // In "OK|Name=x" the dialog closes first and Name=x is only reported.
        if (result != mrNone) {
            problem(step, "nach dem Schließen des Dialogs übersprungen");
            continue;
        }
        // Runs before each non-empty step that is not skipped, "Zustand" included.
        if (before_)
            before_();
        // Matched in this order: Zustand, closing buttons, Schließen, OK, Cancel, control
        // settings, buttons; a closing button named "OK" thus replaces the OK handler.
        const OkHandler* closer = nullptr;
        for (const auto& [name, press] : closers_)
            if (name == step)
                closer = &press;
        if (step == "Zustand") {
            Modal().LogEvent("Dialog", caption, StateText(), "", "");
        } else if (closer) {
            result = (*closer)();
            okRefused = okRefused || result == mrNone;
        } else if (step == "Schließen" && closeBox_) {
            result = closeBox_();
            okRefused = okRefused || result == mrNone;
        } else if (step == "OK") {
            result = ok_ ? ok_() : static_cast<int>(mrOk);
            okRefused = okRefused || result == mrNone;
        } else if (step == "Cancel") {
            result = mrCancel;
        } else if (const std::size_t eq = step.find('='); eq != std::string::npos) {
            const std::string name = Trim(step.substr(0, eq));
            const std::string value = step.substr(eq + 1);
            const Entry* control = nullptr;
            for (const auto& c : controls_)
                if (c.name == name)
                    control = &c;
            if (!control)
                problem(step, "übersprungen: der Dialog hat kein Feld " + name);
            else if (!control->set)
                problem(step, "übersprungen: das Feld " + name + " ist nicht änderbar");
            else if (!control->set(value))
                problem(step, "übersprungen: das Feld " + name + " nimmt diesen Wert nicht");
        } else {
            bool known = false;
            // A press that returns false is reported; the other steps still run.
            for (const auto& [name, press] : buttons_)
                if (name == step) {
                    known = true;
                    if (!press())
                        problem(step, "übersprungen: der Knopf ist nicht bedienbar");
                }
            if (!known)
                problem(step, "übersprungen: der Dialog kennt diesen Schritt nicht");
        }
    }
    // Still open after its OK refused the input: the dialog waits for the
    // next answer (ShowModal); still open without that: closed with its
    // close box where it has one, else cancelled.
    if (result == mrNone && !okRefused && closeBox_) {
        Modal().LogEvent("Script", caption, "Schließen", "", "");
        return closeBox_();
    }
    if (result == mrNone)
        return okRefused ? static_cast<int>(mrNone) : static_cast<int>(mrCancel);
    return result;
}

ModalService& ModalService::Instance()
{
    // A function-local static: one service per process, made on first use.
    static ModalService s;
    return s;
}

ModalService::ModalService()
{
    Reset();
}

void ModalService::Reset()
{
    // Depth 0 also means a BoxCollection still alive at Reset ends without showing anything.
    ForgetHeld();
    answers_.clear();
    actions_.clear();
    log_.clear();
    waitingSince_.reset();
    scripted_.reset();
    scriptFromEnv_ = false;
    unreadable_.reset();
    // Read anew on each Reset; unset, the log stays in memory only.
    const char* log = std::getenv("DOVRA_UI_LOG");
    logFile_ = log ? log : "";
    // The service is then scripted even with a backend, also when the file cannot be read; the
    // failure is kept in unreadable_.
    if (const char* script = std::getenv("DOVRA_UI_SCRIPT"); script && *script) {
        scriptFromEnv_ = true;
        if (int error = 0; !LoadScript(script, &error))
            unreadable_ = UnreadableScript{script, error};
    }
}

void ModalService::ScriptProblem(const std::string& line, const std::string& reason)
{
    // Goes to stderr and to the log, as kind "Script" with the line as caption.
    std::fprintf(stderr, "UI-Skript: %s: %s\n", line.c_str(), reason.c_str());
    Log("Script", line, reason, "", "", "");
}

void ModalService::SetInteractiveBackend(std::unique_ptr<IModalBackend> backend)
{
    backend_ = std::move(backend);
}

bool ModalService::IsScripted() const
{
    // An explicit SetScripted value wins; otherwise a script from the environment or a missing
    // backend makes it scripted, so without a backend every modal is answered from the queue.
    if (scripted_)
        return *scripted_;
    return scriptFromEnv_ || !backend_;
}

void ModalService::SetScripted(std::optional<bool> scripted)
{
    // nullopt returns to the automatic choice.
    scripted_ = scripted;
}

void ModalService::PushAnswer(const std::string& answer) { answers_.push_back(answer); }
void ModalService::PushAction(const std::string& action) { actions_.push_back(action); }

// Appends without clearing. A bare "answer" line queues an empty answer; a bare "action" line is
// reported as unknown, as is a line starting with any other word.
void ModalService::LoadScriptText(const std::string& text)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const std::string t = Trim(WithoutComment(line));
        if (t.empty())
            continue;
        if (auto answer = AfterKeyword(t, "answer"))
            answers_.push_back(*answer);
        else if (auto action = AfterKeyword(t, "action"); action && !action->empty())
            actions_.push_back(*action);
        else
            ScriptProblem(Trim(line), "unbekannte Zeile übersprungen (answer oder action erwartet)");
    }
}

namespace {

// Why the script file was not read, as its log line says it.
std::string ScriptNotRead(int why)
{
    if (why == EISDIR)
        return "an Stelle der Skriptdatei steht ein Ordner";
    if (why == win::kNotRegularFile)
        return "an Stelle der Skriptdatei steht keine gewöhnliche Datei";
    // Whole MiB, rounded down.
    if (why == EFBIG)
        return "die Skriptdatei ist größer als " + std::to_string(kMaxScriptBytes / (1024 * 1024)) + " MiB";
    return "die Skriptdatei kann nicht gelesen werden";
}

}  // namespace

bool ModalService::LoadScript(const std::string& path, int* error)
{
    std::string bytes;
    int why = 0;
    // On failure the queues stay as they were.
    if (!win::ReadWholeFile(path, bytes, &why, kMaxScriptBytes)) {
        if (error)
            *error = why;
        ScriptProblem(path, ScriptNotRead(why));
        return false;
    }
    LoadScriptText(bytes);
    return true;
}

std::optional<std::string> ModalService::TakeIdleAction()
{
    // Example: with [Warten f, Klick] queued, each call returns nullopt until f exists or
    // kWaitLimitMs has passed since the first check, then one call returns "Klick".
    while (!actions_.empty()) {
        const auto file = WaitFile(actions_.front());
        if (!file)
            break;
        // A failed existence check counts as a missing file and throws nothing.
        std::error_code ec;
        const auto now = std::chrono::steady_clock::now();
        if (!waitingSince_)
            waitingSince_ = now;
        if (!file->empty() && !std::filesystem::exists(*file, ec)) {
            if (now - *waitingSince_ < std::chrono::milliseconds(kWaitLimitMs))
                return std::nullopt;
            ScriptProblem("action " + actions_.front(), "die Datei kam nicht; es geht weiter");
        } else if (file->empty()) {
            ScriptProblem("action Warten", "keine Datei genannt");
        }
        // Cleared per finished action, so each Warten gets its own full limit.
        waitingSince_.reset();
        actions_.pop_front();
    }
    if (actions_.empty())
        return std::nullopt;
    std::string a = actions_.front();
    actions_.pop_front();
    return a;
}

std::optional<std::string> ModalService::NextAnswer()
{
    // nullopt on an empty queue, which each modal treats as unscripted.
    if (answers_.empty())
        return std::nullopt;
    std::string a = answers_.front();
    answers_.pop_front();
    return a;
}

void ModalService::Log(const std::string& kind, const std::string& caption, const std::string& text,
                       const std::string& icon, const std::string& buttons, const std::string& answer)
{
    std::string line = kind + "|" + EscapeLogField(caption) + "|" + EscapeLogField(text) + "|" + icon + "|" +
                       buttons + "|" + EscapeLogField(answer);
    log_.push_back(line);
    if (!logFile_.empty()) {
        // Opened and closed per line, so each line reaches the file at once; when it will not open
        // the line stays in memory only.
        if (std::FILE* f = win::OpenLogForAppend(logFile_)) {
            line += '\n';
            std::fwrite(line.data(), 1, line.size(), f);
            std::fclose(f);
        }
    }
}

std::string BoundedText(const std::string& text, std::size_t limit)
{
    static const std::string ellipsis = "\xE2\x80\xA6";
    if (text.size() <= limit)
        return text;
    // The limit counts bytes, the three-byte ellipsis included. Example: limit 10 and 12 ASCII
    // bytes give 7 bytes plus the ellipsis; a limit of 3 or less gives the ellipsis alone.
    std::size_t cut = limit > ellipsis.size() ? limit - ellipsis.size() : 0;
    // Back to the start of a character: continuation bytes are 10xxxxxx.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut) + ellipsis;
}

namespace {

// The kind of a box text: its first line with digits and quoted names
// („…“) left out, so that the same fault of another record is the same kind.
std::string KindOf(const std::string& firstLine)
{
    std::string out;
    bool digits = false;
    for (std::size_t i = 0; i < firstLine.size(); ++i) {
        const char c = firstLine[i];
        // Example: "Satz 12 „Taste 3“ fehlt" gives "Satz # „“ fehlt"; an opening quote without a
        // closing one ends the kind there.
        if (firstLine.compare(i, 3, "\xE2\x80\x9E") == 0) {  // „ up to “
            const std::size_t end = firstLine.find("\xE2\x80\x9C", i + 3);
            out += "\xE2\x80\x9E\xE2\x80\x9C";
            if (end == std::string::npos)
                break;
            i = end + 2;
            continue;
        }
        if (c >= '0' && c <= '9') {
            if (!digits)
                out += '#';
            digits = true;
            continue;
        }
        digits = false;
        out += c;
    }
    return out;
}

// A text on one line: line breaks and tabs as blanks, runs of blanks as one.
std::string OneLine(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // Example: "a\n\n b\t" gives "a b".
        const bool blank = c == '\n' || c == '\r' || c == '\t' || c == ' ';
        if (blank) {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// The boxes held back (the service is one per process, so is this).
struct Collected {
    // first is the bounded whole text of the first box, shown alone when the kind occurred once;
    // count counts every box of the kind.
    std::string key, caption, head, first;
    unsigned flags = 0;
    std::size_t count = 0;
    std::vector<std::string> listed;  // at most kMaxCollectedShown, one line each
};
struct Collection {
    int depth = 0;
    bool showing = false;  // the held-back boxes are being shown: show, do not hold
    std::vector<Collected> kinds;
    // The first "%d" takes the count, the second how many lines are listed.
    std::string heading = "%d Meldungen dieser Art, die ersten %d:";
};
Collection& Held()
{
    static Collection c;
    return c;
}

// Holds a box back; false when it is to be shown now.
bool Hold(const std::string& text, const std::string& caption, unsigned flags)
{
    Collection& c = Held();
    // Boxes with more than an OK button, and boxes raised while held ones are shown, are never
    // held.
    if (c.depth == 0 || c.showing || (flags & 0xF) != MB_OK)
        return false;
    const std::size_t end = text.find('\n');
    const std::string head = text.substr(0, end);
    // Caption, full flags and kind, joined by a unit separator: the same text with another icon or
    // caption is a kind of its own.
    const std::string key = caption + '\x1F' + std::to_string(flags) + '\x1F' + KindOf(head);
    auto it = std::find_if(c.kinds.begin(), c.kinds.end(), [&](const Collected& k) { return k.key == key; });
    if (it == c.kinds.end()) {
        Collected k;
        k.key = key;
        k.caption = caption;
        k.flags = flags;
        k.head = BoundedText(head, kMaxCollectedLine);
        k.first = BoundedText(text, kMaxBoxText);
        c.kinds.push_back(std::move(k));
        it = c.kinds.end() - 1;
    }
    // Example: "Fehler in Satz 5\nParameter 3" and the same with "Satz 7" make one kind with count
    // 2, listing "Parameter 3" twice.
    ++it->count;
    if (it->listed.size() < kMaxCollectedShown) {
        // The line says what the heading does not: the rest of the text, or
        // the whole one when it has a single line.
        const std::string rest = end == std::string::npos ? text : text.substr(end + 1);
        it->listed.push_back(BoundedText(OneLine(rest.empty() ? text : rest), kMaxCollectedLine));
    }
    return true;
}

// Shows what was held back, one box per kind.
void ShowHeld()
{
    Collection& c = Held();
    // The showing test stops the recursion through MessageBox, which calls ShowHeld itself.
    if (c.kinds.empty() || c.showing)
        return;
    std::vector<Collected> kinds;
    // Taken out first, so a new collection starts with an empty list.
    kinds.swap(c.kinds);
    c.showing = true;
    for (const Collected& k : kinds) {
        if (k.count == 1) {
            Modal().MessageBox(k.first, k.caption, k.flags);
            continue;
        }
        std::string heading = c.heading;
        // Example: 14 boxes, 10 listed, give "14 Meldungen dieser Art, die ersten 10:".
        for (const std::size_t n : {k.count, k.listed.size()})
            if (const auto mark = heading.find("%d"); mark != std::string::npos)
                heading.replace(mark, 2, std::to_string(n));
        std::string text = k.head + "\n\n" + heading;
        for (const std::string& line : k.listed)
            text += "\n" + line;
        Modal().MessageBox(text, k.caption, k.flags);
    }
    c.showing = false;
}

void ForgetHeld()
{
    Held().depth = 0;
    Held().showing = false;
    Held().kinds.clear();
}

}  // namespace

void SetCollectedHeading(const std::string& heading) { Held().heading = heading; }

BoxCollection::BoxCollection() { ++Held().depth; }

BoxCollection::~BoxCollection()
{
    Collection& c = Held();
    // The depth test keeps a collection that outlives a Reset from counting below 0.
    if (c.depth > 0 && --c.depth == 0)
        ShowHeld();
}

int ModalService::MessageBox(const std::string& fullText, const std::string& fullCaption, unsigned flags)
{
    // A held box returns IDOK at once and is logged only when shown.
    if (Hold(fullText, fullCaption, flags))
        return IDOK;
    // Earlier held boxes come first, keeping the order of the log.
    ShowHeld();
    const std::string kind = "MessageBox";
    const std::string text = BoundedText(fullText, kMaxBoxText);
    const std::string caption = BoundedText(fullCaption, kMaxBoxCaption);
    if (!IsScripted()) {
        const int r = backend_->MessageBox(text, caption, flags);
        Log(kind, caption, text, IconName(flags), ButtonsName(flags), ButtonName(r));
        return r;
    }
    const auto answer = NextAnswer();
    const int refusal = Refusal(flags);
    std::string logged;
    int result = refusal;
    // Example: MB_YESNO answered "OK" returns IDNO, logged "mismatch:OK:No"; no answer left logs
    // "unscripted:No".
    if (!answer) {
        logged = "unscripted:" + ButtonName(refusal);
    } else {
        const int id = ButtonId(*answer);
        bool offered = false;
        for (int b : OfferedButtons(flags))
            offered = offered || b == id;
        if (offered) {
            result = id;
            logged = *answer;
        } else {
            logged = "mismatch:" + *answer + ":" + ButtonName(refusal);
        }
    }
    Log(kind, caption, text, IconName(flags), ButtonsName(flags), logged);
    return result;
}

bool ModalService::InputQuery(const std::string& caption, const std::string& prompt, std::string& value)
{
    ShowHeld();
    const std::string kind = "InputQuery";
    if (!IsScripted()) {
        const bool ok = backend_->InputQuery(caption, prompt, value);
        Log(kind, caption, prompt, "", "OKCancel", ok ? value : "Cancel");
        return ok;
    }
    const auto answer = NextAnswer();
    // "Cancel" always cancels and leaves value as it was; any other answer, an empty one too,
    // becomes the value.
    if (!answer || *answer == "Cancel") {
        Log(kind, caption, prompt, "", "OKCancel", answer ? "Cancel" : "unscripted:Cancel");
        return false;
    }
    value = *answer;
    Log(kind, caption, prompt, "", "OKCancel", value);
    return true;
}

std::string FileDialogStart(const FileDialogRequest& req)
{
    // Example: "/home/x" or "/home/x/" with "a.txt" gives "/home/x/a.txt"; a name starting with
    // '/' or an empty directory gives the name alone.
    if (req.fileName.empty())
        return req.initialDir;
    if (req.initialDir.empty() || req.fileName.front() == '/')
        return req.fileName;
    return req.initialDir + (req.initialDir.back() == '/' ? "" : "/") + req.fileName;
}

namespace {

// Answers starting with "Typ=", "Name=" or a "Zustand" step are steps; any other answer is the
// path itself, not joined with the start folder.
bool IsFileDialogSteps(const std::string& answer)
{
    return answer.rfind("Typ=", 0) == 0 || answer.rfind("Name=", 0) == 0 || answer == "Zustand" ||
           answer.rfind("Zustand|", 0) == 0;
}

// The steps of a scripted file dialog, done as a user would in the shown
// one: the file type chosen (the dialog's typeChange renames the name box),
// a name typed, OK. False when it ends cancelled; else path is the name in
// the box, in the dialog's folder unless it is a whole path.
bool FileDialogSteps(const FileDialogRequest& req, const std::string& answer, std::string& path)
{
    const std::string start = FileDialogStart(req);
    std::string folder = start, box;
    // With a file name, the start is split at its last '/' into folder and name box; without one,
    // the box starts empty.
    if (!req.fileName.empty()) {
        const std::size_t slash = start.find_last_of('/');
        folder = slash == std::string::npos ? std::string() : start.substr(0, slash);
        box = slash == std::string::npos ? start : start.substr(slash + 1);
    }
    auto whole = [&folder](const std::string& name) {
        if (name.empty() || name.front() == '/' || folder.empty())
            return name;
        return folder + (folder.back() == '/' ? "" : "/") + name;
    };
    // Description and pattern alternate: "A|*.a|B|*.b" has three '|', so two types.
    const int types = static_cast<int>(std::count(req.filter.begin(), req.filter.end(), '|') + 1) / 2;
    int type = req.filterIndex;
    TDialogScript script;
    script.Control(
        "Typ", [&] { return std::to_string(type); },
        [&](const std::string& value) {
            int n = 0;
            // Three digits at most keep stoi from overflowing; a value outside 1 to types is
            // refused and the type stays.
            if (value.empty() || value.size() > 3 || !std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c) != 0; }) ||
                (n = std::stoi(value)) < 1 || n > types)
                return false;
            type = n;
            // typeChange gets the whole current path and returns the new content of the name box.
            if (req.typeChange)
                box = req.typeChange(n, whole(box));
            return true;
        });
    script.Control(
        "Name", [&] { return box; },
        [&](const std::string& value) {
            box = value;
            return true;
        });
    // An empty name box refuses OK, so Run returns mrNone and the dialog counts as cancelled.
    script.OnOk([&] { return box.empty() ? static_cast<int>(mrNone) : static_cast<int>(mrOk); });
    if (script.Run(answer, req.caption) != mrOk)
        return false;
    path = whole(box);
    return true;
}

}  // namespace

bool ModalService::FileDialog(bool save, const FileDialogRequest& req, std::string& path)
{
    ShowHeld();
    const std::string kind = save ? "SaveFile" : "OpenFile";
    if (!IsScripted()) {
        const bool ok = backend_->FileDialog(save, req, path);
        Log(kind, req.caption, req.filter, "", "OKCancel", ok ? path : "Cancel");
        return ok;
    }
    const auto answer = NextAnswer();
    if (!answer || *answer == "Cancel") {
        Log(kind, req.caption, req.filter, "", "OKCancel", answer ? "Cancel" : "unscripted:Cancel");
        return false;
    }
    path = *answer;
    if (IsFileDialogSteps(*answer) && !FileDialogSteps(req, *answer, path)) {
        Log(kind, req.caption, req.filter, "", "OKCancel", "Cancel");
        return false;
    }
    // As the shown save dialog does, a name typed without an extension gets
    // the default one, so a scripted export writes the file a user's would.
    if (save && !req.defaultExt.empty()) {
        const std::string name = std::filesystem::path(path).filename().string();
        // Example: with defaultExt "csv", "bericht" becomes "bericht.csv" and "a.b" stays, for
        // plain answers too.
        if (!name.empty() && name.find('.') == std::string::npos)
            path += "." + req.defaultExt;
    }
    Log(kind, req.caption, req.filter, "", "OKCancel", path);
    return true;
}

int ModalService::ShowModal(IModalDialog& dialog)
{
    ShowHeld();
    // A dialog answers what the user does in it: its boxes (an address it
    // refuses, say) are shown at once, also inside a load or an import that
    // holds its own boxes back until it ends.
    struct HoldNothing {
        // Restored when ShowModal returns on any path.
        int depth = Held().depth;
        HoldNothing() { Held().depth = 0; }
        ~HoldNothing() { Held().depth = depth; }
    } holdNothing;
    if (!IsScripted()) {
        const int r = backend_->ShowModal(dialog);
        Log("ShowModal", dialog.ModalCaption(), dialog.ModalName(), "", "", ButtonName(r));
        return r;
    }
    // One log line per answer the dialog takes: a dialog whose OK refused the
    // input stays open and takes the next answer too.
    for (;;) {
        const auto answer = NextAnswer();
        // No answer left cancels, even a dialog that refused an earlier OK.
        if (!answer) {
            Log("ShowModal", dialog.ModalCaption(), dialog.ModalName(), "", "", "unscripted:Cancel");
            return mrCancel;
        }
        const int r = dialog.ApplyScriptAnswer(*answer);
        Log("ShowModal", dialog.ModalCaption(), dialog.ModalName(), "", "", *answer);
        if (r != mrNone)
            return r;
    }
}

}  // namespace ui
