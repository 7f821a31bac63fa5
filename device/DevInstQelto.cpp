// The device instance of the display device: identity, default object tree,
// rebuilding from records and writing back, the requests of the business
// objects, reset, data alignment, deletion and the system flags.
#include "device/DevInstQelto.h"
#include "device/DevInstQelto_FunktionsHelfer.h"

#include "app/Consts.h"
#include "app/DaMo.h"
#include "app/FehlerText.h"
#include "app/FormServices.h"
#include "app/TextCatalogue.h"
#include "devicedata/TaggedStream.h"
#include "platform/basedlg/BaseDlg.h"
#include "platform/basicf/DataBasis.h"
#include "platform/basicf/MessageCodes.h"
#include "platform/dovralib/QeltoSystem.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/ets2ext/Ets2Ext.h"
#include "platform/logfkt/LogFkt.h"
#include "platform/marvoetsh/GrpAdr.h"
#include "platform/marvoetsh/ObjektBasis.h"
#include "platform/ui/Modal.h"
#include "platform/win/Paths.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstring>
#include <ctime>
#include <memory>
#include <stdexcept>

// Requests carry pointers in Objekt and Wert: both hold a whole pointer.
static_assert(sizeof(tagRecDatenTransport::Objekt) == sizeof(void*));
// The request handlers below cast Objekt and Wert to and from pointers (lists, long arrays,
// objects), so a narrower field would cut an address.
static_assert(sizeof(tagRecDatenTransport::Wert) == sizeof(void*));

using devqelto::SenderTyp;

namespace {

// Log level that Trace passes with every entry from this file.
constexpr int kLevel = 1024;

// Logs entry into the named function, with this file and line.
void Trace(const char* function)
{
    logfkt::LogFktStart(function, kLevel, 0, __FILE__, __LINE__);
}

// The local date and time as the stored data show it.
std::string NowText()
{
    // localtime_r fills the caller's tm rather than a shared static one. The format gives
    // two-digit day, month, hours, minutes and seconds and a four-digit year: 19 characters, which
    // fit in 32.
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%d.%m.%Y %H:%M:%S", &tm);
    return buf;
}

// printf-style formatting of a text with a known format.
template <class... A>
std::string Format(const std::string& format, A... args)
{
    // The first snprintf, with no buffer, only measures. A zero or negative result (empty output
    // or encoding error) gives an empty string. Otherwise the buffer gets room for the terminating
    // NUL, which is cut off again, so "%d.%02d" with 0 and 5 yields "0.05".
    const int n = std::snprintf(nullptr, 0, format.c_str(), args...);
    if (n <= 0)
        return {};
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format.c_str(), args...);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

}  // namespace

// Version 0 and 5 make GetVersion print "SX Version:0.05 Typ:" and the type text. Modus 0 makes
// CreateNewDevice build the default tree unless SetModus changes it.
TDeviceInstanzQelto::TDeviceInstanzQelto(IFormMain* mainForm, const DAL_DEVICE* dalDevice, IFormVerw* formVerw)
    : TDeviceInstanz(mainForm, dalDevice, formVerw)
{
    Trace("TDeviceInstanzQelto::TDeviceInstanzQelto");
    VersionMajor = 0;
    VersionMinor = 5;
    VersionFormat = "SX Version:%d.%02d Typ:%s";
    InitFileCreate.clear();
    InitFileCreateUser.clear();
    Modus = 0;
}

TDeviceInstanzQelto::~TDeviceInstanzQelto()
{
    Trace("TDeviceInstanzQelto::~TDeviceInstanzQelto");
    VersionFormat.clear();
    InitFileCreate.clear();
    InitFileCreateUser.clear();
}

// ------------------------------------------------------------------ identity

std::string TDeviceInstanzQelto::GetVersion()
{
    // Reads the ETS info on each call and fills VersionFormat's three fields: major, two-digit
    // minor and the type text prefixed with "MARVO/Dovra_".
    tagRecDeviceEtsInfo info;
    GetDeviceEtsInfo(info);
    const std::string typ = "MARVO/Dovra_" + info.TypeNumberText;
    return Format(VersionFormat, VersionMajor, VersionMinor, typ.c_str());
}

std::string TDeviceInstanzQelto::GetDeviceName()
{
    tagRecDeviceEtsInfo info;
    GetDeviceEtsInfo(info);
    // Only the low byte of the type number counts. Its low three bits give the key count (0 to 7),
    // and bits 0x20, 0x10 and 0x40 each add an optional text, empty when clear. Type 0x63 gives 3
    // keys with the IR and clock texts and no display text. Catalogue text 9319 takes the five
    // fields in this order.
    const int type = info.TypeNumber & 0xFF;
    const int keys = type & 0x07;
    const std::string ir = (type & 0x20) ? LoadCatalogueText(9320) : std::string();
    const std::string rtr = LoadCatalogueText(9327);
    const std::string display = (type & 0x10) ? LoadCatalogueText(9321) : std::string();
    const std::string clock = (type & 0x40) ? LoadCatalogueText(9322) : std::string();
    return Format(LoadCatalogueText(9319), ir.c_str(), keys, rtr.c_str(), display.c_str(), clock.c_str());
}

