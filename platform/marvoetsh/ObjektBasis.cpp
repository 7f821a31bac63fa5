/*
 * Keeps a communication object's flags in Werte.Bool and its group-address links in Links, whose
 * first entry is the sending link. TEtsObjekt writes the first link into its own record
 * (Param14/Param15) and each further link into a chain of continuation records reached through
 * Next. ReadDatenSatz rebuilds Links from that chain. When no device answers, it keeps the chain's
 * handle in KetteUngelesen_, and WriteDatenSatz reads that chain before it rewrites the chain in
 * place. Present addresses, flag changes, new links and the consistency check are asked of the
 * main window by SendMessage.
 */
#include "platform/marvoetsh/ObjektBasis.h"

#include "platform/basicf/MessageCodes.h"

#include <algorithm>
#include <set>
#include <unordered_map>

// ---------------------------------------------------------------- TObjektBasis

TObjektBasis::TObjektBasis(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name, int handle)
    : TDataBasis(mainWindow, systemHandle, parentHandle, name, handle)
{
}

// Writes all seven values even when nothing changed. The result is true as soon as any one
// differs, so a change of the special flag alone from false to true still returns true.
bool TObjektBasis::SetFlags(bool f1, bool f2, bool f3, bool f4, bool f5, bool f6, bool special)
{
    const bool neu[7] = {f1, f2, f3, f4, f5, f6, special};
    bool geaendert = false;
    for (int i = 0; i < 7; ++i) {
        if (Werte.Bool[static_cast<std::size_t>(i)] != neu[i])
            geaendert = true;
        Werte.Bool[static_cast<std::size_t>(i)] = neu[i];
    }
    return geaendert;
}

void TObjektBasis::SetSpecialFlag(bool value) { Werte.Bool[6] = value; }
// Bool8 of the record. ParamEditierbar reads it to decide whether the six flag rows of the grid
// may be edited.
void TObjektBasis::SetEnableCellFlag(bool value) { Werte.Bool[7] = value; }

void TObjektBasis::GetFlags(bool& f1, bool& f2, bool& f3, bool& f4, bool& f5, bool& f6) const
{
    f1 = Werte.Bool[0];
    f2 = Werte.Bool[1];
    f3 = Werte.Bool[2];
    f4 = Werte.Bool[3];
    f5 = Werte.Bool[4];
    f6 = Werte.Bool[5];
}

void TObjektBasis::ClearAllSubGroupLink() { Links.clear(); }

// A sub group already linked keeps its place and takes the new address, unless it is sending, in
// which case it moves to the front. A new sub group goes to the front when sending and to the end
// otherwise. Example: with links A,B, Add(B, x, true) gives B(x),A, and then Add(C, y, false)
// gives B,A,C.
void TObjektBasis::AddSubGroupLink(long subGroupId, unsigned short grpAdr, bool senden)
{
    auto it = std::find_if(Links.begin(), Links.end(), [&](const RecGrpAdrId& l) { return l.SubGroupId == subGroupId; });
    RecGrpAdrId link{subGroupId, grpAdr};
    if (it != Links.end()) {
        it->GrpAdr = grpAdr;
        // A link that is already first is left where it is, without an erase and insert.
        if (senden && it != Links.begin()) {
            Links.erase(it);
            Links.insert(Links.begin(), link);
        }
        return;
    }
    if (senden)
        Links.insert(Links.begin(), link);
    else
        Links.push_back(link);
}

void TObjektBasis::SetSubGroupLinks(const std::vector<RecGrpAdrId>& links)
{
    // A sub group named twice keeps its first place and takes the later address.
    Links.clear();
    Links.reserve(links.size());
    // at maps each sub-group id to its index in Links, so each input link costs one hash lookup.
    // Example: (A,1),(B,2),(A,3) gives A(3),B(2).
    std::unordered_map<long, std::size_t> at;
    for (const RecGrpAdrId& link : links) {
        const auto [it, added] = at.try_emplace(link.SubGroupId, Links.size());
        if (added)
            Links.push_back(link);
        else
            Links[it->second].GrpAdr = link.GrpAdr;
    }
}

// Removes the first link with that sub-group id. Returns false when there is none, and the other
// links keep their order.
bool TObjektBasis::DeleteSubGroupLink(long subGroupId)
{
    auto it = std::find_if(Links.begin(), Links.end(), [&](const RecGrpAdrId& l) { return l.SubGroupId == subGroupId; });
    if (it == Links.end())
        return false;
    Links.erase(it);
    return true;
}

