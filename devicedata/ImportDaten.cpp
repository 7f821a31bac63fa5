/*
 * Reads an imported device data stream and checks its records before they are used. Lesen caps the
 * size, requires whole Version and DB sections, takes the version values and the optional side
 * sections, and passes version and DB text through AlsUtf8 when they are not UTF-8. Datensaetze
 * screens each DB line before it builds the record container. Pruefen then checks that container:
 * handles must be unique, exactly one record must have type 111, and no Next chain may loop.
 */
#include "devicedata/ImportDaten.h"

#include "app/FehlerText.h"
#include "app/TextCatalogue.h"
#include "devicedata/TaggedStream.h"
#include "platform/win/CodePage.h"

#include <cstring>
#include <map>
#include <vector>

namespace importdaten {

namespace {

// The section names of the device's data stream: a record holding one of
// their tags would end or open a section once the records are written again.
const char* const kAbschnitte[] = {"Version", "DB", "CompData", "CharSet", "DeviceText",
                                   "ExpandedTreeNodes", "BlobInfo", "GlobalParam"};

// Searches the names in table order and answers the first tag found, with a trailing space cut
// off: a line holding "<DB x" gives "<DB". Empty when no tag occurs.
std::string AbschnittsMarke(std::string_view line)
{
    for (const char* name : kAbschnitte) {
        const std::string n(name);
        for (const std::string& tag : {"<" + n + ">", "</" + n + ">", "<" + n + " ", "</" + n + " "})
            if (line.find(tag) != std::string_view::npos)
                return tag.back() == ' ' ? tag.substr(0, tag.size() - 1) : tag;
    }
    return {};
}

// The lines of a text as the record container splits them: CR, LF or CR LF.
template <class F>
void JedeZeile(std::string_view text, F&& f)
{
    std::size_t p = 0;
    for (int nummer = 1; p < text.size(); ++nummer) {
        std::size_t end = text.find_first_of("\r\n", p);
        if (end == std::string_view::npos)
            end = text.size();
        // A callback answering false ends the walk.
        if (!f(nummer, text.substr(p, end - p)))
            return;
        // CR LF is skipped as one line end, a lone CR or LF as one.
        p = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
}

// The text with every line that is no UTF-8 decoded as Windows-1252; the
// line ends stay as they are.
std::string AlsUtf8(std::string_view text)
{
    // Text that is valid UTF-8 as a whole is copied unchanged.
    if (win::IsValidUtf8(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t p = 0;
    while (p < text.size()) {
        std::size_t end = text.find_first_of("\r\n", p);
        if (end == std::string_view::npos)
            end = text.size();
        out += win::DecodeExternalText(text.substr(p, end - p));
        // Only one line-end character is copied per pass. With CR LF, the next pass finds an empty
        // line before the LF and copies it, so the line ends stay byte for byte.
        if (end < text.size())
            out += text[end++];
        p = end;
    }
    return out;
}

// Answers false only when the section is opened but never closed. The content is assigned only
// when the section is complete, so otherwise inhalt keeps what it held.
bool Abschnitt(std::string_view bytes, const std::string& name, std::string& inhalt, bool& da)
{
    const datastream::SectionSpan span =
        datastream::ScanSection(bytes, datastream::OpenTag(name), datastream::CloseTag(name));
    da = span.complete;
    if (span.complete)
        inhalt.assign(bytes.substr(span.start, span.ContentSize()));
    return !span.opened || span.complete;
}

// The value of a name=value line of the version section ("" when missing).
std::string Wert(std::string_view text, std::string_view name)
{
    std::string wert;
    bool gefunden = false;
    JedeZeile(text, [&](int, std::string_view line) {
        // The line must be longer than the name and have '=' right after it. So
        // "SW-Created-Version=2" does not match "Version", and "Version=" gives an empty value.
        // The first matching line wins.
        if (line.size() > name.size() && line.substr(0, name.size()) == name && line[name.size()] == '=') {
            wert.assign(line.substr(name.size() + 1));
            gefunden = true;
            return false;
        }
        return true;
    });
    return gefunden ? wert : std::string();
}

}  // namespace

bool Lesen(std::string_view bytes, TDatei& datei, std::string& grund)
{
    // Resetting first means a failure leaves no data of an earlier read.
    datei = TDatei{};
    if (bytes.size() > MaxBytes) {
        // The limit is shown in whole MiB, so integer division drops any part of a MiB.
        grund = TextWithValue(LoadCatalogueText(31801), "%s", std::to_string(MaxBytes / (1024 * 1024)));
        return false;
    }
    // Version is checked before DB, so a stream lacking both reports Version.
    for (const char* name : {"Version", "DB"}) {
        switch (datastream::StateOf(bytes, name)) {
        case datastream::SectionState::Whole:
            break;
        case datastream::SectionState::Cut:
            grund = TextWithValue(LoadCatalogueText(9233), "%s", name);
            return false;
        case datastream::SectionState::Missing:
            grund = TextWithValue(LoadCatalogueText(9229), "%s", name);
            return false;
        }
    }
    std::string version, db;
    bool da = false;
    // Both sections were found whole above, so the answer and the flag are not needed here.
    Abschnitt(bytes, "Version", version, da);
    Abschnitt(bytes, "DB", db, da);
    version = AlsUtf8(version);
    datei.Version = Wert(version, "Version");
    // A missing or empty version fails the read, while the two creation values fall back to
    // "unknown".
    if (datei.Version.empty()) {
        grund = LoadCatalogueText(9118);
        return false;
    }
    datei.SwCreatedVersion = Wert(version, "SW-Created-Version");
    if (datei.SwCreatedVersion.empty())
        datei.SwCreatedVersion = "unknown";
    datei.SwCreatedDate = Wert(version, "SW-Created-Date");
    if (datei.SwCreatedDate.empty())
        datei.SwCreatedDate = "unknown";
    datei.Db = AlsUtf8(db);
    // Side sections that were cut are taken as missing: the device then
    // takes its own character set and texts, as when loading stored data.
    Abschnitt(bytes, "CharSet", datei.CharSet, datei.HatCharSet);
    Abschnitt(bytes, "DeviceText", datei.DeviceText, datei.HatDeviceText);
    Abschnitt(bytes, "GlobalParam", datei.GlobalParam, datei.HatGlobalParam);
    return true;
}

bool Datensaetze(const std::string& db, std::unique_ptr<TDatenManager<TDatenStruktur>>& records, std::string& grund)
{
    // Resetting first means a failure leaves no records behind.
    records.reset();
    bool gut = true;
    // Empty lines and lines starting with '#' are skipped. The first bad line sets gut to false,
    // which stops the walk, so grund names only that line.
    JedeZeile(db, [&](int nummer, std::string_view line) {
        if (line.empty() || line[0] == '#')
            return true;
        auto zeile = [&](int text) {
            return TextWithValue(LoadCatalogueText(text), "%d", std::to_string(nummer));
        };
        if (line.find('\0') != std::string_view::npos) {
            grund = TextWithValue(zeile(9237), "%s", datastream::LineExcerpt(line));
            gut = false;
        } else if (const int n = TDatenStruktur::AnzahlFelder(line); n != 41) {
            // A count of 64 or more is shown as "über 63".
            grund = TextWithValue(TextWithValue(zeile(31802), "%s", n >= 64 ? "über 63" : std::to_string(n)), "%s", datastream::LineExcerpt(line));
            gut = false;
        } else if (const std::string tag = AbschnittsMarke(line); !tag.empty()) {
            grund = TextWithValue(zeile(31805), "%s", tag);
            gut = false;
        }
        return gut;
    });
    if (!gut)
        return false;
    try {
        records = std::make_unique<TDatenManager<TDatenStruktur>>(db.data(), static_cast<int>(db.size()));
    } catch (const E_DatenManager& e) {
        // An exception without a message gets text 9237 with "?" for the line number and an empty
        // excerpt.
        grund = e.Message.empty() ? TextWithValue(TextWithValue(LoadCatalogueText(9237), "%d", "?"), "%s", "") : FehlerText(e.Message);
        return false;
    }
    return true;
}

bool Pruefen(const TDatenManager<TDatenStruktur>& records, std::string& grund)
{
    std::map<int, const TDatenStruktur*> byHandle;
    int systeme = 0;
    for (const auto& [key, r] : records.Daten) {
        // The first handle that repeats is reported.
        if (!byHandle.emplace(r.Handle, &r).second) {
            grund = TextWithValue(LoadCatalogueText(31803), "%d", std::to_string(r.Handle));
            return false;
        }
        systeme += r.Typ == 111;
    }
    if (systeme != 1) {
        // Having no system record and having more than one give different texts.
        grund = LoadCatalogueText(systeme == 0 ? 31806 : 31807);
        return false;
    }
    // Each record has one successor: a walk either ends (Next 0 or less, or
    // a handle that is not there) or meets a record of its own walk again.
    enum : char { Neu, Unterwegs, Fertig };
    std::map<int, char> stand;
    std::vector<int> weg;
    for (const auto& [handle, r] : byHandle) {
        if (stand[handle] == Fertig)
            continue;
        weg.clear();
        const TDatenStruktur* k = r;
        while (k != nullptr) {
            char& s = stand[k->Handle];
            // Reaching a chain that was already checked ends the walk without error, so each
            // record is walked only once.
            if (s == Fertig)
                break;
            // Reaching a record of the current walk means a cycle. For 1→2→1, the walk from 1
            // marks 1 and 2, then meets 1 again and reports handle 1.
            if (s == Unterwegs) {
                grund = TextWithValue(LoadCatalogueText(31804), "%d", std::to_string(k->Handle));
                return false;
            }
            s = Unterwegs;
            weg.push_back(k->Handle);
            const auto next = k->Next > 0 ? byHandle.find(k->Next) : byHandle.end();
            k = next == byHandle.end() ? nullptr : next->second;
        }
        // The records are marked finished only after the walk, so that a later walk that joins
        // them stops instead of reporting a cycle.
        for (int h : weg)
            stand[h] = Fertig;
    }
    return true;
}

}  // namespace importdaten
