// The download over a serial line: the RS232 download library supplies the
// dialogs, TFormMain::DoDownloadRs232 drives the transfer object, and
// TFormMain::DownloadRs232Start runs one download after the other while the
// user asks for it.
#include "mainwindow/Main.h"

#include "app/DaMo.h"
#include "app/FehlerText.h"
#include "app/TextCatalogue.h"
#include "devicedata/DevInst.h"
#include "platform/errreport/ErrReport.h"
#include "platform/ets2cdi/DalRecords.h"
#include "platform/logfkt/LogFkt.h"
#include "platform/rs232/DownloadRs232.h"
#include "platform/ui/Modal.h"
#include "platform/zielsystem/Zielsystem.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

std::string Txt(int id) { return LoadCatalogueText(id); }

// Copies a text with its terminating zero into a field, cut to the field
// without splitting a character.
template <std::size_t N>
void CopyText(char (&field)[N], const std::string& text)
{
    // Leaves room for the terminator and then backs off while the cut would fall on a UTF-8
    // continuation byte (10xxxxxx). For example, with N=4 and "ab" followed by the two bytes of
    // "é", n starts at 3, the byte there is a continuation, so n becomes 2 and the field holds
    // "ab".
    std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(field, text.data(), n);
    // Zero-fills the rest, so the field is always terminated and keeps no earlier bytes.
    std::memset(field + n, 0, N - n);
}

// The library loaded by its absolute path; released when this ends.
class TLoadedLibrary {
public:
    explicit TLoadedLibrary(const std::string& path)
    {
        // Only an absolute path is opened; an empty or relative path leaves the handle null and
        // Loaded() false, so no search path is used.
        if (!path.empty() && path.front() == '/')
            handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    ~TLoadedLibrary()
    {
        if (handle_)
            dlclose(handle_);
    }
    TLoadedLibrary(const TLoadedLibrary&) = delete;
    TLoadedLibrary& operator=(const TLoadedLibrary&) = delete;
    bool Loaded() const { return handle_ != nullptr; }
    template <class F>
    F Find(const char* name) const
    {
        // Gives null for a missing symbol; each caller checks the pointers it needs.
        return reinterpret_cast<F>(dlsym(handle_, name));
    }

private:
    void* handle_ = nullptr;
};

// Why the serial device could not be opened, as the user can act on it.
std::string SchnittstellenGrund(int error)
{
    // "Not there" errors map to 32940, permission errors to 32941 and busy to 32942; 0 gives an
    // empty text, so no second line is added; any other value takes the system's text.
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return Txt(32940);
    case EACCES:
    case EPERM:
        return Txt(32941);
    case EBUSY:
        return Txt(32942);
    case 0:
        return {};
    default:
        return SystemGrund(error);
    }
}

// Why a transfer failed, in the program's words.
std::string Rs232Grund(const TQeltoZielsystem& target)
{
    const std::string& detail = target.LastCauseDetail();
    switch (target.LastCause()) {
    case TZsFehler::Keiner: return {};
    case TZsFehler::Sonstiges: return target.LastError();
    case TZsFehler::Abgebrochen: return Txt(32918);
    case TZsFehler::Schnittstelle: {
        const std::string grund = SchnittstellenGrund(target.LastCauseErrno());
        // The interface text has the detail in place of %s and, when there is an errno reason,
        // that reason on a second line.
        return TextWithValue(Txt(32910), "%s", detail) + (grund.empty() ? "" : "\n" + grund);
    }
    case TZsFehler::KeineSchnittstelle: return TextWithValue(Txt(32943), "%s", detail);
    case TZsFehler::ComPort: return TextWithValue(Txt(32912), "%s", detail);
    case TZsFehler::Baudrate: return TextWithValue(Txt(32911), "%s", detail);
    case TZsFehler::Puffer: return TextWithValue(Txt(32913), "%s", detail);
    case TZsFehler::KeineAntwort: return Txt(32914);
    case TZsFehler::Abgelehnt: return Txt(32915);
    case TZsFehler::Unverstaendlich: return Txt(32917);
    case TZsFehler::Unterbrochen: return Txt(32916);
    case TZsFehler::Unvollstaendig: return Txt(32919);
    }
    // Reached only for a cause value that no case lists.
    return target.LastError();
}

}  // namespace

