/*
 * Reads and writes ini files line by line, keeping every untouched line, the line-ending style and
 * whether the file ends in a line break. Each call loads the whole file into an IniText and finds
 * the first section whose name matches regardless of letter case, then the first matching key
 * inside it. It then either returns the value or edits the list of lines and saves it. Saving is
 * skipped when the rebuilt text equals the bytes that were read; otherwise it goes through an
 * atomic whole-file write. No state is kept between calls, so each read sees the file as it is on
 * disk.
 */
#include "platform/win/Profile.h"

#include "platform/win/CodePage.h"
#include "platform/win/FileIo.h"

#include <cstdint>

namespace win {
namespace {

// The file as lines without their breaks. eol is the break written when saving, and endsWithEol
// tells whether the last line is followed by one.
struct IniText {
    std::vector<std::string> lines;
    std::string eol = "\r\n";
    bool endsWithEol = true;
    std::optional<std::string> bytes;  // the file as read; none when there was none
};

char Lower(char c)
{
    // Only ASCII letters are folded; all other bytes, including those of multi-byte characters,
    // must match exactly.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

IniText Load(const std::string& file)
{
    IniText t;
    std::string bytes;
    // A missing or unreadable file yields no lines and no bytes, so a later Save writes it out.
    if (!ReadWholeFile(file, bytes))
        return t;
    t.bytes = bytes;
    const std::string text = DecodeExternalText(bytes);
    // CRLF is kept unless the text has a bare LF and no CRLF at all; a file that mixes the two is
    // saved with CRLF throughout.
    if (text.find("\r\n") == std::string::npos && text.find('\n') != std::string::npos)
        t.eol.assign(1, '\n');
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find_first_of("\r\n", pos);
        if (nl == std::string::npos) {
            t.lines.push_back(text.substr(pos));
            t.endsWithEol = false;
            break;
        }
        t.lines.push_back(text.substr(pos, nl - pos));
        // A lone '\r' also ends a line, and only a CR LF pair is taken as one break. Example:
        // "a\r\nb" gives the lines "a" and "b", with endsWithEol false.
        if (text[nl] == '\r' && nl + 1 < text.size() && text[nl + 1] == '\n')
            ++nl;
        pos = nl + 1;
        t.endsWithEol = true;
    }
    return t;
}

bool Save(const std::string& file, const IniText& t)
{
    std::string out;
    for (std::size_t i = 0; i < t.lines.size(); ++i) {
        out += t.lines[i];
        // The last line gets a break only when endsWithEol is set, so a file without a final break
        // is written back the same way.
        if (i + 1 < t.lines.size() || t.endsWithEol)
            out += t.eol;
    }
    // A write that leaves every byte as it is does not touch the file (the
    // settings are written key by key, mostly with the values they have).
    if (t.bytes && *t.bytes == out)
        return true;
    return WriteWholeFileAtomic(file, out);
}

// Section header "[name]": the name between '[' and the last ']' (or the end
// of the line), blanks removed.
std::optional<std::string> SectionName(const std::string& line)
{
    const std::string s = Trim(line);
    if (s.empty() || s[0] != '[')
        return std::nullopt;
    std::size_t close = s.rfind(']');
    // A header without ']' runs to the end of the line: "[abc" gives "abc", and "[a]b]" gives
    // "a]b".
    if (close == std::string::npos || close == 0)
        close = s.size();
    return Trim(s.substr(1, close - 1));
}

// Key line "key=value": the trimmed key, or nullopt for lines without '='.
std::optional<std::string> KeyName(const std::string& line)
{
    // Any line holding '=' counts as a key line, whatever its first character.
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos)
        return std::nullopt;
    return Trim(line.substr(0, eq));
}

std::string ValueOf(const std::string& line)
{
    // Called only for lines that FindKey matched, so '=' is present. Quotes are removed only when
    // both ends match: 'x' gives x, while "x' keeps both quotes.
    std::string v = Trim(line.substr(line.find('=') + 1));
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v;
}

// Index range [begin, end) of the body of the first section named `section`;
// begin == npos when it is missing.
struct Range {
    // The index of the "[...]" line, kept so that a section delete can remove the header together
    // with its body.
    std::size_t header = std::string::npos;
    std::size_t begin = std::string::npos;
    std::size_t end = std::string::npos;
};

Range FindSection(const IniText& t, const std::string& section)
{
    Range r;
    for (std::size_t i = 0; i < t.lines.size(); ++i) {
        auto name = SectionName(t.lines[i]);
        if (!name)
            continue;
        // After the match, the next header of any name closes the body, so a later duplicate of
        // the same section is never read.
        if (r.begin != std::string::npos) {
            r.end = i;
            return r;
        }
        if (EqualNoCase(*name, section)) {
            r.header = i;
            r.begin = i + 1;
        }
    }
    if (r.begin != std::string::npos)
        r.end = t.lines.size();
    return r;
}

std::optional<std::size_t> FindKey(const IniText& t, const Range& r, const std::string& key)
{
    // A missing section means a missing key, so callers can pass FindSection's result on without
    // checking it.
    if (r.begin == std::string::npos)
        return std::nullopt;
    for (std::size_t i = r.begin; i < r.end; ++i) {
        auto k = KeyName(t.lines[i]);
        if (k && EqualNoCase(*k, key))
            return i;
    }
    return std::nullopt;
}

std::optional<std::string> Lookup(const std::string& section, const std::string& key, const std::string& file)
{
    const IniText t = Load(file);
    // Section and key are trimmed before matching, just as SectionName and KeyName trim the stored
    // names.
    const Range r = FindSection(t, Trim(section));
    auto i = FindKey(t, r, Trim(key));
    if (!i)
        return std::nullopt;
    return ValueOf(t.lines[*i]);
}

std::string Cut(std::string s, int bufferSize)
{
    if (bufferSize <= 0)
        return {};
    // Leaves room for one terminating NUL: a bufferSize of 4 keeps at most 3 characters, and 0 or
    // less gives an empty text.
    if (s.size() > static_cast<std::size_t>(bufferSize - 1))
        s.resize(static_cast<std::size_t>(bufferSize - 1));
    return s;
}

}  // namespace

