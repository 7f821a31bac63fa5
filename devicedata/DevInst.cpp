// The device instance: construction and destruction, the services of the
// main window, the identity of the device, and the record and object indexes.
#include "devicedata/DevInst.h"
#include "devicedata/GroupRangeIndex.h"

#include "app/Consts.h"
#include "app/DaMo.h"
#include "app/FormServices.h"
#include "app/TextCatalogue.h"
#include "platform/basicf/DataBasis.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/logfkt/LogFkt.h"
#include "platform/marvoetsh/GrpAdr.h"
#include "platform/marvoetsh/MarvoEtsDevice.h"
#include "platform/ui/Modal.h"
#include "platform/win/Paths.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <unordered_map>

namespace {

// The registered ranges of a device by their parent's handle, in
// registration order: a tree of tens of thousands of ranges asks for the
// children of each. Made again whenever GroupRangeOrder is not the list it
// was made from (registered, cleared, or swapped by an import).
struct TRangeIndex {
    // The address and length of GroupRangeOrder's buffer when the index was made. If either
    // differs from the list's current values, the index is out of date. Both change when a
    // push_back reallocates or grows the list, and the length changes when the list is cleared.
    const void* data = nullptr;
    std::size_t size = 0;
    // Parent handle mapped to the ranges directly below it, each list kept in registration order.
    std::unordered_map<int, std::vector<TDataBasis*>> byParent;
};

// Holds one index per device instance, keyed by the instance's address. The static map is made on
// first use. Entries are erased on registration, on clearing and in the destructor, so they are
// never reused for another instance.
std::unordered_map<const TDeviceInstanz*, TRangeIndex>& RangeIndexes()
{
    static std::unordered_map<const TDeviceInstanz*, TRangeIndex> indexes;
    return indexes;
}

// operator[] makes an empty entry on first use, with null data and size 0. Against an empty range
// list this yields no ranges whether or not it is rebuilt.
TRangeIndex& RangeIndexOf(const TDeviceInstanz* device) { return RangeIndexes()[device]; }

}  // namespace

// Frees the project objects of the group addresses and the device
// parameters (defined beside the code that makes them).
void DestroyEtsObjects(TDeviceInstanz& device);

namespace {

// The log level given to every trace call in this file.
constexpr int kLevel = 1024;

// __FILE__ and __LINE__ expand here, so every entry logged through this helper carries this
// helper's own position rather than the caller's.
void Trace(const char* function)
{
    logfkt::LogFktStart(function, kLevel, 0, __FILE__, __LINE__);
}

}  // namespace

// Pads area to two digits, line to two and device to three. For example, 1, 2, 15 gives
// "01.02.015". Wider values print in full.
std::string FormatPhysAdr(int area, int line, int device)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.%02ld.%03ld", area, static_cast<long>(line), static_cast<long>(device));
    return buf;
}

// Packs the address into 16 bits: area in the top 4 bits, line in the next 4, device in the low 8.
// For example, 1, 2, 15 gives 0x120F = 4623. Bits above each width are masked off, so area 17
// packs as 1.
std::uint16_t PhysAddrNumber(int area, int line, int device)
{
    return static_cast<std::uint16_t>(((area & 0xF) << 12) | ((line & 0xF) << 8) | (device & 0xFF));
}

