#include "platform/ui/Modal.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ui {
namespace {

struct NamedButton {
    int id;
    const char* name;
};
constexpr NamedButton kButtons[] = {{IDOK, "OK"},         {IDCANCEL, "Cancel"}, {IDABORT, "Abort"}, {IDRETRY, "Retry"},
                                    {IDIGNORE, "Ignore"}, {IDYES, "Yes"},       {IDNO, "No"}};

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
    std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    std::size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

}  // namespace

std::string ButtonName(int id)
{
    for (const auto& b : kButtons)
        if (b.id == id)
            return b.name;
    return std::to_string(id);
}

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

int IModalDialog::ApplyScriptAnswer(const std::string& answer)
{
    const int id = ButtonId(answer);
    return id ? id : mrCancel;
}

ModalService& ModalService::Instance()
{
    static ModalService s;
    return s;
}

ModalService::ModalService()
{
    Reset();
}

void ModalService::Reset()
{
    answers_.clear();
    actions_.clear();
    log_.clear();
    scripted_.reset();
    scriptFromEnv_ = false;
    const char* log = std::getenv("DOVRA_UI_LOG");
    logFile_ = log ? log : "";
    if (const char* script = std::getenv("DOVRA_UI_SCRIPT"); script && *script) {
        scriptFromEnv_ = true;
        if (!LoadScript(script))
            std::fprintf(stderr, "DOVRA_UI_SCRIPT: %s kann nicht gelesen werden\n", script);
    }
}

void ModalService::SetInteractiveBackend(std::unique_ptr<IModalBackend> backend)
{
    backend_ = std::move(backend);
}

bool ModalService::IsScripted() const
{
    if (scripted_)
        return *scripted_;
    return scriptFromEnv_ || !backend_;
}

void ModalService::SetScripted(std::optional<bool> scripted)
{
    scripted_ = scripted;
}

void ModalService::PushAnswer(const std::string& answer) { answers_.push_back(answer); }
void ModalService::PushAction(const std::string& action) { actions_.push_back(action); }

void ModalService::LoadScriptText(const std::string& text)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const std::string t = Trim(line);
        if (t.empty() || t[0] == '#')
            continue;
        if (t.rfind("answer", 0) == 0 && (t.size() == 6 || t[6] == ' ' || t[6] == '\t'))
            answers_.push_back(Trim(t.substr(6)));
        else if (t.rfind("action", 0) == 0 && (t.size() == 6 || t[6] == ' ' || t[6] == '\t'))
            actions_.push_back(Trim(t.substr(6)));
        else
            std::fprintf(stderr, "UI-Skript: unbekannte Zeile ignoriert: %s\n", t.c_str());
    }
}

bool ModalService::LoadScript(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    std::stringstream ss;
    ss << f.rdbuf();
    LoadScriptText(ss.str());
    return true;
}

std::optional<std::string> ModalService::TakeIdleAction()
{
    if (actions_.empty())
        return std::nullopt;
    std::string a = actions_.front();
    actions_.pop_front();
    return a;
}

std::optional<std::string> ModalService::NextAnswer()
{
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
        if (std::FILE* f = std::fopen(logFile_.c_str(), "ab")) {
            line += '\n';
            std::fwrite(line.data(), 1, line.size(), f);
            std::fclose(f);
        }
    }
}

int ModalService::MessageBox(const std::string& text, const std::string& caption, unsigned flags)
{
    const std::string kind = "MessageBox";
    if (!IsScripted()) {
        const int r = backend_->MessageBox(text, caption, flags);
        Log(kind, caption, text, IconName(flags), ButtonsName(flags), ButtonName(r));
        return r;
    }
    const auto answer = NextAnswer();
    const int refusal = Refusal(flags);
    std::string logged;
    int result = refusal;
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
    const std::string kind = "InputQuery";
    if (!IsScripted()) {
        const bool ok = backend_->InputQuery(caption, prompt, value);
        Log(kind, caption, prompt, "", "OKCancel", ok ? value : "Cancel");
        return ok;
    }
    const auto answer = NextAnswer();
    if (!answer || *answer == "Cancel") {
        Log(kind, caption, prompt, "", "OKCancel", answer ? "Cancel" : "unscripted:Cancel");
        return false;
    }
    value = *answer;
    Log(kind, caption, prompt, "", "OKCancel", value);
    return true;
}

bool ModalService::FileDialog(bool save, const FileDialogRequest& req, std::string& path)
{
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
    Log(kind, req.caption, req.filter, "", "OKCancel", path);
    return true;
}

int ModalService::ShowModal(IModalDialog& dialog)
{
    if (!IsScripted()) {
        const int r = backend_->ShowModal(dialog);
        Log("ShowModal", dialog.ModalCaption(), dialog.ModalName(), "", "", ButtonName(r));
        return r;
    }
    const auto answer = NextAnswer();
    if (!answer) {
        Log("ShowModal", dialog.ModalCaption(), dialog.ModalName(), "", "", "unscripted:Cancel");
        return mrCancel;
    }
    const int r = dialog.ApplyScriptAnswer(*answer);
    Log("ShowModal", dialog.ModalCaption(), dialog.ModalName(), "", "", *answer);
    return r;
}

}  // namespace ui
