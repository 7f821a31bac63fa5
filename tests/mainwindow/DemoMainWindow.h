// The program's main window on a new demo project in a folder of its own:
// settings and documents there, the shipped character set and device texts,
// device 1 loaded and its project window shown at the size asked for. For the
// tests and benchmarks that need the whole window, not a stand-in of it.
// Needs DOVRA_PRODUCT_DATA and DOVRA_DEFAULTS_DIR.
#pragma once

#include "app/DaMo.h"
#include "host/HostProject.h"
#include "mainwindow/FProjektierung.h"
#include "mainwindow/Main.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/ui/Modal.h"
#include "platform/win/WinApi.h"
#include "tests/platform/TempDir.h"

#include <QApplication>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

struct DemoMainWindow {
    TempDir dir;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TFormMain> main;
    TFormVerw* w = nullptr;

    // Answers what failed, empty when the window stands. `prepare` sets the
    // data module's own choices before the device loads; `fill` adds to the
    // new project file before the device loads (answers what failed).
    std::string Open(const host::DemoOptions& options, int width, int height,
                     const std::function<void(TDM&)>& prepare = {},
                     const std::function<std::string(const std::string& project)>& fill = {})
    {
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
        setenv("DOVRA_COMMON_DOCUMENTS", dir.Path().c_str(), 1);
        setenv("DOVRA_CONFIG_DIR", dir.Path().c_str(), 1);
        dm = std::make_unique<TDM>();
        dm->IniFile = dir.File("dovra.ini");
        main = std::make_unique<TFormMain>();
        main->LadeTexte();  // the menu titles, as at start-up
        dm->CharSetFile = DOVRA_DEFAULTS_DIR "/Cs01252.mzs";
        dm->DeviceTextFile = DOVRA_DEFAULTS_DIR "/Dl0407.dlg";
        if (prepare)
            prepare(*dm);
        host::ProductData product;
        std::string error;
        const std::string project = dir.File("demo.etsdb");
        if (!product.Load(DOVRA_PRODUCT_DATA, error) || !host::CreateDemoProject(project, product, options, error))
            return "no project: " + error;
        if (fill)
            if (std::string failed = fill(project); !failed.empty())
                return failed;
        main->EtsCdiLink = std::make_unique<TEts2Cdi_Extended1>(nullptr, "244_ID", false, project, "");
        if (!main->SetDevice(1, true))
            return "the demo device does not load";
        main->ShowMainWindow();
        main->resize(width, height);
        Settle();
        w = dynamic_cast<TFormVerw*>(main->FormVerwAktiv);
        return w ? std::string() : "no project window";
    }

    ~DemoMainWindow()
    {
        if (main)
            main->FormDestroy();
        main.reset();
        dm.reset();
        unsetenv("DOVRA_COMMON_DOCUMENTS");
        unsetenv("DOVRA_CONFIG_DIR");
        ui::Modal().Reset();
    }

    // Lets the posted messages and the toolkit's events run their course.
    static void Settle()
    {
        for (int i = 0; i < 3; ++i) {
            ProcessMessages();
            QApplication::processEvents();
        }
    }
};