// dalDevice may be null. Then the device id is 0, DalDevice keeps its default contents, and the
// save copy is named after id 0.
TDeviceInstanz::TDeviceInstanz(IFormMain* mainForm, const DAL_DEVICE* dalDevice, IFormVerw* formVerw)
{
    Trace("TDeviceInstanz::TDeviceInstanz");
    DatenStream = std::make_unique<rtl::TMemoryStream>();
    MainForm = mainForm;
    EtsDeviceId = dalDevice ? dalDevice->DeviceId : 0;

    // Save copies are written: below the program's writable folder.
    AutoSaveDir = win::WritableDir() + "/" + ProductCode + "/" + DirAutoSave + "/";
    if (!win::DirectoryExists(AutoSaveDir))
        win::ForceDirectories(AutoSaveDir);  // a failure shows when the save copy is written
    // For device id 42 this gives AutoSaveDir + "42." + ExtAutoSave.
    AutoSaveFile = AutoSaveDir + std::to_string(EtsDeviceId) + "." + ExtAutoSave;

    FormVerw = formVerw;
    if (dalDevice)
        std::memcpy(&DalDevice, dalDevice, sizeof DalDevice);

    CompDataStream = std::make_unique<rtl::TMemoryStream>();
    CompilerStream = std::make_unique<rtl::TMemoryStream>();
    CharSetStream = std::make_unique<rtl::TMemoryStream>();
    DeviceTextStream = std::make_unique<rtl::TMemoryStream>();

    // Each entry names a section and the three strings it fills. The loop sets the tag to the
    // name, the start to "<name>" and the end to "</name>"; for example, "<DB>" and "</DB>".
    struct Section {
        const char* name;
        std::string* tag;
        std::string* start;
        std::string* end;
    } sections[] = {
        {"DB", &TagDB, &StartTagDB, &EndTagDB},
        {"Version", &TagVersion, &StartTagVersion, &EndTagVersion},
        {"CompData", &TagCompData, &StartTagCompData, &EndTagCompData},
        {"CharSet", &TagCharSet, &StartTagCharSet, &EndTagCharSet},
        {"DeviceText", &TagDeviceText, &StartTagDeviceText, &EndTagDeviceText},
        {"ExpandedTreeNodes", &TagExpandedTreeNodes, &StartTagExpandedTreeNodes, &EndTagExpandedTreeNodes},
        {"BlobInfo", &TagBlobInfo, &StartTagBlobInfo, &EndTagBlobInfo},
        {"GlobalParam", &TagGlobalParam, &StartTagGlobalParam, &EndTagGlobalParam},
    };
    // This loop must run before the two assignments below. They replace the ExpandedTreeNodes tags
    // with formats such as "<ExpandedTreeNodes %d>", which becomes "<ExpandedTreeNodes 2>" for
    // window 2.
    for (const auto& s : sections) {
        *s.tag = s.name;
        *s.start = "<" + *s.tag + ">";
        *s.end = "</" + *s.tag + ">";
    }
    // The tags of the project-window sections are formats for the window's number.
    StartTagExpandedTreeNodes = "<" + TagExpandedTreeNodes + " %d>";
    EndTagExpandedTreeNodes = "</" + TagExpandedTreeNodes + " %d>";
}

// The instance owns the objects in PointerList, both group-address maps, GrpAdrOrdner and the
// registered ranges, and deletes each of them here. The streams are released and the record store
// and its index emptied.
TDeviceInstanz::~TDeviceInstanz()
{
    Trace("TDeviceInstanz::~TDeviceInstanz");
    // The index entry is dropped first, keyed by this address, so it cannot outlive the instance.
    RangeIndexes().erase(this);
    DatenStream.reset();
    EibHandle.reset();
    CompDataStream.reset();
    CompilerStream.reset();
    CharSetStream.reset();
    DeviceTextStream.reset();
    for (auto& [handle, object] : PointerList)
        delete object;
    PointerList.clear();
    DataMapSystem.clear();
    RecordsByHandle.clear();
    for (auto& [id, object] : GrpAdrMainMap)
        delete object;
    GrpAdrMainMap.clear();
    for (auto& [id, object] : GrpAdrSubMap)
        delete object;
    GrpAdrSubMap.clear();
    delete GrpAdrOrdner;
    GrpAdrOrdner = nullptr;
    DestroyEtsObjects(*this);
    ClearGroupRanges();
}

// Returns null when FormMain is not set.
IGroupAddressRangeMngr* TDeviceInstanz::GetGroupAddressRangeMngr()
{
    return FormMain ? FormMain->GetGroupAddressRangeMngr() : nullptr;
}

HWND TDeviceInstanz::GetMainFormHandle()
{
    return FormMain ? FormMain->Handle() : nullptr;
}

