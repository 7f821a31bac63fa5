// The record container: the data records of one device, by running number,
// in the order in which they were read or added.
//
// It reads the record text (header line, comment line, one record line each,
// "#" lines and empty lines skipped) and writes it (every line ended by
// CR LF). Three ways of working on the records:
//   - GetFirst / GetNext with a cursor;
//   - FilterFeldName: a child container with copies of the matching records
//     under their keys; when the child is destroyed its records are written
//     back into its parent (its own children first, oldest first);
//   - Sort: a sorted view of copies that is never written or written back.
//
// T is the data record (TDatenStruktur); the container uses its Fill,
// AppendDatensatz (GetDatensatz), GetKopfzeile, GetKommentarzeile, Compare,
// SortFeld / SortLess, and copies records by value.
#pragma once

#include "devicedata/DatenStruktur.h"
#include "platform/rtl/Classes.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <list>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

// The container's exception: one text, its message (empty unless stated);
// thrown by value.
class E_DatenManager : public std::exception {
public:
    E_DatenManager() = default;
    explicit E_DatenManager(std::string message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }

    std::string Message;
};

// One element of the sorted view: a record's key and a copy of the record,
// both taken when Sort runs.
template <class T>
class TSortDaten {
public:
    TSortDaten(int key, const T& daten) : Key(key), Daten(daten) {}

    int Key;
    T Daten;

    // The order of Sort: less-than of the records in one field.
    class sort_daten {
    public:
        explicit sort_daten(const std::string& FeldName) : FeldName_(FeldName), Feld_(T::SortFeld(FeldName)) {}
        bool operator()(const TSortDaten& a, const TSortDaten& b) const
        {
            if (Feld_ < 0)
                throw E_DatenStruktur("Feld nicht vorhanden: " + FeldName_);
            return a.Daten.SortLess(Feld_, b.Daten);
        }
        bool Gueltig() const { return Feld_ >= 0; }

    private:
        std::string FeldName_;
        int Feld_;
    };
};

namespace datenmanager_detail {
// The texts of FilterStandard's message box.
extern const char* const kFilterStandardText;
extern const char* const kFilterStandardCaption;
// Shows FilterStandard's message box (through the modal seam).
void ZeigeFilterStandard();
// Writes `text` to `FileName` through a temporary name; throws
// rtl::EStreamError when the file cannot be written (the old file stays).
void SchreibeDatei(const std::string& FileName, const std::string& text);
}  // namespace datenmanager_detail

template <class T>
class TDatenManager {
public:
    using DatenMap = std::map<int, T>;

    // Reads the whole stream (from its start). Throws E_DatenManager: with an
    // empty message for a NULL stream, with the record's message for a record
    // line with too few items.
    explicit TDatenManager(rtl::TMemoryStream* Stream)
    {
        if (Stream == nullptr)
            throw E_DatenManager();
        Lesen(Stream->Memory(), static_cast<std::size_t>(Stream->Size()));
    }

    // Reads the first `Laenge` characters of the buffer. A NULL buffer or a
    // negative length throws E_DatenManager with an empty message.
    TDatenManager(const char* Puffer, int Laenge)
    {
        if (Puffer == nullptr || Laenge < 0)
            throw E_DatenManager();
        Lesen(Puffer, static_cast<std::size_t>(Laenge));
    }

    TDatenManager(const TDatenManager&) = delete;
    TDatenManager& operator=(const TDatenManager&) = delete;

    // Destroys the children (oldest first); a child then writes its records
    // back into its parent and leaves the parent's children.
    ~TDatenManager()
    {
        while (!Kinder.empty())
            delete Kinder.front();  // removes itself from Kinder
        if (ParentManager != nullptr) {
            ZurueckSchreiben(*ParentManager);
            ParentManager->Kinder.remove(this);
        }
    }

