/*
 * Finds tagged sections in a byte stream and reads, copies, replaces or adds their content.
 * ScanSection is the one scanner: every other function locates the first section of a name through
 * it and works on the span it returns, so all share its rules for where tags count and which line
 * ends belong to the content. ParseData and ReplaceData work on in-memory streams through their
 * bytes, while RecordLines, SameButValue and ValueSpan work on views of bytes the caller keeps
 * alive.
 */
#include "devicedata/TaggedStream.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace datastream {
namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

bool TagAt(std::string_view s, std::size_t p, std::string_view tag)
{
    // Comparing the tag's size with the rest first keeps memcmp inside s; callers pass p below
    // s.size().
    return tag.size() <= s.size() - p && std::memcmp(s.data() + p, tag.data(), tag.size()) == 0;
}

// Where the value of the line "key=..." of the first complete section
// `name` stands: [first, second); nothing without such a line.
std::optional<std::pair<std::size_t, std::size_t>> ValueSpan(std::string_view s, const std::string& name,
                                                             std::string_view key)
{
    const SectionSpan span = ScanSection(s, OpenTag(name), CloseTag(name));
    if (!span.complete)
        return std::nullopt;
    for (std::size_t p = span.start; p < span.end;) {
        std::size_t e = p;
        while (e < span.end && !IsLineEnd(s[e]))
            ++e;
        const std::string_view line = s.substr(p, e - p);
        // The line must hold at least the key and '='. Example: key "Version" and the line
        // "Version=3.1" starting at p give [p + 8, e); "Version=" gives an empty span.
        if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=')
            return std::pair{p + key.size() + 1, e};
        // Lines end at CR or LF; after CR LF the LF starts an empty line, which matches no key.
        p = e + 1;
    }
    return std::nullopt;
}

}  // namespace

SectionSpan ScanSection(std::string_view s, std::string_view open, std::string_view close)
{
    SectionSpan r;
    const std::size_t n = s.size();
    // Empty tags give a span that is neither opened nor complete, so it reads as a missing
    // section.
    if (open.empty() || close.empty())
        return r;
    std::size_t p = 0;
    std::size_t firstBreak = n;  // first line end after the opening tag
    while (p < n) {
        const bool lineStart = p == 0 || IsLineEnd(s[p - 1]);
        if (!r.opened) {
            if (lineStart && s[p] == '<' && TagAt(s, p, open)) {
                std::size_t q = p;
                // firstBreak marks the end of the opening tag's line, so a closing tag before it
                // counts though not at a line start: in "<X>ab</X>" the content is "ab".
                firstBreak = p + open.size();
                while (firstBreak < n && !IsLineEnd(s[firstBreak]))
                    ++firstBreak;
                // Only a CR, or CR LF, after the opening tag is skipped; a lone LF stays in the
                // content.
                if (q + open.size() < n && s[q + open.size()] == '\r') {
                    ++q;
                    if (q + open.size() < n && s[q + open.size()] == '\n')
                        ++q;
                }
                r.start = q + open.size();
                r.opened = true;
                // Scanning resumes just past the tag's '<', so the same opening tag is not met
                // again.
                p = q + 1;
                continue;
            }
        } else if (s[p] == '<' && TagAt(s, p, close)) {
            if (lineStart || p < firstBreak) {
                std::size_t e = p;
                // Only LF or CR LF before the closing tag is cut off. Example:
                // "<X>\r\n\r\n</X>\r\n" gives start 5 and end 5, an empty content; with
                // "<X>\r\n</X>" end is 3, below start 5, and ContentSize gives 0.
                if (e > 0 && s[e - 1] == '\n') {
                    --e;
                    if (e > 0 && s[e - 1] == '\r')
                        --e;
                }
                r.end = e;
                r.complete = true;
                return r;
            }
        }
        // Jump to the next candidate: a '<' at a line start, or (after the
        // opening tag) any '<'.
        const void* next = std::memchr(s.data() + p + 1, '<', n - p - 1);
        if (!next)
            break;
        p = static_cast<std::size_t>(static_cast<const char*>(next) - s.data());
    }
    // Without the closing tag end is 0, so a cut section has no content even though opened is set
    // and start points past the opening tag.
    r.end = 0;
    return r;
}