// Returns null without a main window. ReadDalDevice and ReadPhysAdr then report failure.
TEts2Cdi* TDeviceInstanz::EtsCdi()
{
    return MainForm ? MainForm->EtsCdi() : nullptr;
}

// ---------------------------------------------------------------- identity

std::string& TDeviceInstanz::GetBlobFileName(bool bare, std::string& name)
{
    // With no DM the folder is empty and names are tested and joined without one.
    const std::string dir = DM ? DM->BlobFileDir : std::string();
    if (!dir.empty() && !win::DirectoryExists(dir))
        win::ForceDirectories(dir);
    // The name is chosen once and cached, so later calls return it even if a file of that name has
    // since appeared. The id comes from the device object when Device is a TMarvoEtsDevice,
    // otherwise from EtsDeviceId. Candidates run base.ext, base_1.ext, base_2.ext and so on until
    // none exists in the folder.
    if (BlobFileName.empty()) {
        long id = EtsDeviceId;
        if (auto* device = dynamic_cast<TMarvoEtsDevice*>(Device))
            id = device->GetDeviceId();
        const std::string base = ProductCode + std::to_string(id);
        const std::string ext = "." + ExtBlobFile;
        std::string candidate = base + ext;
        // Names are tested in the blob folder, where such files live.
        for (int n = 1; win::FileExists(win::PathJoin(dir, candidate)); ++n)
            candidate = base + "_" + std::to_string(n) + ext;
        BlobFileName = candidate;
    }
    // When not bare, the folder is prefixed exactly as it stands, with no separator added.
    name = bare ? BlobFileName : dir + BlobFileName;
    return name;
}

// The record is zeroed and its Size set before the call. Only a return of 0 counts as success.
// Without a cdi the result is false.
bool ReadDalDevice(TEts2Cdi* cdi, long deviceId, DAL_DEVICE& record)
{
    if (!cdi)
        return false;
    record = DAL_DEVICE{};
    record.Size = sizeof record;
    return cdi->DalGetDeviceData(3, static_cast<std::int32_t>(deviceId), -1, -1, -1, -1, &record) == 0;
}

namespace {

// Area, line and device number of a device of the project.
bool ReadPhysAdr(TEts2Cdi* cdi, long deviceId, int& area, int& line, int& device)
{
    // Follows the device to its line and the line to its area. Any failed step returns false with
    // area, line and device untouched.
    DAL_DEVICE dev{};
    if (!ReadDalDevice(cdi, deviceId, dev))
        return false;
    DAL_LINE ln{};
    ln.Size = sizeof ln;
    if (cdi->DalGetLineData(3, dev.LineId, -1, &ln) != 0)
        return false;
    DAL_AREA ar{};
    ar.Size = sizeof ar;
    if (cdi->DalGetAreaData(3, ln.AreaId, -1, &ar) != 0)
        return false;
    area = ar.AreaNumber;
    line = ln.LineNumber;
    device = dev.DeviceNumber;
    return true;
}

}  // namespace

// Gives an empty text when the address cannot be read.
std::string& TDeviceInstanz::GetPhysAdr(long deviceId, std::string& address)
{
    int area = 0, line = 0, device = 0;
    address = ReadPhysAdr(EtsCdi(), deviceId, area, line, device) ? FormatPhysAdr(area, line, device) : "";
    return address;
}

// Gives 0 when the address cannot be read.
std::uint16_t TDeviceInstanz::GetPhysAddr(long deviceId)
{
    int area = 0, line = 0, device = 0;
    return ReadPhysAdr(EtsCdi(), deviceId, area, line, device) ? PhysAddrNumber(area, line, device) : 0;
}

