// The transfer library over the host: programming the physical address,
// reading out and downloading, each recorded in the project database.
#include "host/HostProject.h"
#include "host/ProductData.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/zielsystem/Zielsystem.h"
#include "tests/platform/TempDir.h"

#include <gtest/gtest.h>

namespace {

class Zielsystem : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::ProductData product;
        std::string error;
        ASSERT_TRUE(product.Load(DOVRA_PRODUCT_DATA_FILE, error)) << error;
        ASSERT_TRUE(host::CreateDemoProject(dir.File("p.etsdb"), product, host::DemoOptions{}, error)) << error;
        link = std::make_unique<TEts2Cdi>("244_ID", dir.File("p.etsdb"));
    }
    TempDir dir;
    std::unique_ptr<TEts2Cdi> link;
};

}  // namespace

TEST_F(Zielsystem, AddressReadOutAndDownloadGoThroughTheHost)
{
    TQeltoZielsystem t(link.get(), nullptr);
    t.SetMedium(mdEts);
    t.SetDeviceId(1);
    t.SetNewPhysAddr(0x1107);
    ASSERT_TRUE(t.ProgPhysAddress());
    // Download needs a read-out and an image first.
    EXPECT_FALSE(t.Download());
    ASSERT_TRUE(t.Auslesen());
    EXPECT_EQ(t.ReadPhysAddr(), 0x1107);
    EXPECT_TRUE(t.ReadImage().empty());
    EXPECT_FALSE(t.Download());
    EXPECT_FALSE(t.LastError().empty());
    t.SetDownloadImage({1, 2, 3, 0, 255});
    ASSERT_TRUE(t.Download());
    EXPECT_TRUE(t.LastError().empty());
    std::uint16_t address = 0;
    std::vector<unsigned char> image;
    ASSERT_TRUE(link->CoReadDownloadState(1, &address, &image));
    EXPECT_EQ(address, 0x1107);
    EXPECT_EQ(image, (std::vector<unsigned char>{1, 2, 3, 0, 255}));
    ASSERT_TRUE(t.Auslesen());
    EXPECT_EQ(t.ReadImage(), image);
}

TEST_F(Zielsystem, RefusalsChangeNothing)
{
    const struct {
        int medium;
        long device;
    } cases[] = {{mdRs232, 1}, {mdEts, 0}, {mdEts, 999}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.medium) + " " + std::to_string(c.device));
        TQeltoZielsystem t(link.get(), nullptr);
        t.SetMedium(c.medium);
        t.SetDeviceId(c.device);
        t.SetNewPhysAddr(0x1109);
        t.SetDownloadImage({7});
        EXPECT_FALSE(t.ProgPhysAddress());
        EXPECT_FALSE(t.Auslesen() && t.Download());
        EXPECT_FALSE(t.LastError().empty());
    }
    std::uint16_t address = 0;
    std::vector<unsigned char> image;
    ASSERT_TRUE(link->CoReadDownloadState(1, &address, &image));
    EXPECT_EQ(address, 0);
    EXPECT_TRUE(image.empty());
    // The six flags come back in their order.
    TQeltoZielsystem t(link.get(), nullptr);
    t.SetFlags(true, false, true, false, false, true);
    bool f[6];
    t.GetFlags(f);
    EXPECT_TRUE(f[0] && !f[1] && f[2] && !f[3] && !f[4] && f[5]);
}
