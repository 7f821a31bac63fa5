// The device instance and the links of its communication objects: the
// address of a sub group, the sending link, the ETS flags of an object,
// unlinking, creating a group address, the association tables and the
// objects of a sub group.
#include "devicedata/DevInst.h"
#include "groupaddress/GrpAdrText.h"

#include "app/Consts.h"
#include "app/DaMo.h"
#include "app/FormServices.h"
#include "app/Guards.h"
#include "app/TextCatalogue.h"
#include "groupaddress/GroupAddressRange.h"
#include "platform/basicf/MessageCodes.h"
#include "platform/errreport/ErrReport.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/ets2ext/Ets2Ext.h"
#include "platform/marvoetsh/GrpAdr.h"
#include "platform/marvoetsh/ObjektBasis.h"
#include "platform/ui/Modal.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

// Turns sub group ids into packed group addresses by reading the sub, middle and main group from
// the project, and keeps them in SubGroupAddressCache until ForgetGrpAdr clears it. Sets the
// sending link and the ETS flags of device objects through the CDI, unlinks objects in the project
// and then in the local object, and creates new group addresses together with their tree objects
// in GrpAdrMainMap and GrpAdrSubMap. Association tables are built per communication object from
// the project's links, and the objects of a sub group are listed with their flags and texts.
// Choosing an object's links goes through the RunSelGrpAddrDialog hook; the difference between the
// old and the chosen list is then unlinked and linked.
TSelGrpAddrDialog RunSelGrpAddrDialog;

namespace {

// Copies a fixed-size char field up to its first NUL, or all of size chars when there is none, so
// a field without a terminator is never read past its end; a 4-char field holding "ABCD" and no
// NUL gives "ABCD".
std::string Feld(const char* text, std::size_t size) { return std::string(text, strnlen(text, size)); }

// The boxes of a link the project refused (-1 failed, -2 wrong type).
void ShowLinkRefused(int answer)
{
    // An answer of -2 picks text 9071; every other value picks 9050. Both appear under caption
    // 9070.
    ui::MessageBox(LoadCatalogueText(answer == -2 ? 9071 : 9050), LoadCatalogueText(9070),
                   ui::MB_OK | ui::MB_ICONWARNING);
}

}  // namespace

// After this, the next LoadGrpAdr reads the middle and sub groups again, and the next address
// lookup goes back to the project instead of using an old cached number.
void TDeviceInstanz::ForgetGrpAdr()
{
    GrpAdrLoaded = false;
    SubGroupAddressCache.clear();
}

// ------------------------------------------------------------ addresses

bool TDeviceInstanz::GetSubGroupAddressInfo(int subGroupId, std::pair<long, long>& out, std::string& fehler)
{
    // A cache hit reads nothing from the project, so an address changed there is not seen until
    // ForgetGrpAdr runs; out.first is always the sub group id itself.
    if (auto it = SubGroupAddressCache.find(subGroupId); it != SubGroupAddressCache.end()) {
        out = {subGroupId, it->second};
        return true;
    }
    TEts2Cdi* cdi = EtsCdi();
    DAL_SUBGROUP sub{};
    sub.Size = sizeof sub;
    // Each of the three reads that fails appends its own line to fehler and stops; nothing is
    // cached then, so the next call tries again.
    if (!cdi || cdi->DalGetSubgroupData(3, subGroupId, -1, &sub) != 0) {
        fehler += "\nEts2Cdi->DalGetSubgroupData()--> SubGroup not found!";
        return false;
    }
    DAL_MIDDLEGROUP middle{};
    middle.Size = sizeof middle;
    if (cdi->DalGetMiddlegroupData(3, sub.MiddleGroupId, -1, &middle) != 0) {
        fehler += "\nEts2Cdi->DalGetMiddlegroupData()--> MiddleGroup not found!";
        return false;
    }
    DAL_MAINGROUP main{};
    main.Size = sizeof main;
    if (cdi->DalGetMaingroupData(3, middle.MainGroupId, -1, &main) != 0) {
        fehler += "\nEts2Cdi->DalGetMaingroupData()--> MainGroup not found!";
        return false;
    }
    // Packs the address with main in bits 11 and up, middle in bits 8 to 10 and sub in the low
    // byte; main 2, middle 1, sub 10 gives 2*2048 + 1*256 + 10 = 4362.
    const long address = static_cast<long>(main.MainNumber) * 2048 + static_cast<long>(middle.MiddleNumber) * 256 +
                         sub.SubNumber;
    // The cache is written only after all three reads have succeeded.
    SubGroupAddressCache[subGroupId] = address;
    out = {subGroupId, address};
    return true;
}

