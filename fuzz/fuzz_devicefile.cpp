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
#include "fuzz/FuzzDemoProject.h"
#include "host/HostProject.h"
#include "mainwindow/DeviceFiles.h"
#include "platform/ui/Modal.h"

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
    FuzzFehler("fuzz_devicefile", what, detail);
}

struct Umgebung : FuzzDemoProject {
    std::unique_ptr<TDeviceInstanzQelto> device;
    std::string daten;  // the demo device's data

    Umgebung() : FuzzDemoProject("fuzz_devicefile", host::DemoOptions{})
    {
        Neues();
        rtl::TMemoryStream out;
        device->CopyStrukturDatenToDB(nullptr, &out);
        daten = out.Bytes();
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
    std::multiset<std::string> Records() const { return RecordLines(*device); }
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
