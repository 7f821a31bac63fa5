/*
 * Gives group-address tree objects handles from a process-wide pool, which reuses freed handles
 * before it issues new ones. The objects are allocated from per-size lists of fixed slots. The Von
 * overloads turn an ETS main, middle or sub group into the TGrpAdrDaten its object keeps; without
 * a group, the caller's data is used as is, and NameVon supplies the name separately. Main, middle
 * and sub objects differ in how they build their full address and decorated name. Folders take a
 * pool handle only when given handle 0, and give back only that one.
 */
#include "platform/marvoetsh/GrpAdr.h"

#include "platform/ets2ext/Ets2Ext.h"

#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <vector>

namespace {

struct THandleVorrat {
    // Handles given back, reused last in, first out.
    std::vector<int> Frei;
    // The next handle never issued before.
    int Naechster = TGrpAdrHandles::kErster;
};

// The stores below live to the end of the process (never destroyed), so that
// an object that goes late still finds them.
THandleVorrat& Vorrat()
{
    static auto* vorrat = new THandleVorrat;
    return *vorrat;
}

// Blocks of objects of one size: a free slot keeps the next free slot in its
// first bytes. The blocks go when the last object of the size has gone.
struct TObjektBlock {
    // Rounded slot size in bytes; each size has its own set of blocks.
    std::size_t Groesse = 0;
    std::vector<std::unique_ptr<unsigned char[]>> Bloecke;
    void* Frei = nullptr;
    // Slots handed out and not yet given back.
    std::size_t Lebend = 0;

    void* Nimm()
    {
        if (!Frei) {
            constexpr std::size_t kAnzahl = 256;
            Bloecke.push_back(std::make_unique_for_overwrite<unsigned char[]>(Groesse * kAnzahl));
            unsigned char* block = Bloecke.back().get();
            // Built backwards so that the list runs from the block's first slot upward: the first
            // Nimm gets slot 0, the next slot 1.
            for (std::size_t i = kAnzahl; i-- > 0;) {
                void* slot = block + i * Groesse;
                *static_cast<void**>(slot) = Frei;
                Frei = slot;
            }
        }
        void* slot = Frei;
        // The first bytes of the slot held the link to the next free slot; the object overwrites
        // them once it is built there.
        Frei = *static_cast<void**>(slot);
        ++Lebend;
        return slot;
    }
    void Gib(void* slot)
    {
        *static_cast<void**>(slot) = Frei;
        Frei = slot;
        // When the last object of this size goes, every block is freed and the next Nimm starts a
        // fresh block.
        if (--Lebend == 0) {
            Bloecke.clear();
            Frei = nullptr;
        }
    }
};

TObjektBlock& BloeckeFuer(std::size_t groesse)
{
    static auto* alle = new std::map<std::size_t, TObjektBlock>;
    // The first use of a size creates an empty entry through operator[].
    TObjektBlock& b = (*alle)[groesse];
    b.Groesse = groesse;
    return b;
}

// What the objects take over from their ETS groups (when given). The name
// goes apart, straight from the group into the object (NameVon).
TGrpAdrDaten Von(const TEtsMainGroup* g, const TGrpAdrDaten& d)
{
    if (g == nullptr)
        return d;
    TGrpAdrDaten r;
    r.EtsId = g->GetEtsId();
    r.GrpAddr = static_cast<unsigned short>(g->GetGrpAddr());
    // Only the main group's number, moved to bits 11 to 15: main group 3 gives 6144.
    r.KomplettGrpAdr = static_cast<unsigned short>((g->GetGrpAddr() & 0x1F) << 11);
    r.SubAdrTyp = d.SubAdrTyp;
    return r;
}

TGrpAdrDaten Von(const TEtsMiddleGroup* g, const TGrpAdrDaten& d)
{
    if (g == nullptr)
        return d;
    TGrpAdrDaten r;
    r.EtsId = g->GetEtsId();
    r.GrpAddr = static_cast<unsigned short>(g->GetGrpAddr());
    // A middle group does not know its full address, so the caller's is kept.
    r.KomplettGrpAdr = d.KomplettGrpAdr;
    r.SubAdrTyp = d.SubAdrTyp;
    return r;
}

TGrpAdrDaten Von(const TEtsSubGroup* g, const TGrpAdrDaten& d)
{
    if (g == nullptr)
        return d;
    TGrpAdrDaten r;
    r.EtsId = g->GetEtsId();
    r.KomplettGrpAdr = g->GetGrpAddr();
    // The sub group carries the full address; GrpAddr keeps its low 8 bits, so 0x1A05 gives 5.
    r.GrpAddr = static_cast<unsigned short>(g->GetGrpAddr() & 0xFF);
    r.SubAdrTyp = g->GetObjectType();
    return r;
}

// The name of the group (its field is NUL-terminated), or the given one.
template <class G>
std::string_view NameVon(const G* g, const TGrpAdrDaten& d)
{
    if (g == nullptr)
        return d.Name;
    // strnlen stops at the field's end, so a field without a NUL still gives at most its size.
    return std::string_view(g->Data.Name, strnlen(g->Data.Name, sizeof g->Data.Name));
}

}  // namespace

