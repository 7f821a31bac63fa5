// Helpers the device benchmarks share: the clock and its microseconds, the
// records of a device.
#pragma once

#include "devicedata/DevInst.h"

#include <chrono>
#include <cstddef>

namespace benchutil {

using Clock = std::chrono::steady_clock;

inline double Micros(Clock::time_point t0, Clock::time_point t1)
{
    return std::chrono::duration<double, std::micro>(t1 - t0).count();
}

// The records of the device, over all its systems.
inline std::size_t RecordCount(TDeviceInstanz& dev)
{
    std::size_t n = 0;
    for (auto& [system, map] : dev.DataMapSystem)
        if (map)
            n += map->size();
    return n;
}

}  // namespace benchutil
