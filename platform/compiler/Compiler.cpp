#include "platform/compiler/Compiler.h"

#include "platform/basicf/Datentyp.h"
#include "platform/compiler/DeviceImage.h"
#include "platform/ets2ext/Ets2Ext.h"
#include "platform/sufktdovra/SchaltuhrDaten.h"
#include "platform/win/CodePage.h"
#include "platform/zielsystem/Zielsystem.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace compiler {

namespace {

// The unit holds at most this many device texts and links; more cannot be
// counted in the 16-bit fields of the image.
constexpr std::size_t MaxCount = 0xFFFF;

// Windows-1252 by code point: the byte of each code point below 0x10000, '?'
// where the code page has none. Made once from the program's own decoding of
// the code page, so that both directions agree byte for byte.
const std::array<unsigned char, 0x10000>& Cp1252Table()
{
    static const std::array<unsigned char, 0x10000> table = [] {
        std::array<unsigned char, 0x10000> t;
        t.fill('?');
        for (unsigned cp = 0; cp < 0x80; ++cp)
            t[cp] = static_cast<unsigned char>(cp);
        for (unsigned b = 0x80; b <= 0xFF; ++b) {
            const char byte = static_cast<char>(b);
            const std::string utf8 = win::Cp1252ToUtf8(std::string_view(&byte, 1));
            char32_t cp = 0;
            if (utf8.size() == 2)
                cp = ((static_cast<unsigned char>(utf8[0]) & 0x1F) << 6) | (static_cast<unsigned char>(utf8[1]) & 0x3F);
            else if (utf8.size() == 3)
                cp = ((static_cast<unsigned char>(utf8[0]) & 0x0F) << 12) |
                     ((static_cast<unsigned char>(utf8[1]) & 0x3F) << 6) | (static_cast<unsigned char>(utf8[2]) & 0x3F);
            if (cp >= 0x80 && cp < 0x10000)
                t[cp] = static_cast<unsigned char>(b);
        }
        return t;
    }();
    return table;
}

void RequireCodePage(int codePage)
{
    if (codePage != 1252)
        throw ECompiler("Die Codepage " + std::to_string(codePage) +
                        " des Zeichensatzes kann nicht übersetzt werden.");
}

// A record text (UTF-8; read from outside it may be Windows-1252 already) in
// the unit's code page, at most `width` bytes written to `out`; answers how
// many. A text that is not valid UTF-8 is taken as Windows-1252, so its bytes
// go in as they stand; a character the code page lacks becomes '?'.
std::size_t ToCodePage(std::string_view text, unsigned char* out, std::size_t width)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    const bool ascii = std::all_of(s, s + n, [](unsigned char c) { return c < 0x80; });
    if (ascii || !win::IsValidUtf8(text)) {
        const std::size_t k = std::min(n, width);
        std::memcpy(out, s, k);
        return k;
    }
    const auto& table = Cp1252Table();
    std::size_t i = 0, k = 0;
    while (i < n && k < width) {
        const unsigned char c = s[i];
        char32_t cp;
        if (c < 0x80) {
            cp = c;
            i += 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F);
            i += 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
            i += 3;
        } else {
            cp = 0x10000;  // beyond the code page
            i += 4;
        }
        out[k++] = cp < 0x10000 ? table[cp] : '?';
    }
    return k;
}

// Little-endian writing into a buffer of the image's planned size.
class TOut {
public:
    explicit TOut(unsigned char* p) : p_(p) {}
    void U16(unsigned v)
    {
        p_[0] = static_cast<unsigned char>(v);
        p_[1] = static_cast<unsigned char>(v >> 8);
        p_ += 2;
    }
    void I16(int v) { U16(static_cast<std::uint16_t>(static_cast<std::int16_t>(v))); }
    void U32(std::uint32_t v)
    {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void U8(unsigned v) { *p_++ = static_cast<unsigned char>(v); }
    void Bytes(const void* data, std::size_t n)
    {
        if (n)
            std::memcpy(p_, data, n);
        p_ += n;
    }
    void Tag(const char (&tag)[5]) { Bytes(tag, 4); }
    // A section's tag and length word.
    void Section(const char (&tag)[5], std::size_t length)
    {
        Tag(tag);
        U32(static_cast<std::uint32_t>(length));
    }
    // A text field of `width` bytes; the buffer is zeroed, so the rest stays 0.
    void Text(const std::string& text, std::size_t width)
    {
        ToCodePage(text, p_, width);
        p_ += width;
    }
    unsigned char* At() const { return p_; }

private:
    unsigned char* p_;
};

// Everything the image holds, read and checked before a byte is written: a
// compile that fails writes nothing, and the image's size is known in
// advance, so it is written once into one buffer of that size.
struct TPlan {
    int codePage = 1252;
    std::vector<const TDatenStruktur*> records;  // by handle
    std::vector<std::pair<std::uint16_t, std::uint16_t>> links;
    std::vector<std::pair<unsigned, std::string>> texts;  // by number, in the code page, cut
    const TDatenStruktur* uhr[2] = {nullptr, nullptr};
    const TDatenStruktur* raum = nullptr;
    TMapSchaltuhrDaten uhrSlots[2];
    TMapSchaltDaten raumSlots;
    std::size_t characters = 0;
    std::size_t textBytes = 0;

