// Fuzz target for the record line reader (TDatenStruktur::Fill) and the
// record text reader of the container. The only exceptions allowed out of
// them are E_DatenStruktur and E_DatenManager. What they read must survive
// a write and a second read unchanged (apart from an empty Name, which is
// stored as two double quotes).
#include "devicedata/DatenManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void Fehler(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "fuzz_records: %s\n%s\n", what, detail.c_str());
    std::abort();
}

// The record as it reads back after one write.
TDatenStruktur Gespeichert(TDatenStruktur d)
{
    if (d.Name.empty())
        d.Name = "\"\"";
    return d;
}

void PruefeZeile(std::string_view line)
{
    TDatenStruktur d;
    try {
        d.Fill(line);
    } catch (const E_DatenStruktur&) {
        return;
    }
    const std::string written = d.GetDatensatz();
    TDatenStruktur back;
    try {
        back.Fill(written);
    } catch (const E_DatenStruktur& e) {
        Fehler("a written record line does not read back", written + "\n" + e.Message);
    }
    if (!(back == Gespeichert(d)))
        Fehler("record changed by write and read", written + "\n" + back.GetDatensatz());
    // Compare never throws anything but E_DatenStruktur for odd names.
    const std::string name(line.substr(0, line.size() < 12 ? line.size() : 12));
    try {
        (void)d.Compare(name, 1);
    } catch (const E_DatenStruktur&) {
    }
}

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
        m->Sort(size % 2 ? "Name" : "Typ");
        for (TDatenStruktur* d = m->GetFirst(); d != nullptr; d = m->GetNext())
            d->Param1 = 1;
        Manager* k = m->Filter("Typ", static_cast<short>(806));
        if (k != nullptr) {
            Manager* kk = k->Filter("Parent", 0);
            if (kk != nullptr && kk->GetFirst() != nullptr)
                kk->GetFirst()->Name = "x";
        }
    } catch (const E_DatenStruktur&) {
        Fehler("a valid field name was refused", "");
    }
    delete m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    PruefeZeile(std::string_view(reinterpret_cast<const char*>(data), size));
    PruefeText(data, size);
    return 0;
}
