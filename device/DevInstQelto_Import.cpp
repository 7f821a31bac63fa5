// The display device: import of device data and the alignment of the
// imported records.
//
// An import is all or nothing. Everything that can be checked without
// changing anything is checked first, on the imported records held in a
// container of their own: the file's sections and version, the shape of its
// records, their chains, the objects that the imported parameter values
// enable, the group addresses. Only then does the project change: the
// group addresses to create, the device's objects and links. What the
// project held for the device before is read first, so that a step failing
// midway sets it back. The device's own records and objects are replaced
// only when the rebuild from the imported data went through; until then, and
// after any failure, it keeps its own.
#include "device/DevInstQelto.h"

#include "app/DaMo.h"
#include "app/FehlerText.h"
#include "app/FormServices.h"
#include "app/TextCatalogue.h"
#include "devicedata/HostStand.h"
#include "devicedata/ImportDaten.h"
#include "groupaddress/GrpAdrText.h"
#include "platform/basedlg/BaseDlg.h"
#include "platform/basicf/DataBasis.h"
#include "platform/basicf/MessageCodes.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/ets2ext/Ets2Ext.h"
#include "platform/logfkt/LogFkt.h"
#include "platform/marvoetsh/GrpAdr.h"
#include "platform/dovralib/QeltoSystem.h"
#include "platform/marvoetsh/MarvoEtsDevice.h"
#include "platform/previewlib/PreviewLib.h"
#include "platform/ui/Modal.h"

#include <algorithm>
#include <limits>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

TImportGaCheck RunImportGaCheck;

namespace {

constexpr short kKommunikationsobjekt = 806;
constexpr short kSystem = 111;

void Trace(const char* function)
{
    logfkt::LogFktStart(function, 1024, 0, __FILE__, __LINE__);
}

std::string Txt(int id) { return LoadCatalogueText(id); }

// The text with its first marker replaced.
std::string Mit(std::string text, const std::string& marker, const std::string& value)
{
    if (const auto p = text.find(marker); p != std::string::npos)
        text.replace(p, marker.size(), value);
    return text;
}

void Warnung(const std::string& text, int caption = 9018)
{
    ui::MessageBox(text, Txt(caption), ui::MB_OK | ui::MB_ICONWARNING);
}

// The refusal of import data before anything was changed.
TImportErgebnis Abgelehnt(const std::string& grund)
{
    Warnung(Mit(Txt(31800), "%s", grund));
    return TImportErgebnis::Abgelehnt;
}

bool DreiStufen() { return !DM || DM->GroupAddressLevels == 3; }

std::string GaText(const TDeviceInstanz& device, unsigned short address)
{
    std::string text;
    device.GetGroupAddressString(address, DreiStufen(), text);
    return text;
}

std::string Liste(const std::vector<std::string>& teile, const char* trenner)
{
    std::string out;
    for (const std::string& t : teile)
        out += (out.empty() ? "" : trenner) + t;
    return out;
}

// What imported records ask of the device that it does not have: another
// number of keys than it has (the system record's count, or more key and
// rocker records), the IR remote control without an IR receiver, the sending
// of date and time without a clock. Fed record by record; no reasons when
// they fit. The count of keys is the hardware's: data of fewer keys would
// leave the device claiming them, and its own data could never come back.
struct TPassung {
    // The device's count when the project cannot say: only more keys than
    // any device has are refused then.
    static constexpr int Unbekannt = std::numeric_limits<int>::max();

    int tastenImSystem = 0;
    int tastenObjekte = 0;
    bool ir = false;
    bool uhr = false;

    void Add(const TDatenStruktur& r)
    {
        switch (r.Typ) {
        case kSystem:
            tastenImSystem = std::max(tastenImSystem, static_cast<int>(r.Param2));
            break;
        case dtTsTaste:
            tastenObjekte += 1;
            break;
        case dtTsWippe:
            tastenObjekte += 2;
            break;
        case dtIrFernbedienung:
            ir = true;
            break;
        case dtQeltoDatumUhrzeitSenden:
            uhr = true;
            break;
        default:
            break;
        }
    }

