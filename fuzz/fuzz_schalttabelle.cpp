// Fuzz target of the stored switching tables: any text of String1 read as a
// time switch's and as the room-temperature time switch's table. Reading
// must end without fault and keep at most the limit of entries; what was read
// must be written to a text that reads back, fully, to the same slots in use.
#include "platform/sufktdovra/SchaltuhrDaten.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

template <class TMap>
void Pruefe(const std::string& text)
{
    TMap tabelle;
    LeseSchaltTabelle(text, tabelle);
    if (tabelle.size() > SchaltTabelleMaxEintraege)
        std::abort();
    const std::string geschrieben = SchaltTabelleText(tabelle);
    TMap wieder;
    if (!LeseSchaltTabelle(geschrieben, wieder))
        std::abort();
    TMap belegt;
    for (const auto& [k, s] : tabelle)
        if (s.Wochentag != 0)
            belegt[k] = s;
    if (wieder != belegt || SchaltTabelleText(wieder) != geschrieben)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Pruefe<TMapSchaltuhrDaten>(text);
    Pruefe<TMapSchaltDaten>(text);
    return 0;
}
