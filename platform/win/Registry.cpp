/*
 * Emulates a registry on top of the ini functions. Each root key maps to one store file, a key
 * path becomes a section name with '\' separators, and a value becomes an ini key whose text
 * carries a type prefix. TRegistry holds one open key at a time in current_, and open_ and
 * readOnly_ decide which calls may read or write. OpenKey or OpenKeyReadOnly must succeed first;
 * otherwise the read and write methods throw or return false. Every call reloads the store file,
 * so writes made through other objects are seen at once.
 */
#include "platform/win/Registry.h"

#include "platform/win/Paths.h"
#include "platform/win/Profile.h"

#include <cctype>
#include <cstdlib>

namespace win {
namespace {

// Passed as the default to the profile read, so getting it back separates a missing value from any
// stored one, an empty one included.
const char* const kMissing = "\x01missing\x01";

std::string NormalizeKey(std::string key)
{
    for (char& c : key)
        if (c == '/')
            c = '\\';
    // Example: "/Software/App/" becomes "Software\App".
    while (!key.empty() && key.front() == '\\')
        key.erase(0, 1);
    while (!key.empty() && key.back() == '\\')
        key.pop_back();
    return key;
}

// Values are stored quoted with a type word: "sz:text" or "dword:123". Line
// breaks and backslashes in texts are escaped so every value stays one line.
std::string Escape(const std::string& s)
{
    std::string o;
    for (char c : s) {
        if (c == '\\')
            o += "\\\\";
        else if (c == '\n')
            o += "\\n";
        else if (c == '\r')
            o += "\\r";
        else
            o += c;
    }
    return o;
}

std::string Unescape(const std::string& s)
{
    std::string o;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char n = s[++i];
            // A backslash before any other character yields that character, so an escaped
            // backslash reads back as one; a lone backslash at the very end is kept.
            o += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        } else {
            o += s[i];
        }
    }
    return o;
}

bool StartsWithNoCase(const std::string& s, const std::string& prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

}  // namespace

std::string RegistryStoreFile(HKEY root)
{
    if (root == HKEY_CURRENT_USER)
        return PathJoin(UserConfigDir(), "registry-user.ini");
    if (root == HKEY_LOCAL_MACHINE) {
        if (const char* env = std::getenv("DOVRA_MACHINE_REGISTRY"); env && *env)
            return env;
        return PathJoin(ExeDir(), "registry-machine.ini");
    }
    // Other roots have no store, and every TRegistry call fails on the empty path.
    return {};
}

TRegistry::TRegistry() : Access(KEY_ALL_ACCESS) {}
TRegistry::TRegistry(std::uint32_t access) : Access(access) {}

std::string TRegistry::Store() const { return RegistryStoreFile(RootKey); }

bool TRegistry::KeyExists(const std::string& key) const
{
    const std::string k = NormalizeKey(key);
    const std::string store = Store();
    if (store.empty())
        return false;
    for (const auto& name : GetPrivateProfileSectionNames(store)) {
        const std::string n = NormalizeKey(name);
        // A key exists when a section has exactly its name or lies below it: "A\B" is found
        // through a section "a\b\c", but not through "A\BC".
        if (n.size() == k.size() ? StartsWithNoCase(n, k) : StartsWithNoCase(n, k + "\\"))
            return true;
    }
    return false;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate)
{
    // Any key that is open is closed first, so a failed open leaves no key open.
    CloseKey();
    const std::string k = NormalizeKey(key);
    const std::string store = Store();
    if (store.empty())
        return false;
    if (!KeyExists(k)) {
        // Every KEY_WRITE bit must be set, so KEY_READ alone refuses creation.
        if (!canCreate || (Access & KEY_WRITE) != KEY_WRITE)
            return false;
        // An empty section marks the key; written through a placeholder value
        // that is removed again.
        ForceDirectories(ExtractFileDir(store));
        // Writing the placeholder key creates the section header; the second call removes that key
        // again and leaves the header.
        if (!WritePrivateProfileString(k, "\x01", std::string(), store))
            return false;
        WritePrivateProfileString(k, "\x01", std::nullopt, store);
    }
    current_ = k;
    open_ = true;
    readOnly_ = (Access & KEY_WRITE) != KEY_WRITE;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key)
{
    const std::uint32_t saved = Access;
    Access = KEY_READ;
    const bool ok = OpenKey(key, false);
    Access = saved;
    // Access is restored so that later OpenKey calls use the object's own rights, while the key
    // opened here stays read-only.
    readOnly_ = true;
    return ok;
}

