// The device instance: its tagged data stream, the plug-in data in the
// project (reading, the save-copy fallback, writing) and the side data
// (character set, device texts, expanded tree nodes).
#include "devicedata/DevInst.h"

#include "app/Consts.h"
#include "app/DaMo.h"
#include "app/FormServices.h"
#include "app/MyRegistry.h"
#include "app/TextCatalogue.h"
#include "devicedata/HostStand.h"
#include "devicedata/StoredData.h"
#include "devicedata/TaggedStream.h"
#include "mainwindow/DeviceFiles.h"
#include "platform/basicf/DataBasis.h"
#include "platform/errreport/ErrReport.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/logfkt/LogFkt.h"
#include "platform/marvoetsh/GrpAdr.h"
#include "platform/marvoetsh/MarvoEtsDevice.h"
#include "platform/ui/Modal.h"
#include "platform/win/Paths.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace {

// A debug dump of the data stream into an existing file named in [Debug]; a
// name without a folder is below the program's writable folder.
void DebugDump(const rtl::TMemoryStream& stream, const std::string& flagKey, const std::string& fileKey)
{
    if (!DM)
        return;
    TMyRegistry reg(KEY_READ);
    bool enabled = false;
    reg.ReadIniBool(DM->IniFile, "Debug", flagKey, enabled, false);
    if (!enabled)
        return;
    std::string file;
    reg.ReadIniString(DM->IniFile, "Debug", fileKey, file, "ReadBlob.txt");
    file = win::ToNativePath(file);
    if (!file.empty() && file.front() != '/')
        file = win::PathJoin(win::WritableDir(), file);
    if (win::FileExists(file))
        stream.SaveToFile(file);
}

}  // namespace

// ------------------------------------------------------------ data stream

bool TDeviceInstanz::ParseData(rtl::TStream* source, rtl::TStream* destination, const std::string& tagName)
{
    auto* mem = dynamic_cast<rtl::TMemoryStream*>(source);
    if (!mem || !destination)
        return false;
    return datastream::ParseData(*mem, *destination, tagName);
}

bool TDeviceInstanz::ReplaceData(rtl::TStream* stream, rtl::TMemoryStream* content, const std::string& tagName)
{
    auto* mem = dynamic_cast<rtl::TMemoryStream*>(stream);
    if (!mem || !content)
        return false;
    return datastream::ReplaceData(*mem, *content, tagName);
}

bool TDeviceInstanz::ClearDatenStream()
{
    DatenStream->Clear();
    return true;
}

std::string& TDeviceInstanz::GetBlobInfoString(std::string& out)
{
    std::string name;
    GetBlobFileName(true, name);
    out = StartTagBlobInfo + "\r\n" + "fBlobDatenExtern=" + "0" + "\r\n" + DirBlobFile + "=" + name + "\r\n" +
          EndTagBlobInfo + "\r\n";
    return out;
}

bool TDeviceInstanz::AddGlobalParamTagToBlob(rtl::TStream* stream)
{
    auto* mem = dynamic_cast<rtl::TMemoryStream*>(stream);
    if (!mem)
        return false;
    // Appended after the last byte; the stream's own bytes stay as they are.
    datastream::AppendEmptySection(*mem, TagGlobalParam);
    return true;
}

// ------------------------------------------------------------- plug-in data

void TDeviceInstanz::PhysAdrFromProject()
{
    if (auto* system = dynamic_cast<TMarvoEtsDevice*>(Device)) {
        std::string phys;
        system->SetPhysAdr(GetPhysAdr(EtsDeviceId, phys));
        system->WriteDatenSatz(GetDatenSatz(system));
    }
}

