// The time-switch editors offscreen: the room-temperature editor opened on 28
// anzahl, sorted by each column and closed with OK, and the editor of time
// switches 1 and 2 on two full tables of 14, switched 100 times; each against
// the same editor on empty tables in the same run. Prints the median of each
// and the cost per row, (full - empty) / rows, and a switch against opening
// the empty editor. Argument: the rounds (default 21).
#include "platform/ui/Modal.h"
#include "timeswitch/DlgRaumtempSchaltuhr.h"
#include "timeswitch/DlgSchaltuhr.h"

#include <QApplication>
#include <QComboBox>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Microseconds of one call, median over the rounds.
double Zeit(int runden, const std::function<void()>& f)
{
    std::vector<double> t;
    for (int i = 0; i < runden; ++i) {
        const auto t0 = Clock::now();
        f();
        t.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    return Median(t);
}

TMapSchaltDaten Raumtemp(int anzahl)
{
    TMapSchaltDaten map;
    for (int k = 1; k <= anzahl; ++k)
        map[k] = {static_cast<uint16_t>((k * 7) % 24), static_cast<uint16_t>((k * 13) % 60),
                  static_cast<int16_t>(1 + k % 10), 0, static_cast<int16_t>(1 + k % 4)};
    return map;
}

TMapSchaltuhrDaten Schaltuhr(int anzahl)
{
    TMapSchaltuhrDaten map;
    for (int k = 1; k <= anzahl; ++k)
        map[k] = {static_cast<uint16_t>((k * 5) % 24), static_cast<uint16_t>((k * 11) % 60),
                  static_cast<int16_t>(1 + k % 10), 0, static_cast<int16_t>(k % 2)};
    return map;
}

// Opens, sorts by each column, OK.
void RaumtempRunde(int anzahl)
{
    TMapSchaltDaten map = Raumtemp(anzahl);
    TDlgRaumtempSchaltuhrDaten dlg(nullptr, nullptr, nullptr, &map, false);
    for (int c = 0; c < 4; ++c)
        dlg.LvSchaltzeitenColumnClick(c);
    dlg.BtnOkClick();
}

}  // namespace

int main(int argc, char** argv)
{
    const int runden = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    QApplication app(argc, argv);
    ui::Modal().SetScripted(true);

    // Warm-up: the first dialog loads fonts and styles.
    RaumtempRunde(28);

    const double rtLeer = Zeit(runden, [] { RaumtempRunde(0); });
    const double rtVoll = Zeit(runden, [] { RaumtempRunde(28); });
    const double rtZeile = (rtVoll - rtLeer) / 28;
    std::printf("Raumtemperatur-Editor (öffnen, 4 Sortierungen, OK): leer %.0f µs, 28 Zeilen %.0f µs\n", rtLeer,
                rtVoll);
    std::printf("  je Zeile: %.1f µs (Grenze 50 µs, Verhältnis %.2f)\n", rtZeile, rtZeile / 50.0);
    std::printf("  (Boden jedes Editors: derselbe Editor auf leeren Tabellen, ebenso bedient; er zeigt, sortiert\n"
                "  und schreibt keine Zeile)\n");

    const double tsLeer = Zeit(runden, [] {
        TMapSchaltuhrDaten a, b;
        TDlgSchaltuhrDaten dlg(nullptr, nullptr, nullptr, {}, {{1, &a}, {2, &b}}, false);
        dlg.BtnOkClick();
    });
    const double tsVoll = Zeit(runden, [] {
        TMapSchaltuhrDaten a = Schaltuhr(14), b = Schaltuhr(14);
        TDlgSchaltuhrDaten dlg(nullptr, nullptr, nullptr, {}, {{1, &a}, {2, &b}}, false);
        dlg.BtnOkClick();
    });
    const double tsZeile = (tsVoll - tsLeer) / 14;
    std::printf("Schaltuhr-Editor (öffnen, OK): leer %.0f µs, 14 Zeilen %.0f µs\n", tsLeer, tsVoll);
    std::printf("  je Zeile: %.1f µs (Grenze 50 µs, Verhältnis %.2f)\n", tsZeile, tsZeile / 50.0);

    TMapSchaltuhrDaten a = Schaltuhr(14), b = Schaltuhr(14);
    TDlgSchaltuhrDaten dlg(nullptr, nullptr, nullptr, {}, {{1, &a}, {2, &b}}, false);
    std::vector<double> wechsel;
    for (int i = 0; i < 100; ++i) {
        dlg.CbxSchaltuhr->setCurrentIndex(1 - dlg.CbxSchaltuhr->currentIndex());
        const auto t0 = Clock::now();
        dlg.CbxSchaltuhrChange();
        wechsel.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    const double wechselMedian = Median(wechsel);
    std::printf("Wechsel der Schaltuhr (100, zwei volle Tabellen): Median %.0f µs\n", wechselMedian);
    std::printf("  gegen leeren Editor öffnen %.0f µs: Verhältnis %.3f (Grenze 0.25)\n", tsLeer,
                wechselMedian / tsLeer);
    std::printf("  (der Boden baut Fenster und Steuerelemente auf und schreibt mit OK zwei leere Tabellen; er\n"
                "  füllt keine Zeile)\n");
    return 0;
}
