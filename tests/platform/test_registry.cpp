/*
 * Checks the registry emulation against two stores that the fixture points at a fresh temporary
 * folder through environment variables: a user store and a machine file. Typed values must read
 * back, key and value names must match in any letter case, a read-only open must refuse writes,
 * and the two stores must not share keys.
 */
#include "platform/win/Registry.h"
#include "tests/platform/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace win;

namespace {

class RegistryStores : public ::testing::Test {
protected:
    TempDir dir;
    // Both variables are set, with overwrite on, before the test body builds any TRegistry.
    void SetUp() override
    {
        setenv("DOVRA_CONFIG_DIR", dir.File("user").c_str(), 1);
        setenv("DOVRA_MACHINE_REGISTRY", dir.File("machine.ini").c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("DOVRA_CONFIG_DIR");
        unsetenv("DOVRA_MACHINE_REGISTRY");
    }
};

}  // namespace

TEST_F(RegistryStores, ValuesKeepTheirType)
{
    TRegistry reg;
    reg.RootKey = HKEY_CURRENT_USER;
    // A key that was never created cannot be opened without the create flag. The trailing
    // backslash on the next call still names the same key, as the read-only open below shows.
    EXPECT_FALSE(reg.OpenKey("Software\\Dovra", false));
    ASSERT_TRUE(reg.OpenKey("Software\\Dovra\\", true));
    reg.WriteString("Text", "Zeile 1\r\nZeile 2 \\ \"quoted\"  ");
    reg.WriteInteger("Zahl", -16777201);
    EXPECT_EQ(reg.ReadString("Text"), "Zeile 1\r\nZeile 2 \\ \"quoted\"  ");
    EXPECT_EQ(reg.ReadInteger("Zahl"), -16777201);
    // A missing value reads as an empty string but throws for an integer. A stored string and a
    // stored integer never stand in for each other.
    EXPECT_EQ(reg.ReadString("Missing"), "");
    EXPECT_THROW(reg.ReadInteger("Missing"), ERegistryException);
    EXPECT_THROW(reg.ReadInteger("Text"), ERegistryException);
    EXPECT_THROW(reg.ReadString("Zahl"), ERegistryException);
    reg.CloseKey();

    TRegistry other(KEY_READ);
    EXPECT_TRUE(other.KeyExists("software"));  // parent of a stored key, any letter case
    ASSERT_TRUE(other.OpenKey("software\\dovra", false));
    EXPECT_EQ(other.ReadInteger("ZAHL"), -16777201);
    EXPECT_THROW(other.WriteInteger("Zahl", 1), ERegistryException);  // opened for reading
}

TEST_F(RegistryStores, MachineStoreIsSeparate)
{
    TRegistry user;
    ASSERT_TRUE(user.OpenKey("Software\\Vantor Elektronik GmbH", true));
    user.WriteInteger("PrintFileEnabled", 1);
    TRegistry machine;
    machine.RootKey = HKEY_LOCAL_MACHINE;
    // The machine store sees none of the keys written through the user root.
    EXPECT_FALSE(machine.OpenKey("Software\\Vantor Elektronik GmbH", false));
    machine.RootKey = HKEY_USERS;  // a root the port has no store for
    EXPECT_FALSE(machine.OpenKey("x", true));
}
