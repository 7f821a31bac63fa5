// The device instance's group addresses as text, in the view of the project,
// on the demo project (sub groups 1/0/1 to 3/0/2, the highest 3/0/2).
#include "tests/device/DeviceFixture.h"

namespace {

using GrpAdrTextDevice = DeviceTest;

}  // namespace

TEST_F(GrpAdrTextDevice, ProposalAndTextsFollowTheViewOfTheProject)
{
    struct Case {
        std::uint8_t view;
        int levels;
        const char* proposal;
        const char* text2577;
        const char* text0;
    };
    // Each row traces 2577 = 1*2048 + 2*256 + 17, so 1/2/17 with three levels and 1/529 with two;
    // the proposal follows the highest 3/0/2, freely 3*2048 + 3 = 6147.
    const Case cases[] = {
        {1, 3, "3/0/3", "1/2/17", "0/0/0"},
        {0, 2, "3/3", "1/529", "0/0"},
        {2, 3, "6147", "2577", "0"},
    };
    for (const auto& c : cases) {
        dm->GroupAddressView = c.view;
        dm->GroupAddressLevels = c.levels;
        // The call overwrites levels with the project's levels, checked below.
        int levels = 0;
        std::string out = "x";
        EXPECT_EQ(dev->GetNextHighestAndFreeGrpAddr(levels, out), c.proposal) << int(c.view);
        EXPECT_EQ(levels, c.levels);
        std::string text;
        // In the free view the text stays a plain number although the flag asks for three levels.
        dev->GetGroupAddressString(2577, c.levels == 3, text);
        EXPECT_EQ(text, c.text2577);
        dev->GetGroupAddressString(0, c.levels == 3, text);
        EXPECT_EQ(text, c.text0);
    }
    EXPECT_TRUE(dev->GrpAdrLoaded) << "the proposal loads the group addresses";
    EXPECT_TRUE(Log().empty());
}

TEST_F(GrpAdrTextDevice, TypedAddressesReadByTheLevelsOfTheProject)
{
    dm->GroupAddressView = 1;
    dm->GroupAddressLevels = 3;
    // The trailing comma is tolerated; 1*2048 + 2*256 + 3 = 2563.
    EXPECT_EQ(dev->StringToGrpAddrNr("1/2/3,"), "2563");
    EXPECT_EQ(dev->StringListToGrpAddrNr("1/2/3;1.2.4"), "2563;2564");
    EXPECT_TRUE(Log().empty());
    // A two-level text under three levels is refused: it comes back unchanged and one error box is
    // logged.
    EXPECT_EQ(dev->StringToGrpAddrNr("1/515"), "1/515");
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0], "MessageBox|Fehler|Es wurde eine ungültige Gruppenadresse eingegeben!|Error|OK|unscripted:OK");

    dm->GroupAddressView = 0;
    dm->GroupAddressLevels = 2;
    // Read with two levels, the same text is 1*2048 + 515, again 2563.
    EXPECT_EQ(dev->StringToGrpAddrNr("1/515"), "2563");
    // The device's forms read levels even in the free view.
    dm->GroupAddressView = 2;
    dm->GroupAddressLevels = 3;
    EXPECT_EQ(dev->StringToGrpAddrNr("1/2/3"), "2563");
}
