// The group addresses of large projects: a demo project filled with 2,048,
// 32,768 and 65,536 group addresses (the last the whole space, 32 main groups
// of 8 middle groups of 256, without 0/0/0: 65,535), its device loaded into a project window (with
// the main groups, as an edit request does). Then, each with its time, CPU
// time and peak memory above what the process had before it:
//   plain    a plain SQLite read of the same rows: the floor;
//   device   the device loaded as an edit request does (its tree with the
//            group-address folder: main groups, or the ranges in the free view);
//   load     LoadGrpAdr: the middle and sub groups with their mirroring objects;
//   folder   expanding the folder (its main groups take their middle groups);
//   main     expanding one main group (in the full project its 8 middle groups
//            take their 256 sub groups each: 2,048 nodes);
//   propose  the proposal of a new group address over all of them;
//   change   the tree of the group-address check's change dialog for one
//            entry (all sub groups, the highest address as its target);
//   open     the choice of one communication object's group addresses
//            (TDlgSelGrpAddr) opened and shown with both lists filled: 16
//            addresses assigned, every other one offered;
//   search   the search of the last address in it;
// and each step as ratios to the floor (time and memory).
// The target: load with mirroring of the full project under 300 ms and 50 MB.
//
// Then the free view of the full project with 65,536 ranges (256 ranges of
// 256 addresses, each holding 255 ranges of one address): device, load,
// folder and main as above. Expanding the folder gives every range the sub
// groups it holds, down to the innermost range (the whole tree: the nodes it
// made are printed); main opens the first range of the range file, whose
// 255 ranges hold their sub groups by then (printed: the nodes it shows, its
// branch and the nodes the opening made, none). Target: opened and expanded
// (device + load + folder + main) within twice the time of the three levels
// of the same project.
//
// Last the end of an edit session over the full project: "Beenden" (the
// expanded nodes collected and stored with the data, the save copy written,
// the trees emptied) and "Verwerfen" (the project set back, the program
// ended with its windows), each in the program's main window after opening
// and expanding: three levels with the folder and 8 or all 32 main groups
// open, and the free view of 4,096, 16,384 and 65,536 ranges (as many
// addresses, 256 to a range that holds one range per further address) with
// the folder open. Each end is printed against opening and expanding the
// same in the same process (device loaded, window shown, expansions done).
// Targets: 32 main groups open at most 5 times 8 open, 16,384 ranges at most
// 5 times 4,096, and "Beenden" of all 32 main groups open at most the time
// of opening and expanding them. These compare the ends with each other and
// with the opening; they show a walk that grows with the square of the tree,
// not what a single walk costs against a floor.
//
// Last a new project window (command "Projektierungsfenster") as a copy of
// the window of the free view of 4,096, 16,384 and 65,536 ranges with every
// range open: its open ranges are filled and opened again in the copy. Each
// is printed against opening and expanding the same, and per 1,000 nodes
// (a copy that costs the same per node at every size grows with the tree).
//
// Each size runs in child processes of their own (the program itself with the
// size as argument), so the memory figures do not mix; the best of three runs
// counts, and CPU times are printed beside the times, as the machine may be
// busy with other work. Peak memory is the high-water mark of the resident
// set, reset before each step (/proc/self/clear_refs).
#include "host/HostProject.h"
#include "devicedata/GroupRangeIndex.h"
#include "mainwindow/CtrlTree.h"
#include "mainwindow/FProjektierung.h"
#include "platform/marvoetsh/GrpAdr.h"
#include "platform/ets2cdi/EtsDatabase.h"
#include "tests/fakes/DemoProject.h"
#include "tests/fakes/DeviceMainWindow.h"
#include "tests/mainwindow/DemoMainWindow.h"
#include "device/DevInstQelto.h"
#include "groupaddress/DlgGrpAddrChange.h"
#include "groupaddress/DlgSelGrpAddr.h"
#include "groupaddress/GroupAddressRange.h"
#include "groupaddress/GroupAddressRangeMngr.h"
#include "groupaddress/GrpAdrText.h"
#include "app/DaMo.h"
#include "app/MyRegistry.h"
#include "mainwindow/Main.h"
#include "platform/basicf/Datentyp.h"
#include "platform/win/FileIo.h"
#include "platform/win/Paths.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>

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

// The high-water mark of the resident set in KB, and its reset to what is
// resident now.
long PeakKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return RssKb();
}

