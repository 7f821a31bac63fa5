// What the fuzz targets on a display device of a demo project of the host
// stand-in share: the headless application the data module's actions need, a
// temporary folder with the data module's files in it, the demo project and
// its first device's record, the main window stand-in on the project.
// Header only: every target compiles it with its own DOVRA_PRODUCT_DATA and
// DOVRA_DEFAULTS_DIR.
#pragma once

#include "app/DaMo.h"
#include "devicedata/DevInst.h"
#include "host/HostProject.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/ui/Modal.h"
#include "tests/fakes/DeviceMainWindow.h"
#include "tests/fakes/RecordLines.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

// An outcome a target does not allow: said on stderr, then the fuzzer is
// stopped so that it keeps the input.
[[noreturn]] inline void FuzzFehler(const std::string& target, const char* what, const std::string& detail)
{
    std::fprintf(stderr, "%s: %s\n%s\n", target.c_str(), what, detail.c_str());
    std::abort();
}

struct FuzzDemoProject {
    std::string target;  // the fuzz target's name, for its messages
    bool offscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;
    int argc = 1;
    char* argv[2] = {target.data(), nullptr};
    QGuiApplication app{argc, argv};
    std::string dir;
    std::string projectFile;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TEts2Cdi> cdi;
    DAL_DEVICE record{};
    DeviceMainWindow main;

    FuzzDemoProject(const char* name, const host::DemoOptions& options) : target(name)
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
        projectFile = dir + "/projekt.etsdb";
        if (!host::CreateDemoProject(projectFile, product, options, error))
            Fehler("demo project", error);
        cdi = std::make_unique<TEts2Cdi>("244_ID", projectFile);
        record.Size = sizeof record;
        if (cdi->DalGetDeviceData(1, -1, -1, -1, -1, -1, &record) != 0)
            Fehler("no device", projectFile);
        main.cdi = cdi.get();
        FormMain = &main;
    }
    // The target's device goes before this (a member of the target's own
    // fixture), so nothing holds a file of the folder any more.
    ~FuzzDemoProject()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    FuzzDemoProject(const FuzzDemoProject&) = delete;
    FuzzDemoProject& operator=(const FuzzDemoProject&) = delete;

    [[noreturn]] void Fehler(const char* what, const std::string& detail) const
    {
        FuzzFehler(target, what, detail);
    }
};
