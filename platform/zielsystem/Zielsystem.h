// The transfer library: programs a display unit and downloads its image.
// Over the bus (medium 1) every step goes through the host: the programmed
// physical address and the downloaded image are kept by the host in its
// project database. Over a serial line (medium 4) the unit is talked to
// directly with the framed protocol of SerialProtocol.h: COM port n is the
// device /dev/ttyS<n-1>, unless $DOVRA_RS232_DEVICE names another one. The
// image itself is handed over by the compiler (SetDownloadImage) before
// Download is called.
#pragma once

#include "platform/ets2cdi/DalRecords.h"
#include "platform/zielsystem/SerialProtocol.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TEts2Cdi;
class TEtsDeviceParam;

namespace TZielsystem {
// The serial options of an RS232 download: COM port, baud rate, third value,
// laid out as the first 12 bytes of the program's RS232 options record.
struct tagRS232Options {
    std::int16_t ComPort = 1;
    std::uint8_t Reserve1[2] = {};
    std::int32_t Baudrate = 19200;
    std::int16_t Option = 3;
    std::uint8_t Reserve2[2] = {};
};
static_assert(sizeof(tagRS232Options) == 12);
static_assert(offsetof(tagRS232Options, ComPort) == 0);
static_assert(offsetof(tagRS232Options, Baudrate) == 4);
static_assert(offsetof(tagRS232Options, Option) == 8);
}  // namespace TZielsystem

// What the transfer object asks of a progress dialog handed to it
// (SetProgressDialog): the share done, and whether the user cancelled.
class IZielsystemProgress {
public:
    virtual void SetProgress(unsigned done, unsigned total) = 0;
    virtual bool Cancelled() const = 0;

protected:
    ~IZielsystemProgress() = default;
};

// The transfer media: 1 the bus through the host, 4 a serial line.
enum TEnumMedium : int { mdEts = 1, mdRs232 = 4 };

// Bit values of the download mode.
constexpr std::int16_t ZsModePhysAddr = 1;
constexpr std::int16_t ZsModeApplication = 2;
constexpr std::int16_t ZsModeApplicationOnly = 4;

// What a download mode asks for: bit 1 the physical address, bit 2 the
// application; bit 4 the application only, whatever bit 1 says.
struct TDownloadSteps {
    bool PhysAddr = false;
    bool Application = false;
};
constexpr TDownloadSteps DecodeDownloadMode(std::int16_t mode)
{
    TDownloadSteps s;
    s.PhysAddr = (mode & ZsModePhysAddr) != 0;
    s.Application = (mode & ZsModeApplication) != 0;
    if (mode & ZsModeApplicationOnly) {
        s.PhysAddr = false;
        s.Application = true;
    }
    return s;
}

// Why the last step failed; the program says it in its own words, with
// LastCauseDetail where the cause names a value.
enum class TZsFehler {
    Keiner,
    Sonstiges,        // LastError says what
    Abgebrochen,      // the user cancelled
    Schnittstelle,    // the serial device cannot be opened (detail: the device)
    KeineSchnittstelle,  // what is named as the device is no serial line (detail: the device)
    ComPort,          // no serial device for the COM port (detail: the port)
    Baudrate,         // a baud rate the line cannot be set to (detail: the rate)
    Puffer,           // the unit's buffer cannot take a frame (detail: its size)
    KeineAntwort,     // the unit stayed silent
    Abgelehnt,        // the unit refused the frame every time
    Unverstaendlich,  // the unit answered, but nothing the protocol knows
    Unterbrochen,     // the line hung up or could not be written
    Unvollstaendig,   // the unit did not take the end of the image: it keeps its old one
};

class TQeltoZielsystem {
public:
    TQeltoZielsystem(TEts2Cdi* link, TEtsDeviceParam* deviceParam);
    ~TQeltoZielsystem();
    TQeltoZielsystem(const TQeltoZielsystem&) = delete;
    TQeltoZielsystem& operator=(const TQeltoZielsystem&) = delete;