bool TDeviceInstanz::GetDataFromServer(HWND mainWindow, bool buildWindows, const THostVerbindung* hostVerbindung)
{
    logfkt::LogFktStart("TDeviceInstanz::GetDataFromServer", 1024, 0, __FILE__, __LINE__);
    TEts2Cdi* cdi = EtsCdi();
    std::optional<std::string> stored = ReadStoredData(cdi, static_cast<std::int32_t>(EtsDeviceId));
    const bool read = stored.has_value();
    std::string blob = read ? std::move(*stored) : std::string();

    bool fromSaveCopy = false;
    bool defaultBuilt = false;
    // The save-copy road: the "Letzte Datensicherung" box, then the copy in
    // place of the stored data; false when the copy cannot be read.
    auto takeSaveCopy = [&] {
        ui::MessageBox(LoadCatalogueText(9172) + ":" + devicefiles::SaveCopyTime(AutoSaveFile), LoadCatalogueText(9043),
                       ui::MB_OK | ui::MB_ICONINFORMATION);
        rtl::TMemoryStream copy;
        if (!copy.LoadFromFile(AutoSaveFile)) {
            ui::MessageBox(LoadCatalogueText(9137) + ":\n" + AutoSaveFile, LoadCatalogueText(9090),
                           ui::MB_OK | ui::MB_ICONWARNING);
            return false;
        }
        DatenStream->Clear();
        DatenStream->LoadFromStream(copy);
        fromSaveCopy = true;
        return true;
    };
    if (!read) {
        ui::MessageBox(LoadCatalogueText(9095), LoadCatalogueText(9040), ui::MB_OK | ui::MB_ICONINFORMATION);
        if (!win::FileExists(AutoSaveFile)) {
            ui::MessageBox(LoadCatalogueText(9137) + ":\n" + AutoSaveFile, LoadCatalogueText(9090),
                           ui::MB_OK | ui::MB_ICONWARNING);
            if (DM)
                DM->StartTimerAutoSave(true);
            return false;
        }
        if (!takeSaveCopy())
            return false;
    } else if (blob.empty()) {
        // A device without data: build its default tree, store it, read it
        // again. The project then keeps no link on an object the build
        // switched off; the host's link of a link request follows its object
        // number to the object active now, before anything compares project
        // and data.
        if (!CreateNewDevice(mainWindow) || !WriteBlob() || !ProjektNachStandardaufbau(hostVerbindung))
            return false;
        defaultBuilt = true;
        std::optional<std::string> written = ReadStoredData(cdi, static_cast<std::int32_t>(EtsDeviceId));
        if (!written) {
            ui::MessageBox("Can't read data (BLOB): 2", "Error: TDeviceInstanz::GetDataFromServer", ui::MB_OK);
            return false;
        }
        if (written->empty())
            return false;
        blob = std::move(*written);
    }
    // Which data the project holds: a session that did not end compares
    // them with those it started from.
    const std::string kennung = fromSaveCopy ? std::string() : DatenKennung(blob);
    if (!fromSaveCopy) {
        DatenStream->Clear();
        DatenStream->WriteString(blob);
        DatenStream->SetPosition(0);
    }
    // The stream holds the data now; no second copy stays for the load.
    std::string().swap(blob);

    DebugDump(*DatenStream, "WriteReadBlob", "ReadBlob");

    // Records without the device's system object are no device: nothing
    // hangs below it, and nothing could be stored again.
    const auto load = [&] {
        if (!InitData())
            return false;
        return Device ? true : StoredDataFault(LoadCatalogueText(31783));
    };
    if (!load()) {
        // Stored data whose records cannot all be read never open as a
        // smaller device: the save copy is taken where there is one, as
        // when the project cannot be read; the stored data stay as they are.
        if (fromSaveCopy || LeseFehler.empty() || !win::FileExists(AutoSaveFile))
            return false;
        if (!takeSaveCopy() || !load())
            return false;
    }
    // The device opens without the project's group addresses when they
    // cannot be read; what needs them refuses until they can be.
    if (!GetGrpAdrFromServer())
        ui::MessageBox(LoadCatalogueText(31784), LoadCatalogueText(9048), ui::MB_OK | ui::MB_ICONWARNING);
    // A session ended by a crash, a writer beside us or a copy of the
    // project file put back may have left the project holding other
    // parameters, objects or links than the stored data: the stored data
    // decide, so the device opens as it was last saved. Data just built set
    // the project as a create does, and only what is left is aligned.
    if (!fromSaveCopy)
        EtsParameterAngleichen(kennung, hostVerbindung, !defaultBuilt);
    if (!DatenAbgleich(true, false)) {
        ui::MessageBox(LoadCatalogueText(9096), LoadCatalogueText(9048), ui::MB_OK | ui::MB_ICONWARNING);
        return false;
    }
    // The system object learns the device's physical address before the
    // windows are built: building them fills the grid of the selected node,
    // the system object after a load, and that grid shows the address. A new
    // device, or one whose address was changed in the project, would show
    // no address or the stored old one until another node is chosen.
    PhysAdrFromProject();
    if (buildWindows && MainForm) {
        for (IFormVerw* form : MainForm->ListFormVerw()) {
            if (!form)
                continue;
            form->DeleteGrpAdr();
            form->InitData(MainForm->Handle());
            form->SetDeviceInstanz(this);
            form->InitGrpAdr(MainForm->Handle(), GrpAdrOrdner);
        }
    }
    if (auto* device = dynamic_cast<TMarvoEtsDevice*>(Device); device && MainForm)
        MainForm->UpdateObjektAnzahl(device->GetObjektAnzahl(), device->GetMaxObjektAnzahl());
    return true;
}