std::unique_ptr<TFormMain::TDownloadRs232Library> TFormMain::LoadDownloadRs232Library()
{
    // A set loader takes the place of loading from disk.
    if (DownloadRs232Loader)
        return DownloadRs232Loader();
    // Without DM the path is empty, so nothing is loaded and the result is null.
    auto library = std::make_shared<TLoadedLibrary>(DM ? DM->DownloadRs232DllFile : std::string());
    if (!library->Loaded())
        return nullptr;
    auto functions = std::make_unique<TDownloadRs232Library>();
    // Keep shares ownership of the library, so it stays loaded as long as the returned function
    // pointers are held.
    functions->Keep = library;
    // Missing symbols leave null entries here; DownloadRs232Options and DownloadRs232Start each
    // check the ones they call.
    functions->ShowOptions = library->Find<TShowDownloadRs232Options>(NameShowDownloadRs232Options);
    functions->ShowConnectDevice = library->Find<TShowDownloadRs232ConnectDevice>(NameShowDownloadRs232ConnectDevice);
    functions->ShowProgressDialog =
        library->Find<TShowDownloadRs232ProgressDialog>(NameShowDownloadRs232ProgressDialog);
    functions->CloseProgressDialog =
        library->Find<TCloseDownloadRs232ProgressDialog>(NameCloseDownloadRs232ProgressDialog);
    functions->ShowStatusMessage = library->Find<TShowDownloadRs232StatusMessage>(NameShowDownloadRs232StatusMessage);
    return functions;
}

RecDownloadRs232Options TFormMain::DownloadRs232OptionsFromDM()
{
    // Zero-initialised, so without DM every option is zero.
    RecDownloadRs232Options o{};
    if (!DM)
        return o;
    // The port is narrowed to the record's 16-bit field; DownloadRs232Options widens it back when
    // it stores the values.
    o.ComPort = static_cast<std::int16_t>(DM->DownloadRs232ComPort);
    o.Baudrate = DM->DownloadRs232Baudrate;
    o.OptA = DM->DownloadRs232OptA;
    o.ContinueMode = DM->DownloadRs232ContinueMode;
    o.AskForDeviceConnection = DM->DownloadRs232AskForDeviceConnection;
    o.Sound = DM->DownloadRs232Sound;
    o.OptB = DM->DownloadRs232OptB;
    return o;
}

RecDownloadRs232DeviceInfo TFormMain::DownloadRs232DeviceInfo()
{
    RecDownloadRs232DeviceInfo info{};
    if (!AktDevInst)
        return info;
    std::string address;
    AktDevInst->GetPhysAdr(AktDevInst->EtsDeviceId, address);
    CopyText(info.PhysAddr, address);
    CopyText(info.Firma, Txt(11113));
    CopyText(info.Geraet, AktDevInst->GetDeviceName());
    // An empty text makes the whole field zero.
    CopyText(info.Leer, "");
    return info;
}

bool TFormMain::DoDownloadRs232(void* progressDialog, RecDownloadRs232Options options)
{
    logfkt::LogFktStart("TFormMain::DoDownloadRs232", 1024, 0, __FILE__, __LINE__);
    // Cleared first, so a success leaves no reason from an earlier run.
    DownloadRs232Grund.clear();
    // 1.
    if (!DM || !AktDevInst)
        return false;
    DeletedDeviceId = -1;
    TimerTimeoutCloseStop();
    // 2.
    if (!AktDevInst->UpdateGroupAddressFromId())
        return false;
    // 3.
    const std::uint16_t physAddr = AktDevInst->GetPhysAddr(AktDevInst->EtsDeviceId);
    bool result = false;
    std::unique_ptr<TQeltoZielsystem> target;
    try {
        // 4. No host request stands behind this download: the programming
        // record is an empty one.
        tagEIB_BASE_PROGRAMMING programming{};
        target = std::make_unique<TQeltoZielsystem>(EtsCdiLink.get(), AktDevInst->GetEtsDeviceParam());
        target->SetMedium(mdRs232);
        TZielsystem::tagRS232Options serialOptions;
        // The serial options are the leading bytes of the options record; the assert keeps the
        // byte copy from reading past the record.
        static_assert(sizeof serialOptions <= sizeof options);
        std::memcpy(static_cast<void*>(&serialOptions), &options, sizeof serialOptions);
        target->SetRS232Options(serialOptions);
        target->SetClientBufferSize(16);
        target->SetWndSupport(DM->MainWindowHandle);
        target->SetProgressDialog(progressDialog);
        target->SetDeviceId(AktDevInst->EtsDeviceId);
        target->SetNewPhysAddr(physAddr);
        target->SetOldPhysAddr(physAddr);
        target->SetProg(&programming);
        target->SetMode(options.OptB);
        // 5.
        const TDownloadSteps steps = DecodeDownloadMode(target->GetMode());
        const bool physical = steps.PhysAddr;
        const bool application = steps.Application;
        // 6.
        bool ok = true;
        // When only the physical address is asked for, its result is the download's result.
        if (physical) {
            ok = target->ProgPhysAddress();
            result = ok;
        }
        bool uebersetzt = true;
        if (ok && application) {
            // Reset, so the result is true only if read-out, compiling and download all succeed.
            result = false;
            if (target->Auslesen()) {
                // A failed compile gives reason 32920 in place of the target's cause.
                uebersetzt = Compiler(target.get());
                if (uebersetzt)
                    result = target->Download();
            }
        }
        // A non-empty last error is logged even when the run succeeded.
        if (!target->LastError().empty())
            logfkt::LogFktStart("TFormMain::DoDownloadRs232", 1024, 0, __FILE__, __LINE__, target->LastError());
        if (!result)
            DownloadRs232Grund = uebersetzt ? Rs232Grund(*target) : Txt(32920);
    } catch (const std::exception& e) {
        ShowDetailMessageBox(Txt(9266), Txt(9048), Txt(9266) + "\n" + FehlerText(e), "Main", __LINE__,
                             "TFormMain::DoDownloadRs232", 16);
        DownloadRs232Grund = FehlerText(e);
        result = false;
    } catch (...) {
        ShowDetailMessageBox(Txt(9265), Txt(9048), Txt(9265), "Main", __LINE__, "TFormMain::DoDownloadRs232", 16);
        DownloadRs232Grund = Txt(9265);
        result = false;
    }
    // 7. Data that could not be stored make the download count as failed.
    target.reset();
    // The blob is written after failures too; a failed write turns a success into a failure with
    // reason 32921, and an earlier failure keeps its reason.
    if (!WriteCurrentBlob()) {
        if (result)
            DownloadRs232Grund = Txt(32921);
        result = false;
    }
    // Cleared on every path that reaches this point, whatever the result.
    DM->DataChanged = false;
    return result;
}

