// etsroads: tries random roads of a user and the host through etshost and
// the program, and checks after each act what docs/host.md promises about
// project and stored data.
//
//   etsroads --seed N --steps K [--keep] [--etshost PATH] [--plugin PATH]
//   etsroads --check PROJECT
//
// The first form makes a scratch folder with a copy of the program of its
// own (its folder Dovra/ with the shipped resources, so settings and save
// copies are its own), a few demo projects of several device types, and runs
// K acts drawn from std::mt19937 seeded with N: requests (create, link,
// unlink, edit sessions that store or discard, export, import, copy, delete
// with the host's unlinks, download, stop), the host's add-device, and
// copies of the project file taken between requests or during an edit
// session, put back over the project or opened beside it. Each request runs
// in a program started for it with a UI script of its own (every box is
// answered by the script) and is followed by a stop. On the first broken
// promise it prints seed, step, the promise with the difference, and the acts
// so far as shell lines that repeat them; exit status 1. Otherwise one line
// with the steps and requests checked; exit status 0. The scratch folder goes
// at the end unless --keep.
//
// The second form checks every device of a project file that has stored data:
// the project's active objects against the data's communication objects, no
// link on an inactive object, and each active object's links (order and send
// flag) against the data's; exit status 1 with the first difference.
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

struct DeviceInfo {
    int type = 0;
    int keys = 0;
    bool lag = false;  // the project's links may differ from the stored ones (documented)
};

struct Project {
    std::string file;
    std::map<int, DeviceInfo> devices;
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
    void Stop(const std::string& project)
    {
        Host(project, {"request", "stop"});
        resident_.erase(project);
    }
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
    std::string ChooseAddresses(const std::string& project, int device);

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