    std::string PasstNicht(int tasten, int typ) const
    {
        std::vector<std::string> gruende;
        const int mehr = std::max(tastenImSystem, tastenObjekte);
        int n = 0;
        if (mehr > tasten)
            n = mehr;
        else if (tasten != Unbekannt && tastenImSystem > 0 && tastenImSystem != tasten)
            n = tastenImSystem;
        if (n > 0)
            gruende.push_back(Mit(Mit(Txt(31884), "%d", std::to_string(n)), "%d", std::to_string(tasten)));
        if (ir && (typ & 0x20) == 0)
            gruende.push_back(Txt(31885));
        if (uhr && (typ & 0x40) == 0)
            gruende.push_back(Txt(31886));
        return Liste(gruende, "\n");
    }
};

// The records of a chain from the communication-object record q, q first;
// every record at most once (a chain that runs round was refused before).
std::vector<TDatenStruktur*> Kette(TDatenStruktur& q, const std::map<int, TDatenStruktur*>& byHandle)
{
    std::vector<TDatenStruktur*> kette{&q};
    std::set<int> gesehen{q.Handle};
    for (TDatenStruktur* r = &q; r->Next > 0 && gesehen.insert(r->Next).second;) {
        const auto it = byHandle.find(r->Next);
        if (it == byHandle.end())
            break;
        r = it->second;
        kette.push_back(r);
    }
    return kette;
}

std::map<int, TDatenStruktur*> NachHandle(TDatenManager<TDatenStruktur>& records)
{
    std::map<int, TDatenStruktur*> byHandle;
    for (auto& [key, r] : records.Daten)
        byHandle.emplace(r.Handle, &r);
    return byHandle;
}

// The enabling parameters of the imported communication objects, in the
// order of their first record, each with the value of its last record: the
// value the parameter ends with when they are set one after the other.
struct TFreigaben {
    std::vector<short> Reihenfolge;
    std::map<short, std::int32_t> Wert;
};

TFreigaben Freigaben(TDatenManager<TDatenStruktur>& records)
{
    TFreigaben f;
    for (auto& [key, r] : records.Daten) {
        if (r.Typ != kKommunikationsobjekt || r.Param16 <= 0)
            continue;
        const auto don = static_cast<short>(r.Param16);
        if (f.Wert.count(don) == 0)
            f.Reihenfolge.push_back(don);
        f.Wert[don] = r.Param17;
    }
    return f;
}

// ---------------------------------------------------------------- project

// The device parameter of a display-order number as read before: its
// place in `stand.Params`, or -1 when the product data or the device have
// none.
int ParamVon(TEts2Cdi& cdi, const THostStand& stand, short displayOrder)
{
    DAL_PARAMETER p{};
    p.Size = sizeof p;
    if (displayOrder <= 0 || cdi.DalGetParameterData(1, -1, displayOrder, -1, &p) != 0)
        return -1;
    for (std::size_t i = 0; i < stand.Params.size(); ++i)
        if (stand.Params[i].ParameterId == p.ParameterId)
            return static_cast<int>(i);
    return -1;
}

// Removes every link of a device object in the project.
bool LoeseAlle(TEts2Cdi& cdi, std::int32_t deviceObjectId)
{
    std::vector<THostStand::Link> links;
    if (!LiesLinks(cdi, deviceObjectId, links))
        return false;
    for (const THostStand::Link& l : links)
        if (!cdi.CoUnlinkObjectFromSubGroup(deviceObjectId, l.SubGroupId, false))
            return false;
    return true;
}

}  // namespace

// ------------------------------------------------------ one import under way

// What an import changed and how to set it back.
struct TImportVorgang {
    TDeviceInstanzQelto& Dev;
    // The side data the rebuilt data stream takes.
    std::string CharSet;
    std::string DeviceText;
    bool HatGlobalParam = false;
    std::string GlobalParam;
    // What the project held before; read before its first change.
    THostStand Vorher;
    bool HostGeaendert = false;
    // The device's data before, as its data stream, and what it was rebuilt
    // from; the device was rebuilt from the imported data.
    std::string AltDaten;
    std::string AltStream;
    bool Getauscht = false;
    std::string SwCreatedVersion, SwCreatedDate;
    // The group addresses this import made (they stay in the project).
    std::vector<std::string> AngelegteGa;

    explicit TImportVorgang(TDeviceInstanzQelto& dev) : Dev(dev)
    {
        if (DM) {
            SwCreatedVersion = DM->SwCreatedVersion;
            SwCreatedDate = DM->SwCreatedDate;
        }
    }

