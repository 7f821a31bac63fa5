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
// tests (BenchHost.h).
#include <QCoreApplication>

#include <csignal>
#include <cstdio>

#include "bench/BenchHost.h"

namespace {

using namespace benchhost;

// The largest demo device: the type with the most functions, five key pairs.
constexpr int kType = 118;
constexpr int kKeys = 10;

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

void EndProgram(const Setup& s, pid_t pid) { benchhost::EndProgram(s, QStringLiteral(ETSHOST_EXE), pid); }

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
    if (!Prepare(s, QStringLiteral(DOVRA_EXE), QStringLiteral(DOVRA_PRODUCT_DATA_FILE))) return 1;
    // One "Beenden" per edit: a resident program takes the next line each time.
    QByteArray lines;
    for (int i = 0; i < 2 * pairs + 4; ++i) lines += "action ABeenden\n";
    if (!WriteFile(s.dir.filePath(QStringLiteral("script.txt")), lines)) return 1;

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
