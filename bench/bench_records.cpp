// Reading and writing the record text of 100,000 typical records, compared
// with a plain line split (memchr for the line ends) over the same text.
// Prints MB/s, the ratios and the peak memory (counted at operator new).
#include "devicedata/DatenManager.h"

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <algorithm>
#include <random>
#include <string>

// --- allocation counting -------------------------------------------------------

namespace {

// g_current holds the requested bytes currently held through the replaced operator new, without
// the headers. g_peak holds the highest value g_current has reached since PeakAbove last reset it.
std::atomic<long long> g_current{0};
std::atomic<long long> g_peak{0};
// Each block carries kHeader bytes before the pointer handed out, and the first size_t of them
// stores the requested size.
constexpr std::size_t kHeader = 16;  // keeps the block 16-byte aligned

void* Allocate(std::size_t size)
{
    // Even a zero-byte request mallocs kHeader bytes, so p is non-null unless malloc fails, and
    // failure throws as operator new must.
    void* p = std::malloc(size + kHeader);
    if (p == nullptr)
        throw std::bad_alloc();
    *static_cast<std::size_t*>(p) = size;
    // fetch_add returns the previous value, so adding size gives the level that includes this
    // block: 100 current plus 40 requested gives 140.
    const long long now = g_current.fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
    long long peak = g_peak.load();
    // On failure, compare_exchange_weak reloads peak with the stored value. The loop ends once the
    // stored peak is at least now, so concurrent allocations can only raise it.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    return static_cast<char*>(p) + kHeader;
}

void Release(void* p) noexcept
{
    if (p == nullptr)
        return;
    void* block = static_cast<char*>(p) - kHeader;
    // The size is read back from the header that Allocate wrote, so every pointer released here
    // must have come from Allocate; every replaced new form routes there.
    g_current.fetch_sub(static_cast<long long>(*static_cast<std::size_t*>(block)));
    std::free(block);
}

}  // namespace

// Replacing the global forms sends all new and delete in the program, library containers included,
// through the counters.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
// The sized forms ignore their size argument and use the size stored in the header instead.
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

namespace {

using Manager = TDatenManager<TDatenStruktur>;
using Clock = std::chrono::steady_clock;

// Peak of the counted heap above the current level while f runs.
template <class F>
long long PeakAbove(F&& f)
{
    // Setting the peak to the current level makes the result the extra bytes held at f's highest
    // point, including memory freed before f returns: a base of 50 MB and a peak of 80 MB give 30
    // MB.
    const long long base = g_current.load();
    g_peak.store(base);
    f();
    return g_peak.load() - base;
}

template <class F>
double BestSeconds(int runs, F&& f)
{
    // Keeps the fastest run: times of 0.12, 0.10 and 0.11 s give 0.10.
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        f();
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        if (s < best)
            best = s;
    }
    return best;
}

std::string TypicalText(int count)
{
    // The fixed seed produces identical text on every run.
    std::mt19937 rng(2024);
    static const char* const names[] = {"Taste %d Überschrift", "Wippe %d links", "Raumtemperaturregler Süd",
                                        "Szene %d Wohnzimmer", "Schaltuhr %d", "Licht Küche %d",
                                        "Jalousie Büro %d", "Objekt%d", "Status-LED %d grün"};
    // Three of the ten texts are empty, and the first type fills four of ten slots, which weights
    // the random picks.
    static const char* const texts[] = {"", "", "", "Licht an", "Größe", "Heizung, Stufe 2", "Text \"kurz\"",
                                        "Grün", "12:30", "Außen"};
    static const Datentyp types[] = {806, 806, 806, 806, 111, 5008, 6551, 203, 1201, 1310};
    // The manager starts from an empty text of length 0 and is filled only through AddDatensatz.
    Manager m(static_cast<const char*>(""), 0);
    // A single structure is reused for every record; each field below is set in every iteration,
    // so no value carries over from the previous record.
    TDatenStruktur d;
    for (int i = 0; i < count; ++i) {
        char name[64];
        // snprintf truncates a name at 63 characters; a format without %d ignores the number.
        std::snprintf(name, sizeof name, names[rng() % 9], static_cast<int>(rng() % 40 + 1));
        d.Handle = 1000 + i;
        d.Name = name;
        d.Typ = types[rng() % 10];
        // The parent handle ranges from 1000 to 1000+i, so a record can be its own parent.
        d.Parent = 1000 + static_cast<int>(rng() % (i + 1));
        d.System = 1000;
        // About one record in five gets the next handle; for the last record that handle names no
        // record.
        d.Next = rng() % 5 == 0 ? 1000 + i + 1 : 0;
        int* params[] = {&d.Param1,  &d.Param2,  &d.Param3,  &d.Param4,  &d.Param5,  &d.Param6,  &d.Param7,
                         &d.Param8,  &d.Param9,  &d.Param10, &d.Param11, &d.Param12, &d.Param13, &d.Param14,
                         &d.Param15, &d.Param16, &d.Param17, &d.Param18, &d.Param19};
        for (int* p : params) {
            // Two of six parameters are 0, and the rest are 0–9, 0–255, -1000 to 68999, or 0 to
            // -99.
            switch (rng() % 6) {
            case 0:
            case 1:
                *p = 0;
                break;
            case 2:
                *p = static_cast<int>(rng() % 10);
                break;
            case 3:
                *p = static_cast<int>(rng() % 256);
                break;
            case 4:
                *p = static_cast<int>(rng() % 70000) - 1000;
                break;
            default:
                *p = -static_cast<int>(rng() % 100);
                break;
            }
        }
        bool* flags[] = {&d.Bool1, &d.Bool2, &d.Bool3, &d.Bool4, &d.Bool5,
                         &d.Bool6, &d.Bool7, &d.Bool8, &d.Bool9, &d.Bool10};
        for (bool* f : flags)
            *f = rng() % 3 == 0;
        d.String1 = texts[rng() % 10];
        d.String2 = texts[rng() % 10];
        d.String3 = rng() % 4 == 0 ? texts[rng() % 10] : "";
        d.String4.clear();
        d.String5 = rng() % 8 == 0 ? "Ende" : "";
        m.AddDatensatz(&d);
    }
    return m.Text(nullptr, nullptr);
}

}  // namespace