bool TObjektBasis::ExistSubGroupId(long subGroupId) const
{
    return std::any_of(Links.begin(), Links.end(), [&](const RecGrpAdrId& l) { return l.SubGroupId == subGroupId; });
}

// A limit of 0 or below means no limit. With a limit of 2, the object takes a further link while
// it holds 0 or 1 links, but not once it holds 2.
bool TObjektBasis::CheckAnzahlVerbindungen() const
{
    const int grenze = GetNumberSelectableGrpAdr();
    return grenze <= 0 || static_cast<int>(Links.size()) < grenze;
}

// Each link is asked for separately. A failing link keeps its old address and the loop goes on, so
// the other links are still updated and fehler holds the message of the last failure only.
bool TObjektBasis::UpdateAssociatedAddress(std::string& fehler)
{
    bool ok = true;
    for (RecGrpAdrId& l : Links) {
        int adresse = 0;
        // Without a main window, r is 0, so each link counts as unreadable and the result is false
        // whenever there is at least one link.
        const LRESULT r = MainHandle == nullptr
                              ? 0
                              : SendMessage(MainHandle, WM_USER_GETGRPADRNRASZAHL, static_cast<WPARAM>(l.SubGroupId),
                                            reinterpret_cast<LPARAM>(&adresse));
        if (r == 0) {
            fehler = "Die Gruppenadresse " + std::to_string(l.SubGroupId) + " des Objekts \"" + Name +
                     "\" konnte nicht gelesen werden.";
            ok = false;
            continue;
        }
        l.GrpAdr = static_cast<unsigned short>(adresse);
    }
    return ok;
}

// ---------------------------------------------------------------- TEtsObjekt

namespace {

constexpr int kParamFlag1 = 1;  // rows 1..6 of the table are the flags

const TParamTabelle& EtsObjektTabelle()
{
    // Built once on first use. The row order matters: ParamEditierbar and ParameterGeaendert take
    // rows 1 to 6 as flag kinds 0 to 5 through kParamFlag1, and the group-address row takes the
    // table's size as its number.
    static const TParamTabelle t = MitHilfe({
        TParamDef::NurAnzeige("Objektnummer", TFeld::Param4),
        TParamDef::Schalter("Kommunikation", TFeld::Bool1, false),
        TParamDef::Schalter("Lesen", TFeld::Bool2, false),
        TParamDef::Schalter("Schreiben", TFeld::Bool3, false),
        TParamDef::Schalter("Übertragen", TFeld::Bool4, false),
        TParamDef::Schalter("Aktualisieren", TFeld::Bool5, false),
        TParamDef::Schalter("Lesen bei Initialisierung", TFeld::Bool6, false),
    }, dtEtsObjekt);
    return t;
}

}  // namespace

// Werte.Param[n] is record field Param(n+1) of the layout in the header, so commObjectId lands in
// Param3 and displayOrder in Param16. Param[8] (the ident) is set by SetObjIdent instead.
TEtsObjekt::TEtsObjekt(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name, long commObjectId,
                       long deviceObjectId, long objectNr, long paramId, long displayOrder, long enablingValue,
                       TEnumEtsObjektArt art, TEnumObjectType objectType, TEnumIOTyp ioTyp, int index, int handle)
    : TObjektBasis(mainWindow, systemHandle, parentHandle, name, handle)
{
    InitWerte();
    Werte.Param[1] = index;
    Werte.Param[2] = static_cast<int>(commObjectId);
    Werte.Param[3] = static_cast<int>(objectNr);
    Werte.Param[4] = static_cast<int>(paramId);
    Werte.Param[5] = art;
    Werte.Param[6] = ioTyp;
    Werte.Param[7] = objectType;
    Werte.Param[9] = static_cast<int>(deviceObjectId);
    Werte.Param[15] = static_cast<int>(displayOrder);
    Werte.Param[16] = static_cast<int>(enablingValue);
}

// The decorated tree text puts the object number in front, so object number 3 named "Schalten"
// reads "3: Schalten".
std::string TEtsObjekt::GetName(bool decorated) const
{
    if (!decorated)
        return Name;
    return std::to_string(GetObjectNr()) + ": " + Name;
}