namespace {

void ShowAddressNotFound(int line, const char* function)
{
    // The line and function come from the caller; __FILE__ is this file's name.
    ShowDetailMessageBox(LoadCatalogueText(9115), ProductName, LoadCatalogueText(9325), __FILE__, line, function,
                         ui::MB_ICONERROR);
}

}  // namespace

bool TDeviceInstanz::GetGrpAdrNr(int subGroupId, std::string& out)
{
    std::pair<long, long> info;
    std::string fehler;
    // The detail text gathered in fehler is dropped here; only the fixed message box is shown.
    if (!GetSubGroupAddressInfo(subGroupId, info, fehler)) {
        ShowAddressNotFound(__LINE__, "TDeviceInstanz::GetGrpAdrNr");
        return false;
    }
    // The packed number is narrowed to unsigned short and shown in three-level form when there is
    // no DM or it has three levels, otherwise in two-level form.
    GetGroupAddressString(static_cast<unsigned short>(info.second), !DM || DM->GroupAddressLevels == 3, out);
    return true;
}

bool TDeviceInstanz::GetGrpAdrNrAsZahl(int subGroupId, int& out)
{
    std::pair<long, long> info;
    std::string fehler;
    if (!GetSubGroupAddressInfo(subGroupId, info, fehler)) {
        ShowAddressNotFound(__LINE__, "TDeviceInstanz::GetGrpAdrNrAsZahl");
        return false;
    }
    // Gives the raw packed number, for example 4362 for main 2, middle 1, sub 10.
    out = static_cast<int>(info.second);
    return true;
}

// ------------------------------------------------------------ sending link and flags

bool TDeviceInstanz::GrpAdrSendend(int subGroupId, int deviceObjectId, bool sending)
{
    // The existing link is read first; when the object has no link to this sub group, false is
    // returned without a box.
    TCursorHourGlass hourGlass;
    TEts2Cdi* cdi = EtsCdi();
    if (!cdi)
        return false;
    DAL_SUB_TO_OBJECT link{};
    link.Size = sizeof link;
    if (cdi->DalGetSubgroupToObjectData(1, -1, subGroupId, deviceObjectId, &link) != 0)
        return false;
    // Clearing only sets the send flag of the link. An answer of 1 succeeds, 0 shows a box, and
    // any other value fails without one.
    if (!sending) {
        const int answer = cdi->SqlSetSubGroupToObjectSendFlag(link.LinkId, false);
        if (answer == 1)
            return true;
        if (answer == 0)
            ui::MessageBox("SubGroupId " + std::to_string(subGroupId), "Error: TDeviceInstanz::GrpAdrSendend",
                           ui::MB_OK | ui::MB_ICONWARNING);
        return false;
    }
    // Making the link sending removes it and links it again with position 1; when the unlink is
    // refused the project is unchanged and false is returned.
    if (!cdi->CoUnlinkObjectFromSubGroup(deviceObjectId, subGroupId, true)) {
        ui::MessageBox("Unlink geht nicht", "Fehler", ui::MB_OK);
        return false;
    }
    const int answer = cdi->CoLinkObjectToSubGroup(deviceObjectId, subGroupId, 1, false, true, true);
    // The answer of the restoring link is not checked. Answers other than -1 and -2 count as
    // success.
    if (answer == -1 || answer == -2) {
        // The link goes back where it was, so that the project keeps what the
        // object holds.
        cdi->CoLinkObjectToSubGroup(deviceObjectId, subGroupId, link.Position > 0 ? link.Position : -1, false, true,
                                    true);
        ShowLinkRefused(answer);
        return false;
    }
    return true;
}