int main()
{
    constexpr int kRecords = 100000;
    const std::string text = TypicalText(kRecords);
    const double mb = static_cast<double>(text.size()) / 1e6;
    std::printf("records: %d, text: %.1f MB (%.0f bytes per line)\n", kRecords, mb,
                static_cast<double>(text.size()) / (kRecords + 2));

    // The ceiling: a plain line split.
    std::size_t lines = 0;
    // A final piece without a newline is not counted as a line.
    const double tSplit = BestSeconds(10, [&] {
        const char* p = text.data();
        const char* end = p + text.size();
        std::size_t n = 0;
        while (p < end) {
            const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
            if (lf == nullptr)
                break;
            p = static_cast<const char*>(lf) + 1;
            ++n;
        }
        lines = n;
    });
    if (lines != kRecords + 2)
        std::printf("unexpected line count %zu\n", lines);

    // Reading.
    // Reading, the container's destruction not counted.
    std::size_t read = 0;
    double tRead = 1e9;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = Clock::now();
        auto r = std::make_unique<Manager>(text.data(), static_cast<int>(text.size()));
        tRead = std::min(tRead, std::chrono::duration<double>(Clock::now() - t0).count());
        // The record count is kept from the last read.
        read = r->Count();
    }
    if (read != kRecords)
        std::printf("unexpected record count %zu\n", read);

    // Writing (into a memory stream, as the program writes its data).
    Manager m(text.data(), static_cast<int>(text.size()));
    rtl::TMemoryStream out;
    const double tWrite = BestSeconds(5, [&] { m.SaveToStream(&out, nullptr, nullptr); });
    // The round trip must be byte-identical: the records read and written back must reproduce the
    // text.
    if (out.Bytes() != text)
        std::printf("written text differs from the text read\n");

    // Peak memory: the records read from a memory stream holding the text,
    // and the text written from the records into a new memory stream.
    long long peakRead = 0;
    {
        rtl::TMemoryStream in;
        in.WriteString(text);
        // The manager is built from the stream and destroyed inside f, so the peak covers the
        // records while they are alive.
        peakRead = PeakAbove([&] { Manager r(&in); });
    }
    // This peak includes the buffer of the new memory stream.
    const long long peakWrite = PeakAbove([&] {
        rtl::TMemoryStream s;
        m.SaveToStream(&s, nullptr, nullptr);
    });
    const double size = static_cast<double>(text.size());

    // The rates are in decimal MB per second: 50 MB in 0.05 s gives 1000 MB/s.
    const double split = mb / tSplit;
    const double rd = mb / tRead;
    const double wr = mb / tWrite;
    std::printf("line split (memchr): %8.0f MB/s\n", split);
    std::printf("  (the floor finds the line ends only: it splits no fields and builds or writes no records)\n");
    std::printf("read:                %8.0f MB/s  = %.3f of the line split (target >= 0.25)\n", rd, rd / split);
    std::printf("write:               %8.0f MB/s  = %.2f of reading (target >= 1)\n", wr, wr / rd);
    // Adding 1.0 counts the text string, which is alive throughout.
    std::printf("peak memory, reading: %.1f MB for the records = %.2f x text; with the text itself %.2f x "
                "(target <= 3)\n",
                static_cast<double>(peakRead) / 1e6, static_cast<double>(peakRead) / size,
                static_cast<double>(peakRead) / size + 1.0);
    std::printf("peak memory, writing: %.1f MB for the text = %.2f x text; with the records %.2f x\n",
                static_cast<double>(peakWrite) / 1e6, static_cast<double>(peakWrite) / size,
                static_cast<double>(peakWrite + peakRead) / size);
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    // ru_maxrss is in kilobytes on Linux, so dividing by 1e3 gives MB.
    std::printf("max RSS of the process: %.1f MB\n", static_cast<double>(ru.ru_maxrss) / 1e3);
    return 0;
}
