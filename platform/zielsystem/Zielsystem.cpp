/*
 * Carries out three transfer steps, programming a physical address, reading a unit out and
 * downloading its image, either through the host link or over a serial line, as medium_ says at
 * each call. Each public step first clears the last failure, then calls the host link or its
 * Serial counterpart. Every failure goes through Fail, which records text, cause, detail and errno
 * and returns false. On the serial line each step opens the port anew with SerialOpen, sends its
 * frames through SerialRequest and closes the port when its TLine goes out of scope. Download
 * needs a successful Auslesen on this object first, and an image from SetDownloadImage.
 */
#include "platform/zielsystem/Zielsystem.h"

#include "platform/ets2cdi/Ets2Cdi.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

TQeltoZielsystem::TQeltoZielsystem(TEts2Cdi* link, TEtsDeviceParam* deviceParam)
    : link_(link), deviceParam_(deviceParam)
{
}

TQeltoZielsystem::~TQeltoZielsystem() = default;

void TQeltoZielsystem::ClearError()
{
    lastError_.clear();
    lastCause_ = TZsFehler::Keiner;
    lastCauseDetail_.clear();
    lastCauseErrno_ = 0;
}

void TQeltoZielsystem::SetFlags(bool all, bool params, bool scenes, bool rtrTimes, bool times1, bool times2)
{
    // The index order 0 to 5 is the one GetFlags hands back.
    const bool f[6] = {all, params, scenes, rtrTimes, times1, times2};
    for (int i = 0; i < 6; ++i)
        flags_[i] = f[i];
}

void TQeltoZielsystem::GetFlags(bool flags[6]) const
{
    for (int i = 0; i < 6; ++i)
        flags[i] = flags_[i];
}

// Returns false so that each failure site can read return Fail(...); each call replaces the whole
// previous failure, so only the last cause is kept.
bool TQeltoZielsystem::Fail(const std::string& text, TZsFehler cause, const std::string& detail, int systemError)
{
    lastError_ = text;
    lastCause_ = cause;
    lastCauseDetail_ = detail;
    lastCauseErrno_ = systemError;
    return false;
}

bool TQeltoZielsystem::ProgPhysAddress()
{
    ClearError();
    // The serial path is taken before the host checks, so a serial line needs neither link_ nor
    // deviceId_.
    if (medium_ == mdRs232)
        return SerialProgPhysAddress();
    if (medium_ != mdEts)
        return Fail("Die physikalische Adresse kann nur über den Bus programmiert werden.");
    if (!link_ || deviceId_ <= 0)
        return Fail("Kein Gerät für die Programmierung angegeben.");
    if (!link_->CoProgramPhysAddress(static_cast<std::int32_t>(deviceId_), newPhysAddr_))
        return Fail("Die physikalische Adresse wurde nicht programmiert.");
    return true;
}

bool TQeltoZielsystem::Auslesen()
{
    ClearError();
    // The read-out state is reset before any attempt, so a failed Auslesen leaves readOut_ false
    // and blocks a following Download.
    readOut_ = false;
    readImage_.clear();
    readPhysAddr_ = 0;
    if (medium_ == mdRs232)
        return SerialAuslesen();
    if (medium_ != mdEts)
        return Fail("Das Gerät kann nur über den Bus ausgelesen werden.");
    if (!link_ || deviceId_ <= 0)
        return Fail("Kein Gerät zum Auslesen angegeben.");
    if (!link_->CoReadDownloadState(static_cast<std::int32_t>(deviceId_), &readPhysAddr_, &readImage_))
        return Fail("Das Gerät antwortet nicht.");
    readOut_ = true;
    return true;
}

