// A display device with the largest push-button sensor (ten keys, every
// status object, every key "Dimmen") on a project of the host stand-in: the
// time of the branch's creation, of one key-pair switch (keys to rocker and
// back), and of its rebuild from the stored data per record with the memory
// per record.
//
// On that device with every function on, the controller and the extension
// unit switched off and on through the system object: the time per switch and
// the counts of records and objects before and after.
//
// Then the largest device with every function on (ten keys, IR remote
// control, eight scenes, both time switches): the scene function and each
// time switch switched off and on again (100 times, or as often as the first
// argument says) through the grid, with the records and objects before and
// after.
//
// Every switch is printed with the floor of its device, measured in the same
// run: the same grid edit of a parameter that switches no function.
#include "app/DaMo.h"
#include "bench/BenchProject.h"
#include "bench/BenchUtil.h"
#include "device/DevInstQelto.h"
#include "devicedata/DevInst.h"
#include "host/HostProject.h"
#include "platform/dovralib/QeltoSystem.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/tsfktdovra/TsFunktion.h"
#include "platform/ui/Modal.h"
#include "tests/fakes/DeviceMainWindow.h"
#include "tests/fakes/FakeFormVerw.h"
#include "tests/platform/TempDir.h"

#include <QGuiApplication>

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

// The floor of a switch: the same grid edit of the system object, of a
// parameter that switches no device function ("Tastenhilfe"), on the same
// device: what every edit costs whatever it changes.
double Floor(TQeltoSystem* system, int rounds)
{
    double total = 0;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = Clock::now();
        if (!system->ParameterEingabe(7, "Ein") || !system->ParameterEingabe(7, "Aus"))
            return -1;
        total += Micros(t0, Clock::now());
    }
    return total / (2.0 * rounds);
}

// One line per switch: its time, the floor measured in the same run, and
// their ratio (the target is at most 3).
void PrintSwitch(const char* name, double us, double floor)
{
    std::printf("  %s, per switch: %.0f us; floor %.2f us; ratio %.0f%s\n", name, us, floor,
                floor > 0 ? us / floor : 0.0, floor > 0 && us <= 3 * floor ? "" : " (over 3)");
}

// The controller and the extension unit switched off and on through the
// system object's grid, `rounds` times each, on a device with every function on.
bool BenchRegler(TDeviceInstanzQelto& dev, int rounds)
{
    TQeltoSystem* system = dev.GetPointerFromSystem();
    if (!system)
        return false;
    // Scenes and time switches on as stored data have them.
    TDatenStruktur r = *dev.GetDatenSatz(system);
    for (TFeld f : {TFeld::Param9, TFeld::Param10, TFeld::Param11})
        SetFeldInt(r, f, 1);
    system->ReadDatenSatz(r);
    system->WriteDatenSatz(dev.GetDatenSatz(system));
    if (!system->ParameterEingabe(1, "Ja") || !system->ParameterEingabe(2, "Ja"))
        return false;
    if (!dev.GetPointerFromDatenTyp(system, dtReglerFunktion) ||
        !dev.GetPointerFromDatenTyp(system, dtReglernebenstellenFunktion))
        return false;
    const std::size_t records = RecordCount(dev), objects = ObjectCount(dev), registered = dev.PointerList.size();
    const int kSwitches = rounds;
    double regler = 0, nebenstelle = 0;
    for (int i = 0; i < kSwitches; ++i) {
        auto t0 = Clock::now();
        if (!system->ParameterEingabe(1, "Nein") || !system->ParameterEingabe(1, "Ja"))
            return false;
        auto t1 = Clock::now();
        if (!system->ParameterEingabe(2, "Nein") || !system->ParameterEingabe(2, "Ja"))
            return false;
        regler += Micros(t0, t1);
        nebenstelle += Micros(t1, Clock::now());
    }
    const double floor = Floor(system, kSwitches);
    std::printf("controller and extension unit: every function on, %d switches off and on each\n", kSwitches);
    PrintSwitch("controller", regler / (2 * kSwitches), floor);
    PrintSwitch("extension unit", nebenstelle / (2 * kSwitches), floor);
    std::printf("  records %zu -> %zu, communication objects %zu -> %zu, registered objects %zu -> %zu\n", records,
                RecordCount(dev), objects, ObjectCount(dev), registered, dev.PointerList.size());
    return RecordCount(dev) == records && ObjectCount(dev) == objects && dev.PointerList.size() == registered;
}

