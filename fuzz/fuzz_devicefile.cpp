// Fuzz target for the road of a device data file (export file, template,
// save copy, the host's .bup): the input is the file's bytes, written to a
// file, checked as the main window checks it, and when accepted imported
// into a display device of a demo project of the host stand-in.
//
// No exception may leave. A refused file must come with a message naming
// it, and its bytes must not reach the device. An accepted file holds the
// complete sections "Version" and "DB" and is read byte for byte. An import
// that does not end done leaves the device's records exactly as they were.
// Any other outcome aborts.
//
// DOVRA_FUZZ_SEED_DIR set: the demo device's data are written there as a
// seed and nothing else is done.
#include "app/DaMo.h"
#include "device/DevInstQelto.h"
#include "host/HostProject.h"
#include "mainwindow/DeviceFiles.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/ui/Modal.h"
#include "tests/fakes/DeviceMainWindow.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

namespace {

[[noreturn]] void Fehler(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "fuzz_devicefile: %s\n%s\n", what, detail.c_str());
    std::abort();
}

struct Umgebung {
    bool offscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;
    int argc = 1;
    char name[16] = "fuzz_devicefile";
    char* argv[2] = {name, nullptr};
    QGuiApplication app{argc, argv};
    std::string dir;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TEts2Cdi> cdi;
    DAL_DEVICE record{};
    DeviceMainWindow main;
    std::unique_ptr<TDeviceInstanzQelto> device;
    std::string daten;  // the demo device's data

    Umgebung()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "dovra-fuzz-XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            Fehler("no temporary folder", tmpl);
        dir = tmpl;
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        setenv("DOVRA_COMMON_DOCUMENTS", dir.c_str(), 1);
        dm = std::make_unique<TDM>();
        DM = dm.get();
        dm->IniFile = dir + "/dovra.ini";
        dm->BlobFileDir = dir + "/BlobFile/";
        dm->FreeGroupAddressIniFile = dir + "/FreeGroupAddress.ini";
        dm->CharSetFile = DOVRA_DEFAULTS_DIR "/Cs01252.mzs";
        dm->DeviceTextFile = DOVRA_DEFAULTS_DIR "/Dl0407.dlg";
        host::ProductData product;
        std::string error;
        if (!product.Load(DOVRA_PRODUCT_DATA, error))
            Fehler("product data", error);
        const std::string path = dir + "/projekt.etsdb";
        if (!host::CreateDemoProject(path, product, host::DemoOptions{}, error))
            Fehler("demo project", error);
        cdi = std::make_unique<TEts2Cdi>("244_ID", path);
        record.Size = sizeof record;
        if (cdi->DalGetDeviceData(1, -1, -1, -1, -1, -1, &record) != 0)
            Fehler("no device", path);
        main.cdi = cdi.get();
        FormMain = &main;
        Neues();
        rtl::TMemoryStream out;
        device->CopyStrukturDatenToDB(nullptr, &out);
        daten = out.Bytes();
    }
    ~Umgebung()
    {
        device.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // A device with the default data.
    void Neues()
    {
        device.reset();
        main.dev = nullptr;
        device = std::make_unique<TDeviceInstanzQelto>(&main, &record, nullptr);
        main.dev = device.get();
        std::remove(device->AutoSaveFile.c_str());
        if (!device->CreateNewDevice(main.handle))
            Fehler("no default device", "");
    }
    std::multiset<std::string> Records()
    {
        std::multiset<std::string> out;
        for (auto& [system, map] : device->DataMapSystem)
            for (auto& [parent, r] : *map)
                out.insert(r.GetDatensatz());
        return out;
    }
};

Umgebung& U()
{
    static Umgebung u;
    return u;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Umgebung& u = U();
    if (const char* seeds = std::getenv("DOVRA_FUZZ_SEED_DIR")) {
        std::ofstream(std::string(seeds) + "/demo.bu116", std::ios::binary) << u.daten;
        return 0;
    }
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string file = u.dir + "/Eingabe.bu116";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << input;
    }
    std::string bytes, message;
    bool accepted = false;
    try {
        accepted = devicefiles::ReadDataFile(file, bytes, message);
    } catch (...) {
        Fehler("the check of a file threw", "");
    }
    if (!accepted) {
        if (message.find(file) == std::string::npos || !bytes.empty())
            Fehler("a refused file without its name, or with bytes", message);
        return 0;
    }
    if (bytes != input || !devicefiles::IsDataStream(bytes) || !devicefiles::SameData(bytes, bytes))
        Fehler("an accepted file is not what was written", "");
    (void)devicefiles::VersionValue(bytes, "DeviceId");
    const std::multiset<std::string> before = u.Records();
    TImportErgebnis result = TImportErgebnis::Fehlgeschlagen;
    try {
        rtl::TMemoryStream stream;
        stream.WriteString(bytes);
        stream.SetPosition(0);
        result = u.device->MarvoImport(&stream, false);
    } catch (...) {
        Fehler("the import threw", "");
    }
    if (result != TImportErgebnis::Importiert && u.Records() != before)
        Fehler("an import that did not happen changed the device", "");
    if (result == TImportErgebnis::Importiert)
        u.Neues();
    ui::Modal().ClearLog();
    return 0;
}
