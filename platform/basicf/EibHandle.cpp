/*
 * Keeps the set of handles a device uses. Handles given at construction wait in a raw list until
 * the first GetNewHandle or SetHandle folds them into an ordered set, dropping any outside
 * 1..MaxHandle. After that, a new handle is one past the largest used one or, once that would pass
 * MaxHandle, the lowest free one.
 */
#include "platform/basicf/EibHandle.h"

E_Basis::E_Basis(int code, std::string klasse, int zeile, std::string datei, std::string instanz, std::string meldung)
    : Code(code),
      Klasse(std::move(klasse)),
      Zeile(zeile),
      Datei(std::move(datei)),
      Instanz(std::move(instanz)),
      Meldung(std::move(meldung))
{
    // what() returns only the user message; code, class, line, file and instance stay in the
    // public fields.
    Text_ = Meldung;
}

E_KeinHandle::E_KeinHandle(std::string klasse, int zeile, std::string datei)
    : E_Basis(1, std::move(klasse), zeile, std::move(datei), "", "Keine freie Objektnummer (Handle) mehr vorhanden.")
{
}

TEibHandle::TEibHandle(const std::list<int>& handles) : Roh_(handles.begin(), handles.end()) {}

TEibHandle::TEibHandle(const std::vector<int>& handles) : Roh_(handles) {}

void TEibHandle::BuildNewTable()
{
    for (int h : Roh_)
        if (h >= 1 && h <= MaxHandle)
            Benutzt_.insert(h);
    Roh_.clear();
    Gebaut_ = true;
}

int TEibHandle::GetNewHandle()
{
    if (!Gebaut_)
        BuildNewTable();
    // With used {1, 2, 5} the result is 6. Once 65534 is taken, the ascending scan from 1 stops at
    // the first gap: used {1, 2, 4, …, 65534} gives 3.
    int h = Benutzt_.empty() ? 1 : *Benutzt_.rbegin() + 1;
    if (h > MaxHandle) {
        h = 1;
        for (int used : Benutzt_) {
            if (used != h)
                break;
            ++h;
        }
        if (h > MaxHandle)
            throw E_KeinHandle("TEibHandle", __LINE__, __FILE__);
    }
    Benutzt_.insert(h);
    return h;
}

void TEibHandle::SetHandle(int handle)
{
    if (!Gebaut_)
        BuildNewTable();
    if (handle >= 1 && handle <= MaxHandle)
        Benutzt_.insert(handle);
}

bool TEibHandle::IsUsed(int handle) const
{
    if (Benutzt_.count(handle))
        return true;
    // Before the table is built, the raw constructor handles are searched as well, so they count
    // as used even though no table exists yet.
    if (!Gebaut_)
        for (int h : Roh_)
            if (h == handle)
                return true;
    return false;
}