    // Empty field name or "0": FilterStandard; otherwise FilterFeldName.
    TDatenManager* Filter(const std::string& FeldName, short Wert)
    {
        if (FeldName.empty() || FeldName == "0")
            return FilterStandard(Wert);
        return FilterFeldName(FeldName, Wert);
    }
    TDatenManager* Filter(const std::string& FeldName, int Wert)
    {
        if (FeldName.empty() || FeldName == "0")
            return FilterStandard(Wert);
        return FilterFeldName(FeldName, Wert);
    }

    // Shows a message box asking for FilterFeldName; returns NULL.
    TDatenManager* FilterStandard(short /*Wert*/)
    {
        datenmanager_detail::ZeigeFilterStandard();
        return nullptr;
    }
    TDatenManager* FilterStandard(int /*Wert*/)
    {
        datenmanager_detail::ZeigeFilterStandard();
        return nullptr;
    }

    // A new child with copies of the records (under their keys) whose field
    // equals the value (Compare of the value's type).
    TDatenManager* FilterFeldName(const std::string& FeldName, short Wert) { return FilterMit(FeldName, Wert); }
    TDatenManager* FilterFeldName(const std::string& FeldName, int Wert) { return FilterMit(FeldName, Wert); }

    // The first record of the active view, or NULL.
    T* GetFirst()
    {
        if (SortAktiv) {
            SortCursor = Sortiert.begin();
            return SortCursor == Sortiert.end() ? nullptr : &SortCursor->Daten;
        }
        Cursor = Daten.begin();
        return Cursor == Daten.end() ? nullptr : &Cursor->second;
    }

    // The next record of the active view, or NULL at its end.
    T* GetNext()
    {
        if (SortAktiv) {
            if (SortCursor == Sortiert.end() || ++SortCursor == Sortiert.end())
                return nullptr;
            return &SortCursor->Daten;
        }
        if (Cursor == Daten.end() || ++Cursor == Daten.end())
            return nullptr;
        return &Cursor->second;
    }

    // Copies the first record (key order) whose int field equals the value;
    // false (record unchanged) when there is none. "" or "0" means Handle.
    bool GetDatenSatzByFeld(const std::string& FeldName, int Wert, T& Datensatz)
    {
        const std::string feld = (FeldName.empty() || FeldName == "0") ? std::string("Handle") : FeldName;
        for (auto& [key, d] : Daten) {
            if (d.Compare(feld, Wert)) {
                Datensatz = d;
                return true;
            }
        }
        return false;
    }

    // Builds the sorted view (stable, by the field) and switches GetFirst /
    // GetNext to it.
    void Sort(const std::string& FeldName)
    {
        Sortiert.clear();
        Sortiert.reserve(Daten.size());
        for (const auto& [key, d] : Daten)
            Sortiert.emplace_back(key, d);
        const typename TSortDaten<T>::sort_daten order(FeldName);
        if (Sortiert.size() >= 2 && !order.Gueltig())
            order(Sortiert[0], Sortiert[1]);  // throws "Feld nicht vorhanden: "
        std::stable_sort(Sortiert.begin(), Sortiert.end(), order);
        SortAktiv = true;
        SortCursor = Sortiert.end();
    }

    // Writes the record text into the stream (emptied first) and leaves it
    // at position 0. Either list of lines may be NULL.
    void SaveToStream(rtl::TMemoryStream* Stream, const rtl::TStrings* Davor, const rtl::TStrings* Danach) const
    {
        InStream(Stream, [&](std::string& bytes) { SchreibeText(bytes, Davor, Danach); });
    }

    // Writes a record text into the stream as SaveToStream does: `schreibe`
    // appends the text to the stream's bytes, emptied first; the stream is
    // left at position 0.
    template <class F>
    static void InStream(rtl::TMemoryStream* Stream, F&& schreibe)
    {
        if (Stream == nullptr)
            throw E_DatenManager();
        // The old content goes; its room is used again for the new text.
        std::string& bytes = Stream->Bytes();
        bytes.clear();
        Stream->SetPosition(0);
        schreibe(bytes);
        if (bytes.capacity() > 2 * bytes.size() + 65536)
            bytes.shrink_to_fit();
        Stream->SetPosition(0);
    }

