// The project report of the largest demo device (type 118, ten keys, every
// function of the system switched on, the keys through the key functions)
// written as a PDF file: the time of building the document and of writing
// the file, the pages and the time per page, the peak memory; against the
// floor in the same run: a plain QTextDocument holding the same text (no
// tables, no images) written by QPdfWriter. Target: at most 3 times the
// floor, peak memory under 300 MB.
//
//   bench_report [ROUNDS]     best of ROUNDS runs each (default 5)
#include "app/DaMo.h"
#include "bench/BenchUtil.h"
#include "devicedata/DevInst.h"
#include "host/HostProject.h"
#include "mainwindow/CtrlTree.h"
#include "mainwindow/FProjektierung.h"
#include "mainwindow/Main.h"
#include "mainwindow/Report.h"
#include "platform/basicf/DataBasis.h"
#include "platform/gridlib/DrawGridSE.h"
#include "platform/reportlib/MarvoReport.h"
#include "platform/tsfktdovra/TsFunktion.h"
#include "platform/ui/Modal.h"
#include "tests/platform/TempDir.h"

#include <QApplication>
#include <QPdfWriter>
#include <QTextDocument>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <memory>

namespace {

using benchutil::Clock;
using benchutil::Micros;

long PeakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Every function of the system on, each key with another key function and
// its status object; answers how many keys took a function.
int SwitchEverythingOn(TDeviceInstanz& dev, TFormVerw& w)
{
    TTreeNode* system = nullptr;
    for (TTreeNode* n : w.Tree->AllNodes())
        if (n->Data() && n->Data()->GetDatentyp() == dtQeltoSystem)
            system = n;
    if (!system)
        return 0;
    for (int row : {1, 2, 3, 4, 5})
        system->Data()->ParameterEingabe(row, "Ja");
    ProcessMessages();
    std::list<TDataBasis*> keys;
    dev.GetAllPointerFromDatentyp(dtTsTaste, &keys, nullptr, true);
    int used = 0, next = 1;
    for (TDataBasis* key : keys) {
        const std::vector<std::string>& functions = key->GetParamTabelle()[0].Auswahl;
        if (functions.size() < 2)
            continue;
        // The functions in turn, "keine Funktion" left out.
        const std::string& function = functions[static_cast<std::size_t>(next)];
        next = next + 1 < static_cast<int>(functions.size()) ? next + 1 : 1;
        if (key->ParameterEingabe(0, function))
            ++used;
        key->ParameterEingabe(1, key->GetParamTabelle()[1].Auswahl.back());
        ProcessMessages();
    }
    return used;
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    TempDir dir;
    ui::Modal().SetScripted(true);
    setenv("DOVRA_COMMON_DOCUMENTS", dir.Path().c_str(), 1);
    setenv("DOVRA_CONFIG_DIR", dir.Path().c_str(), 1);
    auto dm = std::make_unique<TDM>();
    dm->IniFile = dir.File("dovra.ini");
    dm->CharSetFile = DOVRA_DEFAULTS_DIR "/Cs01252.mzs";
    dm->DeviceTextFile = DOVRA_DEFAULTS_DIR "/Dl0407.dlg";
    host::ProductData product;
    std::string error;
    if (!product.Load(DOVRA_PRODUCT_DATA, error)) {
        std::printf("no product data: %s\n", error.c_str());
        return 1;
    }
    const std::string project = dir.File("demo.etsdb");
    host::DemoOptions options;
    options.typeNumber = 118;
    options.keys = 10;
    if (!host::CreateDemoProject(project, product, options, error)) {
        std::printf("no project: %s\n", error.c_str());
        return 1;
    }
    auto main = std::make_unique<TFormMain>();
    main->LadeTexte();
    main->EtsCdiLink = std::make_unique<TEts2Cdi_Extended1>(nullptr, "244_ID", false, project, "");
    if (!main->SetDevice(1, true)) {
        std::printf("the device does not load\n");
        return 1;
    }
    main->ShowMainWindow();
    ProcessMessages();
    auto* w = dynamic_cast<TFormVerw*>(main->FormVerwAktiv);
    if (!w || !main->AktDevInst) {
        std::printf("no project window\n");
        return 1;
    }
    const int keys = SwitchEverythingOn(*main->AktDevInst, *w);
    w->TreeExpandAll();
    ProcessMessages();
    const long peakBefore = PeakKb();

    // The report as the print-to-file command makes it, the document's
    // building and the file's writing timed apart.
    double build = 1e18, write = 1e18, floor = 1e18;
    int pages = 0, nodes = 0;
    std::uintmax_t bytes = 0, floorBytes = 0;
    std::string text;
    for (int round = 0; round < rounds; ++round) {
        TCharBitmaps bitmaps;
        main->BuildCharTableBitmaps(&bitmaps);
        RecSxVersionInfo header;
        const TRecCharTabInfo charInfo = report::CharTabInfo(
            report::CharTableText(main->AktDevInst->GetSxVersionInfo(header) ? &header : nullptr));
        TDrawGridSE grid(main.get());
        grid.hide();
        const std::string file = dir.File("bericht.pdf");
        TRecReportInfo info = report::ReportInfo(false, file);
        info.DeviceName = main->AktDevInst->GetDeviceName();
        TMarvoReport report(
            w->TreeNodes(), &grid, main->Handle(), info, [](int i) { return ImageListIcon(i).pixmap(16, 16); },
            &bitmaps, charInfo, 1);
        report.SetHeader(report::HeaderText("Demo-Projekt", "Demo-Gerät", "01.01.001", "Bemerkung"));
        const auto t0 = Clock::now();
        report.BuildDocument();
        pages = report.PageCount();
        const auto t1 = Clock::now();
        if (!report.WritePdf(file, TMarvoReport::DefaultPageLayout())) {
            std::printf("the report was not written\n");
            return 1;
        }
        const auto t2 = Clock::now();
        build = std::min(build, Micros(t0, t1));
        write = std::min(write, Micros(t1, t2));
        bytes = std::filesystem::file_size(file);
        nodes = w->TreeNodes()->Count();
        text = report.Document().toPlainText().toStdString();

        // The floor: the same text in a plain document.
        const std::string plainFile = dir.File("floor.pdf");
        const auto f0 = Clock::now();
        {
            QTextDocument plain;
            plain.setPlainText(QString::fromStdString(text));
            QPdfWriter writer(QString::fromStdString(plainFile));
            writer.setPageLayout(TMarvoReport::DefaultPageLayout());
            writer.setResolution(300);
            plain.print(&writer);
        }
        floor = std::min(floor, Micros(f0, Clock::now()));
        floorBytes = std::filesystem::file_size(plainFile);
    }
    const double total = build + write;
    std::printf("project report of type 118, 10 keys (%d with a key function), every function on: %d tree nodes,\n"
                "  %zu characters of text, best of %d\n",
                keys, nodes, text.size(), rounds);
    std::printf("  building the document: %.1f ms\n", build / 1000);
    std::printf("  writing the PDF file: %.1f ms (%ju bytes)\n", write / 1000, bytes);
    std::printf("  pages: %d, per page: %.2f ms\n", pages, pages ? total / 1000 / pages : 0.0);
    std::printf("  floor (plain QTextDocument of the same text by QPdfWriter): %.1f ms (%ju bytes)\n",
                floor / 1000, floorBytes);
    std::printf("    (the floor lays out and writes the same text: no tables, no pictures, no tree of the device to\n"
                "    walk)\n");
    std::printf("  ratio report / floor: %.2f (target at most 3)\n", total / floor);
    std::printf("  peak memory: %.1f MB (before the report %.1f MB; target under 300 MB)\n", PeakKb() / 1024.0,
                peakBefore / 1024.0);
    main->FormDestroy();
    main.reset();
    dm.reset();
    ui::Modal().Reset();
    return 0;
}
