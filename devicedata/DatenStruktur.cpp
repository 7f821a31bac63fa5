#include "devicedata/DatenStruktur.h"

#include <charconv>
#include <cstring>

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
    fParam1 = 6,   // .. fParam1 + 18 = Param19
    fBool1 = 25,   // .. fBool1 + 9 = Bool10
    fString1 = 35, // .. fString1 + 4 = String5
};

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
int ToInt(std::string_view s)
{
    const char* p = s.data();
    const char* end = p + s.size();
    if (p == end)
        return 0;
    bool neg = false;
    if (*p == '+' || *p == '-') {
        neg = *p == '-';
        ++p;
    }
    if (p == end)
        return 0;
    std::int64_t v = 0;
    for (; p != end; ++p) {
        const unsigned d = static_cast<unsigned char>(*p) - '0';
        if (d > 9)
            return 0;
        v = v * 10 + d;
        if (v > 2147483648LL)
            return 0;
    }
    if (neg)
        v = -v;
    if (v > 2147483647LL)
        return 0;
    return static_cast<int>(v);
}

bool ToBool(std::string_view s) { return s == "true" || s == "TRUE"; }

// True when the item must be enclosed in double quotes.
inline bool NeedsQuotes(std::string_view s)
{
    for (unsigned char c : s)
        if (c <= 32 || c == '"' || c == ',')
            return true;
    return false;
}

void AppendItem(std::string& out, std::string_view s)
{
    if (!NeedsQuotes(s)) {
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

inline void AppendInt(std::string& out, int v)
{
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

inline bool IsBlank(unsigned char c) { return c >= 1 && c <= 32; }

// Splits a record line into its first `max` items as comma text. Items are
// views into the line, or into `scratch` for quoted items with doubled
// quotes. The text ends at the end of the line or at a NUL character.
// Returns the number of items found (at most `max`).
int SplitItems(std::string_view line, std::string_view* items, int max, std::string& scratch)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(line.data());
    const unsigned char* end = p + line.size();
    if (const void* nul = std::memchr(p, 0, line.size()))
        end = static_cast<const unsigned char*>(nul);

    int count = 0;
    while (p != end && IsBlank(*p))
        ++p;
    while (p != end && count < max) {
        if (*p == '"') {
            // Quoted item: up to the next single double quote; a doubled one
            // stands for one. Without a closing quote it runs to the end of
            // the line.
            ++p;
            const unsigned char* start = p;
            const unsigned char* q = static_cast<const unsigned char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
            if (q == nullptr) {
                items[count++] = std::string_view(reinterpret_cast<const char*>(start), static_cast<std::size_t>(end - start));
                p = end;
            } else if (q + 1 == end || q[1] != '"') {
                items[count++] = std::string_view(reinterpret_cast<const char*>(start), static_cast<std::size_t>(q - start));
                p = q + 1;
            } else {
                // Doubled quotes inside: unescape into the scratch buffer. It
                // is reserved for the whole line so earlier items stay valid.
                if (scratch.capacity() < line.size())
                    scratch.reserve(line.size());
                const std::size_t from = scratch.size();
                for (;;) {
                    scratch.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(q + 1 - p));  // up to one quote
                    p = q + 2;  // past the doubled quote
                    q = static_cast<const unsigned char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
                    if (q == nullptr) {
                        scratch.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p));
                        p = end;
                        break;
                    }
                    if (q + 1 == end || q[1] != '"') {
                        scratch.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(q - p));
                        p = q + 1;
                        break;
                    }
                }
                items[count++] = std::string_view(scratch.data() + from, scratch.size() - from);
            }
        } else {
            const unsigned char* start = p;
            while (p != end && *p > 32 && *p != ',')
                ++p;
            items[count++] = std::string_view(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p - start));
        }
        while (p != end && IsBlank(*p))
            ++p;
        if (p != end && *p == ',') {
            if (p + 1 == end && count < max) {
                items[count++] = std::string_view();  // a final comma adds one empty item
            }
            do
                ++p;
            while (p != end && IsBlank(*p));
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

// --- field access ----------------------------------------------------------

namespace {

const int* IntFeld(const TDatenStruktur& d, int param)  // param 1..19
{
    const int* params[] = {&d.Param1,  &d.Param2,  &d.Param3,  &d.Param4,  &d.Param5,  &d.Param6,  &d.Param7,
                           &d.Param8,  &d.Param9,  &d.Param10, &d.Param11, &d.Param12, &d.Param13, &d.Param14,
                           &d.Param15, &d.Param16, &d.Param17, &d.Param18, &d.Param19};
    return params[param - 1];
}

int* IntFeld(TDatenStruktur& d, int param)
{
    return const_cast<int*>(IntFeld(static_cast<const TDatenStruktur&>(d), param));
}

const bool* BoolFeld(const TDatenStruktur& d, int n)  // 1..10
{
    const bool* flags[] = {&d.Bool1, &d.Bool2, &d.Bool3, &d.Bool4, &d.Bool5,
                           &d.Bool6, &d.Bool7, &d.Bool8, &d.Bool9, &d.Bool10};
    return flags[n - 1];
}

const std::string* TextFeld(const TDatenStruktur& d, int n)  // 0 = Name, 1..5 = String1..String5
{
    const std::string* texts[] = {&d.Name, &d.String1, &d.String2, &d.String3, &d.String4, &d.String5};
    return texts[n];
}

}  // namespace

bool TDatenStruktur::Compare(const std::string& FeldName, const std::string& Wert) const
{
    if (FeldName == "Name")
        return Name == Wert;
    if (const int n = NumberAfter(FeldName, "String", 4))
        return *TextFeld(*this, n) == Wert;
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
        return *IntFeld(*this, n) == Wert;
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
        return *BoolFeld(*this, n) == Wert;
    FeldNichtVorhanden(FeldName);
}

// --- record line -------------------------------------------------------------

void TDatenStruktur::Fill(std::string_view Datensatz)
{
    std::string_view it[kItemsNeeded];
    std::string scratch;
    const int count = SplitItems(Datensatz, it, kItemsNeeded, scratch);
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

    Handle = ToInt(it[0]);
    Name.assign(it[1]);
    Typ = static_cast<Datentyp>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(ToInt(it[2])) & 0xFFFFu));
    Parent = ToInt(it[3]);
    System = ToInt(it[4]);
    Next = ToInt(it[5]);
    for (int n = 1; n <= 19; ++n)
        *IntFeld(*this, n) = ToInt(it[fParam1 + n - 1]);
    Bool1 = ToBool(it[fBool1 + 0]);
    Bool2 = ToBool(it[fBool1 + 1]);
    Bool3 = ToBool(it[fBool1 + 2]);
    Bool4 = ToBool(it[fBool1 + 3]);
    Bool5 = ToBool(it[fBool1 + 4]);
    Bool6 = ToBool(it[fBool1 + 5]);
    Bool7 = ToBool(it[fBool1 + 6]);
    Bool8 = ToBool(it[fBool1 + 7]);
    Bool9 = ToBool(it[fBool1 + 8]);
    Bool10 = ToBool(it[fBool1 + 9]);
    String1.assign(it[fString1 + 0]);
    String2.assign(it[fString1 + 1]);
    String3.assign(it[fString1 + 2]);
    String4.assign(it[fString1 + 3]);
    String5.assign(it[fString1 + 4]);
}

