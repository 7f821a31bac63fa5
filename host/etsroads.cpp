// etsroads: tries random roads of a user and the host through etshost and
// the program, and checks after each act what docs/host.md promises about
// project and stored data.
//
//   etsroads --seed N --steps K [--keep] [--etshost PATH] [--plugin PATH]
//   etsroads --check PROJECT
//
// The first form makes a scratch folder with a copy of the program of its
// own (its folder Dovra/ with the shipped resources, so settings and save
// copies are its own), a few demo projects of several device types with
// differing group addresses (0/0/0 among them), and runs K acts drawn from
// std::mt19937 seeded with N: requests (create, link, unlink, edit sessions
// that store or discard, export, import across the projects, copy, delete
// with the host's unlinks, download, stop, a link or unlink whose store is
// made to fail), the host's add-device, new projects, and copies of the
// project file taken between requests or during an edit session, put back
// over the project (with cp or mv) or opened beside it. Each request runs
// in a program started for it with a UI script of its own (every box is
// answered by the script) and is followed by a stop. On the first broken
// promise it prints seed, step, the promise with the difference, and the acts
// so far as shell lines that repeat them; exit status 1. Otherwise one line
// with the steps and requests checked; exit status 0. The scratch folder goes
// at the end unless --keep.
//
// The second form checks every device of a project file that has stored data:
// the data readable, the project's active objects against the data's
// communication objects (their numbers and the display-order parameters they
// need), no link on an inactive object or to 0/0/0, the group address each
// data link stores against the project's, and each active object's links
// (order and send flag: the record's own slot sends) against the data's;
// exit status 1 with the first difference.
#include "host/RoadsCheck.h"
#include "tests/platform/ProgramResources.h"

#include "platform/ets2cdi/EtsDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitBroken = 1;
constexpr int kExitUsage = 2;
// How long one etshost call may take before the road counts as hanging.
constexpr int kHostTimeoutMs = 120000;

const int kTypes[] = {4, 18, 20, 22, 52, 54, 84, 86, 116, 118};
// The demo project's sub groups: 1/0/1 .. 3/0/2.
constexpr std::int64_t kFirstSubGroup = 2000001, kLastSubGroup = 2000008;
// The trigger that makes the device's next store fail (the project refuses
// data over data), as the program's tests force it.
const char* const kStoreFails = "CREATE TRIGGER daten_abgelehnt BEFORE UPDATE OF blob ON device WHEN "
                                "length(OLD.blob) > 0 BEGIN SELECT RAISE(ABORT, 'abgelehnt'); END";
const char* const kKeyFunctions[] = {"Schalten", "Dimmen", "Jalousie", "Wertgeber", "Keine Funktion"};
// Group addresses a session's script chooses for an object.
const char* const kScriptAddresses[] = {"1/0/1", "1/0/2", "1/0/3", "1/1/1"};

// The result of etshost's answer line ("result=1 finished=1"); -1 without
// one.
int ResultOf(const std::string& out)
{
    static const std::regex answer("result=(-?[0-9]+) finished=([0-9]+)");
    std::smatch m;
    return std::regex_search(out, m, answer) ? std::stoi(m[1]) : -1;
}

// Opens and closes the project file, which folds a log left beside it.
void FoldLog(const std::string& file)
{
    etsdb::Database db;
    db.Open(file);
}