// Fails on a null object or name. ETS objects are named from their communication object, with any
// function text appended in brackets. The other data types come from the table below, and an
// unlisted type gives false.
bool TDeviceInstanzQelto::GetDefaultName(TDataBasis* object, std::string* name)
{
    if (!object || !name)
        return false;
    const short typ = object->GetDatentyp();
    if (typ == dtEtsObjekt) {
        auto* ets = dynamic_cast<TEtsObjekt*>(object);
        if (!ets)
            return false;
        TEts2Cdi* cdi = EtsCdi();
        DAL_COMM_OBJECT comm{};
        comm.Size = 400;
        if (cdi && cdi->DalGetCommunicationObjectData(3, static_cast<std::int32_t>(ets->GetCommObjectId()), -1, -1,
                                                      &comm) == 0) {
            // strnlen bounds the copy by the fixed buffer, so a name with no terminator still ends
            // at the buffer's size.
            std::string text(comm.Name, strnlen(comm.Name, sizeof comm.Name));
            const std::string function(comm.FunctionText, strnlen(comm.FunctionText, sizeof comm.FunctionText));
            if (!function.empty())
                text += " [" + function + "]";
            *name = text;
        }
        // True even when there is no CDI or the lookup fails; the name is then left as the caller
        // passed it.
        return true;
    }
    static const struct {
        short typ;
        int text;
    } kNames[] = {
        {6551, 11042}, {6552, 12246}, {6553, 12248}, {6554, 12247}, {6575, 12249}, {6576, 14206},
        {6577, 14209}, {6578, 14207}, {6579, 14208}, {6580, 14210}, {6581, 14205}, {6582, 16028},
        {6584, 16207}, {6585, 11051}, {6586, 16559}, {6590, 12300}, {6593, 14217}, {6594, 14218},
    };
    // Linear search; the first entry with the data type decides.
    for (const auto& n : kNames) {
        if (n.typ == typ) {
            *name = LoadCatalogueText(n.text);
            return true;
        }
    }
    return false;
}

// Both are fixed answers: the connection check always passes and no global objects are offered for
// deletion.
bool TDeviceInstanzQelto::DeviceRessourceCheckVerbindungen(int, bool) { return true; }
bool TDeviceInstanzQelto::CheckForDeleteGlobalDeviceObjects(bool) { return false; }

void TDeviceInstanzQelto::RequestPreviewUpdate()
{
    // With no main form the message goes to a null window handle.
    PostMessage(MainForm ? MainForm->Handle() : nullptr, WM_USER_UPDATEPREVIEW, 1, 0);
}

// Modus and InitFileCreate are read by CreateNewDevice, which imports InitFileCreate when Modus is
// 2.
void TDeviceInstanzQelto::SetModus(std::uint8_t modus) { Modus = modus; }
void TDeviceInstanzQelto::SetInitFileCreate(const std::string& file) { InitFileCreate = file; }
void TDeviceInstanzQelto::SetInitFileCreateUser(const std::string& file) { InitFileCreateUser = file; }
std::uint8_t TDeviceInstanzQelto::GetModus() { return Modus; }
std::string TDeviceInstanzQelto::GetInitFileCreate() { return InitFileCreate; }
std::string TDeviceInstanzQelto::GetInitFileCreateUser() { return InitFileCreateUser; }

// -------------------------------------------------------- default object tree

namespace {

// Whether the parent has a registered child of the Datentyp.
bool HasChildOfType(TDeviceInstanz& device, TDataBasis* parent, short datentyp)
{
    // Walks the parent's registered children, resolving each handle to its object; a handle with
    // no object is skipped.
    auto [first, last] = device.GetChildIteratorPair(parent);
    for (auto it = first; it != last; ++it) {
        TDataBasis* child = nullptr;
        if (device.GetDataPointer(it->second.Handle, child) && child && child->GetDatentyp() == datentyp)
            return true;
    }
    return false;
}

}  // namespace

// Creates one object of T under the parent. It refuses a null parent or one that already has a
// child of this type, so a second call gives false, and a throwing constructor gives false with
// nothing registered. In order: position, record, pointer list, then tree nodes in every window
// only if asked.
template <class T>
static bool CreateSimpleObject(TDeviceInstanzQelto& device, TDataBasis* parent, short datentyp, int nameText,
                               int position, bool withNodes)
{
    if (!parent)
        return false;
    if (HasChildOfType(device, parent, datentyp))
        return false;
    const HWND main = device.MainForm ? device.MainForm->Handle() : nullptr;
    T* object = nullptr;
    try {
        object = new T(main, parent->GetSystemHandle(), parent->GetHandle(), LoadCatalogueText(nameText), 0);
    } catch (const std::exception&) {
        return false;
    }
    object->SetPosId(position);
    object->WriteDatenSatz(device.GetDatenSatz(object));
    device.SetPointer2List(object);
    if (withNodes)
        device.AddNodeInAllWindows(parent, object, true);
    return true;
}

bool TDeviceInstanzQelto::CreateDisplay(HWND, TDataBasis* parent, bool withNodes)
{
    // The display sits at position 2 and the date/time sender at position 9, each named from its
    // catalogue text.
    return CreateSimpleObject<TQeltoDisplay>(*this, parent, dtQeltoDisplay, 11042, 2, withNodes);
}

bool TDeviceInstanzQelto::CreateDatumUhrzeitSenden(HWND, TDataBasis* parent, bool withNodes)
{
    return CreateSimpleObject<TQeltoDatumUhrzeitSenden>(*this, parent, dtQeltoDatumUhrzeitSenden, 11051, 9,
                                                        withNodes);
}