    // Writes the record text into the file (created or replaced through a
    // temporary name). A file that cannot be written throws rtl::EStreamError.
    void SaveToFile(const std::string& FileName, const rtl::TStrings* Davor, const rtl::TStrings* Danach) const
    {
        datenmanager_detail::SchreibeDatei(FileName, Text(Davor, Danach));
    }

    // Removes all records; children and sorted view stay.
    void Clear()
    {
        Daten.clear();
        Cursor = Daten.end();
    }

    // Stores a copy under the greatest key + 1 (0 when empty).
    void AddDatensatz(const T* Datensatz)
    {
        if (Datensatz == nullptr)
            return;
        const int key = Daten.empty() ? 0 : Daten.rbegin()->first + 1;
        Daten.emplace_hint(Daten.end(), key, *Datensatz);
    }

    std::size_t Count() const { return Daten.size(); }

    // The record text as SaveToStream writes it.
    std::string Text(const rtl::TStrings* Davor, const rtl::TStrings* Danach) const
    {
        std::string out;
        SchreibeText(out, Davor, Danach);
        return out;
    }

    // Appends the record text: header line, comment line, the lines before,
    // one line per record in key order, the lines after; each ended by CR LF.
    void SchreibeText(std::string& out, const rtl::TStrings* Davor, const rtl::TStrings* Danach) const
    {
        TextSchreiber text(out, Daten.size(), Davor);
        text.Zeilen(Daten.begin(), Daten.end());
        text.Ende(Danach);
    }

    // Appends the record lines alone, in key order, each ended by CR LF:
    // what SchreibeText writes between the lines before and after.
    void SchreibeDatensaetze(std::string& out) const
    {
        TextSchreiber text(out, Daten.size());
        text.Zeilen(Daten.begin(), Daten.end());
    }

    // Writes a record text piece by piece: the head when made, then the
    // records of one or more ranges of (key, record) pairs, then the end; so
    // records kept elsewhere are written as a container of them would be.
    class TextSchreiber {
    public:
        // `Anzahl`: how many records the ranges hold together.
        TextSchreiber(std::string& out, std::size_t Anzahl, const rtl::TStrings* Davor) : TextSchreiber(out, Anzahl)
        {
            const T muster{};
            Zeile(muster.GetKopfzeile());
            Zeile(muster.GetKommentarzeile());
            if (Davor != nullptr)
                for (const auto& s : Davor->Items())
                    Zeile(s);
            anfang_ = out_.size();
        }
        // Without the head: the record lines alone, as they stand between
        // the tags of a section.
        TextSchreiber(std::string& out, std::size_t Anzahl) : out_(out), anzahl_(Anzahl)
        {
            if (out_.capacity() - out_.size() < 4096 + anzahl_ * 200)
                out_.reserve(out_.size() + 4096 + anzahl_ * 200);
            anfang_ = out_.size();
        }

        template <class It>
        void Zeilen(It first, It last)
        {
            auto voraus = first;
            for (int i = 0; i < 4 && voraus != last; ++i)
                ++voraus;
            for (auto it = first; it != last; ++it) {
                if (voraus != last) {
                    // The records lie scattered in memory: fetch a later one early.
                    const char* r = reinterpret_cast<const char*>(&voraus->second);
                    for (std::size_t off = 0; off < sizeof(T); off += 64)
                        __builtin_prefetch(r + off);
                    ++voraus;
                }
                Datensatz(it->second);
            }
        }

        void Datensatz(const T& d)
        {
            // When the estimate runs short, the rest is projected from the
            // lines written so far, so the text is not left with twice the
            // room it needs.
            if (out_.capacity() - out_.size() < 1024 && geschrieben_ > 0) {
                const std::size_t proZeile = (out_.size() - anfang_) / geschrieben_ + 1;
                const std::size_t rest = anzahl_ > geschrieben_ ? anzahl_ - geschrieben_ : 1;
                out_.reserve(out_.size() + rest * proZeile * 21 / 20 + 4096);
            }
            d.AppendDatensatz(out_);
            out_.append("\r\n", 2);
            ++geschrieben_;
        }

