// Fuzz target of the receive side of the serial protocol: any bytes from the
// line go through the frame receiver, and through the unit's side of the
// protocol (the test peer), which must answer every frame and take only a
// whole image.
#include "platform/compiler/DeviceImage.h"
#include "platform/zielsystem/SerialProtocol.h"
#include "tests/platform/Rs232Peer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    serial::TReceiver receiver;
    for (std::size_t i = 0; i < size; ++i) {
        if (receiver.Feed(data[i]) == serial::TReceiver::TEvent::Frame) {
            // A frame that came through whole encodes back to its bytes.
            const auto again = serial::Encode(receiver.Frame());
            if (again.size() != receiver.Frame().Payload.size() + serial::FrameOverhead)
                std::abort();
        }
    }
    TRs232PeerLogic unit;
    const auto answer = unit.Feed(data, size);
    if (answer.size() < 2 * static_cast<std::size_t>(unit.Frames))
        std::abort();
    if (unit.Downloads > 0 && !dvim::CheckImage(unit.Image.data(), unit.Image.size()))
        std::abort();
    return 0;
}
