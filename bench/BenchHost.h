// What the benchmarks that drive the program through etshost share: a copy
// of the built program in a temporary folder with the environment of the
// whole-program tests, etshost runs timed to their end, a request delivered
// over the channel without etshost, the resident program found and ended by
// its process id, and the figures of a series.
//
// A benchmark ends only the program copies that it had etshost start: by the
// stop request, and by their process id where one does not end.
#pragma once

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
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/ets2cdi/CdiChannel.h"
#include "tests/platform/ProgramResources.h"

namespace benchhost {

struct Setup {
    QTemporaryDir dir;
    QString bin, exe, project;
    QProcessEnvironment env;
};

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The program copied into the setup's folder with the project `bench.etsdb`
// beside it and the environment of the whole-program tests: the UI script
// `script.txt` (written by the caller), settings, documents, trace and
// messages in that folder. False when the folder or the copy cannot be made.
inline bool Prepare(Setup& s, const QString& program, const QString& productData) {
    if (!s.dir.isValid()) return false;
    s.bin = s.dir.filePath(QStringLiteral("bin"));
    QDir().mkpath(s.bin);
    QDir().mkpath(s.dir.filePath(QStringLiteral("docs")));
    s.exe = s.bin + QStringLiteral("/dovra");
    if (!QFile::copy(program, s.exe)) return false;
    QFile(s.exe).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!CopyProgramResources(program, s.bin + QStringLiteral("/Dovra"))) return false;
    s.project = s.dir.filePath(QStringLiteral("bench.etsdb"));
    s.env = QProcessEnvironment::systemEnvironment();
    if (!s.env.contains(QStringLiteral("QT_QPA_PLATFORM")) && !s.env.contains(QStringLiteral("DISPLAY")) &&
        !s.env.contains(QStringLiteral("WAYLAND_DISPLAY")))
        s.env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    s.env.insert(QStringLiteral("DOVRA_PRODUCT_DATA"), productData);
    s.env.insert(QStringLiteral("DOVRA_UI_SCRIPT"), s.dir.filePath(QStringLiteral("script.txt")));
    s.env.insert(QStringLiteral("DOVRA_UI_LOG"), s.dir.filePath(QStringLiteral("ui.log")));
    s.env.insert(QStringLiteral("DOVRA_COMMON_DOCUMENTS"), s.dir.filePath(QStringLiteral("docs")));
    s.env.insert(QStringLiteral("DOVRA_CONFIG_DIR"), s.dir.filePath(QStringLiteral("cfg")));
    s.env.insert(QStringLiteral("DOVRA_MACHINE_REGISTRY"), s.dir.filePath(QStringLiteral("machine.ini")));
    s.env.insert(QStringLiteral("DOVRA_TRACE_FILE"), s.dir.filePath(QStringLiteral("trace.log")));
    s.env.insert(QStringLiteral("DOVRA_PLUGIN_OUTPUT"), s.dir.filePath(QStringLiteral("plugin.out")));
    return true;
}

// Runs a program to its end; the milliseconds it took, or -1 when it failed.
inline double Timed(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                    QString* out = nullptr) {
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
        std::fprintf(stderr, "%s %s ended with %d: %s\n", qPrintable(program), qPrintable(args.join(QLatin1Char(' '))),
                     p.exitCode(), p.readAllStandardError().constData());
        return -1;
    }
    return ms;
}

inline QStringList Host(const Setup& s, const QStringList& args) {
    return QStringList{QStringLiteral("--project"), s.project, QStringLiteral("--plugin"), s.exe} + args;
}

// The process id of the program that listens on the project's channel; 0
// when none does, or when it is not our copy of the program.
inline pid_t ProgramPid(const Setup& s) {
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

inline bool Alive(pid_t pid) { return pid > 0 && ::kill(pid, 0) == 0; }

inline bool WaitGone(pid_t pid, int ms) {
    QElapsedTimer t;
    t.start();
    while (Alive(pid)) {
        if (t.elapsed() > ms) return false;
        QThread::msleep(5);
    }
    return true;
}

// Delivers a request to the program that serves the project over its
// channel, as etshost does once it is connected: the program's calls are
// answered as etshost answers them, without its output. `ms` is the time
// from the request written to its answer, the connection made before it.
// Answers "result=R finished=F", empty when no answer came.
inline QString DeliverOverChannel(const Setup& s, const cdi::CdiMessage& request, double* ms = nullptr) {
    QLocalSocket socket;
    socket.connectToServer(cdi::ChannelNameFor(s.project.toStdString()));
    if (!socket.waitForConnected(5000)) return {};
    cdi::FrameReader reader;
    std::int64_t meters = 0;
    QElapsedTimer t;
    t.start();
    socket.write(cdi::EncodeFrame(request));
    socket.flush();
    while (t.elapsed() < 60000 && !reader.Broken()) {
        while (const auto m = reader.Next()) {
            if (m->kind == QLatin1String("answer")) {
                if (ms) *ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
                return QStringLiteral("result=%1 finished=%2").arg(m->ints.value(1)).arg(m->ints.value(0));
            }
            if (m->kind != QLatin1String("call")) continue;
            const QString what = m->texts.value(0);
            std::int64_t answer = 0;
            if (what == QLatin1String("meter-open"))
                answer = ++meters;
            else if (what == QLatin1String("meter-abort"))
                answer = 0;
            else if (what.startsWith(QLatin1String("meter-")) || what == QLatin1String("return"))
                answer = 1;
            cdi::CdiMessage reply;
            reply.kind = QStringLiteral("reply");
            reply.ints << answer;
            socket.write(cdi::EncodeFrame(reply));
            socket.flush();
        }
        if (socket.state() != QLocalSocket::ConnectedState && socket.bytesAvailable() == 0) return {};
        socket.waitForReadyRead(200);
        reader.Append(socket.readAll());
    }
    return {};
}

// Ends the resident program: the stop request, else by its process id.
inline void EndProgram(const Setup& s, const QString& etshost, pid_t pid) {
    if (pid <= 0) return;
    Timed(etshost, Host(s, {QStringLiteral("request"), QStringLiteral("stop")}), s.env);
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

// One line: median and range, and the ratio of the medians to the
// yardstick's with its target (none without a yardstick; a ratio without a
// target where it is 0).
inline void Print(const char* name, const Figures& f, const Figures* yardstick, double target) {
    std::printf("%-28s median %8.1f ms   range %8.1f .. %8.1f ms", name, f.Median(), f.Min(), f.Max());
    if (yardstick && yardstick->Median() > 0) {
        std::printf("   ratio %.2f", f.Median() / yardstick->Median());
        if (target > 0) std::printf(" (target %.0f)", target);
    }
    std::printf("\n");
}

}  // namespace benchhost
