#include "devicedata/DatenStruktur.h"

#include <charconv>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kItemsNeeded = 40;

// Field ids, in record-line order.
enum Feld : int {
    fHandle = 0,
    fName = 1,
    fTyp = 2,
    fParent = 3,
    fSystem = 4,
    fNext = 5,
    fParam1 = 6,    // .. fParam1 + 18 = Param19
    fBool1 = 25,    // .. fBool1 + 9 = Bool10
    fString1 = 35,  // .. fString1 + 4 = String5
};

using D = TDatenStruktur;
constexpr int D::*kParams[19] = {&D::Param1,  &D::Param2,  &D::Param3,  &D::Param4,  &D::Param5,
                                 &D::Param6,  &D::Param7,  &D::Param8,  &D::Param9,  &D::Param10,
                                 &D::Param11, &D::Param12, &D::Param13, &D::Param14, &D::Param15,
                                 &D::Param16, &D::Param17, &D::Param18, &D::Param19};
constexpr bool D::*kFlags[10] = {&D::Bool1, &D::Bool2, &D::Bool3, &D::Bool4, &D::Bool5,
                                 &D::Bool6, &D::Bool7, &D::Bool8, &D::Bool9, &D::Bool10};
// 0 = Name, 1..5 = String1..String5.
constexpr std::string D::*kTexts[6] = {&D::Name, &D::String1, &D::String2, &D::String3, &D::String4, &D::String5};

// Character classes, by unsigned byte value.
enum : unsigned char {
    cBlank = 1,   // 1..32: skipped around items
    cStop = 2,    // 0..32 and ',': ends an unquoted item
    cQuote = 4,   // 0..32, '"' and ',': the item is written in double quotes
};

struct CharClasses {
    unsigned char c[256] = {};
    constexpr CharClasses()
    {
        for (int i = 0; i <= 32; ++i)
            c[i] = (i >= 1 ? cBlank : 0) | cStop | cQuote;
        c[static_cast<unsigned char>(',')] = cStop | cQuote;
        c[static_cast<unsigned char>('"')] = cQuote;
    }
};
constexpr CharClasses kClass;

inline unsigned char ClassOf(char ch) { return kClass.c[static_cast<unsigned char>(ch)]; }

[[noreturn]] void FeldNichtVorhanden(const std::string& FeldName)
{
    throw E_DatenStruktur("Feld nicht vorhanden: " + FeldName);
}

// "Param1" .. "Param19" -> 1 .. 19; "Bool1" .. "Bool10" -> 1 .. 10, ...: the
// number after `prefix`, or 0 when the name is not prefix + 1..max.
int NumberAfter(std::string_view name, std::string_view prefix, int max)
{
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 2 || name.substr(0, prefix.size()) != prefix)
        return 0;
    std::string_view digits = name.substr(prefix.size());
    if (digits[0] == '0')
        return 0;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return 0;
        n = n * 10 + (c - '0');
    }
    return n <= max ? n : 0;
}

// A decimal integer with an optional sign that fits into 32 bits; anything
// else reads as 0.
int ToIntLangsam(const char* p, const char* end, bool neg)
{
    std::int64_t v = 0;
    do {
        const unsigned d = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0';
        if (d > 9)
            return 0;
        v = v * 10 + d;
        if (v > 2147483648LL)
            return 0;
    } while (++p != end);
    if (neg)
        v = -v;
    if (v > 2147483647LL)
        return 0;
    return static_cast<int>(v);
}

// The same; `room` is how many bytes from the item's start may be read (up
// to the end of the line), so that up to eight digits are read at once.
inline int ToInt(std::string_view s, std::size_t room)
{
    const char* p = s.data();
    const char* end = p + s.size();
    if (p == end)
        return 0;
    const bool neg = *p == '-';
    const std::size_t sign = (neg || *p == '+') ? 1 : 0;
    p += sign;
    const std::size_t n = static_cast<std::size_t>(end - p);
    if (n == 0)
        return 0;
    if (n <= 8 && room - sign >= 8) {
        // Eight bytes at once: the digits moved to the top, '0' below them.
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        v = n == 8 ? v : (v << (8 * (8 - n))) | (0x3030303030303030ULL >> (8 * n));
        const bool digits = (v & 0xF0F0F0F0F0F0F0F0ULL) == 0x3030303030303030ULL &&
                            ((v + 0x0606060606060606ULL) & 0xF0F0F0F0F0F0F0F0ULL) == 0x3030303030303030ULL;
        v -= 0x3030303030303030ULL;
        v = (v * 10) + (v >> 8);
        v = (((v & 0x000000FF000000FFULL) * 0x000F424000000064ULL) +
             (((v >> 16) & 0x000000FF000000FFULL) * 0x0000271000000001ULL)) >> 32;
        const int r = static_cast<int>(v & 0xFFFFFFFFULL);
        return digits ? (neg ? -r : r) : 0;
    }
    return ToIntLangsam(p, end, neg);
}

