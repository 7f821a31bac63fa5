// The RS232 download of a device image over a pseudo-terminal to the test
// peer: the transfer object (frames of 16 bytes, acknowledgement, time-out
// and retries) against a bare loop that writes the same frames there and
// waits for each acknowledgement. Prints both throughputs and their ratio.
// Arguments: rounds (default 5) and the image size in bytes (default 180000,
// about the image of the largest device, bench_compiler).
#include "platform/compiler/DeviceImage.h"
#include "platform/zielsystem/SerialProtocol.h"
#include "platform/zielsystem/Zielsystem.h"
#include "tests/platform/Rs232Peer.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed time since t0 on the steady clock, in seconds as a double; each round's download time
// comes from this.
double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Builds an image of `size` bytes: BeginImage writes the header, then each offset from HeaderSize
// up to size gets the byte (i * 31) & 0xFF, so offset 100 gives 3100 & 255 = 28, and FinishImage
// completes it. Precondition: size is at least HeaderSize, which main ensures.
std::vector<unsigned char> MakeImage(std::size_t size)
{
    dvim::TImageWriter w;
    dvim::BeginImage(w);
    for (std::size_t i = dvim::HeaderSize; i < size; ++i)
        w.U8((i * 31) & 0xFF);
    dvim::FinishImage(w);
    return w.Data();
}

// The same frames as the transfer object sends, each answered before the
// next goes: no time-out, no retries, no progress.
bool BareLoop(const std::string& device, const std::vector<unsigned char>& image)
{
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal; a failed open
    // makes the whole loop fail.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return false;
    // Raw mode stops the terminal driver from echoing, translating or line-buffering, any of which
    // would alter the frame bytes or hold them back.
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    // Shared by every exchange and pre-incremented, so the size frame carries 1, the first data
    // frame 2, and the value wraps after 255.
    unsigned char seq = 0;
    // Sends one frame and blocks until two answer bytes arrive. It succeeds only if they are Ack
    // and this frame's sequence number; a short write, end of file or read error fails at once.
    auto exchange = [&](unsigned char type, std::vector<unsigned char> payload) {
        serial::TFrame f;
        f.Type = type;
        f.Seq = ++seq;
        f.Payload = std::move(payload);
        const auto bytes = serial::Encode(f);
        if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            return false;
        unsigned char answer[2];
        std::size_t got = 0;
        // read may deliver one byte at a time, so it loops until both answer bytes are in.
        while (got < 2) {
            const ssize_t n = ::read(fd, answer + got, 2 - got);
            if (n <= 0)
                return false;
            got += static_cast<std::size_t>(n);
        }
        return answer[0] == serial::Ack && answer[1] == f.Seq;
    };
    const auto size = static_cast<std::uint32_t>(image.size());
    // The size goes low byte first: 180000 = 0x0002BF20 is sent as 0x20, 0xBF, 0x02, 0x00.
    bool ok = exchange('S', {static_cast<unsigned char>(size), static_cast<unsigned char>(size >> 8),
                        static_cast<unsigned char>(size >> 16), static_cast<unsigned char>(size >> 24)});
    // Eleven payload bytes per data frame and the rest in the last one: 180000 bytes make 16364
    // frames, the last holding 7. The first failed exchange ends the loop.
    for (std::size_t at = 0; ok && at < image.size(); at += 11)
        ok = exchange('D', std::vector<unsigned char>(image.begin() + at,
                                                      image.begin() + std::min(image.size(), at + 11)));
    // The empty end frame is sent only if every earlier exchange succeeded.
    ok = ok && exchange('E', {});
    ::close(fd);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    // At least one round, even when argv[1] is 0 or not a number.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::size_t size = argc > 2 ? static_cast<std::size_t>(std::atol(argv[2])) : 180000;
    const std::vector<unsigned char> image = MakeImage(std::max<std::size_t>(size, dvim::HeaderSize));
    // Each kind keeps its fastest round; 1e30 makes any real time replace the start value.
    double transfer = 1e30, bare = 1e30;
    for (int i = 0; i < rounds; ++i) {
        {
            // A fresh peer each round, and its device is put into the environment before the
            // transfer object is built.
            TRs232Peer peer;
            setenv("DOVRA_RS232_DEVICE", peer.Device().c_str(), 1);
            TQeltoZielsystem t(nullptr, nullptr);
            t.SetMedium(mdRs232);
            t.SetClientBufferSize(16);
            t.SetDownloadImage(image);
            // The read-out runs before t0, so only Download is timed.
            if (!t.Auslesen()) {
                std::printf("read-out failed: %s\n", t.LastError().c_str());
                return 1;
            }
            const auto t0 = Clock::now();
            // Success needs both Download's result and a byte-for-byte match of the image the peer
            // received.
            if (!t.Download() || peer.Image() != image) {
                std::printf("transfer failed: %s\n", t.LastError().c_str());
                return 1;
            }
            transfer = std::min(transfer, Seconds(t0));
        }
        {
            TRs232Peer peer;
            // This time also covers opening and configuring the terminal inside BareLoop.
            const auto t0 = Clock::now();
            if (!BareLoop(peer.Device(), image) || peer.Image() != image) {
                std::printf("bare loop failed\n");
                return 1;
            }
            bare = std::min(bare, Seconds(t0));
        }
    }
    const double kb = static_cast<double>(image.size()) / 1024.0;
    std::printf("RS232 download over a pseudo-terminal: image %zu bytes, frames of 16 bytes, best of %d\n",
                image.size(), rounds);
    std::printf("  transfer object: %.1f KiB/s\n", kb / transfer);
    std::printf("  bare frame loop: %.1f KiB/s\n", kb / bare);
    std::printf("    (the floor sends the same frames, each answered before the next: no time-out, no retries,\n"
                "    no progress)\n");
    // Bare time over transfer time is the transfer's throughput as a share of the bare one: 2 s
    // bare and 4 s transfer give 0.50.
    std::printf("  ratio transfer / bare: %.2f (target: at least 0.5)\n", bare / transfer);
    return 0;
}