bool TDeviceInstanz::ChangeObjektFlag(tagRecObjektFlag* request)
{
    // Art 0 to 4 selects which flag setter runs, and any nonzero Wert sets the flag. Art 5
    // succeeds without a write, any other Art shows the error box, and a missing CDI gives -1,
    // which fails without a box.
    if (!request)
        return false;
    TEts2Cdi* cdi = EtsCdi();
    const bool value = request->Wert != 0;
    const int id = request->DeviceObjectId;
    int answer = 0;
    switch (request->Art) {
    case 0: answer = cdi ? cdi->SqlSetDeviceObjectCommFlag(id, value) : -1; break;
    case 1: answer = cdi ? cdi->SqlSetDeviceObjectReadFlag(id, value) : -1; break;
    case 2: answer = cdi ? cdi->SqlSetDeviceObjectWriteFlag(id, value) : -1; break;
    case 3: answer = cdi ? cdi->SqlSetDeviceObjectTransFlag(id, value) : -1; break;
    case 4: answer = cdi ? cdi->SqlSetDeviceObjectUpdateFlag(id, value) : -1; break;
    case 5: answer = 1; break;
    default: answer = 0; break;
    }
    if (answer == 1)
        return true;
    if (answer == 0)
        ui::MessageBox("Setting flag: " + std::to_string(request->Art), "Error: TDeviceInstanz::ChangeObjektFlag",
                       ui::MB_OK | ui::MB_ICONWARNING);
    return false;
}

bool TDeviceInstanz::CheckObjektFlag(tagRecObjektFlag* request)
{
    const char* const caption = "Error: TDeviceInstanz::CheckObjektFlag";
    if (!request)
        return false;
    TEts2Cdi* cdi = EtsCdi();
    DAL_DEVICE_OBJECT record{};
    record.Size = sizeof record;
    // A missing CDI is treated as answer 5, which shows a box and throws below.
    const int answer = cdi ? cdi->DalGetDeviceObjectData(3, request->DeviceObjectId,
                                                         static_cast<std::int32_t>(EtsDeviceId), &record)
                           : 5;
    if (answer == 0) {
        std::int16_t flag = 0;
        switch (request->Art) {
        case 0: flag = record.CommFlag; break;
        case 1: flag = record.ReadFlag; break;
        case 2: flag = record.WriteFlag; break;
        case 3: flag = record.TransFlag; break;
        case 4: flag = record.UpdateFlag; break;
        default: {
            const std::string text = "unknown flag: " + std::to_string(request->Art);
            ui::MessageBox(text, caption, ui::MB_OK);
            throw std::runtime_error(text);
        }
        }
        // Compares the stored flag with Wert exactly, so Wert 1 against a stored 1 is true, but
        // Wert 2 against a stored 1 is false.
        return flag == request->Wert;
    }
    // Answers 4, 5 and any other nonzero value each show a box and throw std::runtime_error, so
    // callers must be ready for an exception instead of false.
    if (answer == 4) {
        ui::MessageBox("DAL_END: DalGetDeviceObjectData", caption, ui::MB_OK);
        throw std::runtime_error("Error DAL_END at DalGetDeviceObjectData");
    }
    if (answer == 5) {
        ui::MessageBox("DAL_ERR: DalGetDeviceObjectData", caption, ui::MB_OK);
        throw std::runtime_error("Error DALE_ERR at DalGetDeviceObjectData");
    }
    ui::MessageBox("unknown return value", caption, ui::MB_OK);
    throw std::runtime_error("Error unknown value at DalGetDeviceObjectData");
}

// ------------------------------------------------------------ unlinking

void TDeviceInstanz::RemoveObjektVerbindung(int subGroupId, int deviceObjectId)
{
    // Changes only the local object, not the project. An unknown device object id leaves
    // everything as it is.
    TEtsObjekt* object = GetObjectFromDeviceObjectId(deviceObjectId);
    if (!object)
        return;
    object->DeleteSubGroupLink(subGroupId);
    // The object's record is written back so that the removed link persists.
    object->WriteDatenSatz(GetDatenSatz(object));
    // The object's node shows whether it is still linked.
    if (HWND main = GetMainFormHandle())
        SendMessage(main, WM_USER_UPDATEICONS, 0, reinterpret_cast<LPARAM>(object));
}

