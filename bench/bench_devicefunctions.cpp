// A display device with the largest push-button sensor (ten keys, every
// status object, every key "Dimmen") on a project of the host stand-in: the
// time of the branch's creation, and of its rebuild from the stored data per
// record with the memory per record.
//
// Then the switches as the user makes them: the main window with the project
// window of that device, each edit entered in the grid of the project window
// and what it posted served by the message loop. Each key pair to a rocker
// and back, the whole push-button branch off and on, and with every function
// on the controller and the extension unit off and on; then the largest
// device with every function on (ten keys, IR remote control, eight scenes,
// both time switches): the scene function and each time switch off and on
// again (100 times, or as often as the first argument says), with the
// records and objects before and after.
//
// Every switch is printed with the floor of its device, measured in the same
// run: the same grid edit of a parameter that switches no function.
#include "app/DaMo.h"
#include "bench/BenchProject.h"
#include "bench/BenchUtil.h"
#include "device/DevInstQelto.h"
#include "devicedata/DevInst.h"
#include "host/HostProject.h"
#include "mainwindow/FProjektierung.h"
#include "mainwindow/Main.h"
#include "platform/gridlib/Cell.h"
#include "platform/gridlib/DrawGridSE.h"
#include "platform/dovralib/QeltoSystem.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/tsfktdovra/TsFunktion.h"
#include "platform/ui/Modal.h"
#include "tests/fakes/DeviceMainWindow.h"
#include "tests/fakes/FakeFormVerw.h"
#include "tests/mainwindow/DemoMainWindow.h"
#include "tests/platform/TempDir.h"

#include <QApplication>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <memory>
#include <string>

namespace {

using benchutil::Clock;
using benchutil::Micros;
using benchutil::RecordCount;

std::size_t HeapBytes() { return mallinfo2().uordblks; }

std::size_t ObjectCount(TDeviceInstanz& dev)
{
    std::list<TDataBasis*> all;
    dev.GetAllPointerFromDatentyp(dtEtsObjekt, &all, nullptr, true);
    return all.size();
}

// What the switches of one kind took: the edit itself (the grid's call into
// the business object and all it does there) and the update of the window
// (the posted messages and the repaint); per edit.
struct Times {
    double edit = 0;
    double update = 0;
    int count = 0;
    double Total() const { return count > 0 ? (edit + update) / count : 0; }
};

void Settle() { DemoMainWindow::Settle(); }

// The main window with the project window of a demo device, loaded as the
// plug-in loads it for an edit: the switches and their floor go through its
// grid as a user's edits do.
struct BenchWindow : DemoMainWindow {
    bool Open(int typeNumber, int keys, const char* what)
    {
        host::DemoOptions options;
        options.typeNumber = typeNumber;
        options.keys = keys;
        // The size of a window a user works in: the tree and the grid side
        // by side, each with room for its rows.
        const std::string failure = DemoMainWindow::Open(options, 1000, 700);
        if (!failure.empty()) {
            std::printf("%s: %s\n", what, failure.c_str());
            return false;
        }
        return Device() != nullptr && Device()->GetPointerFromSystem() != nullptr;
    }

    TDeviceInstanzQelto* Device() const { return dynamic_cast<TDeviceInstanzQelto*>(main->AktDevInst); }

    // A grid edit as the user makes it: the object shown in the project
    // window (selected beforehand, not timed), the value entered in the row
    // of the parameter, and what the edit posted served by the message loop
    // with the window's repaint. The times in microseconds; false when the
    // row is not there or the edit is refused.
    bool Edit(TDataBasis* object, int paramNr, const std::string& value, Times* times = nullptr)
    {
        if (w->ShownObject() != object || !w->GridVisible()) {
            w->SelectNode(object);
            Settle();
        }
        if (w->ShownObject() != object || !w->GridVisible())
            return false;
        std::string row;
        for (int r = 0; r < w->DrawGrid->rowCount(); ++r)
            if (TCell* c = w->DrawGrid->GetCell(1, r); c && c->ParamNr == paramNr)
                if (TCell* name = w->DrawGrid->GetCell(0, r))
                    row = name->GetText();
        if (row.empty())
            return false;
        std::string reason;
        const auto t0 = Clock::now();
        const bool ok = w->RunScriptCommand("Zelle " + row + "=" + value, reason);
        const auto t1 = Clock::now();
        Settle();
        if (times) {
            times->edit += Micros(t0, t1);
            times->update += Micros(t1, Clock::now());
            ++times->count;
        }
        return ok;
    }