int TGrpAdrHandles::Take()
{
    THandleVorrat& v = Vorrat();
    if (!v.Frei.empty()) {
        const int h = v.Frei.back();
        v.Frei.pop_back();
        return h;
    }
    // Running out of fresh numbers throws E_KeinHandle; until then, handles that were given back
    // are handed out first.
    if (v.Naechster == INT_MAX)
        throw E_KeinHandle("TGrpAdrHandles", __LINE__, __FILE__);
    return v.Naechster++;
}

void TGrpAdrHandles::Give(int handle)
{
    // Handles below kErster were never taken from the pool and are not kept.
    if (handle >= kErster)
        Vorrat().Frei.push_back(handle);
}

// The number (anzahl) of the interface is not kept: nothing asks for it.
TMarvoGrpAdrBasis::TMarvoGrpAdrBasis(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name,
                                     int /*anzahl*/, const TGrpAdrDaten& daten)
    : TMarvoGrpAdrBasis(mainWindow, systemHandle, parentHandle, name, daten, daten.Name)
{
}

// The handle comes from the pool and goes back in the destructor; an empty name takes the ETS
// name.
TMarvoGrpAdrBasis::TMarvoGrpAdrBasis(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name,
                                     const TGrpAdrDaten& daten, std::string_view etsName)
    : TDataBasis(mainWindow, systemHandle, parentHandle, name, TGrpAdrHandles::Take()), Daten(OhneName(daten))
{
    // Made to its size and moved in: assigning would leave it room to grow.
    if (name.empty())
        Name = std::string(etsName);
}

TMarvoGrpAdrBasis::TDaten TMarvoGrpAdrBasis::OhneName(const TGrpAdrDaten& daten)
{
    // The name is left out, since it lives in Name.
    return TDaten{static_cast<std::int32_t>(daten.EtsId), daten.GrpAddr, daten.KomplettGrpAdr, daten.SubAdrTyp};
}

void TMarvoGrpAdrBasis::SetGrpAdrDaten(const TGrpAdrDaten& daten)
{
    Daten = OhneName(daten);
    // An empty name leaves the current name as it is.
    if (!daten.Name.empty())
        Name = daten.Name;
}

TGrpAdrDaten TMarvoGrpAdrBasis::GetGrpAdrDaten() const
{
    TGrpAdrDaten daten;
    daten.EtsId = Daten.EtsId;
    daten.GrpAddr = Daten.GrpAddr;
    daten.KomplettGrpAdr = Daten.KomplettGrpAdr;
    daten.Name = Name;
    daten.SubAdrTyp = Daten.SubAdrTyp;
    return daten;
}

TMarvoGrpAdrBasis::~TMarvoGrpAdrBasis() { TGrpAdrHandles::Give(GetHandle()); }

