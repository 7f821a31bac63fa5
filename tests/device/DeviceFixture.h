// A project of the host stand-in with one display device, a main window that
// answers the business objects' messages with the device instance as the
// program's main window does, and the display device's instance on it.
#pragma once

#include "app/DaMo.h"
#include "device/DevInstQelto.h"
#include "host/HostProject.h"
#include "platform/basicf/MessageCodes.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/ets2ext/Ets2Ext.h"
#include "platform/marvoetsh/ObjektBasis.h"
#include "platform/ui/Modal.h"
#include "platform/win/WinApi.h"
#include "tests/fakes/DemoProject.h"
#include "tests/fakes/DeviceMainWindow.h"
#include "tests/fakes/FakeFormMain.h"
#include "tests/fakes/FakeFormVerw.h"
#include "tests/fakes/RecordFields.h"
#include "tests/fakes/RecordLines.h"
#include "tests/platform/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <vector>


// A display device that records the display-order numbers given to the
// deletion check and answers it from a script (the real check once the
// script is empty).
class RecordingDevice : public TDeviceInstanzQelto {
public:
    using TDeviceInstanzQelto::TDeviceInstanzQelto;
    std::vector<std::list<int>> checks;
    std::deque<bool> answers;
    bool CheckIfDeleteObjectsAllowed(std::list<int> displayOrders) override
    {
        checks.push_back(displayOrders);
        if (answers.empty())
            return TDeviceInstanzQelto::CheckIfDeleteObjectsAllowed(displayOrders);
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

class DeviceTest : public ::testing::Test {
protected:
    TempDir dir;
    DeviceMainWindow main;
    FakeFormVerw form{1};
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TEts2Cdi> cdi;
    std::unique_ptr<TDeviceInstanzQelto> dev;
    DAL_DEVICE record{};
    std::string project;

    // The device type of the demo project; 84: four keys, display, clock.
    virtual int TypeNumber() const { return 84; }
    // The number of keys; -1: from the type number.
    virtual int Keys() const { return -1; }
    // The device instance under test (a test may record what it does).
    virtual std::unique_ptr<TDeviceInstanzQelto> MakeDevice()
    {
        return std::make_unique<TDeviceInstanzQelto>(&main, &record, &form);
    }

    void SetUp() override
    {
        dm = MakeTestDataModule(dir);
        DemoProject demo;
        demo.Create(dir, TypeNumber(), Keys());
        if (HasFatalFailure())
            return;
        project = demo.path;
        cdi = std::move(demo.cdi);
        record = demo.record;
        main.cdi = cdi.get();
        main.forms = {&form};
        FormMain = &main;
        dev = NewDevice();
    }
    void TearDown() override
    {
        ProcessMessages();
        main.dev = nullptr;
        if (dev)
            std::remove(dev->AutoSaveFile.c_str());
        dev.reset();
        FormMain = nullptr;
        DM = nullptr;
        dm.reset();
        unsetenv("DOVRA_COMMON_DOCUMENTS");
        ui::Modal().Reset();
    }

    std::unique_ptr<TDeviceInstanzQelto> NewDevice()
    {
        auto d = MakeDevice();
        main.dev = d.get();
        std::remove(d->AutoSaveFile.c_str());
        return d;
    }

    // Sets a device parameter of the project by its name.
    void SetProjectParam(const std::string& name, int value)
    {
        TEtsDeviceParam param(cdi.get(), record.DeviceId);
        ASSERT_EQ(param.SetDeviceParamData(name, value), 0) << name;
    }
    // The value of the parameter of a display order in the project.
    int DisplayOrderValue(short displayOrder)
    {
        TEtsDeviceParam param(cdi.get(), record.DeviceId);
        std::int32_t value = -1;
        TEtsObjectInfoList list;
        EXPECT_EQ(param.GetDeviceParamData(displayOrder, value, list), 0);
        return value;
    }
    std::string Blob()
    {
        unsigned char* data = nullptr;
        unsigned long size = 0;
        EXPECT_TRUE(cdi->BlobRead(&data, &size, record.DeviceId));
        return std::string(reinterpret_cast<const char*>(data), size);
    }
    bool StoreBlob(const std::string& blob)
    {
        return cdi->BlobWrite(reinterpret_cast<const unsigned char*>(blob.data()),
                              static_cast<unsigned long>(blob.size()), record.DeviceId);
    }
    const std::vector<std::string>& Log() { return ui::Modal().LogLines(); }
    // The communication object of the name ("Datum [Senden]"), NULL when
    // there is none: the product data may give it another number.
    TEtsObjekt* ObjectNamed(const std::string& name)
    {
        for (auto& [handle, object] : dev->PointerList)
            if (auto* ets = dynamic_cast<TEtsObjekt*>(object); ets && ets->GetName(false) == name)
                return ets;
        return nullptr;
    }
    // The records of the device of one Datentyp.
    std::vector<TDatenStruktur> Records(short typ)
    {
        std::vector<TDatenStruktur> out;
        for (auto& [system, map] : dev->DataMapSystem)
            for (auto& [parent, r] : *map)
                if (r.Typ == typ)
                    out.push_back(r);
        return out;
    }
};