    void FensterNeu()
    {
        if (!Dev.MainForm)
            return;
        const HWND main = Dev.MainForm->Handle();
        for (IFormVerw* form : Dev.MainForm->ListFormVerw()) {
            if (!form)
                continue;
            form->DeleteGrpAdr();
            form->InitData(main);
            if (Dev.GrpAdrOrdner)
                form->InitGrpAdr(main, Dev.GrpAdrOrdner);
        }
    }

    // Sets the project and the device back and tells what could not be.
    void Zuruecknehmen()
    {
        std::vector<std::string> offen;
        TEts2Cdi* cdi = Dev.EtsCdi();
        if (HostGeaendert && cdi)
            offen = SetzeZurueck(Dev, *cdi, Vorher);
        if (Getauscht) {
            Dev.DatenStream->Clear();
            Dev.DatenStream->WriteString(AltDaten);
            Dev.DatenStream->SetPosition(0);
            try {
                Dev.InitData();
            } catch (const std::exception&) {
                // The device's own data were written by itself a moment ago.
            }
            Dev.DatenStream->Clear();
            Dev.DatenStream->WriteString(AltStream);
            Dev.DatenStream->SetPosition(0);
            FensterNeu();
        }
        if (DM) {
            DM->SwCreatedVersion = SwCreatedVersion;
            DM->SwCreatedDate = SwCreatedDate;
            DM->ConvertAfterImport = false;
        }
        std::string text = offen.empty() ? Txt(31810) : Mit(Txt(31811), "%s", "\n" + Liste(offen, "\n"));
        if (!AngelegteGa.empty())
            text += "\n" + Mit(Txt(31814), "%s", Liste(AngelegteGa, ", "));
        Warnung(text);
        HostGeaendert = false;
        Getauscht = false;
    }
};

