// The plug-in data the project stores for a device, read as bytes.
#pragma once

#include "platform/ets2cdi/Ets2Cdi.h"

#include <cstdint>
#include <optional>
#include <string>

// The device's stored data (empty: none stored yet); nothing when the
// project cannot be read or does not know the device. The link library's
// buffer lives only until its next read, so the bytes are copied out.
inline std::optional<std::string> ReadStoredData(TEts2Cdi* cdi, std::int32_t deviceId)
{
    unsigned char* data = nullptr;
    unsigned long size = 0;
    if (!cdi || !cdi->BlobRead(&data, &size, deviceId))
        return std::nullopt;
    return data ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
}