void TRegistry::CloseKey()
{
    open_ = false;
    current_.clear();
}

void TRegistry::RequireOpen() const
{
    if (!open_)
        throw ERegistryException("Kein Registrierungsschlüssel geöffnet");
}

std::string TRegistry::Raw(const std::string& name, bool& found) const
{
    RequireOpen();
    // A buffer of 1 << 20 bytes keeps values shorter than that from being cut.
    const std::string v = GetPrivateProfileString(current_, name, kMissing, Store(), 1 << 20);
    found = v != kMissing;
    return found ? v : std::string();
}

bool TRegistry::ValueExists(const std::string& name) const
{
    if (!open_)
        return false;
    bool found = false;
    Raw(name, found);
    return found;
}

std::string TRegistry::ReadString(const std::string& name) const
{
    bool found = false;
    const std::string v = Raw(name, found);
    if (!found)
        return {};
    // The prefix must stand at position 0. The enclosing quotes added by WriteString have already
    // been removed by the profile reader.
    if (v.rfind("sz:", 0) != 0)
        throw ERegistryException("Ungültiger Datentyp für '" + name + "'");
    return Unescape(v.substr(3));
}

int TRegistry::ReadInteger(const std::string& name) const
{
    bool found = false;
    const std::string v = Raw(name, found);
    if (!found || v.rfind("dword:", 0) != 0)
        throw ERegistryException("Ungültiger Datentyp für '" + name + "'");
    // strtoll stops at the first character that is not a digit, and a number outside the int range
    // is narrowed by the cast.
    return static_cast<int>(std::strtoll(v.c_str() + 6, nullptr, 10));
}

void TRegistry::WriteString(const std::string& name, const std::string& value)
{
    RequireOpen();
    // The quotes keep blanks at the ends of the text, which the profile reader would otherwise
    // trim.
    if (readOnly_ || !WritePrivateProfileString(current_, name, "\"sz:" + Escape(value) + "\"", Store()))
        throw ERegistryException("Fehler beim Schreiben von '" + name + "'");
}

void TRegistry::WriteInteger(const std::string& name, int value)
{
    RequireOpen();
    if (readOnly_ || !WritePrivateProfileString(current_, name, "dword:" + std::to_string(value), Store()))
        throw ERegistryException("Fehler beim Schreiben von '" + name + "'");
}

bool TRegistry::DeleteValue(const std::string& name)
{
    // A value that is missing gives false, not the profile layer's silent success.
    if (!open_ || readOnly_ || !ValueExists(name))
        return false;
    return WritePrivateProfileString(current_, name, std::nullopt, Store());
}

std::vector<std::string> TRegistry::GetValueNames() const
{
    std::vector<std::string> names;
    if (!open_)
        return names;
    // Each NUL-ended entry is split at its first '=', and entries without '=' are skipped. A name
    // stored with blanks before '=' keeps those blanks here.
    const std::string sec = GetPrivateProfileSection(current_, Store(), 1 << 20);
    std::size_t pos = 0;
    while (pos < sec.size()) {
        const std::size_t end = sec.find('\0', pos);
        const std::string line = sec.substr(pos, end - pos);
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos)
            names.push_back(line.substr(0, eq));
        pos = end == std::string::npos ? sec.size() : end + 1;
    }
    return names;
}

}  // namespace win
