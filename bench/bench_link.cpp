// bench_link: a link request through etshost (`request link ID OBJEKTNR
// UNTERGRUPPEN-ID`) to the resident program, on devices that hold 48, 1,024
// and 4,096 links already. Each request reloads its device, records the new
// link and writes the device's data; it is timed until etshost has the
// answer. The yardstick is the same request on the device with 48 links in
// the same run: a reload whose reads grow with the links shows as a ratio
// above one. The sizes alternate within each round; each prints its median
// and range, and the ratio of the medians.
//
// The time through etshost holds etshost's own start, its opening of the
// project and its connection to the program, the same at every size. So
// each round also delivers one request to each device as etshost does but
// from the benchmark itself: the link made in the project first, as etshost
// makes it, then the request written to the program's channel, timed until
// its answer: the program's own time, printed with its ratio beside the
// time through etshost.
//
//   bench_link [--rounds N]    (default 15 requests per size)
//
// Three devices of the largest demo type (118, ten keys) on one project of
// 4,096 and more group addresses; their links are made in the project file
// (spread over each device's active switching objects, so no object reaches
// a limit of its own), and a first request to each device, not timed, takes
// them into its data. Every timed request must be answered result=1: one
// that the program refused at once (busy with something else) answers
// result=0 and fails the run, as does a program that ended in between.
//
// The program runs on a copy in a temporary folder, as in the whole-program
// tests (BenchHost.h).
#include <QCoreApplication>
#include <sys/resource.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench/BenchHost.h"
#include "host/HostProject.h"
#include "platform/ets2cdi/EtsDatabase.h"