inline bool ToBool(std::string_view s)
{
    return s.size() == 4 && (std::memcmp(s.data(), "true", 4) == 0 || std::memcmp(s.data(), "TRUE", 4) == 0);
}

void AppendItem(std::string& out, std::string_view s)
{
    bool quote = false;
    bool lineBreak = false;
    for (char c : s) {
        if (ClassOf(c) & cQuote)
            quote = true;
        if (c == '\r' || c == '\n' || c == '\0')
            lineBreak = true;
    }
    if (lineBreak) {
        // A record is one line and the readers stop at a NUL: a line break in
        // a text becomes a blank and a NUL is dropped, so the line stays
        // readable (the text is shown in one line anyway).
        std::string clean;
        clean.reserve(s.size());
        for (char c : s) {
            if (c == '\r' || c == '\n')
                clean.push_back(' ');
            else if (c != '\0')
                clean.push_back(c);
        }
        AppendItem(out, clean);
        return;
    }
    if (!quote) {
        out.append(s);
        return;
    }
    out.push_back('"');
    std::size_t start = 0;
    for (;;) {
        const std::size_t q = s.find('"', start);
        if (q == std::string_view::npos) {
            out.append(s.substr(start));
            break;
        }
        out.append(s.substr(start, q + 1 - start));
        out.push_back('"');
        start = q + 1;
    }
    out.push_back('"');
}

// The first byte at or after p that ends an unquoted item (a comma or a
// code 0..32), or end. `begin` is the start of the line: the last bytes of a
// line are looked at as the line's last sixteen.
inline const char* NextStop(const char* begin, const char* p, const char* end)
{
#if defined(__SSE2__)
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i blank = _mm_set1_epi8(32);
    auto stops = [&](const char* at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        // c <= 32 (unsigned) when min(c, 32) == c.
        const __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(_mm_min_epu8(v, blank), v));
        return static_cast<unsigned>(_mm_movemask_epi8(stop));
    };
    while (end - p >= 16) {
        const unsigned bits = stops(p);
        if (bits != 0)
            return p + __builtin_ctz(bits);
        p += 16;
    }
    if (end - begin >= 16 && p != end) {
        const unsigned bits = stops(end - 16) >> (16 - (end - p));
        return bits != 0 ? p + __builtin_ctz(bits) : end;
    }
#endif
    while (p != end && !(ClassOf(*p) & cStop))
        ++p;
    return p;
}