    void ActLink(bool link);
    void ActEdit();
    void ActExport();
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

std::string Roads::ChooseAddresses(const std::string& project, int device)
{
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
        const std::string added = kScriptAddresses[Pick(4)];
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
        PickOf(addresses) = kScriptAddresses[Pick(4)];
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
    if (!o.after.hasData)
        return;
    if (const std::string d = roads::ObjectDifference(o.after); !d.empty()) {
        Fail("nach der Antwort sind Projekt und Daten über die aktiven Objekte einig", "\"" + line + "\" result=" +
                                                                                          std::to_string(o.result) +
                                                                                          ": " + d);
        return;
    }
    if (stored || !info.lag) {
        if (const std::string d = roads::LinkDifference(o.after); !d.empty()) {
            Fail(stored ? "nach einer Anfrage, die die Daten speichert, sind Projekt und Daten über die Verbindungen einig"
                        : "Projekt und Daten waren über die Verbindungen einig und bleiben es",
                 "\"" + line + "\" result=" + std::to_string(o.result) + ": " + d);
            return;
        }
    } else if (o.after.DataLinkSet() != o.before.DataLinkSet() && line.rfind("download", 0) != 0) {
        Fail("eine Anfrage, die keine Daten speichert, lässt die Verbindungen der Daten, wie sie waren",
             "\"" + line + "\" result=" + std::to_string(o.result) + ": vorher " +
                 roads::LinkText(o.before.DataLinkSet()) + ", nachher " + roads::LinkText(o.after.DataLinkSet()));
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
    P(project).devices[device].lag =
        v.hasData && (!roads::ObjectDifference(v).empty() || !roads::LinkDifference(v).empty());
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

    // Two projects: one with two devices of different types, one with one.
    for (int n = 1; n <= 2 && !broken_; ++n) {
        Project p;
        p.file = File("p" + std::to_string(n) + ".etsdb");
        const int type = kTypes[Pick(std::size(kTypes))];
        const HostResult made = Host(p.file, {"new-demo", "--type", QString::number(type)});
        if (made.code != 0) {
            Fail("new-demo", made.err);
            return;
        }
        p.devices[1] = DeviceInfo{type, type & 7, false};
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

void Roads::ActLink(bool link)
{
    const std::size_t pi = PickProject();
    Project& p = P(pi);
    const int device = PickDevice(p);
    const roads::DeviceView v = View(p.file, device);
    if (v.project.empty())
        return;
    int number = 0;
    std::int64_t sub = kFirstSubGroup + Pick(static_cast<int>(kLastSubGroup - kFirstSubGroup + 1));
    const auto links = v.ProjectLinkSet();
    if (!links.empty() && Chance(link ? 10 : 75)) {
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
        if (Chance(70))
            sub = kFirstSubGroup + Pick(4);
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
    const Outcome o = Request(pi, line, device, Script());
    if (broken_ || o.result < 0)
        return;
    const bool inProject = o.after.ProjectHolds(number, sub), inData = o.after.DataHold(number, sub);
    if (link && o.result == 1 && (!inProject || !inData))
        Fail("ein link mit result=1 steht in Projekt und Daten",
             "\"" + line + "\": im Projekt " + (inProject ? "ja" : "nein") + ", in den Daten " + (inData ? "ja" : "nein"));
    else if (!link && o.result == 1 && (inProject || inData))
        Fail("ein unlink mit result=1 steht weder im Projekt noch in den Daten",
             "\"" + line + "\": im Projekt " + (inProject ? "ja" : "nein") + ", in den Daten " + (inData ? "ja" : "nein"));
    else if (!link && o.result == 0)
        // Only a host version the program refuses or data it cannot store
        // answer an unlink result=0; no road here makes either.
        Fail("ein unlink wird result=1 beantwortet (result=0 nur bei abgelehnter Host-Version oder nicht speicherbaren "
             "Daten)",
             "\"" + line + "\": result=0; " + o.host.err);
    else if (link && o.result == 0 && inProject && !o.before.ProjectHolds(number, sub) && !inData)
        // Where the stored data hold it, the load put it back from them.
        Fail("ein link mit result=0 wird im Projekt zurückgenommen", "\"" + line + "\": das Projekt hält ihn");
    else if (link && o.result == 0 && inData && !o.before.DataHold(number, sub))
        Fail("ein link mit result=0 steht nicht in den Daten", "\"" + line + "\": die Daten halten ihn");
    else if (link && o.result == 0 && typeBefore != -1000) {
        etsdb::Database db;
        if (roads::OpenReadOnly(db, p.file))
            if (db.QueryInt("SELECT count(*) FROM device_object d JOIN comm_object c ON c.id = d.comm_object_id "
                            "WHERE d.device_id = ?1 AND c.object_number = ?2 AND d.active > 0 AND c.type_code = ?3",
                            {device, number, typeBefore})
                    .value_or(0) > 0)
                Fail("result=0 nur, wenn nach dem Laden kein aktives Objekt dieser Nummer (und dieses Typs) bleibt",
                     "\"" + line + "\": nach der Anfrage ist Objekt " + std::to_string(number) +
                         " desselben Typs aktiv");
    }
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
            script += ChooseAddresses(p.file, device);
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
                      " [Schalten]\naction Knopf Gruppenadressen\nanswer OK Zugewiesen=" + kScriptAddresses[Pick(4)] + "\n";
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
        Say("touch " + Rel(go) + "; wait");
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
        }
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
        const std::string bup = HostFolder(p.file) + "/" + std::to_string(device) + ".bup";
        if (fs::exists(bup)) {
            const std::string keep = File("bup/e" + std::to_string(step_) + "-" + std::to_string(device) + ".bup");
            fs::copy_file(bup, keep, fs::copy_options::overwrite_existing);
            Say("cp " + Rel(bup) + " " + Rel(keep));
            exports_.push_back({keep, p.devices[device].type});
        }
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
        std::vector<const Archived*> same;
        for (const Archived& e : exports_)
            if (e.type == p.devices[device].type)
                same.push_back(&e);
        const Archived& a = !same.empty() && Chance(80)
                                ? *PickOf(same)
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
        Project p = s.state;
        p.file = File("p" + std::to_string(projects_.size() + 1) + ".etsdb");
        fs::copy_file(s.file, p.file, fs::copy_options::overwrite_existing);
        Say("cp " + Rel(s.file) + " " + Rel(p.file));
        projects_.push_back(p);
        // The host opens it: as a copy of its original it gets an id and a
        // host folder of its own (a session without requests delivers none).
        Host(p.file, {"session"});
        for (auto& [id, d] : projects_.back().devices)
            UpdateLag(projects_.size() - 1, id);
        return;
    }
    Project& p = P(s.project);
    FoldLog(p.file);
    fs::copy_file(s.file, p.file, fs::copy_options::overwrite_existing);
    Say("cp " + Rel(s.file) + " " + Rel(p.file));
    const std::string file = p.file;
    p = s.state;
    p.file = file;
    for (auto& [id, d] : p.devices)
        UpdateLag(s.project, id);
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
        3,   // put back
        1,   // open beside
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
    case 13: ActPutBack(false); break;
    default: ActPutBack(true); break;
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
        std::string d = roads::ObjectDifference(v);
        if (d.empty())
            d = roads::LinkDifference(v);
        if (!d.empty()) {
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
