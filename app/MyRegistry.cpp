#include "app/MyRegistry.h"

#include "app/TextCatalogue.h"
#include "platform/ui/Modal.h"
#include "platform/win/Profile.h"

#include <mutex>
#include <set>

bool FirstWriteFailureOf(const std::string& file)
{
    static std::mutex m;
    static std::set<std::string> reported;
    const std::lock_guard<std::mutex> lock(m);
    return reported.insert(file).second;
}

TMyRegistry::TMyRegistry() : reg_(std::make_unique<win::TRegistry>()) {}
TMyRegistry::TMyRegistry(std::uint32_t access) : reg_(std::make_unique<win::TRegistry>(access)) {}
TMyRegistry::~TMyRegistry() = default;

bool TMyRegistry::ReadIniString(const std::string& file, const std::string& section, const std::string& key,
                                std::string& value, const std::string& def)
{
    value = win::GetPrivateProfileString(section, key, def, file, kIniBufferSize);
    return !value.empty();
}

bool TMyRegistry::ReadIniBool(const std::string& file, const std::string& section, const std::string& key, bool& value,
                              bool def)
{
    value = win::GetPrivateProfileInt(section, key, def ? 1 : 0, file) != 0;
    return true;
}

bool TMyRegistry::ReadIniInteger(const std::string& file, const std::string& section, const std::string& key,
                                 int& value, int def)
{
    value = win::GetPrivateProfileInt(section, key, def, file);
    return true;
}

bool TMyRegistry::WriteIniString(const std::string& file, const std::string& section, const std::string& key,
                                 const std::string& value)
{
    if (win::WritePrivateProfileString(section, key, value, file))
        return true;
    if (FirstWriteFailureOf(file))
        ui::MessageBox(LoadCatalogueText(31200) + "\n" + file, LoadCatalogueText(9048), ui::MB_OK | ui::MB_ICONWARNING);
    return false;
}

bool TMyRegistry::WriteIniInteger(const std::string& file, const std::string& section, const std::string& key,
                                  int value)
{
    return WriteIniString(file, section, key, std::to_string(value));
}

bool TMyRegistry::WriteIniBool(const std::string& file, const std::string& section, const std::string& key, bool value)
{
    return WriteIniString(file, section, key, value ? "1" : "0");
}

bool TMyRegistry::IniValueExists(const std::string& file, const std::string& section, const std::string& key)
{
    return win::GetPrivateProfileString(section, key, kNoEntryMarker, file, kIniBufferSize) != kNoEntryMarker;
}

bool TMyRegistry::IniSectionExists(const std::string& file, const std::string& section)
{
    return !win::GetPrivateProfileSection(section, file, kSectionBufferSize).empty();
}

bool TMyRegistry::ReadRegString(HKEY root, const std::string& keyPath, const std::string& name, std::string& value,
                                const std::string& def)
{
    std::string read = def;
    bool result = true;
    try {
        reg_->RootKey = root;
        if (reg_->OpenKey(keyPath, false)) {
            read = reg_->ReadString(name);
            reg_->CloseKey();
        }
    } catch (const std::exception&) {
        reg_->CloseKey();
        result = false;
    }
    value = read.empty() ? def : read;
    return result;
}

bool TMyRegistry::ReadRegBool(HKEY root, const std::string& keyPath, const std::string& name, bool& value, bool def)
{
    bool flag = def;
    bool result = true;
    try {
        reg_->RootKey = root;
        if (reg_->OpenKey(keyPath, false)) {
            flag = reg_->ReadInteger(name) != 0;
            reg_->CloseKey();
        }
    } catch (const std::exception&) {
        reg_->CloseKey();
        result = false;
    }
    value = flag;
    return result;
}
