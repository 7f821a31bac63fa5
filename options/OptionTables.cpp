/*
 * Turns the product profile's lookup sections into key maps and answers the options dialog's
 * questions about them: which key names a file, which file a key names, and which key is highest.
 * ReadLookupSection splits a section into lines, ParseTextLines and ParseNumberLines turn those
 * lines into maps, and KeyOfFile, FileOfKey and LastKey query the text map. ReadInt is the one
 * number reader for keys, values and firmware entry ids, so all of them accept the same forms. The
 * firmware, language and folder helpers stand alone and keep no state.
 */
#include "options/OptionTables.h"

#include "platform/win/Locale.h"
#include "platform/win/Profile.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <filesystem>

namespace options {

namespace {

std::string Lower(std::string s)
{
    // The cast to unsigned char keeps bytes above 127 a valid argument of tolower; bytes are
    // mapped one at a time, so UTF-8 sequences compare byte by byte.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// A decimal number as "%d" reads it: leading blanks, a sign, digits. `pos`
// moves past it. False without digits or beyond int.
bool ReadInt(const std::string& s, std::size_t& pos, int& value)
{
    while (pos < s.size() && IsBlank(s[pos]))
        ++pos;
    bool negative = false;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-'))
        negative = s[pos++] == '-';
    long long v = 0;
    std::size_t digits = 0;
    while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
        v = v * 10 + (s[pos++] - '0');
        // Checked after each digit, so a long run of digits stops before the long long can
        // overflow; INT_MAX + 1 still passes so that "-2147483648" reads as INT_MIN, while
        // "2147483648" is refused below.
        if (v > static_cast<long long>(INT_MAX) + 1)
            return false;
        ++digits;
    }
    // A lone sign or a blank text has no digits; `pos` has still moved past them, and every caller
    // drops it on false.
    if (digits == 0)
        return false;
    v = negative ? -v : v;
    if (v > INT_MAX || v < INT_MIN)
        return false;
    value = static_cast<int>(v);
    return true;
}

// "<key>=" at the start of a line; `pos` is left after the "=".
bool ReadKey(const std::string& line, std::size_t& pos, int& key)
{
    // Trailing blanks are not skipped, so the "=" must follow the digits directly: " 7=a" is key
    // 7, but "7 =a" has no key.
    pos = 0;
    if (!ReadInt(line, pos, key) || pos >= line.size() || line[pos] != '=')
        return false;
    ++pos;
    return true;
}

}  // namespace

bool ReadLookupSection(const std::string& file, const std::string& section, std::vector<std::string>& lines)
{
    const std::string text = win::GetPrivateProfileSection(section, file, kLookupBufferSize);
    if (text.empty() || text.size() >= static_cast<std::size_t>(kLookupBufferSize - 2))
        return false;
    // `lines` is cleared only after both checks, so a refused section leaves the caller's lines as
    // they were.
    lines.clear();
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Entries are separated by NUL characters; empty pieces, such as those between two NULs in
        // a row, are skipped by the size test below.
        std::size_t end = text.find('\0', pos);
        if (end == std::string::npos)
            end = text.size();
        if (end > pos)
            lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return true;
}

void ParseTextLines(const std::vector<std::string>& lines, std::map<int, std::string>& map)
{
    map.clear();
    for (const std::string& line : lines) {
        std::size_t pos = 0;
        int key = 0;
        if (!ReadKey(line, pos, key))
            continue;
        // The value is the first word after the "=": "5=  Dev.dll old" maps 5 to "Dev.dll", and a
        // line with nothing after the "=" is skipped at the test below.
        while (pos < line.size() && IsBlank(line[pos]))
            ++pos;
        std::size_t end = pos;
        while (end < line.size() && !IsBlank(line[end]))
            ++end;
        if (end == pos)
            continue;
        map.emplace(key, line.substr(pos, end - pos));
    }
}

void ParseNumberLines(const std::vector<std::string>& lines, std::map<int, int>& map)
{
    map.clear();
    for (const std::string& line : lines) {
        std::size_t pos = 0;
        int key = 0, value = 0;
        // The value may have blanks and a sign before it and anything after it: "4= -12x" maps 4
        // to -12.
        if (!ReadKey(line, pos, key) || !ReadInt(line, pos, value))
            continue;
        map.emplace(key, value);
    }
}

std::string FileNamePart(const std::string& fileText)
{
    std::size_t start = 0;
    while (start < fileText.size() && IsBlank(fileText[start]))
        ++start;
    std::size_t end = start;
    while (end < fileText.size() && !IsBlank(fileText[end]))
        ++end;
    const std::string word = fileText.substr(start, end - start);
    // Both separators count: "  C:\x/Dev.dll extra" gives "Dev.dll".
    const std::size_t slash = word.find_last_of("/\\");
    return slash == std::string::npos ? word : word.substr(slash + 1);
}

bool NamesFile(const std::string& fileText, const std::string& fileName)
{
    const std::string part = FileNamePart(fileText);
    // An empty file text matches nothing, even a file name whose part is empty too.
    return !part.empty() && Lower(part) == Lower(FileNamePart(fileName));
}

int KeyOfFile(const std::string& fileName, const std::map<int, std::string>& map)
{
    if (FileNamePart(fileName).empty())
        return -1;
    // The map iterates in ascending key order, so the lowest matching key wins.
    for (const auto& [key, text] : map)
        if (NamesFile(text, fileName))
            return key;
    return -1;
}

std::string FileOfKey(int key, const std::map<int, std::string>& map)
{
    if (key < 0)
        return "";
    const auto it = map.find(key);
    return it == map.end() ? std::string() : it->second;
}

int LastKey(const std::map<int, std::string>& map) { return map.empty() ? -1 : map.rbegin()->first; }

std::string VersionTextFromId(int id)
{
    if (id < 0 || id > 0xFFFF)
        return "";
    char buf[32];
    // For id 0x1234 (4660), the high byte 0x12 and bits 7 to 4 (3) give "v12.3"; the build number
    // 4 is dropped.
    std::snprintf(buf, sizeof buf, "v%X.%X", (id >> 8) & 0xFF, (id >> 4) & 0x0F);
    return buf;
}

std::string FirmwareEntryText(int id) { return VersionTextFromId(id) + " [" + std::to_string(id) + "]"; }

int IdFromEntryText(const std::string& entry)
{
    // The last "[" counts; ReadInt allows blanks and a sign after it, and the "]" must follow the
    // digits directly: "v12.3 [4660]" gives 4660.
    const std::size_t open = entry.rfind('[');
    if (open == std::string::npos)
        return -1;
    std::size_t pos = open + 1;
    int id = 0;
    if (!ReadInt(entry, pos, id) || pos >= entry.size() || entry[pos] != ']')
        return -1;
    return id;
}

std::string LanguageFromLCID(int lcid)
{
    std::string name = win::GetLocaleLanguageName(lcid);
    const std::size_t paren = name.find('(');
    if (paren != std::string::npos)
        name.resize(paren);
    std::size_t a = 0, b = name.size();
    while (a < b && IsBlank(name[a]))
        ++a;
    while (b > a && IsBlank(name[b - 1]))
        --b;
    return name.substr(a, b - a);
}

std::vector<std::string> ListFiles(const std::string& dir, const std::string& ext)
{
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    const std::string wanted = "." + Lower(ext);
    // Any error opening or advancing the folder ends the loop, so a missing folder gives an empty
    // list.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fec;
        if (!it->is_regular_file(fec))
            continue;
        const std::string name = it->path().filename().string();
        // The name must be longer than the "." plus extension, so a file named only ".txt" is not
        // listed.
        if (name.size() > wanted.size() && Lower(name.substr(name.size() - wanted.size())) == wanted)
            names.push_back(name);
    }
    // stable_sort keeps names that differ only in letter case in the order the folder gave them.
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
    return names;
}

std::string PathInFolder(const std::string& dir, const std::string& name)
{
    std::string folder = dir;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    if (name.empty())
        return folder;
    namespace fs = std::filesystem;
    std::error_code ec;
    // The exact spelling is tried first, so the folder is scanned only when no file has that
    // spelling.
    if (fs::is_regular_file(folder + name, ec))
        return folder + name;
    const std::string wanted = Lower(name);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fec;
        const std::string entry = it->path().filename().string();
        // The first entry, in the folder's own order, that matches with letter case ignored is
        // taken.
        if (Lower(entry) == wanted && it->is_regular_file(fec))
            return folder + entry;
    }
    return folder + name;
}

}  // namespace options