bool TDeviceInstanzQelto::CreateNewDevice(HWND mainWindow)
{
    Trace("TDeviceInstanzQelto::CreateNewDevice");
    // Needs DM, a main form and its ETS CDI; otherwise nothing is created or cleared.
    if (!DM || !MainForm || !MainForm->EtsCdi())
        return false;
    TDM::GetSwVersion(DM->SwCreatedVersion);
    DM->SwCreatedDate = NowText();

    ClearDatenStream();
    if (!InitData())
        return false;
    if (!GetEtsDeviceParam())
        return false;
    // Parameter 61 is read as the key count; a read error or 0 stops creation before any object
    // exists.
    std::int32_t keys = 0;
    if (EtsDeviceParam->GetDeviceParamData(static_cast<short>(61), keys) != 0 || keys == 0)
        return false;

    std::string name;
    int type = 0;
    try {
        name = GetDeviceName();
    } catch (const std::runtime_error&) {
        return false;  // the device type could not be read; the box has been shown
    }
    // The system object is registered as the device first, so every later object has it as parent.
    auto* system = new TQeltoSystem(mainWindow, 0, 0, name, EtsDeviceId, SystemExtra, 0, false);
    system->SetAnzahlTasten(keys);
    system->SetTastenAnordnung(0);
    system->WriteDatenSatz(GetDatenSatz(system));
    SetPointer2List(system);
    SetDevice(system);

    try {
        tagRecDeviceEtsInfo info;
        type = GetDeviceEtsInfo(info).TypeNumber & 0xFF;
    } catch (const std::runtime_error&) {
        return false;
    }

    // An init mode of no known meaning builds the default tree.
    if (Modus > 2)
        Modus = 0;
    // Modus 2 imports InitFileCreate only if that file exists; Modus 1, or a missing file, imports
    // the user data instead. A failed import drops to Modus 0 after a message, so the default tree
    // below is built.
    if (Modus == 1 || Modus == 2) {
        bool imported = false;
        if (Modus == 2 && win::FileExists(InitFileCreate))
            imported = MainForm->DatenImport(InitFileCreate);
        else
            imported = MainForm->ImportUserDaten();
        if (!imported) {
            Modus = 0;
            ui::MessageBox(LoadCatalogueText(9152), LoadCatalogueText(9047), ui::MB_OK | ui::MB_ICONEXCLAMATION);
        }
    }
    // The project has active exactly the objects of the configuration:
    // those of parameters it never sets (the object activity of a copied
    // device, say) are switched off.
    if (Modus != 0)
        return EtsObjekteOhneInstanzAbschalten();

    // With bit 0x40 set, display orders 3300 and 3305 are added with count 2. Without it, each
    // gets count 1, and objects 57 and 58 lose the special flag, gain the enable-cell flag and
    // have their records written.
    const bool clock = (type & 0x40) != 0;
    const bool ir = (type & 0x20) != 0;
    if (clock) {
        if (!AddEtsObjectByDisplayOrder(3300, 2, -500, system, false))
            return false;
        if (!AddEtsObjectByDisplayOrder(3305, 2, -400, system, false))
            return false;
    } else {
        const struct {
            short displayOrder;
            int base;
            int objectNr;
        } blocks[] = {{3300, -500, 57}, {3305, -400, 58}};
        for (const auto& b : blocks) {
            if (!AddEtsObjectByDisplayOrder(b.displayOrder, 1, b.base, system, false))
                return false;
            TEtsObjekt* object = GetObjectFromObjectNr(b.objectNr);
            if (!object)
                return false;
            object->SetSpecialFlag(false);
            object->SetEnableCellFlag(true);
            object->WriteDatenSatz(GetDatenSatz(object));
        }
    }
    // Display order 4100 and the display are added for every type.
    if (!AddEtsObjectByDisplayOrder(4100, 1, -300, system, false))
        return false;
    if (!CreateDisplay(mainWindow, system, false))
        return false;

    // Read from the system object after the objects above exist; each value decides whether its
    // function is created.
    const bool regler = system->GetValueOfReglerFunktion() == 1;
    const bool szenen = system->GetValueOfSzenenFunktion() == 1;
    // Only where BrauchtTastsensorFunktion asks for it; a result of 0 from the create call counts
    // as failure.
    if (BrauchtTastsensorFunktion(system) && CreateTastsensorFunktion(mainWindow, system, false) == 0)
        return false;
    if (regler && !CreateReglerFunktion(mainWindow, system, false))
        return false;
    if (szenen && !CreateSzenenFunktion(mainWindow, system, false))
        return false;
    if (ir && !CreateIrFernbedienung(mainWindow, system, false))
        return false;
    if (clock && !CreateDatumUhrzeitSenden(mainWindow, system, false))
        return false;
    return EtsObjekteOhneInstanzAbschalten();
}

// ------------------------------------------------ rebuilding and writing back