std::string GetPrivateProfileString(const std::string& section, const std::string& key, const std::string& def,
                                    const std::string& file, int bufferSize)
{
    auto v = Lookup(section, key, file);
    if (v)
        return Cut(*v, bufferSize);
    // The default loses its trailing blanks, as with the platform.
    std::string d = def;
    // Only trailing blanks go; leading blanks of the default stay.
    while (!d.empty() && IsBlank(d.back()))
        d.pop_back();
    return Cut(d, bufferSize);
}

int GetPrivateProfileInt(const std::string& section, const std::string& key, int def, const std::string& file)
{
    auto v = Lookup(section, key, file);
    if (!v)
        return def;
    const std::string& s = *v;
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        neg = s[i] == '-';
        ++i;
    }
    std::uint32_t n = 0;  // wraps like the platform's 32-bit conversion
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        n = n * 10u + static_cast<std::uint32_t>(s[i] - '0');
    if (neg)
        n = 0u - n;
    return static_cast<int>(n);
}

std::string GetPrivateProfileSection(const std::string& section, const std::string& file, int bufferSize)
{
    const IniText t = Load(file);
    const Range r = FindSection(t, Trim(section));
    std::string out;
    if (r.begin == std::string::npos)
        return out;
    for (std::size_t i = r.begin; i < r.end; ++i) {
        const std::string line = Trim(t.lines[i]);
        // Blank lines are dropped; comment lines and lines without '=' are kept, trimmed.
        if (line.empty())
            continue;
        out += line;
        out += '\0';
    }
    // A buffer of two characters or fewer cannot hold an entry and its NUL pair, so the result is
    // empty.
    if (bufferSize <= 2)
        return {};
    // Leave room for the final NUL pair, as the platform does when cutting.
    if (out.size() > static_cast<std::size_t>(bufferSize - 2)) {
        out.resize(static_cast<std::size_t>(bufferSize - 2));
        // The cut can fall inside an entry: with bufferSize 5, "a=1\0b=2\0" becomes "a=\0".
        out.back() = '\0';
    }
    return out;
}

bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::optional<std::string>& value, const std::string& file)
{
    IniText t = Load(file);
    const std::string sec = Trim(section);
    const std::string k = Trim(key);
    Range r = FindSection(t, sec);
    auto i = FindKey(t, r, k);
    if (!value) {
        // Deleting a key that is absent succeeds without writing the file.
        if (!i)
            return true;
        t.lines.erase(t.lines.begin() + static_cast<std::ptrdiff_t>(*i));
        return Save(file, t);
    }
    if (i) {
        // Keep the key as it is written, replace the value.
        const std::string& line = t.lines[*i];
        // The key keeps its letter case but loses any blanks around it. Everything after '=' is
        // replaced, including old quotes, and no blanks are put around '='.
        t.lines[*i] = Trim(line.substr(0, line.find('='))) + "=" + *value;
    } else if (r.begin != std::string::npos) {
        // New key after the last non-empty line of the section.
        std::size_t at = r.end;
        // Example: for a body of "a=1", "", "", the new key goes straight after "a=1", so the
        // blank lines still separate it from the next header.
        while (at > r.begin && Trim(t.lines[at - 1]).empty())
            --at;
        t.lines.insert(t.lines.begin() + static_cast<std::ptrdiff_t>(at), k + "=" + *value);
    } else {
        // A blank line separates the new section from a last line that is not empty.
        if (!t.lines.empty() && !Trim(t.lines.back()).empty())
            t.lines.push_back("");
        t.lines.push_back("[" + sec + "]");
        t.lines.push_back(k + "=" + *value);
        t.endsWithEol = true;
    }
    if (t.lines.size() == 1)
        t.endsWithEol = true;
    return Save(file, t);
}

bool DeletePrivateProfileSection(const std::string& section, const std::string& file)
{
    IniText t = Load(file);
    Range r = FindSection(t, Trim(section));
    if (r.begin == std::string::npos)
        return true;
    // Removes the header and its body up to the next header, blank lines and comments of the body
    // included.
    t.lines.erase(t.lines.begin() + static_cast<std::ptrdiff_t>(r.header),
                  t.lines.begin() + static_cast<std::ptrdiff_t>(r.end));
    return Save(file, t);
}

std::vector<std::string> GetPrivateProfileSectionNames(const std::string& file)
{
    const IniText t = Load(file);
    std::vector<std::string> names;
    for (const auto& line : t.lines) {
        auto n = SectionName(line);
        if (!n)
            continue;
        bool seen = false;
        for (const auto& x : names)
            seen = seen || EqualNoCase(x, *n);
        if (!seen)
            names.push_back(*n);
    }
    return names;
}

}  // namespace win
