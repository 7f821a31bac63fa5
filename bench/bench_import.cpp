// The import of device data at its largest: a display device with every
// function on (ten keys "Dimmen" with their status objects, IR remote
// control, controller and extension unit, eight scenes, both time switches),
// every communication object linked to three group addresses, exported as a
// data file and imported with its group addresses into a fresh device of
// the same project on the host stand-in. Prints the time per record of the
// import and the ratio to InitData of the same data stream (the rebuild of
// the device from it) in the same run; the target is at most 5. The
// mirror of the project's group addresses, made once per device at their
// first use, is timed apart.
// Argument: the rounds of each measurement (default 5; the best counts).
#include "app/DaMo.h"
#include "bench/BenchUtil.h"
#include "device/DevInstQelto.h"
#include "devicedata/DevInst.h"
#include "host/HostProject.h"
#include "platform/dovralib/QeltoSystem.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/ets2cdi/EtsDatabase.h"
#include "platform/marvoetsh/GrpAdr.h"
#include "platform/marvoetsh/ObjektBasis.h"
#include "platform/tsfktdovra/TsFunktion.h"
#include "platform/ui/Modal.h"
#include "tests/fakes/DeviceMainWindow.h"
#include "tests/fakes/FakeFormVerw.h"
#include "tests/platform/TempDir.h"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <map>
#include <memory>
#include <string>

