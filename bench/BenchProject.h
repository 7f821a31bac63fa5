// A display device on a fresh demo project of the host stand-in, loaded as
// the plug-in loads it: what the device benchmarks build on.
#pragma once

#include "app/DaMo.h"
#include "device/DevInstQelto.h"
#include "host/HostProject.h"
#include "host/ProductData.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/ui/Modal.h"
#include "tests/fakes/DeviceMainWindow.h"
#include "tests/fakes/FakeFormVerw.h"
#include "tests/platform/TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

// The program's data module set up in a benchmark's folder: settings, blob
// files and documents there, the shipped character set and device texts,
// every modal scripted so nothing waits for a user.
inline void SetUpBenchDM(TDM& dm, const TempDir& dir)
{
    ui::Modal().SetScripted(true);
    setenv("DOVRA_COMMON_DOCUMENTS", dir.Path().c_str(), 1);
    DM = &dm;
    dm.IniFile = dir.File("dovra.ini");
    dm.BlobFileDir = dir.File("BlobFile") + "/";
    dm.CharSetFile = DOVRA_DEFAULTS_DIR "/Cs01252.mzs";
    dm.DeviceTextFile = DOVRA_DEFAULTS_DIR "/Dl0407.dlg";
}

// A display device of a type with its keys on a fresh demo project of the
// host stand-in, loaded as the plug-in loads it (with windows); what a
// benchmark builds on.
struct BenchProject {
    TempDir dir;
    TDM dm;
    std::unique_ptr<TEts2Cdi> cdi;
    DAL_DEVICE record{};
    DeviceMainWindow main;
    FakeFormVerw form{1};
    std::unique_ptr<TDeviceInstanzQelto> dev;

    bool Open(int typeNumber, int keys, const char* what)
    {
        SetUpBenchDM(dm, dir);
        host::ProductData product;
        std::string error;
        host::DemoOptions options;
        options.typeNumber = typeNumber;
        options.keys = keys;
        const std::string project = dir.File("projekt.etsdb");
        if (!product.Load(DOVRA_PRODUCT_DATA, error) || !host::CreateDemoProject(project, product, options, error)) {
            std::printf("%s: no project: %s\n", what, error.c_str());
            return false;
        }
        cdi = std::make_unique<TEts2Cdi>("244_ID", project);
        record.Size = sizeof record;
        if (cdi->DalGetDeviceData(1, -1, -1, -1, -1, -1, &record) != 0)
            return false;
        main.cdi = cdi.get();
        main.forms = {&form};
        FormMain = &main;
        dev = std::make_unique<TDeviceInstanzQelto>(&main, &record, &form);
        main.dev = dev.get();
        return dev->GetDataFromServer(main.handle, true);
    }
};