// The icon only tells whether the object has any link; the number of links does not change it.
int TEtsObjekt::GetImageIndex() const { return Links.empty() ? ImgEtsObjekt : ImgEtsObjektVerbunden; }

// Only the low byte is kept (0x1234 becomes 0x34), matching the unsigned char of GetObjIdent. The
// result is always 1.
int TEtsObjekt::SetObjIdent(int ident)
{
    Werte.Param[8] = ident & 0xFF;
    return 1;
}

const TParamTabelle& TEtsObjekt::GetParamTabelle() const { return EtsObjektTabelle(); }

namespace {

// The row of the group addresses follows the table's rows.
int ParamGruppenadressen() { return static_cast<int>(EtsObjektTabelle().size()); }

}  // namespace

// The group-address row is added only for a single object (global false). Its ParamNr ties it to
// ParameterText and ParameterKnopf. A column or row below 0 leaves the active cell as it is.
void TEtsObjekt::BuildInfoWindow(IParameterGrid* grid, TListView*, bool global, int column, int row)
{
    if (grid == nullptr)
        return;
    FuelleParameter(grid, global);
    if (!global) {
        TParamZeile z;
        z.Name = "Gruppenadressen";
        z.Art = TParamArt::Knopf;
        z.Wert = GruppenadressenText();
        z.ParamNr = ParamGruppenadressen();
        z.HilfeId = dtEtsObjekt;
        grid->AddParameterZeile(z);
    }
    if (column >= 0 && row >= 0)
        grid->SetActiveCell(column, row);
}

// Joins the links in link order with "; ", so the sending link comes first. Two links that the
// main window cannot write give their decimal numbers, for example "2305; 2306".
std::string TEtsObjekt::GruppenadressenText() const
{
    std::string text;
    for (const RecGrpAdrId& link : Links) {
        // The main window writes the address in the view of the project; the
        // number stands in where it cannot.
        std::string adresse;
        if (MainHandle == nullptr ||
            SendMessage(MainHandle, WM_USER_GETGRPADRNR, static_cast<WPARAM>(link.SubGroupId),
                        reinterpret_cast<LPARAM>(&adresse)) == 0)
            adresse = std::to_string(link.GrpAdr);
        text += (text.empty() ? "" : "; ") + adresse;
    }
    return text;
}

std::string TEtsObjekt::ParameterText(int paramNr) const
{
    if (paramNr == ParamGruppenadressen())
        return GruppenadressenText();
    return TObjektBasis::ParameterText(paramNr);
}

// Only the button of the group-address row is handled. The main window gets this object as a
// TDataBasis pointer, and a nonzero answer gives true.
bool TEtsObjekt::ParameterKnopf(int paramNr)
{
    if (paramNr != ParamGruppenadressen() || MainHandle == nullptr)
        return false;
    return SendMessage(MainHandle, WM_USER_OPENDLGGRPADRTOOBJECT, 0,
                       reinterpret_cast<LPARAM>(static_cast<TDataBasis*>(this))) != 0;
}

// Unlike SetFlags, this touches only Bool[0] to Bool[5], leaves the special flag alone and reports
// no change.
void TEtsObjekt::InitFlags(bool f1, bool f2, bool f3, bool f4, bool f5, bool f6)
{
    const bool f[6] = {f1, f2, f3, f4, f5, f6};
    for (int i = 0; i < 6; ++i)
        Werte.Bool[static_cast<std::size_t>(i)] = f[i];
}

// A sub group that is unknown, or already first, leaves the order unchanged. Otherwise it moves to
// the front and the rest keep their order: A,B,C with C gives C,A,B.
void TEtsObjekt::SetGrpAdrSend(long subGroupId)
{
    auto it = std::find_if(Links.begin(), Links.end(), [&](const RecGrpAdrId& l) { return l.SubGroupId == subGroupId; });
    if (it == Links.end() || it == Links.begin())
        return;
    const RecGrpAdrId link = *it;
    Links.erase(it);
    Links.insert(Links.begin(), link);
}

// Flag rows are editable only while the enable-cell flag (Bool[7]) is set. Other rows follow the
// base class.
bool TEtsObjekt::ParamEditierbar(int paramNr) const
{
    if (paramNr >= kParamFlag1 && paramNr < kParamFlag1 + AnzahlFlags)
        return GetEnableCellFlag();
    return TObjektBasis::ParamEditierbar(paramNr);
}

