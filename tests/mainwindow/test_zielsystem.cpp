// The transfer library over the host: programming the physical address,
// reading out and downloading, each recorded in the project database.
#include "host/HostProject.h"
#include "host/ProductData.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/compiler/DeviceImage.h"
#include "platform/zielsystem/Zielsystem.h"
#include "tests/platform/Rs232Peer.h"
#include "tests/platform/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace {

// A whole image with `n` body bytes.
std::vector<unsigned char> Image(std::size_t n, unsigned char seed = 1)
{
    // Each body byte is (i * 7 + seed) & 0xFF, so with seed 1 the bytes run 1, 8, 15, and so on,
    // and i = 37 gives 260 & 0xFF = 4; the same n and seed always give an equal image, which the
    // tests compare against what was stored.
    dvim::TImageWriter w;
    dvim::BeginImage(w);
    for (std::size_t i = 0; i < n; ++i)
        w.U8((i * 7 + seed) & 0xFF);
    dvim::FinishImage(w);
    return w.Data();
}

// Each test gets a fresh demo project database in its own temporary directory, with a link opened
// on that file, so nothing recorded by one test is seen by another.
class Zielsystem : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::ProductData product;
        std::string error;
        // The demo project is built from the product data, so a load failure stops the test here
        // with the loader's message.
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
    // Device 1 must exist in the demo project, since the refusal cases show device ids 0 and 999
    // fail.
    ASSERT_TRUE(t.ProgPhysAddress());
    // Download needs a read-out and an image first.
    EXPECT_FALSE(t.Download());
    // A successful read-out alone is not enough: the image read back is still empty and no
    // download image is set, so the next download fails and sets LastError.
    ASSERT_TRUE(t.Auslesen());
    EXPECT_EQ(t.ReadPhysAddr(), 0x1107);
    EXPECT_TRUE(t.ReadImage().empty());
    EXPECT_FALSE(t.Download());
    EXPECT_FALSE(t.LastError().empty());
    // The host takes only a whole image: a broken one leaves what it has.
    std::vector<unsigned char> broken = Image(5);
    // Flipping one bit of the last byte is enough for the host to refuse the image.
    broken.back() ^= 1;
    t.SetDownloadImage(broken);
    EXPECT_FALSE(t.Download());
    t.SetDownloadImage(Image(5));
    ASSERT_TRUE(t.Download());
    EXPECT_TRUE(t.LastError().empty());
    std::uint16_t address = 0;
    std::vector<unsigned char> image;
    // CoReadDownloadState reads back what the host recorded for device 1: the address set above
    // and the last image it accepted.
    ASSERT_TRUE(link->CoReadDownloadState(1, &address, &image));
    EXPECT_EQ(address, 0x1107);
    EXPECT_EQ(image, Image(5));
    // A broken image after a good one must leave the stored image as it was, and a later read-out
    // returns exactly that stored image.
    t.SetDownloadImage(broken);
    EXPECT_FALSE(t.Download());
    ASSERT_TRUE(link->CoReadDownloadState(1, &address, &image));
    EXPECT_EQ(image, Image(5));
    ASSERT_TRUE(t.Auslesen());
    EXPECT_EQ(t.ReadImage(), image);
}

TEST_F(Zielsystem, RefusalsChangeNothing)
{
    const struct {
        int medium;
        long device;
    } cases[] = {{7, 1}, {mdEts, 0}, {mdEts, 999}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.medium) + " " + std::to_string(c.device));
        TQeltoZielsystem t(link.get(), nullptr);
        t.SetMedium(c.medium);
        t.SetDeviceId(c.device);
        t.SetNewPhysAddr(0x1109);
        t.SetDownloadImage(Image(1));
        EXPECT_FALSE(t.ProgPhysAddress());
        // The && skips Download once Auslesen fails, and the expectation holds whichever call
        // refuses.
        EXPECT_FALSE(t.Auslesen() && t.Download());
        EXPECT_FALSE(t.LastError().empty());
    }
    // After all refusals, device 1 still has address 0 and no image, so none of them wrote to the
    // project.
    std::uint16_t address = 0;
    std::vector<unsigned char> image;
    ASSERT_TRUE(link->CoReadDownloadState(1, &address, &image));
    EXPECT_EQ(address, 0);
    EXPECT_TRUE(image.empty());
    // The six flags come back in their order.
    TQeltoZielsystem t(link.get(), nullptr);
    // GetFlags fills f[0..5] in the same order SetFlags takes its six arguments.
    t.SetFlags(true, false, true, false, false, true);
    bool f[6];
    t.GetFlags(f);
    EXPECT_TRUE(f[0] && !f[1] && f[2] && !f[3] && !f[4] && f[5]);
}

