// A device of the demo project whose main window answers for the group
// ranges (a range manager of its own) and for the device's group-address
// folder once the free view is loaded.
#pragma once

#include "groupaddress/GroupAddressRangeMngr.h"
#include "tests/device/DeviceFixture.h"

#include <cstdint>
#include <string>

class GaDeviceTest : public DeviceTest {
protected:
    TGroupAddressRangeMngr mngr;

    void SetUp() override
    {
        DeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        main.rangeMngr = &mngr;
        main.device = dev.get();
        main.handle = main.Handle();
    }
    void TearDown() override
    {
        main.rangeMngr = nullptr;
        main.grpAdrOrdner = nullptr;
        DeviceTest::TearDown();
    }
    // Loads the device's group addresses in the free view from a range file.
    void LoadFree(const std::string& rangeFile)
    {
        dm->GroupAddressView = 2;
        dm->GroupRangeXmlFile = rangeFile;
        dev->GetGrpAdrFromServer();
        ASSERT_NE(dev->GrpAdrOrdner, nullptr);
        main.grpAdrOrdner = dev->GrpAdrOrdner;
    }
};