namespace {

// The checks and id takeover that change nothing but the imported records:
// every imported communication object takes the ids of the object its
// enabling value makes in this device (one it does not make loses its ids
// and links, with a warning); without group addresses the links go; the
// system record takes the device's id.
bool Vorbereiten(TDeviceInstanzQelto& dev, TDatenManager<TDatenStruktur>& records, bool withGroupAddresses)
{
    auto* system = dynamic_cast<TMarvoEtsDevice*>(dev.GetDevice());
    if (!system) {
        Abgelehnt(Txt(31808));
        return false;
    }
    TEtsDeviceParam* param = dev.EtsCdi() ? dev.GetEtsDeviceParam() : nullptr;
    if (!param) {
        Abgelehnt(Txt(9134));
        return false;
    }
    const TFreigaben freigaben = Freigaben(records);
    std::map<short, TEtsObjectInfoList> objekte;
    for (short don : freigaben.Reihenfolge) {
        const std::int32_t wert = freigaben.Wert.at(don);
        if (!dev.CheckObjectParamResult(param->GetEnabledObjects(don, wert, objekte[don]), don, wert))
            return false;
    }
    const auto byHandle = NachHandle(records);
    for (auto& [key, q] : records.Daten) {
        if (q.Typ != kKommunikationsobjekt)
            continue;
        // An object without an enabling parameter is one that no value of
        // this device makes.
        const TEtsObjectInfoList keine;
        const auto& liste = q.Param16 > 0 ? objekte[static_cast<short>(q.Param16)] : keine;
        const int nummer = q.Param4;
        const auto entry = std::find_if(liste.begin(), liste.end(),
                                        [nummer](const tagDAL_OBJECT_INFO& e) { return e.ObjectNumber == nummer; });
        if (entry == liste.end()) {
            const auto kette = Kette(q, byHandle);
            const bool verbunden = std::any_of(kette.begin(), kette.end(),
                                               [](const TDatenStruktur* r) { return r->Param15 > 0 || r->Param14 > 0; });
            // An object left so by an earlier import has nothing to lose.
            if (q.Param16 <= 0 && q.Param3 == 0 && q.Param5 == 0 && q.Param10 == 0 && !verbunden)
                continue;
            // Ids of another device must not stay: they would name objects
            // of that device in this project. Without its enabling parameter
            // the object is not taken for one this device has lost.
            Warnung(Mit(Mit(Txt(31809), "%s", q.Name), "%d", std::to_string(q.Param4)));
            q.Param3 = 0;
            q.Param5 = 0;
            q.Param10 = 0;
            q.Param16 = 0;
            for (TDatenStruktur* r : kette) {
                r->Param14 = 0;
                r->Param15 = 0;
            }
            continue;
        }
        q.Param3 = entry->CommObjectId;
        q.Param5 = entry->Id;
        q.Param10 = entry->DeviceObjectId;
        if (!withGroupAddresses) {
            q.Next = 0;
            q.Param14 = 0;
            q.Param15 = 0;
        }
    }
    for (auto& [key, r] : records.Daten)
        if (r.Typ == kSystem) {
            r.Param4 = static_cast<int>(system->GetDeviceId());
            break;
        }
    return true;
}

// Finds the sub group of every imported link before anything changes; the
// first that cannot be converted stops the import.
bool PruefeKonvertierung(TDeviceInstanzQelto& dev, TDatenManager<TDatenStruktur>& records)
{
    const auto byHandle = NachHandle(records);
    for (auto& [key, q] : records.Daten) {
        if (q.Typ != kKommunikationsobjekt || q.Param10 <= 0)
            continue;
        for (TDatenStruktur* r : Kette(q, byHandle)) {
            if (r->Param15 <= 0)
                continue;
            // A value beyond 16 bits would be cut to another, existing
            // address and linked in its place.
            if (r->Param15 > 0xFFFF) {
                Warnung(Txt(9102) + "\n" +
                        Mit(Mit(Txt(31920), "%d", std::to_string(r->Param15)), "%s", q.Name));
                return false;
            }
            long subGroupId = 0;
            std::string meldung;
            if (!dev.KonvertEtsGAId(subGroupId, static_cast<unsigned short>(r->Param15), q.Param8, meldung)) {
                Warnung(Txt(9102) + "\n" + meldung);
                return false;
            }
            r->Param14 = static_cast<int>(subGroupId);
        }
    }
    return true;
}

// Moves every imported link to the address the check chose, in one pass
// from each record's own address: a move of A to B beside one of B to C
// leaves A at B, and a swap stays a swap.
void ErsetzeAdressen(TDatenManager<TDatenStruktur>& records, const TGaCheckMap& used)
{
    std::map<unsigned long, unsigned long> ziele;
    for (const auto& [key, info] : used)
        ziele[info.Adresse] = static_cast<unsigned long>(info.Ziel);
    std::set<int> objekte;
    for (const auto& [key, r] : records.Daten)
        if (r.Typ == kKommunikationsobjekt)
            objekte.insert(r.Handle);
    for (auto& [key, r] : records.Daten) {
        if ((r.Typ != kKommunikationsobjekt && objekte.count(r.Parent) == 0) || r.Param15 <= 0)
            continue;
        const auto it = ziele.find(static_cast<unsigned long>(r.Param15));
        if (it == ziele.end() || it->second == it->first)
            continue;
        if (it->second == 0) {
            r.Param15 = 0;
            r.Param14 = 0;
        } else {
            r.Param15 = static_cast<int>(it->second);
        }
    }
}

bool LegeGaAn(TDeviceInstanzQelto& dev, const TNewGroupAddrList& liste, std::vector<std::string>& angelegt)
{
    for (const RecNewGroupAddr& e : liste) {
        short main = 0, middle = 0, sub = 0;
        TDeviceInstanzQelto::GetMainMiddleAndSubGroupAddr(e.Adresse, true, main, middle, sub);
        // The project's refusal has been shown by the creation itself.
        if (!dev.CreateGrpAddr(main, middle, sub, e.Name))
            return false;
        angelegt.push_back(GaText(dev, static_cast<unsigned short>(e.Adresse)));
    }
    return true;
}

// Makes the prepared records the device's data (steps of the alignment);
// false after setting back what it changed.
bool Uebernehmen(TImportVorgang& v, TDatenManager<TDatenStruktur>& records, bool withGroupAddresses)
{
    TDeviceInstanzQelto& dev = v.Dev;
    TEts2Cdi* cdi = dev.EtsCdi();
    if (!cdi) {
        Abgelehnt(Txt(9134));
        return false;
    }
    const HWND main = dev.MainForm ? dev.MainForm->Handle() : nullptr;
    RecDlgProgress progress;
    progress.Caption = Txt(9018);
    progress.Text.clear();
    progress.Max = 6;
    progress.Owner = main;
    StartDlgProgress(progress);
    auto schritt = [&](int k, const std::string& text) {
        progress.Text = Txt(9148) + "\n" + text;
        SetDlgProgress(k, progress);
    };
    auto fehler = [&] {
        StopDlgProgress();
        v.Zuruecknehmen();
        return false;
    };
    try {
        // 0: the device's present objects, and what the project holds now
        // for them and for the imported ones.
        TDatenManager<TDatenStruktur> vorhanden("", 0);
        dev.CopyStrukturDatenToDB(&vorhanden, nullptr);
        const TFreigaben freigaben = Freigaben(records);
        std::map<std::int32_t, const TDatenStruktur*> objekte;
        for (const auto& [key, r] : vorhanden.Daten)
            if (r.Typ == kKommunikationsobjekt && r.Param10 > 0)
                objekte.emplace(r.Param10, &r);
        for (const auto& [key, r] : records.Daten)
            if (r.Typ == kKommunikationsobjekt && r.Param10 > 0)
                objekte.emplace(r.Param10, &r);
        std::set<std::int32_t> ids;
        for (const auto& [object, r] : objekte)
            ids.insert(object);
        if (!LiesHostStand(*cdi, static_cast<std::int32_t>(dev.EtsDeviceId), ids, v.Vorher)) {
            StopDlgProgress();
            Abgelehnt(Txt(9134));
            return false;
        }
        v.HostGeaendert = true;

        // 1: the present objects leave the project: their links, and their
        // enabling parameters where the imported data do not set them.
        schritt(1, Txt(11054));
        auto loeschFehler = [&](const TDatenStruktur& r) {
            Warnung(Txt(11055) + "\n" + Txt(1020) + ": " + r.Name + "\n" + Txt(1019) + ": " + std::to_string(r.Param4));
            return fehler();
        };
        for (const auto& [object, r] : objekte)
            if (!LoeseAlle(*cdi, object))
                return loeschFehler(*r);
        // The objects a parameter enables are known from the check before:
        // only the values are written, and only where they change.
        auto setze = [&](short don, std::int32_t wert) -> unsigned char {
            const int i = ParamVon(*cdi, v.Vorher, don);
            if (i < 0)
                return ETS_PARAM_NOT_FOUND;
            const THostStand::Param& p = v.Vorher.Params[static_cast<std::size_t>(i)];
            if (p.Value == wert)
                return ETS_PARAM_OK;
            return cdi->CoSetDeviceParameterValueLong(p.DeviceParamId, wert, false, false) == 1 ? ETS_PARAM_OK
                                                                                              : ETS_PARAM_ERROR;
        };
        std::set<short> erledigt;
        for (const auto& [key, r] : vorhanden.Daten) {
            const auto don = static_cast<short>(r.Param16);
            if (r.Typ != kKommunikationsobjekt || don <= 0 || freigaben.Wert.count(don) || !erledigt.insert(don).second)
                continue;
            if (setze(don, 0) != ETS_PARAM_OK)
                return loeschFehler(r);
        }

        // 2: the imported objects: every enabling parameter takes its value.
        schritt(2, Txt(11056));
        for (short don : freigaben.Reihenfolge) {
            const std::int32_t ziel = freigaben.Wert.at(don);
            if (!dev.CheckObjectParamResult(setze(don, ziel), don, ziel))
                return fehler();
        }

        // 3: the ids were taken over before; the links are made.
        schritt(3, Txt(9029));
        if (withGroupAddresses) {
            const auto byHandle = NachHandle(records);
            for (auto& [key, q] : records.Daten) {
                if (q.Typ != kKommunikationsobjekt || q.Param10 <= 0)
                    continue;
                progress.Text = Txt(9148) + "\n" + Txt(9029) + ": " + q.Name;
                SetDlgProgress(3, progress);
                for (TDatenStruktur* r : Kette(q, byHandle)) {
                    if (r->Param15 <= 0 || r->Param14 <= 0)
                        continue;
                    const int link = cdi->CoLinkObjectToSubGroup(q.Param10, r->Param14, -1, false, true, true);
                    if (link != -1 && link != -2)
                        continue;
                    Warnung(Txt(link == -1 ? 9050 : 9071) + "\n" + Txt(9141) + ": " + q.Name + "\n" +
                                GaText(dev, static_cast<unsigned short>(r->Param15)),
                            9070);
                    r->Param14 = 0;
                    r->Param15 = 0;
                    return fehler();
                }
            }
        }

        // 4: the system record took the device's id before.
        schritt(4, Txt(9000));

        // 5: the imported records become the device's data stream, and the
        // device is rebuilt from it.
        schritt(5, Txt(9173));
        rtl::TStringList davor, danach;
        davor.Add(dev.StartTagVersion);
        davor.Add("Version=" + dev.GetVersion());
        davor.Add(dev.EndTagVersion);
        davor.Add(dev.StartTagDB);
        danach.Add(dev.EndTagDB);
        rtl::TMemoryStream neu;
        records.SaveToStream(&neu, &davor, &danach);
        neu.Seek(0, rtl::soEnd);
        auto abschnitt = [&](const std::string& auf, const std::string& zu, const std::string& inhalt) {
            neu.WriteString(auf + "\r\n");
            neu.WriteString(inhalt);
            neu.WriteString("\r\n" + zu + "\r\n");
        };
        abschnitt(dev.StartTagCharSet, dev.EndTagCharSet, v.CharSet);
        abschnitt(dev.StartTagDeviceText, dev.EndTagDeviceText, v.DeviceText);
        if (v.HatGlobalParam)
            abschnitt(dev.StartTagGlobalParam, dev.EndTagGlobalParam, v.GlobalParam);

        rtl::TMemoryStream alt;
        dev.CopyStrukturDatenToDB(nullptr, &alt);
        v.AltDaten = alt.Bytes();
        v.AltStream = dev.DatenStream->Bytes();
        // The trees show the objects that the rebuild frees.
        if (dev.MainForm)
            for (IFormVerw* form : dev.MainForm->ListFormVerw())
                if (form && form->TreeNodes())
                    form->TreeNodes()->Clear();
        v.Getauscht = true;
        dev.DatenStream->Clear();
        dev.DatenStream->WriteString(neu.Bytes());
        dev.DatenStream->SetPosition(0);
        if (!dev.InitData()) {
            ui::MessageBox(Txt(9113), Txt(9018), ui::MB_OK);
            return fehler();
        }
        if (!dev.DatenAbgleich(true, true)) {
            ui::MessageBox(Txt(9097), Txt(9018), ui::MB_OK);
            return fehler();
        }

        // 6: the windows show the new objects.
        schritt(6, Txt(9242));
        v.FensterNeu();
        StopDlgProgress();
        return true;
    } catch (const std::exception&) {
        return fehler();
    }
}

}  // namespace