bool TQeltoZielsystem::Download()
{
    ClearError();
    if (medium_ == mdRs232)
        return SerialDownload();
    if (medium_ != mdEts)
        return Fail("Der Download ist nur über den Bus möglich.");
    if (!link_ || deviceId_ <= 0)
        return Fail("Kein Gerät für den Download angegeben.");
    // readOut_ is set only by a successful Auslesen or SerialAuslesen on this object.
    if (!readOut_)
        return Fail("Das Gerät wurde vor dem Download nicht ausgelesen.");
    if (image_.empty())
        return Fail("Es gibt keine übersetzten Gerätedaten für den Download.");
    if (!link_->CoDownloadApplication(static_cast<std::int32_t>(deviceId_), image_.data(),
                                      static_cast<unsigned long>(image_.size())))
        return Fail("Der Download in das Gerät ist fehlgeschlagen.");
    return true;
}

// ---- Serial line ----------------------------------------------------------------

namespace {

// Maps the supported baud rates to termios constants; B0 marks any other rate, which SerialOpen
// refuses.
speed_t Speed(int baudrate)
{
    switch (baudrate) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;
    }
}

// Closes the line on every way out.
struct TLine {
    int fd = -1;
    ~TLine()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Writes until every byte is out; the line is opened non-blocking, so EAGAIN means the output is
// full, and the loop waits up to TimeoutMs for room before it tries again.
bool WriteAll(int fd, const std::vector<unsigned char>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            // A unit that takes nothing within the time-out hangs the line.
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, TQeltoZielsystem::TimeoutMs) <= 0)
                return false;
            continue;
        }
        // A write of zero bytes or any other error ends the request.
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string TQeltoZielsystem::SerialDevice(int comPort)
{
    // The environment variable wins over the port number, even for a port below 1; otherwise COM 1
    // is /dev/ttyS0 and COM 2 is /dev/ttyS1.
    if (const char* device = std::getenv("DOVRA_RS232_DEVICE"); device && *device)
        return device;
    if (comPort < 1)
        return {};
    return "/dev/ttyS" + std::to_string(comPort - 1);
}

bool TQeltoZielsystem::SerialOpen(int& fd)
{
    // With 5 bytes of frame overhead, a buffer below 6 could not carry a single payload byte.
    if (clientBufferSize_ < serial::MinBufferSize)
        return Fail("Der Puffer des Geräts ist zu klein für die Übertragung.", TZsFehler::Puffer,
                    std::to_string(clientBufferSize_));
    const speed_t speed = Speed(rs232_.Baudrate);
    if (speed == B0)
        return Fail("Die Baudrate " + std::to_string(rs232_.Baudrate) + " wird nicht unterstützt.", TZsFehler::Baudrate,
                    std::to_string(rs232_.Baudrate));
    const std::string device = SerialDevice(rs232_.ComPort);
    if (device.empty())
        return Fail("Ungültige COM-Schnittstelle " + std::to_string(rs232_.ComPort) + ".", TZsFehler::ComPort,
                    std::to_string(rs232_.ComPort));
    // A plain file or a folder named as the port is no line to a unit:
    // written to, a file would take the frames and answer with its end, as
    // a line that hung up does.
    auto keineSchnittstelle = [&] {
        return Fail("„" + device + "“ ist keine serielle Schnittstelle.", TZsFehler::KeineSchnittstelle, device);
    };
    // Only a path that exists and is no character device is refused here; a missing path goes on
    // to open, which reports its errno.
    if (struct stat st{}; ::stat(device.c_str(), &st) == 0 && !S_ISCHR(st.st_mode))
        return keineSchnittstelle();
    // Non-blocking so that neither reads nor writes stall; every wait goes through poll with its
    // own time-out.
    fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int why = errno;
        return Fail("Die Schnittstelle " + device + " kann nicht geöffnet werden: " + std::strerror(why),
                    TZsFehler::Schnittstelle, device, why);
    }
    // A character device that is no terminal (/dev/null) has no line
    // settings either.
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        const int why = errno;
        ::close(fd);
        fd = -1;
        // These two errno values mean the device takes no terminal settings, so it is reported as
        // no serial line rather than as a failure to open.
        if (why == ENOTTY || why == EINVAL)
            return keineSchnittstelle();
        return Fail("Die Schnittstelle " + device + " kann nicht geöffnet werden: " + std::strerror(why),
                    TZsFehler::Schnittstelle, device, why);
    }
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    // Raw mode passes every byte unchanged, CLOCAL ignores the modem control lines and CREAD turns
    // the receiver on; the flush after the settings drops input left from before, so it cannot be
    // taken for an answer to the first frame.
    tio.c_cflag |= CLOCAL | CREAD;
    ::tcsetattr(fd, TCSANOW, &tio);
    ::tcflush(fd, TCIFLUSH);
    return true;
}

