// The write-back of a stored device: the largest display device with records
// no object takes, scattered over parents and stored out of order, loaded,
// edited through the record lookups and written back. The records written
// must be the same bytes as the reference text.
#include "tests/device/DeviceFixture.h"

#include "platform/basicf/DataBasis.h"
#include "platform/dovralib/QeltoSystem.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

class LargestDevice : public DeviceTest {
protected:
    // Ten keys, display, clock.
    int TypeNumber() const override { return 118; }
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST_F(LargestDevice, WriteBackOfAStoredDeviceKeepsEveryByte)
{
    ASSERT_TRUE(dev->GetDataFromServer(main.handle, false));
    const int system = dev->GetDevice()->GetSystemHandle();
    const int device = dev->GetDevice()->GetHandle();
    const int display = dev->GetPointerFromDisplay()->GetHandle();

    // Records of a type no object takes (continuation records), in reverse
    // handle order, under the device, the display and a parent that is
    // not there; one more with a handle taken already, which loading drops.
    std::string extra;
    for (int i = 29; i >= 0; --i) {
        TDatenStruktur r;
        r.Handle = 5000 + i;
        r.Typ = 1;
        r.System = system;
        r.Parent = i % 3 == 0 ? device : i % 3 == 1 ? display : 7777;
        r.Name = "Folge " + std::to_string(i);
        r.Param3 = i;
        r.Next = i % 5 == 0 && i < 25 ? 5000 + i + 1 : 0;
        extra += "\r\n" + r.GetDatensatz();
    }
    // A chain: 5100 under the device, its continuations 5101 and 5102 below it.
    for (int i = 0; i < 3; ++i) {
        TDatenStruktur r;
        r.Handle = 5100 + i;
        r.Typ = 1;
        r.System = system;
        r.Parent = i == 0 ? device : 5100;
        r.Name = "Kette " + std::to_string(i);
        r.Next = i < 2 ? 5101 + i : 0;
        extra += "\r\n" + r.GetDatensatz();
    }
    TDatenStruktur taken;
    taken.Handle = 5007;
    taken.Typ = 1;
    taken.System = system;
    taken.Parent = device;
    taken.Name = "Doppelt";
    extra += "\r\n" + taken.GetDatensatz();
    std::string blob = Blob();
    blob.insert(blob.find("\r\n</DB>"), extra);
    ASSERT_TRUE(StoreBlob(blob));

    auto again = NewDevice();
    ASSERT_TRUE(again->GetDataFromServer(main.handle, false));
    again->WriteAll();
    // Edits through the lookups: a second record of the display's handle
    // under another parent, the first of the two found under any parent, a
    // record found and one made under any parent, records deleted alone and
    // with their chain.
    again->GetDatenSatz(system, 7777, display)->Param7 = 41;
    again->GetDatenSatz(system, -1, display)->Param19 = 44;
    again->GetDatenSatz(system, -1, 5004)->Param8 = 42;
    again->GetDatenSatz(system, -1, 6000)->Name = "Neu";
    again->GetDatenSatz(system, 7777, 5002)->Param9 = 43;
    again->DeleteDatenSatzAndNext(system, display, 5010);
    again->DeleteDatenSatzAndNext(system, 7777, 5029);
    again->DeleteDatenSatzAndNext(system, device, 5100);
    again->DeleteDatenSatzAndNext(system, 7777, 5005);
    ASSERT_TRUE(again->WriteBlob());

    const std::string written = Section(Blob(), "DB");
    // DOVRA_WRITE_REFERENCE=1 writes the reference anew, for a change that is
    // meant to change what is written.
    if (std::getenv("DOVRA_WRITE_REFERENCE"))
        std::ofstream(DOVRA_TEST_DATA "/writeback_118.txt", std::ios::binary) << written;
    const std::string reference = ReadFile(DOVRA_TEST_DATA "/writeback_118.txt");
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(written, reference);
    main.dev = dev.get();
}