namespace {

using namespace benchhost;

constexpr int kType = 118;
constexpr int kKeys = 10;
constexpr std::array<int, 3> kLinks = {48, 1024, 4096};

QString Etshost() { return QStringLiteral(ETSHOST_EXE); }

// An etshost command; its standard output, or nothing when it failed.
std::optional<QString> Run(const Setup& s, const QStringList& args, double* ms = nullptr) {
    QString out;
    const double t = Timed(Etshost(), Host(s, args), s.env, &out);
    if (t < 0) return std::nullopt;
    if (ms) *ms = t;
    return out;
}

struct Device {
    std::int64_t id = 0;
    int objectNumber = 0;  // of the object the timed links go to
};

// Links `count` sub groups (the first ones by id) to the device's active
// switching objects in turn, as the host keeps them: positions from 1 per
// object, the first one sending; the sub groups take the objects' type.
bool LinkInProject(etsdb::Database& db, Device& device, int count) {
    etsdb::Transaction tx(db);
    if (!tx.Ok()) return false;
    std::vector<std::int64_t> objects;
    {
        etsdb::Statement st(db, "SELECT d.id, c.object_number FROM device_object d "
                                "JOIN comm_object c ON c.id = d.comm_object_id "
                                "WHERE d.device_id = ?1 AND d.active = 1 AND c.type_code = 0 ORDER BY c.object_number");
        st.Bind(1, device.id);
        while (st.Step()) {
            if (objects.empty()) device.objectNumber = static_cast<int>(st.Int(1));
            objects.push_back(st.Int(0));
        }
        if (st.Failed() || objects.empty()) return false;
    }
    std::vector<std::int64_t> subs;
    {
        etsdb::Statement st(db, "SELECT id FROM sub_group ORDER BY id LIMIT ?1");
        st.Bind(1, count);
        while (st.Step()) subs.push_back(st.Int(0));
        if (st.Failed() || static_cast<int>(subs.size()) < count) return false;
    }
    std::vector<int> positions(objects.size(), 0);
    for (int i = 0; i < count; ++i) {
        const std::size_t k = static_cast<std::size_t>(i) % objects.size();
        const int position = ++positions[k];
        etsdb::Statement ins(db, "INSERT INTO sub_to_object(sub_group_id, device_object_id, position, sending) "
                                 "VALUES (?1, ?2, ?3, ?4)");
        ins.Bind(1, subs[static_cast<std::size_t>(i)]).Bind(2, objects[k]).Bind(3, position);
        ins.Bind(4, position == 1 ? 1 : 0);
        if (!ins.Run()) return false;
    }
    if (!db.Exec("UPDATE sub_group SET object_type = 0 WHERE id IN (SELECT sub_group_id FROM sub_to_object)"))
        return false;
    return tx.Commit();
}

// The CPU time of a process's main thread so far, in milliseconds (the
// program serves its requests there); -1 when it cannot be read.
double ThreadCpuMs(pid_t pid) {
    QFile f(QStringLiteral("/proc/%1/schedstat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    bool ok = false;
    const double ns = QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 0).toDouble(&ok);
    return ok ? ns / 1e6 : -1;
}

// The CPU time of the ended child processes so far (etshost), in milliseconds.
double ChildrenCpuMs() {
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + t.tv_usec / 1e3; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

struct Timing {
    double ms = -1;   // until etshost had the answer
    double cpu = -1;  // CPU time of the program and of etshost
};

// One link request to the program `pid`; ms -1 when it failed or the
// program did not take the link.
Timing Link(const Setup& s, pid_t pid, const Device& device, std::int64_t subGroupId) {
    Timing t;
    const double program = ThreadCpuMs(pid), host = ChildrenCpuMs();
    double ms = -1;
    const auto out = Run(s,
                         {QStringLiteral("request"), QStringLiteral("link"), QString::number(device.id),
                          QString::number(device.objectNumber), QString::number(subGroupId)},
                         &ms);
    if (!out) return t;
    if (!out->contains(QStringLiteral("result=1 finished=1"))) {
        std::fprintf(stderr, "bench_link: the link to device %lld was not taken:\n%s",
                     static_cast<long long>(device.id), qPrintable(*out));
        return t;
    }
    t.ms = ms;
    const double programAfter = ThreadCpuMs(pid);
    if (program >= 0 && programAfter >= 0) t.cpu = programAfter - program + ChildrenCpuMs() - host;
    return t;
}

// The same request delivered by the benchmark itself: the link made in the
// project as etshost makes it, then the request written to the program's
// channel. ms is the time from the request written to its answer, cpu the
// CPU time of the program's main thread from before the connection to the
// answer; ms -1 when it failed.
Timing OwnLink(const Setup& s, pid_t pid, const Device& device, std::int64_t subGroupId) {
    Timing t;
    {
        etsdb::Database db;
        std::string error;
        if (!db.Open(s.project.toStdString(), etsdb::kDefaultBusyTimeoutMs, etsdb::Access::ReadWrite) ||
            host::LinkDeviceObject(db, device.id, device.objectNumber, subGroupId, error) != host::LinkChange::Done) {
            std::fprintf(stderr, "bench_link: the link to device %lld cannot be made in the project: %s\n",
                         static_cast<long long>(device.id), error.c_str());
            return t;
        }
    }
    cdi::CdiMessage request;
    request.kind = QStringLiteral("request");
    request.texts << QStringLiteral("link");
    request.ints << 0 << 0 << device.id << device.objectNumber << subGroupId;
    request.ints2 << 1 << 0;  // as etshost passes them: finished 1, result 0
    request.project = QFileInfo(s.project).absoluteFilePath();  // and names the project file
    const double program = ThreadCpuMs(pid);
    double ms = -1;
    const QString answer = DeliverOverChannel(s, request, &ms);
    if (answer != QLatin1String("result=1 finished=1")) {
        std::fprintf(stderr, "bench_link: the link delivered to device %lld was not taken: %s\n",
                     static_cast<long long>(device.id), answer.isEmpty() ? "no answer" : qPrintable(answer));
        return t;
    }
    t.ms = ms;
    const double programAfter = ThreadCpuMs(pid);
    if (program >= 0 && programAfter >= 0) t.cpu = programAfter - program;
    return t;
}

// Ends the program that etshost started for the benchmark, however it ends.
struct ProgramEnd {
    const Setup& s;
    pid_t pid = 0;
    ~ProgramEnd() { EndProgram(s, Etshost(), pid); }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    int rounds = 15;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rounds") && i + 1 < args.size()) {
            rounds = args[++i].toInt();
        } else {
            std::fprintf(stderr, "Aufruf: bench_link [--rounds N]\n");
            return 2;
        }
    }
    if (rounds < 1) rounds = 1;

    Setup s;
    if (!Prepare(s, QStringLiteral(DOVRA_EXE), QStringLiteral(DOVRA_PRODUCT_DATA_FILE)) ||
        !WriteFile(s.dir.filePath(QStringLiteral("script.txt")), {}))
        return 1;
    if (!Run(s, {QStringLiteral("new-demo"), QStringLiteral("--type"), QString::number(kType),
                 QStringLiteral("--keys"), QString::number(kKeys)}))
        return 1;
    std::vector<Device> devices(kLinks.size());
    devices[0].id = 1;
    for (std::size_t i = 1; i < devices.size(); ++i) {
        const auto out = Run(s, {QStringLiteral("add-device"), QStringLiteral("--like"), QStringLiteral("1")});
        devices[i].id = out ? out->trimmed().toLongLong() : 0;
        if (devices[i].id <= 0) return 1;
    }
    // The sub groups of the largest device and one more for each request:
    // the first, then two per round (through etshost and delivered here).
    const int requests = 2 * rounds + 1;
    if (!Run(s, {QStringLiteral("group-addresses"), QString::number(kLinks.back() + requests)})) return 1;

    // The program writes each device's data and objects, as for a device the
    // host adds; the links come after.
    ProgramEnd end{s};
    for (const Device& device : devices) {
        const auto out = Run(s, {QStringLiteral("request"), QStringLiteral("create"), QString::number(device.id)});
        if (end.pid <= 0) end.pid = ProgramPid(s);
        if (!out || !out->contains(QStringLiteral("result=1")) || end.pid <= 0) return 1;
    }
    std::vector<std::int64_t> spare;
    {
        etsdb::Database db;
        if (!db.Open(s.project.toStdString())) return 1;
        for (std::size_t i = 0; i < devices.size(); ++i)
            if (!LinkInProject(db, devices[i], kLinks[i])) {
                std::fprintf(stderr, "bench_link: the links of device %lld cannot be made: %s\n",
                             static_cast<long long>(devices[i].id), db.LastError().c_str());
                return 1;
            }
        etsdb::Statement st(db, "SELECT id FROM sub_group ORDER BY id LIMIT -1 OFFSET ?1");
        st.Bind(1, kLinks.back());
        while (st.Step()) spare.push_back(st.Int(0));
        if (static_cast<int>(spare.size()) < requests) return 1;
    }

    // The first request to each device takes the project's links into its data.
    for (const Device& device : devices)
        if (Link(s, end.pid, device, spare[0]).ms < 0) return 1;
    std::vector<Figures> figures(devices.size()), cpu(devices.size()), own(devices.size()), ownCpu(devices.size());
    for (int r = 0; r < rounds; ++r)
        for (std::size_t i = 0; i < devices.size(); ++i) {
            const std::size_t k = 2 * static_cast<std::size_t>(r) + 1;
            const Timing t = Link(s, end.pid, devices[i], spare[k]);
            if (t.ms < 0) return 1;
            figures[i].ms.push_back(t.ms);
            if (t.cpu >= 0) cpu[i].ms.push_back(t.cpu);
            const Timing o = OwnLink(s, end.pid, devices[i], spare[k + 1]);
            if (o.ms < 0) return 1;
            own[i].ms.push_back(o.ms);
            if (o.cpu >= 0) ownCpu[i].ms.push_back(o.cpu);
        }
    if (ProgramPid(s) != end.pid) {
        std::fprintf(stderr, "bench_link: the program did not stay resident\n");
        return 1;
    }

    std::printf("Link request through etshost to the resident program, device type %d with %d keys, %d rounds\n",
                kType, kKeys, rounds);
    std::printf("floor: the same request on the device with %d links: etshost makes the link in the project and\n"
                "  delivers it, the program reloads the device, records the link and writes the device's data;\n"
                "  it does not read, record or write more than those %d links and the ones the run adds (one, then\n"
                "  two a round)\n",
                kLinks[0], kLinks[0]);
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const std::string name = std::to_string(kLinks[i]) + " links on the device";
        Print(name.c_str(), figures[i], i == 0 ? nullptr : &figures[0], 2);
    }
    // The same in CPU time (the program's main thread and etshost), which
    // other work on the machine does not lengthen.
    if (cpu[0].ms.size() == static_cast<std::size_t>(rounds))
        for (std::size_t i = 0; i < devices.size(); ++i) {
            const std::string name = std::to_string(kLinks[i]) + " links, CPU time";
            Print(name.c_str(), cpu[i], i == 0 ? nullptr : &cpu[0], 2);
        }
    // The program's own time: without etshost's start, its opening of the
    // project and its connection, which are the same at every size.
    std::printf("program's own time: the same request delivered by the benchmark over the program's channel, from\n"
                "  the request written to its answer (the link made in the project before, as etshost makes it;\n"
                "  etshost's start, its opening of the project and its connection are not in it); its floor: the\n"
                "  same on the device with %d links\n",
                kLinks[0]);
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const std::string name = std::to_string(kLinks[i]) + " links, program's own";
        Print(name.c_str(), own[i], i == 0 ? nullptr : &own[0], 0);
    }
    // The same in the CPU time of the program's main thread.
    if (ownCpu[0].ms.size() == static_cast<std::size_t>(rounds))
        for (std::size_t i = 0; i < devices.size(); ++i) {
            const std::string name = std::to_string(kLinks[i]) + " links, program's CPU";
            Print(name.c_str(), ownCpu[i], i == 0 ? nullptr : &ownCpu[0], 0);
        }
    return 0;
}
