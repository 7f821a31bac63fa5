// Fuzz target for the import of device data: the bytes are the data file
// taken into a display device on a project of the host stand-in (a
// temporary project made once), first with, then without group addresses.
// An import that does not go through must leave the device's records and
// the project exactly as they were; no exception may leave the import. The
// group-address check answers as the dialog does when the user accepts its
// proposal: addresses in order are kept, missing ones dropped. Any other
// outcome aborts.
#include "app/DaMo.h"
#include "device/DevInstQelto.h"
#include "groupaddress/GaCheck.h"
#include "host/HostProject.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/ets2cdi/EtsDatabase.h"
#include "platform/marvoetsh/GrpAdr.h"
#include "platform/marvoetsh/ObjektBasis.h"
#include "platform/ui/Modal.h"
#include "tests/fakes/DeviceMainWindow.h"
#include "tests/fakes/FakeFormVerw.h"
#include "tests/fakes/RecordLines.h"
#include "tests/platform/TempDir.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

namespace {

[[noreturn]] void Fehler(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "fuzz_import: %s\n%s\n", what, detail.c_str());
    std::abort();
}

// The data module's actions need the application object.
QGuiApplication& App()
{
    static int argc = 1;
    static char name[] = "fuzz_import";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(argc, argv);
    return app;
}

struct Welt {
    QGuiApplication& app = App();
    TempDir dir;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TEts2Cdi> cdi;
    DAL_DEVICE record{};
    DeviceMainWindow main;
    FakeFormVerw form{1};
    std::unique_ptr<TDeviceInstanzQelto> dev;
    etsdb::Database db;

    Welt()
    {
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        setenv("DOVRA_COMMON_DOCUMENTS", dir.Path().c_str(), 1);
        dm = std::make_unique<TDM>();
        DM = dm.get();
        dm->IniFile = dir.File("dovra.ini");
        dm->BlobFileDir = dir.File("BlobFile") + "/";
        dm->FreeGroupAddressIniFile = dir.File("FreeGroupAddress.ini");
        dm->CharSetFile = DOVRA_DEFAULTS_DIR "/Cs01252.mzs";
        dm->DeviceTextFile = DOVRA_DEFAULTS_DIR "/Dl0407.dlg";
        host::ProductData product;
        std::string error;
        const std::string path = dir.File("projekt.etsdb");
        host::DemoOptions options;
        options.typeNumber = 84;
        if (!product.Load(DOVRA_PRODUCT_DATA, error) || !host::CreateDemoProject(path, product, options, error))
            Fehler("no project", error);
        cdi = std::make_unique<TEts2Cdi>("244_ID", path);
        record.Size = sizeof record;
        if (cdi->DalGetDeviceData(1, -1, -1, -1, -1, -1, &record) != 0 || !db.Open(path))
            Fehler("no device", path);
        main.cdi = cdi.get();
        main.forms = {&form};
        FormMain = &main;
        dev = std::make_unique<TDeviceInstanzQelto>(&main, &record, &form);
        main.dev = dev.get();
        if (!dev->CreateNewDevice(main.handle) || !dev->LoadGrpAdr())
            Fehler("no device data", "");
        // The check keeps what is in order and drops what is missing.
        RunImportGaCheck = [](TDeviceInstanzQelto& device, TDatenManager<TDatenStruktur>* records, bool, bool,
                              TGaCheckMap* used, TNewGroupAddrList*) {
            gacheck::CollectUsedGroupAddr(records, *used);
            gacheck::AbgleichStatusUsedGroupAddr(*used, device.GrpAdrSubMap, true);
            return 1;
        };
    }

    std::multiset<std::string> Datensaetze() { return RecordLines(*dev); }
    std::string Projekt()
    {
        std::string out;
        for (const char* sql : {"SELECT id, value FROM device_param ORDER BY id",
                                "SELECT sub_group_id, device_object_id, position, sending FROM sub_to_object "
                                "ORDER BY device_object_id, position"}) {
            etsdb::Statement st(db, sql);
            while (st.Step())
                out += st.Text(0) + "," + st.Text(1) + ";";
            out += "|";
        }
        return out;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Welt welt;
    for (bool mitGa : {true, false}) {
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        welt.main.calls.clear();
        welt.main.received.clear();
        const auto records = welt.Datensaetze();
        const std::string projekt = welt.Projekt();
        rtl::TMemoryStream stream;
        stream.WriteBuffer(data, static_cast<std::int64_t>(size));
        stream.SetPosition(0);
        TImportErgebnis e = TImportErgebnis::Fehlgeschlagen;
        try {
            e = welt.dev->MarvoImport(&stream, mitGa);
        } catch (const std::exception& ex) {
            Fehler("an exception left the import", ex.what());
        }
        ProcessMessages();
        if (e == TImportErgebnis::Importiert) {
            if (!welt.dev->GetDevice())
                Fehler("imported without a system object", "");
            continue;
        }
        if (welt.Datensaetze() != records)
            Fehler("a refused import changed the device", std::string(reinterpret_cast<const char*>(data), size));
        if (welt.Projekt() != projekt)
            Fehler("a refused import changed the project", std::string(reinterpret_cast<const char*>(data), size));
    }
    return 0;
}
