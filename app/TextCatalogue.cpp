/*
 * Turns the catalogue data compiled into the program into a map from id to text, and fills markers
 * in texts. The map is built once, on the first lookup through Catalogue(). ParseCatalogue reads
 * it line by line: it drops a CR line end, splits the id from the text at the first tab, reads the
 * id with ParseId and resolves escapes with Unescape. LoadCatalogueText only reads that map.
 */
#include "app/TextCatalogue.h"

#include <cstddef>

// The German catalogue file, embedded by resources/CMakeLists.txt.
extern const unsigned char kCatalogueDeData[];
extern const std::size_t kCatalogueDeSize;

namespace {

std::string Unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A backslash as the last character has nothing to escape, so it is copied as it stands.
        if (c != '\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        switch (text[++i]) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        default:
            // Not an escape: the backslash stands for itself.
            out += '\\';
            out += text[i];
            break;
        }
    }
    return out;
}

// The id of a line ("9039" or "*9039"), or -1 when it is none.
int ParseId(std::string_view key)
{
    if (!key.empty() && key.front() == '*')
        key.remove_prefix(1);
    // At most nine digits keep id * 10 + digit within int: 999999999 still fits.
    if (key.empty() || key.size() > 9)
        return -1;
    int id = 0;
    for (const char c : key) {
        if (c < '0' || c > '9')
            return -1;
        id = id * 10 + (c - '0');
    }
    return id;
}

const std::map<int, std::string>& Catalogue()
{
    // A function-local static is built on its first call, so a static initialiser of another unit
    // can use it whatever the order of initialisation.
    static const std::map<int, std::string> texts = ParseCatalogue(
        std::string_view(reinterpret_cast<const char*>(kCatalogueDeData), kCatalogueDeSize));
    return texts;
}

} // namespace

std::map<int, std::string> ParseCatalogue(std::string_view data)
{
    std::map<int, std::string> texts;
    while (!data.empty()) {
        const std::size_t eol = data.find('\n');
        std::string_view line = data.substr(0, eol);
        // With no newline left, the rest is the last line and data becomes empty, which ends the
        // loop.
        data.remove_prefix(eol == std::string_view::npos ? data.size() : eol + 1);
        // A carriage return of the text is written as "\r": one at the end
        // of the line comes from a CR LF line end.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos)
            continue;
        const int id = ParseId(line.substr(0, tab));
        if (id < 0)
            continue;
        texts.emplace(id, Unescape(line.substr(tab + 1)));
    }
    return texts;
}

std::string LoadCatalogueText(int id)
{
    const auto& texts = Catalogue();
    const auto it = texts.find(id);
    return it == texts.end() ? std::string() : it->second;
}

std::string TextWithValues(std::string text, const std::string& marker, std::initializer_list<std::string> values)
{
    std::size_t p = 0;
    for (const std::string& value : values) {
        p = text.find(marker, p);
        if (p == std::string::npos)
            break;
        text.replace(p, marker.size(), value);
        // The search goes on after the inserted value: for "%s-%s" with values {"%s", "x"}, the
        // first fill gives "%s-%s" with p at 2, and the next marker found is at 3, so the result
        // is "%s-x".
        p += value.size();
    }
    return text;
}

std::string TextWithValue(std::string text, const std::string& marker, const std::string& value)
{
    if (const auto p = text.find(marker); p != std::string::npos)
        text.replace(p, marker.size(), value);
    return text;
}