// Parses the first line of the character-set stream. For "SX Version:1.2 Typ:A Device:B CPID:123
// CBU:1" this gives Major 1, Minor 2, Cpid 123 and Cbu true. Typ and Device are read only to reach
// CPID and CBU.
bool TDeviceInstanz::GetSxVersionInfo(RecSxVersionInfo& info)
{
    if (!CharSetStream)
        return false;
    const std::string& text = CharSetStream->Bytes();
    // With no line break, npos makes substr take the whole text.
    const std::size_t end = text.find_first_of("\r\n");
    const std::string first = text.substr(0, end);
    if (first.empty())
        return false;
    int major = 0, minor = 0, cpid = 0, cbu = 0;
    char typ[256] = {}, device[256] = {};
    const int n = std::sscanf(first.c_str(), "SX Version:%2d.%2d Typ:%255s Device:%255s CPID:%5d CBU:%1d", &major,
                              &minor, typ, device, &cpid, &cbu);
    // All six fields must parse. Otherwise the line is shown in a warning and info is left
    // unchanged.
    if (n < 6) {
        ui::MessageBox(LoadCatalogueText(9128) + "\n" + first, LoadCatalogueText(9263),
                       ui::MB_OK | ui::MB_ICONWARNING);
        return false;
    }
    info.Major = major;
    info.Minor = minor;
    info.Cpid = cpid;
    info.Cbu = cbu > 0;
    return true;
}

// ------------------------------------------------------------------ indexes

TDeviceInstanz::RecordMap* TDeviceInstanz::SystemMap(int system)
{
    // Makes an empty map on first request, so the result is never null. Even a lookup through here
    // adds the system.
    auto& slot = DataMapSystem[system];
    if (!slot)
        slot = std::make_unique<RecordMap>();
    return slot.get();
}

// Files the record's iterator under system and handle. Several records with one handle in a system
// get separate entries. Multimap iterators stay valid while other records are inserted or erased,
// and the index relies on that.
void TDeviceInstanz::IndexRecord(int system, RecordMap::iterator record)
{
    RecordsByHandle.emplace(RecordKey(system, record->second.Handle), record);
}

void TDeviceInstanz::RebuildRecordIndex()
{
    RecordsByHandle.clear();
    for (auto& [system, map] : DataMapSystem)
        if (map)
            for (auto it = map->begin(); it != map->end(); ++it)
                IndexRecord(system, it);
}

namespace {

// Whether record a lies before record b in store order: the lower parent
// first; of one parent, the one inserted first, which a walk from a meets b
// after.
bool StoredBefore(TDeviceInstanz::RecordMap::iterator a, TDeviceInstanz::RecordMap::iterator b,
                  TDeviceInstanz::RecordMap::iterator end)
{
    // Different parents order by parent value, as the store does.
    if (a->first != b->first)
        return a->first < b->first;
    // Records with one parent sit in insertion order, so meeting b on a forward walk from a means
    // a was inserted first.
    for (auto it = a; it != end && it->first == a->first; ++it)
        if (it == b)
            return true;
    return false;
}

}  // namespace

// A negative parent matches any parent. Of several matches, the one first in store order is
// returned. The result is end() when the system is unknown or nothing matches.
TDeviceInstanz::RecordIndex::iterator TDeviceInstanz::FindRecord(int system, int parent, int handle)
{
    // Records put into or taken out of the store other than through these
    // operations leave the index short or long: it is built again.
    std::size_t stored = 0;
    for (const auto& [key, map] : DataMapSystem)
        if (map)
            stored += map->size();
    if (stored != RecordsByHandle.size())
        RebuildRecordIndex();
    const auto sys = DataMapSystem.find(system);
    if (sys == DataMapSystem.end() || !sys->second)
        return RecordsByHandle.end();
    // After a rebuild every entry is filed under its record's current handle, so the second pass
    // does not find stale entries.
    for (int pass = 0; pass < 2; ++pass) {
        // An entry whose record no longer carries the handle (a record
        // overwritten through its pointer) is filed wrongly: build again.
        bool stale = false;
        auto found = RecordsByHandle.end();
        auto [first, last] = RecordsByHandle.equal_range(RecordKey(system, handle));
        for (auto it = first; it != last; ++it) {
            const RecordMap::iterator record = it->second;
            if (record->second.Handle != handle) {
                stale = true;
                continue;
            }
            if (parent >= 0 && record->first != parent)
                continue;
            if (found == RecordsByHandle.end() || StoredBefore(record, found->second, sys->second->end()))
                found = it;
        }
        if (!stale)
            return found;
        RebuildRecordIndex();
    }
    return RecordsByHandle.end();
}