bool TDeviceInstanz::InitData()
{
    try {
        std::list<int> handles;
        if (!CopyDBDatenToStruktur(&handles))
            return false;
        EibHandle = std::make_unique<TEibHandle>(handles);
        EibHandle->BuildNewTable();
        InitDataMainStruktur();
        tagRecDeviceEtsInfo info;
        try {
            GetDeviceEtsInfo(info);
        } catch (const std::runtime_error&) {
            // The project cannot be read (data from the save copy): the box
            // has been shown; the device opens with the view of project 0.
        }
        if (DM) {
            TMyRegistry reg(KEY_READ);
            int view = 1;
            reg.ReadIniInteger(DM->FreeGroupAddressIniFile, "Strategie", std::to_string(info.ProjectId), view, 1);
            DM->GroupAddressView = static_cast<std::uint8_t>(view & 0xFF);
            DM->GroupAddressLevels = DM->GroupAddressView == 0 ? 2 : 3;
            DM->GroupRangeXmlFile = DM->GroupAddressDataDir + "/" + std::to_string(info.ProjectId) + ".xml";
        }
        return true;
    } catch (const std::bad_alloc&) {
        throw E_InstVerw(2, __LINE__, __FILE__, InstanzName, "InitData: ram allocation");
    }
}

bool TDeviceInstanz::WriteBlob()
{
    logfkt::LogFktStart("TDeviceInstanz::WriteBlob", 1024, 0, __FILE__, __LINE__);
    const auto failed = [] {
        ui::MessageBox(LoadCatalogueText(9129), LoadCatalogueText(9048), ui::MB_OK | ui::MB_ICONWARNING);
        return false;
    };
    // Without its system object the device has no data of its own (its load
    // failed): the data stream would only repeat what was read.
    if (!Device)
        return failed();
    std::string info;
    GetBlobInfoString(info);
    Device->WriteDatenSatz(GetDatenSatz(Device));
    // A data stream that cannot be written completely (the device's type
    // cannot be read from the project) is not stored; the stream keeps its
    // last content and the failure is shown as a failed write.
    const std::string last = DatenStream->Bytes();
    try {
        CopyStrukturDatenToDB(nullptr, DatenStream.get());
    } catch (const std::exception&) {
        DatenStream->Bytes() = last;
        DatenStream->SetPosition(0);
        return failed();
    }
    std::string blob = info + DatenStream->Bytes();
    TEts2Cdi* cdi = EtsCdi();
    // The time of writing in the version block tells when the data last
    // changed: data the project holds already, but for that time, are stored
    // as they are. A session that changed nothing (an import that was
    // refused or cancelled) leaves them byte for byte; the host and a copy
    // of the project see no change where there was none.
    if (std::optional<std::string> stored = ReadStoredData(cdi, static_cast<std::int32_t>(EtsDeviceId));
        stored && stored->size() >= info.size() &&
        datastream::SameButValue(blob, *stored, TagVersion, KeyTimeOfWriting)) {
        blob = std::move(*stored);
        DatenStream->Bytes() = blob.substr(info.size());
        DatenStream->SetPosition(0);
    }
    const bool stored = cdi && cdi->BlobWrite(reinterpret_cast<const unsigned char*>(blob.data()),
                                              static_cast<unsigned long>(blob.size()),
                                              static_cast<std::int32_t>(EtsDeviceId));
    if (!stored)
        failed();
    DebugDump(*DatenStream, "WriteSaveBlob", "SaveBlob");
    return stored;
}

