/*
 * Reads and writes settings in profile (INI) files and reads registry values. INI reads pass a
 * default straight through to the profile functions. A failed write shows a box only for the first
 * failure per file, tracked by FirstWriteFailureOf under a mutex. Registry reads use the one owned
 * win::TRegistry: set the root, open without creating, read, close. An exception closes the key
 * and gives false with the default as the value.
 */
#include "app/MyRegistry.h"

#include "app/TextCatalogue.h"
#include "platform/ui/Modal.h"
#include "platform/win/Profile.h"

#include <mutex>
#include <set>

// True only the first time a file name comes here. The set is never emptied, so each file is
// reported once per process.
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
    // An empty value in the file gives false, just like a missing key with an empty default.
    value = win::GetPrivateProfileString(section, key, def, file, kIniBufferSize);
    return !value.empty();
}

bool TMyRegistry::ReadIniBool(const std::string& file, const std::string& section, const std::string& key, bool& value,
                              bool def)
{
    // Any nonzero number reads as true. The result is always true, so a missing key cannot be told
    // from one that equals the default.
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
    // Each failure returns false, but the box (catalogue text 31200 plus the file name) appears
    // only once per file.
    if (FirstWriteFailureOf(file))
        ui::MessageBox(LoadCatalogueText(31200) + "\n" + file, LoadCatalogueText(9048), ui::MB_OK | ui::MB_ICONWARNING);
    return false;
}

bool TMyRegistry::WriteIniInteger(const std::string& file, const std::string& section, const std::string& key,
                                  int value)
{
    // Integers are written as decimal text through WriteIniString, so failures are reported the
    // same way.
    return WriteIniString(file, section, key, std::to_string(value));
}

bool TMyRegistry::WriteIniBool(const std::string& file, const std::string& section, const std::string& key, bool value)
{
    return WriteIniString(file, section, key, value ? "1" : "0");
}

bool TMyRegistry::IniValueExists(const std::string& file, const std::string& section, const std::string& key)
{
    // The key counts as present when the read does not come back as the marker. A stored value
    // equal to the marker therefore counts as absent.
    return win::GetPrivateProfileString(section, key, kNoEntryMarker, file, kIniBufferSize) != kNoEntryMarker;
}

bool TMyRegistry::IniSectionExists(const std::string& file, const std::string& section)
{
    return !win::GetPrivateProfileSection(section, file, kSectionBufferSize).empty();
}

// One more than the highest n below count for which prefix+n exists, or 0. Example: prefix
// "ToolName", count 5, keys ToolName0, ToolName3, ToolName7 give 4. Prefix matching ignores ASCII
// case.
int TMyRegistry::IniNumberedKeyBound(const std::string& file, const std::string& section, const std::string& prefix,
                                     int count)
{
    if (count <= 0)
        return 0;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // The whole section is read at once; its "key=value" entries are separated by '\0'.
    const std::string lines = win::GetPrivateProfileSection(section, file, 1 << 30);
    int bound = 0;
    std::size_t pos = 0;
    while (pos < lines.size()) {
        std::size_t end = lines.find('\0', pos);
        if (end == std::string::npos)
            end = lines.size();
        const std::string line = lines.substr(pos, end - pos);
        pos = end + 1;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq);
        // Only trailing blanks of the key are trimmed.
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
            key.pop_back();
        // The key must be longer than the prefix and have at most ten more characters. Ten digits
        // fit in a long long, so stoll cannot overflow.
        if (key.size() <= prefix.size() || key.size() > prefix.size() + 10)
            continue;
        bool same = true;
        for (std::size_t i = 0; same && i < prefix.size(); ++i)
            same = lower(key[i]) == lower(prefix[i]);
        // The number as the readers write it: decimal, no sign, no leading zero.
        const std::string digits = key.substr(prefix.size());
        // "Tool01" is skipped, while "Tool0" counts.
        if (!same || (digits.size() > 1 && digits[0] == '0') ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const long long n = std::stoll(digits);
        // Because n < count, n + 1 fits in an int.
        if (n < count && n + 1 > bound)
            bound = static_cast<int>(n + 1);
    }
    return bound;
}

bool TMyRegistry::ReadRegString(HKEY root, const std::string& keyPath, const std::string& name, std::string& value,
                                const std::string& def)
{
    // The value stays def when the key cannot be opened. An empty string read from the registry
    // also becomes def.
    std::string read = def;
    bool result = true;
    try {
        reg_->RootKey = root;
        if (reg_->OpenKey(keyPath, false)) {
            read = reg_->ReadString(name);
            reg_->CloseKey();
        }
    } catch (const std::exception&) {
        // The key may still be open when the read throws. The result is false only in this case; a
        // missing key still gives true.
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
            // Any nonzero integer reads as true.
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