bool TDeviceInstanzQelto::CopyDBDatenToStruktur(std::list<int>* handles)
{
    Trace("TDeviceInstanzQelto::CopyDBDatenToStruktur");
    LeseFehler.clear();
    rtl::TMemoryStream records;
    std::unique_ptr<TDatenManager<TDatenStruktur>> container;
    try {
        if (DatenStream->Size() > 0) {
            // Records that cannot all be read never make a smaller device:
            // the version block and the records must be whole, every line
            // of the records a record.
            if (const std::string fault = SectionFault(TagVersion); !fault.empty())
                return StoredDataFault(fault);
            rtl::TMemoryStream versionSection;
            ParseData(DatenStream.get(), &versionSection, TagVersion);
            versionSection.SetPosition(0);
            rtl::TStringList lines;
            lines.LoadFromStream(versionSection);
            if (DM) {
                // A missing creation version or date becomes "unknown" instead of an empty value.
                DM->SwCreatedVersion = lines.Values("SW-Created-Version");
                if (DM->SwCreatedVersion.empty())
                    DM->SwCreatedVersion = "unknown";
                DM->SwCreatedDate = lines.Values("SW-Created-Date");
                if (DM->SwCreatedDate.empty())
                    DM->SwCreatedDate = "unknown";
            }
            const std::string stored = lines.Values("Version");
            if (stored.empty())
                return StoredDataFault(LoadCatalogueText(9118));
            if (const std::string fault = SectionFault(TagDB); !fault.empty())
                return StoredDataFault(fault);
            ParseData(DatenStream.get(), &records, TagDB);
            // The container would end the records at a NUL byte.
            if (std::memchr(records.Memory(), 0, static_cast<std::size_t>(records.Size())))
                return StoredDataFault(BadRecordLine(records));
            container = std::make_unique<TDatenManager<TDatenStruktur>>(&records);
            // A failed version check falls back to conversion. If both fail, the box shows this
            // program's version beside the stored one and the data are not used.
            if (!VersionCheck(container.get(), stored, true) && !ConvertDBDataFromVersion(DatenStream.get(), stored)) {
                const std::string text = LoadCatalogueText(9114) + "\n\n" + LoadCatalogueText(9135) + ": " +
                                         GetVersion() + "\n" + LoadCatalogueText(9247) + ": " + stored + "\n\n" +
                                         LoadCatalogueText(9218);
                ui::MessageBox(text, LoadCatalogueText(9048), ui::MB_OK | ui::MB_ICONERROR);
                return false;
            }
        }
    } catch (const E_DatenManager& e) {
        // Stored records that cannot be read: the device keeps what it had.
        const std::string line = BadRecordLine(records);
        return StoredDataFault(line.empty() ? FehlerText(e.Message) : line);
    } catch (const std::runtime_error&) {
        // The device type could not be read from the project (its box has
        // been shown): the stored version cannot be checked, the data are
        // not used and the device keeps what it had.
        return false;
    }

    // The side sections (tree state, compiler data, character set, device text) load only after
    // the records have passed, and before the objects are replaced.
    WarnCutSideSections();
    LoadExpandedTreeNodeData(DatenStream.get());
    CompDataStream->Clear();
    CompDataStream->SetPosition(0);
    ParseData(DatenStream.get(), CompDataStream.get(), TagCompData);
    LoadCharSetData(DatenStream.get(), CharSetStream.get());
    try {
        if (!LoadDeviceText(DatenStream.get(), DeviceTextStream.get()))
            return false;
    } catch (const std::runtime_error&) {
        return false;  // the check's box needs the device type, which could not be read
    }
    {
        rtl::TMemoryStream scratch;
        // Only whether a global-parameter section exists is kept; its content is thrown away, and
        // CopyStrukturDatenToDB writes an empty section back when the flag is set.
        const bool hasGlobal = ParseData(DatenStream.get(), &scratch, TagGlobalParam);
        if (DM)
            DM->BlobHasGlobalParam = hasGlobal;
    }
    // An empty data stream leaves the records empty, so the container here is empty and the
    // rebuild ends with no objects.
    if (!container)
        container = std::make_unique<TDatenManager<TDatenStruktur>>(&records);
    ClearDataMaps();
    // The objects are gone, the system object with them; the rebuild makes
    // a new one from its record.
    SetDevice(nullptr);
    FillDataMapsByTyp(*container, handles);
    return true;
}

void TDeviceInstanzQelto::InitDataMainStruktur()
{
    Trace("TDeviceInstanzQelto::InitDataMainStruktur");
    const HWND main = MainForm ? MainForm->Handle() : nullptr;
    // Each record copy leaves the type index once it is taken, so the
    // objects use the room of the copies and the load never holds both.
    while (!DataMapTyp.empty()) {
        // The record is moved out before its entry is erased, so the map never keeps a copy once
        // the object has been built.
        const auto first = DataMapTyp.begin();
        const short typ = first->first;
        const TDatenStruktur record = std::move(first->second);
        DataMapTyp.erase(first);
        switch (typ) {
        // Types 1, 2 and 6 build no object.
        case 1:
        case 2:
        case 6:
            break;
        case dtQeltoSystem: {
            auto* object = new TQeltoSystem(main, record.System, record.Parent, record.Name, 0, 0, record.Handle, false);
            object->ReadDatenSatz(record);
            SetPointer2List(object);
            SetDevice(object);
            break;
        }
        case dtEtsObjekt: {
            auto* object = new TEtsObjekt(main, record.System, record.Parent, record.Name, -1, -1, -1, -1, -1, -1, 0,
                                          0, 1, 0, record.Handle);
            object->ReadDatenSatz(record);
            SetPointer2List(object);
            break;
        }
        case dtQeltoDisplay: {
            auto* object = new TQeltoDisplay(main, record.System, record.Parent, record.Name, record.Handle);
            object->ReadDatenSatz(record);
            SetPointer2List(object);
            break;
        }
        case dtQeltoDatumUhrzeitSenden: {
            auto* object =
                new TQeltoDatumUhrzeitSenden(main, record.System, record.Parent, record.Name, record.Handle);
            object->ReadDatenSatz(record);
            SetPointer2List(object);
            break;
        }
        default:
            // Each function helper is tried in turn; the first that takes the record stops the
            // search, and a type that none takes raises a message and is skipped.
            if (InitDaten_TastsensorFunktion(record) || InitDaten_RaumtemperaturReglerFunktion(record) ||
                InitDaten_ReglernebenstellenFunktion(record) || InitDaten_SzenenFunktion(record) ||
                InitDaten_Schaltuhr(record) || InitDaten_IrFernbedienung(record))
                break;
            ui::MessageBox("Unbekannter Typ: " + std::to_string(typ) + "\nName: " + record.Name,
                           "TDeviceInstanzQelto::InitDataMainStruktur", ui::MB_OK | ui::MB_ICONEXCLAMATION);
            break;
        }
    }
    // Both maps are emptied once the objects exist; DataMapTyp is already empty after the loop.
    DataMapHandle.clear();
    DataMapTyp.clear();
}