bool TDeviceInstanz::UnLinkFromSubGroup(long subGroupId, long deviceObjectId)
{
    TEts2Cdi* cdi = EtsCdi();
    const auto id = static_cast<std::int32_t>(deviceObjectId);
    const auto sub = static_cast<std::int32_t>(subGroupId);
    // A project that cannot be read counts as a refused unlink: the object
    // keeps its link rather than lose one the project may still hold.
    bool ok = cdi != nullptr;
    DAL_SUB_TO_OBJECT link{};
    link.Size = sizeof link;
    // Walks every link of the device object, mode 1 for the first and 2 for each next, until a
    // nonzero answer. Only the link to sub is unlinked; when no such link is found, ok stays true
    // and the local link is still removed.
    int answer = cdi ? cdi->DalGetSubgroupToObjectData(1, -1, -1, id, &link) : 5;
    for (; answer == 0; answer = cdi->DalGetSubgroupToObjectData(2, -1, -1, id, &link))
        if (link.SubGroupId == sub) {
            ok = cdi->CoUnlinkObjectFromSubGroup(id, sub, true);
            break;
        }
    // Answer 5 can be left here only when the walk ended before the link was found, since a found
    // link breaks out with answer 0.
    if (answer == 5)
        ok = false;
    if (!ok) {
        ui::MessageBox(LoadCatalogueText(9105), LoadCatalogueText(9070), ui::MB_OK | ui::MB_ICONWARNING);
        return false;
    }
    RemoveObjektVerbindung(sub, id);
    return true;
}

// Stops at the first refused unlink; the unlinks done before it stay done. An object that is not a
// TEtsObjekt returns false.
bool TDeviceInstanz::UnLinkAllSubGroups(TDataBasis* object)
{
    auto* ets = dynamic_cast<TEtsObjekt*>(object);
    if (!ets)
        return false;
    for (const auto& link : ets->GetSubGroupIds())
        if (!UnLinkFromSubGroup(link.SubGroupId, ets->GetDeviceObjectId()))
            return false;
    return true;
}

// ------------------------------------------------------------ creating

bool TDeviceInstanz::InsertGrpAddr(unsigned short address, TEtsMainGroup* main, TEtsMiddleGroup* middle,
                                   TEtsSubGroup* sub)
{
    TEtsGruppenAdressen* tree = EtsGruppenAdressen;
    if (!tree)
        return false;
    // Splits the packed address; 4362 gives mainNr 4362 >> 11 = 2 and middleNr (4362 >> 8) & 7 =
    // 17 & 7 = 1.
    const int mainNr = address >> 11;
    const int middleNr = (address >> 8) & 7;
    // A search runs only when no group was passed in; a passed group is taken as it is. The first
    // group whose number matches wins.
    for (TEtsMainGroup* g = main ? nullptr : tree->GetMainGroupFirst(); g && !main; g = tree->GetMainGroupNext())
        if (g->GetGrpAddr() == mainNr)
            main = g;
    if (!main)
        return false;
    for (TEtsMiddleGroup* g = middle ? nullptr : tree->GetMiddleGroupFirst(main); g && !middle;
         g = tree->GetMiddleGroupNext(main))
        if (g->GetGrpAddr() == middleNr)
            middle = g;
    if (!middle)
        return false;
    for (TEtsSubGroup* g = sub ? nullptr : tree->GetSubGroupFirst(middle); g && !sub; g = tree->GetSubGroupNext(middle))
        if (g->GetGrpAddr() == address)
            sub = g;
    if (!sub)
        return false;

    const HWND window = GetMainFormHandle();
    const bool threeLevels = !DM || DM->GroupAddressLevels == 3;
    TMarvoGrpAdrBasis* mainObject = nullptr;
    // Tree objects already in the maps are reused. A missing main object is created and stored, so
    // the tree grows without a reload.
    if (auto it = GrpAdrMainMap.find(main->GetEtsId()); it != GrpAdrMainMap.end()) {
        mainObject = it->second;
    } else {
        mainObject = new TMarvoGrpAdrMain(window, 0, 0, "", 1, main);
        mainObject->SetPosId(mainObject->GetGrpAddr());
        GrpAdrMainMap.emplace(main->GetEtsId(), mainObject);
    }
    TMarvoGrpAdrBasis* middleObject = nullptr;
    // Middle and sub objects share GrpAdrSubMap, keyed by ETS id. A new middle object is made only
    // with three levels; otherwise the sub object hangs directly under the main object.
    if (auto it = GrpAdrSubMap.find(middle->GetEtsId()); it != GrpAdrSubMap.end()) {
        middleObject = it->second;
    } else if (threeLevels) {
        middleObject = new TMarvoGrpAdrMiddle(window, 0, mainObject->GetHandle(), "", 1, middle);
        middleObject->SetPosId(middleObject->GetGrpAddr());
        GrpAdrSubMap.emplace(middle->GetEtsId(), middleObject);
    }
    TMarvoGrpAdrBasis* subObject = nullptr;
    if (auto it = GrpAdrSubMap.find(sub->GetEtsId()); it != GrpAdrSubMap.end()) {
        subObject = it->second;
    } else {
        const int parent = middleObject ? middleObject->GetHandle() : mainObject->GetHandle();
        auto* made = new TMarvoGrpAdrSub(window, 0, parent, "", 1, sub);
        // Its text follows the levels of the project's view.
        made->SetDreistufig(threeLevels);
        // In the free view sub groups of several groups share a range:
        // there they sort by their whole address.
        made->SetPosId(DM && DM->GroupAddressView == grpadr::gavFrei ? made->GetKomplettGrpAdr(0)
                         : threeLevels                                 ? made->GetGrpAddr()
                                                                       : made->GetKomplettGrpAdr(0) & 2047);
        GrpAdrSubMap.emplace(sub->GetEtsId(), made);
        subObject = made;
    }
    // The range and the nodes are made only when FormMain exists, but true is returned either way.
    TDataBasis* range = nullptr;
    if (FormMain)
        if (IGroupAddressRangeMngr* ranges = GetGroupAddressRangeMngr())
            range = ranges->ReadXML(window, subObject, FormMain->GetGrpAdrOrdner());
    if (FormMain)
        FormMain->CreateGroupAddressNodes(mainObject, middleObject, subObject, range);
    return true;
}

