// A display device with the largest push-button sensor (ten keys, every
// status object, every key "Dimmen") on a project of the host stand-in: the
// time of the branch's creation, of one key-pair switch (keys to rocker and
// back), and of its rebuild from the stored data per record with the memory
// per record.
#include "app/DaMo.h"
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

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::time_point t0, Clock::time_point t1)
{
    return std::chrono::duration<double, std::micro>(t1 - t0).count();
}

std::size_t HeapBytes() { return mallinfo2().uordblks; }

// The push-button sensor of a device with ten keys; false when a step failed.
bool BenchTastsensor()
{
    TempDir dir;
    ui::Modal().SetScripted(true);
    setenv("DOVRA_COMMON_DOCUMENTS", dir.Path().c_str(), 1);
    TDM dm;
    DM = &dm;
    dm.IniFile = dir.File("dovra.ini");
    dm.BlobFileDir = dir.File("BlobFile") + "/";
    dm.CharSetFile = DOVRA_DEFAULTS_DIR "/Cs01252.mzs";
    dm.DeviceTextFile = DOVRA_DEFAULTS_DIR "/Dl0407.dlg";
    host::ProductData product;
    std::string error;
    host::DemoOptions options;
    options.typeNumber = 86;
    options.keys = 10;
    const std::string project = dir.File("projekt.etsdb");
    if (!product.Load(DOVRA_PRODUCT_DATA, error) || !host::CreateDemoProject(project, product, options, error)) {
        std::printf("push-button sensor: no project: %s\n", error.c_str());
        return false;
    }
    TEts2Cdi cdi("244_ID", project);
    DAL_DEVICE record{};
    record.Size = sizeof record;
    if (cdi.DalGetDeviceData(1, -1, -1, -1, -1, -1, &record) != 0)
        return false;
    DeviceMainWindow main;
    FakeFormVerw form(1);
    main.cdi = &cdi;
    main.forms = {&form};
    FormMain = &main;

    auto dev = std::make_unique<TDeviceInstanzQelto>(&main, &record, &form);
    main.dev = dev.get();
    if (!dev->GetDataFromServer(main.handle, true))
        return false;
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
    ui::Modal().Reset();
    std::printf("push-button sensor: 10 keys, all \"Dimmen\" with status objects, %zu records\n", records);
    std::printf("  creation of the branch: %.0f us\n", creation);
    std::printf("  one pair switch (keys to rocker or back): %.0f us\n", switches / count);
    std::printf("  rebuild per record: %.2f us (best of %d; target under 20 us), of it the objects %.2f us\n",
                best / records, kRounds, objects / records);
    std::printf("  memory per record: %.2f KB (target under 2 KB)\n", bytes / 1024.0 / records);
    std::printf("  whole load from the project (blob, rebuild, alignment with the project): %.0f us\n", load);
    main.dev = nullptr;
    FormMain = nullptr;
    DM = nullptr;
    return true;
}

}  // namespace
int main(int argc, char** argv)
{
    // The data module's actions need the application object.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    return BenchTastsensor() ? 0 : 1;
}