void TDeviceInstanzQelto::CopyStrukturDatenToDB(TDatenManager<TDatenStruktur>* records, rtl::TStream* stream)
{
    Trace("TDeviceInstanzQelto::CopyStrukturDatenToDB");
    // Nothing is written without DM or a system object, and the container passed in keeps its old
    // records.
    if (!DM)
        return;
    std::string exe, version;
    TDM::GetLongExeName(exe);
    TDM::GetSwVersion(version);
    TDataBasis* system = GetDevice();
    if (!system)
        return;
    long deviceId = EtsDeviceId;
    // The id comes from the device object when it is a TMarvoEtsDevice, otherwise from
    // EtsDeviceId.
    if (auto* device = dynamic_cast<TMarvoEtsDevice*>(system))
        deviceId = device->GetDeviceId();

    if (records) {
        // The container is refilled from scratch in the order RecordsInWriteOrder gives.
        records->Clear();
        for (const TDatenStruktur* record : RecordsInWriteOrder())
            records->AddDatensatz(record);
    }

    if (!stream)
        return;
    // The version lines are made only for a stream: the version text reads
    // the device type from the project, which the copy of the records alone
    // (reset, object check, save copies) does not need.
    rtl::TStringList before, after;
    before.Add(StartTagVersion);
    before.Add(KeyTimeOfWriting + "=" + NowText());
    before.Add("Version=" + GetVersion());
    before.Add("SW-Created-Version=" + DM->SwCreatedVersion);
    before.Add("SW-Created-Date=" + DM->SwCreatedDate);
    before.Add("SW-Name=" + exe);
    before.Add("SW-Version=" + version);
    before.Add("DeviceId=" + std::to_string(deviceId));
    before.Add("DeviceName=" + system->GetName(false));
    before.Add(EndTagVersion);
    before.Add(StartTagDB);
    after.Add(EndTagDB);
    rtl::TMemoryStream built;
    // A memory stream is written straight away; any other stream gets its content built in memory
    // and copied over at the end.
    auto* out = dynamic_cast<rtl::TMemoryStream*>(stream);
    if (!out)
        out = &built;
    // Without a container asked for, the records are written straight from
    // the store: the same bytes, without a copy of every record.
    if (records)
        records->SaveToStream(out, &before, &after);
    else
        WriteRecordText(out, &before, &after);
    // Seeks to the end so the sections follow the records wherever the save left the position.
    out->Seek(0, rtl::soEnd);
    // Writes the open tag, the content and the close tag on lines of their own. Empty content
    // leaves one blank line between the two tags.
    auto section = [&](const std::string& open, const std::string& close, rtl::TMemoryStream* content) {
        out->WriteString(open + "\r\n");
        if (content && content->Size() > 0)
            out->WriteString(content->Bytes());
        out->WriteString("\r\n" + close + "\r\n");
    };
    section(StartTagCompData, EndTagCompData, CompDataStream.get());
    section(StartTagCharSet, EndTagCharSet, CharSetStream.get());
    section(StartTagDeviceText, EndTagDeviceText, DeviceTextStream.get());
    if (MainForm) {
        for (IFormVerw* form : MainForm->ListFormVerw()) {
            if (!form)
                continue;
            rtl::TStringList nodes;
            form->GetListExpandedTreeNodes(&nodes);
            const int number = form->GetInstanceNumber();
            // Each window's section is tagged with its instance number, so every window gets back
            // its own expanded nodes.
            out->WriteString(Format(StartTagExpandedTreeNodes, number) + "\r\n");
            for (const std::string& line : nodes.Items())
                out->WriteString(line + "\r\n");
            out->WriteString(Format(EndTagExpandedTreeNodes, number) + "\r\n");
        }
    }
    if (DM->BlobHasGlobalParam)
        out->WriteString(datastream::EmptySectionText(TagGlobalParam));
    // The caller's stream is emptied and rewound before the built bytes go in, so nothing of its
    // old content remains.
    if (out == &built) {
        stream->SetSize(0);
        stream->SetPosition(0);
        stream->WriteString(built.Bytes());
    }
}

bool TDeviceInstanzQelto::WriteData(TDataBasis* object)
{
    // Needs a main form and an object; the object's state goes into its own record.
    if (!MainForm || !object)
        return false;
    object->WriteDatenSatz(GetDatenSatz(object));
    return true;
}

// ----------------------------------------------------------------- requests

namespace {


}  // namespace

