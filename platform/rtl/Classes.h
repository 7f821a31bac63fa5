// Non-visual types of the class library that the program uses: streams and
// text lists.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace rtl {

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class EStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A sequence of bytes with a position.
class TStream {
public:
    virtual ~TStream() = default;
    // Reads up to `count` bytes at the position; returns the number read.
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    // Writes `count` bytes at the position; returns the number written.
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
    // Moves the position; returns the new position.
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
    virtual std::int64_t Size() const = 0;
    virtual void SetSize(std::int64_t size) = 0;

    std::int64_t Position() const { return const_cast<TStream*>(this)->Seek(0, soCurrent); }
    void SetPosition(std::int64_t pos) { Seek(pos, soBeginning); }
    // Reads exactly `count` bytes or throws EStreamError.
    void ReadBuffer(void* buffer, std::int64_t count);
    void WriteBuffer(const void* buffer, std::int64_t count);
    void WriteString(const std::string& s) { WriteBuffer(s.data(), static_cast<std::int64_t>(s.size())); }
    // Copies `count` bytes (all of the source from its start when 0) from
    // `source`; returns the number copied.
    std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

// Bytes in memory plus a position. Writing beyond the end grows the stream;
// seeking beyond the end is allowed (a later write fills the gap with zeros).
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() const override { return static_cast<std::int64_t>(data_.size()); }
    void SetSize(std::int64_t size) override;

    // Empties the stream and sets the position to 0.
    void Clear();
    const char* Memory() const { return data_.data(); }
    char* Memory() { return data_.data(); }
    const std::string& Bytes() const { return data_; }
    std::string& Bytes() { return data_; }

    // Replaces the content with the file's bytes, position 0. False (stream
    // unchanged) when the file cannot be read.
    bool LoadFromFile(const std::string& path);
    // Writes the content to the file through a temporary name. False on failure.
    bool SaveToFile(const std::string& path) const;
    // Replaces the content with the whole source (from its start), position 0.
    void LoadFromStream(TStream& source);
    void SaveToStream(TStream& dest) const;

private:
    std::string data_;
    std::int64_t pos_ = 0;
};

// An ordered list of texts. Lookups by text and by name ignore letter case.
class TStrings {
public:
    virtual ~TStrings() = default;

    int Count() const { return static_cast<int>(items_.size()); }
    const std::string& operator[](int i) const { return items_.at(static_cast<std::size_t>(i)); }
    std::string& operator[](int i) { return items_.at(static_cast<std::size_t>(i)); }
    const std::string& Strings(int i) const { return (*this)[i]; }
    void Put(int i, const std::string& s) { (*this)[i] = s; }

    virtual int Add(const std::string& s);
    virtual void Insert(int index, const std::string& s);
    void Delete(int index);
    void Clear() { items_.clear(); }
    void AddStrings(const TStrings& other);
    int IndexOf(const std::string& s) const;

    // "Name=Value" entries.
    std::string Names(int i) const;
    std::string ValueFromIndex(int i) const;
    int IndexOfName(const std::string& name) const;
    std::string Values(const std::string& name) const;
    void SetValue(const std::string& name, const std::string& value);

    // All lines, each ended by CR LF. Setting splits at CR LF, CR or LF.
    std::string Text() const;
    void SetText(const std::string& text);

    bool LoadFromFile(const std::string& path);  // decoded as the program decodes files
    bool SaveToFile(const std::string& path) const;
    void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream) const;

    void BeginUpdate() { ++updateCount_; }
    void EndUpdate() { if (updateCount_ > 0) --updateCount_; }
    int UpdateCount() const { return updateCount_; }

    const std::vector<std::string>& Items() const { return items_; }

protected:
    std::vector<std::string> items_;
    int updateCount_ = 0;
};

// The list itself; with Sorted set, texts are kept in case-insensitive order.
class TStringList : public TStrings {
public:
    bool Sorted = false;
    int Add(const std::string& s) override;
    void Sort();
};

}  // namespace rtl
