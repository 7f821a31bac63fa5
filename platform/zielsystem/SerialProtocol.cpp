/*
 * Builds and parses the bytes of the serial protocol: Encode turns one frame into start byte,
 * header, payload and checksum, and TReceiver is a state machine that takes one byte at a time and
 * rebuilds frames and the two-byte acknowledgements.
 */
#include "platform/zielsystem/SerialProtocol.h"

namespace serial {

std::vector<unsigned char> Encode(const TFrame& frame)
{
    std::vector<unsigned char> out;
    out.reserve(frame.Payload.size() + FrameOverhead);
    const auto length = static_cast<unsigned char>(frame.Payload.size());
    out.push_back(Stx);
    out.push_back(frame.Type);
    out.push_back(frame.Seq);
    out.push_back(length);
    unsigned sum = frame.Type + frame.Seq + length;
    for (unsigned char b : frame.Payload) {
        out.push_back(b);
        sum += b;
    }
    // The checksum is the two's complement of the low byte of the sum: type 0x50, seq 1, length 2
    // and payload 0x34 0x12 add up to 0x99, which gives 0x67, and 0x99 + 0x67 = 0x100, or 0 modulo
    // 256.
    out.push_back(static_cast<unsigned char>((0x100 - (sum & 0xFF)) & 0xFF));
    return out;
}

void TReceiver::Reset()
{
    state_ = TState::Idle;
    frame_ = TFrame{};
    length_ = 0;
    sum_ = 0;
}

TReceiver::TEvent TReceiver::Feed(unsigned char byte)
{
    switch (state_) {
    case TState::Idle:
        // A byte that starts nothing is skipped, so noise between frames is dropped.
        if (byte == Stx)
            state_ = TState::Type;
        else if (byte == Ack)
            state_ = TState::AckSeq;
        else if (byte == Nak)
            state_ = TState::NakSeq;
        return TEvent::None;
    case TState::AckSeq:
        seq_ = byte;
        state_ = TState::Idle;
        return TEvent::Ack;
    case TState::NakSeq:
        seq_ = byte;
        state_ = TState::Idle;
        return TEvent::Nak;
    case TState::Type:
        // The previous frame is cleared only here, so Frame() keeps its content until the type
        // byte of the next frame arrives.
        frame_ = TFrame{};
        frame_.Type = byte;
        sum_ = byte;
        state_ = TState::Seq;
        return TEvent::None;
    case TState::Seq:
        // The number is also kept in seq_, so Seq() reports it even when the checksum then fails.
        frame_.Seq = seq_ = byte;
        sum_ += byte;
        state_ = TState::Length;
        return TEvent::None;
    case TState::Length:
        length_ = byte;
        sum_ += byte;
        // A length of 0 skips the payload state.
        state_ = length_ == 0 ? TState::Checksum : TState::Payload;
        return TEvent::None;
    case TState::Payload:
        frame_.Payload.push_back(byte);
        sum_ += byte;
        if (frame_.Payload.size() == length_)
            state_ = TState::Checksum;
        return TEvent::None;
    case TState::Checksum:
        state_ = TState::Idle;
        return ((sum_ + byte) & 0xFF) == 0 ? TEvent::Frame : TEvent::BadFrame;
    }
    return TEvent::None;
}

}  // namespace serial