void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// One measured step: time, CPU time, peak memory growth in MB.
struct Step {
    double ms = 0, cpu = 0, mb = 0;
};

template <class F>
Step Measure(F&& f)
{
    ResetPeak();
    const long before = RssKb();
    const double c0 = CpuMs();
    const auto t0 = Clock::now();
    f();
    Step s;
    s.ms = Ms(t0, Clock::now());
    s.cpu = CpuMs() - c0;
    s.mb = std::max(0L, PeakKb() - before) / 1024.0;
    return s;
}

// The rows of the three group tables read as plainly as SQLite allows: one
// statement per table, every column taken into a vector (held until the
// caller measured the memory).
struct PlainRow {
    sqlite3_int64 id, parent, number, type;
    std::string name;
};

bool PlainRead(const std::string& path, std::vector<PlainRow>& out)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return false;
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
    sqlite3_close(db);
    return true;
}

// The range export of the free view: `blocks` ranges of 256 addresses, each
// holding one range per address but its first (256 blocks: 65,536 ranges).
std::string RangeExport(int blocks = 256)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<GroupAddress-Export>\n";
    for (int block = 0; block < blocks; ++block) {
        const int start = block * 256;
        xml += "  <GroupRange Name=\"Bereich " + std::to_string(block) + "\" RangeStart=\"" + std::to_string(start) +
               "\" RangeEnd=\"" + std::to_string(start + 255) + "\">\n";
        for (int a = start + 1; a <= start + 255; ++a)
            xml += "    <GroupRange Name=\"Adresse " + std::to_string(a) + "\" RangeStart=\"" + std::to_string(a) +
                   "\" RangeEnd=\"" + std::to_string(a) + "\"/>\n";
        xml += "  </GroupRange>\n";
    }
    return xml + "</GroupAddress-Export>\n";
}
constexpr int kExportRanges = 256 * 256;

// The group addresses a project of size n holds: the whole space has 65,535
// (0/0/0 is no group address), so 65,536 stands for all of them.
int Addresses(int n) { return std::min(n, host::kMaxGroupAddresses); }

// The Qt application of one measurement in this process (offscreen unless
// the environment names another platform).
class BenchApplication {
    // Set before the application starts.
    [[maybe_unused]] int offscreen_ = setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int argc_ = 1;
    char name_[19] = "bench_groupaddress";
    char* argv_[2] = {name_, nullptr};
    QApplication app_{argc_, argv_};
};