// Unlike DeleteAll, this also deletes the objects of PointerList and empties the handle and type
// maps.
void TDeviceInstanz::ClearDataMaps()
{
    DataMapHandle.clear();
    DataMapTyp.clear();
    for (auto& [handle, object] : PointerList)
        delete object;
    PointerList.clear();
    DataMapSystem.clear();
    RecordsByHandle.clear();
}

// DataMapHandle keeps the address of the record stored in the system's multimap. That address
// stays valid until the record is erased.
void TDeviceInstanz::FillDataMaps(const TDatenStruktur* record)
{
    if (!record)
        return;
    // Of several records with one handle only the first counts.
    const auto slot = DataMapHandle.lower_bound(record->Handle);
    if (slot != DataMapHandle.end() && slot->first == record->Handle)
        return;
    DataMapTyp.emplace(record->Typ, *record);
    const auto stored = SystemMap(record->System)->emplace(record->Parent, *record);
    IndexRecord(record->System, stored);
    DataMapHandle.emplace_hint(slot, record->Handle, &stored->second);
}

// Every entry of the container is erased once it has been filed, so the container ends empty and
// its cursor is reset. The stable sort keeps container order within a type. For example, types 3,
// 1, 3 are filed as the 1, then both 3s in container order. Handles are listed even for records
// that FillDataMaps skips as duplicates.
void TDeviceInstanz::FillDataMapsByTyp(TDatenManager<TDatenStruktur>& records, std::list<int>* handles)
{
    // The order of the container's sorted view by "Typ", without its copies.
    using Position = TDatenManager<TDatenStruktur>::DatenMap::iterator;
    std::vector<Position> byTyp;
    byTyp.reserve(records.Daten.size());
    for (auto it = records.Daten.begin(); it != records.Daten.end(); ++it)
        byTyp.push_back(it);
    const int typ = TDatenStruktur::SortFeld("Typ");
    std::stable_sort(byTyp.begin(), byTyp.end(),
                     [typ](Position a, Position b) { return a->second.SortLess(typ, b->second); });
    for (Position it : byTyp) {
        if (handles)
            handles->push_back(it->second.Handle);
        FillDataMaps(&it->second);
        records.Daten.erase(it);
    }
    records.Cursor = records.Daten.end();
}

// count equals the number of records in RecordsInWriteOrder and is handed to the writer before any
// line. before and after go to the writer around the records.
void TDeviceInstanz::WriteRecordText(rtl::TMemoryStream* stream, const rtl::TStrings* before,
                                     const rtl::TStrings* after) const
{
    using Records = TDatenManager<TDatenStruktur>;
    std::size_t count = 0;
    for (const auto& [system, map] : DataMapSystem)
        if (map)
            count += map->size();
    const std::vector<const TDatenStruktur*> order = RecordsInWriteOrder();
    Records::InStream(stream, [&](std::string& bytes) {
        Records::TextSchreiber text(bytes, count, before);
        for (const TDatenStruktur* record : order)
            text.Datensatz(*record);
        text.Ende(after);
    });
}

// Systems come in DataMapSystem's order, and within each system parents come in ascending order.
// Each parent group is stably sorted by Typ, so records of one type keep insertion order; for
// example, types 7, 2, 7 are written as 2, 7, 7.
std::vector<const TDatenStruktur*> TDeviceInstanz::RecordsInWriteOrder() const
{
    std::vector<const TDatenStruktur*> order;
    for (const auto& [system, map] : DataMapSystem)
        if (map)
            order.reserve(order.size() + map->size());
    for (const auto& [system, map] : DataMapSystem) {
        if (!map)
            continue;
        for (auto it = map->begin(); it != map->end();) {
            const auto group = order.size();
            const int parent = it->first;
            for (; it != map->end() && it->first == parent; ++it)
                order.push_back(&it->second);
            std::stable_sort(order.begin() + group, order.end(),
                             [](const TDatenStruktur* a, const TDatenStruktur* b) { return a->Typ < b->Typ; });
        }
    }
    return order;
}