namespace {

using benchutil::Clock;
using benchutil::Micros;
using benchutil::RecordCount;

bool Fehler(const char* was)
{
    std::printf("import benchmark: %s\n", was);
    return false;
}

bool Run(int rounds)
{
    TempDir dir;
    TDM dm;
    ui::Modal().SetScripted(true);
    setenv("DOVRA_COMMON_DOCUMENTS", dir.Path().c_str(), 1);
    DM = &dm;
    dm.IniFile = dir.File("dovra.ini");
    dm.BlobFileDir = dir.File("BlobFile") + "/";
    dm.FreeGroupAddressIniFile = dir.File("FreeGroupAddress.ini");
    dm.CharSetFile = DOVRA_DEFAULTS_DIR "/Cs01252.mzs";
    dm.DeviceTextFile = DOVRA_DEFAULTS_DIR "/Dl0407.dlg";
    host::ProductData product;
    std::string error;
    host::DemoOptions options;
    options.typeNumber = 118;
    options.keys = 10;
    const std::string project = dir.File("projekt.etsdb");
    if (!product.Load(DOVRA_PRODUCT_DATA, error) || !host::CreateDemoProject(project, product, options, error))
        return Fehler(error.c_str());
    TEts2Cdi cdi("244_ID", project);
    DAL_DEVICE quelleRecord{}, zielRecord{};
    quelleRecord.Size = zielRecord.Size = sizeof quelleRecord;
    if (cdi.DalGetDeviceData(1, -1, -1, -1, -1, -1, &quelleRecord) != 0)
        return Fehler("no device");
    {
        etsdb::Database db;
        if (!db.Open(project) || !host::FillGroupAddresses(db, 4096, error))
            return Fehler("no group addresses");
    }

    DeviceMainWindow main;
    FakeFormVerw form{1};
    main.cdi = &cdi;
    main.forms = {&form};
    FormMain = &main;

    // The source: every function, every object linked three times.
    auto quelle = std::make_unique<TDeviceInstanzQelto>(&main, &quelleRecord, &form);
    main.dev = quelle.get();
    if (!quelle->GetDataFromServer(main.handle, true))
        return Fehler("source not loaded");
    TQeltoSystem* system = quelle->GetPointerFromSystem();
    for (int row : {1, 2, 3, 4, 5})
        if (!system || !system->ParameterEingabe(row, "Ja"))
            return Fehler("a function could not be switched on");
    std::list<TDataBasis*> keys;
    quelle->GetAllPointerFromDatentyp(dtTsTaste, &keys, nullptr, true);
    for (TDataBasis* object : keys) {
        auto* key = dynamic_cast<TTsTaste*>(object);
        if (!key || !key->ParameterEingabe(0, "Dimmen") || !key->ParameterEingabe(1, "über Statusobjekt"))
            return Fehler("a key could not be set");
    }
    quelle->ForgetGrpAdr();
    if (!quelle->LoadGrpAdr())
        return Fehler("no group addresses loaded");
    std::map<unsigned short, long> subs;
    for (auto& [id, o] : quelle->GrpAdrSubMap)
        if (auto* sub = dynamic_cast<TMarvoGrpAdrSub*>(o))
            subs.emplace(sub->GetKomplettGrpAdr(0), id);
    std::list<TDataBasis*> objects;
    quelle->GetAllPointerFromDatentyp(dtEtsObjekt, &objects, nullptr, true);
    auto frei = subs.begin();
    int links = 0;
    for (TDataBasis* object : objects)
        for (int i = 0; i < 3 && frei != subs.end(); ++i, ++frei) {
            if (!quelle->LinkToSubGroup(static_cast<int>(frei->second), object->GetHandle(), true))
                return Fehler("an object could not be linked");
            ++links;
        }
    rtl::TMemoryStream datei;
    quelle->CopyStrukturDatenToDB(nullptr, &datei);
    const std::size_t records = RecordCount(*quelle);
    quelle.reset();

    // Each round a fresh device of the project; the check finds every
    // address in order.
    RunImportGaCheck = nullptr;
    std::unique_ptr<TDeviceInstanzQelto> ziel;
    double import = 1e18, init = 1e18, mirror = 1e18;
    for (int round = 0; round < rounds; ++round) {
        std::int64_t zielId = -1;
        {
            etsdb::Database db;
            if (db.Open(project))
                zielId = host::AddDevice(db, 118, 10, 2 + round, "Ziel " + std::to_string(round), "");
        }
        if (zielId < 0 ||
            cdi.DalGetDeviceData(3, static_cast<std::int32_t>(zielId), -1, -1, -1, -1, &zielRecord) != 0)
            return Fehler("no fresh device");
        main.dev = nullptr;
        ziel = std::make_unique<TDeviceInstanzQelto>(&main, &zielRecord, &form);
        main.dev = ziel.get();
        if (!ziel->GetDataFromServer(main.handle, true))
            return Fehler("fresh device not loaded");
        // The project's group addresses are mirrored once per device, at
        // their first use: timed apart from the import.
        auto t0 = Clock::now();
        if (!ziel->LoadGrpAdr())
            return Fehler("no group addresses loaded");
        mirror = std::min(mirror, Micros(t0, Clock::now()));
        datei.SetPosition(0);
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        t0 = Clock::now();
        if (ziel->MarvoImport(&datei, true) != TImportErgebnis::Importiert) {
            for (const auto& l : ui::Modal().LogLines())
                std::printf("  %s\n", l.c_str());
            return Fehler("the import failed");
        }
        import = std::min(import, Micros(t0, Clock::now()));
        ProcessMessages();
        // InitData of the same stream, in the same run.
        const std::string stream = ziel->DatenStream->Bytes();
        ziel->DatenStream->Clear();
        ziel->DatenStream->WriteString(stream);
        ziel->DatenStream->SetPosition(0);
        t0 = Clock::now();
        if (!ziel->InitData())
            return Fehler("InitData failed");
        init = std::min(init, Micros(t0, Clock::now()));
        ProcessMessages();
    }
    std::printf("import of the largest device: %zu records, %zu communication objects, %d links\n", records,
                objects.size(), links);
    std::printf("  import with group addresses: %.0f us, %.1f us per record\n", import, import / records);
    std::printf("  the project's 4,096 group addresses mirrored once per device before: %.0f us\n", mirror);
    std::printf("  InitData of the same stream: %.0f us, %.1f us per record\n", init, init / records);
    std::printf("    (the floor rebuilds the device from the stream in memory: it checks no data against the device\n"
                "    and no group addresses, and writes no parameters, flags or links into the project)\n");
    std::printf("  ratio import / InitData: %.1f (target at most 5)\n", import / init);
    main.dev = nullptr;
    ziel.reset();
    FormMain = nullptr;
    DM = nullptr;
    ui::Modal().Reset();
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // The data module's actions need the application object.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    return Run(rounds) ? 0 : 1;
}
