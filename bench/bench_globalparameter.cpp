// The global-parameter transfer at its largest: a project of 251 display
// devices of one kind (type 116), the display lines of the first copied into
// the other 250: each target read, backed up into a file, rewritten, written
// back and its "DeviceId" parameter set twice; the backups are made durable
// together before the first device changes. Prints the total and the time
// per device, the peak memory, and the ratio to the floor: a plain BlobRead
// and BlobWrite of the same 250 devices in the same run. Target: under 5
// times the floor and 20 ms per device. A second floor writes data that
// differ from the stored ones, the write the transfer cannot do without.
// Argument: the number of target devices (default 250; the test run takes a
// few).
#include "app/DaMo.h"
#include "bench/BenchProject.h"
#include "bench/BenchUtil.h"
#include "device/DevInstQelto.h"
#include "devicedata/DevInst.h"
#include "host/HostProject.h"
#include "options/GlobalParameter.h"
#include "platform/basicf/Datentyp.h"
#include "platform/dovralib/QeltoSystem.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/ets2cdi/EtsDatabase.h"
#include "platform/ets2ext/Ets2Ext.h"
#include "platform/rtl/Classes.h"
#include "platform/ui/Modal.h"
#include "platform/win/FileIo.h"
#include "platform/win/Paths.h"
#include "tests/fakes/DeviceMainWindow.h"
#include "tests/fakes/FakeFormVerw.h"
#include "tests/platform/TempDir.h"

#include <QGuiApplication>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace {

using benchutil::Clock;
using benchutil::Micros;

bool Fehler(const char* was)
{
    std::printf("global-parameter benchmark: %s\n", was);
    return false;
}

// A backup file written as the main window writes it.
bool Sichern(const std::string& bytes, const std::string& file, int& error)
{
    if (!win::DirectoryExists(win::ExtractFileDir(file)) && !win::ForceDirectories(win::ExtractFileDir(file), &error))
        return false;
    return win::WriteWholeFileAtomic(file, bytes, win::Sync::Later, &error);
}

// Times each road of the transfer, for the breakdown.
struct Gemessen : globalparam::IGlobalParamZiel {
    explicit Gemessen(globalparam::IGlobalParamZiel& z) : ziel(z) {}
    template <class F>
    auto Zeit(double& summe, F f)
    {
        const auto t0 = Clock::now();
        auto r = f();
        summe += Micros(t0, Clock::now());
        return r;
    }
    bool BlobRead(int id, std::string& b) override { return Zeit(lesen, [&] { return ziel.BlobRead(id, b); }); }
    bool BlobWrite(int id, const std::string& b) override
    {
        return Zeit(schreiben, [&] { return ziel.BlobWrite(id, b); });
    }
    int SetDeviceParam(int id, const std::string& n, int v) override
    {
        return Zeit(parameter, [&] { return ziel.SetDeviceParam(id, n, v); });
    }
    bool SaveBackup(const std::string& b, const std::string& f, int& error) override
    {
        return Zeit(sichern, [&] { return ziel.SaveBackup(b, f, error); });
    }
    std::vector<bool> BackupsDurable(const std::vector<std::string>& f) override
    {
        return Zeit(sync, [&] { return ziel.BackupsDurable(f); });
    }
    bool FileExists(const std::string& f) override { return ziel.FileExists(f); }
    globalparam::IGlobalParamZiel& ziel;
    double lesen = 0, schreiben = 0, parameter = 0, sichern = 0, sync = 0;
};

long PeakKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

