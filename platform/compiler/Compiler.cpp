#include "platform/compiler/Compiler.h"

#include "platform/basicf/Datentyp.h"
#include "platform/compiler/DeviceImage.h"
#include "platform/ets2ext/Ets2Ext.h"
#include "platform/sufktdovra/SchaltuhrDaten.h"
#include "platform/win/CodePage.h"
#include "platform/zielsystem/Zielsystem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

namespace compiler {

namespace {

// The unit holds at most this many device texts and links; more cannot be
// counted in the 16-bit fields of the image.
constexpr std::size_t MaxCount = 0xFFFF;

// Record texts are UTF-8; the unit gets them in its code page.
std::string ToCodePage(const std::string& utf8, int codePage)
{
    if (codePage != 1252)
        throw ECompiler("Die Codepage " + std::to_string(codePage) +
                        " des Zeichensatzes kann nicht übersetzt werden.");
    return win::Utf8ToCp1252(win::DecodeExternalText(utf8));
}

// A section with a length word patched in when it is complete.
class TSection {
public:
    TSection(dvim::TImageWriter& w, const char (&tag)[5]) : w_(w)
    {
        w_.Tag(tag);
        lengthAt_ = w_.Size();
        w_.U32(0);
    }
    ~TSection() { w_.PatchU32(lengthAt_, static_cast<std::uint32_t>(w_.Size() - lengthAt_ - 4)); }

private:
    dvim::TImageWriter& w_;
    std::size_t lengthAt_;
};

std::vector<const TDatenStruktur*> ByHandle(TDatenManager<TDatenStruktur>& records)
{
    std::vector<const TDatenStruktur*> list;
    for (const TDatenStruktur* r = records.GetFirst(); r; r = records.GetNext())
        list.push_back(r);
    std::stable_sort(list.begin(), list.end(),
                     [](const TDatenStruktur* a, const TDatenStruktur* b) { return a->Handle < b->Handle; });
    return list;
}

void WriteRecords(dvim::TImageWriter& w, const std::vector<const TDatenStruktur*>& list, int codePage)
{
    TSection section(w, "RECS");
    w.U32(static_cast<std::uint32_t>(list.size()));
    for (const TDatenStruktur* r : list) {
        w.I32(r->Handle);
        w.I16(r->Typ);
        const bool flags[10] = {r->Bool1, r->Bool2, r->Bool3, r->Bool4, r->Bool5,
                                r->Bool6, r->Bool7, r->Bool8, r->Bool9, r->Bool10};
        unsigned mask = 0;
        for (int i = 0; i < 10; ++i)
            mask |= flags[i] ? 1u << i : 0u;
        w.U16(mask);
        w.I32(r->Parent);
        w.I32(r->System);
        w.I32(r->Next);
        for (int p : {r->Param1, r->Param2, r->Param3, r->Param4, r->Param5, r->Param6, r->Param7,
                      r->Param8, r->Param9, r->Param10, r->Param11, r->Param12, r->Param13, r->Param14,
                      r->Param15, r->Param16, r->Param17, r->Param18, r->Param19})
            w.I32(p);
        for (const std::string* t : {&r->Name, &r->String1, &r->String2, &r->String3, &r->String4})
            w.Fixed(ToCodePage(*t, codePage), RecordTextWidth);
    }
}

void WriteAssociations(dvim::TImageWriter& w, const std::vector<const TDatenStruktur*>& list,
                       const std::map<long, unsigned short>& associations)
{
    std::map<int, const TDatenStruktur*> byHandle;
    for (const TDatenStruktur* r : list)
        byHandle.emplace(r->Handle, r);
    std::vector<const TDatenStruktur*> objects;
    for (const TDatenStruktur* r : list)
        if (r->Typ == dtEtsObjekt || r->Typ == dtEtsObjekt807)
            objects.push_back(r);
    std::stable_sort(objects.begin(), objects.end(),
                     [](const TDatenStruktur* a, const TDatenStruktur* b) { return a->Param4 < b->Param4; });

    std::vector<std::pair<int, unsigned short>> links;
    auto add = [&](const TDatenStruktur& object, long subGroup) {
        const auto it = associations.find(subGroup);
        if (it == associations.end())
            throw ECompiler("Die Untergruppe " + std::to_string(subGroup) + " des Kommunikationsobjekts " +
                            std::to_string(object.Param4) + " fehlt in der Zuordnungstabelle.");
        links.emplace_back(object.Param4, it->second);
    };
    for (const TDatenStruktur* object : objects) {
        if (object->Param4 < 0 || object->Param4 > 0xFFFF)
            throw ECompiler("Das Kommunikationsobjekt \"" + object->Name + "\" hat keine gültige Nummer.");
        if (object->Param14 != 0)
            add(*object, object->Param14);
        // The continuation records along Next; a chain that loops or leaves
        // the object's records is refused rather than followed forever.
        std::set<int> seen;
        for (int next = object->Next; next != 0;) {
            const auto it = byHandle.find(next);
            if (it == byHandle.end() || it->second->Typ != 1 || it->second->Parent != object->Handle ||
                !seen.insert(next).second)
                throw ECompiler("Die Verknüpfungen des Kommunikationsobjekts " + std::to_string(object->Param4) +
                                " sind fehlerhaft gespeichert.");
            if (it->second->Param14 != 0)
                add(*object, it->second->Param14);
            next = it->second->Next;
        }
    }
    if (links.size() > MaxCount)
        throw ECompiler("Das Gerät hat zu viele Verknüpfungen mit Gruppenadressen.");
    TSection section(w, "ASSO");
    w.U16(static_cast<unsigned>(links.size()));
    for (const auto& [number, address] : links) {
        w.U16(static_cast<unsigned>(number));
        w.U16(address);
    }
}

void WriteDeviceTexts(dvim::TImageWriter& w, const std::string& deviceTexts, int codePage)
{
    std::map<unsigned, std::string> texts;
    const std::string decoded = win::DecodeExternalText(deviceTexts);
    std::size_t pos = 0;
    int lineNumber = 0;
    while (pos < decoded.size()) {
        std::size_t end = decoded.find_first_of("\r\n", pos);
        if (end == std::string::npos)
            end = decoded.size();
        std::string line = decoded.substr(pos, end - pos);
        pos = end;
        if (pos < decoded.size() && decoded[pos] == '\r')
            ++pos;
        if (pos < decoded.size() && decoded[pos] == '\n')
            ++pos;
        ++lineNumber;
        if (line.empty() || (lineNumber == 1 && line.rfind("SX Version:", 0) == 0))
            continue;
        const std::size_t eq = line.find('=');
        unsigned number = 0;
        bool ok = eq != std::string::npos && eq > 0 && eq <= 5;
        for (std::size_t i = 0; ok && i < eq; ++i) {
            ok = line[i] >= '0' && line[i] <= '9';
            number = number * 10 + static_cast<unsigned>(line[i] - '0');
        }
        if (!ok || number == 0 || number > 0xFFFF || !texts.emplace(number, line.substr(eq + 1)).second)
            throw ECompiler("Die Gerätetexte sind fehlerhaft (Zeile " + std::to_string(lineNumber) + ").");
    }
    TSection section(w, "TEXT");
    w.U16(static_cast<unsigned>(texts.size()));
    for (const auto& [number, text] : texts) {
        std::string bytes = ToCodePage(text, codePage);
        if (bytes.size() > DeviceTextWidth)
            bytes.resize(DeviceTextWidth);
        w.U16(number);
        w.U8(static_cast<unsigned>(bytes.size()));
        w.Bytes(bytes.data(), bytes.size());
    }
}

// One slot as the unit takes it: five 16-bit fields in the record's order.
void WriteSlot(dvim::TImageWriter& w, const tagSchaltuhrDaten& s)
{
    w.U16(s.Stunde);
    w.U16(s.Minute);
    w.I16(s.Wochentag);
    w.I16(s.DatenFormat);
    w.I16(s.Wert);
}

void WriteSlot(dvim::TImageWriter& w, const tagSchaltDaten& s)
{
    w.U16(s.Stunde);
    w.U16(s.Minute);
    w.I16(s.Wochentag);
    w.I16(s.Reserve);
    w.I16(s.Betriebsmodus);
}

// The stored table of a time switch, read with the one reader of the stored
// form. A table that cannot be read whole fails the compile: the unit must
// never get an empty or a partial table for a stored one.
template <class TMap>
void WriteTable(dvim::TImageWriter& w, const char (&tag)[5], const TDatenStruktur& record, int slots,
                const std::string& name)
{
    TMap table;
    bool ok = LeseSchaltTabelle(record.String1, table);
    for (const auto& [slot, data] : table)
        ok = ok && slot >= 1 && slot <= slots;
    if (!ok)
        throw ECompiler("Die Schaltzeiten der " + name + " können nicht gelesen werden.");
    w.Tag(tag);
    for (int slot = 1; slot <= slots; ++slot) {
        const auto it = table.find(slot);
        WriteSlot(w, it == table.end() ? typename TMap::mapped_type{} : it->second);
    }
}

void WriteTables(dvim::TImageWriter& w, const std::vector<const TDatenStruktur*>& list)
{
    const TDatenStruktur* uhr[2] = {nullptr, nullptr};
    const TDatenStruktur* raum = nullptr;
    for (const TDatenStruktur* r : list) {
        if (r->Typ == dtSchaltuhr) {
            if (r->Param3 != 1 && r->Param3 != 2)
                throw ECompiler("Eine Schaltuhr hat keine gültige Nummer (" + std::to_string(r->Param3) + ").");
            if (uhr[r->Param3 - 1])
                throw ECompiler("Die Schaltuhr " + std::to_string(r->Param3) + " ist mehrfach gespeichert.");
            uhr[r->Param3 - 1] = r;
        } else if (r->Typ == dtRaumtemperaturSchaltuhr) {
            if (raum)
                throw ECompiler("Die Raumtemperatur-Schaltuhr ist mehrfach gespeichert.");
            raum = r;
        }
    }
    if (uhr[0])
        WriteTable<TMapSchaltuhrDaten>(w, "SU1 ", *uhr[0], SchaltuhrSlots, "Schaltuhr 1");
    if (uhr[1])
        WriteTable<TMapSchaltuhrDaten>(w, "SU2 ", *uhr[1], SchaltuhrSlots, "Schaltuhr 2");
    if (raum)
        WriteTable<TMapSchaltDaten>(w, "RTSU", *raum, RaumtempSchaltuhrSlots, "Raumtemperatur-Schaltuhr");
}

}  // namespace

int CodePageOfCharacterData(const std::string& characterData)
{
    if (characterData.rfind("SX Version:", 0) != 0)
        return 1252;
    const std::size_t end = characterData.find('\0');
    if (end == std::string::npos)
        return 1252;
    const std::string header = characterData.substr(0, end);
    const std::size_t at = header.find("CPID:");
    if (at == std::string::npos)
        return 1252;
    int cpid = 0;
    if (std::sscanf(header.c_str() + at, "CPID:%5d", &cpid) != 1)
        return 1252;
    return cpid;
}

std::vector<unsigned char> BuildImage(TDatenManager<TDatenStruktur>& records, const TDeviceParams& params,
                                      const std::map<long, unsigned short>& associations,
                                      const std::string& characterData, const std::string& deviceTexts)
{
    const int codePage = CodePageOfCharacterData(characterData);
    const std::vector<const TDatenStruktur*> list = ByHandle(records);

    dvim::TImageWriter w;
    dvim::BeginImage(w);
    {
        TSection section(w, "DEVP");
        w.I32(params.Typ);
        w.I32(params.Tasten);
    }
    WriteRecords(w, list, codePage);
    WriteAssociations(w, list, associations);
    {
        TSection section(w, "CHAR");
        w.Bytes(characterData.data(), characterData.size());
    }
    WriteDeviceTexts(w, deviceTexts, codePage);
    WriteTables(w, list);
    dvim::FinishImage(w);
    return std::move(w.Data());
}

}  // namespace compiler

extern "C" bool QeltoCompiler(TQeltoZielsystem* target, TDatenManager<TDatenStruktur>* records,
                              TEtsDeviceParam* deviceParam, std::map<long, unsigned short>* associations,
                              rtl::TMemoryStream* characterData, rtl::TMemoryStream* deviceTexts,
                              rtl::TMemoryStream* output)
{
    if (!records || !deviceParam || !associations || !characterData || !deviceTexts || !output)
        return false;
    compiler::TDeviceParams params;
    if (deviceParam->GetDeviceParamData(60, params.Typ) != 0 ||
        deviceParam->GetDeviceParamData(61, params.Tasten) != 0)
        throw compiler::ECompiler("Die Geräteparameter können nicht gelesen werden.");
    std::vector<unsigned char> image =
        compiler::BuildImage(*records, params, *associations, characterData->Bytes(), deviceTexts->Bytes());
    output->Clear();
    output->WriteBuffer(image.data(), static_cast<std::int64_t>(image.size()));
    output->SetPosition(0);
    if (target)
        target->SetDownloadImage(std::move(image));
    return true;
}