bool TFormMain::DownloadRs232Options()
{
    logfkt::LogFktStart("TFormMain::DownloadRs232Options", 1024, 0, __FILE__, __LINE__);
    if (!DM || !DM->DownloadRs232Enabled)
        return false;
    const auto library = LoadDownloadRs232Library();
    if (!library) {
        ui::MessageBox("DLL not found!", Txt(9048), ui::MB_OK | ui::MB_ICONERROR);
        return false;
    }
    // A library without the options dialog gives false without a box.
    if (!library->ShowOptions)
        return false;
    RecDownloadRs232Options options = DownloadRs232OptionsFromDM();
    // Only the answer 1 stores the edited values in DM.
    if (library->ShowOptions(Handle(), &options) != 1)
        return false;
    DM->DownloadRs232ComPort = static_cast<std::uint16_t>(options.ComPort);
    DM->DownloadRs232Baudrate = options.Baudrate;
    DM->DownloadRs232OptA = options.OptA;
    DM->DownloadRs232ContinueMode = options.ContinueMode;
    DM->DownloadRs232AskForDeviceConnection = options.AskForDeviceConnection;
    DM->DownloadRs232Sound = options.Sound;
    DM->DownloadRs232OptB = options.OptB;
    return true;
}

bool TFormMain::DownloadRs232Start()
{
    logfkt::LogFktStart("TFormMain::DownloadRs232Start", 1024, 0, __FILE__, __LINE__);
    // 1.
    if (!DM || !DM->DownloadRs232Enabled || !AktDevInst)
        return false;
    // 2.
    const auto library = LoadDownloadRs232Library();
    if (!library) {
        ui::MessageBox("DLL not found!", Txt(9048), ui::MB_OK | ui::MB_ICONERROR);
        return false;
    }
    // All four dialog functions are required; if any is missing, the result is false without a
    // box.
    if (!library->ShowConnectDevice || !library->ShowProgressDialog || !library->CloseProgressDialog ||
        !library->ShowStatusMessage)
        return false;
    // 3.
    const RecDownloadRs232DeviceInfo info = DownloadRs232DeviceInfo();
    const RecDownloadRs232Options options = DownloadRs232OptionsFromDM();
    // 4.
    bool repeat = false;
    do {
        repeat = false;
        // Answer 2 from the connect dialog ends the loop, and the call still returns true.
        if (DM->DownloadRs232AskForDeviceConnection && library->ShowConnectDevice(Handle(), info, 1) == 2)
            break;
        void* progress = library->ShowProgressDialog(Handle(), info);
        const bool ok = DoDownloadRs232(progress, options);
        // A failure says why, below the text of every failure.
        const std::string text =
            ok ? Txt(9271) : DownloadRs232Grund.empty() ? Txt(9272) : Txt(9272) + "\n" + DownloadRs232Grund;
        const int answer = library->ShowStatusMessage(ok, text.c_str(), 1, 0, DM->DownloadRs232ContinueMode,
                                                      DM->DownloadRs232Sound);
        // Answers 1 and 6 start another round only in continue mode.
        if ((answer == 1 || answer == 6) && DM->DownloadRs232ContinueMode)
            repeat = true;
        // The progress dialog is closed after the status message of each round.
        library->CloseProgressDialog();
    } while (repeat);
    // 5.
    return true;
}