// ------------------------------------------------------------------- import

void TDeviceInstanzQelto::GetMainMiddleAndSubGroupAddr(int address, bool threeLevels, short& main, short& middle,
                                                       short& sub)
{
    const grpadr::TGrpAdrTeile teile =
        grpadr::GetMainMiddleAndSubGroupAddr(static_cast<unsigned short>(address), threeLevels);
    main = teile.Main;
    if (threeLevels) {
        middle = teile.Middle;
        sub = static_cast<short>(teile.Sub);
    } else {
        middle = 0;
        sub = static_cast<short>(teile.Middle << 8 | teile.Sub);
    }
}

int TDeviceInstanzQelto::TastenImProjekt()
{
    std::int32_t keys = 0;
    if (TEtsDeviceParam* param = EtsCdi() ? GetEtsDeviceParam() : nullptr;
        param && param->GetDeviceParamData(static_cast<short>(61), keys) == 0 && keys > 0)
        return static_cast<int>(keys);
    return 0;
}

int TDeviceInstanzQelto::AnzahlTastenDesGeraets()
{
    // The project's count; the stored one only when the project does not
    // answer: stored data may have been taken from a device of fewer keys.
    if (const int tasten = TastenImProjekt(); tasten > 0)
        return tasten;
    TQeltoSystem* system = GetPointerFromSystem();
    return system ? system->GetAnzahlTasten() : 0;
}

