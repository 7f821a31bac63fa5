// The RS232 download library: the options dialog, the connection prompt, the
// progress dialog and the closing status message of a download over a serial
// line. The program loads it at run time by its absolute path (never by a
// bare name, which would let another library be planted) and looks up the
// five functions below by these names. Its dialogs go through the program's
// own modal service, so scripted answers and the modal log cover them.
//
// The two records cross the library boundary by address and by value, so
// their byte layout is fixed here with the offsets checked.
#pragma once

#include <cstddef>
#include <cstdint>

// The options of the RS232 download, 20 bytes. Its first 12 bytes are the
// transfer library's TZielsystem::tagRS232Options.
struct RecDownloadRs232Options {
    std::int16_t ComPort;
    std::uint8_t Reserve1[2];
    std::int32_t Baudrate;
    std::int16_t OptA;  // third value of the serial options
    std::uint8_t Reserve2[2];
    bool ContinueMode;
    bool AskForDeviceConnection;
    bool Sound;
    std::uint8_t Reserve3;
    std::int16_t OptB;  // transfer mode
    std::uint8_t Reserve4[2];
};
static_assert(sizeof(RecDownloadRs232Options) == 20);
static_assert(offsetof(RecDownloadRs232Options, ComPort) == 0);
static_assert(offsetof(RecDownloadRs232Options, Baudrate) == 4);
static_assert(offsetof(RecDownloadRs232Options, OptA) == 8);
static_assert(offsetof(RecDownloadRs232Options, ContinueMode) == 12);
static_assert(offsetof(RecDownloadRs232Options, AskForDeviceConnection) == 13);
static_assert(offsetof(RecDownloadRs232Options, Sound) == 14);
static_assert(offsetof(RecDownloadRs232Options, OptB) == 16);

// What the dialogs show of the device, 163 bytes of zero-terminated texts.
struct RecDownloadRs232DeviceInfo {
    char PhysAddr[10];  // "%02d.%02ld.%03ld"
    char Firma[51];     // text 11113, cut to 50 characters
    char Geraet[51];    // the device name, cut to 50 characters
    char Leer[51];      // empty
};
static_assert(sizeof(RecDownloadRs232DeviceInfo) == 163);
static_assert(offsetof(RecDownloadRs232DeviceInfo, Firma) == 10);
static_assert(offsetof(RecDownloadRs232DeviceInfo, Geraet) == 61);
static_assert(offsetof(RecDownloadRs232DeviceInfo, Leer) == 112);

// The ranges the options dialog accepts.
inline constexpr int Rs232PortMin = 1;
inline constexpr int Rs232PortMax = 256;  // /dev/ttyS0 .. /dev/ttyS255
inline constexpr int Rs232ModeMin = 1;    // bit values 1, 2 and 4 of the transfer mode
inline constexpr int Rs232ModeMax = 7;
inline constexpr int Rs232Baudrates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// The five functions, by the names the program looks up.
extern "C" {
// 1 = OK: the record holds the options the user confirmed.
using TShowDownloadRs232Options = int (*)(void* owner, RecDownloadRs232Options* options);
// 2 = the user cancelled.
using TShowDownloadRs232ConnectDevice = int (*)(void* owner, RecDownloadRs232DeviceInfo info, int);
// The progress dialog (an IZielsystemProgress for the transfer object).
using TShowDownloadRs232ProgressDialog = void* (*)(void* owner, RecDownloadRs232DeviceInfo info);
using TCloseDownloadRs232ProgressDialog = void (*)();
// 1 or 6 = the user wants to go on.
using TShowDownloadRs232StatusMessage = int (*)(bool success, const char* text, int, int, bool continueMode,
                                                bool sound);
}

inline constexpr const char* NameShowDownloadRs232Options = "_ShowDownloadRs232Options";
inline constexpr const char* NameShowDownloadRs232ConnectDevice = "_ShowDownloadRs232ConnectDevice";
inline constexpr const char* NameShowDownloadRs232ProgressDialog = "_ShowDownloadRs232ProgressDialog";
inline constexpr const char* NameCloseDownloadRs232ProgressDialog = "_CloseDownloadRs232ProgressDialog";
inline constexpr const char* NameShowDownloadRs232StatusMessage = "_ShowDownloadRs232StatusMessage";