void TDatenStruktur::AppendDatensatz(std::string& out) const
{
    AppendInt(out, Handle);
    out.push_back(',');
    // An empty name is written as the two-character text "" (then quoted).
    AppendItem(out, Name.empty() ? std::string_view("\"\"") : std::string_view(Name));
    out.push_back(',');
    AppendInt(out, Typ);
    out.push_back(',');
    AppendInt(out, Parent);
    out.push_back(',');
    AppendInt(out, System);
    out.push_back(',');
    AppendInt(out, Next);
    for (int n = 1; n <= 19; ++n) {
        out.push_back(',');
        AppendInt(out, *IntFeld(*this, n));
    }
    for (int n = 1; n <= 10; ++n)
        out.append(*BoolFeld(*this, n) ? ",true" : ",false");
    for (int n = 1; n <= 5; ++n) {
        out.push_back(',');
        AppendItem(out, *TextFeld(*this, n));
    }
    out.append(",Ende");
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
        return *IntFeld(*this, Feld - fParam1 + 1) < *IntFeld(b, Feld - fParam1 + 1);
    if (Feld >= 100 && Feld <= 104) {
        // std::string compares its bytes as unsigned char; a proper prefix
        // sorts first.
        return *TextFeld(*this, Feld - 100) < *TextFeld(b, Feld - 100);
    }
    throw E_DatenStruktur("Feld nicht vorhanden: ");
}