bool TDeviceInstanzQelto::ImportCreateNewGroupAddresses(TNewGroupAddrList list)
{
    std::vector<std::string> angelegt;
    return LegeGaAn(*this, list, angelegt);
}

bool TDeviceInstanzQelto::MarvoImportAbgleich(TDatenManager<TDatenStruktur>* records, bool withGroupAddresses)
{
    Trace("TDeviceInstanzQelto::MarvoImportAbgleich");
    if (!records)
        return false;
    if (!Vorbereiten(*this, *records, withGroupAddresses) ||
        (withGroupAddresses && !PruefeKonvertierung(*this, *records)))
        return false;
    TImportVorgang v(*this);
    v.CharSet = CharSetStream->Bytes();
    v.DeviceText = DeviceTextStream->Bytes();
    return Uebernehmen(v, *records, withGroupAddresses);
}

bool TDeviceInstanzQelto::TakeOverFits()
{
    // The data just read stand in the device's place: what the device has is
    // the project's (its count of keys, parameter 61, and its type). What
    // cannot be read refuses nothing on a guess.
    int tasten = TastenImProjekt();
    if (tasten == 0)
        tasten = TPassung::Unbekannt;
    int typ = 0xFF;
    try {
        tagRecDeviceEtsInfo info;
        typ = GetDeviceEtsInfo(info).TypeNumber & 0xFF;
    } catch (const std::exception&) {
        // Its box has been shown; the type's functions are not checked.
    }
    TPassung passung;
    for (const auto& [system, map] : DataMapSystem)
        if (map)
            for (const auto& [parent, record] : *map)
                passung.Add(record);
    const std::string grund = passung.PasstNicht(tasten, typ);
    if (grund.empty())
        return true;
    ui::MessageBox(Mit(Txt(31887), "%s", grund), Txt(9048), ui::MB_OK | ui::MB_ICONERROR);
    return false;
}

