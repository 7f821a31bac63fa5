// The group addresses of large projects: a demo project filled with 2,048,
// 32,768 and 65,536 group addresses, its device loaded into a project
// window (with the main groups, as an edit request does); then what the
// expansion of the folder waits for is timed: loading the middle and sub
// groups with their objects, and the expansion itself. Prints the load
// and expand times, the memory they take above the loaded device (the
// project before its group addresses are loaded), and the ratio of load and
// expand to a plain SQLite read of the same rows in the same run; then the
// proposal of a new group address over all of them, with its ratio to the
// plain read; then the tree of the group-address check's change dialog for
// one entry (all sub groups, the entry's target selected), with the peak
// memory it takes and its ratio to the plain read.
//
// Each size runs in child processes of their own (the program itself with the
// size as argument), so the memory figures do not mix; the best of three runs
// counts, and CPU times are printed beside the times, as the machine may be
// busy with other work.
#include "host/HostProject.h"
#include "mainwindow/CtrlTree.h"
#include "mainwindow/FProjektierung.h"
#include "platform/marvoetsh/GrpAdr.h"
#include "platform/ets2cdi/EtsDatabase.h"
#include "tests/fakes/DemoProject.h"
#include "tests/fakes/DeviceMainWindow.h"
#include "device/DevInstQelto.h"
#include "groupaddress/DlgGrpAddrChange.h"

#include <QApplication>

#include <sqlite3.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// CPU time of the process in ms (the machine may be busy with other work).
double CpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// Resident memory of the process in KB.
long RssKb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Peak resident memory of the process in KB since the last ResetPeak.
long PeakKb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmHWM:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

// Starts the peak anew from the present resident memory (false when the
// system does not allow it: then the peak of the whole run is read).
bool ResetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear.flush());
}

// The rows of the three group tables read as plainly as SQLite allows: one
// statement per table, every column taken into a vector.
double PlainRead(const std::string& path, std::size_t& rows, double& cpu)
{
    struct Row {
        sqlite3_int64 id, parent, number, type;
        std::string name;
    };
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return -1;
    const auto t0 = Clock::now();
    const double c0 = CpuMs();
    std::vector<Row> out;
    for (const char* sql : {"SELECT id, project_id, number, -1, name FROM main_group",
                            "SELECT id, main_group_id, number, -1, name FROM middle_group",
                            "SELECT id, middle_group_id, number, object_type, name FROM sub_group"}) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            out.push_back({sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1), sqlite3_column_int64(st, 2),
                           sqlite3_column_int64(st, 3),
                           reinterpret_cast<const char*>(sqlite3_column_text(st, 4))});
        sqlite3_finalize(st);
    }
    const auto t1 = Clock::now();
    cpu = CpuMs() - c0;
    rows = out.size();
    sqlite3_close(db);
    return Ms(t0, t1);
}

