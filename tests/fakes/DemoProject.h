// What the tests of a real display device share: a data module prepared for
// tests (settings in a temporary folder, the program's default data files)
// and a project of the host stand-in with one display device and its link.
// Needs the compile definitions DOVRA_DEFAULTS_DIR and DOVRA_PRODUCT_DATA.
#pragma once

#include "app/DaMo.h"
#include "devicedata/TaggedStream.h"
#include "host/HostProject.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/ui/Modal.h"
#include "tests/platform/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// A data module whose files live in `dir`; scripted modals, empty log.
inline std::unique_ptr<TDM> MakeTestDataModule(const TempDir& dir)
{
    ui::Modal().Reset();
    ui::Modal().SetScripted(true);
    setenv("DOVRA_COMMON_DOCUMENTS", dir.Path().c_str(), 1);
    auto dm = std::make_unique<TDM>();
    DM = dm.get();
    dm->IniFile = dir.File("dovra.ini");
    dm->BlobFileDir = dir.File("BlobFile") + "/";
    dm->FreeGroupAddressIniFile = dir.File("FreeGroupAddress.ini");
    dm->CharSetFile = DOVRA_DEFAULTS_DIR "/Cs01252.mzs";
    dm->DeviceTextFile = DOVRA_DEFAULTS_DIR "/Dl0407.dlg";
    return dm;
}

// A demo project in `dir` with one display device of the type number, its
// link, and the device's record.
struct DemoProject {
    std::string path;
    std::unique_ptr<TEts2Cdi> cdi;
    DAL_DEVICE record{};

    // keys: the device's number of keys, -1 from the type number.
    void Create(const TempDir& dir, int typeNumber, int keys = -1)
    {
        host::ProductData product;
        std::string error;
        ASSERT_TRUE(product.Load(DOVRA_PRODUCT_DATA, error)) << error;
        path = dir.File("projekt.etsdb");
        host::DemoOptions options;
        options.typeNumber = typeNumber;
        options.keys = keys;
        ASSERT_TRUE(host::CreateDemoProject(path, product, options, error)) << error;
        cdi = std::make_unique<TEts2Cdi>("244_ID", path);
        record.Size = sizeof record;
        ASSERT_EQ(cdi->DalGetDeviceData(1, -1, -1, -1, -1, -1, &record), 0);
    }
};

// The content of a section of a data stream, or "<missing>".
inline std::string Section(const std::string& stream, const std::string& name)
{
    rtl::TMemoryStream source, out;
    source.WriteString(stream);
    source.SetPosition(0);
    if (!datastream::ParseData(source, out, name))
        return "<missing>";
    return out.Bytes();
}

// The lines of a text whose lines end in CR LF.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}