    void SetMedium(int medium) { medium_ = medium; }
    int GetMedium() const { return medium_; }
    void SetRS232Options(TZielsystem::tagRS232Options options) { rs232_ = options; }
    // The longest frame the unit takes on a serial line.
    void SetClientBufferSize(unsigned size) { clientBufferSize_ = size; }
    void SetWndSupport(void* window) { window_ = window; }
    // An IZielsystemProgress, or NULL.
    void SetProgressDialog(void* dialog) { progress_ = dialog; }
    void SetDeviceId(long id) { deviceId_ = id; }
    long GetDeviceId() const { return deviceId_; }
    void SetNewPhysAddr(std::uint16_t address) { newPhysAddr_ = address; }
    void SetOldPhysAddr(std::uint16_t address) { oldPhysAddr_ = address; }
    std::uint16_t GetNewPhysAddr() const { return newPhysAddr_; }
    std::uint16_t GetOldPhysAddr() const { return oldPhysAddr_; }
    void SetProg(const tagEIB_BASE_PROGRAMMING* programming) { prog_ = programming; }
    void SetMode(std::int16_t mode) { mode_ = mode; }
    std::int16_t GetMode() const { return mode_; }

    // The six download flags: transfer all data, overwrite the parameters,
    // the scenes, the switching times of the room-temperature time switch,
    // of time switch 1 and of time switch 2.
    void SetFlags(bool all, bool params, bool scenes, bool rtrTimes, bool times1, bool times2);
    void GetFlags(bool flags[6]) const;

    // The compiled image of the unit.
    void SetDownloadImage(std::vector<unsigned char> image) { image_ = std::move(image); }
    const std::vector<unsigned char>& GetDownloadImage() const { return image_; }

    // Programs the new physical address into the unit (through the host).
    bool ProgPhysAddress();
    // Reads out the unit: its programmed address and its present image.
    // False when the unit does not answer (the host cannot be reached).
    bool Auslesen();
    // The address and image read out by Auslesen.
    std::uint16_t ReadPhysAddr() const { return readPhysAddr_; }
    const std::vector<unsigned char>& ReadImage() const { return readImage_; }
    // Downloads the compiled image; false when there is none or the transfer
    // failed.
    bool Download();

    // The text of the last failure, empty after success.
    const std::string& LastError() const { return lastError_; }
    // The cause of the last failure, Keiner after success.
    TZsFehler LastCause() const { return lastCause_; }
    const std::string& LastCauseDetail() const { return lastCauseDetail_; }
    // The system's reason (errno) where the cause has one (Schnittstelle),
    // else 0.
    int LastCauseErrno() const { return lastCauseErrno_; }

    // The device of a COM port: $DOVRA_RS232_DEVICE, else /dev/ttyS<n-1>;
    // empty for a port below 1.
    static std::string SerialDevice(int comPort);
    // How long the unit may take to answer one frame.
    static constexpr int TimeoutMs = 500;

private:
    void ClearError();
    bool Fail(const std::string& text, TZsFehler cause = TZsFehler::Sonstiges, const std::string& detail = {},
              int systemError = 0);
    // One request on the serial line; with `answer` the unit answers with a
    // frame (read-out), else with an acknowledgement.
    bool SerialRequest(int fd, unsigned char type, std::vector<unsigned char> payload,
                       serial::TFrame* answer = nullptr);
    bool SerialOpen(int& fd);
    bool SerialProgPhysAddress();
    bool SerialAuslesen();
    bool SerialDownload();
    unsigned char seq_ = 0;

    TEts2Cdi* link_;
    TEtsDeviceParam* deviceParam_;
    int medium_ = mdEts;
    TZielsystem::tagRS232Options rs232_{};
    unsigned clientBufferSize_ = 0;
    void* window_ = nullptr;
    void* progress_ = nullptr;
    long deviceId_ = 0;
    std::uint16_t newPhysAddr_ = 0;
    std::uint16_t oldPhysAddr_ = 0;
    const tagEIB_BASE_PROGRAMMING* prog_ = nullptr;
    std::int16_t mode_ = 0;
    bool flags_[6] = {};
    std::vector<unsigned char> image_;
    std::uint16_t readPhysAddr_ = 0;
    std::vector<unsigned char> readImage_;
    bool readOut_ = false;
    std::string lastError_;
    TZsFehler lastCause_ = TZsFehler::Keiner;
    std::string lastCauseDetail_;
    int lastCauseErrno_ = 0;
};
