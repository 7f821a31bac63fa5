// Fuzz target of the character set on its way to the unit: any S-record text
// is read into bytes and converted into the unit's form. Whatever is read,
// the converted data hold 6 bytes per 8 rows, and a failure changes nothing.
#include "platform/previewlib/PreviewLib.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    rtl::TMemoryStream set, bytes, converted;
    set.WriteString(std::string(reinterpret_cast<const char*>(data), size));
    bytes.WriteString("alt");
    if (!LoadS19ToHexStream(&bytes, &set)) {
        if (bytes.Bytes() != "alt")
            std::abort();
        return 0;
    }
    if (bytes.Size() <= 0 || bytes.Size() > (1 << 20))
        std::abort();
    if (!ConvertCharacterData(&converted, &bytes))
        std::abort();
    if (converted.Size() != (bytes.Size() + 7) / 8 * 6)
        std::abort();
    return 0;
}