// One size in this process: prints one line of figures. With `ranges` the
// project is in the free view of RangeExport (the steps after main are not
// run).
int RunOne(int count, bool ranges)
{
    BenchApplication app;
    TempDir dir;
    auto dm = MakeTestDataModule(dir);
    DeviceMainWindow main;
    // The program's main window answers the device's messages without
    // keeping them.
    main.record = false;
    dm->MainWindowHandle = main.handle;
    DemoProject demo;
    demo.Create(dir, 118);
    if (demo.path.empty() || !demo.cdi)
        return 1;
    if (count > 0) {
        etsdb::Database db;
        std::string error;
        if (!db.Open(demo.path) || !host::FillGroupAddresses(db, Addresses(count), error)) {
            std::fprintf(stderr, "fill failed: %s\n", error.c_str());
            return 1;
        }
    }
    main.cdi = demo.cdi.get();
    FormMain = &main;
    TGroupAddressRangeMngr mngr;
    main.rangeMngr = &mngr;
    if (ranges) {
        // Where the view command puts the view and the range file of the
        // project: the edit request reads them.
        DAL_PROJECT project{};
        project.Size = sizeof project;
        demo.cdi->DalGetProjectData(1, -1, &project);
        const std::string id = std::to_string(project.ProjectId);
        win::ForceDirectories(dm->GroupAddressDataDir);
        TMyRegistry reg;
        if (!win::WriteWholeFileAtomic(dm->GroupAddressDataDir + "/" + id + ".xml", RangeExport()) ||
            !reg.WriteIniInteger(dm->FreeGroupAddressIniFile, "Strategie", id, 2))
            return 1;
    }
    auto window = std::make_unique<TFormVerw>(nullptr, &main, 0);
    main.forms.push_back(window.get());
    auto dev = std::make_unique<TDeviceInstanzQelto>(&main, &demo.record, window.get());
    main.dev = dev.get();
    main.device = dev.get();
    window->SetDeviceInstanz(dev.get());
    // The device as an edit request loads it: main groups only (or the
    // ranges).
    dm->GroupAddressLevels = 3;
    bool opened = false;
    const Step device = Measure([&] {
        opened = dev->GetDataFromServer(main.handle, true);
        ProcessMessages();
    });
    if (!opened)
        return 1;
    main.grpAdrOrdner = dev->GrpAdrOrdner;

    bool loaded = false;
    const Step load = Measure([&] {
        try {
            loaded = dev->LoadGrpAdr() != nullptr;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "load failed: %s\n", e.what());
        }
    });
    TTreeNode* folder = nullptr;
    for (int i = 0; loaded && i < window->Tree->TopCount() && !folder; ++i)
        if (TDataBasis* o = window->Tree->Top(i)->Data(); o && o->GetDatentyp() == dtGrpAdrOrdner)
            folder = window->Tree->Top(i);
    const std::size_t beforeFolder = window->Tree->AllNodes().size();
    const Step expandFolder = Measure([&] {
        if (folder)
            folder->setExpanded(true);
    });
    const std::size_t beforeMain = window->Tree->AllNodes().size();
    // The first main group (the largest in a full project); in the free view
    // the first range of the range file, found by its object.
    TTreeNode* first = nullptr;
    if (folder && ranges) {
        const std::vector<TDataBasis*>* below = GroupRangesBelow(*dev, folder->Data());
        if (below && !below->empty())
            first = window->Tree->NodeOf(below->front());
    } else if (folder && folder->childCount() > 0) {
        first = folder->Child(0);
    }
    const Step expandMain = Measure([&] {
        if (first)
            first->setExpanded(true);
    });
    // The nodes the main step made.
    const int mainNodes = static_cast<int>(window->Tree->AllNodes().size() - beforeMain);
    // What the run set up goes before the data module it used.
    auto EndRun = [&] {
        main.rangeMngr = nullptr;
        main.grpAdrOrdner = nullptr;
        main.dev = nullptr;
        main.device = nullptr;
        window.reset();
        dev.reset();
        FormMain = nullptr;
        DM = nullptr;
        return 0;
    };
    if (ranges) {
        // The folder's expansion gives every range the sub groups it holds,
        // down to the innermost range: the first range is opened with its
        // nodes in place. What it shows and holds is counted in the tree.
        auto* range = first ? dynamic_cast<TGroupAddressRange*>(first->Data()) : nullptr;
        std::size_t branch = 0;
        std::vector<QTreeWidgetItem*> stack;
        if (first)
            stack.push_back(first);
        while (!stack.empty()) {
            QTreeWidgetItem* item = stack.back();
            stack.pop_back();
            for (int i = 0; i < item->childCount(); ++i) {
                ++branch;
                stack.push_back(item->child(i));
            }
        }
        // N ranges loaded opened first-start first-end shown branch folder-made main-made,
        // then ms cpu mb of device load folder main.
        std::printf("%d %zu %d %d %d %d %d %zu %zu %d", count, dev->GroupRangeOrder.size(), loaded ? 1 : 0,
                    range && first->isExpanded() ? 1 : 0, range ? range->GetRangeStart() : -1,
                    range ? range->GetRangeEnd() : -1, first ? first->childCount() : 0, branch,
                    beforeMain - beforeFolder, mainNodes);
        for (const Step& st : {device, load, expandFolder, expandMain})
            std::printf(" %.2f %.2f %.2f", st.ms, st.cpu, st.mb);
        std::printf("\n");
        std::fflush(stdout);
        return EndRun();
    }
    int levels = 0;
    std::string proposal;
    const Step propose = Measure([&] {
        if (loaded)
            dev->GetNextHighestAndFreeGrpAddr(levels, proposal);
    });
    // The change dialog of one check entry: its tree of every sub group,
    // with the highest address as the entry's target.
    int changeSubs = -1;
    const Step change = Measure([&] {
        if (!loaded)
            return;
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
        TFDlgGrpAddrChange dlg(nullptr, &entry, dev->GrpAdrMainMap, dev->GrpAdrSubMap, true, false, &newAddresses,
                               &result);
        dlg.FormActivate();
        changeSubs = dlg.Selected() ? static_cast<int>(dlg.SubList().size()) : -1;
    });
    // The choice of the group addresses of one communication object: 16
    // assigned, every other sub group offered.
    TEtsObjekt* objekt = nullptr;
    for (const auto& [handle, object] : dev->PointerList)
        if ((objekt = dynamic_cast<TEtsObjekt*>(object)) != nullptr)
            break;
    std::size_t left = 0, right = 0;
    int found = 0;
    std::unique_ptr<TDlgSelGrpAddr> sel;
    TDlgSelGrpAddr::TLinks links;
    std::string lastText;
    if (loaded && objekt) {
        int assigned = 0;
        unsigned short last = 0;
        for (const auto& [id, sub] : dev->GrpAdrSubMap)
            if (sub->GetDatentyp() == dtMarvoGrpAdrSub)
                last = std::max(last, sub->GetKomplettGrpAdr(0));
        for (const auto& [id, sub] : dev->GrpAdrSubMap)
            if (sub->GetDatentyp() == dtMarvoGrpAdrSub && sub->GetKomplettGrpAdr(0) != last && assigned < 16) {
                objekt->AddSubGroupLink(sub->GetEtsId(), sub->GetKomplettGrpAdr(0), false);
                ++assigned;
            }
        lastText = grpadr::GrpAddrString(last, false, true, false);
        links = objekt->GetSubGroupIds();
        QApplication::processEvents();
    }
    const Step open = Measure([&] {
        if (!loaded || !objekt)
            return;
        sel = std::make_unique<TDlgSelGrpAddr>(nullptr, &main, dm->GroupAddressLevels, objekt, &links,
                                               &dev->GrpAdrSubMap, dev->EtsGruppenAdressen);
        sel->show();
        QApplication::processEvents();
    });
    if (sel) {
        left = sel->SourceTexts().size();
        right = sel->DestTexts().size();
        QApplication::processEvents();
    }
    const Step search = Measure([&] {
        if (!sel)
            return;
        sel->edtGrpAddr->setText(QString::fromStdString(lastText));
        sel->btnSearchAddClick();
        QApplication::processEvents();
    });
    if (sel)
        found = sel->SelectedSourceTexts() == std::vector<std::string>{lastText} ? 1 : 0;
    sel.reset();
    // The floor last, in a fresh SQLite connection, so that it reuses no
    // memory the steps above freed and they none of its.
    std::size_t rows = 0;
    bool read = false;
    const Step plain = Measure([&] {
        std::vector<PlainRow> held;
        read = PlainRead(demo.path, held);
        rows = held.size();
    });
    // N rows loaded main-nodes change-subs left right found, then ms cpu mb of plain load folder main
    // propose change open search
    std::printf("%d %zu %d %d %d %zu %zu %d", count, rows, loaded && read ? 1 : 0, mainNodes, changeSubs, left, right,
                found);
    for (const Step& st : {plain, device, load, expandFolder, expandMain, propose, change, open, search})
        std::printf(" %.2f %.2f %.2f", st.ms, st.cpu, st.mb);
    std::printf("\n");
    std::fflush(stdout);
    return EndRun();
}


