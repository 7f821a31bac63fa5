// The compile step of a download: TFormMain::Compiler prepares the inputs of
// the compiler library (a copy of the records, the association table, the
// character data in the unit's form with its header line, the device texts)
// and calls it for a transfer object.
#include "mainwindow/Main.h"

#include "app/DaMo.h"
#include "app/FehlerText.h"
#include "app/KeyNames.h"
#include "app/MyRegistry.h"
#include "devicedata/DatenManager.h"
#include "devicedata/DevInst.h"
#include "platform/compiler/Compiler.h"
#include "platform/previewlib/PreviewLib.h"
#include "platform/rtl/Classes.h"
#include "platform/ui/Modal.h"
#include "platform/win/FileIo.h"
#include "platform/win/Paths.h"
#include "platform/zielsystem/Zielsystem.h"

#include <memory>
#include <stdexcept>

namespace {

const std::string KeyWriteNewCompData = "WriteNewCompData";
const std::string KeyNewCompData = "NewCompData";

// The dump of the last compile's output, when the settings ask for one and
// its file is there: a relative name is taken in the program's own folder,
// never in the folder the host runs us from.
void WriteNewCompData(const rtl::TMemoryStream& output)
{
    if (!DM)
        return;
    TMyRegistry reg;
    bool write = false;
    reg.ReadIniBool(DM->IniFile, KeyDebug, KeyWriteNewCompData, write, false);
    if (!write)
        return;
    std::string name;
    reg.ReadIniString(DM->IniFile, KeyDebug, KeyNewCompData, name, "NewCompData.txt");
    if (name.empty())
        return;
    if (name.front() != '/')
        name = win::WritableDir() + "/" + name;
    if (win::FileExists(name))
        output.SaveToFile(name);
}

}  // namespace

bool TFormMain::Compiler(TQeltoZielsystem* target)
{
    // 1.
    if (AktDevInst && AktDevInst->CompilerStream)
        WriteNewCompData(*AktDevInst->CompilerStream);
    // 2.
    if (!AktDevInst || !AktDevInst->CharSetStream || !AktDevInst->DeviceTextStream || !AktDevInst->CompilerStream)
        return false;
    // 3. A table that cannot be read whole has been reported already.
    AssociationTable associations;
    if (!AktDevInst->GetAssociationTable(&associations))
        return false;
    // 4. The compiler works on a copy: whatever it does, the device's own
    // records stay as they are.
    rtl::TMemoryStream empty;
    TDatenManager<TDatenStruktur> records(&empty);
    AktDevInst->CopyStrukturDatenToDB(&records, nullptr);
    // 5.
    try {
        rtl::TMemoryStream bytes;
        rtl::TMemoryStream converted;
        if (!LoadS19ToHexStream(&bytes, AktDevInst->CharSetStream.get()))
            return false;
        if (!ConvertCharacterData(&converted, &bytes))
            return false;
        RebuildCharacterDataHeader(&converted, AktDevInst->CharSetStream.get());
        return QeltoCompiler(target, &records, AktDevInst->GetEtsDeviceParam(), &associations, &converted,
                             AktDevInst->DeviceTextStream.get(), AktDevInst->CompilerStream.get());
    } catch (const std::exception& e) {
        ui::MessageBox("Exception from Server:\r\n" + FehlerText(e), "Compiler",
                       ui::MB_OK | ui::MB_ICONERROR);
    } catch (...) {
        ui::MessageBox("Unknown Exception from Server", "Compiler", ui::MB_OK | ui::MB_ICONERROR);
    }
    return false;
}

void TFormMain::Compiler() { Compiler(nullptr); }

bool TFormMain::RebuildCharacterDataHeader(rtl::TMemoryStream* converted, rtl::TStream* characterSet)
{
    if (!AktDevInst || !converted || !characterSet)
        return false;
    const std::string data = converted->Bytes();
    std::string text;
    const std::int64_t size = characterSet->Size();
    if (size > 0) {
        text.resize(static_cast<std::size_t>(size));
        characterSet->SetPosition(0);
        text.resize(static_cast<std::size_t>(characterSet->Read(text.data(), size)));
        characterSet->SetPosition(0);
    }
    const std::string line = text.substr(0, text.find_first_of("\r\n"));
    if (line.empty())
        return false;
    converted->Clear();
    converted->WriteBuffer(line.c_str(), static_cast<std::int64_t>(line.size()) + 1);
    converted->WriteString(data);
    converted->SetPosition(0);
    return true;
}