// Rows other than the flags return true without asking anyone. For a flag row, the kind is the row
// minus kParamFlag1 (row 3 gives kind 2, write) and the value is the one now in Werte.Bool.
// Without a main window, or when the main window answers 0, the result is false.
bool TEtsObjekt::ParameterGeaendert(int paramNr)
{
    if (paramNr < kParamFlag1 || paramNr >= kParamFlag1 + AnzahlFlags)
        return true;
    // The flag is the ETS object's: ETS takes it first.
    tagRecObjektFlag anfrage;
    anfrage.DeviceObjectId = static_cast<int>(GetDeviceObjectId());
    anfrage.Art = paramNr - kParamFlag1;
    anfrage.Wert = Werte.Bool[static_cast<std::size_t>(paramNr - kParamFlag1)] ? 1 : 0;
    if (MainHandle == nullptr)
        return false;
    return SendMessage(MainHandle, WM_USER_OBJEKTFLAG, 0, reinterpret_cast<LPARAM>(&anfrage)) != 0;
}

void TEtsObjekt::WriteDatenSatz(TDatenStruktur* record)
{
    if (record == nullptr)
        return;
    // A chain that ReadDatenSatz could not read is read now, so its links join Links before
    // anything is written. On success the marker is cleared.
    if (KetteUngelesen_ > 0 && LiesKette(KetteUngelesen_))
        KetteUngelesen_ = 0;
    Write(*record);
    // The object's own record holds only the first (sending) link. An empty list writes 0 and 0.
    record->Param14 = Links.empty() ? 0 : static_cast<int>(Links[0].SubGroupId);
    record->Param15 = Links.empty() ? 0 : Links[0].GrpAdr;
    // If the chain still cannot be read, the links beyond the first are unknown here. Next keeps
    // pointing at the old chain instead of overwriting its records.
    if (KetteUngelesen_ > 0) {
        record->Next = KetteUngelesen_;  // the chain stays as it is stored
        return;
    }

    // The continuation records that exist already are used again, in order.
    std::vector<int> kette;
    std::set<int> gesehen;
    // Collects the handles of the existing chain. gesehen stops at a handle met a second time, so
    // a chain that loops back ends instead of running forever.
    for (int next = record->Next; next > 0 && gesehen.insert(next).second;) {
        TDatenStruktur* r = HoleDatensatz(SystemHandle, Handle, next);
        if (r == nullptr)
            break;
        kette.push_back(next);
        next = r->Next;
    }
    // One continuation record is needed per link beyond the first: 3 links need 2, while 0 or 1
    // links need none.
    const std::size_t benoetigt = Links.size() > 1 ? Links.size() - 1 : 0;
    TDatenStruktur* vorher = record;
    for (std::size_t i = 0; i < benoetigt; ++i) {
        // When the old chain is too short, new handles extend it.
        if (i == kette.size())
            kette.push_back(NeuesHandle());
        TDatenStruktur* r = HoleDatensatz(SystemHandle, Handle, kette[i]);
        if (r == nullptr)
            break;  // no device keeps records
        // Each record in use is reset and refilled as a dtFolgeDatensatz whose Parent is this
        // object, and the record before it points to it.
        vorher->Next = kette[i];
        *r = TDatenStruktur();
        r->Handle = kette[i];
        r->Name = Name;
        r->Typ = dtFolgeDatensatz;
        r->Parent = Handle;
        r->System = SystemHandle;
        r->Param14 = static_cast<int>(Links[i + 1].SubGroupId);
        r->Param15 = Links[i + 1].GrpAdr;
        vorher = r;
    }
    // The last record written ends the chain. With at most one link, that is the object's own
    // record.
    vorher->Next = 0;
    // Records of links that are gone: the rest of the old chain.
    if (kette.size() > benoetigt && MainHandle != nullptr)
        SendMessage(MainHandle, WM_USER_DELETENEXTDATENSATZ, MakeDatenSatzWParam(SystemHandle, Handle),
                    kette[benoetigt]);
}

// Address 0 in Param15 means no link, so such a record starts with an empty list. If the first
// record of the chain cannot be had, its handle is kept in KetteUngelesen_ for WriteDatenSatz.
void TEtsObjekt::ReadDatenSatz(TDatenStruktur record)
{
    TObjektBasis::ReadDatenSatz(record);
    Links.clear();
    KetteUngelesen_ = 0;
    if (record.Param15 > 0)
        Links.push_back({record.Param14, static_cast<unsigned short>(record.Param15)});
    if (record.Next > 0 && !LiesKette(record.Next))
        KetteUngelesen_ = record.Next;
}

