// A device data stream of 5,000 records through the device instance: parse
// into records and indexes, build the business objects, write the data stream
// again. Prints the time per record and the memory it takes.
#include "devicedata/DevInst.h"
#include "tests/devicedata/FakeDevice.h"
#include "tests/fakes/FakeFormMain.h"
#include "tests/fakes/FakeFormVerw.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

long PeakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

std::string MakeStream(int records)
{
    std::string s = "#Handle,Name,Typ\r\n<Version>\r\nVersion=SX Version:0.05 Typ:MARVO/Dovra_116\r\n</Version>\r\n<DB>\r\n";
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

}  // namespace

int main()
{
    constexpr int kRecords = 5000;
    constexpr int kRounds = 5;
    const std::string text = MakeStream(kRecords);
    FakeFormMain main;
    FakeFormVerw form(1);
    DAL_DEVICE rec{};
    rec.DeviceId = 815;

    const long before = PeakKb();
    double best = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        FakeDevice dev(&main, &rec, &form);
        dev.DatenStream->WriteString(text);
        const auto t0 = std::chrono::steady_clock::now();
        std::list<int> handles;
        if (!dev.CopyDBDatenToStruktur(&handles))
            return 1;
        dev.EibHandle = std::make_unique<TEibHandle>(handles);
        dev.EibHandle->BuildNewTable();
        dev.InitDataMainStruktur();
        dev.WriteAll();
        rtl::TMemoryStream out;
        dev.CopyStrukturDatenToDB(nullptr, &out);
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::micro>(t1 - t0).count());
        if (dev.PointerList.size() != static_cast<std::size_t>(kRecords))
            return 1;
    }
    const long after = PeakKb();
    std::printf("device round trip: %d records, %.0f bytes of stream\n", kRecords, static_cast<double>(text.size()));
    std::printf("  time per record: %.2f us (best of %d; target under 20 us)\n", best / kRecords, kRounds);
    std::printf("  peak memory growth: %ld KB, %.2f KB per record (target under 2 KB)\n", after - before,
                static_cast<double>(after - before) / kRecords);
    return 0;
}
