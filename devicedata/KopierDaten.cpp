/*
 * Moves a copied key's record lines between a line list and the clipboard's bytes, and checks
 * copied lines before they are pasted. Inhalt and Zeilen are inverse: Inhalt writes each line with
 * CR LF and one closing NUL, and Zeilen accepts only that layout. Pruefen parses every line into a
 * record, then checks the first record's kind, the handles, the parents and the continuation
 * chains in that order, stopping at the first failure with its reason in grund.
 */
#include "devicedata/KopierDaten.h"

#include "devicedata/DatenStruktur.h"

#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace kopierdaten {

std::string Inhalt(const rtl::TStrings& lines)
{
    std::string out;
    for (const std::string& line : lines.Items()) {
        out += line;
        out += "\r\n";
    }
    // For no lines the content is the single NUL; Zeilen turns that back into zero lines, which
    // Pruefen then refuses.
    out.push_back('\0');
    return out;
}

bool Zeilen(const char* data, std::size_t size, rtl::TStrings& lines)
{
    lines.Clear();
    if (data == nullptr || size == 0 || size > MaxBytes || data[size - 1] != '\0')
        return false;
    // text is the length without the closing NUL. Example: "ab\r\n" plus NUL is size 5 and text 4;
    // CR is at 2 and LF at 3, the line is "ab", pos becomes 4 and the loop ends.
    const std::size_t text = size - 1;
    if (std::memchr(data, 0, text) != nullptr)
        return false;
    std::size_t pos = 0;
    while (pos < text) {
        const void* cr = std::memchr(data + pos, '\r', text - pos);
        const void* lf = std::memchr(data + pos, '\n', text - pos);
        if (cr == nullptr || (lf != nullptr && lf < cr)) {
            lines.Clear();
            return false;  // a last line without its end, or LF alone
        }
        const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(cr) - data);
        // A CR as the last text byte has no LF after it, so it is refused before the closing NUL
        // would be read.
        if (end + 1 >= text || data[end + 1] != '\n') {
            lines.Clear();
            return false;  // CR alone
        }
        lines.Add(std::string(data + pos, end - pos));
        pos = end + 2;
    }
    return true;
}

bool Pruefen(const rtl::TStrings& lines, short zielTyp, std::string& grund)
{
    if (lines.Count() == 0) {
        grund = "keine Zeilen";
        return false;
    }
    std::vector<TDatenStruktur> records;
    records.reserve(static_cast<std::size_t>(lines.Count()));
    for (int i = 0; i < lines.Count(); ++i) {
        TDatenStruktur r;
        try {
            r.Fill(lines[i]);
        } catch (const E_DatenStruktur&) {
            grund = "Zeile " + std::to_string(i + 1) + " ist kein Datensatz";
            return false;
        }
        records.push_back(std::move(r));
    }
    if (records.front().Typ != zielTyp) {
        grund = "die erste Zeile ist kein Datensatz der Art " + std::to_string(zielTyp);
        return false;
    }
    // The map points into records, which is not changed after this, so the pointers stay valid for
    // the chain walk below.
    std::map<int, const TDatenStruktur*> byHandle;
    for (const TDatenStruktur& r : records) {
        if (r.Handle <= 0 || !byHandle.emplace(r.Handle, &r).second) {
            grund = "Handle " + std::to_string(r.Handle) + " ungültig oder doppelt";
            return false;
        }
    }
    // Starts at 1: the first record is the root of the copied lines, and its parent is not
    // checked.
    for (std::size_t i = 1; i < records.size(); ++i)
        if (byHandle.count(records[i].Parent) == 0) {
            grund = "Datensatz " + std::to_string(records[i].Handle) + " gehört zu keinem kopierten Datensatz";
            return false;
        }
    // Every chain ends at a record that is there, and no record continues
    // two records (it would be pasted twice). Then a record that no walk
    // from the start of a chain meets lies on a cycle.
    std::set<int> inKette;
    for (const TDatenStruktur& r : records) {
        if (r.Next <= 0)
            continue;
        if (byHandle.count(r.Next) == 0) {
            grund = "Folgedatensatz " + std::to_string(r.Next) + " fehlt";
            return false;
        }
        if (!inKette.insert(r.Next).second) {
            grund = "Folgedatensatz " + std::to_string(r.Next) + " in zwei Ketten";
            return false;
        }
    }
    // With each record continuing at most one and continued by at most one, walking from every
    // record that continues none meets all records unless some form a cycle. Example: handles 1
    // (Next 0), 2 (Next 3), 3 (Next 2); 2 and 3 are in inKette, the only walk starts at 1,
    // erreicht holds one of three records and the cycle is reported.
    std::set<int> erreicht;
    for (const TDatenStruktur& r : records) {
        if (inKette.count(r.Handle) != 0)
            continue;
        // A failed insert stops the walk at a record already met; at() cannot throw, since every
        // positive Next was found in byHandle above.
        for (const TDatenStruktur* k = &r; k != nullptr && erreicht.insert(k->Handle).second;)
            k = k->Next > 0 ? byHandle.at(k->Next) : nullptr;
    }
    if (erreicht.size() != records.size()) {
        grund = "Folgedatensätze im Kreis";
        return false;
    }
    // Even with sound chains, the first record must not be the continuation of another copied
    // record.
    if (inKette.count(records.front().Handle) != 0) {
        grund = "die erste Zeile ist ein Folgedatensatz";
        return false;
    }
    return true;
}

}  // namespace kopierdaten
