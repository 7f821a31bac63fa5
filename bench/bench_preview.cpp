// The device preview of the largest display device (type 118, ten keys, pairs
// of keys and rockers, both display lines 20 characters, key help on), drawn
// offscreen: (a) a whole refresh, a selection and a render of the window into
// an image; (b) a selection change and a render; each against filling a blank
// image of the window's size in the same run. Then the counts of buttons,
// preview-data entries and line renderers after 1,000 selection changes
// against those after the first.
//
//   bench_preview [ROUNDS]   (default 1000; the test run takes a few)
#include "app/DaMo.h"
#include "bench/BenchUtil.h"
#include "devicedata/DevInst.h"
#include "host/HostProject.h"
#include "mainwindow/CtrlTree.h"
#include "mainwindow/FProjektierung.h"
#include "mainwindow/Main.h"
#include "platform/basicf/Datentyp.h"
#include "platform/tsfktdovra/TsFunktion.h"
#include "platform/ui/Modal.h"
#include "platform/win/WinApi.h"
#include "preview/PreviewManagerQelto.h"
#include "tests/platform/TempDir.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using benchutil::Clock;
using benchutil::Micros;

// Runs the program's message loop and Qt's event loop three times in turn, so work posted by an
// entry, selection or window opening has run before the caller continues.
void Settle()
{
    for (int i = 0; i < 3; ++i) {
        ProcessMessages();
        QApplication::processEvents();
    }
}

// Finds the first row of the parameter table whose name equals row and enters the value by its
// index. Returns false both when no row matches and when the entry is refused, so main treats
// either as a setup failure.
bool Enter(TDataBasis* object, const std::string& row, const std::string& value)
{
    const TParamTabelle& table = object->GetParamTabelle();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].Name == row) {
            const bool ok = object->ParameterEingabe(static_cast<int>(i), value);
            Settle();
            return ok;
        }
    return false;
}

// Holds the buttons summed over every preview image, the number of preview-data entries, and the
// line renderers that are present. The defaulted == compares all three, which decides the exit
// code.
struct Counts {
    int buttons = 0, entries = 0, lines = 0;
    bool operator==(const Counts&) const = default;
};

Counts Count(TPreviewManagerQelto* m)
{
    Counts c;
    for (TPreviewImage* image : m->Window()->Images())
        c.buttons += image->ButtonCount();
    for (const TPreviewData& e : m->PreviewDataList()) {
        ++c.entries;
        // The bool comparisons add as 0 or 1, so an entry with both lines adds 2 and an entry with
        // only Zeile1 adds 1.
        c.lines += (e.Zeile1 != nullptr) + (e.Zeile2 != nullptr);
    }
    return c;
}