        void Ende(const rtl::TStrings* Danach)
        {
            if (Danach != nullptr)
                for (const auto& s : Danach->Items())
                    Zeile(s);
        }

    private:
        void Zeile(std::string_view s)
        {
            out_.append(s);
            out_.append("\r\n", 2);
        }

        std::string& out_;
        std::size_t anzahl_;
        std::size_t anfang_ = 0;
        std::size_t geschrieben_ = 0;
    };

    DatenMap Daten;
    typename DatenMap::iterator Cursor = Daten.end();
    std::list<TDatenManager*> Kinder;
    std::vector<TSortDaten<T>> Sortiert;
    typename std::vector<TSortDaten<T>>::iterator SortCursor = Sortiert.end();
    TDatenManager* ParentManager = nullptr;
    bool SortAktiv = false;

private:
    // A child made by FilterFeldName.
    explicit TDatenManager(TDatenManager* parent) : ParentManager(parent) {}

    template <class V>
    TDatenManager* FilterMit(const std::string& FeldName, V Wert)
    {
        TDatenManager* kind = new TDatenManager(this);
        try {
            for (const auto& [key, d] : Daten)
                if (d.Compare(FeldName, Wert))
                    kind->Daten.emplace_hint(kind->Daten.end(), key, d);
        } catch (...) {
            kind->ParentManager = nullptr;  // nothing to write back
            delete kind;
            throw;
        }
        Kinder.push_back(kind);
        return kind;
    }

    // Overwrites the parent's records of the keys this container holds.
    void ZurueckSchreiben(TDatenManager& parent) const
    {
        for (const auto& [key, d] : Daten) {
            const auto p = parent.Daten.find(key);
            if (p != parent.Daten.end())
                p->second = d;
        }
    }

    // Reads the record text: lines split at CR, LF or CR LF, a final line
    // without line end counts, the text ends at the first NUL. Empty lines
    // and "#" lines are skipped; every other line is one record, keys from 1.
    void Lesen(const char* text, std::size_t size)
    {
        if (const void* nul = std::memchr(text, 0, size))
            size = static_cast<std::size_t>(static_cast<const char*>(nul) - text);
        const char* p = text;
        const char* end = text + size;
        // The next LF and the next CR at or after p (end when there is none);
        // each is searched again only once p has passed it.
        const char* nextLf = text;
        const char* nextCr = text;
        auto suche = [end](const char* from, char c) {
            const void* f = std::memchr(from, c, static_cast<std::size_t>(end - from));
            return f ? static_cast<const char*>(f) : end;
        };
        if (size > 0) {
            nextLf = suche(text, '\n');
            nextCr = suche(text, '\r');
        }
        int key = 1;
        while (p != end) {
            const char* start = p;
            if (nextLf < p)
                nextLf = suche(p, '\n');
            if (nextCr < p)
                nextCr = suche(p, '\r');
            const char* lineEnd = std::min(nextLf, nextCr);
            p = lineEnd;
            if (p != end) {
                if (*p == '\r' && p + 1 != end && p[1] == '\n')
                    p += 2;
                else
                    ++p;
            }
            if (lineEnd == start || *start == '#')
                continue;
            // The record is read in place; when Fill fails, the container is
            // not constructed anyway.
            auto it = Daten.emplace_hint(Daten.end(), std::piecewise_construct, std::forward_as_tuple(key++),
                                         std::forward_as_tuple());
            try {
                it->second.Fill(std::string_view(start, static_cast<std::size_t>(lineEnd - start)));
            } catch (const E_DatenStruktur& e) {
                throw E_DatenManager(e.Message);
            }
        }
        Cursor = Daten.end();
    }
};

extern template class TDatenManager<TDatenStruktur>;
