// The test peer of the serial download: plays the display unit at the other
// end of a pseudo-terminal, keeping the address and the image it got. Its
// logic (bytes in, answer bytes out) is apart from the line, so that the
// fuzz target can feed it directly.
#pragma once

#include "platform/zielsystem/SerialProtocol.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TRs232PeerLogic {
public:
    // How the unit behaves: as it should, or in one of the ways a line or a
    // unit can fail.
    enum class TMode { Normal, Silent, Garbage, RefuseAll, ShortFrames, HangUp };

    TMode Mode = TMode::Normal;
    std::uint16_t Address = 0;
    std::vector<unsigned char> Image;  // the last whole image taken
    int Downloads = 0;                 // images taken
    int Frames = 0;                    // frames received (good or bad)

    // Takes received bytes; answers what goes back.
    std::vector<unsigned char> Feed(const unsigned char* data, std::size_t size);

private:
    std::vector<unsigned char> Answer(const serial::TFrame& frame);
    serial::TReceiver receiver_;
    bool hasLast_ = false;
    unsigned char lastSeq_ = 0;
    std::vector<unsigned char> lastAnswer_;
    bool receiving_ = false;
    std::uint32_t expected_ = 0;
    std::vector<unsigned char> buffer_;
};

class TRs232Peer {
public:
    explicit TRs232Peer(TRs232PeerLogic::TMode mode = TRs232PeerLogic::TMode::Normal);
    ~TRs232Peer();
    TRs232Peer(const TRs232Peer&) = delete;
    TRs232Peer& operator=(const TRs232Peer&) = delete;

    // The device the program opens (the pseudo-terminal's slave).
    const std::string& Device() const { return device_; }
    bool Ok() const { return master_ >= 0; }

    // What the unit holds now.
    std::vector<unsigned char> Image();
    std::uint16_t Address();
    int Downloads();
    int Frames();
    // Every image taken, in order.
    std::vector<std::vector<unsigned char>> Images();

private:
    void Run();
    int master_ = -1;
    int slave_ = -1;  // held open so that the line never hangs up between two opens
    std::string device_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    TRs232PeerLogic logic_;
    std::vector<std::vector<unsigned char>> images_;
    std::thread thread_;
};
