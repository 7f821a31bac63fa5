/*
 * Ties the range XML reader to the main window. Import reads a range file, walks its ranges and
 * hands each new range object to the main window by data-transport request 20, while a stack of
 * handles keeps the parent of nested ranges. Storing a view checks and filters an ETS4 export
 * before any file is written, then records the view per project in the strategy ini file. Lookups
 * ask the main window for the ranges below a parent by request 21 and descend into the deepest
 * range holding an address. A read fault ends in one error box, and ranges made before it stay.
 */
#include "groupaddress/GroupAddressRangeMngr.h"

#include "app/MyRegistry.h"
#include "app/TextCatalogue.h"
#include "groupaddress/GaRangeXml.h"
#include "groupaddress/GroupAddressRange.h"
#include "platform/basicf/MessageCodes.h"
#include "platform/logfkt/LogFkt.h"
#include "platform/ui/Modal.h"
#include "platform/win/FileIo.h"

#include <filesystem>
#include <vector>

namespace {

void ShowFault(int textId, const std::string& file, const grpadr::TGaXmlFehler& fehler)
{
    ui::MessageBox(grpadr::GaXmlMeldung(textId, file, fehler), LoadCatalogueText(9048), ui::MB_OK | ui::MB_ICONERROR);
}

void ShowWriteFault(const std::string& file)
{
    std::string text = LoadCatalogueText(31320);
    // Only the first "%s" of text 31320 is replaced by the file name; a text without one is shown
    // as it is.
    if (const auto p = text.find("%s"); p != std::string::npos)
        text.replace(p, 2, file);
    ui::MessageBox(text, LoadCatalogueText(9048), ui::MB_OK | ui::MB_ICONERROR);
}

// The folder of a file, made when missing; false when it cannot be made.
bool MakeFolderOf(const std::string& file)
{
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    if (folder.empty())
        return true;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Errors of create_directories are kept in ec and not thrown; the result is judged by whether
    // the folder exists afterwards, so a folder that was there already counts as made.
    return std::filesystem::is_directory(folder, ec);
}

}  // namespace

void TGroupAddressRangeMngr::CreateGroupRangesFromXmlFile(const std::string& rangeFile, HWND mainWindow,
                                                          int systemHandle, int parentHandle)
{
    logfkt::LogFktStart("TGroupAddressRangeMngr::CreateGroupRangesFromXmlFile", 1024, 0, __FILE__, __LINE__);
    std::string xml;
    grpadr::TGaXmlFehler fehler;
    if (!grpadr::ReadGaFile(rangeFile, xml, fehler)) {
        ShowFault(31300, rangeFile, fehler);
        return;
    }
    // The parent of each new range: the range of the innermost enclosing
    // "GroupRange" element, or the folder.
    std::vector<int> parents{parentHandle};
    grpadr::TGaXmlWalk walk;
    walk.Bereich = [&](const grpadr::TGaXmlBereich& b) {
        // The new range takes the handle on top of the stack as parent; the low byte of the main
        // window's answer to request 20 tells whether it kept the object.
        auto* range = new TGroupAddressRange(mainWindow, systemHandle, parents.back(), b.Name, b.Start, b.End);
        tagRecDatenTransport request;
        request.Art = 20;
        request.Sender = range;
        if ((SendMessage(mainWindow, WM_USER_DATENTRANSPORT, 0, reinterpret_cast<LPARAM>(&request)) & 0xFF) == 0) {
            // Refused: the device does not keep it, so it goes here.
            delete range;
            return false;
        }
        // Pushed only when taken, so the stack follows the nesting of taken ranges and BereichEnde
        // pops the range taken last.
        parents.push_back(range->GetHandle());
        return true;
    };
    walk.BereichEnde = [&] {
        // The folder at the bottom is never popped, so an unmatched end cannot leave a later range
        // without a parent.
        if (parents.size() > 1)
            parents.pop_back();
    };
    // A fault in the middle of the walk keeps the ranges already handed over; only the message
    // follows.
    fehler = grpadr::WalkGaRanges(xml, walk);
    if (!fehler.Ok)
        ShowFault(31300, rangeFile, fehler);
}

