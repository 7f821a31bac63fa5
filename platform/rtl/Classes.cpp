/*
 * Provides streams and string lists. TStream's buffer helpers turn a short read or write into
 * EStreamError. TMemoryStream keeps its bytes in a string, with a position that never goes below
 * zero. TStrings holds lines with case-insensitive lookup and name=value access, and TStringList
 * keeps its lines in order when Sorted is set.
 */
#include "platform/rtl/Classes.h"

#include "platform/win/CodePage.h"
#include "platform/win/FileIo.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace rtl {
namespace {

// Lowercases byte by byte with std::tolower; when one string is a prefix of the other, the shorter
// sorts first ("ab" before "ABC").
int CompareNoCase(const std::string& a, const std::string& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int x = std::tolower(static_cast<unsigned char>(a[i]));
        const int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

void TStream::ReadBuffer(void* buffer, std::int64_t count)
{
    // A count of zero or less does nothing and never throws.
    if (count > 0 && Read(buffer, count) != count)
        throw EStreamError("Stream-Lesefehler");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count)
{
    if (count > 0 && Write(buffer, count) != count)
        throw EStreamError("Stream-Schreibfehler");
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count)
{
    // A count of zero means the whole source from its start: a source of size 100 is rewound and
    // all 100 bytes are copied. Otherwise copying starts at the source's current position.
    if (count == 0) {
        source.Seek(0, soBeginning);
        count = source.Size();
    }
    // Copies in chunks through a 64 KiB buffer on the stack; a short source read throws.
    char buf[65536];
    std::int64_t done = 0;
    while (done < count) {
        const std::int64_t n = std::min<std::int64_t>(sizeof buf, count - done);
        source.ReadBuffer(buf, n);
        WriteBuffer(buf, n);
        done += n;
    }
    return done;
}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count)
{
    // A read at or past the end returns 0.
    if (count <= 0 || pos_ >= Size())
        return 0;
    const std::int64_t n = std::min(count, Size() - pos_);
    std::memcpy(buffer, data_.data() + pos_, static_cast<std::size_t>(n));
    pos_ += n;
    return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    // A write past the end grows the data and zero-fills any gap: writing 2 bytes at position 10
    // of a 4-byte stream leaves bytes 4 to 9 zero and a size of 12.
    const std::int64_t end = pos_ + count;
    if (end > Size())
        data_.resize(static_cast<std::size_t>(end), '\0');
    std::memcpy(data_.data() + pos_, buffer, static_cast<std::size_t>(count));
    pos_ = end;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    std::int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? pos_ : Size();
    // A seek before the start is clamped to 0; a position past the end is kept.
    pos_ = std::max<std::int64_t>(0, base + offset);
    return pos_;
}

void TMemoryStream::SetSize(std::int64_t size)
{
    // A negative size becomes 0, and a position beyond the new end is pulled back to it.
    data_.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, size)), '\0');
    if (pos_ > Size())
        pos_ = Size();
}

void TMemoryStream::Clear()
{
    data_.clear();
    // Releases the storage as well as the contents.
    data_.shrink_to_fit();
    pos_ = 0;
}

bool TMemoryStream::LoadFromFile(const std::string& path)
{
    std::string bytes;
    // If the read fails, the stream keeps its old contents and position.
    if (!win::ReadWholeFile(path, bytes))
        return false;
    data_ = std::move(bytes);
    pos_ = 0;
    return true;
}

bool TMemoryStream::SaveToFile(const std::string& path) const
{
    return win::WriteWholeFileAtomic(path, data_);
}

void TMemoryStream::LoadFromStream(TStream& source)
{
    source.Seek(0, soBeginning);
    // Always reads the whole source from its start, whatever its position; a short read throws
    // before data_ is replaced.
    std::string bytes(static_cast<std::size_t>(source.Size()), '\0');
    source.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    data_ = std::move(bytes);
    pos_ = 0;
}

void TMemoryStream::SaveToStream(TStream& dest) const
{
    // Writes all bytes regardless of this stream's own position.
    dest.WriteBuffer(data_.data(), Size());
}

int TStrings::Add(const std::string& s)
{
    items_.push_back(s);
    return Count() - 1;
}