bool TDeviceInstanzQelto::UserDeviceMessage(HWND mainWindow, tagRecUserDeviceMessage* request)
{
    // A request needs either a sender object or a sender record; SenderTyp takes the data type
    // from whichever is there.
    if (!request || (!request->Sender && !request->SenderDatensatz))
        return false;
    const short sender = SenderTyp(request);
    TDataBasis* system = GetDevice();
    if (sender == dtQeltoSystem) {
        // Requests from the system object: 3, 4, 5, 17 and 30 open the matching modify functions,
        // and 17 passes Wert as the time-switch number. Requests 9 and 13 return the controller
        // function or the display in Objekt. Any other request falls through to the checks below.
        switch (request->Art) {
        case 3:
            return ModifySzenenFunktion(mainWindow, system);
        case 4:
            return ModifyReglerFunktion(mainWindow, system);
        case 5:
            return ModifyTastsensorFunktion(mainWindow, system);
        case 9:
        case 13: {
            TDataBasis* found = GetPointerFromDatenTyp(system, request->Art == 9 ? dtReglerFunktion : dtQeltoDisplay);
            if (!found)
                return false;
            request->Objekt = found;
            return true;
        }
        case 17:
            return ModifySchaltuhr(mainWindow, system, static_cast<int>(request->Wert));
        case 27: {
            TDataBasis* sollwerte = GetPointerFromDatenTyp(system, dtReglerSollwerte);
            if (!sollwerte)
                return false;
            // The setpoints are changed and their record written before the windows are told to
            // realign and refresh; a failure at either step posts nothing.
            if (!ModifyValueAenderungSollwerte(sollwerte, true) || !WriteData(sollwerte))
                return false;
            const HWND main = MainForm ? MainForm->Handle() : nullptr;
            PostMessage(main, WM_USER_ABGLEICHFORMVERW, static_cast<WPARAM>(-1), -1);
            PostMessage(main, WM_USER_REFRESHOTHERVIEWS, 0, 0);
            return true;
        }
        case 30:
            return ModifyReglernebenstellenFunktion(mainWindow, system);
        default:
            break;
        }
    }
    // Request 2, from the system or the display, hands back the system object in Objekt.
    if ((sender == dtQeltoSystem || sender == dtQeltoDisplay) && request->Art == 2) {
        TQeltoSystem* qelto = GetPointerFromSystem();
        if (!qelto)
            return false;
        request->Objekt = static_cast<TDataBasis*>(qelto);
        return true;
    }
    if ((sender == dtQeltoSystem || sender == dtQeltoDisplay || sender == dtQeltoDatumUhrzeitSenden) &&
        request->Art == 29) {
        // The sender object itself must be a date/time sender; a request that carries only a
        // record gives a null cast and false.
        auto* datumUhrzeit = dynamic_cast<TQeltoDatumUhrzeitSenden*>(request->Sender);
        if (!datumUhrzeit)
            return false;
        request->Wert = datumUhrzeit->ShowDlgEditTime(nullptr);
        return true;
    }
    using Handler = bool (TDeviceInstanzQelto::*)(HWND, tagRecUserDeviceMessage*, bool*);
    static const Handler kChain[] = {
        &TDeviceInstanzQelto::UserDeviceMessage_TastsensorFunktion,
        &TDeviceInstanzQelto::UserDeviceMessage_RaumtemperaturReglerFunktion,
        &TDeviceInstanzQelto::UserDeviceMessage_ReglernebenstellenFunktion,
        &TDeviceInstanzQelto::UserDeviceMessage_SzenenFunktion,
        &TDeviceInstanzQelto::UserDeviceMessage_Schaltuhr,
        &TDeviceInstanzQelto::UserDeviceMessage_IrFernbedienung,
    };
    // Each helper returns true when it took the request and puts its answer in result; the first
    // taker decides, and a request none takes gives false.
    bool result = true;
    for (Handler h : kChain)
        if ((this->*h)(mainWindow, request, &result))
            return result;
    return false;
}

bool TDeviceInstanzQelto::WmUserDatenTransport(HWND mainWindow, tagRecDatenTransport* request)
{
    if (!request)
        return false;
    // The ranges without a parent: those of the active window's folder.
    if (request->Art == 21 && !request->Sender && !request->SenderDatensatz)
        return GetGroupRangesFromParent(request->Datentyp, reinterpret_cast<std::list<TDataBasis*>*>(request->Wert),
                                        nullptr);
    if (!request->Sender && !request->SenderDatensatz)
        return false;
    const short sender = SenderTyp(request);
    // A group-address sub sender gets only requests 22 and 6; the others are refused here without
    // reaching the chain.
    if (sender == dtMarvoGrpAdrSub) {
        switch (request->Art) {
        case 22:
            if (!request->Objekt)
                return false;
            *static_cast<std::uint8_t*>(request->Objekt) = DM ? DM->GroupAddressView : 0;
            return true;
        case 6:
            // The communication objects of the project linked to the sub group.
            if (!request->Objekt)
                return false;
            return GetObjektDataFromSubGroup(dynamic_cast<TMarvoGrpAdrBasis*>(request->Sender),
                                             static_cast<std::list<RecObjektData>*>(request->Objekt)) != 0;
        default:
            return false;
        }
    }
    switch (request->Art) {
    case 8:
        return AddEtsObjectByDisplayOrder(request->Datentyp, request->Anzahl, request->Parameter, request->Sender,
                                          request->Flag);
    case 9:
        return GetEtsObjectByDisplayOrder(request->Datentyp, reinterpret_cast<long*>(request->Wert),
                                          static_cast<TEtsObjektListe*>(request->Objekt));
    case 10:
        if (!request->Objekt)
            return false;
        return CheckIfDeleteObjectsAllowed(*static_cast<std::list<int>*>(request->Objekt));
    case 15:
        return GetDefaultName(request->Sender, static_cast<std::string*>(request->Objekt));
    // Request 16 is refused.
    case 16:
        return false;
    case 20:
        return RegisterGroupRangeObject(request->Sender);
    case 21:
        return GetGroupRangesFromParent(request->Datentyp, reinterpret_cast<std::list<TDataBasis*>*>(request->Wert),
                                        static_cast<TDataBasis*>(request->Objekt));
    case 22:
        if (!request->Objekt)
            return false;
        *static_cast<std::uint8_t*>(request->Objekt) = DM ? DM->GroupAddressView : 0;
        return true;
    default:
        break;
    }
    using Handler = bool (TDeviceInstanzQelto::*)(HWND, tagRecDatenTransport*, bool*);
    static const Handler kChain[] = {
        &TDeviceInstanzQelto::WmUserDatenTransport_TastsensorFunktion,
        &TDeviceInstanzQelto::WmUserDatenTransport_RaumtemperaturReglerFunktion,
        &TDeviceInstanzQelto::WmUserDatenTransport_ReglernebenstellenFunktion,
        &TDeviceInstanzQelto::WmUserDatenTransport_SzenenFunktion,
        &TDeviceInstanzQelto::WmUserDatenTransport_Schaltuhr,
        &TDeviceInstanzQelto::WmUserDatenTransport_IrFernbedienung,
    };
    // The same chain rule as in UserDeviceMessage: the first helper that takes the request returns
    // its result.
    bool result = true;
    for (Handler h : kChain)
        if ((this->*h)(mainWindow, request, &result))
            return result;
    return false;
}