bool Run(int targets)
{
    TempDir dir;
    TDM dm;
    SetUpBenchDM(dm, dir);
    host::ProductData product;
    std::string error;
    host::DemoOptions options;
    options.typeNumber = 116;
    const std::string project = dir.File("projekt.etsdb");
    if (!product.Load(DOVRA_PRODUCT_DATA, error) || !host::CreateDemoProject(project, product, options, error))
        return Fehler(error.c_str());
    TEts2Cdi cdi("244_ID", project);
    DAL_DEVICE record{};
    record.Size = sizeof record;
    if (cdi.DalGetDeviceData(1, -1, -1, -1, -1, -1, &record) != 0)
        return Fehler("no device");

    DeviceMainWindow main;
    FakeFormVerw form{1};
    main.cdi = &cdi;
    main.forms = {&form};
    FormMain = &main;
    auto quelle = std::make_unique<TDeviceInstanzQelto>(&main, &record, &form);
    main.dev = quelle.get();
    if (!quelle->GetDataFromServer(main.handle, true))
        return Fehler("device not loaded");
    std::list<TDataBasis*> displays;
    quelle->GetAllPointerFromDatentyp(dtQeltoDisplay, &displays, nullptr, true);
    if (displays.empty())
        return Fehler("no display");
    TDataBasis* display = displays.front();
    // The data every target holds: the device as it stands, before the change.
    rtl::TMemoryStream daten;
    quelle->CopyStrukturDatenToDB(nullptr, &daten);
    const std::string blob = daten.Bytes();
    if (!display->ParameterEingabe(0, "Willkommen") || !display->ParameterEingabe(1, "im Haus"))
        return Fehler("display lines not set");
    display->SetGlobalParameterValue(0, gpvUebertragen);
    display->SetGlobalParameterValue(1, gpvUebertragen);

    std::vector<std::int32_t> ids;
    {
        etsdb::Database db;
        if (!db.Open(project) || !db.Exec("BEGIN"))
            return Fehler("project not writable");
        for (int n = 0; n < targets; ++n) {
            const std::int64_t id = host::AddDevice(db, 116, -1, 2 + n, "Display " + std::to_string(n + 2), "");
            if (id < 0)
                return Fehler("device not added");
            ids.push_back(static_cast<std::int32_t>(id));
        }
        if (!db.Exec("COMMIT"))
            return Fehler("devices not stored");
    }
    for (std::int32_t id : ids)
        if (!cdi.BlobWrite(reinterpret_cast<const unsigned char*>(blob.data()), blob.size(), id))
            return Fehler("data not stored");

    // The floor: every target read and written back as it is.
    auto t0 = Clock::now();
    for (std::int32_t id : ids) {
        unsigned char* data = nullptr;
        unsigned long size = 0;
        if (!cdi.BlobRead(&data, &size, id))
            return Fehler("floor: not read");
        const std::string bytes(reinterpret_cast<const char*>(data), size);
        if (!cdi.BlobWrite(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), id))
            return Fehler("floor: not written");
    }
    const double floor = Micros(t0, Clock::now());

    std::vector<globalparam::SDeviceData> devices(ids.size());
    std::vector<globalparam::SDeviceData*> list;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        devices[i].DeviceId = ids[i];
        devices[i].PhysAddress = globalparam::PhysAddressToWord(1, 1, static_cast<int>(i) + 2);
        devices[i].Name = "Display " + std::to_string(i + 2);
        list.push_back(&devices[i]);
    }
    globalparam::TEtsGlobalParamZiel weg(&cdi, Sichern);
    Gemessen ziel(weg);
    globalparam::TGlobalParamTransfer transfer(ziel, display, quelle->GetVersion(),
                                               dir.File("Dovra/GlobalParameter") + "/");
    t0 = Clock::now();
    transfer.EditDevicesFromList(list);
    const double total = Micros(t0, Clock::now());
    int ok = 0;
    for (const auto& d : devices)
        ok += d.Status == globalparam::StatusOk;
    if (ok != targets) {
        std::printf("  first status %d, message %s\n", devices.front().Status, devices.front().Message.c_str());
        return Fehler("not every device was written");
    }
    // The floor above writes back the bytes it read, and SQLite leaves pages
    // whose bytes do not change alone: that write writes next to nothing. The
    // second floor writes data that differ from the stored ones, as the
    // transfer does: the devices' data before the transfer, back over the
    // transferred ones.
    t0 = Clock::now();
    for (std::int32_t id : ids) {
        unsigned char* data = nullptr;
        unsigned long size = 0;
        if (!cdi.BlobRead(&data, &size, id))
            return Fehler("second floor: not read");
        if (!cdi.BlobWrite(reinterpret_cast<const unsigned char*>(blob.data()), blob.size(), id))
            return Fehler("second floor: not written");
    }
    const double floorChanged = Micros(t0, Clock::now());
    std::printf("global-parameter transfer: %d devices of one kind, the two display lines into %d (%zu bytes each)\n",
                targets + 1, targets, blob.size());
    std::printf("  transfer: %.1f ms, %.2f ms per device (target under 20 ms)\n", total / 1000, total / 1000 / targets);
    std::printf("  floor (BlobRead + BlobWrite of the same devices): %.1f ms, %.2f ms per device\n", floor / 1000,
                floor / 1000 / targets);
    std::printf("    (the floor reads and writes back each device's data as they are: no backup file, no rewrite of\n"
                "    the records, no \"DeviceId\" parameter; SQLite may skip pages that do not change)\n");
    std::printf("  ratio transfer / floor: %.1f (target under 5)\n", total / floor);
    std::printf("  floor with data that change (BlobRead + BlobWrite of other bytes): %.1f ms, %.2f ms per device\n",
                floorChanged / 1000, floorChanged / 1000 / targets);
    std::printf("    (the same reads and writes, of data that differ from the stored ones: what the transfer must\n"
                "    write at least; still no backup, no rewrite, no parameter)\n");
    std::printf("  ratio transfer / floor with data that change: %.1f\n", total / floorChanged);
    const double rest = total - ziel.lesen - ziel.schreiben - ziel.parameter - ziel.sichern - ziel.sync;
    std::printf("  of it per device: read %.2f ms, backup file written %.2f ms, rewrite %.2f ms, write %.2f ms, "
                "\"DeviceId\" twice %.2f ms\n",
                ziel.lesen / 1000 / targets, ziel.sichern / 1000 / targets, rest / 1000 / targets,
                ziel.schreiben / 1000 / targets, ziel.parameter / 1000 / targets);
    std::printf("  all backups made durable at once: %.1f ms\n", ziel.sync / 1000);
    std::printf("  peak memory: %ld KiB\n", PeakKiB());
    main.dev = nullptr;
    quelle.reset();
    FormMain = nullptr;
    DM = nullptr;
    ui::Modal().Reset();
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    const int targets = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 250) : 250;
    return Run(targets) ? 0 : 1;
}