TMarvoGrpAdrSub* TDeviceInstanz::CreateGrpAddr(short main, short middle, short sub, const std::string& name)
{
    // Negative parts or a missing tree return nullptr without a box.
    if (main < 0 || middle < 0 || sub < 0 || !EtsGruppenAdressen)
        return nullptr;
    TEtsSubGroup* group = nullptr;
    if (!EtsGruppenAdressen->CreateGroupAddress(group, main, middle, sub, name) || !group) {
        std::string text;
        // Parts in range are packed as main << 11 | middle << 8 | sub and formatted by the view's
        // levels; parts out of range are joined raw, so 32/0/0 shows as "32/0/0".
        if (main < 32 && middle < 8 && sub < 256)
            GetGroupAddressString(static_cast<unsigned short>(main << 11 | middle << 8 | sub),
                                  !DM || DM->GroupAddressLevels == 3, text);
        else
            text = std::to_string(main) + "/" + std::to_string(middle) + "/" + std::to_string(sub);
        std::string message = LoadCatalogueText(9146);
        // Only the first %s in text 9146 is replaced; a text without %s is shown unchanged.
        if (const auto at = message.find("%s"); at != std::string::npos)
            message.replace(at, 2, text);
        ui::MessageBox(message, LoadCatalogueText(9017), ui::MB_OK | ui::MB_ICONWARNING);
        return nullptr;
    }
    TMarvoGrpAdrSub* object = nullptr;
    // The new group is passed as sub while main and middle are searched by its address, and the
    // tree object is then taken from GrpAdrSubMap. If that fails, the group already exists in the
    // project but nullptr is returned.
    if (InsertGrpAddr(group->GetGrpAddr(), nullptr, nullptr, group))
        if (auto it = GrpAdrSubMap.find(group->GetEtsId()); it != GrpAdrSubMap.end())
            object = dynamic_cast<TMarvoGrpAdrSub*>(it->second);
    if (!object)
        ui::MessageBox("Gruppenadresse nicht erstellt, neu starten", "FEHLER: TDeviceInstanz::CreateGrpAddr",
                       ui::MB_OK);
    return object;
}

