// A project of the host stand-in with one display device (type 116 unless a
// test says otherwise), a main window that answers the business objects'
// messages with the device instance, and project windows on it.
#pragma once

#include "app/DaMo.h"
#include "device/DevInstQelto.h"
#include "host/HostProject.h"
#include "mainwindow/CtrlListView.h"
#include "mainwindow/CtrlTree.h"
#include "mainwindow/FProjektierung.h"
#include "platform/basicf/DataBasis.h"
#include "platform/basicf/MessageCodes.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/ets2ext/Ets2Ext.h"
#include "platform/gridlib/DrawGridSE.h"
#include "platform/ui/Modal.h"
#include "platform/win/WinApi.h"
#include "tests/fakes/DemoProject.h"
#include "tests/fakes/DeviceMainWindow.h"
#include "tests/fakes/FakeFormMain.h"
#include "tests/platform/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using ProjektMainWindow = DeviceMainWindow;

// Each test gets a temporary directory, a data module, a demo project of TypeNumber() with its cdi
// connection and device record, one project window and a device instance on that record. TearDown
// takes the window, device and global pointers down before the data module is destroyed.
class ProjektTest : public ::testing::Test {
protected:
    // This member is declared first, so it is destroyed after every other member, including cdi,
    // which TearDown does not reset.
    TempDir dir;
    ProjektMainWindow main;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TEts2Cdi> cdi;
    // These windows are owned here, while main.forms holds raw pointers to the same windows, so
    // TearDown clears both lists together.
    std::vector<std::unique_ptr<TFormVerw>> windows;
    std::unique_ptr<TDeviceInstanzQelto> dev;
    // Every device instance is built from this record's address, so the record stays in the
    // fixture while Reload replaces the device.
    DAL_DEVICE record{};
    std::string project;

    // Subclasses override this to build the demo project with another device type. SetUp reads it
    // before the project and the device exist.
    virtual int TypeNumber() const { return 116; }

    TFormVerw* Form(std::size_t i = 0) { return windows.at(i).get(); }

    void SetUp() override
    {
        dm = MakeTestDataModule(dir);
        dm->QuickHelpFile = DOVRA_QUICKHELP_FILE;
        dm->MainWindowHandle = main.handle;
        dm->TableAutoCellActivate = false;
        DemoProject demo;
        demo.Create(dir, TypeNumber());
        // If DemoProject::Create failed fatally, SetUp stops here, before its path, cdi and record
        // are used. TearDown copes because dev is still empty.
        if (HasFatalFailure())
            return;
        project = demo.path;
        // The cdi connection moves out of demo, which ends with SetUp, and main then gets a raw
        // pointer to it.
        cdi = std::move(demo.cdi);
        record = demo.record;
        main.cdi = cdi.get();
        // FormMain is a global pointer that is set here and set back to null in TearDown.
        FormMain = &main;
        AddWindow();
        // The first window is created before the device, because the device is built on Form(),
        // which is window 0.
        dev = std::make_unique<TDeviceInstanzQelto>(&main, &record, Form());
        // Both of main's device pointers name the same instance, and Reload and TearDown null both
        // before the device is freed.
        main.dev = dev.get();
        main.device = dev.get();
        // Each test starts without a file at the device's autosave path, and TearDown removes it
        // again.
        std::remove(dev->AutoSaveFile.c_str());
    }
    void TearDown() override
    {
        // Messages still queued are handled while the windows and the device still exist.
        ProcessMessages();
        windows.clear();
        main.forms.clear();
        main.dev = nullptr;
        main.device = nullptr;
        // SetUp may have returned early without making a device.
        if (dev)
            std::remove(dev->AutoSaveFile.c_str());
        dev.reset();
        FormMain = nullptr;
        // The global DM pointer is cleared before the data module it refers to is destroyed.
        DM = nullptr;
        dm.reset();
        unsetenv("DOVRA_COMMON_DOCUMENTS");
        ui::Modal().Reset();
    }

    TFormVerw* AddWindow()
    {
        // Each window gets its index as its instance number, so the first is 0. Its size is fixed
        // at 800 by 500, and it is registered with the main window.
        windows.push_back(std::make_unique<TFormVerw>(nullptr, &main, static_cast<int>(windows.size())));
        windows.back()->resize(800, 500);
        main.forms.push_back(windows.back().get());
        return windows.back().get();
    }

    // Loads the device as an edit request does: the blob (a new device's
    // default tree when empty), the objects, the windows' trees.
    void Load()
    {
        Form()->SetDeviceInstanz(dev.get());
        // A fatal assertion in this void helper returns only from Load, so a caller that must stop
        // checks HasFatalFailure itself.
        ASSERT_TRUE(dev->GetDataFromServer(main.handle, true));
        ProcessMessages();
    }
    // A fresh device instance on the stored data (the next edit request).
    void Reload()
    {
        // Main's pointers are cleared and every window's tree nodes are deleted before the old
        // device is freed.
        main.dev = nullptr;
        main.device = nullptr;
        for (auto& w : windows)
            w->DeleteTreeViewNodes();
        dev.reset();
        dev = std::make_unique<TDeviceInstanzQelto>(&main, &record, Form());
        main.dev = dev.get();
        main.device = dev.get();
        Load();
    }
    std::string Blob()
    {
        // The size is passed to the string, so zero bytes in the blob are kept. A failed read is
        // reported through EXPECT, and the test goes on.
        unsigned char* data = nullptr;
        unsigned long size = 0;
        EXPECT_TRUE(cdi->BlobRead(&data, &size, record.DeviceId));
        return std::string(reinterpret_cast<const char*>(data), size);
    }
    // These are the lines recorded by the ui::Modal layer since its last Reset.
    const std::vector<std::string>& Log() { return ui::Modal().LogLines(); }

    // The tree as indented texts.
    static std::vector<std::string> Texts(TTreeView* tree)
    {
        std::vector<std::string> out;
        for (TTreeNode* n : tree->AllNodes()) {
            int depth = 0;
            for (QTreeWidgetItem* p = n->parent(); p; p = p->parent())
                ++depth;
            out.push_back(std::string(static_cast<std::size_t>(depth) * 2, ' ') + n->Text());
        }
        return out;
    }
    static std::vector<std::string> Items(TListView* list)
    {
        std::vector<std::string> out;
        for (int i = 0; i < list->count(); ++i)
            out.push_back(list->item(i)->text().toStdString());
        return out;
    }
    TTreeNode* NodeOfType(TFormVerw* w, short typ, int nth = 0)
    {
        // nth counts down only on matching nodes, and nodes without data are skipped. With nth = 1
        // the second node of that Datentyp in AllNodes order is returned, and nullptr if there are
        // fewer.
        for (TTreeNode* n : w->Tree->AllNodes())
            if (n->Data() && n->Data()->GetDatentyp() == typ && nth-- == 0)
                return n;
        return nullptr;
    }
};