std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A text as one shell word in single quotes.
std::string Quote(const std::string& s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The data's links per object number, in the order they keep them (the
// sending one first).
std::map<int, std::vector<std::int64_t>> DataLists(const roads::DeviceView& v)
{
    std::map<int, std::vector<std::int64_t>> out;
    for (const auto& [id, o] : v.data)
        for (std::int64_t s : o.SubGroups())
            out[o.number].push_back(s);
    return out;
}

std::string ListsText(const std::map<int, std::vector<std::int64_t>>& lists)
{
    std::string out;
    for (const auto& [number, subs] : lists) {
        out += (out.empty() ? "" : " ") + std::to_string(number) + ":[";
        for (std::size_t i = 0; i < subs.size(); ++i)
            out += (i ? " " : "") + std::to_string(subs[i]);
        out += "]";
    }
    return "{" + out + "}";
}

// The project's links of one object: sub group and send flag, in the order
// of their places.
std::vector<std::pair<std::int64_t, bool>> Places(const roads::ProjectObject& o)
{
    std::vector<std::pair<std::int64_t, bool>> out;
    for (const roads::ProjectLink& l : o.links)
        out.push_back({l.subGroup, l.sending});
    return out;
}

std::string PlacesText(const std::vector<std::pair<std::int64_t, bool>>& places)
{
    std::string out;
    for (const auto& [sub, sending] : places)
        out += (out.empty() ? "" : " ") + std::to_string(sub) + (sending ? "*" : "");
    return "[" + out + "]";
}

std::set<std::pair<int, std::int64_t>> SetOf(int number, const std::vector<std::int64_t>& subs)
{
    std::set<std::pair<int, std::int64_t>> out;
    for (std::int64_t s : subs)
        out.insert({number, s});
    return out;
}

struct DeviceInfo {
    int type = 0;
    int keys = 0;
    bool lag = false;  // the project's links may differ from the stored ones (documented)
};

struct Project {
    std::string file;
    std::map<int, DeviceInfo> devices;
    // Sub groups beyond the demo's: addresses the other project lacks, or
    // holds under another sub group id.
    std::vector<std::int64_t> extra;
    std::int64_t zero = 0;  // the sub group of 0/0/0 (0: none)
};

// A copy of a project file and what was known of its devices when it was
// taken.
struct Snapshot {
    std::string file;
    std::size_t project = 0;
    Project state;
};

struct Archived {
    std::string file;
    int type = 0;
    std::size_t project = 0;
};

struct Broken {
    std::string promise;
    std::string detail;
};

class Roads {
public:
    Roads(unsigned seed, int steps, QString etshost, QString plugin, QString root)
        : seed_(seed), steps_(steps), rng_(seed), etshost_(std::move(etshost)), plugin_(std::move(plugin)),
          root_(root.toStdString())
    {
        const QString given = qEnvironmentVariable("DOVRA_PLUGIN_PID_FILE");
        pidFile_ = given.isEmpty() ? File("plugins.pids") : given.toStdString();
    }

    int Run();
    void EndPlugins();

private:
    unsigned seed_;
    int steps_;
    std::mt19937 rng_;
    QString etshost_, plugin_;
    std::string root_;
    std::string app_;
    // Where etshost notes the programs it starts: $DOVRA_PLUGIN_PID_FILE when
    // set (a test's), else a file of the scratch folder.
    std::string pidFile_;
    std::vector<std::string> repro_;
    std::vector<Project> projects_;
    std::vector<Snapshot> snapshots_;
    std::vector<Archived> exports_;
    int step_ = 0;
    int requests_ = 0;
    int scripts_ = 0;
    std::optional<Broken> broken_;

    // ---- helpers ----
    int Pick(int n) { return n <= 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool Chance(int percent) { return Pick(100) < percent; }
    std::size_t PickIndex(std::size_t n) { return static_cast<std::size_t>(Pick(static_cast<int>(n))); }
    template <class List>
    auto& PickOf(List& list)
    {
        return list[PickIndex(list.size())];
    }
    std::string Rel(const std::string& path) const
    {
        return path.rfind(root_, 0) == 0 ? "\"$R" + path.substr(root_.size()) + "\"" : Quote(path);
    }
    std::string File(const std::string& name) const { return root_ + "/" + name; }
    std::string HostFolder(const std::string& projectFile) const
    {
        const fs::path p(projectFile);
        return (p.parent_path() / (p.stem().string() + ".host")).string();
    }
    void Say(const std::string& line) { repro_.push_back(line); }
    void Fail(const std::string& promise, const std::string& detail)
    {
        if (!broken_)
            broken_ = Broken{promise, detail};
    }

    QProcessEnvironment Env(const std::string& script) const;
    struct HostResult {
        int code = -1;
        std::string out, err;
        bool hung = false;
    };
    // Runs etshost on a project; a script is written to a file of its own
    // first (and shown in the reproduction).
    HostResult Host(const std::string& project, const QStringList& args, const std::string& script = "",
                    bool record = true);
    std::string WriteScript(const std::string& script);
    // A stop, and its check: the programs of other projects still run,
    // none of this project's.
    void Stop(std::string project);
    // The programs of this run that still run, with the project file each
    // was started on.
    std::map<long, std::string> Programs() const;
    // Writes the group address M/MI/S into the project file through SQLite,
    // as an older project could hold it (0/0/0, which etshost does not make
    // any more), and answers its sub group id.
    std::int64_t AddAddress(const std::string& project, int main, int middle, int sub);
    // Runs SQL on the project file (and shows it as an sqlite3 line).
    bool Sql(const std::string& project, const std::string& sql);
    // The projects whose program stays resident after the last request (it
    // keeps the UI script it started with), and whether the next request may
    // go to it without a script of its own.
    std::set<std::string> resident_;
    bool stay_ = false;

    // ---- acts ----
    void Setup();
    void Act();
    Project& P(std::size_t i) { return projects_[i]; }
    std::size_t PickProject() { return Chance(75) || projects_.size() == 1 ? 0 : PickIndex(projects_.size()); }
    int PickDevice(const Project& p)
    {
        auto it = p.devices.begin();
        std::advance(it, Pick(static_cast<int>(p.devices.size())));
        return it->first;
    }
    roads::DeviceView View(const std::string& project, int device);
    std::string Script() const { return "answer OK\nanswer OK\nanswer OK\n"; }
    int DeviceIdParameter(const std::string& project, int device);
    std::string DeviceName(const std::string& project, int device);
    // The tree node of an active object ("0: Taste 1 [Schalten]"), and a
    // sub group as the selection dialog names it ("1/0/3").
    std::string ObjectNode(const std::string& project, int device, int number);
    std::string Address(const std::string& project, std::int64_t subGroup);
    // Script lines that choose an object's group addresses anew in the
    // session: one of them left out (often the sending one), the others
    // named in another order, one put in the place of another, or one added
    // and then the sending one left out.
    std::string ChooseAddresses(const Project& project, int device);

    // A request with the checks every answered request gets; answers the
    // result (-1: refused by etshost, no answer).
    struct Outcome {
        int result = -1;
        HostResult host;
        roads::DeviceView before, after;
    };
    Outcome Request(std::size_t project, const std::string& line, int device, const std::string& script);
    void CheckAnswered(std::size_t project, int device, const std::string& line, const Outcome& o, bool stores);
    void UpdateLag(std::size_t project, int device);

    std::int64_t PickSubGroup(const Project& p);
    std::string ScriptAddress(const Project& p);
    void ActLink(bool link, std::optional<std::size_t> project = {});
    void ActEdit();
    void ActExport();
    void UnlinkWhileOpen(const std::string& file, int device);
    void TakeOver(std::size_t pi, int device, const std::string& line);
    void ActImport();
    void ActCopy();
    void ActDelete();
    void ActAddDevice(bool like);
    void ActCreate();
    void ActDownload();
    void ActSnapshot();
    void ActPutBack(bool beside);
    void ActStop();
    void ActNewProject();
    void ActStoreFails();
    bool storeFails_ = false;  // the device's next store is made to fail
    std::optional<std::size_t> moved_;  // the project the last put-back with mv replaced

    // The broken promise and the road as shell lines.
    void Report(std::ostream& out) const;
};

QProcessEnvironment Roads::Env(const std::string& script) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("DOVRA_COMMON_DOCUMENTS", QString::fromStdString(root_));
    env.insert("DOVRA_CONFIG_DIR", QString::fromStdString(File("config")));
    env.insert("DOVRA_UI_LOG", QString::fromStdString(File("ui.log")));
    env.insert("DOVRA_PLUGIN_OUTPUT", QString::fromStdString(File("plugin.out")));
    env.insert("DOVRA_PLUGIN_PID_FILE", QString::fromStdString(pidFile_));
    env.remove("DOVRA_UI_SCRIPT");
    env.remove("DOVRA_PLUGIN_EXE");
    env.remove("DOVRA_TIMEOUT_CLOSE_MS");
    if (!script.empty())
        env.insert("DOVRA_UI_SCRIPT", QString::fromStdString(script));
    return env;
}

std::string Roads::WriteScript(const std::string& script)
{
    const std::string file = File("s" + std::to_string(++scripts_) + ".txt");
    std::ofstream(file, std::ios::binary) << script;
    std::string shown = "printf '%s\\n'";
    std::istringstream in(script);
    for (std::string l; std::getline(in, l);) {
        // A path of the scratch folder in the script names $R in the shell.
        std::string q = Quote(l);
        for (std::size_t at; (at = q.find(root_)) != std::string::npos;)
            q.replace(at, root_.size(), "'\"$R\"'");
        shown += " " + q;
    }
    Say(shown + " > " + Rel(file));
    return file;
}

Roads::HostResult Roads::Host(const std::string& project, const QStringList& args, const std::string& script,
                              bool record)
{
    std::string scriptFile;
    if (!script.empty())
        scriptFile = WriteScript(script);
    if (record) {
        std::string line = scriptFile.empty() ? "" : "DOVRA_UI_SCRIPT=" + Rel(scriptFile) + " ";
        line += "$H --project " + Rel(project);
        for (const QString& a : args)
            line += " " + (a.contains(' ') ? Quote(a.toStdString()) : a.toStdString());
        if (args.value(0) == "session")
            line += " </dev/null";
        Say(line);
    }
    QProcess p;
    p.setProcessEnvironment(Env(scriptFile));
    QStringList all{"--project", QString::fromStdString(project), "--plugin", QString::fromStdString(app_)};
    all += args;
    p.start(etshost_, all);
    HostResult r;
    if (!p.waitForStarted()) {
        r.err = "etshost startet nicht: " + etshost_.toStdString();
        return r;
    }
    p.closeWriteChannel();
    if (!p.waitForFinished(kHostTimeoutMs)) {
        r.hung = true;
        p.kill();
        p.waitForFinished();
        EndPlugins();
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

// Ends the programs this run started, by the ids etshost noted, each only
// while it still carries this run's pid file in its environment.
void Roads::EndPlugins()
{
    std::istringstream in(ReadAll(pidFile_));
    const std::string mark = "DOVRA_PLUGIN_PID_FILE=" + pidFile_;
    auto ours = [&](long pid) {
        std::istringstream env(ReadAll("/proc/" + std::to_string(pid) + "/environ"));
        for (std::string entry; std::getline(env, entry, '\0');)
            if (entry == mark)
                return true;
        return false;
    };
    for (long pid; in >> pid;) {
        if (pid <= 0 || !ours(pid))
            continue;
        ::kill(static_cast<pid_t>(pid), SIGTERM);
        for (int i = 0; i < 50 && ours(pid); ++i)
            QThread::msleep(100);
        if (ours(pid))
            ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
}

std::map<long, std::string> Roads::Programs() const
{
    std::map<long, std::string> out;
    std::istringstream in(ReadAll(pidFile_));
    const std::string mark = "DOVRA_PLUGIN_PID_FILE=" + pidFile_;
    const std::string served = "DOVRA_ETS_PROJECT=";
    for (long pid; in >> pid;) {
        std::istringstream env(ReadAll("/proc/" + std::to_string(pid) + "/environ"));
        bool ours = false;
        std::string project;
        for (std::string entry; std::getline(env, entry, '\0');) {
            ours = ours || entry == mark;
            if (entry.rfind(served, 0) == 0)
                project = fs::weakly_canonical(entry.substr(served.size())).string();
        }
        if (ours && pid > 0)
            out[pid] = project;
    }
    return out;
}

void Roads::Stop(std::string project)
{
    const std::map<long, std::string> before = Programs();
    const HostResult r = Host(project, {"request", "stop"});
    resident_.erase(project);
    if (broken_)
        return;
    if (r.hung) {
        Fail("jede Anfrage wird beantwortet", "\"stop\" auf " + project);
        return;
    }
    const std::string self = fs::weakly_canonical(project).string();
    std::map<long, std::string> now = Programs();
    auto own = [&] {
        return std::count_if(now.begin(), now.end(), [&](const auto& e) { return e.second == self; });
    };
    for (int i = 0; i < 50 && own() > 0; ++i) {
        QThread::msleep(100);
        now = Programs();
    }
    // With a program running the stop answers result=0 finished=1; with none
    // it says so; either way it ends with status 0.
    if (r.code != 0 || (r.out.find("result=0 finished=1") == std::string::npos &&
                        r.err.find("kein Plug-in-Programm") == std::string::npos))
        Fail("ein stop wird result=0 finished=1 beantwortet oder sagt, dass kein Programm läuft",
             "\"stop\" auf " + Rel(project) + ": Status " + std::to_string(r.code) + "\n" + r.out + r.err);
    for (const auto& [pid, file] : before)
        if (file != self && !now.count(pid)) {
            Fail("ein stop beendet nur die Programme seines Projekts",
                 "\"stop\" auf " + Rel(project) + " beendete das Programm " + std::to_string(pid) + " von " + Rel(file) +
                     "\n" + r.err);
            return;
        }
    for (const auto& [pid, file] : now)
        if (file == self) {
            Fail("nach einem stop läuft kein Programm des Projekts mehr",
                 "\"stop\" auf " + Rel(project) + ": Programm " + std::to_string(pid) + " läuft noch\n" + r.err);
            return;
        }
}

bool Roads::Sql(const std::string& project, const std::string& sql)
{
    Say("sqlite3 " + Rel(project) + " " + Quote(sql));
    etsdb::Database db;
    if (!db.Open(project) || !db.Exec(sql.c_str())) {
        Fail("Vorbereitung", "SQL auf " + project + ": " + db.LastError());
        return false;
    }
    return true;
}

std::int64_t Roads::AddAddress(const std::string& project, int main, int middle, int sub)
{
    const std::string m = std::to_string(main), mi = std::to_string(middle), su = std::to_string(sub);
    const std::string middleOf = "(SELECT mid.id FROM middle_group mid JOIN main_group mg ON mg.id = "
                                 "mid.main_group_id WHERE mg.number = " + m + " AND mid.number = " + mi + ")";
    const std::string sql =
        "INSERT INTO main_group(project_id, number, name) SELECT id, " + m + ", 'Hauptgruppe " + m +
        "' FROM project WHERE id = (SELECT min(id) FROM project) AND NOT EXISTS (SELECT 1 FROM main_group WHERE "
        "number = " + m + "); "
        "INSERT INTO middle_group(main_group_id, number, name) SELECT id, " + mi + ", 'Mittelgruppe " + mi +
        "' FROM main_group WHERE number = " + m + " AND " + middleOf + " IS NULL; "
        "INSERT INTO sub_group(middle_group_id, number, name) SELECT " + middleOf + ", " + su +
        ", 'Gruppenadresse " + m + "/" + mi + "/" + su + "' WHERE NOT EXISTS (SELECT 1 FROM sub_group WHERE "
        "middle_group_id = " + middleOf + " AND number = " + su + ");";
    if (!Sql(project, sql))
        return 0;
    etsdb::Database db;
    if (!roads::OpenReadOnly(db, project))
        return 0;
    const std::string id = "SELECT id FROM sub_group WHERE middle_group_id = " + middleOf + " AND number = " + su;
    return db.QueryInt(id.c_str()).value_or(0);
}

roads::DeviceView Roads::View(const std::string& project, int device)
{
    roads::DeviceView v;
    std::string error;
    if (!roads::ReadDevice(project, device, v, error))
        Fail("Projekt lesbar", error);
    return v;
}

int Roads::DeviceIdParameter(const std::string& project, int device)
{
    etsdb::Database db;
    if (!roads::OpenReadOnly(db, project))
        return -1;
    const auto v = db.QueryInt("SELECT d.value FROM device_param d JOIN parameter p ON p.id = d.parameter_id "
                               "WHERE d.device_id = ?1 AND p.name = 'DeviceId'",
                               {device});
    return v ? static_cast<int>(*v) : -1;
}

std::string Roads::DeviceName(const std::string& project, int device)
{
    etsdb::Database db;
    if (!roads::OpenReadOnly(db, project))
        return {};
    etsdb::Statement q(db, "SELECT name FROM device WHERE id = ?1");
    q.Bind(1, device);
    return q.Step() ? q.Text(0) : std::string();
}

std::string Roads::ObjectNode(const std::string& project, int device, int number)
{
    etsdb::Database db;
    if (!roads::OpenReadOnly(db, project))
        return {};
    etsdb::Statement q(db, "SELECT c.name, c.function_text FROM device_object d JOIN comm_object c ON c.id = "
                           "d.comm_object_id WHERE d.device_id = ?1 AND c.object_number = ?2 AND d.active > 0 "
                           "ORDER BY d.id LIMIT 1");
    q.Bind(1, device).Bind(2, number);
    return q.Step() ? std::to_string(number) + ": " + q.Text(0) + " [" + q.Text(1) + "]" : std::string();
}

std::string Roads::Address(const std::string& project, std::int64_t subGroup)
{
    etsdb::Database db;
    if (!roads::OpenReadOnly(db, project))
        return {};
    etsdb::Statement q(db, "SELECT mg.number, mid.number, sg.number FROM sub_group sg JOIN middle_group mid ON "
                           "mid.id = sg.middle_group_id JOIN main_group mg ON mg.id = mid.main_group_id "
                           "WHERE sg.id = ?1");
    q.Bind(1, subGroup);
    return q.Step() ? std::to_string(q.Int(0)) + "/" + std::to_string(q.Int(1)) + "/" + std::to_string(q.Int(2))
                    : std::string();
}

std::int64_t Roads::PickSubGroup(const Project& p)
{
    if (p.zero > 0 && Chance(4))
        return p.zero;
    if (!p.extra.empty() && Chance(25))
        return PickOf(p.extra);
    return kFirstSubGroup + Pick(Chance(70) ? 4 : static_cast<int>(kLastSubGroup - kFirstSubGroup + 1));
}

std::string Roads::ScriptAddress(const Project& p)
{
    if (p.zero > 0 && Chance(4))
        return "0/0/0";
    if (!p.extra.empty() && Chance(25))
        return Address(p.file, PickOf(p.extra));
    return kScriptAddresses[Pick(std::size(kScriptAddresses))];
}

std::string Roads::ChooseAddresses(const Project& p, int device)
{
    const std::string& project = p.file;
    const roads::DeviceView v = View(project, device);
    // Objects with two links or more first: those have a sending one to lose.
    std::vector<const roads::ProjectObject*> several, linked;
    for (const auto& [id, o] : v.project) {
        if (!o.active || o.links.empty())
            continue;
        linked.push_back(&o);
        if (o.links.size() > 1)
            several.push_back(&o);
    }
    const auto& from = !several.empty() && Chance(80) ? several : linked;
    if (from.empty())
        return {};
    const roads::ProjectObject& o = *PickOf(from);
    const std::string node = ObjectNode(project, device, o.number);
    if (node.empty())
        return {};
    std::vector<std::string> addresses;
    for (const roads::ProjectLink& l : o.links)
        addresses.push_back(Address(project, l.subGroup));
    auto join = [](const std::vector<std::string>& list) {
        std::string out;
        for (const std::string& a : list)
            out += (out.empty() ? "" : ";") + a;
        return out;
    };
    const std::string choose = "action Knoten " + node + "\naction Knopf Gruppenadressen\nanswer OK Zugewiesen=";
    const int how = o.links.size() == 1 && Chance(50) ? 10 : Pick(13);
    if (how >= 10) {
        // One added, then in a second choice the sending one left out.
        const std::string added = ScriptAddress(p);
        if (std::find(addresses.begin(), addresses.end(), added) == addresses.end())
            addresses.push_back(added);
        const std::string first = choose + join(addresses) + "\n";
        addresses.erase(addresses.begin());
        return first + choose + join(addresses) + "\n";
    }
    if (how < 5) {
        // One left out: the sending one, or any.
        addresses.erase(addresses.begin() + (Chance(60) ? 0 : Pick(static_cast<int>(addresses.size()))));
    } else if (how < 8) {
        std::reverse(addresses.begin(), addresses.end());
        if (addresses.size() > 2)
            std::shuffle(addresses.begin(), addresses.end(), rng_);
    } else {
        PickOf(addresses) = ScriptAddress(p);
    }
    return choose + join(addresses) + "\n";
}

// ---- requests and their checks ----------------------------------------------

Roads::Outcome Roads::Request(std::size_t project, const std::string& line, int device, const std::string& script)
{
    Outcome o;
    const std::string file = P(project).file;
    if (device > 0)
        o.before = View(file, device);
    const std::string dump = roads::ProjectDump(file);
    QStringList args{"request"};
    for (const QString& w : QString::fromStdString(line).split(' ', Qt::SkipEmptyParts))
        args << w;
    std::remove(File("ui.log").c_str());
    const bool stay = stay_;
    stay_ = false;
    // A resident program keeps the script it started with (its answers left
    // answer what comes, a box beyond them is refused at once); the script
    // goes along for a program the request may have to start.
    if (!stay && resident_.count(file))
        Stop(file);
    o.host = Host(file, args, script);
    if (!stay || line.rfind("download", 0) == 0)
        Stop(file);
    else if (o.host.out.find("result=") != std::string::npos)
        resident_.insert(file);
    ++requests_;
    if (o.host.hung) {
        Fail("jede Anfrage wird beantwortet", "\"" + line + "\" ohne Antwort nach " +
                                                   std::to_string(kHostTimeoutMs / 1000) + " s\n" + o.host.out);
        return o;
    }
    o.result = ResultOf(o.host.out);
    if (device > 0)
        o.after = View(file, device);
    if (o.result < 0) {
        // Refused by etshost before delivery: nothing changed.
        if (o.host.code == 0)
            Fail("eine abgelehnte Anfrage endet mit Status 1", "\"" + line + "\": Status 0 ohne Antwortzeile");
        const std::string now = roads::ProjectDump(file);
        if (now != dump)
            Fail("eine abgelehnte Anfrage ändert nichts", "\"" + line + "\" (" + o.host.err + ") hat die Projektdatei geändert");
    }
    return o;
}

// The checks of an answered request of `device`; `stores` when the request
// stored the device's data once it answered result=1.
void Roads::CheckAnswered(std::size_t project, int device, const std::string& line, const Outcome& o, bool stores)
{
    if (broken_ || o.result < 0)
        return;
    DeviceInfo& info = P(project).devices[device];
    const bool built = !o.before.hasData && o.after.hasData;  // the load built the default configuration
    const bool stored = (stores && o.result == 1) || built;
    const std::string answered = "\"" + line + "\" result=" + std::to_string(o.result);
    if (!o.after.hasData) {
        if (o.before.hasData)
            Fail("ein Gerät, das Daten hatte, hat nach der Antwort Daten", answered + ": die Daten sind weg");
        return;
    }
    if (const std::string d = roads::Difference(o.after, false); !d.empty()) {
        Fail("nach der Antwort sind Projekt und Daten über die aktiven Objekte, ihre Parameter und die "
             "Gruppenadressen einig, und die Daten sind lesbar",
             answered + ": " + d);
        return;
    }
    // The objects the load enabled again (the project held them inactive)
    // take the links the data hold for them, where the request stored
    // nothing; not an import's or copy's, and not the link an unlink
    // removes.
    const std::string kind = line.substr(0, line.find(' '));
    if (!stored && o.before.hasData && o.after.blob == o.before.blob && kind != "edit") {
        int number = -1;
        std::int64_t sub = 0;
        if (kind == "unlink")
            std::istringstream(line.substr(kind.size())) >> number >> number >> sub;
        auto without = [&](std::vector<std::int64_t> list, int n) {
            if (n == number)
                list.erase(std::remove(list.begin(), list.end(), sub), list.end());
            return list;
        };
        for (const auto& [id, now] : o.after.project) {
            const auto was = o.before.project.find(id);
            const auto data = o.after.data.find(id);
            if (!now.active || was == o.before.project.end() || was->second.active || data == o.after.data.end())
                continue;
            std::vector<std::int64_t> project;
            for (const roads::ProjectLink& l : now.links)
                project.push_back(l.subGroup);
            if (without(project, now.number) != without(data->second.SubGroups(), now.number)) {
                Fail("ein Objekt, das das Laden wieder einschaltet, nimmt die Verbindungen der Daten wieder",
                     answered + ": Objekt " + std::to_string(now.number) + " hält im Projekt " +
                         roads::LinkText(SetOf(now.number, project)) + ", die Daten " +
                         roads::LinkText(SetOf(now.number, data->second.SubGroups())));
                return;
            }
        }
    }
    if (stored || !info.lag) {
        if (const std::string d = roads::LinkDifference(o.after); !d.empty()) {
            Fail(stored ? "nach einer Anfrage, die die Daten speichert, sind Projekt und Daten über die Verbindungen einig"
                        : "Projekt und Daten waren über die Verbindungen einig und bleiben es",
                 "\"" + line + "\" result=" + std::to_string(o.result) + ": " + d);
            return;
        }
    } else if (DataLists(o.after) != DataLists(o.before) && line.rfind("download", 0) != 0) {
        Fail("eine Anfrage, die keine Daten speichert, lässt die Verbindungen der Daten, wie sie waren "
             "(Reihenfolge und Sendeflagge)",
             answered + ": vorher " + ListsText(DataLists(o.before)) + ", nachher " + ListsText(DataLists(o.after)));
        return;
    }
    if (stored)
        info.lag = false;
    else
        UpdateLag(project, device);
}

void Roads::UpdateLag(std::size_t project, int device)
{
    const roads::DeviceView v = View(P(project).file, device);
    P(project).devices[device].lag = v.hasData && !roads::Difference(v, true).empty();
}

// ---- the acts ---------------------------------------------------------------

void Roads::Setup()
{
    const std::string dovra = File("app/Dovra");
    fs::create_directories(dovra);
    fs::create_directories(File("snap"));
    fs::create_directories(File("bup"));
    app_ = File("app/dovra");
    fs::copy_file(plugin_.toStdString(), app_);
    fs::permissions(app_, fs::status(plugin_.toStdString()).permissions());
    if (!CopyProgramResources(plugin_, QString::fromStdString(dovra)))
        Fail("Vorbereitung", "Die Dateien neben " + plugin_.toStdString() + " sind nicht kopierbar");

    // Two projects: one with two devices of different types, one with one
    // of the first one's type, so that each imports the other's exports.
    // Their group addresses differ: p1 has 0/0/1 up to 0/0/32, p2 only up
    // to 0/0/3; p2 has 5/2/9 under the sub group id p1 gives its first address
    // beyond the demo's, and its own next addresses under p1's next ids.
    // Both hold 0/0/0 as an older project could.
    for (int n = 1; n <= 2 && !broken_; ++n) {
        Project p;
        p.file = File("p" + std::to_string(n) + ".etsdb");
        const int type = n == 1 ? kTypes[Pick(std::size(kTypes))] : P(0).devices[1].type;
        const HostResult made = Host(p.file, {"new-demo", "--type", QString::number(type)});
        if (made.code != 0) {
            Fail("new-demo", made.err);
            return;
        }
        p.devices[1] = DeviceInfo{type, type & 7, false};
        if (n == 2)
            AddAddress(p.file, 5, 2, 9);
        const HostResult filled = Host(p.file, {"group-addresses", n == 1 ? "40" : "12"});
        if (filled.code != 0) {
            Fail("group-addresses", filled.err);
            return;
        }
        p.zero = AddAddress(p.file, 0, 0, 0);
        etsdb::Database db;
        if (roads::OpenReadOnly(db, p.file)) {
            etsdb::Statement q(db, "SELECT id FROM sub_group WHERE id > ?1 AND id <> ?2 ORDER BY id");
            q.Bind(1, kLastSubGroup).Bind(2, p.zero);
            while (q.Step())
                p.extra.push_back(q.Int(0));
        }
        projects_.push_back(p);
        if (n == 1)
            ActAddDevice(false);
    }
    for (std::size_t i = 0; i < projects_.size() && !broken_; ++i)
        for (auto& [id, info] : P(i).devices) {
            const std::string line = "create " + std::to_string(id);
            const Outcome o = Request(i, line, id, Script());
            if (o.result != 1)
                Fail("create eines neuen Geräts", "\"" + line + "\": " + o.host.out + o.host.err);
            CheckAnswered(i, id, line, o, true);
        }
}

void Roads::ActLink(bool link, std::optional<std::size_t> project)
{
    const std::size_t pi = project ? *project : PickProject();
    Project& p = P(pi);
    const int device = PickDevice(p);
    const roads::DeviceView v = View(p.file, device);
    if (v.project.empty())
        return;
    const bool lag = p.devices[device].lag;
    int number = 0;
    std::int64_t sub = PickSubGroup(p);
    const auto links = v.ProjectLinkSet();
    std::vector<std::pair<int, std::int64_t>> dataOnly;  // links the data hold and the project lacks
    for (const auto& l : v.DataLinkSet())
        if (!links.count(l))
            dataOnly.push_back(l);
    std::vector<const roads::ProjectObject*> many;  // objects with three links or more
    for (const auto& [id, o] : v.project)
        if (o.active && o.links.size() >= 3)
            many.push_back(&o);
    if (!link && !many.empty() && Chance(30)) {
        // The sending link of an object with three links or more.
        const roads::ProjectObject& o = *PickOf(many);
        number = o.number;
        sub = o.links.front().subGroup;
    } else if (link && !dataOnly.empty() && Chance(storeFails_ ? 70 : 20)) {
        // A link the stored data hold and the project lacks (a copy of the
        // project file put back): the load may put it back itself.
        std::tie(number, sub) = PickOf(dataOnly);
    } else if (!links.empty() && Chance(link ? 10 : 75)) {
        // One of the links held: mostly for an unlink, now and then a link
        // repeated.
        auto it = links.begin();
        std::advance(it, Pick(static_cast<int>(links.size())));
        number = it->first;
        sub = it->second;
    } else {
        // Mostly the keys' first objects (0, 4, 8, ...) and a few sub groups,
        // so that objects get several links; now and then any object.
        std::vector<int> keys, active, all;
        for (const auto& [id, o] : v.project) {
            all.push_back(o.number);
            if (o.active)
                active.push_back(o.number);
            if (o.active && o.number < 40 && o.number % 4 <= 1)
                keys.push_back(o.number);
        }
        const auto& from = !keys.empty() && Chance(70) ? keys : !active.empty() && Chance(85) ? active : all;
        number = PickOf(from);
        if (!link && sub == p.zero)
            sub = kFirstSubGroup;
    }
    // The object type of the object the host links (to tell a result=0 that
    // the docs do not allow).
    int typeBefore = -1000;
    {
        etsdb::Database db;
        if (roads::OpenReadOnly(db, p.file))
            if (const auto t = db.QueryInt("SELECT c.type_code FROM device_object d JOIN comm_object c ON c.id = "
                                           "d.comm_object_id WHERE d.device_id = ?1 AND c.object_number = ?2 AND "
                                           "d.active > 0 ORDER BY d.id LIMIT 1",
                                           {device, number}))
                typeBefore = static_cast<int>(*t);
    }
    const std::string line = std::string(link ? "link " : "unlink ") + std::to_string(device) + " " +
                             std::to_string(number) + " " + std::to_string(sub);
    const std::string stateBefore = roads::DeviceState(p.file, device);
    const Outcome o = Request(pi, line, device, Script());
    if (broken_ || o.result < 0)
        return;
    const bool inProject = o.after.ProjectHolds(number, sub), inData = o.after.DataHold(number, sub);
    const std::string where =
        "\"" + line + "\": im Projekt " + (inProject ? "ja" : "nein") + ", in den Daten " + (inData ? "ja" : "nein");
    const bool unchanged = roads::DeviceState(p.file, device) == stateBefore && o.after.blob == o.before.blob;
    // The device object of that number that holds (or takes) the link, and
    // its links before and after.
    const roads::ProjectObject *was = nullptr, *now = nullptr;
    for (const auto& [id, b] : o.before.project) {
        const auto a = o.after.project.find(id);
        if (b.number != number || !b.active || a == o.after.project.end() || !a->second.active)
            continue;
        if (!was || std::any_of(b.links.begin(), b.links.end(), [&](const auto& l) { return l.subGroup == sub; })) {
            was = &b;
            now = &a->second;
        }
    }
    if (link && sub == p.zero) {
        // Refused whoever refuses it; none of the checks below applies. One
        // etshost refuses (exit status 1) never reaches the program: no load
        // brings a project out of line with the data into line then.
        const bool notDelivered = o.host.code != 0;
        if (o.result != 0 || inProject || inData || ((notDelivered || !lag) && !unchanged))
            Fail("eine Verbindung mit der Gruppenadresse 0/0/0 wird abgelehnt (result=0), nichts ändert sich",
                 where + ", result=" + std::to_string(o.result) + (unchanged ? "" : ", Gerät geändert") + "\n" +
                     o.host.err);
        if (notDelivered)
            return;
    } else if (link && o.result == 1 && (!inProject || !inData))
        Fail("ein link mit result=1 steht in Projekt und Daten", where);
    else if (!link && o.result == 1 && (inProject || inData))
        Fail("ein unlink mit result=1 steht weder im Projekt noch in den Daten", where);
    else if (!link && o.result == 0 && !storeFails_)
        // Only a host version the program refuses or data it cannot store
        // answer an unlink result=0; only the act that makes the store fail
        // makes either.
        Fail("ein unlink wird result=1 beantwortet (result=0 nur bei abgelehnter Host-Version oder nicht speicherbaren "
             "Daten)",
             "\"" + line + "\": result=0; " + o.host.err);
    else if (o.result == 0 && o.before.hasData && !lag && !unchanged)
        Fail("ein " + std::string(link ? "link" : "unlink") +
                 " mit result=0 lässt Projekt und Daten, wie sie waren (Stelle und Sendeflagge eingeschlossen)",
             "\"" + line + "\"\n--- vorher\n" + stateBefore + "--- nachher\n" + roads::DeviceState(p.file, device) +
                 o.host.err);
    else if (link && o.result == 0 && inProject && !o.before.ProjectHolds(number, sub) &&
             !(inData && o.after.blob == o.before.blob))
        Fail("ein link mit result=0 wird im Projekt zurückgenommen", "\"" + line + "\": das Projekt hält ihn");
    else if (link && o.result == 0 && inData && !o.before.DataHold(number, sub))
        Fail("ein link mit result=0 steht nicht in den Daten", "\"" + line + "\": die Daten halten ihn");
    else if (link && o.result == 0 && inData && !inProject)
        Fail("die Rücknahme eines link mit result=0 nimmt keine Verbindung, die das Laden aus den Daten "
             "zurückholte",
             where + "\n" + o.host.err);
    else if (link && o.result == 0 && typeBefore != -1000 && !storeFails_) {
        etsdb::Database db;
        if (roads::OpenReadOnly(db, p.file))
            if (db.QueryInt("SELECT count(*) FROM device_object d JOIN comm_object c ON c.id = d.comm_object_id "
                            "WHERE d.device_id = ?1 AND c.object_number = ?2 AND d.active > 0 AND c.type_code = ?3",
                            {device, number, typeBefore})
                    .value_or(0) > 0)
                Fail("result=0 nur, wenn nach dem Laden kein aktives Objekt dieser Nummer (und dieses Typs) bleibt",
                     "\"" + line + "\": nach der Antwort ist Objekt " + std::to_string(number) +
                         " desselben Typs aktiv");
    } else if (o.result == 1 && o.before.hasData && !lag && was) {
        // The object's other links keep their places: an unlink's link goes,
        // a new link comes behind them; the first sends.
        std::vector<std::int64_t> expected;
        for (const roads::ProjectLink& l : was->links)
            if (link || l.subGroup != sub)
                expected.push_back(l.subGroup);
        if (link && std::find(expected.begin(), expected.end(), sub) == expected.end())
            expected.push_back(sub);
        std::vector<std::pair<std::int64_t, bool>> places;
        for (std::size_t i = 0; i < expected.size(); ++i)
            places.push_back({expected[i], i == 0});
        if (Places(*now) != places)
            Fail("die anderen Verbindungen des Objekts behalten ihre Stellen, die erste sendet",
                 "\"" + line + "\": Objekt " + std::to_string(number) + " vorher " + PlacesText(Places(*was)) +
                     ", nachher " + PlacesText(Places(*now)) + ", erwartet " + PlacesText(places));
    }
    if (broken_)
        return;
    // An unlink whose object number names no object after the load stores
    // nothing (its link is in neither): the data keep their links then.
    const bool stores = link || std::any_of(o.after.project.begin(), o.after.project.end(), [&](const auto& e) {
                            return e.second.active && e.second.number == number;
                        });
    CheckAnswered(pi, device, line, o, stores);
}

void Roads::ActEdit()
{
    const std::size_t pi = PickProject();
    Project& p = P(pi);
    const int device = PickDevice(p);
    DeviceInfo& info = p.devices[device];
    std::string script;
    if (info.lag)
        script += "answer OK\n";  // the load's "Datenabgleich"
    const int changes = 1 + Pick(3);
    // Now and then an object's group addresses chosen anew, mostly before
    // the other changes (an answer a change's box did not take would go to
    // the dialog), now and then between them (an object a change took away
    // refuses it).
    const int addressesAt = Chance(40) ? (Chance(70) ? 0 : Pick(changes + 1)) : -1;
    for (int i = 0; i <= changes; ++i) {
        if (i == addressesAt)
            script += ChooseAddresses(p, device);
        if (i == changes)
            break;
        const int what = Pick(11);
        if (what < 5) {
            const int key = 1 + Pick(std::max(1, info.keys));
            script += "action Knoten Taste " + std::to_string(key) + "\naction Zelle Funktion=" +
                      kKeyFunctions[Pick(std::size(kKeyFunctions))] + "\nanswer Yes\n";
        } else if (what < 7) {
            script += "action Knoten " + DeviceName(p.file, device) + "\naction Zelle Schaltuhr " +
                      std::to_string(1 + Pick(2)) + "=" + (Chance(60) ? "Ja" : "Nein") + "\n";
        } else if (what < 8) {
            script += "action Knoten " + DeviceName(p.file, device) + "\naction Zelle " +
                      (Chance(50) ? "Szenen-Funktion=" : "Raumtemperaturregler-Funktion=") +
                      (Chance(50) ? "Ja" : "Nein") + "\nanswer Yes\n";
        } else if (what < 9 || info.keys < 2) {
            script += "action Knoten Taste " + std::to_string(1 + Pick(std::max(1, info.keys))) +
                      "\naction Zelle Status-LED=über Statusobjekt\n";
        } else {
            script += "action Knoten Bedienung\naction Zelle Tastenpaar " + std::to_string(1 + Pick(info.keys / 2)) +
                      "=" + (Chance(50) ? "Wippe" : "2 Tasten") + "\nanswer Yes\n";
        }
        if (Chance(25)) {
            // A link made in the session: a switching key's object.
            const int key = 1 + Pick(std::max(1, info.keys));
            script += "action Knoten " + std::to_string(4 * (key - 1)) + ": Taste " + std::to_string(key) +
                      " [Schalten]\naction Knopf Gruppenadressen\nanswer OK Zugewiesen=" + ScriptAddress(p) + "\n";
        }
    }
    const bool store = Chance(65);
    const bool copy = Chance(20);
    const std::string end = store ? "action ABeenden\n" : "action AVerwerfen\n";
    const std::string line = "edit " + std::to_string(device);
    const std::string before = roads::DeviceState(p.file, device);
    Outcome o;
    o.before = View(p.file, device);
    std::remove(File("ui.log").c_str());
    if (!copy) {
        o = Request(pi, line, device, script + end);
    } else {
        // The project file copied while the session is open.
        const std::string go = File("weiter" + std::to_string(step_));
        const std::string snap = File("snap/c" + std::to_string(step_) + ".etsdb");
        if (resident_.count(p.file))
            Stop(p.file);
        const std::string scriptFile = WriteScript(script + "action Zustand\naction Warten " + go + "\n" + end);
        Say("rm -f \"$R/ui.log\"");
        Say("DOVRA_UI_SCRIPT=" + Rel(scriptFile) + " $H --project " + Rel(p.file) + " request " + line + " &");
        Say("until grep -q '^Projektierung|' \"$R/ui.log\" 2>/dev/null; do sleep 0.1; done");
        Say("cp " + Rel(p.file) + " " + Rel(snap) + "; [ -f " + Rel(p.file + "-wal") + " ] && cp " +
            Rel(p.file + "-wal") + " " + Rel(snap + "-wal")) ;
        Say("sqlite3 " + Rel(snap) + " 'PRAGMA user_version' >/dev/null   # folds the log into the copy");
        QProcess host;
        host.setProcessEnvironment(Env(scriptFile));
        host.start(etshost_, {"--project", QString::fromStdString(p.file), "--plugin", QString::fromStdString(app_),
                              "request", "edit", QString::number(device)});
        host.waitForStarted();
        host.closeWriteChannel();
        QElapsedTimer t;
        t.start();
        bool open = false;
        while (t.elapsed() < 60000 && host.state() != QProcess::NotRunning) {
            if (ReadAll(File("ui.log")).find("Projektierung|") != std::string::npos) {
                open = true;
                break;
            }
            QThread::msleep(20);
        }
        if (open) {
            fs::copy_file(p.file, snap, fs::copy_options::overwrite_existing);
            if (fs::exists(p.file + "-wal"))
                fs::copy_file(p.file + "-wal", snap + "-wal", fs::copy_options::overwrite_existing);
            FoldLog(snap);
            Snapshot s{snap, pi, p};
            s.state.file = snap;
            s.state.devices[device].lag = true;  // its project is the session's, its data are not
            snapshots_.push_back(s);
            if (Chance(50))
                UnlinkWhileOpen(p.file, device);
        }
        Say("touch " + Rel(go) + "; wait");
        std::ofstream(go) << "";
        if (!host.waitForFinished(kHostTimeoutMs)) {
            host.kill();
            host.waitForFinished();
            EndPlugins();
            o.host.hung = true;
        }
        o.host.code = host.exitCode();
        o.host.out = host.readAllStandardOutput().toStdString();
        o.host.err = host.readAllStandardError().toStdString();
        Stop(p.file);
        ++requests_;
        if (o.host.hung) {
            Fail("jede Anfrage wird beantwortet", "\"" + line + "\" ohne Rückkehr");
            return;
        }
        o.result = ResultOf(o.host.out);
        o.after = View(p.file, device);
    }
    if (broken_ || o.result < 0)
        return;
    const bool returned = o.host.out.find("return=") != std::string::npos;
    if (o.result == 1 && !returned) {
        Fail("eine Bearbeitung kehrt zum Host zurück", "\"" + line + "\": " + o.host.out + "Status " +
                                                           std::to_string(o.host.code) + "\n" + o.host.err);
        return;
    }
    const bool lagBefore = info.lag;
    CheckAnswered(pi, device, line + (store ? " (Zurück zur Ets)" : " (Verwerfen)"), o, store && o.result == 1);
    if (broken_)
        return;
    if (!store && o.result == 1 && o.before.hasData && !lagBefore) {
        const std::string after = roads::DeviceState(p.file, device);
        if (after != before)
            Fail("Verwerfen setzt das Projekt auf den Stand beim Öffnen zurück (Projekt und Daten waren einig)",
                 "\"" + line + "\": Projekt vorher/nachher verschieden:\n--- vorher\n" + before + "--- nachher\n" + after);
        else if (o.after.blob != o.before.blob)
            Fail("Verwerfen lässt die gespeicherten Daten, wie sie waren", "\"" + line + "\": die Daten sind geändert");
    }
}

// An unlink of the sending link of the object with the most links, from a
// second etshost while an edit session of the device is open: the program
// refuses it at once, and the project keeps its links, places and send
// flags included.
void Roads::UnlinkWhileOpen(const std::string& file, int device)
{
    const roads::DeviceView v = View(file, device);
    const roads::ProjectObject* most = nullptr;
    for (const auto& [id, o] : v.project)
        if (o.active && !o.links.empty() && (!most || o.links.size() > most->links.size()))
            most = &o;
    if (!most)
        return;
    const QStringList args{"request", "unlink", QString::number(device), QString::number(most->number),
                           QString::number(most->links.front().subGroup)};
    const std::string line = args.mid(1).join(' ').toStdString();
    const std::string state = roads::DeviceState(file, device);
    const HostResult r = Host(file, args);
    ++requests_;
    if (r.hung)
        Fail("jede Anfrage wird beantwortet", "\"" + line + "\" während der Bearbeitung");
    else if (ResultOf(r.out) == 1)
        Fail("eine Anfrage während einer offenen Bearbeitung wird abgelehnt (result=0 finished=1)",
             "\"" + line + "\": " + r.out);
    else if (roads::DeviceState(file, device) != state)
        Fail("ein abgelehnter unlink lässt die Verbindungen des Projekts, Stelle und Sendeflagge eingeschlossen",
             "\"" + line + "\"\n--- vorher\n" + state + "--- nachher\n" + roads::DeviceState(file, device));
}

void Roads::ActExport()
{
    const std::size_t pi = PickProject();
    Project& p = P(pi);
    const int device = PickDevice(p);
    const std::string line = "export " + std::to_string(device);
    const Outcome o = Request(pi, line, device, Script());
    if (broken_ || o.result < 0)
        return;
    if (o.result == 1) {
        // The export lands in the host folder named after the project file
        // (under the device's DeviceId, which the export sets to its id).
        const std::string bup = HostFolder(p.file) + "/" + std::to_string(device) + ".bup";
        if (!fs::exists(bup)) {
            Fail("ein export legt seine Datei in den Host-Ordner, der nach der Projektdatei heißt",
                 "\"" + line + "\": " + Rel(bup) + " fehlt\n" + o.host.out + o.host.err);
            return;
        }
        const std::string keep = File("bup/e" + std::to_string(step_) + "-" + std::to_string(device) + ".bup");
        fs::copy_file(bup, keep, fs::copy_options::overwrite_existing);
        Say("cp " + Rel(bup) + " " + Rel(keep));
        exports_.push_back({keep, p.devices[device].type, pi});
        if (o.before.hasData && o.after.blob != o.before.blob) {
            // docs/host.md: an export loads and stores no data.
            Fail("ein export speichert keine Daten", "\"" + line + "\": die gespeicherten Daten sind geändert");
            return;
        }
    }
    CheckAnswered(pi, device, line, o, false);
}

// An import or copy (`line`) onto `device`: answered result=1 it gives the
// project no link it did not hold (a project out of line with the data may
// take the data's own links in the load before); answered result=0 it keeps
// the device's stored data and sets the project back, and one that fails
// before it reaches the device (its file missing or of another device
// type) loads nothing, so a project out of line with the data stays so.
void Roads::TakeOver(std::size_t pi, int device, const std::string& line)
{
    Project& p = P(pi);
    const std::string kind = line.substr(0, line.find(' '));
    const auto before = View(p.file, device);
    const bool lag = p.devices[device].lag;
    const std::string stateBefore = roads::DeviceState(p.file, device);
    const Outcome o = Request(pi, line, device, Script());
    if (broken_ || o.result < 0)
        return;
    if (o.result == 1) {
        auto allowed = before.ProjectLinkSet();
        if (lag)
            for (const auto& l : before.DataLinkSet())
                allowed.insert(l);
        for (const auto& l : o.after.ProjectLinkSet())
            if (!allowed.count(l)) {
                Fail("ein " + kind + " gibt dem Projekt keine Verbindung, die es nicht hielt",
                     "\"" + line + "\": neu " + roads::LinkText({l}) + "; vorher im Projekt " +
                         roads::LinkText(before.ProjectLinkSet()) + ", nachher " +
                         roads::LinkText(o.after.ProjectLinkSet()));
                return;
            }
        // Where the function of an object did not change (the same device
        // object active before and after), its links stay as the project
        // held them, place and send flag included.
        for (const auto& [id, was] : before.project) {
            const auto now = o.after.project.find(id);
            if (lag || !was.active || now == o.after.project.end() || !now->second.active ||
                Places(was) == Places(now->second))
                continue;
            Fail("ein " + kind + " lässt die Verbindungen jedes Objekts, dessen Funktion es nicht ändert, wie das "
                 "Projekt sie hielt (Reihenfolge und Sendeflagge)",
                 "\"" + line + "\": Objekt " + std::to_string(was.number) + " vorher " + PlacesText(Places(was)) +
                     ", nachher " + PlacesText(Places(now->second)) + "\n" + o.host.err);
            return;
        }
    } else {
        if (o.before.hasData && o.after.blob != o.before.blob) {
            Fail("ein " + kind + " mit result=0 lässt die gespeicherten Daten", "\"" + line + "\"");
            return;
        }
        const bool unchanged = roads::DeviceState(p.file, device) == stateBefore;
        if (o.before.hasData && !lag && !unchanged) {
            Fail("ein " + kind + " mit result=0 setzt das Projekt zurück", "\"" + line + "\"");
            return;
        }
        if (unchanged) {
            UpdateLag(pi, device);
            return;
        }
    }
    CheckAnswered(pi, device, line, o, true);
}

void Roads::ActImport()
{
    const std::size_t pi = PickProject();
    Project& p = P(pi);
    const int device = PickDevice(p);
    // An older export (of this device or another) put into the host folder
    // under the name the import looks for.
    if (!exports_.empty() && Chance(60)) {
        // Mostly one of the same device type, often another project's.
        std::vector<const Archived*> same, other;
        for (const Archived& e : exports_)
            if (e.type == p.devices[device].type)
                (e.project == pi ? same : other).push_back(&e);
        const Archived& a = !other.empty() && Chance(50)  ? *PickOf(other)
                            : !same.empty() && Chance(80) ? *PickOf(same)
                                                          : PickOf(exports_);
        const int id = DeviceIdParameter(p.file, device);
        const std::string to = HostFolder(p.file) + "/" + std::to_string(id) + ".bup";
        fs::create_directories(HostFolder(p.file));
        fs::copy_file(a.file, to, fs::copy_options::overwrite_existing);
        Say("cp " + Rel(a.file) + " " + Rel(to));
    }
    TakeOver(pi, device, "import " + std::to_string(device));
}

void Roads::ActCopy()
{
    const std::size_t pi = PickProject();
    Project& p = P(pi);
    const int source = PickDevice(p);
    int target = 0;
    if (Chance(60)) {
        const HostResult r = Host(p.file, {"add-device", "--like", QString::number(source)});
        target = std::atoi(r.out.c_str());
        if (r.code != 0 || target <= 0) {
            Fail("add-device --like", r.err);
            return;
        }
        p.devices[target] = DeviceInfo{p.devices[source].type, p.devices[source].keys, false};
    } else {
        std::vector<int> same;
        for (const auto& [id, d] : p.devices)
            if (id != source && d.type == p.devices[source].type)
                same.push_back(id);
        if (same.empty())
            return;
        target = PickOf(same);
    }
    TakeOver(pi, target, "copy " + std::to_string(target) + " " + std::to_string(source));
}

void Roads::ActDelete()
{
    const std::size_t pi = PickProject();
    Project& p = P(pi);
    const int device = PickDevice(p);
    const std::string file = p.file;
    const roads::DeviceView before = View(file, device);
    const std::string state = roads::DeviceState(file, device);
    if (resident_.count(file))
        Stop(file);
    std::remove(File("ui.log").c_str());
    const std::string line = "delete " + std::to_string(device);
    const HostResult d = Host(file, {"request", "delete", QString::number(device)}, Script());
    ++requests_;
    if (d.hung) {
        Fail("jede Anfrage wird beantwortet", line);
        return;
    }
    if (d.out.find("result=0 finished=1") == std::string::npos)
        Fail("delete wird result=0 finished=1 beantwortet", "\"" + line + "\": " + d.out + d.err);
    else if (roads::DeviceState(file, device) != state || View(file, device).blob != before.blob)
        Fail("delete ändert weder Projekt noch Daten", "\"" + line + "\"");
    // The host's unlinks of the device's links, to the resident program.
    for (const auto& [id, o] : before.project) {
        for (const roads::ProjectLink& l : o.links) {
            if (broken_)
                break;
            const std::string u =
                "unlink " + std::to_string(device) + " " + std::to_string(o.number) + " " + std::to_string(l.subGroup);
            const HostResult r = Host(file, {"request", "unlink", QString::number(device), QString::number(o.number),
                                             QString::number(l.subGroup)});
            ++requests_;
            const roads::DeviceView now = View(file, device);
            if (r.hung)
                Fail("jede Anfrage wird beantwortet", u);
            else if (r.out.find("result=1 finished=1") == std::string::npos)
                Fail("die unlinks nach delete werden result=1 beantwortet", "\"" + u + "\": " + r.out + r.err);
            else if (now.blob != before.blob)
                Fail("die unlinks nach delete lassen die Daten Byte für Byte", "\"" + u + "\"");
            else if (now.ProjectHolds(o.number, l.subGroup))
                Fail("etshost nimmt die Verbindung des unlink aus dem Projekt", "\"" + u + "\"");
        }
    }
    Stop(file);
    if (!broken_)
        UpdateLag(pi, device);
}

void Roads::ActAddDevice(bool like)
{
    const std::size_t pi = PickProject();
    Project& p = P(pi);
    QStringList args{"add-device"};
    DeviceInfo info;
    if (like) {
        const int source = PickDevice(p);
        args << "--like" << QString::number(source);
        info = DeviceInfo{p.devices[source].type, p.devices[source].keys, false};
    } else {
        info.type = kTypes[Pick(std::size(kTypes))];
        info.keys = info.type & 7;
        args << "--type" << QString::number(info.type);
    }
    const HostResult r = Host(p.file, args);
    const int id = std::atoi(r.out.c_str());
    if (r.code != 0 || id <= 0) {
        Fail("add-device", r.out + r.err);
        return;
    }
    p.devices[id] = info;
}

void Roads::ActCreate()
{
    const std::size_t pi = PickProject();
    const int device = PickDevice(P(pi));
    const std::string line = "create " + std::to_string(device);
    const Outcome o = Request(pi, line, device, Script());
    if (broken_ || o.result < 0)
        return;
    if (o.before.hasData && o.after.blob != o.before.blob) {
        Fail("create eines Geräts mit Daten schreibt keine Daten", "\"" + line + "\": die Daten sind geändert");
        return;
    }
    CheckAnswered(pi, device, line, o, !o.before.hasData);
}

void Roads::ActDownload()
{
    const std::size_t pi = PickProject();
    const int device = PickDevice(P(pi));
    const std::string line = "download " + std::to_string(device) + " 2";
    const Outcome o = Request(pi, line, device, Script());
    CheckAnswered(pi, device, line, o, false);
}

void Roads::ActStop()
{
    Stop(P(PickProject()).file);
}

void Roads::ActSnapshot()
{
    const std::size_t pi = PickProject();
    const std::string snap = File("snap/c" + std::to_string(step_) + ".etsdb");
    FoldLog(P(pi).file);
    fs::copy_file(P(pi).file, snap, fs::copy_options::overwrite_existing);
    Say("cp " + Rel(P(pi).file) + " " + Rel(snap));
    Snapshot s{snap, pi, P(pi)};
    s.state.file = snap;
    snapshots_.push_back(s);
}

void Roads::ActPutBack(bool beside)
{
    if (snapshots_.empty())
        return;
    const Snapshot& s = PickOf(snapshots_);
    if (beside) {
        // Beside its original, or in another folder under another name.
        Project p = s.state;
        const std::string n = std::to_string(projects_.size() + 1);
        p.file = Chance(50) ? File("p" + n + ".etsdb") : File("b/q" + n + ".etsdb");
        fs::create_directories(fs::path(p.file).parent_path());
        fs::copy_file(s.file, p.file, fs::copy_options::overwrite_existing);
        Say("mkdir -p " + Rel(fs::path(p.file).parent_path().string()) + "; cp " + Rel(s.file) + " " + Rel(p.file));
        projects_.push_back(p);
        // The host opens it: as a copy of its original it gets an id and a
        // host folder of its own, named after it (a session without
        // requests delivers none).
        const HostResult r = Host(p.file, {"session"});
        if (!fs::is_directory(HostFolder(p.file)))
            Fail("eine Kopie der Projektdatei bekommt einen Host-Ordner, nach ihr benannt",
                 Rel(HostFolder(p.file)) + " fehlt\n" + r.err);
        for (auto& [id, d] : projects_.back().devices)
            UpdateLag(projects_.size() - 1, id);
        return;
    }
    Project& p = P(s.project);
    FoldLog(p.file);
    if (Chance(60)) {
        // Put back with mv: a new file (a new inode) at the project's path;
        // the file that stood there is gone, and the next new file may get
        // its inode.
        const std::string moved = p.file + ".neu";
        fs::copy_file(s.file, moved, fs::copy_options::overwrite_existing);
        fs::rename(moved, p.file);
        Say("cp " + Rel(s.file) + " " + Rel(moved) + "; mv " + Rel(moved) + " " + Rel(p.file));
        moved_ = s.project;
    } else {
        fs::copy_file(s.file, p.file, fs::copy_options::overwrite_existing);
        Say("cp " + Rel(s.file) + " " + Rel(p.file));
    }
    const std::string file = p.file;
    p = s.state;
    p.file = file;
    for (auto& [id, d] : p.devices)
        UpdateLag(s.project, id);
}

// A new project in the scratch folder, its device created by a program
// that stays resident; right after a backup put back with mv it may get the
// inode of the file that stood there.
void Roads::ActNewProject()
{
    if (projects_.size() >= 8)
        return;
    Project p;
    p.file = File("p" + std::to_string(projects_.size() + 1) + ".etsdb");
    const int type = kTypes[Pick(std::size(kTypes))];
    const HostResult made = Host(p.file, {"new-demo", "--type", QString::number(type)});
    if (made.code != 0) {
        Fail("new-demo", made.err);
        return;
    }
    p.devices[1] = DeviceInfo{type, type & 7, false};
    projects_.push_back(p);
    stay_ = true;
    const Outcome o = Request(projects_.size() - 1, "create 1", 1, Script());
    if (!broken_ && o.result != 1)
        Fail("create eines neuen Geräts", "\"create 1\": " + o.host.out + o.host.err);
    CheckAnswered(projects_.size() - 1, 1, "create 1", o, true);
}

// A link or unlink while the device's store is made to fail.
void Roads::ActStoreFails()
{
    const std::size_t pi = PickProject();
    const std::string file = P(pi).file;
    if (resident_.count(file))
        Stop(file);
    if (!Sql(file, kStoreFails))
        return;
    storeFails_ = true;
    ActLink(Chance(70), pi);
    storeFails_ = false;
    if (resident_.count(file))
        Stop(file);
    Sql(file, "DROP TRIGGER daten_abgelehnt");
}

void Roads::Act()
{
    // Weights of the acts.
    static const int weights[] = {
        14,  // link
        8,   // unlink
        12,  // edit
        6,   // export
        6,   // import
        4,   // copy
        3,   // delete
        2,   // add-device --like
        1,   // add-device --type
        2,   // create
        2,   // download
        1,   // stop
        3,   // snapshot between requests
        4,   // put back
        1,   // open beside
        1,   // a new project
        2,   // a link or unlink whose store fails
    };
    int r = Pick(std::accumulate(std::begin(weights), std::end(weights), 0)), act = 0;
    while (r >= weights[act])
        r -= weights[act++];
    // Links, unlinks, exports and creates go now and then to the program still
    // resident from the last request (it shows no box they need answered).
    stay_ = act <= 1 || act == 3 || act == 9 ? Chance(40) : false;
    switch (act) {
    case 0: ActLink(true); break;
    case 1: ActLink(false); break;
    case 2: ActEdit(); break;
    case 3: ActExport(); break;
    case 4: ActImport(); break;
    case 5: ActCopy(); break;
    case 6: ActDelete(); break;
    case 7: ActAddDevice(true); break;
    case 8: ActAddDevice(false); break;
    case 9: ActCreate(); break;
    case 10: ActDownload(); break;
    case 11: ActStop(); break;
    case 12: ActSnapshot(); break;
    case 13:
        // A backup put back with mv and used by a request etshost refuses
        // (it starts no program and leaves no file behind), then a new
        // project (it may get the inode of the file that stood there before)
        // with its program resident, and a stop of the project put back.
        moved_.reset();
        ActPutBack(false);
        if (moved_ && !broken_) {
            stay_ = true;
            Request(*moved_, "link 1 999 " + std::to_string(kFirstSubGroup), 1, "");
        }
        if (moved_ && !broken_)
            ActNewProject();
        if (moved_ && !broken_ && Chance(70))
            Stop(P(*moved_).file);
        break;
    case 14: ActPutBack(true); break;
    case 15: ActNewProject(); break;
    default: ActStoreFails(); break;
    }
}

void Roads::Report(std::ostream& out) const
{
    if (broken_)
        out << "etsroads: Versprechen gebrochen: Seed " << seed_ << ", Schritt " << step_ << " von " << steps_ << "\n"
            << "Versprechen: " << broken_->promise << "\n"
            << "Unterschied: " << broken_->detail << "\n\n";
    out << "Der Weg bis dahin (sh):\n"
              << "R=$(mktemp -d); mkdir -p \"$R/app/Dovra\" \"$R/snap\" \"$R/bup\"\n"
              << "cp " << Quote(plugin_.toStdString()) << " \"$R/app/dovra\"\n";
    const std::string from = QFileInfo(plugin_).absolutePath().toStdString() + "/Dovra/";
    for (const char* folder : kShippedProgramFolders)
        if (fs::is_directory(from + folder))
            out << "cp -r " << Quote(from + folder) << " \"$R/app/Dovra/\"\n";
    out << "export QT_QPA_PLATFORM=offscreen DOVRA_COMMON_DOCUMENTS=\"$R\" DOVRA_CONFIG_DIR=\"$R/config\" "
                 "DOVRA_UI_LOG=\"$R/ui.log\" DOVRA_PLUGIN_OUTPUT=\"$R/plugin.out\" "
                 "DOVRA_PLUGIN_PID_FILE=\"$R/plugins.pids\"\n"
              << "H=\"" << etshost_.toStdString() << " --plugin $R/app/dovra\"\n";
    for (const std::string& l : repro_)
        out << l << "\n";
    out.flush();
}

int Roads::Run()
{
    Say("# Vorbereitung");
    Setup();
    for (step_ = 1; step_ <= steps_ && !broken_; ++step_) {
        Say("# Schritt " + std::to_string(step_));
        Act();
    }
    while (!resident_.empty())
        Stop(*resident_.begin());
    if (broken_) {
        --step_;
        if (step_ < 1)
            step_ = 0;
        Report(std::cout);
    }
    // The road is kept in the scratch folder (see --keep).
    std::ofstream road(File("weg.sh"));
    Report(road);
    if (broken_)
        return kExitBroken;
    std::cout << "etsroads: Seed " << seed_ << ": " << steps_ << " Schritte, " << requests_
              << " Anfragen geprüft, kein Versprechen gebrochen" << std::endl;
    return kExitOk;
}

int Check(const std::string& project)
{
    if (!fs::is_regular_file(project)) {
        std::cerr << "etsroads: Projektdatei nicht gefunden: " << project << std::endl;
        return kExitUsage;
    }
    std::vector<int> ids;
    std::string unreadable;
    if (!roads::DevicesWithData(project, ids, unreadable)) {
        std::cerr << "etsroads: " << unreadable << std::endl;
        return kExitUsage;
    }
    int devices = 0;
    for (int id : ids) {
        roads::DeviceView v;
        std::string error;
        if (!roads::ReadDevice(project, id, v, error)) {
            std::cout << "etsroads: " << error << std::endl;
            return kExitBroken;
        }
        if (const std::string d = roads::Difference(v, true); !d.empty()) {
            std::cout << "etsroads: Gerät " << id << ": " << d << std::endl;
            return kExitBroken;
        }
        ++devices;
    }
    std::cout << "etsroads: " << devices << " Geräte mit Daten geprüft, Projekt und Daten einig" << std::endl;
    return kExitOk;
}

int Usage(const std::string& why)
{
    std::cerr << "etsroads: " << why << "\n"
              << "  etsroads --seed N --steps K [--keep] [--etshost PATH] [--plugin PATH]\n"
              << "  etsroads --check PROJECT" << std::endl;
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    std::optional<unsigned> seed;
    int steps = 40;
    bool keep = false;
    QString check;
    const QString here = QCoreApplication::applicationDirPath();
    QString etshost = here + "/etshost";
    QString plugin = here + "/../app/dovra";
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--seed" && hasValue) {
            bool ok = false;
            seed = args[++i].toUInt(&ok);
            if (!ok)
                return Usage("--seed braucht eine Zahl");
        } else if (a == "--steps" && hasValue) {
            bool ok = false;
            steps = args[++i].toInt(&ok);
            if (!ok || steps < 0)
                return Usage("--steps braucht eine Zahl");
        } else if (a == "--keep") {
            keep = true;
        } else if (a == "--etshost" && hasValue) {
            etshost = args[++i];
        } else if (a == "--plugin" && hasValue) {
            plugin = args[++i];
        } else if (a == "--check" && hasValue) {
            check = args[++i];
        } else if (a == "--help") {
            Usage("Wege von Anfragen prüfen");
            return kExitOk;
        } else {
            return Usage("unbekanntes Argument " + a.toStdString());
        }
    }
    if (!check.isEmpty())
        return Check(check.toStdString());
    if (!seed)
        return Usage("--seed fehlt");
    etshost = QFileInfo(etshost).absoluteFilePath();
    plugin = QFileInfo(plugin).absoluteFilePath();
    if (!QFileInfo(etshost).isExecutable() || !QFileInfo(plugin).isExecutable())
        return Usage("etshost oder Programm nicht ausführbar: " + etshost.toStdString() + ", " + plugin.toStdString());

    QTemporaryDir scratch(QDir::tempPath() + "/etsroads-XXXXXX");
    if (!scratch.isValid())
        return Usage("kein Arbeitsordner");
    scratch.setAutoRemove(!keep);
    int status = kExitBroken;
    {
        Roads roads(*seed, steps, etshost, plugin, QFileInfo(scratch.path()).canonicalFilePath());
        status = roads.Run();
        roads.EndPlugins();
    }
    if (keep)
        std::cout << "etsroads: Arbeitsordner " << scratch.path().toStdString() << std::endl;
    return status;
}