// "00" .. "99".
struct DigitPairs {
    char c[200] = {};
    constexpr DigitPairs()
    {
        for (int i = 0; i < 100; ++i) {
            c[2 * i] = static_cast<char>('0' + i / 10);
            c[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
};
constexpr DigitPairs kPairs;

// Writes v as a signed decimal at w and returns the end. Writes up to 17
// bytes at w (the bytes after the number are scratch): the record's numbers
// vary in length, and a fixed amount of work per number is faster than
// branching on it.
inline char* PutInt(char* w, int v)
{
    const bool neg = v < 0;
    *w = '-';
    w += neg;
    const std::uint32_t u = neg ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
    const int len = 1 + (u >= 10u) + (u >= 100u) + (u >= 1000u) + (u >= 10000u) + (u >= 100000u) +
                    (u >= 1000000u) + (u >= 10000000u) + (u >= 100000000u) + (u >= 1000000000u);
    // All ten digits, right-aligned at tmp[15].
    char tmp[32] = {};
    const std::uint32_t hi = u / 100000000u;  // 0 .. 42
    const std::uint32_t lo = u % 100000000u;
    const std::uint32_t a = lo / 10000u;
    const std::uint32_t b = lo % 10000u;
    std::memcpy(tmp + 6, kPairs.c + 2 * hi, 2);
    std::memcpy(tmp + 8, kPairs.c + 2 * (a / 100u), 2);
    std::memcpy(tmp + 10, kPairs.c + 2 * (a % 100u), 2);
    std::memcpy(tmp + 12, kPairs.c + 2 * (b / 100u), 2);
    std::memcpy(tmp + 14, kPairs.c + 2 * (b % 100u), 2);
    std::memcpy(w, tmp + 16 - len, 16);
    return w + len;
}

// Splits a record line into its first `max` items as comma text. Items are
// views into the line, or into `scratch` for quoted items with doubled
// quotes. The text ends at the end of the line or at a NUL character.
// Returns the number of items found (at most `max`, at most 64); bit i of
// `inScratch` is set when item i lies in `scratch`.
int SplitItems(std::string_view line, std::string_view* items, int max, std::string& scratch,
               std::uint64_t& inScratch)
{
    inScratch = 0;
    const char* p = line.data();
    const char* end = p + line.size();
    if (const void* nul = std::memchr(p, 0, line.size()))
        end = static_cast<const char*>(nul);

    int count = 0;
    while (p != end && (ClassOf(*p) & cBlank))
        ++p;
    while (p != end && count < max) {
        if (*p == '"') {
            // Quoted item: up to the next single double quote; a doubled one
            // stands for one. Without a closing quote it runs to the end of
            // the line.
            ++p;
            const char* start = p;
            const char* q = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
            if (q == nullptr) {
                items[count++] = std::string_view(start, static_cast<std::size_t>(end - start));
                p = end;
            } else if (q + 1 == end || q[1] != '"') {
                items[count++] = std::string_view(start, static_cast<std::size_t>(q - start));
                p = q + 1;
            } else {
                // Doubled quotes inside: unescape into the scratch buffer. It
                // is reserved for the whole line so earlier items stay valid.
                if (scratch.capacity() < line.size())
                    scratch.reserve(line.size());
                const std::size_t from = scratch.size();
                for (;;) {
                    scratch.append(p, static_cast<std::size_t>(q + 1 - p));  // up to one quote
                    p = q + 2;                                               // past the doubled quote
                    q = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
                    if (q == nullptr) {
                        scratch.append(p, static_cast<std::size_t>(end - p));
                        p = end;
                        break;
                    }
                    if (q + 1 == end || q[1] != '"') {
                        scratch.append(p, static_cast<std::size_t>(q - p));
                        p = q + 1;
                        break;
                    }
                }
                inScratch |= std::uint64_t{1} << count;
                items[count++] = std::string_view(scratch.data() + from, scratch.size() - from);
            }
        } else {
            const char* start = p;
            p = NextStop(line.data(), p, end);
            items[count++] = std::string_view(start, static_cast<std::size_t>(p - start));
        }
        while (p != end && (ClassOf(*p) & cBlank))
            ++p;
        if (p != end && *p == ',') {
            if (p + 1 == end && count < max)
                items[count++] = std::string_view(end, 0);  // a final comma adds one empty item
            do
                ++p;
            while (p != end && (ClassOf(*p) & cBlank));
        }
    }
    return count;
}

constexpr const char* kKopfzeile =
    "#Handle,Name,Typ,Parent,System,Next,Param1,Param2,Param3,Param4,Param5,Param6,Param7,Param8,Param9,Param10,"
    "Param11,Param12,Param13,Param14,Param15,Param16,Param17,Param18,Param19,Bool1,Bool2,Bool3,Bool4,Bool5,Bool6,"
    "Bool7,Bool8,Bool9,Bool10,String1,String2,String3,String4,String5,Endekennung";

constexpr const char* kKommentarzeile = "#Vantor Elektronik GmbH";

}  // namespace

// --- Compare -------------------------------------------------------------------

bool TDatenStruktur::Compare(const std::string& FeldName, const std::string& Wert) const
{
    if (FeldName == "Name")
        return Name == Wert;
    if (const int n = NumberAfter(FeldName, "String", 4))
        return this->*kTexts[n] == Wert;
    FeldNichtVorhanden(FeldName);
}

bool TDatenStruktur::Compare(const std::string& FeldName, int Wert) const
{
    if (FeldName == "Handle")
        return Handle == Wert;
    if (FeldName == "Parent")
        return Parent == Wert;
    if (FeldName == "Typ")
        return static_cast<int>(Typ) == Wert;
    if (FeldName == "System")
        return System == Wert;
    if (FeldName == "Next")
        return Next == Wert;
    if (const int n = NumberAfter(FeldName, "Param", 19))
        return this->*kParams[n - 1] == Wert;
    FeldNichtVorhanden(FeldName);
}

bool TDatenStruktur::Compare(const std::string& FeldName, short Wert) const
{
    if (FeldName == "Typ")
        return Typ == Wert;
    FeldNichtVorhanden(FeldName);
}

bool TDatenStruktur::Compare(const std::string& FeldName, bool Wert) const
{
    if (const int n = NumberAfter(FeldName, "Bool", 10))
        return this->*kFlags[n - 1] == Wert;
    FeldNichtVorhanden(FeldName);
}

// --- record line -------------------------------------------------------------

void TDatenStruktur::Fill(std::string_view Datensatz)
{
    std::string_view it[kItemsNeeded];
    std::string scratch;
    std::uint64_t inScratch = 0;
    const int count = SplitItems(Datensatz, it, kItemsNeeded, scratch, inScratch);
    if (count < kItemsNeeded) {
        std::string msg;
        if (count >= 1) {
            msg = "TDatenStruktur::Fill(String Datensatz)\nHandle: ";
            msg.append(it[0]);
            if (count >= 2) {
                msg += "\nName  : ";
                msg.append(it[1]);
            }
        }
        throw E_DatenStruktur(std::move(msg));
    }

    // How many bytes may be read from the start of item i.
    const char* limit = Datensatz.data() + Datensatz.size();
    auto room = [&](int i) -> std::size_t {
        return (inScratch >> i) & 1 ? it[i].size() : static_cast<std::size_t>(limit - it[i].data());
    };
    Handle = ToInt(it[fHandle], room(fHandle));
    Name.assign(it[fName]);
    // The low 16 bits of the value.
    Typ = static_cast<Datentyp>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(ToInt(it[fTyp], room(fTyp)))));
    Parent = ToInt(it[fParent], room(fParent));
    System = ToInt(it[fSystem], room(fSystem));
    Next = ToInt(it[fNext], room(fNext));
    for (int n = 0; n < 19; ++n)
        this->*kParams[n] = ToInt(it[fParam1 + n], room(fParam1 + n));
    for (int n = 0; n < 10; ++n)
        this->*kFlags[n] = ToBool(it[fBool1 + n]);
    for (int n = 0; n < 5; ++n)
        (this->*kTexts[n + 1]).assign(it[fString1 + n]);
}