bool TDeviceInstanz::WriteAll()
{
    bool any = false;
    for (auto& [handle, object] : PointerList) {
        if (!object)
            continue;
        object->WriteDatenSatz(GetDatenSatz(object));
        any = true;
    }
    return any;
}

bool TDeviceInstanz::CleanUpBlobDataDB()
{
    DeleteAll();
    return WriteAll();
}

bool TDeviceInstanz::CleanUpBlob(bool clean)
{
    return clean ? CleanUpBlobDataDB() : false;
}

// ------------------------------------------- stored data that cannot be read

std::string TDeviceInstanz::SectionFault(const std::string& name)
{
    const std::string_view bytes(DatenStream->Memory(), static_cast<std::size_t>(DatenStream->Size()));
    switch (datastream::StateOf(bytes, name)) {
    case datastream::SectionState::Whole:
        return {};
    case datastream::SectionState::Cut:
        return TextWithValue(LoadCatalogueText(9233), "%s", name);
    case datastream::SectionState::Missing:
        break;
    }
    return TextWithValue(LoadCatalogueText(9229), "%s", name);
}

std::string TDeviceInstanz::BadRecordLine(const rtl::TMemoryStream& records)
{
    // The lines as the record container reads them: CR, LF or CR LF end a
    // line; empty lines and comments are no records. The container ends its
    // text at a NUL byte, so a line holding one is no record either.
    const std::string_view text(records.Memory(), static_cast<std::size_t>(records.Size()));
    std::size_t p = 0;
    for (int number = 1; p < text.size(); ++number) {
        std::size_t end = text.find_first_of("\r\n", p);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(p, end - p);
        p = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        if (line.empty() || line[0] == '#')
            continue;
        bool record = line.find('\0') == std::string_view::npos;
        try {
            TDatenStruktur scratch;
            scratch.Fill(line);
        } catch (const E_DatenStruktur&) {
            record = false;
        }
        if (!record)
            return TextWithValue(TextWithValue(LoadCatalogueText(9237), "%d", std::to_string(number)), "%s", datastream::LineExcerpt(line));
    }
    return {};
}

bool TDeviceInstanz::StoredDataFault(const std::string& reason)
{
    LeseFehler = reason;
    ui::MessageBox(TextWithValue(LoadCatalogueText(9228), "%s", reason), LoadCatalogueText(9048),
                   ui::MB_OK | ui::MB_ICONERROR);
    return false;
}

void TDeviceInstanz::WarnCutSideSections()
{
    const std::string_view bytes(DatenStream->Memory(), static_cast<std::size_t>(DatenStream->Size()));
    // Data cut inside a section lost every section after it as well.
    bool cut = false;
    for (const std::string* name : {&TagVersion, &TagDB, &TagCompData, &TagCharSet, &TagDeviceText})
        cut = cut || datastream::StateOf(bytes, *name) == datastream::SectionState::Cut;
    std::string lost;
    for (const std::string* side : {&TagCharSet, &TagDeviceText}) {
        const auto state = datastream::StateOf(bytes, *side);
        if (state == datastream::SectionState::Cut || (cut && state == datastream::SectionState::Missing))
            lost += "\n„" + *side + "“";
    }
    if (!lost.empty())
        ui::MessageBox(LoadCatalogueText(9249) + lost, LoadCatalogueText(9040), ui::MB_OK | ui::MB_ICONWARNING);
}

// ---------------------------------------------------------------- side data

bool TDeviceInstanz::LoadCharSetData(rtl::TStream* source, rtl::TStream* charSet)
{
    return LoadSideData(source, charSet, true);
}