// One size in this process: prints one line of figures.
int RunOne(int count)
{
    int argc = 1;
    char name[] = "bench_groupaddress";
    char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    TempDir dir;
    auto dm = MakeTestDataModule(dir);
    DeviceMainWindow main;
    dm->MainWindowHandle = main.handle;
    DemoProject demo;
    demo.Create(dir, 118);
    if (demo.path.empty() || !demo.cdi)
        return 1;
    if (count > 0) {
        etsdb::Database db;
        std::string error;
        if (!db.Open(demo.path) || !host::FillGroupAddresses(db, count, error)) {
            std::fprintf(stderr, "fill failed: %s\n", error.c_str());
            return 1;
        }
    }
    main.cdi = demo.cdi.get();
    FormMain = &main;
    auto window = std::make_unique<TFormVerw>(nullptr, &main, 0);
    main.forms.push_back(window.get());
    auto dev = std::make_unique<TDeviceInstanzQelto>(&main, &demo.record, window.get());
    main.dev = dev.get();
    main.device = dev.get();
    window->SetDeviceInstanz(dev.get());
    // The device as an edit request loads it: main groups only.
    dm->GroupAddressLevels = 3;
    if (!dev->GetDataFromServer(main.handle, true))
        return 1;
    ProcessMessages();

    std::size_t rows = 0;
    double plainCpu = 0;
    const double plain = PlainRead(demo.path, rows, plainCpu);
    const long before = RssKb();
    const double c0 = CpuMs();
    const auto t0 = Clock::now();
    bool loaded = false;
    try {
        loaded = dev->LoadGrpAdr() != nullptr;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "load failed: %s\n", e.what());
    }
    const auto t1 = Clock::now();
    int nodes = 0;
    if (loaded && window->Tree->TopCount() > 1) {
        TTreeNode* folder = window->Tree->Top(window->Tree->TopCount() - 1);
        folder->setExpanded(true);
        nodes = static_cast<int>(window->Tree->AllNodes().size());
    }
    const auto t2 = Clock::now();
    const double cpu = CpuMs() - c0;
    const long after = RssKb();
    const double load = Ms(t0, t1), expand = Ms(t1, t2);
    int levels = 0;
    std::string proposal;
    const auto t3 = Clock::now();
    if (loaded)
        dev->GetNextHighestAndFreeGrpAddr(levels, proposal);
    const double propose = Ms(t3, Clock::now());

    // The change dialog of one check entry: its tree of every sub group,
    // with the highest address as the entry's target.
    double change = 0, changePeak = 0;
    int changeNodes = 0;
    if (loaded) {
        unsigned short highest = 0;
        for (const auto& [id, object] : dev->GrpAdrSubMap)
            if (auto* sub = dynamic_cast<TMarvoGrpAdrSub*>(object))
                highest = std::max(highest, sub->GetKomplettGrpAdr(0));
        TRecGroupAddrInfo entry;
        entry.Adresse = highest;
        entry.ObjektTyp = 1;
        entry.Ziel = highest;
        TNewGroupAddrList newAddresses;
        int result = 0;
        const long base = RssKb();
        ResetPeak();
        const auto t4 = Clock::now();
        {
            TFDlgGrpAddrChange dlg(nullptr, &entry, dev->GrpAdrMainMap, dev->GrpAdrSubMap, true, false,
                                   &newAddresses, &result);
            dlg.FormActivate();
            change = Ms(t4, Clock::now());
            changeNodes = dlg.Selected() ? static_cast<int>(dlg.SubList().size()) : -1;
            changePeak = (PeakKb() - base) / 1024.0;
        }
    }
    // N load expand total cpu plain plain-cpu memory ratio cpu-ratio rows nodes loaded propose
    // change change-peak change-subs
    std::printf("%d %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.2f %.2f %zu %d %d %.2f %.1f %.1f %d\n", count, load, expand,
                load + expand, cpu, plain, plainCpu, (after - before) / 1024.0,
                plain > 0 ? (load + expand) / plain : 0.0, plainCpu > 0 ? cpu / plainCpu : 0.0, rows, nodes,
                loaded ? 1 : 0, propose, change, changePeak, changeNodes);
    std::fflush(stdout);
    main.dev = nullptr;
    main.device = nullptr;
    window.reset();
    dev.reset();
    FormMain = nullptr;
    DM = nullptr;
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // --once: one run per size (the test run only sees that it works).
    const bool once = argc > 1 && std::string(argv[1]) == "--once";
    if (argc > 1 && !once)
        return RunOne(std::atoi(argv[1]));
    const int kRuns = once ? 1 : 3;
    std::printf("group addresses of a project of N group addresses, best of %d runs (each in a process of its own):\n"
                "load = middle and sub groups with their objects, expand = the folder, cpu = CPU time of both,\n"
                "plain = a plain SQLite read of the same rows, memory = growth above the loaded device,\n"
                "propose = the proposal of a new group address (p.ratio: to the plain read),\n"
                "change = the tree of the check's change dialog for one entry, change MB = its peak memory\n"
                "(c.ratio: to the plain read)\n", kRuns);
    std::printf("%7s %9s %9s %9s %8s %8s %9s %9s %6s %9s %7s %6s %10s %7s %9s %9s %7s\n", "N", "load ms", "expand ms",
                "total ms", "cpu ms", "plain ms", "plain cpu", "memory MB", "ratio", "cpu ratio", "rows", "nodes",
                "propose ms", "p.ratio", "change ms", "change MB", "c.ratio");
    std::fflush(stdout);
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return 1;
    int status = 0;
    for (int n : {2048, 32768, 65536}) {
        bool have = false, failed = false;
        double best[12] = {};
        double bestChange[3] = {};  // ms, MB, and its ratio to the plain read of its own run
        std::size_t rows = 0;
        int nodes = 0, loaded = 0, changeSubs = 0;
        for (int run = 0; run < kRuns && !failed; ++run) {
            const std::string command = std::string("'") + self + "' " + std::to_string(n) + " 2>/dev/null";
            FILE* child = popen(command.c_str(), "r");
            double v[12] = {};
            double c[3] = {};
            int count = 0;
            const int got = child ? std::fscanf(child, "%d %lf %lf %lf %lf %lf %lf %lf %lf %lf %zu %d %d %lf %lf %lf %d",
                                                &count, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8],
                                                &rows, &nodes, &loaded, &v[9], &c[0], &c[1], &changeSubs)
                                    : 0;
            const int st = child ? pclose(child) : -1;
            if (got != 17 || st != 0) {
                failed = true;
                break;
            }
            if (!have || v[2] < best[2])
                std::copy(v, v + 11, best);
            c[2] = v[4] > 0 ? c[0] / v[4] : 0.0;
            if (!have || c[0] < bestChange[0])
                std::copy(c, c + 3, bestChange);
            have = true;
        }
        if (failed || !have) {
            std::printf("%7d  failed\n", n);
            status = 1;
        } else {
            std::printf("%7d %9.1f %9.1f %9.1f %8.1f %8.1f %9.1f %9.1f %6.2f %9.2f %7zu %6d %10.2f %7.2f %9.1f %9.1f "
                        "%7.2f%s%s\n",
                        n, best[0], best[1], best[2], best[3], best[4], best[5], best[6], best[7], best[8], rows, nodes,
                        best[9], best[4] > 0 ? best[9] / best[4] : 0.0, bestChange[0], bestChange[1], bestChange[2],
                        loaded ? "" : "  (not loaded)",
                        changeSubs == n ? "" : "  (change dialog: target not selected)");
        }
        std::fflush(stdout);
    }
    return status;
}