void* TMarvoGrpAdrBasis::operator new(std::size_t size)
{
    static_assert(alignof(TMarvoGrpAdrSub) <= alignof(std::max_align_t));
    // Rounded up to a multiple of max_align_t's alignment: 40 bytes with an alignment of 16 gives
    // 48, and objects whose sizes round alike share one set of blocks.
    const std::size_t groesse = (size + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
                                alignof(std::max_align_t);
    return BloeckeFuer(groesse).Nimm();
}

void TMarvoGrpAdrBasis::operator delete(void* object, std::size_t size)
{
    if (!object)
        return;
    // The same rounding as in operator new, so the slot returns to the set it came from.
    const std::size_t groesse = (size + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
                                alignof(std::max_align_t);
    BloeckeFuer(groesse).Gib(object);
}

// The argument is not used; the stored full address is returned.
unsigned short TMarvoGrpAdrBasis::GetKomplettGrpAdr(int) const { return Daten.KomplettGrpAdr; }

std::string TMarvoGrpAdrBasis::GetKomplettGrpAdrString(int etsId) const
{
    return std::to_string(GetKomplettGrpAdr(etsId));
}

std::string TMarvoGrpAdrBasis::AdressText(unsigned short a, int stufen) const
{
    // Bits 11 to 15 are the main group. With 0x1A05 the main group is 3. When Dreistufig is set,
    // the middle group 2 (bits 8 to 10) and the sub group 5 (low 8 bits) give "3/2/5". Otherwise
    // the low 11 bits give "3/517".
    const unsigned haupt = (a >> 11) & 0x1F;
    // One level is the main group alone, such as "3".
    if (stufen == 1)
        return std::to_string(haupt);
    if (Dreistufig) {
        const unsigned mitte = (a >> 8) & 0x7;
        if (stufen == 2)
            return std::to_string(haupt) + "/" + std::to_string(mitte);
        return std::to_string(haupt) + "/" + std::to_string(mitte) + "/" + std::to_string(a & 0xFF);
    }
    return std::to_string(haupt) + "/" + std::to_string(a & 0x7FF);
}

std::string TMarvoGrpAdrBasis::GetName(bool decorated) const
{
    if (!decorated)
        return Name;
    return AdressText(GetKomplettGrpAdr(0), 3) + " " + Name;
}

TMarvoGrpAdrMain::TMarvoGrpAdrMain(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name,
                                   int /*anzahl*/, TEtsMainGroup* group, const TGrpAdrDaten& daten)
    : TMarvoGrpAdrBasis(mainWindow, systemHandle, parentHandle, name, Von(group, daten), NameVon(group, daten)),
      Group(group)
{
}

unsigned short TMarvoGrpAdrMain::GetKomplettGrpAdr(int) const
{
    // Built from GrpAddr, not from the stored full address: main group 3 gives 6144.
    return static_cast<unsigned short>((Daten.GrpAddr & 0x1F) << 11);
}

std::string TMarvoGrpAdrMain::GetName(bool decorated) const
{
    // Decorated with the main group number only, such as "3 " before the name.
    return decorated ? std::to_string(Daten.GrpAddr) + " " + Name : Name;
}

TMarvoGrpAdrMiddle::TMarvoGrpAdrMiddle(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name,
                                       int /*anzahl*/, TEtsMiddleGroup* group, const TGrpAdrDaten& daten)
    : TMarvoGrpAdrBasis(mainWindow, systemHandle, parentHandle, name, Von(group, daten), NameVon(group, daten)),
      Group(group)
{
}

std::string TMarvoGrpAdrMiddle::GetName(bool decorated) const
{
    if (!decorated)
        return Name;
    // The full address is known when the caller gave it; the ETS middle
    // group itself knows only its own number.
    if (Daten.KomplettGrpAdr != 0)
        return AdressText(Daten.KomplettGrpAdr, 2) + " " + Name;
    return std::to_string(Daten.GrpAddr) + " " + Name;
}

TMarvoGrpAdrSub::TMarvoGrpAdrSub(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name,
                                 int /*anzahl*/, TEtsSubGroup* group, const TGrpAdrDaten& daten)
    : TMarvoGrpAdrBasis(mainWindow, systemHandle, parentHandle, name, Von(group, daten), NameVon(group, daten)),
      Group(group)
{
}

TGrpAdrOrdner::TGrpAdrOrdner(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name,
                             int anzahl, int handle)
    : TDataBasis(mainWindow, systemHandle, parentHandle, name, handle != 0 ? handle : TGrpAdrHandles::Take()),
      Anzahl(anzahl),
      EigenesHandle(handle == 0)
{
}

TGrpAdrOrdner::~TGrpAdrOrdner()
{
    if (EigenesHandle)
        TGrpAdrHandles::Give(GetHandle());
}
