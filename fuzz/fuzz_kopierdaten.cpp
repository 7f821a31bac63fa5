// Fuzz target for the clipboard content of a copied key: the split into
// lines (kopierdaten::Zeilen) and the check before a paste
// (kopierdaten::Pruefen). Content that splits must be exactly what the lines
// give back; lines that pass the check must read as records whose chains all
// end, the first one a key's. No exception may leave either. Any other
// outcome aborts.
#include "devicedata/DatenManager.h"
#include "devicedata/KopierDaten.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

namespace {

[[noreturn]] void Fehler(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "fuzz_kopierdaten: %s\n%s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    rtl::TStringList lines;
    if (!kopierdaten::Zeilen(bytes, size, lines)) {
        if (lines.Count() != 0)
            Fehler("refused content left lines", std::to_string(lines.Count()));
        return 0;
    }
    if (kopierdaten::Inhalt(lines) != std::string(bytes, size))
        Fehler("content does not come back from its lines", std::string(bytes, size));
    for (short typ : {static_cast<short>(6555), static_cast<short>(806)}) {
        std::string grund;
        bool ok = false;
        try {
            ok = kopierdaten::Pruefen(lines, typ, grund);
        } catch (const std::exception& e) {
            Fehler("the check threw", e.what());
        }
        if (!ok) {
            if (grund.empty())
                Fehler("refused without a reason", "");
            continue;
        }
        const std::string text = lines.Text();
        try {
            TDatenManager<TDatenStruktur> records(text.data(), static_cast<int>(text.size()));
            if (records.Count() != static_cast<std::size_t>(lines.Count()))
                Fehler("checked lines read as another number of records", text);
            std::map<int, const TDatenStruktur*> byHandle;
            for (const auto& [key, r] : records.Daten)
                byHandle[r.Handle] = &r;
            if (records.Daten.begin()->second.Typ != typ)
                Fehler("the first checked record is of another Typ", text);
            for (const auto& [key, r] : records.Daten) {
                std::set<int> seen{r.Handle};
                for (int next = r.Next; next > 0; next = byHandle.at(next)->Next)
                    if (byHandle.count(next) == 0 || !seen.insert(next).second)
                        Fehler("a checked chain breaks or turns round", text);
            }
        } catch (const E_DatenManager& e) {
            Fehler("checked lines do not read", e.Message);
        }
    }
    return 0;
}
