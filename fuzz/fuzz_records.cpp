// Fuzz target for the record line reader (TDatenStruktur::Fill) and the
// record text reader of the container. The only exceptions allowed out of
// them are E_DatenStruktur and E_DatenManager. A record line must read as the
// comma-text rules, written out plainly below, say; and what is read must
// survive a write and a second read unchanged (apart from an empty Name,
// which is stored as two double quotes). Any other outcome aborts.
#include "devicedata/DatenManager.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Prints what failed and its detail to stderr, then aborts, so it never returns and callers need
// no code after it.
[[noreturn]] void Fehler(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "fuzz_records: %s\n%s\n", what, detail.c_str());
    std::abort();
}

// The record as it reads back after one write.
// What a record reads back as after it was written: an empty Name comes
// back as two double quotes, line breaks in texts as blanks.
TDatenStruktur Gespeichert(TDatenStruktur d)
{
    if (d.Name.empty())
        d.Name = "\"\"";
    for (std::string* t : {&d.Name, &d.String1, &d.String2, &d.String3, &d.String4, &d.String5})
        for (char& c : *t)
            if (c == '\r' || c == '\n')
                c = ' ';
    return d;
}

// The comma-text rules, written out plainly, to check the reader against.
std::vector<std::string> Items(std::string_view line)
{
    // The line ends at its first NUL byte, if there is one: "a\0,b" gives the single item "a".
    const std::size_t n = std::min(line.find('\0'), line.size());
    // Bytes 1 to 32 count as blanks; NUL is already cut off by n.
    auto blank = [](char c) { return static_cast<unsigned char>(c) >= 1 && static_cast<unsigned char>(c) <= 32; };
    std::vector<std::string> items;
    std::size_t i = 0;
    while (i < n && blank(line[i]))
        ++i;
    while (i < n) {
        std::string item;
        // A quoted item turns each doubled quote into one quote and runs to the closing quote, or
        // to the end of the line if none comes: "\"a\"\"b\"" gives a"b.
        if (line[i] == '"') {
            ++i;
            while (i < n) {
                if (line[i] == '"') {
                    if (i + 1 < n && line[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += line[i++];
            }
        } else {
            // An unquoted item stops at a blank or a comma, so blanks alone also split items: "a
            // b" gives "a" and "b".
            while (i < n && static_cast<unsigned char>(line[i]) > 32 && line[i] != ',')
                item += line[i++];
        }
        items.push_back(item);
        while (i < n && blank(line[i]))
            ++i;
        // A comma as the very last byte adds an empty item ("1," gives "1" and ""), but "1, "
        // gives only "1", because the blanks after the comma run to the end.
        if (i < n && line[i] == ',') {
            if (i + 1 == n)
                items.emplace_back();
            ++i;
            while (i < n && blank(line[i]))
                ++i;
        }
    }
    return items;
}

// Reads an optional sign and digits as an int. A lone sign, any other character, or a value
// outside 32 bits gives 0: "-12" is -12, "12a" is 0, "3000000000" is 0.
int Number(const std::string& s)
{
    std::size_t start = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    if (start == s.size())
        return 0;
    for (std::size_t i = start; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9')
            return 0;
    long long v = 0;
    // from_chars sees only the digits after the sign; a value too large even for long long gives
    // an error and so 0.
    const auto r = std::from_chars(s.data() + start, s.data() + s.size(), v);
    if (r.ec != std::errc())
        return 0;
    if (s[0] == '-')
        v = -v;
    if (v < INT32_MIN || v > INT32_MAX)
        return 0;
    return static_cast<int>(v);
}

// Reads the line with Fill, then checks the result against Items, against a write and second read,
// and against Compare.
void PruefeZeile(std::string_view line)
{
    const std::vector<std::string> it = Items(line);
    TDatenStruktur d;
    // A marker value in String3 shows whether a refused line left the record untouched.
    d.String3 = "vorher";
    try {
        d.Fill(line);
    } catch (const E_DatenStruktur& e) {
        // The expected message names the first item as Handle and the second as Name, as far as
        // they exist.
        std::string msg;
        if (it.size() >= 1)
            msg = "TDatenStruktur::Fill(String Datensatz)\nHandle: " + it[0];
        if (it.size() >= 2)
            msg += "\nName  : " + it[1];
        // A refusal is right only for lines with fewer than 40 items.
        if (it.size() >= 40 || e.Message != msg || d.String3 != "vorher")
            Fehler("record line refused wrongly", e.Message);
        return;
    }
    // Any line with 40 or more items must be accepted; items after the 40th are ignored.
    if (it.size() < 40)
        Fehler("record line with too few items read", std::to_string(it.size()));
    TDatenStruktur want;
    want.Handle = Number(it[0]);
    want.Name = it[1];
    // Only the low 16 bits are kept: 65542 gives Typ 6.
    want.Typ = static_cast<Datentyp>(Number(it[2]) & 0xFFFF);
    want.Parent = Number(it[3]);
    want.System = Number(it[4]);
    want.Next = Number(it[5]);
    int* params[] = {&want.Param1,  &want.Param2,  &want.Param3,  &want.Param4,  &want.Param5,
                     &want.Param6,  &want.Param7,  &want.Param8,  &want.Param9,  &want.Param10,
                     &want.Param11, &want.Param12, &want.Param13, &want.Param14, &want.Param15,
                     &want.Param16, &want.Param17, &want.Param18, &want.Param19};
    // Items 6 to 24 are Param1 to Param19, items 25 to 34 are Bool1 to Bool10 (set only by "true"
    // or "TRUE"), and items 35 to 39 are String1 to String5.
    for (int i = 0; i < 19; ++i)
        *params[i] = Number(it[static_cast<std::size_t>(6 + i)]);
    bool* flags[] = {&want.Bool1, &want.Bool2, &want.Bool3, &want.Bool4, &want.Bool5,
                     &want.Bool6, &want.Bool7, &want.Bool8, &want.Bool9, &want.Bool10};
    for (int i = 0; i < 10; ++i)
        *flags[i] = it[static_cast<std::size_t>(25 + i)] == "true" || it[static_cast<std::size_t>(25 + i)] == "TRUE";
    want.String1 = it[35];
    want.String2 = it[36];
    want.String3 = it[37];
    want.String4 = it[38];
    want.String5 = it[39];
    if (!(d == want))
        Fehler("record line read differently from the comma-text rules", d.GetDatensatz() + "\n" + want.GetDatensatz());
    const std::string written = d.GetDatensatz();
    TDatenStruktur back;
    try {
        back.Fill(written);
    } catch (const E_DatenStruktur& e) {
        Fehler("a written record line does not read back", written + "\n" + e.Message);
    }
    // The read-back copy is compared with the saved form, in which an empty Name and line breaks
    // are changed.
    if (!(back == Gespeichert(d)))
        Fehler("record changed by write and read", written + "\n" + back.GetDatensatz());
    // Compare never throws anything but E_DatenStruktur for odd names.
    const std::string name(line.substr(0, line.size() < 12 ? line.size() : 12));
    try {
        (void)d.Compare(name, 1);
    } catch (const E_DatenStruktur&) {
    }
}

// Reads the whole input as a record text. E_DatenManager is the only refusal allowed, and it ends
// the check.
void PruefeText(const std::uint8_t* data, std::size_t size)
{
    using Manager = TDatenManager<TDatenStruktur>;
    Manager* m = nullptr;
    try {
        m = new Manager(reinterpret_cast<const char*>(data), static_cast<int>(size));
    } catch (const E_DatenManager&) {
        return;
    }
    rtl::TMemoryStream s;
    // Saves all records, reads them back and matches each one by its key with its saved form.
    m->SaveToStream(&s, nullptr, nullptr);
    try {
        Manager back(&s);
        if (back.Count() != m->Count())
            Fehler("record count changed by write and read", s.Bytes());
        for (const auto& [key, d] : m->Daten) {
            auto it = back.Daten.find(key);
            if (it == back.Daten.end() || !(it->second == Gespeichert(d)))
                Fehler("record changed by write and read", d.GetDatensatz());
        }
    } catch (const E_DatenManager& e) {
        Fehler("a written record text does not read back", e.Message);
    }
    // Views and children on whatever was read.
    try {
        // An odd size sorts by Name and an even one by Typ, so both orders are tried.
        m->Sort(size % 2 ? "Name" : "Typ");
        // Each record is written through the iteration, to show the walk hands out records that
        // can be changed.
        for (TDatenStruktur* d = m->GetFirst(); d != nullptr; d = m->GetNext())
            d->Param1 = 1;
        // Filter can return null. The second filter is applied to the filtered view, to try a view
        // of a view.
        Manager* k = m->Filter("Typ", static_cast<short>(806));
        if (k != nullptr) {
            Manager* kk = k->Filter("Parent", 0);
            if (kk != nullptr && kk->GetFirst() != nullptr)
                kk->GetFirst()->Name = "x";
        }
    } catch (const E_DatenStruktur&) {
        // Every field name used here exists, so any E_DatenStruktur is a fault.
        Fehler("a valid field name was refused", "");
    }
    delete m;
}

}  // namespace

// Each input is checked both as a single record line and as a whole record text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    PruefeZeile(std::string_view(reinterpret_cast<const char*>(data), size));
    PruefeText(data, size);
    return 0;
}