TDataBasis* TDeviceInstanzQelto::GetPointerFromHandle(int handle)
{
    // Handles of 0 or below give null without a search.
    if (handle <= 0)
        return nullptr;
    // Asks each listed object whether its own lookup finds the handle and returns the first listed
    // object that answers.
    for (auto& [h, object] : PointerList)
        if (object && object->GetPointerFromHandle(handle))
            return object;
    return nullptr;
}

bool TDeviceInstanzQelto::ModifyEnableCellFlagStatus(int objectNr, bool flag)
{
    // False if there is no object with that number or it has no record.
    TEtsObjekt* object = GetObjectFromObjectNr(objectNr);
    if (!object)
        return false;
    object->SetEnableCellFlag(flag);
    TDatenStruktur* record = GetDatenSatz(object);
    if (!record)
        return false;
    object->WriteDatenSatz(record);
    return true;
}

// --------------------------------------------- reset, alignment and deletion

bool TDeviceInstanzQelto::Reset(bool withProgress)
{
    Trace("TDeviceInstanzQelto::Reset");
    // Every step runs even after a failure; answer records whether any of them failed.
    bool answer = true;
    const HWND main = MainForm ? MainForm->Handle() : nullptr;
    RecDlgProgress progress;
    int position = 0;
    auto step = [&](int text) {
        if (!withProgress)
            return;
        progress.Text = LoadCatalogueText(9148) + "\n" + LoadCatalogueText(text);
        SetDlgProgress(++position, progress);
    };
    if (withProgress) {
        progress.Caption = LoadCatalogueText(9227);
        progress.Text = LoadCatalogueText(9227);
        progress.Position = 0;
        // Eighteen steps at most; step moves the bar only when progress was asked for.
        progress.Max = 18;
        progress.Owner = main;
        progress.Modus = 2;
        StartDlgProgress(progress);
    }
    NoUserQuestions = true;
    TDatenManager<TDatenStruktur> records("", 0);
    // A snapshot of the current records, taken before CreateNewDevice replaces the objects.
    CopyStrukturDatenToDB(&records, nullptr);

    step(11054);
    for (TDatenStruktur* r = records.GetFirst(); r; r = records.GetNext()) {
        if (r->Typ != dtEtsObjekt)
            continue;
        // Each ETS object record is added again with its Param16 as the display order and count 0.
        // A failure names the object and its Param4 but does not stop the loop.
        if (!AddEtsObjectByDisplayOrder(static_cast<short>(r->Param16), 0, 0, nullptr, false)) {
            const std::string text = LoadCatalogueText(11055) + "\n" + LoadCatalogueText(1020) + ": " + r->Name +
                                     "\n" + LoadCatalogueText(1019) + ": " + std::to_string(r->Param4);
            ui::MessageBox(text, LoadCatalogueText(9018), ui::MB_OK | ui::MB_ICONEXCLAMATION);
        }
    }

    // Objects the project holds active but the data lack (data stored
    // without them, or the activity of a copied device) go as well, with
    // their links: the default tree is built on a device without any.
    if (!EtsObjekteOhneInstanzAbschalten())
        answer = false;

    step(9173);
    if (!CreateNewDevice(main))
        answer = false;
    PhysAdrFromProject();
    // Group addresses in each window are deleted and rebuilt only when the new device used the
    // default tree.
    if (Modus == 0) {
        step(9242);
        if (MainForm) {
            for (IFormVerw* form : MainForm->ListFormVerw()) {
                if (!form)
                    continue;
                form->DeleteGrpAdr();
                form->InitData(main);
                if (GrpAdrOrdner)
                    form->InitGrpAdr(main, GrpAdrOrdner);
            }
        }
    }
    NoUserQuestions = false;
    if (withProgress)
        StopDlgProgress();
    return answer;
}