// One edit session in this process, in the program's main window: the
// project of `count` group addresses (in the free view: as many ranges),
// its device opened as an edit request opens it, the folder expanded and the
// first `mainGroups` main groups with it; then "Beenden" or, with `discard`,
// "Verwerfen" with the end of the program's windows, as the program then
// ends. With `newWindow` (free view) every range is expanded, and in place
// of an end a new project window is opened as a copy of it. Prints one line:
// nodes, then ms and CPU ms of opening and of the end (or the new window).
int RunSession(bool discard, bool ranges, int count, int mainGroups, bool newWindow = false)
{
    BenchApplication app;
    DemoMainWindow demo;
    host::DemoOptions options;
    options.typeNumber = 118;
    options.projectId = 1;
    // Opening is timed from the moment the project is complete.
    Clock::time_point t0;
    double c0 = 0;
    const std::string failure = demo.Open(
        options, 1000, 700,
        [&](TDM& dm) {
            if (!ranges)
                return;
            // Where the view command puts the view and the range file of the
            // project: the edit request reads them.
            const std::string id = std::to_string(options.projectId);
            win::ForceDirectories(dm.GroupAddressDataDir);
            TMyRegistry reg;
            win::WriteWholeFileAtomic(dm.GroupAddressDataDir + "/" + id + ".xml", RangeExport(count / 256));
            reg.WriteIniInteger(dm.FreeGroupAddressIniFile, "Strategie", id, 2);
        },
        [&](const std::string& project) -> std::string {
            etsdb::Database db;
            std::string error;
            if (!db.Open(project) || !host::FillGroupAddresses(db, Addresses(count), error))
                return "fill failed: " + error;
            c0 = CpuMs();
            t0 = Clock::now();
            return std::string();
        });
    if (!failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return 1;
    }
    TTreeView* tree = demo.w->Tree;
    TTreeNode* folder = nullptr;
    for (int i = 0; i < tree->TopCount() && !folder; ++i)
        if (tree->Top(i)->Data() && tree->Top(i)->Data()->GetDatentyp() == dtGrpAdrOrdner)
            folder = tree->Top(i);
    if (!folder)
        return 1;
    folder->setExpanded(true);
    for (int i = 0; i < mainGroups && i < folder->childCount(); ++i)
        folder->Child(i)->setExpanded(true);
    if (newWindow)
        demo.w->TreeExpandAll();
    DemoMainWindow::Settle();
    const double openMs = Ms(t0, Clock::now());
    const double openCpu = CpuMs() - c0;
    const std::size_t nodes = tree->AllNodes().size();
    if (!folder->isExpanded() || (mainGroups > 0 && !folder->Child(mainGroups - 1)->isExpanded()))
        return 1;
    if (newWindow) {
        const double c1 = CpuMs();
        const auto t1 = Clock::now();
        demo.dm->Action("AProjektierungsfenster")->trigger();
        DemoMainWindow::Settle();
        const double newMs = Ms(t1, Clock::now());
        const double newCpu = CpuMs() - c1;
        auto* copy = dynamic_cast<TFormVerw*>(demo.main->FormVerwAktiv);
        if (!copy || copy == demo.w || copy->Tree->AllNodes().size() != nodes)
            return 1;
        std::printf("%zu %.2f %.2f %.2f %.2f\n", nodes, openMs, openCpu, newMs, newCpu);
        std::fflush(stdout);
        return 0;
    }

    const double c1 = CpuMs();
    const auto t1 = Clock::now();
    demo.dm->Action(discard ? "AVerwerfen" : "ABeenden")->trigger();
    DemoMainWindow::Settle();
    if (discard) {
        demo.main->FormDestroy();
        demo.main.reset();
    }
    const double endMs = Ms(t1, Clock::now());
    const double endCpu = CpuMs() - c1;
    if (!discard && (demo.main->AktDevInst || tree->TopCount() > 0))
        return 1;
    std::printf("%zu %.2f %.2f %.2f %.2f\n", nodes, openMs, openCpu, endMs, endCpu);
    std::fflush(stdout);
    return 0;
}