void TDatenStruktur::AppendDatensatz(std::string& out) const
{
    // Numbers and flags go through a local buffer: Handle, then Typ .. Bool10
    // (with room for what PutInt and the flags write beyond their end).
    char buf[24 * 12 + 10 * 6 + 32];
    char* w = PutInt(buf, Handle);
    *w++ = ',';
    out.append(buf, w);
    // An empty name is written as the two-character text "" (then quoted).
    AppendItem(out, Name.empty() ? std::string_view("\"\"") : std::string_view(Name));
    w = buf;
    *w++ = ',';
    w = PutInt(w, Typ);
    *w++ = ',';
    w = PutInt(w, Parent);
    *w++ = ',';
    w = PutInt(w, System);
    *w++ = ',';
    w = PutInt(w, Next);
    for (int n = 0; n < 19; ++n) {
        *w++ = ',';
        w = PutInt(w, this->*kParams[n]);
    }
    static constexpr char kFlag[2][8] = {",false", ",true"};
    for (int n = 0; n < 10; ++n) {
        const bool f = this->*kFlags[n];
        std::memcpy(w, kFlag[f], 8);
        w += f ? 5 : 6;
    }
    out.append(buf, w);
    for (int n = 1; n <= 5; ++n) {
        out.push_back(',');
        AppendItem(out, this->*kTexts[n]);
    }
    out.append(",Ende", 5);
}

std::string TDatenStruktur::GetDatensatz() const
{
    std::string s;
    s.reserve(160 + Name.size() + String1.size() + String2.size() + String3.size() + String4.size() + String5.size());
    AppendDatensatz(s);
    return s;
}

std::string TDatenStruktur::GetKopfzeile() const { return kKopfzeile; }

std::string TDatenStruktur::GetKommentarzeile() const { return kKommentarzeile; }

// --- sorting -----------------------------------------------------------------

int TDatenStruktur::AnzahlFelder(std::string_view Datensatz)
{
    std::string_view items[64];
    std::string scratch;
    std::uint64_t inScratch = 0;
    return SplitItems(Datensatz, items, 64, scratch, inScratch);
}

// Sort field ids: 0..24 the int fields in record-line order (Typ included),
// 100 Name, 101..104 String1..String4.
int TDatenStruktur::SortFeld(std::string_view FeldName)
{
    if (FeldName == "Handle")
        return fHandle;
    if (FeldName == "Typ")
        return fTyp;
    if (FeldName == "Parent")
        return fParent;
    if (FeldName == "System")
        return fSystem;
    if (FeldName == "Next")
        return fNext;
    if (const int n = NumberAfter(FeldName, "Param", 19))
        return fParam1 + n - 1;
    if (FeldName == "Name")
        return 100;
    if (const int n = NumberAfter(FeldName, "String", 4))
        return 100 + n;
    return -1;
}

bool TDatenStruktur::SortLess(int Feld, const TDatenStruktur& b) const
{
    switch (Feld) {
    case fHandle:
        return Handle < b.Handle;
    case fTyp:
        return Typ < b.Typ;
    case fParent:
        return Parent < b.Parent;
    case fSystem:
        return System < b.System;
    case fNext:
        return Next < b.Next;
    default:
        break;
    }
    if (Feld >= fParam1 && Feld < fParam1 + 19)
        return this->*kParams[Feld - fParam1] < b.*kParams[Feld - fParam1];
    if (Feld >= 100 && Feld <= 104) {
        // std::string compares its bytes as unsigned char; a proper prefix
        // sorts first.
        return this->*kTexts[Feld - 100] < b.*kTexts[Feld - 100];
    }
    throw E_DatenStruktur("Feld nicht vorhanden: ");
}