// gesehen starts with the object's own handle, so a chain that points back to the object or loops
// stops. The result is false only when the very first record cannot be fetched; a failure later
// keeps the links already read and returns true.
bool TEtsObjekt::LiesKette(int next)
{
    std::set<int> gesehen{Handle};
    bool erster = true;
    while (next > 0 && gesehen.insert(next).second) {
        TDatenStruktur* r = HoleDatensatz(SystemHandle, Handle, next);
        if (r == nullptr)
            return !erster;
        erster = false;
        if (r->Typ == 0 && r->Param14 == 0 && r->Param15 == 0 && r->Next == 0) {
            // The chain names a record that is not there (asking for it made
            // an empty one): the chain ends here, the empty record goes.
            SendMessage(MainHandle, WM_USER_DELETENEXTDATENSATZ, MakeDatenSatzWParam(SystemHandle, Handle), next);
            break;
        }
        // A record with address 0 carries no link and is passed over, but the chain goes on
        // through its Next.
        if (r->Param15 > 0)
            Links.push_back({r->Param14, static_cast<unsigned short>(r->Param15)});
        next = r->Next;
    }
    return true;
}

// Only a first record of Typ dtEtsObjekt is accepted. The records after it are taken as
// continuation records, and the links of all of them are collected.
bool TEtsObjekt::Paste(TDatenManager<TDatenStruktur>* records, std::string& fehler)
{
    TDatenStruktur* r = records ? records->GetFirst() : nullptr;
    if (r == nullptr || r->Typ != dtEtsObjekt) {
        fehler = "Keine passenden Daten zum Einfügen für \"" + Name + "\" vorhanden.";
        return false;
    }
    // The flags and the group addresses are taken over; the ETS identity
    // (ids, number, display order) stays the target's. Links go through the
    // main window, which makes them in ETS too.
    for (int i = 0; i < AnzahlFlags; ++i)
        Werte.Bool[static_cast<std::size_t>(i)] = GetFeldInt(*r, static_cast<TFeld>(static_cast<int>(TFeld::Bool1) + i)) != 0;
    std::vector<RecGrpAdrId> kopiert;
    if (r->Param15 > 0)
        kopiert.push_back({r->Param14, static_cast<unsigned short>(r->Param15)});
    for (TDatenStruktur* f = records->GetNext(); f != nullptr; f = records->GetNext())
        if (f->Param15 > 0)
            kopiert.push_back({f->Param14, static_cast<unsigned short>(f->Param15)});
    bool ok = true;
    // Links the object already holds are skipped. Each new one is asked of the main window with
    // this object's handle, and this loop itself adds nothing to Links. Each failure overwrites
    // fehler, so it names the last address that failed while the rest are still tried.
    for (const RecGrpAdrId& l : kopiert) {
        if (ExistSubGroupId(l.SubGroupId))
            continue;
        if (MainHandle == nullptr ||
            SendMessage(MainHandle, WM_USER_LINKTOSUBGROUP, static_cast<WPARAM>(l.SubGroupId), Handle) == 0) {
            fehler = "Die Gruppenadresse " + std::to_string(l.GrpAdr) + " konnte nicht mit \"" + Name +
                     "\" verbunden werden.";
            ok = false;
        }
    }
    return ok;
}

// An object with no display-order number (0 or below), or with no main window, counts as
// consistent.
bool TEtsObjekt::Abgleich(bool, bool)
{
    // The object is consistent while ETS still enables it: its display-order
    // parameter lists it among the enabled objects.
    if (MainHandle == nullptr || GetDON() <= 0)
        return true;
    TEtsObjektListe liste;
    long wert = 0;
    tagRecDatenTransport anfrage;
    // Command 9 carries the display-order number in Datentyp and fills liste with the objects that
    // parameter enables. The object is consistent when it is among them.
    anfrage.Art = 9;
    anfrage.Sender = this;
    anfrage.Datentyp = static_cast<std::int16_t>(GetDON());
    anfrage.Wert = reinterpret_cast<std::intptr_t>(&wert);
    anfrage.Objekt = &liste;
    if (!SendeDatenTransport(anfrage))
        return true;  // ETS cannot be asked: nothing to say against the object
    return std::find(liste.begin(), liste.end(), this) != liste.end();
}