TEST(DownloadMode, BitsDecideTheSteps)
{
    const struct {
        std::int16_t mode;
        bool physAddr, application;
    } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true},
                 {4, false, true},  {5, false, true}, {7, false, true}, {0x182, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const TDownloadSteps s = DecodeDownloadMode(c.mode);
        EXPECT_EQ(s.PhysAddr, c.physAddr);
        EXPECT_EQ(s.Application, c.application);
    }
}

namespace {

// The transfer object on the line of a test peer.
class Serial : public ::testing::Test {
protected:
    // Clearing the variable before and after each test means only Target, which sets it to the
    // peer's device, chooses the port.
    void SetUp() override { unsetenv("DOVRA_RS232_DEVICE"); }
    void TearDown() override { unsetenv("DOVRA_RS232_DEVICE"); }
    std::unique_ptr<TQeltoZielsystem> Target(const TRs232Peer& peer)
    {
        setenv("DOVRA_RS232_DEVICE", peer.Device().c_str(), 1);
        // No host link is given: the transfer goes over the serial medium only, with a 16-byte
        // client buffer and the new address 0x1203.
        auto t = std::make_unique<TQeltoZielsystem>(nullptr, nullptr);
        t->SetMedium(mdRs232);
        t->SetClientBufferSize(16);
        t->SetNewPhysAddr(0x1203);
        return t;
    }
};

// Keeps the last progress values and counts the calls; with cancelAfter set it reports cancelled
// from the fourth call on.
struct Progress : IZielsystemProgress {
    unsigned done = 0, total = 0, calls = 0;
    bool cancelAfter = false;
    void SetProgress(unsigned d, unsigned t) override
    {
        done = d;
        total = t;
        ++calls;
    }
    bool Cancelled() const override { return cancelAfter && calls > 3; }
};

}  // namespace

TEST_F(Serial, AddressReadOutAndDownloadReachTheUnit)
{
    TRs232Peer peer;
    ASSERT_TRUE(peer.Ok());
    auto t = Target(peer);
    Progress progress;
    t->SetProgressDialog(static_cast<IZielsystemProgress*>(&progress));
    ASSERT_TRUE(t->ProgPhysAddress()) << t->LastError();
    EXPECT_EQ(peer.Address(), 0x1203);
    // Download needs a read-out first.
    t->SetDownloadImage(Image(1000));
    // Even over the serial line a download is refused until a read-out has been done.
    EXPECT_FALSE(t->Download());
    ASSERT_TRUE(t->Auslesen()) << t->LastError();
    EXPECT_EQ(t->ReadPhysAddr(), 0x1203);
    ASSERT_TRUE(t->Download()) << t->LastError();
    EXPECT_EQ(peer.Image(), Image(1000));
    // Progress ends with done equal to total, and total is the image size in bytes.
    EXPECT_EQ(progress.done, progress.total);
    EXPECT_EQ(progress.total, Image(1000).size());
    // Frames of at most the client buffer size: 11 bytes of image each.
    EXPECT_GE(peer.Frames(), static_cast<int>(Image(1000).size() / 11));
    // A second download replaces the image.
    t->SetDownloadImage(Image(30, 9));
    ASSERT_TRUE(t->Download());
    EXPECT_EQ(peer.Image(), Image(30, 9));
    EXPECT_EQ(peer.Downloads(), 2);
    // An image the unit finds broken is refused at its end: the unit keeps
    // the one it had, and the cause says so.
    t->SetDownloadImage(std::vector<unsigned char>(100, 0x55));
    EXPECT_FALSE(t->Download());
    EXPECT_EQ(t->LastCause(), TZsFehler::Unvollstaendig);
    EXPECT_EQ(peer.Image(), Image(30, 9));
}

