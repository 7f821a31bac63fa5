// Device data streams of 1,000, 10,000 and 100,000 records through the
// device instance: parse into records and indexes, build the business
// objects, write every object back into its record and the records into the
// data stream again. Prints the time per record of each step, how the
// write-back grows from one size to the next, and the peak memory per record.
//
// Every size runs in a process of its own, so its peak memory is its own and
// the heap left over by a larger size does not hide the growth of a smaller;
// the sizes run in turn, three times over, and the best figures count.
// Arguments: the record counts to run (default 1000 10000 100000).
#include "devicedata/DevInst.h"
#include "tests/devicedata/FakeDevice.h"
#include "tests/fakes/FakeFormMain.h"
#include "tests/fakes/FakeFormVerw.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A field of /proc/self/status in KB ("VmRSS", "VmHWM"); -1 when unknown.
long StatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    return -1;
}

// Starts the peak of the resident memory afresh at what is resident now.
void ResetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// Records below 50 parents, so a parent has many children at every size.
std::string MakeStream(int records)
{
    std::string s = "#Handle,Name,Typ\r\n<Version>\r\nVersion=SX Version:0.05 Typ:MARVO/Dovra_116\r\n</Version>\r\n<DB>\r\n";
    s.reserve(s.size() + static_cast<std::size_t>(records) * 180);
    TDatenStruktur r;
    r.System = 1;
    for (int i = 1; i <= records; ++i) {
        r.Handle = i;
        r.Parent = i == 1 ? 0 : 1 + (i % 50);
        r.Typ = static_cast<short>(i == 1 ? 111 : (i % 3 == 0 ? 806 : 6560 + i % 7));
        r.Name = "Schaltobjekt Küche " + std::to_string(i);
        r.Param1 = i * 7;
        r.Param5 = -i;
        r.Bool2 = i % 2 == 0;
        r.String1 = "Größe " + std::to_string(i % 100);
        s += r.GetDatensatz() + "\r\n";
    }
    return s + "</DB>\r\n";
}

struct Figures {
    int records = 0;
    int rounds = 0;
    double parse = 1e18, objects = 1e18, writeBack = 1e18, total = 1e18;  // microseconds, best round
    long peakKb = -1;                                                     // growth over the start
    bool ok = false;
};

using Clock = std::chrono::steady_clock;

double Us(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::micro>(b - a).count();
}

// The rounds of one size; runs in the child process. A round of a few
// records first brings in the program's code, so the peak counts data only.
Figures Run(int records, const std::string& text, const std::string& warmUp)
{
    Figures f;
    f.records = records;
    // More rounds where a round is short: the best of them is less disturbed
    // by other work on the machine.
    f.rounds = records >= 100000 ? 4 : records >= 10000 ? 10 : 30;
    FakeFormMain main;
    FakeFormVerw form(1);
    DAL_DEVICE rec{};
    rec.DeviceId = 815;
    long start = 0;
    for (int round = -1; round < f.rounds; ++round) {
        if (round == 0) {
            ResetPeak();
            start = StatusKb("VmRSS");
        }
        FakeDevice dev(&main, &rec, &form);
        dev.DatenStream->WriteString(round < 0 ? warmUp : text);
        const auto t0 = Clock::now();
        std::list<int> handles;
        if (!dev.CopyDBDatenToStruktur(&handles))
            return f;
        dev.EibHandle = std::make_unique<TEibHandle>(handles);
        dev.EibHandle->BuildNewTable();
        const auto t1 = Clock::now();
        dev.InitDataMainStruktur();
        const auto t2 = Clock::now();
        dev.WriteAll();
        rtl::TMemoryStream out;
        dev.CopyStrukturDatenToDB(nullptr, &out);
        const auto t3 = Clock::now();
        if (round < 0)
            continue;
        if (dev.PointerList.size() != static_cast<std::size_t>(records))
            return f;
        if (round == 0)
            f.peakKb = StatusKb("VmHWM") - start;
        f.parse = std::min(f.parse, Us(t0, t1));
        f.objects = std::min(f.objects, Us(t1, t2));
        f.writeBack = std::min(f.writeBack, Us(t2, t3));
        f.total = std::min(f.total, Us(t0, t3));
    }
    f.ok = true;
    return f;
}

// Runs one size in a child process and takes its figures through a pipe.
Figures RunApart(int records)
{
    const std::string text = MakeStream(records);
    const std::string warmUp = MakeStream(50);
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0)
        return {};
    if (child == 0) {
        close(fds[0]);
        const Figures f = Run(records, text, warmUp);
        const bool written = write(fds[1], &f, sizeof f) == static_cast<ssize_t>(sizeof f);
        _exit(written && f.ok ? 0 : 1);
    }
    close(fds[1]);
    Figures f;
    const bool read_ = read(fds[0], &f, sizeof f) == static_cast<ssize_t>(sizeof f);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!read_ || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        f.ok = false;
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {1000, 10000, 100000};

    // The sizes run in turn, several times over: a pass disturbed by other
    // work on the machine does not decide a size's figures alone.
    constexpr int kPasses = 3;
    std::vector<Figures> all(sizes.size());
    for (int pass = 0; pass < kPasses; ++pass) {
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            if (sizes[i] <= 0)
                return 2;
            const Figures f = RunApart(sizes[i]);
            if (!f.ok) {
                std::printf("%8d failed\n", sizes[i]);
                return 1;
            }
            Figures& best = all[i];
            if (pass == 0) {
                best = f;
                continue;
            }
            best.parse = std::min(best.parse, f.parse);
            best.objects = std::min(best.objects, f.objects);
            best.writeBack = std::min(best.writeBack, f.writeBack);
            best.total = std::min(best.total, f.total);
            best.peakKb = std::max(best.peakKb, f.peakKb);
        }
    }

    std::printf("device round trip (per record; best round of %d passes)\n", kPasses);
    std::printf("%8s %10s %10s %12s %12s %12s\n", "records", "parse us", "objects us", "write-back us",
                "round trip us", "peak KB/rec");
    for (const Figures& f : all) {
        const int n = f.records;
        std::printf("%8d %10.2f %10.2f %12.2f %12.2f %12.2f\n", n, f.parse / n, f.objects / n, f.writeBack / n,
                    f.total / n, static_cast<double>(f.peakKb) / n);
    }
    std::printf("targets: round trip under 20 us per record, peak under 2 KB per record\n");
    std::printf("no floor: the times are per record, and the growth compares each size with the one before\n");
    for (std::size_t i = 1; i < all.size(); ++i) {
        const Figures& a = all[i - 1];
        const Figures& b = all[i];
        const double growth = (b.writeBack / b.records) / (a.writeBack / a.records);
        std::printf("write-back per record %d -> %d: %.2f times (linear: 1.00, target at most 1.50 per decade)\n",
                    a.records, b.records, growth);
    }
    return 0;
}