// Takes the vector by value so sorting leaves the caller's samples untouched. With an even count
// it picks the upper middle: [1,2,3,9] gives v[2] = 3. An empty vector gives 0.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    // The overwrite flag is 0, so a platform already set in the environment is kept; otherwise the
    // offscreen platform lets the window be rendered without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // At least two rounds are run: "bench_preview 1" gives 2, and a non-numeric argument makes
    // atoi return 0, which also gives 2.
    const int rounds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 1000;

    TempDir dir;
    // Both variables point at the temporary directory and overwrite any values already in the
    // environment.
    setenv("DOVRA_COMMON_DOCUMENTS", dir.Path().c_str(), 1);
    setenv("DOVRA_CONFIG_DIR", dir.Path().c_str(), 1);
    ui::Modal().SetScripted(true);
    auto dm = std::make_unique<TDM>();
    dm->IniFile = dir.File("dovra.ini");
    auto main = std::make_unique<TFormMain>();
    main->LadeTexte();
    dm->CharSetFile = DOVRA_DEFAULTS_DIR "/Cs01252.mzs";
    dm->DeviceTextFile = DOVRA_DEFAULTS_DIR "/Dl0407.dlg";
    dm->PreviewImagesDir = DOVRA_PREVIEW_IMAGES "/";
    host::ProductData product;
    std::string error;
    host::DemoOptions options;
    options.typeNumber = 118;
    options.keys = 10;
    const std::string project = dir.File("demo.etsdb");
    // The demo project is created only once the product data has loaded; both failures report
    // through the same error string.
    if (!product.Load(DOVRA_PRODUCT_DATA, error) || !host::CreateDemoProject(project, product, options, error)) {
        std::fprintf(stderr, "demo project: %s\n", error.c_str());
        return 1;
    }
    main->EtsCdiLink = std::make_unique<TEts2Cdi_Extended1>(nullptr, "244_ID", false, project, "");
    if (!main->SetDevice(1, true)) {
        std::fprintf(stderr, "the demo device does not load\n");
        return 1;
    }
    main->ShowMainWindow();
    Settle();
    auto* w = dynamic_cast<TFormVerw*>(main->FormVerwAktiv);
    auto find = [&](const std::function<bool(TDataBasis*)>& pred) -> TDataBasis* {
        for (TTreeNode* n : w->Tree->AllNodes())
            if (n->Data() && pred(n->Data()))
                return n->Data();
        return nullptr;
    };
    // Returns the first object, in tree order, whose data type equals t, or null when no node has
    // one.
    auto ofType = [&](short t) { return find([t](TDataBasis* o) { return o->GetDatentyp() == t; }); };
    TDataBasis* display = ofType(dtQeltoDisplay);
    TDataBasis* system = ofType(dtQeltoSystem);
    TDataBasis* betaetigung = ofType(dtTsBetaetigung);
    // The entries short-circuit in order, so setup stops at the first failure; each row name must
    // equal a parameter table name exactly.
    if (!w || !display || !system || !betaetigung || !Enter(display, "Anzeigetext Zeile 1", "Willkommen im Büro!") ||
        !Enter(display, "Anzeigetext Zeile 2", "Raum 2.14 Konferenz") || !Enter(system, "Tastenhilfe", "Ein") ||
        !Enter(betaetigung, "Tastenpaar 2", "Wippe") || !Enter(betaetigung, "Tastenpaar 4", "Wippe")) {
        std::fprintf(stderr, "the device cannot be set up\n");
        return 1;
    }
    // The display comes first, then every key and rocker in tree order; round i uses selections[i
    // % size], so with the display and four keys round 7 selects index 2.
    std::vector<TDataBasis*> selections = {display};
    for (TTreeNode* n : w->Tree->AllNodes())
        if (n->Data() && (n->Data()->GetDatentyp() == dtTsTaste || n->Data()->GetDatentyp() == dtTsWippe))
            selections.push_back(n->Data());
    w->SelectNode(display);
    Settle();
    main->OpenPreview(false);
    Settle();
    // PreviewManager is read only after OpenPreview, and the window only after the manager has
    // been checked for null.
    auto* m = dynamic_cast<TPreviewManagerQelto*>(main->PreviewManager);
    if (!m || !m->Window()) {
        std::fprintf(stderr, "no preview\n");
        return 1;
    }
    TFDlgPreviewSensitive* window = m->Window();
    // Both images have the window's size, so the floor fill writes as many pixels as the render
    // target holds.
    const QSize size = window->size();
    QImage blank(size, QImage::Format_RGB32);
    QImage out(size, QImage::Format_RGB32);

    std::vector<double> fill, whole, change;
    Counts first, last;
    // The sink adds one pixel from the blank image and one from the rendered image each round, and
    // it is printed, so every fill and render has an observable result.
    unsigned sink = 0;
    for (int i = 0; i < rounds; ++i) {
        TDataBasis* object = selections[static_cast<std::size_t>(i) % selections.size()];
        auto t0 = Clock::now();
        // The fill value changes with i, so each round writes new contents.
        blank.fill(static_cast<uint>(i));
        auto t1 = Clock::now();
        fill.push_back(Micros(t0, t1));
        sink += blank.pixel(0, 0);

        t0 = Clock::now();
        // Measurement (a) is a call with null and true, then this round's object with false, then
        // clearing the output and rendering the window.
        m->UpdateData(nullptr, true);
        m->UpdateData(object, false);
        out.fill(0);
        window->render(&out);
        t1 = Clock::now();
        whole.push_back(Micros(t0, t1));

        // The next object is the one the following round selects; after the last index it wraps to
        // the display at index 0.
        TDataBasis* next = selections[static_cast<std::size_t>(i + 1) % selections.size()];
        t0 = Clock::now();
        m->UpdateData(next, false);
        out.fill(0);
        window->render(&out);
        t1 = Clock::now();
        change.push_back(Micros(t0, t1));
        sink += out.pixel(30, 30);
        // The first counts are taken after round 0's change and before its posted messages run;
        // the last counts are taken after every round's messages.
        if (i == 0)
            first = Count(m);
        ProcessMessages();  // the select requests the communication objects post
    }
    last = Count(m);
    const double f = Median(fill), a = Median(whole), b = Median(change);
    std::printf("preview %dx%d, %zu selections, %d rounds\n", size.width(), size.height(), selections.size(), rounds);
    std::printf("blank QImage::fill          median %8.1f us\n", f);
    std::printf("  (the floor fills an image of the window's size: it lays out and draws nothing, no picture,\n"
                "  no element, no text)\n");
    // A zero floor median prints a ratio of 0 rather than dividing by zero.
    std::printf("(a) whole refresh+select+render median %8.1f us  ratio %7.1f x  (target <= 1500 x)\n", a,
                f > 0 ? a / f : 0);
    std::printf("(b) selection change+render     median %8.1f us  ratio %7.1f x  (target <= 500 x)\n", b,
                f > 0 ? b / f : 0);
    std::printf("after the first change: buttons %d, entries %d, line renderers %d\n", first.buttons, first.entries,
                first.lines);
    std::printf("after %d changes:      buttons %d, entries %d, line renderers %d  %s\n", rounds, last.buttons,
                last.entries, last.lines, first == last ? "(equal)" : "(DIFFERENT)");
    // Only the low bit of the sink is printed.
    std::printf("(%u)\n", sink & 1u);
    main->FormDestroy();
    main.reset();
    dm.reset();
    // The exit code is 2 when the counts after the first and the last change differ, 1 when setup
    // fails, and 0 otherwise.
    return first == last ? 0 : 2;
}
