// The registry of the port: two ini-style stores, one per user (the root
// HKEY_CURRENT_USER) and one for the machine (HKEY_LOCAL_MACHINE). A key path
// is a section, a value name a key; values keep their type (text or integer).
//
// User store:    <UserConfigDir()>/registry-user.ini
// Machine store: $DOVRA_MACHINE_REGISTRY when set, otherwise
//                registry-machine.ini beside the executable.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

using HKEY = std::uintptr_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;

inline constexpr std::uint32_t KEY_READ = 0x20019;
inline constexpr std::uint32_t KEY_WRITE = 0x20006;
inline constexpr std::uint32_t KEY_ALL_ACCESS = 0xF003F;

namespace win {

class ERegistryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file that holds a root key's values; empty for roots the port has not.
std::string RegistryStoreFile(HKEY root);

// Access to one open key at a time, as the class library's registry object.
class TRegistry {
public:
    TRegistry();
    explicit TRegistry(std::uint32_t access);

    HKEY RootKey = HKEY_CURRENT_USER;
    std::uint32_t Access;

    // Opens the key; with canCreate a missing key is created (needs write
    // access and a writable store). False when it does not exist or cannot be
    // created.
    bool OpenKey(const std::string& key, bool canCreate);
    bool OpenKeyReadOnly(const std::string& key);
    void CloseKey();
    bool KeyExists(const std::string& key) const;
    std::string CurrentPath() const { return current_; }

    bool ValueExists(const std::string& name) const;
    // The text of a value; empty when missing. Throws ERegistryException when
    // the value is not a text.
    std::string ReadString(const std::string& name) const;
    // Throws ERegistryException when the value is missing or not an integer.
    int ReadInteger(const std::string& name) const;
    bool ReadBool(const std::string& name) const { return ReadInteger(name) != 0; }
    // Throw ERegistryException when no key is open or the store cannot be written.
    void WriteString(const std::string& name, const std::string& value);
    void WriteInteger(const std::string& name, int value);
    void WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }
    bool DeleteValue(const std::string& name);
    std::vector<std::string> GetValueNames() const;

private:
    std::string Store() const;
    void RequireOpen() const;
    std::string Raw(const std::string& name, bool& found) const;

    std::string current_;
    bool open_ = false;
    bool readOnly_ = false;
};

}  // namespace win