bool TQeltoZielsystem::SerialRequest(int fd, unsigned char type, std::vector<unsigned char> payload,
                                     serial::TFrame* answer)
{
    serial::TFrame frame;
    frame.Type = type;
    // The number is taken once per request, before the retry loop, so every repeat carries the
    // same number and the unit can tell it from a new frame; it wraps from 255 to 0.
    frame.Seq = ++seq_;
    frame.Payload = std::move(payload);
    const std::vector<unsigned char> bytes = serial::Encode(frame);
    bool abgelehnt = false, geantwortet = false;
    // Attempt 0 is the first send and MaxRetries more follow, so with MaxRetries 3 a frame is
    // written at most 4 times.
    for (int attempt = 0; attempt <= serial::MaxRetries; ++attempt) {
        // Cancelling is checked only before each send, not while the answer is awaited.
        if (progress_ && static_cast<IZielsystemProgress*>(progress_)->Cancelled())
            return Fail("Die Übertragung wurde abgebrochen.", TZsFehler::Abgebrochen);
        if (!WriteAll(fd, bytes))
            return Fail("Die Schnittstelle kann nicht beschrieben werden.", TZsFehler::Unterbrochen);
        // What the unit gave back to this attempt: the cause when it is the last.
        abgelehnt = false;
        geantwortet = false;
        // A fresh receiver for each attempt, so half a frame from an earlier attempt cannot join
        // the bytes of this one.
        serial::TReceiver receiver;
        // Each attempt has its own deadline; the time left is recomputed before every poll, so
        // bytes that keep arriving do not stretch the wait past TimeoutMs.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
        bool repeat = false;
        while (!repeat) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                break;
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                break;
            // A hang-up or error ends the request only when nothing is left to read; with POLLIN
            // the last bytes are read first, and a later read of 0 ends it.
            if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
                if (!(p.revents & POLLIN))
                    return Fail("Die Verbindung zum Gerät ist unterbrochen.", TZsFehler::Unterbrochen);
            }
            unsigned char buffer[256];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                return Fail("Die Verbindung zum Gerät ist unterbrochen.", TZsFehler::Unterbrochen);
            // Any bytes count, even those the receiver skips, so a line with noise ends as
            // Unverstaendlich rather than KeineAntwort.
            geantwortet = true;
            for (ssize_t i = 0; i < n && !repeat; ++i) {
                switch (receiver.Feed(buffer[i])) {
                case serial::TReceiver::TEvent::Ack:
                    // When a frame is expected as the answer, an acknowledgement does not end the
                    // request, even with the right number.
                    if (receiver.Seq() == frame.Seq && !answer)
                        return true;
                    break;  // an old acknowledgement: wait on
                case serial::TReceiver::TEvent::Nak:
                    // A refusal with another number belongs to an older frame and is ignored.
                    if (receiver.Seq() == frame.Seq)
                        repeat = abgelehnt = true;
                    break;
                case serial::TReceiver::TEvent::Frame:
                    // The answer's type is the request's type plus 0x20, so 'R' is answered by
                    // 'r'; frames with another number or type are passed over.
                    if (answer && receiver.Frame().Seq == frame.Seq && receiver.Frame().Type == type + 0x20) {
                        *answer = receiver.Frame();
                        return true;
                    }
                    break;
                case serial::TReceiver::TEvent::BadFrame:
                    // A frame with a bad checksum repeats the request, whatever its number.
                    repeat = true;
                    break;
                case serial::TReceiver::TEvent::None:
                    break;
                }
            }
        }
        ::tcflush(fd, TCIFLUSH);
    }
    // The cause comes from the last attempt only: a refusal counts before an unreadable answer,
    // and that before silence.
    if (abgelehnt)
        return Fail("Das Gerät nimmt die Daten nicht an.", TZsFehler::Abgelehnt);
    if (geantwortet)
        return Fail("Das Gerät antwortet nicht verständlich.", TZsFehler::Unverstaendlich);
    return Fail("Das Gerät antwortet nicht.", TZsFehler::KeineAntwort);
}