std::vector<std::string_view> RecordLines(std::string_view bytes, const SectionSpan& span)
{
    std::vector<std::string_view> lines;
    // std::min keeps substr from throwing on a start beyond the bytes; a cut or missing section
    // gives an empty content and no lines.
    std::string_view content = bytes.substr(std::min(span.start, bytes.size()), span.ContentSize());
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#' || line.rfind("Handle,", 0) == 0)
            continue;
        lines.push_back(line);
    }
    return lines;
}

SectionState StateOf(std::string_view bytes, const std::string& name)
{
    const SectionSpan span = ScanSection(bytes, OpenTag(name), CloseTag(name));
    if (span.complete)
        return SectionState::Whole;
    return span.opened ? SectionState::Cut : SectionState::Missing;
}

bool ParseData(rtl::TMemoryStream& source, rtl::TStream& destination, const std::string& name)
{
    const std::string_view bytes(source.Memory(), static_cast<std::size_t>(source.Size()));
    const SectionSpan span = ScanSection(bytes, OpenTag(name), CloseTag(name));
    // The position moves to span.start even for a missing section, where start is 0.
    source.SetPosition(static_cast<std::int64_t>(span.start));
    if (span.ContentSize() > 0)
        destination.WriteBuffer(bytes.data() + span.start, static_cast<std::int64_t>(span.ContentSize()));
    return span.complete;
}

bool ReplaceData(rtl::TMemoryStream& stream, const rtl::TMemoryStream& content, const std::string& name)
{
    if (name.empty())
        return false;
    const std::string& bytes = stream.Bytes();
    const SectionSpan span = ScanSection(bytes, OpenTag(name), CloseTag(name));
    // ContentSize 0 covers a missing section, a cut one (end 0) and an empty content such as
    // AppendEmptySection writes; all leave the stream unchanged.
    if (span.ContentSize() == 0)
        return false;
    std::string result;
    result.reserve(bytes.size() - span.ContentSize() + content.Bytes().size());
    result.append(bytes, 0, span.start);
    result.append(content.Bytes());
    // Everything from end on, the line end before the closing tag included, is kept.
    result.append(bytes, span.end, std::string::npos);
    const std::int64_t pos = stream.Position();
    stream.Bytes() = std::move(result);
    // The old position is kept but clamped, since the new stream may be shorter.
    stream.SetPosition(std::min<std::int64_t>(pos, stream.Size()));
    return true;
}

void AppendEmptySection(rtl::TMemoryStream& stream, const std::string& name)
{
    const SectionSpan span = ScanSection(stream.Bytes(), OpenTag(name), CloseTag(name));
    if (span.complete)
        return;
    stream.Seek(0, rtl::soEnd);
    stream.WriteString("\r\n" + OpenTag(name) + "\r\n" + CloseTag(name) + "\r\n");
}

std::string EmptySectionText(const std::string& name)
{
    return OpenTag(name) + "\r\n\r\n" + CloseTag(name) + "\r\n";
}

std::string LineExcerpt(std::string_view line)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : line.substr(0, 40)) {
        const auto b = static_cast<unsigned char>(c);
        // Example: a tab (0x09) becomes "\x09", and each byte of a multibyte UTF-8 character
        // becomes '?'.
        if (b < 0x20 || b == 0x7F)
            out.append("\\x").append(1, kHex[b >> 4]).append(1, kHex[b & 0xF]);
        else
            out += b < 0x80 ? c : '?';
    }
    if (line.size() > 40)
        out += "...";
    return out;
}

bool SameButValue(std::string_view a, std::string_view b, const std::string& name, std::string_view key)
{
    const auto va = ValueSpan(a, name, key);
    const auto vb = ValueSpan(b, name, key);
    // If only one stream has the line they differ; if neither has it, the whole streams must
    // match.
    if (!va || !vb)
        return !va && !vb && a == b;
    // The bytes before the value's start and from its line end on must match, so values of
    // different lengths still compare equal.
    return a.substr(0, va->first) == b.substr(0, vb->first) && a.substr(va->second) == b.substr(vb->second);
}

}  // namespace datastream