TImportErgebnis TDeviceInstanzQelto::MarvoImport(rtl::TStream* data, bool withGroupAddresses)
{
    Trace("TDeviceInstanzQelto::MarvoImport");
    // A conversion asked for by an earlier import is not this one's.
    if (DM)
        DM->ConvertAfterImport = false;
    AskBeforeDeleteLinks = true;
    struct Ende {
        TDeviceInstanz& d;
        ~Ende() { d.AskBeforeDeleteLinks = false; }
    } ende{*this};
    // The import reads the device's objects and parameters again and again
    // (every enabling parameter, every object's alignment): within one
    // request the link answers them from what it read once.
    std::optional<TEts2Cdi::RequestScope> anfrage;
    if (TEts2Cdi* cdi = EtsCdi())
        anfrage.emplace(*cdi);

    // Whatever is thrown before the project may change refuses the data, its
    // reason in the box; the steps that change the project catch their own
    // errors and set back what they did.
    auto schritte = [&]() -> TImportErgebnis {
        if (!data)
            return Abgelehnt(Txt(9118));
        if (data->Size() > static_cast<std::int64_t>(importdaten::MaxBytes))
            return Abgelehnt(Mit(Txt(31801), "%s", std::to_string(importdaten::MaxBytes / (1024 * 1024))));
        std::string bytes(static_cast<std::size_t>(data->Size()), '\0');
        data->SetPosition(0);
        bytes.resize(static_cast<std::size_t>(data->Read(bytes.data(), static_cast<std::int64_t>(bytes.size()))));

        importdaten::TDatei datei;
        std::string grund;
        std::unique_ptr<TDatenManager<TDatenStruktur>> records;
        if (!importdaten::Lesen(bytes, datei, grund) || !importdaten::Datensaetze(datei.Db, records, grund) ||
            !importdaten::Pruefen(*records, grund))
            return Abgelehnt(grund);
        if (!GetPointerFromSystem())
            return Abgelehnt(Txt(31808));

        // Up to the group-address check nothing changes: a failure has
        // shown its box and refuses the data (an exception: the caller's box).
        TImportVorgang v(*this);
        if (!VersionCheck(records.get(), datei.Version, true))
            return TImportErgebnis::Abgelehnt;
        // A version line that names this type does not make the records
        // fit: a device never takes keys or functions it does not have.
        tagRecDeviceEtsInfo info;
        int typ = 0;
        try {
            typ = GetDeviceEtsInfo(info).TypeNumber & 0xFF;
        } catch (const std::exception&) {
            // The device type could not be read from the project: its box
            // has been shown.
            return TImportErgebnis::Abgelehnt;
        }
        TPassung passung;
        for (const auto& [key, r] : records->Daten)
            passung.Add(r);
        if (const std::string grund = passung.PasstNicht(AnzahlTastenDesGeraets(), typ);
            !grund.empty())
            return Abgelehnt(Mit(Txt(31887), "%s", grund));
        // The file's character set and texts, checked as the device checks
        // its own; the device takes them only with the records.
        rtl::TMemoryStream quelle, charSet, deviceText;
        quelle.WriteString(bytes);
        std::string().swap(bytes);
        LoadCharSetData(&quelle, &charSet);
        if (!LoadDeviceText(&quelle, &deviceText))
            return TImportErgebnis::Abgelehnt;
        v.CharSet = charSet.Bytes();
        v.DeviceText = deviceText.Bytes();
        v.HatGlobalParam = datei.HatGlobalParam;
        v.GlobalParam = datei.GlobalParam;
        // Without the project's groups every imported address would look
        // missing, and the check would offer to create them all.
        if (!LoadGrpAdr())
            return Abgelehnt(Txt(31784));
        if (!Vorbereiten(*this, *records, withGroupAddresses))
            return TImportErgebnis::Abgelehnt;

        // From here on the project and the device may change: a failure sets
        // back what was done and says so.
        try {
            if (withGroupAddresses) {
                TGaCheckMap ziele;
                TNewGroupAddrList neu;
                const bool frei = DM && DM->GroupAddressView == 2;
                if (RunImportGaCheck && RunImportGaCheck(*this, records.get(), DreiStufen(), frei, &ziele, &neu) != 1)
                    return TImportErgebnis::Abgebrochen;
                ErsetzeAdressen(*records, ziele);
                if (!neu.empty() && !LegeGaAn(*this, neu, v.AngelegteGa)) {
                    Warnung(Txt(9324) + (v.AngelegteGa.empty()
                                             ? std::string()
                                             : "\n" + Mit(Txt(31814), "%s", Liste(v.AngelegteGa, ", "))));
                    return TImportErgebnis::Fehlgeschlagen;
                }
                if (!PruefeKonvertierung(*this, *records)) {
                    // Without addresses made for it, the import changed nothing.
                    if (v.AngelegteGa.empty())
                        return TImportErgebnis::Abgelehnt;
                    Warnung(Mit(Txt(31814), "%s", Liste(v.AngelegteGa, ", ")));
                    return TImportErgebnis::Fehlgeschlagen;
                }
            }

            if (!Uebernehmen(v, *records, withGroupAddresses))
                return TImportErgebnis::Fehlgeschlagen;
            // The file holds the physical address of the device it came from.
            PhysAdrFromProject();

            CompDataStream->Clear();
            if (DM && DM->ConvertAfterImport && !ConvertDBDataAfterTemplateImport()) {
                v.Zuruecknehmen();
                return TImportErgebnis::Fehlgeschlagen;
            }
            PostMessage(MainForm ? MainForm->Handle() : nullptr, WM_USER_UPDATETREENAMES, static_cast<WPARAM>(-1), -1);
            if (DM) {
                DM->SwCreatedVersion = datei.SwCreatedVersion + Txt(9323);
                DM->SwCreatedDate = datei.SwCreatedDate;
                DM->ConvertAfterImport = false;
            }
            CleanUpBlob(true);
            return TImportErgebnis::Importiert;
        } catch (const std::exception& e) {
            Warnung(FehlerText(e));
            v.Zuruecknehmen();
            return TImportErgebnis::Fehlgeschlagen;
        }
    };
    // The checks of the file's character set and device texts load them as
    // the device's current ones (its characters, the preview library's code
    // page, the language of its texts). An import that takes nothing gives
    // the device its own back: the options dialog and the preview go by them.
    const int lcidVorher = DM ? DM->DeviceTextLcid : 0;
    const TCharMap zeichenVorher = CharMap;
    TImportErgebnis ergebnis;
    try {
        ergebnis = schritte();
    } catch (const std::exception& e) {
        ergebnis = Abgelehnt(FehlerText(e));
    }
    if (ergebnis != TImportErgebnis::Importiert) {
        if (DM)
            DM->DeviceTextLcid = lcidVorher;
        CharSetStream->SetPosition(0);
        if (!LoadS19StreamToMap(CharSetStream.get(), CharMap))
            CharMap = zeichenVorher;
        CharSetStream->SetPosition(0);
    }
    return ergebnis;
}
