// Every record of a device as its line: what "nothing changed" compares in
// the device tests and the fuzz targets.
#pragma once

#include "devicedata/DevInst.h"

#include <set>
#include <string>

inline std::multiset<std::string> RecordLines(const TDeviceInstanz& device)
{
    std::multiset<std::string> out;
    for (auto& [system, map] : device.DataMapSystem)
        for (auto& [parent, r] : *map)
            out.insert(r.GetDatensatz());
    return out;
}