bool TDeviceInstanz::LoadDeviceText(rtl::TStream* source, rtl::TStream* deviceText)
{
    return LoadSideData(source, deviceText, false);
}

bool TDeviceInstanz::LoadSideData(rtl::TStream* source, rtl::TStream* target, bool charSet)
{
    auto* mem = dynamic_cast<rtl::TMemoryStream*>(target);
    if (!DM || !source || !mem)
        return false;
    const std::string section = charSet ? TagCharSet : TagDeviceText;
    const std::string defaultFile = charSet ? DM->CharSetFile : DM->DeviceTextFile;
    const std::string caption = LoadCatalogueText(charSet ? 9250 : 9261);
    const std::string function = charSet ? "TDeviceInstanz::LoadCharSetData" : "TDeviceInstanz::LoadDeviceText";
    const std::string head = ProductName + ":\n\n" + LoadCatalogueText(charSet ? 9254 : 9260) + ":\n\n" +
                             LoadCatalogueText(charSet ? 9255 : 9262);
    auto check = [&] {
        mem->SetPosition(0);
        const bool ok = charSet ? VersionCheckCharData(mem) : VersionCheckDeviceText(mem);
        mem->SetPosition(0);
        return ok;
    };
    auto fileError = [&] {
        ShowDetailMessageBox(head, caption, LoadCatalogueText(9125) + "\n" + defaultFile, __FILE__, __LINE__, function,
                             ui::MB_ICONERROR);
        return false;
    };

    mem->Clear();
    source->SetPosition(0);
    ParseData(source, mem, section);
    if (mem->Size() == 0) {
        if (!win::FileExists(defaultFile))
            return fileError();
        mem->LoadFromFile(defaultFile);
    }
    if (mem->Size() > 0 && !check()) {
        if (!win::FileExists(defaultFile))
            return fileError();
        mem->LoadFromFile(defaultFile);
        if (mem->Size() > 0 && !check())
            mem->Clear();
    }
    mem->SetPosition(0);
    if (mem->Size() > 0)
        return true;
    ShowDetailMessageBox(head, caption, LoadCatalogueText(charSet ? 9267 : 9268) + "\n" + defaultFile, __FILE__,
                         __LINE__, function, ui::MB_ICONERROR);
    return false;
}

void TDeviceInstanz::LoadExpandedTreeNodeData(rtl::TStream* source)
{
    if (!MainForm || !source)
        return;
    for (IFormVerw* form : MainForm->ListFormVerw()) {
        if (!form)
            continue;
        rtl::TMemoryStream scratch;
        ParseData(source, &scratch, TagExpandedTreeNodes + " " + std::to_string(form->GetInstanceNumber()));
        rtl::TStringList lines;
        scratch.SetPosition(0);
        lines.LoadFromStream(scratch);
        if (lines.Count() > 0) {
            try {
                form->SetListExpandedTreeNodes(lines.Items());
            } catch (const std::invalid_argument&) {
                // A line that is no handle: the window keeps its list.
            }
        }
    }
}

bool TDeviceInstanz::GetStatusFormAllFormVerw()
{
    if (!MainForm)
        return true;
    for (IFormVerw* form : MainForm->ListFormVerw()) {
        if (!form)
            continue;
        ITreeNodes* nodes = form->TreeNodes();
        int selected = -1;
        std::vector<int> handles;
        for (int i = 0; nodes && i < nodes->Count(); ++i) {
            ITreeNode* node = nodes->Item(i);
            if (!node || !node->Expanded() || !node->Data())
                continue;
            const short typ = node->Data()->GetDatentyp();
            if (typ == 203 || typ == 204 || typ == 5001 || typ == 5002 || typ == 5003)
                continue;
            if (node->Selected())
                selected = node->Data()->GetHandle();
            else
                handles.push_back(node->Data()->GetHandle());
        }
        std::sort(handles.begin(), handles.end());
        handles.erase(std::unique(handles.begin(), handles.end()), handles.end());
        if (selected != -1)
            handles.insert(handles.begin(), selected);
        form->SetListExpandedTreeNodes(handles);
    }
    return true;
}