// The ends of the sessions, each the best of `runs` in processes of their
// own, printed against opening and expanding the same and against their
// targets; false when one failed.
bool SessionEnds(const char* self, int runs)
{
    struct Case {
        const char* what;
        bool ranges;
        int count;
        int mainGroups;
    };
    const Case cases[] = {
        {"3 levels, 65536 addresses, 8 main groups open", false, 65536, 8},
        {"3 levels, 65536 addresses, 32 main groups open", false, 65536, 32},
        {"free view, 4096 ranges, folder open", true, 4096, 0},
        {"free view, 16384 ranges, folder open", true, 16384, 0},
        {"free view, 65536 ranges, folder open", true, 65536, 0},
    };
    constexpr int kCases = sizeof cases / sizeof cases[0];
    // Per case and end (Beenden, Verwerfen): open ms, open CPU, end ms, end CPU.
    double figures[kCases][2][4] = {};
    std::size_t nodes[kCases] = {};
    bool ok = true;
    std::printf("\nend of an edit session (program's main window), best of %d runs: per case the nodes of the\n"
                "tree, opening and expanding (ms, CPU ms), \"Beenden\" (expanded nodes stored) and \"Verwerfen\"\n"
                "(with the end of the windows), each with its ratio to the opening of the same run\n",
                runs);
    std::printf("  %-48s %7s %9s %9s %6s %9s %9s %6s\n", "case", "nodes", "open ms", "Beenden", "ratio", "open ms",
                "Verwerfen", "ratio");
    for (int c = 0; c < kCases; ++c) {
        for (int e = 0; e < 2; ++e) {
            bool have = false;
            for (int run = 0; run < runs; ++run) {
                const std::string command = std::string("'") + self + "' session " + (e ? "verwerfen " : "beenden ") +
                                            (cases[c].ranges ? "ranges " : "levels ") +
                                            std::to_string(cases[c].count) + " " +
                                            std::to_string(cases[c].mainGroups) + " 2>/dev/null";
                FILE* child = popen(command.c_str(), "r");
                double v[4] = {};
                std::size_t n = 0;
                const int got =
                    child ? std::fscanf(child, "%zu %lf %lf %lf %lf", &n, &v[0], &v[1], &v[2], &v[3]) : 0;
                const int st = child ? pclose(child) : -1;
                if (got != 5 || st != 0)
                    continue;
                // The best run is the one with the fastest end.
                if (!have || v[2] < figures[c][e][2])
                    std::copy(v, v + 4, figures[c][e]);
                nodes[c] = n;
                have = true;
            }
            if (!have) {
                ok = false;
                figures[c][e][2] = -1;
            }
        }
        const double* b = figures[c][0];
        const double* v = figures[c][1];
        std::printf("  %-48s %7zu %9.1f %9.1f %6.2f %9.1f %9.1f %6.2f\n", cases[c].what, nodes[c], b[0], b[2],
                    b[0] > 0 ? b[2] / b[0] : 0.0, v[0], v[2], v[0] > 0 ? v[2] / v[0] : 0.0);
        std::printf("  %-48s %7s %9.1f %9.1f %6s %9.1f %9.1f %6s\n", "  the same in CPU time", "", b[1], b[3], "",
                    v[1], v[3], "");
        std::fflush(stdout);
    }
    if (!ok) {
        std::printf("  a session failed (ends at -1.0)\n");
        return false;
    }
    // Case c against case d for end e, in time (i = 2) or CPU time (i = 3).
    auto ratio = [&](int c, int d, int e, int i) {
        return figures[d][e][i] > 0 ? figures[c][e][i] / figures[d][e][i] : 0.0;
    };
    // The ends write to disk: a busy disk stretches their times, not their
    // CPU times, which are printed beside them.
    std::printf("  32 main groups open against 8: Beenden %.2f, Verwerfen %.2f (target <= 5); CPU time %.2f, %.2f\n",
                ratio(1, 0, 0, 2), ratio(1, 0, 1, 2), ratio(1, 0, 0, 3), ratio(1, 0, 1, 3));
    std::printf("  16384 ranges against 4096: Beenden %.2f, Verwerfen %.2f (target <= 5); CPU time %.2f, %.2f\n",
                ratio(3, 2, 0, 2), ratio(3, 2, 1, 2), ratio(3, 2, 0, 3), ratio(3, 2, 1, 3));
    std::printf("  Beenden with 32 main groups open against opening and expanding them: %.2f (target <= 1); "
                "CPU time %.2f\n",
                figures[1][0][0] > 0 ? figures[1][0][2] / figures[1][0][0] : 0.0,
                figures[1][0][1] > 0 ? figures[1][0][3] / figures[1][0][1] : 0.0);
    std::fflush(stdout);
    return true;
}