bool TGroupAddressRangeMngr::CheckGaExport(const std::string& ets4ExportFile, std::string& rangeXml)
{
    std::string xml;
    grpadr::TGaXmlFehler fehler;
    // The filter runs only after a successful read; a read fault falls through to the same message
    // with its own line and text.
    if (grpadr::ReadGaFile(ets4ExportFile, xml, fehler))
        fehler = grpadr::FilterGaExport(xml, rangeXml);
    if (!fehler.Ok) {
        ShowFault(31301, ets4ExportFile, fehler);
        return false;
    }
    return true;
}

bool TGroupAddressRangeMngr::InitGaStrategie(int view, const std::string& ets4ExportFile, const std::string& rangeFile,
                                             const std::string& strategyIniFile, long projectId)
{
    logfkt::LogFktStart("TGroupAddressRangeMngr::InitGaStrategie", 1024, 0, __FILE__, __LINE__);
    // The export is checked before anything is written: a bad one leaves the
    // project as it was.
    std::string rangeXml;
    // Only the free view (2) needs a range file: check first, then folder, then an atomic write,
    // so a bad export or a failed folder leaves the old range file in place.
    if (view == 2) {
        if (!CheckGaExport(ets4ExportFile, rangeXml))
            return false;
        if (!MakeFolderOf(rangeFile) || !win::WriteWholeFileAtomic(rangeFile, rangeXml)) {
            ShowWriteFault(rangeFile);
            return false;
        }
    }
    // The ini folder is made for every view, as the view is stored whatever it is.
    if (!MakeFolderOf(strategyIniFile)) {
        ShowWriteFault(strategyIniFile);
        return false;
    }
    TMyRegistry reg;
    // The settings class reports a file it cannot write itself.
    return reg.WriteIniInteger(strategyIniFile, "Strategie", std::to_string(projectId), view);
}

bool TGroupAddressRangeMngr::GetPointerFromDatentyp(HWND mainWindow, short datentyp, std::list<TDataBasis*>* out,
                                                    TDataBasis* parent)
{
    tagRecDatenTransport request;
    request.Id = 0;
    request.Art = 21;
    request.Sender = parent;
    request.SenderDatensatz = nullptr;
    request.Objekt = parent;
    // The list travels as a pointer in Wert; the main window fills it with the objects below the
    // parent.
    request.Wert = reinterpret_cast<std::intptr_t>(out);
    request.Datentyp = datentyp;
    return (SendMessage(mainWindow, WM_USER_DATENTRANSPORT, 0, reinterpret_cast<LPARAM>(&request)) & 0xFF) != 0;
}

TGroupAddressRange* TGroupAddressRangeMngr::ReadXML(HWND mainWindow, unsigned short address, TDataBasis* parent)
{
    std::list<TDataBasis*> ranges;
    // A refused request means no range at all, not an empty search.
    if (!GetPointerFromDatentyp(mainWindow, dtGroupAddressRange, &ranges, parent))
        return nullptr;
    TGroupAddressRange* candidate = nullptr;
    // Each holding range becomes the candidate and is searched below; an inner match returns at
    // once. Example: ranges 0..4095 holding 2048..2303, address 2100: the outer one is candidate,
    // the recursion below it finds the inner one, which is returned. Without an inner match the
    // last holding range of the level wins.
    for (TDataBasis* object : ranges) {
        auto* range = dynamic_cast<TGroupAddressRange*>(object);
        if (!range || !range->Contains(address))
            continue;
        candidate = range;
        // A range inside wins over the one that holds it.
        if (TGroupAddressRange* inner = ReadXML(mainWindow, address, range))
            return inner;
    }
    return candidate;
}

TGroupAddressRange* TGroupAddressRangeMngr::ReadXML(HWND mainWindow, TMarvoGrpAdrBasis* object, TDataBasis* parent)
{
    if (!object)
        return nullptr;
    // A null object gives no range; any other object is looked up by its complete address read in
    // view 0.
    return ReadXML(mainWindow, object->GetKomplettGrpAdr(0), parent);
}