TDataBasis* TDeviceInstanz::FindHandle(int handle) const
{
    auto it = PointerList.find(handle);
    return it == PointerList.end() ? nullptr : it->second;
}

// Compares addresses only and never reads through object. This lets it be asked about a pointer
// whose object may already be gone. It costs one pass over the list.
bool TDeviceInstanz::IsLiveObject(const TDataBasis* object) const
{
    if (!object)
        return false;
    for (const auto& [handle, o] : PointerList)
        if (o == object)
            return true;
    return false;
}

bool TDeviceInstanz::GetDataPointer(int handle, TDataBasis*& object) const
{
    object = FindHandle(handle);
    return object != nullptr;
}

// Never returns null. With no match a record carrying only system, parent and handle is stored and
// returned. A negative parent with no match stores the new record under that negative parent.
TDatenStruktur* TDeviceInstanz::GetDatenSatz(int system, int parent, int handle)
{
    RecordMap* map = SystemMap(system);
    if (const auto found = FindRecord(system, parent, handle); found != RecordsByHandle.end())
        return &found->second->second;
    TDatenStruktur record;
    record.System = system;
    record.Parent = parent;
    record.Handle = handle;
    // A multimap inserts after the records with the same key.
    const auto stored = map->emplace(parent, std::move(record));
    IndexRecord(system, stored);
    return &stored->second;
}

TDatenStruktur* TDeviceInstanz::GetDatenSatz(TDataBasis* object)
{
    return GetDatenSatz(object->GetSystemHandle(), object->GetParentHandle(), object->GetHandle());
}

// Throws E_InstVerw when the system is unknown. The record erased is the one FindRecord picks, the
// first in store order with the same system, parent and handle. Erasing it from the index too
// keeps the store and index counts equal.
void TDeviceInstanz::DeleteDatensatz(TDatenStruktur* record)
{
    if (!record)
        return;
    // The identity is copied out first, because the erase frees the record.
    const int system = record->System;
    const int parent = record->Parent;
    const int handle = record->Handle;
    auto sys = DataMapSystem.find(system);
    if (sys == DataMapSystem.end() || !sys->second)
        throw E_InstVerw(4, __LINE__, __FILE__, InstanzName,
                         "DeleteIterator: unknown systemhandle: " + std::to_string(system));
    RecordMap& map = *sys->second;
    if (map.empty())
        return;
    const auto found = FindRecord(system, parent, handle);
    if (found == RecordsByHandle.end())
        return;
    map.erase(found->second);
    RecordsByHandle.erase(found);
}