bool TQeltoZielsystem::SerialProgPhysAddress()
{
    TLine line;
    if (!SerialOpen(line.fd))
        return false;
    // The address goes low byte first.
    return SerialRequest(line.fd, 'P', {static_cast<unsigned char>(newPhysAddr_ & 0xFF),
                                        static_cast<unsigned char>(newPhysAddr_ >> 8)});
}

bool TQeltoZielsystem::SerialAuslesen()
{
    TLine line;
    if (!SerialOpen(line.fd))
        return false;
    serial::TFrame answer;
    if (!SerialRequest(line.fd, 'R', {}, &answer))
        return false;
    // An 'r' answer holds a u16 address, a u32 length and a u32 CRC, 10 bytes; only the address is
    // taken, low byte first, so 0x34 0x12 gives 0x1234.
    if (answer.Payload.size() != 10)
        return Fail("Das Gerät antwortet nicht verständlich.", TZsFehler::Unverstaendlich);
    readPhysAddr_ = static_cast<std::uint16_t>(answer.Payload[0] | (answer.Payload[1] << 8));
    readOut_ = true;
    return true;
}

bool TQeltoZielsystem::SerialDownload()
{
    if (!readOut_)
        return Fail("Das Gerät wurde vor dem Download nicht ausgelesen.");
    if (image_.empty())
        return Fail("Es gibt keine übersetzten Gerätedaten für den Download.");
    // The start frame carries the length as a u32, so a larger image could not be announced.
    if (image_.size() > 0xFFFFFFFFu)
        return Fail("Die Gerätedaten sind zu groß für den Download.");
    TLine line;
    if (!SerialOpen(line.fd))
        return false;
    auto u32 = [](std::uint32_t v) {
        return std::vector<unsigned char>{static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    };
    const auto total = static_cast<std::uint32_t>(image_.size());
    // The start frame announces the total length; no piece is sent when it fails.
    if (!SerialRequest(line.fd, 'S', u32(total)))
        return false;
    // Each 'D' frame carries the unit's buffer size, capped at the 260-byte longest frame, less 5
    // bytes of overhead: a buffer of 64 gives 59, so a 150-byte image goes as 59, 59 and 32 bytes.
    const std::size_t piece =
        std::min<std::size_t>(clientBufferSize_, serial::MaxBufferSize) - serial::FrameOverhead;
    auto* progress = static_cast<IZielsystemProgress*>(progress_);
    for (std::size_t at = 0; at < image_.size(); at += piece) {
        const std::size_t n = std::min(piece, image_.size() - at);
        if (!SerialRequest(line.fd, 'D', std::vector<unsigned char>(image_.begin() + at, image_.begin() + at + n)))
            return false;
        // Progress is reported after each acknowledged piece, as bytes done out of the total.
        if (progress)
            progress->SetProgress(static_cast<unsigned>(at + n), total);
    }
    if (!SerialRequest(line.fd, 'E', {})) {
        // A refused end: the unit checked the image it got and keeps its old one.
        if (lastCause_ == TZsFehler::Abgelehnt)
            return Fail("Das Gerät hat die Gerätedaten nicht vollständig erhalten.", TZsFehler::Unvollstaendig);
        // Any other failure of the end frame keeps the cause that SerialRequest recorded.
        return false;
    }
    return true;
}