    std::size_t Size() const
    {
        std::size_t size = dvim::HeaderSize + 8 + 8;
        size += 8 + 4 + records.size() * RecordSize;
        size += 8 + 2 + links.size() * 4;
        size += 8 + characters;
        size += 8 + 2 + textBytes;
        for (const TDatenStruktur* u : uhr)
            size += u ? 4 + SchaltuhrSlots * 10 : 0;
        size += raum ? 4 + RaumtempSchaltuhrSlots * 10 : 0;
        return size;
    }
};

void PlanRecords(TPlan& plan, TDatenManager<TDatenStruktur>& records)
{
    plan.records.reserve(records.Count());
    for (const TDatenStruktur* r = records.GetFirst(); r; r = records.GetNext())
        plan.records.push_back(r);
    auto byHandle = [](const TDatenStruktur* a, const TDatenStruktur* b) { return a->Handle < b->Handle; };
    if (!std::is_sorted(plan.records.begin(), plan.records.end(), byHandle))
        std::stable_sort(plan.records.begin(), plan.records.end(), byHandle);
    if (!plan.records.empty())
        RequireCodePage(plan.codePage);
}

void PlanAssociations(TPlan& plan, const std::map<long, unsigned short>& associations)
{
    const std::vector<const TDatenStruktur*>& list = plan.records;
    std::vector<const TDatenStruktur*> objects;
    for (const TDatenStruktur* r : list)
        if (r->Typ == dtEtsObjekt || r->Typ == dtEtsObjekt807)
            objects.push_back(r);
    std::stable_sort(objects.begin(), objects.end(),
                     [](const TDatenStruktur* a, const TDatenStruktur* b) { return a->Param4 < b->Param4; });

    auto add = [&](const TDatenStruktur& object, long subGroup) {
        const auto it = associations.find(subGroup);
        if (it == associations.end())
            throw ECompiler("Die Untergruppe " + std::to_string(subGroup) + " des Kommunikationsobjekts " +
                            std::to_string(object.Param4) + " fehlt in der Zuordnungstabelle.");
        plan.links.emplace_back(static_cast<std::uint16_t>(object.Param4), it->second);
    };
    // The continuation records are found in the list by handle (the first of
    // a handle); a chain that loops or leaves the object's records is refused
    // rather than followed forever: each object marks what its chain met.
    std::vector<std::size_t> met(list.size(), 0);
    std::size_t mark = 0;
    for (const TDatenStruktur* object : objects) {
        if (object->Param4 < 0 || object->Param4 > 0xFFFF)
            throw ECompiler("Das Kommunikationsobjekt \"" + object->Name + "\" hat keine gültige Nummer.");
        if (object->Param14 != 0)
            add(*object, object->Param14);
        ++mark;
        for (int next = object->Next; next != 0;) {
            const auto it = std::lower_bound(list.begin(), list.end(), next,
                                             [](const TDatenStruktur* r, int handle) { return r->Handle < handle; });
            const std::size_t at = static_cast<std::size_t>(it - list.begin());
            if (it == list.end() || (*it)->Handle != next || (*it)->Typ != 1 || (*it)->Parent != object->Handle ||
                met[at] == mark)
                throw ECompiler("Die Verknüpfungen des Kommunikationsobjekts " + std::to_string(object->Param4) +
                                " sind fehlerhaft gespeichert.");
            met[at] = mark;
            if ((*it)->Param14 != 0)
                add(*object, (*it)->Param14);
            next = (*it)->Next;
        }
    }
    if (plan.links.size() > MaxCount)
        throw ECompiler("Das Gerät hat zu viele Verknüpfungen mit Gruppenadressen.");
}

void PlanDeviceTexts(TPlan& plan, const std::string& deviceTexts)
{
    std::map<unsigned, std::string> texts;
    const std::string decoded = win::DecodeExternalText(deviceTexts);
    std::size_t pos = 0;
    int lineNumber = 0;
    while (pos < decoded.size()) {
        std::size_t end = pos;
        while (end < decoded.size() && decoded[end] != '\r' && decoded[end] != '\n')
            ++end;
        const std::string_view line(decoded.data() + pos, end - pos);
        pos = end;
        if (pos < decoded.size() && decoded[pos] == '\r')
            ++pos;
        if (pos < decoded.size() && decoded[pos] == '\n')
            ++pos;
        ++lineNumber;
        if (line.empty() || (lineNumber == 1 && line.substr(0, 11) == "SX Version:"))
            continue;
        const std::size_t eq = line.find('=');
        unsigned number = 0;
        bool ok = eq != std::string::npos && eq > 0 && eq <= 5;
        for (std::size_t i = 0; ok && i < eq; ++i) {
            ok = line[i] >= '0' && line[i] <= '9';
            number = number * 10 + static_cast<unsigned>(line[i] - '0');
        }
        if (!ok || number == 0 || number > 0xFFFF || !texts.emplace(number, std::string(line.substr(eq + 1))).second)
            throw ECompiler("Die Gerätetexte sind fehlerhaft (Zeile " + std::to_string(lineNumber) + ").");
    }
    if (!texts.empty())
        RequireCodePage(plan.codePage);
    plan.texts.reserve(texts.size());
    for (const auto& [number, text] : texts) {
        std::string bytes(DeviceTextWidth, '\0');
        bytes.resize(ToCodePage(text, reinterpret_cast<unsigned char*>(bytes.data()), DeviceTextWidth));
        plan.textBytes += 3 + bytes.size();
        plan.texts.emplace_back(number, std::move(bytes));
    }
}

// The stored table of a time switch, read with the one reader of the stored
// form. A table that cannot be read whole fails the compile: the unit must
// never get an empty or a partial table for a stored one.
template <class TMap>
void ReadTable(const TDatenStruktur& record, int slots, const std::string& name, TMap& table)
{
    bool ok = LeseSchaltTabelle(record.String1, table);
    for (const auto& [slot, data] : table)
        ok = ok && slot >= 1 && slot <= slots;
    if (!ok)
        throw ECompiler("Die Schaltzeiten der " + name + " können nicht gelesen werden.");
}

void PlanTables(TPlan& plan)
{
    for (const TDatenStruktur* r : plan.records) {
        if (r->Typ == dtSchaltuhr) {
            if (r->Param3 != 1 && r->Param3 != 2)
                throw ECompiler("Eine Schaltuhr hat keine gültige Nummer (" + std::to_string(r->Param3) + ").");
            if (plan.uhr[r->Param3 - 1])
                throw ECompiler("Die Schaltuhr " + std::to_string(r->Param3) + " ist mehrfach gespeichert.");
            plan.uhr[r->Param3 - 1] = r;
        } else if (r->Typ == dtRaumtemperaturSchaltuhr) {
            if (plan.raum)
                throw ECompiler("Die Raumtemperatur-Schaltuhr ist mehrfach gespeichert.");
            plan.raum = r;
        }
    }
    if (plan.uhr[0])
        ReadTable(*plan.uhr[0], SchaltuhrSlots, "Schaltuhr 1", plan.uhrSlots[0]);
    if (plan.uhr[1])
        ReadTable(*plan.uhr[1], SchaltuhrSlots, "Schaltuhr 2", plan.uhrSlots[1]);
    if (plan.raum)
        ReadTable(*plan.raum, RaumtempSchaltuhrSlots, "Raumtemperatur-Schaltuhr", plan.raumSlots);
}

TPlan Plan(TDatenManager<TDatenStruktur>& records, const std::map<long, unsigned short>& associations,
           const std::string& characterData, const std::string& deviceTexts)
{
    TPlan plan;
    plan.codePage = CodePageOfCharacterData(characterData);
    plan.characters = characterData.size();
    PlanRecords(plan, records);
    PlanAssociations(plan, associations);
    PlanDeviceTexts(plan, deviceTexts);
    PlanTables(plan);
    return plan;
}

void WriteRecord(TOut& w, const TDatenStruktur& r)
{
    w.I32(r.Handle);
    w.I16(r.Typ);
    const unsigned mask = (r.Bool1 ? 1u : 0u) | (r.Bool2 ? 2u : 0u) | (r.Bool3 ? 4u : 0u) | (r.Bool4 ? 8u : 0u) |
                          (r.Bool5 ? 16u : 0u) | (r.Bool6 ? 32u : 0u) | (r.Bool7 ? 64u : 0u) |
                          (r.Bool8 ? 128u : 0u) | (r.Bool9 ? 256u : 0u) | (r.Bool10 ? 512u : 0u);
    w.U16(mask);
    w.I32(r.Parent);
    w.I32(r.System);
    w.I32(r.Next);
    for (int p : {r.Param1, r.Param2, r.Param3, r.Param4, r.Param5, r.Param6, r.Param7, r.Param8, r.Param9,
                  r.Param10, r.Param11, r.Param12, r.Param13, r.Param14, r.Param15, r.Param16, r.Param17, r.Param18,
                  r.Param19})
        w.I32(p);
    for (const std::string* t : {&r.Name, &r.String1, &r.String2, &r.String3, &r.String4})
        w.Text(*t, RecordTextWidth);
}

// One slot as the unit takes it: five 16-bit fields in the record's order.
void WriteSlot(TOut& w, const tagSchaltuhrDaten& s)
{
    w.U16(s.Stunde);
    w.U16(s.Minute);
    w.I16(s.Wochentag);
    w.I16(s.DatenFormat);
    w.I16(s.Wert);
}

void WriteSlot(TOut& w, const tagSchaltDaten& s)
{
    w.U16(s.Stunde);
    w.U16(s.Minute);
    w.I16(s.Wochentag);
    w.I16(s.Reserve);
    w.I16(s.Betriebsmodus);
}

template <class TMap>
void WriteTable(TOut& w, const char (&tag)[5], const TMap& table, int slots)
{
    w.Tag(tag);
    for (int slot = 1; slot <= slots; ++slot) {
        const auto it = table.find(slot);
        WriteSlot(w, it == table.end() ? typename TMap::mapped_type{} : it->second);
    }
}

// Writes the planned image into `data`, `size` bytes from Plan().Size(), all
// zero: text fields and free slots keep their zeros.
void Write(const TPlan& plan, const TDeviceParams& params, const std::string& characterData, unsigned char* data,
           std::size_t size)
{
    TOut w(data + dvim::HeaderSize);
    w.Section("DEVP", 8);
    w.I32(params.Typ);
    w.I32(params.Tasten);
    w.Section("RECS", 4 + plan.records.size() * RecordSize);
    w.U32(static_cast<std::uint32_t>(plan.records.size()));
    for (const TDatenStruktur* r : plan.records)
        WriteRecord(w, *r);
    w.Section("ASSO", 2 + plan.links.size() * 4);
    w.U16(static_cast<unsigned>(plan.links.size()));
    for (const auto& [number, address] : plan.links) {
        w.U16(number);
        w.U16(address);
    }
    w.Section("CHAR", characterData.size());
    w.Bytes(characterData.data(), characterData.size());
    w.Section("TEXT", 2 + plan.textBytes);
    w.U16(static_cast<unsigned>(plan.texts.size()));
    for (const auto& [number, bytes] : plan.texts) {
        w.U16(number);
        w.U8(static_cast<unsigned>(bytes.size()));
        w.Bytes(bytes.data(), bytes.size());
    }
    if (plan.uhr[0])
        WriteTable(w, "SU1 ", plan.uhrSlots[0], SchaltuhrSlots);
    if (plan.uhr[1])
        WriteTable(w, "SU2 ", plan.uhrSlots[1], SchaltuhrSlots);
    if (plan.raum)
        WriteTable(w, "RTSU", plan.raumSlots, RaumtempSchaltuhrSlots);
    if (w.At() != data + size)
        throw std::logic_error("compiler: image size planned wrongly");
    dvim::WriteHeader(data, size);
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
    const TPlan plan = Plan(records, associations, characterData, deviceTexts);
    std::vector<unsigned char> image(plan.Size());
    Write(plan, params, characterData, image.data(), image.size());
    return image;
}

void BuildImage(TDatenManager<TDatenStruktur>& records, const TDeviceParams& params,
                const std::map<long, unsigned short>& associations, const std::string& characterData,
                const std::string& deviceTexts, std::string& image)
{
    const TPlan plan = Plan(records, associations, characterData, deviceTexts);
    image.assign(plan.Size(), '\0');
    Write(plan, params, characterData, reinterpret_cast<unsigned char*>(image.data()), image.size());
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
    // Written straight into the output stream's buffer; on failure nothing
    // has been written there. An output stream that is also an input gets
    // the image only once it is complete.
    if (output == characterData || output == deviceTexts) {
        std::string image;
        compiler::BuildImage(*records, params, *associations, characterData->Bytes(), deviceTexts->Bytes(), image);
        output->Bytes().swap(image);
    } else {
        compiler::BuildImage(*records, params, *associations, characterData->Bytes(), deviceTexts->Bytes(),
                             output->Bytes());
    }
    const std::string& image = output->Bytes();
    output->SetPosition(0);
    if (target) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(image.data());
        target->SetDownloadImage(std::vector<unsigned char>(bytes, bytes + image.size()));
    }
    return true;
}
