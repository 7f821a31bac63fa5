/*
 * Plays the display unit at the far end of a serial download, in two layers. TRs232PeerLogic turns
 * received bytes into answer bytes: its receiver cuts frames from the stream, and Answer acts on
 * each by type. P sets the address, R reports the held image, S announces a length, D appends
 * data, and E checks and takes the image. The mode can then silence, garble or halve the answer.
 * TRs232Peer owns a pseudo-terminal and a thread that reads its master side, passes the bytes to
 * the logic under mutex_ and writes the answer back; every getter takes the same mutex.
 */
#include "tests/platform/Rs232Peer.h"

#include "platform/compiler/DeviceImage.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

// The most a unit takes; a larger announced image is refused.
constexpr std::uint32_t MaxImage = 16u << 20;

// Every short answer is two bytes, the code and the sequence number of the frame it answers; only
// R replies with a whole encoded frame.
std::vector<unsigned char> Reply(unsigned char code, unsigned char seq) { return {code, seq}; }

}  // namespace

std::vector<unsigned char> TRs232PeerLogic::Answer(const serial::TFrame& f)
{
    using serial::Ack;
    using serial::Nak;
    // RefuseAll answers before the repeat check and stores no last answer, so every frame,
    // repeated or not, is refused.
    if (Mode == TMode::RefuseAll)
        return Reply(Nak, f.Seq);
    // A repeated frame: its answer was lost, so it is given again.
    if (hasLast_ && f.Seq == lastSeq_)
        return lastAnswer_;
    std::vector<unsigned char> answer;
    switch (f.Type) {
    case 'P':
        if (f.Payload.size() != 2)
            return Reply(Nak, f.Seq);
        // The address is two payload bytes, low byte first: payload {0x34, 0x12} gives 0x1234.
        Address = static_cast<std::uint16_t>(f.Payload[0] | (f.Payload[1] << 8));
        answer = Reply(Ack, f.Seq);
        break;
    case 'R': {
        if (!f.Payload.empty())
            return Reply(Nak, f.Seq);
        // The reply frame of type 'r' carries the address (2 bytes), the image size and its CRC-32
        // (4 bytes each), 10 payload bytes in all; before any download the size is 0.
        serial::TFrame r;
        r.Type = 'r';
        r.Seq = f.Seq;
        dvim::TImageWriter w;
        w.U16(Address);
        w.U32(static_cast<std::uint32_t>(Image.size()));
        w.U32(dvim::Crc32(Image.data(), Image.size()));
        r.Payload = w.Data();
        answer = serial::Encode(r);
        break;
    }
    case 'S':
        // More than 16 MiB is refused; a new S drops whatever partial data an earlier S had
        // gathered.
        if (f.Payload.size() != 4 || dvim::ReadU32(f.Payload.data()) > MaxImage)
            return Reply(Nak, f.Seq);
        expected_ = dvim::ReadU32(f.Payload.data());
        buffer_.clear();
        receiving_ = true;
        answer = Reply(Ack, f.Seq);
        break;
    case 'D':
        // D before S is refused, and so is data past the announced length rather than being cut; a
        // refused D leaves the buffer as it was.
        if (!receiving_ || buffer_.size() + f.Payload.size() > expected_)
            return Reply(Nak, f.Seq);
        buffer_.insert(buffer_.end(), f.Payload.begin(), f.Payload.end());
        answer = Reply(Ack, f.Seq);
        break;
    case 'E':
        // The image is taken only when exactly the announced length arrived and the image check
        // passes; on a refusal receiving_ stays on, so more D frames or a new S may follow.
        if (!receiving_ || !f.Payload.empty() || buffer_.size() != expected_ ||
            !dvim::CheckImage(buffer_.data(), buffer_.size()))
            return Reply(Nak, f.Seq);
        Image = buffer_;
        receiving_ = false;
        // Run compares this count before and after Feed to copy each newly taken image into its
        // list.
        ++Downloads;
        answer = Reply(Ack, f.Seq);
        break;
    default:
        return Reply(Nak, f.Seq);
    }
    // Only accepted frames reach here, since every Nak returns early; a refused frame never
    // becomes the remembered one, so its repeat is judged afresh.
    hasLast_ = true;
    lastSeq_ = f.Seq;
    lastAnswer_ = answer;
    return answer;
}

