// bench_edit: an edit of the largest demo device (type 118, ten keys) through
// etshost until "Beenden" has returned to the host, with the program resident
// (already running) and cold (etshost starts it), against a bare Qt Widgets
// program that shows a main window with an MDI area and quits on the first
// idle, built with the same flags. The runs alternate (bare, resident, bare,
// cold); each kind prints its median and range, and the ratio of the medians.
//
//   bench_edit [--pairs N]    (default 20 pairs of each kind)
//
// The program runs on a copy in a temporary folder, as in the whole-program
// tests. The benchmark ends only the program copies that it had etshost
// start: by the stop request, and by their process id where one does not end.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <sys/socket.h>
#include <sys/types.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ets2cdi/CdiChannel.h"

namespace {

// The largest demo device: the type with the most functions, five key pairs.
constexpr int kType = 118;
constexpr int kKeys = 10;

struct Setup {
    QTemporaryDir dir;
    QString bin, exe, project;
    QProcessEnvironment env;
};

void CopyTree(const QString& from, const QString& to) {
    QDir src(from);
    if (!src.exists()) return;
    QDir().mkpath(to);
    for (const QFileInfo& fi : src.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Save copies and side files of earlier runs of the built program
        // would change what an edit loads.
        if (fi.isDir() && (fi.fileName() == QLatin1String("AutoSave") || fi.fileName() == QLatin1String("BlobFile") ||
                           fi.fileName() == QLatin1String("CompilerFile")))
            continue;
        if (fi.isDir())
            CopyTree(fi.absoluteFilePath(), to + QLatin1Char('/') + fi.fileName());
        else
            QFile::copy(fi.absoluteFilePath(), to + QLatin1Char('/') + fi.fileName());
    }
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Runs a program to its end; the milliseconds it took, or -1 when it failed.
double Timed(const QString& program, const QStringList& args, const QProcessEnvironment& env, QString* out = nullptr) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    if (out) *out = QString::fromUtf8(p.readAllStandardOutput());
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "bench_edit: %s ended with %d: %s\n", qPrintable(program), p.exitCode(),
                     p.readAllStandardError().constData());
        return -1;
    }
    return ms;
}

QStringList Host(const Setup& s, const QStringList& args) {
    return QStringList{QStringLiteral("--project"), s.project, QStringLiteral("--plugin"), s.exe} + args;
}

// One edit through etshost; the milliseconds until the program returned.
double Edit(const Setup& s) {
    QString out;
    const double ms = Timed(QStringLiteral(ETSHOST_EXE),
                            Host(s, {QStringLiteral("request"), QStringLiteral("edit"), QStringLiteral("1")}), s.env,
                            &out);
    if (ms >= 0 && (!out.contains(QStringLiteral("result=1 finished=0")) || !out.contains(QStringLiteral("return=")))) {
        std::fprintf(stderr, "bench_edit: unexpected answer of the edit:\n%s", qPrintable(out));
        return -1;
    }
    return ms;
}

// The process id of the program that listens on the project's channel; 0
// when none does, or when it is not our copy of the program.
pid_t ProgramPid(const Setup& s) {
    QLocalSocket socket;
    socket.connectToServer(cdi::ChannelNameFor(s.project.toStdString()));
    if (!socket.waitForConnected(2000)) return 0;
    ucred cred{};
    socklen_t size = sizeof cred;
    pid_t pid = 0;
    if (::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0)
        pid = cred.pid;
    socket.abort();
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    return pid > 0 && exe == QFileInfo(s.exe).canonicalFilePath() ? pid : 0;
}

bool Alive(pid_t pid) { return pid > 0 && ::kill(pid, 0) == 0; }

bool WaitGone(pid_t pid, int ms) {
    QElapsedTimer t;
    t.start();
    while (Alive(pid)) {
        if (t.elapsed() > ms) return false;
        QThread::msleep(5);
    }
    return true;
}

// Ends the resident program: the stop request, else by its process id.
void EndProgram(const Setup& s, pid_t pid) {
    if (pid <= 0) return;
    Timed(QStringLiteral(ETSHOST_EXE), Host(s, {QStringLiteral("request"), QStringLiteral("stop")}), s.env);
    if (WaitGone(pid, 10000)) return;
    ::kill(pid, SIGTERM);
    if (!WaitGone(pid, 5000)) ::kill(pid, SIGKILL);
    WaitGone(pid, 5000);
}