TEST_F(Serial, AFailingUnitFailsTheTransferWithoutHanging)
{
    using M = TRs232PeerLogic::TMode;
    const struct {
        const char* what;
        M mode;
        TZsFehler cause;  // of the first request
    } cases[] = {{"silent", M::Silent, TZsFehler::KeineAntwort},
                 {"garbage", M::Garbage, TZsFehler::Unverstaendlich},
                 {"refuses every frame", M::RefuseAll, TZsFehler::Abgelehnt},
                 {"short frames", M::ShortFrames, TZsFehler::Unverstaendlich},
                 {"hangs up", M::HangUp, TZsFehler::Unterbrochen}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TRs232Peer peer(c.mode);
        ASSERT_TRUE(peer.Ok());
        auto t = Target(peer);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(t->ProgPhysAddress());
        EXPECT_FALSE(t->LastError().empty());
        EXPECT_EQ(t->LastCause(), c.cause);
        EXPECT_FALSE(t->Auslesen());
        EXPECT_FALSE(t->Download());
        // Each request gives up after its retries: a few seconds at most.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_TRUE(peer.Image().empty());
    }
}

TEST_F(Serial, CancelAndBadOptionsStopBeforeTheImageIsTaken)
{
    TRs232Peer peer;
    ASSERT_TRUE(peer.Ok());
    auto t = Target(peer);
    Progress progress;
    progress.cancelAfter = true;
    t->SetProgressDialog(static_cast<IZielsystemProgress*>(&progress));
    // Auslesen still succeeds with cancelling progress; it is the download that is stopped, with
    // cause Abgebrochen and no image at the peer.
    ASSERT_TRUE(t->Auslesen());
    t->SetDownloadImage(Image(500));
    EXPECT_FALSE(t->Download());
    EXPECT_EQ(t->LastCause(), TZsFehler::Abgebrochen);
    EXPECT_TRUE(peer.Image().empty());

    const struct {
        const char* what;
        std::int32_t baud;
        unsigned buffer;
        TZsFehler cause;
        const char* detail;
    } cases[] = {{"baud rate", 12345, 16, TZsFehler::Baudrate, "12345"},
                 {"buffer too small", 19200, 5, TZsFehler::Puffer, "5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto u = Target(peer);
        TZielsystem::tagRS232Options o;
        o.Baudrate = c.baud;
        u->SetRS232Options(o);
        u->SetClientBufferSize(c.buffer);
        EXPECT_FALSE(u->ProgPhysAddress());
        EXPECT_FALSE(u->LastError().empty());
        EXPECT_EQ(u->LastCause(), c.cause);
        EXPECT_EQ(u->LastCauseDetail(), c.detail);
    }
    // No device behind the port.
    setenv("DOVRA_RS232_DEVICE", "/nonexistent/tty", 1);
    TQeltoZielsystem v(nullptr, nullptr);
    v.SetMedium(mdRs232);
    v.SetClientBufferSize(16);
    EXPECT_FALSE(v.ProgPhysAddress());
    EXPECT_EQ(v.LastCause(), TZsFehler::Schnittstelle);
    EXPECT_EQ(v.LastCauseDetail(), "/nonexistent/tty");
    EXPECT_EQ(v.LastCauseErrno(), ENOENT);
    unsetenv("DOVRA_RS232_DEVICE");
    // With the variable unset, port n maps to /dev/ttyS(n - 1), so 4 gives /dev/ttyS3, and port 0
    // gives an empty string.
    EXPECT_EQ(TQeltoZielsystem::SerialDevice(1), "/dev/ttyS0");
    EXPECT_EQ(TQeltoZielsystem::SerialDevice(4), "/dev/ttyS3");
    EXPECT_EQ(TQeltoZielsystem::SerialDevice(0), "");
}