// New project windows as copies of a free view with every range open, each
// the best of `runs` in a process of its own; false when one failed.
bool NewWindows(const char* self, int runs)
{
    std::printf("\nnew project window as a copy of the free view with every range open, best of %d runs:\n"
                "per case the nodes of the tree, opening and expanding (ms, CPU ms), the new window (ms, CPU ms)\n"
                "and the new window per 1000 nodes (ms, CPU ms)\n",
                runs);
    std::printf("  %-40s %7s %9s %9s %9s %9s %8s %8s\n", "case", "nodes", "open ms", "open cpu", "new ms", "new cpu",
                "ms/1000", "cpu/1000");
    bool ok = true;
    for (int count : {4096, 16384, 65536}) {
        double best[4] = {-1, -1, -1, -1};
        std::size_t nodes = 0;
        for (int run = 0; run < runs; ++run) {
            const std::string command =
                std::string("'") + self + "' session fenster ranges " + std::to_string(count) + " 0 2>/dev/null";
            FILE* child = popen(command.c_str(), "r");
            double v[4] = {};
            std::size_t n = 0;
            const int got = child ? std::fscanf(child, "%zu %lf %lf %lf %lf", &n, &v[0], &v[1], &v[2], &v[3]) : 0;
            const int st = child ? pclose(child) : -1;
            if (got != 5 || st != 0)
                continue;
            if (best[2] < 0 || v[2] < best[2])
                std::copy(v, v + 4, best);
            nodes = n;
        }
        const std::string what = "free view, " + std::to_string(count) + " ranges, all open";
        if (best[2] < 0) {
            std::printf("  %-40s failed\n", what.c_str());
            ok = false;
            continue;
        }
        const double per = nodes > 0 ? 1000.0 / static_cast<double>(nodes) : 0.0;
        std::printf("  %-40s %7zu %9.1f %9.1f %9.1f %9.1f %8.2f %8.2f\n", what.c_str(), nodes, best[0], best[1],
                    best[2], best[3], best[2] * per, best[3] * per);
        std::fflush(stdout);
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    // --once: one run per size (the test run only sees that it works).
    const bool once = argc > 1 && std::string(argv[1]) == "--once";
    if (argc > 2 && std::string(argv[1]) == "ranges")
        return RunOne(std::atoi(argv[2]), true);
    // session beenden|verwerfen|fenster levels|ranges N MAIN-GROUPS: one
    // session end, or (fenster) one new window as a copy.
    if (argc > 5 && std::string(argv[1]) == "session")
        return RunSession(std::string(argv[2]) == "verwerfen", std::string(argv[3]) == "ranges", std::atoi(argv[4]),
                          std::atoi(argv[5]), std::string(argv[2]) == "fenster");
    if (argc > 1 && !once)
        return RunOne(std::atoi(argv[1]), false);
    const int kRuns = once ? 1 : 3;
    std::printf("group addresses of a project of N group addresses, best of %d runs (each in a process of its own);\n"
                "per step: time ms, CPU ms, peak memory MB above the step's start; ratios to the plain read:\n"
                "plain = a plain SQLite read of the same rows (the floor), device = the device loaded as an edit\n"
                "request does (tree and group-address folder), load = LoadGrpAdr with mirroring,\n"
                "folder = expanding the folder, main = expanding the first main group (its nodes in 'nodes'),\n"
                "propose = the proposal of a new group address, change = the tree of the check's change dialog\n"
                "for one entry, open = the choice of an object's group addresses opened with both lists filled,\n"
                "search = the search of the last address in it. Target: load under 300 ms and 50 MB.\n",
                kRuns);
    std::fflush(stdout);
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return 1;
    const char* const names[] = {"plain", "device", "load", "folder", "main", "propose", "change", "open", "search"};
    constexpr int kSteps = 9;
    double levels65536 = -1;  // device + load + folder + main of the full project, three levels
    double levels65536Cpu = -1;  // the same in CPU time
    int status = 0;
    for (int n : {2048, 32768, 65536}) {
        bool have = false, failed = false;
        double best[3 * kSteps] = {};
        std::size_t rows = 0;
        int loaded = 0, nodes = 0, changeSubs = 0, found = 0;
        std::size_t left = 0, right = 0;
        for (int run = 0; run < kRuns && !failed; ++run) {
            const std::string command = std::string("'") + self + "' " + std::to_string(n) + " 2>/dev/null";
            FILE* child = popen(command.c_str(), "r");
            double v[3 * kSteps] = {};
            int count = 0;
            int got = child ? std::fscanf(child, "%d %zu %d %d %d %zu %zu %d", &count, &rows, &loaded, &nodes,
                                          &changeSubs, &left, &right, &found)
                            : 0;
            for (int i = 0; child && got >= 8 && i < 3 * kSteps; ++i)
                got += std::fscanf(child, "%lf", &v[i]);
            const int st = child ? pclose(child) : -1;
            if (got != 8 + 3 * kSteps || st != 0) {
                failed = true;
                break;
            }
            // The best run is the one with the fastest load.
            if (!have || v[6] < best[6])
                std::copy(v, v + 3 * kSteps, best);
            have = true;
        }
        if (failed || !have) {
            std::printf("N=%d  failed\n", n);
            status = 1;
            std::fflush(stdout);
            continue;
        }
        std::printf("N=%d  rows=%zu  nodes=%d%s%s\n", n, rows, nodes, loaded ? "" : "  (not loaded)",
                    changeSubs == Addresses(n) ? "" : "  (change dialog: target not selected)");
        std::printf("  choice: %zu offered, %zu assigned, last address %s\n", left, right,
                    found ? "found" : "NOT found");
        std::printf("  %-8s %9s %9s %9s %11s %10s\n", "step", "ms", "cpu ms", "peak MB", "time ratio", "mem ratio");
        const double floorMs = best[0], floorMb = best[2];
        for (int i = 0; i < kSteps; ++i) {
            const double ms = best[3 * i], cpu = best[3 * i + 1], mb = best[3 * i + 2];
            std::printf("  %-8s %9.1f %9.1f %9.1f", names[i], ms, cpu, mb);
            if (i > 0)
                std::printf(" %11.2f %10.2f", floorMs > 0 ? ms / floorMs : 0.0, floorMb > 0 ? mb / floorMb : 0.0);
            std::printf("\n");
        }
        if (n == 65536) {
            std::printf("  load of the full project: %.1f ms (target < 300), %.1f MB (target < 50)\n", best[6], best[8]);
            levels65536 = best[3] + best[6] + best[9] + best[12];
            levels65536Cpu = best[4] + best[7] + best[10] + best[13];
        }
        std::fflush(stdout);
    }

    // The free view of the full project with 65,536 ranges.
    {
        bool have = false, failed = false;
        double best[12] = {};
        std::size_t ranges = 0, branch = 0, folderNodes = 0;
        int loaded = 0, opened = 0, start = 0, end = 0, shown = 0, nodes = 0, count = 0;
        bool everyRunOpened = true;  // the first range, in each run
        for (int run = 0; run < kRuns && !failed; ++run) {
            const std::string command = std::string("'") + self + "' ranges 65536 2>/dev/null";
            FILE* child = popen(command.c_str(), "r");
            double v[12] = {};
            int got = child ? std::fscanf(child, "%d %zu %d %d %d %d %d %zu %zu %d", &count, &ranges, &loaded,
                                          &opened, &start, &end, &shown, &branch, &folderNodes, &nodes)
                            : 0;
            for (int i = 0; child && got >= 10 && i < 12; ++i)
                got += std::fscanf(child, "%lf", &v[i]);
            const int st = child ? pclose(child) : -1;
            if (got != 10 + 12 || st != 0) {
                failed = true;
                break;
            }
            everyRunOpened = everyRunOpened && opened;
            const double sum = v[0] + v[3] + v[6] + v[9];
            if (!have || sum < best[0] + best[3] + best[6] + best[9])
                std::copy(v, v + 12, best);
            have = true;
        }
        if (failed || !have) {
            std::printf("free view, %d ranges  failed\n", kExportRanges);
            status = 1;
        } else {
            std::printf("free view of N=65536 group addresses with %zu ranges%s; folder = its expansion, which gives\n"
                        "every range the sub groups it holds, down to the innermost range (%zu nodes made);\n"
                        "main = opening the first range",
                        ranges, loaded ? "" : "  (not loaded)", folderNodes);
            if (everyRunOpened) {
                std::printf(" [%d...%d]: %d nodes shown, %zu in its branch, %d made by opening it\n", start, end,
                            shown, branch, nodes);
            } else {
                std::printf(": NOT opened\n");
                status = 1;
            }
            std::printf("  %-8s %9s %9s %9s\n", "step", "ms", "cpu ms", "peak MB");
            const char* const steps[] = {"device", "load", "folder", "main"};
            for (int i = 0; i < 4; ++i)
                std::printf("  %-8s %9.1f %9.1f %9.1f\n", steps[i], best[3 * i], best[3 * i + 1], best[3 * i + 2]);
            const double sum = best[0] + best[3] + best[6] + best[9];
            std::printf("  opened and expanded (device+load+folder+main): ranges %.1f ms, three levels %.1f ms, "
                        "ratio %.2f (target <= 2)\n",
                        sum, levels65536, levels65536 > 0 ? sum / levels65536 : 0.0);
            // A busy machine stretches the times of one step more than of
            // another: the CPU times beside them.
            const double cpu = best[1] + best[4] + best[7] + best[10];
            std::printf("  the same in CPU time: ranges %.1f ms, three levels %.1f ms, ratio %.2f\n", cpu,
                        levels65536Cpu, levels65536Cpu > 0 ? cpu / levels65536Cpu : 0.0);
        }
        std::fflush(stdout);
    }
    if (!SessionEnds(self, kRuns))
        status = 1;
    if (!NewWindows(self, kRuns))
        status = 1;
    return status;
}