struct Figures {
    std::vector<double> ms;
    double Median() const {
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    double Min() const { return ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()); }
    double Max() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

void Print(const char* name, const Figures& f, const Figures* yardstick, double target) {
    std::printf("%-28s median %8.1f ms   range %8.1f .. %8.1f ms", name, f.Median(), f.Min(), f.Max());
    if (yardstick && yardstick->Median() > 0)
        std::printf("   ratio %.2f (target %.0f)", f.Median() / yardstick->Median(), target);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    int pairs = 20;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--pairs") && i + 1 < args.size()) {
            pairs = args[++i].toInt();
        } else {
            std::fprintf(stderr, "Aufruf: bench_edit [--pairs N]\n");
            return 2;
        }
    }
    if (pairs < 1) pairs = 1;

    Setup s;
    if (!s.dir.isValid()) return 1;
    s.bin = s.dir.filePath(QStringLiteral("bin"));
    QDir().mkpath(s.bin);
    QDir().mkpath(s.dir.filePath(QStringLiteral("docs")));
    s.exe = s.bin + QStringLiteral("/dovra");
    if (!QFile::copy(QStringLiteral(DOVRA_EXE), s.exe)) return 1;
    QFile(s.exe).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    CopyTree(QFileInfo(QStringLiteral(DOVRA_EXE)).absolutePath() + QStringLiteral("/Dovra"),
             s.bin + QStringLiteral("/Dovra"));
    s.project = s.dir.filePath(QStringLiteral("bench.etsdb"));
    const QString script = s.dir.filePath(QStringLiteral("script.txt"));
    // One "Beenden" per edit: a resident program takes the next line each time.
    QByteArray lines;
    for (int i = 0; i < 2 * pairs + 4; ++i) lines += "action ABeenden\n";
    if (!WriteFile(script, lines)) return 1;

    s.env = QProcessEnvironment::systemEnvironment();
    if (!s.env.contains(QStringLiteral("QT_QPA_PLATFORM")) && !s.env.contains(QStringLiteral("DISPLAY")) &&
        !s.env.contains(QStringLiteral("WAYLAND_DISPLAY")))
        s.env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    s.env.insert(QStringLiteral("DOVRA_PRODUCT_DATA"), QStringLiteral(DOVRA_PRODUCT_DATA_FILE));
    s.env.insert(QStringLiteral("DOVRA_UI_SCRIPT"), script);
    s.env.insert(QStringLiteral("DOVRA_UI_LOG"), s.dir.filePath(QStringLiteral("ui.log")));
    s.env.insert(QStringLiteral("DOVRA_COMMON_DOCUMENTS"), s.dir.filePath(QStringLiteral("docs")));
    s.env.insert(QStringLiteral("DOVRA_CONFIG_DIR"), s.dir.filePath(QStringLiteral("cfg")));
    s.env.insert(QStringLiteral("DOVRA_MACHINE_REGISTRY"), s.dir.filePath(QStringLiteral("machine.ini")));
    s.env.insert(QStringLiteral("DOVRA_TRACE_FILE"), s.dir.filePath(QStringLiteral("trace.log")));
    s.env.insert(QStringLiteral("DOVRA_PLUGIN_OUTPUT"), s.dir.filePath(QStringLiteral("plugin.out")));

    if (Timed(QStringLiteral(ETSHOST_EXE),
              Host(s, {QStringLiteral("new-demo"), QStringLiteral("--type"), QString::number(kType),
                       QStringLiteral("--keys"), QString::number(kKeys)}),
              s.env) < 0)
        return 1;

    // The first edit writes the device's plug-in data and the program's
    // settings; the measured edits load them.
    pid_t pid = 0;
    bool ok = Edit(s) >= 0;
    pid = ProgramPid(s);
    ok = ok && pid > 0 && Edit(s) >= 0;
    ok = ok && Timed(QStringLiteral(BARE_WINDOW_EXE), {}, s.env) >= 0;

    Figures bare, resident, cold;
    for (int i = 0; ok && i < pairs; ++i) {
        const double b1 = Timed(QStringLiteral(BARE_WINDOW_EXE), {}, s.env);
        const double r = Edit(s);
        const double b2 = Timed(QStringLiteral(BARE_WINDOW_EXE), {}, s.env);
        EndProgram(s, pid);
        const double c = Edit(s);
        pid = ProgramPid(s);
        if (b1 < 0 || r < 0 || b2 < 0 || c < 0 || pid <= 0) {
            ok = false;
            break;
        }
        bare.ms.push_back(b1);
        resident.ms.push_back(r);
        bare.ms.push_back(b2);
        cold.ms.push_back(c);
    }
    EndProgram(s, pid);
    if (!ok) {
        std::fprintf(stderr, "bench_edit: a run failed\n");
        return 1;
    }
    std::printf("Edit of device type %d with %d keys until \"Beenden\" returned, %d pairs each\n", kType, kKeys,
                pairs);
    std::printf("floor: a bare Qt Widgets program that shows a main window with an MDI area and quits on the first\n"
                "  idle; it starts no host, reads no project, opens no channel and loads no device\n");
    Print("bare Qt program", bare, nullptr, 0);
    Print("edit, program resident", resident, &bare, 2);
    Print("edit, program cold", cold, &bare, 3);
    return 0;
}