void TDeviceInstanz::LinkObjectToGrpAddr(TObjektBasis* object, short main, short middle, short sub,
                                         const std::string& name)
{
    // Negative parts or a null object do nothing.
    if (main < 0 || middle < 0 || sub < 0 || !object)
        return;
    TMarvoGrpAdrSub* group = CreateGrpAddr(main, middle, sub, name);
    if (!group)
        return;
    // A link is made only when the object does not already hold this sub group. A refused link
    // returns before the record is written or the views are told.
    if (!object->ExistSubGroupId(group->GetEtsId()) &&
        !LinkToSubGroup(static_cast<int>(group->GetEtsId()), object->GetHandle(), true))
        return;
    object->WriteDatenSatz(GetDatenSatz(object));
    if (HWND window = GetMainFormHandle()) {
        // Posted, not sent, so the views refresh after this call has returned.
        PostMessage(window, WM_USER_REFRESHALLVIEWS, 0, 0);
        PostMessage(window, WM_USER_UPDATETREENAMES, 0, 0);
    }
}

// ------------------------------------------------------------ association tables

bool TDeviceInstanz::GetEtsAssociationTable(int deviceObjectId, std::list<RecGroupAddress>* out, std::string& fehler)
{
    // True only when every link could be read with its address.
    return ReadEtsLinks(deviceObjectId, out, fehler) == EtsLinksRead::Whole;
}

TDeviceInstanz::EtsLinksRead TDeviceInstanz::ReadEtsLinks(int deviceObjectId, std::list<RecGroupAddress>* out,
                                                          std::string& fehler)
{
    TEts2Cdi* cdi = EtsCdi();
    if (!out)
        return EtsLinksRead::Unreadable;
    DAL_SUB_TO_OBJECT link{};
    link.Size = sizeof link;
    // A missing CDI counts as answer 5. Any other nonzero first answer means no links, and the
    // result is Whole with nothing added.
    int answer = cdi ? cdi->DalGetSubgroupToObjectData(1, -1, -1, deviceObjectId, &link) : 5;
    if (answer == 5) {
        fehler += "\nEts2Cdi->DalGetSubgroupToObjectData()--> Project not readable!";
        return EtsLinksRead::Unreadable;
    }
    auto result = EtsLinksRead::Whole;
    // Entries are appended to out, which is not cleared here. A link whose address cannot be read
    // marks AddressMissing, but the walk goes on with the rest.
    for (; answer == 0; answer = cdi->DalGetSubgroupToObjectData(2, -1, -1, deviceObjectId, &link)) {
        std::pair<long, long> info;
        if (!GetSubGroupAddressInfo(link.SubGroupId, info, fehler)) {
            result = EtsLinksRead::AddressMissing;
            continue;
        }
        const RecGroupAddress entry{info.first, static_cast<unsigned short>(info.second)};
        // Sending links go to the front, so the sending address comes first. Several sending links
        // end up in reverse order of reading.
        if (link.Sending > 0)
            out->push_front(entry);
        else
            out->push_back(entry);
    }
    return result;
}

namespace {

// The communication objects of the device (806, with 807 when asked), in
// handle order.
std::vector<TEtsObjekt*> CommObjects(const std::map<int, TDataBasis*>& objects, bool with807)
{
    // The map is keyed by handle, so the result is in ascending handle order. Null entries, other
    // types and objects that are not TEtsObjekt are skipped.
    std::vector<TEtsObjekt*> out;
    for (const auto& [handle, object] : objects) {
        if (!object)
            continue;
        const short typ = object->GetDatentyp();
        if (typ == dtEtsObjekt || (with807 && typ == dtEtsObjekt807))
            if (auto* ets = dynamic_cast<TEtsObjekt*>(object))
                out.push_back(ets);
    }
    return out;
}

void ShowAssociationFault(const std::string& fehler, int line, const char* function)
{
    ShowDetailMessageBox(LoadCatalogueText(9115), ProductName, fehler, __FILE__, line, function, ui::MB_ICONERROR);
}

}  // namespace

bool TDeviceInstanz::GetAssociationTable(AssociationTable* table)
{
    if (!table)
        return false;
    bool ok = true;
    std::string fehler;
    std::list<RecGroupAddress> links;
    for (TEtsObjekt* object : CommObjects(PointerList, false)) {
        links.clear();
        // The read is placed before && ok so that every object is still read after a failure;
        // fehler collects the text of all failures for one box at the end.
        ok = GetEtsAssociationTable(static_cast<int>(object->GetDeviceObjectId()), &links, fehler) && ok;
        for (const RecGroupAddress& link : links)
            table->emplace(link.SubGroupId, link.GrpAdr);
    }
    if (!ok)
        ShowAssociationFault(fehler, __LINE__, "TDeviceInstanz::GetAssociationTable");
    return ok;
}