bool TDeviceInstanzQelto::DatenAbgleich(bool a, bool b)
{
    Trace("TDeviceInstanzQelto::DatenAbgleich");
    // The result is false if any ETS object failed its check; failed checks of other objects do
    // not change it.
    bool answer = true;
    // The objects may be removed while the check runs: walk a copy of the
    // handles and look each object up again.
    std::vector<int> handles;
    for (const auto& [handle, object] : PointerList)
        handles.push_back(handle);
    for (int handle : handles) {
        TDataBasis* object = FindHandle(handle);
        if (!object)
            continue;
        // For ETS objects that pass, ident 2 or 3 aligns the ETS object by its ident, and any
        // other ident is written to the parent's data.
        if (object->Abgleich(a, b)) {
            if (auto* ets = dynamic_cast<TEtsObjekt*>(object)) {
                const std::uint8_t ident = ets->GetObjIdent();
                if (ident == 2 || ident == 3)
                    AbgleichEtsObjekt(ident);
                else
                    SetObjIdentToData(ets->GetParentHandle(), ident);
            }
        } else if (object->GetDatentyp() == dtEtsObjekt) {
            // The failing ETS object is deleted with questions suppressed, then the user is told
            // its name.
            NoUserQuestions = true;
            const std::string name = object->GetName(true);
            if (!DeleteEtsObjekt(dynamic_cast<TEtsObjekt*>(object)))
                ui::MessageBox(LoadCatalogueText(9103) + "\n" + name + "\nTDeviceInstanz::DatenAbgleich",
                               LoadCatalogueText(9098), ui::MB_OK | ui::MB_ICONERROR);
            NoUserQuestions = false;
            ui::MessageBox(LoadCatalogueText(9103) + "\n" + name, LoadCatalogueText(9098),
                           ui::MB_OK | ui::MB_ICONERROR);
            answer = false;
        }
    }
    // The preview is refreshed whatever the outcome.
    RequestPreviewUpdate();
    return answer;
}

bool TDeviceInstanzQelto::DeleteInstanz(TDataBasis* object, HWND, bool notify)
{
    if (!object)
        return false;
    // The object is removed from the windows, then its record and following records, and only then
    // from the pointer list, so it is still registered during the first two steps.
    DeleteNodeInAllWindows(object);
    DeleteDatenSatzAndNext(object);
    DeletePointerFromList(object);
    if (notify) {
        const HWND main = MainForm ? MainForm->Handle() : nullptr;
        // All three messages pass -1 as both parameters.
        const auto all = static_cast<WPARAM>(-1);
        PostMessage(main, WM_USER_REFRESHALLVIEWS, all, -1);
        PostMessage(main, WM_USER_ABGLEICHFORMVERW, all, -1);
        PostMessage(main, WM_USER_UPDATETREENAMES, all, -1);
    }
    return true;
}

bool TDeviceInstanzQelto::DeleteAllChildsFromDatentyp(TDataBasis* object, short datentyp, HWND mainWindow,
                                                      bool notify)
{
    if (!object)
        return false;
    std::list<TDataBasis*> children;
    // No child of that type counts as success with nothing to do.
    if (!GetAllPointerFromDatentyp(datentyp, &children, object, false))
        return true;
    // The children are collected first, so deleting does not disturb the walk; the first failed
    // deletion stops it and gives false.
    for (TDataBasis* child : children)
        if (!DeleteInstanz(child, mainWindow, notify))
            return false;
    return true;
}

// Null when there is no device or it is not a TQeltoSystem.
TQeltoSystem* TDeviceInstanzQelto::GetPointerFromSystem() { return dynamic_cast<TQeltoSystem*>(GetDevice()); }

TQeltoDisplay* TDeviceInstanzQelto::GetPointerFromDisplay()
{
    return dynamic_cast<TQeltoDisplay*>(GetPointerFromDatenTyp(GetDevice(), dtQeltoDisplay));
}

void TDeviceInstanzQelto::GetSystemFlags(bool& allTransfer, bool& userDeviceParam, bool& szenen,
                                         bool& raumtempSchaltuhr, bool& schaltuhr1, bool& schaltuhr2)
{
    // Without a system object the flags are left as the caller passed them.
    if (TQeltoSystem* system = GetPointerFromSystem())
        system->GetSystemFlags(allTransfer, userDeviceParam, szenen, raumtempSchaltuhr, schaltuhr1, schaltuhr2);
}

void TDeviceInstanzQelto::SetSystemFlags(bool allTransfer, bool userDeviceParam, bool szenen, bool raumtempSchaltuhr,
                                         bool schaltuhr1, bool schaltuhr2)
{
    if (TQeltoSystem* system = GetPointerFromSystem())
        system->SetSystemFlags(allTransfer, userDeviceParam, szenen, raumtempSchaltuhr, schaltuhr1, schaltuhr2);
}

namespace {

// Replaces flag `index` (1 to 5 after "transfer all") of the six.
bool ReplaceSystemFlag(TDeviceInstanzQelto& device, int index, bool value)
{
    // All six start false, so with no system object nothing is read, Set does nothing and the
    // result is still true.
    bool f[6] = {false, false, false, false, false, false};
    device.GetSystemFlags(f[0], f[1], f[2], f[3], f[4], f[5]);
    f[index] = value;
    device.SetSystemFlags(f[0], f[1], f[2], f[3], f[4], f[5]);
    return true;
}

}  // namespace

// Indexes 1 to 5 map to user device parameters, scenes, room-temperature time switch and time
// switches 1 and 2; index 0, transfer all, is only carried through.
bool TDeviceInstanzQelto::SetDbDataUserDeviceParam(bool value) { return ReplaceSystemFlag(*this, 1, value); }
bool TDeviceInstanzQelto::SetDbDataSzenen(bool value) { return ReplaceSystemFlag(*this, 2, value); }
bool TDeviceInstanzQelto::SetDbDataRaumtempSchaltuhr(bool value) { return ReplaceSystemFlag(*this, 3, value); }
bool TDeviceInstanzQelto::SetDbDataSchaltuhr1(bool value) { return ReplaceSystemFlag(*this, 4, value); }
bool TDeviceInstanzQelto::SetDbDataSchaltuhr2(bool value) { return ReplaceSystemFlag(*this, 5, value); }