// The push-button sensor of a device with ten keys; false when a step failed.
bool BenchTastsensor(int rounds)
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
    auto* betaetigung = dynamic_cast<TTsBetaetigung*>(dev->GetPointerFromDatenTyp(system, dtTsBetaetigung));
    if (!betaetigung)
        return false;
    // Each pair to a rocker and back: the keys come back with "Schalten";
    // they are given "Dimmen" and their status objects again.
    double switches = 0;
    int count = 0;
    for (int p = 1; p <= 5; ++p) {
        t0 = Clock::now();
        if (!betaetigung->ParameterEingabe(p - 1, "Wippe") || !betaetigung->ParameterEingabe(p - 1, "2 Tasten"))
            return false;
        switches += Micros(t0, Clock::now());
        count += 2;
        for (int n : {2 * p - 1, 2 * p}) {
            keys.clear();
            dev->GetAllPointerFromDatentyp(dtTsTaste, &keys, nullptr, true);
            for (TDataBasis* object : keys)
                if (auto* key = dynamic_cast<TTsTaste*>(object); key && key->GetTastenNummer() == n)
                    if (!key->ParameterEingabe(0, "Dimmen") || !key->ParameterEingabe(1, "über Statusobjekt"))
                        return false;
        }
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

    // The whole branch switched off and on through the grid (nothing else
    // keeps it), against the floor of the same device.
    const int branchRounds = std::min(rounds, 20);
    double branch = 0;
    for (int i = 0; i < branchRounds; ++i) {
        t0 = Clock::now();
        if (!system->ParameterEingabe(0, "Nein") || !system->ParameterEingabe(0, "Ja"))
            return false;
        branch += Micros(t0, Clock::now());
    }
    const double floor = Floor(system, rounds);
    ui::Modal().Reset();
    if (!BenchRegler(*dev, rounds))
        return false;
    std::printf("push-button sensor: 10 keys, all \"Dimmen\" with status objects, %zu records\n", records);
    std::printf("  creation of the branch: %.0f us\n", creation);
    PrintSwitch("key pair (keys to rocker or back)", switches / count, floor);
    PrintSwitch("push-button branch (off or on)", branch / (2.0 * branchRounds), floor);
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
// the largest device; false when a step failed or something was left over.
bool BenchSzenenSchaltuhren(int rounds)
{
    BenchProject p;
    if (!p.Open(118, 10, "scenes and time switches"))
        return false;
    auto& main = p.main;
    auto& dev = p.dev;
    TQeltoSystem* system = dev->GetPointerFromSystem();
    if (!system || !dev->GetPointerFromDatenTyp(system, dtIrFernbedienung))
        return false;
    // The controller and its extension unit on as stored data hold them
    // (their units keep the sensor branch); scenes and time switches through
    // the grid: rows 3, 4 and 5.
    TDatenStruktur r = *dev->GetDatenSatz(system);
    r.Param7 = 1;
    r.Param8 = 1;
    system->ReadDatenSatz(r);
    const int rows[] = {3, 4, 5};
    for (int row : rows)
        if (!system->ParameterEingabe(row, "Ja"))
            return false;
    const std::size_t records = RecordCount(*dev);
    const std::size_t objects = dev->PointerList.size();
    const int kRounds = rounds;
    double total[3] = {0, 0, 0};
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < 3; ++i) {
            const auto t0 = Clock::now();
            if (!system->ParameterEingabe(rows[i], "Nein") || !system->ParameterEingabe(rows[i], "Ja"))
                return false;
            total[i] += Micros(t0, Clock::now());
        }
        ProcessMessages();
    }
    const double floor = Floor(system, kRounds);
    const std::size_t recordsAfter = RecordCount(*dev);
    const std::size_t objectsAfter = dev->PointerList.size();
    std::printf("scenes and time switches: 10 keys, IR, every function on\n");
    const char* const names[3] = {"scene function", "time switch 1", "time switch 2"};
    for (int i = 0; i < 3; ++i)
        PrintSwitch(names[i], total[i] / (2.0 * kRounds), floor);
    std::printf("  records before %zu, after %zu; objects before %zu, after %zu\n", records, recordsAfter, objects,
                objectsAfter);
    main.dev = nullptr;
    dev.reset();
    FormMain = nullptr;
    DM = nullptr;
    ui::Modal().Reset();
    return records == recordsAfter && objects == objectsAfter;
}

}  // namespace
int main(int argc, char** argv)
{
    // The data module's actions need the application object.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const bool tastsensor = BenchTastsensor(rounds);
    return tastsensor && BenchSzenenSchaltuhren(rounds) ? 0 : 1;
}