bool TDeviceInstanz::UpdateObjectAssociations()
{
    bool ok = true;
    std::string fehler;
    for (TEtsObjekt* object : CommObjects(PointerList, true)) {
        std::list<RecGroupAddress> links;
        // AddressMissing still replaces the object's links with those that were read, dropping the
        // ones without an address; only Unreadable keeps the old links.
        const auto read = ReadEtsLinks(static_cast<int>(object->GetDeviceObjectId()), &links, fehler);
        if (read != EtsLinksRead::Whole)
            ok = false;
        // A project that cannot be read takes no link from the object.
        if (read == EtsLinksRead::Unreadable)
            continue;
        std::vector<TObjektBasis::RecGrpAdrId> ids;
        ids.reserve(links.size());
        for (const RecGroupAddress& link : links)
            ids.push_back({link.SubGroupId, link.GrpAdr});
        object->SetSubGroupLinks(ids);
        object->WriteDatenSatz(GetDatenSatz(object));
    }
    if (!ok)
        ShowAssociationFault(fehler, __LINE__, "TDeviceInstanz::UpdateObjectAssociations");
    return ok;
}

bool TDeviceInstanz::UpdateGroupAddressFromId()
{
    bool ok = true;
    std::string fehler;
    // Covers both dtEtsObjekt and dtEtsObjekt807, and writes each record back even when its update
    // failed.
    for (const auto& [handle, object] : PointerList) {
        if (!object || (object->GetDatentyp() != dtEtsObjekt && object->GetDatentyp() != dtEtsObjekt807))
            continue;
        auto* comm = dynamic_cast<TObjektBasis*>(object);
        if (!comm)
            continue;
        std::string one;
        if (!comm->UpdateAssociatedAddress(one)) {
            ok = false;
            fehler += "\n" + one;
        }
        comm->WriteDatenSatz(GetDatenSatz(comm));
    }
    if (!ok)
        ShowAssociationFault(fehler, __LINE__, "TDeviceInstanz::UpdateGroupAddressFromId");
    return ok;
}

// ------------------------------------------------------------ objects of a sub group

namespace {

std::string ObjectTypeText(int type)
{
    // Types 0 to 15 index this table; type 5 gives text 1006.
    static const int texts[] = {1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008,
                                1009, 1010, 1011, 1013, 1015, 1016, 1033, 1017};
    if (type == -1)
        return LoadCatalogueText(1035);
    if (type >= 0 && type <= 15)
        return LoadCatalogueText(texts[type]);
    // Any other type, for example 20, gives text 1018 followed by " 20".
    return LoadCatalogueText(1018) + " " + std::to_string(type);
}

}  // namespace

