// The framed protocol of the transfer library on a serial line (medium 4).
//
// Every request of the program is one frame:
//   0x02 (start), type, sequence number, payload length n, n payload bytes,
//   checksum (the two's complement of the sum of type, sequence, length and
//   payload, so that all of them and the checksum add up to 0 modulo 256).
// A frame is at most the client buffer size long (SetClientBufferSize; at
// least 6 so that a frame can carry a byte), so n <= buffer size - 5.
// The unit answers each frame with
//   0x06 sequence     acknowledged (done)
//   0x15 sequence     refused (bad checksum, out of order, not possible now)
// or, for a read-out, with a frame of type 'r' and the same sequence number.
// The program waits TimeoutMs for an answer; a refusal, a silence or an
// answer that makes no sense repeats the frame, at most MaxRetries times,
// then the transfer fails. The unit acknowledges a repeated frame (same
// sequence number as the last one it took) again without taking it twice.
//
// Frame types (numbers little-endian):
//   'P' program the physical address: u16 address
//   'R' read out; answer 'r': u16 programmed address, u32 length and u32
//       CRC-32 of the image the unit holds (0 and 0 when none)
//   'S' start a download: u32 length of the image
//   'D' the next piece of the image
//   'E' end of the download: the unit checks the image it got (length and
//       CRC of its header, DeviceImage.h) and acknowledges only a whole one,
//       which then replaces the image it held
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace serial {

inline constexpr unsigned char Stx = 0x02;
inline constexpr unsigned char Ack = 0x06;
inline constexpr unsigned char Nak = 0x15;
inline constexpr std::size_t FrameOverhead = 5;
inline constexpr std::size_t MinBufferSize = FrameOverhead + 1;
inline constexpr std::size_t MaxBufferSize = FrameOverhead + 255;
inline constexpr int MaxRetries = 3;

struct TFrame {
    unsigned char Type = 0;
    unsigned char Seq = 0;
    std::vector<unsigned char> Payload;
};

std::vector<unsigned char> Encode(const TFrame& frame);

// Takes received bytes one at a time and yields whole frames and answers.
// Bytes outside a frame that are no answer are skipped; a frame with a bad
// checksum is reported as such, so that the receiver can refuse it.
class TReceiver {
public:
    enum class TEvent { None, Frame, BadFrame, Ack, Nak };
    // Feeds one byte; answers what it completed.
    TEvent Feed(unsigned char byte);
    const TFrame& Frame() const { return frame_; }
    // The sequence number of the last Ack, Nak or (bad) frame.
    unsigned char Seq() const { return seq_; }
    void Reset();

private:
    enum class TState { Idle, AckSeq, NakSeq, Type, Seq, Length, Payload, Checksum } state_ = TState::Idle;
    TFrame frame_;
    unsigned char seq_ = 0;
    std::size_t length_ = 0;
    unsigned sum_ = 0;
};

}  // namespace serial