    // An edit and its way back.
    bool Switch(TDataBasis* object, int paramNr, const std::string& off, const std::string& on, Times& times)
    {
        return Edit(object, paramNr, off, &times) && Edit(object, paramNr, on, &times);
    }
};

// The parameters of the system object's grid.
constexpr int kTastsensor = 0, kRegler = 1, kNebenstelle = 2, kTastenhilfe = 7;
const int kFunktionen[3] = {3, 4, 5};  // scenes, time switch 1, time switch 2

// The floor of a switch: the same grid edit of the system object, of a
// parameter that switches no device function ("Tastenhilfe"), on the same
// device: what every edit costs whatever it changes.
bool Floor(BenchWindow& b, int rounds, Times& floor)
{
    TQeltoSystem* system = b.Device()->GetPointerFromSystem();
    for (int i = 0; i < rounds; ++i)
        if (!b.Switch(system, kTastenhilfe, "Ein", "Aus", floor))
            return false;
    return floor.Total() > 0;
}

// What the floor of the switches is, under each heading.
void PrintFloor()
{
    std::printf("  floor: the same grid edit of \"Tastenhilfe\", which switches no function: it builds, removes\n"
                "  and registers no records, objects or tree nodes\n");
}

// One line per switch: its time, the floor measured in the same run, and
// their ratio (the target is at most 3); then the parts of each.
void PrintSwitch(const char* name, const Times& t, const Times& floor)
{
    const double us = t.Total(), f = floor.Total();
    std::printf("  %s, per switch: %.0f us; floor %.1f us; ratio %.1f%s\n", name, us, f, f > 0 ? us / f : 0.0,
                f > 0 && us <= 3 * f ? "" : " (over 3)");
    std::printf("    of it the edit %.0f us (floor %.1f us), the window's update %.0f us (floor %.1f us)\n",
                t.edit / t.count, floor.edit / floor.count, t.update / t.count, floor.update / floor.count);
}

// Every key "Dimmen" with its status object, as a user sets them.
bool KeysDimmen(TDeviceInstanzQelto& dev, int pair)
{
    std::list<TDataBasis*> keys;
    dev.GetAllPointerFromDatentyp(dtTsTaste, &keys, nullptr, true);
    for (TDataBasis* object : keys) {
        auto* key = dynamic_cast<TTsTaste*>(object);
        if (!key)
            return false;
        if (pair > 0 && (key->GetTastenNummer() + 1) / 2 != pair)
            continue;
        if (!key->ParameterEingabe(0, "Dimmen") || !key->ParameterEingabe(1, "über Statusobjekt"))
            return false;
        Settle();
    }
    return true;
}

// On the device with ten keys: each key pair to a rocker and back, the whole
// push-button branch, the controller and the extension unit off and on, all
// through the grid of the project window, against the floor.
bool BenchSchalter(int rounds)
{
    BenchWindow b;
    if (!b.Open(86, 10, "switches"))
        return false;
    TDeviceInstanzQelto& dev = *b.Device();
    TQeltoSystem* system = dev.GetPointerFromSystem();
    if (!KeysDimmen(dev, 0))
        return false;
    auto* betaetigung = dynamic_cast<TTsBetaetigung*>(dev.GetPointerFromDatenTyp(system, dtTsBetaetigung));
    if (!betaetigung)
        return false;
    // Each pair to a rocker and back: the keys come back with "Schalten";
    // they are given "Dimmen" and their status objects again.
    Times pairs;
    for (int p = 1; p <= 5; ++p)
        if (!b.Switch(betaetigung, p - 1, "Wippe", "2 Tasten", pairs) || !KeysDimmen(dev, p))
            return false;
    const int branchRounds = std::min(rounds, 20);
    Times branch;
    for (int i = 0; i < branchRounds; ++i)
        if (!b.Switch(system, kTastsensor, "Nein", "Ja", branch))
            return false;
    // Scenes and time switches on as stored data have them.
    TDatenStruktur r = *dev.GetDatenSatz(system);
    for (TFeld f : {TFeld::Param9, TFeld::Param10, TFeld::Param11})
        SetFeldInt(r, f, 1);
    system->ReadDatenSatz(r);
    system->WriteDatenSatz(dev.GetDatenSatz(system));
    if (!b.Edit(system, kRegler, "Ja") || !b.Edit(system, kNebenstelle, "Ja"))
        return false;
    if (!dev.GetPointerFromDatenTyp(system, dtReglerFunktion) ||
        !dev.GetPointerFromDatenTyp(system, dtReglernebenstellenFunktion))
        return false;
    const std::size_t records = RecordCount(dev), objects = ObjectCount(dev), registered = dev.PointerList.size();
    Times regler, nebenstelle;
    for (int i = 0; i < rounds; ++i)
        if (!b.Switch(system, kRegler, "Nein", "Ja", regler) || !b.Switch(system, kNebenstelle, "Nein", "Ja", nebenstelle))
            return false;
    Times floor;
    if (!Floor(b, rounds, floor))
        return false;
    std::printf("switches through the grid: 10 keys, all \"Dimmen\" with status objects\n");
    PrintFloor();
    PrintSwitch("key pair (keys to rocker or back)", pairs, floor);
    PrintSwitch("push-button branch (off or on)", branch, floor);
    std::printf("controller and extension unit: every function on, %d switches off and on each\n", rounds);
    PrintSwitch("controller", regler, floor);
    PrintSwitch("extension unit", nebenstelle, floor);
    std::printf("  records %zu -> %zu, communication objects %zu -> %zu, registered objects %zu -> %zu\n", records,
                RecordCount(dev), objects, ObjectCount(dev), registered, dev.PointerList.size());
    return RecordCount(dev) == records && ObjectCount(dev) == objects && dev.PointerList.size() == registered;
}

// The push-button sensor of a device with ten keys: the branch's creation,
// the rebuild from the stored data and the whole load; false when a step
// failed.
bool BenchTastsensor()
{
    BenchProject p;
    if (!p.Open(86, 10, "push-button sensor"))
        return false;
    auto& cdi = *p.cdi;
    auto& record = p.record;
    auto& main = p.main;
    auto& form = p.form;
    auto& dev = p.dev;
    TQeltoSystem* system = dev->GetPointerFromSystem();

    // The branch's creation (its communication objects in the project too).
    if (!dev->DeleteTastsensorFunktion(system))
        return false;
    auto t0 = Clock::now();
    if (dev->CreateTastsensorFunktion(main.handle, system, true) != 1)
        return false;
    const double creation = Micros(t0, Clock::now());

    std::list<TDataBasis*> keys;
    dev->GetAllPointerFromDatentyp(dtTsTaste, &keys, nullptr, true);
    for (TDataBasis* object : keys) {
        auto* key = dynamic_cast<TTsTaste*>(object);
        if (!key || !key->ParameterEingabe(0, "Dimmen") || !key->ParameterEingabe(1, "über Statusobjekt"))
            return false;
    }
    if (!dev->WriteBlob())
        return false;

    // The rebuild from the stored data stream (as the device round trip
    // above: records, indexes, objects), kept alive to count its memory; and
    // once the whole load from the project, with its reads of the project.
    unsigned char* blob = nullptr;
    unsigned long size = 0;
    if (!cdi.BlobRead(&blob, &size, record.DeviceId))
        return false;
    std::string stored(reinterpret_cast<const char*>(blob), size);
    const std::size_t db = stored.find("<Version>");
    if (db == std::string::npos)
        return false;
    stored.erase(0, db);
    constexpr int kRounds = 5;
    double best = 1e12;
    double objects = 1e12;
    std::size_t bytes = 0;
    std::size_t records = 0;
    for (int round = 0; round < kRounds; ++round) {
        const std::size_t heap = HeapBytes();
        auto again = std::make_unique<TDeviceInstanzQelto>(&main, &record, &form);
        main.dev = again.get();
        again->DatenStream->WriteString(stored);
        t0 = Clock::now();
        std::list<int> handles;
        if (!again->CopyDBDatenToStruktur(&handles))
            return false;
        const auto t1 = Clock::now();
        again->EibHandle = std::make_unique<TEibHandle>(handles);
        again->EibHandle->BuildNewTable();
        again->InitDataMainStruktur();
        best = std::min(best, Micros(t0, Clock::now()));
        objects = std::min(objects, Micros(t1, Clock::now()));
        bytes = HeapBytes() - heap;
        records = handles.size();
        if (again->PointerList.size() != records)
            return false;
        main.dev = dev.get();
    }
    auto loaded = std::make_unique<TDeviceInstanzQelto>(&main, &record, &form);
    main.dev = loaded.get();
    t0 = Clock::now();
    if (!loaded->GetDataFromServer(main.handle, false))
        return false;
    const double load = Micros(t0, Clock::now());
    main.dev = dev.get();

    std::printf("push-button sensor: 10 keys, all \"Dimmen\" with status objects, %zu records\n", records);
    std::printf("  creation of the branch: %.0f us\n", creation);
    std::printf("  rebuild per record: %.2f us (best of %d; target under 20 us), of it the objects %.2f us\n",
                best / records, kRounds, objects / records);
    std::printf("  memory per record: %.2f KB (target under 2 KB)\n", bytes / 1024.0 / records);
    std::printf("  whole load from the project (blob, rebuild, alignment with the project): %.0f us\n", load);
    main.dev = nullptr;
    FormMain = nullptr;
    DM = nullptr;
    return true;
}

// Switches the scene function and each time switch off and on 100 times on
// the largest device through the grid; false when a step failed or
// something was left over.
bool BenchSzenenSchaltuhren(int rounds)
{
    BenchWindow b;
    if (!b.Open(118, 10, "scenes and time switches"))
        return false;
    TDeviceInstanzQelto& dev = *b.Device();
    TQeltoSystem* system = dev.GetPointerFromSystem();
    if (!dev.GetPointerFromDatenTyp(system, dtIrFernbedienung))
        return false;
    // The controller and its extension unit on as stored data hold them
    // (their units keep the sensor branch); scenes and time switches through
    // the grid.
    TDatenStruktur r = *dev.GetDatenSatz(system);
    r.Param7 = 1;
    r.Param8 = 1;
    system->ReadDatenSatz(r);
    for (int row : kFunktionen)
        if (!b.Edit(system, row, "Ja"))
            return false;
    const std::size_t records = RecordCount(dev);
    const std::size_t objects = dev.PointerList.size();
    Times total[3];
    for (int round = 0; round < rounds; ++round)
        for (int i = 0; i < 3; ++i)
            if (!b.Switch(system, kFunktionen[i], "Nein", "Ja", total[i]))
                return false;
    Times floor;
    if (!Floor(b, rounds, floor))
        return false;
    const std::size_t recordsAfter = RecordCount(dev);
    const std::size_t objectsAfter = dev.PointerList.size();
    std::printf("scenes and time switches: 10 keys, IR, every function on\n");
    PrintFloor();
    const char* const names[3] = {"scene function", "time switch 1", "time switch 2"};
    for (int i = 0; i < 3; ++i)
        PrintSwitch(names[i], total[i], floor);
    std::printf("  records before %zu, after %zu; objects before %zu, after %zu\n", records, recordsAfter, objects,
                objectsAfter);
    return records == recordsAfter && objects == objectsAfter;
}

}  // namespace
int main(int argc, char** argv)
{
    // The data module's actions need the application object.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    if (!BenchTastsensor()) {
        std::printf("push-button sensor: a step failed\n");
        return 1;
    }
    if (!BenchSchalter(rounds)) {
        std::printf("switches: a step failed or something was left over\n");
        return 1;
    }
    if (!BenchSzenenSchaltuhren(rounds)) {
        std::printf("scenes and time switches: a step failed or something was left over\n");
        return 1;
    }
    return 0;
}