int TDeviceInstanz::GetObjektDataFromSubGroup(TMarvoGrpAdrBasis* subGroup, std::list<RecObjektData>* out)
{
    TEts2Cdi* cdi = EtsCdi();
    // Returns 1 in every case, even for null input, so the return value does not tell whether
    // anything was read.
    if (!subGroup || !out || !cdi)
        return 1;
    const auto subGroupId = static_cast<std::int32_t>(subGroup->GetEtsId());
    std::vector<std::int32_t> ids;
    DAL_SUB_TO_OBJECT link{};
    link.Size = sizeof link;
    // All linked ids are collected first (mode 1, then 2 until nonzero), and the objects are read
    // afterwards, so the link walk runs without other reads in between.
    for (int mode = 1; cdi->DalGetSubgroupToObjectData(mode, -1, subGroupId, -1, &link) == 0; mode = 2)
        ids.push_back(std::int32_t{link.DeviceObjectId});
    const bool free = DM && DM->GroupAddressView == 2;
    const bool three = !DM || DM->GroupAddressLevels == 3;
    for (std::int32_t id : ids) {
        DAL_DEVICE_OBJECT object{};
        object.Size = sizeof object;
        // An object that cannot be read is skipped without a message.
        if (cdi->DalGetDeviceObjectData(3, id, -1, &object) != 0)
            continue;
        RecObjektData data;
        data.FlagComm = object.CommFlag != 0;
        data.FlagRead = object.ReadFlag != 0;
        data.FlagWrite = object.WriteFlag != 0;
        data.FlagTrans = object.TransFlag != 0;
        data.FlagUpdate = object.UpdateFlag != 0;
        data.ObjectNr = object.ObjectNumber;
        // The free view converts the three-level list with StringListToGrpAddrNr; a two-level view
        // takes GroupAddresses2 instead.
        const std::string list3 = Feld(object.GroupAddresses3, sizeof object.GroupAddresses3);
        if (free)
            data.GroupAddresses = StringListToGrpAddrNr(list3);
        else
            data.GroupAddresses = three ? list3 : Feld(object.GroupAddresses2, sizeof object.GroupAddresses2);
        GetPhysAdr(object.DeviceId, data.PhysAdr);
        data.ObjectTypeText = ObjectTypeText(object.TypeCode);
        DAL_COMM_OBJECT comm{};
        comm.Size = sizeof comm;
        // When the communication object or device read fails, its texts stay empty, but the entry
        // is still added.
        if (cdi->DalGetCommunicationObjectData(3, object.CommObjectId, -1, -1, &comm) == 0) {
            data.ObjectName = Feld(comm.Name, sizeof comm.Name);
            data.FunctionText = Feld(comm.FunctionText, sizeof comm.FunctionText);
        }
        DAL_DEVICE device{};
        device.Size = sizeof device;
        if (cdi->DalGetDeviceData(3, object.DeviceId, -1, -1, -1, -1, &device) == 0) {
            data.DeviceDescription = Feld(device.Comment, sizeof device.Comment);
            data.DeviceName = Feld(device.Name, sizeof device.Name);
        }
        out->push_back(std::move(data));
    }
    return 1;
}

// ------------------------------------------------------------ choosing the links of an object

bool TDeviceInstanz::OpenDlgGrpAdrToObject(TEtsObjekt* object)
{
    if (!object)
        return false;
    // working is what the dialog edits and removed starts as the same list. After the dialog,
    // matching by SubGroupId leaves in removed the dropped links and puts into added the new ones;
    // before {A,B} and after {B,C} give removed {A} and added {C}.
    std::vector<RecGroupAddress> working;
    for (const auto& link : object->GetSubGroupIds())
        working.push_back({link.SubGroupId, link.GrpAdr});
    std::vector<RecGroupAddress> removed = working;
    // Without the project's groups the choice would show none of the
    // object's links, and its OK would remove them all.
    bool loaded = false;
    {
        TCursorHourGlass hourGlass;
        // The hour glass covers only the load and ends before the dialog opens.
        loaded = LoadGrpAdr() != nullptr;
    }
    if (!loaded) {
        ui::MessageBox(LoadCatalogueText(31784), LoadCatalogueText(9048), ui::MB_OK | ui::MB_ICONWARNING);
        return false;
    }
    // With no hook set, or when the dialog returns false, nothing is changed.
    if (!RunSelGrpAddrDialog || !RunSelGrpAddrDialog(*this, object, working))
        return false;
    std::vector<RecGroupAddress> added;
    for (const RecGroupAddress& link : working) {
        auto it = std::find_if(removed.begin(), removed.end(),
                               [&](const RecGroupAddress& old) { return old.SubGroupId == link.SubGroupId; });
        if (it != removed.end())
            removed.erase(it);
        else
            added.push_back(link);
    }
    // Unlinks run before links. A refused unlink keeps that link and the loop goes on.
    for (const RecGroupAddress& link : removed)
        if (UnLinkFromSubGroup(link.SubGroupId, object->GetDeviceObjectId())) {
            object->DeleteSubGroupLink(link.SubGroupId);
            object->WriteDatenSatz(GetDatenSatz(object));
        }
    // The first refused link returns false; the unlinks and links made before it stay, and the
    // tree names are not refreshed.
    for (const RecGroupAddress& link : added)
        if (!object->ExistSubGroupId(link.SubGroupId) &&
            !LinkToSubGroup(static_cast<int>(link.SubGroupId), object->GetHandle(), true))
            return false;
    if (HWND window = GetMainFormHandle())
        PostMessage(window, WM_USER_UPDATETREENAMES, 0, 0);
    return true;
}
