/*
 * Turns RTF into UTF-8 text in one pass, keeping a stack of group states whose copy on '{' gives
 * inner groups their parent's formatting and skip flag. Text reaches the runs through put, which
 * starts a new run only when the formatting changes; Windows-1252 bytes wait in a buffer until
 * other output or a group boundary flushes them. RtfToText joins the runs. The quick-help part
 * scans the text line by line for "#id" markers to find a section's range, and QuickHelpSection
 * cuts that range into lines.
 */
#include "mainwindow/RtfText.h"

#include "platform/win/CodePage.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>

namespace {

// The -1 return lets the caller tell a complete \'hh from a broken one.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The set is built once, on the first call, and is matched only against the first control word of
// a group.
const std::set<std::string>& SkippedDestinations()
{
    static const std::set<std::string> names = {
        "fonttbl", "colortbl", "stylesheet", "info",     "pict",      "object",   "header",    "footer",
        "headerl", "headerr",  "footerl",    "footerr",  "listtable", "listoverridetable", "rsidtbl",
        "generator", "xmlnstbl", "themedata", "colorschememapping", "latentstyles", "datastore", "fldinst",
        "filetbl", "revtbl",   "pgdsctbl",
    };
    return names;
}

struct GroupState {
    bool skip = false;
    int uc = 1;  // characters that follow \uN as its fallback
    bool bold = false, italic = false, underline = false;
};

}  // namespace

std::vector<RtfRun> RtfToRuns(const std::string& rtf)
{
    std::vector<RtfRun> runs;
    // The stack starts with one default state, and a '}' never pops that last one, so back()
    // always has a state.
    std::vector<GroupState> stack{GroupState{}};
    // Text in the formatting of the innermost group: a new run where the
    // formatting changes.
    auto put = [&](const std::string& text) {
        if (text.empty())
            return;
        const GroupState& g = stack.back();
        // Text in the same formatting joins the last run, e.g. "{\b a}{\b b}" gives a single bold
        // run "ab".
        if (runs.empty() || runs.back().bold != g.bold || runs.back().italic != g.italic ||
            runs.back().underline != g.underline)
            runs.push_back(RtfRun{std::string(), g.bold, g.italic, g.underline});
        runs.back().text += text;
    };
    auto putChar = [&](char c) { put(std::string(1, c)); };
    auto putCode = [&](std::uint32_t cp) {
        std::string u;
        win::AppendUtf8(u, cp);
        put(u);
    };
    int pendingSkip = 0;  // fallback characters still to drop after \uN
    std::string bytes;     // Windows-1252 bytes of \'hh in a row
    auto flushBytes = [&] {
        if (!bytes.empty()) {
            put(win::Cp1252ToUtf8(bytes));
            bytes.clear();
        }
    };
    const std::size_t n = rtf.size();
    std::size_t i = 0;
    bool groupStart = false;
    while (i < n) {
        const char c = rtf[i];
        // A fresh reference is taken on every pass; the '{' and '}' branches change the stack but
        // do not use it.
        GroupState& st = stack.back();
        if (c == '{') {
            flushBytes();
            stack.push_back(stack.back());
            groupStart = true;
            ++i;
            continue;
        }
        if (c == '}') {
            flushBytes();
            if (stack.size() > 1)
                stack.pop_back();
            groupStart = false;
            pendingSkip = 0;
            ++i;
            continue;
        }
        if (c == '\\') {
            if (i + 1 >= n)
                break;
            const char d = rtf[i + 1];
            if (d == '\'') {
                // \'hh: one byte of the document's code page.
                const int hi = i + 2 < n ? HexValue(rtf[i + 2]) : -1;
                const int lo = i + 3 < n ? HexValue(rtf[i + 3]) : -1;
                // Without two hex digits only "\'" is consumed, so in "\'zz" the "zz" that follows
                // is read as plain text.
                i += (hi >= 0 && lo >= 0) ? 4 : 2;
                groupStart = false;
                if (pendingSkip > 0) {
                    --pendingSkip;
                    continue;
                }
                if (!st.skip && hi >= 0 && lo >= 0)
                    bytes += static_cast<char>(hi * 16 + lo);
                continue;
            }
            if (d == '*') {
                // The flag is set in the current group's state, so the rest of that group is
                // skipped.
                st.skip = true;
                i += 2;
                continue;
            }
            if (!std::isalpha(static_cast<unsigned char>(d))) {
                // Control symbols: escaped characters and a few specials.
                flushBytes();
                i += 2;
                groupStart = false;
                if (pendingSkip > 0) {
                    --pendingSkip;
                    continue;
                }
                if (st.skip)
                    continue;
                // The escaped \, { and } come out as themselves, \~ as a no-break space, a
                // backslash before a line end as a line break and \_ as '-'; any other symbol
                // gives no text.
                if (d == '\\' || d == '{' || d == '}')
                    putChar(d);
                else if (d == '~')
                    putCode(0xA0);
                else if (d == '\n' || d == '\r')
                    putChar('\n');
                else if (d == '_')
                    putChar('-');
                continue;
            }
            // Control word: letters, optional signed number, optional blank.
            std::size_t j = i + 1;
            while (j < n && std::isalpha(static_cast<unsigned char>(rtf[j])))
                ++j;
            const std::string word = rtf.substr(i + 1, j - i - 1);
            bool hasNumber = false;
            long number = 0;
            bool negative = false;
            if (j < n && rtf[j] == '-') {
                negative = true;
                ++j;
            }
            while (j < n && std::isdigit(static_cast<unsigned char>(rtf[j]))) {
                hasNumber = true;
                // Digits after the value passes 1000000 are still consumed but no longer added,
                // which keeps the number from overflowing.
                if (number < 1000000)
                    number = number * 10 + (rtf[j] - '0');
                ++j;
            }
            if (negative)
                number = -number;
            if (j < n && rtf[j] == ' ')
                ++j;
            i = j;
            const bool atGroupStart = groupStart;
            groupStart = false;
            // A destination is recognised only as the group's first word: "{\fonttbl ...}" is
            // skipped, but the same word later in a group is not.
            if (atGroupStart && SkippedDestinations().count(word)) {
                st.skip = true;
                continue;
            }
            if (word == "uc") {
                st.uc = hasNumber ? static_cast<int>(number) : 1;
                continue;
            }
            // \bin N steps over N raw bytes even in a skipped group; if i passes the end, the loop
            // simply stops.
            if (word == "bin" && hasNumber && number > 0) {
                i += static_cast<std::size_t>(number);
                continue;
            }
            if (st.skip)
                continue;
            if (word == "u" && hasNumber) {
                flushBytes();
                long cp = number < 0 ? number + 65536 : number;
                putCode(static_cast<std::uint32_t>(cp));
                pendingSkip = st.uc;
                continue;
            }
            flushBytes();
            // Any other control word ends the counting of fallback characters.
            if (pendingSkip > 0)
                pendingSkip = 0;
            // Character formatting: a number 0 switches it off.
            const bool on = !hasNumber || number != 0;
            if (word == "b")
                st.bold = on;
            else if (word == "i")
                st.italic = on;
            else if (word == "ul")
                st.underline = on;
            else if (word == "ulnone")
                st.underline = false;
            else if (word == "plain")
                st.bold = st.italic = st.underline = false;
            else if (word == "par" || word == "line" || word == "sect" || word == "page")
                putChar('\n');
            else if (word == "tab")
                putChar('\t');
            else if (word == "emdash")
                putCode(0x2014);
            else if (word == "endash")
                putCode(0x2013);
            else if (word == "bullet")
                putCode(0x2022);
            else if (word == "lquote")
                putCode(0x2018);
            else if (word == "rquote")
                putCode(0x2019);
            else if (word == "ldblquote")
                putCode(0x201C);
            else if (word == "rdblquote")
                putCode(0x201D);
            continue;
        }
        groupStart = false;
        ++i;
        // Raw line ends are dropped before the fallback count, so they never use up a fallback
        // character.
        if (c == '\r' || c == '\n')
            continue;  // line ends in the source are no text
        if (pendingSkip > 0) {
            --pendingSkip;
            continue;
        }
        if (st.skip)
            continue;
        flushBytes();
        putChar(c);
    }
    flushBytes();
    return runs;
}