// For handle 10 with Next 11, and 11 with Next 0, the chain is 10, 11, and 11 is erased first.
// GetDatenSatz creates a record for any handle not stored, so a link to a missing handle is
// created and then erased with the rest.
void TDeviceInstanz::DeleteNextDatenSatz(int system, int parent, int handle)
{
    // The chain is erased from its last record back to its first. A chain
    // whose Next values lead back to one of its records ends at that record.
    std::vector<int> chain;
    std::set<int> seen;
    int h = handle;
    while (seen.insert(h).second) {
        chain.push_back(h);
        const int next = GetDatenSatz(system, parent, h)->Next;
        if (next == 0)
            break;
        h = next;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        DeleteDatensatz(GetDatenSatz(system, parent, *it));
}

// The chain lives under this record's handle as parent. For example, record 10 with Next 20 erases
// the chain that starts at 20 among 10's children, then record 10 itself.
void TDeviceInstanz::DeleteDatenSatzAndNext(int system, int parent, int handle)
{
    TDatenStruktur* record = GetDatenSatz(system, parent, handle);
    if (record->Next != 0)
        DeleteNextDatenSatz(system, record->Handle, record->Next);
    DeleteDatensatz(GetDatenSatz(system, parent, handle));
}

void TDeviceInstanz::DeleteDatenSatzAndNext(TDataBasis* object)
{
    if (!object)
        return;
    DeleteDatenSatzAndNext(object->GetSystemHandle(), object->GetParentHandle(), object->GetHandle());
}

// Empties the record store and its index only. PointerList, DataMapHandle and DataMapTyp are left
// as they are.
void TDeviceInstanz::DeleteAll()
{
    DataMapSystem.clear();
    RecordsByHandle.clear();
}

// Returns the records in the object's system whose parent key is the object's handle. Throws code
// 5 for a null object and code 4 for an unknown system.
TDeviceInstanz::ChildRange TDeviceInstanz::GetChildIteratorPair(TDataBasis* object)
{
    if (!object)
        throw E_InstVerw(5, __LINE__, __FILE__, InstanzName, "GetGeschwisterIteratorPair: No Data Pointer");
    auto sys = DataMapSystem.find(object->GetSystemHandle());
    if (sys == DataMapSystem.end() || !sys->second)
        throw E_InstVerw(4, __LINE__, __FILE__, InstanzName,
                         "GetGeschwisterIteratorPair: unknown systemhandle: " +
                             std::to_string(object->GetSystemHandle()));
    return sys->second->equal_range(object->GetHandle());
}

// The list takes ownership. ClearDataMaps, DeletePointerFromList and the destructor delete the
// listed objects.
void TDeviceInstanz::SetPointer2List(TDataBasis* object)
{
    if (!object)
        throw E_InstVerw(6, __LINE__, __FILE__, InstanzName, "Pointer2List: invalid Pointer: ");
    PointerList.emplace(object->GetHandle(), object);
}

namespace {

// The device's own window first, then the main window's others.
std::vector<IFormVerw*> ProjectWindows(IFormVerw* own, IFormMain* main)
{
    std::vector<IFormVerw*> out;
    if (own)
        out.push_back(own);
    if (main)
        for (IFormVerw* w : main->ListFormVerw())
            if (w && w != own)
                out.push_back(w);
    return out;
}

}  // namespace

// makeVisible takes effect only in the device's own window.
void TDeviceInstanz::AddNodeInAllWindows(TDataBasis* parent, TDataBasis* object, bool makeVisible)
{
    for (IFormVerw* w : ProjectWindows(FormVerw, MainForm))
        w->AddChildNode2Data(parent, object, makeVisible && w == FormVerw);
}

void TDeviceInstanz::DeleteNodeInAllWindows(TDataBasis* object)
{
    for (IFormVerw* w : ProjectWindows(FormVerw, MainForm))
        w->DeleteNode(nullptr, object);
}

// Deletes the object only when it is the very pointer listed under its handle. Otherwise it
// returns false and deletes nothing.
bool TDeviceInstanz::DeletePointerFromList(TDataBasis* object)
{
    if (!object)
        return false;
    auto it = PointerList.find(object->GetHandle());
    if (it == PointerList.end() || it->second != object)
        return false;
    PointerList.erase(it);
    delete object;
    return true;
}

// A null start means the device, walked recursively; with no device the result is true with
// nothing added. The result is always true. For start S with children A (type 7) and B, where B
// has child C (type 7), out gets A, then C. path holds only the current chain, so an object
// reached along two chains is visited twice.
bool TDeviceInstanz::GetAllPointerFromDatentyp(short datentyp, std::list<TDataBasis*>* out, TDataBasis* start,
                                               bool recursive)
{
    if (!start) {
        start = GetDevice();
        recursive = true;
        if (!start)
            return true;
    }
    // Depth first, in store order. An object that is its own ancestor
    // (stored data whose parents form a loop) is not entered again.
    std::set<TDataBasis*> path{start};
    std::function<void(TDataBasis*)> walk = [&](TDataBasis* parent) {
        for (TDataBasis* child : Children(parent)) {
            if (path.count(child))
                continue;
            if (child->GetDatentyp() == datentyp && out)
                out->push_back(child);
            if (recursive) {
                path.insert(child);
                walk(child);
                path.erase(child);
            }
        }
    };
    walk(start);
    return true;
}

// Depth first, so a match below an earlier child wins over a later sibling. For example, S with
// children A and B, where only A's child has the type, returns A's child. Returns null for a null
// start or when nothing matches.
TDataBasis* TDeviceInstanz::GetPointerFromDatenTyp(TDataBasis* start, short datentyp)
{
    if (!start)
        return nullptr;
    std::set<TDataBasis*> path{start};
    std::function<TDataBasis*(TDataBasis*)> find = [&](TDataBasis* parent) -> TDataBasis* {
        for (TDataBasis* child : Children(parent)) {
            if (path.count(child))
                continue;
            if (child->GetDatentyp() == datentyp)
                return child;
            path.insert(child);
            TDataBasis* found = find(child);
            path.erase(child);
            if (found)
                return found;
        }
        return nullptr;
    };
    return find(start);
}

// Records without a live object in PointerList are skipped. Throws as GetChildIteratorPair does.
std::vector<TDataBasis*> TDeviceInstanz::Children(TDataBasis* parent)
{
    auto [first, last] = GetChildIteratorPair(parent);
    std::vector<TDataBasis*> children;
    for (auto it = first; it != last; ++it)
        if (TDataBasis* child = FindHandle(it->second.Handle))
            children.push_back(child);
    return children;
}

// Rejects a null object or a handle already registered. The index is dropped so the next query
// rebuilds it.
bool TDeviceInstanz::RegisterGroupRangeObject(TDataBasis* object)
{
    if (!object || !GroupRangeList.emplace(object->GetHandle(), object).second)
        return false;
    GroupRangeOrder.push_back(object);
    RangeIndexes().erase(this);
    return true;
}

void TDeviceInstanz::ClearGroupRanges()
{
    for (auto& [handle, object] : GroupRangeList)
        delete object;
    GroupRangeList.clear();
    GroupRangeOrder.clear();
    RangeIndexes().erase(this);
}

// A null parent means FormMain's group-address folder. Null comes back only when there is no
// parent at all; a parent without ranges gets the empty kNone. The returned list lives until the
// index is next rebuilt or erased.
const std::vector<TDataBasis*>* GroupRangesBelow(TDeviceInstanz& device, TDataBasis* parent)
{
    if (!parent)
        parent = FormMain ? FormMain->GetGrpAdrOrdner() : nullptr;
    if (!parent)
        return nullptr;
    // In the order they were registered, which is the order of the range
    // file: group-address handles are taken again after a reload, so their
    // order says nothing.
    TRangeIndex& index = RangeIndexOf(&device);
    const std::vector<TDataBasis*>& order = device.GroupRangeOrder;
    if (index.data != order.data() || index.size != order.size()) {
        index.byParent.clear();
        for (TDataBasis* object : order)
            if (object)
                index.byParent[object->GetParentHandle()].push_back(object);
        index.data = order.data();
        index.size = order.size();
    }
    static const std::vector<TDataBasis*> kNone;
    const auto it = index.byParent.find(parent->GetHandle());
    return it == index.byParent.end() ? &kNone : &it->second;
}

bool TDeviceInstanz::GetGroupRangesFromParent(short datentyp, std::list<TDataBasis*>* out, TDataBasis* parent)
{
    // Only data type 5008 is served here. Any other type returns false and adds nothing.
    if (datentyp != 5008)
        return false;
    // The parent is resolved here as well, because its handle is needed below.
    if (!parent)
        parent = FormMain ? FormMain->GetGrpAdrOrdner() : nullptr;
    const std::vector<TDataBasis*>* below = GroupRangesBelow(*this, parent);
    if (!below)
        return false;
    // A null out still reports true once the parent is found.
    if (!out)
        return true;
    for (TDataBasis* object : *below)
        if (object->GetParentHandle() == parent->GetHandle())
            out->push_back(object);
    return true;
}