void TStrings::Insert(int index, const std::string& s)
{
    // Insert allows index == Count to append; Delete does not.
    if (index < 0 || index > Count())
        throw std::out_of_range("Listenindex überschreitet das Maximum");
    items_.insert(items_.begin() + index, s);
}

void TStrings::Delete(int index)
{
    if (index < 0 || index >= Count())
        throw std::out_of_range("Listenindex überschreitet das Maximum");
    items_.erase(items_.begin() + index);
}

void TStrings::AddStrings(const TStrings& other)
{
    for (const auto& s : other.items_)
        Add(s);
}

int TStrings::IndexOf(const std::string& s) const
{
    // Compares the whole line, ignoring case.
    for (int i = 0; i < Count(); ++i)
        if (CompareNoCase(items_[static_cast<std::size_t>(i)], s) == 0)
            return i;
    return -1;
}

std::string TStrings::Names(int i) const
{
    const std::string& s = (*this)[i];
    const std::size_t eq = s.find('=');
    // Splits at the first '=': "a=b=c" gives name "a" and value "b=c". A line without '=' gives
    // empty strings for both.
    return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

std::string TStrings::ValueFromIndex(int i) const
{
    const std::string& s = (*this)[i];
    const std::size_t eq = s.find('=');
    return eq == std::string::npos ? std::string() : s.substr(eq + 1);
}

int TStrings::IndexOfName(const std::string& name) const
{
    for (int i = 0; i < Count(); ++i) {
        const std::string& s = items_[static_cast<std::size_t>(i)];
        const std::size_t eq = s.find('=');
        // Lines without '=' never match a name.
        if (eq != std::string::npos && CompareNoCase(s.substr(0, eq), name) == 0)
            return i;
    }
    return -1;
}

std::string TStrings::Values(const std::string& name) const
{
    const int i = IndexOfName(name);
    return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStrings::SetValue(const std::string& name, const std::string& value)
{
    const int i = IndexOfName(name);
    if (i >= 0)
        items_[static_cast<std::size_t>(i)] = name + "=" + value;
    else
        Add(name + "=" + value);
}

std::string TStrings::Text() const
{
    std::string out;
    for (const auto& s : items_) {
        out += s;
        // Every line, the last included, ends with CRLF.
        out += "\r\n";
    }
    return out;
}

void TStrings::SetText(const std::string& text)
{
    Clear();
    std::size_t pos = 0;
    while (pos < text.size()) {
        // CR, LF and CRLF each end a line: "a\r\n\nb" gives "a", "" and "b". A final terminator
        // adds no empty line.
        const std::size_t nl = text.find_first_of("\r\n", pos);
        if (nl == std::string::npos) {
            Add(text.substr(pos));
            break;
        }
        Add(text.substr(pos, nl - pos));
        pos = nl + 1;
        if (text[nl] == '\r' && pos < text.size() && text[pos] == '\n')
            ++pos;
    }
}

bool TStrings::LoadFromFile(const std::string& path)
{
    std::string bytes;
    if (!win::ReadWholeFile(path, bytes))
        return false;
    SetText(win::DecodeExternalText(bytes));
    return true;
}

bool TStrings::SaveToFile(const std::string& path) const
{
    return win::WriteWholeFileAtomic(path, Text());
}

void TStrings::LoadFromStream(TStream& stream)
{
    // Reads from the current position to the end, not from the start.
    const std::int64_t left = stream.Size() - stream.Position();
    std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(0, left)), '\0');
    stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    SetText(win::DecodeExternalText(bytes));
}

void TStrings::SaveToStream(TStream& stream) const
{
    stream.WriteString(Text());
}

int TStringList::Add(const std::string& s)
{
    if (!Sorted)
        return TStrings::Add(s);
    // upper_bound places a new line after any existing lines that compare equal, so duplicates are
    // kept; the return value is the index where the line was inserted.
    auto it = std::upper_bound(items_.begin(), items_.end(), s,
                               [](const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; });
    return static_cast<int>(items_.insert(it, s) - items_.begin());
}

void TStringList::Sort()
{
    // A stable sort keeps lines that differ only in case in their earlier order.
    std::stable_sort(items_.begin(), items_.end(),
                     [](const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; });
}

}  // namespace rtl