std::string RtfToText(const std::string& rtf)
{
    std::string out;
    for (const RtfRun& r : RtfToRuns(rtf))
        out += r.text;
    return out;
}

namespace {

std::string Trim(const std::string& s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

bool QuickHelpSectionRange(const std::string& text, int helpId, std::size_t& begin, std::size_t& end)
{
    // A negative id gives "#id-5"; marker lines are trimmed and lowercased before the comparison.
    const std::string marker = "#id" + std::to_string(helpId);
    bool in = false;
    // Both ends start at text.size(), so a failed search leaves an empty range at the end.
    begin = end = text.size();
    std::size_t pos = 0;
    // The <= admits a final empty line after a trailing "\n"; the break at the last line ends the
    // loop.
    while (pos <= text.size()) {
        std::size_t lineEnd = text.find('\n', pos);
        if (lineEnd == std::string::npos)
            lineEnd = text.size();
        // Trimming also removes a trailing "\r", so "  #ID12 \r" matches "#id12".
        const std::string t = Lower(Trim(text.substr(pos, lineEnd - pos)));
        if (in) {
            // Any line starting with "#id" ends the section, even one that is not followed by a
            // number.
            if (t.rfind("#id", 0) == 0) {
                end = pos;
                return true;
            }
        } else if (t == marker) {
            in = true;
            // When the marker is the last line and has no line end, min keeps begin at
            // text.size().
            begin = std::min(lineEnd + 1, text.size());
        }
        if (lineEnd == text.size())
            break;
        pos = lineEnd + 1;
    }
    end = text.size();
    return in;
}

std::vector<std::string> QuickHelpSection(const std::string& text, int helpId, bool* found)
{
    std::size_t begin = 0, end = 0;
    const bool hit = QuickHelpSectionRange(text, helpId, begin, end);
    if (found)
        *found = hit;
    std::vector<std::string> section;
    if (!hit)
        return section;
    // The section's lines; the line end before the next marker closes the
    // last line and opens no empty one.
    std::string body = text.substr(begin, end - begin);
    // Only the line end just before the next marker is dropped; a section running to the end keeps
    // its final "\n", so "#id1\nA\n" gives the lines "A" and "".
    if (end < text.size() && !body.empty() && body.back() == '\n')
        body.pop_back();
    // A marker on the last line, or a marker directly followed by the next marker, yields no
    // lines.
    if (begin == text.size() || (body.empty() && end < text.size()))
        return section;
    std::size_t pos = 0;
    while (true) {
        std::size_t lineEnd = body.find('\n', pos);
        std::string line = body.substr(pos, lineEnd == std::string::npos ? std::string::npos : lineEnd - pos);
        // Removing a trailing "\r" means text with "\r\n" line ends gives the same lines as text
        // with "\n".
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        section.push_back(line);
        if (lineEnd == std::string::npos)
            break;
        pos = lineEnd + 1;
    }
    return section;
}