std::vector<unsigned char> TRs232PeerLogic::Feed(const unsigned char* data, std::size_t size)
{
    std::vector<unsigned char> out;
    for (std::size_t i = 0; i < size; ++i) {
        // Bytes go to the receiver one at a time; only a finished frame, good or bad, brings an
        // answer, so bytes of a frame in progress give nothing back.
        const auto event = receiver_.Feed(data[i]);
        if (event != serial::TReceiver::TEvent::Frame && event != serial::TReceiver::TEvent::BadFrame)
            continue;
        ++Frames;
        // A bad frame is answered Nak with the sequence number the receiver read, without passing
        // through Answer, so the repeat memory is untouched.
        std::vector<unsigned char> answer = event == serial::TReceiver::TEvent::Frame
                                                ? Answer(receiver_.Frame())
                                                : Reply(serial::Nak, receiver_.Seq());
        // The mode works on the answer after the logic has updated its state, so address, image
        // and repeat memory still change while the line misbehaves. Silent and HangUp send
        // nothing, Garbage sends six fixed bytes, and ShortFrames sends the first half, so a
        // 2-byte Ack goes out as 1 byte.
        switch (Mode) {
        case TMode::Silent:
        case TMode::HangUp:
            answer.clear();
            break;
        case TMode::Garbage:
            answer = {'?', 0xFF, 0x00, 'x', 0x7F, 'q'};
            break;
        case TMode::ShortFrames:
            answer.resize(answer.size() / 2);
            break;
        default:
            break;
        }
        out.insert(out.end(), answer.begin(), answer.end());
    }
    return out;
}

TRs232Peer::TRs232Peer(TRs232PeerLogic::TMode mode)
{
    logic_.Mode = mode;
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal; on any
    // failure master_ stays -1, Ok() is false and no thread starts.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0)
        return;
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        ::close(master_);
        master_ = -1;
        return;
    }
    device_ = ::ptsname(master_);
    // The slave side is set raw so no echo or character translation alters frame bytes; if its
    // open or tcgetattr fails the line keeps its settings.
    slave_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (slave_ >= 0 && ::tcgetattr(slave_, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slave_, TCSANOW, &tio);
    }
    // The thread starts last, once master_ and slave_ are set, since Run uses them at once.
    thread_ = std::thread([this] { Run(); });
}

TRs232Peer::~TRs232Peer()
{
    // Run sees stop_ within one 20 ms poll, so the join waits at most about that long; HangUp has
    // already closed the descriptors and set them to -1, so the checks below skip them.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
}

void TRs232Peer::Run()
{
    while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        // A 20 ms timeout instead of a blocking read lets the loop notice stop_.
        const int ready = ::poll(&p, 1, 20);
        if (ready <= 0 || !(p.revents & POLLIN))
            continue;
        unsigned char buffer[512];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        std::vector<unsigned char> answer;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // HangUp acts on the first bytes read, without feeding them: both sides are closed and
            // the thread ends, so Frames stays 0 and the getters keep working.
            if (logic_.Mode == TRs232PeerLogic::TMode::HangUp) {
                // The unit goes away: the line hangs up for whoever has it open.
                ::close(slave_);
                slave_ = -1;
                ::close(master_);
                master_ = -1;
                return;
            }
            const int before = logic_.Downloads;
            // The answer is written after the lock is released, so getters never wait on a slow
            // write.
            answer = logic_.Feed(buffer, static_cast<std::size_t>(n));
            if (logic_.Downloads != before)
                images_.push_back(logic_.Image);
        }
        std::size_t done = 0;
        // write may take only part of the answer; the loop continues until all is sent and gives
        // up on an error.
        while (done < answer.size()) {
            const ssize_t w = ::write(master_, answer.data() + done, answer.size() - done);
            if (w <= 0)
                break;
            done += static_cast<std::size_t>(w);
        }
    }
}

// Each getter returns a copy taken under the mutex, consistent with one point of the thread's
// progress.
std::vector<unsigned char> TRs232Peer::Image()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return logic_.Image;
}

std::uint16_t TRs232Peer::Address()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return logic_.Address;
}

int TRs232Peer::Downloads()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return logic_.Downloads;
}

int TRs232Peer::Frames()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return logic_.Frames;
}

std::vector<std::vector<unsigned char>> TRs232Peer::Images()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return images_;
}
